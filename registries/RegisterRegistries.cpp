/*
 * Binds the registry menu commands to handlers in the command registry. Commands in the table
 * share one handler that stores a mode number in the global RegistryMode and runs the single
 * window fmReestr modally, so the mode is what tells one command from another. The hospital
 * command takes the same path after a check of the tariffs, and the last three call functions of
 * their own. Handlers return false when they could not show their window.
 */
#include "registries/RegisterRegistries.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "registries/CallsRegistry.h"
#include "registries/HealthCentreRegistry.h"
#include "registries/HospitalRegistry.h"
#include "registries/NewlyAttachedRegistry.h"
#include "registries/OutpatientRegistry.h"
#include "registries/PrescriptionsRegistry.h"
#include "registries/ServicesRegistry.h"
#include "registries/TfmReeFarm.h"
#include "registries/TfmReestr.h"
#include "registries/TfmViewDBF.h"

namespace {

bool showRegistryWindow(int mode)
{
    if (!fmReestr)
        return false;
    RegistryMode = mode;
    fmReestr->exec();
    return true;
}

// The hospital registry prices by the care tariffs: none, no registry.
bool hospitalTariffsPresent()
{
    platform::db::ClientDataSet *tariffs = Datamod ? Datamod->dataSet(QStringLiteral("FcdsTarif")) : nullptr;
    if (!tariffs)
        return false;
    // The data set is opened on first need and left open, so later calls only ask whether it has
    // rows.
    if (!tariffs->Active())
        tariffs->Open();
    return !tariffs->IsEmpty();
}

} // namespace

void RegisterRegistries(Registry &registry)
{
    // Has to precede the loop below, which asks HasModeRun for each mode.
    TfmReestr::RegisterModeRuns();
    const struct
    {
        const char *command;
        int mode;
    } commands[] = {
        {"acReestr", 3}, {"miReestr", 3}, {"miReestrRec", 4}, {"miReExchange", 5}, {"miNewPrik", 6},
        {"miHealth", 8}, {"miSMP", 9},    {"miPCR", 10},
    };
    // A mode whose run is not built would open a window that makes nothing:
    // its command stays unregistered, so its menu item stays disabled.
    for (const auto &c : commands) {
        // A local copy, captured by value: the handler outlives both the loop and the table.
        const int mode = c.mode;
        if (TfmReestr::HasModeRun(mode))
            registry.RegisterCommand(QString::fromLatin1(c.command),
                                     [mode](QWidget *) { return showRegistryWindow(mode); });
    }
    // Tariffs are looked up when the command runs, not at registration.
    registry.RegisterCommand(QStringLiteral("miStacionar"), [](QWidget *) {
        if (!hospitalTariffsPresent()) {
            platform::ui::information(QStringLiteral("В системе отсутствует справочник тарифов!"));
            return false;
        }
        return showRegistryWindow(7);
    });
    registry.RegisterCommand(QStringLiteral("acViewDBF"), registries::ViewDbfExecute);
    registry.RegisterCommand(QStringLiteral("sbViewMZ"), registries::ViewMinistryFile);
    registry.RegisterCommand(QStringLiteral("miReestrFarm"), registries::ShowRegionalPrivilegedRegistry);
}
