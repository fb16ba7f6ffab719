/*
 * Checks that byte keys built by SortKeys put rows in the same order as comparing their values one
 * by one. Most tests hand build() a callback for the values, then hold the keys of every pair of
 * rows, compared as plain bytes, against ValueOrder::compare. Where no such key can be made,
 * build() has to return false. The last test writes key bytes by hand through start(), bytes() and
 * endRow(), with or without sortRows() in between, and compares order() with a stable sort.
 */
#include "platform/db/Value.h"
#include "platform/db/dataset/SortKeys.h"
#include "platform/db/dataset/ValueOrder.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstring>

using platform::db::Numeric;
using platform::db::SortKeys;
using platform::db::ValueOrder;

namespace {

// memcmp promises only the sign of its result, so results are brought to -1, 0 or 1 before they
// are compared for equality.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The common length decides first, and on a tie the shorter key comes first: 1 1 sorts before 1 1
// 1. memcmp takes bytes as unsigned, so 200 sorts after 1 even where char is signed.
int keyCompare(const SortKeys &k, int a, int b)
{
    const QByteArrayView x = k.key(a), y = k.key(b);
    const int c = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
    return sign(c != 0 ? c : int(x.size() > y.size()) - int(x.size() < y.size()));
}

// Every pair of rows must order by key exactly as the comparator orders
// them field by field.
void expectSameOrder(const std::vector<QVariantList> &rows, const std::vector<SortKeys::Part> &parts)
{
    SortKeys keys;
    ASSERT_TRUE(keys.build(int(rows.size()), parts, [&](int r, int p) { return rows[size_t(r)].at(p); }));
    // Each pair is taken in both directions and each row also meets itself, so equal rows must
    // have identical keys, not merely neighbouring ones.
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = 0; b < rows.size(); ++b) {
            // The first field that differs decides and later ones are not looked at. A descending
            // field turns only its own result round, NULLs included.
            int want = 0;
            for (size_t p = 0; p < parts.size() && want == 0; ++p) {
                want = sign(ValueOrder::compare(rows[a].at(int(p)), rows[b].at(int(p)), parts[p].ci));
                if (parts[p].desc)
                    want = -want;
            }
            EXPECT_EQ(keyCompare(keys, int(a), int(b)), want)
                << rows[a].at(0).toString().toStdString() << " / " << rows[b].at(0).toString().toStdString();
        }
}

std::vector<QVariantList> column(const QVariantList &values)
{
    std::vector<QVariantList> rows;
    for (const QVariant &v : values)
        rows.push_back({v});
    return rows;
}

TEST(SortKeys, TextKeysOrderAsTheRussianComparator)
{
    // In Unicode Ё stands before А and ё after я, so plain code order would misplace Ёлкин between
    // Ежов and Жуков. NULL, an empty text and a text of one zero character are there because a key
    // could easily confuse them.
    QVariantList texts{QVariant(), QString(), QStringLiteral("а"), QStringLiteral("А"), QStringLiteral("б"),
                       QStringLiteral("Б"), QStringLiteral("Е"), QStringLiteral("ё"), QStringLiteral("Ёлкин"),
                       QStringLiteral("Ежов"), QStringLiteral("Жуков"), QStringLiteral("Иван"),
                       QStringLiteral("Иванов"), QStringLiteral("иванов"), QStringLiteral("ИвАнов"),
                       QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("abc"), QStringLiteral("ab"),
                       QStringLiteral("Иванов2"), QStringLiteral("Иванов10"), QStringLiteral("Яковлев"),
                       QStringLiteral("я"), QStringLiteral("É"), QStringLiteral("é"), QStringLiteral("№ 5"),
                       QString(QChar(0)), QStringLiteral(" ")};
    for (bool ci : {false, true})
        for (bool desc : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ci " << ci << " desc " << desc);
            expectSameOrder(column(texts), {{desc, ci}});
        }
}

TEST(SortKeys, OtherKindsOrderAsTheComparator)
{
    // Each list is one kind to the keys, and int, qlonglong and bool share the first. Negative
    // numbers and doubles would sort wrongly by their raw bytes, and -0.0 equals 0.0 although
    // their bits differ. All Numerics here have scale 2.
    const QVariantList lists[] = {
        {QVariant(), QVariant(-5), QVariant(0), QVariant(qlonglong(1) << 40), QVariant(-(qlonglong(1) << 40)),
         QVariant(3), QVariant(true)},
        {QVariant::fromValue(Numeric(-150, 2)), QVariant::fromValue(Numeric(0, 2)), QVariant(),
         QVariant::fromValue(Numeric(99, 2)), QVariant::fromValue(Numeric(100, 2))},
        {QVariant(-0.0), QVariant(0.0), QVariant(-1e300), QVariant(2.5), QVariant(-2.5), QVariant(1e-300)},
        {QVariant(QDate(2024, 1, 31)), QVariant(QDate(1900, 3, 1)), QVariant(), QVariant(QDate(2024, 2, 1))},
        {QVariant(QDateTime(QDate(2024, 1, 31), QTime(9, 0))), QVariant(QDateTime(QDate(2024, 1, 31), QTime(8, 59))),
         QVariant(QDateTime(QDate(2023, 12, 31), QTime(23, 0)))},
    };
    for (const QVariantList &l : lists)
        for (bool desc : {false, true})
            expectSameOrder(column(l), {{desc, false}});
}

TEST(SortKeys, SeveralFieldsFollowOneAnother)
{
    // A shorter text in the first field must not let the second field decide.
    const std::vector<QVariantList> rows{
        {QStringLiteral("Иван"), QStringLiteral("Я")},   {QStringLiteral("Иванов"), QStringLiteral("А")},
        {QStringLiteral("иван"), QStringLiteral("б")},   {QStringLiteral("Иван"), QVariant()},
        {QVariant(), QStringLiteral("а")},               {QStringLiteral("ИВАН"), QStringLiteral("Б")},
    };
    // Without a boundary between the fields, "иван" + "я" would be compared with "иванов" + "а" at
    // the fifth letter, and я after о would put Иван last. The first field alone must put it
    // first.
    expectSameOrder(rows, {{false, true}, {false, true}});
    // With the first field descending, the shorter Иван has to come after Иванов, so the end of a
    // text must turn round along with its letters.
    expectSameOrder(rows, {{true, false}, {false, true}});
    expectSameOrder(rows, {{false, false}, {true, false}});
}

TEST(SortKeys, MixedKindsHaveNoKey)
{
    // The Numerics 15 at scale 1 and 150 at scale 2 are both 1.5, yet their whole numbers differ.
    // NaN and a byte array are refused even as the only value.
    const QVariantList mixed[] = {
        {QStringLiteral("10"), QVariant(9)},
        {QVariant(1), QVariant::fromValue(Numeric(15, 1))},
        {QVariant::fromValue(Numeric(15, 1)), QVariant::fromValue(Numeric(150, 2))},
        {QVariant(QDate(2024, 1, 1)), QVariant(QDateTime(QDate(2024, 1, 1), QTime(1, 0)))},
        {QVariant(QDate()), QVariant(QDate(2024, 1, 1))},
        {QVariant(std::nan(""))},
        {QVariant(QByteArray("x"))},
    };
    for (const QVariantList &l : mixed) {
        SortKeys keys;
        EXPECT_FALSE(keys.build(int(l.size()), {{false, false}}, [&](int r, int) { return l.at(r); }))
            << l.at(0).typeName();
    }
}

TEST(SortKeys, EqualKeysKeepArrivalOrder)
{
    const QVariantList l{QStringLiteral("б"), QStringLiteral("Б"), QStringLiteral("а"), QStringLiteral("б")};
    SortKeys keys;
    ASSERT_TRUE(keys.build(int(l.size()), {{false, true}}, [&](int r, int) { return l.at(r); }));
    // Ignoring case, а comes first and the other three tie, so they keep their arrival order 0, 1,
    // 3.
    EXPECT_EQ(keys.order(), (std::vector<int>{2, 0, 1, 3}));
}

} // namespace

TEST(SortKeys, LongListsOrderAsTheKeysWithArrivalOrderForTies)
{
    // Keys of two byte values (one of them above 127) at a few places, the
    // same byte elsewhere, zeros inside, so that many share their first
    // fifteen, sixteen or thirty-two bytes, end inside them, differ only past
    // them or not at all; short lists and lists long enough to be spread by
    // bytes. Sorted at once, or in runs while the keys come (runs of
    // uneven sizes, ties split between runs), the order is the same.
    for (int rows : {40, 600, 5000}) {
        for (int run : {0, 7, 100, 1500}) {
            SortKeys keys;
            keys.start(rows);
            // Starting from the same seed each time gives the same keys for every run size, so
            // only the sorting differs between rounds.
            quint32 seed = 7;
            // The result comes from the upper half of the seed, because the lowest bits of such a
            // generator repeat quickly: the last one merely alternates. Overflow of the unsigned
            // product wraps by definition.
            const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
            for (int r = 0; r < rows; ++r) {
                QByteArray &out = keys.bytes();
                // Lengths go from 0 to 39, so empty keys occur as well.
                const int length = int(next() % 40);
                // Bytes 20 and 35 are zero. Bytes 3, 10, 17, 24, 31, then 15 and the others past
                // 32 are drawn as 200 or 1, and the rest are 1. A key of 16 bytes thus has three
                // free places and only eight forms, which makes ties common.
                for (int i = 0; i < length; ++i)
                    out.append(char(i == 20 || i == 35 ? 0 : (i % 7 == 3 || i == 15 || i > 32) && next() % 2 ? 200 : 1));
                keys.endRow();
                // With run 7 the divisor goes through 7, 8 and 9, giving runs of 7, 1, 1 and 9
                // rows at first. Rows after the last run are left for order(), and a run larger
                // than the list sorts nothing early. The test for run > 0 also keeps the divisor
                // from being zero.
                if (run > 0 && (r + 1) % (run + r % 3) == 0)
                    keys.sortRows();
            }
            std::vector<int> want(size_t(rows), 0);
            for (int r = 0; r < rows; ++r)
                want[size_t(r)] = r;
            // The indexes are arrival numbers, so key(r) must still give the key of the r-th row
            // added, even after runs were sorted.
            std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return keyCompare(keys, a, b) < 0; });
            EXPECT_EQ(keys.order(), want) << rows << " rows, runs of " << run;
        }
    }
}
