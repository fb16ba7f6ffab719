#pragma once
// The serial ports present on this computer, as the system describes them.

#include <QString>
#include <vector>

namespace platform::serial {

struct PortInfo
{
    QString portName;     // "ttyS0", "ttyUSB1"
    QString device;       // the path to open: "/dev/ttyS0"
    QString description;  // the driver's description, may be empty
    QString manufacturer; // may be empty
};

// Every serial port the system reports, in its order.
std::vector<PortInfo> availablePorts();

} // namespace platform::serial
