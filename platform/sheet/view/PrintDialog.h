#pragma once
// The control's print dialog ("Печать"): printer, pages and copies. Besides
// the installed printers it offers a file printer that writes a PDF, so a
// machine without a printer can still keep the document.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace platform::sheet {

class PrintDialog : public QDialog {
  Q_OBJECT
public:
  PrintDialog(const QString &printer, int pageCount, QWidget *parent = nullptr);
  static const QString kFilePrinter;  // "Файл PDF"
  QString printerName() const;
  bool toFile() const;      // the file printer is chosen
  QString fileName() const; // the PDF it writes
  int fromPage() const;  // 0: all pages
  int toPage() const;
  int copies() const;

private:
  void updateFile();
  QComboBox *printer_;
  QLineEdit *file_;
  QPushButton *ok_;
  QRadioButton *all_, *range_;
  QSpinBox *from_, *to_, *copies_;
};

}  // namespace platform::sheet
