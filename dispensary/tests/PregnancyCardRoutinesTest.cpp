// The card's dataset work without the window: a new card's values, the
// constant parameters' row, the score's adjustments, save, and a save the
// database refuses.
#include "dispensary/tests/PregnancyFixture.h"
#include "platform/db/testing/ByHand.h"

#include "dispensary/PregnancyScore.h"

using platform::db::DataSetState;

namespace {

using PregnancyCardRoutinesTest = PregnancyFixture;

TEST_F(PregnancyCardRoutinesTest, NewCardStartsWithTheAgeTermAndIsStoredOnSave)
{
    openCard(kAnna, true);
    ASSERT_TRUE(card().IsEmpty());
    const QDate today = QDate::currentDate();
    routines->CreateCard(kAnna, yearsAgo(30), today);
    routines->EditCard(today);
    routines->EditConstParams(kAnna);
    EXPECT_EQ(card().State(), DataSetState::Insert);
    EXPECT_EQ(cardValue("IDP").toInt(), kAnna);
    EXPECT_EQ(cardValue("SUM_BAL").toInt(), 2);
    EXPECT_EQ(cardValue("DATE_INPUT").toDate(), today);
    for (const char *zero : {"USER_ID", "B_AGE", "RUBEC", "DEATHCHILD2", "KODVR", "LPU1", "VITAL3", "GENDER"})
        EXPECT_EQ(cardValue(zero), QVariant(0)) << zero;
    for (const char *minusOne : {"NII_EXP", "NII_VPR"})
        EXPECT_EQ(cardValue(minusOne).toInt(), -1) << minusOne;
    for (const char *empty : {"EXTRABAL", "RESULTP", "KOLVO", "MKB1", "BMKB35", "DATE_END", "NII_OTHER",
                              "NII_RESULT_PATAN"})
        EXPECT_TRUE(cardValue(empty).isNull()) << empty;
    EXPECT_EQ(params().State(), DataSetState::Insert);

    routines->AdjustScore(7);
    EXPECT_EQ(routines->Score(), 9);
    ASSERT_TRUE(routines->Save(today));
    EXPECT_EQ(stored("SUM_BAL").toInt(), 9);
    EXPECT_EQ(stored("NII_EXP").toInt(), -1);
    EXPECT_EQ(storedParam("STRAIN").toInt(), 0);
    EXPECT_EQ(storedParam("DATE_INPUT").toDate(), today);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_RREGNANCY")), 1);
}

TEST_F(PregnancyCardRoutinesTest, EmptyBirthDateCountsAsOverForty)
{
    openCard(kMaria, true);
    routines->CreateCard(kMaria, QDate(), QDate::currentDate());
    EXPECT_EQ(cardValue("SUM_BAL").toInt(), 4);
}

TEST_F(PregnancyCardRoutinesTest, TheCardWithoutKeyIsFoundByItsValues)
{
    // Two rows of one patient (the table has no key): the first is the
    // card, and saving it leaves the other as it was.
    addCard(kAnna, [](auto &row) { row.set(QStringLiteral("KOLVO"), 1); });
    addCard(kAnna, [](auto &row) { row.set(QStringLiteral("KOLVO"), 2); });
    openCard(kAnna, true);
    card().First();
    const int kolvo = cardValue("KOLVO").toInt();
    routines->EditCard(QDate::currentDate());
    routines->AdjustScore(3);
    routines->EditConstParams(kAnna);
    ASSERT_TRUE(routines->Save(QDate::currentDate()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_RREGNANCY WHERE SUM_BAL = 8 AND KOLVO = ?"), {kolvo}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_RREGNANCY WHERE SUM_BAL = 5")), 1);
}

TEST_F(PregnancyCardRoutinesTest, RefusedSaveKeepsTheCardInEditing)
{
    addCard(kAnna);
    openCard(kAnna, true);
    routines->EditCard(QDate::currentDate());
    routines->AdjustScore(2);
    // Someone else changes the card meanwhile: ours no longer matches it.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE PAT_RREGNANCY SET SUM_BAL = 1"));
    const platform::db::ApplyResult saved = routines->Save(QDate::currentDate());
    EXPECT_FALSE(saved);
    // The routine shows no box: its text goes to the window.
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(saved.error.startsWith(PregnancyCardRoutines::kSaveError)) << saved.error.toStdString();
    EXPECT_EQ(card().State(), DataSetState::Edit);
    EXPECT_EQ(routines->Score(), 7);
    EXPECT_EQ(stored("SUM_BAL").toInt(), 1);
}

// The card's score counts the constant parameters' terms: when their row
// is refused, the card is not stored either and both keep what was typed.
TEST_F(PregnancyCardRoutinesTest, RefusedConstantParametersStoreNoCard)
{
    addCard(kAnna);
    openCard(kAnna, true);
    const int before = stored("SUM_BAL").toInt();
    main().execute(QStringLiteral("CREATE EXCEPTION E_NO_PARAMS 'параметры не приняты'"));
    // Refusing while the generator says so (the module's attachment keeps
    // the trigger it has loaded).
    main().execute(QStringLiteral("CREATE SEQUENCE G_REFUSE"));
    main().setGenerator(QStringLiteral("G_REFUSE"), 1);
    main().execute(QStringLiteral("CREATE TRIGGER NO_PARAMS FOR PATIENT_CONST_PARAMS BEFORE INSERT OR UPDATE AS "
                                  "BEGIN IF (GEN_ID(G_REFUSE, 0) = 1) THEN EXCEPTION E_NO_PARAMS; END"));
    routines->EditCard(QDate::currentDate());
    routines->AdjustScore(2);
    routines->EditConstParams(kAnna);
    params().FieldByName(QStringLiteral("STRAIN")).SetAsInteger(1);
    const platform::db::ApplyResult refused = routines->Save(QDate::currentDate());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(refused.error.contains(QStringLiteral("параметры не приняты"))) << refused.error.toStdString();
    EXPECT_EQ(stored("SUM_BAL").toInt(), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 0);
    EXPECT_EQ(card().State(), DataSetState::Edit);
    EXPECT_EQ(routines->Score(), before + 2);
    EXPECT_NE(params().State(), DataSetState::Browse);
    EXPECT_EQ(params().FieldByName(QStringLiteral("STRAIN")).AsInteger(), 1);

    // Once the parameters are accepted, the same save stores both.
    main().setGenerator(QStringLiteral("G_REFUSE"), 0);
    messages.clear();
    const platform::db::ApplyResult saved = routines->Save(QDate::currentDate());
    EXPECT_TRUE(saved) << saved.error.toStdString();
    EXPECT_EQ(stored("SUM_BAL").toInt(), before + 2);
    EXPECT_EQ(storedParam("STRAIN").toInt(), 1);
}

} // namespace
