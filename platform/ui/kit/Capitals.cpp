/*
 * Rewrites a one-letter text in upper case; setText does not emit textEdited, so the handler never
 * re-enters itself.
 */
#include "platform/ui/kit/Capitals.h"

#include <QLineEdit>

namespace platform::ui::kit {

void capitalizeFirstLetter(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        if (text.size() == 1 && text != text.toUpper())
            edit->setText(text.toUpper());
    });
}

} // namespace platform::ui::kit
