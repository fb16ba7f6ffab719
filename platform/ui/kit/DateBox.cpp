#include "platform/ui/kit/DateBox.h"

#include "platform/ui/kit/Keys.h"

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

QString dateText(const QVariant &date)
{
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
