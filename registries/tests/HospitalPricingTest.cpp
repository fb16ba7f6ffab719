// The price of a hospital stay over the fixture's tariff and group books:
// the department tariff outside the grouping years and for the stays not
// priced by group, the scheme and criterion groups, the cost formulas, the
// completeness factor and the write-back into the stay.
#include "HospitalFixture.h"

#include "core/KsgGrouping.h"

using registries::StayCase;
using registries::StayPrice;
using namespace hospital_testing;

namespace {

// Prices single stays without writing a registry: a test changes a StayCase and compares the
// StayPrice made from it. The books are inserted before the grouping and pricing objects are
// built, so it does not matter whether these read them at once or on first use.
class HospitalPricingTest : public HospitalFixture
{
protected:
    void SetUp() override
    {
        HospitalFixture::SetUp();
        if (HasFatalFailure())
            return;
        pricingBooks();
        ksg = std::make_unique<KsgGrouping>(dm->SQLConnection1);
        pricing = std::make_unique<registries::HospitalPricing>(*dm, *ksg);
    }

    // A man of 54 in department 10 for 10 days in March 2024, cured.
    static StayCase stayCase()
    {
        // The bed days and `recordDlit` agree at 10, so a test of a short stay usually lowers
        // both. Department 99 is named as the admission department because the books hold separate
        // tariffs for it.
        StayCase s;
        s.idh = 1;
        s.diagnosis = QStringLiteral("I10");
        s.otdel = 10;
        s.careKind = 1;
        s.enter = QDate(2024, 3, 1);
        s.leaveOut = QDate(2024, 3, 11);
        s.birthday = QDate(1970, 1, 1);
        s.sex = 1;
        s.bedDays = 10;
        s.result = 1;
        s.kck = 0;
        s.recordDlit = 10;
        s.admissionDepartment = 99;
        return s;
    }
    // `state` is a copy, so what Price() changes in it is lost and each call prices afresh. A test
    // that follows the state from one pass to the next calls Price() itself.
    StayPrice price(const StayCase &s, int state = 0)
    {
        StayPrice p;
        pricing->Price(s, pricing->DepartmentTariff(s), state, p);
        return p;
    }

    // Declared before `pricing`, which is built over it. Members are destroyed in reverse order,
    // so the grouping outlives its user.
    std::unique_ptr<KsgGrouping> ksg;
    std::unique_ptr<registries::HospitalPricing> pricing;
};

TEST(HospitalPricingLists, CodeListsCompareAsTextWithBothEnds)
{
    using registries::GroupPaidInFull;
    using registries::GroupWithoutLevelCoefficient;
    // The ends of a range belong to it: st19.144 and st19.162 are paid in full, while st19.143 and
    // st19.163, one step outside, are not. The empty code, a stay without a group, is in neither
    // list.
    for (const char *code : {"st19.144", "st19.150", "st19.162", "st36.047", "ds36.015", "ds36.035", "ds02.008"})
        EXPECT_TRUE(GroupPaidInFull(QString::fromLatin1(code))) << code;
    for (const char *code : {"st19.143", "st19.163", "st36.027", "ds36.014", "st10.001", ""})
        EXPECT_FALSE(GroupPaidInFull(QString::fromLatin1(code))) << code;
    for (const char *code : {"st01.001", "st32.012", "st36.040", "st37.026"})
        EXPECT_TRUE(GroupWithoutLevelCoefficient(QString::fromLatin1(code))) << code;
    for (const char *code : {"st32.016", "st36.025", "st10.001", ""})
        EXPECT_FALSE(GroupWithoutLevelCoefficient(QString::fromLatin1(code))) << code;

    using registries::FixedSchemeGroup;
    // The last argument is a group to fall back on. Under stt3 the diagnosis U07.2 fixes st12.017,
    // while J12.8 fixes nothing and gets st99.001 back.
    EXPECT_EQ(FixedSchemeGroup("stt3", "U07.2", "", 1, ""), QStringLiteral("st12.017"));
    EXPECT_EQ(FixedSchemeGroup("stt3", "J12.8", "", 1, "st99.001"), QStringLiteral("st99.001"));
    // The second diagnosis can decide as well, and its code is matched in either letter case.
    EXPECT_EQ(FixedSchemeGroup("it2", "J12.8", "u07.1", 1, ""), QStringLiteral("st12.013.1"));
    EXPECT_EQ(FixedSchemeGroup("if", "J12.8", "", 1, "ds12.001"), QStringLiteral("ds12.001"));
    EXPECT_EQ(FixedSchemeGroup("if", "J12.8", "", 2, ""), QStringLiteral("ds12.010"));
    EXPECT_EQ(FixedSchemeGroup("amt14", "A41.0", "", 1, ""), QStringLiteral("st36.013"));
    // For this scheme the group passed in does not matter: ds02.001 goes in and ds02.009 comes
    // out.
    EXPECT_EQ(FixedSchemeGroup("ivf4", "N97.0", "", 2, "ds02.001"), QStringLiteral("ds02.009"));
}

TEST_F(HospitalPricingTest, PricesByGroup)
{
    struct Case
    {
        const char *what;
        // Applied to a fresh stayCase(), so a case lists only what differs from the plain ten-day
        // stay and cannot affect the next one.
        std::function<void(StayCase &)> change;
        double sum1;
        const char *ksg;
    };
    const Case cases[] = {
        // 25000 × 1.2 × 0.5 × 0.8 = 12000.
        {"ten days, therapeutic", [](StayCase &) {}, 12000, "st10.001"},
        {"two days, therapeutic: 30 %",
         [](StayCase &s) {
             // Only this case moves the discharge date as well. The other short stays change just
             // the day counts and are still treated as short, so the counts decide. Here 12000 ×
             // 0.3 = 3600.
             s.leaveOut = QDate(2024, 3, 3);
             s.bedDays = s.recordDlit = 2;
         },
         3600, "st10.001"},
        // The service group beats the cheaper diagnosis group: 36000.
        {"two days, surgical: 80 %",
         [](StayCase &s) {
             // The full price is 25000 × 1.2 × 1.5 × 0.8 = 36000, and 80 % of it is 28800.
             s.mainService = QStringLiteral("A16.01.001");
             s.bedDays = s.recordDlit = 2;
         },
         28800, "st16.001"},
        {"two days of a group paid in full", [](StayCase &s) {
             // 25000 × 1.2 × 2.0 × 0.8 = 48000. The code st19.150 is in the list paid in full, so
             // two days bring no reduction.
             s.diagnosis = QStringLiteral("C50.1");
             s.bedDays = s.recordDlit = 2;
         },
         48000, "st19.150"},
        {"interrupted by a transfer elsewhere: 80 %", [](StayCase &s) { s.result = 7; }, 9600, "st10.001"},
        // The whole duration counts, not the last department's days.
        {"two days of a ten-day hospitalisation", [](StayCase &s) {
             s.bedDays = 2;
             s.totalDlit = 10;
         },
         12000, "st10.001"},
        // 25000 × 1.0 × ((1 − 0.6) + 0.6 × 1.2 × 0.8 × 1).
        {"a group with a wage share", [](StayCase &s) { s.diagnosis = QStringLiteral("J01.0"); }, 24400, "st20.001"},
        // Plus 25000 × 1.2 × 0.1.
        {"a complexity coefficient", [](StayCase &s) { s.kck = 0.1; }, 15000, "st10.001"},
        // 25000 × 1.2 × 7.07 × 0.8.
        {"severe multiple trauma", [](StayCase &s) {
             // The pair of diagnoses leads to the group. pricingBooks() adds neither st29.007 nor
             // a rule for T02, so the weight 7.07 is not taken from there.
             s.diagnosis = QStringLiteral("T02.0");
             s.complication = QStringLiteral("J93");
         },
         169680, "st29.007"},
        // A day hospital's scheme group: 15000 × 1.2 × 3.0 × 1, paid in full.
        {"IVF scheme", [](StayCase &s) {
             // The books have no rule for N97.0, so the group can come only from the scheme.
             s.careKind = 2;
             s.iskVent = QStringLiteral("ivf1");
             s.diagnosis = QStringLiteral("N97.0");
             s.bedDays = s.recordDlit = 2;
         },
         54000, "ds02.008"},
    };
    for (const Case &c : cases) {
        StayCase s = stayCase();
        c.change(s);
        const StayPrice p = price(s);
        EXPECT_DOUBLE_EQ(p.sum1, c.sum1) << c.what;
        // The "-" keeps a missing group apart from an empty one, as these are two different
        // results of pricing.
        EXPECT_EQ(p.ksg.value_or(QStringLiteral("-")), QString::fromLatin1(c.ksg)) << c.what;
        EXPECT_TRUE(p.pricedByGroup) << c.what;
    }
    // The cases are discharged in March 2024, a year with grouping, so no year is refused.
    EXPECT_TRUE(pricing->RefusedYears().isEmpty());
}

TEST_F(HospitalPricingTest, LevelCoefficientAndSchemeDays)
{
    // A level coefficient for the group's diagnoses, bound to the stay's
    // empty high-tech code.
    row(QStringLiteral("KSGUK"))
        .set(QStringLiteral("KOD_KSG"), QStringLiteral("st10.001"))
        .set(QStringLiteral("WID"), 1)
        .set(QStringLiteral("COD_VMP"), QString(""))
        .set(QStringLiteral("DAT"), QDate(2024, 1, 1))
        .set(QStringLiteral("UK"), QStringLiteral("1.1"))
        .set(QStringLiteral("MKB"), QStringLiteral("I10"))
        .insert();
    // The level coefficient multiplies the usual price: 12000 × 1.1 = 13200.
    StayPrice p = price(stayCase());
    EXPECT_DOUBLE_EQ(p.uk, 1.1);
    EXPECT_DOUBLE_EQ(p.sum1, 13200);
    // Another diagnosis of the group takes none.
    StayCase other = stayCase();
    // I10.1 falls into the same group st10.001, yet the coefficient's row names I10 and does not
    // cover it.
    other.diagnosis = QStringLiteral("I10.1");
    EXPECT_DOUBLE_EQ(price(other).uk, 1);

    // A drug scheme of at least 5 days given in 4: 80 %.
    row(QStringLiteral("KSGSCHM"))
        .set(QStringLiteral("KOD"), QStringLiteral("sh01"))
        .set(QStringLiteral("DAYS"), QStringLiteral("5/21"))
        .insert();
    StayCase scheme = stayCase();
    scheme.schmLek = QStringLiteral("sh01");
    // Four days are below the 5 in "5/21". The diagnosis is I10 again, so the level coefficient
    // still applies: 13200 × 0.8 = 10560.
    scheme.bedDays = 4;
    p = price(scheme);
    EXPECT_EQ(p.shrm, QStringLiteral("sh01"));
    EXPECT_DOUBLE_EQ(p.sum1, 10560);
}

TEST_F(HospitalPricingTest, StaysKeepingTheDepartmentTariff)
{
    // Outside the grouping years: no group, and each year named once.
    for (const QDate &discharge : {QDate(2022, 12, 20), QDate(2025, 1, 15), QDate(2022, 11, 3)}) {
        // A tariff of 1000 is what department 10 has for 24-hour care. The group must be present
        // but empty, which differs from the missing one of an admission room below.
        StayCase s = stayCase();
        s.enter = discharge.addDays(-10);
        s.leaveOut = discharge;
        const StayPrice p = price(s);
        EXPECT_DOUBLE_EQ(p.sum1, 1000) << discharge.toString().toStdString();
        EXPECT_EQ(p.ksg, QString());
    }
    // Years are kept by their last two digits, and the two discharges of 2022 leave a single "22".
    EXPECT_EQ(pricing->RefusedYears(), (QStringList{"22", "25"}));

    // One day in a day hospital grouped by diagnosis: the admission
    // department's tariff of a day's stay.
    StayCase oneDay = stayCase();
    // The price is 300 from department 99, not the 500 of department 10. The group and its weight
    // 0.6 are still reported although they do not set the price.
    oneDay.careKind = 2;
    oneDay.bedDays = oneDay.recordDlit = 1;
    StayPrice p = price(oneDay);
    EXPECT_FALSE(p.pricedByGroup);
    EXPECT_DOUBLE_EQ(p.sum1, 300);
    EXPECT_EQ(p.ksg, QStringLiteral("ds10.001"));
    EXPECT_DOUBLE_EQ(p.kuz, 0.6);

    // High-tech care: its tariff, and no group in the record.
    StayCase highTech = stayCase();
    highTech.codVmp = QStringLiteral("09.00.001");
    p = price(highTech);
    EXPECT_FALSE(p.pricedByGroup);
    EXPECT_DOUBLE_EQ(p.sum1, 1000);
    EXPECT_EQ(p.ksg, QString());
    EXPECT_EQ(p.group, QStringLiteral("0"));

    // An admission room writes no group at all.
    StayCase admission = stayCase();
    // The care kind is still 1, so the tariff is the 200 of department 99 and not its 300 for a
    // day hospital.
    admission.admission = true;
    admission.otdel = 99;
    p = price(admission);
    EXPECT_DOUBLE_EQ(p.sum1, 200);
    EXPECT_FALSE(p.ksg.has_value());
}

TEST_F(HospitalPricingTest, SchemeGroupsLeaveTheFurtherDiagnosesOut)
{
    // The stay has a scheme, further diagnoses, an injury and a standard at once, so the two
    // pricings below differ only in whether the scheme is set.
    StayCase s = stayCase();
    s.careKind = 2;
    s.iskVent = QStringLiteral("ivf1");
    s.mkbAcc2 = QStringLiteral("N97.1");
    s.mkbAcc3 = QStringLiteral("T14.0");
    s.diagnosis = QStringLiteral("S06.5");
    s.standart = QStringLiteral("ST-1");
    s.traumaKod = 3;
    StayPrice p = price(s);
    EXPECT_EQ(p.ksg, QStringLiteral("ds02.008"));
    EXPECT_EQ(p.shrm, QStringLiteral("ivf1"));
    // These are optional values tested for presence: even an empty text or a zero in one of them
    // would fail.
    EXPECT_FALSE(p.mkb3 || p.mkb4 || p.mkb5 || p.ds0 || p.otkaz);

    // By criterion they are written: an injury's code and kind go apart.
    s.iskVent.clear();
    p = price(s);
    EXPECT_EQ(p.mkb3, QStringLiteral("N97.1"));
    // T14.0 was the stay's `mkbAcc3`, but as an injury it goes to `mkb5`, with its kind 3 in
    // `otkaz`. That leaves `mkb4` without a value.
    EXPECT_EQ(p.mkb5, QStringLiteral("T14.0"));
    EXPECT_EQ(p.otkaz, 3);
    EXPECT_FALSE(p.mkb4);
    EXPECT_EQ(p.ds0, QStringLiteral("ST-1"));
}

TEST_F(HospitalPricingTest, AnAntimicrobialCaseIsPricedTwice)
{
    StayCase s = stayCase();
    s.iskVent = QStringLiteral("amt02");
    int state = 0;
    StayPrice first;
    // `state` passes from one call to the next: the first pass takes it from 0 to 1 and prices the
    // scheme, the second takes it to 2 and prices the ordinary group of the diagnosis.
    pricing->Price(s, 1000, state, first);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(first.ksg, QStringLiteral("st36.013"));
    EXPECT_EQ(first.shrm, QStringLiteral("amt02"));
    // 25000 × 1.2 × 1.8 × 0.8.
    EXPECT_DOUBLE_EQ(first.sum1, 43200);

    // A new result object, so that an empty `shrm` comes from the second pass and is not affected
    // by the first.
    StayPrice second;
    pricing->Price(s, 1000, state, second);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(second.ksg, QStringLiteral("st10.001"));
    EXPECT_FALSE(second.shrm);
    EXPECT_DOUBLE_EQ(second.sum1, 12000);
}

TEST_F(HospitalPricingTest, StoreBackWritesThePriceAndCoefficients)
{
    // StoreBack writes into stays that already exist, so both rows are inserted first.
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1);
    stay(2, 1);

    StayCase priced = stayCase();
    pricing->StoreBack(1, price(priced));
    StayCase oneDay = stayCase();
    oneDay.idh = 2;
    oneDay.careKind = 2;
    oneDay.bedDays = oneDay.recordDlit = 1;
    pricing->StoreBack(2, price(oneDay));

    // Joins the stay's columns in the order listed, after KSG. QString::number prints six
    // significant digits, enough for the sums here; a million would come out as 1e+06.
    const auto values = [this](int idh) {
        QStringList v{scalar(QStringLiteral("select KSG from STACIONAR where IDH = %1").arg(idh)).toString()};
        for (const char *column : {"COST", "KZ", "BST", "KTD", "KUS", "KUP", "KCK", "KUZ"})
            v << QString::number(
                number(QStringLiteral("select %1 from STACIONAR where IDH = %2").arg(QLatin1String(column)).arg(idh)));
        return v.join(QLatin1Char(' '));
    };
    EXPECT_EQ(values(1), QStringLiteral("st10.001 12000 0.5 25000 1.2 0.8 1 0 1"));
    // A stay paid by tariff stores zeros for BST, KTD and KUS, while the weight 0.6 of its group
    // is still written to KZ and KUZ.
    EXPECT_EQ(values(2), QStringLiteral("ds10.001 300 0.6 0 0 0 1 0 0.6"));
}

} // namespace
