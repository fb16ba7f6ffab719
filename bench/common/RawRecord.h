// A record of a registry's DBF layout filled by hand from rows fetched
// through the client library: what the registries' peers write with.
#pragma once

#include "bench/common/RawFirebird.h"
#include "platform/dbf/DbfCreator.h"

#include <ibase.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace rawrecord {

using Bytes = std::string_view;  // UTF-8 as the engine hands it over

// Values of the current row of a statement, by column.
struct Cells
{
    const rawfb::Prepared &p;
    bool null(unsigned i) const { return p.isNull(i); }
    qint64 integer(unsigned i) const { return p.isNull(i) ? 0 : p.intAt(i); }
    std::optional<qint64> maybe(unsigned i) const
    {
        return p.isNull(i) ? std::nullopt : std::optional<qint64>(p.intAt(i));
    }
    // Text without a CHAR column's padding; empty for NULL.
    Bytes text(unsigned i) const
    {
        if (p.isNull(i))
            return {};
        const unsigned char *b = p.bytesAt(i);
        if (p.typeAt(i) == SQL_VARYING) {
            unsigned short l;
            std::memcpy(&l, b, sizeof l);
            return Bytes(reinterpret_cast<const char *>(b + 2), l);
        }
        Bytes s(reinterpret_cast<const char *>(b), p.lengthAt(i));
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        return s;
    }
};

inline Bytes trimmed(Bytes s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Days since 17.11.1858 as the engine gives dates.
inline QDate dateOf(qint64 days) { return QDate::fromJulianDay(days + 2400001); }

// The record of the registry's layout, its fields found by name once.
class Record
{
public:
    struct Field
    {
        char type = 0;
        int offset = 0, length = 0, decimals = 0;
    };

    explicit Record(const QByteArray &descriptors)
    {
        int offset = 1;
        for (int d = 0; d + 32 <= descriptors.size() && descriptors[d] != '\r'; d += 32) {
            const QByteArray name(descriptors.constData() + d, int(qstrnlen(descriptors.constData() + d, 11)));
            const Field f{descriptors[d + 11], offset, quint8(descriptors[d + 16]), quint8(descriptors[d + 17])};
            m_fields.insert(name, f);
            offset += f.length;
        }
        m_bytes.resize(offset);
    }
    Field field(const char *name) const
    {
        const auto it = m_fields.constFind(QByteArray(name));
        if (it == m_fields.constEnd())
            qFatal("no field %s in the layout", name);
        return *it;
    }
    void clear() { std::memset(m_bytes.data(), ' ', m_bytes.size()); }
    const char *data() const { return m_bytes.data(); }
    int size() const { return int(m_bytes.size()); }

    void blank(const Field &f) { std::memset(at(f), ' ', size_t(f.length)); }
    // UTF-8 into CP866, left-aligned, cut to the field.
    void text(const Field &f, Bytes utf8)
    {
        blank(f);
        char *out = at(f);
        int n = 0;
        for (size_t i = 0; i < utf8.size() && n < f.length; ++n) {
            const uchar c = uchar(utf8[i]);
            if (c < 0x80) {
                out[n] = char(c);
                ++i;
                continue;
            }
            char32_t u = '?';
            if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
                u = char32_t(c & 0x1F) << 6 | (uchar(utf8[i + 1]) & 0x3F);
                i += 2;
            } else {
                i += (c & 0xF0) == 0xE0 ? 3 : 4;
            }
            out[n] = cp866(u);
        }
    }
    void text(const Field &f, const char *utf8) { text(f, Bytes(utf8)); }
    void text(const Field &f, const QByteArray &utf8) { text(f, Bytes(utf8.constData(), size_t(utf8.size()))); }
    // A number of `scale` decimals, right-aligned with the field's decimals.
    void number(const Field &f, qint64 value, int scale = 0)
    {
        if (scale > f.decimals) {
            qint64 unit = 1;
            for (; scale > f.decimals; --scale)
                unit *= 10;
            value = (value + (value < 0 ? -unit / 2 : unit / 2)) / unit;  // half away from zero, once
        }
        while (scale < f.decimals) {
            value *= 10;
            ++scale;
        }
        char digits[32];
        const bool negative = value < 0;
        quint64 m = negative ? 0 - quint64(value) : quint64(value);
        int n = 0;
        do {
            digits[n++] = char('0' + m % 10);
            m /= 10;
            if (n == f.decimals)
                digits[n++] = '.';
        } while (m != 0 || n <= f.decimals + (f.decimals ? 1 : 0));
        if (negative)
            digits[n++] = '-';
        if (n > f.length)
            qFatal("%lld does not fit its field", static_cast<long long>(value));
        blank(f);
        char *out = at(f) + f.length;
        for (int i = 0; i < n; ++i)
            *--out = digits[i];
    }
    void date(const Field &f, std::optional<qint64> days)
    {
        if (!days)
            return blank(f);
        const QDate d = dateOf(*days);
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", d.year(), d.month(), d.day());
        std::memcpy(at(f), text, 8);
    }
    void boolean(const Field &f, bool value) { *at(f) = value ? 'T' : 'F'; }

private:
    static char cp866(char32_t c)
    {
        if (c >= 0x410 && c <= 0x43F)
            return char(0x80 + (c - 0x410));
        if (c >= 0x440 && c <= 0x44F)
            return char(0xE0 + (c - 0x440));
        if (c == 0x401)
            return char(0xF0);
        if (c == 0x451)
            return char(0xF1);
        return '?';
    }
    char *at(const Field &f) { return m_bytes.data() + f.offset; }
    QHash<QByteArray, Field> m_fields;
    std::vector<char> m_bytes;
};

// The open aside file put under `path` as the registries put theirs:
// owner-only, on disk (fsync) before it takes its name, the folder synced
// after.
inline void putInPlace(QFile &aside, const QString &path)
{
    if (!aside.flush() || !aside.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || ::fsync(aside.handle()) != 0)
        qFatal("cannot write %s", qPrintable(aside.fileName()));
    aside.close();
    if (std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename %s", qPrintable(aside.fileName()));
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// A DBF of a layout written by hand: the header as the layout makes it
// (through the file creator), the records appended in chunks, the count put
// in at the end. Written whole as the registries write theirs: aside, on
// disk (fsync) before it takes its name, the folder synced after.
class RawDbf
{
public:
    RawDbf(const QString &path, const QStringList &layout) : m_path(path), m_file(path + QStringLiteral(".part"))
    {
        QFile::remove(path);
        QFile::remove(m_file.fileName());
        const QString aside = m_file.fileName();
        platform::dbf::DbfCreator creator;
        creator.addFields(layout);
        creator.create(aside);
        if (!m_file.open(QIODevice::ReadWrite))
            qFatal("cannot open %s", qPrintable(aside));
        const QByteArray header = m_file.read(32);
        const int headerLength = quint8(header[8]) | quint8(header[9]) << 8;
        m_file.seek(32);
        m_descriptors = m_file.read(headerLength - 32);
        m_file.seek(headerLength);
    }
    const QByteArray &descriptors() const { return m_descriptors; }
    void append(const Record &r)
    {
        m_chunk.append(r.data(), r.size());
        ++m_count;
        if (m_chunk.size() >= r.size() * 256) {
            m_file.write(m_chunk);
            m_chunk.clear();
        }
    }
    long finish()
    {
        m_chunk += '\x1A';
        m_file.write(m_chunk);
        m_chunk.clear();
        const quint32 count = quint32(m_count);
        const char bytes[4] = {char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
        m_file.seek(4);
        m_file.write(bytes, 4);
        putInPlace(m_file, m_path);
        return m_count;
    }

private:
    QString m_path;
    QFile m_file;
    QByteArray m_descriptors, m_chunk;
    long m_count = 0;
};

// Digits of `text` from `from`, `count` of them; nullopt when not all digits.
inline std::optional<int> digits(Bytes text, size_t from, size_t count)
{
    if (from + count > text.size())
        count = from < text.size() ? text.size() - from : 0;
    if (count == 0)
        return std::nullopt;
    int n = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// The home region the registries give a KLADR code of region 70: by its
// district, or for the regional centre by its city; `region` otherwise.
// `missing` names what the code lacks, for a peer that does not cover it.
struct HomeRegion
{
    std::optional<int> region;
    const char *missing = nullptr;
};
inline HomeRegion homeRegion(Bytes kladr, std::optional<int> region)
{
    const std::optional<int> district = digits(kladr, 2, 3);
    if (!district)
        return {region, "a KLADR code without its district"};
    if (*district != 0)
        return {*district <= 14 ? *district - 1 : *district == 17 ? 14 : *district};
    const std::optional<int> city = digits(kladr, 5, 3);
    if (!city)
        return {region, "a KLADR code without its city"};
    switch (*city) {
    case 1: return {18};
    case 2: return {21};
    case 3: return {27};
    case 4: return {19};
    default: return {region};
    }
}

} // namespace rawrecord
