// A real Vellor (or Zundel) process on real embedded databases, shown on a
// virtual X display with no window manager and driven with xdotool. The
// databases and the program folder have Cyrillic names, as at a clinic.
#pragma once

#include "app/tests/XWindows.h"
#include "platform/db/testing/ByHand.h"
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

namespace app_testing {

class VellorProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (scripts/deps.sh installs it)";
        ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/deps.sh installs it)";
        ASSERT_TRUE(root.isValid());
        home = QDir(root.path()).filePath(QStringLiteral("Программа"));
        const QString folder = QDir(root.path()).filePath(QStringLiteral("Базы данных"));
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(folder));
        mainPath = QDir(folder).filePath(QStringLiteral("СТАТ.FDB"));
        tabPath = QDir(folder).filePath(QStringLiteral("ОТЧЕТЫ.FDB"));
        {
            platform::db::testing::TestDatabase built(QStringLiteral(VELLOR_SCRIPTM_PATH));
            platform::db::Connection c(QStringLiteral("PREPARE"));
            c.connect(built.params());
            // An old plain password, which the login accepts once.
            platform::db::testing::byHand(c, QStringLiteral("UPDATE USERS SET PASSWORD_NAME = 'admin' WHERE ID_USERS = 0"));
            // The classifiers the show looks for, so that it says nothing.
            c.execute(QStringLiteral("INSERT INTO KLADR (DISPLAY_NAME, CODE) VALUES ('Барнаул', '2200000000000')"));
            c.execute(
                QStringLiteral("INSERT INTO KLADRS (DISPLAY_NAME, CODE) VALUES ('Ленина', '22000001023000100')"));
            c.execute(QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME) VALUES (1, 'Иванов', 'Иван')"));
            c.disconnect();
            ASSERT_TRUE(QFile::copy(built.path(), mainPath));
        }
        {
            platform::db::testing::TestDatabase built(QStringLiteral(VELLOR_SCRIPTT_PATH));
            ASSERT_TRUE(QFile::copy(built.path(), tabPath));
        }
        platform::text::IniFile vexa(QDir(home).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainPath);
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabPath);
        platform::text::IniFile(QDir(home).filePath(QStringLiteral("StatVellor.INI")))
            .WriteString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("ADMIN"));
        startDisplay();
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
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
    // The display's environment. xdotool reads Cyrillic window titles only in
    // a UTF-8 locale, so it always gets one; the program gets none at all
    // when `withoutLocale`, as on a bare system.
    QProcessEnvironment environment(bool withoutLocale = false) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), displayName);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("VELLOR_HOME"));
        if (withoutLocale) {
            for (const QString &name : env.keys())
                if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") || name.startsWith(QLatin1String("LC_")))
                    env.remove(name);
        } else {
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        }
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
    // The first shown window whose title matches, within the time. A search
    // that meets a window being destroyed (the login giving way to the main
    // window) ends early with an X error and nothing found: it is repeated.
    QString waitForWindow(const QString &title, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        do {
            const int left = int(qMax<qint64>(1000, timeoutMs - t.elapsed()));
            const QString ids = xdo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), title},
                                    left);
            if (!ids.isEmpty())
                return ids.section(QLatin1Char('\n'), 0, 0);
            QThread::msleep(100);
        } while (t.elapsed() < timeoutMs);
        return {};
    }
    // True when no shown window has the title any more, within the time: a
    // key sent to the window under a closing box may reach the box instead.
    bool waitForWindowGone(const QString &title, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        do {
            if (xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, 5000)
                    .isEmpty())
                return true;
            QThread::msleep(100);
        } while (t.elapsed() < timeoutMs);
        return false;
    }
    void keys(const QString &window, const QStringList &sequence)
    {
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        for (const QString &k : sequence)
            xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), k});
    }
    // Starts Vellor and waits for its login window.
    QString startToLogin(bool withoutLocale = false)
    {
        program.setProcessEnvironment(environment(withoutLocale));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VELLOR_APP_PATH), {QStringLiteral("--home"), home});
        if (!program.waitForStarted(10000))
            return {};
        return waitForWindow(QStringLiteral("Регистрация пользователя"));
    }
    // Starts Vellor, logs ADMIN in and waits for the main window; only the
    // login box gets the focus.
    QString startAndLogIn(bool withoutLocale = false)
    {
        const QString login = startToLogin(withoutLocale);
        if (login.isEmpty())
            return {};
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login});
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("admin")});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        return waitForWindow(QStringLiteral("Учет пациентов"));
    }
    // True when the program ended by itself with code 0 within the time.
    bool endedNormally(int timeoutMs = 20000)
    {
        return (program.state() == QProcess::NotRunning || program.waitForFinished(timeoutMs))
               && program.exitStatus() == QProcess::NormalExit
               && program.exitCode() == 0;
    }
    // SIGTERM (or another signal); true when the program ended by itself
    // with code 0.
    bool terminateAndWait(int signal = SIGTERM)
    {
        ::kill(pid_t(program.processId()), signal);
        return endedNormally();
    }
    platform::db::ConnectionParams mainParams() const
    {
        platform::db::ConnectionParams p;
        p.database = mainPath;
        return p;
    }
    // What the program left in the main database.
    QVariant scalar(const QString &sql)
    {
        platform::db::Connection c(QStringLiteral("CHECK"));
        c.connect(mainParams());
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
    QTemporaryDir root;
    QString home, mainPath, tabPath;
    QProcess display, program;
};

} // namespace app_testing
