/*
 * Decides what a diagnosis code allows or proposes by comparing it as text with fixed bounds. The
 * functions keep no state and can be called in any order. They differ in how they take the code:
 * sexRefusal, isExternalCause and dispensaryGroupFor trim it themselves, while neighbourRange and
 * isAcuteCondition use it as given, so a leading blank would change their answer.
 */
#include "visits/DiagnosisRules.h"

#include "core/qelCommon.h"

namespace visits::diagnosis {

namespace {

// Both ends are included. A longer code sorts after its own beginning, so "J06.1" lies beyond an
// upper bound of "J06" but within "J06.9".
bool between(const QString &value, const char *from, const char *to)
{
    return value >= QLatin1String(from) && value <= QLatin1String(to);
}

} // namespace

QString maskedCode(const QString &text)
{
    QString t = text.trimmed();
    // "J451" becomes "J45.1". The smaller of 3 and the length is used because inserting past the
    // end would pad the text with blanks.
    if (!t.contains(QLatin1Char('.')))
        t.insert(qMin(3, int(t.size())), QLatin1Char('.'));
    return t.trimmed();
}

QString withoutTrailingPoint(const QString &code)
{
    return code.endsWith(QLatin1Char('.')) ? code.left(code.size() - 1) : code;
}

QString sexRefusal(const QString &code, const QString &gender)
{
    // Cut to the class so that subclasses of an upper bound still count: "N98.1" is compared as
    // "N98".
    const QString c = code.trimmed().left(3);
    if (gender == QStringLiteral("Мужской")) {
        if (between(c, "O00", "O99") || between(c, "N70", "N77") || between(c, "N80", "N98")
            || between(c, "Q50", "Q52") || between(c, "C51", "C58") || between(c, "D25", "D28")
            || c == QLatin1String("E28"))
            return kMaleRefusal;
    } else if (gender == QStringLiteral("Женский")) {
        if (between(c, "C60", "C63") || between(c, "N40", "N51") || c == QLatin1String("D29")
            || c == QLatin1String("D40") || c == QLatin1String("Q55") || c == QLatin1String("R86"))
            return kFemaleRefusal;
    }
    return {};
}

bool isOncologyCode(const QString &code)
{
    return code.startsWith(QLatin1Char('C')) || code.startsWith(QLatin1String("D0"))
           || code.startsWith(QLatin1String("D70"));
}

bool isExternalCause(const QString &code)
{
    const QString c = code.trimmed();
    // "V00.1" is inside, as it sorts after "V00"; "Y99.0" is outside.
    return c > QLatin1String("V00") && c < QLatin1String("Y99");
}

bool characterNotApplicable(const QString &code, int speciality)
{
    return code.startsWith(QLatin1Char('Z')) || isExternalCause(code) || speciality == 57 || speciality == 94
           || speciality == 127;
}

std::optional<CodeRange> neighbourRange(const QString &code)
{
    if (IsHypertensionCode(code))
        return CodeRange{QStringLiteral("I10"), QStringLiteral("I16")};
    bool ok = false;
    const int number = code.mid(1, 2).toInt(&ok);
    // "J4" also parses, as 4, so the length is tested as well.
    if (!ok || code.size() < 3)
        return std::nullopt;
    const QString letter = code.left(1);
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Held within 00 and 99: class 02 gives 00 to 06.9, class 97 gives 93 to 99.9.
    return CodeRange{letter + two(number < 4 ? 0 : number - 4),
                     letter + two(number > 95 ? 99 : number + 4) + QStringLiteral(".9")};
}

int dispensaryGroupFor(const QString &code)
{
    // The four ranges do not overlap, so at most one of the tests sets the group.
    const QString c = code.trimmed();
    int group = 0;
    if (between(c, "C00", "D48.9"))
        group = 1;
    if (between(c, "E00", "E90.9"))
        group = 2;
    if (between(c, "J00", "J99.9"))
        group = 3;
    if (between(c, "I00", "I99.9"))
        group = 4;
    return group;
}

bool purposeDropsAcuteCharacter(const QString &purpose)
{
    return purpose >= QLatin1String("6");
}

bool isAcuteCondition(const QString &code)
{
    static const std::pair<const char *, const char *> ranges[] = {
        {"A00", "A09.9"}, {"G00", "G09.9"}, {"I60", "I64.9"}, {"J00", "J06.9"}, {"J09", "J18.9"},
        {"P00", "P04.9"}, {"S00", "T98.9"}, {"I21", "I21.9"}, {"I22", "I22.9"}, {"I24", "I24.9"},
        {"I30", "I30.9"}, {"I33", "I33.9"}, {"I40", "I40.9"}, {"K85", "K85.9"}};
    for (const auto &[from, to] : ranges)
        if (between(code, from, to))
            return true;
    return code == QLatin1String("H65.0") || code == QLatin1String("H65.1") || code == QLatin1String("H66.0");
}

} // namespace visits::diagnosis
