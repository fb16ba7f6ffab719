/*
 * Builds the date and time controls of the windows and turns dates into text. Each factory parents
 * its widget to the caller's, so Qt deletes them together, and a null name leaves the widget
 * unnamed.
 */
#include "platform/ui/kit/DateBox.h"

#include "platform/ui/kit/Keys.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace platform::ui::kit {

DateBox *dateBox(QWidget *parent, const char *name, const QDate &date)
{
    auto *box = new DateBox(parent);
    if (name)
        box->setObjectName(QString::fromLatin1(name));
    if (date.isValid())
        box->setDate(date);
    caretToStartOnFocus(box);
    return box;
}

void keepDateSet(DateBox *box)
{
    // `last` is kept inside the mutable lambda and starts from the value the box has now. A box
    // still empty at this point therefore stays empty until it gets its first valid date.
    QObject::connect(box, &DateBox::valueChanged, box, [box, last = box->value().toDate()]() mutable {
        if (!box->isNull())
            last = box->date();
        else if (last.isValid())
            box->setDate(last);
    });
}

QDateEdit *longDatePicker(QWidget *parent, const char *name, const QDate &date)
{
    auto *picker = new QDateEdit(date, parent);
    if (name)
        picker->setObjectName(QString::fromLatin1(name));
    picker->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    picker->setCalendarPopup(true);
    return picker;
}

QString dateText(const QVariant &date)
{
    // A value that converts to no valid date gives the empty text, just like null.
    const QDate d = date.isNull() ? QDate() : date.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QTimeEdit *timeBox(QWidget *parent, const char *name)
{
    auto *box = new QTimeEdit(parent);
    if (name)
        box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("HH:mm"));
    return box;
}

} // namespace platform::ui::kit
