// A second workstation on a connection of its own to the test's main
// database, caught in the middle of a save: it runs the save's first part
// (its lock, its row) in a transaction it keeps open, and commits that
// from a thread of its own a moment later, while this desk's save runs and
// has to wait for it.
#pragma once

#include "platform/db/Connection.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace core::testing {

class OtherDesk
{
public:
    explicit OtherDesk(const platform::db::ConnectionParams &params) { m_connection.connect(params); }
    ~OtherDesk()
    {
        if (m_commit.valid())
            m_commit.wait();
        m_connection.disconnect();
    }

    // Starts the transaction and runs `work` in it, uncommitted.
    void midSave(const std::function<void(platform::db::Connection &)> &work)
    {
        m_connection.startTransaction();
        work(m_connection);
    }
    // Commits after a pause from another thread: a save started now on this
    // desk finds what the other desk locked still held.
    void commitSoon()
    {
        m_commit = std::async(std::launch::async, [this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_connection.commit();
        });
    }
    // Waits for the commit; its failure is thrown here.
    void finish()
    {
        if (m_commit.valid())
            m_commit.get();
    }

private:
    platform::db::Connection m_connection{QStringLiteral("OTHER_DESK")};
    std::future<void> m_commit;
};

} // namespace core::testing
