/*
 * Writes a registry of medical services to a DBF file straight from the client library's rows, one
 * record per service of a period and two insurers. Write first loads the look-up books into
 * hashes, then runs one joined select and fills a single reused record per row, all in one
 * transaction. Fields are set in stages, and a later stage may overwrite or blank what an earlier
 * one wrote, so the order of the steps is part of the result. Data that the code has no rule for
 * ends the process through uncovered instead of giving a doubtful record.
 */
#include "bench/services/ServicesPeer.h"

#include "bench/common/PatientFields.h"
#include "bench/common/RawRecord.h"
#include "core/RegistryRules.h"
#include "registries/RegistryLayout.h"

#include <QDate>
#include <QHash>

#include <cmath>
#include <optional>
#include <vector>

namespace servicespeer {

namespace {

using rawrecord::Bytes;
using rawrecord::digits;
using rawrecord::Cells;
using rawrecord::Record;
using rawrecord::trimmed;

// Ends the process, since qFatal does not return. Code after a call may therefore rely on the
// rejected case being absent.
[[noreturn]] void uncovered(const char *what, qint64 ids)
{
    qFatal("the peer does not cover %s (service %lld)", what, static_cast<long long>(ids));
}

// Makes a copy of its own, so that a value kept in a book does not depend on the row it was read
// from.
QByteArray bytes(Bytes b) { return QByteArray(b.data(), qsizetype(b.size())); }

struct Doctor
{
    int profession = 0, dolg = 0;
    QByteArray okato;
};
struct Profession
{
    int kodd = 0, v021 = 0;
    qint64 tarifin = 0;  // hundredths
};
struct ListedPrice
{
    int lpu = 0;
    // The optional keeps NULL apart from an empty text: NULL equals no doctor's OKATO, while an
    // empty text equals an empty one.
    std::optional<QByteArray> okato;  // NULL is no doctor's
    qint64 date = 0, price = 0;  // hundredths
};

struct Books
{
    QHash<int, Doctor> doctors;  // by the doctor's code
    QHash<int, Profession> professions;
    QHash<int, int> insurers, regions;
    QHash<int, QByteArray> workPlaces;
    QHash<QByteArray, std::vector<ListedPrice>> prices;  // by service code, newest first
};

// Runs a query without parameters and calls onRow once per row. The cells are bound to the
// statement, so the same object shows the current row on every call and must not be kept after it.
template <typename F>
void each(rawfb::Attachment &a, rawfb::Transaction &t, const char *sql, F onRow)
{
    rawfb::Prepared p(a, t, sql);
    const Cells c{p};
    p.fetchAll(t, [&](const unsigned char *) { onRow(c); });
}

Books readBooks(rawfb::Attachment &a, rawfb::Transaction &t)
{
    Books b;
    // A book's first row of a key is the one a look-up finds.
    each(a, t, "select F_KOD, F_KOD_PROFESSION, F_KOD_DOLG, F_OKATO from DOCTORS_GET", [&](const Cells &c) {
        // QHash::insert replaces an existing value, so without this test the last row of a key
        // would win. The other books with single values need it for the same reason.
        if (!b.doctors.contains(int(c.integer(0))))
            b.doctors.insert(int(c.integer(0)), {int(c.integer(1)), int(c.integer(2)), bytes(c.text(3))});
    });
    // The cast fixes the scale at two, so the tariff arrives as a whole number of hundredths:
    // 12.50 is read as 1250.
    each(a, t, "select F_KOD, F_KODD, F_V021, cast(F_TARIFIN as numeric(18,2)) from PROFESSION_GET",
         [&](const Cells &c) {
             if (!b.professions.contains(int(c.integer(0))))
                 b.professions.insert(int(c.integer(0)), {int(c.integer(1)), int(c.integer(2)), c.integer(3)});
         });
    each(a, t, "select F_KOD, F_REGION_KOD from INSUARANCE_GET(0)", [&](const Cells &c) {
        if (!b.insurers.contains(int(c.integer(0))))
            b.insurers.insert(int(c.integer(0)), int(c.integer(1)));
    });
    each(a, t, "select F_KOD, F_ID from REGIONS_GET", [&](const Cells &c) {
        if (!b.regions.contains(int(c.integer(0))))
            b.regions.insert(int(c.integer(0)), int(c.integer(1)));
    });
    // With several rows for one code, the order by NAME decides which is kept: the first by name.
    each(a, t, "select KOD, NAME from WORKING_PLACES order by NAME", [&](const Cells &c) {
        if (!b.workPlaces.contains(int(c.integer(0))))
            b.workPlaces.insert(int(c.integer(0)), bytes(c.text(1)));
    });
    // The price search in Write takes the first entry that fits, so it depends on this descending
    // date order, which push_back preserves.
    each(a, t, "select COD_USL, LPU, OKATO_MP, DAT, cast(PRICE as numeric(18,2)) from TARIFUSL order by DAT desc",
         [&](const Cells &c) {
             b.prices[bytes(c.text(0))].push_back(
                 {int(c.integer(1)), c.null(2) ? std::nullopt : std::optional(bytes(c.text(2))), c.integer(3),
                  c.integer(4)});
         });
    return b;
}

// Positions in the select list of kJoined. The two must change together: a column added to only
// one of them shifts every later field without any error.
enum Column : unsigned {
    IDS, PATIENT_ID, KOD, KODVR, KOLVO, DATEN, DATEK, MKB, SUMMA, IDV, LPU_NAPR, NAPR_NUM, NAPR_DAT, SMO, POLSER,
    POLNUM, VPOLIS, DATE_POL, SPEC_NAPR, NAPR_TYPE, MO_FROM, MO_TO, MO_PLAT, DATE_ZABORM, USL_DATE_NAZ,
    IDP, MEDCARD_KOD, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, GENDER, LOCALITY_NAME, NAS_PUNKT_KOD,
    STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, FLAT_NUMBER, FULL_ADDRESS, WORKING_PLACE_KOD, KLADR, KLADRS,
    REGION_KOD, COMPANY_KOD, SOCIAL_STATUS_KOD, DOCUMENT_NUMBER, SNILS_KOD, MR,
    C_IDP, KIN_NUMP, KIN_LAST_NAME, KIN_FIRST_NAME, KIN_MIDDLE_NAME, KIN_BIRTHDAY, KIN_POLP, KIN_MR,
};
// The inner join drops a service without a patient, while the left join keeps a patient without
// constant parameters and leaves C.IDP null. The IS NULL test is needed because NULL<>2 is not
// true in SQL and would lose services without a referral type. For the same reason a NULL KODVR
// does not pass its condition.
const char *const kJoined =
    "select T1.IDS, T1.PATIENT_ID, T1.KOD, T1.KODVR, T1.KOLVO, T1.DATEN, T1.DATEK, T1.MKB, "
    "cast(T1.SUMMA as numeric(18,2)), T1.IDV, T1.LPU, T1.NAPR_NUM, T1.NAPR_DAT, T1.SMO, T1.POLSER, T1.POLNUM, "
    "T1.VPOLIS, T1.DATE_POL, T1.SPEC_NAPR, T1.NAPR_TYPE, T1.MO_FROM, T1.MO_TO, cast(T1.MO_PLAT as varchar(12)), T1.DATE_ZABORM, "
    "T1.USL_DATE_NAZ, "
    "T2.IDP, T2.MEDCARD_KOD, T2.LAST_NAME, T2.FIRST_NAME, T2.MIDDLE_NAME, T2.BIRTHDAY, T2.GENDER, "
    "T2.LOCALITY_NAME, T2.NAS_PUNKT_KOD, T2.STREET_KOD, T2.HOUSE_NUMBER, T2.KORPUS_NAME, T2.FLAT_NUMBER, "
    "T2.FULL_ADDRESS, T2.WORKING_PLACE_KOD, T2.KLADR, T2.KLADRS, T2.REGION_KOD, T2.COMPANY_KOD, "
    "T2.SOCIAL_STATUS_KOD, T2.DOCUMENT_NUMBER, T2.SNILS_KOD, T2.MR, "
    "C.IDP, C.KIN_NUMP, C.KIN_LAST_NAME, C.KIN_FIRST_NAME, C.KIN_MIDDLE_NAME, C.KIN_BIRTHDAY, C.KIN_POLP, C.KIN_MR "
    "from SERVICES T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID) left join PATIENT_CONST_PARAMS C on "
    "(C.IDP = T1.PATIENT_ID) where (T1.DATE_INPUT between ? and ?) and not (T1.KODVR between 5800 and 5900) and "
    "(T1.P_DIRECT=1) and (((T1.NAPR_TYPE<>2) and (T1.NAPR_TYPE<>11)) or (T1.NAPR_TYPE IS NULL)) and "
    "(T1.PAYMENT=1) AND ((T1.SMO = ?) or (T1.SMO = ?))";

bool oneOf(qint64 v, std::initializer_list<int> set)
{
    for (int x : set)
        if (x == v)
            return true;
    return false;
}

// Pads with zeros on the left to four characters: "234" gives "0234" and an empty text "0000". A
// longer text is kept whole.
QByteArray padded4(Bytes text) { return bytes(text).rightJustified(4, '0'); }

} // namespace

// Returns what finishing the DBF file gives. The order of the records is the order in which the
// select delivers them.
long Write(rawfb::Attachment &a, const Settings &s, const QString &path)
{
    rawrecord::RawDbf dbf(path, registries::MainRegistryLayout(5));
    Record r(dbf.descriptors());
// Looks up each field by name once, before the rows are read. The trailing underscore keeps the
// handles apart from the column enumerators, many of which have the same names.
#define FIELD(name) const Record::Field name##_ = r.field(#name)
    FIELD(OTKAZ_NAME); FIELD(VIDTAR); FIELD(V019); FIELD(DLIT); FIELD(IS_FIRST); FIELD(CEL); FIELD(IS_EXTREN);
    FIELD(FORM_MP); FIELD(DAT_POST); FIELD(DAT_WYPIS); FIELD(D_ZABOR); FIELD(USL_DNAZ); FIELD(COD_USL);
    FIELD(HIST_NOM); FIELD(NPREF); FIELD(STRETREF);
    FIELD(COMPANY); FIELD(POLIS_SER); FIELD(POLIS_NUM); FIELD(VPOLIS); FIELD(DATE_N); FIELD(DATE_E);
    FIELD(REGION); FIELD(OTDEL); FIELD(NAPR_TYPE); FIELD(SPEC_NAPR);
    FIELD(LPU_NAPR); FIELD(MO_FROM); FIELD(MO_TO); FIELD(TER_OBSL); FIELD(NAPR_NUM); FIELD(NAPR_DAT);
    FIELD(NAPR_DIR); FIELD(SPEC); FIELD(PRVD); FIELD(WID_PROF); FIELD(PRVS); FIELD(PRVS21); FIELD(PROFIL);
    FIELD(KODVR); FIELD(MKB1); FIELD(SUM1); FIELD(FULL_SUM); FIELD(SUM_DOPF); FIELD(IDENT_M); FIELD(SNILS);
    FIELD(WID_OBSL); FIELD(DAT_REESTR); FIELD(ADRTYPE); FIELD(KLADR); FIELD(KLADRS); FIELD(REZULT); FIELD(ISHOD);
    FIELD(RSLT); FIELD(NOVOR); FIELD(FAMP); FIELD(IMP); FIELD(OTP); FIELD(DAT_BORNP); FIELD(POLP); FIELD(MR);
    FIELD(USL_OK); FIELD(VIDP_AMB); FIELD(FOND); FIELD(DET); FIELD(N_ZAP);
#undef FIELD
    rawrecord::PatientFields common(r);

    rawfb::Transaction t(a);
    const Books b = readBooks(a, t);
    const QByteArray clinic4 = QByteArray::number(s.clinicCode).rightJustified(4, '0');
    rawfb::Prepared p(a, t, kJoined);
    // The client library counts dates in days from 17.11.1858, so the bounds are bound as plain
    // day numbers. DATEN, DATEK and BIRTHDAY are read in the same unit, which lets them be
    // subtracted directly.
    p.setInt(0, QDate(1858, 11, 17).daysTo(s.from));
    p.setInt(1, QDate(1858, 11, 17).daysTo(s.to));
    p.setInt(2, s.insurer1);
    p.setInt(3, s.insurer2);
    const Cells c{p};
    long n = 0;
    QByteArray okato;  // a service without a doctor is priced with the last doctor's
    QByteArray text;
    p.fetchAll(t, [&](const unsigned char *) {
        const qint64 ids = c.integer(IDS);
        const int kodvr = int(c.integer(KODVR));
        const auto doctor = b.doctors.constFind(kodvr);
        if (doctor != b.doctors.constEnd())
            okato = doctor->okato;
        // The record is reused, and many fields below are written only under a condition. Without
        // clearing, they would carry over from the previous service.
        r.clear();
        // Keys and dates.
        const std::optional<qint64> daten = c.maybe(DATEN), datek = c.maybe(DATEK), birthday = c.maybe(BIRTHDAY);
        const Bytes code = c.text(KOD);
        const QByteArray idp = c.null(IDP) ? QByteArray() : QByteArray::number(c.integer(IDP));
        r.text(OTKAZ_NAME_, idp);
        r.text(VIDTAR_, "prskcena");
        if (code.find(" ОБР") != Bytes::npos)
            uncovered("a case's service", ids);
        r.number(V019_, c.integer(KOLVO));
        // Counts both end days: from the 10th to the 12th is 3. A missing date gives 1.
        r.number(DLIT_, !daten || !datek || *daten == *datek ? 1 : *datek - *daten + 1);
        r.boolean(IS_FIRST_, false);
        r.number(CEL_, 17);
        r.boolean(IS_EXTREN_, false);
        r.number(FORM_MP_, 0);
        r.date(DAT_POST_, daten);
        r.date(DAT_WYPIS_, datek);
        if (!c.null(DATE_ZABORM))
            r.date(D_ZABOR_, c.maybe(DATE_ZABORM));
        if (!c.null(USL_DATE_NAZ))
            r.date(USL_DNAZ_, c.maybe(USL_DATE_NAZ));
        r.text(COD_USL_, code);
        // A patient without a card number is entered under the patient's id instead.
        if (trimmed(c.text(MEDCARD_KOD)).empty())
            r.text(HIST_NOM_, idp);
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
        common.identityAndAddress(r, patient, b.workPlaces);
        // The policy recorded with the service.
        const qint64 smo = c.integer(SMO);
        // The select admits only the two insurers of the settings, so zero can come up here only
        // if one of them is zero.
        if (smo == 0)
            uncovered("a policy of the patient's card", ids);
        r.number(COMPANY_, smo);
        r.text(POLIS_SER_, c.text(POLSER) == "000000" ? Bytes() : c.text(POLSER));
        r.text(POLIS_NUM_, c.text(POLNUM));
        // Stays empty for a kind not listed below, and then no kind is written from it.
        std::optional<int> vpolis;
        const Bytes kind = c.text(VPOLIS);
        if (kind == "Старый")
            vpolis = 1;
        else if (kind == "Временный")
            vpolis = 2;
        else if (kind == "Новый ОМС" || kind == "Электронн" || kind == "В сост УЭК" || kind == "Цифровой")
            vpolis = 3;
        if (vpolis)
            r.number(VPOLIS_, *vpolis);
        r.date(DATE_N_, c.maybe(DATE_POL));
        if (vpolis == 2)
            r.blank(DATE_E_);
        // Must follow the kind written above, since it replaces that for insurer codes below 100.
        if (smo < 100)
            r.number(VPOLIS_, 0);
        // The region: the book's, the KLADR subject, the home region's codes.
        const Bytes kladr = c.text(KLADR);
        std::optional<int> region;
        if (const qint64 book = c.integer(REGION_KOD); book > 0)
            if (const auto it = b.regions.constFind(int(book)); it != b.regions.constEnd())
                region = *it;
        // The first two digits of the KLADR code take precedence over the region book: with 54
        // from the book and a code starting with 42, the region is 42. If they are not digits, the
        // book's value stands.
        if (!trimmed(kladr).empty())
            if (const std::optional<int> subject = digits(kladr, 0, 2))
                region = subject;
        if (region)
            r.number(REGION_, *region);
        if (kladr.starts_with("70")) {
            const rawrecord::HomeRegion home = rawrecord::homeRegion(kladr, region);
            if (home.missing)
                uncovered(home.missing, ids);
            // Region has already been written, so it is written again only where the home region's
            // rules give a different one.
            if (home.region && home.region != region)
                r.number(REGION_, *home.region);
        }
        // Insurer and category.
        common.insurerAndCategory(r, patient, c.integer(COMPANY_KOD), b.insurers, clinic4);
        // The referral.
        const qint64 naprType = c.null(NAPR_TYPE) ? 0 : std::max<qint64>(0, c.integer(NAPR_TYPE));
        // The select leaves both types out already. The check keeps the rules below valid if that
        // condition is ever changed.
        if (naprType == 2 || naprType == 11)
            uncovered("a referral for oncology or diagnostics", ids);
        r.number(NAPR_TYPE_, naprType);
        if (!c.null(SPEC_NAPR))
            r.number(SPEC_NAPR_, c.integer(SPEC_NAPR));
        const QByteArray referrer =
            c.null(LPU_NAPR) ? QByteArray("0000") : QByteArray::number(c.integer(LPU_NAPR)).rightJustified(4, '0');
        r.text(LPU_NAPR_, referrer);
        r.text(MO_FROM_, c.text(MO_FROM));
        r.text(MO_TO_, padded4(c.text(MO_TO)));
        r.text(TER_OBSL_, padded4(c.text(MO_PLAT)));
        if (trimmed(c.text(NAPR_NUM)).empty())
            r.text(NAPR_NUM_, "б/н");
        else
            r.text(NAPR_NUM_, c.text(NAPR_NUM));
        r.date(NAPR_DAT_, c.maybe(NAPR_DAT));
        // Tests the padded form, so a referring clinic stored as 234 matches "0234".
        r.number(NAPR_DIR_, naprType == 5 || referrer == "0234" ? 4 : 2);
        // The doctor and his speciality.
        if (doctor != b.doctors.constEnd()) {
            const int profession = doctor->profession;
            r.number(SPEC_, profession);
            r.number(PRVD_, doctor->dolg);
            r.text(WID_PROF_, oneOf(profession, {10, 11, 50}) ? "1" : "3");
            if (profession == 97 || profession == 98)
                r.number(OTDEL_, 97);
            // Comes after the test of the profession, so for clinic 169 the value 96 replaces 97.
            if (s.clinicCode == 169)
                r.number(OTDEL_, 96);
            if (const auto found = b.professions.constFind(profession); found != b.professions.constEnd()) {
                int prvs = found->kodd, prvs21 = found->v021;
                // The age is taken at the start of the service, in whole years of 365.25 days:
                // 6574 days give 17, 6575 give 18. Under 18, two of the speciality codes are
                // replaced, each together with its V021 code. If either date is missing, the
                // book's codes stay.
                if (birthday && daten && std::trunc(double(*daten - *birthday) / 365.25) < 18) {
                    if (prvs == 129)
                        prvs = 93, prvs21 = 81;
                    else if (prvs == 176)
                        prvs = 174, prvs21 = 68;
                }
                r.number(PRVS_, prvs);
                r.number(PRVS21_, prvs21);
                r.number(PROFIL_, found->tarifin, 2);
            }
            // The select has removed 5800 to 5900, but other numbers starting with 58, such as 58
            // or 580, still get here. The referral fields were filled above, so this has to stay
            // after them.
            if (QByteArray::number(kodvr).startsWith("58")) {
                r.number(NAPR_TYPE_, 0);
                r.blank(LPU_NAPR_);
                r.blank(NAPR_DAT_);
                r.blank(NAPR_NUM_);
                r.number(NAPR_DIR_, 0);
            }
            r.number(KODVR_, kodvr);
        }
        // The diagnosis and the amount: the price list's price for the
        // doctor's OKATO times the count, else the service's own sum.
        r.text(MKB1_, c.text(MKB));
        qint64 sum = c.integer(SUMMA);
        // The list is newest first, so the first entry not later than the end date is the price in
        // force. With 100.00 from 1 January and 120.00 from 1 July, a service ended on 15 June
        // with a count of 2 gives 10000 * 2 = 20000 hundredths, or 200.00. If there is no end date
        // or no entry fits, SUMMA stays.
        if (const auto list = b.prices.constFind(bytes(code)); list != b.prices.constEnd() && datek)
            for (const ListedPrice &l : *list)
                if (l.lpu == s.clinicCode && l.okato == okato && l.date <= *datek) {
                    sum = l.price * c.integer(KOLVO);
                    break;
                }
        r.number(FULL_SUM_, sum, 2);
        r.number(SUM_DOPF_, sum, 2);
        r.number(SUM1_, 0);
        // The two ids are joined without a separator: patient 12 and service 345 give "12345".
        text = (c.null(PATIENT_ID) ? QByteArray() : QByteArray::number(c.integer(PATIENT_ID)))
               + QByteArray::number(ids);
        r.text(IDENT_M_, text);
        if (c.integer(DOCUMENT_NUMBER) != 0)
            uncovered("an identity document", ids);
        // SNILS and the period.
        const Bytes snils = trimmed(c.text(SNILS_KOD));
        // A text starting with a dash is treated as not filled in and is not passed to the check
        // at all.
        if (!snils.empty() && snils.front() != '-'
            && SnilsIsValid(QString::fromUtf8(snils.data(), qsizetype(snils.size())))) {
            // Picks the eleven digits around the separators at positions 3, 7 and 11: "112-233-445
            // 95" becomes "11223344595". Position 13 is read without a length test here, so this
            // relies on SnilsIsValid accepting only texts of that form.
            const char plain[] = {snils[0], snils[1], snils[2], snils[4], snils[5], snils[6],
                                  snils[8], snils[9], snils[10], snils[12], snils[13]};
            r.text(SNILS_, Bytes(plain, sizeof plain));
        }
        r.number(WID_OBSL_, 4);
        // Month and two-digit year share one number with two decimals: March 2024 is 324
        // hundredths, written as 3.24.
        r.number(DAT_REESTR_, s.periodMonth * 100 + s.periodYear % 100, 2);
        // The KLADR address replaces the book's.
        r.number(ADRTYPE_, 1);
        if (!trimmed(kladr).empty()) {
            r.text(KLADR_, kladr);
            const Bytes streets = c.text(KLADRS);
            // A street code of 15 characters is extended to 17 with "00"; any other length is
            // written as it is.
            if (streets.size() == 15)
                r.text(KLADRS_, bytes(streets) + "00");
            else
                r.text(KLADRS_, streets);
            // The blanking has to follow identityAndAddress, so that no street from the book is
            // left beside the KLADR codes.
            r.blank(NPREF_);
            r.blank(STRETREF_);
            r.number(ADRTYPE_, 2);
        }
        r.number(REZULT_, 21);
        r.number(ISHOD_, 304);
        r.number(RSLT_, 304);
        // A representative's policy.
        r.text(NOVOR_, "0");
        // C_IDP is null when the left join found no constant parameters, and then there is no
        // representative to look at.
        if (!c.null(C_IDP)) {
            if (birthday && daten && *daten - *birthday <= 28)
                uncovered("a newborn", ids);
            // Equal numbers mean that the service was recorded on the representative's policy. The
            // representative's details are then added, and the policy dates are blanked, DATE_N
            // having been written earlier.
            if (c.text(KIN_NUMP) == c.text(POLNUM)) {
                r.text(FAMP_, c.text(KIN_LAST_NAME));
                r.text(IMP_, c.text(KIN_FIRST_NAME));
                r.text(OTP_, c.text(KIN_MIDDLE_NAME));
                r.date(DAT_BORNP_, c.maybe(KIN_BIRTHDAY));
                r.text(POLP_, c.text(KIN_POLP));
                r.text(MR_, c.text(KIN_MR));
                r.blank(DATE_N_);
                r.blank(DATE_E_);
            }
        }
        // Comes after the representative's block, so the patient's own MR, when filled in,
        // replaces the representative's.
        if (!trimmed(c.text(MR)).empty())
            r.text(MR_, c.text(MR));
        r.number(USL_OK_, 3);
        r.number(VIDP_AMB_, 3);
        r.number(FOND_, 1);
        r.number(DET_, 0);
        // Numbers the records from 1 without gaps, since every fetched row is either appended or
        // ends the process.
        r.number(N_ZAP_, ++n);
        dbf.append(r);
    });
    t.commit();
    return dbf.finish();
}

} // namespace servicespeer
