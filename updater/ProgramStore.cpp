/*
 * Reads the whole program into memory, reporting progress piece by piece, and then writes it with
 * its version into SYSTEM_OPTIONS in a single update. The transaction opens after the reading is
 * done, so a slow or failed read does not hold one open.
 */
#include "updater/ProgramStore.h"

#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"

#include <QIODevice>

namespace updater {

using namespace platform::db;

bool StoreProgram(Connection &db, QIODevice &program, const QString &version,
                  const std::function<void(qint64, qint64)> &progress, QString &error)
{
    const qint64 total = program.size();
    QByteArray content;
    content.reserve(total);
    // Pieces large enough that a program of many megabytes copies quickly,
    // small enough that the window keeps repainting between them.
    constexpr qint64 kPiece = 64 * 1024;
    for (;;) {
        const QByteArray piece = program.read(kPiece);
        content += piece;
        if (progress)
            progress(content.size(), total);
        // A piece shorter than asked for ends the reading. A file of exactly 128 KiB gives two
        // full pieces and then an empty one, so `progress` reports the full size twice.
        if (piece.size() < kPiece)
            break;
    }
    // Catches a read that stopped early. A sequential device is exempt because its size() is not
    // the length of the whole content.
    if (content.size() != total && !program.isSequential()) {
        error = QStringLiteral("Не удалось прочитать файл программы: %1").arg(program.errorString());
        return false;
    }
    try {
        TransactionGuard guard(db);
        const QueryResult row = db.query(QStringLiteral("SELECT FIRST 1 MY_HOSPITAL_KOD FROM SYSTEM_OPTIONS"));
        if (row.rows.isEmpty()) {
            error = QStringLiteral("В таблице SYSTEM_OPTIONS нет строки для версии программы");
            return false;
        }
        // The update stores the program it brings: no one edits these.
        writeDerived(db, QStringLiteral("SYSTEM_OPTIONS"), QStringLiteral("APP_FILE = ?, FILE_VERSION = ?"),
                     QStringLiteral("MY_HOSPITAL_KOD = ?"), Params{content, version, row.rows.first().value(0)},
                     "program file stored by the update");
        guard.commit();
    } catch (const Error &e) {
        error = e.message();
        return false;
    }
    return true;
}

} // namespace updater
