#include "registries/ServiceRecord.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Params.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "registries/OutpatientRecord.h"
#include "registries/RegistrySteps.h"

#include <QScopeGuard>

#include <cmath>
#include <functional>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Numeric;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

const QString kTarif = u"select *  from TARIF where OTD=99 and WID=4 and SPEC=:P_SPEC and DATEP<=:PDATEP ORDER BY DATEP desc"_s;
const QString kTarifUsl = u"select *  from TARIFUSL where COD_USL=:P_CODU and LPU=:PLPU and OKATO_MP=:POKATO and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kTarifOnk = u"select *  from TARIFONK where COD_USL=:P_CODU and LPU=:PLPU and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kTarDiagOkato = u"select *  from TARDIAG where COD_USL=:P_CODU and OKATO_MP=:POKATO and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kTarDiag = u"select *  from TARDIAG where COD_USL=:P_CODU and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kVisit = u"select HANDLE_ID,RESULT from VISITS where IDV=:P_IDV"_s;
const QString kWriteBack = u"UPDATE SERVICES SET SUMMA = :PCOST WHERE IDS = :PIDS"_s;

class Row
{
public:
    explicit Row(const ClientDataSet &ds) : m_ds(ds) {}
    QString text(const QString &column) const { return field(column).AsString(); }
    int integer(const QString &column) const { return field(column).AsInteger(); }
    QDate date(const QString &column) const { return field(column).AsDate(); }
    bool isNull(const QString &column) const { return field(column).IsNull(); }
    Numeric money(const QString &column) const
    {
        return isNull(column) ? Numeric(0, 2) : field(column).AsNumeric().rescaled(2);
    }

private:
    const platform::db::Field &field(const QString &column) const { return m_ds.FieldByName(column); }
    const ClientDataSet &m_ds;
};

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

QString padded(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

ClientDataSet &opened(TDatamod &dm, const QString &name)
{
    ClientDataSet *ds = dm.dataSet(name);
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(name).toStdString());
    if (!ds->Active())
        ds->Open();
    return *ds;
}

} // namespace

// The books a record looks codes up in, read once a run into memory: a
// search of the client dataset for each of 50 000 records costs more than
// the record.
struct ServiceRecord::DoctorRow
{
    int profession = 0, dolg = 0;
    QString okato;
};

struct ServiceRecord::Books
{
    using Doctor = DoctorRow;
    struct Profession
    {
        int kodd = 0, v021 = 0;
        double tarifin = 0;
    };
    std::optional<QHash<int, Doctor>> doctors;
    std::optional<QHash<int, Profession>> professions;
    std::optional<QHash<int, QString>> places;
    std::optional<QHash<int, int>> regions, insurers;
};

namespace {

template<typename T>
void readBook(TDatamod &dm, const QString &name, const QString &key, std::optional<QHash<int, T>> &into,
              const std::function<T(const ClientDataSet &)> &value)
{
    if (into)
        return;
    ClientDataSet &ds = opened(dm, name);
    QHash<int, T> book;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int k = ds.FieldByName(key).AsInteger();
        if (!book.contains(k))
            book.insert(k, value(ds));
    }
    ds.First();
    into = std::move(book);
}

} // namespace

ServiceRecord::ServiceRecord(TDatamod &dm, const ServiceRunValues &run)
    : m_dm(dm), m_run(run), m_books(std::make_unique<Books>())
{
    m_totalCents = std::llround(SharedAmount * 100.0);
}

ServiceRecord::~ServiceRecord() = default;

const ServiceRecord::DoctorRow *ServiceRecord::doctorRow(int kodvr)
{
    readBook<DoctorRow>(m_dm, u"cdsDoctor"_s, u"F_KOD"_s, m_books->doctors, [](const ClientDataSet &d) {
        return DoctorRow{d.FieldByName(u"F_KOD_PROFESSION"_s).AsInteger(), d.FieldByName(u"F_KOD_DOLG"_s).AsInteger(),
                         d.FieldByName(u"F_OKATO"_s).AsString()};
    });
    const auto it = m_books->doctors->constFind(kodvr);
    return it == m_books->doctors->constEnd() ? nullptr : &*it;
}

std::optional<ServiceDoctor> ServiceRecord::Doctor(int kodvr)
{
    const DoctorRow *d = doctorRow(kodvr);
    if (!d)
        return std::nullopt;
    return ServiceDoctor{d->profession, d->okato};
}

// ---- Rules ---------------------------------------------------------------------

int ServiceRecord::StayLength(const QDate &daten, const QDate &datek)
{
    if (daten == datek || !daten.isValid() || !datek.isValid())
        return 1;
    return int(daten.daysTo(datek)) + 1;
}

QString ServiceRecord::AddressBookCode(qint64 code)
{
    const QString text = padded(QString::number(code), 4);
    return text == QLatin1String("0000") ? QString() : text;
}

QString ServiceRecord::RegistrationAddress(const QString &fullAddress)
{
    if (fullAddress.trimmed().isEmpty())
        return QStringLiteral(";;Нет адреса регистрации;;");
    const QString ten(10, QLatin1Char(';'));
    return ten + fullAddress + ten;
}

QString ServiceRecord::DocumentNumber(const QString &documentName, const QString &number)
{
    if (documentName == QStringLiteral("паспорт РФ") || documentName == QStringLiteral("паспорт"))
        return padded(number, 6);
    return number;
}

QString ServiceRecord::SnilsDigits(const QString &snils)
{
    const QString s = snils.trimmed();
    if (s.isEmpty() || s.startsWith(QLatin1Char('-')) || !SnilsIsValid(s))
        return QString();
    return s.mid(0, 3) + s.mid(4, 3) + s.mid(8, 3) + s.mid(12, 2);
}

QString ServiceRecord::StreetCode(const QString &kladrs)
{
    return kladrs.size() == 15 ? kladrs + QStringLiteral("00") : kladrs;
}

Numeric ServiceRecord::PeriodCode(const QDate &periodFinish)
{
    return Numeric(periodFinish.month() * 100 + periodFinish.year() % 100, 2);
}

std::optional<int> ServiceRecord::PolicyKind(const QString &kind)
{
    if (kind == QStringLiteral("Старый"))
        return 1;
    if (kind == QStringLiteral("Временный"))
        return 2;
    if (kind == QStringLiteral("Новый ОМС") || kind == QStringLiteral("Электронн") || kind == QStringLiteral("В сост УЭК")
        || kind == QStringLiteral("Цифровой"))
        return 3;
    return std::nullopt;
}

namespace {

// The region book's code, replaced by the KLADR subject as it is (the
// registries of visits, stays and calls add 100 to it).
std::optional<int> subjectRegion(std::optional<int> regionBookId, const QString &kladr)
{
    if (!kladr.trimmed().isEmpty()) {
        bool ok = false;
        const int subject = kladr.left(2).toInt(&ok);
        if (ok)
            return subject;
    }
    return regionBookId;
}

} // namespace

std::optional<int> ServiceRecord::RegionCode(std::optional<int> regionBookId, const QString &kladr)
{
    return HomeRegionCode(kladr, subjectRegion(regionBookId, kladr));
}

QString ServiceRecord::NewbornCode(bool girl, const QDate &birthday, int birthOrder)
{
    return (girl ? QStringLiteral("2") : QStringLiteral("1")) + birthday.toString(QStringLiteral("ddMMyy"))
           + QString::number(birthOrder > 0 ? birthOrder : 1);
}

// ---- Look-ups ------------------------------------------------------------------

std::optional<ServiceRecord::Tariff> ServiceRecord::tariff(const QString &sql, const QString &code,
                                                           const QString &okato, const QDate &date, int spec)
{
    // Nothing writes the tariffs during a run: each statement and its
    // values are read once.
    const QString key = QStringLiteral("%1\n%2\n%3\n%4\n%5").arg(sql, code, okato).arg(date.toJulianDay()).arg(spec);
    if (const auto it = m_tariffs.constFind(key); it != m_tariffs.constEnd())
        return *it;
    ClientDataSet &q = *m_dm.sdsTemp;
    if (q.Active())
        q.Close();
    if (q.CommandText() != sql)
        q.SetCommandText(sql);
    auto &params = q.Params();
    if (sql == kTarif) {
        params.ParamByName(u"P_SPEC"_s).SetAsInteger(spec);
        params.ParamByName(u"PDATEP"_s).SetAsDate(date);
    } else {
        params.ParamByName(u"P_CODU"_s).SetAsString(code);
        params.ParamByName(u"PDAT"_s).SetAsDate(date);
        if (sql == kTarifUsl || sql == kTarifOnk)
            params.ParamByName(u"PLPU"_s).SetAsInteger(m_run.clinic4.toInt());
        if (sql == kTarifUsl || sql == kTarDiagOkato)
            params.ParamByName(u"POKATO"_s).SetAsString(okato);
    }
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    std::optional<Tariff> found;
    if (!q.IsEmpty()) {
        q.First();
        const Row r(q);
        Tariff t;
        if (sql == kTarif) {
            t.mtrOfCare = r.money(u"MTR"_s);
        } else {
            t.price = r.money(u"PRICE"_s);
            t.mtr = r.money(u"MTR_PRICE"_s);
        }
        found = t;
    }
    return *m_tariffs.insert(key, found);
}

void ServiceRecord::readVisit(int idv, std::optional<int> &handle, std::optional<int> &result)
{
    if (!m_dm.RegistryQuery) {
        m_dm.RegistryQuery = new ClientDataSet(&m_dm);
        m_dm.RegistryQuery->setObjectName(u"RegistryQuery"_s);
        m_dm.RegistryQuery->SetConnection(&m_dm.SQLConnection1);
        m_dm.RegistryQuery->ReadOnly = true;
    }
    ClientDataSet &q = *m_dm.RegistryQuery;
    if (q.Active())
        q.Close();
    if (q.CommandText() != kVisit)
        q.SetCommandText(kVisit);
    q.Params().ParamByName(u"P_IDV"_s).SetAsInteger(idv);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return;
    q.First();
    handle = q.FieldByName(u"HANDLE_ID"_s).AsInteger();
    result = q.FieldByName(u"RESULT"_s).AsInteger();
}

Numeric ServiceRecord::amount(const DbfTable &t, const ClientDataSet &rowSet, const ServiceDoctor &doctor)
{
    const Row row(rowSet);
    const qint64 count = row.integer(u"KOLVO"_s);
    const QString code = row.text(u"KOD"_s);
    const QDate end = row.date(u"DATEK"_s);
    const int naprType = int(t.asInteger(u"NAPR_TYPE"_s));
    const auto times = [count](const Numeric &price) { return Numeric(price.value * count, 2); };

    Numeric sum(0, 2);
    if (m_run.extNeprik && oneOf(doctor.profession, {39, 52, 127})) {
        // The emergency women's-consultation care is paid per case, whatever the count.
        if (const auto care = tariff(kTarif, {}, {}, end, doctor.profession))
            sum = care->mtrOfCare;
    } else {
        if (const auto listed = tariff(kTarifUsl, code, doctor.okato, end, 0))
            sum = times(m_run.inog ? listed->mtr : listed->price);
        else
            sum = row.money(u"SUMMA"_s);
        if (naprType == 2)
            if (const auto onco = tariff(kTarifOnk, code, {}, end, 0))
                sum = times(m_run.inog ? onco->mtr : onco->price);
    }
    if (naprType == 11) {
        const auto diag = doctor.okato.isEmpty() ? tariff(kTarDiag, code, {}, end, 0)
                                                 : tariff(kTarDiagOkato, code, doctor.okato, end, 0);
        if (diag)
            sum = times(row.integer(u"COMPANY_KOD"_s) > 100 ? diag->mtr : diag->price);
    }
    return sum;
}

// ---- The record ------------------------------------------------------------------

// One record being filled: the row, the file and the values one section
// reads that another has set. Each section writes its fields in the order
// the record always wrote them, so a later one overwrites an earlier one and
// an error leaves the same fields set as before.
class ServiceRecord::Filling
{
public:
    Filling(ServiceRecord &record, DbfTable &table, const ClientDataSet &rowSet, const ClientDataSet *constParams)
        : rec(record), t(table), rowSet(rowSet), r(rowSet), constParams(constParams)
    {
    }

    void keysAndDates();
    void identity();
    void address();
    void policy();
    void region();
    void insurerAndCategory();
    void referral();
    void doctor();
    void amount(const ServiceDoctor &doctor);
    void recordKey();
    void documents();
    void snilsAndPeriod();
    void kladrAddress();
    void resultAndOutcome();
    void newbornAndRepresentative();
    void conditionsAndNumber();

private:
    ServiceRecord &rec;
    DbfTable &t;
    const ClientDataSet &rowSet;
    const Row r;
    const ClientDataSet *constParams;

    QDate daten, datek;
    QString code, idp;
    QDate birthday;
    QString kladr;
};

// Keys and dates of the service.
void ServiceRecord::Filling::keysAndDates()
{
    daten = r.date(u"DATEN"_s);
    datek = r.date(u"DATEK"_s);
    code = r.text(u"KOD"_s);
    idp = r.text(u"IDP"_s);

    t.setString(u"OTKAZ_NAME"_s, idp);
    t.setString(u"VIDTAR"_s, u"prskcena"_s);
    if (code.contains(QStringLiteral(" ОБР"))) {
        std::optional<int> handle, result;
        rec.readVisit(r.integer(u"IDV"_s), handle, result);
        t.setInteger(u"HANDLE_ID"_s, handle.value_or(0));
        if (result)
            t.setInteger(u"REZULT"_s, *result);
    }
    t.setInteger(u"V019"_s, r.integer(u"KOLVO"_s));
    t.setInteger(u"DLIT"_s, StayLength(daten, datek));
    t.setBool(u"IS_FIRST"_s, false);
    t.setInteger(u"CEL"_s, rec.m_run.extNeprik ? 1 : 17);
    t.setBool(u"IS_EXTREN"_s, false);
    t.setInteger(u"FORM_MP"_s, rec.m_run.extNeprik ? 2 : 0);
    t.setDate(u"DAT_POST"_s, daten);
    t.setDate(u"DAT_WYPIS"_s, datek);
    if (!r.isNull(u"DATE_ZABORM"_s))
        t.setDate(u"D_ZABOR"_s, r.date(u"DATE_ZABORM"_s));
    if (!r.isNull(u"USL_DATE_NAZ"_s))
        t.setDate(u"USL_DNAZ"_s, r.date(u"USL_DATE_NAZ"_s));
    t.setString(u"COD_USL"_s, code);
    const QString card = r.text(u"MEDCARD_KOD"_s);
    t.setString(u"HIST_NOM"_s, card.trimmed().isEmpty() ? idp : card);
}

void ServiceRecord::Filling::identity()
{
    t.setString(u"NAME_1"_s, r.text(u"LAST_NAME"_s));
    t.setString(u"NAME_2"_s, r.text(u"FIRST_NAME"_s));
    t.setString(u"NAME_3"_s, r.text(u"MIDDLE_NAME"_s));
    birthday = r.date(u"BIRTHDAY"_s);
    t.setDate(u"DAT_BORN"_s, birthday);
    const QString gender = r.text(u"GENDER"_s);
    if (gender == QStringLiteral("Мужской"))
        t.setString(u"POL"_s, QStringLiteral("М"));
    else if (gender == QStringLiteral("Женский"))
        t.setString(u"POL"_s, QStringLiteral("Ж"));
    t.setBool(u"IS_CITY"_s, r.text(u"LOCALITY_NAME"_s) == QStringLiteral("Городская"));
}

// The address of the clinic's own address book, and the working place.
void ServiceRecord::Filling::address()
{
    Guarded([&] { t.setString(u"NPREF"_s, AddressBookCode(r.integer(u"NAS_PUNKT_KOD"_s))); });
    Guarded([&] { t.setString(u"STRETREF"_s, AddressBookCode(r.integer(u"STREET_KOD"_s))); });
    if (r.integer(u"HOUSE_NUMBER"_s) != 0)
        t.setInteger(u"DOM"_s, r.integer(u"HOUSE_NUMBER"_s));
    if (!r.text(u"KORPUS_NAME"_s).isEmpty())
        t.setString(u"KORP"_s, r.text(u"KORPUS_NAME"_s));
    if (r.integer(u"FLAT_NUMBER"_s) != 0)
        t.setInteger(u"KWAR"_s, r.integer(u"FLAT_NUMBER"_s));
    t.setString(u"TPADDRES"_s, RegistrationAddress(r.text(u"FULL_ADDRESS"_s)));
    Guarded([&] {
        const int place = r.integer(u"WORKING_PLACE_KOD"_s);
        if (place <= 0)
            return;
        readBook<QString>(rec.m_dm, u"cdsWPlaces"_s, u"KOD"_s, rec.m_books->places,
                          [](const ClientDataSet &d) { return d.FieldByName(u"NAME"_s).AsString(); });
        if (const auto it = rec.m_books->places->constFind(place); it != rec.m_books->places->constEnd())
            t.setString(u"RAB_PLACE"_s, *it);
    });
}

// The policy recorded with the service, else the patient's.
void ServiceRecord::Filling::policy()
{
    Guarded([&] {
        std::optional<int> vpolis;
        if (r.integer(u"SMO"_s) != 0) {
            t.setInteger(u"COMPANY"_s, r.integer(u"SMO"_s));
            const QString series = r.text(u"POLSER"_s);
            t.setString(u"POLIS_SER"_s, series == QLatin1String("000000") ? QString() : series);
            t.setString(u"POLIS_NUM"_s, r.text(u"POLNUM"_s));
            vpolis = PolicyKind(r.text(u"VPOLIS"_s));
            if (vpolis)
                t.setInteger(u"VPOLIS"_s, *vpolis);
            t.setDate(u"DATE_N"_s, r.date(u"DATE_POL"_s));
        } else {
            const int company = r.integer(u"COMPANY_KOD"_s);
            t.setInteger(u"COMPANY"_s, company);
            if (company != 99) {
                const QString series = r.text(u"POLICY_SERIA"_s);
                const QString number = r.text(u"POLICY_NUM"_s);
                t.setString(u"POLIS_SER"_s, series == QLatin1String("000000") ? QString() : series);
                t.setString(u"POLIS_NUM"_s, number);
                const QString kind = r.text(u"VPOLICY"_s);
                vpolis = PolicyKind(kind);
                if (kind.isEmpty()) {
                    if (!number.isEmpty() && !series.isEmpty())
                        vpolis = 1;
                    if (company < 100 && (series == QLatin1String("000000") || series.isEmpty())) {
                        if (number.size() == 9)
                            vpolis = 2;
                        else if (number.size() > 9)
                            vpolis = 3;
                    }
                }
                if (vpolis)
                    t.setInteger(u"VPOLIS"_s, *vpolis);
            }
            t.setDate(u"DATE_N"_s, r.date(u"POLICE_DATE_BEGIN"_s));
            t.setDate(u"DATE_E"_s, r.date(u"POLICE_DATE_END"_s));
        }
        if (!t.isNull(u"VPOLIS"_s) && t.asInteger(u"VPOLIS"_s) == 2)
            t.setNull(u"DATE_E"_s);
        if (t.asInteger(u"COMPANY"_s) < 100)
            t.setInteger(u"VPOLIS"_s, 0);
    });
}

// Region: the book's code, the KLADR subject, then the home region's own codes.
void ServiceRecord::Filling::region()
{
    kladr = r.text(u"KLADR"_s);
    std::optional<int> region;
    Guarded([&] {
        const int book = r.integer(u"REGION_KOD"_s);
        std::optional<int> bookId;
        if (book > 0) {
            readBook<int>(rec.m_dm, u"cdsRegions"_s, u"F_KOD"_s, rec.m_books->regions,
                          [](const ClientDataSet &d) { return d.FieldByName(u"F_ID"_s).AsInteger(); });
            if (const auto it = rec.m_books->regions->constFind(book); it != rec.m_books->regions->constEnd())
                bookId = *it;
        }
        region = subjectRegion(bookId, kladr);
        if (region)
            t.setInteger(u"REGION"_s, *region);
    });
    if (const std::optional<int> home = HomeRegionCode(kladr, region); home && home != region)
        t.setInteger(u"REGION"_s, *home);
}

void ServiceRecord::Filling::insurerAndCategory()
{
    t.setInteger(u"OTDEL"_s, 99);
    Guarded([&] {
        readBook<int>(rec.m_dm, u"cdsInsur"_s, u"F_KOD"_s, rec.m_books->insurers,
                      [](const ClientDataSet &d) { return d.FieldByName(u"F_REGION_KOD"_s).AsInteger(); });
        const auto &insurers = *rec.m_books->insurers;
        if (const auto it = insurers.constFind(r.integer(u"COMPANY_KOD"_s)); it != insurers.constEnd())
            t.setInteger(u"SUBJECT"_s, *it);
    });
    const int category = r.integer(u"SOCIAL_STATUS_KOD"_s);
    t.setInteger(u"KATEGORY"_s, category == 25 || category == 26 ? 2 : category);
    t.setString(u"LPU"_s, rec.m_run.clinic4);
}

// The referral between clinics.
void ServiceRecord::Filling::referral()
{
    const int naprType = r.isNull(u"NAPR_TYPE"_s) ? 0 : std::max(0, r.integer(u"NAPR_TYPE"_s));
    t.setInteger(u"NAPR_TYPE"_s, naprType);
    if (!r.isNull(u"SPEC_NAPR"_s))
        t.setInteger(u"SPEC_NAPR"_s, r.integer(u"SPEC_NAPR"_s));
    const QString referrer = r.isNull(u"LPU"_s) ? u"0000"_s : padded(r.text(u"LPU"_s), 4);
    t.setString(u"LPU_NAPR"_s, referrer);
    t.setString(u"MO_FROM"_s, r.text(u"MO_FROM"_s));
    t.setString(u"MO_TO"_s, padded(r.text(u"MO_TO"_s), 4));
    t.setString(u"TER_OBSL"_s, padded(r.text(u"MO_PLAT"_s), 4));
    const QString referral = r.text(u"NAPR_NUM"_s);
    t.setString(u"NAPR_NUM"_s, referral.trimmed().isEmpty() ? QStringLiteral("б/н") : referral);
    t.setDate(u"NAPR_DAT"_s, r.date(u"NAPR_DAT"_s));
    t.setInteger(u"NAPR_DIR"_s, naprType == 5 || referrer == QLatin1String("0234") ? 4 : 2);
}

// The doctor and his speciality.
void ServiceRecord::Filling::doctor()
{
    const int kodvr = r.integer(u"KODVR"_s);
    const DoctorRow *it = rec.doctorRow(kodvr);
    if (!it)
        return;
    const int profession = it->profession;
    t.setInteger(u"SPEC"_s, profession);
    t.setInteger(u"PRVD"_s, it->dolg);
    t.setString(u"WID_PROF"_s, oneOf(profession, {10, 11, 50}) ? u"1"_s : u"3"_s);
    if (profession == 97 || profession == 98)
        t.setInteger(u"OTDEL"_s, 97);
    if (rec.m_run.currentLpuCode == 169)
        t.setInteger(u"OTDEL"_s, 96);
    readBook<Books::Profession>(rec.m_dm, u"cdsProfession"_s, u"F_KOD"_s, rec.m_books->professions,
                                [](const ClientDataSet &d) {
                                    return Books::Profession{d.FieldByName(u"F_KODD"_s).AsInteger(),
                                                             d.FieldByName(u"F_V021"_s).AsInteger(),
                                                             d.FieldByName(u"F_TARIFIN"_s).AsFloat()};
                                });
    if (const auto p = rec.m_books->professions->constFind(profession); p != rec.m_books->professions->constEnd()) {
        t.setInteger(u"PRVS"_s, p->kodd);
        t.setInteger(u"PRVS21"_s, p->v021);
        const bool ownSpecialities = rec.m_run.currentLpuCode == 82 || rec.m_run.currentLpuCode == 86
                                     || rec.m_run.hospitalLpuCode == 81 || rec.m_run.hospitalLpuCode == 85;
        const VisitAge age = AgeAtVisit(birthday, daten);
        if (!ownSpecialities && age.years && *age.years < 18) {
            // Children are seen by the paediatric specialities.
            if (p->kodd == 129) {
                t.setInteger(u"PRVS"_s, 93);
                t.setInteger(u"PRVS21"_s, 81);
            } else if (p->kodd == 176) {
                t.setInteger(u"PRVS"_s, 174);
                t.setInteger(u"PRVS21"_s, 68);
            }
        }
        t.setFloat(u"PROFIL"_s, p->tarifin);
    }
    // The floating polyclinic's doctors (codes 58xx) work without referrals.
    if (QString::number(kodvr).startsWith(QLatin1String("58"))) {
        t.setInteger(u"NAPR_TYPE"_s, 0);
        t.setString(u"LPU_NAPR"_s, QString());
        t.setNull(u"NAPR_DAT"_s);
        t.setString(u"NAPR_NUM"_s, QString());
        t.setInteger(u"NAPR_DIR"_s, 0);
    }
    t.setInteger(u"KODVR"_s, kodvr);
}

// The diagnosis, the amount, its total and its write-back.
void ServiceRecord::Filling::amount(const ServiceDoctor &doctor)
{
    t.setString(u"MKB1"_s, r.text(u"MKB"_s));
    t.setInteger(u"SUM1"_s, 0);

    const Numeric sum = rec.amount(t, rowSet, doctor);
    t.setNumeric(u"FULL_SUM"_s, sum);
    t.setNumeric(u"SUM_DOPF"_s, sum);
    t.setInteger(u"SUM1"_s, 0);
    rec.m_totalCents += t.asNumeric(u"FULL_SUM"_s).rescaled(2).value;
    SharedAmount = double(rec.m_totalCents) / 100.0;
    if (rec.m_run.writeBack) {
        platform::db::Params values;
        values.set(u"PCOST"_s, QVariant::fromValue(t.asNumeric(u"SUM_DOPF"_s).rescaled(2)));
        values.set(u"PIDS"_s, r.integer(u"IDS"_s));
        rec.m_dm.SQLConnection1.execute(kWriteBack, values);
    }
}

void ServiceRecord::Filling::recordKey()
{
    t.setString(u"IDENT_M"_s, r.text(u"PATIENT_ID"_s) + r.text(u"IDS"_s));
}

// The identity document.
void ServiceRecord::Filling::documents()
{
    if (r.integer(u"DOCUMENT_NUMBER"_s) != 0) {
        const QString documentName = r.text(u"DOCUMENT_NAME"_s);
        t.setString(u"PASP_SER"_s, r.text(u"DOCUMENT_SERIA_NAME"_s));
        t.setString(u"PASP_NUM"_s, DocumentNumber(documentName, r.text(u"DOCUMENT_NUMBER"_s)));
        t.setInteger(u"C_DOC"_s, IdentityDocCode(documentName));
    }
}

void ServiceRecord::Filling::snilsAndPeriod()
{
    t.setString(u"SNILS"_s, SnilsDigits(r.text(u"SNILS_KOD"_s)));
    t.setInteger(u"WID_OBSL"_s, 4);
    t.setNumeric(u"DAT_REESTR"_s, PeriodCode(rec.m_run.periodFinish));
}

// A KLADR address replaces the address book's.
void ServiceRecord::Filling::kladrAddress()
{
    t.setInteger(u"ADRTYPE"_s, 1);
    const QString own = r.text(u"KLADR"_s);
    if (!own.trimmed().isEmpty()) {
        t.setString(u"KLADR"_s, own);
        t.setString(u"KLADRS"_s, StreetCode(r.text(u"KLADRS"_s)));
        t.setString(u"NPREF"_s, QString());
        t.setString(u"STRETREF"_s, QString());
        t.setInteger(u"ADRTYPE"_s, 2);
    }
}

void ServiceRecord::Filling::resultAndOutcome()
{
    if (t.asInteger(u"REZULT"_s) == 0)
        t.setInteger(u"REZULT"_s, 21);
    t.setInteger(u"ISHOD"_s, 304);
    t.setInteger(u"RSLT"_s, 304);
}

// A newborn is registered with the representative's policy.
void ServiceRecord::Filling::newbornAndRepresentative()
{
    t.setString(u"NOVOR"_s, u"0"_s);
    if (constParams) {
        const Row c(*constParams);
        const VisitAge age = AgeAtVisit(birthday, daten);
        const bool newborn = age.days && *age.days <= 28;
        if (newborn) {
            t.setString(u"NOVOR"_s, NewbornCode(t.asString(u"POL"_s) == QStringLiteral("Ж"), birthday,
                                                c.integer(u"DLIT"_s)));
            t.setFloat(u"WEIGHT"_s, c.isNull(u"WEIGHT"_s) ? 0.0 : c.money(u"WEIGHT"_s).toDouble());
        }
        if (c.text(u"KIN_NUMP"_s) == r.text(u"POLNUM"_s)) {
            t.setString(u"FAMP"_s, c.text(u"KIN_LAST_NAME"_s));
            t.setString(u"IMP"_s, c.text(u"KIN_FIRST_NAME"_s));
            t.setString(u"OTP"_s, c.text(u"KIN_MIDDLE_NAME"_s));
            t.setDate(u"DAT_BORNP"_s, c.date(u"KIN_BIRTHDAY"_s));
            t.setString(u"POLP"_s, c.text(u"KIN_POLP"_s));
            t.setString(u"MR"_s, c.text(u"KIN_MR"_s));
            t.setNull(u"DATE_N"_s);
            t.setNull(u"DATE_E"_s);
            if (newborn) {
                t.setString(u"NAME_1"_s, u"НЕТ"_s);
                t.setString(u"NAME_2"_s, u"НЕТ"_s);
                t.setString(u"NAME_3"_s, u"НЕТ"_s);
            }
        }
    }
    if (!r.text(u"MR"_s).trimmed().isEmpty())
        t.setString(u"MR"_s, r.text(u"MR"_s));
}

// The conditions of care, and the record's number.
void ServiceRecord::Filling::conditionsAndNumber()
{
    t.setInteger(u"USL_OK"_s, 3);
    t.setInteger(u"VIDP_AMB"_s, 3);
    t.setInteger(u"FOND"_s, 1);
    t.setInteger(u"DET"_s, 0);
    t.setInteger(u"N_ZAP"_s, RecordCounter + 1);
    ++RecordCounter;
}

void ServiceRecord::Fill(DbfTable &t, const ClientDataSet &rowSet, const ClientDataSet *constParams,
                         const ServiceDoctor &doctor)
{
    Filling f(*this, t, rowSet, constParams);
    f.keysAndDates();
    f.identity();
    f.address();
    f.policy();
    f.region();
    f.insurerAndCategory();
    f.referral();
    f.doctor();
    f.amount(doctor);
    f.recordKey();
    f.documents();
    f.snilsAndPeriod();
    f.kladrAddress();
    f.resultAndOutcome();
    f.newbornAndRepresentative();
    f.conditionsAndNumber();
}

void ServiceRecord::FillPatientIdentity(DbfTable &t, const ClientDataSet &patient)
{
    Filling f(*this, t, patient, nullptr);
    f.identity();
    f.address();
}

void ServiceRecord::FillPatientRegion(DbfTable &t, const ClientDataSet &patient)
{
    Filling(*this, t, patient, nullptr).region();
}

void ServiceRecord::FillPatientDocuments(DbfTable &t, const ClientDataSet &patient)
{
    Filling(*this, t, patient, nullptr).documents();
}

void ServiceRecord::FillSnilsAndPeriod(DbfTable &t, const ClientDataSet &patient)
{
    Filling(*this, t, patient, nullptr).snilsAndPeriod();
}

void ServiceRecord::FillPatientKladr(DbfTable &t, const ClientDataSet &patient)
{
    Filling(*this, t, patient, nullptr).kladrAddress();
}

} // namespace registries
