/*
 * Decides whether a visit may be saved and carries its consequences over to the patient's row. The
 * Check functions touch no database: they take the facts of the form and return the first broken
 * rule as a Refusal, which names the field to return to and converts to false when nothing is
 * wrong. The patient functions deal with two copies of one row, the stored PATIENT row and the one
 * shown through ShownPatientEdit. A mark is written and shown by two separate calls, while
 * SetPatientDeath handles both copies itself.
 */
#include "visits/VisitSaveRules.h"

#include "core/CurrentPatient.h"
#include "core/DatamodRoutinesSupport.h"
#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/GuardedApply.h"

namespace visits::save {


namespace {

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

// Accepts a whole number with blanks around it and nothing else: " 6 " gives 6, while "6a" and an
// empty text give nullopt, which compares unequal to any number.
std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// A coupon that breaks several rules gets just the first message, so the order of the tests
// decides what the user sees. Purposes are compared as trimmed text, not as numbers: "05" is not
// "5".
Refusal CheckCoupon(const CouponFacts &f)
{
    const QString purpose = f.purpose.trimmed();
    const QString place = f.place.trimmed();
    // The closing true is resetEmergency: here and in the next rule the caller is told to take the
    // emergency mark back as well as to return to the purpose.
    if (f.emergencyIndex == 1 && purpose == QLatin1String("1"))
        return {SaveField::Purpose, QStringLiteral("Для цели в \"неотложной форме\" отметка экстренной помощи не ставится!"),
                true};
    if (f.emergencyIndex == 1 && !oneOf(f.speciality, {39, 52, 97, 98}))
        return {SaveField::Purpose, QStringLiteral("Отметка экстренной помощи ставится только для стоматологов и гинекологов!"),
                true};
    // An empty place is left to the field validation's own message.
    if (!oneOf(f.speciality, {57, 94, 127}) && number(place) == 6)
        return {SaveField::PlaceService, QStringLiteral("ФАП ставится для фельдшера или акушера")};
    // An empty main code sorts before "S00" and so asks for no injury kind; "S72.0" and "T99"
    // itself fall inside the range.
    const QString main = f.mainMkb.trimmed();
    // A plain text range, as the codes have always been compared: "T99.1"
    // sorts after "T99" and is no injury.
    if (main >= QLatin1String("S00") && main <= QLatin1String("T99") && f.trauma.trimmed().isEmpty())
        return {SaveField::Trauma, QStringLiteral("Не указан вид травмы")};
    // This rule follows the injury kind, not the diagnosis: once a kind is given, a cause is
    // needed whatever the main code is. A lone dot counts as no cause.
    const QString cause = f.traumaCause.trimmed();
    if (!f.trauma.trimmed().isEmpty() && (cause.isEmpty() || cause == QLatin1String(".")))
        return {SaveField::TraumaCause, QStringLiteral("Не указана внешняя причина травмы")};
    if (purpose == QLatin1String("5") && place != QLatin1String("2"))
        return {SaveField::Purpose, QStringLiteral("Для этой цели и место должно быть \"на дому\"")};
    // The date of the visit decides, not today's: a visit of 31 December 2017 may still carry
    // purpose 15. Without a valid date the rule is skipped.
    if (f.visitDate.isValid() && f.visitDate >= QDate(2018, 1, 1)
        && (purpose == QLatin1String("15") || purpose == QLatin1String("16")))
        return {SaveField::Purpose, QStringLiteral("Цели 15 и 16 с 1 января 2018г не применяются")};
    return {};
}

QString PolicySeries(const QString &series, const QString &number)
{
    if (!number.trimmed().isEmpty() && series.trimmed().isEmpty())
        return QStringLiteral("000000");
    // A series that was given comes back untouched, blanks included, and without a policy number
    // no series is made up.
    return series;
}

bool NeedsInvestigations(int lpuCode, bool visitEditing, int result, int purpose, const QString &doctorCode)
{
    // These two codes switch the investigations off before either ground below is looked at.
    if (lpuCode == 151 || lpuCode == 152)
        return false;
    // Result and purpose count only while visitEditing is set: result 31 with purpose 10 then says
    // yes. Failing that, a doctor code starting with 33 or 34 is enough by itself, whatever the
    // other arguments are.
    if (visitEditing && oneOf(result, {30, 31, 33}) && oneOf(purpose, {10, 15, 16}))
        return true;
    return doctorCode.startsWith(QLatin1String("33")) || doctorCode.startsWith(QLatin1String("34"));
}

ReferralOutcome CheckReferral(const ReferralFacts &f)
{
    ReferralOutcome out;
    // Results other than 10, 15 and 16 need no referral data, and neither does 16 with purpose 17.
    // These cases leave with no mark and no refusal.
    if (!oneOf(f.result, {10, 15, 16}) || (f.result == 16 && f.purpose == 17))
        return out;
    if (f.anotherLpu == 0) {
        out.refusal = {SaveField::AnotherLpu, QStringLiteral("Не задан код ЛПУ")};
        return out;
    }
    // Zero has been refused above, so a hospital code left at 0 cannot match here. The mark can
    // come back together with the refusal below: the own hospital with naprDir 2 gives both.
    out.markHospital = f.anotherLpu == f.hospitalLpuCode;
    if (f.naprDir > 1)
        out.refusal = {SaveField::Referral, QStringLiteral("С таким результатом должно быть \"направлен\""), false, true};
    return out;
}

Refusal CheckCancerReferral(bool panelShown, const QVariant &kind, const QVariant &method, const QString &service)
{
    if (!panelShown)
        return {};
    if (kind.isNull() || !kind.isValid())
        return {SaveField::ZnoKind, QStringLiteral("Не задан вид направления при подозрении на ЗНО")};
    // Kind 3 alone goes on to require a method and then a service code; another kind is complete
    // by itself.
    if (kind.toInt() != 3)
        return {};
    if (method.isNull() || !method.isValid())
        return {SaveField::ZnoMethod, QStringLiteral("Не задан метод диагностического исследования")};
    if (service.trimmed().isEmpty())
        return {SaveField::ZnoService, QStringLiteral("Не задан код услуги")};
    return {};
}

const QList<PregnancyGrade> &PregnancyGrades()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // order carries meaning: the rows up to INFECT_AGENT_PRESENCE are the general ones counted by
    // kGeneralGradeCount, and the ten after them are the analyses. Adding or moving a row means
    // checking that constant too.
    static const QList<PregnancyGrade> grades = {
        {"cbFetusDevelDelay", "FETUS_DEVEL_DELAY"},   {"cbDopplerMPK", "DOPPLER_MPK"},
        {"cbKTG", "KTG"},                             {"cbPlacThickError", "PLAC_THICK_ERROR"},
        {"cbWater", "NEAR_FETUS_WATER"},              {"cbAntiBodies", "ANTI_REZUS_ANTIBODIES"},
        {"cbInfectAgent", "INFECT_AGENT_PRESENCE"},   {"cbBillIncrease", "BILIRUBIN_INCREASE"},
        {"cbGemoglobin", "GEMOGLOBIN_GL"},            {"cbCommonProtein", "COMMON_PROTEIN_GL"},
        {"cbGlucosa", "GLUCOSE_GL"},                  {"cbSistPressure", "SIST_BLOOD_PRESS"},
        {"cbDiasistPressure", "DIAST_BLOOD_PRESS"},   {"cbProteinurea", "PROTEINURIA_GL"},
        {"cbTromAmount", "TROMBOCIT_AMOUNT"},         {"cbRFMK", "RFMK"},
        {"cbACTV", "ACTV"}};
    return grades;
}

// Two kinds of nothing must be kept apart: an optional holding a null QVariant stores null in the
// column, while nullopt leaves the column alone.
std::optional<QVariant> PregnancyGradeValue(int itemIndex, bool thrombocytes)
{
    switch (itemIndex) {
    case 0:
        return QVariant();
    case 1:
        return QVariant(QStringLiteral(""));
    case 2:
        // The thrombocyte box has no middle grade, so its item 2 already means the high one and
        // item 3 gives nothing for it. In the other boxes item 2 is the middle grade and item 3
        // the high one.
        return QVariant(thrombocytes ? QStringLiteral("Высокий") : QStringLiteral("Средний"));
    case 3:
        if (thrombocytes)
            return std::nullopt;
        return QVariant(QStringLiteral("Высокий"));
    // An index of -1, a box without a choice, ends here and so does not overwrite the stored
    // grade.
    default:
        return std::nullopt;
    }
}

Refusal CheckPregnancyGrades(const QList<int> &generalItems, const QList<int> &analysisItems)
{
    const auto unset = [](const QList<int> &items) {
        const auto all = [&items](int index) {
            for (int i : items)
                if (i != index)
                    return false;
            return true;
        };
        // The items must agree to count as unset: {0, 0, 0} and {-1, -1} do, but {0, -1} mixes the
        // two and passes, as does {0, 0, 2}. The emptiness test is needed because all() is true
        // for an empty list, which would otherwise be refused.
        return !items.isEmpty() && (all(0) || all(-1));
    };
    if (unset(generalItems))
        return {SaveField::PregGeneral, QStringLiteral("Не заданы общие характеристики")};
    if (unset(analysisItems))
        return {SaveField::PregAnalyses, QStringLiteral("Не заданы анализы")};
    return {};
}

int PregnancyRiskGroup(const QList<QVariant> &grades, const QString &estimate)
{
    // The worst grade wins: one "Средний" lifts the group to 2 and one "Высокий" to 3, and max
    // keeps a later middle grade from lowering a 3.
    int group = 1;
    for (const QVariant &g : grades) {
        const QString text = g.toString();
        if (text == QStringLiteral("Высокий"))
            group = 3;
        else if (text == QStringLiteral("Средний"))
            group = std::max(group, 2);
    }
    const std::optional<int> e = number(estimate);
    // Grades and estimate each propose a group and the higher one stands. Group 1 with estimate 7
    // gives 2. Group 3 with estimate 7 is set to 2 by the first test and raised to 3 by the
    // second, so the two must stay in this order. An estimate below 5 changes nothing.
    int shown = group;
    if ((e && *e >= 5 && *e <= 9) || group == 2)
        shown = 2;
    if ((e && *e >= 10) || group == 3)
        shown = 3;
    return shown;
}

// The column name is joined into the SQL text, where a bound parameter cannot stand, so a name
// other than these two is rejected before a statement is built. The value and the key are bound.
void WritePatientMark(platform::db::Connection &c, int patientId, const QString &column, const QVariant &value)
{
    // Only the marks the save sets; the column names are these constants.
    if (column != QLatin1String("IS_STAC") && column != QLatin1String("HEAVY_METALS"))
        throw platform::db::Error(platform::db::ErrorKind::Database,
                                  QStringLiteral("Поле пациента %1 посещением не пишется").arg(column));
    // Worked out by the save from the visit's referral or grades, not typed
    // into the card.
    platform::db::writeDerived(c, QStringLiteral("PATIENT"), column + QStringLiteral(" = ?"), QStringLiteral("IDP = ?"),
                               {value, patientId}, "a mark the visit save works out from the visit");
}

void ShowPatientMark(TDatamod &dm, const QString &column, const QVariant &value)
{
    // A card edit already under way stays pending; otherwise the row shows
    // what is stored.
    ShownPatientEdit shown(dm);
    if (!shown.Has())
        return;
    shown.FieldByName(column).SetValue(value);
    shown.Keep();
}

platform::db::ApplyResult SetPatientDeath(TDatamod &dm, const QDate &deathDate)
{
    ShownPatientEdit shown(dm);
    if (!shown.Has())
        return {};
    // An invalid date takes the death back: the mark becomes 0 and a null goes into DATE_DELETE,
    // in the shown row and in the table alike.
    const int dead = deathDate.isValid() ? 1 : 0;
    shown.FieldByName(QStringLiteral("IS_DEAD")).SetValue(dead);
    shown.FieldByName(QStringLiteral("DATE_DELETE")).SetValue(routines::nullWhenInvalid(deathDate));
    // The mark routine writes the mark alone; its date goes with it, in the
    // same transaction.
    const QDate today = QDate::currentDate();
    const int idp = currentPatient().Key();
    platform::db::Connection &c = dm.SQLConnection1;
    const QString sentence = QStringLiteral("Ошибка БД при установке смерти пациента");
    platform::db::ApplyResult result;
    try {
        // The mark and its date are two writes that must stand or fall together. The second runs
        // only when the first was written, and its result replaces the first one's, so the commit
        // below depends on both.
        platform::db::TransactionGuard guard(c);
        result = PatientRoutines(dm).SetPatientDeathMark(dead);
        if (result.written)
            result = platform::db::tryGuardedWrite(
                c, sentence,
                [&] {
                    // The death date follows the visit's result, with the mark.
                    platform::db::writeDerived(c, QStringLiteral("PATIENT"),
                                               QStringLiteral("DATE_DELETE = ?, DATE_INPUT = ?"),
                                               QStringLiteral("IDP = ?"),
                                               {routines::nullWhenInvalid(deathDate), today, idp},
                                               "the death date set from the visit's result");
                },
                routines::markSeparators());
        if (result.written)
            guard.commit();
        else
            guard.rollback();
    } catch (const platform::db::Error &e) {
        result = {false, platform::db::errorText(sentence, e, routines::markSeparators())};
    }
    if (!result.written) {
        // The shown row was filled in before the database was asked, so a failed write has to take
        // those values back.
        shown.Cancel();
        return result;
    }
    // The same `today` that went into the table is shown; a second reading of the clock could
    // differ after midnight.
    shown.FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today);
    shown.Keep();
    return result;
}

QString CodeWithoutDot(const QString &code)
{
    // One dot at most is removed: "I10." becomes "I10", "I10.." becomes "I10.", and the dot inside
    // "I11.9" stays.
    QString c = code.trimmed();
    if (c.endsWith(QLatin1Char('.')))
        c.chop(1);
    return c;
}

const QString &ChangedElsewhereQuestion()
{
    static const QString text = QStringLiteral(
        "Посещение изменено на другом рабочем месте: введённые изменения не сохранены.\n"
        "Загрузить сохранённое посещение? Введённые изменения будут потеряны.\n"
        "«Нет» — введённое останется в окне, но сохранение будет отклоняться, пока посещение не будет "
        "загружено заново или окно посещения не будет закрыто и открыто снова.");
    return text;
}

const QString &DeletedElsewhereText()
{
    static const QString text = QStringLiteral(
        "Посещение удалено на другом рабочем месте: введённые изменения не сохранены.\n"
        "Сохранить его уже нельзя — закройте окно посещения.");
    return text;
}

} // namespace visits::save
