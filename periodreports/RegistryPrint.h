// The registry print ("Печать реестра") into the template "ДИСП": the head
// cells, one body row per print row copied from the pattern row under the
// head, "ИТОГО" and the registry total.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>

class QWidget;
namespace platform::sheet { class Workbook; }

namespace periodreports {

class PrintTable;

struct RegistryPrintHead
{
    QDate start, finish;
    int lpuCode = 0;          // CurrentLpuCode
    QString lpuFullName;      // CurrentLpuFullName
    QString ownLpuName;       // F_NAME of the current own clinic
    QString insurerName;      // LSMO
};

inline const QString kRegistryPrintCode = QStringLiteral("ДИСП");

// The last head row of a loaded template: its layout cell (A1 of sheet 1)
// holds the number of head rows in characters 7-11, the head starting at
// row 100; 100 when the cell does not say.
int HeadLastRowOf(const platform::sheet::Workbook &book);

// The body of a print: the rows below the pattern row `headLastRow` + 1
// deleted, then one row per print row, each a copy of the pattern, its
// columns named by row 22 (TARIF as a number). The amount column, 0 when
// none got a number.
int FillPrintBody(platform::sheet::Workbook &book, int headLastRow, const PrintTable &rows);

// Writes the print into the loaded template whose head ends at `headLastRow`.
void FillRegistryPrint(platform::sheet::Workbook &book, int headLastRow, const RegistryPrintHead &head,
                       const PrintTable &rows, double total);

// Finds the template (none: "Не найден отчет с кодом "ДИСП""), lets the
// report-table window pick, fill and show or print it. True when printed or
// shown.
bool PrintRegistry(QWidget *owner, const RegistryPrintHead &head, const PrintTable &rows, double total,
                   const platform::ui::ShowBox &showBox);

} // namespace periodreports
