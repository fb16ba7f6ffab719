// The chart module: built apart and loaded by makeBarChart at its first call.
#include "platform/chart/BarChartModule.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

// The name must equal kMakeBarChartSymbol and the signature MakeBarChartFunction: a lookup by name
// checks neither at compile time.
extern "C" Q_DECL_EXPORT QWidget *vellor_bar_chart(const platform::chart::BarChart &data, QWidget *parent)
{
    auto *chart = new QChart;
    auto *series = new QBarSeries(chart);
    // The series and both axes must belong to the chart before attachAxis can tie them together.
    chart->addSeries(series);
    auto *categories = new QBarCategoryAxis(chart);
    auto *values = new QValueAxis(chart);
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->legend()->hide();
    chart->setBackgroundBrush(data.background);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleFont(data.titleFont);
    chart->setTitleBrush(QBrush(data.titleColour));
    chart->setTitle(data.title);
    // Without values the chart still appears, with its title and axes but no bars.
    if (!data.values.isEmpty()) {
        auto *bars = new QBarSet(QString());
        bars->setColor(data.barColour);
        bars->append(data.values);
        // The series takes ownership of the bar set.
        series->append(bars);
        categories->append(data.categories);
        values->setRange(0, data.top);
    }
    // The view takes over the chart, so deleting the view, or its parent, frees the whole tree.
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("chart"));
    return view;
}
