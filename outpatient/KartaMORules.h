// The minors' preventive-examination card's rules that need no window: its
// examination lines and hormone tests, the lists' codes, the settlement
// period, the save's checks and the print's cells.
#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace platform::sheet { class Workbook; }

namespace outpatient {

// One line of the standard list: its date column, with the doctor ("K") and
// clinic ("L") columns named after it.
struct ExamLine
{
    const char *label;
    const char *service;
    const char *column;
};
extern const QList<ExamLine> kExamLines;   // 34: 12 examinations, 4 screenings, 18 analyses
extern const QList<ExamLine> kHormoneTests; // 12, one doctor GORMONK and clinic GORMONL

using CodeList = QList<QPair<int, QString>>;
extern const CodeList kExamKinds, kExamStages, kInstitutions, kExamResults, kHealthGroups, kSportGroups,
    kDispensaryGroups, kVaccinations, kRehabilitations, kReferralKinds, kInvestigationKinds;

// "MMYY" of the date (05.03.2024 gives "0324"); empty for no date.
QString SettlementPeriod(const QDate &date);

// What the save checks, as the card holds it (null: not chosen).
struct KartaMODraft
{
    QVariant kind, institution, start, end, pediatr, healthGroup, stage, result;
    QVariant referralKind[3], investigation[3], bedProfile[3];
    QString period;
};
// The first refusal: its text, the page shown (0 examinations, 1 results,
// -1 unchanged) and the control focused.
struct KartaMOProblem
{
    QString message;
    int page = -1;
    QString control;
};
std::optional<KartaMOProblem> SaveProblem(const KartaMODraft &card);

// The print's cells from row 21 on; `card` and `patient` give a column's
// value (null when none), `address` is the main window's full address and
// `clinic` the current clinic's short name, full name and legal address.
struct KartaMOPrintSource
{
    std::function<QVariant(const QString &column)> card;
    std::function<QVariant(const QString &column)> patient;
    QString address;
    QString clinicShort, clinicFull, clinicAddress;
    QDate today;
};
void FillKartaMOPrint(platform::sheet::Workbook &book, const KartaMOPrintSource &source);

} // namespace outpatient
