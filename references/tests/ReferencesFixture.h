// A data module connected to fresh copies of both reference databases, and
// helpers for the modal dialogs the windows open on their own.
#pragma once

#include "core/TDatamod.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/TestKit.h"
#include "references/tests/ReferencesFixtureLite.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class ReferencesDbTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        ASSERT_TRUE(home.isValid());
        mainDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        tabDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
        registry().SetLink(links::LoginProcedure, nullptr);
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb->path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb->path());
        dm = std::make_unique<TDatamod>(home.path());
        ASSERT_TRUE(dm->IsConnected());
        CurrentUser = TUserInfo();
        CurrentUser.REF_REGISTER_EDIT = true;
        CurrentLpuKind = QStringLiteral("КВД");
        messages.clear();
    }
    void TearDown() override
    {
        dm.reset();
        CurrentUser = TUserInfo();
        MessagesTest::TearDown();
    }
    platform::db::Connection &db() { return dm->SQLConnection1; }
    void addElement(const QString &table, int id, int code, const QString &name)
    {
        platform::db::testing::RowBuilder(db(), table)
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .insert();
    }
    QStringList names(const QString &table)
    {
        QStringList out;
        const auto rows = db().query(QStringLiteral("SELECT KOD, NAME FROM ") + table + QStringLiteral(" ORDER BY KOD"));
        for (int i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, QStringLiteral("KOD")).toString() + QLatin1Char(':') +
                       rows.value(i, QStringLiteral("NAME")).toString();
        return out;
    }

    QTemporaryDir home;
    std::unique_ptr<platform::db::testing::TestDatabase> mainDb, tabDb;
    std::unique_ptr<TDatamod> dm;
};
