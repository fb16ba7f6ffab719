/*
 * Runs DbfTable through its life on real files: open, move, edit, search, filter, delete, pack and
 * close. The fixture creates each table with DbfCreator, and the tests then check both the typed
 * values and the raw bytes of the records. A record is changed between append or edit and the post
 * that stores it; moving away, appending again or closing posts as well, while cancel drops the
 * change. Files with broken headers are put together by hand, since the creator would refuse to
 * make them. Failures are expected as DbfError, with its kind and parts of its Russian message
 * checked.
 */
#include "platform/dbf/DbfCodec.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::dbf;
using platform::db::Numeric;

namespace {

// Tables declared in a test body are destroyed before the fixture, so their files are closed by
// the time the directory is removed.
class DbfTableTest : public ::testing::Test
{
protected:
    QString make(const QString &name, const QStringList &fields)
    {
        const QString path = dir.filePath(name);
        DbfCreator creator;
        creator.addFields(fields);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed create is
        // recorded here and the test goes on.
        EXPECT_TRUE(creator.create(path)) << creator.lastError().message().toStdString();
        return path;
    }

    // A person file with one record per surname.
    QString people(const QStringList &surnames)
    {
        const QString path = make("PEOPLE.DBF", {"FAM;C;20;0", "N;N;3;0", "DR;D;8;0"});
        DbfTable t;
        t.open(path);
        int n = 0;
        for (const QString &s : surnames) {
            // Appending posts the record before it, and close posts the last one, so the loop
            // needs no post of its own.
            t.append();
            t.setString("FAM", s);
            t.setInteger("N", ++n);
            // The record number doubles as the day of January, so the list may hold at most 31
            // surnames.
            t.setDate("DR", QDate(2000, 1, n));
        }
        t.close();
        return path;
    }

    // Collects what a walk shows, so the current filter and the deleted setting apply. It moves
    // the cursor and leaves the table at eof.
    static QStringList surnames(DbfTable &t)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.asString("FAM");
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(DbfTableTest, EveryTypeSurvivesAReopen)
{
    const QString path = make("ALL.DBF", {"NAME;C;20;0", "SUM;N;10;2", "CNT;N;5;0", "DR;D;8;0",
                                          "OK;L;1;0"});
    {
        DbfTable t;
        t.open(path);
        t.append();
        t.setString("NAME", QStringLiteral("Ёлкин №5"));
        t.setFloat("SUM", -12.345); // half away from zero
        // Addressed by position: index 2 is CNT, counting from 0.
        t.setInteger(2, 42);
        t.setDate("DR", QDate(1999, 12, 31));
        t.setBool("OK", true);
        t.post();
        t.append(); // left null
        // Appending posts the untouched record, which is stored with blanks in its fields.
        t.append();
        t.setNumeric("SUM", Numeric(-5, 1));
        t.setBool("OK", false);
        t.close(); // posts the last record
    }
    DbfTable t;
    t.open(path, DbfTable::Access::ReadOnly);
    ASSERT_EQ(t.recordCount(), 3);
    t.first();
    EXPECT_EQ(t.asString("NAME"), QStringLiteral("Ёлкин №5"));
    // The 5 stands in a literal of its own because a hex escape takes in every hex digit that
    // follows it, and "\xFC5" would be read as one number.
    EXPECT_EQ(t.rawValue(0).left(8), QByteArray("\xF0\xAB\xAA\xA8\xAD \xFC" "5"));
    EXPECT_EQ(t.rawValue(1), QByteArray("    -12.35"));
    // The value is held as an integer with a scale: -1235 with scale 2 is -12.35.
    EXPECT_EQ(t.asNumeric("SUM").value, -1235);
    EXPECT_EQ(t.asNumeric("SUM").scale, 2);
    EXPECT_DOUBLE_EQ(t.asFloat("SUM"), -12.35);
    EXPECT_EQ(t.asString("SUM"), QStringLiteral("-12,35"));
    EXPECT_EQ(t.asInteger("CNT"), 42);
    EXPECT_EQ(t.asDate(3), QDate(1999, 12, 31));
    EXPECT_EQ(t.asString("DR"), QStringLiteral("31.12.1999"));
    EXPECT_TRUE(t.asBool("OK"));
    EXPECT_FALSE(t.isNull("OK"));

    t.next();
    for (int i = 0; i < t.fieldCount(); ++i)
        EXPECT_TRUE(t.isNull(i)) << i;
    // A null field still converts without an error: to empty text, an invalid date or 0. Only
    // isNull tells such a 0 from a stored one.
    EXPECT_EQ(t.asString("NAME"), QString());
    EXPECT_FALSE(t.asDate("DR").isValid());
    EXPECT_EQ(t.asInteger("CNT"), 0);

    t.next();
    // As text the number loses its trailing zero and takes a decimal comma, while the raw field
    // keeps both declared decimals.
    EXPECT_EQ(t.asString("SUM"), QStringLiteral("-0,5"));
    EXPECT_EQ(t.rawValue(1), QByteArray("     -0.50"));
    EXPECT_FALSE(t.asBool("OK"));
    // A stored false differs from a blank logical field, although asBool has to distinguish them
    // through isNull.
    EXPECT_FALSE(t.isNull("OK"));
    t.next();
    EXPECT_TRUE(t.eof());
}

TEST_F(DbfTableTest, NumbersAreRoundedOrRefusedNeverStarred)
{
    struct Case { const char *def; double value; const char *bytes; };
    // The halves 0.125 and 1.5 are exact in binary, so they show rounding away from zero without
    // noise. 99.99 fills its field completely, and -0.4 rounds to a plain 0 without a minus sign.
    const Case fit[] = {
        {"N;N;5;2", 0.125, " 0.13"},
        {"N;N;5;2", -0.125, "-0.13"},
        {"N;N;5;2", 99.99, "99.99"},
        {"N;N;3;0", -1.5, " -2"},
        {"N;N;4;0", -0.4, "   0"},
        {"N;N;12;2", 1234567.891, "  1234567.89"},
    };
    for (const Case &c : fit) {
        // The parsed line goes through checkedLayout, so the codec gets a field as the creator
        // would lay it out.
        const DbfField f = DbfCreator::checkedLayout({DbfCreator::parseFieldLine(c.def)})[0];
        EXPECT_EQ(codec::encodeDouble(f, c.value), QByteArray(c.bytes)) << c.def << " " << c.value;
    }
    // Each needs one character more than it has: "100.00" and "-10.00" take six in a field of
    // five, and "1000" takes four in a field of three.
    const Case tooWide[] = {{"N;N;5;2", 100.0, ""}, {"N;N;5;2", -10.0, ""}, {"N;N;3;0", 1000, ""}};
    for (const Case &c : tooWide) {
        const DbfField f = DbfCreator::checkedLayout({DbfCreator::parseFieldLine(c.def)})[0];
        try {
            codec::encodeDouble(f, c.value);
            ADD_FAILURE() << c.def << " took " << c.value;
        } catch (const DbfError &e) {
            EXPECT_EQ(e.kind(), DbfErrorKind::Conversion);
            EXPECT_TRUE(e.message().contains("не помещается")) << e.message().toStdString();
        }
    }

    // Through the table: the refused value leaves the field as it was.
    const QString path = make("W.DBF", {"SUM;N;5;2"});
    DbfTable t;
    t.open(path);
    t.append();
    t.setFloat("SUM", 1.5);
    // The record stays in editing after a refused value, so the 1.50 set before can still be
    // posted.
    EXPECT_THROW(t.setInteger("SUM", 123456), DbfError);
    EXPECT_THROW(t.setString("SUM", "12a"), DbfError);
    t.post();
    EXPECT_EQ(t.rawValue(0), QByteArray(" 1.50"));
}

TEST_F(DbfTableTest, LongTextIsCutToTheField)
{
    const QString path = make("T.DBF", {"FAM;C;3;0", "X;C;4;0"});
    DbfTable t;
    t.open(path);
    t.append();
    t.setString("FAM", QStringLiteral("Иванов"));
    // The missing character becomes a single question mark, so the text keeps its length and is
    // padded to four.
    t.setString("X", QStringLiteral("a€b")); // no such character in 866
    t.post();
    EXPECT_EQ(t.asString("FAM"), QStringLiteral("Ива"));
    EXPECT_EQ(t.rawValue(1), QByteArray("a?b "));
}

// The table writes values straight into the record: the bytes must be the
// codec's own, characters the code page lacks and numbers to round included.
TEST_F(DbfTableTest, ValuesWrittenInPlaceAreTheCodecsBytes)
{
    const QString path = make("SAME.DBF", {"T;C;6;0", "N;N;8;2", "I;N;4;0", "D;D;8;0"});
    DbfTable t;
    t.open(path);
    const DbfField text = t.field("T"), number = t.field("N"), whole = t.field("I");
    // Covers text longer than the field, a character outside 866, one made of two UTF-16 units, a
    // zero character, empty text and trailing spaces.
    const QString texts[] = {QStringLiteral("Ёлкин №5"), QStringLiteral("a€b"), QStringLiteral("x\U0001F600y"),
                             QString(QChar(0)) + "z", QString(), QStringLiteral("abc   ")};
    for (const QString &s : texts) {
        t.append();
        t.setString("T", s);
        EXPECT_EQ(t.rawValue(0), codec::encodeText(text, s)) << s.toStdString();
    }
    // For a field of 8 with 2 decimals: 123.456 and -123.455 must be rounded, -0.001 rounds to
    // zero, and 99999.99 takes up the full width.
    const Numeric numbers[] = {Numeric(-5, 1), Numeric(123456, 3), Numeric(-123455, 3), Numeric(7, 0),
                               Numeric(0, 4), Numeric(-1, 3), Numeric(9999999, 2)};
    for (const Numeric &n : numbers) {
        t.append();
        t.setNumeric("N", n);
        EXPECT_EQ(t.rawValue(1), codec::encodeDecimal(number, n.value, n.scale)) << n.value << "e-" << n.scale;
    }
    // 9999 and -999 are the widest values of either sign that four characters hold.
    for (qint64 i : {0LL, -1LL, 9999LL, -999LL}) {
        t.append();
        t.setInteger("I", i);
        EXPECT_EQ(t.rawValue(2), codec::encodeDecimal(whole, i, 0)) << i;
        t.setInteger("N", i);
        EXPECT_EQ(t.rawValue(1), codec::encodeDecimal(number, i, 0)) << i;
    }
    EXPECT_THROW(t.setInteger("I", 10000), DbfError);
    // The field still has the last value of the loop, so the refused 10000 wrote none of its
    // digits.
    EXPECT_EQ(t.rawValue(2), QByteArray("-999"));
    // Bytes already in the code page: cut to the width and padded as text is.
    t.setCharacters(0, QByteArrayView("\x8f\xa5\xe2\xe0\xae\xa2\xa8\xe7"));
    EXPECT_EQ(t.rawValue(0), codec::encodeText(text, QStringLiteral("Петрович")));
    t.setCharacters(0, QByteArrayView("ab"));
    EXPECT_EQ(t.rawValue(0), QByteArray("ab    "));
    t.setCharacters(0, {});
    EXPECT_EQ(t.rawValue(0), QByteArray(6, ' '));
    // Raw characters are taken for text fields; a numeric field refuses them even when they are
    // digits.
    EXPECT_THROW(t.setCharacters(1, QByteArrayView("12")), DbfError);
    // Years below 1000 must be padded to four digits: the first date is stored as "00010101".
    for (const QDate &d : {QDate(1, 1, 1), QDate(999, 12, 31), QDate(2024, 2, 29), QDate(9999, 12, 31)}) {
        t.append();
        t.setDate("D", d);
        EXPECT_EQ(t.rawValue(3), d.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    }
}

TEST_F(DbfTableTest, DeletedRecordsAreHiddenAndPackRemovesThem)
{
    const QString path = people({"А", "Б", "В"});
    const qint64 recordLength = 1 + 20 + 3 + 8;
    {
        DbfTable t;
        t.open(path);
        ASSERT_TRUE(t.locate("FAM", {QStringLiteral("Б")}));
        // Deleting marks the record and moves to the next visible one, so the surname read next is
        // that of record 3.
        t.deleteRecord();
        EXPECT_EQ(t.asString("FAM"), QStringLiteral("В")); // moved on
    }
    DbfTable t;
    t.open(path);
    EXPECT_EQ(surnames(t), (QStringList{"А", "В"}));
    // The count comes from the records in the file, deleted ones included, and so differs from the
    // number a walk shows.
    EXPECT_EQ(t.recordCount(), 3);
    t.setShowDeleted(true);
    EXPECT_EQ(surnames(t), (QStringList{"А", "Б", "В"}));
    // Records are addressed by their place in the file, so 2 is the deleted one.
    t.go(2);
    EXPECT_TRUE(t.isDeleted());

    EXPECT_THROW(t.pack(), DbfError); // shared open
    t.setShowDeleted(false);
    // Opening again replaces the shared open of the same object; pack needs the file to itself
    // because it moves records.
    t.open(path, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
    t.pack();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(surnames(t), (QStringList{"А", "В"}));
    // After the walk the table is at eof but still holds the values of the last record, which kept
    // its number 3 when pack moved it to place 2.
    EXPECT_EQ(t.asInteger("N"), 3);
    t.close();
    const qint64 headerLength = 32 + 3 * 32 + 1;
    // The file must really shrink: 129 bytes of header, two records of 32 and the end mark give
    // 194.
    EXPECT_EQ(QFileInfo(path).size(), headerLength + 2 * recordLength + 1);

    t.open(path, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
    t.deleteAll();
    // Marking alone makes the table look empty; the records leave the file with the pack below.
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());
    t.pack();
    EXPECT_EQ(t.recordCount(), 0);
    // A table packed down to no records must still accept new ones.
    t.append();
    t.setString("FAM", QStringLiteral("Г"));
    t.post();
    EXPECT_EQ(surnames(t), QStringList{"Г"});
}

TEST_F(DbfTableTest, EditChangesTheRecordInPlace)
{
    const QString path = people({"А", "Б"});
    DbfTable t;
    t.open(path);
    t.first();
    t.next();
    t.edit();
    t.setString("FAM", QStringLiteral("Бе"));
    // Moving away stores the pending change of record 2.
    t.first(); // posts
    // No edit is open at this point, so cancel has nothing to drop and must not undo what was
    // posted.
    t.cancel();
    t.edit();
    t.setString("FAM", QStringLiteral("дропнуто"));
    t.cancel();
    EXPECT_EQ(surnames(t), (QStringList{"А", "Бе"}));
    EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(DbfTableTest, LocateComparesTextWithTheAskedOptions)
{
    const QString path = people({"Иванов", "Петров", "иванова", "Иванов"});
    DbfTable t;
    t.open(path);

    EXPECT_TRUE(t.locate("FAM", {"Иванов"}));
    EXPECT_EQ(t.recNo(), 1);
    // Trailing blanks in the key are ignored, as the stored text is itself padded. The search
    // starts behind record 1, so it finds record 4 and not the same one again.
    EXPECT_TRUE(t.locateNext("FAM", {"Иванов  "}));
    EXPECT_EQ(t.recNo(), 4);
    EXPECT_FALSE(t.locateNext("FAM", {"Иванов"}));
    EXPECT_EQ(t.recNo(), 4); // stays

    EXPECT_FALSE(t.locate("FAM", {"ИВАНОВА"}));
    // Records 1 and 4 are not hits even without regard to case, because the whole field must match
    // and they lack the last letter.
    EXPECT_TRUE(t.locate("FAM", {"ИВАНОВА"}, DbfTable::CaseInsensitive));
    EXPECT_EQ(t.recNo(), 3);
    // Dates compare as "DD.MM.YYYY"; only the last field may be partial here.
    EXPECT_TRUE(t.locate("FAM;DR", {"Иван", "03.01"},
                         DbfTable::CaseInsensitive | DbfTable::PartialKey));
    EXPECT_EQ(t.recNo(), 3);
    // Fails on the surname: with PartialLastKey just the date may be a beginning, and no field
    // equals "Иван" in full.
    EXPECT_FALSE(t.locate("FAM;DR", {"Иван", "03.01"},
                          DbfTable::CaseInsensitive | DbfTable::PartialLastKey));
    EXPECT_TRUE(t.locate("FAM;DR", {"Петров", "02.01"}, DbfTable::PartialLastKey));
    EXPECT_EQ(t.recNo(), 2);

    EXPECT_THROW(t.locate("NOPE", {"x"}), DbfError);
    // The number of values must equal the number of fields in the list.
    EXPECT_THROW(t.locate("FAM;N", {"x"}), DbfError);
}

TEST_F(DbfTableTest, ABlankFieldBeginsWithTheEmptyText)
{
    DbfTable t;
    t.open(people({"Петров", ""}));
    // Every text begins with the empty one, so the first record matches. Without the partial
    // option the same key finds the blank field alone.
    EXPECT_TRUE(t.locate("FAM", {""}, DbfTable::PartialLastKey));
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_TRUE(t.locateNext("FAM", {""}, DbfTable::PartialLastKey));
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_TRUE(t.locate("FAM", {""}));
    EXPECT_EQ(t.recNo(), 2);
}

TEST_F(DbfTableTest, FilterHidesRecords)
{
    const QString path = people({"А", "Б", "В", "Г"});
    DbfTable t;
    t.open(path);
    // The filter gets the table positioned on the record to be judged; the even numbers are those
    // of the second and fourth surname.
    t.setFilter([](const DbfTable &r) { return r.asInteger("N") % 2 == 0; });
    EXPECT_EQ(surnames(t), (QStringList{"Б", "Г"}));
    t.clearFilter();
    EXPECT_EQ(surnames(t).size(), 4);
}

TEST_F(DbfTableTest, ExclusiveOpenIsRefusedWhileHeld)
{
    const QString path = people({"А"});
    DbfTable shared;
    shared.open(path);
    DbfTable other;
    try {
        other.open(path, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
        ADD_FAILURE() << "exclusive open while shared";
    } catch (const DbfError &e) {
        EXPECT_EQ(e.kind(), DbfErrorKind::File);
        EXPECT_TRUE(e.message().contains("монопольный доступ невозможен")) << e.message().toStdString();
    }
    // The refused open must leave the object usable for another try.
    EXPECT_NO_THROW(other.open(path)); // shared beside shared
    other.close();
    shared.close();

    DbfTable holder;
    holder.open(path, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
    // An exclusive holder keeps out readers too, and also the header write, which goes past the
    // table object.
    EXPECT_THROW(other.open(path, DbfTable::Access::ReadOnly), DbfError);
    EXPECT_THROW(DbfTable::writeHeaderByte(path, 28, 0), DbfError);
    holder.close();
    EXPECT_NO_THROW(other.open(path, DbfTable::Access::ReadOnly));
}

TEST_F(DbfTableTest, HeaderByteIsWrittenInPlaceAndNamesAreCaseBlind)
{
    const QString path = make("MEDCTAT.DBF", {"A1;C;2;0"});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(28);
    // Sets the byte to 1 first, since writing 0 over a 0 would prove nothing.
    f.write("\x01");
    f.close();

    // The name is given in small letters while the file has capitals, so on a case-sensitive file
    // system it must be looked up in the directory.
    DbfTable::writeHeaderByte(dir.filePath("medctat.dbf"), 28, 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().at(28), '\0');
    f.close();

    DbfTable t;
    t.setDatabaseName(dir.path());
    t.setTableName("MedCtat.dbf");
    t.open();
    // The path reported is the name as it stands on the disk, not as it was asked for.
    EXPECT_EQ(t.openedPath(), path);
}

TEST_F(DbfTableTest, DamagedFilesGiveAnErrorNotACrash)
{
    const QString good = people({"А", "Б"});
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // Cut right behind the third descriptor, so the 0x0D that ends the field list is gone.
    QByteArray noTerminator = bytes.left(32 + 3 * 32);
    QByteArray badLength = bytes;
    // The low byte of the record length: 2 replaces 32, while the fields alone need 31.
    badLength[10] = 2; // record shorter than its fields
    QByteArray nameless = bytes;
    // Blanks the eleven name bytes of the first descriptor, which starts at 32.
    nameless.replace(32, 11, QByteArray(11, '\0'));
    const QList<QByteArray> damaged = {
        QByteArray(),
        bytes.left(10),
        QByteArray("This is not a table at all, just text in a file named DBF.\r\n"),
        noTerminator,
        badLength,
        nameless,
    };
    int i = 0;
    for (const QByteArray &content : damaged) {
        const QString path = dir.filePath(QStringLiteral("BAD%1.DBF").arg(i++));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        DbfTable t;
        try {
            t.open(path);
            ADD_FAILURE() << "opened damaged file " << i;
        } catch (const DbfError &e) {
            EXPECT_EQ(e.kind(), DbfErrorKind::Format) << i;
            EXPECT_FALSE(e.message().isEmpty());
        }
        // A failed open must not leave the table half open.
        EXPECT_FALSE(t.isOpen());
    }

}

// Hostile headers: each is refused at open with a Russian message naming
// the file and the fault, never read in part.
TEST_F(DbfTableTest, DeclaredSizesAreCheckedAgainstTheFile)
{
    const QString good = people({"А", "Б"});
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // A numeric field declaring 70 decimals (a 167-byte file): 10^70 once
    // overflowed to 0 and was divided by.
    DbfField n;
    // Described directly and passed to DbfHeader::build, because the creator stops at a width of
    // 20.
    n.name = "SUM";
    n.type = DbfFieldType::Numeric;
    n.length = 100;
    n.decimals = 70;
    QByteArray record = " " + QByteArray(100, ' ');
    const QByteArray digits = "0." + QByteArray(69, '0') + "1";
    // Right-aligns the 72 characters in the 101-byte record: they start at 29 and end with it.
    record.replace(101 - digits.size(), digits.size(), digits);
    const QByteArray seventyDecimals = DbfHeader::build({n}, QDate(2024, 1, 1), 1) + record + kFileEnd;

    QByteArray manyRecords = bytes;
    // The record count is the four-byte little-endian number at offset 4.
    qToLittleEndian<quint32>(0xFFFFFFFFu, manyRecords.data() + 4);

    // The last case loses the end mark and nine bytes of record 2, so its 184 bytes fall short of
    // the 193 that header and records need.
    const struct { const char *name; QByteArray content; const char *fault; } cases[] = {
        {"DEC70.DBF", seventyDecimals, "70 знаков после запятой"},
        {"COUNT.DBF", manyRecords, "4294967295 записей"},
        {"CUT.DBF", bytes.left(bytes.size() - 10), "в заголовке 2 записей"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        DbfTable t;
        try {
            t.open(path);
            ADD_FAILURE() << "opened " << c.name;
        } catch (const DbfError &e) {
            EXPECT_EQ(e.kind(), DbfErrorKind::Format) << c.name;
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fault))) << e.message().toStdString();
        }
        EXPECT_FALSE(t.isOpen());
    }
}

// Number text may carry more decimals than the field declares and than
// 64 bits hold exactly; the conversions round instead of overflowing.
TEST_F(DbfTableTest, NumbersWithHugeScalesRound)
{
    const struct { QByteArray text; qint64 integer; } cases[] = {
        {"0." + QByteArray(69, '0') + "1", 0},
        {"0.5000000000000000000", 1}, // 19 decimals: 5e18 / 1e19
        {"-0.5000000000000000000", -1},
        {"0.4999999999999999999", 0},
        {"12.50", 13},
    };
    // An 80-digit field (wider than our creator makes) holding the texts raw.
    DbfField v;
    v.name = "V";
    v.type = DbfFieldType::Numeric;
    v.length = 80;
    QByteArray bytes = DbfHeader::build({v}, QDate(2024, 1, 1), quint32(std::size(cases)));
    // Each record is the blank flag and the text right-aligned in 80 characters, as numbers are
    // stored.
    for (const auto &c : cases)
        bytes += " " + QByteArray(80 - c.text.size(), ' ') + c.text;
    bytes += kFileEnd;
    const QString path = dir.filePath("SCALE.DBF");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    DbfTable t;
    t.open(path, DbfTable::Access::ReadOnly);
    t.first();
    for (const auto &c : cases) {
        ASSERT_FALSE(t.eof());
        // Rounding must happen in one step: 0.4999999999999999999 cut to 18 decimals first would
        // become 0.5 and then 1 instead of 0.
        EXPECT_EQ(t.asInteger("V"), c.integer) << c.text.constData();
        // 10^18 is the largest power of ten that a signed 64-bit integer holds, so the scale may
        // not go above 18.
        EXPECT_LE(t.asNumeric("V").scale, 18) << c.text.constData();
        t.next();
    }
}

TEST_F(DbfTableTest, MissingFileAndWrongStateAreReported)
{
    DbfTable t;
    try {
        t.open(dir.filePath("NONE.DBF"));
        ADD_FAILURE();
    } catch (const DbfError &e) {
        EXPECT_EQ(e.kindName(), QStringLiteral("EInOutError"));
        EXPECT_TRUE(e.message().contains("не найден"));
    }
    const QString path = people({"А"});
    // The same object opens a good file after the failure. Read-only access then refuses append at
    // once, before there is a record to post.
    t.open(path, DbfTable::Access::ReadOnly);
    EXPECT_THROW(t.append(), DbfError);
    t.open(path);
    EXPECT_THROW(t.setString("FAM", "x"), DbfError); // not editing
    t.append();
    EXPECT_THROW(t.setString("NOPE", "x"), DbfError);
    // A setter must suit the type of the field: a date takes no logical value.
    EXPECT_THROW(t.setBool("DR", true), DbfError);
    // The appended record has not been posted, so cancel removes it and the count stays at 1.
    t.cancel();
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(DbfTableTest, ManyAppendsAreReadableBeforeAndAfterClose)
{
    // Enough records to cross the blocks appended records are written in.
    const QString path = make("MANY.DBF", {"N;N;6;0", "T;C;25;0"});
    const int total = 20000;
    {
        DbfTable t;
        t.open(path);
        for (int i = 1; i <= total; ++i) {
            t.append();
            t.setInteger("N", i);
            // In the middle of the run an earlier record is read and changed, so appending has to
            // cope with a cursor that has left the end.
            if (i == 15000) {
                t.post();
                EXPECT_EQ(t.asInteger("N"), 15000);
                ASSERT_TRUE(t.go(9000));
                EXPECT_EQ(t.asInteger("N"), 9000);
                t.edit();
                // Left unposted on purpose: the next append posts it and goes back to the end of
                // the table.
                t.setString("T", QStringLiteral("изменено"));
            }
        }
        t.post();
        EXPECT_EQ(t.recordCount(), total);
    }
    const qint64 headerLength = 32 + 2 * 32 + 1;
    // The header takes 97 bytes and a record 32, so the file has 97 + 640000 + 1 = 640098 bytes,
    // with no gap or overlap between blocks.
    EXPECT_EQ(QFileInfo(path).size(), headerLength + total * (1 + 6 + 25) + 1);
    DbfTable t;
    t.open(path);
    EXPECT_EQ(t.recordCount(), total);
    t.last();
    EXPECT_EQ(t.asInteger("N"), total);
    // T is blank in the other records, so the hit must be the one that was edited.
    ASSERT_TRUE(t.locate("T", {QStringLiteral("изменено")}));
    EXPECT_EQ(t.recNo(), 9000);
    int n = 0;
    // Numbers equal to the record order show that no record was lost, repeated or moved by the
    // edit.
    for (t.first(); !t.eof(); t.next())
        EXPECT_EQ(t.asInteger("N"), ++n);
    EXPECT_EQ(n, total);
}
