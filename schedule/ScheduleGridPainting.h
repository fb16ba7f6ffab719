// How every schedule grid paints a data cell: the background its row's
// state selects (each window gives the rule), except on the highlighted
// cell of the focused grid; in the slot grids, bold for a preliminary
// booking (FORE = "1") and underlined for a reserved slot (RESERVED = "1"),
// whatever the cell. The cell is then drawn the grid's default way; times
// are shown as hours and minutes.
#pragma once

#include "schedule/ScheduleColors.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QAbstractItemView;
namespace platform::db { class ClientDataSet; }

// The colour a row's state selects; nullopt leaves the cell as it is.
using ScheduleRowColor =
    std::function<std::optional<ScheduleColorKey>(const platform::db::ClientDataSet &rows, int row)>;

// The row's value of a column as text ("" when the column is absent or NULL).
QString ScheduleRowText(const platform::db::ClientDataSet &rows, int row, const QString &field);

// The hourly summary's rule: no receptions Empty, no patients Free, fewer
// patients than receptions Part, else Busy.
ScheduleColorKey SummaryHourColor(const QVariant &patients, const QVariant &receptions);

struct ScheduleCellLook
{
    std::optional<QColor> background;
    bool bold = false;
    bool underline = false;
    bool forced = false;   // kept when highlighted
};

class ScheduleGridDelegate : public QStyledItemDelegate
{
public:
    // `slotMarks`: the grid lists slots and carries the font marks.
    ScheduleGridDelegate(QAbstractItemView *grid, ScheduleRowColor rowColor, bool slotMarks);

    // A colour chosen by the row and the cell's field instead (the booking
    // window's master list paints its name column apart).
    void SetCellColor(std::function<std::optional<ScheduleColorKey>(const platform::db::ClientDataSet &, int,
                                                                    const QString &field)>
                          cellColor)
    {
        m_cellColor = std::move(cellColor);
    }
    // What the cell gets, by the convention above.
    ScheduleCellLook CellLook(const QModelIndex &index) const;
    // The cell's text as shown: times as hours and minutes.
    static QString CellText(const QModelIndex &index);
    // A colour the row keeps whatever the convention says, highlighted or
    // not (the working-day editor's special slots).
    void SetForcedColor(std::function<std::optional<QColor>(const platform::db::ClientDataSet &, int)> forced)
    {
        m_forced = std::move(forced);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QAbstractItemView *m_grid;
    ScheduleRowColor m_rowColor;
    bool m_slotMarks;
    std::function<std::optional<QColor>(const platform::db::ClientDataSet &, int)> m_forced;
    std::function<std::optional<ScheduleColorKey>(const platform::db::ClientDataSet &, int, const QString &)>
        m_cellColor;
};
