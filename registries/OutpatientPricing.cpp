/*
 * Finds the tariff or the service price of an outpatient visit. OutpatientQueries reads the
 * database and keeps what it has read, and OutpatientPricing picks the tariff or price by
 * profession, registry kind, date and the number of visits in the case. Preload() reads services
 * and visit counts for many visits and patients at once; lookups for keys it has not read fall
 * back to a query of their own. Prices and tariffs are read on first demand and kept by their
 * search key, including the answer that there is none. Two of the datasets hang on the data module
 * and are deleted together with OutpatientQueries.
 */
#include "registries/OutpatientPricing.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QScopeGuard>

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Numeric;

namespace registries {

namespace {

const QString kDirected = QStringLiteral("select IDS,KOD from SERVICES T1 where T1.IDV= :P_IDV and (T1.P_DIRECT=1)");
const QString kConsultation =
    QStringLiteral("select IDS,KOD from SERVICES T1 where T1.IDV= :P_IDV and T1.KOD starting 'B01'");
// The condition on t2 drops visits without a matching doctor, so the left join works like an inner
// one.
const QString kCaseVisits = QStringLiteral(
    "select count (IDV) as countr from VISITS T1 left join doctors t2 on (t1.doctor=t2.id)where "
    "PATIENT_ID= :P_PATIENT_ID and HANDLE_ID= :P_HANDLE_ID and t2.kod_profession= :P_PROFESSION");
// Newest first among the prices not later than the date, so the first row is the one in force:
// with prices from 1 January and 1 March, 15 February takes the January row.
const QString kListPrice = QStringLiteral(
    "select *  from TARIFUSL where COD_USL=:P_CODU and KOD_TAR=:P_KODTAR and LPU=:PLPU and DAT<=:PDAT ORDER BY DAT "
    "desc");
// Looks at neither the clinic nor the price kind, and passes over rows without a positive
// BASE_PRICE.
const QString kBasePrice =
    QStringLiteral("select *  from TARIFUSL where COD_USL=:P_CODU and BASE_PRICE>0 and DAT<=:PDAT ORDER BY DAT desc");

// TariffOfCare() puts 2 (single visit) or 3 (several visits) in place of %1.
const QString kTariffOfCase = QStringLiteral(
    "select *  from TARIF where OTD=99 and WID=4 and SPEC=:P_SPEC and VIDPA=:P_VIDPA and TARIF_TYPE=%1 and "
    "DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariff = QStringLiteral(
    "select *  from TARIF where OTD=99 and WID=4 and SPEC=:P_SPEC and VIDPA=:P_VIDPA and DATEP<=:PDATEP ORDER BY "
    "DATEP desc");
// Has no P_VIDPA parameter, so it must be run without a vidpa; Tariffs() then leaves that
// parameter unbound.
const QString kTariffAnyVisit =
    QStringLiteral("select *  from TARIF where OTD=99 and WID=4 and SPEC=:P_SPEC and DATEP<=:PDATEP ORDER BY DATEP desc");

ClientDataSet *makeQuery(TDatamod &dm)
{
    auto *q = new ClientDataSet(&dm);
    q->SetConnection(&dm.SQLConnection1);
    q->ReadOnly = true;
    return q;
}

// Closes the dataset and replaces its text only if it differs. Parameters must be bound after this
// call, since they belong to the text.
void prepare(ClientDataSet &q, const QString &sql)
{
    if (q.Active())
        q.Close();
    if (q.CommandText() != sql)
        q.SetCommandText(sql);
}

bool dispensaryKind(const QString &kind)
{
    return kind == QLatin1String("a171") || kind == QLatin1String("a172");
}

bool isZero(const Numeric &n) { return n.value == 0; }

// An integer column of the row fetchRaw() left, straight from the client's
// buffer; nullopt for NULL. Other types go through the statement's value.
std::optional<qint64> integerAt(platform::db::Statement &statement, int column)
{
    const platform::db::RawColumn &c = statement.rawColumns()[column];
    const char *row = statement.rawBuffer();
    // The null flag is a short inside the row buffer, and nonzero means NULL. Values are copied
    // out with memcpy because their offsets need not suit the type's alignment.
    short null = 0;
    std::memcpy(&null, row + c.nullOffset, sizeof null);
    if (null)
        return std::nullopt;
    // A scaled column stores its value multiplied by a power of ten, so its raw integer would be
    // wrong here.
    if (c.scale == 0) {
        switch (c.type) {
        case SQL_SHORT: {
            qint16 v;
            std::memcpy(&v, row + c.offset, sizeof v);
            return v;
        }
        case SQL_LONG: {
            qint32 v;
            std::memcpy(&v, row + c.offset, sizeof v);
            return v;
        }
        case SQL_INT64: {
            qint64 v;
            std::memcpy(&v, row + c.offset, sizeof v);
            return v;
        }
        default:
            break;
        }
    }
    const QVariant v = statement.rawValue(column);
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

// Runs `sql` (its "%1" the key condition) over every range and batch of
// the plan, each on its own kept statement, handing each read to `onRows`.
template<typename OnRows>
void readByKeys(platform::db::Connection &connection, const QString &sql, const KeyReads &plan, OnRows onRows)
{
    // The list has exactly KeyBatchSize marks, so one statement serves all batches; this relies on
    // KeyBatches() filling up the last one.
    const QString marks = QStringList(KeyBatchSize, QStringLiteral("?")).join(QLatin1Char(','));
    platform::db::Statement range(connection, sql.arg(QStringLiteral("between ? and ?")));
    platform::db::Statement list(connection, sql.arg(QStringLiteral("in (%1)").arg(marks)));
    // Ranges are read before batches, so rows do not arrive in key order over the whole plan. A
    // range may also bring keys nobody asked for, which onRows has to skip.
    for (const auto &[first, last] : plan.ranges) {
        range.execute(platform::db::Params{first, last});
        onRows(range);
    }
    for (const QList<int> &chunk : plan.batches) {
        list.execute(KeyParams(chunk));
        onRows(list);
    }
}

} // namespace

// Cuts the keys into lists of exactly KeyBatchSize, repeating the last key to fill up the final
// one. With a size of 4, the keys 1 to 6 would give 1,2,3,4 and 5,6,6,6. A repeated key in an SQL
// "in" list returns no row twice. No keys give no batches.
QList<QList<int>> KeyBatches(const QList<int> &keys)
{
    QList<QList<int>> batches;
    for (qsizetype i = 0; i < keys.size(); i += KeyBatchSize) {
        QList<int> batch = keys.mid(i, KeyBatchSize);
        while (batch.size() < KeyBatchSize)
            batch << batch.last();
        batches << batch;
    }
    return batches;
}

// Splits the keys into runs that lie close together, read as ranges, and the rest, read in
// batches. The keys 1,2,4,5,7,8,10,11,50 give the range 1 to 11, as eight keys make a run long
// enough, and 50 goes to a batch.
KeyReads PlanKeyReads(QList<int> keys)
{
    // A gap of one missing key between two wanted ones still reads no more
    // rows than wanted; a range spans at most a few thousand keys.
    constexpr qint64 kGap = 2, kSpan = 4096;
    constexpr qsizetype kRangeKeys = 8;
    std::sort(keys.begin(), keys.end());
    // Duplicates must go, or they would count towards the length of a run and could put a key into
    // two batches.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    KeyReads plan;
    QList<int> scattered;
    for (qsizetype i = 0; i < keys.size();) {
        qsizetype j = i;
        // The differences are taken in 64 bits because two distant int keys could overflow an int.
        // The second test keeps a range within 4096 key values.
        while (j + 1 < keys.size() && qint64(keys[j + 1]) - keys[j] <= kGap && qint64(keys[j + 1]) - keys[i] < kSpan)
            ++j;
        if (j - i + 1 >= kRangeKeys)
            plan.ranges.append({keys[i], keys[j]});
        else
            scattered.append(keys.mid(i, j - i + 1));
        // The next run starts behind this one, so a key lands in exactly one range or batch and
        // its rows are read once.
        i = j + 1;
    }
    plan.batches = KeyBatches(scattered);
    return plan;
}

// Keeps keys as bits in a window starting at m_first, and those outside the window in a hash set.
// Dense keys, the usual result of a close selection, thus need one bit each instead of a hash
// entry.
void KeySet::insert(const QList<int> &keys)
{
    if (keys.isEmpty())
        return;
    // The window is chosen only while the set is empty: moving m_first later would change which
    // key a bit stands for.
    if (m_bits.empty() && m_other.isEmpty()) {
        const auto [low, high] = std::minmax_element(keys.cbegin(), keys.cend());
        const qint64 span = qint64(*high) - *low + 1;
        // The window may be sparse but not without limit: 100 keys may span up to 64 * 100 + 4096
        // = 10496 values. Beyond that no window is made and the keys go to the hash set.
        if (span <= 64 * qint64(keys.size()) + 4096) {
            m_first = *low;
            m_bits.assign(size_t(span), false);
        }
    }
    for (int key : keys) {
        const qint64 i = qint64(key) - m_first;
        // Without a window the size is 0, so this test fails for any key.
        if (i >= 0 && i < qint64(m_bits.size()))
            m_bits[size_t(i)] = true;
        else
            m_other.insert(key);
    }
}

// Gives KeyBatchSize names, so the batch that BindKeys() sets on such a statement must be a full
// one from KeyBatches().
QString KeyPlaceholders()
{
    QStringList names;
    for (int i = 0; i < KeyBatchSize; ++i)
        names << QStringLiteral(":K%1").arg(i);
    return names.join(QLatin1Char(','));
}

// One value per key in list order; the count must match the question marks of the statement.
platform::db::Params KeyParams(const QList<int> &batch)
{
    platform::db::Params params;
    for (int key : batch)
        params.append(key);
    return params;
}

void BindKeys(ClientDataSet &ds, const QList<int> &batch)
{
    // The statement's parameters are K0, K1, … in this order.
    auto &params = ds.Params();
    for (int i = 0; i < batch.size(); ++i)
        params[i].SetAsInteger(batch.at(i));
}

// ---- The run's queries ---------------------------------------------------------

OutpatientQueries::OutpatientQueries(TDatamod &dm) : m_dm(dm) {}

OutpatientQueries::~OutpatientQueries()
{
    delete m_dm.RegistryQuery;
    // The data module outlives this object, and services() and counts() create a dataset only when
    // they find a null pointer.
    m_dm.RegistryQuery = nullptr;
    delete m_dm.AdHocQuery;
    m_dm.AdHocQuery = nullptr;
}

// Created at first use and shared by the service and price lookups. Each of them closes it before
// returning, so results have to be copied out of it first.
ClientDataSet &OutpatientQueries::services()
{
    if (!m_dm.RegistryQuery)
        m_dm.RegistryQuery = makeQuery(m_dm);
    return *m_dm.RegistryQuery;
}

// A dataset apart from services(), so the count statement keeps its text while the other lookups
// change theirs.
ClientDataSet &OutpatientQueries::counts()
{
    if (!m_dm.AdHocQuery)
        m_dm.AdHocQuery = makeQuery(m_dm);
    return *m_dm.AdHocQuery;
}

std::optional<QString> OutpatientQueries::firstService(const QString &sql, int idv)
{
    ClientDataSet &q = services();
    prepare(q, sql);
    q.Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(idv);
    q.Open();
    // Closes the dataset on every way out, including an exception while the field is read.
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return std::nullopt;
    return q.FieldByName(QStringLiteral("KOD")).AsString();
}

// A binary search, so the list must be sorted by visit. The pointer leads into the list and must
// not be kept over a Preload(), which inserts into it.
const QString *OutpatientQueries::serviceOf(const VisitServices &services, int idv)
{
    const auto it = std::lower_bound(services.cbegin(), services.cend(), idv,
                                     [](const std::pair<int, QString> &e, int key) { return e.first < key; });
    return it != services.cend() && it->first == idv ? &it->second : nullptr;
}

std::optional<QString> OutpatientQueries::DirectedService(int idv)
{
    // For a visit already read, absence from the list is the answer: it has no such service, and
    // no query is needed.
    if (m_visitsRead.contains(idv)) {
        const QString *kod = serviceOf(m_directed, idv);
        return kod ? std::optional<QString>(*kod) : std::nullopt;
    }
    return firstService(kDirected, idv);
}

std::optional<QString> OutpatientQueries::ConsultationService(int idv)
{
    if (m_visitsRead.contains(idv)) {
        const QString *kod = serviceOf(m_consultations, idv);
        return kod ? std::optional<QString>(*kod) : std::nullopt;
    }
    return firstService(kConsultation, idv);
}

// May be called repeatedly: visits and patients already read are left out, and the new results are
// joined to the kept ones. The lists must be sorted again before it returns, because the lookups
// search them by halves.
void OutpatientQueries::Preload(const QList<int> &visits, const QList<int> &patients)
{
    m_lastCount.reset();  // the counts grow below
    // Plain statements on the open transaction: these rows are looked at
    // once and need no dataset of their own.
    // A range also reads the services of visits that are not wanted.
    QList<int> wantedKeys;
    for (int idv : visits)
        if (!m_visitsRead.contains(idv))
            wantedKeys << idv;
    KeySet wanted;
    wanted.insert(wantedKeys);
    VisitServices directed, consultations;
    auto readServices = [&](platform::db::Statement &services) {
        while (services.fetchRaw()) {
            const int idv = int(integerAt(services, 0).value_or(0));
            // Drops the services of visits that merely lie inside a range.
            if (!wanted.contains(idv))
                continue;
            const QString kod = services.rawValue(1).toString();
            // A visit's rows come together, the first of each kind kept.
            if (integerAt(services, 2).value_or(0) == 1 && (directed.empty() || directed.back().first != idv))
                directed.emplace_back(idv, kod);
            // A second test rather than an else: a directed service whose code starts with B01
            // belongs in both lists.
            if (kod.startsWith(QLatin1String("B01")) && (consultations.empty() || consultations.back().first != idv))
                consultations.emplace_back(idv, kod);
        }
    };
    // The order makes a visit's services arrive together, lowest IDS first, which the comparison
    // with back() relies on.
    readByKeys(m_dm.SQLConnection1,
               QStringLiteral("select IDV, KOD, P_DIRECT from SERVICES where IDV %1 order by IDV, IDS"),
               PlanKeyReads(wantedKeys), readServices);
    // Marked after the reading, so a failed read does not pass for visits without services. Visits
    // that have none are marked as well.
    m_visitsRead.insert(wantedKeys);
    // These visits were not read before: their services are new.
    for (auto [to, from] : {std::pair(&m_directed, &directed), std::pair(&m_consultations, &consultations)}) {
        to->insert(to->end(), std::make_move_iterator(from->begin()), std::make_move_iterator(from->end()));
        // Needed even after a single read, as the keys of the ranges come before those of the
        // batches. A visit occurs once in a list, so the order of equal elements does not matter.
        std::sort(to->begin(), to->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    // The visits of a case by profession, counted here from every visit of
    // these patients (their key is indexed, the case key is not) and the
    // doctors' professions: what the count statement of a case gives, a
    // visit without a case, a doctor or a profession counting for none.
    QHash<int, int> professions;
    {
        platform::db::Statement doctors(m_dm.SQLConnection1,
                                        QStringLiteral("select ID, KOD_PROFESSION from DOCTORS"));
        doctors.execute();
        while (doctors.fetchRaw()) {
            const QVariant profession = doctors.rawValue(1);
            if (!profession.isNull())
                professions.insert(doctors.rawValue(0).toInt(), profession.toInt());
        }
    }
    wantedKeys.clear();
    for (int p : patients)
        if (!m_patientsRead.contains(p))
            wantedKeys << p;
    wanted = KeySet();
    wanted.insert(wantedKeys);
    std::vector<CaseKey> seen;
    // Just a starting capacity; more visits make the vector grow.
    seen.reserve(size_t(wantedKeys.size()) * 4);
    auto count = [&](platform::db::Statement &caseVisits) {
        while (caseVisits.fetchRaw()) {
            const int patient = int(integerAt(caseVisits, 0).value_or(0));
            const std::optional<qint64> handle = integerAt(caseVisits, 1);
            const std::optional<qint64> doctor = integerAt(caseVisits, 2);
            if (!handle || !doctor || !wanted.contains(patient))
                continue;
            const auto profession = professions.constFind(int(*doctor));
            if (profession == professions.constEnd())
                continue;
            // One entry per visit; equal entries become a count after sorting.
            seen.push_back(CaseKey{patient, int(*handle), *profession});
        }
    };
    // No order is asked for, since the cases are sorted below. Visits would be counted twice if a
    // patient were in two ranges or batches, which PlanKeyReads() rules out.
    readByKeys(m_dm.SQLConnection1,
               QStringLiteral("select PATIENT_ID, HANDLE_ID, DOCTOR from VISITS where PATIENT_ID %1"),
               PlanKeyReads(wantedKeys), count);
    m_patientsRead.insert(wantedKeys);
    // Counted as runs of the sorted cases; these patients' cases are new.
    std::sort(seen.begin(), seen.end());
    // Marks the border between the counts of earlier calls and the new ones appended behind them.
    const size_t before = m_caseCounts.size();
    m_caseCounts.reserve(before + seen.size());
    // Equal neighbours are counted together: the sorted cases A, A, B give A with 2 and B with 1.
    for (size_t i = 0; i < seen.size();) {
        size_t j = i + 1;
        while (j < seen.size() && seen[j] == seen[i])
            ++j;
        m_caseCounts.emplace_back(seen[i], int(j - i));
        i = j;
    }
    // Both parts are sorted by themselves, so a merge is enough to restore the order of the whole.
    if (before > 0)
        std::inplace_merge(m_caseCounts.begin(), m_caseCounts.begin() + qsizetype(before), m_caseCounts.end());
}

// Asks the cheapest source first: the last case found, the preloaded counts, the counts queried
// singly, and at the end the database, whose answer is kept in m_counts.
int OutpatientQueries::CaseVisitCount(int patientId, int handleId, int profession)
{
    const CaseKey key{patientId, handleId, profession};
    // The tariff and the price of a record ask for the same case.
    if (m_lastCount && m_lastCount->first == key)
        return m_lastCount->second;
    // The records come in the selection's order, near cases one after
    // another: a search of the sorted counts stays in the cache.
    if (const auto it = std::lower_bound(m_caseCounts.cbegin(), m_caseCounts.cend(), key,
                                         [](const std::pair<CaseKey, int> &e, const CaseKey &k) { return e.first < k; });
        it != m_caseCounts.cend() && it->first == key) {
        m_lastCount = *it;
        return it->second;
    }
    if (const auto it = m_counts.constFind(key); it != m_counts.constEnd())
        return *it;
    // All visits of this patient have been counted, so a case not found above has no visits of
    // this profession.
    if (m_patientsRead.contains(patientId))
        return 0;
    ClientDataSet &q = counts();
    prepare(q, kCaseVisits);
    q.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(patientId);
    q.Params().ParamByName(QStringLiteral("P_HANDLE_ID")).SetAsInteger(handleId);
    q.Params().ParamByName(QStringLiteral("P_PROFESSION")).SetAsInteger(profession);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    const int visits = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("COUNTR")).AsInteger();
    m_counts.insert(key, visits);
    return visits;
}

// The price to two decimals, or nullopt if the list has none at that date. The absence is kept
// too, so a missing price is asked for once.
std::optional<Numeric> OutpatientQueries::ListPrice(const QString &code, int kind, int lpu, const QDate &date)
{
    const PriceKey key{code, kind, lpu, date.toJulianDay()};
    if (const auto it = m_prices.constFind(key); it != m_prices.constEnd())
        return *it;
    ClientDataSet &q = services();
    prepare(q, kListPrice);
    q.Params().ParamByName(QStringLiteral("P_CODU")).SetAsString(code);
    q.Params().ParamByName(QStringLiteral("P_KODTAR")).SetAsInteger(kind);
    q.Params().ParamByName(QStringLiteral("PLPU")).SetAsInteger(lpu);
    q.Params().ParamByName(QStringLiteral("PDAT")).SetAsDate(date);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    std::optional<Numeric> price;
    if (!q.IsEmpty())
        price = q.FieldByName(QStringLiteral("PRICE")).AsNumeric().rescaled(2);
    m_prices.insert(key, price);
    return price;
}

std::optional<Numeric> OutpatientQueries::BasePrice(const QString &code, const QDate &date)
{
    // The kind -1 keeps base prices apart from list prices in the same cache, as PriceService()
    // asks for list prices with kind 5 or 6.
    const PriceKey key{code, -1, 0, date.toJulianDay()};
    if (const auto it = m_prices.constFind(key); it != m_prices.constEnd())
        return *it;
    ClientDataSet &q = services();
    prepare(q, kBasePrice);
    q.Params().ParamByName(QStringLiteral("P_CODU")).SetAsString(code);
    q.Params().ParamByName(QStringLiteral("PDAT")).SetAsDate(date);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    std::optional<Numeric> price;
    if (!q.IsEmpty())
        price = q.FieldByName(QStringLiteral("BASE_PRICE")).AsNumeric().rescaled(2);
    m_prices.insert(key, price);
    return price;
}

// The rows of a tariff search, newest first as the statements order them. The reference leads into
// the cache, and a later call may insert and move the entries, so the caller must be done with one
// result before asking for the next.
const QList<OutpatientQueries::TariffRow> &OutpatientQueries::Tariffs(const QString &sql, int spec,
                                                                       std::optional<int> vidpa, const QDate &date)
{
    // The statement's text is part of the key because the same specialty and date give different
    // rows under another statement.
    const TariffKey key{sql, spec, vidpa, date.toJulianDay()};
    if (const auto it = m_tariffs.constFind(key); it != m_tariffs.constEnd())
        return *it;
    ClientDataSet &q = *m_dm.sdsTemp;
    prepare(q, sql);
    q.Params().ParamByName(QStringLiteral("P_SPEC")).SetAsInteger(spec);
    if (vidpa)
        q.Params().ParamByName(QStringLiteral("P_VIDPA")).SetAsInteger(*vidpa);
    q.Params().ParamByName(QStringLiteral("PDATEP")).SetAsDate(date);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    QList<TariffRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        TariffRow r;
        r.price = q.FieldByName(QStringLiteral("PRICE")).AsNumeric().rescaled(2);
        r.mtr = q.FieldByName(QStringLiteral("MTR")).AsNumeric().rescaled(2);
        r.mkb1 = q.FieldByName(QStringLiteral("MKB1")).AsString();
        rows << r;
    }
    return *m_tariffs.insert(key, rows);
}

// ---- Pricing -----------------------------------------------------------------

CareTariff OutpatientPricing::TariffOfCare(int profession, const PricedVisit &visit)
{
    const QString &kind = m_run.kind;
    const int hospital = m_run.options.hospitalLpuCode;
    CareTariff out;

    // The district doctors' cases are priced as single visits or as cases of several.
    QString sql;
    std::optional<int> vidpa;
    if (profession == 39 || profession == 52 || (profession == 6 && hospital == 173)
        || (profession == 18 && hospital == 26)) {
        const int visits = m_queries.CaseVisitCount(visit.patientId, visit.handleId, profession);
        // Filled in once and reused, so the text stays the same as a cache key.
        static const QString kSingleVisit = kTariffOfCase.arg(2), kSeveralVisits = kTariffOfCase.arg(3);
        sql = visits > 1 ? kSeveralVisits : kSingleVisit;
        vidpa = 0;
    } else if (kind == QLatin1String("a061")) {
        sql = kTariffAnyVisit;
    } else {
        sql = kTariff;
        vidpa = kind == QLatin1String("a121") ? 2 : 0;
    }
    // Dentistry: the kind of visit by the diagnosis and the purpose.
    if (vidpa && (profession == 97 || profession == 98)) {
        const bool since2016 = visit.date >= QDate(2016, 6, 1);
        if (since2016 && visit.mkb1 > QLatin1String("Z00"))
            vidpa = 1;
        else if (visit.mkb1 <= QLatin1String("Z00")) {
            if (visit.purpose == 1)
                vidpa = 2;
            else if (since2016)
                vidpa = 3;
        }
    }

    const QList<OutpatientQueries::TariffRow> *rows =
        &m_queries.Tariffs(sql, dispensaryKind(kind) ? 151 : profession, vidpa, visit.date);
    if (rows->isEmpty()) {
        // The general tariff.
        if (vidpa)
            vidpa = kind == QLatin1String("a121") ? 2 : 0;
        rows = &m_queries.Tariffs(sql, 0, vidpa, visit.date);
    }
    if (rows->isEmpty())
        return out;

    const OutpatientQueries::TariffRow &newest = rows->first();
    // These two options take the MTR column; with stom, visits before 2016 whose extrHelp is not 1
    // take PRICE instead.
    if (m_run.options.inog || m_run.options.stom) {
        out.sum1 = newest.mtr;
        if (m_run.options.stom && visit.date.year() < 2016 && visit.extrHelp != 1)
            out.sum1 = newest.price;
    } else {
        // A zero PRICE falls back to MTR, and a121 takes MTR whatever PRICE holds.
        out.sum1 = (isZero(newest.price) || kind == QLatin1String("a121")) ? newest.mtr : newest.price;
        if (dispensaryKind(kind)) {
            // The dispensary tariffs name their diagnoses.
            for (const OutpatientQueries::TariffRow &r : *rows) {
                // The rows run from newest to oldest, so the newest one listing the diagnosis
                // wins. If none lists it, the sum of the newest row stays.
                if (IcdInRangeList(visit.mkb1, r.mkb1)) {
                    out.sum1 = r.price;
                    break;
                }
            }
        }
    }
    if (out.sum1.value > 0)
        out.vidtar = QStringLiteral("tarifs");
    return out;
}

// Returns the joined code unchanged if the run prices by it, otherwise nullopt. The run must be a
// high-cost or service-join one and not a dispensary kind, and the professions and the code tested
// below are excluded.
std::optional<QString> OutpatientPricing::JoinedServiceCode(int profession, const QString &joined) const
{
    if (dispensaryKind(m_run.kind) || !(m_run.highCostRun || m_run.serviceJoin))
        return std::nullopt;
    if (profession == 39 || profession == 52 || profession == 127 || profession == 97 || profession == 98)
        return std::nullopt;
    if (joined.isEmpty() || joined == QLatin1String("A06.10.006"))
        return std::nullopt;
    return joined;
}

bool OutpatientPricing::PricesByService() const
{
    return m_run.kind == QLatin1String("a031") || m_run.kind == QLatin1String("a022") || m_run.serviceJoin;
}

// Looks for the clinic's list price first and, for consultations alone, for the base price after
// that. The returned code may carry the case mark even if no price was found, so callers must take
// the code from the result.
ServicePrice OutpatientPricing::PriceService(const QString &code, int profession, const PricedVisit &visit, int lpu,
                                             int rezult)
{
    ServicePrice out;
    out.code = code;
    const bool severalVisits = m_queries.CaseVisitCount(visit.patientId, visit.handleId, profession) > 1;
    if (dispensaryKind(m_run.kind))
        return out;
    const QString caseMark = QStringLiteral(" ОБР");
    // Added before the lookups, so both prices are searched under the marked code: "B01.001.001"
    // becomes "B01.001.001 ОБР" in a case of several visits. A code that already has the mark does
    // not get it twice.
    if (!out.code.contains(caseMark) && severalVisits && profession != 97 && profession != 98)
        out.code += caseMark;

    const bool highCostList = m_run.kind == QLatin1String("a022") || m_run.kind == QLatin1String("a031");
    const bool consultation = out.code.startsWith(QLatin1String("B01"));
    // Results 21 and 0 bring no money: the sums and the priced flag are left untouched, whether or
    // not the list has a price.
    const bool paid = rezult != 21 && rezult != 0;
    if (const std::optional<Numeric> price = m_queries.ListPrice(out.code, highCostList ? 6 : 5, lpu, visit.date)) {
        if (!paid)
            return out;
        out.priced = true;
        // A consultation's price goes to sum1, another service's to sumDopf; fullSum gets it in
        // both cases.
        if (consultation) {
            out.sum1 = out.fullSum = *price;
        } else {
            out.sumDopf = out.fullSum = *price;
        }
        return out;
    }
    if (!consultation || !paid)
        return out;
    // Reached only by a paid consultation without a list price at this clinic and date.
    if (const std::optional<Numeric> base = m_queries.BasePrice(out.code, visit.date)) {
        out.priced = true;
        out.sum1 = out.fullSum = *base;
    }
    return out;
}

} // namespace registries
