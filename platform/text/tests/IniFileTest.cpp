/*
 * Checks the INI reader and writer on real files in a temporary folder. A typical test lays down
 * raw bytes, acts through an IniFile, then compares the values read back or the exact bytes of the
 * file, so line ends, code page 1251 and the order of lines are all part of the contract. Some
 * tests open several objects on one path to show that they see each other's writes.
 */
#include "platform/text/IniFile.h"

#include "platform/text/CodePage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::text::IniFile;

namespace {

// GoogleTest builds a new fixture for each test, so every one starts with an empty folder, which
// QTemporaryDir removes at the end.
class IniFileTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("StatVellor.INI")); }

    // A failed ASSERT returns from this helper only; the calling test goes on. The helper has to
    // return void for ASSERT to compile. The bytes reach the disk when f is destroyed, before the
    // caller opens the path.
    void writeFile(const QByteArray &bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A missing file and an empty one both give an empty array; use exists() where the difference
    // matters.
    QByteArray fileBytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(IniFileTest, ValueWithEveryByteButLineEndsRoundTrips)
{
    QByteArray value;
    // NUL is left out along with the line ends, as a value holding it is refused. The blanks end
    // up inside the value, between 0x01 and 0xFF, so the trimming of its ends has nothing to take.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            value += static_cast<char>(b);
    IniFile ini(path());
    ASSERT_TRUE(ini.WriteBytes(QStringLiteral("Password"), QStringLiteral("Password"), value))
        << ini.lastError().toStdString();
    // A second key in the same section makes the writer carry the raw bytes of the first through a
    // rewrite of the file.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Password"), QStringLiteral("USER"), QStringLiteral("Иванов")));

    EXPECT_EQ(IniFile(path()).ReadBytes(QStringLiteral("Password"), QStringLiteral("Password"), {}), value);
    EXPECT_EQ(fileBytes(), "[Password]\r\nPassword=" + value + "\r\nUSER=\xC8\xE2\xE0\xED\xEE\xE2\r\n");
}

TEST_F(IniFileTest, RefusesWhatALineCannotHoldAndLeavesTheFile)
{
    writeFile("[A]\r\nk=1\r\n");
    IniFile ini(path());
    // The last value is given its length, since a plain C string would end at the NUL and be
    // accepted as "a".
    for (const QByteArray &bad : {QByteArray("a\rb"), QByteArray("a\nb"), QByteArray("a\0b", 3)}) {
        EXPECT_FALSE(ini.WriteBytes(QStringLiteral("A"), QStringLiteral("k"), bad));
        EXPECT_FALSE(ini.lastError().isEmpty());
    }
    // Not in code page 1251.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("5 ✓")));
    EXPECT_TRUE(ini.lastError().contains(QStringLiteral("✓")));
    // Names that would read back as something else.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("a=b"), QStringLiteral("1")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A]"), QStringLiteral("k"), QStringLiteral("1")));
    // Blanks around a name are dropped on reading, so this key would come back with no name.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("1")));
    // The refused writes above left the bytes as they were laid down. The write that follows
    // succeeds and must also clear the error they left.
    EXPECT_EQ(fileBytes(), "[A]\r\nk=1\r\n");
    EXPECT_TRUE(ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")));
    EXPECT_TRUE(ini.lastError().isEmpty());
}

TEST_F(IniFileTest, ForeignFileKeepsUnknownLinesAndOrder)
{
    // As another program left it: LF line ends, a comment, blanks, odd lines.
    writeFile("; settings\n"
              "[STAT_MAIN]\n"
              "DriverName=Interbase\n"
              "  Database = C:\\DB\\MAIN.GDB  \n"
              "Interbase TransIsolation=ReadCommited\n"
              "junk without equals\n"
              "\n"
              "[Other]\n"
              "x=\xF0\n");
    IniFile ini(path());
    ASSERT_TRUE(ini.WriteString(QStringLiteral("stat_main"), QStringLiteral("DATABASE"), QStringLiteral("D:\\NEW.GDB")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("SQLDialect"), QStringLiteral("3")));
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("Новый"), QStringLiteral("N"), 7));

    // A rewrite gives every line CR LF but keeps the text of lines it was not asked to change. The
    // changed line loses its blanks and keeps the key's spelling from the file, "Database" and not
    // "DATABASE". A new key goes before the blank line that ends its section, and a new section
    // goes last, after a blank line of its own.
    EXPECT_EQ(fileBytes(), QByteArray("; settings\r\n"
                                      "[STAT_MAIN]\r\n"
                                      "DriverName=Interbase\r\n"
                                      "Database=D:\\NEW.GDB\r\n"
                                      "Interbase TransIsolation=ReadCommited\r\n"
                                      "junk without equals\r\n"
                                      "SQLDialect=3\r\n"
                                      "\r\n"
                                      "[Other]\r\n"
                                      "x=\xF0\r\n"
                                      "\r\n"
                                      "[\xCD\xEE\xE2\xFB\xE9]\r\n"
                                      "N=7\r\n"));
    // Only lines with an equals sign count as values, so the junk line is kept in the file but not
    // listed.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("STAT_MAIN")),
              QStringList({QStringLiteral("DriverName=Interbase"), QStringLiteral("Database=D:\\NEW.GDB"),
                           QStringLiteral("Interbase TransIsolation=ReadCommited"), QStringLiteral("SQLDialect=3")}));
    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("STAT_MAIN"), QStringLiteral("Other"), QStringLiteral("Новый")}));
}

TEST_F(IniFileTest, NamesAreCaseBlindAndBlanksAreDropped)
{
    writeFile(platform::text::toCp1251(
        QStringLiteral("[ Раздел ]\r\n\t Name \t=  two  words \t\r\nname=second\r\n[раздел]\r\nOther=1\r\n")));
    IniFile ini(path());
    // Case is ignored for Cyrillic names too, and only the outer blanks of a value go: the two
    // spaces between the words stay.
    EXPECT_EQ(ini.ReadString(QStringLiteral("РАЗДЕЛ"), QStringLiteral("NAME"), QString()), QStringLiteral("two  words"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("раздел")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Раздел"), QStringLiteral("nAmE")));
    // The first section and key of a name win, as on the old platform.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Раздел"), QStringLiteral("Other")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("раздел")), QStringList{QStringLiteral("Name")});

    ASSERT_TRUE(ini.WriteString(QStringLiteral("РАЗДЕЛ"), QStringLiteral("NAME"), QStringLiteral("x")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("раздел"), QStringLiteral("name"), QString()), QStringLiteral("x"));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("раздел"), QStringLiteral("NAME")));
    // The later "name=second" must be gone as well, or it would now surface as the key's value.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("раздел"), QStringLiteral("name")));
    ASSERT_TRUE(ini.EraseSection(QStringLiteral("РАЗДЕЛ")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("раздел")));
    // Both sections of that name are erased, the shadowed one with "Other" included, so no bytes
    // remain.
    EXPECT_EQ(fileBytes(), QByteArray());
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndIsNotCreated)
{
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("Admin")), QStringLiteral("Admin"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), true));
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("X")).isEmpty());
    // Removing what is not there counts as success, and must not create the file, as the last
    // check shows.
    EXPECT_TRUE(ini.EraseSection(QStringLiteral("X")));
    EXPECT_TRUE(ini.DeleteKey(QStringLiteral("X"), QStringLiteral("Y")));
    EXPECT_FALSE(ini.exists());
}

TEST_F(IniFileTest, IntegersAndBooleans)
{
    writeFile("[N]\r\n"
              "dec=12\r\nneg=-5\r\ndollar=$1F\r\nhex=0x1f\r\nbig=99999999999\r\n"
              "word=abc\r\nempty=\r\nnum=12a\r\ntrue=True\r\none=1\r\nzero=0\r\nallbits=$FFFFFFFF\r\n"
              "min=-$80000000\r\nnegall=-$FFFFFFFF\r\nnegbig=-2147483649\r\n");
    IniFile ini(path());
    // 42 is the default and stands for none of the stored numbers, so getting it means the text
    // was refused. Hex is taken as 32 bits: $FFFFFFFF is -1, and its negation is 1. Decimal text
    // must fit an int: -2147483649 is one below the lowest and gives the default.
    const struct { const char *key; int expected; } ints[] = {
        {"dec", 12}, {"neg", -5}, {"dollar", 31}, {"hex", 31}, {"big", 42},
        {"word", 42}, {"empty", 42}, {"num", 42}, {"absent", 42}, {"allbits", -1},
        // Hex negates in 32 bits: no overflow of the lowest int.
        {"min", -2147483647 - 1}, {"negall", 1}, {"negbig", 42},
    };
    for (const auto &c : ints)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QString::fromLatin1(c.key), 42), c.expected) << c.key;
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("true"), false)); // not a number: default
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("one"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("zero"), true));

    ASSERT_TRUE(ini.WriteBool(QStringLiteral("N"), QStringLiteral("zero"), true));
    // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus is applied.
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("N"), QStringLiteral("neg"), -2147483647 - 1));
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("zero"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("neg"), 0), -2147483647 - 1);
}

TEST_F(IniFileTest, SharedFileCaseBlindFileNameAndUnwritableFolder)
{
    IniFile first(path());
    IniFile second(path());
    ASSERT_TRUE(first.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1")));
    // Both objects existed before the first write. If this one worked from a copy taken at
    // construction, it would wipe out key "a".
    ASSERT_TRUE(second.WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_EQ(first.ReadSection(QStringLiteral("S")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    // The file's name is found without regard to case.
    IniFile otherCase(dir.filePath(QStringLiteral("statvellor.ini")));
    EXPECT_TRUE(otherCase.exists());
    ASSERT_TRUE(otherCase.WriteString(QStringLiteral("s"), QStringLiteral("C"), QStringLiteral("3")));
    EXPECT_EQ(first.ReadInteger(QStringLiteral("S"), QStringLiteral("c"), 0), 3);
    // The write through the other spelling went into the existing file; a second file beside it
    // would split the settings.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("statvellor.ini"))));

    // The parent folder does not exist and the writer does not make it, so the write fails with an
    // error text.
    IniFile nowhere(dir.filePath(QStringLiteral("missing/folder/x.ini")));
    EXPECT_FALSE(nowhere.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_FALSE(nowhere.lastError().isEmpty());
}

TEST_F(IniFileTest, ManySectionsAndKeysAreListedOnceEach)
{
    // 40,000 sections (each twice, in another case) and a section of
    // 40,000 keys: listed once each, in file order.
    QByteArray bytes;
    // The size makes slow lookups show: comparing each name with all those before it would take
    // hundreds of millions of comparisons for one list.
    for (int i = 0; i < 40000; ++i)
        bytes += "[Section" + QByteArray::number(i) + "]\r\nk=1\r\n[SECTION" + QByteArray::number(i) + "]\r\n";
    bytes += "[Keys]\r\n";
    for (int i = 0; i < 40000; ++i)
        bytes += "key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\nKEY" + QByteArray::number(i) + "=x\r\n";
    writeFile(bytes);
    IniFile ini(path());
    const QStringList sections = ini.ReadSections();
    // 40,000 distinct names plus "Keys"; the upper-case twins add nothing.
    ASSERT_EQ(sections.size(), 40001);
    EXPECT_EQ(sections.first(), QStringLiteral("Section0"));
    EXPECT_EQ(sections.last(), QStringLiteral("Keys"));
    const QStringList values = ini.ReadSectionValues(QStringLiteral("keys"));
    ASSERT_EQ(values.size(), 40000);
    EXPECT_EQ(values.last(), QStringLiteral("key39999=39999"));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("Keys"), QStringLiteral("Key7")));
    // Key7 goes together with its twin KEY7. Were only the first removed, the twin would take its
    // place and the count would stay 40,000.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Keys")).size(), 39999);
    ASSERT_TRUE(ini.EraseSection(QStringLiteral("section5")));
    // One less than the 40,001 above, so the twin SECTION5 has gone too.
    EXPECT_EQ(ini.ReadSections().size(), 40000);
}

TEST_F(IniFileTest, OversizedFileIsNotReadAndNotRewritten)
{
    // The key stands at the very start, so a reader that stopped at the limit would still find it.
    // Getting the default below shows that nothing of an oversized file is used.
    const QByteArray big = "[S]\r\nk=1\r\n" + QByteArray(5 * 1024 * 1024, '\n');
    writeFile(big);
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("default")),
              QStringLiteral("default"));
    // A write rebuilds the file from what was read; going ahead with an unread file would replace
    // its content with this one key.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2")));
    EXPECT_TRUE(ini.lastError().contains(path())) << ini.lastError().toStdString();
    EXPECT_TRUE(ini.lastError().contains(QStringLiteral("больше 4 МБ"))) << ini.lastError().toStdString();
    EXPECT_EQ(fileBytes(), big);
}
