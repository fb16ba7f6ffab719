// The program's start-up: process-wide settings, the splash, the first group
// of long-lived objects (created whatever happens), then — only when
// StartupSucceeded is still true — the second group and the main window.
// app/vellor_main.cpp lists the steps, one line per object, in the order the
// program creates them; each step sets its global and returns the object.
// No widgets: the splash and the main window come from the program, which
// links the windows.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class TStartupSequence
{
public:
    using Step = std::function<QObject *()>;

    TStartupSequence() = default;
    TStartupSequence(const TStartupSequence &) = delete;
    TStartupSequence &operator=(const TStartupSequence &) = delete;
    // Frees what the steps created that is still alive, last created first.
    ~TStartupSequence();

    // The splash: created (and shown) first, freed once the first group
    // exists, also when a step throws. None while unset.
    void SetSplash(std::function<std::unique_ptr<QObject>()> create);
    // The main window: created first, before StartupSucceeded is set, and
    // shown (its show() slot) at the end of a successful start-up.
    void SetMainWindow(std::function<QObject *()> create);
    // The main window created after the first `steps` steps of the first
    // group instead (0: first, as above), still under the splash and
    // whatever those steps gave. Vellor builds it after the data module,
    // whose first connection asks for the login: nothing shows it before,
    // and the login window need not wait for its menus and card.
    void SetMainWindowAfterFirstSteps(std::size_t steps);
    void AddFirstGroup(Step step);
    void AddSecondGroup(Step step);

    // Date format, title and help file (steps 2 and 3 of the start-up).
    static void ApplyProcessSettings();

    // Runs the sequence. True when StartupSucceeded stayed true: the second
    // group exists and the main window is shown, ready for the message loop.
    // False: the program ends without showing the main window. An error of a
    // step propagates after the splash is freed.
    bool Run();

    QObject *MainWindow() const { return m_mainWindow; }

private:
    void keep(QObject *object);

    std::function<std::unique_ptr<QObject>()> m_createSplash;
    std::function<QObject *()> m_createMain;
    std::size_t m_mainAfter = 0;
    std::vector<Step> m_first;
    std::vector<Step> m_second;
    std::vector<QPointer<QObject>> m_created;
    QPointer<QObject> m_mainWindow;
};
