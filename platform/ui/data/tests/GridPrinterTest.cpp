/*
 * Prints small table views to PDF through GridPrinter and looks for the cell texts in what
 * pdftotext extracts. The scale is checked apart from that, on an A4 QPrinter that SetUpPrinter
 * has prepared from the printer's settings. Without pdftotext the tests are skipped.
 */
#include "platform/ui/data/GridPrinter.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

using platform::ui::GridPrinter;

namespace {

// A grid of `columns` columns "Колонка N" of `width` pixels and `rows` rows,
// the third column hidden.
struct Grid {
    // Declared before the view, so it is destroyed after the view that points to it.
    QStandardItemModel model;
    QTableView view;
    Grid(int columns, int width, int rows)
    {
        // The columns must exist before their headings are set: the model refuses header data for
        // a section it does not have.
        model.setColumnCount(columns);
        for (int c = 0; c < columns; ++c)
            model.setHeaderData(c, Qt::Horizontal, QStringLiteral("Колонка %1").arg(c + 1));
        for (int r = 0; r < rows; ++r) {
            QList<QStandardItem *> items;
            for (int c = 0; c < columns; ++c)
                items << new QStandardItem(QStringLiteral("к%1с%2").arg(c + 1).arg(r + 1));
            model.appendRow(items);
        }
        // Widths and hiding come after the model is set, since the view has no columns before.
        view.setModel(&model);
        for (int c = 0; c < columns; ++c)
            view.setColumnWidth(c, width);
        view.setColumnHidden(2, true);
    }
};

// The "-" sends the text to standard output. If the tool fails to run the result is empty, and the
// checks for expected texts fail.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(GridPrinter, PrintsTitleHeadingsAndRowsOfTheVisibleColumns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    Grid grid(4, 90, 150);
    GridPrinter printer(&grid.view);
    printer.settings.title = QStringLiteral("Четные дома");
    printer.settings.fontPointSize = 10;
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    ASSERT_TRUE(printer.PrintToPdf(path));
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Четные дома")));
    for (const char *shown : {"Колонка 1", "Колонка 4", "к1с1", "к4с150"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_FALSE(text.contains(QStringLiteral("Колонка 3")));  // hidden
    EXPECT_FALSE(text.contains(QStringLiteral("к3с1")));
    // 150 rows run over a second page, whose headings are repeated.
    EXPECT_GE(text.count(QStringLiteral("Колонка 1")), 2);

    QPrinter a4(QPrinter::HighResolution);
    a4.setPageSize(QPageSize(QPageSize::A4));
    printer.SetUpPrinter(a4);
    // Three visible columns of 90 pixels, 270 in all, fit the page, so nothing is scaled.
    EXPECT_DOUBLE_EQ(printer.ScaleOn(a4), 1.0);
}

TEST(GridPrinter, ScalesAGridWiderThanThePageDownInsteadOfCuttingIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    Grid grid(16, 120, 3);  // about 1800 pixels: three A4 widths
    GridPrinter printer(&grid.view);
    printer.settings.title = QStringLiteral("Широкая таблица");
    QPrinter a4(QPrinter::HighResolution);
    a4.setPageSize(QPageSize(QPageSize::A4));
    printer.SetUpPrinter(a4);
    const double portrait = printer.ScaleOn(a4);
    // Fifteen visible columns of 120 pixels make 1800, about three page widths, so the scale must
    // be near a third.
    EXPECT_LT(portrait, 0.5);
    printer.settings.orientation = QPageLayout::Landscape;
    // Called again because the orientation changed after the printer was first set up.
    printer.SetUpPrinter(a4);
    EXPECT_GT(printer.ScaleOn(a4), portrait);

    const QString path = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(printer.PrintToPdf(path));
    const QString text = pdfText(path);
    // The last column and row are the first to be lost if the page cut the grid.
    EXPECT_TRUE(text.contains(QStringLiteral("Колонка 16")));
    EXPECT_TRUE(text.contains(QStringLiteral("к16с3")));
}

} // namespace
