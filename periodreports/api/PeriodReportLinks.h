// The period dialog over the open report table (periodreports/: TfmPeriod
// with ReportKind 0), for the report-table window's fill command.
#pragma once

#include "core/Registry.h"
#include "statforms/api/StatFormLinks.h"

#include <QString>

namespace links {
// The dialog over the open table, shown modally and freed; `variant`
// "Участок" labels the code box as a district, "БезПериода" hides the period.
inline constexpr WindowLink<void(QWidget *tableWindow, const ReportTableContext &table, const QString &variant)>
    PeriodFillDialog{"TfmPeriod"};
} // namespace links
