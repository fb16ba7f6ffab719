#include "updater/SafetyCopy.h"

#include "platform/db/Errors.h"
#include "platform/db/Services.h"

#include <QFile>

namespace updater {

SafetyCopy::SafetyCopy(platform::db::ConnectionParams database) : database_(std::move(database)) {}

QString SafetyCopy::file() const
{
    return database_.database + QStringLiteral(".zundel.fbk");
}

bool SafetyCopy::take(QString &error)
{
    if (taken_)
        return true;
    try {
        platform::db::backupDatabase(database_, file());
        taken_ = true;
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
        QFile::remove(file());
    taken_ = false;
}

} // namespace updater
