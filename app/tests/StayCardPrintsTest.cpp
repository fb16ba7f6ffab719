// The stay card's prints driven from the card into the seeded templates,
// with SHOW_PRINT_SETUP off, printed to PDF and read back: the case records
// "форма003" and "форма66", the cost certificate "Стоимость" and the coupon
// "Талон" of a one-day stay.
#include "app/tests/DocumentPrintStandIn.h"
#include "platform/db/testing/ByHand.h"
#include "app/tests/DocumentPrints.h"
#include "app/tests/WrittenValues.h"

#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/CurrentPatient.h"
#include "patients/api/PatientDocumentLinks.h"
#include "references/api/ReferenceLinks.h"
#include "reports/RegisterReports.h"
#include "reports/api/ReportLinks.h"

#include <QAction>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

// The lines of `text` holding `part`, blanks made single.
QStringList linesWith(const QString &text, const QString &part)
{
    QStringList out;
    // The raw line is tested and only the kept copy is simplified, so a `part` with a blank in it
    // matches only where the laid-out text has that same single blank.
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (l.contains(part))
            out << l.simplified();
    return out;
}

// Returns what follows the first `label` on the first line that holds it: "Поступил: 01.02.2024"
// gives "01.02.2024". The result is empty both when no line has the label and when nothing stands
// after it.
QString after(const QString &text, const QString &label)
{
    const QStringList l = linesWith(text, label);
    return l.isEmpty() ? QString() : l.first().section(label, 1).simplified();
}

// An operation's name: its number, then 'я' up to 66 characters.
QString operationName(int i)
{
    // For a one-digit number the prefix is 11 characters long, so the 55 letters bring the name to
    // 66. That is six more than the 60 the cost certificate is expected to show.
    return QStringLiteral("Операция %1 ").arg(i) + QString(55, QChar(0x44F));
}

// Fixture that drives a real stay window. A test calls open() first, as `fm` is null until then,
// picks a stay with stay(), and prints with print(). The hook set there keeps a copy of the
// printed workbook in `sheet` and writes a PDF, so a test can compare the cells written with the
// text that came out.
class StayCardPrintsTest : public hospital::testing::StayTest
{
protected:
    void SetUp() override
    {
        StayTest::SetUp();
        // A fatal assertion leaves only the function it is in, so a failed base SetUp() still
        // returns here. Without this check the seeding would run on a database that may not exist.
        if (HasFatalFailure())
            return;
        seedTemplatesInto(tabDb->path(), home.path());
    }
    void TearDown() override
    {
        // The hook is static and its lambda holds `this`, so it must be dropped before the fixture
        // is destroyed.
        TTableF1FM::PrintHook = nullptr;
        // `fm` is null when a test stopped before open() created it. The window is destroyed
        // before the base class takes down its own state.
        if (fm) {
            fm->close();
            fm.reset();
        }
        // The registry, the current patient and the clinic name are shared by the whole process.
        // They are emptied so that one test's links and card do not reach the next.
        registry().Clear();
        currentPatient().Reset();
        CurrentLpuFullName.clear();
        StayTest::TearDown();
    }

    // Patient 1, a disabled child (`INVALID_KOD` 7), with stay 1 of day
    // care (kind 2), a cost and five operations, and stay 2 of one day in a
    // department of one-day stays, without operations.
    TStacionarFM &open()
    {
        // The middle name set here completes the "Петров Иван Ильич" that the prints are checked
        // for; the surname and first name are not set in this call.
        addPatient(1, 0, [](hospital::testing::RowBuilder &r) {
            r.set(QStringLiteral("INVALID_KOD"), 7).set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Ильич"))
                .set(QStringLiteral("GENDER"), QStringLiteral("Мужской")).set(QStringLiteral("TEL"), QStringLiteral("555-12-34"))
                .set(QStringLiteral("HOUSE_NUMBER"), QStringLiteral("5")).set(QStringLiteral("FLAT_NUMBER"), 12)
                .set(QStringLiteral("SNILS_KOD"), QStringLiteral("11122233344"))
                .set(QStringLiteral("POLICY_SERIA"), QStringLiteral("АБ")).set(QStringLiteral("POLICY_NUM"), QStringLiteral("654321"));
        });
        // Kind 2 and cost 1500 lead to the certificate's line "Лечение в дневном стационаре" with
        // "1500,00". Only the main diagnosis is given, which leaves the differential one empty for
        // the case record's check.
        addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024), [](hospital::testing::RowBuilder &r) {
            r.set(QStringLiteral("HELPKIND"), 2).set(QStringLiteral("COST"), 1500).set(QStringLiteral("OTDEL"), 5)
                .set(QStringLiteral("HISTORY_NUM"), QStringLiteral("777"))
                .set(QStringLiteral("MKB_MAIN"), QStringLiteral("J18.0"));
        });
        // This stay has its own admission date, 01.01.2024, so a print that used the wrong stay
        // would show 01.02.2024 instead.
        addStay(2, 1, d(1, 1, 2024), d(2, 1, 2024), [](hospital::testing::RowBuilder &r) {
            r.set(QStringLiteral("OTDEL"), 5).set(QStringLiteral("BED_DAYS"), 1);
        });
        // Both stays carry `OTDEL` 5, which leads to this row and its name "Терапия".
        row(QStringLiteral("OTDEL")).set(QStringLiteral("ID"), 5).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).set(QStringLiteral("PL_BOLN"), 1).insert();
        // `ID` and `KOD` differ on purpose of the check: the link below stores 3, which matches
        // `KOD`, so a lookup by `ID` would not find the name.
        row(QStringLiteral("STAC_OPER_DIFFICULTES")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Кровотечение")).insert();
        // Operation i gets the code A16.i, the key 10 + i and the date i February 2024; the first
        // is A16.1, key 11, 01.02.2024. The shared code ties the operation to its name in
        // `INDUSL`.
        for (int i = 1; i <= 5; ++i) {
            const QString code = QStringLiteral("A16.%1").arg(i);
            row(QStringLiteral("INDUSL")).set(QStringLiteral("ID_INDICES"), i).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("KOD_ALT"), code).set(QStringLiteral("DISPLAY_NAME"), operationName(i)).insert();
            row(QStringLiteral("STAC_OPERATIONS")).set(QStringLiteral("ID_STAC_OPER"), 10 + i)
                .set(QStringLiteral("STACIONAR_ID"), 1).set(QStringLiteral("OPER_DATE"), d(i, 2, 2024))
                .set(QStringLiteral("OPER_USL"), code).insert();
        }
        // Key 11 is the first operation, so its row alone may show "Кровотечение".
        row(QStringLiteral("STAC_OPER_DIFFS")).set(QStringLiteral("ID_STAC_OPER_DIFFS"), 1)
            .set(QStringLiteral("STACIONAR_ID"), 1).set(QStringLiteral("STAC_OPER_ID"), 11)
            .set(QStringLiteral("KOD_DIFF"), 3).insert();
        openPatient(1);
        // These two datasets are closed and opened again to load the reference rows inserted
        // above.
        for (const char *name : {"cdsInd", "cdsOtdel"}) {
            dm->dataSet(QString::fromLatin1(name))->Close();
            dm->dataSet(QString::fromLatin1(name))->Open();
        }
        // TearDown() clears the registry, so the report links have to be registered anew for each
        // test.
        RegisterReports(registry());
        // The main window's card: each control shows a text of its own.
        const auto own = [](const char *control) { return QStringLiteral("карта-") + QString::fromLatin1(control); };
        // As each text carries its control's name, a value taken from the wrong control can be
        // recognised in the print.
        CurrentPatient::Card card;
        card.address = {own("edFullAdr"), own("edFaktAdr"), own("laRegion"), own("laNPunkt"), own("laNPunktKLADR"),
                        own("laStreet"), own("laStreetKLADR"), own("edDBHouse"), own("edDBKorpus"), own("edDBFlat")};
        card.socialStatus = own("laSocialStatus");
        card.workPlace = own("laWPlace");
        card.lastFluorography = QDate(2023, 3, 1);
        card.riskGroup = own("laGroupRisk");
        card.riskGroupCode = own("edDBGroupRisk");
        card.attachedClinic = QStringLiteral("подсказка-edDBPatientHosp");
        card.healthGroup = own("cbHealthGroup");
        card.workKind = own("laWorkKindName");
        card.district = own("laDistrict");
        card.privilege = own("laLgota");
        card.faculty = own("edDBFakult");
        card.studyGroup = own("edDBGroup");
        currentPatient().SetCardShown(card);
        currentPatient().SetPolicy(own("laInsuarance"), QVariant(), QVariant());
        ShowPrintSetup = false;
        CurrentLpuFullName = QStringLiteral("ГБУЗ Городская больница");
        // The window is created only after the rows, the patient, the card and the links are in
        // place.
        fm = std::make_unique<TStacionarFM>();
        fm->show();
        fm->updateActions();
        return *fm;
    }
    void stay(int idh)
    {
        // A failed Locate ends only this helper, not the test that called it; the test goes on
        // with the failure recorded.
        ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), idh));
        // Moving to another stay can change which commands apply, so the actions are refreshed
        // before print() checks that its command is enabled.
        fm->updateActions();
    }
    // Each print from now on goes to the PDF; `fails` first refuses that
    // many prints.
    void printToPdf(int fails = 0)
    {
        // The old file goes first, so a PDF found later can only come from a print made after this
        // call.
        QFile::remove(pdfPath());
        refused = 0;
        // `fails` is copied, as the hook outlives this call, while `refused` lives in the fixture
        // so that tests can read it. With `fails` 1 the first print is refused and the next,
        // seeing 1 < 1 false, goes through.
        TTableF1FM::PrintHook = [this, fails](platform::sheet::SheetView &view, bool) {
            if (refused < fails) {
                ++refused;
                // A refused print leaves no PDF and does not touch `sheet`.
                return false;
            }
            // The round trip through a blob makes an independent copy, so the cells can still be
            // examined after the print has ended.
            sheet.ReadFromBlob(view.book()->WriteToBlob());
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdfPath());
            return view.PrintTo(printer);
        };
    }
    // Sets the hook, triggers the command and reads the file back at once, which relies on the
    // print finishing inside trigger(). The enabled check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    PrintedPdf print(QAction *command)
    {
        printToPdf();
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
        command->trigger();
        return readPdf(pdfPath());
    }
    QString pdfPath() const { return home.filePath(QStringLiteral("stay.pdf")); }
    // A second template of `code` named `name`: the seeded one with its
    // title row `titleRow` reading `title`.
    void addCopy(const QString &code, const QString &name, int titleRow, const QString &title)
    {
        Workbook b;
        // The copy starts from the stored blob, so it keeps the seeded layout and differs only in
        // its title.
        b.ReadFromBlob(dm->SQLConnectF1Tables
                           .scalar(QStringLiteral("select TABF1 from CAT where KODALT = ?"), {code})
                           .toByteArray());
        b.SetTextRC(titleRow, 2, title);
        // The counter gives each copy its own key: the first is stored under 9001, the second
        // under 9002.
        ++copies;
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), 9000 + copies).set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), 9000 + copies)
            .set(QStringLiteral("KODALT"), code).set(QStringLiteral("NAMEFOLDER"), name)
            .set(QStringLiteral("TABF1"), b.WriteToBlob()).insert();
    }

    std::unique_ptr<TStacionarFM> fm;
    // Prints turned down since the last printToPdf(), which sets it back to 0.
    int refused = 0;
    // Copies added by addCopy() in this test; it feeds their keys.
    int copies = 0;
    Workbook sheet;  // the last one printed
};

} // namespace

// Prints both records for stay 1 and compares them with the rows inserted by open(), then prints
// stay 2 from the same window.
TEST_F(StayCardPrintsTest, TheCaseRecordsShowThePatientTheStayAndTheFirstThreeOperations)
{
    open();
    stay(1);
    for (QAction *command : {fm->acPrint, fm->acPrint2}) {
        SCOPED_TRACE(command->objectName().toStdString());
        const PrintedPdf pdf = print(command);
        // The window's messages are attached because a print that was given up leaves its reason
        // there and no text in the PDF.
        ASSERT_FALSE(pdf.text.isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_TRUE(pdf.portrait);
        // Every value written shows; B68 repeats the territory of D49.
        EXPECT_EQ(notPrinted(pdf.text, writtenCells(sheet, 21, 90), {{68, 2}}), QString()) << pdf.text.toStdString();
        // The form number in the heading tells the two templates apart: `acPrint` must bring 003
        // and `acPrint2` 066.
        EXPECT_TRUE(pdf.text.contains(command == fm->acPrint ? QStringLiteral("(форма № 003/у)")
                                                             : QStringLiteral("(форма № 066/у)")));
        // These checks look only at the start of the value, since the laid-out line may go on with
        // another column's text.
        EXPECT_TRUE(after(pdf.text, QStringLiteral("Пациент:")).startsWith(QStringLiteral("Петров Иван Ильич")))
            << pdf.text.toStdString();
        EXPECT_TRUE(after(pdf.text, QStringLiteral("Инвалидность:")).startsWith(QStringLiteral("7 ребенок-инвалид")));
        EXPECT_TRUE(after(pdf.text, QStringLiteral("История болезни №")).startsWith(QStringLiteral("777")));
        EXPECT_TRUE(after(pdf.text, QStringLiteral("Поступил:")).startsWith(QStringLiteral("01.02.2024")));
        EXPECT_TRUE(after(pdf.text, QStringLiteral("Выписан:")).startsWith(QStringLiteral("05.02.2024")));
        EXPECT_TRUE(after(pdf.text, QStringLiteral("Отделение:")).startsWith(QStringLiteral("Терапия")));
        // The operations' rows in order; the fourth and fifth are left out.
        QStringList codes;
        // The code is the first word of its row: "A16.1 Операция 1 ..." gives "A16.1". Comparing
        // the whole list checks the number of rows and their order together.
        for (const QString &l : linesWith(pdf.text, QStringLiteral("A16.")))
            codes << l.section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(codes, (QStringList{"A16.1", "A16.2", "A16.3"})) << pdf.text.toStdString();
        // The first operation's name wraps; its date and complication follow.
        const QString first = pdf.text.section(QStringLiteral("A16.1"), 1).section(QStringLiteral("A16.2"), 0, 0);
        // `first` is all the text between the first and second codes, so it also covers the lines
        // onto which the long name wraps.
        EXPECT_TRUE(first.contains(QStringLiteral("Операция 1")));
        EXPECT_TRUE(first.contains(QStringLiteral("01.02.2024"))) << pdf.text.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("Кровотечение")));
        EXPECT_EQ(int(pdf.text.count(QStringLiteral("Кровотечение"))), 1);
        // A typed diagnosis prints; an empty code prints nothing, not its mask.
        EXPECT_TRUE(after(pdf.text, QStringLiteral("Основной диагноз:")).startsWith(QStringLiteral("J18.0")));
        EXPECT_EQ(after(pdf.text, QStringLiteral("Дифф. диагноз:")), QString());
        // The digit in the pattern keeps captions with the bare word from being counted.
        EXPECT_EQ(int(pdf.text.count(QRegularExpression(QStringLiteral("Операция \\d")))), 3);
        EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
    }

    // The stay without operations: the rows under the titles are empty.
    stay(2);
    const PrintedPdf pdf = print(fm->acPrint);
    ASSERT_FALSE(pdf.text.isEmpty());
    // Stay 1 was printed from this window just before, so operations carried over from it would
    // show up here.
    EXPECT_TRUE(linesWith(pdf.text, QStringLiteral("A16.")).isEmpty()) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QRegularExpression(QStringLiteral("Операция \\d"))));
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Кровотечение")));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Поступил:")).startsWith(QStringLiteral("01.01.2024")));
    // The list was not cleared in this test, so this covers the two prints of stay 1 as well.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Checks the certificate line by line: the patient, the period, the sum beside the right kind of
// care, and the operation names shortened to fit.
TEST_F(StayCardPrintsTest, TheCostCertificateNamesTheCareKindAndThreeOperationsCut)
{
    open();
    stay(1);
    const PrintedPdf pdf = print(fm->acPrintSt);
    ASSERT_FALSE(pdf.text.isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Справка о стоимости лечения")));
    // The certificate's values are looked for in rows 99 to 125, while the case records' are taken
    // from rows 21 to 90.
    EXPECT_EQ(notPrinted(pdf.text, writtenCells(sheet, 99, 125)), QString());
    EXPECT_EQ(linesWith(pdf.text, QStringLiteral("ГБУЗ Городская больница")).size(), 1);
    // Here the whole rest of the line must match, so nothing else may stand beside the name, the
    // period or the sum.
    EXPECT_EQ(after(pdf.text, QStringLiteral("Пациент:")), QStringLiteral("Петров Иван Ильич"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Период: с")), QStringLiteral("01.02.2024 по 05.02.2024"));
    EXPECT_EQ(after(pdf.text, QStringLiteral("Лечение в дневном стационаре")), QStringLiteral("1500,00"))
        << pdf.text.toStdString();
    // "  включая:" on its own line, then the three names, 60 characters each.
    const QStringList lines = pdf.text.split(QLatin1Char('\n'));
    int at = -1;
    // The trimmed line must equal the word, which rules out a line that merely contains it. `at`
    // stays -1 if there is none, and the assertion below then ends the test.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == QStringLiteral("включая:"))
            at = i;
    ASSERT_GE(at, 0) << pdf.text.toStdString();
    QStringList names;
    // Blank lines between the rows are skipped, and the loop stops after four entries or at the
    // end of the text.
    for (int i = at + 1; i < lines.size() && names.size() < 4; ++i)
        if (!lines[i].trimmed().isEmpty())
            names << lines[i].trimmed();
    // Sixty characters are the 11 of the prefix and 49 of the 55 letters. value() gives an empty
    // string for a missing name, so a short list fails the comparison and does not index past its
    // end.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(names.value(i), operationName(i + 1).left(60)) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Операция 4")));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Several templates of a code: the cost certificate takes the first without
// a list, the case record lists them.
TEST_F(StayCardPrintsTest, OfTwoTemplatesTheCertificateTakesTheFirstAndTheRecordAsks)
{
    open();
    // Each copy has a title of its own, which lets the PDF tell which of two templates with the
    // same code was used.
    addCopy(QStringLiteral("Стоимость"), QStringLiteral("Вторая справка"), 99, QStringLiteral("Вторая справка"));
    addCopy(QStringLiteral("форма003"), QStringLiteral("Вторая карта"), 98, QStringLiteral("Вторая карта"));
    QStringList asked;
    // Stands in for the list dialog: it records the caption and answers by leaving the dataset on
    // the chosen row, with true for a choice made and false when the wanted name is absent.
    registry().SetLink(links::PickFromList, [&asked](QWidget *, platform::db::ClientDataSet &ds, const QString &field,
                                                    const QString &caption, int, int) {
        asked << caption;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(field).AsString() == QStringLiteral("Вторая карта"))
                return true;
        return false;
    });
    stay(1);
    PrintedPdf pdf = print(fm->acPrintSt);
    // No caption recorded means that the certificate was printed without asking.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Справка о стоимости лечения"))) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Вторая справка")));

    pdf = print(fm->acPrint);
    // Comparing the whole list also proves that the question came exactly once.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Отчеты с типом 'форма003'")});
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Вторая карта"))) << pdf.text.toStdString();
    // The copy differs from the seeded template in its title row only, so the form number and the
    // three operations must still be printed.
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("(форма № 003/у)")));
    EXPECT_EQ(linesWith(pdf.text, QStringLiteral("A16.")).size(), 3);
}

// Uses one window for three prints: a refused one, a good one and one whose template is gone.
TEST_F(StayCardPrintsTest, AfterAFailedPrintTheOtherRecordPrintsAndAMissingOneIsNamed)
{
    open();
    stay(1);
    // printToPdf() is called directly, as print() would go on to read a PDF that a refused print
    // never writes.
    printToPdf(1);
    fm->acPrint2->trigger();
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(QFile::exists(pdfPath()));
    // Anything reported about the refused print is dropped here, so the exact comparison of
    // messages further down sees only what comes later.
    messages.clear();
    // The hook is not set again: its one refusal is used up, so this print goes through. The page
    // must be form 003, with nothing left of the refused 066.
    fm->acPrint->trigger();
    const PrintedPdf pdf = readPdf(pdfPath());
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("(форма № 003/у)"))) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("066/у")));

    // The template is removed while the window stays open, so the next print has to notice that
    // the stored row is gone.
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("delete from CAT where KODALT = 'форма003'"));
    // This also deletes the PDF of the good print; otherwise the last check would find that file.
    printToPdf();
    fm->acPrint->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом: форма003")});
    EXPECT_FALSE(QFile::exists(pdfPath()));
}

// The coupon goes through the main window's document print, stood in for
// here by the same fill.
TEST_F(StayCardPrintsTest, TheCouponOfAOneDayStayShowsItsAdmissionAndDepartment)
{
    open();
    standInDocumentPrint(*dm, [](const QString &control, bool hint) {
        return (hint ? QStringLiteral("подсказка-") : QStringLiteral("карта-")) + control;
    });
    // The coupon is printed for stay 2, the one-day stay, and its date must be that stay's
    // admission, 01.01.2024.
    stay(2);
    const PrintedPdf pdf = print(fm->acPrintt);
    ASSERT_FALSE(pdf.text.isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Талон амбулаторного пациента")));
    EXPECT_EQ(notPrinted(pdf.text, writtenCells(sheet, 21, 90)), QString()) << pdf.text.toStdString();
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Дата:")).startsWith(QStringLiteral("01.01.2024"))) << pdf.text.toStdString();
    // One line each: the department and the admission room must both appear, and neither may be
    // repeated.
    EXPECT_EQ(linesWith(pdf.text, QStringLiteral("Терапия")).size(), 1);
    EXPECT_EQ(linesWith(pdf.text, QStringLiteral("Приемный покой")).size(), 1);
}
