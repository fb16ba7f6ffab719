// Special identification of a body column or a head row, and the control
// conditions over a row or a column: what the two small dialogs of the
// report-table window (TfmSpecial, TfmControl) store in the service sheets,
// without the dialogs. They work at the window's current cell (CurrentRow,
// CurrentCol) with its layout values (LastHeadRow, SideColumnCount).
#pragma once

#include <QString>

namespace platform::sheet { class Workbook; }

namespace reports {

// ---- special identification ----------------------------------------------
enum class SpecialKind { None, Numbering, FreeCode };
enum class SpecialPlace { Nothing, HeadRow, BodyColumn };

// Where the cell lies: a head row (100..LastHeadRow), a body column (below
// the head, right of the side) or neither.
SpecialPlace SpecialPlaceOf(int row, int col);

// The code stored on the last sheet for the place of the cell: (row, 1) of
// a head row, (1, col) of a body column; 0 for neither. 0 none, 1 free
// code, 10 + s numbering with step s.
int SpecialCode(const platform::sheet::Workbook &book, int row, int col);

struct SpecialChoice
{
    SpecialKind kind = SpecialKind::None;
    int step = 1;
};
SpecialChoice SpecialChoiceOf(int code);

// Applies the choice to the place of the cell on every table sheet (sheets
// 1..N-2 grouped meanwhile): aligns the column's body or the row, numbers
// it, clears it (none, when something was stored) and stores the code. The
// selection then returns to the place's first cell. False, nothing changed,
// when the cell lies neither in a head row nor in a body column.
bool ApplySpecialIdentification(platform::sheet::Workbook &book, int row, int col, const SpecialChoice &choice);

// ---- control conditions ----------------------------------------------------
// Mode as ControlConditionMode: 1 over a row, 2 over a column.
struct ControlCondition
{
    QString condition;
    QString message;
};
// The stored condition and message (trimmed) of the row `row` (mode 1) or
// the column `col` (mode 2).
ControlCondition StoredControlCondition(const platform::sheet::Workbook &book, int mode, int row, int col);

// Why a condition cannot be set at the selection's start (empty when it
// can): a row condition is set from the first data column, a column
// condition from the first body row.
QString ControlEntryRefusal(const platform::sheet::Workbook &book, int mode);

// The condition proposed for a cell without one: its relative address.
QString ProposedCondition(int row, int col);

enum class ConditionResult { Stored, NoMessage, Refused };
// "Применить" of the condition dialog: a blank message is refused before
// the rule is tried; the rule is tried on the selection of the current
// sheet (a rule that does not parse is refused, nothing stored); otherwise
// the texts are stored (mode 2 on the last sheet at LastHeadRow + 22 and
// + 23 of `col`, mode 1 on sheet N-1 at `row`, SideColumnCount + 22 and
// + 23) and ControlConditionMode becomes 0. Afterwards the selection
// carries no validation rule.
ConditionResult StoreControlCondition(platform::sheet::Workbook &book, int mode, int row, int col,
                                      const QString &condition, const QString &message);

} // namespace reports
