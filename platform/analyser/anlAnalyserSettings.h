#pragma once
// The analyser's settings of StatVellor.INI, section MICROS: the chosen
// port (COM_PortNumber, 0 for none; COM_PortDevice, its device path) and
// USE_MICROS.

#include <QString>

namespace platform::text { class IniFile; }

struct TAnalyserSettings
{
    int PortNumber = 0;
    QString PortDevice;
    bool UseMicros = false;

    static TAnalyserSettings Read(const platform::text::IniFile &ini);
    // False (the file's lastError() tells why) when a key could not be written.
    bool Write(platform::text::IniFile &ini) const;

    // The group's port line: "COM-порт: " and the device, or "Не задан".
    QString PortCaption() const;
};
