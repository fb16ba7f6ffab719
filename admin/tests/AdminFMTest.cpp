// The administration window over a connected (or unconnected) data module:
// settings, connection test, backup and restore, new-year clean-up and the
// operation-codes load.
#include "admin/TAdminFM.h"

#include "admin/TAdminDM.h"
#include "core/TDatamod.h"
#include "admin/TUsersFM.h"
#include "admin/TfmDate.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using platform::db::Connection;
using platform::db::testing::RowBuilder;
using platform::db::testing::TestDatabase;
using platform::text::IniFile;
using platform::ui::MessageButton;
using platform::ui::ScriptedMessages;
using platform::ui::testkit::whenModal;

namespace {

// Each test gets a user with full rights, starts the data module with or without settings, and
// then opens the window. The order matters: settings files must be written before start(), because
// the window shows what the module read.
class AdminFMTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        CurrentUser.Login = QStringLiteral("Admin");
        // Rights live in the global CurrentUser. All that the window asks for are granted here, so
        // a test shows the effect of one by taking it away.
        for (bool *right : {&CurrentUser.DB_PLACE_VIEW, &CurrentUser.DB_PLACE_EDIT, &CurrentUser.RESTORE,
                            &CurrentUser.DB_UPDATE, &CurrentUser.USERS_VIEW})
            *right = true;
    }
    // The window goes first, so it never outlives what the base fixture set up and now takes down.
    void TearDown() override
    {
        window.reset();
        DatamodTest::TearDown();
    }

    // Vexa.INI with the backup folders; without settings the module starts
    // unconnected.
    void start(bool withSettings = true)
    {
        // Without Vexa.INI the module has no database to connect to, so this way leaves it
        // unconnected and skips the backup folders.
        if (!withSettings) {
            startWithoutSettings();
            return;
        }
        IniFile vexa(file(QStringLiteral("Vexa.INI")));
        // Stored with the closing slash, the form in which the window itself leaves a chosen
        // folder.
        vexa.WriteString(QStringLiteral("BACKUP_Path"), QStringLiteral("DB_BACKUP_Path_MAIN"), home.path() + "/");
        vexa.WriteString(QStringLiteral("BACKUP_Path"), QStringLiteral("DB_BACKUP_Path_TAB"), home.path() + "/");
        startWithoutLogin();
    }
    // A second call replaces the earlier window, so a reference from the first one must not be
    // used afterwards.
    TAdminFM &open()
    {
        window = std::make_unique<TAdminFM>();
        return *window;
    }
    // Reads through the test's own connection and then drops it. Left attached, it would count as
    // another user and make the next restore refuse.
    int count(const QString &sql)
    {
        const int n = main().scalar(sql).toInt();
        own.disconnect();
        return n;
    }

    std::unique_ptr<TAdminFM> window;
};

// The fund service fields are optional together: all empty is valid. Otherwise the first problem
// found names the field to go to and the message to show; an empty field name and message mean
// that there is no problem.
TEST(AdminFMFundFields, FirstProblemOfTheFundServiceFields)
{
    // Surrounding spaces are ignored, so "secret" matches " secret ", but case counts, so "secreT"
    // does not. An empty confirmation after a password asks for it instead of reporting a
    // mismatch, while a confirmation without a password is a mismatch even when the user name is
    // empty as well.
    const struct {
        const char *user, *psw, *psw2, *field, *message;
    } cases[] = {
        {"", "", "", "", ""},
        {"ivanov", "secret", " secret ", "", ""},
        {"ivanov", "", "", "ledPsw", "Не задан пароль!"},
        {"ivanov", "secret", "", "ledPsw2", "Введите подтверждение пароля!"},
        {"", "secret", "secret", "ledUser", "Введите имя пользователя!"},
        {"ivanov", "secret", "secreT", "ledPsw2", "Пароль не совпадает с подтверждением!"},
        {"", "", "secret", "ledPsw2", "Пароль не совпадает с подтверждением!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const auto p = TAdminFM::CheckFundFields(QString::fromUtf8(c.user), QString::fromUtf8(c.psw),
                                                 QString::fromUtf8(c.psw2));
        EXPECT_EQ(p.field, QString::fromUtf8(c.field));
        EXPECT_EQ(p.message, QString::fromUtf8(c.message));
    }
}

TEST_F(AdminFMTest, OpensWithTheModulesSettingsAndEnablesByRights)
{
    start();
    ASSERT_TRUE(dm->IsConnected());
    TAdminFM &w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Работа с БД"));
    EXPECT_EQ(w.lbeDBNameMAIN->text(), mainDb->path());
    EXPECT_EQ(w.lbeComputerName->text(), QString());  // the embedded engine stays so
    EXPECT_EQ(w.lbeAdminLogin->text(), QStringLiteral("SYSDBA"));
    // No settings file names a password or a fund service address here, so both fields show the
    // built-in defaults.
    EXPECT_EQ(w.lbeAdminPassword->text(), kDefaultAdminPassword);
    EXPECT_EQ(w.lbeTFOMS->text(), kDefaultFundServiceAddress);
    EXPECT_TRUE(w.MainConnected);
    EXPECT_FALSE(w.ParamsChanged());

    // Pointers to members let one loop switch off a right and look at the action that depends on
    // it, without a copy of the checks for each pair.
    struct Row {
        const char *what;
        bool TUserInfo::*right;
        QAction *TAdminFM::*action;
    };
    const Row rows[] = {
        {"DB_PLACE_EDIT", &TUserInfo::DB_PLACE_EDIT, &TAdminFM::acCheckConnect},
        {"DB_PLACE_EDIT", &TUserInfo::DB_PLACE_EDIT, &TAdminFM::acSave},
        {"RESTORE", &TUserInfo::RESTORE, &TAdminFM::acBackup},
        {"RESTORE", &TUserInfo::RESTORE, &TAdminFM::acRestore},
        {"DB_UPDATE", &TUserInfo::DB_UPDATE, &TAdminFM::acOper},
    };
    // Each round checks enabled, then disabled, then gives the right back, so the next row again
    // starts with full rights and a failure points to its own right.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Changing CurrentUser sends no signal, so the actions have to be refreshed by hand after
        // it.
        w.updateActions();
        EXPECT_TRUE((w.*r.action)->isEnabled());
        CurrentUser.*r.right = false;
        w.updateActions();
        EXPECT_FALSE((w.*r.action)->isEnabled());
        CurrentUser.*r.right = true;
    }
    // Users: the right.
    int shown = 0;
    // The handler is set up before the trigger, because trigger() does not return until the modal
    // window closes. It counts only a users window whose parent is this one, and rejects it so
    // that the test can go on.
    whenModal<TUsersFM>([&](TUsersFM *users) {
        shown += users->parentWidget() == &w;
        users->reject();
    });
    w.updateActions();
    ASSERT_TRUE(w.acUsers->isEnabled());
    w.acUsers->trigger();
    EXPECT_EQ(shown, 1);
    CurrentUser.USERS_VIEW = false;
    w.updateActions();
    EXPECT_FALSE(w.acUsers->isEnabled());

    // New year: only the login ADMIN, in any case, with the fields filled.
    EXPECT_TRUE(w.acNewYear->isEnabled());
    // This user still holds the backup, restore and update rights, so it is the login alone that
    // switches the new-year action off.
    CurrentUser.Login = QStringLiteral("Doctor");
    w.updateActions();
    EXPECT_FALSE(w.acNewYear->isEnabled());
    CurrentUser.Login = QStringLiteral("ADMIN");
    // The login is valid again, so the blank path is what keeps the actions off. Spaces count as
    // blank, and editing a field refreshes the actions without a call to updateActions().
    w.lbeBackupPathTAB->setText(QStringLiteral("  "));
    EXPECT_FALSE(w.acNewYear->isEnabled());
    EXPECT_FALSE(w.acCheckConnect->isEnabled());
    EXPECT_FALSE(w.acBackup->isEnabled());

    // Another server: no database file dialogs; its folders are typed.
    EXPECT_TRUE(w.acFindDBNameMAIN->isEnabled());
    // The file dialogs see only this machine's disks, so with a remote server a database file
    // cannot be picked, and a backup folder is asked for as text.
    w.lbeComputerName->setText(QStringLiteral("SERVER-PC"));
    EXPECT_FALSE(w.acFindDBNameMAIN->isEnabled());
    EXPECT_FALSE(w.acFindDBNameTAB->isEnabled());
    EXPECT_TRUE(w.ParamsChanged());
    // Answers are queued before the trigger, since the scripted dialog takes its answer while the
    // action runs.
    messages.queueInput(QStringLiteral("D:\\Backup"));
    w.acFindBackupPathMAIN->trigger();
    EXPECT_EQ(messages.records().back().kind, ScriptedMessages::Kind::Input);
    // The closing separator follows the style of the path: a backslash after D:\Backup, a forward
    // slash after the folder picked below.
    EXPECT_EQ(w.lbeBackupPathMAIN->text(), QStringLiteral("D:\\Backup\\"));
    // A named local server counts as this machine, so the file and folder dialogs are available
    // again.
    w.lbeComputerName->setText(QStringLiteral("localhost"));
    EXPECT_TRUE(w.acFindDBNameMAIN->isEnabled());
    messages.queueFile(home.path());
    w.acFindBackupPathTAB->trigger();
    EXPECT_EQ(messages.records().back().kind, ScriptedMessages::Kind::Folder);
    EXPECT_EQ(w.lbeBackupPathTAB->text(), home.path() + QStringLiteral("/"));
}

// A workstation without Vexa.INI starts unconnected; the administration sets
// the connection up (the main window grants the two rights then).
TEST_F(AdminFMTest, WorkstationWithoutSettingsIsSetUpHere)
{
    // Written before the module starts, so the password field can take its default from this file
    // instead of the built-in one.
    IniFile(file(QStringLiteral("StatVellor.INI")))
        .WriteString(QStringLiteral("ADMIN"), QStringLiteral("DEFAULT_DB_PASSWORD"), QStringLiteral("другой"));
    start(false);
    ASSERT_FALSE(dm->IsConnected());
    // Drops the login and rights given in SetUp; only the two for the database location are set
    // again, as on a workstation where nobody could log in.
    CurrentUser = TUserInfo{};
    CurrentUser.DB_PLACE_VIEW = CurrentUser.DB_PLACE_EDIT = true;
    TAdminFM &w = open();
    EXPECT_FALSE(w.MainConnected);
    // Without settings the field proposes LocalHost, unlike a configured embedded database, whose
    // empty name is left empty.
    EXPECT_EQ(w.lbeComputerName->text(), QStringLiteral("LocalHost"));
    EXPECT_EQ(w.lbeAdminPassword->text(), QStringLiteral("другой"));
    // The right is there but the paths are still empty, so the connection cannot be checked yet.
    // Backup and the codes load lack their rights here as well.
    EXPECT_FALSE(w.acCheckConnect->isEnabled());
    EXPECT_FALSE(w.acBackup->isEnabled());
    EXPECT_FALSE(w.acOper->isEnabled());

    w.lbeComputerName->clear();
    // The folder does not exist, so the fields are complete while the connection itself must fail.
    w.lbeDBNameMAIN->setText(file(QStringLiteral("нет/STAT.GDB")));
    w.lbeDBNameTAB->setText(tabDb->path());
    w.lbeBackupPathMAIN->setText(home.path());
    w.lbeBackupPathTAB->setText(home.path());
    ASSERT_TRUE(w.acCheckConnect->isEnabled());

    // Fund fields in disorder: nothing saved.
    w.ledUser->setText(QStringLiteral("ivanov"));
    // The fund fields are checked before the settings are written: the message appears and
    // Vexa.INI is still not created.
    w.acCheckConnect->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан пароль!")});
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Vexa.INI"))));
    w.ledUser->clear();
    messages.clear();

    w.acCheckConnect->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // Only the beginning is compared, because the rest is the engine's own error text.
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Ошибка при соединении с БД: \n\n")));
    EXPECT_FALSE(w.MainConnected);
    // The flag is set although the attempt failed: it tells that the connection was touched, and
    // MainConnected tells whether it works.
    EXPECT_TRUE(w.MainConnectionChanged);
    IniFile vexa(file(QStringLiteral("Vexa.INI")));
    // The settings are saved even when the connection fails, so the mistyped path is already in
    // the file.
    EXPECT_EQ(vexa.ReadString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), {}),
              file(QStringLiteral("нет/STAT.GDB")));
    // The default "?" tells a missing key from one saved empty. The empty server name of the
    // embedded engine must really be written.
    EXPECT_EQ(vexa.ReadString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QStringLiteral("?")), QString());

    messages.clear();
    w.lbeDBNameMAIN->setText(mainDb->path());
    // The answer No leaves the administration open, so the window's state can be examined after
    // the success message.
    messages.queueAnswer(MessageButton::No);
    w.acCheckConnect->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Успешное соединение с БД.\nЗакончить администрирование ?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Информация"));
    EXPECT_TRUE(w.MainConnected);
    EXPECT_TRUE(dm->IsConnected());
    // The same IniFile object is read again and must see the path that the second check saved.
    EXPECT_EQ(vexa.ReadString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), {}), mainDb->path());
}

// One database makes the whole trip: backup, an added row, a refused restore and a successful one.
// The steps depend on each other, as do the moments at which the test's own connection is open.
TEST_F(AdminFMTest, BackupThenRestoreThroughTheWindow)
{
    start();
    TAdminFM &w = open();
    const QString gbk = file(QStringLiteral("main.gbk"));
    // The window asks for the main database first and the report tables second, so the queue holds
    // one reply for each; an empty one stands for a cancelled dialog.
    messages.queueFile(gbk);
    messages.queueFile(std::nullopt);  // the report-tables backup is cancelled
    w.acBackup->trigger();
    // The cancelled second backup gives no message. File dialogs appear in records() but not in
    // texts(), which is why record 0 is the save dialog.
    ASSERT_EQ(messages.texts(),
              QStringList{QStringLiteral("Резервная копия БД медстатистики успешно создана: \n") + gbk});
    EXPECT_EQ(messages.records()[0].kind, ScriptedMessages::Kind::SaveFile);
    EXPECT_EQ(messages.records()[0].filter, QStringLiteral("Файлы *.GBK|*.gbk"));
    EXPECT_TRUE(QFileInfo(gbk).size() > 0);

    // This insert leaves the test's own connection attached, and that connection plays the other
    // user in the restore that follows. The row itself shows later which state the database is in.
    RowBuilder(main(), QStringLiteral("STAC_OPER_USL")).set(QStringLiteral("USL"), QStringLiteral("ПОСЛЕ")).insert();

    // Another user attached: refused before anything changes, then connected again.
    messages.clear();
    messages.queueFile(gbk);
    messages.queueFile(std::nullopt);
    // Answers the question asked once the window has connected again, which happens after a
    // refused restore too.
    messages.queueAnswer(MessageButton::No);
    w.acRestore->trigger();
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Нет прямого доступа к БД или работают другие польз-ли \n"
                                                  "Восстановление невозможно\n\nВосстановление невозможно"));
    EXPECT_EQ(messages.texts()[1], QStringLiteral("Успешное соединение с БД.\nЗакончить администрирование ?"));
    EXPECT_TRUE(dm->IsConnected());
    // The row is still there, so nothing was replaced. The call also drops the test's connection,
    // and without that the next restore would be refused like this one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAC_OPER_USL")), 1);

    messages.clear();
    messages.queueFile(gbk);
    messages.queueFile(std::nullopt);
    messages.queueAnswer(MessageButton::Yes);
    w.acRestore->trigger();
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Успешное завершение восстановления БД медстатистики"));
    // Yes to the closing question ends the dialog as accepted, whereas No left it open.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.MainConnected);
    EXPECT_TRUE(dm->IsConnected());
    EXPECT_FALSE(QFileInfo::exists(RestoreHoldName(mainDb->path())));
    // The row inserted after the backup is gone, so the data really comes from the backup file.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAC_OPER_USL")), 0);
}

TEST_F(AdminFMTest, NewYearCleanupKeepsRegisterVisitsAndLaterOnes)
{
    core::testing::PatientRow(main(), 1).name(QStringLiteral("Иванов")).insert();
    // With the limit 01.01.2024, visits 1 and 4 are deleted. Visit 2 is older but marked with
    // VISIT_IS_AG, and visit 3 falls on the limit itself, which is not included, so both stay.
    const struct {
        int idv;
        QDate date;
        int ag;
    } visits[] = {{1, QDate(2023, 12, 31), 0}, {2, QDate(2023, 5, 1), 1}, {3, QDate(2024, 1, 1), 0}, {4, QDate(2022, 1, 1), 0}};
    for (const auto &v : visits)
        core::testing::VisitRow(main(), v.idv, 1).handle(0).date(v.date).set(QStringLiteral("VISIT_IS_AG"), v.ag).insert();
    own.disconnect();
    start();
    TAdminFM &w = open();

    // The zero timer fires inside the event loop of the prompt that trigger() opens, fills in the
    // date and confirms. It must be set before the trigger, which returns only after the prompt
    // has closed; the text is captured by value for that later call.
    const auto answer = [&](const QString &text) {
        QTimer::singleShot(0, [text] {
            auto *prompt = qobject_cast<TfmDate *>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Дата"));
            // The prompt proposes 1 January of the current year, so the expected text is computed
            // and not fixed.
            EXPECT_EQ(prompt->edDate->text(), QStringLiteral("01.01.%1").arg(QDate::currentDate().year()));
            prompt->edDate->setText(text);
            prompt->btnOK->click();
        });
        w.acNewYear->trigger();
    };
    // The text has the right shape, but February has no day 31. The date must be refused before
    // any visit is deleted.
    answer(QStringLiteral("31.02.2024"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Неправильный формат даты")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 4);

    messages.clear();
    answer(QStringLiteral("01.01.2024"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Выполнено!\nРекомендуем выполнить операции создания "
                                                           "резервной копии БД и восстановления.")});
    EXPECT_EQ(main().query(QStringLiteral("SELECT IDV FROM VISITS ORDER BY IDV")).rows.size(), 2);
    // Two rows in all and two among the numbers 2 and 3 together prove that exactly those visits
    // are left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE IDV IN (2, 3)")), 2);
}

// Adds to the window fixture the making of DBF files and a textual view of the code table and the
// operations, so a test can compare them before and after a load.
class AdminOperCodesTest : public AdminFMTest
{
protected:
    // The file name matters because the load accepts only OPERUSL.DBF. A wider USL column lets a
    // test store a service longer than the database takes.
    QString makeDbf(const QString &name, const QList<std::pair<QString, int>> &records, int uslWidth = 25)
    {
        QDir(home.path()).mkpath(QStringLiteral("dbf"));
        const QString path = file(QStringLiteral("dbf/") + name);
        platform::dbf::DbfCreator creator;
        creator.addField(QStringLiteral("USL;C;%1;0").arg(uslWidth));
        creator.addField(QStringLiteral("KOD;N;10;0"));
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and the function goes on.
        EXPECT_TRUE(creator.create(path));
        platform::dbf::DbfTable t;
        t.open(path);
        // An empty list leaves a valid table with its fields and no records, which is a case of
        // its own for the load.
        for (const auto &[usl, kod] : records) {
            t.append();
            t.setString(QStringLiteral("USL"), usl);
            t.setInteger(QStringLiteral("KOD"), kod);
            t.post();
        }
        t.close();
        return path;
    }
    // The operation keeps its code as text, while STAC_OPER_USL holds a number; a loaded 101
    // therefore turns up as "101" in the operation.
    void addOperation(int id, const QDate &date, const QString &usl, const QString &kod)
    {
        RowBuilder(main(), QStringLiteral("STAC_OPERATIONS"))
            .set(QStringLiteral("ID_STAC_OPER"), id)
            .set(QStringLiteral("STACIONAR_ID"), 1)
            .set(QStringLiteral("OPER_DATE"), date)
            .set(QStringLiteral("OPER_USL"), usl)
            .set(QStringLiteral("KOD"), kod)
            .insert();
    }
    // Nulls are marked, so an empty code and a missing one look different in the result. The
    // connection is dropped after reading, as in count().
    QStringList table(const QString &sql)
    {
        QStringList out;
        for (const auto &row : main().query(sql).rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        own.disconnect();
        return out;
    }
    QStringList codes() { return table(QStringLiteral("SELECT USL, KOD FROM STAC_OPER_USL ORDER BY USL")); }
    QStringList operations() { return table(QStringLiteral("SELECT ID_STAC_OPER, KOD FROM STAC_OPERATIONS ORDER BY 1")); }
};

TEST_F(AdminOperCodesTest, NothingChangesUntilAnOperuslFileIsOpened)
{
    // A row already in the table is what makes the window ask whether to load it again.
    RowBuilder(main(), QStringLiteral("STAC_OPER_USL")).set(QStringLiteral("USL"), QStringLiteral("A16.1")).set(QStringLiteral("KOD"), 7).insert();
    // The code 99 differs from the table's 7 on purpose: a recalculation by mistake would change
    // it and show up in the comparison.
    addOperation(1, QDate::currentDate(), QStringLiteral("A16.1"), QStringLiteral("99"));
    own.disconnect();
    start();
    TAdminFM &w = open();
    const QStringList codesBefore = codes(), operationsBefore = operations();
    // This file is a valid table under the wrong name, and the next has the right name but is no
    // table, so each refusal has a single cause.
    const QString other = makeDbf(QStringLiteral("OTHER.DBF"), {{QStringLiteral("A16.1"), 1}});
    const QString garbage = file(QStringLiteral("dbf/OPERUSL.DBF"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a table");
    }

    const QString reload = QStringLiteral("Таблица уже загружена. Будете перезагружать?");
    // After No the action ends without a file dialog, so no file is queued.
    messages.queueAnswer(MessageButton::No);
    w.acOper->trigger();
    EXPECT_EQ(messages.texts(), QStringList{reload});

    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    // The question is accepted but the file dialog cancelled, and agreeing alone must not empty
    // the table.
    messages.queueFile(std::nullopt);
    w.acOper->trigger();
    EXPECT_EQ(codes(), codesBefore);

    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    messages.queueFile(garbage);
    w.acOper->trigger();
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[1].startsWith(QStringLiteral("Не удалось открыть файл DBF.")));

    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    messages.queueFile(other);
    w.acOper->trigger();
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[1], QStringLiteral("Таблица кодов операций загружается только из файла OPERUSL.DBF"));
    EXPECT_EQ(codes(), codesBefore);
    EXPECT_EQ(operations(), operationsBefore);

    // The right name without a KOD field: the deletion is undone with the rest.
    QDir(home.path()).mkpath(QStringLiteral("nokod"));
    const QString noKod = file(QStringLiteral("nokod/OPERUSL.DBF"));
    platform::dbf::DbfCreator creator;
    creator.addField(QStringLiteral("USL;C;25;0"));
    ASSERT_TRUE(creator.create(noKod));
    {
        platform::dbf::DbfTable t;
        t.open(noKod);
        t.append();
        t.setString(QStringLiteral("USL"), QStringLiteral("B03"));
        t.close();
    }
    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    messages.queueFile(noKod);
    w.acOper->trigger();
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[1], QStringLiteral("Таблица кодов операций не загружена: файл не прочитан (В файле нет "
                                                  "поля KOD.), прежние данные сохранены."));
    EXPECT_EQ(codes(), codesBefore);
    EXPECT_EQ(operations(), operationsBefore);
    // The progress bar must be hidden again after a failed load, not only after a successful one.
    EXPECT_FALSE(w.pbOper->isVisible());
}

// The load replaces the code table as a whole and then goes through the operations: from the start
// date on, every code is computed anew, while for older ones only an empty code is filled in.
TEST_F(AdminOperCodesTest, LoadReplacesTheTableAndRecomputesRecentOperations)
{
    // This service is missing from the new file, so it would remain if the load merged instead of
    // replacing.
    RowBuilder(main(), QStringLiteral("STAC_OPER_USL")).set(QStringLiteral("USL"), QStringLiteral("OLD")).set(QStringLiteral("KOD"), 5).insert();
    const QDate today = QDate::currentDate();
    // Operations 2 and 3 lie on either side of this date. On 31.10.2024 it is 01.01.2023: an
    // operation of that day is recomputed and one of 31.12.2022 is left alone.
    const QDate start = TAdminDM::OperationCodesRecalcStart(today);
    addOperation(1, today, QStringLiteral("A16.1"), QStringLiteral("99"));             // recent: recomputed
    addOperation(2, start, QStringLiteral("НЕТ"), QStringLiteral("99"));               // recent, no code: cleared
    addOperation(3, start.addDays(-1), QStringLiteral("A16.1"), QStringLiteral("99")); // older: kept
    addOperation(4, start.addYears(-3), QStringLiteral("B02"), QString(""));           // older, empty: filled
    own.disconnect();
    // The local date named start hides the fixture's method, hence the explicit this.
    this->start();
    TAdminFM &w = open();
    const QString dbf = makeDbf(QStringLiteral("OPERUSL.DBF"), {{QStringLiteral("A16.1"), 101},
                                                              {QStringLiteral("B02"), 102}});
    messages.queueAnswer(MessageButton::Yes);
    messages.queueFile(dbf);
    w.acOper->trigger();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Таблица уже загружена. Будете перезагружать?"),
                                             QStringLiteral("Таблица соответствия кодов услуг и операций загружена!")}));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A16.1|101"), QStringLiteral("B02|102")}));
    // Operation 2 ends with an empty code and not a null, which table() would print as <null>.
    // Operation 3 keeps 99 although the new file has a code for its service.
    EXPECT_EQ(operations(), (QStringList{QStringLiteral("1|101"), QStringLiteral("2|"), QStringLiteral("3|99"),
                                         QStringLiteral("4|102")}));
    EXPECT_FALSE(w.pbOper->isVisible());
}

// A file with no record, a record without its service or one repeating
// a service keeps the table and the operations' codes, with one message.
TEST_F(AdminOperCodesTest, AFileWithoutAValidRecordChangesNothing)
{
    RowBuilder(main(), QStringLiteral("STAC_OPER_USL")).set(QStringLiteral("USL"), QStringLiteral("A16.1")).set(QStringLiteral("KOD"), 7).insert();
    addOperation(1, QDate::currentDate(), QStringLiteral("A16.1"), QStringLiteral("7"));
    own.disconnect();
    start();
    TAdminFM &w = open();
    const QStringList codesBefore = codes(), operationsBefore = operations();
    const QString lead = QStringLiteral("Таблица кодов операций не загружена: ");
    // An empty expected message means that only the beginning is compared. Records are numbered
    // from 1, and of a repeated service only the later record is rejected: with A16.1 in records 1
    // and 3, the message names record 3 and counts 1 of 3.
    const struct
    {
        const char *what;
        QList<std::pair<QString, int>> records;
        QString message;
    } cases[] = {
        {"no record", {}, lead + "в файле нет ни одной записи для загрузки, прежние данные сохранены."},
        {"blank services",
         {{QString(), 101}, {QStringLiteral("  "), 102}},
         lead + "отклонено записей 2 из 2, прежние данные сохранены.\nПричина: в записи нет ключа (USL)\n"
                "Первые отклонённые записи:\nзапись 1\nзапись 2"},
        {"a service twice",
         {{QStringLiteral("A16.1"), 101}, {QStringLiteral("B02"), 102}, {QStringLiteral("A16.1"), 103}},
         lead + "отклонено записей 1 из 3, прежние данные сохранены.\nПричина: ключ USL «A16.1» повторяется в файле\n"
                "Первые отклонённые записи:\nзапись 3 A16.1"},
        {"a service the database refuses",
         {{QStringLiteral("B02"), 102}, {QString(30, QLatin1Char('X')), 103}},
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file(QStringLiteral("dbf/OPERUSL.DBF")));
        // With a width of 40 the service of 30 letters reaches the database uncut and is refused
        // there. The good record B02 before it must then be undone too, because one rejected
        // record cancels the whole load.
        const QString dbf = makeDbf(QStringLiteral("OPERUSL.DBF"), c.records, 40);
        messages.clear();
        messages.queueAnswer(MessageButton::Yes);
        messages.queueFile(dbf);
        w.acOper->trigger();
        // This stops the test before the second message is read, as that index would not exist if
        // the load had given just one.
        ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join(QLatin1Char('|')).toStdString();
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.texts()[1].startsWith(lead + "отклонено записей 1 из 2, прежние данные сохранены."))
                << messages.texts()[1].toStdString();
        else
            EXPECT_EQ(messages.texts()[1], c.message);
        EXPECT_EQ(codes(), codesBefore);
        EXPECT_EQ(operations(), operationsBefore);
        EXPECT_FALSE(w.pbOper->isVisible());
    }
}

// The start is 1 January of the previous year until the end of October and of the current year
// from 1 November: one day later, 31.10.2024 to 01.11.2024, moves it from 2023 to 2024.
TEST(AdminOperCodesDates, RecalculationStartsAtTheYearThatIsClosing)
{
    EXPECT_EQ(TAdminDM::OperationCodesRecalcStart(QDate(2024, 10, 31)), QDate(2023, 1, 1));
    EXPECT_EQ(TAdminDM::OperationCodesRecalcStart(QDate(2024, 11, 1)), QDate(2024, 1, 1));
    EXPECT_EQ(TAdminDM::OperationCodesRecalcStart(QDate(2024, 1, 15)), QDate(2023, 1, 1));
}

} // namespace
