// "Анализы": the laboratory's analyses over the data module's cdsAnal.
// Add and change through the entry dialog (TfmInputAn), delete (the
// database removes the parameters and every patient's results with it),
// copy with the parameters, one filter by laboratory or group at a time,
// the parameters editor (TfmAnalPar) and the current patient's results
// (TfmAnalSelf). The main window keeps the last list window for the rest
// of the run (KeptAnalysesWindow), so that its patient list can open the
// fixed analysis's results on it.
#pragma once

#include "core/TDatamod.h"
#include "platform/ui/kit/Window.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QLabel;
class QStatusBar;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmAnalys : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmAnalys(QWidget *parent = nullptr);
    ~TfmAnalys() override;

    // Reopens the laboratories and the analyses (no client index), opens
    // the groups, follows the list's scroll and lays out the grid.
    void OpenAnalyses();
    // No: Enter anywhere closes the list with OK.
    bool OpenedFromMenu = true;

    platform::ui::DataGrid *dbgAnal = nullptr;
    QStatusBar *sbAnal = nullptr;
    QLabel *laStatusLab = nullptr; // panel 0 "Лаборатория"
    QLabel *laStatus = nullptr;    // panel 1
    QCheckBox *cbFilter = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acCopy = nullptr;
    QAction *acLabFilter = nullptr;
    QAction *acGroupFilter = nullptr;
    QAction *acConstructor = nullptr;
    QAction *acAnalSelf = nullptr;
    QAction *acExit = nullptr;

    platform::db::ClientDataSet *analyses() const;

    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acCopyExecute();
    void acLabFilterExecute();
    void acGroupFilterExecute();
    void cbFilterClick();
    // Filter text set and the filter switched on (the check box ticked
    // without its click running).
    void SetListFilter(const QString &text);
    void acConstructorExecute();
    // The results of the analysis being worked on (the fixed one while
    // CallerModeCode is set, else the current row) for the current patient.
    void acAnalSelfExecute();
    void UpdateActions() override;
    void cdsAnalAfterScroll();

protected:
    void Closed() override;

private:
    // The entry dialog's work shared by add and change.
    void freeze(bool on);
    bool m_followScroll = false;
    // The patient's own analyses (the list's ISP mark) while the list shows.
    TDatamod::PatientDataShown m_ownAnalyses;
};

// The list window the main window keeps after its first opening (nullptr
// before it, or after the main window went).
TfmAnalys *KeptAnalysesWindow();

// The main window's "Лаборатория": a new list window owned by `parent`,
// kept; "ISP=1" while the current patient has results (the command's image
// 40); shown modally. `fromMenu` no: opened from the patient list.
bool OpenAnalysesList(QWidget *parent, bool fromMenu);
// Enter in the patient list of a laboratory user: the fixed analysis's
// results for the chosen patient on the kept list window; the list itself
// when nothing is fixed or no list window was opened yet.
void OpenAnalysesFromPatientList(QWidget *parent);
