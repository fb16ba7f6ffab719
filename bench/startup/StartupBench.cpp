// Start of Vellor to its login window against a minimal Qt widgets dialog:
// both started as new processes on the offscreen platform, alternated, each
// ended by the preloaded probe when its window is first painted. Vellor
// runs on fresh databases built from the schema scripts. Prints the medians
// of the wall time and of the peak memory, then the ratios last.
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
#include <vector>

namespace {

struct Run {
    double ms = -1;
    double mib = -1;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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
    const QString program = QStringLiteral(VELLOR_BENCH_PROGRAM), peer = QStringLiteral(VELLOR_BENCH_PEER);
    const QString login = QStringLiteral("LoginFM"), dialog = QStringLiteral("MinimalDialog");

    // warm-up: libraries and database pages in the file cache
    if (start(program, login, env).ms < 0 || start(peer, dialog, env).ms < 0)
        return 1;
    std::vector<double> ours, theirs, oursMem, theirsMem, time, memory;
    for (int k = 0; k < rounds; ++k) {
        const Run a = start(program, login, env);
        const Run b = start(peer, dialog, env);
        if (a.ms < 0 || b.ms < 0)
            return 1;
        ours.push_back(a.ms);
        theirs.push_back(b.ms);
        oursMem.push_back(a.mib);
        theirsMem.push_back(b.mib);
        time.push_back(a.ms / b.ms);
        memory.push_back(a.mib / b.mib);
    }
    std::printf("start to the login window vs a minimal Qt widgets dialog (%d alternated pairs, medians)\n", rounds);
    std::printf("Vellor: %.0f ms, %.1f MiB; minimal dialog: %.0f ms, %.1f MiB\n", median(ours), median(oursMem),
                median(theirs), median(theirsMem));
    std::printf("time ratio range %.2f-%.2f\n", *std::min_element(time.begin(), time.end()),
                *std::max_element(time.begin(), time.end()));
    std::printf("start-up ratio Vellor/minimal dialog (goal <= 2): time %.2f, memory %.2f\n", median(time),
                median(memory));
    return 0;
}
