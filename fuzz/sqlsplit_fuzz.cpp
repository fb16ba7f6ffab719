// The SQL script splitter: the bytes decoded as a script file is (UTF-8,
// else 1251), then split; a damaged script is refused with a message.
#include "fuzz/FuzzSupport.h"
#include "platform/db/ScriptRunner.h"

using namespace platform::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString script = ScriptRunner::decodeScript(fuzz::bytes(data, size));
    try {
        for (const ScriptStatement &s : splitScript(script))
            s.firstLine();
    } catch (const Error &e) {
        fuzz::requireMessage(true, e.message());
    }
    return 0;
}
