// "Услуги, манипуляции": the current patient's services (cdsServ) in a list
// and one of them in the input panel, added, changed or deleted by a user
// with SERV_EDIT. The opener sets ServicesOpenMode (1 the main window, 2 the
// visit editor, whose current visit pre-fills a new service), reopens
// cdsServ for the patient, shows the window modally, then cancels what is
// left pending and closes cdsServ. Closing applies changes already posted.
//
// TfmServ.cpp: the window, showing a row, adding, changing, deleting,
// cancelling, closing, enabling and the prints; TfmServFields.cpp: the
// Enter order, pickers, exit checks, prices and the settlement group;
// TfmServEntry.cpp: the save.
#pragma once

#include "visits/TfmServRules.h"
#include "visits/TfmServSave.h"

#include "platform/ui/kit/Window.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmServ : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmServ(TDatamod &dm, QWidget *owner = nullptr);
    ~TfmServ() override;

    // 0 adding, 1 changing, 2 browsing.
    int EditMode = 2;
    double UnitPrice = 0;
    double UnitUet = 0;
    // A "-" was typed in the code: the field holds "code-quantity, ...".
    bool ListEntry = false;
    // The services picked at once (two or more), saved as one row each.
    int PickedCount = 0;
    QVector<visits::ServiceEntry> PickedServices;
    // The referral number proposed for the row being added (0: none); the
    // save draws it again while the field still shows it.
    qint64 NextReferralNo = 0;

    // ---- The window (TfmServ.cpp)
    void ShowServ();
    void ClearServicePanel();
    void acAddExecute();
    void acRenameExecute();
    void acDelExecute();
    void bCancelClick();
    void acPrintExecute();
    void acPrintStExecute();
    void acProtokolExecute();
    void UpdateActions() override;
    // The policy pre-fill of adding (also a double click on edNum).
    void FillPolicy();
    QAction *action(const QString &name) const { return m_actions.value(name); }

    // ---- Fields (TfmServFields.cpp). Exit checks return false to keep the
    // focus; Enter handlers true when they took the key.
    bool ledKodExit();
    bool ledKolvoExit();   // also the doctor code's
    bool dteDateNExit();
    bool dteDateKExit();
    // A date's calendar closed with the end before the start: the other
    // date follows the one just chosen.
    void DateCalendarClosed(platform::ui::NullableDateEdit *box);
    bool ledDepExit();
    bool medKodMKBExit();
    bool ledKodvrEnter();
    bool medKodMKBEnter();
    bool edDBPaymentEnter();
    bool ledSummaChange(QLineEdit *box);
    void ledKodPick();
    void ledKodvrPick();
    void ledDepPick();
    void medKodMKBPick();
    void edDBPaymentPick();
    void ledKodF3();
    // The settlement group.
    void cbDirectSelect(int direction);
    void cbDirectDelete();
    void cbNaprExit();
    bool ledLPUEnter(QLineEdit *box, QWidget *next);
    bool ledLPUExit();
    bool ledMOispExit();
    bool ledMOfedCheck(QLineEdit *box);
    bool ledSpecialityEnter(QLineEdit *box);
    void LpuPick(QLineEdit *box);
    void MofPick(QLineEdit *box);
    void SpecialityPick(QLineEdit *box);
    void ProposeReferralNumber();
    // Pricing: the unit-price rule for the code at the end date (a missing
    // diagnostic tariff named in a box); the totals from the quantity.
    double UnitPriceOf(const QString &code, double referenceTarif);
    void RecomputeTotals(bool uetToo = true);
    visits::TariffContext TariffContextNow() const;

    // ---- The save (TfmServEntry.cpp)
    void acSaveExecute();

    // ---- Controls (the form's names)
    platform::ui::DataGrid *dbgServ = nullptr;
    QWidget *pnlInputData = nullptr;
    QLineEdit *ledKod = nullptr, *ledKolvo = nullptr, *ledKodvr = nullptr, *ledDep = nullptr, *medKodMKB = nullptr,
              *ledSumma = nullptr, *ledUET = nullptr, *edSMO = nullptr, *edSer = nullptr, *edNum = nullptr,
              *edIDV = nullptr, *edDBPayment = nullptr;
    QLabel *lbNameUsl = nullptr, *laMKB = nullptr, *lbFin = nullptr;
    platform::ui::NullableDateEdit *dteDateN = nullptr, *dteDateK = nullptr, *dteDatPol = nullptr,
                                   *dteDmater = nullptr, *dteDnazn = nullptr, *dteDateSave = nullptr,
                                   *dteDateNapr = nullptr;
    QComboBox *cbVPolis = nullptr, *cbDirect = nullptr, *cbNapr = nullptr;
    QGroupBox *gbSettlement = nullptr;
    QLineEdit *ledLPU = nullptr, *ledMOplat = nullptr, *ledFrom = nullptr, *ledTo = nullptr, *ledNaprNum = nullptr,
              *ledVnapr = nullptr, *ledMOisp = nullptr, *ledMOfed = nullptr, *ledMedRab = nullptr;
    QCheckBox *cb181 = nullptr;
    QWidget *pnFed = nullptr, *pnNapr = nullptr, *pnLPUdr = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

    static QStringList PolicyKinds();
    static QStringList Directions();

protected:
    void Showing() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildLayout();
    void buildSettlement(QWidget *parent);
    void buildActions();
    void ConnectFields();
    void HookScroll(bool on);
    void FillPanelFromRow(bool changing);
    void ShowSettlementOfRow();
    void SetSettlementVisible(bool lpuVisible, bool executorVisible);
    void AfterSave(bool listTyped);
    // A look-up in a reference of the data module (opened when closed);
    // the row's `result` column, null when not found.
    QVariant Find(const char *dataSet, const char *keyField, const QVariant &key, const char *result);
    QString DoctorHint(const QString &code);
    void SetMkb(const QString &code);
    void SetPaymentName();
    void SelectPolicyKind(const QString &text);
    QString HospitalName(const QString &code);
    int PatientId() const;
    QVariant PatientValue(const char *field) const;
    QVariant VisitValue(const char *field) const;
    bool IsDentist();
    visits::ServicePanelValues PanelValues(const QString &mkb) const;
    QWidget *SaveIfEnabled() const;
    void Focus(QWidget *w);

    TDatamod &m_dm;
    platform::db::ClientDataSet *m_serv = nullptr;
    QHash<QString, QAction *> m_actions;
    bool m_closed = false;
};

// The open services window; nullptr while none is open.
extern TfmServ *fmServ;
