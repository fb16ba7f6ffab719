// The health-centre registry: its rules, and runs over a database of visits
// to the health centre's doctors — which visits a run takes, the record's
// policy, price, outcome and investigation dates, the stop at an empty
// tariff book — and the file of a small run byte for byte against the one
// written by hand (data/make_health_expected.py).
#include "RegistryRunTest.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/DomainRows.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "registries/HealthCentreRegistry.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace {

using registries::RunOutcome;

// The position is counted from 1 and a piece is ten characters long, so dates start at 1, 11, 21
// and so on. Here two dates and 40 blanks fill 60 characters, which puts the third date at 61 and
// leaves nothing at 71. Blanks, a missing piece, a day that does not exist and a piece cut to nine
// characters give an invalid date, not an error.
TEST(HealthCentreRules, InvestigationDatesAreTenCharacterPieces)
{
    const QString info = QStringLiteral("01.02.2024") + QStringLiteral("03.02.2024") + QString(40, u' ')
                         + QStringLiteral("05.02.2024");
    EXPECT_EQ(registries::InvestigationDate(info, 1), QDate(2024, 2, 1));
    EXPECT_EQ(registries::InvestigationDate(info, 11), QDate(2024, 2, 3));
    EXPECT_FALSE(registries::InvestigationDate(info, 21).isValid());  // blanks
    EXPECT_EQ(registries::InvestigationDate(info, 61), QDate(2024, 2, 5));
    EXPECT_FALSE(registries::InvestigationDate(info, 71).isValid());  // missing
    EXPECT_FALSE(registries::InvestigationDate(QStringLiteral("31.02.2024"), 1).isValid());
    EXPECT_FALSE(registries::InvestigationDate(QStringLiteral("01.02.202"), 1).isValid());
}

TEST(HealthCentreRules, OutcomeAndResultCodes)
{
    const struct
    {
        int rezult;
        // An empty value means that the field gets no code. The two are independent: 13 and 5 have
        // an outcome but no result, and 0 has a result but no outcome.
        std::optional<int> ishod, rslt;
    } cases[] = {
        {1, 301, 301}, {2, 303, 301}, {3, 304, 301}, {4, 305, 301}, {6, 304, 309}, {16, 304, 309},
        {7, 304, 303}, {99, 304, 303}, {11, 304, 302}, {10, 304, 305}, {15, 304, 306}, {18, 304, 311},
        {21, 304, 304}, {13, 304, std::nullopt}, {5, 304, std::nullopt}, {0, std::nullopt, 301},
    };
    // The input code is added to each message because the cases share one loop and a bare failure
    // would not tell which of them broke.
    for (const auto &c : cases) {
        const auto [ishod, rslt] = registries::HealthCentreOutcome(c.rezult);
        EXPECT_EQ(ishod, c.ishod) << c.rezult;
        EXPECT_EQ(rslt, c.rslt) << c.rezult;
    }
}

TEST(HealthCentreRules, SelectionParameters)
{
    using P = std::pair<int, int>;
    // Insurer 12 is paired with 7, other codes with themselves, and no insurer gives 1 and 99. The
    // code is trimmed first.
    EXPECT_EQ(registries::HealthCentreInsurerParams(QStringLiteral("12")), P(12, 7));
    EXPECT_EQ(registries::HealthCentreInsurerParams(QStringLiteral(" 5 ")), P(5, 5));
    EXPECT_EQ(registries::HealthCentreInsurerParams(QString()), P(1, 99));
    // Without a clinic the bounds are wide enough to let every clinic of these tests through; with
    // one, both bounds are that clinic.
    EXPECT_EQ(registries::HealthCentreClinicParams(QString()), P(0, 999999999));
    EXPECT_EQ(registries::HealthCentreClinicParams(QStringLiteral("5")), P(5, 5));
    // A code with a stray letter throws; it is not read as 5.
    EXPECT_THROW(registries::HealthCentreClinicParams(QStringLiteral("5a")), std::exception);
    // Clinics 80 and 86 are written with a code one lower, 173 with its own, each padded to four
    // digits.
    EXPECT_EQ(registries::HealthCentreVmpCode(80), QStringLiteral("0079"));
    EXPECT_EQ(registries::HealthCentreVmpCode(86), QStringLiteral("0085"));
    EXPECT_EQ(registries::HealthCentreVmpCode(173), QStringLiteral("0173"));
    // The three values are the insurer, the outside-region flag and the clinic. An empty result
    // means that the run may start, so a missing insurer is refused only for a local run.
    EXPECT_EQ(registries::HealthCentreRefusal({QString(), false, {}}), QStringLiteral("Не задан код СМО"));
    EXPECT_FALSE(registries::HealthCentreRefusal({QString(), true, {}}));
}

// Runs the registry over a small database for clinic 173. A test adds doctors, tariffs, patients
// and visits, calls `run`, which builds the registry from its arguments and hands its body to the
// base, and then reads the file back by IDENT_M. `context` holds the latest run, so `written` and
// `filePath` must be used before the next one.
class HealthCentreTest : public RegistryRunTest
{
protected:
    HealthCentreTest() : RegistryRunTest(173, 173) {}
    void SetUp() override
    {
        RegistryRunTest::SetUp();
        if (HasFatalFailure())
            return;
        // These totals are globals that outlive a test, so they are cleared here to keep one
        // test's sums out of the next.
        SharedAmount = 0;
        RecordCounter = 0;
        // A DBF header stores the date of its last update. A fixed date keeps the file the same on
        // any day, which the byte comparison in the last test depends on.
        table.setUpdateDate(QDate(2024, 4, 2));
        creator.setUpdateDate(QDate(2024, 4, 2));
        messages.clear();
    }

    void department(int kod)
    {
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), kod).set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("NAME"), QStringLiteral("Отделение %1").arg(kod)).insert();
    }
    void profession(int kod)
    {
        // The codes are derived from `kod` with different offsets, so 33 gives KODD 133 and V021
        // 233, and a mix-up of the columns would show in the file.
        row(QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), kod)
            .set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("NAME"), QStringLiteral("Специальность %1").arg(kod))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 0)
            .set(QStringLiteral("KODD"), 100 + kod)
            .set(QStringLiteral("V021"), 200 + kod)
            .set(QStringLiteral("TARIFIN"), 42)
            .insert();
    }
    // The health centre's doctor (profession 33) of department 99 with id 10,
    // one of department 171 with id 11, a therapist (profession 27) with id 12.
    void doctors()
    {
        department(99);
        department(171);
        profession(33);
        profession(27);
        // Doctor 10 is the default of `visit`. Doctor 11 differs by department and doctor 12 by
        // profession, so a test can change one of the two at a time.
        core::testing::DoctorRow(rows(), 10).code(3301).speciality(33).department(99)
            .set(QStringLiteral("KOD_DOLG"), 7).insert();
        core::testing::DoctorRow(rows(), 11).code(3302).speciality(33).department(171).insert();
        core::testing::DoctorRow(rows(), 12).code(2701).speciality(27).department(99).insert();
    }
    void tariff(int id, int otd, int spec, const QVariant &price, const QVariant &mtr, const QString &vmp = {})
    {
        auto r = row(QStringLiteral("TARIF"));
        // The tariff dates from 1 January 2024, before the visits of these tests. Speciality 0
        // stands for the department's general tariff.
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("OTD"), otd).set(QStringLiteral("WID"), 4)
            .set(QStringLiteral("SPEC"), spec).set(QStringLiteral("DATEP"), QDate(2024, 1, 1))
            .set(QStringLiteral("PRICE"), price).set(QStringLiteral("MTR"), mtr);
        // Without a code the column is left unset, not written as an empty text.
        if (!vmp.isEmpty())
            r.set(QStringLiteral("COD_VMP"), vmp);
        r.insert();
    }
    core::testing::PatientRow patient(int idp, const QString &last)
    {
        // The row is returned before it is inserted so that a test can add columns. It reaches the
        // database only when the caller calls `insert()`.
        core::testing::PatientRow r(rows(), idp);
        r.name(last, QStringLiteral("Иван"), QStringLiteral("Петрович"))
            .birthday(QDate(1980, 5, 15))
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"));
        return r;
    }
    // A visit of patient `idp` to doctor 10 entered on 10.03.2024 with
    // insurer 5, purpose 1, payment 1, clinic 173; `values` replace columns.
    void visit(int idv, int idp, const QMap<QString, QVariant> &values = {})
    {
        QMap<QString, QVariant> v{
            {"DATE_VISIT", QDate(2024, 3, 10)}, {"DATE_INPUT", QDate(2024, 3, 10)}, {"DOCTOR", 10},
            {"COMP", 5},  {"PURPOSE", 1},  {"PAYMENT", 1}, {"HOSPITAL_KOD", 173}, {"RESULT", 1},
        };
        // Values given by the test replace the defaults column by column; the rest stay as they
        // are.
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        core::testing::VisitRow r(rows(), idv, idp);
        // An invalid QVariant drops its column from the insert, so a test can pass one to take a
        // default away.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.value().isValid())
                r.set(it.key(), it.value());
        r.insert();
    }
    void reloadReferences()
    {
        // Closed data sets are loaded again on next use. Without this a second run in one test
        // could still see the doctors or options as they were before the test changed them.
        for (const char *name : {"cdsDoctor", "cdsProfession", "cdsRegions", "cdsInsur", "cdsWPlaces",
                                 "cdsSystemOptions"})
            if (auto *ds = dm->dataSet(QString::fromLatin1(name)))
                ds->Close();
    }

    RunOutcome run(const QString &insurer = QStringLiteral("5"), bool inog = false, const QString &clinic = {})
    {
        // Must come before the registry is built and run, since tests add rows and update
        // SYSTEM_OPTIONS directly.
        reloadReferences();
        registries::RegistrySettings s;
        s.showBox = platform::ui::showBox;
        s.mode = 8;
        s.periodStart = QDate(2024, 3, 1);
        s.periodFinish = QDate(2024, 3, 31);
        s.insurer = insurer;
        // The run takes place in April for a March period, so the two months can be told apart in
        // the results.
        s.today = QDate(2024, 4, 2);
        registries::HealthCentreRegistry registry(*dm, {insurer, inog, clinic});
        return runBody(s, registry.Body());
    }
    // The name comes from the latest run; the folder is the base's output folder.
    QString filePath() const { return QDir(out.path()).filePath(context.fileName); }
    // Field -> text as stored of each record of the last file, by IDENT_M.
    registry_testing::Records written() { return registry_testing::DbfRecords(filePath(), QStringLiteral("IDENT_M")); }
    QStringList writtenKeys() { return written().keys(); }

};

TEST_F(HealthCentreTest, VisitsTakenAndFileNames)
{
    doctors();
    tariff(1, 99, 33, QStringLiteral("100.00"), QStringLiteral("150.00"));
    patient(1, QStringLiteral("Петров")).insert();
    visit(11, 1);
    // COMP decides which run takes the visit: 7 goes with insurer 12, and 150 in the next line
    // only with the outside-region run. The later rows each break one other condition.
    visit(12, 1, {{"COMP", 7}});
    visit(13, 1, {{"COMP", 150}});
    visit(14, 1, {{"PURPOSE", 10}});                 // not a health-centre purpose
    visit(15, 1, {{"DOCTOR", 12}});                  // not a health-centre doctor
    visit(16, 1, {{"PAYMENT", 2}});
    visit(17, 1, {{"HOSPITAL_KOD", 5}});
    visit(18, 1, {{"DATE_INPUT", QDate(2024, 4, 1)}});

    // Only the start of the name is compared, so the check does not depend on the running number.
    ASSERT_EQ(run(QStringLiteral("12")), RunOutcome::Finished);
    EXPECT_TRUE(context.fileName.startsWith(QStringLiteral("a041_017312_2403"))) << context.fileName.toStdString();
    // IDENT_M is the patient's number followed by the visit's: patient 1 and visit 12 give 112.
    EXPECT_EQ(writtenKeys(), QStringList{QStringLiteral("112")});
    EXPECT_EQ(RegistryKindText, QStringLiteral("амб"));

    ASSERT_EQ(run(QStringLiteral("5")), RunOutcome::Finished);
    // Visit 17 belongs to clinic 5 and is taken all the same, because no clinic was asked for.
    // Visit 18 fits in everything but its entry date, 1 April, and is left out.
    EXPECT_EQ(writtenKeys(), (QStringList{QStringLiteral("111"), QStringLiteral("117")}));

    // The clinic filter takes only its own visits.
    ASSERT_EQ(run(QStringLiteral("5"), false, QStringLiteral("5")), RunOutcome::Finished);
    EXPECT_EQ(writtenKeys(), QStringList{QStringLiteral("117")});

    // Outside the region the name begins with a032 and has 00 for the insurer. Only visit 13, with
    // insurer 150, is above 99.
    ASSERT_EQ(run(QString(), true), RunOutcome::Finished);
    EXPECT_TRUE(context.fileName.startsWith(QStringLiteral("a032_017300_2403"))) << context.fileName.toStdString();
    EXPECT_EQ(writtenKeys(), QStringList{QStringLiteral("113")});
}

TEST_F(HealthCentreTest, PolicyOutcomeDiagnosisAndInvestigationDates)
{
    doctors();
    tariff(1, 99, 33, QStringLiteral("100.00"), QStringLiteral("150.00"));
    // The policy number is the same as POLNUM of both visits below, and the two dates are those
    // expected in DATE_N and DATE_E.
    patient(1, QStringLiteral("Петров"))
        .set(QStringLiteral("POLICY_NUM"), QStringLiteral("7000000000000001"))
        .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 1, 1))
        .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1))
        .insert();
    // The text is 110 characters long: dates at 1 and 11, 40 filler characters at 21 to 60, then
    // dates at 61, 71, 81, 91 and 101. The filler is no date, so a wrong offset would show as an
    // empty field.
    const QString info = QStringLiteral("01.03.2024") + QStringLiteral("02.03.2024") + QString(40, u'x')
                         + QStringLiteral("05.03.2024") + QStringLiteral("06.03.2024") + QStringLiteral("07.03.2024")
                         + QStringLiteral("08.03.2024") + QStringLiteral("09.03.2024");
    const QVariant temporary = QStringLiteral("Временный");
    const QVariant number = QStringLiteral("7000000000000001");
    // Both visits carry the temporary mark and the same policy number. Insurer 101 sends this one
    // to the outside-region run and insurer 12 sends the other to a local run, where the mark has
    // no effect on VPOLIS or DATE_E.
    visit(21, 1, {{"COMP", 101}, {"CARE_GENDER", temporary}, {"POLNUM", number}, {"DOCTOR_INFO", info},
                  {"RESULT", 0}});
    // Cut to 60 characters, the text ends just before the date at 61, so only the first two dates
    // remain.
    visit(22, 1, {{"COMP", 12}, {"CARE_GENDER", temporary}, {"POLNUM", number},
                  {"DOCTOR_INFO", info.left(60)}, {"RESULT", 13}});
    // Only visit 22 has a diagnosis. Its CASE_KOD 2 gives IS_FIRST "F", while visit 21, with no
    // diagnosis at all, gives "T" and an empty MKB1.
    core::testing::DiagnosisRow(rows(), 1, 22, 1, QStringLiteral("J06.9")).set(QStringLiteral("CASE_KOD"), 2).insert();

    ASSERT_EQ(run(QString(), true), RunOutcome::Finished);
    auto r = written().value(QStringLiteral("121"));
    // For the temporary policy the kind is 2 and the end date stays empty even though the patient
    // has one; the begin date is still written.
    EXPECT_EQ(r.value("VPOLIS"), QStringLiteral("2"));
    EXPECT_EQ(r.value("DATE_E"), QString());
    EXPECT_EQ(r.value("DATE_N"), QStringLiteral("20200101"));
    // The visit's result 0 is written as 21, and the outcome and result codes follow from 21 (304
    // and 304), not from 0.
    EXPECT_EQ(r.value("REZULT"), QStringLiteral("21"));
    EXPECT_EQ(r.value("ISHOD"), QStringLiteral("304"));
    EXPECT_EQ(r.value("RSLT"), QStringLiteral("304"));
    EXPECT_EQ(r.value("MKB1"), QString());
    EXPECT_EQ(r.value("IS_FIRST"), QStringLiteral("T"));
    // The fields do not follow the order of the text: positions 61 and 71 go to LABOR5 and LABOR6,
    // and 81, 91 and 101 to LABOR2, LABOR3 and LABOR4.
    const QMap<QString, QString> dates{{"TER", "20240301"},    {"LABOR1", "20240302"}, {"LABOR5", "20240305"},
                                       {"LABOR6", "20240306"}, {"LABOR2", "20240307"}, {"LABOR3", "20240308"},
                                       {"LABOR4", "20240309"}};
    for (auto it = dates.begin(); it != dates.end(); ++it)
        EXPECT_EQ(r.value(it.key()), it.value()) << it.key().toStdString();
    // Outside the region the price is MTR.
    EXPECT_EQ(r.value("SUM1"), QStringLiteral("150.00"));

    ASSERT_EQ(run(QStringLiteral("12")), RunOutcome::Finished);
    r = written().value(QStringLiteral("122"));
    EXPECT_EQ(r.value("VPOLIS"), QStringLiteral("0"));
    EXPECT_EQ(r.value("DATE_E"), QStringLiteral("20300101"));
    EXPECT_EQ(r.value("REZULT"), QStringLiteral("13"));
    EXPECT_EQ(r.value("ISHOD"), QStringLiteral("304"));
    // Result 13 has an outcome but no result code, so RSLT is left empty and the record is still
    // written.
    EXPECT_EQ(r.value("RSLT"), QString());
    EXPECT_EQ(r.value("MKB1"), QStringLiteral("J06.9"));
    EXPECT_EQ(r.value("IS_FIRST"), QStringLiteral("F"));
    EXPECT_EQ(r.value("TER"), QStringLiteral("20240301"));
    EXPECT_EQ(r.value("LABOR1"), QStringLiteral("20240302"));
    for (const char *field : {"LABOR2", "LABOR3", "LABOR4", "LABOR5", "LABOR6"})
        EXPECT_EQ(r.value(field), QString()) << field;
}

TEST_F(HealthCentreTest, PriceByTheSpecialitysTariff)
{
    doctors();
    // This amount is added to the price of each visit and is expected in SUM_DOP.
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set TARIFD = 10.5"));
    // No tariff of speciality 33 in department 99: the general one (0),
    // whose PRICE 0 gives its MTR also for a local insurer.
    tariff(1, 99, 0, 0, QStringLiteral("120.00"));
    // The two tariffs of department 171 differ in COD_VMP. The patient's clinic 80 is written as
    // 0079, so this one applies and the 900.00 of the next does not.
    tariff(2, 171, 33, QStringLiteral("300.00"), QStringLiteral("310.00"), QStringLiteral("0079"));
    tariff(3, 171, 33, QStringLiteral("900.00"), QStringLiteral("910.00"), QStringLiteral("0080"));
    patient(1, QStringLiteral("Петров")).clinic(80).insert();
    visit(31, 1);
    visit(32, 1, {{"DOCTOR", 11}});

    ASSERT_EQ(run(), RunOutcome::Finished);
    const auto records = written();
    const auto a = records.value(QStringLiteral("131"));
    // Doctor 10 has speciality 33, for which department 99 has no tariff, so the general one is
    // used; its price is 0 and MTR, 120.00, takes its place. With the addition of 10.50 the full
    // sum is 130.50.
    EXPECT_EQ(a.value("SUM1"), QStringLiteral("120.00"));
    EXPECT_EQ(a.value("SUM_DOP"), QStringLiteral("10.50"));
    EXPECT_EQ(a.value("FULL_SUM"), QStringLiteral("130.50"));
    // Department 99 is written as 93, while 171 below keeps its own number.
    EXPECT_EQ(a.value("OTDEL"), QStringLiteral("93"));
    const auto b = records.value(QStringLiteral("132"));
    EXPECT_EQ(b.value("SUM1"), QStringLiteral("300.00"));
    EXPECT_EQ(b.value("FULL_SUM"), QStringLiteral("310.50"));
    EXPECT_EQ(b.value("OTDEL"), QStringLiteral("171"));
    // The shared total takes the full sums, additions included: 130.50 + 310.50 = 441.00.
    EXPECT_DOUBLE_EQ(SharedAmount, 441.0);
    EXPECT_EQ(RecordCounter, 2);
}

TEST_F(HealthCentreTest, EmptyTariffBookAndNoStopsWithoutAFile)
{
    // No tariff is added in this test, which is what makes the run ask its question.
    doctors();
    patient(1, QStringLiteral("Петров")).insert();
    visit(41, 1);
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 90304"));
    // Queued before the run, because the question is answered while the run is going on.
    messages.queueAnswer(platform::ui::MessageButton::No);
    ASSERT_EQ(run(), RunOutcome::Stopped);
    // The number is used up although the run stopped. The settings say 2 April, yet the counter
    // goes on from 90304 to 90305 and does not restart for April.
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(), 90305);
    EXPECT_FALSE(QFile::exists(filePath()));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Справочник тарифов пустой. Продолжить формирование "
                                                         "реестра без стоимости посещений?"));

    // Yes: the visits go without a price.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    ASSERT_EQ(run(), RunOutcome::Finished);
    // The price is written as zero, not left empty, when the user goes on without tariffs.
    EXPECT_EQ(written().value(QStringLiteral("141")).value("SUM1"), QStringLiteral("0.00"));
}

TEST_F(HealthCentreTest, AFailingRecordIsReportedAndTheRunGoesOn)
{
    doctors();
    tariff(1, 99, 33, QStringLiteral("100.00"), QStringLiteral("150.00"));
    // A home-region KLADR that is not digits fails the region.
    patient(1, QStringLiteral("Петров")).set(QStringLiteral("KLADR"), QStringLiteral("70abc00000000")).insert();
    patient(2, QStringLiteral("Сидоров")).insert();
    visit(61, 1);
    visit(62, 2);
    ASSERT_EQ(run(), RunOutcome::Finished);
    // The message names the patient of the failed record and comes before the end message; the run
    // still ends as finished.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Петров Иван Петрович\r\n Ошибка в данных"),
                                             QStringLiteral("Реестр сформирован!")}));
    const auto records = written();
    // The failed record keeps what was set before the failure (IDENT_M
    // comes later) and is numbered like the others.
    ASSERT_EQ(records.keys(), (QStringList{QString(), QStringLiteral("262")}));
    // The failed record has no IDENT_M, so it is found under the empty key.
    EXPECT_EQ(records.value(QString()).value("NAME_1"), QStringLiteral("Петров"));
    EXPECT_EQ(records.value(QString()).value("N_ZAP"), QStringLiteral("1"));
    EXPECT_EQ(records.value(QStringLiteral("262")).value("N_ZAP"), QStringLiteral("2"));
    // The counter includes the failed record, in line with the numbering 1 and 2.
    EXPECT_EQ(RecordCounter, 2);
}

// A file that cannot be opened gives an empty array, so callers have to check the size before they
// compare.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(HealthCentreTest, SmallRunGivesTheFundsFile)
{
    doctors();
    tariff(1, 99, 33, QStringLiteral("250.00"), QStringLiteral("300.00"));
    // The stored number ends in 00, so the run takes 01, as the expected file name shows.
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 30300"));
    // Built directly and not through `patient`, as the expected file has another name, gender and
    // birthday.
    core::testing::PatientRow(rows(), 1)
        .name(QStringLiteral("Орлова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"))
        .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
        .set(QStringLiteral("FULL_ADDRESS"), QStringLiteral("г. Томск"))
        .set(QStringLiteral("HOUSE_NUMBER"), 12)
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
        .birthday(QDate(1990, 2, 1))
        .insert();
    // The first date and 70 blanks fill 80 characters, so the second date stands at 81, the place
    // of LABOR2; the positions between are blank and give no date.
    visit(51, 1, {{"POLNUM", QStringLiteral("7000000000000002")}, {"RESULT", 3}, {"EXTR_HELP", 1},
                  {"DOCTOR_INFO", QStringLiteral("04.03.2024") + QString(70, u' ') + QStringLiteral("05.03.2024")}});
    core::testing::DiagnosisRow(rows(), 1, 51, 1, QStringLiteral("I10")).set(QStringLiteral("CASE_KOD"), 0).insert();

    ASSERT_EQ(run(), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a041_017305_240301.DBF"));
    const QByteArray made = readAll(filePath());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/health-centre-small.dbf"));
    // The sum is the DBF header, the single record and the closing byte. Being fatal, this check
    // also stops the test when the expected file is missing, before two empty arrays could compare
    // as equal.
    ASSERT_EQ(expected.size(), 4513 + 2573 + 1);
    EXPECT_EQ(made.size(), expected.size());
    // The arrays are compared as a plain condition, so a failure prints the offset of the first
    // difference and not the contents of both files. The search is given both ends and stops at
    // the shorter file, so it also works when the sizes differ.
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
}

} // namespace
