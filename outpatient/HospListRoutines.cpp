#include "outpatient/HospListRoutines.h"

#include "core/TUserInfo.h"
#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/kit/ApplyChanges.h"

namespace outpatient {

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

HospListSave SaveHospList(platform::db::ClientDataSet &h, const QString &sentence, bool checkNumber, QVariant *owner)
{
    if (!routines::CheckRight({&TUserInfo::REF_MKB_EDIT, &TUserInfo::DB_UPDATE}))
        return HospListSave::Failed;
    bool duplicate = false;
    const auto check = [&] {
        platform::db::Connection *c = h.GetConnection();
        if (!checkNumber || !c)
            return;
        routines::LockWritesOf(*c, QStringLiteral("HOSPITAL_LIST"));
        // The number as the bound editor shows it.
        emit h.updateRecordRequested();
        const auto found = DuplicateNumberOwner(*c, h.FieldByName(QStringLiteral("LIST_NUMBER")).AsString(),
                                                h.FieldByName(QStringLiteral("ID_HOSPITAL_LIST")).Value());
        if (found) {
            duplicate = true;
            if (owner)
                *owner = *found;
            throw platform::db::Refusal();
        }
    };
    if (platform::ui::kit::applyKeepingTyped(h, sentence, check))
        return HospListSave::Saved;
    return duplicate ? HospListSave::DuplicateNumber : HospListSave::Failed;
}

bool DeleteHospList(platform::db::ClientDataSet &h)
{
    if (!routines::CheckRight({&TUserInfo::REF_MKB_EDIT, &TUserInfo::DB_UPDATE}))
        return false;
    return platform::ui::kit::applyGuarded(h, QStringLiteral("Ошибка при удалении больничного листа"),
                                           [&h] { h.Delete(); });
}

} // namespace outpatient
