#include "immunisation/ImunSystem.h"

#include "platform/db/Value.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QDate kOrigin(1899, 12, 30);

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return value.metaType() == QMetaType::fromType<platform::db::Numeric>();
    }
}

} // namespace

QString SqlLiteral(const QVariant &value, bool quoted)
{
    const QString null = QStringLiteral("NULL");
    if (quoted) {
        if (!value.isValid() || value.isNull())
            return null;
        const QString text = value.toString();
        if (text.isEmpty())
            return null;
        QString doubled = text;
        doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + doubled + QLatin1Char('\'');
    }
    if (!value.isValid() || value.isNull())
        return null;
    if (isNumber(value)) {
        bool ok = true;
        const double d = value.metaType() == QMetaType::fromType<platform::db::Numeric>()
            ? value.value<platform::db::Numeric>().toDouble() : value.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e18)
            return null;
        const qint64 whole = std::llround(d);
        return whole < 0 ? null : QString::number(whole);
    }
    const QString text = value.toString();
    if (text.isEmpty() || text == QLatin1String("0"))
        return null;
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return plainNumber.match(text).hasMatch() ? text : null;
}

QString DateToSqlText(const QDate &date)
{
    if (!date.isValid())
        return {};
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    for (QChar &c : text)
        if (!c.isDigit())
            c = QLatin1Char('.');
    return text;
}

bool IsDigitKey(QChar key)
{
    return key == QChar(8) || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

YearsMonthsDays SplitDays(int days)
{
    YearsMonthsDays r;
    QDate d = kOrigin.addDays(days);
    r.years = int(std::floor(kOrigin.daysTo(d) / 365.25));
    d = d.addYears(-r.years);
    r.months = int(std::floor(kOrigin.daysTo(d) / 30.4375));
    d = d.addMonths(-r.months);
    r.days = int(kOrigin.daysTo(d));
    return r;
}

int JoinDays(int years, int months, int days)
{
    const QDate d = kOrigin.addDays(days).addMonths(months).addYears(years);
    return int(kOrigin.daysTo(d));
}
