#pragma once
// A bar chart of a few values, for the windows that draw one. Qt's chart
// library (and the OpenGL libraries it pulls in) lives in a module loaded
// at the first chart, so no start of the program pays for loading it.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform::chart {

struct BarChart
{
    QString title;
    QFont titleFont;
    QColor titleColour = Qt::blue;
    QColor background = Qt::white;   // around the plot area, which is white
    QColor barColour = Qt::red;
    QList<double> values;            // one bar each, its value written above it
    QStringList categories;          // under the bars, one a bar
    double top = 0;                  // the value axis runs from 0 to here
};

// The chart as a widget under `parent`; nullptr when the chart module
// cannot be loaded, after a message box has told the user why.
QWidget *makeBarChart(const BarChart &chart, QWidget *parent);

} // namespace platform::chart
