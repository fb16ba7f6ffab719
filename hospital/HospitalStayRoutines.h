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
namespace platform::db { class ClientDataSet; class Connection; }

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

    // The number the save of a new stay would draw: one more than the last
    // case history number of the series (routines::NumberSeries, made from
    // the largest stored whole number); empty while none is stored.
    QString ProposeHistoryNumber();
    // The series' next case history number, drawn in the connection's
    // current transaction under the series' lock (the save's own draw).
    static qint64 DrawHistoryNumber(platform::db::Connection &connection);
    // The series' lock, which the check of a typed number takes.
    static void LockHistoryNumbers(platform::db::Connection &connection);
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
    // A new stay whose case history number is still the one proposed takes
    // the series' next number, drawn at the write under the series' lock,
    // and the row shows it. A number typed is held against the stored stays
    // of the year under that lock: one another desk has stored since the
    // checks is put to `ask` ("…уже есть! Сохранить?") once the transaction
    // is over, and written on "Да"; on "Нет" nothing is written and no text
    // comes back.
    platform::db::ApplyResult WriteStay(StayEditState state, const QDate &today = QDate::currentDate(),
                                        const StayQuestion &ask = {});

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
    platform::db::ApplyResult writeStayOnce(StayEditState state, const QDate &today, bool &duplicateNumber);
    // Draws or holds the new or changed stay's case history number; true
    // when a typed number is stored already and was not accepted.
    bool numberStay(StayEditState state, const QDate &today);
    bool duplicateHistoryNumber(const QDate &today);

    TDatamod &m_dm;
    QString m_proposedHistory;   // proposed with the new stay
    QString m_acceptedDuplicate; // a stored number the user chose to give again
};

} // namespace hospital
