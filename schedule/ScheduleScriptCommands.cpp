/*
 * Exports the schedule to its script file and restores it from there, both through
 * ScheduleScriptRoutines on the main connection. The two import commands share the check for the
 * file and the way failures are reported; one of them also drives the main window's progress bar.
 * Each command returns false only when Datamod is absent, so a failure the user has been told
 * about still counts as handled.
 */
#include "schedule/ScheduleScriptCommands.h"

#include "core/ApplicationError.h"
#include "core/InsuredRefreshHost.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "patients/api/MainWindowLinks.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include <QCursor> // before the wait cursor, which uses it
#include "platform/ui/kit/WaitCursor.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <optional>

namespace {

// Serves both as the bar's range and as the point where the import's counter wraps, so the two
// stay in step.
constexpr int kProgressMaximum = 30000;

// Null when the link is not registered, when it gives no window or when the window has no progress
// host. The import then runs without a bar.
InsuredRefreshHost *mainWindowProgress()
{
    const auto parts = registry().Link(links::ExchangeMainWindowParts);
    if (!parts)
        return nullptr;
    const std::optional<links::ExchangeMainWindow> w = parts();
    return w ? w->progress : nullptr;
}

// Says so when the script file is missing: nothing to restore from.
bool scriptFound()
{
    if (QFile::exists(ScheduleScriptRoutines::ScriptPath()))
        return true;
    platform::ui::information(QStringLiteral("Файл \"raspis.txt\" не найден!\nВосстановление расписания невозможно!"),
                              platform::ui::kit::applicationTitle());
    return false;
}

} // namespace

bool imExpClick(QWidget *)
{
    if (!Datamod)
        return false;
    // Optional so that the wait cursor can be ended by hand before a box opens, on success as well
    // as on failure.
    std::optional<platform::ui::kit::WaitCursor> wait;
    wait.emplace();
    try {
        ScheduleScriptRoutines(Datamod->SQLConnection1).ExportScheduleScript();
    } catch (const std::exception &e) {
        wait.reset();
        ShowApplicationError(e);
        return true;
    }
    wait.reset();
    platform::ui::information(QStringLiteral("Расписание выгружено в файл\n")
                                  + QDir::toNativeSeparators(ScheduleScriptRoutines::ScriptPath()),
                              platform::ui::kit::applicationTitle());
    return true;
}

bool imImpClick(QWidget *)
{
    if (!Datamod)
        return false;
    // Checked before the wait cursor is set, so the message about the missing file appears under
    // the normal cursor.
    if (!scriptFound())
        return true;
    platform::ui::kit::WaitCursor wait;
    ScheduleScriptRoutines restore(Datamod->SQLConnection1);
    // Failure comes back as false plus a text. False with an empty text is passed over silently.
    if (!restore.ImportScheduleScript() && !restore.Failure().isEmpty())
        ShowApplicationError(restore.Failure());
    return true;
}

bool miImportSchClick(QWidget *)
{
    if (!Datamod)
        return false;
    if (!scriptFound())
        return true;
    platform::ui::kit::WaitCursor wait;
    InsuredRefreshHost *progress = mainWindowProgress();
    int position = 0;
    if (progress)
        progress->ShowProgress(kProgressMaximum);
    // Hides the bar on every way out, including an exception thrown by the import.
    auto hide = qScopeGuard([progress] {
        if (progress)
            progress->HideProgress();
    });
    ScheduleScriptRoutines restore(Datamod->SQLConnection1);
    const bool restored = restore.ImportScheduleScript([&] {
        if (!progress)
            return;
        // Long files start the bar again from the left instead of stopping.
        if (++position >= kProgressMaximum) {
            position = 0;
            progress->ShowProgress(kProgressMaximum);
        } else {
            progress->StepProgress();
        }
    });
    if (!restored && !restore.Failure().isEmpty())
        ShowApplicationError(restore.Failure());
    return true;
}

void RegisterScheduleScriptCommands(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("imExp"), imExpClick);
    registry.RegisterCommand(QStringLiteral("imImp"), imImpClick);
    registry.RegisterCommand(QStringLiteral("miImportSch"), miImportSchClick);
}
