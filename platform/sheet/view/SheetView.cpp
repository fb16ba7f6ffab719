/*
 * Shows one sheet of a workbook and turns mouse, keys and clipboard into calls on it. The workbook
 * holds the selection and scroll position; the view changes them there, and the workbook's signals
 * lead back to refresh(), which repaints the grid and brings tabs, scroll bars and edit bar up to
 * date. panes() works out where rows and columns lie, for painting and hit tests. An edit starts
 * in the cell or the edit bar and ends in CommitCellEdit() or CancelCellEdit(). Edits made for the
 * user run between beginUser() and endUser(), which decide when Modified is sent.
 */
#include "platform/sheet/view/SheetView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPagedPaintDevice>
#include <QScrollBar>
#include <QTabBar>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/sheet/Formula.h"
#include "platform/sheet/view/SheetGrid.h"
#include "platform/sheet/view/SheetLayout.h"
#include "platform/sheet/view/SheetPainter.h"
#include "platform/print/Print.h"
#include "platform/sheet/view/SheetPrinter.h"
#include "platform/ui/Messages.h"

namespace platform::sheet {

namespace {
const QString kClipMime = QStringLiteral("application/x-vellor-sheet");
// Cells copied by any view of the process carry this token on the system
// clipboard; the workbook keeps the cells themselves.
QByteArray &clipToken() {
  static QByteArray t;
  return t;
}
// Layout pixels to either side of a heading border; at 200 % zoom that is 6 on screen.
constexpr double kResizeGrip = 3.0;
}  // namespace

// A snapshot of the grid's geometry in layout pixels before zoom, made afresh by panes(). Frozen
// rows 1..fixedRows stand under the headings and the scrolling rows begin at top; columns work
// alike. It goes stale when the workbook scrolls or resizes.
struct SheetView::Panes {
  double z = 1;
  double headW = 0, headH = 0;
  double frozenW = 0, frozenH = 0;
  int fixedRows = 0, fixedCols = 0;
  int top = 1, left = 1;
  double viewW = 0, viewH = 0;
  int lastRow = 1, lastCol = 1;          // last scrolling row/column in sight (even partly)
  int lastFullRow = 1, lastFullCol = 1;  // last one wholly in sight
  // A scrolling row is placed by its distance from the row at the top. With headH 22, frozenH 20,
  // top 5 and rows of 20, row 7 lies at 22 + 20 + 120 - 80 = 82.
  double rowY(const SheetLayout &l, int r) const {
    return r <= fixedRows ? headH + l.rowTop(r) : headH + frozenH + l.rowTop(r) - l.rowTop(top);
  }
  double colX(const SheetLayout &l, int c) const {
    return c <= fixedCols ? headW + l.colLeft(c) : headW + frozenW + l.colLeft(c) - l.colLeft(left);
  }
};

SheetView::SheetView(QWidget *parent) : SheetView(nullptr, parent) {}

// Without a workbook the view makes and owns one; a given one stays the caller's and has to
// outlive the view's use of it. Widgets are built before the signals are connected, as the slots
// reach into them.
SheetView::SheetView(Workbook *book, QWidget *parent) : QWidget(parent), book_(book) {
  if (!book_) {
    owned_ = std::make_unique<Workbook>();
    book_ = owned_.get();
  }
  setObjectName(QStringLiteral("Book"));
  build();
  connectBook();
  syncChrome();
}

SheetView::~SheetView() = default;

void SheetView::build() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  editBar_ = new QWidget(this);
  editBar_->setObjectName(QStringLiteral("EditBar"));
  auto *bar = new QHBoxLayout(editBar_);
  bar->setContentsMargins(2, 2, 2, 2);
  cellName_ = new QLabel(editBar_);
  cellName_->setObjectName(QStringLiteral("EditBarCell"));
  cellName_->setMinimumWidth(70);
  cellName_->setFrameShape(QFrame::StyledPanel);
  barEdit_ = new QLineEdit(editBar_);
  barEdit_->setObjectName(QStringLiteral("EditBarText"));
  barEdit_->installEventFilter(this);
  bar->addWidget(cellName_);
  bar->addWidget(barEdit_, 1);
  outer->addWidget(editBar_);

  auto *middle = new QHBoxLayout;
  middle->setSpacing(0);
  grid_ = new SheetGrid(this, this);
  // The windows focus the view itself; the keys are the grid's.
  setFocusProxy(grid_);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  vbar_->setObjectName(QStringLiteral("VScroll"));
  middle->addWidget(grid_, 1);
  middle->addWidget(vbar_);
  outer->addLayout(middle, 1);

  auto *bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("SheetTabs"));
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  hbar_->setObjectName(QStringLiteral("HScroll"));
  bottom->addWidget(tabs_);
  bottom->addWidget(hbar_, 1);
  outer->addLayout(bottom);

  // A child of the grid, so placeEditor() can use grid coordinates directly.
  editor_ = new QLineEdit(grid_);
  editor_->setObjectName(QStringLiteral("CellEditor"));
  editor_->setFrame(false);
  editor_->hide();
  editor_->installEventFilter(this);

  // syncing_ marks values set by the view itself; without it, moving the bar to follow the
  // workbook would write back to the workbook.
  connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_ && v != book_->TopRow()) book_->SetTopRow(v);
  });
  connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_ && v != book_->LeftCol()) book_->SetLeftCol(v);
  });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
    if (syncing_ || i < 0) return;
    // The open edit knows its row and column but not its sheet, so it must be stored before the
    // sheet changes. If it is refused, syncTabs() puts the old tab back.
    if (editing_ && !CommitCellEdit()) { syncTabs(); return; }
    book_->SetSheet(i + 1);
  });
  // Typing in the bar is itself the start of an edit. With a cell edit already open the text is
  // just mirrored into the editor; otherwise protection and StartEdit get their say first, and a
  // refusal restores the bar to the cell's stored entry. textEdited does not fire for setText(),
  // so filling the bar starts nothing.
  connect(barEdit_, &QLineEdit::textEdited, this, [this] {
    if (editing_) { if (!editFromBar_) { syncing_ = true; editor_->setText(barEdit_->text()); syncing_ = false; } return; }
    QString text = barEdit_->text();
    const int r = book_->ActiveRow(), c = book_->ActiveCol();
    if (refuseProtected({r, c, r, c})) { syncEditBar(); return; }
    bool cancel = false;
    emit StartEdit(text, cancel);
    if (cancel) { syncEditBar(); return; }
    editing_ = true;
    editFromBar_ = true;
    editTyped_ = false;
    editRow_ = r;
    editCol_ = c;
    if (text != barEdit_->text()) barEdit_->setText(text);
  });
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString &t) {
    if (!syncing_) barEdit_->setText(t);
  });
}

void SheetView::connectBook() {
  connect(book_, &Workbook::Modified, this, [this] {
    // Changes a program makes outside a beginUser() bracket redraw the view but do not count as
    // the user's.
    if (userAction_ > 0) userModified_ = true;
    layoutDirty_ = true;
    refresh();
  });
  connect(book_, &Workbook::ViewChanged, this, [this] {
    layoutDirty_ = true;
    refresh();
  });
  connect(book_, &Workbook::SelectionChanged, this, [this] {
    refresh();
    if (doSelChange_) emit SelChange();
  });
  // The signal goes out first so that a handler can change the arguments. The text is then put
  // aside, and CommitCellEdit() shows it once the workbook call has returned. Entries set by a
  // program leave nothing to show.
  connect(book_, &Workbook::ValidationFailed, this, [this](ValidationFailedArgs &a) {
    emit ValidationFailed(a);
    if (userEntry_ && a.action == 0 && a.showMessage)
      pendingRefusal_ = a.message.trimmed().isEmpty() ? QStringLiteral("Значение не прошло проверку") : a.message;
  });
}

// Rebuilds the cached layout when it is marked dirty or no longer fits the sheet or its size. A
// rebuild destroys the old object, so a reference lasts until the next layout() call after a
// change and must not be kept longer.
const SheetLayout &SheetView::layout() const {
  if (layoutDirty_ || !layout_ || layout_->sheet() != book_->Sheet() || layout_->maxRow() != book_->MaxRow() ||
      layout_->maxCol() != book_->MaxCol()) {
    layout_ = std::make_unique<SheetLayout>(*book_, book_->Sheet());
    layoutDirty_ = false;
  }
  return *layout_;
}

double SheetView::zoom() const { return book_->ViewScale() / 100.0; }

// Rows are settled before columns: the width of the row headings depends on the last row in sight,
// and the room for columns depends on that width.
SheetView::Panes SheetView::panes() const {
  const SheetLayout &l = layout();
  Panes pn;
  pn.z = zoom();
  pn.viewW = grid_->width() / pn.z;
  pn.viewH = grid_->height() / pn.z;
  // At least one row and one column are left to scroll, even if the whole sheet is frozen.
  pn.fixedRows = std::min(book_->FixedRows(), l.maxRow() - 1);
  pn.fixedCols = std::min(book_->FixedCols(), l.maxCol() - 1);
  pn.frozenH = l.rowTop(pn.fixedRows + 1);
  pn.frozenW = l.colLeft(pn.fixedCols + 1);
  pn.top = std::clamp(book_->TopRow(), pn.fixedRows + 1, l.maxRow());
  pn.left = std::clamp(book_->LeftCol(), pn.fixedCols + 1, l.maxCol());
  CellFormat plain;
  QFontMetricsF fm(SheetLayout::cellFont(*book_, plain));
  pn.headH = book_->ShowColHeading() ? SheetLayout::rowTwipsToPixels(book_->DefaultRowHeight()) + 2 : 0;
  const double rowsH = pn.viewH - pn.headH - pn.frozenH;
  const double topY = l.rowTop(pn.top);
  // The 0.01 keeps out a row that begins exactly at the lower edge: with 100 pixels of room and
  // rows of 20 the fifth row is the last, not the sixth.
  pn.lastRow = l.rowAt(topY + std::max(0.0, rowsH - 0.01));
  pn.lastFullRow = pn.lastRow;
  // A row cut off by the edge is not wholly in sight, so the count steps back by one, except when
  // it is the top row itself.
  if (l.rowTop(pn.lastRow + 1) - topY > rowsH && pn.lastRow > pn.top) pn.lastFullRow = pn.lastRow - 1;
  if (book_->ShowRowHeading()) {
    // Measuring at least 99 keeps the heading strip from changing width between rows 9 and 10.
    double w = fm.horizontalAdvance(QString::number(std::max(pn.lastRow, 99)));
    const Worksheet &ws = book_->sheetData(book_->Sheet());
    auto textOf = [&](int r) { const RowInfo *ri = ws.row(r); return ri ? ri->heading : QString(); };
    for (int r = 1; r <= pn.fixedRows; ++r) w = std::max(w, fm.horizontalAdvance(textOf(r)));
    for (int r = pn.top; r <= pn.lastRow; ++r) w = std::max(w, fm.horizontalAdvance(textOf(r)));
    pn.headW = std::ceil(w) + 10;
  }
  const double colsW = pn.viewW - pn.headW - pn.frozenW;
  const double leftX = l.colLeft(pn.left);
  pn.lastCol = l.colAt(leftX + std::max(0.0, colsW - 0.01));
  pn.lastFullCol = pn.lastCol;
  if (l.colLeft(pn.lastCol + 1) - leftX > colsW && pn.lastCol > pn.left) pn.lastFullCol = pn.lastCol - 1;
  return pn;
}

void SheetView::refresh() {
  if (!repaint_) return;
  grid_->update();
  // tabs, scroll bars and the edit bar follow once per turn of the event
  // loop, so a program filling thousands of cells does not redo them each time
  if (refreshPending_) return;
  refreshPending_ = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before the work, so a change made during it can queue another turn.
    refreshPending_ = false;
    if (!repaint_) return;
    syncChrome();
    placeEditor();
  }, Qt::QueuedConnection);
}

void SheetView::SetRepaint(bool on) {
  repaint_ = on;
  grid_->setUpdatesEnabled(on);
  if (on) {
    layoutDirty_ = true;
    refresh();
  }
}

void SheetView::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  layoutDirty_ = true;
  refresh();
}

void SheetView::syncChrome() {
  editBar_->setVisible(book_->ShowEditBar());
  tabs_->setVisible(book_->ShowTabs());
  syncTabs();
  syncScrollBars();
  // During an edit the bar holds what is being typed, which the stored entry would overwrite.
  if (!editing_) syncEditBar();
}

// Tabs are added or removed at the end and then relabelled, so their number matches the sheets.
// Tab index is sheet number less one. syncing_ is needed because adding, removing and selecting
// tabs can emit currentChanged, which would switch sheets.
void SheetView::syncTabs() {
  syncing_ = true;
  const int n = book_->NumSheets();
  while (tabs_->count() > n) tabs_->removeTab(tabs_->count() - 1);
  while (tabs_->count() < n) tabs_->addTab(QString());
  for (int s = 1; s <= n; ++s) {
    tabs_->setTabText(s - 1, book_->SheetName(s));
    tabs_->setTabTextColor(s - 1, book_->SheetSelected(s) ? QColor(Qt::black) : QColor(Qt::darkGray));
  }
  tabs_->setCurrentIndex(book_->Sheet() - 1);
  syncing_ = false;
}

void SheetView::syncScrollBars() {
  const Panes pn = panes();
  syncing_ = true;
  // The bars run over the scrolling rows and columns, and a page is the number wholly in sight:
  // top 5 and last full row 24 give 20.
  vbar_->setRange(pn.fixedRows + 1, layout().maxRow());
  vbar_->setPageStep(std::max(1, pn.lastFullRow - pn.top + 1));
  vbar_->setValue(pn.top);
  hbar_->setRange(pn.fixedCols + 1, layout().maxCol());
  hbar_->setPageStep(std::max(1, pn.lastFullCol - pn.left + 1));
  hbar_->setValue(pn.left);
  syncing_ = false;
}

void SheetView::syncEditBar() {
  const int r = book_->ActiveRow(), c = book_->ActiveCol();
  cellName_->setText(cellName(r, c));
  // With protection on, a hidden cell shows an empty bar, so its entry cannot be read there.
  const bool hidden = book_->EnableProtection() && book_->CellFormatSRC(book_->Sheet(), r, c).hidden;
  barEdit_->setText(hidden ? QString() : book_->EntryRC(r, c));
  barEdit_->setReadOnly(cellLocked(r, c));
}

void SheetView::gridResized() {
  syncScrollBars();
  placeEditor();
}

// ---------------------------------------------------------------- painting

void SheetView::paintGrid(QPainter &p, const QRect &) {
  const SheetLayout &l = layout();
  const Panes pn = panes();
  p.fillRect(grid_->rect(), Qt::white);
  p.save();
  p.scale(pn.z, pn.z);
  SheetPainter painter(*book_, l);
  SheetPaintOptions o;
  o.gridLines = book_->ShowGridLines();
  o.showZeroValues = book_->ShowZeroValues();
  o.showFormulas = book_->ShowFormulas();

  struct Band { int from, to; double at; };
  // Each pair of a row band and a column band is one pane: one without frozen parts, two with
  // frozen rows or columns, four with both.
  std::vector<Band> rowBands, colBands;
  if (pn.fixedRows > 0) rowBands.push_back({1, pn.fixedRows, pn.headH});
  rowBands.push_back({pn.top, pn.lastRow, pn.headH + pn.frozenH});
  if (pn.fixedCols > 0) colBands.push_back({1, pn.fixedCols, pn.headW});
  colBands.push_back({pn.left, pn.lastCol, pn.headW + pn.frozenW});

  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const Rect sel = ws.selection;
  const int ar = book_->ActiveRow(), ac = book_->ActiveCol();
  for (const Band &rb : rowBands)
    for (const Band &cb : colBands) {
      const Rect cells{rb.from, cb.from, rb.to, cb.to};
      const QPointF origin(cb.at, rb.at);
      painter.paint(p, cells, origin, o);
      // selection over the cells
      p.save();
      const QRectF pane(origin, QSizeF(l.colLeft(cb.to + 1) - l.colLeft(cb.from), l.rowTop(rb.to + 1) - l.rowTop(rb.from)));
      // The clip stops the 2-pixel edge and a selection reaching beyond this pane from running
      // into its neighbours.
      p.setClipRect(pane, Qt::IntersectClip);
      // Moves the origin so that sheet positions from the layout fall at the right place in this
      // pane, and the selection can be drawn with the same rectangles in each.
      p.translate(origin - QPointF(l.colLeft(cb.from), l.rowTop(rb.from)));
      const QRectF selRect = l.rangeRect(sel);
      const QRectF activeRect = l.cellRect(ar, ac);
      QPainterPath path;
      path.addRect(selRect);
      QPainterPath hole;
      hole.addRect(activeRect);
      p.fillPath(path.subtracted(hole), QColor(0x33, 0x66, 0xCC, 45));
      QPen edge(QColor(0x21, 0x5A, 0xB0), 2);
      p.setPen(edge);
      p.setBrush(Qt::NoBrush);
      p.drawRect(selRect.adjusted(0, 0, -1, -1));
      if (!(sel.r1 == sel.r2 && sel.c1 == sel.c2)) {
        p.setPen(QPen(QColor(0x21, 0x5A, 0xB0), 1));
        p.drawRect(activeRect.adjusted(0.5, 0.5, -1.5, -1.5));
      }
      p.restore();
    }
  // frozen pane dividers
  p.setPen(QPen(Qt::darkGray, 0));
  if (pn.fixedRows > 0) p.drawLine(QPointF(0, pn.headH + pn.frozenH - 0.5), QPointF(pn.viewW, pn.headH + pn.frozenH - 0.5));
  if (pn.fixedCols > 0) p.drawLine(QPointF(pn.headW + pn.frozenW - 0.5, 0), QPointF(pn.headW + pn.frozenW - 0.5, pn.viewH));
  // Drawn last, to cover the ends of the divider lines, which start at the edge of the grid.
  paintHeadings(p, pn);
  p.restore();
}

void SheetView::paintHeadings(QPainter &p, const Panes &pn) {
  const SheetLayout &l = layout();
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const Rect sel = ws.selection;
  CellFormat plain;
  p.setFont(SheetLayout::cellFont(*book_, plain));
  const QColor face(0xEE, 0xEE, 0xEE), lit(0xD0, 0xDC, 0xF0), line(0xA0, 0xA0, 0xA0);
  auto box = [&](const QRectF &r, const QString &text, bool on) {
    p.fillRect(r, on ? lit : face);
    p.setPen(QPen(line, 0));
    p.drawLine(r.topRight() + QPointF(-0.5, 0), r.bottomRight() + QPointF(-0.5, 0));
    p.drawLine(r.bottomLeft() + QPointF(0, -0.5), r.bottomRight() + QPointF(0, -0.5));
    p.setPen(Qt::black);
    p.drawText(r, int(Qt::AlignCenter), text);
  };
  if (pn.headH > 0) {
    p.save();
    p.setClipRect(QRectF(pn.headW, 0, pn.viewW, pn.headH));
    auto cols = [&](int from, int to) {
      for (int c = from; c <= to; ++c) {
        const double w = l.colWidth(c);
        if (w <= 0) continue;
        box(QRectF(pn.colX(l, c), 0, w, pn.headH), columnLetters(c), c >= sel.c1 && c <= sel.c2);
      }
    };
    cols(1, pn.fixedCols);
    cols(pn.left, pn.lastCol);
    p.restore();
  }
  if (pn.headW > 0) {
    p.save();
    p.setClipRect(QRectF(0, pn.headH, pn.headW, pn.viewH));
    auto rows = [&](int from, int to) {
      for (int r = from; r <= to; ++r) {
        const double h = l.rowHeight(r);
        if (h <= 0) continue;
        const RowInfo *ri = ws.row(r);
        box(QRectF(0, pn.rowY(l, r), pn.headW, h), ri && !ri->heading.isEmpty() ? ri->heading : QString::number(r),
            r >= sel.r1 && r <= sel.r2);
      }
    };
    rows(1, pn.fixedRows);
    rows(pn.top, pn.lastRow);
    p.restore();
  }
  if (pn.headW > 0 && pn.headH > 0) box(QRectF(0, 0, pn.headW, pn.headH), QString(), false);
}

// ---------------------------------------------------------------- geometry

QRectF SheetView::cellGridRect(int row, int col) const {
  const SheetLayout &l = layout();
  const Panes pn = panes();
  const Rect m = l.mergedArea(row, col);
  const bool rowSeen = m.r1 <= pn.fixedRows || (m.r2 >= pn.top && m.r1 <= pn.lastRow);
  const bool colSeen = m.c1 <= pn.fixedCols || (m.c2 >= pn.left && m.c1 <= pn.lastCol);
  if (!rowSeen || !colSeen) return {};
  const QRectF r = l.rangeRect(m);
  const QRectF g(QPointF(pn.colX(l, m.c1), pn.rowY(l, m.r1)), r.size());
  return QRectF(g.topLeft() * pn.z, g.size() * pn.z);
}

// The result is relative to this view, not to the screen, and empty when the cell is out of sight.
QRect SheetView::CellScreenRect(int row, int col) const {
  const QRectF r = cellGridRect(row, col);
  if (r.isEmpty()) return {};
  return QRect(grid_->mapTo(this, r.topLeft().toPoint()), r.size().toSize());
}

// The reverse of rowY() and colX(). With headH 22, frozenH 20, rows of 20 and row 5 on top, y = 90
// at 100 % is 90 - 42 + 80 = 128, inside row 7. Over the headings it returns false and leaves row
// and col alone.
bool SheetView::hitCell(const QPointF &gp, int &row, int &col) const {
  const SheetLayout &l = layout();
  const Panes pn = panes();
  const double x = gp.x() / pn.z, y = gp.y() / pn.z;
  if (x < pn.headW || y < pn.headH) return false;
  col = x < pn.headW + pn.frozenW ? l.colAt(x - pn.headW) : l.colAt(x - pn.headW - pn.frozenW + l.colLeft(pn.left));
  row = y < pn.headH + pn.frozenH ? l.rowAt(y - pn.headH) : l.rowAt(y - pn.headH - pn.frozenH + l.rowTop(pn.top));
  return true;
}

bool SheetView::CellAt(const QPoint &pos, int &row, int &col) const {
  return hitCell(QPointF(grid_->mapFrom(this, pos)), row, col);
}

int SheetView::pictureAt(const QPointF &gp) const {
  const SheetLayout &l = layout();
  const Panes pn = panes();
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  // Taken from the end of the list, so where pictures overlap the later one is hit. 0 stands for
  // no picture.
  for (auto it = ws.pictures.rbegin(); it != ws.pictures.rend(); ++it) {
    QRectF r = QRectF(l.anchorPoint(it->x1, it->y1), l.anchorPoint(it->x2, it->y2)).normalized();
    // pictures live in the scrolling pane
    r.translate(pn.headW + pn.frozenW - l.colLeft(pn.left), pn.headH + pn.frozenH - l.rowTop(pn.top));
    if (QRectF(r.topLeft() * pn.z, r.size() * pn.z).contains(gp)) return it->id;
  }
  return 0;
}

// Frozen rows and columns are in sight already and cause no scrolling. A cell before the pane
// becomes its first; one past the end is brought in as the last.
void SheetView::ensureVisible(int row, int col) {
  const SheetLayout &l = layout();
  Panes pn = panes();
  if (row > pn.fixedRows) {
    if (row < pn.top) book_->SetTopRow(row);
    else if (row > pn.lastFullRow) {
      const double room = pn.viewH - pn.headH - pn.frozenH;
      // Going up from the row itself, earlier rows are added while all still fit: for row 30, 100
      // pixels of room and rows of 20, the top becomes 26. A row taller than the room is put at
      // the top.
      int top = row;
      while (top > pn.fixedRows + 1 && l.rowTop(row + 1) - l.rowTop(top - 1) <= room) --top;
      book_->SetTopRow(top);
    }
  }
  if (col > pn.fixedCols) {
    if (col < pn.left) book_->SetLeftCol(col);
    else if (col > pn.lastFullCol) {
      const double room = pn.viewW - pn.headW - pn.frozenW;
      int left = col;
      while (left > pn.fixedCols + 1 && l.colLeft(col + 1) - l.colLeft(left - 1) <= room) --left;
      book_->SetLeftCol(left);
    }
  }
}

// ---------------------------------------------------------------- selection

void SheetView::selectTo(int row, int col, bool extend) {
  // The anchor is where the selection began and the corner is the end that moves; extending leaves
  // the anchor alone, so a selection can shrink again or turn over to the other side.
  if (!extend) {
    anchorRow_ = cornerRow_ = row;
    anchorCol_ = cornerCol_ = col;
    const Rect m = layout().mergedArea(row, col);
    book_->SetSelection(m.r1, m.c1, m.r2, m.c2);
  } else {
    cornerRow_ = row;
    cornerCol_ = col;
    Rect r{std::min(anchorRow_, row), std::min(anchorCol_, col), std::max(anchorRow_, row), std::max(anchorCol_, col)};
    // a selection takes in every merged area it touches
    for (bool grew = true; grew;) {
      // Taking in one area can bring the range up against another, so the pass repeats until
      // nothing grows. B2:C3 grows to B2:D4 for a merged C3:D4, and then to B2:E4 if D2:E2 is
      // merged too.
      grew = false;
      for (const Rect &m : layout().merges())
        if (m.r1 <= r.r2 && m.r2 >= r.r1 && m.c1 <= r.c2 && m.c2 >= r.c1 &&
            (m.r1 < r.r1 || m.c1 < r.c1 || m.r2 > r.r2 || m.c2 > r.c2)) {
          r = {std::min(r.r1, m.r1), std::min(r.c1, m.c1), std::max(r.r2, m.r2), std::max(r.c2, m.c2)};
          grew = true;
        }
    }
    book_->SetSelection(r.r1, r.c1, r.r2, r.c2);
  }
  ensureVisible(row, col);
}

// Steps start from the far edge of the merged area, so Down from a merged A2:A4 goes to row 5, and
// hidden rows and columns are passed over. Extending starts from the moving corner instead of the
// active cell.
void SheetView::moveActive(int dRow, int dCol, bool extend) {
  const SheetLayout &l = layout();
  int r = extend ? cornerRow_ : book_->ActiveRow();
  int c = extend ? cornerCol_ : book_->ActiveCol();
  const Rect m = l.mergedArea(r, c);
  if (dRow > 0) r = l.visibleRowFrom(std::min(m.r2 + dRow, l.maxRow()), 1);
  else if (dRow < 0) r = l.visibleRowFrom(std::max(m.r1 + dRow, 1), -1);
  if (dCol > 0) c = l.visibleColFrom(std::min(m.c2 + dCol, l.maxCol()), 1);
  else if (dCol < 0) c = l.visibleColFrom(std::max(m.c1 + dCol, 1), -1);
  // 0 means there is nothing visible that way; the position stays.
  if (r == 0) r = extend ? cornerRow_ : book_->ActiveRow();
  if (c == 0) c = extend ? cornerCol_ : book_->ActiveCol();
  if (!extend) {
    const Rect t = l.mergedArea(r, c);
    r = t.r1;
    c = t.c1;
  }
  selectTo(r, c, extend);
}

// ---------------------------------------------------------------- mouse and keys

void SheetView::gridMousePress(QMouseEvent *e) {
  grid_->setFocus();
  // An entry that is refused keeps its editor open, and the click is dropped so that the selection
  // does not leave the cell.
  if (editing_ && !CommitCellEdit()) return;
  const SheetLayout &l = layout();
  const Panes pn = panes();
  const QPointF gp = e->position();
  const double x = gp.x() / pn.z, y = gp.y() / pn.z;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  drag_ = Drag::None;
  if (e->button() != Qt::LeftButton) return;
  if (x < pn.headW && y < pn.headH) {
    book_->SetSelection(1, 1, l.maxRow(), l.maxCol());
    return;
  }
  if (y < pn.headH) {
    int col = x < pn.headW + pn.frozenW ? l.colAt(x - pn.headW) : l.colAt(x - pn.headW - pn.frozenW + l.colLeft(pn.left));
    const double right = pn.colX(l, col) + l.colWidth(col);
    const double leftEdge = pn.colX(l, col);
    // A border can be caught from both sides. Near its left edge a heading hands over to the
    // visible column before it: 2 pixels into C resizes B. With protection on, the press is used
    // up without a drag.
    if (std::abs(x - right) <= kResizeGrip || (std::abs(x - leftEdge) <= kResizeGrip && col > 1)) {
      if (std::abs(x - right) > kResizeGrip) col = l.visibleColFrom(col - 1, -1);
      if (col > 0 && !book_->EnableProtection()) {
        drag_ = Drag::ColSize;
        dragIndex_ = col;
        dragStart_ = x;
        dragOrig_ = l.colWidth(col);
      }
      return;
    }
    if (!shift) { anchorCol_ = col; anchorRow_ = 1; }
    const int c1 = std::min(anchorCol_, col), c2 = std::max(anchorCol_, col);
    book_->SetSelection(1, c1, l.maxRow(), c2);
    cornerCol_ = col;
    drag_ = Drag::Cols;
    return;
  }
  if (x < pn.headW) {
    int row = y < pn.headH + pn.frozenH ? l.rowAt(y - pn.headH) : l.rowAt(y - pn.headH - pn.frozenH + l.rowTop(pn.top));
    const double bottom = pn.rowY(l, row) + l.rowHeight(row);
    const double topEdge = pn.rowY(l, row);
    if (std::abs(y - bottom) <= kResizeGrip || (std::abs(y - topEdge) <= kResizeGrip && row > 1)) {
      if (std::abs(y - bottom) > kResizeGrip) row = l.visibleRowFrom(row - 1, -1);
      if (row > 0 && !book_->EnableProtection()) {
        drag_ = Drag::RowSize;
        dragIndex_ = row;
        dragStart_ = y;
        dragOrig_ = l.rowHeight(row);
      }
      return;
    }
    if (!shift) { anchorRow_ = row; anchorCol_ = 1; }
    const int r1 = std::min(anchorRow_, row), r2 = std::max(anchorRow_, row);
    book_->SetSelection(r1, 1, r2, l.maxCol());
    cornerRow_ = row;
    drag_ = Drag::Rows;
    return;
  }
  if (int id = pictureAt(gp)) {
    book_->ObjSelect(id);
    return;
  }
  book_->ObjDeselectAll();
  int row, col;
  if (!hitCell(gp, row, col)) return;
  selectTo(row, col, shift);
  drag_ = Drag::Cells;
  emit Click(row, col);
}

void SheetView::gridMouseMove(QMouseEvent *e) {
  const SheetLayout &l = layout();
  const Panes pn = panes();
  const double x = e->position().x() / pn.z, y = e->position().y() / pn.z;
  switch (drag_) {
  case Drag::None: {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (y < pn.headH && x > pn.headW) {
      const int col = x < pn.headW + pn.frozenW ? l.colAt(x - pn.headW) : l.colAt(x - pn.headW - pn.frozenW + l.colLeft(pn.left));
      if (std::abs(x - pn.colX(l, col) - l.colWidth(col)) <= kResizeGrip) shape = Qt::SplitHCursor;
    } else if (x < pn.headW && y > pn.headH) {
      const int row = y < pn.headH + pn.frozenH ? l.rowAt(y - pn.headH) : l.rowAt(y - pn.headH - pn.frozenH + l.rowTop(pn.top));
      if (std::abs(y - pn.rowY(l, row) - l.rowHeight(row)) <= kResizeGrip) shape = Qt::SplitVCursor;
    }
    grid_->setCursor(shape);
    return;
  }
  case Drag::Cells: {
    int row, col;
    // A pointer over the headings is pulled back to the first cell beside them. Moves within one
    // cell are ignored, which saves a new selection for every pixel.
    if (hitCell(QPointF(std::max(x, pn.headW) * pn.z, std::max(y, pn.headH) * pn.z), row, col) &&
        (row != cornerRow_ || col != cornerCol_))
      selectTo(row, col, true);
    return;
  }
  case Drag::Cols: {
    const int col = l.colAt(std::max(0.0, x - pn.headW - pn.frozenW) + l.colLeft(pn.left));
    book_->SetSelection(1, std::min(anchorCol_, col), l.maxRow(), std::max(anchorCol_, col));
    return;
  }
  case Drag::Rows: {
    const int row = l.rowAt(std::max(0.0, y - pn.headH - pn.frozenH) + l.rowTop(pn.top));
    book_->SetSelection(std::min(anchorRow_, row), 1, std::max(anchorRow_, row), l.maxCol());
    return;
  }
  case Drag::ColSize: {
    // Measured from the size at the press, so rounding does not add up: a column of 80 pressed at
    // 200 and now at 230 becomes 110. Dragging past the start gives 0.
    const double w = std::max(0.0, dragOrig_ + x - dragStart_);
    beginUser();
    book_->SetColWidth(dragIndex_, dragIndex_, l.colPixelsToUnits(w));
    endUser();
    return;
  }
  case Drag::RowSize: {
    const double h = std::max(0.0, dragOrig_ + y - dragStart_);
    beginUser();
    book_->SetRowHeight(dragIndex_, dragIndex_, SheetLayout::rowPixelsToTwips(h));
    endUser();
    return;
  }
  }
}

void SheetView::gridMouseRelease(QMouseEvent *e) {
  drag_ = Drag::None;
  const QPoint at = grid_->mapTo(this, e->position().toPoint());
  emit MouseUp(e->button(), e->modifiers(), at.x(), at.y());
}

void SheetView::gridDoubleClick(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  const Panes pn = panes();
  const double x = e->position().x() / pn.z, y = e->position().y() / pn.z;
  if (y < pn.headH || x < pn.headW) return;
  if (int id = pictureAt(e->position())) { book_->ObjSelect(id); return; }
  int row, col;
  if (!hitCell(e->position(), row, col)) return;
  // The handler may open an edit or move the active cell, so both are checked afterwards before
  // editing starts.
  emit DblClick(row, col);
  if (allowInCellEditing_ && !editing_ && book_->ActiveRow() == layout().mergedArea(row, col).r1 &&
      book_->ActiveCol() == layout().mergedArea(row, col).c1)
    BeginCellEdit();
}

void SheetView::gridWheel(QWheelEvent *e) {
  const int steps = e->angleDelta().y() / 40;  // three rows a notch
  if (steps == 0) return;
  const SheetLayout &l = layout();
  const Panes pn = panes();
  int top = pn.top;
  for (int k = 0; k < std::abs(steps); ++k) {
    const int next = l.visibleRowFrom(top + (steps < 0 ? 1 : -1), steps < 0 ? 1 : -1);
    if (next <= pn.fixedRows || next == 0) break;
    top = next;
  }
  if (top != pn.top) book_->SetTopRow(top);
  e->accept();
}

void SheetView::gridKeyPress(QKeyEvent *e) {
  if (editing_) {
    // The keys belong to the open editor, once. A key it leaves comes back
    // here through its parent (the editor is the grid's child) and goes on
    // to the window as from any line edit, never to the editor again.
    QLineEdit *target = editFromBar_ ? barEdit_ : editor_;
    if (forwardingKey_ || target->hasFocus()) {
      e->ignore();
      return;
    }
    forwardingKey_ = true;
    QApplication::sendEvent(target, e);
    forwardingKey_ = false;
    e->accept();  // it went its way from the editor
    return;
  }
  int key = e->key();
  emit KeyDown(key, e->modifiers());
  if (key == 0 && e->key() != 0) return;  // the handler took the key
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e->matches(QKeySequence::Copy)) { EditCopy(); return; }
  if (e->matches(QKeySequence::Cut)) { EditCut(); return; }
  if (e->matches(QKeySequence::Paste)) { EditPaste(); return; }
  const Panes pn = panes();
  // key and not e->key(): the KeyDown handler may have put another key in its place.
  switch (key) {
  case Qt::Key_Up: if (allowArrows_) moveActive(-1, 0, shift); return;
  case Qt::Key_Down: if (allowArrows_) moveActive(1, 0, shift); return;
  case Qt::Key_Left: if (allowArrows_) moveActive(0, -1, shift); return;
  case Qt::Key_Right: if (allowArrows_) moveActive(0, 1, shift); return;
  // One row less than the rows wholly in sight: with 5 at the top and 24 the last full one, the
  // active cell moves by 19.
  case Qt::Key_PageDown: if (allowArrows_) moveActive(std::max(1, pn.lastFullRow - pn.top), 0, shift); return;
  case Qt::Key_PageUp: if (allowArrows_) moveActive(-std::max(1, pn.lastFullRow - pn.top), 0, shift); return;
  case Qt::Key_Home:
    if (ctrl) selectTo(1, 1, shift);
    else selectTo(shift ? cornerRow_ : book_->ActiveRow(), 1, shift);
    return;
  case Qt::Key_Return: case Qt::Key_Enter: moveActive(shift ? -1 : 1, 0, false); return;
  case Qt::Key_Tab: moveActive(0, 1, false); return;
  case Qt::Key_Backtab: moveActive(0, -1, false); return;
  case Qt::Key_F2: if (allowInCellEditing_) BeginCellEdit(); return;
  case Qt::Key_Delete: EditClear(kClearValues); return;
  default: break;
  }
  const QString text = e->text();
  if (!ctrl && !text.isEmpty() && text.at(0).isPrint() && allowInCellEditing_) {
    // Set before the call, since BeginCellEdit() clears the flag only for an edit that starts from
    // the stored entry. The typed character replaces that entry, and the flag lets the arrow keys
    // leave the cell.
    editTyped_ = true;
    if (!BeginCellEdit(&text)) editTyped_ = false;
  }
}

void SheetView::gridKeyRelease(QKeyEvent *e) { emit KeyUp(e->key(), e->modifiers()); }

bool SheetView::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == editor_ || watched == barEdit_) && event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    // True swallows the key, also when the entry was refused and the edit stays open. Without an
    // edit the line edit handles the key itself.
    auto commitAndMove = [&](int dr, int dc) {
      if (!editing_) return false;
      if (CommitCellEdit()) {
        grid_->setFocus();
        if (dr || dc) moveActive(dr, dc, false);
      }
      return true;
    };
    switch (k->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: return commitAndMove(shift ? -1 : 1, 0);
    case Qt::Key_Tab: return commitAndMove(0, 1);
    case Qt::Key_Backtab: return commitAndMove(0, -1);
    case Qt::Key_Escape:
      if (!editing_) return false;
      CancelCellEdit();
      grid_->setFocus();
      return true;
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
      // a typed-over cell is left by the arrows, unless the window holds them back
      if (watched == editor_ && editTyped_ && allowArrows_) {
        const int key = k->key();
        return commitAndMove(key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0,
                             key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0);
      }
      return false;
    default: return false;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- editing

bool SheetView::IsCellEditing() const { return editing_; }

bool SheetView::cellLocked(int row, int col) const {
  return book_->EnableProtection() && book_->CellFormatSRC(book_->Sheet(), row, col).locked;
}

bool SheetView::rangeLocked(const Rect &r) const {
  if (!book_->EnableProtection()) return false;
  // a cell without a format of its own has the default one, which is locked,
  // so a large range stops at its first such cell
  for (int row = r.r1; row <= r.r2; ++row)
    for (int col = r.c1; col <= r.c2; ++col)
      if (cellLocked(row, col)) return true;
  return false;
}

// Returns true, after telling the user, when even one cell of the range is locked; callers then
// leave everything as it is.
bool SheetView::refuseProtected(const Rect &r) {
  if (!rangeLocked(r)) return false;
  platform::ui::information(QStringLiteral("Ячейка защищена от изменений."));
  return true;
}

// Brackets may nest and must be closed on every path. However many changes the workbook reports in
// between, Modified goes out once, when the outermost one ends, and not at all if nothing changed:
// fitting ten columns sends one signal.
void SheetView::beginUser() {
  if (userAction_++ == 0) userModified_ = false;
}

void SheetView::endUser() {
  if (--userAction_ == 0 && userModified_) {
    userModified_ = false;
    emit Modified();
  }
}

void SheetView::placeEditor() {
  if (!editing_ || editFromBar_) return;
  const QRectF r = cellGridRect(editRow_, editCol_);
  // Scrolled out of sight, the editor is hidden but the edit stays open.
  if (r.isEmpty()) { editor_->hide(); return; }
  const CellFormat f = book_->CellFormatSRC(book_->Sheet(), editRow_, editCol_);
  QFont font = SheetLayout::cellFont(*book_, f);
  // A real widget does not go through the painter's scale, so the font is enlarged by hand: 13
  // pixels at 150 % become 20.
  font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * zoom()))));
  editor_->setFont(font);
  QRect box = r.toAlignedRect().adjusted(1, 1, -1, -1);
  const int need = QFontMetrics(font).horizontalAdvance(editor_->text()) + 12;
  if (box.width() < need) box.setWidth(std::min(need, grid_->width() - box.left()));
  editor_->setGeometry(box);
  editor_->show();
}

// Opens the editor on the active cell, with initial in place of the stored entry if given. An edit
// already open counts as success. StartEdit may change the text or cancel, and until then no state
// has been touched.
bool SheetView::BeginCellEdit(const QString *initial) {
  if (editing_) return true;
  const int r = book_->ActiveRow(), c = book_->ActiveCol();
  if (refuseProtected({r, c, r, c})) return false;
  QString text = initial ? *initial : book_->EntryRC(r, c);
  bool cancel = false;
  emit StartEdit(text, cancel);
  if (cancel) return false;
  editing_ = true;
  editFromBar_ = false;
  if (!initial) editTyped_ = false;
  editRow_ = r;
  editCol_ = c;
  syncing_ = true;
  editor_->setText(text);
  barEdit_->setText(text);
  syncing_ = false;
  ensureVisible(r, c);
  placeEditor();
  editor_->setFocus();
  editor_->end(false);
  return true;
}

void SheetView::finishEdit() {
  editing_ = false;
  editFromBar_ = false;
  editTyped_ = false;
  editor_->hide();
  syncEditBar();
}

void SheetView::CancelCellEdit() {
  if (!editing_) return;
  finishEdit();
  grid_->update();
  emit CancelEdit();
}

// True means no edit is open any more, including when an EndEdit handler cancelled it; callers may
// then move on. False means the entry was refused and the editor still has its text and the focus.
bool SheetView::CommitCellEdit() {
  if (!editing_) return true;
  const QString text = editFromBar_ ? barEdit_->text() : editor_->text();
  bool cancel = false;
  emit EndEdit(text, cancel);
  if (cancel) {
    finishEdit();
    emit CancelEdit();
    return true;
  }
  if (text.startsWith('=') && text.size() > 1) {
    QString why;
    if (!Formula::parse(text, &why)) {
      platform::ui::error(QStringLiteral("Ошибка в формуле: %1").arg(why));
      (editFromBar_ ? barEdit_ : editor_)->setFocus();
      return false;
    }
  }
  beginUser();
  userEntry_ = true;
  pendingRefusal_.clear();
  const bool ok = book_->SetEntryRC(editRow_, editCol_, text);
  userEntry_ = false;
  if (!ok) {
    endUser();
    if (!pendingRefusal_.isEmpty()) platform::ui::warning(pendingRefusal_);
    pendingRefusal_.clear();
    (editFromBar_ ? barEdit_ : editor_)->setFocus();
    return false;
  }
  // The edit is closed before endUser(), so a Modified handler finds no edit in progress.
  finishEdit();
  endUser();
  grid_->update();
  return true;
}

// ---------------------------------------------------------------- sizes

void SheetView::FitRowHeights() {
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const SheetLayout &l = layout();
  SheetPainter painter(*book_, l);
  const Rect sel = ws.selection;
  const int last = std::min(sel.r2, ws.lastRow());
  CellFormat plain;
  const double minimum = QFontMetricsF(SheetLayout::cellFont(*book_, plain)).height() + 2;
  beginUser();
  for (int r = sel.r1; r <= last; ++r) {
    const RowInfo *ri = ws.row(r);
    if (!ri || ri->hidden) continue;
    double h = 0;
    const int c2 = std::min(sel.c2 == l.maxCol() ? int(ri->cells.size()) : sel.c2, int(ri->cells.size()));
    for (int c = sel.c1 == 1 && sel.c2 == l.maxCol() ? 1 : sel.c1; c <= c2; ++c) {
      // A merged cell's content is not held by this one row, so it does not count.
      if (!ri->cells[c - 1].hasContent() || l.isMerged(r, c)) continue;
      h = std::max(h, painter.contentSize(r, c, l.colWidth(c)).height());
    }
    // A row without content goes back to the default height; others get at least one line of the
    // default font.
    const int twips = h > 0 ? SheetLayout::rowPixelsToTwips(std::max(h, minimum)) : book_->DefaultRowHeight();
    if (twips != book_->RowHeight(r)) book_->SetRowHeight(r, r, twips);
  }
  endUser();
}

void SheetView::FitColWidths() {
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const SheetLayout &l = layout();
  SheetPainter painter(*book_, l);
  const Rect sel = ws.selection;
  const int c2 = std::min(sel.c2, std::max(1, ws.lastCol()));
  std::vector<double> widths(c2 - sel.c1 + 1, 0.0);
  const int r2 = std::min(sel.r2, ws.lastRow());
  // The sizes are measured row by row for all columns first and written afterwards. Wrap width 0
  // asks for the width of the unwrapped text.
  for (int r = sel.r1; r <= r2; ++r) {
    const RowInfo *ri = ws.row(r);
    if (!ri || ri->hidden) continue;
    for (int c = sel.c1; c <= std::min(c2, int(ri->cells.size())); ++c)
      if (ri->cells[c - 1].hasContent() && !l.isMerged(r, c))
        widths[c - sel.c1] = std::max(widths[c - sel.c1], painter.contentSize(r, c, 0).width());
  }
  beginUser();
  for (int c = sel.c1; c <= c2; ++c) {
    const double w = widths[c - sel.c1];
    if (w > 0) book_->SetColWidth(c, c, l.colPixelsToUnits(w));
  }
  endUser();
}

int SheetView::RangeWidthPixels(const Workbook &book, int sheet, int row, int col) {
  return rangeWidthPixels(book, sheet, row, col);
}

int SheetView::TextWidthPixels(const Workbook &book, int sheet, int row, int col) {
  return textWidthPixels(book, sheet, row, col);
}

// ---------------------------------------------------------------- clipboard

void SheetView::EditCopy() {
  if (editing_) { editor_->copy(); return; }
  book_->EditCopy();
  // A new token with each copy lets paste tell this copy from an older one or from another
  // process's.
  clipToken() = QUuid::createUuid().toByteArray();
  auto *md = new QMimeData;
  md->setData(kClipMime, clipToken());
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const Rect s = ws.selection;
  QStringList lines;
  // The plain text for other programs stops at the last used row and column, so selecting whole
  // columns does not produce endless blank lines.
  for (int r = s.r1; r <= std::min(s.r2, ws.lastRow()); ++r) {
    QStringList cells;
    for (int c = s.c1; c <= std::min(s.c2, ws.lastCol()); ++c) cells << book_->FormattedTextRC(r, c);
    lines << cells.join('\t');
  }
  md->setText(lines.join(QStringLiteral("\r\n")));
  // The clipboard takes ownership of md.
  QGuiApplication::clipboard()->setMimeData(md);
}

void SheetView::EditCut() {
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const bool picture = std::any_of(ws.pictures.begin(), ws.pictures.end(), [](const Picture &p) { return p.selected; });
  if (!picture && refuseProtected(ws.selection)) return;
  EditCopy();
  beginUser();
  book_->EditClear(kClearAll);
  endUser();
}

bool SheetView::CanEditPaste() const {
  const QMimeData *md = QGuiApplication::clipboard()->mimeData();
  // The workbook's own copy is used if the clipboard still holds this process's token or holds
  // nothing at all. Foreign data other than an image cannot be pasted, even when the workbook
  // still has cells from before.
  if (md && md->hasFormat(kClipMime)) return md->data(kClipMime) == clipToken() && book_->CanEditPaste();
  if (md && md->hasImage()) return true;
  return (!md || md->formats().isEmpty()) && book_->CanEditPaste();
}

bool SheetView::pasteClipboardImage() {
  const QImage img = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
  if (img.isNull()) return false;
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) return false;
  const SheetLayout &l = layout();
  const QRectF cell = l.cellRect(book_->ActiveRow(), book_->ActiveCol());
  // the picture's own size in pixels at 100 %
  const double w = img.width() * 96.0 / std::max(1.0, img.dotsPerMeterX() * 0.0254);
  // 600 pixels at 11811 dots a metre, which is 300 to the inch, come to 600 * 96 / 300 = 192. The
  // max avoids dividing by zero for an image that carries no resolution.
  const double h = img.height() * 96.0 / std::max(1.0, img.dotsPerMeterY() * 0.0254);
  double x1, y1, x2, y2;
  l.anchorOf(cell.topLeft(), x1, y1);
  l.anchorOf(cell.topLeft() + QPointF(w, h), x2, y2);
  beginUser();
  const int id = book_->ObjCreatePicture(x1, y1, x2, y2, png, QStringLiteral("png"));
  book_->ObjSelect(id);
  endUser();
  return true;
}

void SheetView::EditPaste() {
  if (editing_) { editor_->paste(); return; }
  const QMimeData *md = QGuiApplication::clipboard()->mimeData();
  const bool ours = md && md->hasFormat(kClipMime) && md->data(kClipMime) == clipToken();
  if (!ours && md && md->hasImage()) { pasteClipboardImage(); return; }
  // Something copied elsewhere since then must not bring back old cells from the workbook.
  if (!ours && md && !md->formats().isEmpty()) return;
  if (!book_->CanEditPaste()) return;
  if (refuseProtected(book_->sheetData(book_->Sheet()).selection)) return;
  beginUser();
  book_->EditPaste();
  endUser();
}

void SheetView::EditClear(int kind) {
  const Worksheet &ws = book_->sheetData(book_->Sheet());
  const bool picture = std::any_of(ws.pictures.begin(), ws.pictures.end(), [](const Picture &p) { return p.selected; });
  if (!picture && refuseProtected(ws.selection)) return;
  beginUser();
  book_->EditClear(kind);
  endUser();
}

// ---------------------------------------------------------------- printing

bool SheetView::PrinterInstalled() { return !platform::print::printerNames().isEmpty(); }

// A printer chosen earlier brings its own paper; otherwise the default printer's is used, and A4
// when there is none or its size is not valid.
QSizeF SheetView::paperInches() const {
  QPageSize size;
  if (!chosenPrinter_.isEmpty()) size = chosenPaper_;
  else if (PrinterInstalled()) size = platform::print::defaultPageSize(platform::print::defaultPrinterName());
  if (!size.isValid()) size = QPageSize(QPageSize::A4);
  return size.size(QPageSize::Inch);
}

// The sheet on show is printed even when it is not marked as selected; the order is that of the
// workbook.
std::vector<int> SheetView::printSheets() const {
  std::vector<int> out;
  for (int s = 1; s <= book_->NumSheets(); ++s)
    if (s == book_->Sheet() || book_->SheetSelected(s)) out.push_back(s);
  return out;
}

int SheetView::PageCount() const { return SheetPrinter(*book_, printSheets(), paperInches()).pageCount(); }

// Returns the page count, or 0 if there is no such page. Pages are split anew on each call, so the
// result follows the workbook as it is now.
int SheetView::DrawPage(QPainter &painter, const QRectF &target, int page) const {
  SheetPrinter sp(*book_, printSheets(), paperInches());
  return sp.drawPage(painter, target, page) ? sp.pageCount() : 0;
}

// The paper comes from the device and not from paperInches(), so the split can differ from the
// preview if the two sizes differ.
bool SheetView::PrintTo(QPagedPaintDevice &printer, int fromPage, int toPage, int copies) const {
  const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Inch);
  return SheetPrinter(*book_, printSheets(), paper.isValid() ? paper : SheetPrinter::a4Inches())
      .print(printer, fromPage, toPage, copies);
}

QSize SheetView::PrinterPageSize() const {
  const std::unique_ptr<platform::print::Printer> p = platform::print::makePrinter();
  if (!p) {
    // Without the print module: A4 at the PDF printer's resolution.
    constexpr int kPdfDpi = 1200;
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()).fullRectPixels(kPdfDpi).size();
  }
  if (!chosenPrinter_.isEmpty()) p->setPrinterName(chosenPrinter_);
  else if (PrinterInstalled()) p->setPrinterName(platform::print::defaultPrinterName());
  else {
    p->setPdfFile(QString());
    p->device().setPageSize(QPageSize(QPageSize::A4));
  }
  p->device().setPageOrientation(QPageLayout::Portrait);
  return p->device().pageLayout().fullRectPixels(p->device().logicalDpiX()).size();
}

}  // namespace platform::sheet
