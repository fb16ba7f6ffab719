// The month's registry number in ACC4 and the registry file names.
#include "registries/RegistryNaming.h"

#include <gtest/gtest.h>

using namespace registries;

namespace {

// The stored value is a 9, two digits of month and two of number, so 90512 is number 12 of May.
// The same month counts on to 90513; another month, or no stored value, starts again at 1.
TEST(RegistryNaming, NextNumberFollowsTheMonth)
{
    const struct
    {
        std::optional<qint64> acc4;
        int month;
        int number;
        int stored;
    } cases[] = {
        {std::nullopt, 5, 1, 90501},
        {std::nullopt, 12, 1, 91201},
        {90512, 5, 13, 90513},
        {90512, 6, 1, 90601},
        {90599, 5, 1, 90501},   // after 99 comes 1
        {91203, 12, 4, 91204},
        {91203, 1, 1, 90101},   // December's number does not run on into January
    };
    for (const auto &c : cases) {
        const RegistryNumber r = NextRegistryNumber(c.acc4, c.month);
        EXPECT_EQ(r.number, c.number) << c.acc4.value_or(-1) << " month " << c.month;
        EXPECT_EQ(r.acc4, c.stored) << c.acc4.value_or(-1) << " month " << c.month;
    }
}

TEST(RegistryNaming, FileNames)
{
    // The name joins the kind, clinic and insurer codes, then year, month and number: 0173 and 05,
    // then 24, 05 and 03. The day is not used.
    EXPECT_EQ(RegistryDbfName(QStringLiteral("a061"), ClinicCode4(0, 173), InsurerCode2(QStringLiteral("5")),
                               QDate(2024, 5, 31), 3),
              QStringLiteral("a061_017305_240503.DBF"));
    // A non-zero first code wins over the second, so 172 names the clinic and 9 is ignored.
    EXPECT_EQ(RegistryDbfName(QStringLiteral("a061"), ClinicCode4(172, 9), InsurerCode2(QStringLiteral("12")),
                               QDate(2024, 12, 31), 3),
              QStringLiteral("a061_017212_241203.DBF"));
    EXPECT_EQ(ClinicCode4(0, 7), QStringLiteral("0007"));
    EXPECT_EQ(ClinicCode4(12345, 7), QStringLiteral("12345"));
    EXPECT_EQ(InsurerCode2(QString()), QStringLiteral("00"));
    EXPECT_EQ(InsurerCode2(QStringLiteral("5")), QStringLiteral("05"));
    EXPECT_EQ(InsurerCode2(QStringLiteral("123")), QStringLiteral("123"));
    // V or M, the clinic, two digits of month, then the number without padding: 0173, 05, 3 and
    // 0173, 11, 12.
    EXPECT_EQ(PreviewFileName(false, 173, QDate(2024, 5, 31), 3), QStringLiteral("V0173053.DBF"));
    EXPECT_EQ(PreviewFileName(true, 173, QDate(2024, 11, 30), 12), QStringLiteral("M01731112.DBF"));
}

// The code becomes part of a file name, so path separators must be refused. Outer blanks are
// tolerated, an inner one is not; the last refused entry is a Cyrillic letter in UTF-8.
TEST(RegistryNaming, OnlyDigitsNameAFile)
{
    for (const char *usable : {"", "  ", "5", "12", " 34 "})
        EXPECT_TRUE(InsurerCodeUsable(QString::fromLatin1(usable))) << usable;
    for (const char *refused : {"../x", "x", "1/2", "5a", "1 2", "\xd0\x90"})
        EXPECT_FALSE(InsurerCodeUsable(QString::fromUtf8(refused))) << refused;
}

TEST(RegistryNaming, FoldersKeepATrailingSeparator)
{
    EXPECT_EQ(RegistryOutputFolder(QStringLiteral("/data/reestr")), QStringLiteral("/data/reestr/"));
    EXPECT_EQ(RegistryOutputFolder(QStringLiteral(" /data/reestr/ ")), QStringLiteral("/data/reestr/"));
    // For a blank setting only the trailing slash is fixed here, not which folder is chosen.
    EXPECT_TRUE(RegistryOutputFolder(QStringLiteral("   ")).endsWith(QLatin1Char('/')));
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QStringLiteral("b.DBF")), QStringLiteral("/a/b.DBF"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a/"), QStringLiteral("b.DBF")), QStringLiteral("/a/b.DBF"));
}

} // namespace
