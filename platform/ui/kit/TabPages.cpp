/*
 * Steers the keyboard focus around pages with two event filters. StartAt tracks the focused widget
 * through focusChanged and, when Tab enters its area from outside, sends the focus on to a chosen
 * widget. PageLeave notices a page being hidden and moves the focus from it to the tab bar. Each
 * filter is owned by the area or page it serves.
 */
#include "platform/ui/kit/TabPages.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace platform::ui::kit {

namespace {

class StartAt : public QObject
{
public:
    StartAt(QWidget *area, QWidget *first) : QObject(area), m_area(area), m_first(first)
    {
        // focusChanged comes after the FocusIn it follows: at a FocusIn the
        // focus noted is still the one it left.
        m_follow = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { m_last = now; });
        for (QWidget *w : area->findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus && w != first)
                w->installEventFilter(this);
    }
    // m_last is destroyed before QObject's own destructor would cut the connection, so it is cut
    // here.
    ~StartAt() override { disconnect(m_follow); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        // Tabbing between two fields inside the area leaves the focus alone, as does coming from
        // another window. The zero timer lets the current focus change finish before the next one
        // starts.
        const QWidget *from = m_last;
        if (from && m_first && m_area->window()->isAncestorOf(from) && !m_area->isAncestorOf(from))
            QTimer::singleShot(0, m_first, [first = m_first] {
                if (first)
                    first->setFocus(Qt::OtherFocusReason);
            });
        return false;
    }

private:
    QWidget *m_area;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_last;
    QMetaObject::Connection m_follow;
};

class PageLeave : public QObject
{
public:
    PageLeave(QWidget *page, QTabBar *bar) : QObject(page), m_page(page), m_bar(bar)
    {
        page->installEventFilter(this);
    }

protected:
    // Nothing is moved when the window itself is no longer visible, or when the focus is outside
    // the page.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Hidden before the focus moves off it.
        if (event->type() == QEvent::Hide && m_bar && m_page->window()->isVisible())
            if (QWidget *focus = QApplication::focusWidget(); focus && m_page->isAncestorOf(focus))
                m_bar->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QWidget *m_page;
    QPointer<QTabBar> m_bar;
};

} // namespace

void tabbingInStartsAt(QWidget *area, QWidget *first)
{
    new StartAt(area, first);
}

void focusToTabBarOnPageChange(QTabWidget *tabs)
{
    for (int i = 0; i < tabs->count(); ++i)
        new PageLeave(tabs->widget(i), tabs->tabBar());
}

} // namespace platform::ui::kit
