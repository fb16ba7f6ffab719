// The service code and the price of an outpatient registry record: the
// services of a visit (sent elsewhere, consultations), the number of visits
// of a treatment case, the tariff of care for the doctor's speciality valid
// at the visit date (TARIF) and the price of the case's service in the price
// list of services (TARIFUSL), with the fall-back to any clinic's base price.
#pragma once

#include "platform/db/Params.h"
#include "platform/db/Value.h"
#include "registries/OutpatientRules.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class TDatamod;
namespace platform::db { class ClientDataSet; }

namespace registries {

// Integer keys read a batch at a time through one prepared "in (?,…)": every
// batch has KeyBatchSize keys, the last one padded with its own last key, so
// the statement text never changes and is prepared once per run (a list of
// literals is parsed and planned afresh for each batch, and costs more than
// the rows it reads). The engine reads short lists faster per key than long
// ones (measured: 20 keys about twice as fast as 100).
inline constexpr int KeyBatchSize = 20;
QList<QList<int>> KeyBatches(const QList<int> &keys);
QString KeyPlaceholders();  // ":K0,:K1,…" for one batch
void BindKeys(platform::db::ClientDataSet &ds, const QList<int> &batch);
platform::db::Params KeyParams(const QList<int> &batch);

// How a set of keys is read: runs of near keys (at least half of the keys
// between their first and last one wanted) as ranges, which the engine
// reads through its index several times faster than the same keys listed,
// and the scattered rest in batches. A range also gives the rows of the
// keys in its gaps, which the reader skips.
struct KeyReads
{
    QList<std::pair<int, int>> ranges;  // first and last key, both included
    QList<QList<int>> batches;          // KeyBatches of the other keys
};
KeyReads PlanKeyReads(QList<int> keys);

// Keys read ahead. Those of a month's selection mostly lie close together:
// they are then found by their place in a bitmap of their span, faster
// than in a hash of tens of thousands; keys far from the others are hashed.
class KeySet
{
public:
    void insert(const QList<int> &keys);
    bool contains(int key) const
    {
        const qint64 i = qint64(key) - m_first;
        if (i >= 0 && i < qint64(m_bits.size()))
            return m_bits[size_t(i)];
        return !m_other.isEmpty() && m_other.contains(key);
    }

private:
    qint64 m_first = 0;
    std::vector<bool> m_bits;
    QSet<int> m_other;
};

// The run's two ad-hoc queries on the main connection: the services of a
// visit and the price list on the data module's RegistryQuery, the visit
// count of a case on its AdHocQuery. Each is made on first use; both are
// freed (the fields back to empty) when this goes.
class OutpatientQueries : public VisitServiceLookup
{
public:
    explicit OutpatientQueries(TDatamod &dm);
    ~OutpatientQueries() override;
    OutpatientQueries(const OutpatientQueries &) = delete;
    OutpatientQueries &operator=(const OutpatientQueries &) = delete;

    // Reads the services of these visits and the visit counts of every
    // case of these patients in a few statements; the look-ups below answer
    // for them from memory.
    void Preload(const QList<int> &visits, const QList<int> &patients);

    std::optional<QString> DirectedService(int idv) override;
    std::optional<QString> ConsultationService(int idv) override;
    // The patient's visits of the case by doctors of the profession.
    int CaseVisitCount(int patientId, int handleId, int profession);
    // PRICE of the newest row of the clinic's price list of `kind` valid at `date`.
    std::optional<platform::db::Numeric> ListPrice(const QString &code, int kind, int lpu, const QDate &date);
    // The newest BASE_PRICE above 0 of any clinic and price list valid at `date`.
    std::optional<platform::db::Numeric> BasePrice(const QString &code, const QDate &date);

    // The rows of a tariff-of-care statement on sdsTemp (newest first):
    // PRICE, MTR, MKB1. Nothing writes the tariffs during a run, so each
    // distinct statement and parameters is read once.
    struct TariffRow
    {
        platform::db::Numeric price{0, 2}, mtr{0, 2};
        QString mkb1;
    };
    const QList<TariffRow> &Tariffs(const QString &sql, int spec, std::optional<int> vidpa, const QDate &date);

private:
    platform::db::ClientDataSet &services();
    platform::db::ClientDataSet &counts();
    std::optional<QString> firstService(const QString &sql, int idv);

    struct CaseKey
    {
        int patient = 0, handle = 0, profession = 0;
        auto operator<=>(const CaseKey &) const = default;
        friend size_t qHash(const CaseKey &k, size_t seed = 0) { return qHashMulti(seed, k.patient, k.handle, k.profession); }
    };

    TDatamod &m_dm;
    // The counts read ahead, sorted; the counts the case statement gave.
    std::vector<std::pair<CaseKey, int>> m_caseCounts;
    QHash<CaseKey, int> m_counts;
    std::optional<std::pair<CaseKey, int>> m_lastCount;  // the last found read ahead
    KeySet m_patientsRead;
    KeySet m_visitsRead;
    // The first service of each kind of the visits read ahead, by visit:
    // sorted, searched in the records' order.
    using VisitServices = std::vector<std::pair<int, QString>>;
    static const QString *serviceOf(const VisitServices &services, int idv);
    VisitServices m_directed, m_consultations;
    struct TariffKey
    {
        QString sql;
        int spec = 0;
        std::optional<int> vidpa;
        qint64 day = 0;
        bool operator==(const TariffKey &) const = default;
        friend size_t qHash(const TariffKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.spec, k.vidpa.value_or(-1), k.day, k.sql.size());
        }
    };
    QHash<TariffKey, QList<TariffRow>> m_tariffs;
    // A price list's (kind, clinic) or the base prices (kind -1), by code and day.
    struct PriceKey
    {
        QString code;
        int kind = 0, lpu = 0;
        qint64 day = 0;
        bool operator==(const PriceKey &) const = default;
        friend size_t qHash(const PriceKey &k, size_t seed = 0) { return qHashMulti(seed, k.code, k.kind, k.lpu, k.day); }
    };
    QHash<PriceKey, std::optional<platform::db::Numeric>> m_prices;
};

// The visit as the pricing reads it.
struct PricedVisit
{
    int patientId = 0;
    int handleId = 0;
    int purpose = 0;
    int extrHelp = 0;
    QDate date;            // DATE_VISIT
    QString mkb1;          // the record's MKB1
};

struct CareTariff
{
    platform::db::Numeric sum1{0, 2}; // 0 when no tariff was found
    QString vidtar;                    // "tarifs" for a price above 0
};

struct ServicePrice
{
    QString code;          // the case's service code, " ОБР" appended for a case of several visits
    bool priced = false;   // the sums below replace the tariff of care
    platform::db::Numeric sum1{0, 2}, sumDopf{0, 2}, fullSum{0, 2};
};

class OutpatientPricing
{
public:
    OutpatientPricing(TDatamod &dm, OutpatientQueries &queries, const OutpatientRunFlags &run)
        : m_dm(dm), m_queries(queries), m_run(run)
    {
    }

    // SUM1 and VIDTAR by the tariff of care (read on sdsTemp).
    CareTariff TariffOfCare(int profession, const PricedVisit &visit);
    // The joined service of the row when it names the record's service.
    std::optional<QString> JoinedServiceCode(int profession, const QString &joined) const;
    // Whether the record is priced by its service (after the tariff of care).
    bool PricesByService() const;
    // The case code and its price; `rezult` is the record's REZULT, `lpu`
    // its clinic.
    ServicePrice PriceService(const QString &code, int profession, const PricedVisit &visit, int lpu, int rezult);

private:
    TDatamod &m_dm;
    OutpatientQueries &m_queries;
    const OutpatientRunFlags &m_run;
};

} // namespace registries
