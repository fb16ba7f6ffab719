/*
 * Works out registry values from plain arguments and keeps no state between calls; only the GUID
 * and the fallback folder come from outside. The SNILS functions stack: SnilsCheckNumber computes,
 * CheckSnils compares its result with the typed digits, and SnilsIsValid reduces the verdict to
 * yes or no. The remaining functions are independent of each other and report bad input through
 * their return value.
 */
#include "core/RegistryRules.h"

#include "core/ProgramFolder.h"

#include <QLocale>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cmath>
#include <charconv>

// A linear scan over a fixed table; since 0 means "not found", no row may carry code 0.
int IdentityDocCode(const QString &kindName)
{
    static const struct
    {
        const char *name;
        int code;
    } kinds[] = {
        {"паспорт РФ", 14},        {"паспорт", 14},           {"паспорт СССР", 1},
        {"паспорт иной страны", 9}, {"св-во о рожд.", 3},      {"св-во о рожд.не РФ", 24},
        {"военный билет", 7},      {"удостовер.офицера", 4}, {"временное удостов.", 13},
        {"удостовер.беженца", 12}, {"св-во иммигранта", 10}, {"другой", 28},
    };
    for (const auto &k : kinds)
        if (kindName == QString::fromUtf8(k.name))
            return k.code;
    return 0;
}

// Example: 2.675 at 2 decimals is read back as 2.675, scaled to 267.5, and the tie goes to the
// even 268, giving 2.68. The binary value lies slightly below 2.675 and would not be a tie.
double RoundToDecimals(int decimals, double value, int significantDigits)
{
    // Read back in extended precision, as the text says it.
    const QByteArray text
        = QString::number(value, 'g', significantDigits > 0 ? significantDigits : QLocale::FloatingPointShortest)
              .toLatin1();
    // (from_chars: the process locale may want a decimal comma.)
    long double shortest = value;
    // A failed parse leaves `shortest` untouched, so the unprocessed value is used then.
    std::from_chars(text.constData(), text.constData() + text.size(), shortest);
    long double power = 1.0L;
    for (int i = 0; i < decimals; ++i)
        power *= 10.0L;
    // Negative `decimals` round to tens, hundreds and so on: 1260 at -2 scales to 12.6, becomes 13
    // and returns as 1300.
    for (int i = 0; i > decimals; --i)
        power /= 10.0L;
    // nearbyint follows the current rounding mode, which is to nearest, ties
    // to even, unless someone changed it; llrint would too, but saturates
    // silently out of range.
    const long double scaled = std::nearbyint(shortest * power);
    // The scaled amount must fit a qint64. Passing through an integer also turns the negative zero
    // left by -0.001 at 2 decimals into plain 0.
    return static_cast<double>(static_cast<long double>(static_cast<qint64>(scaled)) / power);
}

bool IcdInRangeList(const QString &code, const QString &list)
{
    // Without this an empty code would match an empty list, because splitting "" yields one empty
    // piece whose two bounds equal the code.
    if (list.trimmed().isEmpty())
        return false;
    const QStringList pieces = list.split(QLatin1Char(','));
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        QString low = piece;
        QString high = piece;
        const int dash = int(piece.indexOf(QLatin1Char('-')));
        if (dash >= 0) {
            low = piece.left(dash).trimmed();
            high = piece.mid(dash + 1).trimmed();
        }
        // With "J00-J06", code "J06.1" sorts after "J06" and would fall outside; against "J06.9"
        // it is inside. The lower bound needs no such help, as "J00" already sorts before "J00.0".
        if (high.size() == 3)
            high += QStringLiteral(".9");
        if (code.compare(low) >= 0 && code.compare(high) <= 0)
            return true;
    }
    return false;
}

QString NewGuidString()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return {};
    return id.toString(QUuid::WithBraces).toUpper();
}

namespace {

// 0-based places of the weighted digits.
constexpr std::array<int, 9> kSnilsPlaces{0, 1, 2, 4, 5, 6, 8, 9, 10};

// isDigit also accepts digits of other scripts, hence the ASCII limit. A text too short gives
// false, so callers need no length check of their own.
bool digitAt(const QString &text, int i)
{
    return i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128;
}

} // namespace

// The weights run from 9 down to 1. For "112-233-445" the sum is 9+8+14+12+15+12+12+8+5 = 95,
// below 101, so the check number is 95.
int SnilsCheckNumber(const QString &snils)
{
    int sum = 0;
    for (std::size_t k = 0; k < kSnilsPlaces.size(); ++k) {
        const int i = kSnilsPlaces[k];
        if (!digitAt(snils, i))
            return -1;
        sum += snils.at(i).digitValue() * int(9 - k);
    }
    const int check = sum % 101;
    return check == 100 ? 0 : check;
}

SnilsVerdict CheckSnils(const QString &snils)
{
    // This comes before any character check, so an empty text, which sorts first, is NotTested too
    // and SnilsIsValid accepts it.
    if (QStringView(snils).left(11).compare(u"001-001-998") <= 0)
        return SnilsVerdict::NotTested;
    const int check = SnilsCheckNumber(snils);
    if (check < 0 || !digitAt(snils, 12) || !digitAt(snils, 13))
        return SnilsVerdict::BadCharacters;
    return QStringView(snils).mid(12, 2).toInt() == check ? SnilsVerdict::Ok : SnilsVerdict::WrongCheckNumber;
}

bool SnilsIsValid(const QString &snils)
{
    const SnilsVerdict v = CheckSnils(snils);
    return v == SnilsVerdict::Ok || v == SnilsVerdict::NotTested;
}

namespace {

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

} // namespace

// From 90503 and month 5 the digits "05" match, 3 becomes 4 and acc4 is 90504; with month 6 the
// result is 90601. From 90599 the count passes 99 and starts again at 90501. A stored value too
// short for a month reads as month 0.
RegistryNumber NextRegistryNumber(std::optional<qint64> acc4, int month)
{
    int previous = 0;
    if (acc4) {
        const QString s = QString::number(*acc4);
        if (s.mid(1, 2).toInt() == month)
            previous = s.mid(3, 2).toInt();
    }
    RegistryNumber r;
    r.number = previous + 1;
    if (r.number > 99)
        r.number = 1;
    // The leading 9 keeps the zero of a one-digit month from vanishing in the integer.
    r.acc4 = (QStringLiteral("9") + twoDigits(month) + twoDigits(r.number)).toInt();
    return r;
}

// Padding never cuts, so a code of five digits stays five characters long.
QString ClinicCode4(int hospitalLpuCode, int currentLpuCode)
{
    const int code = hospitalLpuCode != 0 ? hospitalLpuCode : currentLpuCode;
    return QString::number(code).rightJustified(4, QLatin1Char('0'));
}

QString InsurerCode2(const QString &insurer)
{
    if (insurer.isEmpty())
        return QStringLiteral("00");
    if (insurer.size() == 1)
        return QLatin1Char('0') + insurer;
    return insurer;
}

bool InsurerCodeUsable(const QString &insurer)
{
    for (const QChar c : insurer.trimmed())
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString RegistryOutputFolder(const QString &backupPathTab)
{
    QString folder = backupPathTab.trimmed();
    if (folder.isEmpty())
        folder = ProgramFolder();
    // A trailing backslash also counts as a separator and is left as it is.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString JoinPath(const QString &folder, const QString &name)
{
    // An empty folder gives the bare name; a "/" in front would make it a path from the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
