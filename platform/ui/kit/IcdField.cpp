/*
 * Lets code boxes be typed in Latin letters whatever the keyboard layout, and looks after the
 * layout around each visit to a box. In IcdField, focus coming in notes the current layout and
 * asks for the Latin one; accepted() ends the visit and gives a layout back. `m_inside` marks the
 * visit, so returns in between neither note nor switch again. Key presses and pasted text are
 * turned by the same conversion. The lighter helpers at the end attach event filters owned by
 * their boxes.
 */
#include "platform/ui/kit/IcdField.h"

#include "platform/text/KeyboardLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace platform::ui::kit {

using platform::text::kLatinLayout;
using platform::text::LatinOfRussianKeys;
using platform::text::RequestedKeyboardLayout;
using platform::text::SwitchKeyboardLayout;

IcdField::IcdField(QLineEdit *code, QLabel *name, bool masked)
    : CodedField(code, name)
{
    if (masked)
        code->setInputMask(kMask);
    // Pasted text; typed keys are turned before the mask sees them.
    QObject::connect(code, &QLineEdit::textEdited, this, [code](const QString &text) {
        const QString latin = LatinOfRussianKeys(text);
        if (latin == text)
            return;
        // setText moves the cursor to the end, so its place is saved first. setText does not emit
        // textEdited, so this handler is not entered again.
        const int at = code->cursorPosition();
        code->setText(latin);
        code->setCursorPosition(at);
    });
}

QString IcdField::StoredCode(const QString &text)
{
    // The second trim matters when a blank stands before the point: "A00 ." loses the point,
    // leaving "A00 ", and then becomes "A00".
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code.trimmed();
}

void IcdField::entering()
{
    // Back from a box, a picker or a refused code: still the same visit.
    if (m_inside)
        return;
    m_inside = true;
    m_noted = RequestedKeyboardLayout();
    if (m_noted != kLatinLayout)
        SwitchKeyboardLayout(409);
}

void IcdField::accepted()
{
    // Makes a repeated call harmless: a Hide after the field was already left must not switch the
    // layout of the next field.
    if (!m_inside)
        return;
    m_inside = false;
    // The noted layout is reduced to two outcomes: none or Latin gives 409, any other gives 419.
    SwitchKeyboardLayout(m_noted.isEmpty() || m_noted == kLatinLayout ? 409 : 419);
}

bool IcdField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Code()) {
        if (event->type() == QEvent::FocusIn) {
            // The visit must begin before the base class sees the event. The FocusOut branch below
            // is needed because the base starts no leaving check while one is busy, so accepted()
            // would not come from there.
            entering();
        } else if (event->type() == QEvent::FocusOut && m_inside && Busy()) {
            // A picker that chose the code moves on to another field: the
            // code is the book's, the visit ends.
            const QWidget *now = QApplication::focusWidget();
            // Qt has already moved the focus when FocusOut arrives, so `now` is the widget taking
            // it. No widget, a child of the box or another window leaves the visit open.
            if (now && now != Code() && !Code()->isAncestorOf(now) && now->window() == Code()->window())
                accepted();
        } else if (event->type() == QEvent::Hide) {
            // The window closing (or the field's panel going) ends the visit.
            accepted();
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString latin = LatinOfRussianKeys(key->text());
            if (latin != key->text()) {
                // Sends a replacement key press carrying the Latin text and swallows the original,
                // so the mask judges the converted character. The replacement passes through this
                // filter as well and goes on once conversion no longer changes it.
                QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, key->modifiers(), latin);
                QApplication::sendEvent(Code(), &typed);
                return true;
            }
        }
    }
    return CodedField::eventFilter(watched, event);
}

namespace {

// The same visit logic for a plain box without a code check: leaving alone ends the visit. The
// filter is a child of its box and dies with it.
class LatinLayoutInside : public QObject
{
public:
    explicit LatinLayoutInside(QLineEdit *box) : QObject(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::FocusIn && !m_inside) {
            m_inside = true;
            m_noted = RequestedKeyboardLayout();
            if (m_noted != kLatinLayout)
                SwitchKeyboardLayout(409);
        } else if ((event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) && m_inside) {
            const QWidget *box = static_cast<QWidget *>(parent());
            // If no widget of the application has the focus, `now` is null and the visit ends; the
            // next FocusIn notes the layout afresh.
            const QWidget *now = QApplication::focusWidget();
            // Another window coming up keeps the visit open.
            if (event->type() == QEvent::FocusOut && now && now->window() != box->window())
                return false;
            m_inside = false;
            SwitchKeyboardLayout(m_noted.isEmpty() || m_noted == kLatinLayout ? 409 : 419);
        }
        return false;
    }

private:
    QString m_noted;
    bool m_inside = false;
};

} // namespace

void latinLayoutWhileFocused(QLineEdit *box)
{
    new LatinLayoutInside(box);
}

void layoutOnEntering(QWidget *box, int layout)
{
    // Keeps no visit state, so coming back from a message box asks for the layout again. The event
    // is never swallowed.
    class AskOnEntering : public QObject
    {
    public:
        AskOnEntering(QWidget *box, int layout) : QObject(box), m_layout(layout) { box->installEventFilter(this); }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == parent() && event->type() == QEvent::FocusIn)
                SwitchKeyboardLayout(m_layout);
            return false;
        }

    private:
        int m_layout;
    };
    new AskOnEntering(box, layout);
}

QString latinOfKeys(const QString &typed)
{
    return LatinOfRussianKeys(typed);
}

void askLayout(int layout)
{
    SwitchKeyboardLayout(layout);
}

} // namespace platform::ui::kit
