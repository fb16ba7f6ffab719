#pragma once
// The control's border dialog ("Границы"): outline and the four sides,
// each set, removed or left as it is, with a line style and a colour.

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace platform::sheet {

struct BorderChoice {
  // -1 leaves the side as it is, 0 removes it, else the line style
  int outline = -1, left = -1, right = -1, top = -1, bottom = -1;
  quint32 colour = 0;  // BGR
};

class BorderDialog : public QDialog {
  Q_OBJECT
public:
  explicit BorderDialog(QWidget *parent = nullptr);
  BorderChoice choice() const;

private:
  QCheckBox *outline_, *left_, *right_, *top_, *bottom_;
  QComboBox *style_, *colour_;
};

}  // namespace platform::sheet
