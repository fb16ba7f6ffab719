// INI files: every read the program makes, then a write that rewrites the
// whole file.
#include "fuzz/FuzzSupport.h"
#include "platform/text/IniFile.h"

using platform::text::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini(fuzz::scratchFile(QStringLiteral("Fuzz.INI"), data, size));
    // Every call reads the file afresh: a few sections and keys are enough
    // to reach each path without a run of thousands of reads per input.
    const QStringList sections = ini.ReadSections();
    for (const QString &section : sections.mid(0, 4)) {
        ini.SectionExists(section);
        for (const QString &key : ini.ReadSection(section).mid(0, 4)) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadBytes(section, key, QByteArray());
            ini.ValueExists(section, key);
        }
        ini.ReadSectionValues(section);
    }
    const QString first = sections.value(0, QStringLiteral("S"));
    fuzz::requireMessage(!ini.WriteString(first, QStringLiteral("Ключ"), QStringLiteral("значение")), ini.lastError());
    fuzz::requireMessage(!ini.DeleteKey(first, QStringLiteral("Ключ")), ini.lastError());
    fuzz::requireMessage(!ini.EraseSection(first), ini.lastError());
    return 0;
}
