// The print of the referral file (MG01) into the template "М_НАПР": the
// head cells and one body row per referral copied from the pattern row
// under the head; no total row. After the other files the look-up has no
// code and finds nothing.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>

class QWidget;
namespace platform::sheet { class Workbook; }

namespace periodreports {

class PrintTable;

struct ReferralPrintHead
{
    QDate today;
    QDate day;                // the report day
    int lpuCode = 0;          // CurrentLpuCode
    QString lpuFullName;      // CurrentLpuFullName
    QString ownLpuName;       // F_NAME of the current own clinic
};

inline const QString kReferralPrintCode = QStringLiteral("М_НАПР");

// The template code of the file written last (MonitorReportKind).
QString ReferralPrintCode(int monitorReportKind);

void FillReferralPrint(platform::sheet::Workbook &book, int headLastRow, const ReferralPrintHead &head,
                       const PrintTable &rows);

// Finds the template of `code` (none: "Не найден отчет с кодом " and the
// code, shown by `showBox`), lets the report-table window pick, fill and
// show or print it.
bool PrintReferrals(QWidget *owner, const QString &code, const ReferralPrintHead &head, const PrintTable &rows,
                    const platform::ui::ShowBox &showBox);

} // namespace periodreports
