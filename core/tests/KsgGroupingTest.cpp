// KSG grouping against a main database built from the schema: the rule
// scans, year windows, coefficients and the pure code-list routines.
#include "core/KsgGrouping.h"
#include "core/qelCommon.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cctype>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using platform::db::Numeric;
using platform::db::testing::RowBuilder;

namespace {

// Null and empty strings both count as empty here, so a field left at its default in Rule reaches
// the database as NULL and not as a zero-length text.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// One KSG2COMB rule; empty texts are stored as NULL.
struct Rule
{
    // The fields are filled by designated initialisers, which must follow the declaration order,
    // so moving a field breaks the rule lists below. A rule that names only a group and a code
    // fits both sexes, ages 0 to 150 and condition 1.
    QString ksg{};
    QString mkb1{};
    QString mkb2{};
    QString usl{};
    QString schm{};
    QString t2{};
    // The default band 0 to 150 is what the cases call an all-ages row. Setting y2 to 0 shrinks it
    // to age 0, so a patient of 40 can then match only through something else, such as the
    // accompanying diagnosis, the scheme or the day band.
    int y1 = 0;
    int y2 = 150;
    // Day band for patients whose age in years is unknown (-1 in the cases). An upper bound of 0
    // does not mean the same everywhere: with d1 = 1 the service-only scan accepts day 200, while
    // the scan by diagnosis and service rejects day 10.
    int d1 = 0;
    int d2 = 0;
    int pol = 0;
    int tipr = 0;
    int v006 = 1;
    // Age category as text, matched together with the accompanying diagnosis. For a patient of 40
    // the category is 6, so the row with "6" is taken and the row with "5" is passed over.
    QString vzrGrp{};
    int dlit1 = 0;
    int dlit2 = 999;
    // The default start lies inside the 2024 window and the invalid end date is stored as NULL, so
    // a plain rule is visible for year "24" and hidden for "23". A 2023 rule must set both dates.
    QDate dat{2024, 1, 1};
    QDate datEnd{};
};

// The case handed to DetermineKSG.
struct Case
{
    QString diagnosis{};
    QString service{};
    QString accompanying{};
    // The defaults describe one consistent adult: 40 years and 14600 days, which is 40 times 365.
    // A case that tests the day bands has to set years to -1 as well, because a valid number of
    // years takes precedence over the days.
    int sex = 1;
    int years = 40;
    int days = 14600;
    int duration = 10;
    int condition = 1;
};

// Gives each database test its own schema-built database, known values in the global KSG settings
// and short helpers for filling the rule and coefficient tables.
class KsgGroupingTest : public platform::db::testing::DatabaseTest
{
protected:
    KsgGroupingTest() : DatabaseTest(QStringLiteral(VELLOR_SCRIPTM_PATH)) {}

    // The KSG settings are globals that outlive a test, so they are reset here to keep one test's
    // year or scheme from leaking into the next. The base set-up comes first because it prepares
    // the database.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        KsgTariffYear = QStringLiteral("24");
        KsgOperationScheme.clear();
        // The dash is a marker that the grouping code does not produce in these cases. Finding it
        // after a call shows that the call left the criterion kind alone.
        KsgCriterionKind = QStringLiteral("-");
    }

    // Inserts one row per call. The order of calls matters to callers, since some scans stop at
    // the first decisive row or keep the last suitable one.
    void addRule(const Rule &r)
    {
        RowBuilder(db, "KSG2COMB")
            .set("KSG", r.ksg)
            .set("MKB1", textOrNull(r.mkb1))
            .set("MKB2", textOrNull(r.mkb2))
            .set("USL", textOrNull(r.usl))
            .set("SCHM", textOrNull(r.schm))
            .set("T2_MKB1", textOrNull(r.t2))
            .set("Y1", r.y1)
            .set("Y2", r.y2)
            .set("D1", r.d1)
            .set("D2", r.d2)
            .set("POL", r.pol)
            .set("TIPR", r.tipr)
            .set("V006", r.v006)
            .set("VZR_GRP", textOrNull(r.vzrGrp))
            .set("DLIT1", r.dlit1)
            .set("DLIT2", r.dlit2)
            .set("DAT", r.dat)
            .set("DAT_END", r.datEnd.isValid() ? QVariant(r.datEnd) : QVariant())
            .insert();
    }

    // The coefficient is passed as an unscaled integer with its scale, so Numeric(1500, 3) stands
    // for 1.500. An empty second service is stored as NULL and marks a row for a single service;
    // the excluded groups are one comma-separated text.
    void addCoefficient(const QString &usl, const QString &usl2, int wid, Numeric ksk,
                        const QString &excluded = {})
    {
        RowBuilder(db, "KSGKSK")
            .set("USL", usl)
            .set("USL2", textOrNull(usl2))
            .set("WID", wid)
            .set("KSK", QVariant::fromValue(ksk))
            .set("KSG_ISKL", textOrNull(excluded))
            .insert();
    }

    // Returns only the group. The criterion kind comes back through the global KsgCriterionKind,
    // so a test that cares about it must set the global before this call and read it afterwards.
    QString determine(const Case &c)
    {
        return KsgGrouping(db).DetermineKSG(c.diagnosis, c.service, c.accompanying, c.sex,
                                            c.years, c.days, c.duration, c.condition);
    }
};

// ---- Routines without the database ----------------------------------------

TEST(KsgCodeLists, ListsMatchByItemsAndRangesInOrdinalOrder)
{
    struct Row
    {
        const char *diagnoses;
        const char *services;
        const char *diagnosis;
        const char *service;
        bool expected;
    };
    // An empty list puts no condition on its code, and both lists must accept for a match. Range
    // ends are compared as plain strings: "C97.1" has "C97" as a prefix, so it sorts after it and
    // falls outside C00-C97, whereas "C50.1" sorts between "C50" and "C50.9".
    const Row rows[] = {
        {"", "", "C50.1", "A16.1", true},
        {"C00-C97", "", "C97.1", "", false},          // C97.1 lies above C97
        {"C00-C97", "", "C97", "", true},
        {" C50 - C50.9 ,", "", "C50.1", "", true},     // blanks and a closing comma
        {"C50-C50.9", "A16.1", "C50.1", "A16.2", false}, // service list misses
        {"C50-C50.9", "A16.1", "C50.1", "A16.1", true},
        {"", "A16.1, A16.2", "Z00", "A16.2", true},
        {"E11, I10", "", "I10", "", true},
        {"E11, I10", "", "I10.0", "", false},          // an item is a whole code
        {"C50-C50.9", "", "c50.1", "", false},         // case counts
    };
    for (const Row &r : rows)
        EXPECT_EQ(KsgGrouping::MatchKsgCodeLists(r.diagnoses, r.services, r.diagnosis, r.service),
                  r.expected)
            << r.diagnoses << " | " << r.services << " | " << r.diagnosis << " | " << r.service;
}

// The range checks depend on this order, so replacing it with a Unicode or locale-aware comparison
// would move codes in or out of a range.
TEST(KsgCodeLists, CodesCompareInCodePageByteOrder)
{
    EXPECT_LT(KsgGrouping::CompareCodes("C97", "C97.1"), 0);
    // Upper-case Latin letters have lower byte values than lower-case ones, so Z (0x5A) comes
    // before a (0x61) whatever digits follow.
    EXPECT_LT(KsgGrouping::CompareCodes("Z99", "a00"), 0);
    // 1251 puts Ё (0xA8) before А (0xC0) and ё (0xB8) before я (0xFF);
    // Unicode puts ё after я.
    EXPECT_LT(KsgGrouping::CompareCodes(QStringLiteral("ё"), QStringLiteral("я")), 0);
    EXPECT_EQ(KsgGrouping::CompareCodes("A16", "A16"), 0);
}

TEST(KsgPolytrauma, RegionsAndComplications)
{
    // The third code is the complication, although the field is called second. The first two give
    // the body regions.
    struct Row
    {
        const char *main;
        const char *first;
        const char *second;
        bool expected;
    };
    // A match needs a listed complication and either two different known regions or a main
    // diagnosis in T7. S06.5 with S27.1 gives T1 and T3, so J94.2 completes the match; S06.5 with
    // S06.1 gives T1 twice and fails whatever the complication.
    const Row rows[] = {
        {"S06.5", "S27.1", "J94.2", true},  // T1 and T3
        {"S06.5", "S27.1", "J94.0", false}, // not a complication
        {"T02.1", "", "N17", true},         // T7 alone
        {"S06.5", "S06.1", "J93", false},   // both T1
        {"S06.5", "", "J93", false},        // second region unknown
        {"S22.1", "S22.0", "J93", false},   // S22.1 is T2 (the later list), not T7
        {"S22.1", "S06.1", "T79.4", true},
        {"S38.1", "S37.1", "R57.1", false}, // S38.1 is T5 like S37.1
        {"S06.5", "T02.1", "J93", false},   // T7 counts for the main diagnosis only
    };
    for (const Row &r : rows)
        EXPECT_EQ(KsgGrouping::IsSeverePolytrauma(r.main, r.first, r.second), r.expected)
            << r.main << " " << r.first << " " << r.second;
}

TEST(KsgAgeCategory, YearsDecideWithinZeroTo150ElseDays)
{
    // The rows sit on both sides of each limit. Years 0 to 17 give 5 and 18 to 150 give 6. Outside
    // that span days 1 to 28 give 1, 29 to 90 give 2, 91 to 366 give 3, and other values give 0.
    // The first row has 20 days but also a valid age of 0 years, so the result is 5 and not the
    // newborn category.
    const std::vector<std::tuple<int, int, int>> rows = {
        {0, 20, 5},    {17, 6300, 5}, {18, 6600, 6}, {150, 0, 6},
        {-1, 1, 1},    {-1, 28, 1},   {-1, 29, 2},   {-1, 90, 2},
        {-1, 91, 3},   {-1, 366, 3},  {-1, 367, 0},  {151, 0, 0},
    };
    for (const auto &[years, days, category] : rows)
        EXPECT_EQ(KsgGrouping::AgeCategory(years, days), category) << years << "/" << days;
}

TEST(KsgYear, OtherYearsBuildNoQuery)
{
    // Never connected: any query would fail with a database error.
    platform::db::Connection offline;
    // One object serves all the tags, which works because the tariff year is read from the global
    // at each call and not kept from construction.
    KsgGrouping grouping(offline);
    for (const char *tag : {"25", "22", ""}) {
        KsgTariffYear = QString::fromLatin1(tag);
        // The exception is caught by hand because its message is checked too. A database error
        // would not match this handler and would fail the test, which is how an early query would
        // show up.
        try {
            grouping.DetermineKSG("I21.0", "", "", 1, 60, 0, 10, 1);
            FAIL() << "no error for year " << tag;
        } catch (const KsgYearNotSupported &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Нет правил группировки КСГ для года %1").arg(tag));
        }
        // The search by scheme has to apply the same year check before it touches the connection.
        EXPECT_THROW(grouping.FindKsgByScheme("C50.1", "", "sh0001", 1), KsgYearNotSupported);
    }
}

// The year is a supported one here, so the result cannot come from the year check. The last
// argument, condition 2, selects the fixed group; with condition 1 the same service goes through
// the rule table, as the first case of the parameterised list shows.
TEST(KsgYear, EmbryoTransferInDayHospitalNeedsNoQuery)
{
    platform::db::Connection offline;
    KsgTariffYear = QStringLiteral("23");
    // Starting from "T" makes the later check for "S" meaningful, since it proves that the
    // shortcut writes the kind even though it skips the rule scan.
    KsgCriterionKind = QStringLiteral("T");
    EXPECT_EQ(KsgGrouping(offline).DetermineKSG("", "A16.20.037", "", 2, 30, 0, 1, 2),
              QStringLiteral("ds02.006"));
    EXPECT_EQ(KsgCriterionKind, QStringLiteral("S"));
}

// ---- Coefficients and wage share ----------------------------------------------

TEST_F(KsgGroupingTest, CoefficientFromTableExclusionsAndOverrides)
{
    // The four rows cover a single service with excluded groups, a pair sharing its first service
    // with that row, a pair whose first service has no row of its own, and a service with an age
    // limit.
    addCoefficient("A16.1", "", 1, Numeric(1500, 3), "st01.001,st02.002");
    addCoefficient("A16.1", "A16.2", 1, Numeric(2250, 3));
    addCoefficient("A17", "A18", 1, Numeric(3000, 3));
    addCoefficient("B01.007.001", "", 1, Numeric(900, 3));

    struct Row
    {
        const char *accompanying;
        const char *service;
        const char *second;
        const char *group;
        int years;
        int careKind;
        qint64 expected; // thousandths
    };
    // The result is built in steps: table value, then exclusion, then overrides. For A16.1 and
    // st02.002 the table gives 1.500 and the exclusion turns it into 0, yet accompanying E11.9
    // still yields 0.600. Swapping the last two steps would lose that value. A lookup that finds
    // nothing gives 0 and not an error.
    const Row rows[] = {
        {"", "A16.1", "", "st05.001", 40, 1, 1500},
        {"", "A16.1", "", "st05.001", 10, 1, 200},       // children: 0.2 whatever the table
        {"", "A16.1", "", "st02.002", 40, 1, 0},         // group excluded by KSG_ISKL
        {"E11.9", "A16.1", "", "st02.002", 40, 1, 600},  // override after the exclusion
        {"E11.91", "A16.1", "", "st05.001", 40, 1, 1500},// above E11.9
        {"B23.0", "", "", "st05.001", 40, 1, 600},
        {"C91.1", "", "", "st05.001", 40, 1, 600},
        {"G80.9", "", "", "st05.001", 40, 1, 600},
        {"", "A16.1", "", "st05.001", 40, 2, 0},         // other care kind
        {"", "A16.1", "A16.2", "st05.001", 40, 1, 2250}, // pair of services
        {"", "A17", "", "st05.001", 40, 1, 0},           // a pair row does not count alone
        {"", "B01.007.001", "", "st05.001", 75, 1, 200},
        {"", "B01.007.001", "", "st05.001", 74, 1, 900},
        {"", "A99", "", "", 40, 1, 0},
    };
    KsgGrouping grouping(db);
    for (const Row &r : rows) {
        // The main diagnosis stays the same for all rows, so differences in the result come from
        // the accompanying diagnosis, services, group, age and care kind.
        const Numeric k = grouping.GetKsgCoefficient("I21.0", r.accompanying, r.service, r.second,
                                                     r.group, r.years, r.careKind);
        EXPECT_EQ(k, Numeric(r.expected, 3))
            << r.accompanying << " " << r.service << "+" << r.second << " " << r.group
            << " age " << r.years << " -> " << k.toString().toStdString();
    }
}

TEST_F(KsgGroupingTest, WageShareIsExactAndZeroWhenMissing)
{
    // Stored with four decimals, so 6234 stands for 0.6234. Building the expected value from
    // integers keeps binary floating point out of the comparison.
    RowBuilder(db, "KSGDZP").set("KSG", "st01.001").set("DZP", QVariant::fromValue(Numeric(6234, 4))).insert();
    KsgGrouping grouping(db);
    EXPECT_EQ(grouping.GetKsgWageShare("st01.001"), Numeric(6234, 4));
    EXPECT_EQ(grouping.GetKsgWageShare("st01.002"), Numeric(0, 4));
}

// ---- Nomenclature code ------------------------------------------------------------

TEST_F(KsgGroupingTest, NomenclatureCodeTriesShortenedForms)
{
    for (const char *code : {"B01.001.001.001", "B02.002.002", "A16.20.001", "A11.11.111"})
        RowBuilder(db, "V001").set("SCODE", code).set("REL", 1).insert();
    // This row exists but is inactive for the lookup, which lets the test tell a missing code from
    // one that is present with REL 0.
    RowBuilder(db, "V001").set("SCODE", "A16.20.002").set("REL", 0).insert();

    struct Row
    {
        const char *service;
        const char *expected;
    };
    const Row rows[] = {
        {"A11.11.111", "A11.11.111"},         // whole code first
        {"B01.001.001.001.99", "B01.001.001.001"}, // 18 characters: 15 found
        {"B02.002.002.0001", "B02.002.002"},       // 15 missing, then 11
        {"A16.20.0011", "A16.20.001"},             // 11 characters: only 10 tried
        {"A16.20.0021", ""},                       // REL 0 does not count
        {"C16.20.0011", ""},                       // no shortening for other letters
        {"B02.002.002", "B02.002.002"},
    };
    KsgGrouping grouping(db);
    for (const Row &r : rows)
        EXPECT_EQ(grouping.FindNomenclatureServiceCode(r.service), QString(r.expected)) << r.service;
}

TEST_F(KsgGroupingTest, NomenclatureCodeOfElevenCharacterBTriesNoPrefix)
{
    // The stored code is exactly the first ten characters of the one looked up. An empty result
    // therefore shows that the ten-character step is not applied to B codes.
    RowBuilder(db, "V001").set("SCODE", "B01.001.00").set("REL", 1).insert();
    EXPECT_EQ(KsgGrouping(db).FindNomenclatureServiceCode("B01.001.001"), QString());
}

// ---- Scheme groups -----------------------------------------------------------------

TEST_F(KsgGroupingTest, SchemeGroupTakesTheNarrowestDiagnosisRangeInTheWindow)
{
    // The wide and the narrow range share one scheme, so C50.1 fits both and the choice between
    // them is put to the test. The wide one goes in first.
    addRule({.ksg = "st19.001", .mkb1 = "C00", .mkb2 = "C97", .schm = "sh0001"});
    addRule({.ksg = "st19.002", .mkb1 = "C50", .mkb2 = "C50.9", .schm = "sh0001"});
    // Same range and scheme as the row before it, apart from the condition of care, so only the
    // last argument of the search can tell them apart.
    addRule({.ksg = "st19.009", .mkb1 = "C50", .mkb2 = "C50.9", .schm = "sh0001", .v006 = 2});
    // Visible in neither year: it starts before 2024, and without an end date it does not qualify
    // for 2023 either. If a window check were loosened, this row would compete with the expected
    // ones.
    addRule({.ksg = "st19.099", .mkb1 = "C50", .mkb2 = "C50.9", .schm = "sh0001",
             .dat = QDate(2023, 12, 1)});
    // Has no diagnosis range at all and can be reached only through its scheme and service.
    addRule({.ksg = "st37.001", .usl = "B05.1", .schm = "ykur1"});
    addRule({.ksg = "st19.023", .mkb1 = "C50", .mkb2 = "C50.9", .schm = "sh0001",
             .dat = QDate(2023, 9, 1), .datEnd = QDate(2023, 12, 31)});

    KsgGrouping grouping(db);
    EXPECT_EQ(grouping.FindKsgByScheme("C50.1", "", "sh0001", 1), QString("st19.002"));
    // C60 lies above C50.9 but below C97, so only the wide range is left.
    EXPECT_EQ(grouping.FindKsgByScheme("C60", "", "sh0001", 1), QString("st19.001"));
    EXPECT_EQ(grouping.FindKsgByScheme("C97.1", "", "sh0001", 1), QString());
    EXPECT_EQ(grouping.FindKsgByScheme("C50.1", "", "sh0001", 2), QString("st19.009"));
    // The diagnosis Z00 plays no part here. The service decides, and the next check with B05.2
    // confirms that it has to match.
    EXPECT_EQ(grouping.FindKsgByScheme("Z00", "B05.1", "ykur1", 1), QString("st37.001"));
    EXPECT_EQ(grouping.FindKsgByScheme("Z00", "B05.2", "ykur1", 1), QString());

    // The same object is used again after the switch, so the next calls must pick up the new year
    // and hide the 2024 rows.
    KsgTariffYear = QStringLiteral("23");
    // The row that starts in September and ends on 31 December 2023 is the only one that satisfies
    // the 2023 window.
    EXPECT_EQ(grouping.FindKsgByScheme("C50.1", "", "sh0001", 1), QString("st19.023"));
    // "ykur" selects by service in 2024 only.
    EXPECT_EQ(grouping.FindKsgByScheme("C50.1", "B05.1", "ykur1", 1), QString());
}

// ---- DetermineKSG ------------------------------------------------------------------

struct GroupingCase
{
    // Serves both as the text printed on failure and as the source of the generated test name, so
    // it must remain unique after punctuation has been replaced.
    const char *name;
    std::vector<Rule> rules; // inserted in this order (the server's scan order)
    Case input;
    QString expected{};
    // In these cases "S" goes with a group found through the service and "T" with one found
    // through the diagnosis. A case that expects no group expects a dash, but a dash does not
    // imply an empty result: the covid groups and the operation scheme return a group without
    // writing the kind.
    QString kind;            // KsgCriterionKind afterwards ("-" untouched)
    QString year = QStringLiteral("24");
    QString operationScheme{};
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// GroupingCase. Without it a failure would print the raw bytes of the structure.
void PrintTo(const GroupingCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case gets a fresh database: the scans follow the server's row order,
// which is the insertion order only in a table never deleted from.
const std::vector<GroupingCase> &groupingCases()
{
    // Many cases turn on which row ends a scan. With rows 010 (all ages), 011 (sex 2) and 012 (all
    // ages), a patient of sex 2 stops at 011, while one of sex 1 passes it and keeps 012, the last
    // suitable row. Scans by diagnosis go by ascending MKB1 instead: C00 is read before C50
    // although it was inserted later, so for C50.1 the narrower row replaces the wider one.
    // Reordering the rules inside a case can therefore change its expected group.
    static const std::vector<GroupingCase> cases = {
        {"embryo transfer at 24-hour care groups normally",
         {{.ksg = "st16.001", .usl = "A16.20.037"}},
         {.service = "A16.20.037"}, "st16.001", "S"},
        {"service without rules in the window is ignored: diagnosis scan",
         {{.ksg = "st05.001", .usl = "A16.1", .dat = QDate(2023, 1, 1)},
          {.ksg = "st27.001", .mkb1 = "I20", .mkb2 = "I25.9"}},
         {.diagnosis = "I21.0", .service = "A16.1"}, "st27.001", "T"},
        {"service without rules and no diagnosis gives nothing",
         {{.ksg = "st05.001", .usl = "A16.1", .dat = QDate(2023, 1, 1)}},
         {.service = "A16.1"}, "", "-"},
        {"covid pneumonia, adult",
         {}, {.diagnosis = "B97.2", .accompanying = "U07.1", .years = 40}, "st12.008.1", "-"},
        {"covid pneumonia, child",
         {}, {.diagnosis = "B97.2", .accompanying = "U07.1", .years = 5}, "st12.009.1", "-"},
        {"covid pneumonia, age unknown",
         {}, {.diagnosis = "B97.2", .accompanying = "U07.1", .years = -1, .days = 400}, "", "-"},
        {"service alone: all-ages row taken, later sex row stops",
         {{.ksg = "st01.010", .usl = "A16.1"},
          {.ksg = "st01.011", .usl = "A16.1", .pol = 2},
          {.ksg = "st01.012", .usl = "A16.1"}},
         {.service = "A16.1", .sex = 2}, "st01.011", "S"},
        {"service alone: no sex match keeps the last all-ages row",
         {{.ksg = "st01.010", .usl = "A16.1"},
          {.ksg = "st01.011", .usl = "A16.1", .pol = 2},
          {.ksg = "st01.012", .usl = "A16.1"}},
         {.service = "A16.1", .sex = 1}, "st01.012", "S"},
        {"service alone: a bounded age row stops the scan",
         {{.ksg = "st01.020", .usl = "A16.1", .y1 = 18, .y2 = 150},
          {.ksg = "st01.021", .usl = "A16.1"}},
         {.service = "A16.1"}, "st01.020", "S"},
        {"service alone: accompanying diagnosis criterion stops at once",
         {{.ksg = "st01.030", .usl = "A16.1", .t2 = "E11.9", .y2 = 0},
          {.ksg = "st01.031", .usl = "A16.1", .y1 = 18}},
         {.service = "A16.1", .accompanying = "E11.9"}, "st01.030", "S"},
        {"service alone: newborn by days, D2 0 reads as 360",
         {{.ksg = "st17.001", .usl = "A16.1", .y2 = 0, .d1 = 1}},
         {.service = "A16.1", .years = -1, .days = 200}, "st17.001", "S"},
        {"service alone: duration outside DLIT band",
         {{.ksg = "st01.040", .usl = "A16.1", .dlit1 = 0, .dlit2 = 3}},
         {.service = "A16.1", .duration = 10}, "", "-"},
        {"service alone with operation scheme: first scheme row, kind untouched",
         {{.ksg = "st01.050", .usl = "A16.1"},
          {.ksg = "st01.051", .usl = "A16.1", .schm = "sh9", .y2 = 0}},
         {.service = "A16.1"}, "st01.051", "-", "24", "sh9"},
        {"diagnosis: ranges in ascending MKB1, later wider match replaced by narrower",
         {{.ksg = "st19.102", .mkb1 = "C50", .mkb2 = "C50.9"},
          {.ksg = "st19.101", .mkb1 = "C00", .mkb2 = "C97"}},
         {.diagnosis = "C50.1"}, "st19.102", "T"},
        {"diagnosis: C97.1 is outside C00-C97",
         {{.ksg = "st19.101", .mkb1 = "C00", .mkb2 = "C97"}},
         {.diagnosis = "C97.1"}, "", "-"},
        {"diagnosis: accompanying criterion for all ages stops",
         {{.ksg = "st04.001", .mkb1 = "K80", .mkb2 = "K80.9", .t2 = "E11.9"},
          {.ksg = "st04.002", .mkb1 = "K80", .mkb2 = "K80.9"}},
         {.diagnosis = "K80.1", .accompanying = "E11.9"}, "st04.001", "T"},
        {"diagnosis: accompanying criterion by age category",
         {{.ksg = "st04.011", .mkb1 = "K80", .mkb2 = "K80.9", .t2 = "E11.9", .y2 = 17,
           .vzrGrp = "5"},
          {.ksg = "st04.012", .mkb1 = "K80", .mkb2 = "K80.9", .t2 = "E11.9", .y1 = 18,
           .vzrGrp = "6"}},
         {.diagnosis = "K80.1", .accompanying = "E11.9"}, "st04.012", "T"},
        {"diagnosis: criterion rows are skipped without the accompanying diagnosis",
         {{.ksg = "st04.001", .mkb1 = "K80", .mkb2 = "K80.9", .t2 = "E11.9"}},
         {.diagnosis = "K80.1"}, "", "-"},
        {"diagnosis: sex row stops the scan",
         {{.ksg = "st02.001", .mkb1 = "N70", .mkb2 = "N77", .pol = 2},
          {.ksg = "st02.002", .mkb1 = "N71", .mkb2 = "N77"}},
         {.diagnosis = "N72", .sex = 2}, "st02.001", "T"},
        {"diagnosis: row of the other sex is still taken by the age band",
         {{.ksg = "st02.001", .mkb1 = "N70", .mkb2 = "N77", .pol = 2}},
         {.diagnosis = "N72", .sex = 1}, "st02.001", "T"},
        {"diagnosis: newborn day band stops",
         {{.ksg = "st17.002", .mkb1 = "P00", .mkb2 = "P96", .y2 = 0, .d1 = 1, .d2 = 28},
          {.ksg = "st17.003", .mkb1 = "P00", .mkb2 = "P96", .y2 = 0, .d1 = 29, .d2 = 90}},
         {.diagnosis = "P07.1", .years = -1, .days = 10}, "st17.002", "T"},
        {"diagnosis: duration band applies in 2024",
         {{.ksg = "st27.010", .mkb1 = "I20", .mkb2 = "I25.9", .dlit1 = 0, .dlit2 = 3}},
         {.diagnosis = "I21.0", .duration = 10}, "", "-"},
        {"diagnosis: duration band ignored in 2023",
         {{.ksg = "st27.010", .mkb1 = "I20", .mkb2 = "I25.9", .dlit1 = 0, .dlit2 = 3,
           .dat = QDate(2023, 9, 1), .datEnd = QDate(2023, 12, 31)}},
         {.diagnosis = "I21.0", .duration = 10}, "st27.010", "T", "23"},
        {"window of 2023 hides 2024 rules",
         {{.ksg = "st27.001", .mkb1 = "I20", .mkb2 = "I25.9"}},
         {.diagnosis = "I21.0"}, "", "-", "23"},
        {"window of 2023 needs an end before 2024",
         {{.ksg = "st27.001", .mkb1 = "I20", .mkb2 = "I25.9", .dat = QDate(2023, 9, 1)}},
         {.diagnosis = "I21.0"}, "", "-", "23"},
        {"other condition of care",
         {{.ksg = "ds27.001", .mkb1 = "I20", .mkb2 = "I25.9", .v006 = 2}},
         {.diagnosis = "I21.0"}, "", "-"},
        {"diagnosis and service: all-ages row of the pair",
         {{.ksg = "st21.001", .mkb1 = "H25", .mkb2 = "H26.9"},
          {.ksg = "st21.005", .mkb1 = "H25", .mkb2 = "H26.9", .usl = "A16.26.093"}},
         {.diagnosis = "H25.1", .service = "A16.26.093"}, "st21.005", "S"},
        {"diagnosis and service: sex row stops",
         {{.ksg = "st21.005", .mkb1 = "H25", .mkb2 = "H26.9", .usl = "A16.26.093"},
          {.ksg = "st21.006", .mkb1 = "H25", .mkb2 = "H26.9", .usl = "A16.26.093", .pol = 1},
          {.ksg = "st21.007", .mkb1 = "H25", .mkb2 = "H26.9", .usl = "A16.26.093"}},
         {.diagnosis = "H25.1", .service = "A16.26.093"}, "st21.006", "S"},
        {"diagnosis and service: D2 0 with D1 set bounds the days at 0",
         {{.ksg = "st21.008", .mkb1 = "H25", .mkb2 = "H26.9", .usl = "A16.26.093", .y2 = 0,
           .d1 = 1}},
         {.diagnosis = "H25.1", .service = "A16.26.093", .years = -1, .days = 10}, "", "-"},
    };

    return cases;
}

// Joins the database fixture with the case parameter. GoogleTest creates a new fixture object for
// each parameter, so SetUp runs again before every case.
class DetermineKsg : public KsgGroupingTest, public ::testing::WithParamInterface<GroupingCase>
{
};

TEST_P(DetermineKsg, GroupAndCriterionKind)
{
    const GroupingCase &c = GetParam();
    // Rows go in exactly as listed, because the expected group may depend on that order.
    for (const Rule &rule : c.rules)
        addRule(rule);
    // These assignments must follow SetUp, which has already put the defaults in place, and
    // precede the call, which reads the globals.
    KsgTariffYear = c.year;
    KsgOperationScheme = c.operationScheme;
    KsgCriterionKind = QStringLiteral("-");
    // Both sides are converted to std::string so that a failure shows readable text. The call
    // happens inside this check, so the kind can be examined only after it.
    EXPECT_EQ(determine(c.input).toStdString(), c.expected.toStdString());
    EXPECT_EQ(KsgCriterionKind.toStdString(), c.kind.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, DetermineKsg, ::testing::ValuesIn(groupingCases()),
                         [](const ::testing::TestParamInfo<GroupingCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name and requires the names to be unique. "diagnosis:
                             // C97.1 is outside C00-C97" becomes
                             // "diagnosis__C97_1_is_outside_C00_C97", so two cases that differ
                             // only in punctuation would collide.
                             std::string name;
                             // The cast to unsigned char in the loop is needed because
                             // std::isalnum is undefined for negative values, which a plain char
                             // can hold for non-ASCII text.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
