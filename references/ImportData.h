// The pieces of the "Импорт данных" design shared by its members: source
// columns, destination fields, links, the window's own error, and the two
// conversions of a cell into the value written.
#pragma once

#include "platform/excel/CellValue.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

// A column of the source range: its caption and its number within the range.
struct TSourceData
{
    QString Name;
    int Column = 0;
};

enum class DestKind : unsigned char { Ordinary = 1, Coded = 2, User = 3 };

using ImportConversion = std::function<QVariant(const platform::excel::CellValue &, const QVariant &)>;

struct TDestData
{
    QString Caption;
    QString FieldName;
    DestKind Kind = DestKind::Ordinary;
    int MaxLength = 0;  // 0: the converted value unchanged
    bool Required = false;
    QVariant Default;   // invalid: null
    ImportConversion Conversion;
};

// Either side may be absent (a link made by "Добавить" without a field).
struct TLinkData
{
    const TSourceData *Source = nullptr;
    const TDestData *Dest = nullptr;
};

// A link as the import list shows it: "source --> destination", or
// "(создать)" for a link without a field.
QString LinkText(const TLinkData &link);

class EImportData : public std::runtime_error
{
public:
    explicit EImportData(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// Trimmed text, or the default when it is empty; a number as its shortest
// text (up to 15 significant digits, "." as the point); anything else the
// default.
QVariant GeneralConversion(const platform::excel::CellValue &value, const QVariant &defaultValue);
// A date within 36500 days of `today` (both ends included), else the default.
QVariant DateConversion(const platform::excel::CellValue &value, const QVariant &defaultValue,
                        const QDate &today = QDate::currentDate());
