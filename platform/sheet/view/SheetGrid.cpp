/*
 * Receives the widget events of the grid area and hands them straight to the SheetView, keeping no
 * state of its own beyond that pointer. The constructor sets the widget attributes that decide
 * which events arrive and how painting is prepared.
 */
#include "platform/sheet/view/SheetGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/sheet/view/SheetView.h"

namespace platform::sheet {

SheetGrid::SheetGrid(SheetView *view, QWidget *parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("SheetGrid"));
  setFocusPolicy(Qt::StrongFocus);
  // Move events also arrive with no button pressed.
  setMouseTracking(true);
  // Qt does not clear the background first, so paintGrid() has to cover the whole exposed
  // rectangle or old pixels remain.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
}

void SheetGrid::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  view_->paintGrid(p, e->rect());
}
void SheetGrid::mousePressEvent(QMouseEvent *e) { view_->gridMousePress(e); }
void SheetGrid::mouseMoveEvent(QMouseEvent *e) { view_->gridMouseMove(e); }
void SheetGrid::mouseReleaseEvent(QMouseEvent *e) { view_->gridMouseRelease(e); }
void SheetGrid::mouseDoubleClickEvent(QMouseEvent *e) { view_->gridDoubleClick(e); }
void SheetGrid::wheelEvent(QWheelEvent *e) { view_->gridWheel(e); }
void SheetGrid::keyPressEvent(QKeyEvent *e) { view_->gridKeyPress(e); }
void SheetGrid::keyReleaseEvent(QKeyEvent *e) { view_->gridKeyRelease(e); }
void SheetGrid::resizeEvent(QResizeEvent *) { view_->gridResized(); }
// Tab moves the active cell, not the focus
bool SheetGrid::focusNextPrevChild(bool) { return false; }

}  // namespace platform::sheet
