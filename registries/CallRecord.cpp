/*
 * Turns one ambulance call into the fields of one DBF registry record, combining the call's row
 * with patient, doctor, insurer, region and tariff data held by the data module. Fill drives the
 * work, and its helpers pass results to one another mostly through the record itself: a later step
 * reads back what an earlier one stored, so their order matters. Free functions translate the
 * call's texts, times and address code into registry codes and formats. Lookup failures inside
 * guarded steps are swallowed, while others reach the caller as exceptions. Amounts are also added
 * to running totals that outlive the record, and calls without an end time are noted in the
 * caller's protocol.
 */
#include "registries/CallRecord.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryNaming.h"

#include <QHash>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Numeric;

namespace registries {

namespace {

// Latin-1 is enough for the column, field and component names passed here; Cyrillic values go
// through QStringLiteral instead, since this conversion would garble them.
QString L(const char *name) { return QString::fromLatin1(name); }

QString text(const ClientDataSet &ds, const char *column) { return ds.FieldByName(L(column)).AsString(); }
int integer(const ClientDataSet &ds, const char *column) { return ds.FieldByName(L(column)).AsInteger(); }
bool isNull(const ClientDataSet &ds, const char *column) { return ds.FieldByName(L(column)).IsNull(); }
QDate date(const ClientDataSet &ds, const char *column) { return ds.FieldByName(L(column)).AsDate(); }

// A time column as hours:minutes:seconds; empty for null.
QString timeText(const ClientDataSet &ds, const char *column)
{
    // The null test comes first so that a missing time becomes an empty string, which fillTimes
    // relies on to tell "no time" from midnight.
    const auto &field = ds.FieldByName(L(column));
    return field.IsNull() ? QString() : field.AsTime().toString(QStringLiteral("hh:mm:ss"));
}

// The rules whose failure leaves their fields as they were.
template <class Rule>
void guarded(Rule rule)
{
    // Only the rest of the rule is abandoned: fields it stored before the exception keep their new
    // values. In fillRegion, for instance, a REGION found by lookup survives a KLADR prefix that
    // is not a number.
    try {
        rule();
    } catch (const std::exception &) {
    }
}

ClientDataSet &component(TDatamod &dm, const char *name)
{
    // The null pointer is turned into an exception here, so callers can use the reference
    // unchecked. Outside guarded this ends the whole Fill.
    ClientDataSet *ds = dm.dataSet(L(name));
    if (!ds)
        throw std::runtime_error(std::string(name) + " is missing");
    return *ds;
}

ClientDataSet &opened(TDatamod &dm, const char *name)
{
    // For lookup tables whose content does not depend on the call: they are opened on first use
    // and left open, so later records reuse them. Datasets with per-call parameters must be closed
    // and reopened instead.
    ClientDataSet &ds = component(dm, name);
    if (!ds.Active())
        ds.Open();
    return ds;
}

// A code padded with "0" to four characters; empty for none.
QString code4(const QString &code)
{
    // "7" becomes "0007", while "0" and an empty string both pad to "0000" and come back empty.
    // Codes longer than four characters are not cut.
    const QString padded = code.rightJustified(4, QLatin1Char('0'));
    return padded == QLatin1String("0000") ? QString() : padded;
}

int requireNumber(const QString &digits)
{
    // toInt also fails on an empty string, so a KLADR code too short to hold the requested digits
    // throws as well as one with letters in it.
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("«%1» в коде КЛАДР не является числом").arg(digits).toStdString());
    return value;
}

// Policy dates count only when strictly later than this day; an invalid QDate sorts before it and
// is rejected by the same comparison.
const QDate kPolicyDatesFrom(1920, 12, 31);

} // namespace

// Looks up a dispatcher's text in the dictionary of the given table. The match is exact, including
// case, dots and spaces, so a changed spelling in the source data yields nullopt and the caller
// decides on a default. Several texts may share a code ("Другое" and "Водоем" are both 9), so a
// code cannot be turned back into its text.
std::optional<int> CallCode(CallCodeTable table, const QString &text)
{
    using Table = QHash<QString, int>;
    // Built once, on the first call, and only read afterwards.
    static const QHash<CallCodeTable, Table> tables = {
        {CallCodeTable::Result,
         {{"Помощь на месте", 401},
          {"Дост.в травм. пункт", 402},
          {"Доставлен в ЛПУ", 403},
          {"Передан спец. бриг.", 404},
          {"Смерть в присутств.", 405},
          {"Смерть в машине СМП", 406},
          {"Отказ от транспорт.", 408},
          {"Пациент здоров", 415}}},
        {CallCodeTable::Effect, {{"Улучшение", 401}, {"Без эффекта", 402}, {"Ухудшение", 403}}},
        {CallCodeTable::Reason,
         {{"Несч.случай", 1},
          {"Внезапное забол.", 2},
          {"Обострение хрон.", 3},
          {"Патол. берем.", 4},
          {"Роды", 5},
          {"План. перевозка", 6},
          {"Экстр.перевозка", 7},
          {"Другое", 8}}},
        {CallCodeTable::Place,
         {{"Улица", 1},
          {"Квартира", 2},
          {"Раб.место", 3},
          {"Общ.место", 4},
          {"ЛПУ", 5},
          {"Школа", 6},
          {"Дошк.учреж.", 7},
          {"Фед. трасса", 8},
          {"Другое", 9},
          {"Водоем", 9}}},
        {CallCodeTable::Accident,
         {{"Криминальная", 1},
          {"Транспортная", 2},
          {"Производственная", 3},
          {"Сельхоз", 4},
          {"Бытовая", 5},
          {"Уличная", 5},
          {"Спортивная", 6},
          {"Отравление", 7},
          {"Утопление", 8},
          {"Суицид", 9},
          {"Пожар", 10},
          {"Другая", 11},
          {"Укус животного", 11}}},
        {CallCodeTable::Complication,
         {{"Смерть", 1},          {"Шок", 2},
          {"Кома", 3},            {"Серд. астма", 4},
          {"Эмболия", 5},         {"Отек легких", 6},
          {"Асфикция", 7},        {"Аспирация", 8},
          {"Ост.кровотеч", 9},    {"Коллапс", 10},
          {"Анурия", 11},         {"Нар.серд.ритма", 12},
          {"Судороги", 13},       {"Остр.дых.недост.", 14},
          {"Полиорг.недост.", 15}, {"Психомот.возб.", 16},
          {"Суицид. настрой", 17}, {"Энцефалопатия", 18},
          {"Токсикоз", 19},       {"Другое", 20}}},
        {CallCodeTable::Crew,
         {{"Общепрофильная", 1},
          {"Фельдшерская", 2},
          {"Интенсивной терапии", 3},
          {"Психиатрическая", 4},
          {"Кардиологическая", 5},
          {"Педиатрическая", 6},
          {"Реанимационная", 7},
          {"Неврологическая", 8},
          {"Токсикологическая", 9}}},
        {CallCodeTable::PolicyKind,
         {{"Старый", 1},
          {"Временный", 2},
          {"Новый ОМС", 3},
          {"Электронн", 3},
          {"В сост УЭК", 3},
          {"Цифровой", 3}}},
    };
    // Indexing a const QHash returns a copy; binding it to a const reference keeps that copy alive
    // while the iterator below points into it.
    const Table &codes = tables[table];
    const auto it = codes.constFind(text);
    if (it == codes.constEnd())
        return std::nullopt;
    return *it;
}

QString CallTimeText(const QString &hoursMinutesSeconds)
{
    // Seven characters mean a one-digit hour: "8:05:30" becomes "08:05:30" and then "08:05". The
    // fixed width is what lets fillTimes compare times as strings. An empty text stays empty.
    QString t = hoursMinutesSeconds;
    if (t.size() == 7)
        t.prepend(QLatin1Char('0'));
    return t.left(5);
}

QString CallTotalTimeText(int minutes)
{
    // Hours take three digits and minutes two: 125 minutes give "002:05". Hours above 999 widen
    // the text instead of being cut.
    const QString hours = QString::number(minutes / 60).rightJustified(3, QLatin1Char('0'));
    return hours + QLatin1Char(':') + QString::number(minutes % 60).rightJustified(2, QLatin1Char('0'));
}

// Derives the registry's district number from a KLADR code of region 70. Characters 3 to 5 hold
// the district; when they are zero, characters 6 to 8 select one of four towns, and other towns
// give nullopt. Throws if the digits examined are not a number.
std::optional<int> Region70District(const QString &kladr)
{
    const int district = requireNumber(kladr.mid(2, 3));
    if (district == 0) {
        switch (requireNumber(kladr.mid(5, 3))) {
        case 1: return 18;
        case 2: return 21;
        case 3: return 27;
        case 4: return 19;
        default: return std::nullopt;
        }
    }
    // 17 is taken out before the general rule, in which numbers up to 14 shift down by one and
    // higher ones stay: "70005…" gives 4, "70017…" gives 14 and "70018…" gives 18.
    if (district == 17)
        return 14;
    return district <= 14 ? district - 1 : district;
}

// The data module, record and protocol are kept by reference, so they must outlive this object.
CallRecord::CallRecord(TDatamod &dm, platform::dbf::DbfTable &record, QString &protocol)
    : m_dm(dm), m_record(record), m_protocol(protocol)
{
}

// Fills the current record for one call; it neither appends nor posts it, which is left to the
// caller. The order of the steps is part of the logic: fillPatient stores COMPANY for fillPolicy,
// fillPolicy stores VPOLIS for the policy dates, the tariffs come before FULL_SUM, and fillTimes
// comes before VR_DIED.
void CallRecord::Fill(const ClientDataSet &call, const QDate &periodFinish)
{
    platform::dbf::DbfTable &r = m_record;
    // Cleared before anything can throw, so a failure while loading the patient does not leave the
    // previous patient's name behind.
    m_names.clear();
    const int patientId = integer(call, "PATIENT_ID");
    const QDate callDate = date(call, "CALL_DATE");

    r.setString(L("OTKAZ_NAME"), QString::number(patientId));
    r.setString(L("HIST_NOM"), text(call, "CALL_NUMBER"));
    r.setInteger(L("DLIT"), 1);
    r.setDate(L("DAT_POST"), callDate);
    r.setDate(L("DAT_WYPIS"), callDate);
    r.setInteger(L("SOST"), 0);
    r.setInteger(L("IDSP"), 24);
    r.setInteger(L("FORM_MP"), 1);

    ClientDataSet &patient = component(m_dm, "sdsThisPatient");
    // The dataset holds one patient at a time, so it is closed and reopened with the new key for
    // each call. The steps below keep reading this row.
    patient.Close();
    patient.Params().ParamByName(L("P_IDP")).SetAsInteger(patientId);
    patient.Open();
    // Taken from the dataset and not from the record, where fillPatient may replace a newborn's
    // names with "НЕТ".
    m_names = text(patient, "LAST_NAME") + QLatin1Char(' ') + text(patient, "FIRST_NAME") + QLatin1Char(' ')
              + text(patient, "MIDDLE_NAME");
    fillPatient(call, patient);

    // Must follow fillPatient, which chooses the COMPANY that this step tests.
    fillPolicy(call);

    const QString result = text(call, "CALL_RESULT");
    if (result == QStringLiteral("Смерть в присутств.") || result == QStringLiteral("Смерть в машине СМП")) {
        r.setInteger(L("REZULT"), 5);
        r.setInteger(L("SOST"), 3);
    } else {
        r.setInteger(L("REZULT"), 21);
    }

    fillRegion(patient);
    r.setInteger(L("OTDEL"), 92);
    r.setString(L("WID_PROF"), QStringLiteral("2"));

    // An insurer that is null or not found leaves SUBJECT unset; a failed lookup does not stop the
    // record.
    guarded([&] {
        ClientDataSet &insurers = opened(m_dm, "cdsInsur");
        if (!isNull(patient, "COMPANY_KOD")
            && insurers.Locate(L("F_KOD"), integer(patient, "COMPANY_KOD")))
            r.setInteger(L("SUBJECT"), integer(insurers, "F_REGION_KOD"));
    });

    const int social = integer(patient, "SOCIAL_STATUS_KOD");
    // Statuses 25 and 26 are both reported as 2; other values pass through unchanged.
    r.setInteger(L("KATEGORY"), social == 25 || social == 26 ? 2 : social);
    r.setString(L("LPU"), ClinicCode4(HospitalLpuCode, CurrentLpuCode));

    // The speciality chosen here, real or default, drives both the profile codes and the tariff
    // search below.
    const int speciality = fillDoctor(call);
    fillThrombolysis(call);

    QString mkb = text(call, "MKB_KOD").toUpper();
    // J03.0 to J03.4 are reported as J03.8. The comparison works on the upper-cased code, so
    // "j03.1" is replaced too.
    static const QStringList throatCodes = {"J03.0", "J03.1", "J03.2", "J03.3", "J03.4"};
    if (throatCodes.contains(mkb))
        mkb = QStringLiteral("J03.8");
    r.setString(L("MKB1"), mkb);

    const bool specialityKnown = fillSpeciality(speciality);
    // For clinic 292 no call tariff is looked up, and the sum below uses whatever SUM1 the record
    // already holds.
    if (HospitalLpuCode != 292 && CurrentLpuCode != 292)
        fillCallTariff(call, speciality, specialityKnown);

    // Both amounts are brought to the larger scale and added as integers, which avoids
    // floating-point rounding in the record. For example 1500 at scale 0 and 250.50 at scale 2
    // become 150000 + 25050 = 175050, that is 1750.50.
    const Numeric sum1 = r.asNumeric(L("SUM1")), extra = r.asNumeric(L("SUM_DOP"));
    const int scale = qMax(sum1.scale, extra.scale);
    r.setNumeric(L("FULL_SUM"), Numeric(sum1.rescaled(scale).value + extra.rescaled(scale).value, scale));
    // A running total across records: filling the same call twice counts it twice.
    SharedAmount += r.asFloat(L("FULL_SUM"));

    // The two identifiers are joined as text, not added: patient 15 and call 203 give "15203".
    r.setString(L("IDENT_M"), QString::number(patientId) + text(call, "ID_SMP_CALLS"));

    // Without a document number none of the document fields are written.
    if (integer(patient, "DOCUMENT_NUMBER") != 0) {
        const QString kind = text(patient, "DOCUMENT_NAME");
        r.setString(L("PASP_SER"), text(patient, "DOCUMENT_SERIA_NAME"));
        QString number = QString::number(integer(patient, "DOCUMENT_NUMBER"));
        // The number is read as an integer, which drops leading zeros; passports get them back up
        // to six digits, so 12345 becomes "012345". Other documents keep the number as it is.
        if (kind == QStringLiteral("паспорт РФ") || kind == QStringLiteral("паспорт"))
            number = number.rightJustified(6, QLatin1Char('0'));
        r.setString(L("PASP_NUM"), number);
        r.setInteger(L("C_DOC"), IdentityDocCode(kind));
    }

    // Keeps the digits and skips the separators at positions 3, 7 and 11: "123-456-789 01" would
    // give "12345678901". A blank number, one starting with "-" or one failing SnilsIsValid is
    // stored as empty.
    const QString snils = text(patient, "SNILS_KOD").trimmed();
    if (!snils.isEmpty() && !snils.startsWith(QLatin1Char('-')) && SnilsIsValid(snils))
        r.setString(L("SNILS"), snils.mid(0, 3) + snils.mid(4, 3) + snils.mid(8, 3) + snils.mid(12, 2));
    else
        r.setString(L("SNILS"), QString());

    r.setInteger(L("WID_OBSL"), 4);
    // Month and two-digit year as hundredths: March 2024 is 3.24.
    r.setNumeric(L("DAT_REESTR"), Numeric(periodFinish.month() * 100 + periodFinish.year() % 100, 2));

    // The start date recorded with the call wins; the patient's card is used only when the call
    // has none.
    if (!isNull(call, "DATE_POL"))
        r.setDate(L("DATE_N"), date(call, "DATE_POL"));
    else if (date(patient, "POLICE_DATE_BEGIN") > kPolicyDatesFrom)
        r.setDate(L("DATE_N"), date(patient, "POLICE_DATE_BEGIN"));
    // The end date comes from the patient's card, so it applies only if the call was made under
    // that same policy number.
    if (date(patient, "POLICE_DATE_END") > kPolicyDatesFrom
        && text(call, "POLNUM") == text(patient, "POLICY_NUM"))
        r.setDate(L("DATE_E"), date(patient, "POLICE_DATE_END"));
    // Comes after the assignment above, so a policy of kind 2 ends up without an end date whatever
    // the card says. VPOLIS was set by fillPolicy.
    if (r.asInteger(L("VPOLIS")) == 2)
        r.setNull(L("DATE_E"));

    r.setInteger(L("ADRTYPE"), 1);
    // A KLADR address replaces the one given by settlement and street codes: NPREF and STRETREF,
    // stored by fillPatient, are cleared and ADRTYPE changes from 1 to 2. Clearing them before
    // fillPatient ran would have no effect.
    if (!text(patient, "KLADR").trimmed().isEmpty()) {
        r.setString(L("KLADR"), text(patient, "KLADR"));
        QString streets = text(patient, "KLADRS");
        // A 15-character street code is extended with "00" to 17 characters; codes of other
        // lengths are stored as they came.
        if (streets.trimmed().size() == 15)
            streets = streets.trimmed() + QStringLiteral("00");
        r.setString(L("KLADRS"), streets);
        r.setNull(L("NPREF"));
        r.setNull(L("STRETREF"));
        r.setInteger(L("ADRTYPE"), 2);
    }

    r.setInteger(L("USL_OK"), 4);
    // An unknown text leaves RSLT unwritten; the time of death below depends on this field.
    if (const auto rslt = CallCode(CallCodeTable::Result, text(call, "CALL_RESULT")))
        r.setInteger(L("RSLT"), *rslt);
    if (const auto ishod = CallCode(CallCodeTable::Effect, text(call, "EFFECTS")))
        r.setInteger(L("ISHOD"), *ishod);

    // Stores the arrival and transport times that VR_DIED copies further down, and may move
    // DAT_WYPIS and SOST, both set above.
    fillTimes(call);
    r.setString(L("V_ALL_V"), CallTotalTimeText(integer(call, "CALL_TOTAL_TIME")));

    if (const auto code = CallCode(CallCodeTable::Reason, text(call, "CALL_TYPE")))
        r.setInteger(L("P_VIZ"), *code);
    if (const auto code = CallCode(CallCodeTable::Place, text(call, "CALL_TARGET")))
        r.setInteger(L("MESTO_V"), *code);
    if (const auto code = CallCode(CallCodeTable::Accident, text(call, "CALL_TRAUMA")))
        r.setInteger(L("PR_NS"), *code);
    r.setBool(L("IS_ALC"), integer(call, "DRINKED") != 0);

    // The effect of the help on the complications.
    const QString effect = text(call, "OSL_EF"), difficulties = text(call, "CALL_DIFFICULTIES");
    // The checks run from weak to strong. A complication with no effect entered counts as "без
    // эффекта" (3), and without a complication the result is 0 even if an effect was entered, so
    // the last test must stay last.
    int oslEf = 0;
    if (effect == QStringLiteral("устранено"))
        oslEf = 1;
    else if (effect == QStringLiteral("улучшение"))
        oslEf = 2;
    else if (effect == QStringLiteral("без эффекта"))
        oslEf = 3;
    if (!difficulties.isEmpty() && effect.isEmpty())
        oslEf = 3;
    if (difficulties.isEmpty())
        oslEf = 0;
    r.setInteger(L("OSL_EF"), oslEf);
    // Here an unknown or empty text is written as 0, unlike the codes above, which are then left
    // unset.
    r.setInteger(L("OSL_TYPE"), CallCode(CallCodeTable::Complication, difficulties).value_or(0));

    // A hospital code of 0 becomes an empty field, not "0000".
    r.setString(L("REZ_V_LPU"), code4(QString::number(integer(call, "HOSPITAL_KOD"))));

    // Read back from the record, so it reflects the code chosen from CALL_RESULT above. A death in
    // the crew's presence (405) takes the arrival time, a death in the vehicle (406) the start of
    // transport.
    const qint64 rslt = r.asInteger(L("RSLT"));
    if (rslt == 405)
        r.setString(L("VR_DIED"), r.asString(L("V_PRIB_V")));
    else if (rslt == 406)
        r.setString(L("VR_DIED"), r.asString(L("V_NACH_TR")));

    if (const auto crew = CallCode(CallCodeTable::Crew, text(call, "CALL_STAFF_SPEC")))
        r.setString(L("BSMP_NOM"), QString::number(*crew));
    r.setString(L("SSMP_NOM"), QStringLiteral("1"));
}

// Stores the patient's identity, newborn data, address, workplace and insurer. Expects the
// patient's row to be open already; COMPANY, stored at the end, is needed by fillPolicy.
void CallRecord::fillPatient(const ClientDataSet &call, const ClientDataSet &patient)
{
    platform::dbf::DbfTable &r = m_record;
    r.setString(L("NAME_1"), text(patient, "LAST_NAME"));
    r.setString(L("NAME_2"), text(patient, "FIRST_NAME"));
    r.setString(L("NAME_3"), text(patient, "MIDDLE_NAME"));
    const QDate birthday = date(patient, "BIRTHDAY");
    r.setDate(L("DAT_BORN"), birthday);
    // Other texts leave POL unwritten, and the newborn code below then falls back to "1" for the
    // sex.
    const QString gender = text(patient, "GENDER");
    if (gender == QStringLiteral("Мужской"))
        r.setString(L("POL"), QStringLiteral("М"));
    else if (gender == QStringLiteral("Женский"))
        r.setString(L("POL"), QStringLiteral("Ж"));
    r.setBool(L("IS_CITY"), text(patient, "LOCALITY_NAME") == QStringLiteral("Городская"));
    r.setString(L("NOVOR"), QStringLiteral("0"));

    // A newborn up to 28 days is coded by sex, birth date and order; a
    // child reported on the parent's policy carries the parent's data.
    ClientDataSet &params = component(m_dm, "cdsPatientConstParams");
    // Reopened for this patient; an empty result means there are no newborn or parent data, and
    // NOVOR stays "0".
    params.Close();
    params.Params()[0].SetAsInteger(integer(patient, "IDP"));
    params.Open();
    if (!params.IsEmpty()) {
        const QDate callDate = date(call, "CALL_DATE");
        // Without a birth date nobody is a newborn.
        const bool newborn = birthday.isValid() && callDate.isValid() && birthday.daysTo(callDate) <= 28;
        if (newborn) {
            // With fixed two-digit parts the pieces can be cut by position. A girl born on
            // 05.03.2024, second in order, gets "2" + "05" + "03" + "24" + "2" = "20503242". An
            // order of zero or less is written as 1.
            const QString born = birthday.toString(QStringLiteral("dd.MM.yyyy"));
            const int order = integer(params, "DLIT");
            const QString sex = r.asString(L("POL")) == QStringLiteral("Ж") ? QStringLiteral("2") : QStringLiteral("1");
            r.setString(L("NOVOR"), sex + born.mid(0, 2) + born.mid(3, 2) + born.mid(8, 2)
                                        + QString::number(order > 0 ? order : 1));
            r.setInteger(L("WEIGHT"), qRound(params.FieldByName(L("WEIGHT")).AsFloat()));
        }
        // The parent's data are used only when the call was made under the parent's policy number.
        // The newborn's own names then become "НЕТ", while an older child keeps them.
        if (text(params, "KIN_NUMP") == text(call, "POLNUM")) {
            r.setString(L("FAMP"), text(params, "KIN_LAST_NAME"));
            r.setString(L("IMP"), text(params, "KIN_FIRST_NAME"));
            r.setString(L("OTP"), text(params, "KIN_MIDDLE_NAME"));
            r.setDate(L("DAT_BORNP"), date(params, "KIN_BIRTHDAY"));
            r.setString(L("POLP"), text(params, "KIN_POLP"));
            r.setString(L("MR"), text(params, "KIN_MR"));
            r.setNull(L("DATE_N"));
            r.setNull(L("DATE_E"));
            if (newborn)
                for (const char *name : {"NAME_1", "NAME_2", "NAME_3"})
                    r.setString(L(name), QStringLiteral("НЕТ"));
        }
    }

    // Follows the parent block on purpose of order: the patient's own MR, when present, replaces
    // the one taken from the parent.
    if (!text(patient, "MR").trimmed().isEmpty())
        r.setString(L("MR"), text(patient, "MR"));

    // Guarded separately from the street below, so a failure in one code does not prevent the
    // other from being stored.
    guarded([&] { r.setString(L("NPREF"), code4(QString::number(integer(patient, "NAS_PUNKT_KOD")))); });
    guarded([&] { r.setString(L("STRETREF"), code4(QString::number(integer(patient, "STREET_KOD")))); });

    // Zero house and flat numbers and an empty building name are treated as absent and leave their
    // fields unwritten.
    if (integer(patient, "HOUSE_NUMBER") != 0)
        r.setInteger(L("DOM"), integer(patient, "HOUSE_NUMBER"));
    if (!text(patient, "KORPUS_NAME").isEmpty())
        r.setString(L("KORP"), text(patient, "KORPUS_NAME"));
    if (integer(patient, "FLAT_NUMBER") != 0)
        r.setInteger(L("KWAR"), integer(patient, "FLAT_NUMBER"));
    // Trimming serves only to detect a blank address; the stored text is the untrimmed one,
    // between two runs of ten semicolons.
    const QString address = text(patient, "FULL_ADDRESS").trimmed();
    const QString tenSemicolons(10, QLatin1Char(';'));
    r.setString(L("TPADDRES"), address.isEmpty() ? QStringLiteral(";;Нет адреса регистрации;;")
                                                 : tenSemicolons + text(patient, "FULL_ADDRESS") + tenSemicolons);

    guarded([&] {
        const int place = integer(patient, "WORKING_PLACE_KOD");
        if (place > 0) {
            ClientDataSet &places = opened(m_dm, "cdsWPlaces");
            if (places.Locate(L("KOD"), place))
                r.setString(L("RAB_PLACE"), text(places, "NAME"));
        }
    });

    // The insurer recorded with the call wins, and 0 there means the one on the patient's card is
    // used.
    guarded([&] {
        const int smo = integer(call, "SMO");
        r.setInteger(L("COMPANY"), smo != 0 ? smo : integer(patient, "COMPANY_KOD"));
    });
}

// Stores the policy's series, number and kind. Depends on the COMPANY in the record, so it runs
// after fillPatient.
void CallRecord::fillPolicy(const ClientDataSet &call)
{
    platform::dbf::DbfTable &r = m_record;
    const qint64 company = r.asInteger(L("COMPANY"));
    if (company != 99) {
        // A blank series or number in the call falls back to POLICY_SERIA or POLICY_NUM of the
        // same row, each independently. A series of "000000" is then stored as empty, which also
        // makes it count as missing below.
        QString series = text(call, "POLSER");
        if (series.trimmed().isEmpty())
            series = text(call, "POLICY_SERIA");
        if (series == QLatin1String("000000"))
            series.clear();
        r.setString(L("POLIS_SER"), series);
        QString number = text(call, "POLNUM");
        if (number.trimmed().isEmpty())
            number = text(call, "POLICY_NUM");
        r.setString(L("POLIS_NUM"), number);

        const QString kind = text(call, "POLVID");
        if (const auto code = CallCode(CallCodeTable::PolicyKind, kind))
            r.setInteger(L("VPOLIS"), *code);
        // With no kind given it is inferred from the stored series and number: both present mean
        // 1; with no series, nine characters mean 2 and more mean 3. For example, SMO 0, COMPANY
        // 120 from the card, no series and a 16-character number give 3.
        if (kind.isEmpty()) {
            const QString storedSeries = r.asString(L("POLIS_SER")).trimmed();
            const QString storedNumber = r.asString(L("POLIS_NUM")).trimmed();
            if (!storedNumber.isEmpty() && !storedSeries.isEmpty())
                r.setInteger(L("VPOLIS"), 1);
            if (integer(call, "SMO") < 100 && storedSeries.isEmpty()) {
                if (storedNumber.size() == 9)
                    r.setInteger(L("VPOLIS"), 2);
                else if (storedNumber.size() > 9)
                    r.setInteger(L("VPOLIS"), 3);
            }
        }
    }
    // Comes last because it overrides the kind chosen above for companies below 100, including 99,
    // whose series and number were not written at all.
    if (company < 100)
        r.setInteger(L("VPOLIS"), 0);
}

// Sets REGION from up to three sources, each later one overriding the earlier: the region
// directory, the first two KLADR digits plus 100, and for region 70 the district. A code starting
// with "54" gives 154; one starting with "70005" first gives 170 and then 4.
void CallRecord::fillRegion(const ClientDataSet &patient)
{
    platform::dbf::DbfTable &r = m_record;
    const QString kladr = text(patient, "KLADR").trimmed();
    guarded([&] {
        const int region = integer(patient, "REGION_KOD");
        if (region > 0) {
            ClientDataSet &regions = opened(m_dm, "cdsRegions");
            if (regions.Locate(L("F_KOD"), region))
                r.setInteger(L("REGION"), integer(regions, "F_ID"));
        }
        if (!kladr.isEmpty())
            r.setInteger(L("REGION"), requireNumber(kladr.left(2)) + 100);
    });
    // If Region70District has no answer, the value stored above stays.
    if (kladr.left(2) == QLatin1String("70"))
        if (const auto district = Region70District(kladr))
            r.setInteger(L("REGION"), *district);
}

// Stores the doctor's codes and returns the speciality for the later steps. A null or unknown
// doctor gives speciality 57, with PRVD and KODVR left unwritten.
int CallRecord::fillDoctor(const ClientDataSet &call)
{
    platform::dbf::DbfTable &r = m_record;
    ClientDataSet &doctors = opened(m_dm, "cdsDoctor");
    if (!isNull(call, "DOCTOR_KOD") && doctors.Locate(L("F_KOD"), integer(call, "DOCTOR_KOD"))) {
        const int speciality = integer(doctors, "F_KOD_PROFESSION");
        r.setInteger(L("SPEC"), speciality);
        r.setInteger(L("PRVD"), integer(doctors, "F_KOD_DOLG"));
        r.setInteger(L("KODVR"), integer(doctors, "F_KOD"));
        return speciality;
    }
    r.setInteger(L("SPEC"), 57);
    return 57;
}

void CallRecord::fillThrombolysis(const ClientDataSet &call)
{
    // Without thrombolysis neither FOND nor SUM_DOP is written here.
    if (integer(call, "GEMODI") != 1)
        return;
    platform::dbf::DbfTable &r = m_record;
    // Created on first use and kept in the data module, so later records share the same query.
    if (!m_dm.RegistryQuery) {
        m_dm.RegistryQuery = new ClientDataSet(&m_dm);
        m_dm.RegistryQuery->setObjectName(QStringLiteral("RegistryQuery"));
        m_dm.RegistryQuery->SetConnection(&m_dm.SQLConnection1);
        m_dm.RegistryQuery->ReadOnly = true;
    }
    ClientDataSet &query = *m_dm.RegistryQuery;
    // Closed before its text and parameters change, since a previous use may have left it open.
    query.Close();
    query.SetCommandText(
        QStringLiteral("select * from TAR_OML where LPU=:P_LPU and DAT<=:P_DAT ORDER BY DAT desc"));
    query.Params().ParamByName(L("P_LPU")).SetAsInteger(HospitalLpuCode);
    query.Params().ParamByName(L("P_DAT")).SetAsDate(r.asDate(L("DAT_POST")));
    // Zeros are stored first, so they remain when no tariff row is found.
    r.setInteger(L("FOND"), 0);
    r.setInteger(L("SUM_DOP"), 0);
    query.Open();
    if (!query.IsEmpty()) {
        // Rows are sorted by date, newest first, and limited to DAT_POST, so the first is the
        // tariff in force on the day of the call.
        query.First();
        r.setInteger(L("FOND"), integer(query, "ID_ZAP"));
        r.setNumeric(L("SUM_DOP"), query.FieldByName(L("TAR")).AsNumeric());
        SecondAccountSum += r.asFloat(L("SUM_DOP"));
    }
    query.Close();
}

bool CallRecord::fillSpeciality(int speciality)
{
    platform::dbf::DbfTable &r = m_record;
    ClientDataSet &professions = opened(m_dm, "cdsProfession");
    const bool found = professions.Locate(L("F_KOD"), speciality);
    // Speciality 103 gets the same fixed codes as an unknown one, yet the method still returns
    // true for it, so fillCallTariff searches by 103 and not by 0.
    if (found && speciality != 103) {
        r.setInteger(L("PRVS"), integer(professions, "F_KODD"));
        r.setInteger(L("PRVS21"), integer(professions, "F_V021"));
        r.setInteger(L("PROFIL"), integer(professions, "F_TARIFIN"));
    } else {
        r.setInteger(L("PRVS"), 27);
        r.setInteger(L("PRVS21"), 76);
        r.setInteger(L("PROFIL"), 97);
    }
    return found;
}

// Finds the newest tariff dated no later than the call. An unknown speciality searches under 0 at
// once; a known one without a tariff is retried under 0, and if that is empty too, SUM1 is 0.
void CallRecord::fillCallTariff(const ClientDataSet &call, int speciality, bool specialityKnown)
{
    ClientDataSet &tariffs = *m_dm.sdsTemp;
    tariffs.Close();
    tariffs.SetCommandText(QStringLiteral("select *  from TARIF where OTD=92 and WID=4 and SPEC=:P_SPEC and "
                                          "DATEP<=:PDATEP ORDER BY DATEP desc"));
    tariffs.Params().ParamByName(L("P_SPEC")).SetAsInteger(specialityKnown ? speciality : 0);
    tariffs.Params().ParamByName(L("PDATEP")).SetAsDate(date(call, "CALL_DATE"));
    tariffs.Open();
    if (tariffs.IsEmpty()) {
        tariffs.Close();
        // Only the speciality changes for the second attempt; the date parameter set above still
        // applies.
        tariffs.Params().ParamByName(L("P_SPEC")).SetAsInteger(0);
        tariffs.Open();
    }
    if (tariffs.IsEmpty()) {
        m_record.setInteger(L("SUM1"), 0);
    } else {
        tariffs.First();
        m_record.setNumeric(L("SUM1"), tariffs.FieldByName(L("MTR")).AsNumeric());
    }
    tariffs.Close();
}

// Writes the call's times as hh:mm and draws conclusions from them. Needs DAT_WYPIS and the NAME
// fields to be in the record already.
void CallRecord::fillTimes(const ClientDataSet &call)
{
    platform::dbf::DbfTable &r = m_record;
    const auto put = [&](const char *field, const char *column) {
        r.setString(L(field), CallTimeText(timeText(call, column)));
    };
    put("V_PRI_V", "CALL_TIME");
    put("V_PER_V", "TIME_PERED");
    put("V_VIEZD", "CALL_TIME_BEGIN");
    put("V_PRIB_V", "CALL_TIME_ARRIVAL");
    put("V_NACH_TR", "CALL_GO_TIME");
    // A transport start time replaces the SOST that Fill stored earlier.
    if (!r.asString(L("V_NACH_TR")).isEmpty())
        r.setInteger(L("SOST"), 2);
    put("V_PRIB_MO", "TIME_MO");
    put("V_END_V", "CALL_TIME_END");

    // Received before midnight, ended after it (or never ended): the next day.
    if (r.asString(L("V_PRI_V")) > r.asString(L("V_END_V")))
        r.setDate(L("DAT_WYPIS"), r.asDate(L("DAT_WYPIS")).addDays(1));
    // The full time is tested, seconds included: a missing end or exactly midnight adds the
    // patient's names to the protocol, while "00:00:30" counts as an end.
    const QString end = timeText(call, "CALL_TIME_END");
    if (end.isEmpty() || end == QLatin1String("00:00:00"))
        m_protocol += r.asString(L("NAME_1")) + QLatin1Char(' ') + r.asString(L("NAME_2")) + QLatin1Char(' ')
                      + r.asString(L("NAME_3")) + QStringLiteral(" \r\n");
    put("V_VOZVR", "CALL_TIME_IN_SMP");
}

} // namespace registries
