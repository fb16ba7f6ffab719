/*
 * Shows the current print target one page at a time, with paging, zoom, orientation and printing.
 * Actions ask PrintTargetView() afresh instead of keeping the view, and do nothing to it when it
 * is null. The buttons change m_page or the page settings and request a repaint; the canvas then
 * calls DrawInto(), whose drawing call returns the page count that paging relies on. Closing the
 * window puts the rows of the report table back in step with its own menu state.
 */
#include "reports/TPreviewFM.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/ReportTable.h"
#include "reports/TPrintDlgFM.h"
#include "reports/TTableF1FM.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using platform::sheet::PageSetup;
using platform::sheet::SheetView;
using platform::sheet::Workbook;

TPreviewFM *PreviewFM = nullptr;
// When set, it replaces the view's DrawPage() for the first drawing attempt and must return the
// same kind of result: the page count, 0 when the page does not exist, or a negative number on
// failure.
std::function<int(SheetView &, QPainter &, const QRectF &, int)> TPreviewFM::DrawHook;

// Keeps no page state of its own: each repaint, also after a resize or uncovering, draws through
// the owner and so refreshes its page count too.
class TPreviewFM::Canvas : public QWidget
{
public:
    explicit Canvas(TPreviewFM *owner)
        : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("PreviewCanvas"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::gray);
        m_owner->DrawInto(p, size());
    }

private:
    TPreviewFM *m_owner;
};

TPreviewFM::TPreviewFM(QWidget *owner)
    : QDialog(owner)
{
    PreviewFM = this;
    setObjectName(QStringLiteral("PreviewFM"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setWindowState(windowState() | Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    const auto tool = [this, bar](const char *name, const QString &text, std::function<void()> run) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        connect(b, &QToolButton::clicked, this, [run] { run(); });
        bar->addWidget(b);
        return b;
    };
    Prior = tool("PriorBtn", QStringLiteral("Назад"), [this] { PriorClick(); });
    Next = tool("NextBtn", QStringLiteral("Далее"), [this] { NextClick(); });
    Orientation = tool("OrientBtn", QStringLiteral("Ориентация"), [this] { OrientationClick(); });
    Zoom = tool("ZoomBtn", QStringLiteral("Масштаб"), [this] { ZoomClick(); });
    Zoom->setCheckable(true);
    PrintButton = tool("PrintBtn", QStringLiteral("Печать..."), [this] { PrintClick(); });
    PageButton = tool("PageBtn", QStringLiteral("Страница..."), [this] { PageClick(); });
    CloseButton = tool("CloseBtn", QStringLiteral("Закрыть"), [this] { close(); });
    m_canvas = new Canvas(this);
    layout->addWidget(m_canvas, 1);
    // The scroll bars are children of the canvas and lie outside the layout, so placeScrollBars()
    // has to position them by hand.
    for (QScrollBar **scroll : {&HScroll, &VScroll}) {
        *scroll = new QScrollBar(scroll == &HScroll ? Qt::Horizontal : Qt::Vertical, m_canvas);
        (*scroll)->setRange(-500, 500);
        (*scroll)->setValue(200);
        (*scroll)->hide();
        connect(*scroll, &QScrollBar::valueChanged, this, [this] { redraw(); });
    }
    VScroll->setPageStep(100);
}

TPreviewFM::~TPreviewFM()
{
    // Cleared only if it still names this window, so a newer preview that has taken over the
    // pointer keeps it.
    if (PreviewFM == this)
        PreviewFM = nullptr;
}

void TPreviewFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Counted before the first paint, so that paging has a limit from the start.
    if (SheetView *view = PrintTargetView())
        m_pageCount = view->PageCount();
    Prior->setEnabled(m_page > 1);
}

bool TPreviewFM::DrawInto(QPainter &painter, const QSize &size)
{
    SheetView *view = PrintTargetView();
    if (!view || m_failed)
        return false;
    if (!PrintTargetIsReportTable()) {
        Workbook &b = *view->book();
        // The copy is written back to the workbook, so the change outlasts the preview. Only
        // header and footer texts that match exactly are dropped; a text of the user's own stays.
        PageSetup p = b.PageSettings();
        p.gridLines = false;
        if (p.footer == QLatin1String("Page &P"))
            p.footer.clear();
        if (p.header == QLatin1String("&A"))
            p.header.clear();
        // Writing only on a difference keeps later repaints from setting the workbook's page
        // settings again and again.
        if (!(p == b.PageSettings()))
            b.SetPageSettings(p);
    }
    QRectF target;
    if (!m_zoomed) {
        // Leaves 50 pixels on each side: a canvas of 1000 by 800 gives a page area of 900 by 700.
        target = QRectF(50, 50, size.width() - 100, size.height() - 100);
    } else {
        const int L = 200, T = 200;
        target = QRectF(HScroll->value() - 2 * L, VScroll->value() - 2 * T,
                        HScroll->maximum() + HScroll->value() - 2 * L, VScroll->maximum() + VScroll->value() - 2 * T);
    }
    int count = DrawHook ? DrawHook(*view, painter, target, m_page) : view->DrawPage(painter, target, m_page);
    if (count == 0) {
        // The page is gone (fewer pages after a change): show the last one.
        const int pages = view->PageCount();
        if (pages > 0 && m_page > pages) {
            m_page = pages;
            count = view->DrawPage(painter, target, m_page);
        }
    }
    if (count < 0) {
        // Stops later repaints from drawing again and queuing the message a second time.
        m_failed = true;
        // A message box runs its own event loop, so it is put off until the current paint has
        // finished.
        QTimer::singleShot(0, this, [this] {
            platform::ui::information(QStringLiteral("Для просмотра в системе должен быть установлен принтер"));
            close();
        });
        return false;
    }
    m_pageCount = count;
    return true;
}

void TPreviewFM::redraw()
{
    m_canvas->update();
}

void TPreviewFM::NextClick()
{
    // On page 2 of 3 this moves to 3, turns Next off because 3 < 3 is false, and turns Prior on.
    if (m_page < m_pageCount) {
        ++m_page;
        Next->setEnabled(m_page < m_pageCount);
        Prior->setEnabled(true);
        redraw();
        return;
    }
    Next->setEnabled(false);
}

void TPreviewFM::PriorClick()
{
    if (m_page < 2) {
        Prior->setEnabled(false);
        return;
    }
    --m_page;
    redraw();
    Next->setEnabled(true);
    Prior->setEnabled(m_page > 1);
}

void TPreviewFM::placeScrollBars()
{
    const int w = m_canvas->width(), h = m_canvas->height();
    HScroll->setGeometry(0, h - 18, w, 18);
    // For a canvas 800 high the horizontal bar starts at 782 and the vertical one ends at 752, so
    // they do not overlap in the corner.
    VScroll->setGeometry(w - 18, 0, 18, h - 48);
    // A canvas 1000 wide gives a maximum of 1600. It follows the canvas size, so it is recomputed
    // on each resize while zoomed.
    HScroll->setMaximum(200 + w - 100 + 500);
    VScroll->setMaximum(200 + h - 100 + 500);
}

void TPreviewFM::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_zoomed)
        placeScrollBars();
}

void TPreviewFM::ZoomClick()
{
    m_zoomed = !m_zoomed;
    // A user's click has already toggled the button; this keeps it in step when the method is
    // called from code. setChecked() does not emit clicked, so there is no recursion.
    Zoom->setChecked(m_zoomed);
    if (m_zoomed) {
        placeScrollBars();
        HScroll->setMinimum(0);
        VScroll->setMinimum(0);
        HScroll->show();
        VScroll->show();
    } else {
        HScroll->hide();
        VScroll->hide();
    }
    redraw();
}

void TPreviewFM::OrientationClick()
{
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    Workbook &b = *view->book();
    // Decided once, before the loop, so sheets of mixed orientation all end up alike instead of
    // each being flipped.
    const bool landscape = !b.PageSettings().landscape;
    if (PrintTargetIsReportTable() && PrintDlgFM && PrintDlgFM->ChangeAll->isChecked()) {
        // The previous value is kept and restored after the loop, since the flag may already have
        // been off.
        const bool events = view->DoSelChange();
        view->SetDoSelChange(false);
        for (int s = 1; s <= b.NumSheets(); ++s) {
            PageSetup p = b.PageSettings(s);
            p.landscape = landscape;
            b.SetPageSettings(p, s);
        }
        view->SetDoSelChange(events);
    } else {
        PageSetup p = b.PageSettings();
        p.landscape = landscape;
        b.SetPageSettings(p);
    }
    // Turning the paper can change the number of pages. If m_page is now too high, the next
    // DrawInto() steps back to the last page.
    m_pageCount = view->PageCount();
    redraw();
}

void TPreviewFM::PrintClick()
{
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    TTableF1FM::PrintSheet(*view, true);
}

void TPreviewFM::PageClick()
{
    if (PrintDlgFM)
        PrintDlgFM->exec();
    // The dialog may have changed the page setup, so the target is fetched and counted again,
    // whatever the dialog returned.
    if (SheetView *view = PrintTargetView())
        m_pageCount = view->PageCount();
    redraw();
}

void TPreviewFM::done(int result)
{
    QDialog::done(result);
    SheetView *view = PrintTargetView();
    // The rest applies only when the previewed view is the report window's own Book.
    if (!view || !PrintTargetIsReportTable() || !TableF1FM || view != TableF1FM->Book)
        return;
    TableF1FM->ShowCountedTitleRows();
    Workbook &b = *view->book();
    // The number of text lines is read from the service sheet. With 4 there, the call below gets
    // rows 21 to 25, which are hidden unless ShowSText is checked.
    const int lines = int(b.NumberSRC(reports::ColServiceSheet(b), 3, 1));
    b.SetRowHidden(21, 21 + lines, !TableF1FM->action(QStringLiteral("ShowSText"))->isChecked());
}
