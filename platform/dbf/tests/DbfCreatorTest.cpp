/*
 * Builds small dBase tables with DbfCreator in temporary directories and compares the results with
 * bytes worked out by hand. Field lines go in through addField or addFields, and create then
 * either writes the file or returns false and leaves the reason in lastError. Two of the tests
 * reopen the new file through DbfTable, so creator and table have to agree on one layout. The
 * refusal tests also look at the disk, because a failed create must neither leave a new file nor
 * touch an old one.
 */
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::dbf;

namespace {

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as an empty array, so the byte comparison fails and shows
    // the difference.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 32-byte field descriptor as dBase III writes it.
QByteArray descriptor(const char *name, char type, int length, int decimals)
{
    QByteArray d(32, '\0');
    // Overwrites exactly as many bytes as the name has, so the array stays 32 long and the rest of
    // the name stays zero-filled.
    d.replace(0, static_cast<int>(qstrlen(name)), name);
    d[11] = type;
    d[16] = static_cast<char>(length);
    d[17] = static_cast<char>(decimals);
    return d;
}

} // namespace

TEST(DbfCreator, TinyFileIsByteExactAfterOneRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TINY.DBF");
    DbfCreator creator;
    creator.addFields({"KOD;N;5;2", "name;C;3;0", "D;D;8;0", "OK;L;1;0"});
    // The date goes into header bytes 1 to 3, so it is fixed here to keep the expected bytes the
    // same on every day.
    creator.setUpdateDate(QDate(2024, 3, 5));
    ASSERT_TRUE(creator.create(path)) << creator.lastError().message().toStdString();

    QByteArray header(32, '\0');
    header[0] = 0x03;
    header[1] = 124; // 2024 - 1900
    header[2] = 3;
    header[3] = 5;
    header[8] = static_cast<char>(0xA1); // 32 + 4 * 32 + 1 = 161
    header[10] = 18;                     // 1 + 5 + 3 + 8 + 1
    header[29] = 0x65;                   // code page 866
    // Kept without the end mark, so that the record can later be added at the right place; the
    // lower-case "name" is expected in capitals.
    QByteArray expected = header + descriptor("KOD", 'N', 5, 2) + descriptor("NAME", 'C', 3, 0)
                          + descriptor("D", 'D', 8, 0) + descriptor("OK", 'L', 1, 0) + "\x0D";
    EXPECT_EQ(readAll(path), expected + "\x1A");

    DbfTable t;
    t.setUpdateDate(QDate(2024, 3, 6));
    t.open(path);
    t.append();
    t.setFloat("KOD", 1.5);
    t.setString("NAME", QStringLiteral("Ёж"));
    t.setDate("D", QDate(2024, 3, 5));
    t.setBool("OK", true);
    t.post();
    t.close();

    // Posting through the table replaces the creator's date with the table's own, so the day goes
    // from 5 to 6.
    expected[3] = 6;
    expected[4] = 1; // one record
    // In order: the blank flag of a live record, the five fields' widths filled without
    // separators, then the end mark moved behind the record.
    expected += QByteArray(" ") + " 1.50" + "\xF0\xA6 " + "20240305" + "T" + "\x1A";
    EXPECT_EQ(readAll(path), expected);
}

TEST(DbfCreator, RefusesBadFieldsWithTheLineNamed)
{
    struct Case { const char *line; const char *fragment; };
    // The decimals case follows from the width: a field of 5 allows 5 - 2 = 3 decimals, so 4 is
    // refused.
    const Case cases[] = {
        {"TOOLONGNAME;C;5;0", "имя поля"},
        {"1ST;C;5;0", "имя поля"},
        {"ИМЯ;C;5;0", "имя поля"},
        {"A;X;5;0", "тип «X»"},
        {"A;M;10;0", "тип «M»"},
        {"A;C;0;0", "от 1 до 254"},
        {"A;C;255;0", "от 1 до 254"},
        {"A;N;21;0", "от 1 до 20"},
        {"A;N;5;4", "минус 2"},
        {"A;C;five;0", "не число"},
        {"A;C", "ИМЯ;Тип"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        DbfCreator creator;
        creator.addField("GOOD;C;1;0");
        creator.addField(QString::fromUtf8(c.line));
        const QString path = dir.filePath("BAD.DBF");
        EXPECT_FALSE(creator.create(path)) << c.line;
        EXPECT_TRUE(creator.lastError().message().contains(QString::fromUtf8(c.fragment)))
            << c.line << ": " << creator.lastError().message().toStdString();
        // The path is shared by all cases, so a leftover file would also make the next create fail
        // for the wrong reason.
        EXPECT_FALSE(QFile::exists(path)) << c.line;
    }

    DbfCreator dup;
    // The names differ only in case, and both would be stored as "SS".
    dup.addFields({"SS;C;14;0", "ss;N;2;0"});
    EXPECT_FALSE(dup.create(dir.filePath("DUP.DBF")));
    EXPECT_TRUE(dup.lastError().message().contains("уже есть"));
}

TEST(DbfCreator, NeverOverwritesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("OLD.DBF");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    DbfCreator creator;
    creator.addField("A;C;1;0");
    EXPECT_FALSE(creator.create(path));
    EXPECT_EQ(creator.lastError().kind(), DbfErrorKind::File);
    EXPECT_EQ(readAll(path), QByteArray("keep me"));
}

TEST(DbfCreator, RegistryWidthsGiveTheStatedRecordLength)
{
    // Dates and logicals take their fixed widths whatever is asked.
    QTemporaryDir dir;
    DbfCreator creator;
    creator.addFields({"SS;C;14;0", "SS_IST;L;1;0", "DR;D;8;0", "KV_ALL;N;7;3", "BAD_D;D;10;2"});
    ASSERT_TRUE(creator.create(dir.filePath("R.DBF")));
    DbfTable t;
    t.open(dir.filePath("R.DBF"));
    // The sum is 39; with the requested width of 10 for BAD_D it would be 41.
    EXPECT_EQ(t.header().recordLength, 1 + 14 + 1 + 8 + 7 + 8);
    EXPECT_EQ(t.field("BAD_D").length, 8);
    EXPECT_EQ(t.field("KV_ALL").decimals, 3);
}
