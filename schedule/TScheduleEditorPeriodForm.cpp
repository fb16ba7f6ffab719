/*
 * Collects a time span, an optional cutting interval and three flags for one element and day, and
 * hands them to ScheduleData::InsertPeriod once OK finds them valid. RunPeriodDialog drives the
 * form: it builds it, loads the remembered interval and end, runs it modally and stores both back
 * into its caller's variables. Inside the form the widgets are the state and signal handlers keep
 * them consistent, so okClicked judges by what is ticked and what is enabled. SetEditMode turns
 * the same form into a flag picker that inserts nothing and is read through its getters.
 */
#include "schedule/TScheduleEditorPeriodForm.h"

#include "schedule/ScheduleData.h"
#include "schedule/ScheduleShared.h"

#include "core/ApplicationError.h"
#include "platform/db/Errors.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QVBoxLayout>

// A zero interval means that nothing is remembered yet; RunPeriodDialog tests the interval alone,
// not the end time.
QTime LastGridInterval(0, 0);
QTime LastGridEndTime(0, 0);
QTime LastDayInterval(0, 0);
QTime LastDayEndTime(0, 0);

namespace {

// Drops seconds and milliseconds, so that checks and stored times use only what the HH:mm pickers
// show: 08:15:30 becomes 08:15.
QTime toMinutes(const QTime &t)
{
    return QTime(t.hour(), t.minute());
}

QTimeEdit *timePicker(QWidget *parent, const char *name)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The locale is given explicitly, so day and month names are Russian whatever the system's
// language is.
QString ScheduleDateCaption(const QDate &date)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date, QStringLiteral("dddd, d MMMM yyyy"))
        + QStringLiteral(" г.");
}

TScheduleEditorPeriodForm::TScheduleEditorPeriodForm(QWidget *owner, const QString &elementCaption,
                                                     const QDate &workDate, int elementId, ScheduleData &runner)
    : QDialog(owner), ElementId(elementId), WorkDate(workDate), m_runner(runner)
{
    setObjectName(QStringLiteral("ScheduleEditorPeriodForm"));
    setWindowTitle(QStringLiteral("Вставка периода"));

    lbElement = new QLabel(elementCaption, this);
    lbElement->setObjectName(QStringLiteral("lbElement"));
    lbDate = new QLabel(ScheduleDateCaption(workDate), this);
    lbDate->setObjectName(QStringLiteral("lbDate"));

    auto *period = new QGroupBox(QStringLiteral("Период"), this);
    period->setObjectName(QStringLiteral("gbPeriod"));
    dtpStart = timePicker(period, "dtpStart");
    dtpEnd = timePicker(period, "dtpEnd");
    rbSplit = new QRadioButton(QStringLiteral("Разбить на интервалы"), period);
    rbSplit->setObjectName(QStringLiteral("rbSplit"));
    rbWhole = new QRadioButton(QStringLiteral("Период целиком"), period);
    rbWhole->setObjectName(QStringLiteral("rbWhole"));
    lbInterval = new QLabel(QStringLiteral("Интервал:"), period);
    lbInterval->setObjectName(QStringLiteral("lbInterval"));
    dtpInterval = timePicker(period, "dtpInterval");
    auto *periodLayout = new QFormLayout(period);
    periodLayout->addRow(QStringLiteral("Начало:"), dtpStart);
    periodLayout->addRow(QStringLiteral("Конец:"), dtpEnd);
    periodLayout->addRow(rbSplit);
    periodLayout->addRow(rbWhole);
    periodLayout->addRow(lbInterval, dtpInterval);

    cbReserve = new QCheckBox(QStringLiteral("Зарезервировать (только для этого элемента)"), this);
    cbReserve->setObjectName(QStringLiteral("cbReserve"));
    cbInternet = new QCheckBox(QStringLiteral("Отобразить в интернет"), this);
    cbInternet->setObjectName(QStringLiteral("cbInternet"));
    cbSpecial = new QCheckBox(QStringLiteral("Особенность"), this);
    cbSpecial->setObjectName(QStringLiteral("cbSpecial"));

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbElement);
    layout->addWidget(lbDate);
    layout->addWidget(period);
    layout->addWidget(cbReserve);
    layout->addWidget(cbInternet);
    layout->addWidget(cbSpecial);
    layout->addLayout(buttons);

    // The start past the end carries the end along; the end before the
    // start goes back to the start.
    connect(dtpStart, &QTimeEdit::timeChanged, this, [this](QTime start) {
        // Setting the end fires the end handler below, which finds both times equal and stops
        // there.
        if (start > dtpEnd->time())
            dtpEnd->setTime(start);
    });
    connect(dtpEnd, &QTimeEdit::timeChanged, this, [this](QTime end) {
        // The correction fires this same handler once more, now with end equal to start, so it
        // does not loop. Together the two handlers keep the end from lying before the start.
        if (end < dtpStart->time())
            dtpEnd->setTime(dtpStart->time());
    });
    connect(rbSplit, &QRadioButton::toggled, this, [this](bool split) {
        // okClicked reads the enabled state of dtpInterval as the choice between split and whole,
        // so this handler must go on setting it.
        lbInterval->setEnabled(split);
        dtpInterval->setEnabled(split);
    });
    // A reserved slot is not published: the box goes off, and comes back
    // ticked but still disabled when the reserve is taken away.
    connect(cbReserve, &QCheckBox::toggled, this, [this](bool reserved) {
        // Only the enabled state changes here; the tick stays, which is why okClicked tests both
        // before it passes the published flag.
        if (reserved)
            cbInternet->setEnabled(false);
        else
            cbInternet->setChecked(true);
    });
    connect(cbSpecial, &QCheckBox::toggled, this, [this](bool special) {
        if (special) {
            // The order matters: unticking a set reserve box runs the handler above, which ticks
            // cbInternet, so cbInternet has to be cleared after it.
            cbReserve->setChecked(false);
            cbInternet->setChecked(false);
        }
    });
    connect(btnOK, &QPushButton::clicked, this, &TScheduleEditorPeriodForm::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowScheduleHelp(objectName()); });
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, btnHelp, &QPushButton::click);

    const QTime interval = ReadScheduleInterval();
    dtpInterval->setTime(interval);
    dtpStart->setTime(QTime(8, 0));
    // With an interval of 00:15 the dialog opens at 08:00 to 08:15.
    dtpEnd->setTime(QTime(8, 0).addSecs(QTime(0, 0).secsTo(interval)));
    cbInternet->setChecked(true);
    // Both radio buttons start unticked, so this fires toggled and brings the interval controls
    // into line with the choice.
    rbSplit->setChecked(true);
}

// Meant to be called before the dialog is shown. Any text other than "1" clears its box.
void TScheduleEditorPeriodForm::SetEditMode(const QString &special, const QString &internet, const QString &reserved)
{
    for (QWidget *w : std::initializer_list<QWidget *>{dtpStart, dtpEnd, rbSplit, rbWhole, lbInterval, dtpInterval})
        w->setEnabled(false);
    // The special box is set last, so its handler has the final word: with all three flags "1",
    // reserve and internet are ticked first and then cleared, and only special stays ticked.
    cbReserve->setChecked(reserved == QLatin1String("1"));
    cbInternet->setChecked(internet == QLatin1String("1"));
    cbSpecial->setChecked(special == QLatin1String("1"));
    EditMode = true;
}

bool TScheduleEditorPeriodForm::IsSpecial() const
{
    return cbSpecial->isChecked();
}

// Reports the tick alone, even when the box is disabled; okClicked adds the enabled test itself.
bool TScheduleEditorPeriodForm::IsInternet() const
{
    return cbInternet->isChecked();
}

bool TScheduleEditorPeriodForm::IsReserved() const
{
    return cbReserve->isChecked();
}

QTime TScheduleEditorPeriodForm::GetInterval() const
{
    return dtpInterval->time();
}

QTime TScheduleEditorPeriodForm::GetEndTime() const
{
    return dtpEnd->time();
}

void TScheduleEditorPeriodForm::SetInterval(const QTime &interval)
{
    dtpInterval->setTime(interval);
}

// Uses the interval now in the picker, so SetInterval has to come first.
void TScheduleEditorPeriodForm::SetStartTime(const QTime &start)
{
    // The start goes first, because an end earlier than the old start would be pushed back to it.
    // Moving from 08:00 to 07:00 with 00:15, the end 07:15 is accepted only once the start is
    // 07:00. addSecs wraps at midnight: 23:50 plus 00:15 gives 00:05, which the end handler turns
    // into 23:50.
    dtpStart->setTime(start);
    dtpEnd->setTime(start.addSecs(QTime(0, 0).secsTo(dtpInterval->time())));
}

// Checks the entries, inserts the period and closes the dialog only on success; each failed check
// shows a message and returns with the entries kept.
void TScheduleEditorPeriodForm::okClicked()
{
    if (EditMode) {
        accept();
        return;
    }
    const QTime start = toMinutes(dtpStart->time());
    const QTime end = toMinutes(dtpEnd->time());
    const QTime interval = toMinutes(dtpInterval->time());
    // Testing for equality is enough, since the picker handlers keep the end from preceding the
    // start.
    if (start == end) {
        ShowErrorMessage(QStringLiteral("Период слишком мал!"));
        return;
    }
    const bool split = dtpInterval->isEnabled();
    if (split) {
        if (interval < QTime(0, 1)) {
            ShowErrorMessage(QStringLiteral("Интервал слишком мал!"));
            return;
        }
        // Compared in seconds: 08:00 to 08:20 is 1200, so an interval of 00:30 (1800) is refused
        // and 00:15 (900) passes, although it does not divide the period evenly.
        if (QTime(0, 0).secsTo(interval) > start.secsTo(end)) {
            ShowErrorMessage(QStringLiteral("Интервал больше периода!"));
            return;
        }
    }
    try {
        // A whole period is passed as a null QTime in place of the interval. A disabled internet
        // box counts as "0" even when it is ticked.
        m_runner.InsertPeriod(ElementId, WorkDate, start, end, split ? interval : QTime(), flag(IsReserved()),
                              flag(IsInternet() && cbInternet->isEnabled()), flag(IsSpecial()));
    } catch (const platform::db::Error &e) {
        ShowErrorMessage(e.message());
        return;
    } catch (const std::exception &e) {
        ShowApplicationError(e);
        return;
    }
    accept();
}

int RunPeriodDialog(QWidget *owner, const QString &elementCaption, const QDate &workDate, int elementId,
                    ScheduleData &runner, QTime &lastInterval, QTime &lastEndTime)
{
    TScheduleEditorPeriodForm dialog(owner, elementCaption, workDate, elementId, runner);
    if (lastInterval > QTime(0, 0)) {
        // The interval is set before the start, since SetStartTime derives the end from it: a
        // remembered 00:20 and 10:00 open the dialog at 10:00 to 10:20.
        dialog.SetInterval(lastInterval);
        dialog.SetStartTime(lastEndTime);
    }
    const int result = dialog.exec();
    // Read after any result, so a dialog cancelled while showing 08:00 to 08:15 still makes the
    // next one start at 08:15.
    lastInterval = dialog.GetInterval();
    lastEndTime = dialog.GetEndTime();
    return result;
}
