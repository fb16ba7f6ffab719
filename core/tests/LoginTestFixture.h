// A data module connected to fresh databases built from the reference
// scripts, with ADMIN's password set (VELLOR_ADMIN_PASSWORD, "admin" by
// default) the way the run command stores it. Shared by the login,
// own-clinic, initial-values and dataset-event tests.
#pragma once

#include "core/PasswordHash.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/TLoginFM.h"
#include "core/qelCommon.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Each test calls start() itself: SetUp only builds the databases and the INI file that names
// them, so users added through main() before start() are already stored when the module logs in.
class ConnectedDatamodTest : public platform::ui::testkit::MessagesTest
{
protected:
    // An empty variable counts as unset, so the default is never replaced by an empty password.
    static QString adminPassword()
    {
        const QString fromEnv = qEnvironmentVariable("VELLOR_ADMIN_PASSWORD");
        return fromEnv.isEmpty() ? QStringLiteral("admin") : fromEnv;
    }

    void SetUp() override
    {
        MessagesTest::SetUp();
        ASSERT_TRUE(home.isValid());
        mainDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        tabDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
        // Every test begins from these values, whatever an earlier login left in them.
        StartupSucceeded = true;
        CurrentUser = TUserInfo{};
        HospitalLpuCode = 0;
        CurrentLpuCode = 0;
        CurrentLpuKpp.clear();
        IsHospitalWorkplace = false;
        ShowWorkKind = false;
        registry().SetLink(links::LoginProcedure, nullptr);
        // start() hands the module only the home directory, so the paths of the two databases
        // reach it through this file.
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb->path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb->path());
        platform::db::Params p;
        // This has to be the same password that the default login in start() types, or ADMIN is
        // refused. The first main() call also opens the test's own connection here.
        p.append(PasswordHash::hash(adminPassword()));
        main().execute(QStringLiteral("UPDATE USERS SET PASSWORD_NAME = ? WHERE ID_USERS = 0"), p);
    }
    void TearDown() override
    {
        // The module goes while its databases and home directory still exist; they are members and
        // outlive TearDown.
        dm.reset();
        registry().SetLink(links::LoginProcedure, nullptr);
        MessagesTest::TearDown();
    }

    platform::text::IniFile stat()
    {
        return platform::text::IniFile(QDir(home.path()).filePath(QStringLiteral("StatVellor.INI")));
    }
    // The test's own connection to the main database.
    platform::db::Connection &main()
    {
        // Opens on demand, so a test can go on using main() after start() has closed the
        // connection.
        if (!own.isConnected())
            own.connect(mainDb->params());
        return own;
    }
    // The password is stored exactly as given. Pass PasswordHash::hash() of it for a hashed row,
    // or the bare text for an old plain one.
    void addUser(int id, const QString &login, const QString &password, int type, const QString &fio = {})
    {
        platform::db::testing::RowBuilder(main(), QStringLiteral("USERS"))
            .set(QStringLiteral("ID_USERS"), id)
            .set(QStringLiteral("LOGIN_NAME"), login)
            .set(QStringLiteral("PASSWORD_NAME"), password)
            .set(QStringLiteral("USER_TYPE_ID"), type)
            .set(QStringLiteral("FIO"), fio)
            .insert();
    }
    // Connects with the given login; by default ADMIN logs in without the
    // dialog.
    void start(std::function<bool(TDatamod &)> login = {})
    {
        // A login passed in replaces this one entirely, including the loading of the user's
        // initial values, which it must do itself if the test needs them.
        if (!login)
            login = [](TDatamod &d) {
                if (!d.CheckUserLogin(QStringLiteral("ADMIN"), adminPassword()))
                    return false;
                d.LoadUserInitialValues();
                return true;
            };
        // Registered before the module is constructed, because construction is the last step here
        // and nothing later would run the login.
        registry().SetLink(links::LoginProcedure, std::move(login));
        own.disconnect();
        dm = std::make_unique<TDatamod>(home.path());
    }

    // Members are destroyed in reverse order: the module, the test's connection, the databases and
    // last the directory.
    QTemporaryDir home;
    std::unique_ptr<platform::db::testing::TestDatabase> mainDb, tabDb;
    platform::db::Connection own{QStringLiteral("CHECK")};
    std::unique_ptr<TDatamod> dm;
};

// Plays the user at the login dialog: each time the dialog is shown, the
// next step runs inside its modal loop.
class LoginDialogDriver : public QObject
{
public:
    using Step = std::function<void(TLoginFM &)>;
    // Filtering on the application sees the events of every widget, so the driver can be set up
    // before the dialog exists.
    LoginDialogDriver() { qApp->installEventFilter(this); }
    ~LoginDialogDriver() override { qApp->removeEventFilter(this); }

    void then(Step step) { m_steps.push_back(std::move(step)); }
    // Types a name and password and presses "Применить".
    void login(const QString &name, const QString &password)
    {
        // Name and password are captured by value, since the step runs long after login() has
        // returned. The fields are cleared first so that text from an earlier attempt is not typed
        // onto.
        then([name, password](TLoginFM &f) {
            f.edName->clear();
            f.edPassword->clear();
            platform::ui::testkit::typeText(f.edName, name);
            platform::ui::testkit::typeText(f.edPassword, password);
            f.bOK->click();
        });
    }
    void cancel()
    {
        then([](TLoginFM &f) { f.bCancel->click(); });
    }
    // Counts unexpected shows too, so it can exceed the number of queued steps.
    int shows = 0;
    bool exhausted() const { return m_steps.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the dialog handles its own Show event. The zero timer puts the
        // step off until the event loop runs again, and with the dialog as its context it is
        // dropped if the dialog is destroyed first.
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<TLoginFM *>(watched))
                QTimer::singleShot(0, dialog, [this, dialog] { next(*dialog); });
        return false;
    }

private:
    void next(TLoginFM &dialog)
    {
        ++shows;
        // Rejecting ends the modal loop, so a surplus show fails the test instead of hanging it.
        if (m_steps.empty()) {
            ADD_FAILURE() << "the login dialog was shown once more than expected";
            dialog.reject();
            return;
        }
        // Taken off the queue before it runs, so a show that comes while the step is still running
        // gets the following step.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(dialog);
    }
    std::deque<Step> m_steps;
};
