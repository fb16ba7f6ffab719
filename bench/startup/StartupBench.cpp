// Start of Vellor to its login window against its peer, a minimal Qt
// widgets dialog that first attaches the same two databases (main and
// tables) bare through the client library, and the dialog alone for scale:
// all started as new processes on the offscreen platform, rotated, each
// ended by the preloaded probe when its window is first painted. Vellor
// runs on fresh databases built from the schema scripts. Idle rounds, then
// busy ones (this process keeps every other core spinning while the three
// start); prints medians [min-max] of wall time and peak memory and the
// ratios to the peer, pair by pair, last.
#include "bench/common/Rounds.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Run {
    double ms = -1;
    double mib = -1;
};

Run start(const QString &program, const QString &window, const QProcessEnvironment &base)
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELLOR_BENCH_PROBE));
    env.insert(QStringLiteral("VELLOR_BENCH_WINDOW"), window);
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Run r;
    r.ms = t.nsecsElapsed() / 1e6;
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    const auto m = QRegularExpression(QStringLiteral("startup-probe peak_kib=(\\d+)")).match(err);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "%s did not reach its window:\n%s\n", qPrintable(program), qPrintable(err));
        return {};
    }
    r.mib = m.captured(1).toDouble() / 1024;
    if (env.contains(QStringLiteral("VELLOR_BENCH_SMAPS")))
        std::fprintf(stderr, "%s\n", qPrintable(err));
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --prepare DIR leaves a program folder with its databases in DIR, to
    // start Vellor there under a profiler (VELLOR_HOME=DIR)
    const bool prepareOnly = argc > 2 && QByteArray(argv[1]) == "--prepare";
    const int rounds = argc > 1 && !prepareOnly ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir temporary;
    const QString homePath = prepareOnly ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : temporary.path();
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    QString mainPath = mainDb.path(), tabPath = tabDb.path();
    if (prepareOnly) {
        QDir().mkpath(homePath);
        mainPath = QDir(homePath).filePath(QStringLiteral("main.fdb"));
        tabPath = QDir(homePath).filePath(QStringLiteral("tab.fdb"));
        if (!QFile::copy(mainDb.path(), mainPath) || !QFile::copy(tabDb.path(), tabPath)) {
            std::fprintf(stderr, "cannot copy the databases into %s\n", qPrintable(homePath));
            return 1;
        }
    }
    {
        platform::text::IniFile vexa(QDir(homePath).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainPath);
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabPath);
        platform::text::IniFile(QDir(homePath).filePath(QStringLiteral("StatVellor.INI")))
            .WriteString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("ADMIN"));
    }
    if (prepareOnly) {
        std::printf("VELLOR_HOME=%s LD_PRELOAD=%s VELLOR_BENCH_WINDOW=LoginFM QT_QPA_PLATFORM=offscreen %s\n",
                    qPrintable(homePath), VELLOR_BENCH_PROBE, VELLOR_BENCH_PROGRAM);
        return 0;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLOR_HOME"), homePath);
    // VELLOR_BENCH_VELLOR: another build's Vellor, to compare two builds.
    const QString program = qEnvironmentVariableIsEmpty("VELLOR_BENCH_VELLOR")
                                ? QStringLiteral(VELLOR_BENCH_PROGRAM)
                                : qEnvironmentVariable("VELLOR_BENCH_VELLOR");
    const QString peer = QStringLiteral(VELLOR_BENCH_PEER);
    const QString login = QStringLiteral("LoginFM"), dialog = QStringLiteral("MinimalDialog");

    QProcessEnvironment attaching = env;
    attaching.insert(QStringLiteral("VELLOR_BENCH_ATTACH"), mainPath + QLatin1Char(';') + tabPath);

    // warm-up: libraries and database pages in the file cache
    if (start(program, login, env).ms < 0 || start(peer, dialog, attaching).ms < 0 || start(peer, dialog, env).ms < 0)
        return 1;
    bool met = true;
    for (const bool busy : {false, true}) {
        std::vector<Run> ours, theirs, alone;
        {
            std::unique_ptr<bench::BusyCores> cores(busy ? new bench::BusyCores : nullptr);
            for (int k = 0; k < rounds; ++k) {
                // Rotated: each of the three starts first in turn.
                for (int i = 0; i < 3; ++i) {
                    switch ((k + i) % 3) {
                    case 0: ours.push_back(start(program, login, env)); break;
                    case 1: theirs.push_back(start(peer, dialog, attaching)); break;
                    default: alone.push_back(start(peer, dialog, env)); break;
                    }
                }
                if (ours.back().ms < 0 || theirs.back().ms < 0 || alone.back().ms < 0)
                    return 1;
            }
        }
        const auto pick = [](const std::vector<Run> &v, double Run::*m) {
            std::vector<double> x;
            for (const Run &r : v)
                x.push_back(r.*m);
            return bench::spread(x);
        };
        const auto ratio = [](const std::vector<Run> &a, const std::vector<Run> &b, double Run::*m) {
            std::vector<double> x;
            for (size_t i = 0; i < a.size(); ++i)
                x.push_back(a[i].*m / (b[i].*m));
            return bench::spread(x);
        };
        const char *mode = busy ? "busy" : "idle";
        std::printf("start to the first window [%s, %d rotated rounds, load %s]\n", mode, rounds,
                    bench::loadAverage().c_str());
        const auto row = [&](const char *name, const std::vector<Run> &v) {
            const bench::Spread t = pick(v, &Run::ms), m = pick(v, &Run::mib);
            std::printf("  %-42s %6.0f [%.0f-%.0f] ms, %5.1f [%.1f-%.1f] MiB\n", name, t.median, t.min, t.max,
                        m.median, m.min, m.max);
        };
        row("Vellor to its login window:", ours);
        row("peer, dialog + bare attachment of both DBs:", theirs);
        row("the dialog alone:", alone);
        const bench::Spread rt = ratio(ours, theirs, &Run::ms), rm = ratio(ours, theirs, &Run::mib);
        const bench::Spread rd = ratio(theirs, alone, &Run::ms);
        std::printf("  peer / dialog alone, time: %.2f [%.2f-%.2f]\n", rd.median, rd.min, rd.max);
        std::printf("  Vellor / peer, pair by pair: time %.2f [%.2f-%.2f], memory %.2f [%.2f-%.2f]\n", rt.median, rt.min,
                    rt.max, rm.median, rm.min, rm.max);
        const double timeTarget = busy ? 1.2 : 1.2, memoryTarget = 1.25;
        std::printf("RATIO start-up time, %s: %.2f (target <= %.2f) %s\n", mode, rt.median, timeTarget,
                    bench::metText(rt.median <= timeTarget));
        std::printf("RATIO start-up peak memory, %s: %.2f (target <= %.2f) %s\n", mode, rm.median, memoryTarget,
                    bench::metText(rm.median <= memoryTarget));
        met = met && rt.median <= timeTarget && rm.median <= memoryTarget;
        std::fflush(stdout);
    }
    (void)met;
    return 0;
}
