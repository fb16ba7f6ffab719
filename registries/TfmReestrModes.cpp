// "Выполнить" of each mode of the registry window: the mode's options read
// from the window, its refusal shown there, the mode's body run through the
// frame.
#include "registries/TfmReestr.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/ui/Messages.h"
#include "registries/CallsRegistry.h"
#include "registries/HealthCentreRegistry.h"
#include "registries/HospitalRegistry.h"
#include "registries/NewlyAttachedRegistry.h"
#include "registries/OutpatientRegistry.h"
#include "registries/PrescriptionsRegistry.h"
#include "registries/ServicesRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include <memory>
#include <stdexcept>

namespace ui = platform::ui;

namespace registries {

namespace {

// Takes a snapshot of the window for the outpatient run: the body works from these values and the
// core globals, not from the widgets. The insurer and clinic codes are trimmed here, while
// servicesOptionsOf hands the insurer text over as typed.
OutpatientOptions outpatientOptionsOf(const TfmReestr &w)
{
    OutpatientOptions o;
    o.inog = w.cbInog->isChecked();
    // A tick left on a disabled box does not count, so the box has to be both ticked and enabled.
    o.vmp = w.cbVMP->isChecked() && w.cbVMP->isEnabled();
    o.stom = w.cbStom->isChecked();
    o.stomV = w.cbStomV->isChecked();
    // isHidden reports the box's own hidden flag, not whether it is on screen at the moment, so
    // the answer does not depend on the state of the parent widgets.
    o.stomVShown = !w.cbStomV->isHidden();
    o.travma = w.cbTravma->isChecked();
    o.extApp = w.cbExtAPP->isChecked();
    o.plav = w.cbPlav->isChecked();
    o.dn = w.cbDN->isChecked();
    o.covid = w.cbCovid->isChecked();
    o.insurer = w.EditSMO->text().trimmed();
    o.clinicSubCode = w.EditLPU->text().trimmed();
    o.hospitalLpuCode = HospitalLpuCode;
    o.currentLpuCode = CurrentLpuCode;
    o.lpuKind = CurrentLpuKind;
    return o;
}

// Serves modes 5 and 10 through runServices, and also the outpatient run when dialysis services
// are added. The mode travels in the options because one body builder handles more than one mode.
ServicesOptions servicesOptionsOf(const TfmReestr &w)
{
    ServicesOptions o;
    o.mode = RegistryMode;
    o.insurer = w.EditSMO->text();
    o.inog = w.cbInog->isChecked();
    o.mrt = w.cbMRT->isChecked();
    o.diag = w.cbDiag->isChecked();
    o.diag181 = w.cbDiag181->isChecked();
    o.plav = w.cbPlav->isChecked();
    o.extNeprik = w.cbExtNeprik->isChecked();
    o.tarif = w.cbTarif->isChecked();
    o.covid = w.cbCovid->isChecked();
    o.ch221 = w.ch221->isChecked();
    o.ch212 = w.ch212->isChecked();
    o.ch251 = w.ch251->isChecked();
    o.ch252 = w.ch252->isChecked();
    o.hospitalLpuCode = HospitalLpuCode;
    o.currentLpuCode = CurrentLpuCode;
    return o;
}

HealthCentreOptions healthCentreOptionsOf(const TfmReestr &window)
{
    HealthCentreOptions o;
    o.insurer = window.EditSMO->text();
    o.inog = window.cbInog->isChecked();
    o.clinic = window.EditLPU->text();
    return o;
}

PrescriptionsOptions prescriptionsOptionsOf(const TfmReestr &window)
{
    PrescriptionsOptions o;
    o.federal = window.cbFed->isChecked();
    o.regional = window.cbReg->isChecked();
    o.currentLpuCode = CurrentLpuCode;
    o.hospitalLpuCode = HospitalLpuCode;
    o.clinicShortName = CurrentLpuShortName;
    // The date comes through the window's Today function, so a test that fixes it there also fixes
    // the date of this run.
    o.today = window.Today();
    return o;
}

void runOutpatients(TfmReestr &window)
{
    // Each run returns silently without Datamod, because the registry objects take it by
    // reference.
    if (!Datamod)
        return;
    RegistryKindText = QStringLiteral("амб");
    OutpatientRegistry registry(*Datamod, outpatientOptionsOf(window));
    RegistryBody body = registry.Body();
    // The flag is read after Body() and before the run, so the dialysis part joins the same body
    // and both are executed as one registry. The registry object stays in scope until ExecuteRun
    // returns, so the body can still refer to it.
    if (registry.Flags().highCostRun)
        AppendDialysisServices(*Datamod, body, servicesOptionsOf(window));
    window.ExecuteRun(body);
}

void runPrescriptions(TfmReestr &window)
{
    if (!Datamod)
        return;
    PrescriptionsRegistry registry(*Datamod, prescriptionsOptionsOf(window));
    window.ExecuteRun(registry.Body());
}

void runServices(TfmReestr &window)
{
    if (!Datamod)
        return;
    RegistryKindText = QStringLiteral("взр");
    const ServicesOptions options = servicesOptionsOf(window);
    // The refusal is checked before a registry is built, so a refused run never reaches the frame.
    // The focus moves to the insurer field only for this exact text: if ServicesRefusal words it
    // differently, the message still appears but the focus stays put.
    if (const std::optional<QString> refusal = ServicesRefusal(options)) {
        ui::information(*refusal);
        if (*refusal == QStringLiteral("Не задан код СМО"))
            window.EditSMO->setFocus();
        return;
    }
    ServicesRegistry registry(*Datamod, options);
    window.ExecuteRun(registry.Body());
}

void runNewlyAttached(TfmReestr &window)
{
    if (!Datamod)
        return;
    NewlyAttachedRegistry registry(*Datamod, window.EditSMO->text());
    window.ExecuteRun(registry.Body());
}

void runHospital(TfmReestr &window)
{
    if (!Datamod)
        return;
    HospitalOptions o;
    o.periodStart = window.DateEhStart->date();
    o.periodFinish = window.DateEhFinish->date();
    // A combo box with nothing selected gives -1, which becomes NoHospitalKind. Otherwise the list
    // position itself is the kind, so reordering the items of cbHelpKind changes what a run
    // collects.
    o.kind = window.cbHelpKind->currentIndex() < 0 ? NoHospitalKind : window.cbHelpKind->currentIndex();
    o.outOfRegion = window.cbInog->isChecked();
    o.highTech = window.cbVMP->isChecked();
    o.storeBack = window.cbTarif->isChecked();
    o.insurer = window.EditSMO->text();
    o.department = window.edOtdel->text();
    o.payment = window.edPayment->text();
    int admission = 0;
    try {
        // The start step may refuse with a message or throw; both end here before the frame is
        // entered. This try covers the start only, since ExecuteRun shows the errors of the run
        // itself. The admission value given to the start is then passed on to HospitalRegistry.
        if (const auto refused = StartHospitalRegistry(*Datamod, o, admission)) {
            ui::messages().show(*refused);
            // The kind list gets the focus only if no kind is chosen and the period lies within
            // one year. With a period from December to January the focus stays where it was.
            if (o.kind == NoHospitalKind && o.periodStart.year() == o.periodFinish.year())
                window.cbHelpKind->setFocus();
            return;
        }
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
        return;
    }
    HospitalRegistry registry(*Datamod, o, admission);
    window.ExecuteRun(registry.Body());
}

void runHealthCentre(TfmReestr &window)
{
    if (!Datamod)
        return;
    RegistryKindText = QStringLiteral("амб");
    const HealthCentreOptions options = healthCentreOptionsOf(window);
    // Whatever the reason for the refusal, the focus goes to the insurer field.
    if (const auto refusal = HealthCentreRefusal(options)) {
        ui::information(*refusal);
        window.EditSMO->setFocus();
        return;
    }
    HealthCentreRegistry registry(*Datamod, options);
    window.ExecuteRun(registry.Body());
}

void runCalls(TfmReestr &window)
{
    if (!Datamod)
        return;
    if (const auto refused = StartCallsRegistry(window.EditSMO->text(), window.cbInog->isChecked())) {
        ui::messages().show(*refused);
        window.EditSMO->setFocus();
        return;
    }
    // The state is held by a shared pointer, so the body's steps can share it and keep it alive
    // without depending on this function's locals.
    auto state = std::make_shared<CallsRunState>();
    state->outOfRegion = window.cbInog->isChecked();
    window.ExecuteRun(CallsRegistryBody(*Datamod, state));
}

} // namespace

} // namespace registries

void TfmReestr::RegisterModeRuns()
{
    using namespace registries;
    // The numbers are the RegistryMode values. Modes 5 and 10 share runServices, which tells them
    // apart by the mode copied into its options, so RegistryMode must still hold the window's mode
    // when the run starts.
    SetModeRun(3, runOutpatients);
    SetModeRun(4, runPrescriptions);
    SetModeRun(5, runServices);
    SetModeRun(6, runNewlyAttached);
    SetModeRun(7, runHospital);
    SetModeRun(8, runHealthCentre);
    SetModeRun(9, runCalls);
    SetModeRun(10, runServices);
}
