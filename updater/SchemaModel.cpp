/*
 * Turns the plain schema structs into DDL text and answers the questions a comparison asks of
 * them: whether two types are equal, whether one can grow into the other, and whether two
 * constraints, indices or sources say the same thing. Type decisions rest on the helpers at the
 * top, which give exact numbers a storage size, a default precision and a count of digits before
 * the point. Names pass through quoteIdent on their way into parameter text, and stored sources
 * pass through normalizedSource before they are compared. Lookups return pointers into the model's
 * own containers, so they hold only while those containers stay unchanged.
 */
#include "updater/SchemaModel.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace updater {

namespace {

// Bytes an exact number takes. Other types give 0, which canWidenTo never sees because it checks
// isExact on both sides first.
int storageSize(int type)
{
    switch (type) {
    case 7: return 2;
    case 8: return 4;
    case 16: return 8;
    default: return 0;
    }
}

// Stands in when the stored precision is 0, so a scaled type always has a digit count to print and
// compare.
int defaultPrecision(int type)
{
    switch (type) {
    case 7: return 4;
    case 8: return 9;
    default: return 18;
    }
}

// Tells NUMERIC and DECIMAL from plain integers, which share the same type codes. A scale above 0
// is enough even when the sub type is 0, and text() then writes NUMERIC.
bool isScaled(const FieldType &t) { return t.isExact() && (t.subType == 1 || t.subType == 2 || t.scale > 0); }

// Digits before the point a value of the type may have.
int integerDigits(const FieldType &t)
{
    // Plain integers are bounded by their storage, not by a declared precision, so the count is
    // that of their largest value: 32767 has 5 digits.
    if (!isScaled(t)) {
        switch (t.type) {
        case 7: return 5;
        case 8: return 10;
        default: return 19;
        }
    }
    // NUMERIC(13,2) leaves 13 - 2 = 11 digits before the point.
    return (t.precision > 0 ? t.precision : defaultPrecision(t.type)) - t.scale;
}

} // namespace

QString FieldType::text() const
{
    switch (type) {
    case 7:
    case 8:
    case 16:
        if (isScaled(*this))
            return QStringLiteral("%1(%2,%3)")
                .arg(subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
                .arg(precision > 0 ? precision : defaultPrecision(type))
                .arg(scale);
        return type == 7 ? QStringLiteral("SMALLINT") : type == 8 ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1)").arg(length);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(length);
    // A segment length of 0 is written as 80, so the clause is always complete.
    case 261: return QStringLiteral("BLOB SUB_TYPE %1 SEGMENT SIZE %2").arg(subType).arg(segmentLength > 0 ? segmentLength : 80);
    default: return QStringLiteral("/* type %1 */").arg(type);
    }
}

bool FieldType::sameAs(const FieldType &o) const
{
    // NUMERIC and DECIMAL of equal digits count as different here, yet canWidenTo accepts the
    // change between them when storage also allows it. Precision is compared only for scaled
    // types, with 0 read as the default: for type 8, a stored 0 equals 9.
    if (type != o.type)
        return false;
    if (isBlob())
        return subType == o.subType;
    if (isText())
        return length == o.length;
    if (isExact())
        return isScaled(*this) == isScaled(o)
               && (!isScaled(*this)
                   || (subType == o.subType && scale == o.scale
                       && (precision > 0 ? precision : defaultPrecision(type))
                              == (o.precision > 0 ? o.precision : defaultPrecision(o.type))));
    return true;
}

bool FieldType::canWidenTo(const FieldType &w) const
{
    if (sameAs(w))
        return true;
    // CHAR may become VARCHAR of the same or a greater length, but VARCHAR never becomes CHAR,
    // which would pad the values with blanks.
    if (isText() && w.isText())
        return w.length >= length && !(type == 37 && w.type == 14);
    // Storage, scale and digits before the point must each hold. NUMERIC(9,2) to NUMERIC(9,4)
    // fails, since 7 leading digits would shrink to 5, while INTEGER to NUMERIC(18,2) passes with
    // 16 against 10.
    if (isExact() && w.isExact())
        return storageSize(w.type) >= storageSize(type) && w.scale >= scale
               && integerDigits(w) >= integerDigits(*this);
    if (type == 10 && w.type == 27)
        return true;
    return false;
}

const Column *Relation::column(const QString &n) const
{
    for (const Column &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

// Leaves out the constraint's name and its index name, as key() uses this text to pair constraints
// whose names the engine made up. Column order counts. A primary key on ORDERS(ID) gives "PRIMARY
// KEY|ORDERS|ID||||||", with unused parts kept as empty places.
QString Constraint::signature() const
{
    return QStringList{type,
                       relation,
                       columns.join(QLatin1Char(',')),
                       refRelation,
                       refColumns.join(QLatin1Char(',')),
                       updateRule,
                       deleteRule,
                       normalizedSource(checkSource),
                       indexDescending ? QStringLiteral("DESC") : QString()}
        .join(QLatin1Char('|'));
}

// The name and the inactive flag take no part, so a caller that cares about either must compare it
// separately.
bool Index::sameDefinition(const Index &o) const
{
    return relation == o.relation && unique == o.unique && descending == o.descending && segments == o.segments
           && normalizedSource(expressionSource) == normalizedSource(o.expressionSource);
}

QString Parameter::definition() const
{
    QString spec;
    // A column reference wins over a domain, and a domain over the bare type, because type is
    // filled in for domains as well.
    if (!typeOfRelation.isEmpty())
        spec = QStringLiteral("TYPE OF COLUMN %1.%2").arg(quoteIdent(typeOfRelation), quoteIdent(typeOfField));
    else if (!domain.isEmpty())
        spec = (typeOf ? QStringLiteral("TYPE OF ") : QString()) + quoteIdent(domain);
    else
        spec = type.text();
    QString d = quoteIdent(name) + QLatin1Char(' ') + spec;
    if (notNull)
        d += QStringLiteral(" NOT NULL");
    // The stored default brings its own keyword, so none is added: "DEFAULT 0" on a NOT NULL
    // integer A gives A INTEGER NOT NULL DEFAULT 0.
    if (!defaultSource.isEmpty())
        d += QLatin1Char(' ') + defaultSource.trimmed();
    return d;
}

// Each part starts with a blank, so the result can follow the procedure name directly. It is empty
// without parameters.
QString Procedure::header() const
{
    auto list = [](const QVector<Parameter> &ps) {
        QStringList parts;
        for (const Parameter &p : ps)
            parts << p.definition();
        return parts.join(QStringLiteral(", "));
    };
    QString h;
    if (!inputs.isEmpty())
        h += QStringLiteral(" (") + list(inputs) + QLatin1Char(')');
    if (!outputs.isEmpty())
        h += QStringLiteral(" RETURNS (") + list(outputs) + QLatin1Char(')');
    return h;
}

const Constraint *SchemaModel::constraintByName(const QString &n) const
{
    for (const Constraint &c : constraints)
        if (c.name == n)
            return &c;
    return nullptr;
}

QVector<const Relation *> SchemaModel::relationsInOrder() const
{
    QVector<const Relation *> out;
    for (const Relation &r : relations)
        out << &r;
    // The map iterates by name, so creation order has to be restored from the ids.
    std::sort(out.begin(), out.end(), [](const Relation *a, const Relation *b) { return a->id < b->id; });
    return out;
}

QString quoteIdent(const QString &name)
{
    static const QSet<QString> reserved = [] {
        const char *words[] = {
            "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT",
            "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER",
            "CHARACTER_LENGTH", "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR",
            "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE",
            "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR",
            "DATE", "DAY", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC",
            "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL",
            "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GDSCODE",
            "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT",
            "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG", "LOWER", "MAX",
            "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT", "NULL", "NUMERIC",
            "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUTER", "OVER", "PARAMETER",
            "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "REAL", "RECORD_VERSION",
            "RECREATE", "RECURSIVE", "REFERENCES", "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE",
            "RIGHT", "ROLLBACK", "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT",
            "SENSITIVE", "SET", "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP",
            "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE",
            "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE", "VALUES",
            "VAR_POP", "VAR_SAMP", "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE", "WITH",
            "YEAR"};
        QSet<QString> s;
        for (const char *w : words)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    // Lower case, a leading digit or underscore, or a reserved word all lead to quotes: ORDER
    // becomes "ORDER", and a quote inside the name is doubled.
    if (plain.match(name).hasMatch() && !reserved.contains(name))
        return name;
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString quoteText(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Only line ends, trailing blanks and the blanks around the whole text are evened out. Indentation
// after the first line and empty lines inside still count as differences.
QString normalizedSource(const QString &source)
{
    QStringList lines = QString(source).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (QString &l : lines) {
        qsizetype end = l.size();
        while (end > 0 && l.at(end - 1).isSpace())
            --end;
        l.truncate(end);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace updater
