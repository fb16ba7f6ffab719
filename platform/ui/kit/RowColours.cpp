/*
 * Draws grid cells with a look chosen per dataset row. For a cell, initStyleOption asks LookOf,
 * which finds the dataset behind the index and calls the caller's Look function; the values set
 * there then override the option's font and colours.
 */
#include "platform/ui/kit/RowColours.h"

#include "platform/ui/data/DataSetGridModel.h"

namespace platform::ui::kit {

RowColours::RowColours(QObject *parent, Look look)
    : QStyledItemDelegate(parent)
    , m_look(std::move(look))
{
}

std::optional<RowLook> RowColours::LookOf(const QModelIndex &index) const
{
    const platform::db::ClientDataSet *rows = platform::ui::DataSetGridModel::rowDataSet(index);
    if (!rows || !m_look)
        return std::nullopt;
    return m_look(*rows, index.row());
}

void RowColours::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Must come first: the base class fills the option from the model and could overwrite the
    // row's font and colours.
    QStyledItemDelegate::initStyleOption(option, index);
    const std::optional<RowLook> look = LookOf(index);
    if (!look)
        return;
    if (look->bold)
        option->font.setBold(true);
    if (look->text)
        option->palette.setColor(QPalette::Text, *look->text);
    if (look->highlight)
        option->palette.setColor(QPalette::Highlight, *look->highlight);
    if (look->highlightedText)
        option->palette.setColor(QPalette::HighlightedText, *look->highlightedText);
    if (look->background)
        option->backgroundBrush = *look->background;
}

} // namespace platform::ui::kit
