// Opening the patient list the way the first connection does (cdsPatient
// over "select * from PATIENT", its calculated FIO, the case-insensitive
// client index PATIENT_IND on the names) against the client library's raw
// fetch of the same rows, at 10 000, 100 000 and 300 000 generated
// patients; the memory the list takes per row against the rows' own
// values; and moving the cursor to another patient (the after-scroll work
// of the data module), 200 moves a round, against the same reads of the
// same patients through the client library (the visits procedure and the
// facts query in a read-only transaction of their own; no patient dataset
// is shown) and, for scale, one raw indexed select of each patient. Each
// comparison runs alternated rounds idle and then busy (every other core
// spinning), and prints wall and CPU time of all threads as medians
// [min-max] with the pair-by-pair ratios; the scaling lines last.

#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "bench/common/Rounds.h"
#include "core/TDatamod.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/PackedRow.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace platform::db;

namespace {

void fill(Connection &db, int patients)
{
    const QStringList last{"Иванов", "петрова", "Сидоренко", "кузнецов", "Смирнова", "Яковлев", "Абрамов"};
    const QStringList first{"Иван", "Мария", "Пётр", "Анна", "Сергей"};
    const QStringList middle{"Иванович", "Петровна", "Сергеевич", "Андреевна", ""};
    TransactionGuard guard(db);
    Statement st(db, QStringLiteral("INSERT INTO PATIENT (IDP, KOD_PATIENT, SNILS_KOD, LAST_NAME, FIRST_NAME, "
                                    "MIDDLE_NAME, BIRTHDAY, GENDER, POLICY_NUM, HOUSE_NUMBER) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int r = 1; r <= patients; ++r) {
        Params p;
        p.append(r)
            .append(QString::number(r))
            .append(QStringLiteral("%1").arg(r * 7919 % 100000000000LL, 11, 10, QLatin1Char('0')))
            .append(last[r % last.size()] + QString::number(r % 997))
            .append(first[(r / 7) % first.size()])
            .append(middle[(r / 3) % middle.size()])
            .append(QDate(1930, 1, 1).addDays(r % 30000))
            .append(r % 2 ? QStringLiteral("М") : QStringLiteral("Ж"))
            .append(QString::number(6800000000000000LL + r))
            .append(r % 120);
        st.execute(p);
    }
    // Every fourth patient has a visit and a row in each table the move's
    // facts read, so those reads find rows among others' as in a clinic.
    const QDate day(2024, 3, 5);
    // (key, patient, date); the key is the patient's number.
    const QStringList rows{
        QStringLiteral("INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, HANDLE_ID) VALUES (?, ?, ?, 1)"),
        QStringLiteral("INSERT INTO ANALSELF (ID, IDP, DATEA, KOD_AN) VALUES (?, ?, ?, 1)"),
        QStringLiteral("INSERT INTO STACIONAR (IDH, IDP, DATE_ENTER) VALUES (?, ?, ?)"),
        QStringLiteral("INSERT INTO SMP_CALLS (ID_SMP_CALLS, PATIENT_ID, CALL_DATE) VALUES (?, ?, ?)"),
        QStringLiteral("INSERT INTO IMUN_PATIENT_ACC (ID_P_ACC, IDP, START_ACC) VALUES (?, ?, ?)"),
        QStringLiteral("INSERT INTO PAT_KARTA_DD (ID, IDP, DAT_B_DD, IDV) VALUES (?, ?, ?, 1)"),
        QStringLiteral("INSERT INTO MEDOSM (ID, IDP, DAT_B_DD, IDV) VALUES (?, ?, ?, 1)")};
    for (const QString &sql : rows) {
        Statement row(db, sql);
        for (int r = 4; r <= patients; r += 4)
            row.execute(Params().append(r).append(r).append(day));
    }
    guard.commit();
}

// Not inlined (nor rawFetch), so a profiler can count each side alone.
[[gnu::noinline]] qint64 openPatientList()
{
    ClientDataSet &p = *Datamod->cdsPatient;
    p.Close();
    p.Open();
    return p.RecordCount();
}

[[gnu::noinline]] qint64 rawFetch(rawfb::Attachment &a)
{
    rawfb::Transaction t(a);
    rawfb::Prepared p(a, t, "select * from PATIENT");
    const long n = p.fetchAll(t);
    t.commit();
    return n;
}

// Bytes of the values themselves, without containers.
double ownRowBytes(Connection &db)
{
    const QueryResult r = db.query(QStringLiteral("select * from PATIENT rows 1000"));
    double total = 0;
    for (const Row &row : r.rows)
        for (const QVariant &v : row) {
            if (v.isNull())
                continue;
            switch (v.metaType().id()) {
            case QMetaType::QString: total += v.toString().toUtf8().size(); break;
            case QMetaType::Int: case QMetaType::QDate: total += 4; break;
            default: total += 8; break;
            }
        }
    return r.rows.isEmpty() ? 0 : total / r.rows.size();
}

// The move's facts of the patient, as the data module reads them, with
// its named parameters as positions: the patient's key everywhere but the
// calls' first date.
const char *const kFactsSql =
    "select iif(exists(select 1 from ANALSELF where IDP = ?), 1, 0),"
    " iif(exists(select 1 from STACIONAR where IDP = ?), 1, 0),"
    " iif(exists(select 1 from SMP_CALLS T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID)"
    "  where (T1.CALL_DATE >= ?) and (T1.PATIENT_ID = ?)), 1, 0),"
    " iif(exists(select 1 from IMUN_PATIENT_ACC where (IDP = ?) and (END_ACC is null)), 1, 0),"
    " (select first 1 DAT_B_DD from PAT_KARTA_DD where IDP = ? and IDV > 0 order by DAT_B_DD desc),"
    " iif(exists(select 1 from MEDOSM where IDP = ? and IDV >= 0), 1, 0)"
    " from RDB$DATABASE";
constexpr unsigned kFactsBeginDate = 2;

struct Point {
    int patients;
    double open, raw, memoryPerRow, ownBytes, move, rawSelect, rawReads, connect;
    bool openMet, moveMet;
};

// Rounds a mode: medians of these, not the best.
constexpr int kRounds = 9;


// The move's positions in the list: spread over it, each other than the one
// before, so every move scrolls.
std::vector<int> movePositions(int patients)
{
    constexpr int kMoves = 200;
    std::vector<int> positions;
    for (int k = 1; k <= kMoves; ++k)
        positions.push_back(1 + int((qint64(k) * 7919) % patients));
    return positions;
}

// One round of moves (the after-scroll work included); not inlined, so a
// profiler can count it alone.
[[gnu::noinline]] long moveRound(ClientDataSet &list, const std::vector<int> &positions)
{
    for (int position : positions)
        list.SetRecNo(position);
    return list.RecNo();
}

// The same reads for the same patients, each move in a read-only
// transaction of its own, with the parameters the data module binds.
struct SameReads {
    rawfb::Attachment &a;
    rawfb::Prepared &visits;
    rawfb::Prepared &facts;
    QVariant visitsFrom, callsFrom;
};

[[gnu::noinline]] long sameReadsRound(SameReads &r, const std::vector<int> &idps)
{
    const auto days = [](const QVariant &v) { return QDate(1858, 11, 17).daysTo(v.toDate()); };
    long n = 0;
    for (int idp : idps) {
        rawfb::Transaction own(r.a, true);
        r.visits.setInt(0, idp);
        if (r.visitsFrom.isNull())
            r.visits.setNull(1);
        else
            r.visits.setInt(1, days(r.visitsFrom));
        n += r.visits.fetchAll(own);
        for (unsigned i = 0; i < r.facts.inputCount(); ++i) {
            if (i != kFactsBeginDate)
                r.facts.setInt(i, idp);
            else if (r.callsFrom.isNull())
                r.facts.setNull(i);
            else
                r.facts.setInt(i, days(r.callsFrom));
        }
        n += r.facts.fetchAll(own);
        own.commit();
    }
    return n;
}

[[gnu::noinline]] long selectRound(rawfb::Prepared &one, rawfb::Transaction &t, const std::vector<int> &idps)
{
    long n = 0;
    for (int idp : idps) {
        one.setInt(0, idp);
        n += one.fetchAll(t);
    }
    return n;
}

// The cursor moved to other patients (after-scroll work included) against
// the same reads through the client library for the same patients and, for
// scale, one raw indexed select of each patient.
void measureMoves(rawfb::Attachment &a, int patients, Point &pt)
{
    ClientDataSet &list = *Datamod->cdsPatient;
    const std::vector<int> positions = movePositions(patients);
    std::vector<int> idps;  // the patients those positions show
    for (int position : positions) {
        list.SetRecNo(position);
        idps.push_back(list.FieldByName(QStringLiteral("IDP")).AsInteger());
    }
    // The handler the main window attaches when it shows.
    list.AfterScroll = [](ClientDataSet &ds) { Datamod->cdsPatientAfterScroll(ds); };
    list.SetRecNo(2);  // the move's parameters as the data module binds them
    const QVariant visitsFrom = Datamod->cdsVisit->Params()[1].Value;
    const QVariant callsFrom = Datamod->FcdsSMPCalls && Datamod->FcdsSMPCalls->Params().Count() > 0
                                   ? Datamod->FcdsSMPCalls->Params()[0].Value
                                   : QVariant();
    std::unique_ptr<rawfb::Prepared> one, visits, facts;
    {
        rawfb::Transaction t(a);
        one = std::make_unique<rawfb::Prepared>(a, t, "select * from PATIENT where IDP = ?");
        visits = std::make_unique<rawfb::Prepared>(a, t, "SELECT * FROM VISITS_GET (?, ?)");
        facts = std::make_unique<rawfb::Prepared>(a, t, kFactsSql);
        t.commit();
    }
    SameReads reads{a, *visits, *facts, visitsFrom, callsFrom};
    const double moves = double(positions.size());
    // VELLOR_BENCH_MOVES=ours|peer: one side of the moves alone for a
    // profiler, VELLOR_BENCH_MOVE_ROUNDS rounds (the list's open is not
    // compared then); =pairs: both sides in alternated pairs, idle only.
    const QByteArray side = qgetenv("VELLOR_BENCH_MOVES");
    const int rounds = std::max(kRounds, qEnvironmentVariableIntValue("VELLOR_BENCH_MOVE_ROUNDS"));
    if (side == "pairs") {
        const bench::Pairs p = bench::measurePairs(rounds, [&] { return moveRound(list, positions); },
                                                   [&] { return sameReadsRound(reads, idps); });
        const bench::Spread w = p.ratio(&bench::Sample::wall), c = p.ratio(&bench::Sample::cpu);
        std::printf("%d patients, %d pairs of move rounds: ours %.4g ms, peer %.4g ms; ratio %.3f [%.2f-%.2f], "
                    "cpu %.3f [%.2f-%.2f]; load %s\n",
                    patients, rounds, p.oursWall().median, p.peerWall().median, w.median, w.min, w.max, c.median,
                    c.min, c.max, bench::loadAverage().c_str());
        list.AfterScroll = nullptr;
        return;
    }
    if (side == "ours" || side == "peer") {
        std::vector<double> wall, cpu;
        for (int round = 0; round < rounds; ++round) {
            const bench::Sample t = side == "ours" ? bench::timeOnce([&] { return moveRound(list, positions); })
                                                   : bench::timeOnce([&] { return sameReadsRound(reads, idps); });
            if (qEnvironmentVariableIsSet("VELLOR_BENCH_MOVE_TRACE"))
                std::printf("%.3f\n", t.wall);
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        const bench::Spread w = bench::spread(wall), c = bench::spread(cpu);
        std::printf("%s, %d patients, %d rounds of moves: wall %.4g [%.4g-%.4g] ms, cpu %.4g [%.4g-%.4g] ms\n",
                    side.constData(), patients, rounds, w.median, w.min, w.max, c.median, c.min, c.max);
        list.AfterScroll = nullptr;
        return;
    }
    const QByteArray what = QStringLiteral("cursor move (%1 moves) vs the same reads, %2 patients")
                                .arg(positions.size())
                                .arg(patients)
                                .toUtf8();
    const bench::IdleAndBusy m = bench::measureIdleAndBusy(
        what.constData(), kRounds, [&] { return moveRound(list, positions); },
        [&] { return sameReadsRound(reads, idps); }, bench::Targets{1.2, 1.2, 1.25});
    pt.move = m.idle.oursWall().median / moves;
    pt.rawReads = m.idle.peerWall().median / moves;
    pt.moveMet = m.met;
    std::vector<double> select;
    for (int round = 0; round < kRounds; ++round) {
        // The selects' transaction (not timed) lives for one round, so none
        // stays open during the moves.
        rawfb::Transaction t(a);
        select.push_back(bench::timeOnce([&] { return selectRound(*one, t, idps); }).wall / moves);
        t.commit();
    }
    pt.rawSelect = bench::spread(select).median;
    list.AfterScroll = nullptr;
}

Point measure(int patients, const QString &home)
{
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    {
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler, patients);
    }
    {
        platform::text::IniFile vexa(QDir(home).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb.path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb.path());
    }
    Point pt{patients, 0, 0, 0, 0, 0, 0, 0, 0, false, false};
    QElapsedTimer connectTimer;
    connectTimer.start();
    auto dm = std::make_unique<TDatamod>(home);
    pt.connect = double(connectTimer.nsecsElapsed()) / 1e6;
    if (!dm->IsConnected())
        qFatal("%s", qPrintable(dm->LastConnectionError));
    {
        rawfb::Attachment a(mainDb.params());
        if (qEnvironmentVariableIsSet("VELLOR_BENCH_MOVES")) {
            if (!Datamod->cdsPatient->Active())
                openPatientList();
            measureMoves(a, patients, pt);
            dm.reset();
            return pt;
        }
        const QByteArray alone = QStringLiteral("%1 patients").arg(patients).toUtf8();
        if (bench::runOneSideIfAsked(alone.constData(), kRounds, openPatientList, [&] { return rawFetch(a); })) {
            dm.reset();
            return pt;
        }
        const QByteArray what = QStringLiteral("patient list open vs raw fetch, %1 patients").arg(patients).toUtf8();
        const bench::IdleAndBusy m = bench::measureIdleAndBusy(what.constData(), kRounds, openPatientList,
                                                               [&] { return rawFetch(a); });
        pt.open = m.idle.oursWall().median;
        pt.raw = m.idle.peerWall().median;
        pt.openMet = m.met;
        // Memory of the open list: the heap, the blocks big enough to be
        // mapped on their own and the rows' arena's own mappings.
        const auto inUse = [] {
            const struct mallinfo2 m = mallinfo2();
            return double(m.uordblks) + double(m.hblkhd) + double(RowArena::mappedBytes());
        };
        Datamod->cdsPatient->Close();
        const double before = inUse();
        Datamod->cdsPatient->Open();
        pt.memoryPerRow = (inUse() - before) / patients;
        pt.ownBytes = ownRowBytes(dm->SQLConnection1);

        measureMoves(a, patients, pt);
    }
    dm.reset();
    return pt;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    std::vector<Point> points;
    // VELLOR_BENCH_ROWS: one small size three times, for counting
    // instructions under a profiler rather than timing.
    std::vector<int> sizes{10000, 100000, 300000};
    if (const int rows = qEnvironmentVariableIntValue("VELLOR_BENCH_ROWS"); rows > 0)
        sizes = {rows};
    for (int patients : sizes)
        points.push_back(measure(patients, home.path()));
    if (qEnvironmentVariableIsSet("VELLOR_BENCH_ONLY") || qEnvironmentVariableIsSet("VELLOR_BENCH_MOVES"))
        return 0;
    while (points.size() < 3)
        points.push_back(points.back());

    std::vector<ScalePoint> open, move;
    for (const Point &p : points) {
        open.push_back({p.patients, p.open, p.raw});
        move.push_back({p.patients, p.move, p.rawReads});
        std::printf("%d patients: first connection %.0f ms; list open %.2f us a row; list memory %.0f bytes a row, "
                    "the rows' own values %.0f bytes (%.2fx); a cursor move %.3f ms, one raw indexed select %.3f ms "
                    "(%.1fx)\n",
                    p.patients, p.connect, p.open * 1000 / p.patients, p.memoryPerRow, p.ownBytes,
                    p.memoryPerRow / p.ownBytes, p.move, p.rawSelect, p.move / p.rawSelect);
    }
    printScaling("patient list open vs raw fetch of the same rows, idle medians", open);
    printScaling("cursor move vs the same reads through the client library, idle medians", move);
    // Linear: the time per row at the largest size against the smallest.
    std::printf("list open per row, 300 000 against 10 000: %.2fx\n",
                (points[2].open / points[2].patients) / (points[0].open / points[0].patients));
    bool openMet = true, moveMet = true;
    for (const Point &p : points) {
        openMet = openMet && p.openMet;
        moveMet = moveMet && p.moveMet;
    }
    std::printf("patient list open, every size idle and busy: %s\n", bench::metText(openMet));
    std::printf("cursor move, every size idle and busy: %s\n", bench::metText(moveMet));
    (void)argc;
    (void)argv;
    return 0;
}
