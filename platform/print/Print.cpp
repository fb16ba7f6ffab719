/*
 * Forwards print requests to a table of functions fetched from the print module, which is loaded
 * at the first request. Each call asks for the table again, so a failed load shows as a null table
 * and gives an empty result.
 */
#include "platform/print/Print.h"
#include "platform/print/PrintModule.h"

#include "platform/ui/Messages.h"

namespace platform::print {

module::Module &printModule()
{
    static module::Module print("печати", VELLOR_PRINT_MODULE_NAME, VELLOR_PRINT_MODULE_PATH);
    return print;
}

namespace {

const PrintFunctions *functions()
{
    const auto entry = printModule().entry<PrintFunctionsEntry>(kPrintFunctionsSymbol);
    return entry ? entry() : nullptr;
}

} // namespace

bool ready()
{
    // Asking for the table is what loads the module, so this call may take the loading time.
    if (functions())
        return true;
    platform::ui::error(printModule().message());
    return false;
}

std::unique_ptr<Printer> makePrinter(bool highResolution)
{
    const PrintFunctions *f = functions();
    // The module hands over a raw pointer; the caller owns the printer from here.
    return f ? std::unique_ptr<Printer>(f->makePrinter(highResolution)) : nullptr;
}

QStringList printerNames()
{
    const PrintFunctions *f = functions();
    return f ? f->printerNames() : QStringList();
}

QString defaultPrinterName()
{
    const PrintFunctions *f = functions();
    return f ? f->defaultPrinterName() : QString();
}

QPageSize defaultPageSize(const QString &printer)
{
    const PrintFunctions *f = functions();
    return f ? f->defaultPageSize(printer) : QPageSize();
}

QList<QPageSize> supportedPageSizes(const QString &printer)
{
    const PrintFunctions *f = functions();
    return f ? f->supportedPageSizes(printer) : QList<QPageSize>();
}

} // namespace platform::print
