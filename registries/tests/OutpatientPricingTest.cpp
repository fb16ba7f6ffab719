// The price of an outpatient record: the tariff of care by speciality, kind
// of visit, case size and date, its fall-back to the general tariff, the
// other-territory and dispensary rules, and the case code with its price in
// the price list of services.
#include "registries/OutpatientPricing.h"

#include "registries/tests/OutpatientFixture.h"

#include <gtest/gtest.h>

using namespace registries;
using platform::db::Numeric;

namespace {

class OutpatientPricingTest : public registries::testing::OutpatientFixture
{
protected:
    void SetUp() override
    {
        OutpatientFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (int kod : {39, 30, 10})
            profession(kod);
        doctor(1, 39);
        doctor(2, 30);
        doctor(3, 10);
        // A case of three visits of the district doctor, one of a single visit.
        for (int idv : {11, 12, 13})
            visit(idv, 1, 1).handle(100).insert();
        visit(14, 1, 1).handle(200).insert();
        // A case of two visits of the speciality 30, one of a single visit.
        visit(21, 2, 2).handle(300).insert();
        visit(22, 2, 2).handle(300).insert();
        visit(23, 2, 2).handle(400).insert();
        reloadReferences();
    }

    OutpatientRunFlags flags(const QString &kind, bool inog = false, bool join = false)
    {
        OutpatientRunFlags f;
        f.kind = kind;
        f.options.inog = inog;
        f.options.currentLpuCode = 172;
        f.serviceJoin = join;
        return f;
    }
    PricedVisit visitOf(int patient, int handle, const QDate &date = QDate(2024, 12, 10),
                        const QString &mkb = QStringLiteral("J06.9"))
    {
        return PricedVisit{patient, handle, 3, 0, date, mkb};
    }
    static double money(const Numeric &n) { return n.toDouble(); }
};

TEST_F(OutpatientPricingTest, TariffOfCare)
{
    tariff(39, QDate(2024, 1, 1), 100, 0, 0, 2);
    tariff(39, QDate(2024, 1, 1), 300, 0, 0, 3);
    tariff(30, QDate(2024, 1, 1), 110, 80);
    tariff(30, QDate(2024, 7, 1), 170, 90);
    tariff(0, QDate(2024, 1, 1), 60, 40);
    struct Case
    {
        const char *name;
        QString kind;
        bool inog;
        int profession, patient, handle;
        QDate date;
        double sum1;
    } cases[] = {
        {"district doctor, case of three visits", "a061", false, 39, 1, 100, QDate(2024, 12, 10), 300},
        {"district doctor, single visit", "a061", false, 39, 1, 200, QDate(2024, 12, 10), 100},
        {"the tariff valid before its successor", "a061", false, 30, 2, 400, QDate(2024, 6, 15), 110},
        {"the successor from its first day", "a061", false, 30, 2, 400, QDate(2024, 7, 1), 170},
        {"other territory: MTR although PRICE is higher", "a012", true, 30, 2, 400, QDate(2024, 7, 1), 90},
        {"no own tariff: the general one", "a061", false, 10, 2, 400, QDate(2024, 7, 1), 60},
        {"no tariff yet", "a061", false, 30, 2, 400, QDate(2023, 12, 31), 0},
    };
    for (const Case &c : cases) {
        const OutpatientRunFlags f = flags(c.kind, c.inog);
        OutpatientQueries queries(*dm);
        OutpatientPricing pricing(*dm, queries, f);
        const CareTariff t = pricing.TariffOfCare(c.profession, visitOf(c.patient, c.handle, c.date));
        EXPECT_DOUBLE_EQ(money(t.sum1), c.sum1) << c.name;
        EXPECT_EQ(t.vidtar, c.sum1 > 0 ? QStringLiteral("tarifs") : QString()) << c.name;
    }
    // The run's queries are gone with it.
    EXPECT_EQ(dm->RegistryQuery, nullptr);
    EXPECT_EQ(dm->AdHocQuery, nullptr);
}

TEST_F(OutpatientPricingTest, DispensaryTariffsNameTheirDiagnoses)
{
    tariff(151, QDate(2024, 1, 1), 400, 0, 0, 2, QStringLiteral("I10-I15,E11"));
    tariff(151, QDate(2024, 3, 1), 250, 0, 0, 2, QStringLiteral("C00-C97"));
    const OutpatientRunFlags f = flags(QStringLiteral("a171"));
    OutpatientQueries queries(*dm);
    OutpatientPricing pricing(*dm, queries, f);
    const std::pair<const char *, double> cases[] = {{"I11.9", 400}, {"E11.5", 400}, {"J45.0", 250}};
    for (const auto &[mkb, sum] : cases)
        EXPECT_DOUBLE_EQ(money(pricing.TariffOfCare(30, visitOf(2, 400, QDate(2024, 12, 10), mkb)).sum1), sum)
            << mkb;
}

TEST_F(OutpatientPricingTest, CaseCodeAndItsPrice)
{
    const QString b01 = QStringLiteral("B01.023.001");
    const QString b01Case = b01 + QStringLiteral(" ОБР");
    servicePrice(b01Case, 5, 172, QDate(2024, 1, 1), 800);
    servicePrice(b01Case, 5, 172, QDate(2025, 1, 1), 999); // not valid yet
    servicePrice(QStringLiteral("B01.026.001 ОБР"), 5, 99, QDate(2024, 1, 1), 0, 600);
    servicePrice(QStringLiteral("B01.026.001 ОБР"), 2, 98, QDate(2024, 5, 1), 0, 650);
    servicePrice(QStringLiteral("B01.026.001 ОБР"), 5, 97, QDate(2024, 9, 1), 700, 0);
    servicePrice(QStringLiteral("A05.10.006"), 5, 172, QDate(2024, 1, 1), 320);
    servicePrice(QStringLiteral("A05.10.006"), 6, 172, QDate(2024, 1, 1), 1320);

    const OutpatientRunFlags joined = flags(QStringLiteral("a061"), false, true);
    OutpatientQueries queries(*dm);
    OutpatientPricing pricing(*dm, queries, joined);
    ASSERT_TRUE(pricing.PricesByService());

    // A case of two visits: the case code, the clinic's kind-5 price.
    ServicePrice p = pricing.PriceService(b01, 30, visitOf(2, 300), 172, 1);
    EXPECT_EQ(p.code, b01Case);
    ASSERT_TRUE(p.priced);
    EXPECT_DOUBLE_EQ(money(p.sum1), 800);
    EXPECT_DOUBLE_EQ(money(p.fullSum), 800);
    EXPECT_DOUBLE_EQ(money(p.sumDopf), 0);

    // No price of the clinic: the newest base price above 0 of any clinic.
    p = pricing.PriceService(QStringLiteral("B01.026.001"), 30, visitOf(2, 300), 172, 1);
    EXPECT_EQ(p.code, QStringLiteral("B01.026.001 ОБР"));
    ASSERT_TRUE(p.priced);
    EXPECT_DOUBLE_EQ(money(p.sum1), 650);

    // The result 21 keeps the tariff of care.
    p = pricing.PriceService(b01, 30, visitOf(2, 300), 172, 21);
    EXPECT_EQ(p.code, b01Case);
    EXPECT_FALSE(p.priced);

    // A single visit's manipulation is priced in the additional sum.
    p = pricing.PriceService(QStringLiteral("A05.10.006"), 30, visitOf(2, 400), 172, 1);
    EXPECT_EQ(p.code, QStringLiteral("A05.10.006"));
    ASSERT_TRUE(p.priced);
    EXPECT_DOUBLE_EQ(money(p.sum1), 0);
    EXPECT_DOUBLE_EQ(money(p.sumDopf), 320);
    EXPECT_DOUBLE_EQ(money(p.fullSum), 320);

    // A code with no price and no base price stays unpriced.
    p = pricing.PriceService(QStringLiteral("B01.999.999"), 30, visitOf(2, 400), 172, 1);
    EXPECT_FALSE(p.priced);

    // The high-cost kinds read the price list of kind 6.
    const OutpatientRunFlags highCost = flags(QStringLiteral("a031"));
    OutpatientPricing highCostPricing(*dm, queries, highCost);
    ASSERT_TRUE(highCostPricing.PricesByService());
    EXPECT_DOUBLE_EQ(
        money(highCostPricing.PriceService(QStringLiteral("A05.10.006"), 30, visitOf(2, 400), 172, 1).fullSum), 1320);

    // The dispensary registries keep the code as it is and price by the tariff.
    const OutpatientRunFlags dispensary = flags(QStringLiteral("a171"), false, true);
    OutpatientPricing dispensaryPricing(*dm, queries, dispensary);
    p = dispensaryPricing.PriceService(b01, 30, visitOf(2, 300), 172, 1);
    EXPECT_EQ(p.code, b01);
    EXPECT_FALSE(p.priced);
}

TEST_F(OutpatientPricingTest, JoinedServiceNamesTheRecord)
{
    const OutpatientRunFlags joined = flags(QStringLiteral("a061"), false, true);
    OutpatientQueries queries(*dm);
    OutpatientPricing pricing(*dm, queries, joined);
    EXPECT_EQ(pricing.JoinedServiceCode(30, QStringLiteral("B04.047.002")), QStringLiteral("B04.047.002"));
    EXPECT_FALSE(pricing.JoinedServiceCode(30, QStringLiteral("A06.10.006")));
    EXPECT_FALSE(pricing.JoinedServiceCode(30, QString()));
    EXPECT_FALSE(pricing.JoinedServiceCode(39, QStringLiteral("B04.047.002")));
    const OutpatientRunFlags plain = flags(QStringLiteral("a071"));
    OutpatientPricing plainPricing(*dm, queries, plain);
    EXPECT_FALSE(plainPricing.JoinedServiceCode(30, QStringLiteral("B04.047.002")));
    EXPECT_FALSE(plainPricing.PricesByService());
}

TEST_F(OutpatientPricingTest, CasesCountedAheadAgreeWithTheCaseStatement)
{
    visit(15, 1, 1).set("HANDLE_ID", QVariant()).insert(); // no case: counts for none
    visit(16, 1, 1).handle(0).insert();
    visit(24, 2, 9).handle(300).insert();                  // a doctor who is not in the book
    visit(31, 3, 2).set("HANDLE_ID", QVariant()).insert();
    const std::tuple<int, int, int> cases[] = {{1, 100, 39}, {1, 200, 39}, {1, 0, 39}, {1, 100, 30},
                                               {2, 300, 30}, {2, 400, 30}, {2, 300, 39}, {3, 0, 30}};
    OutpatientQueries byStatement(*dm);
    // Eight near patients are read as a range, two as a list.
    OutpatientQueries inRange(*dm), listed(*dm);
    inRange.Preload({}, {1, 2, 3, 4, 5, 6, 7, 8});
    listed.Preload({}, {1, 3});
    for (const auto &[patient, handle, profession] : cases) {
        const int expected = byStatement.CaseVisitCount(patient, handle, profession);
        EXPECT_EQ(inRange.CaseVisitCount(patient, handle, profession), expected) << patient << "/" << handle;
        if (patient != 2)
            EXPECT_EQ(listed.CaseVisitCount(patient, handle, profession), expected) << patient << "/" << handle;
    }
    EXPECT_EQ(byStatement.CaseVisitCount(1, 100, 39), 3);
    EXPECT_EQ(byStatement.CaseVisitCount(2, 300, 30), 2);
    EXPECT_EQ(byStatement.CaseVisitCount(1, 0, 39), 1);
}

TEST_F(OutpatientPricingTest, ServicesReadAheadAgreeWithTheVisitStatements)
{
    // Several of a kind (the first entered counts), one row of both kinds,
    // visits without; visits 11-18 are read as a range, 21-23 as a list.
    service(1, 11, QStringLiteral("B01.047.001"));
    service(2, 11, QStringLiteral("A06.2"), 1);
    service(3, 11, QStringLiteral("B01.001.001"));
    service(4, 11, QStringLiteral("A06.1"), 1);
    service(5, 13, QStringLiteral("A05.1"), 1);
    service(6, 21, QStringLiteral("B01.065.007"), 1);
    service(7, 23, QStringLiteral("A11.1"));
    OutpatientQueries byStatement(*dm), readAhead(*dm);
    readAhead.Preload({23, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22}, {});
    for (int idv : {11, 12, 13, 14, 21, 22, 23}) {
        EXPECT_EQ(readAhead.DirectedService(idv), byStatement.DirectedService(idv)) << idv;
        EXPECT_EQ(readAhead.ConsultationService(idv), byStatement.ConsultationService(idv)) << idv;
    }
    EXPECT_EQ(byStatement.DirectedService(11), QStringLiteral("A06.2"));
    EXPECT_EQ(byStatement.ConsultationService(11), QStringLiteral("B01.047.001"));
    EXPECT_EQ(byStatement.ConsultationService(21), QStringLiteral("B01.065.007"));
    EXPECT_EQ(byStatement.DirectedService(12), std::nullopt);
}

TEST(OutpatientKeyReads, NearKeysAreRangesTheRestBatches)
{
    struct Case
    {
        QList<int> keys;
        QList<std::pair<int, int>> ranges;
        QList<int> scattered;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {{1, 8}}, {}},
        {{8, 7, 6, 5, 4, 3, 2, 1, 1, 2}, {{1, 8}}, {}},          // order and repeats do not matter
        {{1, 3, 5, 7, 9, 11, 13, 15}, {{1, 15}}, {}},            // one key missing between two
        {{1, 4, 7, 10, 13, 16, 19, 22}, {}, {1, 4, 7, 10, 13, 16, 19, 22}},
        {{1, 2, 3, 4, 5, 6, 7, 100}, {}, {1, 2, 3, 4, 5, 6, 7, 100}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 50, 60, 61, 62, 63, 64, 65, 66, 67}, {{1, 8}, {60, 67}}, {50}},
        {{}, {}, {}},
    };
    for (const Case &c : cases) {
        const KeyReads plan = PlanKeyReads(c.keys);
        EXPECT_EQ(plan.ranges, c.ranges) << c.keys.size();
        QList<int> batched;
        for (const QList<int> &batch : plan.batches) {
            EXPECT_EQ(batch.size(), KeyBatchSize);
            for (int k : batch)
                if (!batched.contains(k))
                    batched << k;
        }
        EXPECT_EQ(batched, c.scattered) << c.keys.size();
    }
    // A long run is cut into ranges of a few thousand keys, none lost.
    QList<int> many;
    for (int k = 1; k <= 10000; ++k)
        many << k;
    const KeyReads plan = PlanKeyReads(many);
    ASSERT_GT(plan.ranges.size(), 1);
    EXPECT_EQ(plan.ranges.first().first, 1);
    EXPECT_EQ(plan.ranges.last().second, 10000);
    for (qsizetype i = 1; i < plan.ranges.size(); ++i)
        EXPECT_EQ(plan.ranges[i].first, plan.ranges[i - 1].second + 1);
}

TEST(OutpatientKeyReads, KeySetsFindTheirKeysNearAndFar)
{
    // Near keys go to the bitmap of their span, far ones (also of a later
    // insert) to the hash; a key between them is in neither.
    KeySet set;
    EXPECT_FALSE(set.contains(0));
    set.insert({10, 12, 11, 10});
    set.insert({13, 9, 500000, -5, -2000000000, 2000000000});
    for (int key : {10, 11, 12, 13, 9, -5, 500000, -2000000000, 2000000000})
        EXPECT_TRUE(set.contains(key)) << key;
    for (int key : {8, 14, 0, -4, -6, 499999, 500001, -1999999999, 1999999999})
        EXPECT_FALSE(set.contains(key)) << key;

    KeySet far;  // keys too far apart for a bitmap
    far.insert({1, 1000000000});
    EXPECT_TRUE(far.contains(1));
    EXPECT_TRUE(far.contains(1000000000));
    EXPECT_FALSE(far.contains(2));
}

} // namespace
