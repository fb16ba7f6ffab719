// The branch-clinic routines of the data module: the branch check of the
// main window's activation and the branch marking.
#include "core/TDatamod.h"

#include "platform/db/Errors.h"
#include "platform/db/GuardedWrite.h"

qint64 TDatamod::GetPatientGeneratorValue()
{
    try {
        const QVariant value = SQLConnection1.scalar(QStringLiteral("select * from PATIENT_GET_CURRENT_GEN__ID"));
        return value.isNull() ? -1 : value.toLongLong();
    } catch (const platform::db::Error &e) {
        platform::db::showDatabaseError(QStringLiteral("Ошибка при получении значения генератора"), e);
        return -1;
    }
}

int TDatamod::SetFilialGenerators()
{
    platform::db::Connection &c = SQLConnection1;
    return platform::db::guardedWrite(c, QStringLiteral("Ошибка при установке филиала"),
                                      [&] { c.execute(QStringLiteral("EXECUTE PROCEDURE SET_FILIAL_GENERATORS")); })
               ? 0
               : 1;
}
