#include "reports/CatalogueOrder.h"

#include <algorithm>

namespace reports {

QVector<int> OutlineParents(const QVector<int> &levels)
{
    // A node hangs under the nearest node before it, on the path from the
    // previous node up, whose level is lower: the previous node itself for a
    // deeper level, its parent for the same level, the parent of the last
    // node of that level for a shallower one. A skipped level (1, 3, 3)
    // still finds a parent.
    QVector<int> parents(levels.size(), -1);
    for (int i = 1; i < levels.size(); ++i) {
        int p = i - 1;
        while (p >= 0 && levels[p] >= levels[i])
            p = parents[p];
        parents[i] = p;
    }
    return parents;
}

int NewKeyBefore(OrderKeyList &list, int a, int interval)
{
    const auto byRule = [&list, a]() {
        if (a > 0)
            return list.key(a - 1) + (list.key(a) - list.key(a - 1)) / 2;
        return list.key(0) / 2;
    };
    if (a > 0 && list.key(a) - list.key(a - 1) != 1)
        return byRule();
    if (a == 0 && list.key(0) != 1)
        return byRule();
    // The neighbours touch: room is made first.
    const int last = list.count() - 1;
    if (a == last) {
        if (a == 0) {
            list.setKey(0, 2 * interval);
            return interval;
        }
        list.setKey(a, list.key(a) + interval);
    } else if (list.key(a + 1) - list.key(a) != 1) {
        list.setKey(a, list.key(a) + (list.key(a + 1) - list.key(a)) / 2);
    } else {
        list.renumber(interval);
    }
    return byRule();
}

QVector<int> BlockKeys(OrderKeyList &list, int size, int loPosition, int hiPosition, int &interval)
{
    const auto lo = [&] { return loPosition < 0 ? 0 : list.key(loPosition); };
    int step = hiPosition < 0 ? interval : (list.key(hiPosition) - lo()) / (size + 1);
    if (step < 2) {
        if (2 * (size + 1) >= interval)
            interval = 3 * (size + 1);
        list.renumber(interval);
        step = hiPosition < 0 ? interval : interval / (size + 1);
    }
    QVector<int> keys;
    for (int k = 1; k <= size; ++k)
        keys << lo() + k * step;
    return keys;
}

QString CopiedTableName(const QString &sourceName)
{
    return (sourceName + QStringLiteral(" - КОПИЯ")).left(140);
}

} // namespace reports
