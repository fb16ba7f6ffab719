// The hospital registry's run over a database of stays: the checks before
// the number, the period as MMYY text, the kinds of registry, the stays that
// give no record, the two groups of a pregnancy and of an antimicrobial
// case, the questions about the group books, the end, and a small run's
// file byte for byte.
#include "FullDisk.h"
#include "platform/db/testing/ByHand.h"
#include "HospitalFixture.h"

#include "platform/ui/Messages.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace hospital_testing;
using registries::RunOutcome;

namespace {

// Runs the hospital registry over rows that each test inserts, then checks what the run leaves
// behind: its outcome, the messages, the DBF records, the counter ACC4, the shared variables and,
// where prices are stored, the stays themselves. The fixture puts in two departments and the
// pricing books, a test adds patients and stays, and run() takes options() with a few fields
// changed. Records are read back through records() or column() from the last file, so they must be
// checked before the next run. The kind and period rules need no database and are tested without
// the fixture.
class HospitalRegistryTest : public HospitalFixture
{
protected:
    void SetUp() override
    {
        HospitalFixture::SetUp();
        // A fatal failure inside the base SetUp ends just that function, so it has to be asked
        // about here; otherwise departments would be inserted into a database that may not be
        // ready.
        if (HasFatalFailure())
            return;
        department(10, QStringLiteral("Терапия"));
        department(99, QStringLiteral("Приемное отделение"));
        pricingBooks();
    }
    // Field `name` of the records, in file order.
    QStringList column(const char *name)
    {
        QStringList values;
        for (const auto &r : records())
            values << r.value(QString::fromLatin1(name));
        return values;
    }
};

TEST(HospitalRegistryRules, KindsAndPeriodText)
{
    registries::HospitalOptions o;
    // The highTech flag outranks the kind: kind 2 gives a111 by itself but c042 with highTech and
    // outOfRegion.
    const struct
    {
        int kind;
        bool inog, vmp;
        const char *code;
    } kinds[] = {{0, false, false, "c021"}, {0, true, false, "c012"}, {1, false, false, "c031"},
                 {1, true, false, "c022"},  {2, false, false, "a111"}, {2, true, false, "a062"},
                 {1, false, true, "c041"},  {2, true, true, "c042"}};
    for (const auto &k : kinds) {
        // All three fields are set on each pass, so no row inherits a flag from the row before.
        o.kind = k.kind;
        o.outOfRegion = k.inog;
        o.highTech = k.vmp;
        EXPECT_EQ(registries::HospitalKindCode(o), QString::fromLatin1(k.code));
    }
    // The day has no influence: 31 January 2023 gives month 01 and year 23, so "0123". Both halves
    // keep a leading zero, as 2005 shows with "0305".
    EXPECT_EQ(registries::PeriodText(QDate(2023, 1, 31)), QStringLiteral("0123"));
    EXPECT_EQ(registries::PeriodText(QDate(2023, 11, 1)), QStringLiteral("1123"));
    EXPECT_EQ(registries::PeriodText(QDate(2005, 3, 1)), QStringLiteral("0305"));
}

TEST_F(HospitalRegistryTest, ChecksBeforeTheNumber)
{
    registries::HospitalOptions o = options();
    // The start goes back to December 2023 while the finish stays as options() gives it, so the
    // period spans two years and is refused. InsurerRefused is the outcome here and for the
    // missing kind below, so the message is what tells the two apart.
    o.periodStart = QDate(2023, 12, 1);
    EXPECT_EQ(run(o), RunOutcome::InsurerRefused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Год должен быть один и тот же!")});

    messages.clear();
    o = options(registries::NoHospitalKind);
    EXPECT_EQ(run(o), RunOutcome::InsurerRefused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан вид помощи")});
    // ACC4 is still null after two refusals: a refused run must not use up a registry number.
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")), QVariant());
    // The admission room was marked on the way.
    EXPECT_EQ(scalar(QStringLiteral("select PL_BOLN from OTDEL where KOD = 99")).toInt(), 1);
    // An ordinary department must keep 0, so the marking has to tell it from department 99.
    EXPECT_EQ(scalar(QStringLiteral("select PL_BOLN from OTDEL where KOD = 10")).toInt(), 0);
}

TEST_F(HospitalRegistryTest, ThePeriodSelectsByMonthAndYearText)
{
    patient(1, QStringLiteral("Петров")).insert();
    // Everything but PERIOD_R is the same in these stays, so that text alone decides. With IDH
    // counted from 1, "0123", "0223" and "0323" belong to stays 2, 3 and 4.
    const char *periods[] = {"1222", "0123", "0223", "0323", "0423", "1023", "0124"};
    int idh = 0;
    for (const char *period : periods)
        stay(++idh, 1, {{"PERIOD_R", QString::fromLatin1(period)}, {"DATE_ENTER", QDate(2023, 3, 1)},
                        {"DATE_LEAVE_OUT", QDate(2023, 3, 11)}});
    setAcc4(90307);
    registries::HospitalOptions o = options();
    o.periodStart = QDate(2023, 1, 1);
    o.periodFinish = QDate(2023, 3, 31);
    ASSERT_EQ(run(o), RunOutcome::Finished);
    // The run takes the number after the stored one, 90307 + 1 = 90308, and its last two digits
    // close the file name.
    EXPECT_EQ(context.fileName, QStringLiteral("c021_017205_230308.DBF"));
    EXPECT_EQ(acc4(), 90308);
    // "0124" lies between the texts but is of another year.
    EXPECT_EQ(progress.maximum, 4);
    // Four stays pass the comparison of texts, since "0124" falls between "0123" and "0323"; the
    // year check then drops it and three records remain. OTKAZ_FF holds the stay's IDH, which is
    // how these tests tell whose record they see.
    EXPECT_EQ(column("OTKAZ_FF"), (QStringList{"2", "3", "4"}));
    // DAT_REESTR follows the stay's own PERIOD_R, not its dates, which are all in March: "0123"
    // becomes "1,23", the month without its zero.
    EXPECT_EQ(column("DAT_REESTR"), (QStringList{"1,23", "2,23", "3,23"}));
    // The shared period ends as that of stay 7, the last one selected, although it gave no record.
    EXPECT_EQ(SettlementPeriod, QStringLiteral("0124"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр по стационару сформирован!")});
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_EQ(RegistryKindText, QStringLiteral("ста"));
}

TEST_F(HospitalRegistryTest, TransfersAndPregnancyGroups)
{
    department(20, QStringLiteral("Хирургия"));
    department(30, QStringLiteral("Патология беременных"), 32);
    department(40, QStringLiteral("Родильное"));
    patient(1, QStringLiteral("Петров")).insert();
    patient(2, QStringLiteral("Орлова"), QStringLiteral("Женский")).insert();
    // A surgical stay ending in a transfer, then the therapeutic one that
    // reports the whole hospitalisation.
    stay(1, 1, {{"OTDEL", 20}, {"RESULT", 19}, {"BED_DAYS", 4}, {"DATE_LEAVE_OUT", QDate(2024, 3, 5)}});
    // TOTAL_DLIT is 4 + 6 = 10 bed days over both departments, and DATE_FIRST lies before this
    // stay's own entry on 5 March.
    stay(2, 1, {{"DATE_ENTER", QDate(2024, 3, 5)}, {"DATE_FIRST", QDate(2024, 3, 1)}, {"BED_DAYS", 6},
                {"TOTAL_DLIT", 10}, {"OTDLIST", QStringLiteral("20,10")}});
    // Seven days of pregnancy pathology, then the delivery.
    stay(3, 2, {{"OTDEL", 30}, {"RESULT", 19}, {"BED_DAYS", 7}, {"TOTAL_DLIT", 7}, {"HISTORY_NUM", QStringLiteral("Р-1")},
                {"MKB_MAIN", QStringLiteral("O36.4")}, {"DATE_FIRST", QDate(2024, 3, 1)},
                {"DATE_LEAVE_OUT", QDate(2024, 3, 8)}});
    // OTDFROM 30 and the same HISTORY_NUM tie this stay to stay 3. DATE_FIRST and TOTAL_DLIT cover
    // the whole hospitalisation, so the record will show whether the stay's own values were used
    // instead.
    stay(4, 2, {{"OTDEL", 40}, {"OTDFROM", 30}, {"BED_DAYS", 3}, {"TOTAL_DLIT", 10}, {"HISTORY_NUM", QStringLiteral("Р-1")},
                {"DATE_ENTER", QDate(2024, 3, 8)}, {"DATE_FIRST", QDate(2024, 3, 1)},
                {"MKB_MAIN", QStringLiteral("O80.0")}, {"OTDLIST", QStringLiteral("30,40")}});
    ASSERT_EQ(run(options()), RunOutcome::Finished);
    const auto r = records();
    // Four stays give three records. RESULT 19 marks a transfer and keeps stay 1 out, yet stay 3
    // has the same result and must be kept, because its pregnancy group is reported apart.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0]["OTKAZ_FF"], QStringLiteral("2"));
    // The totals win for an ordinary case: admission on 1 March rather than 5 March, and 10 days
    // rather than the stay's 6.
    EXPECT_EQ(r[0]["DAT_POST"], QStringLiteral("01.03.2024"));
    EXPECT_EQ(r[0]["DLIT"], QStringLiteral("10"));
    EXPECT_EQ(r[0]["OTD_PEREW"], QStringLiteral("20,10"));
    EXPECT_EQ(r[0]["KSGDUB"], QStringLiteral("0"));
    // Each group of the pregnancy with its own days and dates.
    EXPECT_EQ(r[1]["OTKAZ_FF"], QStringLiteral("3"));
    // KSGDUB numbers the two groups of one case as 1 and 2; the 0 of the record before stands for
    // a case with a single group.
    EXPECT_EQ(r[1]["KSGDUB"], QStringLiteral("1"));
    EXPECT_EQ(r[1]["DLIT"], QStringLiteral("7"));
    EXPECT_EQ(r[1]["DAT_POST"], QStringLiteral("01.03.2024"));
    EXPECT_EQ(r[2]["OTKAZ_FF"], QStringLiteral("4"));
    EXPECT_EQ(r[2]["KSGDUB"], QStringLiteral("2"));
    // BED_DAYS 3 is taken, not TOTAL_DLIT 10, so the days of the two records add up to the
    // hospitalisation: 7 + 3 = 10.
    EXPECT_EQ(r[2]["DLIT"], QStringLiteral("3"));
    EXPECT_EQ(r[2]["DAT_POST"], QStringLiteral("08.03.2024"));
    // The stay has OTDLIST "30,40", but its record as the second group must not carry it.
    EXPECT_EQ(r[2]["OTD_PEREW"], QString());
    EXPECT_EQ(column("N_ZAP"), (QStringList{"1", "2", "3"}));
}

TEST_F(HospitalRegistryTest, AnAntimicrobialCaseGivesTwoRecords)
{
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1);
    // The special case sits between two plain stays, so the checks show that the doubling touches
    // neither neighbour and that N_ZAP runs on without a gap.
    stay(2, 1, {{"ISK_VENT", QStringLiteral("amt02")}});
    stay(3, 1);
    registries::HospitalOptions o = options();
    o.storeBack = true;
    ASSERT_EQ(run(o), RunOutcome::Finished);
    EXPECT_EQ(column("OTKAZ_FF"), (QStringList{"1", "2", "2", "3"}));
    EXPECT_EQ(column("N_ZAP"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(column("KSGDUB"), (QStringList{"0", "1", "2", "0"}));
    // The first of the two records carries the antimicrobial group, with amt02 in SHRM; the second
    // has the same group as the plain stays and leaves SHRM empty.
    EXPECT_EQ(column("KSG"), (QStringList{"st10.001", "st36.013", "st10.001", "st10.001"}));
    EXPECT_EQ(column("SHRM"), (QStringList{"", "amt02", "", ""}));
    EXPECT_EQ(column("FULL_SUM"), (QStringList{"12000", "43200", "12000", "12000"}));
    // Records are counted, not stays, and the total takes in both records of stay 2: 12000 + 43200
    // + 12000 + 12000 = 79200.
    EXPECT_EQ(RecordCounter, 4);
    EXPECT_DOUBLE_EQ(SharedAmount, 79200);
    // The stay's row ends with the second record's price.
    EXPECT_EQ(scalar(QStringLiteral("select KSG from STACIONAR where IDH = 2")).toString(),
              QStringLiteral("st10.001"));
    EXPECT_EQ(number(QStringLiteral("select COST from STACIONAR where IDH = 2")), 12000);
}

// The prices stored back stand only with a whole file: a run whose last
// write fails (a full disk) leaves the stays as they were.
TEST_F(HospitalRegistryTest, PricesStoredBackFallWithTheFile)
{
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1);
    registries::HospitalOptions o = options();
    o.storeBack = true;
    const auto before = number(QStringLiteral("select COST from STACIONAR where IDH = 1"));
    registry_testing::FailingWrites full(out.path(), context);
    full.untilOneFails = false;
    // The failure reaches the caller as an exception, yet the user has been told by then, and no
    // unfinished file may remain.
    EXPECT_ANY_THROW(run(o, &full));
    EXPECT_FALSE(QFile::exists(filePath()));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("Реестр не сформирован: файл")));
    messages.clear();
    EXPECT_EQ(number(QStringLiteral("select COST from STACIONAR where IDH = 1")), before);

    // The same options without the failing writes do change COST to 12000, which proves that the
    // unchanged value above came from the failure and not from a run that stores nothing.
    ASSERT_EQ(run(o), RunOutcome::Finished);
    EXPECT_EQ(number(QStringLiteral("select COST from STACIONAR where IDH = 1")), 12000);
}

TEST_F(HospitalRegistryTest, AdmissionRoomsAndHighTechCare)
{
    patient(1, QStringLiteral("Петров")).insert();
    // One stay is ordinary, one is in admission room 99 and one has CODVMP and IDVMP. Each of the
    // three runs must take its own stay and leave the other two.
    stay(1, 1);
    stay(2, 1, {{"OTDEL", 99}, {"RESULT", 2}, {"BED_DAYS", 1}, {"DATE_LEAVE_OUT", QDate(2024, 3, 2)}});
    stay(3, 1, {{"CODVMP", QStringLiteral("09.00.001")}, {"IDVMP", 5}});

    ASSERT_EQ(run(options()), RunOutcome::Finished);
    EXPECT_EQ(column("OTKAZ_FF"), QStringList{"1"});
    EXPECT_EQ(RegistryKindText, QStringLiteral("ста"));

    ASSERT_EQ(run(options(registries::AdmissionRoom)), RunOutcome::Finished);
    EXPECT_EQ(context.fileName.left(5), QStringLiteral("a111_"));
    auto r = records();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["OTKAZ_FF"], QStringLiteral("2"));
    EXPECT_EQ(r[0]["USL_OK"], QStringLiteral("3"));
    EXPECT_EQ(r[0]["WID_OBSL"], QStringLiteral("1"));
    EXPECT_EQ(r[0]["CEL"], QStringLiteral("1"));
    EXPECT_EQ(r[0]["RSLT"], QStringLiteral("301"));
    EXPECT_EQ(r[0]["ISHOD"], QStringLiteral("303"));
    // An admission-room record has no KSG, so its price of 200 does not come from a group.
    EXPECT_EQ(r[0]["KSG"], QString());
    EXPECT_EQ(r[0]["SUM1"], QStringLiteral("200"));
    EXPECT_EQ(RegistryKindText, QStringLiteral("при"));

    registries::HospitalOptions vmp = options();
    // Without the flag these options give a c021 file; with it the code becomes c041 and stay 3 is
    // selected.
    vmp.highTech = true;
    ASSERT_EQ(run(vmp), RunOutcome::Finished);
    EXPECT_EQ(context.fileName.left(5), QStringLiteral("c041_"));
    r = records();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["OTKAZ_FF"], QStringLiteral("3"));
    EXPECT_EQ(r[0]["COD_VMP"], QStringLiteral("09.00.001"));
    EXPECT_EQ(r[0]["KSG"], QString());
    EXPECT_EQ(r[0]["SUM1"], QStringLiteral("1000"));
}

TEST_F(HospitalRegistryTest, InsurersOfTheSelection)
{
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1, {{"SMO", 12}});
    stay(2, 1, {{"SMO", 7}});
    stay(3, 1, {{"SMO", 5}});
    stay(4, 1, {{"SMO", 150}});
    registries::HospitalOptions o = options();
    // Insurer 12 also takes the stay of insurer 7 but not that of insurer 5, so the selection is
    // wider than an equal SMO.
    o.insurer = QStringLiteral("12");
    ASSERT_EQ(run(o), RunOutcome::Finished);
    EXPECT_EQ(column("OTKAZ_FF"), (QStringList{"1", "2"}));
    // The options are reused, so the insurer has to be emptied before the out-of-region run. SMO
    // 150 is then taken and the three lower codes drop out.
    o.insurer.clear();
    o.outOfRegion = true;
    ASSERT_EQ(run(o), RunOutcome::Finished);
    EXPECT_EQ(context.fileName.left(5), QStringLiteral("c012_"));
    EXPECT_EQ(column("OTKAZ_FF"), QStringList{"4"});
}

TEST_F(HospitalRegistryTest, GroupBooksYearsAndTheEnd)
{
    patient(1, QStringLiteral("Петров")).insert();
    // Dates in another year do not keep a stay out of the run, since the period goes by PERIOD_R;
    // they decide which year's grouping rules are looked for.
    stay(1, 1, {{"DATE_ENTER", QDate(2022, 12, 20)}, {"DATE_LEAVE_OUT", QDate(2022, 12, 30)}});
    // Just the leaving date is moved to 2025, so the message about year 25 shows that this date
    // sets the year.
    stay(2, 1, {{"DATE_LEAVE_OUT", QDate(2025, 1, 2)}});
    stay(3, 1);
    ASSERT_EQ(run(options()), RunOutcome::Finished);
    // A stay with no rules for its year still gets a record, priced at 1000 with an empty KSG,
    // where group st10.001 gives 12000. The missing years are gathered into one message, shown
    // after the one about the end.
    EXPECT_EQ(column("SUM1"), (QStringList{"1000", "1000", "12000"}));
    EXPECT_EQ(column("KSG"), (QStringList{"", "", "st10.001"}));
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Реестр по стационару сформирован!"),
                                             QStringLiteral("Нет правил группировки КСГ для года 22\n"
                                                            "Нет правил группировки КСГ для года 25")}));

    // Without the group books the user may stop.
    platform::db::testing::byHand(rows(), QStringLiteral("delete from KSG"));
    messages.clear();
    // The answer is queued before the run because the question is asked and answered inside it.
    messages.queueAnswer(platform::ui::MessageButton::No);
    ASSERT_EQ(run(options()), RunOutcome::Stopped);
    // The question is the one message: a stopped run must not announce a finished registry.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Справочник КСГ не загружен. Продолжить формирование реестра без KSG?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.records()[0].defaultButton, platform::ui::MessageButton::No);
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_FALSE(table.isOpen());
    // The bed profiles gave the positions' dataset back.
    EXPECT_EQ(dm->provider(QStringLiteral("FdspDolg"))->DataSet()->CommandText(),
              QStringLiteral("select * from DOLG"));

    messages.clear();
    // Yes goes on with no groups at all, so stay 3 falls from 12000 to 1000 like the others.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    ASSERT_EQ(run(options()), RunOutcome::Finished);
    EXPECT_EQ(column("SUM1"), (QStringList{"1000", "1000", "1000"}));
}

TEST_F(HospitalRegistryTest, AFailingStayNamesThePatientAndTheRunGoesOn)
{
    // The X in KLADR is what sets this patient apart from the next one and makes the stay fail.
    patient(1, QStringLiteral("Петров")).set(QStringLiteral("KLADR"), QStringLiteral("70X0000100000")).insert();
    patient(2, QStringLiteral("Сидоров")).insert();
    stay(1, 1);
    stay(2, 2);
    ASSERT_EQ(run(options()), RunOutcome::Finished);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Ошибка в данных Петров 1"),
                                             QStringLiteral("Реестр по стационару сформирован!")}));
    const auto r = records();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0]["NAME_1"], QStringLiteral("Петров"));
    EXPECT_EQ(r[0]["N_ZAP"], QStringLiteral("1"));
    // The record begun before the error stays in the file with its number but without a price, so
    // the next stay gets N_ZAP 2 and is priced as usual.
    EXPECT_EQ(r[0]["SUM1"], QString());
    EXPECT_EQ(r[1]["N_ZAP"], QStringLiteral("2"));
    EXPECT_EQ(r[1]["SUM1"], QStringLiteral("12000"));
}

} // namespace
