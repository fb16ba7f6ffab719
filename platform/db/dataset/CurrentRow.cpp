/*
 * Gives typed reads of a dataset's current row, taking values straight from the packed row when
 * that is allowed. The constructor makes this choice once: it binds the reader and sets how many
 * leading columns may be read directly, or leaves that count at 0. Each getter then asks column()
 * for the field's place; at -1, or for a slot type it does not handle, it falls back to the
 * Field's own getter. So an early return in the constructor costs speed but leaves the results the
 * same.
 */
#include "platform/db/dataset/CurrentRow.h"

#include "platform/db/dataset/ClientDataSetRecord.h"

#include <algorithm>

namespace platform::db {

using Slot = RowLayout::Slot;

CurrentRow::CurrentRow(const ClientDataSet &ds) : ds_(&ds)
{
    // Every early return here leaves columns_ at 0, so column() answers -1 for each field and all
    // reads go through the Field.
    if (!ds.Active() || !ds.store_)
        return;
    int columns = ds.store_->layout.count();
    if (ds.calcTail_) {
        // A row being calculated as it is fetched: its data columns are
        // packed already, the calculated ones are read as the Field reads them.
        if (ds.state_ != DataSetState::CalcFields || !ds.overrideRow_.packed)
            return;
        // Columns from calcTailFrom_ on are still being written by the calculation, so they stay
        // outside the direct range.
        columns = ds.calcTailFrom_;
    } else if (ds.overrideRow_.isSet()
               || (ds.state_ != DataSetState::Browse && ds.state_ != DataSetState::Inactive)) {
        // An edit buffer or a row being filtered is read as the Field reads it.
        return;
    }
    const ClientDataSet::RowRef r = ds.activeRow();
    // The active row is either a stored record or a bare packed row; the record wins when both
    // could be asked.
    const PackedRow *row = r.rec ? &r.rec->values : r.packed;
    if (!row || !row->isPacked())
        return;
    // A row fetched without its calculated values: those come through the Field.
    if (r.rec && r.rec->calcPending)
        columns = std::min(columns, ds.store_->calcFrom);
    reader_.reset(*row, ds.store_->layout);
    columns_ = columns;
}

bool CurrentRow::IsNull(const Field &f) const
{
    const int c = column(f);
    if (c >= 0) {
        if (!reader_.present(c))
            return true;
        // Presence alone settles these slots. The others, text among them, leave the answer to the
        // Field.
        switch (reader_.slot(c)) {
        case Slot::Int32: case Slot::Int64: case Slot::Double: case Slot::Numeric: case Slot::Date: case Slot::Bool:
            return false;
        default:
            break;
        }
    }
    return f.IsNull();
}

int CurrentRow::AsInteger(const Field &f) const
{
    const int c = column(f);
    if (c >= 0) {
        if (!reader_.present(c))
            return 0;
        // An Int64 is narrowed by the same cast as in Field::AsInteger, so both ways agree for
        // large values too.
        if (const Slot s = reader_.slot(c); s == Slot::Int32 || s == Slot::Int64)
            return int(reader_.integer(c));
    }
    return f.AsInteger();
}

double CurrentRow::AsFloat(const Field &f) const
{
    const int c = column(f);
    if (c >= 0) {
        if (!reader_.present(c))
            return 0.0;
        switch (reader_.slot(c)) {
        case Slot::Double: return reader_.real(c);
        case Slot::Int32: case Slot::Int64: return double(reader_.integer(c));
        case Slot::Numeric: return reader_.numeric(c).toDouble();
        default: break;
        }
    }
    return f.AsFloat();
}

QDate CurrentRow::AsDate(const Field &f) const
{
    const int c = column(f);
    if (c >= 0) {
        if (!reader_.present(c))
            return QDate();
        if (reader_.slot(c) == Slot::Date)
            return QDate::fromJulianDay(reader_.julianDay(c));
    }
    return f.AsDate();
}

QString CurrentRow::AsString(const Field &f) const
{
    const int c = column(f);
    if (c >= 0) {
        if (!reader_.present(c))
            return QString();
        switch (reader_.slot(c)) {
        case Slot::Text: return PackedRow::toString(reader_.text(c));
        // Whole numbers read the same in either way; doubles, numerics and dates go to the Field,
        // which applies the decimal comma and the dd.MM.yyyy form.
        case Slot::Int32: case Slot::Int64: return QString::number(reader_.integer(c));
        default: break;
        }
    }
    return f.AsString();
}

PackedRow::Text CurrentRow::AsText(const Field &f) const
{
    const int c = column(f);
    // The column is tested first because slot() needs a valid one.
    if (c < 0 || reader_.slot(c) != Slot::Text)
        return {};
    return reader_.text(c);
}

} // namespace platform::db
