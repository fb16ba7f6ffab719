#include "platform/ui/data/NullableDateEdit.h"

#include "platform/ui/Messages.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace platform::ui {

namespace {
// The lowest date stands for "empty"; nobody enters it.
const QDate kNullDate(1753, 1, 1);
const QString kTemplate = QStringLiteral("__.__.____");
constexpr QChar kBlank = QLatin1Char('_');

bool isSeparatorPosition(int pos) { return pos == 2 || pos == 5; }
}

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kNullDate);
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setDate(kNullDate);
    // Typed text is ours until it is taken: the spin box neither reads it
    // while it is typed nor jumps between its sections on caret moves.
    setKeyboardTracking(false);
    QObject::disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, this, nullptr);
    connect(this, &QDateEdit::dateChanged, this, [this] {
        m_typing = false;
        emit valueChanged();
    });
}

void NullableDateEdit::setNull() { setDate(minimumDate()); }

QVariant NullableDateEdit::value() const { return isNull() ? QVariant() : QVariant(date()); }

void NullableDateEdit::setValue(const QVariant &v)
{
    const QDate d = v.isValid() && !v.isNull() ? v.toDate() : QDate();
    if (d.isValid() && d > minimumDate())
        setDate(d);
    else
        setNull();
}

void NullableDateEdit::showTyped(int caret)
{
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(m_typed);
    lineEdit()->setCursorPosition(caret);
}

void NullableDateEdit::stopTyping()
{
    m_typing = false;
    // The box shows its value again.
    const QSignalBlocker quiet(this);
    setDate(date());
}

bool NullableDateEdit::typeDigit(QChar digit)
{
    // A selection (the box selects a section when entered) is typed over
    // from its start.
    int caret = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
    if (!m_typing) {
        // From the start or the end, or over the whole text, the date is
        // typed anew.
        const bool fresh = isNull() || lineEdit()->selectedText() == lineEdit()->text() || caret == 0
                           || caret >= lineEdit()->text().size();
        m_typed = fresh ? kTemplate : lineEdit()->text();
        if (m_typed.size() != kTemplate.size())
            m_typed = kTemplate;
        if (fresh)
            caret = 0;
        m_typing = true;
    }
    if (isSeparatorPosition(caret))
        ++caret;
    if (caret >= m_typed.size())
        return false;
    m_typed[caret] = digit;
    ++caret;
    if (isSeparatorPosition(caret))
        ++caret;
    showTyped(caret);
    // A whole date that exists is taken at once; anything else waits.
    if (!m_typed.contains(kBlank)) {
        const QDate d = QDate::fromString(m_typed, QStringLiteral("dd.MM.yyyy"));
        if (d.isValid() && d > minimumDate() && d <= maximumDate()) {
            m_typing = false;
            setDate(d);
            lineEdit()->setCursorPosition(caret);
        }
    }
    return true;
}

void NullableDateEdit::typeSeparator()
{
    int caret = lineEdit()->cursorPosition();
    // One digit of the day or month typed: it is padded with a 0.
    if (caret == 1 || caret == 4) {
        const int start = caret - 1;
        if (m_typed[start + 1] == kBlank) {
            m_typed[start + 1] = m_typed[start];
            m_typed[start] = QLatin1Char('0');
        }
        caret = start + 3;
    } else if (isSeparatorPosition(caret)) {
        ++caret;
    }
    showTyped(caret);
}

void NullableDateEdit::eraseTyped(bool backwards)
{
    int caret = lineEdit()->cursorPosition();
    if (backwards) {
        if (caret == 0)
            return;
        --caret;
        if (isSeparatorPosition(caret))
            --caret;
    } else if (isSeparatorPosition(caret)) {
        ++caret;
    }
    if (caret < 0 || caret >= m_typed.size())
        return;
    m_typed[caret] = kBlank;
    showTyped(caret);
}

bool NullableDateEdit::commitText()
{
    if (!m_typing)
        return true;
    const QString typed = m_typed;
    m_typing = false;
    if (typed == kTemplate) {
        setNull();
        stopTyping();
        return true;
    }
    const QDate d = typed.contains(kBlank) ? QDate() : QDate::fromString(typed, QStringLiteral("dd.MM.yyyy"));
    if (d.isValid() && d > minimumDate() && d <= maximumDate()) {
        setDate(d);
        return true;
    }
    stopTyping();
    QString shown = typed;
    shown.replace(kBlank, QLatin1Char(' '));
    error(QStringLiteral("Некорректное значение даты: ") + shown.trimmed());
    return false;
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    const QString text = event->text();
    if (erase && (lineEdit()->selectedText() == lineEdit()->text() || (isNull() && !m_typing))) {
        m_typing = false;
        setNull();
        return;
    }
    if (plain && text.size() == 1 && text.at(0).isDigit()) {
        typeDigit(text.at(0));
        event->accept();
        return;
    }
    if (m_typing) {
        switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            eraseTyped(event->key() == Qt::Key_Backspace);
            event->accept();
            return;
        case Qt::Key_Left:
            lineEdit()->setCursorPosition(qMax(0, lineEdit()->cursorPosition() - 1));
            event->accept();
            return;
        case Qt::Key_Right:
            lineEdit()->setCursorPosition(qMin(int(m_typed.size()), lineEdit()->cursorPosition() + 1));
            event->accept();
            return;
        case Qt::Key_Home:
            lineEdit()->setCursorPosition(0);
            event->accept();
            return;
        case Qt::Key_End:
            lineEdit()->setCursorPosition(m_typed.size());
            event->accept();
            return;
        case Qt::Key_Escape:
            // What was typed is dropped; the key goes on (a dialog closes).
            stopTyping();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (!commitText()) {
                event->accept();
                return;
            }
            break;
        default:
            if (plain && text.size() == 1 && (text == QLatin1String(".") || text == QLatin1String(",")
                                              || text == QLatin1String("/"))) {
                typeSeparator();
                event->accept();
                return;
            }
            if (plain && text.size() == 1 && text.at(0).isPrint()) {
                event->accept(); // nothing else belongs in a date
                return;
            }
            break;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void NullableDateEdit::focusOutEvent(QFocusEvent *event)
{
    // The calendar taking the focus, or another window of the desktop,
    // leaves the typing where it is: the box still has it when it is back.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commitText();
    QDateEdit::focusOutEvent(event);
}

} // namespace platform::ui
