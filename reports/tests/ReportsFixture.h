// Report templates in a fresh report-tables database, and the window over
// one of them as the catalogue opens it.
#pragma once

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "reports/CommandOutcome.h"
#include "reports/ReportProgress.h"
#include "reports/ReportTable.h"

#include <QApplication>
#include <QTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace reports::testing {

// As the report-table window ends a command: its boxes shown in order;
// whether it ran to its end.
inline bool shown(const CommandOutcome &outcome)
{
    for (const platform::ui::Message &box : outcome.boxes)
        platform::ui::showBox(box);
    return outcome.done;
}

class ReportsTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        SetProgramFolder(home.path());
        if (olderTables) {
            platform::db::Connection older(QStringLiteral("OLDER"));
            older.connect(tabDb->params());
            platform::db::ScriptRunner(older).runFile(QStringLiteral(VELLOR_OLDER_REPORT_PATH));
            older.disconnect();
        }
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

    // The report-tables database as a clinic's older one holds it: its
    // procedures with their former inputs, no exception of ours (set before
    // SetUp).
    bool olderTables = false;

    // A CAT row; an empty block stores NULL. The table's trigger gives the
    // key; keyOf() maps the test's number to it.
    void addTemplate(int key, const QString &code, const QByteArray &block = {}, const QString &name = {})
    {
        platform::db::testing::RowBuilder b(dm->SQLConnectF1Tables, QStringLiteral("CAT"));
        b.set(QStringLiteral("NPP"), key)
            .set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), key)
            .set(QStringLiteral("KODALT"), code)
            .set(QStringLiteral("NAMEFOLDER"), name.isEmpty() ? code : name);
        if (!block.isEmpty())
            b.set(QStringLiteral("TABF1"), block);
        b.insert();
        m_keys[key] = dm->SQLConnectF1Tables.scalar(QStringLiteral("select max(KODELMT) from CAT")).toInt();
    }
    int keyOf(int key) const { return m_keys.value(key, key); }
    // A new table's block, changed by `change`.
    static QByteArray tableBlock(const std::function<void(platform::sheet::Workbook &)> &change = {})
    {
        platform::sheet::Workbook b;
        InitNewTable(b);
        if (change)
            change(b);
        return b.WriteToBlob();
    }
    // cdsF1Tables on the row, as the catalogue opens it.
    void openTemplate(int key)
    {
        auto *qry = dm->dataSet(QStringLiteral("qryF1Tables"));
        key = keyOf(key);
        qry->Params().ParamByName(QStringLiteral("P_KODELMT")).SetAsInteger(key);
        auto *cds = dm->dataSet(QStringLiteral("cdsF1Tables"));
        cds->Close();
        dm->SetProviderName(cds, QStringLiteral("dspF1Tables"));
        cds->SetCommandText(QString());  // P_KODELMT comes from qryF1Tables afresh
        cds->Open();
        ReportCode = key;
    }
    QByteArray storedBlock(int key)
    {
        return dm->SQLConnectF1Tables.scalar(QStringLiteral("select TABF1 from CAT where KODELMT = %1").arg(keyOf(key)))
            .toByteArray();
    }

private:
    QHash<int, int> m_keys;
};

// What a long command reported to the window's bar.
struct ProgressLog
{
    QList<QPair<int, int>> calls;  // (position, maximum)
    ReportProgress callback()
    {
        return [this](int position, int maximum) { calls.append({position, maximum}); };
    }
    int maximum() const { return calls.isEmpty() ? -1 : calls.first().second; }
    // The highest position shown.
    int reached() const
    {
        int top = -1;
        for (const auto &c : calls)
            top = std::max(top, c.first);
        return top;
    }
    // The last call hid the bar.
    bool hidden() const { return !calls.isEmpty() && calls.last() == QPair<int, int>(0, 0); }
};

// Runs `act` on the next modal window once it is up (then the test's own
// code goes on after its exec() returns).
inline void whenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

} // namespace reports::testing
