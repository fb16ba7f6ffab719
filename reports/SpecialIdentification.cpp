/*
 * Finds out from a cell which head row or body column it belongs to, formats and numbers that
 * place on the table sheets, and keeps a small code for it on the last sheet. SpecialPlaceOf is
 * the common gate: SpecialCode and ApplySpecialIdentification both decide through it and so
 * address the same service cell. The second half reads and writes condition and message texts in
 * the service sheets at two fixed offsets. LastHeadRow and SideColumnCount are shared state and
 * must describe the open book before a call.
 */
#include "reports/SpecialIdentification.h"

#include "core/qelCommon.h"
#include "platform/sheet/Address.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"

#include <algorithm>

using platform::sheet::Workbook;

namespace reports {

namespace {
// Added to LastHeadRow for a column and to SideColumnCount for a row; reader and writer share
// them, so a new value would leave texts already stored unread.
inline constexpr int kConditionOffset = 22;
inline constexpr int kMessageOffset = 23;
} // namespace

SpecialPlace SpecialPlaceOf(int row, int col)
{
    // The column is not tested here, so side cells of a head row count too. With LastHeadRow 103
    // and SideColumnCount 2, (101, 1) is a head row, (104, 3) a body column and (104, 2) nothing.
    if (row >= FirstHeadRow && row <= LastHeadRow)
        return SpecialPlace::HeadRow;
    if (row > LastHeadRow && col > SideColumnCount)
        return SpecialPlace::BodyColumn;
    return SpecialPlace::Nothing;
}

int SpecialCode(const Workbook &book, int row, int col)
{
    const int last = book.NumSheets();
    switch (SpecialPlaceOf(row, col)) {
    case SpecialPlace::HeadRow: return int(book.NumberSRC(last, row, 1));
    case SpecialPlace::BodyColumn: return int(book.NumberSRC(last, 1, col));
    case SpecialPlace::Nothing: break;
    }
    return 0;
}

SpecialChoice SpecialChoiceOf(int code)
{
    // Code 25 gives step 15; 2 to 10 read as free code just like 1.
    if (code > 10)
        return {SpecialKind::Numbering, code - 10};
    if (code >= 1)
        return {SpecialKind::FreeCode, 1};
    return {};
}

bool ApplySpecialIdentification(Workbook &book, int row, int col, const SpecialChoice &choice)
{
    const SpecialPlace place = SpecialPlaceOf(row, col);
    if (place == SpecialPlace::Nothing || InstanceCount(book) < 1)
        return false;
    const bool body = place == SpecialPlace::BodyColumn;
    const int last = book.NumSheets();
    const int previous = book.Sheet();
    // Read before the new code overwrites it, since the None case needs the old one.
    const int stored = SpecialCode(book, row, col);
    // The calls below that name no sheet rely on this grouping to reach the table sheets.
    SelectSheets(book, Instances(book));

    // The place's cells on the current table sheet.
    const int r1 = body ? LastHeadRow + 1 : row;
    const int r2 = body ? book.LastRow() : row;
    const int c1 = body ? col : SideColumnCount;
    const int c2 = body ? col : book.LastCol();
    // Without body rows the range is inverted, such as 104 to 103; the cells are then skipped but
    // the code is still stored.
    const bool cells = r2 >= r1 && c2 >= c1;
    if (cells) {
        book.SetSelection(r1, c1, r2, c2);
        if (body)
            book.SetAlignment(4, false, 3, 0);
        else
            book.SetAlignment(3, false, 1, 0);
    }

    // A step of 0 becomes 1; stored as 10 it would read back as free code.
    const int step = std::clamp(choice.step, 1, 1000);
    int code = 0;
    switch (choice.kind) {
    case SpecialKind::None:
        if (cells && stored != 10 && stored != 0)
            book.ClearRange(r1, c1, r2, c2, platform::sheet::kClearValues);
        break;
    case SpecialKind::Numbering:
        if (cells) {
            // With step 5 and two side columns a body column gets 5, 10, 15 from its first row, a
            // head row 5 in column 2 and 10 in column 3.
            if (body)
                for (int r = r1; r <= r2; ++r)
                    book.SetTextRC(r, col, QString::number(step * (r - LastHeadRow)));
            else
                for (int c = c1; c <= c2; ++c)
                    book.SetTextRC(row, c, QString::number(step * (c - SideColumnCount + 1)));
        }
        code = 10 + step;
        break;
    case SpecialKind::FreeCode:
        code = 1;
        break;
    }
    if (body)
        book.SetNumberSRC(last, 1, col, code);
    else
        book.SetNumberSRC(last, row, 1, code);

    if (previous != book.Sheet() && previous >= 1 && previous <= book.NumSheets())
        book.SetSheet(previous);
    SelectCurrentOnly(book);
    if (body)
        book.SetSelection(LastHeadRow + 1, col, LastHeadRow + 1, col);
    else
        book.SetSelection(row, SideColumnCount, row, SideColumnCount);
    return true;
}

ControlCondition StoredControlCondition(const Workbook &book, int mode, int row, int col)
{
    if (mode == 2) {
        const int sheet = ColServiceSheet(book);
        return {book.TextSRC(sheet, LastHeadRow + kConditionOffset, col).trimmed(),
                book.TextSRC(sheet, LastHeadRow + kMessageOffset, col).trimmed()};
    }
    if (mode == 1) {
        const int sheet = RowServiceSheet(book);
        return {book.TextSRC(sheet, row, SideColumnCount + kConditionOffset).trimmed(),
                book.TextSRC(sheet, row, SideColumnCount + kMessageOffset).trimmed()};
    }
    return {};
}

QString ControlEntryRefusal(const Workbook &book, int mode)
{
    if (mode == 1 && book.SelStartCol() != FirstDataColumn(book))
        return QStringLiteral("Условие контроля над строкой задается\r     в первой колонке таблицы!");
    if (mode == 2 && book.SelStartRow() != LastHeadRow + 1)
        return QStringLiteral("Условие контроля над колонкой задается\r     в первой строке таблицы!");
    return {};
}

QString ProposedCondition(int row, int col)
{
    return platform::sheet::cellName(row, col);
}

ConditionResult StoreControlCondition(Workbook &book, int mode, int row, int col, const QString &condition,
                                      const QString &message)
{
    if (message.trimmed().isEmpty())
        return ConditionResult::NoMessage;
    // Setting the rule is the test of the condition; when it fails, neither branch below runs.
    bool ok = book.SetValidationRule(condition, message);
    if (ok && mode == 2) {
        const int sheet = ColServiceSheet(book);
        ok = book.SetTextSRC(sheet, LastHeadRow + kConditionOffset, col, condition)
             && book.SetTextSRC(sheet, LastHeadRow + kMessageOffset, col, message);
    } else if (ok && mode == 1) {
        const int sheet = RowServiceSheet(book);
        ok = book.SetTextSRC(sheet, row, SideColumnCount + kConditionOffset, condition)
             && book.SetTextSRC(sheet, row, SideColumnCount + kMessageOffset, message);
    }
    // The condition lives in the service sheets only.
    book.SetValidationRule(QString(), QString());
    if (!ok)
        return ConditionResult::Refused;
    // Cleared on success alone, so after a refusal the mode stays on for another try.
    ControlConditionMode = 0;
    return ConditionResult::Stored;
}

} // namespace reports
