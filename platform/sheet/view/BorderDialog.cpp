/*
 * Builds the border dialog in code and turns its controls into a BorderChoice. Five three-state
 * boxes say what happens to the outline and the sides, while one style and one colour serve them
 * all. The dialog changes no cells itself: the buttons just set its result, and the caller reads
 * choice() and applies it.
 */
#include "platform/sheet/view/BorderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/sheet/view/SheetColours.h"

namespace platform::sheet {

BorderDialog::BorderDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("BorderDlg"));
  setWindowTitle(QStringLiteral("Границы"));
  auto *sides = new QGroupBox(QStringLiteral("Граница"), this);
  auto *sl = new QVBoxLayout(sides);
  auto box = [&](const char *name, const QString &text) {
    auto *b = new QCheckBox(text, sides);
    b->setObjectName(QString::fromLatin1(name));
    b->setTristate(true);
    b->setCheckState(Qt::PartiallyChecked);  // leave as it is
    sl->addWidget(b);
    return b;
  };
  outline_ = box("cbOutline", QStringLiteral("Контур"));
  left_ = box("cbLeft", QStringLiteral("Слева"));
  right_ = box("cbRight", QStringLiteral("Справа"));
  top_ = box("cbTop", QStringLiteral("Сверху"));
  bottom_ = box("cbBottom", QStringLiteral("Снизу"));

  // Has no parent yet; adding it to the outer layout below hands over ownership.
  auto *form = new QFormLayout;
  style_ = new QComboBox(this);
  style_->setObjectName(QStringLiteral("cbStyle"));
  const QStringList styles = {QStringLiteral("Тонкая"), QStringLiteral("Средняя"), QStringLiteral("Штриховая"),
                              QStringLiteral("Пунктирная"), QStringLiteral("Толстая"), QStringLiteral("Двойная"),
                              QStringLiteral("Волосяная")};
  // The item data is the style number, counted from 1 because 0 means no line. The numbers follow
  // the order of the list, so "Средняя" is 2 and "Волосяная" 7; moving an entry changes what it
  // stands for.
  for (int k = 0; k < styles.size(); ++k) style_->addItem(styles[k], k + 1);
  form->addRow(QStringLiteral("Тип линии:"), style_);
  colour_ = new QComboBox(this);
  colour_->setObjectName(QStringLiteral("cbColour"));
  fillColourBox(colour_, 0);
  form->addRow(QStringLiteral("Цвет:"), colour_);

  auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *outer = new QVBoxLayout(this);
  outer->addWidget(sides);
  outer->addLayout(form);
  outer->addWidget(bb);
}

// With "Двойная" (6) chosen, a checked side gives 6, a cleared one 0 and a half-checked one -1.
// The colour is returned even when no side is checked.
BorderChoice BorderDialog::choice() const {
  const int style = style_->currentData().toInt();
  auto side = [&](const QCheckBox *b) {
    return b->checkState() == Qt::PartiallyChecked ? -1 : b->checkState() == Qt::Checked ? style : 0;
  };
  BorderChoice c;
  c.outline = side(outline_);
  c.left = side(left_);
  c.right = side(right_);
  c.top = side(top_);
  c.bottom = side(bottom_);
  c.colour = colour_->currentData().value<quint32>();
  return c;
}

}  // namespace platform::sheet
