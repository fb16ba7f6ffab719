/*
 * Builds and runs updates and deletes whose WHERE compares the stored row with the values read
 * earlier, then tells whether the row was written, changed or gone. EditedRow collects the
 * columns, matchRead() chooses a condition for each value and appends its parameters, and the text
 * builders print those conditions in the same order. That shared order is what ties each "?" to
 * its value, so neither side can be reordered alone. When no row matches, a lookup by key alone
 * separates a changed row from a missing one. The derived writes skip the comparison and run the
 * caller's own clauses.
 */
#include "platform/db/RowWrite.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/WritePermit.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace platform::db {

namespace {

// A default-made QVariant counts as NULL too, so an unset value as read is matched with IS NULL.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QString quoted(const QString &name)
{
    // Names come from the program's own constants; a quoted name keeps a
    // lower-case or reserved one what it is.
    QString n = name.trimmed();
    // A name already in quotes passes unchanged, case included; otherwise id becomes "ID" with its
    // quotes.
    if (n.startsWith(QLatin1Char('"')))
        return n;
    return QLatin1Char('"') + n.toUpper().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The column itself, or the form of it the row is compared in.
QString comparedForm(const EditedRow::Column &c)
{
    // With the form "COALESCE(%1, 0)" a column named SUM is compared as COALESCE("SUM", 0).
    return c.form.isEmpty() ? quoted(c.name) : c.form.arg(quoted(c.name));
}

// Each case must hold as many "?" as matchRead() appended values for it: none for IsNull, two for
// Within, one for From and Equal. A mismatch would shift every later parameter.
QString condition(const ComparedColumn &c)
{
    switch (c.match) {
    case ReadMatch::IsNull: return c.quoted + QStringLiteral(" IS NULL");
    case ReadMatch::Within: return QStringLiteral("(%1 >= ? AND %1 < ?)").arg(c.quoted);
    case ReadMatch::From: return c.quoted + QStringLiteral(" >= ?");
    case ReadMatch::Equal: break;
    }
    return c.quoted + QStringLiteral(" = ?");
}

// The row is still there by its key (whatever its other columns hold).
bool stillThere(Connection &connection, const QString &table, const QVector<ComparedColumn> &keys,
                const Params &keyParams)
{
    // Only the key is compared, so a row with other contents still counts as present.
    return !connection.query(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, comparedWhereText(keys)), keyParams)
                .rows.isEmpty();
}

} // namespace

EditedRow &EditedRow::key(const QString &column, const QVariant &value)
{
    // The key value stands in both places, since a key is searched for and not rewritten.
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
    // A form without %1 would never mention the column, so its condition would say nothing about
    // what is stored there.
    if (!form.contains(QLatin1String("%1")))
        throw Error(ErrorKind::Database, QStringLiteral("Форма сравнения поля %1 без самого поля").arg(column));
    columns_.append({column, value, read, form});
    return *this;
}

EditedRow &EditedRow::asRead(const QString &column, const QVariant &read)
{
    comparedOnly_.append({column, read, read, QString()});
    return *this;
}

EditedRow &EditedRow::asRead(const QString &column, const QVariant &read, const QString &form)
{
    if (!form.contains(QLatin1String("%1")))
        throw Error(ErrorKind::Database, QStringLiteral("Форма сравнения поля %1 без самого поля").arg(column));
    comparedOnly_.append({column, read, read, form});
    return *this;
}

// Must be called in the order in which the conditions will stand in the WHERE, because it appends
// to params as it goes.
ReadMatch matchRead(const QVariant &read, Params &params)
{
    if (isNull(read))
        return ReadMatch::IsNull;
    params.append(read);
    const int type = read.metaType().id();
    if (type == QMetaType::QDateTime) {
        // The upper bound is exclusive: a value read as 10:00:00.123 matches anything stored from
        // .1230 up to, but not including, .1240. Plain equality would miss a stored .1234.
        params.append(read.toDateTime().addMSecs(1));
        return ReadMatch::Within;
    }
    if (type == QMetaType::QTime) {
        // QTime wraps at midnight. Adding a millisecond to 23:59:59.999 gives 00:00:00.000, and no
        // time is both above the first and below the second, so the last millisecond of the day
        // gets a lower bound only.
        if (read.toTime() < QTime(23, 59, 59, 999)) {
            params.append(read.toTime().addMSecs(1));
            return ReadMatch::Within;
        }
        return ReadMatch::From;
    }
    return ReadMatch::Equal;
}

QString comparedWhereText(const QVector<ComparedColumn> &compared)
{
    QStringList where;
    for (const ComparedColumn &c : compared)
        where << condition(c);
    return where.join(QStringLiteral(" AND "));
}

QString comparedUpdateText(const QString &quotedTable, const QStringList &quotedWritten,
                           const QVector<ComparedColumn> &compared)
{
    if (quotedWritten.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Нет изменённых полей записи"));
    for (const QString &column : quotedWritten) {
        // A column compared through a form has the whole expression in quoted, so it is recognised
        // by its column field instead. Key columns are in the list as well and count as compared.
        const bool matched = std::any_of(compared.begin(), compared.end(), [&column](const ComparedColumn &c) {
            return c.quoted == column || c.column == column;
        });
        if (!matched)
            throw Error(ErrorKind::Database, QStringLiteral("Поле %1 записывается без сравнения с прочитанным").arg(column));
    }
    QString where = comparedWhereText(compared);
    if (const QString planted = testing::plantedUncomparedColumn(); !planted.isEmpty()) {
        // The planted fault: that column's condition holds whatever is stored.
        QStringList conditions;
        for (const ComparedColumn &c : compared) {
            // The original condition stays inside the OR so that its "?" marks still take their
            // parameters and the later ones do not shift.
            const bool voided = c.quoted == quoted(planted) || c.column == quoted(planted);
            conditions << (voided ? QStringLiteral("(%1 OR 1 = 1)").arg(condition(c)) : condition(c));
        }
        where = conditions.join(QStringLiteral(" AND "));
    }
    // The joiner puts " = ?, " between names and the template supplies the last " = ?": A and B
    // give "A = ?, B = ?".
    return QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
        .arg(quotedTable, quotedWritten.join(QStringLiteral(" = ?, ")), where);
}

QString comparedDeleteText(const QString &quotedTable, const QVector<ComparedColumn> &compared, int keyColumns)
{
    // Only the number is checked: with one key column, a list of one is refused and a list of two
    // passes.
    if (compared.size() <= keyColumns)
        throw Error(ErrorKind::Database, QStringLiteral("Запись удаляется без сравнения с прочитанным"));
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedTable, comparedWhereText(compared));
}

// Parameters go in the order of the text: new values for SET, then the key, then the written
// columns as read, then the columns that are only compared. Zero updated rows is an ordinary
// outcome here, not an error.
RowWritten updateEditedRow(Connection &connection, const EditedRow &row)
{
    if (row.keys().isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Нет полей, по которым можно найти запись"));
    if (row.columns().isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Нет изменённых полей записи"));
    const QString table = quoted(row.table());
    Params params;
    QStringList written;
    for (const auto &c : row.columns()) {
        written << quoted(c.name);
        params.append(c.value);
    }
    QVector<ComparedColumn> keys;
    // The key's parameters are gathered apart because stillThere() needs them alone after the
    // update; the loop below copies them in behind the SET values.
    Params keyParams;
    for (const auto &k : row.keys())
        keys.append({quoted(k.name), matchRead(k.value, keyParams)});
    QVector<ComparedColumn> same = keys;
    for (int i = 0; i < keyParams.positionalCount(); ++i)
        params.append(keyParams.at(i));
    // Every written column as read: a row another desk changed meanwhile
    // no longer matches.
    for (const auto &c : row.columns())
        same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});
    for (const auto &c : row.comparedOnly())
        same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});
    const QString sql = comparedUpdateText(table, written, same);
    // Lives to the end of the function, so the second attempt runs under it as well.
    const WritePermit permit("the compared write");
    // A row another desk held and then stored or let go: run again, it is
    // found as read or not. Found taken once more, it has changed again
    // meanwhile, and is told changed or gone as below.
    try {
        if (againAfterConflictFound([&] { return connection.execute(sql, params); }) > 0)
            return RowWritten::Written;
    } catch (const Error &e) {
        // A lock wait that ran out and any other failure go on to the caller; only a second
        // conflict found falls through to the lookup by key.
        if (!isConflictFound(e))
            throw;
    }
    // Reached after zero rows or a repeated conflict. Gone means the key finds nothing; a row that
    // is present but did not match is reported as Changed.
    return stillThere(connection, table, keys, keyParams) ? RowWritten::Changed : RowWritten::Gone;
}

// Works as updateEditedRow() does, but has no SET values, so the key's parameters come first.
// Columns given through set() are compared by their read value, and their new value is ignored.
RowWritten deleteRowAsRead(Connection &connection, const EditedRow &row)
{
    if (row.keys().isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Нет полей, по которым можно найти запись"));
    if (row.columns().isEmpty() && row.comparedOnly().isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Запись удаляется без сравнения с прочитанным"));
    const QString table = quoted(row.table());
    QVector<ComparedColumn> keys;
    Params keyParams;
    for (const auto &k : row.keys())
        keys.append({quoted(k.name), matchRead(k.value, keyParams)});
    QVector<ComparedColumn> same = keys;
    // A copy, so that keyParams still holds the key alone for stillThere().
    Params params = keyParams;
    for (const QVector<EditedRow::Column> *part : {&row.columns(), &row.comparedOnly()})
        for (const auto &c : *part)
            same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});
    const QString sql = comparedDeleteText(table, same, keys.size());
    const WritePermit permit("the compared delete");
    try {
        if (againAfterConflictFound([&] { return connection.execute(sql, params); }) > 0)
            return RowWritten::Written;
    } catch (const Error &e) {
        if (!isConflictFound(e))
            throw;
    }
    return stillThere(connection, table, keys, keyParams) ? RowWritten::Changed : RowWritten::Gone;
}

// Of the three outcomes only Changed throws. True means this call deleted the row, false that it
// was no longer there.
bool deleteEditedRow(Connection &connection, const EditedRow &row, const QString &changedText)
{
    switch (deleteRowAsRead(connection, row)) {
    case RowWritten::Written:
        return true;
    case RowWritten::Changed:
        throw Error(ErrorKind::UpdateConflict, changedText);
    case RowWritten::Gone:
        break;
    }
    return false;
}

// The table name is quoted here, while `where` enters the statement as given. A blank `where`
// leaves the clause out, and the statement then deletes every row of the table.
int deleteDerived(Connection &connection, const QString &table, const QString &where, const Params &params,
                  const char *why)
{
    QString sql = QStringLiteral("DELETE FROM %1").arg(quoted(table));
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const WritePermit permit(why);
    return connection.execute(sql, params);
}

// Unlike deleteEditedRow(), a missing row is refused too, since the new values would have nowhere
// to go.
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

// Assignments and `where` enter the text as given, so column names in them are not quoted here.
// With "MARK = ?" and "ID = ?" the parameters {1, 7} set MARK to 1 in row 7. A blank `where`
// updates the whole table.
int writeDerived(Connection &connection, const QString &table, const QString &assignments, const QString &where,
                 const Params &params, const char *why)
{
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(table), assignments);
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const WritePermit permit(why);
    return connection.execute(sql, params);
}

} // namespace platform::db
