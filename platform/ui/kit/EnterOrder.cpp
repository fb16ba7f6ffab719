/*
 * Links the Enter key of one widget to the focus of another. Each step registers a handler that
 * asks its target at the key press, so the answer follows the state of the form at that moment.
 */
#include "platform/ui/kit/EnterOrder.h"

#include "platform/ui/kit/Keys.h"

#include <QWidget>

namespace platform::ui::kit {

EnterOrder::EnterOrder(QObject *owner)
    : QObject(owner)
{
}

EnterOrder &EnterOrder::step(QWidget *from, QWidget *to)
{
    return step(from, Target([to] { return to; }));
}

EnterOrder &EnterOrder::step(QWidget *from, Target to)
{
    onEnter(from, [this, to = std::move(to)] {
        if (m_active && !m_active())
            return false;
        // The result of moveTo is not passed on: Enter counts as taken even when the focus stays
        // put.
        moveTo(to ? to() : nullptr);
        return true;
    });
    return *this;
}

EnterOrder &EnterOrder::chain(const QList<QWidget *> &widgets)
{
    // Three widgets give two steps; an empty list or a single widget gives none.
    for (qsizetype i = 0; i + 1 < widgets.size(); ++i)
        step(widgets.at(i), widgets.at(i + 1));
    return *this;
}

bool EnterOrder::moveTo(QWidget *target)
{
    if (!target || !target->isEnabled() || !target->isVisibleTo(target->window()))
        return false;
    target->setFocus();
    return true;
}

EnterOrder::Target when(std::function<bool()> condition, QWidget *to)
{
    return [condition = std::move(condition), to] { return condition() ? to : nullptr; };
}

} // namespace platform::ui::kit
