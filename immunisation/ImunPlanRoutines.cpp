/*
 * Builds and runs the SQL behind the plan window and puts its results into Russian text for the
 * user. The two select builders only return a statement with its parameters for the caller to run,
 * while the other database functions execute theirs on the given connection. Writes of several
 * rows, deletions and the plan's commit each open an OwnTransaction and must reach its commit to
 * take effect. Renaming and deleting also compare the row with the values the user's list had
 * read, so that a change made at another desk is not overwritten.
 */
#include "immunisation/ImunPlanRoutines.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePage.h"

using platform::db::Params;

namespace {

// Ends each line of the filter description, the last one included. The detail lines carry no line
// end; their caller joins them.
const QString kLineEnd = QStringLiteral("\r\n");

QString shortDate(const QDate &date)
{
    // An invalid date, such as one from a null column, gives an empty string, so only the label
    // before it is shown.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString textOf(const QVariant &v)
{
    // Text that arrives as raw bytes is decoded from code page 1251; any other value is converted
    // by QVariant itself.
    if (v.typeId() == QMetaType::QByteArray)
        return platform::text::fromCp1251(v.toByteArray());
    return v.toString();
}

} // namespace

PatientSelect BuildPatientFilter(const PlanPopulation &p)
{
    PatientSelect out;
    // The highest is_acc of the patient's rows must be 1; with no rows the maximum is null and the
    // patient is left out. The caller still has to bind :date, which is not among the returned
    // parameters.
    out.sql = QStringLiteral("Select idp,birthday,GROUP_RISK_KOD from PATIENT  where ((select max(is_acc) from "
                             "imun_get_acc_state(:date,patient.idp)) = 1)");
    // Codes are bound as typed: one that is not a number fails the run with
    // the database's conversion error, and no text reaches the statement.
    const auto criterion = [&out](const char *condition, const char *name, const QVariant &value) {
        // Each condition starts with " and" because the base select already has its where clause.
        // The placeholder inside it must be spelled like the name passed, since the value is bound
        // under that name.
        out.sql += QString::fromLatin1(condition);
        out.params.set(QString::fromLatin1(name), value);
    };
    QString &d = out.description;
    const QString work = p.workPlace.trimmed();
    if (!work.isEmpty()) {
        criterion(" and WORKING_PLACE_KOD = :p_work", "p_work", work);
        d += QStringLiteral("Место работы: ") + p.workPlaceName + QStringLiteral(".") + kLineEnd;
    } else {
        d += QStringLiteral("Место работы не учитывается.") + kLineEnd;
    }
    const QString vuz = p.vuz.trimmed();
    // Faculty and subgroup count only within a chosen place of study. Without one they are neither
    // filtered on nor mentioned in the description, even when filled in.
    if (!vuz.isEmpty()) {
        criterion(" and VUZ = :p_vuz", "p_vuz", vuz);
        d += QStringLiteral("Место учебы: ") + p.vuzName + QStringLiteral(".") + kLineEnd;
        if (!p.faculty.trimmed().isEmpty()) {
            criterion(" and FAKULT = :p_fakult", "p_fakult", p.faculty);
            d += p.facultyCaption + QStringLiteral(" ") + p.facultyName + kLineEnd;
        } else {
            d += p.facultyCaption + QStringLiteral(" не учитывается.") + kLineEnd;
        }
        if (!p.group.trimmed().isEmpty()) {
            criterion(" and GRP = :p_grp", "p_grp", p.group);
            d += QStringLiteral("Подгруппа: ") + p.groupCaption + kLineEnd;
        } else {
            d += QStringLiteral("Подгруппа не учитывается.") + kLineEnd;
        }
    } else {
        d += QStringLiteral("Место учебы не учитывается.") + kLineEnd;
    }
    const QString district = p.district.trimmed();
    if (!district.isEmpty()) {
        criterion(" and DISTRICT_KOD = :p_district", "p_district", district);
        d += QStringLiteral("Участок: ") + p.districtName + kLineEnd;
    } else {
        d += QStringLiteral("Участок не учитывается.") + kLineEnd;
    }
    const QString risk = p.riskGroup.trimmed();
    if (!risk.isEmpty()) {
        criterion(" and GROUP_RISK_KOD = :p_risk", "p_risk", risk);
        d += QStringLiteral("Группа риска: ") + p.riskGroupCaption + kLineEnd;
    } else {
        d += QStringLiteral("Группа риска не учитывается.") + kLineEnd;
    }
    // The range needs both dates and includes both ends. With either one invalid there is no
    // condition and, unlike the other criteria, no line saying so.
    if (p.birthFrom.isValid() && p.birthTo.isValid()) {
        out.sql += QStringLiteral(" and PATIENT.BIRTHDAY BETWEEN :p_birth_from and :p_birth_to");
        out.params.set(QStringLiteral("p_birth_from"), p.birthFrom);
        out.params.set(QStringLiteral("p_birth_to"), p.birthTo);
        d += QStringLiteral("Дата рождения пациентов с ") + shortDate(p.birthFrom) + QStringLiteral(" по ")
             + shortDate(p.birthTo) + kLineEnd;
    }
    // The flag alone decides: the patient's number is bound whatever its value, and the other
    // criteria stay in force beside it.
    if (p.personal) {
        criterion(" and IDP = :p_idp", "p_idp", p.patientId);
        d += QStringLiteral("ИД пациента: ") + QString::number(p.patientId) + kLineEnd;
    } else {
        d += QStringLiteral("ИД пациента не учитывается.") + kLineEnd;
    }
    return out;
}

QString UpperText(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // In both alphabets a capital stands 32 places before its small letter in Unicode: "я"
        // (U+044F) becomes "Я" (U+042F). "ё" (U+0451) lies beyond the range, and each character is
        // replaced in place, so the length never changes.
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
        else if (u >= u'а' && u <= u'я')
            c = QChar(char16_t(u - 32));
    }
    return out;
}

std::optional<std::pair<QString, Params>> PatientSearchSelect(const PatientSearch &s)
{
    QStringList conditions;
    Params params;
    // `value` only decides whether the field takes part; `bound` is what the statement gets. They
    // differ for names, where a blank field would otherwise become the pattern "%" and match every
    // name that is not null.
    const auto add = [&](const QString &value, const char *condition, const char *name, const QVariant &bound) {
        if (value.trimmed().isEmpty())
            return;
        conditions << QString::fromLatin1(condition);
        params.set(QString::fromLatin1(name), bound);
    };
    // Names match from their beginning in either case: "ива" is bound as "ИВА%" and finds
    // "Иванов". Work place, study place and district are compared for equality instead.
    const auto prefix = [](const QString &text) { return UpperText(text) + QStringLiteral("%"); };
    add(s.firstName, "UPPER(FIRST_NAME) like :p_first", "p_first", prefix(s.firstName));
    add(s.lastName, "UPPER(LAST_NAME) like :p_last", "p_last", prefix(s.lastName));
    add(s.middleName, "UPPER(MIDDLE_NAME) like :p_middle", "p_middle", prefix(s.middleName));
    add(s.workPlace, "WORKING_PLACE_KOD = :p_work", "p_work", s.workPlace.trimmed());
    add(s.vuz, "VUZ = :p_vuz", "p_vuz", s.vuz.trimmed());
    add(s.district, "DISTRICT_KOD = :p_district", "p_district", s.district.trimmed());
    // With no condition the statement would end in a bare "where", so the caller gets nothing to
    // run.
    if (conditions.isEmpty())
        return std::nullopt;
    return std::make_pair(QStringLiteral("select IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME,SNILS_KOD, BIRTHDAY from "
                                         "PATIENT where ")
                              + conditions.join(QStringLiteral(" and ")),
                          params);
}

void AddPlanEntries(platform::db::Connection &db, int planId, const QVector<int> &steps,
                    const QVector<int> &patients, const QDate &date)
{
    // CROSS is a reserved word in SQL and has to stay in quotes as a column name. The new entry
    // starts with IMUN_STAT and COMF at 0.
    const QString insert = QStringLiteral(
        "insert into IMUN_PLAN_PATIENT(IDPL,IDP,DATE_START,DATE_END,IDSHEM,IMUN_STAT,\"CROSS\",COMF)"
        "values(:idpl,:idp,:dts,:dte,:ids,0,null,0)");
    platform::db::OwnTransaction own(db);
    // Two steps and three patients make six rows. The commit comes only after the last one, so an
    // exception in between leaves it unreached; an empty list inserts nothing.
    for (int step : steps)
        for (int patient : patients)
            db.execute(insert, Params{{QStringLiteral("idpl"), planId},
                                      {QStringLiteral("idp"), patient},
                                      {QStringLiteral("dts"), date},
                                      {QStringLiteral("dte"), date},
                                      {QStringLiteral("ids"), step}});
    own.commit();
}

QStringList PlanDetailLines(platform::db::Connection &db, int entryId)
{
    // The left joins keep the entry even when its scheme step, patient or risk group has no row;
    // those columns then come back null. The numbers used below are positions in this select list,
    // so a column added in the middle shifts them.
    const auto found = db.query(
        QStringLiteral(
            "SELECT first 1 IMUN_PLAN_PATIENT.IDPLP, PATIENT.LAST_NAME, PATIENT.FIRST_NAME, PATIENT.MIDDLE_NAME, "
            "PATIENT.BIRTHDAY, GROUPS_RISK.NAME, IMUN.NAME_IMUN, IMUN_VID.NAME_VID, IMUN_PLAN_PATIENT.DATE_START, "
            "IMUN_PLAN_PATIENT.DATE_END, IMUN_PLAN_PATIENT.CLOS,IMUN_PLAN_PATIENT.CROSSING_AGE FROM "
            "IMUN_PLAN_PATIENT left JOIN IMUN_SHEM ON (IMUN_PLAN_PATIENT.IDSHEM = IMUN_SHEM.IDS) left JOIN IMUN ON "
            "(IMUN_SHEM.IDI = IMUN.IDI) left JOIN IMUN_VID ON (IMUN_SHEM.ID_VID = IMUN_VID.IDV) left JOIN PATIENT "
            "ON (IMUN_PLAN_PATIENT.IDP = PATIENT.IDP) left JOIN GROUPS_RISK ON (PATIENT.GROUP_RISK_KOD = "
            "GROUPS_RISK.KOD) where IDPLP = :idplp"),
        Params{{QStringLiteral("idplp"), entryId}});
    if (found.rows.isEmpty())
        return {};
    const auto &r = found.rows.first();
    const auto text = [&r](int i) { return textOf(r.at(i)); };
    QStringList lines;
    lines << QStringLiteral("ПАЦИЕНТ: ") + text(1) + QStringLiteral(" ") + text(2) + QStringLiteral(" ") + text(3);
    lines << QStringLiteral("ДАТА РОЖДЕНИЯ: ") + shortDate(r.at(4).toDate());
    // A patient without a risk group has a null name here and gets a wording of his own instead of
    // an empty label.
    lines << (r.at(5).isNull() ? QStringLiteral("ГРУППА РИСКА: Отсутствует")
                               : QStringLiteral("ГРУППА РИСКА: ") + text(5));
    lines << QString() << QStringLiteral("ЗАПЛАНИРОВАННАЯ ПРИВИВКА:");
    lines << text(6) + QStringLiteral("  ") + text(7);
    lines << QStringLiteral("ЗАПЛАНИРОВАННАЯ ДАТА: с ") + shortDate(r.at(8).toDate()) + QStringLiteral("   по ")
                 + shortDate(r.at(9).toDate());
    lines << QString() << QStringLiteral("ПЕРЕХОДЫ:") << QString();
    const QString crossings = text(11).trimmed();
    if (crossings.isEmpty()) {
        lines << QStringLiteral("отсутствуют");
        return lines;
    }
    // The order follows the reasons 1 to 4 of CrossReason, and the digit minus one is the index. A
    // new reason needs its text here and a wider range check below.
    static const QString kKinds[] = {QStringLiteral("Переход по группе риска от:  "),
                                     QStringLiteral("Прививка просрочена по возрасту: "),
                                     QStringLiteral("Просрочен интервал от предыдущей прививки: "),
                                     QStringLiteral("Принудительный переход от: ")};
    for (const QString &item : crossings.split(QLatin1Char(','))) {
        bool digitOk = false, idOk = false;
        // In "3:40" the first character is the kind, 3, and what follows the colon is the step,
        // 40. Items that do not fit this form are passed over and the rest are still shown.
        const int kind = item.left(1).toInt(&digitOk);
        const int stepId = item.mid(2).trimmed().toInt(&idOk);
        if (!digitOk || !idOk || kind < 1 || kind > 4)
            continue;
        // Each crossing is looked up with a query of its own. The inner joins return a row only
        // when the step still has its complex and its kind, and a step without them gets no line.
        const auto step = db.query(QStringLiteral("SELECT first 1 IMUN.NAME_IMUN, IMUN_VID.NAME_VID FROM IMUN_SHEM "
                                                  "INNER JOIN IMUN ON (IMUN_SHEM.IDI = IMUN.IDI) INNER JOIN IMUN_VID "
                                                  "ON (IMUN_SHEM.ID_VID = IMUN_VID.IDV) WHERE IMUN_SHEM.IDS = :ids"),
                                   Params{{QStringLiteral("ids"), stepId}});
        if (step.rows.isEmpty())
            continue;
        lines << kKinds[kind - 1] + textOf(step.rows.first().at(0)) + QStringLiteral("  ")
                     + textOf(step.rows.first().at(1));
    }
    return lines;
}

namespace plan_list {

void Add(platform::db::Connection &db, const QDate &start, const QDate &end)
{
    db.execute(QStringLiteral("insert into IMUN_PLAN(DT_START,DT_END)values(:dts,:dte)"),
               Params{{QStringLiteral("dts"), start}, {QStringLiteral("dte"), end}});
}

const QString &PlanRenameChangedText()
{
    // The text says that the list of plans has been refreshed, but Rename does not do that itself:
    // whoever shows the message has to reload the list.
    static const QString text = QStringLiteral("Описание плана изменено другим пользователем: новое описание не "
                                               "сохранено. Список планов обновлен.");
    return text;
}

const QString &PlanRenameGoneText()
{
    static const QString text = QStringLiteral("План удален другим пользователем: описание не сохранено.");
    return text;
}

void Rename(platform::db::Connection &db, int planId, const QString &name, const QVariant &read)
{
    // The key finds the plan, and `set` carries the new name together with the one read earlier,
    // so a plan renamed meanwhile is reported and not overwritten. The two texts go along for
    // those two failures.
    platform::db::writeEditedRow(db,
                                 platform::db::EditedRow(QStringLiteral("IMUN_PLAN"))
                                     .key(QStringLiteral("IDPL"), planId)
                                     .set(QStringLiteral("PLAN_NAME"), name, read),
                                 PlanRenameChangedText(), PlanRenameGoneText());
}

bool Delete(platform::db::Connection &db, int planId, const QVariant &readName)
{
    // The entries go with the plan (cascade); a plan confirmed or renamed
    // meanwhile at another desk stays.
    platform::db::OwnTransaction own(db);
    // COMF 0 and the name as read are conditions of the deletion, not values to store.
    const platform::db::RowWritten done =
        platform::db::deleteRowAsRead(db, platform::db::EditedRow(QStringLiteral("IMUN_PLAN"))
                                              .key(QStringLiteral("IDPL"), planId)
                                              .asRead(QStringLiteral("COMF"), 0)
                                              .asRead(QStringLiteral("PLAN_NAME"), readName));
    own.commit();
    // Only a changed row counts as a refusal; a plan already gone gives true, because nothing is
    // left to delete.
    return done != platform::db::RowWritten::Changed;
}

bool DeleteEntry(platform::db::Connection &db, int entryId, const QVariant &readStart, const QVariant &readEnd)
{
    platform::db::OwnTransaction own(db);
    // The plan held to the commit: no desk confirms it meanwhile.
    const QVariant planId = db.scalar(QStringLiteral("SELECT IDPL FROM IMUN_PLAN_PATIENT WHERE IDPLP = ?"), {entryId});
    // The lock comes before COMF is examined; checked without it, the plan could be confirmed
    // between the check and the deletion.
    const auto plan = platform::db::againAfterConflictFound([&] {
        return db.query(QStringLiteral("SELECT COMF FROM IMUN_PLAN WHERE IDPL = ? WITH LOCK"), {planId});
    });
    // A missing entry has a null plan id, which matches no plan in the select above, so testing it
    // afterwards is early enough. Nothing has been written yet, so the transaction can end without
    // a commit.
    if (planId.isNull() || plan.rows.isEmpty())
        return true;
    if (plan.rows.first().value(0).toInt() != 0)
        return false;
    // The dates as read are part of the condition, so an entry moved to other days meanwhile is
    // kept and the result is false.
    const platform::db::RowWritten done =
        platform::db::deleteRowAsRead(db, platform::db::EditedRow(QStringLiteral("IMUN_PLAN_PATIENT"))
                                              .key(QStringLiteral("IDPLP"), entryId)
                                              .asRead(QStringLiteral("DATE_START"), readStart)
                                              .asRead(QStringLiteral("DATE_END"), readEnd));
    own.commit();
    return done != platform::db::RowWritten::Changed;
}

void Commit(platform::db::Connection &db, int planId)
{
    platform::db::OwnTransaction own(db);
    // The work is done by the stored procedure; an exception from it skips the commit below and
    // goes on to the caller.
    db.execute(QStringLiteral("execute procedure IMUN_COMMIT_PLAN(:idpl)"), Params{{QStringLiteral("idpl"), planId}});
    own.commit();
}

} // namespace plan_list
