// Keys for an import's rows taken from a table's generator in one block, so
// that no other workstation receives one of them, and a generator raised to
// a table's highest key without ever being moved back.
#pragma once

#include <QString>

namespace platform::db {
class Connection;
}

namespace exchange {

// The first of `count` keys (first … first + count - 1) taken at once from
// `generator`; it acts outside transaction control, so a rollback only
// leaves a gap.
qint64 ReserveKeys(platform::db::Connection &c, const QString &generator, qsizetype count);

// Moves `generator` up to `highest` when it stands below; keys handed out
// meanwhile only push it further.
void RaiseGenerator(platform::db::Connection &c, const QString &generator, qint64 highest);

} // namespace exchange
