/*
 * Runs the main patient window from construction to exit and keeps its card state, status bars and
 * shared patient context in step with cdsPatient. Construction builds the widgets and reads the
 * start-up settings; work that needs the data module waits for the first show, and ActivateSteps
 * refreshes the rest on later activations. Row events then drive the window: PatientDataSetEvent
 * switches the card between viewing, editing and new, while PatientAfterScroll shows the facts the
 * data module gathered for the new row. The dataset's handlers hold a pointer to this window, so
 * they must be detached before it is destroyed. Several members guard against re-entry, because
 * message boxes and event processing can run in the middle of these steps.
 */
#include "patients/TfmMain.h"

#include "patients/EndWork.h"

#include "core/ApplicationHelp.h"
#include "core/CurrentPatient.h"
#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/routines/ClinicRoutines.h"
#include "core/routines/PatientRoutines.h"
#include "core/qelCommon.h"
#include "patients/PatientQuickSearch.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/Errors.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/WindowActivation.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

// The constructor leaves this pointer alone and the destructor clears it when it names the dying
// window, so code that uses it must allow for null.
TfmMain *fmMain = nullptr;

namespace {

// The activation's box: a blank line after the sentence, then the kind and
// the message on lines of their own.
const platform::db::ErrorSeparators kActivateErrorSeparators{QStringLiteral("\r\r"), QStringLiteral("\r")};

// The caption label of a card field: the label whose buddy it is.
QList<QLabel *> labelsOf(const QWidget *window, const QWidget *field)
{
    QList<QLabel *> result;
    // A label without a buddy reports null, so a null field would match all such labels. Returning
    // early keeps a mistyped or absent field from changing unrelated captions.
    if (!field)
        return result;
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->buddy() == field)
            result << label;
    return result;
}

// A name that finds no widget is ignored, so callers can list controls that a given layout lacks.
// With withLabels false the captions keep their state and the caller sets them by name.
void setShown(const QWidget *window, const QString &name, bool visible, bool withLabels = true)
{
    QWidget *w = window->findChild<QWidget *>(name);
    if (!w)
        return;
    w->setVisible(visible);
    if (withLabels)
        for (QLabel *label : labelsOf(window, w))
            label->setVisible(visible);
}

void setLabelText(const QWidget *window, const QString &name, const QString &text)
{
    if (auto *label = window->findChild<QLabel *>(name))
        label->setText(text);
}

// When the field is absent, findChild gives null and labelsOf an empty list, so nothing is
// changed. All labels that have the field as buddy get the text.
void setFieldLabelText(const QWidget *window, const QString &field, const QString &text)
{
    for (QLabel *label : labelsOf(window, window->findChild<QWidget *>(field)))
        label->setText(text);
}

// A height of exactly 600 still counts as small: 1024 by 600 is small, 1280 by 720 is not. Without
// a primary screen the answer is false.
bool screenIsSmall()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().height() <= 600;
}

} // namespace

TfmMain::TfmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Учет пациентов"));
    resize(1024, 700);

    hdsFull = std::make_unique<platform::dbf::DbfTable>();
    hCreateDBF = std::make_unique<platform::dbf::DbfCreator>();
    // The actions must exist before FormCreate below, which looks some of them up by name to set
    // their visibility.
    BuildActions();
    BuildMenus();

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splMain"));
    splitter->addWidget(BuildList());
    // The card joins the splitter when the window is first shown: the
    // splitter measures every field of a widget it takes, the largest cost
    // of building the window, and nothing shows the card before the login.
    m_splitter = splitter;
    m_cardOutsideSplitter = BuildCard();
    WireRegistryCommands();
    layout->addWidget(splitter, 1);
    stbMainFM = new StatusPanelBar(QStringLiteral("stbMainFM"), 5, central);
    layout->addWidget(stbMainFM);
    setCentralWidget(central);

    stbCurrentHospital = new StatusPanelBar(QStringLiteral("stbCurrentHospital"), 8, this);
    setStatusBar(stbCurrentHospital);

    // Resetting before the signals are connected keeps anything the reset announces away from a
    // window that is still being built.
    currentPatient().Reset();
    connect(&currentPatient(), &CurrentPatient::Changed, this, &TfmMain::ShowCurrentPatientContext);
    // A bulk change elsewhere (work and study places replaced, patients
    // imported) reads the list afresh.
    connect(&currentPatient(), &CurrentPatient::PatientsChanged, this, &TfmMain::acRefreshPatientsExecute);
    // FormCreate may switch to the one-patient panel, so the list side and the actions have to be
    // built by now.
    FormCreate();
    m_activation = new platform::ui::WindowActivation(this, [this] {
        // This can end with the window closed, when a branch workstation refuses its database. The
        // visibility test that follows then stops the focus work.
        FormActivate();
        // The commands follow at once rather than at the next idle turn, and
        // the search box, still disabled when the first activation wanted to
        // focus it, gets the focus now.
        if (!UpdateHandlerAttached || PatientCardState != CardViewing || !isVisible())
            return;
        aclPatientsUpdate();
        const ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
        if (PatientListMode && edFindText && edFindText->isEnabled() && patients && patients->Active()
            && !patients->IsEmpty())
            edFindText->setFocus();
    });
}

TfmMain::~TfmMain()
{
    platform::ui::kit::dropHooks(this);
    CloseFullListTable();
    // The handlers stored in the dataset capture this window. If the dataset outlives it, a later
    // scroll or edit would call into a destroyed object.
    StopFollowingPatientDataSet();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate()
{
    // Settlement period of today: month and two-digit year (December 2026: 1226).
    SettlementPeriod = QDate::currentDate().toString(QStringLiteral("MMyy"));

    m_statIni = std::make_unique<platform::text::IniFile>(
        ProgramFile(QStringLiteral("StatVellor.INI")));
    PatientListMode = m_statIni->ReadBool(QStringLiteral("VELLOR_START"),
                                          QStringLiteral("LIST_PATIENTS"), true);
    OnePatientSearchField = m_statIni->ReadInteger(QStringLiteral("VELLOR_START"),
                                                   QStringLiteral("CURRENT_FIND"), 0);
    IsFilialWorkstation = m_statIni->ReadBool(QStringLiteral("FILIAL"),
                                              QStringLiteral("IS_FILIAL"), false);
    // miImportSch is adjusted only when acExportFilialData was found; without that action both
    // keep the visibility they were built with.
    if (QAction *exportFilial = actionNamed(QStringLiteral("acExportFilialData"))) {
        exportFilial->setVisible(IsFilialWorkstation);
        if (QAction *importSchedule = actionNamed(QStringLiteral("miImportSch")))
            importSchedule->setVisible(IsFilialWorkstation);
    }
    if (!PatientListMode)
        ShowOnePatientPanel(true);
    // The shared context must know the mode early, since other windows read it there rather than
    // from this window. ShareCurrentPatient repeats the value with later shares.
    currentPatient().WholePatientList = PatientListMode;

    ApplicationHelpFile = QDir(ProgramFolder()).filePath(kHelpFileName);

    const QScreen *screen = QGuiApplication::primaryScreen();
    // A small screen puts the window at the corner, any other screen centres it. For an available
    // area of 1920 by 1040 at the origin and a window of 1024 by 700, the centres are (959, 519)
    // and (511, 349), so the window moves to (448, 170). The window frame is not part of rect().
    if (screenIsSmall())
        move(1, 1);
    else if (screen)
        move(screen->availableGeometry().center() - rect().center());

    CallerModeCode = 0;
}

// The card has to be in the splitter before the base class shows the window, so that the first
// layout already includes it. Hiding, and showing again later, pass straight through.
void TfmMain::setVisible(bool visible)
{
    if (visible && m_cardOutsideSplitter) {
        m_splitter->addWidget(m_cardOutsideSplitter);
        // The list is at index 0 and the card at index 1, so the card gets the stretch when the
        // window is widened.
        m_splitter->setStretchFactor(1, 1);
        // The null pointer records that the move is done; the splitter is the card's parent from
        // here on.
        m_cardOutsideSplitter = nullptr;
    }
    QMainWindow::setVisible(visible);
}

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        // The flag is set before FormShow because that method can open message boxes, whose event
        // loop may deliver another show event. Setting it afterwards could run the first-show work
        // twice.
        m_shown = true;
        FormShow();
    }
}

// Does the work that had to wait for the data module. The window follows cdsPatient and binds its
// controls first, so that events raised by SetPatientFilter further down already reach the card.
void TfmMain::FormShow()
{
    FollowPatientDataSet();
    BindCard();
    BindList();

    // Values other windows keep between uses.
    FundSearchOnly = false;
    FundSearchRunning = false;
    ReportKind = 0;
    RegistryFolder.clear();
    RegistryFileName.clear();
    VisitCostPreset = false; // the attachment window's pending dental mark
    PrescriptionPrintPending = false;
    PrintCouponWithHomeCall = true;
    // FormCreate placed the window before it was shown; here the horizontal position is kept and
    // only the top is put back to 1.
    if (screenIsSmall())
        move(x(), 1);

    ApplyClinicKind();
    if (Datamod && Datamod->SQLConnection1.isConnected())
        CheckClassifiersLoaded();
    ApplyWorkKindAndStudyPlace();

    // A hospital workstation books no home calls or appointments.
    if (IsHospitalWorkplace)
        for (const char *name : {"acCallsHome", "acShRec", "acOcher"})
            if (QAction *a = actionNamed(QString::fromLatin1(name)))
                a->setEnabled(false);

    // The search box (or the one-patient field) takes the focus.
    if (PatientListMode) {
        if (edFindText && edFindText->isEnabled())
            edFindText->setFocus();
        if (Datamod && Datamod->SQLConnection1.isConnected()) {
            if (ClientDataSet *filters = Datamod->dataSet(QStringLiteral("cdsFilter"))) {
                try {
                    // The query is closed before its parameter changes, so that Open runs it again
                    // for the user now logged in instead of keeping another user's rows.
                    filters->Close();
                    filters->Params()[0].SetAsInteger(CurrentUser.ID);
                    filters->Open();
                    PatientFilterText = JoinUserFilters(*filters);
                } catch (const std::exception &e) {
                    // A failure here is shown but does not stop the window: SetPatientFilter still
                    // runs and PatientFilterText keeps its earlier value.
                    platform::ui::error(platform::ui::kit::messageText(e));
                }
            }
        }
        SetPatientFilter(false, false);
    } else {
        FocusPatientSearch();
    }
    // Russian keyboard layout.
    SwitchKeyboardLayout(419);
}

void TfmMain::ApplyClinicKind()
{
    const bool skinVenereal = CurrentLpuKind == QStringLiteral("КВД");
    for (const char *name : {"miConfirm", "miPlace", "miCircs"})
        if (QAction *a = actionNamed(QString::fromLatin1(name)))
            a->setVisible(skinVenereal);
    if (QWidget *button = findChild<QWidget *>(QStringLiteral("bIzve")))
        button->setVisible(skinVenereal);
    if (QAction *a = actionNamed(QStringLiteral("miProfilK")))
        a->setVisible(true);
}

// Warns about missing or outdated reference data without blocking anything. The caller must have
// checked that Datamod exists and is connected. The three tests share one try block, so an error
// in one skips those after it.
void TfmMain::CheckClassifiersLoaded()
{
    platform::db::Connection &c = Datamod->SQLConnection1;
    try {
        const auto count = [&c](const QString &sql) { return c.scalar(sql).toLongLong(); };
        if (count(QStringLiteral("select count(*) from KLADR where CODE = '2200000000000' or CODE = '0100000000000'")) == 0)
            platform::ui::information(QStringLiteral("В вашей БД не загружен классификатор населенных пунктов КЛАДР!"));
        if (count(QStringLiteral("select count(*) from KLADRS where CODE between '22000001023000000' and '22000001023009999'")) == 0)
            platform::ui::information(QStringLiteral("В вашей БД не загружен классификатор улиц КЛАДР!"));
        const QVariant id = c.scalar(QStringLiteral("select first 1 ID from REGIONS where KOD = 2"));
        // A query that finds no region row gives null and no warning. The message appears for a
        // row that exists under an ID other than 122.
        if (!id.isNull() && id.toLongLong() != 122)
            platform::ui::information(QStringLiteral("У Вас старый справочник территорий. Нужно срочно заменить!"));
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
}

void TfmMain::ApplyWorkKindAndStudyPlace()
{
    // Work kind (clinic 273 always, with its sports captions).
    const bool sportsClinic = CurrentLpuCode == 273;
    const bool workKind = sportsClinic || !WorkKindCaption.isEmpty();
    // The captions are handled by name here, so the buddy labels are left out of the call.
    setShown(this, QStringLiteral("edDBWorkKind"), workKind, false);
    setShown(this, QStringLiteral("laWorkKind"), workKind, false);
    setShown(this, QStringLiteral("laWorkKindName"), workKind, false);
    setLabelText(this, QStringLiteral("laWorkKind"), WorkKindCaption);
    if (sportsClinic) {
        setFieldLabelText(this, QStringLiteral("edDBGroupRisk"), QStringLiteral("Группа здоровья"));
        setFieldLabelText(this, QStringLiteral("edDBDistrict"), QStringLiteral("Тренер"));
        setFieldLabelText(this, QStringLiteral("edDBLgota"), QStringLiteral("Спортивный разряд"));
    }

    // Extra privilege choices of clinics 151 and 152.
    if (CurrentLpuCode == 151 || CurrentLpuCode == 152) {
        // The entries are appended to what the box already holds, so a second run would list them
        // twice. It is reached from FormShow, which showEvent runs once.
        if (auto *zan = findChild<QComboBox *>(QStringLiteral("cbZan"))) {
            zan->addItem(QStringLiteral("Ч/С военнослуж. в/ч"), 117);
            zan->addItem(QStringLiteral("Ч/С погибшего в/с"), 118);
            zan->addItem(QStringLiteral("Ч/С пенсионера МВД"), 119);
            zan->addItem(QStringLiteral("Ч/С сотрудника МВД"), 120);
        }
    }

    // Study place.
    const bool studyPlace = !IsBlank(StudyPlaceCaption);
    setShown(this, QStringLiteral("PanelMVB"), studyPlace, false);
    if (studyPlace) {
        setLabelText(this, QStringLiteral("laVUZ"), StudyPlaceCaption);
        setLabelText(this, QStringLiteral("laFakult"), IsBlank(FacultyCaption) ? QStringLiteral("Факультет") : FacultyCaption);
        setFieldLabelText(this, QStringLiteral("edDBGroup"), IsBlank(GroupCaption) ? QStringLiteral("группа") : GroupCaption);
        // With a single point as caption the panel itself stays shown, but the institution and
        // faculty controls and edGP disappear with their labels. That leaves edDBGroup usable
        // under its own caption.
        if (StudyPlaceCaption == QStringLiteral(".")) {
            for (const char *name : {"edVUZt", "lbVUZ", "laVUZ", "edDBFakult", "lbFakult", "laFakult", "edGP"})
                setShown(this, QString::fromLatin1(name), false);
        }
    }
    // This reads the labels' current text, so it has to come after the caption changes above;
    // otherwise the context would get the old titles.
    ShareCardTitles();
}

void TfmMain::FormActivate()
{
    // It runs from the event loop: whatever fails is shown, never thrown
    // through it. The boxes it shows ask for no activation of their own.
    m_activation->running([this] {
        try {
            ActivateSteps();
        } catch (const std::exception &e) {
            platform::ui::kit::showError(QStringLiteral("MainFormActivate Error:"), e, kActivateErrorSeparators);
        }
    });
}

// Rebuilds the connection state, card, rights and commands on an activation. It stops early in two
// cases: a row is being entered or changed, or CheckBranchDatabase is closing the window. Steps
// that come later rely on DatabaseConnected, so the connection check stays ahead of them.
void TfmMain::ActivateSteps()
{
    // Coming back from a picker or a message while a patient is being
    // entered or changed: the refresh would throw away what the card holds
    // (its date boxes are written to the row only at save).
    if (Datamod && Datamod->cdsPatient && Datamod->cdsPatient->Active()
        && (Datamod->cdsPatient->State() == platform::db::DataSetState::Edit
            || Datamod->cdsPatient->State() == platform::db::DataSetState::Insert))
        return;
    // The connection's state in the status bars.
    ReconnectedInAdmin = false;
    UpdateConnectionStatus();
    // Database administration stays reachable without a connection, but
    // only while nobody has logged in: a logged-in user keeps his own rights.
    if (!DatabaseConnected && CurrentUser.Login.isEmpty()) {
        CurrentUser.DB_PLACE_VIEW = true;
        CurrentUser.DB_PLACE_EDIT = true;
    }
    // The register address box.
    ApplyRegisterAddressBox();
    // An empty card, viewing.
    ClearRefLabels();
    // From here on FormCloseQuery asks before closing. Until the first activation gets this far
    // the flag is false and a close is accepted without a question.
    CloseAllowed = true;
    PatientCardState = CardViewing;
    // Connected: the list, its look and the current patient.
    if (DatabaseConnected) {
        // UpdateConnectionStatus leaves DatabaseConnected false when there is no data module, so
        // Datamod needs no null test in this block.
        ClientDataSet *patients = Datamod->cdsPatient;
        stbMainFM->setPanelText(1, QString::number(patients->Active() ? patients->RecordCount() : 0));
        // False means the window has already been told to close, so the remaining steps would work
        // on a database the user refused.
        if (!CheckBranchDatabase())
            return;
        FillHealthGroups();
        RefreshListLook();
        if (!patients->Active() || patients->IsEmpty()) {
            stbCurrentHospital->setPanelText(3, QStringLiteral(" нет пациентов"));
            ClearDateBoxes();
        } else {
            ShowPatientRefNames();
            stbCurrentHospital->setPanelText(3, QStringLiteral(" просмотр"));
            if (PatientListMode && edFindText && edFindText->isEnabled())
                edFindText->setFocus();
        }
        // The current row may have been reached before the scroll handler was attached, so its
        // work is run once by hand. Without it the panels and marks would wait for the user to
        // move to another row.
        if (patients->Active())
            PatientAfterScroll(*patients);
        // FollowPatientDataSet does not set this handler, so a window that has not got this far
        // does not react to scrolling. Assigning it again on a later activation replaces the
        // earlier one.
        patients->AfterScroll = [this](ClientDataSet &ds) { PatientAfterScroll(ds); };
        // The handler says " просмотр" even for an empty list.
        if (!patients->Active() || patients->IsEmpty())
            stbCurrentHospital->setPanelText(3, QStringLiteral(" нет пациентов"));
        ShowVisitCounts();
        VisitInputDate = QDate::currentDate();
        ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
        // ApplyCommandVisibility reads this flag near the end of the method, so it must be settled
        // first. A closed or empty cdsInitialValues counts as off.
        AmbulanceCallsActive = initial && initial->Active() && !initial->IsEmpty()
            && initial->FieldByName(QStringLiteral("SMP_ACTIVE")).AsInteger() == 1;
        ForcedRightsLpu = CurrentLpuCode == 8 || CurrentLpuCode == 109;
    }
    // The card is editable with the right to change patients.
    if (pnlPatientInfo)
        pnlPatientInfo->setEnabled(DatabaseConnected && CurrentUser.PAT_EDIT);
    // Quick search by code in clinics 178 and 179, else by name.
    SetQuickSearchKind(CurrentLpuCode == 178 || CurrentLpuCode == 179 ? 1 : 0, true);
    // Which commands the workstation and the user's settings show.
    ApplyCommandVisibility();
    // RefreshListLook ran earlier when connected, so the attachment test compares with the date
    // just read again.
    if (!PatientListMode)
        ShowAttachmentLine();
    // The hospital-stay source joins with the hospital-stay window.
}

// Decides whether a branch workstation may go on with this database. A patient generator of
// 1500000000 or more marks a branch database: 1500000321 passes, while 48210 leads to the
// question. Workstations that are not branches pass at once.
bool TfmMain::CheckBranchDatabase()
{
    if (!IsFilialWorkstation)
        return true;
    const PatientRoutines::GeneratorValue generator = PatientRoutines(*Datamod).GetPatientGeneratorValue();
    // An error is reported but does not end the check; the value is still compared with the limit.
    if (!generator.error.isEmpty())
        platform::ui::error(generator.error);
    if (generator.value >= 1500000000)
        return true;
    const bool mark = platform::ui::askYesNo(
                          QStringLiteral("Попытка соединения с БД ЦЕНТРа в ФИЛИАЛе. \rЗаписать в БД признак ФИЛИАЛа ?"),
                          platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
        == platform::ui::MessageButton::Yes;
    // Going on takes both a Yes and a successful write of the generators. A No, which is the
    // default button, or a failed write falls through to closing.
    if (mark && routines::ShowWriteError(ClinicRoutines(*Datamod).SetFilialGenerators()))
        return true;
    // ActivateSteps has just set this to true. Clearing it makes FormCloseQuery accept the close
    // below without asking the user.
    CloseAllowed = false;
    close();
    return false;
}

void TfmMain::ApplyRegisterAddressBox()
{
    const bool registerDb = Datamod && (Datamod->IsCombinedAgDb || Datamod->IsCombinedPregDb || Datamod->IsCombinedMiDb);
    const QWidget *usualPanel = findChild<QWidget *>(QStringLiteral("pnlUsualNP"));
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while a
    // parent is not shown yet and would give the wrong answer then.
    const bool usualShown = usualPanel && !usualPanel->isHidden();
    // With the usual panel hidden and an ordinary database, the street code box is left as it is,
    // so this step does not bring it back beside the KLADR panel. In a combined database it is
    // hidden either way.
    if (usualShown || !registerDb)
        setShown(this, QStringLiteral("edDBStreetKod"), !registerDb);
    for (const char *name : {"edDBHouse", "edDBKorpus", "edDBFlat"})
        setShown(this, QString::fromLatin1(name), !registerDb);
    if (auto *street = findChild<QLabel *>(QStringLiteral("laStreetName"))) {
        QFont font = street->font();
        font.setBold(registerDb);
        street->setFont(font);
        QPalette palette = street->palette();
        // Both cases set the colour, font and width in full, so the label returns to its normal
        // look if a later activation finds an ordinary database.
        palette.setColor(QPalette::WindowText,
                         registerDb ? QColor(128, 0, 0) : QApplication::palette().color(QPalette::WindowText));
        street->setPalette(palette);
        street->setFixedWidth(registerDb ? 450 : 36);
    }
}

void TfmMain::ApplyCommandVisibility()
{
    // Work kinds.
    if (QAction *kinds = actionNamed(QStringLiteral("miSelWordKind"))) {
        kinds->setText(WorkKindCaption);
        kinds->setVisible(!WorkKindCaption.isEmpty());
    }
    // Ambulance calls: shown while the user keeps them; their window
    // runs only once it is built.
    for (const char *name : {"acSMPCalls", "acSMPCallsAll"}) {
        if (QAction *a = actionNamed(QString::fromLatin1(name))) {
            a->setVisible(AmbulanceCallsActive);
            // Visibility follows the setting alone, but enabling also needs a command behind the
            // action, so a shown item can still be greyed out.
            a->setEnabled(AmbulanceCallsActive && IsCommandAvailable(a));
        }
    }
    // Immunisation.
    ClientDataSet *initial = Datamod ? Datamod->dataSet(QStringLiteral("cdsInitialValues")) : nullptr;
    // Without a data module, or with the initial values closed or empty, the answer is false and
    // the immunisation commands are hidden.
    const bool immun = initial && initial->Active() && !initial->IsEmpty()
        && initial->FieldByName(QStringLiteral("IMMUN")).AsInteger() == 1;
    for (const char *name : {"acKarta", "acPlan"})
        if (QAction *a = actionNamed(QString::fromLatin1(name)))
            a->setVisible(immun);
}

void TfmMain::ShowAttachmentLine()
{
    auto *line = findChild<QLabel *>(QStringLiteral("pnlPatInfo"));
    if (!line || !Datamod)
        return;
    ClientDataSet *patients = Datamod->cdsPatient;
    // With no current patient the line keeps its last text; the method does not clear it.
    if (!patients->Active() || patients->IsEmpty())
        return;
    const QDate updated = patients->FieldByName(QStringLiteral("UPDATE_DATE")).AsDate();
    line->setText(IsAttachedPatient(updated, m_listLastUpdateDate) ? QString() : QStringLiteral("   НЕ ПРИКРЕПЛЕН"));
}

void TfmMain::UpdateConnectionStatus()
{
    try {
        const bool mainConnected = Datamod && Datamod->SQLConnection1.isConnected();
        if (mainConnected) {
            stbMainFM->setPanelText(3, Datamod->MainDatabasePath);
            ClientDataSet *options = Datamod->dataSet(QStringLiteral("cdsSystemOptions"));
            const QString updated = options && options->Active() && !options->IsEmpty()
                ? options->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).AsString()
                : QString();
            stbMainFM->setPanelText(4, QStringLiteral("Актуализация: ") + updated);
            DatabaseConnected = true;
            stbCurrentHospital->setPanelText(
                1, IsFilialWorkstation ? QStringLiteral("ФИЛИАЛ: ") + CurrentLpuFullName : CurrentLpuFullName);
        }
        // The main connection alone is not enough. If IsConnected() is false although the main
        // database answered, the flag set above is taken back and panels 3 and 4 are overwritten.
        if (Datamod && Datamod->IsConnected())
            return;
        DatabaseConnected = false;
        // Both database paths must be filled in for the main path to be displayed; with either one
        // empty the panel points to the administration window instead.
        const bool pathsSet = Datamod && !Datamod->MainDatabasePath.isEmpty()
            && !Datamod->TabDatabasePath.isEmpty();
        stbMainFM->setPanelText(
            3, pathsSet ? Datamod->MainDatabasePath
                        : QStringLiteral("не задана, см. \"Администрирование БД\""));
        stbMainFM->setPanelText(4, QStringLiteral("Соединение с БД: отсутствует"));
    } catch (const std::exception &e) {
        // After an exception DatabaseConnected keeps the value it had at that moment, and the
        // activation goes on with it.
        platform::ui::kit::showError(QStringLiteral("MainFormActivate Error:"), e, kActivateErrorSeparators);
    }
}

void TfmMain::ShowVisitCounts()
{
    ClientDataSet *visits = Datamod ? Datamod->cdsVisit : nullptr;
    if (!visits || !visits->Active()) {
        stbCurrentHospital->setPanelText(5, QStringLiteral("0"));
        stbCurrentHospital->setPanelText(7, QString());
        return;
    }
    stbCurrentHospital->setPanelText(5, QString::number(visits->RecordCount()));
    // This moves cdsVisit to its last row and leaves it there, so code that depends on the visit
    // position must not expect it to survive. The date shown is that of the last row in the
    // dataset's current order.
    visits->Last();
    stbCurrentHospital->setPanelText(
        7, visits->IsEmpty() ? QString() : visits->FieldByName(QStringLiteral("F_DATE_VISIT")).AsString());
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Decides whether the window may close, and does the closing work once the answer is yes.
// CloseAllowed works the other way round from its name: false lets the window close at once, with
// no question and without EndWork, while true leads through the checks below.
bool TfmMain::FormCloseQuery()
{
    if (!CloseAllowed)
        return true;
    // acExit's state decides; a running bulk update refuses whatever the
    // update routine has done so far.
    const bool exitEnabled = (!acExit || acExit->isEnabled()) && !BulkUpdateRunning();
    if (!exitEnabled)
        return false;
    if (!platform::ui::confirm(QStringLiteral("Вы действительно хотите завершить работу программы ?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No))
        return false;
    EndWork();
    // The settings file is released after EndWork, when the user has confirmed; a refused close
    // must leave m_statIni usable.
    m_statIni.reset();
    return true;
}

void EndWork()
{
    if (!Datamod)
        return;
    // The login is stored before the databases are disconnected, and goes to the data module's own
    // settings object rather than to this window's m_statIni.
    Datamod->StatIni().WriteString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), CurrentUser.Login);
    Datamod->DisconnectDatabases();
}

void TfmMain::CloseFullListTable()
{
    // The open test makes repeated calls harmless, so the destructor can call this whether or not
    // a command has already closed the table.
    if (hdsFull && hdsFull->isOpen())
        hdsFull->close();
}

std::optional<QString> TfmMain::OpenDialog1(const QString &folder, const QString &caption, const QString &filter)
{
    platform::ui::FileRequest request;
    request.kind = platform::ui::FileChooser::Open;
    request.caption = caption;
    request.directory = folder;
    request.filter = filter;
    request.parent = this;
    return platform::ui::messages().chooseFile(request);
}

void TfmMain::SetHospitalPanel(int panel, const QString &text) { stbCurrentHospital->setPanelText(panel, text); }
void TfmMain::SetMainPanel(int panel, const QString &text) { stbMainFM->setPanelText(panel, text); }

// ---- Following cdsPatient ------------------------------------------------

void TfmMain::FollowPatientDataSet()
{
    if (!Datamod)
        return;
    // The dataset's own handler members: whoever detaches them for a while
    // (a bulk refresh, the save's locate) detaches the window's part too.
    ClientDataSet *patients = Datamod->cdsPatient;
    // PatientDataSetEvent ignores events while this pointer is null, so it is set before the
    // handlers are assigned.
    m_followedPatients = patients;
    // Builds a handler for one event kind. The dataset argument is dropped because
    // PatientDataSetEvent takes the dataset from m_followedPatients.
    const auto follow = [this](PatientEvent event) { return [this, event](ClientDataSet &) { PatientDataSetEvent(event); }; };
    patients->BeforeScroll = follow(PatientEvent::BeforeScroll);
    patients->BeforeEdit = follow(PatientEvent::BeforeEdit);
    patients->BeforeInsert = follow(PatientEvent::BeforeInsert);
    patients->AfterPost = follow(PatientEvent::AfterPost);
    patients->AfterCancel = follow(PatientEvent::AfterCancel);
}

void TfmMain::StopFollowingPatientDataSet()
{
    // The pointer becomes null by itself if the dataset is destroyed first, and then there is
    // nothing to detach. AfterScroll is cleared here too, although ActivateSteps is what sets it.
    if (ClientDataSet *patients = m_followedPatients) {
        patients->BeforeScroll = nullptr;
        patients->BeforeEdit = nullptr;
        patients->BeforeInsert = nullptr;
        patients->AfterPost = nullptr;
        patients->AfterCancel = nullptr;
        patients->AfterScroll = nullptr;
    }
    m_followedPatients = nullptr;
}

bool TfmMain::FollowsPatientDataSet() const
{
    // BeforeEdit stands for the whole group of handlers. While someone has detached it, the answer
    // is false even though the window still remembers the dataset.
    return Datamod && m_followedPatients == Datamod->cdsPatient && Datamod->cdsPatient->BeforeEdit;
}

// Drives PatientCardState from the dataset's events. Changing a surname and then moving to another
// row goes through BeforeEdit, which locks and sets CardEditing, then BeforeScroll, which calls
// SavePatient; once the row is posted, AfterPost unlocks and returns to CardViewing.
void TfmMain::PatientDataSetEvent(PatientEvent event)
{
    if (!Datamod || !m_followedPatients)
        return;
    ClientDataSet &patients = *m_followedPatients;
    // A bulk refresh moves and edits rows the card does not show; only a
    // cancelled row always leaves the card viewing.
    if (Datamod->BulkRefreshActive && event != PatientEvent::AfterCancel)
        return;
    // In the scroll case an edited row is saved only when ChangeCount is above zero, so a row
    // opened for editing but left untouched does not start a save.
    switch (event) {
    case PatientEvent::BeforeScroll:
        // Leaving a changed row saves it.
        if ((patients.State() == DataSetState::Edit || patients.State() == DataSetState::Insert)
            && patients.ChangeCount() > 0)
            SavePatient();
        break;
    case PatientEvent::BeforeEdit:
        SetHospitalPanel(3, QStringLiteral(" изменение"));
        LockForEditing();
        PatientCardState = CardEditing;
        break;
    case PatientEvent::BeforeInsert:
        SetHospitalPanel(3, QStringLiteral(" новый пациент"));
        LockForEditing();
        PatientCardState = CardNew;
        break;
    case PatientEvent::AfterPost:
        SetHospitalPanel(3, QStringLiteral(" просмотр"));
        UnlockAfterEditing();
        PatientCardState = CardViewing;
        break;
    case PatientEvent::AfterCancel:
        SetHospitalPanel(3, QStringLiteral(" отмена изменений - просмотр"));
        UnlockAfterEditing();
        PatientCardState = CardViewing;
        break;
    }
}

void TfmMain::PatientAfterScroll(ClientDataSet &patients)
{
    if (!Datamod)
        return;
    // The data module goes first because it moves its own datasets to the patient and fills
    // LastPatientScroll, which the window displays below.
    Datamod->cdsPatientAfterScroll(patients);
    if (Datamod->BulkRefreshActive)
        return;
    // While a row is edited or inserted, the reference names and the state text in panel 3 are
    // left alone, so the card does not claim to be viewing.
    if (patients.State() == DataSetState::Browse) {
        ShowPatientRefNames();
        SetHospitalPanel(3, QStringLiteral(" просмотр"));
    }
    ShowPatientScroll(Datamod->LastPatientScroll);
    // CardShown reads the text of the labels, so sharing has to wait until ShowPatientRefNames has
    // filled them; otherwise the context would get the previous patient's names.
    ShareCurrentPatient();
    // Pending events, user input included, run here and may scroll to another row, entering this
    // method again. It stays last so that no step continues with facts of a row already left.
    QCoreApplication::processEvents();
}

void TfmMain::ShowPatientScroll(const TDatamod::PatientScrollFacts &f)
{
    SetActionsExistVisible(f.ActionsExist);
    // These facts are tested twice: first whether a value is present, then what it says. A missing
    // value leaves the image alone; a present true gives image 39 and a present false gives 40.
    if (f.OwnAnalysesEmpty)
        SetActionImage(QStringLiteral("acAnalys"), *f.OwnAnalysesEmpty ? 39 : 40);
    if (f.HospitalStaysEmpty)
        SetActionImage(QStringLiteral("acHosp"), *f.HospitalStaysEmpty ? 3 : 4);
    // Panel 4 is shared with UpdateConnectionStatus, so for a patient on the immunisation register
    // this text replaces the update date written there.
    SetMainPanel(4, f.ImmunisationRegistered ? QStringLiteral("Прививки: состоит на учете")
                                             : QStringLiteral("Актуализация: ") + f.LastUpdateDate);
    if (f.AmbulanceCallsEmpty)
        SetActionImage(QStringLiteral("acSMPCallsAll"), *f.AmbulanceCallsEmpty ? 44 : 43);
    // The dispensary button shows for a started examination or a medical one.
    SetActionVisible(QStringLiteral("acDD"), false);
    if (f.DispensaryStarted) {
        SetActionImage(QStringLiteral("acDD"), 50);
        SetActionVisible(QStringLiteral("acDD"), true);
    }
    // Tested after the dispensary mark so that it wins: when both are set, acDD ends with image
    // 51. With neither, the button stays hidden.
    if (f.MedicalExams) {
        SetActionImage(QStringLiteral("acDD"), 51);
        SetActionVisible(QStringLiteral("acDD"), true);
    }
    // User type 4 always gets the plain analyses image.
    if (CurrentUser.UserType == 4)
        SetActionImage(QStringLiteral("acAnalys"), 39);
    SetHospitalPanel(5, QString::number(f.VisitCount));
    SetHospitalPanel(7, f.LastVisitDate);
}

// ---- The current-patient context --------------------------------------------

void TfmMain::ShareCurrentPatient()
{
    CurrentPatient &context = currentPatient();
    context.WholePatientList = PatientListMode;
    // Follow can raise the context's Changed signal, which is connected to
    // ShowCurrentPatientContext. The flag makes that method return, so the window does not write
    // its own values back into the card. The previous value is restored, not false, so a nested
    // share does not end the outer one's protection.
    const bool sharing = std::exchange(m_sharingPatient, true);
    auto done = qScopeGuard([this, sharing] { m_sharingPatient = sharing; });
    context.Follow(Datamod ? Datamod->cdsPatient : nullptr, laInsuarance ? laInsuarance->text() : QString(),
                   CardShown());
}

// Collects what the controls display, not what the row holds, so names looked up for codes come
// along as text. The result is only as current as the last filling of the labels.
CurrentPatient::Card TfmMain::CardShown() const
{
    const auto text = [this](const char *control) { return CardControlText(QString::fromLatin1(control), false); };
    CurrentPatient::Card card;
    CurrentPatient::Address &a = card.address;
    a.full = text("edFullAdr");
    a.actual = text("edFaktAdr");
    a.region = text("laRegion");
    a.settlement = text("laNPunkt");
    a.settlementKladr = text("laNPunktKLADR");
    a.street = text("laStreet");
    a.streetKladr = text("laStreetKLADR");
    a.house = text("edDBHouse");
    a.building = text("edDBKorpus");
    a.flat = text("edDBFlat");
    card.birthPlace = text("edMR");
    card.policyKind = text("cbVPolis");
    card.documentSeries = text("edDBDocSeria");
    card.documentNumber = text("edDBDocNumber");
    card.district = text("laDistrict");
    card.socialStatus = text("laSocialStatus");
    card.privilege = text("laLgota");
    card.workPlaceCode = text("edDBWork");
    card.workPlace = text("laWPlace");
    card.workKind = text("laWorkKindName");
    card.riskGroupCode = text("edDBGroupRisk");
    card.riskGroup = text("laGroupRisk");
    card.healthGroup = text("cbHealthGroup");
    // This entry takes the tool tip rather than the text, because the box holds the clinic's code
    // and its hint carries the name.
    card.attachedClinic = CardControlText(QStringLiteral("edDBPatientHosp"), true);
    card.faculty = text("edDBFakult");
    card.studyGroup = text("edDBGroup");
    if (dteLastFluo)
        card.lastFluorography = dteLastFluo->value().toDate();
    return card;
}

void TfmMain::ShareCardTitles()
{
    const auto text = [](const QLabel *label) { return label ? label->text() : QString(); };
    // The titles are passed by position: district, work place, work kind, faculty, institution.
    // Changing the order here would put captions on the wrong values; a missing label gives an
    // empty title.
    currentPatient().SetTitles({text(lbDistr), text(laWorkingPlace), text(laWorkKind), text(laFakult), text(laVUZ)});
}

void TfmMain::ShowCurrentPatientContext()
{
    // When the change comes from this window's own share, the card already shows these values and
    // nothing needs to be copied back.
    if (m_sharingPatient)
        return;
    const CurrentPatient &context = currentPatient();
    if (laInsuarance)
        laInsuarance->setText(context.InsurerName());
    // The boxes show what the row holds now: no edit is started by them.
    const bool attached = std::exchange(m_dateHandlerAttached, false);
    // The date handler's former state is put back on leaving, also after an exception. If a caller
    // had already detached it, it stays detached.
    auto reattach = qScopeGuard([this, attached] { m_dateHandlerAttached = attached; });
    if (dtePoliceBegin)
        dtePoliceBegin->setValue(context.PolicyBegin());
    if (dtePoliceEndDate)
        dtePoliceEndDate->setValue(context.PolicyEnd());
    if (Datamod)
        ShowPatientScroll(Datamod->LastPatientScroll);
    if (!PatientListMode && DatabaseConnected)
        ShowAttachmentLine();
}
