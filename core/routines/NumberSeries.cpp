#include "core/routines/NumberSeries.h"

#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"

namespace routines {

using platform::db::Connection;

namespace {

QVariant lastNumber(Connection &c, const QString &series, int year)
{
    return c.scalar(QStringLiteral("SELECT LAST_NUMBER FROM NUMBER_SERIES WHERE SERIES = ? AND SERIES_YEAR = ?"),
                    {series, year});
}

} // namespace

void LockNumberSeries(Connection &c, const QString &series)
{
    // Every draw and every check of a typed number of the series takes the
    // series' WRITE_LOCKS row first: they run one after the other.
    LockWritesOf(c, series);
}

qint64 DrawNumber(Connection &c, const QString &series, int year, const StoredLargest &storedLargest)
{
    LockNumberSeries(c, series);
    const QVariant last = lastNumber(c, series, year);
    if (last.isNull()) {
        // The series' first draw: its row begins at the numbers stored now.
        // Later rows raise it themselves (NUMBER_SERIES_RAISE).
        const qint64 next = storedLargest(c) + 1;
        c.execute(QStringLiteral("INSERT INTO NUMBER_SERIES (SERIES, SERIES_YEAR, LAST_NUMBER) VALUES (?, ?, ?)"),
                  {series, year, next});
        return next;
    }
    const qint64 next = last.toLongLong() + 1;
    // The series' counter moves under its lock; no person edits it.
    platform::db::writeDerived(c, QStringLiteral("NUMBER_SERIES"), QStringLiteral("LAST_NUMBER = ?"),
                               QStringLiteral("SERIES = ? AND SERIES_YEAR = ?"), {next, series, year},
                               "the last number of a series, drawn under its lock");
    return next;
}

qint64 ProposedNumber(Connection &c, const QString &series, int year, const StoredLargest &storedLargest)
{
    const QVariant last = lastNumber(c, series, year);
    return (last.isNull() ? storedLargest(c) : last.toLongLong()) + 1;
}

} // namespace routines
