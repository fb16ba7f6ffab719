/*
 * Checks the byte scrambler at three levels: the raw byte routines, the marked hex form used for
 * settings, and the key that both take. The byte tests compare the two directions with each other
 * and with results worked out by hand, so an error made the same way in both directions still
 * shows. The setting tests fix what unconvertible or unreadable text gives. The last test changes
 * the process environment and clears the variable again before it ends.
 */
#include "core/Scrambler.h"

#include <gtest/gtest.h>

namespace {

// Yields 256 bytes per repeat, so 3 gives 768, with zero bytes inside that a null-terminated copy
// would cut off.
QByteArray allBytes(int repeat)
{
    QByteArray b;
    for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(static_cast<char>(i));
    return b;
}

TEST(Scrambler, RoundTripsEveryByteValueWithoutLengthLimit)
{
    const ScramblerKey key;
    for (int repeat : {1, 3}) {
        const QByteArray plain = allBytes(repeat);
        QByteArray scrambled, back;
        ObfuscateText(plain, key.startKey, key.multiplier, scrambled, key.addend);
        EXPECT_EQ(scrambled.size(), plain.size());
        EXPECT_NE(scrambled, plain);
        DeobfuscateText(scrambled, key.startKey, key.multiplier, back, key.addend);
        EXPECT_EQ(back, plain) << "length " << plain.size();
    }
}

TEST(Scrambler, FollowsTheRunningKeyRule)
{
    // out = B xor hi(K); K = (scrambled + K) * mult + add, all mod 2^16.
    // K0 = 0x1234: 'A' ^ 0x12 = 0x53; K1 = (0x53 + 0x1234) * 3 + 5 = 0x379A;
    // 'B' ^ 0x37 = 0x75.
    QByteArray out;
    ObfuscateText("AB", 0x1234, 3, out, 5);
    EXPECT_EQ(out, QByteArray("\x53\x75"));
    // The largest key: (C + K) * multiplier leaves 32 bits; only the low 16
    // count. K0 = 0xFFFF: 0xFF ^ 0xFF = 0x00; K1 = (0 + 0xFFFF) * 0xFFFF +
    // 0xFFFF = 0xFFFF0000 -> 0x0000; 0xFF ^ 0x00 = 0xFF.
    ObfuscateText("\xFF\xFF", 0xFFFF, 0xFFFF, out, 0xFFFF);
    // The length must be given: the first expected byte is zero, so without it the literal would
    // read as empty.
    EXPECT_EQ(out, QByteArray("\x00\xFF", 2));
    QByteArray empty;
    ObfuscateText(QByteArray(), 0x1234, 3, empty, 5);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Scrambler, SettingFormIsIniSafeAndRoundTrips)
{
    const ScramblerKey key;
    const QString texts[] = {
        QStringLiteral("masterkey"),
        QStringLiteral("Пароль №1 с пробелами"),
        QString(300, QLatin1Char('x')),
    };
    for (const QString &plain : texts) {
        bool ok = false;
        const QString stored = ObfuscateSetting(plain, key, &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(stored.startsWith(kScrambledMarker));
        for (QChar c : stored.mid(kScrambledMarker.size()))
            EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(c)) << stored.toStdString();
        EXPECT_EQ(DeobfuscateSetting(stored, key), plain);
    }
    EXPECT_EQ(ObfuscateSetting(QString(), key), QString());
    EXPECT_EQ(DeobfuscateSetting(QString(), key), QString());
}

TEST(Scrambler, UnreadableStoredValuesGiveEmptyText)
{
    const ScramblerKey key;
    // In turn: no HEX: prefix, an odd number of digits, letters beyond F, and Arabic-Indic digits,
    // which Unicode counts as digits but hex does not.
    for (const char *stored : {"plain-text", "HEX:ABC", "HEX:ZZ", "HEX:٣٣"})
        EXPECT_EQ(DeobfuscateSetting(QString::fromUtf8(stored), key), QString()) << stored;
    bool ok = true;
    // Cyrillic converts in the round-trip test, so the star is what fails here. ok starts as true
    // to show that the call clears it.
    EXPECT_EQ(ObfuscateSetting(QStringLiteral("ключ★"), key, &ok), QString());
    EXPECT_FALSE(ok);
}

TEST(Scrambler, KeyComesFromTheSetting)
{
    struct Case { const char *text; bool ok; ScramblerKey key; };
    // Each part must fit 16 bits: 65535 passes, 70000 and -1 do not. Spaces around a number are
    // accepted.
    const Case cases[] = {
        {"1,2,3", true, {1, 2, 3}},
        {" 65535 , 0 ,7", true, {65535, 0, 7}},
        {"1,2", false, {}},
        {"70000,1,1", false, {}},
        {"a,b,c", false, {}},
        {"-1,2,3", false, {}},
    };
    for (const Case &c : cases) {
        ScramblerKey k;
        ASSERT_EQ(ScramblerKey::parse(QString::fromLatin1(c.text), k), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(k.startKey, c.key.startKey);
            EXPECT_EQ(k.multiplier, c.key.multiplier);
            EXPECT_EQ(k.addend, c.key.addend);
        }
    }

    qputenv("VELLOR_SCRAMBLE_KEY", "10,20,30");
    bool malformed = true;
    ScramblerKey k = ScramblerKey::fromEnvironment(&malformed);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(k.startKey, 10);
    qputenv("VELLOR_SCRAMBLE_KEY", "garbage");
    k = ScramblerKey::fromEnvironment(&malformed);
    EXPECT_TRUE(malformed);
    EXPECT_EQ(k.startKey, ScramblerKey().startKey);
    qunsetenv("VELLOR_SCRAMBLE_KEY");
    // An unset variable is not malformed, yet it gives the default key just as garbage does.
    k = ScramblerKey::fromEnvironment(&malformed);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(k.multiplier, ScramblerKey().multiplier);
}

} // namespace
