/*
 * Lets the user list, add and delete the workbook's defined names. Edits go straight to the
 * workbook, so closing has nothing to apply or undo. After a successful addition or a deletion the
 * list is filled anew from the workbook, which holds the actual state.
 */
#include "platform/sheet/view/DefinedNamesDialog.h"

#include <algorithm>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"

namespace platform::sheet {

// Keeps the pointer without owning it. The workbook must not be null and must outlive the dialog,
// since the button handlers use it later.
DefinedNamesDialog::DefinedNamesDialog(Workbook *book, QWidget *parent) : QDialog(parent), book_(book) {
  setObjectName(QStringLiteral("DefinedNamesDlg"));
  setWindowTitle(QStringLiteral("Имена"));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("edName"));
  ref_ = new QLineEdit(this);
  ref_->setObjectName(QStringLiteral("edRef"));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("lbNames"));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Имя:"), name_);
  form->addRow(list_);
  form->addRow(QStringLiteral("Формула:"), ref_);

  auto *buttons = new QVBoxLayout;
  auto button = [&](const char *name, const QString &text) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  QPushButton *add = button("btnAdd", QStringLiteral("Добавить"));
  QPushButton *del = button("btnDelete", QStringLiteral("Удалить"));
  QPushButton *close = button("btnClose", QStringLiteral("Закрыть"));
  buttons->addStretch();
  connect(add, &QPushButton::clicked, this, [this] { addName(); });
  connect(del, &QPushButton::clicked, this, [this] { deleteName(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &QListWidget::currentTextChanged, this, [this](const QString &n) {
    // The text is empty when the list loses its current row, as when reload() clears it. The typed
    // fields then stay.
    if (n.isEmpty()) return;
    name_->setText(n);
    ref_->setText('=' + book_->DefinedName(n));
  });

  auto *outer = new QHBoxLayout(this);
  outer->addLayout(form, 1);
  outer->addLayout(buttons);
  reload();
  // a new name refers to the selection
  QString sheet = book_->SheetName(book_->Sheet());
  // A name with other characters needs quotes in a reference, with inner quotes doubled: a'b
  // becomes 'a''b'.
  if (std::any_of(sheet.begin(), sheet.end(), [](QChar ch) { return !ch.isLetterOrNumber() && ch != '_'; }))
    sheet = '\'' + sheet.replace('\'', QStringLiteral("''")) + '\'';
  // Both values go in by one arg() call, so a %2 inside a sheet name is not taken for a
  // placeholder.
  ref_->setText(QStringLiteral("=%1!%2").arg(sheet, book_->Selection()));
}

void DefinedNamesDialog::reload() {
  list_->clear();
  list_->addItems(book_->DefinedNames());
}

// The leading "=" is for display and is removed before storing. An empty name stops before the
// workbook is asked, which leaves no reason and brings up the general message. On failure the
// fields keep their text for correction.
bool DefinedNamesDialog::addName() {
  QString ref = ref_->text().trimmed();
  if (ref.startsWith('=')) ref = ref.mid(1);
  QString why;
  if (name_->text().trimmed().isEmpty() || !book_->SetDefinedName(name_->text().trimmed(), ref, &why)) {
    platform::ui::error(why.isEmpty() ? QStringLiteral("Неверное имя.") : why);
    return false;
  }
  reload();
  return true;
}

// Goes by the name field, not by the highlighted row, so a typed name can be deleted too.
void DefinedNamesDialog::deleteName() {
  if (name_->text().trimmed().isEmpty()) return;
  book_->DeleteDefinedName(name_->text().trimmed());
  reload();
}

}  // namespace platform::sheet
