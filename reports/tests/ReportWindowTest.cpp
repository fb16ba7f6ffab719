// The report-table window over templates of the report-tables database:
// opening, storing, locking, closing, outside files and the print protocol.
#include "reports/CatalogueRoutines.h"
#include "platform/db/testing/ByHand.h"
#include "reports/ReportPrint.h"
#include "reports/TTableF1FM.h"

#include "platform/db/Connection.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/tests/ReportsFixture.h"
#include "references/api/ReferenceLinks.h"

#include <QFile>
#include <QKeyEvent>
#include <QPrinter>
#include <QToolButton>

using namespace reports;
using platform::sheet::Workbook;
using platform::ui::MessageButton;

namespace {

// Runs the window and PrintReportDocument against a report-tables database that the fixture sets
// up per test. Most tests insert a CAT row with addTemplate, call openTemplate so that cdsF1Tables
// stands on it, and construct the window after that, because the window loads its table from that
// data set. Results are then checked in the window's workbook, in the TABF1 bytes read back by
// storedBlock, in globals such as LastHeadRow and CurrentTableCode, and in the boxes recorded by
// `messages`. Answers to questions must be queued before the call that asks them.
class ReportWindowTest : public reports::testing::ReportsTest
{
protected:
    // PrintHook is static and its lambdas capture this fixture. Left set, a print in a later test
    // would call into a destroyed object, so it is cleared before the base teardown.
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        ReportsTest::TearDown();
    }
    // Prints go to a PDF file; `printed` counts them and `shownWhilePrinting`
    // notes a visible window.
    void printToPdf()
    {
        // The hook stands in for the printer and returns PrintTo's own result, so a PDF that can't
        // be written reaches the caller as a failed print. Visibility is sampled inside the hook
        // because the window may be closed once printing returns.
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            ++printed;
            shownWhilePrinting = view.window()->isVisible();
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file(QStringLiteral("print.pdf")));
            return view.PrintTo(printer);
        };
    }
    // Adds up over the whole test, so a second print is expected as 2, not 1.
    int printed = 0;
    bool shownWhilePrinting = false;

    // A member of the base fixture so that the same body can run on the present procedures and,
    // through the derived fixture, on the older ones.
    void storesAfterAnotherDeskAreRefused();
};

// A clinic's report database made before this program: the table's
// procedures with their former inputs, no exception of ours.
class ReportWindowOnOlderTablesTest : public ReportWindowTest
{
protected:
    // Set in the constructor because SetUp reads the flag before it starts the connections;
    // GoogleTest constructs the fixture before it calls SetUp.
    ReportWindowOnOlderTablesTest() { olderTables = true; }
};

} // namespace

// Round trip through the database: the first window writes and is destroyed, a bare Workbook then
// reads the stored bytes, and a second window loads them. Nothing checked afterwards can come from
// the first window's memory.
TEST_F(ReportWindowTest, AStoredTableReopensUnchanged)
{
    addTemplate(10, QStringLiteral("Форма"));
    openTemplate(10);
    {
        TTableF1FM window;
        Workbook &b = window.book();
        EXPECT_EQ(b.NumSheets(), 3);  // no block yet: a new table
        b.SetNumberRC(101, 3, 5);
        // With C101 = 5 this gives 10, which is checked after reading the block back without
        // asking for a recalculation.
        b.SetFormulaRC(102, 3, QStringLiteral("C101*2"));
        b.SetRowHidden(103, true);
        // The rule goes to the selected cells, so D101 (row 101, column 4) has to be selected
        // first.
        b.SetSelection(101, 4, 101, 4);
        b.SetValidationRule(QStringLiteral("D101<10"), QStringLiteral("Меньше 10"));
        // A copy of the settings: the changes below take effect when SetPageSettings puts it back.
        platform::sheet::PageSetup page = b.PageSettings();
        page.landscape = true;
        page.header = QStringLiteral("Шапка");
        b.SetPageSettings(page);
        ASSERT_TRUE(window.imSaveClick());
    }
    Workbook back;
    ASSERT_TRUE(back.ReadFromBlob(storedBlock(10)));
    // The SRC calls name the sheet first, while the RC calls used above work on the current one.
    // The window's edits are expected on sheet 1.
    EXPECT_EQ(back.NumberSRC(1, 101, 3), 5);
    EXPECT_EQ(back.FormulaSRC(1, 102, 3), QStringLiteral("C101*2"));
    EXPECT_EQ(back.NumberSRC(1, 102, 3), 10);
    // row() yields a pointer, so it is tested before `hidden` is read.
    EXPECT_TRUE(back.sheetData(1).row(103) && back.sheetData(1).row(103)->hidden);
    EXPECT_EQ(back.PageSettings(1).header, QStringLiteral("Шапка"));
    EXPECT_TRUE(back.PageSettings(1).landscape);
    // ValidationRuleRC takes no sheet number, so the sheet must be made current first.
    back.SetSheet(1);
    EXPECT_EQ(back.ValidationRuleRC(101, 4), QStringLiteral("D101<10"));
    EXPECT_EQ(back.NumberSRC(2, 8, 1), 1);  // the settings went with it

    // Opened again, the layout and settings are read from the block.
    openTemplate(10);
    TTableF1FM again;
    // Called directly instead of show(): this test needs what FormShow sets up, not a visible
    // window.
    again.FormShow();
    EXPECT_EQ(again.book().NumberRC(101, 3), 5);
    EXPECT_EQ(LastHeadRow, 100);
    EXPECT_TRUE(again.action(QStringLiteral("ItogUp"))->isChecked());
    EXPECT_TRUE(again.action(QStringLiteral("ItogLeft"))->isChecked());
}

// The window keeps the code in upper case in CurrentTableCode, but PrintReportDocument looks up
// the code as given: "талон" does not find the row stored as "Талон", and the message quotes it
// unchanged.
TEST_F(ReportWindowTest, CodesCompareUpperCasedButThePrintSearchIsExact)
{
    addTemplate(11, QStringLiteral("Талон"), tableBlock());
    openTemplate(11);
    TTableF1FM window;
    window.FormShow();
    EXPECT_EQ(CurrentTableCode, QStringLiteral("ТАЛОН"));
    EXPECT_TRUE(window.button(QStringLiteral("sbQuery"))->isEnabled());

    EXPECT_EQ(PrintReportDocument(nullptr, QStringLiteral("талон"), {}), PrintOutcome::NoTemplate);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует отчет с кодом 'талон'")});
}

TEST_F(ReportWindowTest, LockedTablesAndImportTablesCloseWithoutTheQuestion)
{
    // The lock mark is the text "1" in row 1, column 2 of sheet 1. It travels inside the block, so
    // the table is locked as soon as it is loaded.
    addTemplate(12, QStringLiteral("Форма"), tableBlock([](Workbook &b) { b.SetTextSRC(1, 1, 2, QStringLiteral("1")); }));
    // SetUp leaves ID 0, which acts as the administrator in these tests; 5 makes this an ordinary
    // user. It must be set before the window is used.
    CurrentUser.ID = 5;
    openTemplate(12);
    {
        TTableF1FM window;
        window.show();
        EXPECT_TRUE(window.TableLocked());
        EXPECT_FALSE(window.imSaveClick());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Изменение доступно только администратору!")});
        window.acLockExecute();  // only the administrator may
        // The mark is still there: for this user the lock command changed nothing.
        EXPECT_EQ(window.book().TextRC(1, 2), QStringLiteral("1"));
        EXPECT_TRUE(window.close());
    }
    messages.clear();
    for (const char *code : {"ИМПОРТ", "ZAM", "СТОИМОСТЬ"}) {
        // Leaves a single row for each pass; addTemplate then maps 13 to the key of the new row.
        platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("delete from CAT"));
        addTemplate(13, QString::fromUtf8(code), tableBlock());
        openTemplate(13);
        TTableF1FM window;
        window.show();
        EXPECT_TRUE(window.close()) << code;
    }
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.problems().isEmpty()) << messages.problems().toStdString();
}

// The lock command is a toggle on the mark in row 1, column 2: the first call writes "1", the
// second empties the cell, and each announces the new state. SetUp's ID 0 provides the
// administrator.
TEST_F(ReportWindowTest, TheAdministratorLocksAndUnlocks)
{
    addTemplate(14, QStringLiteral("Форма"), tableBlock());
    openTemplate(14);
    TTableF1FM window;
    window.acLockExecute();
    EXPECT_EQ(window.book().TextRC(1, 2), QStringLiteral("1"));
    window.acLockExecute();
    EXPECT_TRUE(window.book().TextRC(1, 2).isEmpty());
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Изменение будет доступно только администратору!"),
                                             QStringLiteral("Изменение будет доступно всем!")}));
}

// One window goes through three closes: cancelled, answered Yes with the database gone, and
// answered Yes with it back. The edit has to survive the first two to be stored by the third.
TEST_F(ReportWindowTest, ClosingAsksAndAFailedStoreKeepsTheWindow)
{
    addTemplate(15, QStringLiteral("Форма"), tableBlock());
    openTemplate(15);
    TTableF1FM window;
    window.show();
    window.book().SetNumberRC(101, 3, 42);
    messages.queueAnswer(MessageButton::Cancel);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());

    // With the connection down the store behind the Yes answer fails, and close() must then return
    // false rather than drop the edits.
    dm->SQLConnectF1Tables.disconnect();
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.book().NumberRC(101, 3), 42);
    // Two questions and one error box: the Cancel question is record 0, the Yes question record 1,
    // the store's failure record 2.
    ASSERT_EQ(messages.records().size(), 3u);
    EXPECT_EQ(messages.records()[2].icon, platform::ui::MessageIcon::Error);

    // The same window stores after reconnecting, so the failed attempt must not have changed what
    // it remembers of the stored row; otherwise this store would be refused like one after another
    // desk.
    dm->SQLConnectF1Tables.connect();
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(window.close());
    Workbook back;
    ASSERT_TRUE(back.ReadFromBlob(storedBlock(15)));
    EXPECT_EQ(back.NumberSRC(1, 101, 3), 42);
}

// Two desks: a table stored after another desk stored it or deleted it
// since this window loaded it is refused with the window's text; the other
// desk's workbook stays and so do this window's edits.
void ReportWindowTest::storesAfterAnotherDeskAreRefused()
{
    // Holds 7 in C101, a value this window doesn't store, so finding these bytes at the end shows
    // the other desk's work was not overwritten.
    const QByteArray others = tableBlock([](Workbook &b) { b.SetNumberRC(101, 3, 7); });
    struct Case
    {
        const char *what;
        const char *sql;
        QString said;
    } cases[] = {
        {"stored", "UPDATE CAT SET TABF1 = ? WHERE KODELMT = ?", CatalogueRoutines::WorkbookChangedText()},
        {"deleted", "DELETE FROM CAT WHERE KODELMT = ?", CatalogueRoutines::WorkbookGoneText()},
    };
    // Each case gets its own row, 20 and then 21, so the first case's change can't affect the
    // second.
    int n = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        addTemplate(n, QStringLiteral("Форма"), tableBlock());
        openTemplate(n);
        TTableF1FM window;
        // Its own stores follow one another.
        window.book().SetNumberRC(101, 3, 4);
        ASSERT_TRUE(window.imSaveClick());
        // The second store succeeds only if the window took note of what its first one wrote;
        // comparing with the block loaded at opening would refuse it as a foreign change.
        window.book().SetNumberRC(101, 3, 5);
        ASSERT_TRUE(window.imSaveClick());
        messages.clear();
        {
            // A second connection to the same database plays the other desk. It lives in its own
            // block and is gone before the window tries to store.
            platform::db::Connection other(QStringLiteral("OTHER_DESK"));
            other.connect(tabDb->params());
            // The two statements bind different parameters: UPDATE takes the block and then the
            // key, DELETE the key alone.
            const bool deleting = QByteArray(c.what) == "deleted";
            platform::db::testing::byHand(other, QString::fromLatin1(c.sql),
                          deleting ? platform::db::Params{keyOf(n)} : platform::db::Params{others, keyOf(n)});
        }
        window.book().SetNumberRC(101, 3, 6);
        EXPECT_FALSE(window.imSaveClick());
        EXPECT_EQ(messages.texts(), QStringList{c.said});
        EXPECT_EQ(window.book().NumberRC(101, 3), 6);
        // The refused store must leave the database as the other desk left it: a deleted row is
        // not inserted again, and a stored block stays byte for byte.
        if (QByteArray(c.what) == "deleted")
            EXPECT_EQ(dm->SQLConnectF1Tables.scalar(QStringLiteral("SELECT COUNT(*) FROM CAT WHERE KODELMT = ?"), {keyOf(n)})
                          .toInt(),
                      0);
        else
            EXPECT_EQ(storedBlock(n), others);
        ++n;
    }
}

TEST_F(ReportWindowTest, AStoreAfterAnotherDeskIsRefusedAndTheEditsStay)
{
    storesAfterAnotherDeskAreRefused();
}

// SetUp has run the older script over the database here. The refusal and its texts must be the
// same, so they can't depend on procedures or an exception that such a database lacks.
TEST_F(ReportWindowOnOlderTablesTest, AStoreAfterAnotherDeskIsRefusedAndTheEditsStay)
{
    storesAfterAnotherDeskAreRefused();
}

// A block that can't be read gives one error box and a new three-sheet table in its place. Closing
// must ask nothing and store nothing, or the empty table would replace bytes that might still be
// recovered.
TEST_F(ReportWindowTest, AnUnreadableBlockOpensANewTableThatClosesQuietly)
{
    addTemplate(16, QStringLiteral("Форма"), QByteArray("not a workbook"));
    openTemplate(16);
    TTableF1FM window;
    window.show();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(window.book().NumSheets(), 3);
    EXPECT_TRUE(window.StoredBlockUnreadable());
    EXPECT_TRUE(window.close());
    EXPECT_EQ(storedBlock(16), QByteArray("not a workbook"));
}

// An outside file named after the table's code wins over the stored block when the window is
// constructed. The row keeps the old block until imSaveClick writes the file's contents into it.
TEST_F(ReportWindowTest, AVtsFileOfTheCodeReplacesTheStoredTable)
{
    addTemplate(17, QStringLiteral("TEST"), tableBlock([](Workbook &b) { b.SetTextRC(101, 3, QStringLiteral("база")); }));
    Workbook file;
    InitNewTable(file);
    file.SetTextSRC(1, 1, 1, LayoutText(2, 2));
    file.SetTextSRC(1, 102, 3, QStringLiteral("файл"));
    // The local workbook hides the fixture's file() method, hence `this->`.
    ASSERT_TRUE(file.Write(this->file(QStringLiteral("TEST.VTS")), platform::sheet::kFileOwn));
    openTemplate(17);
    TTableF1FM window;
    EXPECT_EQ(window.book().TextRC(102, 3), QStringLiteral("файл"));
    // LayoutText(2, 2) gives two title rows and a last head row of 101. A new table ends its head
    // at 100, so these values must come from the file.
    EXPECT_EQ(LastHeadRow, 101);
    EXPECT_EQ(TitleRowCount, 2);
    ASSERT_TRUE(window.imSaveClick());
    Workbook back;
    ASSERT_TRUE(back.ReadFromBlob(storedBlock(17)));
    EXPECT_EQ(back.TextSRC(1, 102, 3), QStringLiteral("файл"));
}

TEST_F(ReportWindowTest, OutsideFilesByFilter)
{
    addTemplate(18, QStringLiteral("Форма"), tableBlock());
    openTemplate(18);
    TTableF1FM window;
    Workbook xlsx;
    InitNewTable(xlsx);
    xlsx.SetTextSRC(1, 1, 1, LayoutText(1, 3));
    xlsx.SetTextSRC(1, 103, 3, QStringLiteral("из Excel"));
    const QString path = file(QStringLiteral("outside.xlsx"));
    ASSERT_TRUE(xlsx.Write(path, platform::sheet::kFileExcel97));
    // Filter 2 reads the Excel file. Its LayoutText(1, 3) puts the last head row at 102, where the
    // "---" line stands, and the cursor goes to the first row below it, 103.
    ASSERT_TRUE(window.OpenOutsideFile(path, 2));
    EXPECT_EQ(LastHeadRow, 102);
    EXPECT_EQ(window.book().TextRC(103, 3), QStringLiteral("из Excel"));
    EXPECT_EQ(window.book().RowText(102), QStringLiteral("---"));
    EXPECT_EQ(window.book().ActiveRow(), 103);

    EXPECT_FALSE(window.OpenOutsideFile(path, 5));  // dBase reads nothing
    EXPECT_TRUE(messages.texts().isEmpty());

    const QString broken = file(QStringLiteral("broken.xls"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the ZIP signature an .xlsx has, followed by junk, so the failure comes while
    // reading the contents. The space after \x04 ends the hex escape, which would otherwise take
    // in the "b".
    f.write("PK\x03\x04 broken");
    f.close();
    EXPECT_FALSE(window.OpenOutsideFile(broken, 2));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Ошибка при открытии. Возможен неверный формат")});
    // After the failed read the window holds a new table; the text read from the earlier Excel
    // file is gone.
    EXPECT_EQ(window.book().NumSheets(), 3);
    EXPECT_TRUE(window.book().TextRC(103, 3).isEmpty());
}

// Three prints over two templates that share one code: list cancelled, second row picked, first
// template asked for. `printed` must go 0, 1, 2, which shows that the cancelled pass never reached
// the hook.
TEST_F(ReportWindowTest, PrintProtocolPicksFillsAndPrintsUnshown)
{
    printToPdf();
    addTemplate(20, QStringLiteral("Справка"), tableBlock(), QStringLiteral("Справка 1"));
    addTemplate(21, QStringLiteral("Справка"), tableBlock(), QStringLiteral("Справка 2"));
    // Two templates: the pick list; cancelled, nothing prints.
    QString caption;
    registry().SetLink(links::PickFromList, [&](QWidget *, platform::db::ClientDataSet &ds, const QString &field,
                                                 const QString &c, int w, int h) {
        caption = c;
        EXPECT_EQ(field, QStringLiteral("NAMEFOLDER"));
        EXPECT_EQ(w, 450);
        EXPECT_EQ(h, 400);
        EXPECT_EQ(ds.RecordCount(), 2);
        return false;
    });
    EXPECT_EQ(PrintReportDocument(nullptr, QStringLiteral("Справка"), {}), PrintOutcome::Cancelled);
    EXPECT_EQ(caption, QStringLiteral("Отчеты с типом 'Справка'"));
    EXPECT_EQ(printed, 0);

    // This picker moves the data set to its last row and accepts. The protocol takes the row the
    // data set stands on, hence template 21 below.
    registry().SetLink(links::PickFromList, [](QWidget *, platform::db::ClientDataSet &ds, const QString &,
                                               const QString &, int, int) {
        ds.Last();
        return true;
    });
    int written = 0;
    // The fill callback runs with the template loaded and its layout read, so ReportCode and
    // LastHeadRow already describe the picked table and cells can be written before printing.
    const auto outcome = PrintReportDocument(nullptr, QStringLiteral("Справка"), [&](Workbook &b) {
        EXPECT_EQ(ReportCode, keyOf(21));
        EXPECT_EQ(LastHeadRow, 100);
        b.SetTextRC(21, 2, QStringLiteral("Иванов"));
        ++written;
    });
    EXPECT_EQ(outcome, PrintOutcome::Printed);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(printed, 1);
    EXPECT_FALSE(shownWhilePrinting);
    EXPECT_GT(QFileInfo(file(QStringLiteral("print.pdf"))).size(), 0);
    // The protocol closes the data set it opened, so the catalogue doesn't find it standing on the
    // printed row.
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsF1Tables"))->Active());

    // Asked for the first template: no list.
    registry().SetLink(links::PickFromList, {});
    const auto first = PrintReportDocument(nullptr, QStringLiteral("Справка"), [&](Workbook &) {
        EXPECT_EQ(ReportCode, keyOf(20));
    }, false, false, true);
    EXPECT_EQ(first, PrintOutcome::Printed);
    EXPECT_EQ(printed, 2);
}

TEST_F(ReportWindowTest, AFailedPrintSaysWhyOnce)
{
    // Returning false plays a printer failure. It must come back as PrintFailed with a single
    // message, and a count of 1 shows that printing isn't tried again.
    TTableF1FM::PrintHook = [this](platform::sheet::SheetView &, bool) {
        ++printed;
        return false;
    };
    addTemplate(20, QStringLiteral("Справка"), tableBlock());
    EXPECT_EQ(PrintReportDocument(nullptr, QStringLiteral("Справка"), {}), PrintOutcome::PrintFailed);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Печать не выполнена")});
}

TEST_F(ReportWindowTest, PrescriptionsPrintAtTheFirstKeyAndClose)
{
    printToPdf();
    addTemplate(22, QStringLiteral("РЕЦЕПТ"), tableBlock());
    openTemplate(22);
    TTableF1FM window;
    // The window only prints at a key press while this flag is set.
    PrescriptionPrintPending = true;
    window.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    int key = Qt::Key_Down;
    // The grid's signal is emitted directly, so the test needs no keyboard focus.
    emit window.Book->KeyDown(key, Qt::NoModifier);
    EXPECT_EQ(printed, 1);
    // Unlike PrintReportDocument, this path prints from a window that is on screen, and afterwards
    // the window closes itself.
    EXPECT_TRUE(shownWhilePrinting);
    EXPECT_FALSE(window.isVisible());
    // ИМПОРТ is one of the codes whose tables close without the question, so the automatic close
    // needs no answer.
    EXPECT_EQ(CurrentTableCode, QStringLiteral("ИМПОРТ"));
    EXPECT_FALSE(PrescriptionPrintPending);
}

// Typing 9 where C101<5 is required fails the commit twice: first with the rule's own text, then,
// with that text empty, with the general one. The refused value must not reach the cell.
TEST_F(ReportWindowTest, ATypedValueBreakingARuleIsRefused)
{
    addTemplate(23, QStringLiteral("Форма"), tableBlock());
    openTemplate(23);
    TTableF1FM window;
    window.show();
    Workbook &b = window.book();
    b.SetSelection(101, 3, 101, 3);
    b.SetValidationRule(QStringLiteral("C101<5"), QStringLiteral("Не больше 4"));
    const QString nine = QStringLiteral("9");
    ASSERT_TRUE(window.Book->BeginCellEdit(&nine));
    EXPECT_FALSE(window.Book->CommitCellEdit());
    // The refused commit leaves the editor open; it is cancelled so that the next edit can begin.
    window.Book->CancelCellEdit();
    b.SetValidationRule(QStringLiteral("C101<5"), QString());
    ASSERT_TRUE(window.Book->BeginCellEdit(&nine));
    EXPECT_FALSE(window.Book->CommitCellEdit());
    window.Book->CancelCellEdit();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Не больше 4"), QStringLiteral("Нарушено условие контроля")}));
    EXPECT_TRUE(b.TextRC(101, 3).isEmpty());
}

TEST_F(ReportWindowTest, AFormulaTypedInARowBecomesItsRuleAndSumsEveryColumn)
{
    addTemplate(24, QStringLiteral("Форма"), tableBlock());
    openTemplate(24);
    TTableF1FM window;
    Workbook &b = window.book();
    // Fills C with 31, 32, 33, D with 41, 42, 43 and E with 51, 52, 53, so each column has a
    // different sum.
    for (int r = 101; r <= 103; ++r)
        for (int c = 3; c <= 5; ++c)
            b.SetNumberRC(r, c, r - 100 + c * 10);
    b.SetNumberSRC(ColServiceSheet(b), 1, 5, 1);  // E is fixed
    b.SetNumberRC(104, 5, 8);
    b.SetFormulaRC(104, 3, QStringLiteral("C101+C102+C103"));
    b.SetSelection(104, 3, 104, 3);
    // Takes the formula of the selected cell as the rule of row 104 and keeps it on the row
    // service sheet with the column letter replaced by W, so it can be applied to any column.
    window.MformStrClick();
    EXPECT_EQ(b.FormulaSRC(RowServiceSheet(b), 104, RowFormulaColumn()), QStringLiteral("W101+W102+W103"));
    b.SetNumberRC(101, 3, 100);
    // Applies the rule column by column: C104 becomes 100+32+33 = 165 and D104 41+42+43 = 126,
    // left as plain numbers without a formula. E is marked fixed and keeps 8 instead of 51+52+53 =
    // 156.
    window.ThisPageClick();
    EXPECT_EQ(b.NumberRC(104, 3), 100 + 32 + 33);
    EXPECT_EQ(b.NumberRC(104, 4), 41 + 42 + 43);
    EXPECT_TRUE(b.FormulaRC(104, 3).isEmpty());
    EXPECT_EQ(b.NumberRC(104, 5), 8);
}
