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
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

// Reads the columns of one row by name.
class Row
{
public:
    explicit Row(const ClientDataSet &ds) : m_ds(ds) {}
    QString text(const QString &column) const { return field(column).AsString(); }
    int integer(const QString &column) const { return field(column).AsInteger(); }
    QDate date(const QString &column) const { return field(column).AsDate(); }
    bool isNull(const QString &column) const { return field(column).IsNull(); }
    double number(const QString &column) const { return field(column).AsFloat(); }

private:
    const platform::db::Field &field(const QString &column) const { return m_ds.FieldByName(column); }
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

bool locate(ClientDataSet &ds, const QString &column, int value)
{
    return !ds.IsEmpty() && ds.Locate(column, value);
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

// The data module's books, found once a run: a search among its children
// for every record cost more than the record's own work.
ClientDataSet &OutpatientRecord::reference(const QString &name)
{
    ClientDataSet *&ds = m_references[name];
    if (!ds)
        ds = m_dm.dataSet(name);
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(name).toStdString());
    if (!ds->Active())
        ds->Open();
    return *ds;
}

void OutpatientRecord::Fill(DbfTable &t, const ClientDataSet &visitSet, const ClientDataSet &patientSet,
                            const ClientDataSet *diseaseSet, const ClientDataSet *constParams, int profession,
                            const QString &candidate)
{
    const Row v(visitSet);
    const Row p(patientSet);
    const OutpatientOptions &o = m_run.options;
    const QDate visitDate = v.date(u"DATE_VISIT"_s);
    const VisitAge age = AgeAtVisit(p.date(u"BIRTHDAY"_s), visitDate);
    const int lpu = o.hospitalLpuCode != 0 ? o.hospitalLpuCode : o.currentLpuCode;
    const QString lpu4 = padded(QString::number(lpu), 4);

    if (!candidate.isEmpty())
        t.setString(u"COD_USL"_s, candidate);

    // Keys and dates of the case.
    t.setString(u"OTKAZ_NAME"_s, v.text(u"PATIENT_ID"_s));
    t.setString(u"OTKAZ_FF"_s, v.text(u"IDV"_s));
    t.setInteger(u"HANDLE_ID"_s, v.integer(u"HANDLE_ID"_s));
    t.setInteger(u"DLIT"_s, 1);
    t.setDate(u"DAT_POST"_s, visitDate);
    t.setDate(u"DAT_WYPIS"_s, visitDate);
    const QString card = p.text(u"MEDCARD_KOD"_s);
    t.setString(u"HIST_NOM"_s, card.trimmed().isEmpty() ? p.text(u"IDP"_s) : card);

    t.setString(u"NAME_1"_s, p.text(u"LAST_NAME"_s));
    t.setString(u"NAME_2"_s, p.text(u"FIRST_NAME"_s));
    t.setString(u"NAME_3"_s, p.text(u"MIDDLE_NAME"_s));
    t.setDate(u"DAT_BORN"_s, p.date(u"BIRTHDAY"_s));
    const QString gender = p.text(u"GENDER"_s);
    if (gender == QStringLiteral("Мужской"))
        t.setString(u"POL"_s, QStringLiteral("М"));
    else if (gender == QStringLiteral("Женский"))
        t.setString(u"POL"_s, QStringLiteral("Ж"));
    t.setBool(u"IS_CITY"_s, p.text(u"LOCALITY_NAME"_s) == QStringLiteral("Городская"));

    // The address of the clinic's own address book.
    auto bookCode = [&](const QString &column, const QString &field) {
        guarded([&] {
            const QString code = padded(QString::number(p.integer(column)), 4);
            t.setString(field, code == QLatin1String("0000") ? QString() : code);
        });
    };
    bookCode(u"NAS_PUNKT_KOD"_s, u"NPREF"_s);
    bookCode(u"STREET_KOD"_s, u"STRETREF"_s);
    if (p.integer(u"HOUSE_NUMBER"_s) != 0)
        t.setInteger(u"DOM"_s, p.integer(u"HOUSE_NUMBER"_s));
    if (!p.text(u"KORPUS_NAME"_s).isEmpty())
        t.setString(u"KORP"_s, p.text(u"KORPUS_NAME"_s));
    if (p.integer(u"FLAT_NUMBER"_s) != 0)
        t.setInteger(u"KWAR"_s, p.integer(u"FLAT_NUMBER"_s));
    const QString address = p.text(u"FULL_ADDRESS"_s);
    const QString tenFields(10, QLatin1Char(';'));
    t.setString(u"TPADDRES"_s, address.trimmed().isEmpty() ? QStringLiteral(";;Нет адреса регистрации;;")
                                                         : tenFields + address + tenFields);

    guarded([&] {
        const int place = p.integer(u"WORKING_PLACE_KOD"_s);
        if (place > 0) {
            ClientDataSet &places = reference(u"cdsWPlaces"_s);
            if (locate(places, u"KOD"_s, place))
                t.setString(u"RAB_PLACE"_s, places.FieldByName(QStringLiteral("NAME")).AsString());
        }
    });

    // Policy.
    const int company = v.integer(u"COMP"_s);
    guarded([&] { t.setInteger(u"COMPANY"_s, company); });
    std::optional<int> vpolis;
    if (company != 99) {
        const QString series = v.text(u"POLSERIA"_s);
        const QString number = v.text(u"POLNUM"_s);
        t.setString(u"POLIS_SER"_s, series == QLatin1String("000000") ? QString() : series);
        t.setString(u"POLIS_NUM"_s, number);
        const QString kind = v.text(u"CARE_GENDER"_s);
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
        t.setInteger(u"VPOLIS"_s, *vpolis);

    int rezult = v.integer(u"RESULT"_s);
    t.setInteger(u"REZULT"_s, rezult);

    // Territory of residence.
    const QString kladr = p.text(u"KLADR"_s).trimmed();
    std::optional<int> region;
    guarded([&] {
        const int code = p.integer(u"REGION_KOD"_s);
        if (code > 0) {
            ClientDataSet &regions = reference(u"cdsRegions"_s);
            if (locate(regions, u"F_KOD"_s, code)) {
                region = regions.FieldByName(QStringLiteral("F_ID")).AsInteger();
                t.setInteger(u"REGION"_s, *region);
            }
        }
        if (!kladr.isEmpty()) {
            bool ok = false;
            const int subject = kladr.left(2).toInt(&ok);
            if (!ok)
                throw std::runtime_error("KLADR");
            region = subject + 100;
            t.setInteger(u"REGION"_s, *region);
        }
    });
    if (const std::optional<int> home = HomeRegionCode(kladr, region); home && home != region)
        t.setInteger(u"REGION"_s, *home);

    int otdel = 99;
    t.setInteger(u"OTDEL"_s, otdel);
    guarded([&] {
        ClientDataSet &insurers = reference(u"cdsInsur"_s);
        if (locate(insurers, u"F_KOD"_s, company))
            t.setInteger(u"SUBJECT"_s, insurers.FieldByName(QStringLiteral("F_REGION_KOD")).AsInteger());
    });
    const int category = p.integer(u"SOCIAL_STATUS_KOD"_s);
    t.setInteger(u"KATEGORY"_s, category == 25 || category == 26 ? 2 : category);
    t.setString(u"LPU"_s, lpu4);

    // Referral between clinics.
    int naprType = 0;
    int naprDir = 0;
    t.setInteger(u"NAPR_TYPE"_s, naprType);
    t.setInteger(u"NAPR_DIR"_s, naprDir);
    const QString another = v.text(u"ANOTHER"_s).trimmed();
    bool anotherIsNumber = false;
    const qint64 anotherCode = another.toLongLong(&anotherIsNumber);
    const QString hospital4 = padded(QString::number(o.hospitalLpuCode), 4);
    if (o.currentLpuCode != 126 && anotherIsNumber && anotherCode != 0) {
        const QString other = padded(another, 4);
        naprDir = v.integer(u"NAPRDIR"_s);
        t.setInteger(u"NAPR_DIR"_s, naprDir);
        naprType = 1;
        const QString federal = padded(v.text(u"LPUFED"_s), 6);
        if (naprDir == 1) {
            t.setString(u"LPU_NAPR"_s, other);
            t.setString(u"MO_TO"_s, federal);
            t.setString(u"MO_FROM"_s, QStringLiteral("70") + hospital4);
        } else if (naprDir == 2) {
            t.setString(u"LPU_NAPR"_s, other);
            t.setString(u"MO_TO"_s, QStringLiteral("70") + hospital4);
            t.setString(u"MO_FROM"_s, federal);
        }
        const QString referral = v.text(u"NAPR_NUM"_s);
        t.setString(u"NAPR_NUM"_s, referral.trimmed().isEmpty() ? QStringLiteral("б/н") : referral);
        t.setDate(u"NAPR_DAT"_s, visitDate);
        if (rezult == 10 || rezult == 15)
            naprType = 6;
        if (oneOf(o.currentLpuCode, {142, 143, 248, 26, 53, 52, 292, 173}))
            naprType = 4;
        t.setInteger(u"NAPR_TYPE"_s, naprType);
        if (v.integer(u"ZNONAPR"_s) > 0) {
            t.setInteger(u"NAPR_V"_s, v.integer(u"ZNONAPR"_s));
            t.setInteger(u"NAPR_MET"_s, v.integer(u"ZNOMETOD"_s));
            t.setString(u"NAPR_USL"_s, v.text(u"ZNOUSL"_s));
        }
        const int department = v.integer(u"OTDEL"_s);
        if (naprDir == 1 && department > 0) {
            ClientDataSet &profiles = reference(u"cdsProfilk"_s);
            if (locate(profiles, u"F_KOD"_s, department))
                t.setInteger(u"PROFILK"_s, profiles.FieldByName(QStringLiteral("F_TFOMS")).AsInteger());
        }
    } else if (o.currentLpuCode == 126 && another == QLatin1String("144")) {
        naprType = naprDir = 3;
        t.setInteger(u"NAPR_TYPE"_s, naprType);
        t.setInteger(u"NAPR_DIR"_s, naprDir);
        t.setString(u"LPU_NAPR"_s, QStringLiteral("144"));
        t.setString(u"NAPR_NUM"_s, v.text(u"NAPR_NUM"_s));
        t.setDate(u"NAPR_DAT"_s, visitDate);
    }

    // The doctor.
    ClientDataSet &doctors = reference(u"cdsDoctor"_s);
    const int doctorId = v.integer(u"DOCTOR"_s);
    const bool doctorFound = locate(doctors, u"F_ID"_s, doctorId);
    std::optional<int> spec;
    auto doctorFields = [&] {
        const Row d(doctors);
        spec = d.integer(u"F_KOD_PROFESSION"_s);
        t.setInteger(u"SPEC"_s, *spec);
        t.setInteger(u"PRVD"_s, d.integer(u"F_KOD_DOLG"_s));
        if (*spec == 97 || *spec == 98) {
            otdel = 97;
            t.setInteger(u"OTDEL"_s, otdel);
        }
        t.setInteger(u"KODVR"_s, d.integer(u"F_KOD"_s));
    };
    const int purpose = v.integer(u"PURPOSE"_s);
    if (doctorFound) {
        doctorFields();
        t.setString(u"WID_PROF"_s, oneOf(*spec, {10, 11, 50}) ? QStringLiteral("1") : QStringLiteral("3"));
        if (*spec == 55 && naprType > 0) {
            naprType = 4;
            t.setInteger(u"NAPR_TYPE"_s, naprType);
        }
        if (*spec == 66 && purpose == 17 && !another.isEmpty()) {
            t.setInteger(u"NAPR_DIR"_s, 4);
            t.setInteger(u"NAPR_TYPE"_s, 5);
        }
    }

    // The case's diagnosis.
    QString mkb1;
    if (diseaseSet) {
        const Row d(*diseaseSet);
        mkb1 = d.text(u"MKB_KOD"_s).toUpper();
        if (QStringList{"J03.0", "J03.1", "J03.2", "J03.3", "J03.4"}.contains(mkb1))
            mkb1 = QStringLiteral("J03.8");
        t.setString(u"MKB1"_s, mkb1);
        t.setBool(u"IS_WORKING"_s, d.integer(u"IS_ONKO"_s) == 1);
        const int dispType = d.integer(u"DISP_TYPE"_s);
        const int endReason = d.integer(u"DISP_END_REASON"_s);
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
            t.setInteger(u"BOMG"_s, *bomg);
        const int caseKind = d.integer(u"CASE_KOD"_s);
        switch (caseKind) {
        case 0: t.setInteger(u"HARZAB"_s, 3); break;
        case 1: t.setInteger(u"HARZAB"_s, 2); break;
        case 2: t.setInteger(u"HARZAB"_s, 0); break;
        case 3: t.setInteger(u"HARZAB"_s, 1); break;
        default: break;
        }
        t.setBool(u"IS_FIRST"_s, caseKind == 0);
    }
    const QString injury = v.text(u"MKB_TR"_s);
    if (!injury.isEmpty()) {
        t.setString(u"MKB5"_s, injury);
        t.setInteger(u"OTKAZ"_s, v.integer(u"TRAUMA"_s));
    }

    const PricedVisit priced{v.integer(u"PATIENT_ID"_s), v.integer(u"HANDLE_ID"_s), purpose, v.integer(u"EXTR_HELP"_s),
                             visitDate, mkb1};

    // Speciality and the tariff of care.
    ClientDataSet &professions = reference(u"cdsProfession"_s);
    if (locate(professions, u"F_KOD"_s, profession)) {
        const Row pr(professions);
        int prvs = pr.integer(u"F_KODD"_s);
        std::optional<int> prvs21 = pr.integer(u"F_V021"_s);
        t.setInteger(u"PRVS"_s, prvs);
        t.setInteger(u"PRVS21"_s, *prvs21);
        if (!pr.text(u"F_USL"_s).isEmpty())
            t.setString(u"COD_USL"_s, pr.text(u"F_USL"_s));
        const bool ownSpecialities = o.currentLpuCode == 82 || o.currentLpuCode == 86 || o.hospitalLpuCode == 81
                                     || o.hospitalLpuCode == 85;
        if (!ownSpecialities && age.years && *age.years < 18) {
            // Children are seen by the paediatric specialities.
            if (prvs == 129) {
                t.setInteger(u"PRVS"_s, 93);
                t.setInteger(u"PRVS21"_s, 81);
            } else if (prvs == 176) {
                t.setInteger(u"PRVS"_s, 174);
                t.setInteger(u"PRVS21"_s, 68);
            }
        }
        t.setFloat(u"PROFIL"_s, pr.number(u"F_TARIFIN"_s));
        const CareTariff tariff = m_pricing.TariffOfCare(profession, priced);
        t.setNumeric(u"SUM1"_s, tariff.sum1);
        t.setString(u"VIDTAR"_s, tariff.vidtar);
        if (doctorFound) {
            doctorFields();
            t.setInteger(u"IDDOCTOR"_s, doctorId);
        }
        t.setNumeric(u"FULL_SUM"_s, tariff.sum1);
    }

    if (m_run.kind == QLatin1String("a171") || m_run.kind == QLatin1String("a172")) {
        if (spec)
            t.setInteger(u"SPEC_NAPR"_s, *spec);
        spec = 151;
        t.setInteger(u"SPEC"_s, *spec);
    }

    // Purpose.
    int cel = PurposeCode(purpose);
    int vidpAmb = purpose < 5 ? 3 : 1;
    if (purpose == 1)
        vidpAmb = 2;
    if (v.integer(u"EXTR_HELP"_s) == 2)
        vidpAmb = 2;
    t.setInteger(u"CEL"_s, cel);
    t.setInteger(u"VIDP_AMB"_s, vidpAmb);

    t.setString(u"IDENT_M"_s, v.text(u"PATIENT_ID"_s) + v.text(u"IDV"_s));

    // Identity document.
    if (p.integer(u"DOCUMENT_NUMBER"_s) != 0) {
        const QString docName = p.text(u"DOCUMENT_NAME"_s);
        t.setString(u"PASP_SER"_s, p.text(u"DOCUMENT_SERIA_NAME"_s));
        const QString number = p.text(u"DOCUMENT_NUMBER"_s);
        t.setString(u"PASP_NUM"_s, docName == QStringLiteral("паспорт РФ") || docName == QStringLiteral("паспорт")
                                    ? padded(number, 6)
                                    : number);
        t.setInteger(u"C_DOC"_s, IdentityDocCode(docName));
    }

    const int whereServed = v.integer(u"WHERE_SERV_KOD"_s);
    if (o.currentLpuCode == 18 || o.currentLpuCode == 20)
        t.setInteger(u"OTDEL"_s, 95);
    if (o.currentLpuCode == 169)
        t.setInteger(u"OTDEL"_s, 96);
    if ((o.hospitalLpuCode == 27 || o.currentLpuCode == 27) && whereServed == 10)
        t.setInteger(u"OTDEL"_s, 1);

    const QString snils = p.text(u"SNILS_KOD"_s).trimmed();
    if (snils.isEmpty() || snils.startsWith(QLatin1Char('-')) || !SnilsIsValid(snils))
        t.setString(u"SNILS"_s, QString());
    else
        t.setString(u"SNILS"_s, snils.mid(0, 3) + snils.mid(4, 3) + snils.mid(8, 3) + snils.mid(12, 2));

    t.setInteger(u"WID_OBSL"_s, 4);
    t.setNumeric(u"DAT_REESTR"_s, Numeric(m_periodEnd.month() * 100 + m_periodEnd.year() % 100, 2));

    // Form of care.
    const int extrHelp = v.integer(u"EXTR_HELP"_s);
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
    t.setBool(u"IS_EXTREN"_s, extrHelp == 1);
    if (spec == 55) {
        t.setBool(u"IS_EXTREN"_s, true);
        formMp = 2;
        sost = 2;
        t.setInteger(u"CEL"_s, 1);
        t.setInteger(u"VIDP_AMB"_s, 3);
    }
    t.setInteger(u"FORM_MP"_s, formMp);
    t.setInteger(u"SOST"_s, sost);

    // Policy dates.
    if (!v.isNull(u"DATE_POL"_s))
        t.setDate(u"DATE_N"_s, v.date(u"DATE_POL"_s));
    else if (p.date(u"POLICE_DATE_BEGIN"_s) > kPolicyDatesFrom)
        t.setDate(u"DATE_N"_s, p.date(u"POLICE_DATE_BEGIN"_s));
    if (p.date(u"POLICE_DATE_END"_s) > kPolicyDatesFrom)
        t.setDate(u"DATE_E"_s, p.date(u"POLICE_DATE_END"_s));
    if (vpolis == 2)
        t.setNull(u"DATE_E"_s);

    // A KLADR address replaces the address book's.
    t.setInteger(u"ADRTYPE"_s, 1);
    if (!kladr.isEmpty()) {
        t.setString(u"KLADR"_s, p.text(u"KLADR"_s));
        const QString streets = p.text(u"KLADRS"_s);
        t.setString(u"KLADRS"_s, streets.size() == 15 ? streets + QStringLiteral("00") : streets);
        t.setString(u"NPREF"_s, QString());
        t.setString(u"STRETREF"_s, QString());
        t.setInteger(u"ADRTYPE"_s, 2);
    }

    if (rezult == 0) {
        rezult = 21;
        t.setInteger(u"REZULT"_s, rezult);
    }

    // A newborn is registered under the representative's policy.
    if (constParams) {
        const Row c(*constParams);
        const bool newborn = age.days && *age.days <= 28;
        if (newborn)
            t.setFloat(u"WEIGHT"_s, c.number(u"WEIGHT"_s));
        if (c.text(u"KIN_NUMP"_s) == v.text(u"POLNUM"_s)) {
            t.setString(u"FAMP"_s, c.text(u"KIN_LAST_NAME"_s));
            t.setString(u"IMP"_s, c.text(u"KIN_FIRST_NAME"_s));
            t.setString(u"OTP"_s, c.text(u"KIN_MIDDLE_NAME"_s));
            t.setDate(u"DAT_BORNP"_s, c.date(u"KIN_BIRTHDAY"_s));
            t.setString(u"POLP"_s, c.text(u"KIN_POLP"_s));
            t.setString(u"MR"_s, c.text(u"KIN_MR"_s));
            t.setNull(u"DATE_N"_s);
            t.setNull(u"DATE_E"_s);
            if (newborn) {
                t.setString(u"NAME_1"_s, QStringLiteral("НЕТ"));
                t.setString(u"NAME_2"_s, QStringLiteral("НЕТ"));
                t.setString(u"NAME_3"_s, QStringLiteral("НЕТ"));
            }
        }
    }
    if (!p.text(u"MR"_s).trimmed().isEmpty())
        t.setString(u"MR"_s, p.text(u"MR"_s));

    // Result and outcome in the fund's classifiers.
    t.setInteger(u"USL_OK"_s, 3);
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
        t.setInteger(u"SOST"_s, 3);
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
        t.setInteger(u"RSLT"_s, *rslt);
    if (ishod)
        t.setInteger(u"ISHOD"_s, *ishod);

    t.setString(u"NOVOR"_s, QStringLiteral("0"));
    t.setInteger(u"FOND"_s, whereServed == 10 ? 1 : whereServed);
    t.setInteger(u"DET"_s, 0);

    // The service of the joined selections and its price.
    if (visitSet.FindField(QStringLiteral("KOD")))
        if (const std::optional<QString> joined = m_pricing.JoinedServiceCode(profession, v.text(u"KOD"_s)))
            t.setString(u"COD_USL"_s, *joined);
    const QString code = t.asString(u"COD_USL"_s);
    if (m_pricing.PricesByService() && !code.isEmpty()) {
        const ServicePrice price = m_pricing.PriceService(code, profession, priced, lpu, rezult);
        if (price.code != code)
            t.setString(u"COD_USL"_s, price.code);
        if (price.priced) {
            t.setNumeric(u"SUM1"_s, price.sum1);
            t.setNumeric(u"FULL_SUM"_s, price.fullSum);
            t.setNumeric(u"SUM_DOPF"_s, price.sumDopf);
            t.setString(u"VIDTAR"_s, QStringLiteral("prskcena"));
        }
    }
}

} // namespace registries
