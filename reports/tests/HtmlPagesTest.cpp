// The HTML pages of a report table: page sets, rows, cells, spans, numbers
// and the escaping of cell texts.
#include "reports/HtmlPages.h"
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Writes a small report table out as HTML into a temporary folder and compares the files with the
// expected markup. SetUp gives the table a title row, a head row and two body rows. WriteHtmlIndex
// makes either one page or, for several instances, an index with a page for each; page() reads a
// file back as text. Column spans and number texts are also checked directly through
// ComputeHtmlColSpans and HtmlNumberText. The last tests cover files that cannot be written in
// full.
class HtmlPagesTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        SideColumnCount = 2;
        InitNewTable(book);
        // Title row 99, head row 100, body from 101.
        book.SetTextRC(99, 2, QStringLiteral("Дети <1 года & старше"));
        book.SetTextRC(100, 2, QStringLiteral("Показатель"));
        book.SetTextRC(100, 3, QStringLiteral("Всего"));
        book.SetTextRC(101, 2, QStringLiteral("Строка 1"));
        // The body has a fraction, a zero, an empty cell (102,3) and a whole number, since each of
        // these is written differently.
        book.SetNumberRC(101, 3, 12.5);
        book.SetNumberRC(101, 4, 0);
        book.SetTextRC(102, 2, QStringLiteral("Строка 2"));
        book.SetNumberRC(102, 4, 7);
    }
    // Decodes the file from code page 1251; a file that cannot be opened gives an empty text.
    QString page(const QString &name) const
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return platform::text::fromCp1251(f.readAll());
    }
    // Each insertion starts from sheet 1 selected alone, and the same state is restored at the
    // end, so the tests begin from a known sheet.
    void addInstances(int count)
    {
        for (int i = 0; i < count; ++i) {
            book.SetSheet(1);
            SelectCurrentOnly(book);
            InsertSheet(book);
        }
        book.SetSheet(1);
        SelectCurrentOnly(book);
    }
    Workbook book;
    // The folder is deleted together with the fixture, so each test sees only its own files.
    QTemporaryDir dir;
};

} // namespace

TEST_F(HtmlPagesTest, ATableOfThreeSheetsIsOnePageInCodePage1251)
{
    // A cell away from the table's start is selected, to check below that the export puts the
    // sheet and the active row back.
    book.SetSelection(102, 2, 102, 2);
    QString error;
    // The name comes without a path here, and the folder is a separate argument that ends in a
    // slash.
    ASSERT_TRUE(WriteHtmlIndex(book, QStringLiteral("T7.HTM"), 7, QStringLiteral("Форма"), dir.path() + QLatin1Char('/'),
                               &error))
        << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("T7.HTM")});
    // The file is read as raw bytes, because page() would hide its encoding.
    QFile raw(dir.filePath(QStringLiteral("T7.HTM")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.contains("\xC2\xF1\xE5\xE3\xEE"));  // "Всего" in 1251
    EXPECT_FALSE(bytes.toLower().contains("charset"));
    const QString text = page(QStringLiteral("T7.HTM"));
    // Row 99 becomes the heading and row 100 the head cells, which alone carry COLSPAN. A zero is
    // written as an empty text, while an empty cell gets a non-breaking space. Numbers are aligned
    // right with a decimal comma, and the lines end in CR LF.
    const QString expected = QStringLiteral(
        "<HTML>\r\n<HEAD>\r\n<TITLE>\r\n</TITLE>\r\n</HEAD>\r\n<BODY>\r\n"
        "<H1 ALIGN=CENTER><B><FONT COLOR=#000000 SIZE=\"+2\">Дети &lt;1 года &amp; старше</FONT></B>\r\n</H1>\r\n"
        "<TABLE BORDER>\r\n"
        "<TR>\r\n"
        "<TD COLSPAN=1 ALIGN=\"left\" VALIGN=\"bottom\"><FONT COLOR=#000000>Показатель</FONT>\r\n"
        "<TD COLSPAN=1 ALIGN=\"left\" VALIGN=\"bottom\"><FONT COLOR=#000000>Всего</FONT>\r\n"
        "<TD COLSPAN=1 ALIGN=\"center\" VALIGN=\"bottom\">&nbsp; <FONT COLOR=#000000></FONT>\r\n"
        "<TR>\r\n"
        "<TD ALIGN=\"left\" VALIGN=\"bottom\"><FONT COLOR=#000000>Строка 1</FONT>\r\n"
        "<TD ALIGN=\"right\" VALIGN=\"bottom\"><FONT COLOR=#000000>12,5</FONT>\r\n"
        "<TD ALIGN=\"right\" VALIGN=\"bottom\"><FONT COLOR=#000000></FONT>\r\n"
        "<TR>\r\n"
        "<TD ALIGN=\"left\" VALIGN=\"bottom\"><FONT COLOR=#000000>Строка 2</FONT>\r\n"
        "<TD ALIGN=\"right\" VALIGN=\"bottom\"><FONT COLOR=#000000>&nbsp; </FONT>\r\n"
        "<TD ALIGN=\"right\" VALIGN=\"bottom\"><FONT COLOR=#000000>7</FONT>\r\n"
        "</TABLE>\r\n</BODY>\r\n</HTML>\r\n");
    EXPECT_EQ(text, expected);
    EXPECT_EQ(book.Sheet(), 1);
    EXPECT_EQ(book.ActiveRow(), 102);
}

TEST_F(HtmlPagesTest, FiveSheetsGiveAnIndexAndAPagePerInstance)
{
    // Two insertions make three instances, so the index comes with three pages.
    addInstances(2);
    // Sheet 2 is made current, and it must still be current after every instance has been
    // exported.
    book.SetSheet(2);
    ASSERT_TRUE(WriteHtmlIndex(book, dir.path() + QStringLiteral("/T7.HTM"), 7, QStringLiteral("Форма <1>")));
    EXPECT_EQ(book.Sheet(), 2);
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(files, (QStringList{QStringLiteral("T7.HTM"), QStringLiteral("T7_1.HTM"), QStringLiteral("T7_2.HTM"),
                                  QStringLiteral("T7_3.HTM")}));
    const QString index = page(QStringLiteral("T7.HTM"));
    EXPECT_TRUE(index.contains(QStringLiteral("<H1 ALIGN=CENTER>Форма &lt;1&gt;\r\n</H1>\r\n")));
    // The name was given with its folder, so the links carry the folder too.
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(index.contains(QStringLiteral("<h2><a href=\"%1/T7_%2.HTM\">").arg(dir.path()).arg(n))) << n;
    EXPECT_TRUE(index.endsWith(QStringLiteral("</BODY>\r\n</HTML>\r\n")));
    EXPECT_TRUE(page(QStringLiteral("T7_2.HTM")).startsWith(QStringLiteral("<HTML>\r\n")));
    EXPECT_TRUE(page(QStringLiteral("T7_3.HTM")).contains(QStringLiteral("<TABLE BORDER>")));

    // Bare names link by name only.
    QTemporaryDir other;
    // The index takes the given name X.HTM, but its pages are named after the number 7: T7_1.HTM
    // to T7_3.HTM.
    ASSERT_TRUE(WriteHtmlIndex(book, QStringLiteral("X.HTM"), 7, QString(), other.path() + QLatin1Char('/')));
    QFile f(other.filePath(QStringLiteral("X.HTM")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<h2><a href=\"T7_1.HTM\">"));
    EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("T7_3.HTM"))));
}

TEST_F(HtmlPagesTest, HiddenRowsAndColumnsAndEmptyColumnsOnTheRightAreLeftOut)
{
    book.SetTextRC(103, 2, QStringLiteral("скрытая"));
    book.SetRowHidden(103, true);
    book.SetNumberRC(101, 5, 99);
    book.SetColHidden(5, true);
    // Column 8 has a text in the head but nothing in the body, so it counts as empty and is cut
    // off on the right.
    book.SetTextRC(100, 8, QStringLiteral("пустая колонка"));  // a head cell only
    ASSERT_TRUE(WriteHtmlIndex(book, dir.path() + QStringLiteral("/T1.HTM"), 1, QString()));
    const QString text = page(QStringLiteral("T1.HTM"));
    EXPECT_FALSE(text.contains(QStringLiteral("скрытая")));
    EXPECT_FALSE(text.contains(QStringLiteral("99")));
    EXPECT_FALSE(text.contains(QStringLiteral("пустая")));
    // The head row and two body rows; the title is no table row, and row 103 is hidden.
    EXPECT_EQ(text.count(QStringLiteral("<TR>")), 3);

    // With D hidden as well, the side column and C still are written.
    book.SetColHidden(4, true);
    // Column C loses its figures but must still be written: two body rows with columns B and C
    // make four cells. Head cells start with COLSPAN and are not part of this count.
    book.ClearRange(101, 3, 102, 3, platform::sheet::kClearValues);
    ASSERT_TRUE(WriteHtmlIndex(book, dir.path() + QStringLiteral("/T2.HTM"), 2, QString()));
    EXPECT_EQ(page(QStringLiteral("T2.HTM")).count(QStringLiteral("<TD ALIGN=")), 4);
}

TEST_F(HtmlPagesTest, AWideHeadTextSpansTheBlankCellsAfterIt)
{
    // Head row 100: C the text, D and E blank, F holds a text.
    book.SetTextRC(100, 3, QStringLiteral("Очень длинный заголовок"));
    book.SetTextRC(100, 6, QStringLiteral("x"));
    // The five entries stand for columns 2 to 6, each 50 wide, with the text at index 1 (column
    // C).
    struct Case { int textWidth; QVector<int> spans; };
    const Case cases[] = {
        {40, {1, 1, 1, 1, 1}},   // fits
        {60, {1, 2, 0, 1, 1}},   // C and D
        {120, {1, 3, 0, 0, 1}},  // C, D, E; F is not blank
        {500, {1, 3, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        const QVector<int> cellWidths(5, 50);
        QVector<int> textWidths(5, 0);
        textWidths[1] = c.textWidth;
        QVector<int> spans = {1, 0, 0, 0, 0};
        // A text takes in blank neighbours until it fits: 60 needs two cells (100), 120 needs
        // three (150). A cell taken in gets span 0. The column with "x" stops the growth, so even
        // a text of 500 ends at three.
        ComputeHtmlColSpans(book, 100, cellWidths, textWidths, spans);
        EXPECT_EQ(spans, c.spans) << c.textWidth;
    }
    // Written: the text's cell spans its blank neighbours.
    book.SetColWidth(3, 8, 512);
    // A figure in column 7 keeps the columns before it from being cut off as empty on the right,
    // so D and E are there to be spanned.
    book.SetNumberRC(101, 7, 1);
    ASSERT_TRUE(WriteHtmlIndex(book, dir.path() + QStringLiteral("/T3.HTM"), 3, QString()));
    EXPECT_TRUE(page(QStringLiteral("T3.HTM")).contains(
        QStringLiteral("<TD COLSPAN=3 ALIGN=\"left\" VALIGN=\"bottom\"><FONT COLOR=#000000>Очень длинный заголовок")));
}

TEST_F(HtmlPagesTest, NumbersAreWrittenByTheirFormat)
{
    struct Case { double value; const char *format; const char *text; };
    const Case cases[] = {
        {0, "General", ""},
        {0, "0.00", ""},
        {12.5, "General", "12,5"},
        {0.1 + 0.2, "General", "0,30000000000000004"},
        {1e15, "General", "1000000000000000"},
        {-1234567.891, "$#,##0.00_);($#,##0.00)", "-1 234 567,89 р."},
        {3.14159, "0.00", "3,14"},
        {2, "#.000;[Red]-#.000", "2,000"},
        {7.6, "0", "8"},
        {0.25, "# ?\?/??", "0,25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlNumberText(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;
}

TEST_F(HtmlPagesTest, APageThatCannotBeWrittenIsAFailure)
{
    QString error;
    // The subfolder does not exist, so the file cannot be created; the call must return false and
    // fill in the error text.
    EXPECT_FALSE(WriteHtmlIndex(book, dir.path() + QStringLiteral("/нет/T1.HTM"), 1, QString(), QString(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Невозможно создать файл"))) << error.toStdString();
}

// A save that breaks off half way (here: the file size limit reached)
// leaves the page there was under its name, and nothing beside it.
TEST_F(HtmlPagesTest, ASaveBrokenOffLeavesNoPartialPage)
{
    {
        // The inner block closes the file, so the old page is on the disk before the export
        // starts.
        QFile old(dir.filePath(QStringLiteral("T7.HTM")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old page");
    }
    // By default this signal ends the process when a file grows past the limit; ignored, it lets
    // the write fail with an error instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again. 100 bytes are fewer than
    // the page needs, so the write breaks off part way.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    // The result is kept and checked only after the limit is lifted, since the limit holds for
    // every file the process writes.
    const bool written = WriteHtmlIndex(book, QStringLiteral("T7.HTM"), 7, QStringLiteral("Форма"),
                                        dir.path() + QLatin1Char('/'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The signal's handling is restored after the limit, so no write can meet the limit with the
    // default action in force.
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Невозможно создать файл"))) << error.toStdString();
    EXPECT_EQ(page(QStringLiteral("T7.HTM")), QStringLiteral("old page"));
    // Hidden files are listed too, so a leftover temporary file would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("T7.HTM")});
}
