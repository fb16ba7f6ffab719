/*
 * Puts the error box on top of the dataset's windowless apply functions: each apply yields a
 * result, showApplyError reports its error, and the caller gets only whether all was written.
 */
#include "platform/ui/kit/ApplyChanges.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"

namespace platform::ui::kit {

using platform::db::ClientDataSet;

bool applyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work, const ErrorBox &box)
{
    return showApplyError(tryApplyGuarded(ds, sentence, work, box.separators), box).written;
}

const ApplyResult &showApplyError(const ApplyResult &result, const ErrorBox &box)
{
    // A refusal carries no error text, so an unwritten result alone opens no box.
    if (!result.written && !result.error.isEmpty())
        platform::ui::error(result.error, box.caption.isEmpty() ? applicationTitle() : box.caption);
    return result;
}

bool applyKeepingTyped(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work,
                       const ErrorBox &box, const QString &key)
{
    return showApplyError(tryApplyKeepingTyped(ds, sentence, work, box.separators, key), box).written;
}

} // namespace platform::ui::kit
