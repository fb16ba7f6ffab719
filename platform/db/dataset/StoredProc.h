// A named stored-procedure component of the data module (key generators,
// tree and catalogue procedures). Parameters are either declared by the
// creator or, when none are, described from the database's catalogue at
// the first call. The call stays prepared in the connection's statement
// cache, and the catalogue is asked once per connection generation, so a
// reconnection or a metadata change (the PATIENT_AU0 toggle) never meets a
// stale statement.
#pragma once

#include "platform/db/Value.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db { class Connection; }

class StoredProc : public QObject
{
    Q_OBJECT
public:
    struct Param
    {
        QString Name;
        platform::db::FieldType DataType = platform::db::FieldType::Unknown;
        int Size = 0;
        bool Output = false;
        QVariant Value; // NULL = invalid

        int AsInteger() const { return Value.toInt(); }
        QString AsString() const { return Value.toString(); }
        bool IsNull() const { return !Value.isValid() || Value.isNull(); }
    };

    StoredProc(const QString &name, const QString &procedure,
               platform::db::Connection *connection, QObject *parent = nullptr);

    const QString &StoredProcName() const { return m_procedure; }
    platform::db::Connection *Connection() const { return m_connection; }

    void DeclareInput(const QString &name, platform::db::FieldType type, int size = 0);
    void DeclareOutput(const QString &name, platform::db::FieldType type, int size = 0);
    int ParamCount() const { return m_params.size(); }
    Param &Params(int i) { return m_params[i]; }
    Param *FindParam(const QString &name);
    Param &ParamByName(const QString &name); // throws platform::db::Error

    // Describes the parameters from the catalogue when none are declared;
    // throws platform::db::Error when the procedure does not exist.
    void Prepare();
    // Runs the procedure with the inputs in declared order and stores the
    // outputs; throws platform::db::Error.
    void ExecProc();

private:
    QString m_procedure;
    platform::db::Connection *m_connection;
    QVector<Param> m_params;
    bool m_described = false;
    quint64 m_checkedGeneration = 0;  // the connection's generation the procedure was found in
};
