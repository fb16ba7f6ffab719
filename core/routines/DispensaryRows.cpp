/*
 * Tests the stored DISPENSARY rows for an open one of the same patient and code.
 */
#include "core/routines/DispensaryRows.h"

#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"

namespace routines {

const QString &OpenDispensaryRowExistsText()
{
    static const QString text = QStringLiteral("Данный пациент уже состоит на учете с таким диагнозом");
    return text;
}

bool OpenDispensaryRowStored(platform::db::Connection &c, int patientId, const QString &mkb, int exceptId)
{
    // Must come before the SELECT: tested without the lock, two desks could both find no open row
    // and both add one.
    LockPatientRules(c, patientId);
    return !c.scalar(QStringLiteral("SELECT FIRST 1 ID FROM DISPENSARY WHERE IDP = ? AND MKB = ? "
                                    "AND DATE_END IS NULL AND ID <> ?"),
                     {patientId, mkb, exceptId})
                .isNull();
}

} // namespace routines
