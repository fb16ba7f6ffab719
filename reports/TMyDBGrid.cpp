/*
 * Handles single and double presses in one routine, which may arm a drag. The first move with the
 * left button held turns that into a drag and emits DragStarted once; release clears both flags.
 * OnMouseDown runs before the click position is stored, so the handler still sees the previous
 * one.
 */
#include "reports/TMyDBGrid.h"

#include <QMouseEvent>

TMyDBGrid::TMyDBGrid(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("DBG"));
}

void TMyDBGrid::mouseDown(QMouseEvent *event, bool doubleClick)
{
    if (ReadOnly) {
        if (OnMouseDown)
            OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
        event->accept();
        return;
    }
    if (doubleClick)
        QTableView::mouseDoubleClickEvent(event);
    else
        QTableView::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
    if (doubleClick && event->button() == Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // indexAt() gives row -1 outside the data rows, so a click there keeps the stored position and
    // arms no drag.
    if (indexAt(at).row() >= 0) {
        SetClickCol(at.x());
        SetClickRow(at.y());
        m_dragPending = event->button() == Qt::LeftButton && !doubleClick;
    }
}

void TMyDBGrid::mousePressEvent(QMouseEvent *event) { mouseDown(event, false); }

void TMyDBGrid::mouseDoubleClickEvent(QMouseEvent *event) { mouseDown(event, true); }

void TMyDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragPending && (event->buttons() & Qt::LeftButton) && !m_dragging) {
        m_dragging = true;
        emit DragStarted();
    }
    if (!ReadOnly)
        QTableView::mouseMoveEvent(event);
}

void TMyDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragPending = false;
    m_dragging = false;
    if (!ReadOnly)
        QTableView::mouseReleaseEvent(event);
}
