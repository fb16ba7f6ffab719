/*
 * Runs the booking window for one patient: Master lists the chosen day's elements, Detail the
 * slots of the current Master row. Control flows from ShowDay through openMaster and masterMoved
 * to UpdateCommands, which enables the slot commands from the current rows. Booking, cancelling
 * and confirming go to ScheduleData and end in RefreshLists, as does each timer tick, so rows are
 * reopened all the time and positions are restored by key values. m_opening mutes widget and
 * dataset signals while the code itself moves them. The ids must be set before the form is shown,
 * because showEvent reads them.
 */
#include "schedule/TScheduleRegistratorForm.h"

#include "schedule/ScheduleClock.h"
#include "schedule/ScheduleCommands.h"
#include "schedule/ScheduleData.h"
#include "schedule/SchedulePrint.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleColorForm.h"
#include "schedule/TScheduleRegistratorSummaryForm.h"

#include "core/ApplicationError.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QScopeGuard>
#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QHideEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;

// Points at the form that ShowScheduleRegistrator keeps on its stack, so it is not to be deleted
// through this pointer. The destructor resets it, which also covers the early returns and
// exceptions there.
TScheduleRegistratorForm *CurrentScheduleRegistrator = nullptr;
bool ScheduleBookingMade = false;

namespace {

// Settings section for the keys Horz, Vert and Tile. After a rename the saved sizes and
// orientation would no longer be found and the defaults would apply.
const QString kSection = QStringLiteral("ScheduleRegistratorForm");

// At least `low`, at most `high` (the lower bound wins when they cross).
int clampTo(int value, int low, int high)
{
    // std::clamp is undefined when low exceeds high, which happens when the lists have no room for
    // two minimum sizes and the handle. With value 500, low 30 and high 20, min gives 20 and max
    // lifts it to 30.
    return std::max(low, std::min(value, high));
}

// A gap row carries text in PATIENT_NAME but no ID_PATIENT, so a filled name alone does not prove
// that a patient is booked.
bool isGapRow(const ClientDataSet &rows, int row)
{
    return ScheduleRowText(rows, row, QStringLiteral("ID_PATIENT")).isEmpty()
        && !ScheduleRowText(rows, row, QStringLiteral("PATIENT_NAME")).isEmpty();
}

} // namespace

TScheduleRegistratorForm::TScheduleRegistratorForm(QWidget *owner, ScheduleData &data)
    : QDialog(owner), m_data(data)
{
    setObjectName(QStringLiteral("ScheduleRegistratorForm"));
    setWindowTitle(QStringLiteral("Запись на приём"));

    Master = new ClientDataSet(this);
    Master->setObjectName(QStringLiteral("cdsMaster"));
    Detail = new ClientDataSet(this);
    Detail->setObjectName(QStringLiteral("cdsDetail"));

    lbPatient = new QLabel(this);
    lbPatient->setObjectName(QStringLiteral("lbPatient"));
    dtpDate = new QDateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    dtpDate->setCalendarPopup(true);

    pnLists = new QWidget(this);
    pnLists->setObjectName(QStringLiteral("pnLists"));
    Splitter = new QSplitter(Qt::Horizontal, pnLists);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // A drag of the handle now stops at each grid's minimum size, the same limit that the clamps
    // on saved sizes use.
    Splitter->setChildrenCollapsible(false);
    MasterDBGrid = new platform::ui::DataGrid(Splitter);
    MasterDBGrid->setObjectName(QStringLiteral("MasterDBGrid"));
    DetailDBGrid = new platform::ui::DataGrid(Splitter);
    DetailDBGrid->setObjectName(QStringLiteral("DetailDBGrid"));
    for (auto *grid : {MasterDBGrid, DetailDBGrid}) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setMinimumSize(kSplitterMinSize, kSplitterMinSize);
    }
    auto *listsLayout = new QVBoxLayout(pnLists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->addWidget(Splitter);

    m_masterDelegate = new ScheduleGridDelegate(MasterDBGrid, {}, false);
    // SUBJECT is coloured by SUBJ_KIND, the other columns by load. No HOURS gives Empty; otherwise
    // 0 patients of 10 receptions is Free, 3 of 10 is Part and 10 of 10 is Busy. Zero patients is
    // tested first, so 0 of 0 is Free and not Busy.
    m_masterDelegate->SetCellColor(
        [](const ClientDataSet &rows, int row, const QString &field) -> std::optional<ScheduleColorKey> {
            if (field.compare(QLatin1String("SUBJECT"), Qt::CaseInsensitive) == 0)
                return ScheduleRowText(rows, row, QStringLiteral("SUBJ_KIND")) == QLatin1String("0")
                         ? ScheduleColorKey::Doctor
                         : ScheduleColorKey::Room;
            if (ScheduleRowText(rows, row, QStringLiteral("HOURS")).isEmpty())
                return ScheduleColorKey::Empty;
            const int patients = ScheduleRowText(rows, row, QStringLiteral("PATIENTS")).toInt();
            if (patients == 0)
                return ScheduleColorKey::Free;
            if (patients < ScheduleRowText(rows, row, QStringLiteral("RECEPTIONS")).toInt())
                return ScheduleColorKey::Part;
            return ScheduleColorKey::Busy;
        });
    MasterDBGrid->setItemDelegate(m_masterDelegate);
    // The first match decides, so the order matters: a blocked slot stays Lock even when it holds
    // a patient, and a gap becomes Empty before its missing ID_PATIENT could make it look Free.
    m_detailDelegate = new ScheduleGridDelegate(
        DetailDBGrid,
        [this](const ClientDataSet &rows, int row) -> std::optional<ScheduleColorKey> {
            if (ScheduleRowText(rows, row, QStringLiteral("BLOCKED")) == QLatin1String("1"))
                return ScheduleColorKey::Lock;
            if (isGapRow(rows, row))
                return ScheduleColorKey::Empty;
            if (!ScheduleRowText(rows, row, QStringLiteral("ID_PATIENT")).isEmpty())
                return ScheduleColorKey::Busy;
            // A reserved slot looks Free only on the user's own element. The test against 0
            // matters because an empty ID_ELEMENT also converts to 0 and would otherwise match a
            // user who has no element.
            if (ScheduleRowText(rows, row, QStringLiteral("RESERVED")) != QLatin1String("0"))
                return scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt() == OwnElementId
                             && OwnElementId != 0
                         ? ScheduleColorKey::Free
                         : ScheduleColorKey::Busy;
            return ScheduleColorKey::Free;
        },
        true);
    DetailDBGrid->setItemDelegate(m_detailDelegate);
    MasterDBGrid->setDataSet(Master);
    MasterDBGrid->gridModel()->setColumns({{QStringLiteral("SUBJECT"), QStringLiteral("Врач / Кабинет")},
                                           {QStringLiteral("HOURS"), QStringLiteral("Часы")},
                                           {QStringLiteral("PATIENTS"), QStringLiteral("Пациентов")},
                                           {QStringLiteral("RECEPTIONS"), QStringLiteral("Всего")}});
    DetailDBGrid->setDataSet(Detail);
    DetailDBGrid->gridModel()->setColumns({{QStringLiteral("START_TIME"), QStringLiteral("Начало")},
                                           {QStringLiteral("END_TIME"), QStringLiteral("Конец")},
                                           {QStringLiteral("DIFF_TIME"), QStringLiteral("Интервал")},
                                           {QStringLiteral("PATIENT_NAME"), QStringLiteral("Пациент")},
                                           {QStringLiteral("USER_NAME"), QStringLiteral("Регистратор")}});

    acToday = scheduleCommand(this, "acToday", QStringLiteral("Сегодня"), Qt::Key_Home, [this] { ShowDay(m_earliest); });
    acPrior = scheduleCommand(this, "acPrior", QStringLiteral("Предыдущий"), Qt::Key_PageUp,
                              [this] { ShowDay(ShownDate().addDays(-1)); });
    acNext = scheduleCommand(this, "acNext", QStringLiteral("Следующий"), Qt::Key_PageDown,
                             [this] { ShowDay(ShownDate().addDays(1)); });
    acLast = scheduleCommand(this, "acLast", QStringLiteral("Последний"), Qt::Key_End, [this] { ShowDay(m_latest); });
    acClose = scheduleCommand(this, "acClose", QStringLiteral("Закрыть"), Qt::Key_Escape, [this] { accept(); });
    acBook = scheduleCommand(this, "acBook", QStringLiteral("Записать"), Qt::Key_Insert, [this] { book(false); });
    // setShortcuts replaces the whole list, so Insert has to be named again beside the two Enter
    // keys.
    acBook->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Insert)});
    acCancel = scheduleCommand(this, "acCancel", QStringLiteral("Отменить"), Qt::Key_Delete,
                               [this] { cancelBooking(); });
    acBookPreliminarily = scheduleCommand(this, "acBookPreliminarily", QStringLiteral("Записать предварительно"), {},
                                          [this] { book(true); });
    acConfirm = scheduleCommand(this, "acConfirm", QStringLiteral("Подтвердить"), Qt::Key_Space,
                                [this] { confirmBooking(); });
    acRefresh = scheduleCommand(this, "acRefresh", QStringLiteral("Обновить"), Qt::Key_F5, [this] { RefreshLists(); });
    acSideBySide = scheduleCommand(this, "acSideBySide", QStringLiteral("Слева направо"), Qt::Key_F6,
                                   [this] { sideBySide(); });
    acSideBySide->setEnabled(false);
    acTopDown = scheduleCommand(this, "acTopDown", QStringLiteral("Сверху вниз"), Qt::Key_F7, [this] { topDown(); });
    acSummary = scheduleCommand(this, "acSummary", QStringLiteral("Сводка..."), Qt::Key_F8, [this] {
        // The callback goes from day to subject to start, because LocateStart needs the slots of
        // the right day and element to be open. A step that is already satisfied is skipped, which
        // saves reading the lists again.
        TScheduleRegistratorSummaryForm summary(this, lbPatient->text(), UserId, PatientId, m_data,
                                                [this](const ScheduleBooking &b) {
                                                    if (ShownDate() != b.date)
                                                        ShowDay(b.date);
                                                    if (scheduleText(*Master, QStringLiteral("SUBJECT")) != b.subject)
                                                        LocateSubject(b.subject);
                                                    if (Detail->Active() && !Detail->IsEmpty()
                                                        && Detail->FieldByName(QStringLiteral("START_TIME")).AsTime()
                                                               != b.start)
                                                        LocateStart(b.start);
                                                    DetailDBGrid->setFocus();
                                                });
        summary.exec();
    });
    acColor = scheduleCommand(this, "acColor", QStringLiteral("Цвет..."), Qt::Key_F9, [this] {
        TScheduleColorForm colors(this);
        colors.exec();
        RefreshLists();
    });
    acHelp = scheduleCommand(this, "acHelp", QStringLiteral("Вызов справки"), Qt::Key_F1,
                             [this] { ShowScheduleHelp(objectName()); });
    acPrintSchedule = scheduleCommand(this, "acPrintSchedule", QStringLiteral("Печать расписания"),
                                      QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
                                          ShowPrinted(PrintScheduleList(this, ScheduleDayListPrint(
                                                                      ShownDate(),
                                                                      scheduleText(*Master, QStringLiteral("SUBJECT")),
                                                                      *Detail)));
                                      });
    acShowPatient = scheduleCommand(this, "acShowPatient", QStringLiteral("Показать карточку пациента"),
                                    QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
                                        // Empty text converts to 0, so a slot without a patient
                                        // stores 0. The id is stored before accept, so it is in
                                        // place once exec returns.
                                        const int patient = scheduleText(*Detail, QStringLiteral("ID_PATIENT")).toInt();
                                        currentPatient().SchedulePrintPatientId = patient;
                                        accept();
                                    });
    acPrintTicket = scheduleCommand(this, "acPrintTicket", QStringLiteral("Печать талона-направления"),
                                    QKeySequence(Qt::ALT | Qt::Key_P), [this] {
                                        if (!Detail->Active() || Detail->IsEmpty())
                                            return;
                                        // The main list stays: the coupon carries its current patient.
                                        PrintScheduleCoupon(this, ShownDate(),
                                                            scheduleText(*Master, QStringLiteral("SUBJECT")),
                                                            Detail->FieldByName(QStringLiteral("START_TIME")).Value(),
                                                            Detail->FieldByName(QStringLiteral("END_TIME")).Value(),
                                                            scheduleText(*Detail, QStringLiteral("ID_PATIENT")).toInt(),
                                                            false);
                                    });

    auto *menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu"));
    menu->addMenu(QStringLiteral("День"))->addActions({acToday, acPrior, acNext, acLast, acClose});
    menu->addMenu(QStringLiteral("Правка"))->addActions({acBook, acCancel, acBookPreliminarily, acConfirm});
    menu->addMenu(QStringLiteral("Вид"))->addActions({acRefresh, acSideBySide, acTopDown, acSummary, acColor});
    menu->addMenu(QStringLiteral("Помощь"))->addAction(acHelp);
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->addActions({acPrintSchedule, acShowPatient, acPrintTicket});

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    lbClock = new QLabel(StatusBar);
    lbClock->setObjectName(QStringLiteral("lbClock"));
    StatusBar->addWidget(lbClock);

    auto *top = new QHBoxLayout;
    top->addWidget(lbPatient, 1);
    top->addWidget(dtpDate);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addWidget(toolbar);
    layout->addLayout(top);
    layout->addWidget(pnLists, 1);
    layout->addWidget(StatusBar);

    // ShowDay sets the range and the date itself, and both can emit dateChanged. Without the
    // m_opening test those signals would start a second ShowDay inside the first.
    connect(dtpDate, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!m_opening)
            ShowDay(d);
    });
    // Reopening and locating in openMaster can move the cursor too. Those moves are muted so that
    // Detail is opened once, for the final row, by the masterMoved call at the end of openMaster.
    connect(Master, &ClientDataSet::scrolled, this, [this] {
        if (!m_opening)
            masterMoved();
    });
    connect(Detail, &ClientDataSet::scrolled, this, &TScheduleRegistratorForm::UpdateCommands);
    platform::ui::kit::onDoubleClick(DetailDBGrid->viewport(), [this] {
        // One gesture books a free slot or cancels a taken one. UpdateCommands never enables both
        // commands, since acBook needs an empty ID_PATIENT and acCancel a filled one.
        if (!runScheduleCommand(acBook))
            runScheduleCommand(acCancel);
        return true;
    });

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TScheduleRegistratorForm::Tick);

    resize(900, 600);
    UpdateCommands();
}

TScheduleRegistratorForm::~TScheduleRegistratorForm()
{
    if (CurrentScheduleRegistrator == this)
        CurrentScheduleRegistrator = nullptr;
}

int TScheduleRegistratorForm::BookingCount()
{
    return m_data.PatientBookingsByUser(PatientId, UserId);
}

QDate TScheduleRegistratorForm::ShownDate() const
{
    return dtpDate->date();
}

void TScheduleRegistratorForm::ShowDay(const QDate &day)
{
    const int loop = m_data.ReadLoop();
    const QDate today = ScheduleToday();
    m_earliest = today;
    // With today a Wednesday and a loop of 2, this is the week's Monday plus 13 days, the Sunday
    // of next week. std::clamp below needs its bounds in order, which a loop of one week or more
    // gives.
    m_latest = ScheduleMonday(today).addDays(7 * loop - 1);
    const QDate date = std::clamp(day, m_earliest, m_latest);
    // A new range can itself move the date, so the flag covers both setters, and Master is opened
    // once, explicitly, at the end.
    m_opening = true;
    dtpDate->setDateRange(m_earliest, m_latest);
    dtpDate->setDate(date);
    m_opening = false;
    acToday->setEnabled(date > m_earliest);
    acPrior->setEnabled(date > m_earliest);
    acNext->setEnabled(date < m_latest);
    acLast->setEnabled(date < m_latest);
    openMaster(date);
}

void TScheduleRegistratorForm::openMaster(const QDate &day)
{
    // Rows can shift between two reads, so the position is remembered by ID_ELEMENT and not by row
    // number. 0 means that there is no row to return to.
    const int element = scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt();
    m_opening = true;
    try {
        reopenScheduleList(MasterDBGrid, *Master, [&] { m_data.OpenRegistratorDay(*Master, day); });
        if (element != 0)
            Master->Locate(QStringLiteral("ID_ELEMENT"), element);
    } catch (...) {
        // The flag must be cleared before the exception leaves, or later date changes and Master
        // moves would be ignored.
        m_opening = false;
        throw;
    }
    m_opening = false;
    masterMoved();
}

void TScheduleRegistratorForm::masterMoved()
{
    // The start time is carried over to the new element: coming from a 10:30 slot, Detail opens on
    // the 10:30 slot if there is one. An invalid QTime means that there was no row to remember.
    const QTime start = Detail->Active() && !Detail->IsEmpty()
                          ? Detail->FieldByName(QStringLiteral("START_TIME")).AsTime()
                          : QTime();
    // Closed first, so that an empty Master does not leave the former element's slots on show.
    closeScheduleList(DetailDBGrid, *Detail);
    if (Master->Active() && !Master->IsEmpty()) {
        const int element = scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt();
        reopenScheduleList(DetailDBGrid, *Detail, [&] { m_data.OpenDoctorDay(*Detail, element, ShownDate()); });
        if (start.isValid())
            Detail->Locate(QStringLiteral("START_TIME"), start);
    }
    UpdateCommands();
}

bool TScheduleRegistratorForm::LocateElement(int element)
{
    if (!Master->Active() || !Master->Locate(QStringLiteral("ID_ELEMENT"), element))
        return false;
    masterMoved();
    return true;
}

bool TScheduleRegistratorForm::LocateSubject(const QString &subject)
{
    if (!Master->Active() || !Master->Locate(QStringLiteral("SUBJECT"), subject))
        return false;
    masterMoved();
    return true;
}

bool TScheduleRegistratorForm::LocateStart(const QTime &start)
{
    const bool found = Detail->Active() && Detail->Locate(QStringLiteral("START_TIME"), start);
    UpdateCommands();
    return found;
}

void TScheduleRegistratorForm::RefreshLists()
{
    const QTime start = Detail->Active() && !Detail->IsEmpty()
                          ? Detail->FieldByName(QStringLiteral("START_TIME")).AsTime()
                          : QTime();
    openMaster(ShownDate());
    if (start.isValid())
        LocateStart(start);
}

void TScheduleRegistratorForm::Tick()
{
    lbClock->setText(ScheduleNow().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    try {
        RefreshLists();
    } catch (const std::exception &e) {
        // A failing refresh every second would flood the user: stop the timer.
        Timer->stop();
        // Only showEvent starts the timer, so after a failure the clock and the automatic refresh
        // stand still while the window stays open. acRefresh can still read the lists by hand.
        ShowApplicationError(e);
    }
}

bool TScheduleRegistratorForm::usableSlot() const
{
    if (!Detail->Active() || Detail->IsEmpty())
        return false;
    // A reserved slot is usable only for the user whose own element is current. For other users
    // booking, cancelling, confirming and the ticket are all disabled on it.
    return scheduleText(*Detail, QStringLiteral("RESERVED")) == QLatin1String("0")
        || (OwnElementId != 0 && scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt() == OwnElementId);
}

void TScheduleRegistratorForm::UpdateCommands()
{
    const bool usable = usableSlot();
    // Each chain starts with usable, so no field is read here while Detail is closed or empty.
    const bool hasPatient = usable && !scheduleText(*Detail, QStringLiteral("ID_PATIENT")).isEmpty();
    // An empty ID_PATIENT is not enough, since a gap row has text in PATIENT_NAME. A usable slot
    // with no patient, no name and BLOCKED "0" can be booked; the same slot with BLOCKED "1"
    // cannot.
    const bool free = usable && !hasPatient && scheduleText(*Detail, QStringLiteral("PATIENT_NAME")).isEmpty()
                    && scheduleText(*Detail, QStringLiteral("BLOCKED")) == QLatin1String("0");
    acBook->setEnabled(free);
    acBookPreliminarily->setEnabled(free);
    acCancel->setEnabled(hasPatient);
    acConfirm->setEnabled(usable && scheduleText(*Detail, QStringLiteral("FORE")) == QLatin1String("1"));
    // Reads the state of acCancel, so it has to come after the line that sets it.
    acPrintTicket->setEnabled(acCancel->isEnabled() && hasPatient);
}

ScheduleCellLook TScheduleRegistratorForm::MasterCellLook(int row, int column) const
{
    return m_masterDelegate->CellLook(MasterDBGrid->model()->index(row, column));
}

ScheduleCellLook TScheduleRegistratorForm::DetailCellLook(int row, int column) const
{
    return m_detailDelegate->CellLook(DetailDBGrid->model()->index(row, column));
}

// Relies on a current row in both lists, which holds because UpdateCommands enables the two
// booking commands only on a usable slot.
void TScheduleRegistratorForm::book(bool preliminary)
{
    const int element = scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt();
    const QTime start = Detail->FieldByName(QStringLiteral("START_TIME")).AsTime();
    // A slot taken meanwhile is refused; the lists then show who has it.
    auto refresh = qScopeGuard([this] { RefreshLists(); });
    if (preliminary)
        m_data.BookPreliminarily(element, ShownDate(), start, PatientId, UserId);
    else
        m_data.Book(element, ShownDate(), start, PatientId, UserId);
    // Dismissed so that success refreshes once, by the call below. ScheduleBookingMade is set
    // before that call, so a booking that went through still counts if reading the lists throws.
    refresh.dismiss();
    ScheduleBookingMade = true;
    RefreshLists();
}

void TScheduleRegistratorForm::cancelBooking()
{
    // Start and patient are taken before the question is asked, so Cancel gets the values that the
    // user saw, even if a refresh changes the slot meanwhile.
    const QTime start = Detail->FieldByName(QStringLiteral("START_TIME")).AsTime();
    const QString question = QStringLiteral("Вы действительно хотите отменить запись пациента \"")
                           + scheduleText(*Detail, QStringLiteral("PATIENT_NAME")) + QStringLiteral("\"\r\n")
                           + QStringLiteral("на приём к/в \"") + scheduleText(*Master, QStringLiteral("SUBJECT"))
                           + QStringLiteral("\" на ") + ShownDate().toString(QStringLiteral("dd.MM.yyyy"))
                           + QStringLiteral(" в ") + start.toString(QStringLiteral("hh:mm")) + QLatin1Char('?');
    const int patient = scheduleText(*Detail, QStringLiteral("ID_PATIENT")).toInt();
    if (!AskConfirmation(question))
        return;
    // Set up only after the user agrees, so a refusal leaves the lists alone; from here success
    // and failure both end in a refresh. ScheduleBookingMade is not touched, as a cancellation
    // shows in the count that ShowScheduleRegistrator compares.
    auto refresh = qScopeGuard([this] { RefreshLists(); });
    m_data.Cancel(scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt(), ShownDate(), start, patient, UserId);
}

void TScheduleRegistratorForm::confirmBooking()
{
    // The booking the list shows, and no other the slot may hold by now.
    const int patient = scheduleText(*Detail, QStringLiteral("ID_PATIENT")).toInt();
    auto refresh = qScopeGuard([this] { RefreshLists(); });
    m_data.Confirm(scheduleText(*Master, QStringLiteral("ID_ELEMENT")).toInt(), ShownDate(),
                   Detail->FieldByName(QStringLiteral("START_TIME")).AsTime(), patient, UserId);
}

int TScheduleRegistratorForm::listsHeight() const
{
    return pnLists->height();
}

void TScheduleRegistratorForm::sideBySide()
{
    const int m = kSplitterMinSize, t = Splitter->handleWidth();
    const int h = listsHeight(), w = pnLists->width();
    auto ini = ScheduleSettingsFile();
    // The lists still stand one above the other here, so the height of MasterDBGrid is the size
    // worth keeping. It has to be saved before setOrientation rearranges the grids.
    ini.WriteInteger(kSection, QStringLiteral("Vert"), clampTo(MasterDBGrid->height(), m, h - (m + t)));
    Splitter->setOrientation(Qt::Horizontal);
    // With w 900, a handle of 5 and nothing saved, the lists get 450 and 445. A saved 890 is cut
    // to 900 - 35 = 865, which leaves exactly the minimum of 30 for Detail.
    const int width = clampTo(ini.ReadInteger(kSection, QStringLiteral("Horz"), w / 2), m, w - (m + t));
    Splitter->setSizes({width, std::max(w - width - t, m)});
    acTopDown->setEnabled(true);
    acSideBySide->setEnabled(false);
}

void TScheduleRegistratorForm::topDown()
{
    const int m = kSplitterMinSize, t = Splitter->handleWidth();
    const int h = listsHeight(), w = pnLists->width();
    auto ini = ScheduleSettingsFile();
    // Mirror of sideBySide: the width is saved before the switch, then the height is restored.
    // With h 600, a handle of 5 and nothing saved, the lists get 300 and 295.
    ini.WriteInteger(kSection, QStringLiteral("Horz"), clampTo(MasterDBGrid->width(), m, w - (m + t)));
    Splitter->setOrientation(Qt::Vertical);
    const int height = clampTo(ini.ReadInteger(kSection, QStringLiteral("Vert"), h / 2), m, h - (m + t));
    Splitter->setSizes({height, std::max(h - height - t, m)});
    acTopDown->setEnabled(false);
    acSideBySide->setEnabled(true);
}

void TScheduleRegistratorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Skipping it keeps the chosen day, slot and layout.
    if (event->spontaneous())
        return;
    RestoreFormBounds(this);
    lbPatient->setText(SchedulePatientCaption(m_data, PatientId));
    const int m = kSplitterMinSize, t = Splitter->handleWidth(), w = pnLists->width();
    auto ini = ScheduleSettingsFile();
    const int width = clampTo(ini.ReadInteger(kSection, QStringLiteral("Horz"), w / 2), m, w - (m + t));
    Splitter->setOrientation(Qt::Horizontal);
    // The width is restored even when the lists are to be stacked, because topDown saves the
    // current width of MasterDBGrid as Horz and would otherwise overwrite the stored value with a
    // chance one.
    Splitter->setSizes({width, std::max(w - width - t, m)});
    if (!ini.ReadBool(kSection, QStringLiteral("Tile"), true))
        runScheduleCommand(acTopDown);
    ShowDay(ScheduleToday());
    // The patient starts at his district doctor.
    if (const auto element = m_data.DistrictElement(PatientId))
        LocateElement(*element);
    lbClock->setText(ScheduleNow().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    Timer->start();
}

void TScheduleRegistratorForm::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        // Stopped before the lists are closed, or a tick could open them again. A spontaneous
        // hide, such as minimising, leaves the timer and the lists as they are.
        Timer->stop();
        closeScheduleList(DetailDBGrid, *Detail);
        closeScheduleList(MasterDBGrid, *Master);
        const int m = kSplitterMinSize, t = Splitter->handleWidth();
        const bool tiled = Splitter->orientation() == Qt::Horizontal;
        auto ini = ScheduleSettingsFile();
        ini.WriteBool(kSection, QStringLiteral("Tile"), tiled);
        if (tiled)
            ini.WriteInteger(kSection, QStringLiteral("Horz"),
                             clampTo(MasterDBGrid->width(), m, pnLists->width() - (m + t)));
        else
            ini.WriteInteger(kSection, QStringLiteral("Vert"),
                             clampTo(MasterDBGrid->height(), m, listsHeight() - (m + t)));
        SaveFormBounds(this);
    }
    QDialog::hideEvent(event);
}

bool ShowScheduleRegistrator(QWidget *owner, int patientId, int userId, ScheduleData &data)
{
    ScheduleBookingMade = false;
    try {
        TScheduleRegistratorForm form(owner, data);
        CurrentScheduleRegistrator = &form;
        if (WorkstationDateDiffers(data, ScheduleToday()))
            return false;
        if (data.ElementCount() == 0) {
            ShowErrorMessage(QStringLiteral("Расписание не составлено!"));
            return false;
        }
        form.PatientId = patientId;
        form.UserId = userId;
        form.OwnElementId = data.UserElement(userId).value_or(0);
        const int before = form.BookingCount();
        form.exec();
        // Both conditions are needed. With 2 bookings before, one booked and then cancelled leaves
        // 2, so the result is false although the flag is set. The flag in turn rules out a count
        // that grew without a booking in this window.
        return ScheduleBookingMade && form.BookingCount() > before;
    } catch (const std::exception &e) {
        ShowApplicationError(e);
        return false;
    }
}
