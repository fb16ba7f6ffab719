// The XSLT transformation into rows: fields from attributes and elements, a
// broken or hostile document or stylesheet refused with a message, and a
// stylesheet that tries to read a file, or bring one in, stopped.
#include "platform/xml/XmlTransform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace platform::xml;

namespace {

const QByteArray kStylesheet = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/">
    <ROWS><xsl:for-each select="//person">
      <ROW FIRSTNAME="{fam}"><NAME><xsl:value-of select="im"/></NAME></ROW>
    </xsl:for-each></ROWS>
  </xsl:template>
</xsl:stylesheet>)";

TEST(XmlTransform, RowsCarryAttributesAndElementsInOrder)
{
    const QByteArray answer = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                              "<answer><person><fam>\xc8\xc2\xc0\xcd\xce\xc2</fam><im>&lt;\xc8&gt;</im></person>"
                              "<person><fam>B</fam></person></answer>";
    QString error;
    const auto rows = TransformToRows(answer, kStylesheet, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 2);
    const XmlRow first{{"FIRSTNAME", QStringLiteral("ИВАНОВ")}, {"NAME", QStringLiteral("<И>")}};
    EXPECT_EQ(rows->at(0), first);
    EXPECT_EQ(rows->at(1).value(1).second, QString());
}

TEST(XmlTransform, RefusesBrokenOrHostileInput)
{
    const struct
    {
        const char *document;
        const char *stylesheet;
    } cases[] = {
        {"<answer><person>", kStylesheet.constData()},
        {"", kStylesheet.constData()},
        {"<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><answer>&x;</answer>", kStylesheet.constData()},
        {"<answer/>", "<notxslt/>"},
        {"<answer/>", "<xsl:stylesheet"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(TransformToRows(QByteArray(c.document), QByteArray(c.stylesheet), &error)) << c.document;
        EXPECT_FALSE(error.isEmpty()) << c.document;
    }
}

TEST(XmlTransform, StylesheetMayNotReadFiles)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.xml"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<s>hidden</s>");
    f.close();
    const QByteArray style = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
      <xsl:template match="/"><R><ROW V="{document(')" + secret.toUtf8() + R"(')/s}"/></R></xsl:template>
    </xsl:stylesheet>)";
    QString error;
    const auto rows = TransformToRows("<a/>", style, &error);
    if (rows) {
        ASSERT_EQ(rows->size(), 1);
        EXPECT_NE(rows->at(0).value(0).second, QStringLiteral("hidden"));
    } else {
        EXPECT_FALSE(error.isEmpty());
    }
}

// A stylesheet that imports or includes another (a local file, by path or
// by URL) is refused before libxslt would load it.
TEST(XmlTransform, StylesheetMayNotImportOrIncludeFiles)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.xsl"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
      <xsl:template match="/"><R><ROW V="from the other file"/></R></xsl:template>
    </xsl:stylesheet>)");
    f.close();
    const QByteArray url = QUrl::fromLocalFile(other).toEncoded();
    const struct
    {
        const char *element;
        QByteArray href;
    } cases[] = {{"import", other.toUtf8()}, {"include", other.toUtf8()}, {"import", url}, {"include", url}};
    for (const auto &c : cases) {
        const QByteArray style = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
          <xsl:)" + QByteArray(c.element) + R"( href=")" + c.href + R"("/>
        </xsl:stylesheet>)";
        QString error;
        const auto rows = TransformToRows("<a/>", style, &error);
        EXPECT_FALSE(rows) << c.element << ' ' << c.href.constData();
        EXPECT_TRUE(error.contains(QStringLiteral("xsl:import"))) << error.toStdString();
    }
}

} // namespace
