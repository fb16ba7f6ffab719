/*
 * Turns a dataset row's values into the colours, font marks and text of a schedule grid cell. Qt
 * calls initStyleOption for a cell, which takes the text from CellText and the look from CellLook
 * and lays both over the base class's option. CellLook reads the row through the index and keeps
 * nothing between calls, so the colour rules run again at each paint.
 */
#include "schedule/ScheduleGridPainting.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataSetGridModel.h"

#include <QAbstractItemView>

using platform::db::ClientDataSet;

QString ScheduleRowText(const ClientDataSet &rows, int row, const QString &field)
{
    const platform::db::Field *f = rows.FindField(field);
    if (!f)
        return {};
    // Trimming lets a space-padded flag such as "1 " equal "1" in the callers' comparisons.
    const QVariant v = rows.ValueAt(row, f->Index());
    return v.isNull() ? QString() : v.toString().trimmed();
}

ScheduleColorKey SummaryHourColor(const QVariant &patients, const QVariant &receptions)
{
    if (receptions.isNull())
        return ScheduleColorKey::Empty;
    // Tested before the comparison so that 0 patients of 0 receptions is Free, not Busy; NULL
    // patients also count as 0. With 5 receptions, 3 patients give Part and 5 give Busy.
    if (patients.toInt() == 0)
        return ScheduleColorKey::Free;
    if (patients.toInt() < receptions.toInt())
        return ScheduleColorKey::Part;
    return ScheduleColorKey::Busy;
}

ScheduleGridDelegate::ScheduleGridDelegate(QAbstractItemView *grid, ScheduleRowColor rowColor, bool slotMarks)
    : QStyledItemDelegate(grid), m_grid(grid), m_rowColor(std::move(rowColor)), m_slotMarks(slotMarks)
{
}

ScheduleCellLook ScheduleGridDelegate::CellLook(const QModelIndex &index) const
{
    ScheduleCellLook look;
    const ClientDataSet *rows = platform::ui::DataSetGridModel::rowDataSet(index);
    if (!rows || rows->IsEmpty())
        return look;
    const bool highlighted = m_grid && m_grid->hasFocus() && m_grid->currentIndex() == index;
    // A cell rule replaces the row rule entirely: when it returns nullopt, the row rule is not
    // tried.
    if (!highlighted && m_cellColor) {
        const auto *model = qobject_cast<const platform::ui::DataSetGridModel *>(index.model());
        if (const auto key = m_cellColor(*rows, index.row(), model ? model->fieldAt(index.column()) : QString()))
            look.background = ScheduleColor(*key);
    } else if (!highlighted && m_rowColor) {
        if (const auto key = m_rowColor(*rows, index.row()))
            look.background = ScheduleColor(*key);
    }
    if (m_slotMarks) {
        look.bold = ScheduleRowText(*rows, index.row(), QStringLiteral("FORE")) == QLatin1String("1");
        look.underline = ScheduleRowText(*rows, index.row(), QStringLiteral("RESERVED")) == QLatin1String("1");
    }
    // Runs last, so a forced colour overrides the background chosen above.
    if (m_forced)
        if (const auto forced = m_forced(*rows, index.row())) {
            look.background = *forced;
            look.forced = true;
        }
    return look;
}

QString ScheduleGridDelegate::CellText(const QModelIndex &index)
{
    // The edit role is asked for the typed value, since display text no longer shows that it is a
    // time.
    const QVariant value = index.data(Qt::EditRole);
    if (value.typeId() == QMetaType::QTime)
        return value.toTime().toString(QStringLiteral("hh:mm"));
    return index.data(Qt::DisplayRole).toString();
}

void ScheduleGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = CellText(index);
    const ScheduleCellLook look = CellLook(index);
    // Without the selected state the style paints the forced background instead of the selection
    // colour.
    if (look.forced)
        option->state &= ~QStyle::State_Selected;
    if (look.background)
        option->backgroundBrush = *look.background;
    if (look.bold)
        option->font.setBold(true);
    if (look.underline)
        option->font.setUnderline(true);
}
