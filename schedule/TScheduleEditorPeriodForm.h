// "Вставка периода": the slots of one element's working day, a period cut
// into equal intervals or taken whole, with the flags reserved, published
// and special; in edit mode it only collects new flags for existing slots.
// OK inserts the period through the data layer of the editor that opened it
// (SPE_SCHEDULE_INSERT); a refusal is shown with the database's words and
// the dialog stays open.
#pragma once

#include <QDate>
#include <QDialog>
#include <QTime>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class ScheduleData;

// The last period's interval and end, remembered for the run: one pair for
// the dialogs opened from the weekly grid, one for the working-day editor.
// Zero at start.
extern QTime LastGridInterval;
extern QTime LastGridEndTime;
extern QTime LastDayInterval;
extern QTime LastDayEndTime;

class TScheduleEditorPeriodForm : public QDialog
{
    Q_OBJECT
public:
    // CreatePeriod: the labels, and the interval from the settings file
    // (00:15 by default). `runner` is the opening editor's data layer.
    TScheduleEditorPeriodForm(QWidget *owner, const QString &elementCaption, const QDate &workDate, int elementId,
                              ScheduleData &runner);

    int ElementId = 0;
    QDate WorkDate;
    bool EditMode = false;

    // Each argument a flag text ("1" ticks the box); start, end, the choice
    // and the interval are disabled, and OK only closes.
    void SetEditMode(const QString &special, const QString &internet, const QString &reserved);
    bool IsSpecial() const;
    bool IsInternet() const;
    bool IsReserved() const;
    QTime GetInterval() const;
    QTime GetEndTime() const;
    void SetInterval(const QTime &interval);
    // Also sets the end to start + interval.
    void SetStartTime(const QTime &start);

    QLabel *lbElement = nullptr;
    QLabel *lbDate = nullptr;
    QTimeEdit *dtpStart = nullptr;
    QTimeEdit *dtpEnd = nullptr;
    QRadioButton *rbSplit = nullptr;
    QRadioButton *rbWhole = nullptr;
    QLabel *lbInterval = nullptr;
    QTimeEdit *dtpInterval = nullptr;
    QCheckBox *cbReserve = nullptr;
    QCheckBox *cbInternet = nullptr;
    QCheckBox *cbSpecial = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

private:
    void okClicked();

    ScheduleData &m_runner;
};

// The editors' calling protocol: the dialog for the element and day, made to
// start where the last period of that editor ended and to last one interval
// when one is remembered; shown modally; its interval and end remembered
// whatever the result. The dialog's result.
int RunPeriodDialog(QWidget *owner, const QString &elementCaption, const QDate &workDate, int elementId,
                    ScheduleData &runner, QTime &lastInterval, QTime &lastEndTime);

// The date as the schedule's dialogs show it: "понедельник, 14 декабря 2026 г.".
QString ScheduleDateCaption(const QDate &date);
