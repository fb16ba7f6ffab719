// The run frame every registry mode goes through, with a selection the test
// gives: the number consumed before any file is touched, the stops that
// still consume it, the insurer code that may not name a file, and the
// clean-up after an error.
#include "registries/RegistryRun.h"
#include "platform/db/testing/ByHand.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "RegistryDbTest.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/WholeFile.h"
#include "registries/RegistryLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;
using namespace registries;

namespace {

struct RecordingProgress : RunProgress
{
    QStringList log;
    void Start(int maximum) override { log << QStringLiteral("start %1").arg(maximum); }
    void Step() override { log << QStringLiteral("step"); }
    void Finish() override { log << QStringLiteral("finish"); }
    void Reset() override { log << QStringLiteral("reset"); }
};

class RegistryRunTest : public RegistryDbTest
{
protected:
    RegistryRunTest() : RegistryDbTest(0, 173) {}
    void SetUp() override
    {
        RegistryDbTest::SetUp();
        if (HasFatalFailure())
            return;
        messages.clear();
    }

    RegistrySettings settings(int mode = 3) const
    {
        RegistrySettings s;
        s.showBox = platform::ui::showBox;
        s.mode = mode;
        s.periodStart = QDate(2024, 5, 1);
        s.periodFinish = QDate(2024, 5, 31);
        s.insurer = QStringLiteral("5");
        s.today = QDate(2024, 6, 10);
        return s;
    }
    // A selection of `rows` rows, each one record with its row number.
    RegistryBody body(int rows)
    {
        RegistryBody b;
        b.kindCode = QStringLiteral("a061");
        b.layout = MainRegistryLayout(3);
        b.emptyMessage = QStringLiteral("Нет данных!");
        b.openSelection = [this, rows](const RunContext &) {
            log << QStringLiteral("open");
            return rows;
        };
        b.writeRow = [this](DbfTable &table, RunContext &) {
            table.append();
            table.setInteger(QStringLiteral("N_ZAP"), ++written);
            table.post();
        };
        b.closeSelection = [this] { log << QStringLiteral("close"); };
        return b;
    }
    QVariant acc4() { return scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")); }
    void setAcc4(const QVariant &v)
    {
        platform::db::Params p;
        p.append(v);
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = ?"), p);
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    }
    RunOutcome run(const RegistrySettings &s, const RegistryBody &b, RunContext *context = nullptr)
    {
        return RunRegistry(*dm, table, creator, s, b, progress, context);
    }

    DbfTable table;
    DbfCreator creator;
    RecordingProgress progress;
    QStringList log;
    int written = 0;
};

TEST_F(RegistryRunTest, ARunNumbersNamesAndWritesItsFile)
{
    RunContext context;
    ASSERT_EQ(run(settings(), body(3), &context), RunOutcome::Finished);
    EXPECT_EQ(context.number, 1);
    EXPECT_EQ(acc4().toInt(), 90501);
    EXPECT_EQ(context.fileName, QStringLiteral("a061_017305_240501.DBF"));
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_EQ(RegistryFolder, out.path() + QLatin1Char('/'));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    EXPECT_EQ(progress.log, (QStringList{QStringLiteral("start 3"), QStringLiteral("step"), QStringLiteral("step"),
                                         QStringLiteral("step"), QStringLiteral("finish"), QStringLiteral("reset")}));
    EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
    EXPECT_FALSE(table.isOpen());
    DbfTable check;
    check.open(QDir(out.path()).filePath(context.fileName));
    EXPECT_EQ(check.recordCount(), 3);
    // Patients' data: the owner alone reads it, whatever the umask; nothing
    // is left beside it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(check.openedPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{context.fileName});
    EXPECT_EQ(check.fieldCount(), 133);

    // The same month again: the next number; the hospital's code names the clinic.
    HospitalLpuCode = 61;
    messages.clear();
    ASSERT_EQ(run(settings(7), body(1), &context), RunOutcome::Finished);
    EXPECT_EQ(context.number, 2);
    EXPECT_EQ(context.fileName, QStringLiteral("a061_006105_240502.DBF"));
    EXPECT_EQ(acc4().toInt(), 90502);
}

// Another workstation's registry since the last run here: the next run
// numbers after it instead of failing on the row it no longer matches.
TEST_F(RegistryRunTest, ANumberStoredElsewhereSinceTheLastRunIsCountedOn)
{
    ASSERT_EQ(run(settings(), body(1)), RunOutcome::Finished);
    {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 90503"));
    }
    messages.clear();
    for (int expected : {4, 5}) {
        RunContext context;
        ASSERT_EQ(run(settings(), body(1), &context), RunOutcome::Finished) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(context.number, expected);
    }
    EXPECT_EQ(acc4().toInt(), 90505);
}

TEST_F(RegistryRunTest, EmergencyCallsNumberByTodaysMonth)
{
    setAcc4(90604);
    RunContext context;
    ASSERT_EQ(run(settings(9), body(1), &context), RunOutcome::Finished);
    EXPECT_EQ(context.number, 5);
    EXPECT_EQ(acc4().toInt(), 90605);
    // The file still carries the period's year and month.
    EXPECT_EQ(context.fileName, QStringLiteral("a061_017305_240505.DBF"));
}

TEST_F(RegistryRunTest, StopsAfterTheNumberStillConsumeIt)
{
    // An empty selection: the message, and no empty file left behind.
    RunContext context;
    ASSERT_EQ(run(settings(), body(0), &context), RunOutcome::EmptySelection);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нет данных!")});
    EXPECT_EQ(acc4().toInt(), 90501);
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath(context.fileName)));
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
    EXPECT_TRUE(RegistryFileName.isEmpty());

    // An old "file" that cannot be deleted (a folder holding a file).
    messages.clear();
    QDir(out.path()).mkpath(QStringLiteral("a061_017305_240502.DBF/inside"));
    ASSERT_EQ(run(settings(), body(2), &context), RunOutcome::DeleteFailed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Невозможно удалить файл DBF!")});
    EXPECT_EQ(acc4().toInt(), 90502);
    EXPECT_EQ(written, 0);
}

TEST_F(RegistryRunTest, AnInsurerCodeThatIsNoNumberTouchesNothing)
{
    setAcc4(90503);
    RegistrySettings s = settings();
    s.insurer = QStringLiteral("../x");
    EXPECT_EQ(run(s, body(2)), RunOutcome::InsurerRefused);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(acc4().toInt(), 90503);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RegistryRunTest, AnUnwritableFolderGivesOneBox)
{
    dm->BackupPathTab = out.filePath(QStringLiteral("missing/folder"));
    EXPECT_EQ(run(settings(), body(5)), RunOutcome::CreateFailed);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Не удалось создать файл реестра")));
    EXPECT_TRUE(messages.records()[0].text.contains(QStringLiteral("a061_017305_240501.DBF")));
    EXPECT_EQ(acc4().toInt(), 90501);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RegistryRunTest, AnErrorInTheLoopCleansUpAndPropagates)
{
    RegistryBody b = body(3);
    b.writeRow = [this](DbfTable &t, RunContext &) {
        t.append();
        t.setInteger(QStringLiteral("N_ZAP"), ++written);
        // The second record stays in edit: the clean-up posts it.
        if (written == 2)
            throw std::runtime_error("broken row");
        t.post();
    };
    RunContext context;
    EXPECT_THROW(run(settings(), b, &context), std::runtime_error);
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(progress.log.last(), QStringLiteral("reset"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
    // The half-written file goes, and the user is told so.
    const QString path = QDir::toNativeSeparators(QDir(out.path()).filePath(context.fileName));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Реестр не сформирован: файл %1 удалён.\rbroken row").arg(path)});
    EXPECT_TRUE(context.failureReported);
    EXPECT_TRUE(RegistryFileName.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// An empty hospital selection makes no file either.
TEST_F(RegistryRunTest, AnEmptyHospitalSelectionLeavesNoFile)
{
    RunContext context;
    ASSERT_EQ(run(settings(7), body(0), &context), RunOutcome::EmptySelection);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нет данных!")});
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath(context.fileName)));
    EXPECT_FALSE(table.isOpen());
}

TEST_F(RegistryRunTest, RunFlags)
{
    HospitalLpuCode = 327;
    RegistrySettings s = settings();
    s.highCostTicked = true;
    SecondAccountSum = 12.5;
    RunContext context;
    ASSERT_EQ(run(s, body(1), &context), RunOutcome::Finished);
    EXPECT_TRUE(context.highCostRun);
    EXPECT_EQ(SecondAccountSum, 0.0);
    s.mode = 5;
    ASSERT_EQ(run(s, body(1), &context), RunOutcome::Finished);
    EXPECT_FALSE(context.highCostRun);
}

} // namespace

// The half of the kill test that runs in the child process the test starts:
// a whole registry, then a re-run of its name (its number given back) that
// stops for good half way through its records, once it has said where its
// file goes.
TEST_F(RegistryRunTest, KilledRunChild)
{
    const QString marker = qEnvironmentVariable("VELLOR_KILLED_RUN_MARKER");
    if (marker.isEmpty())
        GTEST_SKIP() << "the child of AKilledRunLeavesNoFileUnderTheRegistrysName";
    const QVariant number = acc4();
    ASSERT_EQ(run(settings(), body(3)), RunOutcome::Finished);
    setAcc4(number);
    written = 0;
    RegistryBody b = body(1000);
    b.writeRow = [&](DbfTable &t, RunContext &run) {
        t.append();
        t.setInteger(QStringLiteral("N_ZAP"), ++written);
        t.post();
        if (written < 500)
            return;
        t.flush();
        QFile note(marker + QStringLiteral(".part"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(QDir(run.folder).filePath(run.fileName).toUtf8());
        note.close();
        QFile::rename(note.fileName(), marker);
        for (;;)
            ::pause();
    };
    run(settings(), b);
}

// A re-run killed while it writes leaves the old registry under its name,
// whole, and beside it only its aside file, with the records written so
// far; the next write in the folder, of another name, removes that.
TEST(RegistryRunKill, AKilledRunLeavesNoFileUnderTheRegistrysName)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The child's temporary folders go in the scratch folder; the test
    // databases' template is shared.
    const QString templates = QDir::tempPath() + QStringLiteral("/vellor-testdb");
    QDir().mkpath(templates);
    ASSERT_TRUE(QFile::link(templates, scratch.filePath(QStringLiteral("vellor-testdb"))));
    const QString marker = scratch.filePath(QStringLiteral("marker"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLOR_KILLED_RUN_MARKER"), marker);
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RegistryRunTest.KilledRunChild")});
    ASSERT_TRUE(child.waitForStarted());
    while (!QFile::exists(marker) && child.state() == QProcess::Running)
        child.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(marker)) << "the child ended before its run got half way";
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    QFile note(marker);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QFileInfo registry(QString::fromUtf8(note.readAll()));
    {
        DbfTable old;
        ASSERT_NO_THROW(old.open(registry.filePath(), DbfTable::Access::ReadOnly)) << registry.filePath().toStdString();
        EXPECT_EQ(old.recordCount(), 3);
    }
    const QFileInfoList aside = registry.dir().entryInfoList(
        {QLatin1Char('.') + registry.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_GT(aside.first().size(), 32 + 32 * 133 + 1 + 1);  // records beyond the empty table
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(aside.first().filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(platform::text::WriteWholeFile(registry.dir().filePath(QStringLiteral("a061_017305_240502.DBF")), "x"));
    EXPECT_FALSE(QFile::exists(aside.first().filePath()));
    EXPECT_EQ(registry.dir().entryList(QDir::Files | QDir::Hidden),
              (QStringList{registry.fileName(), QStringLiteral("a061_017305_240502.DBF")}));
}
