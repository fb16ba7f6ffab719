/*
 * Reads a level number from row 14 of each instance sheet and uses it to build a tree of the
 * sheets and to add up group totals. A group's sheet stands after its members, so the tree is read
 * from the last sheet to the first, while the totals run forwards. BuildSheetTree also writes 1
 * into cells without a usable level; CalcSheetLevelTotals refuses an empty cell, so it depends on
 * levels being filled in beforehand.
 */
#include "reports/SheetLevels.h"

#include "core/qelCommon.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using platform::sheet::Workbook;

namespace reports {

namespace {

// Joins the non-empty title cells of six columns, row by row, with single spaces, and falls back
// to the sheet's name when all are empty.
QString nodeText(const Workbook &book, int sheet)
{
    QString text;
    for (int r = FirstTitleRow; r <= 99; ++r) {
        if (book.RowHidden(r))  // as the current sheet shows them
            continue;
        for (int c = SideColumnCount; c <= SideColumnCount + 5; ++c) {
            const QString t = book.TextSRC(sheet, r, c).trimmed();
            if (!t.isEmpty())
                text += QLatin1Char(' ') + t;
        }
    }
    text = text.trimmed();
    return text.isEmpty() ? book.SheetName(sheet) : text;
}

int levelCellColumn() { return SideColumnCount + 1; }

} // namespace

QVector<SheetTreeNode> BuildSheetTree(Workbook &book)
{
    QVector<SheetTreeNode> nodes;
    const int count = InstanceCount(book);
    QHash<int, int> lastAtLevel{{1, 0}};
    QVector<int> levels;
    int previous = 0;
    // Sheets 1 to 4 with levels 3, 2, 2, 1 are read as 1, 2, 2, 3: sheet 4 is the root, sheets 3
    // and 2 hang under it, and sheet 1 under sheet 2.
    for (int sheet = count; sheet >= 1; --sheet) {
        SheetTreeNode node;
        node.sheet = sheet;
        node.text = nodeText(book, sheet);
        const int col = levelCellColumn();
        // Fractions are cut off: 2.7 counts as level 2, and 0.5 falls into the case below.
        int v = int(std::trunc(book.NumberSRC(sheet, 14, col)));
        if (v <= 0) {
            // A text is left for the totals to refuse; an empty or zero level becomes 1.
            if (std::abs(book.TypeSRC(sheet, 14, col)) != platform::sheet::kTypeText)
                book.SetNumberSRC(sheet, 14, col, 1);
            v = 1;
        }
        const int index = int(nodes.size());
        if (index > 0) {
            const int d = previous;
            // A deeper level hangs under the node just read, even when it skips a level, as from 1
            // to 3.
            if (v > d)
                node.parent = lastAtLevel.value(d, -1);
            else if (v == d && v > 1)
                node.parent = lastAtLevel.value(v - 1, -1);
            else if (v == d)
                node.parent = -1;
            else {
                // Going back up, the node joins the last one of its own level: after 1, 2, 3
                // another 2 gets the parent of the first 2.
                const int sibling = lastAtLevel.value(v, -1);
                node.parent = sibling < 0 ? -1 : nodes[sibling].parent;
            }
            lastAtLevel[v] = index;
        }
        // A parent is always added before its children, so its depth is already known.
        node.depth = node.parent < 0 ? 0 : nodes[node.parent].depth + 1;
        nodes.append(node);
        levels.append(v);
        previous = v;
    }

    const int tops = int(std::count_if(nodes.begin(), nodes.end(), [](const SheetTreeNode &n) { return n.parent < 0; }));
    const int deepest = levels.isEmpty() ? 0 : *std::max_element(levels.begin(), levels.end());
    for (SheetTreeNode &n : nodes) {
        if (nodes.size() <= 99)
            n.expanded = true;
        else if (tops == 1)
            n.expanded = deepest <= 3 ? n.depth == 0 : n.depth < deepest - 2;
    }
    return nodes;
}

bool CalcSheetLevelTotals(Workbook &book, QString *error)
{
    const int count = InstanceCount(book);
    if (count < 1)
        return true;
    const int col = levelCellColumn();
    QVector<int> level(count + 1, 0);
    for (int j = 1; j <= count; ++j) {
        const QString text = book.TextSRC(j, 14, col);
        bool ok = false;
        // Only whole numbers pass; an empty cell or "2.5" stops the run before any sheet is
        // changed.
        level[j] = text.trimmed().toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("В листе %1 неправильный номер уровня: %2").arg(j).arg(text);
            return false;
        }
    }
    if (level[count] == 0) {
        if (error)
            *error = QStringLiteral("В листах таблицы не заданы уровни");
        return false;
    }
    const int top = *std::max_element(level.begin() + 1, level.end());

    // The body as far as any instance reaches.
    const int current = book.Sheet();
    int lastRow = 0, lastCol = 0;
    // LastRow and LastCol speak of the current sheet, so each one is made current in turn and the
    // earlier one is restored afterwards.
    for (int j = 1; j <= count; ++j) {
        book.SetSheet(j);
        lastRow = std::max(lastRow, book.LastRow());
        lastCol = std::max(lastCol, book.LastCol());
    }
    book.SetSheet(current);
    const int r1 = LastHeadRow + 1, c1 = SideColumnCount + 1;
    if (lastRow < r1 || lastCol < c1)
        return true;
    const int rows = lastRow - r1 + 1, cols = lastCol - c1 + 1;
    const int flags = ColServiceSheet(book);
    QVector<bool> fixedCol(cols), flaggedRow(rows);
    // A non-zero mark in row 1 of the service sheet keeps a column out of both adding and writing;
    // a mark in column 1 only keeps a row's totals from being written.
    for (int c = 0; c < cols; ++c)
        fixedCol[c] = book.NumberSRC(flags, 1, c1 + c) != 0;
    for (int r = 0; r < rows; ++r)
        flaggedRow[r] = book.NumberSRC(flags, r1 + r, 1) != 0;
    QVector<double> sum(qsizetype(rows) * cols, 0.0);

    // Runs from the deepest level up, so totals written in one pass are summed in the next. With
    // levels 3, 3, 2, 2, 1, sheet 3 first gets the sum of sheets 1 and 2, then sheet 5 that of
    // sheets 3 and 4. Sheet 4 has no members before it and keeps its own figures.
    for (int k = top; k >= 2; --k) {
        for (int j = 1; j <= count; ++j) {
            if (level[j] == k) {
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        if (fixedCol[c])
                            continue;
                        const int type = std::abs(book.TypeSRC(j, r1 + r, c1 + c));
                        double v = 0;
                        // Text is added only when it parses as a number; other cells are passed
                        // over.
                        if (type == platform::sheet::kTypeNumber)
                            v = book.NumberSRC(j, r1 + r, c1 + c);
                        else if (type != platform::sheet::kTypeText
                                 || !platform::sheet::parseNumberText(book.TextSRC(j, r1 + r, c1 + c), v))
                            continue;
                        sum[r * cols + c] += v;
                    }
            } else if (level[j] == k - 1 && j > 1 && level[j - 1] == k) {
                book.SetSheet(j);
                SelectCurrentOnly(book);
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        const int row = r1 + r, column = c1 + c;
                        double &acc = sum[r * cols + c];
                        // SetValidationRule takes no cell, so the cell has to be selected first.
                        book.SetSelection(row, column, row, column);
                        // The group sheet's conditions would refuse its totals.
                        if (!book.ValidationRuleRC(row, column).isEmpty())
                            book.SetValidationRule(QStringLiteral("1=1"), QStringLiteral(" "));
                        if (!flaggedRow[r] && !fixedCol[c]) {
                            // A zero sum empties the cell instead of showing 0, also when 5 and -5
                            // cancel out.
                            if (acc == 0)
                                book.ClearRange(row, column, row, column, platform::sheet::kClearValues);
                            else
                                book.SetNumberSRC(j, row, column, acc);
                        }
                        // Cleared even where nothing was written, so the next group of this level
                        // starts from zero.
                        acc = 0;
                    }
            }
        }
    }
    return true;
}

} // namespace reports
