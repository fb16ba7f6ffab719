// The rules of the emergency-calls window without its widgets: the lists of
// the call card, times and intervals, the age at a date, the save's checks
// in their order, the year's next number, the price and the placement of
// the window in StatVellor.INI.
#pragma once

#include <QDate>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <vector>

class TDatamod;
namespace platform::text { class IniFile; }

namespace ambulance {

// The panel's lists; each stores the item's text exactly as shown, except
// the age unit and the kind of help, which store positions.
namespace lists {
extern const QStringList CallParam, PlaceCall, Target, LaterReason, CallType, Trauma, Difficulties, Eff,
    HowToCar, WhatToDo, Effect, Result, StaffSpec, PolicyKind, AgeUnit, HelpKind;
}

enum AgeUnit { AgeNone = -1, AgeDays = 0, AgeMonths = 1, AgeYears = 2 };

// Results that carry the patient away (a transport is required) and the one
// that rules a transport out.
inline constexpr int kResultToTrauma = 2, kResultToClinic = 3, kResultOutpatient = 0;
inline const QString kResultToClinicText = QStringLiteral("Доставлен в ЛПУ");
inline const QString kNoComplicationEffect = QStringLiteral("отсутствие");

// Minutes from `from` to `to` on a 24-hour dial: to − from, or through
// midnight when `to` is earlier.
int intervalMinutes(const QTime &from, const QTime &to);
// "Затрачено": minutes from the call to the end, empty unless the call date
// and both times are there.
std::optional<int> totalTime(const QDate &callDate, const QTime &call, const QTime &end);

struct Age
{
    int value = 0;
    AgeUnit unit = AgeNone;
};
// The age at `date` of someone born on `birth`: days up to 31, months up to
// 366 days, years beyond; none without a birth date.
std::optional<Age> AgeAtDate(const QDate &birth, const QDate &date);
// The age a unit chosen by hand proposes.
int unitDefault(AgeUnit unit);

// The ICD-10 field's text as stored: trimmed, a final point removed, empty
// for the bare mask.
QString storedMkbCode(const QString &fieldText);
// Results after which a call needs no diagnosis.
bool resultNeedsNoDiagnosis(const QString &result);

// Where a failed check puts the focus.
enum class Field {
    CallTime, GoTime, Mo, SaveDate, CallDate, Begin, End, AgeUnit, Doctor, Mkb, Trauma, StaffSpec, HospKod, Eff,
    Difficulties, CallNumber
};

// One step of the save that stops it or asks: a refusal (an error box, with
// the stop icon where `stopIcon`, or a plain message) or a question whose
// No stops the save.
struct Check
{
    enum Kind { Refusal, Plain, Question } kind = Refusal;
    QString text;
    Field focus = Field::CallTime;
    bool stopIcon = false;
    bool noByDefault = false; // questions
};

// The panel as the save reads it.
struct CallCard
{
    bool adding = false;
    QDate callDate, saveDate;
    QTime call, begin, goTime, mo, end;
    QString ageText;
    AgeUnit ageUnit = AgeNone;
    int resultIndex = -1;
    QString result;          // the chosen result's text, empty when none
    QString hospitalCode;
    QString difficulties, eff, trauma, staffSpec;
    QString callNumber;
};

// The checks before the doctor and diagnosis look-ups, in the save's order;
// the window stops at the first refusal and at a question answered No.
std::vector<Check> checksBeforeCodes(const CallCard &card, const QDate &today);
// The checks after them, with the diagnosis as stored and the number the
// add or change started from.
std::vector<Check> checksAfterCodes(const CallCard &card, const QString &mkb, int baseCallNumber);

// The year's highest call number (bound date 01.01 of `today`'s year) plus
// one; 1 when the year has none, nullopt when the query fails. `highest`
// gets the highest number found (0 when none).
std::optional<int> NextCallNumber(TDatamod &dm, const QDate &today, int *highest = nullptr);

// The price of a call: the newest TARIF row of department 92, kind 4 for the
// speciality (when the professions book knows it, else 0) started on or
// before the call date, then speciality 0; 0 without either.
double CallPrice(TDatamod &dm, int speciality, const QDate &callDate);

// The window's placement in "COMMON" of StatVellor.INI.
enum class ShowState { Normal, Minimized, Maximized };
struct Placement
{
    QRect normal;
    ShowState state = ShowState::Normal;
};
ShowState showStateOf(int showCmd);
int showCmdOf(ShowState state);
Placement ReadWindowPlacement(const platform::text::IniFile &ini, const QRect &current, int screenDpi);
void WriteWindowPlacement(platform::text::IniFile &ini, const Placement &placement, int screenDpi);

} // namespace ambulance
