/*
 * Shows a workbook's sheets as a tree and lets the user go to one of them or start the level
 * totals. Each show event runs FormActivate, which rebuilds the tree from BuildSheetTree and
 * stores a sheet number in each item. A double click and Enter both end in trvObjDblClick, which
 * reads that number back and switches the workbook. The dialog works on the caller's view by
 * reference, so the view must outlive it.
 */
#include "reports/TSheetListFM.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/WaitCursor.h"
#include "reports/ReportTable.h"
#include "reports/SheetLevels.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace reports;

TSheetListFM *SheetListFM = nullptr;

TSheetListFM::TSheetListFM(platform::sheet::SheetView &book, QWidget *owner)
    : QDialog(owner)
    , m_view(book)
{
    setObjectName(QStringLiteral("SheetListFM"));
    setWindowTitle(QStringLiteral("Список листов (экземпляров таблицы)"));
    auto *layout = new QVBoxLayout(this);
    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QAction *calc = menus->addAction(QStringLiteral("Подсчет итогов"));
    calc->setObjectName(QStringLiteral("imCalcItog"));
    connect(calc, &QAction::triggered, this, [this] { imCalcItogClick(); });
    trvObj = new QTreeWidget(this);
    trvObj->setObjectName(QStringLiteral("trvObj"));
    trvObj->setHeaderHidden(true);
    trvObj->installEventFilter(this);
    layout->addWidget(trvObj);
    connect(trvObj, &QTreeWidget::itemDoubleClicked, this, [this] { trvObjDblClick(); });
    resize(450, 500);
}

void TSheetListFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TSheetListFM::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == trvObj && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            trvObjDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A child looks its parent up by index in items, so a parent must come before its children in the
// list from BuildSheetTree. A negative parent means a top-level node; parent 0 hangs the node
// under the first item.
void TSheetListFM::FormActivate()
{
    trvObj->clear();
    platform::sheet::Workbook &book = *m_view.book();
    const QVector<SheetTreeNode> nodes = BuildSheetTree(book);
    QVector<QTreeWidgetItem *> items;
    for (const SheetTreeNode &n : nodes) {
        QTreeWidgetItem *item = n.parent < 0 ? new QTreeWidgetItem(trvObj) : new QTreeWidgetItem(items[n.parent]);
        item->setText(0, n.text);
        item->setData(0, Qt::UserRole, n.sheet);
        items.append(item);
    }
    for (int i = 0; i < nodes.size(); ++i)
        items[i]->setExpanded(nodes[i].expanded);
    // This must follow the expansion above, because it reads isExpanded of the ancestors. A node
    // below a collapsed one is not made current.
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].sheet == book.Sheet()) {
            bool visible = true;
            for (QTreeWidgetItem *p = items[i]->parent(); p; p = p->parent())
                visible = visible && p->isExpanded();
            if (visible)
                trvObj->setCurrentItem(items[i]);
        }
}

void TSheetListFM::trvObjDblClick()
{
    QTreeWidgetItem *item = trvObj->currentItem();
    if (!item)
        return;
    platform::sheet::Workbook &book = *m_view.book();
    book.SetSheet(item->data(0, Qt::UserRole).toInt());
    SelectCurrentOnly(book);
    accept();
}

void TSheetListFM::imCalcItogClick()
{
    QString error;
    bool ok = false;
    {
        platform::ui::kit::WaitCursor wait;
        // The previous state is put back rather than a plain true, so a caller that had selection
        // events off keeps them off.
        const bool events = m_view.DoSelChange();
        m_view.SetDoSelChange(false);
        ok = CalcSheetLevelTotals(*m_view.book(), &error);
        m_view.SetDoSelChange(events);
    }
    if (!ok) {
        platform::ui::error(error);
        return;
    }
    platform::ui::information(QStringLiteral("Подсчет итогов завершен!"));
    accept();
}
