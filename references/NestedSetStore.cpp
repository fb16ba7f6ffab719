#include "references/NestedSetStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QHash>

#include <algorithm>

using namespace platform::db;

QVariant nestedSetText(const QString &name)
{
    // Empty, not NULL: the compare is made in the form that has no NULL.
    return name.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(name);
}

QVector<NestedSetRow> NestedSetStore::Rows(ClientDataSet &tree, const NestedSetColumns &columns)
{
    QVector<NestedSetRow> rows;
    if (!tree.Active())
        return rows;
    const auto number = [&tree](const QString &column) {
        return column.isEmpty() ? 0 : tree.FieldByName(column).AsInteger();
    };
    const auto bookmark = tree.GetBookmark();
    tree.DisableControls();
    for (tree.First(); !tree.Eof(); tree.Next()) {
        NestedSetRow r;
        r.Name = tree.FieldByName(columns.name).AsString();
        r.NLeft = number(columns.nLeft);
        r.Key = number(columns.key);
        r.Level = number(columns.level);
        r.Parent = number(columns.parent);
        r.Code = number(columns.code);
        r.Type = number(columns.type);
        rows << r;
    }
    if (tree.BookmarkValid(bookmark))
        tree.GotoBookmark(bookmark);
    tree.EnableControls();
    return rows;
}

QVector<NestedSetRow> NestedSetStore::Branch(const QVector<NestedSetRow> &rows, int key)
{
    QVector<NestedSetRow> branch;
    int level = -1;
    for (const NestedSetRow &r : rows) {
        if (level < 0) {
            if (r.Key == key) {
                level = r.Level;
                branch << r;
            }
        } else if (r.Level > level) {
            branch << r;
        } else {
            break;
        }
    }
    return branch;
}

bool NestedSetStore::CanDrop(const QVector<NestedSetRow> &rows, int dragged, int target, bool above)
{
    const QVector<NestedSetRow> branch = Branch(rows, dragged);
    if (branch.isEmpty() || branch.first().Level < 1)
        return false;
    for (const NestedSetRow &r : branch)
        if (r.Key == target)
            return false;
    const auto it = std::find_if(rows.begin(), rows.end(), [target](const NestedSetRow &r) { return r.Key == target; });
    if (it == rows.end() || it->Level < 1)
        return false;
    return above || branch.first().Parent != target;
}

bool NestedSetStore::BranchIsWhole(const QVector<NestedSetRow> &branch, const QVector<int> &treeKeys)
{
    if (branch.isEmpty() || branch.size() != treeKeys.size())
        return false;
    QHash<int, int> levels; // key -> level of the rows met so far
    for (int i = 0; i < branch.size(); ++i) {
        const NestedSetRow &r = branch[i];
        if (r.Key != treeKeys[i])
            return false;
        if (i > 0 && (!levels.contains(r.Parent) || levels.value(r.Parent) != r.Level - 1))
            return false;
        levels.insert(r.Key, r.Level);
    }
    return true;
}

void NestedSetStore::setDeleteTrigger(bool active)
{
    TransactionGuard guard(m_c);
    m_c.execute(QStringLiteral("ALTER TRIGGER ") + m_deleteTrigger +
                (active ? QStringLiteral(" ACTIVE BEFORE DELETE POSITION 0")
                        : QStringLiteral(" INACTIVE BEFORE DELETE POSITION 0")));
    guard.commit();
}

void NestedSetStore::MoveBranch(const QVector<NestedSetRow> &rows, int dragged, int target, bool above)
{
    if (!CanDrop(rows, dragged, target, above))
        throw Error(ErrorKind::Database, QStringLiteral("Drag/Drop: Dragged/Dropped MedService not found in ClientDataset"));
    const QVector<NestedSetRow> branch = Branch(rows, dragged);
    setDeleteTrigger(false);
    try {
        TransactionGuard guard(m_c);
        PutAside(branch.first());
        for (const NestedSetRow &r : branch) {
            if (r.Key == dragged)
                InsertAgain(r, target, above ? 1 : 0);
            else
                InsertAgain(r, r.Parent, 0);
        }
        guard.commit();
    } catch (...) {
        setDeleteTrigger(true);
        throw;
    }
    setDeleteTrigger(true);
}
