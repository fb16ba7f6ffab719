/*
 * Builds a SchemaModel from a database's system tables with one query after another, and only
 * reads. The order matters because later steps use what earlier ones collected: fields give
 * columns and parameters their types, index segments and check sources complete the constraints,
 * and the names gathered along the way keep constraint indices and check triggers out of the plain
 * lists. Joined queries return one row per column or segment, so an object is filled on its first
 * row and extended on the next ones.
 */
#include "updater/SchemaReader.h"

#include "platform/db/Connection.h"

#include <QHash>

namespace updater {

using platform::db::Connection;
using platform::db::QueryResult;

namespace {

// System tables keep names in blank-padded CHAR columns, so without the trim they would not match
// as hash keys or compare equal. NULL comes back as an empty string, which the callers use as the
// sign of a missing value.
QString str(const QueryResult &r, int row, const char *column)
{
    return r.value(row, QString::fromLatin1(column)).toString().trimmed();
}

// Stored sources keep their text; only line ends are made uniform.
QString source(const QueryResult &r, int row, const char *column)
{
    // Blanks at both ends go as well, while those at the ends of inner lines stay until
    // normalizedSource compares the text.
    return r.value(row, QString::fromLatin1(column)).toString().remove(QLatin1Char('\r')).trimmed();
}

// NULL reads as 0, so an unset flag compared with 1 is simply false.
int num(const QueryResult &r, int row, const char *column)
{
    return r.value(row, QString::fromLatin1(column)).toInt();
}

// The engine names the implicit fields it creates with the RDB$ prefix. An empty name passes as a
// user domain, but then only an empty domain name is stored, which means the same as none.
bool isUserDomain(const QString &name) { return !name.startsWith(QLatin1String("RDB$")); }

} // namespace

// Returns the model by value, and a database without user objects gives an empty one. Each block
// keeps its query result in a scope of its own, and what later blocks need is declared outside.
SchemaModel readSchema(Connection &db)
{
    SchemaModel m;

    // Every non-system field: user domains and the implicit ones behind
    // columns and parameters with a type of their own.
    QHash<QString, Domain> fields;
    {
        // The flag can be NULL for user objects, hence the COALESCE here and in the queries below.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_SUB_TYPE, RDB$FIELD_LENGTH, RDB$CHARACTER_LENGTH, "
            "RDB$FIELD_PRECISION, RDB$FIELD_SCALE, RDB$SEGMENT_LENGTH, RDB$NULL_FLAG, RDB$DEFAULT_SOURCE, "
            "RDB$VALIDATION_SOURCE, RDB$COMPUTED_SOURCE FROM RDB$FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        for (int i = 0; i < r.rows.size(); ++i) {
            Domain d;
            d.name = str(r, i, "RDB$FIELD_NAME");
            d.type.type = num(r, i, "RDB$FIELD_TYPE");
            d.type.subType = num(r, i, "RDB$FIELD_SUB_TYPE");
            // Text is measured in characters, because the byte length depends on the character
            // set: a VARCHAR(30) in UTF8 has a byte length of 120. Types without a character
            // length fall back to bytes.
            const QVariant charLength = r.value(i, QStringLiteral("RDB$CHARACTER_LENGTH"));
            d.type.length = charLength.isValid() && !charLength.isNull() ? charLength.toInt()
                                                                         : num(r, i, "RDB$FIELD_LENGTH");
            d.type.precision = num(r, i, "RDB$FIELD_PRECISION");
            // The system table stores the scale as a negative number, so -2 becomes the 2 of
            // NUMERIC(13,2).
            d.type.scale = -num(r, i, "RDB$FIELD_SCALE");
            d.type.segmentLength = num(r, i, "RDB$SEGMENT_LENGTH");
            d.notNull = num(r, i, "RDB$NULL_FLAG") == 1;
            d.defaultSource = source(r, i, "RDB$DEFAULT_SOURCE");
            d.checkSource = source(r, i, "RDB$VALIDATION_SOURCE");
            d.computedSource = source(r, i, "RDB$COMPUTED_SOURCE");
            fields.insert(d.name, d);
            // The hash keeps implicit fields too, since columns and parameters need their types,
            // but the model lists only the domains a user declared.
            if (isUserDomain(d.name))
                m.domains.insert(d.name, d);
        }
    }

    {
        const QueryResult r = db.query(QStringLiteral(
            "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
            "ORDER BY RDB$GENERATOR_ID"));
        for (int i = 0; i < r.rows.size(); ++i) {
            const QString name = str(r, i, "RDB$GENERATOR_NAME");
            // Generators with the engine's prefix are left out even where the system flag does not
            // mark them.
            if (!name.startsWith(QLatin1String("RDB$")))
                m.generators << name;
        }
    }

    {
        // The message is stored as the creating client sent it; over UTF8 a
        // text sent in another code page does not read back as its letters.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT RDB$EXCEPTION_NAME, CAST(RDB$MESSAGE AS VARCHAR(1021) CHARACTER SET OCTETS) AS MSG "
            "FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        for (int i = 0; i < r.rows.size(); ++i) {
            // Read strictly as UTF-8: bytes of another code page keep their
            // replacement marks and so never equal the reference text.
            const QVariant raw = r.value(i, QStringLiteral("MSG"));
            // The value may arrive as bytes or as a string. Both are brought to bytes, so one
            // decoding step serves either form.
            const QByteArray bytes = raw.typeId() == QMetaType::QByteArray ? raw.toByteArray() : raw.toString().toUtf8();
            m.exceptions.insert(str(r, i, "RDB$EXCEPTION_NAME"), QString::fromUtf8(bytes));
        }
    }

    {
        // The left join keeps a relation that has no column rows. Views are told by their compiled
        // form, not by their source, and the sort by position puts columns into the order Relation
        // promises.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT R.RDB$RELATION_NAME, R.RDB$RELATION_ID, R.RDB$VIEW_SOURCE, "
            "CASE WHEN R.RDB$VIEW_BLR IS NULL THEN 0 ELSE 1 END AS IS_VIEW, "
            "RF.RDB$FIELD_NAME, RF.RDB$FIELD_SOURCE, RF.RDB$FIELD_POSITION, RF.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE "
            "FROM RDB$RELATIONS R LEFT JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY R.RDB$RELATION_ID, RF.RDB$FIELD_POSITION"));
        for (int i = 0; i < r.rows.size(); ++i) {
            const QString name = str(r, i, "RDB$RELATION_NAME");
            // The first row creates the entry and the later rows of the same relation find it
            // again, so the relation's own values are taken once.
            Relation &rel = m.relations[name];
            if (rel.name.isEmpty()) {
                rel.name = name;
                rel.id = num(r, i, "RDB$RELATION_ID");
                rel.isView = num(r, i, "IS_VIEW") == 1;
                rel.viewSource = source(r, i, "RDB$VIEW_SOURCE");
            }
            const QString fieldName = str(r, i, "RDB$FIELD_NAME");
            // This is the row of a relation without columns: the relation itself is already
            // recorded, and there is nothing to append.
            if (fieldName.isEmpty())
                continue;
            Column c;
            c.name = fieldName;
            c.position = num(r, i, "RDB$FIELD_POSITION");
            const QString src = str(r, i, "RDB$FIELD_SOURCE");
            const Domain f = fields.value(src);
            if (isUserDomain(src))
                c.domain = src;
            c.type = f.type;
            // The column's own NOT NULL and default stay apart from those of its field, so that
            // effectiveNotNull and effectiveDefault can combine them and a comparison can still
            // see where each came from.
            c.notNull = num(r, i, "RDB$NULL_FLAG") == 1;
            c.domainNotNull = f.notNull;
            c.defaultSource = source(r, i, "RDB$DEFAULT_SOURCE");
            c.domainDefault = f.defaultSource;
            // A computed column's expression is held by the field behind it, not by the column's
            // row.
            c.computedSource = f.computedSource;
            rel.columns << c;
        }
    }

    // Index segments, for constraints and plain indices alike.
    QHash<QString, Index> allIndices;
    {
        // An expression index has no segments, and the left join keeps it with an empty list.
        // Sorting by position matters because the order of segments is part of an index's
        // definition.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, "
            "I.RDB$INDEX_INACTIVE, I.RDB$EXPRESSION_SOURCE, S.RDB$FIELD_NAME "
            "FROM RDB$INDICES I LEFT JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
            "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"));
        for (int i = 0; i < r.rows.size(); ++i) {
            const QString name = str(r, i, "RDB$INDEX_NAME");
            Index &ix = allIndices[name];
            if (ix.name.isEmpty()) {
                ix.name = name;
                ix.relation = str(r, i, "RDB$RELATION_NAME");
                ix.unique = num(r, i, "RDB$UNIQUE_FLAG") == 1;
                ix.descending = num(r, i, "RDB$INDEX_TYPE") == 1;
                ix.inactive = num(r, i, "RDB$INDEX_INACTIVE") == 1;
                ix.expressionSource = source(r, i, "RDB$EXPRESSION_SOURCE");
            }
            const QString seg = str(r, i, "RDB$FIELD_NAME");
            if (!seg.isEmpty())
                ix.segments << seg;
        }
    }

    QHash<QString, QString> checkSources; // constraint -> source
    // Names of the triggers that carry out CHECK constraints, kept for the trigger block further
    // down.
    QSet<QString> checkTriggers;
    {
        // The engine's table of check constraints also lists NOT NULL constraints, with a column
        // name in place of a trigger name; the join to the triggers drops them.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT CC.RDB$CONSTRAINT_NAME, T.RDB$TRIGGER_NAME, T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS CC "
            "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME"));
        for (int i = 0; i < r.rows.size(); ++i) {
            // A CHECK is enforced by one trigger for inserts and one for updates, both with the
            // same source, so the second row overwrites the first with equal text.
            checkSources.insert(str(r, i, "RDB$CONSTRAINT_NAME"), source(r, i, "RDB$TRIGGER_SOURCE"));
            checkTriggers.insert(str(r, i, "RDB$TRIGGER_NAME"));
        }
    }

    // Indices that belong to a key or foreign key. The constraint creates them, so they must not
    // appear as plain indices too.
    QSet<QString> constraintIndices;
    {
        // NOT NULL constraints are left out because the model keeps them as flags on the columns.
        // The left join leaves the reference fields empty for anything but a foreign key.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$CONSTRAINT_TYPE, RC.RDB$RELATION_NAME, RC.RDB$INDEX_NAME, "
            "REF.RDB$CONST_NAME_UQ, REF.RDB$UPDATE_RULE, REF.RDB$DELETE_RULE "
            "FROM RDB$RELATION_CONSTRAINTS RC "
            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RC.RDB$RELATION_NAME "
            "LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND RC.RDB$CONSTRAINT_TYPE <> 'NOT NULL' "
            "ORDER BY RC.RDB$CONSTRAINT_NAME"));
        for (int i = 0; i < r.rows.size(); ++i) {
            Constraint c;
            c.name = str(r, i, "RDB$CONSTRAINT_NAME");
            c.type = str(r, i, "RDB$CONSTRAINT_TYPE");
            c.relation = str(r, i, "RDB$RELATION_NAME");
            c.indexName = str(r, i, "RDB$INDEX_NAME");
            // A CHECK has no index and so ends up without columns. Keys and foreign keys take
            // their columns from the index segments, which is why the indices are read first.
            if (!c.indexName.isEmpty()) {
                constraintIndices.insert(c.indexName);
                const Index ix = allIndices.value(c.indexName);
                c.columns = ix.segments;
                c.indexDescending = ix.descending;
            }
            c.referencedConstraint = str(r, i, "RDB$CONST_NAME_UQ");
            c.updateRule = str(r, i, "RDB$UPDATE_RULE");
            c.deleteRule = str(r, i, "RDB$DELETE_RULE");
            c.checkSource = checkSources.value(c.name);
            m.constraints << c;
        }
        // A foreign key names the key it points at; take that key's table and columns.
        for (Constraint &c : m.constraints) {
            // This needs a pass of its own: the rows come sorted by name, so a foreign key FK_A is
            // read before the key PK_B it points at, whose columns are not yet known then.
            if (c.referencedConstraint.isEmpty())
                continue;
            // The pointer leads into the vector being walked, which is fine as long as nothing is
            // added to it here. A key that is not found leaves the table and columns empty.
            if (const Constraint *k = m.constraintByName(c.referencedConstraint)) {
                c.refRelation = k->relation;
                c.refColumns = k->columns;
            }
        }
    }

    // Runs only after the constraints have been read, because constraintIndices is incomplete
    // before that.
    for (const Index &ix : allIndices)
        if (!constraintIndices.contains(ix.name) && !ix.name.startsWith(QLatin1String("RDB$")))
            m.indices.insert(ix.name, ix);

    {
        // Triggers without a relation, those on database or DDL events, are not part of the model.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
            "RDB$TRIGGER_INACTIVE, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$RELATION_NAME IS NOT NULL"));
        for (int i = 0; i < r.rows.size(); ++i) {
            Trigger t;
            t.name = str(r, i, "RDB$TRIGGER_NAME");
            // The constraint already carries this source, so listing its triggers as well would
            // describe the same rule twice.
            if (checkTriggers.contains(t.name))
                continue;
            t.relation = str(r, i, "RDB$RELATION_NAME");
            t.type = num(r, i, "RDB$TRIGGER_TYPE");
            t.sequence = num(r, i, "RDB$TRIGGER_SEQUENCE");
            t.inactive = num(r, i, "RDB$TRIGGER_INACTIVE") == 1;
            t.source = source(r, i, "RDB$TRIGGER_SOURCE");
            m.triggers.insert(t.name, t);
        }
    }

    {
        // Procedures inside packages are skipped here and in the parameter query, so only
        // standalone ones are compared.
        const QueryResult r = db.query(QStringLiteral(
            "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_ID, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"));
        for (int i = 0; i < r.rows.size(); ++i) {
            Procedure p;
            p.name = str(r, i, "RDB$PROCEDURE_NAME");
            p.id = num(r, i, "RDB$PROCEDURE_ID");
            p.source = source(r, i, "RDB$PROCEDURE_SOURCE");
            m.procedures.insert(p.name, p);
        }
        // All procedures are in the map before their parameters are attached. The sort by number
        // keeps the declared order, which Procedure::header() writes out as it stands. Parameter
        // type 0 is an input, and any other value goes to the outputs.
        const QueryResult pr = db.query(QStringLiteral(
            "SELECT RDB$PROCEDURE_NAME, RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE, RDB$FIELD_SOURCE, RDB$NULL_FLAG, "
            "RDB$DEFAULT_SOURCE, RDB$PARAMETER_MECHANISM, RDB$RELATION_NAME, RDB$FIELD_NAME "
            "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
            "ORDER BY RDB$PROCEDURE_NAME, RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"));
        for (int i = 0; i < pr.rows.size(); ++i) {
            auto it = m.procedures.find(str(pr, i, "RDB$PROCEDURE_NAME"));
            // A parameter whose procedure was not read is passed over instead of creating an entry
            // without a source.
            if (it == m.procedures.end())
                continue;
            Parameter p;
            p.name = str(pr, i, "RDB$PARAMETER_NAME");
            const QString src = str(pr, i, "RDB$FIELD_SOURCE");
            const Domain f = fields.value(src);
            if (isUserDomain(src))
                p.domain = src;
            p.type = f.type;
            // Separates "TYPE OF domain" from the plain domain. Parameter::definition() looks at
            // it only when a domain is set and no column is referenced.
            p.typeOf = num(pr, i, "RDB$PARAMETER_MECHANISM") == 1;
            // Both names are empty unless the parameter was declared with TYPE OF COLUMN.
            p.typeOfRelation = str(pr, i, "RDB$RELATION_NAME");
            p.typeOfField = str(pr, i, "RDB$FIELD_NAME");
            p.notNull = num(pr, i, "RDB$NULL_FLAG") == 1;
            p.defaultSource = source(pr, i, "RDB$DEFAULT_SOURCE");
            (num(pr, i, "RDB$PARAMETER_TYPE") == 0 ? it->inputs : it->outputs) << p;
        }
    }
    return m;
}

} // namespace updater
