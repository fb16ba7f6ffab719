// The services registries: the kind of each combination of boxes with its
// exact statement, the insurer parameters, the refusals and the skip rules
// without the database; then runs of modes 5 and 10 over a fixture
// database: the insurers taken, the file names, the empty selections and the
// COVID filter.
#include "registries/ServicesRegistry.h"
#include "platform/db/testing/ByHand.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfCreator.h"
#include "registries/tests/FullDisk.h"
#include "registries/tests/ServicesFixture.h"

#include <QFile>
#include <QDir>
#include <gtest/gtest.h>

using namespace registries;

namespace {

// These texts are compared for exact equality, so the uneven spaces in them count. Each expected
// statement is this beginning, usually a condition for the boxes, and then one of the two insurer
// endings.
const QString kBegin = QStringLiteral(
    "select T1.*,T2.*  from SERVICES T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID) where (T1.DATE_INPUT "
    "between :P_DATESTART and :P_DATEFINISH)");
// Two parameters let one statement serve a pair of insurers: 12 is run as 12 and 7, while 7 fills
// both places with 7.
const QString kLocal = QStringLiteral(" AND ((T1.SMO = :P_SMO1) or (T1.SMO = :P_SMO2))");
// Strictly greater on both sides: with 100 and 100 as parameters insurer 150 passes and insurer
// 100 does not.
const QString kOther = QStringLiteral(" AND (T1.SMO > :P_SMO1 and T1.SMO >:P_SMO2)");
const QString kMrt = QStringLiteral(
    " and not (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and (T1.NAPR_TYPE=2) and (T1.PAYMENT=1)");
// The IS NULL branch is needed because in SQL a null compared with <> gives unknown, and a service
// without a NAPR_TYPE would drop out.
const QString kPlain = QStringLiteral(
    " and not (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and (((T1.NAPR_TYPE<>2) and "
    "(T1.NAPR_TYPE<>11)) or (T1.NAPR_TYPE IS NULL)) and (T1.PAYMENT=1)");
// Rows marked A181=1 are left out here and picked by kDiag181, so the two selections do not
// overlap.
const QString kDiag = QStringLiteral(
    " and not (T1.KODVR between 5800 and 5900) and ((T1.A181 is null) or (T1.A181=0))  and (T1.P_DIRECT=1) and "
    "(T1.NAPR_TYPE=11) and (T1.PAYMENT=1)");
const QString kDiag181 = QStringLiteral(" and (T1.A181=1) ");
const QString kPlav = QStringLiteral(
    " and (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and ((T1.NAPR_TYPE<>2) or (T1.NAPR_TYPE IS NULL)) "
    "and (T1.PAYMENT=1)");
const QString kNeprik = QStringLiteral(
    " and not (T1.KODVR between 5800 and 5900)  and T1.KODVR IN (select KOD from doctors where KOD_PROFESSION in "
    "(39,52)) and (T1.P_DIRECT=-1) and (T1.NAPR_TYPE<>2) and (T1.PAYMENT=1)");
const QString kPcrOutside = QStringLiteral(
    " and (T1.KOD LIKE '%A26.08.008.003%') and (((T1.NAPR_TYPE<>2) and (T1.NAPR_TYPE<>11)) or (T1.NAPR_TYPE IS "
    "NULL)) and (T1.PAYMENT=1)");
const QString kPcrOnco = QStringLiteral(" and (T1.KOD LIKE '%A26.08.008.003%') and (T1.NAPR_TYPE=11) and (T1.PAYMENT=1)");

// Kind and statement are checked separately because they do not follow from the same boxes:
// extNeprik with inog keeps the women's-consultation condition but is named a012, and diag181 with
// plav is named a181 over the plav condition.
TEST(ServicesRules, KindAndStatementOfEachCombination)
{
    struct Case
    {
        const char *what;
        ServicesOptions options;
        const char *kind;
        QString statement;
    };
    // Boxes are passed as pointers to bool members, so a case names just the ones it ticks and the
    // rest keep their defaults.
    auto boxes = [](int mode, const char *insurer, std::initializer_list<bool ServicesOptions::*> ticked) {
        ServicesOptions o;
        o.mode = mode;
        o.insurer = QString::fromLatin1(insurer);
        for (bool ServicesOptions::*box : ticked)
            o.*box = true;
        return o;
    };
    using O = ServicesOptions;
    // In these cases a kind ending in 1 goes with kLocal and one ending in 2 with kOther. Where
    // boxes compete, plav wins over mrt. Insurer " 98" is recognised despite its space and drops
    // the conditions of the boxes, leaving the period and the insurer.
    const Case cases[] = {
        {"221", boxes(10, "12", {&O::ch221}), "a221", kBegin + kPcrOutside + kLocal},
        {"212", boxes(10, "", {&O::ch212, &O::inog}), "a212", kBegin + kPcrOutside + kOther},
        {"251", boxes(10, "12", {&O::ch251}), "a251", kBegin + kPcrOnco + kLocal},
        {"252", boxes(10, "", {&O::ch252, &O::inog}), "a252", kBegin + kPcrOnco + kOther},
        {"other territory, MRI", boxes(5, "12", {&O::inog, &O::mrt}), "a052", kBegin + kMrt + kOther},
        {"other territory", boxes(5, "12", {&O::inog}), "a012", kBegin + kPlain + kOther},
        {"MRI", boxes(5, "12", {&O::mrt}), "a081", kBegin + kMrt + kLocal},
        {"plain", boxes(5, "12", {}), "a021", kBegin + kPlain + kLocal},
        {"emergency women's consultation", boxes(5, "12", {&O::extNeprik}), "a091", kBegin + kNeprik + kLocal},
        {"the same outside: its kind is not a091", boxes(5, "12", {&O::extNeprik, &O::inog}), "a012",
         kBegin + kNeprik + kOther},
        {"floating polyclinic", boxes(5, "12", {&O::plav, &O::mrt}), "a101", kBegin + kPlav + kLocal},
        {"diagnostics", boxes(5, "12", {&O::diag}), "a151", kBegin + kDiag + kLocal},
        {"diagnostics outside", boxes(5, "12", {&O::diag, &O::inog}), "a152", kBegin + kDiag + kOther},
        {"a181", boxes(5, "12", {&O::diag181, &O::plav}), "a181", kBegin + kPlav + kLocal},
        {"a181 alone", boxes(5, "12", {&O::diag181}), "a181", kBegin + kDiag181 + kLocal},
        {"insurer 98: the period alone", boxes(5, " 98", {&O::extNeprik, &O::mrt}), "a091", kBegin + kLocal},
    };
    for (const Case &c : cases) {
        const QString kind = ServicesKind(c.options);
        EXPECT_EQ(kind, QString::fromLatin1(c.kind)) << c.what;
        EXPECT_EQ(ServicesSelectionText(c.options, kind), c.statement) << c.what;
    }
}

// An insurer that is given decides the pair whatever the boxes say: "150" with inog and dialysis
// gives 150 and 150. With none, inog gives 100 and 100, which kOther turns into "above 100", and
// dialysis without inog gives 0 and 99.
TEST(ServicesRules, InsurerParametersAndRefusals)
{
    ServicesOptions o;
    const struct
    {
        const char *insurer;
        bool inog, dialysis;
        std::pair<int, int> params;
    } cases[] = {
        {"12", false, false, {12, 7}},   {" 12 ", true, false, {12, 7}}, {"7", false, false, {7, 7}},
        {"", true, false, {100, 100}},   {"", true, true, {100, 100}},   {"", false, true, {0, 99}},
        {"150", true, true, {150, 150}},
    };
    for (const auto &c : cases) {
        o.insurer = QString::fromLatin1(c.insurer);
        o.inog = c.inog;
        EXPECT_EQ(ServicesInsurerParams(o, c.dialysis), c.params) << c.insurer;
    }
    // Text that is not wholly a number must throw, rather than be read as insurer 1.
    o.insurer = QStringLiteral("1x");
    EXPECT_THROW(ServicesInsurerParams(o, false), std::exception);

    // A fresh object drops the "1x" and the inog left by the loop. From here each step lifts or
    // brings back one refusal: no insurer is refused until inog is set, and mode 10 is refused
    // until one of its boxes is ticked. An empty optional means the run may go on.
    o = ServicesOptions();
    EXPECT_EQ(ServicesRefusal(o), QStringLiteral("Не задан код СМО"));
    o.inog = true;
    EXPECT_EQ(ServicesRefusal(o), std::nullopt);
    o.mode = 10;
    EXPECT_TRUE(ServicesRefusal(o).has_value());
    o.ch251 = true;
    EXPECT_EQ(ServicesRefusal(o), std::nullopt);
}

TEST(ServicesRules, SkipRules)
{
    ServicesOptions o;
    o.currentLpuCode = 234;
    ServiceFacts row;
    // A row attached to clinic 172 in both ways while the current clinic is 234, so no rule
    // applies to it yet. The checks below change one thing at a time on it.
    row.code = QStringLiteral("A05.10.006");
    row.profession = 30;
    row.patientClinic = 172;
    row.gynClinic = 172;
    EXPECT_FALSE(ServiceSkipped(o, "a021", row));

    // COVID: the codes of the infection and the contact kept.
    o.covid = true;
    for (const char *kept : {"U07.1", "U08.9", "U09.9", "Z20.8", "Z03.8", "Z22.8"}) {
        row.mkb = QString::fromLatin1(kept);
        EXPECT_FALSE(ServiceSkipped(o, "a021", row)) << kept;
    }
    // The part after the dot matters: "U07.1" is kept while a bare "U07" is not. A service without
    // a diagnosis is skipped as well.
    for (const char *skipped : {"U07", "U08", "U10", "J12.8", ""}) {
        row.mkb = QString::fromLatin1(skipped);
        EXPECT_TRUE(ServiceSkipped(o, "a021", row)) << skipped;
    }
    // The loop leaves row.mkb empty, so with the box still ticked the later checks on this row
    // would be skipped for the diagnosis and not for their own rule.
    o.covid = false;

    // The emergency women's-consultation care of patients attached elsewhere.
    o.extNeprik = true;
    EXPECT_FALSE(ServiceSkipped(o, "a091", row));
    // Two attachments are compared with the current clinic. A gynClinic equal to it skips the
    // service unless the profession is 127; a patientClinic equal to it skips a specialist such as
    // 30 but not 39 or 0. In the last case clinic 34 treats patients of 270 as its own, and there
    // profession 39 does not save the row.
    const struct
    {
        const char *what;
        int profession, clinic, gynClinic;
        const char *code;
        int currentClinic;
        bool skipped;
    } cases[] = {
        {"attached to the women's consultation", 39, 172, 234, "A05.10.006", 234, true},
        {"the same, profession 127", 127, 172, 234, "A05.10.006", 234, false},
        {"attached here, a specialist", 30, 234, 172, "A05.10.006", 234, true},
        {"attached here, a district doctor", 39, 234, 172, "A05.10.006", 234, false},
        {"attached here, no doctor", 0, 234, 172, "A05.10.006", 234, false},
        {"a short code", 39, 172, 172, "A05", 234, true},
        {"clinic 34 and patients of 270", 39, 270, 172, "A05.10.006", 34, true},
    };
    for (const auto &c : cases) {
        // New facts for each case, so nothing carries over from the one before. The options are
        // shared, which is why the current clinic is set every time and put back to 234 after the
        // loop.
        ServiceFacts f;
        f.profession = c.profession;
        f.patientClinic = c.clinic;
        f.gynClinic = c.gynClinic;
        f.code = QString::fromLatin1(c.code);
        o.currentLpuCode = c.currentClinic;
        EXPECT_EQ(ServiceSkipped(o, "a091", f), c.skipped) << c.what;
    }
    // Insurer 98 takes them all.
    o.insurer = QStringLiteral("98");
    o.currentLpuCode = 234;
    // With gynClinic 234 and profession 30 this row would be skipped for another insurer, as in
    // the first case of the table, so the insurer is what keeps it.
    row.gynClinic = 234;
    EXPECT_FALSE(ServiceSkipped(o, "a091", row));
    o = ServicesOptions();

    // The dialysis goes with the high-cost outpatient file of clinics 452 and 432.
    EXPECT_EQ(DialysisCodeList(432),
              QStringLiteral("'A18.05.011','A18.05.002.001','A18.30.001','A18.30.001.002','A18.30.001.003'"));
    EXPECT_EQ(DialysisCodeList(452), QStringLiteral("'A18.05.011','A18.05.002.001','A18.30.001','A18.30.001.002'"));
    EXPECT_TRUE(DialysisCodeList(327).isEmpty());
    EXPECT_TRUE(DialysisCodeList(0).isEmpty());
    // For hospital 432 the code is skipped in the kinds a021 and a012 but stays in a081. Clinic
    // 452 does not list it and 327 has no list, so both keep it in a021.
    row.code = QStringLiteral("A18.30.001.003");
    o.hospitalLpuCode = 432;
    EXPECT_TRUE(ServiceSkipped(o, "a021", row));
    EXPECT_TRUE(ServiceSkipped(o, "a012", row));
    EXPECT_FALSE(ServiceSkipped(o, "a081", row));
    o.hospitalLpuCode = 452;
    EXPECT_FALSE(ServiceSkipped(o, "a021", row));
    o.hospitalLpuCode = 327;
    EXPECT_FALSE(ServiceSkipped(o, "a021", row));
    o.hospitalLpuCode = 432;
    // The codes are written into the text while the insurers remain parameters. No direction,
    // referral type or doctor range is asked for, just payment and the code list.
    EXPECT_EQ(DialysisSelectionText(o), kBegin + QStringLiteral(" and (T1.PAYMENT=1 and T1.KOD IN (")
                                            + DialysisCodeList(432) + QStringLiteral("))") + kLocal);
}

// Lives in the unnamed namespace, so another test source linked into the same program can have its
// own struct of this name.
struct QuietProgress : RunProgress
{
    void Start(int) override {}
    void Step() override {}
    void Finish() override {}
    void Reset() override {}
};

// A test inserts services, adjusts options and calls run(), then checks context, the messages, the
// shared registry variables and the file read back. The table and the creator are members, so a
// second run in one test works on the same objects as the first.
class ServicesRunTest : public registries::testing::ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The run numbers its files from ACC4. Starting from null gives the first file of a test
        // the number 01, and closing the data set makes the run read the null instead of a value
        // held in memory.
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = null"));
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
        options.insurer = QStringLiteral("12");
        options.currentLpuCode = 234;
        patient(1).insert();
        patient(2, QStringLiteral("Петров")).insert();
    }

    // Mode and insurer are copied from options, so a test changes them in one place and the run
    // and the registry agree. The reference books are reloaded each time, because tests insert
    // rows just before calling this.
    RunOutcome run(RunContext *context = nullptr, RunProgress *shown = nullptr)
    {
        reloadReferences();
        RegistrySettings s;
        s.showBox = platform::ui::showBox;
        s.mode = options.mode;
        s.periodStart = QDate(2024, 3, 1);
        s.periodFinish = QDate(2024, 3, 31);
        s.insurer = options.insurer;
        ServicesRegistry registry(*dm, options);
        return RunRegistry(*dm, table, creator, s, registry.Body(), shown ? *shown : progress, context);
    }
    QStringList codesOf(const QString &fileName, const char *field = "IDENT_M")
    {
        QStringList list;
        for (const auto &r : records(fileName))
            list << r.value(QString::fromLatin1(field));
        // Sorted so that tests do not depend on the order of records in the file. The order is
        // that of texts: "10" would come before "2".
        list.sort();
        return list;
    }

    ServicesOptions options;
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    QuietProgress progress;
};

TEST_F(ServicesRunTest, Insurer12TakesTheServicesOf12And7)
{
    service(1, 1).insert();
    // Taken although the run is for 12, because insurer 12 brings 7 with it.
    service(2, 2).set("SMO", 7).set("SUMMA", 99.5).insert();
    // Not taken: another insurer, another month, not referred, not paid, the floating polyclinic.
    service(3, 1).set("SMO", 5).insert();
    // One day past the period's end; the next three rows each change a different field of a
    // service that would otherwise be taken.
    service(4, 1).set("DATE_INPUT", QDate(2024, 4, 1)).insert();
    service(5, 1).set("P_DIRECT", 0).insert();
    service(6, 1).set("PAYMENT", 2).insert();
    service(7, 1).set("KODVR", 5810).insert();
    // Cleared first, so that the text checked below can come from this run alone.
    RegistryKindText.clear();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    // The name is the kind a021, the clinic 234 as 0234, the insurer 12, then 2403 for the period
    // and 01 for the run's number.
    EXPECT_EQ(context.fileName, QStringLiteral("a021_023412_240301.DBF"));
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_EQ(RegistryKindText, QStringLiteral("взр"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр услуг сформирован!")});
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(), 90301);
    // IDENT_M is the patient's number followed by the service's: patient 2 with service 2 gives
    // "22".
    EXPECT_EQ(codesOf(context.fileName), (QStringList{"11", "22"}));
    EXPECT_EQ(codesOf(context.fileName, "N_ZAP"), (QStringList{"1", "2"}));
    EXPECT_EQ(RecordCounter, 2);
    // The recorded sums of the two services taken, 150.00 and 99.50.
    EXPECT_DOUBLE_EQ(SharedAmount, 249.5);
    // The data module's selection keeps its own statement.
    EXPECT_TRUE(dm->dataSet(QStringLiteral("sdsReestr"))->CommandText().startsWith(QStringLiteral("select * from VISITS")));
}

TEST_F(ServicesRunTest, NoInsurerOutsideTheRegionTakesInsurersAbove100)
{
    options.insurer.clear();
    options.inog = true;
    service(1, 1).set("SMO", 150).insert();
    // Insurer 100 is the edge: the comparison is strict, so it stays out. Without an insurer the
    // file name carries 00 in its place.
    service(2, 1).set("SMO", 100).insert();
    service(3, 1).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a012_023400_240301.DBF"));
    EXPECT_EQ(codesOf(context.fileName), QStringList{"11"});
}

TEST_F(ServicesRunTest, ASingleCharacterInsurer)
{
    options.insurer = QStringLiteral("7");
    service(1, 1).set("SMO", 7).insert();
    // Insurer 12 brings 7 along, but not the other way round: this service of 12 stays out. In the
    // file name the single digit is padded to 07.
    service(2, 1).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a021_023407_240301.DBF"));
    EXPECT_EQ(codesOf(context.fileName), QStringList{"11"});
}

TEST_F(ServicesRunTest, Insurer98TakesEveryServiceOfThePeriod)
{
    options.insurer = QStringLiteral("98");
    options.extNeprik = true;
    // Attached to this clinic's women's consultation, a short code, no
    // direction, not paid, the floating polyclinic: all of insurer 98.
    patient(3).set("GIN_HOSP_KOD", 234).set("MY_HOSPITAL_KOD", 234).insert();
    service(1, 3, QStringLiteral("A05")).set("SMO", 98).set("P_DIRECT", -1).set("PAYMENT", 2).insert();
    service(2, 3).set("SMO", 98).set("KODVR", 5810).set("NAPR_TYPE", 2).insert();
    // Insurer 98 lifts the other conditions but not the one on the insurer, so this service is not
    // taken.
    service(3, 3).set("SMO", 12).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a091_023498_240301.DBF"));
    EXPECT_EQ(codesOf(context.fileName), (QStringList{"31", "32"}));
}

TEST_F(ServicesRunTest, PcrMonitoringOfOtherTerritories)
{
    options.mode = 10;
    options.insurer.clear();
    options.ch212 = true;
    options.inog = true;
    service(1, 1, QStringLiteral("A26.08.008.003")).set("SMO", 150).insert();
    // Taken in spite of the suffix in its code and P_DIRECT 0, since the statement matches part of
    // the code and does not ask for a direction.
    service(2, 1, QStringLiteral("A26.08.008.003 ОБР")).set("SMO", 160).set("P_DIRECT", 0).insert();
    // Not taken: insurer of the region, another service, a diagnostic referral.
    service(3, 1, QStringLiteral("A26.08.008.003")).insert();
    service(4, 1).set("SMO", 150).insert();
    // NAPR_TYPE 11 belongs to the selections of boxes 251 and 252, so this one leaves it out.
    service(5, 1, QStringLiteral("A26.08.008.003")).set("SMO", 150).set("NAPR_TYPE", 11).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a212_023400_240301.DBF"));
    EXPECT_EQ(codesOf(context.fileName), (QStringList{"11", "12"}));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр услуг сформирован!\rФайл: ")
                                            + QDir(out.path()).filePath(context.fileName)});
}

TEST_F(ServicesRunTest, EmptySelections)
{
    service(1, 1).set("SMO", 5).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::EmptySelection);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Услуг с заданными условиями отбора нет!\r    Реестр не сформирован!")});
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath(context.fileName)));
    EXPECT_TRUE(RegistryFileName.isEmpty());
    // The number is used up even though no file was made, which is why the second run below gets a
    // name ending in 02.
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(), 90301);

    // The weekly monitoring writes its empty file to the end.
    messages.clear();
    options.mode = 10;
    options.ch221 = true;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("a221_023412_240302.DBF"));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Реестр пустой!\rФайл: ") + QDir(out.path()).filePath(context.fileName)});
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_TRUE(records(context.fileName).isEmpty());
}

TEST_F(ServicesRunTest, CovidKeepsItsDiagnoses)
{
    options.covid = true;
    const char *codes[] = {"U07.1", "U08.9", "U09.9", "Z20.8", "U07", "U08", "U10", "J12.8"};
    int ids = 0;
    // All eight services meet the statement's conditions, so what separates them is the diagnosis
    // rule applied row by row.
    for (const char *mkb : codes)
        service(++ids, 1).set("MKB", QString::fromLatin1(mkb)).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(codesOf(context.fileName, "MKB1"), (QStringList{"U07.1", "U08.9", "U09.9", "Z20.8"}));
    EXPECT_EQ(codesOf(context.fileName, "N_ZAP"), (QStringList{"1", "2", "3", "4"}));
}

TEST_F(ServicesRunTest, AFailedRecordNamesThePatientAndIsWritten)
{
    // The letter in KLADR makes filling this patient's record fail, while the run goes on to the
    // next one.
    patient(3, QStringLiteral("Сидоров")).set("KLADR", "70x0000000000").insert();
    service(1, 3).set("DATE_INPUT", QDate(2024, 3, 1)).insert();
    service(2, 1).set("DATE_INPUT", QDate(2024, 3, 2)).insert();
    RunContext context;
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Сидоров Иван Иванович\r\n Ошибка в данных"),
                                             QStringLiteral("Реестр услуг сформирован!")}));
    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 2);
    // Found by name, since the order of the two records is not assumed. The failed record keeps
    // the fields already filled, such as NAME_1, but has no N_ZAP and is not counted: two records
    // are written and RecordCounter is 1.
    const auto &failed = written[0].value("NAME_1") == QStringLiteral("Сидоров") ? written[0] : written[1];
    EXPECT_EQ(failed.value("OTDEL"), QString());
    EXPECT_EQ(failed.value("N_ZAP"), QString());
    EXPECT_EQ(RecordCounter, 1);
}

// With "Тариф" the run writes each service's price back; a run whose file
// cannot be finished (a full disk, its last write refused) leaves neither a
// file nor a changed price, and says so once. A whole run keeps both.
TEST_F(ServicesRunTest, PricesWrittenBackStandOrFallWithTheFile)
{
    options.tarif = true;
    service(1, 1).insert();  // recorded at 150.00, priced by the tariff
    // Both tariff prices differ from the recorded 150.00, so a price written back cannot be
    // mistaken for the old one.
    tariff(QStringLiteral("TARIFUSL"), "A05.10.006", QDate(2024, 1, 1), 200, 260);
    // As another workstation sees it.
    const auto summa = [&] {
        // A connection of its own stands outside the run's transaction, so it shows what the run
        // left in the database and not a change still pending.
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        return other.scalar(QStringLiteral("select cast(SUMMA as double precision) from SERVICES where IDS = 1"))
            .toDouble();
    };
    RunContext context;
    // The disk is full: the records, written at the end, are refused.
    registry_testing::FailingWrites full(out.path(), context);
    full.untilOneFails = false;
    // The failure leaves run() as an exception. The context was filled before that, so the name of
    // the removed file can still be checked.
    EXPECT_ANY_THROW(run(&context, &full));
    const QString path = QDir(out.path()).filePath(context.fileName);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(summa(), 150.0);
    // Fatal when the count is wrong, because at(0) below needs a message to be there.
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("Реестр не сформирован: файл %1 удалён.\r")
                                                      .arg(QDir::toNativeSeparators(path))))
        << messages.texts().at(0).toStdString();
    EXPECT_FALSE(messages.texts().at(0).contains(QStringLiteral(".part")));  // no working name shown

    messages.clear();
    // Passing no progress object falls back to the quiet one, so this run's writes go through. It
    // prices the same service, which the failed run had to leave at 150.00.
    ASSERT_EQ(run(&context), RunOutcome::Finished);
    const auto written = records(context.fileName);
    ASSERT_EQ(written.size(), 1);
    EXPECT_NE(summa(), 150.0);
    // The price in the database must equal the one in the file; the test compares the two and does
    // not fix the amount.
    EXPECT_EQ(summa(), written[0].value(QStringLiteral("SUM_DOPF")).toDouble());
}

} // namespace
