#pragma once
// Field values to and from the bytes of a record. Text is code page 866;
// numbers are right-aligned decimal text with "." as the point; dates are
// YYYYMMDD; logicals one letter; blanks everywhere mean null.

#include "platform/dbf/DbfField.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace platform::dbf::codec {

// All blanks (or NULs): the field is null.
bool isBlank(const QByteArray &raw);

// Decimal text (blanks around it allowed, "." or "," as the point) as an
// exact mantissa and scale. False on anything else, also on blank text.
bool parseDecimal(const QByteArray &text, qint64 *mantissa, int *scale);

// Scales above this have no exact qint64 power of ten.
inline constexpr int kMaxScale = 18;

// mantissa * 10^-scale brought to `newScale` (<= scale) digits, rounded half
// away from zero; any scale a file may hold (a field has up to 254 digits).
qint64 roundToScale(qint64 mantissa, int scale, int newScale);

// The field's bytes for a number given exactly as mantissa * 10^-scale,
// rounded half away from zero to the field's decimals and right-aligned.
// Throws DbfError (Conversion) when it does not fit.
QByteArray encodeDecimal(const DbfField &f, qint64 mantissa, int scale);
QByteArray encodeDouble(const DbfField &f, double value);
// The same bytes written straight into the field's f.length bytes at `out`
// (a record being built), without a temporary array.
void encodeDecimalInto(const DbfField &f, qint64 mantissa, int scale, char *out);
void encodeDoubleInto(const DbfField &f, double value, char *out);

// Text as cp866, '?' for characters the code page lacks, cut to the
// field's length and padded with blanks.
QByteArray encodeText(const DbfField &f, const QString &text);
void encodeTextInto(const DbfField &f, const QString &text, char *out);
// The character's cp866 byte as encodeTextInto writes it; 0 when the code
// page lacks it (or for NUL): such text goes through encodeTextInto.
unsigned char cp866Byte(char16_t c);
// YYYYMMDD of a date of the years 1 to 9999 into 8 bytes at `out`.
void encodeDateInto(const QDate &date, char *out);

// What a person reads: trailing blanks dropped; numbers without trailing
// fractional zeros and with "," as the point ("12,5"); dates "DD.MM.YYYY";
// logicals "True"/"False"; empty for null.
QString displayText(const DbfField &f, const QByteArray &raw);

// Number text with "," as the point and no trailing fractional zeros.
QString numberText(qint64 mantissa, int scale);

} // namespace platform::dbf::codec
