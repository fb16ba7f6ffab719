// The hypertension register import of a generated package (20 000 patients,
// 100 000 visits, one diagnosis a visit) into a fresh collecting database,
// against its peer: the same packets read and the same patient, visit and
// diagnosis rows inserted through the client library's prepared statements
// into a fresh database of the same schema. Both sides read the packets;
// the import's time also includes its reconnecting the data module. Rounds
// alternate which side goes first, idle and then with every other core busy
// (Rounds.h); the RATIO lines are the pair-by-pair medians.

#include "bench/common/BenchDatamod.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Rounds.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "exchange/ExchangePackages.h"
#include "exchange/RegisterImport.h"
#include "platform/db/DataPacket.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <ibase.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace platform::db;

namespace {

// Patient ids are kClinic * 1000000 plus a running number, so the patient count, and the visit
// count derived from it, must stay below one million for the numbers to remain inside one clinic's
// range. Both sides' stored visits are checked against kPatients * kVisitsEach.
constexpr int kPatients = 20000;
constexpr int kVisitsEach = 5;
constexpr int kClinic = 3;

struct Generated
{
    DataPacket patients, visits, diseases;
};

// Columns that take no NULL (their domain's), filled with 0 as the program would.
QHash<QString, QSet<QString>> g_notNull;

// Works only after empty() has been called for the same table, because that call records the NOT
// NULL columns. Values already put are left alone; a missing string becomes an empty one and any
// other missing type becomes 0.
void fillNotNull(const QString &table, const DataPacket &p, Row &row)
{
    for (int i = 0; i < p.Fields.size(); ++i)
        if (row.at(i).isNull() && g_notNull[table].contains(p.Fields.at(i).Name))
            row[i] = p.Fields.at(i).Type == QLatin1String("string") ? QVariant(QString()) : QVariant(0);
}

// The condition is false for every row, so the query fetches nothing and yet still describes the
// table's columns.
QVector<ColumnInfo> columnsOf(Connection &db, const QString &table)
{
    return db.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)).columns;
}

// Besides returning a packet with fields and no rows, this records the table's NOT NULL columns in
// g_notNull for fillNotNull. The fields keep the table's column order, and a Row is indexed by
// that order.
DataPacket empty(Connection &db, const QString &table)
{
    DataPacket p;
    for (const ColumnInfo &c : columnsOf(db, table)) {
        p.Fields << PacketFieldOf(c);
        if (!c.nullable)
            g_notNull[table].insert(c.name);
    }
    return p;
}

// The field must be one of the packet's own: the index found for it is used on the row directly.
void put(DataPacket &p, Row &row, const char *field, const QVariant &v)
{
    row[p.IndexOf(QString::fromLatin1(field))] = v;
}

// Nothing here is random, so each run builds the same rows from the loop counters. Every row is
// sized to its packet's fields, given its known values, and only then completed by fillNotNull.
Generated generate(Connection &db)
{
    Generated g{empty(db, QStringLiteral("PATIENT")), empty(db, QStringLiteral("VISITS")),
                empty(db, QStringLiteral("DISEASES"))};
    int visitKey = 0, diseaseKey = 0;
    for (int i = 1; i <= kPatients; ++i) {
        // Patient 1 gets 3000001 and patient 20000 gets 3020000. The clinic's offset is already in
        // the packet here, unlike the visit keys below, which stay bare.
        const int idp = kClinic * 1000000 + i;
        Row p(g.patients.Fields.size());
        put(g.patients, p, "IDP", idp);
        put(g.patients, p, "LAST_NAME", QStringLiteral("Пациент%1").arg(i));
        put(g.patients, p, "FIRST_NAME", QStringLiteral("Иван"));
        // The remainder runs from 0 to 19999 days, so birthdays spread from 1 January 1940
        // (patient 20000) to 3 October 1994 (patient 19999).
        put(g.patients, p, "BIRTHDAY", QDate(1940, 1, 1).addDays(i % 20000));
        put(g.patients, p, "MY_HOSPITAL_KOD", kClinic);
        put(g.patients, p, "IS_AG", 1);
        put(g.patients, p, "FULL_ADDRESS", QStringLiteral("Ленина, %1").arg(i % 200));
        fillNotNull(QStringLiteral("PATIENT"), g.patients, p);
        g.patients.Rows << p;
        for (int v = 0; v < kVisitsEach; ++v) {
            // The key runs on across patients: patient 1 has visits 1 to 5, patient 2 has 6 to 10,
            // and the last is 100000.
            ++visitKey;
            Row r(g.visits.Fields.size());
            put(g.visits, r, "IDV", visitKey);
            put(g.visits, r, "PATIENT_ID", idp);
            put(g.visits, r, "HANDLE_ID", 2);
            // Offsets of 0 to 299 days keep all visits between 1 January and 26 October 2024.
            put(g.visits, r, "DATE_VISIT", QDate(2024, 1, 1).addDays(visitKey % 300));
            put(g.visits, r, "DATE_INPUT", QDate(2024, 1, 1).addDays(visitKey % 300));
            put(g.visits, r, "DOCTOR_INFO", QStringLiteral("терапевт Сидоров Пётр"));
            fillNotNull(QStringLiteral("VISITS"), g.visits, r);
            g.visits.Rows << r;
            Row d(g.diseases.Fields.size());
            put(g.diseases, d, "IDD", ++diseaseKey);
            put(g.diseases, d, "VISIT_ID", visitKey);
            put(g.diseases, d, "PATIENT_ID", i);
            put(g.diseases, d, "MKB_KOD", QStringLiteral("I10"));
            fillNotNull(QStringLiteral("DISEASES"), g.diseases, d);
            g.diseases.Rows << d;
        }
    }
    return g;
}

// One value into the raw statement's input in its described type.
void bind(rawfb::Prepared &p, unsigned i, const QVariant &v)
{
    // NULL is handled before the type switch; otherwise an empty value would reach the default
    // branch and be stored as 0.
    if (v.isNull()) {
        p.setNull(i);
        return;
    }
    const unsigned type = p.inputType(i);
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        // Firebird counts dates in days from 17 November 1858, so 1 January 2024 is bound as
        // 60310.
        p.setInt(i, QDate(1858, 11, 17).daysTo(v.toDate()));
        return;
    case QMetaType::QString:
        // Text goes only into character inputs. For any other input type the switch is left and
        // the run stops at qFatal below, rather than storing a converted guess.
        if (type == SQL_VARYING || type == SQL_TEXT) {
            p.setText(i, v.toString().toUtf8());
            return;
        }
        break;
    default:
        if (type == SQL_DOUBLE || type == SQL_FLOAT) {
            p.setDouble(i, v.toDouble());
            return;
        }
        // Date and timestamp inputs are accepted here as well, for values that arrive as numbers
        // and not as a QDate.
        if (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64 || type == SQL_TYPE_DATE
            || type == SQL_TIMESTAMP) {
            p.setInt(i, v.toLongLong());
            return;
        }
        break;
    }
    qFatal("no raw binding of %s into type %u", v.typeName(), type);
}

// The peer: the package's patients, visits and diagnoses read from their
// packets, and the rows inserted as the import stores them through the
// client library's prepared statements in one transaction; the visits
// stored.
long plainInsert(const platform::db::ConnectionParams &params, const QString &folder)
{
    // The file names are appended directly, so the folder must end with a slash. Reading the
    // packets and attaching to the database both fall inside the time plainOnce measures.
    const DataPacket patients = ReadDataPacketFile(folder + QStringLiteral("PATIENT.XML"));
    const DataPacket visits = ReadDataPacketFile(folder + QStringLiteral("VISIT.XML"));
    const DataPacket diseases = ReadDataPacketFile(folder + QStringLiteral("DISEASES.XML"));
    rawfb::Attachment a(params);
    rawfb::Transaction tr(a);
    // The statement names every field of the packet, is prepared once, and is executed for each
    // row. `rekeyed` names the one column whose value gets the clinic's offset, or is null when
    // none does.
    const auto insertAll = [&](const QString &table, const DataPacket &p, const char *rekeyed) {
        QStringList names, marks;
        for (const auto &f : p.Fields) {
            names << f.Name;
            marks << QStringLiteral("?");
        }
        rawfb::Prepared st(a, tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                      .toUtf8()
                                      .constData());
        // With -1 no column index ever matches, so the rows go in unchanged. Otherwise visit 7
        // becomes 3000007.
        const int key = rekeyed ? p.IndexOf(QString::fromLatin1(rekeyed)) : -1;
        for (const Row &r : p.Rows) {
            for (int i = 0; i < r.size(); ++i)
                bind(st, unsigned(i), i == key ? QVariant(kClinic * 1000000LL + r.at(i).toLongLong()) : r.at(i));
            st.execute(tr);
        }
    };
    // Parents go in before the rows that refer to them. IDV and VISIT_ID take the same offset, so
    // a diagnosis still points at its visit; patients need none because their ids already carry
    // it.
    insertAll(QStringLiteral("PATIENT"), patients, nullptr);
    insertAll(QStringLiteral("VISITS"), visits, "IDV");
    insertAll(QStringLiteral("DISEASES"), diseases, "VISIT_ID");
    tr.commit();
    return long(visits.Rows.size());
}

// One import into fresh databases, timed from its call to its return.
bench::Sample importOnce(const QString &folder)
{
    // Destruction runs in reverse order: the data module goes before the two databases and the
    // home folder it was opened on.
    QTemporaryDir home;
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    auto dm = bench::openDatamod(home.path(), mainDb.path(), tabDb.path());
    const bench::Sample s = bench::timeOnce(
        [&] { exchange::RegisterImport(*dm, nullptr).ImportRegisterData(folder, exchange::PackageKind::Hypertension); });
    // The count is asked of the database after the clock has stopped. An import that dropped
    // visits would look fast, so it ends the bench instead of giving a ratio.
    const qint64 stored = dm->SQLConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM VISITS")).toLongLong();
    if (stored != qint64(kPatients) * kVisitsEach)
        qFatal("the import stored %lld visits", stored);
    return s;
}

// The database is created before the clock starts, as in importOnce, so building the schema counts
// for neither side.
bench::Sample plainOnce(const QString &folder)
{
    platform::db::testing::TestDatabase plainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    long stored = 0;
    const bench::Sample s = bench::timeOnce([&] { stored = plainInsert(plainDb.params(), folder); });
    if (stored != long(kPatients) * kVisitsEach)
        qFatal("the peer stored %ld visits", stored);
    return s;
}

// `rounds` pairs, the side going first turning every round.
bench::Pairs pairs(int rounds, const QString &folder)
{
    // Entries with the same index in `ours` and `peer` come from the same round, which the
    // pair-by-pair ratio depends on. With two rounds, each side goes first once.
    bench::Pairs p;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            p.peer.push_back(plainOnce(folder));
            p.ours.push_back(importOnce(folder));
        } else {
            p.ours.push_back(importOnce(folder));
            p.peer.push_back(plainOnce(folder));
        }
    }
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    // A platform already chosen in the environment is kept. The variable must be set before
    // QApplication is constructed, since that is when Qt reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // The trailing slash is needed because file names are joined to the folder by plain
    // concatenation, here and in plainInsert.
    const QString folder = QDir(home.path()).filePath(QStringLiteral("AG")) + QLatin1Char('/');
    QDir().mkpath(folder);

    // The package's members; the ones without rows still carry their fields.
    {
        // This database serves only to supply column descriptions, and the block closes it before
        // any timing begins.
        platform::db::testing::TestDatabase schemaDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
        Connection db(QStringLiteral("SCHEMA"));
        db.connect(schemaDb.params());
        const Generated g = generate(db);
        // Keys are the package's file names and values the tables whose fields they carry; the two
        // can differ, as with VISIT_AG and VISITS_AG.
        const QHash<QString, QString> tables{{"CONST_PARAMS", "PATIENT_CONST_PARAMS"}, {"VISIT_AG", "VISITS_AG"},
                                             {"DISP", "DISPENSARY"},                  {"AG_INVALID", "AG_INVALID"},
                                             {"AG_HOSP", "AG_HOSP"},                  {"AG_DRUGS", "AG_DRUGS"},
                                             {"AG_DIFFICULTIES", "AG_DIFFICULTIES"}};
        for (auto it = tables.begin(); it != tables.end(); ++it)
            WriteDataPacketFile(folder + it.key() + QStringLiteral(".XML"), empty(db, it.value()));
        WriteDataPacketFile(folder + QStringLiteral("PATIENT.XML"), g.patients);
        WriteDataPacketFile(folder + QStringLiteral("VISIT.XML"), g.visits);
        WriteDataPacketFile(folder + QStringLiteral("DISEASES.XML"), g.diseases);
    }
    std::printf("%d patients, %d visits, %d diagnoses\n", kPatients, kPatients * kVisitsEach, kPatients * kVisitsEach);

    // A value that is not a number reads as 0 and is raised to 1, so at least one pair always
    // runs.
    const int rounds = qEnvironmentVariableIsSet("VELLOR_BENCH_ROUNDS")
                           ? qMax(1, qEnvironmentVariableIntValue("VELLOR_BENCH_ROUNDS"))
                           : 2;  // each import is long: two pairs a mode keep the run to minutes
    const char *what = "register import vs the packets read and the rows inserted through the client library";
    const bench::Pairs idle = pairs(rounds, folder);
    bench::Pairs busy;
    int spinners = 0;
    {
        // The object must live until the busy rounds are finished. Its count is copied out because
        // the label is built after the block ends.
        bench::BusyCores cores;
        spinners = cores.count();
        busy = pairs(rounds, folder);
    }
    char mode[64];
    std::snprintf(mode, sizeof mode, "busy, %d spinning processes", spinners);
    bench::printPairs(what, "idle", idle, 3.0, 0);
    bench::printPairs(what, mode, busy, 3.0, 0);
    // The verdict rests on the median of the wall-time ratios, import over peer. Missing the
    // target changes only the printed text; the exit code stays 0.
    const double ri = idle.ratio(&bench::Sample::wall).median, rb = busy.ratio(&bench::Sample::wall).median;
    std::printf("RATIO %s, idle: %.2f (target <= 3.00) %s\n", what, ri, bench::metText(ri <= 3.0));
    std::printf("RATIO %s, busy: %.2f (target <= 3.00) %s\n", what, rb, bench::metText(rb <= 3.0));
    return 0;
}
