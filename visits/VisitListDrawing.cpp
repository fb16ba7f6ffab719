/*
 * Paints the visit list's cells in place of the style's own drawing. The delegate reads
 * F_RESULT_KOD from the cell's row, turns it and the selection state into two colours through
 * VisitRowLook, fills the rectangle, and draws the text where CellTextLeft puts it for the chosen
 * alignment. An index with no dataset behind it gets the standard drawing instead.
 */
#include "visits/VisitListDrawing.h"

#include "visits/VisitEditorRules.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataSetGridModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace visits {

VisitRowColours VisitRowLook(int resultCode, bool selected)
{
    const QPalette palette = QApplication::palette();
    const QColor window = palette.color(QPalette::Base);
    // A result outranks the selection for the text colour: code 5 on a selected row gives dark
    // green on light blue, while code 0 there gives the base colour on the highlight.
    if (resultCode > 0)
        return {QColor(Qt::darkGreen), selected ? QColor(0xA6, 0xCA, 0xF0) : window};
    if (selected)
        return {window, palette.color(QPalette::Active, QPalette::Highlight)};
    return {palette.color(QPalette::Text), window};
}

void VisitListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const platform::db::ClientDataSet *ds = platform::ui::DataSetGridModel::rowDataSet(index);
    if (!ds) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const platform::db::Field *result = ds->FindField(QStringLiteral("F_RESULT_KOD"));
    // A list without the result column counts as code 0, so its rows look like visits without a
    // result.
    const int resultCode = result ? ds->ValueAt(index.row(), result->Index()).toInt() : 0;
    const VisitRowColours look = VisitRowLook(resultCode, option.state & QStyle::State_Selected);
    painter->save();
    painter->fillRect(option.rect, look.background);
    painter->setPen(look.text);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant raw = index.data(Qt::EditRole);
    const bool integer = raw.typeId() == QMetaType::Int || raw.typeId() == QMetaType::LongLong;
    const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // The visit date is centred; the case number reads as a right-aligned integer.
    CellAlign cell = CellAlign::Left;
    if (raw.typeId() == QMetaType::QDate || align & Qt::AlignHCenter)
        cell = CellAlign::Center;
    else if (integer || align & Qt::AlignRight)
        cell = CellAlign::Right;
    const QFontMetrics metrics(option.font);
    const int x = CellTextLeft(cell, integer, option.rect.left(), option.rect.right(),
                               metrics.horizontalAdvance(text), int(text.size()));
    painter->setFont(option.font);
    // drawText takes the baseline, not the top edge, hence the ascent added to the two-pixel
    // margin.
    painter->drawText(QPoint(x, option.rect.top() + 2 + metrics.ascent()), text);
    painter->restore();
}

} // namespace visits
