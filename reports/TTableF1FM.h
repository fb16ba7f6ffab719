// The report-table window (form TableF1FM): one template of the
// report-tables database in the spreadsheet control `Book`, with the layout
// contract of ReportTable.h, storing, locking, outside files, printing, the
// fill command, structure editing, recalculation and control conditions.
// One instance at a time (`TableF1FM`); its opener fills `cdsF1Tables` and
// ReportCode first, shows it modally or prints it, and frees it.
#pragma once

#include "platform/sheet/view/SheetView.h"

#include <QDialog>
#include <QKeySequence>
#include <QVariant>

#include <QVector>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class TCalcPriorityFM;
class TPrintDlgFM;

namespace reports {
class SheetFormatBar;
struct CommandOutcome;
// Shows the boxes a command run without the window left for it, in order.
void showBoxes(const CommandOutcome &outcome);
} // namespace reports

namespace platform::sheet {
class SheetView;
class Workbook;
struct ValidationFailedArgs;
struct FontInfo;
}

class TTableF1FM : public QDialog
{
    Q_OBJECT
public:
    // FormCreate: loads the template of cdsF1Tables.
    explicit TTableF1FM(QWidget *owner = nullptr);
    ~TTableF1FM() override;

    platform::sheet::SheetView *Book = nullptr;
    platform::sheet::Workbook &book() const;

    // FormShow (also run when the window is shown).
    void FormShow();
    // Stores the workbook as the window loaded it (CatalogueRoutines::StoreWorkbook);
    // false when refused or failed.
    bool imSaveClick();
    void acLockExecute();
    // The outside file read by a filter of the open dialog (1..8); false on failure.
    bool OpenOutsideFile(const QString &path, int filter);
    void mOpenClick();
    // Prints the workbook (the print dialog when SHOW_PRINT_SETUP is on).
    bool SBprtClick();
    void sbQueryClick();
    // ---- fills of this window (TTableF1FMFills.cpp)
    // The fill of this library behind a dispatch command; false when the
    // command is another library's.
    bool runOwnFill(const QString &command);
    static bool ownFillEnabled(const QString &command);
    void acCopyExecute();
    void acDelExecute();
    void N5Click();
    void N6Click();
    void sbAptekaClick();
    void sbImportUsClick();
    void sbDBFClick();
    // The load bar of the status line as the long commands report to it:
    // shown at (position, maximum), hidden and reset by a maximum of 0.
    std::function<void(int position, int maximum)> LoadProgress();
    QProgressBar *pbLoad = nullptr;
    void MControlClick();
    void MViewControlClick();
    void ThisPageClick();
    void AllPagesClick();
    void PriorClick();
    void MformStrClick();
    void MformColClick();
    void FViewSTRClick();
    void FViewCOLClick();
    void MhiddenSClick();
    void MhiddenCClick();

    // ---- identification (TTableF1FMIdentify.cpp)
    void mIdzagClick();
    void mIdbokClick();
    void MsvedClick();
    // "Над строкой" (mode 1) and "Над колонкой" (mode 2) of "Установка
    // условий контроля": the condition dialog at the current cell.
    void ControlEntryClick(int mode);
    // The code at (CurrentRow, CurrentCol) replaced on every instance.
    void SetSText();
    void ZagIn_z(int row, int col);
    void ZagIn_zn(int row, int col);
    // Which of the 23 columns after the side column were hidden on the row
    // service sheet when side identification was last left (empty before).
    const QVector<bool> &SideColumnsHidden() const { return m_sideSnapshot; }

    // ---- editing, formats and panels (TTableF1FMEditing.cpp)
    void EnableTableCommands();
    // Disables them, except `keep`.
    void DisableTableCommands(QAction *keep);
    void mBlankClick();
    void SBrazupClick();
    void SBrazdnClick();
    // Enter in the size box with `text` typed.
    void FontSizeEntered(const QString &text);
    void FontSizeEscape();
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    void HorizontalAlign(int align, bool press);
    void VerticalAlign(int align);
    void BorderKindClick(int kind);
    void MfreezeClick();
    void ZoomEntered(int percent);
    void BookSelChange();
    // The font the window last recorded for the selection, as its format
    // bar holds it: name, size, bold, italic, underline and colour.
    platform::sheet::FontInfo LastRecordedFont() const;
    void BookDblClick(int row, int col);
    void BookKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void BookMouseUp();
    void BookStartEdit();
    void BookEndEdit();
    void BookCancelEdit();

    // ---- printing (TTableF1FMPrint.cpp)
    bool imPrintClick();
    bool MprinterClick();
    void sbPreviewClick();
    void imPageParamClick();
    void MPagePartsClick();
    // The title rows (of 91..99) a preview or page-setup command hid, shown
    // again from row 99 up.
    void ShowCountedTitleRows();
    int CountedTitleRows() const { return m_countedTitleRows; }

    // ---- cell dialogs, sheet list, HTML pages and save-as (TTableF1FMFiles.cpp)
    void mCellsClick();
    // "Высота" ("MrowH") and "Ширина" ("McolW").
    void MrowHClick(const QString &command);
    void MOperationsClick();
    void sbSheetClick();
    void imHTMLPageClick();
    // The index page at `path` (in `workFolder` when given) and its sheet
    // pages; false with *error when a page cannot be written.
    bool WriteHtmlIndex(const QString &path, const QString &workFolder = QString(), QString *error = nullptr);
    void MsaveClick();
    // Writes the file of a save-dialog filter (1..10) at `path`; false when
    // nothing or not everything was written (the message shown).
    bool SaveAsFile(const QString &path, int filter);
    // The B40 pharmacy kinds: the row-45 constants written, the file name proposed.
    QString PreparePharmacySave();

    bool TableLocked() const { return m_tableLocked; }
    // The window did not load a stored workbook it had (unreadable): closing
    // does not offer to store the empty table that replaced it.
    bool StoredBlockUnreadable() const { return m_unreadable; }
    QAction *action(const QString &name) const;
    QToolButton *button(const QString &name) const;
    QString StatusText() const;

    // Printing goes through this when set (tests print to a PDF file).
    static std::function<bool(platform::sheet::SheetView &, bool showDialog)> PrintHook;
    // Prints `view`, asking first when `showDialog`; without a printer the
    // print dialog comes with its file printer (a PDF) chosen. A failed
    // print says "Печать не выполнена"; a cancelled dialog says nothing.
    static platform::sheet::SheetView::PrintResult PrintSheet(platform::sheet::SheetView &view, bool showDialog);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FormCreate();
    void buildLayout();
    void readTemplate(const QByteArray &blob, const QString &code);
    void afterLayoutRead();
    void applySettings();
    void BookValidationFailed(platform::sheet::ValidationFailedArgs &args);
    void BookKeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void firstTouch();
    // The "DBF" button's work by the list kind in row 50 (XML list, duplicates or a DBF load).
    void runDbfButton(platform::sheet::Workbook &b);
    platform::sheet::SheetView::PrintResult print(bool showDialog);
    void setStatus(const QString &text);
    // A command of the window, added to `menu` when given; with keys it is a
    // window shortcut; without `run` it stays disabled (its window comes later).
    QAction *newCommand(QMenu *menu, const char *name, const QString &text, std::function<void()> run = {},
                        const QKeySequence &keys = {});
    void buildEditCommands(QMenuBar *menus, QToolBar *tools);
    void buildPrintCommands(QMenu *table, QMenu *view, QToolBar *tools);
    // F5, F6, the write-backs and the buttons of the fills (TTableF1FMFills.cpp).
    void buildFillCommands(QMenu *data);
    void syncFormatBar();
    void checkClinicCode();
    int firstVisibleTitleRow() const;
    int countVisibleTitleRows() const;
    void enableTableCommands(bool on);
    void leaveModes();
    void markClick(int row, int col);

    bool m_tableLocked = false;
    bool m_unreadable = false;
    // The stored workbook as the window loaded it (NULL for none): a store
    // is refused when another desk has stored another since.
    QVariant m_readWorkbook;
    bool m_closing = false;
    int m_lastInstance = 1;
    enum class Mode { None, MarkRows, MarkCols, FormulaRows, FormulaCols, SideIdent } m_mode = Mode::None;
    QStatusBar *m_status = nullptr;
    QLabel *m_panels[4] = {};
    reports::SheetFormatBar *m_formatBar = nullptr;
    bool m_periodCheck = false;
    bool m_multiEdit = false;
    bool m_checkClinic = false;
    int m_editRow = 0, m_editCol = 0, m_editSheet = 0;
    bool m_editEnded = false;
    int m_countedTitleRows = 0;
    int m_lastUsedRow = 0;
    QVector<bool> m_sideSnapshot;
    TPrintDlgFM *m_pageDialog = nullptr;
    TCalcPriorityFM *m_priority = nullptr;
};

extern TTableF1FM *TableF1FM;
