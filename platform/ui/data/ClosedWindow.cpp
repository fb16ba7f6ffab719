#include "platform/ui/data/ClosedWindow.h"

#include <QEvent>
#include <QSet>

namespace platform::ui {

namespace {

bool inClosedWindow(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return window->isHidden() && window->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

// The closed windows with views waiting: at a window's show its views that
// skipped a refresh catch up. The views are found among the window's
// objects then, so a skip costs no bookkeeping of its own.
class ClosedWindowWatch : public QObject
{
public:
    static ClosedWindowWatch &get()
    {
        static auto *one = new ClosedWindowWatch;  // lives as long as the program
        return *one;
    }

    void watch(QWidget *window)
    {
        if (watched_.contains(window))
            return;
        watched_.insert(window);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this](QObject *gone) { watched_.remove(gone); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched_.remove(watched)) {
            watched->removeEventFilter(this);
            disconnect(watched, &QObject::destroyed, this, nullptr);
            QList<QObject *> objects = watched->findChildren<QObject *>();
            objects.prepend(watched);  // a view may be the window itself
            for (QObject *o : objects)
                if (auto *view = dynamic_cast<ClosedWindowView *>(o); view && view->missed_) {
                    view->missed_ = false;
                    view->catchUp();
                }
        }
        return false;
    }

private:
    QSet<QObject *> watched_;
};

bool ClosedWindowView::waitForShow(const QWidget *widget)
{
    // A view already waiting: its window has not been shown since, or the
    // show would have caught it up.
    if (missed_)
        return true;
    if (!inClosedWindow(widget))
        return false;
    missed_ = true;
    ClosedWindowWatch::get().watch(widget->window());
    return true;
}

} // namespace platform::ui
