// The databases' own Firebird account in place of SYSDBA, and the settings
// files that keep its password readable by their owner alone.
#include "admin/TAdminDM.h"
#include "admin/TAdminFM.h"
#include "core/Registry.h"
#include "core/LoginLink.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/CodePage.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using platform::db::Connection;
using platform::db::ConnectionParams;
using platform::db::testing::TestDatabase;
using platform::text::IniFile;

namespace {

// Read and write for the owner and nothing else, mode 0600. The tests compare it for equality with
// modeOf, so one group or other read bit is enough to fail them.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// On Unix, QFile::permissions also reports the ReadUser and WriteUser flags of the current user.
// The mask drops them, because with them in the result an equality check against kOwnerOnly could
// not hold for a 0600 file.
QFileDevice::Permissions modeOf(const QString &path)
{
    // The owner's bits, and whether anybody else has any.
    return QFile::permissions(path)
           & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
              | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

// Runs one of the run command's tools; its exit code, stderr into `output`.
int runTool(const QString &program, const QStringList &args, const QStringList &environment, QString *output = nullptr)
{
    QProcess p;
    // The tool starts from this process's own environment, so it still finds its libraries and
    // settings; the pairs are laid over that and win over a variable of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Split at the first equals sign only: "A=b=c" gives the name A and the value "b=c", so a
    // password may contain that sign.
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Ten minutes, in milliseconds. waitForFinished also returns false when the program could not
    // be started, so -1 stands for both cases, and `output` is then left as it was.
    if (!p.waitForFinished(600000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardError());
    // A crashed tool has no meaningful exit code; giving -1 keeps it from passing for a success
    // with 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// MON$DATABASE holds a single row, for the database the connection is attached to. TRIM takes off
// the padding blanks, which would otherwise break the comparison with a plain name.
QString ownerOf(Connection &db)
{
    return db.scalar(QStringLiteral("SELECT TRIM(MON$OWNER) FROM MON$DATABASE")).toString();
}

// Gives each test an empty settings folder and a scripted message service, so no box waits for a
// person. The service is process-wide: TearDown puts the earlier one back before `messages` is
// destroyed, and fails the test if the script recorded a problem.
class SettingsModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test writes settings
        // into a folder that does not exist.
        ASSERT_TRUE(home.isValid());
        previous = platform::ui::setMessageService(&messages);
    }
    void TearDown() override
    {
        platform::ui::setMessageService(previous);
        EXPECT_TRUE(messages.problems().isEmpty()) << messages.problems().toStdString();
    }
    QString file(const QString &name) const { return QDir(home.path()).filePath(name); }

    QTemporaryDir home;
    platform::ui::ScriptedMessages messages;
    platform::ui::MessageService *previous = nullptr;
};

TEST_F(SettingsModeTest, RunCommandSetUpWritesVexaForTheAccountReadableByItsOwnerOnly)
{
    // Even under a permissive umask.
    const mode_t old = umask(022);
    QString err;
    // The child process inherits the umask set above, which would let a plainly created file come
    // out as 0644. No server is given as a fourth argument here, unlike in the server test below.
    const int rc = runTool(QStringLiteral(VELLOR_CONNSETTINGS_TOOL),
                           {home.path(), file(QStringLiteral("STAT.FDB")), file(QStringLiteral("TABLES.FDB"))},
                           {QStringLiteral("VELLOR_DB_USER=vellor"), QStringLiteral("VELLOR_DB_PASSWORD=Секрет-1")}, &err);
    // Put back before the first assertion: a failing ASSERT returns from the test at once and
    // would leave the changed umask to the tests after it.
    umask(old);
    ASSERT_EQ(rc, 0) << err.toStdString();
    const QString vexa = file(QStringLiteral("Vexa.INI"));
    EXPECT_EQ(modeOf(vexa), kOwnerOnly);

    // The program reads it back as the account with its password; the
    // password itself is not in the file.
    const IniFile ini(vexa);
    // The account went in as "vellor" and comes back in capitals, the form in which Firebird keeps
    // an unquoted name.
    EXPECT_EQ(DatabaseUserName(ini, QStringLiteral("STAT_MAIN")), QStringLiteral("VELLOR"));
    // The stored text is turned back with a key taken from this process's environment. The tool
    // got a copy of the same environment, so both sides work with the same key.
    EXPECT_EQ(DeobfuscateSetting(ini.ReadString(QStringLiteral("Password"), QStringLiteral("Password"), {}),
                                 ScramblerKey::fromEnvironment()),
              QStringLiteral("Секрет-1"));
    // The default "?" tells a missing key from an empty one: only a key really written with an
    // empty value gives the empty string.
    EXPECT_EQ(ini.ReadString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QStringLiteral("?")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), {}), file(QStringLiteral("STAT.FDB")));
    QFile f(vexa);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the letters before the hyphen are searched for, so a password written in part would be
    // found too.
    EXPECT_FALSE(f.readAll().contains(platform::text::toCp1251(QStringLiteral("Секрет"))));
    EXPECT_EQ(IniFile(vexa).ReadString(QStringLiteral("STAT_TAB"), QStringLiteral("User_Name"), {}),
              QStringLiteral("VELLOR"));
}

TEST_F(SettingsModeTest, AdministrationSaveLeavesVexaOwnerOnlyAndWritesTheAccount)
{
    // An old, world-readable file without User_Name: the program logs in as
    // SYSDBA, as it always did.
    const QString vexaPath = file(QStringLiteral("Vexa.INI"));
    IniFile old(vexaPath);
    old.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
    old.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), file(QStringLiteral("STAT.FDB")));
    old.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), file(QStringLiteral("TABLES.FDB")));
    // The mode 0644 is set outright, so the starting point does not depend on the umask the tests
    // run under.
    QFile::setPermissions(vexaPath, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The workstation file only while it holds the default database password.
    const QString statPath = file(QStringLiteral("StatVellor.INI"));
    IniFile(statPath).WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), QStringLiteral("1"));
    QFile::setPermissions(statPath, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    // StartupSucceeded and the registry are process-wide and the fixture does not reset them, so
    // the test puts both into a known state before it makes the data module.
    StartupSucceeded = true;
    registry().SetLink(links::LoginProcedure, nullptr);
    auto dm = std::make_unique<TDatamod>(home.path(), platform::ui::showBox);
    Datamod = dm.get();
    // The files named are not there: the start-up's connection fails.
    ASSERT_EQ(messages.texts().size(), 1);
    // Emptied so that the count of one after the refused save below means the save's own message
    // and not this one.
    messages.clear();
    EXPECT_EQ(dm->DatabaseUser, QStringLiteral("SYSDBA"));
    // An ordinary setting leaves the file's mode alone; the DEFAULT_DB_PASSWORD written next is
    // what narrows it from 0644 to 0600.
    dm->StatIni().WriteString(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), QStringLiteral("1"));
    EXPECT_EQ(modeOf(statPath), kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    dm->StatIni().WriteString(QStringLiteral("ADMIN"), QStringLiteral("DEFAULT_DB_PASSWORD"), QStringLiteral("x"));
    EXPECT_EQ(modeOf(statPath), kOwnerOnly);

    CurrentUser = TUserInfo{};
    CurrentUser.DB_PLACE_VIEW = CurrentUser.DB_PLACE_EDIT = true;
    {
        // The window lives in its own block, so it is gone before the data module it works with is
        // destroyed below.
        TAdminFM w;
        EXPECT_EQ(w.lbeAdminLogin->text(), QStringLiteral("SYSDBA"));
        // SYSDBA's password is never the program's to change.
        EXPECT_FALSE(w.acChangePassword->isEnabled());
        w.lbeAdminPassword->setText(QStringLiteral("pass"));
        w.lbeBackupPathMAIN->setText(home.path());
        w.lbeBackupPathTAB->setText(home.path());

        // A name that cannot be an account is refused, nothing written.
        w.lbeAdminLogin->setText(QStringLiteral("vellor; drop"));
        w.acSave->trigger();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Имя пользователя БД")));
        messages.clear();
        EXPECT_EQ(IniFile(vexaPath).ReadString(QStringLiteral("STAT_MAIN"), QStringLiteral("User_Name"), {}), QString());

        // The same window saves again after the refusal. The name is typed in small letters and
        // must reach the file and the running data module in capitals.
        w.lbeAdminLogin->setText(QStringLiteral("vellor"));
        w.acSave->trigger();
    }
    // The file was 0644 when the window opened, so the save itself must have narrowed it.
    EXPECT_EQ(modeOf(vexaPath), kOwnerOnly);
    for (const char *section : {"STAT_MAIN", "STAT_TAB"})
        EXPECT_EQ(IniFile(vexaPath).ReadString(QString::fromLatin1(section), QStringLiteral("User_Name"), {}),
                  QStringLiteral("VELLOR"));
    EXPECT_EQ(dm->DatabaseUser, QStringLiteral("VELLOR"));
    dm.reset();
    // Datamod only points at the module that `dm` owned, so it is cleared to keep later tests from
    // following a dead pointer.
    Datamod = nullptr;
}

// The server path: an account made by the run command's tool owns the
// databases its tools create, Vellor's connection code logs in with it, and
// it cannot read the server's security database.
class ServerAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
        // GTEST_SKIP leaves SetUp at once, but TearDown still runs. That is why TearDown looks at
        // `server` again before it touches anything.
        if (server.isEmpty())
            GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
        ASSERT_TRUE(home.isValid());
        sysdbaPassword = qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));
        // Twelve hex digits of a fresh UUID keep parallel or repeated runs apart on one server.
        // With "VT_" the name has 15 characters, all in capitals, so it equals what CURRENT_USER
        // and MON$OWNER return for an unquoted name.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
        user = QStringLiteral("VT_") + tag;
        // A 32-bit number takes at most seven digits in base 36, so the password has at most eight
        // characters, the first one a letter.
        password = QStringLiteral("p") + QString::number(QRandomGenerator::global()->generate(), 36);
        // Files on the server's side, in a folder its own user may write.
        mainPath = QStringLiteral("/tmp/vellor-acc-%1-main.fdb").arg(tag);
        tabPath = QStringLiteral("/tmp/vellor-acc-%1-tab.fdb").arg(tag);
    }
    void TearDown() override
    {
        if (server.isEmpty())
            return;
        for (const QString &path : {mainPath, tabPath}) {
            // Each database has its own try: a test that stopped early may never have made one of
            // them, and that must not keep the other from being dropped.
            try {
                Connection c;
                c.connect(sysdba(path));
                c.dropDatabase();
            } catch (const platform::db::Error &) {
            }
        }
        // The account goes with its right to create databases.
        try {
            // REVOKE and DROP USER need an open connection, and both test databases are already
            // gone by now. A short-lived database under a new name provides it.
            const QString scratch = QStringLiteral("/tmp/vellor-acc-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
            Connection c;
            c.createDatabase(sysdba(scratch));
            // Caught on its own, so that a right which was never granted does not prevent the DROP
            // USER after it.
            try {
                c.execute(QStringLiteral("REVOKE CREATE DATABASE FROM USER %1").arg(user));
            } catch (const platform::db::Error &) {
            }
            try {
                c.execute(QStringLiteral("DROP USER %1").arg(user));
            } catch (const platform::db::Error &) {
            }
            c.dropDatabase();
        } catch (const platform::db::Error &e) {
            ADD_FAILURE() << "the test account " << user.toStdString() << " stays: " << e.what();
        }
    }
    ConnectionParams sysdba(const QString &path) const
    {
        ConnectionParams p;
        p.server = server;
        p.database = path;
        p.password = sysdbaPassword;
        return p;
    }
    // Reads `password` at the time of the call, so once a test has changed the account's password
    // and updated the member, the next login uses the new one.
    ConnectionParams asAccount(const QString &path) const
    {
        ConnectionParams p = sysdba(path);
        p.user = user;
        p.password = password;
        return p;
    }
    // For the database-making tool the VELLOR_FB_ pair is the login it works under. The account
    // and settings tools take the account's password from VELLOR_DB_PASSWORD instead.
    QStringList accountEnvironment() const
    {
        return {QStringLiteral("VELLOR_FB_USER=") + user, QStringLiteral("VELLOR_FB_PASSWORD=") + password};
    }

    QTemporaryDir home;
    QString server, sysdbaPassword, user, password, mainPath, tabPath;
};

TEST_F(ServerAccountTest, AccountOwnsTheNewDatabasesLogsInAndCannotReadTheSecurityDatabase)
{
    QString err;
    // SYSDBA's password lets the tool in; the other one is given to the new account. This has to
    // come first, since both databases below are created under that account.
    ASSERT_EQ(runTool(QStringLiteral(VELLOR_DBACCOUNT_TOOL), {server, user, QStringLiteral("/tmp")},
                      {QStringLiteral("VELLOR_FB_PASSWORD=") + sysdbaPassword, QStringLiteral("VELLOR_DB_PASSWORD=") + password},
                      &err),
              0)
        << err.toStdString();
    ASSERT_EQ(runTool(QStringLiteral(VELLOR_CREATEDB_TOOL), {mainPath, QStringLiteral(VELLOR_SCRIPTM_PATH), server},
                      accountEnvironment(), &err),
              0)
        << err.toStdString();
    ASSERT_EQ(runTool(QStringLiteral(VELLOR_CREATEDB_TOOL), {tabPath, QStringLiteral(VELLOR_SCRIPTT_PATH), server},
                      accountEnvironment(), &err),
              0)
        << err.toStdString();
    {
        // SYSDBA looks at the owner, so the answer cannot merely echo the account that is
        // connected.
        Connection c;
        c.connect(sysdba(mainPath));
        EXPECT_EQ(ownerOf(c), user);
    }

    // Vellor's connection, from the settings the run command writes.
    ASSERT_EQ(runTool(QStringLiteral(VELLOR_CONNSETTINGS_TOOL), {home.path(), mainPath, tabPath, server},
                      {QStringLiteral("VELLOR_DB_USER=") + user, QStringLiteral("VELLOR_DB_PASSWORD=") + password}, &err),
              0)
        << err.toStdString();
    StartupSucceeded = true;
    registry().SetLink(links::LoginProcedure, nullptr);
    {
        TDatamod dm(home.path(), platform::ui::showBox);
        Datamod = &dm;
        QString backupMain, backupTab, srv, protocol, pwd, mainDb, tabDb, error;
        // The settings are read into these strings and handed on unchanged to ConnectDatabases, so
        // the login below rests on what the tool wrote to the file.
        ASSERT_TRUE(dm.LoadConnectionSettings(backupMain, backupTab, srv, protocol, pwd, mainDb, tabDb));
        // The connection switches a trigger off and on: only the owner may.
        ASSERT_TRUE(dm.ConnectDatabases(backupMain, backupTab, srv, protocol, pwd, mainDb, tabDb, error, false))
            << error.toStdString();
        EXPECT_EQ(dm.SQLConnection1.scalar(QStringLiteral("SELECT TRIM(CURRENT_USER) FROM RDB$DATABASE")).toString(), user);
        EXPECT_EQ(dm.SQLConnectF1Tables.scalar(QStringLiteral("SELECT TRIM(CURRENT_USER) FROM RDB$DATABASE")).toString(),
                  user);
        // The security database: only its own entry is visible, the file
        // itself cannot be opened.
        EXPECT_EQ(dm.SQLConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS")).toInt(), 1);
        // The same name and password have just opened the main database, so a wrong login is not
        // what makes this attempt fail.
        Connection security;
        EXPECT_THROW(security.connect(asAccount(QStringLiteral("security.db"))), platform::db::Error);

        // Database administration's password change, through the server.
        const QString newPassword = password + QStringLiteral("'x");
        TAdminDM::ChangeOwnPassword(dm.SQLConnection1, newPassword);
        // The module is local to this block, so it is disconnected and the global pointer cleared
        // before it goes out of scope.
        dm.DisconnectDatabases();
        Datamod = nullptr;
        password = newPassword;
    }
    // A new connection has to present the password again, which one opened before the change would
    // not show.
    Connection again;
    again.connect(asAccount(mainPath));
    EXPECT_TRUE(again.isConnected());
}

// The embedded engine (the run command's default): no password check, but
// the file belongs to the account all the same.
TEST(EmbeddedAccount, DatabaseMadeByTheRunCommandsToolIsOwnedByTheAccount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TABLES.FDB"));
    QString err;
    ASSERT_EQ(runTool(QStringLiteral(VELLOR_CREATEDB_TOOL), {path, QStringLiteral(VELLOR_SCRIPTT_PATH)},
                      {QStringLiteral("VELLOR_FB_USER=VELLOR"), QStringLiteral("VELLOR_FB_PASSWORD=")}, &err),
              0)
        << err.toStdString();
    // No server is set, just as the tool above got none, so the file is opened by path through the
    // embedded engine; the user name alone says who connects.
    ConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("VELLOR");
    Connection c;
    c.connect(p);
    EXPECT_EQ(ownerOf(c), QStringLiteral("VELLOR"));
}

} // namespace
