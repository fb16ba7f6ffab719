// Own clinics: adding, changing and deleting OUR_HOSPITALS rows, the branch
// marking of the generators, and the save of the user's initial values.
#include "core/routines/ClinicRoutines.h"

#include "core/TDatamod.h"

#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"

#include <optional>
#include <utility>

using platform::db::ApplyResult;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Field;

namespace {

// The clinic's text columns the panel edits, with the list's fields.
constexpr std::pair<const char *, const char *> kClinicTexts[] = {
    {"SHORT_NAME", "F_NAME"},           {"FULL_NAME", "F_FULL_NAME"},   {"ADDRESS_ON_LAWL", "F_ADDRESS_ON_LAWL"},
    {"DIRECTOR_NAME", "F_DIRECTOR_NAME"}, {"LPU_FR", "F_LPU_FR"},       {"PODR_FR", "F_PODR_FR"},
    {"OKATO_MP", "F_OKATO_MP"},         {"FIOOTV", "F_FIOOTV"},         {"DOTV", "F_DOTV"},
    {"TELOTV", "F_TELOTV"},             {"EMAILOTV", "F_EMAILOTV"},     {"DIRECTOR_FIO", "F_DIRECTOR_FIO"},
    {"ECONOMIC_CHIEF_FIO", "F_ECONOMIC_CHIEF_FIO"}, {"VID", "F_VID"}, {"SER_R", "F_SER_R"}};

} // namespace

// The refusal is decided before any transaction starts. After that one lambda does the writing for
// both cases, and only the way a failure is reported depends on newKey.
ApplyResult ClinicRoutines::InsertOurHospital(bool newKey)
{
    platform::db::ClientDataSet &h = *m_dm.cdsOurHospitals;
    // The main clinic still has code 1: nothing may be added. A clone sees
    // the rows of the list without the one being appended.
    platform::db::ClientDataSet rows;
    rows.CloneCursor(h, true);
    // Key and code must both match: a row with key 0 and code 5 does not block the insert, a row
    // with key 0 and code 1 does.
    if (!rows.Lookup(QStringLiteral("F_ID_OUR_HOSPITALS;F_KOD"), QVariantList{0, 1},
                  QStringLiteral("F_ID_OUR_HOSPITALS"))
             .isNull())
        return {};

    // Binds an empty text as an empty string, while textOrNull below turns it into NULL.
    // UpdateOurHospital splits the same fields the same way, so a column that moves from one
    // helper to the other has to move in both methods.
    const auto text = [&h](const char *name) {
        const QString v = h.FieldByName(QString::fromLatin1(name)).AsString();
        return QVariant(v);
    };
    const auto textOrNull = [&h](const char *name) {
        const QString v = h.FieldByName(QString::fromLatin1(name)).AsString();
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    // The null test is on the field and not on the number, so an entered 0 is written as 0 and
    // only a blank field becomes NULL.
    const auto intOrNull = [&h](const char *name) {
        const Field &f = h.FieldByName(QString::fromLatin1(name));
        return f.IsNull() ? QVariant() : QVariant(f.AsInteger());
    };

    const auto work = [&] {
        // Stays 0, the main clinic's key, unless a new key is asked for.
        int key = 0;
        if (newKey) {
            // The key is drawn first because the INSERT needs it as its first value. It also goes
            // into the list's row, which otherwise would not carry the key of the stored one.
            StoredProc *gen = m_dm.storedProc(QStringLiteral("spIDOurHospitals"));
            gen->ExecProc();
            key = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            h.FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).SetAsInteger(key);
        }
        // Zero and negative numbers count as not filled in: 0 is written as NULL, 12345 as 12345.
        const int okpo = h.FieldByName(QStringLiteral("F_OKPO_KOD")).AsInteger();
        // Values are bound by position, so this order must follow the column list of the INSERT
        // below: sixteen columns, sixteen values. The constant 0 is the thirteenth,
        // CURRENT_SELECTED, so a new clinic is stored as not selected.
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
        m_dm.SQLConnection1.execute(
            QStringLiteral("INSERT INTO OUR_HOSPITALS (ID_OUR_HOSPITALS, KOD_HOSPITAL, OKPO_KOD, INN_KOD, "
                           "KPP_KOD, REGNUM, SHORT_NAME, FULL_NAME, ADDRESS_ON_LAWL, DIRECTOR_NAME, "
                           "DIRECTOR_FIO, ECONOMIC_CHIEF_FIO, CURRENT_SELECTED,VID,SER_R,NUM_R)  VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            p);
    };
    // Only this branch supplies a failure text. The other turns runGuarded's answer round, since
    // that is true on failure, and leaves the text empty.
    if (newKey)
        return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении ЛПУ"), work);
    return {!platform::db::runGuarded(m_dm.SQLConnection1, work), QString()};
}

// Runs while the list's row is still in edit: the new values come from the fields and the ones to
// compare with from their OldValue. Whether the code changed is the caller's word; it is not
// worked out here, and it decides only whether the procedure runs, as KOD_HOSPITAL is part of the
// row write either way.
ApplyResult ClinicRoutines::UpdateOurHospital(bool codeChanged)
{
    platform::db::ClientDataSet &h = *m_dm.cdsOurHospitals;
    const auto text = [&h](const char *name) { return QVariant(h.FieldByName(QString::fromLatin1(name)).AsString()); };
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

    return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении ЛПУ"), [&] {
        // The procedure moves the patients and visits from the stored code,
        // so it runs before the row takes the new one.
        if (codeChanged) {
            // The key names the clinic and the second value is its new code. Both statements
            // belong to one guarded write, so a failed row write does not leave the patients moved
            // to a code the clinic does not have.
            platform::db::Params p;
            p.append(key).append(code);
            m_dm.SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE OUR_HOSPITAL_UPD (?, ?)"), p);
        }
        // Every column the clinic's panel edits, compared with the row as
        // the list read it (the row is still being edited: its OldValue).
        const auto read = [&h](const char *name) { return h.FieldByName(QString::fromLatin1(name)).OldValue(); };
        // The same rule as on insert: a number that is not positive clears the column to NULL.
        const int okpo = h.FieldByName(QStringLiteral("F_OKPO_KOD")).AsInteger();
        platform::db::EditedRow row(QStringLiteral("OUR_HOSPITALS"));
        // Each set() takes the column, its new value and the value the list read. Passing the new
        // value in both places would lose the comparison with the stored row.
        row.key(QStringLiteral("ID_OUR_HOSPITALS"), key)
            .set(QStringLiteral("KOD_HOSPITAL"), code, read("F_KOD"))
            .set(QStringLiteral("OKPO_KOD"), okpo > 0 ? QVariant(okpo) : QVariant(), read("F_OKPO_KOD"))
            .set(QStringLiteral("INN_KOD"), textOrNull("F_INN_KOD"), read("F_INN_KOD"))
            .set(QStringLiteral("KPP_KOD"), textOrNull("F_KPP_KOD"), read("F_KPP_KOD"))
            .set(QStringLiteral("REGNUM"), textOrNull("F_REGNUM"), read("F_REGNUM"));
        for (const auto &[column, field] : kClinicTexts)
            row.set(QString::fromLatin1(column), text(field), read(field));
        row.set(QStringLiteral("NUM_R"), intOrNull("F_NUM_R"), read("F_NUM_R"));
        platform::db::writeEditedRow(m_dm.SQLConnection1, row);
    });
}

// Works in two steps within one guarded write: first an update that checks and holds the clinic's
// row, then the procedure that deletes it.
ApplyResult ClinicRoutines::DeleteOurHospital()
{
    const int key = m_dm.cdsOurHospitals->FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).AsInteger();
    // The main clinic receives the others' patients: it is never deleted.
    if (key < 1)
        return {};
    const ClientDataSet &h = *m_dm.cdsOurHospitals;
    return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при удалении ЛПУ"), [&] {
        // The clinic as the list showed it, held to the commit: the procedure
        // moves its patients and visits by the code it holds, then deletes
        // it. One another desk changed since stays; one already gone is done.
        const auto shown = [&h](const char *name) { return h.FieldByName(QString::fromLatin1(name)).OldValue(); };
        platform::db::EditedRow row(QStringLiteral("OUR_HOSPITALS"));
        // KOD_HOSPITAL is set to the value it was read with, so the update changes nothing in it
        // but still writes the row. The other columns are only compared: if the list showed one
        // number in NUM_R and the table now holds another, the answer is Changed.
        row.key(QStringLiteral("ID_OUR_HOSPITALS"), key)
            .set(QStringLiteral("KOD_HOSPITAL"), shown("F_KOD"), shown("F_KOD"))
            .asRead(QStringLiteral("OKPO_KOD"), shown("F_OKPO_KOD"))
            .asRead(QStringLiteral("INN_KOD"), shown("F_INN_KOD"))
            .asRead(QStringLiteral("KPP_KOD"), shown("F_KPP_KOD"))
            .asRead(QStringLiteral("REGNUM"), shown("F_REGNUM"))
            .asRead(QStringLiteral("NUM_R"), shown("F_NUM_R"));
        for (const auto &[column, field] : kClinicTexts)
            row.asRead(QString::fromLatin1(column), shown(field));
        // Gone leaves the lambda normally, so the deletion counts as a success. Changed throws,
        // which abandons the guarded write before the procedure is called. Only Written goes on to
        // it.
        switch (platform::db::updateEditedRow(m_dm.SQLConnection1, row)) {
        case platform::db::RowWritten::Gone:
            return;
        case platform::db::RowWritten::Changed:
            throw platform::db::Error(platform::db::ErrorKind::UpdateConflict,
                                      QString::fromUtf8(platform::db::kRowChangedBeforeDeleteText));
        case platform::db::RowWritten::Written:
            break;
        }
        platform::db::Params p;
        p.append(key);
        m_dm.SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE OUR_HOSPITAL_DEL (?)"), p);
    });
}

ApplyResult ClinicRoutines::SetFilialGenerators()
{
    platform::db::Connection &c = m_dm.SQLConnection1;
    return platform::db::tryGuardedWrite(c, QStringLiteral("Ошибка при установке филиала"),
                                         [&] { c.execute(QStringLiteral("EXECUTE PROCEDURE SET_FILIAL_GENERATORS")); });
}

// Success and failure part at the commit: up to it, any exception leads to the common tail, which
// drops the user's changes and builds the text.
ApplyResult ClinicRoutines::SaveInitialValues()
{
    ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
    QString kind;
    QString message;
    // Declared outside the try so that it outlives the handlers and is ended by hand at the tail,
    // after the data set has been cleaned up.
    std::optional<platform::db::OwnTransaction> tx;
    try {
        tx.emplace(m_dm.SQLConnection1);
        // A row still being edited is not in the change log yet, so without this Post ApplyUpdates
        // would miss it.
        if (initial->State() == DataSetState::Edit || initial->State() == DataSetState::Insert)
            initial->Post();
        // A refused row is a failure of the save, not a silent skip.
        const auto previous = initial->OnReconcileError;
        // Keeps the first refusal only; later ones do not overwrite its kind and message.
        initial->OnReconcileError = [&](ClientDataSet &, const platform::db::ReconcileError &e,
                                        platform::db::ReconcileAction &) {
            if (kind.isEmpty()) {
                kind = e.className;
                message = e.message;
            }
        };
        // With -1 there is no error limit, so refusals are counted and judged afterwards.
        const int refused = initial->ApplyUpdates(-1);
        initial->OnReconcileError = previous;
        if (refused > 0)
            throw platform::db::Error(platform::db::ErrorKind::UpdateConflict, message);
        // The log is merged only after the commit. Merged earlier, the changes would count as
        // stored, and CancelUpdates could not take them back if the commit failed.
        tx->commit();
        initial->MergeChangeLog();
        return {true, QString()};
    } catch (const platform::db::Error &e) {
        // After a refused row the handler has already filled both texts, and they are kept over
        // those of the exception thrown above.
        if (kind.isEmpty()) {
            kind = e.kindName();
            message = e.message();
        }
    } catch (const std::exception &e) {
        kind = QStringLiteral("Exception");
        message = QString::fromUtf8(e.what());
    }
    // An open edit is cancelled first, for instance when Post itself threw; CancelUpdates then
    // drops what was already posted.
    if (initial->State() == DataSetState::Edit || initial->State() == DataSetState::Insert)
        initial->Cancel();
    initial->CancelUpdates();
    tx.reset();  // only the save's own transaction
    // A row changed or gone says so and what to do, without the kind's name.
    if (kind == platform::db::errorKindName(platform::db::ErrorKind::UpdateConflict))
        return {false, QStringLiteral("Ошибка при сохранении записи\r") + message};
    return {false, QStringLiteral("Ошибка при сохранении записи\r") + kind + QStringLiteral("\r") + message};
}
