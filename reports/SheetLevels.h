// The instances of a report table as a tree of levels (C14 of each table
// sheet: 1 the top, a sheet of level k + 1 belongs to the group sheet of
// level k that follows it) and the totals that write into every group sheet
// the sum of the sheets one level below it.
#pragma once

#include <QString>
#include <QVector>

namespace platform::sheet { class Workbook; }

namespace reports {

struct SheetTreeNode
{
    int sheet = 0;       // table sheet shown by the node
    QString text;        // title rows of the sheet, else its tab name
    int parent = -1;     // index of the parent node, -1 at the top
    int depth = 0;       // 0 at the top
    bool expanded = false;
};

// The nodes from the last table sheet back to sheet 1 (node i is sheet
// N - i - 2), children in the order they were placed; a sheet whose C14
// holds 0 or nothing gets level 1 written there.
QVector<SheetTreeNode> BuildSheetTree(platform::sheet::Workbook &book);

// "Подсчет итогов". False with *error when a level is not an integer or the
// last table sheet has no level; nothing has been written then.
bool CalcSheetLevelTotals(platform::sheet::Workbook &book, QString *error);

} // namespace reports
