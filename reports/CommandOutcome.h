// What a command of the report-table window that runs without it came to:
// whether it ran to its end, and the boxes it leaves for the window to show
// in order (a warning it went on past, the message that stopped it, the one
// that says it is done).
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QList>

namespace reports {

struct CommandOutcome
{
    bool done = false;
    QList<platform::ui::Message> boxes;

    static CommandOutcome stopped(const platform::ui::Message &box) { return {false, {box}}; }
    static CommandOutcome finished(const platform::ui::Message &box) { return {true, {box}}; }
};

} // namespace reports
