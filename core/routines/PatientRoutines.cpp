// The patient register's routines: applying the edited patient, deleting or
// retiring one, the register marks, merging a duplicate record into the one
// that stays, the privileged-persons refresh from the federal register's DBF
// file, the district of an address, the attached population's refresh date
// and the patient-id generator's value.
#include "core/routines/PatientRoutines.h"

#include "platform/db/RowWrite.h"

#include "core/InsuredRefreshHost.h"

#include "core/TDatamod.h"

#include "core/DatamodRoutinesSupport.h"
#include "core/qelCommon.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfError.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::Error;
using platform::db::TransactionGuard;
using platform::db::ApplyResult;
using platform::db::errorText;
using platform::db::tryGuardedWrite;

namespace {

// Shows the wait cursor for the life of a scope. Qt stacks override cursors, so each set needs its
// own restore; the destructor gives it on every way out, an exception included.
struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Reads the row the dataset stands on, so a mark set through it goes to the patient the card shows
// at that moment.
int currentPatientId(const ClientDataSet &patient)
{
    return patient.FieldByName(QStringLiteral("IDP")).AsInteger();
}

} // namespace

// Stores the card's pending edits in one transaction with the same patient's pending constant
// parameters, if there are any. The code check comes first, then the patient, then the parameters,
// then the commit; success is returned only after the commit. An empty result is returned where
// the reconcile handler has already shown the refusal, so the caller has no text of its own to
// show.
ApplyResult PatientRoutines::PostPatient()
{
    ClientDataSet &p = *m_dm.cdsPatient;
    // An edit still open on the row is cancelled first, then the changes already posted to the log
    // are given up; either step alone would leave the other kind of change behind.
    const auto dropChanges = [&p] {
        if (p.State() == platform::db::DataSetState::Edit || p.State() == platform::db::DataSetState::Insert)
            p.Cancel();
        p.CancelUpdates();
    };
    // A row another user changed or deleted since it was read is refused;
    // the user's edits then stay in the card (still being edited) to be
    // compared with the stored row, and cancelling gives them up.
    bool changedByOther = false;
    const auto shown = p.OnReconcileError;
    // Wraps the handler in place rather than replacing it: the wrapper notes what kind of refusal
    // came and then passes the call on, so the user still sees the usual report.
    p.OnReconcileError = [&](ClientDataSet &ds, const platform::db::ReconcileError &e,
                             platform::db::ReconcileAction &a) {
        changedByOther = e.className == QLatin1String("EUpdateError");
        if (shown)
            shown(ds, e, a);
    };
    // The wrapper above captures local variables by reference. Left installed after the return it
    // would use dead ones, so the destructor puts the former handler back on every exit, early
    // returns and exceptions included.
    struct Restore {
        ClientDataSet &p;
        decltype(p.OnReconcileError) handler;
        ~Restore() { p.OnReconcileError = handler; }
    } restore{p, shown};
    // A new patient's constant parameters (the disabled-child window kept
    // them pending until he is stored) go in the same transaction.
    ClientDataSet *params = m_dm.dataSet(QStringLiteral("cdsPatientConstParams"));
    const int patientId = p.FieldByName(QStringLiteral("IDP")).AsInteger();
    // The parameters join the save only when they have pending changes, are not empty and belong
    // to the patient on the card. Pending rows of another patient, or a card whose id is still 0,
    // leave them out.
    const bool withParams = params && params->Active() && params->ChangeCount() > 0 && !params->IsEmpty()
                            && patientId > 0
                            && params->FieldByName(QStringLiteral("IDP")).AsInteger() == patientId;
    // Taken before the patient is applied. When the parameters fail after the patient went
    // through, the rollback undoes his row in the database, and this copy makes his edits pending
    // again in the card.
    const auto patientLog = p.SaveChangeLog();
    try {
        TransactionGuard guard(m_dm.SQLConnection1);
        // Runs inside the transaction because it takes a lock there, and what it found must still
        // hold when the patient is written below.
        if (const QString taken = takenCardCode(); !taken.isEmpty()) {
            // Nothing stored: the card stays over what was typed.
            guard.rollback();
            if (p.State() == platform::db::DataSetState::Browse)
                p.Edit();
            return {false, taken};
        }
        if (p.ApplyUpdates(1) > 0) {
            // The reconcile handler has shown the refusal already.
            if (changedByOther && p.RecordUpdateStatus() == platform::db::UpdateStatus::Modified) {
                // Only a stored patient's row changed by another user gets here. The transaction
                // ends before the card goes back to editing, so none stays open while the user
                // compares the two versions.
                guard.rollback();
                p.Edit();
                return {};
            }
            // Every other refusal gives the edits up, those of a new patient among them, and
            // returns without a commit.
            dropChanges();
            return {};
        }
        if (withParams) {
            // The parameters' own log is copied before their apply for the same reason as the
            // patient's: after a rollback both must be pending again.
            const auto paramsLog = params->SaveChangeLog();
            std::optional<Error> refused;
            const auto shownParams = params->OnReconcileError;
            // For this one apply the parameters' handler is replaced, not wrapped: the first
            // refusal is kept for the returned text instead of being shown on the spot.
            params->OnReconcileError = [&refused](ClientDataSet &, const platform::db::ReconcileError &e,
                                                  platform::db::ReconcileAction &) {
                if (!refused)
                    refused = Error(platform::db::ErrorKind::Database, e.message, e.sqlCode);
            };
            const int failed = params->ApplyUpdates(-1);
            params->OnReconcileError = shownParams;
            if (failed > 0) {
                // Neither is stored: both keep what was typed.
                guard.rollback();
                // The rollback undid both writes, so both logs are put back to match the database.
                // Restoring only the parameters would leave the patient's edits looking stored
                // when they are not.
                params->RestoreChangeLog(paramsLog);
                p.RestoreChangeLog(patientLog);
                p.Edit();
                // The general text stands in when the apply counted a failure but the handler was
                // given no error.
                const Error why = refused.value_or(
                    Error(platform::db::ErrorKind::Database, QStringLiteral("Неизменяемые данные пациента не записаны")));
                return {false, errorText(QStringLiteral("Ошибка при сохранении данных пациента в БД"), why,
                                         routines::writeSeparators())};
            }
        }
        p.MergeChangeLog();
        guard.commit();
        // The parameters count as stored only after the commit has returned; a commit that throws
        // skips this line and leaves their changes in the log.
        if (withParams)
            params->MergeChangeLog();
        return {true, QString()};
    } catch (const Error &e) {
        // A database error thrown on the way gives up the patient's edits, unlike the refusals
        // above that return the card to editing.
        dropChanges();
        return {false, errorText(QStringLiteral("Ошибка при сохранении данных пациента в БД"), e,
                                 routines::writeSeparators())};
    }
}

// Returns the message to show when another patient holds one of the codes typed, or an empty
// string when the save may go on. It must be called inside the save's transaction. The first code
// found taken ends the check, so the user hears of one at a time.
QString PatientRoutines::takenCardCode()
{
    ClientDataSet &p = *m_dm.cdsPatient;
    ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
    // The medical card code is checked only when the initial values are open, have a row and
    // switch the check on; with the dataset closed or empty it is not. The patient code is checked
    // whatever they say.
    const bool checkMedCard = initial && initial->Active() && !initial->IsEmpty()
                              && initial->FieldByName(QStringLiteral("CHECK_MEDCARD")).AsInteger() != 0;
    // A new patient is either still being typed (Insert) or posted but not yet stored (Inserted).
    // In both cases his codes are checked even where the old value equals the new one, as no
    // stored row of his vouches for them.
    const bool added = p.State() == platform::db::DataSetState::Insert
                       || p.RecordUpdateStatus() == platform::db::UpdateStatus::Inserted;
    struct Code
    {
        // Goes into the SQL text as it stands, so it must be a fixed column name from the table
        // below; the typed code itself is bound as a parameter.
        const char *column;
        bool checked;
        const char *taken;
    };
    const Code codes[] = {
        {"MEDCARD_KOD", checkMedCard, "Такой код медкарты уже есть!"},
        {"KOD_PATIENT", true, "Пациент с таким кодом уже есть!"},
    };
    Connection &c = m_dm.SQLConnection1;
    // One lock serves both codes. It is taken at most once, and only when a code needs checking,
    // so a save that changes neither code does not wait for it.
    bool locked = false;
    for (const Code &code : codes) {
        const platform::db::Field &f = p.FieldByName(QString::fromLatin1(code.column));
        const QString value = f.AsString().trimmed();
        // A code kept as read is not this save's doing.
        if (!code.checked || value.isEmpty() || (!added && f.OldValue().toString().trimmed() == value))
            continue;
        // The check and the save under one lock: two desks saving the same
        // code at once, the second reads what the first stored.
        if (!locked) {
            routines::LockWritesOf(c, QStringLiteral("PATIENT CODES"));
            locked = true;
        }
        // The patient's own row is left out by its key, or a stored patient could clash with
        // himself. One other holder is enough for the message.
        const auto found = c.query(QStringLiteral("SELECT FIRST 1 LAST_NAME, FIRST_NAME, MIDDLE_NAME FROM PATIENT "
                                                  "WHERE %1 = ? AND IDP <> ?")
                                       .arg(QString::fromLatin1(code.column)),
                                   {value, currentPatientId(p)});
        if (found.rows.isEmpty())
            continue;
        // Blank parts of the name are skipped, so a patient without a middle name is not shown
        // with a trailing space.
        QStringList name;
        for (const QVariant &part : found.rows.first())
            if (!part.toString().trimmed().isEmpty())
                name << part.toString().trimmed();
        return QString::fromUtf8(code.taken) + QStringLiteral("\nКод %1 у пациента %2.\nДанные пациента не сохранены: "
                                                             "измените код и сохраните снова.")
                                                  .arg(value, name.join(QLatin1Char(' ')));
    }
    return {};
}

// A valid date retires the patient by filling DATE_DELETE and keeps his row; an invalid one
// deletes the row itself. `shown` holds the values the user saw, keyed by stored column name as
// ShownPatient builds them, and they go along with the write as the row's values when read.
ApplyResult PatientRoutines::DeletePatient(int patientId, const QDate &deletionDate, const QVariantMap &shown)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(
        c, QString(),
        [&] {
            // Rows hang on the patient under his lock (a visit, a booking, a
            // diagnosis): held here, none is stored for him meanwhile, and
            // each one after finds him gone.
            routines::LockPatientRules(c, patientId);
            const QString retired = QStringLiteral("DATE_DELETE");
            platform::db::EditedRow card(QStringLiteral("PATIENT"));
            card.key(QStringLiteral("IDP"), patientId);
            // IDP is left out because it is already the row's key. When retiring, DATE_DELETE is
            // left out too: its value as read goes with the new one in the set below and would
            // otherwise be given twice.
            for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                if (it.key() != QLatin1String("IDP") && !(deletionDate.isValid() && it.key() == retired))
                    card.asRead(it.key(), it.value());
            if (deletionDate.isValid()) {
                card.set(retired, deletionDate, shown.value(retired));
                platform::db::writeEditedRow(c, card, QString::fromUtf8(platform::db::kRowChangedText),
                                             routines::PatientGoneText());
            } else {
                // One already gone is what the delete wanted.
                platform::db::deleteEditedRow(c, card);
            }
        },
        platform::db::ErrorSeparators{QString(), QStringLiteral("\n")});
}

// Builds the `shown` map for DeletePatient. It takes the values as read, not those typed since,
// because they are to be held against the stored row.
QVariantMap PatientRoutines::ShownPatient(const ClientDataSet &patient)
{
    QVariantMap shown;
    for (int i = 0; i < patient.FieldCount(); ++i) {
        const platform::db::Field &f = patient.Fields(i);
        // Only fields that come straight from a column of PATIENT count; calculated fields and
        // columns joined from other tables have no counterpart in the row. The map is keyed by the
        // stored column's name, so an alias in the query does not matter.
        if (f.Kind() == platform::db::FieldKind::Data && f.Origin().relation == QLatin1String("PATIENT")
            && !f.Origin().field.isEmpty())
            shown.insert(f.Origin().field, f.OldValue());
    }
    return shown;
}

namespace {

// Common to the marks that need a single update. `column` goes into the SQL text, so callers pass
// a fixed name; the values are bound. Without a valid `changed` DATE_INPUT keeps what it holds.
// Only the database is written here: the dataset is const and goes on showing the old mark.
ApplyResult setMark(Connection &c, const ClientDataSet &patient, const char *column, int value,
                    const QString &sentence, const QDate &changed = {})
{
    return tryGuardedWrite(
        c, sentence,
        [&] {
            const QString mark = QString::fromLatin1(column);
            // The mark is worked out from the patient's register rows (or
            // the visit's outcome), and its date is the day it changed: no
            // value typed on the card is at stake.
            if (changed.isValid())
                platform::db::writeDerived(c, QStringLiteral("PATIENT"), mark + QStringLiteral(" = ?, DATE_INPUT = ?"),
                                           QStringLiteral("IDP = ?"), {value, changed, currentPatientId(patient)},
                                           "register mark and the day it changed");
            else
                platform::db::writeDerived(c, QStringLiteral("PATIENT"), mark + QStringLiteral(" = ?"),
                                           QStringLiteral("IDP = ?"), {value, currentPatientId(patient)},
                                           "register mark");
        },
        routines::markSeparators());
}

} // namespace

ApplyResult PatientRoutines::SetPatientHypertensionMark(int value, const QDate &changed)
{
    return setMark(m_dm.SQLConnection1, *m_dm.cdsPatient, "IS_AG", value,
                   QStringLiteral("Ошибка БД при назначении гипертонического больного"), changed);
}

// Does not go through setMark because the mark and the pregnancy's date belong in one guarded
// write: if the date is refused, the mark must not stay behind alone.
ApplyResult PatientRoutines::SetPatientPregnancyMark(int value, const QDate &changed)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(
        c, QStringLiteral("Ошибка БД при назначении беременной"),
        [&] {
            const int idp = currentPatientId(*m_dm.cdsPatient);
            // The mark is worked out from the pregnancy register rows.
            if (changed.isValid())
                platform::db::writeDerived(c, QStringLiteral("PATIENT"), QStringLiteral("IS_PREG = ?, DATE_INPUT = ?"),
                                           QStringLiteral("IDP = ?"), {value, changed, idp},
                                           "register mark and the day it changed");
            else
                platform::db::writeDerived(c, QStringLiteral("PATIENT"), QStringLiteral("IS_PREG = ?"),
                                           QStringLiteral("IDP = ?"), {value, idp}, "register mark");
            // The pregnancy's date is given once, when this desk read none:
            // one another desk stored since is kept and the save refused.
            const QVariant readDate = m_dm.cdsPatient->FieldByName(QStringLiteral("DATE_PREG")).OldValue();
            // Any value other than 1 leaves DATE_PREG alone, so taking the mark off does not erase
            // the date. Neither does setting it again on a card that was read with one.
            if (value == 1 && (!readDate.isValid() || readDate.isNull()))
                platform::db::writeEditedRow(c, platform::db::EditedRow(QStringLiteral("PATIENT"))
                                                    .key(QStringLiteral("IDP"), idp)
                                                    .set(QStringLiteral("DATE_PREG"), QDate::currentDate(), QVariant()));
        },
        routines::markSeparators());
}

ApplyResult PatientRoutines::SetPatientStrokeMark(int value, const QDate &changed)
{
    return setMark(m_dm.SQLConnection1, *m_dm.cdsPatient, "IS_MI", value,
                   QStringLiteral("Ошибка БД при назначении больного мозговым инсультом"), changed);
}

// No date is passed on, so unlike the other marks this one never touches DATE_INPUT.
ApplyResult PatientRoutines::SetPatientDeathMark(int value)
{
    return setMark(m_dm.SQLConnection1, *m_dm.cdsPatient, "IS_DEAD", value,
                   QStringLiteral("Ошибка БД при установке смерти пациента"));
}

// ---- Merge -----------------------------------------------------------------

namespace {

// Every column that names a patient: the tables the merge moves.
const QStringList kPatientColumns = {QStringLiteral("IDP"), QStringLiteral("PATIENT_ID"),
                                     QStringLiteral("ID_PATIENT")};
// Tables where such a column names something else, and those moved apart.
const QStringList kNotMoved = {QStringLiteral("PATIENT"), QStringLiteral("PATIENT_CONST_PARAMS"),
                               QStringLiteral("IMUN_PERIOD")};

// The order the merge has always used; tables found beyond it follow by name.
const std::pair<const char *, const char *> kKnownOrder[] = {
    {"RECEPTS", "PATIENT_ID"},        {"DISPENSARY", "IDP"},
    {"VISITS", "PATIENT_ID"},         {"VISIT_EH", "IDP"},
    {"SERVICES", "PATIENT_ID"},       {"VISITS_AG", "PATIENT_ID"},
    {"VISITS_MI", "PATIENT_ID"},      {"REAB_MI", "PATIENT_ID"},
    {"VISITS_RKV", "PATIENT_ID"},     {"DISEASES", "PATIENT_ID"},
    {"DRUG_INTOLERANCE", "PATIENT_ID"}, {"VISITS_PREG", "PATIENT_ID"},
    {"PAT_RREGNANCY", "IDP"},         {"AG_DIFFICULTIES", "PATIENT_ID"},
    {"AG_DRUGS", "IDP"},              {"AG_HOSP", "PATIENT_ID"},
    {"AG_INVALID", "PATIENT_ID"},     {"ANALSELF", "IDP"},
    {"SMP_CALLS", "PATIENT_ID"},      {"STACIONAR", "IDP"},
    {"STAC_OPERATIONS", "PATIENT_ID"}, {"ACTIONS_PAT", "PATIENT_ID"},
    {"HOSPITAL_LIST", "PATIENT_ID"},  {"IMUN_TABL", "IDP"},
    {"IMUN_OTVOD", "IDP"},            {"IMUN_PATIENT_ACC", "IDP"},
    {"IMUN_PATIENT_INF", "IDP"},      {"IMUN_PLAN_PATIENT", "IDP"}};

} // namespace

// Lists the table and column pairs whose rows a merge moves. They are read from the database's own
// catalogue, so a table added with one of the three column names is moved without a change here,
// and one whose column of that name means something else must be added to kNotMoved.
QVector<QPair<QString, QString>> PatientRoutines::MergePatientTables()
{
    QVector<QPair<QString, QString>> found;
    // Firebird keeps views and its own system tables in the same catalogue; the two conditions
    // leave only user tables. The names are trimmed because they come padded with blanks and would
    // not match the lists above.
    const auto result = m_dm.SQLConnection1.query(QStringLiteral(
        "SELECT TRIM(F.RDB$RELATION_NAME), TRIM(F.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS F "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME "
        "WHERE R.RDB$VIEW_BLR IS NULL AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
        "AND F.RDB$FIELD_NAME IN ('IDP', 'PATIENT_ID', 'ID_PATIENT') "
        "ORDER BY 1, 2"));
    for (const auto &row : result.rows) {
        const QString table = row.value(0).toString();
        if (!kNotMoved.contains(table) && kPatientColumns.contains(row.value(1).toString()))
            found.append({table, row.value(1).toString()});
    }
    // Known pairs come first in their fixed order, the rest after them by name. Found as
    // DISPENSARY, RECEPTS, SCHEDULE_DETAIL, they come out as RECEPTS, DISPENSARY, SCHEDULE_DETAIL,
    // the last not being in the known order.
    QVector<QPair<QString, QString>> ordered;
    for (const auto &[t, c] : kKnownOrder) {
        const QPair<QString, QString> pair{QString::fromLatin1(t), QString::fromLatin1(c)};
        // Taking the pair out of `found` does two jobs: a known table this database lacks is
        // skipped, and one that is there is not listed a second time by the remainder appended
        // below.
        if (found.removeAll(pair) > 0)
            ordered.append(pair);
    }
    ordered += found;
    return ordered;
}

namespace {

// What the merge refuses to store: the rows of both cards the user settles
// first, one a line.
struct MergeRefused
{
    // The finished message. It is thrown out of the guarded write and caught by type in
    // MergePatients; the struct does not derive from std::exception, so a handler for those does
    // not take it for a database error.
    QString text;
};

// An empty or invalid date gives an empty string.
QString day(const QVariant &v)
{
    return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// The rules over one patient's rows that two cards merged into one would
// break, read against the stored rows under both patients' locks: one open
// dispensary row per code, one visit a day to a doctor, one Z25.1 a year,
// no two bookings at one time. Each row pair found is named.
QStringList mergeConflicts(Connection &c, int sourceId, int targetId)
{
    // In all four queries S (or SV) is the card given up and T (or TV) the card kept. The
    // placeholder in the join comes before the one in WHERE, so the target's key is bound first.
    // Swapping the two would change which card's booking time is named.
    QStringList found;
    for (const auto &r : c.query(QStringLiteral("SELECT DISTINCT TRIM(S.MKB) FROM DISPENSARY S JOIN DISPENSARY T "
                                                "ON T.IDP = ? AND T.MKB = S.MKB AND T.DATE_END IS NULL "
                                                "WHERE S.IDP = ? AND S.DATE_END IS NULL ORDER BY 1"),
                                 {targetId, sourceId})
                             .rows)
        found << QStringLiteral("открытая диспансерная запись с диагнозом %1").arg(r.value(0).toString());
    // Visits clash when doctor and day are the same on both cards. A visit without a doctor is
    // left out, and so is one with PURPOSE 99 or a non-zero EXTR_HELP on either side. The nulls
    // are coalesced to 0, or a comparison with null would drop visits that should count.
    for (const auto &r :
         c.query(QStringLiteral("SELECT DISTINCT S.DATE_VISIT, S.DOCTOR, TRIM(D.LAST_NAME) FROM VISITS S "
                                "JOIN VISITS T ON T.PATIENT_ID = ? AND T.DOCTOR = S.DOCTOR AND T.DATE_VISIT = S.DATE_VISIT "
                                "LEFT JOIN DOCTORS D ON D.ID = S.DOCTOR "
                                "WHERE S.PATIENT_ID = ? AND COALESCE(S.DOCTOR, 0) <> 0 "
                                "AND COALESCE(S.PURPOSE, 0) <> 99 AND COALESCE(T.PURPOSE, 0) <> 99 "
                                "AND COALESCE(S.EXTR_HELP, 0) = 0 AND COALESCE(T.EXTR_HELP, 0) = 0 ORDER BY 1, 2"),
                 {targetId, sourceId})
             .rows) {
        // The doctor may be missing from DOCTORS, hence the left join, or have a blank name; he is
        // then named by his code, as "с кодом 12".
        const QString doctor = r.value(2).toString().isEmpty() ? QStringLiteral("с кодом %1").arg(r.value(1).toInt())
                                                               : r.value(2).toString();
        found << QStringLiteral("посещение врача %1 %2").arg(doctor, day(r.value(0)));
    }
    // The year is that of the visit the diagnosis hangs on. One card with the diagnosis in
    // February and the other in October of the same year give one line for that year, however many
    // such visits there are.
    for (const auto &r :
         c.query(QStringLiteral("SELECT DISTINCT EXTRACT(YEAR FROM SV.DATE_VISIT) FROM DISEASES SD "
                                "JOIN VISITS SV ON SV.IDV = SD.VISIT_ID "
                                "JOIN VISITS TV ON TV.PATIENT_ID = ? "
                                "AND EXTRACT(YEAR FROM TV.DATE_VISIT) = EXTRACT(YEAR FROM SV.DATE_VISIT) "
                                "JOIN DISEASES TD ON TD.VISIT_ID = TV.IDV AND TD.MKB_KOD = 'Z25.1' "
                                "WHERE SV.PATIENT_ID = ? AND SD.MKB_KOD = 'Z25.1' ORDER BY 1"),
                 {targetId, sourceId})
             .rows)
        found << QStringLiteral("диагноз Z25.1 в %1 году").arg(r.value(0).toInt());
    // Two bookings clash when each begins before the other ends. 09:00-09:20 and 09:15-09:30 do;
    // 09:00-09:15 and 09:15-09:30 only touch and do not. Bookings of past days are not compared.
    for (const auto &r :
         c.query(QStringLiteral("SELECT S.WORK_DATE, S.START_TIME FROM SCHEDULE_DETAIL S JOIN SCHEDULE_DETAIL T "
                                "ON T.ID_PATIENT = ? AND T.WORK_DATE = S.WORK_DATE "
                                "AND T.START_TIME < S.END_TIME AND S.START_TIME < T.END_TIME "
                                "WHERE S.ID_PATIENT = ? AND S.WORK_DATE >= CURRENT_DATE ORDER BY 1, 2"),
                 {targetId, sourceId})
             .rows)
        found << QStringLiteral("запись на приём %1 в %2")
                     .arg(day(r.value(0)), r.value(1).toTime().toString(QStringLiteral("HH:mm")));
    return found;
}

} // namespace

// The heading of a refused merge; the conflicts follow it, one a line. It is a static, so the
// reference stays valid for the life of the program.
const QString &PatientRoutines::MergeRefusedText()
{
    static const QString text =
        QStringLiteral("Перенос данных невозможен: в обеих картах есть записи, которые нужно сначала исправить:");
    return text;
}

// Moves the source patient's rows to the target in one guarded write, so a failure at any table
// undoes those moved before it. The order matters: both locks, the conflicts, the log row, the
// constant parameters, then the other tables. The source's row in PATIENT is neither changed nor
// deleted here.
ApplyResult PatientRoutines::MergePatients(int sourceId, int targetId)
{
    WaitCursor wait;
    Connection &c = m_dm.SQLConnection1;
    try {
        return tryGuardedWrite(
            c, QStringLiteral("Ошибка при переносе данных пациента"),
            [&] {
                // Both cards' rules are checked by one desk at a time, the
                // lower key locked first so two merges never wait in a ring.
                routines::LockPatientRules(c, std::min(sourceId, targetId));
                // A merge of 7 into 12 and one of 12 into 7 both ask for 7 first, so the second
                // waits there instead of holding 12 while the first wants it.
                routines::LockPatientRules(c, std::max(sourceId, targetId));
                if (const QStringList conflicts = mergeConflicts(c, sourceId, targetId); !conflicts.isEmpty())
                    throw MergeRefused{MergeRefusedText() + QLatin1Char('\r') + conflicts.join(QLatin1Char('\r'))};
                // The merge's trace, and the schedule's leave to move the
                // source's bookings to the target in this transaction only.
                c.execute(QStringLiteral("INSERT INTO PATIENT_MERGE_LOG (SOURCE_IDP, TARGET_IDP, ID_USER) "
                                         "VALUES (?, ?, ?)"),
                          {sourceId, targetId, CurrentUser.ID > 0 ? QVariant(CurrentUser.ID) : QVariant()});
                // The target's constant parameters give way only to the source's.
                if (c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT_CONST_PARAMS WHERE IDP = ?"), {sourceId})
                        .isValid()) {
                    // The delete must come before the move: afterwards the source's rows would
                    // bear the target's key as well and be deleted with the rest.
                    platform::db::deleteDerived(c, QStringLiteral("PATIENT_CONST_PARAMS"), QStringLiteral("IDP = ?"),
                                                {targetId}, "a merge: the kept card's row gives way to the merged card's");
                    // The source card's rows move to the card kept: no person's edit of them.
                    platform::db::writeDerived(c, QStringLiteral("PATIENT_CONST_PARAMS"), QStringLiteral("IDP = ?"),
                                               QStringLiteral("IDP = ?"), {targetId, sourceId},
                                               "a merged card's rows move to the card kept");
                }
                // The target's policy as stored.
                const auto target = c.query(QStringLiteral("SELECT POLICY_SERIA, POLICY_NUM, COMPANY_KOD, VPOLICY "
                                                           "FROM PATIENT WHERE IDP = ?"),
                                            {targetId});
                // Gives NULL for a missing target row and for an empty value, so a visit gets no
                // policy rather than a blank one.
                const auto policy = [&target](const char *column) {
                    if (target.rows.isEmpty())
                        return QVariant();
                    const QVariant v = target.value(0, QString::fromLatin1(column));
                    return v.toString().isEmpty() ? QVariant() : v;
                };
                for (const auto &[table, column] : MergePatientTables()) {
                    // Table and column names cannot be bound as parameters, so both pass a check
                    // before they become part of the SQL text.
                    const QString tbl = routines::checkedTable(c, table);
                    const QString col = routines::checkedColumn(c, tbl, column);
                    // Visits carry a copy of the policy, so here four more columns change with the
                    // key. They are overwritten even when the kept card has no policy: the moved
                    // visits then have theirs set to NULL.
                    if (tbl == QLatin1String("VISITS")) {
                        // The visits move with the kept card's policy: no person's edit of them.
                        platform::db::writeDerived(
                            c, tbl, QStringLiteral("PATIENT_ID = ?, POLSERIA = ?, POLNUM = ?, COMP = ?, CARE_GENDER = ?"),
                            QStringLiteral("PATIENT_ID = ?"),
                            {targetId, policy("POLICY_SERIA"), policy("POLICY_NUM"), policy("COMPANY_KOD"),
                             policy("VPOLICY"), sourceId},
                            "a merged card's visits move to the card kept, with its policy");
                    } else {
                        // The source card's rows move to the card kept: no person's edit of them.
                        platform::db::writeDerived(c, tbl, col + QStringLiteral(" = ?"), col + QStringLiteral(" = ?"),
                                                   {targetId, sourceId}, "a merged card's rows move to the card kept");
                    }
                }
            },
            routines::writeSeparators());
    } catch (const MergeRefused &refused) {
        // Rolled back by the write's guard; nothing moved.
        return {false, refused.text};
    }
}

// ---- Privileged persons from the federal register ----------------------------

namespace {

// Works by fixed positions: the first 11 characters are kept, the twelfth is dropped whatever it
// is, and the next two follow a hyphen. A shorter text is not refused: "123" becomes "123-".
QString rewrittenSnils(const QString &npsu)
{
    // "123-456-789 01" -> "123-456-789-01"
    return npsu.left(11) + QLatin1Char('-') + npsu.mid(12, 2);
}

// "083" gives 83. An empty text, one with anything but a whole number in it, or a number too large
// for an int gives NULL.
QVariant numberOrNull(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

} // namespace

// Walks the DBF record by record, finds each person among the loaded patients and stores his
// changes at once, so stopping halfway keeps the records done before. Persons not found go to the
// report's protocol. Returns true when the file was walked to its end, false when it could not be
// opened or the user stopped. `report`, `host` and `goOn` may each be empty.
bool PatientRoutines::RefreshPrivilegedFromDBF(const QString &path, PrivilegedRefreshReport *report,
                                               InsuredRefreshHost *host, const GoOnAfterFailure &goOn)
{
    PrivilegedRefreshReport local;
    PrivilegedRefreshReport &r = report ? *report : local;
    r = {};
    ClientDataSet &p = *m_dm.cdsPatient;
    platform::dbf::DbfTable &dbf = m_dm.tblDateFromInsur;

    // From here on the flag, the cursor and the disabled controls are in force, so each way out
    // must go through `finish`, which undoes all three.
    m_dm.BulkRefreshActive = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    p.DisableControls();
    // Ends the run for a finished, a stopped and an unopened file alike. The pending rows are sent
    // while the controls are still disabled, and an error is added to the report instead of being
    // thrown, so that the steps after it still run.
    const auto finish = [&] {
        dbf.close();
        try {
            // Refused rows stay in the log; the reconcile handler reports them.
            p.ApplyUpdates(-1);
        } catch (const Error &e) {
            // The write itself failed (the connection, say): say so.
            r.errors << QStringLiteral("Ошибка при сохранении данных пациентов в БД\n") + e.kindName()
                            + QStringLiteral("\n") + e.message();
        }
        // The run sorts the patients by SNILS_IND; this gives the register back its own order
        // where the dataset has that index.
        if (p.IndexExists(QStringLiteral("PATIENT_IND")))
            p.SetIndexName(QStringLiteral("PATIENT_IND"));
        if (host)
            host->HideProgress();
        if (p.Active())
            p.First();
        p.EnableControls();
        m_dm.BulkRefreshActive = false;
        QGuiApplication::restoreOverrideCursor();
    };

    // The reader takes the folder as its database and the file's name as its table. The table
    // belongs to the data module and may be open from earlier use, so it is closed before it is
    // pointed elsewhere.
    const QFileInfo file(path);
    dbf.close();
    dbf.setDatabaseName(file.absolutePath());
    dbf.setTableName(file.fileName());
    try {
        dbf.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const platform::dbf::DbfError &e) {
        // The wait cursor is exchanged for an arrow, not just removed: `finish` restores one
        // override cursor, and the count must come out even.
        QGuiApplication::restoreOverrideCursor();
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        QString text = QStringLiteral("Не удалось открыть таблицу данных.");
        if (e.kind() != platform::dbf::DbfErrorKind::File)
            text += QStringLiteral("Возможно, проблема с BDE.");
        r.errors << text + QStringLiteral("\n\n") + e.kindName() + QStringLiteral("\n") + e.message();
        finish();
        return false;
    }

    // The index is added once and stays for later runs. The loop below walks the DBF and not the
    // patients, so rewriting SNILS_KOD, the key of the active order, cannot make it skip anyone.
    if (!p.IndexExists(QStringLiteral("SNILS_IND")))
        p.AddIndex(QStringLiteral("SNILS_IND"), QStringLiteral("SNILS_KOD"));
    p.SetIndexName(QStringLiteral("SNILS_IND"));
    if (host)
        host->ShowProgress(dbf.recordCount());

    static const QRegularExpression threeDigits(QStringLiteral("^\\d{3}"));
    bool stopped = false;
    for (dbf.first(); !dbf.eof(); dbf.next()) {
        const auto text = [&dbf](const char *f) { return dbf.asString(QString::fromLatin1(f)); };
        const QString npsu = text("NPSU").trimmed();
        // Without this test an empty NPSU would be rewritten to a lone hyphen and looked up as if
        // it were a number.
        const QString snils = npsu.isEmpty() ? QString() : rewrittenSnils(npsu);
        bool found = !snils.isEmpty() && p.Locate(QStringLiteral("SNILS_KOD"), snils);
        // The second try goes by full name and birthday, ignoring case. It catches a patient
        // stored with no SNILS or another one, whose number is then put right below.
        if (!found)
            found = p.Locate(QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME;BIRTHDAY"),
                             QVariantList{text("FM").trimmed(), text("IM").trimmed(), text("OT").trimmed(),
                                          dbf.asDate(QStringLiteral("DTR"))},
                             platform::db::LoCaseInsensitive);
        if (!found) {
            ++r.notFound;
            // The heading is written with the first person missing, so a run that finds everybody
            // has no such list in its protocol.
            if (r.notFound == 1) {
                const QString caption = QStringLiteral("Протокол импорта льготников");
                r.protocol = caption + QStringLiteral("\"     ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                             + QStringLiteral("\n\nВ базе данных не найдены:\n");
            }
            // The protocol names the first 999 persons not found; the count goes on past them and
            // is given in full at the end.
            if (r.notFound < 1000) {
                for (const char *f : {"SER_SP", "NUM_SP", "FM", "IM", "OT", "NPSU"})
                    r.protocol += text(f) + QLatin1Char(' ');
                r.protocol += QLatin1Char('\n');
            }
            if (host)
                host->StepProgress();
            // Lets the window repaint and take input during a long run. Other handlers can
            // therefore run between two records.
            QCoreApplication::processEvents();
            continue;
        }
        try {
            p.Edit();
            ++r.changed;
            const auto field = [&p](const char *f) -> platform::db::Field & {
                return p.FieldByName(QString::fromLatin1(f));
            };
            // The field starts empty and the last filled source wins: with both STATUS and
            // DAT_ISKL present it ends up holding DAT_ISKL, with neither it stays cleared.
            field("SNILS_BAD").Clear();
            // Only an NPSU that begins with three digits may replace the stored number. Other text
            // could serve the lookup above but is not written to the card.
            if (threeDigits.match(npsu).hasMatch())
                field("SNILS_KOD").SetAsString(snils);
            if (!text("STATUS").isEmpty())
                field("SNILS_BAD").SetAsString(text("STATUS"));
            if (!text("DAT_ISKL").isEmpty())
                field("SNILS_BAD").SetAsString(text("DAT_ISKL"));
            // LGOTA only decides whether the code is written; the code itself is the first three
            // characters of KATEG_EDV. "0831" gives 83, and three characters that are no number
            // give NULL.
            if (!text("LGOTA").isEmpty())
                field("PRIVILEGE_KOD").SetValue(numberOrNull(text("KATEG_EDV").left(3)));
            // A passport is known by the first seven letters, so words after them do not matter;
            // the birth certificate must match as a whole. Anything else, an empty type included,
            // is stored as "другой".
            const QString docType = text("TYPE_DOC").toUpper();
            if (docType.left(7) == QStringLiteral("ПАСПОРТ"))
                field("DOCUMENT_NAME").SetAsString(QStringLiteral("паспорт"));
            else if (docType == QStringLiteral("СВИД О РОЖД"))
                field("DOCUMENT_NAME").SetAsString(QStringLiteral("св-во о рожд."));
            else
                field("DOCUMENT_NAME").SetAsString(QStringLiteral("другой"));
            field("DOCUMENT_SERIA_NAME").SetAsString(text("SER_DOC").left(10));
            if (!text("NUM_DOC").isEmpty())
                field("DOCUMENT_NUMBER").SetValue(numberOrNull(text("NUM_DOC")));
            field("DATE_INPUT").SetAsDate(QDate::currentDate());
            p.Post();
            // Sends this record now instead of gathering the whole file, so an error can be
            // reported beside the person it concerns.
            p.ApplyUpdates(-1);
            if (host)
                host->StepProgress();
            QCoreApplication::processEvents();
        } catch (const std::exception &ex) {
            // A failure before or during the post leaves the row in edit; it is cancelled so that
            // the half-filled values are not carried into the next record.
            if (p.State() == platform::db::DataSetState::Edit)
                p.Cancel();
            // The program's own database and DBF errors give their kind and message; any other
            // exception is shown as "Exception" with its what() text.
            QString kind = QStringLiteral("Exception");
            QString message = QString::fromUtf8(ex.what());
            if (const auto *e = dynamic_cast<const Error *>(&ex)) {
                kind = e->kindName();
                message = e->message();
            } else if (const auto *d = dynamic_cast<const platform::dbf::DbfError *>(&ex)) {
                kind = d->kindName();
                message = d->message();
            }
            // An arrow is laid over the wait cursor for the question and taken off after it, which
            // brings the wait cursor back for the rest of the run.
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
            // With no `goOn` given nobody can answer, and the first failure stops the run.
            const bool goingOn =
                goOn && goOn(QStringLiteral("Ошибка при обработке данных застрахованного: \n") + text("FM")
                             + QLatin1Char(' ') + text("IM") + QLatin1Char(' ') + text("OT") + QStringLiteral("\n\n")
                             + kind + QStringLiteral("\n") + message);
            QGuiApplication::restoreOverrideCursor();
            if (!goingOn) {
                stopped = true;
                break;
            }
        }
    }
    finish();
    r.endedByUser = stopped;
    if (stopped)
        return false;
    // Comes after the list of persons not found, or stands alone when there were none. An error of
    // the last write in `finish` is in the report's errors even when the result is true.
    r.protocol += QStringLiteral("Успешное завершение актуализации данных:\nИзменений  - ") + QString::number(r.changed)
                  + QStringLiteral("\nНе найдено - ") + QString::number(r.notFound) + QStringLiteral("\n");
    return true;
}

// Looks for the district of a house by street, number and building, and returns the first match or
// an empty string. The houses are opened on first use and stay open for later calls.
QString PatientRoutines::FindHouseDistrict(int streetCode, int houseNumber, const QString &building)
{
    ClientDataSet &houses = *m_dm.dataSet(QStringLiteral("cdsHouses"));
    if (!houses.Active())
        houses.Open();
    const QString korpus = building.trimmed().toUpper();
    // The columns' positions are looked up once, before the loop, so the scan does not search for
    // four names at every row.
    const int street = houses.FieldByName(QStringLiteral("STREET_KOD")).Index();
    const int house = houses.FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
    const int kp = houses.FieldByName(QStringLiteral("KORPUS_NAME")).Index();
    const int district = houses.FieldByName(QStringLiteral("DISTRICT_KOD")).Index();
    for (int row = 0; row < houses.RecordCount(); ++row) {
        const QVariant s = houses.ValueAt(row, street);
        const QVariant h = houses.ValueAt(row, house);
        // A missing street or house number is skipped before the comparison; toInt would make it 0
        // and let it match a code of 0.
        if (!s.isValid() || !h.isValid() || s.toInt() != streetCode || h.toInt() != houseNumber)
            continue;
        // Case and outer blanks do not count. An empty building matches only a house stored
        // without one, not any building of that number.
        if (houses.ValueAt(row, kp).toString().trimmed().compare(korpus, Qt::CaseInsensitive) == 0)
            return houses.ValueAt(row, district).toString();
    }
    return QString();
}

// Gives an invalid date when the options are missing, closed or empty, so the caller must test it
// before use.
QDate PatientRoutines::LastUpdateDate() const
{
    const ClientDataSet *options = m_dm.dataSet(QStringLiteral("cdsSystemOptions"));
    if (!options || !options->Active() || options->IsEmpty())
        return {};
    return options->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).AsDate();
}

// Returns -1 both when the query gives NULL and when it fails; only the error text, empty in the
// first case, tells them apart.
PatientRoutines::GeneratorValue PatientRoutines::GetPatientGeneratorValue()
{
    try {
        const QVariant value = m_dm.SQLConnection1.scalar(QStringLiteral("select * from PATIENT_GET_CURRENT_GEN__ID"));
        return {value.isNull() ? -1 : value.toLongLong(), QString()};
    } catch (const platform::db::Error &e) {
        return {-1, errorText(QStringLiteral("Ошибка при получении значения генератора"), e)};
    }
}
