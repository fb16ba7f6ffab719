// The stay card's case cost over small fixture books: the department
// tariff with its one-day and transfer rules, the group steps, the
// coefficients, the interruption factor, the years without rules and the
// shared values it leaves.
#include "core/KsgGrouping.h"
#include "core/KsgPricing.h"
#include "core/RegistryRules.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "hospital/CaseCost.h"

#include <gtest/gtest.h>

using hospital::CaseInput;

namespace {

TEST(CaseCostFormula, BothFormulasAndTheRounding)
{
    struct Row { double bst, kz, dzp, ktd, kus, kup, kck, cost; };
    // The share in dzp decides the formula. With 0.5 the 1.1 scales that half of the price alone:
    // 30000 × (0.5 + 0.5 × 1.1) = 31500. With 0 it scales the whole, supplement included: 30000 ×
    // 1.1 × (1 + 0.2) = 39600.
    const Row rows[] = {
        {30000, 1, 0.5, 1.1, 1, 1, 0, 31500.00},
        {30000, 1, 0, 1.1, 1, 1, 0.2, 39600.00},
    };
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(CaseCost(r.bst, r.ktd, r.kz, r.kus, r.kup, r.kck, r.dzp, 15), r.cost);
    // Both values are exact halves in binary, so the pair shows ties going to the even digit:
    // 10.125 falls to 10.12 and 10.375 rises to 10.38.
    EXPECT_EQ(RoundToDecimals(2, 10.125, 15), 10.12);
    EXPECT_EQ(RoundToDecimals(2, 10.375, 15), 10.38);
    // Noise past the 15th digit is dropped by the 15-digit form only.
    EXPECT_EQ(RoundToDecimals(2, 10.125000000000002, 15), 10.12);
    EXPECT_EQ(RoundToDecimals(2, 10.125000000000002), 10.13);
    EXPECT_EQ(hospital::CommaNumber(1.2), QStringLiteral("1,2"));
}

// Fills small tariff and grouping books before each test. Each helper inserts one row, and price()
// runs the grouping over them.
class CaseCostTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this test
        // the inserts below would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        start();
        department(1, 5, "Терапия", 0);
        department(2, 7, "Родильное", 32);
        department(3, 8, "Хирургия", 1);
        department(4, 99, "Приемное", 0);
        tariff(1, 5, 1000);
        tariff(2, 7, 700);
        tariff(3, 8, 800);
        tariff(4, 99, 200);
        // With a group coefficient of 1 these rates give 30000 × 1.1 × 0.8 = 26400, the full price
        // the group tests start from.
        rate("BST", "30000");
        rate("KTD", "1.1");
        rate("KUS", "0.8");
        for (const char *g : {"st10.001", "st10.002", "st02.099", "st01.001", "st02.001"})
            group(g, "1");
        // The two I10 rules meet at the turn of the year without a gap or an overlap, so a
        // discharge on either side matches one of them.
        rule("st10.001", "I10", "I10.9", QDate(2023, 9, 1), QDate(2023, 12, 31));
        rule("st10.002", "I10", "I10.9", QDate(2024, 1, 1));
        rule("st02.099", "O80", "O80.9", QDate(2024, 1, 1));
        rule("st01.001", "K35", "K35.9", QDate(2024, 1, 1));
        rule("st02.001", "O14", "O14.9", QDate(2024, 1, 1), {}, "sh01");
        row(QStringLiteral("KSGSCHM")).set(QStringLiteral("KOD"), QStringLiteral("sh01"))
            .set(QStringLiteral("DAYS"), QStringLiteral("5/21")).insert();
        // This value is shared by the program and outlives a test: LeavesTheSharedValues leaves a
        // score in it through a pricing call.
        KsgOperationScheme.clear();
    }

    // Tariffs refer to a department by kod, not by id.
    void department(int id, int kod, const char *name, int type)
    {
        row(QStringLiteral("OTDEL")).set(QStringLiteral("ID"), id).set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("NAME"), QString::fromUtf8(name)).set(QStringLiteral("PL_BOLN"), type).insert();
    }
    void tariff(int id, int otd, int price, int vmpGr = 0)
    {
        auto r = row(QStringLiteral("TARIF"));
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("OTD"), otd).set(QStringLiteral("WID"), 1)
            .set(QStringLiteral("DATEP"), QDate(2020, 1, 1)).set(QStringLiteral("PRICE"), price);
        if (vmpGr)
            r.set(QStringLiteral("VMP_GR"), vmpGr);
        r.insert();
    }
    void rate(const char *kind, const char *koef, int otd = 0)
    {
        row(QStringLiteral("KSGSPR")).set(QStringLiteral("VIDSP"), QString::fromLatin1(kind))
            .set(QStringLiteral("KOEF"), QString::fromLatin1(koef)).set(QStringLiteral("OTD"), otd)
            .set(QStringLiteral("DATEV"), QDate(2023, 1, 1)).insert();
    }
    void group(const char *code, const char *kp)
    {
        row(QStringLiteral("KSG")).set(QStringLiteral("ID"), ++m_groups)
            .set(QStringLiteral("COD_KSG"), QString::fromLatin1(code)).set(QStringLiteral("KP"), QString::fromLatin1(kp))
            .set(QStringLiteral("V006"), 1).set(QStringLiteral("DATEV"), QDate(2023, 1, 1)).insert();
    }
    // Binds a diagnosis range to a group from a date on. The other limits are zero or wide open,
    // so diagnosis, date and scheme decide the match.
    void rule(const char *ksg, const char *mkb1, const char *mkb2, const QDate &from, const QDate &until = {},
              const char *scheme = "")
    {
        auto r = row(QStringLiteral("KSG2COMB"));
        r.set(QStringLiteral("KSG"), QString::fromLatin1(ksg)).set(QStringLiteral("MKB1"), QString::fromLatin1(mkb1))
            .set(QStringLiteral("MKB2"), QString::fromLatin1(mkb2)).set(QStringLiteral("Y1"), 0)
            .set(QStringLiteral("Y2"), 150).set(QStringLiteral("D1"), 0).set(QStringLiteral("D2"), 0)
            .set(QStringLiteral("POL"), 0).set(QStringLiteral("TIPR"), 0).set(QStringLiteral("V006"), 1)
            .set(QStringLiteral("DLIT1"), 0).set(QStringLiteral("DLIT2"), 999).set(QStringLiteral("DAT"), from)
            .set(QStringLiteral("SCHM"), QString::fromLatin1(scheme));
        if (until.isValid())
            r.set(QStringLiteral("DAT_END"), until);
        r.insert();
    }

    // A man of 50 in the therapy department for 10 days, discharged in
    // March 2024 with I10, cured.
    static CaseInput stay()
    {
        CaseInput in;
        in.idh = 1;
        in.enter = QDate(2024, 3, 1);
        in.leaveOut = QDate(2024, 3, 11);
        in.birthday = QDate(1974, 1, 1);
        in.sex = 1;
        in.otdel = 5;
        in.helpKind = 1;
        // Set apart from the dates: tests change the bed days and leave entry and discharge ten
        // days apart.
        in.bedDays = 10;
        in.result = 1;
        in.mkbMain = QStringLiteral("I10");
        in.departmentName = QStringLiteral("Терапия");
        return in;
    }
    // Each call makes a new grouping object, so nothing held in it carries over to the next case;
    // the program's shared values do remain.
    hospital::GroupPrice price(const CaseInput &in)
    {
        KsgGrouping ksg(db());
        return hospital::StayGroupPrice(db(), ksg, in, 0);
    }

    int m_groups = 0;
};

TEST_F(CaseCostTest, TheDepartmentTariff)
{
    struct Row { const char *what; int otdel, bedDays, result; int vmpGr; double cost; bool ksgZero; };
    // The department prices differ, so the cost tells whose row was used: 200 belongs to
    // department 99 alone. The last row finds no tariff for care group 3 yet, hence cost 0 with
    // ksgZero set.
    const Row rows[] = {
        {"own tariff", 5, 10, 1, 0, 1000, false},
        {"one day in a type 32 department: the reception's", 7, 1, 3, 0, 200, false},
        {"one day in a type 1 department: its own", 8, 1, 3, 0, 800, false},
        {"one day ended by death: its own", 5, 1, 5, 0, 1000, false},
        {"transfer without split costs nothing", 5, 10, 19, 0, 0, false},
        {"transfer with a maternity split keeps the tariff", 7, 10, 19, 0, 700, false},
        {"high-tech care group: department 0 of that group", 5, 10, 1, 3, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        CaseInput in = stay();
        in.otdel = r.otdel;
        in.bedDays = r.bedDays;
        in.result = r.result;
        in.vmpGr = r.vmpGr;
        const hospital::TariffPrice t = hospital::StayTariff(db(), in);
        EXPECT_DOUBLE_EQ(t.cost, r.cost);
        EXPECT_EQ(t.ksgZero, r.ksgZero);
    }
    // Added after the loop because the last row above depends on there being no such tariff. The
    // stay is still in department 5, yet takes the price of department 0.
    tariff(5, 0, 5000, 3);
    CaseInput in = stay();
    in.vmpGr = 3;
    EXPECT_DOUBLE_EQ(hospital::StayTariff(db(), in).cost, 5000);

    in = stay();
    EXPECT_TRUE(hospital::GroupPricingApplies(in));
    in.codVmp = QStringLiteral("09.00.1");
    EXPECT_FALSE(hospital::GroupPricingApplies(in));
    in = stay();
    // The name decides here, not the code: otdel is still 5. The lower case differs from the
    // fixture's own spelling.
    in.departmentName = QStringLiteral("приемное отделение");
    EXPECT_FALSE(hospital::GroupPricingApplies(in));
}

TEST_F(CaseCostTest, TheDischargeYearChoosesTheRules)
{
    CaseInput in = stay();
    // The entry date stays 1 March 2024 in all three cases, even where it falls after the
    // discharge, so the discharge date alone accounts for the different groups.
    in.leaveOut = QDate(2023, 12, 31);
    EXPECT_EQ(price(in).ksg, QStringLiteral("st10.001"));
    EXPECT_EQ(KsgTariffYear, QStringLiteral("23"));
    in.leaveOut = QDate(2024, 1, 1);
    const hospital::GroupPrice p = price(in);
    EXPECT_EQ(p.ksg, QStringLiteral("st10.002"));
    // 30000 × 1.1 × 1 × 0.8 × 1
    EXPECT_DOUBLE_EQ(p.cost, 26400);
    EXPECT_EQ(p.summary, QStringLiteral("KSG=st10.002  BST=30000  KZ=1  KTD=1,1  KUS=0,8 UK=1 KCK=0"));

    // The 2024 rule for I10 has no end date and would still match by date. The refusal comes from
    // the year: group "0", cost 0 and the year handed back in refusedYear, with no exception
    // thrown.
    in.leaveOut = QDate(2025, 1, 10);
    const hospital::GroupPrice none = price(in);
    EXPECT_EQ(none.ksg, QStringLiteral("0"));
    EXPECT_EQ(none.cost, 0);
    EXPECT_EQ(none.refusedYear, QStringLiteral("25"));
    EXPECT_EQ(KsgYearNotSupported(none.refusedYear).message(), QStringLiteral("Нет правил группировки КСГ для года 25"));
}

TEST_F(CaseCostTest, InterruptedAndShortCases)
{
    struct Row { const char *what; const char *mkb; int bedDays, result; const char *scheme; double factor; const char *tail; };
    // From the full 26400 a factor of 0.3 gives 7920 and 0.8 gives 21120. The birth has the same
    // two days as the first row, but its group keeps the full price. In the last row 4 bed days
    // fall short of the 5 in the scheme's "5/21". A factor of 1 adds no percentage, so the summary
    // ends at KCK.
    const Row rows[] = {
        {"two days by diagnosis", "I10", 2, 1, "", 0.3, "  (30%)"},
        {"two days of a birth", "O80.0", 2, 1, "", 1, "KCK=0"},
        {"ten days ended by result 7", "I10", 10, 7, "", 0.8, "  (80%)"},
        {"ten days ended by result 4", "I10", 10, 4, "", 1, "KCK=0"},
        {"scheme days above the bed days, exempt group", "O14.1", 4, 1, "sh01", 0.8, "  (80%)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        CaseInput in = stay();
        in.mkbMain = QString::fromLatin1(r.mkb);
        in.bedDays = r.bedDays;
        in.result = r.result;
        in.schmLek = QString::fromLatin1(r.scheme);
        const hospital::GroupPrice p = price(in);
        EXPECT_DOUBLE_EQ(p.factor, r.factor);
        EXPECT_TRUE(p.summary.endsWith(QString::fromLatin1(r.tail))) << p.summary.toStdString();
        EXPECT_DOUBLE_EQ(p.cost, RoundToDecimals(2, 26400 * r.factor));
    }
}

TEST_F(CaseCostTest, PolytraumaAndTheCoefficients)
{
    CaseInput in = stay();
    // SetUp adds no rule for these diagnoses and no row for st29.007, so neither the group nor its
    // 7.07 comes from the rows inserted there.
    in.mkbMain = QStringLiteral("S06.5");
    in.mkbAcc1 = QStringLiteral("S72.1");
    in.mkbAcc2 = QStringLiteral("J96.0");
    hospital::GroupPrice p = price(in);
    EXPECT_EQ(p.ksg, QStringLiteral("st29.007"));
    EXPECT_DOUBLE_EQ(p.kz, 7.07);

    in = stay();
    // Ten years old at discharge; the diagnosis is unchanged, so the 0.2 comes from the age.
    in.birthday = QDate(2014, 1, 1);
    EXPECT_DOUBLE_EQ(price(in).kck, 0.2);
    in = stay();
    in.mkbAcc1 = QStringLiteral("E11.5");
    EXPECT_DOUBLE_EQ(price(in).kck, 0.6);
    // A typed supplement replaces the computed one: the result is 0.1, not 0.6 or 0.7.
    in.kckText = QStringLiteral("0,1");
    EXPECT_DOUBLE_EQ(price(in).kck, 0.1);

    // A group without a level coefficient takes the typed one, else 1.
    in = stay();
    in.mkbMain = QStringLiteral("K35.8");
    p = price(in);
    EXPECT_EQ(p.ksg, QStringLiteral("st01.001"));
    // The KUS rate of 0.8 in the books is not applied to this group, unlike st10.002.
    EXPECT_DOUBLE_EQ(p.kus, 1);
    in.kusText = QStringLiteral("1,2");
    EXPECT_DOUBLE_EQ(price(in).kus, 1.2);
}

TEST_F(CaseCostTest, LeavesTheSharedValues)
{
    // Without such a row the summary ends at KCK=0; with it the share is shown last and left in
    // KsgWageShare.
    row(QStringLiteral("KSGDZP")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KSG"), QStringLiteral("st10.002"))
        .set(QStringLiteral("DZP"), QStringLiteral("0.5")).insert();
    CaseInput in = stay();
    // A routing score of the main operation chooses the service group,
    // here none.
    in.shrm = QStringLiteral("rb3");
    EXPECT_EQ(price(in).ksg, QStringLiteral("0"));
    EXPECT_EQ(KsgOperationScheme, QStringLiteral("rb3"));
    in.shrm.clear();
    const hospital::GroupPrice p = price(in);
    EXPECT_EQ(KsgTariffYear, QStringLiteral("24"));
    EXPECT_EQ(KsgCriterionKind, QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(KsgWageShare, 0.5);
    EXPECT_TRUE(p.summary.endsWith(QStringLiteral(" DZP=0,5"))) << p.summary.toStdString();
}

} // namespace
