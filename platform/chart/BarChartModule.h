#pragma once
// What the chart module exports: one C entry, looked up by name.

#include "platform/chart/BarChart.h"

namespace platform::chart {

using MakeBarChartFunction = QWidget *(*)(const BarChart &chart, QWidget *parent);
inline constexpr const char *kMakeBarChartSymbol = "vellor_bar_chart";

} // namespace platform::chart
