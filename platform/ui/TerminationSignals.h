// SIGTERM, SIGINT and SIGHUP as an ordinary event of the program: a session
// logout or `kill` ends the program through its own shutdown instead of
// being swallowed (the embedded database engine catches these signals and
// does nothing with them) or breaking into a call in progress.
#pragma once

#include <functional>

namespace platform::ui {

// Blocks the three signals in the calling thread, and so in every thread
// started from it afterwards. Called first thing in main(), before Qt or
// the database engine start threads: the signals then interrupt no call of
// any thread and are only read by the event loop.
void blockTerminationSignals();

// Routes the signals to `onSignal`, called on the user-interface thread from
// the event loop. Calling it again re-installs the handlers (after a library
// replaced them) and replaces the callback; an empty callback gives the
// signals their default action back.
void routeTerminationSignals(std::function<void()> onSignal);

} // namespace platform::ui
