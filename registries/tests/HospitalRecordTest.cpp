// One record of the hospital registry filled from a stay of the fixture's
// database: newborns and the parent's bed, operations and their offsets, the
// policy, the territory of residence and the results of the kinds of stay.
#include "HospitalFixture.h"

#include "core/KsgGrouping.h"
#include "registries/RegistryLayout.h"

#include "platform/db/dataset/ClientDataSet.h"

using namespace hospital_testing;
using platform::db::ClientDataSet;

namespace {

TEST(HospitalRecordRules, OperationOffsetsAndResults)
{
    // The text is filled with zeros to three characters, the sign included: 5 gives "005" and -3
    // gives "-03". A longer number is not cut, so 1234 takes four.
    const std::pair<qint64, const char *> offsets[] = {{0, "000"}, {5, "005"}, {-3, "-03"}, {12, "012"},
                                                       {123, "123"}, {-12, "-12"}, {1234, "1234"}};
    for (const auto &[days, text] : offsets)
        EXPECT_EQ(registries::OperationOffsetText(days), QString::fromLatin1(text)) << days;

    struct Result
    {
        // AdmissionResult takes no care kind, so its rows below hold 0 there merely to fill the
        // place.
        int result, careKind, rslt, ishod;
    };
    // The same result depends on the care kind: 5 gives 105 and 102 in 24-hour care, but 205 and 0
    // in a day hospital. An `ishod` of 0 ends up as an empty ISHOD in the record.
    const Result treatment[] = {{1, 1, 101, 101}, {3, 2, 201, 203}, {5, 1, 105, 102}, {5, 2, 205, 0},
                                {6, 1, 102, 102}, {7, 1, 107, 102}, {7, 2, 201, 0},   {14, 2, 201, 0},
                                {15, 1, 103, 102}, {15, 2, 203, 0}, {19, 1, 104, 102}, {21, 2, 201, 0}};
    for (const Result &r : treatment) {
        const registries::StayResult got = registries::TreatmentResult(r.result, r.careKind);
        EXPECT_EQ(got.rslt, r.rslt) << r.result << "/" << r.careKind;
        EXPECT_EQ(got.ishod, r.ishod) << r.result << "/" << r.careKind;
    }
    const Result admission[] = {{1, 0, 301, 301}, {2, 0, 301, 303}, {4, 0, 301, 305}, {7, 0, 303, 304},
                                {9, 0, 302, 304}, {21, 0, 304, 304}, {16, 0, 309, 304}, {18, 0, 311, 304}};
    for (const Result &r : admission) {
        const registries::StayResult got = registries::AdmissionResult(r.result);
        EXPECT_EQ(got.rslt, r.rslt) << r.result;
        EXPECT_EQ(got.ishod, r.ishod) << r.result;
    }
}

// Fills records one at a time without run(): SetUp creates an empty registry file, and record()
// appends one stay to it and returns the fields. Only the department and its tariffs are inserted,
// without the group books, so the expected prices rest on the tariff.
class HospitalRecordTest : public HospitalFixture
{
protected:
    void SetUp() override
    {
        HospitalFixture::SetUp();
        if (HasFatalFailure())
            return;
        department(10, QStringLiteral("Терапия"));
        tariff(1, 10, 1, QStringLiteral("1000.00"));
        tariff(2, 10, 2, QStringLiteral("500.00"));
        table.setDatabaseName(out.path() + QLatin1Char('/'));
        table.setTableName(QStringLiteral("record.dbf"));
        // Mode 7 is the same as in the fixture's settings(), so the table has the fields the
        // hospital record writes. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(registries::CreateRegistryDbf(table, creator, 7));
    }
    // A patient without this row is a case of its own: record() then passes a null pointer for the
    // parameters.
    void constParams(int idp, const Values &values)
    {
        auto r = row(QStringLiteral("PATIENT_CONST_PARAMS"));
        r.set(QStringLiteral("IDP"), idp);
        for (auto it = values.begin(); it != values.end(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    // The record of stay `idh`, field by field as text.
    QMap<QString, QString> record(int idh)
    {
        ClientDataSet stay;
        stay.SetConnection(&dm->SQLConnection1);
        // The inner join puts the patient's columns beside the stay's. A stay whose patient was
        // not inserted gives no row and is caught by the check below.
        stay.SetCommandText(QStringLiteral(
            "select * from STACIONAR T1 inner join patient T2 on (t1.idp=t2.idp) where IDH = :IDH"));
        stay.Params().ParamByName(QStringLiteral("IDH")).SetAsInteger(idh);
        stay.Open();
        // EXPECT and not ASSERT, because the fatal form can be used only in a function that
        // returns void.
        EXPECT_FALSE(stay.IsEmpty());
        const int idp = stay.FieldByName(QStringLiteral("IDP")).AsInteger();
        ClientDataSet patient, params;
        for (ClientDataSet *ds : {&patient, &params})
            ds->SetConnection(&dm->SQLConnection1);
        patient.SetCommandText(QStringLiteral("select * from PATIENT where IDP = %1").arg(idp));
        patient.Open();
        params.SetCommandText(QStringLiteral("select * from PATIENT_CONST_PARAMS where IDP = %1").arg(idp));
        params.Open();

        // The pricing and the state are made anew in each call, so one stay's pricing does not
        // carry over to the next. The record number and SharedAmount do go on through the test.
        KsgGrouping ksg(dm->SQLConnection1);
        registries::HospitalPricing pricing(*dm, ksg);
        registries::HospitalRecord filler(*dm, pricing, nullptr, false);
        int state = 0;
        // Fill() writes into the current record, so append() must come before it and post() after
        // it. The new record is still the current one when its fields are read below.
        table.append();
        filler.Fill(table, stay, patient, params.IsEmpty() ? nullptr : &params, registries::StayMarks(), state,
                    [](const QString &) {});
        table.post();
        QMap<QString, QString> r;
        for (int i = 0; i < table.fieldCount(); ++i)
            r.insert(table.field(i).name, table.asString(i));
        return r;
    }
};

TEST_F(HospitalRecordTest, NewbornsAndTheParentsBed)
{
    // A girl of 10 days at discharge, first of her birth.
    patient(1, QStringLiteral("Орлова"), QStringLiteral("Женский"), QDate(2024, 3, 5))
        .set(QStringLiteral("MR"), QStringLiteral("г. Северск"))
        .insert();
    // The parent's data come from this row. Its presence is also what makes the girl a newborn for
    // the registry, as the second patient shows.
    constParams(1, {{"DLIT", 0},
                    {"WEIGHT", QStringLiteral("3.60")},
                    {"KIN_LAST_NAME", QStringLiteral("Орлова")},
                    {"KIN_FIRST_NAME", QStringLiteral("Мария")},
                    {"KIN_MIDDLE_NAME", QStringLiteral("Ивановна")},
                    {"KIN_BIRTHDAY", QDate(1995, 7, 1)},
                    {"KIN_POLP", QStringLiteral("Ж")},
                    {"KIN_MR", QStringLiteral("г. Томск")}});
    stay(1, 1, {{"DATE_ENTER", QDate(2024, 3, 7)}, {"DATE_LEAVE_OUT", QDate(2024, 3, 15)}, {"KOIKAMAM", 1},
                {"DATE_POL", QDate(2024, 3, 6)}});
    auto r = record(1);
    // Sex 2, the birth date 05.03.24 and the number 1 within the birth, written together without
    // separators.
    EXPECT_EQ(r["NOVOR"], QStringLiteral("20503241"));
    // The stored 3.60 comes out as a whole number.
    EXPECT_EQ(r["WEIGHT"], QStringLiteral("4"));
    EXPECT_EQ(r["FAMP"] + "|" + r["IMP"] + "|" + r["OTP"], QStringLiteral("Орлова|Мария|Ивановна"));
    EXPECT_EQ(r["DAT_BORNP"], QStringLiteral("01.07.1995"));
    EXPECT_EQ(r["POLP"], QStringLiteral("Ж"));
    // The patient's own birthplace replaces the parent's.
    EXPECT_EQ(r["MR"], QStringLiteral("г. Северск"));
    // The stay does have a DATE_POL, but a newborn's record leaves the policy dates empty. The
    // second girl, with the same date, gets 06.03.2024.
    EXPECT_EQ(r["DATE_N"], QString());
    EXPECT_EQ(r["DATE_E"], QString());
    EXPECT_EQ(r["HANDLE_ID"], QStringLiteral("1"));
    // The newborn's own name is replaced by "НЕТ" in each of its three parts; the parent's name
    // stands in FAMP, IMP and OTP.
    EXPECT_EQ(r["NAME_1"] + r["NAME_2"] + r["NAME_3"], QStringLiteral("НЕТНЕТНЕТ"));

    // Without constant parameters she is no newborn of the registry.
    patient(2, QStringLiteral("Белова"), QStringLiteral("Женский"), QDate(2024, 3, 5)).insert();
    // The birth date, the bed for the mother and the policy date repeat the first girl's, so the
    // missing parameters explain the ordinary record.
    stay(2, 2, {{"DATE_LEAVE_OUT", QDate(2024, 3, 15)}, {"KOIKAMAM", 1}, {"DATE_POL", QDate(2024, 3, 6)}});
    r = record(2);
    EXPECT_EQ(r["NOVOR"], QStringLiteral("0"));
    EXPECT_EQ(r["FAMP"], QString());
    EXPECT_EQ(r["DATE_N"], QStringLiteral("06.03.2024"));
    EXPECT_EQ(r["NAME_1"], QStringLiteral("Белова"));
}

TEST_F(HospitalRecordTest, OperationsTheirOffsetsAndTheRepeatedService)
{
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1);
    // The offsets of the further operations are counted in days from this date.
    const QDate main(2024, 3, 2);
    operation(1, 1, QStringLiteral("A16.01.001"), main,
              {{"OSN", 1}, {"SHRM", QStringLiteral("sh1")}, {"DOCTOR_KOD", 77}, {"USLF", QStringLiteral("X")}});
    // The further ones come in order of OSN, then of date.
    operation(2, 1, QStringLiteral("A11.01.001"), main, {{"OSN", 0}});
    operation(3, 1, QStringLiteral("A11.01.002"), main.addDays(5), {{"OSN", 0}});
    // It has the earliest date but OSN -1, so it follows the two operations with OSN 0: a higher
    // OSN comes first, and the date decides only among equals.
    operation(4, 1, QStringLiteral("A18.05.011.002"), main.addDays(-3), {{"OSN", -1}, {"KOLVO", 2}});
    operation(5, 1, QStringLiteral("A11.01.004"), main.addDays(12), {{"OSN", -1}});
    operation(6, 1, QStringLiteral("A11.01.005"), main.addDays(123), {{"OSN", -1}});
    const auto r = record(1);
    EXPECT_EQ(r["OPER_OSN"], QStringLiteral("A16.01.001"));
    EXPECT_EQ(r["DAT_OPEROS"], QStringLiteral("02.03.2024"));
    EXPECT_EQ(r["IDENT_A"], QStringLiteral("77"));
    EXPECT_EQ(r["SHRM"], QStringLiteral("sh1"));
    EXPECT_EQ(r["SOST"], QStringLiteral("1"));
    // Three characters for each further operation: 000, 005, -03, 012 and 123. The main operation
    // has no offset of its own.
    EXPECT_EQ(r["OPER_DATES"], QStringLiteral("000005-03012123"));
    // The main operation comes first here. Each code is followed by a dash and its USLF, and the
    // dash stays when there is no USLF.
    EXPECT_EQ(r["OPER_USL"], QStringLiteral("A16.01.001-X,A11.01.001-,A11.01.002-,A18.05.011.002-,A11.01.004-,"
                                            "A11.01.005-"));
    EXPECT_EQ(r["OPER_CNT"], QStringLiteral("6"));
    EXPECT_EQ(r["SUM_RAZN"], QStringLiteral("89326,92"));
    EXPECT_EQ(r["FL_STM"], QStringLiteral("2"));
    // No group books: the department tariff plus the repeated service.
    EXPECT_EQ(r["SUM1"], QStringLiteral("1000"));
    // 1000 + 89326.92 = 90326.92, with a comma as the decimal sign in the file. SharedAmount grows
    // by this full sum and not by SUM1 alone.
    EXPECT_EQ(r["FULL_SUM"], QStringLiteral("90326,92"));
    EXPECT_DOUBLE_EQ(SharedAmount, 90326.92);
    EXPECT_EQ(r["N_ZAP"], QStringLiteral("1"));
}

TEST_F(HospitalRecordTest, PolicyAndTerritory)
{
    struct Case
    {
        // The kind of policy depends on the insurer first: with 5 it is 0 even for "Временный".
        // With 150 the text decides: 2 for "Временный", 3 for "Цифровой" and 1 for a blank.
        // Insurer 99 also loses the series and the number.
        int smo;
        const char *caresex;
        const char *kladr;
        // Codes that begin with 70 give numbers of their own, 4 and 21, while 5400000100000 gives
        // 154, its first two digits after a 1. Insurer 5 and a blank code leave the region empty.
        const char *vpolis, *series, *number, *region;
    };
    const Case cases[] = {
        {5, "Временный", "", "0", "АБ", "123", ""},
        {99, "", "", "0", "", "", ""},
        {150, "Временный", "7000500000000", "2", "АБ", "123", "4"},
        {150, "", "7000000200000", "1", "АБ", "123", "21"},
        {150, "Цифровой", "5400000100000", "3", "АБ", "123", "154"},
    };
    int idh = 0;
    for (const Case &c : cases) {
        ++idh;
        // Each patient has an end date for the policy, so an empty DATE_E can come only from the
        // kind of policy. The check below works both ways: empty for kind 2, filled for the
        // others.
        patient(idh, QStringLiteral("Петров"))
            .set(QStringLiteral("KLADR"), QString::fromLatin1(c.kladr))
            .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1))
            .insert();
        stay(idh, idh, {{"SMO", c.smo}, {"CARESEX", QString::fromUtf8(c.caresex)}, {"POLSER", QStringLiteral("АБ")},
                        {"POLNUM", QStringLiteral("123")}});
        const auto r = record(idh);
        EXPECT_EQ(r["VPOLIS"], QString::fromLatin1(c.vpolis)) << c.smo;
        EXPECT_EQ(r["POLIS_SER"], QString::fromUtf8(c.series)) << c.smo;
        EXPECT_EQ(r["POLIS_NUM"], QString::fromLatin1(c.number)) << c.smo;
        EXPECT_EQ(r["REGION"], QString::fromLatin1(c.region)) << c.smo;
        // A temporary certificate has no end date.
        EXPECT_EQ(r["DATE_E"].isEmpty(), r["VPOLIS"] == QLatin1String("2")) << c.smo;
    }
}

TEST_F(HospitalRecordTest, ResultsOfTheKindsOfStay)
{
    patient(1, QStringLiteral("Петров")).insert();
    // Two stays of one patient with the same result 7. They differ in HELPKIND, 2 here and the
    // usual 1 in the next, so the care kind explains the different codes and prices.
    stay(1, 1, {{"HELPKIND", 2}, {"RESULT", 7}});
    stay(2, 1, {{"RESULT", 7}});
    auto day = record(1);
    EXPECT_EQ(day["RSLT"], QStringLiteral("201"));
    // TreatmentResult gives 0 for a transfer from a day hospital, and the record shows that as an
    // empty field.
    EXPECT_EQ(day["ISHOD"], QString());
    EXPECT_EQ(day["WID_OBSL"], QStringLiteral("2"));
    EXPECT_EQ(day["USL_OK"], QStringLiteral("2"));
    // The tariff stored with WID 2 for department 10; the 24-hour one would give 1000.
    EXPECT_EQ(day["SUM1"], QStringLiteral("500"));
    auto night = record(2);
    EXPECT_EQ(night["RSLT"], QStringLiteral("107"));
    EXPECT_EQ(night["ISHOD"], QStringLiteral("102"));
    EXPECT_EQ(night["REZULT"], QStringLiteral("7"));
    // March 2024 as month and year with a comma between them, and without the leading zero of
    // "0324".
    EXPECT_EQ(night["DAT_REESTR"], QStringLiteral("3,24"));
    // The numbering goes on from the first record, although record() builds its objects anew.
    EXPECT_EQ(night["N_ZAP"], QStringLiteral("2"));
}

} // namespace
