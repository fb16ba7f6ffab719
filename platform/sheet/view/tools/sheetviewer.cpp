// Shows a workbook file (.vts, .xlsx, .xls, .ods, tab text) in the sheet
// view, so borders, merges and Cyrillic fonts can be looked at on a real
// display. Without a file it shows a small formatted sample.
//   vellor-sheetviewer [FILE] [--sample-out FILE.vts] [--grab PICTURE.png]

#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"

using platform::sheet::SheetView;
using platform::sheet::Workbook;

namespace {

// Fills the workbook with a small table. Values and formulas go to a given row and column, but
// font, alignment, pattern, number format and border act on the current selection, so the order of
// the SetSelection calls matters.
void buildSample(Workbook &b) {
  b.SetDefaultFont(QStringLiteral("Times New Roman"), 10);
  b.SetSheetName(1, QStringLiteral("Форма 30"));
  b.SetColWidth(1, 1, 30 * 256);
  b.SetColWidth(2, 5, 12 * 256);
  b.SetSelection(1, 1, 1, 5);
  b.SetMergeCells(true);
  b.SetTextRC(1, 1, QStringLiteral("Сведения о посещениях поликлиники за январь"));
  b.SetFont(QStringLiteral("Times New Roman"), 14, true, false, false, false, 0x800000, false, false);
  b.SetAlignment(3, false, 2, 0);
  b.SetRowHeight(1, 1, 500);
  const QStringList head = {QStringLiteral("Отделение"), QStringLiteral("Всего"), QStringLiteral("Взрослые"),
                            QStringLiteral("Дети"), QStringLiteral("Доля, %")};
  // Columns count from 1 and the list from 0, so column 1 takes head[0].
  for (int c = 1; c <= 5; ++c) b.SetTextRC(3, c, head[c - 1]);
  b.SetSelection(3, 1, 3, 5);
  b.SetFont(QString(), 10, true, false, false, false, 0, false, false);
  b.SetAlignment(3, true, 2, 0);
  b.SetPattern(1, 0xE0E0E0, 0xFFFFFF);
  const QStringList names = {QStringLiteral("Терапевтическое"), QStringLiteral("Хирургическое"),
                             QStringLiteral("Педиатрическое"), QStringLiteral("Стоматологическое")};
  for (int k = 0; k < names.size(); ++k) {
    const int r = 4 + k;
    b.SetTextRC(r, 1, names[k]);
    // Rows 4 to 7 get 1200, 1337, 1474 and 1611 here and 0, 310, 2400 and 930 in the next column,
    // so the sample also has a zero to show.
    b.SetNumberRC(r, 3, 1200 + 137 * k);
    b.SetNumberRC(r, 4, k == 2 ? 2400 : 310 * k);
    b.SetFormulaRC(r, 2, QStringLiteral("C%1+D%1").arg(r));
    // Row 4 gets "B4/B$8", its share of the total: 1200 of 9262, or 13.0%. Row 8 is filled only
    // after this loop, and the fixed row number ties it to four names.
    b.SetFormulaRC(r, 5, QStringLiteral("B%1/B$8").arg(r));
  }
  b.SetTextRC(8, 1, QStringLiteral("Итого"));
  // Column 2 gets "SUM(B4:B7)", and so on up to column 4.
  for (int c = 2; c <= 4; ++c) b.SetFormulaRC(8, c, QStringLiteral("SUM(%1:%2)").arg(
      platform::sheet::cellName(4, c), platform::sheet::cellName(7, c)));
  b.SetFormulaRC(8, 5, QStringLiteral("B8/B$8"));
  b.SetSelection(4, 5, 8, 5);
  b.SetNumberFormat(QStringLiteral("0.0%"));
  b.SetSelection(4, 2, 8, 4);
  b.SetNumberFormat(QStringLiteral("# ##0"));
  b.SetSelection(8, 1, 8, 5);
  b.SetFont(QString(), 10, true, false, false, false, 0, false, false);
  b.SetSelection(3, 1, 8, 5);
  b.SetBorder(2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  b.SetTextRC(10, 1, QStringLiteral("Заведующий отделением статистики ________________ Ёлкина Ж. Щ."));
  // Leaves one cell selected in place of the whole bordered table.
  b.SetSelection(4, 1, 4, 1);
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QCommandLineParser cli;
  cli.addPositionalArgument(QStringLiteral("file"), QStringLiteral("workbook file"));
  QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("save a picture and quit"), QStringLiteral("png"));
  QCommandLineOption sampleOut(QStringLiteral("sample-out"), QStringLiteral("write the sample workbook"), QStringLiteral("vts"));
  cli.addOption(grab);
  cli.addOption(sampleOut);
  cli.addHelpOption();
  // Handles --help and wrong options itself and ends the program there.
  cli.process(app);

  SheetView view;
  // This is the view's own workbook, so what is built or read here is what the window shows.
  Workbook &book = *view.book();
  if (cli.positionalArguments().isEmpty()) {
    buildSample(book);
  } else {
    int type = 0;
    QString error;
    if (!book.Read(cli.positionalArguments().first(), type, &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  }
  // Writes whatever the book now holds, so with a FILE given that file is saved in the own format.
  // The window is still shown afterwards.
  if (cli.isSet(sampleOut)) {
    QString error;
    if (!book.Write(cli.value(sampleOut), platform::sheet::kFileOwn, &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  }
  book.SetShowEditBar(true);
  view.setWindowTitle(QStringLiteral("Просмотр книги"));
  view.resize(900, 500);
  view.show();
  if (cli.isSet(grab)) {
    // The timer fires only once exec() runs the event loop; calling exit() before that would have
    // no effect. The exit code is 0 when the picture was saved and 1 when not.
    QTimer::singleShot(0, &app, [&] { app.exit(view.grab().save(cli.value(grab)) ? 0 : 1); });
  }
  return app.exec();
}
