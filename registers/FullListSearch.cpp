/*
 * Searches an open DBF list by name or policy and copies the matching records into rows.
 * SearchFullList turns the query into steps, lets FindRecords collect record numbers and then goes
 * to each of them for CopyFoundRow. The table's current record is shared state: FindRecords moves
 * it and CopyFoundRow reads whatever record is current, so the go before each copy is essential.
 * FoundColumns decides which fields are copied and how each is converted.
 */
#include "registers/FullListSearch.h"

#include "platform/dbf/DbfTable.h"

using platform::dbf::DbfTable;

namespace registers {

FullListQuery TrimmedQuery(const QString &lastName, const QString &firstName, const QString &middleName,
                           const QString &series, const QString &number)
{
    // FindAllowed and SearchSteps test the boxes with isEmpty, so a box holding nothing but blanks
    // has to become empty here.
    return {lastName.trimmed(), firstName.trimmed(), middleName.trimmed(), series.trimmed(), number.trimmed()};
}

// A surname alone is enough for the privileged list but not for the insured one, which also wants
// the first name. The reverse holds for a policy number: alone it will do for the insured, while
// the privileged need its series too.
bool FindAllowed(FullListKind kind, const FullListQuery &q)
{
    if (kind == FullListKind::Insured)
        return (!q.lastName.isEmpty() && !q.firstName.isEmpty()) || !q.number.isEmpty();
    return !q.lastName.isEmpty() || (!q.series.isEmpty() && !q.number.isEmpty());
}

QVector<SearchStep> SearchSteps(FullListKind kind, const FullListQuery &q)
{
    QVector<SearchStep> steps;
    if (kind == FullListKind::Insured) {
        // The name and policy steps do not exclude each other: with a surname and a number filled
        // in, both are returned, the name step first.
        if (!q.lastName.isEmpty()) {
            if (!q.middleName.isEmpty())
                steps.append({QStringLiteral("FIRSTNAME;NAME;SECNAME"), {q.lastName, q.firstName, q.middleName}, true});
            else
                steps.append({QStringLiteral("FIRSTNAME;NAME"), {q.lastName, q.firstName}, true});
        }
        if (!q.number.isEmpty()) {
            if (!q.series.isEmpty())
                steps.append({QStringLiteral("SPOLICY;NPOLICY"), {q.series, q.number}, false});
            else
                steps.append({QStringLiteral("NPOLICY"), {q.number}, false});
        }
        return steps;
    }
    // For the surname "Иван" alone this step accepts "Иванов" as well, while the name step that
    // follows wants FM to be exactly "Иван" and accepts any IM, since its value is empty.
    if (!q.lastName.isEmpty() && q.firstName.isEmpty() && q.middleName.isEmpty())
        steps.append({QStringLiteral("FM"), {q.lastName}, true});
    // The name step runs in every search, empty boxes included.
    if (!q.middleName.isEmpty())
        steps.append({QStringLiteral("FM;IM;OT"), {q.lastName, q.firstName, q.middleName}, true});
    else
        steps.append({QStringLiteral("FM;IM"), {q.lastName, q.firstName}, true});
    if (!q.series.isEmpty())
        steps.append({QStringLiteral("SER_SP;NUM_SP"), {q.series, q.number}, false});
    return steps;
}

// Later steps add records and do not narrow the result. If the first step finds records 3 and 8,
// the second starts at 9, so the numbers stay ascending and a match in record 5 is not added.
QVector<int> FindRecords(DbfTable &table, const QVector<SearchStep> &steps)
{
    QVector<int> found;
    for (const SearchStep &step : steps) {
        const int options = DbfTable::CaseInsensitive | (step.lastBegins ? DbfTable::PartialLastKey : 0);
        bool at = false;
        if (found.isEmpty()) {
            at = table.locate(step.fields, step.values, options);
        } else {
            // The previous step ended in a failed search, so the position is set again from the
            // last hit rather than relied upon.
            table.go(found.last());
            at = table.locateNext(step.fields, step.values, options);
        }
        while (at) {
            // The number must be taken before locateNext moves the table on.
            found.append(table.recNo());
            at = table.locateNext(step.fields, step.values, options);
        }
    }
    return found;
}

const QVector<FoundColumn> &FoundColumns(FullListKind kind)
{
    // The lists are built once and live until the program ends, so the returned reference may be
    // kept. A Text column needs its width: with the default of 0 its value would be cut to
    // nothing.
    static const QVector<FoundColumn> insured = {
        {"FIRSTNAME", FoundColumn::Text, 4},  {"NAME", FoundColumn::Text, 4},     {"SECNAME", FoundColumn::Text, 4},
        {"DATEBDAY", FoundColumn::Date},      {"SPOLICY", FoundColumn::Text, 8},  {"NPOLICY", FoundColumn::Text, 16},
        {"VPOLIC", FoundColumn::Integer},     {"DPOLICY", FoundColumn::Date},     {"ENDPOLICY", FoundColumn::Date},
        {"CMOCOD", FoundColumn::Text, 2},     {"CODOUT", FoundColumn::Text, 1},   {"SPOLREF", FoundColumn::Text, 4},
        {"STATUS", FoundColumn::Text, 1},
    };
    static const QVector<FoundColumn> privileged = {
        {"FM", FoundColumn::Text, 20},          {"IM", FoundColumn::Text, 15},
        {"OT", FoundColumn::Text, 15},          {"SER_SP", FoundColumn::Text, 6},
        {"NUM_SP", FoundColumn::Text, 8},       {"NPSU", FoundColumn::Text, 14},
        {"SEX", FoundColumn::Text, 1},          {"DTR", FoundColumn::Date},
        {"ADRES_PROG", FoundColumn::Text, 200}, {"TYPE_DOC", FoundColumn::Text, 14},
        {"SER_DOC", FoundColumn::Text, 11},     {"NUM_DOC", FoundColumn::Text, 9},
        {"DATE_DOC", FoundColumn::DateTime},    {"NAMEV_DOC", FoundColumn::Text, 80},
        {"LGOTA", FoundColumn::Text, 20},       {"NPREF", FoundColumn::Text, 4},
        {"STRETREF", FoundColumn::Text, 4},     {"DAT_WN", FoundColumn::DateTime},
        {"DEYSTVUET", FoundColumn::Boolean},
    };
    return kind == FullListKind::Insured ? insured : privileged;
}

FoundRow CopyFoundRow(const DbfTable &table, FullListKind kind)
{
    FoundRow row;
    for (const FoundColumn &c : FoundColumns(kind)) {
        const QString name = QString::fromLatin1(c.name);
        const int index = table.fieldIndex(name);
        QVariant value;
        // A value the field cannot give (a damaged date, a number that is
        // none) stays empty rather than losing the whole row.
        if (index >= 0) {
            try {
                switch (c.type) {
                case FoundColumn::Text:
                    // The width counts characters: with a width of 4, "Иванов" is kept as "Иван".
                    value = table.asString(index).left(c.width);
                    break;
                case FoundColumn::Integer:
                    // A blank number stays null and so remains distinct from a written 0.
                    if (!table.asString(index).trimmed().isEmpty())
                        value = table.asInteger(index);
                    break;
                case FoundColumn::Date:
                case FoundColumn::DateTime:
                    if (const QDate d = table.asDate(index); d.isValid())
                        value = d;
                    break;
                case FoundColumn::Boolean:
                    break;
                }
            } catch (const std::exception &) {
                value = QVariant();
            }
        }
        // The name is inserted even when the value is null, so a row has an entry for each column
        // of its kind.
        row.insert(name, value);
    }
    return row;
}

QVector<FoundRow> SearchFullList(DbfTable &table, FullListKind kind, const FullListQuery &query)
{
    QVector<FoundRow> rows;
    for (int rec : FindRecords(table, SearchSteps(kind, query))) {
        table.go(rec);
        rows.append(CopyFoundRow(table, kind));
    }
    return rows;
}

QString FoundText(const FoundRow &row, const char *name)
{
    // A null value or an unknown column gives an empty text. Leading blanks are kept: " AB  "
    // becomes " AB".
    QString text = row.value(QString::fromLatin1(name)).toString();
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace registers
