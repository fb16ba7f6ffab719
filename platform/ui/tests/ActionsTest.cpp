/*
 * Checks who gets a key that both a window action and a focused text box want. One action is given
 * precedence and another is not, and counters on their triggered signals are compared with the
 * text left in the box.
 */
#include "platform/ui/Actions.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using platform::ui::addWindowAction;
using platform::ui::givePrecedence;

TEST(WindowActions, AKeyGivenPrecedenceRunsItsActionInAFocusedTextBox)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    int exits = 0, copies = 0;
    QAction *exit = addWindowAction(&window, "acExit", QStringLiteral("Выход"), QKeySequence(QStringLiteral("Ctrl+X")));
    QAction *copy = addWindowAction(&window, "acCopy", QStringLiteral("Копия"), QKeySequence(QStringLiteral("Ctrl+C")));
    QObject::connect(exit, &QAction::triggered, &window, [&exits] { ++exits; });
    QObject::connect(copy, &QAction::triggered, &window, [&copies] { ++copies; });
    givePrecedence(exit, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->setText(QStringLiteral("Иванов"));

    // With the whole text selected, a cut by the box would empty it, so unchanged text shows that
    // the key never got there.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("Иванов")) << "the box cut instead";

    // Keys without precedence stay the box's own.
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    // QLineEdit claims its standard editing keys before shortcuts are matched, so the copy action
    // stays silent.
    EXPECT_EQ(copies, 0);

    // A disabled action leaves the keys to the box.
    exit->setEnabled(false);
    // Selected again so that the box's own cut has something to remove; the counter stays at 1 and
    // the text goes.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(edit->text().isEmpty());
}
