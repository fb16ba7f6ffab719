// Helpers shared by the data module's write and check routines.
#pragma once

#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/Value.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace platform::db { class Connection; class ClientDataSet; }

namespace routines {

// A table (or view) name of the connected database, upper-cased; throws
// platform::db::Error for anything else, so no outside text reaches a
// statement as an identifier.
QString checkedTable(platform::db::Connection &connection, const QString &table);
// A column of that table, upper-cased; throws as above.
QString checkedColumn(platform::db::Connection &connection, const QString &table, const QString &column);

// NULL unless the value is above 0 (or at least `minimum`).
inline QVariant nullUnlessAtLeast(int value, int minimum)
{
    return value >= minimum ? QVariant(value) : QVariant();
}
inline QVariant nullWhenEmpty(const QString &text)
{
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
}
inline QVariant nullWhenInvalid(const QDate &date)
{
    return date.isValid() ? QVariant(date) : QVariant();
}
// An amount as the column takes it: exact, two decimals.
inline QVariant amount(double value)
{
    return QVariant::fromValue(platform::db::Numeric::fromDouble(value, 2));
}

// The write pattern's error box: sentence, line break, kind, line break, message.
const platform::db::ErrorSeparators &writeSeparators();
// The register marks': an empty line after the sentence.
const platform::db::ErrorSeparators &markSeparators();

} // namespace routines
