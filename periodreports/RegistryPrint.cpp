/*
 * Fills a spreadsheet template with the rows of a registry and has the report window print or show
 * it. PrintRegistry checks that the template is listed in CAT, then passes a fill callback to the
 * linked report window. The callback finds where the head ends, writes the head cells, lets
 * FillPrintBody build the rows from the pattern row, and puts the total below them. The column of
 * the total is the one in which the body wrote a TARIF number.
 */
#include "periodreports/RegistryPrint.h"

#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "periodreports/PeriodRun.h"
#include "platform/sheet/Workbook.h"

namespace sheet = platform::sheet;

namespace periodreports {

namespace {

// An invalid date gives an empty cell.
QString shortDate(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

} // namespace

int HeadLastRowOf(const sheet::Workbook &book)
{
    bool ok = false;
    // A count of 3 gives 102, since the head covers rows 100 to 102; a count that is missing, not
    // a number or not positive gives 100.
    const int headRows = book.TextSRC(1, 1, 1).mid(6, 5).trimmed().toInt(&ok);
    return ok && headRows > 0 ? 100 + headRows - 1 : 100;
}

int FillPrintBody(sheet::Workbook &b, int headLastRow, const PrintTable &rows)
{
    // Row work on the current sheet only.
    for (int s = 1; s <= b.NumSheets(); ++s)
        b.SetSheetSelected(s, s == b.Sheet());
    const int pattern = headLastRow + 1;
    // Removes body rows left under the pattern, so that a longer earlier body does not show below
    // the new one.
    if (b.LastRow() > pattern)
        b.DeleteRange(pattern + 1, 1, b.LastRow(), 1, sheet::kShiftRows);

    const int lastCol = b.LastColForRow(22);
    QStringList fields;  // by column, from column 2
    for (int c = 2; c <= lastCol; ++c)
        fields << b.TextRC(22, c).trimmed();

    int amountCol = 0;
    for (int i = 1; i <= rows.RowCount(); ++i) {
        // The first print row fills the pattern row itself, and later rows are copied from it
        // before their own values are written. A column without a field name in row 22 therefore
        // keeps what the pattern holds.
        const int row = headLastRow + i;
        if (i > 1 && lastCol >= 2)
            b.CopyRange(row, 2, row, lastCol, nullptr, 0, pattern, 2, pattern, lastCol);
        for (int c = 2; c <= lastCol; ++c) {
            const QString &field = fields[c - 2];
            if (field.isEmpty())
                continue;
            const QString value = rows.Field(i - 1, field);
            if (field == QLatin1String("TARIF") && !value.isEmpty()) {
                bool ok = false;
                // A decimal comma is accepted: 1234,50 is written as the number 1234.5. Text that
                // still is no number goes into the cell as text.
                const double amount = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                if (ok) {
                    b.SetNumberRC(row, c, amount);
                    amountCol = c;
                    continue;
                }
            }
            b.SetTextRC(row, c, value);
        }
    }
    return amountCol;
}

void FillRegistryPrint(sheet::Workbook &b, int headLastRow, const RegistryPrintHead &head, const PrintTable &rows,
                       double total)
{
    b.SetTextRC(23, 2, shortDate(head.start));
    b.SetTextRC(23, 4, shortDate(head.finish));
    b.SetTextRC(24, 2, QString::number(head.lpuCode));
    b.SetTextRC(24, 4, head.lpuFullName);
    b.SetTextRC(25, 2, head.ownLpuName);
    b.SetTextRC(26, 2, head.insurerName);
    const int amountCol = FillPrintBody(b, headLastRow, rows);
    // The total follows the last body row: with the head ending at 102 and 5 rows, it stands in
    // row 108. With no rows it lands on the pattern row.
    const int totalRow = headLastRow + rows.RowCount() + 1;
    b.SetTextRC(totalRow, 3, QStringLiteral("ИТОГО"));
    if (amountCol > 0)
        b.SetNumberRC(totalRow, amountCol, total);
}

bool PrintRegistry(QWidget *owner, const RegistryPrintHead &head, const PrintTable &rows, double total,
                   const platform::ui::ShowBox &showBox)
{
    const auto print = registry().Link(links::PrintReportDocument);
    if (!Datamod || !print)
        return false;
    // Looks for the template beforehand, so that its absence gives a clear message and the report
    // window is not opened.
    const int found = Datamod->SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"),
                                  {kRegistryPrintCode})
                          .toInt();
    if (found == 0) {
        showBox(platform::ui::informationBox(QStringLiteral("Не найден отчет с кодом \"%1\"").arg(kRegistryPrintCode)));
        return false;
    }
    // The callback captures its arguments by reference, so it may be called only while this call
    // is running.
    return print(owner, kRegistryPrintCode,
                 [&](sheet::Workbook &b) { FillRegistryPrint(b, HeadLastRowOf(b), head, rows, total); });
}

} // namespace periodreports
