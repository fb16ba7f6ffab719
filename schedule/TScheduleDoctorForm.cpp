/*
 * Shows one doctor's day list in a modal window and reminds him on the full minute when a booked
 * patient is due. ShowDoctorSchedule sets the user and element ids and runs the dialog; showing it
 * runs Prepare, which fills the list through ShowDay, and then starts the timer. A change of day
 * goes through ShowDay, which limits the date and reopens Slots, after which UpdateCommands sets
 * the patient commands from the row under the cursor. The commands that open the booking window
 * stop the timer first, so that a reminder can't move the cursor meanwhile.
 */
#include "schedule/TScheduleDoctorForm.h"

#include "schedule/ScheduleClock.h"
#include "schedule/ScheduleCommands.h"
#include "schedule/ScheduleData.h"
#include "schedule/SchedulePrint.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleColorForm.h"
#include "schedule/TScheduleDoctorSettingsForm.h"
#include "schedule/TScheduleRegistratorForm.h"

#include "core/ApplicationError.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;

// Set by ShowDoctorSchedule for the life of its form and cleared by the form's destructor, so it
// is null again once that call returns.
TScheduleDoctorForm *CurrentScheduleDoctor = nullptr;

namespace {

// An empty id with a name counts as a gap; an id with a name is a booking, and a row with neither
// is a free slot.
bool isGapRow(const ClientDataSet &rows, int row)
{
    return ScheduleRowText(rows, row, QStringLiteral("ID_PATIENT")).isEmpty()
        && !ScheduleRowText(rows, row, QStringLiteral("PATIENT_NAME")).isEmpty();
}

QString clockText(const QDateTime &now)
{
    return now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

} // namespace

TScheduleDoctorForm::TScheduleDoctorForm(QWidget *owner, ScheduleData &data) : QDialog(owner), m_data(data)
{
    setObjectName(QStringLiteral("ScheduleDoctorForm"));
    setWindowTitle(QStringLiteral("Расписание приёма"));

    Slots = new ClientDataSet(this);
    Slots->setObjectName(QStringLiteral("cdsDoctor"));
    lbElement = new QLabel(this);
    lbElement->setObjectName(QStringLiteral("lbElement"));
    dtpDate = platform::ui::kit::longDatePicker(this, "dtpDate");

    DBGrid = new platform::ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order of the tests matters. A blocked row is Lock even if it holds a patient, and the
    // gap test must precede the last line, because a gap has an empty ID_PATIENT too and would
    // otherwise be painted as Free.
    m_delegate = new ScheduleGridDelegate(
        DBGrid,
        [](const ClientDataSet &rows, int row) -> std::optional<ScheduleColorKey> {
            if (ScheduleRowText(rows, row, QStringLiteral("BLOCKED")) == QLatin1String("1"))
                return ScheduleColorKey::Lock;
            if (isGapRow(rows, row))
                return ScheduleColorKey::Empty;
            return ScheduleRowText(rows, row, QStringLiteral("ID_PATIENT")).isEmpty() ? ScheduleColorKey::Free
                                                                                     : ScheduleColorKey::Busy;
        },
        true);
    DBGrid->setItemDelegate(m_delegate);
    DBGrid->setDataSet(Slots);
    DBGrid->gridModel()->setColumns({{QStringLiteral("START_TIME"), QStringLiteral("Начало")},
                                     {QStringLiteral("END_TIME"), QStringLiteral("Конец")},
                                     {QStringLiteral("DIFF_TIME"), QStringLiteral("Интервал")},
                                     {QStringLiteral("PATIENT_NAME"), QStringLiteral("Пациент")},
                                     {QStringLiteral("USER_NAME"), QStringLiteral("Регистратор")}});

    // The lambdas read m_earliest and m_latest when the command runs, so Home and End follow the
    // range set by the latest ShowDay.
    acFirst = scheduleCommand(this, "acFirst", QStringLiteral("Первый"), Qt::Key_Home, [this] { ShowDay(m_earliest); });
    acPrior = scheduleCommand(this, "acPrior", QStringLiteral("Предыдущий"), Qt::Key_PageUp,
                              [this] { ShowDay(ShownDate().addDays(-1)); });
    acNext = scheduleCommand(this, "acNext", QStringLiteral("Следующий"), Qt::Key_PageDown,
                             [this] { ShowDay(ShownDate().addDays(1)); });
    acLast = scheduleCommand(this, "acLast", QStringLiteral("Последний"), Qt::Key_End, [this] { ShowDay(m_latest); });
    acShow = scheduleCommand(this, "acShow", QStringLiteral("Показать"), Qt::Key_Return, [this] {
        // The id is read before accept(), because accepting hides the window and hideEvent then
        // passes Slots to closeScheduleList.
        ChosenPatientId = currentPatient();
        accept();
    });
    acRebook = scheduleCommand(this, "acRebook", QStringLiteral("Перезаписать..."), Qt::Key_Insert,
                               [this] { rebook(); });
    acMove = scheduleCommand(this, "acMove", QStringLiteral("Перенести..."), Qt::Key_Delete, [this] { moveBooking(); });
    acRefresh = scheduleCommand(this, "acRefresh", QStringLiteral("Обновить"), Qt::Key_F5, [this] { RefreshList(); });
    acColor = scheduleCommand(this, "acColor", QStringLiteral("Цвет..."), Qt::Key_F9, [this] {
        TScheduleColorForm colors(this);
        colors.exec();
        // Done however the dialog closed, since its reset takes effect without "ОК".
        RefreshList();
    });
    acSettings = scheduleCommand(this, "acSettings", QStringLiteral("Установки..."), Qt::Key_F12, [this] {
        TScheduleDoctorSettingsForm settings(this);
        settings.exec();
        LoadSettings();
    });
    acHelp = scheduleCommand(this, "acHelp", QStringLiteral("Вызов справки"), Qt::Key_F1,
                             [this] { ShowScheduleHelp(objectName()); });

    auto *menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu"));
    menu->addMenu(QStringLiteral("День"))->addActions({acFirst, acPrior, acNext, acLast});
    menu->addMenu(QStringLiteral("Пациент"))->addActions({acShow, acRebook, acMove});
    menu->addMenu(QStringLiteral("Вид"))->addActions({acRefresh, acColor, acSettings});
    menu->addMenu(QStringLiteral("Помощь"))->addAction(acHelp);

    btnPrint = new QPushButton(QStringLiteral("Печать"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    // Prints the rows already loaded in Slots, under the date and element name on screen; nothing
    // is reread for it.
    connect(btnPrint, &QPushButton::clicked, this,
            [this] { ShowPrinted(PrintScheduleList(this, ScheduleQueuePrint(ShownDate(), lbElement->text(), *Slots))); });

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    lbClock = new QLabel(StatusBar);
    lbClock->setObjectName(QStringLiteral("lbClock"));
    StatusBar->addWidget(lbClock);

    auto *top = new QHBoxLayout;
    top->addWidget(lbElement, 1);
    top->addWidget(dtpDate);
    top->addWidget(btnPrint);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addLayout(top);
    layout->addWidget(DBGrid, 1);
    layout->addWidget(StatusBar);

    // ShowDay itself changes the picker, so without the m_opening test each change would call
    // ShowDay again from inside ShowDay.
    connect(dtpDate, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!m_opening)
            ShowDay(d);
    });
    connect(Slots, &ClientDataSet::scrolled, this, &TScheduleDoctorForm::UpdateCommands);
    platform::ui::kit::onDoubleClick(DBGrid->viewport(), [this] {
        runScheduleCommand(acShow);
        return true;
    });

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TScheduleDoctorForm::Tick);

    resize(640, 480);
    // Slots is not open yet, so this leaves the three patient commands disabled until Prepare
    // loads a list.
    UpdateCommands();
}

TScheduleDoctorForm::~TScheduleDoctorForm()
{
    // The comparison keeps a form from clearing the pointer when it already refers to another
    // form.
    if (CurrentScheduleDoctor == this)
        CurrentScheduleDoctor = nullptr;
}

// Needs ElementId to be set. One clock reading serves for the day, the search for the next slot
// and the clock label, so the three agree even at midnight. If NextStart gives an invalid time,
// the cursor stays where opening the list left it.
void TScheduleDoctorForm::Prepare()
{
    lbElement->setText(m_data.ElementSubject(ElementId));
    const QDateTime now = ScheduleNow();
    ShowDay(now.date());
    const QTime next = m_data.NextStart(ElementId, now.date(), now.time());
    if (next.isValid())
        Slots->Locate(QStringLiteral("START_TIME"), next);
    LoadSettings();
    lbClock->setText(clockText(now));
    UpdateCommands();
}

// Copies the stored choices into the form, so that Tick tests two flags each second and does not
// read the settings again. It has to be called after the settings dialog for a change to take
// effect.
void TScheduleDoctorForm::LoadSettings()
{
    const ScheduleDoctorSettings settings = ReadScheduleDoctorSettings();
    MoveToPatient = settings.move;
    WarnOfReception = settings.warn;
}

QDate TScheduleDoctorForm::ShownDate() const
{
    return dtpDate->date();
}

// The loop length and the current week are read on each call, so the limits stay current. With a
// loop of 2 and Monday the 3rd, the range ends 7 * 2 - 1 = 13 days later, on Sunday the 16th, and
// a request for the 20th shows the 16th.
void TScheduleDoctorForm::ShowDay(const QDate &day)
{
    const int loop = m_data.ReadLoop();
    m_earliest = ScheduleMonday(ScheduleToday());
    m_latest = m_earliest.addDays(7 * loop - 1);
    const QDate date = std::clamp(day, m_earliest, m_latest);
    // Both setters can emit dateChanged, which the flag mutes. The range goes first, because the
    // picker holds a date within the limits in force at that moment.
    m_opening = true;
    dtpDate->setDateRange(m_earliest, m_latest);
    dtpDate->setDate(date);
    m_opening = false;
    acFirst->setEnabled(date > m_earliest);
    acPrior->setEnabled(date > m_earliest);
    acNext->setEnabled(date < m_latest);
    acLast->setEnabled(date < m_latest);
    openList(date);
}

void TScheduleDoctorForm::openList(const QDate &day)
{
    reopenScheduleList(DBGrid, *Slots, [&] { m_data.OpenDoctorDay(*Slots, ElementId, day); });
    UpdateCommands();
}

// Keeps the cursor by row number, not by slot: from row 9 it goes to row 7 if the new list has
// only 7 rows. RecNo counts from 1, so 0 stands for no position to restore.
void TScheduleDoctorForm::RefreshList()
{
    const int recNo = Slots->Active() ? Slots->RecNo() : 0;
    openList(ShownDate());
    if (recNo > 0 && !Slots->IsEmpty())
        Slots->SetRecNo(std::min(recNo, Slots->RecordCount()));
    UpdateCommands();
}

QTime TScheduleDoctorForm::currentStart() const
{
    return Slots->FieldByName(QStringLiteral("START_TIME")).AsTime();
}

// An empty id converts to 0, which is also the value ShowDoctorSchedule returns when nobody was
// chosen.
int TScheduleDoctorForm::currentPatient() const
{
    return scheduleText(*Slots, QStringLiteral("ID_PATIENT")).toInt();
}

void TScheduleDoctorForm::UpdateCommands()
{
    const bool patient = Slots->Active() && !Slots->IsEmpty()
                      && !scheduleText(*Slots, QStringLiteral("ID_PATIENT")).isEmpty();
    acShow->setEnabled(patient);
    acRebook->setEnabled(patient);
    bool notBegun = false;
    if (patient) {
        const QDateTime now = ScheduleNow();
        // A booking can be moved only while it has not begun. For a slot today at 10:00 this is
        // true at 09:59 and false at 10:01; a later day passes whatever the hour, and an earlier
        // one fails.
        notBegun = ShownDate() > now.date() || (ShownDate() == now.date() && now.time() <= currentStart());
    }
    acMove->setEnabled(patient && notBegun);
}

ScheduleCellLook TScheduleDoctorForm::CellLook(int row, int column) const
{
    return m_delegate->CellLook(DBGrid->model()->index(row, column));
}

void TScheduleDoctorForm::Tick()
{
    const QDateTime now = ScheduleNow();
    lbClock->setText(clockText(now));
    // The clock label changes every second, but the database is asked only in second 0, and only
    // if at least one reminder is on.
    if (now.time().second() != 0 || !(MoveToPatient || WarnOfReception))
        return;
    // No second reminder may start inside the first.
    Timer->stop();
    try {
        const QDate today = now.date();
        // Seconds and milliseconds are dropped so that the time can equal a slot's start:
        // 10:30:00.412 becomes 10:30.
        const QTime minute(now.time().hour(), now.time().minute());
        if (!m_data.SlotPatient(ElementId, today, minute).isNull()) {
            if (MoveToPatient) {
                // The day is reopened only if another one is on screen; otherwise the search runs
                // on the rows already loaded.
                if (ShownDate() != today)
                    ShowDay(today);
                Slots->Locate(QStringLiteral("START_TIME"), minute);
                UpdateCommands();
                DBGrid->setFocus();
            }
            if (WarnOfReception)
                ShowInfoMessage(QStringLiteral("Наступило время очередного приёма!"));
        }
    } catch (const std::exception &e) {
        // Caught here so that a failed query does not skip the restart of the timer below.
        ShowApplicationError(e);
    }
    Timer->start();
}

// The timer stops before the patient is read, since a reminder could move the cursor to another
// row. It is restarted on both ways out, and an exception goes on to the caller.
void TScheduleDoctorForm::rebook()
{
    Timer->stop();
    const int patient = currentPatient();
    try {
        ShowScheduleRegistrator(this, patient, UserId, m_data);
    } catch (...) {
        Timer->start();
        throw;
    }
    Timer->start();
}

void TScheduleDoctorForm::moveBooking()
{
    // Patient, day and start are copied while the timer is stopped, because they are needed again
    // after the booking window closes, to put the booking back.
    Timer->stop();
    const int patient = currentPatient();
    const QDate day = ShownDate();
    const QTime start = currentStart();
    ChosenPatientId = patient;
    try {
        // The slot is freed first; a refused re-booking leaves it free with
        // the refusal shown.
        m_data.Cancel(ElementId, day, start, patient, UserId);
        // A false result means no new booking was made, so the patient gets his old slot back.
        if (!ShowScheduleRegistrator(this, patient, UserId, m_data))
            m_data.Book(ElementId, day, start, patient, UserId);
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
    Timer->start();
    RefreshList();
}

void TScheduleDoctorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window. Running Prepare then would throw the doctor back to today.
    if (event->spontaneous())
        return;
    RestoreFormBounds(this);
    Prepare();
    Timer->start();
}

void TScheduleDoctorForm::hideEvent(QHideEvent *event)
{
    // The list is closed and the bounds are saved only when the program hides the window, so a
    // minimised one keeps its list.
    if (!event->spontaneous()) {
        closeScheduleList(DBGrid, *Slots);
        SaveFormBounds(this);
    }
    QDialog::hideEvent(event);
}

int ShowDoctorSchedule(QWidget *owner, int userId, ScheduleData &data)
{
    try {
        TScheduleDoctorForm form(owner, data);
        CurrentScheduleDoctor = &form;
        if (WorkstationDateDiffers(data, ScheduleToday()))
            return 0;
        form.UserId = userId;
        const auto element = data.UserElement(userId);
        if (!element) {
            ShowErrorMessage(QStringLiteral("Вам не назначено персональное расписание!\r\n\r\nЕсли Вы считаете это "
                                            "неправильным, обратитесь\r\nк системному администратору."));
            return 0;
        }
        // Must be set before exec(), whose show event runs Prepare with it.
        form.ElementId = *element;
        // ChosenPatientId is also set by moveBooking, so it counts only after "Показать" has
        // accepted the dialog.
        return form.exec() == QDialog::Accepted ? form.ChosenPatientId : 0;
    } catch (const std::exception &e) {
        ShowApplicationError(e);
        return 0;
    }
}
