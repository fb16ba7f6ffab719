#pragma once
// One serial port found on this computer, and the list the port chooser
// fills from the system's ports.

#include "platform/serial/PortList.h"

#include <QString>
#include <vector>

class TComPort
{
public:
    TComPort(const QString &friendlyName, const QString &manufacturer,
             const QString &location, const QString &device);

    // The number computed from the friendly name (the digits after "COM");
    // a port whose name gives 0 that way gets the trailing digits of its
    // device name plus one, so that a listed port never has the number 0,
    // which stands for "no port".
    int PortNumber() const { return m_portNumber; }
    // The friendly name when it holds the location, else both.
    QString DisplayText() const;

    const QString &FriendlyName() const { return m_friendlyName; }
    const QString &Manufacturer() const { return m_manufacturer; }
    const QString &Location() const { return m_location; }
    // The path the port opens by ("/dev/ttyS0").
    const QString &Device() const { return m_device; }

private:
    int m_portNumber = 0;
    QString m_friendlyName;
    QString m_manufacturer;
    QString m_location;
    QString m_device;
};

// The ports in the order found, each under its friendly name.
using TListComPort = std::vector<TComPort>;

// Adds the present serial ports to the list; a port whose friendly name
// contains "LPT" is skipped.
void EnumerateComPorts(TListComPort &list);
// The same over a given set of system entries (what EnumerateComPorts reads).
void AddComPorts(TListComPort &list, const std::vector<platform::serial::PortInfo> &ports);
