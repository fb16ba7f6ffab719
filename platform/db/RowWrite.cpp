#include "platform/db/RowWrite.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

#include <QDateTime>
#include <QStringList>

namespace platform::db {

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QString quoted(const QString &name)
{
    // Names come from the program's own constants; a quoted name keeps a
    // lower-case or reserved one what it is.
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('"')))
        return n;
    return QLatin1Char('"') + n.toUpper().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// "C = ?" for a value as read, "C IS NULL" for none. Times are read to the
// millisecond while the database keeps tenths of one: they match the
// millisecond they were read as.
void compareWith(const QString &column, const QVariant &read, QStringList &parts, Params &params)
{
    if (isNull(read)) {
        parts << column + QStringLiteral(" IS NULL");
        return;
    }
    const int type = read.metaType().id();
    if (type == QMetaType::QDateTime) {
        parts << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(column);
        params.append(read);
        params.append(read.toDateTime().addMSecs(1));
    } else if (type == QMetaType::QTime) {
        if (read.toTime() < QTime(23, 59, 59, 999)) {
            parts << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(column);
            params.append(read);
            params.append(read.toTime().addMSecs(1));
        } else {
            parts << column + QStringLiteral(" >= ?");
            params.append(read);
        }
    } else {
        parts << column + QStringLiteral(" = ?");
        params.append(read);
    }
}

} // namespace

EditedRow &EditedRow::key(const QString &column, const QVariant &value)
{
    keys_.append({column, value, value, QString()});
    return *this;
}

EditedRow &EditedRow::set(const QString &column, const QVariant &value, const QVariant &read)
{
    columns_.append({column, value, read, QString()});
    return *this;
}

EditedRow &EditedRow::set(const QString &column, const QVariant &value, const QVariant &read, const QString &form)
{
    if (!form.contains(QLatin1String("%1")))
        throw Error(ErrorKind::Database, QStringLiteral("Форма сравнения поля %1 без самого поля").arg(column));
    columns_.append({column, value, read, form});
    return *this;
}

RowWritten updateEditedRow(Connection &connection, const EditedRow &row)
{
    if (row.keys().isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Нет полей, по которым можно найти запись"));
    if (row.columns().isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Нет изменённых полей записи"));
    const QString table = quoted(row.table());
    Params params;
    QStringList sets;
    for (const auto &c : row.columns()) {
        sets << quoted(c.name) + QStringLiteral(" = ?");
        params.append(c.value);
    }
    QStringList keyParts;
    Params keyParams;
    for (const auto &k : row.keys())
        compareWith(quoted(k.name), k.value, keyParts, keyParams);
    QStringList same = keyParts;
    for (int i = 0; i < keyParams.positionalCount(); ++i)
        params.append(keyParams.at(i));
    for (const auto &c : row.columns())
        compareWith(c.form.isEmpty() ? quoted(c.name) : c.form.arg(quoted(c.name)), c.read, same, params);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(table, sets.join(QStringLiteral(", ")), same.join(QStringLiteral(" AND ")));
    if (connection.execute(sql, params) > 0)
        return RowWritten::Written;
    const bool there = !connection
                            .query(QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                                       .arg(table, keyParts.join(QStringLiteral(" AND "))),
                                   keyParams)
                            .rows.isEmpty();
    return there ? RowWritten::Changed : RowWritten::Gone;
}

void writeEditedRow(Connection &connection, const EditedRow &row, const QString &changedText, const QString &goneText)
{
    switch (updateEditedRow(connection, row)) {
    case RowWritten::Written:
        return;
    case RowWritten::Changed:
        throw Error(ErrorKind::UpdateConflict, changedText);
    case RowWritten::Gone:
        throw Error(ErrorKind::UpdateConflict, goneText);
    }
}

int writeDerived(Connection &connection, const QString &table, const QString &assignments, const QString &where,
                 const Params &params, const char *why)
{
    Q_UNUSED(why);
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(table), assignments);
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return connection.execute(sql, params);
}

} // namespace platform::db
