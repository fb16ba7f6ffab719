// The cost of a hospital case for the fund, as the stay card prices it: the
// department tariff, then (outside the reception department and high-tech
// care) the clinical-statistical group with its base rate and coefficients,
// reduced for interrupted cases. Windowless: the card gathers the case from
// its row and edits and writes the result back.
//
// Kept apart from the hospital registry's pricing where the card differs:
// the "S" criterion kind only for main service "A25.30.036.001", the level
// and complexity coefficients typed in the card win, the transfer split of
// maternity departments, the reception tariff of one-day stays, no
// antimicrobial state, no KUZ, and the summary line.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

class KsgGrouping;
namespace platform::db { class Connection; }

namespace hospital {

struct CaseInput
{
    int idh = 0;
    QDate enter, leaveOut, birthday;
    int sex = 2;                     // 1 male, 2 female
    int otdel = 0;
    std::optional<int> otdFrom;
    int helpKind = 0;                // HELPKIND
    int bedDays = 0, totalDlit = 0, result = 0;
    // Trimmed, without a trailing ".".
    QString mkbMain, mkbAcc1, mkbAcc2;
    int vmpGr = 0;                   // VMP_GR, 0 for null
    QString codVmp, iskVent, schmLek;
    QString kusText, kckText;        // as typed in the card
    QString departmentName;          // the card's department label
    QString periodText;              // PERIOD_R as typed
    // Of the operations: the last main one's service and score, and the
    // service of the grid's current row.
    QString mainService, shrm, currentService;

    // HELPKIND with 31 read as 2.
    int TariffKind() const { return helpKind == 31 ? 2 : helpKind; }
    int V006() const { return helpKind < 2 ? 1 : 2; }
};

struct TariffPrice
{
    double cost = 0;
    int transferSplitMode = 0;
    bool ksgZero = false;            // a high-tech care group: KSG "0"
};

// Steps of the department tariff.
TariffPrice StayTariff(platform::db::Connection &c, const CaseInput &in);

// Whether the group is priced at all: not in the reception department, no
// high-tech care kind.
bool GroupPricingApplies(const CaseInput &in);

struct GroupPrice
{
    QString ksg = QStringLiteral("0");
    double kz = 0, bst = 0, ktd = 1, kus = 1, kup = 1, kck = 0, dzp = 0;
    // Above 0 when a group cost replaces the tariff.
    double cost = 0;
    double factor = 1;
    // The summary; empty when no group cost was shown.
    QString summary;
    // The discharge year tag the grouping had no rules for, or empty.
    QString refusedYear;
};

// The group, its coefficients and cost. Sets KsgTariffYear,
// KsgCriterionKind, KsgOperationScheme and KsgWageShare. Database failures
// propagate.
GroupPrice StayGroupPrice(platform::db::Connection &c, KsgGrouping &ksg, const CaseInput &in,
                          int transferSplitMode);

// A number in its shortest form with the decimal comma ("1,2", "31500").
QString CommaNumber(double value);

} // namespace hospital
