// A real Vellor process on real embedded databases, shown on a virtual X
// display and driven with xdotool: SIGTERM ends it through its normal
// shutdown while a patient list is browsed and while a new patient is being
// entered.
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using platform::db::testing::TestDatabase;

namespace {

class VellorProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (scripts/deps.sh installs it)";
        ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/deps.sh installs it)";
        ASSERT_TRUE(home.isValid());
        mainDb = std::make_unique<TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        tabDb = std::make_unique<TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
        {
            platform::db::Connection c(QStringLiteral("PREPARE"));
            c.connect(mainDb->params());
            // An old plain password, which the login accepts once.
            c.execute(QStringLiteral("UPDATE USERS SET PASSWORD_NAME = 'admin' WHERE ID_USERS = 0"));
            // The classifiers the show looks for, so that it says nothing.
            c.execute(QStringLiteral("INSERT INTO KLADR (DISPLAY_NAME, CODE) VALUES ('Барнаул', '2200000000000')"));
            c.execute(
                QStringLiteral("INSERT INTO KLADRS (DISPLAY_NAME, CODE) VALUES ('Ленина', '22000001023000100')"));
            c.execute(QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME) VALUES (1, 'Иванов', 'Иван')"));
            c.disconnect();
        }
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb->path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb->path());
        platform::text::IniFile(QDir(home.path()).filePath(QStringLiteral("StatVellor.INI")))
            .WriteString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("ADMIN"));
        startDisplay();
    }
    void TearDown() override
    {
        if (vellor.state() != QProcess::NotRunning) {
            vellor.kill();
            vellor.waitForFinished(5000);
        }
        if (display.state() != QProcess::NotRunning) {
            display.terminate();
            if (!display.waitForFinished(5000))
                display.kill();
        }
    }

    // A free display number, by the lock files of running servers.
    void startDisplay()
    {
        for (int n = 90 + int(QCoreApplication::applicationPid() % 300); n < 1000; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            displayName = QStringLiteral(":%1").arg(n);
            display.start(xvfb, {displayName, QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            ASSERT_TRUE(display.waitForStarted(5000));
            // Ready once its lock file and socket are there.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 10000 && display.state() == QProcess::Running
                   && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                QThread::msleep(50);
            if (display.state() == QProcess::Running)
                return;
        }
        FAIL() << "no display could be started";
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), displayName);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("VELLOR_HOME"));
        return env;
    }
    // Runs xdotool; its output, empty when it failed or took too long.
    QString xdo(const QStringList &args, int timeoutMs = 30000)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(xdotool, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString waitForWindow(const QString &title)
    {
        const QString ids = xdo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), title});
        return ids.section(QLatin1Char('\n'), 0, 0);
    }
    void keys(const QString &window, const QStringList &sequence)
    {
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        for (const QString &k : sequence)
            xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), k});
    }
    // Starts Vellor, logs ADMIN in and waits for the main window.
    QString startAndLogIn()
    {
        vellor.setProcessEnvironment(environment());
        vellor.setProcessChannelMode(QProcess::ForwardedChannels);
        vellor.start(QStringLiteral(VELLOR_APP_PATH), {QStringLiteral("--home"), home.path()});
        if (!vellor.waitForStarted(10000))
            return {};
        const QString login = waitForWindow(QStringLiteral("Регистрация пользователя"));
        if (login.isEmpty())
            return {};
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login});
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("admin")});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        return waitForWindow(QStringLiteral("Учет пациентов"));
    }
    // SIGTERM; true when the program ended by itself with code 0.
    bool terminateAndWait()
    {
        ::kill(pid_t(vellor.processId()), SIGTERM);
        return vellor.waitForFinished(20000) && vellor.exitStatus() == QProcess::NormalExit
               && vellor.exitCode() == 0;
    }
    // What the shutdown leaves in the main database.
    QVariant scalar(const QString &sql)
    {
        platform::db::Connection c(QStringLiteral("CHECK"));
        c.connect(mainDb->params());
        const QVariant v = c.scalar(sql);
        c.disconnect();
        return v;
    }
    void expectNormalShutdown()
    {
        // The disconnect re-activates the trigger the connection switched off.
        EXPECT_EQ(scalar(QStringLiteral(
                             "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PATIENT_AU0'"))
                      .toInt(),
                  0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 1);
    }

    QString xvfb, xdotool, displayName;
    QTemporaryDir home;
    std::unique_ptr<TestDatabase> mainDb, tabDb;
    QProcess display, vellor;
};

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

} // namespace
