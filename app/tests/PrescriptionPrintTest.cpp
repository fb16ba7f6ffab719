// The preferential prescription printed from its window into the seeded
// "рецепт", "рецепт2" and "1МИ": value cells, digit boxes, marks, the SNILS
// substitute and the barcode over the placeholder pictures, also as read
// back from the printed page.
#include "DocumentPrints.h"
#include "platform/db/testing/ByHand.h"
#include "WrittenValues.h"

#include "outpatient/ReceptBarcode.h"
#include "outpatient/tests/ReceptsFixture.h"
#include "core/CurrentPatient.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/sheet/view/SheetView.h"

#include <QImage>

#include "platform/barcode/testing/Pdf417Reader.h"

using namespace outpatient::testing;
using platform::sheet::Workbook;

namespace {

// The picture as stored (PNG); its symbol read back.
QByteArray decode(const QByteArray &png)
{
    // Data that does not load as a PNG gives an empty array, which cannot equal the expected
    // record text.
    QImage symbol;
    return symbol.loadFromData(png, "PNG") ? platform::barcode::testing::readPdf417Symbol(symbol) : QByteArray();
}

// Adds the templates, a second drug, one patient and one prescription to the receipts fixture. Its
// hook keeps a copy of the printed book and counts the print without making a page, so the tests
// read cells, fonts and pictures straight from `sheet`.
class PrescriptionPrintTest : public ReceptsTest
{
protected:
    void SetUp() override
    {
        ReceptsTest::SetUp();
        if (HasFatalFailure())
            return;
        templates_testing::seedTemplatesInto(tabDb->path(), home.path());
        // Asked again after the seeding, since a fatal failure in that helper also returns here as
        // if nothing had happened.
        if (HasFatalFailure())
            return;
        // Drug 555 is there for the tests that switch the prescription to it to get the medical
        // products form.
        addDrug(2, 555, QStringLiteral("Тест-полоски"), QStringLiteral("Изделия медицинские"));
        // The house number comes from this row, the settlement and street from the card below. The
        // flat number 0 is expected to stay out of the address: "Москва, Ленина, 5".
        row(QStringLiteral("PATIENT"))
            .set(QStringLiteral("IDP"), 1234).set(QStringLiteral("LAST_NAME"), QStringLiteral("Иванов"))
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Иван")).set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Петрович"))
            .set(QStringLiteral("BIRTHDAY"), QDate(1950, 2, 3)).set(QStringLiteral("HOUSE_NUMBER"), QStringLiteral("5"))
            .set(QStringLiteral("FLAT_NUMBER"), 0).set(QStringLiteral("PRIVILEGE_KOD"), 7).insert();
        // The blanks in the series are deliberate test data: they must reach the digit boxes as
        // they stand, one character a box.
        addRecept(1, 1234, kToday, 12345678, QStringLiteral(" 60 05 "));
        connectOnce();
        CurrentLpuCode = 45;
        RegisterReports(registry());
        CurrentPatient::Card card;
        card.address.settlement = QStringLiteral("Москва");
        card.address.street = QStringLiteral("Ленина");
        currentPatient().SetCardShown(card);
        ShowPrintSetup = false;
        SideColumnCount = 2;
        // Returning true reports a successful print. The copy goes through a blob because the
        // print window and its book are gone by the time the test looks at the cells.
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            sheet.ReadFromBlob(view.book()->WriteToBlob());
            ++printed;
            return true;
        };
    }
    void TearDown() override
    {
        // The static hook holds a pointer to this fixture, and the registry and current patient
        // are shared too, so all three are cleared before the base TearDown.
        TTableF1FM::PrintHook = nullptr;
        registry().Clear();
        currentPatient().Reset();
        ReceptsTest::TearDown();
    }
    // The print shows the window; its first key prints the sheet and closes it.
    void printAndTouch(QAction *command)
    {
        // The handler is set up before the trigger, because the command does not return until the
        // modal window has closed.
        platform::ui::testkit::whenModal<TTableF1FM>([this](TTableF1FM *t) {
            ++shown;
            int key = Qt::Key_Down;
            emit t->Book->KeyDown(key, Qt::NoModifier);
        });
        command->trigger();
    }
    QString cell(int row, int col) const { return sheet.TextRC(row, col); }
    // Joins `count` boxes from column 7 on, each followed by a bar. An empty box gives nothing
    // before its bar while a blank gives a space, so "7||" and "7| |" are different results.
    QString boxes(int row, int count) const
    {
        QString out;
        for (int c = 7; c < 7 + count; ++c)
            out += cell(row, c) + QLatin1Char('|');
        return out;
    }
    // The font is read from the selection, so the cell is selected first. This moves the selection
    // of the kept copy only.
    platform::sheet::FontInfo font(int row, int col)
    {
        sheet.SetSelection(row, col, row, col);
        return sheet.Font();
    }
    Workbook sheet;
    int printed = 0, shown = 0;
};

TEST_F(PrescriptionPrintTest, CellsBoxesMarksSnilsAndTheBarcode)
{
    open(1234, false);
    ASSERT_EQ(w->Mode, TReceptsFM::Viewing);
    printAndTouch(w->acPrint);
    ASSERT_EQ(printed, 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    // Shown although SHOW_PRINT_SETUP is off, printed at the first key, closed.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(PrescriptionPrintPending);
    EXPECT_EQ(cell(23, 5), QStringLiteral("Иванов И.П."));
    EXPECT_EQ(cell(25, 5), QStringLiteral("Москва, Ленина, 5"));
    EXPECT_EQ(cell(30, 5), QStringLiteral("007"));
    EXPECT_EQ(boxes(30, 3), QStringLiteral("0|0|7|"));
    // Of the number 12345678 the first seven digits fill their boxes and the eighth box stays
    // empty.
    EXPECT_EQ(boxes(45, 8), QStringLiteral("1|2|3|4|5|6|7||"));
    EXPECT_EQ(boxes(44, 7), QStringLiteral(" |6|0| |0|5| |"));
    EXPECT_EQ(boxes(22, 8), QStringLiteral("1|5|0|5|2|0|2|4|"));
    // The SNILS substitute: LPU 45 and IDP 1234.
    EXPECT_EQ(cell(32, 5), QStringLiteral("045-000-012 34"));
    EXPECT_EQ(scalar(QStringLiteral("select SNILS_KOD from PATIENT where IDP = 1234")).toString(),
              QStringLiteral("045-000-012-34"));
    // The open data set shows the new number as well, yet holds no pending change that a later
    // save could write.
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("SNILS_KOD")).AsString(), QStringLiteral("045-000-012-34"));
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
    // SROK 1 underlines its option; privilege 7 marks the federal group with shadow.
    EXPECT_TRUE(font(135, 21).underline);
    EXPECT_FALSE(font(135, 18).underline);
    EXPECT_TRUE(font(112, 11).underline);
    EXPECT_TRUE(font(112, 11).shadow);
    EXPECT_FALSE(font(113, 11).underline);

    // Both placeholders carry the one symbol of the record at their places.
    const int first = sheet.ObjFirstID(), second = sheet.ObjNextID(first);
    ASSERT_GT(second, 0);
    EXPECT_EQ(sheet.ObjNextID(second), 0);
    const platform::sheet::Picture *p1 = sheet.ObjPicture(first), *p2 = sheet.ObjPicture(second);
    EXPECT_EQ(p1->kind, QStringLiteral("png"));
    EXPECT_EQ(p1->data, p2->data);
    EXPECT_EQ(std::vector<double>({p1->x1, p1->y1, p1->x2, p1->y2}), std::vector<double>({9, 99, 21, 104}));
    // The second place is the first one moved 33 to the right: 9 to 42 and 21 to 54, with the same
    // top and bottom.
    EXPECT_EQ(std::vector<double>({p2->x1, p2->y1, p2->x2, p2->y2}), std::vector<double>({42, 99, 54, 104}));
    // Builds the expected record from the cells of the printed sheet, so the barcode is held
    // against what the reader of the form sees and not against the database rows.
    ReceptCells c;
    c.c22 = cell(22, 5), c.c30 = cell(30, 5), c.c32 = cell(32, 5), c.c34 = cell(34, 5), c.c36 = cell(36, 5);
    c.c37 = cell(37, 5), c.c39 = cell(39, 5), c.c41 = cell(41, 5), c.c42 = cell(42, 5), c.c44 = cell(44, 5);
    c.c45 = cell(45, 5), c.c47 = cell(47, 5);
    const ReceptRecord record = BuildReceptRecord(c, 0, 1);
    ASSERT_TRUE(record.error.isEmpty()) << record.error.toStdString();
    const QByteArray text = ReceptBarcodeText(record.bytes).toLatin1();
    EXPECT_EQ(text.size(), 225);
    EXPECT_EQ(decode(p1->data), text);
    EXPECT_TRUE(QFile::exists(QDir(home.path()).filePath(QStringLiteral("shkod.emf"))));

    // A second print finds the stored SNILS and prints it as stored.
    printAndTouch(w->acPrint);
    EXPECT_EQ(cell(32, 5), QStringLiteral("045-000-012-34"));
}

TEST_F(PrescriptionPrintTest, RegionalPrivilegeAndNonNumericOgrn)
{
    // Changed before the window opens, so that the prescription is loaded with privilege 901. The
    // mark then has to move from row 112, the federal group, to row 113.
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set KODLG = 901 where ID_RECEPTS = 1"));
    // The value has a letter O among its digits, which is enough to make the code non-numeric.
    platform::db::testing::byHand(rows(), QStringLiteral("update OUR_HOSPITALS set SHORT_NAME = '10270000O0001' where KOD_HOSPITAL = ?"),
                   {ownClinic});
    reopenOwnClinic();
    open(1234, false);
    printAndTouch(w->acPrint);
    // The form is still printed; only the barcode is left out, with the message checked below.
    ASSERT_EQ(printed, 1);
    EXPECT_TRUE(font(113, 11).underline);
    EXPECT_TRUE(font(113, 11).shadow);
    EXPECT_FALSE(font(112, 11).underline);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Нецифровой код ОГРН, формирование штрих-кода невозможно!")});
    // The placeholders stay as the template has them.
    const int first = sheet.ObjFirstID(), second = sheet.ObjNextID(first);
    ASSERT_GT(second, 0);
    EXPECT_NE(sheet.ObjPicture(first)->kind, QStringLiteral("png"));
    EXPECT_NE(sheet.ObjPicture(second)->kind, QStringLiteral("png"));
}

TEST_F(PrescriptionPrintTest, TemplateByDrugAndTheSecondCommand)
{
    // The drug alone selects the other form here. It is recognised by the full name in place of
    // initials, by having no pictures and by its option text in column 2 instead of 11.
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set DRUG_KOD = 555 where ID_RECEPTS = 1"));
    open(1234, false);
    printAndTouch(w->acPrint);
    ASSERT_EQ(printed, 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cell(23, 5), QStringLiteral("Иванов Иван Петрович"));
    EXPECT_EQ(sheet.ObjFirstID(), 0);
    EXPECT_TRUE(font(112, 2).underline);
    EXPECT_FALSE(font(112, 11).underline);

    // "рецепт2" whatever the drug: initials.
    printAndTouch(w->acPrint2);
    ASSERT_EQ(printed, 2);
    EXPECT_EQ(cell(23, 5), QStringLiteral("Иванов И.П."));

    // Missing "рецепт2": its own message, and the first command still
    // chooses by the drug.
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("delete from CAT where KODALT = 'рецепт2'"));
    messages.clear();
    // Triggered directly: no print window is expected, and a handler waiting for one would be left
    // over. The count staying at 2 confirms that nothing was printed.
    w->acPrint2->trigger();
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом: рецепт2")});
    printAndTouch(w->acPrint);
    ASSERT_EQ(printed, 3);
    EXPECT_EQ(cell(23, 5), QStringLiteral("Иванов Иван Петрович"));
}

} // namespace

namespace {

// The print's sheet kept and printed to a PDF in the program folder.
class PrescriptionPdfTest : public PrescriptionPrintTest
{
protected:
    // Replaces the fixture's hook with one that also prints to a PDF, then runs the command
    // through the same window and key press. `printed` still counts, so a test can tell a print
    // that never ran from a page that cannot be read.
    templates_testing::PrintedPdf printPdf(QAction *command)
    {
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("recept.pdf"));
        QFile::remove(pdf);
        TTableF1FM::PrintHook = [this, pdf](platform::sheet::SheetView &view, bool) {
            sheet.ReadFromBlob(view.book()->WriteToBlob());
            ++printed;
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdf);
            return view.PrintTo(printer);
        };
        printAndTouch(command);
        return templates_testing::readPdf(pdf);
    }
    // The text after `label` on its line, blanks made single.
    static QString after(const QString &text, const QString &label)
    {
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.contains(label))
                return l.section(label, 1).simplified();
        return {};
    }
};

} // namespace

TEST_F(PrescriptionPdfTest, TheSeededMedicalProductsFormPrintsFullNamesAndBoxesWithoutABarcode)
{
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set DRUG_KOD = 555 where ID_RECEPTS = 1"));
    open(1234, false);
    const auto pdf = printPdf(w->acPrint);
    ASSERT_EQ(printed, 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Рецепт на медицинские изделия"))) << pdf.text.toStdString();
    // Every value written shows, the dates of E22 and E24 a digit a box (the
    // number of E45 is checked above); Q30 and S30 are the form's own.
    EXPECT_EQ(templates_testing::notPrinted(pdf.text, templates_testing::writtenCells(sheet, 21, 90),
                                            {{22, 5}, {24, 5}, {45, 5}, {30, 17}, {30, 19}}),
              QString());
    for (const int row : {22, 24}) {
        // Splitting on an empty separator yields single characters plus empty ends, which are
        // skipped. "15.05.2024" loses its dots and becomes "1 5 0 5 2 0 2 4", the way boxed digits
        // read back from the page.
        const QString boxed = sheet.TextRC(row, 5).remove(QLatin1Char('.')).split(QString(), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        EXPECT_TRUE(pdf.text.contains(boxed)) << row << " " << boxed.toStdString();
    }
    EXPECT_EQ(after(pdf.text, QStringLiteral("Пациент:")), QStringLiteral("Иванов Иван Петрович"));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Врач:")).startsWith(QStringLiteral("Петров Павел Сергеевич")));
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Льгота:")).startsWith(QStringLiteral("0 0 7 МКБ-10: E 1 1")));
    // The blank boxes of the series vanish when the line's blanks are made single, so " 60 05 "
    // reads as "6 0 0 5".
    EXPECT_TRUE(after(pdf.text, QStringLiteral("Серия")).startsWith(QStringLiteral("6 0 0 5 № 1 2 3 4 5 6 7")))
        << pdf.text.toStdString();
    EXPECT_EQ(after(pdf.text, QStringLiteral("Выписан:")), QStringLiteral("1 5 0 5 2 0 2 4"));
    // No picture; the federal group marked on the left option text.
    EXPECT_EQ(sheet.ObjFirstID(), 0);
    EXPECT_EQ(sheet.TextRC(112, 2), QStringLiteral("федеральный бюджет"));
    // The form carries the options twice side by side, and the mark has to be on both, in columns
    // 2 and 42.
    EXPECT_TRUE(font(112, 2).underline);
    EXPECT_TRUE(font(112, 42).underline);
    EXPECT_FALSE(font(113, 2).underline);
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
}

// The barcode of the printed page, rendered at 300 dpi, reads back as the
// record's text; SROK 1 and the regional group are the marked options.
TEST_F(PrescriptionPdfTest, ThePrintedBarcodeDecodesToTheRecord)
{
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set KODLG = 901, SROK = 1 where ID_RECEPTS = 1"));
    open(1234, false);
    const auto pdf = printPdf(w->acPrint);
    ASSERT_EQ(printed, 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdf.pages, 1);
    // Here too both halves are checked: the group in columns 11 and 42, the term in columns 21 and
    // 52.
    EXPECT_TRUE(font(113, 11).underline);
    EXPECT_TRUE(font(113, 42).underline);
    EXPECT_FALSE(font(112, 11).underline);
    EXPECT_TRUE(font(135, 21).underline);
    EXPECT_TRUE(font(135, 52).underline);
    EXPECT_FALSE(font(135, 18).underline);

    ReceptCells c;
    c.c22 = cell(22, 5), c.c30 = cell(30, 5), c.c32 = cell(32, 5), c.c34 = cell(34, 5), c.c36 = cell(36, 5);
    c.c37 = cell(37, 5), c.c39 = cell(39, 5), c.c41 = cell(41, 5), c.c42 = cell(42, 5), c.c44 = cell(44, 5);
    c.c45 = cell(45, 5), c.c47 = cell(47, 5);
    const ReceptRecord record = BuildReceptRecord(c, 0, 1);
    ASSERT_TRUE(record.error.isEmpty()) << record.error.toStdString();
    const QByteArray text = ReceptBarcodeText(record.bytes).toLatin1();

    // Given without an extension, because pdftoppm adds ".png" itself and, with -singlefile, no
    // page number.
    const QString png = QDir(home.path()).filePath(QStringLiteral("recept"));
    templates_testing::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"),
                                                            QStringLiteral("-r"), QStringLiteral("300"),
                                                            QStringLiteral("-singlefile"), pdf.path, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const QList<QByteArray> symbols = platform::barcode::testing::readPdf417s(page);
    // An empty list would let the loop below pass without comparing anything. Each symbol that was
    // read must equal the record's text.
    ASSERT_FALSE(symbols.empty());
    for (const QByteArray &symbol : symbols)
        EXPECT_EQ(symbol, text);
}
