/*
 * Turns termination signals into calls of one stored callback, along two paths that meet in
 * deliver(). A signal blocked in every thread stays pending until the notifier on the signal
 * descriptor reads it; one that reaches a thread not blocking it runs handler(), whose byte wakes
 * the notifier on the socket pair. Both notifiers belong to the thread that calls
 * routeTerminationSignals, so that thread needs a running event loop. Descriptors and notifiers
 * are made once and kept for later calls.
 */
#include "platform/ui/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
int g_signalFd = -1;
std::function<void()> g_onSignal;
QSocketNotifier *g_pipeNotifier = nullptr;
QSocketNotifier *g_fdNotifier = nullptr;

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals)
        sigaddset(&set, sig);
    return set;
}

// A thread that does not block the signals may still get one: only
// async-signal-safe work here, one byte into the pipe.
void handler(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

void deliver()
{
    if (g_onSignal)
        g_onSignal();
}

} // namespace

void blockTerminationSignals()
{
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void routeTerminationSignals(std::function<void()> onSignal)
{
    g_onSignal = std::move(onSignal);
    const sigset_t set = terminationSet();
    // The default action is set before unblocking, so a signal still pending at that moment ends
    // the process.
    if (!g_onSignal) {
        for (int sig : kSignals)
            std::signal(sig, SIG_DFL);
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    // Blocked signals wait for the event loop to read them from a
    // descriptor: no handler runs in the middle of the engine's work.
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // If signalfd fails, the descriptor stays negative: the handler path is still set up below,
    // and the next call tries again.
    if (g_signalFd < 0) {
        g_signalFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (g_signalFd >= 0) {
            g_fdNotifier = new QSocketNotifier(g_signalFd, QSocketNotifier::Read);
            QObject::connect(g_fdNotifier, &QSocketNotifier::activated, [] {
                signalfd_siginfo info;
                bool got = false;
                // The descriptor is non-blocking, so the loop ends once it is drained: SIGTERM and
                // SIGINT pending together give one callback.
                while (::read(g_signalFd, &info, sizeof info) == ssize_t(sizeof info))
                    got = true;
                if (got)
                    deliver();
            });
        }
    }
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
            return;
        g_pipeNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_pipeNotifier, &QSocketNotifier::activated, [] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
            deliver();
        });
    }
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

} // namespace platform::ui
