/*
 * Fills one outpatient record of a DBF table from a visit, its patient, the diagnosis, the
 * constant parameters and the look-up books. TakeRows holds the rows of one visit, TakeReferral
 * may add a row for its referral, and FillTaken then runs the sections of Filling over them; Fill
 * does the first and last step in one call. The sections share values such as the result, the
 * speciality and the policy kind, and later ones overwrite fields of earlier ones, so their order
 * is part of the outcome. Column places and book answers are kept from record to record.
 */
#include "registries/OutpatientRecord.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/CurrentRow.h"
#include "platform/dbf/DbfCodec.h"
#include "platform/dbf/DbfTable.h"

#include <cmath>
#include <stdexcept>
#include <array>
#include <string_view>

using platform::db::ClientDataSet;
using platform::db::Numeric;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

// The columns the record reads: of the patient (with the attachment the
// registry's filters read and the name its messages give), of the case's
// diagnosis, of the constant parameters, and of the visit row and the
// books. The statements that read patients, diagnoses and parameters
// ahead select just these. C() and F() give a name's place in the columns
// and in the record's fields at compile time.
constexpr std::string_view kPatientColumns[] = {
    "IDP", "MEDCARD_KOD", "LAST_NAME", "FIRST_NAME", "MIDDLE_NAME", "BIRTHDAY", "GENDER", "LOCALITY_NAME",
    "NAS_PUNKT_KOD", "STREET_KOD", "HOUSE_NUMBER", "KORPUS_NAME", "FLAT_NUMBER", "FULL_ADDRESS", "WORKING_PLACE_KOD",
    "KLADR", "KLADRS", "REGION_KOD", "SOCIAL_STATUS_KOD", "DOCUMENT_NUMBER", "DOCUMENT_NAME", "DOCUMENT_SERIA_NAME",
    "SNILS_KOD", "POLICE_DATE_BEGIN", "POLICE_DATE_END", "MR", "MY_HOSPITAL_KOD", "GIN_HOSP_KOD"};
constexpr std::string_view kDiseaseColumns[] = {"MKB_KOD", "IS_ONKO", "DISP_TYPE", "DISP_END_REASON", "CASE_KOD"};
constexpr std::string_view kConstParamColumns[] = {"WEIGHT", "KIN_NUMP", "KIN_LAST_NAME", "KIN_FIRST_NAME",
                                                   "KIN_MIDDLE_NAME", "KIN_BIRTHDAY", "KIN_POLP", "KIN_MR"};
// One list serves the visit row and the books alike. A name that a dataset does not have simply
// gets a null place there, so KOD can be absent from one visit selection and present in another.
constexpr std::string_view kOtherColumns[] = {
    "DATE_VISIT", "PATIENT_ID", "IDV", "HANDLE_ID", "COMP", "POLSERIA", "POLNUM", "CARE_GENDER", "RESULT", "ANOTHER",
    "NAPRDIR", "LPUFED", "NAPR_NUM", "ZNONAPR", "ZNOMETOD", "ZNOUSL", "OTDEL", "DOCTOR", "PURPOSE", "MKB_TR", "TRAUMA",
    "EXTR_HELP", "WHERE_SERV_KOD", "DATE_POL", "KOD", "NAME", "F_ID", "F_REGION_KOD", "F_TFOMS", "F_KOD_PROFESSION",
    "F_KOD_DOLG", "F_KOD", "F_KODD", "F_V021", "F_USL", "F_TARIFIN"};

// Puts the four lists end to end, which fixes the place of each name: the 28 patient columns take
// 0 to 27, so MKB_KOD, the first diagnosis column, is at 28.
template <size_t A, size_t B, size_t C, size_t D>
constexpr auto joined(const std::string_view (&a)[A], const std::string_view (&b)[B], const std::string_view (&c)[C],
                      const std::string_view (&d)[D])
{
    std::array<std::string_view, A + B + C + D> all{};
    size_t n = 0;
    for (std::string_view s : a)
        all[n++] = s;
    for (std::string_view s : b)
        all[n++] = s;
    for (std::string_view s : c)
        all[n++] = s;
    for (std::string_view s : d)
        all[n++] = s;
    return all;
}
constexpr auto kColumns = joined(kPatientColumns, kDiseaseColumns, kConstParamColumns, kOtherColumns);
constexpr std::string_view kFields[] = {
    "COD_USL", "OTKAZ_NAME", "OTKAZ_FF", "HANDLE_ID", "DLIT", "DAT_POST", "DAT_WYPIS", "HIST_NOM", "NAME_1",
    "NAME_2", "NAME_3", "DAT_BORN", "POL", "IS_CITY", "NPREF", "STRETREF", "DOM", "KORP", "KWAR", "TPADDRES",
    "RAB_PLACE", "COMPANY", "POLIS_SER", "POLIS_NUM", "VPOLIS", "REZULT", "REGION", "OTDEL", "SUBJECT", "KATEGORY",
    "LPU", "NAPR_TYPE", "NAPR_DIR", "LPU_NAPR", "MO_TO", "MO_FROM", "NAPR_NUM", "NAPR_DAT", "NAPR_V", "NAPR_MET",
    "NAPR_USL", "PROFILK", "SPEC", "PRVD", "KODVR", "WID_PROF", "MKB1", "IS_WORKING", "BOMG", "HARZAB", "IS_FIRST",
    "MKB5", "OTKAZ", "PRVS", "PRVS21", "PROFIL", "SUM1", "VIDTAR", "IDDOCTOR", "FULL_SUM", "SPEC_NAPR", "CEL",
    "VIDP_AMB", "IDENT_M", "PASP_SER", "PASP_NUM", "C_DOC", "SNILS", "WID_OBSL", "DAT_REESTR", "IS_EXTREN",
    "FORM_MP", "SOST", "DATE_N", "DATE_E", "ADRTYPE", "KLADR", "KLADRS", "WEIGHT", "FAMP", "IMP", "OTP", "DAT_BORNP",
    "POLP", "MR", "USL_OK", "RSLT", "ISHOD", "NOVOR", "FOND", "DET", "SUM_DOPF"};

// The first match gives the place. Because the function is consteval, reaching the throw stops the
// build, so a mistyped name in C() or F() cannot survive to run time.
template <typename List>
consteval int placeOf(const List &names, std::string_view name)
{
    for (size_t i = 0; i < std::size(names); ++i)
        if (names[i] == name)
            return int(i);
    throw "not in the list";
}
consteval int C(std::string_view name) { return placeOf(kColumns, name); }
static_assert(std::size(kColumns) < 256, "a book's value is kept by row and column in one key");
// Place of a record field in kFields, which is also its index in the vector that fields() builds.
// Some names, such as KLADR, are both a column and a field, so C() and F() must not be swapped.
consteval int F(std::string_view name) { return placeOf(kFields, name); }

QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// Gives the names as a comma-separated select list.
template <typename List>
QString listed(const List &names)
{
    QStringList out;
    for (std::string_view name : names)
        out << nameOf(name);
    return out.join(QStringLiteral(", "));
}

// Reads the columns of one row by their places; a column the dataset lacks
// is asked for by name, which fails as it always did.
// The row is read where it is stored, without a QVariant per value.
class Row
{
public:
    // Keeps references to the dataset and to the vector of places, so both must outlive the Row.
    // The current row is taken here, at construction, and not at each read.
    Row(const ClientDataSet &ds, const std::vector<const platform::db::Field *> &at) : m_ds(ds), m_at(at), m_row(ds)
    {
    }
    // On a row already read (the dataset not moved since).
    Row(const ClientDataSet &ds, const std::vector<const platform::db::Field *> &at, const platform::db::CurrentRow &row)
        : m_ds(ds), m_at(at), m_row(row)
    {
    }
    QString text(int column) const { return m_row.AsString(field(column)); }
    platform::db::PackedRow::Text stored(int column) const { return m_row.AsText(field(column)); }
    // Whether the column has no text (NULL or empty), without making a QString.
    bool isEmptyText(int column) const
    {
        using Text = platform::db::PackedRow::Text;
        // Kind Other has no length that can be relied on here, so its text is made and tested
        // instead.
        const Text t = stored(column);
        return t.kind != Text::Other ? t.length == 0 : text(column).isEmpty();
    }
    // Whether the column's text is `value` (NULL as empty), without making a QString.
    bool equals(int column, QStringView value) const
    {
        using Text = platform::db::PackedRow::Text;
        const Text t = stored(column);
        switch (t.kind) {
        case Text::Null:
        case Text::NullString: return value.isEmpty();
        case Text::Narrow:
            // Lengths are compared first, so a stored text that merely starts with the value does
            // not match.
            if (t.length != value.size())
                return false;
            // Stored bytes are decoded one at a time before the comparison, which is what makes
            // the Cyrillic constants of the callers comparable with a one-byte text.
            for (qsizetype i = 0; i < t.length; ++i)
                if (platform::db::PackedRow::narrowChar(t.data[i]) != value[i])
                    return false;
            return true;
        default: return text(column) == value;
        }
    }
    int integer(int column) const { return m_row.AsInteger(field(column)); }
    QDate date(int column) const { return m_row.AsDate(field(column)); }
    bool isNull(int column) const { return m_row.IsNull(field(column)); }
    double number(int column) const { return m_row.AsFloat(field(column)); }
    bool has(int column) const { return m_at[size_t(column)] != nullptr; }

private:
    const platform::db::Field &field(int column) const
    {
        const platform::db::Field *f = m_at[size_t(column)];
        // A null place means the dataset had no such column when columns() looked it up.
        return f ? *f : m_ds.FieldByName(nameOf(kColumns[column]));
    }
    const ClientDataSet &m_ds;
    const std::vector<const platform::db::Field *> &m_at;
    const platform::db::CurrentRow m_row;
};

// Writes the record's fields by their places, as Row reads.
class Writer
{
public:
    // Keeps references to the table and to the vector from fields(); a place below 0 stands for a
    // field the table lacks, and the call then goes by the field's name.
    Writer(DbfTable &t, const std::vector<int> &at) : m_t(t), m_at(at) {}
    void text(int f, const QString &value) { at(f) >= 0 ? m_t.setString(at(f), value) : m_t.setString(name(f), value); }
    void integer(int f, qint64 value) { at(f) >= 0 ? m_t.setInteger(at(f), value) : m_t.setInteger(name(f), value); }
    void number(int f, double value) { at(f) >= 0 ? m_t.setFloat(at(f), value) : m_t.setFloat(name(f), value); }
    void numeric(int f, const Numeric &value)
    {
        at(f) >= 0 ? m_t.setNumeric(at(f), value) : m_t.setNumeric(name(f), value);
    }
    void date(int f, const QDate &value) { at(f) >= 0 ? m_t.setDate(at(f), value) : m_t.setDate(name(f), value); }
    void boolean(int f, bool value) { at(f) >= 0 ? m_t.setBool(at(f), value) : m_t.setBool(name(f), value); }
    void null(int f) { at(f) >= 0 ? m_t.setNull(at(f)) : m_t.setNull(name(f)); }
    QString asString(int f) const
    {
        const int i = at(f);
        if (i < 0)
            return m_t.asString(name(f));
        // A Character field of printable ASCII reads as its bytes without
        // the trailing blanks, as asString() decodes them, without a copy first.
        if (m_t.field(i).type == platform::dbf::DbfFieldType::Character) {
            const QByteArrayView raw = m_t.rawView(i);
            qsizetype end = raw.size();
            // Zero bytes at the end are cut along with blanks, so a field that was never filled
            // reads as empty.
            while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0'))
                --end;
            if (end == 0)
                return QString();
            // One byte outside 0x20 to 0x7E sends the whole value to the table's own decoding,
            // since such a byte depends on the code page.
            bool printable = true;
            for (qsizetype k = 0; k < end && printable; ++k)
                printable = raw[k] >= 0x20 && raw[k] < 0x7F;
            if (printable)
                return QString::fromLatin1(raw.first(end));
        }
        return m_t.asString(i);
    }
    // A text column copied as it is stored into a Character field, without
    // making a QString; what has no cp866 byte, or another field, as text().
    void copy(int f, const Row &r, int column)
    {
        using Text = platform::db::PackedRow::Text;
        const Text t = r.stored(column);
        const int i = at(f);
        if (i >= 0 && m_t.field(i).type == platform::dbf::DbfFieldType::Character) {
            if (t.kind == Text::Null || t.kind == Text::NullString)
                return m_t.setCharacters(i, {});
            char bytes[256];
            // Just the characters that fit the field are translated. One without a cp866 byte
            // beyond the field's width therefore does not force the slower way.
            const qsizetype n = std::min<qsizetype>(t.length, m_t.field(i).length);
            if (t.kind == Text::Narrow && n <= qsizetype(sizeof bytes)) {
                const auto &to866 = narrowTo866();
                qsizetype k = 0;
                for (; k < n; ++k) {
                    // Zero in the table means there is no cp866 byte. The loop then stops short of
                    // n, nothing has been written yet, and the whole text goes through text()
                    // below.
                    const uchar b = to866[t.data[k]];
                    if (b == 0)
                        break;
                    bytes[k] = char(b);
                }
                // Also true for an empty text, where n is 0: the field is then written as empty.
                if (k == n)
                    return m_t.setCharacters(i, QByteArrayView(bytes, n));
            }
        }
        text(f, r.text(column));
    }

private:
    // The stored one-byte text's characters as cp866 bytes (0: none).
    static const std::array<uchar, 256> &narrowTo866()
    {
        // Built at the first call and shared by all later ones, so each character costs one array
        // access.
        static const std::array<uchar, 256> table = [] {
            std::array<uchar, 256> t{};
            for (int b = 0; b < 256; ++b)
                t[size_t(b)] = platform::dbf::codec::cp866Byte(platform::db::PackedRow::narrowChar(uchar(b)).unicode());
            return t;
        }();
        return table;
    }
    int at(int f) const { return m_at[size_t(f)]; }
    static QString name(int f) { return nameOf(kFields[f]); }
    DbfTable &m_t;
    const std::vector<int> &m_at;
};

// A step whose errors are its own: its field stays empty and the record goes on.
template <typename Step>
void guarded(const Step &step)
{
    // What the step wrote before it failed stays in the record. Exceptions not derived from
    // std::exception still pass through.
    try {
        step();
    } catch (const std::exception &) {
    }
}

// Zeros are added on the left and a longer text is not cut: "27" at width 4 gives "0027", while
// "12345" stays as it is.
QString padded(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

// Policy dates up to and including this day count as not given. A null QDate compares below it, so
// policyDates() needs no separate test for one.
const QDate kPolicyDatesFrom(1920, 12, 31);

// The fund's result (RSLT) and outcome (ISHOD) of a visit's result.
struct VisitOutcome
{
    // An empty value means the field is not written at all, which differs from writing 0.
    std::optional<int> rslt, ishod;
};
// Results below 5 share one RSLT and differ in ISHOD; from 5 on ISHOD is 304 and the tests below
// choose RSLT. Result 2 gives 301 and 303, result 5 gives 313 and 304. The tests name different
// results, so their order does not matter. A result that none of them names, such as 13, leaves
// RSLT empty.
VisitOutcome OutcomeOf(int rezult)
{
    VisitOutcome o;
    if (rezult < 5) {
        o.rslt = 301;
        switch (rezult) {
        case 1: o.ishod = 301; break;
        case 2: o.ishod = 303; break;
        case 3: o.ishod = 304; break;
        case 4: o.ishod = 305; break;
        // Zero or a negative result gets RSLT 301 without an outcome. FillTaken does not pass 0
        // here, because kladrAddress() has turned it into 21.
        default: break;
        }
    } else {
        o.ishod = 304;
    }
    if (rezult == 5)
        o.rslt = 313;
    if (oneOf(rezult, {8, 9, 11, 12}))
        o.rslt = 302;
    if (oneOf(rezult, {7, 14, 99}))
        o.rslt = 303;
    if (rezult == 21)
        o.rslt = 304;
    if (rezult == 10)
        o.rslt = 305;
    if (rezult == 15)
        o.rslt = 306;
    if (rezult == 6 || rezult == 16)
        o.rslt = 309;
    if (rezult == 17 || rezult == 18)
        o.rslt = 311;
    if (rezult == 30)
        o.rslt = 312;
    if (rezult == 34)
        o.rslt = 381;
    if (rezult == 35)
        o.rslt = 382;
    if (rezult == 36)
        o.rslt = 383;
    if (rezult == 37)
        o.rslt = 380;
    return o;
}

// A code's number: a few ASCII digits read here, anything else as
// QString::toInt reads it.
int codeNumber(QStringView code, bool *ok)
{
    // Nine digits are the most that cannot overflow an int: 999999999 fits, ten digits might not.
    // Longer texts, signs and blanks are left to toInt.
    if (!code.isEmpty() && code.size() <= 9) {
        int n = 0;
        qsizetype i = 0;
        for (; i < code.size() && code[i] >= u'0' && code[i] <= u'9'; ++i)
            n = n * 10 + (code[i].unicode() - u'0');
        // True when the loop met nothing but digits; "005" gives 5, while "00A" falls through to
        // toInt.
        if (i == code.size()) {
            *ok = true;
            return n;
        }
    }
    return code.toInt(ok);
}

} // namespace

// These three lists come from the same arrays that C() searches, so a column added for a section
// is also selected by the statements built from them.
QString OutpatientPatientColumns() { return listed(kPatientColumns); }
QString OutpatientDiseaseColumns() { return listed(kDiseaseColumns); }
QString OutpatientConstParamColumns() { return listed(kConstParamColumns); }

// The visit's columns only a referral reads.
constexpr std::string_view kReferralColumns[] = {"NAPRDIR", "ZNONAPR", "ZNOMETOD", "ZNOUSL", "LPUFED", "NAPR_NUM"};
// The names are repeated by hand: C() has to find each one, so a referral column that is not in
// kColumns fails the build. A column added to the array above belongs here too.
static_assert(C("NAPRDIR") >= 0 && C("ZNONAPR") >= 0 && C("ZNOMETOD") >= 0 && C("ZNOUSL") >= 0 && C("LPUFED") >= 0
              && C("NAPR_NUM") >= 0);

// These columns can be missing from the visit's selection, provided TakeReferral supplies a row
// that has them; ref() then reads from that row.
QSet<QString> OutpatientReferralColumns()
{
    QSet<QString> names;
    for (std::string_view name : kReferralColumns)
        names.insert(nameOf(name));
    return names;
}

// The caller passes the text trimmed. For clinic 126 the text must be exactly "144", so "0144"
// gives None there. Elsewhere any number but 0 counts, and "12a" or an empty text gives None.
Referral ReferralOf(const QString &another, int currentLpuCode)
{
    bool isNumber = false;
    const qint64 code = another.toLongLong(&isNumber);
    if (currentLpuCode != 126 && isNumber && code != 0)
        return Referral::ByClinicCode;
    if (currentLpuCode == 126 && another == QLatin1String("144"))
        return Referral::From144;
    return Referral::None;
}

QSet<QString> OutpatientReadColumns()
{
    QSet<QString> names;
    for (std::string_view name : kColumns)
        names.insert(nameOf(name));
    return names;
}

// With either date invalid both ages stay empty, and the tests for children and newborns then do
// not apply.
VisitAge AgeAtVisit(const QDate &birthday, const QDate &visit)
{
    VisitAge age;
    if (!birthday.isValid() || !visit.isValid())
        return age;
    const qint64 days = birthday.daysTo(visit);
    age.days = int(days);
    // Years are the whole part of the days divided by 365.25: 6574 days give 17 and 6575 give 18.
    age.years = int(std::trunc(double(days) / 365.25));
    return age;
}

// Turns a KLADR code starting with 70 into a region code; for any other code the caller's value
// comes back unchanged. Digits 3 to 5 are the district and, when that is 0, digits 6 to 8 choose
// the city. "7000500000000" has district 5 and gives 4; "7000000100000" has district 0 and city 1
// and gives 18.
std::optional<int> HomeRegionCode(const QString &kladr, std::optional<int> before)
{
    if (!kladr.startsWith(QLatin1String("70")))
        return before;
    auto number = [&kladr](int from) {
        bool ok = false;
        const int n = codeNumber(QStringView(kladr).mid(from, 3), &ok);
        // Also reached when the code is too short: "70" alone leaves an empty district. The
        // exception goes to the caller, as nothing here catches it.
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
        // A city outside the four cases keeps the region already known.
        default: return before;
        }
    }
    // Districts 1 to 14 become 0 to 13 and 17 takes the next number, 14; the others, such as 15
    // and 16, keep their own.
    if (district <= 14)
        return district - 1;
    if (district == 17)
        return 14;
    return district;
}

// Codes not listed, such as 1 and 3, pass through unchanged. Purposes 10, 12 and 40 all give 9, so
// the purpose cannot be recovered from CEL.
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

// The rows of the visit in hand. They are optionals refilled with emplace because a Row has
// reference and const members and cannot be assigned.
struct OutpatientRecord::Taken
{
    std::optional<Row> visit, patient, disease, referral;
    const ClientDataSet *diseaseSet = nullptr;
    std::optional<QString> code;  // the diagnosis's, upper-cased
};

// Defined here, where Taken is complete; the owning pointer could not delete it from a place that
// knows just its forward declaration.
OutpatientRecord::~OutpatientRecord() = default;

OutpatientRecord::OutpatientRecord(TDatamod &dm, OutpatientPricing &pricing, const OutpatientRunFlags &run,
                                   const QDate &periodEnd)
    : m_dm(dm), m_pricing(pricing), m_run(run), m_periodEnd(periodEnd)
{
}

// Finds or makes the kept answers for one book and one search column. A BookRow holds the address
// of its entry, and the doctor's row is still used after searches in other books, so m_located
// must not move its entries when it grows.
OutpatientRecord::Located &OutpatientRecord::located(const ClientDataSet &book, const QString &column)
{
    Located *entry = nullptr;
    for (Located &l : m_located)
        if (l.book == &book && l.column == column) {
            entry = &l;
            break;
        }
    if (!entry) {
        entry = &m_located.emplace_back();
        entry->book = &book;
        entry->column = column;
    }
    // The number of rows is the one sign of a reload that is checked. On a change all answers of
    // the entry go, since row numbers and values belong to the old rows; a book must not change
    // its contents at an equal count.
    if (entry->rows != book.RecordCount()) {
        entry->rows = book.RecordCount();
        entry->recNo.clear();
        entry->integers.clear();
        entry->numbers.clear();
        entry->texts.clear();
    }
    return *entry;
}

// Moves the book to the row whose column equals the value. Both outcomes are remembered, so a
// value that is absent costs one search and not one per record.
bool OutpatientRecord::LocateInBook(ClientDataSet &book, const QString &column, int value)
{
    if (book.IsEmpty())
        return false;
    Located &known = located(book, column);
    if (const auto it = known.recNo.constFind(value); it != known.recNo.constEnd()) {
        // Zero marks a value that was searched for and not found; the book is then left where it
        // stands.
        if (*it == 0)
            return false;
        // Most records find the doctor, insurer or profession of the one
        // before: the book stays where it is.
        if (book.RecNo() != *it)
            book.SetRecNo(*it);
        return true;
    }
    const bool found = book.Locate(column, value);
    known.recNo.insert(value, found ? book.RecNo() : 0);
    return found;
}

// Gives a handle to the row instead of moving the book. A first search still moves it, through
// LocateInBook; later ones answer from memory, and the book moves again only if a value of the row
// has not been kept yet.
std::optional<OutpatientRecord::BookRow> OutpatientRecord::findInBook(ClientDataSet &book, const QString &column,
                                                                     int value)
{
    if (book.IsEmpty())
        return std::nullopt;
    Located &known = located(book, column);
    int recNo = 0;
    if (const auto it = known.recNo.constFind(value); it != known.recNo.constEnd())
        recNo = *it;
    else if (LocateInBook(book, column, value))
        recNo = book.RecNo();
    else
        return std::nullopt;
    // An earlier search has already shown that the value is absent.
    if (recNo == 0)
        return std::nullopt;
    return BookRow{&known, &book, recNo};
}

void OutpatientRecord::goTo(const BookRow &row)
{
    // A handle stays usable after other searches in the same book, because each read comes back to
    // its row first.
    if (row.book->RecNo() != row.recNo)
        row.book->SetRecNo(row.recNo);
}

// A value not read yet is read from its row as Row reads it (and fails as
// Row does); nothing is kept then.
template <typename T, typename Read>
T OutpatientRecord::keptOf(const BookRow &row, int column, QHash<quint64, T> Located::*kept, Read read)
{
    // The member pointer picks the hash for the type, so one column can be kept both as a number
    // and as text. The key joins row number and column, and located() drops the values when the
    // row count changes.
    QHash<quint64, T> &values = row.entry->*kept;
    const quint64 key = BookRow::key(row.recNo, column);
    if (const auto it = values.constFind(key); it != values.constEnd())
        return *it;
    goTo(row);
    const T value = read(Row(*row.book, columns(*row.book).field), column);
    // Reached just when the read succeeded, so a failing value is tried again, and fails again,
    // for the next record.
    values.insert(key, value);
    return value;
}

int OutpatientRecord::integerOf(const BookRow &row, int column)
{
    return keptOf(row, column, &Located::integers, [](const Row &r, int c) { return r.integer(c); });
}

double OutpatientRecord::numberOf(const BookRow &row, int column)
{
    return keptOf(row, column, &Located::numbers, [](const Row &r, int c) { return r.number(c); });
}

QString OutpatientRecord::textOf(const BookRow &row, int column)
{
    return keptOf(row, column, &Located::texts, [](const Row &r, int c) { return r.text(c); });
}

// Uses the same search and the same kept values as Filling::doctor(), so when both are given the
// same dataset the second look-up needs no reading. An unknown doctor gives an empty result, not
// 0.
std::optional<int> OutpatientRecord::DoctorProfession(ClientDataSet &doctors, int doctorId)
{
    const std::optional<BookRow> doctor = findInBook(doctors, u"F_ID"_s, doctorId);
    if (!doctor)
        return std::nullopt;
    return integerOf(*doctor, C("F_KOD_PROFESSION"));
}

// The data module's books, found once a run: a search among its children
// for every record cost more than the record's own work.
ClientDataSet &OutpatientRecord::reference(const QString &name)
{
    ClientDataSet *ds = nullptr;
    for (const auto &[known, set] : m_references)
        if (known == name) {
            ds = set;
            break;
        }
    if (!ds) {
        ds = m_dm.dataSet(name);
        // Just sets that exist are remembered; a missing one is looked for again at each call and
        // ends in the exception below.
        if (ds)
            m_references.emplace_back(name, ds);
    }
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(name).toStdString());
    // Checked at every call, not just the first, so a book closed in the meantime is opened again.
    if (!ds->Active())
        ds->Open();
    return *ds;
}

// Gives the places of kColumns in a dataset and works them out again when its field count or
// statement has changed. Rows keep a reference to the vector, so an entry must stay at its address
// while other datasets are added.
const OutpatientRecord::Positions &OutpatientRecord::columns(const ClientDataSet &ds)
{
    Positions &p = m_columns[&ds];
    // The statement's text is shared with the copy kept here while it is unchanged.
    const QString &source = ds.CommandText();
    // A new entry fails the owner test and is filled. Comparing the two data pointers first spares
    // the comparison of long statements while the text is still shared.
    if (p.owner != &ds || p.count != ds.FieldCount()
        || (p.source.constData() != source.constData() && p.source != source)) {
        p.owner = &ds;
        p.count = ds.FieldCount();
        p.source = ds.CommandText();
        p.field.clear();
        for (std::string_view name : kColumns)
            p.field.push_back(ds.FindField(nameOf(name)));
    }
    return p;
}

const OutpatientRecord::Positions &OutpatientRecord::fields(const DbfTable &table)
{
    // One table is remembered at a time. The path is compared as well, since the same DbfTable
    // object may have opened another file with the same number of fields.
    Positions &p = m_fields;
    if (p.owner != &table || p.count != table.fieldCount() || p.source != table.openedPath()) {
        p.owner = &table;
        p.count = table.fieldCount();
        p.source = table.openedPath();
        p.at.clear();
        for (std::string_view name : kFields)
            p.at.push_back(table.fieldIndex(nameOf(name)));
    }
    return p;
}

// One record being filled: the rows, the writer and the values one section
// reads that another has set. Each section writes its fields in the order
// the record always wrote them, so a later one overwrites an earlier one and
// an error leaves the same fields set as before.
class OutpatientRecord::Filling
{
public:
    // Made anew for each record, so no value of one visit reaches the next. The profession comes
    // from the caller and picks the tariff; the speciality in spec comes from the doctor's row.
    Filling(OutpatientRecord &record, const Row &visit, const Row &patient, Writer &writer,
            const ClientDataSet *disease, const ClientDataSet *constParams, int profession)
        : rec(record), v(visit), p(patient), w(writer), o(record.m_run.options), diseaseSet(disease),
          constParams(constParams), profession(profession)
    {
    }

    void keysAndDates(const QString &candidate);
    void identity();
    void address();
    void workPlace();
    void policy();
    void territory();
    void insurerAndCategory();
    void referral();
    void doctor();
    void diagnoses();
    void specialityAndTariff();
    void purposeOfVisit();
    void identityDocument();
    void departmentOfClinic();
    void snilsAndPeriod();
    void formOfCare();
    void policyDates();
    void kladrAddress();
    void representative();
    void resultAndOutcome();
    void servicePrice();

private:
    // Takes the dataset's current row at the moment of the call.
    Row row(const ClientDataSet &ds) { return Row(ds, rec.columns(ds).field); }
    // Where the referral's columns are read: the visit's row, or the row
    // read for it when the selection left them out.
    const Row &ref() const { return rec.m_taken->referral ? *rec.m_taken->referral : v; }
    ClientDataSet &book(const QString &name) { return rec.reference(name); }
    void referralByClinicCode();
    void doctorFields();

    OutpatientRecord &rec;
    const Row &v;
    const Row &p;
    Writer &w;
    const OutpatientOptions &o;
    const ClientDataSet *diseaseSet;
    const ClientDataSet *constParams;
    const int profession;

    // Columns read more than once are read at their first use and kept.
    QDate visitDate;
    QDate birthday;
    VisitAge age;
    int lpu = 0;
    QString patientKey, visitKey;
    int handle = 0;
    int company = 0;
    // Stays empty when the kind of policy is not recognised, and VPOLIS is then not written.
    std::optional<int> vpolis;
    int rezult = 0;
    QString kladrText, kladr;
    std::optional<int> region;
    // Written as 99 first and changed by the doctor's speciality. departmentOfClinic() writes the
    // field directly and leaves this value alone.
    int otdel = 99;
    int naprType = 0;
    int naprDir = 0;
    QString another;
    ClientDataSet *doctors = nullptr;
    int doctorId = 0;
    bool doctorFound = false;
    std::optional<BookRow> doctorRow;
    // Set from the doctor's row, later replaced by 151 in the runs a171 and a172; formOfCare()
    // sees the replaced value.
    std::optional<int> spec;
    // Written twice, read once: the doctor's row does not move in between.
    std::optional<std::pair<int, int>> dolgAndKod;
    int purpose = 0;
    QString mkb1;
    int extrHelp = 0;
    // A copy made in specialityAndTariff() and used again by servicePrice(), so both prices are
    // worked out from the same visit data.
    PricedVisit priced;
    int whereServed = 0;
};

// Keys and dates of the case.
void OutpatientRecord::Filling::keysAndDates(const QString &candidate)
{
    visitDate = v.date(C("DATE_VISIT"));
    birthday = p.date(C("BIRTHDAY"));
    age = AgeAtVisit(birthday, visitDate);
    // The hospital's code goes first; the current clinic's code is used when the hospital's is 0.
    // This is the clinic passed to PriceService.
    lpu = o.hospitalLpuCode != 0 ? o.hospitalLpuCode : o.currentLpuCode;
    // The run's clinic codes do not change: made at the first record.
    if (rec.m_lpu4.isNull()) {
        rec.m_lpu4 = padded(QString::number(lpu), 4);
        rec.m_hospital4 = padded(QString::number(o.hospitalLpuCode), 4);
    }

    // The weakest source of the service code. The profession's F_USL, the joined service and
    // finally the code from PriceService may each replace it later.
    if (!candidate.isEmpty())
        w.text(F("COD_USL"), candidate);

    patientKey = v.text(C("PATIENT_ID"));
    w.text(F("OTKAZ_NAME"), patientKey);
    visitKey = v.text(C("IDV"));
    w.text(F("OTKAZ_FF"), visitKey);
    handle = v.integer(C("HANDLE_ID"));
    w.integer(F("HANDLE_ID"), handle);
    w.integer(F("DLIT"), 1);
    // An outpatient case starts and ends on the day of the visit, which goes with the length of 1
    // above.
    w.date(F("DAT_POST"), visitDate);
    w.date(F("DAT_WYPIS"), visitDate);
    const QString card = p.text(C("MEDCARD_KOD"));
    // Without a card number the patient's own key stands in, so HIST_NOM is not left blank for
    // such a patient.
    w.text(F("HIST_NOM"), card.trimmed().isEmpty() ? p.text(C("IDP")) : card);
}

void OutpatientRecord::Filling::identity()
{
    w.copy(F("NAME_1"), p, C("LAST_NAME"));
    w.copy(F("NAME_2"), p, C("FIRST_NAME"));
    w.copy(F("NAME_3"), p, C("MIDDLE_NAME"));
    w.date(F("DAT_BORN"), birthday);
    // A gender text other than these two leaves POL unwritten.
    if (p.equals(C("GENDER"), u"Мужской"))
        w.text(F("POL"), QStringLiteral("М"));
    else if (p.equals(C("GENDER"), u"Женский"))
        w.text(F("POL"), QStringLiteral("Ж"));
    w.boolean(F("IS_CITY"), p.equals(C("LOCALITY_NAME"), u"Городская"));
}

// The address of the clinic's own address book.
void OutpatientRecord::Filling::address()
{
    auto bookCode = [&](int column, int field) {
        // Each code is guarded on its own, so a bad settlement code does not cost the street code.
        // Code 37 becomes "0037".
        guarded([&] {
            // Only 0 pads to "0000".
            const int code = p.integer(column);
            w.text(field, code == 0 ? QString() : padded(QString::number(code), 4));
        });
    };
    bookCode(C("NAS_PUNKT_KOD"), F("NPREF"));
    bookCode(C("STREET_KOD"), F("STRETREF"));
    if (const int house = p.integer(C("HOUSE_NUMBER")); house != 0)
        w.integer(F("DOM"), house);
    w.copy(F("KORP"), p, C("KORPUS_NAME"));  // blank when there is none
    if (const int flat = p.integer(C("FLAT_NUMBER")); flat != 0)
        w.integer(F("KWAR"), flat);
    const QString address = p.text(C("FULL_ADDRESS"));
    if (address.trimmed().isEmpty()) {
        // A text of blanks counts as no address; the field then gets this fixed text with its
        // separators.
        w.text(F("TPADDRES"), QStringLiteral(";;Нет адреса регистрации;;"));
    } else {
        // Put together in the room kept from record to record.
        const QLatin1String tenFields(";;;;;;;;;;");
        // Ten separators go on either side of the address, which is put in whole as one piece.
        QString &text = rec.m_pieces;
        text.resize(0);
        text.append(tenFields).append(address).append(tenFields);
        w.text(F("TPADDRES"), text);
    }
}

void OutpatientRecord::Filling::workPlace()
{
    guarded([&] {
        const int place = p.integer(C("WORKING_PLACE_KOD"));
        if (place > 0) {
            ClientDataSet &places = book(u"cdsWPlaces"_s);
            // A place missing from the book leaves RAB_PLACE unwritten, as a key of 0 does.
            if (const auto found = rec.findInBook(places, u"KOD"_s, place))
                w.text(F("RAB_PLACE"), rec.textOf(*found, C("NAME")));
        }
    });
}

// The policy of the visit, and the visit's result as it was entered.
void OutpatientRecord::Filling::policy()
{
    company = v.integer(C("COMP"));
    guarded([&] { w.integer(F("COMPANY"), company); });
    // Company 99 has no series or number in the record; the test for codes below 100 then also
    // sets its policy kind to 0.
    if (company != 99) {
        // A series of six zeros stands for no series and is written as empty.
        if (v.equals(C("POLSERIA"), u"000000"))
            w.text(F("POLIS_SER"), QString());
        else
            w.copy(F("POLIS_SER"), v, C("POLSERIA"));
        w.copy(F("POLIS_NUM"), v, C("POLNUM"));
        const int kind = C("CARE_GENDER");
        if (v.equals(kind, u"Старый"))
            vpolis = 1;
        else if (v.equals(kind, u"Временный"))
            vpolis = 2;
        else if (v.equals(kind, u"Новый ОМС") || v.equals(kind, u"Электронн") || v.equals(kind, u"В сост УЭК")
                 || v.equals(kind, u"Цифровой"))
            vpolis = 3;
        else if (v.isEmptyText(kind) && !v.isEmptyText(C("POLNUM")) && !v.isEmptyText(C("POLSERIA")))
            vpolis = 1;
    }
    // Comes after the kinds so that it overrides them: for a company code below 100 the kind is 0
    // whatever the visit says.
    if (company < 100)
        vpolis = 0;
    if (vpolis)
        w.integer(F("VPOLIS"), *vpolis);

    // The result as entered, possibly 0. The referral section tests this value; kladrAddress()
    // replaces 0 later, before the outcome and the price are worked out.
    rezult = v.integer(C("RESULT"));
    w.integer(F("REZULT"), rezult);
}

// Territory of residence.
void OutpatientRecord::Filling::territory()
{
    kladrText = p.text(C("KLADR"));
    kladr = kladrText.trimmed();
    // A failure inside leaves the last region that was set: with a KLADR code that does not start
    // with a number, the region from the book stays.
    guarded([&] {
        const int code = p.integer(C("REGION_KOD"));
        if (code > 0) {
            ClientDataSet &regions = book(u"cdsRegions"_s);
            if (const auto found = rec.findInBook(regions, u"F_KOD"_s, code)) {
                region = rec.integerOf(*found, C("F_ID"));
                w.integer(F("REGION"), *region);
            }
        }
        if (!kladr.isEmpty()) {
            bool ok = false;
            const int subject = codeNumber(QStringView(kladr).left(2), &ok);
            if (!ok)
                throw std::runtime_error("KLADR");
            // The first two digits of the KLADR code outrank the region from the book:
            // "7700000000000" gives 177.
            region = subject + 100;
            w.integer(F("REGION"), *region);
        }
    });
    // For codes starting with 70 this replaces the 170 just written: "7000500000000" ends as 4.
    // The call stands outside the guarded step, so a malformed code of this kind stops the filling
    // of the record.
    if (const std::optional<int> home = HomeRegionCode(kladr, region); home && home != region)
        w.integer(F("REGION"), *home);
}

void OutpatientRecord::Filling::insurerAndCategory()
{
    // The starting value 99; doctorFields() and departmentOfClinic() may write over it.
    w.integer(F("OTDEL"), otdel);
    guarded([&] {
        ClientDataSet &insurers = book(u"cdsInsur"_s);
        if (const auto found = rec.findInBook(insurers, u"F_KOD"_s, company))
            w.integer(F("SUBJECT"), rec.integerOf(*found, C("F_REGION_KOD")));
    });
    const int category = p.integer(C("SOCIAL_STATUS_KOD"));
    // Categories 25 and 26 are reported as 2, the others as they are.
    w.integer(F("KATEGORY"), category == 25 || category == 26 ? 2 : category);
    w.text(F("LPU"), rec.m_lpu4);
}

// Referral between clinics.
void OutpatientRecord::Filling::referral()
{
    // The zeros are written first, so a visit without a referral still has both fields set.
    w.integer(F("NAPR_TYPE"), naprType);
    w.integer(F("NAPR_DIR"), naprDir);
    another = v.text(C("ANOTHER")).trimmed();
    // The trimmed text is kept in another because doctor() tests it again, and there any text that
    // is not empty will do.
    const Referral kind = ReferralOf(another, o.currentLpuCode);
    if (kind == Referral::ByClinicCode) {
        referralByClinicCode();
    } else if (kind == Referral::From144) {
        naprType = naprDir = 3;
        w.integer(F("NAPR_TYPE"), naprType);
        w.integer(F("NAPR_DIR"), naprDir);
        w.text(F("LPU_NAPR"), QStringLiteral("144"));
        w.text(F("NAPR_NUM"), ref().text(C("NAPR_NUM")));
        w.date(F("NAPR_DAT"), visitDate);
    }
}

// A referral to or from the clinic whose code the visit names.
void OutpatientRecord::Filling::referralByClinicCode()
{
    // Clinic 12 is written as "0012".
    const QString other = padded(another, 4);
    const QString &hospital4 = rec.m_hospital4;
    naprDir = ref().integer(C("NAPRDIR"));
    w.integer(F("NAPR_DIR"), naprDir);
    naprType = 1;
    // An empty code becomes "000000", six characters like "70" followed by the hospital's four
    // digits, for example "700027" for hospital 27.
    const QString federal = padded(ref().text(C("LPUFED")), 6);
    // Direction 1 puts the other clinic in MO_TO and ours in MO_FROM, direction 2 the reverse.
    // With another direction LPU_NAPR and both MO fields are not written here.
    if (naprDir == 1) {
        w.text(F("LPU_NAPR"), other);
        w.text(F("MO_TO"), federal);
        w.text(F("MO_FROM"), QStringLiteral("70") + hospital4);
    } else if (naprDir == 2) {
        w.text(F("LPU_NAPR"), other);
        w.text(F("MO_TO"), QStringLiteral("70") + hospital4);
        w.text(F("MO_FROM"), federal);
    }
    const QString referralNumber = ref().text(C("NAPR_NUM"));
    w.text(F("NAPR_NUM"), referralNumber.trimmed().isEmpty() ? QStringLiteral("б/н") : referralNumber);
    w.date(F("NAPR_DAT"), visitDate);
    // The type starts at 1, results 10 and 15 make it 6, and the clinics listed next make it 4
    // even then. The order of the two tests decides which one holds.
    if (rezult == 10 || rezult == 15)
        naprType = 6;
    if (oneOf(o.currentLpuCode, {142, 143, 248, 26, 53, 52, 292, 173}))
        naprType = 4;
    w.integer(F("NAPR_TYPE"), naprType);
    // The three fields go together: without a kind above 0 neither the method nor the service is
    // written.
    if (const int znoNapr = ref().integer(C("ZNONAPR")); znoNapr > 0) {
        w.integer(F("NAPR_V"), znoNapr);
        w.integer(F("NAPR_MET"), ref().integer(C("ZNOMETOD")));
        w.copy(F("NAPR_USL"), ref(), C("ZNOUSL"));
    }
    // This is the department stored with the visit, not the otdel of the record. Its profile is
    // written for direction 1 alone.
    const int department = v.integer(C("OTDEL"));
    if (naprDir == 1 && department > 0) {
        ClientDataSet &profiles = book(u"cdsProfilk"_s);
        if (const auto found = rec.findInBook(profiles, u"F_KOD"_s, department))
            w.integer(F("PROFILK"), rec.integerOf(*found, C("F_TFOMS")));
    }
}

// The doctor's speciality, post and code; his speciality may move the
// record to another department.
void OutpatientRecord::Filling::doctorFields()
{
    // Needs doctorRow to be set, which both callers make sure of. The values are read at the first
    // of the two calls; the second writes the same ones again.
    if (!dolgAndKod) {
        if (!spec)
            spec = rec.integerOf(*doctorRow, C("F_KOD_PROFESSION"));
        const int dolg = rec.integerOf(*doctorRow, C("F_KOD_DOLG"));
        dolgAndKod = std::pair(dolg, rec.integerOf(*doctorRow, C("F_KOD")));
    }
    w.integer(F("SPEC"), *spec);
    w.integer(F("PRVD"), dolgAndKod->first);
    // Specialities 97 and 98 both go to department 97.
    if (*spec == 97 || *spec == 98) {
        otdel = 97;
        w.integer(F("OTDEL"), otdel);
    }
    w.integer(F("KODVR"), dolgAndKod->second);
}

void OutpatientRecord::Filling::doctor()
{
    doctors = &book(u"cdsDoctor"_s);
    doctorId = v.integer(C("DOCTOR"));
    doctorRow = rec.findInBook(*doctors, u"F_ID"_s, doctorId);
    doctorFound = doctorRow.has_value();
    // Read before the return below, because the purpose is needed later even when the doctor is
    // not in the book.
    purpose = v.integer(C("PURPOSE"));
    if (!doctorFound)
        return;
    doctorFields();
    w.text(F("WID_PROF"), oneOf(*spec, {10, 11, 50}) ? QStringLiteral("1") : QStringLiteral("3"));
    // Changes the type of an existing referral; without one the type stays 0.
    if (*spec == 55 && naprType > 0) {
        naprType = 4;
        w.integer(F("NAPR_TYPE"), naprType);
    }
    // Last of the referral's rules, so it wins over the values written before. The members are not
    // updated, and no later section reads them.
    if (*spec == 66 && purpose == 17 && !another.isEmpty()) {
        w.integer(F("NAPR_DIR"), 4);
        w.integer(F("NAPR_TYPE"), 5);
    }
}

// The case's diagnosis and the trauma's.
void OutpatientRecord::Filling::diagnoses()
{
    // Without a diagnosis row mkb1 stays empty and is passed on like that to the pricing, while
    // the fields of this block are not written.
    if (diseaseSet) {
        const Row &d = *rec.m_taken->disease;
        mkb1 = rec.DiagnosisCode();
        // J03.0 to J03.4 are all recorded as J03.8; J03.9 is not touched. The pricing gets the
        // changed code, whereas DiagnosisCode() goes on returning the original one.
        if (mkb1.size() == 5 && mkb1.startsWith(QLatin1String("J03.")) && mkb1.at(4) >= u'0' && mkb1.at(4) <= u'4')
            mkb1 = QStringLiteral("J03.8");
        w.text(F("MKB1"), mkb1);
        w.boolean(F("IS_WORKING"), d.integer(C("IS_ONKO")) == 1);
        const int dispType = d.integer(C("DISP_TYPE"));
        const int endReason = d.integer(C("DISP_END_REASON"));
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
            w.integer(F("BOMG"), *bomg);
        const int caseKind = d.integer(C("CASE_KOD"));
        switch (caseKind) {
        case 0: w.integer(F("HARZAB"), 3); break;
        case 1: w.integer(F("HARZAB"), 2); break;
        case 2: w.integer(F("HARZAB"), 0); break;
        case 3: w.integer(F("HARZAB"), 1); break;
        default: break;
        }
        w.boolean(F("IS_FIRST"), caseKind == 0);
    }
    // Independent of the diagnosis row, since both trauma columns are on the visit.
    if (!v.isEmptyText(C("MKB_TR"))) {
        w.copy(F("MKB5"), v, C("MKB_TR"));
        w.integer(F("OTKAZ"), v.integer(C("TRAUMA")));
    }
}

// Speciality and the tariff of care.
void OutpatientRecord::Filling::specialityAndTariff()
{
    extrHelp = v.integer(C("EXTR_HELP"));
    // Built after doctor() and diagnoses() have run, as it needs the purpose and the final
    // diagnosis code.
    priced = PricedVisit{v.integer(C("PATIENT_ID")), handle, purpose, extrHelp, visitDate, mkb1};

    ClientDataSet &professions = book(u"cdsProfession"_s);
    // A profession that is not in the book gets neither codes nor a tariff, so SUM1 and FULL_SUM
    // stay unset here.
    if (const auto found = rec.findInBook(professions, u"F_KOD"_s, profession)) {
        const int prvs = rec.integerOf(*found, C("F_KODD"));
        const int prvs21 = rec.integerOf(*found, C("F_V021"));
        w.integer(F("PRVS"), prvs);
        w.integer(F("PRVS21"), prvs21);
        // An empty service in the book keeps the candidate written at the start.
        if (const QString usl = rec.textOf(*found, C("F_USL")); !usl.isEmpty())
            w.text(F("COD_USL"), usl);
        const bool ownSpecialities = o.currentLpuCode == 82 || o.currentLpuCode == 86 || o.hospitalLpuCode == 81
                                     || o.hospitalLpuCode == 85;
        // An unknown age is treated like an adult's. The codes already written are replaced just
        // for 129 and 176, and not at the clinics named above.
        if (!ownSpecialities && age.years && *age.years < 18) {
            // Children are seen by the paediatric specialities.
            if (prvs == 129) {
                w.integer(F("PRVS"), 93);
                w.integer(F("PRVS21"), 81);
            } else if (prvs == 176) {
                w.integer(F("PRVS"), 174);
                w.integer(F("PRVS21"), 68);
            }
        }
        w.number(F("PROFIL"), rec.numberOf(*found, C("F_TARIFIN")));
        const CareTariff tariff = rec.m_pricing.TariffOfCare(profession, priced);
        w.numeric(F("SUM1"), tariff.sum1);
        w.text(F("VIDTAR"), tariff.vidtar);
        if (doctorFound) {
            doctorFields();
            w.integer(F("IDDOCTOR"), doctorId);
        }
        // Equal to SUM1 for now; servicePrice() replaces both when the service has a price of its
        // own.
        w.numeric(F("FULL_SUM"), tariff.sum1);
    }

    if (rec.m_run.kind == QLatin1String("a171") || rec.m_run.kind == QLatin1String("a172")) {
        // The doctor's own speciality moves to SPEC_NAPR before 151 takes its place. This has to
        // follow doctorFields(), which writes SPEC again.
        if (spec)
            w.integer(F("SPEC_NAPR"), *spec);
        spec = 151;
        w.integer(F("SPEC"), *spec);
    }
}

// Purpose of the visit, and the record's key.
void OutpatientRecord::Filling::purposeOfVisit()
{
    // Purposes below 5 give 3 and the rest 1, then two exceptions give 2. Purpose 3 gives 3, but 2
    // when EXTR_HELP is 2.
    int vidpAmb = purpose < 5 ? 3 : 1;
    if (purpose == 1)
        vidpAmb = 2;
    if (extrHelp == 2)
        vidpAmb = 2;
    w.integer(F("CEL"), PurposeCode(purpose));
    w.integer(F("VIDP_AMB"), vidpAmb);

    // The two keys are joined without a separator: patient 123 and visit 4567 give "1234567".
    w.text(F("IDENT_M"), patientKey + visitKey);
}

void OutpatientRecord::Filling::identityDocument()
{
    // A number that reads as 0 means no document, and none of its fields is written.
    if (p.integer(C("DOCUMENT_NUMBER")) == 0)
        return;
    const QString docName = p.text(C("DOCUMENT_NAME"));
    w.copy(F("PASP_SER"), p, C("DOCUMENT_SERIA_NAME"));
    const QString number = p.text(C("DOCUMENT_NUMBER"));
    // Numbers of the two passport names are filled up to six digits, so "1234" becomes "001234";
    // other documents keep the number as entered.
    w.text(F("PASP_NUM"), docName == QStringLiteral("паспорт РФ") || docName == QStringLiteral("паспорт")
                                ? padded(number, 6)
                                : number);
    w.integer(F("C_DOC"), IdentityDocCode(docName));
}

// Clinics whose visits the fund counts under departments of their own.
void OutpatientRecord::Filling::departmentOfClinic()
{
    // Kept for resultAndOutcome(), which writes the source of payment from it.
    whereServed = v.integer(C("WHERE_SERV_KOD"));
    if (o.currentLpuCode == 18 || o.currentLpuCode == 20)
        w.integer(F("OTDEL"), 95);
    if (o.currentLpuCode == 169)
        w.integer(F("OTDEL"), 96);
    // Tested last, so it wins over the departments above; all of these also replace what the
    // doctor's speciality gave.
    if ((o.hospitalLpuCode == 27 || o.currentLpuCode == 27) && whereServed == 10)
        w.integer(F("OTDEL"), 1);
}

void OutpatientRecord::Filling::snilsAndPeriod()
{
    const QString snils = p.text(C("SNILS_KOD")).trimmed();
    // A number that is missing, starts with a dash or fails the check is written as empty, not
    // left as it was typed.
    if (snils.isEmpty() || snils.startsWith(QLatin1Char('-')) || !SnilsIsValid(snils))
        w.text(F("SNILS"), QString());
    else {
        // The digits without their separators, in one string.
        const QStringView digits(snils);
        QString plain;
        plain.reserve(11);
        // Skips the separators at places 3, 7 and 11: "123-456-789 01" becomes "12345678901".
        plain.append(digits.mid(0, 3)).append(digits.mid(4, 3)).append(digits.mid(8, 3)).append(digits.mid(12, 2));
        w.text(F("SNILS"), plain);
    }

    w.integer(F("WID_OBSL"), 4);
    // Month times 100 plus the last two digits of the year: March 2024 gives 324.
    w.numeric(F("DAT_REESTR"), Numeric(rec.m_periodEnd.month() * 100 + rec.m_periodEnd.year() % 100, 2));
}

void OutpatientRecord::Filling::formOfCare()
{
    int formMp = 0;
    int sost = 0;
    if (extrHelp == 1) {
        formMp = 1;
        sost = 2;
    }
    // Comes after the test of EXTR_HELP and wins when both apply, giving 2 and 1 instead of 1 and
    // 2.
    if (purpose == 1) {
        formMp = 2;
        sost = 1;
    }
    w.boolean(F("IS_EXTREN"), extrHelp == 1);
    // Overwrites CEL and VIDP_AMB from purposeOfVisit(), so it must run after it. An empty
    // speciality does not match, nor does one replaced by 151.
    if (spec == 55) {
        w.boolean(F("IS_EXTREN"), true);
        formMp = 2;
        sost = 2;
        w.integer(F("CEL"), 1);
        w.integer(F("VIDP_AMB"), 3);
    }
    w.integer(F("FORM_MP"), formMp);
    w.integer(F("SOST"), sost);
}

void OutpatientRecord::Filling::policyDates()
{
    // The start date of the visit's own policy outranks the patient's; the latter counts only if
    // it is later than the limit.
    if (!v.isNull(C("DATE_POL")))
        w.date(F("DATE_N"), v.date(C("DATE_POL")));
    else if (const QDate from = p.date(C("POLICE_DATE_BEGIN")); from > kPolicyDatesFrom)
        w.date(F("DATE_N"), from);
    if (const QDate to = p.date(C("POLICE_DATE_END")); to > kPolicyDatesFrom)
        w.date(F("DATE_E"), to);
    // The end date is cleared for a temporary policy even though it may have been written just
    // above.
    if (vpolis == 2)
        w.null(F("DATE_E"));
}

// A KLADR address replaces the address book's; a visit without a result
// counts as seen.
void OutpatientRecord::Filling::kladrAddress()
{
    w.integer(F("ADRTYPE"), 1);
    if (!kladr.isEmpty()) {
        // The code is written as stored, while the test uses the trimmed one, so a code of blanks
        // keeps the clinic's own address.
        w.text(F("KLADR"), kladrText);
        const QString streets = p.text(C("KLADRS"));
        // A street code of 15 characters gets "00" and so reaches 17; other lengths are left
        // alone.
        w.text(F("KLADRS"), streets.size() == 15 ? streets + QStringLiteral("00") : streets);
        w.text(F("NPREF"), QString());
        w.text(F("STRETREF"), QString());
        w.integer(F("ADRTYPE"), 2);
    }

    if (rezult == 0) {
        // Changes the shared value too, so the outcome, 304 for both fields, and the service price
        // follow from 21.
        rezult = 21;
        w.integer(F("REZULT"), rezult);
    }
}

// A newborn is registered under the representative's policy.
void OutpatientRecord::Filling::representative()
{
    if (constParams) {
        const Row c = row(*constParams);
        // Up to and including the 28th day; without a valid birthday the patient is not taken for
        // a newborn.
        const bool newborn = age.days && *age.days <= 28;
        if (newborn)
            w.number(F("WEIGHT"), c.number(C("WEIGHT")));
        // The representative's data are used when the visit's policy number is that person's.
        if (c.text(C("KIN_NUMP")) == v.text(C("POLNUM"))) {
            w.text(F("FAMP"), c.text(C("KIN_LAST_NAME")));
            w.text(F("IMP"), c.text(C("KIN_FIRST_NAME")));
            w.text(F("OTP"), c.text(C("KIN_MIDDLE_NAME")));
            w.date(F("DAT_BORNP"), c.date(C("KIN_BIRTHDAY")));
            w.text(F("POLP"), c.text(C("KIN_POLP")));
            w.text(F("MR"), c.text(C("KIN_MR")));
            // The dates written by policyDates() are dropped here, so this section has to run
            // after it.
            w.null(F("DATE_N"));
            w.null(F("DATE_E"));
            if (newborn) {
                // Replaces the names that identity() wrote.
                w.text(F("NAME_1"), QStringLiteral("НЕТ"));
                w.text(F("NAME_2"), QStringLiteral("НЕТ"));
                w.text(F("NAME_3"), QStringLiteral("НЕТ"));
            }
        }
    }
    // Written after KIN_MR, so the patient's own value wins when there is one.
    if (const QString mr = p.text(C("MR")); !mr.trimmed().isEmpty())
        w.text(F("MR"), mr);
}

// Result and outcome in the fund's classifiers.
void OutpatientRecord::Filling::resultAndOutcome()
{
    w.integer(F("USL_OK"), 3);
    // Replaces the SOST that formOfCare() wrote.
    if (rezult == 5)
        w.integer(F("SOST"), 3);
    const VisitOutcome outcome = OutcomeOf(rezult);
    if (outcome.rslt)
        w.integer(F("RSLT"), *outcome.rslt);
    if (outcome.ishod)
        w.integer(F("ISHOD"), *outcome.ishod);

    w.text(F("NOVOR"), QStringLiteral("0"));
    // Place 10 is reported as 1, any other place under its own number.
    w.integer(F("FOND"), whereServed == 10 ? 1 : whereServed);
    w.integer(F("DET"), 0);
}

// The service of the joined selections and its price.
void OutpatientRecord::Filling::servicePrice()
{
    // The visit row has KOD only in selections that join a service; without this test the read
    // would go by name for a column that is not there.
    if (v.has(C("KOD")))
        if (const std::optional<QString> joined = rec.m_pricing.JoinedServiceCode(profession, v.text(C("KOD"))))
            w.text(F("COD_USL"), *joined);
    // Read back from the record because several sections may have written it; this is one reason
    // why the section comes last.
    const QString code = w.asString(F("COD_USL"));
    // The tariff of care stays as the price when the run does not price by service or there is no
    // code.
    if (!rec.m_pricing.PricesByService() || code.isEmpty())
        return;
    const ServicePrice price = rec.m_pricing.PriceService(code, profession, priced, lpu, rezult);
    if (price.code != code)
        w.text(F("COD_USL"), price.code);
    if (price.priced) {
        // All three sums and VIDTAR are replaced together, so the record does not mix the two
        // kinds of price.
        w.numeric(F("SUM1"), price.sum1);
        w.numeric(F("FULL_SUM"), price.fullSum);
        w.numeric(F("SUM_DOPF"), price.sumDopf);
        w.text(F("VIDTAR"), QStringLiteral("prskcena"));
    }
}


void OutpatientRecord::TakeRows(const ClientDataSet &visitSet, const ClientDataSet &patientSet,
                                const ClientDataSet *diseaseSet)
{
    TakeRows(platform::db::CurrentRow(visitSet), visitSet, patientSet, diseaseSet);
}

void OutpatientRecord::TakeRows(const platform::db::CurrentRow &visitRow, const ClientDataSet &visitSet,
                                const ClientDataSet &patientSet, const ClientDataSet *diseaseSet)
{
    if (!m_taken)
        m_taken = std::make_unique<Taken>();
    Taken &t = *m_taken;
    t.visit.emplace(visitSet, columns(visitSet).field, visitRow);
    // The referral row of the visit before must not serve this one, so TakeReferral has to be
    // called after TakeRows.
    t.referral.reset();
    t.patient.emplace(patientSet, columns(patientSet).field);
    t.diseaseSet = diseaseSet;
    if (diseaseSet)
        t.disease.emplace(*diseaseSet, columns(*diseaseSet).field);
    else
        t.disease.reset();
    // The upper-cased code belongs to the former diagnosis; DiagnosisCode() makes it again when
    // asked.
    t.code.reset();
}

// Needs rows already taken. A null pointer sends ref() back to the visit's own row.
void OutpatientRecord::TakeReferral(const ClientDataSet *referral)
{
    if (referral)
        m_taken->referral.emplace(*referral, columns(*referral).field);
    else
        m_taken->referral.reset();
}

// Like the two functions below, answers from the rows taken, so a caller can decide on the visit
// before any field is written. TakeRows must have run.
int OutpatientRecord::PatientClinic() const { return m_taken->patient->integer(C("MY_HOSPITAL_KOD")); }

int OutpatientRecord::PatientGynClinic() const { return m_taken->patient->integer(C("GIN_HOSP_KOD")); }

QString OutpatientRecord::DiagnosisCode() const
{
    Taken &t = *m_taken;
    if (!t.disease)
        return QString();
    // Upper-cased at the first call and kept until the next TakeRows, so asking before and during
    // the filling costs one conversion.
    if (!t.code)
        t.code = t.disease->text(C("MKB_KOD")).toUpper();
    return *t.code;
}

// For a visit row that has the referral's columns itself: TakeRows drops any referral row. A
// caller with a separate one uses TakeRows, TakeReferral and FillTaken.
void OutpatientRecord::Fill(DbfTable &t, const ClientDataSet &visitSet, const ClientDataSet &patientSet,
                            const ClientDataSet *diseaseSet, const ClientDataSet *constParams, int profession,
                            const QString &candidate)
{
    TakeRows(visitSet, patientSet, diseaseSet);
    FillTaken(t, constParams, profession, candidate);
}

// Expects TakeRows to have been called and the datasets not to have moved since. An exception from
// a step that is not guarded leaves the function with the fields written so far still set.
void OutpatientRecord::FillTaken(DbfTable &t, const ClientDataSet *constParams, int profession,
                                 const QString &candidate)
{
    const Row &v = *m_taken->visit;
    const Row &p = *m_taken->patient;
    Writer w(t, fields(t).at);
    Filling f(*this, v, p, w, m_taken->diseaseSet, constParams, profession);
    f.keysAndDates(candidate);
    f.identity();
    f.address();
    f.workPlace();
    f.policy();
    f.territory();
    f.insurerAndCategory();
    // Follows policy(), whose result it tests, and comes before doctor(), which adjusts the type
    // of referral.
    f.referral();
    f.doctor();
    f.diagnoses();
    // Placed after the doctor and the diagnosis, whose values enter the tariff, and before
    // purposeOfVisit() and formOfCare(), which use the purpose and the speciality as they stand by
    // then.
    f.specialityAndTariff();
    f.purposeOfVisit();
    f.identityDocument();
    f.departmentOfClinic();
    f.snilsAndPeriod();
    f.formOfCare();
    f.policyDates();
    f.kladrAddress();
    f.representative();
    f.resultAndOutcome();
    f.servicePrice();
}

} // namespace registries
