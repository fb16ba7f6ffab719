// Age groups, tariffs, the service element and the amounts of a record.
#include "periodreports/tests/ExamFixture.h"

namespace {

using periodreports::AgeGroupCodeOf;
using periodreports::ExamRegistryRun;
using periodreports::MonthsBetween;
using ExamPricingTest = periodreports::testing::ExamTest;

// Pure functions on dates, so plain TEST is used and no database is set up.
TEST(ExamAgeGroups, AgeGroupCodeAndMonths)
{
    struct Case
    {
        QDate birth, exam;
        int code;
    };
    // The -1 is a filler that is never compared: the loop below takes just the dates from the
    // result. Birth on 1 January and examination on 1 June keep the age in whole years clear of
    // any birthday edge.
    const auto atAge = [](int years) { return Case{QDate(2024 - years, 1, 1), QDate(2024, 6, 1), -1}; };
    // The second case is one day short of the third birthday and still falls into the group for
    // three, so there the calendar years count. The fourth is one day short of two months and
    // counts as one, so months must be complete.
    const Case cases[] = {
        {QDate(2023, 1, 1), QDate(2024, 1, 1), 13},   // W 0, R 12
        {QDate(2021, 3, 10), QDate(2024, 3, 9), 19},  // C 3
        {QDate(2022, 1, 15), QDate(2024, 9, 15), 17}, // C 2, A 2, R 8
        {QDate(2024, 1, 10), QDate(2024, 3, 9), 2},   // one whole month
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgeGroupCodeOf(c.birth, c.exam), c.code) << c.birth.toString().toStdString();
    // The codes do not rise with age: 49 gives 64, 51 gives 47 and 73 gives 80. They can be
    // compared for equality but not ordered. Ages 18, 19 and 100 give 0.
    const std::pair<int, int> byAge[] = {{18, 0}, {19, 0}, {21, 37}, {49, 64}, {51, 47},
                                         {73, 80}, {74, 55}, {99, 63}, {100, 0}};
    for (const auto &[age, code] : byAge) {
        const Case c = atAge(age);
        EXPECT_EQ(AgeGroupCodeOf(c.birth, c.exam), code) << age;
    }
    // A birth date after the examination has no group.
    EXPECT_FALSE(AgeGroupCodeOf(QDate(2025, 1, 1), QDate(2024, 1, 1)));

    // A month counts once its day is reached: the 28th falls short of the 31st, while the 15th to
    // the 15th is a full month. In the last line the later date comes first and the result is
    // still positive, 12 + 1 = 13.
    EXPECT_EQ(MonthsBetween(QDate(2024, 1, 31), QDate(2024, 2, 28)), 0);
    EXPECT_EQ(MonthsBetween(QDate(2024, 1, 15), QDate(2024, 2, 15)), 1);
    EXPECT_EQ(MonthsBetween(QDate(2024, 2, 15), QDate(2023, 1, 15)), 13);
}

TEST_F(ExamPricingTest, TariffsByStartDateDayKindAndAgeGroup)
{
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Петр"), {}, QDate(1960, 4, 1), QStringLiteral("Мужской"));
    // Adult cards of 2019: the old rules price at 05.05.2019.
    cardDD(1, 1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"DAT_B_DD", QDate(2019, 5, 5)}, {"DAT_E_DD", QDate(2019, 6, 10)}});
    // This card differs from card 1 by one day in its start, which takes it past the old rules.
    // Tariff 2 starts on 01.06.2019, so getting 200 means a pricing date later than the card's
    // start; its end, 10.06.2019, fits.
    cardDD(2, 1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"DAT_B_DD", QDate(2019, 5, 6)}, {"DAT_E_DD", QDate(2019, 6, 10)}});
    const QVariantMap adult{{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"POL", QStringLiteral("М")}, {"VOZR", 59},
                            {"OTDEL", 99}, {"ISVIH", 2}};
    // One map is reused for both rows, so they differ in nothing but start date and price.
    QVariantMap t = adult;
    t["DATEP"] = QDate(2019, 1, 1);
    t["PRICE"] = 100;
    tariff(1, t);
    t["DATEP"] = QDate(2019, 6, 1);
    t["PRICE"] = 200;
    tariff(2, t);
    // onCard fetches the card by its ID, so the period of 2024 does not keep the cards of 2019
    // out.
    const auto o = options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5"));
    EXPECT_EQ(onCard(1, o)->ExamTariff(3), 100);
    auto later = onCard(2, o);
    EXPECT_EQ(later->ExamTariff(3), 200);
    // ExamTariff does more than return the price: on success it also stores it in CaseAmount.
    EXPECT_EQ(later->CaseAmount, 200);

    // One-day examinations: Sunday takes day kind 1, Monday 2.
    cardDD(3, 1, {{"DD_TYPE", 4}, {"DAT_B_DD", QDate(2024, 3, 3)}, {"DAT_E_DD", QDate(2024, 3, 3)}});
    cardDD(4, 1, {{"DD_TYPE", 4}, {"DAT_B_DD", QDate(2024, 3, 4)}, {"DAT_E_DD", QDate(2024, 3, 4)}});
    for (const auto &[id, day, price] : {std::tuple{5, 1, 310}, std::tuple{6, 2, 320}})
        tariff(id, {{"DD_TYPE", 4}, {"POL", QStringLiteral("М")}, {"VOZR", 64}, {"OTDEL", 99}, {"ISVIH", day},
                    {"DATEP", QDate(2024, 1, 1)}, {"PRICE", price}});
    // The options take the registry's kind, 8, but ExamTariff takes the card's DD_TYPE, 4.
    const auto preventive = options(8, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5"));
    EXPECT_EQ(onCard(3, preventive)->ExamTariff(4), 310);
    EXPECT_EQ(onCard(4, preventive)->ExamTariff(4), 320);

    // A preventive card of 2019 before the new rules has no sex parameter:
    // no row, and the case amount stays.
    cardDD(5, 1, {{"DD_TYPE", 4}, {"DAT_B_DD", QDate(2019, 5, 5)}, {"DAT_E_DD", QDate(2019, 5, 8)}});
    tariff(7, {{"DD_TYPE", 4}, {"VOZR", 45}, {"OTDEL", 99}, {"ISVIH", 2}, {"DATEP", QDate(2019, 1, 1)},
               {"PRICE", 50}});
    auto old = onCard(5, preventive);
    // Starting from 7 tells "left alone" apart from "set to 0". A caller that gets 0 back must not
    // expect CaseAmount to have been cleared.
    old->CaseAmount = 7;
    EXPECT_EQ(old->ExamTariff(4), 0);
    EXPECT_EQ(old->CaseAmount, 7);

    // A minors' card of age group 16 (one year and nine months) is priced
    // with the group-15 tariff, for both sexes when none of its own.
    patient(2, QStringLiteral("Малая"), QStringLiteral("Юля"), {}, QDate(2022, 5, 10), QStringLiteral("Женский"));
    card(QStringLiteral("MEDOSM"), 1, 2,
         {{"DD_TYPE", 5}, {"DAT_B_DD", QDate(2024, 2, 20)}, {"DAT_E_DD", QDate(2024, 2, 21)}});
    tariff(8, {{"DD_TYPE", 5}, {"COD_USL", QString()}, {"POL", QString()}, {"GROB", 15},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 700}});
    // A tariff for group 16 itself exists at 999, so looking up the patient's own group would be
    // noticed at once.
    tariff(9, {{"DD_TYPE", 5}, {"COD_USL", QString()}, {"POL", QString()}, {"GROB", 16},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 999}});
    auto minor = onCard(1, options(5, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5")),
                        QStringLiteral("MEDOSM"));
    // Confirms the premise of the check below: from 10.05.2022 to 20.02.2024 there are 21 complete
    // months.
    EXPECT_EQ(AgeGroupCodeOf(QDate(2022, 5, 10), QDate(2024, 2, 20)), 16);
    EXPECT_EQ(minor->ExamTariff(5), 700);
}

TEST_F(ExamPricingTest, ServiceElement)
{
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Петр"), {}, QDate(1960, 4, 1), QStringLiteral("Мужской"));
    cardDD(1, 1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"DAT_B_DD", QDate(2024, 3, 10)}, {"DAT_E_DD", QDate(2024, 3, 20)}});
    // The tariff is stored under the code with its "ДД" ending, the same form that is passed to
    // WriteCaseServices; USL and USL_F are then written without the ending.
    tariff(1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"COD_USL", QStringLiteral("B03.016.002 ДД")}, {"LPU", 123},
               {"OTDEL", 99}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 650}});
    tariff(2, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"COD_USL", QStringLiteral("A09.19.001.002")}, {"LPU", 123},
               {"OTDEL", 99}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 80}});
    // A row for the patient's sex replaces the general one.
    tariff(3, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"COD_USL", QStringLiteral("A09.19.001.002")}, {"LPU", 123},
               {"OTDEL", 99}, {"POL", QStringLiteral("М")}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 1234.5}});
    auto run = onCard(1, options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5")));
    // Each call empties Record but keeps the same run, so the lines belong to one service while
    // ServicesSum goes on growing from call to call.
    const auto service = [&](const QString &mo, const QString &code, const QDate &date) {
        run->Record.clear();
        run->WriteCaseServices(mo, code, date, QStringLiteral("13"), QStringLiteral("26"), 1);
        return run->RecordLines();
    };

    QStringList l = service(QStringLiteral("0123"), QStringLiteral("B03.016.002 ДД"), QDate(2024, 3, 11));
    // The comparison is exact, so the order of the elements and the empty line before the closing
    // tag are part of what is checked.
    EXPECT_EQ(l, (QStringList{
        "<CLS_MUSL>", "<USL>B03.016.002</USL>", "<USL_F>B03.016.002</USL_F>", "<USL_DAT>2024-03-11</USL_DAT>",
        "<USL_DAT_OUT>2024-03-11</USL_DAT_OUT>", "<SUMV_USL>650</SUMV_USL>", "<USL_KRAT>1</USL_KRAT>",
        "<USL_OSN>0</USL_OSN>", "<IS_EXT_USL>0</IS_EXT_USL>", "<USL_PRVS>13</USL_PRVS>",
        "<USL_PRVS_V021>26</USL_PRVS_V021>", "<MR_USL_N>", "<MR_N>1</MR_N>", "<PRVS>13</PRVS>",
        "<PRVS_V021>26</PRVS_V021>", "<CODE_MD>12345678901</CODE_MD>", "</MR_USL_N>", "<USL_PR_NEP>0</USL_PR_NEP>",
        "", "</CLS_MUSL>"}));

    l = service(QStringLiteral("123"), QStringLiteral("A09.19.001.002"), QDate(2024, 3, 12));
    EXPECT_EQ(element(l, "USL"), QStringLiteral("A09.19.001.002"));
    // USL_F is cut to three groups of the code, while USL above keeps all four.
    EXPECT_EQ(element(l, "USL_F"), QStringLiteral("A09.19.001"));
    EXPECT_EQ(element(l, "SUMV_USL"), QStringLiteral("1234.5"));
    // The sum of the two calls so far, 1884.5. Both prices have exact binary values, so comparing
    // doubles for equality works.
    EXPECT_EQ(run->ServicesSum, 650 + 1234.5);

    l = service(QStringLiteral("0123"), QStringLiteral("SCORE_O"), QDate(2024, 3, 12));
    // element() gives a null string when no line has the tag, so this asks for USL_F to be absent,
    // not merely empty.
    EXPECT_TRUE(element(l, "USL_F").isNull());
    EXPECT_EQ(element(l, "SUMV_USL"), QStringLiteral("0"));

    // Not done: the card's start, no doctor block.
    l = service(QStringLiteral("0123"), QStringLiteral("B03.016.002 ДД"), QDate(2000, 1, 1));
    EXPECT_EQ(element(l, "USL_DAT"), QStringLiteral("2024-03-10"));
    EXPECT_EQ(element(l, "COMMENTU"), QStringLiteral("НЕ ПРОВЕДЕНО"));
    // This element tells the outcomes apart: 0 for the service done above, 2 here for one not
    // done, 1 below for a refusal.
    EXPECT_EQ(element(l, "USL_PR_NEP"), QStringLiteral("2"));
    // A price of 650 is on file for this code, so the 0 comes from the service not having been
    // done.
    EXPECT_EQ(element(l, "SUMV_USL"), QStringLiteral("0"));
    EXPECT_FALSE(l.contains(QStringLiteral("<MR_USL_N>")));
    // Refused: the card's year with the marker's day.
    l = service(QStringLiteral("0123"), QStringLiteral("B03.016.002 ДД"), QDate(2000, 3, 15));
    EXPECT_EQ(element(l, "USL_DAT_OUT"), QStringLiteral("2024-03-15"));
    EXPECT_EQ(element(l, "COMMENTU"), QStringLiteral("ОТКАЗ"));
    EXPECT_EQ(element(l, "USL_PR_NEP"), QStringLiteral("1"));

    // Done elsewhere before the start: paid by nobody in this case.
    const double before = run->ServicesSum;
    l = service(QStringLiteral(" 45 "), QStringLiteral("B03.016.002 ДД"), QDate(2024, 3, 1));
    EXPECT_EQ(element(l, "IS_EXT_USL"), QStringLiteral("2"));
    // The organisation's code is trimmed and filled with zeros to four digits, so " 45 " becomes
    // 0045.
    EXPECT_EQ(element(l, "MO_ISP"), QStringLiteral("0045"));
    EXPECT_EQ(element(l, "MO_ISP_F"), QStringLiteral("700045"));
    EXPECT_EQ(element(l, "SUMV_USL"), QStringLiteral("0"));
    EXPECT_EQ(run->ServicesSum, before);
    l = service(QStringLiteral(" 45 "), QStringLiteral("A06.09.007.001"), QDate(2024, 3, 1));
    // Same organisation and same date as the call before; the service code alone leads to 4 here.
    EXPECT_EQ(element(l, "USL_PR_NEP"), QStringLiteral("4"));
    l = service(QStringLiteral("45"), QStringLiteral("B03.016.002 ДД"), QDate(2024, 3, 15));
    // 15.03.2024 lies after the card's start on the 10th, which gives 1; the 1st gave 2, and the
    // own organisation gives 0.
    EXPECT_EQ(element(l, "IS_EXT_USL"), QStringLiteral("1"));
}

TEST_F(ExamPricingTest, ResultCodeAndPaymentByCompleteness)
{
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Петр"), {}, QDate(1960, 4, 1), QStringLiteral("Мужской"));
    const auto o = options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5"));
    struct Case
    {
        int group, cardStage, pass, stage;
        const char *rslt;
    };
    // For cards of stage 1 or 2 the code depends on the health group and the card's stage: group 2
    // gives 318 or 361, group 31 gives 363 or 365. A card of stage 3 makes two records, and the
    // pass decides: 366 for the first, 364 for the second.
    const Case cases[] = {{2, 1, 0, 1, "318"}, {2, 2, 0, 1, "361"}, {31, 1, 0, 1, "363"},
                          {31, 2, 0, 1, "365"}, {32, 3, 0, 1, "366"}, {32, 3, 1, 2, "364"}};
    // The counter runs on into the second loop, so the card IDs stay unique within the test, and
    // it names the failing case in the message.
    int id = 0;
    for (const Case &c : cases) {
        cardDD(++id, 1, {{"DD_TYPE", 3}, {"DD_STAGE", c.cardStage}, {"GR_ZDR", c.group}, {"PERIOD_R", "0324"},
                         {"RPERIOD", "0324"}, {"DAT_B_DD", QDate(2024, 3, 1)}, {"DAT_E_DD", QDate(2024, 3, 5)}});
        auto run = onCard(id, o);
        // WriteExamCase is called directly here, so the test itself has to set which of the card's
        // records is being written.
        run->RecordPass = c.pass;
        run->Stage = c.stage;
        run->Record.clear();
        run->WriteExamCase();
        EXPECT_EQ(element(run->RecordLines(), "RSLT"), QString::fromLatin1(c.rslt)) << id;
    }

    // At least 85 % done with at least 16 % earlier results: paid by the
    // services; 15 % keeps the tariff.
    tariff(1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"POL", QStringLiteral("М")}, {"VOZR", 64}, {"OTDEL", 99},
               {"ISVIH", 2}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 1500}});
    // TER is the one examination dated on the cards below, so the sum of the services comes to
    // this 400, against 1500 for the whole case.
    tariff(2, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"COD_USL", QStringLiteral("B01.047.001")}, {"LPU", 123},
               {"OTDEL", 99}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 400}});
    // PROCENT1 is 85 on both cards, and SHKOLA carries the share of earlier results. At 15 the
    // amount stands in SUMMAF and SUMMAE, at 16 in SUMMAF and SUMMAU, with 0 in the remaining one.
    for (const auto &[school, amount, e, u] : {std::tuple{15, "1500", "1500", "0"}, std::tuple{16, "400", "0", "400"}}) {
        cardDD(++id, 1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"PERIOD_R", "0324"}, {"PROCENT1", 85}, {"SHKOLA", school},
                         {"DAT_B_DD", QDate(2024, 3, 1)}, {"DAT_E_DD", QDate(2024, 3, 5)}, {"TER", QDate(2024, 3, 5)},
                         {"DOCTOR", 1}});
        auto run = onCard(id, o);
        run->Record.clear();
        run->WriteExamCase();
        EXPECT_EQ(element(run->RecordLines(), "SUMMAF"), QString::fromLatin1(amount)) << school;
        EXPECT_EQ(element(run->RecordLines(), "SUMMAE"), QString::fromLatin1(e)) << school;
        EXPECT_EQ(element(run->RecordLines(), "SUMMAU"), QString::fromLatin1(u)) << school;
        EXPECT_EQ(run->CaseAmount, QString::fromLatin1(amount).toDouble());
    }
}

TEST_F(ExamPricingTest, ServiceListsRules)
{
    patient(1, QStringLiteral("Орлова"), QStringLiteral("Анна"), {}, QDate(1970, 4, 1), QStringLiteral("Женский"));
    const auto o = options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5"));
    // The smear once per obstetric visit, from 06.05.2019 only; the
    // oesophagoscopy's organisation from L_EZO.
    const QVariantMap smear{{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"AKUSHER", QDate(2019, 5, 10)},
                            {"AKUSHER2", QDate(2019, 5, 11)}, {"UZM", QDate(2019, 5, 12)},
                            {"EZO", QDate(2019, 5, 13)}, {"L_EZO", 77}, {"EZOL", 66}};
    // The two cards share every column except the start, so the smear's presence can depend on
    // nothing but 06.05.2019 against 05.05.2019.
    QVariantMap c = smear;
    c["DAT_B_DD"] = QDate(2019, 5, 6);
    cardDD(1, 1, c);
    c["DAT_B_DD"] = QDate(2019, 5, 5);
    cardDD(2, 1, c);
    auto run = onCard(1, o);
    run->Record.clear();
    run->WriteExamCase();
    EXPECT_EQ(elements(run->RecordLines(), "USL"),
              (QStringList{"FELD_VISIT", "B01.001.001", "A08.20.017", "A08.20.017", "A03.16.001"}));
    // Read beside the codes above, position by position: the first smear carries 207 like
    // FELD_VISIT, the second 8 like B01.001.001, so a smear takes the speciality of its visit.
    EXPECT_EQ(elements(run->RecordLines(), "USL_PRVS"), (QStringList{"207", "8", "207", "8", "132"}));
    // One service was done elsewhere. 77 is from L_EZO; the 66 in EZOL must not turn up here.
    EXPECT_EQ(elements(run->RecordLines(), "MO_ISP"), QStringList{"0077"});
    run = onCard(2, o);
    run->Record.clear();
    run->WriteExamCase();
    EXPECT_FALSE(elements(run->RecordLines(), "USL").contains(QStringLiteral("A08.20.017")));

    // Orphans: the child psychiatrist's organisation from L_KOLONS, the
    // ultrasound by sex.
    cardDD(3, 1, {{"DD_TYPE", 1}, {"DAT_B_DD", QDate(2024, 3, 1)}, {"ANTROP", QDate(2024, 3, 2)}, {"L_KOLONS", 55},
                  {"L_SPIRO", 44}, {"KAL", QDate(2024, 3, 3)}});
    run = onCard(3, options(4, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5")));
    run->Record.clear();
    run->WriteExamCase();
    // Column names are no guide to the service: the date in ANTROP yields the psychiatrist's
    // B01.035.003, and KAL yields the ultrasound, A04.20.001 for this female patient.
    EXPECT_EQ(elements(run->RecordLines(), "USL"), (QStringList{"B01.035.003", "A04.20.001"}));
    EXPECT_EQ(elements(run->RecordLines(), "MO_ISP"), QStringList{"0055"});

    // Preventive cards: the questionnaire's code by its date.
    cardDD(4, 1, {{"DD_TYPE", 4}, {"DAT_B_DD", QDate(2015, 3, 1)}, {"ANKETA", QDate(2015, 3, 31)}});
    // Both cards start on 01.03.2015, so the switch of codes between 31 March and 1 April follows
    // the questionnaire's own date and not the card's start.
    cardDD(5, 1, {{"DD_TYPE", 4}, {"DAT_B_DD", QDate(2015, 3, 1)}, {"ANKETA", QDate(2015, 4, 1)}});
    for (const auto &[id, code] : {std::pair{4, "ANKETA"}, std::pair{5, "A01.30.026"}}) {
        run = onCard(id, options(8, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("5")));
        run->Record.clear();
        run->WriteExamCase();
        EXPECT_EQ(elements(run->RecordLines(), "USL"), QStringList{QString::fromLatin1(code)});
    }
}

} // namespace
