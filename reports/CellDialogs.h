// The rules of the three cell dialogs (number format, row height and column
// width, operations on cells) that need no window, and the values their
// owners hand over. The dialogs work on the workbook they are given: the
// report-table window's or another spreadsheet window's.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace platform::sheet { class Workbook; }

namespace reports {

// ---- values passed between an owner and a dialog ---------------------------
// Format dialog: the selection's number format, in and out. Size dialog: the
// owner's command, "MrowH" (row height) or "McolW" (column width).
extern QString CellDialogText;
// The size shown and entered: millimetres for a row, characters for a column.
extern double CellSizeValue;
// The size is to be applied.
extern bool CellSizeChanged;

// ---- number formats ----------------------------------------------------------
enum NumberFormatKind {
    FormatGeneral = 0, FormatNumeric, FormatFixed, FormatCurrency, FormatPercent, FormatFraction, FormatDate,
    FormatText
};
QStringList NumberFormatKindNames();
// The explanation of a kind, its lines joined with "\n".
QString NumberFormatExplanation(int kind);
// The date samples of the list and their patterns, in list order.
QStringList DateSampleNames();
QStringList DateSamplePatterns();

struct NumberFormatChoice
{
    int kind = FormatGeneral;
    int decimals = 0;       // decimals ("Числовой") or digits ("Фиксированный")
    bool red = false;       // negatives in red ("Числовой")
    int dateSample = -1;    // index in the date samples, -1 none
    bool operator==(const NumberFormatChoice &) const = default;
};
// The kind, decimals, red part and date sample of a format text, by the
// dialog's tests in order (a later match replacing an earlier one). A text
// the dialog itself builds as "Числовой" ("0.00", "0;[Red]-0") is taken as
// "Числовой", so that applying it again keeps it.
NumberFormatChoice RecogniseNumberFormat(const QString &format);
// The format text the dialog applies for a choice.
QString BuildNumberFormat(const NumberFormatChoice &choice);

// ---- sizes -------------------------------------------------------------------
// Millimetres to twips and characters to 1/256 of a character, truncated.
int RowHeightTwips(double millimetres);
int ColWidthUnits(double characters);
// The value the size dialog shows, with one decimal cut (not rounded).
double RowHeightMillimetres(int twips);
double ColWidthCharacters(int units);
// Reads a number as typed ("12,5" or "12.5").
bool ReadDecimal(const QString &text, double &out);

// ---- operations --------------------------------------------------------------
enum CellOperation { OperationMultiply = 0, OperationDivide, OperationAdd, OperationSubtract, OperationShare };
QStringList CellOperationNames();

// The numbers of the selection of the current sheet, remembered when the
// operations dialog opens (0 for an empty cell).
struct SelectionNumbers
{
    int sheet = 1, r1 = 1, c1 = 1, r2 = 0, c2 = 0;
    QVector<double> values;  // row by row
    double largest = 0;
};
SelectionNumbers RememberSelection(const platform::sheet::Workbook &book);
// Writes the operation's results into the cells holding a number or a
// formula with a numeric result; other cells keep their content. "Удельный
// вес" over a largest value of 0 changes nothing. Dividing by 0 changes
// nothing and answers false with *error.
bool ApplyCellOperation(platform::sheet::Workbook &book, const SelectionNumbers &numbers, int operation,
                        double n, QString *error = nullptr);
inline const QString kDivisionByZero = QStringLiteral("Деление на ноль");

// ---- the owners' side: create, show modally, apply, free ---------------------
// "Ячейки": the selection's number format and lock from the format dialog
// (also after cancelling).
void RunCellFormatDialog(platform::sheet::Workbook &book, QWidget *owner);
// "Высота" ("MrowH") and "Ширина" ("McolW").
void RunCellSizeDialog(platform::sheet::Workbook &book, const QString &command, QWidget *owner);
// The size of a confirmed dialog applied to the selection's rows or columns.
void ApplyCellSize(platform::sheet::Workbook &book, const QString &command, double value);
// "Операции".
void RunCellOperationsDialog(platform::sheet::Workbook &book, QWidget *owner);

} // namespace reports
