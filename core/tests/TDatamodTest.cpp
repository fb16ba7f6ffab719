/*
 * Runs the data module against INI files in a temporary directory and checks what it reads at
 * creation, saves on request and writes back at destruction, and how it finds child datasets by
 * name. Each test builds its module on the fixture's directory, so the files present when the
 * constructor runs decide how the module starts. Message boxes go to a scripted service installed
 * by the fixture, and the tests count the connection errors recorded there. Several tests close an
 * inner scope to force the destructor before they look at the files or create the next module.
 */
#include "core/TDatamod.h"

#include "core/qelCommon.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty bytes, so a missing file fails the caller's
    // comparison instead of stopping the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed ASSERT_TRUE returns from this helper only, and the calling test goes on. Truncating
    // lets a test put the same file back to its first contents.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class TDatamodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The expected bytes are scrambled with a default ScramblerKey, so the variable is removed
        // before a module is created.
        qunsetenv("VELLOR_SCRAMBLE_KEY");
        // These two are globals that outlive a test; the workstation test leaves 12 and a clinic
        // name in them.
        CurrentLpuCode = 0;
        CurrentLpuFullName.clear();
        // The service replaced here is put back in TearDown, because messages dies with the
        // fixture and the global pointer would outlive it.
        previous = platform::ui::setMessageService(&messages);
    }
    void TearDown() override { platform::ui::setMessageService(previous); }
    // With Vexa.INI the module connects at creation; the settings files
    // here name no database, so each such creation shows its one error.
    int connectionErrors() const
    {
        int n = 0;
        for (const auto &r : messages.records())
            n += r.text.startsWith(QStringLiteral("Ошибка при соединении с БД")) ? 1 : 0;
        return n;
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    platform::ui::ScriptedMessages messages;
    platform::ui::MessageService *previous = nullptr;
};

TEST_F(TDatamodTest, SaveConnectionSettingsWritesTheKeysInOrder)
{
    TDatamod dm(dir.path(), platform::ui::showBox);
    ASSERT_TRUE(dm.SaveConnectionSettings(
        QStringLiteral("/srv/db/STAT.FDB"), QStringLiteral("/srv/db/TABLES.FDB"),
        QStringLiteral("/srv/backup/STAT.gbk"), QStringLiteral("/srv/backup/TABLES.gbk"),
        QStringLiteral("dbserver"), QStringLiteral("ignored"), QStringLiteral("секрет"),
        QStringLiteral("fundpass"), QStringLiteral("clinic7"),
        QStringLiteral("http://fund.example/")))
        << dm.LastSettingsError().toStdString();

    const ScramblerKey key;
    // Both database sections end with this same block after their own Database line.
    const QByteArray connection =
        "DriverName=Interbase\r\nBlobSize=-1\r\nCommitRetain=False\r\n"
        "ErrorResourceFile=\r\nPassword=\r\nRoleName=RoleName\r\n"
        "ServerCharSet=WIN1251\r\nSQLDialect=3\r\n"
        "Interbase TransIsolation=ReadCommited\r\nUser_Name=SYSDBA\r\nWaitOnLocks=True\r\n";
    // The comparison is byte for byte: CRLF line ends, a blank line before each section but the
    // first, and this key order. Both passwords are stored scrambled, the user and the address
    // plain. The server name goes in upper case, dbserver becoming DBSERVER, and the sixth
    // argument, "ignored", appears nowhere.
    const QByteArray expected =
        "[Password]\r\n"
        "Password=" + ObfuscateSetting(QStringLiteral("секрет"), key).toLatin1() + "\r\n"
        "PSW=" + ObfuscateSetting(QStringLiteral("fundpass"), key).toLatin1() + "\r\n"
        "USER=clinic7\r\n"
        "TFOMS_Path=http://fund.example/\r\n"
        "\r\n[DB_PCName]\r\nDB_PCName=DBSERVER\r\n"
        "\r\n[Protocol]\r\nProtocol=TCP\r\n"
        "\r\n[BACKUP_Path]\r\nDB_BACKUP_Path_MAIN=/srv/backup/STAT.gbk\r\n"
        "DB_BACKUP_Path_TAB=/srv/backup/TABLES.gbk\r\n"
        "\r\n[STAT_MAIN]\r\nDatabase=/srv/db/STAT.FDB\r\n" + connection +
        "\r\n[STAT_TAB]\r\nDatabase=/srv/db/TABLES.FDB\r\n" + connection;
    EXPECT_EQ(readAll(path(QStringLiteral("Vexa.INI"))), expected);
    EXPECT_EQ(dm.FundServiceUser, QStringLiteral("clinic7"));
    // Saving also updates the fund fields of the live module, with the password in clear text.
    EXPECT_EQ(dm.FundServicePassword, QStringLiteral("fundpass"));

    // What was saved reads back, passwords unscrambled.
    QString backupMain, backupTab, server, protocol, password, mainDb, tabDb;
    TDatamod again(dir.path(), platform::ui::showBox);
    ASSERT_TRUE(again.LoadConnectionSettings(backupMain, backupTab, server, protocol,
                                             password, mainDb, tabDb));
    EXPECT_EQ(password, QStringLiteral("секрет"));
    EXPECT_EQ(server, QStringLiteral("DBSERVER"));
    EXPECT_EQ(protocol, QStringLiteral("TCP"));
    EXPECT_EQ(mainDb, QStringLiteral("/srv/db/STAT.FDB"));
    EXPECT_EQ(tabDb, QStringLiteral("/srv/db/TABLES.FDB"));
    EXPECT_EQ(backupTab, QStringLiteral("/srv/backup/TABLES.gbk"));
    EXPECT_EQ(again.FundServicePassword, QStringLiteral("fundpass"));
    EXPECT_TRUE(again.StartupSettingsFound());
    // The one error belongs to the second module: Vexa.INI did not exist yet when the first was
    // created. The total of one below also shows that saving and loading put up no box.
    EXPECT_EQ(connectionErrors(), 1);
    EXPECT_EQ(int(messages.records().size()), 1);
}

TEST_F(TDatamodTest, PasswordOutsideCodePage1251WritesNothing)
{
    TDatamod dm(dir.path(), platform::ui::showBox);
    // The Cyrillic letters have bytes in code page 1251 but the star has none, so one such
    // character refuses the whole save.
    EXPECT_FALSE(dm.SaveConnectionSettings(
        QStringLiteral("a"), QStringLiteral("b"), {}, {}, QStringLiteral("h"), {},
        QStringLiteral("пароль★"), {}, {}, {}));
    EXPECT_FALSE(dm.LastSettingsError().isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Vexa.INI"))));
}

TEST_F(TDatamodTest, LoadConnectionSettingsWithoutOrWithEmptyFile)
{
    // All seven outputs start as "x", so any assignment by a failed load would show.
    QString a = QStringLiteral("x"), b = a, c = a, d = a, e = a, f = a, g = a;
    {
        // With no settings file the module does not try to connect, so this one adds nothing to
        // the error count checked at the end.
        TDatamod dm(dir.path(), platform::ui::showBox);
        EXPECT_FALSE(dm.StartupSettingsFound());
        EXPECT_FALSE(dm.LoadConnectionSettings(a, b, c, d, e, f, g));
        for (const QString *s : {&a, &b, &c, &d, &e, &f, &g})
            EXPECT_EQ(*s, QStringLiteral("x")); // untouched
    }
    // A file of another letter case is the same file; missing keys: defaults.
    writeFile(path(QStringLiteral("vexa.ini")), "[Other]\r\nA=1\r\n");
    TDatamod dm(dir.path(), platform::ui::showBox);
    EXPECT_TRUE(dm.StartupSettingsFound());
    ASSERT_TRUE(dm.LoadConnectionSettings(a, b, c, d, e, f, g));
    // The third and fourth outputs are the server and the protocol.
    EXPECT_EQ(c, QStringLiteral("LocalHost"));
    EXPECT_EQ(d, QStringLiteral("TCP"));
    EXPECT_EQ(e, QString());
    EXPECT_EQ(f, QString());
    EXPECT_EQ(dm.FundServiceAddress, kDefaultFundServiceAddress);
    EXPECT_EQ(connectionErrors(), 1);
}

TEST_F(TDatamodTest, WorkstationValuesReadAtCreationAndWrittenAtDestruction)
{
    const QString stat = path(QStringLiteral("StatVellor.INI"));
    // The clinic name is Cyrillic, so the file has to be written in code page 1251 for the module
    // to read and keep it.
    const QByteArray original = platform::text::toCp1251(QStringLiteral(
        "[PATTERN]\r\nPATTERN_PATIENT_ID=5\r\nPATTERN_VISIT_ID=6\r\nPATTERN_HANDLE_ID=7\r\n"
        "\r\n[VELLOR_START]\r\nLIST_PATIENTS=0\r\nCURRENT_FIND=3\r\n"
        "\r\n[MY_HOSPITAL]\r\nNAME_HOSPITAL=Поликлиника №2\r\nKOD_HOSPITAL=57\r\n"));

    // Table: did a connection of the run set the current clinic?
    for (bool setByConnection : {false, true}) {
        // The destructor of the first pass leaves zeros in the file, so each pass starts by
        // restoring it.
        writeFile(stat, original);
        {
            TDatamod dm(dir.path(), platform::ui::showBox);
            EXPECT_EQ(dm.PatternPatientId, 5);
            EXPECT_EQ(dm.PatternVisitId, 6);
            EXPECT_EQ(dm.PatternHandleId, 7);
            EXPECT_FALSE(dm.ListPatients);
            EXPECT_EQ(dm.CurrentFind, 3);
            EXPECT_EQ(Datamod, &dm);
            dm.PatternPatientId = 0; // the pattern visit was dropped in the run
            dm.PatternVisitId = 0;
            dm.PatternHandleId = 0;
            if (setByConnection) {
                // The flag decides whether the clinic is written. Without it the code stays 57
                // although CurrentLpuCode is 0; with it 12 replaces 57.
                dm.CurrentLpuSetByConnection = true;
                CurrentLpuCode = 12;
                CurrentLpuFullName = QStringLiteral("ЦРБ");
            }
        }
        EXPECT_EQ(Datamod, nullptr);
        platform::text::IniFile ini(stat);
        // The default of -1 tells a stored 0 from a missing key.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("PATTERN"), QStringLiteral("PATTERN_PATIENT_ID"), -1), 0);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("PATTERN"), QStringLiteral("PATTERN_HANDLE_ID"), -1), 0);
        EXPECT_EQ(ini.ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), {}),
                  setByConnection ? QStringLiteral("12") : QStringLiteral("57"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("NAME_HOSPITAL"), {}),
                  setByConnection ? QStringLiteral("ЦРБ") : QStringLiteral("Поликлиника №2"));
    }
}

} // namespace

// A dataset asked for by name is found again quickly, but never one that
// has been renamed, deleted or given to another owner since.
TEST_F(TDatamodTest, DataSetByNameFollowsTheModulesChildren)
{
    TDatamod dm(dir.path(), platform::ui::showBox);
    const QString name = QStringLiteral("cdsProbe");
    EXPECT_EQ(dm.dataSet(name), nullptr);
    auto *first = new platform::db::ClientDataSet(&dm);
    first->setObjectName(name);
    EXPECT_EQ(dm.dataSet(name), first);
    // The second request may be answered from what the first one remembered, and must give the
    // same object.
    EXPECT_EQ(dm.dataSet(name), first);

    // A rename does not pass through the module, so a remembered answer has to be checked against
    // the current name.
    first->setObjectName(QStringLiteral("cdsOther"));
    EXPECT_EQ(dm.dataSet(name), nullptr);
    first->setObjectName(name);
    auto *second = new platform::db::ClientDataSet(&dm);
    second->setObjectName(name);
    EXPECT_EQ(dm.dataSet(name), first);  // the first of the name, as before

    // Declared after the module, this object is destroyed before it and takes the dataset it was
    // given along.
    QObject elsewhere;
    first->setParent(&elsewhere);
    EXPECT_EQ(dm.dataSet(name), second);
    // A remembered pointer to the deleted dataset would dangle here; the lookup has to answer
    // null.
    delete second;
    EXPECT_EQ(dm.dataSet(name), nullptr);
}
