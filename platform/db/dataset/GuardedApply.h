// A dataset's changes written under a guard, for code without windows (the
// routines): the work on the row and the apply of the change log run in a
// guarded transaction on the dataset's connection; a failure is rolled back,
// the pending row dropped, and its text comes back for the window to show
// (the kit's applyGuarded shows it itself).
#pragma once

#include "platform/db/GuardedWork.h"

#include <QString>

#include <functional>

namespace platform::db {

class ClientDataSet;

// What a guarded apply came to: written, or the text the error box would
// show. A refusal by the write's own check (platform::db::Refusal) has no
// text: its caller says why.
struct ApplyResult
{
    bool written = false;
    QString error;
    explicit operator bool() const { return written; }
};

// runGuarded on `connection`; on failure the text the error box would show
// (sentence, kind, message) comes back instead of being shown.
ApplyResult tryGuardedWrite(Connection &connection, const QString &sentence, const std::function<void()> &work,
                            const ErrorSeparators &separators = {});

// Runs `work` (may be empty) and applies the change log; on failure rolled
// back, pending row dropped, the error's text returned.
ApplyResult tryApplyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work = {},
                            const ErrorSeparators &separators = kBookSeparators);

// tryApplyGuarded for a row typed in a panel (`work` fills it; the row is
// then posted): a refused row comes back as it was typed, in insert or edit,
// found again by `key` when one is named, so the panel stays over it.
ApplyResult tryApplyKeepingTyped(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work = {},
                                 const ErrorSeparators &separators = kBookSeparators, const QString &key = {});

} // namespace platform::db
