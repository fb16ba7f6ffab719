// "Реестр полеченных пациентов": the one registry window, created at
// start-up and shown modally by the main window's registry commands, which
// set RegistryMode (3 outpatients, 4 preferential prescriptions, 5 services
// between clinics, 6 newly attached, 7 hospital, 8 health centre, 9
// emergency calls, 10 PCR monitoring). Each opening sets the window up for
// its mode; "Выполнить" runs the mode's registry through the run frame
// (RegistryRun.h) once the mode has registered its run; the last file can
// be packed or copied, and the fund's rejected records removed from a
// registry file.
#pragma once

#include "registries/RegistryRun.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
namespace platform::dbf { class DbfTable; }
namespace platform::ui::kit { class CodedField; }

class TfmReestr : public QDialog
{
    Q_OBJECT
public:
    explicit TfmReestr(QWidget *parent = nullptr);
    ~TfmReestr() override;

    // A mode's run, registered by the library that builds that registry;
    // "Выполнить" stays disabled in a mode without one.
    using ModeRun = std::function<void(TfmReestr &)>;
    static void SetModeRun(int mode, ModeRun run);
    static bool HasModeRun(int mode);
    // The runs of modes 3..10 (TfmReestrModes.cpp).
    static void RegisterModeRuns();

    // The registry's number within its month, set by the numbered runs and
    // shown in the file-name preview.
    int RegistryNumber = 0;
    // Today's date, the default period's reference (tests fix it).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // Runs the frame for the current mode with the window's options: the
    // commands disabled and closing refused until it ends; an error is shown
    // after the clean-up.
    registries::RunOutcome ExecuteRun(const registries::RegistryBody &body);
    bool RunInProgress() const { return m_running; }
    // The main registry layout's file: hdsFull (closed, named) created and
    // opened in the layout of the current RegistryMode; false when the main
    // window's table or creator is missing or the creator failed.
    bool CreateRegistryDbf();
    // The settings a run takes from the window.
    registries::RegistrySettings Settings() const;

    // Handlers.
    void FormActivate();
    void FormClose();
    void bnExecuteClick();
    void bnSaveDiskClick();
    void cbInogClick();
    void sbClearReeClick();
    void sbOpenRClick();
    void sbOpen2Click();
    void sbExecClick();

    QLabel *lbMessage = nullptr;
    QDateEdit *DateEhStart = nullptr, *DateEhFinish = nullptr;
    QLabel *lbKodLPU = nullptr, *LLPU = nullptr;
    QLineEdit *EditLPU = nullptr;
    QLabel *lbKodSMO = nullptr, *LSMO = nullptr;
    QLineEdit *EditSMO = nullptr;
    QCheckBox *cbInog = nullptr, *cbFed = nullptr, *cbReg = nullptr, *cbStom = nullptr, *cbStomV = nullptr,
              *cbTarif = nullptr, *cbVMP = nullptr, *cbMRT = nullptr, *cbTravma = nullptr, *cbPlav = nullptr,
              *cbExtNeprik = nullptr, *cbExtAPP = nullptr, *cbDiag = nullptr, *cbDiag181 = nullptr,
              *cbCovid = nullptr, *cbDN = nullptr;
    QGroupBox *grPCR = nullptr;
    QCheckBox *ch221 = nullptr, *ch212 = nullptr, *ch251 = nullptr, *ch252 = nullptr;
    QWidget *pnVidFin = nullptr;
    QLineEdit *edPayment = nullptr, *edOtdel = nullptr;
    QLabel *laPayment = nullptr;
    QComboBox *cbHelpKind = nullptr;
    QLabel *lbSchet = nullptr, *lbDteSchet = nullptr, *lbSchet2 = nullptr;
    QLineEdit *edSchet = nullptr, *edSchet2 = nullptr;
    QDateEdit *dteSchet = nullptr;
    QPushButton *bnExecute = nullptr, *bnCancel = nullptr, *bView = nullptr, *bnSaveDisk = nullptr;
    QProgressBar *ProgrBar = nullptr;
    QToolButton *sbClearRee = nullptr;
    QWidget *pnFiles = nullptr;
    QLineEdit *edFR = nullptr, *edFO = nullptr;
    QToolButton *sbOpenR = nullptr, *sbOpen2 = nullptr, *sbExec = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void build();
    void wireRules();
    void applyModeVisibility(int mode);
    void refreshExecute();
    bool checkInsurer();
    bool checkClinic();
    bool checkPayment();
    bool checkDepartment();
    void edPaymentChange();
    void setBusy(bool busy);
    QString outputFolder() const;

    platform::ui::kit::CodedField *m_smo = nullptr, *m_lpu = nullptr, *m_payment = nullptr, *m_otdel = nullptr;
    // The rejections file (code page 866, deleted records hidden).
    std::unique_ptr<platform::dbf::DbfTable> hdsDBF;
    bool m_running = false;
    bool m_paymentGuard = false;
};

// The one registry window, made by the start-up's first group.
extern TfmReestr *fmReestr;
