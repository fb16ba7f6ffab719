#pragma once
// What the serial module exports (SerialPort.h and PortList.h are its face
// in the program): a port over Qt's serial port library, made by one C
// entry, and the list of the ports present.

#include "platform/serial/PortList.h"

#include <QString>
#include <QtGlobal>

class QThread;

namespace platform::serial {

// The calls of SerialPort, as the module carries them out.
class PortBackend
{
public:
    virtual ~PortBackend() = default;
    virtual bool open(const QString &device) = 0;
    virtual bool isOpen() const = 0;
    virtual QString device() const = 0;
    virtual void setReadBufferSize(qint64 size) = 0;
    virtual bool setLine8N1(qint32 baudRate) = 0;
    virtual qint64 read(char *dest, qint64 count, int timeoutMs) = 0;
    virtual bool purge() = 0;
    virtual bool close() = 0;
    virtual QString errorString() const = 0;
    virtual void moveToThread(QThread *thread) = 0;
};

using NewPortFunction = PortBackend *(*)();
using ListPortsFunction = void (*)(std::vector<PortInfo> &ports);
inline constexpr const char *kNewPortSymbol = "vellor_serial_new_port";
inline constexpr const char *kListPortsSymbol = "vellor_serial_ports";

} // namespace platform::serial
