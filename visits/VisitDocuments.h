// The documents the visit editor (and the services window) write into
// report templates: the cost certificate "Стоимость" and the rows of the
// visit history "История".
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;
namespace platform::sheet { class Workbook; }

namespace visits {

inline const QString kCostCertificateCode = QStringLiteral("Стоимость");

// What the cost certificate shows; the visit editor and the services
// window fill the same cells.
struct CostCertificate
{
    QString issueDate;    // I107, "DD.MM.YYYY"
    QString patientName;  // C109, entered as typed
    QString lpuName;      // B104
    QString periodStart;  // C111
    QString periodEnd;    // E111
    QString careText;     // B116
    double amount = 0;    // H116, a number
};

// Clears rows 21 to 75 from column 2 to the last used one (values and
// formats) and writes the certificate's cells.
void FillCostCertificate(platform::sheet::Workbook &book, const CostCertificate &certificate);

// Prints the certificate through the report-table window's print protocol:
// whether something was printed, and for a missing template the box that
// names it ("Не найден отчет с кодом: Стоимость"), for the window to show.
struct CertificatePrint
{
    bool printed = false;
    std::optional<platform::ui::Message> box;
};
CertificatePrint PrintCostCertificate(QWidget *owner, const CostCertificate &certificate);

// One visit of the history, as the editor shows it.
struct HistoryRow
{
    QString date;
    QString mkb;
    QString diagnosis;
    QString dispensary; // "Состоит", "Взят", "Снят" or " "
    QString speciality;
    QString doctor;
    QString result;
};

// The dispensary text of a diagnosis's F_DISP_TYPE.
QString HistoryDispensaryText(int dispType);

// The last head row of a loaded template (A1 holds its title and head row
// counts; 100 when it cannot be read).
int TemplateLastHeadRow(const platform::sheet::Workbook &book);

// Keeps one body row of the template (deleting the rows below it) and writes
// one visit a row from lastHeadRow + 1, columns 2 to 8.
void FillVisitHistory(platform::sheet::Workbook &book, int lastHeadRow, const QList<HistoryRow> &rows);

} // namespace visits
