/*
 * Fills one registry record from the rows of a stay and its patient. Fill() resets the price,
 * builds a Filling and runs its sections in a fixed order, since later sections overwrite fields
 * of earlier ones and read values they left behind. The stay's description is built first, the
 * operations supply the main service, and only then can the group be priced and the totals added.
 * Some sections swallow their own errors; any other error leaves Fill() at once, with the fields
 * written so far in place. RecordCounter, SharedAmount, RegistryKindText and KsgOperationScheme
 * carry state beyond the single record.
 */
#include "registries/HospitalRecord.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "registries/OutpatientRecord.h"

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Numeric;
using platform::dbf::DbfTable;

namespace registries {

namespace {

// Reads the columns of one row by name.
class Row
{
public:
    // Keeps a reference, not a copy: the data set must outlive the Row, and each read takes the
    // row the cursor is on at that moment.
    explicit Row(const ClientDataSet &ds) : m_ds(ds) {}
    QString text(const char *column) const { return field(column).AsString(); }
    int integer(const char *column) const { return field(column).AsInteger(); }
    QDate date(const char *column) const { return field(column).AsDate(); }
    double number(const char *column) const { return field(column).AsFloat(); }
    bool isNull(const char *column) const { return field(column).IsNull(); }

private:
    const platform::db::Field &field(const char *column) const
    {
        return m_ds.FieldByName(QString::fromLatin1(column));
    }
    const ClientDataSet &m_ds;
};

// A step whose errors are its own: its fields stay as far as written.
template <typename Step>
void guarded(Step &&step)
{
    // Swallows only exceptions derived from std::exception. What the step had assigned before the
    // error stays assigned, so values that later sections need are best set outside it.
    try {
        step();
    } catch (const std::exception &) {
    }
}

// Opens the reference data on first use and leaves it open, so following records search it without
// another query.
ClientDataSet &reference(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(name)).toStdString());
    if (!ds->Active())
        ds->Open();
    return *ds;
}

// On success the cursor stands on the found row, and callers read its fields straight away;
// another search in the same data set would move it.
bool locate(ClientDataSet &ds, const char *column, int value)
{
    return !ds.IsEmpty() && ds.Locate(QString::fromLatin1(column), value);
}

// Pads on the left only: "52" to width 4 gives "0052", and a text already longer is not cut.
QString padded(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

// Policy dates of the patient count only when later than this day. An invalid QDate compares as
// earlier and is left out too.
const QDate kPolicyDatesFrom(1920, 12, 31);
const QString kRepeatedService = QStringLiteral("A18.05.011.002");
// The price of one such service, as the fund fixed it.
constexpr double kRepeatedServicePrice = 44663.46;

// The main operation (OSN 1) sorts first, which the date offsets rely on: they are counted from
// its date while the rows are read.
const QString kOperations =
    QStringLiteral("SELECT * FROM STAC_OPERATIONS WHERE STACIONAR_ID = :S_ID ORDER BY OSN desc,OPER_DATE");
// Newest first, so the first row is the price in force on the given date.
const QString kServicePrice =
    QStringLiteral("select *  from TARIFUSL where COD_USL=:P_CODU and LPU=:PLPU and DAT<=:PDAT ORDER BY DAT desc");

// Columns copied as they are; a null leaves the field empty.
void copyText(DbfTable &t, const char *field, const Row &r, const char *column)
{
    if (!r.isNull(column))
        t.setString(field, r.text(column));
}
void copyInteger(DbfTable &t, const char *field, const Row &r, const char *column)
{
    if (!r.isNull(column))
        t.setInteger(field, r.integer(column));
}
void copyDate(DbfTable &t, const char *field, const Row &r, const char *column)
{
    if (!r.isNull(column))
        t.setDate(field, r.date(column));
}

} // namespace

// Makes offsets from -99 to 999 three characters wide, so they can be joined without separators: 5
// gives "005", 12 gives "012", -3 gives "-03" and -12 stays "-12".
QString OperationOffsetText(qint64 days)
{
    const QString text = QString::number(days);
    if (text.size() >= 3)
        return text;
    if (text.size() == 1)
        return QStringLiteral("00") + text;
    return days >= 0 ? QStringLiteral("0") + text : QStringLiteral("-0") + QString::number(-days);
}

// Maps the result of an admission-room case to both codes. An ishod of 0 means there is none, and
// the caller then leaves ISHOD unwritten. Result 6 gives ishod 304 and rslt 309; result 21 gives
// 304 for both.
StayResult AdmissionResult(int rezult)
{
    StayResult r;
    switch (rezult) {
    case 1: r.ishod = 301; break;
    case 2: r.ishod = 303; break;
    case 3: r.ishod = 304; break;
    case 4: r.ishod = 305; break;
    default: r.ishod = rezult >= 5 ? 304 : 0; break;
    }
    // Stands for the results not listed below, such as 1 to 5.
    r.rslt = 301;
    if (oneOf(rezult, {8, 9, 11, 12}))
        r.rslt = 302;
    else if (oneOf(rezult, {7, 14, 99}))
        r.rslt = 303;
    else if (rezult == 21)
        r.rslt = 304;
    else if (rezult == 10)
        r.rslt = 305;
    else if (rezult == 15)
        r.rslt = 306;
    else if (rezult == 6 || rezult == 16)
        r.rslt = 309;
    else if (rezult == 17 || rezult == 18)
        r.rslt = 311;
    return r;
}

// Codes for day care are built on 200, the others on 100. Result 5 gives rslt 105 in hospital and
// 205 in day care; result 6 gives 102 and 202.
StayResult TreatmentResult(int result, int careKind)
{
    const bool day = careKind == 2;
    const int base = day ? 200 : 100;
    StayResult r;
    if (result < 5)
        return {base + 1, base + result};
    if (result == 5)
        r.rslt = base + 5;
    else if (result == 6)
        r.rslt = base + 2;
    else if (oneOf(result, {7, 8, 9, 14}))
        r.rslt = day ? 201 : 107;
    else if (result == 15)
        r.rslt = base + 3;
    else
        r.rslt = day ? 201 : 104;
    // Day care has no ishod from result 5 on; the 0 tells resultAndOutcome() not to write the
    // field.
    r.ishod = day ? 0 : 102;
    return r;
}

// One record being filled: the rows, the file and the values one section
// reads that another has set. Each section writes its fields in the order
// the record always wrote them, so a later one overwrites an earlier one and
// an error leaves the same fields set as before.
class HospitalRecord::Filling
{
public:
    // Stores references to its arguments, so a Filling must not outlive the Fill() call that made
    // it.
    Filling(HospitalRecord &record, DbfTable &table, const ClientDataSet &staySet, const ClientDataSet &patientSet,
            const ClientDataSet *constParams, const StayMarks &marks)
        : rec(record), t(table), staySet(staySet), s(staySet), p(patientSet), constParams(constParams),
          marks(marks), mark(marks.doubleGroupMark)
    {
    }

    void keysAndDates(const std::function<void(const QString &)> &warn);
    void identity();
    void address();
    void policy();
    void territory();
    void departmentAndCategory();
    void referralAndUrgency();
    void doctor();
    void diagnoses();
    void departmentTariff();
    void snilsAndPeriod();
    void policyDates();
    void kladrAddress();
    void newbornAndRepresentative();
    void identityDocument();
    void operations();
    void groupAndPrice(int &antimicrobialState);
    void resultAndOutcome();
    void numberAndMarks();
    void totals();

private:
    HospitalRecord &rec;
    DbfTable &t;
    const ClientDataSet &staySet;
    const Row s;
    const Row p;
    const ClientDataSet *constParams;
    const StayMarks &marks;
    const int mark;

    // The hospital's own code goes first; 0 means it is not set, and the current clinic's code is
    // used.
    const int clinic = HospitalLpuCode != 0 ? HospitalLpuCode : CurrentLpuCode;
    const QString lpu4 = ClinicCode4(HospitalLpuCode, CurrentLpuCode);
    // Completed in steps: keysAndDates() adds the marks and the duration, operations() the main
    // service. The pricing needs them all.
    StayCase stay;
    // Set by identity(), read for the newborn's code.
    QString pol;
    // Set by policy(), read by departmentAndCategory() to find the insurer's territory.
    int company = 0;
    // Set by policy(), read by policyDates(); stays empty when the kind of policy is not
    // recognised.
    std::optional<int> vpolis;
    int rezult = 0;
    // Set by territory(), read by kladrAddress().
    QString kladr;
    // Set by departmentAndCategory() in upper case, searched by referralAndUrgency().
    QString departmentName;
    int spec = 0;
    // Set by departmentTariff() and handed to the pricing as the sum to start from.
    double tariff = 0;
    int widObsl = 0;
    // Set by newbornAndRepresentative(), read by totals() to date the service price.
    QDate discharge;
};

// Keys and dates of the stay. The hospitalisation is reported by its last
// stay with its whole duration, unless the stay is one of two groups of a
// pregnancy.
void HospitalRecord::Filling::keysAndDates(const std::function<void(const QString &)> &warn)
{
    // Must come first: StayCaseOf() leaves the per-record values at their defaults, and the marks
    // of this record are added here.
    stay = StayCaseOf(staySet);
    stay.doubleGroupMark = mark;
    stay.admission = marks.admission;
    stay.admissionDepartment = marks.admissionDepartment;

    t.setString("OTKAZ_NAME", s.text("IDP"));
    t.setString("OTKAZ_FF", s.text("IDH"));
    t.setInteger("FOND", 0);
    t.setInteger("FORM_MP", 0);
    t.setInteger("SOST", 0);
    t.setInteger("KSGDUB", mark);
    // Written as false at the start; later sections only have to set the flags that apply.
    for (const char *flag : {"IS_PEREWOD", "IS_CITY", "IS_EXTREN", "IS_FIRST"})
        t.setBool(flag, false);
    t.setString("HIST_NOM", s.text("HISTORY_NUM"));
    copyDate(t, "DAT_POST", s, "DATE_ENTER");
    copyDate(t, "DAT_WYPIS", s, "DATE_LEAVE_OUT");
    int dlit = 0;
    try {
        // The first admission replaces DATE_ENTER, but for a marked stay its own entry date
        // stands.
        if (!s.isNull("DATE_FIRST") && mark == 0)
            t.setDate("DAT_POST", s.date("DATE_FIRST"));
        // TOTAL_DLIT 14 with BED_DAYS 5 gives 14, or 5 when the stay is marked. A duration of 0 is
        // reported as 1.
        dlit = s.integer("TOTAL_DLIT") != 0 && mark == 0 ? s.integer("TOTAL_DLIT") : s.integer("BED_DAYS");
        if (dlit == 0)
            dlit = 1;
        t.setInteger("DLIT", dlit);
    } catch (const std::exception &) {
        // A date or duration that can't be read does not stop the record: the caller is told the
        // IDP and the filling goes on.
        warn(s.text("IDP"));
    }
    // The tariff and the pricing test for one-day stays use this value, so it has to match the
    // DLIT written above.
    stay.recordDlit = dlit;
    if (!s.text("OTDLIST").isEmpty() && mark == 0)
        t.setString("OTD_PEREW", s.text("OTDLIST"));
}

void HospitalRecord::Filling::identity()
{
    t.setString("NAME_1", p.text("LAST_NAME"));
    t.setString("NAME_2", p.text("FIRST_NAME"));
    t.setString("NAME_3", p.text("MIDDLE_NAME"));
    copyDate(t, "DAT_BORN", p, "BIRTHDAY");
    // Compared with the full words; any other text leaves `pol` empty and POL unwritten.
    if (p.text("GENDER") == QStringLiteral("Мужской"))
        pol = QStringLiteral("М");
    else if (p.text("GENDER") == QStringLiteral("Женский"))
        pol = QStringLiteral("Ж");
    if (!pol.isEmpty())
        t.setString("POL", pol);
    if (p.text("LOCALITY_NAME") == QStringLiteral("Городская"))
        t.setBool("IS_CITY", true);
}

// The address of the clinic's own address book, and the working place.
void HospitalRecord::Filling::address()
{
    guarded([&] {
        const QString code = padded(QString::number(p.integer("NAS_PUNKT_KOD")), 4);
        // A missing settlement code pads to "0000", which is written as an empty text.
        t.setString("NPREF", code == QLatin1String("0000") ? QString() : code);
    });
    guarded([&] { t.setString("STRETREF", padded(QString::number(p.integer("STREET_KOD")), 4)); });
    if (p.integer("HOUSE_NUMBER") != 0)
        t.setInteger("DOM", p.integer("HOUSE_NUMBER"));
    if (p.integer("FLAT_NUMBER") != 0)
        t.setInteger("KWAR", p.integer("FLAT_NUMBER"));
    if (!p.text("KORPUS_NAME").isEmpty())
        t.setString("KORP", p.text("KORPUS_NAME"));
    const QString address = p.text("FULL_ADDRESS");
    // The free-text address stands between ten empty fields on each side; a blank one is replaced
    // by a fixed phrase with its own separators.
    const QString tenFields(10, QLatin1Char(';'));
    t.setString("TPADDRES", address.trimmed().isEmpty() ? QStringLiteral(";;Нет адреса регистрации;;")
                                                         : tenFields + address + tenFields);
    const int place = p.integer("WORKING_PLACE_KOD");
    if (place > 0) {
        ClientDataSet &places = reference(rec.m_dm, "cdsWPlaces");
        if (locate(places, "KOD", place))
            t.setString("RAB_PLACE", places.FieldByName(QStringLiteral("NAME")).AsString());
    }
}

// The policy of the stay, else the patient's; and the stay's result.
void HospitalRecord::Filling::policy()
{
    // Assigned outside the guarded step, so departmentAndCategory() has the insurer even if
    // writing the policy fails.
    company = s.integer("SMO");
    guarded([&] {
        t.setInteger("COMPANY", company);
        if (company != 99) {
            // Series and number each fall back to the patient's on their own when the stay has
            // none.
            QString series = s.text("POLSER");
            if (series.trimmed().isEmpty())
                series = p.text("POLICY_SERIA");
            // A series of six zeros counts as no series.
            t.setString("POLIS_SER", series == QLatin1String("000000") ? QString() : series);
            QString number = s.text("POLNUM");
            if (number.trimmed().isEmpty())
                number = p.text("POLICY_NUM");
            t.setString("POLIS_NUM", number);
        }
        if (company < 100) {
            vpolis = 0;
        } else {
            // An empty kind is taken as 1 if the record has just received both a series and a
            // number. Another unknown kind leaves VPOLIS unwritten.
            const QString kind = s.text("CARESEX");
            if (kind == QStringLiteral("Старый"))
                vpolis = 1;
            else if (kind == QStringLiteral("Временный"))
                vpolis = 2;
            else if (kind == QStringLiteral("Новый ОМС") || kind == QStringLiteral("Электронн")
                     || kind == QStringLiteral("В сост УЭК") || kind == QStringLiteral("Цифровой"))
                vpolis = 3;
            else if (kind.isEmpty() && !t.asString("POLIS_NUM").isEmpty() && !t.asString("POLIS_SER").isEmpty())
                vpolis = 1;
        }
        if (vpolis)
            t.setInteger("VPOLIS", *vpolis);
    });

    // A missing result becomes 21, the value on which the admission-room mapping and the SOST rule
    // work.
    rezult = s.integer("RESULT") == 0 ? 21 : s.integer("RESULT");
    t.setInteger("REZULT", rezult);
}

// Territory of residence.
void HospitalRecord::Filling::territory()
{
    // Read before the guarded step because kladrAddress() depends on it as well.
    kladr = p.text("KLADR").trimmed();
    std::optional<int> region;
    guarded([&] {
        // The patient's region is looked up first, then the KLADR code overrides it: its first two
        // digits plus 100, so a code beginning with 70 gives 170.
        const int code = p.integer("REGION_KOD");
        if (code > 0) {
            ClientDataSet &regions = reference(rec.m_dm, "cdsRegions");
            if (locate(regions, "F_KOD", code)) {
                region = regions.FieldByName(QStringLiteral("F_ID")).AsInteger();
                t.setInteger("REGION", *region);
            }
        }
        if (!kladr.isEmpty()) {
            bool ok = false;
            const int subject = kladr.left(2).toInt(&ok);
            // Ends only the guarded step; a region found through REGION_KOD stays in place.
            if (!ok)
                throw std::runtime_error("KLADR");
            region = subject + 100;
            t.setInteger("REGION", *region);
        }
    });
    // Written only when there is a home region and it differs from the one already found, or none
    // was found.
    if (const std::optional<int> home = HomeRegionCode(kladr, region); home && home != region)
        t.setInteger("REGION", *home);
}

void HospitalRecord::Filling::departmentAndCategory()
{
    ClientDataSet &departments = reference(rec.m_dm, "cdsOtdel");
    if (locate(departments, "KOD", stay.otdel)) {
        const int ext = departments.FieldByName(QStringLiteral("EXTKOD")).AsInteger();
        // A non-zero EXTKOD replaces the department's code in the record only; stay.otdel keeps
        // the own code, by which tariffs are searched.
        t.setInteger("OTDEL", ext != 0 ? ext : stay.otdel);
        departmentName = departments.FieldByName(QStringLiteral("NAME")).AsString().toUpper();
    }
    t.setInteger("DET", 0);
    guarded([&] {
        ClientDataSet &insurers = reference(rec.m_dm, "cdsInsur");
        if (locate(insurers, "F_KOD", company))
            t.setInteger("SUBJECT", insurers.FieldByName(QStringLiteral("F_REGION_KOD")).AsInteger());
    });
    const int category = p.integer("SOCIAL_STATUS_KOD");
    // Categories 25 and 26 are reported as 2, all others unchanged.
    t.setInteger("KATEGORY", category == 25 || category == 26 ? 2 : category);
    t.setString("LPU", lpu4);
}

void HospitalRecord::Filling::referralAndUrgency()
{
    // For this clinic both referral codes are 0 and none of the other referral fields is written.
    if (CurrentLpuCode == 126) {
        t.setInteger("NAPR_DIR", 0);
        t.setInteger("NAPR_TYPE", 0);
    } else {
        if (!s.isNull("LPU_DIRECT"))
            t.setString("LPU_NAPR", padded(s.text("LPU_DIRECT"), 4));
        copyText(t, "MO_FROM", s, "LPU_FROM");
        // "70" and the clinic's four-digit code: clinic 52 gives "700052".
        t.setString("MO_TO", QStringLiteral("70") + padded(QString::number(clinic), 4));
        const QString referral = s.text("DIRECT_NUMBER");
        t.setString("NAPR_NUM", referral.trimmed().isEmpty() ? QStringLiteral("б/н") : referral);
        copyDate(t, "NAPR_DAT", s, "DATE_DIRECT");
        t.setInteger("NAPR_DIR", 2);
        // One of three conditions is enough for NAPR_TYPE 4: an emergency, a department whose name
        // contains one of the words below, or a referral from one of the listed clinics. Otherwise
        // it is 6.
        bool byOwnWay = s.integer("EXTR") == 1;
        for (const char *word : {"ГИНЕК", "АКУШЕР", "АБОРТ", "БЕРЕМ", "РОДИЛ"})
            if (departmentName.contains(QString::fromUtf8(word)))
                byOwnWay = true;
        if (!s.isNull("LPU_DIRECT")
            && oneOf(s.integer("LPU_DIRECT"), {26, 52, 126, 142, 144, 145, 354, 432, 248, 292, 296, 173, 28, 188}))
            byOwnWay = true;
        t.setInteger("NAPR_TYPE", byOwnWay ? 4 : 6);
    }
    const bool emergency = s.integer("EXTR") == 1;
    // SOST is written in several sections and the last one wins: 0 at the start, 2 here, 1 for a
    // main operation, 3 for result 5.
    t.setBool("IS_EXTREN", emergency);
    if (emergency) {
        t.setInteger("SOST", 2);
        t.setInteger("FORM_MP", 1);
    }
    // Comes after the emergency test and overrides its FORM_MP.
    if (s.integer("NEOTL") == 1)
        t.setInteger("FORM_MP", 2);
}

// The doctor, his speciality, and the admission's source of payment.
void HospitalRecord::Filling::doctor()
{
    ClientDataSet &doctors = reference(rec.m_dm, "cdsDoctor");
    // If the doctor is not found, `spec` stays 0 and the speciality fields are not written.
    if (locate(doctors, "F_KOD", s.integer("DOCTOR"))) {
        spec = doctors.FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
        t.setInteger("SPEC", spec);
        t.setInteger("PRVD", doctors.FieldByName(QStringLiteral("F_KOD_DOLG")).AsInteger());
        ClientDataSet &professions = reference(rec.m_dm, "cdsProfession");
        if (locate(professions, "F_KOD", spec)) {
            const Row pr(professions);
            t.setInteger("PRVS", pr.integer("F_KODD"));
            t.setInteger("PRVS21", pr.integer("F_V021"));
            t.setFloat("PROFIL", pr.number("F_TARIFIN"));
        }
    }
    copyInteger(t, "KODVR", s, "DOCTOR");
    if (marks.admission) {
        const int help = s.integer("HELPKIND");
        // Speciality 39 gives 4 whatever the kind of help; otherwise HELPKIND 2 or 31 gives 1 and
        // the rest 0. The two clinics tested next have 0 in every case.
        int fond = spec == 39 ? 4 : (help == 2 || help == 31 ? 1 : 0);
        if (lpu4 == QLatin1String("0184") || lpu4 == QLatin1String("0299"))
            fond = 0;
        t.setInteger("FOND", fond);
    }
}

// Diagnoses, the high-tech care and the weight.
void HospitalRecord::Filling::diagnoses()
{
    t.setString("MKB1", s.text("MKB_MAIN"));
    copyText(t, "MKB2", s, "MKB_ACC1");
    copyText(t, "COD_VMP", s, "CODVMP");
    copyInteger(t, "ID_VMP", s, "IDVMP");
    copyDate(t, "VMP_TAL", s, "VMP_TAL");
    copyText(t, "VMP_TALN", s, "VMP_TAL_NUM");
    copyText(t, "V018", s, "V018");
    copyInteger(t, "V019", s, "V019");
    copyInteger(t, "V022", s, "V022");
    if (!s.isNull("WEIGHT"))
        t.setFloat("WEIGHT", s.number("WEIGHT"));
}

// The department tariff first.
void HospitalRecord::Filling::departmentTariff()
{
    t.setFloat("SUM_DOP", 0);
    // Depends on the one-day rule, so the duration and the admission marks must already be in
    // `stay`.
    tariff = rec.m_pricing.DepartmentTariff(stay);
    t.setFloat("SUM1", tariff);
    // Both sums are provisional. groupAndPrice() and totals() replace them, but if a section
    // between fails the record still carries the department tariff.
    t.setFloat("FULL_SUM", tariff);
}

// SNILS, the kind of care, the settlement period and the case's character.
void HospitalRecord::Filling::snilsAndPeriod()
{
    const QString snils = p.text("SNILS_KOD").trimmed();
    // A missing or malformed number, or one that fails the check, gives an empty field rather than
    // an error.
    if (snils.isEmpty() || snils.startsWith(QLatin1Char('-')) || !SnilsIsValid(snils))
        t.setString("SNILS", QString());
    else
        t.setString("SNILS", snils.mid(0, 3) + snils.mid(4, 3) + snils.mid(8, 3) + snils.mid(12, 2));
    widObsl = stay.careKind;
    t.setInteger("WID_OBSL", widObsl);
    {
        // Month and two-digit year: "0324" gives 3 * 100 + 24 = 324. A period that is not made of
        // numbers throws and ends the filling of this record.
        const QString period = s.text("PERIOD_R");
        bool monthOk = false, yearOk = false;
        const int month = period.mid(0, 2).toInt(&monthOk);
        const int year = period.mid(2, 2).toInt(&yearOk);
        if (!monthOk || !yearOk)
            throw std::runtime_error(
                QStringLiteral("Неверный отчетный период «%1»").arg(period).toStdString());
        t.setNumeric("DAT_REESTR", Numeric(month * 100 + year, 2));
    }
    if (s.integer("PFIRST") == 1)
        t.setBool("IS_FIRST", true);
    int harzab = 1;
    // Later tests win: LPU_STAC gives 3 even when TRANSP is 1.
    if (s.integer("TRANSP") == 1)
        harzab = 2;
    if (!s.isNull("LPU_STAC"))
        harzab = 3;
    t.setInteger("HARZAB", harzab);
}

void HospitalRecord::Filling::policyDates()
{
    // The policy date noted in the stay goes before the patient's own, which must be later than
    // the limit.
    if (!s.isNull("DATE_POL"))
        t.setDate("DATE_N", s.date("DATE_POL"));
    else if (p.date("POLICE_DATE_BEGIN") > kPolicyDatesFrom)
        t.setDate("DATE_N", p.date("POLICE_DATE_BEGIN"));
    if (p.date("POLICE_DATE_END") > kPolicyDatesFrom)
        t.setDate("DATE_E", p.date("POLICE_DATE_END"));
    // A temporary policy has its end date taken out again.
    if (vpolis == 2)
        t.setNull("DATE_E");
}

// A KLADR address replaces the address book's.
void HospitalRecord::Filling::kladrAddress()
{
    // 1 stands for the clinic's address book, 2 for KLADR. With a KLADR code the address book
    // codes written by address() are emptied, so this must run after it.
    t.setInteger("ADRTYPE", 1);
    if (!kladr.isEmpty()) {
        t.setString("KLADR", kladr);
        const QString streets = p.text("KLADRS");
        // A street code of 15 characters is brought to 17 with "00"; other lengths are copied
        // unchanged.
        t.setString("KLADRS", streets.size() == 15 ? streets + QStringLiteral("00") : streets);
        t.setString("NPREF", QString());
        t.setString("STRETREF", QString());
        t.setInteger("ADRTYPE", 2);
    }
}

// A newborn's code and weight; a stay with the mother on her bed is
// registered under the representative.
void HospitalRecord::Filling::newbornAndRepresentative()
{
    t.setString("NOVOR", QStringLiteral("0"));
    const QDate birthday = p.date("BIRTHDAY");
    discharge = s.date("DATE_LEAVE_OUT");
    // Counted to discharge, the 28th day included: born on 1 March, a child discharged on 29 March
    // is a newborn, one discharged on 30 March is not.
    const bool newborn = birthday.isValid() && discharge.isValid() && birthday.daysTo(discharge) <= 28;
    if (constParams && newborn) {
        const Row c(*constParams);
        // In this row DLIT is read as the child's number among those born together, not as a
        // duration.
        const int order = c.integer("DLIT");
        // Sex digit, birth date and number: a girl born on 05.03.24 as the second child gets
        // "20503242". A number of 0 or less becomes 1.
        t.setString("NOVOR", (pol == QStringLiteral("Ж") ? QStringLiteral("2") : QStringLiteral("1"))
                                 + birthday.toString(QStringLiteral("ddMMyy"))
                                 + (order > 0 ? QString::number(order) : QStringLiteral("1")));
        // Replaces the stay's weight written by diagnoses().
        t.setInteger("WEIGHT", qRound(c.number("WEIGHT")));
    }
    // Needs the extra row, without which nothing is changed. It clears policy dates and replaces
    // names written earlier, so it has to follow policyDates() and identity().
    if (s.integer("KOIKAMAM") == 1 && constParams) {
        const Row c(*constParams);
        t.setString("FAMP", c.text("KIN_LAST_NAME"));
        t.setString("IMP", c.text("KIN_FIRST_NAME"));
        t.setString("OTP", c.text("KIN_MIDDLE_NAME"));
        copyDate(t, "DAT_BORNP", c, "KIN_BIRTHDAY");
        t.setString("POLP", c.text("KIN_POLP"));
        t.setString("MR", c.text("KIN_MR"));
        t.setNull("DATE_N");
        t.setNull("DATE_E");
        t.setInteger("HANDLE_ID", 1);
        if (newborn)
            for (const char *name : {"NAME_1", "NAME_2", "NAME_3"})
                t.setString(name, QStringLiteral("НЕТ"));
    }
    // The patient's own MR, when filled, overrides the representative's written just above.
    if (!p.text("MR").trimmed().isEmpty())
        t.setString("MR", p.text("MR"));
}

// The identity document, and the record's key.
void HospitalRecord::Filling::identityDocument()
{
    // A document number that reads as 0 counts as no document, and no document field is written.
    if (p.integer("DOCUMENT_NUMBER") != 0) {
        const QString docName = p.text("DOCUMENT_NAME");
        t.setString("PASP_SER", p.text("DOCUMENT_SERIA_NAME"));
        const QString number = p.text("DOCUMENT_NUMBER");
        // Passport numbers regain their leading zeros: "12345" becomes "012345". Other documents
        // keep the number as typed.
        t.setString("PASP_NUM", docName == QStringLiteral("паспорт РФ") || docName == QStringLiteral("паспорт")
                                    ? padded(number, 6)
                                    : number);
        t.setInteger("C_DOC", IdentityDocCode(docName));
    }
    const int transfer = s.integer("PEREVOD");
    // The IDP is followed by the stay's IDH, or by PEREVOD when that is not 0: IDP 1500 with IDH
    // 42 gives "150042", and with PEREVOD 7 "15007". Stays of one patient with the same PEREVOD
    // thus share a key.
    t.setString("IDENT_M", s.text("IDP") + (transfer == 0 ? s.text("IDH") : QString::number(transfer)));
}

void HospitalRecord::Filling::operations()
{
    rec.operations(t, stay.idh);
    // Read back from the record, so the group is priced for exactly the service that is reported.
    stay.mainService = t.asString("OPER_OSN");
}

// The group and the price, written as far as settled also when the pricing
// fails.
void HospitalRecord::Filling::groupAndPrice(int &antimicrobialState)
{
    // Optional values are written only when the pricing set them, so an SHRM taken from the main
    // operation stays unless the stay has a scheme of its own.
    const auto write = [&] {
        const StayPrice &pr = rec.m_price;
        if (pr.shrm)
            t.setString("SHRM", *pr.shrm);
        if (pr.mkb3)
            t.setString("MKB3", *pr.mkb3);
        if (pr.mkb4)
            t.setString("MKB4", *pr.mkb4);
        if (pr.mkb5)
            t.setString("MKB5", *pr.mkb5);
        if (pr.otkaz)
            t.setInteger("OTKAZ", *pr.otkaz);
        if (pr.ds0)
            t.setString("DS0", *pr.ds0);
        t.setFloat("SUM1", pr.sum1);
        if (pr.ksg)
            t.setString("KSG", *pr.ksg);
    };
    try {
        // The price is filled in place, which is why the handler below can still write what was
        // settled.
        rec.m_pricing.Price(stay, tariff, antimicrobialState, rec.m_price);
    } catch (const std::exception &) {
        // Guarded so that a second error can't hide the first, which is then passed on. Storing
        // back, numbering and totals are skipped for this record.
        guarded(write);
        throw;
    }
    write();
    // Only a price that was worked out completely and written to the record reaches the stay's
    // row.
    if (rec.m_storeBack)
        rec.m_pricing.StoreBack(stay.idh, rec.m_price);
}

// Result, outcome and the conditions of care; an admission is reported as
// outpatient care.
void HospitalRecord::Filling::resultAndOutcome()
{
    if (rezult == 5)
        t.setInteger("SOST", 3);
    t.setString("WID_PROF", QStringLiteral("3"));
    t.setInteger("CEL", 17);
    t.setInteger("USL_OK", widObsl);
    copyInteger(t, "INDPOST", s, "INDPOST");
    // Kept apart from widObsl because an admission is reported with WID_OBSL 1 but USL_OK 3.
    int uslOk = widObsl;
    if (marks.admission) {
        // Shared text, changed by any admission record and not set back here.
        RegistryKindText = QStringLiteral("при");
        widObsl = 1;
        uslOk = 3;
        t.setInteger("WID_OBSL", widObsl);
        t.setInteger("USL_OK", uslOk);
        // Overrides the FORM_MP set for an emergency.
        t.setInteger("FORM_MP", 2);
        t.setInteger("CEL", 1);
        const StayResult r = AdmissionResult(rezult);
        if (r.ishod)
            t.setInteger("ISHOD", r.ishod);
        t.setInteger("RSLT", r.rslt);
    }
    t.setInteger("VIDP_AMB", 3);
    // Without a profile list, or with a bed type not in it, PROFILK is left alone.
    if (rec.m_bedProfiles && locate(*rec.m_bedProfiles, "KOD", s.integer("BED_TYPE")))
        t.setInteger("PROFILK", rec.m_bedProfiles->FieldByName(QStringLiteral("TFOMS")).AsInteger());
    t.setInteger("REANIM", s.integer("REAN") > 0 ? s.integer("REAN") : 0);
    // An admission, with 3 here, already has its codes from AdmissionResult().
    if (uslOk != 3) {
        const StayResult r = TreatmentResult(s.integer("RESULT"), widObsl);
        t.setInteger("RSLT", r.rslt);
        if (r.ishod)
            t.setInteger("ISHOD", r.ishod);
    }
}

// The record's number, and the marks written after it.
void HospitalRecord::Filling::numberAndMarks()
{
    // Reached only when the sections above went through, so a record that fails earlier uses up no
    // number. An error from here on comes after the number is taken, and m_numbered tells the two
    // apart.
    ++RecordCounter;
    rec.m_numbered = true;
    t.setInteger("N_ZAP", RecordCounter);
    if (!s.text("IZML_KT").isEmpty())
        t.setString("IZML_KT", s.text("IZML_KT"));
    if (!s.text("SATUR").isEmpty())
        t.setString("SATUR", s.text("SATUR"));
    const QString vmpGroup = s.text("VMP_GR");
    if (!vmpGroup.isEmpty() && vmpGroup != QLatin1String("0"))
        t.setInteger("VMP_GR", s.integer("VMP_GR"));
}

// The admission's main diagnostic service is paid on top; the full sum and
// the run's total.
void HospitalRecord::Filling::totals()
{
    double sumDopf = 0;
    t.setFloat("SUM_DOPF", 0);
    const QString mainService = stay.mainService;
    // Only services whose code begins with A05 or A06 are looked up; for other records the extra
    // sum stays 0.
    if (marks.admission
        && (mainService.startsWith(QLatin1String("A05")) || mainService.startsWith(QLatin1String("A06")))) {
        ClientDataSet q;
        q.SetConnection(&rec.m_dm.SQLConnection1);
        q.ReadOnly = true;
        q.SetCommandText(kServicePrice);
        q.Params().ParamByName(QStringLiteral("P_CODU")).SetAsString(mainService);
        // The price list holds the clinic as a number: "0184" is searched as 184.
        q.Params().ParamByName(QStringLiteral("PLPU")).SetAsInteger(lpu4.toInt());
        q.Params().ParamByName(QStringLiteral("PDAT")).SetAsDate(discharge);
        q.Open();
        if (!q.IsEmpty()) {
            sumDopf = RoundToDecimals(2, q.FieldByName(QStringLiteral("PRICE")).AsFloat());
            t.setFloat("SUM_DOPF", sumDopf);
        }
    }
    double full = rec.m_price.sum1 + sumDopf;
    // Left in the record by operations() for the repeated service. A price of 1000.50 with a
    // service of 200.25 and nothing here makes 1200.75.
    const double repeated = t.asFloat("SUM_RAZN");
    if (repeated > 0)
        full += repeated;
    full = RoundToDecimals(2, full);
    t.setFloat("FULL_SUM", full);
    // The run's total grows only by records that got this far, and is rounded at each addition so
    // that it stays in whole hundredths.
    SharedAmount = RoundToDecimals(2, SharedAmount + full);
}

void HospitalRecord::Fill(DbfTable &t, const ClientDataSet &staySet, const ClientDataSet &patientSet,
                          const ClientDataSet *constParams, const StayMarks &marks, int &antimicrobialState,
                          const std::function<void(const QString &)> &warn)
{
    // Both are reset before anything can fail, so after an error the object does not show the
    // number or price of the previous record.
    m_numbered = false;
    m_price = StayPrice();
    Filling f(*this, t, staySet, patientSet, constParams, marks);
    f.keysAndDates(warn);
    f.identity();
    f.address();
    f.policy();
    f.territory();
    f.departmentAndCategory();
    f.referralAndUrgency();
    f.doctor();
    f.diagnoses();
    f.departmentTariff();
    f.snilsAndPeriod();
    f.policyDates();
    f.kladrAddress();
    f.newbornAndRepresentative();
    f.identityDocument();
    // Must stand before the pricing: it sets the main service and the operation scheme that decide
    // the group.
    f.operations();
    f.groupAndPrice(antimicrobialState);
    f.resultAndOutcome();
    f.numberAndMarks();
    f.totals();
}

void HospitalRecord::operations(DbfTable &t, int idh)
{
    // Cleared outside the guarded step: if the query fails, the scheme of the previous stay must
    // not influence this one's group.
    KsgOperationScheme.clear();
    guarded([&] {
        ClientDataSet q;
        q.SetConnection(&m_dm.SQLConnection1);
        q.ReadOnly = true;
        q.SetCommandText(kOperations);
        q.Params().ParamByName(QStringLiteral("S_ID")).SetAsInteger(idh);
        q.Open();
        // Bound to the data set, so it follows q.Next() through the loop.
        const Row o(q);
        QString list, dates;
        QDate mainDate;
        int count = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            const QString code = o.text("OPER_USL");
            // The main operation fills the single fields and the shared scheme, and its date
            // becomes the zero point for the offsets.
            if (o.integer("OSN") == 1) {
                t.setInteger("SOST", 1);
                t.setString("OPER_OSN", code);
                t.setString("SHRM", o.text("SHRM"));
                mainDate = o.date("OPER_DATE");
                if (mainDate.isValid())
                    t.setDate("DAT_OPEROS", mainDate);
                t.setString("IDENT_A", o.text("DOCTOR_KOD"));
                KsgOperationScheme = o.text("SHRM");
                if (code == QLatin1String("A11.20.017"))
                    copyInteger(t, "IDDOCTOR", o, "EKO");
            }
            if (code == kRepeatedService) {
                const int times = o.integer("KOLVO");
                // Two services make 89326.92. A missing or zero count is charged as one.
                t.setFloat("SUM_RAZN", times > 1 ? RoundToDecimals(2, times * kRepeatedServicePrice)
                                                 : kRepeatedServicePrice);
                t.setInteger("FL_STM", times > 1 ? times : 1);
            }
            const QString entry = code + QLatin1Char('-') + o.text("USLF");
            // The first row opens the list and gets no offset; it is the one the others are
            // counted from.
            if (count == 0) {
                list = entry;
            } else {
                list += QLatin1Char(',') + entry;
                // Offsets count from the main operation; without one there
                // is nothing to count from.
                if (mainDate.isValid() && !o.isNull("OPER_DATE")) {
                    // Joined without separators: offsets of 2 and -3 days make "002-03". An
                    // operation without a date adds nothing.
                    dates += OperationOffsetText(mainDate.daysTo(o.date("OPER_DATE")));
                    t.setString("OPER_DATES", dates);
                }
            }
            ++count;
        }
        // Written after the loop, so an error on the way leaves the list and the count unwritten
        // while the fields of the main operation remain. A stay without operations gets an empty
        // list and 0.
        t.setString("OPER_USL", list);
        t.setInteger("OPER_CNT", count);
    });
}

} // namespace registries
