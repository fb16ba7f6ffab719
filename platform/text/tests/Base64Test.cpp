/*
 * Checks the Base64 encoder against the standard's short vectors, then against Qt's own encoder
 * for sizes around multiples of 510 bytes.
 */
#include "platform/text/Base64.h"

#include <gtest/gtest.h>

using platform::text::Base64EncodeString;

TEST(Base64Test, EncodesTheStandardVectorsWithTheirFill)
{
    const struct { const char *in; const char *out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Base64EncodeString(QByteArray(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(Base64Test, HighBytesAndBlocksAcrossTheReadSizeMatchQt)
{
    // 510 is one full block; 511 puts a lone byte in a second block.
    for (int size : {509, 510, 511, 512, 1020, 1531}) {
        QByteArray bytes(size, '\0');
        // 37 is odd, so the pattern passes through all 256 byte values before it repeats.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 37 + 11) & 0xFF);
        const QString text = Base64EncodeString(bytes);
        EXPECT_EQ(text, QString::fromLatin1(bytes.toBase64())) << size;
        if (size == 511) {
            // 511 bytes are 170 groups of three and one byte over: 171 * 4 = 684 characters.
            EXPECT_EQ(text.size(), 684);
            EXPECT_TRUE(text.endsWith(QStringLiteral("==")));
        }
    }
}
