// "Планирование": the vaccination plans and the entries of the current one;
// the planning panel selects a population and runs the plan builder; a plan
// is confirmed into the patients' records, deleted, renamed and printed,
// and entries are added by hand, read, deleted and their patients' cards
// shown.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/kit/Window.h"

#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class PopulationCodeFields;
struct PlanPopulation;
namespace platform::ui { class DataGrid; class GridPrinter; class NullableDateEdit; }

class TfrmPlan : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfrmPlan(QWidget *owner);
    ~TfrmPlan() override;

    platform::db::ClientDataSet itCDS;   // the plans
    platform::db::ClientDataSet Icds;    // the current plan's entries
    platform::ui::DataGrid *dbgAllPlan = nullptr, *dbgPlan = nullptr;

    QAction *ShowPlanPanel = nullptr, *CommitPlan = nullptr, *AddPlan = nullptr, *DelPlan = nullptr,
            *Add = nullptr, *Del = nullptr, *ShowPat = nullptr, *PrintPlan = nullptr, *ShowHist = nullptr;
    QToolButton *tbAdd = nullptr, *tbDel = nullptr;
    QLabel *txtCount = nullptr;

    // The planning panel.
    QWidget *pnlPlanBot = nullptr;
    platform::ui::NullableDateEdit *dtStart = nullptr, *dtEnd = nullptr, *dtpStartB = nullptr, *dtpEndB = nullptr;
    QLineEdit *txtGrR = nullptr, *txtSubGroup = nullptr;
    QLabel *lblGrR = nullptr, *lblSubGroup = nullptr, *laVUZ = nullptr, *laFakult = nullptr, *lbDistr = nullptr;
    PopulationCodeFields *codes = nullptr;
    QCheckBox *chPersona = nullptr;
    QPushButton *cmdStartPlan = nullptr, *cmbCancel = nullptr;
    QLabel *lblInfo = nullptr;
    QProgressBar *prbPlan = nullptr;

    bool Running() const { return m_running; }
    bool PanelShown() const;
    int CurrentPlan() const;
    bool CurrentPlanConfirmed() const;

    void ShowPlanningPanel(bool show);
    void cmdStartPlanClick();
    PlanPopulation Population() const;

    void AddPlanExecute();
    void DelPlanExecute();
    void RenamePlan();
    void CommitPlanExecute();
    void AddExecute();
    void DelExecute();
    void ShowPatExecute();
    void ShowHistExecute();
    void PrintPlanExecute();
    // The print as PrintPlan sets it up.
    std::unique_ptr<platform::ui::GridPrinter> PlanPrinter() const;

    void UpdateActions() override;

protected:
    void Showing() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildPanel();
    void itCDSAfterScroll();
    void refreshPlans(bool toLast);
    void refreshEntries();
    QList<QAction *> m_actions;
    bool m_running = false;
};
