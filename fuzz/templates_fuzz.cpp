// Document template files (the folder "Patterns"): the packet read, its
// template rows taken and each stored workbook read into a protocol.
#include "fuzz/FuzzSupport.h"
#include "platform/db/DataPacket.h"
#include "platform/sheet/Workbook.h"
#include "reports/ProtocolRoutines.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const auto rows = reports::TemplateRowsOf(platform::db::ReadDataPacket(fuzz::bytes(data, size)));
        for (const reports::TemplateRow &row : rows) {
            platform::sheet::Workbook book;
            QString error;
            if (!reports::ReadProtocolBlock(book, row.blob, false, &error))
                fuzz::requireMessage(true, error);
        }
    } catch (const platform::db::Error &e) {
        fuzz::requireMessage(true, e.message());
    }
    return 0;
}
