// The seeded templates in the report-table window: each opens, reads its
// layout and stores back as it was; the document forms print what their
// callers write, once, and nothing of the data area or the service sheets.
#include "app/tests/SeededTemplates.h"

#include "platform/sheet/Address.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ReportPrint.h"
#include "reports/TTableF1FM.h"

#include <QPrinter>
#include <QRegularExpression>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

// Fixture that prints a template by code with a caller's fill and hands back the PDF's text, so a
// test can write known marks into cells and look for them on the page.
class TemplateFormsTest : public SeededReportsTest
{
protected:
    void TearDown() override
    {
        // The hook is static, so it is taken off here or it would stay in force for later tests.
        TTableF1FM::PrintHook = nullptr;
        SeededReportsTest::TearDown();
    }
    // Prints `code` through the print protocol after `fill`; the PDF's text
    // as pdftotext lays it out.
    QString printed(const QString &code, const std::function<void(Workbook &)> &fill)
    {
        const QString pdf = file(QStringLiteral("print.pdf"));
        // Several prints in one test share this path; removing the file keeps an earlier print
        // from being read as the current one.
        QFile::remove(pdf);
        // The path is captured by value because the hook stays set after this function has
        // returned.
        TTableF1FM::PrintHook = [pdf](platform::sheet::SheetView &view, bool) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdf);
            return view.PrintTo(printer);
        };
        // EXPECT is used because the function returns a string. A failed print is recorded here,
        // and the reading below then finds no file.
        EXPECT_EQ(PrintReportDocument(nullptr, code, fill), PrintOutcome::Printed);
        QProcess p;
        // "-layout" keeps the texts of one row on one line, which the checks of labels and columns
        // depend on, and the final "-" sends the result to standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // A tool that cannot start, runs longer than 60 seconds or returns an error adds a failure
        // and gives an empty string.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static void put(Workbook &b, const QString &cell, const QString &value, bool entry)
    {
        int row = 0, col = 0;
        // Turns a name into numbers, "B21" into row 21 and column 2. A name that cannot be read
        // ends only this helper, before it writes anything.
        ASSERT_TRUE(platform::sheet::parseCellName(cell, row, col)) << cell.toStdString();
        if (entry)
            b.SetEntryRC(row, col, value);
        else
            b.SetTextRC(row, col, value);
    }
    // Counts plain substrings, so no mark a test writes may be part of another.
    static int occurrences(const QString &text, const QString &value) { return int(text.count(value)); }
};

// The patient block as the document print writes it: cell, entry (true) or text.
const std::pair<const char *, bool> kPatientBlock[] = {
    {"B21", true},  {"E21", false}, {"B22", true},  {"C22", false}, {"D22", false}, {"G22", false}, {"E23", true},
    {"E24", true},  {"G24", false}, {"E25", true},  {"H25", false}, {"E26", false}, {"F26", false}, {"E27", true},
    {"E28", false}, {"E29", true},  {"E30", true},  {"E31", false}, {"E32", false}, {"E33", true},  {"E34", false},
    {"E35", true},  {"F35", false}, {"E36", true},  {"E37", true},  {"E38", true},  {"E39", false}, {"E40", true},
    {"G40", true},  {"E41", true},  {"E42", true},  {"E43", true},  {"E44", false}, {"E45", false}, {"E46", false},
    {"E47", false}, {"G45", false}, {"G46", false}, {"G47", false}, {"G51", false}, {"E52", false}, {"E53", false},
    {"E54", false}, {"E55", false}, {"E56", false}, {"E57", false}, {"B59", false}, {"E59", false}, {"E60", false},
    {"E61", false}, {"E62", false}, {"E63", false}, {"G59", false}, {"G60", false}, {"G61", false}, {"E64", false},
    {"E65", false}, {"E66", false}, {"E67", false}, {"E68", false}, {"E69", false}, {"E70", false},
};
// The visit block (all text); E22 and G22 both receive the visit date.
const char *const kVisitBlock[] = {
    "E23", "G23", "G25", "H25", "G26", "H26", "J26", "G29", "E48", "H48", "E49", "H49", "B50", "E50", "E51",
    "B71", "C71", "D71", "E71", "F71", "G71", "B72", "C72", "D72", "E72", "F72", "G72",
    "B75", "C75", "E75", "G75", "B76", "E76", "B77", "E77", "G77",
    "B82", "C82", "D82", "E82", "F82", "G82", "H82",
};

// The services block (all text).
const char *const kServicesBlock[] = {
    "E71", "G71", "E72", "G72", "E73", "E74", "E75", "G75", "E76", "G76", "E77", "G77", "E78", "G78",
};

} // namespace

// Loads each stored template the way the window expects it, compares the layout the window read
// with the template's own first cell, then saves and compares the bytes.
TEST_F(TemplateFormsTest, EverySeededTemplateOpensReadsItsLayoutAndStoresBackUnchanged)
{
    const auto rows = dm->SQLConnectF1Tables.query(QStringLiteral("select KODELMT, KODALT, TABF1 from CAT"));
    ASSERT_EQ(rows.rows.size(), builtTemplateList().size());
    for (int i = 0; i < rows.rows.size(); ++i) {
        const int key = rows.value(i, QStringLiteral("KODELMT")).toInt();
        const QByteArray seeded = rows.value(i, QStringLiteral("TABF1")).toByteArray();
        SCOPED_TRACE(rows.value(i, QStringLiteral("KODALT")).toString().toStdString());
        Workbook plain;
        ASSERT_TRUE(plain.ReadFromBlob(seeded));
        // The first cell of the first sheet holds the layout numbers at fixed positions. It is
        // read from a separate workbook to give the window's result something independent to be
        // checked against.
        const QString a1 = plain.TextSRC(1, 1, 1);

        auto *qry = dm->dataSet(QStringLiteral("qryF1Tables"));
        // The key is set before the dataset is opened, so the query brings the row of this
        // template alone.
        qry->Params().ParamByName(QStringLiteral("P_KODELMT")).SetAsInteger(key);
        auto *cds = dm->dataSet(QStringLiteral("cdsF1Tables"));
        // The dataset is closed first because its provider and command text are changed before it
        // is opened for the next template.
        cds->Close();
        dm->SetProviderName(cds, QStringLiteral("dspF1Tables"));
        cds->SetCommandText(QString());
        cds->Open();
        // The global code is set before the window is constructed, and it names the template for
        // it.
        ReportCode = key;
        {
            TTableF1FM window;  // a message box would fail the test
            // Characters 6 to 10 hold a row count and the head starts at row 100, so a count of 12
            // would make 111 the last head row. Characters 0 to 4 hold the number of title rows.
            EXPECT_EQ(reports::LastHeadRow, 100 + a1.mid(6, 5).trimmed().toInt() - 1);
            EXPECT_EQ(reports::TitleRowCount, a1.mid(0, 5).trimmed().toInt());
            EXPECT_EQ(window.book().NumSheets(), 3);
            ASSERT_TRUE(window.imSaveClick());
        }
        // The stored bytes are read only after the window has been destroyed. They must equal the
        // seeded ones exactly, so a save without edits may not change even the encoding.
        EXPECT_EQ(dm->SQLConnectF1Tables.scalar(QStringLiteral("select TABF1 from CAT where KODELMT = %1").arg(key))
                      .toByteArray(),
                  seeded);
    }
}

// Fills each form with a different mark per cell and requires every recorded mark exactly once in
// the text, which catches both a cell left out and one shown twice.
TEST_F(TemplateFormsTest, DocumentFormsPrintEachValueOnceAndNothingOfTheDataArea)
{
    // Groups of cells that are written together; a case lists the groups its form receives, in the
    // order of writing.
    enum Block { Patient, Visit, Services, WindowFill, Coupon };
    struct Case
    {
        const char *code;
        std::vector<Block> blocks;
    };
    // "Талон", "Сведения" and "Справка" come twice, once with the patient block and once with the
    // window's plain column of values, as both ways of filling must print.
    const Case cases[] = {
        {"Талон", {Patient, Visit}}, {"Направление", {Patient, Visit}}, {"Услуга", {Patient, Services}},
        {"Сведения", {Patient}},     {"Справка", {Patient}},            {"История", {Patient}},
        {"Талон", {WindowFill}},     {"Сведения", {WindowFill}},        {"Справка", {WindowFill}},
        {"Талон2", {Patient, Coupon}},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        // The first block's number is added because the code alone does not tell the two cases of
        // one form apart.
        SCOPED_TRACE(code.toStdString() + " " + std::to_string(c.blocks.front()));
        QMap<QString, QString> values;  // cell -> what it holds at print time
        // The marks run from v101 and stay at three digits for the number of cells written here,
        // so none is the beginning of another and counting substrings is exact.
        int n = 100;
        const auto token = [&] { return QStringLiteral("v%1").arg(++n); };
        // A later block may write a cell again, as the visit does with E23 after the patient
        // block. The map then keeps the last mark, and the overwritten one is no longer looked
        // for.
        const auto write = [&](Workbook &b, const QString &cell, bool entry) {
            const QString v = token();
            put(b, cell, v, entry);
            values[cell] = v;
        };
        const bool visit = std::find(c.blocks.begin(), c.blocks.end(), Visit) != c.blocks.end();
        const QString text = printed(code, [&](Workbook &b) {
            // Rows 21 to 89, columns 2 to 30, are the data area. Only the values are cleared, so
            // what the template kept there cannot be printed among the marks.
            b.ClearRange(21, 2, 89, 30, platform::sheet::kClearValues);
            for (Block block : c.blocks) {
                if (block == Patient) {
                    for (const auto &[cell, entry] : kPatientBlock)
                        write(b, QString::fromLatin1(cell), entry);
                } else if (block == Visit) {
                    // One mark goes into both cells and must still be found once in the text, so
                    // the date may be printed from only one of them.
                    const QString date = token();
                    put(b, QStringLiteral("E22"), date, false);
                    put(b, QStringLiteral("G22"), date, false);
                    values[QStringLiteral("E22")] = values[QStringLiteral("G22")] = date;
                    for (const char *cell : kVisitBlock)
                        write(b, QString::fromLatin1(cell), false);
                    // This goes into a row of the form, not the data area, and is checked below by
                    // its label, since a bare "3" could not be counted reliably.
                    b.SetTextRC(116, 12, QStringLiteral("3"));
                } else if (block == Coupon) {
                    // The day and the element; the slot's times as the schedule passes them.
                    write(b, QStringLiteral("E71"), false);
                    write(b, QStringLiteral("F71"), false);
                    // Row 72, columns 5 and 6, are E72 and F72. They are not put into the map
                    // because they print in another form: "9:15:00" has to come out as "09:15".
                    b.SetTextRC(72, 5, QStringLiteral("9:15:00"));
                    b.SetTextRC(72, 6, QStringLiteral("10:30:00"));
                } else if (block == Services) {
                    for (const char *cell : kServicesBlock)
                        write(b, QString::fromLatin1(cell), false);
                } else {
                    // Fills E21 to E70 without E58, 49 cells in all, with E21 and E23 written as
                    // entries and the rest as text.
                    for (int row = 21; row <= 70; ++row)
                        if (row != 58)
                            write(b, QStringLiteral("E%1").arg(row), row == 21 || row == 23);
                    write(b, QStringLiteral("G40"), true);
                    write(b, QStringLiteral("G51"), false);
                }
            }
        });
        ASSERT_FALSE(text.isEmpty());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            EXPECT_EQ(occurrences(text, it.value()), 1) << it.key().toStdString() << " " << it.value().toStdString();
        if (visit)  // the doctor-category mark beside its label
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Кат\\. врача:\\s+3\\b")))) << text.toStdString();
        if (c.blocks.back() == Coupon) {  // times as hh:mm
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Время:\\s+09:15\\s+-\\s+10:30\\b"))))
                << text.toStdString();
            // Both times were written with ":00" seconds, so any trace of it would mean the
            // seconds are printed.
            EXPECT_FALSE(text.contains(QStringLiteral(":00")));
        }
        // Finding the mark somewhere is not enough here: the value of E48 has to follow the
        // street's label.
        if (c.blocks.front() == WindowFill)  // the address parts under their labels
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Улица:\\s+%1").arg(values[QStringLiteral("E48")]))));
        // No layout cell, service sheet, page header or footer.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(reports::HeadRowCount))));
        // These words are not among the marks, so any of them in the text would come from the
        // template or from the page's own header or footer.
        EXPECT_FALSE(text.contains(QStringLiteral("Скрытые")));
        EXPECT_FALSE(text.contains(QStringLiteral("Page")));
        EXPECT_FALSE(text.contains(QStringLiteral("Лист")));
    }
}

// Writes three rows of seven cells below the head and checks that they come out beneath the
// captions, in order and with each row on one line.
TEST_F(TemplateFormsTest, TheHistoryPrintsItsRowsUnderTheirCaptions)
{
    // The marks are built from row and column, "h12" to "h38", so they are all different. The last
    // head row is read when the fill runs, not when the lambda is made.
    const QString text = printed(QStringLiteral("История"), [&](Workbook &b) {
        for (int i = 1; i <= 3; ++i)
            for (int c = 2; c <= 8; ++c)
                b.SetTextRC(reports::LastHeadRow + i, c, QStringLiteral("h%1%2").arg(i).arg(c));
    });
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Gives the index of the first line holding the text, or -1 when there is none.
    const auto lineOf = [&](const QString &what) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(what))
                return i;
        return -1;
    };
    const int captions = lineOf(QStringLiteral("Специальность"));
    ASSERT_GE(captions, 0) << text.toStdString();
    EXPECT_TRUE(lines[captions].contains(QStringLiteral("Дата")) && lines[captions].contains(QStringLiteral("Результат")));
    // Starting from the captions' line and moving on with each row, the strict comparison requires
    // every row to stand below the one before.
    int previous = captions;
    for (int i = 1; i <= 3; ++i) {
        const int line = lineOf(QStringLiteral("h%1%2").arg(i).arg(2));
        EXPECT_GT(line, previous) << i;
        // value() returns an empty string for the index -1, so a missing row fails these checks
        // without reading outside the list.
        for (int c = 3; c <= 8; ++c)
            EXPECT_TRUE(lines.value(line).contains(QStringLiteral("h%1%2").arg(i).arg(c))) << i << " " << c;
        previous = line;
    }
}

// Writes to the certificate's own rows and checks that each text is printed once and the number
// appears in its cell's format.
TEST_F(TemplateFormsTest, TheCostCertificatePrintsItsWrittenCellsAndTheSumWithTwoDecimals)
{
    const QString text = printed(QStringLiteral("Стоимость"), [&](Workbook &b) {
        // The last column is held to at least 2, so the range stays valid even for a sheet with
        // nothing beyond the first column.
        b.ClearRange(21, 2, 75, std::max(2, b.LastCol()), platform::sheet::kClearAll);
        b.SetTextRC(104, 2, QStringLiteral("c104"));
        b.SetTextRC(107, 9, QStringLiteral("c107"));
        b.SetEntryRC(109, 3, QStringLiteral("c109"));
        b.SetTextRC(111, 3, QStringLiteral("c111"));
        // The mark does not follow the cell's row here; it only has to differ from the "c111"
        // written in the same row.
        b.SetTextRC(111, 5, QStringLiteral("c115"));
        b.SetTextRC(116, 2, QStringLiteral("c116"));
        // Written as a number, so the two decimals and the comma of "1234,50" must come from
        // formatting when it is printed.
        b.SetNumberRC(116, 8, 1234.5);
        for (int r = 117; r <= 120; ++r)
            b.SetTextRC(r, 2, QStringLiteral("c%1").arg(r));
    });
    for (const char *v : {"c104", "c107", "c109", "c111", "c115", "c116", "c117", "c118", "c119", "c120", "1234,50"})
        EXPECT_EQ(occurrences(text, QString::fromLatin1(v)), 1) << v << "\n" << text.toStdString();
}

// Checks inside the fill what the template offers to the code that prints it, and afterwards what
// reaches the page.
TEST_F(TemplateFormsTest, ThePrescriptionNamesItsOptionCellsHasTwoBarcodePlacesAndShowsTheDateInBoxes)
{
    const QString text = printed(QStringLiteral("рецепт"), [&](Workbook &b) {
        // The marks' cells: row and column pairs in Q30:T30, on visible option texts.
        for (const int col : {17, 19}) {
            const int row = int(b.NumberRC(30, col)), at = int(b.NumberRC(30, col + 1));
            SCOPED_TRACE(col);
            EXPECT_TRUE(row == 112 || row == 113);
            EXPECT_FALSE(b.TextRC(row, at).trimmed().isEmpty());
            EXPECT_FALSE(b.RowHidden(row));
            EXPECT_FALSE(b.ColHidden(at));
        }
        // The two pairs must name different rows, so one uses row 112 and the other 113.
        EXPECT_NE(b.NumberRC(30, 17), b.NumberRC(30, 19));
        // Two pictures at the corners the barcode falls back to.
        const int first = b.ObjFirstID(), second = b.ObjNextID(first);
        double x1, y1, x2, y2;
        // The positions are asserted before they are compared, because without a picture the four
        // variables would hold no value.
        ASSERT_TRUE(b.ObjGetPos(first, x1, y1, x2, y2));
        EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({9, 99, 21, 104}));
        ASSERT_GT(second, 0);
        ASSERT_TRUE(b.ObjGetPos(second, x1, y1, x2, y2));
        EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({42, 99, 54, 104}));
        // An id of 0 means there is no further object, so the sheet holds exactly two.
        EXPECT_EQ(b.ObjNextID(second), 0);
        // The value cells without digit boxes, as the print writes them.
        for (int row : {23, 25, 27, 29, 31, 35, 37, 38, 39, 40, 42, 43, 47, 48, 51})
            b.SetTextRC(row, 5, QStringLiteral("r%1").arg(row));
        // The issue date spread one digit a box.
        b.SetTextRC(22, 5, QStringLiteral("05.03.2024"));
        // The date is read back from its cell and split from that text, so the digits are those
        // the sheet returns.
        const QString date = b.TextRC(22, 5);
        // Positions 2 and 5 are the dots and are skipped, which leaves 0 5 0 3 2 0 2 4 for columns
        // 7 to 14.
        const int chars[] = {0, 1, 3, 4, 6, 7, 8, 9};
        for (int i = 0; i < 8; ++i)
            b.SetTextRC(22, 7 + i, date.mid(chars[i], 1));
    });
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Takes what follows the label on its line. If the label is missing it stays empty, and the
    // comparison with eight digits fails.
    QString boxes;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("Выписан:")))
            boxes = line.section(QStringLiteral("Выписан:"), 1);
    // Splitting at blanks proves that the digits stand apart: digits run together would give
    // fewer, longer pieces.
    EXPECT_EQ(boxes.simplified().split(QLatin1Char(' ')),
              (QStringList{"0", "5", "0", "3", "2", "0", "2", "4"}))
        << text.toStdString();
    // The full date was written to row 22, column 5, for the digits to be taken from, and that
    // cell must not be printed itself.
    EXPECT_FALSE(text.contains(QStringLiteral("05.03.2024")));
    // The same rows as in the fill; with two digits in every mark, none can be found inside
    // another.
    for (int row : {23, 25, 27, 29, 31, 35, 37, 38, 39, 40, 42, 43, 47, 48, 51})
        EXPECT_EQ(occurrences(text, QStringLiteral("r%1").arg(row)), 1) << row;
}
