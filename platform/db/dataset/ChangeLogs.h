// The change logs of the datasets one transaction applies, kept so that a
// rollback puts them back: an apply inside a transaction empties the log at
// once, and nothing the transaction failed to write may be lost.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <utility>
#include <vector>

namespace platform::db {

class ChangeLogs
{
public:
    // No dataset, or a closed one, has nothing to keep.
    void keep(ClientDataSet *ds)
    {
        if (ds && ds->Active())
            m_saved.push_back({ds, ds->SaveChangeLog()});
    }
    void restore()
    {
        for (auto &[ds, checkpoint] : m_saved)
            if (ds->Active())
                ds->RestoreChangeLog(checkpoint);
    }

private:
    std::vector<std::pair<ClientDataSet *, ClientDataSet::ChangeLogCheckpoint>> m_saved;
};

} // namespace platform::db
