/*
 * Idle statements sit in one list ordered by last use, and a hash from SQL text to list iterators
 * finds them without a scan. take moves a statement out to its caller and put hands it back,
 * evicting from the front when the list is too long. The hash holds iterators into the list, so an
 * entry must leave both together.
 */
#include "platform/db/StatementCache.h"

#include "platform/db/FbApi.h"

using namespace Firebird;

namespace platform::db {

PreparedStatement::~PreparedStatement()
{
    for (auto &entry : inputs)
        if (entry.second->meta)
            entry.second->meta->release();
    fb::release(inMeta);
    fb::release(outMeta);
    if (stmt) {
        // This wrapper records an error instead of throwing, which a destructor must not do. A
        // successful free also releases the interface, so release is needed only on failure.
        CheckStatusWrapper st(fb::master()->getStatus());
        stmt->free(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            stmt->release();  // the attachment is gone; drop our reference
        st.dispose();
        stmt = nullptr;
    }
}

std::unique_ptr<PreparedStatement> StatementCache::take(const QString &key)
{
    auto found = byKey_.find(key);
    if (found == byKey_.end() || found->empty())
        return nullptr;
    auto it = found->back();
    found->pop_back();
    if (found->empty())
        byKey_.erase(found);
    // Ownership moves out before the node is erased, otherwise the erase would destroy the
    // statement.
    std::unique_ptr<PreparedStatement> p = std::move(*it);
    lru_.erase(it);
    return p;
}

void StatementCache::put(std::unique_ptr<PreparedStatement> p)
{
    auto &same = byKey_[p->key];
    if (int(same.size()) >= kPerText)
        return;  // freed here: enough copies of this text are kept
    lru_.push_back(std::move(p));
    same.push_back(std::prev(lru_.end()));
    while (int(lru_.size()) > kCapacity) {
        auto oldest = lru_.begin();
        auto &list = byKey_[(*oldest)->key];
        list.erase(std::find(list.begin(), list.end(), oldest));
        if (list.empty())
            byKey_.remove((*oldest)->key);
        // The node goes last because its key is still read by the lookups above.
        lru_.erase(oldest);
    }
}

void StatementCache::drop(const QString &key)
{
    auto found = byKey_.find(key);
    if (found == byKey_.end())
        return;
    for (auto it : *found)
        lru_.erase(it);
    byKey_.erase(found);
}

void StatementCache::clear()
{
    for (HeldStatement *s : std::as_const(held_))
        s->dropPrepared();
    byKey_.clear();
    lru_.clear();
    routines_.reset();
}

const QSet<QString> &StatementCache::routineNames(const std::function<QSet<QString>()> &load)
{
    if (!routines_)
        routines_ = load();
    return *routines_;
}

} // namespace platform::db
