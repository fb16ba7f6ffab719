// Registries of the in-depth (kind 6) and reproductive-health (kind 7)
// cards against files written from the formats (code page 1251, CR LF),
// byte for byte, and the elements in which their records differ.
#include "periodreports/tests/ExamFixture.h"

namespace {

using periodreports::ExamRegistryOutcome;

// Runs the registry for one card kind and compares the result with a stored file. The case writers
// are registered per kind on ExamRegistryRun itself and not on a run object, so they are set
// before each test and emptied after it.
class OwnCardFilesTest : public periodreports::testing::ExamTest
{
protected:
    void SetUp() override
    {
        ExamTest::SetUp();
        // The number is the card kind and the function writes one case of it. The kinds get
        // different writers because their records differ, so swapping the two would change the
        // elements of both files.
        periodreports::ExamRegistryRun::SetCaseWriter(
            6, [](periodreports::ExamRegistryRun &run) { run.WriteDeepExamCase(); });
        periodreports::ExamRegistryRun::SetCaseWriter(
            7, [](periodreports::ExamRegistryRun &run) { run.WriteReproductiveExamCase(); });
    }
    void TearDown() override
    {
        // Emptied before the base TearDown so that tests of other fixtures in the same process do
        // not find these writers still registered.
        periodreports::ExamRegistryRun::SetCaseWriter(6, {});
        periodreports::ExamRegistryRun::SetCaseWriter(7, {});
        ExamTest::TearDown();
    }
    // Compares the bytes first and builds a readable difference only when they are unequal. The
    // ASSERT lines leave this helper alone, so the calling test goes on with its own checks after
    // a failure here.
    void expectFile(const periodreports::ExamRegistryOptions &o, const QString &expected)
    {
        QString name;
        ASSERT_EQ(runRegistry(o, &name), ExamRegistryOutcome::Written);
        const QByteArray written = read(output(name));
        const QByteArray wanted = read(QStringLiteral(PERIODREPORTS_TEST_DATA "/") + expected);
        // An empty expected file would prove nothing and could even match an empty output, so it
        // counts as a failure in itself.
        ASSERT_FALSE(wanted.isEmpty());
        if (written == wanted)
            return;
        // Serves the failure text alone. Splitting at LF leaves the CR at the end of each line, so
        // a line that differs just in its ending is still unequal. The verdict does not depend on
        // this decoding: the failure is added whatever the difference text holds.
        const auto lines = [](const QByteArray &bytes) {
            QStringList l;
            for (const QByteArray &line : bytes.split('\n'))
                l << QString::fromLocal8Bit(line);
            return l;
        };
        const QStringList a = lines(written), b = lines(wanted);
        QString diff;
        // value(i) past the end of a list gives an empty string, so the extra lines of the longer
        // file are listed as well. The text stops growing once it has reached 3000 characters.
        // Lines are numbered from 0.
        for (int i = 0; i < qMax(a.size(), b.size()) && diff.size() < 3000; ++i)
            if (a.value(i) != b.value(i))
                diff += QStringLiteral("line %1: written «%2» expected «%3»\n").arg(i).arg(a.value(i), b.value(i));
        ADD_FAILURE() << "file " << name.toStdString() << " differs (byte lines of 1251):\n" << diff.toStdString();
    }
    void deepCard(int id, int idp, const QVariantMap &columns) { card(QStringLiteral("PAT_KARTA_UDD"), id, idp, columns); }
    void reproductiveCard(int id, int idp, const QVariantMap &columns)
    {
        card(QStringLiteral("PAT_KARTA_DRZ"), id, idp, columns);
    }
};

// In-depth cards, insurer 99, March 2024: one completed at stage 2 in one
// period (the primary record by the G + 359 rule with TERAP ... RENTGEN and
// UD_ZAYAV, a second-stage record with KT, EHOKARD, DUPLEX over the whole
// card), and one without prices (its primary record dropped with the
// zero-sum message, its second-stage record still written).
TEST_F(OwnCardFilesTest, InDepthCards)
{
    doctor(3, QStringLiteral("11122233344"), QStringLiteral("45000"));
    patient(1, QStringLiteral("Андреев"), QStringLiteral("Борис"), QStringLiteral("Викторович"), QDate(1970, 5, 10),
            QStringLiteral("Мужской"), {{"SNILS_KOD", QStringLiteral("123-456-789 01")}, {"MR", QStringLiteral("г. Томск")}});
    patient(2, QStringLiteral("Белова"), QStringLiteral("Вера"), QStringLiteral("Петровна"), QDate(1980, 1, 15),
            QStringLiteral("Женский"));
    // DD_STAGE 3 yields both records. TERAP, SATURA, SPIRO, KAK and RENTGEN lie on 1 to 3 March,
    // KT, EHOKARD and DUPLEX on 20 to 22 March, and ZAP1 is dated 28 February, before the card
    // begins.
    deepCard(1, 1, {{"IDV", 501}, {"DD_TYPE", 8}, {"DD_STAGE", 3}, {"SMO", 99}, {"POLNUM", "1234567890"},
                    {"PERIOD_R", "0324"}, {"RPERIOD", "0324"}, {"DAT_B_DD", QDate(2024, 3, 1)},
                    {"DAT_E_DD", QDate(2024, 3, 25)}, {"TERAP", QDate(2024, 3, 1)}, {"GR_ZDR", 2}, {"DOCTOR", 3},
                    {"MKB1", "I11.9"}, {"DU1", 0}, {"MKB2", "E11.9"}, {"DU2", 0}, {"REZ_DISP", 1}, {"MBR", 1},
                    {"ZAP1", QDate(2024, 2, 28)}, {"SATURA", QDate(2024, 3, 1)}, {"SPIRO", QDate(2024, 3, 2)},
                    {"SPIROL", "45"}, {"KAK", QDate(2024, 3, 2)}, {"KAKK", 3}, {"RENTGEN", QDate(2024, 3, 3)},
                    {"RENTGENK", 3}, {"KT", QDate(2024, 3, 20)}, {"KTK", 3}, {"EHOKARD", QDate(2024, 3, 21)},
                    {"EHOKARDK", 3}, {"DUPLEX", QDate(2024, 3, 22)}, {"DUPLEXK", 3}});
    // The same stage, insurer and period as the first card, but KT is the one examination filled
    // in. With no priced item for stage 1 the primary sum is zero, while KT on 5 March still gives
    // a second-stage record.
    deepCard(2, 2, {{"IDV", 502}, {"DD_TYPE", 8}, {"DD_STAGE", 3}, {"SMO", 99}, {"POLNUM", "222"},
                    {"PERIOD_R", "0324"}, {"RPERIOD", "0324"}, {"DAT_B_DD", QDate(2024, 3, 4)},
                    {"DAT_E_DD", QDate(2024, 3, 5)}, {"GR_ZDR", 1}, {"DOCTOR", 3},
                    {"MKB1", "Z00.0"}, {"REZ_DISP", 0}, {"KT", QDate(2024, 3, 5)}, {"KTK", 3}});
    // Tariffs carry stage 1 or 2, never the card's 3, so a finished card draws on both groups.
    // DATEP 1 January 2024 lies before both cards begin.
    for (const auto &[id, stage, code, price] :
         {std::tuple{1, 1, "B04.047.004", 500.0}, std::tuple{2, 1, "A12.09.005", 100.0},
          std::tuple{3, 1, "A06.09.007.001", 250.5}, std::tuple{4, 2, "A06.09.005", 3000.0},
          std::tuple{5, 2, "A04.12.006.002", 1500.0}})
        tariff(id, {{"DD_TYPE", 8}, {"DD_STAGE", stage}, {"COD_USL", QString::fromLatin1(code)}, {"LPU", 123},
                    {"OTDEL", 99}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", price}});
    expectFile(options(6, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("99")),
               QStringLiteral("exam-kind6.xml"));
    // Both cards count, although the primary record of the second was dropped.
    EXPECT_EQ(lastCardCount, 2);
    // The whole list is searched, so the test does not depend on how many messages the run gives
    // or on their order.
    bool dropped = false;
    for (const auto &m : messages.records())
        dropped = dropped || m.text == QStringLiteral("Случай с нулевой суммой в реестр не выводится Белова");
    EXPECT_TRUE(dropped);
    messages.clear();
}

// Reproductive-health cards, insurer 99, March 2024: a woman of 25 with
// MKB2 under observation (no PR_DN_2, AMB_GR_DN "0"), smears done elsewhere
// and GIN2 by the card's doctor; a man of 31 at stage 1. The tariff rows by
// VOZR 18 and 30.
TEST_F(OwnCardFilesTest, ReproductiveHealthCards)
{
    doctor(3, QStringLiteral("11122233344"));
    // Born on 15.01.1999, she is 25 on each day of the card. VOZR is the lower bound of an age
    // band, so 25 falls to the row of 18 and not to that of 30.
    patient(1, QStringLiteral("Белова"), QStringLiteral("Вера"), QStringLiteral("Петровна"), QDate(1999, 1, 15),
            QStringLiteral("Женский"));
    // Born on 02.02.1993, he turned 31 a month before his card of 4 March 2024, which puts him in
    // the band that starts at 30.
    patient(2, QStringLiteral("Волков"), QStringLiteral("Глеб"), QStringLiteral("Ильич"), QDate(1993, 2, 2),
            QStringLiteral("Мужской"));
    // DU1 is 0 and DU2 is 1, so the two diagnoses of one card take different paths through the
    // observation elements. GIN opens the card on 1 March and GIN2 closes it on the 15th.
    reproductiveCard(1, 1, {{"IDV", 601}, {"DD_TYPE", 9}, {"DD_STAGE", 3}, {"SMO", 99}, {"POLNUM", "111"},
                            {"PERIOD_R", "0324"}, {"RPERIOD", "0324"}, {"DAT_B_DD", QDate(2024, 3, 1)},
                            {"DAT_E_DD", QDate(2024, 3, 15)}, {"GIN", QDate(2024, 3, 1)}, {"GR_ZDR", 31},
                            {"DOCTOR", 3}, {"MKB1", "N76.0"}, {"DU1", 0}, {"MKB2", "E11.9"}, {"DU2", 1},
                            {"REZ_DISP", 1}, {"MIC_MAZ", QDate(2024, 3, 2)}, {"MIC_MAZK", 3}, {"MIC_MAZL", "45"},
                            {"GIN2", QDate(2024, 3, 15)}, {"GINK", 7}, {"UZITAZ", QDate(2024, 3, 10)},
                            {"UZITAZK", 3}});
    // Begins and ends on one day with UROL as its single examination, and has no RPERIOD, unlike
    // the first card.
    reproductiveCard(2, 2, {{"IDV", 602}, {"DD_TYPE", 9}, {"DD_STAGE", 1}, {"SMO", 99}, {"POLNUM", "222"},
                            {"PERIOD_R", "0324"}, {"DAT_B_DD", QDate(2024, 3, 4)}, {"DAT_E_DD", QDate(2024, 3, 4)},
                            {"UROL", QDate(2024, 3, 4)}, {"GR_ZDR", 1}, {"DOCTOR", 3}, {"MKB1", "Z00.0"},
                            {"REZ_DISP", 0}});
    tariff(1, {{"DD_TYPE", 9}, {"POL", QStringLiteral("Ж")}, {"VOZR", 18}, {"OTDEL", 99},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 900}});
    // The price to be taken for the man. Row 3 below has the same sex and date but VOZR 18 and
    // price 1, so choosing it would change the sum and with it the bytes of the file.
    tariff(2, {{"DD_TYPE", 9}, {"POL", QStringLiteral("М")}, {"VOZR", 30}, {"OTDEL", 99},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 700.5}});
    // A row of the wrong age band is not taken.
    tariff(3, {{"DD_TYPE", 9}, {"POL", QStringLiteral("М")}, {"VOZR", 18}, {"OTDEL", 99},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 1}});
    expectFile(options(7, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("99")),
               QStringLiteral("exam-kind7.xml"));
    EXPECT_EQ(lastCardCount, 2);
    messages.clear();
}

} // namespace
