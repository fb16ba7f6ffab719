/*
 * Guards an update with a backup: take() comes before the first change, restore() puts the copy
 * back after a failure, and discard() ends either path. `taken_` links them, so without a finished
 * backup restore() reports success and discard() removes nothing.
 */
#include "updater/SafetyCopy.h"

#include "core/UnfinishedUpdate.h"
#include "platform/db/Errors.h"
#include "platform/db/Services.h"

#include <QFile>

namespace updater {

SafetyCopy::SafetyCopy(platform::db::ConnectionParams database) : database_(std::move(database)) {}

QString SafetyCopy::file() const
{
    return core::UpdateCopyFile(database_.database);
}

bool SafetyCopy::take(QString &error, const QString &version)
{
    if (taken_)
        return true;
    try {
        platform::db::backupDatabase(database_, file());
        // Set before the mark is written, so that discard() still clears up after the finished
        // backup when the mark fails.
        taken_ = true;
        if (!core::MarkUpdateStarted(database_, version)) {
            discard();
            error = QStringLiteral("Не удалось записать отметку о начале обновления рядом с БД ") + database_.database;
            return false;
        }
        return true;
    } catch (const platform::db::Error &e) {
        error = QStringLiteral("Не удалось сделать копию БД перед обновлением:\n") + e.message();
        return false;
    }
}

bool SafetyCopy::restore(QString &error)
{
    if (!taken_)
        return true;
    try {
        // `taken_` stays set afterwards, so a failed restore can be tried again until discard() is
        // called.
        platform::db::restoreDatabase(database_, file(), true);
        return true;
    } catch (const platform::db::Error &e) {
        error = QStringLiteral("Не удалось восстановить БД из копии %1:\n%2").arg(file(), e.message());
        return false;
    }
}

void SafetyCopy::discard()
{
    // On a remote server the file is not ours to remove; the next update
    // writes over it.
    if (taken_ && database_.server.isEmpty())
        core::ClearUpdateMark(database_);
    taken_ = false;
}

} // namespace updater
