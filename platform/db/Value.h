#pragma once
// Values as they travel between the database, datasets and windows.
// A NULL is an invalid QVariant (QVariant()). Text is QString, integers are
// int / qint64, DATE is QDate, TIME is QTime, TIMESTAMP is QDateTime,
// blobs are QByteArray (text blobs: QString), NUMERIC/DECIMAL is Numeric.

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db {

// Exact NUMERIC/DECIMAL: value * 10^-scale (scale >= 0 digits after the point).
struct Numeric {
    qint64 value = 0;
    int scale = 0;

    Numeric() = default;
    Numeric(qint64 v, int s) : value(v), scale(s) {}

    // "123.45" with the given decimal separator; always `scale` digits.
    QString toString(QChar separator = QLatin1Char('.')) const;
    double toDouble() const;
    // Same value at another scale (rounds half away from zero when shortening).
    Numeric rescaled(int newScale) const;
    // Parses "-12.3", "12,30", "7"; ok=false on anything else.
    static Numeric fromString(const QString &text, int scale, bool *ok = nullptr);
    static Numeric fromDouble(double v, int scale);

    friend bool operator==(const Numeric &a, const Numeric &b);
    friend bool operator<(const Numeric &a, const Numeric &b);
};

enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Numeric,   // exact, Numeric
    Float,
    Double,
    String,    // VARCHAR
    FixedChar, // CHAR(n), padding removed on reading
    Date,
    Time,
    Timestamp,
    Blob,      // BLOB SUB_TYPE 0: QByteArray
    Memo,      // BLOB SUB_TYPE 1: QString
    Boolean,
};

struct ColumnInfo {
    QString name;      // alias as the statement gives it (upper case)
    QString relation;  // base table, empty for expressions
    QString field;     // base column name in the relation
    FieldType type = FieldType::Unknown;
    int size = 0;      // characters for text, 0 otherwise
    int scale = 0;     // digits after the point for Numeric
    bool nullable = true;
};

// A column of rows loaded without a statement (tests, benchmarks, lists
// built in memory).
inline ColumnInfo makeColumn(const char *name, FieldType type, int size = 0)
{
    ColumnInfo c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.size = size;
    return c;
}

using Row = QVector<QVariant>;

// A column's value as a double: NUMERIC through its exact value, anything
// else as QVariant converts it (NULL gives 0).
double numberOf(const QVariant &v);

} // namespace platform::db

Q_DECLARE_METATYPE(platform::db::Numeric)
