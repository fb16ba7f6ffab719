// The own-clinic insert of the data module.
#include "core/TDatamod.h"

#include "platform/db/GuardedWork.h"
#include "platform/db/GuardedWrite.h"

using platform::db::Field;

// Adds the row being edited in cdsOurHospitals to OUR_HOSPITALS, unless the row with key 0 still
// has code 1, in which case it returns false without a message. The values are read from the
// dataset's current record and bound by position to a single INSERT run under a guard. newKey
// decides both where the key comes from and how a failure is reported.
bool TDatamod::InsertOurHospital(bool newKey)
{
    platform::db::ClientDataSet &h = *cdsOurHospitals;
    // The main clinic still has code 1: nothing may be added. A clone sees
    // the rows of the list without the one being appended.
    platform::db::ClientDataSet rows;
    rows.CloneCursor(h, true);
    if (!rows.Lookup(QStringLiteral("F_ID_OUR_HOSPITALS;F_KOD"), QVariantList{0, 1},
                  QStringLiteral("F_ID_OUR_HOSPITALS"))
             .isNull())
        return false;

    const auto text = [&h](const char *name) {
        const QString v = h.FieldByName(QString::fromLatin1(name)).AsString();
        return QVariant(v);
    };
    // Sends an empty string as NULL, whereas text above stores it as an empty string; the choice
    // is made per column in the list below.
    const auto textOrNull = [&h](const char *name) {
        const QString v = h.FieldByName(QString::fromLatin1(name)).AsString();
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    const auto intOrNull = [&h](const char *name) {
        const Field &f = h.FieldByName(QString::fromLatin1(name));
        return f.IsNull() ? QVariant() : QVariant(f.AsInteger());
    };

    const auto work = [&] {
        // Stays 0 when newKey is false, so the row goes in under the main clinic's key.
        int key = 0;
        if (newKey) {
            StoredProc *gen = storedProc(QStringLiteral("spIDOurHospitals"));
            gen->ExecProc();
            // The generated key is also written to the edited record, so the dataset and the table
            // agree on it.
            key = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            h.FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).SetAsInteger(key);
        }
        // Zero or a negative number counts as not filled in and is stored as NULL.
        const int okpo = h.FieldByName(QStringLiteral("F_OKPO_KOD")).AsInteger();
        platform::db::Params p;
        p.append(key)
            .append(intOrNull("F_KOD"))
            .append(okpo > 0 ? QVariant(okpo) : QVariant())
            .append(textOrNull("F_INN_KOD"))
            .append(textOrNull("F_KPP_KOD"))
            .append(textOrNull("F_REGNUM"))
            .append(text("F_NAME"))
            .append(text("F_FULL_NAME"))
            .append(text("F_ADDRESS_ON_LAWL"))
            .append(text("F_DIRECTOR_NAME"))
            .append(text("F_DIRECTOR_FIO"))
            .append(text("F_ECONOMIC_CHIEF_FIO"))
            .append(0)
            .append(text("F_VID"))
            .append(text("F_SER_R"))
            .append(intOrNull("F_NUM_R"));
        SQLConnection1.execute(
            QStringLiteral("INSERT INTO OUR_HOSPITALS (ID_OUR_HOSPITALS, KOD_HOSPITAL, OKPO_KOD, INN_KOD, "
                           "KPP_KOD, REGNUM, SHORT_NAME, FULL_NAME, ADDRESS_ON_LAWL, DIRECTOR_NAME, "
                           "DIRECTOR_FIO, ECONOMIC_CHIEF_FIO, CURRENT_SELECTED,VID,SER_R,NUM_R)  VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            p);
    };
    if (newKey)
        return platform::db::guardedWrite(SQLConnection1, QStringLiteral("Ошибка при добавлении ЛПУ"), work);
    // Here the error is only turned into false; no caption is passed for a message.
    return !platform::db::runGuarded(SQLConnection1, work);
}
