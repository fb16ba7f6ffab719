// Recalculation by the rules of the service sheets: formulas over rows and
// columns leave plain values, level totals add up nested groups.
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Address.h"
#include "platform/sheet/Workbook.h"

#include <algorithm>
#include <vector>

using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace reports {

namespace {

// Never less than 2, so the loops that start at column 3 do nothing on a sheet without body
// columns.
int lastBodyCol(const Workbook &book, int s) { return std::max(2, book.sheetData(s).lastCol()); }
// Never above the last head row, so a sheet without a body gives an empty range from LastHeadRow +
// 1.
int lastBodyRow(const Workbook &book, int s) { return std::max(int(LastHeadRow), book.sheetData(s).lastRow()); }

// A nonzero flag bars a column from being written by rules and totals; its numbers are still read
// into sums. Both this flag and the row's come from the column service sheet: columns in its row
// 1, rows in its column 1.
double colFlag(const Workbook &book, int c) { return book.NumberSRC(ColServiceSheet(book), 1, c); }
double rowFlag(const Workbook &book, int r) { return book.NumberSRC(ColServiceSheet(book), r, 1); }

// Puts the rule of (srcSheet, srcRow, srcCol) into (r, c) of the current
// sheet with its references moved, and keeps only the value it gives.
void applyRule(Workbook &book, int srcSheet, int srcRow, int srcCol, int r, int c)
{
    // The rule is evaluated in place: copying it to the target moves its relative references, and
    // the book then computes it there. Value and text have to be taken before the formula is
    // overwritten, or the result would be lost. A text starting with #D or #V, as a division by
    // zero gives, leaves the cell empty instead of showing an error.
    book.CopyRange(r, c, r, c, nullptr, srcSheet, srcRow, srcCol, srcRow, srcCol);
    const sheet::Value v = book.ValueSRC(book.Sheet(), r, c);
    const QString text = book.TextRC(r, c);
    book.SetFormulaRC(r, c, QStringLiteral("0"));
    if (text.startsWith(QLatin1String("#D")) || text.startsWith(QLatin1String("#V")))
        book.ClearRange(r, c, r, c, sheet::kClearValues);
    else if (v.isNumber())
        book.SetNumberRC(r, c, v.number);
    else
        book.SetEntryRC(r, c, text);
}

template <class Work>
void onSheet(Workbook &book, int s, Work work)
{
    // applyRule writes to the current sheet, so sheet s is made current for the work and the
    // former one is put back after it. The selection is narrowed to the one sheet both times.
    const int current = book.Sheet();
    book.SetSheet(s);
    SelectCurrentOnly(book);
    work();
    book.SetSheet(current);
    SelectCurrentOnly(book);
}

void writeTotal(Workbook &book, int s, int r, int c, double sum)
{
    // With CollectLevels the sum is added to what the cell already holds: a sum of 10 over a cell
    // with 4 gives 14, without it 10. In that mode a repeated recalculation adds the sum again.
    const double value = CollectLevels ? sum + book.NumberSRC(s, r, c) : sum;
    book.SetNumberSRC(s, r, c, value);
}

} // namespace

// Applies the rule kept for a row on the row service sheet to the row's cells from column 3 on.
// The range also covers rows that so far have a rule but no data, so such a row can be filled by
// its rule.
void CalcRow(Workbook &book, int s)
{
    const int rs = RowServiceSheet(book);
    const int lastRow = std::max(lastBodyRow(book, s), lastBodyRow(book, rs));
    const int lastCol = lastBodyCol(book, s);
    onSheet(book, s, [&] {
        for (int r = LastHeadRow + 1; r <= lastRow; ++r) {
            // Text and formula are both tested, because a formula that currently shows nothing is
            // still a rule.
            if (book.TextSRC(rs, r, RowFormulaColumn()).trimmed().isEmpty()
                && book.FormulaSRC(rs, r, RowFormulaColumn()).isEmpty())
                continue;
            if (rowFlag(book, r) != 0)
                continue;
            for (int c = 3; c <= lastCol; ++c)
                if (colFlag(book, c) == 0)
                    applyRule(book, rs, r, RowFormulaColumn(), r, c);
        }
    });
}

// The counterpart of CalcRow: one rule per column, read from the row 21 below the last head row of
// the column service sheet and applied down the body. Flagged rows and columns are left as they
// are.
void CalcCol(Workbook &book, int s)
{
    const int cs = ColServiceSheet(book);
    const int ruleRow = LastHeadRow + 21;
    const int lastRow = lastBodyRow(book, s);
    const int lastCol = std::max(lastBodyCol(book, s), lastBodyCol(book, cs));
    onSheet(book, s, [&] {
        for (int c = 3; c <= lastCol; ++c) {
            if (book.TextSRC(cs, ruleRow, c).trimmed().isEmpty() && book.FormulaSRC(cs, ruleRow, c).isEmpty())
                continue;
            if (colFlag(book, c) != 0)
                continue;
            for (int r = LastHeadRow + 1; r <= lastRow; ++r)
                if (rowFlag(book, r) == 0)
                    applyRule(book, cs, ruleRow, c, r, c);
        }
    });
}

void CalcRowAllPages(Workbook &book)
{
    for (int s : Instances(book))
        CalcRow(book, s);
}

void CalcColAllPages(Workbook &book)
{
    for (int s : Instances(book))
        CalcCol(book, s);
}

// Adds nested column groups into their total columns and returns the faults found in the level
// numbers. A faulty level is reported but does not stop the adding. Placement 1 puts a total to
// the right of its group, 2 to the left; with another value nothing is done.
QStringList CalcItogLR(Workbook &book, int s)
{
    if (ColumnTotalsPlacement != 1 && ColumnTotalsPlacement != 2)
        return {};
    const bool right = ColumnTotalsPlacement == 1;
    const int cs = ColServiceSheet(book);
    const int lastCol = lastBodyCol(book, s);
    const int firstRow = LastHeadRow + 1, lastRow = lastBodyRow(book, s);
    const auto level = [&](int c) { return int(book.NumberSRC(cs, LastHeadRow + 13, c)); };

    QStringList wrong;
    if (right) {
        // Neighbouring levels may deepen by one step at a time: 1 beside 2 passes, 1 beside 3
        // reports the column with 3. Columns without a level are not compared.
        for (int c = 3; c < lastCol; ++c)
            if (level(c) > 0 && level(c + 1) > 0 && level(c + 1) - level(c) > 1)
                wrong << sheet::columnLetters(c + 1);
    } else {
        for (int c = lastCol; c > 3; --c)
            if (level(c) > 0 && level(c - 1) > 0 && level(c - 1) - level(c) > 1)
                wrong << sheet::columnLetters(c - 1);
    }
    QStringList faults;
    if (!wrong.isEmpty())
        faults << QStringLiteral("Неправильный номер уровня в столбце ") + wrong.join(QLatin1Char(','));

    int top = 0;
    for (int c = 3; c <= lastCol; ++c)
        top = std::max(top, level(c));
    if (top <= 0 || lastRow < firstRow)
        return faults;
    std::vector<double> sums(lastRow - firstRow + 1, 0.0);
    // Works from the deepest level up, since the totals written for level i - 1 are the terms of
    // the next pass. Example with totals on the right, levels 3, 3, 2, 1 and values 5 and 7 in the
    // first two columns: pass 3 writes 12 into the third, pass 2 carries that 12 into the fourth.
    for (int i = top; i >= 2; --i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const auto visit = [&](int c, int neighbour) {
            if (level(c) == i)
                for (int r = firstRow; r <= lastRow; ++r)
                    sums[r - firstRow] += book.NumberSRC(s, r, c);
            // A column closes a group when it is one level higher and directly beside a member of
            // it; the range test keeps the neighbour inside the body.
            if (level(c) == i - 1 && neighbour >= 3 && neighbour <= lastCol && level(neighbour) == i) {
                // A flagged total column is not written, yet its group still ends here. A sum of 0
                // leaves the cell's old content standing.
                if (colFlag(book, c) == 0)
                    for (int r = firstRow; r <= lastRow; ++r)
                        if (rowFlag(book, r) == 0 && sums[r - firstRow] != 0)
                            writeTotal(book, s, r, c, sums[r - firstRow]);
                // The next group of the same level starts from zero.
                std::fill(sums.begin(), sums.end(), 0.0);
            }
        };
        if (right)
            for (int c = 3; c <= lastCol; ++c)
                visit(c, c - 1);
        else
            for (int c = lastCol; c >= 3; --c)
                visit(c, c + 1);
    }
    return faults;
}

// Adds the column totals first and then the nested row groups, so the row sums include the total
// columns just written. The column part runs even when row totals are switched off, and the faults
// of both come back in one list.
QStringList CalcItogUD(Workbook &book, int s)
{
    QStringList faults = CalcItogLR(book, s);
    if (RowTotalsPlacement != 1 && RowTotalsPlacement != 2)
        return faults;
    const bool topPlacement = RowTotalsPlacement == 1;
    const int rs = RowServiceSheet(book);
    const int firstRow = LastHeadRow + 1;
    const int lastRow = std::max(lastBodyRow(book, s), lastBodyRow(book, rs));
    const int lastCol = lastBodyCol(book, s);
    const auto level = [&](int r) { return int(book.NumberSRC(rs, r, LevelColumn())); };

    QStringList wrong;
    // The same rule of one step at a time as for columns, read downwards when totals stand above
    // their rows and upwards when they stand below.
    if (topPlacement) {
        for (int r = firstRow; r < lastRow; ++r)
            if (level(r) > 0 && level(r + 1) > 0 && level(r + 1) - level(r) > 1)
                wrong << QString::number(r + 1);
    } else {
        for (int r = lastRow; r > firstRow; --r)
            if (level(r) > 0 && level(r - 1) > 0 && level(r - 1) - level(r) > 1)
                wrong << QString::number(r - 1);
    }
    if (!wrong.isEmpty())
        faults << QStringLiteral("Неправильный номер уровня в строке ") + wrong.join(QLatin1Char(','));

    int top = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        top = std::max(top, level(r));
    if (top <= 0 || lastCol < 3)
        return faults;
    // One sum per body column, with column 3 at index 0.
    std::vector<double> sums(lastCol - 2, 0.0);
    for (int i = top; i >= 2; --i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const auto visit = [&](int r, int neighbour) {
            if (level(r) == i)
                for (int c = 3; c <= lastCol; ++c)
                    sums[c - 3] += book.NumberSRC(s, r, c);
            if (level(r) == i - 1 && neighbour >= firstRow && neighbour <= lastRow && level(neighbour) == i) {
                if (rowFlag(book, r) == 0)
                    for (int c = 3; c <= lastCol; ++c)
                        if (colFlag(book, c) == 0 && sums[c - 3] != 0)
                            writeTotal(book, s, r, c, sums[c - 3]);
                std::fill(sums.begin(), sums.end(), 0.0);
            }
        };
        // The pass has to meet a group's rows before its total, so totals on top are walked from
        // the bottom. With levels 1, 2, 2 and values 5 and 7 in the lower two rows, 7 and 5 are
        // collected first and the top row gets 12.
        if (topPlacement)
            for (int r = lastRow; r >= firstRow; --r)
                visit(r, r + 1);
        else
            for (int r = firstRow; r <= lastRow; ++r)
                visit(r, r - 1);
    }
    return faults;
}

// The letters give the order of work: R for row rules, C for column rules, T for totals. An order
// outside 1 to 6 is drawn to the nearest end, so 0 gives RCT and 9 gives TCR.
QString RecalcSteps(int order)
{
    static const char *const steps[] = {"RCT", "CRT", "RTC", "CTR", "TRC", "TCR"};
    return QString::fromLatin1(steps[std::clamp(order, 1, 6) - 1]);
}

// The inverse of RecalcSteps; an unknown combination falls back to order 1.
int RecalcOrderOf(const QString &steps)
{
    for (int order = 1; order <= 6; ++order)
        if (RecalcSteps(order) == steps)
            return order;
    return 1;
}

QStringList RecalcSheet(Workbook &book, int s)
{
    QStringList faults;
    // The order matters because every step leaves plain values that the next one reads: in RTC the
    // totals add up the row results, and the column rules then see those totals.
    for (QChar step : RecalcSteps(RecalcOrder)) {
        if (step == QLatin1Char('R'))
            CalcRow(book, s);
        else if (step == QLatin1Char('C'))
            CalcCol(book, s);
        else
            faults << CalcItogUD(book, s);
    }
    return faults;
}

// Finishes one step on all pages before the next step starts, unlike RecalcSheet called page by
// page, so a rule that refers to another page finds it at the same stage.
QStringList RecalcAllPages(Workbook &book)
{
    QStringList faults;
    for (QChar step : RecalcSteps(RecalcOrder)) {
        if (step == QLatin1Char('R'))
            CalcRowAllPages(book);
        else if (step == QLatin1Char('C'))
            CalcColAllPages(book);
        else
            for (int s : Instances(book))
                faults << CalcItogUD(book, s);
    }
    return faults;
}

} // namespace reports
