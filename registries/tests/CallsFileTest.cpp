// The emergency-call registry file as the fund reads it: a run over two calls
// gives, byte for byte, the file written by hand from the fund's table of the
// 103 fields (data/make_calls_expected.py).
#include "CallsFixture.h"

#include <QFile>

#include <algorithm>

using namespace calls_testing;

namespace {

// Gives an empty array when the file cannot be opened. The test's size assertion on the expected
// data then stops it before the contents are compared.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class CallsFileTest : public CallsFixture
{
};

// Compares the whole file, header included. This can hold only because the fixture fixes both
// today's date and the update date given to the table and the creator.
TEST_F(CallsFileTest, TwoCallsGiveTheFundsFile)
{
    departmentTariff();
    callTariff(1, 0, QDate(2024, 1, 1), QStringLiteral("1800.40"));
    row(QStringLiteral("TAR_OML"))
        .set(QStringLiteral("ID_ZAP"), 2)
        .set(QStringLiteral("LPU"), 298)
        .set(QStringLiteral("DAT"), QDate(2024, 1, 1))
        .set(QStringLiteral("TAR"), QStringLiteral("1500.50"))
        .insert();
    patient(1, QStringLiteral("Петров")).birthday(QDate(1980, 5, 15)).insert();
    // Uses the fixture's defaults throughout. No doctor is set, so the price is the one for
    // speciality 0, 1800.40.
    call(1, 1);
    patient(2, QStringLiteral("Орлова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"), QStringLiteral("Женский"))
        .birthday(QDate(1990, 2, 1))
        .set(QStringLiteral("FULL_ADDRESS"), QStringLiteral("г. Томск"))
        .insert();
    // Ends after midnight and has GEMODI, so it costs 1800.40 + 1500.50 = 3300.90.
    call(2, 2,
         {{"CALL_TIME", QTime(23, 50)},
          {"CALL_TIME_END", QTime(0, 20)},
          {"CALL_TOTAL_TIME", 30},
          {"HOSPITAL_KOD", 12},
          {"CALL_STAFF_SPEC", QStringLiteral("Фельдшерская")},
          {"DRINKED", 0},
          {"MKB_KOD", QStringLiteral("I10")},
          {"CALL_RESULT", QStringLiteral("Доставлен в ЛПУ")},
          {"POLNUM", QStringLiteral("7000000000000002")},
          {"GEMODI", 1}});
    reloadReferences();

    ASSERT_EQ(run(settings()), registries::RunOutcome::Finished);
    const QByteArray made = readAll(filePath());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/calls-two.dbf"));
    // The header takes 32 bytes, 32 for each of the 103 fields and one closing byte, 3329 in all.
    // Two records of 1748 bytes and the end-of-file byte follow.
    ASSERT_EQ(expected.size(), 3329 + 2 * 1748 + 1);
    EXPECT_EQ(made.size(), expected.size());
    // A failure prints only the first differing position, not two binary arrays. This form of
    // std::mismatch takes both ends, so files of different length are compared without running
    // past the shorter one.
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
    EXPECT_EQ(RecordCounter, 2);
    // 1800.40 for the first call and 3300.90 for the second.
    EXPECT_DOUBLE_EQ(SharedAmount, 5101.3);
    EXPECT_DOUBLE_EQ(SecondAccountSum, 1500.5);
}

TEST(CallsFile, CreateCallsRegistryDbfOpensTheNewFile)
{
    QTemporaryDir out;
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    table.setDatabaseName(out.path() + QLatin1Char('/'));
    table.setTableName(QStringLiteral("s011_029805_240301.DBF"));
    ASSERT_TRUE(registries::CreateCallsRegistryDbf(table, creator));
    ASSERT_TRUE(table.isOpen());
    EXPECT_EQ(table.fieldCount(), 103);
    // The length counts the deletion mark, the one byte that precedes the fields in each DBF
    // record.
    EXPECT_EQ(table.header().recordLength, 1748);
    // The file stays on disk after closing, so the second creation meets an existing name. It must
    // return false and leave the table closed.
    table.close();
    // An existing file is never overwritten.
    EXPECT_FALSE(registries::CreateCallsRegistryDbf(table, creator));
    EXPECT_FALSE(table.isOpen());
}

} // namespace
