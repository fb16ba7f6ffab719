// The well-formedness check: good and broken documents, hostile DTDs, and a
// file of the line writer with characters the code page lacks.
#include "platform/xml/XmlCheck.h"
#include "platform/xml/XmlLineFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::xml;

namespace {

TEST(XmlCheck, TellsWellFormedFromBroken)
{
    const struct
    {
        const char *doc;
        bool ok;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<A>\r\n<B>\xdf &amp; &lt;</B>\r\n\r\n</A>\r\n", true},
        {"<A><B>x</A>", false},
        {"<A>a & b</A>", false},
        {"<A>&unknown;</A>", false},
        {"<A></A><B></B>", false},
        {"", false},
        {"\xff\xfe\x00<", false},
        // A DTD of the document's own is refused, whatever it declares.
        {"<!DOCTYPE A [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><A>&b;</A>", false},
        {"<!DOCTYPE A SYSTEM \"http://127.0.0.1:9/x.dtd\"><A/>", false},
        {"<!DOCTYPE A [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><A>&x;</A>", false},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(IsWellFormedXml(QByteArray(c.doc), &error), c.ok) << c.doc;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.doc;
    }
}

TEST(XmlCheck, WriterFileWithCharacterReferencesPasses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xml"));
    QString error;
    ASSERT_TRUE(SaveXmlLines({QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"),
                              QStringLiteral("<ZL_LIST>"),
                              QStringLiteral("<FAM>Ли") + QChar(0x4e2d) + QStringLiteral(" &amp; Ёж</FAM>"), QString(),
                              QStringLiteral("</ZL_LIST>")},
                             path, &error))
        << error.toStdString();
    EXPECT_TRUE(IsWellFormedXmlFile(path, &error)) << error.toStdString();
    EXPECT_FALSE(IsWellFormedXmlFile(dir.filePath(QStringLiteral("none.xml")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть файл")));
}

} // namespace
