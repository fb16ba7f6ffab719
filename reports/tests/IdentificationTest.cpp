// Identification without the window: the head identification cells, the
// side identification view and the codes of the text area over instances
// whose titles and head values differ.
#include "reports/ReportIdentify.h"
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/testkit/TestKit.h"

#include <gtest/gtest.h>

using namespace reports;
using platform::sheet::Workbook;

namespace {

class IdentificationTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        SideColumnCount = 2;
        InitNewTable(book);
        book.SetSheet(1);
        InsertSheet(book);
        InsertSheet(book);
        book.SetSheet(1);
        SelectCurrentOnly(book);
        ASSERT_EQ(InstanceCount(book), 3);
    }
    // A title of `rows` rows (ending at 99) on every instance: "Т<sheet>.<row>"
    // in B, "x<sheet>" in D; the title rows shown on the current sheet.
    void title(int rows)
    {
        for (int s : Instances(book))
            for (int r = 100 - rows; r <= 99; ++r) {
                book.SetTextSRC(s, r, 2, QStringLiteral("Т%1.%2").arg(s).arg(r));
                book.SetTextSRC(s, r, 4, QStringLiteral("x%1").arg(s));
            }
        book.SetRowHidden(91, 99, true);
        book.SetRowHidden(100 - rows, 99, false);
    }
    // The code typed on the current instance, as the edit leaves it (on
    // every row sheet), then the key handling.
    void type(int row, int col, const QString &code)
    {
        for (int s : RowSheets(book))
            book.SetTextSRC(s, row, col, code);
        ClearCodeOnOtherInstances(book, row, col);
        SetSText(book, row, col);
    }
    Workbook book;
};

} // namespace

TEST_F(IdentificationTest, TitleCodeGivesEachInstanceItsOwnTitleShiftedToTheCode)
{
    title(3);
    type(30, 3, QStringLiteral("#z"));
    EXPECT_EQ(book.TextSRC(ColServiceSheet(book), 30, 3), QStringLiteral("#z"));
    for (int s : Instances(book)) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(book.TextSRC(s, 30 + i, 3), QStringLiteral("Т%1.%2").arg(s).arg(97 + i)) << s << " " << i;
            EXPECT_EQ(book.TextSRC(s, 30 + i, 5), QStringLiteral("x%1").arg(s));
        }
        EXPECT_TRUE(book.TextSRC(s, 33, 3).isEmpty());
    }

    // An edited title follows on the refresh of the stored codes.
    book.SetTextSRC(2, 98, 2, QStringLiteral("новая строка"));
    RefreshTitleCodes(book);
    EXPECT_EQ(book.TextSRC(2, 31, 3), QStringLiteral("новая строка"));
    EXPECT_EQ(book.TextSRC(1, 31, 3), QStringLiteral("Т1.98"));
}

TEST_F(IdentificationTest, TitleCodesStopAtHiddenRowsAndAtRow90)
{
    title(2);
    type(40, 3, QStringLiteral("#z3"));  // row 93 is hidden
    for (int s : Instances(book))
        EXPECT_TRUE(book.TextSRC(s, 40, 3).isEmpty()) << s;
    EXPECT_EQ(book.TextSRC(ColServiceSheet(book), 40, 3), QStringLiteral("#z3"));

    type(41, 3, QStringLiteral("#z9"));
    EXPECT_EQ(book.TextSRC(2, 41, 3), QStringLiteral("Т2.99"));

    title(3);
    type(89, 2, QStringLiteral("#z"));
    EXPECT_EQ(book.TextSRC(1, 89, 2), QStringLiteral("Т1.97"));
    EXPECT_EQ(book.TextSRC(1, 90, 2), QStringLiteral("Т1.98"));
    EXPECT_TRUE(book.TextSRC(1, 91, 2).isEmpty());  // the third title row falls past row 90
}

TEST_F(IdentificationTest, HeadValueCodesTakeEachInstancesOwnCell)
{
    book.SetTextSRC(1, 9, 3, QStringLiteral("15"));
    book.SetTextSRC(3, 9, 3, QStringLiteral("27"));
    book.SetTextSRC(2, 12, 3, QStringLiteral("разрез"));
    type(50, 4, QStringLiteral("#ko"));
    EXPECT_EQ(book.TextSRC(1, 50, 4), QStringLiteral("15"));
    EXPECT_TRUE(book.TextSRC(2, 50, 4).isEmpty());
    EXPECT_EQ(book.TextSRC(3, 50, 4), QStringLiteral("27"));
    type(51, 4, QStringLiteral("#kr3"));
    EXPECT_EQ(book.TextSRC(2, 51, 4), QStringLiteral("разрез"));
    EXPECT_TRUE(book.TextSRC(1, 51, 4).isEmpty());

    // Text that is no code is left alone and nothing is stored.
    book.SetTextRC(52, 4, QStringLiteral("#k"));
    EXPECT_FALSE(SetSText(book, 52, 4));
    EXPECT_EQ(book.TextRC(52, 4), QStringLiteral("#k"));
    EXPECT_TRUE(book.TextSRC(ColServiceSheet(book), 52, 4).isEmpty());
}

TEST_F(IdentificationTest, HeadIdentificationWritesTheParameterCells)
{
    HeadIdentificationOn(book, QStringLiteral("Arial"), false);
    EXPECT_EQ(book.ActiveRow(), 9);
    EXPECT_EQ(book.ActiveCol(), 3);
    book.SetSelection(2, 2, 2, 2);
    const auto font = book.Font();
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);
    EXPECT_EQ(font.color, 0xFF0000u);
    EXPECT_EQ(font.size20, 200);
    EXPECT_EQ(book.TextRC(2, 2), QStringLiteral("Идентификация заголовка"));
    EXPECT_EQ(book.TextRC(4, 2), QStringLiteral("Что поместить в заголовок: "));
    EXPECT_EQ(book.TextRC(7, 2), QStringLiteral("          признак 1"));
    EXPECT_EQ(book.TextRC(13, 2), QStringLiteral("           разрез 4"));
    EXPECT_EQ(book.TextRC(16, 2), QStringLiteral("Конец периода"));
    for (const auto &[r, c] : {std::pair{6, 2}, {16, 22}, {11, 10}}) {
        const auto f = book.CellFormatSRC(1, r, c);
        EXPECT_EQ(f.pattern, 1) << r << ":" << c;
        EXPECT_EQ(f.patternFg, 0x00FFFFu);
        EXPECT_TRUE(f.bold);
    }
    EXPECT_EQ(book.CellFormatSRC(1, 16, 23).pattern, 0);
    for (int r : {2, 9, 14})
        EXPECT_FALSE(book.RowHidden(r)) << r;
    for (int r : {1, 10, 13, 15})
        EXPECT_TRUE(book.RowHidden(r)) << r;
    EXPECT_TRUE(book.TextSRC(2, 2, 2).isEmpty());  // the current instance only

    HeadIdentificationOff(book);
    for (int r : {2, 9, 14, 98})
        EXPECT_TRUE(book.RowHidden(r)) << r;
    EXPECT_FALSE(book.RowHidden(99));
}

TEST_F(IdentificationTest, SideIdentificationHidesTheColumnsNotEntered)
{
    SideIdentificationOn(book);
    EXPECT_EQ(book.Sheet(), RowServiceSheet(book));
    EXPECT_EQ(book.FixedRows(), LastHeadRow);
    EXPECT_TRUE(book.RowHidden(100));
    QList<int> hidden;
    for (int c = 3; c <= 26; ++c)
        if (book.ColHidden(c))
            hidden << c;
    EXPECT_EQ(hidden, (QList<int>{3, 4, 6, 8, 18, 19, 20, 21, 22}));
    // Every used column of a new table's row sheet is hidden now: column S + 8.
    EXPECT_EQ(book.ActiveCol(), 10);
    const QVector<bool> snapshot = SideColumnsSnapshot(book);
    ASSERT_EQ(snapshot.size(), 23);
    EXPECT_TRUE(snapshot[0]);
    EXPECT_FALSE(snapshot[2]);
    book.SetColHidden(3, 26, false);
    RestoreSideColumns(book, snapshot);
    EXPECT_TRUE(book.ColHidden(22));
    EXPECT_FALSE(book.ColHidden(23));
}
