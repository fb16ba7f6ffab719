#pragma once
// The objects of a database schema as the comparison sees them: read from
// the system tables of a live database or of a database built from the
// reference script, so both sides are described the same way.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace updater {

// A column's, domain's or parameter's data type (RDB$FIELDS).
struct FieldType {
    int type = 0;       // RDB$FIELD_TYPE
    int subType = 0;    // blob sub type; 1 NUMERIC, 2 DECIMAL for exact numbers
    int length = 0;     // characters for CHAR/VARCHAR, bytes otherwise
    int precision = 0;
    int scale = 0;      // digits after the point (positive)
    int segmentLength = 0;

    bool isText() const { return type == 14 || type == 37; }
    bool isExact() const { return type == 7 || type == 8 || type == 16; }
    bool isBlob() const { return type == 261; }
    // The type as DDL writes it: "VARCHAR(30)", "NUMERIC(13,2)", "BLOB SUB_TYPE 0 SEGMENT SIZE 80".
    QString text() const;
    // Equal as a column's type (a blob's segment size does not matter).
    bool sameAs(const FieldType &other) const;
    // Whether Firebird 3 keeps every value when a column of this type is
    // altered to `wider` (strings only grow, numbers only gain digits).
    bool canWidenTo(const FieldType &wider) const;
};

struct Domain {
    QString name;
    FieldType type;
    bool notNull = false;
    QString defaultSource;   // "DEFAULT 0" as stored, empty when none
    QString checkSource;     // "CHECK (...)" as stored
    QString computedSource;  // implicit fields of computed columns
};

struct Column {
    QString name;
    int position = 0;
    QString domain;          // user domain name; empty for a type of its own
    FieldType type;          // the effective type
    bool notNull = false;    // the column's own NOT NULL
    bool domainNotNull = false;
    QString defaultSource;   // the column's own default
    QString domainDefault;
    QString computedSource;  // "(expr)" for COMPUTED BY columns

    bool effectiveNotNull() const { return notNull || domainNotNull; }
    QString effectiveDefault() const { return defaultSource.isEmpty() ? domainDefault : defaultSource; }
    // The type part of a column definition: the domain name or the type.
    QString typeSpec() const { return domain.isEmpty() ? type.text() : domain; }
};

struct Relation {
    QString name;
    int id = 0;              // creation order
    bool isView = false;
    QString viewSource;
    QVector<Column> columns; // in position order

    const Column *column(const QString &name) const;
};

struct Constraint {
    QString name;
    QString type;            // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "CHECK"
    QString relation;
    QString indexName;
    bool indexDescending = false;
    QStringList columns;
    QString referencedConstraint; // FOREIGN KEY: the key it points at
    QString refRelation;
    QStringList refColumns;
    QString updateRule;      // "RESTRICT", "CASCADE", "SET NULL", ...
    QString deleteRule;
    QString checkSource;     // "CHECK (...)"

    // Names the engine made up ("INTEG_12") differ between databases.
    bool systemNamed() const { return name.startsWith(QLatin1String("INTEG_")); }
    // What the constraint says, without its name.
    QString signature() const;
    // How the comparison pairs constraints: the name, or the signature of an unnamed one.
    QString key() const { return systemNamed() ? QStringLiteral("#") + signature() : name; }
};

struct Index {
    QString name;
    QString relation;
    bool unique = false;
    bool descending = false;
    bool inactive = false;
    QStringList segments;
    QString expressionSource;

    bool sameDefinition(const Index &other) const;
};

struct Trigger {
    QString name;
    QString relation;
    int type = 0;
    int sequence = 0;
    bool inactive = false;
    QString source;          // from "AS" on
};

struct Parameter {
    QString name;
    QString domain;          // user domain; empty for a type of its own
    bool typeOf = false;     // "TYPE OF domain"
    QString typeOfRelation;  // "TYPE OF COLUMN relation.field"
    QString typeOfField;
    FieldType type;
    bool notNull = false;
    QString defaultSource;

    QString definition() const;
};

struct Procedure {
    QString name;
    int id = 0;
    QString source;          // after "AS"
    QVector<Parameter> inputs;
    QVector<Parameter> outputs;

    // "(A INTEGER) RETURNS (B VARCHAR(10))" as CREATE/ALTER PROCEDURE writes it.
    QString header() const;
};

struct SchemaModel {
    QMap<QString, Domain> domains;           // user domains only
    QStringList generators;
    QMap<QString, QString> exceptions;       // name -> message
    QMap<QString, Relation> relations;       // tables and views
    QVector<Constraint> constraints;
    QMap<QString, Index> indices;            // not those of constraints
    QMap<QString, Trigger> triggers;         // not those of CHECK constraints
    QMap<QString, Procedure> procedures;

    const Constraint *constraintByName(const QString &name) const;
    // Relations in creation order.
    QVector<const Relation *> relationsInOrder() const;
};

// Identifier as DDL must write it: quoted when it is not a plain upper-case
// name or is a word Firebird 3 reserves.
QString quoteIdent(const QString &name);
// Text between single quotes with inner quotes doubled.
QString quoteText(const QString &text);
// Stored source compared without regard to line ends and trailing blanks.
QString normalizedSource(const QString &source);

} // namespace updater
