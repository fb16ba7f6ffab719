#include "platform/ui/kit/AreaHooks.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace platform::ui::kit {

namespace {

// One application-wide filter holds every area's hooks: a key goes first to
// the innermost widget (a date box's edit), which the area itself never sees.
class AreaHooks : public QObject
{
public:
    struct Area
    {
        std::vector<AreaKeyHook> keys;
        std::vector<std::function<void(QWidget *)>> left;
        std::vector<std::function<void()>> shownOrHidden;
    };

    static AreaHooks &instance()
    {
        static AreaHooks *hooks = nullptr;
        if (!hooks) {
            hooks = new AreaHooks;
            // Goes with the application; a later application gets a new one.
            QObject::connect(qApp, &QObject::destroyed, [] { hooks = nullptr; });
        }
        return *hooks;
    }

    Area &of(QWidget *widget)
    {
        auto it = m_areas.find(widget);
        if (it == m_areas.end()) {
            it = m_areas.insert(widget, Area());
            connect(widget, &QObject::destroyed, this, [this, widget] { m_areas.remove(widget); });
        }
        return it.value();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::ShowToParent
            && type != QEvent::HideToParent)
            return false;
        if (m_areas.isEmpty() || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (type) {
        case QEvent::KeyPress:
            return keyPressed(widget, *static_cast<QKeyEvent *>(event));
        case QEvent::FocusOut:
            focusLeft(widget, static_cast<QFocusEvent *>(event)->reason());
            return false;
        default:
            if (const auto it = m_areas.constFind(widget); it != m_areas.cend())
                runAll(it->shownOrHidden);
            return false;
        }
    }

private:
    AreaHooks() : QObject(qApp) { qApp->installEventFilter(this); }

    // The widget and the widgets around it up to its window, innermost
    // first; a hook may close the window, so each is watched.
    static std::vector<QPointer<QWidget>> around(QWidget *widget)
    {
        std::vector<QPointer<QWidget>> chain;
        for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
            chain.push_back(w);
        return chain;
    }

    bool keyPressed(QWidget *widget, const QKeyEvent &key)
    {
        for (QWidget *area : around(widget)) {
            const auto it = area ? m_areas.constFind(area) : m_areas.cend();
            if (it == m_areas.cend())
                continue;
            // A hook may add hooks or close the window: run a copy.
            const auto hooks = it->keys;
            for (const AreaKeyHook &hook : hooks)
                if (hook(widget, key))
                    return true;
        }
        return false;
    }

    void focusLeft(QWidget *widget, Qt::FocusReason reason)
    {
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        // The focus has already moved on when the widget hears of it.
        const QPointer<QWidget> now = QApplication::focusWidget();
        for (QWidget *area : around(widget)) {
            const auto it = area ? m_areas.constFind(area) : m_areas.cend();
            if (it == m_areas.cend() || it->left.empty())
                continue;
            if (now && (now == area || area->isAncestorOf(now)))
                continue;
            const auto hooks = it->left;
            for (const auto &hook : hooks)
                hook(widget);
        }
    }

    static void runAll(const std::vector<std::function<void()>> &hooks)
    {
        const auto copy = hooks;
        for (const auto &hook : copy)
            hook();
    }

    QHash<QWidget *, Area> m_areas;
};

} // namespace

void onKeyInArea(QWidget *area, AreaKeyHook hook)
{
    AreaHooks::instance().of(area).keys.push_back(std::move(hook));
}

void onAreaLeft(QWidget *area, std::function<void(QWidget *)> hook)
{
    AreaHooks::instance().of(area).left.push_back(std::move(hook));
}

void onShownOrHidden(QWidget *widget, std::function<void()> hook)
{
    AreaHooks::instance().of(widget).shownOrHidden.push_back(std::move(hook));
}

} // namespace platform::ui::kit
