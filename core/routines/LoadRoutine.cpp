/*
 * Holds the list of registered loads and runs one: read, check, store, commit. Standard exceptions
 * from the read and the store become a LoadOutcome. A file its read refuses never opens a
 * transaction, and since the store may add refusals of its own, the same check is made again
 * before the commit.
 */
#include "core/routines/LoadRoutine.h"

#include "core/ExceptionText.h"
#include "platform/db/Transaction.h"

#include <stdexcept>

namespace {

// The static is built on the first call, so loads registered from namespace-scope constants find
// the list ready whatever order the source files initialise in.
std::vector<const Load *> &loadList()
{
    static std::vector<const Load *> list;
    return list;
}

} // namespace

const Load &registerLoad(Load load)
{
    for (const Load *known : loadList())
        if (known->name == load.name)
            throw std::logic_error("a load registered twice: " + load.name.toStdString());
    // Kept for the program's life: the list hands out pointers to it.
    const Load *kept = new Load(std::move(load));
    loadList().push_back(kept);
    return *kept;
}

const std::vector<const Load *> &registeredLoads()
{
    return loadList();
}

LoadOutcome runLoad(const Load &load, platform::db::Connection &connection, const QString &path,
                    const LoadContext &context)
{
    std::unique_ptr<LoadFile> file;
    try {
        file = load.read(path, context);
    } catch (const std::exception &e) {
        LoadRefusals broken;
        broken.unreadable(ExceptionMessage(e));
        return {LoadOutcome::Result::Refused, broken.message(load.lead)};
    }
    if (file->refusals.keepOld())
        return {LoadOutcome::Result::Refused, file->refusals.message(load.lead)};
    const auto undone = [&] {
        try {
            file->afterRollback(connection);
        } catch (const std::exception &) {
            // The load says its own failure to put things right.
        }
    };
    try {
        const platform::db::LongWrite longWrite;
        platform::db::OwnTransaction own(connection);
        file->store(connection);
        if (file->refusals.keepOld()) {
            own.rollback();
            undone();
            return {LoadOutcome::Result::Refused, file->refusals.message(load.lead)};
        }
        own.commit();
    } catch (const std::exception &e) {
        // Unwinding has already destroyed `own` and `longWrite` when this handler runs, so the
        // load's afterRollback works after the transaction's scope has ended.
        undone();
        return {LoadOutcome::Result::Failed, ExceptionMessage(e), ExceptionKindName(e)};
    }
    try {
        file->afterCommit(connection);
    } catch (const std::exception &) {
        // The rows are stored; what comes after only tidies.
    }
    return {LoadOutcome::Result::Loaded, {}};
}
