/*
 * Drives the kit's key, focus and entry helpers on real Qt widgets and checks where the focus
 * lands and which callbacks run. Each test gets a fresh dialog with three line edits and a save
 * button, hangs hooks on some of them, then sends key clicks or hand-made focus events. The
 * callbacks write into locals of the test, which the expectations read afterwards. Results that
 * ask for the focus need the dialog shown and active, which the fixture sees to before the test
 * body starts.
 */
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kit = platform::ui::kit;

namespace {

class KitWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        for (QLineEdit **e : {&a, &b, &c}) {
            *e = new QLineEdit(&window);
            layout->addWidget(*e);
        }
        save = kit::button(&window, "btnSave", QStringLiteral("Сохранить"));
        layout->addWidget(save);
        window.show();
        // Qt reports hasFocus() as true only inside the active window; without this call
        // setFocus() would just be remembered and the focus expectations would fail.
        QApplication::setActiveWindow(&window);
    }

    void enter(QWidget *from)
    {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
    }

    QDialog window;
    QLineEdit *a = nullptr, *b = nullptr, *c = nullptr;
    QPushButton *save = nullptr;
};

TEST_F(KitWidgets, EnterWalksTheOrderWhileItIsActiveAndStaysBeforeATargetThatCannotTakeTheFocus)
{
    bool active = true;
    bool saveAllowed = false;
    kit::EnterOrder order(&window);
    // The path is built in two ways: chain gives a to b, the steps add b to c and c to save. The
    // last target hangs on a condition asked again on Enter, so flipping saveAllowed later takes
    // effect without rebuilding the order.
    order.chain({a, b}).step(b, c).step(c, kit::when([&] { return saveAllowed; }, save));
    order.setActive([&] { return active; });

    enter(a);
    EXPECT_TRUE(b->hasFocus());
    enter(b);
    EXPECT_TRUE(c->hasFocus());
    enter(c);
    EXPECT_TRUE(c->hasFocus()) << "the save button is not offered yet";
    saveAllowed = true;
    save->setEnabled(false);
    enter(c);
    EXPECT_TRUE(c->hasFocus()) << "a disabled button takes no focus";
    save->setEnabled(true);
    enter(c);
    EXPECT_TRUE(save->hasFocus());

    // Inactive, Enter reaches the window: the dialog's default handling
    // would close it; here the focus simply stays.
    active = false;
    int returns = 0;
    // The line edit emits this from its own key handling, so a count of 1 shows that the key was
    // let through and not swallowed.
    QObject::connect(a, &QLineEdit::returnPressed, [&] { ++returns; });
    enter(a);
    EXPECT_TRUE(a->hasFocus());
    EXPECT_EQ(returns, 1);
}

TEST_F(KitWidgets, CodedFieldPicksOnF3AndDoubleClickAndChecksOnEnterAndOnLeaving)
{
    auto *name = new QLabel(&window);
    auto *field = new kit::CodedField(a, name);
    int picks = 0, checks = 0;
    bool accepted = false;
    field->Pick = [&] { ++picks; };
    field->Check = [&] {
        ++checks;
        EXPECT_TRUE(kit::CodedField::Busy());
        name->setText(accepted ? QStringLiteral("Найдено") : QString());
        return accepted;
    };
    field->Next = [&] { return b; };

    a->setFocus();
    QTest::keyClick(a, Qt::Key_F3);
    QTest::mouseDClick(a, Qt::LeftButton);
    EXPECT_EQ(picks, 2);
    EXPECT_FALSE(kit::CodedField::Busy());

    // Enter: a refused code stays, an accepted one moves on (checked once).
    enter(a);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(a->hasFocus());
    accepted = true;
    // Moving on to b also takes the focus out of a, yet the count goes from 1 to 2 and not to 3:
    // leaving after an accepted Enter must not check again.
    enter(a);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(name->text(), QStringLiteral("Найдено"));

    // Leaving with a refused code brings the focus back.
    accepted = false;
    a->setFocus();
    c->setFocus();
    EXPECT_EQ(checks, 3);
    // Lets queued events run first, so the test also holds when the focus is brought back from the
    // event loop and not inside setFocus().
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_TRUE(a->hasFocus());

    // A box or picker coming up is no leaving.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // Sent by hand, the event reaches the handlers while a really keeps the focus, so just the
    // reason is under test.
    QApplication::sendEvent(a, &away);
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(a, &popup);
    EXPECT_EQ(checks, 3);
}

TEST_F(KitWidgets, FirstTypedLetterIsACapitalAndTheRestIsLeftAsTyped)
{
    kit::capitalizeFirstLetter(a);
    platform::ui::testkit::typeText(a, QStringLiteral("иванов-петров"));
    EXPECT_EQ(a->text(), QStringLiteral("Иванов-петров"));
    b->setText(QStringLiteral("и"));
    EXPECT_EQ(b->text(), QStringLiteral("и")) << "only what the user edits";
}

TEST_F(KitWidgets, EnterInATreeOpensANodeWithChildrenElseRunsTheLeafAction)
{
    // On the stack with a parent: it is destroyed before the window and takes itself off the
    // window's children, so nothing is deleted twice.
    QTreeWidget tree(&window);
    auto *node = new QTreeWidgetItem(&tree, {QStringLiteral("Раздел")});
    auto *leaf = new QTreeWidgetItem(node, {QStringLiteral("Лист")});
    int leaves = 0;
    kit::expandOnEnter(&tree, [&] { ++leaves; });
    tree.show();
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Return); // no current node: nothing
    EXPECT_EQ(leaves, 0);
    tree.setCurrentItem(node);
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_EQ(leaves, 0);
    tree.setCurrentItem(leaf);
    QTest::keyClick(&tree, Qt::Key_Enter);
    EXPECT_EQ(leaves, 1);
}

TEST_F(KitWidgets, FieldHooksAddUpAndIgnoreAnotherWindowOrAPopUpComingUp)
{
    QStringList ran;
    kit::onFieldEntered(a, [&] { ran << QStringLiteral("in"); });
    kit::onFieldLeft(a, [&] { ran << QStringLiteral("out 1"); });
    kit::onFieldLeft(a, [&] { ran << QStringLiteral("out 2"); });
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent in(QEvent::FocusIn, reason), out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(a, &in);
        QCoreApplication::sendEvent(a, &out);
    }
    EXPECT_TRUE(ran.isEmpty());
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason), out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(a, &in);
    QCoreApplication::sendEvent(a, &out);
    // Both leaving hooks run, in the order they were added. Qt calls event filters newest first,
    // so hooks built as separate filters would give "out 2" before "out 1".
    EXPECT_EQ(ran, (QStringList{QStringLiteral("in"), QStringLiteral("out 1"), QStringLiteral("out 2")}));
}

TEST_F(KitWidgets, EntryPanelNamesItsWidgetsAndStartsHidden)
{
    const kit::EntryPanel panel = kit::entryPanel(&window, "pnlEdit", "btnSave2", nullptr);
    QLineEdit *kod = panel.addEdit("edKod", QStringLiteral("Код"), 9);
    panel.finish();
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("pnlEdit")), panel.panel);
    EXPECT_TRUE(panel.panel->isHidden());
    EXPECT_EQ(kod->objectName(), QStringLiteral("edKod"));
    EXPECT_EQ(kod->maxLength(), 9);
    EXPECT_EQ(panel.save->objectName(), QStringLiteral("btnSave2"));
    EXPECT_EQ(panel.cancel->text(), QStringLiteral("Отменить"));
    // A push button in a dialog is auto-default unless told otherwise, and Enter in a field could
    // then press it.
    EXPECT_FALSE(panel.save->autoDefault());
    EXPECT_EQ(kod->nextInFocusChain(), panel.save) << "the buttons after the fields";
}

TEST_F(KitWidgets, PadKeysAreApartFromTheMainKeyboardsAndAnyKeyIsAskedFirst)
{
    QStringList ran;
    // The comma logs the call and then returns true, which means the key is used up; that is why
    // no plus lands in the text.
    kit::onPadKey(a, Qt::Key_Plus, [&] { return ran << QStringLiteral("pad"), true; });
    kit::onKey(a, Qt::Key_Plus, [&] { return ran << QStringLiteral("main"), true; });
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(a, Qt::Key_Plus);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("pad"), QStringLiteral("main")}));
    EXPECT_TRUE(a->text().isEmpty());

    // Declined, the key goes on to the other hooks and to the widget.
    ran.clear();
    kit::onAnyKey(b, [&](int key) {
        ran << QKeySequence(key).toString();
        return key == Qt::Key_X;
    });
    // Added after the any-key hook and also asked after it: Return is logged by both, first by its
    // name. X is used up by the first hook, so the text gets just y.
    kit::onEnter(b, [&] { return ran << QStringLiteral("enter"), true; });
    b->setFocus();
    QTest::keyClick(b, Qt::Key_X);
    QTest::keyClick(b, Qt::Key_Y);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Return"), QStringLiteral("enter")}));
    EXPECT_EQ(b->text(), QStringLiteral("y"));
}

TEST_F(KitWidgets, LeftByUserOnlyForTheUsersOwnMoveAndHiddenOnHiding)
{
    int left = 0;
    kit::onLeftByUser(a, [&] { ++left; });
    // Each reason with the calls expected. OtherFocusReason is what a plain setFocus() carries, so
    // a move made by the program counts 0, while Tab, Backtab, mouse and shortcut count 1.
    const std::pair<Qt::FocusReason, int> reasons[] = {
        {Qt::TabFocusReason, 1},    {Qt::BacktabFocusReason, 1},     {Qt::MouseFocusReason, 1},
        {Qt::ShortcutFocusReason, 1}, {Qt::OtherFocusReason, 0},     {Qt::ActiveWindowFocusReason, 0},
        {Qt::PopupFocusReason, 0}};
    for (const auto &[reason, runs] : reasons) {
        left = 0;
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(a, &out);
        EXPECT_EQ(left, runs) << reason;
    }

    int hidden = 0;
    kit::onHidden(c, [&] { ++hidden; });
    c->hide();
    EXPECT_EQ(hidden, 1);
    c->show();
    EXPECT_EQ(hidden, 1);
}

} // namespace
