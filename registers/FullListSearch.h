// The fund's full list of the insured (full.dbf) and the federal list of
// privileged persons (full_dlo.dbf) searched without widgets: which boxes
// allow a search, the criteria steps of one search, the forward pass over
// the list and the found persons' rows as the windows keep them.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

namespace platform::dbf { class DbfTable; }

namespace registers {

enum class FullListKind { Insured, Privileged };

// The search panel's boxes, blanks trimmed.
struct FullListQuery
{
    QString lastName, firstName, middleName, series, number;
};
FullListQuery TrimmedQuery(const QString &lastName, const QString &firstName, const QString &middleName,
                           const QString &series, const QString &number);

// Whether "Найти" may run while the full list is shown.
bool FindAllowed(FullListKind kind, const FullListQuery &query);

// One criteria step: fields separated by ";", one value each, compared
// ignoring case and the field's trailing blanks; with `lastBegins` the last
// field need only begin with its value.
struct SearchStep
{
    QString fields;
    QStringList values;
    bool lastBegins = false;
};
QVector<SearchStep> SearchSteps(FullListKind kind, const FullListQuery &query);

// The steps as one forward pass over the open table: the first step from
// the first record, each later one from the record after the last found (or
// from the first while nothing was found). The found records' numbers in
// list order, none twice. Throws DbfError on an unreadable file.
QVector<int> FindRecords(platform::dbf::DbfTable &table, const QVector<SearchStep> &steps);

// A column of the found-persons list.
struct FoundColumn
{
    enum Type { Text, Integer, Date, DateTime, Boolean };
    const char *name;
    Type type;
    int width = 0; // texts: the longest kept
};
const QVector<FoundColumn> &FoundColumns(FullListKind kind);

// A found person: column name -> value (null for a blank date or number).
using FoundRow = QVariantMap;
// The current record of the table as a found-list row; a field the file
// lacks stays null.
FoundRow CopyFoundRow(const platform::dbf::DbfTable &table, FullListKind kind);

// The whole search: the found rows in list order.
QVector<FoundRow> SearchFullList(platform::dbf::DbfTable &table, FullListKind kind, const FullListQuery &query);

// The text of a found row's column, trailing blanks dropped.
QString FoundText(const FoundRow &row, const char *name);

} // namespace registers
