#include "platform/analyser/anlComPort.h"

#include <QFileInfo>

#include <climits>

namespace {

// The decimal digits of `text` from `from` to its end, in order, as an
// integer; 0 when there are none or they do not fit.
int digitsFrom(const QString &text, qsizetype from)
{
    QString digits;
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            digits += text[i];
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

int trailingDigits(const QString &text)
{
    qsizetype i = text.size();
    while (i > 0 && text[i - 1] >= QLatin1Char('0') && text[i - 1] <= QLatin1Char('9'))
        --i;
    return i < text.size() ? digitsFrom(text, i) : -1;
}

} // namespace

TComPort::TComPort(const QString &friendlyName, const QString &manufacturer,
                   const QString &location, const QString &device)
    : m_friendlyName(friendlyName), m_manufacturer(manufacturer), m_location(location),
      m_device(device)
{
    const qsizetype com = friendlyName.indexOf(QLatin1String("COM"));
    if (com >= 0)
        m_portNumber = digitsFrom(friendlyName, com);
    if (m_portNumber == 0) {
        // Device names count from 0 ("ttyS0"): shift so that 0 stays "none".
        const int n = trailingDigits(QFileInfo(device).fileName());
        m_portNumber = n >= 0 && n < INT_MAX ? n + 1 : 1;
    }
}

QString TComPort::DisplayText() const
{
    if (m_friendlyName.contains(m_location))
        return m_friendlyName;
    return m_friendlyName + QLatin1Char(' ') + m_location;
}

void AddComPorts(TListComPort &list, const std::vector<platform::serial::PortInfo> &ports)
{
    for (const platform::serial::PortInfo &p : ports) {
        const QString description = p.description.isEmpty()
                                        ? QStringLiteral("Последовательный порт")
                                        : p.description;
        // As the system names a port for people: what it is, then its name.
        const QString friendlyName = description + QStringLiteral(" (") + p.portName
                                     + QLatin1Char(')');
        if (friendlyName.contains(QLatin1String("LPT")))
            continue;
        const QString manufacturer = p.manufacturer.isEmpty() ? description : p.manufacturer;
        const QString location = p.device.isEmpty() ? description : p.device;
        list.emplace_back(friendlyName, manufacturer, location, p.device);
    }
}

void EnumerateComPorts(TListComPort &list)
{
    AddComPorts(list, platform::serial::availablePorts());
}
