// The package rules without a database: the key of a clinic's row, the
// address line, the member files, and the data packet both ways.
#include "exchange/ExchangePackages.h"
#include "platform/db/DataPacket.h"
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

using namespace exchange;
using platform::db::DataPacket;
using platform::db::Numeric;

// A new key is the clinic code followed by the stored key, which fills at least six digits: 215
// and 17 give 215000017, while the seven digits of 1234567 after code 3 give 31234567. A result
// beyond the int range throws, as 2151000000 does for 215 and 1000000. A key of eight digits gives
// no key and does not throw.
TEST(RekeyRegisterIdTest, KeysOfClinics)
{
    struct Case
    {
        int code, key;
        // Empty means that no key can be made. It is compared only when overflow is false, since a
        // throwing call returns nothing.
        std::optional<int> expected;
        bool overflow;
    };
    const Case cases[] = {
        {215, 17, 215000017, false},
        {215, 999999, 215999999, false},
        {215, 1000000, std::nullopt, true},
        {215, 10000000, std::nullopt, false},
        {3, 1234567, 31234567, false},
        {214, 7483647, std::nullopt, false}, // exactly 2147483647 counts as no key
        {2147, 500000, std::nullopt, true},
        {99990099, 17, std::nullopt, true}, // a collecting database's own code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(c.code).arg(c.key).toStdString());
        if (c.overflow) {
            EXPECT_THROW(RekeyRegisterId(c.code, c.key), KeyOverflow);
        } else {
            EXPECT_EQ(RekeyRegisterId(c.code, c.key), c.expected);
        }
    }
    // EXPECT_THROW does not hand over the exception, so the call is repeated to look at it. It is
    // caught as std::exception to show that ErrorKindName finds the kind through the base class.
    try {
        RekeyRegisterId(215, 1000000);
    } catch (const std::exception &e) {
        EXPECT_EQ(ErrorKindName(e), QStringLiteral("EIntOverflow"));
    }
}

TEST(AddressLineTest, StreetHouseBuildingFlat)
{
    // The space after the street name is trimmed, or the line would read "Ленина , 12/А, 5".
    EXPECT_EQ(AddressLine(QStringLiteral("Ленина "), QStringLiteral("12"), QStringLiteral("А"), QStringLiteral("5")),
              QStringLiteral("Ленина, 12/А, 5"));
    // Each part depends on the one before it: without a street the whole line is empty, and
    // without a house the flat is dropped too. A missing building only takes its slash away.
    EXPECT_EQ(AddressLine({}, QStringLiteral("12"), QStringLiteral("А"), QStringLiteral("5")), QString());
    EXPECT_EQ(AddressLine(QStringLiteral("Ленина"), {}, {}, QStringLiteral("5")), QStringLiteral("Ленина"));
    EXPECT_EQ(AddressLine(QStringLiteral("Ленина"), QStringLiteral("12"), {}, QStringLiteral("5")),
              QStringLiteral("Ленина, 12, 5"));
}

TEST(MemberFilesTest, KindsAndCaseBlindLookUp)
{
    EXPECT_EQ(MemberNames(PackageKind::Hypertension).size(), 10);
    EXPECT_EQ(MemberNames(PackageKind::Stroke).size(), 11);
    EXPECT_EQ(MemberNames(PackageKind::Pregnancy).size(), 8);
    EXPECT_EQ(MemberNames(PackageKind::SkinVenereal).size(), 11);
    // The kind's short name appears both as the folder and as the start of the file name, with the
    // clinic code after it.
    EXPECT_EQ(ArchivePath(QStringLiteral("/p"), PackageKind::Hypertension, 215), QStringLiteral("/p/AG/AG215.ZIP"));

    QTemporaryDir dir;
    // visit.xml is in lower case to show that deletion ignores case, and OTHER.XML is no member of
    // the package, so it has to survive.
    for (const char *name : {"PATIENT.XML", "visit.xml", "OTHER.XML"}) {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(MemberFile(dir.path(), QStringLiteral("PATIENT")), QDir(dir.path()).filePath(QStringLiteral("PATIENT.XML")));
    DeleteMemberFiles(dir.path(), PackageKind::Hypertension);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("OTHER.XML")});
}

TEST(DataPacketTest, EveryRegisterTypeRoundTrips)
{
    DataPacket p;
    // One column for each type the packet knows here. Width matters for the string, Decimals for
    // the fixed number, and the subtype tells binary from text, as both are stored as bin.hex.
    p.Fields = {{QStringLiteral("NAME"), QStringLiteral("string"), 30},
                {QStringLiteral("BORN"), QStringLiteral("date")},
                {QStringLiteral("AT"), QStringLiteral("time")},
                {QStringLiteral("STAMP"), QStringLiteral("dateTime")},
                {QStringLiteral("SUM"), QStringLiteral("fixed"), 0, 2},
                {QStringLiteral("N"), QStringLiteral("i4")},
                {QStringLiteral("PIC"), QStringLiteral("bin.hex"), 0, 0, QStringLiteral("Binary")},
                {QStringLiteral("NOTE"), QStringLiteral("bin.hex"), 0, 0, QStringLiteral("Text")}};
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The six bytes also hold 0xff and characters that XML reserves.
    const QByteArray blob("\x00\x01\xff<&\"", 6);
    p.Rows << QVector<QVariant>{QStringLiteral("Пётр \"Ёж\" <&>"), QDate(2024, 2, 29), QTime(13, 5, 7, 250),
                                QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)),
                                QVariant::fromValue(Numeric(-1234567890123456LL, 2)), 42, blob,
                                QStringLiteral("строка 1\r\nстрока 2")}
           << QVector<QVariant>(8); // every column null

    const QByteArray xml = platform::db::WriteDataPacket(p);
    EXPECT_FALSE(xml.contains("encoding")) << "the plain variant declares no encoding";
    // The text is in code page 1251 although the header does not say so, so a reader has to know
    // the encoding beforehand. A standard XML parser would take such a file for UTF-8.
    EXPECT_TRUE(xml.contains(platform::text::toCp1251Lossy(QStringLiteral("Пётр")))) << "text in code page 1251";

    const DataPacket back = platform::db::ReadDataPacket(xml);
    ASSERT_EQ(back.Fields.size(), 8);
    EXPECT_EQ(back.Fields.at(0).Width, 30);
    EXPECT_EQ(back.Fields.at(4).Decimals, 2);
    ASSERT_EQ(back.Rows.size(), 2);
    const QVector<QVariant> &r = back.Rows.at(0);
    EXPECT_EQ(r.at(0).toString(), QStringLiteral("Пётр \"Ёж\" <&>"));
    EXPECT_EQ(r.at(1).toDate(), QDate(2024, 2, 29));
    // The 250 milliseconds must survive as well as the seconds.
    EXPECT_EQ(r.at(2).toTime(), QTime(13, 5, 7, 250));
    EXPECT_EQ(r.at(3).toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    // Sixteen digits with two decimals are compared as Numeric, so a detour through a rounded
    // floating-point value would show.
    EXPECT_EQ(r.at(4).value<Numeric>(), Numeric(-1234567890123456LL, 2));
    EXPECT_EQ(r.at(5).toInt(), 42);
    EXPECT_EQ(r.at(6).toByteArray(), blob);
    // The line break has to come back as CR LF; XML parsers turn a raw one into a single LF.
    EXPECT_EQ(r.at(7).toString(), QStringLiteral("строка 1\r\nстрока 2"));
    // A null must stay null in all eight types and not turn into an empty string, a zero or an
    // empty blob.
    for (const QVariant &v : back.Rows.at(1))
        EXPECT_TRUE(v.isNull());
}

TEST(DataPacketTest, DamagedPacketsGiveRussianErrors)
{
    // The common start of the packets, left open inside FIELDS so that each case adds its own
    // fields and closes the elements itself.
    const QByteArray head = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    const struct
    {
        const char *what;
        // Each packet has one kind of damage: the date 20241345 has month 13 and day 45, and 1e400
        // exceeds the range of a double. The entity case would expand to only 40 characters and is
        // refused all the same.
        QByteArray xml;
    } cases[] = {
        {"not XML", "PK\x03\x04garbage"},
        {"another document", "<html/>"},
        {"no fields", head + "</FIELDS></METADATA><ROWDATA/></DATAPACKET>"},
        {"a bad date", head + "<FIELD attrname=\"D\" fieldtype=\"date\"/></FIELDS></METADATA><ROWDATA><ROW D=\"20241345\"/>"
                            "</ROWDATA></DATAPACKET>"},
        {"a bad number", head + "<FIELD attrname=\"N\" fieldtype=\"fixed\" DECIMALS=\"2\"/></FIELDS></METADATA>"
                              "<ROWDATA><ROW N=\"1e400\"/></ROWDATA></DATAPACKET>"},
        {"a doubled field", head + "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"N\" fieldtype=\"i4\"/>"
                                 "</FIELDS></METADATA></DATAPACKET>"},
        {"entities", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                     "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"S\" fieldtype=\"string\"/></FIELDS></METADATA>"
                     "<ROWDATA><ROW S=\"&b;\"/></ROWDATA></DATAPACKET>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            platform::db::ReadDataPacket(c.xml);
            // Reached only when the damaged packet was read without an error. An exception of
            // another type is not caught below and fails the test as well.
            ADD_FAILURE() << "read";
        } catch (const platform::db::Error &e) {
            // All kinds of damage are reported under the same kind name, so callers can tell them
            // apart only by the message.
            EXPECT_EQ(e.kindName(), QStringLiteral("EInOutError"));
            // Asks for at least one Cyrillic letter, which checks the language of the message
            // without fixing its wording.
            EXPECT_TRUE(e.message().contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << e.message().toStdString();
        }
    }
}
