// "Сохранить как ..": the pharmacy file names and constants, the DBF file
// described in rows 40-45, the one-sheet copy and the window's writers.
#include "reports/SaveAs.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"
#include "reports/tests/ReportsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace reports;
using platform::sheet::Workbook;
using platform::ui::MessageButton;

namespace {

// Checks the "save as" writers at two levels: the functions of SaveAs.h on a workbook built in
// memory, and then SaveAsFile and the HTML command of a window opened from a template. A DBF is
// described by the sheet itself: row 40 holds the kind of file, rows 41 to 45 hold one field per
// column, and the records start at row 101. Each test writes into a temporary folder and most read
// the result back through the matching reader, so both the file name and the contents are checked.
class SaveAsTest : public platform::ui::testkit::MessagesTest
{
protected:
    // SideColumnCount is a global shared with other tests, so it is put back to 2 before the table
    // is built.
    void SetUp() override
    {
        MessagesTest::SetUp();
        SideColumnCount = 2;
        InitNewTable(book);
    }
    // Rows 41-45 of column `col`.
    void field(int col, const QString &name, const QString &type, const QString &length, const QString &decimals,
               const QString &constant = {})
    {
        book.SetTextRC(41, col, name);
        book.SetTextRC(42, col, type);
        book.SetTextRC(43, col, length);
        // Empty arguments leave the cell unwritten, so a test can tell a decimals cell that the
        // writer filled in from one it left alone.
        if (!decimals.isEmpty())
            book.SetTextRC(44, col, decimals);
        if (!constant.isEmpty())
            book.SetTextRC(45, col, constant);
    }
    // Reads the file through DbfTable rather than the code under test. Values are trimmed, so the
    // padding of fixed-width DBF fields doesn't matter to the comparison.
    QList<QStringList> records(const QString &path, const QStringList &fields)
    {
        platform::dbf::DbfTable t;
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        QList<QStringList> out;
        for (t.first(); !t.eof(); t.next()) {
            QStringList r;
            for (const QString &f : fields)
                r.append(t.asString(f).trimmed());
            out.append(r);
        }
        return out;
    }
    Workbook book;
    // Removed with its files when the fixture is destroyed, so each test starts with an empty
    // folder.
    QTemporaryDir dir;
};

} // namespace

// The name is the kind in upper case, the year, the quarter, "_" and the clinic's number padded to
// four digits. With 15.03.2024 and 26 that is LPULS + 2024 + 1 + _0026. The same call writes the
// constants of the fields it knows into row 45.
TEST_F(SaveAsTest, PharmacyFilesAreNamedByQuarterAndClinicAndGetTheirConstants)
{
    book.SetTextRC(40, 2, QStringLiteral("lpuls"));
    field(3, QStringLiteral("DATE_KV"), QStringLiteral("D"), QStringLiteral("8"), QString());
    // DATE_KV needs a number, the sheet's date serial, which field() can't write since it sets
    // text.
    book.SetNumberRC(45, 3, platform::sheet::serialFromDate(QDate(2024, 3, 15)));
    // Written in lower case on purpose: the field is still recognised and gets today's date in row
    // 45.
    field(4, QStringLiteral("date_mod"), QStringLiteral("C"), QStringLiteral("10"), QString());
    field(5, QStringLiteral("C_OGRN"), QStringLiteral("C"), QStringLiteral("60"), QString());
    field(6, QStringLiteral("MCOD"), QStringLiteral("C"), QStringLiteral("4"), QString());
    ASSERT_TRUE(IsPharmacyKind(DbfKind(book)));
    // Passed in instead of read from the clock, so the expected names hold on any day.
    const QDate today(2024, 11, 5);
    EXPECT_EQ(PreparePharmacyFile(book, 26, QStringLiteral("Поликлиника"), today), QStringLiteral("LPULS20241_0026.DBF"));
    EXPECT_EQ(book.TextRC(45, 4), QStringLiteral("05.11.2024"));
    EXPECT_EQ(book.TextRC(45, 5), QStringLiteral("Поликлиника"));
    EXPECT_EQ(book.TextRC(45, 6), QStringLiteral("0026"));

    // Without DATE_KV the report date is today.
    book.SetTextRC(40, 2, QStringLiteral("LPUPERS"));
    // Clearing the name in row 41 is enough to drop the field, although its date stays in row 45.
    // The date then falls back to 05.11.2024, quarter 4, and 1234 needs no padding:
    // LPUPERS20244_1234.
    book.ClearRange(41, 3, 41, 3, platform::sheet::kClearValues);
    EXPECT_EQ(PreparePharmacyFile(book, 1234, QString(), today), QStringLiteral("LPUPERS20244_1234.DBF"));
    book.SetTextRC(40, 2, QStringLiteral("OTHER"));
    EXPECT_FALSE(IsPharmacyKind(DbfKind(book)));
}

// One sheet is written three times to the same path: created, appended to when the callback
// returns false, and made anew when it returns true. The record counts are 2, 4 and 2 again.
TEST_F(SaveAsTest, TheDbfIsBuiltFromRows41To44AndAppendedOnNo)
{
    field(2, QStringLiteral("NAME"), QStringLiteral("C"), QStringLiteral("20"), QStringLiteral("0"));
    field(3, QStringLiteral("SUMMA"), QStringLiteral("N"), QStringLiteral("10"), QStringLiteral("2"));
    field(4, QStringLiteral("DR"), QStringLiteral("D"), QStringLiteral("8"), QString());
    field(5, QString(), QStringLiteral("C"), QStringLiteral("5"), QString());  // describes nothing
    // A constant in row 45 beats the cells: row 101 has another text in this column and row 102
    // none, yet both records get X1.
    field(6, QStringLiteral("KOD"), QStringLiteral("C"), QStringLiteral("5"), QString(), QStringLiteral("X1"));
    book.SetTextRC(101, 2, QStringLiteral("Иванов"));
    book.SetNumberRC(101, 3, 12.5);
    book.SetNumberRC(101, 4, platform::sheet::serialFromDate(QDate(1980, 2, 29)));
    book.SetTextRC(101, 6, QStringLiteral("не то"));
    // Row 102 fills nothing but NAME, which shows the blanks: the numeric field reads as 0 and the
    // date as empty.
    book.SetTextRC(102, 2, QStringLiteral("Петров"));
    const QString path = dir.filePath(QStringLiteral("OUT.DBF"));
    QString error;
    ASSERT_TRUE(WriteSheetDbf(book, path, [] { return true; }, &error)) << error.toStdString();
    EXPECT_EQ(book.TextRC(44, 4), QStringLiteral("0"));  // blank decimals written when created
    // The zero is written even for column 5, which has no name and adds no field to the file.
    EXPECT_EQ(book.TextRC(44, 5), QStringLiteral("0"));
    const QStringList fields = {QStringLiteral("NAME"), QStringLiteral("SUMMA"), QStringLiteral("DR"),
                                QStringLiteral("KOD")};
    // These are the reader's display forms, with a decimal comma and dots in the date; the raw
    // bytes are checked separately below.
    const QList<QStringList> first = {
        {QStringLiteral("Иванов"), QStringLiteral("12,5"), QStringLiteral("29.02.1980"), QStringLiteral("X1")},
        {QStringLiteral("Петров"), QStringLiteral("0"), QString(), QStringLiteral("X1")}};
    EXPECT_EQ(records(path, fields), first);
    {
        platform::dbf::DbfTable t;
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        // Five columns are described, but the one without a name is left out.
        EXPECT_EQ(t.fieldCount(), 4);
        t.first();
        EXPECT_EQ(t.asDate(QStringLiteral("DR")), QDate(1980, 2, 29));
        // Length 10 with 2 decimals: "12.50" is five characters, so five spaces come before it,
        // and the file itself uses a point.
        EXPECT_EQ(t.rawValue(t.fieldIndex(QStringLiteral("SUMMA"))), QByteArray("     12.50"));
    }

    // "Нет": appended, and the decimals cell is not touched.
    book.ClearRange(44, 4, 44, 4, platform::sheet::kClearValues);
    ASSERT_TRUE(WriteSheetDbf(book, path, [] { return false; }, &error));
    EXPECT_EQ(records(path, fields).size(), 4);
    EXPECT_TRUE(book.TextRC(44, 4).isEmpty());
    // "Да": made anew.
    ASSERT_TRUE(WriteSheetDbf(book, path, [] { return true; }, &error));
    // Equal to the first result, so the four earlier records were dropped and not added to.
    EXPECT_EQ(records(path, fields), first);
}

// In a pharmacy file a record needs a NOMK_LS and at least one of the amounts. Row 101 has just
// KO_1 and row 104 just KO_3, and both are kept; rows 102 and 103 are skipped without ending the
// file there.
TEST_F(SaveAsTest, PharmacyRowsWithoutADrugOrAmountsAreSkipped)
{
    book.SetTextRC(40, 2, QStringLiteral("LPULS"));
    field(2, QStringLiteral("NOMK_LS"), QStringLiteral("C"), QStringLiteral("10"), QStringLiteral("0"));
    field(3, QStringLiteral("KO_1"), QStringLiteral("N"), QStringLiteral("5"), QStringLiteral("0"));
    field(4, QStringLiteral("KO_3"), QStringLiteral("N"), QStringLiteral("5"), QStringLiteral("0"));
    book.SetTextRC(101, 2, QStringLiteral("A1"));
    book.SetNumberRC(101, 3, 1);
    book.SetTextRC(102, 2, QStringLiteral("A2"));    // no amounts
    book.SetNumberRC(103, 4, 3);                     // no drug
    book.SetTextRC(104, 2, QStringLiteral("A4"));
    book.SetNumberRC(104, 4, 4);
    const QString path = dir.filePath(QStringLiteral("LPULS20241_0026.DBF"));
    // The file doesn't exist yet, so the empty callback isn't needed, and a caller that wants no
    // error text may pass null.
    ASSERT_TRUE(WriteSheetDbf(book, path, {}, nullptr));
    EXPECT_EQ(records(path, {QStringLiteral("NOMK_LS")}),
              (QList<QStringList>{{QStringLiteral("A1")}, {QStringLiteral("A4")}}));
}

TEST_F(SaveAsTest, DbfFailuresAreReported)
{
    // A "file" that cannot be deleted: a folder of that name.
    const QString path = dir.filePath(QStringLiteral("BUSY.DBF"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("BUSY.DBF")));
    QString error;
    // The callback agrees to replace the file, but a folder can't be deleted as one, so the writer
    // must return false and fill in the message.
    EXPECT_FALSE(WriteSheetDbf(book, path, [] { return true; }, &error));
    EXPECT_EQ(error, QStringLiteral("Невозможно удалить файл DBF!"));

    // A bad field description: the DBF layer's message.
    field(2, QStringLiteral("NAME"), QStringLiteral("C"), QStringLiteral("длина"), QStringLiteral("0"));
    EXPECT_FALSE(WriteSheetDbf(book, dir.filePath(QStringLiteral("BAD.DBF")), {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("длина поля не число"))) << error.toStdString();
}

// Copies one sheet out of a workbook with several and reads the file back as VTS and as Excel.
// Values, sizes, hidden rows and columns, protection and the default font must come through, and
// the copy has to hold a single sheet, without the service sheets.
TEST_F(SaveAsTest, TheOneSheetCopyKeepsLayoutHiddenMarksAndProtection)
{
    InsertSheet(book);  // two instances: the copy takes the current one
    // The edits below go to the current sheet, which is also the one the copy takes. Copying sheet
    // 1 instead would lose the 42.
    book.SetSheet(2);
    SelectCurrentOnly(book);
    book.SetNumberRC(101, 3, 42);
    book.SetTextRC(102, 2, QStringLiteral("Строка"));
    book.SetRowHeight(101, 101, 600);
    book.SetRowHidden(102, true);
    book.SetColWidth(3, 3, 4000);
    book.SetColHidden(4, true);
    book.SetNumberRC(101, 4, 1);
    book.SetEnableProtection(true);
    const QString vts = dir.filePath(QStringLiteral("ONE.VTS"));
    QString error;
    ASSERT_TRUE(WriteOneSheetCopy(book, vts, platform::sheet::kFileOwn, &error)) << error.toStdString();
    Workbook back;
    // A variable because Read takes the file type in and also reports through it what it found.
    int type = platform::sheet::kFileOwn;
    ASSERT_TRUE(back.Read(vts, type, &error)) << error.toStdString();
    EXPECT_EQ(back.NumSheets(), 1);
    back.SetSheet(1);
    // The layout text in the first cell must equal that of sheet 1, although the data come from
    // sheet 2; without it the copy couldn't be opened as a report table.
    EXPECT_EQ(back.TextRC(1, 1), book.TextSRC(1, 1, 1));
    EXPECT_EQ(back.NumberRC(101, 3), 42);
    EXPECT_EQ(back.RowHeight(101), 600);
    EXPECT_TRUE(back.RowHidden(102));
    EXPECT_TRUE(back.RowHidden(50));  // hidden rows of the layout go along
    EXPECT_EQ(back.ColWidth(3), 4000);
    EXPECT_TRUE(back.ColHidden(4));
    EXPECT_TRUE(back.EnableProtection());
    EXPECT_EQ(back.DefaultFontName(), QStringLiteral("Courier New"));

    // Type 11 writes an .xlsx under that name, which reads back.
    ASSERT_TRUE(WriteOneSheetCopy(book, dir.filePath(QStringLiteral("ONE.XLS")), platform::sheet::kFileExcel97, &error));
    // The extension was changed and not merely added to: nothing is left under the name that was
    // asked for.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ONE.XLS"))));
    Workbook xlsx;
    type = 0;
    ASSERT_TRUE(xlsx.Read(dir.filePath(QStringLiteral("ONE.xlsx")), type, &error)) << error.toStdString();
    EXPECT_EQ(xlsx.NumberRC(101, 3), 42);
    EXPECT_EQ(xlsx.TextRC(102, 2), QStringLiteral("Строка"));
}

namespace {
using SaveAsWindowTest = reports::testing::ReportsTest;
} // namespace

// Runs SaveAsFile over the filters, then lets the extension contradict the filter, then makes
// creation fail, and last writes a DBF twice. Successful writes other than DBF must show no box,
// which is checked before the failures begin.
TEST_F(SaveAsWindowTest, TheWindowWritesEachKindAndReportsFailures)
{
    addTemplate(30, QStringLiteral("Форма"), tableBlock([](Workbook &b) {
        b.SetNumberSRC(1, 101, 3, 5);
    }));
    openTemplate(30);
    TTableF1FM window;
    window.FormShow();
    EXPECT_FALSE(window.button(QStringLiteral("sbSheet"))->isEnabled());  // three sheets
    for (const char *name : {"mCells", "MrowH", "McolW", "MOperations", "imOperationsCells", "Msave", "imHTMLPage"})
        EXPECT_TRUE(window.action(QString::fromLatin1(name))->isEnabled()) << name;

    QTemporaryDir out;
    // `filter` counts from 1, as the file dialog does. `chosen` is the name typed and `written`
    // the one expected on disk, which differs for the Excel filters 2, 6 and 10: .xls becomes
    // .xlsx.
    struct Case { int filter; const char *chosen; const char *written; };
    const Case cases[] = {
        {1, "a.vts", "a.vts"}, {2, "b.xls", "b.xlsx"}, {3, "c.txt", "c.txt"}, {4, "d.txt", "d.txt"},
        {5, "e.htm", "e.htm"}, {6, "f.xls", "f.xlsx"}, {7, "g.vts", "g.vts"}, {9, "h.vts", "h.vts"},
        {10, "i.xls", "i.xlsx"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(window.SaveAsFile(out.filePath(QString::fromLatin1(c.chosen)), c.filter)) << c.filter;
        EXPECT_TRUE(QFile::exists(out.filePath(QString::fromLatin1(c.written)))) << c.written;
    }
    Workbook tab;
    int type = 0;
    QString error;
    ASSERT_TRUE(tab.Read(out.filePath(QStringLiteral("b.xlsx")), type, &error)) << error.toStdString();
    EXPECT_EQ(tab.NumberRC(101, 3), 5);
    // Kept because the next reads overwrite `type`. It lets the test compare formats without
    // naming the value.
    const int excelType = type;

    // The extension decides the format whatever filter stayed selected.
    const Case byName[] = {{1, "j.xlsx", "j.xlsx"}, {1, "k.htm", "k.htm"}, {2, "l.vts", "l.vts"}};
    for (const Case &c : byName)
        EXPECT_TRUE(window.SaveAsFile(out.filePath(QString::fromLatin1(c.chosen)), c.filter)) << c.chosen;
    Workbook j;
    ASSERT_TRUE(j.Read(out.filePath(QStringLiteral("j.xlsx")), type, &error)) << error.toStdString();
    EXPECT_EQ(type, excelType);
    EXPECT_EQ(j.NumberRC(101, 3), 5);
    ASSERT_TRUE(j.Read(out.filePath(QStringLiteral("l.vts")), type, &error)) << error.toStdString();
    EXPECT_NE(type, excelType);
    // The list counts from 0 and the filters from 1, hence the minus one.
    for (int filter : {2, 6, 10})
        EXPECT_TRUE(SaveAsFilters().at(filter - 1).endsWith(QStringLiteral("(*.XLSX)"))) << filter;
    EXPECT_TRUE(messages.texts().isEmpty());

    for (int filter : {1, 5, 7}) {
        messages.clear();
        // The folder in this path doesn't exist, so the file can't be created. Each writer must
        // return false with the one message.
        EXPECT_FALSE(window.SaveAsFile(out.filePath(QStringLiteral("нет/x.vts")), filter));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Невозможно создать файл")}) << filter;
    }

    // DBF: the existing file is asked about; "DBF-файл создан!".
    Workbook &b = window.book();
    // Describes one character field of length 10 in column 2; the decimals cell may stay blank.
    b.SetTextRC(41, 2, QStringLiteral("NAME"));
    b.SetTextRC(42, 2, QStringLiteral("C"));
    b.SetTextRC(43, 2, QStringLiteral("10"));
    messages.clear();
    EXPECT_TRUE(window.SaveAsFile(out.filePath(QStringLiteral("t.dbf")), kSaveAsDbf));
    // The first save found no file and asked nothing. The second one asks, and No means append,
    // which still counts as success: the texts are created, question, created.
    messages.queueAnswer(MessageButton::No);
    EXPECT_TRUE(window.SaveAsFile(out.filePath(QStringLiteral("t.dbf")), kSaveAsDbf));
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("DBF-файл создан!"), kDeleteDbfQuestion,
                                             QStringLiteral("DBF-файл создан!")}));
}

// The two inserted sheets make three instances of the table, and the HTML command writes a page
// for each plus an index. The "&" in the template's name is there to check that the heading is
// escaped.
TEST_F(SaveAsWindowTest, TheHtmlCommandNamesThePagesByTheTableAndTheSheetListOpensWithFourSheets)
{
    addTemplate(31, QStringLiteral("Форма"), tableBlock([](Workbook &b) {
        InsertSheet(b);
        InsertSheet(b);
    }), QStringLiteral("Сводная & итоги"));
    openTemplate(31);
    TTableF1FM window;
    window.FormShow();
    EXPECT_TRUE(window.button(QStringLiteral("sbSheet"))->isEnabled());

    // Whatever name is typed, the index is "T<KODELMT>.HTM" in that folder.
    QTemporaryDir out;
    // Answers the file dialog that the command opens. Just the folder of this path is used.
    messages.queueFile(out.filePath(QStringLiteral("любое.htm")));
    window.imHTMLPageClick();
    const QString index = QStringLiteral("T%1.HTM").arg(keyOf(31));
    // QDir returns the names sorted and "." comes before "_", so the index stands ahead of its
    // pages. Listing the whole folder also shows that no file was made under the typed name.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files),
              (QStringList{index, QStringLiteral("T%1_1.HTM").arg(keyOf(31)), QStringLiteral("T%1_2.HTM").arg(keyOf(31)),
                           QStringLiteral("T%1_3.HTM").arg(keyOf(31))}));
    QFile f(out.filePath(index));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared as bytes because the page is in Windows-1251, not UTF-8; "&" must appear as
    // "&amp;".
    EXPECT_TRUE(f.readAll().contains("<H1 ALIGN=CENTER>\xD1\xE2\xEE\xE4\xED\xE0\xFF &amp; "));  // "Сводная" in 1251

    // Must be set up before the click: the sheet list is modal, so sbSheetClick returns only after
    // this callback has dismissed it.
    platform::ui::testkit::whenModal<QDialog>([](QDialog *list) {
        EXPECT_EQ(list->objectName(), QStringLiteral("SheetListFM"));
        list->reject();
    });
    window.sbSheetClick();
}
