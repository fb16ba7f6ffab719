// Changing and deleting own-clinic rows (the insert is in
// DatamodOurHospitals.cpp).
#include "core/TDatamod.h"

#include "platform/db/GuardedWrite.h"

using platform::db::Field;

// Writes the edited clinic row back to OUR_HOSPITALS, or removes a clinic through its stored
// procedure. Both methods take the key from the current record of cdsOurHospitals, so the cursor
// must stand on the intended row when they are called. The database work runs inside guardedWrite,
// whose bool result is returned to the caller.
bool TDatamod::UpdateOurHospital(bool codeChanged)
{
    platform::db::ClientDataSet &h = *cdsOurHospitals;
    const auto text = [&h](const char *name) { return QVariant(h.FieldByName(QString::fromLatin1(name)).AsString()); };
    // An empty string becomes NULL for the columns read this way; those read through text keep the
    // empty string.
    const auto textOrNull = [&h](const char *name) {
        const QString v = h.FieldByName(QString::fromLatin1(name)).AsString();
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    const auto intOrNull = [&h](const char *name) {
        const Field &f = h.FieldByName(QString::fromLatin1(name));
        return f.IsNull() ? QVariant() : QVariant(f.AsInteger());
    };
    const int key = h.FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).AsInteger();
    const QVariant code = intOrNull("F_KOD");

    return platform::db::guardedWrite(SQLConnection1, QStringLiteral("Ошибка при изменении ЛПУ"), [&] {
        // The procedure moves the patients and visits from the stored code,
        // so it runs before the row takes the new one.
        if (codeChanged) {
            // The procedure gets the key and the new code; the old code is still in the table row
            // at this point.
            platform::db::Params p;
            p.append(key).append(code);
            SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE OUR_HOSPITAL_UPD (?, ?)"), p);
        }
        // Only a positive number is stored: 0 or less goes in as NULL.
        const int okpo = h.FieldByName(QStringLiteral("F_OKPO_KOD")).AsInteger();
        // The values are matched to the question marks by order alone, with the key last for the
        // WHERE clause. A column added to the statement needs its append at the same place.
        // CURRENT_SELECTED is not in the list, so an update leaves it as it was.
        platform::db::Params p;
        p.append(code)
            .append(okpo > 0 ? QVariant(okpo) : QVariant())
            .append(textOrNull("F_INN_KOD"))
            .append(textOrNull("F_KPP_KOD"))
            .append(textOrNull("F_REGNUM"))
            .append(text("F_NAME"))
            .append(text("F_FULL_NAME"))
            .append(text("F_ADDRESS_ON_LAWL"))
            .append(text("F_DIRECTOR_NAME"))
            .append(text("F_LPU_FR"))
            .append(text("F_PODR_FR"))
            .append(text("F_OKATO_MP"))
            .append(text("F_FIOOTV"))
            .append(text("F_DOTV"))
            .append(text("F_TELOTV"))
            .append(text("F_EMAILOTV"))
            .append(text("F_DIRECTOR_FIO"))
            .append(text("F_ECONOMIC_CHIEF_FIO"))
            .append(text("F_VID"))
            .append(text("F_SER_R"))
            .append(intOrNull("F_NUM_R"))
            .append(key);
        SQLConnection1.execute(
            QStringLiteral("UPDATE OUR_HOSPITALS SET KOD_HOSPITAL = ?, OKPO_KOD = ?, INN_KOD = ?, KPP_KOD = ?, "
                           "REGNUM = ?, SHORT_NAME = ?, FULL_NAME = ?, ADDRESS_ON_LAWL = ?, DIRECTOR_NAME = ?, "
                           "LPU_FR = ?, PODR_FR = ?, OKATO_MP = ?,  FIOOTV = ?, DOTV = ?, TELOTV = ?, "
                           "EMAILOTV = ?,  DIRECTOR_FIO = ?, ECONOMIC_CHIEF_FIO = ?, VID = ?, SER_R = ?, "
                           "NUM_R = ?  WHERE ID_OUR_HOSPITALS = ?"),
            p);
    });
}

bool TDatamod::DeleteOurHospital()
{
    // Key 0 belongs to the main clinic, so the check below returns false for it before any
    // statement runs and without a message.
    const int key = cdsOurHospitals->FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).AsInteger();
    // The main clinic receives the others' patients: it is never deleted.
    if (key < 1)
        return false;
    return platform::db::guardedWrite(SQLConnection1, QStringLiteral("Ошибка при удалении ЛПУ"), [&] {
        platform::db::Params p;
        p.append(key);
        SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE OUR_HOSPITAL_DEL (?)"), p);
    });
}
