/*
 * Opens the ambulance calls window modally, either for the current patient or for all calls, and
 * registers both forms as commands. With all calls the main window stops following the patients
 * for as long as the window is open, and the function that restores this is shared between the
 * window and a scope guard. Errors while opening or running the window end in a message here and
 * do not reach the caller.
 */
#include "ambulance/RegisterAmbulance.h"

#include "ambulance/TSMPCallsFM.h"
#include "core/CurrentPatient.h"
#include "core/ExceptionText.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

#include <QScopeGuard>

#include <memory>

using platform::db::ClientDataSet;

bool OpenAmbulanceCalls(QWidget *mainWindow, bool allCalls)
{
    Q_UNUSED(mainWindow);
    TDatamod *dm = Datamod;
    if (!dm)
        return false;
    // All calls: moving through them must not move the main window after
    // the patients; its following comes back when the window closes (or
    // when the window edits a call, which follows its patient).
    const std::function<void()> attach = allCalls ? PausePatientFollowing(*dm) : std::function<void()>([] {});
    // Restores the following on any way out, an exception included. The guard is declared before
    // the window, so the window is destroyed first and its last row moves cannot drag the main
    // window along.
    auto reattach = qScopeGuard([&] {
        if (allCalls)
            attach();
    });
    std::unique_ptr<TSMPCallsFM> window;
    try {
        window = std::make_unique<TSMPCallsFM>(nullptr);
        window->AllCalls = allCalls;
        if (allCalls)
            window->AttachPatientScroll = attach;
        else
            window->setWindowTitle(QStringLiteral("СМП: ") + currentPatient().CaptionName());
        window->exec();
    } catch (const std::exception &e) {
        platform::ui::messages().show(platform::ui::Message{
            platform::ui::kit::applicationTitle(),
            QStringLiteral("Ошибка при открытии таблиц СМП:\r\r") + ExceptionKindName(e) + QLatin1Char('\r')
                + ExceptionMessage(e)});
    }
    // Also true after an error has been shown; false means just that there is no data module.
    return true;
}

void RegisterAmbulance(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acSMPCalls"),
                             [](QWidget *parent) { return OpenAmbulanceCalls(parent, false); });
    registry.RegisterCommand(QStringLiteral("acSMPCallsAll"),
                             [](QWidget *parent) { return OpenAmbulanceCalls(parent, true); });
}
