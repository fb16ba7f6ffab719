// Reference books loaded from the body of a report table ("PR4", "PR6",
// "PR5", "MKB", "ZM", "PR1", "PR2", "PR3") and the statements of "SQLB".
// Each hands back its closing or error message, and those of the rows it
// skipped, in order; not done when it stopped early.
#pragma once

#include "reports/CommandOutcome.h"
#include "reports/ReportProgress.h"

#include <QString>

class TDatamod;
namespace platform::sheet { class Workbook; }

namespace reports {

// The loads replace reference books or run any statement: they need the
// right of imports (DB_UPDATE).
bool SheetLoadAllowed();

// "PR4" asks before it loads the active column's tariffs.
CommandOutcome LoadServicesWithTariff(TDatamod &datamod, platform::sheet::Workbook &book,
                                      const platform::ui::ShowBox &ask);                      // "PR4"
CommandOutcome LoadServicesSection(TDatamod &datamod, platform::sheet::Workbook &book);     // "PR6"
CommandOutcome LoadDentalServices(TDatamod &datamod, platform::sheet::Workbook &book);      // "PR5"
// "MKB" and "ZM" step the window's progress bar once per body row.
CommandOutcome LoadMkb(TDatamod &datamod, platform::sheet::Workbook &book, const ReportProgress &progress = {}); // "MKB"
CommandOutcome LoadDrugs(TDatamod &datamod, platform::sheet::Workbook &book, const ReportProgress &progress = {}); // "ZM"
CommandOutcome LoadProfessions(TDatamod &datamod, platform::sheet::Workbook &book);         // "PR1"
CommandOutcome LoadHarmSections(TDatamod &datamod, platform::sheet::Workbook &book);        // "PR2"
CommandOutcome LoadHarmFactors(TDatamod &datamod, platform::sheet::Workbook &book);         // "PR3"
CommandOutcome RunSqlBatch(TDatamod &datamod, platform::sheet::Workbook &book);             // "SQLB"

// Delphi-style conversions of a cell's text; they throw a conversion error
// (platform::db::Error) naming the text.
int CellInteger(const QString &text);
double CellDecimal(const QString &text);

} // namespace reports
