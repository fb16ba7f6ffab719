/*
 * Collects a printer or PDF file, a page range and a number of copies; the printing itself is left
 * to the caller, who reads the getters after acceptance. The widgets are the only state. Changes
 * to the printer or the file name both lead to updateFile(), which keeps the file field and the OK
 * button in step with them. Page numbers are reported as 0 when everything is to be printed.
 */
#include "platform/sheet/view/PrintDialog.h"

#include "platform/print/Print.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace platform::sheet {

// This text is both the label in the list and the value toFile() compares with, so the two cannot
// drift apart.
const QString PrintDialog::kFilePrinter = QStringLiteral("Файл PDF");

PrintDialog::PrintDialog(const QString &printer, int pageCount, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PrintDlg"));
  setWindowTitle(QStringLiteral("Печать"));
  printer_ = new QComboBox(this);
  printer_->setObjectName(QStringLiteral("cbPrinter"));
  printer_->addItems(platform::print::printerNames());
  printer_->addItem(kFilePrinter);
  // A name that is not in the list leaves the first entry selected; with no printers installed
  // that is the PDF entry.
  printer_->setCurrentText(printer);
  file_ = new QLineEdit(this);
  file_->setObjectName(QStringLiteral("edFile"));

  auto *pages = new QGroupBox(QStringLiteral("Страницы"), this);
  all_ = new QRadioButton(QStringLiteral("Все"), pages);
  all_->setObjectName(QStringLiteral("rbAll"));
  all_->setChecked(true);
  range_ = new QRadioButton(QStringLiteral("Страницы с"), pages);
  range_->setObjectName(QStringLiteral("rbRange"));
  from_ = new QSpinBox(pages);
  from_->setObjectName(QStringLiteral("seFrom"));
  to_ = new QSpinBox(pages);
  to_->setObjectName(QStringLiteral("seTo"));
  // The upper limit must be set before the value: a new spin box stops at 99, so 250 pages would
  // be cut to 99. A page count of 0 still gives the valid range 1 to 1.
  for (QSpinBox *s : {from_, to_}) s->setRange(1, std::max(1, pageCount));
  to_->setValue(std::max(1, pageCount));
  auto *pl = new QHBoxLayout(pages);
  pl->addWidget(all_);
  pl->addWidget(range_);
  pl->addWidget(from_);
  pl->addWidget(new QLabel(QStringLiteral("по"), pages));
  pl->addWidget(to_);
  // Editing either number switches to the page range by itself. The connections come after the
  // initial values are set, otherwise setting them would already move the choice away from "Все".
  connect(from_, &QSpinBox::valueChanged, this, [this] { range_->setChecked(true); });
  connect(to_, &QSpinBox::valueChanged, this, [this] { range_->setChecked(true); });

  copies_ = new QSpinBox(this);
  copies_->setObjectName(QStringLiteral("seCopies"));
  copies_->setRange(1, 999);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Принтер:"), printer_);
  form->addRow(QStringLiteral("Файл:"), file_);
  form->addRow(pages);
  form->addRow(QStringLiteral("Число копий:"), copies_);
  auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ok_ = bb->button(QDialogButtonBox::Ok);
  connect(printer_, &QComboBox::currentTextChanged, this, [this] { updateFile(); });
  connect(file_, &QLineEdit::textChanged, this, [this] { updateFile(); });
  // The printer was selected before the signals were connected, so the first state has to be
  // worked out by hand.
  updateFile();
  auto *outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addWidget(bb);
}

// The file name is asked only of the file printer, which needs one.
void PrintDialog::updateFile() {
  file_->setEnabled(toFile());
  // fileName() is trimmed, so a name of blanks alone also keeps OK disabled.
  ok_->setEnabled(!toFile() || !fileName().isEmpty());
}

QString PrintDialog::printerName() const { return printer_->currentText(); }
bool PrintDialog::toFile() const { return printer_->currentText() == kFilePrinter; }
QString PrintDialog::fileName() const { return file_->text().trimmed(); }
int PrintDialog::fromPage() const { return range_->isChecked() ? from_->value() : 0; }
// A reversed range shrinks to its first page: from 5 to 3 is reported as 5 to 5.
int PrintDialog::toPage() const { return range_->isChecked() ? std::max(from_->value(), to_->value()) : 0; }
int PrintDialog::copies() const { return copies_->value(); }

}  // namespace platform::sheet
