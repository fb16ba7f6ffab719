// The sheet view driven headless: clicks, keys, editing and its events,
// validation, protection, clipboard, frozen panes and what is drawn.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include "platform/sheet/view/SheetLayout.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/sheet/view/tests/CellKeys.h"
#include "platform/ui/testkit/TestKit.h"

using namespace platform::sheet;
using platform::ui::testkit::MessagesTest;

namespace {

// Each test gets its own shown view and drives the grid widget inside it with mouse and key
// events. The results are then read back from the view's workbook, from signal spies and from the
// messages that the base class collects.
class SheetViewTest : public MessagesTest {
protected:
  void SetUp() override {
    MessagesTest::SetUp();
    // The clipboard belongs to the whole application, so cells or images left by one test would
    // otherwise be seen by the next test's paste checks.
    QGuiApplication::clipboard()->clear();
    view.resize(800, 500);
    view.show();
    grid = view.findChild<QWidget *>(QStringLiteral("SheetGrid"));
    // A fatal failure here makes the test framework skip the test body, so the tests may use grid
    // without checking it.
    ASSERT_TRUE(grid);
  }
  Workbook &book() { return *view.book(); }
  // The cell rectangle is in the view's coordinates, while the mouse events go to the grid and
  // need the grid's own.
  QPoint centre(int row, int col) { return grid->mapFrom(&view, view.CellScreenRect(row, col).center()); }
  void click(int row, int col) { QTest::mouseClick(grid, Qt::LeftButton, {}, centre(row, col)); }
  // Sends a press and a release straight to the widget that has the focus, or to the grid when
  // none has it. The focus is looked up again for the release, because the press may open or close
  // an editor and so move it.
  void key(int k, const QString &text = {}) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : grid, &release);
  }
  // Types text into the active cell and presses Enter.
  void typeEntry(const QString &text) {
    grid->setFocus();
    // The key code is 0, so the character travels only in the event's text. The focus is looked up
    // again for each character: the first may open the editor and the rest then go into it.
    for (QChar ch : text) key(0, QString(ch));
    key(Qt::Key_Return);
  }

  SheetView view;
  QWidget *grid = nullptr;
};

TEST_F(SheetViewTest, ClickAndDoubleClickReportRowAndColumn) {
  QSignalSpy clicks(&view, &SheetView::Click), doubles(&view, &SheetView::DblClick);
  QSignalSpy sel(&view, &SheetView::SelChange);
  click(3, 2);
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 3);
  EXPECT_EQ(clicks[0][1].toInt(), 2);
  EXPECT_EQ(book().ActiveRow(), 3);
  EXPECT_EQ(book().ActiveCol(), 2);
  // The number is left open for a click; the exact count for one move is checked where the
  // selection events are switched off and on.
  EXPECT_GE(sel.count(), 1);

  // The double click is simulated as a whole series of presses and releases, so the last report is
  // read, not the first.
  QTest::mouseDClick(grid, Qt::LeftButton, {}, centre(5, 4));
  ASSERT_GE(doubles.count(), 1);
  EXPECT_EQ(doubles.last()[0].toInt(), 5);
  EXPECT_EQ(doubles.last()[1].toInt(), 4);
}

TEST_F(SheetViewTest, HiddenRowsMergesAndFrozenPanesPlaceCells) {
  book().SetRowHidden(3, true);
  // Merging acts on the selection, so B5:C6 (row 5, column 2 to row 6, column 3) is selected
  // first.
  book().SetSelection(5, 2, 6, 3);
  book().SetMergeCells(true);
  // Takes the selection off the merged area, so that the click below has to select it by itself.
  book().SetActiveCell(1, 1);
  EXPECT_TRUE(view.CellScreenRect(3, 1).height() == 0 || view.CellScreenRect(3, 1).isEmpty());
  // QRect::bottom() is the last pixel inside the rectangle, hence the + 1: row 4 begins right
  // under row 2 and hidden row 3 takes no pixel.
  EXPECT_EQ(view.CellScreenRect(2, 1).bottom() + 1, view.CellScreenRect(4, 1).top());
  // a merged area is one cell
  EXPECT_EQ(view.CellScreenRect(6, 3), view.CellScreenRect(5, 2));
  click(6, 3);
  EXPECT_EQ(book().Selection(), QStringLiteral("$B$5:$C$6"));

  book().SetFixedRows(2);
  // Rows 1 and 2 stay on top and row 100 is the first one scrolled in under them, so row 50 lies
  // between and has no place on the screen.
  book().SetTopRow(100);
  EXPECT_FALSE(view.CellScreenRect(1, 1).isEmpty());
  EXPECT_TRUE(view.CellScreenRect(50, 1).isEmpty());
  EXPECT_EQ(view.CellScreenRect(2, 1).bottom() + 1, view.CellScreenRect(100, 1).top());
  int row = 0, col = 0;
  // CellAt is the reverse of CellScreenRect: the centre of a cell's rectangle must lead back to
  // its row and column, also when scrolled.
  ASSERT_TRUE(view.CellAt(view.CellScreenRect(101, 2).center(), row, col));
  EXPECT_EQ(row, 101);
  EXPECT_EQ(col, 2);
}

TEST_F(SheetViewTest, ScaleSizesCells) {
  const QRect normal = view.CellScreenRect(2, 2);
  book().SetViewScale(200);
  const QRect doubled = view.CellScreenRect(2, 2);
  // Two pixels are allowed because sizes are rounded to whole pixels.
  EXPECT_NEAR(doubled.width(), 2 * normal.width(), 2);
  EXPECT_NEAR(doubled.height(), 2 * normal.height(), 2);
  // A scale above the limit is held at 400, not refused.
  book().SetViewScale(1000);
  EXPECT_EQ(book().ViewScale(), 400);
}

TEST_F(SheetViewTest, TypingWritesTheEntryAndMovesDown) {
  QSignalSpy starts(&view, &SheetView::StartEdit), ends(&view, &SheetView::EndEdit);
  QSignalSpy modified(&view, &SheetView::Modified);
  click(2, 2);
  typeEntry(QStringLiteral("Приём 12"));
  EXPECT_EQ(book().TextRC(2, 2), QStringLiteral("Приём 12"));
  // Eight characters and Enter make one edit: one start, one end and one modification, not one per
  // character.
  EXPECT_EQ(starts.count(), 1);
  EXPECT_EQ(ends.count(), 1);
  EXPECT_EQ(modified.count(), 1);
  EXPECT_EQ(book().ActiveRow(), 3);
  // the program's own writes are not the user's modifications
  book().SetTextRC(9, 9, QStringLiteral("x"));
  EXPECT_EQ(modified.count(), 1);
}

// Every key pressed in an open cell editor is handled once: Shift (alone or
// with a capital), the arrows, Return, Tab and Esc, in an editor opened with
// F2 and in one opened by typing over the cell.
TEST_F(SheetViewTest, KeysInTheOpenEditorAreHandledOnce) {
  platform::sheet::testing::CellKeys keys(view);
  view.activateWindow();
  // Keyboard focus works only in an active window, so the test stops here if the window does not
  // get it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  click(2, 2);
  view.setFocus();  // as the windows give it
  EXPECT_LE(keys.press(Qt::Key_F2), 1);
  ASSERT_TRUE(view.IsCellEditing());
  EXPECT_EQ(keys.type(QStringLiteral("Жалобы")), 1);
  EXPECT_EQ(keys.shift(), 1);
  // The caret stands after the last letter of "Жалобы"; one step left puts it before "ы", so the
  // next letter lands there and gives "ЖалобНы".
  EXPECT_EQ(keys.press(Qt::Key_Left), 1);  // the caret, in an editor opened with F2
  EXPECT_EQ(keys.type(QStringLiteral("Н")), 1);
  // Up and Down also stay with an editor opened with F2: they neither write the entry nor move the
  // selection.
  EXPECT_EQ(keys.press(Qt::Key_Up), 1);
  EXPECT_EQ(keys.press(Qt::Key_Down), 1);
  EXPECT_TRUE(view.IsCellEditing());
  EXPECT_EQ(keys.press(Qt::Key_Return), 1);
  EXPECT_EQ(book().TextRC(2, 2), QStringLiteral("ЖалобНы"));
  EXPECT_FALSE(view.IsCellEditing());
  EXPECT_EQ(book().Selection(), QStringLiteral("$B$3"));

  // typed over, the arrows leave the cell
  EXPECT_EQ(keys.type(QStringLiteral("Кашель")), 1);
  // Right writes the entry to B3 and moves on to C3; Tab below does the same from C3 to D3.
  EXPECT_EQ(keys.press(Qt::Key_Right), 1);
  EXPECT_EQ(book().TextRC(3, 2), QStringLiteral("Кашель"));
  EXPECT_EQ(book().Selection(), QStringLiteral("$C$3"));
  EXPECT_EQ(keys.type(QStringLiteral("Да")), 1);
  EXPECT_EQ(keys.press(Qt::Key_Tab), 1);
  EXPECT_EQ(book().TextRC(3, 3), QStringLiteral("Да"));
  EXPECT_EQ(book().Selection(), QStringLiteral("$D$3"));
  EXPECT_EQ(keys.type(QStringLiteral("Нет")), 1);
  EXPECT_EQ(keys.shift(), 1);
  // Esc drops the typed text: D3 (row 3, column 4) stays empty and stays selected.
  EXPECT_EQ(keys.press(Qt::Key_Escape), 1);
  EXPECT_FALSE(view.IsCellEditing());
  EXPECT_TRUE(book().TextRC(3, 4).isEmpty());
  EXPECT_EQ(book().Selection(), QStringLiteral("$D$3"));
  // the grid has the keys again
  EXPECT_EQ(keys.press(Qt::Key_Down), 0);
  EXPECT_EQ(book().Selection(), QStringLiteral("$D$4"));
}

TEST_F(SheetViewTest, EditEventsCanCancel) {
  book().SetTextRC(2, 2, QStringLiteral("было"));
  click(2, 2);
  // start cancelled: no editor
  auto veto = QObject::connect(&view, &SheetView::StartEdit, [](QString &, bool &cancel) { cancel = true; });
  // The handler gets cancel by reference, so what it sets is seen by the view as soon as the
  // signal returns.
  key(Qt::Key_F2);
  EXPECT_FALSE(view.IsCellEditing());
  // Left connected, this handler would also stop the edits started further down.
  QObject::disconnect(veto);

  // end cancelled: nothing written, the edit ends as cancelled
  QSignalSpy cancels(&view, &SheetView::CancelEdit);
  veto = QObject::connect(&view, &SheetView::EndEdit, [](const QString &, bool &cancel) { cancel = true; });
  typeEntry(QStringLiteral("стало"));
  EXPECT_EQ(book().TextRC(2, 2), QStringLiteral("было"));
  // A refused end is reported as a cancel too; the Esc below makes it two.
  EXPECT_EQ(cancels.count(), 1);
  QObject::disconnect(veto);

  // Esc cancels
  grid->setFocus();
  // One typed character is enough to open the editor over the old text.
  key(0, QStringLiteral("9"));
  ASSERT_TRUE(view.IsCellEditing());
  key(Qt::Key_Escape);
  EXPECT_FALSE(view.IsCellEditing());
  EXPECT_EQ(cancels.count(), 2);
  EXPECT_EQ(book().TextRC(2, 2), QStringLiteral("было"));
}

TEST_F(SheetViewTest, FailedValidationRaisesTheEventAndKeepsTheCell) {
  book().SetNumberRC(2, 2, 7);
  // The rule is set for the selected cell, B2, which holds 7 and so meets "B2>0" at the start.
  book().SetSelection(2, 2, 2, 2);
  ASSERT_TRUE(book().SetValidationRule(QStringLiteral("B2>0"), QStringLiteral("Нужно число больше нуля")));
  QSignalSpy failed(&view, &SheetView::ValidationFailed);
  QSignalSpy modified(&view, &SheetView::Modified);
  click(2, 2);
  typeEntry(QStringLiteral("-5"));
  ASSERT_EQ(failed.count(), 1);
  const auto args = failed[0][0].value<ValidationFailedArgs>();
  // -5 breaks the rule, so the cell keeps 7 and no modification is reported.
  EXPECT_EQ(book().NumberRC(2, 2), 7);
  EXPECT_EQ(modified.count(), 0);
  EXPECT_TRUE(view.IsCellEditing());  // the entry is offered again
  EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нужно число больше нуля")});

  // a handler may take the value all the same, without the message
  view.CancelCellEdit();
  messages.clear();
  // The handler answers through the reference it is given: action 1 takes the value, and
  // showMessage false keeps the message back.
  QObject::connect(&view, &SheetView::ValidationFailed, [](ValidationFailedArgs &a) { a.action = 1; a.showMessage = false; });
  typeEntry(QStringLiteral("-5"));
  EXPECT_EQ(book().NumberRC(2, 2), -5);
  EXPECT_TRUE(messages.texts().isEmpty());
  Q_UNUSED(args);
}

TEST_F(SheetViewTest, ABadFormulaIsRefusedWithAMessage) {
  click(2, 2);
  // The range and the bracket are unfinished, so nothing is stored and the editor stays open with
  // the entry.
  typeEntry(QStringLiteral("=SUM(A1:"));
  EXPECT_TRUE(view.IsCellEditing());
  EXPECT_TRUE(book().FormulaRC(2, 2).isEmpty());
  // Stops the test unless there is exactly one record, since the next line reads the first.
  ASSERT_EQ(messages.records().size(), 1u);
  EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка в формуле")));
}

TEST_F(SheetViewTest, ProtectionKeepsLockedCells) {
  book().SetSelection(2, 3, 2, 3);
  // Takes the lock off the selected C2 only; B2 is not touched and counts as locked once
  // protection is on.
  book().SetProtection(false, false);
  book().SetEnableProtection(true);
  // The program may still write to a locked cell; protection holds back the user's typing and
  // EditClear.
  book().SetTextRC(2, 2, QStringLiteral("заперто"));
  click(2, 2);
  typeEntry(QStringLiteral("1"));
  EXPECT_EQ(book().TextRC(2, 2), QStringLiteral("заперто"));
  view.EditClear(kClearAll);
  EXPECT_EQ(book().TextRC(2, 2), QStringLiteral("заперто"));
  // The refused entry and the refused clearing together give exactly two messages.
  EXPECT_EQ(messages.texts().size(), 2);
  messages.clear();
  click(2, 3);
  typeEntry(QStringLiteral("1"));
  EXPECT_EQ(book().NumberRC(2, 3), 1);
  EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SheetViewTest, ArrowsAndSelectionEventsCanBeSwitchedOff) {
  click(2, 2);
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  // Down leads from B2 to B3 and Right to C3; with the arrows switched off the next Down leaves it
  // there.
  EXPECT_EQ(book().Selection(), QStringLiteral("$C$3"));
  view.SetAllowArrows(false);
  key(Qt::Key_Down);
  EXPECT_EQ(book().Selection(), QStringLiteral("$C$3"));
  view.SetAllowArrows(true);
  QSignalSpy sel(&view, &SheetView::SelChange);
  view.SetDoSelChange(false);
  book().SetActiveCell(10, 10);
  // A move made while the events are off is not reported later either: after the next move the
  // count is 1, not 2.
  EXPECT_EQ(sel.count(), 0);
  view.SetDoSelChange(true);
  book().SetActiveCell(11, 10);
  EXPECT_EQ(sel.count(), 1);
}

TEST_F(SheetViewTest, KeyEventsAndTheSwallowedKey) {
  QSignalSpy ups(&view, &SheetView::KeyUp);
  click(2, 2);
  auto swallow = QObject::connect(&view, &SheetView::KeyDown, [](int &k, Qt::KeyboardModifiers) {
    // Setting the key to 0 through the reference swallows it, so the active cell stays in row 2.
    if (k == Qt::Key_Down) k = 0;
  });
  key(Qt::Key_Down);
  EXPECT_EQ(book().ActiveRow(), 2);
  QObject::disconnect(swallow);
  ASSERT_GE(ups.count(), 1);
  // The release still reports the real key, although its press was swallowed.
  EXPECT_EQ(ups.last()[0].toInt(), int(Qt::Key_Down));
}

TEST_F(SheetViewTest, CopyAndPasteBetweenWorkbooks) {
  // The second view is not shown; copying and pasting do not need it on the screen.
  SheetView other;
  book().SetTextRC(1, 1, QStringLiteral("Итого"));
  book().SetFormulaRC(1, 2, QStringLiteral("A3*2"));
  book().SetSelection(1, 1, 1, 2);
  view.EditCopy();
  EXPECT_TRUE(other.CanEditPaste());
  other.book()->SetSelection(5, 3, 5, 3);
  other.EditPaste();
  EXPECT_EQ(other.book()->TextRC(5, 3), QStringLiteral("Итого"));
  // B1 lands in D5, four rows down and two columns right, and the relative reference moves with
  // it: A3 becomes C7.
  EXPECT_EQ(other.book()->FormulaRC(5, 4), QStringLiteral("C7*2"));
  // something else on the clipboard is not our cells
  QGuiApplication::clipboard()->setText(QStringLiteral("чужой текст"));
  EXPECT_FALSE(other.CanEditPaste());
}

TEST_F(SheetViewTest, AnImageOnTheClipboardBecomesAPicture) {
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(img);
  ASSERT_TRUE(view.CanEditPaste());
  book().SetActiveCell(3, 2);
  view.EditPaste();
  const int id = book().ObjFirstID();
  // ObjFirstID gives 0 when the sheet has no objects.
  ASSERT_NE(id, 0);
  double x1, y1, x2, y2;
  ASSERT_TRUE(book().ObjGetPos(id, x1, y1, x2, y2));
  // Object positions are counted in columns and rows with fractions, so a picture pasted at row 3,
  // column 2 starts at x = 2, y = 3.
  EXPECT_DOUBLE_EQ(x1, 2);
  EXPECT_DOUBLE_EQ(y1, 3);
  EXPECT_GT(y2, 4);  // 20 pixels: more than one row of 17
  EXPECT_LT(x2, 3);  // 40 pixels: within one column
  // The picture is kept as an encoded image file, which must be readable again.
  EXPECT_FALSE(QImage::fromData(book().ObjPicture(id)->data).isNull());
}

TEST_F(SheetViewTest, ACutPlaceholderGivesWayToTheImagePutOnTheClipboardAfter) {
  // the placeholder picture is cut, the clipboard emptied, a new image put there
  const int placeholder = book().ObjCreatePicture(9, 99, 21, 104, QByteArray("old"), QStringLiteral("png"));
  // EditCut takes the selected object, so the placeholder has to be selected first.
  book().ObjSelect(placeholder);
  view.EditCut();
  EXPECT_EQ(book().ObjFirstID(), 0);
  QGuiApplication::clipboard()->clear();
  QImage img(30, 30, QImage::Format_RGB32);
  img.fill(Qt::black);
  QGuiApplication::clipboard()->setImage(img);
  ASSERT_TRUE(view.CanEditPaste());
  view.EditPaste();
  const int id = book().ObjFirstID();
  ASSERT_NE(id, 0);
  // The bytes must come from the new image, not from the placeholder that was cut.
  EXPECT_NE(book().ObjPicture(id)->data, QByteArray("old"));
  ASSERT_TRUE(book().ObjSetPos(id, 9, 99, 21, 104));
}

TEST_F(SheetViewTest, TabsAndEditBarFollowTheWorkbook) {
  book().InsertSheets(2, 1);
  book().SetSheetName(2, QStringLiteral("Дети"));
  book().SetFormulaRC(1, 1, QStringLiteral("2+3"));
  book().SetShowEditBar(true);
  // Runs the waiting events, so that widget updates queued by the changes above are done before
  // the widgets are checked.
  QCoreApplication::processEvents();
  auto *tabs = view.findChild<QTabBar *>(QStringLiteral("SheetTabs"));
  auto *bar = view.findChild<QLineEdit *>(QStringLiteral("EditBarText"));
  ASSERT_TRUE(tabs && bar);
  ASSERT_EQ(tabs->count(), 2);
  // Tabs count from 0 and sheets from 1, so tab 1 is sheet 2.
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Дети"));
  // The formula is set without "=", but the edit bar shows it with one.
  EXPECT_EQ(bar->text(), QStringLiteral("=2+3"));
  tabs->setCurrentIndex(1);
  EXPECT_EQ(book().Sheet(), 2);
  book().SetShowTabs(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tabs->isVisible());
}

TEST_F(SheetViewTest, WhatIsDrawn) {
  book().SetSelection(2, 2, 2, 2);
  book().SetPattern(1, 0x0000FF, 0xFFFFFF);  // red in BGR
  book().SetTextRC(4, 1, QStringLiteral("0"));
  book().SetNumberRC(4, 1, 0);
  // Moves the active cell away, so that its marking cannot change the pixels looked at in B2 and
  // A4.
  book().SetActiveCell(8, 8);
  QImage shot = view.grab().toImage();
  const QPoint at = view.CellScreenRect(2, 2).center();
  EXPECT_EQ(QColor(shot.pixel(at)), QColor(Qt::red));
  // a zero is drawn only while zero values are shown
  auto inked = [&](const QRect &r) {
    // A new picture is taken at each call, so changes made between two calls are seen. The two
    // outer pixels on each side are left out, so that lines along the cell's edge do not count as
    // ink.
    QImage s = view.grab().toImage();
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
      for (int x = r.left() + 2; x < r.right() - 1; ++x)
        if (qGray(s.pixel(x, y)) < 100) return true;
    return false;
  };
  EXPECT_TRUE(inked(view.CellScreenRect(4, 1)));
  book().SetShowZeroValues(false);
  EXPECT_FALSE(inked(view.CellScreenRect(4, 1)));
}

TEST_F(SheetViewTest, FittingAndWidths) {
  const int plain = SheetView::RangeWidthPixels(book(), 1, 1, 1);
  const SheetLayout l(book(), 1);
  // One column of default width is nine digit widths, rounded, plus 5 pixels.
  EXPECT_EQ(plain, int(std::lround(l.digitWidth() * 9)) + 5);
  book().SetTextRC(1, 1, QStringLiteral("Очень длинное название отделения поликлиники"));
  const int text = SheetView::TextWidthPixels(book(), 1, 1, 1);
  EXPECT_GT(text, plain);
  book().SetSelection(1, 1, 1, 1);
  view.FitColWidths();
  const int fitted = SheetView::RangeWidthPixels(book(), 1, 1, 1);
  // Fitting must leave room for the whole text, but at most 12 pixels more than it needs.
  EXPECT_GE(fitted, text);
  EXPECT_LE(fitted, text + 12);

  book().SetSelection(2, 1, 2, 1);
  book().SetFont(QString(), 24, false, false, false, false, 0, false, false);
  book().SetTextRC(2, 1, QStringLiteral("Крупно"));
  book().SetSelection(2, 1, 2, 1);
  view.FitRowHeights();
  EXPECT_GT(book().RowHeight(2), book().DefaultRowHeight());
}

}  // namespace
