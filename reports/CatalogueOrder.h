// The report catalogue's arithmetic, kept apart from the window: the tree
// of collections read from its outline, order keys spaced by an interval so
// that an item can go between two others without touching the rest, and the
// keys of a block of collections moved between two others.
#pragma once

#include <QString>
#include <QVector>

namespace reports {

// The parent of each node of an outline given by the nodes' levels in
// display order (-1 for a top-level node). A level that jumps by more than
// one still makes the node a child of the node before it.
QVector<int> OutlineParents(const QVector<int> &levels);

// One ordered list of keys (the collections, or the tables of one
// collection) as the catalogue changes it: a key set is stored at once.
class OrderKeyList
{
public:
    virtual ~OrderKeyList() = default;
    virtual int count() const = 0;
    virtual int key(int position) const = 0;
    virtual void setKey(int position, int key) = 0;
    // Every item renumbered in its order to interval, 2*interval ...
    virtual void renumber(int interval) = 0;
};

// The key of a new item placed before the item at `position` (0 ..
// count-1), making room first where the neighbours' keys touch.
int NewKeyBefore(OrderKeyList &list, int position, int interval);

// The keys of a block of `size` items placed between the items at
// `loPosition` (-1: before the first) and `hiPosition` (-1: after the last),
// positions in the list (renumbering keeps them). Renumbers the list when the keys
// are too close; `interval` grows when it is too small for the block.
QVector<int> BlockKeys(OrderKeyList &list, int size, int loPosition, int hiPosition, int &interval);

// A list held in memory (the window's node lists, and the tests).
class MemoryKeyList : public OrderKeyList
{
public:
    explicit MemoryKeyList(QVector<int> keys = {}) : keys(std::move(keys)) {}
    int count() const override { return int(keys.size()); }
    int key(int position) const override { return keys.at(position); }
    void setKey(int position, int key) override { keys[position] = key; }
    void renumber(int interval) override
    {
        for (int i = 0; i < keys.size(); ++i)
            keys[i] = interval * (i + 1);
    }
    QVector<int> keys;
};

// The name of a table that received a copy: the source's name and
// " - КОПИЯ", cut to the column's 140 characters.
QString CopiedTableName(const QString &sourceName);

} // namespace reports
