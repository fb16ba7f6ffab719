// Opens a ClientDataSet over 100 000 rows of a 40-column table and walks it,
// against a plain fetch of the same rows through Statement; prints the time
// ratio (goal: at most 1.5) and the dataset's memory per row.

#include "bench/common/BestTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <memory>

using namespace platform::db;

namespace {

constexpr int kRows = 100000;
Connection *g_db = nullptr;

// 40 columns: 10 texts, 10 integers, 5 NUMERIC(15,2), 5 dates, 5 doubles, 5 bigints.
QString createSql()
{
    QStringList cols{"ID INTEGER NOT NULL PRIMARY KEY"};
    for (int i = 1; i <= 9; ++i) cols << QStringLiteral("S%1 VARCHAR(30)").arg(i);
    cols << "S10 VARCHAR(30)";
    for (int i = 1; i <= 9; ++i) cols << QStringLiteral("I%1 INTEGER").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("N%1 NUMERIC(15,2)").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("D%1 DATE").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("F%1 DOUBLE PRECISION").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("B%1 BIGINT").arg(i);
    return QStringLiteral("CREATE TABLE WIDE (%1)").arg(cols.join(", "));
}

void fill(Connection &db)
{
    db.execute(createSql());
    QStringList marks;
    for (int i = 0; i < 40; ++i) marks << "?";
    TransactionGuard guard(db);
    Statement st(db, QStringLiteral("INSERT INTO WIDE VALUES (%1)").arg(marks.join(", ")));
    const QStringList names{"Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова"};
    for (int r = 0; r < kRows; ++r) {
        Params p;
        p.append(r + 1);
        for (int i = 0; i < 10; ++i) p.append(names[(r + i) % 5] + QString::number(r % 1000));
        for (int i = 0; i < 9; ++i) p.append(r * 7 + i);
        for (int i = 0; i < 5; ++i) p.append(QVariant::fromValue(Numeric(qint64(r) * 100 + i, 2)));
        for (int i = 0; i < 5; ++i) p.append(QDate(2000, 1, 1).addDays((r + i) % 9000));
        for (int i = 0; i < 5; ++i) p.append(r / 3.0 + i);
        for (int i = 0; i < 5; ++i) p.append(qlonglong(r) * 1000003LL + i);
        st.execute(p);
    }
    guard.commit();
}

qint64 plainFetch()
{
    Statement st(*g_db, QStringLiteral("SELECT * FROM WIDE"));
    st.execute();
    Row row;
    qint64 sum = 0;
    while (st.fetch(row))
        sum += row.at(0).toInt();
    return sum;
}

qint64 dataSetWalk()
{
    ClientDataSet ds;
    ds.SetConnection(g_db);
    ds.SetCommandText(QStringLiteral("SELECT * FROM WIDE"));
    ds.Open();
    Field &id = ds.FieldByName(QStringLiteral("ID"));
    qint64 sum = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        sum += id.AsInteger();
    return sum;
}

void BM_PlainFetch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainFetch());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataSetOpenAndWalk(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dataSetWalk());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataSetOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes of the values themselves: what the row holds, without containers.
double ownRowBytes()
{
    Statement st(*g_db, QStringLiteral("SELECT * FROM WIDE ROWS 1000"));
    st.execute();
    Row row;
    double total = 0;
    int n = 0;
    while (st.fetch(row)) {
        for (const QVariant &v : row) {
            switch (v.metaType().id()) {
            case QMetaType::QString: total += v.toString().toUtf8().size(); break;
            case QMetaType::Int: case QMetaType::QDate: total += 4; break;
            default: total += 8; break;
            }
        }
        ++n;
    }
    return n ? total / n : 0;
}

void report()
{
    const double plain = bestMs(plainFetch);
    const double ds = bestMs(dataSetWalk);
    std::printf("\nplain fetch %.1f ms, dataset open+walk %.1f ms, ratio %.2f (goal <= 1.5)\n", plain, ds, ds / plain);

    const size_t before = mallinfo2().uordblks;
    auto held = std::make_unique<ClientDataSet>();
    held->SetConnection(g_db);
    held->SetCommandText(QStringLiteral("SELECT * FROM WIDE"));
    held->Open();
    const size_t after = mallinfo2().uordblks;
    const double perRow = double(after - before) / held->RecordCount();
    const double own = ownRowBytes();
    std::printf("memory per row %.0f bytes; the row's own values %.0f bytes (%.1fx)\n", perRow, own, perRow / own);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ConnectionParams params;
    params.database = dir.filePath(QStringLiteral("bench.fdb"));
    Connection db(QStringLiteral("BENCH"));
    db.createDatabase(params);
    fill(db);
    g_db = &db;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    report();
    benchmark::Shutdown();
    g_db = nullptr;
    db.dropDatabase();
    return 0;
}
