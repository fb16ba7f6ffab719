#include "platform/ui/WindowActivation.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <functional>

using platform::ui::WindowActivation;

namespace {

// A main window whose activation counts its runs; nothing activates it by
// hand, as with no window manager.
struct Watched
{
    QMainWindow window;
    int runs = 0;
    std::function<void()> during;
    WindowActivation *activation = new WindowActivation(&window, [this] {
        ++runs;
        if (during)
            during();
    });
    Watched()
    {
        window.setCentralWidget(new QWidget);
        window.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(WindowActivation, RunsOnceAfterTheFirstShowAndOnceForSeveralClosesTogether)
{
    Watched w;
    EXPECT_EQ(w.runs, 1);
    QApplication::processEvents();
    EXPECT_EQ(w.runs, 1);

    QDialog a(&w.window), b(&w.window);
    a.show();
    b.show();
    a.hide();
    b.hide();
    EXPECT_EQ(w.runs, 1);  // at the next turn of the loop, not inside the close
    QApplication::processEvents();
    EXPECT_EQ(w.runs, 2);

    // A box the activation shows and closes itself asks for no other run.
    w.during = [&w] {
        QDialog box(&w.window);
        box.show();
        box.hide();
    };
    w.activation->running(w.during);
    QApplication::processEvents();
    EXPECT_EQ(w.runs, 2);
}

TEST(WindowActivation, OnlyAClosedWindowThatGoesBackToItAsksForARun)
{
    Watched w;
    QMainWindow other;
    other.show();
    QApplication::processEvents();
    const int start = w.runs;

    QDialog owned(&w.window), ownedByChild(w.window.centralWidget()),
        ownerless, ownedByOther(&other);
    QWidget popup(&w.window, Qt::Popup), tip(&w.window, Qt::ToolTip);
    const struct { QWidget *closed; bool runs; const char *what; } cases[] = {
        {&owned, true, "a dialog of the window"},
        {&ownedByChild, true, "a dialog of a control of the window"},
        {&ownerless, true, "a dialog without an owner"},
        {&ownedByOther, false, "a dialog of another window"},
        {&popup, false, "a menu or drop-down"},
        {&tip, false, "a hint"},
    };
    int expected = start;
    for (const auto &c : cases) {
        c.closed->show();
        QApplication::processEvents();
        c.closed->hide();
        QApplication::processEvents();
        expected += c.runs ? 1 : 0;
        EXPECT_EQ(w.runs, expected) << c.what;
    }

    // A modal window still open: its box goes back to it, not to the window.
    QDialog modal(&w.window);
    modal.setModal(true);
    modal.show();
    QDialog box(&modal);
    box.show();
    box.hide();
    QApplication::processEvents();
    EXPECT_EQ(w.runs, expected);
    modal.hide();
    QApplication::processEvents();
    EXPECT_EQ(w.runs, expected + 1);

    // A hidden window is not activated.
    w.window.hide();
    owned.show();
    owned.hide();
    QApplication::processEvents();
    EXPECT_EQ(w.runs, expected + 1);
}
