/*
 * Runs backups and restores while passing their report lines on as signals, changes the account's
 * password, sweeps out old rows and loads the operation codes from a DBF file. The load goes
 * through runLoad with the entry registered below: its factory builds an OperationCodesFile, whose
 * constructor reads and checks the file before store writes anything. Both steps report bad rows
 * to the same `refusals`, which decides whether the old data stay.
 */
#include "admin/TAdminDM.h"

#include "core/ExceptionText.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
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

// Leaves AdminDM alone; the code that creates the module has to assign it.
TAdminDM::TAdminDM(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("AdminDM"));
}

TAdminDM::~TAdminDM()
{
    // Cleared only when it points to this object, so destroying another instance does not drop the
    // one in use.
    if (AdminDM == this)
        AdminDM = nullptr;
}

ConnectionParams TAdminDM::ServiceParams(const QString &serverName, const QString &user,
                                         const QString &password, const QString &database)
{
    ConnectionParams p;
    // Only the server name is trimmed, and one of mere blanks becomes the empty name of the
    // embedded engine. The password goes in untouched, as spaces may belong to it.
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
    // The new password takes effect with the commit; an error in the statement leaves the function
    // before it.
    platform::db::TransactionGuard guard(connection);
    connection.execute(QStringLiteral("ALTER CURRENT USER SET PASSWORD '%1'").arg(literal));
    guard.commit();
}

void TAdminDM::BackupDatabase(const ConnectionParams &params, const QString &backupFile)
{
    // The callback holds `this`, so the module must live until the service has finished.
    platform::db::backupDatabase(params, backupFile,
                                 [this](const QString &line) { emit serviceLine(line); });
}

RestoreResult TAdminDM::RestoreDatabase(const ConnectionParams &params, const QString &backupFile)
{
    // Unlike in BackupDatabase, a database error during the restore itself comes back as a Failed
    // result and not as an exception.
    return RestoreWithHold(params, backupFile,
                           [this](const QString &line) { emit serviceLine(line); });
}

void TAdminDM::DeleteOldScheduleLog(Connection &connection, const QDate &today)
{
    // The comparison is strict, so the 120th day back is kept: on 30.04.2024 the limit is
    // 01.01.2024, and rows up to 31.12.2023 go.
    platform::db::deleteDerived(connection, QStringLiteral("NII_SCHEDULE_DETAIL_LOG"), QStringLiteral("WORK_DATE < :P_D"),
                                Params{{QStringLiteral("P_D"), today.addDays(-120)}},
                                "a sweep: the booking log's rows older than 120 days");
}

void TAdminDM::NewYearCleanup(Connection &connection, const QDate &date)
{
    // Visits on the date itself stay, and so do those whose VISIT_IS_AG is null, since a
    // comparison with null is not true in SQL.
    platform::db::deleteDerived(connection, QStringLiteral("VISITS"),
                                QStringLiteral("(DATE_VISIT < :P_D) and (VISIT_IS_AG = 0)"),
                                Params{{QStringLiteral("P_D"), date}},
                                "the new year's sweep: the visits before the date, as the administrator asked");
}

QDate TAdminDM::OperationCodesRecalcStart(const QDate &today)
{
    // 15.11.2024 gives 01.01.2024, while 15.10.2024 gives 01.01.2023.
    return QDate(today.month() >= 11 ? today.year() : today.year() - 1, 1, 1);
}

namespace {

const QString kOperationCodesLead = QStringLiteral("Таблица кодов операций не загружена");

// The file's codes, read and checked whole; the store replaces the table
// with them and works out the recent operations' codes again.
class OperationCodesFile : public LoadFile
{
public:
    OperationCodesFile(const QString &path, const LoadContext &context) : m_today(context.today)
    {
        // The pointer form of any_cast gives null when the context carries nothing or another
        // type; m_load then keeps its default.
        if (const auto *load = std::any_cast<TAdminDM::OperationCodesLoad>(&context.extra))
            m_load = *load;
        platform::dbf::DbfTable table;
        table.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        // A missing field throws out of the constructor, so there is no object to store. A read
        // error among the records is instead caught below and becomes a refusal.
        for (const char *field : {"USL", "KOD"})
            if (table.fieldIndex(QString::fromLatin1(field)) < 0)
                throw Error(platform::db::ErrorKind::File,
                            QStringLiteral("В файле нет поля %1.").arg(QString::fromLatin1(field)));
        try {
            for (table.first(); !table.eof(); table.next()) {
                // Called before the fields are read, so that a record whose reading fails has been
                // reported as tried.
                refusals.tried();
                const QString usl = table.asString(QStringLiteral("USL"));
                // A null KOD stays null and is inserted as such, not as a number.
                const QVariant kod = table.isNull(QStringLiteral("KOD"))
                    ? QVariant()
                    : QVariant(qint64(table.asInteger(QStringLiteral("KOD"))));
                // Only a record whose key is accepted is queued. The key is stored as read and
                // trimmed just for the label, where a blank USL leaves the record number alone.
                if (refusals.keyed(usl, QStringLiteral("USL"),
                                   QStringLiteral("запись %1 %2").arg(table.recNo()).arg(usl.trimmed()).trimmed()))
                    m_codes.push_back({usl, kod});
            }
        } catch (const std::exception &e) {
            refusals.unreadable(ExceptionMessage(e));
        }
    }

    void store(Connection &connection) override
    {
        // Must come before the inserts, or the new rows would be deleted with the old. Without
        // deleteOld the file's rows are added to those present.
        if (m_load.deleteOld)
            platform::db::deleteDerived(connection, QStringLiteral("STAC_OPER_USL"), QString(), {},
                                        "the operation codes' table replaced by the checked file");
        const int records = int(m_codes.size());
        int done = 0;
        for (const Code &code : m_codes) {
            try {
                connection.execute(QStringLiteral("insert into STAC_OPER_USL (USL,KOD) values (:P_USL, :P_KOD)"),
                                   Params{{QStringLiteral("P_USL"), code.usl}, {QStringLiteral("P_KOD"), code.kod}});
            } catch (const Error &e) {
                // Every row is tried, so the message counts them all.
                refusals.refuse(code.usl.trimmed(), e.message());
            }
            // Outside the try block, so refused rows move the progress on too and it reaches the
            // total.
            if (m_load.progress)
                m_load.progress(++done, records);
        }
        // Rows refused by the database count here as well. A refused load ends before
        // STAC_OPERATIONS is touched.
        if (refusals.keepOld())
            return;

        // The operations' codes are worked out again from the loaded table:
        // no one types them.
        platform::db::writeDerived(connection, QStringLiteral("STAC_OPERATIONS"), QStringLiteral("KOD = :PKOD"),
                                   QStringLiteral("OPER_DATE >= :PDATE"),
                                   Params{{QStringLiteral("PKOD"), QStringLiteral("")},
                                          {QStringLiteral("PDATE"), TAdminDM::OperationCodesRecalcStart(m_today)}},
                                   "operation codes recalculated from the loaded table");

        // Selects by the value just written and not by date, so an older operation that already
        // held this value is looked up too. The rows are fetched before the loop starts changing
        // KOD.
        const platform::db::QueryResult open = connection.query(
            QStringLiteral("select ID_STAC_OPER, OPER_USL from STAC_OPERATIONS where KOD=:PKOD"),
            Params{{QStringLiteral("PKOD"), QStringLiteral("")}});
        const int rows = int(open.rows.size());
        for (int i = 0; i < rows; ++i) {
            const QVariant code = connection.scalar(
                QStringLiteral("SELECT KOD from STAC_OPER_USL where USL=:PUSL"),
                Params{{QStringLiteral("PUSL"), open.value(i, QStringLiteral("OPER_USL"))}});
            // A null answer leaves the operation with its cleared code.
            if (!code.isNull())
                platform::db::writeDerived(connection, QStringLiteral("STAC_OPERATIONS"), QStringLiteral("KOD = :PKOD"),
                                           QStringLiteral("ID_STAC_OPER = :PID"),
                                           Params{{QStringLiteral("PKOD"), code.toString()},
                                                  {QStringLiteral("PID"), open.value(i, QStringLiteral("ID_STAC_OPER"))}},
                                           "operation code looked up in the loaded table");
            // The second pass counts from 1 again with its own total, so a progress display starts
            // over here.
            if (m_load.progress)
                m_load.progress(i + 1, rows);
        }
    }

private:
    struct Code
    {
        QString usl;
        QVariant kod;
    };
    QDate m_today;
    // Used when the load is started without an OperationCodesLoad: it replaces the table and
    // reports no progress, although the struct's own default is not to delete.
    TAdminDM::OperationCodesLoad m_load{true, {}};
    QVector<Code> m_codes;
};

// Registered during static initialisation. Variables of one source file are initialised from top
// to bottom, so kOperationCodesLead has to stay above this one.
const Load &operationCodesLoad = registerLoad(
    {QStringLiteral("STAC_OPER_USL"), kOperationCodesFileName, kOperationCodesLead,
     {QStringLiteral("STAC_OPER_USL"), QStringLiteral("STAC_OPERATIONS")}, false, QStringLiteral("USL"),
     [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
         return std::make_unique<OperationCodesFile>(path, context);
     }});

} // namespace

QString TAdminDM::LoadOperationCodes(Connection &connection, const QString &path, const QDate &today,
                                     const OperationCodesLoad &load)
{
    // The options travel in the context's `extra`, where the constructor of OperationCodesFile
    // looks for exactly this type.
    const LoadOutcome outcome = runLoad(operationCodesLoad, connection, path, LoadContext{{}, 0, today, load});
    // Only a failed run becomes an exception; a refusal is returned as text, so the caller must
    // look at the result as well as catch errors.
    if (outcome.result == LoadOutcome::Result::Failed)
        throw Error(platform::db::ErrorKind::Database, outcome.message);
    return outcome.message;
}
