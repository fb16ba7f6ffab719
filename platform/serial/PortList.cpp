#include "platform/serial/PortList.h"

#include <QSerialPortInfo>

namespace platform::serial {

std::vector<PortInfo> availablePorts()
{
    std::vector<PortInfo> ports;
    const auto found = QSerialPortInfo::availablePorts();
    ports.reserve(found.size());
    for (const QSerialPortInfo &info : found)
        ports.push_back({info.portName(), info.systemLocation(), info.description(),
                         info.manufacturer()});
    return ports;
}

} // namespace platform::serial
