// The shared data-module fixture (core/testing) connected for the reference
// books, and helpers for the modal dialogs the windows open on their own.
#pragma once

#include "core/testing/DatamodTest.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QStringList>

using platform::ui::testkit::whenModal;

// Gives the reference tests a connected database without a login and a fresh user who may edit the
// registers. Derived fixtures call this SetUp first and then add the rights they need.
// addElement() stores a row, and names() reads a table back as "KOD:NAME" lines.
class ReferencesDbTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it is checked before dm is
        // used.
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        CurrentUser = TUserInfo();
        CurrentUser.REF_REGISTER_EDIT = true;
        CurrentLpuKind = QStringLiteral("КВД");
        messages.clear();
    }
    void addElement(const QString &table, int id, int code, const QString &name)
    {
        row(table)
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .insert();
    }
    QStringList names(const QString &table)
    {
        QStringList out;
        // An identifier cannot be bound, so the table name is joined into the SQL; ordering by KOD
        // keeps expected lists stable.
        const auto rows = db().query(QStringLiteral("SELECT KOD, NAME FROM ") + table + QStringLiteral(" ORDER BY KOD"));
        for (int i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, QStringLiteral("KOD")).toString() + QLatin1Char(':') +
                       rows.value(i, QStringLiteral("NAME")).toString();
        return out;
    }
};
