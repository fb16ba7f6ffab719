// The book of the patients' work places (WORKING_PLACES over the data
// module's cdsWPlaces): an entry panel bound to the row, the territory
// filter, search, and the pop-up commands that move every patient from one
// work place to another. Also the work-place picker of the patient card.
#pragma once

#include "references/ReferenceSearch.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TWPlacesFM : public QDialog
{
    Q_OBJECT
public:
    explicit TWPlacesFM(QWidget *parent = nullptr);

    int EditMode = 0; // 1 the book's editor, 0 a picker
    TSearchState Search;

    platform::db::ClientDataSet *DataSet() const;
    bool PanelShown() const;
    int CopiedCode() const { return m_copyCode; }

    // ---- Handlers (the actions and keys call them) ----
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acFindExecute();
    void acSelectExecute();
    void acRegionFilterExecute();
    void ApplyRegionFilter(int regionCode);
    void FilterCheckClick(bool checked);
    void acCopyExecute();
    void acAssignExecute();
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
    void setFilterHint();
    void saveLayout();

    QToolBar *tbWPlaces = nullptr;
    platform::ui::DataGrid *grWPlaces = nullptr;
    QMenu *pmWPlaces = nullptr;
    QWidget *pnlEdit = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edNameShort = nullptr;
    QLineEdit *edInn = nullptr;
    QLineEdit *edKpp = nullptr;
    QLineEdit *edFcc = nullptr;
    QLineEdit *edOkpo = nullptr;
    QLineEdit *edKopf = nullptr;
    QLineEdit *edOkved = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QCheckBox *cbFilter = nullptr;

    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acFind = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExit = nullptr;
    QAction *acRegionFilter = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    QAction *acCopy = nullptr;
    QAction *acAssign = nullptr;

    int m_copyCode = 0;
    QString m_copyName;
    bool m_activated = false;
};
