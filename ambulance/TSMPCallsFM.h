// "Вызовы скорой помощи": the emergency call cards of the current patient
// or of all patients over the data module's FcdsSMPCalls, the input panel
// that shows the current call and edits it, the checked save, the price,
// the call-card print "СМПлист" and the window's placement.
#pragma once

#include "ambulance/SmpCallRules.h"
#include "core/Registry.h"
#include "core/TDatamod.h"

#include <QDate>
#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QHash>
#include <QVariant>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

enum SmpCallsMode { SmpAdding = 0, SmpEditing = 1, SmpBrowsing = 2 };

// The input panel as shown, and the saved values of its current row, for
// the call-card protocol and print.
struct AmbulanceCallPanel
{
    QString callDate, callTime, pered, begin, arrival, goTime, mo, end, inSmp, totalTime;
    QString age, ageUnit, address, caller, tel, staff, helpWhere, mkb, mkbName, doctorLabel, hospitalName;
    QString callType, callParam, placeCall, target, laterReason, trauma, difficulties, eff, effect, whatToDo,
        howToCar, result, staffSpec, helpKind;
    bool drinked = false;
    int callId = 0, patientId = 0;
    QVariant callNumber, polSer, polNum, smo; // the row's saved values
};

class TSMPCallsFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TSMPCallsFM(QWidget *parent = nullptr);
    ~TSMPCallsFM() override;

    // Set by the opener before the window is shown.
    bool AllCalls = false;
    std::function<void()> AttachPatientScroll;

    SmpCallsMode Mode = SmpBrowsing;
    int BaseCallNumber = 0;
    // The speciality of the doctor last tested, picked or shown; the price
    // is looked up by it.
    int Speciality = 0;

    void updateActions();
    void ClearCallPanel();
    void cdsSMPCallsAfterScroll();
    bool CheckMkbCode(const QString &text);
    bool CheckDoctorCode(const QString &code);
    void PickHospital();
    void bAddressFromPatientClick();
    void bCopyPatientFIOClick();

    void acAddCallExecute();
    void acEditCallExecute();
    void acDelCallExecute();
    void acCancelExecute();
    void acSaveExecute();
    void acPrintExecute();

    // The panel as shown, with the saved values of the current row.
    AmbulanceCallPanel PanelTexts() const;
    // What a control of the panel shows, by its name ("1" for a ticked check box).
    QString CallControlText(const QString &control) const;
    // "Карта вызова СМП": the call-card protocol of the current call.
    void acPrintVExecute();
    // Writes the call card into a "СМПлист" workbook.
    void FillCallCard(platform::sheet::Workbook &book) const;

    QAction *acAddCall = nullptr, *acEditCall = nullptr, *acDelCall = nullptr, *acPrintV = nullptr,
            *acPrint = nullptr, *acSave = nullptr, *acCancel = nullptr, *acExit = nullptr;
    platform::ui::DataGrid *dbgSMPCalls = nullptr;
    QCheckBox *cbAllCalls = nullptr;
    QWidget *pnlInput = nullptr, *pnlSave = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr, *bAddressFromPatient = nullptr, *bCopyPatientFIO = nullptr;

    platform::ui::NullableDateEdit *dteCallDate = nullptr, *dteSave = nullptr, *dteDatPol = nullptr;
    QLineEdit *dteCallTime = nullptr, *dtePered = nullptr, *dteBegin = nullptr, *dteArrival = nullptr,
              *dteGoTime = nullptr, *dteMO = nullptr, *dteEnd = nullptr, *dteInSMP = nullptr;
    QLabel *stCallTime = nullptr, *laMKBName = nullptr, *laDoctorInfo = nullptr, *laNameLPU = nullptr;
    QLineEdit *speAge = nullptr, *ledCallAddress = nullptr, *ledCallingInfo = nullptr, *medKodMKB = nullptr,
              *ledKodDoctor = nullptr, *ledSMPStaff = nullptr, *ledHelpAndWhere = nullptr, *edHospKod = nullptr,
              *edLength = nullptr, *edCallNumber = nullptr, *ledTel = nullptr, *edSeria = nullptr,
              *edPolNum = nullptr, *edSMO = nullptr, *ledCost = nullptr;
    QComboBox *cxAgeED = nullptr, *cbCallType = nullptr, *cxStaffSpec = nullptr, *cxTarget = nullptr,
              *cxResult = nullptr, *cxCallDifficulties = nullptr, *cxTrauma = nullptr, *cxEffect = nullptr,
              *cbCallParam = nullptr, *cbPlaceCall = nullptr, *cbHowToCar = nullptr, *cbLaterReason = nullptr,
              *cbWhatToDo = nullptr, *cbVid = nullptr, *cxEff = nullptr;
    QCheckBox *cxDrinked = nullptr, *cxGemo = nullptr;
    QRadioButton *rbUrgent = nullptr, *rbEmergency = nullptr;

protected:
    void Showing() override;
    // Only a browsing window closes.
    bool CloseQuery() override;
    void Closed() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildWindow();
    void buildKeys();
    void FormShow();
    void FormClose();
    void refreshEnabling();
    void leaveCallTime();
    void showTotalTime();
    void setDoctorLabel(int code);
    void leaveHospitalCode();
    void leaveInsurer();
    void copyPatientPolicy();
    void pickMkb();
    void pickDoctor();
    void pickInsurer();
    void setAgeFromCallDate();
    void endEditing();
    void reopenCalls();
    bool movePatientListTo(int patientId);
    void focusField(ambulance::Field field);
    bool runChecks(const std::vector<ambulance::Check> &checks);
    ambulance::CallCard card() const;
    void writePanelIntoRow();
    platform::db::ClientDataSet &calls() const;

    QDate m_beginDate;
    bool m_selDateSet = false;
    QDate m_selDate;
    QString m_caption;
    QString m_patientName;
    int m_patientId = 0;
    bool m_shown = false, m_closed = false;
    // The calls follow a patient move while the window is open.
    TDatamod::PatientDataShown m_callsShown;
    bool m_loading = false;
    QDate m_today;
};

// The open window (SMPCallsFM of the old program), nullptr when none.
extern TSMPCallsFM *SMPCallsFM;
