// One way to write a dataset's changes: the window's work on the row (fill
// it, post it) and the apply of the change log run under a guard on the
// dataset's connection (platform::db::runGuarded). A refused row or any
// failure rolls the transaction back, drops the pending row and shows the
// one error text (ErrorText.h) after the operation's sentence.
#pragma once

#include "platform/ui/kit/ErrorText.h"

#include <functional>

namespace platform::db { class ClientDataSet; }

namespace platform::ui::kit {

// ApplyUpdates without an error limit; the first refused row is thrown as
// the database layer's error.
void applyChangesOrThrow(platform::db::ClientDataSet &ds);
// Drops the row being edited or inserted, else the changes not applied.
void dropPendingRow(platform::db::ClientDataSet &ds);

struct ErrorBox
{
    platform::db::ErrorSeparators separators = kBookSeparators;
    QString caption; // empty: the application's title
};

// Runs `work` (may be empty) and applies the change log; true when all is
// written. On failure: rolled back, pending row dropped, error shown.
bool applyGuarded(platform::db::ClientDataSet &ds, const QString &sentence, const std::function<void()> &work = {},
                  const ErrorBox &box = {});

} // namespace platform::ui::kit
