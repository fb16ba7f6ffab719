// The settlements reload (LoadKLADRFromDBF) of generated current records
// over a table that holds the previous load, counting the first full scan
// of the table afterwards (where the engine collects what a rewrite left
// behind), against the client library's peer on a copy of the table: the
// file read by hand, the old rows deleted and the file's inserted in one
// transaction, and the same first scan. Also reloads where a tenth and
// where every record changed. Prints the scaling lines and the worst ratio
// last.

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
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace platform::db;

namespace {

// Which records of a reload differ from the previous load.
enum class Changes { None, Tenth, All };

QStringList generated(int i, Changes changes)
{
    const bool renamed = changes == Changes::All || (changes == Changes::Tenth && i % 10 == 0);
    return {(renamed ? QStringLiteral("Новое имя %1") : QStringLiteral("Населённый пункт %1")).arg(i),
            QStringLiteral("п"), QStringLiteral("68%1").arg(i, 9, 10, QLatin1Char('0')) + QStringLiteral("00"),
            QStringLiteral("%1").arg(392000 + i % 1000), QStringLiteral("6829"), QString(),
            QStringLiteral("684%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("%1").arg(i % 4)};
}

void writeFile(const QString &path, int records, Changes changes)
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
        const QStringList row = generated(i, changes);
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

// The file read by hand: each record's fields, CP866 turned into UTF-8.
std::vector<std::vector<QByteArray>> readRaw(const QString &path)
{
    static const auto decode = [] {
        std::array<QByteArray, 256> table;
        for (int b = 0; b < 256; ++b) {
            char16_t c = char16_t(b);
            if (b >= 0x80 && b <= 0xAF)
                c = char16_t(0x410 + b - 0x80);
            else if (b >= 0xE0 && b <= 0xEF)
                c = char16_t(0x440 + b - 0xE0);
            else if (b == 0xF0)
                c = 0x401;
            else if (b == 0xF1)
                c = 0x451;
            table[size_t(b)] = QString(QChar(c)).toUtf8();
        }
        return table;
    }();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QByteArray all = file.readAll();
    const auto *bytes = reinterpret_cast<const unsigned char *>(all.constData());
    const quint32 count = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | quint32(bytes[7]) << 24;
    const int headerLength = bytes[8] | bytes[9] << 8;
    const int recordLength = bytes[10] | bytes[11] << 8;
    std::vector<int> lengths;
    for (int d = 32; d + 32 <= headerLength && bytes[d] != '\r'; d += 32)
        lengths.push_back(bytes[d + 16]);
    std::vector<std::vector<QByteArray>> rows;
    rows.reserve(count);
    for (quint32 r = 0; r < count && headerLength + qint64(r + 1) * recordLength <= all.size(); ++r) {
        const unsigned char *rec = bytes + headerLength + qint64(r) * recordLength;
        if (rec[0] == '*')
            continue;
        std::vector<QByteArray> row;
        int offset = 1;
        for (int length : lengths) {
            int end = length;
            while (end > 0 && rec[offset + end - 1] == ' ')
                --end;
            QByteArray text;
            for (int i = 0; i < end; ++i)
                text += decode[rec[offset + i]];
            row.push_back(text);
            offset += length;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The reload's peer through the client library on a copy of the table
// holding the previous load: the file read, the old rows deleted and the
// file's inserted in one transaction (the old classifier survives any
// failure), then the first scan that collects the deleted versions. The
// previous load is put in untimed first.
double rawReload(const platform::db::ConnectionParams &params, Connection &db, const QString &previous,
                 const QString &file)
{
    db.execute(QStringLiteral("recreate table KLADR_PEER (DISPLAY_NAME VARCHAR_40 NOT NULL, SOCR NAME10_DOMAIN, "
                              "CODE VARCHAR_13 NOT NULL, INDEX_KLADR VARCHAR_6, GNINMB VARCHAR_4, "
                              "UNO VARCHAR_4, OCATD VARCHAR_11, STATUS_KLADR CHAR_1)"));
    db.execute(QStringLiteral("alter table KLADR_PEER add constraint PK_KLADR_PEER primary key (CODE)"));
    rawfb::Attachment a(params);
    const auto load = [&](const QString &path, bool deleteOld) {
        const std::vector<std::vector<QByteArray>> rows = readRaw(path);
        rawfb::Transaction t(a);
        if (deleteOld)
            rawfb::Prepared(a, t, "delete from KLADR_PEER").execute(t);
        rawfb::Prepared p(a, t,
                          "insert into KLADR_PEER (DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, OCATD, "
                          "STATUS_KLADR) values (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto &r : rows) {
            for (unsigned c = 0; c < r.size() && c < p.inputCount(); ++c)
                p.setText(c, r[c]);
            p.execute(t);
        }
        t.commit();
        rawfb::Transaction scan(a, true);
        rawfb::Prepared(a, scan, "select count(*) from KLADR_PEER").fetchAll(scan);
        scan.commit();
    };
    load(previous, false);
    return bestMs([&] { load(file, true); }, 1);
}

struct Point {
    int records;
    double same, changed, all, rawSame, rawChanged, rawAll;
};

Point measure(int records, const QString &home)
{
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    TDatamod dm(home);
    dm.SQLConnection1.connect(database.params());
    const QString fileA = QDir(home).filePath(QStringLiteral("KLADR.dbf"));
    const QString fileB = QDir(home).filePath(QStringLiteral("KLADR_B.dbf"));
    const QString fileC = QDir(home).filePath(QStringLiteral("KLADR_C.dbf"));
    writeFile(fileA, records, Changes::None);
    writeFile(fileB, records, Changes::Tenth);
    writeFile(fileC, records, Changes::All);
    reload(dm, fileA);  // the previous load
    scan(dm.SQLConnection1);

    Point p{records, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300};
    const auto ours = [&](const QString &file) {
        const double ms = bestMs([&] {
            reload(dm, file);
            scan(dm.SQLConnection1);
        }, 1);
        reload(dm, fileA);  // the previous load back, untimed
        scan(dm.SQLConnection1);
        return ms;
    };
    for (int run = 0; run < 2; ++run) {  // alternated with the peer, best of each
        p.same = std::min(p.same, ours(fileA));
        p.rawSame = std::min(p.rawSame, rawReload(database.params(), dm.SQLConnection1, fileA, fileA));
        p.changed = std::min(p.changed, ours(fileB));
        p.rawChanged = std::min(p.rawChanged, rawReload(database.params(), dm.SQLConnection1, fileA, fileB));
        p.all = std::min(p.all, ours(fileC));
        p.rawAll = std::min(p.rawAll, rawReload(database.params(), dm.SQLConnection1, fileA, fileC));
    }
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

    std::vector<ScalePoint> same, changed, all;
    for (const Point &p : points) {
        same.push_back({p.records, p.same, p.rawSame});
        changed.push_back({p.records, p.changed, p.rawChanged});
        all.push_back({p.records, p.all, p.rawAll});
    }
    printScaling("reload of the same file + first scan vs raw read, delete, insert and scan", same);
    printScaling("reload with a tenth renamed + first scan vs raw read, delete, insert and scan", changed);
    printScaling("reload with every record renamed + first scan vs raw read, delete, insert and scan", all);
    // A monthly classifier changes some records, a new one may change all:
    // each reload counts.
    double worst = 0;
    for (const Point &p : points)
        worst = std::max({worst, p.same / p.rawSame, p.changed / p.rawChanged, p.all / p.rawAll});
    printRatio("KLADR reload + first scan, worst over the sizes and the three files", worst, 1.3);
    platform::ui::setMessageService(nullptr);
    (void)argc;
    (void)argv;
    return 0;
}
