/*
 * Collects column and value pairs through set() and turns them into one INSERT run on the given
 * connection. Names become part of the SQL text and are checked first; values travel only as
 * parameters. The connection is held by reference and must outlive the builder.
 */
#include "platform/db/testing/RowBuilder.h"

#include "platform/db/Errors.h"

#include <QRegularExpression>
#include <QStringList>

namespace platform::db::testing {

namespace {

// "item_1" comes back as "ITEM_1"; "1A" and an empty name throw.
QString checkedIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!re.match(name).hasMatch())
        throw Error(ErrorKind::Database, QStringLiteral("Недопустимое имя: %1").arg(name));
    return name.toUpper();
}

} // namespace

RowBuilder::RowBuilder(Connection &connection, QString table)
    : connection_(connection), table_(checkedIdentifier(table))
{
}

RowBuilder &RowBuilder::set(const QString &column, const QVariant &value)
{
    values_.append({checkedIdentifier(column), value});
    return *this;
}

QString RowBuilder::statement(const QString &returning) const
{
    // Columns, marks and the parameters built by the callers all follow the order of values_,
    // which pairs each value with its column.
    QStringList columns, marks;
    for (const auto &v : values_) {
        columns << v.first;
        marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table_, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    if (!returning.isEmpty())
        sql += QStringLiteral(" RETURNING ") + checkedIdentifier(returning);
    return sql;
}

void RowBuilder::insert()
{
    Params p;
    for (const auto &v : values_)
        p.append(v.second);
    connection_.execute(statement({}), p);
}

QVariant RowBuilder::insertReturning(const QString &keyColumn)
{
    Params p;
    for (const auto &v : values_)
        p.append(v.second);
    return connection_.scalar(statement(keyColumn), p);
}

} // namespace platform::db::testing
