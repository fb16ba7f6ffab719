/*
 * Puts an OK/Cancel question together and shows it through messages(); an answer other than Ok
 * counts as a refusal.
 */
#include "platform/ui/kit/Questions.h"

namespace platform::ui::kit {

bool askOkCancel(const QString &text, MessageButton defaultButton)
{
    Message m;
    m.caption = kConfirmCaption;
    m.text = text;
    m.icon = MessageIcon::Question;
    m.buttons = MessageButton::Ok | MessageButton::Cancel;
    m.defaultButton = defaultButton;
    return messages().show(m) == MessageButton::Ok;
}

} // namespace platform::ui::kit
