#pragma once
// A copy of a database taken through the services manager before the
// updater changes it, put back over the database when a step fails.
// The copy lives beside the database on the server's side (the database's
// folder is one the server may write), so it serves a remote server too.

#include "platform/db/ConnectionParams.h"

#include <QString>

namespace updater {

class SafetyCopy {
public:
    explicit SafetyCopy(platform::db::ConnectionParams database);

    // The backup file: the database path plus ".zundel.fbk".
    QString file() const;
    bool taken() const { return taken_; }

    // Backs the database up (once) and marks the update as begun for
    // `version` (so that a killed update is settled at the next start);
    // false with a Russian text on failure.
    bool take(QString &error, const QString &version = {});
    // Restores the copy over the database; needs every attachment closed.
    bool restore(QString &error);
    // Removes the copy and the mark once the update is finished or the copy
    // put back, where this machine owns them.
    void discard();

private:
    platform::db::ConnectionParams database_;
    bool taken_ = false;
};

} // namespace updater
