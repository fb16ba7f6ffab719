// One stay priced by the stay card's case cost and by the hospital
// registry's pricing over the same books: where their rules agree, the same
// group, coefficients and cost.
#include "core/KsgGrouping.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "hospital/CaseCost.h"
#include "registries/HospitalPricing.h"

#include <gtest/gtest.h>

namespace {

// Prices the same stay along two paths, the stay card's functions and the registry's
// HospitalPricing, and compares the results field by field. books() fills one set of reference
// tables that both paths read through the same data module. The test then describes the stay
// twice, once in each path's own structure, and repeats this for a long and a short stay. The two
// descriptions have to be kept in step, since a value changed in only one of them would compare
// two different stays.
class StayPricingAgreementTest : public core::testing::DatamodTest
{
protected:
    void books()
    {
        row(QStringLiteral("OTDEL")).set(QStringLiteral("ID"), 5).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).set(QStringLiteral("PL_BOLN"), 0).insert();
        // Tied to department 5 and in force from 2020, before the stay of March 2024. Its price of
        // 1000 is what the test later expects as the tariff's cost.
        row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("OTD"), 5)
            .set(QStringLiteral("WID"), 1).set(QStringLiteral("DATEP"), QDate(2020, 1, 1))
            .set(QStringLiteral("PRICE"), 1000).insert();
        for (const auto &[kind, koef] : {std::pair{"BST", "30000"}, {"KTD", "1.1"}, {"KUS", "0.9"}})
            row(QStringLiteral("KSGSPR")).set(QStringLiteral("VIDSP"), QString::fromLatin1(kind))
                .set(QStringLiteral("KOEF"), QString::fromLatin1(koef)).set(QStringLiteral("OTD"), 0)
                .set(QStringLiteral("DATEV"), QDate(2023, 1, 1)).insert();
        row(QStringLiteral("KSG")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_KSG"), QStringLiteral("st10.002"))
            .set(QStringLiteral("KP"), QStringLiteral("1.2")).set(QStringLiteral("V006"), 1)
            .set(QStringLiteral("DATEV"), QDate(2023, 1, 1)).insert();
        // Wide enough for both runs: the stay's diagnosis I10 equals MKB1, and its 10 or 3 days
        // lie between DLIT1 of 0 and DLIT2 of 999.
        row(QStringLiteral("KSG2COMB")).set(QStringLiteral("KSG"), QStringLiteral("st10.002"))
            .set(QStringLiteral("MKB1"), QStringLiteral("I10")).set(QStringLiteral("MKB2"), QStringLiteral("I10.9"))
            .set(QStringLiteral("Y1"), 0).set(QStringLiteral("Y2"), 150).set(QStringLiteral("D1"), 0)
            .set(QStringLiteral("D2"), 0).set(QStringLiteral("POL"), 0).set(QStringLiteral("TIPR"), 0)
            .set(QStringLiteral("V006"), 1).set(QStringLiteral("DLIT1"), 0).set(QStringLiteral("DLIT2"), 999)
            .set(QStringLiteral("DAT"), QDate(2024, 1, 1)).insert();
        row(QStringLiteral("KSGDZP")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KSG"), QStringLiteral("st10.002"))
            .set(QStringLiteral("DZP"), QStringLiteral("0.6")).insert();
        row(QStringLiteral("KSGUK")).set(QStringLiteral("KOD_KSG"), QStringLiteral("st10.002"))
            .set(QStringLiteral("WID"), 1).set(QStringLiteral("COD_VMP"), QString(""))
            .set(QStringLiteral("DAT"), QDate(2024, 1, 1)).set(QStringLiteral("UK"), QStringLiteral("1.1"))
            .set(QStringLiteral("MKB"), QStringLiteral("I10")).insert();
    }
};

TEST_F(StayPricingAgreementTest, TheCardAndTheRegistryPriceAStayAlike)
{
    start();
    books();
    // A man of 60, 3 days in 24-hour care with I10 in March 2024: short, so
    // the interruption factor takes part too.
    for (int days : {10, 3}) {
        SCOPED_TRACE(days);
        hospital::CaseInput in;
        in.idh = 1;
        in.enter = QDate(2024, 3, 1);
        // The dates and the bed days come from the same number: 10 gives 11 March and 3 gives 4
        // March, so they cannot disagree.
        in.leaveOut = in.enter.addDays(days);
        in.birthday = QDate(1964, 1, 1);
        in.sex = 1;
        in.otdel = 5;
        in.helpKind = 1;
        in.bedDays = days;
        in.result = 1;
        in.mkbMain = QStringLiteral("I10");
        in.departmentName = QStringLiteral("Терапия");
        // One grouping object serves both paths within a run, and a new one is made for the next
        // length of stay.
        KsgGrouping ksg(dm->SQLConnection1);
        const hospital::TariffPrice tariff = hospital::StayTariff(dm->SQLConnection1, in);
        const hospital::GroupPrice card = hospital::StayGroupPrice(dm->SQLConnection1, ksg, in, 0);

        // The registry's description of the same stay. Dates, sex, department, care kind and
        // result repeat the card's input, and days goes into both bedDays and recordDlit.
        registries::StayCase s;
        s.idh = 1;
        s.diagnosis = in.mkbMain;
        s.otdel = 5;
        s.careKind = 1;
        s.enter = in.enter;
        s.leaveOut = in.leaveOut;
        s.birthday = in.birthday;
        s.sex = 1;
        s.bedDays = days;
        s.recordDlit = days;
        s.result = 1;
        s.admissionDepartment = 99;
        registries::HospitalPricing pricing(*dm, ksg);
        int state = 0;
        registries::StayPrice reg;
        // The card's side asks for the tariff and the group price in separate calls; here the
        // department's tariff is worked out first and passed into Price, which fills reg.
        pricing.Price(s, pricing.DepartmentTariff(s), state, reg);

        EXPECT_DOUBLE_EQ(tariff.cost, 1000);
        // Some fields answer each other under different names: kup to uk, and cost to sum1. Group
        // and coefficients are compared one by one, so a mismatch shows which factor differs and
        // not just that the total does.
        EXPECT_EQ(card.ksg, reg.group);
        EXPECT_DOUBLE_EQ(card.kz, reg.kz);
        EXPECT_DOUBLE_EQ(card.bst, reg.bst);
        EXPECT_DOUBLE_EQ(card.ktd, reg.ktd);
        EXPECT_DOUBLE_EQ(card.kus, reg.kus);
        EXPECT_DOUBLE_EQ(card.kup, reg.uk);
        EXPECT_DOUBLE_EQ(card.kck, reg.kck);
        EXPECT_DOUBLE_EQ(card.cost, reg.sum1);
        // Two costs of zero would also be equal, so this makes sure that the stay was really
        // priced.
        EXPECT_GT(card.cost, 0);
    }
}

} // namespace
