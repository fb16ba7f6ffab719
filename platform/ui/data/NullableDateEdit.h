#pragma once
// A date edit that can be empty: NULL shows as blank; Delete or Backspace
// over the whole text empties it. Dates read and written as "DD.MM.YYYY".
//
// Typing works like the old masked date boxes: digits fill "__.__.____"
// from the caret (anew when the box is empty, wholly selected or the caret
// at its end), the points are skipped, a point after one digit pads the day
// or month with a 0. A part (day, month, year) begun is typed anew and the
// others kept: typing from the start of a box just entered, or over the
// selected day, changes the day only. A complete valid date is taken at
// once (a refusal of the typing that goes on from it puts back the value
// the typing began at), a complete impossible one refused once its year is
// typed ("Некорректное значение даты" and the typed text) and left as typed. Leaving the box, Enter or commitText() takes what was
// typed; an impossible or incomplete date is refused, the box keeping its
// previous value: Enter, or commitText() on a date refused as it was typed,
// leaves the typed text to be corrected; leaving the box shows the value
// again. Another date is never put in its place.

#include <QDateEdit>
#include <QVariant>

namespace platform::ui {

class NullableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    bool isNull() const { return date() == minimumDate(); }
    void setNull();
    QVariant value() const;              // QDate, or NULL
    void setValue(const QVariant &v);    // NULL or an invalid date empties it

    // True while typed text waits to be taken.
    bool isTyping() const { return m_typing; }
    // Takes what was typed; false (after the message) when it is refused.
    bool commitText();

signals:
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void startTyping(int caret);
    void rememberValueBeforeTyping();
    void putBackValueBeforeTyping();
    bool typeDigit(QChar digit);
    void typeSeparator();
    void eraseTyped(bool backwards);
    void showTyped(int caret);
    void stopTyping();
    enum class Commit { Asked, Enter, Leave };
    bool commitText(Commit how);
    void refuse(const QString &typed);

    bool m_typing = false;
    QString m_typed; // "DD.MM.YYYY" with '_' for what is still missing
    QString m_refused; // the whole impossible date refused while typed
    // A part typed over the date shown is taken at once; the typing that
    // goes on from it and is refused puts back the value it began at.
    bool m_takenWhileTyping = false;
    QVariant m_beforeTyping;
};

} // namespace platform::ui
