// The programs on a bare system: started with no locale at all, on databases
// in folders with Cyrillic names, on a display with no window manager (so no
// window is ever activated unless the program does it itself).
#include "app/tests/VellorProcess.h"

#include "platform/winmsg/MessageReceiver.h"

namespace {

using app_testing::VellorProcessTest;

TEST_F(VellorProcessTest, AfterLoginTheMainWindowIsReadyWithoutAClickAndCtrlXQuits)
{
    const QString window = startAndLogIn(/*withoutLocale*/ true);
    ASSERT_FALSE(window.isEmpty()) << "the main window did not come up";

    // Closed as a window manager's close button does, with no click and no
    // focus: a window that has run its activation asks first (one that has
    // not would close at once, its commands all disabled).
    ASSERT_TRUE(app_testing::askWindowToClose(displayName, window));
    const QString question = waitForWindow(QStringLiteral("Подтверждение"), 15000);
    ASSERT_FALSE(question.isEmpty()) << "the main window closed without its question: it was never activated";
    keys(question, {QStringLiteral("Escape")}); // "Нет"
    ASSERT_TRUE(waitForWindowGone(QStringLiteral("Подтверждение"))) << "\"Нет\" left the question open";

    // The way out the README gives: Ctrl+X ("Выход", also with the focus
    // in the search box, which would cut with it), then "Да".
    keys(window, {QStringLiteral("ctrl+x")});
    const QString again = waitForWindow(QStringLiteral("Подтверждение"), 15000);
    ASSERT_FALSE(again.isEmpty()) << "Ctrl+X asked nothing";
    keys(again, {QStringLiteral("shift+Tab"), QStringLiteral("space")});
    EXPECT_TRUE(endedNormally()) << "Vellor did not end after \"Да\"";
    expectNormalShutdown();
}

// The README's lines, again and again: the main window given the keyboard,
// Ctrl+X asks, Esc says "Нет". Sent to the window in one xdotool chain the
// keys after the box took the keyboard went to the main window as sent
// events, so the server kept Ctrl pressed and the next Esc was Ctrl+Esc.
TEST_F(VellorProcessTest, CtrlXAsksAgainAfterEscClosedItsQuestion)
{
    ASSERT_FALSE(startAndLogIn().isEmpty()) << "the main window did not come up";
    for (int round = 1; round <= 5; ++round) {
        xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QStringLiteral("Учет пациентов"), QStringLiteral("windowfocus"), QStringLiteral("--sync")});
        xdo({QStringLiteral("key"), QStringLiteral("ctrl+x")});
        ASSERT_FALSE(waitForWindow(QStringLiteral("Подтверждение"), 10000).isEmpty())
            << "Ctrl+X asked nothing in round " << round;
        xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitForWindowGone(QStringLiteral("Подтверждение")))
            << "Esc left the question open in round " << round;
    }
    EXPECT_TRUE(terminateAndWait()) << "Vellor did not end on SIGTERM";
    expectNormalShutdown();
}

TEST_F(VellorProcessTest, UpdaterStartedByACallerRunsWithoutAClick)
{
    // The report-tables database is missing, so the run stops after the
    // main database (Cyrillic path, no locale) has answered.
    platform::text::IniFile(QDir(home).filePath(QStringLiteral("Vexa.INI")))
        .WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabPath + QStringLiteral(".нет"));
    QFile module(QDir(home).filePath(QStringLiteral("Zundel.DLL")));
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.close();
    platform::winmsg::MessageReceiver caller;
    ASSERT_TRUE(caller.listen()) << caller.errorString().toStdString();

    program.setProcessEnvironment(environment(/*withoutLocale*/ true));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ZUNDEL_APP_PATH),
                  {QStringLiteral("--home"), home, QStringLiteral("Start,%1").arg(caller.handle())});
    ASSERT_TRUE(program.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    const auto closed = [&caller] { return !caller.messages().isEmpty() && caller.messages().last().wParam == 8; };
    while (!closed() && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        program.waitForFinished(50);
    }
    QVector<quint64> codes;
    for (const auto &m : caller.messages())
        codes << m.wParam;
    // 3: the report-tables connection failed; 8: the window closed.
    EXPECT_EQ(codes, (QVector<quint64>{3, 8})) << "the unattended run did not start by itself";
    EXPECT_TRUE(endedNormally());
}

} // namespace
