/*
 * Passes the chart to a function looked up by name in a module held in a static, so later calls
 * reuse it; without the function it shows the module's message.
 */
#include "platform/chart/BarChart.h"
#include "platform/chart/BarChartModule.h"

#include "platform/module/Module.h"
#include "platform/ui/Messages.h"

namespace platform::chart {

QWidget *makeBarChart(const BarChart &chart, QWidget *parent)
{
    static module::Module charts("диаграмм", VELLOR_CHART_MODULE_NAME, VELLOR_CHART_MODULE_PATH);
    const auto make = charts.entry<MakeBarChartFunction>(kMakeBarChartSymbol);
    if (!make) {
        platform::ui::error(charts.message());
        return nullptr;
    }
    return make(chart, parent);
}

} // namespace platform::chart
