/*
 * Writes the month's registry file of kind 3 examination cards straight through the client
 * library, as a yardstick for the registry's own run. Write takes and commits the registry number
 * in a first transaction; in a second it reads the look-up books into memory, then streams one
 * joined selection and appends each priced card's XML to a Lines buffer. The head is built last,
 * because it carries the total. Data the peer has no rule for ends the program through uncovered
 * instead of giving a differing file. A static buffer passes from one call of Write to the next,
 * so two calls must not overlap.
 */
#include "bench/examregistry/ExamRegistryPeer.h"
#include "periodreports/ExamServiceRows.h"

#include "bench/common/RawRecord.h"
#include "core/RegistryRules.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace exampeer {

namespace {

using rawrecord::Bytes;
using rawrecord::Cells;
using rawrecord::trimmed;

// Ends the process, and the callers lean on that: after a check that calls it they use the value
// with no further test, for instance the dates of a card.
[[noreturn]] void uncovered(const char *what, qint64 card)
{
    qFatal("the peer does not cover %s (card %lld)", what, static_cast<long long>(card));
}

// Copies the text, so that an entry in the books does not depend on the row it was read from.
QByteArray bytes(Bytes b) { return QByteArray(b.data(), qsizetype(b.size())); }

// Applied both when a book's key is built and when a diagnosis is looked up, so a code padded with
// spaces and the same code without them meet under one key.
Bytes trimmedRight(Bytes s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Day number counted from 17 November 1858, the day zero of Firebird's DATE, so the result
// compares directly with the dates read from a row: 18 November 1858 gives 1.
qint64 days(const QDate &d) { return QDate(1858, 11, 17).daysTo(d); }

// Code page 1251 of the letters the peer covers; 0 for another character.
char cp1251(char32_t c)
{
    // The letters А to я lie in one run in both encodings, so a shift is enough: U+0430 is 0x20
    // past U+0410 and gives 0xE0.
    if (c >= 0x410 && c <= 0x44F)
        return char(0xC0 + (c - 0x410));
    switch (c) {
    case 0x401: return char(0xA8);
    case 0x451: return char(0xB8);
    case 0x2116: return char(0xB9);
    case 0xAB: return char(0xAB);
    case 0xBB: return char(0xBB);
    default: return 0;
    }
}

// The file's lines as the registry writes them: CR LF after each, an
// element's value escaped and in code page 1251, an empty line for an
// element without a value.
struct Lines
{
    std::string b;
    qint64 card = 0;  // for the stop message

    // Called with an empty literal it writes a bare CR LF, the empty line that stands for an
    // absent value.
    void line(std::string_view literal)
    {
        b += literal;
        b += "\r\n";
    }
    // Leaves the line unfinished; close adds the CR LF, so the two must be used as a pair around
    // the value.
    void open(std::string_view name)
    {
        b += '<';
        b += name;
        b += '>';
    }
    void close(std::string_view name)
    {
        b += "</";
        b += name;
        b += ">\r\n";
    }
    // Turns UTF-8 into code page 1251 one character at a time and escapes &, < and >; quotes stay
    // as they are, since the text goes between tags and not into attributes.
    void text(Bytes utf8)
    {
        for (size_t i = 0; i < utf8.size();) {
            const uchar c = uchar(utf8[i]);
            if (c < 0x80) {
                if (c == '&')
                    b += "&amp;";
                else if (c == '<')
                    b += "&lt;";
                else if (c == '>')
                    b += "&gt;";
                else
                    b += char(c);
                ++i;
                continue;
            }
            char32_t u = 0;
            // Two-byte and three-byte forms are decoded, and the length tests keep a cut-off
            // sequence from being read past its end. D0 98 gives 0x400 + 0x18 = U+0418 and is
            // written as 0xC8; E2 84 96 gives U+2116 and is written as 0xB9. A longer form stops
            // the run.
            if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
                u = char32_t(c & 0x1F) << 6 | (uchar(utf8[i + 1]) & 0x3F);
                i += 2;
            } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
                u = char32_t(c & 0x0F) << 12 | char32_t(uchar(utf8[i + 1]) & 0x3F) << 6 | (uchar(utf8[i + 2]) & 0x3F);
                i += 3;
            } else {
                uncovered("a character outside code page 1251's letters", card);
            }
            // Zero can serve as the sign for "no such character" because ASCII was dealt with
            // above.
            const char e = cp1251(u);
            if (!e)
                uncovered("a character outside code page 1251's letters", card);
            b += e;
        }
    }
    // An empty value gives the empty line without tags, not an empty element.
    void element(std::string_view name, Bytes utf8)
    {
        if (utf8.empty())
            return line({});
        open(name);
        text(utf8);
        close(name);
    }
    void number(std::string_view name, qint64 n)
    {
        open(name);
        // A qint64 needs at most 20 characters with its sign. to_chars writes no terminating zero,
        // hence the append up to its end pointer.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        b.append(digits, end);
        close(name);
    }
    // Null and zero differ here: null gives an empty line, zero an element holding 0.
    void maybeNumber(std::string_view name, std::optional<qint64> n)
    {
        if (n)
            number(name, *n);
        else
            line({});
    }
    void date(std::string_view name, std::optional<qint64> d)
    {
        if (!d)
            return line({});
        // The text has exactly ten characters, which is why a year without four digits is refused
        // before the digits are taken apart.
        int y = 0, m = 0, day = 0;
        rawrecord::dateOf(*d).getDate(&y, &m, &day);
        if (y < 1000 || y > 9999)
            uncovered("a year outside 1000-9999", card);
        const char text[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                               char('0' + y % 10), '-', char('0' + m / 10), char('0' + m % 10), '-',
                               char('0' + day / 10), char('0' + day % 10)};
        open(name);
        b.append(text, sizeof text);
        close(name);
    }
    // An amount in hundredths as its shortest decimal text ("650", "1234.5").
    void amount(std::string_view name, qint64 cents)
    {
        open(name);
        // The sign is taken off first, because the remainder of a negative number would be
        // negative and spoil the digits.
        if (cents < 0) {
            b += '-';
            cents = -cents;
        }
        char digits[24];
        b.append(digits, std::to_chars(digits, digits + sizeof digits, cents / 100).ptr);
        // For 123450 the remainder is 50 and ".5" follows 1234; for 5 it is 5 and the text is
        // "0.05"; for 65000 nothing follows 650.
        if (const qint64 f = cents % 100; f != 0) {
            b += '.';
            b += char('0' + f / 10);
            if (f % 10)
                b += char('0' + f % 10);
        }
        close(name);
    }
    // A GUID, 36 characters in upper case.
    void guid(std::string_view name)
    {
        // A random GUID, so two runs over the same cards differ in it.
        const QUuid u = QUuid::createUuid();
        static const char hex[] = "0123456789ABCDEF";
        char t[36];
        int n = 0;
        // Writes the lowest digits of v, highest first, with leading zeros kept.
        const auto put = [&](quint64 v, int digits) {
            for (int i = digits - 1; i >= 0; --i)
                t[n++] = hex[(v >> (4 * i)) & 0xF];
        };
        put(u.data1, 8);
        t[n++] = '-';
        put(u.data2, 4);
        t[n++] = '-';
        put(u.data3, 4);
        t[n++] = '-';
        // The first two bytes of data4 form the fourth group and the other six the last one; with
        // the four dashes that fills the 36 characters exactly.
        put(quint64(u.data4[0]) << 8 | u.data4[1], 4);
        t[n++] = '-';
        for (int i = 2; i < 8; ++i)
            put(u.data4[i], 2);
        open(name);
        b.append(t, sizeof t);
        close(name);
    }
};

// The total in hundredths with two decimals ("1500.00").
std::string totalText(qint64 cents)
{
    // Unlike amount it keeps both decimals: 123450 gives "1234.50" and 5 gives "0.05".
    std::string t = cents < 0 ? "-" : "";
    const qint64 a = cents < 0 ? -cents : cents;
    char digits[24];
    t.append(digits, std::to_chars(digits, digits + sizeof digits, a / 100).ptr);
    t += '.';
    t += char('0' + a % 100 / 10);
    t += char('0' + a % 10);
    return t;
}

// What the file shows of a doctor. A doctor without a row in the book leads to empty lines, not to
// a stop.
struct Doctor
{
    QByteArray snils, okato;
};

// A tariff row of the kind: its date, age, sex and price in hundredths.
struct Tariff
{
    // The day number as days() counts it, so it can be compared with a card's dates as a plain
    // integer.
    qint64 date = 0;
    std::optional<qint64> age;
    QByteArray sex;
    qint64 price = 0;
};
// The case's tariff by stage, sex, age, department and weekend; a service's
// price by stage, code, clinic and department. Each list in the order the
// registry's look-ups take (newest first, then the elder age).
using CaseKey = std::tuple<qint64, QByteArray, qint64, qint64, qint64>;
using ServiceKey = std::tuple<qint64, QByteArray, qint64, qint64>;

// A default one stands for a card whose visit has no matching row, and gives MKB_PR 0. The
// ambiguous mark defers the stop to a card that really uses the diagnosis.
struct Diagnosis
{
    std::optional<qint64> caseKind, revealed;
    bool ambiguous = false;
};

// Filled once by readBooks and constant afterwards, so pointers into it stay valid while the cards
// are walked.
struct Books
{
    QHash<qint64, Doctor> doctors;
    std::map<CaseKey, std::vector<Tariff>> cases;
    std::map<ServiceKey, std::vector<Tariff>> services;
    std::map<std::pair<qint64, QByteArray>, Diagnosis> diagnoses;  // by visit and code
};

// Runs a statement without parameters and hands over its rows one after another. The cells read
// from the prepared statement that lives in this call, so onRow must copy what it keeps.
template <typename F>
void each(rawfb::Attachment &a, rawfb::Transaction &t, const char *sql, F onRow)
{
    rawfb::Prepared p(a, t, sql);
    const Cells c{p};
    p.fetchAll(t, [&](const unsigned char *) { onRow(c); });
}

// The first row of a list on or before `date` (of `sex` when given); a tie
// the engine could order either way stops the run.
std::optional<qint64> firstPrice(const std::vector<Tariff> *list, qint64 date, const QByteArray *sex, qint64 card)
{
    // No list under the key and no fitting row both give nullopt, which stays distinct from a
    // price of zero.
    if (!list)
        return std::nullopt;
    const Tariff *found = nullptr;
    for (const Tariff &t : *list) {
        // The list runs from new to old, so tariffs dated after the day are skipped and the first
        // that remains is the latest in force: with tariffs of 1 January and 1 March, 15 February
        // finds January's.
        if (t.date > date || (sex && t.sex != *sex))
            continue;
        if (!found) {
            found = &t;
            continue;
        }
        // The walk goes on to the next fitting row just to compare it with the one found. Equal
        // prices do no harm, as either row gives the same file.
        if (t.date == found->date && t.age == found->age && t.price != found->price)
            uncovered("two tariffs of one date and age", card);
        break;
    }
    return found ? std::optional(found->price) : std::nullopt;
}

// The selection's filter, as the registry's.
const char *const kFilter =
    " where ((T1.PERIOD_R between ? and ?) or (T1.RPERIOD between ? and ?)) and (T1.DD_TYPE = 3) and "
    "((T1.SMO = ?) or (T1.SMO = ?))";

// The places follow kFilter: four periods, then two insurers. Both ends of each "between" get the
// same period, which makes it an equality. The diagnoses and the cards are both bound here, so
// they cover the same selection.
void bindFilter(rawfb::Prepared &p, const QByteArray &period, qint64 insurer1, qint64 insurer2)
{
    for (unsigned i = 0; i < 4; ++i)
        p.setText(i, period);
    p.setInt(4, insurer1);
    p.setInt(5, insurer2);
}

Books readBooks(rawfb::Attachment &a, rawfb::Transaction &t, const QByteArray &period, qint64 insurer1,
                qint64 insurer2)
{
    Books b;
    // A book's first row of a key is the one a look-up finds.
    each(a, t, "select F_KOD, F_SNILS, F_OKATO from DOCTORS_GET", [&](const Cells &c) {
        if (!c.null(0) && !b.doctors.contains(c.integer(0)))
            b.doctors.insert(c.integer(0), {bytes(c.text(1)), bytes(c.text(2))});
    });
    // The cast gives the price two decimals, so the integer read is in hundredths: 1500 is read as
    // 150000. The ORDER BY gives the lists the order firstPrice depends on.
    each(a, t,
         "select DD_STAGE, POL, VOZR, OTDEL, ISVIH, COD_USL, LPU, DATEP, cast(PRICE as numeric(18,2)) from TARIFDD "
         "where DD_TYPE = 3 and DATEP is not null order by DATEP desc, VOZR desc",
         [&](const Cells &c) {
             // Stage and department belong to both keys, so a row without either could not be
             // found.
             if (c.null(0) || c.null(3))
                 return;
             const Tariff row{c.integer(7), c.maybe(2), bytes(c.text(1)), c.integer(8)};
             // A row is filed under each key whose parts it has in full, so one row may serve both
             // as a case tariff and as a service price.
             if (!c.null(1) && !c.null(2) && !c.null(4))
                 b.cases[{c.integer(0), row.sex, c.integer(2), c.integer(3), c.integer(4)}].push_back(row);
             if (!c.null(5) && !c.null(6))
                 b.services[{c.integer(0), bytes(trimmedRight(c.text(5))), c.integer(6), c.integer(3)}].push_back(row);
         });
    // The card table must carry the alias T1, since kFilter names it.
    rawfb::Prepared d(a, t,
                      (std::string("select D.VISIT_ID, D.MKB_KOD, D.CASE_KOD, D.IS_REVEAL_PMO from PAT_KARTA_DD T1 "
                                   "inner join DISEASES D on (D.VISIT_ID = T1.IDV)")
                       + kFilter)
                          .c_str());
    bindFilter(d, period, insurer1, insurer2);
    const Cells c{d};
    d.fetchAll(t, [&](const unsigned char *) {
        if (c.null(1))
            return;
        const Diagnosis found{c.maybe(2), c.maybe(3)};
        // try_emplace keeps the first row. A repeated row with the same values, such as one joined
        // through two cards of the same visit, changes nothing; differing values mark the entry.
        const auto [it, added] = b.diagnoses.try_emplace({c.integer(0), bytes(trimmedRight(c.text(1)))}, found);
        if (!added && (it->second.caseKind != found.caseKind || it->second.revealed != found.revealed))
            it->second.ambiguous = true;
    });
    return b;
}

// The primary record's services, as the registry walks them, each with its
// date, doctor and clinic columns (the peer covers cards from May 2019 on,
// where every row's condition holds).
using periodreports::examrows::ServiceRow;
using periodreports::examrows::Special;
// The registry's own table, so the order and the codes of the services have one source for both
// sides.
constexpr const auto &kPrimary = periodreports::examrows::kAdultPrimary;
// The number of columns selection() adds for each service; the two have to change together.
constexpr unsigned kServiceColumns = 3;

// Positions in the select list of selection(), so names and columns must keep the same order.
// SERVICES comes to 42; the third service, index 2, starts at 42 + 2 * 3 = 48.
enum Column : unsigned {
    ID, IDP, IDV, DD_TYPE, DD_STAGE, PERIOD_R, RPERIOD, POLSER, POLNUM, SMO, DAT_B_DD, DAT_E_DD, DOCTOR, GR_ZDR,
    MKB1, MKB2, MKB3, DU1, DU2, PROCENT1, SHKOLA, OTDEL, PRICH_NEP, MBR, PRIVIT, REZ_DISP,
    ENP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, GENDER, BIRTHDAY, MR, DOCUMENT_NUMBER, SNILS_KOD, COMPANY_KOD,
    SOCIAL_STATUS_KOD, IDPF, INVALID_KOD,
    KIN_LAST_NAME, KIN_FIRST_NAME, KIN_MIDDLE_NAME,
    SERVICES  // each service's date, doctor and clinic from here
};

std::string selection()
{
    std::string sql =
        "select T1.ID, T1.IDP, T1.IDV, T1.DD_TYPE, T1.DD_STAGE, T1.PERIOD_R, T1.RPERIOD, T1.POLSER, T1.POLNUM, "
        "T1.SMO, T1.DAT_B_DD, T1.DAT_E_DD, T1.DOCTOR, T1.GR_ZDR, T1.MKB1, T1.MKB2, T1.MKB3, T1.DU1, T1.DU2, "
        "T1.PROCENT1, T1.SHKOLA, T1.OTDEL, T1.PRICH_NEP, T1.MBR, T1.PRIVIT, T1.REZ_DISP, "
        "T2.ENP, T2.LAST_NAME, T2.FIRST_NAME, T2.MIDDLE_NAME, T2.GENDER, T2.BIRTHDAY, T2.MR, T2.DOCUMENT_NUMBER, "
        "T2.SNILS_KOD, T2.COMPANY_KOD, T2.SOCIAL_STATUS_KOD, T2.IDPF, T2.INVALID_KOD, "
        "C.KIN_LAST_NAME, C.KIN_FIRST_NAME, C.KIN_MIDDLE_NAME";
    // A service without a clinic column gets a literal null, which keeps three columns to each
    // service and the position arithmetic valid.
    for (const ServiceRow &r : kPrimary) {
        sql += std::string(", T1.") + r.date + ", T1." + r.doctor;
        sql += r.institution ? std::string(", T1.") + r.institution : std::string(", null");
    }
    // The inner join drops a card without its patient, while the left join keeps one without
    // constant parameters, whose three KIN_ names are then null.
    sql += " from PAT_KARTA_DD T1 inner join PATIENT T2 on (T1.IDP = T2.IDP) left join PATIENT_CONST_PARAMS C on "
           "(C.IDP = T1.IDP)";
    return sql + kFilter;
}

// "НЕТ" in any case: a name part the patient does not have.
bool isNone(Bytes s)
{
    static const char *const forms[] = {"Н", "н", "Е", "е", "Т", "т"};
    // Three Cyrillic letters take two bytes each in UTF-8, hence the length 6. Each letter is
    // compared in both cases on its own, so mixed spellings are found too.
    if (s.size() != 6)
        return false;
    for (int i = 0; i < 3; ++i)
        if (s.substr(size_t(2 * i), 2) != forms[2 * i] && s.substr(size_t(2 * i), 2) != forms[2 * i + 1])
            return false;
    return true;
}

// Pads on the left: "172" becomes "0172". A longer code is left as it is.
QByteArray code4(QByteArray code) { return code.rightJustified(4, '0'); }

// Borrows the array's bytes, so the array must outlive the use of the result.
std::string_view view(const QByteArray &b) { return {b.constData(), size_t(b.size())}; }

} // namespace

// Returns the number of cards selected in the start's year, not of records written. Every failure
// ends the process, so a returned value means the file is in place.
long Write(rawfb::Attachment &a, const Settings &s, const QString &folder, QString *fileName)
{
    // The registry's number of this month, stored before anything is read.
    int number = 0;
    {
        // A transaction of its own: the lock keeps two writers from taking the same number and is
        // released before the long read. If the run stops later, the number stays used.
        rawfb::Transaction t(a);
        std::optional<qint64> stored;
        long rows = 0;
        each(a, t, "select ACC4 from SYSTEM_OPTIONS with lock", [&](const Cells &c) {
            // A null ACC4 is passed on as such; the row count tells it apart from a table with no
            // row, where the update would store nothing.
            if (rows++ == 0)
                stored = c.maybe(0);
        });
        if (rows == 0)
            qFatal("no SYSTEM_OPTIONS row");
        const RegistryNumber next = NextRegistryNumber(stored, s.today.month());
        rawfb::Prepared store(a, t, "update SYSTEM_OPTIONS set ACC4 = ?");
        store.setInt(0, next.acc4);
        store.execute(t);
        t.commit();
        number = next.number;
    }
    const QByteArray own = ClinicCode4(0, s.clinicCode).toLatin1();
    // The last part is year, month and number: for a finish in March 2024 and number 7 it reads
    // "240307". The head carries this name without the ".xml" of the file.
    const QByteArray name = "d031_" + own + InsurerCode2(QString::fromLatin1(s.insurer)).toLatin1() + '_'
                            + s.finish.toString(QStringLiteral("yyMM")).toLatin1()
                            + QByteArray::number(number).rightJustified(2, '0');
    // Month before year, as the cards store their period: March 2024 is "0324".
    const QByteArray period = s.start.toString(QStringLiteral("MMyy")).toLatin1();
    const QByteArray upper = s.finish.toString(QStringLiteral("MMyy")).toLatin1();
    const QByteArray startYear = s.start.toString(QStringLiteral("yy")).toLatin1();
    // Insurer 12 also collects the cards of insurer 7; for another insurer both places of the
    // filter get the same number.
    const qint64 insurer1 = s.insurer.toInt(), insurer2 = s.insurer == "12" ? 7 : insurer1;
    const qint64 newRules = days(QDate(2019, 5, 6));

    rawfb::Transaction t(a);
    const Books b = readBooks(a, t, period, insurer1, insurer2);
    rawfb::Prepared p(a, t, selection().c_str());
    bindFilter(p, period, insurer1, insurer2);
    const Cells c{p};

    // The file's buffer is kept from run to run, as the C heap keeps the
    // pages the registry frees: a fresh 64 MB block is a fresh mapping, a
    // page fault a page (8 300 a run, a third of the peer's time), and
    // came or not by what the run before had left in the heap.
    static std::string kept;
    // The services of a card go to a second buffer, because the file shows the amounts, which may
    // depend on them, first.
    Lines out, services;
    // Takes over the buffer of the run before. clear keeps the capacity, so the reserve costs an
    // allocation in the first run and none later unless the buffer was lost.
    out.b.swap(kept);
    out.b.clear();
    out.b.reserve(size_t(64) << 20);
    qint64 total = 0;
    int record = 0;
    long cards = 0;
    p.fetchAll(t, [&](const unsigned char *) {
        const qint64 card = c.integer(ID);
        out.card = services.card = card;
        // The filter also accepts a card by RPERIOD, so PERIOD_R may hold another period. Its year
        // is the third and fourth characters, and the size test protects the substr.
        const Bytes periodR = c.text(PERIOD_R);
        if (periodR.size() < 4 || periodR.substr(2, 2) != view(startYear))
            return;
        if (c.integer(DD_TYPE) != 3)
            uncovered("another kind of card", card);
        const qint64 stage = c.integer(DD_STAGE);
        if (stage == 3)
            uncovered("a card of both stages", card);
        // Counted before the period and price checks, so the result can exceed the number of
        // records.
        ++cards;
        // Comparing month-first text is sound because the year was found equal above: within one
        // year "0324" sorts before "0424".
        if (!((stage == 1 || stage == 2) && periodR >= view(period) && periodR <= view(upper)))
            return;
        // Raised before the amount is known, so a card left out for want of a price leaves a gap
        // in the numbering.
        ++record;
        const std::optional<qint64> begin = c.maybe(DAT_B_DD), end = c.maybe(DAT_E_DD), birthday = c.maybe(BIRTHDAY);
        if (!begin || !end || !birthday)
            uncovered("a card without its dates or birthday", card);
        if (*begin < newRules)
            uncovered("a card before May 2019", card);
        // Both are day numbers, so this covers a case begun up to and including the 28th day after
        // birth.
        if (*birthday + 28 >= *begin)
            uncovered("a newborn", card);
        const Bytes gender = c.text(GENDER);
        // Used for the tariffs alone: a gender other than "Мужской" is priced as "Ж", while the
        // element W below keeps such a value apart.
        const QByteArray sex = gender == "Мужской" ? "М" : "Ж";
        // Tariffs are looked up under 98 or 99, so another department counts as 99.
        const qint64 department = c.integer(OTDEL) == 98 ? 98 : 99;
        // The result points into the book, which does not change during the walk. It is null both
        // for no code and for a code the book lacks.
        const auto doctorOf = [&](std::optional<qint64> code) -> const Doctor * {
            if (!code)
                return nullptr;
            const auto it = b.doctors.constFind(*code);
            return it == b.doctors.constEnd() ? nullptr : &*it;
        };

        // The services first: the record's amounts come before them.
        services.b.clear();
        qint64 servicesSum = 0;
        // Appends one service block to the services buffer and adds its price to servicesSum, so
        // it must run for every service before the case's amount is settled.
        const auto service = [&](const QByteArray &performer, std::string_view code, qint64 date, const char *prvs,
                                 const char *v021, std::optional<qint64> doctorCode) {
            // An examination done before the case began is listed at price 0.
            const bool beforeStart = *begin > date;
            services.line("<CLS_MUSL>");
            std::string_view usl = code;
            // The file shows the code without its ending, "A05.10.004 ДД" as "A05.10.004", while
            // the price below is looked up by the full code.
            if (const size_t cut = usl.find(" ДД"); cut != std::string_view::npos)
                usl = usl.substr(0, cut);
            services.element("USL", usl);
            if (usl != "SCORE_O" && usl != "SCORE_A" && usl != "SCORE" && usl != "FELD_VISIT")
                services.element("USL_F", usl == "A09.19.001.002" ? "A09.19.001" : usl);
            // Such a date is no real day of service here, so it stops the run instead of being
            // printed.
            if (rawrecord::dateOf(date).year() == 2000)
                uncovered("a refused or missed examination", card);
            services.date("USL_DAT", date);
            services.date("USL_DAT_OUT", date);
            const QByteArray key = QByteArray(code.data(), qsizetype(code.size()));
            const auto list = b.services.find({1, key, s.clinicCode, department});
            const std::vector<Tariff> *rows = list == b.services.end() ? nullptr : &list->second;
            std::optional<qint64> found = firstPrice(rows, date, nullptr, card);
            // A price for the patient's sex takes precedence over the one found without regard to
            // sex; if there is none, the first result stands.
            if (const std::optional<qint64> bySex = firstPrice(rows, date, &sex, card))
                found = bySex;
            const qint64 price = found && !beforeStart ? *found : 0;
            servicesSum += price;
            services.amount("SUMV_USL", price);
            services.line("<USL_KRAT>1</USL_KRAT>");
            services.line("<USL_OSN>0</USL_OSN>");
            const bool external = performer != own;
            // 0 is the clinic itself, 1 another clinic within the case, 2 another clinic before
            // the case began.
            services.line(!external ? "<IS_EXT_USL>0</IS_EXT_USL>"
                          : beforeStart ? "<IS_EXT_USL>2</IS_EXT_USL>"
                                        : "<IS_EXT_USL>1</IS_EXT_USL>");
            if (external) {
                services.element("MO_ISP", view(performer));
                // The joined array is a temporary, which lives to the end of this call, long
                // enough for the view.
                services.element("MO_ISP_F", view("70" + performer));
            }
            services.element("USL_PRVS", prvs);
            services.element("USL_PRVS_V021", v021);
            const Doctor *doctor = doctorOf(doctorCode);
            services.line("<MR_USL_N>");
            services.line("<MR_N>1</MR_N>");
            services.element("PRVS", prvs);
            services.element("PRVS_V021", v021);
            services.element("CODE_MD", doctor ? view(doctor->snils) : Bytes());
            services.line("</MR_USL_N>");
            services.line("<USL_PR_NEP>0</USL_PR_NEP>");
            services.line({});
            services.line("</CLS_MUSL>");
        };
        for (size_t i = 0; i < std::size(kPrimary); ++i) {
            const ServiceRow &row = kPrimary[i];
            const unsigned at = SERVICES + unsigned(i) * kServiceColumns;
            const std::optional<qint64> date = c.maybe(at);
            // An empty date means the examination was not done and gives no block.
            if (!date)
                continue;
            // The clinic itself is the performer unless the card names another; both are
            // four-digit codes, so comparing them in service works.
            QByteArray performer = own;
            if (row.institution && !c.null(at + 2))
                performer = code4(QByteArray::number(c.integer(at + 2)));
            const std::optional<qint64> doctorCode = c.maybe(at + 1);
            if (row.special == Special::Smear) {
                if (*begin < newRules)
                    continue;
                // One smear date can give two blocks, one for each of these filled columns, with
                // the same doctor. The rows are found by their places 14 and 15 in kPrimary, so
                // reordering that table means changing these numbers.
                if (!c.null(SERVICES + 14 * kServiceColumns))  // AKUSHER
                    service(performer, row.code, *date, "207", "207", doctorCode);
                if (!c.null(SERVICES + 15 * kServiceColumns))  // AKUSHER2
                    service(performer, row.code, *date, "8", "2", doctorCode);
                continue;
            }
            service(performer, row.code, *date, row.prvs, row.v021, doctorCode);
            // One date of this row gives a second service with its own tariff, which is how three
            // examinations become four services.
            if (row.special == Special::SecondEkg)
                service(performer, "A05.10.006 ДД", *date, row.prvs, row.v021, doctorCode);
        }
        // The case's tariff, unless the card is paid by its services.
        qint64 amount = 0;
        // Both conditions must hold; then the sum of the services takes the place of the case
        // tariff.
        const bool byServices = c.integer(PROCENT1) >= 85 && c.integer(SHKOLA) >= 16;
        if (byServices) {
            amount = servicesSum;
        } else {
            const QDate b0 = rawrecord::dateOf(*begin), e0 = rawrecord::dateOf(*end);
            // Only a case that begins and ends on the same Saturday or Sunday counts as weekend;
            // one from Saturday to Sunday does not.
            const bool weekend = *begin == *end && b0.dayOfWeek() >= 6;
            // A difference of calendar years, whether or not the birthday has passed: born in May
            // 1970 and examined in March 2024 gives 54. Ages above 99 use the tariff of 99.
            const qint64 age = qMin(e0.year() - rawrecord::dateOf(*birthday).year(), 99);
            const auto list = b.cases.find({1, sex, age, department, weekend ? 1 : 2});
            // The tariff in force on the last day counts. With none found the amount is 0 and the
            // card is left out below.
            amount = firstPrice(list == b.cases.end() ? nullptr : &list->second, *end, nullptr, card).value_or(0);
        }
        total += amount;
        if (amount <= 0)
            return;  // the registry lists the card in its protocol instead

        // From here on the record goes straight into the file's buffer. A stop further down leaves
        // no half record behind, because the file is opened only after the last card.
        out.line("<ZAP>");
        out.number("CODE_STR", record);
        out.line("<PR_NOV>0</PR_NOV>");
        // The policy.
        out.line("<PACIENT>");
        out.line("<DPFS>");
        const Bytes series = c.text(POLSER), policy = c.text(POLNUM);
        // A series of six zeros counts as no series.
        out.element("SPOLIS", series == "000000" ? Bytes() : series);
        out.element("NPOLIS", policy);
        const Bytes enp = c.text(ENP);
        // A 16-character policy number also serves as the ENP when that field is empty.
        out.element("ENP", enp.empty() && policy.size() == 16 ? policy : enp);
        if (c.integer(SMO) >= 100)
            uncovered("another territory's policy", card);
        out.line("</DPFS>");
        // The person.
        out.line("<PERS>");
        out.number("ID_PAC", c.integer(IDP));
        out.line("<NOVOR>0</NOVOR>");
        const Bytes last = c.text(LAST_NAME), first = c.text(FIRST_NAME), middle = c.text(MIDDLE_NAME);
        for (const Bytes part : {last, first, middle, c.text(KIN_LAST_NAME), c.text(KIN_FIRST_NAME),
                                 c.text(KIN_MIDDLE_NAME)})
            if (isNone(part))
                uncovered("a name written \"НЕТ\"", card);
        out.element("FAM", last);
        out.element("IM", first);
        out.element("OT", middle);
        // A value that is neither of the two is written as it stands, and an empty one gives an
        // empty line.
        out.element("W", gender == "Мужской" ? Bytes("1") : gender == "Женский" ? Bytes("2") : gender);
        out.date("DR", birthday);
        out.element("MR", c.text(MR));
        if (!c.null(DOCUMENT_NUMBER))
            uncovered("an identity document", card);
        const Bytes snils = trimmed(c.text(SNILS_KOD));
        // A leading dash means that no digits were entered into the mask.
        if (!snils.empty() && snils.front() == '-') {
            out.line({});
        } else {
            // substr throws when it starts past the end, so a short number yields empty pieces
            // instead.
            const auto mid = [&](size_t from, size_t n) {
                return from < snils.size() ? snils.substr(from, n) : Bytes();
            };
            std::string plain;
            // The pieces skip the separators at places 3, 7 and 11: "112-233-445 95" becomes
            // "11223344595".
            for (const Bytes piece : {mid(0, 3), mid(4, 3), mid(8, 3), mid(12, 2)})
                plain += piece;
            out.element("SNILS", plain);
        }
        if (c.integer(COMPANY_KOD) >= 100)
            uncovered("another territory's insurer", card);
        out.line("</PERS>");
        // The social classes.
        out.line("<PACIENT_TO>");
        out.line("<CLS_PAC>");
        if (c.null(SOCIAL_STATUS_KOD))
            uncovered("a patient without a social status", card);
        const qint64 status = c.integer(SOCIAL_STATUS_KOD);
        out.number("SPR_SOC", status > 103 ? 1 : status);
        const qint64 privilege = c.integer(IDPF);
        out.number("SPR_LGT", privilege > 116 ? 29 : privilege);
        const qint64 invalid = c.integer(INVALID_KOD);
        // Codes 1 to 3 and 4 to 6 carry the same three groups: 5 gives (5 - 1) % 3 + 1 = 2. The
        // first three differ in PR_INV_PERV below, which is 1 for them.
        out.number("SPR_INVLD", invalid >= 1 && invalid <= 6 ? (invalid - 1) % 3 + 1 : 0);
        out.number("PR_INV_PERV", invalid >= 1 && invalid <= 3 ? 1 : 0);
        out.line("</CLS_PAC>");
        out.line("</PACIENT_TO>");
        out.line("</PACIENT>");
        // The case.
        out.line("<SLUCH>");
        out.guid("ID_SL");
        out.line("<SL_COM>");
        out.date("DATE_1", begin);
        out.date("DATE_2", end);
        // Both end days count: 4 to 6 March is 3 days.
        out.number("DLIT", *end - *begin + 1);
        out.number("NHISTORY", card);
        out.line("<USL_OK>3</USL_OK>");
        out.line("<VID_MP>1</VID_MP>");
        const qint64 g = c.integer(GR_ZDR);
        // Groups 31 and 32 have results of their own; the others are shifted by a constant that
        // depends on the stage, so group 1 gives 360 in the second stage and 317 in the first.
        if (stage == 2)
            out.number("RSLT", g == 31 ? 365 : g == 32 ? 366 : g + 359);
        else
            out.number("RSLT", g == 31 ? 363 : g == 32 ? 364 : g + 316);
        out.line("<FOR_POM>3</FOR_POM>");
        const std::optional<qint64> doctorCode = c.maybe(DOCTOR);
        const Doctor *doctor = doctorOf(doctorCode);
        // Here a missing value drops the line altogether, unlike element, which would leave an
        // empty one.
        if (doctor && !doctor->okato.isEmpty())
            out.element("OKATO_MP", view(doctor->okato));
        // The code is written even when the book has no such doctor; the SNILS line after it is
        // then empty.
        out.maybeNumber("KODVR", doctorCode);
        out.element("VR_SNILS", doctor ? view(doctor->snils) : Bytes());
        out.line("<PR_REAB>0</PR_REAB>");
        out.line("<REAB1ET>0</REAB1ET>");
        // Dispensary observation.
        const Bytes mkb1 = c.text(MKB1), mkb2 = c.text(MKB2), mkb3 = c.text(MKB3);
        if (!mkb1.empty()) {
            if (c.integer(DU1) == 1)
                uncovered("a dispensary observation", card);
            out.line("<PR_DN>0</PR_DN>");
        }
        const bool secondObserved = !mkb2.empty() && c.integer(DU2) == 1;
        if (secondObserved)
            uncovered("a dispensary observation", card);
        out.line("<PR_DN_2>0</PR_DN_2>");
        out.line("<AMB_GR_DN>0</AMB_GR_DN>");
        out.line("<IDSP>30</IDSP>");
        out.line("<PR_DS_ONK>0</PR_DS_ONK>");
        out.line("<SLUCH_STM>");
        out.amount("SUMMAF", amount);
        out.amount("SUMMAV", amount);
        // The amount stands in exactly one of these two, according to whether the case tariff or
        // the services paid for the card.
        out.amount("SUMMAE", byServices ? 0 : amount);
        out.amount("SUMMAU", byServices ? amount : 0);
        out.line("<SUMMAM>0</SUMMAM>");
        out.line("<SUMMAD>0</SUMMAD>");
        out.line("</SLUCH_STM>");
        // The diagnoses.
        out.line("<CLS_MKB>");
        out.element("MKB", mkb1);
        out.line("<MKB_TYPE>1</MKB_TYPE>");
        Diagnosis diagnosis;
        if (!c.null(IDV)) {
            // Trimmed as in readBooks, otherwise a padded code would miss its entry.
            const auto it = b.diagnoses.find({c.integer(IDV), bytes(trimmedRight(mkb1))});
            if (it != b.diagnoses.end()) {
                if (it->second.ambiguous)
                    uncovered("two rows of one diagnosis of a visit", card);
                diagnosis = it->second;
            }
        }
        // A null compares unequal to 1 and so counts as not revealed.
        out.number("MKB_PR", diagnosis.revealed == 1 ? 1 : 0);
        const qint64 caseKind = diagnosis.caseKind.value_or(0);
        // A code beginning with Z gives 3 whatever the kind. Otherwise kind 3 gives 2, kind 0 or
        // none gives 1, and the rest give 3.
        out.number("C_ZAB", mkb1.starts_with('Z') ? 3 : caseKind == 3 ? 2 : caseKind == 0 ? 1 : 3);
        out.line("</CLS_MKB>");
        for (const Bytes other : {mkb2, mkb3})
            if (!other.empty()) {
                out.line("<CLS_MKB>");
                out.element("MKB", other);
                out.line("<MKB_TYPE>2</MKB_TYPE>");
                out.line("<MKB_PR>0</MKB_PR>");
                out.line("</CLS_MKB>");
            }
        // The blocks prepared above go in here, after the diagnoses, in the order the file
        // requires.
        out.b += services.b;
        // Three characters are enough to compare as text: D47.1 becomes "D47" and falls in the
        // range, D48 does not.
        const Bytes three = mkb1.substr(0, std::min<size_t>(3, mkb1.size()));
        if (mkb1.starts_with('C') || mkb1.starts_with("D0") || (three >= "D45" && three < "D48"))
            uncovered("a suspected cancer", card);
        out.line("<P_CEL>2.2</P_CEL>");
        out.line("</SL_COM>");
        // The examination.
        out.line("<SL_DD>");
        out.line("<DD_TYPE>3</DD_TYPE>");
        out.line("<DD_STAGE>1</DD_STAGE>");
        out.number("DD_OTDEL", department);
        const qint64 notDone = c.integer(PRICH_NEP);
        out.number("DD_PR_NEP", notDone);
        const std::optional<qint64> advice = c.maybe(REZ_DISP);
        // Advice 3, 7 and 8 is written as 1 and other values unchanged; null stays an empty line.
        out.maybeNumber("DD_REK_DISP", advice == 7 || advice == 3 || advice == 8 ? std::optional<qint64>(1) : advice);
        out.line("<DD_GR_FIZ>0</DD_GR_FIZ>");
        out.number("DD_PR_MBR", c.integer(MBR) == 1 ? 1 : 0);
        out.number("DD_PR_PERV", c.integer(PRIVIT) == 1 ? 1 : 0);
        out.element("IDDOKT", doctor ? view(doctor->snils) : Bytes());
        // The health group as stored, in contrast to RSLT above, which carries the converted code.
        out.maybeNumber("RSLT_D", c.maybe(GR_ZDR));
        out.line("</SL_DD>");
        out.line("</SLUCH>");
        out.line("</ZAP>");
    });
    t.commit();
    // Checked before the file is opened, so an empty selection leaves no file.
    if (cards == 0)
        qFatal("no card selected");

    // The head, its total known now, and the file written whole.
    Lines head;
    head.line("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    head.line("<ZL_LIST>");
    head.line("<ZGLV>");
    head.line("<VERSION>4.24</VERSION>");
    head.date("DATA", days(s.today));
    head.element("FILENAME", view(name));
    head.element("CONTACT", view(s.contact));
    head.line("</ZGLV>");
    head.line("<SCHET>");
    head.element("CODE_MO", view(own));
    head.line("<MO_PODR>0000</MO_PODR>");
    head.element("SMO_PLAT", view(s.insurer));
    head.number("YEAR", s.finish.year());
    head.number("MONTH", s.finish.month());
    head.line("<SCHET_BUHG>");
    head.line("<NSCHET>1</NSCHET>");
    head.date("DSCHET", days(s.today));
    // The total covers the listed cards and, unlike the cards' own amounts, has two fixed
    // decimals.
    const std::string sum = totalText(total);
    head.element("SCH_SUMMA", sum);
    head.line("</SCHET_BUHG>");
    head.element("SCH_SUMMAV", sum);
    // The closing tags go behind the last record in out, so that head and out written one after
    // the other make the whole document.
    out.line("</SCHET>");
    out.line("</ZL_LIST>");

    const QString path = QDir(folder).filePath(QString::fromLatin1(name + ".xml"));
    // Written under a temporary name and given the final one only when both parts are complete, so
    // a stop midway leaves no cut-off registry under the real name.
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(head.b.data(), qint64(head.b.size())) != qint64(head.b.size())
        || file.write(out.b.data(), qint64(out.b.size())) != qint64(out.b.size()))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    rawrecord::putInPlace(file, path);
    // Hands the buffer back with its capacity for the next call; out is left with the emptied
    // string.
    kept.swap(out.b);
    if (fileName)
        *fileName = QString::fromLatin1(name + ".xml");
    return cards;
}

} // namespace exampeer
