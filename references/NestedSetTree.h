// The tree of a nested-set book (the thesaurus's sections, the medical
// services' classes): nodes built from the tree dataset's rows, selection by
// key, Enter (open a node, or go on from a leaf), typing to find a node, and
// drag and drop of a branch above a node or onto it. The view never moves a
// node itself: the book moves the branch in the database (MoveBranch) and
// builds the tree again.
#pragma once

#include "references/NestedSetStore.h"

#include <QTreeWidget>

#include <functional>

class NestedSetNode : public QTreeWidgetItem
{
public:
    explicit NestedSetNode(const NestedSetRow &row) : Data(row) { setText(0, row.Name); }
    NestedSetRow Data;
};

// The texts of a book's move.
struct NestedSetMoveTexts
{
    QString question;      // asked first (OK / Cancel, Cancel by default)
    QString failure;       // before the error's kind and message
    QString incorrectData; // the dataset's branch is not the one shown
};

class NestedSetTree : public QTreeWidget
{
public:
    // Dragging needs a known user; a rule or a move of the book decides the rest.
    NestedSetTree(QWidget *parent, const char *name, bool dragAllowed);

    // Nodes for the rows below the root, by level; with `rootWhenEmpty` a
    // book without a row below the root shows the root (not draggable), so
    // the first row can be added under it. Selects nothing.
    void Build(const QVector<NestedSetRow> &rows, bool rootWhenEmpty = false);

    NestedSetNode *Selected() const { return static_cast<NestedSetNode *>(currentItem()); }
    int SelectedKey() const;
    NestedSetNode *Find(int key) const;
    // Makes the node current with its parents open, and itself with `open`.
    bool Select(int key, bool open = false);
    // The keys of the node and of all nodes below it, in tree order.
    QVector<int> BranchKeys(int key) const;

    // The book's drop rules and its move.
    std::function<bool(int dragged, int target, bool above)> CanDrop;
    std::function<void(int dragged, int target, bool above)> Drop;
    // Enter on a node without children; Space (unset: Space is typed).
    std::function<void()> LeafEntered;
    std::function<void()> Picked;
    // Typing finds the first node whose name starts with what was typed
    // (with a pause of 2 s typing starts over); with this set a name that
    // is itself the start of what was typed matches too.
    bool ShorterNameMatches = false;

    // The drop's common part: asks, checks that the dataset's branch is the
    // one shown, moves it under the wait cursor and reports a failure.
    // False when the user said no; the book rebuilds its tree otherwise.
    bool MoveBranch(NestedSetStore &store, const QVector<NestedSetRow> &rows, int dragged, int target, bool above,
                    const NestedSetMoveTexts &texts);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool dropTarget(QDropEvent *event, int *dragged, int *target, bool *above);
    void findTyped(const QString &text);

    QString m_typed;
    qint64 m_typedAt = 0;
};
