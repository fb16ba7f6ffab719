// SIGTERM ends a real Vellor through its normal shutdown while a patient
// list is browsed and while a new patient is being entered; SIGINT ends the
// work as "Выход" does; Ctrl+C in the terminal at the login window ends it
// as quietly.
#include "app/tests/VellorProcess.h"

namespace {

using app_testing::VellorProcessTest;

TEST_F(VellorProcessTest, SigtermEndsItWhileBrowsing)
{
    const QString window = startAndLogIn();
    ASSERT_FALSE(window.isEmpty()) << "the main window did not come up";
    keys(window, {QStringLiteral("Down"), QStringLiteral("Up")});
    QThread::msleep(300);
    EXPECT_TRUE(terminateAndWait()) << "Vellor did not end on SIGTERM";
    expectNormalShutdown();
}

TEST_F(VellorProcessTest, SigtermEndsItWhileANewPatientIsEntered)
{
    const QString window = startAndLogIn();
    ASSERT_FALSE(window.isEmpty()) << "the main window did not come up";
    // Ctrl+A adds a patient; the name is typed into the card.
    keys(window, {QStringLiteral("ctrl+a"), QStringLiteral("T"), QStringLiteral("e"), QStringLiteral("s"),
                  QStringLiteral("t")});
    QThread::msleep(300);
    EXPECT_TRUE(terminateAndWait()) << "Vellor did not end on SIGTERM";
    expectNormalShutdown();
}

// As "Выход" → "Да": the user who worked is offered at the next start.
TEST_F(VellorProcessTest, SigintEndsTheWorkAsExitDoes)
{
    // A folder where nobody has logged in yet: the login offers "Admin".
    ASSERT_TRUE(QFile::remove(QDir(home).filePath(QStringLiteral("StatVellor.INI"))));
    const QString window = startAndLogIn();
    ASSERT_FALSE(window.isEmpty()) << "the main window did not come up";
    EXPECT_TRUE(terminateAndWait(SIGINT)) << "Vellor did not end with code 0 on SIGINT";
    expectNormalShutdown();
    EXPECT_EQ(platform::text::IniFile(QDir(home).filePath(QStringLiteral("StatVellor.INI")))
                  .ReadString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QString()),
              QStringLiteral("Admin"));
}

TEST_F(VellorProcessTest, CtrlCAtTheLoginWindowEndsItWithoutAnError)
{
    ASSERT_FALSE(startToLogin().isEmpty()) << "the login window did not come up";
    EXPECT_TRUE(terminateAndWait(SIGINT)) << "Vellor did not end with code 0 on SIGINT";
}

} // namespace
