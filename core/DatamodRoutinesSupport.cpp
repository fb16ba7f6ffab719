/*
 * Vets table and column names before they are placed in SQL text, where a bound parameter cannot
 * stand. A name first has to match a strict pattern, then has to be found in the Firebird system
 * tables through a bound query, and its normalised form goes back to the caller. The shared
 * separator sets for error texts are built here too.
 */
#include "core/DatamodRoutinesSupport.h"

#include "platform/db/Connection.h"

#include <QRegularExpression>

using platform::db::Connection;
using platform::db::Error;
using platform::db::ErrorKind;

namespace routines {

namespace {

// Trims and upper-cases before matching, so " patient " gives PATIENT, while "A B", a quoted name
// or one over 63 characters throws.
QString plainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_$]{0,62}$"));
    const QString upper = name.trimmed().toUpper();
    if (!re.match(upper).hasMatch())
        throw Error(ErrorKind::Database, QStringLiteral("Недопустимое имя объекта БД: \"%1\"").arg(name));
    return upper;
}

} // namespace

QString checkedTable(Connection &connection, const QString &table)
{
    const QString name = plainIdentifier(table);
    const QVariant found = connection.scalar(
        QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {name});
    if (!found.isValid())
        throw Error(ErrorKind::Database, QStringLiteral("Таблица \"%1\" не найдена в БД").arg(name));
    return name;
}

// The pair is looked up together, so an unknown table is reported as a missing column.
QString checkedColumn(Connection &connection, const QString &table, const QString &column)
{
    const QString t = plainIdentifier(table);
    const QString c = plainIdentifier(column);
    const QVariant found = connection.scalar(
        QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
        {t, c});
    if (!found.isValid())
        throw Error(ErrorKind::Database, QStringLiteral("Поле \"%1.%2\" не найдено в БД").arg(t, c));
    return c;
}

const platform::db::ErrorSeparators &writeSeparators()
{
    static const platform::db::ErrorSeparators s;
    return s;
}

const platform::db::ErrorSeparators &markSeparators()
{
    static const platform::db::ErrorSeparators s{QStringLiteral("\n\n"), QStringLiteral("\n")};
    return s;
}

} // namespace routines
