// The appointment schedule's data layer: every statement and read the
// schedule windows send, by name, on the main connection with bound
// parameters. The windows call nothing else; the booking rules are the
// database's (triggers and procedures), which refuse with their own texts.
//
// Failures: every operation throws platform::db::Error. A refusal by one of
// the schedule's exceptions carries that exception's own text as its
// message() ("Указанный период времени уже занят!"), not the driver's whole
// status text; the window shows it in its error box or hands it to the
// application's general error report.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"

#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; class Connection; class EditedRow; }

// The loop's settings row (SYSTEM_OPTIONS).
struct ScheduleLoopSettings
{
    QVariant hospitalCode;  // MY_HOSPITAL_KOD, the row's mark for the update
    int loop = 1;           // SCHEDULE_LOOP, weeks
    QVariant storedLoop;    // SCHEDULE_LOOP as read (NULL stays NULL)
    QVariant acc2;          // ACC2, weeks open for booking; NULL: no limit
};

// A slot's flags as a list read them ("0"/"1", NULL as read).
struct ScheduleSlotFlags
{
    QVariant reserved, internet, special;  // RESERVED, INTERNET, CPECIALZ
};

// A slot as the day's list shows it.
struct ScheduleSlotShown
{
    QVariant patient, end;  // ID_PATIENT, END_TIME
    ScheduleSlotFlags flags;
};

// An element's row (SCHEDULE_MASTER) as a window read it.
struct ScheduleElementRow
{
    QVariant subject, kind, internet;  // ID_SUBJECT, SUBJ_KIND, INTERNET
};

// A patient as the booking windows name him.
struct SchedulePatient
{
    QString lastName, firstName, middleName;
    QDate birthday;
};

class ScheduleData
{
public:
    explicit ScheduleData(platform::db::Connection &main) : m_db(main) {}
    // Over the data module's main connection.
    explicit ScheduleData(TDatamod &dm);

    platform::db::Connection &Connection() const { return m_db; }

    // --- statements; each takes effect at once (a transaction of its own,
    // or the caller's when one is open), a refused one changes nothing.
    // Slots are addressed by element, date and start; flags are "0"/"1".
    void Book(int element, const QDate &date, const QTime &start, int patient, const QVariant &user);
    void BookPreliminarily(int element, const QDate &date, const QTime &start, int patient, const QVariant &user);
    // Confirms the preliminary booking of `patient` the window showed;
    // a slot another desk changed since (another patient, confirmed,
    // cancelled) is refused with SlotChangedText().
    void Confirm(int element, const QDate &date, const QTime &start, int patient, const QVariant &user);
    // A booking changes a free slot only (or one of the same patient);
    // a taken one is refused with "Указанный период времени уже занят!".
    // Cancelling frees the slot only while `patient` holds it, else it is
    // refused with SlotChangedText().
    void Cancel(int element, const QDate &date, const QTime &start, int patient, const QVariant &user);
    static const QString &SlotChangedText();
    static const QString &SlotTakenText();
    // Deletes the slot while it is still as the list showed it; else
    // refused with SlotChangedText().
    void DeleteSlot(int element, const QDate &date, const QTime &start, const ScheduleSlotShown &read);
    // The slot's flags, while they are still `read`; else refused with
    // SlotChangedText().
    void ChangeSlotFlags(int element, const QDate &date, const QTime &start, const QString &reserved,
                         const QString &internet, const QString &special, const ScheduleSlotFlags &read);
    void BlockDay(int element, const QDate &date);
    void UnblockDay(int element, const QDate &date);
    void CopyDay(int fromElement, const QDate &fromDate, int toElement, const QDate &toDate);
    void InsertElement(int subject, const QString &kind, const QString &internet);
    // Copies the slots of `fromElement` to the element of the subject.
    void CopyElementTimetable(int subject, const QString &kind, int fromElement);
    // The element's row as read when the window opened, for the two below.
    ScheduleElementRow ReadElement(int element);
    // Each writes only while the element is still as read; else refused
    // with ElementChangedText().
    void ReplaceElementSubject(int element, int subject, const QString &kind, const QString &internet,
                               const ScheduleElementRow &read);
    void PublishElement(int element, const QString &internet, const QVariant &readInternet);
    static const QString &ElementChangedText();
    // Deletes the element (and its timetable) while its INTERNET is still
    // as the week showed it; else refused with ElementChangedText().
    void DeleteElement(int element, const QVariant &readInternet);
    // The loop's settings, while the row still holds `read`; else refused
    // with SettingsChangedText().
    void SaveLoopSettings(int loop, const QVariant &acc2, const ScheduleLoopSettings &read);
    static const QString &SettingsChangedText();

    // --- writing procedures
    // Slots [s, s + interval) from start while they fit before end; a null
    // interval makes one slot of the whole period.
    void InsertPeriod(int element, const QDate &date, const QTime &start, const QTime &end, const QTime &interval,
                      const QString &reserved, const QString &internet, const QString &special);
    void DeleteDay(int element, const QDate &date);
    void Distribute(int element, int week);
    void Expand(int oldLoop, int newLoop);
    // The element of the patient's district doctor; nullopt when none.
    std::optional<int> DistrictElement(int patient);
    // The lines of the schedule script, in order.
    QStringList ScheduleScript();

    // --- reads
    int ReadLoop();
    ScheduleLoopSettings ReadLoopSettings();
    // The user's own element (USERS.IDR); nullopt when he has none.
    std::optional<int> UserElement(int user);
    int ElementCount();
    // The patient's slots whose last change the user made.
    int PatientBookingsByUser(int patient, const QVariant &user);
    std::optional<SchedulePatient> ReadPatient(int patient);
    QString ElementSubject(int element);
    // The earliest start of the element's day list at or after `from`;
    // null when there is none.
    QTime NextStart(int element, const QDate &date, const QTime &from);
    // The slot's patient; NULL when the slot is free or absent.
    QVariant SlotPatient(int element, const QDate &date, const QTime &start);
    // The server's date, read from the patient table: null when the table
    // is empty.
    QDate ServerDate();

    // --- readers over the SPS_SCHEDULE_ procedures: the dataset is given
    // the main connection, the statement and its parameters, and opened.
    void OpenElements(platform::db::ClientDataSet &ds);
    void OpenAbsent(platform::db::ClientDataSet &ds);
    // `reg` goes under the parameter name TYPE.
    void OpenEditorWeek(platform::db::ClientDataSet &ds, int week, int reg);
    void OpenDoctorDay(platform::db::ClientDataSet &ds, int element, const QDate &date);
    void OpenDoctorSummary(platform::db::ClientDataSet &ds, int element, const QDate &date);
    void OpenRegistratorDay(platform::db::ClientDataSet &ds, const QDate &date);
    void OpenPatientSummary(platform::db::ClientDataSet &ds, int patient);
    // Slots of the element that day that are reserved or blocked.
    int BlockedOrReservedCount(int element, const QDate &date);

private:
    void run(const QString &sql, const platform::db::Params &params);
    void book(bool preliminary, int element, const QDate &date, const QTime &start, int patient,
              const QVariant &user);
    // ID_PATIENT, ID_USER and FORE of the slot as stored now (no row: gone).
    platform::db::QueryResult heldSlot(int element, const QDate &date, const QTime &start);
    void writeEdited(const platform::db::EditedRow &row, const QString &changedText);
    platform::db::QueryResult read(const QString &sql, const platform::db::Params &params = {});
    void open(platform::db::ClientDataSet &ds, const QString &sql, const platform::db::Params &params);

    platform::db::Connection &m_db;
};
