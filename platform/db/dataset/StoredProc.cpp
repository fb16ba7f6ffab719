/*
 * Runs a database procedure by name and keeps its parameters and results in one list. Declared
 * parameters, or those read from the catalogue when there are none, fill that list. ExecProc calls
 * Prepare first, sends the inputs in list order and writes the returned row back by column name.
 * Prepare remembers the connection generation it succeeded in, so repeated calls skip the
 * catalogue until that number changes.
 */
#include "platform/db/dataset/StoredProc.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Statement.h"

using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::FieldType;

// The upper-cased name serves both the catalogue lookup and the unquoted SQL text. A null
// connection is accepted here and refused in Prepare.
StoredProc::StoredProc(const QString &name, const QString &procedure,
                       platform::db::Connection *connection, QObject *parent)
    : QObject(parent), m_procedure(procedure.toUpper()), m_connection(connection)
{
    setObjectName(name);
}

void StoredProc::DeclareInput(const QString &name, FieldType type, int size)
{
    m_params.append(Param{name.toUpper(), type, size, false, {}});
    // A single declaration stops Prepare from reading the catalogue's parameters, so whoever
    // declares one input must declare them all.
    m_described = true;
}

void StoredProc::DeclareOutput(const QString &name, FieldType type, int size)
{
    m_params.append(Param{name.toUpper(), type, size, true, {}});
    m_described = true;
}

StoredProc::Param *StoredProc::FindParam(const QString &name)
{
    for (Param &p : m_params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

StoredProc::Param &StoredProc::ParamByName(const QString &name)
{
    if (Param *p = FindParam(name))
        return *p;
    throw Error(ErrorKind::Database,
                QStringLiteral("Параметр '%1' не найден").arg(name));
}

void StoredProc::Prepare()
{
    if (!m_connection || !m_connection->isConnected())
        throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));
    if (m_checkedGeneration == m_connection->generation())
        return;
    const platform::db::Params key = platform::db::Params().append(m_procedure);
    if (m_connection->scalar(QStringLiteral("SELECT 1 FROM RDB$PROCEDURES "
                                            "WHERE RDB$PROCEDURE_NAME = ?"),
                             key)
            .isNull())
        throw Error(ErrorKind::Database,
                    QStringLiteral("Процедура %1 не найдена").arg(m_procedure));
    if (m_described) {
        m_checkedGeneration = m_connection->generation();
        return;
    }
    // Type 0 is an input and 1 an output, so this order gives the inputs as the call needs them.
    // TRIM drops the padding of the catalogue's names, which would make FindParam miss them.
    const auto rows = m_connection->query(
        QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME), RDB$PARAMETER_TYPE "
                       "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = ? "
                       "ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"),
        key);
    for (const auto &row : rows.rows)
        m_params.append(Param{row.at(0).toString(), FieldType::Unknown, 0,
                              row.at(1).toInt() != 0, {}});
    m_described = true;
    m_checkedGeneration = m_connection->generation();
}

void StoredProc::ExecProc()
{
    Prepare();
    platform::db::Params inputs;
    QStringList marks;
    for (const Param &p : m_params)
        if (!p.Output) {
            inputs.append(p.Value);
            marks << QStringLiteral("?");
        }
    QString sql = QStringLiteral("EXECUTE PROCEDURE ") + m_procedure;
    // Two inputs give "(?, ?)"; with none the brackets are left out.
    if (!marks.isEmpty())
        sql += QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    platform::db::Statement st(*m_connection, sql);
    st.execute(inputs);
    platform::db::Row row;
    const bool got = st.fetch(row);
    const auto &columns = st.columns();
    st.close();
    if (!got)
        return;
    for (int i = 0; i < columns.size() && i < row.size(); ++i) {
        // An output nobody listed is added under its column name. The pointer is used before
        // another append can move the elements.
        Param *p = FindParam(columns.at(i).name);
        if (!p) {
            m_params.append(Param{columns.at(i).name, columns.at(i).type, columns.at(i).size, true, {}});
            p = &m_params.last();
        }
        p->Value = row.at(i);
    }
}
