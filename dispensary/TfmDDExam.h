// The frame of the dispanserisation cards: the adult and children's card
// (TfmDD), the in-depth (TfmDD18) and the reproductive-health (TfmDDrz)
// cards. It holds the card list over FcdsDD (opened by the opener on the
// card's own table), the browse-state lock, the edit and delete rules, the
// doctor and LPU boxes with their checks, hints and pickers (activation runs
// again after each picker), the policy copy, making a card from the visit,
// the re-attach question on save, the close query and the print. A card
// gives its pages, its rows, its checks and its dates through the hooks.
#pragma once

#include "core/TDatamod.h"
#include "dispensary/DispCardRoutines.h"
#include "platform/ui/kit/Window.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <functional>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmDDExam : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    // One examination row of the in-depth and reproductive cards: caption,
    // date column, who and LPU columns (null for the doctors' own
    // examinations), deviation flag, heading group.
    struct Exam
    {
        const char *caption, *date, *who, *lpu, *flag;
        int group;  // 0 the doctor's examinations, 1 stage 1, 2 stage 2
        int panel;  // 0 every patient, 1 the women's panel, 2 the men's
    };

    // The one clock of the cards' "today" values (tests set it).
    static std::function<QDate()> Today;

    QTabWidget *pcDD = nullptr;
    QWidget *tsExam = nullptr, *tsResult = nullptr;
    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acList = nullptr, *acPrint = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;
    QLabel *laAge = nullptr, *laDoctor = nullptr;
    QWidget *pnWoman = nullptr, *pnMann = nullptr;
    QWidget *pnlList = nullptr;
    platform::ui::DataGrid *dbgList = nullptr;

    // The editor of a column (on the children's page with `children`;
    // nullptr when none), the diagnosis editors (1 to 3) and their names.
    QWidget *Control(const QString &column, bool children = false) const
    {
        return m_controls[children ? 1 : 0].value(column);
    }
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
    // Activation: run when shown and after every picker of the card.
    void FormActivate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acListExecute();
    void acSaveExecute();
    void acPrintExecute();
    void bCancelClick();
    void ListRowClicked();
    void UpdateActions() override;

    // The card's save checks; false with the message shown.
    virtual bool SaveChecks() = 0;

protected:
    TfmDDExam(TDatamod &dm, DispCardRoutines &routines, int cardType, QWidget *parent);
    // The window of the in-depth and reproductive cards, built by the card's
    // constructor once its rows are known; `deep` adds the saturation value
    // and the application date.
    void Build(const QList<Exam> &exams, bool deep);

    // ---- What the cards differ in ----
    virtual int AgePurpose() const = 0;  // the purpose warning below 18
    virtual void Activating() {}         // first of the activation
    // The pages at activation, after the age warning; by default the
    // purpose of the warning shows the examinations without the
    // UnmarkedControls.
    virtual void ShowPages(bool agePurpose);
    virtual QStringList UnmarkedControls() const { return {}; }
    // Activation leaves a name of a code not found as it was.
    virtual bool KeepsUnknownNames() const { return false; }
    // Before a new row is appended; false when no card is to be made.
    virtual bool StartNewCard(int purpose);
    virtual int NewCardType() const { return m_cardType; }
    virtual QStringList ZeroOnNewCard() const = 0;
    // The dates (and the visit's values) of a new card; DAT_E_DD already
    // holds the visit date.
    virtual void NewCardDates(const QDate &visitDate) = 0;
    virtual void NewCardMade() {}
    // Re-attached to the current visit: DAT_E_DD already holds its date.
    virtual void ReattachDates(int stage) = 0;
    // The filter on the visit's diagnoses (none when empty), on making a
    // card or on re-attaching it.
    virtual QString DiagnosisFilter(bool /*reattach*/) const { return {}; }
    // Re-attaching to a visit without diagnoses empties the first code.
    virtual bool ReattachEmptiesFirstDiagnosis() const { return false; }
    virtual void EditStarted() {}
    virtual void ListPages();
    // The values every save writes after the checks.
    virtual void SavingValues();
    virtual int PrintKind() const = 0;  // ddprint::CardPrintKind
    // The doctor's name beside the card's doctor box of this card's kind,
    // and all such names of the window.
    virtual QLabel *DoctorLabel() const { return laDoctor; }
    virtual QList<QLabel *> DoctorLabels() const { return {laDoctor}; }

    // Shared save checks of the in-depth and reproductive cards after their
    // own: dates, stage, result, health group, first diagnosis, the codes
    // stored, period 1, the group of dispensary observation, the year.
    bool CommonChecks(bool withDates);

    // ---- What the card reads ----
    QString EditorText(const QString &control) const;
    int Purpose() const;
    QDate VisitDate() const;
    int BirthYear() const;
    bool IsMan() const;
    bool Editing() const;
    void SetField(const QString &column, const QVariant &value);
    QVariant FieldValue(const QString &column) const;
    QDate FieldDate(const QString &column) const;
    void TakeInsurance();

    void Refuse(const QString &text, QWidget *focus = nullptr, QWidget *page = nullptr);
    void FocusLater(QWidget *target);
    void CloseWith(int result);
    void ShowAge(int year);
    // On leaving the date box of `column`: a date later than the end date
    // moves the end date.
    void MoveEndDateFrom(const QString &column);
    // The same once a date of `columns` is typed.
    void EndDateFollows(const QStringList &columns);
    void YearLeft();
    void ShowDiagnosisNames(bool clearMissing);
    void ShowDoctorName();
    void RefreshDiagnosisEditors();
    bool LocateDoctor(int code, QString *display, QString *surname = nullptr);
    bool LocateHospital(int code, QString *name);
    bool LocateIcd(const QString &code, QString *name);

    // ---- Building ----
    void MakeCommands();
    QToolButton *CommandButton(QAction *action);
    void MakeSaveButtons();
    // The card list panel added to `layout`: its grid named `gridName`, the
    // date column `dateWidth` wide.
    void MakeList(QBoxLayout *layout, const QString &gridName, int dateWidth);
    QWidget *Register(const QString &column, QWidget *w, bool children = false);
    platform::ui::NullableDateEdit *DateFor(QWidget *parent, const QString &column, bool children = false);
    QLineEdit *LineFor(QWidget *parent, const QString &column, int width = 50, bool children = false);
    // Whole numbers only (codes, years, heights): no conversion can fail.
    QLineEdit *NumberFor(QWidget *parent, const QString &column, int width = 50, bool children = false);
    QCheckBox *BoxFor(QWidget *parent, const QString &column, const QString &caption, bool children = false);
    QComboBox *ListFor(QWidget *parent, const QString &column, const QStringList &items, const QVariantList &codes,
                       bool children = false);
    // The code box of diagnosis `n` with its name label; the classifier is
    // offered on the children's page.
    QLineEdit *DiagnosisFor(QWidget *parent, int n, bool children = false);
    QCheckBox *DispensaryBox(int n, bool children = false) const { return m_du[children ? 1 : 0][n - 1]; }
    const QHash<QString, QWidget *> &Controls(bool children) const { return m_controls[children ? 1 : 0]; }
    void WireWho(QLineEdit *edit);
    void WireLpu(QLineEdit *edit);
    // The card's own doctor box; `checked` looks the code up on leaving.
    void WireCardDoctor(QLineEdit *edit, bool checked);
    void WirePolicyNumber(QWidget *number);
    // `work` once the focus has left `widget` for another field of the
    // window.
    void OnLeave(QWidget *widget, std::function<void()> work);

    TDatamod &m_dm;
    DispCardRoutines &m_routines;
    QList<QWidget *> m_editors;  // every data editor

private:
    bool Save();
    void SetEditorsEnabled(bool enabled);
    void TakeDiagnoses(const QString &filter, bool emptyFirst = false);
    int DiagnosisCount() const;
    QString ColumnOf(QWidget *edit) const;
    void PickDoctor(QLineEdit *edit, bool cardDoctor);
    void PickHospital(QLineEdit *edit);
    void PickDiagnosis(QLineEdit *edit, QLabel *name);
    bool CheckWho(QLineEdit *edit);
    bool CheckLpu(QLineEdit *edit);
    bool CheckCardDoctor(QLineEdit *edit);
    // The hint the mouse resting on a who or LPU box shows: the doctor or
    // the clinic of the code typed, none for a blank or unknown code.
    QString WhoHint(const QLineEdit *edit);
    QString LpuHint(const QLineEdit *edit);

    bool CloseQuery() override;
    void Showing() override;
    void Closed() override;

    const int m_cardType;
    TDatamod::PatientDataShown m_shown;
    bool m_activated = false;
    bool m_closing = false;  // a save, a delete or a cancel closes the window
    int m_workYear = 0;
    int m_cardAge = 0;
    QHash<QString, QWidget *> m_controls[2];  // the adult or only page, the children's
    QLineEdit *m_diag[2][3] = {};
    QLabel *m_diagName[2][3] = {};
    QCheckBox *m_du[2][3] = {};
};
