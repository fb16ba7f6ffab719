// The main window "Учет пациентов": on the left the patient list with its
// quick search (or the one-patient panel), in the middle the card of the
// current patient of cdsPatient, the menus and toolbar on top and two status
// bars below. One instance, fmMain, from start-up to the end.
//
// The class is large, so its parts live in files of their own:
//   TfmMain.cpp          life cycle, state fields, status bars
//   TfmMainActions.cpp   actions, menus, toolbar and the update routine
//   TfmMainList.cpp      patient list, quick search, list filter, refresh
//   TfmMainSearch.cpp    one-patient search, the fund's web search, ЕНП
//   TfmMainCard*.cpp     patient card: layout, editing, save, delete, checks
// Each part keeps to its own block of this header.
#pragma once

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "core/InsuredRefreshHost.h"

#include "core/TDatamod.h"
#include "platform/text/IniFile.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QAbstractButton;
class QUrl;
class QWidget;
class StatusPanelBar;
class TfmFind3char;
struct OnePatientBoxes;
namespace links { struct PatientDocument; }

namespace platform::dbf {
class DbfTable;
class DbfCreator;
}
namespace platform::ui {
class NullableDateEdit;
class DataGrid;
class WindowActivation;
}
class QPushButton;
class QProgressBar;

class TfmMain : public QMainWindow, public InsuredRefreshHost
{
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // ===== Life cycle and state (TfmMain.cpp) ===============================
    enum CardState { CardNew = 0, CardEditing = 1, CardViewing = 2 };
    CardState PatientCardState = CardViewing;
    // From StatVellor.INI at creation.
    bool PatientListMode = true;       // VELLOR_START/LIST_PATIENTS
    int OnePatientSearchField = 0;     // VELLOR_START/CURRENT_FIND
    bool IsFilialWorkstation = false;  // FILIAL/IS_FILIAL
    // Set by UpdateConnectionStatus.
    bool DatabaseConnected = false;
    bool ReconnectedInAdmin = false;
    bool CloseAllowed = false;
    int ReturnPatientId = 0;
    // What the card showed of INVAL_MKB_KOD: empty for a code the classifier lacks.
    QString ShownInvalMkb;
    bool FundSearchOnly = false;
    int PrintDocumentKind = 0;

    StatusPanelBar *stbMainFM = nullptr;
    StatusPanelBar *stbCurrentHospital = nullptr;

    // Fills the status panels from the data module's connection state.
    void UpdateConnectionStatus();
    void ShowVisitCounts();
    void FormShow();
    void FormActivate();

    // Panels are numbered from 1.
    void SetHospitalPanel(int panel, const QString &text); // stbCurrentHospital
    void SetMainPanel(int panel, const QString &text);     // stbMainFM

    // The window follows cdsPatient from its show on through the dataset's
    // handler members: the card's lock, unlock, state and save and the
    // status panels on its edit, insert, post, cancel and scroll events.
    bool FollowsPatientDataSet() const;
    // cdsPatient's after-scroll handler while the window shows the list:
    // the data module's datasets follow the patient, then the window.
    void PatientAfterScroll(platform::db::ClientDataSet &patients);
    // What the patient scroll found: panels, action images, marks.
    void ShowPatientScroll(const TDatamod::PatientScrollFacts &facts);
    // The current-patient context (core/CurrentPatient.h) told what the
    // window shows: the patient, the insurer and policy values, the list
    // mode and the card's titles.
    void ShareCurrentPatient();
    void ShareCardTitles();
    // What the card shows of the patient now, for the context.
    CurrentPatient::Card CardShown() const;
    // What another window changed of the current patient shown: the insurer
    // and policy values of the context, the marks of the last scroll, the
    // attachment line.
    void ShowCurrentPatientContext();

    // ===== Actions, menus, toolbar (TfmMainActions.cpp) =====================
    // Every action of the window, created first in the constructor, named
    // after its component. Parts of the window connect the commands they
    // handle themselves and mark them with MarkOwnCommand; every other
    // command runs the registry's command of the action's name, and one
    // nobody registered stays disabled, so a command whose window is not
    // built yet cannot run.
    QToolBar *tlbPatients = nullptr; // the toolbar
    QMenu *mHelp = nullptr; // the last top-level menu, left enabled while editing
    QAction *acExit = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancelUpdate = nullptr;
    QAction *acAddPatient = nullptr;
    QAction *acDelPatient = nullptr;
    QAction *acKill = nullptr;
    QAction *acHospitalSelect = nullptr;
    QAction *acFilter = nullptr;
    QAction *acSetFilter = nullptr;
    QAction *acAGFilter = nullptr;
    QAction *acRefreshPatients = nullptr;
    QAction *acFind3char = nullptr;
    QAction *acShowFullList = nullptr;
    QAction *mFilter = nullptr;
    QAction *miHealthGroup = nullptr;

    static void MarkOwnCommand(QAction *action);
    // Handled by the window or registered (a menu item with a caption of
    // its own asks for its action).
    static bool IsCommandAvailable(const QAction *action);
    // The action or menu item with this component name, or null. A menu
    // item that runs an action gives that action ("mAct_Add" gives
    // acAddPatient); an item with a handler of its own ("pmSter") is an
    // action of that name.
    QAction *actionNamed(const QString &name) const;

    // Enables the commands from the rights and the state of the data. Runs
    // whenever the event loop goes idle while UpdateHandlerAttached is true.
    void aclPatientsUpdate();
    bool UpdateHandlerAttached = true;

    // The indicators of the current patient: hypertension register marks,
    // the deceased mark with the surname's colours and caption, the consent
    // picture, the one-patient panel and its attachment line.
    void ShowPatientIndicators(bool hasPatient, bool rowEditing);
    // The surname's colours: a deceased patient's, and the usual ones.
    static inline const QColor DeadSurnameBase{0, 102, 204};     // highlight blue
    static inline const QColor DeadSurnameText{255, 255, 255};
    static inline const QColor SurnameBase{255, 255, 225};       // info background
    static inline const QColor SurnameText{0, 102, 204};
    static inline const QColor SurnameLabelBase{240, 240, 240};  // button face
    static inline const QColor SurnameLabelText{0, 0, 0};        // window text

    void SetActionsExistVisible(bool visible);
    // The image index is kept as the action's property "imageIndex".
    void SetActionImage(const QString &action, int image);
    void SetActionVisible(const QString &action, bool visible);
    void CloseFullListTable();
    // The table over the fund's full insured list "full.dbf" (its commands
    // open it; the initial values' policy check closes it).
    std::unique_ptr<platform::dbf::DbfTable> hdsFull;
    // The DBF creator the registry runs make their files with (target:
    // hdsFull's folder and file name); it never overwrites a file.
    std::unique_ptr<platform::dbf::DbfCreator> hCreateDBF;
    // The window's DBF chooser ("Файлы *.DBF|*.dbf"), starting in `folder`;
    // the chosen path, or nothing when cancelled.
    std::optional<QString> OpenDialog1(const QString &folder, const QString &caption = {},
                                       const QString &filter = QStringLiteral("Файлы *.DBF|*.dbf"));
    // The register exchange's import: the grid stops following the patient
    // list and the update handler is detached until the last call with false.
    void QuietPatientListForExchange(bool quiet);
    // Shows or hides a toolbar button (tbNew, bIzve, ...): the action's
    // visibility for a command's button; the buttons hidden at design
    // (bPreg, bVizPreg) show apart from their actions.
    void SetToolButtonVisible(const QString &button, bool visible);

    // Commands of this block; each opens its window modally and gives the
    // focus back to the patient search afterwards.
    void acPrikrepExecute();
    void acAdminExecute();
    // The visit editor's openers (a registry command each): the visit
    // counts shown again once the editor was shown.
    void RunVisitOpener(const QString &name);
    void acSelCurrentHospitalExecute();
    void acInitialValuesExecute();
    void acChangeLoginExecute();
    void pmHelpClick();

    // ===== Patient list and quick search (TfmMainList.cpp) ==================
    QWidget *pnlPatients = nullptr;
    QWidget *pnlOnePatient = nullptr;
    QComboBox *cbFind = nullptr;
    QLineEdit *edFindText = nullptr;
    platform::ui::DataGrid *dbgPatients = nullptr;
    // The one-patient panel's boxes of OnePatientSearchField: surname,
    // policy series, patient code, medical card (the rest of the panel is
    // the search's block).
    QLineEdit *ledLast = nullptr;
    QLineEdit *ledSeriaPolice = nullptr;
    QLineEdit *edFindKodOne = nullptr;
    QLineEdit *edFindMedCard = nullptr;
    // Shown by the bulk updates while they run.
    QProgressBar *prbForUpdate = nullptr;

    // ===== One-patient search and the fund's web search (TfmMainSearch.cpp) =
    QLineEdit *ledFirst = nullptr;
    QLineEdit *ledMiddle = nullptr;
    QLineEdit *ledNumberPolice = nullptr;
    platform::ui::NullableDateEdit *dteDateBD = nullptr;
    QAbstractButton *bFindOnePatient = nullptr; // runs acFindOnePatient
    QPushButton *bTfoms = nullptr;
    QAction *acFindOnePatient = nullptr;
    // How long the fund's service may take (ms).
    int FundServiceTimeoutMs = 30000;

    OnePatientBoxes OnePatientBoxValues() const;
    // Every box of the panel emptied, the birthday too.
    void ClearOnePatientBoxes();
    // Enter and Esc of a box of the panel; true when taken.
    bool OnePatientKeyDown(QWidget *box, int key);
    // F8: the panel over the list.
    void acFind3charExecute();
    // The search by the panel's boxes: a local patient, else the fund's.
    void acFindOnePatientExecute();
    // "ТФОМС": the fund's search only.
    void bTfomsClick();
    // "Поиск в ТФОМС": the fund's data for the current patient.
    void acTFOMSExecute();
    // The single policy number from the fund's full list.
    void acENPExecute();

    // ===== The two register refreshes (TfmMainRefresh.cpp) ==================
    void acRefreshDBFromInsurExecute();
    void acRefreshLgotsExecute();
    void ShowFilterOff() override;
    void ShowPatientCount(int count) override;
    void ShowProgress(int maximum) override;
    void StepProgress() override;
    void FinishProgress() override;
    void HideProgress() override;
    void ShowRecordNumber(int recordNumber) override;

    // ===== Register tools and pattern visits (TfmMainTools.cpp) ===========
    void WireToolCommands();
    void acPatternVisitsExecute();
    void UvdFluoClick();
    void acCopyPatientDataExecute();
    void acAssignPatientDataExecute();
    void miClearMKBClick();
    // The patient remembered by "Копировать данные" (0: none), used once.
    int CopiedPatientId = 0;
    QString CopiedPatientFio;

    void SetPatientFilter(bool userFilterOn, bool clinicConditionOn);
    // List mode: empties the quick-search box and focuses it when enabled;
    // one-patient mode: focuses the field of OnePatientSearchField.
    void FocusPatientSearch();
    // True while a bulk update shows its progress bar.
    bool BulkUpdateRunning() const;
    // Quick-search kind (0 surname, 1 code): edFindText's "Tag" property.
    int QuickSearchKind() const;
    // Sets the kind box, the tag and, when `withColumn`, the grid's second
    // column (BIRTHDAY "Дата рожд" or KOD_PATIENT "Код"); empties the box.
    void SetQuickSearchKind(int kind, bool withColumn);
    // The one-patient panel over the whole left side (true) or the list.
    void ShowOnePatientPanel(bool show);
    // Re-reads what the list's drawing compares with (last insured refresh).
    void RefreshListLook();

    void cbFindChange(int index);
    void pmFindFamClick();
    void pmFindKodClick();
    void edFindTextChange(const QString &text);
    // Key handlers; true when the key was handled.
    bool edFindTextKeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool dbgPatientsKeyDown(int key);
    void acFilterExecute();
    void acRefreshPatientsExecute();

    // ===== Patient card (TfmMainCard*.cpp) ==================================
    // Every widget is named after its component; ed*/cb* controls bound to a
    // column of cdsPatient are bound by BindCard, the rest are filled by
    // ShowPatientRefNames and copied into the row by SavePatient.
    QWidget *pnlPatientInfo = nullptr;
    // Person and documents.
    QLineEdit *edDBLastName = nullptr;
    QLabel *lbFam = nullptr; // the surname's label: "Фамилия", or the date of death
    QLineEdit *edDBFirstName = nullptr;
    QLineEdit *edDBMiddleName = nullptr;
    QLineEdit *edDBPatientKod = nullptr;
    QLineEdit *edDBMedCard = nullptr;
    QLineEdit *edDBKodSNILS = nullptr;
    QLineEdit *edSNILSBAD = nullptr;
    QComboBox *cbDBGender = nullptr;
    platform::ui::NullableDateEdit *dteBirthDay = nullptr;
    QComboBox *cbDBDocument = nullptr;
    QLineEdit *edDBDocSeria = nullptr;
    QLineEdit *edDBDocNumber = nullptr;
    platform::ui::NullableDateEdit *dteDateDok = nullptr;
    QLineEdit *edVorgan = nullptr;
    // Policy and insurer.
    QLineEdit *edDBInsurCompany = nullptr;
    QLabel *laInsuarance = nullptr;
    QComboBox *cbVPolis = nullptr;
    QLineEdit *edDBPoliceSeria = nullptr;
    QLineEdit *edDBPoliceNumber = nullptr;
    QLineEdit *edENP = nullptr;
    platform::ui::NullableDateEdit *dtePoliceBegin = nullptr;
    platform::ui::NullableDateEdit *dtePoliceEndDate = nullptr;
    // Address (" Место жительства ").
    QWidget *gbCoordinate = nullptr;
    QLineEdit *edDBRegion = nullptr;
    QLabel *laRegion = nullptr;
    QWidget *pnlUsualNP = nullptr;
    QLineEdit *edDBNPunkt = nullptr;
    QLabel *laNPunkt = nullptr;
    QLineEdit *edDBStreetKod = nullptr;
    QLabel *laStreet = nullptr;
    QLabel *laStreetName = nullptr;
    QWidget *pnlKLADR = nullptr;
    QLineEdit *edDBNPunktKLADR = nullptr;
    QLabel *laNPunktKLADR = nullptr;
    QLineEdit *edDBStreetKodKLADR = nullptr;
    QLabel *laStreetKLADR = nullptr;
    QLineEdit *edDBHouse = nullptr;
    QLineEdit *edDBKorpus = nullptr;
    QLineEdit *edDBFlat = nullptr;
    QComboBox *cbDBLocality = nullptr;
    QLineEdit *edTel = nullptr;
    QLineEdit *edFullAdr = nullptr;
    QLineEdit *edFaktAdr = nullptr;
    QComboBox *cbStrana = nullptr; // STOM_HOSP_KOD: position in the list from 1
    // Social data, work and health.
    QLineEdit *edDBDistrict = nullptr;
    QLabel *lbDistr = nullptr;
    QLabel *laDistrict = nullptr;
    QLineEdit *edDBSocialStatus = nullptr;
    QLabel *laSocialStatus = nullptr;
    QLineEdit *edDBLgota = nullptr;
    QLabel *laLgota = nullptr;
    QComboBox *cbZan = nullptr; // IDPF, the item data is the code
    QLineEdit *edDBInvalid = nullptr;
    QLabel *laInvalid = nullptr;
    QLineEdit *edInvOld = nullptr;
    QLineEdit *medInvalMKBKod = nullptr;
    QLabel *laMKB = nullptr;
    platform::ui::NullableDateEdit *dteInvalidSetDate = nullptr;
    platform::ui::NullableDateEdit *dteLastFluo = nullptr;
    QLineEdit *edDBGroupRisk = nullptr;
    QLabel *laGroupRisk = nullptr;
    QLineEdit *edDBWorkKind = nullptr;
    QLabel *laWorkKind = nullptr;
    QLabel *laWorkKindName = nullptr;
    QLineEdit *edDBWork = nullptr;
    QLabel *laWorkingPlace = nullptr;
    QLabel *laWPlace = nullptr;
    QLineEdit *edDolgn = nullptr;
    // Study place panel.
    QWidget *PanelMVB = nullptr;
    QLabel *laVUZ = nullptr;
    QLineEdit *edVUZt = nullptr;
    QLabel *lbVUZ = nullptr;
    QLabel *laFakult = nullptr;
    QLineEdit *edDBFakult = nullptr;
    QLabel *lbFakult = nullptr;
    QLabel *laGroup = nullptr;
    QLineEdit *edDBGroup = nullptr;
    QLabel *laGP = nullptr;
    QLineEdit *edGP = nullptr;
    // Attachment, health group, input date, buttons.
    QLineEdit *edDBPatientHosp = nullptr;
    // The attachment clinic's name beside its code (its hint too).
    QLabel *laPatientHosp = nullptr;
    QLineEdit *edDBPatientGIN = nullptr;
    QComboBox *cbHealthGroup = nullptr;
    platform::ui::NullableDateEdit *dteDateInput = nullptr;
    QPushButton *bSavePatient = nullptr;
    QPushButton *sbCancel = nullptr;
    QPushButton *sbDop = nullptr;

    // Binds the data-aware controls to Datamod's cdsPatient; the window is
    // created before the data module, so this runs at show (again harmless).
    void BindCard();

    void LockForEditing();
    void UnlockAfterEditing();
    void SavePatient();
    void ShowPatientRefNames();
    void ClearRefLabels();
    void FillHealthGroups();
    bool CheckPatientCard();
    // Clears the five date boxes with their change handler detached.
    void ClearDateBoxes();
    // Shows the row's five dates in their boxes, the handler detached.
    void LoadDateBoxes();

    void acAddPatientExecute();
    void acCancelUpdateExecute();
    void acDelPatientExecute();
    void acKillExecute();
    // Picks the clinic into the box of the action's "Tag" property (290
    // edDBPatientHosp, 292 edDBPatientGIN); needs PAT_EDIT.
    void acHospitalSelectExecute();
    void cbHealthGroupSelect();
    void miHealthGroupClick();
    // The five date boxes' change: puts the row into editing.
    void dtePoliceEndDateChange();
    // checks (TfmMainCardChecks.cpp)
    // Hooks the exit checks to leaving their boxes.
    void ConnectCardChecks();
    void edDBMedCardExit();
    void edDBPatientKodExit();
    void edDBKodSNILSExit();
    void edDBPoliceNumberExit();

    // coded fields, keys and exit checks (TfmMainCardFields.cpp)
    // A book opened from a menu item browses and edits it and writes
    // nothing back; opened from a card field it picks, and only for a user
    // with PAT_EDIT.
    enum class PickOrigin { Menu, Card };
    void acSelRegionExecute(PickOrigin origin);
    void acSelNPunktExecute(PickOrigin origin);
    void acStreetSelectExecute(PickOrigin origin);
    void acDistrictSelectExecute(PickOrigin origin);
    void acSelSocialStatusExecute(PickOrigin origin);
    void acSelLgotaExecute(PickOrigin origin);
    void acSelInvalidExecute(PickOrigin origin);
    void acGroupRiskSelectExecute(PickOrigin origin);
    void edInvOldDblClick();
    void acSelInsuaranceExecute();
    void acSelWordKindExecute();
    // F3 and the double click of a card field: its Tag's picker.
    void OpenPickerByTag(int tag);
    // Leaving a card control while the row is edited: the code's name, the
    // side rules, the date tests, the mandatory fields, the district of the
    // house. False: refused, the focus goes back.
    bool ExitReferencesFields(QWidget *control);
    // Esc and Delete of the card's controls; true when the key was taken.
    bool EnterDealingForDBEdits(QWidget *control, int key);
    bool edDBPatientHospExit();
    // The attachment clinic's name: the code box's hint and the label beside.
    void SetPatientHospName(const QString &name);
    bool edDBPatientGINExit();
    // Blank or a code of the ICD-10 classifier (a trailing point dropped).
    bool CheckInvalMKBKod(const QString &text);
    void medInvalMKBKodDblClick();
    // The keyboard layout active when the invalidity ICD-10 box was entered.

    // address, work and study places (TfmMainCardAddress.cpp)
    bool edDBRegionKeyDown(int key);
    void acSelNPunktKLADRExecute(PickOrigin origin);
    void acSelStreetKLADRExecute(PickOrigin origin);
    bool edDBNPunktKLADRExit();
    bool edDBStreetKodKLADRExit();
    // tag 0 the registration address, 1 the actual one.
    void acGetFullAddrExecute(int tag);
    void acFullAdrExecute();
    void edDBWorkDblClick(PickOrigin origin);
    void edDBWorkEnterKey();
    bool edDBWorkExit();
    void edVUZtDblClick();
    void edVUZtEnterKey();
    bool edVUZtExit();
    void acSelFakultExecute();
    bool edDBFakultExit();
    bool edGPExit();

    // ===== Patient documents (TfmMainPrint.cpp) ============================
    // The document of the kind (links::PatientDocument) of the current
    // patient: its template found and chosen, the patient stamped (CHAR3X3),
    // the data area filled, then shown or printed; PrintDocumentKind keeps
    // the kind. Its windows are owned by `owner` (the calling window), else
    // by this one. True once the document was filled.
    bool PrintPatientDocument(const links::PatientDocument &document, QWidget *owner = nullptr);
    void acVellorExecute();  // kind 1
    void acSvedExecute();    // kind 2
    void acSved2Execute();   // kind 8
    // The consent to the processing of personal data (SOGLASEN), and its
    // form printed when asked.
    void acSoglasExecute();
    // The window's query on the main connection that several commands make
    // when missing; every print that reached its fill frees it.
    std::unique_ptr<platform::db::ClientDataSet> SharedQuery;
    // A card control's text as it shows (a date edit "DD.MM.YYYY", empty
    // without a date) or, with `hint`, its tool tip; empty for no control.
    QString CardControlText(const QString &control, bool hint) const;

    // ===== Dispanserisation planning panel (TfmMainPlanning.cpp) ==========
    // Under the card, hidden at first; "План ДД" shows and hides it.
    QWidget *pnlWorkConditions = nullptr;
    QLineEdit *edYearP = nullptr;  // WORK_CONDITION6, the plan year
    QLineEdit *edKVp = nullptr;    // WORK_CONDITION5, the quarter
    QComboBox *cbPrizDD = nullptr; // WORK_CONDITION4, the month
    QComboBox *cbTipDD = nullptr;  // IS_PREG: 3 ДОГВН, 4 Профосмотр
    QComboBox *cbPrVk = nullptr;   // IS_MI: 0 ПМО, 2 ДОГВН
    QComboBox *cbPrichina = nullptr; // HEAVY_METALS (hidden)
    platform::ui::NullableDateEdit *dteDDn = nullptr; // DATE_MD
    platform::ui::NullableDateEdit *dteDDk = nullptr; // DATE_PREG
    QLineEdit *edRezult = nullptr; // WORK_CONDITION3
    QLineEdit *edKal = nullptr;    // USER_MD (hidden)
    QLineEdit *edMam = nullptr;    // ID_LIC (hidden)
    platform::ui::NullableDateEdit *dtePDDn = nullptr; // the previous examination
    platform::ui::NullableDateEdit *dtePDDk = nullptr;
    QLineEdit *edTypeDD = nullptr;
    QLabel *lbVozr = nullptr;      // the age in the plan year
    QPushButton *btDOGVN = nullptr;
    QPushButton *btTekDD = nullptr;
    QPushButton *btDOGVNv = nullptr; // hidden
    QPushButton *bt2kal = nullptr;   // hidden
    QPushButton *bt2mam = nullptr;   // hidden
    // On the card: MILITARY_KOD and IS_RKV ("Гр.УДД").
    QLineEdit *edDBMilitaryKod = nullptr;
    QLineEdit *DBEdit1 = nullptr;
    void BuildPlanningPanel();
    void BindPlanningPanel();
    bool PlanningPanelShown() const;
    // The procedures' enabling, from the update routine.
    void UpdatePlanningCommands(bool ready);
    // ShowPatientRefNames' share: the coded marks, the previous
    // examination while viewing and the age label.
    void ShowPlanningMarks();
    void ShowPlanYearAge();
    // The card's save: the previous examination's dates as text.
    void SavePlanningDates(platform::db::ClientDataSet &p);
    void acVisitMIExecute();
    void btDOGVNClick();
    void btDOGVNvClick();
    void bt2kalClick();
    void bt2mamClick();
    void btTekDDClick();
    void miDogvnClick();
    void miGrUddClick();
    void dtePDDnExit();
    void dtePDDkExit();
    bool edDBMilitaryKodKeyDown(int key);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // ===== Life cycle (TfmMain.cpp) =========================================
    void FormCreate();
    void ActivateSteps(); // FormActivate's work, inside its error box
    bool FormCloseQuery();
    // Steps of the show and the activation that adjust the card and menus.
    void ApplyClinicKind();
    void CheckClassifiersLoaded();
    void ApplyWorkKindAndStudyPlace();
    void ApplyRegisterAddressBox();
    void ApplyCommandVisibility();
    bool CheckBranchDatabase();
    void ShowAttachmentLine();
    bool m_shown = false;
    bool m_sharingPatient = false;
    // The patient card until the first show puts it into the splitter.
    QSplitter *m_splitter = nullptr;
    QPointer<QWidget> m_cardOutsideSplitter;
    // Runs FormActivate after the first show and whenever a window opened
    // from here closes, whatever the window manager does with the focus.
    platform::ui::WindowActivation *m_activation = nullptr;
    enum class PatientEvent { BeforeScroll, BeforeEdit, BeforeInsert, AfterPost, AfterCancel };
    void FollowPatientDataSet();
    void StopFollowingPatientDataSet();
    void PatientDataSetEvent(PatientEvent event);
    QPointer<platform::db::ClientDataSet> m_followedPatients;
    std::unique_ptr<platform::text::IniFile> m_statIni;

    // ===== Actions, menus, toolbar (TfmMainActions.cpp) =====================
    void BuildActions();
    void BuildMenus();
    void BuildToolbar();
    void WireCommands();
    void WireRegistryCommands();
    // The idle hook's call: the update routine while attached.
    void IdleUpdate();
    // Runs a command that shows a window: focus back to the patient search
    // afterwards, also when the window raised.
    template <class Work>
    void RunWindowCommand(Work &&work);
    QHash<QString, QAction *> m_actionsByName;
    QHash<QString, QToolButton *> m_toolButtons;
    bool m_inUpdate = false;
    int m_exchangeQuiet = 0;
    bool m_exchangeUpdateHandler = true;

    // ===== One-patient search (TfmMainSearch.cpp) ===========================
    QWidget *BuildOnePatientPanel(QWidget *parent);
    void ConnectOnePatientPanel();
    // A patient found: made current (one-patient mode), or moved to in the
    // list, joining a hospital workstation's list when it lacks him.
    void ShowFoundPatient(int idp);
    // Says so when "transxml.xtr" is missing.
    bool FundStylesheetPresent();
    // The fund's persons for a new patient; throws what the query throws.
    void FundSearchForNewPatient(TfmFind3char &fund, const QUrl &url);
    // The one-patient panel's attachment line.
    void SetAttachmentLine(const QString &text);

    // ===== Patient list (TfmMainList.cpp) ===================================
    QWidget *BuildList();
    // Points the grid at the data module's patient list (once it exists).
    void BindList();
    QDate m_listLastUpdateDate; // SYSTEM_OPTIONS.LAST_UPDATE_DATE for the drawing

    // ===== Patient card (TfmMainCard*.cpp) ==================================
    QWidget *BuildCard();
    void RunListMarking(int marking); // TfmMainPlanning.cpp
    void BuildCardEvents();
    void ConnectCardCommands();
    void BuildCardFields();
    void BuildAddressFields();
    void ConnectReferenceMenus();
    // The look-up labels of the coded fields (ShowPatientRefNames' share).
    void ShowCodedNames();
    // Puts the row into editing and `text` into a bound box and its column.
    void SetCardBox(QLineEdit *edit, const QString &text);
    // A code-and-name book of "Справочники" by its menu caption.
    std::optional<PickedRow> OpenCardBook(const QString &book, PickOrigin origin, const QString &caption = {},
                                          const QString &fundFilter = {});
    void DisabledChildRule(const QString &invalidity);
    void ShowKladrPanel(bool kladr);
    // Runs a check hooked to leaving a control (not a coded field's).
    void LeaveCheck(QWidget *control, const std::function<bool()> &check);
    bool m_leaveCheckRunning = false;
    // The five unbound date boxes, in the order of the table of columns.
    QList<platform::ui::NullableDateEdit *> CardDateBoxes() const;
    // Puts cdsPatient into editing unless it is editing or inserting.
    void EditPatientRow();
    // Enter in a code box that takes a name too (work place, institution): a
    // number is the code; a name opens the book's rows with it anywhere in
    // theirs, and the chosen row's code and name are shown. The chosen row,
    // nullopt when a code was typed or nothing was chosen.
    std::optional<QVariantMap> EnterCodeOrName(QLineEdit *edit, QLabel *label, const QString &field,
                                               const QString &caption, const QString &statement);
    bool m_cardBound = false;
    bool m_dateHandlerAttached = true;
    // The commands the editing lock froze, with their states before it
    // (enabled, "commandEnabled"); given back by the unlock.
    struct FrozenCommand
    {
        QPointer<QAction> action;
        bool enabled;
        bool commandEnabled;
    };
    QList<FrozenCommand> m_frozenCommands;
    bool m_cardLocked = false;
    // Every command of the menus (but "Помощь"), the toolbar and the
    // grid's pop-up menu, submenus included, with the actions that items
    // with a caption of their own run.
    QList<QAction *> CommandsFrozenWhileEditing() const;
};

extern TfmMain *fmMain;
