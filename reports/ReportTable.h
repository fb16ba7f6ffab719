// The report-table workbook contract and the work on it that needs no window:
// the unit's layout values, a new table, the layout cell A1 and the settings
// of the row service sheet, structure editing over the sheet sets, the
// recalculation by the service sheets' rules and the control check.
//
// With N sheets: 1..N-2 are instances of the table, N-1 the row service
// sheet, N the column service sheet. Rows 1-20 parameters, 21-90 text and
// data, 91-99 title, 100..LastHeadRow head, then the body; column A hidden,
// column B the side, C.. the body.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform::sheet { class Workbook; }

namespace reports {

// ---- values of the window's unit, kept after it closes ----------------------
inline constexpr int FirstTitleRow = 91;
inline constexpr int FirstHeadRow = 100;
extern QString CurrentTableCode;   // upper-case KODALT of the open template
extern qint16 TitleRowCount;
extern qint16 HeadRowCount;
extern qint16 LastHeadRow;
extern int CurrentRow;
extern int CurrentCol;
extern int RecalcOrder;            // 1..6
extern int RowTotalsPlacement;     // 1 top, 2 bottom, 3 none
extern int ColumnTotalsPlacement;  // 1 right, 2 left, 3 none
extern bool CollectLevels;         // "Собрать уровни": totals add to what the cell holds
extern int ControlConditionMode;   // 1 row, 2 column, 0 none
extern bool ControlCheckRunning;

// Service-sheet columns and rows (SideColumnCount 2).
int LevelColumn();          // O: row level on the row service sheet
int RowFormulaColumn();     // W
int RowConditionColumn();   // X (message in Y)
inline constexpr int kMaxTextLines = 69;
inline const QString kHideMark = QStringLiteral("Прятать");

int RowServiceSheet(const platform::sheet::Workbook &book);
int ColServiceSheet(const platform::sheet::Workbook &book);
int InstanceCount(const platform::sheet::Workbook &book);

// Builds a new table (TTableF1FM.InitNewTable): three sheets, the default
// layout and settings, sheet 1 current; the unit's layout values follow.
void InitNewTable(platform::sheet::Workbook &book);

// The layout cell: title rows in characters 1-5, head rows in 7-11.
QString LayoutText(int titleRows, int headRows);
// Reads A1 of sheet 1 into TitleRowCount, HeadRowCount and LastHeadRow;
// false (the values kept) with *error the conversion message when A1 does
// not hold two numbers.
bool ReadLayout(platform::sheet::Workbook &book, QString *error = nullptr);

// Settings of column A of the row service sheet (rows 2..11).
struct TableSettings
{
    bool showZeros = false;      // row 2
    bool hideEmptyRows = false;  // row 4
    bool hideEmptyCols = false;  // row 5
    bool hideMarkedRows = false; // row 6
    bool hideMarkedCols = false; // row 7
    bool editBar = false;        // row 11
};
// Reads RecalcOrder and the placements (writing the defaults back where
// a row is not above 0) and the switches.
TableSettings ReadSettings(platform::sheet::Workbook &book);
void WriteSetting(platform::sheet::Workbook &book, int row, double value);

// Selects exactly `sheets` (the current sheet among them stays current).
void SelectSheets(platform::sheet::Workbook &book, const QList<int> &sheets);
// Leaves only the current sheet selected.
void SelectCurrentOnly(platform::sheet::Workbook &book);
QList<int> AllSheets(const platform::sheet::Workbook &book);
QList<int> RowSheets(const platform::sheet::Workbook &book);
QList<int> ColumnSheets(const platform::sheet::Workbook &book);
QList<int> Instances(const platform::sheet::Workbook &book);

// ---- structure editing (the window shows the boxes) -------------------------
// The status text the window shows after a head row went away, and the box
// of a refusal.
struct StructureResult
{
    bool changed = false;
    QString status;  // "Редактирование боковика" and the like
    std::optional<platform::ui::Message> box;
};
// "Вставить" / "Удалить" at the selection of the current sheet.
StructureResult InsertAtSelection(platform::sheet::Workbook &book);
StructureResult DeleteAtSelection(platform::sheet::Workbook &book);
// "Вставить лист": only on an instance; true when a sheet was inserted.
bool InsertSheet(platform::sheet::Workbook &book);
// "Удалить лист": changed when sheets were deleted.
StructureResult DeleteSheets(platform::sheet::Workbook &book);
// Sorting buttons: by the active cell's column of the current sheet.
void SortBody(platform::sheet::Workbook &book, bool ascending);
// "Сопроводительный текст": shows or hides the accompanying text.
void ShowAccompanyingText(platform::sheet::Workbook &book, bool show);
// "Скрыть строки"/"Скрыть колонки": marked rows or columns hidden or shown.
void HideMarkedRows(platform::sheet::Workbook &book, bool hide);
void HideMarkedCols(platform::sheet::Workbook &book, bool hide);
// "Показать пустые строки"/"Показать пустые колонки" unchecked: rows (columns)
// whose unflagged body cells hold 0 or nothing are hidden on every instance;
// checked: shown again, except marked ones while marked ones are hidden.
void HideEmptyRows(platform::sheet::Workbook &book, bool hide);
void HideEmptyCols(platform::sheet::Workbook &book, bool hide);

// ---- recalculation ----------------------------------------------------------
void CalcRow(platform::sheet::Workbook &book, int sheet);
void CalcCol(platform::sheet::Workbook &book, int sheet);
void CalcRowAllPages(platform::sheet::Workbook &book);
void CalcColAllPages(platform::sheet::Workbook &book);
// The totals go on past a jump of more than one level; the texts that name
// the jumps ("Неправильный номер уровня в столбце …", "… в строке …") come
// back in order, an information box each for the window to show.
QStringList CalcItogLR(platform::sheet::Workbook &book, int sheet);
QStringList CalcItogUD(platform::sheet::Workbook &book, int sheet);
// "Пересчет": the current sheet or every instance, in RecalcOrder.
QStringList RecalcSheet(platform::sheet::Workbook &book, int sheet);
QStringList RecalcAllPages(platform::sheet::Workbook &book);
// The steps of an order ('R' rows, 'C' columns, 'T' totals), and back.
QString RecalcSteps(int order);
int RecalcOrderOf(const QString &steps);

// ---- control conditions -----------------------------------------------------
// Number of the first data column (after the side and the fixed columns).
int FirstDataColumn(const platform::sheet::Workbook &book);
struct ControlFindings
{
    int errors = 0;
    QString text;  // the protocol, lines ending in "\r\n"
};
// Checks the current sheet against every condition ("Контроль").
ControlFindings CheckControlConditions(platform::sheet::Workbook &book, const QString &windowCaption);
// Lists the conditions ("Просмотр условий контроля"); empty text when none.
QString ListControlConditions(platform::sheet::Workbook &book, const QString &windowCaption);
// The "ZAM" check button: joins the next two columns' texts into the active column.
void JoinZamTexts(platform::sheet::Workbook &book);

} // namespace reports
