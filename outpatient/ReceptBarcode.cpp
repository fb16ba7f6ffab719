/*
 * Packs the prescription's cell texts into a fixed bit record and turns that into the text for the
 * barcode. BuildReceptRecord parses the cells one after another and appends them to a BitWriter,
 * whose position is the sole record of where the next field goes. The order and width of the calls
 * are therefore the format itself. A caller checks the returned error before passing the bytes to
 * ReceptBarcodeText.
 */
#include "outpatient/ReceptBarcode.h"

#include "core/qelCommon.h"
#include "platform/text/Base64.h"
#include "platform/text/CodePage.h"

#include <QDate>

#include <limits>
#include <optional>

namespace {

constexpr int kRecordBits = 1344;

class BitWriter
{
public:
    // The buffer starts as zeros, so bit() has to set ones and may merely step over zeros.
    BitWriter() : bytes_(kRecordBits / 8, '\0') {}

    // The low `width` bits of v, most significant first.
    void number(qint64 v, int width)
    {
        // Shifting a 64-bit value by 64 or more is undefined, hence the guard. number(5, 4) writes
        // 0101; a value too large for its width loses its high bits.
        for (int i = width - 1; i >= 0; --i)
            bit(i < 64 && ((quint64(v) >> i) & 1u));
    }
    void bit(bool on)
    {
        // Position 10 is byte 1 with mask 0x80 >> 2 = 0x20. The capacity is not tested here, so
        // the widths written must add up to kRecordBits.
        if (on)
            bytes_[pos_ / 8] = char(quint8(bytes_[pos_ / 8]) | (0x80u >> (pos_ % 8)));
        ++pos_;
    }
    // `length` characters in Windows-1251; a blank as `blank`, 0x00 after the end.
    void chars(const QString &text, int length, char blank)
    {
        const QByteArray b = platform::text::toCp1251Lossy(text.left(length));
        for (int i = 0; i < length; ++i) {
            const char c = i < b.size() ? (b[i] == ' ' ? blank : b[i]) : '\0';
            number(quint8(c), 8);
        }
    }
    int pos() const { return pos_; }
    const QByteArray &bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    int pos_ = 0;
};

// Empty text, stray characters and values beyond 64 bits give nullopt.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString withoutLastPoint(QString code)
{
    code = code.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

// Validity bits of a stored SROK: an index up to 3, a day count above it.
std::pair<bool, bool> validityBits(const QVariant &srok)
{
    const int v = srok.isNull() || srok.toString().trimmed().isEmpty() ? 0 : srok.toInt();
    // Day counts 6 to 10 share bits with index 1, and 11 to 30 with index 2: 10 gives 1,0 and 30
    // gives 0,1. Other values, 90 for example, give 0,0.
    if (v == 1 || (v >= 6 && v <= 10))
        return {true, false};
    if (v == 2 || (v >= 11 && v <= 30))
        return {false, true};
    return {false, false};
}

} // namespace

ReceptRecord BuildReceptRecord(const ReceptCells &cells, const QVariant &havePr, const QVariant &srok)
{
    const auto fail = [](const char *message) { return ReceptRecord{{}, QString::fromUtf8(message)}; };
    BitWriter w;

    const auto ogrn = wholeNumber(cells.c34);
    if (!ogrn)
        return fail("Нецифровой код ОГРН, формирование штрих-кода невозможно!");
    w.number(*ogrn, 50);
    // The code is zero-filled to five and blank-filled to seven: "123" becomes "00123  ", its
    // blanks kept as blanks.
    w.chars(cells.c36.rightJustified(5, QLatin1Char('0')).leftJustified(7, QLatin1Char(' ')), 7, ' ');
    w.number(*ogrn, 50);
    w.chars(cells.c47.rightJustified(7, QLatin1Char('0')), 7, '\0');
    w.chars(cells.c44.trimmed(), 14, '\0');
    const auto number = wholeNumber(cells.c45);
    if (!number)
        return fail("Нецифровой номер рецепта, формирование штрих-кода невозможно!");
    w.number(*number, 64);
    const QString mkb = withoutLastPoint(cells.c41);
    w.chars(mkb, 7, '\0');
    const auto privilege = wholeNumber(cells.c30);
    if (!privilege)
        return fail("Нечисловой код льготы, формирование штрих-кода невозможно!");
    // A high-cost diagnosis sets both bits; otherwise exactly one is set, split at privilege code
    // 900.
    if (IsHighCostNosologyCode(mkb)) {
        w.bit(true);
        w.bit(true);
    } else {
        w.bit(*privilege >= 900);
        w.bit(*privilege < 900);
    }
    w.bit(true);
    w.bit(false);
    const auto drug = wholeNumber(cells.c37);
    if (!drug)
        return fail("Нецифровой код лекарства, формирование штрих-кода невозможно!");
    w.number(*drug, 44);
    const QString &s = cells.c32;
    // "123-456-789 01" is read around its separators as 12345678901, so the character before the
    // last two digits may be a blank or a dash. The length test rejects short texts whose remains
    // still form a number.
    const auto snils = wholeNumber(s.mid(0, 3) + s.mid(4, 3) + s.mid(8, 3) + s.mid(12, 2));
    if (!snils || s.size() < 14)
        return fail("Неверный код СНИЛС, формирование штрих-кода невозможно!");
    w.number(*snils, 37);
    w.chars(cells.c39, 20, '\0');
    const auto quantity = wholeNumber(cells.c42);
    // Limits the quantity so that the multiplication by 1000 below cannot overflow.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 1000;
    if (!quantity || *quantity > kMax || *quantity < -kMax)
        return fail("Неверно задано количество, формирование штрих-кода невозможно!");
    w.number(*quantity * 1000, 24);
    w.number(*privilege, 10);
    w.bit(false);
    const QDate issued = QDate::fromString(cells.c22.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!issued.isValid())
        return fail("Формирование штрих-кода невозможно!");
    // Seven bits hold the years 2000 to 2127; 2024 is written as 24.
    w.number(issued.year() - 2000, 7);
    w.number(issued.month(), 4);
    w.number(issued.day(), 5);
    w.bit(havePr.toInt() == 1);
    w.number(10, 8);
    w.number(100, 7);
    w.chars(cells.c39, 60, '\0');
    const auto [v1, v2] = validityBits(srok);
    w.bit(v1);
    w.bit(v2);
    w.number(0, 14);
    w.number(100, 44);
    w.number(0, 48);
    Q_ASSERT(w.pos() == kRecordBits);
    return ReceptRecord{w.bytes(), {}};
}

QString ReceptBarcodeText(const QByteArray &record)
{
    // 168 bytes divide by 3 without remainder, so the 224 Base64 characters carry no padding.
    return QStringLiteral("p") + platform::text::Base64EncodeString(record);
}
