#include "platform/ui/data/NullableDateEdit.h"

#include "platform/ui/Messages.h"
#include "platform/ui/WindowCancel.h"

#include <QApplication>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

namespace platform::ui {

namespace {
// The lowest date stands for "empty"; nobody enters it.
const QDate kNullDate(1753, 1, 1);
const QString kTemplate = QStringLiteral("__.__.____");
constexpr QChar kBlank = QLatin1Char('_');

bool isSeparatorPosition(int pos) { return pos == 2 || pos == 5; }
bool isSeparator(const QString &text)
{
    return text == QLatin1String(".") || text == QLatin1String(",") || text == QLatin1String("/");
}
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
    // The spin box's validator would "correct" an impossible day (31.02 to
    // 29.02): the typed text is shown past it.
    const QValidator *validator = lineEdit()->validator();
    lineEdit()->setValidator(nullptr);
    lineEdit()->setText(m_typed);
    lineEdit()->setValidator(validator);
    lineEdit()->setCursorPosition(caret);
}

void NullableDateEdit::stopTyping()
{
    m_typing = false;
    // The box shows its value again.
    const QSignalBlocker quiet(this);
    setDate(date());
}

void NullableDateEdit::startTyping(int caret)
{
    // Into an empty box, over the whole text or from the end, the date is
    // typed anew; elsewhere over the date shown: from the start (where a box
    // just entered has its caret) the day typed changes the day only.
    const bool whole = lineEdit()->selectedText() == lineEdit()->text();
    const bool part = lineEdit()->hasSelectedText() && !whole;
    const bool fresh = isNull() || whole || (!part && caret >= lineEdit()->text().size());
    m_typed = fresh ? kTemplate : lineEdit()->text();
    if (m_typed.size() != kTemplate.size())
        m_typed = kTemplate;
    m_typing = true;
}

bool NullableDateEdit::typeDigit(QChar digit)
{
    // A selection is typed over from its start.
    int caret = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
    if (!m_typing) {
        rememberValueBeforeTyping();
        startTyping(caret);
        if (m_typed == kTemplate)
            caret = 0;
    }
    if (isSeparatorPosition(caret))
        ++caret;
    if (caret >= m_typed.size())
        return false;
    // A part begun is typed anew, the other parts kept: the day typed over
    // the day changes the day only.
    if (const int end = caret == 0 ? 2 : caret == 3 ? 5 : caret == 6 ? 10 : 0; end > 0)
        for (int i = caret; i < end; ++i)
            m_typed[i] = kBlank;
    m_typed[caret] = digit;
    ++caret;
    if (isSeparatorPosition(caret))
        ++caret;
    showTyped(caret);
    // A whole date that exists is taken at once; one that does not is
    // refused once its year is typed and stays as typed, to be corrected.
    // Before that (a day typed over the date shown, the month to follow) it
    // waits for the rest.
    if (!m_typed.contains(kBlank)) {
        const QDate d = QDate::fromString(m_typed, QStringLiteral("dd.MM.yyyy"));
        if (d.isValid() && d > minimumDate() && d <= maximumDate()) {
            m_typing = false;
            setDate(d);
            m_takenWhileTyping = true;
            lineEdit()->setCursorPosition(caret);
        } else if (caret >= m_typed.size() && m_typed != m_refused) {
            // Once for the same text: a part typed anew may come back to it.
            m_refused = m_typed;
            refuse(m_typed);
        }
    }
    return true;
}

void NullableDateEdit::rememberValueBeforeTyping()
{
    // Typing that goes on past a part taken at once still began at the
    // value the box had before it.
    if (!m_takenWhileTyping)
        m_beforeTyping = value();
}

void NullableDateEdit::putBackValueBeforeTyping()
{
    // A refused or dropped typing takes nothing: not the part taken at once
    // on the way to it either.
    if (m_takenWhileTyping && value() != m_beforeTyping)
        setValue(m_beforeTyping);
    m_takenWhileTyping = false;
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

void NullableDateEdit::refuse(const QString &typed)
{
    QString shown = typed;
    shown.replace(kBlank, QLatin1Char(' '));
    error(QStringLiteral("Некорректное значение даты: ") + shown.trimmed());
}

bool NullableDateEdit::commitText()
{
    return commitText(Commit::Asked);
}

bool NullableDateEdit::commitText(Commit how)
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
        m_takenWhileTyping = false;
        setDate(d);
        return true;
    }
    const bool toldAlready = typed == m_refused;
    if (how == Commit::Asked && toldAlready) {
        // Refused as it was typed: it stays there to be corrected.
        m_typing = true;
        showTyped(lineEdit()->cursorPosition());
        return false;
    }
    m_refused.clear();
    if (how == Commit::Enter) {
        // Still being typed: the text stays for the user to correct.
        m_typing = true;
        const int caret = lineEdit()->cursorPosition();
        showTyped(caret);
        refuse(typed);
        return false;
    }
    putBackValueBeforeTyping();
    stopTyping();
    // Leaving the box right after the refusal shown while typing: once is enough.
    if (how != Commit::Leave || !toldAlready)
        refuse(typed);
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
    // A point after a part typed over the date shown (which took it) goes
    // on to the next part.
    if (plain && !m_typing && !isNull() && isSeparator(text)) {
        rememberValueBeforeTyping();
        startTyping(lineEdit()->cursorPosition());
        typeSeparator();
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
            putBackValueBeforeTyping();
            stopTyping();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (!commitText(Commit::Enter)) {
                event->accept();
                return;
            }
            break;
        default:
            if (plain && isSeparator(text)) {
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
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        // Gone to the window's own cancel: a refusal now would take the
        // click. Pressed, the button drops the typing; left for another
        // field, the typing is taken then.
        const auto drop = [this] {
            if (!m_typing)
                return;
            m_refused.clear();
            putBackValueBeforeTyping();
            stopTyping();
        };
        // Posted: the window's own check of the box, run for the same move,
        // takes the typing itself first (one refusal, not two).
        const auto take = [this] {
            QTimer::singleShot(0, this, [this] {
                if (!m_typing || hasFocus())
                    return;
                commitText(Commit::Leave);
                m_takenWhileTyping = false;
            });
        };
        if (m_typing && waitAtWindowCancel(this, QApplication::focusWidget(), "date", take, {drop, {}})) {
            const int caret = lineEdit()->cursorPosition();
            QDateEdit::focusOutEvent(event);
            // The spin box showed its value again over the typing.
            showTyped(caret);
            return;
        }
        commitText(Commit::Leave);
        m_takenWhileTyping = false;
    }
    QDateEdit::focusOutEvent(event);
}

} // namespace platform::ui
