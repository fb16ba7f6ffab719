// Eight workstations at once, each a process with its own data module and
// main window on the server of VELLOR_TEST_FB_SERVER (skipped without it),
// saving the same three patients for ten seconds through the windows (the
// visit and diagnosis editors, the patient card, the doctors' book, the
// protocol, the stay and vaccination cards) and the routines of the rest.
// The stored rows keep every rule, every refusal was said, nothing a desk
// counts as stored is missing or written over unseen, and no lock is left
// held; a compare or a lock dropped from a desk's save is caught; a run
// whose seed fails says so and leaves no copies. The minute-long run is
// bench_manydesks.
#include "app/testing/ManyDesks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

std::string lines(const QStringList &l)
{
    return l.join(QLatin1Char('\n')).toStdString();
}

manydesks::Run deskRun(const QString &server)
{
    manydesks::Run run;
    run.server = server;
    run.program = QCoreApplication::applicationFilePath();
    run.arguments = {QStringLiteral("--gtest_filter=ManyDesksDesk.WorksUntilTold")};
    return run;
}

class ManyDesks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
        if (server.isEmpty())
            GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    }
    QString server;
};

TEST_F(ManyDesks, TenSecondsOfEightDesksKeepEveryRule)
{
    const manydesks::Findings f = manydesks::runDesks(deskRun(server));
    ASSERT_TRUE(f.failures.isEmpty()) << lines(f.failures);
    EXPECT_TRUE(f.broken.isEmpty()) << lines(f.broken) << "\n" << f.summary.toStdString();
    EXPECT_TRUE(f.unsaid.isEmpty()) << lines(f.unsaid);
    EXPECT_TRUE(f.lost.isEmpty()) << lines(f.lost);
    EXPECT_TRUE(f.locks.isEmpty()) << lines(f.locks);
    // Every window's save went in, and the desks were refused too: the
    // compares and the rules were tried.
    int refused = 0;
    for (const char *window : {"visit editor", "new visit", "diagnosis editor", "patient card", "doctors' book",
                               "protocol", "stay card", "vaccination card", "new stay"}) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^%1: сохранено (\\d+), отказано (\\d+)$").arg(QString::fromLatin1(window)),
                               QRegularExpression::MultilineOption)
                .match(f.summary);
        EXPECT_GT(m.captured(1).toInt(), 0) << window << "\n" << f.summary.toStdString();
        refused += m.captured(2).toInt();
    }
    EXPECT_GT(refused, 0) << f.summary.toStdString();
}

// The same desks with a fault planted in their own save, for a shorter
// run: the visit editor's row written by its key alone is a save written
// over unseen; a referral or case number taken without the lock is stored
// twice; a column the data layer writes uncompared (a visit's date, which no
// desk marks) is a write that could go over another's unseen.
TEST_F(ManyDesks, ADroppedCompareOrLockIsCaught)
{
    struct Case
    {
        const char *plant;
        QStringList manydesks::Findings::*caught;
        const char *kind;
    } cases[] = {
        {"UncomparedVisitSave", &manydesks::Findings::lost, "посещение (номер полиса)"},
        {"UnlockedReferralNumber", &manydesks::Findings::broken, "номер направления не повторяется"},
        {"UnlockedCaseNumber", &manydesks::Findings::broken, "номер случая не повторяется у пациента"},
        {"UncomparedVisitDate", &manydesks::Findings::lost, "VISITS.DATE_VISIT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plant);
        manydesks::Run run = deskRun(server);
        run.plant = QString::fromLatin1(c.plant);
        run.desks = 4;
        run.seconds = 3;
        const manydesks::Findings f = manydesks::runDesks(run);
        ASSERT_TRUE(f.failures.isEmpty()) << lines(f.failures);
        const QStringList &caught = f.*c.caught;
        EXPECT_FALSE(caught.filter(QString::fromUtf8(c.kind)).isEmpty())
            << lines(caught) << "\n" << f.summary.toStdString();
    }
}

TEST_F(ManyDesks, ARunWhoseSeedFailsSaysSoAndLeavesNoCopies)
{
    manydesks::Run run = deskRun(server);
    // A server nobody listens on: the seed cannot connect.
    run.server = QStringLiteral("127.0.0.1/1");
    run.copies = QStringLiteral("/tmp/vellor-desks-seedless-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const manydesks::Findings f = manydesks::runDesks(run);
    ASSERT_EQ(f.failures.size(), 1) << lines(f.failures);
    EXPECT_TRUE(f.failures.first().startsWith(QStringLiteral("база для рабочих мест не заполнена: ")))
        << lines(f.failures);
    const QFileInfo stem(run.copies);
    EXPECT_TRUE(QDir(stem.path()).entryList({stem.fileName() + QLatin1Char('*')}, QDir::Files).isEmpty());
}

// One desk of the runs above: started only by them.
TEST(ManyDesksDesk, WorksUntilTold)
{
    if (!manydesks::isDesk())
        GTEST_SKIP() << "started by the ManyDesks tests";
    EXPECT_EQ(manydesks::deskMain(), 0);
}

} // namespace
