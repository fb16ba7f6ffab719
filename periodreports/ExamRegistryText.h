// Value texts of the examination registry's records.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Value.h"
#include "platform/db/dataset/PackedRow.h"
#include "platform/text/CodePage.h"
#include "platform/text/Dates.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/xml/XmlText.h"

#include <QByteArray>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace periodreports::examtext {

inline double number(const QVariant &v)
{
    if (v.isNull())
        return 0;
    if (v.canConvert<platform::db::Numeric>() && v.metaType() == QMetaType::fromType<platform::db::Numeric>())
        return v.value<platform::db::Numeric>().toDouble();
    return v.toDouble();
}

// The shortest decimal text with "." (650, 1234.5); "0" for nothing.
inline QString amount(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // A whole amount below 10^15 is its digits.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// An amount of the tariff rows: 0 and below as "0".
inline QString positiveAmount(double value)
{
    return value > 0 ? amount(value) : QStringLiteral("0");
}

inline QString isoDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1000 || y > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    const char16_t text[10] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),   u'-',
                               char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),
                               u'-',                      char16_t(u'0' + day / 10),
                               char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// dd.MM.yyyy, as QDate::toString writes it, without its format parser.
inline QString dottedDate(const QDate &d)
{
    const QString text = platform::text::formatDate(d);
    return text.isEmpty() ? d.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

// A code or organisation as four digits: " 123 " -> "0123".
inline QString code4(const QString &code)
{
    return code.trimmed().rightJustified(4, QLatin1Char('0'));
}

// A record's lines as the file holds them: code page 1251, each line ended
// by CR LF, an element without a value as an empty line. Each value is
// escaped ("&", "<" and ">", as the period dialog's element writers do) and
// encoded once, straight into the one buffer; a character the code page
// lacks becomes "&#N;" as the line file writes it. A registry has a million
// elements.
class RecordBytes
{
public:
    QByteArray &bytes() { return m_b; }
    const QByteArray &bytes() const { return m_b; }
    qsizetype size() const { return m_b.size(); }
    bool isEmpty() const { return m_b.isEmpty(); }
    // Emptied; the buffer is kept for the next record.
    void clear() { m_b.resize(0); }
    void truncate(qsizetype size) { m_b.resize(size); }

    // A line of markup as it is ("<ZAP>").
    void line(std::string_view markup)
    {
        char *d = grow(qsizetype(markup.size()) + 2);
        std::memcpy(d, markup.data(), markup.size());
        d[markup.size()] = '\r';
        d[markup.size() + 1] = '\n';
    }
    void emptyLine() { put("\r\n"); }

    // Most values are codes, numbers and names without markup: a value of
    // ASCII goes in with its tags in one piece.
    void element(std::string_view name, QStringView value)
    {
        if (value.isEmpty())
            return emptyLine();
        const qsizetype at = m_b.size();
        char *d = openAt(grow(wrappedSize(name, value.size())), name);
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u >= 0x80 || u == u'&' || u == u'<' || u == u'>') {
                m_b.resize(at);
                open(name);
                text(value);
                close(name);
                return;
            }
            *d++ = char(u);
        }
        closeAt(d, name);
    }
    // A value of ASCII (codes, numbers, constants).
    void element(std::string_view name, std::string_view ascii)
    {
        if (ascii.empty())
            return emptyLine();
        open(name);
        asciiText(ascii);
        close(name);
    }
    void number(std::string_view name, qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const qsizetype n = qsizetype(end - digits);
        char *d = openAt(grow(wrappedSize(name, n)), name);
        std::memcpy(d, digits, size_t(n));
        closeAt(d + n, name);
    }
    // As examtext::amount writes it.
    void amount(std::string_view name, double value)
    {
        if (value == std::trunc(value) && std::abs(value) < 1e15)
            return number(name, qint64(value));
        element(name, QStringView(examtext::amount(value)));
    }
    // yyyy-MM-dd; an empty line for no date.
    void date(std::string_view name, const QDate &d)
    {
        if (!d.isValid())
            return emptyLine();
        int y = 0, m = 0, day = 0;
        d.getDate(&y, &m, &day);
        if (y < 1000 || y > 9999)
            return element(name, QStringView(d.toString(QStringLiteral("yyyy-MM-dd"))));
        char *at = openAt(grow(wrappedSize(name, 10)), name);
        const char t[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                            char('0' + y % 10),   '-',
                            char('0' + m / 10),   char('0' + m % 10),
                            '-',                  char('0' + day / 10),
                            char('0' + day % 10)};
        std::memcpy(at, t, sizeof t);
        closeAt(at + sizeof t, name);
    }
    // Text kept one byte a character (PackedRow's narrow form).
    void narrowElement(std::string_view name, const uchar *data, qsizetype length)
    {
        if (length == 0)
            return emptyLine();
        open(name);
        narrowText(data, length);
        close(name);
    }

    void text(QStringView value)
    {
        const qsizetype start = m_b.size();
        bool plain = true;
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u == u'&' || u == u'<' || u == u'>') {
                plain = false;
                break;
            }
        }
        if (plain) {
            if (platform::text::appendEncoded(platform::text::CodePage::Cp1251, value, m_b))
                return;
            m_b.resize(start);
            m_b += platform::xml::EncodeXmlLine1251(value.toString());
            return;
        }
        const QString escaped = platform::xml::XmlText(value.toString());
        if (!platform::text::appendEncoded(platform::text::CodePage::Cp1251, escaped, m_b)) {
            m_b.resize(start);
            m_b += platform::xml::EncodeXmlLine1251(escaped);
        }
    }
    void asciiText(std::string_view ascii)
    {
        for (const char c : ascii) {
            if (c == '&' || c == '<' || c == '>' || uchar(c) >= 0x80)
                return text(QString::fromUtf8(ascii.data(), qsizetype(ascii.size())));
        }
        put(ascii);
    }
    void narrowText(const uchar *data, qsizetype length)
    {
        const NarrowTable &t = narrowTable();
        const qsizetype start = m_b.size();
        m_b.resize(start + length);
        char *d = m_b.data() + start;
        for (qsizetype i = 0; i < length; ++i) {
            const uchar c = data[i];
            if (!t.plain[c]) {
                // Markup or a character without a code: the text's way.
                m_b.resize(start);
                QString s(length, Qt::Uninitialized);
                for (qsizetype k = 0; k < length; ++k)
                    s[k] = platform::db::PackedRow::narrowChar(data[k]);
                return text(s);
            }
            *d++ = char(t.code[c]);
        }
    }

    void open(std::string_view name) { openAt(grow(qsizetype(name.size()) + 2), name); }
    void close(std::string_view name) { closeAt(grow(qsizetype(name.size()) + 5), name); }
    // Room for `n` more bytes at the end; where it begins.
    char *grow(qsizetype n)
    {
        // Within the buffer's room the size is moved on here: a million
        // elements a registry, each one call of QByteArray::resize else.
        QByteArray::DataPointer &d = m_b.data_ptr();
        if (!d.needsDetach() && d.freeSpaceAtEnd() >= n) {
            char *at = d.data() + d.size;
            d.size += n;
            at[n] = '\0';
            return at;
        }
        const qsizetype at = m_b.size();
        m_b.resize(at + n);
        return m_b.data() + at;
    }
    static qsizetype wrappedSize(std::string_view name, qsizetype value)
    {
        return 2 * qsizetype(name.size()) + 7 + value;
    }
    // "<name>" at d; the byte after it.
    static char *openAt(char *d, std::string_view name)
    {
        *d++ = '<';
        std::memcpy(d, name.data(), name.size());
        d += name.size();
        *d++ = '>';
        return d;
    }
    // "</name>" and the line end at d.
    static void closeAt(char *d, std::string_view name)
    {
        *d++ = '<';
        *d++ = '/';
        std::memcpy(d, name.data(), name.size());
        d += name.size();
        *d++ = '>';
        *d++ = '\r';
        *d = '\n';
    }
    void put(std::string_view bytes) { std::memcpy(grow(qsizetype(bytes.size())), bytes.data(), bytes.size()); }

    // The lines as texts (for a reader of one record).
    QStringList lines() const
    {
        QStringList out = platform::text::fromCp1251(m_b).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

private:
    // Code page 1251 of each narrow byte; plain: written as it is (not
    // markup, and the code page has it).
    struct NarrowTable
    {
        uchar code[256] = {};
        bool plain[256] = {};
        NarrowTable()
        {
            for (int c = 0; c < 256; ++c) {
                const QChar ch = platform::db::PackedRow::narrowChar(uchar(c));
                QByteArray b;
                if (ch == u'&' || ch == u'<' || ch == u'>'
                    || !platform::text::appendEncoded(platform::text::CodePage::Cp1251, QStringView(&ch, 1), b)
                    || b.size() != 1)
                    continue;
                code[c] = uchar(b[0]);
                plain[c] = true;
            }
        }
    };
    static const NarrowTable &narrowTable()
    {
        static const NarrowTable t;
        return t;
    }

    QByteArray m_b;
};

// Registry period text MMYY of a date (March 2024: "0324").
inline QString periodText(const QDate &d)
{
    return d.toString(QStringLiteral("MMyy"));
}

} // namespace periodreports::examtext
