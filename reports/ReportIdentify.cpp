// Identification of head and side, and the codes of the text area.
#include "reports/ReportIdentify.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"

#include <algorithm>
#include <cstdlib>

using platform::sheet::Workbook;

namespace reports {

namespace {

// Writes into the text area stop here. The title rows "#z1".."#z9" copy from begin right below, at
// 91, so this limit keeps a copy from overwriting its own source.
constexpr int kLastTextRow = 90;
constexpr int kLastTargetCol = 256;
constexpr quint32 kBlue = 0xFF0000;    // red in the low byte
constexpr quint32 kYellow = 0x00FFFF;
constexpr quint32 kWhite = 0xFFFFFF;

// Stands for the whole title, every visible title row at once, while "#z1".."#z9" stand for one
// row each.
const QString kCodeStore = QStringLiteral("#z");

// The head identification values a code stands for: its row in column C.
int headValueRow(const QString &code)
{
    if (code == QLatin1String("#kp"))
        return 6;
    if (code == QLatin1String("#ko"))
        return 9;
    if (code == QLatin1String("#t1"))
        return 15;
    if (code == QLatin1String("#t2"))
        return 16;
    // The digit picks the row: "#kr1" gives 10 and "#kr4" gives 13, so "#kr3" reads row 9 + 3 =
    // 12.
    if (code.size() == 4 && code.startsWith(QLatin1String("#kr")) && code[3] >= QLatin1Char('1')
        && code[3] <= QLatin1Char('4'))
        return 9 + code[3].digitValue();
    return 0;
}

// "#z1".."#z9": the digit; 0 otherwise.
int titleDigit(const QString &code)
{
    if (code.size() == 3 && code.startsWith(QLatin1String("#z")) && code[2] >= QLatin1Char('1')
        && code[2] <= QLatin1Char('9'))
        return code[2].digitValue();
    return 0;
}

// Title row `from` of sheet s copied into row `to` of sheet s, column S
// landing in column `col`.
void copyTitleRow(Workbook &b, int s, int from, int to, int col)
{
    if (to > kLastTextRow)
        return;
    const int S = SideColumnCount;
    const int last = b.sheetData(s).lastColForRow(from);
    for (int c = S; c <= last; ++c) {
        // The row keeps its spacing and only shifts sideways: with col = S + 3, the cell of column
        // S + 2 lands in S + 5. Cells shifted past the last column are dropped.
        const int target = c + (col - S);
        if (target > kLastTargetCol || target < 1)
            continue;
        // The sign of the type is ignored, so a cell is sorted by the kind of its value alone.
        // Empty source cells are skipped and leave the target cell as it was.
        const int type = std::abs(b.TypeSRC(s, from, c));
        if (type == platform::sheet::kTypeEmpty)
            continue;
        if (type == platform::sheet::kTypeNumber)
            b.SetNumberSRC(s, to, target, b.NumberSRC(s, from, c));
        else
            b.SetTextSRC(s, to, target, b.TextSRC(s, from, c));
    }
}

// The replacement of `code` at (row, col) on every instance, each from its own cells.
void replaceOnInstances(Workbook &b, const QString &code, int row, int col)
{
    if (row > kLastTextRow)
        return;
    if (code == kCodeStore) {
        // The visible rows are gathered once, from the current sheet, and serve all instances, so
        // each gets the same layout. Hidden rows leave no gap: if only 92 and 95 are visible, a
        // code in row 30 fills rows 30 and 31.
        QList<int> visible;
        for (int k = FirstTitleRow; k <= 99; ++k)
            if (!b.RowHidden(k))
                visible << k;
        for (int s : Instances(b))
            for (int i = 0; i < visible.size(); ++i)
                copyTitleRow(b, s, visible[i], row + i, col);
        return;
    }
    // A digit of 0 means no title code and falls through to the head values. "#z3" copies row 93,
    // and a hidden row 93 copies nothing.
    if (const int n = titleDigit(code)) {
        if (b.RowHidden(90 + n))
            return;
        for (int s : Instances(b))
            copyTitleRow(b, s, 90 + n, row, col);
        return;
    }
    if (const int source = headValueRow(code))
        for (int s : Instances(b)) {
            // An instance without a value keeps what its cell holds, which is why SetSText empties
            // the current cell before it calls this.
            const QString text = b.TextSRC(s, source, SideColumnCount + 1);
            if (!text.isEmpty())
                b.SetTextSRC(s, row, col, text);
        }
}

} // namespace

void HeadIdentificationOn(Workbook &b, const QString &fontName, bool underline)
{
    const int S = SideColumnCount;
    b.SetRowHidden(2, false);
    // The font call takes no cell address and works on the selection, so the selection has to be
    // set first, here and for the block below.
    b.SetSelection(2, S, 2, S);
    b.SetFont(fontName, 10, true, true, underline, false, kBlue, false, false);
    b.SetTextRC(2, S, kHeadIdentCaption);
    // The order is tied to headValueRow: text i goes to row 6 + i, so "Объект" (3) labels row 9,
    // read by "#ko", and "Начало периода" (9) labels row 15, read by "#t1".
    static const char *const texts[] = {
        "Показатель",          "          признак 1",  "          признак 2",  "Объект",
        "           разрез 1", "           разрез 2", "           разрез 3", "           разрез 4",
        "Уровень",             "Начало периода",      "Конец периода",
    };
    b.SetTextRC(4, S, QStringLiteral("Что поместить в заголовок: "));
    for (int i = 0; i < 11; ++i)
        b.SetTextRC(6 + i, S, QString::fromUtf8(texts[i]));
    b.SetSelection(6, S, 16, S + 20);
    b.SetPattern(1, kYellow, kWhite);
    b.SetFont(QString(), 10, true, false, false, false, 0, false, false);
    // C4 holds "Объект": the object and its level are what is entered.
    b.SetRowHidden(9, false);
    b.SetRowHidden(14, false);
    b.SetRowHidden(10, 13, true);
    b.SetSelection(9, S + 1, 9, S + 1);
    CurrentRow = 9;
    b.SetTopRow(2);
    b.SetLeftCol(S);
}

void HeadIdentificationOff(Workbook &b)
{
    b.SetRowHidden(1, FirstHeadRow - TitleRowCount - 1, true);
}

void SideIdentificationOn(Workbook &b)
{
    const int S = SideColumnCount;
    // The calls below that name no sheet act on the current one, so the switch has to come before
    // them.
    b.SetSheet(RowServiceSheet(b));
    SelectCurrentOnly(b);
    b.SetShowTabs(false);
    b.SetRowHidden(FirstHeadRow, FirstHeadRow + HeadRowCount - 1, true);
    b.SetFixedRows(LastHeadRow);
    for (int c : {S + 1, S + 2, S + 4, S + 6})
        b.SetColHidden(c, true);
    b.SetColHidden(S + 16, S + 20, true);
    b.SetTopRow(FirstTitleRow);
    b.SetLeftCol(S);
    // Stays at the first row under the head when every body row is hidden.
    int row = LastHeadRow + 1;
    for (int r = LastHeadRow + 1; r <= b.LastRow(); ++r)
        if (!b.RowHidden(r)) {
            row = r;
            break;
        }
    int col = S + 8;
    // The search runs after the columns above were hidden, so it steps over them. The max makes it
    // test at least S + 1 even on a sheet with no columns in use; S + 8 remains when nothing is
    // visible.
    for (int c = S + 1; c <= std::max(S + 1, b.LastCol()); ++c)
        if (!b.ColHidden(c)) {
            col = c;
            break;
        }
    b.SetSelection(row, col, row, col);
}

QVector<bool> SideColumnsSnapshot(const Workbook &b)
{
    QVector<bool> hidden;
    const auto &cols = b.sheetData(RowServiceSheet(b)).cols;
    for (int i = 1; i <= 23; ++i) {
        const int c = SideColumnCount + i;
        // Columns count from 1 and the vector from 0, hence c - 1. A column beyond the stored ones
        // is recorded as visible.
        hidden << (c <= int(cols.size()) && cols[c - 1].hidden);
    }
    return hidden;
}

void RestoreSideColumns(Workbook &b, const QVector<bool> &snapshot)
{
    auto &cols = b.sheetData(RowServiceSheet(b)).cols;
    // Entry i belongs to column S + 1 + i, matching SideColumnsSnapshot. An empty snapshot changes
    // nothing, and columns the sheet does not store are passed over.
    for (int i = 0; i < snapshot.size(); ++i) {
        const int c = SideColumnCount + 1 + i;
        if (c <= int(cols.size()))
            cols[c - 1].hidden = snapshot[i];
    }
}

bool IsTitleCode(const QString &text) { return text == kCodeStore || titleDigit(text) > 0; }

bool IsTextAreaCode(const QString &text) { return IsTitleCode(text) || headValueRow(text) > 0; }

void ClearCodeOnOtherInstances(Workbook &b, int row, int col)
{
    if (row < 21 || row > kLastTextRow || !IsTextAreaCode(b.TextRC(row, col)))
        return;
    // Each instance's own cell is tested as well, so a value already put in place of a code is not
    // wiped.
    for (int s : Instances(b))
        if (s != b.Sheet() && IsTextAreaCode(b.TextSRC(s, row, col)))
            b.SetTextSRC(s, row, col, QString());
}

bool SetSText(Workbook &b, int row, int col)
{
    const QString code = b.TextRC(row, col);
    if (!IsTextAreaCode(code))
        return false;
    // The code is stored before its cell is emptied, because ZagIn_zn and RefreshTitleCodes later
    // find it only on the column service sheet.
    b.SetTextSRC(ColServiceSheet(b), row, col, code);
    // A current sheet numbered above the instance count is not an instance. Its cell is left
    // alone, which on the column service sheet keeps the code just stored.
    if (b.Sheet() <= InstanceCount(b))
        b.SetTextSRC(b.Sheet(), row, col, QString());
    replaceOnInstances(b, code, row, col);
    return true;
}

void ZagIn_z(Workbook &b, int row, int col) { replaceOnInstances(b, kCodeStore, row, col); }

void ZagIn_zn(Workbook &b, int row, int col)
{
    // Unlike ZagIn_z, this reads the code from the store, so the cell there must still hold it.
    replaceOnInstances(b, b.TextSRC(ColServiceSheet(b), row, col), row, col);
}

void RefreshTitleCodes(Workbook &b)
{
    const int store = ColServiceSheet(b);
    const int last = std::min(kLastTextRow, b.sheetData(store).lastRow());
    // The walk goes over the store, since the instances hold values in place of the codes. Head
    // value codes such as "#kp" are passed over.
    for (int r = 21; r <= last; ++r)
        for (int c = SideColumnCount; c <= b.sheetData(store).lastColForRow(r); ++c) {
            const QString text = b.TextSRC(store, r, c);
            if (text == kCodeStore)
                ZagIn_z(b, r, c);
            else if (titleDigit(text))
                ZagIn_zn(b, r, c);
        }
}

} // namespace reports
