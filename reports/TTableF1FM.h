// The report-table window (form TableF1FM): one template of the
// report-tables database in the spreadsheet control `Book`, with the layout
// contract of ReportTable.h, storing, locking, outside files, printing, the
// fill command, structure editing, recalculation and control conditions.
// One instance at a time (`TableF1FM`); its opener fills `cdsF1Tables` and
// ReportCode first, shows it modally or prints it, and frees it.
#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class TCalcPriorityFM;

namespace platform::sheet {
class SheetView;
class Workbook;
struct ValidationFailedArgs;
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
    // Stores the workbook through CAT_BLOB_UPD; false when refused or failed.
    bool imSaveClick();
    void acLockExecute();
    // The outside file read by a filter of the open dialog (1..8); false on failure.
    bool OpenOutsideFile(const QString &path, int filter);
    void mOpenClick();
    // Prints the workbook (the print dialog when SHOW_PRINT_SETUP is on).
    bool SBprtClick();
    void sbQueryClick();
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

    bool TableLocked() const { return m_tableLocked; }
    // The window did not load a stored workbook it had (unreadable): closing
    // does not offer to store the empty table that replaced it.
    bool StoredBlockUnreadable() const { return m_unreadable; }
    QAction *action(const QString &name) const;
    QToolButton *button(const QString &name) const;
    QString StatusText() const;

    // Printing goes through this when set (tests print to a PDF file).
    static std::function<bool(platform::sheet::SheetView &, bool showDialog)> PrintHook;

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
    bool print(bool showDialog);
    void setStatus(const QString &text);
    void enableTableCommands(bool on);
    void leaveModes();
    void markClick(int row, int col);

    bool m_tableLocked = false;
    bool m_unreadable = false;
    bool m_closing = false;
    int m_lastInstance = 1;
    enum class Mode { None, MarkRows, MarkCols, FormulaRows, FormulaCols } m_mode = Mode::None;
    QStatusBar *m_status = nullptr;
    TCalcPriorityFM *m_priority = nullptr;
};

extern TTableF1FM *TableF1FM;
