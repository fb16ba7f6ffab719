// The dispanserisation plan of the attached adults: the plan year and its
// age rules, the marks of the patient list (the year's contingent, the
// veterans, the stool-test and mammography lists), the state of the year's
// examination cards, the contingent by birth years and the dispensary
// groups. The list walks change cdsPatient's rows in place and write each
// changed row at once, comparing the marks as they were read, in one
// transaction of their own that keeps other commands out while it runs.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QString>

#include <optional>

class TDatamod;
class InsuredRefreshHost;

namespace platform::db {
class ClientDataSet;
}

class PlanningRoutines
{
public:
    explicit PlanningRoutines(TDatamod &dm) : m_dm(dm) {}

    // The current year, the next one in November and December.
    static int PlanYear(const QDate &today);
    // "1" to "4" for a month 1 to 12.
    static QString BirthQuarter(int month);
    // Ages that get the dispanserisation: 18 to 39 every third year, and 40 on.
    static bool IsDispanserisationAge(int age);
    // The age label's green ages: 21, 24, ..., 99.
    static bool IsCheckupAge(int age);

    struct PreviousExam
    {
        QDate begin, end;
        QString kind; // "ДОГВН", "Профосмотр" or empty
    };
    // The patient's examination card of the year before the plan year.
    std::optional<PreviousExam> ReadPreviousExam(int patientId, int planYear);

    enum class Marking { Contingent, Veterans, StoolTest, Mammography };
    struct MarkingResult
    {
        bool ok = true;
        int dispanserisation = 0; // the contingent's ДОГВН rows
        int examination = 0;      // the contingent's ПМО rows
        int count = 0;            // the other lists' count
        QString message;          // the closing message
        QString error;            // a failed write's text for the error box
    };
    // Walks cdsPatient as loaded and filtered with its handlers detached and
    // puts them back, also after an error; the current row is kept. A
    // failed write undoes the walk's writes and rows, ok is false and error
    // the text for the window's error box. The writes below show no box
    // either: a failure's text comes back.
    MarkingResult MarkPatientList(Marking marking, int planYear, InsuredRefreshHost *host = nullptr);

    // The year's closed examination cards into their patients' result and
    // dates, in one transaction that reads the cards and the patients'
    // three columns first: a patient is written only while he still holds
    // them, so a plan panel saved on another desk meanwhile is kept. Not
    // written when the write failed. `cards` gets the number of cards
    // found; the message is the closing one, with the patients left.
    struct ExaminationsApplied : platform::db::ApplyResult
    {
        int changedElsewhere = 0; // patients left as changed on another desk
        QString message;
    };
    ExaminationsApplied ApplyCurrentExaminations(int year, int *cards = nullptr, InsuredRefreshHost *host = nullptr);
    // WORK_CONDITION6 := year for the clinic's patients aged 21, 24, ..., 96 in it.
    platform::db::ApplyResult MarkContingentByBirthYears(int year);
    // IS_RKV from the open dispensary records, step by step of the code
    // ranges (a later step wins); `select` is the window's shared query.
    platform::db::ApplyResult SetDispensaryGroups(platform::db::ClientDataSet &select);

private:
    TDatamod &m_dm;
};
