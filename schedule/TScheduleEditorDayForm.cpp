/*
 * Shows the slots of one element on one day in a window with two uses: editing the slots
 * themselves, or choosing a time for a patient. TimeChoiceMode() decides which; the constructor
 * builds both sets of commands, then suspends and hides the set not in use. Each operation takes
 * slots from the cursor or the selection, passes them to ScheduleData by start time and reloads
 * the list through RefreshList. UpdateCommands follows the cursor and enables just the commands
 * that suit the row and the mode.
 */
#include "schedule/TScheduleEditorDayForm.h"

#include "schedule/ScheduleCommands.h"
#include "schedule/ScheduleData.h"
#include "schedule/SchedulePrint.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleEditorPeriodForm.h"
#include "schedule/TScheduleEditorSummaryForm.h"

#include "core/ApplicationError.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QScopeGuard>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;

namespace {

QString rowText(const ClientDataSet &rows, int row, const char *field)
{
    return ScheduleRowText(rows, row, QString::fromLatin1(field));
}

// PATIENT_NAME holds text here without a patient behind it, so a name alone must not be taken for
// a booking.
bool isGap(const ClientDataSet &rows, int row)
{
    return rowText(rows, row, "ID_PATIENT").isEmpty() && !rowText(rows, row, "PATIENT_NAME").isEmpty();
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Makes a button that mirrors a command. The name swaps the two-letter prefix, so "acInsert" gives
// "btnInsert". The enabled state is copied now and then followed through QAction::changed; the
// caption is copied only once, so a later change of the action's text would not show.
QPushButton *commandButton(QWidget *parent, QAction *a)
{
    auto *b = new QPushButton(a->text(), parent);
    b->setObjectName(QStringLiteral("btn") + a->objectName().mid(2));
    b->setEnabled(a->isEnabled());
    QObject::connect(b, &QPushButton::clicked, a, [a] { runScheduleCommand(a); });
    QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    return b;
}

} // namespace

// The first match wins: blocked, then gap, then patient or reservation. A slot without a patient
// is Free only if RESERVED is exactly "0"; with "1", or with no text at all, it is painted as
// Busy. The doctor's own window does not look at RESERVED and paints such a slot as Free.
std::optional<ScheduleColorKey> DaySlotColor(const ClientDataSet &rows, int row)
{
    if (rowText(rows, row, "BLOCKED") == QLatin1String("1"))
        return ScheduleColorKey::Lock;
    if (isGap(rows, row))
        return ScheduleColorKey::Empty;
    if (rowText(rows, row, "ID_PATIENT").isEmpty())
        return rowText(rows, row, "RESERVED") != QLatin1String("0") ? ScheduleColorKey::Busy : ScheduleColorKey::Free;
    return ScheduleColorKey::Busy;
}

// A fixed value, not read from the palette, so the colour dialog does not change what this
// returns.
QColor ScheduleSpecialColor()
{
    return QColor(255, 0, 128);
}

TScheduleEditorDayForm::TScheduleEditorDayForm(QWidget *owner, const QString &patientCaption, int patientId,
                                               int userId, const QString &elementCaption, const QDate &workDate,
                                               int elementId, ScheduleData &data)
    : QDialog(owner), ElementId(elementId), WorkDate(workDate), PatientId(patientId), UserId(userId), m_data(data),
      m_elementCaption(elementCaption)
{
    setObjectName(QStringLiteral("ScheduleEditorDayForm"));
    setWindowTitle(QStringLiteral("Редактор рабочего дня"));

    Slots = new ClientDataSet(this);
    Slots->setObjectName(QStringLiteral("cdsDay"));
    lbPatient = new QLabel(patientCaption, this);
    lbPatient->setObjectName(QStringLiteral("lbPatient"));
    lbElement = new QLabel(elementCaption, this);
    lbElement->setObjectName(QStringLiteral("lbElement"));
    lbDate = new QLabel(ScheduleDateCaption(workDate), this);
    lbDate->setObjectName(QStringLiteral("lbDate"));

    DBGrid = new platform::ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected, since deleting and changing work on all the selected slots.
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_delegate = new ScheduleGridDelegate(DBGrid, DaySlotColor, true);
    // This colour depends on SPECIALZ alone and is given to the delegate apart from the key that
    // DaySlotColor chooses.
    m_delegate->SetForcedColor([](const ClientDataSet &rows, int row) -> std::optional<QColor> {
        if (rowText(rows, row, "SPECIALZ") == QLatin1String("1"))
            return ScheduleSpecialColor();
        return std::nullopt;
    });
    DBGrid->setItemDelegate(m_delegate);
    DBGrid->setDataSet(Slots);
    DBGrid->gridModel()->setColumns({{QStringLiteral("START_TIME"), QStringLiteral("Начало")},
                                     {QStringLiteral("END_TIME"), QStringLiteral("Конец")},
                                     {QStringLiteral("DIFF_TIME"), QStringLiteral("Интервал")},
                                     {QStringLiteral("PATIENT_NAME"), QStringLiteral("Пациент")},
                                     {QStringLiteral("USER_NAME"), QStringLiteral("Регистратор")},
                                     {QStringLiteral("INTERNET"), QStringLiteral("Интернет")}});

    acInsert = scheduleCommand(this, "acInsert", QStringLiteral("Вставить..."), Qt::Key_Insert,
                               [this] { insertPeriod(); });
    acDelete = scheduleCommand(this, "acDelete", QStringLiteral("Удалить"), Qt::Key_Delete, [this] { deleteSlots(); });
    acSummary = scheduleCommand(this, "acSummary", QStringLiteral("Сводка..."), Qt::Key_F8, [this] {
        ShowScheduleSummary(this, m_elementCaption, WorkDate, ElementId, m_data);
    });
    // Accepting and rejecting come to the same here, because ShowDayEditor ignores the result of
    // exec().
    acClose = scheduleCommand(this, "acClose", QStringLiteral("Закрыть"), Qt::Key_Escape, [this] { accept(); });
    acHelp = scheduleCommand(this, "acHelp", QStringLiteral("Помощь"), Qt::Key_F1,
                             [this] { ShowScheduleHelp(objectName()); });
    acChange = scheduleCommand(this, "acChange", QStringLiteral("Изменить..."), {}, [this] { changeSlots(); });

    acBook = scheduleCommand(this, "acBook", QStringLiteral("Запись"), Qt::Key_Return, [this] { book(false); });
    // Delete is also the key of acDelete. Qt triggers neither of two live actions that share a
    // shortcut, so one of the two sets has to be suspended below.
    acCancel = scheduleCommand(this, "acCancel", QStringLiteral("Отменить"), Qt::Key_Delete,
                               [this] { cancelBooking(); });
    acBookPreliminarily = scheduleCommand(this, "acBookPreliminarily", QStringLiteral("Записать предварительно"), {},
                                          [this] { book(true); });
    acConfirm = scheduleCommand(this, "acConfirm", QStringLiteral("Подвердить"), {}, [this] { confirmBooking(); });

    acPrintSchedule = scheduleCommand(this, "acPrintSchedule", QStringLiteral("Печать расписания"),
                                      QKeySequence(Qt::CTRL | Qt::Key_P), [this] { printList(); });
    acPrintTicket = scheduleCommand(this, "acPrintTicket", QStringLiteral("Печать талона-направления"),
                                    QKeySequence(Qt::ALT | Qt::Key_P), [this] { printCoupon(); });

    pnEditing = new QWidget(this);
    pnEditing->setObjectName(QStringLiteral("pnEditing"));
    auto *editing = new QHBoxLayout(pnEditing);
    for (QAction *a : {acInsert, acChange, acDelete, acSummary})
        editing->addWidget(commandButton(pnEditing, a));
    editing->addStretch(1);
    for (QAction *a : {acClose, acHelp})
        editing->addWidget(commandButton(pnEditing, a));

    tbBooking = new QToolBar(this);
    tbBooking->setObjectName(QStringLiteral("tbBooking"));
    tbBooking->addActions({acBook, acBookPreliminarily, acConfirm, acCancel});

    auto *labels = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(lbPatient);
    texts->addWidget(lbElement);
    texts->addWidget(lbDate);
    labels->addLayout(texts, 1);
    auto *printing = new QToolBar(this);
    printing->setObjectName(QStringLiteral("tbPrinting"));
    printing->addActions({acPrintSchedule, acPrintTicket});
    labels->addWidget(printing);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbBooking);
    layout->addLayout(labels);
    layout->addWidget(DBGrid, 1);
    layout->addWidget(pnEditing);

    // With this policy the context menu consists of the actions added to the grid, so each branch
    // below adds just the commands of its own mode.
    DBGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The panels, the title and the suspended commands are settled here once, while UpdateCommands
    // and the double click ask TimeChoiceMode() again. Its answer must therefore stay the same for
    // the life of the window.
    if (TimeChoiceMode()) {
        setWindowTitle(QStringLiteral("Выбор времени"));
        suspendScheduleCommands(this, {acInsert, acDelete, acSummary, acClose, acHelp, acChange});
        pnEditing->hide();
        DBGrid->addActions({acBook, acBookPreliminarily, acConfirm, acCancel});
        printing->show();
    } else {
        suspendScheduleCommands(this, {acBook, acCancel, acBookPreliminarily, acConfirm, acPrintSchedule,
                                       acPrintTicket});
        tbBooking->hide();
        printing->hide();
        lbPatient->hide();
        DBGrid->addActions({acInsert, acChange, acDelete, acSummary});
    }
    platform::ui::kit::onDoubleClick(DBGrid->viewport(), [this] {
        runScheduleCommand(TimeChoiceMode() ? acBook : acChange);
        return true;
    });
    connect(Slots, &ClientDataSet::scrolled, this, &TScheduleEditorDayForm::UpdateCommands);

    // Loaded here and not on showing, so that ShowDayEditor can put the cursor on a slot before
    // exec().
    openList();
    resize(640, 480);
}

TScheduleEditorDayForm::~TScheduleEditorDayForm() = default;

void TScheduleEditorDayForm::openList()
{
    reopenScheduleList(DBGrid, *Slots, [this] { m_data.OpenDoctorDay(*Slots, ElementId, WorkDate); });
    UpdateCommands();
}

// The cursor returns to its row number, not to its slot, and is held to the last row: row 12
// becomes row 10 if only 10 are left. On an empty list no position is set.
void TScheduleEditorDayForm::RefreshList()
{
    const int recNo = Slots->Active() ? Slots->RecNo() : 0;
    openList();
    if (recNo > 0 && !Slots->IsEmpty())
        Slots->SetRecNo(std::min(recNo, Slots->RecordCount()));
    UpdateCommands();
}

// Gives false both for a closed list and for a time that no slot starts at. The commands are
// brought up to date in either case.
bool TScheduleEditorDayForm::LocateStart(const QTime &start)
{
    const bool found = Slots->Active() && Slots->Locate(QStringLiteral("START_TIME"), start);
    UpdateCommands();
    return found;
}

void TScheduleEditorDayForm::hideEvent(QHideEvent *event)
{
    // The window does not reload its list on showing, so a form that has been hidden needs
    // RefreshList before it can be used again.
    closeScheduleList(DBGrid, *Slots);
    QDialog::hideEvent(event);
}

ScheduleCellLook TScheduleEditorDayForm::CellLook(int row, int column) const
{
    return m_delegate->CellLook(DBGrid->model()->index(row, column));
}

void TScheduleEditorDayForm::UpdateCommands()
{
    const bool rows = Slots->Active() && !Slots->IsEmpty();
    // RecNo counts from 1 and isGap from 0. The -1 is never used as a row, because each use tests
    // rows first.
    const int row = rows ? Slots->RecNo() - 1 : -1;
    const bool hasPatient = rows && !scheduleText(*Slots, QStringLiteral("ID_PATIENT")).isEmpty();
    // Each branch touches only the commands of its own mode. Enabling one of the other set would
    // bring back a suspended command and its shortcut.
    if (TimeChoiceMode()) {
        const bool usable = rows && scheduleText(*Slots, QStringLiteral("RESERVED")) == QLatin1String("0");
        // A slot can be booked only if it has no patient, no reservation and no block; the empty
        // PATIENT_NAME rules out gaps, which have no patient id either. A blocked slot that holds
        // a patient can still have its booking cancelled, since usable looks at RESERVED alone.
        const bool free = usable && !hasPatient && scheduleText(*Slots, QStringLiteral("PATIENT_NAME")).isEmpty()
                        && scheduleText(*Slots, QStringLiteral("BLOCKED")) == QLatin1String("0");
        acBook->setEnabled(free);
        acBookPreliminarily->setEnabled(free);
        acCancel->setEnabled(usable && hasPatient);
        acConfirm->setEnabled(usable && scheduleText(*Slots, QStringLiteral("FORE")) == QLatin1String("1"));
        acPrintSchedule->setEnabled(true);
        acPrintTicket->setEnabled(hasPatient && Slots->State() == platform::db::DataSetState::Browse);
    } else {
        // A gap is not a stored slot to change or delete, yet inserting stays possible on it, and
        // on an empty day as well.
        const bool slot = rows && !isGap(*Slots, row);
        acInsert->setEnabled(true);
        acDelete->setEnabled(slot);
        acChange->setEnabled(slot);
        acSummary->setEnabled(rows);
        acClose->setEnabled(true);
        acHelp->setEnabled(true);
    }
}

void TScheduleEditorDayForm::printList()
{
    ShowPrinted(PrintScheduleList(this, ScheduleDayListPrint(WorkDate, m_elementCaption, *Slots)));
}

void TScheduleEditorDayForm::printCoupon()
{
    if (!Slots->Active() || Slots->IsEmpty())
        return;
    // The times are passed as raw field values, while the patient id is turned into a number.
    PrintScheduleCoupon(this, WorkDate, m_elementCaption, Slots->FieldByName(QStringLiteral("START_TIME")).Value(),
                        Slots->FieldByName(QStringLiteral("END_TIME")).Value(),
                        scheduleText(*Slots, QStringLiteral("ID_PATIENT")).toInt(), true);
}

QTime TScheduleEditorDayForm::currentStart() const
{
    return Slots->FieldByName(QStringLiteral("START_TIME")).AsTime();
}

// The selection model promises no order, so the row numbers are sorted first: rows 4, 1 and 2 are
// handled as 1, 2, 4. Without a selection the row under the cursor is used, so the result is empty
// only for an empty list. Start times are returned because row numbers lose their meaning once the
// list is reloaded.
QList<QTime> TScheduleEditorDayForm::selectedStarts() const
{
    QList<int> rowNumbers;
    for (const QModelIndex &i : DBGrid->selectionModel()->selectedRows())
        rowNumbers << i.row();
    std::sort(rowNumbers.begin(), rowNumbers.end());
    QList<QTime> starts;
    const int field = Slots->FieldByName(QStringLiteral("START_TIME")).Index();
    for (int row : rowNumbers)
        starts << Slots->ValueAt(row, field).toTime();
    if (starts.isEmpty() && !Slots->IsEmpty())
        starts << currentStart();
    return starts;
}

void TScheduleEditorDayForm::insertPeriod()
{
    // LastDayInterval and LastDayEndTime are handed over by name, not as constants, so the dialog
    // starts from values kept outside this method. The list is reloaded whatever the dialog's
    // outcome.
    RunPeriodDialog(this, m_elementCaption, WorkDate, ElementId, m_data, LastDayInterval, LastDayEndTime);
    RefreshList();
}

void TScheduleEditorDayForm::deleteSlots()
{
    if (!AskConfirmation(QStringLiteral("Вы действительно хотите удалить выделенный интервал?")))
        return;
    // Each slot goes on its own; a refusal stops the rest and leaves the
    // list as it was.
    // Each as the list shows it: one another desk booked or changed
    // meanwhile is refused.
    const int startField = Slots->FieldByName(QStringLiteral("START_TIME")).Index();
    // selectedStarts() runs once, before the first deletion, so the set of slots is fixed for the
    // whole loop.
    for (const QTime &start : selectedStarts()) {
        ScheduleSlotShown shown;
        for (int row = 0; row < Slots->RecordCount(); ++row)
            if (Slots->ValueAt(row, startField).toTime() == start) {
                const auto value = [&](const char *name) {
                    return Slots->ValueAt(row, Slots->FieldByName(QString::fromLatin1(name)).Index());
                };
                // What the list showed goes along with the request, so that DeleteSlot can compare
                // it with the stored slot. Patient and end time are included, not only the flags,
                // because a booking made meanwhile must also count as a change.
                shown = {value("ID_PATIENT"), value("END_TIME"),
                         {value("RESERVED"), value("INTERNET"), value("SPECIALZ")}};
                break;
            }
        try {
            m_data.DeleteSlot(ElementId, WorkDate, start, shown);
        } catch (const platform::db::Error &e) {
            // Changed elsewhere: the list shows what is stored, as said.
            if (e.kind() == platform::db::ErrorKind::UpdateConflict)
                RefreshList();
            throw;
        }
    }
    RefreshList();
    // The cursor came back by row number and may now stand on the gap left by the deleted slot. If
    // slot 3 has turned into a gap, the cursor steps on to row 4, where the slot commands apply
    // again.
    if (!Slots->IsEmpty() && isGap(*Slots, Slots->RecNo() - 1))
        Slots->Next();
    UpdateCommands();
}

void TScheduleEditorDayForm::changeSlots()
{
    // Taken before the dialog opens, so the answer applies to the slots that were selected when
    // the command was given.
    const QList<QTime> starts = selectedStarts();
    bool reserved = false, internet = false, special = false;
    {
        TScheduleEditorPeriodForm dialog(this, m_elementCaption, WorkDate, ElementId, m_data);
        // The dialog starts from the flags of the row under the cursor, even if several slots are
        // selected.
        dialog.SetEditMode(scheduleText(*Slots, QStringLiteral("SPECIALZ")),
                           scheduleText(*Slots, QStringLiteral("INTERNET")),
                           scheduleText(*Slots, QStringLiteral("RESERVED")));
        // Leaving here skips the guard created further down, so a cancelled dialog causes no
        // reload.
        if (dialog.exec() != QDialog::Accepted)
            return;
        reserved = dialog.IsReserved();
        internet = dialog.IsInternet();   // ticked, enabled or not
        special = dialog.IsSpecial();
    }
    // Each slot's flags as the list shows them: one another desk changed
    // meanwhile is refused, and the list shows what is stored.
    auto refresh = qScopeGuard([this] { RefreshList(); });
    const int startField = Slots->FieldByName(QStringLiteral("START_TIME")).Index();
    for (const QTime &start : starts) {
        // Filled from the first row with this start time; these are the old values, against which
        // a change made elsewhere shows up.
        ScheduleSlotFlags read;
        for (int row = 0; row < Slots->RecordCount(); ++row)
            if (Slots->ValueAt(row, startField).toTime() == start) {
                const auto value = [&](const char *name) {
                    return Slots->ValueAt(row, Slots->FieldByName(QString::fromLatin1(name)).Index());
                };
                read = {value("RESERVED"), value("INTERNET"), value("SPECIALZ")};
                break;
            }
        // All three flags are written to each selected slot, whichever of them the user altered.
        // An exception ends the loop, and the guard still reloads the list.
        m_data.ChangeSlotFlags(ElementId, WorkDate, start, flag(reserved), flag(internet), flag(special), read);
    }
}

void TScheduleEditorDayForm::book(bool preliminary)
{
    // The guard reloads the list on every way out, exceptions included, so the window shows the
    // outcome even of a refused booking.
    auto refresh = qScopeGuard([this] { RefreshList(); });
    if (preliminary) {
        // Not wrapped like the branch below: an error in a preliminary booking goes on to the
        // caller.
        m_data.BookPreliminarily(ElementId, WorkDate, currentStart(), PatientId, UserId);
    } else {
        // A refused booking is not reported: the slot simply stays free.
        // One taken by another workstation meanwhile is said so.
        try {
            m_data.Book(ElementId, WorkDate, currentStart(), PatientId, UserId);
        } catch (const platform::db::Error &e) {
            // The taken slot is recognised by its message, so the text thrown and SlotTakenText()
            // must stay identical. Other database errors end here, while exceptions of other types
            // pass through.
            if (e.exceptionText() == ScheduleData::SlotTakenText())
                throw;
        }
    }
}

void TScheduleEditorDayForm::cancelBooking()
{
    // The patient is read before the question is asked, so the request names the one the user saw
    // when giving the command.
    const int patient = scheduleText(*Slots, QStringLiteral("ID_PATIENT")).toInt();
    if (!AskConfirmation(QStringLiteral("Вы действительно хотите отменить запись пациента?")))
        return;
    // Created after the question, so answering no leaves the list untouched.
    auto refresh = qScopeGuard([this] { RefreshList(); });
    m_data.Cancel(ElementId, WorkDate, currentStart(), patient, UserId);
}

// Turns a preliminary booking into a firm one without asking. UpdateCommands allows it only where
// FORE is "1" and the slot is not reserved.
void TScheduleEditorDayForm::confirmBooking()
{
    const int patient = scheduleText(*Slots, QStringLiteral("ID_PATIENT")).toInt();
    auto refresh = qScopeGuard([this] { RefreshList(); });
    m_data.Confirm(ElementId, WorkDate, currentStart(), patient, UserId);
}

// The try block covers the constructor too, so a day list that fails to load is reported here and
// no window appears. An invalid start means no particular slot is wanted, and the cursor stays
// where loading left it.
void ShowDayEditor(QWidget *owner, const QString &patientCaption, int patientId, int userId,
                   const QString &elementCaption, const QDate &workDate, int elementId, ScheduleData &data,
                   const QTime &start)
{
    try {
        TScheduleEditorDayForm form(owner, patientCaption, patientId, userId, elementCaption, workDate, elementId,
                                    data);
        if (start.isValid())
            form.LocateStart(start);
        form.exec();
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
}
