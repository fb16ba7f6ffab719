// The book of work kinds (WORK_KIND over the data module's cdsWorkKind):
// browsing, an entry panel for adding and changing, deletion with a usage
// check, search, the workbook import, and the picker of the patient card.
#pragma once

#include "references/ReferenceSearch.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class QToolBar;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TWorkKindFM : public QDialog
{
    Q_OBJECT
public:
    explicit TWorkKindFM(QWidget *parent = nullptr);

    int EditMode = 0; // 1 the book's editor, 0 a picker
    TSearchState Search;

    platform::db::ClientDataSet *DataSet() const;
    bool PanelShown() const;

    // ---- Handlers (the actions and keys call them) ----
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acFindExecute();
    void acSelectExecute();
    void acExcelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void edKodExit();
    void UpdateActions();

    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void showPanel(QAction *toggle);
    void hidePanel();
    bool canClose() const;
    void saveLayout();

    QToolBar *tbWorkKind = nullptr;
    platform::ui::DataGrid *grWorkKind = nullptr;
    QWidget *pnlEdit = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edName = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acFind = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExcel = nullptr;
    QAction *acExit = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    bool m_activated = false;
    bool m_updatesSuspended = false;
    bool m_inCodeExit = false;
};
