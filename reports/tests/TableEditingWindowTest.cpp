// The report-table window's editing and identification: typing that reaches
// every instance, the text-area codes through the keys, the own-clinic cells,
// the font size box, freezing, the identification modes and the page-layout
// marks.
#include "reports/TTableF1FM.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ReportEditing.h"
#include "reports/tests/ReportsFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QToolBar>
#include <QToolButton>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Gives each test a window over a table with three instances. Edits are driven through the sheet
// view's own calls and signals, so the window's handlers run as they would for typed input.
class TableEditingWindowTest : public reports::testing::ReportsTest
{
protected:
    // A table of three instances whose three-row titles differ.
    void openTable()
    {
        addTemplate(30, QStringLiteral("Форма"), tableBlock([](Workbook &b) {
                        // The layout text is placed before the sheets are inserted, so the table
                        // already has its three-row title when the other instances are made.
                        b.SetTextSRC(1, 1, 1, LayoutText(3, 1));
                        InsertSheet(b);
                        InsertSheet(b);
                        for (int s = 1; s <= 3; ++s) {
                            // The calls below act on the current sheet, not on a named one. Each
                            // instance is therefore made current and selected alone before its
                            // title is written, giving for example "Т2.98" in row 98 of sheet 2.
                            b.SetSheet(s);
                            SelectCurrentOnly(b);
                            b.SetRowHidden(97, 99, false);
                            for (int r = 97; r <= 99; ++r)
                                b.SetTextRC(r, 2, QStringLiteral("Т%1.%2").arg(s).arg(r));
                        }
                        b.SetSheet(1);
                        SelectCurrentOnly(b);
                    }));
        openTemplate(30);
        window = std::make_unique<TTableF1FM>();
        window->show();
    }
    Workbook &b() { return window->book(); }
    // Types `text` into (row, col) of the current sheet and leaves it with Enter.
    void typeAt(int row, int col, const QString &text)
    {
        b().SetSelection(row, col, row, col);
        ASSERT_TRUE(window->Book->BeginCellEdit(&text));
        ASSERT_TRUE(window->Book->CommitCellEdit());
        b().SetSelection(row + 1, col, row + 1, col);
        emit window->Book->KeyUp(Qt::Key_Return, Qt::NoModifier);
    }
    void TearDown() override
    {
        // The window is destroyed before the base class takes down what the window works on.
        window.reset();
        ReportsTest::TearDown();
    }
    std::unique_ptr<TTableF1FM> window;
};

} // namespace

// How far typed text spreads depends on where the cell lies: a side name reaches the instances and
// the row service sheet, a body value stays on the current sheet, and a head text reaches all
// sheets.
TEST_F(TableEditingWindowTest, SideNamesReachEveryRowSheetBodyCellsOnlyTheCurrent)
{
    openTable();
    typeAt(101, 2, QStringLiteral("Всего"));
    for (int s = 1; s <= RowServiceSheet(b()); ++s)
        EXPECT_EQ(b().TextSRC(s, 101, 2), QStringLiteral("Всего")) << s;
    EXPECT_NE(b().TextSRC(ColServiceSheet(b()), 101, 2), QStringLiteral("Всего"));
    // The sheets are grouped for the shared write, and that group must be released afterwards, or
    // the next body value would land on several instances.
    EXPECT_FALSE(b().SheetSelected(2));

    typeAt(101, 3, QStringLiteral("5"));
    EXPECT_EQ(b().NumberSRC(1, 101, 3), 5);
    for (int s = 2; s <= b().NumSheets(); ++s)
        EXPECT_TRUE(b().TextSRC(s, 101, 3).isEmpty()) << s;

    typeAt(100, 3, QStringLiteral("Графа"));  // the head: every sheet
    for (int s = 1; s <= b().NumSheets(); ++s)
        EXPECT_EQ(b().TextSRC(s, 100, 3), QStringLiteral("Графа")) << s;
}

// The column service sheet keeps the code as typed, while each instance shows its own title in its
// place. Title rows 97 to 99 map to rows 30 to 32, so sheet 2 gets "Т2.98" in row 31.
TEST_F(TableEditingWindowTest, TitleCodeTypedWithEnterFillsEveryInstanceAndFollowsTheTitle)
{
    openTable();
    typeAt(30, 3, QStringLiteral("#z"));
    EXPECT_EQ(b().TextSRC(ColServiceSheet(b()), 30, 3), QStringLiteral("#z"));
    for (int s = 1; s <= 3; ++s)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b().TextSRC(s, 30 + i, 3), QStringLiteral("Т%1.%2").arg(s).arg(97 + i)) << s << " " << i;

    // The title edited on the second instance; a key released in the title.
    b().SetSheet(2);
    // Row 98 is the second title line, so the change shows up at 30 + 1 = 31. The title is edited
    // on the second instance, and the first must keep its own line.
    typeAt(98, 2, QStringLiteral("Новый заголовок"));
    EXPECT_EQ(b().TextSRC(2, 31, 3), QStringLiteral("Новый заголовок"));
    EXPECT_EQ(b().TextSRC(1, 31, 3), QStringLiteral("Т1.98"));
}

// Takes one cell through an unknown code, a known one and a blank. The active row is checked each
// time because typeAt leaves the selection on row 10, and the handler must move it from there.
TEST_F(TableEditingWindowTest, ClinicCodeInC9IsCheckedAndFillsItsCells)
{
    platform::db::testing::RowBuilder(db(), QStringLiteral("OUR_HOSPITALS"))
        .set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
        .set(QStringLiteral("KOD_HOSPITAL"), 15)
        .set(QStringLiteral("SHORT_NAME"), QStringLiteral("Филиал"))
        .set(QStringLiteral("FULL_NAME"), QStringLiteral("Филиал поликлиники"))
        .set(QStringLiteral("CURRENT_SELECTED"), 0)
        .insert();
    // The dataset is opened after the row is inserted, so that code 15 is among the records the
    // lookup sees.
    dm->cdsOurHospitals->Open();
    openTable();
    b().SetRowHidden(1, 20, false);
    // No record has code 77: the message appears and the selection returns from row 10 to the
    // offending cell's row.
    typeAt(9, 3, QStringLiteral("77"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_EQ(b().ActiveRow(), 9);

    // A known code fills D9 and C14, puts the short name, not the full one, into C99 and moves the
    // selection to that row.
    typeAt(9, 3, QStringLiteral("15"));
    EXPECT_EQ(b().NumberRC(9, 4), 99);
    EXPECT_EQ(b().NumberRC(14, 3), 2);
    EXPECT_EQ(b().TextRC(99, 3), QStringLiteral("Филиал"));
    EXPECT_EQ(b().ActiveRow(), 99);

    // A single space counts as blank and is not looked up as a code. The name is removed and the
    // selection goes back to row 9.
    typeAt(9, 3, QStringLiteral(" "));  // blank: the name goes
    EXPECT_TRUE(b().TextRC(99, 3).isEmpty());
    EXPECT_EQ(b().ActiveRow(), 9);
}

TEST_F(TableEditingWindowTest, FontSizeBoxRefusesOutOfRangeAndFreezeKeepsTheCorner)
{
    openTable();
    b().SetSelection(101, 3, 101, 3);
    window->FontSizeEntered(QStringLiteral("14"));
    // Font sizes are held in twentieths of a point, so 14 becomes 14 * 20 = 280.
    EXPECT_EQ(b().Font().size20, 280);
    // 41 is one above the upper limit. The refusal must leave the font as it was and also put the
    // last accepted size back into the box.
    window->FontSizeEntered(QStringLiteral("41"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Размер шрифта - число от 5 до 40")});
    EXPECT_EQ(b().Font().size20, 280);
    EXPECT_EQ(window->findChild<QComboBox *>(QStringLiteral("cbSize"))->currentText(), QStringLiteral("14"));

    // Each setter changes one attribute and must keep the rest: switching bold off leaves italic
    // on and the size at 280.
    window->SetBold(true);
    window->SetItalic(true);
    window->SetBold(false);
    EXPECT_FALSE(b().Font().bold);
    EXPECT_TRUE(b().Font().italic);
    EXPECT_EQ(b().Font().size20, 280);

    // Freezing keeps the rows above and the columns left of the selected cell, so (105, 4) gives
    // 104 rows and 3 columns. The second click releases them.
    b().SetSelection(105, 4, 105, 4);
    window->MfreezeClick();
    EXPECT_EQ(b().FixedRows(), 104);
    EXPECT_EQ(b().FixedCols(), 3);
    window->MfreezeClick();
    EXPECT_EQ(b().FixedRows(), 0);
}

TEST_F(TableEditingWindowTest, FormatBarCarriesTheWindowsButtonsSizesAndMenus)
{
    openTable();
    b().SetSelection(101, 3, 101, 3);
    auto *bar = window->findChild<QToolBar *>(QStringLiteral("FormatBar"));
    ASSERT_NE(bar, nullptr);
    QStringList order;
    // Widgets are collected in the order of the bar's actions, which is the order on screen.
    // Actions without a widget and widgets whose names do not start with SB are skipped.
    for (QAction *a : bar->actions())
        if (QWidget *w = bar->widgetForAction(a); w && w->objectName().startsWith(QLatin1String("SB")))
            order << w->objectName();
    const qsizetype fill = order.indexOf(QStringLiteral("SBfill"));
    EXPECT_EQ(order.mid(fill, 4), (QStringList{QStringLiteral("SBfill"), QStringLiteral("SBrazup"),
                                               QStringLiteral("SBrazdn"), QStringLiteral("SBmerge")}));

    auto *size = window->findChild<QComboBox *>(QStringLiteral("cbSize"));
    // One-digit sizes are padded to two characters, so a comparison with the item text has to
    // include the leading space.
    EXPECT_EQ(size->itemText(0), QStringLiteral(" 8"));
    window->FontSizeEntered(QStringLiteral("14"));
    // Text typed into the box but not entered is dropped by Escape, which restores the last
    // applied size instead of the pending 30.
    size->setEditText(QStringLiteral("30"));
    window->FontSizeEscape();
    EXPECT_EQ(size->currentText(), QStringLiteral("14"));

    // The alignment button also marks the "Формат" menu's alignment.
    window->button(QStringLiteral("SBcenter"))->click();
    EXPECT_EQ(b().HAlign(), 3);
    EXPECT_TRUE(window->action(QStringLiteral("mAlignCenter"))->isChecked());
    // A second click on the same button takes the alignment off again, back to 1 and not to some
    // earlier value, and the menu item follows.
    window->button(QStringLiteral("SBcenter"))->click();
    EXPECT_EQ(b().HAlign(), 1);
    EXPECT_FALSE(window->action(QStringLiteral("mAlignCenter"))->isChecked());

    auto *panel = window->findChild<QFrame *>(QStringLiteral("BorderPanel"));
    window->button(QStringLiteral("SBborderDrop"))->click();
    EXPECT_TRUE(panel->isVisible());
    // Choosing a border kind closes the panel, and the main border button takes over that choice
    // as its text.
    window->button(QStringLiteral("SBall"))->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(window->button(QStringLiteral("SBborder"))->text(), QStringLiteral("all"));
}

TEST_F(TableEditingWindowTest, IdentificationModesAndTheirCommands)
{
    openTable();
    // Starting from sheet 2 shows that leaving the mode returns to the sheet it was entered from,
    // not simply to the first one.
    b().SetSheet(2);
    window->action(QStringLiteral("mIdbok"))->trigger();
    EXPECT_EQ(b().Sheet(), RowServiceSheet(b()));
    EXPECT_FALSE(window->action(QStringLiteral("MinsSheet"))->isEnabled());
    // The mode's own command stays enabled while others are switched off, because it is also the
    // way out.
    EXPECT_TRUE(window->action(QStringLiteral("mIdbok"))->isEnabled());
    window->action(QStringLiteral("mIdbok"))->trigger();
    EXPECT_EQ(b().Sheet(), 2);
    EXPECT_TRUE(window->action(QStringLiteral("MinsSheet"))->isEnabled());
    EXPECT_TRUE(window->button(QStringLiteral("SBSortUp"))->isEnabled());
    EXPECT_EQ(window->SideColumnsHidden().size(), 23);

    window->action(QStringLiteral("mIdzag"))->trigger();
    EXPECT_TRUE(window->action(QStringLiteral("mIdzag"))->isChecked());
    // Title identification hides the sheet tabs and disables font changes while it is on. Its
    // caption sits in row 2, which is hidden again on leaving.
    EXPECT_FALSE(b().ShowTabs());
    EXPECT_EQ(b().TextRC(2, 2), QStringLiteral("Идентификация заголовка"));
    EXPECT_FALSE(window->action(QStringLiteral("mFont"))->isEnabled());
    window->action(QStringLiteral("mIdzag"))->trigger();
    EXPECT_TRUE(b().RowHidden(2));
    EXPECT_TRUE(window->action(QStringLiteral("mFont"))->isEnabled());

    // On a service sheet the item stays unchecked.
    b().SetSheet(ColServiceSheet(b()));
    // The action is checkable, so a refused switch has to clear the mark that triggering it may
    // have set; otherwise the menu would show a mode that is not on.
    window->action(QStringLiteral("mIdzag"))->trigger();
    EXPECT_FALSE(window->action(QStringLiteral("mIdzag"))->isChecked());
    EXPECT_TRUE(b().TextRC(2, 2).isEmpty());

    b().SetSheet(1);
    b().SetSelection(101, 2, 101, 2);
    // Column 2 is a side column. The handler must stop at the message, as a modal dialog would
    // wait here with nothing to close it.
    window->MsvedClick();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Специальная идентификация возможна только для колонок тела таблицы")});
}

// Works out independently where the first page must end, then compares that row with the break the
// window sets when the mouse is released.
TEST_F(TableEditingWindowTest, PageLayoutModeMarksBreaksOnMouseReleaseAndLeavingRemovesThem)
{
    openTable();
    b().SetRowHidden(21, 90, false);
    // Tall rows and a text in row 300 make the table run well past one page, so that a break has
    // to occur.
    b().SetRowHeight(21, 300, 5000);
    b().SetTextRC(300, 3, QStringLiteral("конец"));
    const QSize page = window->Book->PrinterPageSize();
    const auto setup = b().PageSettings();
    const double limit = PageBreakLength(page.height(), setup.topMargin, setup.bottomMargin);
    int expected = 0;
    double sum = 0;
    // Finds the first visible row whose running height reaches the limit; hidden rows add nothing.
    // For example, with rows of 5000 and a limit of 12000 the sums are 5000, 10000 and 15000, so
    // the third row gets the break.
    for (int r = 21; r <= 300 && !expected; ++r)
        if (!b().RowHidden(r) && (sum += b().RowHeight(r)) >= limit)
            expected = r;
    // Guards against a page so large that no row was found, which would leave 0, and makes sure
    // there is a row before the break to compare with.
    ASSERT_GT(expected, 21);

    emit window->Book->MouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    EXPECT_FALSE(b().RowPageBreak(expected));  // not in page-layout mode
    window->action(QStringLiteral("MPageParts"))->trigger();
    emit window->Book->MouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    EXPECT_TRUE(b().RowPageBreak(expected));
    EXPECT_FALSE(b().RowPageBreak(expected - 1));
    // A break set by hand is added to the calculated one, to show that leaving the mode clears it
    // too and does not stop at the marks the mode made itself.
    b().SetRowPageBreak(expected - 3, true);
    window->action(QStringLiteral("MPageParts"))->trigger();
    EXPECT_FALSE(b().RowPageBreak(expected));
    EXPECT_FALSE(b().RowPageBreak(expected - 3));
}
