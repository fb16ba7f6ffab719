#pragma once
#include "platform/db/Value.h"

namespace platform::db {

// Rows of a statement, fetched whole.
struct QueryResult {
    QVector<ColumnInfo> columns;
    QVector<Row> rows;

    // Index of a column by name (case-insensitive), -1 when absent.
    int indexOf(const QString &name) const;
    QVariant value(int row, const QString &column) const;
};

} // namespace platform::db
