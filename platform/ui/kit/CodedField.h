// A coded field: a code box with the name of its code in a label beside it.
// F3 and a double click open the window's picker; Enter checks the code and
// moves on; leaving the box checks it too, and a refused code keeps the
// focus in the box. The window supplies the picker and the check.
//
// A check or picker usually shows a window or a box, which takes the focus
// away: that is no leaving (the focus reason says so), and while any coded
// field's check or picker runs no other leaving check starts.
//
// A refused leave for a button clicked with the mouse stops that click: the
// button's command does not run over the refused code.
//
// The focus going to the window's own cancel button (marked with
// markWindowCancel, or the reject button of a button box) is no leaving
// either: the code is not checked when the button is then pressed, and is
// checked as usual when the focus goes on from the button to another field
// instead. Any other button, whatever its caption (a panel's "Отменить"),
// is left to as to a field.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace platform::ui::kit {

// Names the button as its window's own cancel command (the one that drops
// what the window edits): leaving a coded field for it checks nothing.
QAbstractButton *markWindowCancel(QAbstractButton *button);

// For any field checked on leaving: the focus gone from `field` to `to`.
// When `to` is the window's own cancel button, true: nothing is checked now,
// and `leave` runs only should the focus go on from the button to another
// control of the window without the button being pressed.
bool waitAtWindowCancel(QWidget *field, QWidget *to, std::function<void()> leave);

class CodedField : public QObject
{
public:
    // Owned by the code box.
    CodedField(QLineEdit *code, QLabel *name = nullptr);

    QLineEdit *Code() const { return m_code; }
    QLabel *Name() const { return m_name; }

    // F3 (while PickOnF3) and a double click; unset, neither is taken.
    std::function<void()> Pick;
    // The check on Enter (while CheckOnEnter) and on leaving (while
    // CheckOnLeave); false: the code is refused.
    std::function<bool()> Check;
    // Where Enter goes after a passed check; none keeps the focus. Without
    // a check on Enter and without Next, Enter is left to the form (its
    // Enter order): the box is only checked on leaving.
    std::function<QWidget *()> Next;
    bool PickOnF3 = true;
    bool CheckOnEnter = true;
    bool CheckOnLeave = true;

    // Run the window's picker or check under the busy mark.
    void RunPick();
    bool RunCheck();
    // Whether a coded field's check or picker is running now.
    static bool Busy();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The field was left for another of its window's fields, with the code
    // passed by the leaving check (or none asked) or by Enter's check.
    virtual void accepted() {}

private:
    // `to`: the widget taking the focus; `byMouse`: a mouse press gave it.
    void leaving(QWidget *to = nullptr, bool byMouse = false);
    void stopClick(QAbstractButton *button);

    QLineEdit *m_code;
    QLabel *m_name;
    // The button whose press that gave it the focus is not delivered.
    QPointer<QAbstractButton> m_stoppedClick;
};

} // namespace platform::ui::kit
