/*
 * Writes certificate and history data into fixed cells of report templates. The certificate is
 * printed by handing its filling to the linked print function as a callback, after a check that
 * the template exists. For the history, the row found by TemplateLastHeadRow is what
 * FillVisitHistory needs to place its rows.
 */
#include "visits/VisitDocuments.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "platform/sheet/Workbook.h"
#include "reports/api/ReportLinks.h"

namespace sheet = platform::sheet;

namespace visits {

void FillCostCertificate(sheet::Workbook &b, const CostCertificate &c)
{
    const int lastCol = b.LastCol();
    // With fewer than two used columns there is nothing from column 2 on to clear.
    if (lastCol >= 2)
        b.ClearRange(21, 2, 75, lastCol, sheet::kClearAll);
    b.SetTextRC(107, 9, c.issueDate);
    b.SetEntryRC(109, 3, c.patientName);
    b.SetTextRC(104, 2, c.lpuName);
    b.SetTextRC(111, 3, c.periodStart);
    b.SetTextRC(111, 5, c.periodEnd);
    b.SetTextRC(116, 2, c.careText);
    b.SetNumberRC(116, 8, c.amount);
}

CertificatePrint PrintCostCertificate(QWidget *owner, const CostCertificate &certificate)
{
    const auto print = registry().Link(links::PrintReportDocument);
    // Without the data module or the print link the result is empty: nothing printed and no box to
    // show.
    if (!Datamod || !print)
        return {};
    const int found = Datamod->SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"),
                                  {kCostCertificateCode})
                          .toInt();
    if (found == 0)
        return {false, platform::ui::informationBox(QStringLiteral("Не найден отчет с кодом: ") + kCostCertificateCode)};
    // The callback holds `certificate` by reference, so it is valid only while this call runs.
    return {print(owner, kCostCertificateCode, [&](sheet::Workbook &b) { FillCostCertificate(b, certificate); }),
            std::nullopt};
}

QString HistoryDispensaryText(int dispType)
{
    switch (dispType) {
    case 0:
        return QStringLiteral("Состоит");
    case 1:
        return QStringLiteral("Взят");
    case 2:
        return QStringLiteral("Снят");
    default:
        return QStringLiteral(" ");
    }
}

int TemplateLastHeadRow(const sheet::Workbook &book)
{
    bool ok = false;
    // The count is read from characters 7 to 11 of A1. The head starts at row 100, so a count of 3
    // gives 102.
    const int headRows = book.TextSRC(1, 1, 1).mid(6, 5).trimmed().toInt(&ok);
    return ok && headRows > 0 ? 100 + headRows - 1 : 100;
}

void FillVisitHistory(sheet::Workbook &b, int lastHeadRow, const QList<HistoryRow> &rows)
{
    // Row work on the current sheet only.
    for (int s = 1; s <= b.NumSheets(); ++s)
        b.SetSheetSelected(s, s == b.Sheet());
    // The row just below the head stays as the body row. With lastHeadRow 102, row 103 is kept and
    // 104 onwards are deleted.
    if (b.LastRow() > lastHeadRow + 1)
        b.DeleteRange(lastHeadRow + 2, 1, b.LastRow(), 1, sheet::kShiftRows);
    // Raised before each write, so the first visit lands on the kept row; an empty list leaves
    // that row as it is.
    int row = lastHeadRow;
    for (const HistoryRow &r : rows) {
        ++row;
        b.SetTextRC(row, 2, r.date);
        b.SetTextRC(row, 3, r.mkb);
        b.SetTextRC(row, 4, r.diagnosis);
        b.SetTextRC(row, 5, r.dispensary);
        b.SetTextRC(row, 6, r.speciality);
        b.SetTextRC(row, 7, r.doctor);
        b.SetTextRC(row, 8, r.result);
    }
}

} // namespace visits
