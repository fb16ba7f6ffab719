// The dispensary window's extract "Выписка" and control card "Д_карта"
// printed into the seeded templates through the report-table window.
#include "app/tests/SeededTemplates.h"
#include "platform/db/testing/ByHand.h"

#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/testing/DomainRows.h"
#include "dispensary/DispensaryRoutines.h"
#include "dispensary/TDispensaryFM.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/TTableF1FM.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QPrinter>
#include <QProcess>

using namespace templates_testing;

namespace {

// Fixture for the dispensary window's two prints. SetUp seeds one patient, a doctor and ten
// dispensary rows, then replaces the report table's print by a hook that copies the filled cells
// instead of printing. A test calls open(), starts a print through a button method or the acPrint
// action, and compares what cell() returns with the seeded values. The hook, the clinic code and
// the current user are globals, so TearDown puts them back for the next test.
class DispensaryPrintTest : public SeededReportsTest
{
protected:
    static constexpr int kPatient = 1234;

    void SetUp() override
    {
        SeededReportsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it is checked here
        // before anything is seeded into a half-built fixture.
        if (HasFatalFailure())
            return;
        core::testing::PatientRow(main(), kPatient)
            .name(QStringLiteral("Орлова"), QStringLiteral("Вера"), QStringLiteral("Павловна"))
            .insert();
        // The update has no WHERE and so reaches every PATIENT row. House 5, block А and flat 12
        // become the tail "5/А, кв.12" of the address expected in the extract; the settlement and
        // street come from the card set further down.
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET HOUSE_NUMBER = '5', KORPUS_NAME = 'А', FLAT_NUMBER = 12, "
                                      "FULL_ADDRESS = NULL, SNILS_KOD = NULL"));
        // The ids are 1 but the codes are 4 here and 3 for the department, the numbers the doctor
        // row carries. Mixing up id and code would find no name.
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
        core::testing::DoctorRow(main(), 7).code(7).name(QStringLiteral("Зайцев"), QStringLiteral("Олег"))
            .speciality(4).department(3).insert();
        // Nine rows with a privilege, one without among them.
        for (int i = 0; i < 10; ++i) {
            // Row i gets id i + 1, diagnosis J4i, the date i + 1 February 2020 and the privilege
            // 901 + i. For i = 2 that is id 3, J42, 03.02.2020 and 903.
            auto r = row(QStringLiteral("DISPENSARY"));
            r.set(QStringLiteral("ID"), i + 1).set(QStringLiteral("IDP"), kPatient)
                .set(QStringLiteral("MKB"), QStringLiteral("J4%1").arg(i))
                .set(QStringLiteral("DATE_BEGIN"), QDate(2020, 2, i + 1)).set(QStringLiteral("KODVR"), 7);
            // Row i = 1 (id 2, J41) gets no W1 and no LGOTA row, so 902 is missing from the codes
            // 901 to 910 and the extract has a gap to close.
            if (i != 1) {
                r.set(QStringLiteral("W1"), QString::number(901 + i));
                row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), i + 1).set(QStringLiteral("KOD"), 901 + i)
                    .set(QStringLiteral("NAME"), QStringLiteral("Льгота %1").arg(901 + i)).insert();
            }
            r.insert();
        }
        RegisterReports(registry());
        CurrentPatient::Card card;
        card.address.settlement = QStringLiteral("Энск");
        card.address.street = QStringLiteral("Садовая");
        currentPatient().SetCardShown(card);
        currentPatient().SetPolicy(QStringLiteral("СК Надежда"), QVariant(), QVariant());
        CurrentLpuCode = 34;
        CurrentUser.DISP_VIEW = CurrentUser.DISP_EDIT = true;
        // Takes the place of the real print. Clearing the map first means that cells holds the
        // last print alone, while printed counts them all.
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            const platform::sheet::Workbook &b = *view.book();
            cells.clear();
            // Formatted text is kept, so dates compare as they are displayed. Cells that are blank
            // or lie outside rows 21 to 60 and columns 3 to 8 are not stored.
            for (int r = 21; r <= 60; ++r)
                for (int c = 3; c <= 8; ++c)
                    if (const QString t = b.FormattedTextRC(r, c); !t.isEmpty())
                        cells.insert(qMakePair(r, c), t);
            ++printed;
            return true;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the data module it was built on and the globals it may use
        // are still in place.
        fm.reset();
        // The hook captures this fixture; left set, it would write into a destroyed object at the
        // next print.
        TTableF1FM::PrintHook = nullptr;
        CurrentLpuCode = 0;
        CurrentUser = TUserInfo();
        currentPatient().Reset();
        SeededReportsTest::TearDown();
    }

    // Puts the patient dataset on the seeded patient and opens that patient's dispensary rows
    // before the window is built. The reference stays valid until the next open() or TearDown, as
    // fm owns the window.
    TDispensaryFM &open()
    {
        dm->cdsPatient->Open();
        dm->cdsPatient->Locate(QStringLiteral("IDP"), kPatient);
        DispensaryRoutines(*dm).OpenRows(kPatient);
        fm = std::make_unique<TDispensaryFM>(*dm);
        fm->show();
        return *fm;
    }
    // A cell that was not stored gives an empty string, so the tests need not tell blank from
    // absent.
    QString cell(int row, int col) const { return cells.value(qMakePair(row, col)); }

    QHash<QPair<int, int>, QString> cells;
    int printed = 0;
    std::unique_ptr<TDispensaryFM> fm;
};

TEST_F(DispensaryPrintTest, WithoutTheClinicCodeNothingPrints)
{
    // Overrides the 34 from SetUp. The print has to stop before the hook, leaving printed at 0,
    // with this one message and no other.
    CurrentLpuCode = 0;
    open().tbPrintClick();
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не выбран код ЛПУ в меню \"Установки\"")});
}

TEST_F(DispensaryPrintTest, TheExtractListsSevenPrivilegedRowsWithoutGaps)
{
    TDispensaryFM &w = open();
    w.tbPrintClick();
    // An ASSERT, because without a print the map would be empty and each comparison below would
    // fail for the same reason.
    ASSERT_EQ(printed, 1);
    EXPECT_EQ(cell(24, 5), QStringLiteral("Орлова Вера Павловна"));
    EXPECT_EQ(cell(28, 5), QStringLiteral("Энск, Садовая, 5/А, кв.12"));
    EXPECT_EQ(cell(33, 5), QStringLiteral("СК Надежда"));
    // SNILS_KOD is NULL here, so the number is made from codes: the clinic's 34 as 034, and
    // patient 1234 as 00001234 cut into 000-012 34. The 0 in the next column marks it as not a
    // real SNILS.
    EXPECT_EQ(cell(42, 5), QStringLiteral("034-000-012 34"));
    EXPECT_EQ(cell(42, 6), QStringLiteral("0"));
    // 902 is absent since its row has no privilege; 909 and 910 are seeded but fall beyond the
    // seven rows.
    const QStringList codes = {"901", "903", "904", "905", "906", "907", "908"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(cell(50 + i, 3), codes[i]) << 50 + i;
        EXPECT_EQ(cell(50 + i, 8), QStringLiteral("Льгота ") + codes[i]) << 50 + i;
    }
    EXPECT_EQ(cell(50, 4), QStringLiteral("01.02.2020"));
    EXPECT_EQ(cell(50, 5), QStringLiteral("01.02.2020"));
    // Row 57 would be the eighth line. It stays empty although two privileged rows are left over.
    EXPECT_TRUE(cell(57, 3).isEmpty());

    // Ctrl+P prints the kind chosen last; a real SNILS is cut with its flag.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET SNILS_KOD = '123-456-789 01'"));
    // The update went straight to the database, past the open dataset. Reopening loads the new
    // SNILS, and Locate puts the dataset on the patient again.
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    dm->cdsPatient->Locate(QStringLiteral("IDP"), kPatient);
    w.acPrint->trigger();
    ASSERT_EQ(printed, 2);
    EXPECT_EQ(cell(42, 5), QStringLiteral("123-456-789 01"));
    EXPECT_EQ(cell(42, 6), QStringLiteral("1"));
    EXPECT_EQ(cell(50, 3), QStringLiteral("901"));
}

TEST_F(DispensaryPrintTest, TheControlCardShowsTheCurrentRow)
{
    TDispensaryFM &w = open();
    // Id 3 is not the first row, so the card can show 903 and J42 only if it follows the dataset's
    // current row.
    dm->dataSet(QStringLiteral("cdsDispensary"))->Locate(QStringLiteral("ID"), 3);
    w.tbPrint2Click();
    ASSERT_EQ(printed, 1);
    EXPECT_EQ(cell(50, 3), QStringLiteral("903"));
    EXPECT_EQ(cell(50, 5), QStringLiteral("03.02.2020"));
    EXPECT_EQ(cell(50, 8), QStringLiteral("Льгота 903"));
    EXPECT_EQ(cell(51, 3), QStringLiteral("J42"));
    EXPECT_EQ(cell(52, 3), QStringLiteral("Терапевт"));
    // The surname and the first letter of the seeded "Олег"; the speciality beside it is the
    // PROFESSION name found through code 4.
    EXPECT_EQ(cell(52, 4), QStringLiteral("Зайцев О"));
    EXPECT_TRUE(cell(51, 3 + 1).isEmpty()) << "no ICD-10 row for J42";
    EXPECT_TRUE(cell(53, 3).isEmpty());
}

TEST_F(DispensaryPrintTest, CtrlPFirstPrintsTheExtractToPdf)
{
    const QString pdf = QDir(home.path()).filePath(QStringLiteral("vypiska.pdf"));
    // Replaces the hook from SetUp, so cells and printed play no part in this test. The path is
    // captured by value because the hook stays set until TearDown, after the local variable is
    // gone.
    TTableF1FM::PrintHook = [pdf](platform::sheet::SheetView &view, bool) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(pdf);
        return view.PrintTo(printer);
    };
    // Ctrl+P before either print button: the extract.
    open().acPrint->trigger();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Also false when pdftotext cannot be started, so a missing tool fails here and not as missing
    // text.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // 901 and 908 are the first and the last code of the seven-row extract, so both ends of the
    // list must reach the paper.
    for (const QString &t : {QStringLiteral("Орлова Вера Павловна"), QStringLiteral("901"), QStringLiteral("908")})
        EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
}

} // namespace
