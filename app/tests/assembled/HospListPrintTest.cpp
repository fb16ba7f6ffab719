// The sick-leave document printed from its window through the report-table
// window's print protocol, over a small template "Больничный".
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "outpatient/THospitalListFM.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QAction>
#include <QHash>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Prints a sick-leave document without a printer and checks the cells of the filled sheet. SetUp
// stores a patient and his document, registers the reports and installs a print hook; the test
// adds a template, opens the window with open() and triggers its print command. The hook then
// receives the finished sheet, copies its non-empty cells into `cells` and counts the print. The
// hook is a static member that refers to the fixture, so TearDown removes it before the window and
// the data module go.
class HospListPrintTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before its data module is used.
        if (HasFatalFailure())
            return;
        core::testing::PatientRow(rows(), 1)
            .name(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
            .birthday(QDate(1980, 1, 1)).insert();
        row(QStringLiteral("HOSPITAL_LIST")).set(QStringLiteral("ID_HOSPITAL_LIST"), 1)
            .set(QStringLiteral("PATIENT_ID"), 1).set(QStringLiteral("LIST_NUMBER"), QStringLiteral("100"))
            .set(QStringLiteral("DATEV"), QDate(2024, 3, 5)).set(QStringLiteral("KOD_MAIN"), 2)
            .set(QStringLiteral("DATE_END"), QDate(2024, 3, 23)).set(QStringLiteral("B_S"), 0).insert();
        start();
        CurrentUser.REF_MKB_EDIT = true;
        RegisterReports(registry());
        ShowPrintSetup = false;
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            const platform::sheet::Workbook &b = *view.book();
            cells.clear();
            // Reads one row beyond each end of the cleared range 21 to 75, so a heading kept in
            // row 20 can be seen.
            for (int r = 20; r <= 76; ++r)
                for (int c = 2; c <= 12; ++c)
                    if (const QString t = b.FormattedTextRC(r, c); !t.isEmpty())
                        cells.insert(qMakePair(r, c), t);
            ++printed;
            return true;
        };
    }
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        if (w) {
            w->close();
            w.reset();
        }
        DatamodTest::TearDown();
    }
    void addTemplate(int id, const QString &leftOver)
    {
        platform::sheet::Workbook t;
        reports::InitNewTable(t);
        // Row 60 lies inside the range that is cleared before filling, so this text must vanish;
        // the heading in row 20 lies above it and must survive.
        t.SetTextRC(60, 3, leftOver);
        t.SetTextRC(20, 3, QStringLiteral("шапка"));
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), id).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), id)
            .set(QStringLiteral("KODALT"), QStringLiteral("Больничный"))
            .set(QStringLiteral("NAMEFOLDER"), QStringLiteral("Больничный лист"))
            .set(QStringLiteral("TABF1"), t.WriteToBlob()).insert();
    }
    THospitalListFM &open()
    {
        // Reopened so that the patient can be found, and made current before the window is built.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
        w = std::make_unique<THospitalListFM>(*dm);
        platform::db::ClientDataSet &h = w->HList();
        h.Close();
        // The list is opened with the patient's key, as the key is a parameter of its query and
        // not a filter on loaded rows.
        h.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = 1;
        h.Open();
        w->show();
        return *w;
    }
    // Empty text stands both for an empty cell and for one outside the copied range.
    QString cell(int row, int col) const { return cells.value(qMakePair(row, col)); }

    std::unique_ptr<THospitalListFM> w;
    QHash<QPair<int, int>, QString> cells;
    int printed = 0;
};

TEST_F(HospListPrintTest, TheDocumentFillsTheClearedTemplate)
{
    addTemplate(1, QStringLiteral("из шаблона"));
    open().acPrint->trigger();
    ASSERT_EQ(printed, 1);
    // Opening date 5 March 2024: the full date stands in one cell and the month's name in another.
    EXPECT_EQ(cell(23, 2), QStringLiteral("05.03.2024"));
    EXPECT_EQ(cell(23, 4), QStringLiteral("марта"));
    // KOD_MAIN 2 is printed with a leading zero and again in words.
    EXPECT_EQ(cell(34, 2), QStringLiteral("02"));
    EXPECT_EQ(cell(34, 8), QStringLiteral("травма"));
    // The day of the end date, 23 March, is written out in words.
    EXPECT_EQ(cell(47, 10), QStringLiteral("двадцать третье"));
    EXPECT_EQ(cell(24, 2), QStringLiteral("ИВАНОВ ПЁТР ИЛЬИЧ"));
    EXPECT_EQ(cell(30, 2), QStringLiteral("V"));
    // Rows 21 to 75 are cleared first; the rows above stay.
    EXPECT_TRUE(cell(60, 3).isEmpty());
    EXPECT_EQ(cell(20, 3), QStringLiteral("шапка"));
}

} // namespace
