/*
 * Converts cell values between the QVariant a dataset holds and the types callers ask for. A Field
 * stores no value: its getters fetch one from dataSet_ and pass it to the conversion helpers, and
 * its setters hand the new value back to the dataset. coerce turns a value into the form of a
 * column type, while toText makes the display text, with a decimal comma and day-first dates. In
 * the helpers null becomes zero or an empty result, and a value that cannot be converted throws a
 * Conversion error.
 */
#include "platform/db/dataset/Field.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ValueOrder.h"
#include "platform/text/Dates.h"

#include <algorithm>
#include <cmath>

namespace platform::db {

namespace {

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
int typeId(const QVariant &v) { return v.metaType().id(); }
bool isNumeric(const QVariant &v) { return typeId(v) == qMetaTypeId<Numeric>(); }

[[noreturn]] void conversionError(const QString &text, const char *what)
{
    throw Error(ErrorKind::Conversion, QStringLiteral("'%1' не является %2").arg(text, QString::fromUtf8(what)));
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0,3", not 0,30000000000000004.
QString floatText(double d)
{
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// A time of exactly midnight is left out: 5 March 2024 at 0:00 gives "05.03.2024", at 9:07
// "05.03.2024 9:07:00".
QString dateTimeText(const QDateTime &dt)
{
    const QString d = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (dt.time() == QTime(0, 0))
        return d;
    return d + QLatin1Char(' ') + dt.time().toString(QStringLiteral("H:mm:ss"));
}

// The phrase in `what` completes the error message, so each caller names the type it wanted.
qint64 toInt64(const QVariant &v, const char *what)
{
    if (isNull(v))
        return 0;
    if (isNumeric(v))
        return v.value<Numeric>().rescaled(0).value;
    switch (typeId(v)) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
        return std::llround(v.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const QString t = v.toString().trimmed();
        // Only a whole number passes: " 12 " gives 12, while "12,5", blank text or a number past
        // 64 bits throws.
        const qint64 r = t.toLongLong(&ok);
        if (!ok)
            conversionError(v.toString(), what);
        return r;
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default: {
        bool ok = false;
        const qint64 r = v.toLongLong(&ok);
        if (!ok)
            conversionError(v.toString(), what);
        return r;
    }
    }
}

double toDouble(const QVariant &v)
{
    if (isNull(v))
        return 0.0;
    if (isNumeric(v))
        return v.value<Numeric>().toDouble();
    if (typeId(v) == QMetaType::QString) {
        QString t = v.toString().trimmed();
        // Both decimal marks are accepted: "1,5" and "1.5" give 1.5. Group separators are not:
        // "1.234,5" turns into "1.234.5" and throws.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok)
            conversionError(v.toString(), "числом");
        return d;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        conversionError(v.toString(), "числом");
    return d;
}

Numeric toNumeric(const QVariant &v, int scale)
{
    if (isNull(v))
        return Numeric(0, scale);
    if (isNumeric(v))
        return v.value<Numeric>().rescaled(scale);
    switch (typeId(v)) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Numeric::fromDouble(v.toDouble(), scale);
    case QMetaType::QString: {
        bool ok = false;
        const Numeric n = Numeric::fromString(v.toString(), scale, &ok);
        if (!ok)
            conversionError(v.toString(), "числом");
        return n;
    }
    default:
        // Other types pass through a whole number at scale 0, which is then brought to the wanted
        // scale.
        return Numeric(toInt64(v, "числом"), 0).rescaled(scale);
    }
}

QDateTime toDateTime(const QVariant &v)
{
    if (isNull(v))
        return {};
    switch (typeId(v)) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QString: {
        const QDateTime dt = ValueOrder::parseDateTime(v.toString());
        if (!dt.isValid())
            conversionError(v.toString(), "датой");
        return dt;
    }
    default:
        // A time of day or a plain number has no date in it, so it is refused. conversionError
        // never returns, which is why no value follows.
        conversionError(v.toString(), "датой");
    }
}

QTime toTime(const QVariant &v)
{
    if (isNull(v))
        return {};
    switch (typeId(v)) {
    case QMetaType::QTime:
        return v.toTime();
    case QMetaType::QDateTime:
        return v.toDateTime().time();
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        QTime r = QTime::fromString(t, QStringLiteral("H:mm:ss"));
        // Seconds may be omitted: "9:05" fails the first pattern and is read by the second.
        if (!r.isValid())
            r = QTime::fromString(t, QStringLiteral("H:mm"));
        if (!r.isValid())
            conversionError(t, "временем");
        return r;
    }
    default:
        conversionError(v.toString(), "временем");
    }
}

} // namespace

Field::Field(ClientDataSet *ds, const QString &name, FieldKind kind, FieldType type, int size, int scale)
    : dataSet_(ds), name_(name), kind_(kind), type_(type), size_(size), scale_(scale)
{
}

// Null of any kind becomes an invalid QVariant whatever the type. Text types are settled first, so
// that blank text stays text there; the rest of the switch treats it as NULL for numbers, dates,
// times and booleans.
QVariant Field::coerce(const QVariant &v, FieldType type, int size, int scale, const QString &fieldName)
{
    Q_UNUSED(fieldName);
    if (isNull(v))
        return {};
    if (isTextType(type)) {
        // Text into text: the common case of every calculated field.
        QString s = typeId(v) == QMetaType::QString ? v.toString() : toText(v, FieldType::Unknown);
        // The size counts QString's UTF-16 units. With size 5 "abcdefg" is stored as "abcde"
        // without an error; a size of 0 means no limit, and a Memo is not cut.
        if (type != FieldType::Memo && size > 0 && s.size() > size)
            s.truncate(size);
        return s;
    }
    // Taken before the switch so that "  " put into a number or date column clears it instead of
    // failing to convert.
    const bool emptyText = typeId(v) == QMetaType::QString && v.toString().trimmed().isEmpty();
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        if (emptyText)
            return {};
        return QVariant(int(toInt64(v, "целым числом")));
    case FieldType::BigInt:
        if (emptyText)
            return {};
        return QVariant(qlonglong(toInt64(v, "целым числом")));
    case FieldType::Numeric:
        if (emptyText)
            return {};
        return QVariant::fromValue(toNumeric(v, scale));
    case FieldType::Float:
    case FieldType::Double:
        if (emptyText)
            return {};
        return QVariant(toDouble(v));
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo: {
        QString s = typeId(v) == QMetaType::QString ? v.toString() : toText(v, FieldType::Unknown);
        if (type != FieldType::Memo && size > 0 && s.size() > size)
            s.truncate(size);
        return s;
    }
    case FieldType::Date: {
        if (emptyText)
            return {};
        // A date as it is: through a local date-time it would cost a time
        // zone lookup for nothing.
        if (typeId(v) == QMetaType::QDate)
            return v;
        return QVariant(toDateTime(v).date());
    }
    case FieldType::Timestamp:
        if (emptyText)
            return {};
        return QVariant(toDateTime(v));
    case FieldType::Time:
        if (emptyText)
            return {};
        return QVariant(toTime(v));
    case FieldType::Blob:
        if (typeId(v) == QMetaType::QByteArray)
            return v;
        // What is not already bytes is stored as the UTF-8 of its text; Field::AsBytes encodes
        // text the same way.
        return QVariant(v.toString().toUtf8());
    case FieldType::Boolean:
        if (emptyText)
            return {};
        if (typeId(v) == QMetaType::QString) {
            // The words are tried before the number: "TRUE" gives true, "0" gives false, "2" gives
            // true, and "yes" throws from toInt64.
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
        }
        return QVariant(toInt64(v, "логическим значением") != 0);
    case FieldType::Unknown:
        return v;
    }
    return v;
}

namespace {

// "dd.MM.yyyy"; a year past four digits as Qt writes it.
QString dateText(const QDate &d)
{
    const QString text = platform::text::formatDate(d);
    return text.isEmpty() ? d.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

} // namespace

// The value's own type decides the form, not the field's. Numeric is tested ahead of the switch
// because it is a registered type without a built-in QMetaType constant.
QString Field::toText(const QVariant &v, FieldType type)
{
    Q_UNUSED(type);
    if (isNull(v))
        return {};
    if (isNumeric(v))
        return v.value<Numeric>().toString(QLatin1Char(','));
    switch (typeId(v)) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return floatText(v.toDouble());
    case QMetaType::QDate:
        // Reads the date in place; the cast holds only because this case has established that the
        // variant contains a QDate.
        return dateText(*static_cast<const QDate *>(v.constData()));
    case QMetaType::QDateTime:
        return dateTimeText(v.toDateTime());
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("H:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

bool Field::IsNull() const { return isNull(Value()); }
QVariant Field::Value() const { return dataSet_->fieldValue(*this); }
QVariant Field::OldValue() const { return dataSet_->fieldOldValue(*this); }
void Field::SetValue(const QVariant &v) { dataSet_->setFieldValue(*this, v); }

QString Field::AsString() const
{
    // Text fields ask the dataset for the string itself, without passing a QVariant through
    // toText.
    if (isTextType(type_))
        return dataSet_->fieldText(*this);
    return toText(Value(), type_);
}
int Field::AsInteger() const { return int(AsLargeInt()); }
qint64 Field::AsLargeInt() const
{
    // The dataset may supply the integer directly; when it reports false, the value is fetched and
    // converted, with the errors that may bring.
    if (qint64 v; dataSet_ && dataSet_->fieldInteger(*this, v))
        return v;
    return toInt64(Value(), "целым числом");
}
double Field::AsFloat() const { return toDouble(Value()); }
Numeric Field::AsNumeric() const
{
    const QVariant v = Value();
    // A Numeric found in a field of another type keeps its own scale. Otherwise a Numeric field
    // uses its declared scale, a double gets four decimals, and anything else is converted at
    // scale 0.
    if (isNumeric(v) && type_ != FieldType::Numeric)
        return v.value<Numeric>();
    return toNumeric(v, type_ == FieldType::Numeric ? scale_ : (typeId(v) == QMetaType::Double ? 4 : 0));
}
QDate Field::AsDate() const
{
    // A date needs no date-time: that would look up the local time zone.
    const QVariant v = Value();
    // A null value falls through to toDateTime, whose empty result gives an invalid date.
    if (!isNull(v) && typeId(v) == QMetaType::QDate)
        return v.toDate();
    return toDateTime(v).date();
}
QDateTime Field::AsDateTime() const { return toDateTime(Value()); }
QTime Field::AsTime() const { return toTime(Value()); }
bool Field::AsBoolean() const
{
    const QVariant v = Value();
    if (isNull(v))
        return false;
    // Text goes through coerce so that "true" and "false" are understood, which toInt64 would
    // refuse. Blank text comes back as NULL and so reads as false.
    if (typeId(v) == QMetaType::QString)
        return coerce(v, FieldType::Boolean, 0, 0, name_).toBool();
    return toInt64(v, "логическим значением") != 0;
}
QByteArray Field::AsBytes() const
{
    const QVariant v = Value();
    // Other values give the UTF-8 of their display text; null gives an empty array.
    if (typeId(v) == QMetaType::QByteArray)
        return v.toByteArray();
    return AsString().toUtf8();
}

void Field::SetAsString(const QString &v)
{
    // A calculated text of a row being fetched (set for every row a list
    // fetches): stored as SetValue stores it, text cut to the field's size,
    // without the round of QVariants.
    ClientDataSet &ds = *dataSet_;
    // The direct write is allowed only while the row's calculated tail is the buffer being written
    // and this field lies inside it. The index is shifted by nothing: storage_ addresses the
    // buffer as it is, so both bounds must hold. A read-only or lookup field takes the SetValue
    // route, where the dataset decides.
    if (isTextType(type_) && kind_ != FieldKind::Lookup && !ReadOnly && ds.calcTail_
        && ds.overrideWritable_ == ds.calcTail_ && ds.state_ == DataSetState::CalcFields
        && storage_ >= ds.calcTailFrom_ && storage_ < ds.overrideWritable_->size()) {
        // The same cutting rule as in coerce; change both together, or a text would depend on the
        // route it was stored by.
        const bool cut = type_ != FieldType::Memo && size_ > 0 && v.size() > size_;
        (*ds.overrideWritable_)[storage_] = QVariant(cut ? v.left(size_) : v);
        // This route bypasses setFieldValue, so the lowest column written is noted here: writes to
        // columns 12, 9 and 11 leave it at 9 or lower.
        ds.tailLowest_ = std::min(ds.tailLowest_, storage_);
        return;
    }
    // Blank text clears a field that is not text. This matters for a Blob, for which coerce has no
    // blank rule and would store the spaces as bytes. An Unknown type keeps the text as given.
    if (!isTextType(type_) && type_ != FieldType::Unknown && v.trimmed().isEmpty())
        SetValue(QVariant());
    else
        SetValue(v);
}

} // namespace platform::db
