#pragma once
// The grid printer: a table view's visible columns (in their order, with
// their titles and widths) and all its model's rows on paper, under a title
// line, fitted to the page width by scaling the whole table down (never cut),
// continued over as many pages as the rows need with the headings repeated.
// The user prints from its preview; tests print it to a PDF file.

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class QTableView;
class QWidget;

namespace platform::ui {

struct GridPrintSettings {
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{2, 2, 2, 2};
    QString fontFamily = QStringLiteral("Arial");
    int fontPointSize = 0;  // 0: the grid's own font size
};

class GridPrinter {
public:
    explicit GridPrinter(const QTableView *grid) : grid_(grid) {}

    GridPrintSettings settings;

    // Sets the printer's orientation and margins from the settings.
    void SetUpPrinter(QPagedPaintDevice &printer) const;
    // Draws every page on a printer already set up; the number of pages.
    int Print(QPagedPaintDevice &printer) const;
    // The whole print as a PDF file (A4); false when it cannot be written.
    bool PrintToPdf(const QString &path) const;
    // The print preview, from which the user prints (modal).
    void Preview(QWidget *parent) const;
    // The factor the table is drawn at on this printer's page: 1 when it
    // fits, less when its columns are wider than the page.
    double ScaleOn(const QPagedPaintDevice &printer) const;

private:
    const QTableView *grid_;
};

} // namespace platform::ui
