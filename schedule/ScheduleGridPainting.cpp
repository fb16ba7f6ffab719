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
    const QVariant v = rows.ValueAt(row, f->Index());
    return v.isNull() ? QString() : v.toString().trimmed();
}

ScheduleColorKey SummaryHourColor(const QVariant &patients, const QVariant &receptions)
{
    if (receptions.isNull())
        return ScheduleColorKey::Empty;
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
    if (!highlighted && m_rowColor)
        if (const auto key = m_rowColor(*rows, index.row()))
            look.background = ScheduleColor(*key);
    if (m_slotMarks) {
        look.bold = ScheduleRowText(*rows, index.row(), QStringLiteral("FORE")) == QLatin1String("1");
        look.underline = ScheduleRowText(*rows, index.row(), QStringLiteral("RESERVED")) == QLatin1String("1");
    }
    return look;
}

void ScheduleGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const ScheduleCellLook look = CellLook(index);
    if (look.background)
        option->backgroundBrush = *look.background;
    if (look.bold)
        option->font.setBold(true);
    if (look.underline)
        option->font.setUnderline(true);
}
