/*
 * Checks how the focus enters and leaves the pages of a tab widget, and that look-only controls
 * keep their value. The fixture sets two pages of two line edits between an outer field above and
 * one below, so the focus can come in from either side or be caught straying out. Its focus moves
 * name their reason, since the outcome of tabbing in depends on it, and let events run before the
 * result is asked. The look-only test builds its own dialog and sends clicks, keys and a wheel
 * turn.
 */
#include "platform/ui/kit/LookOnly.h"
#include "platform/ui/kit/TabPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kit = platform::ui::kit;

namespace {

// Counts the times the focus came into a widget.
struct FocusCount : QObject
{
    explicit FocusCount(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            ++count;
        // False lets the event go on, so counting does not change what is counted.
        return false;
    }
    int count = 0;
};

class TabPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        tabs = new QTabWidget(&window);
        after = new QLineEdit(&window);
        for (QWidget **page : {&first, &second}) {
            *page = new QWidget;
            auto *inner = new QVBoxLayout(*page);
            for (int i = 0; i < 2; ++i)
                inner->addWidget(new QLineEdit(*page));
            // The page is made without a parent; addTab takes it over, and it then dies with the
            // tab widget.
            tabs->addTab(*page, QStringLiteral("page"));
        }
        layout->addWidget(before);
        layout->addWidget(tabs);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Relies on findChildren listing the fields in the order SetUp made them; i has to be 0 or 1.
    QLineEdit *field(QWidget *page, int i) const { return page->findChildren<QLineEdit *>().at(i); }

    void focus(QWidget *w, Qt::FocusReason reason)
    {
        w->setFocus(reason);
        QApplication::processEvents();
    }

    QDialog window;
    QLineEdit *before = nullptr;
    QTabWidget *tabs = nullptr;
    QLineEdit *after = nullptr;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
};

TEST_F(TabPages, TabbingIntoThePageFromOutsideStartsAtItsFirstField)
{
    QLineEdit *start = field(first, 0);
    QLineEdit *other = field(first, 1);
    kit::tabbingInStartsAt(first, start);
    const struct
    {
        const char *name;
        QWidget *from;
        Qt::FocusReason reason;
        QWidget *ends;
    } cases[] = {
        {"Tab from before the page", before, Qt::TabFocusReason, start},
        {"Shift+Tab from after it", after, Qt::BacktabFocusReason, start},
        {"Tab inside the page", start, Qt::TabFocusReason, other},
        {"a click from outside", before, Qt::MouseFocusReason, other},
        {"the program's own move", after, Qt::OtherFocusReason, other},
    };
    // Where the window put the focus as it came up was before the hook.
    focus(after, Qt::OtherFocusReason);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        focus(c.from, Qt::OtherFocusReason);
        // The move aims at the second field whatever the case. Tab from before is turned to start,
        // while the program's own move from after stays at other, so the hook must weigh both the
        // reason and where the focus came from.
        focus(other, c.reason);
        EXPECT_TRUE(c.ends->hasFocus());
    }
}

TEST_F(TabPages, APageGoingOutOfViewPassesTheFocusThroughTheTabBarOnly)
{
    kit::focusToTabBarOnPageChange(tabs);
    focus(field(first, 1), Qt::OtherFocusReason);
    // Counting starts once the focus is in the page, so just the page change is measured. The
    // final focus alone would not show a short detour through another field.
    FocusCount beforeIn(before), afterIn(after);
    tabs->setCurrentWidget(second);
    QApplication::processEvents();
    EXPECT_EQ(beforeIn.count + afterIn.count, 0) << "the focus went through the window's other fields";
    const QWidget *now = QApplication::focusWidget();
    EXPECT_TRUE(now == tabs->tabBar() || second->isAncestorOf(now));

    // The focus outside the pages stays where it is.
    focus(before, Qt::OtherFocusReason);
    tabs->setCurrentWidget(first);
    EXPECT_TRUE(before->hasFocus());
}

TEST(LookOnly, NoClickWheelOrKeyChangesTheControlButTheMovingKeysPass)
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QCheckBox(QStringLiteral("box"), &window);
    auto *list = new QComboBox(&window);
    list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The middle entry leaves room both ways. Unhindered, Down, Up, End and C would take the index
    // from 1 to 2, 1, 2 and 2, so ending at 1 shows the keys were held back.
    list->setCurrentIndex(1);
    auto *text = new QLineEdit(QStringLiteral("text"), &window);
    auto *next = new QLineEdit(&window);
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(list), static_cast<QWidget *>(text), static_cast<QWidget *>(next)})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(list), static_cast<QWidget *>(text)})
        kit::lookOnly(w);

    QTest::mouseClick(box, Qt::LeftButton);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    list->setFocus();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_C})
        QTest::keyClick(list, key);
    QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_TRUE(text->isReadOnly());
    QTest::keyClick(text, Qt::Key_X);
    EXPECT_EQ(text->text(), QStringLiteral("text"));

    // Tab still moves on.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    // This control is look-only too and still takes the focus.
    EXPECT_TRUE(text->hasFocus());
}

} // namespace
