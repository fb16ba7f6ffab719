#include "platform/ui/data/NullableDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace platform::ui {

namespace {
// The lowest date stands for "empty"; nobody enters it.
const QDate kNullDate(1753, 1, 1);
}

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kNullDate);
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setDate(kNullDate);
    connect(this, &QDateEdit::dateChanged, this, &NullableDateEdit::valueChanged);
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

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (erase && (lineEdit()->selectedText() == lineEdit()->text() || isNull())) {
        setNull();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace platform::ui
