// The number boxes of the immunisation windows: digits, backspace and one
// decimal separator (a typed "," or "." becomes the box's own separator
// while the box has none yet, and is refused after that). The scheme
// editor's day boxes use a point and open the day converter on a double
// click; the card's dose and size use a comma.
#pragma once

#include <QLineEdit>

class NumberBox : public QLineEdit
{
    Q_OBJECT
public:
    NumberBox(QChar separator, bool dayConverter, QWidget *parent = nullptr);

    // What a typed character becomes: itself, the separator, or nothing
    // (a null QChar) when the box refuses it.
    QChar Accepted(QChar typed) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QChar m_separator;
    bool m_dayConverter;
};

#include <QStyledItemDelegate>

namespace platform::db { class ClientDataSet; }

// A grid column edited by choosing a row of another list: the choice's key
// goes to `keyField` of the grid's row (posted, not applied); the column
// itself shows a lookup field over the same list.
class ChoiceColumn : public QStyledItemDelegate
{
public:
    ChoiceColumn(platform::db::ClientDataSet *rows, const QString &keyField, platform::db::ClientDataSet *choices,
                 const char *choiceKey, const char *choiceName, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override;
    void setEditorData(QWidget *editor, const QModelIndex &) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override;

private:
    platform::db::ClientDataSet *m_rows;
    QString m_keyField;
    platform::db::ClientDataSet *m_choices;
    const char *m_choiceKey;
    const char *m_choiceName;
};

// A grid column of text typed in with at most `maxLength` characters.
class TextColumn : public QStyledItemDelegate
{
public:
    TextColumn(int maxLength, QObject *parent) : QStyledItemDelegate(parent), m_maxLength(maxLength) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_maxLength;
};

// A list's posted and pending rows written to the database at once.
void applyPending(platform::db::ClientDataSet &ds);
