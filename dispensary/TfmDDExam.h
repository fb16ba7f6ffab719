// The frame of the in-depth (TfmDD18) and the reproductive-health (TfmDDrz)
// dispanserisation cards: the card list over FcdsDD (opened by the opener
// on the card's own table), the browse-state lock, the edit and delete
// rules, the doctor and LPU boxes of the examination rows, the policy copy,
// the re-attach question on save and the print into "УДОГВН". A card
// gives its examination rows, its checks and its dates.
#pragma once

#include "core/TDatamod.h"
#include "dispensary/DispCardRoutines.h"
#include "platform/ui/kit/Window.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmDDExam : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    // One examination row: caption, date column, who and LPU columns (null
    // for the doctors' own examinations), deviation flag, heading group.
    struct Exam
    {
        const char *caption, *date, *who, *lpu, *flag;
        int group;  // 0 the doctor's examinations, 1 stage 1, 2 stage 2
        int panel;  // 0 every patient, 1 the women's panel, 2 the men's
    };

    // The one clock of the card's "today" values (tests set it).
    static std::function<QDate()> Today;

    QTabWidget *pcDD = nullptr;
    QWidget *tsExam = nullptr, *tsResult = nullptr;
    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acList = nullptr, *acPrint = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;
    QLabel *laAge = nullptr, *laDoctor = nullptr;
    QWidget *pnWoman = nullptr, *pnMann = nullptr;
    QWidget *pnlList = nullptr;
    platform::ui::DataGrid *dbgList = nullptr;

    QWidget *Control(const QString &column) const { return m_controls.value(column); }
    template <class T>
    T *ControlAs(const QString &column) const
    {
        return qobject_cast<T *>(Control(column));
    }
    QLineEdit *Diagnosis(int n) const { return n == 1 || n == 2 ? m_diag[n - 1] : nullptr; }

    int WorkYear() const { return m_workYear; }
    int CardAge() const { return m_cardAge; }

    void FormActivate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acListExecute();
    void acSaveExecute();
    void acPrintExecute();
    void bCancelClick();
    void UpdateActions() override;

protected:
    TfmDDExam(TDatamod &dm, DispCardRoutines &routines, int cardType, QWidget *parent);
    // Builds the window; called by the card's constructor once its rows are
    // known.
    // `deep` adds the saturation value and the application date.
    void Build(const QList<Exam> &exams, bool deep);

    // What the cards differ in.
    virtual int AgePurpose() const = 0;                 // the purpose warning below 18
    virtual QStringList UnmarkedControls() const = 0;  // hidden for that purpose
    virtual QStringList ZeroOnNewCard() const = 0;
    virtual void NewCardDates(const QDate &visitDate) = 0;
    virtual void ReattachDates(bool firstStages) = 0;
    virtual bool SaveChecks() = 0;                     // false with the message shown
    virtual void Activating() {}
    virtual int PrintKind() const = 0;                  // ddprint::CardPrintKind

    // Shared save checks after the card's own: dates, stage, result, health
    // group, first diagnosis, the codes stored, period 1, the group of
    // dispensary observation, the year warning.
    bool CommonChecks(bool withDates);

    QString EditorText(const QString &control) const;
    int Purpose() const;
    QDate VisitDate() const;
    int BirthYear() const;
    bool IsMan() const;
    bool Editing() const;
    void SetField(const QString &column, const QVariant &value);
    QVariant FieldValue(const QString &column) const;
    QDate FieldDate(const QString &column) const;
    void Refuse(const QString &text, QWidget *focus = nullptr, QWidget *page = nullptr);
    // On leaving the date box of `column`: a date later than the end date
    // moves the end date.
    void MoveEndDateFrom(const QString &column);
    QWidget *Register(const QString &column, QWidget *w);
    platform::ui::NullableDateEdit *DateFor(QWidget *parent, const QString &column);
    QLineEdit *LineFor(QWidget *parent, const QString &column, int width = 50);
    QCheckBox *BoxFor(QWidget *parent, const QString &column, const QString &caption);
    QComboBox *ListFor(QWidget *parent, const QString &column, const QStringList &items, const QVariantList &codes);

    TDatamod &m_dm;
    DispCardRoutines &m_routines;

private:
    bool Save();
    void SetEditorsEnabled(bool enabled);
    void ShowNames();
    void TakeInsurance();
    void TakeDiagnoses();
    bool LocateDoctor(int code, QString *display, QString *surname = nullptr);
    bool LocateHospital(int code, QString *name);
    void WireWho(QLineEdit *edit);
    void WireLpu(QLineEdit *edit);
    void YearLeft();

    bool CloseQuery() override;
    void Showing() override;
    void Closed() override;

    const int m_cardType;
    TDatamod::PatientDataShown m_shown;
    bool m_activated = false;
    bool m_closing = false;
    int m_workYear = 0;
    int m_cardAge = 0;
    QHash<QString, QWidget *> m_controls;
    QList<QWidget *> m_editors;
    QLineEdit *m_diag[2] = {};
    QLabel *m_diagName[2] = {};
};
