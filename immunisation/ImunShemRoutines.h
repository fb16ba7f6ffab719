// The writes of the scheme editor and its dialogs: a step inserted or
// updated with its values bound (what the boxes hold never becomes part of
// the statement), a step moved, and the rows its dialogs add (an interval,
// a preparation of a complex, a stop diagnosis, a risk-group crossing).
// They run in the connection's open transaction (a dialog's), else in one
// of their own, and throw platform::db::Error when the database refuses.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; }

// A day box's text as the value written for it: NULL for an empty text or
// "0" (so an age of 0 is stored as NULL), otherwise the number it spells;
// nullopt when the text is not a number.
std::optional<QVariant> DayBoxValue(const QString &text);

// The values of one step as the step panel gives them.
struct StepValues
{
    QVariant minAge, maxAge;       // MIN_TO_A, MAX_TO_A
    QVariant kind;                 // ID_VID
    int endCmp = 0;                // the transition's target step, 0 for none
    int loop = 0;
    QVariant loopLength;           // LOOP_LENGTH
    QVariant endCmpDays;           // END_CMP_DAYS
    QVariant maxLoopLength;        // MAX_LOOP_LENGTH
    int relatedNext = 0;
    int isEnd = 0;
    bool dropNilResult = false;
};

class ImunShemRoutines
{
public:
    explicit ImunShemRoutines(TDatamod &dm) : m_dm(dm) {}

    // The key of a new step: the highest in the table plus 1 (1 for none).
    int NewStepKey();
    // A new step of the complex (IS_PLAN 1); the database gives its position.
    void InsertStep(int ids, int complex, const StepValues &values);
    // The step's columns the panel edits, as the step list's current row
    // holds them: what UpdateStep compares with.
    static QVariantMap StepAsRead(const platform::db::ClientDataSet &steps);
    // Writes the step only while the stored one still holds `read`; else
    // throws an UpdateConflict with StepChangedText() or StepGoneText().
    void UpdateStep(int ids, const StepValues &values, const QVariantMap &read);
    static const QString &StepChangedText();
    static const QString &StepGoneText();
    // One position up (-1) or down (1); false when the step stays.
    bool MoveStep(int ids, int complex, int direction);

    void AddStepPeriod(int ids);
    void AddComplexPreparation(int preparation, int complex);
    void AddStopCondition(int complex, int diagnosis);
    void AddGroupCrossing(int groupKod, int ids);

private:
    TDatamod &m_dm;
};
