// Eight workstations (processes of this program, each with its own data
// module and main window) save the same three patients through the server
// for a minute, through the windows (visit and diagnosis editors, patient
// card, doctors' book, protocol, stay and vaccination cards) and the
// routines of the rest; then the stored rows are checked against the rules
// and against what each desk believes it stored or was refused, and for
// locks left held. A correctness run: nothing is timed against a peer.
//
//   bench_manydesks [SECONDS]   (60 by default; VELLOR_BENCH_DESKS desks, 8)
//
// The server is VELLOR_TEST_FB_SERVER (localhost when unset), SYSDBA's
// password VELLOR_FB_PASSWORD. Exit code 0 when every rule held.
#include "app/testing/ManyDesks.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (manydesks::isDesk())
        return manydesks::deskMain();

    manydesks::Run run;
    run.server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER", QStringLiteral("localhost"));
    run.seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    if (run.seconds <= 0)
        run.seconds = 60;
    if (qEnvironmentVariableIntValue("VELLOR_BENCH_DESKS") > 0)
        run.desks = qEnvironmentVariableIntValue("VELLOR_BENCH_DESKS");
    run.program = QCoreApplication::applicationFilePath();
    std::printf("%d desks for %d s through %s (a correctness run, not timed against a peer)\n", run.desks,
                run.seconds, qPrintable(run.server));
    std::fflush(stdout);

    const manydesks::Findings f = manydesks::runDesks(run);
    std::printf("%s\n", qPrintable(f.summary));
    const auto print = [](const char *title, const QStringList &lines) {
        std::printf("%s: %s\n", title, lines.isEmpty() ? "none" : "");
        for (const QString &line : lines)
            std::printf("  %s\n", qPrintable(line));
    };
    print("rules broken", f.broken);
    print("refusals not said", f.unsaid);
    print("saves lost or stored though refused", f.lost);
    print("locks left", f.locks);
    print("run failures", f.failures);
    const bool clean = f.broken.isEmpty() && f.unsaid.isEmpty() && f.lost.isEmpty() && f.locks.isEmpty()
                       && f.failures.isEmpty();
    std::printf("%s\n", clean ? "HELD: every rule held" : "BROKEN");
    return clean ? 0 : 1;
}
