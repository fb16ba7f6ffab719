// Value texts of the examination registry's records.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include "platform/db/Value.h"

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
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// A code or organisation as four digits: " 123 " -> "0123".
inline QString code4(const QString &code)
{
    return code.trimmed().rightJustified(4, QLatin1Char('0'));
}

// Registry period text MMYY of a date (March 2024: "0324").
inline QString periodText(const QDate &d)
{
    return d.toString(QStringLiteral("MMyy"));
}

} // namespace periodreports::examtext
