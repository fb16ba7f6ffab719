/*
 * Writes one month's outpatient visits from a Firebird database into a DBF registry, one record
 * for each joined row that passes the filters. Write first loads the reference books into memory
 * through readBooks, then streams the joined selection and, row by row, filters, looks up the
 * books and fills a single reused Record. Later steps overwrite fields set by earlier ones, above
 * all the service code, the sums, the region and the address, so the order of the blocks is part
 * of the result. Data outside the supported cases ends the run through uncovered instead of
 * yielding a doubtful record.
 */
#include "bench/outpatient/OutpatientPeer.h"

#include "bench/common/PatientFields.h"
#include "bench/common/RawRecord.h"
#include "core/RegistryRules.h"
#include "registries/OutpatientRecord.h"
#include "registries/RegistryLayout.h"

#include <ibase.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace outpatientpeer {

namespace {

using rawrecord::Bytes;
using rawrecord::digits;
using rawrecord::Cells;
using rawrecord::Record;
using rawrecord::dateOf;
using rawrecord::trimmed;


// qFatal ends the process, so a single such visit stops the whole registry. Callers count on no
// return: the KLADR step dereferences its optional right after this check.
[[noreturn]] void uncovered(const char *what, qint64 idv)
{
    qFatal("the peer does not cover %s (visit %lld)", what, static_cast<long long>(idv));
}

// The books, read once.
struct Doctor
{
    int profession = 0, dolg = 0, kod = 0;
};
struct Profession
{
    int kodd = 0, v021 = 0;
    QByteArray usl;
    qint64 tarifin = 0;  // hundredths
};
struct Tariff
{
    int vidpa = 0, type = 0;
    qint64 date = 0, price = 0, mtr = 0;  // hundredths
};
struct ListedPrice
{
    // Price and base stay optional because a null differs from zero here: a row with a null price
    // still counts as listed, at 0, while a null base is passed over.
    int kind = 0, lpu = 0;
    qint64 date = 0;
    std::optional<qint64> price, base;  // hundredths
};
struct Services
{
    std::optional<QByteArray> directed, consultation;  // the first of each kind
};
struct CaseKey
{
    // A case is told apart by patient, handle and the doctor's profession, so visits under one
    // handle to doctors of two professions count as two cases.
    int patient = 0, handle = 0, profession = 0;
    bool operator==(const CaseKey &) const = default;
};
struct CaseHash
{
    size_t operator()(const CaseKey &k) const
    {
        // The casts through quint32 keep a negative id from spreading its sign bits over the other
        // parts. Large handles overlap the patient's bits, which costs only a collision, since
        // equality compares all three members.
        return std::hash<quint64>()(quint64(quint32(k.patient)) << 32 ^ quint64(quint32(k.handle)) << 8
                                    ^ quint64(quint32(k.profession)));
    }
};

struct Books
{
    // Filled completely by readBooks before the first record and constant afterwards, so filling a
    // record needs no further query.
    QHash<int, Doctor> doctors;
    QHash<int, Profession> professions;
    QHash<int, int> insurers, regions;
    QHash<int, QByteArray> workPlaces;
    QHash<int, std::vector<Tariff>> tariffs;             // by speciality, newest first
    QHash<QByteArray, std::vector<ListedPrice>> prices;  // by service code, newest first
    QHash<int, Services> services;                       // by visit
    std::unordered_map<CaseKey, int, CaseHash> caseVisits;
};

// The selection's condition, as the registry's run gives it for the month.
QByteArray monthCondition(const Settings &s)
{
    // The text names its columns through T1, so a query that uses it must give VISITS that alias.
    // Both ends of the period count, and the period is tested on DATE_INPUT, whereas tariffs and
    // prices are later chosen by DATE_VISIT.
    return "T1.DATE_INPUT>='" + s.from + "' AND T1.DATE_INPUT<='" + s.to
           + "' AND T1.PAYMENT=1 AND (T1.HOSPITAL_KOD between 0 and 999999999) AND T1.PURPOSE in "
             "(2,3,4,5,6,8,10,11,12) AND ((T1.COMP = 12) or (T1.COMP = 7))";
}

template <typename F>
void each(rawfb::Attachment &a, rawfb::Transaction &t, const QByteArray &sql, F onRow)
{
    // The callback reads the current row through Cells, by position in the select list from 0.
    // Adding a column in the middle of a query therefore shifts the numbers used in its callback.
    rawfb::Prepared p(a, t, sql.constData());
    const Cells c{p};
    p.fetchAll(t, [&](const unsigned char *) { onRow(c); });
}

Books readBooks(rawfb::Attachment &a, rawfb::Transaction &t, const Settings &s)
{
    // The doctors must be loaded before the case counts at the end, which translate each visit's
    // doctor into a profession through them.
    Books b;
    // A book's first row of a key is the one a look-up finds.
    each(a, t, "select F_ID, F_KOD_PROFESSION, F_KOD_DOLG, F_KOD from DOCTORS_GET", [&](const Cells &c) {
        if (!b.doctors.contains(int(c.integer(0))))
            b.doctors.insert(int(c.integer(0)), {int(c.integer(1)), int(c.integer(2)), int(c.integer(3))});
    });
    // Casting to two decimals is what lets amounts be kept as whole hundredths: 12.50 is held as
    // 1250 and later written with two decimals.
    each(a, t, "select F_KOD, F_KODD, F_V021, F_USL, cast(F_TARIFIN as numeric(18,2)) from PROFESSION_GET",
         [&](const Cells &c) {
             if (!b.professions.contains(int(c.integer(0))))
                 b.professions.insert(int(c.integer(0)), {int(c.integer(1)), int(c.integer(2)),
                                                          QByteArray(c.text(3).data(), qsizetype(c.text(3).size())),
                                                          c.integer(4)});
         });
    each(a, t, "select F_KOD, F_REGION_KOD from INSUARANCE_GET(0)", [&](const Cells &c) {
        if (!b.insurers.contains(int(c.integer(0))))
            b.insurers.insert(int(c.integer(0)), int(c.integer(1)));
    });
    each(a, t, "select F_KOD, F_ID from REGIONS_GET", [&](const Cells &c) {
        if (!b.regions.contains(int(c.integer(0))))
            b.regions.insert(int(c.integer(0)), int(c.integer(1)));
    });
    // With the rows sorted by name, a code that occurs twice keeps its alphabetically first name.
    each(a, t, "select KOD, NAME from WORKING_PLACES order by NAME", [&](const Cells &c) {
        if (!b.workPlaces.contains(int(c.integer(0))))
            b.workPlaces.insert(int(c.integer(0)), QByteArray(c.text(1).data(), qsizetype(c.text(1).size())));
    });
    // The descending date order is carried into the vectors by push_back, and the tariff search in
    // Write depends on it, as it stops at the first row that fits.
    each(a, t,
         "select SPEC, VIDPA, TARIF_TYPE, DATEP, cast(PRICE as numeric(18,2)), cast(MTR as numeric(18,2)) from "
         "TARIF where OTD=99 and WID=4 order by DATEP desc",
         [&](const Cells &c) {
             b.tariffs[int(c.integer(0))].push_back(
                 {int(c.integer(1)), int(c.integer(2)), c.integer(3), c.integer(4), c.integer(5)});
         });
    each(a, t,
         "select COD_USL, KOD_TAR, LPU, DAT, cast(PRICE as numeric(18,2)), cast(BASE_PRICE as numeric(18,2)) "
         "from TARIFUSL order by DAT desc",
         [&](const Cells &c) {
             b.prices[QByteArray(c.text(0).data(), qsizetype(c.text(0).size()))].push_back(
                 {int(c.integer(1)), int(c.integer(2)), c.integer(3), c.maybe(4), c.maybe(5)});
         });
    // The services of the month's visits, in the order they were entered.
    each(a, t,
         "select S.IDV, S.KOD, S.P_DIRECT from VISITS T1 join SERVICES S on (S.IDV = T1.IDV) where "
             + monthCondition(s) + " order by S.IDV, S.IDS",
         [&](const Cells &c) {
             // The subscript creates an entry for each visit that has a service, so an entry that
             // is found may still have both members empty. The order by IDS makes "first" mean the
             // lowest IDS of the visit.
             Services &v = b.services[int(c.integer(0))];
             const Bytes kod = c.text(1);
             if (c.integer(2) == 1 && !v.directed)
                 v.directed = QByteArray(kod.data(), qsizetype(kod.size()));
             if (kod.starts_with("B01") && !v.consultation)
                 v.consultation = QByteArray(kod.data(), qsizetype(kod.size()));
         });
    // The visits of each case of the month's patients, by the doctor's profession.
    each(a, t,
         "select V.PATIENT_ID, V.HANDLE_ID, V.DOCTOR from (select distinct T1.PATIENT_ID from VISITS T1 where "
             + monthCondition(s) + ") M join VISITS V on (V.PATIENT_ID = M.PATIENT_ID)",
         [&](const Cells &c) {
             // Visits without a handle or a doctor, or whose doctor is not in the book, count
             // towards no case. The outer query sets no period, so a patient's visits from other
             // months raise the count as well.
             if (c.null(1) || c.null(2))
                 return;
             const auto doctor = b.doctors.constFind(int(c.integer(2)));
             if (doctor == b.doctors.constEnd())
                 return;
             ++b.caseVisits[CaseKey{int(c.integer(0)), int(c.integer(1)), doctor->profession}];
         });
    return b;
}

// The joined selection's columns.
enum Column : unsigned {
    // The values are positions in the select list of kJoined. A column added or moved in one must
    // be added or moved at the same place in the other, or later fields silently read a
    // neighbour's value.
    IDV, PATIENT_ID, DATE_VISIT, HANDLE_ID, COMP, POLSERIA, POLNUM, CARE_GENDER, RESULT, ANOTHER, DOCTOR, PURPOSE,
    MKB_TR, TRAUMA, EXTR_HELP, WHERE_SERV_KOD, DATE_POL, S_KOD,
    P_IDP, MEDCARD_KOD, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, GENDER, LOCALITY_NAME, NAS_PUNKT_KOD,
    STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, FLAT_NUMBER, FULL_ADDRESS, WORKING_PLACE_KOD, KLADR, KLADRS, REGION_KOD,
    SOCIAL_STATUS_KOD, DOCUMENT_NUMBER, SNILS_KOD, POLICE_DATE_BEGIN, POLICE_DATE_END, MR, MY_HOSPITAL_KOD,
    GIN_HOSP_KOD,
    D_IDD, MKB_KOD, IS_ONKO, DISP_TYPE, DISP_END_REASON, CASE_KOD,
    C_IDP, KIN_NUMP,
};
// The left joins keep a visit that lacks a service, patient or diagnosis, with nulls in those
// columns. IS_MAIN_IN_VISIT is tested in the join and not after where, since there it would drop
// visits without a main diagnosis. A visit with several services comes back as several rows, each
// judged and written separately.
const char *const kJoined =
    "select T1.IDV, T1.PATIENT_ID, T1.DATE_VISIT, T1.HANDLE_ID, T1.COMP, T1.POLSERIA, T1.POLNUM, T1.CARE_GENDER, "
    "T1.RESULT, T1.ANOTHER, T1.DOCTOR, T1.PURPOSE, T1.MKB_TR, T1.TRAUMA, T1.EXTR_HELP, T1.WHERE_SERV_KOD, "
    "T1.DATE_POL, T2.KOD, "
    "P.IDP, P.MEDCARD_KOD, P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME, P.BIRTHDAY, P.GENDER, P.LOCALITY_NAME, "
    "P.NAS_PUNKT_KOD, P.STREET_KOD, P.HOUSE_NUMBER, P.KORPUS_NAME, P.FLAT_NUMBER, P.FULL_ADDRESS, "
    "P.WORKING_PLACE_KOD, P.KLADR, P.KLADRS, P.REGION_KOD, P.SOCIAL_STATUS_KOD, P.DOCUMENT_NUMBER, P.SNILS_KOD, "
    "P.POLICE_DATE_BEGIN, P.POLICE_DATE_END, P.MR, P.MY_HOSPITAL_KOD, P.GIN_HOSP_KOD, "
    "D.IDD, D.MKB_KOD, D.IS_ONKO, D.DISP_TYPE, D.DISP_END_REASON, D.CASE_KOD, "
    "C.IDP, C.KIN_NUMP "
    "from VISITS T1 left join SERVICES T2 on (T2.IDV = T1.IDV) left join PATIENT P on (P.IDP = T1.PATIENT_ID) "
    "left join PATIENT_CONST_PARAMS C on (C.IDP = T1.PATIENT_ID) left join DISEASES D on (D.VISIT_ID = T1.IDV and "
    "D.IS_MAIN_IN_VISIT = 1) where ";

bool oneOf(qint64 v, std::initializer_list<int> set)
{
    for (int x : set)
        if (x == v)
            return true;
    return false;
}

// The fund's result and outcome of a visit's result.
void outcome(int rezult, std::optional<int> &rslt, std::optional<int> &ishod)
{
    // Results 1, 2, 3 and 4 give ishod 301, 303, 304 and 305, while 0 leaves it empty. From 5
    // upwards ishod is 304 and rslt stays empty unless a rule below supplies it, so 13 ends with
    // no rslt.
    if (rezult < 5) {
        rslt = 301;
        if (rezult >= 1 && rezult <= 4)
            ishod = rezult == 1 ? 301 : 301 + rezult;
    } else {
        ishod = 304;
    }
    // Lists of their own: an initializer_list inside a pair would point at
    // an array gone by the time the loop reads it.
    struct Rule
    {
        std::array<int, 4> results;  // -1: none
        int code;
    };
    static constexpr Rule rules[] = {
        {{5, -1, -1, -1}, 313},  {{8, 9, 11, 12}, 302}, {{7, 14, 99, -1}, 303}, {{21, -1, -1, -1}, 304},
        {{10, -1, -1, -1}, 305}, {{15, -1, -1, -1}, 306}, {{6, 16, -1, -1}, 309}, {{17, 18, -1, -1}, 311},
        {{30, -1, -1, -1}, 312}, {{34, -1, -1, -1}, 381}, {{35, -1, -1, -1}, 382}, {{36, -1, -1, -1}, 383},
        {{37, -1, -1, -1}, 380}};
    // The rules run last and replace the default: 8 gives rslt 302, and 21 gives 304 for both
    // values.
    for (const Rule &rule : rules)
        if (std::find(rule.results.begin(), rule.results.end(), rezult) != rule.results.end())
            rslt = rule.code;
}

QByteArray numberText(qint64 n) { return QByteArray::number(n); }

// The four digits of a clinic's code.
QByteArray padded4(qint64 n) { return numberText(n).rightJustified(4, '0'); }

} // namespace

// The caller supplies the period, the clinic and the target path. The layout of the DBF fixes the
// record's fields, and the value returned is whatever finish reports once every row has been
// appended.
long Write(rawfb::Attachment &a, const Settings &s, const QString &path)
{
    rawrecord::RawDbf dbf(path, registries::MainRegistryLayout(3));
    Record r(dbf.descriptors());
// Each use looks a field up by its name once, before the loop, and keeps the handle in a constant
// with a trailing underscore, so COD_USL becomes COD_USL_. The rows then write through handles
// without searching by name.
#define FIELD(name) const Record::Field name##_ = r.field(#name)
    FIELD(COD_USL); FIELD(OTKAZ_NAME); FIELD(OTKAZ_FF); FIELD(HANDLE_ID); FIELD(DLIT); FIELD(DAT_POST);
    FIELD(DAT_WYPIS); FIELD(HIST_NOM);
    FIELD(NPREF); FIELD(STRETREF);
    FIELD(COMPANY); FIELD(POLIS_SER); FIELD(POLIS_NUM); FIELD(VPOLIS); FIELD(REZULT);
    FIELD(REGION); FIELD(OTDEL); FIELD(NAPR_TYPE); FIELD(NAPR_DIR);
    FIELD(SPEC); FIELD(PRVD); FIELD(KODVR); FIELD(WID_PROF); FIELD(MKB1); FIELD(IS_WORKING); FIELD(BOMG);
    FIELD(HARZAB); FIELD(IS_FIRST); FIELD(MKB5); FIELD(OTKAZ); FIELD(PRVS); FIELD(PRVS21); FIELD(PROFIL);
    FIELD(SUM1); FIELD(VIDTAR); FIELD(IDDOCTOR); FIELD(FULL_SUM); FIELD(CEL); FIELD(VIDP_AMB); FIELD(IDENT_M);
    FIELD(SNILS); FIELD(WID_OBSL); FIELD(DAT_REESTR); FIELD(IS_EXTREN); FIELD(FORM_MP); FIELD(SOST); FIELD(DATE_N);
    FIELD(DATE_E); FIELD(ADRTYPE); FIELD(KLADR); FIELD(KLADRS); FIELD(MR); FIELD(USL_OK); FIELD(RSLT);
    FIELD(ISHOD); FIELD(NOVOR); FIELD(FOND); FIELD(DET); FIELD(SUM_DOPF); FIELD(N_ZAP);
#undef FIELD
    rawrecord::PatientFields common(r);

    rawfb::Transaction t(a, true);
    const Books b = readBooks(a, t, s);
    // Shorter codes are filled with zeros on the left, so 34 becomes "0034"; a code longer than
    // four digits is kept whole.
    const QByteArray lpu4 = padded4(s.currentLpuCode);
    // Firebird counts dates in days from 17 November 1858, which makes this bound 22689. Policy
    // dates must lie above it, so 1 January 1921 is the earliest one written. An empty optional
    // compares as not greater, so a null date is left out by the same test.
    const qint64 policyDatesFrom = QDate(1858, 11, 17).daysTo(QDate(1920, 12, 31));

    rawfb::Prepared p(a, t, (QByteArray(kJoined) + monthCondition(s)).constData());
    const Cells c{p};
    // Raised only when a record is appended, so N_ZAP runs from 1 without gaps however many rows
    // the filters drop.
    long n = 0;
    QByteArray text;
    // A plain return from this callback skips the current row only; the fetch goes on with the
    // next.
    p.fetchAll(t, [&](const unsigned char *) {
        const qint64 idv = c.integer(IDV);
        const int doctorId = int(c.integer(DOCTOR));
        const auto doctor = b.doctors.constFind(doctorId);
        const bool doctorFound = doctor != b.doctors.constEnd();
        // A doctor missing from the book gives profession 0, which counts as neither district nor
        // dentist. The optional spec further down keeps "not found" apart from a real 0.
        const int profession = doctorFound ? doctor->profession : 0;
        const int purpose = int(c.integer(PURPOSE));
        const int extrHelp = int(c.integer(EXTR_HELP));
        int rezult = int(c.integer(RESULT));
        const Services *services = nullptr;
        if (const auto it = b.services.constFind(int(idv)); it != b.services.constEnd())
            services = &*it;
        const bool district = oneOf(profession, {39, 52, 127}), dentist = profession == 97 || profession == 98;

        // Which visits are settled: the plain registry's rules.
        if (services && services->directed)
            return;
        // Kept aside while the filters run, because the record is cleared only after them.
        QByteArray candidate;
        if (profession == 66)
            candidate = "A06.20.004";
        if (services && services->consultation)
            candidate = *services->consultation;
        // Past this point a visit with extrHelp 1 belongs to a district profession.
        if ((extrHelp == 1 || purpose == 1) && !district)
            return;
        if (oneOf(profession, {41, 90, 95, 104, 106, 107, 140, 143}) || (profession >= 60 && profession <= 66)
            || (profession >= 69 && profession <= 78) || (profession >= 99 && profession <= 102))
            return;
        // District professions are matched by GIN_HOSP_KOD, the others except dentists by
        // MY_HOSPITAL_KOD. Dentists fit neither of these tests, so their visits pass only through
        // the last one, at clinic 34 for patients with MY_HOSPITAL_KOD 270.
        const bool attached = (district && c.integer(GIN_HOSP_KOD) == s.currentLpuCode)
                              || (!district && !dentist && c.integer(MY_HOSPITAL_KOD) == s.currentLpuCode)
                              || (s.currentLpuCode == 34 && c.integer(MY_HOSPITAL_KOD) == 270);
        if (!attached)
            return;
        // Only dentists keep a result of 0 from here on; it is turned into 21 further down.
        if (rezult == 0 && !dentist)
            return;
        // This drops the joined row, not the visit: another service of the same visit arrives as
        // its own row and may still be written.
        const Bytes joined = c.text(S_KOD);
        if (joined.starts_with('A'))
            return;
        // Tested after the filters, so a referral on a visit that is dropped anyway does not stop
        // the run.
        if (!c.null(ANOTHER) && c.integer(ANOTHER) != 0)
            uncovered("a referral", idv);

        // One Record serves all rows and many fields below are written conditionally. Without
        // clearing it first, a visit without a diagnosis would carry the previous visit's.
        r.clear();
        // Keys and dates.
        const std::optional<qint64> visitDate = c.maybe(DATE_VISIT), birthday = c.maybe(BIRTHDAY);
        std::optional<qint64> ageDays, ageYears;
        if (visitDate && birthday) {
            ageDays = *visitDate - *birthday;
            // Full years are the days divided by 365.25 and cut off: 6574 days give 17, 6575 give
            // 18. The paediatric codes below depend on this boundary.
            ageYears = qint64(std::trunc(double(*ageDays) / 365.25));
        }
        // Three sources may set the service code, the later ones winning: the visit's
        // consultation, the profession's own code, then the joined service. It also serves as the
        // key into the price list at the end.
        QByteArray codUsl;
        if (!candidate.isEmpty()) {
            codUsl = candidate;
            r.text(COD_USL_, Bytes(codUsl.constData(), size_t(codUsl.size())));
        }
        const QByteArray patientKey = c.null(PATIENT_ID) ? QByteArray() : numberText(c.integer(PATIENT_ID));
        const QByteArray visitKey = numberText(idv);
        r.text(OTKAZ_NAME_, patientKey.constData());
        r.text(OTKAZ_FF_, visitKey.constData());
        const int handle = int(c.integer(HANDLE_ID));
        r.number(HANDLE_ID_, handle);
        r.number(DLIT_, 1);
        r.date(DAT_POST_, visitDate);
        r.date(DAT_WYPIS_, visitDate);
        // A blank card number is replaced by the patient's IDP, or by an empty text when no
        // patient was joined.
        if (trimmed(c.text(MEDCARD_KOD)).empty())
            r.text(HIST_NOM_, c.null(P_IDP) ? QByteArray() : numberText(c.integer(P_IDP)));
        else
            r.text(HIST_NOM_, c.text(MEDCARD_KOD));
        // Identity, the address and the work place.
        rawrecord::Patient patient;
        patient.lastName = c.text(LAST_NAME);
        patient.firstName = c.text(FIRST_NAME);
        patient.middleName = c.text(MIDDLE_NAME);
        patient.gender = c.text(GENDER);
        patient.locality = c.text(LOCALITY_NAME);
        patient.birthday = birthday;
        patient.settlement = c.integer(NAS_PUNKT_KOD);
        patient.street = c.integer(STREET_KOD);
        patient.house = c.integer(HOUSE_NUMBER);
        patient.flat = c.integer(FLAT_NUMBER);
        patient.building = c.text(KORPUS_NAME);
        patient.fullAddress = c.text(FULL_ADDRESS);
        patient.workPlace = c.integer(WORKING_PLACE_KOD);
        patient.category = c.integer(SOCIAL_STATUS_KOD);
        // This has to run before the KLADR step, which blanks two of the address fields again.
        common.identityAndAddress(r, patient, b.workPlaces);
        // The policy.
        const qint64 company = c.integer(COMP);
        r.number(COMPANY_, company);
        std::optional<int> vpolis;
        if (company != 99) {
            r.text(POLIS_SER_, c.text(POLSERIA) == "000000" ? Bytes() : c.text(POLSERIA));
            r.text(POLIS_NUM_, c.text(POLNUM));
            const Bytes kind = c.text(CARE_GENDER);
            if (kind == "Старый")
                vpolis = 1;
            else if (kind == "Временный")
                vpolis = 2;
            else if (kind == "Новый ОМС" || kind == "Электронн" || kind == "В сост УЭК" || kind == "Цифровой")
                vpolis = 3;
            else if (kind.empty() && !c.text(POLNUM).empty() && !c.text(POLSERIA).empty())
                vpolis = 1;
        }
        // The company code has the last word over the policy text: company 12 with "Новый ОМС"
        // first gets 3 and then 0.
        if (company < 100)
            vpolis = 0;
        if (vpolis)
            r.number(VPOLIS_, *vpolis);
        r.number(REZULT_, rezult);
        // The territory.
        const Bytes kladrText = c.text(KLADR), kladr = trimmed(kladrText);
        std::optional<int> region;
        if (const qint64 code = c.integer(REGION_KOD); code > 0)
            if (const auto it = b.regions.constFind(int(code)); it != b.regions.constEnd())
                r.number(REGION_, *(region = *it));
        // A KLADR code outranks the region from the book. Its first two digits plus 100 form the
        // region, so a code starting with 54 gives 154.
        if (!kladr.empty()) {
            const std::optional<int> subject = digits(kladr, 0, 2);
            if (!subject)
                uncovered("a KLADR code without its region", idv);
            r.number(REGION_, *(region = *subject + 100));
        }
        // Codes starting with 70 arrive here with region 170, and homeRegion may replace it with a
        // finer one. REGION is rewritten only when the answer differs, and a case homeRegion
        // reports as missing ends the run.
        if (kladr.starts_with("70")) {
            const rawrecord::HomeRegion home = rawrecord::homeRegion(kladr, region);
            if (home.missing)
                uncovered(home.missing, idv);
            if (home.region && home.region != region)
                r.number(REGION_, *home.region);
        }
        // Insurer and category.
        common.insurerAndCategory(r, patient, company, b.insurers, lpu4);
        r.number(NAPR_TYPE_, 0);
        r.number(NAPR_DIR_, 0);
        // The doctor.
        std::optional<int> spec;
        if (doctorFound) {
            spec = doctor->profession;
            r.number(SPEC_, *spec);
            r.number(PRVD_, doctor->dolg);
            // Both dental professions, 97 and 98, share department 97; for the others OTDEL is not
            // set here.
            if (*spec == 97 || *spec == 98)
                r.number(OTDEL_, 97);
            r.number(KODVR_, doctor->kod);
            r.text(WID_PROF_, oneOf(*spec, {10, 11, 50}) ? "1" : "3");
        }
        // The diagnosis.
        QByteArray mkb1;
        // A null key means the join found no main diagnosis, and the fields of this block then
        // stay empty.
        if (!c.null(D_IDD)) {
            mkb1 = QByteArray(c.text(MKB_KOD).data(), qsizetype(c.text(MKB_KOD).size())).toUpper();
            // The codes J03.0 to J03.4 are merged into J03.8, while J03.9 stays as it is.
            // Upper-casing comes first, so "j03.1" is caught too.
            if (mkb1.size() == 5 && mkb1.startsWith("J03.") && mkb1[4] >= '0' && mkb1[4] <= '4')
                mkb1 = "J03.8";
            r.text(MKB1_, Bytes(mkb1.constData(), size_t(mkb1.size())));
            r.boolean(IS_WORKING_, c.integer(IS_ONKO) == 1);
            const qint64 dispType = c.integer(DISP_TYPE), endReason = c.integer(DISP_END_REASON);
            std::optional<int> bomg;
            // Type 2 is split by its end reason: 0 gives 4, 2 gives 5 and other non-negative
            // reasons give 6. A negative type, or type 2 with a negative reason, leaves BOMG
            // unwritten.
            if (dispType == 0)
                bomg = 1;
            else if (dispType == 1)
                bomg = 2;
            else if (dispType == 2 && endReason >= 0)
                bomg = endReason == 0 ? 4 : endReason == 2 ? 5 : 6;
            else if (dispType >= 3)
                bomg = 0;
            if (bomg)
                r.number(BOMG_, *bomg);
            const qint64 caseKind = c.integer(CASE_KOD);
            // The kinds 0, 1, 2 and 3 become 3, 2, 0 and 1; a kind outside that range leaves
            // HARZAB empty.
            if (caseKind >= 0 && caseKind <= 3)
                r.number(HARZAB_, caseKind == 0 ? 3 : caseKind == 1 ? 2 : caseKind == 2 ? 0 : 1);
            r.boolean(IS_FIRST_, caseKind == 0);
        }
        if (!c.text(MKB_TR).empty()) {
            r.text(MKB5_, c.text(MKB_TR));
            r.number(OTKAZ_, c.integer(TRAUMA));
        }
        // The speciality and the tariff of care.
        const int patientId = int(c.integer(PATIENT_ID));
        // Counts the visits sharing this row's patient, handle and profession, with 0 for a case
        // that is not in the book. Both the district tariff type and the suffix of the service
        // code rest on it.
        auto caseVisits = [&] {
            const auto it = b.caseVisits.find(CaseKey{patientId, handle, profession});
            return it == b.caseVisits.end() ? 0 : it->second;
        };
        // When the profession is not in the book, the speciality codes and the tariff sums remain
        // unwritten, and only the price list below can still set a sum.
        if (const auto found = b.professions.constFind(profession); found != b.professions.constEnd()) {
            int prvs = found->kodd, prvs21 = found->v021;
            if (!found->usl.isEmpty()) {
                codUsl = found->usl;
                r.text(COD_USL_, Bytes(codUsl.constData(), size_t(codUsl.size())));
            }
            // Below 18 years two specialities change to other codes: 129 becomes 93 with 81, and
            // 176 becomes 174 with 68. When the age is unknown the codes stay unchanged.
            if (ageYears && *ageYears < 18) {
                if (prvs == 129)
                    prvs = 93, prvs21 = 81;
                else if (prvs == 176)
                    prvs = 174, prvs21 = 68;
            }
            r.number(PRVS_, prvs);
            r.number(PRVS21_, prvs21);
            r.number(PROFIL_, found->tarifin, 2);
            // Newest first: the first row of the speciality valid at the visit.
            auto newest = [&](int speciality, std::optional<int> type) -> const Tariff * {
                // Without a visit date no row fits and the result is null. A requested type also
                // demands vidpa 0; without one, the newest row in force is taken whatever its
                // kind.
                const auto list = b.tariffs.constFind(speciality);
                if (list == b.tariffs.constEnd())
                    return nullptr;
                for (const Tariff &row : *list)
                    if (visitDate && row.date <= *visitDate && (!type || (row.vidpa == 0 && row.type == *type)))
                        return &row;
                return nullptr;
            };
            std::optional<int> type;  // any visit; a district doctor's case by its visits
            // A district case with two or more visits takes type 3, a single visit type 2.
            if (district)
                type = caseVisits() > 1 ? 3 : 2;
            const Tariff *tariff = newest(profession, type);
            // Rows stored under speciality 0 act as the general tariff when the speciality has
            // none in force.
            if (!tariff)
                tariff = newest(0, type);
            // A zero price falls back to mtr: price 0 with mtr 41250 gives 412.50. With no tariff
            // at all the sum is written as 0 and VIDTAR is left empty.
            const qint64 sum1 = tariff ? (tariff->price == 0 ? tariff->mtr : tariff->price) : 0;
            r.number(SUM1_, sum1, 2);
            if (sum1 > 0)
                r.text(VIDTAR_, "tarifs");
            if (doctorFound)
                r.number(IDDOCTOR_, doctorId);
            r.number(FULL_SUM_, sum1, 2);
        }
        // Purpose and key.
        int vidpAmb = purpose < 5 ? 3 : 1;
        if (purpose == 1 || extrHelp == 2)
            vidpAmb = 2;
        r.number(CEL_, registries::PurposeCode(purpose));
        r.number(VIDP_AMB_, vidpAmb);
        // The two keys are joined without a separator: patient 12 and visit 345 give "12345".
        r.text(IDENT_M_, (patientKey + visitKey).constData());
        if (c.integer(DOCUMENT_NUMBER) != 0)
            uncovered("an identity document", idv);
        // SNILS and the period.
        const qint64 whereServed = c.integer(WHERE_SERV_KOD);
        const Bytes snils = trimmed(c.text(SNILS_KOD));
        if (!snils.empty() && snils.front() != '-'
            && SnilsIsValid(QString::fromUtf8(snils.data(), qsizetype(snils.size())))) {
            // Skips the separators at positions 3, 7 and 11, so AAA-BBB-CCC DD is written as
            // AAABBBCCCDD.
            const char plain[] = {snils[0], snils[1], snils[2], snils[4], snils[5], snils[6],
                                  snils[8], snils[9], snils[10], snils[12], snils[13]};
            r.text(SNILS_, Bytes(plain, sizeof plain));
        }
        r.number(WID_OBSL_, 4);
        // Month and two-digit year are packed into one number with two decimals: March 2024 is
        // 324, written as 3.24.
        r.number(DAT_REESTR_, s.periodMonth * 100 + s.periodYear % 100, 2);
        // Form of care.
        int formMp = 0, sost = 0;
        if (extrHelp == 1)
            formMp = 1, sost = 2;
        if (purpose == 1)
            formMp = 2, sost = 1;
        r.boolean(IS_EXTREN_, extrHelp == 1);
        // Profession 55 overrides the general values, so this must follow the first writes of CEL,
        // VIDP_AMB and IS_EXTREN and precede those of FORM_MP and SOST.
        if (spec == 55) {
            r.boolean(IS_EXTREN_, true);
            formMp = 2, sost = 2;
            r.number(CEL_, 1);
            r.number(VIDP_AMB_, 3);
        }
        r.number(FORM_MP_, formMp);
        r.number(SOST_, sost);
        // Policy dates.
        if (!c.null(DATE_POL))
            r.date(DATE_N_, c.maybe(DATE_POL));
        else if (c.maybe(POLICE_DATE_BEGIN) > policyDatesFrom)
            r.date(DATE_N_, c.maybe(POLICE_DATE_BEGIN));
        if (c.maybe(POLICE_DATE_END) > policyDatesFrom)
            r.date(DATE_E_, c.maybe(POLICE_DATE_END));
        if (vpolis == 2)
            r.blank(DATE_E_);
        // The KLADR address replaces the book's.
        r.number(ADRTYPE_, 1);
        // With a KLADR code the address is given by codes and ADRTYPE turns from 1 to 2. A street
        // code of 15 characters is extended with "00" to 17; other lengths are passed on
        // unchanged.
        if (!kladr.empty()) {
            r.text(KLADR_, kladrText);
            const Bytes streets = c.text(KLADRS);
            if (streets.size() == 15) {
                text = QByteArray(streets.data(), 15) + "00";
                r.text(KLADRS_, Bytes(text.constData(), size_t(text.size())));
            } else {
                r.text(KLADRS_, streets);
            }
            r.blank(NPREF_);
            r.blank(STRETREF_);
            r.number(ADRTYPE_, 2);
        }
        // This must come before outcome and the paid test, which both read rezult: 21 leads to
        // rslt 304 and leaves the visit unpaid in the price list step.
        if (rezult == 0)
            r.number(REZULT_, rezult = 21);
        // A representative.
        if (!c.null(C_IDP) && ((ageDays && *ageDays <= 28) || c.text(KIN_NUMP) == c.text(POLNUM)))
            uncovered("a representative", idv);
        if (!trimmed(c.text(MR)).empty())
            r.text(MR_, c.text(MR));
        // Result and outcome.
        r.number(USL_OK_, 3);
        // Replaces the SOST already written from the form of care, so it has to stay below that
        // step.
        if (rezult == 5)
            r.number(SOST_, 3);
        std::optional<int> rslt, ishod;
        outcome(rezult, rslt, ishod);
        if (rslt)
            r.number(RSLT_, *rslt);
        if (ishod)
            r.number(ISHOD_, *ishod);
        r.text(NOVOR_, "0");
        r.number(FOND_, whereServed == 10 ? 1 : whereServed);
        r.number(DET_, 0);
        // The joined service and its price in the list.
        if (!district && !dentist && !joined.empty() && joined != "A06.10.006") {
            codUsl = QByteArray(joined.data(), qsizetype(joined.size()));
            r.text(COD_USL_, joined);
        }
        if (!codUsl.isEmpty()) {
            // A case of several visits is priced under its own code, so the suffix must be added
            // before the look-up: "B01.001.001" with three visits is searched as "B01.001.001
            // ОБР". A code that already has the suffix keeps just one.
            if (!codUsl.contains(" ОБР") && caseVisits() > 1 && !dentist) {
                codUsl += " ОБР";
                r.text(COD_USL_, Bytes(codUsl.constData(), size_t(codUsl.size())));
            }
            const bool consultation = codUsl.startsWith("B01"), paid = rezult != 21 && rezult != 0;
            std::optional<qint64> listed, base;
            // The clinic's own price is the newest row of kind 5 in force at the visit. The base
            // price may come from a row of another kind or clinic, as long as it is positive and
            // in force.
            if (const auto list = b.prices.constFind(codUsl); list != b.prices.constEnd()) {
                for (const ListedPrice &l : *list)
                    if (!listed && l.kind == 5 && l.lpu == s.currentLpuCode && visitDate && l.date <= *visitDate) {
                        listed = l.price.value_or(0);
                        break;
                    }
                for (const ListedPrice &l : *list)
                    if (!base && l.base && *l.base > 0 && visitDate && l.date <= *visitDate)
                        base = *l.base;
            }
            std::optional<qint64> sum1, sumDopf, fullSum;
            // A listed price of 50000 puts 500.00 into SUM1 for a consultation and into SUM_DOPF
            // for other services. The base price helps paid consultations only, and only when the
            // clinic has no listed row; a listed 0 still counts as listed.
            if (listed) {
                if (paid) {
                    fullSum = *listed;
                    (consultation ? sum1 : sumDopf) = *listed;
                }
            } else if (consultation && paid && base) {
                sum1 = fullSum = *base;
            }
            // If no full sum was found, the tariff sums and VIDTAR written earlier remain.
            // Otherwise all three sums are written together, so that no tariff value survives
            // beside a list price.
            if (fullSum) {
                r.number(SUM1_, sum1.value_or(0), 2);
                r.number(FULL_SUM_, *fullSum, 2);
                r.number(SUM_DOPF_, sumDopf.value_or(0), 2);
                r.text(VIDTAR_, "prskcena");
            }
        }
        r.number(N_ZAP_, ++n);
        dbf.append(r);
    });
    // The books and the selection share this one transaction, so it ends only after the last row
    // has been fetched.
    t.commit();
    return dbf.finish();
}

} // namespace outpatientpeer
