// The data module of database administration (`AdminDM`, created at
// start-up after a good login): the backup and restore services over the
// services manager, and the administration's writes (new-year clean-up,
// the operation-codes load). No widgets: the window asks and shows.
#pragma once

#include "admin/DatabaseBackup.h"
#include "platform/db/ConnectionParams.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

namespace platform::db { class Connection; }
namespace platform::dbf { class DbfTable; }

inline const QString kOperationCodesFileName = QStringLiteral("OPERUSL.DBF");

class TAdminDM : public QObject
{
    Q_OBJECT
public:
    explicit TAdminDM(QObject *parent = nullptr);
    ~TAdminDM() override;

    // The services' connection: the database account with its password on
    // `serverName` (empty: the embedded engine) for `database`. An owner may
    // back up its database and restore it (a new file needs the account's
    // CREATE DATABASE right on a server).
    static platform::db::ConnectionParams ServiceParams(const QString &serverName,
                                                        const QString &user,
                                                        const QString &password,
                                                        const QString &database);

    // IBXBackupServ: a plain full backup, verbose; throws platform::db::Error.
    void BackupDatabase(const platform::db::ConnectionParams &params, const QString &backupFile);
    // IBRestoreServ: the restore that keeps the old file aside (RestoreWithHold).
    RestoreResult RestoreDatabase(const platform::db::ConnectionParams &params,
                                  const QString &backupFile);

    // Schedule log rows older than 120 days before `today`; throws Error.
    // Sets a new password of the account `connection` is logged in as
    // (ALTER CURRENT USER, in the server's security database; any account
    // may change its own). Throws platform::db::Error.
    static void ChangeOwnPassword(platform::db::Connection &connection, const QString &newPassword);

    static void DeleteOldScheduleLog(platform::db::Connection &connection, const QDate &today);
    // Visits before `date` that are not hypertension-register visits (the
    // visits' delete trigger takes what belongs to them); throws Error.
    static void NewYearCleanup(platform::db::Connection &connection, const QDate &date);

    // 01.01. of the current year in November and December, of the previous
    // year otherwise: operations from then on get their codes recomputed.
    static QDate OperationCodesRecalcStart(const QDate &today);

    struct OperationCodesLoad
    {
        bool deleteOld = false;                       // the user chose to reload
        std::function<void(int done, int total)> progress; // per record, then per row
    };
    // Reads the whole file first (the loads' routine): every record must hold its service
    // (USL), none repeating one read before, and there must be one. Then,
    // in a transaction of its own: deletes the old rows when asked, inserts
    // USL/KOD of every record, clears the operation codes of recent
    // operations and sets each operation's code from the table by its
    // service. Returns the refusal that kept everything as it was ("Таблица
    // кодов операций не загружена: …, прежние данные сохранены."), empty
    // when loaded, and why when the file cannot be read or lacks a field.
    // Throws Error when a statement fails (nothing stays changed then
    // either).
    static QString LoadOperationCodes(platform::db::Connection &connection, const QString &path,
                                      const QDate &today, const OperationCodesLoad &load);

signals:
    // Each line of a service's verbose output, as it comes.
    void serviceLine(const QString &line);
};

extern TAdminDM *AdminDM;
