/*
 * Shows nested-set rows as a tree widget and turns keys and drags into calls on the book that owns
 * it. Build creates the nodes, each carrying its row, and the other methods find them again by
 * key. Enter, Space and typed text are handled in keyPressEvent; a drag goes through dropTarget,
 * which asks the book's CanDrop, and a drop ends in the book's Drop callback. MoveBranch is the
 * part a book can call from there: it asks, compares the dataset's branch with the shown one and
 * hands the work to the store.
 */
#include "references/NestedSetTree.h"

#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Questions.h"
#include "platform/ui/kit/WaitCursor.h"

#include <QApplication>
#include <QDateTime>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

namespace ui = platform::ui;

NestedSetTree::NestedSetTree(QWidget *parent, const char *name, bool dragAllowed)
    : QTreeWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    setHeaderHidden(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    // Setting InternalMove turns dragging and dropping on by itself, so these two flags have to be
    // set after it.
    setDragEnabled(dragAllowed);
    setAcceptDrops(dragAllowed);
    // Opening or closing a node makes it the current one.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { setCurrentItem(item); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { setCurrentItem(item); });
}

void NestedSetTree::Build(const QVector<NestedSetRow> &rows, bool rootWhenEmpty)
{
    // Deletes the old nodes: pointers got from Find or Selected do not outlive a Build, keys do.
    clear();
    // path[i] is the latest node of level i + 1, the chain of ancestors open for the next row.
    QVector<NestedSetNode *> path;
    for (const NestedSetRow &r : rows) {
        if (r.Level < 1)
            continue;
        if (r.Level == 1) {
            auto *node = new NestedSetNode(r);
            addTopLevelItem(node);
            path = {node};
        } else if (path.size() >= r.Level - 1) {
            // For a row of level 3 and path {A, B, C} the parent is path[1] = B; the path is cut
            // to {A, B} and the new node appended. A row whose parent level is not on the path
            // gets no node.
            auto *node = new NestedSetNode(r);
            path.at(r.Level - 2)->addChild(node);
            path.resize(r.Level - 1);
            path << node;
        }
    }
    if (!rootWhenEmpty || topLevelItemCount() > 0)
        return;
    for (const NestedSetRow &r : rows)
        if (r.Level == 0) {
            // A copy is changed, so the caller's rows keep the root's own parent value.
            NestedSetRow root = r;
            root.Parent = 0;
            auto *node = new NestedSetNode(root);
            node->setFlags(node->flags() & ~Qt::ItemIsDragEnabled);
            addTopLevelItem(node);
            break;
        }
}

// 0 stands for no current node.
int NestedSetTree::SelectedKey() const
{
    const NestedSetNode *node = Selected();
    return node ? node->Data.Key : 0;
}

// Covers collapsed nodes too. The cast holds because Build adds only NestedSetNode items; adding
// another item type would break it here and in the other walks.
NestedSetNode *NestedSetTree::Find(int key) const
{
    for (QTreeWidgetItemIterator it(const_cast<NestedSetTree *>(this)); *it; ++it)
        if (static_cast<NestedSetNode *>(*it)->Data.Key == key)
            return static_cast<NestedSetNode *>(*it);
    return nullptr;
}

bool NestedSetTree::Select(int key, bool open)
{
    NestedSetNode *node = Find(key);
    if (!node)
        return false;
    // Expanding a node makes it current through the constructor's connection, so setCurrentItem
    // has to come last or a parent would stay selected.
    for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    if (open)
        node->setExpanded(true);
    setCurrentItem(node);
    return true;
}

// Walks parent first, then children in order, the same order as the dataset's rows, so
// BranchIsWhole can compare position by position. An unknown key gives an empty list, which that
// check refuses.
QVector<int> NestedSetTree::BranchKeys(int key) const
{
    QVector<int> keys;
    const std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        keys << static_cast<NestedSetNode *>(item)->Data.Key;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    if (NestedSetNode *node = Find(key))
        walk(node);
    return keys;
}

// Errors are shown here and not passed on; they still return true, so the book reads the tree
// again after a failure.
bool NestedSetTree::MoveBranch(NestedSetStore &store, const QVector<NestedSetRow> &rows, int dragged, int target,
                               bool above, const NestedSetMoveTexts &texts)
{
    if (!ui::kit::askOkCancel(texts.question, ui::MessageButton::Cancel))
        return false;
    const QVector<NestedSetRow> branch = NestedSetStore::Branch(rows, dragged);
    if (branch.isEmpty()) {
        ui::error(QStringLiteral("Drag/Drop: Dragged/Dropped MedService not found in ClientDataset"));
        return true;
    }
    // Only what the user sees moves: the dragged node and all below it.
    if (!NestedSetStore::BranchIsWhole(branch, BranchKeys(dragged))) {
        ui::error(texts.incorrectData);
        return true;
    }
    ui::kit::WaitCursor busy;
    try {
        store.MoveBranch(rows, dragged, target, above);
    } catch (const std::exception &e) {
        ui::error(ui::kit::errorText(texts.failure, e, {QStringLiteral(" "), QStringLiteral("\r")}));
    }
    return true;
}

void NestedSetTree::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (NestedSetNode *node = Selected()) {
            if (node->childCount() > 0) {
                if (!node->isExpanded())
                    node->setExpanded(true);
            } else if (LeafEntered) {
                LeafEntered();
            }
        }
        // Enter is consumed even when nothing is current or the node is already open, so it never
        // reaches the base class.
        return;
    }
    if (key == Qt::Key_Space && Picked) {
        Picked();
        return;
    }
    const QString text = event->text();
    // Only printable keys without a modifier feed the search; the rest keep the standard tree
    // handling.
    if (!text.isEmpty() && text.at(0).isPrint() && event->modifiers() == Qt::NoModifier) {
        findTyped(text);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void NestedSetTree::findTyped(const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Pressing 1, then 2 after 1.5 s searches for "12"; a 3 that comes 2.1 s later starts again
    // with "3".
    if (now - m_typedAt > 2000)
        m_typed.clear();
    m_typedAt = now;
    m_typed += text;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const QString name = static_cast<NestedSetNode *>(*it)->Data.Name;
        // With ShorterNameMatches, a node named "A0" is found by the typed text "A01". The search
        // runs from the top each time, and without a match the current node stays.
        const bool found = ShorterNameMatches && name.size() < m_typed.size()
                               ? m_typed.startsWith(name, Qt::CaseInsensitive)
                               : name.startsWith(m_typed, Qt::CaseInsensitive);
        if (found) {
            setCurrentItem(*it);
            return;
        }
    }
}

// The outputs are meaningful only when this returns true. The current node counts as the dragged
// one, and without a CanDrop rule every drop is refused.
bool NestedSetTree::dropTarget(QDropEvent *event, int *dragged, int *target, bool *above)
{
    auto *source = dynamic_cast<NestedSetNode *>(currentItem());
    auto *item = dynamic_cast<NestedSetNode *>(itemAt(event->position().toPoint()));
    if (event->source() != this || !source || !item || !CanDrop)
        return false;
    // Only above and on a node have a meaning for the move; below a node or on empty space is
    // refused.
    const auto pos = dropIndicatorPosition();
    if (pos != QAbstractItemView::AboveItem && pos != QAbstractItemView::OnItem)
        return false;
    *dragged = source->Data.Key;
    *target = item->Data.Key;
    *above = pos == QAbstractItemView::AboveItem;
    return CanDrop(*dragged, *target, *above);
}

void NestedSetTree::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class goes first: it updates the drop indicator position that dropTarget reads, and
    // its own verdict on the event is then replaced.
    QTreeWidget::dragMoveEvent(event);
    int dragged = 0, target = 0;
    bool above = false;
    if (dropTarget(event, &dragged, &target, &above))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NestedSetTree::dropEvent(QDropEvent *event)
{
    int dragged = 0, target = 0;
    bool above = false;
    const bool ok = dropTarget(event, &dragged, &target, &above);
    // The tree is rebuilt from the database; the view moves nothing itself.
    event->setDropAction(Qt::IgnoreAction);
    // Accepts with the ignore action set above; reporting a move would make the view remove the
    // dragged rows itself.
    event->accept();
    // Keys are passed, not nodes, since the handler may rebuild the tree and delete them.
    if (ok && Drop)
        Drop(dragged, target, above);
}
