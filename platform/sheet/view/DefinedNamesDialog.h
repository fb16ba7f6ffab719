#pragma once
// The control's defined-names dialog ("Имена"): the workbook's names with
// their references; add (or change) and delete.

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace platform::sheet {

class Workbook;

class DefinedNamesDialog : public QDialog {
  Q_OBJECT
public:
  DefinedNamesDialog(Workbook *book, QWidget *parent = nullptr);
  // The buttons' work; false (with a message) when the name is refused.
  bool addName();
  void deleteName();

private:
  Workbook *book_;
  QListWidget *list_;
  QLineEdit *name_, *ref_;
  void reload();
};

}  // namespace platform::sheet
