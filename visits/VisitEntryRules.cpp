/*
 * Runs the statements on VISITS, ZNO and DISEASES that visit entry needs without a window, and
 * works out adulthood from dates alone. Both deletes go through tryGuardedWrite, so a failure
 * reaches the caller as an ApplyResult. The functions share no state and need no order among
 * themselves.
 */
#include "visits/VisitEntryRules.h"

#include "core/TDatamod.h"
#include "platform/db/RowWrite.h"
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
        platform::db::deleteDerived(c, QStringLiteral("ZNO"), QStringLiteral("IDV = ?"), {visitId},
                                    "the oncology rows of a visit deleted with it");
    });
}

platform::db::ApplyResult DeleteUnsavedVisitDiagnoses(TDatamod &dm, int visitId)
{
    platform::db::Connection &c = dm.SQLConnection1;
    return platform::db::tryGuardedWrite(c, QStringLiteral("Ошибка при удалении болезни в БД"), [&] {
        // The id is bound twice: once to pick the diagnoses, once for the subquery that makes the
        // delete match nothing when the visit is stored.
        platform::db::deleteDerived(c, QStringLiteral("DISEASES"),
                                    QStringLiteral("VISIT_ID = ? AND NOT EXISTS (SELECT 1 FROM VISITS WHERE IDV = ?)"),
                                    {visitId, visitId}, "the diagnoses of a new visit that was never stored");
    });
}

bool IsAdultOn(const QDate &birthday, const QDate &onDate)
{
    // A missing date answers false. The comparison below is strict: born on 10 May 2000, a patient
    // is no adult on 10 May 2018 but is one on 11 May.
    if (!birthday.isValid() || !onDate.isValid())
        return false;
    // addYears takes 29 February to 28 February in a common year.
    return birthday < onDate.addYears(-18);
}

} // namespace visits
