// Dataset XML packets (exchange package members): read, and what was read
// written and read again.
#include "fuzz/FuzzSupport.h"
#include "platform/db/DataPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const platform::db::DataPacket packet = platform::db::ReadDataPacket(fuzz::bytes(data, size));
        platform::db::ReadDataPacket(platform::db::WriteDataPacket(packet));
    } catch (const platform::db::Error &e) {
        fuzz::requireMessage(true, e.message());
    }
    return 0;
}
