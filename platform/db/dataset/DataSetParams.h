#pragma once
// The parameters a ClientDataSet hands to its statement each time it opens.
// Setting the statement text makes one parameter per distinct ":NAME" (values
// of parameters with the same name are kept). At Open a parameter whose name
// is in the statement goes there; otherwise position decides, so a dataset
// may declare a parameter under another name than its statement uses.

#include "platform/db/Value.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db {

class DataSetParams {
public:
    struct Param {
        QString Name;
        FieldType DataType = FieldType::Unknown;
        QVariant Value;  // NULL = invalid

        bool IsNull() const { return !Value.isValid() || Value.isNull(); }
        void Clear() { Value = QVariant(); }
        void SetAsInteger(int v) { DataType = FieldType::Integer; Value = v; }
        void SetAsString(const QString &v) { DataType = FieldType::String; Value = v; }
        void SetAsDate(const QDate &v) { DataType = FieldType::Date; Value = v.isValid() ? QVariant(v) : QVariant(); }
        void SetAsFloat(double v) { DataType = FieldType::Double; Value = v; }
        int AsInteger() const { return Value.toInt(); }
        QString AsString() const { return Value.toString(); }
    };

    int Count() const { return items_.size(); }
    Param &operator[](int i);
    const Param &operator[](int i) const;
    Param *FindParam(const QString &name);
    Param &ParamByName(const QString &name);  // throws Error when absent
    Param &CreateParam(FieldType type, const QString &name);
    void Clear() { items_.clear(); }
    // Remakes the list for a statement's distinct names, keeping values by name.
    void ParseFrom(const QVector<QString> &statementNames);

private:
    QVector<Param> items_;
};

} // namespace platform::db
