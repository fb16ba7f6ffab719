/*
 * Turns one row of the joined service and patient selection into one DBF record. Fill runs the
 * sections of Filling in a fixed order, and later sections read back or overwrite what earlier
 * ones wrote, so the order is part of the result. Code books, tariffs, column places and field
 * places are looked up once and kept in the ServiceRecord object, which is therefore meant to live
 * for a whole run. Each filled record also advances the global RecordCounter and SharedAmount. The
 * FillPatient methods and FillSnilsAndPeriod run single sections for records that are built
 * elsewhere.
 */
#include "registries/ServiceRecord.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Params.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/CurrentRow.h"
#include "platform/dbf/DbfTable.h"
#include "registries/OutpatientRecord.h"
#include "registries/RegistrySteps.h"

#include <QScopeGuard>
#include <QStringList>

#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Numeric;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

// The tariff statements share one pattern: rows dated up to the service date, newest first, so the
// first row is the one in force. With tariffs of 1 January and 1 April, a service of 15 March gets
// January's. The tariff cache is keyed by the address of these constants, so callers must pass the
// constants themselves and not a copy of the text.
const QString kTarif = u"select *  from TARIF where OTD=99 and WID=4 and SPEC=:P_SPEC and DATEP<=:PDATEP ORDER BY DATEP desc"_s;
const QString kTarifUsl = u"select *  from TARIFUSL where COD_USL=:P_CODU and LPU=:PLPU and OKATO_MP=:POKATO and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kTarifOnk = u"select *  from TARIFONK where COD_USL=:P_CODU and LPU=:PLPU and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kTarDiagOkato = u"select *  from TARDIAG where COD_USL=:P_CODU and OKATO_MP=:POKATO and DAT<=:PDAT ORDER BY DAT desc"_s;
// Used in place of the statement above when the doctor has no OKATO to select by.
const QString kTarDiag = u"select *  from TARDIAG where COD_USL=:P_CODU and DAT<=:PDAT ORDER BY DAT desc"_s;
const QString kVisit = u"select HANDLE_ID,RESULT from VISITS where IDV=:P_IDV"_s;

// The columns of the selection a record and the run's skip rules read, of
// SERVICES (T1) and of PATIENT (T2): the run selects just these, not the
// tables' 130, whose handing over cost the engine more than the records.
// C() and F() give a name's place in the columns and in the record's
// fields at compile time.
constexpr std::string_view kServiceColumns[] = {
    "IDS", "PATIENT_ID", "IDV", "KOD", "KODVR", "KOLVO", "DATEN", "DATEK", "MKB", "SUMMA", "LPU", "NAPR_NUM",
    "NAPR_DAT", "SMO", "POLSER", "POLNUM", "VPOLIS", "DATE_POL", "SPEC_NAPR", "NAPR_TYPE", "MO_FROM", "MO_TO",
    "MO_PLAT", "DATE_ZABORM", "USL_DATE_NAZ"};
// These are numbered behind the 25 service columns, so IDP has place 25. A name may stand in only
// one of the two lists: C() returns the first match, and the dataset is searched by the bare name
// without T1 or T2.
constexpr std::string_view kPatientColumns[] = {
    "IDP", "MEDCARD_KOD", "LAST_NAME", "FIRST_NAME", "MIDDLE_NAME", "BIRTHDAY", "GENDER", "LOCALITY_NAME",
    "NAS_PUNKT_KOD", "STREET_KOD", "HOUSE_NUMBER", "KORPUS_NAME", "FLAT_NUMBER", "FULL_ADDRESS", "WORKING_PLACE_KOD",
    "COMPANY_KOD", "POLICY_SERIA", "POLICY_NUM", "VPOLICY", "POLICE_DATE_BEGIN", "POLICE_DATE_END", "KLADR", "KLADRS",
    "REGION_KOD", "SOCIAL_STATUS_KOD", "DOCUMENT_NUMBER", "DOCUMENT_NAME", "DOCUMENT_SERIA_NAME", "SNILS_KOD", "MR",
    "MY_HOSPITAL_KOD", "GIN_HOSP_KOD"};
constexpr size_t kColumnCount = std::size(kServiceColumns) + std::size(kPatientColumns);
constexpr std::string_view column(size_t i)
{
    return i < std::size(kServiceColumns) ? kServiceColumns[i] : kPatientColumns[i - std::size(kServiceColumns)];
}
// The order here is free and need not follow the DBF: FieldPlaces translates a place in this list
// into the field's index in the open file. A field has to be listed before a section can write it.
constexpr std::string_view kFields[] = {
    "OTKAZ_NAME", "VIDTAR", "HANDLE_ID", "REZULT", "V019", "DLIT", "IS_FIRST", "CEL", "IS_EXTREN", "FORM_MP",
    "DAT_POST", "DAT_WYPIS", "D_ZABOR", "USL_DNAZ", "COD_USL", "HIST_NOM", "NAME_1", "NAME_2", "NAME_3", "DAT_BORN",
    "POL", "IS_CITY", "NPREF", "STRETREF", "DOM", "KORP", "KWAR", "TPADDRES", "RAB_PLACE", "COMPANY", "POLIS_SER",
    "POLIS_NUM", "VPOLIS", "DATE_N", "DATE_E", "REGION", "OTDEL", "SUBJECT", "KATEGORY", "LPU", "NAPR_TYPE",
    "SPEC_NAPR", "LPU_NAPR", "MO_FROM", "MO_TO", "TER_OBSL", "NAPR_NUM", "NAPR_DAT", "NAPR_DIR", "SPEC", "PRVD",
    "WID_PROF", "PRVS", "PRVS21", "PROFIL", "KODVR", "MKB1", "SUM1", "FULL_SUM", "SUM_DOPF", "IDENT_M", "PASP_SER",
    "PASP_NUM", "C_DOC", "SNILS", "WID_OBSL", "DAT_REESTR", "ADRTYPE", "KLADR", "KLADRS", "ISHOD", "RSLT", "NOVOR",
    "WEIGHT", "FAMP", "IMP", "OTP", "DAT_BORNP", "POLP", "MR", "USL_OK", "VIDP_AMB", "FOND", "DET", "N_ZAP"};
constexpr size_t kFieldCount = std::size(kFields);

// Because the function is consteval, reaching the throw is a compile error: a misspelt or
// unselected column stops the build and not a run.
consteval int C(std::string_view name)
{
    for (size_t i = 0; i < kColumnCount; ++i)
        if (column(i) == name)
            return int(i);
    throw "not a selected column";
}
consteval int F(std::string_view name)
{
    for (size_t i = 0; i < kFieldCount; ++i)
        if (kFields[i] == name)
            return int(i);
    throw "not a field of the record";
}

QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// Reads a dataset by column name, searching at each call. It serves the tariff rows and the
// representative's data; the selection goes through SelectionRow, which keeps the places it has
// found.
class Row
{
public:
    explicit Row(const ClientDataSet &ds) : m_ds(ds) {}
    QString text(const QString &column) const { return field(column).AsString(); }
    int integer(const QString &column) const { return field(column).AsInteger(); }
    QDate date(const QString &column) const { return field(column).AsDate(); }
    bool isNull(const QString &column) const { return field(column).IsNull(); }
    // A null amount counts as 0.00, and the result has two decimals, which the price arithmetic in
    // amount relies on.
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

// Longer text is returned whole: "234" becomes "0234" at width 4, while "12345" stays as it is.
QString padded(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

// Opens the set if needed and leaves it open; a missing set is an error here, not an empty book.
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
    // The profession goes to SPEC and is the key into the professions book, dolg goes to PRVD, and
    // okato selects the tariff rows that apply to the doctor.
    int profession = 0, dolg = 0;
    QString okato;
};

// An unset optional means that the book has not been read yet. A book read with no rows is a set
// but empty hash, and is not read again.
struct ServiceRecord::Books
{
    using Doctor = DoctorRow;
    struct Profession
    {
        // Written by the doctor section to PRVS, PRVS21 and, for tarifin, PROFIL.
        int kodd = 0, v021 = 0;
        double tarifin = 0;
    };
    std::optional<QHash<int, Doctor>> doctors;
    std::optional<QHash<int, Profession>> professions;
    std::optional<QHash<int, QString>> places;
    // Regions lead from F_KOD to F_ID, insurers from F_KOD to F_REGION_KOD.
    std::optional<QHash<int, int>> regions, insurers;
};

namespace {

// Reads a whole dataset into a hash on the first call and returns at once on later ones. The book
// is assigned at the very end, so an error half way leaves it unset and the next call starts over
// instead of using a partial book.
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
        // The first row of a code wins, as it would in a search from the top; later duplicates are
        // ignored.
        if (!book.contains(k))
            book.insert(k, value(ds));
    }
    // The loop has moved the shared dataset's cursor to the end; this leaves it on the first row.
    ds.First();
    into = std::move(book);
}

} // namespace

// A look-up by name for every value of every record cost more than the
// values themselves: the columns and fields are found once.
struct ServiceRecord::ColumnPlaces
{
    // Keeps raw pointers to the dataset and to its fields, so both have to outlive this object.
    explicit ColumnPlaces(const ClientDataSet &rows) : ds(&rows) {}
    // A column the dataset lacks is asked for by name, which fails as it always did.
    const platform::db::Field &field(int c)
    {
        // The flag is kept apart from the pointer because null is a valid finding: a missing
        // column is searched for once and then remembered as missing.
        if (!known[size_t(c)]) {
            at[size_t(c)] = ds->FindField(nameOf(column(size_t(c))));
            known[size_t(c)] = true;
        }
        return at[size_t(c)] ? *at[size_t(c)] : ds->FieldByName(nameOf(column(size_t(c))));
    }
    const ClientDataSet *ds;
    std::array<const platform::db::Field *, kColumnCount> at{};
    std::array<bool, kColumnCount> known{};
};

struct ServiceRecord::FieldPlaces
{
    // The places of `table`'s fields, found again for another file.
    void use(const DbfTable &table)
    {
        // The same DbfTable object is opened on one registry after another, so its address alone
        // does not identify the file; path and field count are compared too. A change drops all
        // the places, as an index from the old file could point to a different field in the new
        // one.
        if (owner != &table || count != table.fieldCount() || path != table.openedPath()) {
            owner = &table;
            count = table.fieldCount();
            path = table.openedPath();
            at.fill(kUnknown);
        }
    }
    int index(int f)
    {
        // Three cases: -2 has not been looked up, -1 has been and is not in the file, 0 and above
        // is the index. Only the first one costs a search.
        if (at[size_t(f)] == kUnknown)
            at[size_t(f)] = owner->fieldIndex(nameOf(kFields[f]));
        return at[size_t(f)];
    }
    static constexpr int kUnknown = -2;  // -1: not in the file
    const DbfTable *owner = nullptr;
    QString path;
    int count = -1;
    // Starts as zeros, which would pass for index 0. The null owner makes the first use() differ
    // and fill in kUnknown, so index() must not be called before use().
    std::array<int, kFieldCount> at{};
};

// The current row of the selection, read where it is stored.
class ServiceRecord::SelectionRow
{
public:
    // Bound to the row the dataset stands on; Fill makes a new one for every record.
    explicit SelectionRow(ColumnPlaces &places) : m_places(places), m_row(*places.ds) {}
    QString text(int c) const { return m_row.AsString(field(c)); }
    int integer(int c) const { return m_row.AsInteger(field(c)); }
    QDate date(int c) const { return m_row.AsDate(field(c)); }
    bool isNull(int c) const { return m_row.IsNull(field(c)); }
    // The same rule as Row::money: null is 0.00, two decimals.
    Numeric money(int c) const { return isNull(c) ? Numeric(0, 2) : field(c).AsNumeric().rescaled(2); }

private:
    const platform::db::Field &field(int c) const { return m_places.field(c); }
    ColumnPlaces &m_places;
    const platform::db::CurrentRow m_row;
};

// The record's fields by their places; one the file lacks by its name,
// which fails as it always did.
class ServiceRecord::Writer
{
public:
    // Calling use() here ensures that the places belong to this table before a setter asks for
    // one.
    Writer(DbfTable &t, FieldPlaces &places) : m_t(t), m_places(places) { m_places.use(t); }
    void setString(int f, const QString &v) { at(f) >= 0 ? m_t.setString(at(f), v) : m_t.setString(name(f), v); }
    void setInteger(int f, qint64 v) { at(f) >= 0 ? m_t.setInteger(at(f), v) : m_t.setInteger(name(f), v); }
    void setFloat(int f, double v) { at(f) >= 0 ? m_t.setFloat(at(f), v) : m_t.setFloat(name(f), v); }
    void setNumeric(int f, const Numeric &v) { at(f) >= 0 ? m_t.setNumeric(at(f), v) : m_t.setNumeric(name(f), v); }
    void setDate(int f, const QDate &v) { at(f) >= 0 ? m_t.setDate(at(f), v) : m_t.setDate(name(f), v); }
    void setBool(int f, bool v) { at(f) >= 0 ? m_t.setBool(at(f), v) : m_t.setBool(name(f), v); }
    void setNull(int f) { at(f) >= 0 ? m_t.setNull(at(f)) : m_t.setNull(name(f)); }
    // The readers return what the record holds at that moment, including values set by earlier
    // sections; several rules depend on this rather than on the source row.
    bool isNull(int f) const { return at(f) >= 0 ? m_t.isNull(at(f)) : m_t.isNull(name(f)); }
    qint64 asInteger(int f) const { return at(f) >= 0 ? m_t.asInteger(at(f)) : m_t.asInteger(name(f)); }
    QString asString(int f) const { return at(f) >= 0 ? m_t.asString(at(f)) : m_t.asString(name(f)); }
    Numeric asNumeric(int f) const { return at(f) >= 0 ? m_t.asNumeric(at(f)) : m_t.asNumeric(name(f)); }

private:
    int at(int f) const { return m_places.index(f); }
    static QString name(int f) { return nameOf(kFields[f]); }
    DbfTable &m_t;
    FieldPlaces &m_places;
};

// Gives the column list for a statement that must name SERVICES as T1 and PATIENT as T2. Only the
// columns listed above can be read through C().
QString ServiceRecord::SelectedColumns()
{
    QStringList names;
    for (std::string_view name : kServiceColumns)
        names << u"T1."_s + nameOf(name);
    for (std::string_view name : kPatientColumns)
        names << u"T2."_s + nameOf(name);
    return names.join(u","_s);
}

// To be called for the dataset the run will walk. Fill recognises it by address; a later call
// replaces the places found for the earlier one.
void ServiceRecord::UseSelection(const ClientDataSet &rows) { m_selection = std::make_unique<ColumnPlaces>(rows); }

ServiceRecord::ServiceRecord(TDatamod &dm, const ServiceRunValues &run)
    : m_dm(dm), m_run(run), m_books(std::make_unique<Books>()), m_fields(std::make_unique<FieldPlaces>())
{
    // The total is kept in whole cents so that thousands of additions gather no rounding error. It
    // goes on from the present SharedAmount, and rounding matters here: 0.29 * 100 is slightly
    // below 29 in a double and would be cut to 28. From now on this object's total is the leading
    // one, and SharedAmount is overwritten from it at each record.
    m_totalCents = std::llround(SharedAmount * 100.0);
}

// Defined here because the unique_ptr members point to types that are complete only in this file.
ServiceRecord::~ServiceRecord() = default;

const ServiceRecord::DoctorRow *ServiceRecord::doctorRow(int kodvr)
{
    // The pointer returned leads into the book, which is not changed once read, so it holds as
    // long as this object lives.
    readBook<DoctorRow>(m_dm, u"cdsDoctor"_s, u"F_KOD"_s, m_books->doctors, [](const ClientDataSet &d) {
        return DoctorRow{d.FieldByName(u"F_KOD_PROFESSION"_s).AsInteger(), d.FieldByName(u"F_KOD_DOLG"_s).AsInteger(),
                         d.FieldByName(u"F_OKATO"_s).AsString()};
    });
    const auto it = m_books->doctors->constFind(kodvr);
    return it == m_books->doctors->constEnd() ? nullptr : &*it;
}

// Copies out the two values amount needs. No value means that the code is not in cdsDoctor; the
// caller decides what to do with such a row.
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
    // A missing date counts as a stay of one day.
    if (daten == datek || !daten.isValid() || !datek.isValid())
        return 1;
    // Both end days count: 3 March to 5 March is 3.
    return int(daten.daysTo(datek)) + 1;
}

QString ServiceRecord::AddressBookCode(qint64 code)
{
    // Code 57 gives "0057"; code 0 means no entry and gives an empty string.
    const QString text = padded(QString::number(code), 4);
    return text == QLatin1String("0000") ? QString() : text;
}

QString ServiceRecord::RegistrationAddress(const QString &fullAddress)
{
    if (fullAddress.trimmed().isEmpty())
        return QStringLiteral(";;Нет адреса регистрации;;");
    // The address stands between two runs of ten semicolons, which leaves 230 of the 250
    // characters of TPADDRES for the address itself.
    const QString ten(10, QLatin1Char(';'));
    return ten + fullAddress + ten;
}

QString ServiceRecord::DocumentNumber(const QString &documentName, const QString &number)
{
    // Passport numbers get their leading zeros, "12345" becoming "012345"; numbers of other
    // documents stay as entered. The names are compared exactly.
    if (documentName == QStringLiteral("паспорт РФ") || documentName == QStringLiteral("паспорт"))
        return padded(number, 6);
    return number;
}

QString ServiceRecord::SnilsDigits(const QString &snils)
{
    const QString s = snils.trimmed();
    // An input mask left blank trims to a leading dash and counts as no number. An invalid number
    // is dropped as well, so the field is either empty or holds a checked value.
    if (s.isEmpty() || s.startsWith(QLatin1Char('-')) || !SnilsIsValid(s))
        return QString();
    // Skips the separators at positions 3, 7 and 11: "112-233-445 95" becomes "11223344595", the
    // 11 characters of the SNILS field.
    return s.mid(0, 3) + s.mid(4, 3) + s.mid(8, 3) + s.mid(12, 2);
}

QString ServiceRecord::StreetCode(const QString &kladrs)
{
    // A 15-digit code is brought to the 17 characters of KLADRS; other lengths pass unchanged.
    return kladrs.size() == 15 ? kladrs + QStringLiteral("00") : kladrs;
}

Numeric ServiceRecord::PeriodCode(const QDate &periodFinish)
{
    // Month before the point, year after it: May 2024 is 524 at scale 2, that is 5.24, and
    // December 2024 is 12.24, which just fits the field's width of five.
    return Numeric(periodFinish.month() * 100 + periodFinish.year() % 100, 2);
}

std::optional<int> ServiceRecord::PolicyKind(const QString &kind)
{
    // The text has to match exactly, "Электронн" in this short form included. An unknown or empty
    // kind gives no value, so that the caller can leave VPOLIS alone or work it out from the
    // number.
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
    // The first two characters win over the book when they form a number: "0100..." gives 1.
    // Otherwise the book's code stays, which may be none.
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
    // The same two steps as in the region section, for callers that need the code without a
    // record.
    return HomeRegionCode(kladr, subjectRegion(regionBookId, kladr));
}

QString ServiceRecord::NewbornCode(bool girl, const QDate &birthday, int birthOrder)
{
    // Sex, birthday and birth order in a row: a girl born on 5 March 2024 as the second child
    // gives "2", "050324" and "2", so "20503242". An order of 0 or less counts as 1.
    return (girl ? QStringLiteral("2") : QStringLiteral("1")) + birthday.toString(QStringLiteral("ddMMyy"))
           + QString::number(birthOrder > 0 ? birthOrder : 1);
}

// ---- Look-ups ------------------------------------------------------------------

std::optional<ServiceRecord::Tariff> ServiceRecord::tariff(const QString &sql, const QString &code,
                                                           const QString &okato, const QDate &date, int spec)
{
    // Nothing writes the tariffs during a run: each statement and its
    // values are read once.
    const TariffKey key{&sql, code, okato, date.toJulianDay(), spec};
    // The entry found may itself be empty: that no tariff exists is remembered too, so services
    // without one do not query the database again.
    if (const auto it = m_tariffs.constFind(key); it != m_tariffs.constEnd())
        return *it;
    // sdsTemp is a shared scratch set, so whatever was open in it is closed here and must not be
    // in use by a caller.
    ClientDataSet &q = *m_dm.sdsTemp;
    if (q.Active())
        q.Close();
    if (q.CommandText() != sql)
        q.SetCommandText(sql);
    auto &params = q.Params();
    // Each branch sets just the parameters its statement names. A new statement needs its own
    // conditions here and in the reading of the row below.
    if (sql == kTarif) {
        params.ParamByName(u"P_SPEC"_s).SetAsInteger(spec);
        params.ParamByName(u"PDATEP"_s).SetAsDate(date);
    } else {
        params.ParamByName(u"P_CODU"_s).SetAsString(code);
        params.ParamByName(u"PDAT"_s).SetAsDate(date);
        // The clinic code is text with leading zeros, "0173", while LPU is compared as the number
        // 173.
        if (sql == kTarifUsl || sql == kTarifOnk)
            params.ParamByName(u"PLPU"_s).SetAsInteger(m_run.clinic4.toInt());
        if (sql == kTarifUsl || sql == kTarDiagOkato)
            params.ParamByName(u"POKATO"_s).SetAsString(okato);
    }
    q.Open();
    // Closes the shared set when the reading below throws, too.
    auto close = qScopeGuard([&q] { q.Close(); });
    std::optional<Tariff> found;
    if (!q.IsEmpty()) {
        // The newest tariff not later than the date, thanks to the descending order of the
        // statements.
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
    // Made at the first need and owned by the data module through its parent, so it outlives this
    // object and is found again by the next run.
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
    // Without such a visit both arguments keep their state, which lets the caller tell a missing
    // result from one that was read.
    if (q.IsEmpty())
        return;
    q.First();
    handle = q.FieldByName(u"HANDLE_ID"_s).AsInteger();
    result = q.FieldByName(u"RESULT"_s).AsInteger();
}

// Works out the price in steps, each of which may replace the one before: the per-case care tariff
// or else the price list, then the tariff for referral type 2, then the one for type 11. It reads
// the record as well as the row, so the referral and doctor sections must have run.
Numeric ServiceRecord::amount(const Writer &w, const SelectionRow &row, const ServiceDoctor &doctor)
{
    const qint64 count = row.integer(C("KOLVO"));
    const QString code = row.text(C("KOD"));
    const QDate end = row.date(C("DATEK"));
    // Taken from the record, not the row: referral has turned null and negative types into 0, and
    // doctor has cleared the type for codes starting with 58. The row's value would bring those
    // referrals back into the price.
    const int naprType = int(w.asInteger(F("NAPR_TYPE")));
    // Multiplies whole cents, so nothing is rounded: 150.25 times 3 is 15025 * 3 = 45075, that is
    // 450.75. It holds only for prices at scale 2, as Row::money gives them.
    const auto times = [count](const Numeric &price) { return Numeric(price.value * count, 2); };

    Numeric sum(0, 2);
    // When no tariff is found for these professions the sum stays 0.00; there is no fall-back to
    // SUMMA here.
    if (m_run.extNeprik && oneOf(doctor.profession, {39, 52, 127})) {
        // The emergency women's-consultation care is paid per case, whatever the count.
        if (const auto care = tariff(kTarif, {}, {}, end, doctor.profession))
            sum = care->mtrOfCare;
    } else {
        // A service missing from the list keeps the SUMMA stored with it, taken as it is and not
        // multiplied by the count.
        if (const auto listed = tariff(kTarifUsl, code, doctor.okato, end, 0))
            sum = times(m_run.inog ? listed->mtr : listed->price);
        else
            sum = row.money(C("SUMMA"));
        // Replaces the price just found, and only if the service has a tariff of this kind.
        if (naprType == 2)
            if (const auto onco = tariff(kTarifOnk, code, {}, end, 0))
                sum = times(m_run.inog ? onco->mtr : onco->price);
    }
    // Comes last and stands outside the branches above, so a tariff found here also replaces the
    // per-case care price.
    if (naprType == 11) {
        const auto diag = doctor.okato.isEmpty() ? tariff(kTarDiag, code, {}, end, 0)
                                                 : tariff(kTarDiagOkato, code, doctor.okato, end, 0);
        // The choice of price goes by the patient's insurer code above 100, not by the run's inog
        // flag as in the steps before.
        if (diag)
            sum = times(row.integer(C("COMPANY_KOD")) > 100 ? diag->mtr : diag->price);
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
    // Building w first ties the field places to this table. constParams may be null, in which case
    // the newborn and representative rules are skipped.
    Filling(ServiceRecord &record, DbfTable &table, ColumnPlaces &columns, const ClientDataSet *constParams)
        : rec(record), w(table, *record.m_fields), r(columns), constParams(constParams)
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
    Writer w;
    const SelectionRow r;
    const ClientDataSet *constParams;

    // Set by keysAndDates. The doctor and newborn sections take the patient's age from daten, so
    // they cannot run without it.
    QDate daten, datek;
    QString code, idp;
    // Set by identity and needed by the same two sections. The single-section methods run none
    // that depend on these values.
    QDate birthday;
    QString kladr;
};

// Keys and dates of the service.
void ServiceRecord::Filling::keysAndDates()
{
    daten = r.date(C("DATEN"));
    datek = r.date(C("DATEK"));
    code = r.text(C("KOD"));
    idp = r.text(C("IDP"));

    // Carries the patient's IDP, despite the field's name.
    w.setString(F("OTKAZ_NAME"), idp);
    w.setString(F("VIDTAR"), u"prskcena"_s);
    // Only codes with " ОБР", the leading space included, are tied to a visit, so the extra query
    // is spared for the others. A visit that is not found gives HANDLE_ID 0 and leaves REZULT for
    // resultAndOutcome to fill.
    if (code.contains(QStringLiteral(" ОБР"))) {
        std::optional<int> handle, result;
        rec.readVisit(r.integer(C("IDV")), handle, result);
        w.setInteger(F("HANDLE_ID"), handle.value_or(0));
        if (result)
            w.setInteger(F("REZULT"), *result);
    }
    w.setInteger(F("V019"), r.integer(C("KOLVO")));
    w.setInteger(F("DLIT"), StayLength(daten, datek));
    w.setBool(F("IS_FIRST"), false);
    w.setInteger(F("CEL"), rec.m_run.extNeprik ? 1 : 17);
    w.setBool(F("IS_EXTREN"), false);
    w.setInteger(F("FORM_MP"), rec.m_run.extNeprik ? 2 : 0);
    w.setDate(F("DAT_POST"), daten);
    w.setDate(F("DAT_WYPIS"), datek);
    // These two dates are optional; a null one leaves its field untouched.
    if (!r.isNull(C("DATE_ZABORM")))
        w.setDate(F("D_ZABOR"), r.date(C("DATE_ZABORM")));
    if (!r.isNull(C("USL_DATE_NAZ")))
        w.setDate(F("USL_DNAZ"), r.date(C("USL_DATE_NAZ")));
    w.setString(F("COD_USL"), code);
    const QString card = r.text(C("MEDCARD_KOD"));
    // Patients without a card number are entered under their IDP.
    w.setString(F("HIST_NOM"), card.trimmed().isEmpty() ? idp : card);
}

void ServiceRecord::Filling::identity()
{
    w.setString(F("NAME_1"), r.text(C("LAST_NAME")));
    w.setString(F("NAME_2"), r.text(C("FIRST_NAME")));
    w.setString(F("NAME_3"), r.text(C("MIDDLE_NAME")));
    birthday = r.date(C("BIRTHDAY"));
    w.setDate(F("DAT_BORN"), birthday);
    const QString gender = r.text(C("GENDER"));
    // Other texts leave POL unset. The newborn section reads POL back, and there anything but "Ж"
    // gives the code of a boy.
    if (gender == QStringLiteral("Мужской"))
        w.setString(F("POL"), QStringLiteral("М"));
    else if (gender == QStringLiteral("Женский"))
        w.setString(F("POL"), QStringLiteral("Ж"));
    w.setBool(F("IS_CITY"), r.text(C("LOCALITY_NAME")) == QStringLiteral("Городская"));
}

// The address of the clinic's own address book, and the working place.
void ServiceRecord::Filling::address()
{
    // Each step is guarded by itself, so one that fails does not take the rest of the address with
    // it. kladrAddress may blank both codes later.
    Guarded([&] { w.setString(F("NPREF"), AddressBookCode(r.integer(C("NAS_PUNKT_KOD")))); });
    Guarded([&] { w.setString(F("STRETREF"), AddressBookCode(r.integer(C("STREET_KOD")))); });
    // House and flat number 0 mean none, and the field stays blank instead of showing 0.
    if (r.integer(C("HOUSE_NUMBER")) != 0)
        w.setInteger(F("DOM"), r.integer(C("HOUSE_NUMBER")));
    if (!r.text(C("KORPUS_NAME")).isEmpty())
        w.setString(F("KORP"), r.text(C("KORPUS_NAME")));
    if (r.integer(C("FLAT_NUMBER")) != 0)
        w.setInteger(F("KWAR"), r.integer(C("FLAT_NUMBER")));
    w.setString(F("TPADDRES"), RegistrationAddress(r.text(C("FULL_ADDRESS"))));
    Guarded([&] {
        const int place = r.integer(C("WORKING_PLACE_KOD"));
        // Leaves the guarded step only, not the section.
        if (place <= 0)
            return;
        readBook<QString>(rec.m_dm, u"cdsWPlaces"_s, u"KOD"_s, rec.m_books->places,
                          [](const ClientDataSet &d) { return d.FieldByName(u"NAME"_s).AsString(); });
        if (const auto it = rec.m_books->places->constFind(place); it != rec.m_books->places->constEnd())
            w.setString(F("RAB_PLACE"), *it);
    });
}

// The policy recorded with the service, else the patient's.
void ServiceRecord::Filling::policy()
{
    // The whole section is one guarded step: an error keeps the fields set so far, skips the rest
    // of the policy and goes on with the region.
    Guarded([&] {
        std::optional<int> vpolis;
        // A non-zero SMO means that the service carries a policy of its own. This branch writes no
        // end date.
        if (r.integer(C("SMO")) != 0) {
            w.setInteger(F("COMPANY"), r.integer(C("SMO")));
            const QString series = r.text(C("POLSER"));
            // "000000" stands for no series and is written as an empty one, here and in the other
            // branch.
            w.setString(F("POLIS_SER"), series == QLatin1String("000000") ? QString() : series);
            w.setString(F("POLIS_NUM"), r.text(C("POLNUM")));
            vpolis = PolicyKind(r.text(C("VPOLIS")));
            if (vpolis)
                w.setInteger(F("VPOLIS"), *vpolis);
            w.setDate(F("DATE_N"), r.date(C("DATE_POL")));
        } else {
            const int company = r.integer(C("COMPANY_KOD"));
            w.setInteger(F("COMPANY"), company);
            // Under code 99 no series, number or kind is written, though the policy dates below
            // still are.
            if (company != 99) {
                const QString series = r.text(C("POLICY_SERIA"));
                const QString number = r.text(C("POLICY_NUM"));
                w.setString(F("POLIS_SER"), series == QLatin1String("000000") ? QString() : series);
                w.setString(F("POLIS_NUM"), number);
                const QString kind = r.text(C("VPOLICY"));
                vpolis = PolicyKind(kind);
                // With no kind recorded it is derived from series and number, the second test
                // overriding the first. Series "000000" with a 16-character number and company 12
                // gives 1 at first and then 3; with 9 characters it would end as 2. A shorter
                // number leaves the first result standing.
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
                    w.setInteger(F("VPOLIS"), *vpolis);
            }
            w.setDate(F("DATE_N"), r.date(C("POLICE_DATE_BEGIN")));
            w.setDate(F("DATE_E"), r.date(C("POLICE_DATE_END")));
        }
        // Kind 2 goes out without an end date. This must come before the next step, which
        // overwrites VPOLIS.
        if (!w.isNull(F("VPOLIS")) && w.asInteger(F("VPOLIS")) == 2)
            w.setNull(F("DATE_E"));
        // For companies below 100 the kind is replaced by 0, so the kind worked out above serves
        // only the end-date rule.
        if (w.asInteger(F("COMPANY")) < 100)
            w.setInteger(F("VPOLIS"), 0);
    });
}

// Region: the book's code, the KLADR subject, then the home region's own codes.
void ServiceRecord::Filling::region()
{
    kladr = r.text(C("KLADR"));
    std::optional<int> region;
    Guarded([&] {
        const int book = r.integer(C("REGION_KOD"));
        std::optional<int> bookId;
        // A code of 0 or below is no entry, and the book is not read for it.
        if (book > 0) {
            readBook<int>(rec.m_dm, u"cdsRegions"_s, u"F_KOD"_s, rec.m_books->regions,
                          [](const ClientDataSet &d) { return d.FieldByName(u"F_ID"_s).AsInteger(); });
            if (const auto it = rec.m_books->regions->constFind(book); it != rec.m_books->regions->constEnd())
                bookId = *it;
        }
        region = subjectRegion(bookId, kladr);
        if (region)
            w.setInteger(F("REGION"), *region);
    });
    // Stands outside the guarded step: if that failed, region is empty and the home region can
    // still be found from KLADR. The field is written again only when the code differs.
    if (const std::optional<int> home = HomeRegionCode(kladr, region); home && home != region)
        w.setInteger(F("REGION"), *home);
}

void ServiceRecord::Filling::insurerAndCategory()
{
    // The default department; the doctor section may replace it with 97 or 96.
    w.setInteger(F("OTDEL"), 99);
    Guarded([&] {
        readBook<int>(rec.m_dm, u"cdsInsur"_s, u"F_KOD"_s, rec.m_books->insurers,
                      [](const ClientDataSet &d) { return d.FieldByName(u"F_REGION_KOD"_s).AsInteger(); });
        const auto &insurers = *rec.m_books->insurers;
        // Looked up by the patient's insurer even when the service has its own SMO. An unknown
        // insurer leaves SUBJECT unset.
        if (const auto it = insurers.constFind(r.integer(C("COMPANY_KOD"))); it != insurers.constEnd())
            w.setInteger(F("SUBJECT"), *it);
    });
    const int category = r.integer(C("SOCIAL_STATUS_KOD"));
    // Categories 25 and 26 are reported as 2, the others unchanged.
    w.setInteger(F("KATEGORY"), category == 25 || category == 26 ? 2 : category);
    w.setString(F("LPU"), rec.m_run.clinic4);
}

// The referral between clinics.
void ServiceRecord::Filling::referral()
{
    // Null and negative types become 0, and amount relies on this cleaned value.
    const int naprType = r.isNull(C("NAPR_TYPE")) ? 0 : std::max(0, r.integer(C("NAPR_TYPE")));
    w.setInteger(F("NAPR_TYPE"), naprType);
    if (!r.isNull(C("SPEC_NAPR")))
        w.setInteger(F("SPEC_NAPR"), r.integer(C("SPEC_NAPR")));
    // Padding comes before the comparison below: a stored "234" becomes "0234" and so gives
    // NAPR_DIR 4.
    const QString referrer = r.isNull(C("LPU")) ? u"0000"_s : padded(r.text(C("LPU")), 4);
    w.setString(F("LPU_NAPR"), referrer);
    w.setString(F("MO_FROM"), r.text(C("MO_FROM")));
    w.setString(F("MO_TO"), padded(r.text(C("MO_TO")), 4));
    w.setString(F("TER_OBSL"), padded(r.text(C("MO_PLAT")), 4));
    const QString referral = r.text(C("NAPR_NUM"));
    w.setString(F("NAPR_NUM"), referral.trimmed().isEmpty() ? QStringLiteral("б/н") : referral);
    w.setDate(F("NAPR_DAT"), r.date(C("NAPR_DAT")));
    w.setInteger(F("NAPR_DIR"), naprType == 5 || referrer == QLatin1String("0234") ? 4 : 2);
}

// The doctor and his speciality.
void ServiceRecord::Filling::doctor()
{
    const int kodvr = r.integer(C("KODVR"));
    const DoctorRow *it = rec.doctorRow(kodvr);
    // A doctor missing from the book leaves the speciality fields and KODVR unset and the referral
    // as it was; the other sections still run.
    if (!it)
        return;
    const int profession = it->profession;
    w.setInteger(F("SPEC"), profession);
    w.setInteger(F("PRVD"), it->dolg);
    w.setString(F("WID_PROF"), oneOf(profession, {10, 11, 50}) ? u"1"_s : u"3"_s);
    if (profession == 97 || profession == 98)
        w.setInteger(F("OTDEL"), 97);
    // Tested after 97, so under clinic 169 the department is 96 whatever the profession.
    if (rec.m_run.currentLpuCode == 169)
        w.setInteger(F("OTDEL"), 96);
    readBook<Books::Profession>(rec.m_dm, u"cdsProfession"_s, u"F_KOD"_s, rec.m_books->professions,
                                [](const ClientDataSet &d) {
                                    return Books::Profession{d.FieldByName(u"F_KODD"_s).AsInteger(),
                                                             d.FieldByName(u"F_V021"_s).AsInteger(),
                                                             d.FieldByName(u"F_TARIFIN"_s).AsFloat()};
                                });
    // A profession missing from its book leaves PRVS, PRVS21 and PROFIL unset, but KODVR is still
    // written below.
    if (const auto p = rec.m_books->professions->constFind(profession); p != rec.m_books->professions->constEnd()) {
        w.setInteger(F("PRVS"), p->kodd);
        w.setInteger(F("PRVS21"), p->v021);
        // At these clinics children keep the speciality of the book.
        const bool ownSpecialities = rec.m_run.currentLpuCode == 82 || rec.m_run.currentLpuCode == 86
                                     || rec.m_run.hospitalLpuCode == 81 || rec.m_run.hospitalLpuCode == 85;
        const VisitAge age = AgeAtVisit(birthday, daten);
        // An unknown age counts as adult. A child seen under kodd 129 is reported with PRVS 93 and
        // PRVS21 81.
        if (!ownSpecialities && age.years && *age.years < 18) {
            // Children are seen by the paediatric specialities.
            if (p->kodd == 129) {
                w.setInteger(F("PRVS"), 93);
                w.setInteger(F("PRVS21"), 81);
            } else if (p->kodd == 176) {
                w.setInteger(F("PRVS"), 174);
                w.setInteger(F("PRVS21"), 68);
            }
        }
        w.setFloat(F("PROFIL"), p->tarifin);
    }
    // The floating polyclinic's doctors (codes 58xx) work without referrals.
    if (QString::number(kodvr).startsWith(QLatin1String("58"))) {
        // Undoes what referral wrote, so it must run after it. The zero type also keeps amount
        // from applying the tariffs of referral types 2 and 11.
        w.setInteger(F("NAPR_TYPE"), 0);
        w.setString(F("LPU_NAPR"), QString());
        w.setNull(F("NAPR_DAT"));
        w.setString(F("NAPR_NUM"), QString());
        w.setInteger(F("NAPR_DIR"), 0);
    }
    w.setInteger(F("KODVR"), kodvr);
}

// The diagnosis, the amount, its total and its write-back.
void ServiceRecord::Filling::amount(const ServiceDoctor &doctor)
{
    w.setString(F("MKB1"), r.text(C("MKB")));
    // SUM1 stays zero; the price is reported in FULL_SUM and SUM_DOPF.
    w.setInteger(F("SUM1"), 0);

    const Numeric sum = rec.amount(w, r, doctor);
    w.setNumeric(F("FULL_SUM"), sum);
    w.setNumeric(F("SUM_DOPF"), sum);
    w.setInteger(F("SUM1"), 0);
    // Adds what the field actually holds, so that the total agrees with the records in the file:
    // 450.75 adds 45075 cents.
    rec.m_totalCents += w.asNumeric(F("FULL_SUM")).rescaled(2).value;
    SharedAmount = double(rec.m_totalCents) / 100.0;
    // Only when the run asks for it. The stored SUMMA of this service is replaced by the record's
    // amount, found by IDS.
    if (rec.m_run.writeBack) {
        platform::db::Params values;
        values.set(u"PCOST"_s, QVariant::fromValue(w.asNumeric(F("SUM_DOPF")).rescaled(2)));
        values.set(u"PIDS"_s, r.integer(C("IDS")));
        // The price the registry run worked out from the tariffs is written
        // back; the service window does not edit it.
        platform::db::writeDerived(rec.m_dm.SQLConnection1, u"SERVICES"_s, u"SUMMA = :PCOST"_s, u"IDS = :PIDS"_s,
                                   values, "a registry run writes back the service's price");
    }
}

void ServiceRecord::Filling::recordKey()
{
    // The two keys are joined as text without a separator: patient 70 and service 915 give
    // "70915".
    w.setString(F("IDENT_M"), r.text(C("PATIENT_ID")) + r.text(C("IDS")));
}

// The identity document.
void ServiceRecord::Filling::documents()
{
    // The number is tested as an integer, so 0 means no document, but written as text, so that
    // DocumentNumber can restore a passport's zeros.
    if (r.integer(C("DOCUMENT_NUMBER")) != 0) {
        const QString documentName = r.text(C("DOCUMENT_NAME"));
        w.setString(F("PASP_SER"), r.text(C("DOCUMENT_SERIA_NAME")));
        w.setString(F("PASP_NUM"), DocumentNumber(documentName, r.text(C("DOCUMENT_NUMBER"))));
        w.setInteger(F("C_DOC"), IdentityDocCode(documentName));
    }
}

void ServiceRecord::Filling::snilsAndPeriod()
{
    w.setString(F("SNILS"), SnilsDigits(r.text(C("SNILS_KOD"))));
    w.setInteger(F("WID_OBSL"), 4);
    // The period comes from the run's settings, not from the dates of the service.
    w.setNumeric(F("DAT_REESTR"), PeriodCode(rec.m_run.periodFinish));
}

// A KLADR address replaces the address book's.
void ServiceRecord::Filling::kladrAddress()
{
    // 1 stands for an address from the address book and becomes 2 below when there is a KLADR
    // code.
    w.setInteger(F("ADRTYPE"), 1);
    const QString own = r.text(C("KLADR"));
    if (!own.trimmed().isEmpty()) {
        w.setString(F("KLADR"), own);
        w.setString(F("KLADRS"), StreetCode(r.text(C("KLADRS"))));
        // Clears the codes that address wrote, so this section has to follow it; in the other
        // order both addresses would stay in the record.
        w.setString(F("NPREF"), QString());
        w.setString(F("STRETREF"), QString());
        w.setInteger(F("ADRTYPE"), 2);
    }
}

void ServiceRecord::Filling::resultAndOutcome()
{
    // Catches records without a visit as well as visits whose result is 0; a result already set by
    // keysAndDates is kept.
    if (w.asInteger(F("REZULT")) == 0)
        w.setInteger(F("REZULT"), 21);
    w.setInteger(F("ISHOD"), 304);
    w.setInteger(F("RSLT"), 304);
}

// A newborn is registered with the representative's policy.
void ServiceRecord::Filling::newbornAndRepresentative()
{
    // "0" means not a newborn and stays when there is no representative's data.
    w.setString(F("NOVOR"), u"0"_s);
    if (constParams) {
        const Row c(*constParams);
        const VisitAge age = AgeAtVisit(birthday, daten);
        // Up to and including day 28: born on 1 March, a child is a newborn on 29 March and no
        // longer on 30 March. An unknown age is not a newborn.
        const bool newborn = age.days && *age.days <= 28;
        if (newborn) {
            // Reads the sex back from POL, so identity must have run. DLIT of this dataset is used
            // as the birth order.
            w.setString(F("NOVOR"), NewbornCode(w.asString(F("POL")) == QStringLiteral("Ж"), birthday,
                                                c.integer(u"DLIT"_s)));
            w.setFloat(F("WEIGHT"), c.isNull(u"WEIGHT"_s) ? 0.0 : c.money(u"WEIGHT"_s).toDouble());
        }
        // The service was billed on the representative's policy when the numbers agree. This holds
        // for older children too, who keep their own names.
        if (c.text(u"KIN_NUMP"_s) == r.text(C("POLNUM"))) {
            w.setString(F("FAMP"), c.text(u"KIN_LAST_NAME"_s));
            w.setString(F("IMP"), c.text(u"KIN_FIRST_NAME"_s));
            w.setString(F("OTP"), c.text(u"KIN_MIDDLE_NAME"_s));
            w.setDate(F("DAT_BORNP"), c.date(u"KIN_BIRTHDAY"_s));
            w.setString(F("POLP"), c.text(u"KIN_POLP"_s));
            w.setString(F("MR"), c.text(u"KIN_MR"_s));
            // Clears the dates written by policy, which must therefore run earlier.
            w.setNull(F("DATE_N"));
            w.setNull(F("DATE_E"));
            if (newborn) {
                // Replaces the names written by identity; a newborn is reported without its own.
                w.setString(F("NAME_1"), u"НЕТ"_s);
                w.setString(F("NAME_2"), u"НЕТ"_s);
                w.setString(F("NAME_3"), u"НЕТ"_s);
            }
        }
    }
    // The patient's own MR wins over the representative's set above.
    if (!r.text(C("MR")).trimmed().isEmpty())
        w.setString(F("MR"), r.text(C("MR")));
}

// The conditions of care, and the record's number.
void ServiceRecord::Filling::conditionsAndNumber()
{
    w.setInteger(F("USL_OK"), 3);
    w.setInteger(F("VIDP_AMB"), 3);
    w.setInteger(F("FOND"), 1);
    w.setInteger(F("DET"), 0);
    // The number is given in the last section and the counter moves only after the field is
    // written, so a record that fails on the way uses up no number. With the counter at 41 the
    // record gets 42.
    w.setInteger(F("N_ZAP"), RecordCounter + 1);
    ++RecordCounter;
}

void ServiceRecord::Fill(DbfTable &t, const ClientDataSet &rowSet, const ClientDataSet *constParams,
                         const ServiceDoctor &doctor)
{
    // The run's selection has its columns found already; another dataset
    // (a record filled alone) finds those it reads.
    std::optional<ColumnPlaces> own;
    // Compared by address: only the very dataset given to UseSelection reuses its places. The
    // optional is declared before the Filling, so the places made for another dataset outlive the
    // references to them.
    ColumnPlaces &columns = m_selection && m_selection->ds == &rowSet ? *m_selection : own.emplace(rowSet);
    Filling f(*this, t, columns, constParams);
    // The order matters: keysAndDates and identity supply the dates for the age rules, referral
    // comes before doctor, and both before amount; policy comes before the newborn section,
    // address before kladrAddress.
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

// For a record filled by other code from a patient dataset. The places are found anew at each
// call, and the dataset needs the patient columns these two sections read.
void ServiceRecord::FillPatientIdentity(DbfTable &t, const ClientDataSet &patient)
{
    ColumnPlaces columns(patient);
    Filling f(*this, t, columns, nullptr);
    f.identity();
    f.address();
}

// Uses this object's region book, so repeated calls read it from the database once.
void ServiceRecord::FillPatientRegion(DbfTable &t, const ClientDataSet &patient)
{
    ColumnPlaces columns(patient);
    Filling(*this, t, columns, nullptr).region();
}

void ServiceRecord::FillPatientDocuments(DbfTable &t, const ClientDataSet &patient)
{
    ColumnPlaces columns(patient);
    Filling(*this, t, columns, nullptr).documents();
}

// The period is that of the run this object was made for.
void ServiceRecord::FillSnilsAndPeriod(DbfTable &t, const ClientDataSet &patient)
{
    ColumnPlaces columns(patient);
    Filling(*this, t, columns, nullptr).snilsAndPeriod();
}

// Call after FillPatientIdentity, because it blanks the address-book codes written there.
void ServiceRecord::FillPatientKladr(DbfTable &t, const ClientDataSet &patient)
{
    ColumnPlaces columns(patient);
    Filling(*this, t, columns, nullptr).kladrAddress();
}

} // namespace registries
