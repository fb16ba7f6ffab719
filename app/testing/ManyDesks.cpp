// The parent of a many-desks run: the database copies and their seed, the
// desks started and told when to start and end, then the stored rows
// checked against the rules, against what each desk believes it stored or
// was refused, and for locks left held.
#include "app/testing/ManyDesks.h"
#include "platform/db/testing/ByHand.h"
#include "app/testing/ManyDesksShared.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/sheet/Workbook.h"
#include "reports/ProtocolRoutines.h"
#include "schedule/ScheduleData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using platform::db::Connection;
using platform::db::ConnectionParams;
using namespace manydesks::shared;

namespace manydesks {

namespace {

// The password comes from fbPassword() and not from the caller. The timeout is in seconds:
// runDesks passes 10, and checkLocks lowers its own copy to 1.
ConnectionParams serverParams(const QString &server, const QString &database, int lockTimeout)
{
    ConnectionParams p;
    p.server = server;
    p.database = database;
    p.password = fbPassword();
    p.lockTimeoutSeconds = lockTimeout;
    return p;
}

// Counted from the Monday the database gives and not from this process's clock. If that Monday is
// 10 June 2024, the day is Tuesday the 18th.
QDate bookingDay(Connection &c)
{
    // Tuesday next week: open for booking (two weeks are) and never past.
    return c.scalar(QStringLiteral("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY")).toDate().addDays(8);
}

// The protocol as the seed leaves it: the editor's new workbook with a text
// in the cell the desks write.
QByteArray seededProtocol()
{
    // The text goes into the cell that storedMarks reads back, so it becomes the value from which
    // a protocol's chain of saves must start in checkMarks.
    platform::sheet::Workbook b;
    reports::NewProtocolWorkbook(b);
    b.SetTextRC(kProtocolRow, kProtocolColumn, QStringLiteral("начало"));
    return b.WriteToBlob();
}

// Fills an empty copy in two stages: books, doctors, patients and the rows the windows edit in one
// transaction, then the schedule through ScheduleData after the commit. The rows already satisfy
// checkRules, so what breaks a rule later came from the desks. Keys set here are built again in
// checkBelieved, and the two must agree.
void seed(Connection &c)
{
    using platform::db::testing::RowBuilder;
    // For the books that need no more than an id, a code and a name.
    const auto book = [&c](const char *table, int id, int code, const QString &name) {
        RowBuilder(c, QString::fromLatin1(table)).set(QStringLiteral("ID"), id).set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name).insert();
    };
    platform::db::OwnTransaction t(c);
    book("DEPARTMENT", 1, kDepartment, QStringLiteral("Поликлиника"));
    RowBuilder(c, QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), kSpeciality)
        .set(QStringLiteral("KOD"), kSpeciality).set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
        .set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
    book("DOLG", 1, kPost, QStringLiteral("Врач"));
    // ID and KOD are the same number, so a doctor's number means the same doctor whichever of the
    // two columns a table refers to.
    for (int d = 1; d <= kDoctors; ++d)
        RowBuilder(c, QStringLiteral("DOCTORS")).set(QStringLiteral("ID"), d).set(QStringLiteral("KOD"), d)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Врачев%1").arg(d))
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Пётр")).set(QStringLiteral("KOD_PROFESSION"), kSpeciality)
            .set(QStringLiteral("KOD_DEPARTMENT"), kDepartment).set(QStringLiteral("KOD_DOLG"), kPost).insert();
    // The books the visit editor and the cards name their codes from.
    book("SOCIAL", 1, 1, QStringLiteral("Работающий"));
    book("VISIT_PURPOSES", 1, 1, QStringLiteral("Лечебная"));
    book("VISIT_PLACE_SERVICE", 1, 1, QStringLiteral("Поликлиника"));
    book("PAYMENT_KIND", 1, 1, QStringLiteral("ОМС"));
    book("RESULTS", 1, 1, QStringLiteral("Выздоровление"));
    book("TRAUMA", 1, 1, QStringLiteral("Бытовая"));
    book("INSURANCE", 1, 0, QStringLiteral("Без СМО"));
    book("OTDEL", 1, 5, QStringLiteral("Терапия"));
    book("HOSPITAL", 1, kReferredHospital, QStringLiteral("Областная больница"));
    int index = 1;
    QStringList codes = diagnoses() + dispensaryCodes() + QStringList{observedCode(), mainCode(), QStringLiteral("J18.0")};
    // The lists may share a code, and each code is to have one row in INDICES.
    codes.removeDuplicates();
    for (const QString &code : codes)
        RowBuilder(c, QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), index++).set(QStringLiteral("REF_ID"), 1)
            .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Болезнь ") + code).set(QStringLiteral("KOD_ALT"), code)
            .insert();
    RowBuilder(c, QStringLiteral("IMUN_OTVOD_CAUSE")).set(QStringLiteral("ID_O_C"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Болезнь")).insert();

    // Built once, so all patients start from the same bytes.
    const QByteArray protocol = seededProtocol();
    // Patient ids start at 1, which leaves 0 free to mean an empty slot in checkBelieved. The keys
    // of a patient's other rows come from the functions in ManyDesksShared.h, so no id has to be
    // passed on to the desks.
    for (int p = 1; p <= kPatients; ++p) {
        RowBuilder(c, QStringLiteral("PATIENT")).set(QStringLiteral("IDP"), p)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Пациентов%1").arg(p))
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Иван")).set(QStringLiteral("BIRTHDAY"), QDate(1960, 5, 1))
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской")).set(QStringLiteral("SOCIAL_STATUS_KOD"), 1)
            .insert();
        // The rows the windows edit (ManyDesksShared.h).
        RowBuilder(c, QStringLiteral("VISITS")).set(QStringLiteral("IDV"), markedVisit(p))
            .set(QStringLiteral("PATIENT_ID"), p).set(QStringLiteral("DATE_VISIT"), markedVisitDay())
            .set(QStringLiteral("DOCTOR"), 1).set(QStringLiteral("HANDLE_ID"), 1).set(QStringLiteral("RESULT"), 1)
            .set(QStringLiteral("PURPOSE"), 1).set(QStringLiteral("WHERE_SERV_KOD"), 1).set(QStringLiteral("PAYMENT"), 1)
            .set(QStringLiteral("LISTVN"), 0).set(QStringLiteral("CARE_GENDER"), QStringLiteral("Новый ОМС"))
            .set(QStringLiteral("DATE_INPUT"), markedVisitDay()).insert();
        // This diagnosis is the main one and the next is not, which gives the visit exactly one
        // main diagnosis and two codes, as checkRules demands.
        RowBuilder(c, QStringLiteral("DISEASES")).set(QStringLiteral("IDD"), mainDiagnosis(p))
            .set(QStringLiteral("VISIT_ID"), markedVisit(p)).set(QStringLiteral("PATIENT_ID"), p)
            .set(QStringLiteral("MKB_KOD"), mainCode()).set(QStringLiteral("IS_MAIN_IN_VISIT"), 1)
            .set(QStringLiteral("CASE_KOD"), 0).set(QStringLiteral("DISP_TYPE"), 3).insert();
        RowBuilder(c, QStringLiteral("DISEASES")).set(QStringLiteral("IDD"), observedDiagnosis(p))
            .set(QStringLiteral("VISIT_ID"), markedVisit(p)).set(QStringLiteral("PATIENT_ID"), p)
            .set(QStringLiteral("MKB_KOD"), observedCode()).set(QStringLiteral("IS_MAIN_IN_VISIT"), 0)
            .set(QStringLiteral("CASE_KOD"), 1).set(QStringLiteral("DISP_TYPE"), 0).set(QStringLiteral("GRDN"), 5)
            .insert();
        // The protocol shares its key with the visit: markedVisit(p) finds both the policy number
        // in VISITS and the workbook in VISIT_EH.
        RowBuilder(c, QStringLiteral("VISIT_EH")).set(QStringLiteral("IDV"), markedVisit(p)).set(QStringLiteral("IDP"), p)
            .set(QStringLiteral("DATE_VISIT"), markedVisitDay()).set(QStringLiteral("TIP"), 0)
            .set(QStringLiteral("TABT"), protocol).set(QStringLiteral("PROF"), kSpeciality)
            .set(QStringLiteral("USER_ID"), 0).set(QStringLiteral("DATE_INPUT"), markedVisitDay()).insert();
        // The patient's number serves as the history number, so the seeded numbers do not repeat.
        RowBuilder(c, QStringLiteral("STACIONAR")).set(QStringLiteral("IDH"), markedStay(p)).set(QStringLiteral("IDP"), p)
            .set(QStringLiteral("HISTORY_NUM"), QString::number(p)).set(QStringLiteral("DATE_ENTER"), markedVisitDay())
            .set(QStringLiteral("TIME_ENTER"), QTime(10, 0)).set(QStringLiteral("HELPKIND"), 1)
            .set(QStringLiteral("VIDFIN"), 1).set(QStringLiteral("MKB_ENTER"), QStringLiteral("J18."))
            .set(QStringLiteral("BED_TYPE"), 3).set(QStringLiteral("OTDEL"), 5).insert();
        // The end date is what the desks change here; 2025-03-01 is the value their chain of saves
        // starts from.
        RowBuilder(c, QStringLiteral("IMUN_OTVOD")).set(QStringLiteral("IDOTV"), markedExemption(p))
            .set(QStringLiteral("IDP"), p).set(QStringLiteral("ALL_INFECTION"), 1)
            .set(QStringLiteral("DATE_START"), QDate(2025, 1, 10)).set(QStringLiteral("DATE_END"), QDate(2025, 3, 1))
            .set(QStringLiteral("ID_COUSE"), 1).insert();
    }
    platform::db::testing::byHand(c, QStringLiteral("UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 3, ACC2 = 2"));
    t.commit();
    // Elements and periods are made by the program's own schedule code and not row by row, so the
    // desks book against what that code lays out.
    ScheduleData schedule(c);
    const QDate day = bookingDay(c);
    for (int d = 1; d <= kDoctors; ++d) {
        schedule.InsertElement(d, QStringLiteral("0"), QStringLiteral("1"));
        // The new element's id is looked up by its doctor and kind, since the period has to be
        // attached to it.
        const int element =
            c.scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = ? AND SUBJ_KIND = '0'"),
                     {d})
                .toInt();
        // The period ends after a whole number of slots, counted in seconds: four slots of 15
        // minutes, for example, would be 4 * 15 * 60 = 3600, an hour after the first.
        schedule.InsertPeriod(element, day, firstSlot(), firstSlot().addSecs(kSlots * kSlotMinutes * 60),
                              QTime(0, kSlotMinutes), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
    }
}

// ---------------------------------------------------------------------------
// The checks afterwards

// What one kind of save came to over the desks.
struct Tally
{
    // Summed from the desks' own counts and used only for the summary, not for judging the run.
    int stored = 0, refused = 0;
};

// A row becomes one text with its cells parted by commas, and NULL is spelled out so that it
// differs from an empty text. No rows gives an empty list, which the callers read as nothing
// found.
QStringList rowsOf(Connection &c, const QString &sql)
{
    QStringList out;
    for (const auto &row : c.query(sql).rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        out << cells.join(QStringLiteral(", "));
    }
    return out;
}

// Looks only at what is stored, without the desks' reports, so it also finds a broken rule that no
// desk noticed. The queries select offenders, so an empty answer means the rule held.
void checkRules(Connection &c, Findings &f)
{
    const struct
    {
        // The brackets name the query's columns in their order; a change to the SELECT list needs
        // the same change here, or the report mislabels its numbers.
        const char *rule;
        // In the double-booking query the greater-than comparison on element and start lists a
        // pair once and never pairs a row with itself. Times that only touch, such as 10:00-10:15
        // and 10:15-10:30, do not overlap. The journal query expects one line for a slot with a
        // patient and none for a slot without.
        const char *sql;
    } rules[] = {
        {"одна открытая диспансерная запись на код у пациента (IDP, MKB, строк)",
         "SELECT IDP, MKB, COUNT(*) FROM DISPENSARY WHERE DATE_END IS NULL GROUP BY IDP, MKB HAVING COUNT(*) > 1"},
        {"один основной диагноз в посещении (VISIT_ID, основных)",
         "SELECT VISIT_ID, COUNT(*) FROM DISEASES WHERE IS_MAIN_IN_VISIT = 1 GROUP BY VISIT_ID HAVING COUNT(*) > 1"},
        {"один код диагноза в посещении (VISIT_ID, MKB_KOD, строк)",
         "SELECT VISIT_ID, MKB_KOD, COUNT(*) FROM DISEASES GROUP BY VISIT_ID, MKB_KOD HAVING COUNT(*) > 1"},
        {"Z25.1 раз в год у пациента (PATIENT_ID, год, строк)",
         "SELECT D.PATIENT_ID, EXTRACT(YEAR FROM V.DATE_VISIT), COUNT(*) FROM DISEASES D JOIN VISITS V ON V.IDV = "
         "D.VISIT_ID WHERE D.MKB_KOD = 'Z25.1' GROUP BY 1, 2 HAVING COUNT(*) > 1"},
        {"нет двух посещений к одному врачу в один день (PATIENT_ID, DOCTOR, DATE_VISIT, посещений)",
         "SELECT PATIENT_ID, DOCTOR, DATE_VISIT, COUNT(*) FROM VISITS GROUP BY PATIENT_ID, DOCTOR, DATE_VISIT "
         "HAVING COUNT(*) > 1"},
        // Each visit the desks add begins a case of its own, as the seed's
        // visits are each one.
        {"номер случая не повторяется у пациента (PATIENT_ID, HANDLE_ID, посещений)",
         "SELECT PATIENT_ID, HANDLE_ID, COUNT(*) FROM VISITS GROUP BY PATIENT_ID, HANDLE_ID HAVING COUNT(*) > 1"},
        {"номер направления не повторяется (NAPR_NUM, посещений)",
         "SELECT NAPR_NUM, COUNT(*) FROM VISITS WHERE NAPR_NUM IS NOT NULL GROUP BY NAPR_NUM HAVING COUNT(*) > 1"},
        {"номер истории болезни не повторяется (HISTORY_NUM, госпитализаций)",
         "SELECT HISTORY_NUM, COUNT(*) FROM STACIONAR GROUP BY HISTORY_NUM HAVING COUNT(*) > 1"},
        {"серия и номер рецепта не повторяются (серия, номер, рецептов)",
         "SELECT RECEPT_SERIA, RECEPT_NUMBER, COUNT(*) FROM RECEPTS GROUP BY RECEPT_SERIA, RECEPT_NUMBER "
         "HAVING COUNT(*) > 1"},
        {"пациент не записан на одно время дважды (ID_PATIENT, элемент, начало, элемент, начало)",
         "SELECT A.ID_PATIENT, A.ID_ELEMENT, A.START_TIME, B.ID_ELEMENT, B.START_TIME FROM SCHEDULE_DETAIL A JOIN "
         "SCHEDULE_DETAIL B ON B.ID_PATIENT = A.ID_PATIENT AND B.WORK_DATE = A.WORK_DATE AND (B.ID_ELEMENT > "
         "A.ID_ELEMENT OR (B.ID_ELEMENT = A.ID_ELEMENT AND B.START_TIME > A.START_TIME)) AND B.START_TIME < "
         "A.END_TIME AND A.START_TIME < B.END_TIME"},
        {"журнал записи: одна строка на занятое время (элемент, начало, пациент, строк журнала)",
         "SELECT D.ID_ELEMENT, D.START_TIME, D.ID_PATIENT, (SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG L WHERE "
         "L.IDE = D.ID_ELEMENT AND L.WORK_DATE = D.WORK_DATE AND L.START_TIME = D.START_TIME) FROM SCHEDULE_DETAIL D "
         "WHERE (SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG L WHERE L.IDE = D.ID_ELEMENT AND L.WORK_DATE = "
         "D.WORK_DATE AND L.START_TIME = D.START_TIME) <> IIF(D.ID_PATIENT IS NULL, 0, 1)"},
    };
    for (const auto &r : rules) {
        const QStringList found = rowsOf(c, QString::fromLatin1(r.sql));
        // One finding per rule, with all its offending rows, so a rule broken many times still
        // reads as one entry.
        if (!found.isEmpty())
            f.broken << QStringLiteral("%1: %2").arg(QString::fromUtf8(r.rule), found.join(QStringLiteral("; ")));
    }
}

// Every key a desk counts as stored is there, and every stored row was
// counted by a desk.
void checkKeys(Connection &c, const QString &what, const QString &sql, const QSet<int> &believed, Findings &f)
{
    // Compares two sets of keys both ways. With 1, 2, 3 believed and 2, 3, 4 stored, 1 is reported
    // as lost and 4 as stored by nobody. The query's first column has to be the key.
    QSet<int> stored;
    for (const auto &row : c.query(sql).rows)
        stored.insert(row.value(0).toInt());
    QList<int> missing(believed.cbegin(), believed.cend()), extra(stored.cbegin(), stored.cend());
    missing.erase(std::remove_if(missing.begin(), missing.end(), [&](int k) { return stored.contains(k); }),
                  missing.end());
    extra.erase(std::remove_if(extra.begin(), extra.end(), [&](int k) { return believed.contains(k); }), extra.end());
    // A QSet has no fixed order; sorting makes the message read the same for the same keys.
    std::sort(missing.begin(), missing.end());
    std::sort(extra.begin(), extra.end());
    const auto keys = [](const QList<int> &l) {
        QStringList s;
        for (int k : l)
            s << QString::number(k);
        return s.join(QStringLiteral(", "));
    };
    if (!missing.isEmpty())
        f.lost << QStringLiteral("%1 сохранены по словам рабочего места, но их нет: %2").arg(what, keys(missing));
    if (!extra.isEmpty())
        f.lost << QStringLiteral("%1 есть, но ни одно рабочее место их не сохраняло: %2").arg(what, keys(extra));
}

// Gathers what the desks say they stored, adds what the seed stored, and holds the sum against the
// tables. All reports have to be merged before the first comparison, because a row one desk made
// may have been changed, closed or cancelled by another.
void checkBelieved(Connection &c, const QList<QJsonObject> &reports, Findings &f)
{
    // The rows the windows edit were stored by the seed.
    QSet<int> visits, diagnoses, dispensary, closed, prescriptions, stays;
    for (int p = 1; p <= kPatients; ++p) {
        visits.insert(markedVisit(p));
        diagnoses << mainDiagnosis(p) << observedDiagnosis(p);
        stays.insert(markedStay(p));
    }
    QList<std::pair<QString, int>> booked; // ("element|hh:mm", patient) as each desk left it
    QSet<QString> everBooked;     // "element|hh:mm|patient"
    QSet<QString> cancelled;
    QMap<QString, Tally> tallies;
    for (const QJsonObject &r : reports) {
        // A stored row is told as an array with its key first; only the closed dispensary records
        // come as bare numbers.
        for (const auto &v : r.value(QStringLiteral("visits")).toArray())
            visits.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("diagnoses")).toArray())
            diagnoses.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("dispensaryAdded")).toArray())
            dispensary.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("dispensaryClosed")).toArray())
            closed.insert(v.toInt());
        for (const auto &v : r.value(QStringLiteral("prescriptions")).toArray())
            prescriptions.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("stays")).toArray())
            stays.insert(v.toArray().at(0).toInt());
        // A cancelled booking also goes into everBooked: the desk's final list of bookings may no
        // longer hold it, yet it was a real booking.
        for (const auto &v : r.value(QStringLiteral("cancels")).toArray()) {
            const QJsonArray b = v.toArray();
            // Element, start and patient, such as "4|09:30|7". With the patient in the key,
            // cancelling one patient's booking does not excuse the loss of another's at the same
            // time.
            const QString key =
                QStringLiteral("%1|%2|%3").arg(b.at(0).toInt()).arg(b.at(1).toString()).arg(b.at(2).toInt());
            cancelled.insert(key);
            everBooked.insert(key);
        }
        for (const auto &v : r.value(QStringLiteral("bookings")).toArray()) {
            const QJsonArray b = v.toArray();
            everBooked.insert(QStringLiteral("%1|%2|%3").arg(b.at(0).toInt()).arg(b.at(1).toString()).arg(b.at(2).toInt()));
            booked.append({QStringLiteral("%1|%2").arg(b.at(0).toInt()).arg(b.at(1).toString()), b.at(2).toInt()});
        }
        const int desk = r.value(QStringLiteral("desk")).toInt();
        // What a desk noticed about itself is passed on under the heading it belongs to: refusals
        // without a message and escaped exceptions as unsaid, saves made without a comparison as
        // lost, transactions left open as locks.
        for (const auto &u : r.value(QStringLiteral("unsaid")).toArray())
            f.unsaid << QStringLiteral("место %1: отказ без сообщения (%2)").arg(desk).arg(u.toString());
        for (const auto &u : r.value(QStringLiteral("escaped")).toArray())
            f.unsaid << QStringLiteral("место %1: исключение вышло из процедуры (%2)").arg(desk).arg(u.toString());
        for (const auto &u : r.value(QStringLiteral("uncompared")).toArray())
            f.lost << QStringLiteral("место %1: %2 записано без сравнения с прочитанным").arg(desk).arg(u.toString());
        for (const auto &u : r.value(QStringLiteral("openTransactions")).toArray())
            f.locks << QStringLiteral("место %1: транзакция осталась открытой после записи (%2)").arg(desk).arg(u.toString());
        const QJsonObject t = r.value(QStringLiteral("tallies")).toObject();
        for (auto it = t.constBegin(); it != t.constEnd(); ++it) {
            // The first use of a kind creates a tally of zeros. Desks telling [5, 1] and [3, 2]
            // for one kind come to 8 stored and 3 refused.
            tallies[it.key()].stored += it->toArray().at(0).toInt();
            tallies[it.key()].refused += it->toArray().at(1).toInt();
        }
    }
    checkKeys(c, QStringLiteral("посещения"), QStringLiteral("SELECT IDV FROM VISITS"), visits, f);
    // A visit's stored doctor and day are those of its insert or of a move
    // some desk counts as stored: a refused move left nothing behind.
    QSet<QString> placed; // "visit|doctor|day"
    // The seed puts these visits with doctor 1 on markedVisitDay(); the text has to be built
    // exactly like the ones compared with it below.
    for (int p = 1; p <= kPatients; ++p)
        placed.insert(QStringLiteral("%1|1|%2").arg(markedVisit(p)).arg(markedVisitDay().toString(Qt::ISODate)));
    for (const QJsonObject &r : reports) {
        for (const auto &v : r.value(QStringLiteral("visits")).toArray()) {
            const QJsonArray a = v.toArray();
            placed.insert(QStringLiteral("%1|%2|%3").arg(a.at(0).toInt()).arg(a.at(2).toInt()).arg(a.at(3).toString()));
        }
        // A moved visit keeps its earlier places in the set. The reports do not tell in which
        // order moves by different desks came, so the stored place has to be one of the accepted
        // ones, not a particular one.
        for (const auto &v : r.value(QStringLiteral("visitMoves")).toArray()) {
            const QJsonArray a = v.toArray();
            placed.insert(QStringLiteral("%1|%2|%3").arg(a.at(0).toInt()).arg(a.at(1).toInt()).arg(a.at(2).toString()));
        }
    }
    for (const auto &row : c.query(QStringLiteral("SELECT IDV, DOCTOR, DATE_VISIT FROM VISITS")).rows) {
        // Brought to the ISO form the desks use, since the places are compared as text.
        const QString day = row.value(2).toDate().toString(Qt::ISODate);
        if (!placed.contains(QStringLiteral("%1|%2|%3").arg(row.value(0).toInt()).arg(row.value(1).toInt()).arg(day)))
            f.lost << QStringLiteral("посещение %1 у врача %2 на %3, но ни одно место его так не сохраняло")
                          .arg(row.value(0).toInt())
                          .arg(row.value(1).toInt())
                          .arg(day);
    }
    checkKeys(c, QStringLiteral("диагнозы"), QStringLiteral("SELECT IDD FROM DISEASES"), diagnoses, f);
    checkKeys(c, QStringLiteral("диспансерные записи"), QStringLiteral("SELECT ID FROM DISPENSARY"), dispensary, f);
    // The same table again, cut to its closed rows: a record closed without a desk counting it, or
    // counted as closed and still open, shows here although its key passed the check before.
    checkKeys(c, QStringLiteral("закрытые диспансерные записи"),
              QStringLiteral("SELECT ID FROM DISPENSARY WHERE DATE_END IS NOT NULL"), closed, f);
    checkKeys(c, QStringLiteral("рецепты"), QStringLiteral("SELECT ID_RECEPTS FROM RECEPTS"), prescriptions, f);
    checkKeys(c, QStringLiteral("госпитализации"), QStringLiteral("SELECT IDH FROM STACIONAR"), stays, f);

    // A booking a desk made stays the patient's until some desk cancels it;
    // every booked slot was booked by a desk.
    QHash<QString, int> stored;
    // Booked slots by "element|hh:mm", the form the reports use. Neither side carries the work
    // date in its key.
    for (const auto &row : c.query(QStringLiteral("SELECT ID_ELEMENT, START_TIME, ID_PATIENT FROM SCHEDULE_DETAIL "
                                                  "WHERE ID_PATIENT IS NOT NULL"))
                               .rows)
        stored.insert(QStringLiteral("%1|%2").arg(row.value(0).toInt()).arg(row.value(1).toTime().toString(QStringLiteral("hh:mm"))),
                      row.value(2).toInt());
    // A booking passes if some desk cancelled it or if the slot still holds this patient.
    // value(at, 0) gives 0 for a free slot, which matches no patient, so a vanished booking is
    // reported with 0 in the schedule.
    for (const auto &[at, idp] : booked) {
        const QString key = at + QLatin1Char('|') + QString::number(idp);
        if (!cancelled.contains(key) && stored.value(at, 0) != idp)
            f.lost << QStringLiteral("запись %1 пациента %2 потеряна: в расписании %3").arg(at).arg(idp).arg(stored.value(at, 0));
    }
    // The other direction: a slot held by a patient whom no desk ever put there.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!everBooked.contains(it.key() + QLatin1Char('|') + QString::number(it.value())))
            f.lost << QStringLiteral("время %1 занято пациентом %2, но ни одно место его не записывало")
                          .arg(it.key()).arg(it.value());

    QStringList lines;
    // A QMap runs in key order, so the summary lists the kinds alike from run to run.
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
        lines << QStringLiteral("%1: сохранено %2, отказано %3").arg(it.key()).arg(it->stored).arg(it->refused);
    f.summary = lines.join(QLatin1Char('\n'));
}

// While the desks are still attached and idle: none holds a transaction that
// wrote, and a fresh connection writes every row they touched at once.
void checkLocks(const ConnectionParams &params, Findings &f)
{
    // A connection of its own, because a transaction is not held up by its own locks. The timeout
    // is cut to one second so that a lock left behind shows as an error here and does not outlast
    // the usual wait.
    Connection c(QStringLiteral("CHECK"));
    ConnectionParams quick = params;
    quick.lockTimeoutSeconds = 1;
    c.connect(quick);
    // Firebird's monitoring tables: state 1 is an active transaction, and read-only ones are left
    // out as they hold no row locks. This connection's own transactions are excluded too.
    const QStringList writing = rowsOf(
        c, QStringLiteral("SELECT T.MON$ATTACHMENT_ID, T.MON$TRANSACTION_ID, T.MON$TIMESTAMP FROM MON$TRANSACTIONS T "
                          "WHERE T.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND T.MON$STATE = 1 AND T.MON$READ_ONLY = 0"));
    if (!writing.isEmpty())
        f.locks << QStringLiteral("открытые пишущие транзакции рабочих мест (соединение, транзакция, начало): ")
                       + writing.join(QStringLiteral("; "));
    // Started after connecting and after the monitoring query, so that it times the updates alone.
    QElapsedTimer clock;
    clock.start();
    try {
        platform::db::OwnTransaction t(c);
        // Setting a column to itself takes the write lock on every row without changing a value,
        // and the rollback leaves the tables as the desks left them for the checks that follow.
        for (const char *sql : {"UPDATE PATIENT SET IDP = IDP", "UPDATE VISITS SET IDV = IDV",
                                "UPDATE DISEASES SET IDD = IDD", "UPDATE DISPENSARY SET ID = ID",
                                "UPDATE RECEPTS SET ID_RECEPTS = ID_RECEPTS", "UPDATE WRITE_LOCKS SET NAME = NAME",
                                "UPDATE SCHEDULE_DETAIL SET ID_USER = ID_USER", "UPDATE DOCTORS SET ID = ID",
                                "UPDATE VISIT_EH SET IDV = IDV", "UPDATE STACIONAR SET IDH = IDH",
                                "UPDATE IMUN_OTVOD SET IDOTV = IDOTV"})
            platform::db::testing::byHand(c, QString::fromLatin1(sql));
        t.rollback();
    } catch (const std::exception &e) {
        // An update that fails is a finding about the desks' locks and not a failure of the run,
        // so it is recorded here and does not reach the caller's handler.
        f.locks << QStringLiteral("запись с нового соединения не прошла: ") + QString::fromUtf8(e.what());
    }
    // The limit is for the eleven updates together. It is also tested after an exception, so one
    // held lock may give two entries.
    if (clock.elapsed() > 1000)
        f.locks << QStringLiteral("запись с нового соединения ждала %1 мс").arg(clock.elapsed());
}


// What each marked row holds now, by "kind|key", as the desks record
// values: texts trimmed, dates as ISO days, NULL as empty.
QHash<QString, QString> storedMarks(Connection &c)
{
    // Called once after the seed and once after the run. Both readings pass through the same
    // conversions, so a difference between them comes from a save and not from formatting.
    QHash<QString, QString> out;
    const auto text = [](const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); };
    const auto day = [](const QVariant &v) {
        return v.isNull() || !v.toDate().isValid() ? QString() : v.toDate().toString(Qt::ISODate);
    };
    // The query must give the key first and the value second. The text made here is what
    // checkMarks looks up, built there from the desks' reports, so the two forms have to match.
    const auto read = [&](const MarkedKind &kind, const char *sql, const std::function<QString(const QVariant &)> &value) {
        for (const auto &row : c.query(QString::fromLatin1(sql)).rows)
            out.insert(QStringLiteral("%1|%2").arg(QString::fromLatin1(kind.name)).arg(row.value(0).toInt()),
                       value(row.value(1)));
    };
    read(kVisitPolicy, "SELECT IDV, POLNUM FROM VISITS", text);
    read(kNextExamination, "SELECT IDD, NEXT_D_VISIT_DATE FROM DISEASES", day);
    read(kPatientPhone, "SELECT IDP, TEL FROM PATIENT", text);
    read(kDoctorSnils, "SELECT ID, SNILS FROM DOCTORS", text);
    read(kExpertOpinion, "SELECT IDH, EXPERT_OPINION FROM STACIONAR", text);
    read(kExemptionEnd, "SELECT IDOTV, DATE_END FROM IMUN_OTVOD", day);
    // The blob is opened and one cell taken, since whole workbooks may differ in bytes with the
    // same text. A protocol that is missing or cannot be read gives a text of its own, which
    // checkMarks then reports as a value nobody wrote.
    read(kProtocolText, "SELECT IDV, TABT FROM VISIT_EH", [](const QVariant &v) {
        platform::sheet::Workbook b;
        if (v.isNull() || !b.ReadFromBlob(v.toByteArray()))
            return QStringLiteral("(не читается)");
        return b.TextRC(kProtocolRow, kProtocolColumn).trimmed();
    });
    return out;
}

// Each window's saves of a row, as the desks tell them: a save writes a
// marker nobody else writes and records what its window read there. A save
// that went in compared the row with what it read, so the saves stored
// follow one another from the seed's value to what the row holds now, each
// having read the one before. Two stored saves that read one value mean one
// wrote over the other unseen (a compare dropped); a marker read or held
// that only a refused save wrote was stored though refused; a stored marker
// neither read by a later save nor held now went missing.
void checkMarks(Connection &c, const QList<QJsonObject> &reports, const QHash<QString, QString> &seeded, Findings &f)
{
    // From a seed value "a", desk 1 reading "a" and writing "m1", then desk 2 reading "m1" and
    // writing "m2", is a whole chain if the row now holds "m2". Had desk 2 also read "a", two
    // stored saves would stand under one read value, and "m1" would be found missing.
    struct Save
    {
        int desk;
        QString read, written;
        bool stored;
    };
    QMap<QString, QList<Save>> rows; // "kind|key"
    for (const QJsonObject &r : reports)
        for (const auto &v : r.value(QStringLiteral("marks")).toArray()) {
            // The order within a mark is kind, key, value read, value written, and whether the
            // save went in.
            const QJsonArray m = v.toArray();
            rows[QStringLiteral("%1|%2").arg(m.at(0).toString()).arg(m.at(1).toInt())].append(
                Save{r.value(QStringLiteral("desk")).toInt(), m.at(2).toString(), m.at(3).toString(), m.at(4).toBool()});
        }
    const QHash<QString, QString> now = storedMarks(c);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const QString kindName = it.key().section(QLatin1Char('|'), 0, 0);
        // A kind not in the table is reported under its raw name.
        QString what = kindName;
        for (const MarkedKind &k : kMarkedKinds)
            if (kindName == QLatin1String(k.name))
                what = QString::fromUtf8(k.what);
        const QString row = QStringLiteral("%1 %2").arg(what, it.key().section(QLatin1Char('|'), 1));
        // Without a value at both ends there is no chain to follow, so the row is reported once
        // and left.
        if (!seeded.contains(it.key()) || !now.contains(it.key())) {
            f.lost << QStringLiteral("%1: строки нет").arg(row);
            continue;
        }
        const QString first = seeded.value(it.key()), last = now.value(it.key());
        // byRead holds only stored saves, byWritten refused ones as well, because a refused marker
        // that turns up has to be traced to its desk. Both point into this row's list, which is
        // complete by now and must not grow while they are in use.
        QHash<QString, QList<const Save *>> byRead;
        QHash<QString, const Save *> byWritten;
        for (const Save &s : *it) {
            byWritten.insert(s.written, &s);
            if (s.stored)
                byRead[s.read].append(&s);
        }
        const auto who = [](const Save *s) { return QStringLiteral("место %1 («%2»)").arg(s->desk).arg(s->written); };
        for (auto r = byRead.cbegin(); r != byRead.cend(); ++r) {
            if (r->size() > 1) {
                QStringList saves;
                for (const Save *s : *r)
                    saves << who(s);
                f.lost << QStringLiteral("%1: сохранения %2 прочитали одно «%3», одно записано поверх другого без "
                                         "сравнения")
                              .arg(row, saves.join(QStringLiteral(", ")), r.key());
            }
            // The seed's value has no save behind it, so there is no writer to look for.
            if (r.key() == first)
                continue;
            // A value read must come from a stored save. No writer at all and a refused writer are
            // told apart, because the second means a save went in although its desk was told
            // otherwise.
            const Save *before = byWritten.value(r.key());
            if (!before)
                f.lost << QStringLiteral("%1: %2 прочитало «%3», которое никто не записывал")
                              .arg(row, who(r->first()), r.key());
            else if (!before->stored)
                f.lost << QStringLiteral("%1: %2 отказано, но его запись прочитало %3")
                              .arg(row, who(before), who(r->first()));
        }
        // A stored marker is accounted for if the row still holds it or if a later stored save
        // read it; otherwise it disappeared between the two.
        for (const Save &s : *it)
            if (s.stored && s.written != last && !byRead.contains(s.written))
                f.lost << QStringLiteral("%1: сохранение %2 пропало, хранится «%3»").arg(row, who(&s), last);
        // The end of the chain. A row with no stored save still holds the seed's value, for which
        // there is no writer, and that is no finding; any other value without a writer is one. The
        // pointer from the if is also in scope in the else branch.
        if (const Save *s = byWritten.value(last); s && !s->stored)
            f.lost << QStringLiteral("%1: хранится запись %2, которому отказано").arg(row, who(s));
        else if (!s && last != first)
            f.lost << QStringLiteral("%1: хранится «%2», которое никто не записывал").arg(row, last);
    }
}

} // namespace

// Runs in fixed stages: copy and seed, start the desks, wait until they are ready, let them work,
// test the locks while they stand idle, end them, then read their reports and compare. A stage the
// rest depends on returns early with its reason in failures; the later checks record their errors
// and let the run go on.
Findings runDesks(const Run &run)
{
    Findings f;
    // Copies the server (its own system user) may write.
    const QString stem = run.copies.isEmpty()
                             ? QStringLiteral("/tmp/vellor-desks-%1").arg(QUuid::createUuid().toString(QUuid::Id128))
                             : run.copies;
    // QFile::copy does not overwrite, so a stem given in run.copies must not have these two files
    // yet. Without one, a fresh UUID keeps runs apart.
    const QString mainFile = stem + QStringLiteral("-main.fdb"), tabFile = stem + QStringLiteral("-tab.fdb");
    // Removes the copies on every way out, early returns included. It is declared before the
    // desks, so it is destroyed after them, when their processes are gone.
    struct Removed
    {
        QStringList files;
        ~Removed()
        {
            for (const QString &file : files)
                QFile::remove(file);
        }
    } removed{{mainFile, tabFile}};
    const ConnectionParams params = serverParams(run.server, mainFile, 10);
    // The marked rows as the seed left them.
    QHash<QString, QString> seeded;
    // The connection lives only in this block, so the seeding is over before the first desk
    // starts.
    try {
        for (const auto &[from, to] : {std::pair{QStringLiteral(VELLOR_SCRIPTM_PATH), mainFile},
                                       std::pair{QStringLiteral(VELLOR_SCRIPTT_PATH), tabFile}}) {
            if (!QFile::copy(platform::db::testing::templateDatabase(from), to)) {
                f.failures << QStringLiteral("не скопирована база ") + to;
                return f;
            }
            // Read and write for owner, user, group and others, as the server runs under another
            // account than the one that made the copy.
            QFile::setPermissions(to, QFileDevice::Permissions(0x6666));
        }
        Connection c(QStringLiteral("SEED"));
        c.connect(params);
        seed(c);
        // Read back from the database and not assumed, so the chains start from what is really
        // stored.
        seeded = storedMarks(c);
    } catch (const std::exception &e) {
        f.failures << QStringLiteral("база для рабочих мест не заполнена: ") + QString::fromUtf8(e.what());
        return f;
    }

    // Each desk's output goes to files, never to a pipe this process would
    // have to drain while it waits for another desk; the desks are told to
    // start and to end through their input, written out at once.
    QTemporaryDir reports;
    const auto deskFile = [&](int i, const char *suffix) {
        return QDir(reports.path()).filePath(QStringLiteral("desk%1.%2").arg(i + 1).arg(QString::fromLatin1(suffix)));
    };
    // A file not there yet gives empty bytes, which waitAll takes as a desk that has not spoken.
    const auto fileText = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::vector<std::unique_ptr<QProcess>> desks;
    // Only the end of a long error output is kept, since the last lines lie closest to the
    // failure.
    const auto errors = [&](int i) {
        const QString text = QString::fromLocal8Bit(fileText(deskFile(i, "err"))).trimmed();
        return text.size() > 2000 ? QStringLiteral("…") + text.right(2000) : text;
    };
    // Waits until every desk's output contains the word, looking every 50 ms. A desk once heard is
    // not looked at again. One that exits without the word ends the wait at once, so a crash at
    // the start does not cost the whole timeout.
    const auto waitAll = [&](const QByteArray &word, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        std::vector<bool> said(desks.size(), false);
        for (;;) {
            bool all = true;
            for (size_t i = 0; i < desks.size(); ++i) {
                if (said[i])
                    continue;
                said[i] = fileText(deskFile(int(i), "out")).contains(word);
                QProcess &p = *desks[i];
                // No event loop runs here, so waitForFinished(0) is what lets QProcess notice an
                // exit; state() alone could go on saying Running.
                if (!said[i] && (p.waitForFinished(0) || p.state() == QProcess::NotRunning)) {
                    f.failures << QStringLiteral("место %1 завершилось (код %2), не сказав «%3»: %4")
                                      .arg(i + 1)
                                      .arg(p.exitCode())
                                      .arg(QString::fromLatin1(word), errors(int(i)));
                    return false;
                }
                all = all && said[i];
            }
            if (all)
                return true;
            if (clock.elapsed() > timeoutMs) {
                // Names all the silent desks with their errors and not just the first.
                for (size_t i = 0; i < desks.size(); ++i)
                    if (!said[i])
                        f.failures << QStringLiteral("место %1 не сказало «%2» за %3 с: %4")
                                          .arg(i + 1)
                                          .arg(QString::fromLatin1(word))
                                          .arg(timeoutMs / 1000)
                                          .arg(errors(int(i)));
                return false;
            }
            QThread::msleep(50);
        }
    };
    const auto tellAll = [&](const char *word) {
        for (auto &p : desks) {
            p->write(word);
            p->write("\n");
            // Without an event loop the written word would stay in QProcess's buffer, so it is
            // pushed out here.
            p->waitForBytesWritten(5000);
        }
    };
    // Kills what still runs and waits for it to go. Desks that have ended are passed over, so it
    // can also be called after a normal end.
    const auto stopAll = [&] {
        for (auto &p : desks)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    };
    for (int i = 0; i < run.desks; ++i) {
        auto p = std::make_unique<QProcess>();
        // The desks get this process's environment with their own number, files and run length
        // laid over it; the report goes to a separate file so that it does not mix with the words
        // on the output.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kEnvDesk), QString::number(i + 1));
        env.insert(QString::fromLatin1(kEnvSeconds), QString::number(run.seconds));
        env.insert(QString::fromLatin1(kEnvServer), run.server);
        env.insert(QString::fromLatin1(kEnvMain), mainFile);
        env.insert(QString::fromLatin1(kEnvTab), tabFile);
        env.insert(QString::fromLatin1(kEnvReport), deskFile(i, "json"));
        // A value inherited from this process would otherwise reach the desks of a run that asked
        // for none.
        env.remove(QString::fromLatin1(kEnvPlant));
        if (!run.plant.isEmpty())
            env.insert(QString::fromLatin1(kEnvPlant), run.plant);
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(deskFile(i, "out"));
        p->setStandardErrorFile(deskFile(i, "err"));
        p->start(run.program, run.arguments);
        desks.push_back(std::move(p));
    }
    // Three minutes for starting up. No desk is told to go before the last one is ready, so they
    // work at the same time and not one after another.
    if (!waitAll("desk-ready", 180000)) {
        stopAll();
        return f;
    }
    tellAll("go");
    // The working time and two minutes for what is under way: a run of 30 seconds may take up to
    // 150.
    if (!waitAll("desk-done", (run.seconds + 120) * 1000)) {
        stopAll();
        return f;
    }
    // Has to stand between "desk-done" and "end": later the connections would be closed and their
    // locks gone with them, earlier the desks would still be writing. An error here is recorded,
    // and the desks are still told to end.
    try {
        checkLocks(params, f);
    } catch (const std::exception &e) {
        f.failures << QStringLiteral("блокировки не проверены: ") + QString::fromUtf8(e.what());
    }
    tellAll("end");
    // Gives the end of input to a desk that is still reading after the word.
    for (auto &p : desks)
        p->closeWriteChannel();
    for (int i = 0; i < run.desks; ++i) {
        QProcess &p = *desks[size_t(i)];
        // A desk that does not end in a minute, crashes or returns another code than 0 is
        // reported, and the others are still waited for. stopAll below then takes care of any
        // still running.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            f.failures << QStringLiteral("место %1 завершилось с кодом %2: %3").arg(i + 1).arg(p.exitCode()).arg(errors(i));
    }
    stopAll();

    QList<QJsonObject> all;
    // Read only after the desks have ended, when the files are complete. A desk without a report
    // is noted and left out, so the rows it stored will also appear as stored by nobody.
    for (int i = 0; i < run.desks; ++i) {
        QFile in(deskFile(i, "json"));
        if (!in.open(QIODevice::ReadOnly)) {
            f.failures << QStringLiteral("нет отчёта места %1").arg(i + 1);
            continue;
        }
        all << QJsonDocument::fromJson(in.readAll()).object();
    }
    try {
        // A new connection, opened after the desks are gone, sees what they committed. In
        // RDB$TRIGGERS a value of 0 means the trigger is active.
        Connection c(QStringLiteral("CHECK"));
        c.connect(params);
        // The last program to close left the patient-id trigger on.
        if (c.scalar(QStringLiteral("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PATIENT_AU0'"))
                .toInt()
            != 0)
            f.failures << QStringLiteral("после закрытия всех мест триггер PATIENT_AU0 остался выключенным");
        // The rules first, then the desks' word, then the chains of saves. All three only read and
        // add to f, and an exception in one skips those after it.
        checkRules(c, f);
        checkBelieved(c, all, f);
        checkMarks(c, all, seeded, f);
        // Closed before the return, where the copies are deleted.
        c.disconnect();
    } catch (const std::exception &e) {
        f.failures << QStringLiteral("проверка после работы мест не прошла: ") + QString::fromUtf8(e.what());
    }
    return f;
}

} // namespace manydesks
