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

// The next number after `last`, taken anew from the stored rows when `last`
// leaves no room below the top.
qint64 nextAfter(Connection &c, const QString &series, qint64 last, const StoredLargest &storedLargest)
{
    const qint64 top = SeriesTop(series);
    if (last < top)
        return last + 1;
    const qint64 next = storedLargest(c) + 1;
    if (next > top)
        throw platform::db::Error(platform::db::ErrorKind::Database,
                                  QStringLiteral("Свободных номеров больше нет"));
    return next;
}

} // namespace

qint64 SeriesTop(const QString &series)
{
    return series == QLatin1String("HISTORY_NUM") ? Q_INT64_C(9999999999999999) : Q_INT64_C(999999999999999);
}

QString StoredSeriesNumber(const QString &column, const QString &series)
{
    // The cast stands under the test: a WHERE does not keep the engine
    // from casting a row it then leaves out.
    return QStringLiteral("case when trim(%1) similar to '[0-9]{1,18}' then (case when cast(trim(%1) as bigint) < %2 "
                          "then cast(trim(%1) as bigint) end) end")
        .arg(column)
        .arg(SeriesTop(series));
}

void LockNumberSeries(Connection &c, const QString &series, int year)
{
    // Every draw and every check or raise by a typed number of the series'
    // year takes its WRITE_LOCKS row first: they run one after the other,
    // and a load of one year's rows keeps no other year's draws waiting.
    // NUMBER_SERIES_RAISE names the row the same way.
    LockWritesOf(c, year == 0 ? series : QStringLiteral("%1 %2").arg(series).arg(year));
}

qint64 DrawNumber(Connection &c, const QString &series, int year, const StoredLargest &storedLargest)
{
    LockNumberSeries(c, series, year);
    const QVariant last = lastNumber(c, series, year);
    if (last.isNull()) {
        // The series' first draw: its row begins at the numbers stored now.
        // Later rows raise it themselves (NUMBER_SERIES_RAISE).
        const qint64 next = nextAfter(c, series, storedLargest(c), storedLargest);
        c.execute(QStringLiteral("INSERT INTO NUMBER_SERIES (SERIES, SERIES_YEAR, LAST_NUMBER) VALUES (?, ?, ?)"),
                  {series, year, next});
        return next;
    }
    const qint64 next = nextAfter(c, series, last.toLongLong(), storedLargest);
    // The series' counter moves under its lock; no person edits it.
    platform::db::writeDerived(c, QStringLiteral("NUMBER_SERIES"), QStringLiteral("LAST_NUMBER = ?"),
                               QStringLiteral("SERIES = ? AND SERIES_YEAR = ?"), {next, series, year},
                               "the last number of a series, drawn under its lock");
    return next;
}

qint64 ProposedNumber(Connection &c, const QString &series, int year, const StoredLargest &storedLargest)
{
    const QVariant last = lastNumber(c, series, year);
    return nextAfter(c, series, last.isNull() ? storedLargest(c) : last.toLongLong(), storedLargest);
}

} // namespace routines
