#pragma once
// The drawing surface of the sheet view: passes paint, mouse, key and
// resize events to its SheetView, which holds all the logic.

#include <QWidget>

namespace platform::sheet {

class SheetView;

class SheetGrid : public QWidget {
  Q_OBJECT
public:
  SheetGrid(SheetView *view, QWidget *parent);

protected:
  void paintEvent(QPaintEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void keyReleaseEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool focusNextPrevChild(bool next) override;

private:
  SheetView *view_;
};

}  // namespace platform::sheet
