/*
 * Fills the registry with the commands that start the register, branch and ambulance exchanges.
 * The register kinds come from one table, where a row gives the three command names that share a
 * kind; the other commands are registered one by one. The handlers only pass the parent window on
 * to functions in namespace exchange, and no exchange is started here.
 */
#include "exchange/RegisterExchange.h"

#include "core/Registry.h"
#include "exchange/BranchExchange.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/SmpCallExchange.h"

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
        // Captured by value: the table is a local of this function, so a handler called after the
        // return must not refer to it.
        const PackageKind kind = c.kind;
        registry.RegisterCommand(QString::fromLatin1(c.exportCommand), [kind](QWidget *parent) {
            exchange::RunExportCommand(kind, parent);
            // RunExportCommand returns nothing, so true does not tell whether the export
            // succeeded.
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
    // Branch installations.
    registry.RegisterCommand(QStringLiteral("acSetFilial"), [](QWidget *parent) {
        exchange::RunSetFilialCommand(parent);
        return true;
    });
    registry.RegisterCommand(QStringLiteral("acExportFilialData"), [](QWidget *parent) {
        exchange::RunExportFilialCommand(parent);
        return true;
    });
    // Ambulance calls between installations.
    registry.RegisterCommand(QStringLiteral("acSMPExport"), [](QWidget *parent) {
        exchange::RunSmpExportCommand(parent);
        return true;
    });
    registry.RegisterCommand(QStringLiteral("acSMPImportInSSMP"), [](QWidget *parent) {
        // Both ambulance imports share one function and differ only in the SmpImportKind they
        // pass.
        exchange::RunSmpImportCommand(exchange::SmpImportKind::ByPerson, parent);
        return true;
    });
    registry.RegisterCommand(QStringLiteral("acSMPImport"), [](QWidget *parent) {
        exchange::RunSmpImportCommand(exchange::SmpImportKind::ByKey, parent);
        return true;
    });
}
