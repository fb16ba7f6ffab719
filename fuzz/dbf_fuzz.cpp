// DBF tables: open, every value of every record in every form, a locate,
// and an edit written back.
#include "fuzz/FuzzSupport.h"
#include "platform/dbf/DbfTable.h"

using platform::dbf::DbfError;
using platform::dbf::DbfTable;

namespace {

// A DbfError from moving between records, or from isDeleted or isNull, isn't caught here; it
// reaches the caller's handler and ends the work on this input.
void readAll(DbfTable &t)
{
    t.setShowDeleted(true);
    int records = 0;
    // Stops after 1000 records, however many the table yields.
    for (t.first(); !t.eof() && records < 1000; t.next(), ++records) {
        t.isDeleted();
        for (int i = 0; i < t.fieldCount(); ++i) {
            // Each conversion may refuse a value on its own.
            const auto tryIt = [](auto &&f) {
                // Caught per conversion, so a value refused as a date is still tried as a bool.
                try {
                    f();
                } catch (const DbfError &e) {
                    fuzz::requireMessage(true, e.message());
                }
            };
            tryIt([&] { t.asString(i); });
            tryIt([&] { t.asInteger(i); });
            tryIt([&] { t.asFloat(i); });
            tryIt([&] { t.asNumeric(i); });
            tryIt([&] { t.asDate(i); });
            tryIt([&] { t.asBool(i); });
            t.isNull(i);
        }
    }
    // Uses up the forward count: after 3 records read, at most 3 steps back, even if bof() never
    // turns true.
    for (t.last(); !t.bof() && records-- > 0; t.prior()) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("FUZZ.DBF"), data, size);
    try {
        DbfTable t;
        t.open(path, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
        readAll(t);
        // Field 0 is named and written below, so a table without fields skips the edits.
        if (t.fieldCount() > 0) {
            t.locate(t.field(0).name, {QStringLiteral("А")}, DbfTable::CaseInsensitive | DbfTable::PartialKey);
            t.first();
            if (!t.eof()) {
                t.edit();
                // A refused value is caught here so that post() still follows edit().
                try {
                    t.setString(0, QStringLiteral("1"));
                } catch (const DbfError &e) {
                    fuzz::requireMessage(true, e.message());
                }
                t.post();
            }
            t.append();
            t.cancel();
        }
        t.close();
    } catch (const DbfError &e) {
        // Reaching this handler is itself the refusal, hence the constant true.
        fuzz::requireMessage(true, e.message());
    }
    return 0;
}
