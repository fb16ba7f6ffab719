#include "platform/ui/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_onSignal;
QSocketNotifier *g_notifier = nullptr;

// Only async-signal-safe work here: one byte into the pipe.
void handler(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void routeTerminationSignals(std::function<void()> onSignal)
{
    g_onSignal = std::move(onSignal);
    if (!g_onSignal) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
        return;
    }
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
            return;
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
            if (g_onSignal)
                g_onSignal();
        });
    }
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace platform::ui
