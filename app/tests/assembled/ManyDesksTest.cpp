// Eight workstations at once, each a process with its own data module on
// the server of VELLOR_TEST_FB_SERVER (skipped without it), saving visits,
// diagnoses, dispensary rows, prescriptions and bookings of the same three
// patients through the routines the windows call for ten seconds. The
// stored rows keep every rule, every refusal was said, nothing a desk
// counts as stored is missing, and no lock is left held. The minute-long
// run is bench_manydesks.
#include "app/testing/ManyDesks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

TEST(ManyDesks, TenSecondsOfEightDesksKeepEveryRule)
{
    const QString server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    manydesks::Run run;
    run.server = server;
    run.program = QCoreApplication::applicationFilePath();
    run.arguments = {QStringLiteral("--gtest_filter=ManyDesksDesk.WorksUntilTold")};
    const manydesks::Findings f = manydesks::runDesks(run);
    const auto lines = [](const QStringList &l) { return l.join(QLatin1Char('\n')).toStdString(); };
    ASSERT_TRUE(f.failures.isEmpty()) << lines(f.failures);
    EXPECT_TRUE(f.broken.isEmpty()) << lines(f.broken) << "\n" << f.summary.toStdString();
    EXPECT_TRUE(f.unsaid.isEmpty()) << lines(f.unsaid);
    EXPECT_TRUE(f.lost.isEmpty()) << lines(f.lost);
    EXPECT_TRUE(f.locks.isEmpty()) << lines(f.locks);
    // The desks did write, and were refused too: the rules were tried.
    EXPECT_FALSE(f.summary.isEmpty());
}

TEST(ManyDesks, ARunWhoseSeedFailsSaysSoAndLeavesNoCopies)
{
    if (qEnvironmentVariable("VELLOR_TEST_FB_SERVER").isEmpty())
        GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    manydesks::Run run;
    // A server nobody listens on: the seed cannot connect.
    run.server = QStringLiteral("127.0.0.1/1");
    run.program = QCoreApplication::applicationFilePath();
    run.copies = QStringLiteral("/tmp/vellor-desks-seedless-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const manydesks::Findings f = manydesks::runDesks(run);
    ASSERT_EQ(f.failures.size(), 1) << f.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f.failures.first().startsWith(QStringLiteral("база для рабочих мест не заполнена: ")))
        << f.failures.first().toStdString();
    const QFileInfo stem(run.copies);
    EXPECT_TRUE(QDir(stem.path()).entryList({stem.fileName() + QLatin1Char('*')}, QDir::Files).isEmpty());
}

// One desk of the test above: started only by it.
TEST(ManyDesksDesk, WorksUntilTold)
{
    if (!manydesks::isDesk())
        GTEST_SKIP() << "started by ManyDesks.TenSecondsOfEightDesksKeepEveryRule";
    EXPECT_EQ(manydesks::deskMain(), 0);
}

} // namespace
