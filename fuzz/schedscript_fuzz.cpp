// The schedule script file of the restore: read line by line with its
// bounded reader and each line taken apart as the restore takes it.
#include "fuzz/FuzzSupport.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "platform/db/Errors.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = fuzz::bytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        while (!buffer.atEnd()) {
            bool tooLong = false;
            const QString line = ScheduleScriptRoutines::ReadScriptLine(buffer, tooLong);
            const ScheduleScriptLine parsed = ScheduleScriptRoutines::ParseScriptLine(line);
            if (parsed.kind == ScheduleScriptLine::Kind::Element && parsed.values.size() != 4)
                qFatal("an element line with %d values", int(parsed.values.size()));
            if (parsed.kind == ScheduleScriptLine::Kind::Slot && parsed.values.size() != 10)
                qFatal("a slot line with %d values", int(parsed.values.size()));
        }
    } catch (const platform::db::Error &e) {
        fuzz::requireMessage(true, e.message());
    }
    return 0;
}
