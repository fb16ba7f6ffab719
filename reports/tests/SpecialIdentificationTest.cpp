// Special identification and control conditions: numbering, free codes and
// their removal over a table of three sheets, the dialogs' readings of what
// was stored, the condition dialog's refusals, and both commands reached
// from the report-table window.
#include "reports/SpecialIdentification.h"
#include "reports/TTableF1FM.h"
#include "reports/TfmControl.h"
#include "reports/TfmSpecial.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/testkit/TestKit.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/tests/ReportsFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Three table sheets (N = 5), a head ending at row 100, body rows 101-103
// named in the side column, head texts in columns 2 to 5.
void makeTable(Workbook &book)
{
    // The side column count is set before the table is built because the layout depends on it.
    // With 2 side columns the body starts at column 3, which is why later tests treat column 2 as
    // lying outside the body.
    SideColumnCount = 2;
    InitNewTable(book);
    // Each insertion adds one table sheet, so the table ends with sheets 1 to 3 as instances and
    // sheets 4 and 5 as service sheets, five in all.
    InsertSheet(book);
    InsertSheet(book);
    // The layout text has to be in A1 of sheet 1 before ReadLayout runs, since the head row number
    // asserted next comes from that reading.
    book.SetTextSRC(1, 1, 1, LayoutText(1, 1));
    // A failed ASSERT leaves just this helper. Under SetUp the framework then skips the test body,
    // but when the helper runs inside a template builder the calling test carries on.
    ASSERT_TRUE(ReadLayout(book));
    ASSERT_EQ(LastHeadRow, 100);
    for (int s : Instances(book)) {
        for (int r = 101; r <= 103; ++r)
            book.SetTextSRC(s, r, 2, QStringLiteral("строка %1").arg(r));
        for (int c = 2; c <= 5; ++c)
            book.SetTextSRC(s, 100, c, QStringLiteral("графа %1").arg(c));
    }
    // Sheet 1 is made current and selected alone, so that the later checks on the current sheet
    // and on the released sheet group start from a known state.
    book.SetSheet(1);
    SelectCurrentOnly(book);
}

// Every test here gets a freshly built workbook that is not attached to a window. Messages are
// collected by the base class, so refusals can be compared as text.
class SpecialIdentificationTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        makeTable(book);
        ASSERT_EQ(book.NumSheets(), 5);
        ASSERT_EQ(book.LastRow(), 103);
        ASSERT_EQ(book.LastCol(), 5);
    }
    // Sets the global current cell that the dialogs read, without moving the workbook's selection.
    // Tests that open a dialog call it first, while ApplySpecialIdentification takes its cell as
    // arguments.
    void at(int row, int col)
    {
        CurrentRow = row;
        CurrentCol = col;
    }
    Workbook book;
};

} // namespace

// Follows one numbering through storing, display in the dialog and removal. The call names row
// 102, yet the whole column is numbered from the first body row: step 5 gives 5, 10 and 15 in rows
// 101 to 103.
TEST_F(SpecialIdentificationTest, NumberingABodyColumnReachesEveryTableSheetAndIsReadBack)
{
    at(102, 3);
    ASSERT_TRUE(ApplySpecialIdentification(book, 102, 3, {SpecialKind::Numbering, 5}));
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(book.TextSRC(s, 101, 3), QStringLiteral("5"));
        EXPECT_EQ(book.TextSRC(s, 102, 3), QStringLiteral("10"));
        EXPECT_EQ(book.TextSRC(s, 103, 3), QStringLiteral("15"));
        EXPECT_EQ(book.CellFormatSRC(s, 102, 3).alignH, 4);
        EXPECT_EQ(book.CellFormatSRC(s, 102, 3).alignV, 3);
    }
    // The service sheets must not receive the numbers, so the group written to has to stop at the
    // last instance.
    for (int s = 4; s <= 5; ++s)
        EXPECT_TRUE(book.TextSRC(s, 101, 3).isEmpty()) << s;
    // The column's code sits in row 1 of sheet 5, under the same column number. A numbering is
    // stored as 10 plus its step, so step 5 becomes 15, and 0 means no identification.
    EXPECT_EQ(book.NumberSRC(5, 1, 3), 15);
    // The group is released and the selection back on the body's first cell.
    EXPECT_FALSE(book.SheetSelected(2));
    EXPECT_EQ(book.Sheet(), 1);
    EXPECT_EQ(book.Selection(), QStringLiteral("$C$101"));

    TfmSpecial dialog;
    dialog.Book = &book;
    // The dialog is never shown, so its activation handler is called by hand. It finds the stored
    // code through the global current cell and turns 15 back into the numbering choice with step
    // 5.
    dialog.FormActivate();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Специальная идентификация графы"));
    EXPECT_TRUE(dialog.rbNumber->isChecked());
    EXPECT_EQ(dialog.SpEdit->value(), 5);
    EXPECT_TRUE(dialog.SpEdit->isEnabled());

    // "Убрать" clears the numbers on every table sheet.
    dialog.btCancelClick();
    EXPECT_EQ(book.NumberSRC(5, 1, 3), 0);
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(book.TextSRC(s, 102, 3).isEmpty()) << s;
    // Activating the same dialog object again must also reset what the first activation had set:
    // with code 0 neither choice stays checked and the step box is disabled.
    dialog.FormActivate();
    EXPECT_FALSE(dialog.rbNumber->isChecked());
    EXPECT_FALSE(dialog.rbFree->isChecked());
    EXPECT_FALSE(dialog.SpEdit->isEnabled());
}

// Whether removal touches the cells is decided by the code stored before the call. The same empty
// choice is applied twice here, first over code 0 and then over code 1, with opposite results.
TEST_F(SpecialIdentificationTest, RemovingClearsOnlyWhatAnIdentificationWrote)
{
    for (int s = 1; s <= 3; ++s)
        book.SetTextSRC(s, 102, 4, QStringLiteral("7"));
    // Stored as 0: the cells are the user's.
    ASSERT_TRUE(ApplySpecialIdentification(book, 101, 4, {}));
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(book.TextSRC(s, 102, 4), QStringLiteral("7")) << s;

    // A free code leaves the cells to the user; removing it clears them.
    ASSERT_TRUE(ApplySpecialIdentification(book, 101, 4, {SpecialKind::FreeCode, 1}));
    EXPECT_EQ(book.NumberSRC(5, 1, 4), 1);
    EXPECT_EQ(book.TextSRC(2, 102, 4), QStringLiteral("7"));
    EXPECT_EQ(SpecialChoiceOf(SpecialCode(book, 101, 4)).kind, SpecialKind::FreeCode);
    ASSERT_TRUE(ApplySpecialIdentification(book, 101, 4, {}));
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(book.TextSRC(s, 102, 4).isEmpty()) << s;
}

// A head row keeps its code separately from the columns it crosses. The test checks the numbering
// first, then sets conflicting row and column codes to show which one governs removal.
TEST_F(SpecialIdentificationTest, HeadRowNumberingCountsFromTheSideColumnAndUsesTheRowsOwnCode)
{
    at(100, 3);
    ASSERT_TRUE(ApplySpecialIdentification(book, 100, 3, {SpecialKind::Numbering, 1}));
    // Numbers replace the head texts and start at the first named side column, so column c
    // receives c - 1: column 2 gets 1 and column 5 gets 4.
    for (int s = 1; s <= 3; ++s)
        for (int c = 2; c <= 5; ++c)
            EXPECT_EQ(book.TextSRC(s, 100, c), QString::number(c - 1)) << s << " " << c;
    // The row's code goes to column 1 of sheet 5, in the row itself, as 10 + 1 = 11. Row 1 holds
    // the column codes and must stay untouched.
    EXPECT_EQ(book.NumberSRC(5, 100, 1), 11);
    EXPECT_EQ(book.NumberSRC(5, 1, 3), 0);
    EXPECT_EQ(book.CellFormatSRC(2, 100, 4).alignH, 3);
    EXPECT_EQ(book.Selection(), QStringLiteral("$B$100"));

    TfmSpecial dialog;
    dialog.Book = &book;
    // The current row, 100, now lies in the head, so the same dialog switches to its row caption
    // and reads the step from the row's code rather than the column's.
    dialog.FormActivate();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Специальная идентификация строки шапки"));
    EXPECT_TRUE(dialog.rbNumber->isChecked());
    EXPECT_EQ(dialog.SpEdit->value(), 1);

    // The column's own code does not count for the row: a row stored as 0
    // keeps its cells even under a numbered column.
    book.SetNumberSRC(5, 100, 1, 0);
    book.SetNumberSRC(5, 1, 3, 15);
    ASSERT_TRUE(ApplySpecialIdentification(book, 100, 3, {}));
    EXPECT_EQ(book.TextSRC(2, 100, 4), QStringLiteral("3"));
    EXPECT_EQ(book.NumberSRC(5, 1, 3), 15);

    // With the row's code restored, the identical call clears the cells and zeroes that code, yet
    // leaves the column's 15 alone.
    book.SetNumberSRC(5, 100, 1, 11);
    ASSERT_TRUE(ApplySpecialIdentification(book, 100, 3, {}));
    EXPECT_TRUE(book.TextSRC(2, 100, 4).isEmpty());
    EXPECT_EQ(book.NumberSRC(5, 100, 1), 0);
    EXPECT_EQ(book.NumberSRC(5, 1, 3), 15);
}

// Row 95 lies above the head, and column 2 of a body row is a side column. Comparing the
// serialized workbook covers the service sheets as well as the visible cells, so a code stored
// before the refusal would be noticed.
TEST_F(SpecialIdentificationTest, ACellOutsideHeadAndBodyChangesNothing)
{
    const QByteArray before = book.WriteToBlob();
    EXPECT_FALSE(ApplySpecialIdentification(book, 95, 3, {SpecialKind::Numbering, 2}));
    EXPECT_FALSE(ApplySpecialIdentification(book, 102, 2, {SpecialKind::Numbering, 2}));
    EXPECT_EQ(book.WriteToBlob(), before);
}

// The order of checks matters: the message text is examined first, then the rule. Both inputs
// start out bad, and a single message about the text shows that checking stops at the first
// failure.
TEST_F(SpecialIdentificationTest, ConditionDialogRefusesBeforeStoring)
{
    at(101, 3);
    book.SetSelection(101, 3, 101, 3);
    ControlConditionMode = 2;
    TfmControl dialog(book);
    // The dialog is really shown because the test later asks which field has the focus and whether
    // the window stayed open.
    dialog.show();

    // A blank message is refused before the rule is tried.
    dialog.edCondition->setText(QStringLiteral("C101>("));
    dialog.edText->setText(QStringLiteral("   "));
    dialog.bOKClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан текст сообщения об ошибке!")});
    messages.clear();

    dialog.edText->setText(QStringLiteral("Графа 3 не меньше нуля"));
    // Focus is put on the message field first; otherwise finding it on the condition field
    // afterwards would not prove that the refusal moved it there.
    dialog.edText->setFocus();
    dialog.bOKClick();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Условие задано неверно"));
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(dialog.focusWidget(), dialog.edCondition);
    EXPECT_TRUE(dialog.isVisible());
    // Row 122 is the last head row, 100, plus 22, where an accepted column condition would be
    // kept. A refusal leaves it empty and keeps the mode at 2, so the user can correct the text
    // and press OK again.
    EXPECT_TRUE(book.TextSRC(5, 122, 3).isEmpty());
    EXPECT_TRUE(book.ValidationRuleRC(101, 3).isEmpty());
    EXPECT_EQ(ControlConditionMode, 2);
}

// Mode 2 stores per column on sheet 5 and mode 1 per row on sheet 4. In both, the message lies
// next to its condition, and success resets the global mode to 0.
TEST_F(SpecialIdentificationTest, ConditionsLandOnTheirServiceSheetsAndLeaveNoRule)
{
    book.SetSelection(101, 3, 101, 3);
    ControlConditionMode = 2;
    EXPECT_EQ(StoreControlCondition(book, 2, 101, 3, QStringLiteral("C101>=0"), QStringLiteral("Отрицательное")),
              ConditionResult::Stored);
    EXPECT_EQ(book.TextSRC(5, LastHeadRow + 22, 3), QStringLiteral("C101>=0"));
    EXPECT_EQ(book.TextSRC(5, LastHeadRow + 23, 3), QStringLiteral("Отрицательное"));
    // The condition is kept as text on the service sheet, and the cell itself must end up without
    // a validation rule.
    EXPECT_TRUE(book.ValidationRuleRC(101, 3).isEmpty());
    EXPECT_EQ(ControlConditionMode, 0);

    ControlConditionMode = 1;
    book.SetSelection(102, 3, 102, 3);
    EXPECT_EQ(StoreControlCondition(book, 1, 102, 3, QStringLiteral("C102<=D102"), QStringLiteral("Больше")),
              ConditionResult::Stored);
    // For a row condition the offset is applied to columns: 2 side columns + 22 gives column 24
    // for the condition and 25 for the message, both in the cell's own row.
    EXPECT_EQ(book.TextSRC(4, 102, SideColumnCount + 22), QStringLiteral("C102<=D102"));
    EXPECT_EQ(book.TextSRC(4, 102, SideColumnCount + 23), QStringLiteral("Больше"));
    EXPECT_TRUE(book.ValidationRuleRC(102, 3).isEmpty());
    EXPECT_EQ(ControlConditionMode, 0);

    // Reading back ignores the coordinate that does not matter for the mode. Column 7 is past the
    // table's last column and row 140 past its last row, yet the row and column lookups still find
    // their texts.
    const ControlCondition row = StoredControlCondition(book, 1, 102, 7);
    EXPECT_EQ(row.condition, QStringLiteral("C102<=D102"));
    EXPECT_EQ(StoredControlCondition(book, 2, 140, 3).message, QStringLiteral("Отрицательное"));
}

// ---- from the report-table window -----------------------------------------

namespace {

// Runs the same commands through the window's actions, on a table loaded from a stored template
// rather than on a bare workbook.
class SpecialCommandsWindowTest : public reports::testing::ReportsTest
{
protected:
    void TearDown() override
    {
        // The window goes first, while everything the base class set up is still there. The global
        // dialog is then deleted and nulled so that the next test does not meet a stale pointer.
        window.reset();
        delete fmSpecial;
        fmSpecial = nullptr;
        ReportsTest::TearDown();
    }
    void openTable()
    {
        RegisterReports(registry());
        addTemplate(40, QStringLiteral("Форма"), tableBlock([](Workbook &b) { makeTable(b); }));
        openTemplate(40);
        // The window is created after the template is opened, because it shows whatever table is
        // open at that moment.
        window = std::make_unique<TTableF1FM>();
        window->show();
    }
    // Valid after openTable has run; before that there is no window to take the workbook from.
    Workbook &b() { return window->book(); }
    std::unique_ptr<TTableF1FM> window;
};

} // namespace

TEST_F(SpecialCommandsWindowTest, SpecialIdentificationOpensOverTheCurrentColumn)
{
    openTable();
    QAction *special = window->action(QStringLiteral("Msved"));
    ASSERT_TRUE(special->isEnabled());
    // Moving the selection in the window's workbook must update the global current column, which
    // is what the dialog goes by; the assertion checks that link before the command relies on it.
    b().SetSelection(102, 4, 102, 4);
    ASSERT_EQ(CurrentCol, 4);
    // The handler has to be registered before the action is triggered, since triggering does not
    // return until the modal dialog closes.
    reports::testing::whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<TfmSpecial *>(w);
        ASSERT_TRUE(dialog);
        dialog->rbNumber->setChecked(true);
        dialog->SpEdit->setValue(2);
        dialog->btOK->click();
    });
    special->trigger();
    // Step 2 gives 2, 4 and 6 in rows 101 to 103, so the last body row of the last instance shows
    // 6, and the stored code is 10 + 2 = 12.
    EXPECT_EQ(b().TextSRC(3, 103, 4), QStringLiteral("6"));
    EXPECT_EQ(b().NumberSRC(5, 1, 4), 12);
}

TEST_F(SpecialCommandsWindowTest, ConditionCommandsCheckTheCellProposeItsAddressAndStore)
{
    openTable();
    auto *menu = window->findChild<QMenu *>(QStringLiteral("ControlEntry"));
    ASSERT_TRUE(menu && menu->isEnabled());

    // Row 102 is the second body row, and a column condition is accepted at the first one, 101. No
    // modal handler is registered here, as the command must answer with a message instead of a
    // dialog.
    b().SetSelection(102, 3, 102, 3);
    window->action(QStringLiteral("ConCol"))->trigger();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Условие контроля над колонкой задается\r     в первой строке таблицы!")});
    messages.clear();

    b().SetSelection(101, 3, 101, 3);
    QString proposed, caption;
    // The proposed text is read before it is overwritten, so it shows what the dialog itself
    // filled in for an unset condition: the address of the selected cell.
    reports::testing::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TfmControl *>(w);
        ASSERT_TRUE(dialog);
        caption = dialog->windowTitle();
        proposed = dialog->edCondition->text();
        dialog->edCondition->setText(QStringLiteral("C101>0"));
        dialog->edText->setText(QStringLiteral("Нет данных"));
        dialog->bOK->click();
    });
    window->action(QStringLiteral("ConCol"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("Установка условий контроля над колонкой"));
    EXPECT_EQ(proposed, QStringLiteral("C101"));
    EXPECT_EQ(b().TextSRC(5, 122, 3), QStringLiteral("C101>0"));
    EXPECT_EQ(ControlConditionMode, 0);

    // Opened again, the stored texts come back.
    QString condition, message;
    // The second opening is cancelled, so the texts compared below come from the service sheet and
    // not from a new store.
    reports::testing::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TfmControl *>(w);
        ASSERT_TRUE(dialog);
        condition = dialog->edCondition->text();
        message = dialog->edText->text();
        dialog->bCancel->click();
    });
    window->action(QStringLiteral("ConCol"))->trigger();
    EXPECT_EQ(condition, QStringLiteral("C101>0"));
    EXPECT_EQ(message, QStringLiteral("Нет данных"));
}
