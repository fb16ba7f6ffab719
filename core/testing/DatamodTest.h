// A program folder whose Vexa.INI names fresh copies of both databases built
// from the schema scripts, ADMIN's password set the way the run command
// stores it (VELLOR_ADMIN_PASSWORD, "admin" by default), and a data module
// made over them by start(). The test's messages are scripted; a question
// nobody answered or an error box nobody looked at fails the test unless
// checkMessages is cleared. The domain rows (DomainRows.h) come with it.
#pragma once

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DomainRows.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "platform/ui/testkit/TestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

namespace core::testing {

using LoginStep = std::function<bool(TDatamod &)>;

class DatamodTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The password ADMIN logs in with.
    static QString adminPassword();
    // A login step that checks `login`'s password (no dialog) and loads the
    // user's initial values, as a successful login does.
    static LoginStep loginAs(const QString &login, const QString &password);

    // Vexa.INI naming `mainPath` (the fresh main database when empty) and the
    // fresh report-tables database; SetUp writes it once.
    void writeVexa(const QString &mainPath = {});
    QString file(const QString &name) const;   // in the program folder
    platform::text::IniFile stat();            // StatVellor.INI

    // Creates the data module over the program folder; the test's own
    // connection is closed first. The default login is ADMIN's.
    void start(LoginStep login = {});
    // Creates the data module with no login step: the routine and window
    // tests set the current user's rights themselves.
    void startWithoutLogin();
    // Creates the data module without Vexa.INI: it starts unconnected, as on
    // a workstation not set up yet.
    void startWithoutSettings();
    // startWithoutSettings(), then the module's main connection (and with
    // `tables` the report-tables one) connected straight to the fresh
    // databases, for routines that need the connections but no datasets.
    void startOnConnections(bool tables = false);

    // The test's own connection to the main database, for rows made before
    // the module connects and for reading what it left.
    platform::db::Connection &main();
    // The module's main connection.
    platform::db::Connection &db() { return dm->SQLConnection1; }
    // The module's connection once it is connected, else the test's own.
    platform::db::Connection &rows();
    platform::db::testing::RowBuilder row(const QString &table);
    QVariant scalar(const QString &sql, const platform::db::Params &params = {});
    int count(const QString &sql, const platform::db::Params &params = {});

    // A program user (USERS row) and a rights row with every right `value`
    // (NULL when invalid), written through rows().
    void addUser(int id, const QString &login, const QVariant &password, int type, const QString &fio = {});
    void addRights(int id, const QVariant &value);
    // A plain user of `type` (1 doctor, 2 registrar …) whose password is
    // stored hashed as the program stores it, with a rights row granting the
    // named rights (the others NULL, so refused).
    void addPlainUser(int id, const QString &login, const QString &password, const QStringList &rights,
                      int type = 1, const QString &fio = {});
    // The USER_RIGHTS columns, in the table's order.
    static constexpr const char *kRightColumns[] = {
        "PAT_EDIT", "VISITS_VIEW", "VISITS_EDIT", "DISP_VIEW", "DISP_EDIT", "SERV_VIEW", "SERV_EDIT",
        "ACTIONS_VIEW", "ACTIONS_EDIT", "IZVE_VIEW", "IZVE_EDIT", "VISITS_AG_VIEW", "VISITS_AG_EDIT",
        "VISITS_MI_VIEW", "VISITS_MI_EDIT", "VISITS_PREG_VIEW", "VISITS_PREG_EDIT", "RKV_VIEW", "RKV_EDIT",
        "RECEPTS_LG_VIEW", "RECEPTS_LG_EDIT", "LAB_ANAL_VIEW", "LAB_ANAL_EDIT", "REPORTS_VIEW", "REPORTS_EDIT",
        "REF_REGISTER_EDIT", "REF_DRUG_EDIT", "REF_DOCT_SPEC_EDIT", "REF_MKB_EDIT", "REF_SERVICES_EDIT",
        "USERS_VIEW", "USERS_EDIT", "DB_UPDATE", "DB_PLACE_VIEW", "DB_PLACE_EDIT", "RESTORE", "SMP_VIEW",
        "SMP_EDIT", "STAC_VIEW", "STAC_EDIT", "TEZAURUS_VIEW", "TEZAURUS_EDIT"};

    bool checkMessages = true;
    QTemporaryDir home;
    std::unique_ptr<platform::db::testing::TestDatabase> mainDb, tabDb;
    platform::ui::ScriptedMessages messages;
    platform::db::Connection own{QStringLiteral("CHECK")};
    std::unique_ptr<TDatamod> dm;

private:
    platform::ui::MessageService *m_previous = nullptr;
};

} // namespace core::testing

// The name the login, initial-values and dataset-event tests know it by.
using ConnectedDatamodTest = core::testing::DatamodTest;
