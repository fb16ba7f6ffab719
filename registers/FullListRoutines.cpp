#include "registers/FullListRoutines.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"

#include <QDate>
#include <optional>

#include <stdexcept>

using platform::dbf::DbfTable;

namespace registers {

namespace {

const QString kLookup =
    QStringLiteral("select first 1 IDP from PATIENT where POLICY_SERIA=:P_S and POLICY_NUM=:P_N");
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
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("«%1» в поле %2 не является целым числом").arg(value, QString::fromLatin1(name)).toStdString());
    return number;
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

QDate BulkRegistrationUpdateDate()
{
    return QDate(2006, 9, 1);
}

BulkRegistrationOutcome BulkRegisterFullList(platform::db::Connection &connection, DbfTable &table,
                                             const BulkRegistrationHost &host)
{
    BulkRegistrationOutcome outcome;
    const platform::db::LongWrite longWrite;
    const int total = table.recordCount();
    int done = 0;
    std::optional<platform::db::OwnTransaction> tx;
    try {
        tx.emplace(connection);
        for (table.first(); !table.eof(); table.next()) {
            const QString series = text(table, "SPOLICY");
            const QString number = text(table, "NPOLICY").trimmed();
            const platform::db::QueryResult held =
                connection.query(kLookup, {{QStringLiteral("P_S"), series}, {QStringLiteral("P_N"), number}});
            if (!held.rows.isEmpty()) {
                ++outcome.skipped;
            } else {
                const int key = connection.scalar(kNewKey).toInt();
                const QDate birthday = table.fieldIndex(QStringLiteral("DATEBDAY")) >= 0
                                           ? table.asDate(QStringLiteral("DATEBDAY"))
                                           : QDate();
                connection.execute(kInsert, {{QStringLiteral("IDP"), key},
                                             {QStringLiteral("KOD"), QString::number(key)},
                                             {QStringLiteral("LAST_NAME"), text(table, "FIRSTNAME")},
                                             {QStringLiteral("FIRST_NAME"), text(table, "NAME")},
                                             {QStringLiteral("MIDDLE_NAME"), text(table, "SECNAME")},
                                             {QStringLiteral("BIRTHDAY"), birthday.isValid() ? QVariant(birthday) : QVariant()},
                                             {QStringLiteral("SNILS"), text(table, "SNILS")},
                                             {QStringLiteral("P_S"), series},
                                             {QStringLiteral("P_N"), number},
                                             {QStringLiteral("COMPANY"), code(table, "CMOCOD", QVariant())},
                                             {QStringLiteral("GENDER"), genderText(table)},
                                             {QStringLiteral("CLINIC"), code(table, "SPOLREF", 0)},
                                             {QStringLiteral("UPDATE_DATE"), BulkRegistrationUpdateDate()}});
                ++outcome.inserted;
                if (outcome.inserted % 10000 == 0 && host.tenThousands)
                    host.tenThousands(outcome.inserted);
            }
            ++done;
            if (host.progress)
                host.progress(done, total);
        }
        tx->commit();
    } catch (const platform::db::Error &e) {
        tx.reset();
        outcome.error = e.message();
    } catch (const platform::dbf::DbfError &e) {
        tx.reset();
        outcome.error = e.message();
    } catch (const std::exception &e) {
        tx.reset();
        outcome.error = QString::fromUtf8(e.what());
    }
    if (outcome.error) {
        outcome.inserted = 0;
        outcome.skipped = 0;
    }
    return outcome;
}

} // namespace registers
