// A grid column that shows an image for its value, with a tooltip telling
// what the image means; optionally edited by choosing one of the meanings.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>
#include <QVector>

class ImageColumn : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Meaning
    {
        QString value;    // the field's text ("1", "0")
        QString text;     // tooltip and choice
        QIcon icon;
    };
    // `other`: the meaning of any value not listed (an empty or null one too).
    ImageColumn(QVector<Meaning> meanings, Meaning other, bool choosable, QObject *parent = nullptr);

    const Meaning &MeaningOf(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QVector<Meaning> m_meanings;
    Meaning m_other;
    bool m_choosable;
};
