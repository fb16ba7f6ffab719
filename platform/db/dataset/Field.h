#pragma once
// One field of a ClientDataSet: reads and writes the dataset's active
// record (the current row, the edit buffer, or the row being filtered or
// calculated). Owned by its dataset; a Field pointer stays valid while the
// dataset lives, also across Close/Open when the column comes back.

#include "platform/db/Value.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

namespace platform::db {

class ClientDataSet;

enum class FieldKind {
    Data,        // a column of the statement
    Calculated,  // internal calculated: kept with the row, filled by code or OnCalcFields
    Lookup,      // a column of another dataset found by key; NULL while that one is closed
};

// Which statements of an apply a field takes part in.
enum ProviderFlag : unsigned {
    InUpdate = 0x1,  // written by INSERT and UPDATE
    InWhere = 0x2,   // compared in the WHERE clause when all fields are compared
    InKey = 0x4,     // part of the row's key
};

class Field {
public:
    const QString &FieldName() const { return name_; }
    FieldKind Kind() const { return kind_; }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }    // characters of a text field, 0 otherwise
    int Scale() const { return scale_; }  // digits after the point of a NUMERIC
    int Index() const { return index_; }  // position in the dataset's Fields
    const ColumnInfo &Origin() const { return origin_; }
    ClientDataSet *DataSet() const { return dataSet_; }

    // Grid and edit presentation.
    QString DisplayLabel;  // empty: the field name
    int DisplayWidth = 0;  // characters; 0: from the size
    bool Visible = true;
    bool ReadOnly = false;
    unsigned ProviderFlags = InUpdate | InWhere;
    QString displayLabel() const { return DisplayLabel.isEmpty() ? name_ : DisplayLabel; }

    // Lookup definition (Kind() == Lookup).
    QString KeyFields;              // "A;B" of this dataset
    QPointer<ClientDataSet> LookupDataSet;
    QString LookupKeyFields;        // "A;B" of the lookup dataset
    QString LookupResultField;

    bool IsNull() const;
    QVariant Value() const;           // NULL = invalid QVariant
    QVariant OldValue() const;        // value before the unapplied change (or the current one)
    void SetValue(const QVariant &v); // converted to the field's type; throws Error
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;         // "" for NULL; "1234,50", "05.03.2024", "05.03.2024 9:05:00"
    int AsInteger() const;            // 0 for NULL
    qint64 AsLargeInt() const;
    double AsFloat() const;
    Numeric AsNumeric() const;        // exact; scale of the field
    QDate AsDate() const;             // invalid for NULL
    QDateTime AsDateTime() const;
    QTime AsTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    QString DisplayText() const { return AsString(); }

    void SetAsString(const QString &v);   // "" makes a non-text field NULL
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsLargeInt(qint64 v) { SetValue(QVariant(qlonglong(v))); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsNumeric(const Numeric &v) { SetValue(QVariant::fromValue(v)); }
    void SetAsDate(const QDate &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void SetAsDateTime(const QDateTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void SetAsTime(const QTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsBytes(const QByteArray &v) { SetValue(v); }

    // Conversions shared with the dataset and the controls.
    static QVariant coerce(const QVariant &v, FieldType type, int size, int scale, const QString &fieldName);
    static QString toText(const QVariant &v, FieldType type);
    static bool isTextType(FieldType t) { return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::Memo; }
    static bool isBlobType(FieldType t) { return t == FieldType::Blob || t == FieldType::Memo; }

private:
    friend class ClientDataSet;
    friend class CurrentRow;
    Field(ClientDataSet *ds, const QString &name, FieldKind kind, FieldType type, int size, int scale);

    ClientDataSet *dataSet_;
    QString name_;
    FieldKind kind_;
    FieldType type_;
    int size_;
    int scale_;
    int index_ = -1;
    int storage_ = -1;  // column of the row's values; -1 for a lookup field
    ColumnInfo origin_;
};

} // namespace platform::db
