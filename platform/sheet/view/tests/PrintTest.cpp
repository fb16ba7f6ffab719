// Pages on paper: pagination, header codes, drawing a page, and a real
// print to PDF read back with pdftotext.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"

#include "platform/print/PrintModule.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/PrintDialog.h"
#include "platform/sheet/view/SheetPrinter.h"
#include "platform/sheet/view/SheetView.h"

using namespace platform::sheet;

namespace {

// Checks pagination and header text on SheetPrinter itself, then drawing and printing through
// SheetView, down to a PDF on disk. The row filler here gives the page counts their known input: a
// number in column A and a text in column B for each row. Tests that depend on pdftotext or on
// there being no printer skip themselves when the machine does not fit. The last fixture redirects
// the process-wide print module and must put its paths back for whatever runs next.
void fillRows(Workbook &b, int rows) {
  for (int r = 1; r <= rows; ++r) {
    b.SetNumberRC(r, 1, r);
    b.SetTextRC(r, 2, QStringLiteral("строка %1").arg(r));
  }
}

int pagesOf(const Workbook &b) { return SheetPrinter(b, {b.Sheet()}, SheetPrinter::a4Inches()).pageCount(); }

TEST(SheetPrinter, PageCountOf200RowsOnA4) {
  // A4 portrait, margins of 1" top and bottom: 930 pixels hold 54 rows of 17
  struct Case { const char *what; std::function<void(Workbook &)> setup; int pages; };
  // At 54 rows a page, 200 rows take 4 pages. Landscape leaves about 602 pixels, or 35 rows, hence
  // 6; half scale fits 109 rows, hence 2. The break puts 10 rows on the first page and the other
  // 190 on 4 more. The print area and the hidden rows each leave 100 rows, hence 2. A text in
  // column 12 needs a second page across, which doubles 4 to 8.
  const Case cases[] = {
      {"default", [](Workbook &) {}, 4},
      {"landscape", [](Workbook &b) { PageSetup p = b.PageSettings(); p.landscape = true; b.SetPageSettings(p); }, 6},
      {"scale 50", [](Workbook &b) { PageSetup p = b.PageSettings(); p.scale = 50; b.SetPageSettings(p); }, 2},
      {"break above row 11", [](Workbook &b) { b.SetRowPageBreak(11, true); }, 5},
      {"print area", [](Workbook &b) { PageSetup p = b.PageSettings(); p.printArea = "$A$1:$B$100"; b.SetPageSettings(p); }, 2},
      {"hidden rows", [](Workbook &b) { b.SetRowHidden(1, 100, true); }, 2},
      {"wide sheet", [](Workbook &b) { b.SetTextRC(1, 12, QStringLiteral("край")); }, 8},
  };
  for (const Case &c : cases) {
    Workbook b;
    fillRows(b, 200);
    c.setup(b);
    EXPECT_EQ(pagesOf(b), c.pages) << c.what;
    // Each call builds a new SheetPrinter, so a different second count would mean that the first
    // one had altered the workbook.
    EXPECT_EQ(pagesOf(b), c.pages) << c.what << " (again)";
  }
}

TEST(SheetPrinter, PagesGoDownThenOverAndKeepWholeRows) {
  Workbook b;
  fillRows(b, 200);
  b.SetTextRC(1, 12, QStringLiteral("край"));
  SheetPrinter sp(b, {1}, SheetPrinter::a4Inches());
  ASSERT_EQ(sp.pageCount(), 8);
  EXPECT_EQ(sp.pageCells(1).r1, 1);
  EXPECT_EQ(sp.pageCells(1).r2, 54);
  EXPECT_EQ(sp.pageCells(2).r1, 55);
  EXPECT_EQ(sp.pageCells(2).c1, 1);
  // Pages 1 to 4 run down all the rows of the left columns; page 5 starts again at row 1 with the
  // columns further right.
  EXPECT_GT(sp.pageCells(5).c1, 1);
  EXPECT_EQ(sp.pageCells(5).r1, 1);
  EXPECT_EQ(sp.pageCells(8).c2, 12);
}

TEST(SheetPrinter, HeaderCodes) {
  const QDateTime now(QDate(2024, 3, 5), QTime(9, 7));
  struct Case { QString text; std::vector<QString> out; };
  // The three results are the left, centre and right parts; text without a section code goes to
  // the centre. A doubled ampersand prints one, and an unknown code such as &Q is left as written.
  // The page number 2, the count 7 and the fixed clock come from the call below.
  const Case cases[] = {
      {"Page &P", {"", "Page 2", ""}},
      {"&A", {"", "Форма 30", ""}},
      {"&LСтр. &P из &N&RСегодня &D Время &T", {"Стр. 2 из 7", "", "Сегодня 05.03.2024 Время 09:07"}},
      {"A && B &Q", {"", "A & B &Q", ""}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SheetPrinter::expandHeader(c.text, 2, 7, QStringLiteral("Форма 30"), now), c.out) << c.text.toStdString();
}

TEST(SheetPrinter, PrintAreaText) {
  Rect r;
  ASSERT_TRUE(SheetPrinter::parsePrintArea(QStringLiteral("$B$21:$K$90"), r));
  // Rect lists top row, left column, bottom row, right column, so B21:K90 becomes 21, 2, 90, 11.
  EXPECT_EQ(r, (Rect{21, 2, 90, 11}));
  ASSERT_TRUE(SheetPrinter::parsePrintArea(QStringLiteral("Лист1!C3"), r));
  // A sheet prefix is accepted and left out of the result, and a single cell becomes a one-cell
  // rectangle.
  EXPECT_EQ(r, (Rect{3, 3, 3, 3}));
  EXPECT_FALSE(SheetPrinter::parsePrintArea(QString(), r));
  EXPECT_FALSE(SheetPrinter::parsePrintArea(QStringLiteral("A1:B2:C3"), r));
}

TEST(SheetPrinter, DrawPageIntoARectangle) {
  SheetView view;
  Workbook &b = *view.book();
  fillRows(b, 120);
  b.SetSelection(1, 1, 1, 1);
  b.SetPattern(1, 0x000000, 0xFFFFFF);
  QImage img(420, 600, QImage::Format_RGB32);
  img.fill(Qt::gray);
  QPainter p(&img);
  // 120 rows split into 54, 54 and 12, so drawing page 1 returns 3, while asking for page 4
  // returns 0.
  EXPECT_EQ(view.DrawPage(p, QRectF(10, 10, 400, 580), 1), 3);
  EXPECT_EQ(view.DrawPage(p, QRectF(10, 10, 400, 580), 4), 0);
  p.end();
  // white paper, centred, with the black cell A1 inside the top-left margin
  EXPECT_EQ(QColor(img.pixel(210, 300)), QColor(Qt::white));
  // This pixel lies outside the target rectangle and must keep the grey the image was filled with.
  EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(Qt::gray));
  // k is the number of image pixels per 1/96 inch when the paper's width fills the 400 pixels,
  // about 0.504. The sample point lies 20 pixels right and 8 down inside A1, past a left margin of
  // 0.75" and a top one of 1". The scaled paper is about 566 high, so centring it in 580 adds
  // about 7 above. The point comes out at (56, 69).
  const double k = 400 / (SheetPrinter::a4Inches().width() * 96);
  const QPoint a1(int(10 + (0.75 * 96 + 20) * k), int(10 + (580 - 297 / 25.4 * 96 * k) / 2 + (96 + 8) * k));
  EXPECT_EQ(qGray(img.pixel(a1)), 0);
}

TEST(SheetPrinter, PrintsToPdfWithCyrillicHeaderAndPageNumbers) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  QTemporaryDir dir;
  SheetView view;
  Workbook &b = *view.book();
  b.SetSheetName(1, QStringLiteral("Форма 30"));
  b.SetSelection(1, 1, 1, 4);
  b.SetMergeCells(true);
  b.SetTextRC(1, 1, QStringLiteral("Сведения о посещениях"));
  b.SetSelection(2, 1, 2, 4);
  b.SetBorder(1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  // The labels run from 1 to 128 over rows 3 to 130, so 130 rows fill 3 pages and "Участок 128"
  // proves that the last row was printed.
  for (int r = 3; r <= 130; ++r) b.SetTextRC(r, 1, QStringLiteral("Участок %1").arg(r - 2));
  PageSetup ps = b.PageSettings();
  ps.header = QStringLiteral("&LЗаголовок &A");
  ps.footer = QStringLiteral("Страница &P из &N");
  b.SetPageSettings(ps);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
  printer.setOutputFileName(pdf);
  ASSERT_TRUE(view.PrintTo(printer));

  QProcess run;
  // The final "-" sends the text to standard output, where it is read back as UTF-8.
  run.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(run.waitForFinished(30000));
  const QString text = QString::fromUtf8(run.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QStringLiteral("Сведения о посещениях"))) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Заголовок Форма 30")));
  EXPECT_TRUE(text.contains(QStringLiteral("Страница 1 из 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("Страница 3 из 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("Участок 128")));
  // pdftotext ends each page with a form feed, so the count equals the number of pages.
  EXPECT_EQ(text.count(QChar('\f')), 3);
}

TEST(SheetPrinter, WithoutAPrinter) {
  if (SheetView::PrinterInstalled()) GTEST_SKIP() << "a printer is installed here";
  SheetView view;
  // With no printer and no dialog there is nowhere to print, which is reported as NoPrinter and
  // not as a failure.
  EXPECT_EQ(view.Print(false), SheetView::PrintResult::NoPrinter);
  EXPECT_FALSE(view.FilePrint(false));
  EXPECT_FALSE(view.PrinterSetupDlg());
  // A4 portrait at the PDF printer's resolution
  const QSize page = view.PrinterPageSize();
  EXPECT_NEAR(double(page.width()) / page.height(), 210.0 / 297.0, 0.002);
  // An A4 page is 11.69 inches high, so more than 3000 units means above roughly 256 per inch; at
  // 96 it would be only about 1123.
  EXPECT_GT(page.height(), 3000);
}

// The print dialog's file printer writes a PDF, with or without a printer;
// a cancelled dialog is no failure.
TEST(SheetPrinter, TheDialogsFilePrinterWritesAPdf) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath(QStringLiteral("лист.pdf"));
  SheetView view;
  fillRows(*view.book(), 3);

  // Starting at true makes the check below fail also when the handler never ran.
  bool okWithoutFile = true;
  // The handler must be registered before Print, which blocks in the dialog's exec until the
  // handler closes it.
  platform::ui::testkit::whenModal<PrintDialog>([&](PrintDialog *dlg) {
    auto *printer = dlg->findChild<QComboBox *>(QStringLiteral("cbPrinter"));
    printer->setCurrentText(PrintDialog::kFilePrinter);
    dlg->findChild<QLineEdit *>(QStringLiteral("edFile"))->clear();
    okWithoutFile = dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
    dlg->findChild<QLineEdit *>(QStringLiteral("edFile"))->setText(pdf);
    dlg->accept();
  });
  EXPECT_EQ(view.Print(true), SheetView::PrintResult::Printed);
  EXPECT_FALSE(okWithoutFile) << "the file printer needs a file";
  QFile written(pdf);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.read(5).startsWith("%PDF"));

  // A handler is registered again for the second dialog; rejecting it must give Cancelled, not
  // Failed.
  platform::ui::testkit::whenModal<PrintDialog>([](PrintDialog *dlg) { dlg->reject(); });
  EXPECT_EQ(view.Print(true), SheetView::PrintResult::Cancelled);
}

// Without the print module beside the program the print fails with a
// message saying so, and nothing else breaks.
class MissingPrintModule : public platform::ui::testkit::MessagesTest {
protected:
  void SetUp() override {
    MessagesTest::SetUp();
    // The path points into a new, empty temporary directory, so loading the module is bound to
    // fail.
    platform::print::printModule().setPathsForTesting({dir.filePath(QStringLiteral("libvellor_print.so"))});
  }
  void TearDown() override {
    // Both the name and the full path are restored, since printModule() is shared by the whole
    // process and later printing would otherwise still look in the temporary directory.
    platform::print::printModule().setPathsForTesting(
        {QStringLiteral(VELLOR_PRINT_MODULE_NAME), QStringLiteral(VELLOR_PRINT_MODULE_PATH)});
    MessagesTest::TearDown();
  }
  QTemporaryDir dir;
};

TEST_F(MissingPrintModule, PrintingSaysTheModuleIsMissing) {
  SheetView view;
  fillRows(*view.book(), 3);
  // Print asks for the module before it looks for printers, so the result is Failed even on a
  // machine without a printer.
  EXPECT_EQ(view.Print(false), SheetView::PrintResult::Failed);
  EXPECT_FALSE(view.PrinterSetupDlg());
  // Print and PrinterSetupDlg each report the module once, which makes two messages.
  ASSERT_EQ(messages.texts().size(), 2);
  EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("Не загружен модуль печати ("))) << messages.texts().at(0).toStdString();
  EXPECT_TRUE(messages.texts().at(0).endsWith(QStringLiteral("программа установлена не полностью.")));
  // The page size still answers (A4), and the module comes back when it is there.
  EXPECT_GT(view.PrinterPageSize().height(), 3000);
  // An earlier failed load must not stick: with a valid path set, ready() has to succeed in the
  // same process.
  platform::print::printModule().setPathsForTesting({QStringLiteral(VELLOR_PRINT_MODULE_PATH)});
  EXPECT_TRUE(platform::print::ready());
}

}  // namespace
