#include "visits/VisitEntryRules.h"

#include "core/TDatamod.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/GuardedApply.h"

namespace visits {

QDate FirstCaseVisitDate(TDatamod &dm, int patientId, int handle)
{
    const platform::db::QueryResult r = dm.SQLConnection1.query(
        QStringLiteral("select DATE_VISIT from VISITS where PATIENT_ID = ? and HANDLE_ID = ? order by DATE_VISIT"),
        {patientId, handle});
    return r.rows.isEmpty() ? QDate() : r.value(0, QStringLiteral("DATE_VISIT")).toDate();
}

platform::db::ApplyResult DeleteVisitOncologyRows(TDatamod &dm, int visitId)
{
    platform::db::Connection &c = dm.SQLConnection1;
    return platform::db::tryGuardedWrite(c, QStringLiteral("Ошибка при удалении посещения в БД"), [&] {
        c.execute(QStringLiteral("delete from ZNO T1 where T1.IDV = ?"), {visitId});
    });
}

platform::db::ApplyResult DeleteUnsavedVisitDiagnoses(TDatamod &dm, int visitId)
{
    platform::db::Connection &c = dm.SQLConnection1;
    return platform::db::tryGuardedWrite(c, QStringLiteral("Ошибка при удалении болезни в БД"), [&] {
        c.execute(QStringLiteral("DELETE FROM DISEASES WHERE VISIT_ID = ? AND NOT EXISTS "
                                 "(SELECT 1 FROM VISITS WHERE IDV = ?)"),
                  {visitId, visitId});
    });
}

bool IsAdultOn(const QDate &birthday, const QDate &onDate)
{
    if (!birthday.isValid() || !onDate.isValid())
        return false;
    // addYears takes 29 February to 28 February in a common year.
    return birthday < onDate.addYears(-18);
}

} // namespace visits
