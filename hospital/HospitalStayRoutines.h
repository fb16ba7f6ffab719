// The hospital stay's checks and writes over the data module's run-time stay
// datasets, without widgets: the new stay's defaults, the save's checks and
// questions in their order, its writes in one transaction with the transfer
// continuation and the patient's marks, the cancel of a new stay and the
// delete of a stay. The stay card (TStacionarFM) shows what these decide.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; }

namespace hospital {

// TStacionarFM.EditState.
enum StayEditState : int { StayAdding = 0, StayEditing = 1, StayBrowsing = 2 };

// The card's pages a refusal may show.
// Covid: the page "Ковид" with a new COVID drug row.
enum class StayPage { Unchanged, Admission, Treatment, Discharge, Covid };

// Where a refused save sends the user: the control (by its name) and its
// page, after the card's box says `message` (none when the user declined a
// question): captioned "Ошибка", or with `titleCaption` by the
// application's title, with the error icon or none.
struct StayRefusal
{
    QString focus;
    StayPage page = StayPage::Unchanged;
    QString message;
    bool errorIcon = false;
    bool titleCaption = false;
};

// A question of the save's checks to the user: true for "Да"; `yesByDefault`
// names the default button.
using StayQuestion = std::function<bool(const QString &question, bool yesByDefault)>;

// The patient's age at a date: a number and its unit (0 days, 1 months, 2 years).
struct StayAge
{
    int number = 0;
    int unit = 0;
};

// What the save reads from the card besides the stay row.
struct StaySaveFacts
{
    QDate today = QDate::currentDate();
    QString departmentName;  // the name label beside the department
};

class HospitalStayRoutines
{
public:
    explicit HospitalStayRoutines(TDatamod &dm);

    platform::db::ClientDataSet &Stays() const;          // FcdsStac
    platform::db::ClientDataSet &Operations() const;     // FcdsStacOper
    platform::db::ClientDataSet &Complications() const;  // FcdsStacOperDiffs
    platform::db::ClientDataSet &Oncology() const;       // FcdsStacServ
    platform::db::ClientDataSet &Intolerance() const;    // FcdsDrugIntolerance
    platform::db::ClientDataSet &Covid() const;          // FcdsCov

    // A trauma diagnosis begins with "S" or "T".
    static bool IsTraumaDiagnosis(const QString &mkb);
    // An ICD-10 field's code: trimmed, a trailing "." removed ("." alone is empty).
    static QString IcdCode(const QString &text);
    // Month and year modulo 100, two digits each ("0924").
    static QString SettlementPeriodOf(const QDate &discharge);
    // Nothing when the birth date is unknown.
    static std::optional<StayAge> AgeAtDate(const QDate &birthday, const QDate &date);

    // One more than the largest stored case history number that is a whole
    // number; empty when there is none.
    QString ProposeHistoryNumber();
    // Appends a stay to the stay dataset with every default of a new stay.
    void AppendStay();
    // Nulls the current stay's trauma kind (posting it when the row was browsing).
    void ClearTraumaCode();

    // The save's checks in their order, its questions put to `ask`; nothing
    // when the stay may be written, else the refusal for the card to say.
    std::optional<StayRefusal> CheckStay(StayEditState state, const StayQuestion &ask,
                                         const StaySaveFacts &facts = {});
    // The writes of the save, in one transaction: the stay's dependent rows,
    // the stay, a transfer's continuation, the patient's hospital flag and
    // death mark. Not written: nothing is, every dataset keeps its pending
    // changes, the stay row back in editing, and the error's text comes back
    // for the card's box.
    platform::db::ApplyResult WriteStay(StayEditState state, const QDate &today = QDate::currentDate());

    // Complications of the operation left are written, then those of the
    // current operation read.
    void OperationScrolled();
    // Undoes the stay being added or edited; a new stay's operations,
    // complications and oncology rows go with it.
    void CancelStay(StayEditState state);
    // Deletes the current stay with its complications, oncology rows,
    // operations, COVID drug rows and implants, in one transaction; refused:
    // nothing deleted, the error's text for the card's box.
    platform::db::ApplyResult DeleteStay();

private:
    std::optional<StayRefusal> checkDates(const StaySaveFacts &facts, const StayQuestion &ask);
    std::optional<StayRefusal> checkOverlap(StayEditState state, const StayQuestion &ask);
    std::optional<StayRefusal> checkVitals();
    std::optional<StayRefusal> checkRequired(const StaySaveFacts &facts, const StayQuestion &ask);
    std::optional<StayRefusal> askCovidBlock(const StayQuestion &ask);
    void createContinuation(const QDate &today);
    void markPatient(const QDate &today);
    void referralFromLastVisit();

    TDatamod &m_dm;
};

} // namespace hospital
