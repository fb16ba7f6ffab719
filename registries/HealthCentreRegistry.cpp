/*
 * Builds the registry of visits to doctors of professions 33 and 34, one record per selected
 * visit. Body returns callbacks that share one State: openSelection binds the period, clinic and
 * insurer, beforeRows loads the reference books into hashes and creates the ServiceRecord, and
 * writeRow reads the visit's patient and runs fill, which calls price for the sums. beforeRows
 * must come before writeRow, because fill uses the record and the supplement it prepares. The
 * order of the steps in fill matters, since later ones overwrite or read back fields set earlier.
 * Money is summed in whole cents and published through SharedAmount.
 */
#include "registries/HealthCentreRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryLayout.h"
#include "registries/RegistrySteps.h"
#include "registries/ServiceRecord.h"

#include <QHash>
#include <QScopeGuard>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Numeric;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

const QString kNoInsurer = u"Не задан код СМО"_s;
// Asked just for whether it returns a row: department 99 is the one price uses for visits outside
// department 171.
const QString kAnyTariff = u"select *  from TARIF where OTD=99 and WID=4"_s;
// A tariff without a high-cost code may hold NULL there: it is the one the
// empty code asks for.
const QString kTariff = u"select *  from TARIF where OTD=:P_OTD and WID=4 and SPEC=:P_SPEC and "
                        "coalesce(COD_VMP, '')=:PVMP and DATEP<=:PDATEP ORDER BY DATEP desc"_s;
const QString kDiagnoses = u"select *  from DISEASES where VISIT_ID=:P_IDV"_s;

// A dataset named sds comes back as it stands, which lets writeRow set P_IDP on sdsThisPatient
// before opening it.
ClientDataSet &component(TDatamod &dm, const QString &name)
{
    ClientDataSet &ds = RegistryDataSet(dm, name);
    // The books are opened when closed; the statements are the caller's.
    if (!ds.Active() && name.startsWith(u"cds"_s))
        ds.Open();
    return ds;
}

// Gives two decimals throughout, so that .value can be added as cents: 12.5 becomes 1250. A NULL
// amount counts as 0.00.
Numeric money(const platform::db::Field &f) { return f.IsNull() ? Numeric(0, 2) : f.AsNumeric().rescaled(2); }

// The investigation dates: first character of DOCTOR_INFO's piece, field.
const struct
{
    // Counted from 1; InvestigationDate subtracts 1 before cutting the text.
    int first;
    const char16_t *field;
} kInvestigations[] = {
    {1, u"TER"}, {11, u"LABOR1"}, {61, u"LABOR5"}, {71, u"LABOR6"}, {81, u"LABOR2"}, {91, u"LABOR3"}, {101, u"LABOR4"},
};

} // namespace

// An insurer code is needed unless the run is for patients insured elsewhere, whose selection goes
// by bounds rather than by one insurer.
std::optional<QString> HealthCentreRefusal(const HealthCentreOptions &o)
{
    if (o.insurer.trimmed().isEmpty() && !o.inog)
        return kNoInsurer;
    return std::nullopt;
}

QString HealthCentreKind(bool inog) { return inog ? u"a032"_s : u"a041"_s; }

// With bounds 12 and 15 the ordinary form takes COMP 12 or 15, the inog form COMP above 15. The
// clinic condition is a range, so one text serves both a single clinic and all of them.
QString HealthCentreSelectionText(bool inog)
{
    return u"select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
           "PAYMENT=:P_PAYMENT AND PURPOSE<10 AND  (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN "
           "(select ID from doctors where KOD_PROFESSION in (33,34))"_s
           + (inog ? u" AND (COMP > :P_SMO1 and COMP >:P_SMO2)"_s : u" AND ((COMP = :P_SMO1) or (COMP = :P_SMO2))"_s);
}

std::pair<int, int> HealthCentreInsurerParams(const QString &insurer)
{
    return InsurerBoundsWithFormerCode(insurer);
}

// An empty code opens the range to 0..999999999, while "12" gives 12..12. Text that is no number
// throws instead of silently widening the selection.
std::pair<int, int> HealthCentreClinicParams(const QString &clinic)
{
    const QString code = clinic.trimmed();
    if (code.isEmpty())
        return {0, 999999999};
    bool ok = false;
    const int lpu = code.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("Код ЛПУ «%1» не является числом").arg(code).toStdString());
    return {lpu, lpu};
}

// Pads to four digits before the lookup, as the keys are written that way: 80 becomes 0080 and is
// priced as 0079. A code outside the map, such as 79, returns as 0079 unchanged.
QString HealthCentreVmpCode(int attachmentClinic)
{
    const QString code = QString::number(attachmentClinic).rightJustified(4, u'0');
    // The branches are priced as their main clinics.
    static const QHash<QString, QString> main = {
        {u"0080"_s, u"0079"_s}, {u"0068"_s, u"0067"_s}, {u"0076"_s, u"0075"_s}, {u"0086"_s, u"0085"_s}};
    return main.value(code, code);
}

// The pair is ISHOD first, RSLT second; an empty half tells fill to leave that field alone. Result
// 2 gives 303 and 301. Results from 5 up that are not listed, such as 5 or 13, give ISHOD 304
// alone, and those below 1 give RSLT 301 alone.
std::pair<std::optional<int>, std::optional<int>> HealthCentreOutcome(int rezult)
{
    switch (rezult) {
    case 1: return {301, 301};
    case 2: return {303, 301};
    case 3: return {304, 301};
    case 4: return {305, 301};
    case 6: case 16: return {304, 309};
    case 7: case 14: case 99: return {304, 303};
    case 8: case 9: case 11: case 12: return {304, 302};
    case 10: return {304, 305};
    case 15: return {304, 306};
    case 17: case 18: return {304, 311};
    case 21: return {304, 304};
    default: break;
    }
    if (rezult >= 5)
        return {304, std::nullopt};
    return {std::nullopt, 301};
}

// Cuts ten characters from a 1-based position: first = 11 reads characters 11 to 20. A text that
// ends too soon, blanks or an impossible date such as 31.02.2024 all give an invalid date, which
// fill skips.
QDate InvestigationDate(const QString &doctorInfo, int first)
{
    const QString piece = doctorInfo.mid(first - 1, 10);
    if (piece.size() != 10)
        return {};
    return QDate::fromString(piece, u"dd.MM.yyyy"_s);
}

// Everything one run keeps between rows. The options are a copy, the data module a reference that
// must outlive the state.
struct HealthCentreRegistry::State
{
    State(TDatamod &dm, const HealthCentreOptions &o) : dm(dm), options(o) {}

    TDatamod &dm;
    HealthCentreOptions options;
    RegistrySelection selection;
    std::unique_ptr<ServiceRecord> record;

    // Copied from cdsDoctor: kod goes to KODVR, profession to SPEC and to the profession lookup,
    // dolg to PRVD, and department 171 selects its own tariffs.
    struct Doctor
    {
        int kod = 0, profession = 0, dolg = 0, department = 0;
    };
    // kodd goes to PRVS, v021 to PRVS21 and tarifin to PROFIL; kod is the speciality the tariff is
    // searched by.
    struct Profession
    {
        int kod = 0, kodd = 0, v021 = 0;
        double tarifin = 0;
    };
    QHash<int, Doctor> doctors;
    QHash<int, Profession> professions;
    QHash<int, int> insurerRegions;
    // Empty until readBooks has run; price dereferences it without asking.
    std::optional<Numeric> supplement;
    // An entry holding nullopt means the tariff was searched for and not found, which is different
    // from a key not yet present.
    QHash<QString, std::optional<std::pair<Numeric, Numeric>>> tariffs;
    qint64 totalCents = 0;

    void readBooks();
    std::optional<std::pair<Numeric, Numeric>> tariff(int otd, int spec, const QString &vmp, const QDate &date);
    void fill(DbfTable &t, const ClientDataSet &visit, const ClientDataSet &patient, const RunContext &run);
    void price(DbfTable &t, const Doctor &doctor, const Profession &profession, const ClientDataSet &visit,
               const ClientDataSet &patient);
};

// Copies the books into hashes, so that a visit's doctor, profession and insurer are found without
// moving a dataset cursor. Where a code occurs twice the first row wins. The tariff cache is
// emptied as well, so a new run sees changed prices.
void HealthCentreRegistry::State::readBooks()
{
    doctors.clear();
    professions.clear();
    insurerRegions.clear();
    tariffs.clear();
    ClientDataSet &d = component(dm, u"cdsDoctor"_s);
    for (d.First(); !d.Eof(); d.Next()) {
        const int id = d.FieldByName(u"F_ID"_s).AsInteger();
        if (!doctors.contains(id))
            doctors.insert(id, {d.FieldByName(u"F_KOD"_s).AsInteger(), d.FieldByName(u"F_KOD_PROFESSION"_s).AsInteger(),
                                d.FieldByName(u"F_KOD_DOLG"_s).AsInteger(),
                                d.FieldByName(u"F_KOD_DEPARTMENT"_s).AsInteger()});
    }
    d.First();
    ClientDataSet &p = component(dm, u"cdsProfession"_s);
    for (p.First(); !p.Eof(); p.Next()) {
        const int kod = p.FieldByName(u"F_KOD"_s).AsInteger();
        if (!professions.contains(kod))
            professions.insert(kod, {kod, p.FieldByName(u"F_KODD"_s).AsInteger(), p.FieldByName(u"F_V021"_s).AsInteger(),
                                     p.FieldByName(u"F_TARIFIN"_s).AsFloat()});
    }
    p.First();
    // Guarded apart from the other books: the insurers supply just SUBJECT, and fill leaves that
    // field as it was for an insurer not found here.
    Guarded([&] {
        ClientDataSet &i = component(dm, u"cdsInsur"_s);
        for (i.First(); !i.Eof(); i.Next()) {
            const int kod = i.FieldByName(u"F_KOD"_s).AsInteger();
            if (!insurerRegions.contains(kod))
                insurerRegions.insert(kod, i.FieldByName(u"F_REGION_KOD"_s).AsInteger());
        }
        i.First();
    });
    ClientDataSet &options = component(dm, u"cdsSystemOptions"_s);
    const Numeric tarifd = options.IsEmpty() ? Numeric(0, 2) : money(options.FieldByName(u"TARIFD"_s));
    // A negative amount or an empty options table gives a supplement of 0.00, so it can never
    // lower a sum.
    supplement = tarifd.value > 0 ? tarifd : Numeric(0, 2);
}

// PRICE and MTR of the tariff in force; the department's general tariff
// (speciality 0) when the speciality has none.
std::optional<std::pair<Numeric, Numeric>> HealthCentreRegistry::State::tariff(int otd, int spec, const QString &vmp,
                                                                              const QDate &date)
{
    // The line breaks keep the parts apart: without them department 1 with speciality 23 and
    // department 12 with speciality 3 would share a key.
    const QString key = QStringLiteral("%1\n%2\n%3\n%4").arg(otd).arg(spec).arg(vmp).arg(date.toJulianDay());
    if (const auto it = tariffs.constFind(key); it != tariffs.constEnd())
        return *it;
    ClientDataSet &q = *dm.sdsTemp;
    std::optional<std::pair<Numeric, Numeric>> found;
    // The speciality's own tariff is tried first and ends the loop when found; the general one is
    // asked for only after that.
    for (const int s : {spec, 0}) {
        if (q.Active())
            q.Close();
        // sdsTemp is shared with the check in beforeRows, which leaves another statement in it, so
        // the text is compared before the parameters are set.
        if (q.CommandText() != kTariff)
            q.SetCommandText(kTariff);
        auto &params = q.Params();
        params.ParamByName(u"P_OTD"_s).SetAsInteger(otd);
        params.ParamByName(u"P_SPEC"_s).SetAsInteger(s);
        params.ParamByName(u"PVMP"_s).SetAsString(vmp);
        params.ParamByName(u"PDATEP"_s).SetAsDate(date);
        q.Open();
        // Closes the query on every way out of the pass, including the break and an exception from
        // reading a field.
        auto close = qScopeGuard([&q] { q.Close(); });
        if (!q.IsEmpty()) {
            // Rows come newest DATEP first and none is later than the visit, so the first is the
            // tariff in force on that day.
            q.First();
            found = std::make_pair(money(q.FieldByName(u"PRICE"_s)), money(q.FieldByName(u"MTR"_s)));
            break;
        }
    }
    // A failed search is stored too, so the same combination does not query the database again for
    // each visit.
    return *tariffs.insert(key, found);
}

// Finds the visit's tariff, writes the three sums and adds the full one to the run's total. Called
// by fill once doctor and profession are both known.
void HealthCentreRegistry::State::price(DbfTable &t, const Doctor &doctor, const Profession &profession,
                                        const ClientDataSet &visit, const ClientDataSet &patient)
{
    t.setInteger(u"PRVS"_s, profession.kodd);
    t.setInteger(u"PRVS21"_s, profession.v021);
    t.setFloat(u"PROFIL"_s, profession.tarifin);
    int otd = 99;
    QString vmp;
    // Department 171 is priced by the patient's own clinic, through HealthCentreVmpCode. The
    // others share the tariffs of department 99, although their record carries 93 in OTDEL.
    if (doctor.department == 171) {
        otd = 171;
        t.setInteger(u"OTDEL"_s, 171);
        vmp = HealthCentreVmpCode(patient.FieldByName(u"MY_HOSPITAL_KOD"_s).AsInteger());
    } else {
        t.setInteger(u"OTDEL"_s, 93);
    }
    Numeric sum(0, 2);
    if (const auto found = tariff(otd, profession.kod, vmp, visit.FieldByName(u"DATE_VISIT"_s).AsDate())) {
        const auto &[price, mtr] = *found;
        // MTR is taken for patients insured elsewhere and also when PRICE is zero: PRICE 0.00 with
        // MTR 450.00 gives 450.00 in either mode. Without any tariff the sum stays 0.00.
        sum = options.inog || price.value == 0 ? mtr : price;
    }
    t.setNumeric(u"SUM1"_s, sum);
    t.setNumeric(u"SUM_DOP"_s, *supplement);
    // Added from the fields as the table holds them, so FULL_SUM agrees with the stored parts:
    // 500.00 and 20.50 give 50000 + 2050 = 52050 cents, or 520.50.
    const Numeric full(t.asNumeric(u"SUM1"_s).rescaled(2).value + t.asNumeric(u"SUM_DOP"_s).rescaled(2).value, 2);
    t.setNumeric(u"FULL_SUM"_s, full);
    // The total is kept as an integer, and SharedAmount is derived afresh from it, so no rounding
    // error builds up over many records.
    totalCents += t.asNumeric(u"FULL_SUM"_s).rescaled(2).value;
    SharedAmount = double(totalCents) / 100.0;
}

// Fills the appended record from one visit and its patient. An exception leaves the fields set up
// to that point, and writeRow still posts them, so a sum already added to the total also stays in
// the file.
void HealthCentreRegistry::State::fill(DbfTable &t, const ClientDataSet &visit, const ClientDataSet &patient,
                                       const RunContext &run)
{
    const auto v = [&visit](const char16_t *column) -> const platform::db::Field & {
        return visit.FieldByName(QString::fromUtf16(column));
    };
    const auto p = [&patient](const char16_t *column) -> const platform::db::Field & {
        return patient.FieldByName(QString::fromUtf16(column));
    };

    t.setString(u"OTKAZ_NAME"_s, v(u"PATIENT_ID").AsString());
    t.setInteger(u"DLIT"_s, 1);
    t.setDate(u"DAT_POST"_s, v(u"DATE_VISIT").AsDate());
    t.setDate(u"DAT_WYPIS"_s, v(u"DATE_VISIT").AsDate());
    const QString card = p(u"MEDCARD_KOD").AsString();
    // A patient without a card number is identified by the database key instead.
    t.setString(u"HIST_NOM"_s, card.trimmed().isEmpty() ? p(u"IDP").AsString() : card);
    record->FillPatientIdentity(t, patient);

    // The policy recorded with the visit.
    const int company = v(u"COMP").AsInteger();
    Guarded([&] {
        t.setInteger(u"COMPANY"_s, company);
        // For company 99 the policy fields are not written here; VPOLIS then becomes 0 just below,
        // as for other companies under 100.
        if (company == 99)
            return;
        const QString series = v(u"POLSERIA").AsString();
        const QString number = v(u"POLNUM").AsString();
        const QString kind = v(u"CARE_GENDER").AsString();
        t.setString(u"POLIS_SER"_s, series == QLatin1String("000000") ? QString() : series);
        t.setString(u"POLIS_NUM"_s, number);
        if (const auto vpolis = ServiceRecord::PolicyKind(kind))
            t.setInteger(u"VPOLIS"_s, *vpolis);
        // A policy with series and number but no kind counts as kind 1.
        if (kind.isEmpty() && !number.isEmpty() && !series.isEmpty())
            t.setInteger(u"VPOLIS"_s, 1);
    });
    // The kind is written for the insurers of other territories only.
    if (t.asInteger(u"COMPANY"_s) < 100)
        t.setInteger(u"VPOLIS"_s, 0);

    t.setInteger(u"REZULT"_s, v(u"RESULT").AsInteger());
    record->FillPatientRegion(t, patient);
    t.setInteger(u"OTDEL"_s, 93);
    Guarded([&] {
        if (const auto it = insurerRegions.constFind(company); it != insurerRegions.constEnd())
            t.setInteger(u"SUBJECT"_s, *it);
    });
    const int category = p(u"SOCIAL_STATUS_KOD").AsInteger();
    // Social statuses 25 and 26 are both reported as category 2; the rest go through unchanged.
    t.setInteger(u"KATEGORY"_s, category == 25 || category == 26 ? 2 : category);
    t.setString(u"LPU"_s, run.clinic4);
    t.setInteger(u"NAPR_TYPE"_s, 0);
    t.setString(u"WID_PROF"_s, u"1"_s);

    const auto doctorIt = doctors.constFind(v(u"DOCTOR").AsInteger());
    const Doctor *doctor = doctorIt == doctors.constEnd() ? nullptr : &*doctorIt;
    const Profession *profession = nullptr;
    // Kept as a lambda because it runs twice, here and again after the steps that overwrite its
    // fields.
    const auto doctorFields = [&] {
        if (!doctor)
            return;
        t.setInteger(u"SPEC"_s, doctor->profession);
        t.setInteger(u"PRVD"_s, doctor->dolg);
        if (doctor->profession == 97 || doctor->profession == 98)
            t.setInteger(u"OTDEL"_s, 97);
    };
    doctorFields();
    if (doctor) {
        if (const auto it = professions.constFind(doctor->profession); it != professions.constEnd()) {
            profession = &*it;
            t.setInteger(u"PRVS"_s, profession->kodd);
            t.setInteger(u"PRVS21"_s, profession->v021);
            t.setFloat(u"PROFIL"_s, profession->tarifin);
        }
        t.setInteger(u"KODVR"_s, doctor->kod);
    }

    // The visit's first diagnosis.
    platform::db::Params idv;
    idv.set(u"P_IDV"_s, v(u"IDV").AsInteger());
    const platform::db::QueryResult diagnoses = dm.SQLConnection1.query(kDiagnoses, idv);
    // A visit without a diagnosis is marked as first and gets an empty code; otherwise CASE_KOD 0
    // marks the first one.
    if (diagnoses.rows.isEmpty()) {
        t.setString(u"MKB1"_s, QString());
        t.setBool(u"IS_FIRST"_s, true);
    } else {
        t.setString(u"MKB1"_s, diagnoses.value(0, u"MKB_KOD"_s).toString());
        t.setBool(u"IS_FIRST"_s, diagnoses.value(0, u"CASE_KOD"_s).toInt() == 0);
    }

    // With the doctor or the profession missing from the books no sum is written and the total
    // does not move, yet the record is still posted.
    if (doctor && profession)
        price(t, *doctor, *profession, visit, patient);
    t.setInteger(u"CEL"_s, 5);
    t.setString(u"IDENT_M"_s, v(u"PATIENT_ID").AsString() + v(u"IDV").AsString());
    record->FillPatientDocuments(t, patient);
    // price has meanwhile set OTDEL to 93 or 171, so this second run restores 97 for professions
    // 97 and 98.
    doctorFields();
    if (doctor)
        t.setInteger(u"KODVR"_s, doctor->kod);
    record->FillSnilsAndPeriod(t, patient);
    t.setBool(u"IS_EXTREN"_s, v(u"EXTR_HELP").AsInteger() == 1);

    const QDate oldest(1920, 12, 31);
    // The date recorded with the visit takes precedence. The patient's own date is the fallback
    // and counts only after 31.12.1920.
    if (!v(u"DATE_POL").IsNull())
        t.setDate(u"DATE_N"_s, v(u"DATE_POL").AsDate());
    else if (!p(u"POLICE_DATE_BEGIN").IsNull() && p(u"POLICE_DATE_BEGIN").AsDate() > oldest)
        t.setDate(u"DATE_N"_s, p(u"POLICE_DATE_BEGIN").AsDate());
    // The end date belongs to the patient's present policy, so it is used just when the visit was
    // made under the same number.
    if (!p(u"POLICE_DATE_END").IsNull() && p(u"POLICE_DATE_END").AsDate() > oldest
        && v(u"POLNUM").AsString() == p(u"POLICY_NUM").AsString())
        t.setDate(u"DATE_E"_s, p(u"POLICE_DATE_END").AsDate());
    // Has to follow the assignment above, as it clears that date again for policy kind 2.
    if (!t.isNull(u"VPOLIS"_s) && t.asInteger(u"VPOLIS"_s) == 2)
        t.setNull(u"DATE_E"_s);

    record->FillPatientKladr(t, patient);
    // Must come before the outcome lookup: a visit without a result becomes 21 and so gets 304 in
    // both ISHOD and RSLT.
    if (t.asInteger(u"REZULT"_s) == 0)
        t.setInteger(u"REZULT"_s, 21);
    if (!p(u"MR").AsString().trimmed().isEmpty())
        t.setString(u"MR"_s, p(u"MR").AsString());
    t.setInteger(u"USL_OK"_s, 3);
    t.setInteger(u"VIDP_AMB"_s, 1);
    const auto [ishod, rslt] = HealthCentreOutcome(int(t.asInteger(u"REZULT"_s)));
    if (rslt)
        t.setInteger(u"RSLT"_s, *rslt);
    if (ishod)
        t.setInteger(u"ISHOD"_s, *ishod);
    t.setString(u"NOVOR"_s, u"0"_s);
    t.setInteger(u"NAPR_TYPE"_s, 0);
    const QString info = v(u"DOCTOR_INFO").AsString();
    // A missing or unreadable date leaves its field unset, and each write is guarded separately so
    // that the remaining dates are still tried.
    for (const auto &i : kInvestigations) {
        const QDate date = InvestigationDate(info, i.first);
        if (date.isValid())
            Guarded([&] { t.setDate(QString::fromUtf16(i.field), date); });
    }
    t.setInteger(u"FOND"_s, 3);
}

// The state is shared with the callbacks made by Body, which can therefore be used after this
// object is gone.
HealthCentreRegistry::HealthCentreRegistry(TDatamod &dm, const HealthCentreOptions &options)
    : m_state(std::make_shared<State>(dm, options))
{
}

HealthCentreRegistry::~HealthCentreRegistry() = default;

RegistryBody HealthCentreRegistry::Body()
{
    RegistryBody body;
    body.kindCode = HealthCentreKind(m_state->options.inog);
    body.layout = MainRegistryLayout(8);
    body.emptyMessage = u"Посещений с заданными условиями отбора нет!\r      Реестр не сформирован!"_s;
    auto state = m_state;

    body.openSelection = [state](const RunContext &run) {
        RegistryKindText = u"амб"_s;
        const auto [smo1, smo2] = HealthCentreInsurerParams(state->options.insurer);
        const auto [ng, vg] = HealthCentreClinicParams(state->options.clinic);
        // The parameters are bound inside Open by this callback. The bounds are captured as named
        // copies because, before C++20, a lambda cannot capture structured bindings directly.
        return state->selection.Open(
            state->dm, HealthCentreSelectionText(state->options.inog),
            [&, ng = ng, vg = vg, smo1 = smo1, smo2 = smo2](platform::db::DataSetParams &params) {
                params.ParamByName(u"P_DATESTART"_s).SetAsDate(run.periodStart);
                params.ParamByName(u"P_DATEFINISH"_s).SetAsDate(run.periodFinish);
                params.ParamByName(u"P_PAYMENT"_s).SetAsInteger(1);
                params.ParamByName(u"P_NG"_s).SetAsInteger(ng);
                params.ParamByName(u"P_VG"_s).SetAsInteger(vg);
                params.ParamByName(u"P_SMO1"_s).SetAsInteger(smo1);
                params.ParamByName(u"P_SMO2"_s).SetAsInteger(smo2);
            });
    };

    // Prepares a run in which writeRow can work. Declining to go on with an empty tariff table
    // returns false before the counters, the books or the record are touched.
    body.beforeRows = [state](const RunContext &run) {
        ClientDataSet &q = *state->dm.sdsTemp;
        if (q.Active())
            q.Close();
        q.SetCommandText(kAnyTariff);
        q.Open();
        const bool empty = q.IsEmpty();
        q.Close();
        if (empty
            && Tell(run, platform::ui::questionBox(u"Справочник тарифов пустой. Продолжить формирование реестра без "
                                                   "стоимости посещений?"_s,
                                                   platform::ui::kConfirmCaption, platform::ui::MessageButton::No))
                   != platform::ui::MessageButton::Yes)
            return false;
        SharedAmount = 0;
        RecordCounter = 0;
        // The cents must be cleared along with SharedAmount, or the first price call would bring
        // back the previous run's total.
        state->totalCents = 0;
        state->readBooks();
        ServiceRunValues values;
        values.clinic4 = run.clinic4;
        values.periodFinish = run.periodFinish;
        values.inog = state->options.inog;
        values.currentLpuCode = CurrentLpuCode;
        values.hospitalLpuCode = HospitalLpuCode;
        // Created anew for the run, since it takes the clinic, the period and the global clinic
        // codes as they are now.
        state->record = std::make_unique<ServiceRecord>(state->dm, values);
        return true;
    };

    // Writes the current visit as one record, then moves to the next. Reading the patient happens
    // outside the try block, so a failure there leaves the callback before a record is appended.
    body.writeRow = [state](DbfTable &table, RunContext &run) {
        TDatamod &dm = state->dm;
        ClientDataSet &rows = *dm.dataSet(u"cdsRees"_s);
        ClientDataSet &patient = component(dm, u"sdsThisPatient"_s);
        // Closed first so that reopening runs the query with this visit's P_IDP rather than
        // keeping the previous patient's row.
        patient.Close();
        patient.Params().ParamByName(u"P_IDP"_s).SetAsInteger(rows.FieldByName(u"PATIENT_ID"_s).AsInteger());
        patient.Open();
        table.append();
        try {
            state->fill(table, rows, patient, run);
        } catch (const std::exception &) {
            // The record keeps what was set so far; the run goes on.
            Tell(run, platform::ui::informationBox(RowPersonName(patient) + u"\r\n Ошибка в данных"_s));
        }
        // A record cut short is numbered too: the rejection clean-up finds
        // the records by N_ZAP, 1..n.
        table.setInteger(u"N_ZAP"_s, RecordCounter + 1);
        ++RecordCounter;
        table.post();
        // Reached after a failed fill too; otherwise the loop would meet the same visit again.
        rows.Next();
    };

    // Drops the ServiceRecord with the datasets; the next beforeRows creates another.
    body.closeSelection = [state] {
        state->selection.Close(state->dm);
        if (ClientDataSet *patient = state->dm.dataSet(u"sdsThisPatient"_s))
            patient->Close();
        state->record.reset();
    };
    return body;
}

} // namespace registries
