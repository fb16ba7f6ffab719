// Typing into a cell of every window built on the sheet view: capitals with
// Shift held, Shift alone, the arrows, Return, Tab and Esc, each press
// handled once (a press bouncing between the cell editor and the grid is
// stopped and counted), the cells keeping what was typed and the window
// staying open.
#include "dispensary/tests/AnalysesFixture.h"

#include "core/ProgramFolder.h"
#include "dispensary/TfmAnalSelf.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/sheet/view/tests/CellKeys.h"
#include "reports/ProtocolRoutines.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"
#include "reports/TfmEHealth.h"

#include <QApplication>
#include <QTest>

#include <memory>

using platform::sheet::SheetView;
using platform::sheet::Workbook;

namespace {

// Puts four sheet windows through one keyboard scenario, with GetParam() choosing the window for
// each run. open() first prepares the rows or the stored workbook that window needs, then builds
// and shows it and hands back its SheetView with two cells to type in. The test clicks those
// cells, sends keys through CellKeys and reads the outcome from the workbook behind the view. The
// fixture owns the window through one of three pointers, so TearDown can destroy it before the
// base fixture takes its data away.
enum class SheetWindow { Protocol, ProtocolTemplate, ReportTable, AnalysisResults };

// Counted in the sheet's own numbering, the one CellScreenRect and TextRC take and ActiveRow and
// ActiveCol return.
struct Cell {
    int row, col;
};

class SheetWindowKeysTest : public AnalysesFixture, public ::testing::WithParamInterface<SheetWindow>
{
protected:
    void SetUp() override
    {
        AnalysesFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        SetProgramFolder(home.path());
        CurrentUser.REPORTS_EDIT = true;
        ShowPrintSetup = false;
        ProtocolMode = reports::ProtocolVisit;
        PrintTarget.clear();
    }
    void TearDown() override
    {
        // Resetting an empty pointer does nothing, so the windows this run did not build need no
        // test of their own.
        protocol.reset();
        table.reset();
        if (results) {
            // The scenario has typed into the result cells, so both change flags are cleared
            // before the window is hidden and destroyed. The data sets that OpenDataSets opened
            // are closed only once the window using them is gone.
            results->HeaderChanged = results->SheetChanged = false;
            results->hide();
            results.reset();
            TfmAnalSelf::CloseDataSets();
        }
        ProtocolMode = reports::ProtocolVisit;
        AnalysesFixture::TearDown();
    }

    // The window of the test's kind, shown; its view and two cells to type in.
    QWidget *open(SheetView *&view, Cell &a, Cell &b)
    {
        switch (GetParam()) {
        case SheetWindow::Protocol:
        case SheetWindow::ProtocolTemplate: {
            links::ProtocolEditorCall call;
            // The same 11 that visitOfToday() stores as the KOD of the profession and gives the
            // doctor as speciality.
            call.speciality = 11;
            if (GetParam() == SheetWindow::Protocol) {
                visitOfToday();
                call.mode = reports::ProtocolVisit;
            } else {
                protocolTemplate();
                call.mode = reports::ProtocolTemplate;
            }
            protocol = std::make_unique<TfmEHealth>(call);
            protocol->show();
            view = protocol->Book;
            a = {100, 5};
            b = {101, 5};
            return protocol.get();
        }
        case SheetWindow::ReportTable:
            reportTemplate();
            table = std::make_unique<TTableF1FM>();
            table->resize(1000, 700);
            table->show();
            view = table->Book;
            a = {101, 3};
            b = {102, 3};
            return table.get();
        case SheetWindow::AnalysisResults:
            choosePatient(kIvan);
            // The patient is chosen and the data sets are opened before the constructor runs;
            // CloseDataSets in TearDown is the counterpart of this call.
            TfmAnalSelf::OpenDataSets(kOak, kIvan);
            results = std::make_unique<TfmAnalSelf>(kOak);
            results->resize(1200, 700);
            results->show();
            view = results->Book;
            a = {TfmAnalSelf::kFirstRow, TfmAnalSelf::ColResult};
            b = {TfmAnalSelf::kFirstRow + 1, TfmAnalSelf::ColResult};
            return results.get();
        }
        // The four enumerators all return above. A value outside them would end here with view
        // still null, and the test's first ASSERT would stop it.
        return nullptr;
    }

    // Patient 1's visit of today by a therapist, current in cdsVisit.
    void visitOfToday()
    {
        row(QStringLiteral("PROFESSION")).set("ID", 3).set("KOD", 11).set("NAME", QStringLiteral("Терапевт"))
            .set("IS_PAYED_BY_OMS", 1).insert();
        core::testing::DoctorRow(rows(), 1).code(101).name(QStringLiteral("Иванова")).speciality(11).insert();
        core::testing::VisitRow(rows(), 10, kIvan).handle(1).date(QDate::currentDate()).doctor(1).insert();
        choosePatient(kIvan);
        auto *visits = dm->cdsVisit;
        // Parameters are set while the data set is closed, so that Open reads the visit just
        // inserted. The first takes the patient, the second a date five years back, well before
        // the visit's own date of today. The filter is switched off so that it cannot hide visit
        // 10 from Locate.
        visits->Close();
        visits->SetFiltered(false);
        visits->Params()[0].SetAsInteger(kIvan);
        visits->Params()[1].SetAsDate(QDate::currentDate().addYears(-5));
        visits->Open();
        ASSERT_TRUE(visits->Locate(QStringLiteral("F_ID"), 10));
    }
    // A stored protocol template, current in the templates' list.
    void protocolTemplate()
    {
        // A new protocol workbook is written out as the template's blob, so the window has a real
        // sheet to load. The list is reopened afterwards because the row goes into the table
        // behind it.
        Workbook block;
        reports::NewProtocolWorkbook(block);
        row(QStringLiteral("DH_PATTERNS")).set("ID_DH_PATTERNS", 1).set("DISPLAY_NAME", QStringLiteral("Осмотр"))
            .set("PATTERN_BLOB", block.WriteToBlob()).insert();
        auto &templates = ds("FcdsDHPaterns");
        templates.Close();
        templates.Open();
        ASSERT_TRUE(templates.Locate(QStringLiteral("ID_DH_PATTERNS"), 1));
    }
    // A new report table in the catalogue, opened as the catalogue opens it.
    void reportTemplate()
    {
        Workbook block;
        reports::InitNewTable(block);
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set("NPP", 30).set("KODFOLDER", 0).set("KODELMT", 30).set("KODALT", QStringLiteral("Форма"))
            .set("NAMEFOLDER", QStringLiteral("Форма")).set("TABF1", block.WriteToBlob()).insert();
        // Read back after the insert: 30, unless the catalogue already holds a higher KODELMT. The
        // same key goes to the query's parameter and to ReportCode, so both point at one table.
        const int key = dm->SQLConnectF1Tables.scalar(QStringLiteral("select max(KODELMT) from CAT")).toInt();
        dm->dataSet(QStringLiteral("qryF1Tables"))->Params().ParamByName(QStringLiteral("P_KODELMT")).SetAsInteger(key);
        auto *cds = dm->dataSet(QStringLiteral("cdsF1Tables"));
        cds->Close();
        dm->SetProviderName(cds, QStringLiteral("dspF1Tables"));
        cds->SetCommandText(QString());
        cds->Open();
        ReportCode = key;
    }

    std::unique_ptr<TfmEHealth> protocol;
    std::unique_ptr<TTableF1FM> table;
    std::unique_ptr<TfmAnalSelf> results;
};

// CellKeys returns how often a press was handled, and 1 is the wanted answer. type() gives 1 for a
// whole word too, so its result is not a sum over the letters. Where a key may have to open the
// editor first, EXPECT_LE also accepts 0.
TEST_P(SheetWindowKeysTest, KeysInACellAreHandledOnce)
{
    SheetView *view = nullptr;
    Cell a{}, b{};
    QWidget *window = open(view, a, b);
    ASSERT_TRUE(window && view);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QApplication::processEvents();
    Workbook &cells = *view->book();
    platform::sheet::testing::CellKeys keys(*view);
    auto *grid = view->findChild<QWidget *>(QStringLiteral("SheetGrid"));
    // The cell's rectangle is in the view's coordinates while the click goes to the grid inside
    // it, hence mapFrom. The active cell is checked after each click, so that the keys that follow
    // cannot land in another cell unnoticed.
    const auto click = [&](Cell at) {
        const QRect r = view->CellScreenRect(at.row, at.col);
        ASSERT_FALSE(r.isEmpty()) << at.row << ':' << at.col;
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->mapFrom(view, r.center()));
        ASSERT_EQ(cells.ActiveRow(), at.row);
        ASSERT_EQ(cells.ActiveCol(), at.col);
    };

    // Opened with F2: Shift, the caret's arrows and Return.
    click(a);
    EXPECT_LE(keys.press(Qt::Key_F2), 1);
    ASSERT_TRUE(view->IsCellEditing());
    EXPECT_EQ(keys.type(QStringLiteral("Жалобы")), 1);
    EXPECT_EQ(keys.shift(), 1);
    // The caret moves from the end of "Жалобы" to before its last letter, so the "Н" typed next
    // gives "ЖалобНы". Up and Down must then leave both the text and the editor as they are, for
    // Return to be the key that closes it.
    EXPECT_EQ(keys.press(Qt::Key_Left), 1);
    EXPECT_EQ(keys.type(QStringLiteral("Н")), 1);
    EXPECT_EQ(keys.press(Qt::Key_Up), 1);
    EXPECT_EQ(keys.press(Qt::Key_Down), 1);
    EXPECT_EQ(keys.press(Qt::Key_Return), 1);
    EXPECT_FALSE(view->IsCellEditing());
    EXPECT_EQ(cells.TextRC(a.row, a.col), QStringLiteral("ЖалобНы"));

    // Typed over, left with Tab.
    click(b);
    EXPECT_LE(keys.type(QStringLiteral("Кашель")), 1);
    EXPECT_EQ(keys.press(Qt::Key_Tab), 1);
    EXPECT_FALSE(view->IsCellEditing());
    EXPECT_EQ(cells.TextRC(b.row, b.col), QStringLiteral("Кашель"));

    // Esc drops the typing, not the window.
    click(b);
    EXPECT_LE(keys.type(QStringLiteral("Нет")), 1);
    EXPECT_EQ(keys.shift(), 1);
    EXPECT_EQ(keys.press(Qt::Key_Escape), 1);
    EXPECT_FALSE(view->IsCellEditing());
    // "Кашель" was stored by Tab in the step before, so finding it here proves that Esc dropped
    // "Нет" and brought back the earlier text.
    EXPECT_EQ(cells.TextRC(b.row, b.col), QStringLiteral("Кашель"));
    EXPECT_TRUE(window->isVisible());

    // Typed over, an arrow leaves the cell where the window lets it, else moves the caret.
    click(a);
    EXPECT_LE(keys.type(QStringLiteral("Да")), 1);
    EXPECT_LE(keys.press(Qt::Key_Right), 1);
    // Right may already have closed the editor and stored the text. If it only moved the caret,
    // Return finishes the edit, and "Да" replaces "ЖалобНы" either way.
    if (view->IsCellEditing()) {
        EXPECT_EQ(keys.press(Qt::Key_Return), 1);
    }
    EXPECT_FALSE(view->IsCellEditing());
    EXPECT_EQ(cells.TextRC(a.row, a.col), QStringLiteral("Да"));
    EXPECT_TRUE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, SheetWindowKeysTest,
                         ::testing::Values(SheetWindow::Protocol, SheetWindow::ProtocolTemplate,
                                           SheetWindow::ReportTable, SheetWindow::AnalysisResults),
                         [](const ::testing::TestParamInfo<SheetWindow> &info) {
                             // The returned name becomes the last part of the test's full name, so
                             // it must be unique and made of letters and digits, as GoogleTest
                             // requires.
                             switch (info.param) {
                             case SheetWindow::Protocol: return std::string("Protocol");
                             case SheetWindow::ProtocolTemplate: return std::string("ProtocolTemplate");
                             case SheetWindow::ReportTable: return std::string("ReportTable");
                             case SheetWindow::AnalysisResults: return std::string("AnalysisResults");
                             }
                             return std::string("Unknown");
                         });

} // namespace
