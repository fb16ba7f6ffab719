// The insured list's bulk registration: every person of full.dbf whose
// policy no patient holds is inserted into PATIENT, in one transaction.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace platform::db { class Connection; }
namespace platform::dbf { class DbfTable; }

namespace registers {

// The update date the bulk registration marks its patients with.
QDate BulkRegistrationUpdateDate();

struct BulkRegistrationOutcome
{
    int inserted = 0;
    int skipped = 0;  // policies already held
    // The error's message; the transaction was then rolled back and
    // nothing stays inserted.
    std::optional<QString> error;
};

struct BulkRegistrationHost
{
    // After each record of the list: records done, records in the file.
    std::function<void(int done, int total)> progress;
    // At every 10000th inserted patient: the running total.
    std::function<void(int inserted)> tenThousands;
};

// Walks the open table from its first record. Runs in a transaction of its
// own (the caller has none open): committed at the end, rolled back on the
// first error.
BulkRegistrationOutcome BulkRegisterFullList(platform::db::Connection &connection, platform::dbf::DbfTable &table,
                                             const BulkRegistrationHost &host = {});

} // namespace registers
