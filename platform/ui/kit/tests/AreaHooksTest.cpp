/*
 * Exercises the hooks that watch a whole area of a window for keys, for focus leaving it and for
 * being shown or hidden. The fixture shows a dialog with a frame of two inputs and one edit
 * outside the frame. A test hooks the frame or the dialog, drives it with focus changes, key
 * clicks or hand-made events, and compares what the handlers recorded. The dialog has to be active
 * first, as focus moves count only in an active window.
 */
#include "platform/ui/kit/AreaHooks.h"
#include "platform/ui/kit/Keys.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kit = platform::ui::kit;

namespace {

// A window with a field (a frame holding an edit and a date box) and a
// plain edit outside it.
class AreaHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QWidget(&window);
        auto *inner = new QVBoxLayout(field);
        code = new QLineEdit(field);
        date = new QDateEdit(field);
        inner->addWidget(code);
        inner->addWidget(date);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without real focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Owns the widgets below as its children; they are destroyed with it and must not be deleted
    // separately.
    QDialog window;
    QWidget *field = nullptr;
    QLineEdit *code = nullptr, *other = nullptr;
    QDateEdit *date = nullptr;
};

TEST_F(AreaHooks, KeysGoFromTheInnermostAreaOutBeforeTheWidgetAndItsOwnHooks)
{
    QStringList asked;
    bool ownHook = false;
    // Would take X if asked; ownHook staying false shows that the area's hook came first and ended
    // the key's way.
    kit::onKey(code, Qt::Key_X, [&] { return ownHook = true; });
    // The field takes X; F5 goes on to the window's hook.
    kit::onKeyInArea(field, [&](QWidget *w, const QKeyEvent &key) {
        // The widget passed in is the one the key was sent to, not the hooked area, hence the
        // class name QLineEdit.
        asked << QStringLiteral("field %1 %2").arg(w->metaObject()->className()).arg(key.key());
        return key.key() == Qt::Key_X;
    });
    kit::onKeyInArea(&window, [&](QWidget *, const QKeyEvent &key) {
        asked << QStringLiteral("window %1").arg(key.key());
        if (key.key() != Qt::Key_F5)
            return false;
        // Moves the focus while the key is still being handled; the two entries expected in asked
        // show that F5 is not offered again afterwards.
        other->setFocus();
        return true;
    });
    code->setFocus();
    QTest::keyClick(code, Qt::Key_X);
    EXPECT_TRUE(code->text().isEmpty());
    EXPECT_FALSE(ownHook);
    EXPECT_EQ(asked, QStringList{QStringLiteral("field QLineEdit %1").arg(int(Qt::Key_X))});

    asked.clear();
    QTest::keyClick(code, Qt::Key_F5);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("field QLineEdit %1").arg(int(Qt::Key_F5)),
                                  QStringLiteral("window %1").arg(int(Qt::Key_F5))}));
    EXPECT_EQ(QApplication::focusWidget(), other);

    // A key no hook takes reaches the widget; another window's keys are
    // not the area's.
    asked.clear();
    QTest::keyClick(other, Qt::Key_Y);
    EXPECT_EQ(other->text(), QStringLiteral("y"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("window %1").arg(int(Qt::Key_Y))});
    // Has no parent, so it is a window of its own and neither area contains it.
    QLineEdit elsewhere;
    asked.clear();
    QTest::keyClick(&elsewhere, Qt::Key_X);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(elsewhere.text(), QStringLiteral("x"));
}

TEST_F(AreaHooks, AreaIsLeftOnlyForAWidgetOutsideItOfTheSameWindow)
{
    QList<QWidget *> left;
    kit::onAreaLeft(field, [&](QWidget *w) { left << w; });
    code->setFocus();
    date->setFocus();
    EXPECT_TRUE(left.isEmpty());
    other->setFocus();
    // The handler gets the widget that lost the focus, here date, not the one that received it.
    EXPECT_EQ(left, QList<QWidget *>{date});
    // Another window or a pop-up coming up is no leaving.
    left.clear();
    code->setFocus();
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        // Sent by hand so that only the reason differs from an ordinary leaving; code itself keeps
        // the focus.
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(code, &out);
    }
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(AreaHooks, ShownOrHiddenByItselfNotByItsWindow)
{
    int changes = 0;
    kit::onShownOrHidden(field, [&] { ++changes; });
    field->setVisible(false);
    field->setVisible(true);
    EXPECT_EQ(changes, 2);
    // Qt sends hide and show events to the children of a window too, so the hook has to tell these
    // from the field's own change; the count stays at 2.
    window.hide();
    window.show();
    EXPECT_EQ(changes, 2);
}

} // namespace
