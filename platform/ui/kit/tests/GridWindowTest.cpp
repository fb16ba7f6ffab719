/*
 * Tests the list window base and the kit's small helpers for code combos, hints, keys and dates.
 * The window tests build a PersonWindow over the fixture's PERSON dataset, trigger its actions,
 * close it or toggle its panel, and then compare the dataset's state, what is visible and the
 * messages recorded. Windows made in one test share that dataset, so one has to leave it browsing
 * before the next is built. The hint, key and date tests work on bare widgets without a dataset.
 */
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/GridWindow.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/tests/PersonRows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kit = platform::ui::kit;
using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

// A list window of the PERSON rows: a bar of commands, the list panel with
// its grid, a field after it.
class PersonWindow : public kit::GridWindow
{
public:
    explicit PersonWindow(ClientDataSet &rows) : GridWindow(rows, QStringLiteral("Ошибка в окне людей"))
    {
        auto *layout = new QVBoxLayout(this);
        bar = new QToolBar(this);
        layout->addWidget(bar);
        // A row gives the member that receives the action, its object name, text, keys and
        // handler. Then come two flags, on the bar (the default) and checkable, and last a
        // sentence for its errors in place of the window's. So acSave has keys but no button, and
        // acMark is checkable with no handler. The bar must exist before this call.
        addCommands(bar, {
            {&acAdd, "acAdd", QStringLiteral("Новый"), QKeySequence(QStringLiteral("Ctrl+A")), [this] { Rows().Append(); }},
            {&acFail, "acFail", QStringLiteral("Сломать"), QKeySequence(), [this] { fail(); }},
            {&acSave, "acSave", QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F7), [this] { fail(); }, false, false,
             QStringLiteral("Ошибка при сохранении")},
            {&acMark, "acMark", QStringLiteral("Отметка"), QKeySequence(), {}, false, true},
        });
        panel = new QWidget(this);
        auto *inner = new QVBoxLayout(panel);
        grid = kit::dataGrid(panel, "Grid", &rows, {{QStringLiteral("NAME"), QStringLiteral("Фамилия"), 120}});
        inner->addWidget(grid);
        // Starts hidden, so the first ToggleList shows it.
        panel->setVisible(false);
        layout->addWidget(panel);
        // Ties the panel to its grid, so both must be made before this call.
        HideOnLeaving(panel, grid);
        other = new QLineEdit(this);
        layout->addWidget(other);
    }

    // Only counts the calls, so a test can see that the base asked for an update.
    void UpdateActions() override { ++updates; }

    QToolBar *bar = nullptr;
    QAction *acAdd = nullptr, *acFail = nullptr, *acSave = nullptr, *acMark = nullptr;
    QWidget *panel = nullptr;
    platform::ui::DataGrid *grid = nullptr;
    QLineEdit *other = nullptr;
    int updates = 0;

private:
    // Throws out of the handler, as a lost connection would; the base has to catch it, since
    // trigger() is called in the tests with nothing around it.
    static void fail() { throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Нет связи")); }
};

class GridWindowTest : public PersonRows
{
protected:
    void showActive(QWidget &w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        // A failed ASSERT here leaves only this helper, not the test that called it; the test goes
        // on and fails at its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST_F(GridWindowTest, TheCommandsTableMakesNamedActionsOnTheBarAndShowsTheirErrors)
{
    PersonWindow w(ds);
    // Named, the hint as text and tool tip, the keys; only the bar's ones on it.
    ASSERT_TRUE(w.acAdd && w.acSave);
    EXPECT_EQ(w.acAdd->objectName(), QStringLiteral("acAdd"));
    EXPECT_EQ(w.acAdd->toolTip(), QStringLiteral("Новый"));
    EXPECT_EQ(w.acAdd->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(w.acSave->shortcut(), QKeySequence(Qt::Key_F7));
    // A Qt shortcut works only when its action belongs to some widget. acSave is not on the bar,
    // so F7 depends on the action being added to the window itself.
    EXPECT_TRUE(w.actions().contains(w.acSave));
    EXPECT_EQ(w.bar->actions(), (QList<QAction *>{w.acAdd, w.acFail}));
    EXPECT_TRUE(w.acMark->isCheckable());
    EXPECT_FALSE(w.acAdd->isCheckable());

    // A command's error is said under the window's sentence or its own, the
    // commands brought up to date, the window left usable.
    struct Case { QAction *action; QString sentence; };
    // acFail has no sentence of its own and falls back to the one given to the window's
    // constructor; acSave brings its own.
    for (const Case &c : {Case{w.acFail, QStringLiteral("Ошибка в окне людей")},
                          Case{w.acSave, QStringLiteral("Ошибка при сохранении")}}) {
        messages.clear();
        // Compared as a difference, because updates may already have run before the trigger.
        const int before = w.updates;
        c.action->trigger();
        const QStringList texts = messages.texts();
        // Fatal, because the checks below read the first text.
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts.at(0).startsWith(c.sentence)) << texts.at(0).toStdString();
        EXPECT_TRUE(texts.at(0).contains(QStringLiteral("Нет связи")));
        EXPECT_GT(w.updates, before);
    }
    // A command without a handler does nothing.
    messages.clear();
    w.acMark->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(GridWindowTest, ARowBeingAddedIsDroppedByClosingOrCancelling)
{
    // Both ways of closing must return to this count, which shows that the appended row is gone
    // and not merely left unposted.
    const int rows = ds.RecordCount();
    for (const bool byCancel : {false, true}) {
        // Lives for one round only, so the window is destroyed before the next one is built on the
        // same dataset.
        PersonWindow w(ds);
        w.show();
        w.acAdd->trigger();
        ASSERT_TRUE(w.Editing());
        if (byCancel)
            w.CancelAndClose();
        else
            w.close();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(ds.State(), DataSetState::Browse);
        EXPECT_EQ(ds.RecordCount(), rows);
    }
    // An edit is dropped too, the stored row left as it was.
    PersonWindow w(ds);
    w.show();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString(QStringLiteral("Другой"));
    w.close();
    // The cursor is still on the first row, so this reads the name back from the row that was
    // being edited.
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Иванов"));
}

TEST_F(GridWindowTest, TheListPanelTogglesAndHidesWhenItsGridIsLeft)
{
    PersonWindow w(ds);
    showActive(w);
    // The grid is the widget that gets the focus, and the text is what the user is told when there
    // are no rows to list.
    w.ToggleList(w.panel, w.grid, QStringLiteral("Нет людей!"));
    EXPECT_TRUE(w.panel->isVisible());
    EXPECT_TRUE(w.grid->hasFocus());
    EXPECT_EQ(w.grid->gridModel()->columnCount(), 1);

    // Leaving the grid for another field hides the panel.
    w.other->setFocus();
    // The panel goes away through HideOnLeaving alone; ToggleList is not called in between.
    EXPECT_FALSE(w.panel->isVisible());

    // Shown and hidden again by the command.
    w.ToggleList(w.panel, w.grid, QStringLiteral("Нет людей!"));
    ASSERT_TRUE(w.panel->isVisible());
    w.ToggleList(w.panel, w.grid, QStringLiteral("Нет людей!"));
    EXPECT_FALSE(w.panel->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty());

    // No rows: the plain message, the panel stays hidden.
    ds.Close();
    // No row meets this condition, so the dataset is open but empty. The panel is hidden at this
    // point, so the next toggle is an attempt to show it.
    ds.SetCommandText("select ID, NAME, KOD from PERSON where ID < 0");
    ds.Open();
    w.ToggleList(w.panel, w.grid, QStringLiteral("Нет людей!"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нет людей!")});
    EXPECT_FALSE(w.panel->isVisible());
}

TEST_F(GridWindowTest, ACodeComboShowsTheRowsCodeAndStoresTheChosenOne)
{
    QWidget parent;
    QComboBox *combo = kit::codeCombo(&parent, QStringLiteral("cbKod"), &ds, QStringLiteral("KOD"),
                                      {{10, QStringLiteral("Десять")}, {20, QStringLiteral("Двадцать")}});
    EXPECT_EQ(combo->objectName(), QStringLiteral("cbKod"));
    // Each row's code as it comes; a code not in the list shows nothing.
    struct Case { int id; int index; };
    // The list holds 10 at index 0 and 20 at index 1. Row 3 has neither code, so the combo goes to
    // -1 instead of keeping the choice of the row before.
    for (const Case &c : {Case{1, 0}, Case{2, 1}, Case{3, -1}}) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), c.id));
        EXPECT_EQ(combo->currentIndex(), c.index) << c.id;
    }
    // A choice on a browsed row edits it with the item's code.
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 1));
    // Index 1 carries code 20, and it is the code, not the index or the caption, that goes into
    // KOD.
    combo->setCurrentIndex(1);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.FieldValue(QStringLiteral("KOD")).toInt(), 20);
    // No choice stores no code.
    combo->setCurrentIndex(-1);
    // Null, so an emptied combo leaves neither a zero nor the 20 stored just before.
    EXPECT_TRUE(ds.FieldValue(QStringLiteral("KOD")).isNull());
    ds.Cancel();
    // Cancel brings back the row's code 10, and the combo follows the dataset to index 0 without
    // being set here.
    EXPECT_EQ(combo->currentIndex(), 0);

    // An empty dataset shows nothing and takes no choice.
    ds.Close();
    ds.SetCommandText("select ID, NAME, KOD from PERSON where ID < 0");
    ds.Open();
    EXPECT_EQ(combo->currentIndex(), -1);
    // With no row to hold the code, the choice must not start an edit or append a row.
    combo->setCurrentIndex(0);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
}

TEST(KitHint, TheHintIsAskedAsItIsAboutToShow)
{
    QLineEdit edit;
    int asked = 0;
    kit::onHint(&edit, [&] {
        ++asked;
        return QStringLiteral("Код %1").arg(edit.text());
    });
    // Set after the hook was installed: the text "Код 5" can only come from asking the function
    // when the event arrives.
    edit.setText(QStringLiteral("5"));
    // Sent by hand, so the test does not have to wait for the delay before a real tool tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&edit, &help);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(edit.toolTip(), QStringLiteral("Код 5"));
}

TEST(KitKeys, DeleteEmptiesADropDownAfterItsBeforeHook)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("первый"), QStringLiteral("второй")});
    combo.setCurrentIndex(1);
    // Neither a real index nor the -1 of an empty choice, so a hook that did not run would be
    // noticed.
    int seenIndex = -2;
    kit::clearOnDelete(&combo, [&] { seenIndex = combo.currentIndex(); });
    QTest::keyClick(&combo, Qt::Key_Delete);
    // The hook still saw the second item, so it ran before the choice was cleared and can use the
    // old value.
    EXPECT_EQ(seenIndex, 1);
    EXPECT_EQ(combo.currentIndex(), -1);
    // Without a hook the list empties all the same.
    QComboBox plain;
    plain.addItem(QStringLiteral("один"));
    kit::clearOnDelete(&plain);
    QTest::keyClick(&plain, Qt::Key_Delete);
    EXPECT_EQ(plain.currentIndex(), -1);
}

TEST(KitKeys, ABareKeyHookTakesTheKeyOnlyWithoutModifiers)
{
    QLineEdit edit;
    QStringList ran;
    kit::onKey(&edit, Qt::Key_Escape, [&] {
        ran << QStringLiteral("any");
        return true;
    });
    // Captured by reference below, so a case can switch the bare hook between taking and declining
    // the key.
    bool take = true;
    // Registered after the general hook, yet asked before it: a plain Escape that it takes leaves
    // only "bare" in the list. With Shift or Ctrl held it is passed over, and only "any" runs.
    kit::onBareKey(&edit, Qt::Key_Escape, [&] {
        ran << QStringLiteral("bare");
        return take;
    });
    struct Case { Qt::KeyboardModifiers modifiers; bool take; QStringList ran; };
    for (const Case &c : {Case{Qt::NoModifier, true, {QStringLiteral("bare")}},
                          Case{Qt::ShiftModifier, true, {QStringLiteral("any")}},
                          Case{Qt::ControlModifier, true, {QStringLiteral("any")}},
                          // Declined, the key goes on to the other hooks.
                          Case{Qt::NoModifier, false, {QStringLiteral("bare"), QStringLiteral("any")}}}) {
        ran.clear();
        take = c.take;
        // Each case sends one key press, so the list shows the full order in which the hooks were
        // asked.
        QTest::keyClick(&edit, Qt::Key_Escape, c.modifiers);
        EXPECT_EQ(ran, c.ran) << int(c.modifiers);
    }
}

TEST(KitDateText, DatesAsTheBoxesShowThem)
{
    struct Case { QVariant value; QString text; };
    // A null value and an invalid date both give empty text, and a date held as ISO text is
    // converted: "2024-12-31" becomes "31.12.2024".
    for (const Case &c : {Case{QVariant(QDate(2024, 3, 1)), QStringLiteral("01.03.2024")}, Case{QVariant(), QString()},
                          Case{QVariant(QDate()), QString()}, Case{QVariant(QStringLiteral("2024-12-31")), QStringLiteral("31.12.2024")}})
        EXPECT_EQ(kit::dateText(c.value), c.text) << c.value.toString().toStdString();
    // Made without a parent, so no widget owns it and the pointer here has to delete it.
    std::unique_ptr<QTimeEdit> time(kit::timeBox(nullptr, "dteTime"));
    EXPECT_EQ(time->objectName(), QStringLiteral("dteTime"));
    EXPECT_EQ(time->displayFormat(), QStringLiteral("HH:mm"));
}

} // namespace
