// The schedule script file FILIAL/raspis.txt: the whole schedule (elements,
// slots with their bookings) written as the lines of GET_SCHEDULE_SCRIPT,
// and restored from such a file in one transaction that the schedule's
// triggers let through, by its row of SCHEDULE_RESTORE_LOG (they stay on
// for everybody else). The file travels
// between installations, so the restore runs no text of it: it accepts only
// the lines the export writes and binds their values.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QIODevice;
namespace platform::db { class Connection; }

// A line of the script file as the restore takes it.
struct ScheduleScriptLine
{
    // Skipped: not a line the export writes (or a refused value); Marker:
    // "A" or "E"; Element and Slot: the two INSERT forms, their values
    // bound in the order of their column lists; Generator: the value of
    // GEN_SCHEDULE_MASTER_ID.
    enum class Kind { Skipped, Marker, Element, Slot, Generator };
    Kind kind = Kind::Skipped;
    QVariantList values;
};

class ScheduleScriptRoutines
{
public:
    explicit ScheduleScriptRoutines(platform::db::Connection &connection) : m_c(connection) {}

    // The program folder's "FILIAL/raspis.txt".
    static QString ScriptPath();
    // Whether the current user may export and replace the whole schedule:
    // the right that opens the schedule editor, or the administrator.
    static bool MayReplaceSchedule();
    // The six "alter Trigger …" statements that switch the schedule's
    // triggers on or off. The restore switches nothing; an older program
    // killed in its restore left them off.
    static QStringList TriggerStatements(bool active);

    // Each statement on its own, committed at once; throws on the first
    // that fails.
    void ExecuteStatementList(const QStringList &statements);
    void ActivateScheduleTriggers();
    // The start's check: the schedule's triggers found off are switched on
    // (each committed on its own); their names, none when all were on.
    QStringList TurnOnLeftOffTriggers();

    // Writes the file anew (code page 1251, CR LF), whole, making its folder
    // (owner-only) when missing; throws platform::db::Error when either
    // cannot be made or written.
    void ExportScheduleScript();

    // Replaces the schedule with the file's in one transaction (the
    // schedule's load of the loads' list, core/routines/LoadRoutine.h), the
    // generator set with its commit to the file's value or the largest
    // element key restored, whichever is higher. The whole file is read and
    // checked first: a missing file changes nothing and says nothing (the
    // commands say so before). A file cut short (no "A", "E" or generator
    // line), one that yields no element and no slot (an empty schedule's
    // export among them), or with a line that is not one of them, is out of
    // its place, lacks its key or repeats one, or whose statement the
    // database refuses, keeps the old schedule: one message tells why and
    // the first lines refused. That and any other failure roll everything
    // back; their message is Failure(), for the window to show as the
    // application's general error report.
    // `step` runs after every line read. True when the file was restored.
    // A user without MayReplaceSchedule is refused with "Недостаточно
    // прав", whoever calls it.
    bool ImportScheduleScript(const std::function<void()> &step = {});
    // Why the last restore failed; empty after a restore or a missing file.
    const QString &Failure() const { return m_failure; }

    // The reading of a file the restore runs: one decoded line (code page
    // 1251, without its line end, trimmed), or an empty one with `tooLong`
    // for a line far longer than the export writes, read in pieces. Throws
    // platform::db::Error when the device cannot be read.
    static QString ReadScriptLine(QIODevice &device, bool &tooLong);
    static ScheduleScriptLine ParseScriptLine(const QString &line);

private:
    platform::db::Connection &m_c;
    QString m_failure;
};
