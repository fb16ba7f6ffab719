// "Стандарты": the hospital's treatment standards (STANDART) over the data
// module's cdsStandart, edited in a panel under the grid, guarded against
// deleting a code a stay holds, and reloaded from the fund's STANDART.DBF.
#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolBar;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmStandart : public QDialog
{
    Q_OBJECT
public:
    enum class PanelState { Hidden, Adding, Editing };

    explicit TfmStandart(QWidget *parent = nullptr);
    ~TfmStandart() override;

    PanelState Panel() const { return m_panel; }
    platform::db::ClientDataSet *DataSet() const { return m_ds; }

    void ActionListUpdate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acExcelExecute();
    void acSelectExecute();

    // Esc: cancels the open panel, else closes the window with the result 2.
    void reject() override;
    // The window closes only while the panel is hidden.
    void done(int result) override;

    platform::ui::DataGrid *dbgStandart = nullptr;
    QWidget *pnlInfo = nullptr;
    QLineEdit *edDBKod = nullptr;
    QLineEdit *edDBName = nullptr;
    QLineEdit *edMKB1 = nullptr;
    QLineEdit *edMKB2 = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;
    QProgressBar *PrBar = nullptr;
    QToolBar *tbStandart = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acExcel = nullptr;
    QAction *acExit = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    QAction *acSelect = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showPanel(PanelState state);
    void hidePanel();

    platform::db::ClientDataSet *m_ds = nullptr;
    PanelState m_panel = PanelState::Hidden;
    bool m_activated = false;
};

// The reload both hospital books share: the file chooser in the program
// folder, the file opened as a DBF table, the book's loader (by its key in
// ReferenceLoaders) with the progress bar stepping per record under the
// hourglass, `list` reopened afterwards and a failure shown.
void ReloadBookFromDbf(const QString &loaderKey, QProgressBar *bar, platform::db::ClientDataSet *list);
// The first showing of the standards' and the high-tech kinds' lists: the
// rows opened, sorted by the name column, the grid's layout of "STANDART".
void ShowBookGridFirstTime(platform::db::ClientDataSet *list, platform::ui::DataGrid *grid, int nameColumn);
