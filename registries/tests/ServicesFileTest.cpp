// A small mode-5 run's file against one written by hand
// (tests/data/make_services_expected.py).
#include "registries/ServicesRegistry.h"

#include "platform/dbf/DbfCreator.h"
#include "registries/tests/ServicesFixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

using namespace registries;

namespace {

// RunRegistry takes its progress object by reference, so a test must supply one even with nothing
// to show. The four overrides do nothing; the result of the run comes back as its return value.
struct QuietProgress : RunProgress
{
    void Start(int) override {}
    void Step() override {}
    void Finish() override {}
    void Reset() override {}
};

class ServicesFileTest : public registries::testing::ServicesFixture
{
};

TEST_F(ServicesFileTest, ASmallRunsFileByteForByte)
{
    patient(1)
        .set("MEDCARD_KOD", QStringLiteral("К-15"))
        .set("KLADR", "7000000200000")
        .set("KLADRS", "700000020000123")
        .set("SNILS_KOD", "112-233-445 95")
        .set("FULL_ADDRESS", QStringLiteral("г. Томск, ул. Ленина, 5-12"))
        .set("HOUSE_NUMBER", 5)
        .set("FLAT_NUMBER", 12)
        .set("DOCUMENT_NAME", QStringLiteral("паспорт РФ"))
        .set("DOCUMENT_SERIA_NAME", "6904")
        .set("DOCUMENT_NUMBER", 1234)
        .insert();
    // COMPANY_KOD 150 does not keep this patient's service out of a run for insurer 12: the
    // selection compares the service's own SMO, which service() sets to 12.
    patient(2, QStringLiteral("Смирнова"))
        .set("FIRST_NAME", QStringLiteral("Анна"))
        .set("MIDDLE_NAME", QStringLiteral("Петровна"))
        .set("GENDER", QStringLiteral("Женский"))
        .birthday(QDate(1990, 7, 1))
        .set("COMPANY_KOD", 150)
        .set("POLICY_SERIA", QStringLiteral("ЕП"))
        .set("POLICY_NUM", "1234567890123456")
        .set("POLICE_DATE_BEGIN", QDate(2021, 1, 1))
        .insert();
    // DATE_INPUT stays at the 5 March of service(), and that is the date the selection compares
    // with the period, so a DATE_ZABORM of 29 February does not drop the row.
    service(1, 1)
        .set("KOLVO", 2)
        .set("DATEN", QDate(2024, 3, 1))
        .set("DATEK", QDate(2024, 3, 3))
        .set("DATE_ZABORM", QDate(2024, 2, 29))
        .set("MKB", "I10")
        .set("POLNUM", "7000123")
        .set("VPOLIS", QStringLiteral("Электронн"))
        .set("DATE_POL", QDate(2023, 1, 10))
        .set("SPEC_NAPR", 30)
        .set("MO_FROM", "700172")
        .set("MO_TO", "700234")
        .set("MO_PLAT", 70)
        .set("NAPR_NUM", "17")
        .set("NAPR_DAT", QDate(2024, 2, 28))
        .insert();
    service(2, 2, QStringLiteral("B01.047.001 ОБР")).insert();
    tariff(QStringLiteral("TARIFUSL"), "A05.10.006", QDate(2024, 1, 1), 200, 260);

    reloadReferences();
    // A DBF header carries the date of its last update. Fixing it on both the creator and the
    // table keeps the bytes the same whatever day the test runs.
    const QDate header(2024, 4, 1);
    platform::dbf::DbfCreator creator;
    platform::dbf::DbfTable table;
    creator.setUpdateDate(header);
    table.setUpdateDate(header);
    QuietProgress progress;
    RegistrySettings settings;
    settings.showBox = platform::ui::showBox;
    settings.mode = 5;
    settings.periodStart = QDate(2024, 3, 1);
    settings.periodFinish = QDate(2024, 3, 31);
    settings.insurer = QStringLiteral("12");
    ServicesOptions options;
    options.insurer = settings.insurer;
    options.currentLpuCode = 234;
    ServicesRegistry registry(*dm, options);
    RunContext context;
    // Fatal on failure, because the path below is built from context.fileName, which the run fills
    // in.
    ASSERT_EQ(RunRegistry(*dm, table, creator, settings, registry.Body(), progress, &context), RunOutcome::Finished);

    QFile made(QDir(out.path()).filePath(context.fileName));
    QFile expected(QStringLiteral(REGISTRIES_TEST_DATA "/services-small.dbf"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray a = made.readAll(), b = expected.readAll();
    EXPECT_EQ(a.size(), b.size());
    // Compared as a plain bool so that a failure does not print both files whole. The
    // four-iterator mismatch stops at the end of the shorter array: if 500 bytes agree and one
    // file has 510, the message says 500.
    EXPECT_TRUE(a == b) << "first difference at byte "
                        << std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
}

} // namespace
