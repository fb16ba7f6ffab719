/*
 * Searches the view's current sheet, and replaces in it, from one dialog class with two modes.
 * Each button calls a public method, which gathers the widgets into SearchOptions afresh, hands
 * them to SheetSearch and then moves the active cell or shows a message. The active cell is the
 * only search position, so a click elsewhere in the sheet between two searches changes where the
 * next one starts. The mode is not stored in a field: the replacement edit is hidden in find mode,
 * and options() reads that back.
 */
#include "platform/sheet/view/FindReplaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"

namespace platform::sheet {

FindReplaceDialog::FindReplaceDialog(SheetView *view, bool replace, QWidget *parent)
    : QDialog(parent), view_(view) {
  setObjectName(replace ? QStringLiteral("ReplaceDlg") : QStringLiteral("FindDlg"));
  setWindowTitle(replace ? QStringLiteral("Заменить") : QStringLiteral("Найти"));
  auto *form = new QFormLayout;
  what_ = new QLineEdit(this);
  what_->setObjectName(QStringLiteral("edFind"));
  form->addRow(QStringLiteral("Что:"), what_);
  with_ = new QLineEdit(this);
  with_->setObjectName(QStringLiteral("edReplace"));
  // The edit exists in both modes because options() and the replace methods read it without a null
  // check. Hiding it explicitly is what marks find mode.
  if (replace) form->addRow(QStringLiteral("Заменить на:"), with_);
  else with_->hide();
  order_ = new QComboBox(this);
  order_->setObjectName(QStringLiteral("cbOrder"));
  order_->addItems({QStringLiteral("по строкам"), QStringLiteral("по столбцам")});
  form->addRow(QStringLiteral("Просматривать:"), order_);
  lookIn_ = new QComboBox(this);
  lookIn_->setObjectName(QStringLiteral("cbLookIn"));
  lookIn_->addItems({QStringLiteral("формулы"), QStringLiteral("значения")});
  // The first entry, "формулы", stays selected, in line with options(), which forces a search in
  // formulas when replacing.
  if (replace) lookIn_->setEnabled(false);
  form->addRow(QStringLiteral("Область поиска:"), lookIn_);
  matchCase_ = new QCheckBox(QStringLiteral("Учитывать регистр"), this);
  matchCase_->setObjectName(QStringLiteral("cbMatchCase"));
  wholeCell_ = new QCheckBox(QStringLiteral("Ячейка целиком"), this);
  wholeCell_->setObjectName(QStringLiteral("cbWholeCell"));
  form->addRow(matchCase_);
  form->addRow(wholeCell_);

  auto *buttons = new QVBoxLayout;
  auto *next = new QPushButton(QStringLiteral("Найти далее"), this);
  next->setObjectName(QStringLiteral("btnFindNext"));
  // Enter in the text field presses this button, so repeated Enter steps from match to match.
  next->setDefault(true);
  buttons->addWidget(next);
  connect(next, &QPushButton::clicked, this, [this] { findNext(); });
  if (replace) {
    auto *one = new QPushButton(QStringLiteral("Заменить"), this);
    one->setObjectName(QStringLiteral("btnReplace"));
    auto *all = new QPushButton(QStringLiteral("Заменить все"), this);
    all->setObjectName(QStringLiteral("btnReplaceAll"));
    buttons->addWidget(one);
    buttons->addWidget(all);
    connect(one, &QPushButton::clicked, this, [this] { replaceOne(); });
    connect(all, &QPushButton::clicked, this, [this] { replaceAll(); });
  }
  auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  buttons->addWidget(close);
  buttons->addStretch();
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto *outer = new QHBoxLayout(this);
  outer->addLayout(form, 1);
  outer->addLayout(buttons);
}

// The combo boxes are read by position: order 1 is "по столбцам" and look-in 0 is "формулы", so
// reordering their items changes the search. isHidden() is used rather than isVisible() because it
// is already right before the dialog has been shown, which lets tests call the methods directly.
SearchOptions FindReplaceDialog::options() const {
  SearchOptions o;
  o.text = what_->text();
  o.matchCase = matchCase_->isChecked();
  o.wholeCell = wholeCell_->isChecked();
  o.byColumns = order_->currentIndex() == 1;
  o.inFormulas = lookIn_->currentIndex() == 0 || !with_->isHidden();
  o.skipLocked = !with_->isHidden();
  return o;
}

bool FindReplaceDialog::findNext() {
  Workbook &b = *view_->book();
  // row and col go in as the starting cell and come out as the match. They are copied back to the
  // workbook only on success, so a failed search leaves the active cell where it was.
  int row = b.ActiveRow(), col = b.ActiveCol();
  if (!SheetSearch::findNext(b, b.Sheet(), options(), row, col)) {
    platform::ui::information(QStringLiteral("Не удается найти «%1».").arg(what_->text()));
    return false;
  }
  b.SetActiveCell(row, col);
  return true;
}

bool FindReplaceDialog::replaceOne() {
  Workbook &b = *view_->book();
  // The outcome of the replacement is not looked at: the search moves on either way, and the
  // returned value tells whether a next match exists, not whether anything was replaced.
  SheetSearch::replaceIn(b, b.Sheet(), b.ActiveRow(), b.ActiveCol(), options(), with_->text());
  return findNext();
}

int FindReplaceDialog::replaceAll() {
  Workbook &b = *view_->book();
  // A count of zero is reported with the same message as any other count.
  const int n = SheetSearch::replaceAll(b, b.Sheet(), options(), with_->text());
  platform::ui::information(QStringLiteral("Произведено замен: %1.").arg(n));
  return n;
}

}  // namespace platform::sheet
