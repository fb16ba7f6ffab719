// How every schedule grid paints a data cell: the background its row's
// state selects (each window gives the rule), except on the highlighted
// cell of the focused grid; in the slot grids, bold for a preliminary
// booking (FORE = "1") and underlined for a reserved slot (RESERVED = "1"),
// whatever the cell. The cell is then drawn the grid's default way.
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
};

class ScheduleGridDelegate : public QStyledItemDelegate
{
public:
    // `slotMarks`: the grid lists slots and carries the font marks.
    ScheduleGridDelegate(QAbstractItemView *grid, ScheduleRowColor rowColor, bool slotMarks);

    // What the cell gets, by the convention above.
    ScheduleCellLook CellLook(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QAbstractItemView *m_grid;
    ScheduleRowColor m_rowColor;
    bool m_slotMarks;
};
