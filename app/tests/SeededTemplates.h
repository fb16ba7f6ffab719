// The seed command run on a test's report-tables database, and a fixture
// whose report-tables database holds the seeded templates (the data module
// connected as the report-table window's tests have it).
#pragma once

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "reports/ReportTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace templates_testing {

struct SeedRun
{
    int exitCode = -1;
    QString out, err;
};

// Runs vellor-seedtemplates on `database` (no connection may hold it).
inline SeedRun runSeed(const QString &database, const QStringList &options = {})
{
    QProcess p;
    p.start(QStringLiteral(VELLOR_SEED_TEMPLATES), options + QStringList{database});
    SeedRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("the seed command did not finish");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The templates seeded into `tablesDb` with their files under `home`, made
// the program folder (a failure is the caller's fatal failure).
inline void seedTemplatesInto(const QString &tablesDb, const QString &home)
{
    const SeedRun run = runSeed(tablesDb, {QStringLiteral("--backup"), home});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    SetProgramFolder(home);
}

// The workbook the build made for a template file ("01-talon.vts").
inline QByteArray builtTemplate(const QString &file)
{
    QFile f(QDir(QStringLiteral(VELLOR_REPORT_TEMPLATES_DIR)).filePath(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The build's list of templates: code, name, collection and file, a row each.
inline QList<QStringList> builtTemplateList()
{
    QList<QStringList> out;
    for (const QByteArray &line : builtTemplate(QStringLiteral("templates.tsv")).split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return out;
}

class SeededReportsTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        seedTemplatesInto(tabDb->path(), home.path());
        if (HasFatalFailure())
            return;
        startOnConnections(true);
        CurrentUser.ID = 0;
        CurrentUser.REPORTS_EDIT = true;
        ShowPrintSetup = false;
        PrescriptionPrintPending = false;
        SideColumnCount = 2;
    }
    void TearDown() override
    {
        registry().Clear();
        DatamodTest::TearDown();
    }
};

} // namespace templates_testing
