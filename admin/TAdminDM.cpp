#include "admin/TAdminDM.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"

using platform::db::Connection;
using platform::db::ConnectionParams;
using platform::db::Error;
using platform::db::Params;

TAdminDM *AdminDM = nullptr;

TAdminDM::TAdminDM(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("AdminDM"));
}

TAdminDM::~TAdminDM()
{
    if (AdminDM == this)
        AdminDM = nullptr;
}

ConnectionParams TAdminDM::ServiceParams(const QString &serverName, const QString &user,
                                         const QString &password, const QString &database)
{
    ConnectionParams p;
    p.server = serverName.trimmed();
    p.user = user;
    p.password = password;
    p.database = database;
    return p;
}

void TAdminDM::ChangeOwnPassword(platform::db::Connection &connection, const QString &newPassword)
{
    // DDL takes no parameters: the text goes in as a literal with its
    // quotes doubled.
    QString literal = newPassword;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    platform::db::TransactionGuard guard(connection);
    connection.execute(QStringLiteral("ALTER CURRENT USER SET PASSWORD '%1'").arg(literal));
    guard.commit();
}

void TAdminDM::BackupDatabase(const ConnectionParams &params, const QString &backupFile)
{
    platform::db::backupDatabase(params, backupFile,
                                 [this](const QString &line) { emit serviceLine(line); });
}

RestoreResult TAdminDM::RestoreDatabase(const ConnectionParams &params, const QString &backupFile)
{
    return RestoreWithHold(params, backupFile,
                           [this](const QString &line) { emit serviceLine(line); });
}

void TAdminDM::DeleteOldScheduleLog(Connection &connection, const QDate &today)
{
    connection.execute(QStringLiteral("delete from NII_SCHEDULE_DETAIL_LOG where WORK_DATE < :P_D"),
                       Params{{QStringLiteral("P_D"), today.addDays(-120)}});
}

void TAdminDM::NewYearCleanup(Connection &connection, const QDate &date)
{
    connection.execute(
        QStringLiteral("delete from visits t1 where (t1.date_visit < :P_D) and (t1.visit_is_ag=0)"),
        Params{{QStringLiteral("P_D"), date}});
}

QDate TAdminDM::OperationCodesRecalcStart(const QDate &today)
{
    return QDate(today.month() >= 11 ? today.year() : today.year() - 1, 1, 1);
}

void TAdminDM::LoadOperationCodes(Connection &connection, platform::dbf::DbfTable &table,
                                  const QDate &today, const OperationCodesLoad &load)
{
    platform::db::TransactionGuard guard(connection);
    if (load.deleteOld)
        connection.execute(QStringLiteral("DELETE FROM STAC_OPER_USL"));

    const int records = table.recordCount();
    int done = 0;
    for (table.first(); !table.eof(); table.next()) {
        const QString usl = table.asString(QStringLiteral("USL"));
        const QVariant kod = table.isNull(QStringLiteral("KOD"))
            ? QVariant()
            : QVariant(qint64(table.asInteger(QStringLiteral("KOD"))));
        try {
            connection.execute(QStringLiteral("insert into STAC_OPER_USL (USL,KOD) values (:P_USL, :P_KOD)"),
                               Params{{QStringLiteral("P_USL"), usl}, {QStringLiteral("P_KOD"), kod}});
        } catch (const Error &e) {
            // A refused row is undone alone; the others go on.
            if (e.kind() == platform::db::ErrorKind::UpdateConflict)
                throw;
            if (load.duplicate)
                load.duplicate(usl);
        }
        if (load.progress)
            load.progress(++done, records);
    }

    // The operations' codes are worked out again from the loaded table:
    // no one types them.
    platform::db::writeDerived(connection, QStringLiteral("STAC_OPERATIONS"), QStringLiteral("KOD = :PKOD"),
                               QStringLiteral("OPER_DATE >= :PDATE"),
                               Params{{QStringLiteral("PKOD"), QStringLiteral("")},
                                      {QStringLiteral("PDATE"), OperationCodesRecalcStart(today)}},
                               "operation codes recalculated from the loaded table");

    const platform::db::QueryResult open = connection.query(
        QStringLiteral("select ID_STAC_OPER, OPER_USL from STAC_OPERATIONS where KOD=:PKOD"),
        Params{{QStringLiteral("PKOD"), QStringLiteral("")}});
    const int rows = int(open.rows.size());
    for (int i = 0; i < rows; ++i) {
        const QVariant code = connection.scalar(
            QStringLiteral("SELECT KOD from STAC_OPER_USL where USL=:PUSL"),
            Params{{QStringLiteral("PUSL"), open.value(i, QStringLiteral("OPER_USL"))}});
        if (!code.isNull())
            platform::db::writeDerived(connection, QStringLiteral("STAC_OPERATIONS"), QStringLiteral("KOD = :PKOD"),
                                       QStringLiteral("ID_STAC_OPER = :PID"),
                                       Params{{QStringLiteral("PKOD"), code.toString()},
                                              {QStringLiteral("PID"), open.value(i, QStringLiteral("ID_STAC_OPER"))}},
                                       "operation code looked up in the loaded table");
        if (load.progress)
            load.progress(i + 1, rows);
    }
    guard.commit();
}
