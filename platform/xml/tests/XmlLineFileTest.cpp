// The escaping rule and the line file: bytes, line ends, a stopped write and
// characters the code page lacks.
#include "platform/xml/XmlLineFile.h"
#include "platform/xml/XmlText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::xml;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(XmlText, EscapesOnlyTheThreeCharacters)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"A&B <C>", "A&amp;B &lt;C&gt;"},
        {"\"quoted\" it's", "\"quoted\" it's"},
        {"Иванов & сын", "Иванов &amp; сын"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XmlText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(XmlElementLine(QStringLiteral("FAM"), QStringLiteral("<1 года")),
              QStringLiteral("<FAM>&lt;1 года</FAM>"));
}

TEST(XmlLineFile, WritesCodePageLinesWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xml"));
    QString error;
    ASSERT_TRUE(SaveXmlLines({QStringLiteral("<FAM>Ёж</FAM>"), QString()}, path, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("<FAM>\xa8\xe6</FAM>\r\n\r\n"));

    ASSERT_TRUE(SaveXmlLines({QStringLiteral("<FAM>Ёж</FAM>")}, path, &error, XmlEncoding::Utf8));
    EXPECT_EQ(readAll(path), QByteArray("<FAM>\xd0\x81\xd0\xb6</FAM>\r\n"));

    // A character 1251 lacks (and one outside the basic plane) becomes a
    // character reference; the rest of the line stays in the code page.
    ASSERT_TRUE(SaveXmlLines({QStringLiteral("<N>Я") + QChar(0x4e2d) + QString::fromUcs4(U"\U0001F600", 1)
                              + QStringLiteral("</N>")},
                             path, &error));
    EXPECT_EQ(readAll(path), QByteArray("<N>\xdf&#20013;&#128512;</N>\r\n"));
}

TEST(XmlLineFile, ManyLinesCrossTheWriteBufferWhole)
{
    // Over a megabyte of lines, some of them with a character reference, so
    // the gathered lines are written in several pieces.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QStringList lines;
    QByteArray expected;
    for (int i = 0; i < 40000; ++i) {
        const bool odd = i % 997 == 0;
        lines << QStringLiteral("<FAM>Иванов%1%2</FAM>").arg(i).arg(odd ? QStringLiteral("√") : QString());
        expected += "<FAM>\xC8\xE2\xE0\xED\xEE\xE2" + QByteArray::number(i) + (odd ? "&#8730;" : "") + "</FAM>\r\n";
    }
    QString error;
    ASSERT_TRUE(SaveXmlLines(lines, path, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), expected);
}

TEST(XmlLineFile, StoppedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xml"));
    {
        XmlLineWriter writer(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.WriteLine(QStringLiteral("<A>1</A>")));
    }
    EXPECT_FALSE(QFile::exists(path));

    QString error;
    ASSERT_TRUE(SaveXmlLines({QStringLiteral("old")}, path, &error));
    {
        XmlLineWriter writer(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.WriteLine(QStringLiteral("new")));
    }
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.xml")});

    EXPECT_FALSE(SaveXmlLines({QStringLiteral("x")}, dir.filePath(QStringLiteral("no/such/dir/r.xml")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(XmlLineFile, ReadsLinesOfAnyEnd)
{
    QTemporaryDir dir;
    QList<QByteArray> lines;
    QString error;
    QFile mixed(dir.filePath(QStringLiteral("m.xml")));
    ASSERT_TRUE(mixed.open(QIODevice::WriteOnly));
    mixed.write("a\r\nb\nc\rd\r\n");
    mixed.close();
    ASSERT_TRUE(LoadByteLines(mixed.fileName(), &lines, &error));
    EXPECT_EQ(lines, (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_FALSE(LoadByteLines(dir.filePath(QStringLiteral("none.xml")), &lines, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
