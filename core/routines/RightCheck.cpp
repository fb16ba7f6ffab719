#include "core/routines/RightCheck.h"

#include "core/qelCommon.h"

namespace routines {

const QString &NoRightText()
{
    static const QString text = QStringLiteral("Недостаточно прав");
    return text;
}

bool HoldsRight(std::initializer_list<UserRight> rights)
{
    for (const UserRight right : rights)
        if (CurrentUser.*right)
            return true;
    return false;
}

} // namespace routines
