// The price of a hospital stay in the hospital registry: the department
// tariff first, then the clinical-statistical group (KSG) of the case from
// its scheme codes or by the grouping criteria, the fund's base rate and
// coefficients, the cost of the case, reduced for short and interrupted
// cases, and on request the price written back into the stay. Group prices
// exist for discharges in the grouping years "23" and "24" only; any other
// stay keeps its department tariff.
#pragma once

#include "core/KsgPricing.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class KsgGrouping;
class TDatamod;
namespace platform::db { class ClientDataSet; }

namespace registries {

// The fund's code lists and the cost formula live in core beside the
// grouping; the stay card's case cost uses them too.
using ::AntimicrobialGroup;
using ::CaseCost;
using ::FixedSchemeGroup;
using ::GroupPaidInFull;
using ::GroupWithoutLevelCoefficient;

// ---- One stay -----------------------------------------------------------------

// What the pricing reads of a stay (the STACIONAR row joined with its
// patient) and of the record being filled.
struct StayCase
{
    int idh = 0;
    QString diagnosis;                  // MKB_MAIN
    QString accompanying;               // MKB_ACC1, upper-cased
    QString complication;               // MKB_ACC2, upper-cased
    std::optional<QString> mkbAcc2, mkbAcc3, standart;
    int traumaKod = 0;
    QString iskVent, schmLek, codVmp;
    QString vmpGr;                      // VMP_GR as text, empty when null
    int otdel = 0;
    int careKind = 1;                   // HELPKIND, above 1 taken as 2
    QDate enter, leaveOut, birthday;
    int sex = 2;                        // 1 "Мужской", else 2
    int totalDlit = 0, bedDays = 0, result = 0;
    double kus = 0;
    std::optional<double> kck;          // null: computed
    // Per record.
    int doubleGroupMark = 0;
    bool admission = false;             // the department is an admission department
    int admissionDepartment = 0;        // the run's admission department code
    int recordDlit = 0;                 // the record's DLIT
    QString mainService;                // the record's OPER_OSN

    // TOTAL_DLIT when not 0 and the mark is 0, else BED_DAYS.
    int Duration() const;
    // The two-digit discharge year ("23"); empty without a discharge date.
    QString YearTag() const;
};

// The stay's columns from a row of the hospital selection. The per-record
// values are left for the record to set.
StayCase StayCaseOf(const platform::db::ClientDataSet &stay);

// What the pricing gives the record and the write-back.
struct StayPrice
{
    double sum1 = 0;                    // SUM1
    QString group;                      // "0" when none after the cost
    std::optional<QString> shrm, mkb3, mkb4, mkb5, ds0;
    std::optional<int> otkaz;
    std::optional<QString> ksg;         // the record's KSG when written
    double kz = 0, bst = 0, ktd = 0, kus = 0, kck = 0, kuz = 0, uk = 1;
    double diagnosisCoefficient = 0;
    bool pricedByGroup = false;
};

class HospitalPricing
{
public:
    HospitalPricing(TDatamod &dm, KsgGrouping &ksg);
    ~HospitalPricing();

    // The department tariff of the stay (the record's first SUM1).
    double DepartmentTariff(const StayCase &stay);
    // The group and price; `antimicrobialState` (0, 1, 2) is the run's and
    // moves on as the second record of an antimicrobial case requires.
    // `out` holds what was settled so far also when an error propagates.
    void Price(const StayCase &stay, double departmentTariff, int &antimicrobialState, StayPrice &out);
    // The price, group and coefficients stored in the stay's row.
    void StoreBack(int idh, const StayPrice &price);

    // The discharge years ("22", "25") the grouping had no rules for, in
    // the order met.
    const QStringList &RefusedYears() const { return m_refusedYears; }

private:
    QString determine(const StayCase &stay, const QString &diagnosis, const QString &service, int years, int days);
    QString byScheme(const StayCase &stay, const QString &scheme);
    std::optional<double> groupCoefficient(const QString &group, const StayCase &stay);
    std::optional<double> rate(const QString &kind, int otd, const QDate &discharge);
    double levelCoefficient(const StayCase &stay, const QString &group, const QString &year);
    std::optional<int> schemeDays(const QString &scheme);
    void refused(const QString &year);

    TDatamod &m_dm;
    KsgGrouping &m_ksg;
    std::unique_ptr<platform::db::ClientDataSet> m_query;
    QStringList m_refusedYears;
};

} // namespace registries
