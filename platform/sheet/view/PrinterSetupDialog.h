#pragma once
// The control's printer setup dialog ("Настройка принтера"): printer,
// paper size and orientation.

#include <QDialog>
#include <QPageSize>

class QComboBox;
class QRadioButton;

namespace platform::sheet {

class PrinterSetupDialog : public QDialog {
  Q_OBJECT
public:
  PrinterSetupDialog(const QString &printer, const QPageSize &paper, bool landscape, QWidget *parent = nullptr);
  QString printerName() const;
  QPageSize paper() const;
  bool landscape() const;

private:
  QComboBox *printer_, *paper_;
  QRadioButton *portrait_, *landscape_;
  void fillPapers(const QPageSize &current);
};

}  // namespace platform::sheet
