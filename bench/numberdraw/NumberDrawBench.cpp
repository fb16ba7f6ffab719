// Saves that draw a number at the write, in two databases side by side, of
// 10 000 and of 300 000 stored visits (patients, services and stays in
// proportion, referral and case history numbers among them), each with a
// data module of its own: a new visit that draws the year's next referral
// number, one that draws the patient's next case number
// (VisitRoutines::InsertVisit), and a new stay that draws the next case
// history number (HospitalStayRoutines::WriteStay). Each against a peer
// measured in the same rounds: the same row inserted through the client
// library with its number given, no lock and no read (the stay's with the
// patient's mark). A draw reads and moves one series row, so a save should
// cost the same at both sizes; only the first draw of a series reads the
// stored numbers, once, and is shown apart. Rounds idle and busy (the
// other cores spinning) alternate, and within each the sizes take turns
// save by save, so the ratio of the larger to the smaller is taken round
// by round; the scaling lines last.

#include "bench/common/RawFirebird.h"
#include "bench/common/Rounds.h"
#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "hospital/HospitalStayRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using platform::db::ClientDataSet;

namespace {

constexpr int kSavesPerRound = 20;
constexpr int kRoundsPerMode = 5;
constexpr int kSmall = 10000, kLarge = 300000;
constexpr int kVisitsPerPatient = 5;
// Keys the saves take from their generators, and the peers' own, above
// every filled row.
constexpr int kFirstSavedKey = 10000000;
constexpr int kFirstPeerKey = 20000000;

int days(const QDate &d) { return int(QDate(1858, 11, 17).daysTo(d)); }

// Visits from `from` + 1 to `to`, dated over the three years before today
// (none today): a patient to every five, two cases each; every third visit
// a referral of the clinic's numbered in turn, a service to every second
// visit (every other one referred and numbered), and a stay with its case
// history number to every twentieth. In the server, in one transaction.
void grow(rawfb::Attachment &a, int from, int to)
{
    rawfb::Transaction tr(a);
    rawfb::Prepared fill(a, tr, R"(EXECUTE BLOCK (V0 INTEGER = ?, V1 INTEGER = ?, TODAY DATE = ?) AS
DECLARE I INTEGER;
DECLARE P INTEGER;
DECLARE D DATE;
BEGIN
  I = :V0 / 5 + 1;
  WHILE (I <= :V1 / 5) DO BEGIN
    INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, GENDER, IS_STAC)
      VALUES (:I, 'Petrov' || :I, 'Ivan', 'Ivanovich', DATEADD(-MOD(:I, 25000) DAY TO DATE '2010-01-01'), 'M', 0);
    I = I + 1;
  END
  I = :V0 + 1;
  WHILE (I <= :V1) DO BEGIN
    P = (I - 1) / 5 + 1;
    D = :TODAY - 1 - MOD(I * 7, 1095);
    INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, PURPOSE, WHERE_SERV_KOD, PAYMENT, DOCTOR, RESULT, HANDLE_ID,
                        NAPRDIR, NAPR_NUM, DATE_INPUT, HOSPITAL_KOD, VISIT_IS_PREG)
      VALUES (:I, :P, :D, 1, 1, 1, 100 + MOD(:I, 7), 1, MOD(:I - 1, 5) / 2 + 1,
              IIF(MOD(:I, 3) = 0, 1, 0), IIF(MOD(:I, 3) = 0, CAST(:I / 3 AS VARCHAR(15)), NULL), :D, 234, 0);
    IF (MOD(I, 2) = 0) THEN
      INSERT INTO SERVICES (IDS, IDV, PATIENT_ID, DATEN, P_DIRECT, NAPR_NUM)
        VALUES (:I / 2, :I, :P, :D, IIF(MOD(:I, 4) = 0, 0, 1), IIF(MOD(:I, 4) = 0, CAST(:I / 4 AS VARCHAR(30)), NULL));
    IF (MOD(I, 20) = 0) THEN
      INSERT INTO STACIONAR (IDH, IDP, DATE_ENTER, DATE_LEAVE_OUT, HISTORY_NUM)
        VALUES (:I / 20, :P, :D - 10, :D, CAST(:I / 20 AS VARCHAR(16)));
    I = I + 1;
  END
END)");
    fill.setInt(0, from);
    fill.setInt(1, to);
    fill.setInt(2, days(QDate::currentDate()));
    fill.execute(tr);
    tr.commit();
}

// Generators past the filled keys, once.
void setGenerators(rawfb::Attachment &a)
{
    for (const char *g : {"GEN_VISIT_ID", "GEN_STAC_ID"}) {
        rawfb::Transaction tr(a);
        rawfb::Prepared set(a, tr, (QByteArray("SET GENERATOR ") + g + " TO " + QByteArray::number(kFirstSavedKey)).constData());
        set.execute(tr);
        tr.commit();
    }
}

// Any box during a save is a fault of the setting.
struct FailingMessages : platform::ui::MessageService
{
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        qFatal("a box: %s", qPrintable(m.text));
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

void reopen(TDatamod &dm, ClientDataSet &ds, const QVariant &value)
{
    ds.Close();
    if (ds.Params().Count() > 0)
        ds.Params()[0].Value = value;
    else if (auto *p = dm.ProviderOf(&ds); p && p->DataSet() && p->DataSet()->Params().Count() > 0)
        p->DataSet()->Params()[0].Value = value;
    ds.Open();
}

// Our saves, each set up as its window leaves it, untimed: the patient
// made current, the new row filled in with the number proposed when it
// began. Only the routine's write is timed; each checks that it stored the
// number after the last one drawn.
class Ours
{
public:
    explicit Ours(TDatamod &dm) : dm(dm) {}

    // A new visit of `idp` on `date` to `doctor` that draws the referral
    // number of the date's year (`referral`) or the patient's next case.
    bench::Sample visit(int idp, int doctor, const QDate &date, bool referral)
    {
        choose(idp);
        VisitRoutines routines(dm);
        int id = 0, handle = 0;
        if (!routines.GetNewVisitIds(!referral, id, handle))
            qFatal("no visit key");
        dm.ReopenVisits(idp, QString());
        ClientDataSet &v = *dm.cdsVisit;
        v.Append();
        v.FieldByName(QStringLiteral("F_ID")).SetAsInteger(id);
        VisitRoutines::VisitArgs a;
        a.visitId = id;
        a.patientId = idp;
        a.dateVisit = a.dateInput = date;
        a.purpose = a.whereServ = a.payment = a.result = 1;
        a.doctor = doctor;
        qint64 expected = 0;
        if (referral) {
            const int year = VisitRoutines::ReferralYear(date);
            expected = VisitRoutines::StoredReferralNumberAfter(dm.SQLConnection1, year);
            v.FieldByName(QStringLiteral("NAPRDIR")).SetAsInteger(1);
            a.naprNum = QString::number(expected);
            v.FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(a.naprNum);
            a.drawReferralNumber = true;
            a.handle = 1;
        } else {
            expected = handle;
            a.handle = handle;
            a.drawHandle = true;
        }
        v.FieldByName(QStringLiteral("F_HANDLE_ID")).SetAsInteger(a.handle);
        bool refused = false;
        platform::db::ApplyResult written;
        const bench::Sample s = bench::timeOnce([&] { written = routines.InsertVisit(a, &refused); });
        if (!written)
            qFatal("the visit was not saved: %s", qPrintable(written.error));
        const qint64 stored = referral ? v.FieldByName(QStringLiteral("NAPR_NUM")).AsString().toLongLong()
                                       : v.FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
        if (stored != expected)
            qFatal("drew %lld, %lld expected", stored, expected);
        v.Cancel();
        return s;
    }

    // A new stay of `idp` that draws the next case history number.
    bench::Sample stay(int idp)
    {
        choose(idp);
        hospital::HospitalStayRoutines card(dm);
        reopen(dm, card.Stays(), idp);
        reopen(dm, card.Operations(), idp);
        reopen(dm, card.Complications(), 0);
        reopen(dm, card.Oncology(), 0);
        reopen(dm, card.Intolerance(), idp);
        card.AppendStay();
        ClientDataSet &stays = card.Stays();
        const auto set = [&](const char *f, const QVariant &v) { stays.FieldByName(QString::fromLatin1(f)).SetValue(v); };
        const QString proposed = stays.FieldByName(QStringLiteral("HISTORY_NUM")).AsString();
        set("DATE_ENTER", QDate::currentDate());
        set("TIME_ENTER", QTime(10, 0));
        set("HELPKIND", 1);
        set("VIDFIN", 1);
        set("MKB_ENTER", QStringLiteral("J18."));
        set("BED_TYPE", 3);
        set("OTDEL", 5);
        set("POLNUM", QVariant());
        platform::db::ApplyResult written;
        const bench::Sample s = bench::timeOnce([&] { written = card.WriteStay(hospital::StayAdding); });
        if (!written)
            qFatal("the stay was not saved: %s", qPrintable(written.error));
        if (stays.FieldByName(QStringLiteral("HISTORY_NUM")).AsString() != proposed)
            qFatal("the stay took %s, %s proposed",
                   qPrintable(stays.FieldByName(QStringLiteral("HISTORY_NUM")).AsString()), qPrintable(proposed));
        return s;
    }

private:
    void choose(int idp)
    {
        if (!dm.cdsPatient->Locate(QStringLiteral("IDP"), idp))
            qFatal("patient %d not found", idp);
    }

    TDatamod &dm;
};

// The same rows through the client library, every value a parameter, the
// number given: one transaction a save.
class Peer
{
public:
    explicit Peer(rawfb::Attachment &a)
        : a(a), prep(a),
          visit(a, prep,
                "INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, PURPOSE, WHERE_SERV_KOD, PAYMENT, DOCTOR, MEDSEST, "
                "RESULT, B_NUM, LISTVN, CAUSE, USER_ID, HANDLE_ID, HOSPITAL_KOD, DATE_INPUT, NAPRDIR, NAPR_NUM, "
                "DATE_CHANGE, COST) VALUES (?, ?, ?, 1, 1, 1, ?, 0, 1, 0, 0, 0, 0, ?, 234, ?, 1, ?, ?, 0)"),
          stay(a, prep,
               "INSERT INTO STACIONAR (IDH, IDP, HISTORY_NUM, DATE_ENTER, TIME_ENTER, HELPKIND, VIDFIN, MKB_ENTER, "
               "BED_TYPE, OTDEL, USERID, DATE_INPUT, EXTR, TRANSP, PFIRST, NEOTL, OBSL, KOIKAMAM, INDPOST, OUT, LACK, "
               "WRONG, UNLIKE, KSG, KZ, BST, KTD, KUS, KUP) "
               "VALUES (?, ?, ?, ?, '10:00', 1, 1, 'J18', 3, 5, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0', 0, 0, 0, 0, 0)"),
          mark(a, prep, "UPDATE PATIENT SET IS_STAC = 2 WHERE IDP = ?")
    {
        prep.commit();
    }

    bench::Sample saveVisit(int idp, int doctor)
    {
        const int today = days(QDate::currentDate());
        const int id = next++;
        return bench::timeOnce([&] {
            rawfb::Transaction tr(a);
            visit.setInt(0, id);
            visit.setInt(1, idp);
            visit.setInt(2, today);
            visit.setInt(3, doctor);
            visit.setInt(4, 1);
            visit.setInt(5, today);
            // A typed number below the series' last: it raises nothing.
            visit.setText(6, "1", 1);
            visit.setInt(7, today);
            visit.execute(tr);
            tr.commit();
        });
    }

    bench::Sample saveStay(int idp)
    {
        const int today = days(QDate::currentDate());
        const int id = next++;
        return bench::timeOnce([&] {
            rawfb::Transaction tr(a);
            stay.setInt(0, id);
            stay.setInt(1, idp);
            stay.setText(2, "1", 1);
            stay.setInt(3, today);
            stay.setInt(4, today);
            stay.execute(tr);
            mark.setInt(0, idp);
            mark.execute(tr);
            tr.commit();
        });
    }

private:
    rawfb::Attachment &a;
    rawfb::Transaction prep;
    rawfb::Prepared visit, stay, mark;
    int next = kFirstPeerKey;
};

// The measured sides, ours and the peers, in the order of their rows.
enum Side { Referral, Case, Stay, PeerVisit, PeerStay, kSides };
const char *const kSideNames[kSides] = {"referral number", "case number", "case history number", "", ""};

struct Mode
{
    std::array<std::vector<bench::Sample>, kSides> rounds;  // each a round's sum
};

// One database of its size with a data module of its own over it, and the
// peer's attachment. Both sizes stand side by side, so that their rounds
// alternate and a busy machine weighs on both alike.
struct Size
{
    explicit Size(int visits) : visits(visits), patients(visits / kVisitsPerPatient) {}

    void open(const QString &tabPath)
    {
        db = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        attachment = std::make_unique<rawfb::Attachment>(db->params());
        QElapsedTimer t;
        t.start();
        grow(*attachment, 0, visits);
        setGenerators(*attachment);
        std::printf("filled %d visits in %.1f s\n", visits, double(t.elapsed()) / 1e3);
        {
            platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
            vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
            vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), db->path());
            vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabPath);
        }
        dm = std::make_unique<TDatamod>(home.path());
        if (!dm->IsConnected())
            qFatal("%s", qPrintable(dm->LastConnectionError));
        // The main window's part: the current patient is cdsPatient's row.
        dm->cdsPatient->AfterScroll = [](ClientDataSet &ds) {
            CurrentPatient &p = currentPatient();
            p.Follow(&ds, p.InsurerName(), p.CardShown());
        };
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ours = std::make_unique<Ours>(*dm);
        peer = std::make_unique<Peer>(*attachment);
    }

    // One save of `side` for a patient of its own, spread over the table.
    bench::Sample save(int side)
    {
        Datamod = dm.get();
        const int n = used[side]++;
        const int idp = 1 + int((qint64(side * kPerSide + n) * 7919) % patients);
        const QDate today = QDate::currentDate();
        switch (side) {
        case Referral: return ours->visit(idp, 1, today, true);
        case Case: return ours->visit(idp, 2, today, false);
        case Stay: return ours->stay(idp);
        case PeerVisit: return peer->saveVisit(idp, 3);
        default: return peer->saveStay(idp);
        }
    }

    // The first save of each side, apart: it makes the year's referral
    // series and the case history one from the stored numbers. Then the
    // first draw of the year before, whose series no save made yet.
    void firstSaves()
    {
        for (int side = 0; side < kSides; ++side) {
            const bench::Sample s = save(side);
            if (side < PeerVisit)
                std::printf("first save with a drawn %s, %d visits: %.3g ms\n", kSideNames[side], visits, s.wall);
        }
        const QDate earlier(QDate::currentDate().year() - 1, 6, 1);
        yearRows = dm->SQLConnection1
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE DATE_VISIT BETWEEN ? AND ?"),
                               {QDate(earlier.year(), 1, 1), QDate(earlier.year(), 12, 31)})
                       .toInt();
        const int idp = 1 + int((qint64(Referral * kPerSide + used[Referral]++) * 7919) % patients);
        firstYearDraw = ours->visit(idp, 9, earlier, true).wall;
        std::printf("first draw of a year of %d stored visits, %d visits: %.3g ms\n", yearRows, visits, firstYearDraw);
    }

    static constexpr int kPerSide = 2 * kRoundsPerMode * kSavesPerRound + 2;
    int visits, patients;
    QTemporaryDir home;
    std::unique_ptr<platform::db::testing::TestDatabase> db;
    std::unique_ptr<rawfb::Attachment> attachment;
    std::unique_ptr<TDatamod> dm;
    std::unique_ptr<Ours> ours;
    std::unique_ptr<Peer> peer;
    std::array<int, kSides> used{};
    double firstYearDraw = 0;
    int yearRows = 0;
    Mode idle, busy;
};

bench::Pairs pairsOf(const Mode &m, Side ours, Side peer)
{
    bench::Pairs p;
    p.ours = m.rounds[ours];
    p.peer = m.rounds[peer];
    return p;
}

// Rounds idle and busy alternate; in each, every side saves at both sizes,
// the sides going first in turn and the sizes save by save, so that a
// machine busy with other work weighs on both sizes alike.
// VELLOR_BENCH_ROUNDS runs fewer (for a profiler: callgrind
// --toggle-collect='hospital::HospitalStayRoutines::WriteStay*' or
// '*VisitRoutines::InsertVisit*' counts the saves alone).
// With one size alone (VELLOR_BENCH_SIZE, for a profiler), `large` is
// `small`.
void measure(Size &small, Size &large)
{
    const int asked = qEnvironmentVariableIntValue("VELLOR_BENCH_ROUNDS");
    const int rounds = asked > 0 ? std::min(asked, 2 * kRoundsPerMode) : 2 * kRoundsPerMode;
    const int sizes = &small == &large ? 1 : 2;
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<bench::BusyCores> cores(r % 2 ? new bench::BusyCores : nullptr);
        for (int k = 0; k < kSides; ++k) {
            const int side = (k + r / 2) % kSides;
            std::array<bench::Sample, 2> sum{};
            for (int i = 0; i < sizes * kSavesPerRound; ++i) {
                const int z = sizes == 1 ? 0 : (i + i / 2) % 2;  // small, large, large, small, ...
                const bench::Sample s = (z ? large : small).save(side);
                sum[z].wall += s.wall;
                sum[z].cpu += s.cpu;
            }
            (r % 2 ? small.busy : small.idle).rounds[side].push_back(sum[0]);
            if (sizes == 2)
                (r % 2 ? large.busy : large.idle).rounds[side].push_back(sum[1]);
        }
    }
}

void printLine(const char *what, const char *mode, const char *oursName, const char *peerName, const bench::Pairs &p)
{
    const bench::Spread ow = p.oursWall(), pw = p.peerWall(), rw = p.ratio(&bench::Sample::wall);
    const bench::Spread oc = p.oursCpu(), pc = p.peerCpu(), rc = p.ratio(&bench::Sample::cpu);
    std::printf("%s [%s, %zu rounds, load %s]\n  wall: %s %.4g [%.4g-%.4g] ms, %s %.4g [%.4g-%.4g] ms; ratio %.2f "
                "[%.2f-%.2f]\n  cpu:  %s %.4g [%.4g-%.4g] ms, %s %.4g [%.4g-%.4g] ms; ratio %.2f [%.2f-%.2f]\n",
                what, mode, p.ours.size(), bench::loadAverage().c_str(), oursName, ow.median, ow.min, ow.max, peerName,
                pw.median, pw.min, pw.max, rw.median, rw.min, rw.max, oursName, oc.median, oc.min, oc.max, peerName,
                pc.median, pc.min, pc.max, rc.median, rc.min, rc.max);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    FailingMessages messages;
    platform::ui::setMessageService(&messages);
    CurrentLpuCode = 234;
    CurrentUser.VISITS_EDIT = CurrentUser.STAC_EDIT = CurrentUser.PAT_EDIT = true;
    Size small(kSmall), large(kLarge);
    // For a profiler, one size alone: its first saves and rounds, no
    // scaling.
    const int only = qEnvironmentVariableIntValue("VELLOR_BENCH_SIZE");
    if (only == kSmall || only == kLarge) {
        Size &size = only == kSmall ? small : large;
        size.open(tabDb.path());
        size.firstSaves();
        measure(size, size);
        for (const Side side : {Referral, Case, Stay}) {
            const QByteArray what = QStringLiteral("%1 saves drawing a %2 vs plain inserts, %3 stored visits")
                                        .arg(kSavesPerRound)
                                        .arg(QString::fromLatin1(kSideNames[side]))
                                        .arg(size.visits)
                                        .toUtf8();
            printLine(what.constData(), "idle", "ours", "peer", pairsOf(size.idle, side, side == Stay ? PeerStay : PeerVisit));
        }
        Datamod = nullptr;
        size.ours.reset();
        size.dm.reset();
        platform::ui::setMessageService(nullptr);
        return 0;
    }
    for (Size *size : {&small, &large}) {
        size->open(tabDb.path());
        size->firstSaves();
    }
    std::fflush(stdout);
    measure(small, large);

    const bench::Targets t{1.1, 1.2, 0};
    for (const Side side : {Referral, Case, Stay}) {
        const Side peerSide = side == Stay ? PeerStay : PeerVisit;
        for (const Size *size : {&small, &large}) {
            const QByteArray what = QStringLiteral("%1 saves drawing a %2 vs plain inserts, %3 stored visits")
                                        .arg(kSavesPerRound)
                                        .arg(QString::fromLatin1(kSideNames[side]))
                                        .arg(size->visits)
                                        .toUtf8();
            printLine(what.constData(), "idle", "ours", "peer", pairsOf(size->idle, side, peerSide));
            printLine(what.constData(), "busy, other cores spinning", "ours", "peer", pairsOf(size->busy, side, peerSide));
        }
    }
    // A save with a drawn number at the larger size against the smaller,
    // round by round, and the peers' the same: the engine's own inserts
    // cost more in larger tables (deeper indices). The target is on ours
    // against that growth, each round's ratio over its peer's.
    const auto scaling = [&](Side side, bool busy) {
        bench::Pairs p;
        p.ours = (busy ? large.busy : large.idle).rounds[side];
        p.peer = (busy ? small.busy : small.idle).rounds[side];
        return p;
    };
    for (const Side side : {PeerVisit, PeerStay, Referral, Case, Stay}) {
        const bool peerSide = side >= PeerVisit;
        const QByteArray what = (peerSide ? QStringLiteral("%4 plain inserts of a %1, %2 vs %3 stored visits")
                                          : QStringLiteral("%4 saves drawing a %1, %2 vs %3 stored visits"))
                                    .arg(QString::fromLatin1(side == PeerVisit ? "visit"
                                                             : side == PeerStay ? "stay"
                                                                                : kSideNames[side]))
                                    .arg(kLarge)
                                    .arg(kSmall)
                                    .arg(kSavesPerRound)
                                    .toUtf8();
        for (const bool busy : {false, true}) {
            const char *mode = busy ? "busy" : "idle";
            const bench::Pairs p = scaling(side, busy);
            printLine(what.constData(), busy ? "busy, other cores spinning" : "idle", "large", "small", p);
            if (peerSide)
                continue;
            const bench::Pairs q = scaling(side == Stay ? PeerStay : PeerVisit, busy);
            std::vector<double> relative;
            for (size_t i = 0; i < p.ours.size() && i < q.ours.size(); ++i)
                relative.push_back((p.ours[i].wall / p.peer[i].wall) / (q.ours[i].wall / q.peer[i].wall));
            const bench::Spread r = bench::spread(relative);
            const double target = busy ? t.busy : t.idle;
            std::printf("  to the plain insert's own growth: %.2f [%.2f-%.2f]\n", r.median, r.min, r.max);
            std::printf("RATIO %s, to the plain insert's growth, %s: %.2f (target <= %.2f) %s\n", what.constData(), mode,
                        r.median, target, bench::metText(r.median <= target));
        }
    }
    std::fflush(stdout);
    Datamod = nullptr;
    for (Size *size : {&small, &large}) {
        size->ours.reset();
        size->dm.reset();
    }
    platform::ui::setMessageService(nullptr);
    return 0;
}
