// Keys pressed into a sheet view as the keyboard sends them (to the focused
// widget, shortcut check first), counting how often the open cell editor
// receives each press. A press that bounces between the editor and the grid
// is stopped at its second visit and counted, so a key handled more than
// once fails the test instead of overflowing the stack.
#pragma once

#include <QApplication>
#include <QHash>
#include <QPair>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <utility>

#include "platform/sheet/view/SheetView.h"

namespace platform::sheet::testing {

class CellKeys : public QObject {
public:
  explicit CellKeys(SheetView &view)
      : view_(&view), editor_(view.findChild<QLineEdit *>(QStringLiteral("CellEditor"))) {
    qApp->installEventFilter(this);
  }
  ~CellKeys() override { qApp->removeEventFilter(this); }

  // Presses and releases `key` (Shift first when `modifiers` hold it, as
  // QTest does); returns the most times the cell editor got one of these
  // presses: 0 when they went to the grid, 1 when the editor had each once.
  int press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) {
    seen_.clear();
    QTest::sendKeyEvent(QTest::Press, target(), Qt::Key(key), text, modifiers);
    int most = 0;
    for (const int n : std::as_const(seen_)) most = std::max(most, n);
    QTest::sendKeyEvent(QTest::Release, target(), Qt::Key(key), text, modifiers);
    return most;
  }
  // Shift alone, pressed and released.
  int shift() { return press(Qt::Key_Shift); }
  // Types `text` letter by letter, a capital with Shift; returns the most
  // times one press reached the editor.
  int type(const QString &text) {
    int most = 0;
    for (const QChar ch : text) {
      const int key = ch.isLetter() ? ch.toUpper().unicode() : ch.unicode();
      most = std::max(most, press(key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch)));
    }
    return most;
  }

protected:
  // Within one press() each key reaches the editor at most once; a second
  // arrival is the same press sent round again, stopped here.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || watched != editor_) return false;
    const auto *k = static_cast<QKeyEvent *>(event);
    return ++seen_[qMakePair(k->key(), int(k->modifiers()))] > 1;
  }

private:
  QWidget *target() const {
    if (QWidget *focused = QApplication::focusWidget()) return focused;
    return view_->findChild<QWidget *>(QStringLiteral("SheetGrid"));
  }

  QPointer<SheetView> view_;
  QPointer<QLineEdit> editor_;
  QHash<QPair<int, int>, int> seen_;
};

}  // namespace platform::sheet::testing
