#pragma once
// Test databases: a database is built from a script once (per script
// content, shared by the test processes of a run through a cache folder in
// the temporary directory) and each test gets a fresh copy of its file.

#include "platform/db/Connection.h"
#include "platform/db/ConnectionParams.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace platform::db::testing {

// The file built from `scriptFile` (created on first use; throws Error).
QString templateDatabase(const QString &scriptFile);

// A fresh copy of the database built from a script, deleted on destruction.
class TestDatabase {
public:
    explicit TestDatabase(const QString &scriptFile);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &path() const { return path_; }
    // Embedded parameters for the copy; lock timeout as given.
    ConnectionParams params(int lockTimeoutSeconds = 10) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// Fixture: a fresh copy per test, connected as `db`. Subclasses pass the
// script (e.g. a path the build gives as a compile definition).
class DatabaseTest : public ::testing::Test {
protected:
    explicit DatabaseTest(QString scriptFile) : scriptFile_(std::move(scriptFile)) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TestDatabase> database;
    Connection db{QStringLiteral("TEST")};

private:
    QString scriptFile_;
};

} // namespace platform::db::testing
