/*
 * Lets a caller attach callbacks to a widget's key, mouse, focus, tool tip and hide events. Each
 * registering function goes through Hooks::of, which finds or creates the widget's one filter
 * object, and stores the callback there; eventFilter looks it up when Qt delivers an event. Single
 * slots and key tables keep the latest callback given, while the fieldIn, fieldOut and userOut
 * lists grow. The filter is a child of its widget and goes with it, unless dropHooks deletes it
 * earlier.
 */
#include "platform/ui/kit/Keys.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

namespace platform::ui::kit {

namespace {

// One filter per widget holds all of its hooks.
class Hooks : public QObject
{
public:
    explicit Hooks(QWidget *widget) : QObject(widget)
    {
        setObjectName(kName);
        widget->installEventFilter(this);
    }

    static Hooks *of(QWidget *widget)
    {
        // No meta-object of its own: found by its name.
        for (QObject *child : widget->children())
            if (child->objectName() == kName)
                if (auto *hooks = dynamic_cast<Hooks *>(child))
                    return hooks;
        return new Hooks(widget);
    }

    static inline const QString kName = QStringLiteral("platform_ui_kit_hooks");

    QHash<int, Hook> keys;
    QHash<int, Hook> bareKeys;
    // Plain pointers, not owned: a target has to outlive the presses that may be sent to it.
    QHash<int, QWidget *> forwards;
    Hook doubleClick;
    std::function<void()> focusIn;
    // Kept apart from focusIn: a window's own entering hook adds to it.
    bool caretToStart = false;
    std::function<void()> focusOut;
    std::vector<std::function<void()>> fieldIn;
    std::vector<std::function<void()>> fieldOut;
    std::function<QString()> hint;
    QHash<int, Hook> padKeys;
    std::function<bool(int)> anyKey;
    std::vector<std::function<void()>> userOut;
    std::function<void()> hidden;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        switch (event->type()) {
        // The hooks are asked in a fixed order: anyKey, padKeys, bareKeys, forwards, keys. A false
        // answer from one of the first three lets the search go on; the hook in keys has the last
        // word. Hooks from the tables are called through a copy, so one may replace its own entry
        // while it runs.
        case QEvent::KeyPress: {
            const auto *press = static_cast<QKeyEvent *>(event);
            const int key = press->key();
            if (anyKey && anyKey(key))
                return true;
            if (press->modifiers().testFlag(Qt::KeypadModifier))
                if (const auto hook = padKeys.value(key); hook && hook())
                    return true;
            // Exact equality: Qt's keypad flag is a modifier as well, so a number pad key passes
            // this table by and goes on to forwards and keys.
            if (press->modifiers() == Qt::NoModifier)
                if (const auto hook = bareKeys.value(key); hook && hook())
                    return true;
            // sendEvent delivers at once and runs the target's own filters, so its hooks apply
            // too. The press ends here even if the target ignores it. Two widgets must not forward
            // the same key to each other: the calls would never end.
            if (QWidget *to = forwards.value(key)) {
                QCoreApplication::sendEvent(to, event);
                return true;
            }
            if (const auto hook = keys.value(key))
                return hook();
            break;
        }
        case QEvent::ToolTip:
            if (hint)
                static_cast<QWidget *>(watched)->setToolTip(hint());
            break;
        case QEvent::MouseButtonDblClick:
            if (doubleClick)
                return doubleClick();
            break;
        case QEvent::FocusIn:
            if (caretToStart)
                putCaretToStart(static_cast<QWidget *>(watched));
            if (focusIn)
                focusIn();
            if (!isWindowChange(event))
                runAll(fieldIn);
            break;
        case QEvent::FocusOut:
            // The window itself closing is no leaving: the command that
            // closes it took or dropped what was typed.
            if (static_cast<QWidget *>(watched)->window()->isHidden())
                break;
            if (focusOut)
                focusOut();
            if (!isWindowChange(event))
                runAll(fieldOut);
            // Three depths of leaving: Tab runs focusOut, fieldOut and userOut; a plain setFocus()
            // from code carries OtherFocusReason and stops after fieldOut; another window coming
            // up runs focusOut alone.
            if (!isWindowChange(event) && static_cast<QFocusEvent *>(event)->reason() != Qt::OtherFocusReason)
                runAll(userOut);
            break;
        case QEvent::Hide:
            if (hidden)
                hidden();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // dateBox is the timer's context, so the delayed call is dropped if the box is destroyed
    // first.
    static void putCaretToStart(QWidget *dateBox)
    {
        // After the box's own focus handling, which selects a section.
        QTimer::singleShot(0, dateBox, [dateBox] {
            if (auto *line = dateBox->findChild<QLineEdit *>()) {
                line->deselect();
                line->setCursorPosition(0);
            }
        });
    }

    static bool isWindowChange(QEvent *event)
    {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    }

    // A hook may add hooks; the ones given before it ran are the ones run.
    static void runAll(const std::vector<std::function<void()>> &hooks)
    {
        const auto copy = hooks;
        for (const auto &hook : copy)
            hook();
    }
};

} // namespace

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void onKey(QWidget *widget, int key, Hook hook)
{
    Hooks::of(widget)->keys.insert(key, std::move(hook));
}

void onBareKey(QWidget *widget, int key, Hook hook)
{
    Hooks::of(widget)->bareKeys.insert(key, std::move(hook));
}

// Fills two entries of the keys table, so a later onKey for Key_Return or Key_Enter replaces just
// that half. Each entry has its own copy of the hook and of what it captured by value.
void onEnter(QWidget *widget, Hook hook)
{
    onKey(widget, Qt::Key_Return, hook);
    onKey(widget, Qt::Key_Enter, std::move(hook));
}

void forwardKeys(QWidget *from, std::initializer_list<int> keys, QWidget *to)
{
    for (const int key : keys)
        Hooks::of(from)->forwards.insert(key, to);
}

void onDoubleClick(QWidget *widget, Hook hook)
{
    Hooks::of(widget)->doubleClick = std::move(hook);
}

void onFocusIn(QWidget *widget, std::function<void()> hook)
{
    Hooks::of(widget)->focusIn = std::move(hook);
}

void onFocusOut(QWidget *widget, std::function<void()> hook)
{
    Hooks::of(widget)->focusOut = std::move(hook);
}

void onFieldEntered(QWidget *widget, std::function<void()> hook)
{
    Hooks::of(widget)->fieldIn.push_back(std::move(hook));
}

void onFieldLeft(QWidget *widget, std::function<void()> hook)
{
    Hooks::of(widget)->fieldOut.push_back(std::move(hook));
}

void onHint(QWidget *widget, std::function<QString()> hint)
{
    Hooks::of(widget)->hint = std::move(hint);
}

void clearOnDelete(QComboBox *combo, std::function<void()> before)
{
    onKey(combo, Qt::Key_Delete, [combo, before = std::move(before)] {
        if (before)
            before();
        combo->setCurrentIndex(-1);
        return true;
    });
}

// The hook answers true even with no current item or an empty leaf, so Enter does not reach the
// tree's own handling. A node already open stays open.
void expandOnEnter(QTreeWidget *tree, std::function<void()> leaf)
{
    onEnter(tree, [tree, leaf = std::move(leaf)] {
        QTreeWidgetItem *item = tree->currentItem();
        if (!item)
            return true;
        if (item->childCount() > 0) {
            if (!item->isExpanded())
                item->setExpanded(true);
        } else if (leaf) {
            leaf();
        }
        return true;
    });
}

void caretToStartOnFocus(QWidget *dateBox)
{
    Hooks::of(dateBox)->caretToStart = true;
}

void onPadKey(QWidget *widget, int key, Hook hook)
{
    Hooks::of(widget)->padKeys.insert(key, std::move(hook));
}

void onAnyKey(QWidget *widget, std::function<bool(int key)> hook)
{
    Hooks::of(widget)->anyKey = std::move(hook);
}

void onLeftByUser(QWidget *widget, std::function<void()> hook)
{
    Hooks::of(widget)->userOut.push_back(std::move(hook));
}

void onHidden(QWidget *widget, std::function<void()> hook)
{
    Hooks::of(widget)->hidden = std::move(hook);
}

// Deletes the filters at once, so it must not be called from a running hook of that window. The
// disconnect cuts the connections whose receiver is the window itself; those received by its child
// objects stay.
void dropHooks(QWidget *window)
{
    for (QObject *hooks : window->findChildren<QObject *>(Hooks::kName))
        delete dynamic_cast<Hooks *>(hooks);
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::disconnect(app, nullptr, window, nullptr);
}

} // namespace platform::ui::kit
