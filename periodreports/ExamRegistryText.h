// Value texts of the examination registry's records.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Value.h"

#include <algorithm>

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

// A code or organisation as four digits: " 123 " -> "0123".
inline QString code4(const QString &code)
{
    return code.trimmed().rightJustified(4, QLatin1Char('0'));
}

// "<name>value</name>" as the period dialog's element writers make it ("&",
// "<" and ">" escaped), written straight into a string of its final size: a
// registry has a million of them.
inline QString elementLine(QLatin1StringView name, const QString &value)
{
    qsizetype escapes = 0;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        escapes += u == u'&' ? 4 : (u == u'<' || u == u'>') ? 3 : 0;
    }
    const qsizetype n = name.size();
    QString line(2 * n + 5 + value.size() + escapes, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(line.data());
    const auto put = [&d](QLatin1StringView text) {
        for (const char c : text)
            *d++ = char16_t(uchar(c));
    };
    *d++ = u'<';
    put(name);
    *d++ = u'>';
    if (escapes == 0) {
        std::copy_n(reinterpret_cast<const char16_t *>(value.constData()), value.size(), d);
        d += value.size();
    } else {
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u == u'&')
                put(QLatin1StringView("&amp;"));
            else if (u == u'<')
                put(QLatin1StringView("&lt;"));
            else if (u == u'>')
                put(QLatin1StringView("&gt;"));
            else
                *d++ = u;
        }
    }
    *d++ = u'<';
    *d++ = u'/';
    put(name);
    *d++ = u'>';
    return line;
}

// One line of a record: the element, or an empty line for an empty value.
inline void addElement(QStringList &lines, QLatin1StringView name, const QString &value)
{
    lines.append(value.isEmpty() ? QString() : elementLine(name, value));
}

// Registry period text MMYY of a date (March 2024: "0324").
inline QString periodText(const QDate &d)
{
    return d.toString(QStringLiteral("MMyy"));
}

} // namespace periodreports::examtext
