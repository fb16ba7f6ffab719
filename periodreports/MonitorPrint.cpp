/*
 * Turns referral rows already held in memory into a filled workbook. The kind of the last run
 * selects a template code, the code is looked up in CAT, and the linked report window then calls
 * back with a workbook that receives the head cells and the body rows.
 */
#include "periodreports/MonitorPrint.h"

#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "periodreports/PeriodRun.h"
#include "periodreports/RegistryPrint.h"
#include "platform/sheet/Workbook.h"

namespace periodreports {

namespace {

QString shortDate(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

} // namespace

QString ReferralPrintCode(int monitorReportKind)
{
    return monitorReportKind == 1 ? kReferralPrintCode : QString();
}

void FillReferralPrint(platform::sheet::Workbook &b, int headLastRow, const ReferralPrintHead &head,
                       const PrintTable &rows)
{
    b.SetTextRC(23, 2, shortDate(head.today));
    b.SetTextRC(23, 4, shortDate(head.day));
    b.SetTextRC(24, 2, QString::number(head.lpuCode));
    b.SetTextRC(24, 4, head.lpuFullName);
    b.SetTextRC(25, 2, head.ownLpuName);
    FillPrintBody(b, headLastRow, rows);
}

bool PrintReferrals(QWidget *owner, const QString &code, const ReferralPrintHead &head, const PrintTable &rows,
                    const platform::ui::ShowBox &showBox)
{
    const auto print = registry().Link(links::PrintReportDocument);
    // This false comes without a box, while an unknown code below shows one.
    if (!Datamod || !print)
        return false;
    // An empty code counts as 0 without a query, so kinds 2, 3 and 4 end in the not-found box.
    const int found =
        code.isEmpty()
            ? 0
            : Datamod->SQLConnectF1Tables
                  .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"), {code})
                  .toInt();
    if (found == 0) {
        showBox(platform::ui::informationBox(QStringLiteral("Не найден отчет с кодом ") + code));
        return false;
    }
    // The head and rows are captured by reference and must outlive the callback.
    return print(owner, code, [&](platform::sheet::Workbook &b) { FillReferralPrint(b, HeadLastRowOf(b), head, rows); });
}

} // namespace periodreports
