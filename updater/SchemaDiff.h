#pragma once
// The change script that brings a live database to the reference schema,
// in Firebird 3 DDL only: what is missing is created, columns whose type,
// nullability or default differ are altered with statements that keep the
// data, views, triggers and procedures whose text differs are replaced.
// Nothing that holds data is dropped. Changes Firebird 3 cannot make (a
// narrower type, NOT NULL over nulls with no default to fill them, a key
// column's type) are refused before anything runs.

#include "updater/SchemaModel.h"

namespace platform::db { class Connection; }

namespace updater {

// What the pre-check needs to know about the live data.
class DataProbe {
public:
    virtual ~DataProbe() = default;
    virtual bool hasRows(const QString &table) = 0;
    virtual bool hasNulls(const QString &table, const QString &column) = 0;
};

class ConnectionProbe : public DataProbe {
public:
    explicit ConnectionProbe(platform::db::Connection &connection) : connection_(connection) {}
    bool hasRows(const QString &table) override;
    bool hasNulls(const QString &table, const QString &column) override;

private:
    platform::db::Connection &connection_;
};

// A live column about to forbid nulls: its null values take `value` (an SQL
// expression, the column's default) before the change script runs.
struct NullFill {
    QString table;
    QString column;
    QString value;
};

struct ChangePlan {
    QStringList statements; // in the order they must run
    QVector<NullFill> fills; // before the statements, in the same transaction
    QStringList refusals;   // changes that cannot be made, each naming its object

    bool isEmpty() const { return statements.isEmpty() && fills.isEmpty(); }
    // The change script: SET TERM ^ with one statement after another.
    QString script() const;
};

ChangePlan planChanges(const SchemaModel &reference, const SchemaModel &live, DataProbe &probe);

// The plan's fills, in the connection's open transaction.
void runFills(platform::db::Connection &connection, const QVector<NullFill> &fills);

// "BEFORE INSERT OR UPDATE" for RDB$TRIGGER_TYPE 17.
QString triggerTypeText(int type);

} // namespace updater
