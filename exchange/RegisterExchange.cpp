#include "exchange/RegisterExchange.h"

#include "core/Registry.h"
#include "exchange/ExchangeCommands.h"

using exchange::PackageKind;

void RegisterExchange(Registry &registry)
{
    const struct
    {
        PackageKind kind;
        const char *exportCommand, *importCommand, *clearCommand;
    } commands[] = {
        {PackageKind::Hypertension, "acAGToXML", "acAGFromXML", "acClearAGTablesData"},
        {PackageKind::Stroke, "acMIToXML", "acMIFromXML", "acClearMITablesData"},
        {PackageKind::Pregnancy, "acPREGToXML", "acPREGFromXML", "acClearDBForPREG"},
        {PackageKind::SkinVenereal, "acRKVToXML", "acRKVFromXML", "acClearDBForRKV"},
    };
    for (const auto &c : commands) {
        const PackageKind kind = c.kind;
        registry.RegisterCommand(QString::fromLatin1(c.exportCommand), [kind](QWidget *parent) {
            exchange::RunExportCommand(kind, parent);
            return true;
        });
        registry.RegisterCommand(QString::fromLatin1(c.importCommand), [kind](QWidget *parent) {
            exchange::RunImportCommand(kind, parent);
            return true;
        });
        registry.RegisterCommand(QString::fromLatin1(c.clearCommand), [kind](QWidget *parent) {
            exchange::RunClearingCommand(kind, parent);
            return true;
        });
    }
}
