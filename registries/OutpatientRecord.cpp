#include "registries/OutpatientRecord.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"

#include <cmath>
#include <functional>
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
    explicit Row(const ClientDataSet &ds) : m_ds(ds) {}
    QString text(const char *column) const { return field(column).AsString(); }
    int integer(const char *column) const { return field(column).AsInteger(); }
    QDate date(const char *column) const { return field(column).AsDate(); }
    bool isNull(const char *column) const { return field(column).IsNull(); }
    double number(const char *column) const { return field(column).AsFloat(); }

private:
    const platform::db::Field &field(const char *column) const
    {
        return m_ds.FieldByName(QString::fromLatin1(column));
    }
    const ClientDataSet &m_ds;
};

// A step whose errors are its own: its field stays empty and the record goes on.
void guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

ClientDataSet &reference(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(name)).toStdString());
    if (!ds->Active())
        ds->Open();
    return *ds;
}

bool locate(ClientDataSet &ds, const char *column, int value)
{
    return !ds.IsEmpty() && ds.Locate(QString::fromLatin1(column), value);
}

QString padded(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

const QDate kPolicyDatesFrom(1920, 12, 31);

} // namespace

VisitAge AgeAtVisit(const QDate &birthday, const QDate &visit)
{
    VisitAge age;
    if (!birthday.isValid() || !visit.isValid())
        return age;
    const qint64 days = birthday.daysTo(visit);
    age.days = int(days);
    age.years = int(std::trunc(double(days) / 365.25));
    return age;
}

std::optional<int> HomeRegionCode(const QString &kladr, std::optional<int> before)
{
    if (!kladr.startsWith(QLatin1String("70")))
        return before;
    auto number = [&kladr](int from) {
        bool ok = false;
        const int n = kladr.mid(from, 3).toInt(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("Неверный код КЛАДР «%1»").arg(kladr).toStdString());
        return n;
    };
    const int district = number(2);
    if (district == 0) {
        switch (number(5)) {
        case 1: return 18;
        case 2: return 21;
        case 3: return 27;
        case 4: return 19;
        default: return before;
        }
    }
    if (district <= 14)
        return district - 1;
    if (district == 17)
        return 14;
    return district;
}

int PurposeCode(int purpose)
{
    switch (purpose) {
    case 2: return 16;
    case 4: return 17;
    case 5: return 2;
    case 6: return 8;
    case 7: return 4;
    case 8: return 7;
    case 9: return 6;
    case 10: return 9;
    case 11: return 18;
    case 12: return 9;
    case 13: return 10;
    case 14: return 11;
    case 15: return 13;
    case 16: return 14;
    case 17: return 5;
    case 18: return 12;
    case 40: return 9;
    default: return purpose;
    }
}

void OutpatientRecord::Fill(DbfTable &t, const ClientDataSet &visitSet, const ClientDataSet &patientSet,
                            const ClientDataSet *diseaseSet, const ClientDataSet *constParams, int profession,
                            const QString &candidate)
{
    const Row v(visitSet);
    const Row p(patientSet);
    const OutpatientOptions &o = m_run.options;
    const QDate visitDate = v.date("DATE_VISIT");
    const VisitAge age = AgeAtVisit(p.date("BIRTHDAY"), visitDate);
    const int lpu = o.hospitalLpuCode != 0 ? o.hospitalLpuCode : o.currentLpuCode;
    const QString lpu4 = padded(QString::number(lpu), 4);

    if (!candidate.isEmpty())
        t.setString("COD_USL", candidate);

    // Keys and dates of the case.
    t.setString("OTKAZ_NAME", v.text("PATIENT_ID"));
    t.setString("OTKAZ_FF", v.text("IDV"));
    t.setInteger("HANDLE_ID", v.integer("HANDLE_ID"));
    t.setInteger("DLIT", 1);
    t.setDate("DAT_POST", visitDate);
    t.setDate("DAT_WYPIS", visitDate);
    const QString card = p.text("MEDCARD_KOD");
    t.setString("HIST_NOM", card.trimmed().isEmpty() ? p.text("IDP") : card);

    t.setString("NAME_1", p.text("LAST_NAME"));
    t.setString("NAME_2", p.text("FIRST_NAME"));
    t.setString("NAME_3", p.text("MIDDLE_NAME"));
    t.setDate("DAT_BORN", p.date("BIRTHDAY"));
    const QString gender = p.text("GENDER");
    if (gender == QStringLiteral("Мужской"))
        t.setString("POL", QStringLiteral("М"));
    else if (gender == QStringLiteral("Женский"))
        t.setString("POL", QStringLiteral("Ж"));
    t.setBool("IS_CITY", p.text("LOCALITY_NAME") == QStringLiteral("Городская"));

    // The address of the clinic's own address book.
    auto bookCode = [&](const char *column, const char *field) {
        guarded([&] {
            const QString code = padded(QString::number(p.integer(column)), 4);
            t.setString(field, code == QLatin1String("0000") ? QString() : code);
        });
    };
    bookCode("NAS_PUNKT_KOD", "NPREF");
    bookCode("STREET_KOD", "STRETREF");
    if (p.integer("HOUSE_NUMBER") != 0)
        t.setInteger("DOM", p.integer("HOUSE_NUMBER"));
    if (!p.text("KORPUS_NAME").isEmpty())
        t.setString("KORP", p.text("KORPUS_NAME"));
    if (p.integer("FLAT_NUMBER") != 0)
        t.setInteger("KWAR", p.integer("FLAT_NUMBER"));
    const QString address = p.text("FULL_ADDRESS");
    const QString tenFields(10, QLatin1Char(';'));
    t.setString("TPADDRES", address.trimmed().isEmpty() ? QStringLiteral(";;Нет адреса регистрации;;")
                                                         : tenFields + address + tenFields);

    guarded([&] {
        const int place = p.integer("WORKING_PLACE_KOD");
        if (place > 0) {
            ClientDataSet &places = reference(m_dm, "cdsWPlaces");
            if (locate(places, "KOD", place))
                t.setString("RAB_PLACE", places.FieldByName(QStringLiteral("NAME")).AsString());
        }
    });

    // Policy.
    const int company = v.integer("COMP");
    guarded([&] { t.setInteger("COMPANY", company); });
    std::optional<int> vpolis;
    if (company != 99) {
        const QString series = v.text("POLSERIA");
        const QString number = v.text("POLNUM");
        t.setString("POLIS_SER", series == QLatin1String("000000") ? QString() : series);
        t.setString("POLIS_NUM", number);
        const QString kind = v.text("CARE_GENDER");
        if (kind == QStringLiteral("Старый"))
            vpolis = 1;
        else if (kind == QStringLiteral("Временный"))
            vpolis = 2;
        else if (kind == QStringLiteral("Новый ОМС") || kind == QStringLiteral("Электронн")
                 || kind == QStringLiteral("В сост УЭК") || kind == QStringLiteral("Цифровой"))
            vpolis = 3;
        else if (kind.isEmpty() && !number.isEmpty() && !series.isEmpty())
            vpolis = 1;
    }
    if (company < 100)
        vpolis = 0;
    if (vpolis)
        t.setInteger("VPOLIS", *vpolis);

    int rezult = v.integer("RESULT");
    t.setInteger("REZULT", rezult);

    // Territory of residence.
    const QString kladr = p.text("KLADR").trimmed();
    std::optional<int> region;
    guarded([&] {
        const int code = p.integer("REGION_KOD");
        if (code > 0) {
            ClientDataSet &regions = reference(m_dm, "cdsRegions");
            if (locate(regions, "F_KOD", code)) {
                region = regions.FieldByName(QStringLiteral("F_ID")).AsInteger();
                t.setInteger("REGION", *region);
            }
        }
        if (!kladr.isEmpty()) {
            bool ok = false;
            const int subject = kladr.left(2).toInt(&ok);
            if (!ok)
                throw std::runtime_error("KLADR");
            region = subject + 100;
            t.setInteger("REGION", *region);
        }
    });
    if (const std::optional<int> home = HomeRegionCode(kladr, region); home && home != region)
        t.setInteger("REGION", *home);

    int otdel = 99;
    t.setInteger("OTDEL", otdel);
    guarded([&] {
        ClientDataSet &insurers = reference(m_dm, "cdsInsur");
        if (locate(insurers, "F_KOD", company))
            t.setInteger("SUBJECT", insurers.FieldByName(QStringLiteral("F_REGION_KOD")).AsInteger());
    });
    const int category = p.integer("SOCIAL_STATUS_KOD");
    t.setInteger("KATEGORY", category == 25 || category == 26 ? 2 : category);
    t.setString("LPU", lpu4);

    // Referral between clinics.
    int naprType = 0;
    int naprDir = 0;
    t.setInteger("NAPR_TYPE", naprType);
    t.setInteger("NAPR_DIR", naprDir);
    const QString another = v.text("ANOTHER").trimmed();
    bool anotherIsNumber = false;
    const qint64 anotherCode = another.toLongLong(&anotherIsNumber);
    const QString hospital4 = padded(QString::number(o.hospitalLpuCode), 4);
    if (o.currentLpuCode != 126 && anotherIsNumber && anotherCode != 0) {
        const QString other = padded(another, 4);
        naprDir = v.integer("NAPRDIR");
        t.setInteger("NAPR_DIR", naprDir);
        naprType = 1;
        const QString federal = padded(v.text("LPUFED"), 6);
        if (naprDir == 1) {
            t.setString("LPU_NAPR", other);
            t.setString("MO_TO", federal);
            t.setString("MO_FROM", QStringLiteral("70") + hospital4);
        } else if (naprDir == 2) {
            t.setString("LPU_NAPR", other);
            t.setString("MO_TO", QStringLiteral("70") + hospital4);
            t.setString("MO_FROM", federal);
        }
        const QString referral = v.text("NAPR_NUM");
        t.setString("NAPR_NUM", referral.trimmed().isEmpty() ? QStringLiteral("б/н") : referral);
        t.setDate("NAPR_DAT", visitDate);
        if (rezult == 10 || rezult == 15)
            naprType = 6;
        if (oneOf(o.currentLpuCode, {142, 143, 248, 26, 53, 52, 292, 173}))
            naprType = 4;
        t.setInteger("NAPR_TYPE", naprType);
        if (v.integer("ZNONAPR") > 0) {
            t.setInteger("NAPR_V", v.integer("ZNONAPR"));
            t.setInteger("NAPR_MET", v.integer("ZNOMETOD"));
            t.setString("NAPR_USL", v.text("ZNOUSL"));
        }
        const int department = v.integer("OTDEL");
        if (naprDir == 1 && department > 0) {
            ClientDataSet &profiles = reference(m_dm, "cdsProfilk");
            if (locate(profiles, "F_KOD", department))
                t.setInteger("PROFILK", profiles.FieldByName(QStringLiteral("F_TFOMS")).AsInteger());
        }
    } else if (o.currentLpuCode == 126 && another == QLatin1String("144")) {
        naprType = naprDir = 3;
        t.setInteger("NAPR_TYPE", naprType);
        t.setInteger("NAPR_DIR", naprDir);
        t.setString("LPU_NAPR", QStringLiteral("144"));
        t.setString("NAPR_NUM", v.text("NAPR_NUM"));
        t.setDate("NAPR_DAT", visitDate);
    }

    // The doctor.
    ClientDataSet &doctors = reference(m_dm, "cdsDoctor");
    const int doctorId = v.integer("DOCTOR");
    const bool doctorFound = locate(doctors, "F_ID", doctorId);
    std::optional<int> spec;
    auto doctorFields = [&] {
        const Row d(doctors);
        spec = d.integer("F_KOD_PROFESSION");
        t.setInteger("SPEC", *spec);
        t.setInteger("PRVD", d.integer("F_KOD_DOLG"));
        if (*spec == 97 || *spec == 98) {
            otdel = 97;
            t.setInteger("OTDEL", otdel);
        }
        t.setInteger("KODVR", d.integer("F_KOD"));
    };
    const int purpose = v.integer("PURPOSE");
    if (doctorFound) {
        doctorFields();
        t.setString("WID_PROF", oneOf(*spec, {10, 11, 50}) ? QStringLiteral("1") : QStringLiteral("3"));
        if (*spec == 55 && naprType > 0) {
            naprType = 4;
            t.setInteger("NAPR_TYPE", naprType);
        }
        if (*spec == 66 && purpose == 17 && !another.isEmpty()) {
            t.setInteger("NAPR_DIR", 4);
            t.setInteger("NAPR_TYPE", 5);
        }
    }

    // The case's diagnosis.
    QString mkb1;
    if (diseaseSet) {
        const Row d(*diseaseSet);
        mkb1 = d.text("MKB_KOD").toUpper();
        if (QStringList{"J03.0", "J03.1", "J03.2", "J03.3", "J03.4"}.contains(mkb1))
            mkb1 = QStringLiteral("J03.8");
        t.setString("MKB1", mkb1);
        t.setBool("IS_WORKING", d.integer("IS_ONKO") == 1);
        const int dispType = d.integer("DISP_TYPE");
        const int endReason = d.integer("DISP_END_REASON");
        std::optional<int> bomg;
        if (dispType == 0)
            bomg = 1;
        else if (dispType == 1)
            bomg = 2;
        else if (dispType == 2 && endReason >= 0)
            bomg = endReason == 0 ? 4 : endReason == 2 ? 5 : 6;
        else if (dispType >= 3)
            bomg = 0;
        if (bomg)
            t.setInteger("BOMG", *bomg);
        const int caseKind = d.integer("CASE_KOD");
        switch (caseKind) {
        case 0: t.setInteger("HARZAB", 3); break;
        case 1: t.setInteger("HARZAB", 2); break;
        case 2: t.setInteger("HARZAB", 0); break;
        case 3: t.setInteger("HARZAB", 1); break;
        default: break;
        }
        t.setBool("IS_FIRST", caseKind == 0);
    }
    const QString injury = v.text("MKB_TR");
    if (!injury.isEmpty()) {
        t.setString("MKB5", injury);
        t.setInteger("OTKAZ", v.integer("TRAUMA"));
    }

    const PricedVisit priced{v.integer("PATIENT_ID"), v.integer("HANDLE_ID"), purpose, v.integer("EXTR_HELP"),
                             visitDate, mkb1};

    // Speciality and the tariff of care.
    ClientDataSet &professions = reference(m_dm, "cdsProfession");
    if (locate(professions, "F_KOD", profession)) {
        const Row pr(professions);
        int prvs = pr.integer("F_KODD");
        std::optional<int> prvs21 = pr.integer("F_V021");
        t.setInteger("PRVS", prvs);
        t.setInteger("PRVS21", *prvs21);
        if (!pr.text("F_USL").isEmpty())
            t.setString("COD_USL", pr.text("F_USL"));
        const bool ownSpecialities = o.currentLpuCode == 82 || o.currentLpuCode == 86 || o.hospitalLpuCode == 81
                                     || o.hospitalLpuCode == 85;
        if (!ownSpecialities && age.years && *age.years < 18) {
            // Children are seen by the paediatric specialities.
            if (prvs == 129) {
                t.setInteger("PRVS", 93);
                t.setInteger("PRVS21", 81);
            } else if (prvs == 176) {
                t.setInteger("PRVS", 174);
                t.setInteger("PRVS21", 68);
            }
        }
        t.setFloat("PROFIL", pr.number("F_TARIFIN"));
        const CareTariff tariff = m_pricing.TariffOfCare(profession, priced);
        t.setNumeric("SUM1", tariff.sum1);
        t.setString("VIDTAR", tariff.vidtar);
        if (doctorFound) {
            doctorFields();
            t.setInteger("IDDOCTOR", doctorId);
        }
        t.setNumeric("FULL_SUM", tariff.sum1);
    }

    if (m_run.kind == QLatin1String("a171") || m_run.kind == QLatin1String("a172")) {
        if (spec)
            t.setInteger("SPEC_NAPR", *spec);
        spec = 151;
        t.setInteger("SPEC", *spec);
    }

    // Purpose.
    int cel = PurposeCode(purpose);
    int vidpAmb = purpose < 5 ? 3 : 1;
    if (purpose == 1)
        vidpAmb = 2;
    if (v.integer("EXTR_HELP") == 2)
        vidpAmb = 2;
    t.setInteger("CEL", cel);
    t.setInteger("VIDP_AMB", vidpAmb);

    t.setString("IDENT_M", v.text("PATIENT_ID") + v.text("IDV"));

    // Identity document.
    if (p.integer("DOCUMENT_NUMBER") != 0) {
        const QString docName = p.text("DOCUMENT_NAME");
        t.setString("PASP_SER", p.text("DOCUMENT_SERIA_NAME"));
        const QString number = p.text("DOCUMENT_NUMBER");
        t.setString("PASP_NUM", docName == QStringLiteral("паспорт РФ") || docName == QStringLiteral("паспорт")
                                    ? padded(number, 6)
                                    : number);
        t.setInteger("C_DOC", IdentityDocCode(docName));
    }

    const int whereServed = v.integer("WHERE_SERV_KOD");
    if (o.currentLpuCode == 18 || o.currentLpuCode == 20)
        t.setInteger("OTDEL", 95);
    if (o.currentLpuCode == 169)
        t.setInteger("OTDEL", 96);
    if ((o.hospitalLpuCode == 27 || o.currentLpuCode == 27) && whereServed == 10)
        t.setInteger("OTDEL", 1);

    const QString snils = p.text("SNILS_KOD").trimmed();
    if (snils.isEmpty() || snils.startsWith(QLatin1Char('-')) || !SnilsIsValid(snils))
        t.setString("SNILS", QString());
    else
        t.setString("SNILS", snils.mid(0, 3) + snils.mid(4, 3) + snils.mid(8, 3) + snils.mid(12, 2));

    t.setInteger("WID_OBSL", 4);
    t.setNumeric("DAT_REESTR", Numeric(m_periodEnd.month() * 100 + m_periodEnd.year() % 100, 2));

    // Form of care.
    const int extrHelp = v.integer("EXTR_HELP");
    int formMp = 0;
    int sost = 0;
    if (extrHelp == 1) {
        formMp = 1;
        sost = 2;
    }
    if (purpose == 1) {
        formMp = 2;
        sost = 1;
    }
    t.setBool("IS_EXTREN", extrHelp == 1);
    if (spec == 55) {
        t.setBool("IS_EXTREN", true);
        formMp = 2;
        sost = 2;
        t.setInteger("CEL", 1);
        t.setInteger("VIDP_AMB", 3);
    }
    t.setInteger("FORM_MP", formMp);
    t.setInteger("SOST", sost);

    // Policy dates.
    if (!v.isNull("DATE_POL"))
        t.setDate("DATE_N", v.date("DATE_POL"));
    else if (p.date("POLICE_DATE_BEGIN") > kPolicyDatesFrom)
        t.setDate("DATE_N", p.date("POLICE_DATE_BEGIN"));
    if (p.date("POLICE_DATE_END") > kPolicyDatesFrom)
        t.setDate("DATE_E", p.date("POLICE_DATE_END"));
    if (vpolis == 2)
        t.setNull("DATE_E");

    // A KLADR address replaces the address book's.
    t.setInteger("ADRTYPE", 1);
    if (!kladr.isEmpty()) {
        t.setString("KLADR", p.text("KLADR"));
        const QString streets = p.text("KLADRS");
        t.setString("KLADRS", streets.size() == 15 ? streets + QStringLiteral("00") : streets);
        t.setString("NPREF", QString());
        t.setString("STRETREF", QString());
        t.setInteger("ADRTYPE", 2);
    }

    if (rezult == 0) {
        rezult = 21;
        t.setInteger("REZULT", rezult);
    }

    // A newborn is registered under the representative's policy.
    if (constParams) {
        const Row c(*constParams);
        const bool newborn = age.days && *age.days <= 28;
        if (newborn)
            t.setFloat("WEIGHT", c.number("WEIGHT"));
        if (c.text("KIN_NUMP") == v.text("POLNUM")) {
            t.setString("FAMP", c.text("KIN_LAST_NAME"));
            t.setString("IMP", c.text("KIN_FIRST_NAME"));
            t.setString("OTP", c.text("KIN_MIDDLE_NAME"));
            t.setDate("DAT_BORNP", c.date("KIN_BIRTHDAY"));
            t.setString("POLP", c.text("KIN_POLP"));
            t.setString("MR", c.text("KIN_MR"));
            t.setNull("DATE_N");
            t.setNull("DATE_E");
            if (newborn) {
                t.setString("NAME_1", QStringLiteral("НЕТ"));
                t.setString("NAME_2", QStringLiteral("НЕТ"));
                t.setString("NAME_3", QStringLiteral("НЕТ"));
            }
        }
    }
    if (!p.text("MR").trimmed().isEmpty())
        t.setString("MR", p.text("MR"));

    // Result and outcome in the fund's classifiers.
    t.setInteger("USL_OK", 3);
    std::optional<int> rslt, ishod;
    if (rezult < 5) {
        rslt = 301;
        switch (rezult) {
        case 1: ishod = 301; break;
        case 2: ishod = 303; break;
        case 3: ishod = 304; break;
        case 4: ishod = 305; break;
        default: break;
        }
    } else {
        ishod = 304;
    }
    if (rezult == 5) {
        rslt = 313;
        t.setInteger("SOST", 3);
    }
    if (oneOf(rezult, {8, 9, 11, 12}))
        rslt = 302;
    if (oneOf(rezult, {7, 14, 99}))
        rslt = 303;
    if (rezult == 21)
        rslt = 304;
    if (rezult == 10)
        rslt = 305;
    if (rezult == 15)
        rslt = 306;
    if (rezult == 6 || rezult == 16)
        rslt = 309;
    if (rezult == 17 || rezult == 18)
        rslt = 311;
    if (rezult == 30)
        rslt = 312;
    if (rezult == 34)
        rslt = 381;
    if (rezult == 35)
        rslt = 382;
    if (rezult == 36)
        rslt = 383;
    if (rezult == 37)
        rslt = 380;
    if (rslt)
        t.setInteger("RSLT", *rslt);
    if (ishod)
        t.setInteger("ISHOD", *ishod);

    t.setString("NOVOR", QStringLiteral("0"));
    t.setInteger("FOND", whereServed == 10 ? 1 : whereServed);
    t.setInteger("DET", 0);

    // The service of the joined selections and its price.
    if (visitSet.FindField(QStringLiteral("KOD")))
        if (const std::optional<QString> joined = m_pricing.JoinedServiceCode(profession, v.text("KOD")))
            t.setString("COD_USL", *joined);
    const QString code = t.asString("COD_USL");
    if (m_pricing.PricesByService() && !code.isEmpty()) {
        const ServicePrice price = m_pricing.PriceService(code, profession, priced, lpu, rezult);
        if (price.code != code)
            t.setString("COD_USL", price.code);
        if (price.priced) {
            t.setNumeric("SUM1", price.sum1);
            t.setNumeric("FULL_SUM", price.fullSum);
            t.setNumeric("SUM_DOPF", price.sumDopf);
            t.setString("VIDTAR", QStringLiteral("prskcena"));
        }
    }
}

} // namespace registries
