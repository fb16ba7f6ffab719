// The federal register's orphans' file: the element sequence against an
// expected file, the age and head-size steps, the split into numbered
// files, the messages and the main window's command.
#include "core/ProgramFolder.h"
#include "platform/db/testing/ByHand.h"
#include "core/testing/DomainRows.h"
#include "periodreports/FederalFile.h"
#include "periodreports/RegisterPeriodReports.h"
#include "periodreports/TfmPeriod2.h"
#include "periodreports/tests/ExamFixture.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/xml/XmlCheck.h"

#include <QDateEdit>
#include <QPushButton>

namespace {

using periodreports::FederalAgeMonths;
using periodreports::FederalHeadSize;

// The step widens with age: single months in the first year, then quarters, so 16 months give 15,
// then half years, so 35 months give 30. From three years on it is the difference of calendar
// years times 12: a child born on 1 December 2020 is 39 months old but gives 2024 - 2020 = 4
// years, or 48.
TEST(FederalAges, MonthStepsAndHeadSizes)
{
    const QDate exam(2024, 3, 10);
    struct Case
    {
        QDate birthday;
        // Zero stands for more than one thing: months are 0 for a newborn and also for someone of
        // 18, while a head size of 0 means that none is given, as at 120 months.
        int months, head;
    } cases[] = {
        {QDate(2024, 3, 10), 0, 36},  {QDate(2024, 2, 10), 1, 37},  {QDate(2024, 2, 11), 0, 36},
        {QDate(2023, 7, 5), 8, 45},   {QDate(2023, 4, 10), 11, 47}, {QDate(2023, 3, 10), 12, 47},
        {QDate(2022, 11, 1), 15, 48}, {QDate(2022, 6, 1), 21, 49},  {QDate(2022, 1, 1), 24, 50},
        {QDate(2021, 8, 1), 30, 50},  {QDate(2020, 12, 1), 48, 51}, {QDate(2021, 3, 11), 30, 50}, {QDate(2014, 1, 15), 120, 0},
        {QDate(2006, 1, 1), 0, 0},
    };
    for (const Case &c : cases) {
        // A month counts only when its day is reached: on 10 March a child born on 10 February is
        // 1 month old, one born on 11 February still 0.
        EXPECT_EQ(FederalAgeMonths(exam, c.birthday), c.months) << c.birthday.toString().toStdString();
        EXPECT_EQ(FederalHeadSize(exam, c.birthday), c.head) << c.birthday.toString().toStdString();
    }
    // An empty examination date lies long before any birth.
    EXPECT_EQ(FederalAgeMonths(QDate(), QDate(2020, 1, 1)), std::nullopt);
    // An examination before the birth gives no value at all, which callers can tell apart from the
    // valid 0.
    EXPECT_EQ(FederalHeadSize(QDate(2016, 1, 1), QDate(2020, 1, 1)), std::nullopt);
}

TEST(FederalAges, RoundToDigits)
{
    // 25.25 lies exactly halfway and goes down to the even digit, 25.2, while 25.35 goes up to
    // 25.4. Rounding halves upward would give 25.3 for the first.
    for (const auto &[x, rounded] : {std::pair{25.26, 25.3}, std::pair{25.24, 25.2}, std::pair{25.25, 25.2},
                                     std::pair{30.0, 30.0}, std::pair{25.35, 25.4}})
        EXPECT_DOUBLE_EQ(periodreports::RoundToDigits(1, x), rounded) << x;
}

// Runs the export against the test database with the program folder set to the temporary output
// folder, so that files written through the window land where the tests look for them.
class FederalFileTest : public periodreports::testing::ExamTest
{
protected:
    void SetUp() override
    {
        ExamTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the lines below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        SetProgramFolder(out.path());
        platform::db::testing::byHand(main(), QStringLiteral("update OUR_HOSPITALS set ADDRESS_ON_LAWL = 'ул. Ленина, 1'"));
        // The data set holds the rows read before the update, so it is closed and opened again to
        // see the new address. Its current row is then set anew with Locate.
        dm->cdsOurHospitals->Close();
        dm->cdsOurHospitals->Open();
        ASSERT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), 123));
    }
    void TearDown() override
    {
        // The folder is a setting of the whole process and must not pass on to later tests.
        SetProgramFolder(QString());
        ExamTest::TearDown();
    }
    // The diagnosis takes the visit's key as its own, so a visit can have one diagnosis at most;
    // with an empty code it has none.
    void visit(int idv, int idp, const QString &mkb = {}, int caseKod = 0, int dispType = 0)
    {
        core::testing::VisitRow(main(), idv, idp).date(QDate(2024, 3, 10)).doctor(1).insert();
        if (!mkb.isEmpty())
            core::testing::DiagnosisRow(main(), idv, idv, idp, mkb)
                .set(QStringLiteral("CASE_KOD"), caseKod)
                .set(QStringLiteral("DISP_TYPE"), dispType)
                .insert();
    }
    // Four orphans' cards of March 2024 and one adult card that stays out.
    void fourCards()
    {
        const QDate exam(2024, 3, 10);
        // The ampersand in the surname must come out escaped, or the file is not well formed. The
        // patronymic is empty, and the birthday gives 120 months, where there is no head size.
        patient(1, QStringLiteral("Петров & сын"), QStringLiteral("Иван"), QString(), QDate(2014, 1, 15),
                QStringLiteral("Мужской"),
                {{"DOCUMENT_NAME", QStringLiteral("св-во о рожд.")}, {"DOCUMENT_NUMBER", QStringLiteral("123456")},
                 {"KLADR", QStringLiteral("6300000100000")}});
        visit(101, 1, QStringLiteral("Z10"));
        // The weight of 25.26 is there for the rounding to one digit, 25.3; card 3 has 25.24 for
        // the other direction.
        cardDD(1, 1, {{"DD_TYPE", 1}, {"PERIOD_R", "0324"}, {"IDV", 101}, {"DAT_B_DD", exam},
                      {"DAT_E_DD", QDate(2024, 3, 20)}, {"SMO", 5}, {"POLSER", "000000"}, {"POLNUM", "111"},
                      {"WEIGHT", 25.26}, {"HEIGHT", 140}, {"GR_ZDR", 1}, {"SUM_SSR", 5},
                      {"MOCHA", QDate(2024, 3, 11)}, {"TER", QDate(2024, 3, 12)}, {"ANTROP", QDate(2024, 3, 12)}});
        patient(2, QStringLiteral("Сидорова"), QStringLiteral("Анна"), QStringLiteral("Петровна"), QDate(2023, 7, 5),
                QStringLiteral("Женский"), {{"DOCUMENT_NAME", QStringLiteral("паспорт")}});
        visit(102, 2, QStringLiteral("Z10.8"));
        // PERIOD_R is February, so this card belongs to the March run by its RPERIOD. It also has
        // no end date, unlike card 1.
        cardDD(2, 2, {{"DD_TYPE", 2}, {"PERIOD_R", "0224"}, {"RPERIOD", "0324"}, {"IDV", 102}, {"DAT_B_DD", exam},
                      {"SMO", 7}, {"POLSER", "АБ"}, {"POLNUM", "222"}, {"VPOLIS", "Старый"}, {"WEIGHT", 8},
                      {"GR_ZDR", 2}, {"PRIVIT", 3}});
        // The place is found by KOD 77, which patient 3 carries in WORKING_PLACE_KOD; the row's ID
        // differs from it, so a mix-up of the two would show.
        row(QStringLiteral("WORKING_PLACES")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 77)
            .set(QStringLiteral("NAME"), QStringLiteral("Детский дом № 5")).insert();
        patient(3, QStringLiteral("Козлов"), QStringLiteral("Олег"), QStringLiteral("Ильич"), QDate(2022, 11, 1),
                QStringLiteral("Мужской"), {{"WORKING_PLACE_KOD", 77}});
        // The one visit whose diagnosis has CASE_KOD and DISP_TYPE filled in; the others keep 0 in
        // both.
        visit(103, 3, QStringLiteral("J06.9"), 3, 1);
        cardDD(3, 3, {{"DD_TYPE", 1}, {"PERIOD_R", "0324"}, {"IDV", 103}, {"DAT_B_DD", exam}, {"SMO", 12},
                      {"POLNUM", "333"}, {"WEIGHT", 25.24}, {"KAK", QDate(2024, 3, 11)}, {"KAL", QDate(2024, 3, 12)},
                      {"GR_ZDR", 2}});
        patient(4, QStringLiteral("Орлова"), QStringLiteral("Мария"), QStringLiteral("Ивановна"), QDate(2013, 6, 1),
                QStringLiteral("Женский"));
        // This card has no IDV, so the export must manage without a visit and its diagnosis.
        cardDD(4, 4, {{"DD_TYPE", 1}, {"PERIOD_R", "0324"}, {"DAT_B_DD", QDate(2024, 3, 20)}, {"SMO", 150},
                      {"POLNUM", "444"}, {"WEIGHT", 30}, {"GR_ZDR", 1}, {"SUM_SSR", 2}});
        patient(5, QStringLiteral("Взрослый"), QStringLiteral("А"), QStringLiteral("Б"), QDate(1980, 1, 1),
                QStringLiteral("Мужской"));
        // Same month and same examination date as the others; DD_TYPE 3 sets it apart from the
        // orphans' types 1 and 2.
        cardDD(5, 5, {{"DD_TYPE", 3}, {"PERIOD_R", "0324"}, {"DAT_B_DD", exam}});
    }
    // A small limit lets a test force the split with few cards.
    periodreports::FederalOutcome run(int limit = periodreports::kFederalLineLimit)
    {
        periodreports::FederalRun r(*dm, out.path());
        r.LineLimit = limit;
        r.ShowBox = platform::ui::showBox;
        const auto outcome = r.Execute(QDate(2024, 3, 1), QDate(2024, 3, 31));
        // The run object ends with this function, so its file number is kept for the test to
        // check.
        lastFileNumber = r.FederalFileNumber;
        return outcome;
    }
    // Each file ends with a line break, so the last element is an empty string, which the expected
    // lists below include.
    QStringList lines(const QString &name) const
    {
        return QString::fromUtf8(read(output(name))).split(QStringLiteral("\r\n"));
    }
    int lastFileNumber = 0;
};

TEST_F(FederalFileTest, FourCardsAsExpected)
{
    fourCards();
    ASSERT_EQ(run(), periodreports::FederalOutcome::Written);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Выгрузка XML для федерального регистра выполнена!")});
    const QByteArray written = read(output(QStringLiteral("DDFederal1.xml")));
    // The encoding is named in the XML declaration only; no byte order mark may precede it.
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));
    QString error;
    EXPECT_TRUE(platform::xml::IsWellFormedXml(written, &error)) << error.toStdString();
    const QByteArray expected = read(QStringLiteral(PERIODREPORTS_TEST_DATA "/DDFederal-four-cards.xml"));
    // Guards the comparison below against an expected file that is absent or empty.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(expected));
    EXPECT_EQ(RegistryFileName, QStringLiteral("DDFederal1.xml"));
    // Patients' data: its owner alone reads it.
    EXPECT_EQ(QFile::permissions(output(QStringLiteral("DDFederal1.xml"))), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// The limit is checked after a whole card, so no child is ever divided between files, and a file
// may run past the limit by the rest of its last card.
TEST_F(FederalFileTest, SplitsAfterTheCardThatPassesTheLimit)
{
    fourCards();
    // The first card alone passes a limit of 50 lines; each file takes one card.
    ASSERT_EQ(run(50), periodreports::FederalOutcome::Written);
    // The fourth card passes the limit too and opens a fifth file, so four cards leave the number
    // at 5.
    EXPECT_EQ(lastFileNumber, 5);
    for (int n = 1; n <= 4; ++n) {
        const QStringList file = lines(QStringLiteral("DDFederal%1.xml").arg(n));
        EXPECT_EQ(file.count(QStringLiteral("<child>")), 1) << n;
        EXPECT_EQ(file.mid(file.size() - 3), (QStringList{QStringLiteral("</child>"), QStringLiteral("</children>"),
                                                          QString()}))
            << n;
    }
    // A later file is a complete document of its own, with declaration and root element repeated.
    EXPECT_EQ(lines(QStringLiteral("DDFederal2.xml")).mid(0, 3),
              (QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<children>"),
                           QStringLiteral("<child>")}));
    // The split after the last card leaves a file without a child.
    EXPECT_EQ(lines(QStringLiteral("DDFederal5.xml")),
              (QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<children>"),
                           QStringLiteral("</children>"), QString()}));
}

// The first period runs from December 2015 into January 2016 and is refused for its two years. The
// second is valid, but no cards were inserted. Either way there is one message and no file.
TEST_F(FederalFileTest, RefusalsThroughTheWindow)
{
    RegisterPeriodReports(registry());
    struct Case
    {
        QDate start, finish;
        QString message;
    } cases[] = {
        {QDate(2015, 12, 1), QDate(2016, 1, 31), QStringLiteral("Год должен быть один и тот же!")},
        {QDate(2024, 3, 1), QDate(2024, 3, 31),
         QStringLiteral("Карт диспансеризации/MO с заданными условиями отбора нет!\r      Реестр не сформирован!")},
    };
    for (const Case &c : cases) {
        // Each case compares the whole list, so the message of the case before must be gone.
        messages.clear();
        int kind = -1;
        // Set before the command runs, as the window is modal. A refused run leaves it open, and
        // the click on cancel is what closes it and lets Run return.
        platform::ui::testkit::whenModal<TfmPeriod2>([&](TfmPeriod2 *w) {
            kind = ReportKind;
            w->DateEhStart->setDate(c.start);
            w->DateEhFinish->setDate(c.finish);
            w->bnExecute->click();
            w->bnCancel->click();
        });
        EXPECT_TRUE(registry().Run(QStringLiteral("miFRsirot"), nullptr));
        EXPECT_EQ(kind, 13);
        EXPECT_EQ(ReportKind, 0);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
    }
    EXPECT_FALSE(QFileInfo::exists(output(QStringLiteral("DDFederal1.xml"))));
}

TEST_F(FederalFileTest, ProposesThePreviousMonth)
{
    TfmPeriod2 w(*dm);
    // Today is replaced before FormActivate, which works out the dates from it. 15 January makes
    // the previous month fall in the previous year, 1 to 31 December 2023.
    w.Today = [] { return QDate(2024, 1, 15); };
    w.FormActivate();
    EXPECT_EQ(w.DateEhStart->date(), QDate(2023, 12, 1));
    EXPECT_EQ(w.DateEhFinish->date(), QDate(2023, 12, 31));
}

} // namespace
