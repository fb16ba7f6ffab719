// The record of a service: its rules without the database as tables of
// cases, then records filled from fixture rows: the visit of a case service,
// the newborn, the policy, the region, the referral of the floating
// polyclinic's doctors, the amount from each tariff table and its
// write-back.
#include "registries/ServiceRecord.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfCreator.h"
#include "registries/RegistryLayout.h"
#include "registries/tests/ServicesFixture.h"

#include <gtest/gtest.h>

using namespace registries;
using platform::dbf::DbfTable;

namespace {

// Checks how one service becomes one record of a registry file. The field rules are called
// directly with values and need no database. The fixture tests insert patients, services and
// tariffs, let ServiceRecord::Fill write a record into a new DBF file, and compare the fields read
// back as text. The options of a run travel in `values`, while the record number and the running
// amount are the globals RecordCounter and SharedAmount, reset before every fixture test.
TEST(ServiceRecordRules, FieldRules)
{
    // Both end days count, so 1 to 3 March is 3 days. The same day gives 1, and so does a missing
    // end date.
    EXPECT_EQ(ServiceRecord::StayLength(QDate(2024, 3, 1), QDate(2024, 3, 3)), 3);
    EXPECT_EQ(ServiceRecord::StayLength(QDate(2024, 3, 1), QDate(2024, 3, 1)), 1);
    EXPECT_EQ(ServiceRecord::StayLength(QDate(2024, 3, 1), QDate()), 1);

    // Passport numbers are padded to six digits, 1234 becoming 001234; a birth certificate's
    // number stays as it is.
    EXPECT_EQ(ServiceRecord::DocumentNumber(QStringLiteral("паспорт РФ"), "1234"), QStringLiteral("001234"));
    EXPECT_EQ(ServiceRecord::DocumentNumber(QStringLiteral("паспорт"), "1234"), QStringLiteral("001234"));
    EXPECT_EQ(ServiceRecord::DocumentNumber(QStringLiteral("св-во о рожд."), "1234"), QStringLiteral("1234"));

    EXPECT_EQ(ServiceRecord::AddressBookCode(12), QStringLiteral("0012"));
    // Zero means no code and gives an empty text, not 0000.
    EXPECT_EQ(ServiceRecord::AddressBookCode(0), QString());
    EXPECT_EQ(ServiceRecord::RegistrationAddress(QStringLiteral("  ")), QStringLiteral(";;Нет адреса регистрации;;"));
    EXPECT_EQ(ServiceRecord::RegistrationAddress(QStringLiteral("ул. Мира")),
              QStringLiteral(";;;;;;;;;;ул. Мира;;;;;;;;;;"));

    // The last two digits are a checksum of the first nine, weighted 9 down to 1:
    // 9+8+14+12+15+12+12+8+5 = 95. Hence 95 passes, while 96 gives an empty text.
    EXPECT_EQ(ServiceRecord::SnilsDigits(QStringLiteral(" 112-233-445 95 ")), QStringLiteral("11223344595"));
    EXPECT_EQ(ServiceRecord::SnilsDigits(QStringLiteral("112-233-445 96")), QString());
    EXPECT_EQ(ServiceRecord::SnilsDigits(QStringLiteral("-")), QString());

    // Fifteen digits get 00 appended to make seventeen; a code already that long is left alone.
    EXPECT_EQ(ServiceRecord::StreetCode(QString(15, QLatin1Char('7'))), QString(15, QLatin1Char('7')) + "00");
    EXPECT_EQ(ServiceRecord::StreetCode(QString(17, QLatin1Char('7'))), QString(17, QLatin1Char('7')));

    // The month has no leading zero and the year has two digits.
    EXPECT_EQ(ServiceRecord::PeriodCode(QDate(2024, 3, 31)).toString(), QStringLiteral("3.24"));
    EXPECT_EQ(ServiceRecord::PeriodCode(QDate(2023, 12, 31)).toString(), QStringLiteral("12.23"));

    // Sex, birth date as ddMMyy, then the number in the birth: 2, 060224, 1. A birth number of 0
    // counts as 1.
    EXPECT_EQ(ServiceRecord::NewbornCode(true, QDate(2024, 2, 6), 0), QStringLiteral("20602241"));
    EXPECT_EQ(ServiceRecord::NewbornCode(false, QDate(2024, 2, 6), 2), QStringLiteral("10602242"));

    EXPECT_EQ(ServiceRecord::PolicyKind(QStringLiteral("Временный")), 2);
    EXPECT_EQ(ServiceRecord::PolicyKind(QStringLiteral("Цифровой")), 3);
    // An unknown word gives no value, which keeps it apart from the real kinds.
    EXPECT_EQ(ServiceRecord::PolicyKind(QStringLiteral("старый")), std::nullopt);
}

TEST(ServiceRecordRules, RegionTakesTheSubjectAsItIs)
{
    // The KLADR code starts with two digits of the subject, then three of the district and three
    // of the town: 70 000 002 is a town, 70 005 000 a district. Not every district is its code
    // less one, as 017 gives 14 and 020 gives 20.
    const struct
    {
        std::optional<int> book;
        const char *kladr;
        std::optional<int> region;
    } cases[] = {
        {std::nullopt, "7000000200000", 21}, // a town of the home region
        {std::nullopt, "7000000100000", 18},
        {std::nullopt, "7000000900000", 70}, // another town: the subject
        {std::nullopt, "7000500000000", 4},  // a district: its code less one
        {std::nullopt, "7001700000000", 14},
        {std::nullopt, "7002000000000", 20},
        {std::nullopt, "5400000100000", 54}, // another subject, not + 100
        {33, "", 33},                        // the region book without KLADR
        {33, "5400000100000", 54},
        {std::nullopt, "", std::nullopt},
    };
    // KLADR outranks the region book: with book 33 and a code of subject 54 the answer is 54, and
    // 33 stands when the code is empty.
    for (const auto &c : cases)
        EXPECT_EQ(ServiceRecord::RegionCode(c.book, QString::fromLatin1(c.kladr)), c.region) << c.kladr;
    // A letter among the district digits must raise an error and not pass for some region.
    EXPECT_THROW(ServiceRecord::RegionCode(std::nullopt, QStringLiteral("70x0000000000")), std::exception);
}

// Adds to the services fixture the run's options and a way to fill one service's record and read
// it back. A test changes `values` or inserts rows, then calls fill() with the service's id.
class ServiceRecordTest : public registries::testing::ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The same clinic twice, as the four-character text and as the number; the two must agree.
        values.clinic4 = QStringLiteral("0234");
        values.periodFinish = QDate(2024, 3, 31);
        values.currentLpuCode = 234;
        // Both globals grow with the records filled, so they start from zero for the tests that
        // check them.
        RecordCounter = 0;
        SharedAmount = 0;
    }

    // The record of service `ids` filled into a fresh file of the main layout.
    QHash<QString, QString> fill(int ids, const ServiceDoctor &doctor = {1, QStringLiteral("69000")})
    {
        // Done at every call, because tests insert rows between one fill and the next.
        reloadReferences();
        platform::dbf::DbfCreator creator;
        creator.addFields(MainRegistryLayout(5));
        // Every call gets a file name of its own, so a test can fill several records without
        // meeting an earlier file.
        const QString path = QDir(out.path()).filePath(QStringLiteral("record%1.dbf").arg(++m_files));
        EXPECT_TRUE(creator.create(path));
        DbfTable table;
        table.open(path);
        // The inner join finds nothing for a service without its patient, hence the check that the
        // row is not empty.
        auto row = query(QStringLiteral("select T1.*,T2.*  from SERVICES T1 inner join PATIENT T2 on "
                                        "(T2.IDP = T1.PATIENT_ID) where T1.IDS = %1")
                             .arg(ids));
        EXPECT_FALSE(row->IsEmpty());
        auto constParams = query(QStringLiteral("select * from PATIENT_CONST_PARAMS where IDP = %1")
                                     .arg(row->FieldByName(QStringLiteral("IDP")).AsInteger()));
        // Made anew from the present `values`, so options changed between two calls take effect in
        // the second.
        ServiceRecord record(*dm, values);
        table.append();
        // A patient may have no constant parameters; Fill is then given a null pointer and not an
        // empty set.
        record.Fill(table, *row, constParams->IsEmpty() ? nullptr : constParams.get(), doctor);
        table.post();
        // Going back to the first record after posting means that the test compares stored values,
        // with the file's widths and formats applied.
        table.first();
        return current(table);
    }
    // Returns the set already open and owned by the caller; it uses the fixture's connection and
    // must be gone before that closes.
    std::unique_ptr<platform::db::ClientDataSet> query(const QString &sql)
    {
        auto q = std::make_unique<platform::db::ClientDataSet>();
        q->SetConnection(&dm->SQLConnection1);
        q->SetCommandText(sql);
        q->Open();
        return q;
    }

    // A new object for every test, so options set in one test do not reach another.
    ServiceRunValues values;
    int m_files = 0;
};

TEST_F(ServiceRecordTest, ACaseServiceTakesItsVisit)
{
    patient(1).insert();
    service(1, 1, QStringLiteral("B01.047.001 ОБР")).set("IDV", 77).insert();
    service(2, 1, QStringLiteral("B01.047.001 ОБР")).set("IDV", 78).insert();
    core::testing::VisitRow(rows(), 78, 1).handle(70).set("RESULT", 3).insert();

    // Visit 77 was never inserted: the case service gets handle 0 and result 21, while visit 78
    // gives its own 70 and 3.
    const auto missing = fill(1);
    EXPECT_EQ(missing.value("HANDLE_ID"), "0");
    EXPECT_EQ(missing.value("REZULT"), "21");
    const auto found = fill(2);
    EXPECT_EQ(found.value("HANDLE_ID"), "70");
    EXPECT_EQ(found.value("REZULT"), "3");
    // A service of no case reads no visit.
    service(3, 1).insert();
    const auto plain = fill(3);
    // Empty, not 0: this tells a service of no case from a case service whose visit is missing.
    EXPECT_EQ(plain.value("HANDLE_ID"), "");
    EXPECT_EQ(plain.value("REZULT"), "21");
    // The number comes from the global counter, so it runs on through three separate files.
    EXPECT_EQ(plain.value("N_ZAP"), "3");
    EXPECT_EQ(RecordCounter, 3);
}

TEST_F(ServiceRecordTest, NewbornUpTo28DaysWithTheRepresentative)
{
    // Born 6 February 2024: 28 days before 5 March, a girl, second of the birth.
    patient(1).birthday(QDate(2024, 2, 6)).set("GENDER", QStringLiteral("Женский")).insert();
    // One day older than the first child, so 29 days on 5 March, just past the limit. February
    // 2024 has 29 days.
    patient(2).birthday(QDate(2024, 2, 5)).insert();
    // Both children get the same parameters, so the records cannot differ because of them.
    for (int idp : {1, 2})
        row(QStringLiteral("PATIENT_CONST_PARAMS"))
            .set("IDP", idp)
            .set("DLIT", 2)
            .set("WEIGHT", 3150)
            .set("KIN_NUMP", QStringLiteral("7000111"))
            .set("KIN_LAST_NAME", QStringLiteral("Петрова"))
            .set("KIN_POLP", QStringLiteral("Ж"))
            .set("KIN_BIRTHDAY", QDate(1995, 1, 2))
            .insert();
    // This policy number equals the representative's KIN_NUMP, while the second child's does not.
    service(1, 1).set("POLNUM", "7000111").set("DATE_POL", QDate(2024, 2, 7)).insert();
    service(2, 2).set("POLNUM", "7000999").set("DATE_POL", QDate(2024, 2, 7)).insert();

    const auto newborn = fill(1);
    // 2 for a girl, 060224 for the birth date, and the last 2 from DLIT, the number in the birth.
    EXPECT_EQ(newborn.value("NOVOR"), "20602242");
    EXPECT_EQ(newborn.value("WEIGHT"), "3150");
    EXPECT_EQ(newborn.value("FAMP"), "Петрова");
    EXPECT_EQ(newborn.value("POLP"), "Ж");
    EXPECT_EQ(newborn.value("DAT_BORNP"), "19950102");
    // Left empty although the service has a policy date; the older child's record below does carry
    // it.
    EXPECT_EQ(newborn.value("DATE_N"), "");
    // The newborn's own name parts give way to this word, and the representative is named in the
    // fields ending in P.
    EXPECT_EQ(newborn.value("NAME_1"), "НЕТ");
    EXPECT_EQ(newborn.value("NAME_3"), "НЕТ");

    const auto older = fill(2);
    EXPECT_EQ(older.value("NOVOR"), "0");
    EXPECT_EQ(older.value("WEIGHT"), "");
    EXPECT_EQ(older.value("FAMP"), "");
    EXPECT_EQ(older.value("NAME_1"), "Иванов");
    EXPECT_EQ(older.value("DATE_N"), "20240207");
}

TEST_F(ServiceRecordTest, FieldsOfTheServiceAndThePatient)
{
    // Chosen for its edge cases: a short passport number, a street code of 15 digits and a medical
    // card number of blanks.
    patient(1)
        .set("DOCUMENT_NAME", QStringLiteral("паспорт РФ"))
        .set("DOCUMENT_SERIA_NAME", "6904")
        .set("DOCUMENT_NUMBER", 1234)
        .set("KLADR", "7000000200000")
        .set("KLADRS", "700000020000123")
        .set("SOCIAL_STATUS_KOD", 25)
        .set("MEDCARD_KOD", "  ")
        .insert();
    patient(2).set("DOCUMENT_NAME", QStringLiteral("св-во о рожд.")).set("DOCUMENT_NUMBER", 1234)
        .set("KLADR", "7000500000000").set("REGION_KOD", 5).insert();
    // A referral type of -1 and a blank number stand for a missing referral; they come out as 0
    // and б/н.
    service(1, 1).set("DATEN", QDate(2024, 3, 1)).set("DATEK", QDate(2024, 3, 3)).set("KOLVO", 2)
        .set("NAPR_TYPE", -1).set("MO_TO", "12").set("MO_PLAT", 80).set("NAPR_NUM", " ").insert();
    service(2, 2).set("NAPR_TYPE", 5).set("NAPR_NUM", "15").set("NAPR_DAT", QDate(2024, 3, 1)).insert();

    const auto first = fill(1);
    // From the dates, 1 to 3 March, and not from the quantity of 2.
    EXPECT_EQ(first.value("DLIT"), "3");
    EXPECT_EQ(first.value("V019"), "2");
    EXPECT_EQ(first.value("PASP_NUM"), "001234");
    EXPECT_EQ(first.value("C_DOC"), "14");
    EXPECT_EQ(first.value("REGION"), "21");
    EXPECT_EQ(first.value("KLADRS"), "70000002000012300");
    EXPECT_EQ(first.value("ADRTYPE"), "2");
    EXPECT_EQ(first.value("KATEGORY"), "2");
    EXPECT_EQ(first.value("HIST_NOM"), "1");
    EXPECT_EQ(first.value("IDENT_M"), "11");
    EXPECT_EQ(first.value("NAPR_TYPE"), "0");
    EXPECT_EQ(first.value("NAPR_NUM"), "б/н");
    EXPECT_EQ(first.value("LPU_NAPR"), "0172");
    // Both clinic codes are padded to four digits, whether stored as the text 12 or as the number
    // 80.
    EXPECT_EQ(first.value("MO_TO"), "0012");
    EXPECT_EQ(first.value("TER_OBSL"), "0080");
    EXPECT_EQ(first.value("NAPR_DIR"), "2");
    EXPECT_EQ(first.value("CEL"), "17");
    EXPECT_EQ(first.value("SPEC"), "30");
    EXPECT_EQ(first.value("KODVR"), "1001");
    EXPECT_EQ(first.value("PRVS"), "27");
    // Follows the end of the run's period, 31 March 2024, and not the date of the service.
    EXPECT_EQ(first.value("DAT_REESTR"), "3.24");

    const auto second = fill(2);
    EXPECT_EQ(second.value("DLIT"), "1");
    EXPECT_EQ(second.value("PASP_NUM"), "1234");
    // The district 005 of the KLADR code gives 4, although the patient's region book says 5.
    EXPECT_EQ(second.value("REGION"), "4");
    EXPECT_EQ(second.value("NAPR_DIR"), "4");
    EXPECT_EQ(second.value("NAPR_DAT"), "20240301");
}

TEST_F(ServiceRecordTest, ThePolicyOfTheServiceOrOfThePatient)
{
    // The end dates in 2030 are filled in on purpose, so that an empty DATE_E in the records shows
    // it was dropped.
    patient(1).set("COMPANY_KOD", 12).set("POLICY_NUM", "123456789").set("POLICY_SERIA", "000000")
        .set("POLICE_DATE_BEGIN", QDate(2020, 1, 1)).set("POLICE_DATE_END", QDate(2030, 1, 1)).insert();
    patient(2).set("COMPANY_KOD", 150).set("POLICY_NUM", "7000").set("VPOLICY", QStringLiteral("Временный"))
        .set("POLICE_DATE_BEGIN", QDate(2020, 1, 1)).set("POLICE_DATE_END", QDate(2030, 1, 1)).insert();
    // The patient's policy, insurer 12 below 100.
    service(1, 1).set("SMO", 0).insert();
    // The patient's temporary policy of insurer 150.
    service(2, 2).set("SMO", 0).insert();
    // The service's own policy.
    service(3, 2).set("SMO", 150).set("POLSER", "000000").set("POLNUM", "555").set("VPOLIS", QStringLiteral("Старый"))
        .set("DATE_POL", QDate(2023, 5, 1)).insert();

    const auto below100 = fill(1);
    EXPECT_EQ(below100.value("COMPANY"), "12");
    EXPECT_EQ(below100.value("VPOLIS"), "0");
    // A series of zeros counts as no series.
    EXPECT_EQ(below100.value("POLIS_SER"), "");
    EXPECT_EQ(below100.value("DATE_E"), "");   // a 9-character number: temporary
    EXPECT_EQ(below100.value("DATE_N"), "20200101");
    const auto temporary = fill(2);
    // The word for a temporary policy gives kind 2, and its end date is left out as well.
    EXPECT_EQ(temporary.value("VPOLIS"), "2");
    EXPECT_EQ(temporary.value("DATE_E"), "");
    EXPECT_EQ(temporary.value("DATE_N"), "20200101");
    // This patient also holds a temporary policy numbered 7000. With an insurer set in the
    // service, the kind, number and start date come from the service instead.
    const auto own = fill(3);
    EXPECT_EQ(own.value("COMPANY"), "150");
    EXPECT_EQ(own.value("VPOLIS"), "1");
    EXPECT_EQ(own.value("POLIS_NUM"), "555");
    EXPECT_EQ(own.value("DATE_N"), "20230501");
}

TEST_F(ServiceRecordTest, TheFloatingPolyclinicsDoctorsClearTheReferral)
{
    patient(1).insert();
    // The referral is complete, so the empty fields below can only come from the rule for this
    // doctor.
    service(1, 1).set("KODVR", 5810).set("NAPR_TYPE", 5).set("NAPR_NUM", "15").set("NAPR_DAT", QDate(2024, 3, 1))
        .insert();
    const auto r = fill(1);
    EXPECT_EQ(r.value("NAPR_TYPE"), "0");
    EXPECT_EQ(r.value("LPU_NAPR"), "");
    EXPECT_EQ(r.value("NAPR_NUM"), "");
    EXPECT_EQ(r.value("NAPR_DAT"), "");
    EXPECT_EQ(r.value("NAPR_DIR"), "0");
    // The doctor's code itself is kept; the rule touches the referral alone.
    EXPECT_EQ(r.value("KODVR"), "5810");
}

TEST_F(ServiceRecordTest, TheAmountByTheTariffTables)
{
    patient(1).insert();
    patient(2).set("COMPANY_KOD", 150).insert();
    const QDate from(2024, 1, 1);
    tariff(QStringLiteral("TARIFUSL"), "A05.10.006", from, 200, 260);
    // Inserted after the newer price, so the choice must go by date. Picking this row would give
    // 200.00 instead of 400.00 in the first case.
    tariff(QStringLiteral("TARIFUSL"), "A05.10.006", QDate(2023, 1, 1), 100, 130); // older
    tariff(QStringLiteral("TARIFONK"), "A06.09.005", from, 900, 1100);
    tariff(QStringLiteral("TARDIAG"), "A04.16.001", from, 400, 480);
    // The emergency consultation is priced from here; speciality 39 matches the doctor passed for
    // code 1003 below.
    row(QStringLiteral("TARIF")).set("ID", 90).set("OTD", 99).set("WID", 4).set("SPEC", 39)
        .set("DATEP", from).set("PRICE", 700).set("MTR", 750).insert();

    // Most amounts are price times quantity: 2 x 200 = 400, 2 x 260 = 520 for another territory, 3
    // x 480 = 1440 for insurer 150. Two are not multiplied: the unlisted service keeps its
    // recorded 150, and the emergency consultation takes 750 once although its quantity is 3.
    const struct
    {
        const char *what;
        int patient;
        const char *kod;
        int kolvo;
        QVariant naprType;
        int kodvr;
        bool inog, extNeprik;
        const char *sum;
    } cases[] = {
        {"price list", 1, "A05.10.006", 2, QVariant(), 1001, false, false, "400.00"},
        {"price list, other territory", 1, "A05.10.006", 2, QVariant(), 1001, true, false, "520.00"},
        {"not listed: the recorded amount", 1, "A99.99.999", 2, 5, 1001, false, false, "150.00"},
        {"MRI referral", 1, "A06.09.005", 2, 2, 1001, false, false, "1800.00"},
        {"diagnostics, insurer of the region", 1, "A04.16.001", 3, 11, 1001, false, false, "1200.00"},
        {"diagnostics, insurer above 100", 2, "A04.16.001", 3, 11, 1001, false, false, "1440.00"},
        {"emergency women's consultation", 1, "A05.10.006", 3, QVariant(), 1003, false, true, "750.00"},
    };
    int ids = 0;
    double total = 0;
    for (const auto &c : cases) {
        ++ids;
        service(ids, c.patient, QString::fromLatin1(c.kod)).set("KOLVO", c.kolvo).set("NAPR_TYPE", c.naprType)
            .set("KODVR", c.kodvr).insert();
        values.inog = c.inog;
        values.extNeprik = c.extNeprik;
        // Set to the expected sum so far, so a wrong amount in one case does not make the later
        // ones fail.
        SharedAmount = total;
        const auto r = fill(ids, {c.kodvr == 1003 ? 39 : 30, QStringLiteral("69000")});
        EXPECT_EQ(r.value("FULL_SUM"), QString::fromLatin1(c.sum)) << c.what;
        EXPECT_EQ(r.value("SUM_DOPF"), QString::fromLatin1(c.sum)) << c.what;
        EXPECT_EQ(r.value("SUM1"), QStringLiteral("0.00")) << c.what;
        // Added from the expected text and not from the record, which keeps the check of the
        // global independent.
        total += QString::fromLatin1(c.sum).toDouble();
        EXPECT_DOUBLE_EQ(SharedAmount, total) << c.what;
    }
    // Without the doctor's OKATO the diagnostics are priced by any territory's row.
    service(20, 1, QStringLiteral("A04.16.001")).set("KOLVO", 1).set("NAPR_TYPE", 11).insert();
    EXPECT_EQ(fill(20, {30, QString()}).value("FULL_SUM"), QStringLiteral("400.00"));
    // The file said 400.00 for this service, but without write-back its row in the database keeps
    // the recorded 150.
    EXPECT_EQ(scalar(QStringLiteral("select cast(SUMMA as double precision) from SERVICES where IDS = 1")).toDouble(), 150.0);
}

TEST_F(ServiceRecordTest, WriteBackStoresTheRecordsAmount)
{
    patient(1).insert();
    // A price with a fraction, so that rounding would show: 3 x 200.5 = 601.5.
    tariff(QStringLiteral("TARIFUSL"), "A05.10.006", QDate(2024, 1, 1), 200.5, 260);
    service(1, 1).set("KOLVO", 3).insert();
    // Off in the other tests; with it on, Fill also changes the service's row and not just the
    // file.
    values.writeBack = true;
    EXPECT_EQ(fill(1).value("SUM_DOPF"), QStringLiteral("601.50"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select cast(SUMMA as double precision) from SERVICES where IDS = 1")).toDouble(), 601.5);
}

} // namespace
