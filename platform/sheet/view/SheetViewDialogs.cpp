// The control's own dialogs and printing commands of SheetView.

#include <QPagedPaintDevice>

#include "platform/sheet/view/BorderDialog.h"
#include "platform/sheet/view/DefinedNamesDialog.h"
#include "platform/sheet/view/FillDialog.h"
#include "platform/sheet/view/FindReplaceDialog.h"
#include "platform/sheet/view/PrintDialog.h"
#include "platform/print/Print.h"
#include "platform/sheet/view/PrinterSetupDialog.h"
#include "platform/sheet/view/SheetPrinter.h"
#include "platform/sheet/view/SheetView.h"

namespace platform::sheet {

// Runs the view's modal dialogs and its print commands. An open cell edit is committed first,
// except in PrinterSetupDlg, and a refused entry stops the command. Changes to the workbook are
// made between beginUser and endUser, so a cancelled border, fill or setup dialog never enters
// that bracket. PrinterSetupDlg leaves its result in chosenPrinter_ and chosenPaper_, which Print
// reads later before handing a configured device to PrintTo.
void SheetView::FindDlg() {
  if (editing_ && !CommitCellEdit()) return;
  FindReplaceDialog dlg(this, false, this);
  dlg.exec();
}

void SheetView::ReplaceDlg() {
  if (editing_ && !CommitCellEdit()) return;
  FindReplaceDialog dlg(this, true, this);
  // The bracket spans the whole modal run because replacements are made while the dialog is still
  // open.
  beginUser();
  dlg.exec();
  endUser();
}

void SheetView::DefinedNamesDlg() {
  if (editing_ && !CommitCellEdit()) return;
  DefinedNamesDialog dlg(book_, this);
  beginUser();
  dlg.exec();
  endUser();
}

void SheetView::BorderDlg() {
  if (editing_ && !CommitCellEdit()) return;
  // Protection is checked before the dialog opens, so nobody fills in choices that would then be
  // refused.
  if (refuseProtected(book_->sheetData(book_->Sheet()).selection)) return;
  BorderDialog dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  const BorderChoice c = dlg.choice();
  beginUser();
  // Sides pass through as the dialog gives them: -1 for one left alone, 0 for one removed. The
  // single colour serves every side.
  book_->SetBorder(c.outline, c.left, c.right, c.top, c.bottom, 0, c.colour, c.colour, c.colour, c.colour, c.colour);
  endUser();
}

void SheetView::FillDlg() {
  if (editing_ && !CommitCellEdit()) return;
  if (refuseProtected(book_->sheetData(book_->Sheet()).selection)) return;
  const CellFormat f = book_->CellFormatSRC(book_->Sheet(), book_->ActiveRow(), book_->ActiveCol());
  FillDialog dlg(f.pattern, f.patternFg, f.patternBg, this);
  if (dlg.exec() != QDialog::Accepted) return;
  beginUser();
  book_->SetPattern(dlg.pattern(), dlg.foreground(), dlg.background());
  endUser();
}

bool SheetView::PrinterSetupDlg() {
  if (!platform::print::ready() || !PrinterInstalled()) return false;
  const QString current = chosenPrinter_.isEmpty() ? platform::print::defaultPrinterName() : chosenPrinter_;
  // An empty chosenPrinter_ means that chosenPaper_ holds no choice either, so the two must be set
  // together.
  const QPageSize paper = chosenPrinter_.isEmpty() ? platform::print::defaultPageSize(current) : chosenPaper_;
  PrinterSetupDialog dlg(current, paper, book_->PageSettings().landscape, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The paper as the printer takes it.
  const std::unique_ptr<platform::print::Printer> printer = platform::print::makePrinter();
  // The printer is named before the paper is set, and both are then read back, so the view keeps
  // what the device reports.
  printer->setPrinterName(dlg.printerName());
  printer->device().setPageSize(dlg.paper());
  chosenPrinter_ = printer->printerName();
  chosenPaper_ = printer->device().pageLayout().pageSize();
  PageSetup ps = book_->PageSettings();
  // Orientation belongs to the workbook, unlike printer and paper; writing it only when it differs
  // keeps a plain printer choice from changing the workbook.
  if (ps.landscape != dlg.landscape()) {
    ps.landscape = dlg.landscape();
    beginUser();
    book_->SetPageSettings(ps);
    endUser();
  }
  return true;
}

SheetView::PrintResult SheetView::Print(bool showDialog) {
  if (editing_ && !CommitCellEdit()) return PrintResult::Cancelled;
  if (!platform::print::ready()) return PrintResult::Failed;
  const bool installed = PrinterInstalled();
  if (!installed && !showDialog) return PrintResult::NoPrinter;
  const std::unique_ptr<platform::print::Printer> printer = platform::print::makePrinter();
  QString name = chosenPrinter_.isEmpty() ? platform::print::defaultPrinterName() : chosenPrinter_;
  if (!installed) name = PrintDialog::kFilePrinter;
  if (!chosenPrinter_.isEmpty()) printer->device().setPageSize(chosenPaper_);
  int from = 0, to = 0, copies = 1;
  if (showDialog) {
    PrintDialog dlg(name, PageCount(), this);
    if (dlg.exec() != QDialog::Accepted) return PrintResult::Cancelled;
    from = dlg.fromPage();
    to = dlg.toPage();
    copies = dlg.copies();
    if (dlg.toFile()) {
      printer->setPdfFile(dlg.fileName());
      // A PDF keeps the paper from the setup dialog, already applied above; A4 is only for when
      // none was chosen.
      if (chosenPrinter_.isEmpty()) printer->device().setPageSize(QPageSize(QPageSize::A4));
    } else {
      printer->setPrinterName(dlg.printerName());
    }
  } else {
    printer->setPrinterName(name);
  }
  // Validity is tested last, once the name or the file has been set on the printer.
  if (!printer->isValid()) return PrintResult::Failed;
  return PrintTo(printer->device(), from, to, copies) ? PrintResult::Printed : PrintResult::Failed;
}

bool SheetView::FilePrint(bool showDialog) { return Print(showDialog) == PrintResult::Printed; }

}  // namespace platform::sheet
