#pragma once
// A widget whose window the user closed: hidden after it was shown. Its
// views need not follow the rows it leaves behind; they catch up when the
// window is shown again.

#include <QWidget>

namespace platform::ui {

// A view of a row that skips its refreshes while its window is closed and
// catches up once at the window's next show. The view must be a QObject
// inside the window (a widget, or an object parented to one) deriving this
// publicly: the watch finds the views among the window's objects.
class ClosedWindowView
{
public:
    virtual ~ClosedWindowView() = default;

protected:
    // True when the widget's window is closed: the refresh is skipped and
    // comes back as catchUp() when the window is shown again.
    bool waitForShow(const QWidget *widget);
    // The refresh that was skipped.
    virtual void catchUp() = 0;

private:
    friend class ClosedWindowWatch;
    bool missed_ = false;
};

} // namespace platform::ui
