// The main registry layout against files written by hand from the fund's
// table (tests/data/make_expected.py): the same two records, byte for byte.
#include "registries/RegistryLayout.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;

namespace {

// An unreadable file gives an empty array, which the size assertions on the expected files then
// catch.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file of `mode` and writes the test's two records into it.
QByteArray writeRegistry(int mode, const QString &folder)
{
    const QDate headerDate(2024, 12, 31);
    DbfTable table;
    DbfCreator creator;
    // The DBF header stores the date of the last update. Creator and table both get the fixed
    // date, as today's date would change the bytes from day to day.
    creator.setUpdateDate(headerDate);
    table.setUpdateDate(headerDate);
    table.setDatabaseName(folder);
    table.setTableName(QStringLiteral("a061_017305_241201.DBF"));
    EXPECT_TRUE(registries::CreateRegistryDbf(table, creator, mode));
    EXPECT_TRUE(table.isOpen());

    table.append();
    table.setString(QStringLiteral("NAME_1"), QStringLiteral("Иванов"));
    table.setString(QStringLiteral("NAME_2"), QStringLiteral("Пётр"));
    table.setString(QStringLiteral("NAME_3"), QStringLiteral("Сергеевич"));
    table.setString(QStringLiteral("POL"), QStringLiteral("М"));
    table.setDate(QStringLiteral("DAT_BORN"), QDate(1980, 3, 15));
    table.setBool(QStringLiteral("IS_WORKING"), true);
    table.setFloat(QStringLiteral("DAT_REESTR"), 12.24);
    table.setFloat(QStringLiteral("SUM1"), 1500.5);
    table.setInteger(QStringLiteral("N_ZAP"), 1);
    if (mode == 8)
        table.setDate(QStringLiteral("LABOR6"), QDate(2024, 12, 3));
    table.post();
    table.append();
    // The second record sets few fields, so the comparison also covers how unset text, dates,
    // numbers and flags are stored.
    table.setString(QStringLiteral("NAME_1"), QStringLiteral("Смирнова"));
    table.setString(QStringLiteral("POL"), QStringLiteral("Ж"));
    table.setBool(QStringLiteral("IS_CITY"), false);
    table.setFloat(QStringLiteral("DAT_REESTR"), 12.24);
    table.setInteger(QStringLiteral("N_ZAP"), 2);
    table.post();
    // Closing first makes the checks below read from the file, not from the record being edited;
    // open finds it again by the folder and table name set above.
    table.close();

    // Read back through the DBF layer: the Cyrillic text survives cp866.
    table.open();
    table.first();
    EXPECT_EQ(table.asString(QStringLiteral("NAME_2")), QStringLiteral("Пётр"));
    EXPECT_DOUBLE_EQ(table.asFloat(QStringLiteral("DAT_REESTR")), 12.24);
    EXPECT_EQ(table.fields().last().name, mode == 8 ? QStringLiteral("LABOR6") : QStringLiteral("INDPOST"));
    table.close();
    return readAll(table.filePath());
}

TEST(RegistryLayout, MainLayoutIsTheFundsTable)
{
    QTemporaryDir dir;
    const QByteArray made = writeRegistry(3, dir.path());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/main-layout.dbf"));
    // The size is the header, two records and an end mark. The header is 32 bytes, 32 for each of
    // 133 fields and a terminator: 32 + 4256 + 1 = 4289. It is asserted first so that a missing or
    // wrong expected file stops the test here.
    ASSERT_EQ(expected.size(), 4289 + 2 * 2517 + 1);
    EXPECT_EQ(made.size(), expected.size());
    // The four-iterator mismatch stops at the shorter array, so the message can be built even when
    // the sizes differ.
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
}

TEST(RegistryLayout, HealthCentreAddsItsDates)
{
    QTemporaryDir dir;
    const QByteArray made = writeRegistry(8, dir.path());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/health-centre-layout.dbf"));
    // Seven more fields add 7 * 32 = 224 bytes to the header (4289 to 4513) and, at 8 bytes a
    // date, 56 to each record (2517 to 2573).
    ASSERT_EQ(expected.size(), 4513 + 2 * 2573 + 1);
    EXPECT_EQ(made.size(), expected.size());
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
    EXPECT_EQ(registries::MainRegistryLayout(8).size(), 140);
    EXPECT_EQ(registries::MainRegistryLayout(7).size(), 133);
}

// CreateRegistryDbf reports the taken name by returning false, and leaves the table closed and the
// old bytes in place.
TEST(RegistryLayout, AnExistingFileIsNotOverwritten)
{
    QTemporaryDir dir;
    QFile old(dir.filePath(QStringLiteral("R.DBF")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    DbfTable table;
    DbfCreator creator;
    table.setDatabaseName(dir.path());
    table.setTableName(QStringLiteral("R.DBF"));
    EXPECT_FALSE(registries::CreateRegistryDbf(table, creator, 3));
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(readAll(old.fileName()), QByteArray("old"));
}

} // namespace
