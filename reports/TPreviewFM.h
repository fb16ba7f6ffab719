// The print preview "Предварительный просмотр" of the print target's
// workbook, page by page, with zoom, orientation, printing and the
// page-setup dialog (PrintDlgFM, which must exist while it is shown).
#pragma once

#include <QDialog>

#include <functional>

class QPainter;
class QScrollBar;
class QToolButton;

namespace platform::sheet { class SheetView; }

class TPreviewFM : public QDialog
{
    Q_OBJECT
public:
    explicit TPreviewFM(QWidget *owner = nullptr);
    ~TPreviewFM() override;

    QToolButton *Prior, *Next, *Orientation, *Zoom, *PrintButton, *PageButton, *CloseButton;
    QScrollBar *HScroll, *VScroll;

    int Page() const { return m_page; }
    int PageCount() const { return m_pageCount; }
    bool Zoomed() const { return m_zoomed; }

    // Draws the current page into `painter` over an area of `size`; false
    // when the drawing failed (the preview then says so and closes).
    bool DrawInto(QPainter &painter, const QSize &size);
    void NextClick();
    void PriorClick();
    void ZoomClick();
    void OrientationClick();
    void PrintClick();
    void PageClick();
    // Closing shows the title rows and the accompanying text as they were.
    void done(int result) override;

    // Page drawing goes through this when set (tests force a failure by
    // returning a negative count).
    static std::function<int(platform::sheet::SheetView &, QPainter &, const QRectF &, int page)> DrawHook;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Canvas;
    Canvas *m_canvas = nullptr;
    int m_page = 1;
    int m_pageCount = 0;
    bool m_zoomed = false;
    bool m_failed = false;
    void redraw();
    void placeScrollBars();
};

extern TPreviewFM *PreviewFM;
