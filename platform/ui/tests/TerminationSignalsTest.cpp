/*
 * Checks that SIGTERM, SIGINT and SIGHUP each raise the call counter by one, even though SIGTERM
 * was set to be ignored between the two routing calls.
 */
#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using platform::ui::routeTerminationSignals;

TEST(TerminationSignals, ReachTheEventLoopAfterAnotherHandlerTookThem)
{
    int calls = 0;
    routeTerminationSignals([&calls] { ++calls; });
    // A library installs its own handler meanwhile; routing again wins back.
    std::signal(SIGTERM, SIG_IGN);
    routeTerminationSignals([&calls] { ++calls; });

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(std::raise(sig), 0);
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(5000);
        const int before = calls;
        // The guard timer is also what wakes processEvents, which could otherwise block for good
        // if the signal never came through.
        while (calls == before && guard.isActive())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(calls, before + 1) << "signal " << sig;
    }
    routeTerminationSignals({});
}
