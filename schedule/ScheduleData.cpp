/*
 * Reads and writes the schedule's tables over the connection taken from TDatamod. Writes run
 * inside runGuarded, which hands an error back instead of throwing it, and throwRefusal then gives
 * it the wording the user sees. Edits of slots, elements and settings are stated as an EditedRow
 * with the key, the new values and the values read before, so a row changed on another workstation
 * is refused and not overwritten. Booking, confirming and cancelling also read the slot again
 * within their own transaction. Other reads go through read or open, which word their errors in
 * the same way.
 */
#include "schedule/ScheduleData.h"

#include "core/TDatamod.h"
#include "core/routines/WriteLocks.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"

using platform::db::Error;
using platform::db::Params;

namespace {

// The user sees the schedule exception's own words; the driver's status
// text around them (exception number, name, procedure and line) is dropped.
[[noreturn]] void throwRefusal(const Error &e)
{
    // Without exception text there is nothing better to show, so the error goes on as it came,
    // with the driver's message.
    if (e.exceptionText().isEmpty())
        throw e;
    // Only the message changes; the kind and the codes are kept, so callers can still tell a
    // conflict from other errors.
    Error refusal(e.kind(), e.exceptionText(), e.sqlCode(), e.gdsCode());
    // Set again on the new error, so that passing it through throwRefusal once more gives the same
    // text.
    refusal.setExceptionText(e.exceptionText());
    throw refusal;
}

// Runs a read and rewords its error. The result type is deduced from the work, so it serves both
// queries that return rows and an Open that returns nothing; the catch needs no value because
// throwRefusal does not return.
template <class Work>
auto refusing(Work &&work)
{
    try {
        return work();
    } catch (const Error &e) {
        throwRefusal(e);
    }
}

// Flags are bound as the text the caller gave, with no conversion to a number or a bool.
QVariant flag(const QString &value)
{
    return value;
}

// Begins with a space because it is appended straight after a table name; the three parameter
// names must match those slot() sets.
const QString kSlot = QStringLiteral(
    " WHERE ID_ELEMENT = :ID_ELEMENT AND WORK_DATE = :WORK_DATE AND START_TIME = :START_TIME");

// A booking that found its slot taken: the schedule's own refusal.
Error slotTaken()
{
    // The message is set as the exception text too, so this refusal looks like one raised by the
    // database. Its kind is Database and not UpdateConflict, which keeps it apart from
    // changedElsewhere.
    Error e(platform::db::ErrorKind::Database, ScheduleData::SlotTakenText());
    e.setExceptionText(ScheduleData::SlotTakenText());
    return e;
}

// A refusal of a write another workstation's change came before.
Error changedElsewhere(const QString &text)
{
    // The UpdateConflict kind lets a caller recognise that the row was changed, whatever the text
    // says.
    Error e(platform::db::ErrorKind::UpdateConflict, text);
    e.setExceptionText(text);
    return e;
}

// The slot's row, found by its key.
platform::db::EditedRow slotRow(int element, const QDate &date, const QTime &start)
{
    // Element, date and start time together name one slot, the same three columns as in kSlot.
    return platform::db::EditedRow(QStringLiteral("SCHEDULE_DETAIL"))
        .key(QStringLiteral("ID_ELEMENT"), element)
        .key(QStringLiteral("WORK_DATE"), date)
        .key(QStringLiteral("START_TIME"), start);
}

// NextStart uses these parameters too; there START_TIME is the earliest time to look from and not
// a slot's key.
Params slot(int element, const QDate &date, const QTime &start)
{
    Params p;
    p.set(QStringLiteral("ID_ELEMENT"), element)
        .set(QStringLiteral("WORK_DATE"), date)
        .set(QStringLiteral("START_TIME"), start);
    return p;
}

Params day(int element, const QDate &date)
{
    Params p;
    p.set(QStringLiteral("ID_ELEMENT"), element).set(QStringLiteral("WORK_DATE"), date);
    return p;
}

} // namespace

ScheduleData::ScheduleData(TDatamod &dm) : m_db(dm.SQLConnection1) {}

// Runs one writing statement on its own. Nothing read before is compared, so it suits inserts and
// procedures, not edits of values a user has seen.
void ScheduleData::run(const QString &sql, const Params &params)
{
    if (const auto error = platform::db::runGuarded(m_db, [&] { m_db.execute(sql, params); }))
        throwRefusal(*error);
}

platform::db::QueryResult ScheduleData::read(const QString &sql, const Params &params)
{
    return refusing([&] { return m_db.query(sql, params); });
}

// Points the dataset at a query and opens it, for lists that stay open behind a grid. The caller
// keeps the dataset; one that is still open is closed first.
void ScheduleData::open(platform::db::ClientDataSet &ds, const QString &sql, const Params &params)
{
    ds.Close();
    ds.SetConnection(&m_db);
    ds.SetCommandText(sql);
    // Taken after the command text is set, because the parameters are those named in that text.
    auto &dsParams = ds.Params();
    for (int i = 0; i < dsParams.Count(); ++i) {
        bool has = false;
        const QVariant value = params.resolve(i, dsParams[i].Name, &has);
        // A parameter with no value given is cleared to null, so nothing stays in it from an
        // earlier use of the dataset.
        dsParams[i].Value = has ? value : QVariant();
    }
    refusing([&] { ds.Open(); });
}

// --- statements

platform::db::QueryResult ScheduleData::heldSlot(int element, const QDate &date, const QTime &start)
{
    // Queried directly and not through read: the callers are inside runGuarded, which should get
    // the error unreworded so that book can judge its kind.
    return m_db.query(QStringLiteral("SELECT ID_PATIENT, ID_USER, FORE FROM SCHEDULE_DETAIL") + kSlot,
                      slot(element, date, start));
}

void ScheduleData::book(bool preliminary, int element, const QDate &date, const QTime &start, int patient,
                        const QVariant &user)
{
    // Only a free slot (or one already this patient's) is booked: another
    // workstation may have taken it since the list was read. The slot is
    // read in the booking's transaction and written only while it still
    // holds that; ID_USER is who last acted on it, and the booking log
    // takes this user from the same statement.
    for (int attempt = 0;; ++attempt) {
        // Declared inside the loop, so a second attempt does not inherit the first one's answer.
        bool taken = false;
        const auto error = platform::db::runGuarded(m_db, [&] {
            // A booking hangs on its patient: made only while he is there.
            routines::RequirePatient(m_db, patient);
            const platform::db::QueryResult held = heldSlot(element, date, start);
            const QVariant holder = held.rows.isEmpty() ? QVariant() : held.value(0, QStringLiteral("ID_PATIENT"));
            // A slot that no longer exists counts as taken. With patient 40 booking, a holder of
            // 41 is refused, while an empty slot or one already held by 40 goes on.
            if (held.rows.isEmpty() || (!holder.isNull() && holder.toInt() != patient)) {
                taken = true;
                // Leaves the work without an error and without writing; the refusal is thrown
                // below, once runGuarded has finished.
                return;
            }
            platform::db::EditedRow row = slotRow(element, date, start);
            // Each set gives the new value and then the value just read. The row is written only
            // while it still holds the latter, which covers a change between the read and the
            // update.
            row.set(QStringLiteral("ID_PATIENT"), patient, holder)
                .set(QStringLiteral("ID_USER"), user, held.value(0, QStringLiteral("ID_USER")));
            // A plain booking leaves FORE out of the update, so the column stays as it was.
            if (preliminary)
                row.set(QStringLiteral("FORE"), QStringLiteral("1"), held.value(0, QStringLiteral("FORE")));
            // Any outcome but Written means the slot moved on after it was read, and is reported
            // as taken.
            taken = platform::db::updateEditedRow(m_db, row) != platform::db::RowWritten::Written;
        });
        if (!error) {
            if (taken)
                throwRefusal(slotTaken());
            return;
        }
        // The trigger waited for another desk's booking of the same patient;
        // once that one ended, the check runs again and sees it.
        if (attempt == 0 && error->kind() == platform::db::ErrorKind::UpdateConflict)
            continue;
        // Reached by any error other than a conflict, and by a conflict on the second attempt, so
        // a booking is tried at most twice.
        throwRefusal(*error);
    }
}

void ScheduleData::Book(int element, const QDate &date, const QTime &start, int patient, const QVariant &user)
{
    book(false, element, date, start, patient, user);
}

// Differs from Book only in setting FORE to '1', the value Confirm later requires before it clears
// the mark.
void ScheduleData::BookPreliminarily(int element, const QDate &date, const QTime &start, int patient,
                                     const QVariant &user)
{
    book(true, element, date, start, patient, user);
}

// Turns a preliminary booking into a firm one by taking FORE from '1' to '0'. The slot is refused
// as changed when it is no longer preliminary or belongs to another patient.
void ScheduleData::Confirm(int element, const QDate &date, const QTime &start, int patient, const QVariant &user)
{
    // The preliminary booking of the patient the window showed, and no
    // other: the slot's patient and mark are compared with what it showed.
    bool changed = false;
    const auto error = platform::db::runGuarded(m_db, [&] {
        const platform::db::QueryResult held = heldSlot(element, date, start);
        // ID_USER is compared with the value read a moment ago and not with what the window
        // showed, since the window does not supply it. If the slot is gone this is null, and the
        // update below finds no row.
        const QVariant lastUser = held.rows.isEmpty() ? QVariant() : held.value(0, QStringLiteral("ID_USER"));
        // ID_PATIENT is given the same new and old value: it changes nothing and is there as a
        // condition.
        changed = platform::db::updateEditedRow(m_db, slotRow(element, date, start)
                                                          .set(QStringLiteral("FORE"), QStringLiteral("0"),
                                                               QStringLiteral("1"))
                                                          .set(QStringLiteral("ID_PATIENT"), patient, patient)
                                                          .set(QStringLiteral("ID_USER"), user, lastUser))
                  != platform::db::RowWritten::Written;
    });
    // The error comes first: `changed` means something only when the work ran to its end.
    if (error)
        throwRefusal(*error);
    if (changed)
        throw changedElsewhere(SlotChangedText());
}

// Frees a slot by setting ID_PATIENT to null, provided it still holds the patient given. If the
// user was asked about patient 40 and the slot now holds 41, nothing is written and the caller
// gets the changed-slot refusal. The row itself stays and can be booked again.
void ScheduleData::Cancel(int element, const QDate &date, const QTime &start, int patient, const QVariant &user)
{
    // Only the patient the user was asked about; a slot changed meanwhile
    // is left as the other workstation made it.
    bool changed = false;
    const auto error = platform::db::runGuarded(m_db, [&] {
        const platform::db::QueryResult held = heldSlot(element, date, start);
        const QVariant lastUser = held.rows.isEmpty() ? QVariant() : held.value(0, QStringLiteral("ID_USER"));
        changed = platform::db::updateEditedRow(m_db, slotRow(element, date, start)
                                                          .set(QStringLiteral("ID_PATIENT"), QVariant(), patient)
                                                          .set(QStringLiteral("ID_USER"), user, lastUser))
                  != platform::db::RowWritten::Written;
    });
    if (error)
        throwRefusal(*error);
    if (changed)
        throw changedElsewhere(SlotChangedText());
}

// The text is a static of the function, so the reference stays valid for the whole run; the other
// message functions work the same way.
const QString &ScheduleData::SlotTakenText()
{
    static const QString text = QStringLiteral("Указанный период времени уже занят!");
    return text;
}

const QString &ScheduleData::ElementChangedText()
{
    static const QString text =
        QStringLiteral("Расписание изменено на другом рабочем месте: изменения не сохранены. Списки обновлены.");
    return text;
}

const QString &ScheduleData::SettingsChangedText()
{
    static const QString text =
        QStringLiteral("Установки расписания изменены на другом рабочем месте: изменения не сохранены.");
    return text;
}

// The common path for edits of a single row. When the row no longer holds the values read, the
// user sees changedText; any other error keeps its own wording. changedElsewhere repeats the
// message as the exception text, which is what throwRefusal passes on.
void ScheduleData::writeEdited(const platform::db::EditedRow &row, const QString &changedText)
{
    if (const auto error = platform::db::runGuarded(
            m_db, [&] { platform::db::writeEditedRow(m_db, row, changedText, changedText); }))
        throwRefusal(error->kind() == platform::db::ErrorKind::UpdateConflict ? changedElsewhere(error->message())
                                                                               : *error);
}

const QString &ScheduleData::SlotChangedText()
{
    static const QString text =
        QStringLiteral("Запись на это время изменена на другом рабочем месте. Списки обновлены.");
    return text;
}

void ScheduleData::DeleteSlot(int element, const QDate &date, const QTime &start, const ScheduleSlotShown &read)
{
    // A slot another desk booked, freed or changed since the list showed it
    // stays; one already gone is what the delete wanted.
    if (const auto error = platform::db::runGuarded(m_db, [&] {
            // asRead names columns that are compared but not written: the patient, the end time
            // and the three flags must be as the list showed them. A slot shown free and booked
            // since then is therefore kept.
            platform::db::deleteEditedRow(m_db,
                                          slotRow(element, date, start)
                                              .asRead(QStringLiteral("ID_PATIENT"), read.patient)
                                              .asRead(QStringLiteral("END_TIME"), read.end)
                                              .asRead(QStringLiteral("RESERVED"), read.flags.reserved)
                                              .asRead(QStringLiteral("INTERNET"), read.flags.internet)
                                              .asRead(QStringLiteral("CPECIALZ"), read.flags.special),
                                          SlotChangedText());
        }))
        throwRefusal(error->kind() == platform::db::ErrorKind::UpdateConflict ? changedElsewhere(error->message())
                                                                               : *error);
}

// Writes all three flags against the values the list showed, so a flag changed by another desk
// refuses the whole edit. The patient is not among the compared columns, so a booking made
// meanwhile does not stop it.
void ScheduleData::ChangeSlotFlags(int element, const QDate &date, const QTime &start, const QString &reserved,
                                   const QString &internet, const QString &special, const ScheduleSlotFlags &read)
{
    writeEdited(slotRow(element, date, start)
                    .set(QStringLiteral("RESERVED"), flag(reserved), read.reserved)
                    .set(QStringLiteral("INTERNET"), flag(internet), read.internet)
                    .set(QStringLiteral("CPECIALZ"), flag(special), read.special),
                SlotChangedText());
}

void ScheduleData::BlockDay(int element, const QDate &date)
{
    // The day's block is one mark over every slot of it, stated whole by
    // the command: no value a person typed in a slot is replaced.
    if (const auto error = platform::db::runGuarded(m_db, [&] {
            // No earlier values are compared here. Only BLOCKED changes, so bookings and the other
            // flags stay, and a day without slots is left as it is.
            platform::db::writeDerived(m_db, QStringLiteral("SCHEDULE_DETAIL"), QStringLiteral("BLOCKED = '1'"),
                                       QStringLiteral("ID_ELEMENT = :ID_ELEMENT AND WORK_DATE = :WORK_DATE"),
                                       day(element, date), "a day's block mark set over all its slots");
        }))
        throwRefusal(*error);
}

void ScheduleData::UnblockDay(int element, const QDate &date)
{
    // As BlockDay: the mark taken off the whole day.
    if (const auto error = platform::db::runGuarded(m_db, [&] {
            // The mark goes back to '0' and not to null.
            platform::db::writeDerived(m_db, QStringLiteral("SCHEDULE_DETAIL"), QStringLiteral("BLOCKED = '0'"),
                                       QStringLiteral("ID_ELEMENT = :ID_ELEMENT AND WORK_DATE = :WORK_DATE"),
                                       day(element, date), "a day's block mark taken off all its slots");
        }))
        throwRefusal(*error);
}

// Copies a day's slots to another element or date with their times and the RESERVED and INTERNET
// flags. The patient is not among the copied columns, so bookings stay with the old day. It is one
// statement, so either all slots are copied or none.
void ScheduleData::CopyDay(int fromElement, const QDate &fromDate, int toElement, const QDate &toDate)
{
    Params p;
    // The prefixes keep the two element and date pairs apart, as both are bound in the same
    // statement.
    p.set(QStringLiteral("NEW_ID_ELEMENT"), toElement)
        .set(QStringLiteral("NEW_WORK_DATE"), toDate)
        .set(QStringLiteral("OLD_ID_ELEMENT"), fromElement)
        .set(QStringLiteral("OLD_WORK_DATE"), fromDate);
    run(QStringLiteral("INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT, WORK_DATE, START_TIME, END_TIME, RESERVED, INTERNET) "
                       "SELECT :NEW_ID_ELEMENT, :NEW_WORK_DATE, START_TIME, END_TIME, RESERVED, INTERNET "
                       "FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = :OLD_ID_ELEMENT AND WORK_DATE = :OLD_WORK_DATE"),
        p);
}

// Gives no ID_ELEMENT, so the caller does not learn the new key from here; CopyElementTimetable
// finds the new element by its subject and kind instead.
void ScheduleData::InsertElement(int subject, const QString &kind, const QString &internet)
{
    Params p;
    p.set(QStringLiteral("ID_SUBJECT"), subject)
        .set(QStringLiteral("SUBJ_KIND"), kind)
        .set(QStringLiteral("INTERNET"), flag(internet));
    run(QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_SUBJECT, SUBJ_KIND, INTERNET) "
                       "VALUES (:ID_SUBJECT, :SUBJ_KIND, :INTERNET)"),
        p);
}

// Gives an element the slots of another one on the same dates and times. The target is looked up
// by subject and kind, so it must have been inserted before; without a match the statement adds
// nothing and raises no error.
void ScheduleData::CopyElementTimetable(int subject, const QString &kind, int fromElement)
{
    Params p;
    p.set(QStringLiteral("ID_SUBJECT"), subject)
        .set(QStringLiteral("SUBJ_KIND"), kind)
        .set(QStringLiteral("ID_ELEMENT"), fromElement);
    // T1 is the target element and T2 the source's slots, with no join between them: one target
    // and 20 source slots give 20 new rows. The key comes from T1, the rest from T2.
    run(QStringLiteral("INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT, WORK_DATE, START_TIME, END_TIME, RESERVED) "
                       "SELECT T1.ID_ELEMENT, T2.WORK_DATE, T2.START_TIME, T2.END_TIME, T2.RESERVED "
                       "FROM SCHEDULE_MASTER T1, SCHEDULE_DETAIL T2 WHERE T1.ID_SUBJECT = :ID_SUBJECT "
                       "AND T1.SUBJ_KIND = :SUBJ_KIND AND T2.ID_ELEMENT = :ID_ELEMENT"),
        p);
}

// Returns the values as the database holds them, nulls included, because the caller hands them
// back later as the `read` values of an edit. An element that does not exist gives an empty row
// and no error.
ScheduleElementRow ScheduleData::ReadElement(int element)
{
    ScheduleElementRow row;
    Params p;
    p.set(QStringLiteral("ID_ELEMENT"), element);
    const auto r = read(
        QStringLiteral("SELECT ID_SUBJECT, SUBJ_KIND, INTERNET FROM SCHEDULE_MASTER WHERE ID_ELEMENT = :ID_ELEMENT"), p);
    if (!r.rows.isEmpty()) {
        row.subject = r.rows.first().value(0);
        row.kind = r.rows.first().value(1);
        row.internet = r.rows.first().value(2);
    }
    return row;
}

namespace {

// The starting point for edits of an element, as slotRow is for slots; the callers add the columns
// they change or compare.
platform::db::EditedRow elementRow(int element)
{
    return platform::db::EditedRow(QStringLiteral("SCHEDULE_MASTER")).key(QStringLiteral("ID_ELEMENT"), element);
}

} // namespace

// Puts another subject on an existing element, which keeps its key and so its slots. Subject, kind
// and INTERNET must all be as read, or nothing is written.
void ScheduleData::ReplaceElementSubject(int element, int subject, const QString &kind, const QString &internet,
                                         const ScheduleElementRow &read)
{
    writeEdited(elementRow(element)
                    .set(QStringLiteral("ID_SUBJECT"), subject, read.subject)
                    .set(QStringLiteral("SUBJ_KIND"), kind, read.kind)
                    .set(QStringLiteral("INTERNET"), flag(internet), read.internet),
                ElementChangedText());
}

// Changes INTERNET alone, so a subject replaced by another desk in the meantime does not stand in
// its way.
void ScheduleData::PublishElement(int element, const QString &internet, const QVariant &readInternet)
{
    writeEdited(elementRow(element).set(QStringLiteral("INTERNET"), flag(internet), readInternet),
                ElementChangedText());
}

// The delete goes through only while INTERNET is still as the caller read it; otherwise the
// element stays and ElementChangedText is shown.
void ScheduleData::DeleteElement(int element, const QVariant &readInternet)
{
    if (const auto error = platform::db::runGuarded(m_db, [&] {
            platform::db::deleteEditedRow(m_db, elementRow(element).asRead(QStringLiteral("INTERNET"), readInternet),
                                          ElementChangedText());
        }))
        throwRefusal(error->kind() == platform::db::ErrorKind::UpdateConflict ? changedElsewhere(error->message())
                                                                               : *error);
}

// `read` must come from ReadLoopSettings: its hospitalCode is the key of the row to write. The old
// loop is compared through storedLoop, the raw value, and not through the int, in which a null
// would look like 0 and never match.
void ScheduleData::SaveLoopSettings(int loop, const QVariant &acc2, const ScheduleLoopSettings &read)
{
    writeEdited(platform::db::EditedRow(QStringLiteral("SYSTEM_OPTIONS"))
                    .key(QStringLiteral("MY_HOSPITAL_KOD"), read.hospitalCode)
                    .set(QStringLiteral("SCHEDULE_LOOP"), loop, read.storedLoop)
                    .set(QStringLiteral("ACC2"), acc2, read.acc2),
                SettingsChangedText());
}

// --- writing procedures

void ScheduleData::InsertPeriod(int element, const QDate &date, const QTime &start, const QTime &end,
                                const QTime &interval, const QString &reserved, const QString &internet,
                                const QString &special)
{
    // The values are bound by position, so their order must be that of the procedure's eight
    // parameters.
    Params p;
    p.append(element)
        .append(date)
        .append(start)
        .append(end)
        .append(interval.isValid() ? QVariant(interval) : QVariant())
        .append(flag(reserved))
        .append(flag(internet))
        .append(flag(special));
    run(QStringLiteral("EXECUTE PROCEDURE SPE_SCHEDULE_INSERT (?, ?, ?, ?, ?, ?, ?, ?)"), p);
}

// The whole day is left to the procedure: unlike DeleteSlot, no values shown earlier are passed
// along to be compared.
void ScheduleData::DeleteDay(int element, const QDate &date)
{
    run(QStringLiteral("EXECUTE PROCEDURE SPE_SCHEDULE_DELETE (?, ?)"), Params{element, date});
}

void ScheduleData::Distribute(int element, int week)
{
    run(QStringLiteral("EXECUTE PROCEDURE SPE_SCHEDULE_DISTRIBUTE (?, ?)"), Params{element, week});
}

void ScheduleData::Expand(int oldLoop, int newLoop)
{
    run(QStringLiteral("EXECUTE PROCEDURE SPE_SCHEDULE_EXPAND (?, ?)"), Params{oldLoop, newLoop});
}

// The procedure is selected from like a table. Both no row and a null element come back as
// nullopt, so the caller has one case to check.
std::optional<int> ScheduleData::DistrictElement(int patient)
{
    const auto r = read(QStringLiteral("SELECT ID_ELEMENT FROM SPE_SCHEDULE_DISTRICT (?)"), Params{patient});
    if (r.rows.isEmpty() || r.rows.first().value(0).isNull())
        return std::nullopt;
    return r.rows.first().value(0).toInt();
}

QStringList ScheduleData::ScheduleScript()
{
    QStringList lines;
    // The column name is quoted because its mixed case matters to the server. The loop may run
    // over .rows of a temporary, since binding to a data member keeps the whole result alive.
    for (const auto &row : read(QStringLiteral("SELECT \"OutString\" FROM GET_SCHEDULE_SCRIPT")).rows)
        lines << row.value(0).toString();
    return lines;
}

// --- reads

int ScheduleData::ReadLoop()
{
    const auto r = read(QStringLiteral("SELECT FIRST 1 SCHEDULE_LOOP FROM SYSTEM_OPTIONS"));
    // With no settings row at all the loop is taken as 1.
    return r.rows.isEmpty() ? 1 : r.rows.first().value(0).toInt();
}

ScheduleLoopSettings ScheduleData::ReadLoopSettings()
{
    ScheduleLoopSettings s;
    const auto r = read(QStringLiteral("SELECT FIRST 1 MY_HOSPITAL_KOD, SCHEDULE_LOOP, ACC2 FROM SYSTEM_OPTIONS"));
    if (!r.rows.isEmpty()) {
        s.hospitalCode = r.rows.first().value(0);
        s.loop = r.rows.first().value(1).toInt();
        // Kept beside the int so that SaveLoopSettings can compare with exactly what was stored,
        // null included.
        s.storedLoop = r.rows.first().value(1);
        s.acc2 = r.rows.first().value(2);
    }
    return s;
}

// An unknown user and a user with a null IDR both give nullopt.
std::optional<int> ScheduleData::UserElement(int user)
{
    Params p;
    p.set(QStringLiteral("ID_USERS"), user);
    const auto r = read(QStringLiteral("SELECT IDR FROM USERS WHERE ID_USERS = :ID_USERS"), p);
    if (r.rows.isEmpty() || r.rows.first().value(0).isNull())
        return std::nullopt;
    return r.rows.first().value(0).toInt();
}

int ScheduleData::ElementCount()
{
    // Asking a list for value(0) gives an empty default when there is no row, so this ends in 0
    // and not in an index error; the reads below rely on the same.
    return read(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_MASTER")).rows.value(0).value(0).toInt();
}

// ID_USER is whoever last acted on the slot, so a booking later confirmed by someone else counts
// for that person. A null user matches no rows, as SQL's = is never true for null.
int ScheduleData::PatientBookingsByUser(int patient, const QVariant &user)
{
    Params p;
    p.set(QStringLiteral("ID_PATIENT"), patient).set(QStringLiteral("ID_USER"), user);
    return read(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_DETAIL WHERE ID_PATIENT = :ID_PATIENT AND ID_USER = :ID_USER"),
                p)
        .rows.value(0)
        .value(0)
        .toInt();
}

// A null birthday becomes an invalid QDate, which SchedulePatientCaption checks before adding the
// year.
std::optional<SchedulePatient> ScheduleData::ReadPatient(int patient)
{
    Params p;
    p.set(QStringLiteral("IDP"), patient);
    const auto r =
        read(QStringLiteral("SELECT LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY FROM PATIENT WHERE IDP = :IDP"), p);
    if (r.rows.isEmpty())
        return std::nullopt;
    const auto &row = r.rows.first();
    return SchedulePatient{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                           row.value(3).toDate()};
}

QString ScheduleData::ElementSubject(int element)
{
    Params p;
    p.set(QStringLiteral("ID_ELEMENT"), element);
    return read(QStringLiteral("SELECT SUBJECT FROM SPS_SCHEDULE_ELEMENT WHERE ID_ELEMENT = :ID_ELEMENT"), p)
        .rows.value(0)
        .value(0)
        .toString();
}

// Finds the first start at or after `from`: with slots at 9:00, 9:15 and 9:30, asking from 9:10
// gives 9:15, and asking from 9:15 gives 9:15 too. When none is left, MIN returns a null and the
// result is an invalid time.
QTime ScheduleData::NextStart(int element, const QDate &date, const QTime &from)
{
    const auto r = read(QStringLiteral("SELECT MIN(START_TIME) FROM SPS_SCHEDULE_DOCTOR (:ID_ELEMENT, :WORK_DATE) "
                                       "WHERE START_TIME >= :START_TIME"),
                        slot(element, date, from));
    return r.rows.value(0).value(0).toTime();
}

// Null means either a free slot or no such slot; the two are not told apart here.
QVariant ScheduleData::SlotPatient(int element, const QDate &date, const QTime &start)
{
    return read(QStringLiteral("SELECT ID_PATIENT FROM SCHEDULE_DETAIL") + kSlot, slot(element, date, start))
        .rows.value(0)
        .value(0);
}

// Takes the date from the database server, so that it does not depend on this workstation's clock.
// PATIENT only supplies a row to select from; were it empty, the date would be invalid.
QDate ScheduleData::ServerDate()
{
    return read(QStringLiteral("SELECT FIRST 1 CURRENT_DATE FROM PATIENT")).rows.value(0).value(0).toDate();
}

// --- readers

void ScheduleData::OpenElements(platform::db::ClientDataSet &ds)
{
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_ELEMENT"), {});
}

void ScheduleData::OpenAbsent(platform::db::ClientDataSet &ds)
{
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_ABSENT"), {});
}

// The week number and `reg` are passed to the procedure as they are, with no range check here.
void ScheduleData::OpenEditorWeek(platform::db::ClientDataSet &ds, int week, int reg)
{
    Params p;
    p.set(QStringLiteral("WEEK_NO"), week).set(QStringLiteral("TYPE"), reg);
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_EDITOR (:WEEK_NO, :TYPE)"), p);
}

void ScheduleData::OpenDoctorDay(platform::db::ClientDataSet &ds, int element, const QDate &date)
{
    // Every column of the procedure is selected, so the dataset's fields are whatever it returns;
    // scheduleText gives an empty text for a field that is not among them.
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_DOCTOR (:ID_ELEMENT, :WORK_DATE)"), day(element, date));
}

void ScheduleData::OpenDoctorSummary(platform::db::ClientDataSet &ds, int element, const QDate &date)
{
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_DOCTOR_SUMMARY (:ID_ELEMENT, :WORK_DATE)"),
         day(element, date));
}

void ScheduleData::OpenRegistratorDay(platform::db::ClientDataSet &ds, const QDate &date)
{
    Params p;
    p.set(QStringLiteral("WORK_DATE"), date);
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_REGISTRATOR (:WORK_DATE)"), p);
}

void ScheduleData::OpenPatientSummary(platform::db::ClientDataSet &ds, int patient)
{
    Params p;
    p.set(QStringLiteral("ID_PATIENT"), patient);
    open(ds, QStringLiteral("SELECT * FROM SPS_SCHEDULE_PATIENT_SUMMARY (:ID_PATIENT)"), p);
}

// A day for which the procedure returns no row counts as 0.
int ScheduleData::BlockedOrReservedCount(int element, const QDate &date)
{
    Params p;
    p.set(QStringLiteral("IDELEMENT"), element).set(QStringLiteral("DATE_DAY"), date);
    return read(QStringLiteral("SELECT DAYS FROM SPS_SCHEDULE_GET_BLRS (:IDELEMENT, :DATE_DAY)"), p)
        .rows.value(0)
        .value(0)
        .toInt();
}
