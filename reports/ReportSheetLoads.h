// Reference books loaded from the body of a report table ("PR4", "PR6",
// "PR5", "MKB", "ZM", "PR1", "PR2", "PR3") and the statements of "SQLB".
// Each shows its own closing or error message; false when it stopped early.
#pragma once

#include "reports/ReportProgress.h"

#include <QString>

class TDatamod;
namespace platform::sheet { class Workbook; }

namespace reports {

// The loads replace reference books or run any statement: they need the
// right of imports (DB_UPDATE).
bool SheetLoadAllowed();

bool LoadServicesWithTariff(TDatamod &datamod, platform::sheet::Workbook &book);  // "PR4"
bool LoadServicesSection(TDatamod &datamod, platform::sheet::Workbook &book);     // "PR6"
bool LoadDentalServices(TDatamod &datamod, platform::sheet::Workbook &book);      // "PR5"
// "MKB" and "ZM" step the window's progress bar once per body row.
bool LoadMkb(TDatamod &datamod, platform::sheet::Workbook &book, const ReportProgress &progress = {}); // "MKB"
bool LoadDrugs(TDatamod &datamod, platform::sheet::Workbook &book, const ReportProgress &progress = {}); // "ZM"
bool LoadProfessions(TDatamod &datamod, platform::sheet::Workbook &book);         // "PR1"
bool LoadHarmSections(TDatamod &datamod, platform::sheet::Workbook &book);        // "PR2"
bool LoadHarmFactors(TDatamod &datamod, platform::sheet::Workbook &book);         // "PR3"
bool RunSqlBatch(TDatamod &datamod, platform::sheet::Workbook &book);             // "SQLB"

// Delphi-style conversions of a cell's text; they throw a conversion error
// (platform::db::Error) naming the text.
int CellInteger(const QString &text);
double CellDecimal(const QString &text);

} // namespace reports
