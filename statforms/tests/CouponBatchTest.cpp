// The batch of visit coupons: one coupon per visit of the doctor, filled
// into the template and printed (to PDF files here) through the dialog.
#include "statforms/PassportFills.h"

#include "platform/ui/Messages.h"
#include "statforms/TfmPasport.h"
#include "statforms/tests/StatFormsFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>

using namespace statforms;
using statforms::testing::StatFormsTest;
using platform::ui::MessageButton;

namespace {

// Runs the coupon batch against one doctor, whose id is 1 and whose typed code is 15. Prints
// become numbered PDF files in a temporary directory, so counting the files counts the printed
// coupons.
class CouponTest : public StatFormsTest
{
protected:
    void SetUp() override
    {
        StatFormsTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // checked before the database is used.
        if (HasFatalFailure())
            return;
        doctor(1, QStringLiteral("Врачева"), 10, {{"KOD", 15}, {"KODLG", QStringLiteral("42")}});
        TfmPasport::PrintHook = [this](platform::sheet::SheetView &v) -> std::optional<PrintFailure> {
            // The simulated failure comes before the file is numbered and created, so a failed
            // coupon leaves no PDF.
            if (failPrint)
                return PrintFailure{QStringLiteral("EPrinter"), QStringLiteral("Нет бумаги")};
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfs.filePath(QStringLiteral("%1.pdf").arg(++printed)));
            if (!v.PrintTo(printer))
                return PrintFailure{QStringLiteral("EPrinter"), QStringLiteral("PDF")};
            return std::nullopt;
        };
    }
    void TearDown() override
    {
        // The hook is static and its lambda holds this fixture, so it must not outlive the test.
        TfmPasport::PrintHook = nullptr;
        StatFormsTest::TearDown();
    }
    // The dialog over the table, its doctor code typed, "Выполнить" pressed.
    int execute(const QString &doctorCode, bool confirm, TfmPasport **kept = nullptr)
    {
        reopenBooks();
        auto *dialog = new TfmPasport(table(QStringLiteral("ТАЛОНЫ")));
        // A fixed today makes the default period the same on any date the tests run.
        dialog->FormActivate(QDate(2024, 4, 10));
        dialog->edKodDoctor->setText(doctorCode);
        dialog->cbPodt->setChecked(confirm);
        dialog->bnExecuteClick();
        // Read before the dialog may be deleted.
        const int result = dialog->result();
        if (kept)
            *kept = dialog;
        else
            delete dialog;
        return result;
    }
    QStringList written() const
    {
        return QDir(pdfs.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

    QTemporaryDir pdfs;
    int printed = 0;
    bool failPrint = false;
};

} // namespace

TEST_F(CouponTest, ACouponTakesFourDiagnosesAndFourPrescriptionsAndBuildsTheAddress)
{
    row(QStringLiteral("NPUNKT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
        .set(QStringLiteral("NAME"), QStringLiteral("Берёзовка")).insert();
    row(QStringLiteral("STREETS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 4)
        .set(QStringLiteral("NAME"), QStringLiteral("Лесная")).insert();
    // FULL_ADDRESS holds only spaces, which must count as empty, so the address has to be put
    // together from the codes, house, building and flat.
    patient(1, QStringLiteral("Сидоров"), {{"NAS_PUNKT_KOD", 3}, {"STREET_KOD", 4}, {"HOUSE_NUMBER", 12},
                                           {"KORPUS_NAME", QStringLiteral("Б")}, {"FLAT_NUMBER", 7},
                                           {"FULL_ADDRESS", QStringLiteral("   ")}});
    visit(1, 1, QDate(2024, 3, 4), {{"DOCTOR", 1}});
    // Five diagnoses for four places, with the third marked as main, so both the limit and the
    // reordering show.
    for (int d = 1; d <= 5; ++d)
        diagnosis(d, 1, 1, QStringLiteral("J0%1").arg(d),
                  {{"IS_MAIN_IN_VISIT", d == 3 ? 1 : 0}, {"DISP_TYPE", 2}, {"DISP_END_REASON", 3}});
    for (int p = 1; p <= 5; ++p)
        prescription(p, 1, QDate(2024, 3, 4), QStringLiteral("J01"), 100 + p, {{"KODVR", QStringLiteral("00042")}});
    // A mark just below the prescription rows 82 to 85 would show a fifth prescription spilling
    // over.
    book.SetTextRC(86, 4, QStringLiteral("под таблицей"));

    CouponRun run;
    run.lastHeadRow = kHead;
    run.start = QDate(2024, 3, 1);
    run.finish = QDate(2024, 3, 31);
    run.doctorCode = QStringLiteral("15");
    run.confirmEach = false;
    run.tell = platform::ui::showBox;
    int prints = 0;
    reopenBooks();
    // The comma expression counts the call and returns an empty optional, which stands for a
    // successful print.
    run.print = [&prints] { return ++prints, std::optional<PrintFailure>(); };
    ASSERT_EQ(PassportFill(*dm, book).RunCoupons(run), FillOutcome::Done);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(cell(28, 5), QStringLiteral("Берёзовка, Лесная, 12, кор. \"Б\", кв.7"));
    EXPECT_EQ(cell(45, 5), QStringLiteral("Сидоров"));
    EXPECT_EQ(cell(48, 5), QStringLiteral("15"));
    EXPECT_EQ(cell(48, 8), QStringLiteral("Врачева А.С."));
    // J03 was inserted third and comes first because of IS_MAIN_IN_VISIT.
    EXPECT_EQ(cell(71, 3), QStringLiteral("J03"));  // the main one first
    for (int r = 71; r <= 74; ++r) {
        EXPECT_FALSE(cell(r, 3).isEmpty()) << r;
        EXPECT_EQ(cell(r, 5), QStringLiteral("Снят")) << r;
        EXPECT_EQ(cell(r, 6), QStringLiteral("Иное")) << r;
    }
    // The fifth diagnosis would have landed here.
    EXPECT_TRUE(cell(75, 3).isEmpty());
    // The code must stay text: as a number 00042 would lose its zeros.
    for (int r = 82; r <= 85; ++r)
        EXPECT_EQ(cell(r, 6), QStringLiteral("00042")) << r;
    EXPECT_EQ(cell(86, 4), QStringLiteral("под таблицей"));
    EXPECT_TRUE(cell(86, 3).isEmpty());
}

// With today at 10.04.2024 the default period takes the two March visits and leaves out 5 April,
// hence two files from three visits.
TEST_F(CouponTest, WithoutConfirmationEveryCouponPrintsAndTheDialogCloses)
{
    patient(1, QStringLiteral("Сидоров"));
    visit(1, 1, QDate(2024, 3, 4), {{"DOCTOR", 1}});
    visit(2, 1, QDate(2024, 3, 5), {{"DOCTOR", 1}});
    visit(3, 1, QDate(2024, 4, 5), {{"DOCTOR", 1}});
    EXPECT_EQ(execute(QStringLiteral("15"), false), QDialog::Accepted);
    EXPECT_EQ(written().size(), 2);
}

TEST_F(CouponTest, NoToTheQuestionStopsTheBatchWithTheDialogOpen)
{
    patient(1, QStringLiteral("Сидоров"));
    visit(1, 1, QDate(2024, 3, 4), {{"DOCTOR", 1}});
    visit(2, 1, QDate(2024, 3, 5), {{"DOCTOR", 1}});
    // The question comes before the first coupon too: Yes prints one, No stops before the second,
    // which makes two questions and one file.
    messages.queueAnswer(MessageButton::Yes);
    messages.queueAnswer(MessageButton::No);
    EXPECT_NE(execute(QStringLiteral("15"), true), QDialog::Accepted);
    EXPECT_EQ(written().size(), 1);
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Продолжить печать талонов ?"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
}

// Two visits give two identical boxes, so the second coupon was tried after the first failed, and
// the dialog still closes as accepted.
TEST_F(CouponTest, AFailingPrintIsShownAndTheBatchGoesOn)
{
    patient(1, QStringLiteral("Сидоров"));
    visit(1, 1, QDate(2024, 3, 4), {{"DOCTOR", 1}});
    visit(2, 1, QDate(2024, 3, 5), {{"DOCTOR", 1}});
    failPrint = true;
    EXPECT_EQ(execute(QStringLiteral("15"), false), QDialog::Accepted);
    const QString box = QStringLiteral("Ошибка печати отчета: \n\nEPrinter\nНет бумаги");
    EXPECT_EQ(messages.texts(), (QStringList{box, box}));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
}

TEST_F(CouponTest, TheDoctorCodeIsRequiredAndLookedUpAsAWholeNumber)
{
    patient(1, QStringLiteral("Сидоров"));
    visit(1, 1, QDate(2024, 3, 4), {{"DOCTOR", 1}});
    struct Case { const char *typed; const char *message; };
    // "15 or 1=1" begins with a valid code, so it shows that the whole text must be a number. 16
    // is well formed but belongs to no doctor.
    const Case cases[] = {{"", "Не задан код врача!"},
                          {"15 or 1=1", "Код доктора отсутствует в справочнике"},
                          {"16", "Код доктора отсутствует в справочнике"}};
    for (const Case &c : cases) {
        messages.clear();
        EXPECT_NE(execute(QString::fromUtf8(c.typed), false), QDialog::Accepted) << c.typed;
        // Comparing the whole list also proves that a refusal shows one message and no further
        // one.
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)}) << c.typed;
    }
    EXPECT_TRUE(written().isEmpty());
}
