// The visit editor "Регистрация посещений": the current patient's visit
// coupons in a list, the current one field by field on its pages, its
// diagnoses below. It holds no data of its own: its grids and bound edits
// follow the data module's cdsVisit and cdsDiseases, and the data module's
// visit handlers reach it through Datamod->VisitEditor, which it sets while
// it exists. Only the main window's openers (VisitOpeners.h) create it.
//
// The hypertension kind shows the card's pages and section tree over the
// patient's constant parameters and the hypertension visit rows. Saving
// visits and the windows opened from a visit come later: their actions are
// laid out and stay disabled.
#pragma once

#include "core/DatamodWindowLinks.h"
#include "patients/api/PatientDocumentLinks.h"
#include "visits/VisitWidgets.h"

#include "platform/ui/kit/ToolRows.h"
#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class DataSource;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }
namespace platform::sheet { class Workbook; }
namespace visits { class OptionGroup; }


class TfmEditDis;

class TVisitsFM : public platform::ui::kit::Window, public TDatamod::VisitEditorLink
{
    Q_OBJECT
public:
    explicit TVisitsFM(QWidget *parent = nullptr);
    ~TVisitsFM() override;

    // ExistingMode, VisitKind, NewVisitPending and PregBaseScore are the
    // link's (shared with the data module's handlers).
    bool CanEdit = false;
    // The register flags the diagnosis editor sets for the save.
    int AgRegisterNewPatient = 0;
    int AgRegisterVisitPending = 0;
    int PregRegisterNewPatient = 0;
    int PregRegisterVisitPending = 0;
    int MiRegisterNewPatient = 0;
    int MiRegisterVisitPending = 0;
    int NewDispensaryRowId = 0;
    // The hypertension observation moved to another code: the card's row of
    // the old code is to be closed.
    bool CloseAgRowPending = false;
    QString CloseAgRowMkb;
    // A hypertension or pregnancy observation ended by the diagnosis just
    // saved (cleared each time the diagnosis editor is activated).
    bool AgDiagnosisJustSaved = false;
    bool PregDiagnosisJustSaved = false;
    bool HasInjuryDiagnosis = false;
    bool HasAgDispensaryDiagnosis = false;
    QString AgVisitMkb;
    QString MiVisitMkb;
    // The doctor field's change flags (the doctor exit check and the save).
    bool DoctorCodeTyped = false;
    bool CheckSameDayVisits = false;
    bool OldVisitDateConfirmed = false;
    // The hypertension section panel shown bold.
    QPointer<QWidget> SectionPanel;

    // The link's window operations.
    void SetVisitDataPanel(int panel, const QString &text) override;
    void SetMainMkbPanel(int panel, const QString &text) override;
    void SetIsDDImage(int image) override;
    void PrepareAGRegisterVisit(int visitId, bool noCopy, const QDate &nextVisitDate,
                                const QString &mkbCode) override;
    void PreparePregnancyVisit(int visitId, bool noCopy) override;
    void LoadVisitControls() override;
    void ClearVisitControls();

    // The visit has an injury diagnosis (S, T); as a side result
    // HasAgDispensaryDiagnosis. Paints the trauma panel.
    bool CheckInjuryDiagnosis();

    // The section tree (hypertension kind).
    void tvVisitInfoChange(QTreeWidgetItem *node);
    bool tvVisitInfoEnter();
    void HighlightSectionPanel(int sectionIndex);
    void FocusSectionPanel(int sectionIndex);
    // The "Рзн" page's degree of hypertension from the two pressures.
    void ShowRiskPageDegree();

    // Leaves the window: a pending insert or edit of the visit is cancelled.
    void acExitExecute();
    // Closing is allowed only while the editor browses saved visits.
    bool CanClose() const { return ExistingMode == 1; }

    int acIsDDImage = -1;
    QAction *action(const QString &name) const { return m_actions.value(name); }

    // Layout (the names are the form's).
    // The commands in rows that wrap: all of them in sight in the narrow window.
    platform::ui::kit::ToolRows *tlbVisits = nullptr;
    QWidget *pnlVisitsAGInfo = nullptr, *pnlButtons = nullptr, *pnlUsualVisit = nullptr, *pnlMainInfo = nullptr,
            *pnlHandleInfo = nullptr, *pnlTrauma = nullptr, *pnlBottom = nullptr, *pnZNO = nullptr;
    QTreeWidget *tvVisitInfo = nullptr;
    platform::ui::DataGrid *dbgGridDate = nullptr, *dbgVisitDiseases = nullptr;
    visits::PanelBar *stbVisitData = nullptr, *stbMainMKB = nullptr;
    QTabWidget *pgcFullVisit = nullptr;
    QWidget *tsConstParams = nullptr, *tsReallyVisit = nullptr, *tsDispensary = nullptr,
            *tsPhysicalParams = nullptr, *tsAnamnez = nullptr, *tsIndices = nullptr, *tsGipDrags = nullptr,
            *tsOthersParams = nullptr, *tsDifficultes = nullptr, *tsAGHosp = nullptr, *tsAGinvalid = nullptr;

    // The coupon page.
    platform::ui::NullableDateEdit *dteDBVisitDate = nullptr, *dtePlandat = nullptr, *dteSave = nullptr,
                                   *dteDatPol = nullptr;
    QLineEdit *edKodDoctor = nullptr, *edDBVisitPurpose = nullptr, *edDBPlaceService = nullptr,
              *edDBPaymentKind = nullptr, *edDBAnotherLPU = nullptr, *edDBBPHigh = nullptr, *edDBBPLow = nullptr,
              *edOtdel = nullptr, *edNapr = nullptr, *edLPUfed = nullptr, *edZNOusl = nullptr, *edDBResult = nullptr,
              *edDBHandleID = nullptr, *edDBTrauma = nullptr, *edMKB = nullptr, *edDBPoliceSeria = nullptr,
              *edDBPoliceNumber = nullptr, *edDBInsurCompany = nullptr, *edCost = nullptr, *edMainMKB = nullptr;
    QLabel *laDoctorFamily = nullptr, *laVisitPurpose = nullptr, *laPlaceService = nullptr, *laPaymentKind = nullptr,
           *laNameAnotherLPU = nullptr, *laOtdel = nullptr, *laNapr = nullptr, *laPlandat = nullptr,
           *laResult = nullptr, *laTrauma = nullptr, *laPrich = nullptr, *laNameMainMKB = nullptr;
    visits::ValueChoice *rgNapr = nullptr, *rgExtr = nullptr, *cbZNOnapr = nullptr, *cbZNOmetod = nullptr;
    QComboBox *cbObr = nullptr, *cbVPolis = nullptr;

    // The pregnancy group.
    QGroupBox *gbPreg = nullptr;
    QTabWidget *pgcPreg = nullptr;
    QLineEdit *edDBWeeksPREG = nullptr, *edDBEmbryoHeight = nullptr, *edDBComplication = nullptr,
              *edDBGroupRiskPREG = nullptr, *edDBEstimationPREG = nullptr;
    // The seventeen pregnancy combos by name (cbFetusDevelDelay ... cbACTV).
    QHash<QString, QComboBox *> PregnancyCombos;

    // The hypertension dispensary page and the "Рзн" page's degree.
    platform::ui::NullableDateEdit *dteNextVisit = nullptr, *dteLastVisit = nullptr, *dteDispBegin = nullptr,
                                   *dteDispEnd = nullptr;
    QLineEdit *medKodMKB = nullptr, *edKodLgotaAG = nullptr, *edKodDoctorAG = nullptr;
    QLabel *laMKBName = nullptr, *laLgotaName = nullptr, *laDoctorInfo = nullptr, *stAGDegree = nullptr;

    // ---- Entering visits: adding, deleting and cancelling visits
    // (TVisitsFMEntry.cpp), the diagnoses of a visit (TVisitsFMDiagnoses.cpp),
    // the pickers and entry checks of the coded fields (TVisitsFMFields.cpp).
    void acAddVisitExecute();
    void acDelVisitExecute();
    void acCancelExecute();
    bool IsLastVisitClosed();
    // The next visit of the current visit's case, written at once.
    void DuplicateCurrentVisit();
    void acAddDiseaseExecute();
    void acChangeDiseaseExecute();
    void acDelDiseaseExecute();
    // Enter, Esc and F3 in the diagnosis grid; true when taken.
    bool dbgVisitDiseasesKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Leaving the diagnosis grid of a visit without diagnoses.
    void dbgVisitDiseasesExit();
    // The oncology-referral panel kept only for a main code of C, D0, D45-D47.
    void ResetOncologyReferral(const QString &mainCode);
    void ClearHypertensionCard();
    bool CheckMkbCode(const QString &code, QLabel *nameLabel, bool hypertensionOnly);
    bool medKodMKBExit();
    void medKodMKBPick();
    // The whole-number check of the coded fields, the case code and the
    // pressures: any other text is refused and emptied.
    bool edDBBPHighChange(QLineEdit *edit);
    // The pickers.
    void acPurposeSelectExecute();
    void acPlaceServiceSelectExecute();
    void acPaymentKindSelectExecute();
    void acResultSelectExecute();
    void acAnothLPUSelectExecute();
    void acTraumaSelectExecute();
    void acOtdelExecute();
    void acDoctorSelectExecute();
    void acSelInsuaranceExecute();
    // F3 and double click open the picker of the field's tag.
    void DoubleClickDealing(QWidget *field);
    // Esc, F3 and Enter in the coupon's fields; true when taken.
    bool KeyDownDealingForDBEdits(QWidget *field, int key);
    // The exit checks; false keeps the focus in the field.
    bool ExitReferencesFields(QLineEdit *field);
    bool edKodDoctorExit();
    bool dteDBVisitDateExit();
    bool dteSaveExit();
    bool edDBHandleIDExit();
    // The keyboard layout at entering the dispensary page's code.
    int SavedKeyboardLayout = 0;
    // ---- Main diagnosis, register records, the visit's documents, referral
    // and price fields (TVisitsFMMainDiagnosis.cpp, TVisitsFMPregnancy.cpp,
    // TVisitsFMDocuments.cpp, TVisitsFMReferral.cpp) and the one action
    // update (TVisitsFMActions.cpp).
    // "Основное заболевание": the current diagnosis becomes the visit's main
    // one, stored at once.
    void acSetDiseaseMainExecute();
    // Appends the visit's stroke-register record (posted locally, saved with
    // the visit) and fills the dispensary page; `fromDiagnosis` only tells
    // who asks.
    void PrepareMIRegisterVisit(int visitId, bool fromDiagnosis, const QDate &nextDate, const QString &code);
    void ResetStrokeRecord();
    // Enables the editor's actions from the rights and the data's state,
    // touching a property only when it differs; runs on every change of
    // its inputs once the editor is shown, and once more when the event
    // loop is next free (handlers set the editor's flags after the rows).
    void UpdateActions();
    void RequestUpdate();
    // A hypertension list page as the update reads it; the list hands its
    // controls over once built. `date` is null for the drugs, `days` is the
    // hospitalisations' and `group` the invalidity's.
    struct AgListPage
    {
        platform::db::ClientDataSet *rows = nullptr;
        QWidget *dataPanel = nullptr, *grid = nullptr;
        QAction *add = nullptr, *change = nullptr, *remove = nullptr, *save = nullptr;
        QLineEdit *code = nullptr, *days = nullptr;
        platform::ui::NullableDateEdit *date = nullptr;
        QComboBox *group = nullptr;
    };
    void WatchAgListPage(QWidget *page, const AgListPage &list);
    void edMainMKBChange();
    void medKodMKBChange();
    // Pregnancy page.
    void edDBComplicationChange();
    void PregCBChange();
    bool PregCBKeyDown(QComboBox *combo, int key);
    void bPregNorma1Click();
    QList<QComboBox *> PregnancyOrder; // the Enter order of the seventeen lists
    QPushButton *bPregNorma1 = nullptr, *bPregNorma2 = nullptr;
    // Documents and cards.
    void acIsDDExecute();
    void acUddExecute();
    void tbDorzExecute();
    void acPrintStExecute();
    void bUslDNClick();
    void bOnkoClick();
    void acUserExecute();
    // The windows over the patient (TVisitsFMPatientWindows.cpp).
    void acDispensaryExecute();
    void acShowReceptsExecute();
    void acServiceExecute();
    void acActionsPatExecute();
    // The history's rows from the current visit to the last one, written
    // into the loaded template "История".
    void WriteVisitHistory(platform::sheet::Workbook &book);
    // The cost certificate of the current visit; false when none printed.
    bool PrintVisitCostCertificate();
    // The coupon (3), the referral (6) and the history (9) through the main
    // window's patient documents; false when nothing was filled.
    bool PrintVisitDocument(int kind);
    links::VisitDocumentValues VisitDocumentTexts() const;
    // "ЛПУ (фед)" picked from the federal organisations.
    void edLPUfedDblClick();
    // "Протокол осмотра": the examination protocol of the current visit.
    void acDHExecute();
    QPushButton *bOnko = nullptr, *bUslDN = nullptr;
    // Referral, external cause, federal organisation, price and policy.
    void edDBAnotherLPUChange();
    bool edOtdelExit();
    bool edNaprExit();
    bool edNaprKeyDown(int key);
    void edZNOuslDblClick();
    bool edLPUfedExit();
    void edLPUfedChange();
    void edCostDblClick();
    void edDBPoliceNumberDblClick();
    void cbObrChange();
    bool cbObrKeyDown(int key);
    void rgExtrClick();
    bool edMKBExit();
    void edMKBDblClick();
    bool edMKBKeyDown(int key);
    void dteSaveEnter();
    int ReferralNumber = 0;
    int ProposedCase = 0;     // the new case's number proposed with a new visit
    QVariant SaveDateOnEntry; // the save date shown when it was entered
    QPushButton *bSaveVisitButton() const;

    // ---- The save and the examination pattern (TVisitsFMSave.cpp).
    void acSaveExecute();
    void acPasteToPatternExecute();

    // ---- The hypertension card (TVisitsFMCard.cpp) and the visit's checks
    // before a save (TVisitsFMValidation.cpp).
    // The patient's constant-parameters row, created and written at once
    // when missing; false (after the box) when that fails.
    bool EnsureConstParams();
    void ExpandCardTree();
    void PrepareCardControls();
    void ShowHypertensionDegree();
    // The checks return the control to focus, nullptr when all is well.
    QWidget *CheckHeight();
    QWidget *ValidateVisit();
    QWidget *ValidateDispensaryDates();
    void edWeightExit();
    void edWeightIndexEnter();
    void cbTreatAGThisYearClick();
    bool edKodLgotaAGExit();
    bool edKodLgotaAGKeyDown(int key);
    void edKodLgotaAGDblClick();
    void dteNextVisitChange();
    bool edDBBPHighKeyDown(QLineEdit *field, int key);
    bool edHolValue1Change(QLineEdit *edit);
    bool edWeightChange();
    // The drink amounts open only for a frequency of a few times a year or more.
    void UpdateAlcoholAmounts();
    // The card's controls (names are the form's).
    QComboBox *cbEducationType = nullptr, *cbProfessionType = nullptr, *cbApicriz = nullptr,
              *cbDBDispEndReason = nullptr;
    QLineEdit *edHeight = nullptr, *edWeight = nullptr, *edWeightIndex = nullptr, *edSleepInDay = nullptr,
              *edHolValue1 = nullptr, *edHolValue2 = nullptr;
    QCheckBox *cbParentsIM = nullptr, *cbParentsMI = nullptr, *cbTreatThisYear = nullptr,
              *cbTreatAGThisYear = nullptr;
    QGroupBox *gbAmount = nullptr;
    visits::OptionGroup *rgSmoking = nullptr, *rgAlcohol = nullptr, *rgPhysicalActivity = nullptr,
                        *rgStressLevel = nullptr, *rgDiabet = nullptr, *rgRiskDegree = nullptr,
                        *rgHealthSchool = nullptr, *rgBludDegree = nullptr;
    QHash<QString, QCheckBox *> CardBoxes; // the marks by name
    QList<QCheckBox *> ComplaintBoxes, DrinkBoxes, OrganBoxes;
    QList<QLineEdit *> DrinkAmounts;
    QList<visits::OptionGroup *> CardGroups;
    // Node `index` of the section tree counted in tree order (children too).
    QTreeWidgetItem *CardNode(int index) const;
    void SelectCardNode(int index);

    // ---- The patient's hypertension lists (TVisitsFMAgLists.cpp): drugs,
    // complications, hospitalisations and invalidity, each row written at
    // once from its panel; and the preparation of a hypertension visit with
    // the list's filter (TVisitsFMAgPrepare.cpp).
    void acAddGTZDrugExecute();
    void acEditGTZDrugExecute();
    void acDelGTZDrugExecute();
    void acSaveGZTDrugExecute();
    void bCancelClick();
    void ledDrugKodChange();
    bool ledDrugNameKeyDown(int key);
    void ledDrugNameDblClick();
    void acAddAGDiffExecute();
    void acEditAGDiffExecute();
    void acDelAGDiffExecute();
    void acSaveAGDiffExecute();
    void bCancelAGDiffClick();
    void acAddAGHospExecute();
    void acEditAGHospExecute();
    void acDelAGHospExecute();
    void acSaveAGHospExecute();
    void bCancelAGHospClick();
    void acAddAGInvalExecute();
    void acEditAGInvalExecute();
    void acDelAGInvalExecute();
    void acSaveAGInvalExecute();
    void bCancelAGInvalClick();
    void medAGDiffMKBEnter();
    bool medAGDiffMKBExit();
    bool medAGHospMKBExit();
    bool medAGInvalMKBExit();
    void medAGDiffMKBDblClick();
    void medAGHospMKBDblClick();
    void medAGInvalMKBDblClick();
    // The lists' rows of the one action update (kind 1, list pages).
    void acPrepareAGVisitExecute();
    void acFilterAGVisitsExecute();
    QWidget *pnlGTZDrug = nullptr, *pnlAGDiff = nullptr, *pnlAGHosp = nullptr, *pnlAGInval = nullptr;
    platform::ui::DataGrid *dbgAGDrugs = nullptr, *dbgAGDiffs = nullptr, *dbgAGHosp = nullptr, *dbgAGInval = nullptr;
    QLineEdit *ledDrugKod = nullptr, *edDayDoza = nullptr, *medAGDiffMKB = nullptr, *medAGHospMKB = nullptr,
              *medAGInvalMKB = nullptr, *edAGHospDays = nullptr;
    QLabel *laDrugName = nullptr, *laAGDiffMKBName = nullptr, *laAGHospMKBName = nullptr, *laAGInvalMKBName = nullptr;
    QCheckBox *cbDrugFromDoctor = nullptr, *cxAGCallQMA = nullptr;
    platform::ui::NullableDateEdit *dteDrugBegin = nullptr, *dteDrugEnd = nullptr, *dteAGDiff = nullptr,
                                   *dteAGHospDate = nullptr, *dteAGInvalDate = nullptr;
    QComboBox *cbAGDecrease = nullptr, *cbAGInvalGroup = nullptr;

protected:
    void Showing() override;
    // Esc, the close box and every other way out: only while browsing saved
    // visits.
    bool CloseQuery() override { return CanClose(); }
    void Closed() override;
    void done(int result) override;
    bool event(QEvent *event) override;

private:
    void buildLayout();
    QWidget *buildCouponPage();
    void buildCardPages();
    void buildSectionTree();
    QAction *makeAction(const char *name, const QString &hint);
    void FormShow();
    void FormClose();
    void AttachScrollHandlers(bool attach);
    void SetDateEventsAttached(bool attached);
    void VisitDateChanged();
    void SyncRegisterMarks();
    QWidget *SectionPanelOf(int page, int tag) const;
    void PaintVisitRow();

    // Entering visits (the files named above).
    void ConnectEntryCommands();
    void ConnectFieldChecks();
    void AddRegisterDiagnosis(int visitId, int caseKod, const QString &code, const QString &characterText);
    void ShowDispensaryRecordDates(const QDate &next, const QVariant &last, const QVariant &begin);
    void FocusAfterResult();
    void FocusByPressure();
    void FocusByPregnancy();
    void TakeDoctor(bool setVisitEdit);
    void OpenCodedPicker(int tag);
    QWidget *NextByTag(int tag);
    void TakeAgRegisterDiagnosis(TfmEditDis &dlg);
    void TakePregRegisterDiagnosis();
    void TakeMiRegisterDiagnosis(TfmEditDis &dlg, bool showCode);
    void MakeCurrentDiagnosisMain();
    void PrepareStrokeRegisterRow(int visitId, const QDate &nextDate, const QString &code);
    void buildCardControls();
    void ConnectCard();
    void SetCardKey(QWidget *field, std::function<bool(int)> handler);
    void toOpenedList(QComboBox *combo);
    void FocusOptionGroup(visits::OptionGroup *group);
    void UpdateWeightIndex();
    QWidget *tvVisitInfoChanging(QTreeWidgetItem *leaving);
    // The card's key handlers, one a field; a later one replaces the first.
    QHash<QWidget *, std::function<bool(int)>> m_cardKeys;
    // The hypertension lists (TVisitsFMAgLists.cpp).
    struct AgCodedList;
    AgCodedList CodedList(int list);
    void buildAgLists();
    void AddAgCoded(int list);
    void EditAgCoded(int list);
    void DelAgCoded(int list);
    void SaveAgCoded(int list);
    void CancelAgCoded(int list);
    bool AgCodedExit(int list);
    void AgCodedPick(int list);
    // Posts and applies a list's row; a refusal keeps the panel with what
    // was typed.
    bool ApplyAgRow(platform::db::ClientDataSet &ds, const QString &key, const QString &sentence,
                    const std::function<void()> &fill);
    bool m_treeEventsAttached = false;
    bool m_treeReverting = false;
    bool m_doctorExitAttached = true;
    // The case number proposed for the new case while its first visit is
    // pending (NewVisitPending): no visit of it is stored yet.
    int m_newCaseHandle = 0;
    bool m_diseaseGridExitAttached = true;

    QHash<QString, QAction *> m_actions;
    // The visit commands' hooks (TVisitsFMActions.cpp), made once by the
    // constructor.
    void ConnectVisitCommands();
    void ConnectSaveCommands();
    // Offers the home-call journal for the patient's open call after a save.
    void CloseOpenHomeCall();
    friend class VisitSaveRun;
    friend class HeldCommands;
    void ConnectReferralFields();
    void UpdateAgListPage(bool empty, bool isEditing);
    QHash<QWidget *, AgListPage> m_agLists;
    QTimer *m_updateTimer = nullptr;
    // While the save writes, the commands are set once after it, not at
    // every row and state change on the way.
    int m_updatesHeld = 0;
    bool m_updateMissed = false;
    QPushButton *m_saveButton = nullptr;
    void buildPregnancyCriteria(QWidget *general, QWidget *analyses);
    bool m_shown = false;
    bool m_closed = false;
    bool m_hiding = false;  // done() is hiding the window
    bool m_dateEventsAttached = true;
    QList<DataSource *> m_listSources;
    TDatamod *m_dm = nullptr;
    // The register rows the editor shows follow the patient while it is open.
    TDatamod::PatientDataShown m_patientData;
};

// The one open visit editor; nullptr while none is open.
extern TVisitsFM *VisitsFM;
