// Workbooks for the spreadsheet imports (.xls, .xlsx, .ods, told apart by
// content): open, list sheets and names, read the corner of every named
// range and of every sheet.
#include "fuzz/FuzzSupport.h"
#include "platform/excel/WorkbookReader.h"

#include <QCoreApplication>
#include <algorithm>

using namespace platform::excel;

namespace {

// Asks for the text and the value of at most 40 by 20 cells, counted from 1, and drops both; the
// limits keep a range that claims a huge size from stalling the run.
void readCorner(const WorkbookRange &range)
{
    const int rows = std::min(range.RowsCount(), 40);
    const int columns = std::min(range.ColumnsCount(), 20);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            range.Text(r, c);
            range.Value(r, c);
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WorkbookReader reader;
    const bool opened = reader.Open(fuzz::scratchFile(QStringLiteral("fuzz.wb"), data, size));
    fuzz::requireMessage(!opened, reader.ErrorText());
    if (!opened)
        return 0;
    const int sheets = reader.SheetCount();
    for (int s = 1; s <= sheets && s <= 50; ++s) {
        reader.SheetName(s);
        // The corner is asked for without regard to the sheet's used size, so reads past its last
        // row or column are tried too.
        SheetArea area;
        area.sheet = s;
        area.firstRow = area.firstColumn = 1;
        area.lastRow = 40;
        area.lastColumn = 20;
        readCorner(reader.Range(area));
    }
    const int names = reader.NamesCount();
    // At most 200 names are tried; a name that yields no range is passed over after its item was
    // read.
    for (int i = 1; i <= names && i <= 200; ++i) {
        reader.NamesItem(i);
        if (const auto range = reader.RefersToRange(i))
            readCorner(*range);
    }
    reader.Quit();
    return 0;
}
