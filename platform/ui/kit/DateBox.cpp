#include "platform/ui/kit/DateBox.h"

#include "platform/ui/kit/Keys.h"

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

} // namespace platform::ui::kit
