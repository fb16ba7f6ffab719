/*
 * Saves and deletes sick-leave records, both only for a user who holds the required rights, and
 * finds the owner of a number already in use. The number check is handed to the apply as a
 * callback, which stops the save by throwing; a flag kept outside the callback lets the caller
 * tell a duplicate from any other failure.
 */
#include "outpatient/HospListRoutines.h"

#include "core/TUserInfo.h"
#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/ClientDataSet.h"

namespace outpatient {

// An empty optional means no other record has the number. A null value inside a filled one still
// means a duplicate, just without a patient.
std::optional<QVariant> DuplicateNumberOwner(platform::db::Connection &c, const QString &number,
                                             const QVariant &exceptId)
{
    const auto other = c.query(
        QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM HOSPITAL_LIST WHERE LIST_NUMBER = ? AND ID_HOSPITAL_LIST <> ?"),
        {number.trimmed(), exceptId});
    if (other.rows.isEmpty())
        return std::nullopt;
    return other.rows.first().value(0);
}

namespace {

bool mayWrite()
{
    return routines::HoldsRight({&TUserInfo::REF_MKB_EDIT, &TUserInfo::DB_UPDATE});
}

} // namespace

HospListSave SaveHospList(platform::db::ClientDataSet &h, const QString &sentence, bool checkNumber, QVariant *owner,
                          QString *error)
{
    if (!mayWrite()) {
        if (error)
            *error = routines::NoRightText();
        return HospListSave::Failed;
    }
    bool duplicate = false;
    const auto check = [&] {
        platform::db::Connection *c = h.GetConnection();
        if (!checkNumber || !c)
            return;
        // Locked before the lookup, so the search for the number does not run ahead of the lock.
        routines::LockWritesOf(*c, QStringLiteral("HOSPITAL_LIST"));
        // The number as the bound editor shows it.
        emit h.updateRecordRequested();
        const auto found = DuplicateNumberOwner(*c, h.FieldByName(QStringLiteral("LIST_NUMBER")).AsString(),
                                                h.FieldByName(QStringLiteral("ID_HOSPITAL_LIST")).Value());
        // The flag and the owner must be set before the throw, as they are what carries the
        // finding out of the callback.
        if (found) {
            duplicate = true;
            if (owner)
                *owner = *found;
            throw platform::db::Refusal();
        }
    };
    const platform::db::ApplyResult result = platform::db::tryApplyKeepingTyped(h, sentence, check);
    if (result)
        return HospListSave::Saved;
    if (error)
        *error = result.error;
    return duplicate ? HospListSave::DuplicateNumber : HospListSave::Failed;
}

platform::db::ApplyResult DeleteHospList(platform::db::ClientDataSet &h)
{
    // Checked before the guarded apply, so without the right the record is not even deleted from
    // the dataset.
    if (!mayWrite())
        return {false, routines::NoRightText()};
    return platform::db::tryApplyGuarded(h, QStringLiteral("Ошибка при удалении больничного листа"),
                                         [&h] { h.Delete(); });
}

} // namespace outpatient
