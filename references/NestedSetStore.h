// What the nested-set books share without their windows (the thesaurus's
// sections, the medical services' classes): the rows of the tree dataset,
// a branch, the drop rules of a drag and the move of a branch. A book's
// store says how a row is put out of the way and inserted again; every
// routine throws platform::db::Error.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db { class ClientDataSet; class Connection; }

// One row of a tree dataset, root included.
struct NestedSetRow
{
    QString Name;
    int NLeft = 0;
    int Key = 0;
    int Level = 0;
    int Parent = 0;
    int Code = 0; // a thesaurus section's code
    int Type = 0; // a thesaurus section's data type
};

// The dataset's columns; code and type may be empty (not carried).
struct NestedSetColumns
{
    QString name, nLeft, key, level, parent, code, type;
};

class NestedSetStore
{
public:
    // `deleteTrigger`: the table's before-delete trigger, off while a
    // moved branch is out of the nested set.
    NestedSetStore(platform::db::Connection &connection, QString deleteTrigger)
        : m_c(connection), m_deleteTrigger(std::move(deleteTrigger))
    {
    }
    virtual ~NestedSetStore() = default;

    // The rows of the tree dataset in its order; the cursor stays.
    static QVector<NestedSetRow> Rows(platform::db::ClientDataSet &tree, const NestedSetColumns &columns);
    // The row and every row below it, in tree order.
    static QVector<NestedSetRow> Branch(const QVector<NestedSetRow> &rows, int key);
    // The drop rules of a drag: above a row (before it, on its level) or
    // on it (its last child); never the root, never on itself, below it,
    // or onto its own parent.
    static bool CanDrop(const QVector<NestedSetRow> &rows, int dragged, int target, bool above);
    // Whether a branch read from the dataset is the one the tree shows
    // (`treeKeys`: the dragged row and those below it in tree order) and
    // hangs together: every row below the first has its parent earlier in
    // the branch, one level up.
    static bool BranchIsWhole(const QVector<NestedSetRow> &branch, const QVector<int> &treeKeys);

    // Moves the branch of `dragged` above or onto `target`, keeping keys
    // and what hangs on the rows. The delete trigger is off while the
    // branch is out of the nested set and on again also when the move fails.
    void MoveBranch(const QVector<NestedSetRow> &rows, int dragged, int target, bool above);

    // The key column's values of the dataset's rows (its range, when set);
    // the cursor stays.
    static QVector<int> Keys(platform::db::ClientDataSet &rows, const QString &keyColumn);

protected:
    // A branch's delete: its row locked to the commit (no desk renames it,
    // renumbers it or hangs a row on it meanwhile), and found as the tree
    // showed it: its name (the thesaurus's code and type too), the rows
    // below it (`below`), and the items hung on it (`itemsSql` with the
    // row's key, the first column their key) as `items`. False when the
    // row is gone; a change throws Error(UpdateConflict,
    // kSectionDeleteChangedText).
    struct Shown
    {
        QString table, keyColumn;
        NestedSetRow row;
        bool codeAndType = false;
        QVector<int> below;
        QString itemsSql;
        QVector<int> items;
    };
    bool holdAsShown(const Shown &shown);

    // Takes the dragged row out of the way before its branch goes back in.
    virtual void PutAside(const NestedSetRow &row) = 0;
    // Inserts `row` again with its key: under `parent`, or before it when
    // `typeIns` is 1.
    virtual void InsertAgain(const NestedSetRow &row, int parent, int typeIns) = 0;

    platform::db::Connection &m_c;

private:
    void setDeleteTrigger(bool active);
    QString m_deleteTrigger;
};

// Said when a section's save finds it changed or deleted by another desk
// since the tree was read (the services' classes, the thesaurus, the ICD-10
// rubrics): the tree is read again and the panel keeps what was typed.
inline constexpr const char *kSectionChangedText =
    "Раздел изменен другим пользователем: изменения не сохранены. Дерево разделов обновлено, введенное осталось "
    "на панели: сверьте и сохраните снова.";
inline constexpr const char *kSectionGoneText = "Раздел удален другим пользователем: изменения не сохранены.";

// Said when a section's delete finds it changed since the tree was read
// (renamed, a section or an element added below it or taken away).
inline constexpr const char *kSectionDeleteChangedText =
    "Раздел изменен другим пользователем: он не удален. Дерево разделов обновлено.";

// A name as the tree read it, for a compare in the form COALESCE(column,
// ''): the tree takes a missing name as empty.
QVariant nestedSetText(const QString &name);

// The name a dragged row carries while its branch is moved.
inline const QString kMustDelete = QStringLiteral("MUST DELETE - DRAG/DROP");
