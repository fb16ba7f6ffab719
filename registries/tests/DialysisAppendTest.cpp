// The dialysis services appended to the high-cost outpatient file of their
// clinics: numbered after the visits' records, the total going on, the
// services' end message and the outpatient file's name; nothing appended
// for a clinic without a dialysis list.
#include "registries/OutpatientRegistry.h"
#include "platform/db/testing/ByHand.h"
#include "registries/ServicesRegistry.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfCreator.h"
#include "registries/tests/ServicesFixture.h"

#include <QSet>
#include <gtest/gtest.h>

#include <cmath>

using namespace registries;

namespace {

// The run requires a progress object, but these tests check only the file and the totals, so each
// callback does nothing.
struct QuietProgress : RunProgress
{
    void Start(int) override {}
    void Step() override {}
    void Finish() override {}
    void Reset() override {}
};

// The parameter is the clinic's code. Each test runs once per clinic over the same rows, so the
// differences between the files come from the clinic alone.
class DialysisAppendTest : public registries::testing::ServicesFixture,
                           public ::testing::WithParamInterface<int>
{
protected:
    // The clinic is both the hospital and the current one, and `run` repeats that in both option
    // sets.
    DialysisAppendTest() : ServicesFixture(GetParam(), GetParam()) {}

    void SetUp() override
    {
        ServicesFixture::SetUp();
        // A fatal assertion in the base leaves only the base's function, so without this check the
        // rows would be written to a half-built fixture.
        if (HasFatalFailure())
            return;
        // An empty ACC4 makes the run take number 01, which the expected file name relies on. The
        // data set is closed next so that the row is read again.
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = null"));
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
        // A visit of a high-cost specialist (profession 41) gives the outpatient record.
        profession(41, 41, 41, 41);
        doctor(4, 1004, 41, QStringLiteral("69000"));
        patient(1).insert();
        patient(2, QStringLiteral("Петров")).insert();
        registries::testing::FixtureRow visit(rows(), QStringLiteral("VISITS"));
        visit.set("IDV", 10).set("PATIENT_ID", 1).set("HANDLE_ID", 10).set("DATE_VISIT", QDate(2024, 3, 4));
        visit.set("DATE_INPUT", QDate(2024, 3, 4)).set("DOCTOR", 4).set("PAYMENT", 1).set("PURPOSE", 3);
        visit.set("COMP", 12).set("HOSPITAL_KOD", 0).set("RESULT", 1).set("EXTR_HELP", 0).set("WHERE_SERV_KOD", 1);
        visit.insert();
        // Clinic 432 takes all five codes, clinic 452 four of them, and the other two clinics
        // none.
        const char *codes[] = {"A18.05.011", "A18.05.002.001", "A18.30.001", "A18.30.001.002", "A18.30.001.003"};
        int ids = 0;
        for (const char *code : codes)
            service(++ids, 2, QString::fromLatin1(code)).set("P_DIRECT", 0).set("SUMMA", 1000).insert();
        // Not appended: another service, another insurer, not paid.
        service(10, 2).insert();
        // This row and the next repeat a code from the list above and differ in one column each,
        // so each shows a single reason for being left out.
        service(11, 2, QStringLiteral("A18.05.011")).set("SMO", 5).insert();
        service(12, 2, QStringLiteral("A18.05.011")).set("PAYMENT", 2).insert();
    }

    RunOutcome run(RunContext &context)
    {
        // The fixture's rows were added after the reference data may have been loaded, so it is
        // read again first.
        reloadReferences();
        OutpatientOptions o;
        o.vmp = true;
        o.insurer = QStringLiteral("12");
        o.hospitalLpuCode = o.currentLpuCode = GetParam();
        o.lpuKind = QStringLiteral("Главное ЛПУ");
        ServicesOptions s;
        s.mode = 3;
        s.insurer = o.insurer;
        s.hospitalLpuCode = s.currentLpuCode = GetParam();
        RegistrySettings settings;
        settings.showBox = platform::ui::showBox;
        settings.mode = 3;
        settings.periodStart = QDate(2024, 3, 1);
        settings.periodFinish = QDate(2024, 3, 31);
        settings.insurer = o.insurer;
        settings.highCostTicked = true;
        OutpatientRegistry registry(*dm, o);
        RegistryBody body = registry.Body();
        // The services are added to the body the visits' registry made, before the run starts. One
        // run then writes both into one file, with one numbering and one total.
        AppendDialysisServices(*dm, body, s);
        return RunRegistry(*dm, table, creator, settings, body, progress, &context);
    }

    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    QuietProgress progress;
};

TEST_P(DialysisAppendTest, TheServicesFollowTheVisitsInTheSameFile)
{
    RunContext context;
    ASSERT_EQ(run(context), RunOutcome::Finished);
    // The code is padded to four digits: 432 gives "0432" and the name a031_043212_240301.DBF,
    // where 12 is the insurer.
    const QString clinic = QString::number(GetParam()).rightJustified(4, QLatin1Char('0'));
    EXPECT_EQ(context.fileName, QStringLiteral("a031_") + clinic + QStringLiteral("12_240301.DBF"));
    EXPECT_EQ(RegistryFileName, context.fileName);
    // The services' message is the only one, and it is the same for clinics where nothing was
    // appended.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр услуг сформирован!")});

    const auto written = records(context.fileName);
    const int appended = GetParam() == 432 ? 5 : GetParam() == 452 ? 4 : 0;
    // Fatal on purpose of the code below, which indexes the records and would run past the end of
    // a short list.
    ASSERT_EQ(written.size(), 1 + appended);
    // The visit first, then the services, numbered on: every N_ZAP once.
    EXPECT_EQ(written[0].value("OTKAZ_FF"), QStringLiteral("10"));
    QSet<QString> numbers;
    // The amounts are summed as whole cents, 1000.00 becoming 100000, so that rounding in the sum
    // cannot blur the comparison with the total.
    long cents = 0;
    for (int i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].value("N_ZAP"), QString::number(i + 1));
        numbers << written[i].value("N_ZAP");
        cents += std::lround(written[i].value("FULL_SUM").toDouble() * 100);
        if (i > 0) {
            EXPECT_TRUE(written[i].value("COD_USL").startsWith(QStringLiteral("A18."))) << i;
            EXPECT_EQ(written[i].value("FULL_SUM"), QStringLiteral("1000.00"));
        }
    }
    EXPECT_EQ(numbers.size(), written.size());
    EXPECT_EQ(RecordCounter, written.size());
    // The total covers the visit and the services together; it is not started again where the
    // services begin.
    EXPECT_DOUBLE_EQ(SharedAmount, cents / 100.0);
    EXPECT_EQ(RegistryKindText, QStringLiteral("амб"));
}

// Two clinics with a dialysis list and two without, so both branches of the expected count are
// used.
INSTANTIATE_TEST_SUITE_P(Clinics, DialysisAppendTest, ::testing::Values(432, 452, 327, 173));

} // namespace
