// A window's activation handler run by the program itself, not by the
// window manager: once the window has first been shown, and again each time
// a window of the program that goes back to it (a dialog or box it owns, or
// one without an owner) closes. Without a window manager, or with one that
// hands the focus elsewhere, a window never gets Qt's activation event, so
// a handler tied to that event would never run.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform::ui {

class WindowActivation : public QObject
{
public:
    // `activate` runs at the next turn of the event loop after the show or
    // the close, while `window` is shown and no modal window is open; more
    // requests before then run it once.
    WindowActivation(QWidget *window, std::function<void()> activate);

    // Runs `work` as the activation (the handler calls it around its own
    // steps, also when run directly): windows that close while it runs, such
    // as its own boxes, ask for no further activation.
    void running(const std::function<void()> &work);

    // Asks for an activation at the next turn of the event loop.
    void request();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runRequested();
    bool goesBackToWindow(const QWidget *closed) const;

    QPointer<QWidget> m_window;
    std::function<void()> m_activate;
    bool m_shown = false;
    bool m_requested = false;
    bool m_running = false;
};

} // namespace platform::ui
