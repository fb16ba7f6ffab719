// "Карта учета диспансеризации": the adult and children's dispanserisation
// card over the data module's FcdsDD (the patient's PAT_KARTA_DD rows, opened
// by the opener in RegisterDispensary.cpp). The visit's purpose chooses the
// kind and the pages: 17 adults' dispanserisation (stages 1 and 2), 7 and 11
// preventive examination (stage 1), 13 and 14 the children's card. The card
// reads the open visit editor through links::VisitEditorText and the current
// rows of cdsVisit, cdsPatient and cdsDiseases. Making and editing a card
// need VISITS_EDIT; a card of another visit may be re-attached on save.
#pragma once

#include "core/TDatamod.h"
#include "dispensary/DispCardRoutines.h"
#include "dispensary/DispCardRules.h"
#include "platform/ui/kit/Window.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmDD : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmDD(TDatamod &dm, DispCardRoutines &routines, QWidget *parent = nullptr);
    ~TfmDD() override;

    // The one clock of the card's "today" values (tests set it).
    static std::function<QDate()> Today;

    QTabWidget *pcDD = nullptr;
    QWidget *tsEtap1 = nullptr, *tsEtap2 = nullptr, *tsResult = nullptr, *tsChild = nullptr;
    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acList = nullptr, *acPrint = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;
    QLabel *laAge = nullptr;
    QLabel *laDoctor = nullptr, *laDoctorChild = nullptr;
    QWidget *pnlList = nullptr;
    platform::ui::DataGrid *dbgList = nullptr;

    // The editor of a column on the adult pages or on the children's page
    // (nullptr when none), the diagnosis editors (1 to 3) and their names.
    QWidget *Control(const QString &column, bool children = false) const;
    template <class T>
    T *ControlAs(const QString &column, bool children = false) const
    {
        return qobject_cast<T *>(Control(column, children));
    }
    QLineEdit *Diagnosis(int n, bool children = false) const;
    QLabel *DiagnosisName(int n, bool children = false) const;

    int WorkYear() const { return m_workYear; }
    int CardAge() const { return m_cardAge; }

    // ---- Handlers ----
    // Activation: run when shown and after every picker or list of the card.
    void FormActivate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acListExecute();
    void acPrintExecute();
    void acSaveExecute();
    void bCancelClick();
    void ListRowClicked();
    void UpdateActions() override;

    // The save checks of the page active now; false with the message shown.
    bool SaveChecks();

protected:
    void Showing() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    struct Row
    {
        const dispcard::ExamRow *exam = nullptr;
        platform::ui::NullableDateEdit *date = nullptr;
        QLineEdit *who = nullptr;
        QLineEdit *lpu = nullptr;
        QCheckBox *flag = nullptr;
        QLabel *caption = nullptr;
    };

    // Building (TfmDDPages.cpp).
    void BuildWindow();
    QWidget *BuildStagePage(dispcard::Page page);
    QWidget *BuildResultsPage();
    QWidget *BuildChildPage();
    platform::ui::NullableDateEdit *dateFor(QWidget *parent, const QString &column, bool children);
    QLineEdit *lineFor(QWidget *parent, const QString &column, bool children, int width = 50);
    QLineEdit *numberFor(QWidget *parent, const QString &column, bool children, int width = 50);
    QCheckBox *boxFor(QWidget *parent, const QString &column, const QString &caption, bool children);
    QComboBox *listFor(QWidget *parent, const QString &column, const QStringList &items,
                       const QList<int> &codes, bool children);
    QLineEdit *diagnosisFor(QWidget *parent, int n, bool children);
    void WireRow(Row &row, bool children);
    void WireEditors();

    // Behaviour (TfmDD.cpp).
    QString EditorText(const QString &control) const;
    int Purpose() const;
    int BirthYear() const;
    bool IsMan() const;
    QDate VisitDate() const;
    int CurrentVisitId() const;
    void SetEditorsEnabled(bool enabled);
    void ShowPagesOfKind(int kind);
    void ShowOnly(std::initializer_list<QWidget *> pages, QWidget *active);
    void ApplyPreventiveMarks(bool preventive);
    void ShowDiagnosisNames(bool clearMissing);
    void ShowDoctorName();
    void RefreshDiagnosisEditors();
    void TakeInsurance();
    void TakeDiagnoses(const QString &filter);
    void WriteDiagnoses(bool children);
    bool CanEdit() const;
    bool Editing() const;
    void SetField(const QString &column, const QVariant &value);
    QVariant FieldValue(const QString &column) const;
    QDate FieldDate(const QString &column) const;
    void RefreshAll();
    void AgeFromYear(int year);
    bool Save();

    // Pickers and the checks on leaving (TfmDDChecks.cpp).
    void PickDoctor(QLineEdit *edit, bool cardDoctor);
    void PickHospital(QLineEdit *edit);
    void PickDiagnosis(QLineEdit *edit, QLabel *name);
    bool LocateDoctor(int code, QString *display, QString *surname = nullptr);
    bool LocateHospital(int code, QString *name);
    bool LocateIcd(const QString &code, QString *name);
    bool CheckWho(QLineEdit *edit);
    bool CheckLpu(QLineEdit *edit);
    bool CheckCardDoctor(QLineEdit *edit);
    void RefreshWhoHint(QLineEdit *edit);
    void RefreshLpuHint(QLineEdit *edit);
    void FlagLeft(const Row &row, QCheckBox *flag);
    void DateLeft(const Row &row);
    void MarkYear2000(platform::ui::NullableDateEdit *date);
    void DispensaryHint(int n);
    void ChildDiagnosisLeft(int n);
    void KindLeft(QLineEdit *edit, bool children);
    void YearLeft();
    void BodyMassIndex();
    void Refuse(const QString &text, QWidget *focus = nullptr, QWidget *page = nullptr);
    void Later(QWidget *target);

    TDatamod &m_dm;
    DispCardRoutines &m_routines;
    TDatamod::PatientDataShown m_shown;
    bool m_activated = false;
    bool m_closing = false;     // a save or a cancel closes the window
    bool m_allPages = false;    // purpose 11 before a card is chosen
    int m_workYear = 0;
    int m_cardAge = 0;
    QList<Row> m_adultRows, m_childRows;
    QHash<QString, QWidget *> m_adult, m_child;
    QList<QWidget *> m_editors;          // every data editor
    QHash<QWidget *, bool> m_preventive; // the preventive-exam mark
    QLineEdit *m_diag[2][3] = {};
    QLabel *m_diagName[2][3] = {};
    QCheckBox *m_du[2][3] = {};
};
