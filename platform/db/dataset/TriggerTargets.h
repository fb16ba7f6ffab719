#pragma once
// Which columns of its row a trigger may set: an apply brings back from the
// server only what the row's triggers may have changed, not every column
// (a row's long texts and blobs would cross the wire again for nothing).

#include <QSet>
#include <QString>

namespace platform::db {

struct TriggerTargets {
    bool any = false;       // the source could not be read: any column
    QSet<QString> columns;  // as the engine names them (bare names upper-cased)
};

// The NEW columns a trigger's PSQL assigns (`NEW.X = …`) or fetches into
// (`… INTO :NEW.X`, `RETURNING_VALUES NEW.X`). A column it only reads is
// not among them. An empty source (a trigger stored without it) may set any.
TriggerTargets columnsSetBy(const QString &source);

} // namespace platform::db
