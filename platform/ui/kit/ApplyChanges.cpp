#include "platform/ui/kit/ApplyChanges.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/ui/Messages.h"

#include <optional>

namespace platform::ui::kit {

using platform::db::ClientDataSet;
using platform::db::Error;

bool applyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work, const ErrorBox &box)
{
    const auto all = [&] {
        if (work)
            work();
        applyChangesOrThrow(ds);
    };
    // Any exception, not only the database's: its own kind name is shown.
    std::optional<QString> failure;
    const auto guarded = [&] {
        try {
            all();
        } catch (const Error &) {
            throw;
        } catch (const std::exception &e) {
            failure = errorText(sentence, e, box.separators);
            throw;
        }
    };
    const auto report = [&](const Error &e) {
        dropPendingRow(ds);
        platform::ui::error(failure ? *failure : errorText(sentence, e, box.separators),
                            box.caption.isEmpty() ? applicationTitle() : box.caption);
    };
    if (platform::db::Connection *connection = ds.GetConnection())
        return platform::db::runGuarded(*connection, guarded, report);
    try {
        all();
        return true;
    } catch (const std::exception &e) {
        dropPendingRow(ds);
        showError(sentence, e, box.separators, box.caption);
        return false;
    }
}

} // namespace platform::ui::kit
