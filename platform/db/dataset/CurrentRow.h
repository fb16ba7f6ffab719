#pragma once
// Typed reads of a dataset's current row, for code that reads many columns
// of many rows: each gives exactly what the Field's AsInteger, AsString, …
// give, read straight from the stored row where it is one (no QVariant, no
// look-up of the row per value), and so are the data columns of a row
// being calculated as it is fetched. A row being edited or filtered, a
// calculated column, a lookup field, or a value of another type is read
// through the Field. Made for one row: valid until the dataset moves,
// changes or closes.

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/PackedRow.h"

namespace platform::db {

class CurrentRow {
public:
    explicit CurrentRow(const ClientDataSet &ds);

    bool IsNull(const Field &f) const;
    int AsInteger(const Field &f) const;
    double AsFloat(const Field &f) const;
    QDate AsDate(const Field &f) const;
    QString AsString(const Field &f) const;
    // A text column as stored, without making a QString; Other when the
    // value is read through the Field or is not text (then AsString).
    PackedRow::Text AsText(const Field &f) const;

private:
    // The field's column in the stored row, -1 when it is read through the Field.
    int column(const Field &f) const
    {
        return reader_.ok() && f.dataSet_ == ds_ && f.kind_ != FieldKind::Lookup && f.storage_ >= 0
                       && f.storage_ < columns_
                   ? f.storage_
                   : -1;
    }
    const ClientDataSet *ds_;
    PackedRow::Reader reader_;
    int columns_ = 0;
};

} // namespace platform::db
