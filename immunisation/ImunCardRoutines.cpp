/*
 * Runs the SQL behind the vaccination card on the data module's SQLConnection1, with the values
 * bound as parameters. Plain inserts and reads are single statements. UpdateVaccination instead
 * compares the stored row with what was read earlier and writes the row and its user stamp in one
 * transaction. MarkOnRegister chooses between the shown patient list and a direct update, so that
 * the list and the table agree. The class holds no state besides the reference to the data module,
 * which must outlive it.
 */
#include "immunisation/ImunCardRoutines.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <utility>

namespace {

// Trims before taking the first character, so " Иван" gives "И" and not a space; a NULL or blank
// name gives an empty string.
QString initial(const QVariant &name)
{
    const QString t = name.toString().trimmed();
    return t.isEmpty() ? QString() : t.left(1);
}

} // namespace

// One query brings both the patient and the register state. The subselect's max() folds the
// procedure's rows into one value, since a subselect used as a column may yield only one row.
QString ImunCardRoutines::CardCaption(int patient, const QDate &today)
{
    const auto result = m_dm.SQLConnection1.query(
        QStringLiteral("select snils_kod,last_name,first_name,middle_name,birthday, (select max(IS_ACC) from "
                       "IMUN_GET_ACC_STATE(:dat,:idp)) as isa from patient where patient.idp = :idp"),
        {{QStringLiteral("dat"), today}, {QStringLiteral("idp"), patient}});
    if (result.rows.isEmpty())
        return {};
    const auto &r = result.rows.first();
    // Values are read by position, so the numbers here must follow the order of the select list: 0
    // is snils_kod, 1 to 3 the names, 4 the birthday and 5 isa. A NULL isa converts to 0 and
    // therefore reads as not on the register.
    return QStringLiteral("Карта прививок: ") + r.value(1).toString().trimmed() + QLatin1Char(' ') + initial(r.value(2))
        + QLatin1Char('.') + initial(r.value(3)) + QStringLiteral(". (")
        + r.value(4).toDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(") ") + r.value(0).toString()
        + (r.value(5).toInt() == 1 ? QStringLiteral(" СОСТОИТ НА УЧЕТЕ.") : QStringLiteral(" НЕ СОСТОИТ НА УЧЕТЕ."));
}

// The two placeholders are positional: the patient comes first, then the complex.
QVariant ImunCardRoutines::NextKind(int patient, int complex)
{
    return m_dm.SQLConnection1.scalar(QStringLiteral("select idvid from IMUN_GET_LAST_IMUN (?,?)"), {patient, complex});
}

namespace {

// The values a vaccination row is written with, by the statements' names.
platform::db::Params vaccinationParams(const VaccinationValues &v)
{
    // The names must match the placeholders in InsertVaccination's statement. IDP and ID_IMUN2 are
    // not set here; that method adds them itself.
    platform::db::Params p;
    p.set(QStringLiteral("ID_IMUN"), v.complex);
    p.set(QStringLiteral("ID_VID"), v.kind);
    p.set(QStringLiteral("DATE_IMUN"), v.date);
    p.set(QStringLiteral("ID_PREP"), v.preparation);
    p.set(QStringLiteral("ID_IZM"), v.unit);
    p.set(QStringLiteral("R_OB"), v.generalReaction);
    p.set(QStringLiteral("DOZA_PREP"), v.dose);
    p.set(QStringLiteral("R_ME"), v.localReaction);
    p.set(QStringLiteral("ID_RESULT"), v.result);
    p.set(QStringLiteral("PRIM"), v.note);
    p.set(QStringLiteral("DIAGNOS"), v.diagnosis);
    p.set(QStringLiteral("ID_IST"), v.source);
    p.set(QStringLiteral("prep_seria"), v.series);
    p.set(QStringLiteral("res_type"), v.resultType);
    p.set(QStringLiteral("res_size"), v.resultSize);
    p.set(QStringLiteral("end_comp"), v.endComp);
    p.set(QStringLiteral("end_comp_days"), v.endCompDays);
    p.set(QStringLiteral("ID_USER"), v.user);
    return p;
}

} // namespace

// CLOS is not taken from the panel: the statement asks IMUN_GET_CLOSE_IMUN for it while inserting.
// ID_IMUN2 passes that procedure the same complex that ID_IMUN stores, and "first 1" keeps the
// subselect to one row.
void ImunCardRoutines::InsertVaccination(int patient, const VaccinationValues &v)
{
    m_dm.SQLConnection1.execute(
        QStringLiteral("Insert into IMUN_TABL(IDP,ID_IMUN,ID_VID,DATE_IMUN,ID_PREP,ID_IZM,R_OB,DOZA_PREP,R_ME,ID_RESULT,"
                       "PRIM,DIAGNOS,ID_IST,prep_seria,res_type,res_size,end_comp,end_comp_days,ID_USER,CLOS)values("
                       ":IDP,:ID_IMUN,:ID_VID,:DATE_IMUN,:ID_PREP,:ID_IZM,:R_OB,:DOZA_PREP,:R_ME,:ID_RESULT,:PRIM,"
                       ":DIAGNOS,:ID_IST,:prep_seria,:res_type,:res_size,:end_comp,:end_comp_days,:ID_USER,"
                       "(select first 1 res from IMUN_GET_CLOSE_IMUN(:ID_IMUN2,null)))"),
        vaccinationParams(v).set(QStringLiteral("IDP"), patient).set(QStringLiteral("ID_IMUN2"), v.complex));
}

// Each column is paired with its old value from `read` and its new value from `v`; writeEditedRow
// then uses the pairs to detect a change made in between. Everything that can be checked without
// the database is checked before the transaction starts.
void ImunCardRoutines::UpdateVaccination(int idit, const VaccinationValues &v, const QVariantMap &read)
{
    // The row is written only while it still holds what the entry panel
    // read: another nurse's change or deletion since is not overwritten.
    QVariantMap asRead;
    // Keys are brought to upper case because the column names below are upper case and QVariantMap
    // compares keys by exact case: "prep_seria" would otherwise not be found as "PREP_SERIA".
    for (auto it = read.constBegin(); it != read.constEnd(); ++it)
        asRead.insert(it.key().toUpper(), it.value());
    // ID_USER is left out on purpose of the comparison: it is stamped separately below, so a
    // missing or different user in `read` does not block the save. A column added to this list
    // must also be among those the caller reads.
    const std::pair<const char *, QVariant> columns[] = {
        {"ID_IMUN", v.complex},       {"ID_VID", v.kind},           {"DATE_IMUN", v.date},
        {"ID_PREP", v.preparation},   {"ID_IZM", v.unit},           {"R_OB", v.generalReaction},
        {"DOZA_PREP", v.dose},        {"R_ME", v.localReaction},    {"ID_RESULT", v.result},
        {"PRIM", v.note},             {"DIAGNOS", v.diagnosis},     {"ID_IST", v.source},
        {"PREP_SERIA", v.series},     {"RES_TYPE", v.resultType},   {"RES_SIZE", v.resultSize},
        {"END_COMP", v.endComp},      {"END_COMP_DAYS", v.endCompDays}};
    platform::db::EditedRow row(QStringLiteral("IMUN_TABL"));
    row.key(QStringLiteral("IDIT"), idit);
    for (const auto &[name, value] : columns) {
        const QString column = QString::fromLatin1(name);
        // QVariantMap::value() gives an invalid QVariant for an absent key, which would pass for a
        // column read as empty. Stopping here keeps an incomplete `read` from being compared as if
        // it were complete; if END_COMP was not read, the error names END_COMP and nothing is
        // written.
        if (!asRead.contains(column))
            throw platform::db::Error(platform::db::ErrorKind::Database,
                                      QStringLiteral("Не прочитано поле прививки: %1").arg(column));
        row.set(column, value, asRead.value(column));
    }
    platform::db::Connection &db = m_dm.SQLConnection1;
    // Both writes belong to this guard, so the entry and the name of who saved it are committed
    // together. An exception from either one skips the commit.
    platform::db::TransactionGuard guard(db);
    platform::db::writeEditedRow(db, row, QString::fromUtf8(platform::db::kRowChangedText), VaccinationGoneText());
    // Who saved the entry last: a stamp of the save just made.
    platform::db::writeDerived(db, QStringLiteral("IMUN_TABL"), QStringLiteral("ID_USER = ?"), QStringLiteral("IDIT = ?"),
                               {v.user, idit}, "who saved the vaccination");
    guard.commit();
}

const QString &ImunCardRoutines::VaccinationGoneText()
{
    static const QString text = QStringLiteral("Прививка удалена другим пользователем: изменения не сохранены.");
    return text;
}

// "Is not distinct from" treats two NULLs as equal, where "=" would not: an entry without a kind
// matches a stored entry without a kind. The select returns the constant 1 for a match, so a NULL
// scalar can only mean that no row was found.
bool ImunCardRoutines::SameVaccinationExists(int patient, const VaccinationValues &v)
{
    return !m_dm.SQLConnection1
                .scalar(QStringLiteral("select first 1 1 from IMUN_TABL where IDP = :IDP and ID_IMUN is not distinct "
                                       "from :ID_IMUN and ID_VID is not distinct from :ID_VID and DATE_IMUN is not "
                                       "distinct from :DATE_IMUN"),
                        {{QStringLiteral("IDP"), patient},
                         {QStringLiteral("ID_IMUN"), v.complex},
                         {QStringLiteral("ID_VID"), v.kind},
                         {QStringLiteral("DATE_IMUN"), v.date}})
                .isNull();
}

// Only the planned part of the line is stored: complex, kind, date, preparation, unit, dose and
// series. Reactions, result, note and the other fields of `line` are ignored, and the user comes
// from the `user` argument, not from line.user.
void ImunCardRoutines::InsertTemplateLine(int patient, const QVariant &user, const VaccinationValues &line)
{
    m_dm.SQLConnection1.execute(
        QStringLiteral("Insert into IMUN_TABL(IDP,ID_IMUN,ID_VID,DATE_IMUN,ID_PREP,ID_IZM,DOZA_PREP,prep_seria,ID_USER)"
                       "values(:idp,:id_imun,:id_vid,:date_imun,:id_prep,:id_izm,:doza,:seria,:id_user)"),
        {{QStringLiteral("idp"), patient},
         {QStringLiteral("id_imun"), line.complex},
         {QStringLiteral("id_vid"), line.kind},
         {QStringLiteral("date_imun"), line.date},
         {QStringLiteral("id_prep"), line.preparation},
         {QStringLiteral("id_izm"), line.unit},
         {QStringLiteral("doza"), line.dose},
         {QStringLiteral("seria"), line.series},
         {QStringLiteral("id_user"), user}});
}

// An invalid QDate is bound as NULL, so an exemption can be stored without a start or an end.
// ALL_INFECTION takes 1 or 0, and the infection is written as given whatever `all` says.
void ImunCardRoutines::InsertExemption(int patient, const QVariant &infection, const QDate &start, const QDate &end,
                                       bool all, const QVariant &cause)
{
    m_dm.SQLConnection1.execute(
        QStringLiteral("Insert into IMUN_OTVOD(IDP,IDI,DATE_START,DATE_END,ALL_INFECTION,ID_COUSE)values(:idp,:idi,"
                       ":dats,:date,:All_Inf,:idc)"),
        {{QStringLiteral("idp"), patient},
         {QStringLiteral("idi"), infection},
         {QStringLiteral("dats"), start.isValid() ? QVariant(start) : QVariant()},
         {QStringLiteral("date"), end.isValid() ? QVariant(end) : QVariant()},
         {QStringLiteral("All_Inf"), all ? 1 : 0},
         {QStringLiteral("idc"), cause}});
}

// Adds the period row only; the patient's IS_IMMUN mark is a separate step, made by MarkOnRegister
// once the period exists.
void ImunCardRoutines::AddRegisterPeriod(int patient, const QDate &start)
{
    m_dm.SQLConnection1.execute(QStringLiteral("insert into IMUN_PATIENT_ACC(idp,start_acc)values(:idp,:start)"),
                                {{QStringLiteral("idp"), patient}, {QStringLiteral("start"), start}});
}

void ImunCardRoutines::AddInfectionHad(int patient, const QDate &date)
{
    m_dm.SQLConnection1.execute(QStringLiteral("insert into IMUN_PATIENT_INF(idp,DATE_INF)values(:idp,:start)"),
                                {{QStringLiteral("idp"), patient}, {QStringLiteral("start"), date}});
}

void ImunCardRoutines::MarkOnRegister(int patient)
{
    // Has() is tested before Key(), so the key is compared only when the list has a current row.
    // Any other patient goes to the direct update at the end.
    if (currentPatient().RowOf(m_dm).Has() && currentPatient().Key() == patient) {
        ShownPatientEdit shown(m_dm);
        shown.FieldByName(QStringLiteral("IS_IMMUN")).SetValue(1);
        shown.Post();
        // A refused mark (the list's reconcile handler has shown why) is not
        // left pending: the row goes back to what is stored.
        if (shown.ApplyUpdates(-1) > 0) {
            // The revert must precede the throw, which leaves the method at once.
            shown.RevertRecord();
            throw platform::db::Error(platform::db::ErrorKind::Database,
                                      QStringLiteral("Отметка о постановке на учёт не сохранена."));
        }
        // The list has already stored the mark, so the direct update below must not run for the
        // same patient.
        return;
    }
    // The register mark follows the register period just added; the card
    // window does not edit it.
    platform::db::writeDerived(m_dm.SQLConnection1, QStringLiteral("PATIENT"), QStringLiteral("IS_IMMUN = 1"),
                               QStringLiteral("IDP = ?"), {patient}, "the immunisation register mark of the patient");
}

// The new template belongs to `user` and starts with a fixed name written in the statement itself,
// so several new templates carry the same name until renamed.
void ImunCardRoutines::AddTemplate(int user)
{
    m_dm.SQLConnection1.execute(QStringLiteral("insert into IMUN_INPUT_SHEM(ID_USER,NAME)values(?,'Новая схема')"), {user});
}

// ID_IS ties the line to its template, so the template row has to be stored and its key known
// before this call.
void ImunCardRoutines::AddTemplateLine(int templateKey)
{
    m_dm.SQLConnection1.execute(QStringLiteral("insert into IMUN_INPUT_SHEM_ITM(ID_IS,NAME)values(?,'Новое описание')"),
                                {templateKey});
}
