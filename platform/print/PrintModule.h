#pragma once
// What the print module exports: one C entry that gives its functions.

#include "platform/module/Module.h"
#include "platform/print/Print.h"

namespace platform::print {

struct PrintFunctions
{
    Printer *(*makePrinter)(bool highResolution);
    QStringList (*printerNames)();
    QString (*defaultPrinterName)();
    QPageSize (*defaultPageSize)(const QString &printer);
    QList<QPageSize> (*supportedPageSizes)(const QString &printer);
};

using PrintFunctionsEntry = const PrintFunctions *(*)();
inline constexpr const char *kPrintFunctionsSymbol = "vellor_print_functions";

// The module as the program loads it (tests point it elsewhere).
module::Module &printModule();

} // namespace platform::print
