// The sick-leave documents' rules without widgets: the release period and its
// day count, the care section filled from the representative, the doctor's
// short name, the save checks in their order, and the print's cell texts.
#pragma once

#include <QDate>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace outpatient {

// Thrown by the date-word routines on a text that is not "DD.MM.YYYY".
class BadDateText : public std::runtime_error
{
public:
    explicit BadDateText(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The genitive month name of "DD.MM.YYYY" ("05.03.2024" gives "марта").
QString MonthNameOfDate(const QString &dateText);
// The ordinal day word of "DD.MM.YYYY" ("23.01.2024" gives "двадцать третье").
QString DayWordOfDate(const QString &dateText);

// Whole days between the two dates, whichever comes first, plus one; empty
// unless both are valid.
std::optional<int> ReleaseDays(const QDate &from, const QDate &to);
// "Дней-N", or empty when a date is missing.
QString DaysLabelText(const QDate &from, const QDate &to);

// Only a-z turn into capitals; Cyrillic letters stay as stored.
QString LatinCapitals(const QString &text);
// "Петров", "Иван", "Сергеевич" give "Петров ИС".
QString DoctorShortName(const QString &last, const QString &first, const QString &middle);
// The remembered chair as stored in PREDVK: "7.0" counts as no name.
QString ChairFromStored(const QString &stored);

inline constexpr int kClosedCode = 1;
inline constexpr int kContinuedCode = 2;
bool IsCareReason(int kodMain);

// The age of the person cared for at the issue date: months below one year,
// else years; the text has a leading "0" below 10.
struct CareAge
{
    bool months = false;
    QString text;
};
CareAge CareAgeAt(const QDate &birthday, const QDate &issue);
// The kinship code from the representative's KIN_DEGREE and sex; nullopt
// leaves the kinship as it was.
std::optional<int> KinshipOf(const QString &kinDegree, const QString &kinPolp);

// What a save checks, read from the row and the window.
struct HospListDraft
{
    int bs = 0; // 0 certificate, 1 sick note
    QString number;
    QDate issued;
    QVariant reason;
    bool partTime = false;
    QString workPlace;
    QString mainNumber;
    QVariant closed;
    QDate releasedTo;
    QDate workBegin;
};
struct SaveProblem
{
    QString message;
    QString control; // the object name to focus
};
// The checks that need no database, in the window's order; the number's
// duplicate test comes between the first and the second and is the caller's.
std::optional<SaveProblem> NumberProblem(const HospListDraft &d);
std::optional<SaveProblem> FieldsProblem(const HospListDraft &d);
QString DuplicateNumberText(const QString &last, const QString &first, const QString &middle);

// The print's padded codes.
QString TwoDigitCode(const QVariant &v);   // reasons, change code, years, months: "5" gives "05"
QString AddCodeText(const QVariant &v);    // "17" gives "017"
QString CodeText(const QVariant &v);       // as stored, empty when null

} // namespace outpatient
