#pragma once
// The visible spreadsheet control: draws the current sheet of a Workbook
// (formats, merges, hidden rows and columns, headings, frozen panes, zoom),
// with sheet tabs, an edit bar, selection, in-cell editing, the clipboard,
// protection, its own dialogs, printing and the events the windows handle.
// The workbook's operations are reached through book(); what belongs to
// the screen (editing, events, dialogs, printing) is here.

#include <memory>

#include <QPageSize>
#include <QRect>
#include <QWidget>

#include "platform/sheet/Workbook.h"

class QLabel;
class QLineEdit;
class QPainter;
class QPagedPaintDevice;
class QScrollBar;
class QTabBar;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace platform::sheet {

class SheetGrid;
class SheetLayout;

class SheetView : public QWidget {
  Q_OBJECT
public:
  // A view over a workbook of its own.
  explicit SheetView(QWidget *parent = nullptr);
  // A view over `book`, which the caller keeps alive.
  explicit SheetView(Workbook *book, QWidget *parent = nullptr);
  ~SheetView() override;

  Workbook *book() const { return book_; }

  // ---- behaviour switches of the control (not stored with the workbook)
  bool AllowInCellEditing() const { return allowInCellEditing_; }
  void SetAllowInCellEditing(bool on) { allowInCellEditing_ = on; }
  bool AllowArrows() const { return allowArrows_; }
  void SetAllowArrows(bool on) { allowArrows_ = on; }
  // Screen updating; switching it back on repaints.
  bool Repaint() const { return repaint_; }
  void SetRepaint(bool on);
  // Selection events; off, SelChange is not raised.
  bool DoSelChange() const { return doSelChange_; }
  void SetDoSelChange(bool on) { doSelChange_ = on; }

  // ---- editing of the active cell
  // Starts the in-cell editor (raising StartEdit, which may cancel it);
  // `initial` replaces the cell's entry as the text to edit.
  bool BeginCellEdit(const QString *initial = nullptr);
  // Ends the edit and writes the entry on every selected sheet; false when
  // the entry was refused (a failed validation or a bad formula: the editor stays).
  bool CommitCellEdit();
  void CancelCellEdit();
  bool IsCellEditing() const;

  // ---- geometry
  // The cell (its merged area) in this widget's coordinates; empty when not in sight.
  QRect CellScreenRect(int row, int col) const;
  // The cell under a point of this widget; false outside the cells.
  bool CellAt(const QPoint &pos, int &row, int &col) const;
  // Fits the heights of the selected rows / the widths of the selected columns to their content.
  void FitRowHeights();
  void FitColWidths();
  // Width in pixels at 100 % of the one-cell range (its merged area), from font metrics.
  static int RangeWidthPixels(const Workbook &book, int sheet, int row, int col);
  // Width in pixels at 100 % of the text the cell shows.
  static int TextWidthPixels(const Workbook &book, int sheet, int row, int col);

  // ---- clipboard and clearing, honouring protection
  void EditCut();
  void EditCopy();
  // Pastes cells copied in any workbook of the program, or an image on the
  // system clipboard as a picture object at the active cell.
  void EditPaste();
  bool CanEditPaste() const;
  void EditClear(int kind);

  // ---- the control's own dialogs (in Russian)
  void FindDlg();
  void ReplaceDlg();
  void DefinedNamesDlg();
  void BorderDlg();
  void FillDlg();
  // Printer and paper choice; false with no printer installed or when cancelled.
  bool PrinterSetupDlg();

  // ---- printing
  static bool PrinterInstalled();
  // Prints the selected sheets (the current one at least) on the chosen
  // printer, asking first when `showDialog`. Without a printer installed it
  // prints nothing unless asked: the dialog's file printer writes a PDF.
  enum class PrintResult { Printed, Cancelled, NoPrinter, Failed };
  PrintResult Print(bool showDialog);
  // The same, true only when printed.
  bool FilePrint(bool showDialog);
  // Prints to a printer the caller has set up (a PDF file in tests).
  bool PrintTo(QPagedPaintDevice &printer, int fromPage = 0, int toPage = 0, int copies = 1) const;
  // Draws page `page` of the selected sheets into `target` and returns the
  // page count (0 when the page does not exist). Paper of the chosen
  // printer, else of the default printer, else A4.
  int DrawPage(QPainter &painter, const QRectF &target, int page) const;
  int PageCount() const;
  // The printer's page width and height in its device units (A4 at the PDF
  // printer's resolution when none is installed).
  QSize PrinterPageSize() const;

  // ---- used by the grid surface
  void paintGrid(QPainter &p, const QRect &dirty);
  void gridMousePress(QMouseEvent *e);
  void gridMouseMove(QMouseEvent *e);
  void gridMouseRelease(QMouseEvent *e);
  void gridDoubleClick(QMouseEvent *e);
  void gridWheel(QWheelEvent *e);
  void gridKeyPress(QKeyEvent *e);
  void gridKeyRelease(QKeyEvent *e);
  void gridResized();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *e) override;

signals:
  void Click(int row, int col);
  void DblClick(int row, int col);
  void SelChange();
  // editString: the text the editor starts with (may be changed); cancel: no edit.
  void StartEdit(QString &editString, bool &cancel);
  // cancel: the entry is not written and the edit ends as cancelled.
  void EndEdit(const QString &editString, bool &cancel);
  void CancelEdit();
  // The user changed the workbook (typing, pasting, clearing, dialogs).
  void Modified();
  // Any refused value, from the user or the program; action 0 refuses.
  void ValidationFailed(platform::sheet::ValidationFailedArgs &args);
  // key may be set to 0 to swallow the key.
  void KeyDown(int &key, Qt::KeyboardModifiers modifiers);
  void KeyUp(int key, Qt::KeyboardModifiers modifiers);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

private:
  struct Panes;
  Workbook *book_;
  std::unique_ptr<Workbook> owned_;
  SheetGrid *grid_ = nullptr;
  QWidget *editBar_ = nullptr;
  QLabel *cellName_ = nullptr;
  QLineEdit *barEdit_ = nullptr;
  QScrollBar *vbar_ = nullptr, *hbar_ = nullptr;
  QTabBar *tabs_ = nullptr;
  QLineEdit *editor_ = nullptr;  // in-cell editor
  mutable std::unique_ptr<SheetLayout> layout_;
  mutable bool layoutDirty_ = true;
  // The printer and paper chosen in the setup dialog (none chosen: empty).
  QString chosenPrinter_;
  QPageSize chosenPaper_;

  bool allowInCellEditing_ = true, allowArrows_ = true, repaint_ = true, doSelChange_ = true;
  bool editing_ = false, editFromBar_ = false, editTyped_ = false;
  int editRow_ = 0, editCol_ = 0;
  int userAction_ = 0;
  bool userModified_ = false, userEntry_ = false;
  bool syncing_ = false;
  bool forwardingKey_ = false;  // a key the grid hands to the open editor
  bool refreshPending_ = false;
  enum class Drag { None, Cells, Rows, Cols, ColSize, RowSize };
  Drag drag_ = Drag::None;
  int anchorRow_ = 1, anchorCol_ = 1, cornerRow_ = 1, cornerCol_ = 1;
  int dragIndex_ = 0;
  QString pendingRefusal_;
  double dragStart_ = 0, dragOrig_ = 0;

  void build();
  void connectBook();
  const SheetLayout &layout() const;
  Panes panes() const;
  double zoom() const;
  void refresh();
  void syncChrome();
  void syncScrollBars();
  void syncTabs();
  void syncEditBar();
  void placeEditor();
  void ensureVisible(int row, int col);
  void moveActive(int dRow, int dCol, bool extend);
  void selectTo(int row, int col, bool extend);
  bool hitCell(const QPointF &gridPos, int &row, int &col) const;
  bool cellLocked(int row, int col) const;
  bool rangeLocked(const Rect &r) const;
  bool refuseProtected(const Rect &r);
  QRectF cellGridRect(int row, int col) const;
  QSizeF paperInches() const;
  std::vector<int> printSheets() const;
  void paintHeadings(QPainter &p, const Panes &pn);
  void finishEdit();
  void beginUser();
  void endUser();
  int pictureAt(const QPointF &gridPos) const;
  bool pasteClipboardImage();

  friend class SheetGrid;
};

}  // namespace platform::sheet
