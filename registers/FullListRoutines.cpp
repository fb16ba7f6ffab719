/*
 * Registers the persons of a DBF list who have no patient row yet. BulkRegisterFullList passes the
 * caller's callbacks and the address of its outcome to runLoad inside the context's extra value.
 * The constructor of FullListFile reads and checks the records and keeps the accepted ones in
 * m_persons; store then looks each of them up, counting a match as skipped and inserting the rest.
 * Since store works from memory, the reading must be complete before it runs. personKey and store
 * choose among policy, SNILS and name in the same order and have to change together.
 */
#include "registers/FullListRoutines.h"

#include "core/ExceptionText.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"

#include <QDate>
#include <QVector>
#include <optional>

#include <stdexcept>

using platform::dbf::DbfTable;

namespace registers {

namespace {

const QString kLookup =
    QStringLiteral("select first 1 IDP from PATIENT where POLICY_SERIA=:P_S and POLICY_NUM=:P_N");
// Two spellings are tried because the list writes a SNILS with a blank before the last two digits
// and the card with a hyphen.
const QString kLookupBySnils =
    QStringLiteral("select first 1 IDP from PATIENT where SNILS_KOD in (:P_SNILS, :P_CARD)");
// Only the column side is upper-cased, so the parameters must arrive trimmed and in upper case.
// COALESCE lets a patient whose middle name is NULL match a record with a blank one.
const QString kLookupByName = QStringLiteral(
    "select first 1 IDP from PATIENT where UPPER(LAST_NAME)=:P_LAST and UPPER(FIRST_NAME)=:P_FIRST and "
    "UPPER(COALESCE(MIDDLE_NAME, ''))=:P_MIDDLE and BIRTHDAY=:P_BIRTHDAY");
const QString kNewKey = QStringLiteral("select F_ID from PATIENT_GEN_ID");
const QString kInsert = QStringLiteral(
    "insert into PATIENT(IDP,KOD_PATIENT,LAST_NAME,FIRST_NAME,MIDDLE_NAME,BIRTHDAY,SNILS_KOD,POLICY_SERIA,"
    "POLICY_NUM,COMPANY_KOD,GENDER,MY_HOSPITAL_KOD,IS_AG,IS_DEAD,UPDATE_DATE)values (:IDP,:KOD,:LAST_NAME,"
    ":FIRST_NAME,:MIDDLE_NAME,:BIRTHDAY,:SNILS,:P_S,:P_N,:COMPANY,:GENDER,:CLINIC,0,0,:UPDATE_DATE)");

// A field the file may lack reads as blank.
QString text(const DbfTable &table, const char *name)
{
    const int index = table.fieldIndex(QString::fromLatin1(name));
    return index < 0 ? QString() : table.asString(index);
}

// A code the database keeps as an integer: blank is `blank`, anything but a
// whole number stops the run.
QVariant code(const DbfTable &table, const char *name, const QVariant &blank)
{
    const QString value = text(table, name).trimmed();
    if (value.isEmpty())
        return blank;
    // toInt also fails beyond the int range, so "3000000000" is refused just like "12a". The
    // exception is caught for the one record in the FullListFile constructor and becomes its
    // refusal.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("«%1» в поле %2 не является целым числом").arg(value, QString::fromLatin1(name)).toStdString());
    return number;
}

// The key a person is looked up by: the policy number (with its series),
// else SNILS, else surname, first name and birth date; empty without any.
QString personKey(const QString &series, const QString &number, const QString &snils, const QString &last,
                  const QString &first, const QString &middle, const QDate &birthday)
{
    // The leading word keeps a policy from ever equalling a SNILS of the same digits. Series "AB"
    // with number "123456" gives "полис AB 123456", whatever SNILS or name the record also has.
    if (!number.isEmpty())
        return QStringLiteral("полис ") + series.trimmed() + QLatin1Char(' ') + number;
    if (!snils.trimmed().isEmpty())
        return QStringLiteral("СНИЛС ") + snils.trimmed();
    // A blank middle name is accepted, but it is part of the key: two persons alike in all but the
    // middle name count as different.
    if (last.trimmed().isEmpty() || first.trimmed().isEmpty() || !birthday.isValid())
        return {};
    return QStringLiteral("%1 %2 %3 %4")
        .arg(last.trimmed().toUpper(), first.trimmed().toUpper(), middle.trimmed().toUpper(),
             birthday.toString(QStringLiteral("dd.MM.yyyy")));
}

// The card's form of a SNILS the list writes "123-456-789 01".
QString cardSnils(const QString &snils)
{
    const QString s = snils.trimmed();
    // Position 11 holds the blank that is replaced: the first 11 characters are "123-456-789" and
    // the two from position 12 are "01". A text of another length is returned as it is, merely
    // trimmed.
    return s.size() == 14 ? s.left(11) + QLatin1Char('-') + s.mid(12, 2) : s;
}

QString genderText(const DbfTable &table)
{
    const QString pol = text(table, "POL").trimmed().toUpper();
    if (pol == QStringLiteral("М"))
        return QStringLiteral("Мужской");
    if (pol == QStringLiteral("Ж"))
        return QStringLiteral("Женский");
    return {};
}

} // namespace

// A fixed day, not the day of the run: all rows inserted by the bulk registration carry 1
// September 2006.
QDate BulkRegistrationUpdateDate()
{
    return QDate(2006, 9, 1);
}

namespace {

const QString kNotRegistered = QStringLiteral("Пациенты из списка не зарегистрированы");

// What the window adds to a run: its progress and where the counts go.
struct BulkRun
{
    BulkRegistrationHost host;
    // Not owned. It points at the local outcome of BulkRegisterFullList, so it must not be used
    // after that call returns.
    BulkRegistrationOutcome *outcome = nullptr;
};

// The list, read and checked whole: each record must name its person by one
// of the keys it is looked up by, none twice. The store inserts the persons
// no patient stands for.
class FullListFile : public LoadFile
{
public:
    FullListFile(const QString &path, const LoadContext &context)
    {
        // The pointer form of any_cast gives null instead of throwing when the context carries
        // something else; the run then goes without callbacks and counts into m_ownOutcome.
        if (const auto *run = std::any_cast<BulkRun>(&context.extra))
            m_run = *run;
        if (!m_run.outcome)
            m_run.outcome = &m_ownOutcome;
        DbfTable table;
        // Opening stands outside the try below, so an exception from it leaves the constructor
        // instead of being noted in refusals.
        table.open(path, DbfTable::Access::ReadOnly);
        try {
            // Without the column the birth date of each record stays null, and personKey can then
            // name a person by policy or SNILS alone.
            const bool hasBirthday = table.fieldIndex(QStringLiteral("DATEBDAY")) >= 0;
            for (table.first(); !table.eof(); table.next()) {
                refusals.tried();
                Person p;
                p.series = text(table, "SPOLICY");
                p.number = text(table, "NPOLICY").trimmed();
                p.snils = text(table, "SNILS");
                p.last = text(table, "FIRSTNAME");
                p.first = text(table, "NAME");
                p.middle = text(table, "SECNAME");
                // simplified closes the gaps left by blank names: record 12 with just the surname
                // "Иванов" reads "запись 12 Иванов".
                const QString shown = QStringLiteral("запись %1 %2 %3 %4")
                                          .arg(table.recNo())
                                          .arg(p.last.trimmed(), p.first.trimmed(), p.middle.trimmed())
                                          .simplified();
                // The inner try costs one record and lets the walk go on, so a single run reports
                // the bad values of the whole file; the outer one ends the walk.
                try {
                    p.birthday = hasBirthday ? table.asDate(QStringLiteral("DATEBDAY")) : QDate();
                    // A blank insurer code is stored as NULL, a blank clinic code as 0.
                    p.company = code(table, "CMOCOD", QVariant());
                    p.clinic = code(table, "SPOLREF", 0);
                } catch (const std::exception &e) {
                    refusals.refuse(shown, ExceptionMessage(e));
                    continue;
                }
                p.gender = genderText(table);
                const QString key = personKey(p.series, p.number, p.snils, p.last, p.first, p.middle, p.birthday);
                if (key.isEmpty())
                    refusals.refuse(shown,
                                    QStringLiteral("в записи нет ни полиса, ни СНИЛС, ни фамилии, имени и даты рождения"));
                else if (refusals.keyed(key, QStringLiteral("записи"), shown))
                    m_persons.push_back(p);
            }
        } catch (const std::exception &e) {
            refusals.unreadable(ExceptionMessage(e));
        }
    }

    void store(platform::db::Connection &connection) override
    {
        BulkRegistrationOutcome &outcome = *m_run.outcome;
        const BulkRegistrationHost &host = m_run.host;
        const int total = int(m_persons.size());
        int done = 0;
        for (const Person &p : m_persons) {
            // By the policy; without one, by SNILS, else by name and birth date.
            platform::db::QueryResult held;
            // The lookup sees rows inserted earlier in this same run. Take one record with a
            // policy and a SNILS and a later one with the same SNILS alone: their keys differ, so
            // both pass the file check, but the second finds the first one's row and is skipped.
            if (!p.number.isEmpty())
                held = connection.query(kLookup, {{QStringLiteral("P_S"), p.series}, {QStringLiteral("P_N"), p.number}});
            else if (!p.snils.trimmed().isEmpty())
                held = connection.query(kLookupBySnils, {{QStringLiteral("P_SNILS"), p.snils.trimmed()},
                                                         {QStringLiteral("P_CARD"), cardSnils(p.snils)}});
            else
                held = connection.query(kLookupByName, {{QStringLiteral("P_LAST"), p.last.trimmed().toUpper()},
                                                        {QStringLiteral("P_FIRST"), p.first.trimmed().toUpper()},
                                                        {QStringLiteral("P_MIDDLE"), p.middle.trimmed().toUpper()},
                                                        {QStringLiteral("P_BIRTHDAY"), p.birthday}});
            if (!held.rows.isEmpty()) {
                ++outcome.skipped;
            } else {
                // One generated number serves twice, as the integer key IDP and, written as text,
                // as KOD_PATIENT.
                const int key = connection.scalar(kNewKey).toInt();
                connection.execute(kInsert, {{QStringLiteral("IDP"), key},
                                             {QStringLiteral("KOD"), QString::number(key)},
                                             {QStringLiteral("LAST_NAME"), p.last},
                                             {QStringLiteral("FIRST_NAME"), p.first},
                                             {QStringLiteral("MIDDLE_NAME"), p.middle},
                                             {QStringLiteral("BIRTHDAY"), p.birthday.isValid() ? QVariant(p.birthday) : QVariant()},
                                             {QStringLiteral("SNILS"), p.snils},
                                             {QStringLiteral("P_S"), p.series},
                                             {QStringLiteral("P_N"), p.number},
                                             {QStringLiteral("COMPANY"), p.company},
                                             {QStringLiteral("GENDER"), p.gender},
                                             {QStringLiteral("CLINIC"), p.clinic},
                                             {QStringLiteral("UPDATE_DATE"), BulkRegistrationUpdateDate()}});
                ++outcome.inserted;
                // Tested right after an insert, so a total such as 10000 is reported once even
                // when skipped records follow it.
                if (outcome.inserted % 10000 == 0 && host.tenThousands)
                    host.tenThousands(outcome.inserted);
            }
            ++done;
            if (host.progress)
                host.progress(done, total);
        }
    }

private:
    struct Person
    {
        QString series, number, snils, last, first, middle;
        QDate birthday;
        QVariant company, clinic;
        QString gender;
    };
    BulkRun m_run;
    BulkRegistrationOutcome m_ownOutcome;
    QVector<Person> m_persons;
};

// Registered during static initialisation. It uses kNotRegistered, so it has to stay below that
// constant in this source.
const Load &fullListLoad = registerLoad(
    {QStringLiteral("FULL"), QStringLiteral("full.dbf"), kNotRegistered, {QStringLiteral("PATIENT")}, false, QString(),
     [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
         return std::make_unique<FullListFile>(path, context);
     }});

} // namespace

BulkRegistrationOutcome BulkRegisterFullList(platform::db::Connection &connection, const QString &path,
                                             const BulkRegistrationHost &host)
{
    BulkRegistrationOutcome outcome;
    // The clinic code, clinic number and date are left blank because FullListFile reads nothing
    // but the extra value from its context.
    const LoadOutcome loaded = runLoad(fullListLoad, connection, path, LoadContext{{}, 0, QDate(), BulkRun{host, &outcome}});
    if (!loaded.loaded()) {
        // store may have counted rows before the failure; the counts are cleared so that they do
        // not speak of inserts that were undone.
        outcome = BulkRegistrationOutcome();
        outcome.error = loaded.message;
    }
    return outcome;
}

} // namespace registers
