/*
 * Gets the port list through the serial module's exported function; if that entry cannot be had,
 * shows the module's message and returns an empty list.
 */
#include "platform/serial/PortList.h"
#include "platform/serial/SerialBackend.h"
#include "platform/serial/SerialModule.h"

#include "platform/ui/Messages.h"

namespace platform::serial {

std::vector<PortInfo> availablePorts()
{
    std::vector<PortInfo> ports;
    if (const auto list = serialModule().entry<ListPortsFunction>(kListPortsSymbol))
        list(ports);
    else
        platform::ui::error(serialModule().message());
    return ports;
}

} // namespace platform::serial
