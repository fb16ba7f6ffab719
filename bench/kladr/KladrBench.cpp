// The settlements reload (LoadKLADRFromDBF) of generated current records
// over a table that holds the previous load, counting the first full scan
// of the table afterwards (where the engine collects what a rewrite left
// behind), against the client library's raw prepared inserts of the same
// rows into an empty table in one transaction. Also a reload where a tenth
// of the records changed. Prints a scaling line and the ratio last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/routines/KladrRoutines.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace platform::db;

namespace {

QStringList generated(int i, bool renamed)
{
    return {(renamed && i % 10 == 0 ? QStringLiteral("Новое имя %1") : QStringLiteral("Населённый пункт %1")).arg(i),
            QStringLiteral("п"), QStringLiteral("68%1").arg(i, 9, 10, QLatin1Char('0')) + QStringLiteral("00"),
            QStringLiteral("%1").arg(392000 + i % 1000), QStringLiteral("6829"), QString(),
            QStringLiteral("684%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("%1").arg(i % 4)};
}

void writeFile(const QString &path, int records, bool renamed)
{
    platform::dbf::DbfCreator creator;
    creator.addFields({"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;13;0", "INDEX;C;6;0", "GNINMB;C;4;0", "UNO;C;4;0",
                       "OCATD;C;11;0", "STATUS;C;1;0"});
    QFile::remove(path);
    if (!creator.create(path))
        qFatal("%s", qPrintable(creator.lastError().message()));
    platform::dbf::DbfTable table;
    table.open(path, platform::dbf::DbfTable::Access::ReadWrite, platform::dbf::DbfTable::Share::Exclusive);
    for (int i = 0; i < records; ++i) {
        const QStringList row = generated(i, renamed);
        table.append();
        for (int f = 0; f < row.size(); ++f)
            table.setString(f, row[f]);
    }
    table.close();
}

void reload(TDatamod &dm, const QString &file)
{
    if (!KladrRoutines(dm).LoadKLADRFromDBF(file, nullptr))
        qFatal("reload failed");
}

void scan(Connection &db)
{
    db.scalar(QStringLiteral("select count(*) from KLADR"));
}

// Raw prepared inserts of the rows into an empty copy of the table.
double rawInsert(const platform::db::ConnectionParams &params, Connection &db, int records)
{
    std::vector<std::vector<QByteArray>> rows;
    for (int i = 0; i < records; ++i) {
        std::vector<QByteArray> r;
        for (const QString &v : generated(i, false))
            r.push_back(v.toUtf8());
        rows.push_back(std::move(r));
    }
    double best = 1e300;
    for (int run = 0; run < 2; ++run) {
        db.execute(QStringLiteral("recreate table KLADR_EMPTY (DISPLAY_NAME VARCHAR_40 NOT NULL, SOCR NAME10_DOMAIN, "
                                  "CODE VARCHAR_13 NOT NULL PRIMARY KEY, INDEX_KLADR VARCHAR_6, GNINMB VARCHAR_4, "
                                  "UNO VARCHAR_4, OCATD VARCHAR_11, STATUS_KLADR CHAR_1)"));
        rawfb::Attachment a(params);
        best = std::min(best, bestMs([&] {
            rawfb::Transaction t(a);
            rawfb::Prepared p(a, t,
                              "insert into KLADR_EMPTY (DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, OCATD, "
                              "STATUS_KLADR) values (?, ?, ?, ?, ?, ?, ?, ?)");
            for (const auto &r : rows) {
                for (unsigned c = 0; c < r.size(); ++c)
                    p.setText(c, r[c]);
                p.execute(t);
            }
            t.commit();
        }, 1));
    }
    return best;
}

struct Point {
    int records;
    double same, changed, raw;
};

Point measure(int records, const QString &home)
{
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    TDatamod dm(home);
    dm.SQLConnection1.connect(database.params());
    const QString fileA = QDir(home).filePath(QStringLiteral("KLADR.dbf"));
    const QString fileB = QDir(home).filePath(QStringLiteral("KLADR_B.dbf"));
    writeFile(fileA, records, false);
    writeFile(fileB, records, true);
    reload(dm, fileA);  // the previous load
    scan(dm.SQLConnection1);

    Point p{records, 1e300, 1e300, 1e300};
    for (int run = 0; run < 2; ++run) {
        p.same = std::min(p.same, bestMs([&] {
            reload(dm, fileA);
            scan(dm.SQLConnection1);
        }, 1));
        p.changed = std::min(p.changed, bestMs([&] {
            reload(dm, fileB);
            scan(dm.SQLConnection1);
        }, 1));
        reload(dm, fileA);
        scan(dm.SQLConnection1);
    }
    p.raw = rawInsert(database.params(), dm.SQLConnection1, records);
    dm.SQLConnection1.disconnect();
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ui::ScriptedMessages messages;  // the success box answers itself
    platform::ui::setMessageService(&messages);
    QTemporaryDir home;

    std::vector<Point> points;
    for (int records : {10000, 100000, 200000, 300000})
        points.push_back(measure(records, home.path()));

    std::vector<ScalePoint> same, changed;
    for (const Point &p : points) {
        same.push_back({p.records, p.same, p.raw});
        changed.push_back({p.records, p.changed, p.raw});
    }
    printScaling("reload of the same file + first scan vs raw insert into an empty table", same);
    printScaling("reload with a tenth renamed + first scan vs raw insert into an empty table", changed);
    const Point &headline = points[2];
    std::printf("%d records: reload + first scan %.0f ms (a tenth renamed: %.0f ms), raw prepared insert %.0f ms\n",
                headline.records, headline.same, headline.changed, headline.raw);
    // A monthly classifier changes some records: the reload with changes
    // counts as much as the one of the same file.
    double worst = 0;
    for (const Point &p : points)
        worst = std::max({worst, p.same / p.raw, p.changed / p.raw});
    printRatio("KLADR reload + first scan, worst over the sizes and both files", worst, 1.3);
    platform::ui::setMessageService(nullptr);
    (void)argc;
    (void)argv;
    return 0;
}
