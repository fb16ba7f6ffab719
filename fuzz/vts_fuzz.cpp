// The workbook's own storage (.vts files and database blobs): load, and
// when it loads, write it again and read every sheet's used cells.
#include "fuzz/FuzzSupport.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookStore.h"

#include <QGuiApplication>
#include <QtEndian>
#include <zlib.h>
#include <algorithm>

using namespace platform::sheet;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The block ends in a CRC-32 of all before it; a mutated input would
    // stop there. The last four bytes are replaced by the right sum, so the
    // fuzzer reaches the parsing behind it (the corpus files are whole .vts).
    QByteArray blob = fuzz::bytes(data, size);
    if (blob.size() >= 4) {
        blob.chop(4);
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(blob.constData()),
                                uInt(blob.size()));
        char sum[4];
        qToLittleEndian<quint32>(quint32(crc), sum);
        blob.append(sum, 4);
    }
    Workbook wb;
    QString error;
    const bool loaded = WorkbookStore::read(wb, blob, &error);
    fuzz::requireMessage(!loaded, error);
    if (!loaded)
        return 0;
    WorkbookStore::write(wb);
    for (int s = 1; s <= std::min(wb.NumSheets(), 20); ++s) {
        wb.SetSheet(s);
        const int rows = std::min(wb.LastRow(), 100);
        const int columns = std::min(wb.LastCol(), 30);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                wb.FormattedTextSRC(s, r, c);
                wb.FormulaSRC(s, r, c);
            }
    }
    return 0;
}
