// A Windows INI file: "[Section]" lines, one "key=value" a line, CR LF line
// ends, text in code page 1251. Section and key names are compared without
// regard to case; blanks around keys and values are dropped on reading.
// Every call reads the file afresh and every write rewrites the whole file
// at once (temporary file + rename), so another program's changes are seen
// and nothing waits in memory. Lines this class does not understand, and
// sections and keys it is not asked about, stay as they were, in order.
// A missing file reads as empty; the first write creates it. The file name
// is case-blind: "vexa.ini" on disk serves an IniFile made for "Vexa.INI".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::text {

class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }
    bool exists() const;

    // Reading; the default is returned when the key is missing.
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Decimal, or hex as "$FF" / "0xFF"; anything else gives the default.
    int ReadInteger(const QString &section, const QString &key,
                    int defaultValue) const;
    // An integer other than 0 is true; text that is no integer gives the default.
    bool ReadBool(const QString &section, const QString &key,
                  bool defaultValue) const;
    // The value's bytes as stored (blanks around it dropped), no code page.
    QByteArray ReadBytes(const QString &section, const QString &key,
                         const QByteArray &defaultValue) const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Names of all sections, in file order.
    QStringList ReadSections() const;
    // Key names of a section, in file order.
    QStringList ReadSection(const QString &section) const;
    // "key=value" for each key of a section, in file order.
    QStringList ReadSectionValues(const QString &section) const;

    // Writing. Each returns false (and sets lastError()) when the file cannot
    // be written, a name or value cannot be held in code page 1251, or a
    // value holds CR, LF or NUL.
    bool WriteString(const QString &section, const QString &key,
                     const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    // Written as "1" / "0".
    bool WriteBool(const QString &section, const QString &key, bool value);
    bool WriteBytes(const QString &section, const QString &key,
                    const QByteArray &value);
    // Erasing what is not there succeeds and leaves the file untouched.
    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &key);

    // Files that hold passwords: every write leaves the file readable and
    // writable by its owner alone (0600). With a section and key, only while
    // the file holds that key. Otherwise a rewrite keeps the file's mode.
    void SetOwnerOnly(bool on) { m_ownerOnly = on; }
    void SetOwnerOnlyWhen(const QString &section, const QString &key)
    {
        m_ownerOnlySection = section;
        m_ownerOnlyKey = key;
    }

    // Russian text of the last failed write; empty after a success.
    const QString &lastError() const { return m_lastError; }

private:
    // The file to use: fileName(), or the one whose name differs only in case.
    QString path() const;

    QString m_fileName;
    QString m_lastError;
    bool m_ownerOnly = false;
    QString m_ownerOnlySection;
    QString m_ownerOnlyKey;
};

} // namespace platform::text
