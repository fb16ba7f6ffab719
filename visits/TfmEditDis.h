// "Диагноз": one diagnosis of the visit editor's current visit, added or
// changed. The window holds no data of its own: it edits the current row
// of the data module's cdsDiseases, which the visit editor (its only
// opener) has appended or put in edit state, and on save writes the row
// and keeps the patient's dispensary observation in step, telling the visit
// editor which register records are due.
//
// Opening: append or edit the cdsDiseases row, set ChangeMode and
// VisitKind, exec(); on OK read the row, edDBKodMKBMain, dteDBNextDView,
// ledKodLgota and the visit editor's flags.
#pragma once

#include "core/routines/VisitRoutines.h"
#include "platform/ui/kit/Window.h"

#include <QString>

#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }
namespace visits { class PanelBar; }
namespace visits::diagnosis { struct CodeRange; }
class TVisitsFM;

class TfmEditDis : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmEditDis(QWidget *parent = nullptr);
    ~TfmEditDis() override;

    bool ChangeMode = false;
    int VisitKind = 0;
    bool OpenedFromVisitEditor = false;
    QString CodeAtOpening;
    int DispTypeAtOpening = 0;
    bool HypertensionAtOpening = false;
    bool CerebrovascularAtOpening = false;
    QString PrivilegeName;

    // ---- Handlers (bound to the controls; tests call them as the events do)
    void LoadDiagnosisRow();
    bool edDBKodMKBMainExit();
    void SelectMKB();
    void ShowDispensaryStateForCode();
    // The privilege check; false keeps the focus in the field.
    bool ledKodLgotaExit();
    void ledKodLgotaDblClick();
    void acViewHistExecute();
    void dbgReceptsDblClick();
    void CheckDisp(QCheckBox *sender);
    void cbONKOClick();
    void acSaveUpdate();
    void actDiseaseUpdate();
    // The date check on leaving; false keeps the focus in the field.
    bool dtpDateZamExit();
    void cbDispEndReasonExit();
    void bnCancelClick();
    void acSaveExecute();

    // ---- Controls (the form's names)
    visits::PanelBar *stbNameDIs = nullptr;
    // The ICD-10 code box (the kit's ICD-10 field).
    QLineEdit *edDBKodMKBMain = nullptr;
    QCheckBox *cbDBProfessional = nullptr;
    QCheckBox *cxPlus = nullptr, *cxMinus = nullptr, *cxFirst = nullptr;
    QCheckBox *cbDBRevealPMO = nullptr, *cbDBStage = nullptr, *cbONKO = nullptr;
    QCheckBox *cxOnDisp = nullptr, *cxDispBegin = nullptr, *cxDispEnd = nullptr;
    platform::ui::NullableDateEdit *dteDBNextDView = nullptr;
    QLabel *laNextDView = nullptr;
    QComboBox *cbDispEndReason = nullptr;
    QLabel *laDispEndReason = nullptr;
    QLineEdit *ledKodLgota = nullptr;
    QLabel *laKodLgota = nullptr;
    QCheckBox *cbVisitIsAG = nullptr;
    QComboBox *cbGrdn = nullptr;
    QWidget *pnMO = nullptr;
    QComboBox *cbDopkons = nullptr, *cbLechen = nullptr, *cbReabil = nullptr, *cbVMP = nullptr;
    QCheckBox *rbDopkons = nullptr, *rbLechen = nullptr, *rbReabil = nullptr, *rbVmp = nullptr;
    QLabel *laEarlierDiseases = nullptr;
    QAction *acSave = nullptr;
    QAction *acViewHist = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *sbCancel = nullptr;
    QWidget *pnGrid = nullptr;
    platform::ui::DataGrid *dbgRecepts = nullptr;

protected:
    void Showing() override;
    void Activated() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildLayout();
    void buildKeys();
    void FormShow();
    void FormActivate();
    void CharacterRule(QCheckBox *sender);
    bool CharacterKey(QCheckBox *box, int key, Qt::KeyboardModifiers modifiers);
    void EscPressed();
    void PlaceWindow();
    void UpdateActions() override;
    void TakeEarlierCode();
    bool DateRuleFocus();
    QWidget *SaveIfEnabled() const;

    // The code box's text as its mask holds it, trimmed ("J45." for J45).
    QString CodeText() const;
    void SetCodeText(const QString &code);
    void SetupCodeBox();

    // Save steps (TfmEditDisSave.cpp).
    bool CheckBeforeWrite(const QString &code);
    void WriteRowValues(const QString &code);
    bool WriteRow();
    void UndoWrite();
    void DeclineRegistration();
    bool StoreRow(int caseKod, const QString &mkb, const VisitRoutines::DiseaseArgs &values, bool *refused);
    bool KeepDispensaryInStep(const QString &code, const std::optional<visits::diagnosis::CodeRange> &range,
                              bool &rowPosted);
    bool MoveHypertensionObservation(const QString &code);
    bool UpdateOpenDispensaryRow();
    int CreateDispensaryRow(const QString &code, const QVariant &dateBegin, bool withGroup);
    void RefuseStoredOpenRow(const QString &code, int exceptId);
    void StampDoctor(platform::db::ClientDataSet &disp);
    void StampInput(platform::db::ClientDataSet &disp);
    bool LocateOpenRow(const QString &code);
    bool OpenRowClosable(const QString &code);
    void EndOpenRow(platform::db::ClientDataSet &disp, int reason);
    void Completion(const QString &code);
    void ReopenEarlier(const QDate &from, const std::optional<visits::diagnosis::CodeRange> &range);
    void DropEarlierFilter();
    QDate VisitDate() const;
    int Speciality() const;
    QString Purpose() const;
    bool VisitHasNoDiagnosis() const;
    int PatientId() const;
    void FocusIfEnabled(QWidget *w);

    platform::db::ClientDataSet *m_diseases = nullptr;
    TVisitsFM *m_visits = nullptr;
    bool m_characterRulesOff = false;
    int m_ruleDepth = 0;
    bool m_activated = false;
    // The last dispensary write was refused for an open row of its code
    // another desk stored.
    bool m_openRowStored = false;
    // The row's stored values when the window opened (change mode), put back
    // when a refusal after the write undoes it.
    struct StoredRow
    {
        int caseKod = 0;
        QString mkb;
        int vvmp = 0, vreabil = 0, vlechen = 0, vdopkons = 0, vmp = 0, reabil = 0, lechen = 0, dopkons = 0;
        int dispEndReason = 4, dispType = 0;
        QVariant nextDate, isOnko, grdn, stage, revealPmo, professional;
    };
    StoredRow m_stored;
    // What the database holds of the row as this window last read or wrote
    // it: each update compares with it.
    VisitRoutines::DiseaseRow m_written;
};

// The open diagnosis editor; nullptr while none is open.
extern TfmEditDis *fmEditDis;
