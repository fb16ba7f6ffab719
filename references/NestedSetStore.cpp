/*
 * Reads a tree dataset into plain row vectors, decides on those vectors whether a branch may be
 * dragged, and moves it in the database. MoveBranch ties this together: CanDrop and Branch work on
 * the vectors, then PutAside and InsertAgain, supplied by each book's store, run in one
 * transaction with the delete trigger off around it. The vector routines rely on the rows standing
 * in tree order, a parent before its descendants. holdAsShown is for the derived stores' deletes:
 * it compares the database with what the tree displayed.
 */
#include "references/NestedSetStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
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
    // A column left empty in NestedSetColumns reads as 0, so books without code and type get 0 in
    // both.
    const auto number = [&tree](const QString &column) {
        return column.isEmpty() ? 0 : tree.FieldByName(column).AsInteger();
    };
    // The loop below moves the dataset's own cursor; the controls are disabled so that bound views
    // do not follow it row by row.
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

QVector<int> NestedSetStore::Keys(ClientDataSet &rows, const QString &keyColumn)
{
    QVector<int> keys;
    if (!rows.Active())
        return keys;
    const auto bookmark = rows.GetBookmark();
    rows.DisableControls();
    for (rows.First(); !rows.Eof(); rows.Next())
        keys << rows.FieldByName(keyColumn).AsInteger();
    if (rows.BookmarkValid(bookmark))
        rows.GotoBookmark(bookmark);
    rows.EnableControls();
    return keys;
}

namespace {

// Takes its lists by value and sorts the copies, so order does not matter but repeats do: {5, 3}
// equals {3, 5}, {3, 5, 5} does not.
bool sameKeys(QVector<int> stored, QVector<int> shown)
{
    std::sort(stored.begin(), stored.end());
    std::sort(shown.begin(), shown.end());
    return stored == shown;
}

QVector<int> keysOf(const QueryResult &r)
{
    QVector<int> keys;
    for (const auto &row : r.rows)
        keys << row.value(0).toInt();
    return keys;
}

} // namespace

// Locks the row first and compares afterwards, so the lock has to be taken inside the caller's
// transaction to last until its delete is committed.
bool NestedSetStore::holdAsShown(const Shown &shown)
{
    const QString changed = QString::fromUtf8(kSectionDeleteChangedText);
    // Result columns by position: 0 and 1 the bounds, 2 the name, 3 and 4 code and type when asked
    // for. COALESCE gives missing values the same form the tree holds.
    const QString sql =
        QStringLiteral("SELECT N_LEFT, N_RIGHT, COALESCE(DISPLAY_NAME, '')%1 FROM %2 WHERE %3 = ? WITH LOCK")
            .arg(shown.codeAndType ? QStringLiteral(", COALESCE(KOD_TEZ, 0), COALESCE(TYPE_ELEMENT, 0)") : QString(),
                 shown.table, shown.keyColumn);
    QueryResult found;
    try {
        found = againAfterConflictFound([&] { return m_c.query(sql, {shown.row.Key}); });
    } catch (const Error &e) {
        // A conflict that still comes out of the locked read is reported like a found difference;
        // other errors pass through unchanged.
        if (!isConflictFound(e))
            throw;
        throw Error(ErrorKind::UpdateConflict, changed);
    }
    if (found.rows.isEmpty())
        return false;
    const auto &row = found.rows.first();
    bool same = row.value(2).toString() == shown.row.Name;
    if (shown.codeAndType)
        same = same && row.value(3).toInt() == shown.row.Code && row.value(4).toInt() == shown.row.Type;
    // Both bounds are strict, so the row itself is left out: for bounds 4 and 9 a child at 5 and 6
    // is counted. The leading `same` skips the query once a difference is known.
    same = same
           && sameKeys(keysOf(m_c.query(QStringLiteral("SELECT %1 FROM %2 WHERE N_LEFT > ? AND N_RIGHT < ?")
                                            .arg(shown.keyColumn, shown.table),
                                        {row.value(0), row.value(1)})),
                       shown.below);
    if (same && !shown.itemsSql.isEmpty())
        same = sameKeys(keysOf(m_c.query(shown.itemsSql, {shown.row.Key})), shown.items);
    if (!same)
        throw Error(ErrorKind::UpdateConflict, changed);
    return true;
}

// Collects from the key's row up to the next row that is not deeper. With levels 1, 2, 3, 2 and
// the key on the first 2, it returns the rows at 2 and 3 and stops at the second 2.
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

// An unknown dragged or target key is refused as well.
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
    // Dropping onto the present parent is refused, but dropping above a sibling is allowed and
    // reorders the level.
    return above || branch.first().Parent != target;
}

bool NestedSetStore::BranchIsWhole(const QVector<NestedSetRow> &branch, const QVector<int> &treeKeys)
{
    // Equal sizes are checked first, so treeKeys[i] below is always in range.
    if (branch.isEmpty() || branch.size() != treeKeys.size())
        return false;
    QHash<int, int> levels; // key -> level of the rows met so far
    for (int i = 0; i < branch.size(); ++i) {
        const NestedSetRow &r = branch[i];
        if (r.Key != treeKeys[i])
            return false;
        // The first row is exempt because its parent lies outside the branch.
        if (i > 0 && (!levels.contains(r.Parent) || levels.value(r.Parent) != r.Level - 1))
            return false;
        levels.insert(r.Key, r.Level);
    }
    return true;
}

// Runs in its own transaction, so the trigger's state is committed apart from the move and a
// failed move does not undo it.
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
        // Parents come before children, so each parent is back before its child needs it. Dropping
        // 7 with child 8 onto 5 inserts 7 under 5, then 8 under 7 with its old parent key.
        for (const NestedSetRow &r : branch) {
            if (r.Key == dragged)
                InsertAgain(r, target, above ? 1 : 0);
            else
                InsertAgain(r, r.Parent, 0);
        }
        guard.commit();
    } catch (...) {
        // The guard has already gone out of scope here, so the move's transaction is over before
        // the trigger's own one begins.
        setDeleteTrigger(true);
        throw;
    }
    setDeleteTrigger(true);
}
