#pragma once
// The control's fill dialog ("Заливка"): pattern, its colour and the background.

#include <QDialog>

class QComboBox;

namespace platform::sheet {

class FillDialog : public QDialog {
  Q_OBJECT
public:
  FillDialog(int pattern, quint32 fg, quint32 bg, QWidget *parent = nullptr);
  int pattern() const;
  quint32 foreground() const;  // BGR
  quint32 background() const;  // BGR

private:
  QComboBox *pattern_, *fg_, *bg_;
};

}  // namespace platform::sheet
