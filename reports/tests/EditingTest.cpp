// The editing commands that need no window: blanking, decimals, border kinds,
// page-break marks and the font size check.
#include "reports/ReportEditing.h"
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/testkit/TestKit.h"

#include <gtest/gtest.h>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Runs the editing functions straight on an in-memory workbook and reads the result back from the
// cells. SetUp builds a new table for each test; a test then fills cells, selects a range and
// calls one command. What the command did shows in the cells' types, texts, formats and borders or
// in the rows' break marks. DecimalsFormat, PageBreakLength and FontSizeOf take plain values, so
// they are also checked apart from the sheet.
class EditingTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        // SideColumnCount lives outside the fixture, so it is given its value anew for each test,
        // before the table is built.
        SideColumnCount = 2;
        InitNewTable(book);
    }
    Workbook book;
};

} // namespace

TEST_F(EditingTest, BlankEmptiesNumbersOfEveryInstanceButKeepsTextsAndFlaggedColumns)
{
    // After the insertion sheet 1 alone is selected, yet the loops below expect the same result on
    // every sheet of Instances(book): blanking must not depend on the sheet selection.
    InsertSheet(book);
    book.SetSheet(1);
    SelectCurrentOnly(book);
    // The 1 in row 1, column 4 of the service sheet flags column D, which is why the 6 put there
    // must survive.
    book.SetNumberSRC(ColServiceSheet(book), 1, 4, 1);  // D is fixed
    for (int s : Instances(book)) {
        book.SetTextSRC(s, 101, 2, QStringLiteral("строка"));
        book.SetNumberSRC(s, 101, 3, 5);
        book.SetNumberSRC(s, 101, 4, 6);
        book.SetTextSRC(s, 102, 3, QStringLiteral("текст"));
        book.SetNumberSRC(s, 100, 3, 7);  // the head
    }
    book.SetSelection(101, 3, 101, 3);
    // A format is set on the cell that will be blanked, to show at the end that only its value
    // goes.
    book.SetNumberFormat(QStringLiteral("0.00"));
    BlankValues(book);
    for (int s : Instances(book)) {
        // The type is compared because a stored zero is a number, not an empty cell.
        EXPECT_EQ(book.TypeSRC(s, 101, 3), platform::sheet::kTypeEmpty) << s;
        EXPECT_EQ(book.NumberSRC(s, 101, 4), 6);
        EXPECT_EQ(book.TextSRC(s, 102, 3), QStringLiteral("текст"));
        EXPECT_EQ(book.TextSRC(s, 101, 2), QStringLiteral("строка"));
        EXPECT_EQ(book.NumberSRC(s, 100, 3), 7);
    }
    EXPECT_EQ(book.CellFormatSRC(1, 101, 3).numberFormat, QStringLiteral("0.00"));
}

TEST_F(EditingTest, DecimalsFollowTheShownTextAndKeepRed)
{
    // "General" says nothing of decimals, so they are counted in the shown text: "12,345" has
    // three, giving four zeros upwards and two downwards. At no decimals the point goes too
    // ("12,3" down gives "#"), and a further step down stays at "#".
    struct Case { const char *shown; const char *format; bool up; const char *result; };
    const Case cases[] = {
        {"12,345", "General", true, "#.0000"},
        {"12,345", "General", false, "#.00"},
        {"12", "General", true, "#.0"},
        {"12", "General", false, "#"},
        {"12,3", "General", false, "#"},
        {"-12,34", "0.00;[Red]-0.00", true, "#.000;[Red]-#.000"},
        {"12,34", "#.00;[Red]-#.00", false, "#.0;[Red]-#.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecimalsFormat(QString::fromUtf8(c.shown), QString::fromUtf8(c.format), c.up),
                  QString::fromUtf8(c.result))
            << c.shown << " " << c.format << " " << c.up;

    // On the sheet: the cell as shown, and a head cell moves into the body.
    book.SetNumberRC(101, 3, 12.345);
    // The selection is put on head row 100, above the number in row 101.
    book.SetSelection(100, 3, 100, 3);
    ChangeDecimals(book, true);
    EXPECT_EQ(book.ActiveRow(), 101);
    EXPECT_EQ(book.NumberFormat(), QStringLiteral("#.0000"));
    ChangeDecimals(book, false);
    // Two steps down from four decimals leave two, so 12.345 is shown as 12,35.
    ChangeDecimals(book, false);
    EXPECT_EQ(book.NumberFormat(), QStringLiteral("#.00"));
    EXPECT_EQ(book.FormattedTextRC(101, 3), QStringLiteral("12,35"));
}

TEST_F(EditingTest, BorderKindsSetOrLeaveTheSides)
{
    // Looks a kind up by its button name; a name not in the table gives the first kind, so the
    // names below must match exactly.
    const auto kind = [](const char *name) {
        for (const BorderKind &k : kBorderKinds)
            if (QLatin1String(k.button) == QLatin1String(name))
                return k;
        return kBorderKinds[0];
    };
    const auto styles = [this](int r, int c) {
        const auto f = book.CellFormatSRC(1, r, c);
        return std::tuple(f.left.style, f.right.style, f.top.style, f.bottom.style);
    };
    // A block of two by two cells: its corners 101,3 and 102,4 tell outer sides from inner ones.
    book.SetSelection(101, 3, 102, 4);
    ApplyBorderKind(book, kind("SBout"));
    EXPECT_EQ(styles(101, 3), std::tuple(1, 0, 1, 0));
    EXPECT_EQ(styles(102, 4), std::tuple(0, 1, 0, 1));
    ApplyBorderKind(book, kind("SBlft"));  // every left side drawn, the other sides none
    EXPECT_EQ(styles(101, 4), std::tuple(1, 0, 0, 0));
    EXPECT_EQ(styles(102, 3), std::tuple(1, 0, 0, 0));
    ApplyBorderKind(book, kind("SBall"));
    EXPECT_EQ(styles(102, 4), std::tuple(1, 1, 1, 1));
    // A line between two cells is kept as the left or top side of the cell after it, so 101,3 has
    // no right or bottom style even with all borders drawn.
    EXPECT_EQ(styles(101, 3), std::tuple(1, 0, 1, 0));
    ApplyBorderKind(book, kind("SBno"));
    EXPECT_EQ(styles(102, 4), std::tuple(0, 0, 0, 0));
}

TEST_F(EditingTest, PageBreaksFallWhereTheVisibleHeightsReachThePage)
{
    const QSize page(1000, 1400);  // a printer's portrait page in its units
    platform::sheet::PageSetup setup = book.PageSettings();
    setup.topMargin = 1.0;
    setup.bottomMargin = 1.0;
    book.SetPageSettings(setup);
    // (1400 × 2 − 2 × 500) × 5 = 9000 twips
    EXPECT_EQ(PageBreakLength(1400, 1.0, 1.0), 9000);
    book.SetTextRC(140, 3, QStringLiteral("край"));
    // Rows 21 to 140 are made visible with one height, so a page of 9000 twips is nine visible
    // rows.
    book.SetRowHidden(21, 140, false);
    book.SetRowHeight(21, 140, 1000);
    book.SetRowHidden(25, true);
    book.SetRowPageBreak(60, true);  // a manual break of the user goes
    SetPageBreakMarks(book, page);
    QList<int> breaks;
    // The scan starts at row 1, so a break above the body would push 30 off the head of the list.
    for (int r = 1; r <= 140; ++r)
        if (book.RowPageBreak(r))
            breaks << r;
    // Row 25 is hidden and adds no height: 21 to 24 and 26 to 30 make nine rows, then 31 to 39 and
    // 40 to 48.
    EXPECT_EQ(breaks.mid(0, 3), (QList<int>{30, 39, 48}));

    // Landscape measures rows against the page's width: (2000 − 1000) × 5.
    setup.landscape = true;
    book.SetPageSettings(setup);
    SetPageBreakMarks(book, page);
    // 5000 twips are five visible rows: 21 to 24 and 26. The portrait break at 30 must be gone, so
    // marking starts by dropping older marks.
    EXPECT_TRUE(book.RowPageBreak(26));
    EXPECT_FALSE(book.RowPageBreak(30));

    RemovePageBreaks(book);
    for (int r = 21; r <= 140; ++r)
        ASSERT_FALSE(book.RowPageBreak(r)) << r;
}

TEST_F(EditingTest, FontSizeIsAWholeNumberFrom5To40)
{
    // Both bounds belong to the range, and spaces around the number are ignored.
    for (const auto &[text, size] : {std::pair{"5", 5}, {" 12", 12}, {"40", 40}, {"36 ", 36}})
        EXPECT_EQ(FontSizeOf(QString::fromUtf8(text)), size) << text;
    // The values next to the bounds, an empty text, a fraction and a word all give no size.
    for (const char *text : {"4", "41", "", "1,5", "десять"})
        EXPECT_FALSE(FontSizeOf(QString::fromUtf8(text))) << text;
}
