/*
 * Turns the file into a list of parsed lines, looks names up in that list, and writes the edited
 * list back. Each public read resolves the name through path(), loads a Document, finds a line by
 * section and key, and converts its value or falls back to the default. WriteBytes, EraseSection
 * and DeleteKey load the same way, stop if the document is not readable, change the list and pass
 * it to saveDocument; the typed writers end in WriteBytes. The object itself holds only the file
 * name, the last error and the owner-only settings, so no parsed state outlives a call.
 */
#include "platform/text/IniFile.h"

#include "platform/text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <vector>

namespace platform::text {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Drops spaces and tabs only; any other control character stays part of the name or value. Input
// that is all blanks ends with b == e and gives an empty result.
QByteArray trimBlanks(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether a name met before (case-blind); remembers it. Keeps listing a
// file of many thousand names linear.
bool alreadySeen(QSet<QString> &seen, const QString &name)
{
    const QString folded = name.toCaseFolded();
    if (seen.contains(folded))
        return true;
    seen.insert(folded);
    return false;
}

// Larger than any settings file; a bigger one is not read (its lines would
// take many times its size in memory).
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// Only `raw` goes back to the file; the other fields are derived from it by parseLine. An edit
// must therefore replace the whole Line with a newly parsed one, since a change to `value` alone
// would be lost on saving.
struct Line
{
    enum Type { Other, Section, Key };
    Type type = Other;
    QByteArray raw;    // the line as in the file, without its line end
    QString name;      // section or key name, blanks dropped
    // Kept beside `name` because decoding can lose a byte (0x98 becomes U+FFFD); rewriting a key
    // needs the bytes the file had.
    QByteArray keyRaw; // key name as in the file, blanks dropped
    QByteArray value;  // blanks dropped
};

// Serves both lines read from the file and lines built by WriteBytes, so the document in memory is
// classified by the same rules as the next reading.
Line parseLine(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    const QByteArray t = trimBlanks(raw);
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        line.type = Line::Section;
        // Without a closing bracket the length -1 takes the rest of the line, so "[Main" names the
        // section "Main". Text after the bracket is ignored here but survives in `raw`.
        line.name = trimBlanks(fromCp1251(t.mid(1, close < 0 ? -1 : close - 1)));
        return line;
    }
    // A semicolon starts a comment only at the beginning of a line: "x=1 ; note" has the value "1
    // ; note".
    if (t.isEmpty() || t.startsWith(';'))
        return line;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". No '=' (-1) or
    // nothing before it (0) leaves the line as Other, which is carried along but never found as a
    // key.
    const qsizetype eq = t.indexOf('=');
    if (eq <= 0)
        return line;
    line.type = Line::Key;
    line.keyRaw = trimBlanks(t.left(eq));
    line.name = fromCp1251(line.keyRaw);
    line.value = trimBlanks(t.mid(eq + 1));
    return line;
}

// The parsed file, with lookups by name. Reading a missing file gives an
// empty document; an unreadable one is reported through `readable`.
struct Document
{
    std::vector<Line> lines;
    // False also for a file over the size limit. The writing methods must test it before editing:
    // the document is empty then, and saving it would replace the real file's content.
    bool readable = true;
    bool tooLarge = false;

    // The Russian reason an unreadable file was not read.
    QString unreadableText(const QString &fileName) const
    {
        return tooLarge ? QStringLiteral("Файл %1 не прочитан: он больше %2 МБ, таких файлов настроек не бывает")
                              .arg(fileName)
                              .arg(kMaxFileSize / (1024 * 1024))
                        : QStringLiteral("Не удалось прочитать файл %1").arg(fileName);
    }

    static Document load(const QString &fileName)
    {
        Document doc;
        QFile f(fileName);
        // `readable` stays true here, which is what lets the first write create the file.
        if (!f.exists())
            return doc;
        if (!f.open(QIODevice::ReadOnly)) {
            doc.readable = false;
            return doc;
        }
        // Checked before readAll, so an oversized file is never brought into memory.
        if (f.size() > kMaxFileSize) {
            doc.readable = false;
            doc.tooLarge = true;
            return doc;
        }
        const QByteArray data = f.readAll();
        qsizetype start = 0;
        // The loop ends once `start` reaches the end of the data, so "a\r\n" gives one line and no
        // empty one after it, while a last line without a line end is still taken.
        while (start < data.size()) {
            qsizetype end = data.indexOf('\n', start);
            const qsizetype next = end < 0 ? data.size() : end + 1;
            if (end < 0)
                end = data.size();
            qsizetype stop = end;
            if (stop > start && data[stop - 1] == '\r')
                --stop;
            doc.lines.push_back(parseLine(data.mid(start, stop - start)));
            start = next;
        }
        return doc;
    }

    // Every line gets CR LF, whatever end it was read with. A file with bare LF ends, or an
    // unfinished last line, is thus normalised by the first write that succeeds.
    QByteArray bytes() const
    {
        QByteArray out;
        for (const Line &l : lines) {
            out += l.raw;
            out += "\r\n";
        }
        return out;
    }

    // Index of the first header of the section, or -1.
    qsizetype findSection(const QString &section) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].type == Line::Section && sameName(lines[i].name, section))
                return static_cast<qsizetype>(i);
        return -1;
    }

    // One past the last line of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        // Any header ends the section, even one that repeats the same name.
        qsizetype i = header + 1;
        while (i < static_cast<qsizetype>(lines.size()) && lines[i].type != Line::Section)
            ++i;
        return i;
    }

    // Looks only under the first header of that name, and the first matching key wins. Lines ahead
    // of the first header belong to no section and are not reached.
    qsizetype findKey(const QString &section, const QString &key) const
    {
        const qsizetype h = findSection(section);
        if (h < 0)
            return -1;
        const qsizetype end = sectionEnd(h);
        for (qsizetype i = h + 1; i < end; ++i)
            if (lines[i].type == Line::Key && sameName(lines[i].name, key))
                return i;
        return -1;
    }

    // Key lines of the first section of that name, first of each name only.
    std::vector<const Line *> keys(const QString &section) const
    {
        // The pointers lead into `lines`: they hold only while this Document lives and its list is
        // not changed, so callers keep the document in a local variable.
        std::vector<const Line *> out;
        const qsizetype h = findSection(section);
        if (h < 0)
            return out;
        const qsizetype end = sectionEnd(h);
        QSet<QString> seen;
        for (qsizetype i = h + 1; i < end; ++i) {
            if (lines[i].type == Line::Key && !alreadySeen(seen, lines[i].name))
                out.push_back(&lines[i]);
        }
        return out;
    }
};

// Strips a sign, then a hex prefix, then converts the digits: "-$1F" becomes "1F" in base 16 and
// gives -31. An empty remainder, as in "$" or "-", is no integer.
std::optional<int> parseInteger(const QByteArray &text)
{
    QByteArray s = text;
    bool negative = false;
    if (s.startsWith('-') || s.startsWith('+')) {
        negative = s.startsWith('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith('$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return std::nullopt;
    // Each character is checked before Qt converts the text, because Qt's own parser would accept
    // a second sign or surrounding whitespace.
    for (char c : s)
        if (!(std::isxdigit(static_cast<unsigned char>(c)) && (base == 16 || std::isdigit(static_cast<unsigned char>(c)))))
            return std::nullopt;
    bool ok = false;
    if (base == 16) {
        // Hex spells the 32 bits, so $FFFFFFFF is -1.
        const qulonglong v = s.toULongLong(&ok, 16);
        if (!ok || v > 0xFFFFFFFFull)
            return std::nullopt;
        // Negated in 32 bits too: "-$80000000" is INT_MIN, not an overflow.
        const quint32 bits = static_cast<quint32>(v);
        return static_cast<int>(negative ? 0u - bits : bits);
    }
    // Taken in 64 bits so that "-2147483648" can be negated before the range check; its digits
    // alone do not fit an int. More digits than 64 bits hold leave `ok` false.
    const qlonglong v = s.toLongLong(&ok, 10);
    const qlonglong signedV = negative ? -v : v;
    if (!ok || signedV < std::numeric_limits<int>::min() || signedV > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(signedV);
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

QString IniFile::path() const
{
    // File names are case-blind on the old platform: take "vexa.ini" for
    // "Vexa.INI" when only that one is there.
    const QFileInfo info(m_fileName);
    if (info.exists())
        return m_fileName;
    const QString name = info.fileName();
    const QDir dir = info.dir();
    // entryList treats the name as a wildcard pattern, so a name with pattern characters is used
    // as given rather than matched against other files.
    if (name.contains(u'*') || name.contains(u'?') || name.contains(u'['))
        return m_fileName;
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &f : found)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return m_fileName;
}

bool IniFile::exists() const
{
    return QFileInfo::exists(path());
}

// An unreadable file loads as an empty document, so it gives the default just as a missing key
// does.
QByteArray IniFile::ReadBytes(const QString &section, const QString &key,
                              const QByteArray &defaultValue) const
{
    const Document doc = Document::load(path());
    const qsizetype i = doc.findKey(section, key);
    return i < 0 ? defaultValue : doc.lines[i].value;
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Document doc = Document::load(path());
    const qsizetype i = doc.findKey(section, key);
    return i < 0 ? defaultValue : fromCp1251(doc.lines[i].value);
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Document doc = Document::load(path());
    const qsizetype i = doc.findKey(section, key);
    if (i < 0)
        return defaultValue;
    // A key that is present but holds no integer also gives the default.
    return parseInteger(doc.lines[i].value).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // The default travels as 1 or 0, so text that is no integer comes back as the caller's own
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const QString &section) const
{
    return Document::load(path()).findSection(section) >= 0;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    return Document::load(path()).findKey(section, key) >= 0;
}

// A section that occurs several times is listed once, in the spelling of its first header.
QStringList IniFile::ReadSections() const
{
    const Document doc = Document::load(path());
    QStringList out;
    QSet<QString> seen;
    for (const Line &l : doc.lines) {
        if (l.type == Line::Section && !alreadySeen(seen, l.name))
            out << l.name;
    }
    return out;
}

QStringList IniFile::ReadSection(const QString &section) const
{
    const Document doc = Document::load(path());
    QStringList out;
    for (const Line *l : doc.keys(section))
        out << l->name;
    return out;
}

QStringList IniFile::ReadSectionValues(const QString &section) const
{
    const Document doc = Document::load(path());
    QStringList out;
    for (const Line *l : doc.keys(section))
        out << l->name + u'=' + fromCp1251(l->value);
    return out;
}

bool IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    bool ok = false;
    QString error;
    // Encoded before the file is touched: a character outside the code page ends the call here
    // with the file unchanged.
    const QByteArray bytes = toCp1251(value, &ok, &error);
    if (!ok) {
        m_lastError = QStringLiteral("Значение «%1» не записано в %2: %3")
                          .arg(key, m_fileName, error);
        return false;
    }
    return WriteBytes(section, key, bytes);
}

bool IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteBytes(section, key, QByteArray::number(value));
}

bool IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteBytes(section, key, value ? "1" : "0");
}

namespace {

// The name in code page 1251, or an error text.
std::optional<QByteArray> nameBytes(const QString &name, bool isSection, QString *error)
{
    const QString trimmed = trimBlanks(name);
    if (trimmed.isEmpty()) {
        *error = isSection ? QStringLiteral("пустое имя раздела")
                           : QStringLiteral("пустое имя ключа");
        return std::nullopt;
    }
    // A key may not look like a section header or a comment either.
    const QString forbidden = isSection ? QStringLiteral("]\r\n") : QStringLiteral("=\r\n");
    // Each forbidden character would make the line read back differently: "[a]b]" would name
    // section "a", and "a=b=1" would be key "a". CR and LF would split the line in two.
    bool bad = !isSection && (trimmed.startsWith(u'[') || trimmed.startsWith(u';'));
    for (QChar c : trimmed)
        bad = bad || forbidden.contains(c) || c == QChar(0);
    if (bad) {
        *error = QStringLiteral("недопустимое имя «%1»").arg(trimmed);
        return std::nullopt;
    }
    bool ok = false;
    QByteArray b = toCp1251(trimmed, &ok, error);
    if (!ok)
        return std::nullopt;
    return b;
}

// QSaveFile collects the data in a temporary file and commit() puts it in place of the old one, so
// a failure before that leaves the old file whole.
bool saveDocument(const QString &fileName, const Document &doc, bool ownerOnly, QString *error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, f.errorString());
        return false;
    }
    // The temporary file gets the mode before the first byte, so a password
    // is never readable by others, not even for a moment.
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, f.errorString());
        f.cancelWriting();
        return false;
    }
    const QByteArray data = doc.bytes();
    if (f.write(data) != data.size() || !f.commit()) {
        *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

// Callers pass the document after their edit, so the write that first adds the named key already
// restricts the file. An empty `key` means no such condition was set.
bool ownerOnly(bool always, const QString &section, const QString &key, const Document &doc)
{
    return always || (!key.isEmpty() && doc.findKey(section, key) >= 0);
}

} // namespace

bool IniFile::WriteBytes(const QString &section, const QString &key, const QByteArray &value)
{
    m_lastError.clear();
    QString error;
    const auto sectionName = nameBytes(section, true, &error);
    // The key is checked only when the section passed, so `error` keeps the section's message.
    const auto keyName = sectionName ? nameBytes(key, false, &error) : std::nullopt;
    if (!sectionName || !keyName) {
        m_lastError = QStringLiteral("Файл %1 не изменён: %2").arg(m_fileName, error);
        return false;
    }
    // A line break inside the value would become further lines of the file, which the next reading
    // would take for keys or headers.
    if (value.contains('\r') || value.contains('\n') || value.contains('\0')) {
        m_lastError = QStringLiteral("Значение «%1» не записано в %2: в нём перевод строки или нулевой символ")
                          .arg(key, m_fileName);
        return false;
    }
    Document doc = Document::load(path());
    if (!doc.readable) {
        m_lastError = doc.unreadableText(m_fileName);
        return false;
    }
    const qsizetype k = doc.findKey(section, key);
    if (k >= 0) {
        // The key keeps the file's spelling: writing 90 to "port" over "Port = 80" gives
        // "Port=90", the blanks around '=' being dropped.
        doc.lines[k] = parseLine(doc.lines[k].keyRaw + '=' + value);
    } else {
        const Line newLine = parseLine(*keyName + '=' + value);
        const qsizetype h = doc.findSection(section);
        if (h >= 0) {
            // After the section's last line that is not blank.
            qsizetype at = doc.sectionEnd(h);
            // For "[A]", "x=1", "", "[B]" the section ends at index 3; the blank line at 2 moves
            // `at` back to 2, so the new key lands right under "x=1" and the blank line still
            // separates the sections. The bound h + 1 keeps it below the header.
            while (at > h + 1 && trimBlanks(doc.lines[at - 1].raw).isEmpty())
                --at;
            doc.lines.insert(doc.lines.begin() + at, newLine);
        } else {
            // A new section goes to the end of the file, set off by one empty line unless the file
            // is empty or already ends in a blank one.
            if (!doc.lines.empty() && !trimBlanks(doc.lines.back().raw).isEmpty())
                doc.lines.push_back(parseLine(QByteArray()));
            doc.lines.push_back(parseLine('[' + *sectionName + ']'));
            doc.lines.push_back(newLine);
        }
    }
    if (!saveDocument(path(), doc, ownerOnly(m_ownerOnly, m_ownerOnlySection, m_ownerOnlyKey, doc), &error)) {
        m_lastError = error;
        return false;
    }
    return true;
}

bool IniFile::EraseSection(const QString &section)
{
    m_lastError.clear();
    Document doc = Document::load(path());
    if (!doc.readable) {
        m_lastError = doc.unreadableText(m_fileName);
        return false;
    }
    // One pass: every header of that name goes with its lines.
    const auto before = doc.lines.size();
    std::vector<Line> kept;
    kept.reserve(before);
    bool dropping = false;
    for (Line &l : doc.lines) {
        // The state changes only at headers, so lines ahead of the first header are kept.
        if (l.type == Line::Section)
            dropping = sameName(l.name, section);
        if (!dropping)
            kept.push_back(std::move(l));
    }
    doc.lines = std::move(kept);
    const bool changed = doc.lines.size() != before;
    QString error;
    // With nothing dropped the file is not rewritten, and the call still succeeds.
    if (changed && !saveDocument(path(), doc, ownerOnly(m_ownerOnly, m_ownerOnlySection, m_ownerOnlyKey, doc), &error)) {
        m_lastError = error;
        return false;
    }
    return true;
}

bool IniFile::DeleteKey(const QString &section, const QString &key)
{
    m_lastError.clear();
    Document doc = Document::load(path());
    if (!doc.readable) {
        m_lastError = doc.unreadableText(m_fileName);
        return false;
    }
    // Every such key of the section's first header, in one pass.
    bool changed = false;
    const qsizetype h = doc.findSection(section);
    if (h >= 0) {
        const auto end = doc.lines.begin() + doc.sectionEnd(h);
        const auto from = doc.lines.begin() + h + 1;
        // Removing only the first match would let a later duplicate of the key show up in the next
        // read. remove_if keeps the remaining lines in order.
        const auto last = std::remove_if(from, end, [&](const Line &l) {
            return l.type == Line::Key && sameName(l.name, key);
        });
        changed = last != end;
        doc.lines.erase(last, end);
    }
    QString error;
    if (changed && !saveDocument(path(), doc, ownerOnly(m_ownerOnly, m_ownerOnlySection, m_ownerOnlyKey, doc), &error)) {
        m_lastError = error;
        return false;
    }
    return true;
}

} // namespace platform::text
