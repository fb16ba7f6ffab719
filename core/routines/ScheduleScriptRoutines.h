// The schedule script file FILIAL/raspis.txt: the whole schedule (elements,
// slots with their bookings) written as the lines of GET_SCHEDULE_SCRIPT,
// and restored from such a file with the schedule's triggers switched off.
// The file travels between installations, so the restore runs no text of
// it: it accepts only the lines the export writes and binds their values.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform::db { class Connection; }

class ScheduleScriptRoutines
{
public:
    explicit ScheduleScriptRoutines(platform::db::Connection &connection) : m_c(connection) {}

    // The program folder's "FILIAL/raspis.txt".
    static QString ScriptPath();
    // The six "alter Trigger …" statements that switch the schedule's
    // triggers on or off.
    static QStringList TriggerStatements(bool active);

    // Each statement on its own, committed at once; throws on the first
    // that fails.
    void ExecuteStatementList(const QStringList &statements);
    void DeactivateScheduleTriggers();
    void ActivateScheduleTriggers();

    // Writes the file anew (code page 1251, CR LF); throws platform::db::Error
    // when it cannot be written (a missing FILIAL folder among others).
    void ExportScheduleScript();

    // Replaces the schedule with the file's in one transaction. A missing
    // file changes nothing and says nothing; a line that is not one the
    // export writes, or whose statement the database refuses, is skipped.
    // Any other failure rolls everything back (the old schedule stays) and
    // is shown through the application's general error report. The
    // triggers are on again afterwards in every case. `step` runs after
    // every line read. True when the file was restored.
    bool ImportScheduleScript(const std::function<void()> &step = {});

private:
    platform::db::Connection &m_c;
};
