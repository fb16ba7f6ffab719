/*
 * Turns workbook cells into the values an import writes, giving the caller's default for a cell
 * that does not fit, and words a link for display.
 */
#include "references/ImportData.h"

using platform::excel::CellValue;

QVariant GeneralConversion(const CellValue &value, const QVariant &defaultValue)
{
    switch (value.kind) {
    case CellValue::Kind::Text: {
        const QString text = value.text.trimmed();
        return text.isEmpty() ? defaultValue : QVariant(text);
    }
    case CellValue::Kind::Number:
        // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3". From 1e15 up the text takes
        // exponent form.
        return QString::number(value.number, 'g', 15);
    default:
        return defaultValue;
    }
}

QVariant DateConversion(const CellValue &value, const QVariant &defaultValue, const QDate &today)
{
    if (value.kind != CellValue::Kind::Date)
        return defaultValue;
    const QDate date = value.dateTime().date();
    if (!date.isValid())
        return defaultValue;
    // Negative for a past date, so both limits are needed.
    const qint64 days = today.daysTo(date);
    if (days < -36500 || days > 36500)
        return defaultValue;
    return date;
}

QString LinkText(const TLinkData &link)
{
    return (link.Source ? link.Source->Name : QString()) + QStringLiteral(" --> ")
           + (link.Dest ? link.Dest->Caption : QStringLiteral("(создать)"));
}
