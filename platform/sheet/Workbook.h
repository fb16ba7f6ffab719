#pragma once
// The headless spreadsheet workbook: sheets, cells, formulas, formats,
// validation rules, page settings, pictures, storage and files. Sheets, rows
// and columns count from 1. Operations keep the names the report-table code
// calls them by; "RC" works on the current sheet (and on every selected
// sheet when several are selected), "SRC" on a given sheet.

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "platform/sheet/CellFormat.h"
#include "platform/sheet/Value.h"
#include "platform/sheet/Worksheet.h"

namespace platform::sheet {

class Evaluator;

// File types by the control's numbers.
enum FileType {
  kFileTabText = 3, kFileExcel5 = 4, kFileOwnOld = 5, kFileTabValues = 6,
  kFileExcel97 = 11, kFileOwn = 12
};
// Clear kinds
enum ClearKind { kClearAll = 1, kClearFormats = 2, kClearValues = 3 };
// Insert and delete kinds
enum ShiftKind { kShiftHorizontal = 1, kShiftVertical = 2, kShiftRows = 3, kShiftCols = 4 };
// TypeRC codes; negative when the value comes from a formula
enum CellType { kTypeEmpty = 0, kTypeNumber = 1, kTypeText = 2, kTypeLogical = 3, kTypeError = 4 };

struct ValidationFailedArgs {
  QString entry;
  int sheet = 0, row = 0, col = 0;
  QString message;          // the rule's text
  bool showMessage = true;  // the view shows message when left on
  int action = 0;           // 0 refuses the value; 1 keeps it all the same
};

struct FontInfo {
  QString name;
  int size20 = 200;         // twentieths of a point
  bool bold = false, italic = false, underline = false, strikeout = false;
  quint32 color = 0;
  bool outline = false, shadow = false;
};

struct WorkbookData;

class Workbook : public QObject {
  Q_OBJECT
public:
  explicit Workbook(QObject *parent = nullptr);
  ~Workbook() override;

  // ---- workbook and sheets
  void Reset();  // one empty sheet, default font and settings
  int NumSheets() const;
  void SetNumSheets(int n);
  int Sheet() const;
  void SetSheet(int sheet);
  void InsertSheets(int at, int count);
  void DeleteSheets(int at, int count);
  QString SheetName(int sheet) const;
  void SetSheetName(int sheet, const QString &name);
  bool SheetSelected(int sheet) const;
  void SetSheetSelected(int sheet, bool selected);
  int MaxRow() const;
  void SetMaxRow(int n);
  int MaxCol() const;
  void SetMaxCol(int n);
  int LastRow() const;
  int LastCol() const;
  int LastColForRow(int row) const;

  // ---- cells. Setters return false when the value is refused (validation rule).
  QString TextRC(int row, int col) const;
  bool SetTextRC(int row, int col, const QString &text);
  QString TextSRC(int sheet, int row, int col) const;
  bool SetTextSRC(int sheet, int row, int col, const QString &text);
  double NumberRC(int row, int col) const;
  bool SetNumberRC(int row, int col, double number);
  double NumberSRC(int sheet, int row, int col) const;
  bool SetNumberSRC(int sheet, int row, int col, double number);
  QString FormulaRC(int row, int col) const;  // without "=", empty for no formula
  QString FormulaSRC(int sheet, int row, int col) const;
  // error receives the parser's message when the text is not a formula
  bool SetFormulaRC(int row, int col, const QString &formula, QString *error = nullptr);
  bool SetFormulaSRC(int sheet, int row, int col, const QString &formula, QString *error = nullptr);
  QString EntryRC(int row, int col) const;
  bool SetEntryRC(int row, int col, const QString &entry);
  QString EntrySRC(int sheet, int row, int col) const;
  bool SetEntrySRC(int sheet, int row, int col, const QString &entry);
  QString FormattedTextRC(int row, int col) const;
  QString FormattedTextSRC(int sheet, int row, int col) const;
  int TypeRC(int row, int col) const;
  int TypeSRC(int sheet, int row, int col) const;
  Value ValueSRC(int sheet, int row, int col) const;

  // ---- validation rules on the selection (every selected sheet)
  // An empty rule removes it; a rule that is not a formula is refused.
  bool SetValidationRule(const QString &rule, const QString &text, QString *error = nullptr);
  QString ValidationRuleRC(int row, int col) const;
  QString ValidationTextRC(int row, int col) const;

  // ---- selection and active cell of the current sheet
  void SetSelection(int r1, int c1, int r2, int c2);
  int SelStartRow() const;
  int SelStartCol() const;
  int SelEndRow() const;
  int SelEndCol() const;
  QString Selection() const;  // "$A$1:$C$5"
  void SetActiveCell(int row, int col);
  int ActiveRow() const;
  int ActiveCol() const;

  // ---- editing
  void ClearRange(int r1, int c1, int r2, int c2, int kind);
  void EditClear(int kind);
  void EditInsert(int kind);  // at the selection: kShiftRows whole rows, kShiftHorizontal cells
  void EditDelete(int kind);
  void InsertRange(int r1, int c1, int r2, int c2, int kind);
  void DeleteRange(int r1, int c1, int r2, int c2, int kind);
  void MoveRange(int r1, int c1, int r2, int c2, int rowOffset, int colOffset);
  // Copies values, formulas (relative references adjusted), formats and rules.
  // src null: this workbook; srcSheet 0: the source's current sheet. A
  // destination larger than the source repeats it.
  void CopyRange(int dstR1, int dstC1, int dstR2, int dstC2, const Workbook *src, int srcSheet,
                 int srcR1, int srcC1, int srcR2, int srcC2);
  void EditCopy();
  void EditCut();
  void EditPaste();
  bool CanEditPaste() const;
  // Sorts the rows of the range on up to three key columns; a negative key sorts descending.
  void Sort(int r1, int c1, int r2, int c2, int key1, int key2 = 0, int key3 = 0);

  // ---- rows and columns (act on every selected sheet)
  bool RowHidden(int row) const;
  void SetRowHidden(int row, bool hidden);
  void SetRowHidden(int r1, int r2, bool hidden);
  bool ColHidden(int col) const;
  void SetColHidden(int col, bool hidden);
  void SetColHidden(int c1, int c2, bool hidden);
  int RowHeight(int row) const;              // twips
  void SetRowHeight(int r1, int r2, int twips);
  int ColWidth(int col) const;               // 1/256 of a character
  void SetColWidth(int c1, int c2, int width);
  int DefaultRowHeight() const;
  int DefaultColWidth() const;
  QString RowText(int row) const;            // row heading text
  void SetRowText(int row, const QString &text);
  bool RowPageBreak(int row) const;
  void SetRowPageBreak(int row, bool on);
  bool ColPageBreak(int col) const;
  void SetColPageBreak(int col, bool on);

  // ---- formats of the selection (every selected sheet); getters read the active cell
  void SetFont(const QString &name, int points, bool bold, bool italic, bool underline,
               bool strikeout, quint32 color, bool outline, bool shadow);
  FontInfo Font() const;
  int FontCharSet() const;
  void SetFontCharSet(int charSet);
  void SetAlignment(int horizontal, bool wrap, int vertical, int rotation);
  int HAlign() const;
  int VAlign() const;
  bool WordWrap() const;
  void SetWordWrap(bool wrap);
  // -1 leaves a side as it is; outline draws the outer edge of the selection
  void SetBorder(int outline, int left, int right, int top, int bottom, int shade,
                 qint64 crOutline, qint64 crLeft, qint64 crRight, qint64 crTop, qint64 crBottom);
  void SetPattern(int pattern, quint32 fg, quint32 bg);
  void SetProtection(bool locked, bool hidden);
  bool Locked() const;
  bool FormulaHidden() const;
  void SetMergeCells(bool merge);
  bool MergeCells() const;
  QString NumberFormat() const;
  void SetNumberFormat(const QString &format);
  CellFormat CellFormatSRC(int sheet, int row, int col) const;
  void SetCellFormatSRC(int sheet, int row, int col, const CellFormat &f);
  std::vector<Rect> Merges(int sheet) const;
  void AddMerge(int sheet, const Rect &r);

  // ---- default font
  QString DefaultFontName() const;
  int DefaultFontSize() const;  // points
  void SetDefaultFont(const QString &name, int points);
  int DefaultFontCharSet() const;
  void SetDefaultFontCharSet(int charSet);

  // ---- formulas
  bool AutoRecalc() const;
  void SetAutoRecalc(bool on);
  void Recalc();
  // name -> reference or formula text ("Лист1!$A$1:$B$4")
  bool SetDefinedName(const QString &name, const QString &formula, QString *error = nullptr);
  QString DefinedName(const QString &name) const;
  void DeleteDefinedName(const QString &name);
  QStringList DefinedNames() const;

  // ---- page settings of the current sheet (or a given one)
  PageSetup PageSettings(int sheet = 0) const;
  void SetPageSettings(const PageSetup &p, int sheet = 0);
  void SetPrintAreaFromSelection();

  // ---- view state kept with the workbook
  int TopRow() const;
  void SetTopRow(int row);
  int LeftCol() const;
  void SetLeftCol(int col);
  int FixedRows() const;
  int FixedCols() const;
  void SetFixedRows(int n);
  void SetFixedCols(int n);
  bool ShowZeroValues() const;
  void SetShowZeroValues(bool on);
  bool ShowGridLines() const;
  void SetShowGridLines(bool on);
  bool ShowTabs() const;
  void SetShowTabs(bool on);
  bool ShowRowHeading() const;
  void SetShowRowHeading(bool on);
  bool ShowColHeading() const;
  void SetShowColHeading(bool on);
  bool ShowFormulas() const;
  void SetShowFormulas(bool on);
  bool ShowEditBar() const;
  void SetShowEditBar(bool on);
  bool EnableProtection() const;
  void SetEnableProtection(bool on);
  int ViewScale() const;
  void SetViewScale(int percent);

  // ---- picture objects of the current sheet; ids count from 1, 0 is none
  int ObjCreatePicture(double x1, double y1, double x2, double y2, const QByteArray &data,
                       const QString &kind);
  int ObjFirstID() const;
  int ObjNextID(int id) const;
  bool ObjGetPos(int id, double &x1, double &y1, double &x2, double &y2) const;
  bool ObjSetPos(int id, double x1, double y1, double x2, double y2);
  bool ObjSelect(int id);
  void ObjDeselectAll();
  const Picture *ObjPicture(int id) const;

  // ---- storage and files
  QByteArray WriteToBlob() const;
  // All or nothing: on failure the workbook stays as it was and *error says why.
  bool ReadFromBlob(const QByteArray &blob, QString *error = nullptr);
  bool Write(const QString &path, int type, QString *error = nullptr) const;
  // type: in the type asked for (0: by the file's content), out the type read
  bool Read(const QString &path, int &type, QString *error = nullptr);

  // ---- for the storage, files, view and evaluator
  Worksheet &sheetData(int sheet);
  const Worksheet &sheetData(int sheet) const;
  int sheetIndex(const QString &name) const;  // 0 when there is none
  void markAllDirty();
  void afterBulkLoad();  // recalculates and trims after a file was read in

signals:
  void Modified();
  void ValidationFailed(platform::sheet::ValidationFailedArgs &args);
  // The selection or the current sheet moved (by the program or the view).
  void SelectionChanged();
  // View state changed (scroll position, frozen panes, scale, shown parts,
  // sheet group, picture selection): the view repaints.
  void ViewChanged();

private:
  friend class Evaluator;
  friend class WorkbookStore;
  friend class WorkbookFiles;

  std::unique_ptr<WorkbookData> d;

  Worksheet &cur();
  const Worksheet &cur() const;
  std::vector<int> targetSheets() const;  // the selected sheets, the current one first
  bool checkSheet(int sheet) const;
  bool checkCell(int row, int col) const;

  enum class WriteKind { Text, Number, Formula, Entry };
  bool writeCell(int sheet, int row, int col, WriteKind kind, const QString &text, double number,
                 QString *error);
  bool writeAll(int row, int col, WriteKind kind, const QString &text, double number,
                QString *error);
  struct Area { int sheet; Rect rect; };
  // After cells of these areas changed: recompute the formulas that read them
  // (when AutoRecalc is on) and announce the change.
  void changedAreas(const std::vector<Area> &areas);
  void recalcDependents(std::vector<Area> areas);
  void recalcAll();
  void formulasChanged();
  void buildDependencyIndex();
  void applyFormat(const std::function<void(CellFormat &)> &f);
  void applyFormatRange(int sheet, const Rect &r, const std::function<void(CellFormat &)> &f);
  const CellFormat &formatAt(int sheet, int row, int col) const;
  void layoutChanged(const LayoutChange &ch);
  void insertDelete(int sheet, const Rect &r, int kind, bool insert);
  void clearCells(int sheet, const Rect &r, int kind);
  Rect clampRect(int sheet, Rect r) const;
};

}  // namespace platform::sheet
