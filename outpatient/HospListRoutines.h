// The sick-leave documents' writes over FcdsHList: the save with its
// duplicate number test in the write's own transaction, and the delete
// with its right.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace platform::db {
class ClientDataSet;
class Connection;
} // namespace platform::db

namespace outpatient {

// The patient of a stored document numbered `number` (trimmed) other than
// the document `exceptId`, or nothing.
std::optional<QVariant> DuplicateNumberOwner(platform::db::Connection &c, const QString &number,
                                             const QVariant &exceptId);

enum class HospListSave { Saved, DuplicateNumber, Failed };

// Applies the document being added or edited in `h` as
// platform::db::tryApplyKeepingTyped does (a refused one stays as typed),
// with the right REF_MKB_EDIT or DB_UPDATE. With `checkNumber` the number's
// duplicate test runs again in the write's transaction after the documents'
// write lock, so a document another desk stores at the same time under that
// number is seen: DuplicateNumber, nothing written, `owner` its patient.
// Failed: nothing written, `error` the text for the window to show (the
// missing right's, or the failure's under `sentence`). Shows no box.
HospListSave SaveHospList(platform::db::ClientDataSet &h, const QString &sentence, bool checkNumber,
                          QVariant *owner = nullptr, QString *error = nullptr);

// Deletes the current document, with the right REF_MKB_EDIT or DB_UPDATE;
// refused or failed, the text for the window to show comes back. Shows no
// box.
platform::db::ApplyResult DeleteHospList(platform::db::ClientDataSet &h);

} // namespace outpatient
