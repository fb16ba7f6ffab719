// The Enter order of a form: Enter in one field moves the focus to the
// next one, as the old windows did instead of Tab. A step's target may be
// chosen when the key is pressed (a button only while it may be pressed,
// another field after a check); no target, or one that cannot take the
// focus (disabled or hidden), keeps the focus where it is.
#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QWidget;

namespace platform::ui::kit {

class EnterOrder : public QObject
{
public:
    using Target = std::function<QWidget *()>;

    explicit EnterOrder(QObject *owner);

    EnterOrder &step(QWidget *from, QWidget *to);
    EnterOrder &step(QWidget *from, Target to);
    // Each widget to the one after it; the last one's Enter is left alone.
    EnterOrder &chain(const QList<QWidget *> &widgets);
    // Enter is taken only while `active` holds (e.g. while the entry
    // panel is shown); otherwise it goes on to the window.
    void setActive(std::function<bool()> active) { m_active = std::move(active); }

    // Gives `target` the focus when it can take it; false otherwise.
    static bool moveTo(QWidget *target);

private:
    std::function<bool()> m_active;
};

// `to`, or nothing while `when` does not hold: the usual last step to a
// window's save button.
EnterOrder::Target when(std::function<bool()> condition, QWidget *to);

} // namespace platform::ui::kit
