/*
 * Checks text helpers against literal tables: ICD code classification, fixed-position overwriting,
 * blank detection, repair of 866 text that was read as 1251, and an in-place list sort driven by a
 * callback. The table-driven tests loop over local structs and print the failing row, so a new
 * case is one more line. The sort test runs in sequence on one list: its objects are created,
 * sorted, compared and finally destroyed, with a counter proving the destruction.
 */
#include "core/qelCommon.h"

#include "platform/text/CodePage.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The groups do not treat spaces alike: " I10 " counts as hypertension while " S01" is no injury.
// The first letter is case-sensitive for hypertension, and codes next to a range, such as I16 or
// Z40, must fail.
TEST(IcdGroups, TestsFollowTheCodeRanges)
{
    using Test = bool (*)(const QString &);
    struct Case { const char *name; Test test; const char *code; bool expected; };
    // Cerebrovascular has a gap, with I66.9 and I69.4 inside but I67.2 and I68 outside. High cost
    // compares the whole trimmed code: E84 matches but E84.0 does not, and C92.1 matches but C92
    // does not.
    const Case cases[] = {
        {"hypertension", IsHypertensionCode, "I15.9", true},
        {"hypertension", IsHypertensionCode, " I10 ", true},
        {"hypertension", IsHypertensionCode, "I10", true},
        {"hypertension", IsHypertensionCode, "i10", false},
        {"hypertension", IsHypertensionCode, "I1", false},
        {"hypertension", IsHypertensionCode, "I16", false},
        {"hypertension", IsHypertensionCode, "", false},
        {"pregnancy", IsPregnancyCode, "O00", true},
        {"pregnancy", IsPregnancyCode, "O99.8", true},
        {"pregnancy", IsPregnancyCode, "Z32.1", true},
        {"pregnancy", IsPregnancyCode, "Z39", true},
        {"pregnancy", IsPregnancyCode, "Z40", false},
        {"pregnancy", IsPregnancyCode, "0O1", false},
        {"cerebrovascular", IsCerebrovascularCode, "I60", true},
        {"cerebrovascular", IsCerebrovascularCode, "I66.9", true},
        {"cerebrovascular", IsCerebrovascularCode, "I67.2", false},
        {"cerebrovascular", IsCerebrovascularCode, "I68", false},
        {"cerebrovascular", IsCerebrovascularCode, "I69.4", true},
        {"cerebrovascular", IsCerebrovascularCode, "I70", false},
        {"injury", IsInjuryCode, "S00", true},
        {"injury", IsInjuryCode, "T98.3", true},
        {"injury", IsInjuryCode, " S01", false},
        {"injury", IsInjuryCode, "T99", false},
        {"high cost", IsHighCostNosologyCode, "E84 ", true},
        {"high cost", IsHighCostNosologyCode, "E84.0", false},
        {"high cost", IsHighCostNosologyCode, " Z94.8", true},
        {"high cost", IsHighCostNosologyCode, "C92.1", true},
        {"high cost", IsHighCostNosologyCode, "C92", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.test(QString::fromLatin1(c.code)), c.expected)
            << c.name << " '" << c.code << "'";
}

// Positions count from 1: writing "XY" at 3 into "ABCDEFG" replaces C and D. Short text is padded
// beyond the written part, to 5 characters for index 2 and count 2, and to 3 for index 1 and count
// 1.
TEST(OverwriteAt, PadsShortTextAndChangesOnlyTheGivenPositions)
{
    struct Case { const char *text, *part; int index, count; const char *expected; };
    const Case cases[] = {
        {"AB", "XY", 2, 2, "AXY  "},
        {"ABCDEFG", "XY", 3, 2, "ABXYEFG"},
        {"ABCDEFG", "X", 3, 3, "ABXDEFG"},     // part shorter than count
        {"ABCDEFG", "XYZ", 1, 2, "XYCDEFG"},   // only `count` characters
        {"", "Q", 1, 1, "Q  "},
    };
    for (const Case &c : cases) {
        QString result;
        // The result comes back through the fourth argument, between the index and the count.
        OverwriteAt(QString::fromLatin1(c.text), QString::fromLatin1(c.part), c.index,
                    result, c.count);
        EXPECT_EQ(result, QString::fromLatin1(c.expected)) << c.text << " " << c.part;
    }
}

TEST(IsBlank, BlanksOnly)
{
    // A null string counts as blank, just like one of spaces only.
    EXPECT_TRUE(IsBlank(QString()));
    EXPECT_TRUE(IsBlank(QStringLiteral("   ")));
    EXPECT_FALSE(IsBlank(QStringLiteral(" a ")));
}

TEST(DosMisread, RepairsCp866TextReadAs1251)
{
    // The bytes of ПРИВЕТ in 866 (8F 90 88 82 85 92) read as 1251; 0x88 may
    // come as U+0088 or as the euro sign.
    const QByteArray dos = platform::text::toCp866(QStringLiteral("ПРИВЕТ, ёлка"));
    // The first pass feeds the И byte as U+0088, the second as the euro sign; both must repair to
    // the same letter.
    for (bool euro : {false, true}) {
        QString misread;
        // Bytes are converted one at a time so that the two special ones can be replaced by a
        // chosen character; 1251 assigns no character to 0x98.
        for (char b : dos) {
            const auto u = static_cast<unsigned char>(b);
            if (u == 0x88)
                misread += euro ? QChar(0x20AC) : QChar(0x88);
            else if (u == 0x98)
                misread += QChar(0x98);
            else
                misread += platform::text::fromCp1251(QByteArray(1, b));
        }
        QByteArray repaired;
        for (QChar c : misread)
            repaired.append(static_cast<char>(DosMisreadToAnsiChar(c)));
        // ',' and ' ' are no letters: the map gives '@' for them.
        EXPECT_EQ(platform::text::fromCp1251(repaired), QStringLiteral("ПРИВЕТ@@ёлка"));
    }
    struct Case { unsigned char byte; unsigned char expected; };
    // Line-drawing bytes become plain look-alikes: 0xC4 is the letter Д in 1251 but a horizontal
    // line in 866, so '-' is expected.
    const Case boxes[] = {{0xB3, 166}, {0xBF, 172}, {0xC4, '-'}, {0xC0, 'L'}, {0xC5, '+'},
                          {0xC2, 'T'}, {0xCD, '='}, {0xD6, 0xE3}, {0xBA, 22}, {0xB0, '@'}};
    for (const Case &c : boxes) {
        const QChar misread = platform::text::fromCp1251(QByteArray(1, char(c.byte)))[0];
        EXPECT_EQ(DosMisreadToAnsiChar(misread), c.expected) << int(c.byte);
    }
    // These two control characters give a space, not the '@' of other characters without a
    // mapping.
    EXPECT_EQ(DosMisreadToAnsiChar(QChar(0)), ' ');
    EXPECT_EQ(DosMisreadToAnsiChar(QChar(26)), ' ');
}

TEST(StringListSort, SortsWithCallbackAndCarriesObjects)
{
    using Item = QPair<QString, QObject *>;
    QList<Item> list;
    int destroyed = 0;
    for (const char *s : {"груша", "яблоко", "айва", "слива", "вишня", "айва"}) {
        // The objects have no parent, so nothing but the clearing at the end of the test deletes
        // them. Each carries its text as its name, which later shows whether text and object moved
        // together.
        auto *o = new QObject;
        o->setObjectName(QString::fromUtf8(s));
        QObject::connect(o, &QObject::destroyed, [&destroyed] { ++destroyed; });
        list.append({QString::fromUtf8(s), o});
    }
    int owner = 0;
    // The comparator receives positions, not values, and reads them from the list it is handed, so
    // it depends on that list's current order. The counter behind the first argument shows that
    // the caller's pointer is passed through.
    auto byText = [](void *o, const QList<Item> &l, int i, int j) {
        ++*static_cast<int *>(o);
        return QString::compare(l[i].first, l[j].first);
    };
    SortStringList(&list, byText, &owner);
    EXPECT_GT(owner, 0);
    QStringList texts;
    for (const Item &i : list) {
        texts << i.first;
        // The two equal texts have separate objects with the same name, so their order relative to
        // each other is not checked.
        EXPECT_EQ(i.second->objectName(), i.first);
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral("айва"), QStringLiteral("айва"),
                                  QStringLiteral("вишня"), QStringLiteral("груша"),
                                  QStringLiteral("слива"), QStringLiteral("яблоко")}));

    // Many duplicates and a pseudo-random order: same result as std::sort.
    QStringList many;
    unsigned seed = 12345;
    for (int i = 0; i < 500; ++i) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same sequence on
        // every run. With 500 items and 97 possible values, some value must occur at least six
        // times.
        seed = seed * 1103515245u + 12345u;
        many << QString::number((seed >> 16) % 97);
    }
    QStringList expected = many;
    // The numbers are compared as text, so "10" comes before "9" in both sorts.
    std::sort(expected.begin(), expected.end());
    auto plainCompare = [](void *, const QStringList &l, int i, int j) {
        return QString::compare(l[i], l[j]);
    };
    SortStringList(&many, plainCompare, nullptr);
    EXPECT_EQ(many, expected);

    // A range leaves the rest alone.
    QStringList numbers = {QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("2"),
                           QStringLiteral("1"), QStringLiteral("0")};
    auto plain = [](void *, const QStringList &l, int i, int j) {
        return QString::compare(l[i], l[j]);
    };
    // Both bounds count from 0 and are included: positions 1 to 3 hold 3, 2, 1 and become 1, 2, 3,
    // while the 9 and the 0 at the ends stay.
    SortStringListRange(&numbers, 1, 3, plain, nullptr);
    EXPECT_EQ(numbers.join(QString()), QStringLiteral("91230"));
    // A null list must be accepted; the typed variable gives the call a list type, which a bare
    // nullptr would not.
    QStringList *none = nullptr;
    SortStringList(none, plain, nullptr);

    // Clearing must delete the objects as well as empty the list, hence six destroyed signals for
    // six items.
    ClearStringsObjects(&list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(destroyed, 6);
}

} // namespace
