/*
 * Fetches the text of a named VisitsFM control through the UI kit, passing `hint` along.
 */
#include "visits/VisitEditorText.h"

#include "platform/ui/kit/Forms.h"
#include "visits/TVisitsFM.h"

namespace visits {

QString VisitEditorText(const QString &control, bool hint)
{
    return platform::ui::kit::controlText(VisitsFM, control, hint);
}

} // namespace visits
