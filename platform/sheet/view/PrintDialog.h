#pragma once
// The control's print dialog ("Печать"): printer, pages and copies.

#include <QDialog>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace platform::sheet {

class PrintDialog : public QDialog {
  Q_OBJECT
public:
  PrintDialog(const QString &printer, int pageCount, QWidget *parent = nullptr);
  QString printerName() const;
  int fromPage() const;  // 0: all pages
  int toPage() const;
  int copies() const;

private:
  QComboBox *printer_;
  QRadioButton *all_, *range_;
  QSpinBox *from_, *to_, *copies_;
};

}  // namespace platform::sheet
