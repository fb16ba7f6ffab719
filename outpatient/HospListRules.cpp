/*
 * Turns the dates, codes and names of a sick-leave document into display text and decides whether
 * its draft may be saved. The functions keep no state between calls: values come in, and a text,
 * an optional or a SaveProblem goes back. The date words go through parseDateText, which throws on
 * bad text, while the period functions take QDate and give an empty result instead. The save
 * checks stop at the first problem, so their order decides which message the user sees.
 */
#include "outpatient/HospListRules.h"

#include <cmath>

namespace outpatient {

namespace {

// Surrounding blanks are accepted, but an impossible date such as "31.02.2024" throws. Callers
// therefore index their word tables by month or day without a range check of their own.
QDate parseDateText(const QString &dateText)
{
    const QDate d = QDate::fromString(dateText.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        throw BadDateText(QLatin1Char('"') + dateText + QLatin1Char('"') + QStringLiteral(" - неправильная дата!"));
    return d;
}

QString trimmedText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

QString MonthNameOfDate(const QString &dateText)
{
    static const char *const names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                        "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // month() is 1 to 12 and the table starts at 0: "05.03.2024" has month 3 and reads names[2].
    return QString::fromUtf8(names[parseDateText(dateText).month() - 1]);
}

QString DayWordOfDate(const QString &dateText)
{
    static const char *const words[] = {
        "первое",           "второе",           "третье",          "четвертое",       "пятое",
        "шестое",           "седьмое",          "восьмое",         "девятое",         "десятое",
        "одиннадцатое",     "двенадцатое",      "тринадцатое",     "четырнадцатое",   "пятнадцатое",
        "шестнадцатое",     "семнадцатое",      "восемнадцатое",   "девятнадцатое",   "двадцатое",
        "двадцать первое",  "двадцать второе",  "двадцать третье", "двадцать четвертое", "двадцать пятое",
        "двадцать шестое",  "двадцать седьмое", "двадцать восьмое", "двадцать девятое", "тридцатое",
        "тридцать первое"};
    return QString::fromUtf8(words[parseDateText(dateText).day() - 1]);
}

std::optional<int> ReleaseDays(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    // Both end days count: 01.03 to 10.03 is 9 days apart and gives 10, and the same day twice
    // gives 1.
    return int(std::llabs(from.daysTo(to))) + 1;
}

QString DaysLabelText(const QDate &from, const QDate &to)
{
    const auto days = ReleaseDays(from, to);
    return days ? QStringLiteral("Дней-%1").arg(*days) : QString();
}

QString LatinCapitals(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString DoctorShortName(const QString &last, const QString &first, const QString &middle)
{
    QString out = last;
    if (!first.trimmed().isEmpty())
        out += QLatin1Char(' ') + first.trimmed().left(1);
    if (!middle.trimmed().isEmpty())
        out += middle.trimmed().left(1);
    return out;
}

// The comparison is exact, so "7" or " 7.0" would come back as a name.
QString ChairFromStored(const QString &stored)
{
    return stored == QLatin1String("7.0") ? QString() : stored;
}

bool IsCareReason(int kodMain)
{
    return kodMain == 9 || kodMain == 12 || kodMain == 13 || kodMain == 15;
}

CareAge CareAgeAt(const QDate &birthday, const QDate &issue)
{
    // Years and months come from average lengths, cut toward zero. 5000 days / 365.25 = 13.69
    // gives "13" years; 100 days is below one year, and 100 / 30.4375 = 3.28 gives "03" months.
    const qint64 days = birthday.daysTo(issue);
    const int years = int(std::trunc(double(days) / 365.25));
    CareAge a;
    int n = years;
    if (years < 1) {
        a.months = true;
        n = int(std::trunc(double(days) / 30.4375));
    }
    a.text = (n >= 0 && n < 10) ? QStringLiteral("0%1").arg(n) : QString::number(n);
    return a;
}

// Degrees 1 and 2 share a branch and are split by sex: exactly "М" gives 39, anything else, an
// empty text included, gives 38. Degree 4 and unknown texts fall through to nullopt.
std::optional<int> KinshipOf(const QString &kinDegree, const QString &kinPolp)
{
    const QString d = kinDegree.trimmed();
    if (d == QLatin1String("1") || d == QLatin1String("2"))
        return kinPolp == QStringLiteral("М") ? 39 : 38;
    if (d == QLatin1String("3"))
        return 40;
    if (d == QLatin1String("5"))
        return 41;
    if (d == QLatin1String("6"))
        return 42;
    return std::nullopt;
}

// An empty number is refused for bs 0 alone; with another bs it passes.
std::optional<SaveProblem> NumberProblem(const HospListDraft &d)
{
    if (d.bs == 0 && d.number.trimmed().isEmpty())
        return SaveProblem{QStringLiteral("Не заполнен номер больничного листка"), QStringLiteral("edListN")};
    return std::nullopt;
}

std::optional<SaveProblem> FieldsProblem(const HospListDraft &d)
{
    if (!d.issued.isValid())
        return SaveProblem{QStringLiteral("Не заполнена дата выдачи"), QStringLiteral("dteDBGetDate")};
    if (d.reason.isNull() || !d.reason.isValid())
        return SaveProblem{QStringLiteral("Не указана причина нетрудоспособности"), QStringLiteral("cbDBKod")};
    if (d.partTime && d.workPlace.trimmed().isEmpty())
        return SaveProblem{QStringLiteral("Не указано место работы"), QStringLiteral("edDBWorkPlace")};
    if (d.partTime && d.mainNumber.trimmed().isEmpty())
        return SaveProblem{QStringLiteral("Не задан номер больничного по основному месту работы"),
                           QStringLiteral("edDBListNumber")};
    // Code 1 demands a valid release end date; kContinuedCode passes this check without one.
    if (!d.closed.isNull() && d.closed.toInt() == kClosedCode && !d.releasedTo.isValid())
        return SaveProblem{QStringLiteral("Нельзя закрывать больничный без даты освобождения от работы"),
                           QStringLiteral("dteFree2")};
    // A work start date implies that the release has ended, so its end must be known whatever the
    // closing code is.
    if (d.workBegin.isValid() && !d.releasedTo.isValid())
        return SaveProblem{QStringLiteral("Не задана конечная дата освобождения от работы"), QStringLiteral("dteFree2")};
    return std::nullopt;
}

QString DuplicateNumberText(const QString &last, const QString &first, const QString &middle)
{
    return QStringLiteral("Дубликат! Такой номер больничного уже есть у пациента: ") + QLatin1Char('\r') + last
           + QLatin1Char(' ') + first + QLatin1Char(' ') + middle;
}

QString TwoDigitCode(const QVariant &v)
{
    const QString t = trimmedText(v);
    // Padding applies to exactly one character, so an empty or null value stays empty instead of
    // turning into "0".
    return t.size() == 1 ? QLatin1Char('0') + t : t;
}

QString AddCodeText(const QVariant &v)
{
    const QString t = trimmedText(v);
    // A single zero is added to two-character codes; "5" and "" stay as they are.
    return t.size() == 2 ? QLatin1Char('0') + t : t;
}

QString CodeText(const QVariant &v)
{
    return trimmedText(v);
}

} // namespace outpatient
