// The main window's update routine, which enables its commands from the
// rights and the state of the data, and the commands of the menus that this
// block runs itself: reference books, administration, settings and help.
#include "patients/TfmMain.h"

#include "classifiers/TfmPrik.h"
#include "admin/TLoginFM.h"
#include "core/ApplicationHelp.h"
#include "admin/TAdminFM.h"
#include "core/TDatamod.h"
#include "core/routines/UserRoutines.h"
#include "admin/TOptionsFM.h"
#include "admin/TUsersFM.h"
#include "admin/TfmAbout.h"
#include "admin/TfmInitial.h"
#include "core/qelCommon.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "references/ReferenceBooks.h"
#include "references/TDrugsFM.h"
#include "references/TIndicesFM.h"
#include "references/TInsurCompFM.h"
#include "references/TProfessionFM.h"
#include "references/TTezaurusFM.h"
#include "references/TWPlacesFM.h"
#include "references/TWorkKindFM.h"
#include "references/TfmDolg.h"
#include "references/TfmMedUsl.h"
#include "references/TfmOtdel.h"
#include "references/TfmSPDoctor.h"

#include <QAbstractEventDispatcher>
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

// The menu items of "Справочники" that open a code-and-name book of the
// generic browser from the menu, with the book's menu caption.
struct MenuBook
{
    const char *item;
    const char *book;
    bool owned; // owner the main window; "ЛПУ" and "Мероприятия" have none
};

const MenuBook kMenuBooks[] = {
    {"pmSter", "Территории", true},
    {"pmSnp", "Населенные пункты", true},
    {"miStreets", "Улицы", true},
    {"miDistrcits", "Участки", true},
    {"N24", "Оздоровительные мероприятия", true},
    {"pmStatus", "Социальный статус", true},
    {"pmLgota", "Категории льгот", true},
    {"pmInvalid", "Инвалидность", true},
    {"miGroupsRisk", "Группы риска", true},
    {"miMedActions", "Мероприятия", false},
    {"acDrugGroups", "Группы лекарств", true},
    {"miStacOperDiff", "Осложнения при операциях", true},
    {"pmDept", "Отделения (Кабинеты)", true},
    {"miVisitPurposes", "Цели посещений", true},
    {"acVisitPurposes", "Цели посещений", true},
    {"miPlacesService", "Места обслуживания", true},
    {"miPaymentKinds", "Виды оплаты", true},
    {"miVisitResults", "Результаты посещений", true},
    {"acVisitResults", "Результаты посещений", true},
    {"miTraumas", "Виды травм", true},
    {"miPreg", "Беременность", true},
    {"miConfirm", "Лабораторное подтверждение", true},
    {"miPlace", "Место выявления", true},
    {"miCircs", "Обстоятельства выявления", true},
    {"miProfilK", "Профиль койки", true},
    {"acAnGroup", "Группы анализов", true},
    {"acMisc", "Вспомогательный", true},
};

// The books live in the database: without a connection say so instead.
bool connectedOrSay()
{
    if (Datamod && Datamod->IsConnected())
        return true;
    platform::ui::error(QStringLiteral("Нет соединения с БД: справочник недоступен."));
    return false;
}

const MenuBook *findMenuBook(const QString &item)
{
    for (const MenuBook &b : kMenuBooks)
        if (item == QLatin1String(b.item))
            return &b;
    return nullptr;
}

} // namespace

template <class Work>
void TfmMain::RunWindowCommand(Work &&work)
{
    // Every window opened from here gives the focus back to the search.
    auto refocus = qScopeGuard([this] { FocusPatientSearch(); });
    work();
}

// ---- Wiring ----------------------------------------------------------------

void TfmMain::WireCommands()
{
    const auto wire = [this](const char *name, auto handler) {
        QAction *a = actionNamed(QString::fromLatin1(name));
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, handler);
        MarkBuilt(a);
    };

    // Reference books of "Справочники" (browse mode, nothing picked).
    for (const MenuBook &b : kMenuBooks) {
        const QString item = QString::fromLatin1(b.item);
        QAction *a = actionNamed(item);
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, [this, item] { ShowReferenceBookFromMenu(item); });
        MarkBuilt(a);
    }
    for (const char *item : {"pmSstrax", "pmProf", "miWorkPlace", "miSelWordKind"}) {
        const QString name = QString::fromLatin1(item);
        QAction *a = actionNamed(name);
        connect(a, &QAction::triggered, this, [this, name] { ShowReferenceBookFromMenu(name); });
        MarkBuilt(a);
    }
    wire("acPrikrep", &TfmMain::acPrikrepExecute);
    wire("miLPU", &TfmMain::acHospitalExecute);
    wire("pmDoctor", &TfmMain::acDoctorsExecute);
    wire("acDoctors", &TfmMain::acDoctorsExecute);
    wire("pmDolg", &TfmMain::pmDolgClick);
    wire("pmOtdStac", &TfmMain::pmOtdStacClick);
    wire("pmSmkb", &TfmMain::acMKBExecute);
    wire("pmServ", &TfmMain::acMedServicesExecute);
    wire("acMedServices", &TfmMain::acMedServicesExecute);
    wire("acDrugs", &TfmMain::acDrugsExecute);
    wire("acDHTezaurus", &TfmMain::acDHTezaurusExecute);

    // Settings, administration, help.
    wire("acSelCurrentHospital", &TfmMain::acSelCurrentHospitalExecute);
    wire("acInitialValues", &TfmMain::acInitialValuesExecute);
    wire("acAdmin", &TfmMain::acAdminExecute);
    wire("acUsers", &TfmMain::acUsersExecute);
    wire("acChangeLogin", &TfmMain::acChangeLoginExecute);
    wire("pmHelp", &TfmMain::pmHelpClick);
    wire("pmAbout", &TfmMain::pmAboutClick);
    // "Выход" runs nothing here: its enabled state decides whether the
    // window may be closed (the close question is the window's own).
    MarkBuilt(acExit);

    // The update routine runs each time the event loop is about to wait.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TfmMain::IdleUpdate);
}

void TfmMain::IdleUpdate()
{
    if (UpdateHandlerAttached && !m_inUpdate)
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
            a->setEnabled(on && IsBuilt(a));
            a->setProperty("commandEnabled", on && IsBuilt(a));
        }
    };
    const auto vis = [&A](const char *name, bool on) {
        if (QAction *a = A(name))
            a->setVisible(on);
    };

    // Restricted clinics (codes 8 and 109) work with fixed rights.
    if (RestrictedLpuMode) {
        for (bool TUserInfo::*r :
             {&TUserInfo::PAT_EDIT, &TUserInfo::VISITS_VIEW, &TUserInfo::VISITS_EDIT, &TUserInfo::REPORTS_VIEW,
              &TUserInfo::REPORTS_EDIT, &TUserInfo::REF_REGISTER_EDIT, &TUserInfo::REF_DOCT_SPEC_EDIT,
              &TUserInfo::REF_MKB_EDIT, &TUserInfo::REF_SERVICES_EDIT, &TUserInfo::USERS_VIEW,
              &TUserInfo::USERS_EDIT, &TUserInfo::DB_UPDATE, &TUserInfo::DB_PLACE_VIEW, &TUserInfo::DB_PLACE_EDIT,
              &TUserInfo::RESTORE})
            CurrentUser.*r = true;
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
    const bool viewing = PatientCardState == 2;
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

    // 1. Books of "Справочники" without an action, tags 1 and 3.
    for (const char *item : {"pmSter", "pmSnp", "miStreets", "miDistrcits", "miLPU", "pmSstrax", "pmStatus",
                             "pmLgota", "pmInvalid", "miGroupsRisk", "miWorkPlace", "miSelWordKind", "N7",
                             "miHealthGroup", "miPreg", "miVisitPurposes", "miPlacesService", "miPaymentKinds",
                             "miVisitResults", "miTraumas", "miPlace"})
        en(item, connected && idle);
    // 2. Registries of "Отчеты" with tag 2.
    for (const char *item : {"miReestr", "miReestrRec", "miReestrFarm", "miReeRab", "miDProfMO", "miReExchange"})
        en(item, connected && idle && u.REPORTS_VIEW);

    // 3. The enabling table.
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
    if (QAction *find = A("mFind"))
        find->setEnabled(searchOn && idle);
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
    en("acSchedule", u.DB_UPDATE);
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
    en("acRefreshPatients", ready);
    vis("acRefreshPatients", listMode);
    const bool patternStore = Datamod && Datamod->PatternVisits && Datamod->PatternVisits->Active();
    en("acPatternVisits", ready && patternStore && u.PAT_EDIT);
    en("acDispensary", ready && hasPatient && u.DISP_VIEW);
    en("acActionsPatient", ready && hasPatient && u.ACTIONS_VIEW);
    en("acCopyPatientData", ready && hasPatient && u.PAT_EDIT);
    // Nothing is remembered to assign until the copy command exists.
    en("acAssignPatientData", false);
    en("acExit", viewing && idle);

    // 4. Register databases: which register groups the menu offers.
    const auto group = [&](std::initializer_list<const char *> names, bool on) {
        for (const char *name : names)
            vis(name, on);
    };
    const bool registerShown = ready && u.DB_UPDATE;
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

    // 7. The invalidity ICD-10 box shows with an invalidity code.
    if (medInvalMKBKod && edDBInvalid) {
        const bool invalid = !IsBlank(edDBInvalid->text());
        medInvalMKBKod->setVisible(invalid);
        if (laMKB)
            laMKB->setVisible(invalid);
    }
    // 8. Saving goes with cancelling.
    if (acSave && sbCancel)
        acSave->setEnabled(sbCancel->isEnabled() && IsBuilt(acSave));

    // Whatever enabled them meanwhile (the card's unlock enables the whole
    // toolbar), commands not built yet stay off.
    for (QAction *a : std::as_const(m_actionsByName))
        if (a->isEnabled() && !IsBuilt(a) && !a->isSeparator() && !a->menu())
            a->setEnabled(false);

    // 9. Restricted clinics: the commands their fixed rights leave out.
    if (RestrictedLpuMode)
        for (const char *name : {"acCallsHome", "acAddAGPatient", "acPatternVisits", "acHosp", "acAnalys",
                                 "acAddRecept", "acService", "acActionsPatient", "acIzve", "acSMPCallsAll",
                                 "acKarta", "acPlan"})
            en(name, false);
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

// ---- Reference books -------------------------------------------------------

void TfmMain::ShowReferenceBookFromMenu(const QString &item)
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        if (const MenuBook *entry = findMenuBook(item)) {
            const ReferenceBook *book = FindReferenceBook(QString::fromUtf8(entry->book));
            if (!book)
                return;
            // The districts book takes the card's caption for districts.
            QString caption;
            if (item == QLatin1String("miDistrcits"))
                if (auto *label = findChild<QLabel *>(QStringLiteral("lbDistr")))
                    caption = label->text();
            OpenReferenceBook(*book, 1, entry->owned ? this : nullptr, nullptr, caption);
        } else if (item == QLatin1String("pmSstrax")) {
            OpenInsurCompFM(1, nullptr);
        } else if (item == QLatin1String("pmProf")) {
            TProfessionFM fm(this);
            ProfessionFM = &fm;
            auto clear = qScopeGuard([] { ProfessionFM = nullptr; });
            fm.ApplyStandardSettings(1);
            fm.exec();
        } else if (item == QLatin1String("miWorkPlace")) {
            if (ClientDataSet *places = Datamod->dataSet(QStringLiteral("cdsWPlaces")); places && !places->Active())
                places->Open();
            TWPlacesFM fm(this);
            fm.EditMode = 1;
            fm.exec();
        } else if (item == QLatin1String("miSelWordKind")) {
            if (ClientDataSet *kinds = Datamod->dataSet(QStringLiteral("cdsWorkKind")); kinds && !kinds->Active())
                kinds->Open();
            TWorkKindFM fm(this);
            fm.EditMode = 1;
            fm.exec();
        }
    });
}

void TfmMain::acHospitalExecute()
{
    // From the menu the clinics are a reference book without an owner; the
    // card's pick of an attachment clinic is the card's own command.
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        if (const ReferenceBook *book = FindReferenceBook(QStringLiteral("ЛПУ")))
            OpenReferenceBook(*book, 1, nullptr);
    });
}

void TfmMain::acDoctorsExecute()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
        if (!doctors->Active())
            doctors->Open();
        doctors->SetIndexName(QString());
        doctors->SetIndexFieldNames(QString());
        TfmSPDoctor fm(this);
        fm.EditMode = 1;
        fm.exec();
    });
}

void TfmMain::pmDolgClick()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        ClientDataSet *posts = TfmDolg::PostsDataSet();
        if (!posts->Active())
            posts->Open();
        auto close = qScopeGuard([posts] { posts->Close(); });
        TfmDolg fm(this);
        fm.exec();
    });
}

void TfmMain::pmOtdStacClick()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        ClientDataSet *departments = Datamod->dataSet(QStringLiteral("cdsOtdel"));
        if (!departments->Active()) {
            departments->Open();
            // An admission department keeps its beds counted.
            for (departments->First(); !departments->Eof(); departments->Next()) {
                if (!departments->FieldByName(QStringLiteral("NAME")).AsString().toUpper().contains(
                        QStringLiteral("ПРИЕМ")))
                    continue;
                if (departments->FieldByName(QStringLiteral("PL_BOLN")).AsInteger() != 0)
                    continue;
                departments->Edit();
                departments->FieldByName(QStringLiteral("PL_BOLN")).SetAsInteger(1);
                departments->Post();
                departments->ApplyUpdates(0);
            }
            departments->First();
        }
        TfmOtdel fm(this);
        fm.EditMode = 1;
        fm.exec();
    });
}

void TfmMain::acMKBExecute()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        ReferenceEditMode = 1;
        auto reset = qScopeGuard([] { ReferenceEditMode = 0; });
        TIndicesFM fm(this);
        fm.exec();
    });
}

void TfmMain::acMedServicesExecute()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        ReferenceEditMode = 1;
        auto reset = qScopeGuard([] { ReferenceEditMode = 0; });
        TfmMedUsl fm(this);
        fm.exec();
    });
}

void TfmMain::acDrugsExecute()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        TDrugsFM fm(this);
        fm.EditMode = 1;
        fm.exec();
    });
}

void TfmMain::acDHTezaurusExecute()
{
    RunWindowCommand([&] {
        if (!connectedOrSay())
            return;
        TTezaurusFM fm(nullptr);
        fm.exec();
    });
}

// ---- Attachment ------------------------------------------------------------

void TfmMain::acPrikrepExecute()
{
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    if (!patients || !patients->Active() || patients->IsEmpty())
        return;
    // The dialog stores the card as it stands: never a card being edited,
    // never without the right to change patients.
    if (!CurrentUser.PAT_EDIT || PatientCardState != 2 || patients->State() != DataSetState::Browse)
        return;
    RunWindowCommand([&] {
        TfmPrik fm(this);
        fm.bnOK->setVisible(false);
        fm.exec();
    });
}

// ---- Settings, administration, help ---------------------------------------

void TfmMain::acSelCurrentHospitalExecute()
{
    RunWindowCommand([&] {
        const int oldId = CurrentLpuId;
        const int oldCode = CurrentLpuCode;
        TOptionsFM fm(this);
        fm.EditMode = 2;
        fm.UseMode = 2;
        const bool ok = fm.exec() == QDialog::Accepted;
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
        {
            TfmInitial fm(this);
            fm.exec();
        }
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
        auto attach = qScopeGuard([patients, dm] {
            patients->AfterScroll = [dm](ClientDataSet &ds) { dm->cdsPatientAfterScroll(ds); };
            if (patients->Active())
                dm->cdsPatientAfterScroll(*patients);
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
    bool reconnected = false;
    {
        TAdminFM fm(this);
        fm.exec();
        reconnected = fm.MainConnectionChanged;
    }
    if (reconnected)
        ReconnectedInAdmin = true;
    UpdateConnectionStatus();
    if (!DatabaseConnected)
        return;
    if (ReconnectedInAdmin && !ShowLoginDialog(*Datamod)) {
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
    TDatamod *dm = Datamod;
    patients->AfterScroll = [dm](ClientDataSet &ds) { dm->cdsPatientAfterScroll(ds); };
    ShowVisitCounts();
    stbCurrentHospital->setPanelText(3, empty ? QStringLiteral(" нет пациентов") : QStringLiteral(" просмотр"));
    FocusPatientSearch();
}

void TfmMain::acUsersExecute()
{
    RunWindowCommand([&] {
        TUsersFM fm(this);
        fm.exec();
    });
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
    // The same check and rights as at login; an unknown pair changes nothing.
    if (!UserRoutines(*Datamod).CheckUserLogin(*login, *password))
        return;
    if (RestrictedLpuMode) {
        CurrentUser.DISP_VIEW = false;
        CurrentUser.DISP_EDIT = false;
    }
}

void TfmMain::pmAboutClick()
{
    if (!fmAbout)
        return;
    RunWindowCommand([] { fmAbout->exec(); });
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
