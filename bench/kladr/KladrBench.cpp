// The settlements reload (LoadKLADRFromDBF: DBF read, delete, prepared
// inserts in one transaction) of 200 000 generated current records against
// a plain insert of the same rows, held in memory, committed every 1000;
// prints the time ratio.

#include "bench/common/BestTime.h"
#include "core/TDatamod.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace platform::db;

namespace {

constexpr int kRecords = 200000;
QString g_file;
QVector<QStringList> g_rows;

QStringList generated(int i)
{
    return {QStringLiteral("Населённый пункт %1").arg(i), QStringLiteral("п"),
            QStringLiteral("68%1").arg(i, 9, 10, QLatin1Char('0')) + QStringLiteral("00"),
            QStringLiteral("%1").arg(392000 + i % 1000), QStringLiteral("6829"), QString(),
            QStringLiteral("684%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("%1").arg(i % 4)};
}

void writeFile(const QString &path)
{
    platform::dbf::DbfCreator creator;
    creator.addFields({"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;13;0", "INDEX;C;6;0", "GNINMB;C;4;0", "UNO;C;4;0",
                       "OCATD;C;11;0", "STATUS;C;1;0"});
    if (!creator.create(path))
        qFatal("%s", qPrintable(creator.lastError().message()));
    platform::dbf::DbfTable table;
    table.open(path, platform::dbf::DbfTable::Access::ReadWrite, platform::dbf::DbfTable::Share::Exclusive);
    for (int i = 0; i < kRecords; ++i) {
        const QStringList row = generated(i);
        table.append();
        for (int f = 0; f < row.size(); ++f)
            table.setString(f, row[f]);
        g_rows.push_back(row);
    }
    table.close();
}

void reload()
{
    if (!Datamod->LoadKLADRFromDBF(g_file, nullptr))
        qFatal("reload failed");
}

void plainInsert()
{
    Connection &db = Datamod->SQLConnection1;
    db.execute(QStringLiteral("DELETE FROM KLADR"));
    const QString sql = QStringLiteral("insert into KLADR (DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, "
                                       "OCATD, STATUS_KLADR) values (?, ?, ?, ?, ?, ?, ?, ?)");
    for (int from = 0; from < g_rows.size(); from += 1000) {
        Transaction tr(db);
        Statement st(tr, sql);
        for (int i = from; i < std::min<int>(from + 1000, g_rows.size()); ++i) {
            Params p;
            for (const QString &v : g_rows[i])
                p.append(v);
            st.execute(p);
        }
        tr.commit();
    }
}

void BM_PlainBatchedInsert(benchmark::State &state)
{
    for (auto _ : state)
        plainInsert();
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainBatchedInsert)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LoadKLADRFromDBF(benchmark::State &state)
{
    for (auto _ : state)
        reload();
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LoadKLADRFromDBF)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ui::ScriptedMessages messages; // the success box answers itself
    platform::ui::setMessageService(&messages);
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    QTemporaryDir home;
    g_file = QDir(home.path()).filePath(QStringLiteral("KLADR.dbf"));
    writeFile(g_file);

    TDatamod dm(home.path());
    dm.SQLConnection1.connect(mainDb.params());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double plain = bestMs(plainInsert, 2);
    const double routine = bestMs(reload, 2);
    std::printf("KLADR reload of %d records: %.0f ms, plain batched insert %.0f ms, ratio %.2f\n", kRecords,
                routine, plain, routine / plain);
    benchmark::Shutdown();
    platform::ui::setMessageService(nullptr);
    return 0;
}
