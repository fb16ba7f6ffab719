/*
 * Checks the conversions between text and code pages 1251 and 866, byte by byte and on whole
 * strings. A helper walks the byte values and hands back those a page leaves undefined. The later
 * tests compare the strict, appending and lossy forms, which differ in what happens to a character
 * the page lacks: an empty result with an error, an untouched buffer, or a question mark.
 */
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>
#include <vector>

using namespace platform::text;

namespace {

// Every byte 1..255 that the code page defines decodes to one character and
// encodes back to itself; returns the bytes it leaves undefined.
std::vector<int> undefinedBytes(CodePage cp)
{
    std::vector<int> undefined;
    for (int b = 1; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        bool ok = false;
        const QString s = decode(cp, byte, &ok);
        if (!ok) {
            // An undefined byte still yields one replacement character, so a caller that ignores
            // the flag sees a mark instead of a gap.
            EXPECT_EQ(s, QString(QChar(0xFFFD))) << b;
            undefined.push_back(b);
            continue;
        }
        EXPECT_EQ(s.size(), 1) << b;
        bool back = false;
        EXPECT_EQ(encode(cp, s, &back), byte) << b;
        EXPECT_TRUE(back) << b;
    }
    return undefined;
}

} // namespace

TEST(CodePage, Cp1251EveryDefinedByteRoundTrips)
{
    EXPECT_EQ(undefinedBytes(CodePage::Cp1251), std::vector<int>{0x98});
    const QString all = fromCp1251(QByteArray("\xA8\xB8\xB9\xC0\xFF", 5));
    EXPECT_EQ(all, QStringLiteral("Ёё№Ая"));
}

TEST(CodePage, Cp866EveryByteRoundTrips)
{
    EXPECT_TRUE(undefinedBytes(CodePage::Cp866).empty());
    EXPECT_EQ(toCp866(QStringLiteral("Ё№")), QByteArray("\xF0\xFC", 2));
    EXPECT_EQ(fromCp866(QByteArray("\xF0\xFC\x80\xEF", 4)), QStringLiteral("Ё№Ая"));
}

// Every byte of both code pages (0x98 is not in 1251), after text already
// in the buffer: the same UTF-8 as decoding and converting.
TEST(CodePage, Utf8AppendedStraightFromTheBytesIsTheDecodedTextsUtf8)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    for (const CodePage cp : {CodePage::Cp1251, CodePage::Cp866}) {
        for (const QByteArray &bytes : {all, QByteArray("\xC0\xE1 \x98"), QByteArray()}) {
            // The buffer starts non-empty to show that the bytes go after its text; the empty
            // input must leave just "ab".
            std::string out = "ab";
            appendUtf8(cp, bytes, out);
            EXPECT_EQ(QByteArray::fromStdString(out), "ab" + decode(cp, bytes).toUtf8());
        }
    }
}

TEST(CodePage, NulAndLongTextAreByteExact)
{
    // One byte per character gives 1 + 1 + 10000 = 10002, which also shows that the NUL does not
    // end the text.
    const QString text = QStringLiteral("а") + QChar(0) + QStringLiteral("б").repeated(10000);
    const QByteArray bytes = toCp1251(text);
    ASSERT_EQ(bytes.size(), 10002);
    EXPECT_EQ(bytes[1], '\0');
    EXPECT_EQ(fromCp1251(bytes), text);
}

TEST(CodePage, CharacterTheCodePageLacksIsAnError)
{
    struct Case { CodePage cp; QString text; QString bad; };
    const Case cases[] = {
        {CodePage::Cp866, QStringLiteral("Цена 5€"), QStringLiteral("€")},   // in 1251, not in 866
        {CodePage::Cp1251, QStringLiteral("√x"), QStringLiteral("√")},       // in 866, not in 1251
        {CodePage::Cp1251, QStringLiteral("ok 😀"), QStringLiteral("😀")},    // outside the BMP
    };
    for (const Case &c : cases) {
        // Starts true, so the check below passes only if encode itself clears it.
        bool ok = true;
        QString error;
        EXPECT_TRUE(encode(c.cp, c.text, &ok, &error).isEmpty()) << c.text.toStdString();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains(c.bad)) << error.toStdString();
        EXPECT_FALSE(canEncode(c.cp, c.text));
    }
    EXPECT_TRUE(canEncode(CodePage::Cp1251, QStringLiteral("Цена 5€")));
}

TEST(CodePage, AppendingKeepsTheBufferOnAMissingCharacter)
{
    QByteArray out("<A>");
    EXPECT_TRUE(appendEncoded(CodePage::Cp1251, QStringLiteral("Ёж"), out));
    // "ж" fits the page and "√" does not, so the failure comes after a good character, which must
    // not stay in the buffer.
    EXPECT_FALSE(appendEncoded(CodePage::Cp1251, QStringLiteral("ж√ж"), out));
    EXPECT_FALSE(appendEncoded(CodePage::Cp866, QStringLiteral("5€"), out));
    EXPECT_TRUE(appendEncoded(CodePage::Cp866, QStringLiteral("Ё"), out));
    EXPECT_EQ(out, QByteArray("<A>\xA8\xE6\xF0"));
}

TEST(CodePage, LossyFormMarksEachMissingCharacterOnce)
{
    // The emoji is two QChars, a surrogate pair, yet has to give a single question mark.
    EXPECT_EQ(toCp1251Lossy(QStringLiteral("а😀б√в")), QByteArray("\xE0?\xE1?\xE2"));
    EXPECT_EQ(toCp866Lossy(QStringLiteral("€€")), QByteArray("??"));
}
