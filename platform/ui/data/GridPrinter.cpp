/*
 * Lays a QTableView out on a paged device by measuring in the device's own units and then applying
 * one scale to the painter. Column widths go from screen pixels to device units, their sum against
 * the printable width gives the scale, and the page size is divided by that scale so that drawing
 * works in unscaled units. Page size, orientation and margins must be set on the device first,
 * because both the scale and the page breaks come from its layout. PDF output and preview share
 * the same drawing routine.
 */
#include "platform/ui/data/GridPrinter.h"
#include "platform/print/Print.h"
#include "platform/ui/MetricFonts.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QTableView>

#include <algorithm>
#include <functional>

#include <QPen>

namespace platform::ui {

namespace {

// Grid widths are screen pixels at 96 per inch.
constexpr double kScreenDpi = 96.0;

struct PrintColumn {
    // The logical index, so it still addresses the model after the columns are sorted into screen
    // order.
    int section = 0;
    double width = 0;  // device units, unscaled
};

QVector<PrintColumn> visibleColumns(const QTableView &grid, double toDevice)
{
    QVector<PrintColumn> out;
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return out;
    const QHeaderView *header = grid.horizontalHeader();
    QVector<int> sections;
    for (int i = 0; i < model->columnCount(); ++i)
        if (!grid.isColumnHidden(i))
            sections << i;
    // Sections were gathered in logical order; the visual index puts moved columns where the grid
    // shows them.
    std::sort(sections.begin(), sections.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    // At 300 dpi toDevice is 300 / 96 = 3.125, so a 100-pixel column becomes 312.5 units. Columns
    // narrower than 10 pixels count as 10.
    for (int s : sections)
        out.push_back({s, std::max(grid.columnWidth(s), 10) * toDevice});
    return out;
}

double totalWidth(const QVector<PrintColumn> &columns)
{
    double w = 0;
    for (const auto &c : columns)
        w += c.width;
    return w;
}

} // namespace

void GridPrinter::SetUpPrinter(QPagedPaintDevice &printer) const
{
    printer.setPageOrientation(settings.orientation);
    printer.setPageMargins(settings.marginsMm, QPageLayout::Millimeter);
}

double GridPrinter::ScaleOn(const QPagedPaintDevice &printer) const
{
    if (!grid_)
        return 1;
    const double available = printer.pageLayout().paintRectPixels(printer.logicalDpiX()).width();
    const double total = totalWidth(visibleColumns(*grid_, printer.logicalDpiX() / kScreenDpi));
    // Never enlarges: 3000 units of columns on 2400 printable ones give 0.8, while 2000 units give
    // 1.
    return total > available && total > 0 ? available / total : 1.0;
}

int GridPrinter::Print(QPagedPaintDevice &printer) const
{
    if (!grid_ || !grid_->model())
        return 0;
    const QAbstractItemModel *model = grid_->model();
    const QVector<PrintColumn> columns = visibleColumns(*grid_, printer.logicalDpiX() / kScreenDpi);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const double scale = ScaleOn(printer);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.logicalDpiX());
    // At scale 0.8 a page 2400 units wide holds 3000 unscaled units, the measure used for all
    // positions below.
    const double pageWidth = page.width() / scale;
    const double pageHeight = page.height() / scale;
    painter.scale(scale, scale);

    QFont font = platform::ui::metricFont(settings.fontFamily);
    font.setPointSizeF(settings.fontPointSize > 0 ? settings.fontPointSize : grid_->font().pointSizeF());
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(font.pointSizeF() + 2);
    QFont headFont = font;
    headFont.setBold(true);
    const QFontMetricsF fm(font, &printer);
    const QFontMetricsF tm(titleFont, &printer);
    const double rowHeight = fm.height() * 1.3;
    const double titleHeight = settings.title.isEmpty() ? 0 : tm.height() * 1.6;
    const double pad = fm.averageCharWidth() / 2;
    const double tableWidth = std::min(totalWidth(columns), pageWidth);

    const auto heading = [model](int s) { return model->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(); };
    // Headings wrap onto more lines rather than lose their words.
    double headHeight = rowHeight;
    {
        const QFontMetricsF hm(headFont, &printer);
        for (const auto &c : columns) {
            // The height of 1e6 is in effect unlimited, so only the column width makes the heading
            // wrap. The floor of 1 keeps the width positive when the padding exceeds the column.
            const QRectF need = hm.boundingRect(QRectF(0, 0, std::max(c.width - 2 * pad, 1.0), 1e6),
                                                int(Qt::AlignHCenter | Qt::TextWordWrap), heading(c.section));
            // Adds the same spare height a body row has: with text 40 high and rows of 52, a
            // two-line heading of 80 needs 92.
            headHeight = std::max(headHeight, need.height() + rowHeight - fm.height());
        }
    }

    // Draws in the painter's current font and also elides by it, so the font must be set before
    // the call.
    const auto drawRow = [&](double y, double height, bool wrap, const std::function<QString(int)> &text,
                             const std::function<int(int)> &alignment) {
        double x = 0;
        for (const auto &c : columns) {
            const QRectF cell(x, y, c.width, height);
            painter.drawRect(cell);
            const QString shown =
                wrap ? text(c.section)
                     : QFontMetricsF(painter.font(), &printer).elidedText(text(c.section), Qt::ElideRight, c.width - 2 * pad);
            painter.drawText(cell.adjusted(pad, 0, -pad, 0),
                             alignment(c.section) | Qt::AlignVCenter | (wrap ? Qt::TextWordWrap : 0), shown);
            x += c.width;
        }
    };
    // Leaves the body font set and returns the y of the first row, so rows can follow directly.
    const auto startPage = [&]() {
        double y = 0;
        if (titleHeight > 0) {
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, 0, tableWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             settings.title);
            y = titleHeight;
        }
        painter.setFont(headFont);
        drawRow(y, headHeight, true, heading, [](int) { return int(Qt::AlignHCenter); });
        painter.setFont(font);
        return y + headHeight;
    };

    // A zero-width pen is cosmetic: grid lines stay one device pixel wide whatever the painter's
    // scale.
    painter.setPen(QPen(Qt::black, 0));
    // A model without rows still gives one page, with the headings alone.
    int pages = 1;
    double y = startPage();
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        // With headings 92 high, no title, rows of 52 and a page of 1000, 17 rows end at 976 and
        // the 18th starts a new page. The second condition puts at least one row under the
        // headings, even when the page is too short for it.
        if (y + rowHeight > pageHeight && y > titleHeight + headHeight) {
            printer.newPage();
            ++pages;
            y = startPage();
        }
        drawRow(
            y, rowHeight, false, [model, r](int s) { return model->data(model->index(r, s), Qt::DisplayRole).toString(); },
            [model, r](int s) {
                const QVariant a = model->data(model->index(r, s), Qt::TextAlignmentRole);
                // Only the horizontal bits are kept, since drawRow adds its own vertical centring.
                return a.isValid() ? int(a.toInt() & Qt::AlignHorizontal_Mask) : int(Qt::AlignLeft);
            });
        y += rowHeight;
    }
    painter.end();
    return pages;
}

bool GridPrinter::PrintToPdf(const QString &path) const
{
    const std::unique_ptr<platform::print::Printer> printer =
        platform::print::ready() ? platform::print::makePrinter() : nullptr;
    if (!printer)
        return false;
    printer->setPdfFile(path);
    // The paper size goes before the margins and the drawing, which both depend on it.
    printer->device().setPageSize(QPageSize(QPageSize::A4));
    SetUpPrinter(printer->device());
    // Zero pages means there was no grid or model, or the painter could not start on the device.
    return Print(printer->device()) > 0;
}

void GridPrinter::Preview(QWidget *parent) const
{
    const std::unique_ptr<platform::print::Printer> printer =
        platform::print::ready() ? platform::print::makePrinter() : nullptr;
    if (!printer)
        return;
    SetUpPrinter(printer->device());
    // The callback holds this object, so it must outlive the preview. Each call measures anew on
    // the device it is given.
    printer->preview(parent, settings.title.isEmpty() ? QStringLiteral("Предварительный просмотр") : settings.title,
                     [this](QPagedPaintDevice &p) { Print(p); });
}

} // namespace platform::ui
