// The grid of the control-kinds window (class TMyDBGrid): a table view that
// remembers where it was last clicked in a data row (the click column and
// row are the mouse's x and y; -1 until set) and starts dragging itself
// when the mouse moves after a single left click. A read-only grid only
// hands the mouse-down to its handler and does nothing itself.
#pragma once

#include <QTableView>

#include <functional>

class TMyDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TMyDBGrid(QWidget *parent = nullptr);

    void SetClickCol(int value) { m_clickCol = value; }
    int GetClickCol() const { return m_clickCol > 0 ? m_clickCol : -1; }
    void SetClickRow(int value) { m_clickRow = value; }
    int GetClickRow() const { return m_clickRow > 0 ? m_clickRow : -1; }

    bool ReadOnly = false;
    // The grid's mouse-down handler: button, modifiers and position.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &)> OnMouseDown;
    // Whether a drag of the grid is under way (begun by the mouse moving
    // after a single left click in a data row).
    bool Dragging() const { return m_dragging; }

signals:
    void DragStarted();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void mouseDown(QMouseEvent *event, bool doubleClick);

    int m_clickCol = 0;
    int m_clickRow = 0;
    bool m_dragPending = false;
    bool m_dragging = false;
};
