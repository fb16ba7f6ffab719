// The main window's update routine, which enables its commands from the
// rights and the state of the data, the wiring of the menus' commands to
// the window's own handlers or to the registry, and the commands of this
// block: settings, administration and help.
#include "patients/TfmMain.h"

#include "core/ApplicationHelp.h"
#include "core/Registry.h"
#include "core/LoginLink.h"
#include "core/TDatamod.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "core/routines/UserRoutines.h"
#include "core/qelCommon.h"
#include "outpatient/api/OutpatientLinks.h"
#include "patients/OnePatientSearch.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAbstractEventDispatcher>
#include <QSet>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

const QString kPatientIndex = QStringLiteral("PATIENT_IND");

// Hourglass for the lifetime of the object.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void usePatientIndex(ClientDataSet &patients)
{
    if (!patients.IndexExists(kPatientIndex))
        patients.AddIndex(kPatientIndex, QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"),
                          platform::db::IxCaseInsensitive);
    patients.SetIndexName(kPatientIndex);
}

} // namespace

template <class Work>
void TfmMain::RunWindowCommand(Work &&work)
{
    // Every window opened from here gives the focus back to the search; an
    // error that escaped the window (which its opener has freed) reaches
    // the application's box instead of Qt's event delivery.
    auto refocus = qScopeGuard([this] { FocusPatientSearch(); });
    try {
        work();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e), platform::ui::kit::applicationTitle());
    }
}

// ---- Wiring ----------------------------------------------------------------

void TfmMain::WireCommands()
{
    // The window's own handlers: built with the window.
    const auto own = [this](const char *name, auto handler) {
        QAction *a = actionNamed(QString::fromLatin1(name));
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, handler);
        MarkOwnCommand(a);
    };
    // Handlers that run a registry command and follow it up: available
    // while the command is registered.
    const auto followed = [this](const char *name, auto handler) {
        QAction *a = actionNamed(QString::fromLatin1(name));
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, handler);
        a->setProperty("followsRegistry", true);
    };
    followed("acPrikrep", &TfmMain::acPrikrepExecute);
    followed("acSelCurrentHospital", &TfmMain::acSelCurrentHospitalExecute);
    followed("acInitialValues", &TfmMain::acInitialValuesExecute);
    followed("acAdmin", &TfmMain::acAdminExecute);
    for (const char *name : {"acViewVisits", "acNewVisit", "acAddAGPatient", "acViewAGVisits", "acVizPreg"})
        followed(name, [this, name] { RunVisitOpener(QString::fromLatin1(name)); });
    own("acChangeLogin", &TfmMain::acChangeLoginExecute);
    own("acRefreshDBFromInsur", &TfmMain::acRefreshDBFromInsurExecute);
    own("acRefreshLgots", &TfmMain::acRefreshLgotsExecute);
    own("pmHelp", &TfmMain::pmHelpClick);
    // The patient documents and the consent (TfmMainPrint.cpp).
    own("acVellor", &TfmMain::acVellorExecute);
    own("acSved", &TfmMain::acSvedExecute);
    own("acSved2", &TfmMain::acSved2Execute);
    own("acSoglas", &TfmMain::acSoglasExecute);
    WireToolCommands();
    // "Выход" closes the window; its enabled state decides whether the close
    // may ask its question at all. Ctrl+X is "Выход" in the text boxes too.
    own("acExit", &TfmMain::close);
    platform::ui::givePrecedence(acExit, this);

    // The update routine runs each time the event loop is about to wait.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TfmMain::IdleUpdate);
}

void TfmMain::WireRegistryCommands()
{
    // Every command that no part of the window handles is the registry's,
    // asked for by the action's name when it runs; one nobody registered
    // stays disabled.
    QSet<QAction *> seen;
    for (QAction *a : std::as_const(m_actionsByName)) {
        if (seen.contains(a) || a->isSeparator() || a->menu() || a->property("proxyOf").isValid()
            || a->property("ownCommand").toBool() || a->property("followsRegistry").toBool())
            continue;
        seen.insert(a);
        const QString name = a->objectName();
        connect(a, &QAction::triggered, this, [this, name] {
            RunWindowCommand([&] { registry().Run(name, this); });
        });
    }
    // The card's "Представитель пациента" opens through the outpatient link.
    if (sbDop)
        connect(sbDop, &QPushButton::clicked, this, [this] {
            if (const auto open = registry().Link(links::PatientRepresentative))
                RunWindowCommand([&] { open(this); });
        });
}

void TfmMain::IdleUpdate()
{
    // Only a shown window's commands are kept up to date: before the login
    // the hidden window has nothing to enable.
    if (UpdateHandlerAttached && !m_inUpdate && isVisible())
        aclPatientsUpdate();
}

// ---- The update routine ----------------------------------------------------

void TfmMain::aclPatientsUpdate()
{
    m_inUpdate = true;
    auto done = qScopeGuard([this] { m_inUpdate = false; });

    const auto A = [this](const char *name) { return m_actionsByName.value(QString::fromLatin1(name)); };
    // A command runs only once its part of the window is built.
    const auto en = [&A](const char *name, bool on) {
        if (QAction *a = A(name)) {
            a->setEnabled(on && IsCommandAvailable(a));
            a->setProperty("commandEnabled", on && IsCommandAvailable(a));
        }
    };
    const auto vis = [&A](const char *name, bool on) {
        if (QAction *a = A(name))
            a->setVisible(on);
    };

    // Restricted clinics (codes 8 and 109) take some sections away from
    // every user; they grant nothing beyond the user's own rights.
    if (ForcedRightsLpu) {
        for (bool TUserInfo::*r :
             {&TUserInfo::SERV_VIEW, &TUserInfo::SERV_EDIT, &TUserInfo::ACTIONS_VIEW, &TUserInfo::ACTIONS_EDIT,
              &TUserInfo::IZVE_VIEW, &TUserInfo::IZVE_EDIT, &TUserInfo::VISITS_AG_VIEW, &TUserInfo::VISITS_AG_EDIT,
              &TUserInfo::VISITS_MI_VIEW, &TUserInfo::VISITS_MI_EDIT, &TUserInfo::VISITS_PREG_VIEW,
              &TUserInfo::VISITS_PREG_EDIT, &TUserInfo::RKV_VIEW, &TUserInfo::RKV_EDIT, &TUserInfo::RECEPTS_LG_VIEW,
              &TUserInfo::RECEPTS_LG_EDIT, &TUserInfo::LAB_ANAL_VIEW, &TUserInfo::LAB_ANAL_EDIT,
              &TUserInfo::REF_DRUG_EDIT, &TUserInfo::SMP_VIEW, &TUserInfo::SMP_EDIT, &TUserInfo::STAC_VIEW,
              &TUserInfo::STAC_EDIT, &TUserInfo::TEZAURUS_VIEW, &TUserInfo::TEZAURUS_EDIT})
            CurrentUser.*r = false;
    }
    const TUserInfo &u = CurrentUser;

    const bool connected = DatabaseConnected;
    const bool idle = !BulkUpdateRunning();
    const bool viewing = PatientCardState == CardViewing;
    const bool ready = connected && viewing && idle;
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    const bool hasPatient = patients && patients->Active() && !patients->IsEmpty();
    const bool listMode = PatientListMode;
    const auto patientInt = [&](const char *column) {
        if (!hasPatient)
            return 0;
        const auto *f = patients->FindField(QString::fromLatin1(column));
        return f ? f->AsInteger() : 0;
    };
    const bool rowEditing = patients && (patients->State() == DataSetState::Edit
                                         || patients->State() == DataSetState::Insert);

    // Books of "Справочники" without an action, tags 1 and 3.
    for (const char *item : {"pmSter", "pmSnp", "miStreets", "miDistrcits", "miLPU", "pmSstrax", "pmStatus",
                             "pmLgota", "pmInvalid", "miGroupsRisk", "miWorkPlace", "miSelWordKind", "N7",
                             "miHealthGroup", "miPreg", "miVisitPurposes", "miPlacesService", "miPaymentKinds",
                             "miVisitResults", "miTraumas", "miPlace"})
        en(item, connected && idle);
    // The card's address search and the KLADR and institution books wait
    // for their windows.
    for (const char *item : {"milNPunktKLADR", "miStreetKLADR", "mVUZ"})
        en(item, connected && idle);
    en("acGetFullAddr", connected);
    en("GetFullAddrFakt", connected);
    // Registries of "Отчеты" with tag 2.
    for (const char *item : {"miReestr", "miReestrRec", "miReestrFarm", "miReeRab", "miDProfMO", "miReExchange"})
        en(item, connected && idle && u.REPORTS_VIEW);

    // Built windows that only a hidden item would open: shown to the users
    // whose right guards their work.
    for (const char *item : {"miNewPrik", "miFRsirot", "miDperiodMO"}) {
        vis(item, u.REPORTS_VIEW);
        en(item, connected && idle && u.REPORTS_VIEW);
    }
    vis("miStandart", u.REF_REGISTER_EDIT);
    en("miStandart", connected && idle && u.REF_REGISTER_EDIT);
    vis("UvdFluo", u.DB_UPDATE);
    en("UvdFluo", ready && u.DB_UPDATE);

    // The enabling table.
    en("pmServ", connected && u.SERV_VIEW && idle);
    en("miMedActions", connected && u.ACTIONS_VIEW && idle);
    const bool doctors = connected && idle;
    for (const char *name : {"pmDoctor", "pmProf", "pmDept", "pmSmkb", "acMisc", "acSved", "acSetFilter"})
        en(name, doctors);
    en("acAnalys", connected && u.LAB_ANAL_VIEW && idle);
    en("acDrugs", connected && idle);
    en("acDrugGroups", connected && idle);
    en("acSelWordKind", connected && idle && ShowWorkKind);

    // Quick search and the grid.
    const bool searchOn = connected && hasPatient;
    for (QWidget *w : {static_cast<QWidget *>(edFindText), static_cast<QWidget *>(cbFind)})
        if (w)
            w->setEnabled(searchOn && idle);
    if (dbgPatients)
        dbgPatients->setEnabled(searchOn);
    if (!searchOn && pnlPatientInfo)
        pnlPatientInfo->setEnabled(false);

    en("acAddPatient", ready && u.PAT_EDIT);
    en("acDelPatient", ready && hasPatient && u.PAT_EDIT);
    // The death mark and the attachment store the card: like the delete
    // they need a patient shown, not edited, and the right to change him.
    en("acKill", ready && hasPatient && u.PAT_EDIT);
    en("acPrikrep", ready && hasPatient && u.PAT_EDIT);
    en("acFind3char", ready && hasPatient);
    vis("acFind3char", listMode);
    en("acViewDBF", ready);
    en("acRegisterLgotaPatients", ready && u.PAT_EDIT);
    en("acService", ready && hasPatient && u.SERV_VIEW);
    en("acIzve", ready && hasPatient && u.IZVE_VIEW);
    en("acFilter", ready);
    en("acAGFilter", ready);
    vis("acFilter", listMode);
    vis("acAGFilter", listMode);
    en("acViewVisits", ready && hasPatient && u.VISITS_VIEW);
    en("acNewVisit", ready && hasPatient && u.VISITS_EDIT);
    en("acShRec", ready && hasPatient);
    en("acOcher", ready && hasPatient);
    const int isAg = patientInt("IS_AG");
    en("acViewAGVisits", ready && hasPatient && u.VISITS_AG_VIEW && (isAg == 1 || isAg == 2));
    // Opening a new hypertension visit writes the patient's card rows.
    en("acAddAGPatient", ready && hasPatient && u.VISITS_AG_EDIT);
    const QAction *smpAll = A("acSMPCallsAll");
    const bool smp = ready && hasPatient && smpAll && smpAll->isVisible() && u.SMP_VIEW;
    en("acSMPCallsAll", smp);
    en("acSMPCalls", smp);
    en("acHosp", ready && hasPatient && u.STAC_VIEW);
    en("acGoToF1Tables", ready && u.REPORTS_VIEW);
    en("acVellor", connected && idle && hasPatient);
    en("acSelCurrentHospital", connected && viewing && u.PAT_EDIT);
    en("acInitialValues", connected && viewing);
    const bool clear = ready && u.RESTORE;
    for (const char *name : {"acClearAGTablesData", "acClearMITablesData", "acClearDBForPREG"})
        en(name, clear);
    en("acUsers", ready && u.USERS_VIEW);
    en("acAdmin", viewing && idle && u.DB_PLACE_VIEW);
    const bool mainClinic = CurrentLpuId == 0;
    const bool refresh = ready && u.DB_UPDATE && mainClinic && listMode;
    en("acRefreshDBFromInsur", refresh);
    en("acRefreshLgots", refresh);
    const int houses = Datamod ? Datamod->HousesCount : 0;
    en("acMakeHousesOnDistricts", ready && u.DB_UPDATE && houses == 0);
    en("acHousesOnDistricts", ready && u.DB_UPDATE && houses > 0);
    const bool imports = ready && u.DB_UPDATE && mainClinic;
    en("acFromExcel_Initial", imports);
    en("acFromExcel_UpdateData", imports);
    const bool exports = ready && listMode;
    for (const char *name : {"acAGToXML", "acPREGToXML", "acMIToXML"})
        en(name, exports);
    en("acRKVToXML", ready);
    en("acSMPExport", connected && u.UserType == 0);
    // The ambulance-call imports write calls as the export reads them.
    en("acSMPImportInSSMP", connected && u.UserType == 0);
    en("acSMPImport", connected && u.UserType == 0);
    en("acSchedule", u.DB_UPDATE);
    // The schedule file holds the whole schedule with its bookings, and its
    // restore replaces it: for who may edit it.
    const bool wholeSchedule = ScheduleScriptRoutines::MayReplaceSchedule();
    for (const char *name : {"imExp", "imImp", "miImportSch"})
        en(name, wholeSchedule);
    en("acSetFilial", u.DB_UPDATE);
    QAction *exportFilial = A("acExportFilialData");
    if (exportFilial && exportFilial->isVisible()) {
        const QAction *setFilial = A("acSetFilial");
        en("acExportFilialData", IsFilialWorkstation && setFilial && setFilial->isEnabled());
    }
    vis("miImportSch", exportFilial && exportFilial->isVisible());
    en("acAddRecept", u.RECEPTS_LG_VIEW && hasPatient && !rowEditing);
    en("acShowFullList", ready);
    en("miClearMKB", u.DB_UPDATE);
    UpdatePlanningCommands(ready);
    en("acRefreshPatients", ready);
    vis("acRefreshPatients", listMode);
    const bool patternStore = Datamod && Datamod->PatternVisits && Datamod->PatternVisits->Active();
    en("acPatternVisits", ready && patternStore && u.PAT_EDIT);
    en("acDispensary", ready && hasPatient && u.DISP_VIEW);
    en("acActionsPatient", ready && hasPatient && u.ACTIONS_VIEW);
    en("acCopyPatientData", ready && hasPatient && u.PAT_EDIT);
    en("acAssignPatientData", ready && hasPatient && CopiedPatientId != 0 && u.PAT_EDIT);
    en("acExit", viewing && idle);

    // Register databases: which register groups the menu offers.
    const auto group = [&](std::initializer_list<const char *> names, bool on) {
        for (const char *name : names)
            vis(name, on);
    };
    const bool registerShown = ready && u.DB_UPDATE;
    // The register imports and the "КВ" clearing rewrite the register's
    // data: usable exactly when the register table shows them.
    for (const char *name : {"acClearDBForRKV", "acAGFromXML", "acPREGFromXML", "acMIFromXML", "acRKVFromXML"})
        en(name, registerShown);
    const auto ag = {"acClearAGTablesData", "acAGFromXML", "acAGToXML"};
    const auto preg = {"acClearDBForPREG", "acPREGFromXML", "acPREGToXML"};
    const auto mi = {"acClearMITablesData", "acMIFromXML", "acMIToXML"};
    const auto rkv = {"acClearDBForRKV", "acRKVFromXML", "acRKVToXML"};
    group({"sepBeforeClearMKB", "sepBeforePreg", "sepBeforeMI", "sepBeforeRKV"}, true);
    group({"acAGToXML", "acPREGToXML", "acMIToXML", "acRKVToXML"}, true);
    switch (CurrentLpuCode) {
    case 99990099:
        group({"acClearAGTablesData", "acAGFromXML"}, registerShown);
        group(preg, false);
        group(mi, false);
        group(rkv, false);
        group({"sepBeforePreg", "sepBeforeMI", "sepBeforeRKV"}, false);
        break;
    case 99990199:
        group({"acClearDBForPREG", "acPREGFromXML"}, registerShown);
        group(ag, false);
        group(mi, false);
        group(rkv, false);
        group({"sepBeforeClearMKB", "sepBeforeMI"}, false);
        break;
    case 99990299:
        group({"acClearMITablesData", "acMIFromXML"}, registerShown);
        group(ag, false);
        group(preg, false);
        group(rkv, false);
        vis("acMIToXML", false);
        group({"sepBeforeClearMKB", "sepBeforePreg"}, false);
        break;
    case 99990399:
        group({"acClearDBForRKV", "acRKVFromXML"}, registerShown);
        group(ag, false);
        group(preg, false);
        group(mi, false);
        vis("acRKVToXML", false);
        group({"sepBeforeClearMKB", "sepBeforePreg"}, false);
        break;
    default:
        group({"acClearAGTablesData", "acClearMITablesData", "acClearDBForPREG", "acClearDBForRKV", "acAGFromXML",
               "acPREGFromXML", "acMIFromXML", "acRKVFromXML"},
              false);
        break;
    }

    ShowPatientIndicators(hasPatient, rowEditing);

    // The one-patient search runs once a criterion is typed; "ТФОМС" with it.
    if (ledLast) {
        en("acFindOnePatient", HasOnePatientCriterion(OnePatientBoxValues()));
        if (bTfoms && acFindOnePatient)
            bTfoms->setEnabled(acFindOnePatient->isEnabled());
    }

    // The invalidity ICD-10 box shows with an invalidity code.
    if (medInvalMKBKod && edDBInvalid) {
        const bool invalid = !IsBlank(edDBInvalid->text());
        medInvalMKBKod->setVisible(invalid);
        if (laMKB)
            laMKB->setVisible(invalid);
    }
    // Saving goes with cancelling.
    if (acSave && sbCancel)
        acSave->setEnabled(sbCancel->isEnabled() && IsCommandAvailable(acSave));

    // Whatever enabled them meanwhile (the card's unlock enables the whole
    // toolbar), commands nobody registered stay off; a registered command
    // without a row of its own is simply available.
    for (QAction *a : std::as_const(m_actionsByName)) {
        if (a->isSeparator() || a->menu())
            continue;
        const bool available = IsCommandAvailable(a);
        if (a->isEnabled() && !available)
            a->setEnabled(false);
        else if (available && !a->property("commandEnabled").isValid() && !a->property("proxyOf").isValid()
                 && !m_cardLocked) {
            a->setEnabled(true);
            a->setProperty("commandEnabled", true);
        }
    }

    // Restricted clinics: the commands their fixed rights leave out.
    if (ForcedRightsLpu)
        for (const char *name : {"acCallsHome", "acAddAGPatient", "acPatternVisits", "acHosp", "acAnalys",
                                 "acAddRecept", "acService", "acActionsPatient", "acIzve", "acSMPCallsAll",
                                 "acKarta", "acPlan"})
            en(name, false);

    // A submenu opens onto its items: with none of them on it is off too (a
    // doctor's "Экспорт/Импорт расписания"); "Поиск" needs the list besides.
    for (QAction *a : std::as_const(m_actionsByName)) {
        const QMenu *submenu = a->menu();
        if (!submenu)
            continue;
        bool opens = false;
        for (const QAction *item : submenu->actions())
            opens = opens || (!item->isSeparator() && item->isVisible() && item->isEnabled());
        a->setEnabled(opens && (a != A("mFind") || (searchOn && idle)));
    }

    // The representative's window comes with the outpatient documents.
    if (sbDop)
        sbDop->setEnabled(ready && hasPatient && !m_cardLocked && registry().HasLink(links::PatientRepresentative));
}

// ---- Indicators of the current patient --------------------------------------

namespace {

// Background and text of a box (base/text) or a label (window/window text).
void paint(QWidget *w, const QColor &background, const QColor &text)
{
    if (!w)
        return;
    QPalette palette = w->palette();
    if (qobject_cast<QLineEdit *>(w)) {
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Text, text);
    } else {
        w->setAutoFillBackground(true);
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::WindowText, text);
    }
    w->setPalette(palette);
}

void showIf(QWidget *w, bool on)
{
    if (w && w->isHidden() == on)
        w->setVisible(on);
}

} // namespace

void TfmMain::ShowPatientIndicators(bool hasPatient, bool rowEditing)
{
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    const auto value = [&](const char *column) -> QVariant {
        if (!hasPatient)
            return {};
        const auto *f = patients->FindField(QString::fromLatin1(column));
        return f ? f->Value() : QVariant();
    };
    const int isAg = value("IS_AG").toInt();
    const bool dead = value("IS_DEAD").toInt() == 1;
    const auto icon = [this](const char *name) { return findChild<QWidget *>(QString::fromLatin1(name)); };

    // Hypertension register: 1 and 2 on the register, 3 under dispensary
    // observation ("D").
    showIf(icon(PatientListMode ? "imPatientIsAG" : "imPatientIsAGOne"), isAg == 1 || isAg == 2);
    showIf(icon(PatientListMode ? "imPatientD" : "imPatientDOne"), isAg == 3);

    if (PatientListMode) {
        showIf(icon("imPatientisDead"), dead);
        paint(edDBLastName, dead ? DeadSurnameBase : SurnameBase, dead ? DeadSurnameText : SurnameText);
        paint(lbFam, dead ? DeadSurnameBase : SurnameLabelBase, dead ? DeadSurnameText : SurnameLabelText);
        if (lbFam) {
            const auto *f = dead ? patients->FindField(QStringLiteral("DATE_DELETE")) : nullptr;
            const QString deleted = f && !f->IsNull() ? f->AsDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
            lbFam->setText(!dead ? QStringLiteral("Фамилия") : deleted.isEmpty() ? QStringLiteral("Даты нет") : deleted);
        }
    } else {
        if (pnlOnePatient)
            pnlOnePatient->setEnabled(!rowEditing);
        showIf(icon("imPatientisDeadOne"), dead);
        paint(edDBLastName, dead ? DeadSurnameBase : SurnameBase, dead ? DeadSurnameText : SurnameText);
        if (DatabaseConnected && hasPatient)
            ShowAttachmentLine();
    }
    showIf(icon("Image_sogl"), !value("SOGLASEN").toString().trimmed().isEmpty());
}

// ---- Links of the data module ----------------------------------------------

void TfmMain::SetActionsExistVisible(bool visible)
{
    // The health-measures mark of the card, where the card shows one.
    if (auto *mark = findChild<QWidget *>(QStringLiteral("imActionsExist")))
        mark->setVisible(visible);
}

void TfmMain::SetActionImage(const QString &action, int image)
{
    if (QAction *a = actionNamed(action))
        a->setProperty("imageIndex", image);
}

void TfmMain::SetActionVisible(const QString &action, bool visible)
{
    if (QAction *a = actionNamed(action))
        a->setVisible(visible);
}

// ---- Registry commands ---------------------------------------------------

// ---- Attachment ------------------------------------------------------------

void TfmMain::acPrikrepExecute()
{
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    if (!patients || !patients->Active() || patients->IsEmpty())
        return;
    // The dialog stores the card as it stands: never a card being edited,
    // never without the right to change patients.
    if (!CurrentUser.PAT_EDIT || PatientCardState != CardViewing || patients->State() != DataSetState::Browse)
        return;
    RunWindowCommand([&] { registry().Run(QStringLiteral("acPrikrep"), this); });
}

// ---- Visits ----------------------------------------------------------------

void TfmMain::RunVisitOpener(const QString &name)
{
    RunWindowCommand([&] {
        const bool shown = registry().Run(name, this);
        // A new visit leaves the patient list showing.
        if (name == QLatin1String("acNewVisit") && PatientListMode)
            ShowOnePatientPanel(false);
        if (shown)
            ShowVisitCounts();
    });
}

// ---- Settings, administration, help ---------------------------------------

void TfmMain::acSelCurrentHospitalExecute()
{
    RunWindowCommand([&] {
        const int oldId = CurrentLpuId;
        const int oldCode = CurrentLpuCode;
        const bool ok = registry().Run(QStringLiteral("acSelCurrentHospital"), this);
        if (!ok && CurrentLpuId == oldId && CurrentLpuCode == oldCode)
            return;
        WaitCursor wait;
        stbCurrentHospital->setPanelText(
            1, (IsFilialWorkstation ? QStringLiteral("ФИЛИАЛ: ") : QString()) + CurrentLpuFullName);
        const bool filterOn = acFilter && acFilter->isChecked();
        ClientDataSet *patients = Datamod->cdsPatient;
        if (CurrentLpuId != 0) {
            SetPatientFilter(filterOn, true);
            if (patients->Active())
                usePatientIndex(*patients);
        } else if (CurrentLpuCode != oldCode) {
            SetPatientFilter(filterOn, false);
        } else {
            return;
        }
        const bool empty = !patients->Active() || patients->IsEmpty();
        stbMainFM->setPanelText(1, QString::number(patients->Active() ? patients->RecordCount() : 0));
        if (empty)
            ClearDateBoxes();
        else
            ShowPatientRefNames();
    });
}

void TfmMain::acInitialValuesExecute()
{
    RunWindowCommand([&] {
        const bool wasHospital = IsHospitalWorkplace;
        registry().Run(QStringLiteral("acInitialValues"), this);
        if (!Datamod || !Datamod->IsConnected())
            return;
        UserRoutines(*Datamod).LoadUserInitialValues();
        ApplyWorkKindAndStudyPlace();
        ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
        AmbulanceCallsActive = initial && initial->Active() && !initial->IsEmpty()
            && initial->FieldByName(QStringLiteral("SMP_ACTIVE")).AsInteger() == 1;
        ApplyCommandVisibility();
        if (IsHospitalWorkplace == wasHospital)
            return;
        // The list follows the workstation: its stays only, or the register.
        ClientDataSet *patients = Datamod->cdsPatient;
        TDatamod *dm = Datamod;
        patients->AfterScroll = nullptr;
        auto attach = qScopeGuard([this, patients] {
            patients->AfterScroll = [this](ClientDataSet &ds) { PatientAfterScroll(ds); };
            if (patients->Active())
                PatientAfterScroll(*patients);
        });
        patients->Close();
        if (IsHospitalWorkplace)
            dm->sdsPatient->SetCommandText(QStringLiteral("select * from PATIENT where IS_STAC > 0"));
        else if (PatientListMode)
            dm->sdsPatient->SetCommandText(QStringLiteral("select * from PATIENT"));
        else
            dm->sdsPatient->SetCommandText(QStringLiteral("select first 1 * from PATIENT"));
        patients->Open();
        usePatientIndex(*patients);
    });
}

void TfmMain::acAdminExecute()
{
    UpdateHandlerAttached = false;
    auto reattach = qScopeGuard([this] { UpdateHandlerAttached = true; });
    // The window says whether the main connection changed there.
    const bool reconnected = registry().Run(QStringLiteral("acAdmin"), this);
    if (reconnected)
        ReconnectedInAdmin = true;
    UpdateConnectionStatus();
    if (!DatabaseConnected)
        return;
    // Whoever logs in again after a reconnection there: the program's login.
    const auto login = registry().Link(links::LoginProcedure);
    if (ReconnectedInAdmin && !(login && login(*Datamod))) {
        CloseAllowed = false;
        close();
        return;
    }
    if (edFindText)
        edFindText->clear();
    ClientDataSet *patients = Datamod->cdsPatient;
    const bool empty = !patients->Active() || patients->IsEmpty();
    stbMainFM->setPanelText(1, QString::number(patients->Active() ? patients->RecordCount() : 0));
    ShowPatientRefNames();
    patients->AfterScroll = [this](ClientDataSet &ds) { PatientAfterScroll(ds); };
    ShowVisitCounts();
    stbCurrentHospital->setPanelText(3, empty ? QStringLiteral(" нет пациентов") : QStringLiteral(" просмотр"));
    FocusPatientSearch();
}

void TfmMain::acChangeLoginExecute()
{
    if (!Datamod || !Datamod->IsConnected() || !Datamod->cdsUsers || !Datamod->FcdsUserRights)
        return;
    platform::ui::InputRequest request;
    request.caption = QStringLiteral("LOGIN");
    request.parent = this;
    const std::optional<QString> login = platform::ui::messages().inputText(request);
    if (!login)
        return;
    request.caption = QStringLiteral("PASSWORD");
    request.secret = true;
    const std::optional<QString> password = platform::ui::messages().inputText(request);
    if (!password)
        return;
    // The same check and rights as at login; an unknown pair changes
    // nothing, and says so as the login does: a typo is no switch.
    if (!UserRoutines(*Datamod).CheckUserLogin(*login, *password)) {
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kErrorCaption, UserRoutines::kLoginNotFound, platform::ui::MessageIcon::Error});
        return;
    }
    if (ForcedRightsLpu) {
        CurrentUser.DISP_VIEW = false;
        CurrentUser.DISP_EDIT = false;
    }
}

void TfmMain::pmHelpClick()
{
    if (ApplicationHelpFile.isEmpty() || !QFileInfo(ApplicationHelpFile).isFile()) {
        platform::ui::information(QStringLiteral("Справка не установлена: нет файла \"")
                                  + QDir::toNativeSeparators(ApplicationHelpFile) + QStringLiteral("\"."));
        return;
    }
    if (!ShowHelpContents())
        platform::ui::error(QStringLiteral("Не удалось открыть справку \"")
                            + QDir::toNativeSeparators(ApplicationHelpFile) + QStringLiteral("\"."));
}
