// The scheme editor's dialogs, each created by the editor for its complex
// or step, shown modally and freed: the intervals of a step, the extra
// preparations of a complex, the diagnoses that end a complex and the
// transitions of a step. Each holds its own transaction until confirm or
// cancel (the transition dialog only once a risk-group crossing was added
// or deleted).
#pragma once

#include "immunisation/ImunSystem.h"
#include "platform/db/dataset/ClientDataSet.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>

#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class NumberBox;
class TfrmShem;
namespace platform::ui { class DataGrid; }

// A confirm-or-cancel dialog over the main connection's held transaction.
class ShemDialog : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit ShemDialog(QWidget *owner, bool startNow = true);
    ~ShemDialog() override;

    QAction *acConfirm = nullptr;
    QAction *acCancel = nullptr;

    virtual void ConfirmClick() = 0;
    virtual void CancelClick() = 0;
    void reject() override { CancelClick(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Applies the dataset's pending changes; a row being edited is posted.
    static void discard(platform::db::ClientDataSet &ds);
    std::unique_ptr<HeldTransaction> m_transaction;
};

// "Настройка периодов": the intervals of a step.
class TfrmPeriodEdit : public ShemDialog
{
    Q_OBJECT
public:
    explicit TfrmPeriodEdit(QWidget *owner = nullptr);
    void SetStep(int ids);

    platform::db::ClientDataSet cdsPeriods;
    platform::ui::DataGrid *grdPeriods = nullptr;
    QAction *acAdd = nullptr, *acDelete = nullptr;

    void AddClick();
    void DeleteClick();
    void ConfirmClick() override;
    void CancelClick() override;

private:
    int m_step = 0;
};

// "Настройка препаратов": the preparations proposed for a complex.
class TfrmShemPrep : public ShemDialog
{
    Q_OBJECT
public:
    explicit TfrmShemPrep(QWidget *owner = nullptr);
    void SetComplex(int idi);

    platform::db::ClientDataSet cdsItems;     // IMUN_SHEM_PREP_ITM of the complex
    platform::db::ClientDataSet cdsAllPrep;
    platform::db::ClientDataSet cdsUnits;
    platform::ui::DataGrid *grdItems = nullptr;
    platform::ui::DataGrid *grdAllPrep = nullptr;
    QAction *acAdd = nullptr, *acDelete = nullptr;

    void AddClick();
    void DeleteClick();
    void ConfirmClick() override;
    void CancelClick() override;

private:
    int m_complex = 0;
};

// "Прекращение комплекса": the diagnoses that end a complex.
class TfrmStopCondition : public ShemDialog
{
    Q_OBJECT
public:
    explicit TfrmStopCondition(QWidget *owner = nullptr);
    void SetComplex(int idi);

    platform::db::ClientDataSet cdsDiagnoses;  // "Все диагнозы:"
    platform::db::ClientDataSet cdsStops;      // "Завершение при:"
    platform::ui::DataGrid *grdDiagnoses = nullptr;
    platform::ui::DataGrid *grdStops = nullptr;
    QAction *acAdd = nullptr, *acDelete = nullptr;

    void AddClick();
    void DeleteClick();
    void ConfirmClick() override;
    void CancelClick() override;

private:
    int m_complex = 0;
};

// "Настройка переходов": the transitions of the editor's current step.
class TfrmCrossingOptions : public ShemDialog
{
    Q_OBJECT
public:
    explicit TfrmCrossingOptions(TfrmShem *editor);

    platform::db::ClientDataSet cdsAllSteps;   // every step, for the lookups
    platform::db::ClientDataSet cdsGroups;     // GROUPS_RISK
    platform::db::ClientDataSet cdsCrossings;  // the step's crossings
    QGroupBox *pnlCrossing = nullptr;
    QComboBox *cbCrossAge = nullptr;           // "Переход по возрасту"
    QComboBox *cbCrossPeriod = nullptr;        // "Переход по периоду"
    NumberBox *edCrossDays = nullptr;          // "Задержка"
    NumberBox *edPeriodDays = nullptr;         // "Интервал"
    platform::ui::DataGrid *grdCrossings = nullptr;
    platform::ui::DataGrid *grdGroups = nullptr;
    QAction *acAdd = nullptr, *acDelete = nullptr;

    void AddClick();
    void DeleteClick();
    void ConfirmClick() override;
    void CancelClick() override;

private:
    void setStepValue(const char *field, const QVariant &value);
    void openCrossings();

    TfrmShem *m_editor;
    int m_step = 0;
};
