/*
 * Lets the user choose a cell fill as a hatch pattern number and two BGR colours. The constructor
 * selects the entries for the values passed in, and after the dialog is accepted the caller reads
 * the choices back through the getters. Everything is held in the item data of the three combo
 * boxes, so the getters only unpack the current item.
 */
#include "platform/sheet/view/FillDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/sheet/view/SheetColours.h"

namespace platform::sheet {

FillDialog::FillDialog(int pattern, quint32 fg, quint32 bg, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FillDlg"));
  setWindowTitle(QStringLiteral("Заливка"));
  auto *form = new QFormLayout;
  pattern_ = new QComboBox(this);
  pattern_->setObjectName(QStringLiteral("cbPattern"));
  const QStringList names = {QStringLiteral("Нет"), QStringLiteral("Сплошная"), QStringLiteral("Точки 75%"),
                             QStringLiteral("Точки 50%"), QStringLiteral("Точки 25%"), QStringLiteral("Горизонтальные линии"),
                             QStringLiteral("Вертикальные линии"), QStringLiteral("Диагональ вверх"),
                             QStringLiteral("Диагональ вниз"), QStringLiteral("Сетка"), QStringLiteral("Косая сетка")};
  // The position in the list is the pattern number kept as item data, and SheetPainter switches on
  // the same numbers, so a name inserted in the middle would renumber those after it.
  for (int k = 0; k < names.size(); ++k) pattern_->addItem(names[k], k);
  // findData gives -1 for an unlisted pattern; with 12, max(0, -1) selects entry 0, "Нет".
  pattern_->setCurrentIndex(std::max(0, pattern_->findData(pattern)));
  form->addRow(QStringLiteral("Узор:"), pattern_);
  fg_ = new QComboBox(this);
  fg_->setObjectName(QStringLiteral("cbForeground"));
  fillColourBox(fg_, fg);
  form->addRow(QStringLiteral("Цвет:"), fg_);
  bg_ = new QComboBox(this);
  bg_->setObjectName(QStringLiteral("cbBackground"));
  fillColourBox(bg_, bg);
  form->addRow(QStringLiteral("Цвет фона:"), bg_);
  auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addWidget(bb);
}

int FillDialog::pattern() const { return pattern_->currentData().toInt(); }
quint32 FillDialog::foreground() const { return fg_->currentData().value<quint32>(); }
quint32 FillDialog::background() const { return bg_->currentData().value<quint32>(); }

}  // namespace platform::sheet
