// The sick-leave certificate and the emergency call card printed from their
// windows into the seeded templates, with SHOW_PRINT_SETUP off, to PDF.
#include "app/tests/DocumentPrints.h"
#include "app/tests/WrittenValues.h"

#include "ambulance/tests/CallsFixture.h"
#include "core/testing/DomainRows.h"
#include "outpatient/THospitalListFM.h"
#include "reports/RegisterReports.h"

#include <QAction>

using namespace templates_testing;

namespace {

// The text after `label` on its line, blanks made single.
QString after(const QString &text, const QString &label)
{
    // The first line holding the label decides, and all that follows the label's first occurrence
    // is returned, later labels included. So "Дата рождения:" yields "07.06.1955 Пол: Ж", not the
    // date alone.
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (l.contains(label))
            return l.section(label, 1).simplified();
    // A missing label gives the same empty string as a label with nothing after it.
    return {};
}

// The last workbook printed.
platform::sheet::Workbook &printedSheet()
{
    // One workbook for the whole test program: the hook overwrites it at each print, and the tests
    // read it afterwards.
    static platform::sheet::Workbook sheet;
    return sheet;
}

// Every print of the report-table window goes to `path`.
void printTo(const QString &path)
{
    // An earlier file is removed first, so a print that never happens cannot pass on old output.
    QFile::remove(path);
    // The hook is static and outlives this call, so it keeps its own copy of the path. It stays in
    // force until TearDown clears it.
    TTableF1FM::PrintHook = [path](platform::sheet::SheetView &view, bool) {
        // The copy is taken through a blob before rendering, so the written cells can still be
        // compared with the page whatever later becomes of the window's own book.
        printedSheet().ReadFromBlob(view.book()->WriteToBlob());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(path);
        return view.PrintTo(printer);
    };
}

// Prints a sick-leave certificate for patient 1. SetUp prepares the templates, the patient, the
// reports and the print hook; the test then inserts its certificate rows and calls print().
class SickLeavePrintTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so it has to be asked about
        // here before its databases are used. The same holds after the seeding.
        if (HasFatalFailure())
            return;
        seedTemplatesInto(tabDb->path(), home.path());
        if (HasFatalFailure())
            return;
        core::testing::PatientRow(rows(), 1)
            .name(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
            .birthday(QDate(1980, 1, 1)).insert();
        start();
        RegisterReports(registry());
        ShowPrintSetup = false;
        printTo(home.filePath(QStringLiteral("list.pdf")));
    }
    void TearDown() override
    {
        // Cleared first, as a hook left in place would send another test's print to this test's
        // file.
        TTableF1FM::PrintHook = nullptr;
        // The window was built on the data module, so it goes before the base class tears that
        // down. It is null when the test stopped before print().
        if (w) {
            w->close();
            w.reset();
        }
        registry().Clear();
        DatamodTest::TearDown();
    }
    // Opens the window on patient 1, triggers its print action and reads the PDF the hook wrote.
    // Rows must be inserted before the call, since the data sets are opened here.
    PrintedPdf print()
    {
        // Reopening fetches the rows afresh, and Locate makes patient 1 the current one before the
        // window is built.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
        w = std::make_unique<THospitalListFM>(*dm);
        platform::db::ClientDataSet &h = w->HList();
        // The parameter is set while the set is closed, so that Open fetches this patient's
        // certificates.
        h.Close();
        h.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = 1;
        h.Open();
        w->show();
        w->acPrint->trigger();
        return readPdf(home.filePath(QStringLiteral("list.pdf")));
    }

    std::unique_ptr<THospitalListFM> w;
};

} // namespace

// The certificate is made out to the representative, whose KIN_ values appear as the holder, while
// FIO1 appears as the family member cared for.
TEST_F(SickLeavePrintTest, ARepresentativesCertificatePrintsItsValuesUnderTheirLabels)
{
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("KIN_LAST_NAME"), QStringLiteral("Иванова")).set(QStringLiteral("KIN_FIRST_NAME"), QStringLiteral("Анна"))
        .set(QStringLiteral("KIN_MIDDLE_NAME"), QStringLiteral("Петровна")).set(QStringLiteral("KIN_POLP"), QStringLiteral("ж"))
        .set(QStringLiteral("KIN_BIRTHDAY"), QDate(1955, 6, 7)).set(QStringLiteral("KIN_DEGREE"), QStringLiteral("мать")).insert();
    row(QStringLiteral("HOSPITAL_LIST")).set(QStringLiteral("ID_HOSPITAL_LIST"), 1).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("LIST_NUMBER"), QStringLiteral("100")).set(QStringLiteral("DATEV"), QDate(2024, 3, 5))
        .set(QStringLiteral("KOD_MAIN"), 2).set(QStringLiteral("KOD_ADD"), 17).set(QStringLiteral("LIST_TYPE"), 1)
        .set(QStringLiteral("WORK_PLACE"), QStringLiteral("Завод")).set(QStringLiteral("YEARS"), 5)
        .set(QStringLiteral("RELATIVE"), 38).set(QStringLiteral("FIO1"), QStringLiteral("Иванов Пётр Ильич"))
        .set(QStringLiteral("DATE_1"), QDate(2024, 2, 1)).set(QStringLiteral("DATE_BEGIN"), QDate(2024, 3, 5))
        .set(QStringLiteral("DATE_END"), QDate(2024, 3, 23)).set(QStringLiteral("DOCTOR"), QStringLiteral("Петров ИС"))
        .set(QStringLiteral("B_S"), 0).insert();
    const PrintedPdf pdf = print();
    ASSERT_FALSE(pdf.text.isEmpty());
    EXPECT_EQ(pdf.pages, 1);
    // Every value written in rows 21 to 90 must be somewhere on the page, and a failure names the
    // missing cells. The checks below then tie values to their labels.
    EXPECT_EQ(notPrinted(pdf.text, writtenCells(printedSheet(), 21, 90)), QString()) << pdf.text.toStdString();
    EXPECT_EQ(after(pdf.text, QStringLiteral("Листок нетрудоспособности")), QString());
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("выдан 05.03.2024 (5 марта 2024 г.)"))) << pdf.text.toStdString();
    EXPECT_EQ(after(pdf.text, QStringLiteral("Ф. И. О.:")), QStringLiteral("ИВАНОВА АННА ПЕТРОВНА"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Дата рождения:")), QStringLiteral("07.06.1955 Пол: Ж"));
    // Nothing stands after the first label, so the text goes straight on to the next label and its
    // mark.
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Первичный:")).startsWith(QStringLiteral("Дубликат: V")));
    // Codes are printed digit by digit with leading zeros: KOD_MAIN 2 becomes "0 2" and KOD_ADD 17
    // becomes "0 1 7".
    EXPECT_EQ(after(pdf.text, QStringLiteral("Причина нетрудосп.:")), QStringLiteral("0 2 травма доп. код: 0 1 7"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Место работы:")), QStringLiteral("ЗАВОД"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("По уходу: возраст, лет")), QStringLiteral("0 5 мес. родство: 3 8"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Ф. И. О. члена семьи:")), QStringLiteral("ИВАНОВ ПЁТР ИЛЬИЧ"));
    // DATE_1 without stay dates: the in-hospital line shows it.
    EXPECT_EQ(after(pdf.text, QStringLiteral("Стационар: с")), QStringLiteral("01.02.2024 1 февраля 2024 г. по"));
    // Only the day of DATE_END is spelled out: 23 March gives "двадцать третье".
    EXPECT_EQ(after(pdf.text, QStringLiteral("по (число прописью):")), QStringLiteral("двадцать третье"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Врач:")), QStringLiteral("ПЕТРОВ ИС"));
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
}

namespace {

// Prints the card of call 1. The patient and the call are inserted before connectOnce(), and the
// test opens the window itself.
class CallCardPrintPdfTest : public ambulance::testing::CallsTest
{
protected:
    void SetUp() override
    {
        CallsTest::SetUp();
        if (HasFatalFailure())
            return;
        seedTemplatesInto(tabDb->path(), home.path());
        if (HasFatalFailure())
            return;
        addPatient(1, QStringLiteral("Петров"), [](platform::db::testing::RowBuilder &r) {
            r.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("МК-7")).set(QStringLiteral("TEL"), QStringLiteral("555-12-34"));
        });
        // The lambda adds columns to the row; the 17 is the number the card prints after its "№".
        addCall(1, 1, QDate(2024, 3, 2), 17, [](platform::db::testing::RowBuilder &r) {
            r.set(QStringLiteral("DRINKED"), 1).set(QStringLiteral("POLSER"), QStringLiteral("СЕР"))
                .set(QStringLiteral("POLNUM"), QStringLiteral("111222")).set(QStringLiteral("SMO"), 3)
                .set(QStringLiteral("CALL_RESULT"), QStringLiteral("Ложный вызов"))
                .set(QStringLiteral("PATIENT_ADDRESS"), QStringLiteral("ул. Садовая, 3"))
                .set(QStringLiteral("TIME_PERED"), QTime(10, 2)).set(QStringLiteral("CALL_TIME_BEGIN"), QTime(10, 5));
        });
        connectOnce();
        RegisterReports(registry());
        ShowPrintSetup = false;
        printTo(home.filePath(QStringLiteral("card.pdf")));
    }
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        CallsTest::TearDown();
        registry().Clear();
    }
};

} // namespace

TEST_F(CallCardPrintPdfTest, TheCardPrintsThePatientAndTheCallOnOnePage)
{
    open(1).acPrint->trigger();
    const PrintedPdf pdf = readPdf(home.filePath(QStringLiteral("card.pdf")));
    ASSERT_FALSE(pdf.text.isEmpty());
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.portrait);
    EXPECT_EQ(notPrinted(pdf.text, writtenCells(printedSheet(), 21, 90)), QString()) << pdf.text.toStdString();
    // Several labels share a printed line, so only its beginning is compared and whatever follows
    // is left open.
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Карта вызова №")).startsWith(QStringLiteral("17 Дата: 02.03.2024 Мед. карта №: МК-7")))
        << pdf.text.toStdString();
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Пациент:")).startsWith(QStringLiteral("Петров Иван Ильич")));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Фамилия:")).startsWith(QStringLiteral("Петров Имя: Иван Отчество: Ильич")));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Телефон:")).startsWith(QStringLiteral("555-12-34")));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Полис:")).startsWith(QStringLiteral("ОМС серия СЕР номер 111222 СМО: 3")));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Алкогольное опьянение:")), QStringLiteral("Да"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Результат вызова:")), QStringLiteral("Ложный вызов"));
    // The times side by side: taken, handed over, departed.
    QString times;
    // 10:02 and 10:05 are TIME_PERED and CALL_TIME_BEGIN from SetUp. If no line holds 10:00, the
    // text stays empty and the check fails.
    const QStringList lines = pdf.text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral("10:00")))
            times = lines[i].simplified();
    EXPECT_TRUE(times.startsWith(QStringLiteral("10:00 10:02 10:05"))) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
}
