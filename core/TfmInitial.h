// "Начальные значения": the current user's row of INITIAL (cdsInitialValues)
// and the workstation options of StatVellor.INI that go with it.
#pragma once

#include "core/anlAnalyserSettings.h"

#include <QDialog>
#include <functional>
#include <memory>

// These types appear here only behind pointers and references, so a source file that uses a
// control or the analyser link must include the full header itself.
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TAnalyserLink;
class TSelectCOMPortFM;
namespace platform::db { class ClientDataSet; }
namespace platform::text { class IniFile; }
namespace platform::ui { class NullableDateEdit; }

// The controls are public raw pointers that start null, so none may be used before it has been
// built. The smart pointers and plain values at the end hold the dialog's own state.
class TfmInitial : public QDialog
{
    Q_OBJECT
public:
    explicit TfmInitial(QWidget *parent = nullptr);
    // Has to be defined in the source file: the unique_ptr members point to types that are only
    // declared here, and deleting those needs their full definition.
    ~TfmInitial() override;

    QTabWidget *pcInitial = nullptr;
    QWidget *tsPatient = nullptr, *tsVisit = nullptr, *tsServices = nullptr, *tsStac = nullptr,
            *tsOther = nullptr, *tsService = nullptr;

    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    QAction *acExit = nullptr;
    QAction *acClearPatient = nullptr;
    QAction *acClearVisit = nullptr;
    QPushButton *bnExitPatient = nullptr; // runs acExit, always available

    // Пациент
    QComboBox *cbGender = nullptr, *cbDocument = nullptr, *cbLocality = nullptr;
    QLineEdit *edRegion = nullptr, *edNasPunkt = nullptr, *edDistrict = nullptr,
              *edWorkPlace = nullptr, *edCompany = nullptr, *edMyHospital = nullptr;
    QCheckBox *chAutoKod = nullptr, *chFindEnt = nullptr, *chCh18 = nullptr, *chChFull = nullptr,
              *chDealDamage = nullptr, *chCheckMedcard = nullptr;
    QLineEdit *edWPlace = nullptr, *edWPlace1 = nullptr, *edWPlace2 = nullptr,
              *edAddToWorkPlace = nullptr, *edReceptSeria = nullptr;
    QCheckBox *chListPatients = nullptr;
    QComboBox *cbCurrentFind = nullptr;

    // Посещение
    platform::ui::NullableDateEdit *deDateVisit = nullptr;
    QLineEdit *edPurpose = nullptr, *edWhereServ = nullptr, *edPayment = nullptr,
              *edResult = nullptr, *edDoctor = nullptr, *edMkb = nullptr;
    QComboBox *cbCase = nullptr, *cbObr = nullptr;
    QCheckBox *chTipSchedule = nullptr;

    // Услуги
    platform::ui::NullableDateEdit *deDateN = nullptr, *deDateK = nullptr;
    QLineEdit *edKodServ = nullptr, *edSpec = nullptr, *edMkbServ = nullptr, *edOtdel = nullptr,
              *edLpuS = nullptr;
    QComboBox *cbDirectS = nullptr;

    // Стационар
    QLineEdit *edOurStacHosp = nullptr, *edStacOtdel = nullptr, *edStacProfilk = nullptr,
              *edMkbSt = nullptr, *edVrach = nullptr, *edKodOper = nullptr, *edHirurg = nullptr;
    QCheckBox *chStacWorkPlace = nullptr;
    QComboBox *cbStacHelpType = nullptr;

    // Прочие
    platform::ui::NullableDateEdit *deVisitsSel = nullptr, *deSmpSel = nullptr;
    QCheckBox *chSmpActive = nullptr, *chShowPrintSetup = nullptr, *chTipBs = nullptr,
              *chImmun = nullptr;
    QPlainTextEdit *meMemUsl = nullptr;
    QGroupBox *gbAnalyses = nullptr;
    platform::ui::NullableDateEdit *deDateAn = nullptr;
    QLineEdit *edPayAn = nullptr, *edLaborAn = nullptr;

    // Служебные (tab hidden)
    QGroupBox *gbMicros = nullptr;
    QLabel *lbComPort = nullptr;
    QCheckBox *chUseMicros = nullptr;
    QPushButton *bnSelectPort = nullptr;

    // From here to updateActions() these are ordinary members, not slots: connect them by function
    // pointer or lambda, since the meta-object system cannot find them by name.
    void LoadValues();
    void acSaveExecute();
    void acCancelExecute();
    void acExitExecute();
    void acClearPatientExecute();
    void acClearVisitExecute();
    // ChoosePortDialog below starts empty, and calling an empty std::function throws
    // std::bad_function_call, so it must be set before a port is asked for through it.
    void SelectComPort();
    void updateActions();

    // Seam for tests: shows the port chooser and returns the chosen
    // device and number, or false on Отмена.
    std::function<bool(TfmInitial &, QString &device, int &number)> ChoosePortDialog;

protected:
    // Qt calls this at each show, also when a minimised window comes back, so work placed here
    // must bear repeating.
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void bindFields();
    // Qt adds a second connection when the same connect is made twice, and the handler would then
    // run twice for one click; attaching has to alternate with detaching.
    void attachClickHandlers();
    void detachClickHandlers();
    void chChFullClicked(bool checked);
    void chStacWorkPlaceClicked(bool checked);
    void chListPatientsClicked(bool checked);
    void writeOptions();
    void focusPageField(int page);
    // The const covers only the dialog's own members: the dataset returned can still be edited
    // through the pointer.
    platform::db::ClientDataSet *row() const;

    // Members are destroyed from the last to the first, so m_analyser goes before m_micros and
    // this one. All of them are gone before the QDialog base deletes the child widgets.
    std::unique_ptr<platform::text::IniFile> m_statIni;
    // Held by value, which is why its header is included above and not just the type declared.
    TAnalyserSettings m_micros;
    std::unique_ptr<TAnalyserLink> m_analyser;
    int m_savedAutoKod = 0;
    bool m_handlersAttached = false;
};
