// The pharmacy tables: a pharmacy's DBF answer matched to the prescription
// rows ("LR1", "LR3", "LR4"), the drug tables "ZAM" and "ZZ" completed from
// a DBF file, and the drug descriptions of "ZAM".
#pragma once

#include "reports/CommandOutcome.h"
#include "reports/ReportProgress.h"

#include <QString>

namespace platform::dbf { class DbfTable; }
namespace platform::sheet { class Workbook; }

namespace reports {

// Completes the table of `code` from the open file; not done, with the
// message, when the command ended early. The bar steps once per body row
// (per record for "ZZ").
CommandOutcome ApplyPharmacyFile(platform::sheet::Workbook &book, const QString &code, platform::dbf::DbfTable &file,
                                 const ReportProgress &progress = {});

// "Аптека": the file chosen, opened read-only and applied.
CommandOutcome ApplyPharmacyFile(platform::sheet::Workbook &book, const QString &code, const QString &path,
                                 const ReportProgress &progress = {});

// `sbImportUs` of "ZAM": the description column (the active cell's) from
// the substance, dose, quantity, packing and count columns beside it.
void DescribeDrugs(platform::sheet::Workbook &book, const ReportProgress &progress = {});
// One row's description.
QString DrugDescription(const QString &names, const QString &doses, const QString &quantity, const QString &pack1,
                        const QString &pack2, const QString &pack3, const QString &pack4, const QString &count);

} // namespace reports
