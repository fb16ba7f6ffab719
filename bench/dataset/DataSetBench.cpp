// Opens a ClientDataSet over the rows of a 40-column table and walks it,
// against the client library's raw fetch of the same rows (prepared
// statement, rows fetched into its buffer, nothing converted), at 10 000,
// 100 000 and 300 000 rows, alternated rounds, medians; prints the scaling
// line, the memory per row against the row's own values, and at 100 000 and
// 300 000 rows idle and busy (every other core spinning) rounds: wall and
// CPU time of all threads, medians [min-max] and the pair-by-pair ratios.

#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "bench/common/Rounds.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/PackedRow.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace platform::db;

namespace {

// 40 columns: 10 texts, 10 integers, 5 NUMERIC(15,2), 5 dates, 5 doubles, 5 bigints.
QString createSql(const QString &table)
{
    QStringList cols{"ID INTEGER NOT NULL PRIMARY KEY"};
    for (int i = 1; i <= 10; ++i) cols << QStringLiteral("S%1 VARCHAR(30)").arg(i);
    for (int i = 1; i <= 9; ++i) cols << QStringLiteral("I%1 INTEGER").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("N%1 NUMERIC(15,2)").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("D%1 DATE").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("F%1 DOUBLE PRECISION").arg(i);
    for (int i = 1; i <= 5; ++i) cols << QStringLiteral("B%1 BIGINT").arg(i);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(", "));
}

void fill(Connection &db, const QString &table, int rows)
{
    db.execute(createSql(table));
    QStringList marks;
    for (int i = 0; i < 40; ++i) marks << "?";
    TransactionGuard guard(db);
    Statement st(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(", ")));
    const QStringList names{"Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова"};
    for (int r = 0; r < rows; ++r) {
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

__attribute__((noinline)) qint64 dataSetWalk(Connection &db, const QString &sql)
{
    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText(sql);
    ds.Open();
    Field &id = ds.FieldByName(QStringLiteral("ID"));
    qint64 sum = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        sum += id.AsInteger();
    return sum;
}

__attribute__((noinline)) qint64 rawFetch(rawfb::Attachment &a, const QByteArray &sql)
{
    rawfb::Transaction t(a);
    rawfb::Prepared p(a, t, sql.constData());
    qint64 sum = 0;
    p.fetchAll(t, [&](const unsigned char *) { sum += p.intAt(0); });
    t.commit();
    return sum;
}

// Bytes of the values themselves: what the row holds, without containers.
double ownRowBytes(Connection &db, const QString &table)
{
    Statement st(db, QStringLiteral("SELECT * FROM %1 ROWS 1000").arg(table));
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ConnectionParams params;
    params.database = dir.filePath(QStringLiteral("bench.fdb"));
    Connection db(QStringLiteral("BENCH"));
    db.createDatabase(params);

    // Rounds a mode: medians of these, not the best.
    constexpr int kRounds = 9;
    bool allMet = true;
    std::vector<ScalePoint> points;
    double memoryPerRow = 0, ownBytes = 0;
    // VELLOR_BENCH_ROWS: one small size, for counting instructions under a
    // profiler rather than timing.
    std::vector<int> sizes{10000, 100000, 300000};
    if (const int rows = qEnvironmentVariableIntValue("VELLOR_BENCH_ROWS"); rows > 0)
        sizes = {rows, rows, rows};
    for (int rows : sizes) {
        if (!points.empty() && points.back().rows == rows) {
            points.push_back(points.back());
            continue;
        }
        const QString table = QStringLiteral("WIDE%1").arg(rows);
        fill(db, table, rows);
        const QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
        rawfb::Attachment a(params);
        const QByteArray rawSql = sql.toUtf8();
        const auto ours = [&] { return dataSetWalk(db, sql); };
        const auto peer = [&] { return rawFetch(a, rawSql); };
        const QByteArray alone = QStringLiteral("%1 rows").arg(rows).toUtf8();
        if (bench::runOneSideIfAsked(alone.constData(), kRounds, ours, peer))
            return 0;
        if (rows >= 100000 || sizes.front() == sizes.back()) {
            const QByteArray what = QStringLiteral("dataset open + walk, %1 rows").arg(rows).toUtf8();
            const bench::IdleAndBusy m = bench::measureIdleAndBusy(what.constData(), kRounds, ours, peer);
            points.push_back({rows, m.idle.oursWall().median, m.idle.peerWall().median});
            allMet = m.met && allMet;
        } else {
            const bench::Pairs idle = bench::measurePairs(kRounds, ours, peer);
            points.push_back({rows, idle.oursWall().median, idle.peerWall().median});
        }
        if (points.size() == 2 || sizes.front() == sizes.back()) {
            // The heap, the blocks it maps on their own and the rows' arena's
            // own mappings.
            const auto inUse = [] {
                const struct mallinfo2 m = mallinfo2();
                return double(m.uordblks) + double(m.hblkhd) + double(RowArena::mappedBytes());
            };
            const double before = inUse();
            auto held = std::make_unique<ClientDataSet>();
            held->SetConnection(&db);
            held->SetCommandText(sql);
            held->Open();
            memoryPerRow = (inUse() - before) / held->RecordCount();
            ownBytes = ownRowBytes(db, table);
        }
    }
    std::printf("memory per row %.0f bytes; the row's own values %.0f bytes (%.2fx)\n", memoryPerRow, ownBytes,
                memoryPerRow / ownBytes);
    printScaling("dataset open + walk of a 40-column table vs raw fetch, idle medians", points);
    printRatio("dataset memory per row vs the row's own values", memoryPerRow / ownBytes, 1.1);
    std::printf("dataset open + walk, every row above: %s\n", bench::metText(allMet));
    db.dropDatabase();
    (void)argc;
    (void)argv;
    return 0;
}
