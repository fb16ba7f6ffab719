// The pregnancy risk score's rules, without widgets. The card keeps the score
// (SUM_BAL) as a running total: each change of a scored input adds or
// subtracts its points at once, and the total is stored as it stands; it is
// never recomputed from the stored columns. The card window (TfmPreg) calls
// these with what its fields held on entry (EntryValue) and what they hold
// now, and adds the result to SUM_BAL.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class PregnancyScore
{
public:
    // A risk factor marked by a check box: its column stores `points` when
    // ticked and 0 when not.
    struct Factor
    {
        const char *column;
        const char *caption;
        int points;
    };
    // The 29 scored boxes, in the order of the window (the social and
    // biological page first, then the obstetric one).
    static const std::vector<Factor> &ScoredFactors();
    // The boxes of the card that are plain yes/no marks (1 or 0) and never
    // change the score, with their captions.
    static const std::vector<Factor> &PlainFactors();

    // Whole years between the birth date and `today`: the integer part of
    // the days between them divided by 365.25. A missing date reads as the
    // earliest date (30.12.1899), so it counts as very old.
    static int WholeYears(const QDate &birth, const QDate &today);
    // Under 20: 2; 20 to 29: 0; 30 to 34: 2; 35 to 39: 3; 40 and over: 4.
    static int AgeTerm(int years);
    // The age term of a new card.
    static int AgeTermAt(const QDate &birth, const QDate &today);

    // A scored box toggled by the user, by its new state.
    static int BoxDelta(int points, bool nowTicked);

    // The mother's height: 150 cm or less scores 2. `entryValue` is the
    // height the field showed on entry (0 when empty); `height` the value
    // written (nullopt when emptied). Emptying a height that scored takes
    // its 2 points back.
    static int HeightDelta(int entryValue, std::optional<int> height);
    // The extragenital points: the new value (0 when empty) less the one on
    // entry.
    static int ExtragenitalDelta(int entryValue, std::optional<int> value);

    // Marital status: "Одинокая" (3) scores 1. On entry: 1 when the status
    // is 3, else 0.
    static constexpr int kSingle = 3;
    static int MaritalEntryValue(std::optional<int> married);
    static int MaritalDelta(int entryValue, int chosen);

    // The father's age: 40 years or more scores 2. On entry: 2 when the date
    // is there and gives 40 or more, else 0. A date emptied after it scored
    // takes its 2 points back.
    static int FatherEntryValue(const QDate &fatherBirth, const QDate &today);
    static int FatherDelta(int entryValue, const QDate &fatherBirth, const QDate &today);

    // The doctor's label beside the card's doctor code: the speciality, a
    // blank and the surname; then a blank and the first name's initial when
    // there is a first name; then a point, the middle name's initial and a
    // point when there is a middle name ("Терапевт Иванова М.П.", without a
    // middle name "Терапевт Иванова М").
    static QString DoctorLabel(const QString &speciality, const QString &lastName, const QString &firstName,
                               const QString &middleName);
};
