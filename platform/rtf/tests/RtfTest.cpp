/*
 * Tests the RTF code in both directions. One test builds a document, writes it, reads it into a
 * second document and compares text and formats; the others read hand-written RTF and check the
 * text or fonts that result. The font test also writes its document back and searches the bytes
 * for font names. Formats are looked up by finding a word in the plain text and asking charAt for
 * that position.
 */
#include "platform/rtf/Rtf.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace platform::rtf;

namespace {

// Format of the character at `position`, counted from 0. A cursor's charFormat describes the
// character before it, hence the + 1: for "C105" at position 7 the cursor stands at 8 and reports
// the format of the "C". The const_cast is there because QTextCursor takes a non-const document;
// nothing is changed through it.
QTextCharFormat charAt(const QTextDocument &doc, int position)
{
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(position + 1);
    return c.charFormat();
}

} // namespace

TEST(Rtf, WhatTheWindowSetsComesBack)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain;
    c.insertText(QStringLiteral("Ячейка "), plain);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    c.insertText(QStringLiteral("C105"), bold);
    QTextCharFormat styled;
    styled.setFontItalic(true);
    styled.setFontUnderline(true);
    styled.setFontFamilies({QStringLiteral("Courier New")});
    // Braces and the backslash are RTF's own syntax, so this run comes back whole only if the
    // writer escapes them.
    c.insertText(QStringLiteral(" {x}\\"), styled);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setLeftMargin(18);
    centred.setTextIndent(9);
    c.insertBlock(centred);
    c.insertText(QStringLiteral("Итого"), plain);
    // An explicit default format, because insertBlock without one would carry the centring and
    // margins over to the list paragraph.
    c.insertBlock(QTextBlockFormat());
    c.createList(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("пункт"), plain);

    const QByteArray rtf = write(doc);
    ASSERT_TRUE(isRtf(rtf));
    QTextDocument back;
    read(rtf, back);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    const int boldAt = int(back.toPlainText().indexOf(QStringLiteral("C105")));
    EXPECT_EQ(charAt(back, boldAt).fontWeight(), QFont::Bold);
    EXPECT_EQ(charAt(back, boldAt).fontPointSize(), 14);
    // The run before the bold one must stay plain, so bold may not spread backwards.
    EXPECT_NE(charAt(back, 0).fontWeight(), QFont::Bold);
    const int italicAt = int(back.toPlainText().indexOf(QStringLiteral("{x}")));
    EXPECT_TRUE(charAt(back, italicAt).fontItalic());
    EXPECT_TRUE(charAt(back, italicAt).fontUnderline());
    // The reader puts the family to draw with first and the family the file named second.
    EXPECT_EQ(charAt(back, italicAt).fontFamilies().toStringList().value(0), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(charAt(back, italicAt).fontFamilies().toStringList().value(1), QStringLiteral("Courier New"));
    const QTextBlock second = back.begin().next();
    // The mask leaves just the horizontal part of the alignment flags for the comparison.
    EXPECT_EQ(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(second.blockFormat().leftMargin(), 18);
    EXPECT_EQ(second.blockFormat().textIndent(), 9);
    // An ASSERT, since the next line dereferences the list.
    ASSERT_TRUE(second.next().textList());
    EXPECT_EQ(second.next().textList()->format().style(), QTextListFormat::ListDisc);
}

// A protocol names Windows fonts; it is laid out and printed in their
// metric twins, as the sheets and grids are, and saved naming them still.
TEST(Rtf, TheFontsAFileNamesAreItsMetricTwinsAndKeepTheirNames)
{
    // The body reads "serif sans other", one group and one font per word, so each word can be
    // found by name and its font checked. The size \fs24 is in half-points, that is 12 pt.
    const QByteArray protocol = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Times New Roman;}"
                                "{\\f1\\fcharset204 Arial;}{\\f2\\fcharset204 Tahoma;}}"
                                "\\pard{\\f0\\fs24 serif }{\\f1 sans }{\\f2 other}}";
    QTextDocument doc;
    read(protocol, doc);
    const QString text = doc.toPlainText();
    const struct
    {
        const char *word;
        const char *drawn;  // the family the document is drawn in; none: as asked
        const char *named;
    } cases[] = {{"serif", "Liberation Serif", "Times New Roman"},
                 {"sans", "Liberation Sans", "Arial"},
                 {"other", nullptr, "Tahoma"}};
    const QByteArray back = write(doc);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        const QFont font = charAt(doc, int(text.indexOf(QLatin1String(c.word)))).font();
        if (c.drawn) {
            EXPECT_EQ(font.families().value(0), QString::fromLatin1(c.drawn));
            // The machine has the twins (the set-up installs them).
            EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.drawn));
        } else {
            // A font without a twin keeps exactly the one family the file gave.
            EXPECT_EQ(font.families(), QStringList{QString::fromLatin1(c.named)});
        }
        // The leading space and the closing ";}" tie the match to a font table entry, not to body
        // text.
        EXPECT_TRUE(back.contains(QByteArray(" ") + c.named + ";}")) << back.constData();
    }
    EXPECT_FALSE(back.contains("Liberation")) << back.constData();
}

TEST(Rtf, ForeignFilesGiveTheirTextAndDamageStopsQuietly)
{
    struct Case { const char *name; QByteArray data; QString text; };
    const Case cases[] = {
        {"unknown words keep their text", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}"
                                          "\\viewkind4\\uc1\\pard\\lang1049\\f0 one\\par two\\highlight2  three}",
         QStringLiteral("one\ntwo three")},
        {"star destinations are skipped", "{\\rtf1{\\*\\generator Foo;}{\\*\\unknown hidden}shown}",
         QStringLiteral("shown")},
        {"code page and unicode", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\u1080?\\uc0\\u1074 }",
         QStringLiteral("Прив")},
        {"truncated file keeps what came", "{\\rtf1\\ansi {\\b bold text", QStringLiteral("bold text")},
        {"truncated escape", "{\\rtf1 ok\\'4", QStringLiteral("ok")},
        {"plain text is code page 1251", QByteArray("\xcf\xf0\xee\xf2\xee\xea\xee\xeb"), QStringLiteral("Протокол")},
        {"unbalanced closing braces", "{\\rtf1 a}}}}b", QStringLiteral("ab")},
        {"huge binary count", "{\\rtf1 x\\bin999999999 yz}", QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        read(c.data, doc);
        EXPECT_EQ(doc.toPlainText(), c.text) << c.name;
    }
    // Deep nesting is bounded.
    QTextDocument deep;
    // None of the 100000 groups is closed, yet the text in the innermost one must still arrive.
    read("{\\rtf1 " + QByteArray(100000, '{') + "x", deep);
    EXPECT_EQ(deep.toPlainText(), QStringLiteral("x"));
}
