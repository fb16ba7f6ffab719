/*
 * Draws a grid cell as an icon chosen by the cell's text and, if allowed, edits it through a combo
 * box. Painting, the tooltip and the editor's initial choice all go through MeaningOf(), so they
 * agree on what a value means. The editor stores the chosen meaning's value in the model, not its
 * text.
 */
#include "immunisation/ImageColumn.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

ImageColumn::ImageColumn(QVector<Meaning> meanings, Meaning other, bool choosable, QObject *parent)
    : QStyledItemDelegate(parent), m_meanings(std::move(meanings)), m_other(std::move(other)), m_choosable(choosable)
{
}

const ImageColumn::Meaning &ImageColumn::MeaningOf(const QModelIndex &index) const
{
    // Trimmed, so a padded "1 " still matches "1"; the first match wins.
    const QString value = index.data(Qt::DisplayRole).toString().trimmed();
    for (const Meaning &m : m_meanings)
        if (m.value == value)
            return m;
    return m_other;
}

void ImageColumn::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    // The base paint() fills the option again from the index it is given, so the cell's own index
    // would bring the text back under the image.
    QStyledItemDelegate::paint(painter, opt, QModelIndex());
    const QIcon icon = MeaningOf(index).icon;
    // At most 16 pixels, with 2 spare in the smaller dimension: a cell 20 high gives 16, one 12
    // high gives 10, and one of 2 or less gives no image.
    const int side = qMin(16, qMin(option.rect.width(), option.rect.height()) - 2);
    if (!icon.isNull() && side > 0) {
        const QRect r(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
        icon.paint(painter, r);
    }
}

bool ImageColumn::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        QToolTip::showText(event->globalPos(), MeaningOf(index).text, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QWidget *ImageColumn::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    if (!m_choosable)
        return nullptr;
    auto *box = new QComboBox(parent);
    for (const Meaning &m : m_meanings)
        box->addItem(m.icon, m.text, m.value);
    return box;
}

void ImageColumn::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // findData() returns -1 when the meaning's value is not among the choices; the first choice is
    // then selected.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentIndex(qMax(0, box->findData(MeaningOf(index).value)));
}

void ImageColumn::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, box->currentData(), Qt::EditRole);
}
