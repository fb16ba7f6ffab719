/*
 * Provides the fixture that schema tests derive from or alias. Its constructor passes the script
 * path from mainScript() to DatabaseTest, and its helpers write and read through the inherited db
 * member.
 */
#pragma once
// A fresh main database built from SCRIPTM for each test, with a few helpers
// that make the rows the schema tests need.

#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace schema::testing {

// The environment variable replaces the path fixed at build time; unset and empty both fall back
// to that path.
inline QString mainScript()
{
    const QString own = qEnvironmentVariable("VELLOR_TEST_SCRIPTM");
    return own.isEmpty() ? QStringLiteral(VELLOR_SCRIPTM_PATH) : own;
}

class MainSchemaTest : public platform::db::testing::DatabaseTest {
protected:
    MainSchemaTest() : DatabaseTest(mainScript()) {}

    // Only starts a row: callers finish the chain with insert() or insertReturning().
    platform::db::testing::RowBuilder row(const QString &table)
    {
        return platform::db::testing::RowBuilder(db, table);
    }

    int count(const QString &sql, const platform::db::Params &params = {})
    {
        return db.scalar(sql, params).toInt();
    }

    void patient(int idp, const QString &lastName = QStringLiteral("Иванов"))
    {
        row(QStringLiteral("PATIENT")).set("IDP", idp).set("LAST_NAME", lastName).insert();
    }

    // The handle is null unless given, and the result is 1.
    void visit(int idv, int idp, const QDate &date, const QVariant &handle = {}, const QVariant &result = 1)
    {
        row(QStringLiteral("VISITS"))
            .set("IDV", idv).set("PATIENT_ID", idp).set("DATE_VISIT", date)
            .set("HANDLE_ID", handle).set("RESULT", result).insert();
    }

    // The visit and patient keys are passed separately, so the caller must keep them consistent.
    void diagnosis(int idd, int idv, int idp, const QString &mkb, const QVariant &isMain = 0)
    {
        row(QStringLiteral("DISEASES"))
            .set("IDD", idd).set("VISIT_ID", idv).set("PATIENT_ID", idp).set("MKB_KOD", mkb)
            .set("IS_MAIN_IN_VISIT", isMain).insert();
    }
};

} // namespace schema::testing
