// The catalogue's arithmetic: the tree of an outline, order keys with gaps
// and the keys of a moved block.
#include "reports/CatalogueOrder.h"

#include <gtest/gtest.h>

using namespace reports;

TEST(CatalogueOrder, OutlineLevelsGiveTheTree)
{
    struct Case { QVector<int> levels; QVector<int> parents; };
    const Case cases[] = {
        {{1, 2, 3, 2, 1}, {-1, 0, 1, 0, -1}},
        {{1, 1, 1}, {-1, -1, -1}},
        {{1, 3, 3, 1, 2}, {-1, 0, 0, -1, 3}},  // a jump of two levels is still a child
        {{1, 2, 3, 3, 1, 2, 2}, {-1, 0, 1, 1, -1, 4, 4}},
        {{1, 3, 2, 2}, {-1, 0, 0, 0}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutlineParents(c.levels), c.parents) << c.levels.size();
}

TEST(CatalogueOrder, NewKeysMakeRoomWhereTheNeighboursTouch)
{
    struct Case { const char *what; QVector<int> keys; int before; int key; QVector<int> after; };
    const Case cases[] = {
        {"before 1, the only item", {1}, 0, 100, {200}},
        {"before 1, then 2: renumbered", {1, 2}, 0, 50, {100, 200}},
        {"before 1, then 9", {1, 9}, 0, 2, {5, 9}},
        {"before 300", {300}, 0, 150, {300}},
        {"between 100 and 200", {100, 200}, 1, 150, {100, 200}},
        {"between 100 and 101, then 300", {100, 101, 300}, 1, 150, {100, 200, 300}},
        {"between 100 and 101, then 102", {100, 101, 102}, 1, 150, {100, 200, 300}},
        {"between 100 and 101, the last", {100, 101}, 1, 150, {100, 201}},
    };
    for (const Case &c : cases) {
        MemoryKeyList list(c.keys);
        EXPECT_EQ(NewKeyBefore(list, c.before, 100), c.key) << c.what;
        EXPECT_EQ(list.keys, c.after) << c.what;
    }
}

TEST(CatalogueOrder, BlockKeysSpreadTheBlockOrRenumberFirst)
{
    {   // 3 between 100 and 104: a step of 1, renumbered with 100, spread by 25
        MemoryKeyList list({100, 104});
        int interval = 100;
        EXPECT_EQ(BlockKeys(list, 3, 0, 1, interval), (QVector<int>{125, 150, 175}));
        EXPECT_EQ(list.keys, (QVector<int>{100, 200}));
        EXPECT_EQ(interval, 100);
    }
    {   // enough room: nothing else moves
        MemoryKeyList list({100, 200});
        int interval = 100;
        EXPECT_EQ(BlockKeys(list, 2, 0, 1, interval), (QVector<int>{133, 166}));
        EXPECT_EQ(list.keys, (QVector<int>{100, 200}));
    }
    {   // before the first node lo is 0; after the last the step is the interval
        MemoryKeyList list({30, 60});
        int interval = 100;
        EXPECT_EQ(BlockKeys(list, 2, -1, 0, interval), (QVector<int>{10, 20}));
        EXPECT_EQ(BlockKeys(list, 2, 1, -1, interval), (QVector<int>{160, 260}));
    }
    {   // a block too big for the interval makes it grow for good
        MemoryKeyList list({1, 2});
        int interval = 6;
        EXPECT_EQ(BlockKeys(list, 3, 0, 1, interval), (QVector<int>{15, 18, 21}));
        EXPECT_EQ(interval, 12);
        EXPECT_EQ(list.keys, (QVector<int>{12, 24}));
    }
}

TEST(CatalogueOrder, CopiedNameIsCutToTheColumn)
{
    EXPECT_EQ(CopiedTableName(QStringLiteral("Форма 12")), QStringLiteral("Форма 12 - КОПИЯ"));
    const QString name(135, QChar(u'Ф'));
    EXPECT_EQ(CopiedTableName(name), name + QStringLiteral(" - КО"));
}
