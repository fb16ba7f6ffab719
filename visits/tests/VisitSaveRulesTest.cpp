// The save's rules that weigh the coupon as a whole, without the window:
// which rule refuses and with what, the referral and cancer-suspicion rules,
// the pregnancy grades' stored values and the risk group.
#include "visits/VisitSaveRules.h"

#include <gtest/gtest.h>

using namespace visits::save;

namespace {

// A coupon that no rule refuses. Each case changes only the facts it is about, so a refusal can
// come from nothing but that change.
CouponFacts passing()
{
    CouponFacts f;
    f.visitDate = QDate(2024, 3, 1);
    f.purpose = QStringLiteral("1");
    f.place = QStringLiteral("1");
    f.emergencyIndex = 0;
    f.speciality = 11;
    f.mainMkb = QStringLiteral("I10");
    // A lone dot counts as no cause: the case with a trauma kind and this untouched value is
    // refused for the missing cause.
    f.traumaCause = QStringLiteral(".");
    return f;
}

// Besides the refusal, the cases fix the edges of the rules. T98.3 still needs a trauma kind and
// T99.1 does not; purpose 15 is refused on 1 January 2018, while purpose 16 passes on the day
// before.
TEST(VisitSaveRulesTest, CouponRulesRefuseInTheirOrder)
{
    struct Case
    {
        const char *what;
        // Turns a fresh passing coupon into the one under test. The therapist's emergency case
        // also moves to purpose 2, because purpose 1 already rules the mark out by itself.
        std::function<void(CouponFacts &)> change;
        // The field the refusal points at; None means that the coupon passed, and the message is
        // then empty.
        SaveField field;
        const char *message;
        // True for the two emergency refusals only: these ask the caller to take the emergency
        // mark back as well.
        bool resetEmergency;
    };
    const Case cases[] = {
        {"passes", [](CouponFacts &) {}, SaveField::None, "", false},
        {"emergency with purpose 1", [](CouponFacts &f) { f.emergencyIndex = 1; f.speciality = 39; },
         SaveField::Purpose, "Для цели в \"неотложной форме\" отметка экстренной помощи не ставится!", true},
        {"emergency for a therapist", [](CouponFacts &f) { f.emergencyIndex = 1; f.purpose = QStringLiteral("2"); },
         SaveField::Purpose, "Отметка экстренной помощи ставится только для стоматологов и гинекологов!", true},
        {"emergency for a gynaecologist",
         [](CouponFacts &f) { f.emergencyIndex = 1; f.purpose = QStringLiteral("2"); f.speciality = 98; },
         SaveField::None, "", false},
        {"place 6 for a therapist", [](CouponFacts &f) { f.place = QStringLiteral("6"); }, SaveField::PlaceService,
         "ФАП ставится для фельдшера или акушера", false},
        {"place 6 for a midwife", [](CouponFacts &f) { f.place = QStringLiteral("6"); f.speciality = 94; },
         SaveField::None, "", false},
        {"empty place left to the validation", [](CouponFacts &f) { f.place.clear(); }, SaveField::None, "", false},
        {"S00 without trauma kind", [](CouponFacts &f) { f.mainMkb = QStringLiteral("S00"); }, SaveField::Trauma,
         "Не указан вид травмы", false},
        {"T98.3 without trauma kind", [](CouponFacts &f) { f.mainMkb = QStringLiteral("T98.3"); }, SaveField::Trauma,
         "Не указан вид травмы", false},
        {"T99.1 sorts after the range", [](CouponFacts &f) { f.mainMkb = QStringLiteral("T99.1"); }, SaveField::None,
         "", false},
        {"trauma kind without cause",
         [](CouponFacts &f) { f.mainMkb = QStringLiteral("S06.0"); f.trauma = QStringLiteral("1"); },
         SaveField::TraumaCause, "Не указана внешняя причина травмы", false},
        {"trauma with cause",
         [](CouponFacts &f) {
             // The diagnosis calls for a trauma kind, and the kind calls for a cause. Leaving out
             // either of the next two lines would bring one of the refusals tested above.
             f.mainMkb = QStringLiteral("S06.0");
             f.trauma = QStringLiteral("1");
             f.traumaCause = QStringLiteral("W01");
         },
         SaveField::None, "", false},
        {"purpose 5 away from home", [](CouponFacts &f) { f.purpose = QStringLiteral("5"); }, SaveField::Purpose,
         "Для этой цели и место должно быть \"на дому\"", false},
        {"purpose 5 at home", [](CouponFacts &f) { f.purpose = QStringLiteral("5"); f.place = QStringLiteral("2"); },
         SaveField::None, "", false},
        {"purpose 15 on 01.01.2018",
         [](CouponFacts &f) { f.purpose = QStringLiteral("15"); f.visitDate = QDate(2018, 1, 1); }, SaveField::Purpose,
         "Цели 15 и 16 с 1 января 2018г не применяются", false},
        {"purpose 16 on 31.12.2017",
         [](CouponFacts &f) { f.purpose = QStringLiteral("16"); f.visitDate = QDate(2017, 12, 31); }, SaveField::None,
         "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that no change carries over into the next.
        CouponFacts f = passing();
        c.change(f);
        const Refusal r = CheckCoupon(f);
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.resetEmergency, c.resetEmergency);
    }
}

TEST(VisitSaveRulesTest, SeriesAndInvestigations)
{
    // A blank series beside a policy number becomes six zeros. Without a number it stays empty,
    // and a series that was given is kept.
    EXPECT_EQ(PolicySeries(QStringLiteral(" "), QStringLiteral("123456")), QStringLiteral("000000"));
    EXPECT_EQ(PolicySeries(QString(), QString()), QString());
    EXPECT_EQ(PolicySeries(QStringLiteral("АБ"), QStringLiteral("1")), QStringLiteral("АБ"));

    // This call and the next two differ in one argument at a time: clearing the flag, or putting 1
    // in place of 31, is enough to end the need.
    EXPECT_TRUE(NeedsInvestigations(234, true, 31, 15, QStringLiteral("101")));
    EXPECT_FALSE(NeedsInvestigations(234, false, 31, 15, QStringLiteral("101")));
    EXPECT_FALSE(NeedsInvestigations(234, true, 1, 15, QStringLiteral("101")));
    // Here the need arises without the flag, so the flag is not a condition for every combination.
    EXPECT_TRUE(NeedsInvestigations(234, false, 0, 1, QStringLiteral("3401")));
    // The flag, 31 and 15 are those of the first call, yet the different first and last arguments
    // end the need.
    EXPECT_FALSE(NeedsInvestigations(151, true, 31, 15, QStringLiteral("3301")));
}

// Results 10, 15 and 16 are tested against two conditions, a clinic code and direction 1. Purpose
// 17 frees result 16 from both, and result 1 needs neither.
TEST(VisitSaveRulesTest, ReferralResultsNeedAnotherClinicAndTheReferredDirection)
{
    struct Case
    {
        int result, purpose, another, naprDir;
        bool markHospital;
        SaveField field;
    };
    // Passed in with the facts, so the rule can tell a referral to our own hospital from one to
    // another clinic such as 12.
    const int ourHospital = 77;
    const Case cases[] = {
        {16, 17, 0, 3, false, SaveField::None},       // 16 with purpose 17 needs nothing
        {16, 1, 0, 1, false, SaveField::AnotherLpu},  // "Не задан код ЛПУ"
        {10, 1, 12, 1, false, SaveField::None},
        {15, 1, ourHospital, 1, true, SaveField::None},
        {15, 1, ourHospital, 2, true, SaveField::Referral}, // marked even though refused
        {1, 1, 0, 3, false, SaveField::None},
    };
    for (const Case &c : cases) {
        // Packs the case into one number for the failure output: result 15, clinic 77 and
        // direction 2 give 15000 + 770 + 2 = 15772.
        SCOPED_TRACE(c.result * 1000 + c.another * 10 + c.naprDir);
        const ReferralOutcome out = CheckReferral({c.result, c.purpose, c.another, c.naprDir, ourHospital});
        // The mark and the refusal are independent: direction 2 is refused with the mark still
        // set. A caller must therefore look at the refusal before it marks the patient.
        EXPECT_EQ(out.markHospital, c.markHospital);
        EXPECT_EQ(out.refusal.field, c.field);
    }
    EXPECT_EQ(CheckReferral({16, 1, 0, 1, ourHospital}).refusal.message, QStringLiteral("Не задан код ЛПУ"));
    // The clinic is given here, so only direction 3 is wrong. The refusal also asks for the
    // direction to be reset.
    const Refusal direction = CheckReferral({10, 1, 5, 3, ourHospital}).refusal;
    EXPECT_EQ(direction.message, QStringLiteral("С таким результатом должно быть \"направлен\""));
    EXPECT_TRUE(direction.resetReferral);
}

// A refusal tests as false when nothing is wrong. The checks go from the kind of referral to the
// method and then the service, and the last two apply to kind 3 but not to kind 1.
TEST(VisitSaveRulesTest, CancerSuspicionNeedsKindAndForFurtherExaminationMethodAndService)
{
    // Without a suspicion the empty values are not looked at.
    EXPECT_FALSE(CheckCancerReferral(false, QVariant(), QVariant(), QString()));
    EXPECT_EQ(CheckCancerReferral(true, QVariant(), QVariant(), QString()).message,
              QStringLiteral("Не задан вид направления при подозрении на ЗНО"));
    EXPECT_FALSE(CheckCancerReferral(true, 1, QVariant(), QString()));
    EXPECT_EQ(CheckCancerReferral(true, 3, QVariant(), QStringLiteral("A01")).message,
              QStringLiteral("Не задан метод диагностического исследования"));
    // A service code made of blanks counts as missing.
    EXPECT_EQ(CheckCancerReferral(true, 3, 41, QStringLiteral(" ")).field, SaveField::ZnoService);
    EXPECT_FALSE(CheckCancerReferral(true, 3, 41, QStringLiteral("A01")));
}

// The grade function has three kinds of outcome that must stay apart: a null to store, a text to
// store (which may be empty), and no value at all for an index that has no grade.
TEST(VisitSaveRulesTest, PregnancyGradesStoreTheirTextsAndRefuseAnEmptyPage)
{
    // Index 0 is stored as null and index 1 as an empty text. Merging them would lose the
    // difference between no data and a grade without a text.
    EXPECT_TRUE(PregnancyGradeValue(0, false)->isNull());
    EXPECT_EQ(PregnancyGradeValue(1, false)->toString(), QString());
    EXPECT_FALSE(PregnancyGradeValue(1, false)->isNull());
    EXPECT_EQ(PregnancyGradeValue(2, false)->toString(), QStringLiteral("Средний"));
    EXPECT_EQ(PregnancyGradeValue(3, false)->toString(), QStringLiteral("Высокий"));
    EXPECT_FALSE(PregnancyGradeValue(-1, false).has_value());
    // With the flag set the scale is one step shorter: index 2 is already the high grade, and
    // index 3 does not exist.
    EXPECT_EQ(PregnancyGradeValue(2, true)->toString(), QStringLiteral("Высокий"));
    EXPECT_FALSE(PregnancyGradeValue(3, true).has_value());

    // The 17 grades are the 7 general ones and the 10 analyses passed separately below.
    ASSERT_EQ(PregnancyGrades().size(), 17);
    const QList<int> analyses(10, 1);
    // The general grades are refused when all seven are at 0 and also when all are at -1, but a
    // mixture of the two passes.
    EXPECT_EQ(CheckPregnancyGrades(QList<int>(7, 0), analyses).message, QStringLiteral("Не заданы общие характеристики"));
    EXPECT_EQ(CheckPregnancyGrades(QList<int>(7, -1), analyses).field, SaveField::PregGeneral);
    EXPECT_FALSE(CheckPregnancyGrades({0, 0, 0, 0, -1, -1, -1}, analyses));
    // The general grades are all at 1 and pass, so the refusal comes from the ten analyses at 0.
    EXPECT_EQ(CheckPregnancyGrades(QList<int>(7, 1), QList<int>(10, 0)).message, QStringLiteral("Не заданы анализы"));
}

// The grades and the estimate each suggest a group and the higher one wins. Estimates of 4, 7 and
// 12 give groups 1, 2 and 3; a middle grade gives 2 and a high one 3.
TEST(VisitSaveRulesTest, RiskGroupFromGradesAndEstimate)
{
    const QList<QVariant> empty(17, QVariant(QString()));
    QList<QVariant> high = empty;
    // One high grade is enough for group 3, even with an estimate of 0.
    high[3] = QStringLiteral("Высокий");
    QList<QVariant> middle = empty;
    // The last of the 17 positions, so the whole list has to be searched.
    middle[16] = QStringLiteral("Средний");
    EXPECT_EQ(PregnancyRiskGroup(empty, QStringLiteral("7")), 2);
    EXPECT_EQ(PregnancyRiskGroup(high, QStringLiteral("0")), 3);
    EXPECT_EQ(PregnancyRiskGroup(empty, QStringLiteral("12")), 3);
    EXPECT_EQ(PregnancyRiskGroup(empty, QStringLiteral("4")), 1);
    EXPECT_EQ(PregnancyRiskGroup(middle, QStringLiteral("4")), 2);
    // The middle grade alone would give 2, but an estimate of 10 already reaches group 3.
    EXPECT_EQ(PregnancyRiskGroup(middle, QStringLiteral("10")), 3);
    // An estimate that is not a number takes no part.
    EXPECT_EQ(PregnancyRiskGroup(empty, QString()), 1);
    // The estimate drops out, so the group 2 comes from the middle grade alone.
    EXPECT_EQ(PregnancyRiskGroup(middle, QStringLiteral("x")), 2);
}

} // namespace
