#pragma once
// Inserts one row for a test: RowBuilder(db, "PATIENT").set("IDP", 1).insert();

#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <utility>

namespace platform::db::testing {

class RowBuilder {
public:
    RowBuilder(Connection &connection, QString table);

    RowBuilder &set(const QString &column, const QVariant &value);
    void insert();                                          // throws Error
    QVariant insertReturning(const QString &keyColumn);     // the generated key

private:
    QString statement(const QString &returning) const;

    Connection &connection_;
    QString table_;
    QVector<std::pair<QString, QVariant>> values_;
};

} // namespace platform::db::testing
