// Outpatient registry runs over a fixture database: the joined selection's
// records per visit and service, the month's file with its numbers and
// total, the empty selection, the high-cost kind without visits, the COVID
// filter, the insurer 98, a record whose filling fails, and a small run's
// file against one written by hand (tests/data/make_outpatient_expected.py).
#include "registries/OutpatientRegistry.h"
#include "platform/db/testing/ByHand.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/tests/FullDisk.h"
#include "registries/tests/OutpatientFixture.h"

#include "registries/RegistryLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace registries;
using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;

namespace {

// A progress whose four hooks do nothing, so a run needs no window. run() uses it unless a test
// hands over its own RunProgress, as the two full-disk tests do.
struct QuietProgress : RunProgress
{
    void Start(int) override {}
    void Step() override {}
    void Finish() override {}
    void Reset() override {}
};

// Holds one run's state for the tests. A test inserts its rows, adjusts options, calls run() and
// reads the result back with records(). googletest builds a new fixture object per test, so these
// members start fresh, while the registry's globals do not and are reset in SetUp.
class OutpatientRegistryTest : public registries::testing::OutpatientFixture
{
protected:
    void SetUp() override
    {
        OutpatientFixture::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function, so without this check
        // the lines below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(out.isValid());
        dm->BackupPathTab = out.path();
        // Reference rows the visits lean on: profession 30, doctor 2 who has it, and its tariff of
        // 510.25 from January 2024. The tests pass doctor 2 to visit(), and the expected totals
        // are multiples of 510.25.
        profession(30, QString(), 27, 76, 97);
        doctor(2, 30);
        tariff(30, QDate(2024, 1, 1), 510.25, 480);
        row(QStringLiteral("INSURANCE")).set("ID", 1).set("KOD", 12).set("KOD_REGION", 70).set("NAME", "СМО").insert();
        // The counter starts one below what the tests expect: a run leaves ACC4 at 91203, and the
        // file name a061_017212_241203.DBF ends in the same 03.
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 91202"));
        // The row was just changed by a direct update, so the data set is closed to be read again
        // with the new ACC4 on its next opening.
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
        // These globals outlive a test. AnEmptySelectionLeavesNoFile expects RegistryFileName to
        // be empty after its run, which a name left by an earlier test would spoil.
        RegistryKindText.clear();
        RegistryFileName.clear();
        // With no box ticked, this clinic and kind give the registry a061. The codes 172 and 12
        // also show in the file name, as 017212.
        options.currentLpuCode = 172;
        options.lpuKind = QStringLiteral("Главное ЛПУ");
        options.insurer = QStringLiteral("12");
        const QDate header(2024, 12, 31);
        // A DBF header carries the date of its last update. Fixing it in both the creator and the
        // table keeps the file independent of the day the test runs, which the byte comparison
        // needs.
        creator.setUpdateDate(header);
        table.setUpdateDate(header);
    }

    // Runs the registry for December 2024 over the rows inserted so far. The context, when given,
    // brings back the file name, and shown takes the place of the quiet progress. The registry
    // object is local but outlives the RunRegistry call that uses its body.
    RunOutcome run(RunContext *context = nullptr, RunProgress *shown = nullptr)
    {
        // Has to come after the test's inserts and before the run, so that the run works from the
        // reference rows as they now stand.
        reloadReferences();
        RegistrySettings s;
        s.showBox = platform::ui::showBox;
        // The same 3 goes to MainRegistryLayout in the full-disk test, which works out its number
        // of visits from that layout. Change the two together.
        s.mode = 3;
        s.periodStart = QDate(2024, 12, 1);
        s.periodFinish = QDate(2024, 12, 31);
        // Insurer and high-cost tick are copied from options, because the run reads them from the
        // settings and the registry from the options; the two must agree.
        s.insurer = options.insurer;
        s.highCostTicked = options.vmp;
        OutpatientRegistry registry(*dm, options);
        return RunRegistry(*dm, table, creator, s, registry.Body(), shown ? *shown : progress, context);
    }
    // The records of the run's file, one map of trimmed texts per record.
    QList<QHash<QString, QString>> records(const QString &fileName)
    {
        QList<QHash<QString, QString>> list;
        DbfTable file;
        // Opens the file anew from disk with a separate table, so the tests see what was really
        // written and not what the run's own table still holds in memory.
        file.open(QDir(out.path()).filePath(fileName));
        for (file.first(); !file.eof(); file.next()) {
            QHash<QString, QString> r;
            // Raw bytes read as Latin-1 are enough for digits and ASCII codes; trimming drops the
            // padding of the fixed-width fields. Cyrillic text in a column not listed below would
            // come out as wrong letters.
            for (int i = 0; i < file.fieldCount(); ++i)
                r.insert(file.field(i).name, QString::fromLatin1(file.rawValue(i)).trimmed());
            // These columns can hold Cyrillic, so they are read again through asString, and the
            // insert replaces the raw text stored above under the same name.
            for (const char *name : {"NAME_1", "NAME_2", "NAME_3", "COD_USL"})
                r.insert(QString::fromLatin1(name), file.asString(QString::fromLatin1(name)).trimmed());
            list << r;
        }
        return list;
    }

    OutpatientOptions options;
    QTemporaryDir out;
    DbfTable table;
    DbfCreator creator;
    QuietProgress progress;
};

TEST_F(OutpatientRegistryTest, TheMonthsFileOfTheJoinedSelection)
{
    patient(1).insert();
    patient(2, QStringLiteral("Петров")).insert();
    patient(3, QStringLiteral("Сидоров")).clinic(5).insert();
    visit(10, 1, 2).insert();
    service(1, 10, QStringLiteral("B01.023.001"));
    service(2, 10, QStringLiteral("A05.10.006"));
    service(3, 10, QStringLiteral("A11.12.003"));
    // Insurer 7 is taken too: for insurer 12 the selection's two insurer parameters are 12 and 7.
    visit(20, 1, 2).set("COMP", 7).insert();
    visit(30, 2, 2).insert();
    service(4, 30, QStringLiteral("B04.047.001"));
    service(5, 30, QStringLiteral("B03.016.003"));
    // Not taken: another insurer, another month, a patient of another clinic.
    visit(40, 2, 2).set("COMP", 5).insert();
    // One day before the period's start of 1 December, so it checks the lower bound.
    visit(50, 2, 2, QDate(2024, 11, 30)).insert();
    visit(60, 3, 2).insert();

    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    // The name joins the kind a061, the clinic 172 with the insurer 12, and 24, 12 and 03 for the
    // year, the month and the end of the counter.
    EXPECT_EQ(context.fileName, QStringLiteral("a061_017212_241203.DBF"));
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_EQ(RegistryKindText, QStringLiteral("амб"));
    EXPECT_TRUE(RegistryServiceJoin);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(), 91203);

    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 4);
    QStringList visits, codes;
    long cents = 0;
    // Record numbers must run from 1 in file order, while visits and codes are gathered to be
    // compared without regard to order.
    for (int i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].value("N_ZAP"), QString::number(i + 1));
        visits << written[i].value("OTKAZ_FF");
        codes << written[i].value("COD_USL");
        // Each amount is rounded to whole cents before adding, so the sum carries no
        // floating-point error: 510.25 gives 51025, and four records give 204100, or 2041.00.
        cents += std::lround(written[i].value("FULL_SUM").toDouble() * 100);
    }
    // The two lists are sorted apart from each other, so this test does not tie a code to its
    // visit; the near-visits test below does that.
    visits.sort();
    codes.sort();
    EXPECT_EQ(visits, (QStringList{"10", "20", "30", "30"}));
    EXPECT_EQ(codes, (QStringList{"", "B01.023.001", "B03.016.003", "B04.047.001"}));
    EXPECT_EQ(RecordCounter, 4);
    EXPECT_DOUBLE_EQ(SharedAmount, cents / 100.0);
    // The record without a service is priced at the same tariff as the others.
    EXPECT_DOUBLE_EQ(SharedAmount, 4 * 510.25);
}

// Ten near visits are read ahead as ranges of keys: every record still gets
// its own patient, diagnosis and service, the visit of another insurer in
// between lending none of its own.
TEST_F(OutpatientRegistryTest, NearVisitsReadAsOneRangeKeepTheirOwnRows)
{
    for (int i = 0; i < 10; ++i) {
        const int idv = 10 + i;
        patient(1 + i, QStringLiteral("Фамилия%1").arg(i)).insert();
        // Visit 15 is the one of insurer 5. It sits inside the run of keys 10 to 19, so its rows
        // may be read along with the others but must not reach the file.
        visit(idv, 1 + i, 2).set("COMP", i == 5 ? 5 : 12).insert();
        diagnosis(idv, idv, QStringLiteral("I1%1").arg(i));
        // The second diagnosis is marked by the last argument 0. It must not turn up in MKB1 in
        // place of the first one.
        diagnosis(100 + idv, idv, QStringLiteral("J45.0"), 0);
    }
    // Service 1 belongs to the left-out visit 15 and service 2 to its neighbour 16, so a service
    // slipping by one visit would show.
    service(1, 15, QStringLiteral("B01.047.001"));
    service(2, 16, QStringLiteral("B01.023.001"));
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 9);
    for (const auto &r : written) {
        // The visit's key is read back from OTKAZ_FF, so the check does not depend on record
        // order: 16 gives i = 6, the only record with a service code.
        const int i = r.value("OTKAZ_FF").toInt() - 10;
        EXPECT_NE(i, 5);
        EXPECT_EQ(r.value("NAME_1"), QStringLiteral("Фамилия%1").arg(i));
        EXPECT_EQ(r.value("MKB1"), QStringLiteral("I1%1").arg(i));
        EXPECT_EQ(r.value("COD_USL"), i == 6 ? QStringLiteral("B01.023.001") : QString()) << i;
    }
}

// The selection leaves out what only a referral reads; the referrals
// among plain visits still write theirs, each its own.
TEST_F(OutpatientRegistryTest, ReferralsAmongPlainVisitsWriteTheirOwnReferral)
{
    for (int i = 0; i < 6; ++i) {
        const int idv = 10 + i;
        patient(1 + i).insert();
        // The row is held back and inserted at the end of the pass, so the referral columns can
        // still be added to it.
        auto v = visit(idv, 1 + i, 2);
        // A non-zero ANOTHER makes the visit a referral. With NAPRDIR 2 the code in LPUFED is
        // expected in MO_FROM, and ANOTHER 61 is padded to 0061.
        if (i == 1)
            v.set("ANOTHER", 61).set("NAPRDIR", 2).set("LPUFED", "700061").set("NAPR_NUM", "N-7");
        // With NAPRDIR 1 the LPUFED code goes to MO_TO instead, and the three ZNO columns fill
        // NAPR_V, NAPR_MET and NAPR_USL.
        if (i == 4)
            v.set("ANOTHER", 305).set("NAPRDIR", 1).set("LPUFED", "700305").set("ZNONAPR", 3).set("ZNOMETOD", 2)
                .set("ZNOUSL", "A06.09.007");
        if (i == 5)  // not a referral: its columns are not written
            v.set("ANOTHER", 0).set("NAPRDIR", 2).set("NAPR_NUM", "N-9");
        v.insert();
        diagnosis(idv, idv, QStringLiteral("I10"));
    }
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 6);
    for (const auto &r : written) {
        const int i = r.value("OTKAZ_FF").toInt() - 10;
        if (i == 1) {
            EXPECT_EQ(r.value("NAPR_DIR"), QStringLiteral("2"));
            EXPECT_EQ(r.value("LPU_NAPR"), QStringLiteral("0061"));
            EXPECT_EQ(r.value("MO_FROM"), QStringLiteral("700061"));
            EXPECT_EQ(r.value("NAPR_NUM"), QStringLiteral("N-7"));
            // This referral has no ZNONAPR of its own, so a 3 here would have come from visit 14.
            EXPECT_EQ(r.value("NAPR_V"), QString());
        } else if (i == 4) {
            EXPECT_EQ(r.value("NAPR_DIR"), QStringLiteral("1"));
            EXPECT_EQ(r.value("LPU_NAPR"), QStringLiteral("0305"));
            EXPECT_EQ(r.value("MO_TO"), QStringLiteral("700305"));
            EXPECT_EQ(r.value("NAPR_V"), QStringLiteral("3"));
            EXPECT_EQ(r.value("NAPR_MET"), QStringLiteral("2"));
            EXPECT_EQ(r.value("NAPR_USL"), QStringLiteral("A06.09.007"));
        } else {
            // Plain visits get a written 0 in NAPR_DIR, not a blank. Visit 15 belongs here too:
            // its NAPRDIR and NAPR_NUM are ignored because ANOTHER is 0.
            EXPECT_EQ(r.value("NAPR_DIR"), QStringLiteral("0")) << i;
            EXPECT_EQ(r.value("LPU_NAPR"), QString()) << i;
            EXPECT_EQ(r.value("NAPR_NUM"), QString()) << i;
        }
    }
}

TEST_F(OutpatientRegistryTest, AnEmptySelectionLeavesNoFile)
{
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::EmptySelection);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Посещений с заданными условиями отбора нет!\r      Реестр не сформирован!")});
    // The counter moves on even though no file is left, so an empty run uses up a number.
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(), 91203);
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath(context.fileName)));
    EXPECT_TRUE(RegistryFileName.isEmpty());
}

// The database is as empty as in the test before, but with the high-cost box ticked the run counts
// as finished, says that the registry is empty and keeps its file name.
TEST_F(OutpatientRegistryTest, TheHighCostKindIsWrittenWithoutVisits)
{
    options.vmp = true;
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a031_017212_241203.DBF"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр пустой!")});
    EXPECT_EQ(RegistryFileName, context.fileName);
}

TEST_F(OutpatientRegistryTest, CovidKeepsItsCodesOnly)
{
    options.covid = true;
    patient(1).insert();
    // Visit 10 is taken, and visit 30 is taken with its lower-case code written as Z20.8. U10.0 is
    // outside the list, and U08 lacks the digit after the dot.
    const std::pair<int, const char *> visits[] = {{10, "U07.1"}, {20, "U10.0"}, {30, "z20.8"}, {40, "U08"}};
    for (const auto &[idv, code] : visits) {
        visit(idv, 1, 2).insert();
        diagnosis(idv, idv, QString::fromLatin1(code));
    }
    visit(50, 1, 2).insert(); // no diagnosis
    // A second diagnosis of the visit does not stand for the case.
    diagnosis(100, 10, QStringLiteral("J45.0"), 0);
    // Both codes of visit 30 are on the list, so the visit is taken either way; the check is that
    // MKB1 shows the first diagnosis.
    diagnosis(101, 30, QStringLiteral("U07.1"), 0);
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    QStringList taken;
    for (const auto &r : records(context.fileName))
        taken << r.value("MKB1");
    taken.sort();
    EXPECT_EQ(taken, (QStringList{"U07.1", "Z20.8"}));
}

TEST_F(OutpatientRegistryTest, Insurer98TakesEveryVisitWithoutFilters)
{
    options.insurer = QStringLiteral("98");
    patient(3, QStringLiteral("Сидоров")).clinic(5).insert();
    // The clinic 5, the result 0 and the purpose 1 would each keep this visit out of the plain
    // registry. Only the insurer and payment 5 matter here.
    visit(10, 3, 2).set("COMP", 98).set("PAYMENT", 5).set("RESULT", 0).set("PURPOSE", 1).insert();
    // Left out by the selection itself, since for insurer 98 OutpatientParams asks for payment 5.
    visit(20, 3, 2).set("COMP", 98).insert(); // payment 1
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a061_017298_241203.DBF"));
    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].value("OTKAZ_FF"), QStringLiteral("10"));
    // Profession 0 has no row: no tariff, no speciality.
    EXPECT_TRUE(written[0].value("PRVS").isEmpty());
    EXPECT_TRUE(written[0].value("SUM1").isEmpty());
    // SPEC still shows 30, the profession given to doctor 2 in SetUp, although PRVS and SUM1 stay
    // blank.
    EXPECT_EQ(written[0].value("SPEC"), QStringLiteral("30"));
}

TEST_F(OutpatientRegistryTest, AFailedRecordNamesThePatientAndIsWritten)
{
    patient(1).insert();
    // The social status 12345 is what makes the filling of this patient's record fail; the other
    // patient is there to show that the run goes on.
    patient(2, QStringLiteral("Петров")).set("SOCIAL_STATUS_KOD", 12345).insert();
    visit(10, 2, 2).set("DATE_INPUT", QDate(2024, 12, 1)).insert();
    visit(20, 1, 2).set("DATE_INPUT", QDate(2024, 12, 2)).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Петров Иван Иванович\r\n Ошибка в данных"),
                                             QStringLiteral("Реестр сформирован!")}));
    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 2);
    // The failed record is found by its visit, since the test does not fix the order of the two.
    QHash<QString, QString> failed = written[0].value("OTKAZ_FF") == "10" ? written[0] : written[1];
    EXPECT_EQ(failed.value("NAME_1"), QStringLiteral("Петров"));
    // The record goes out partly filled: the name and OTDEL are there, while KATEGORY and CEL stay
    // blank.
    EXPECT_EQ(failed.value("OTDEL"), QStringLiteral("99"));
    EXPECT_TRUE(failed.value("KATEGORY").isEmpty());
    EXPECT_TRUE(failed.value("CEL").isEmpty());
    // The failed record takes a number and is counted like the other, unlike a record that the
    // file refuses.
    EXPECT_EQ(QSet<QString>({written[0].value("N_ZAP"), written[1].value("N_ZAP")}), QSet<QString>({"1", "2"}));
    EXPECT_EQ(RecordCounter, 2);
}

// The file's writes go out in blocks: the record whose post finds the disk
// full is the one left out, and the records before it, pending in the
// block, are written once the disk takes them again.
TEST_F(OutpatientRegistryTest, ARecordTheFileRefusesIsNeitherNumberedNorCounted)
{
    patient(1).insert();
    // Starts at 1 for the deletion mark that stands before the fields of every DBF record.
    int recordLength = 1;
    // The third part of a layout line is the field's width. The widths give the record length, and
    // from it the visits needed for three blocks of 256 KB: a length of 1000 would give 786432 /
    // 1000 = 786 visits.
    for (const QString &line : MainRegistryLayout(3))
        recordLength += line.section(QLatin1Char(';'), 2, 2).toInt();
    // Enough records for a few blocks of writes.
    const int visits = 3 * (256 * 1024) / recordLength;
    // All visits belong to patient 1, so the expected message names the same person whichever
    // record is refused.
    for (int i = 0; i < visits; ++i)
        visit(1000 + i, 1, 2).insert();
    RunContext context;
    registry_testing::FailingWrites failing(out.path(), context);
    ASSERT_EQ(run(&context, &failing), RunOutcome::Finished);
    // Shows that a write did fail, and past the first row, so that there were earlier records
    // which could have been lost with it.
    ASSERT_GT(failing.failedRow, 1) << "no record was refused";
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Иванов Иван Иванович\r\n Ошибка в данных"),
                                             QStringLiteral("Реестр сформирован!")}));

    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), visits - 1);
    long cents = 0;
    for (int i = 0; i < written.size(); ++i) {
        // The numbers have no gap: the number of the refused record goes to the next one.
        EXPECT_EQ(written[i].value("N_ZAP"), QString::number(i + 1));
        cents += std::lround(written[i].value("FULL_SUM").toDouble() * 100);
    }
    EXPECT_EQ(RecordCounter, visits - 1);
    EXPECT_DOUBLE_EQ(SharedAmount, cents / 100.0);
    // The refused record's 510.25 must be missing from the total: 786 visits would leave 785
    // records and 785 tariffs.
    EXPECT_DOUBLE_EQ(SharedAmount, (visits - 1) * 510.25);
}

// A file that cannot be finished is removed and said so, not called done.
TEST_F(OutpatientRegistryTest, AFileThatCannotBeWrittenIsRemoved)
{
    patient(1).insert();
    visit(10, 1, 2).insert();
    RunContext context;
    registry_testing::FailingWrites failing(out.path(), context);
    // With this switched off the run cannot recover by leaving out one record, as in the test
    // above, and ends in an exception.
    failing.untilOneFails = false;
    EXPECT_ANY_THROW(run(&context, &failing));
    // The run returns no outcome here, but the context already holds the file name, which gives
    // the path to look for.
    const QString path = QDir(out.path()).filePath(context.fileName);
    // One box: the file, and why.
    ASSERT_EQ(messages.texts().size(), 1);
    // Only the start of the message is compared; the reason after the line break depends on the
    // failure.
    EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("Реестр не сформирован: файл %1 удалён.\r").arg(path)))
        << messages.texts().at(0).toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(OutpatientRegistryTest, ASmallRunsFileByteForByte)
{
    // The rows below must match those in make_outpatient_expected.py. Changing a value here means
    // making outpatient-small.dbf again.
    patient(1).set("MEDCARD_KOD", "К-15").set("KLADR", "7000000100000").set("SNILS_KOD", "112-233-445 95")
        .set("FULL_ADDRESS", QStringLiteral("г. Томск, ул. Ленина, 1")).insert();
    visit(10, 1, 2).set("POLNUM", "7000123").set("CARE_GENDER", "Электронн").set("PURPOSE", 2).insert();
    diagnosis(1, 10, QStringLiteral("I10"));
    service(1, 10, QStringLiteral("B01.047.001"));
    patient(2, QStringLiteral("Смирнова")).set("GENDER", QStringLiteral("Женский")).insert();
    // The second patient has neither diagnosis nor service, so the bytes of blank fields are
    // compared as well.
    visit(20, 2, 2).set("DATE_INPUT", QDate(2024, 12, 11)).set("DATE_VISIT", QDate(2024, 12, 11)).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    QFile made(QDir(out.path()).filePath(context.fileName));
    // REGISTRIES_TEST_DATA must be defined by the build as a string literal, because it is joined
    // to the file name at compile time.
    QFile expected(QStringLiteral(REGISTRIES_TEST_DATA "/outpatient-small.dbf"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray a = made.readAll(), b = expected.readAll();
    // Does not stop the test, so a difference in length is reported together with the first
    // differing byte.
    EXPECT_EQ(a.size(), b.size());
    // This form of mismatch stops at the end of the shorter array: if 900 bytes match a longer
    // expected file, it reports byte 900.
    EXPECT_TRUE(a == b) << "first difference at byte "
                        << std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
}

} // namespace
