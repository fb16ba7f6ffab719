/*
 * Lets the user pick a printer, one of its paper sizes and the orientation. The paper list depends
 * on the printer, so it is rebuilt whenever the printer changes, carrying the current size over
 * when the new list has it. The caller passes in the present settings and reads the getters after
 * acceptance.
 */
#include "platform/sheet/view/PrinterSetupDialog.h"

#include "platform/print/Print.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace platform::sheet {

PrinterSetupDialog::PrinterSetupDialog(const QString &printer, const QPageSize &paper, bool landscape,
                                       QWidget *parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PrinterSetupDlg"));
  setWindowTitle(QStringLiteral("Настройка принтера"));
  printer_ = new QComboBox(this);
  printer_->setObjectName(QStringLiteral("cbPrinter"));
  printer_->addItems(platform::print::printerNames());
  printer_->setCurrentText(printer);
  paper_ = new QComboBox(this);
  paper_->setObjectName(QStringLiteral("cbPaper"));
  // printer_ must be filled and selected by now, since the sizes are asked for its current text.
  fillPapers(paper);
  // this->paper() is the getter, not the constructor's parameter of the same name. It is evaluated
  // before fillPapers() clears the list, so the user's latest choice is what gets looked up again.
  connect(printer_, &QComboBox::currentTextChanged, this, [this] { fillPapers(this->paper()); });

  auto *orient = new QGroupBox(QStringLiteral("Ориентация"), this);
  portrait_ = new QRadioButton(QStringLiteral("Книжная"), orient);
  portrait_->setObjectName(QStringLiteral("rbPortrait"));
  landscape_ = new QRadioButton(QStringLiteral("Альбомная"), orient);
  landscape_->setObjectName(QStringLiteral("rbLandscape"));
  (landscape ? landscape_ : portrait_)->setChecked(true);
  auto *ol = new QHBoxLayout(orient);
  ol->addWidget(portrait_);
  ol->addWidget(landscape_);

  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Принтер:"), printer_);
  form->addRow(QStringLiteral("Размер бумаги:"), paper_);
  form->addRow(orient);
  auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addWidget(bb);
}

void PrinterSetupDialog::fillPapers(const QPageSize &current) {
  paper_->clear();
  QList<QPageSize> sizes = platform::print::supportedPageSizes(printer_->currentText());
  // A printer that reports no sizes still gets a usable list.
  if (sizes.isEmpty()) sizes = {QPageSize(QPageSize::A4), QPageSize(QPageSize::A5), QPageSize(QPageSize::A3)};
  for (const QPageSize &s : sizes) paper_->addItem(s.name(), QVariant::fromValue(s));
  // Sizes are compared by dimensions, not by name, so the same sheet under another driver's name
  // is found. When several match, the last one wins; when none does, the first entry stays
  // selected, as Qt selects the first item added to an empty box.
  for (int k = 0; k < paper_->count(); ++k)
    if (paper_->itemData(k).value<QPageSize>().isEquivalentTo(current)) paper_->setCurrentIndex(k);
}

QString PrinterSetupDialog::printerName() const { return printer_->currentText(); }
QPageSize PrinterSetupDialog::paper() const {
  // An empty selection or an unusable size yields a default QPageSize, which is invalid and is
  // answered as A4.
  const QPageSize s = paper_->currentData().value<QPageSize>();
  return s.isValid() ? s : QPageSize(QPageSize::A4);
}
bool PrinterSetupDialog::landscape() const { return landscape_->isChecked(); }

}  // namespace platform::sheet
