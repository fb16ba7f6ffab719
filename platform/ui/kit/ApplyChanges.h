// One way to write a dataset's changes: the window's work on the row (fill
// it, post it) and the apply of the change log run under a guard on the
// dataset's connection (platform::db::runGuarded). A refused row or any
// failure rolls the transaction back, drops the pending row and shows the
// one error text (ErrorText.h) after the operation's sentence.
#pragma once

#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/ui/kit/ErrorText.h"

#include <functional>

namespace platform::ui::kit {

// The apply without its box lives with the dataset (windowless code uses
// it there); the windows reach it here too.
using platform::db::applyChangesOrThrow;
using platform::db::dropPendingRow;

struct ErrorBox
{
    platform::db::ErrorSeparators separators = kBookSeparators;
    QString caption; // empty: the application's title
};

// The apply without its box, for code without windows
// (platform/db/dataset/GuardedApply.h); the windows show its error here.
using platform::db::ApplyResult;
using platform::db::tryApplyGuarded;
using platform::db::tryApplyKeepingTyped;

// Runs `work` (may be empty) and applies the change log; true when all is
// written. On failure: rolled back, pending row dropped, error shown.
bool applyGuarded(platform::db::ClientDataSet &ds, const QString &sentence, const std::function<void()> &work = {},
                  const ErrorBox &box = {});
// The error box of a failed apply (none when it wrote or was refused);
// `result` comes back.
const ApplyResult &showApplyError(const ApplyResult &result, const ErrorBox &box = {});

// applyGuarded for a row typed in a panel (`work` fills it; the row is then
// posted): a refused row comes back as it was typed, in insert or edit,
// found again by `key` when one is named, so the panel stays over it.
bool applyKeepingTyped(platform::db::ClientDataSet &ds, const QString &sentence,
                       const std::function<void()> &work = {}, const ErrorBox &box = {},
                       const QString &key = {});

} // namespace platform::ui::kit
