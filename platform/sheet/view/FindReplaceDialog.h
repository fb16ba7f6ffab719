#pragma once
// The control's find ("Найти") and replace ("Заменить") dialog over the
// current sheet of a view.

#include <QDialog>

#include "platform/sheet/view/SheetSearch.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace platform::sheet {

class SheetView;

class FindReplaceDialog : public QDialog {
  Q_OBJECT
public:
  FindReplaceDialog(SheetView *view, bool replace, QWidget *parent = nullptr);

  SearchOptions options() const;
  // The buttons' work, callable from tests.
  bool findNext();      // selects the next match; says so when there is none
  bool replaceOne();    // replaces in the active cell when it matches, then finds the next
  int replaceAll();     // says how many were replaced

private:
  SheetView *view_;
  QLineEdit *what_, *with_;
  QCheckBox *matchCase_, *wholeCell_;
  QComboBox *order_, *lookIn_;
};

}  // namespace platform::sheet
