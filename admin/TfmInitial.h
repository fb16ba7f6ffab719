// "Начальные значения": the current user's row of INITIAL (cdsInitialValues)
// and the workstation options of StatVellor.INI that go with it.
#pragma once

#include "core/Registry.h"

#include "platform/analyser/anlAnalyserSettings.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
namespace platform::ui::kit { class CodedField; }

// What a picker of a coded field hands back: the picked row's key (doctors:
// F_ID), code and name.
using InitialPick = PickedRow;
// Opens the reference book's picker owned by `owner`; nullopt on Cancel.
using InitialPicker = Registry::Picker;

class TfmInitial : public QDialog
{
    Q_OBJECT
public:
    explicit TfmInitial(QWidget *parent = nullptr);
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

    // Name labels beside the coded fields.
    QLabel *lbRegion = nullptr, *lbNasPunkt = nullptr, *lbDistrict = nullptr, *lbWorkPlace = nullptr,
           *lbCompany = nullptr, *lbMyHospital = nullptr;
    QLabel *lbPurpose = nullptr, *lbWhereServ = nullptr, *lbPayment = nullptr, *lbResult = nullptr,
           *lbDoctor = nullptr, *lbMkb = nullptr, *lbCase = nullptr;
    QLabel *lbKodServ = nullptr, *lbSpec = nullptr, *lbMkbServ = nullptr, *lbOtdel = nullptr,
           *lbLpuS = nullptr;
    QLabel *lbOurStacHosp = nullptr, *lbStacOtdel = nullptr, *lbStacProfilk = nullptr,
           *lbMkbSt = nullptr, *lbVrach = nullptr, *lbKodOper = nullptr, *lbHirurg = nullptr;
    QLabel *lbPayAn = nullptr, *lbLaborAn = nullptr;

    void LoadValues();
    // Fills the name labels (and the doctor-code field) from the row.
    void ShowNames();
    void acSaveExecute();
    void acCancelExecute();
    void acExitExecute();
    void acClearPatientExecute();
    void acClearVisitExecute();
    void SelectComPort();
    void updateActions();

    // Seam for tests: shows the port chooser and returns the chosen
    // device and number, or false on Отмена.
    std::function<bool(TfmInitial &, QString &device, int &number)> ChoosePortDialog;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A code field, its label and the reference dataset it is looked up in.
    struct Coded {
        QLineEdit *edit = nullptr;
        QLabel *label = nullptr;
        QString column, book, codeField, nameField;
    };
    enum class Doctor { None, Visit, Services, Stac, Surgeon, Analysis };

    // TfmInitialFields.cpp
    void buildFieldBehaviour();
    Coded *coded(QObject *watched);
    Doctor doctorKind(QObject *watched) const;
    platform::db::ClientDataSet *book(const QString &name);
    std::optional<QString> codeName(const Coded &c, const QString &text);
    bool checkCode(Coded &c);
    bool checkIcd(Coded &c);
    bool checkDepartment();
    bool checkPayAn();
    bool checkLaborAn();
    bool checkKodOper();
    void pick(Coded &c);
    void pickDoctor(Doctor kind);
    void takeDoctor(Doctor kind, qint64 key, int code);
    void checkDoctor(Doctor kind);
    void checkDate(platform::ui::NullableDateEdit *date);
    void deleteDate(platform::ui::NullableDateEdit *date);
    void onDelete(QWidget *field);
    void moveTo(QWidget *target);
    QWidget *afterPick(const Coded &c, bool picked) const;
    // Where Enter and Delete in the case list go: saving, else the exit.
    QWidget *afterCase() const;
    // The coded and doctor fields on the kit's coded field; the Enter
    // order, Delete, the arrows, the dates and the keyboard layouts.
    void buildCodedFields();
    void buildKeys();
    void checkAfterPick(platform::ui::kit::CodedField *field);
    // A box, a picker or a popup has the focus, or the window is gone.
    bool awayFromWindow() const;
    // The window going away: focus leaving the fields checks nothing.
    void detachFieldHooks();
    QPushButton *saveButton(QWidget *page) const;
    void showCase();

    void buildUi();
    void bindFields();
    void attachClickHandlers();
    void detachClickHandlers();
    void chChFullClicked(bool checked);
    void chStacWorkPlaceClicked(bool checked);
    void chListPatientsClicked(bool checked);
    void writeOptions();
    void focusPageField(int page);
    platform::db::ClientDataSet *row() const;

    std::unique_ptr<platform::text::IniFile> m_statIni;
    TAnalyserSettings m_micros;
    std::unique_ptr<TAnalyserLink> m_analyser;
    int m_savedAutoKod = 0;
    bool m_handlersAttached = false;

    std::vector<Coded> m_coded;
    QHash<QWidget *, QPushButton *> m_saveButtons, m_exitButtons;
    std::vector<platform::ui::kit::CodedField *> m_fields; // owned by their boxes
    bool m_inCheck = false;      // a leaving check or a picker is running
};
