// District passport and forms 039/007 (statforms/: TfmPasport, TfmF39), for
// the report-table window.
#pragma once

#include "core/Registry.h"

#include <QString>

class QWidget;
namespace platform::sheet { class SheetView; }

namespace links {
// The open report table as its fill dialogs see it: the view over its
// workbook, its upper-case code and the last row of its head.
struct ReportTableContext
{
    platform::sheet::SheetView *view = nullptr;
    QString code;
    int lastHeadRow = 0;
};
// The dialog over the open table, shown modally and freed.
inline constexpr WindowLink<void(QWidget *tableWindow, const ReportTableContext &table)> DistrictPassportDialog{
    "TfmPasport"};
inline constexpr WindowLink<void(QWidget *tableWindow, const ReportTableContext &table)> VisitRegisterDialog{
    "TfmF39"};
} // namespace links
