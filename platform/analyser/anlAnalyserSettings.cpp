/*
 * Loads and stores the analyser's settings and words the port line for the window. Read and Write
 * share the key names below, so renaming one loses the values already saved under it.
 */
#include "platform/analyser/anlAnalyserSettings.h"

#include "platform/text/IniFile.h"

namespace {
const QString kSection = QStringLiteral("MICROS");
const QString kNumber = QStringLiteral("COM_PortNumber");
const QString kDevice = QStringLiteral("COM_PortDevice");
const QString kUse = QStringLiteral("USE_MICROS");
} // namespace

TAnalyserSettings TAnalyserSettings::Read(const platform::text::IniFile &ini)
{
    TAnalyserSettings s;
    s.PortNumber = ini.ReadInteger(kSection, kNumber, 0);
    s.PortDevice = ini.ReadString(kSection, kDevice, QString());
    s.UseMicros = ini.ReadBool(kSection, kUse, false);
    return s;
}

bool TAnalyserSettings::Write(platform::text::IniFile &ini) const
{
    // The chain stops at the first key that fails, and the later ones are not written. With port 0
    // the device is stored empty, so a path cannot outlast its port.
    return ini.WriteInteger(kSection, kNumber, PortNumber)
           && ini.WriteString(kSection, kDevice, PortNumber != 0 ? PortDevice : QString())
           && ini.WriteBool(kSection, kUse, UseMicros);
}

QString TAnalyserSettings::PortCaption() const
{
    QString port;
    if (PortNumber == 0)
        port = QStringLiteral("Не задан");
    else if (!PortDevice.isEmpty())
        port = PortDevice;
    else // a file from before device paths: the old port name
        port = QStringLiteral("COM") + QString::number(PortNumber);
    return QStringLiteral("COM-порт: ") + port;
}
