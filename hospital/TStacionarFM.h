// The hospital stay card "Стационар": the current patient's stays, one at a
// time on its pages, with add, edit, cancel, delete and the checked save.
// It works on the data module's run-time stay datasets; its writes and
// checks are HospitalStayRoutines'.
#pragma once

#include "core/TDatamod.h"
#include "hospital/HospitalStayRoutines.h"

#include <QDate>
#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TStacionarFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TStacionarFM(QWidget *parent = nullptr);
    ~TStacionarFM() override;

    // 0 adding, 1 editing, 2 browsing.
    hospital::StayEditState EditState = hospital::StayBrowsing;

    // The enabled states of the actions and the pages (the idle update).
    void updateActions();
    // The current stay shown afresh: operations, age, oncology rows.
    void cbStacionarDatesChange();
    bool IsTraumaMainDiagnosis() const;
    void ClearTraumaCode();
    void ShowRefNames();
    void ClearRefNames();
    // Top-aligned and wrapped when the name is wider than the label.
    static void FitNameLabel(QLabel *label);
    // Bed days and the total length from the dates and the kind of care.
    void cbHelpKindChange();
    void dteDateBeginExit();
    void dteDateEndExit();

    void acAddExecute();
    void acEditExecute();
    void acCancelExecute();
    void acDelExecute();
    void acSaveExecute();
    void acDelOperationExecute();
    void acDelDiffExecute();
    // "Лечение онкологии": the oncology record of the stay.
    void acAddAnotherExecute();
    // "Операция/Услуга": 0 adds an operation, 1 edits the current one
    // (TStacionarCaseCost.cpp).
    void openOperation(int editMode);
    // The prints (TStacionarPrints.cpp).
    void acPrintExecute();
    void acPrint2Execute();
    void acPrintStExecute();
    void acPrinttExecute();
    // "Расчет стоимости": the case cost into the stay row (TStacionarCaseCost.cpp).
    void sbCalcClick();
    // 0, 1 or 2: how a maternity transfer splits the case; 0 while browsing.
    int TransferSplitMode = 0;
    QToolButton *sbCalc = nullptr;

    QAction *action(const QString &name) const { return m_actions.value(name); }

    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acSave = nullptr, *acCancel = nullptr,
            *acExit = nullptr, *acAddOperation = nullptr, *acEditOperation = nullptr, *acDelOperation = nullptr,
            *acDelDiff = nullptr, *acAddAnother = nullptr, *acEditAnother = nullptr, *acDelAnother = nullptr,
            *acAddIntolerance = nullptr, *acDelIntolerance = nullptr, *acAddCov = nullptr, *acEditCov = nullptr,
            *acDelCov = nullptr, *acPrint = nullptr, *acPrint2 = nullptr, *acPrintSt = nullptr,
            *acPrintt = nullptr, *acHospList = nullptr;

    QTabWidget *pgcStac = nullptr;
    QWidget *tsRegData = nullptr, *tsWork = nullptr, *tsLeaveOut = nullptr;
    // The rows of the admission and discharge pages, in their scroll areas.
    QWidget *pnlRegRows = nullptr, *pnlLeaveOutRows = nullptr;
    QWidget *pnlDateInfo = nullptr, *pnlButtons = nullptr, *gbDefects = nullptr;
    QFrame *pnlDates = nullptr;
    platform::ui::DataGrid *dbgDates = nullptr, *dbgOperations = nullptr, *dbgOperDiffs = nullptr;
    QLineEdit *edDateBegin = nullptr;
    QToolButton *sbDown = nullptr;

    // Header.
    QLineEdit *edHospNumber = nullptr, *edHospDays = nullptr, *edAge = nullptr;
    platform::ui::NullableDateEdit *dteDateBegin = nullptr, *dteDateEnd = nullptr, *DateOP = nullptr;
    QLineEdit *dteTimeBegin = nullptr, *dteTimeEnd = nullptr, *TimeOP = nullptr;
    QComboBox *cxAgeED = nullptr;
    // Admission.
    QLineEdit *edLPUDirect = nullptr, *edNumN = nullptr, *edMKB_Direct0 = nullptr, *edIDpac = nullptr,
              *edLPUFrom = nullptr, *edDrStac = nullptr, *edOtdel = nullptr, *edPalata = nullptr,
              *edMKBEnter = nullptr, *edBedType = nullptr, *edMKB_Main1 = nullptr, *edMKB_Dif2 = nullptr,
              *edMKB_Accompany3 = nullptr, *edMKB_Accompany4 = nullptr, *edMKB_Accompany5 = nullptr,
              *edMKBpat = nullptr, *edDoctor = nullptr, *edTrauma = nullptr, *edTemp = nullptr, *edADS = nullptr,
              *edADD = nullptr, *edOtdFrom = nullptr;
    platform::ui::NullableDateEdit *dteDateDirect = nullptr, *dteDateDiag = nullptr;
    QComboBox *cbHelpKind = nullptr, *cbTimeAfterBegin = nullptr, *cbBloodGroup = nullptr, *cbBloodRhezus = nullptr,
              *cbRW = nullptr, *cbSPID = nullptr, *cbAlco = nullptr;
    QCheckBox *cbExtr = nullptr, *cbNeotl = nullptr, *cbFirst = nullptr, *cbSMP = nullptr, *cbObsl = nullptr,
              *cbKoikamam = nullptr, *cbIndPost = nullptr;
    QLabel *laOtdelName = nullptr, *laTraumaName = nullptr, *laAcc5 = nullptr, *laMKBDirect0Name = nullptr,
           *laMKBMain1Name = nullptr, *laMKBDif2Name = nullptr, *laMKBAccompany3Name = nullptr,
           *laMKBAccompany4Name = nullptr, *laMKBAccompany5Name = nullptr, *laMKBEnterName = nullptr,
           *lbMKBpat = nullptr, *laOtdFrom = nullptr, *laDoctorName = nullptr, *laBedTypeName = nullptr,
           *laPerevod = nullptr;
    // Treatment.
    QCheckBox *cbOut = nullptr, *cbLack = nullptr, *cbWrong = nullptr, *cbUnlike = nullptr;
    QLineEdit *edUKL = nullptr, *edVMP = nullptr, *edIDVMP = nullptr, *edGR = nullptr, *edVMPn = nullptr,
              *edV018 = nullptr, *edV019 = nullptr, *edV022 = nullptr, *edSCHM = nullptr;
    QWidget *pnSchema = nullptr;
    QLabel *laSCHM = nullptr;
    platform::ui::NullableDateEdit *dteVMP = nullptr;
    // Discharge.
    QLineEdit *edPaymentKind = nullptr, *edResult = nullptr, *edLPUin = nullptr, *edRean = nullptr,
              *edCost = nullptr, *edKCK = nullptr, *edKUS = nullptr, *edPeriod_R = nullptr, *edSatur = nullptr,
              *edIzmkt = nullptr, *edWei = nullptr, *edTotal = nullptr, *edOtdList = nullptr;
    QComboBox *cbWork = nullptr, *cbIVL = nullptr;
    QPlainTextEdit *memExpert = nullptr, *memSpecialMarks = nullptr;
    platform::ui::NullableDateEdit *dteDateFirst = nullptr;
    QLabel *laCalc = nullptr, *laPaymentKindName = nullptr, *laResultName = nullptr, *laLPUTransferName = nullptr;
    // Policy.
    QLineEdit *edDBPoliceSeria = nullptr, *edDBPoliceNumber = nullptr, *edDBInsurCompany = nullptr;
    QComboBox *cbVPolis = nullptr;
    platform::ui::NullableDateEdit *dteDatPol = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

    // Drug intolerance (page "Поступление") and COVID drugs (page "Ковид").
    // 0 idle, 1 a row being added, 2 a row being edited.
    int IntoleranceGridState = 0;
    QWidget *pnlDrugIntolerance = nullptr, *tsCov = nullptr, *pnlEdit = nullptr;
    platform::ui::DataGrid *dbgDrugIntolerance = nullptr, *dbgCov = nullptr;
    platform::ui::NullableDateEdit *dteDateInj = nullptr;
    QLineEdit *edShem = nullptr, *edRegnum = nullptr, *edEizm = nullptr, *edDose = nullptr, *edMetod = nullptr,
              *edKolvo = nullptr, *edMark = nullptr;
    QPushButton *bSaveCov = nullptr, *bCancelCov = nullptr;
    void acAddIntoleranceExecute();
    void acDelIntoleranceExecute();
    // The drug column's button and F3 in the grid.
    void pickIntoleranceDrug();
    void IntoleranceBeforePost();
    void dbgDrugIntoleranceExit();
    void acAddCovExecute();
    void acEditCovExecute();
    void acDelCovExecute();
    void bSaveCovClick();
    void bCancelCovClick();

protected:
    void Showing() override;
    void Closed() override;

private:
    void buildActions();
    void buildWindow();
    void bindFields();
    void activate();
    void release();
    void StacAfterScroll();
    void OperAfterScroll();
    void toggleDates();
    void reopenOncology(const QVariant &idh);
    // Says a refused save's box and sends the focus where it points.
    void focusRefusal(const hospital::StayRefusal &refusal);
    // The coded fields, the date exits, the limits (TStacionarCodes.cpp).
    void setupCodedFields();
    // The drug panels (TStacionarDrugs.cpp).
    void buildDrugPanels();
    void attachIntolerance(bool on);
    void updateDrugActions(bool browsing, bool right);
    // The cost button beside laCalc and its enabling by the payment kind.
    void setupCaseCost();
    void enableCaseCostByPaymentKind();
    // Posts or deletes the COVID row and writes it at once; after a refusal
    // the box, the rows as before and the entries back in the panel.
    bool writeCovid(bool deleting);
    void closeCovPanel();
    // The print protocol over the template `code` (the first of several
    // without a list with `firstTemplate`): rows 21 to 75 cleared, `fill`.
    bool printStayDocument(const QString &code, bool firstTemplate,
                           const std::function<void(platform::sheet::Workbook &)> &fill);
    void fillCaseRecord(platform::sheet::Workbook &b);
    QList<QStringList> firstOperations() const;
    void updatePrintActions(bool browsing);
    bool checkIcd(QLineEdit *edit, QLabel *label);
    bool checkMainDiagnosis();
    bool checkCode(QLineEdit *edit, QLabel *label, const char *book, const char *key, const char *name,
                   bool trimmed = true);
    bool checkDoctor();
    void pickFromViewer(QLineEdit *edit, const QString &table, QLabel *label);
    bool checkHint(QLineEdit *edit, const char *book, bool clearWhenBlank);
    bool checkFederalOrganisation();
    bool checkInsurer();
    bool checkTransfer();
    bool checkScheme();
    bool checkLimit(QLineEdit *edit, int limit, const QString &tooBig);
    void pickIcd(QLineEdit *edit, QLabel *label, QWidget *next);
    void pickInto(const char *book, QLineEdit *edit, QLabel *label, QWidget *next);
    void beginEditing();
    void showAge(const QDate &date);
    QString schemeName(const QString &code, QString *days) const;

    platform::db::ClientDataSet &stays() const;
    bool stayEditing() const;

    hospital::HospitalStayRoutines m_routines;
    QHash<QString, QAction *> m_actions;
    // The stays follow a patient move while the card is open.
    TDatamod::PatientDataShown m_staysShown;
    bool m_activated = false;
    bool m_released = false;
    bool m_inUpdate = false;
    QDate m_today;  // the day the card was shown: the save's "today"
};
