// One call's record of the emergency-call registry: the code tables and the
// time texts alone, then calls written by real runs and read back from the
// file — the next-day rule, newborns and parents, complications,
// thrombolysis and call tariffs, doctors and specialities, districts from
// KLADR codes, policies, diagnoses and the time of death.
#include "CallsFixture.h"

#include "registries/CallRecord.h"

#include <QTime>

#include <stdexcept>

using namespace calls_testing;
using registries::CallCode;
using registries::CallCodeTable;
using registries::RunOutcome;

namespace {

// Each case names a table, a text and its code. The tables are separate, so "Другое" is 8 as a
// reason, 9 as a place and 20 as a complication. The match is exact: a lower-case first letter, a
// trailing blank or an empty text finds nothing.
TEST(CallRecordRules, CodeTablesCompareExactly)
{
    const struct
    {
        CallCodeTable table;
        const char *text;
        // Two texts of one table may share a code: "Другое" and "Водоем" are both 9 in Place.
        int code; // 0: not in the table
    } cases[] = {
        {CallCodeTable::Result, "Помощь на месте", 401},
        {CallCodeTable::Result, "Пациент здоров", 415},
        {CallCodeTable::Result, "помощь на месте", 0},
        {CallCodeTable::Effect, "Ухудшение", 403},
        {CallCodeTable::Reason, "Другое", 8},
        {CallCodeTable::Place, "Другое", 9},
        {CallCodeTable::Place, "Водоем", 9},
        {CallCodeTable::Accident, "Укус животного", 11},
        {CallCodeTable::Accident, "Уличная", 5},
        {CallCodeTable::Complication, "Другое", 20},
        {CallCodeTable::Complication, "Шок ", 0},
        {CallCodeTable::Crew, "Токсикологическая", 9},
        {CallCodeTable::PolicyKind, "Цифровой", 3},
        {CallCodeTable::PolicyKind, "Временный", 2},
        {CallCodeTable::PolicyKind, "", 0},
    };
    // CallCode gives an empty optional for an unknown text, and value_or(0) turns it into the 0
    // used in the cases. This works only as long as no tested entry has 0 as its real code.
    for (const auto &c : cases)
        EXPECT_EQ(CallCode(c.table, QString::fromUtf8(c.text)).value_or(0), c.code) << c.text;
}

// These functions are called directly, without a database or a file. The record tests further down
// meet the same rules again through V_PRI_V, V_ALL_V and REGION.
TEST(CallRecordRules, TimesDurationsAndDistricts)
{
    // Seconds are dropped from a stored time.
    EXPECT_EQ(registries::CallTimeText(QStringLiteral("23:50:10")), QStringLiteral("23:50"));
    // A one-digit hour is padded to two digits, so the text has the same width for any hour.
    EXPECT_EQ(registries::CallTimeText(QStringLiteral("9:05:00")), QStringLiteral("09:05"));
    // A missing time stays an empty text and does not become midnight, which would read as a real
    // time.
    EXPECT_EQ(registries::CallTimeText(QString()), QString());
    // The total is given in minutes and written as three digits of hours and two of minutes: 125
    // is 2 * 60 + 5, so "002:05", and 6000 is 100 full hours. Zero is written out as "000:00",
    // unlike a missing time of day.
    EXPECT_EQ(registries::CallTotalTimeText(0), QStringLiteral("000:00"));
    EXPECT_EQ(registries::CallTotalTimeText(45), QStringLiteral("000:45"));
    EXPECT_EQ(registries::CallTotalTimeText(125), QStringLiteral("002:05"));
    EXPECT_EQ(registries::CallTotalTimeText(6000), QStringLiteral("100:00"));

    // In the first five codes the city group after "70" and "000" decides (001 gives 18, 002 gives
    // 21). In the other four the district group decides (005 gives 4, 017 gives 14). The numbers
    // come from a lookup: group 014 gives 13, but 015 gives 15.
    const struct
    {
        const char *kladr;
        int district; // 0: unchanged
    } districts[] = {
        {"7000000100000", 18}, {"7000000200000", 21}, {"7000000300000", 27}, {"7000000400000", 19},
        {"7000000500000", 0},  {"7000500000000", 4},  {"7001400000000", 13}, {"7001500000000", 15},
        {"7001700000000", 14},
    };
    // An empty optional means that the code has no district of its own, as with city 005, and it
    // is compared as 0.
    for (const auto &d : districts)
        EXPECT_EQ(registries::Region70District(QString::fromLatin1(d.kladr)).value_or(0), d.district) << d.kladr;
    // A malformed code throws and is not treated as "unchanged": here a letter stands among the
    // digits, and in the next line the code is too short.
    EXPECT_THROW(registries::Region70District(QStringLiteral("70A0000100000")), std::runtime_error);
    EXPECT_THROW(registries::Region70District(QStringLiteral("70000")), std::runtime_error);
}

// Adds reading and comparing to the fixture. A test writes its rows, calls run(), takes records()
// once and hands the map to check(), which looks up single fields by call id.
class CallRecordTest : public CallsFixture
{
protected:
    // Every record of the last run's file by call number: field -> text.
    QMap<QString, QMap<QString, QString>> records()
    {
        QMap<QString, QMap<QString, QString>> all;
        // Opens the file named by the latest run's context, so a test with two runs has to call
        // records() after each of them.
        auto file = written();
        for (file->first(); !file->eof(); file->next()) {
            QMap<QString, QString> fields;
            // Every value is kept as asString() gives it, so the expected texts follow that form:
            // "True" for a logical field, "10.03.2024" for a date, "3500,5" with a decimal comma
            // for a sum.
            for (int i = 0; i < file->fieldCount(); ++i)
                fields[file->field(i).name] = file->asString(i);
            // HIST_NOM carries the call number, which the fixture sets to 100 + id. Two records
            // with one number would fall together here, so the size of the map also shows that the
            // numbers differ.
            all[fields[QStringLiteral("HIST_NOM")]] = fields;
        }
        return all;
    }
    // Writes one PATIENT_CONST_PARAMS row for patient `idp`, with the map's keys as column names.
    // The newborn cases use it for the birth weight, the order of birth and the parent's data.
    void constParams(int idp, const QMap<QString, QVariant> &values)
    {
        auto r = row(QStringLiteral("PATIENT_CONST_PARAMS"));
        r.set(QStringLiteral("IDP"), idp);
        for (auto it = values.begin(); it != values.end(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    struct Expected
    {
        // The id given to call(), not the call number; check() adds the 100.
        int call;
        const char *field;
        const char *text;
    };
    void check(const QMap<QString, QMap<QString, QString>> &all, std::initializer_list<Expected> expected)
    {
        // ASSERT_TRUE leaves only check() when a record is missing. The rest of the list is then
        // skipped, while the calling test goes on with its next statement.
        for (const Expected &e : expected) {
            const QString number = QString::number(100 + e.call);
            ASSERT_TRUE(all.contains(number)) << "call " << e.call;
            // value() gives an empty text for a name the map lacks, so a row that expects ""
            // depends on its field name being spelled as in the file.
            EXPECT_EQ(all[number].value(QString::fromLatin1(e.field)), QString::fromUtf8(e.text))
                << "call " << e.call << ", " << e.field;
        }
    }
};

// Seven calls of insurer 5 go through one run, and each shows a group of rules. The reference rows
// come first, then patients and calls, then the run, and last the fields are compared record by
// record.
TEST_F(CallRecordTest, RecordsOfInsurerFive)
{
    departmentTariff();
    // The four numbers differ, so the file shows which column feeds which field: for speciality
    // 57, KODD 570 becomes PRVS, V021 571 becomes PRVS21 and TARIFIN 84 becomes PROFIL.
    profession(57, 570, 571, 84);
    profession(60, 600, 601, 85);
    // The codes of speciality 103 must not reach the file: record 3 expects 27, 76 and 97 although
    // this row holds 1030, 1031 and 86.
    profession(103, 1030, 1031, 86);
    // The last argument is the position, which comes out as PRVD 7 in record 1.
    doctor(501, 60, 7);
    doctor(502, 103, 8);
    // Speciality 60 has two prices. A call on 10.03.2024 takes 2000.00, because the second starts
    // on 15.03; call 6 on 05.04.2024 takes 2500.00.
    callTariff(1, 60, QDate(2024, 1, 1), QStringLiteral("2000.00"));
    callTariff(2, 60, QDate(2024, 3, 15), QStringLiteral("2500.00"));
    // Speciality 0 is the price for specialities without a row of their own. Call 2 falls to
    // speciality 57, which has none, and so costs 1800.40.
    callTariff(3, 0, QDate(2024, 1, 1), QStringLiteral("1800.40"));
    // Only row 2 may be used for the call of 10.03.2024: row 1 is older, row 3 starts in June and
    // row 4 belongs to clinic 111. Its id shows up as FOND 2 and its price as SUM_DOP 1500,5.
    for (const auto &[id, lpu, day, tar] : {std::tuple{1, 298, QDate(2023, 1, 1), "1000.00"},
                                           std::tuple{2, 298, QDate(2024, 1, 1), "1500.50"},
                                           std::tuple{3, 298, QDate(2024, 6, 1), "9999.00"},
                                           std::tuple{4, 111, QDate(2024, 2, 1), "7777.00"}})
        row(QStringLiteral("TAR_OML"))
            .set(QStringLiteral("ID_ZAP"), id)
            .set(QStringLiteral("LPU"), lpu)
            .set(QStringLiteral("DAT"), day)
            .set(QStringLiteral("TAR"), QString::fromLatin1(tar))
            .insert();
    // ID and KOD differ on purpose of the check: patient 1 carries REGION_KOD 4, and REGION must
    // hold the row's id 44.
    row(QStringLiteral("REGIONS")).set(QStringLiteral("ID"), 44).set(QStringLiteral("KOD"), 4).insert();
    // Places insurer 5 in region 70. This makes its policies local, so record 1 expects VPOLIS 0.
    row(QStringLiteral("INSURANCE"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 5)
        .set(QStringLiteral("KOD_REGION"), 70)
        .insert();
    // The patient stores only the code 3; the record must hold the name found through it.
    row(QStringLiteral("WORKING_PLACES"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 3)
        .set(QStringLiteral("NAME"), QStringLiteral("Завод"))
        .insert();

    // 1: the usual patient and call, every plain rule.
    patient(1, QStringLiteral("Петров"))
        .birthday(QDate(1980, 5, 15))
        .policy(QStringLiteral("000000"), QStringLiteral("7000000000000001"))
        .set(QStringLiteral("COMPANY_KOD"), 5)
        .set(QStringLiteral("LOCALITY_NAME"), QStringLiteral("Городская"))
        .set(QStringLiteral("NAS_PUNKT_KOD"), 12)
        .set(QStringLiteral("STREET_KOD"), 0)
        .set(QStringLiteral("HOUSE_NUMBER"), 7)
        .set(QStringLiteral("KORPUS_NAME"), QStringLiteral("Б"))
        .set(QStringLiteral("FLAT_NUMBER"), 0)
        .set(QStringLiteral("FULL_ADDRESS"), QStringLiteral("г. Томск, ул. Ленина, 7"))
        .set(QStringLiteral("WORKING_PLACE_KOD"), 3)
        .set(QStringLiteral("REGION_KOD"), 4)
        .set(QStringLiteral("SOCIAL_STATUS_KOD"), 25)
        .set(QStringLiteral("DOCUMENT_NAME"), QStringLiteral("паспорт РФ"))
        .set(QStringLiteral("DOCUMENT_SERIA_NAME"), QStringLiteral("69 04"))
        .set(QStringLiteral("DOCUMENT_NUMBER"), 1234)
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
        .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 1, 1))
        .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1))
        .insert();
    // The clock times cross midnight. The total of 45 is a stored value of its own: from 23:50 to
    // the return at 00:45 it would be 55 minutes, so V_ALL_V "000:45" shows that the column is
    // used. GEMODI 1 brings in the additional tariff, and the diagnosis J03.2 is written as J03.8.
    call(1, 1,
         {{"DOCTOR_KOD", 501},
          {"MKB_KOD", QStringLiteral("J03.2")},
          {"CALL_TIME", QTime(23, 50)},
          {"TIME_PERED", QTime(23, 52, 30)},
          {"CALL_TIME_ARRIVAL", QTime(23, 58)},
          {"CALL_TIME_END", QTime(0, 20)},
          {"CALL_TIME_IN_SMP", QTime(0, 45)},
          {"CALL_TOTAL_TIME", 45},
          {"CALL_TYPE", QStringLiteral("Внезапное забол.")},
          {"CALL_TARGET", QStringLiteral("Квартира")},
          {"CALL_TRAUMA", QStringLiteral("Бытовая")},
          {"CALL_STAFF_SPEC", QStringLiteral("Кардиологическая")},
          {"EFFECTS", QStringLiteral("Улучшение")},
          {"HOSPITAL_KOD", 12},
          {"DRINKED", 1},
          {"POLNUM", QStringLiteral("7000000000000001")},
          {"GEMODI", 1}});
    // 2: no end time, an unknown doctor, a lower-case diagnosis, death at arrival.
    patient(2, QStringLiteral("Сидоров"), QStringLiteral("Олег"), QStringLiteral("Ильич"))
        .set(QStringLiteral("KLADR"), QStringLiteral("7000000100000"))
        .set(QStringLiteral("KLADRS"), QStringLiteral("700000010000012"))
        .set(QStringLiteral("NAS_PUNKT_KOD"), 12)
        .set(QStringLiteral("DOCUMENT_NAME"), QStringLiteral("другой"))
        .set(QStringLiteral("DOCUMENT_NUMBER"), 1234)
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 96"))
        .insert();
    // The invalid QVariant removes the fixture's end time of 10:40. Doctor 999 has no row, so
    // KODVR stays empty and speciality 57 is taken. This result takes the time of death from the
    // arrival, 10:12, and the complication without a stated effect gives OSL_EF 3.
    call(2, 2,
         {{"DOCTOR_KOD", 999},
          {"MKB_KOD", QStringLiteral("j03.9")},
          {"CALL_TIME_END", QVariant()},
          {"CALL_TIME_ARRIVAL", QTime(10, 12)},
          {"CALL_TOTAL_TIME", 125},
          {"CALL_RESULT", QStringLiteral("Смерть в присутств.")},
          {"CALL_DIFFICULTIES", QStringLiteral("Шок")}});
    // 3: death in the car; a speciality whose codes are always the defaults.
    patient(3, QStringLiteral("Козлов"))
        .set(QStringLiteral("KLADR"), QStringLiteral("7000500000000"))
        .insert();
    // For a death in the car the time comes from CALL_GO_TIME, so V_NACH_TR and VR_DIED are both
    // 10:20. No total time is given, and the record shows "000:00" for it.
    call(3, 3,
         {{"DOCTOR_KOD", 502},
          {"CALL_GO_TIME", QTime(10, 20)},
          {"CALL_RESULT", QStringLiteral("Смерть в машине СМП")},
          {"CALL_DIFFICULTIES", QStringLiteral("Кома")},
          {"OSL_EF", QStringLiteral("улучшение")}});
    // 4, 5: districts of other KLADR codes; effects without difficulties.
    patient(4, QStringLiteral("Зуев")).set(QStringLiteral("KLADR"), QStringLiteral("7001700000000")).insert();
    // The effect has no complication to belong to, so OSL_EF and OSL_TYPE are both expected as 0.
    call(4, 4, {{"OSL_EF", QStringLiteral("устранено")}});
    // The code starts with 54 and not 70, so the district table does not apply, and REGION is
    // expected as 154.
    patient(5, QStringLiteral("Лосев")).set(QStringLiteral("KLADR"), QStringLiteral("5400000100000")).insert();
    call(5, 5);
    // 6: a girl born 20.03.2024, first in order, called at 16 days on her
    // parent's policy.
    patient(6, QStringLiteral("Орлова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"), QStringLiteral("Женский"))
        .birthday(QDate(2024, 3, 20))
        .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2024, 3, 25))
        .insert();
    // Shared by patients 6 and 7, so that only the age at the call differs between the two
    // records. KIN_NUMP equals the POLNUM of both calls, which ties each call to the parent's
    // policy.
    const QMap<QString, QVariant> parent{{"DLIT", 1},
                                         {"WEIGHT", QStringLiteral("3.60")},
                                         {"KIN_NUMP", QStringLiteral("7000000000000777")},
                                         {"KIN_LAST_NAME", QStringLiteral("Орлова")},
                                         {"KIN_FIRST_NAME", QStringLiteral("Мария")},
                                         {"KIN_MIDDLE_NAME", QStringLiteral("Ивановна")},
                                         {"KIN_BIRTHDAY", QDate(1995, 7, 1)},
                                         {"KIN_POLP", QStringLiteral("Ж")},
                                         {"KIN_MR", QStringLiteral("г. Томск")}};
    constParams(6, parent);
    // From 20.03 to 05.04 is 11 + 5 = 16 days. The newborn code 22003241 is 2 for a girl, 200324
    // for the birth date and 1 for the order. The call date lies after the period, while
    // DATE_INPUT keeps its default of 10.03.2024, and the run must still take the call.
    call(6, 6,
         {{"CALL_DATE", QDate(2024, 4, 5)}, {"POLNUM", QStringLiteral("7000000000000777")}, {"DOCTOR_KOD", 501}});
    // 7: the same girl at 29 days.
    patient(7, QStringLiteral("Орлова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"), QStringLiteral("Женский"))
        .birthday(QDate(2024, 3, 20))
        .insert();
    constParams(7, parent);
    // From 20.03 to 18.04 is 11 + 18 = 29 days. The child now appears under her own names, with
    // NOVOR 0 and no weight, while the parent's fields stay filled.
    call(7, 7, {{"CALL_DATE", QDate(2024, 4, 18)}, {"POLNUM", QStringLiteral("7000000000000777")}});

    // Has to follow the last reference row and precede the run, or the run could work with
    // datasets opened before these rows existed.
    reloadReferences();
    ASSERT_EQ(run(settings()), RunOutcome::Finished);
    const auto all = records();
    ASSERT_EQ(all.size(), 7);
    // Some values are derived. SNILS ending in 95 passes its control sum (9+8+14+12+15+12+12+8+5 =
    // 95) and is written as digits only; the one ending in 96 fails it and is left empty. Number
    // 1234 is padded to "001234" for a passport but not for the other document. The 15 digits of
    // KLADRS are filled with zeros to 17. FULL_SUM adds SUM1 and SUM_DOP: 2000 + 1500.5 = 3500.5.
    check(all, {
                   // The call and the patient.
                   {1, "OTKAZ_NAME", "1"},
                   {1, "IDENT_M", "11"},
                   {1, "DAT_POST", "10.03.2024"},
                   {1, "NAME_1", "Петров"},
                   {1, "POL", "М"},
                   {1, "DAT_BORN", "15.05.1980"},
                   {1, "NOVOR", "0"},
                   {1, "IS_CITY", "True"},
                   {1, "IS_WORKING", ""},
                   {1, "NPREF", "0012"},
                   {1, "STRETREF", ""},
                   {1, "DOM", "7"},
                   {1, "KORP", "Б"},
                   {1, "KWAR", ""},
                   {1, "TPADDRES", ";;;;;;;;;;г. Томск, ул. Ленина, 7;;;;;;;;;;"},
                   {1, "RAB_PLACE", "Завод"},
                   {1, "KATEGORY", "2"},
                   {1, "REGION", "44"},
                   {1, "SUBJECT", "70"},
                   {1, "LPU", "0298"},
                   {1, "ADRTYPE", "1"},
                   {1, "PASP_SER", "69 04"},
                   {1, "PASP_NUM", "001234"},
                   {1, "C_DOC", "14"},
                   {1, "SNILS", "11223344595"},
                   {1, "DAT_REESTR", "3,24"},
                   // Policy: insurer 5 is in the region, so no policy kind.
                   {1, "COMPANY", "5"},
                   {1, "POLIS_SER", ""},
                   {1, "POLIS_NUM", "7000000000000001"},
                   {1, "VPOLIS", "0"},
                   {1, "DATE_N", "01.01.2020"},
                   {1, "DATE_E", "01.01.2030"},
                   // Fixed values and codes.
                   {1, "DLIT", "1"},
                   {1, "OTDEL", "92"},
                   {1, "WID_PROF", "2"},
                   {1, "WID_OBSL", "4"},
                   {1, "USL_OK", "4"},
                   {1, "IDSP", "24"},
                   {1, "FORM_MP", "1"},
                   {1, "SSMP_NOM", "1"},
                   {1, "BSMP_NOM", "5"},
                   {1, "RSLT", "401"},
                   {1, "ISHOD", "401"},
                   {1, "REZULT", "21"},
                   {1, "SOST", "0"},
                   {1, "P_VIZ", "2"},
                   {1, "MESTO_V", "2"},
                   {1, "PR_NS", "5"},
                   {1, "IS_ALC", "True"},
                   {1, "REZ_V_LPU", "0012"},
                   {1, "MKB1", "J03.8"},
                   // Received 23:50, ended 00:20: the next day.
                   {1, "V_PRI_V", "23:50"},
                   {1, "V_PER_V", "23:52"},
                   {1, "V_PRIB_V", "23:58"},
                   {1, "V_END_V", "00:20"},
                   {1, "V_VOZVR", "00:45"},
                   {1, "V_VIEZD", ""},
                   {1, "DAT_WYPIS", "11.03.2024"},
                   {1, "V_ALL_V", "000:45"},
                   // The doctor, his speciality, the newest tariffs up to the call.
                   {1, "KODVR", "501"},
                   {1, "SPEC", "60"},
                   {1, "PRVD", "7"},
                   {1, "PRVS", "600"},
                   {1, "PRVS21", "601"},
                   {1, "PROFIL", "85"},
                   {1, "SUM1", "2000"},
                   {1, "FOND", "2"},
                   {1, "SUM_DOP", "1500,5"},
                   {1, "FULL_SUM", "3500,5"},

                   // No end time: the next day too; unknown doctor: speciality 57.
                   {2, "DAT_WYPIS", "11.03.2024"},
                   {2, "V_END_V", ""},
                   {2, "V_ALL_V", "002:05"},
                   {2, "KODVR", ""},
                   {2, "SPEC", "57"},
                   {2, "PRVS", "570"},
                   {2, "PRVS21", "571"},
                   {2, "PROFIL", "84"},
                   {2, "SUM1", "1800,4"},
                   {2, "SUM_DOP", ""},
                   {2, "FULL_SUM", "1800,4"},
                   {2, "MKB1", "J03.9"},
                   {2, "RSLT", "405"},
                   {2, "REZULT", "5"},
                   {2, "SOST", "3"},
                   {2, "VR_DIED", "10:12"},
                   {2, "OSL_EF", "3"},
                   {2, "OSL_TYPE", "2"},
                   {2, "REZ_V_LPU", ""},
                   {2, "IS_ALC", "False"},
                   {2, "TPADDRES", ";;Нет адреса регистрации;;"},
                   // KLADR 70 000 001: district 18; the address by KLADR.
                   {2, "REGION", "18"},
                   {2, "ADRTYPE", "2"},
                   {2, "KLADR", "7000000100000"},
                   {2, "KLADRS", "70000001000001200"},
                   {2, "NPREF", ""},
                   {2, "PASP_NUM", "1234"},
                   {2, "C_DOC", "28"},
                   {2, "SNILS", ""},
                   {2, "V_ALL_V", "002:05"},

                   {3, "SPEC", "103"},
                   {3, "PRVS", "27"},
                   {3, "PRVS21", "76"},
                   {3, "PROFIL", "97"},
                   {3, "RSLT", "406"},
                   {3, "REZULT", "5"},
                   {3, "SOST", "2"},
                   {3, "V_NACH_TR", "10:20"},
                   {3, "VR_DIED", "10:20"},
                   {3, "OSL_EF", "2"},
                   {3, "OSL_TYPE", "3"},
                   {3, "REGION", "4"},
                   {3, "V_ALL_V", "000:00"},
                   {3, "DAT_WYPIS", "10.03.2024"},

                   {4, "REGION", "14"},
                   {4, "OSL_EF", "0"},
                   {4, "OSL_TYPE", "0"},
                   {5, "REGION", "154"},

                   // The newborn on her parent's policy.
                   {6, "NOVOR", "22003241"},
                   {6, "WEIGHT", "4"},
                   {6, "NAME_1", "НЕТ"},
                   {6, "NAME_2", "НЕТ"},
                   {6, "NAME_3", "НЕТ"},
                   {6, "POL", "Ж"},
                   {6, "FAMP", "Орлова"},
                   {6, "IMP", "Мария"},
                   {6, "OTP", "Ивановна"},
                   {6, "DAT_BORNP", "01.07.1995"},
                   {6, "POLP", "Ж"},
                   {6, "MR", "г. Томск"},
                   {6, "DATE_N", "25.03.2024"},
                   {6, "DATE_E", ""},
                   {6, "SUM1", "2500"},

                   // At 29 days: her own names, no newborn code, the parent still.
                   {7, "NOVOR", "0"},
                   {7, "WEIGHT", ""},
                   {7, "NAME_1", "Орлова"},
                   {7, "NAME_2", "Анна"},
                   {7, "FAMP", "Орлова"},
                   {7, "IMP", "Мария"},
               });
    // Call 1 is the only one with GEMODI, so the additional tariff is counted once.
    EXPECT_DOUBLE_EQ(SecondAccountSum, 1500.5);
    // The run's total is the sum of the records' FULL_SUM.
    double total = 0;
    for (const auto &record : all)
        total += record.value(QStringLiteral("FULL_SUM")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // Both sides add the same amounts but perhaps in a different order, so a small tolerance
    // absorbs the rounding of doubles.
    EXPECT_NEAR(SharedAmount, total, 1e-9);
    // Of the seven patients only the second is named, with a blank after the middle name and a CR
    // LF at the end of the line.
    EXPECT_EQ(protocolText, QStringLiteral("Сидоров Олег Ильич \r\n"));
}

// One patient has four calls with different insurers and policies. The first run takes insurer 99,
// the second the calls from outside the region, and the same setup serves both.
TEST_F(CallRecordTest, PoliciesOfOtherInsurersAndClinic292)
{
    // Replaces the 298 passed by the fixture's constructor. It must happen before the run, which
    // is expected to write LPU "0292" and to take the tariff row of 292.
    HospitalLpuCode = 292;
    CurrentLpuCode = 292;
    departmentTariff();
    // This price would fit the calls by date and speciality. It is here to show that SUM1 stays
    // empty for clinic 292 even when a tariff exists.
    callTariff(1, 0, QDate(2024, 1, 1), QStringLiteral("1800.40"));
    row(QStringLiteral("TAR_OML"))
        .set(QStringLiteral("ID_ZAP"), 7)
        .set(QStringLiteral("LPU"), 292)
        .set(QStringLiteral("DAT"), QDate(2024, 1, 1))
        .set(QStringLiteral("TAR"), QStringLiteral("900.00"))
        .insert();
    // The card supplies what a call leaves out: calls 2 and 3 give no series, and record 2 expects
    // "АБ" from here.
    patient(1, QStringLiteral("Петров"))
        .policy(QStringLiteral("АБ"), QStringLiteral("123456789"))
        .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1))
        .insert();
    // Insurer 99: no policy at all.
    call(1, 1, {{"SMO", 99}, {"POLNUM", QStringLiteral("123456789")}});
    // Outside the region: the policy kind from the card, a temporary one
    // without an end date; without a kind, series and number make it 1.
    call(2, 1, {{"SMO", 150}, {"POLVID", QStringLiteral("Временный")}, {"POLNUM", QStringLiteral("123456789")}});
    // No POLVID is given, so the kind follows from the card's series together with the number and
    // becomes 1. GEMODI makes this the only call of the test with an amount, 900.
    call(3, 1, {{"SMO", 150}, {"GEMODI", 1}, {"POLNUM", QStringLiteral("123456789")}});
    // The zero series counts as given but empty, which keeps the card's "АБ" out. With a number
    // alone, VPOLIS stays empty.
    call(4, 1, {{"SMO", 150}, {"POLSER", QStringLiteral("000000")}, {"POLNUM", QStringLiteral("1234567890")}});

    reloadReferences();
    // Selects insurer 99 within the region, so the file holds call 1 and none of the calls of
    // insurer 150.
    ASSERT_EQ(run(settings(QStringLiteral("99"))), RunOutcome::Finished);
    auto all = records();
    check(all, {
                   {1, "COMPANY", "99"},
                   {1, "POLIS_SER", ""},
                   {1, "POLIS_NUM", ""},
                   {1, "VPOLIS", "0"},
                   // Clinic 292 bills no call tariff.
                   {1, "SUM1", ""},
                   {1, "FULL_SUM", "0"},
                   {1, "LPU", "0292"},
                   // No speciality 57 in the book: the default codes.
                   {1, "SPEC", "57"},
                   {1, "PRVS", "27"},
                   {1, "PRVS21", "76"},
                   {1, "PROFIL", "97"},
               });

    // An empty insurer with the out-of-region flag selects calls 2 to 4. The context now names the
    // new file, so the records have to be read again before they are compared.
    ASSERT_EQ(run(settings(QString()), true), RunOutcome::Finished);
    all = records();
    check(all, {
                   {2, "COMPANY", "150"},
                   {2, "POLIS_SER", "АБ"},
                   {2, "POLIS_NUM", "123456789"},
                   {2, "VPOLIS", "2"},
                   {2, "DATE_E", ""},
                   {3, "VPOLIS", "1"},
                   {3, "DATE_E", "01.01.2030"},
                   {3, "SUM1", ""},
                   {3, "SUM_DOP", "900"},
                   {3, "FOND", "7"},
                   {3, "FULL_SUM", "900"},
                   // Series "000000" is none, not the card's; a number alone gives no kind above 99.
                   {4, "POLIS_SER", ""},
                   {4, "VPOLIS", ""},
               });
    // Calls 2 and 4 add nothing, as they have neither a call tariff nor GEMODI, so both totals
    // equal the 900 of call 3.
    EXPECT_DOUBLE_EQ(SecondAccountSum, 900.0);
    EXPECT_DOUBLE_EQ(SharedAmount, 900.0);
}

} // namespace
