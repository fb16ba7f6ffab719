// The sheet list "Список листов (экземпляров таблицы)": the instances of the
// open report table as a tree of their levels; choosing a node makes its
// sheet current, and "Подсчет итогов" writes the level totals.
#pragma once

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace platform::sheet { class SheetView; }

class TSheetListFM : public QDialog
{
    Q_OBJECT
public:
    TSheetListFM(platform::sheet::SheetView &book, QWidget *owner = nullptr);

    // Builds the tree.
    void FormActivate();
    // Double click or Enter on a node: its sheet becomes current, the window closes.
    void trvObjDblClick();
    // "Подсчет итогов".
    void imCalcItogClick();

    QTreeWidget *trvObj = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    platform::sheet::SheetView &m_view;
};

extern TSheetListFM *SheetListFM;
