// "Плановые объемы и коечный фонд": the departments' planned volumes of
// hospitalisations and their bed stock (OTDSVD), a row per department and
// bed profile, on two pages with a grid and an edit panel each. Add and
// edit are toggles; the save checks the department, the profile and their
// pair; the import rebuilds the table from the departments. Its writes and
// checks are StacPlanRoutines'. The opener reloads the rows first.
#pragma once

#include "hospital/StacPlanRoutines.h"

#include "platform/ui/kit/Window.h"

class QAction;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QWidget;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TStacPlan_FM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TStacPlan_FM(QWidget *parent = nullptr);
    ~TStacPlan_FM() override;

    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acImportExecute();
    // The commands' enabled states.
    void UpdateActions() override;
    // The pickers of the department and the bed profile.
    void PickDepartment();
    void PickProfile();
    // Esc: with a panel shown the active toggle is switched off and the
    // row's changes abandoned; otherwise the window closes.
    void reject() override;

    bool Adding() const;
    bool Editing() const;
    bool VolumePanelShown() const;

    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acImport = nullptr;
    QPushButton *btSave = nullptr, *btCancel = nullptr;
    QToolBar *tbMain = nullptr;
    QTabWidget *pcMain = nullptr;
    QWidget *tsVolumes = nullptr, *tsBeds = nullptr;
    platform::ui::DataGrid *dbgVolumes = nullptr, *dbgBeds = nullptr;
    QWidget *pnVolumes = nullptr, *pnBeds = nullptr;
    QLineEdit *edKod = nullptr, *edName = nullptr, *edVolE = nullptr, *edVolN = nullptr, *edVolP = nullptr,
              *edIdpk = nullptr, *edNamePk = nullptr;
    QLineEdit *edKod2 = nullptr, *edName2 = nullptr, *edIdpk2 = nullptr, *edNamePk2 = nullptr, *edKrPv = nullptr,
              *edKsvPv = nullptr, *edKfrPv = nullptr;

protected:
    void Showing() override;

private:
    platform::db::ClientDataSet &rows() const;
    void showPanels(bool volumes, bool beds);
    void switchOff();
    void abandonRow();
    void putInEditing();

    hospital::StacPlanRoutines m_routines;
    bool m_activated = false;
};
