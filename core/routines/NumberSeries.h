// Numbers drawn as one more than the last of their series (the stay's case
// history number, the clinic's referral number of a year). The last number
// of each series is kept in its NUMBER_SERIES row, so a draw reads and moves
// one row however many rows hold numbers: a save with a drawn number costs
// the same in a new database and in one of many years.
#pragma once

#include <QString>

#include <functional>

namespace platform::db { class Connection; }

namespace routines {

// The largest number of a series the stored rows hold (0: none), read once,
// when the series' row is first made. Only numbers below the series' top
// count (StoredSeriesNumber).
using StoredLargest = std::function<qint64(platform::db::Connection &)>;

// The largest number a series' narrowest column holds: 15 digits for the
// referral numbers (the visit's NAPR_NUM), 16 for the case history numbers.
// NUMBER_SERIES_RAISE holds the same tops.
qint64 SeriesTop(const QString &series);

// An SQL expression over a text column: the number it holds when it is one
// of the series (whole digits, below the series' top, so the next one fits
// too), else NULL. "A-12" and a longer number typed by hand are of no series.
QString StoredSeriesNumber(const QString &column, const QString &series);

// The next number of a series of a year (0 for a series that never begins
// anew), drawn in the connection's current transaction under the series'
// lock and kept as its last: two desks drawing at once get two numbers. It
// always fits the series' columns: a last number raised past the top (by a
// database older than the top) is taken anew from the stored rows.
// Throws platform::db::Error without a transaction or when the wait for the
// lock ends in the lock timeout.
qint64 DrawNumber(platform::db::Connection &connection, const QString &series, int year,
                  const StoredLargest &storedLargest);

// The number the next draw gives as things stand, without the lock: what a
// window proposes before the save draws. Throws platform::db::Error.
qint64 ProposedNumber(platform::db::Connection &connection, const QString &series, int year,
                      const StoredLargest &storedLargest);

// Takes the lock of the series' row of a year (0 for a series that never
// begins anew) in the current transaction: for a check of a number typed by
// the user, held against the stored rows while no other desk draws or
// stores one. A draw and the raise of NUMBER_SERIES_RAISE take the same.
void LockNumberSeries(platform::db::Connection &connection, const QString &series, int year = 0);

} // namespace routines
