// "Карта прививок": one patient's immunisation record. The page "Карта"
// lists the vaccinations and the planned entries, adds and edits a
// vaccination on the entry panel and from the user's templates, and gives
// a planned entry today's date; "Отводы" keeps the exemptions on its own
// panel; "Информация" the infections had and the periods on the register.
// Not the main window (that is TfmMain of the patient register).
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QDate>
#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class NumberBox;
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfrmMain : public QDialog
{
    Q_OBJECT
public:
    enum class EntryMode { Add, Edit };
    enum class ExemptionMode { Hidden, Add, Edit };

    // The plain window: no look-up lists, user key 0.
    explicit TfrmMain(QWidget *owner = nullptr);
    ~TfrmMain() override;
    // The card with its look-up lists open, for the user; the last saved
    // vaccination date becomes now.
    static TfrmMain *CreateCard(QWidget *owner, int userKey);
    void SetPatient(int patientKey);
    void showCart(int patientKey);

    // The last saved vaccination date, shared by every card.
    static QDate LastSavedDate();
    static void SetLastSavedDate(const QDate &date);

    int Patient() const { return m_patient; }
    int User() const { return m_user; }

    QTabWidget *pgMain = nullptr;   // "Карта", "Отводы", "Информация"

    // Page "Карта".
    platform::db::ClientDataSet cdsKart;       // IMUN_PATIENT_KART
    platform::db::ClientDataSet cdsPlan;       // IMUN_PATIENT_PLAN
    platform::ui::DataGrid *grdKart = nullptr;
    platform::ui::DataGrid *grdPlan = nullptr;
    QWidget *pnlPlan = nullptr;                // "Запланированные"
    QAction *acAdd = nullptr, *acAddTemplate = nullptr, *acDelete = nullptr, *acEdit = nullptr,
            *acFind = nullptr, *acUnfilter = nullptr, *acGive = nullptr, *acTemplates = nullptr;

    // The entry panel and its look-up lists.
    platform::db::ClientDataSet cdsComplexes, cdsKinds, cdsPreps, cdsSources, cdsUnits, cdsResults, cdsDiagnoses,
        cdsTargets;
    QGroupBox *pnlEntry = nullptr;
    platform::ui::DataGrid *grdComplexes = nullptr;
    platform::ui::NullableDateEdit *deDate = nullptr;
    QComboBox *cbVid = nullptr, *cbPrep = nullptr, *cbSource = nullptr, *cbUnit = nullptr, *cbResult = nullptr,
              *cbDiagnos = nullptr, *cbResType = nullptr, *cbEndTarget = nullptr;
    NumberBox *edDose = nullptr, *edResSize = nullptr;
    QLineEdit *edSeria = nullptr, *edNote = nullptr, *edROb = nullptr, *edRMe = nullptr, *edEndDays = nullptr,
              *edYear = nullptr;
    QGroupBox *gbResValue = nullptr;           // "Значение результата"
    QCheckBox *chEnd = nullptr;                // "Завершить"
    QPushButton *btnSave = nullptr, *btnCancel = nullptr;

    // The template panel.
    platform::db::ClientDataSet cdsTemplateLines;
    QGroupBox *pnlTemplate = nullptr;
    platform::ui::DataGrid *grdTemplateLines = nullptr;
    QPushButton *btnTemplateAdd = nullptr, *btnTemplateClose = nullptr;

    // Page "Отводы".
    platform::db::ClientDataSet cdsOtvod, cdsInfections, cdsCauses;
    platform::ui::DataGrid *grdOtvod = nullptr;
    QAction *acOtvAdd = nullptr, *acOtvDelete = nullptr, *acOtvEdit = nullptr;
    QGroupBox *pnlOtvod = nullptr;
    QComboBox *cbOtvInfection = nullptr, *cbOtvCause = nullptr;
    QCheckBox *chOtvAll = nullptr;             // "Все инфекции"
    platform::ui::NullableDateEdit *deOtvStart = nullptr, *deOtvEnd = nullptr;
    QPushButton *btnOtvSave = nullptr, *btnOtvCancel = nullptr;

    // Page "Информация".
    platform::db::ClientDataSet cdsAcc, cdsInfHad, cdsInfChoices;
    platform::ui::DataGrid *grdAcc = nullptr;   // "Учет"
    platform::ui::DataGrid *grdInfHad = nullptr; // "Перенесенные заболевания"
    QAction *acInfoAdd = nullptr, *acInfoDelete = nullptr, *acInfoConfirm = nullptr, *acInfoCancel = nullptr;

    // The list the list commands act on: the one that had the focus last.
    platform::ui::DataGrid *FocusedList() const { return m_focusedList; }
    void SetFocusedList(platform::ui::DataGrid *grid) { m_focusedList = grid; }

    bool EntryOpen() const;
    EntryMode Mode() const { return m_mode; }
    ExemptionMode OtvodMode() const;

    // Page "Карта".
    void AddClick();
    void EditClick();
    void DeleteClick();
    void GiveClick();
    void FindClick();
    void UnfilterClick();
    void TemplatesClick();
    void SaveClick();
    void CancelClick();
    // Entering "Дата".
    void DateEntered();
    void AddTemplateClick();
    void TemplateAddLineClick();
    void TemplateCloseClick();
    // Pages.
    void ShowPage(int index);
    // Page "Отводы".
    void OtvodAddClick();
    void OtvodEditClick();
    void OtvodDeleteClick();
    void OtvodSaveClick();
    void OtvodCancelClick();
    // Page "Информация".
    void InfoAddClick();
    void InfoDeleteClick();
    void InfoConfirmClick();
    void InfoCancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildCardPage(QWidget *page);
    void buildEntryPanel(QWidget *parent);
    void buildOtvodPage(QWidget *page);
    void buildInfoPage(QWidget *page);
    void openLookups();
    void openCardLists();
    void closeCardLists();
    void refreshCardLists();
    void placePlanPanel();
    void openEntry(EntryMode mode);
    void closeEntry();
    void clearEntry();
    void complexChanged(bool proposeKind);
    void prepChosen();
    void dateChanged();
    void resultChosen();
    void endToggled(bool on);
    void setCardCommands(bool enabled);
    void setInfoCommands(bool enabled);
    void closeOtvodPanel(bool discard);
    void leaveInfoPage();
    void pageChanged(int index);

    int m_patient = 0;
    int m_user = 0;
    EntryMode m_mode = EntryMode::Add;
    int m_editedIdit = 0;
    QVariantMap m_editedRead;  // the entry as read, for the save's comparison
    bool m_endTargetCleared = false;
    bool m_filling = false;
    int m_page = 0;
    QString m_otvodRefusal;  // the database's message of a refused exemption edit
    platform::ui::DataGrid *m_focusedList = nullptr;
};
