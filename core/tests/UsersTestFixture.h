// A connected data module over fresh databases for the users window, its
// dialog and the rights editor, with the current user allowed to change
// users, and helpers that make users and rights rows.
#pragma once

#include "core/TDatamod.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// SetUp goes from the databases to the settings file to the module, and each step needs the one
// before. The row helpers write through the module's own connection and then reload its lists.
class UsersTestFixture : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        ASSERT_TRUE(home.isValid());
        mainDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        tabDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
        // The module connects in its constructor from this file, so both paths must be written
        // before it is created.
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb->path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb->path());
        StartupSucceeded = true;
        // No login procedure is linked while the module is created, whatever an earlier test
        // registered.
        registry().SetLink(links::LoginProcedure, nullptr);
        dm = std::make_unique<TDatamod>(home.path());
        ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
        // Starting from a default TUserInfo keeps rights set by another test out; only the two
        // below are granted.
        CurrentUser = TUserInfo{};
        CurrentUser.Login = QStringLiteral("ADMIN");
        CurrentUser.USERS_VIEW = true;
        CurrentUser.USERS_EDIT = true;
    }
    void TearDown() override
    {
        // The module is destroyed first, while the databases it is connected to still exist.
        dm.reset();
        CurrentUser = TUserInfo{};
        MessagesTest::TearDown();
    }

    // The reference points into the module and is valid only until TearDown resets it.
    platform::db::Connection &db() { return dm->SQLConnection1; }
    QVariant scalar(const QString &sql, const platform::db::Params &params = {})
    {
        return db().scalar(sql, params);
    }

    // A user written straight to the database; the module's lists are
    // re-read so the windows see it.
    void addUser(int id, const QString &login, int type, const QVariant &password = {},
                 const QString &fio = QStringLiteral("Иванов И.И."))
    {
        db().execute(QStringLiteral("INSERT INTO USERS (ID_USERS, LOGIN_NAME, PASSWORD_NAME, USER_TYPE_ID, FIO) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {id, login, password, type, fio});
        reload();
    }
    // A rights row with every right `value` (NULL when invalid).
    void addRights(int id, const QVariant &value)
    {
        QStringList columns;
        platform::db::Params params;
        // The id goes first because ID_USER_RIGHTS opens the column list. Each column then adds
        // one name, one value and one ", ?", so two columns would give VALUES (?, ?, ?) with three
        // parameters.
        params.append(id);
        for (const char *c : kRightColumns) {
            columns << QStringLiteral("\"%1\"").arg(QString::fromLatin1(c));
            params.append(value);
        }
        db().execute(QStringLiteral("INSERT INTO USER_RIGHTS (ID_USER_RIGHTS, %1) VALUES (?%2)")
                         .arg(columns.join(QLatin1Char(',')), QStringLiteral(", ?").repeated(columns.size())),
                     params);
        reload();
    }
    QVariant right(int id, const QString &column)
    {
        // A placeholder cannot stand for a column name, so the name goes into the text in quotes
        // and must match the stored case; the id is bound.
        return scalar(QStringLiteral("SELECT \"%1\" FROM USER_RIGHTS WHERE ID_USER_RIGHTS = ?").arg(column), {id});
    }
    void reload()
    {
        for (auto *ds : {dm->cdsUsers, dm->FcdsUserRights}) {
            // Open reads the rows again only after the dataset has been closed.
            ds->Close();
            ds->Open();
        }
    }
    // Runs `step` on the modal window once the next modal loop starts; a
    // window still open after the step is closed, so a test never hangs.
    void whenModal(std::function<void(QWidget *)> step)
    {
        // The timer fires only once an event loop runs, so call this before the code that opens
        // the window. The step is captured by copy because this function has returned by then.
        QTimer::singleShot(0, [step] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) {
                ADD_FAILURE() << "no modal window";
                return;
            }
            // The step may close the window but must not delete it, since it is looked at again
            // afterwards.
            step(w);
            if (w->isVisible() && QApplication::activeModalWidget() == w)
                w->close();
        });
    }

    // These names go into the INSERT as they stand, so each must be a column of USER_RIGHTS. A
    // right left out here is not set by addRights.
    static constexpr const char *kRightColumns[] = {
        "PAT_EDIT", "VISITS_VIEW", "VISITS_EDIT", "DISP_VIEW", "DISP_EDIT", "SERV_VIEW", "SERV_EDIT",
        "ACTIONS_VIEW", "ACTIONS_EDIT", "IZVE_VIEW", "IZVE_EDIT", "VISITS_AG_VIEW", "VISITS_AG_EDIT",
        "VISITS_MI_VIEW", "VISITS_MI_EDIT", "VISITS_PREG_VIEW", "VISITS_PREG_EDIT", "RKV_VIEW", "RKV_EDIT",
        "RECEPTS_LG_VIEW", "RECEPTS_LG_EDIT", "LAB_ANAL_VIEW", "LAB_ANAL_EDIT", "REPORTS_VIEW", "REPORTS_EDIT",
        "REF_REGISTER_EDIT", "REF_DRUG_EDIT", "REF_DOCT_SPEC_EDIT", "REF_MKB_EDIT", "REF_SERVICES_EDIT",
        "USERS_VIEW", "USERS_EDIT", "DB_UPDATE", "DB_PLACE_VIEW", "DB_PLACE_EDIT", "RESTORE", "SMP_VIEW",
        "SMP_EDIT", "STAC_VIEW", "STAC_EDIT", "TEZAURUS_VIEW", "TEZAURUS_EDIT"};

    // Members are destroyed in reverse order, so the directory outlives the databases and the
    // module.
    QTemporaryDir home;
    std::unique_ptr<platform::db::testing::TestDatabase> mainDb, tabDb;
    std::unique_ptr<TDatamod> dm;
};
