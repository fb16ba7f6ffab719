// The call card, the sick-leave certificate, the minors' examination card,
// the stay records and the home-call journals: the seeded templates written
// cell by cell as their prints write them and printed to PDF. Every written
// value prints once under its label, nothing of the data area or column A
// shows, and each card fits one A4 page.
#include "app/tests/DocumentPrints.h"

#include <QRegularExpression>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

// A sheet cell counted from 1, column 1 being A: B68 is {68, 2}. The lists below must not name a
// cell twice, since the second token written there would replace the first, which would then be
// missing from the print.
struct RC
{
    int row, col;
};

// The cells each print writes (row, column), from its fill.
std::vector<RC> callCardCells()
{
    // The single cells outside column G. Some, such as {30, 20}, lie right of column J, where the
    // test's clearing for this card stops.
    std::vector<RC> c = {{21, 2}, {22, 2}, {30, 20}, {50, 10}, {53, 9}, {54, 10}, {54, 14}, {55, 10},
                         {55, 12}, {56, 10}};
    // Column G holds a value in each row from 21 to 64 except 49, which makes 43 cells.
    for (int r = 21; r <= 64; ++r)
        if (r != 49)
            c.push_back({r, 7});
    // Every second column of row 51, from 9 to 23: eight cells.
    for (int col = 9; col <= 23; col += 2)
        c.push_back({51, col});
    return c;
}

std::vector<RC> sickLeaveCells()
{
    // The boxed codes and "V" marks are checked on their own.
    std::vector<RC> c;
    // Column B, one value a row. Rows 23, 39, 45 and 47 are left out because the date groups below
    // cover them; 34, 41, 44 and 51 because their codes are boxed.
    for (int r : {22, 24, 25, 26, 27, 28, 29, 31, 32, 33, 36, 38, 40, 42, 48, 49, 50, 52, 53, 54, 55, 56})
        c.push_back({r, 2});
    // {47, 10} comes right after the two date groups of row 47, which take columns 2 to 5 and 6 to
    // 9, so nothing overlaps.
    c.insert(c.end(), {{31, 6}, {34, 8}, {40, 6}, {44, 6}, {46, 2}, {46, 6}, {46, 10}, {47, 10}});
    // The date groups: date, day, month word and year.
    for (const RC group : std::initializer_list<RC>{{23, 2}, {39, 2}, {39, 6}, {45, 2}, {45, 6}, {47, 2}, {47, 6}})
        for (int i = 0; i < 4; ++i)
            c.push_back({group.row, group.col + i});
    return c;
}

std::vector<RC> minorsCardCells()
{
    std::vector<RC> c;
    for (int r = 22; r <= 60; ++r)
        for (int col = 2; col <= 4; ++col) {
            // Column 2 is written in every row but 32, column 3 in five rows only, and column 4 in
            // every row but 32 and the five named here. That gives 38 + 5 + 33 = 76 cells.
            const bool none = (col == 3 && !(r == 22 || r == 23 || r == 25 || r == 29 || r == 31))
                              || (col == 4 && (r == 24 || r == 26 || r == 33 || r == 56 || r == 58))
                              || r == 32;  // row 32 repeats row 23
            if (!none)
                c.push_back({r, col});
        }
    return c;
}

// One list serves both "форма003" and "форма66", so a cell added here is expected on both prints.
std::vector<RC> stayCells()
{
    std::vector<RC> c = {{28, 3}, {31, 3}, {34, 4}, {35, 3}, {38, 3}, {40, 3}, {49, 4}, {50, 4}, {51, 3}};
    // Column B down to row 70. Row 23 is skipped because {23, 2} stands in the stay list below;
    // rows 71 to 73 follow in a loop of their own.
    for (int r = 21; r <= 70; ++r)
        if (r != 23 && r != 58 && r != 68)  // B68 repeats the territory of D49
            c.push_back({r, 2});
    const RC stay[] = {{21, 3}, {21, 4}, {22, 4}, {22, 5}, {22, 6}, {22, 7}, {22, 8}, {23, 2}, {23, 3}, {24, 6},
                       {25, 4}, {25, 5}, {25, 6}, {25, 7}, {25, 8}, {25, 9}, {26, 4}, {26, 5}, {26, 6}, {26, 7},
                       {26, 8}, {26, 9}, {27, 4}, {27, 5}, {27, 6}, {27, 7}, {27, 8}, {28, 4}, {28, 5}, {28, 6},
                       {28, 7}, {29, 4}, {29, 5}, {29, 6}, {29, 7}, {30, 4}, {30, 5}, {30, 6}, {30, 7}, {31, 4},
                       {31, 5}, {31, 6}, {31, 7}};
    c.insert(c.end(), std::begin(stay), std::end(stay));
    // Three operation rows of eight columns, B to I.
    for (int r = 71; r <= 73; ++r)
        for (int col = 2; col <= 9; ++col)
            c.push_back({r, col});
    return c;
}

// Adds nothing to the base, which supplies printToPdf and resets the print hook; it only gives
// these tests a suite of their own.
class DocumentFormsTest : public DocumentPrintsTest
{
};

} // namespace

// Writes a different token into each listed cell, prints the form and counts every token in the
// text of the PDF. A value that is cut off, hidden or shown twice then points to its own cell.
TEST_F(DocumentFormsTest, EachFormPrintsEveryWrittenValueOnceOnOneA4Page)
{
    struct Case
    {
        const char *code;
        std::vector<RC> cells;
        int clearTo;  // the last column the print clears from B (0: the last used)
    };
    const Case cases[] = {
        {"СМПлист", callCardCells(), 10},
        {"Больничный", sickLeaveCells(), 0},
        {"МОСМ", minorsCardCells(), 0},
        {"форма003", stayCells(), 0},
        {"форма66", stayCells(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QMap<QString, QString> values;  // token -> cell
        // Tokens run from w101 and have three digits each. They differ from any label of the form,
        // and none is the beginning of another.
        int n = 100;
        // The lambda runs during the print and fills values by reference; the map is read only
        // after printToPdf has returned.
        const PrintedPdf pdf = printToPdf(QString::fromUtf8(c.code), [&](Workbook &b) {
            // Clears the template's own values so that only tokens are left in the cleared area.
            // With clearTo 0 the last used column is the limit, and max keeps it from falling left
            // of B.
            b.ClearRange(21, 2, 89, c.clearTo ? c.clearTo : std::max(2, b.LastCol()), platform::sheet::kClearValues);
            for (const RC &cell : c.cells) {
                const QString token = QStringLiteral("w%1").arg(++n);
                b.SetTextRC(cell.row, cell.col, token);
                // Kept as "R30C20" so that a failure names the cell behind the token.
                values[token] = QStringLiteral("R%1C%2").arg(cell.row).arg(cell.col);
            }
        });
        // Leaves the whole test, further forms included, since an empty text would fail for every
        // token.
        ASSERT_FALSE(pdf.text.isEmpty());
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_TRUE(pdf.portrait);
        // Exactly one hit: 0 means that the value did not reach the paper, 2 that it shows in two
        // places. The \b on both sides demands the token as a whole word.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            EXPECT_EQ(int(pdf.text.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(it.key())))), 1)
                << it.value().toStdString() << "\n" << pdf.text.toStdString();
        // HeadRowCount is read after the print. As a word of its own the number must not show,
        // while the same digits inside a token do not count.
        EXPECT_FALSE(pdf.text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(reports::HeadRowCount))));
        EXPECT_FALSE(pdf.text.contains(QStringLiteral("---")));
        EXPECT_FALSE(pdf.text.contains(QStringLiteral("Скрытые")));
    }
}

TEST_F(DocumentFormsTest, TheSickLeaveBoxesShowCodesACharacterABoxAndItsMarks)
{
    const PrintedPdf pdf = printToPdf(QStringLiteral("Больничный"), [](Workbook &b) {
        b.ClearRange(21, 2, 75, std::max(2, b.LastCol()), platform::sheet::kClearAll);
        // Only the boxes and marks are written, so the rest of each printed line is labels and the
        // comparisons below can take in the line to its end.
        const std::pair<RC, const char *> cells[] = {
            {{34, 2}, "02"}, {{34, 4}, "017"}, {{34, 6}, "05"}, {{41, 2}, "07"}, {{41, 6}, "11"},
            {{41, 10}, "38"}, {{44, 2}, "24"}, {{51, 2}, "31"}, {{30, 4}, "V"}, {{46, 12}, "V"},
        };
        for (const auto &[at, v] : cells)
            b.SetTextRC(at.row, at.col, QString::fromUtf8(v));
    });
    // Finds the first line holding the label and returns what follows it, with runs of spaces
    // reduced to one. Without such a line the result is empty and the comparison fails.
    const auto line = [&](const QString &label) {
        for (const QString &l : pdf.text.split(QLatin1Char('\n')))
            if (l.contains(label))
                return l.section(label, 1).simplified();
        return QString();
    };
    // "02" at {34, 2} and "017" at {34, 4} come out with spaces between the characters because
    // each has its own box. "05" from the same sheet row prints under the next label, on another
    // line.
    EXPECT_EQ(line(QStringLiteral("Причина нетрудосп.:")), QStringLiteral("0 2 доп. код: 0 1 7"));
    EXPECT_EQ(line(QStringLiteral("Код изменения:")), QStringLiteral("0 5"));
    EXPECT_EQ(line(QStringLiteral("По уходу: возраст, лет")), QStringLiteral("0 7 мес. 1 1 родство: 3 8"));
    // No date was written, so the line ends with the bare label "дата:".
    EXPECT_EQ(line(QStringLiteral("Нарушение режима:")), QStringLiteral("2 4 дата:"));
    EXPECT_EQ(line(QStringLiteral("Иное:")), QStringLiteral("3 1 дата:"));
    // Only the start is compared, as more labels may follow the mark on this line.
    EXPECT_TRUE(line(QStringLiteral("Первичный:")).startsWith(QStringLiteral("Дубликат: V"))) << pdf.text.toStdString();
    EXPECT_EQ(line(QStringLiteral("Установлена группа инвалидности:")), QStringLiteral("V"));
}

TEST_F(DocumentFormsTest, TheStayRecordShowsItsMarksAsWordsAndThreeOperations)
{
    const PrintedPdf pdf = printToPdf(QStringLiteral("форма003"), [](Workbook &b) {
        b.ClearRange(21, 2, 75, std::max(2, b.LastCol()), platform::sheet::kClearAll);
        // The first and third marks are set to "1" and the middle one to an empty entry, so both
        // outcomes show in one line: "да" for a set mark, nothing for an empty one.
        b.SetTextRC(24, 5, QStringLiteral("1"));
        b.SetEntryRC(24, 7, QString());
        b.SetTextRC(24, 8, QStringLiteral("1"));
        // Row 71 becomes A16.01 and "Операция 1", row 73 A16.03 and "Операция 3".
        for (int r = 71; r <= 73; ++r) {
            b.SetTextRC(r, 2, QStringLiteral("A16.0%1").arg(r - 70));
            b.SetTextRC(r, 3, QStringLiteral("Операция %1").arg(r - 70));
        }
    });
    // \s+ takes up the column gaps of the layout. Between "Впервые:" and "По скорой:" it leaves no
    // room for a word, so the empty mark must print blank.
    EXPECT_TRUE(pdf.text.contains(QRegularExpression(QStringLiteral("Экстренно:\\s+да\\s+Впервые:\\s+По скорой:\\s+да"))))
        << pdf.text.toStdString();
    // Collected in the order of the page, so the comparison covers the number of operations, their
    // order and the code and name sharing a line.
    QStringList operations;
    for (const QString &l : pdf.text.split(QLatin1Char('\n')))
        if (l.contains(QStringLiteral("A16.0")))
            operations << l.simplified();
    EXPECT_EQ(operations, (QStringList{"A16.01 Операция 1", "A16.02 Операция 2", "A16.03 Операция 3"}));
}

// The journal print: the rows below body row 1 deleted, body row 1 copied
// for each further call, the calls written.
TEST_F(DocumentFormsTest, EachJournalShowsItsTitleAndOneBodyRowACall)
{
    for (const char *code : {"Вызов_дом", "Вызов_дом2"}) {
        SCOPED_TRACE(code);
        // Set inside the fill, where the workbook of the journal being printed is at hand, and not
        // carried over from the journal before.
        int bodyRow = 0;
        const PrintedPdf pdf = printToPdf(QString::fromUtf8(code), [&](Workbook &b) {
            bodyRow = reports::LastHeadRow + 1;
            b.ClearRange(21, 5, 70, 5, platform::sheet::kClearValues);
            // With nothing below the body row the range would start after its end, so the deletion
            // is skipped.
            if (b.LastRow() > bodyRow)
                b.DeleteRange(bodyRow + 1, 1, b.LastRow(), b.LastCol(), platform::sheet::kShiftRows);
            b.SetTextRC(22, 3, QStringLiteral("14.12.2026"));
            b.SetTextRC(23, 3, QStringLiteral("Петров П.П."));
            // The head row's last column limits the copies. It must be 13, the furthest column
            // written below.
            const int last = b.LastColForRow(reports::LastHeadRow);
            EXPECT_EQ(last, 13);
            for (int i = 1; i <= 3; ++i) {
                // Call 1 goes into the body row itself, calls 2 and 3 into the two rows under it.
                const int r = bodyRow + i - 1;
                // The source is always the body row, never the row just above. Call 2 alone fills
                // columns 11 and 13; copying from it would carry the doctor and the note into call
                // 3, and the counts at the end would be 2.
                if (i > 1)
                    b.CopyRange(r, 2, r, last, nullptr, 0, bodyRow, 2, bodyRow, last);
                b.SetEntryRC(r, 2, QString::number(i));
                b.SetTextRC(r, 3, QStringLiteral("0%1.12.2026 10:0%1").arg(i));
                b.SetTextRC(r, 4, QStringLiteral("Пациент%1 Иван Ильич").arg(i));
                b.SetTextRC(r, 5, QStringLiteral("0%1.01.1950").arg(i));
                b.SetTextRC(r, 6, QStringLiteral("ул. Садовая, %1").arg(i));
                b.SetEntryRC(r, 7, QStringLiteral("1%1").arg(i));
                b.SetTextRC(r, 8, QStringLiteral("Повод%1").arg(i));
                if (i == 2) {
                    b.SetTextRC(r, 11, QStringLiteral("Сидоров С.С."));
                    b.SetTextRC(r, 13, QStringLiteral("Помощь на месте"));
                }
            }
        });
        ASSERT_FALSE(pdf.text.isEmpty());
        EXPECT_EQ(pdf.pages, 1);
        // The two journals differ in orientation: "Вызов_дом2" is portrait, "Вызов_дом" landscape.
        EXPECT_EQ(pdf.portrait, QString::fromUtf8(code) == QStringLiteral("Вызов_дом2"));
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Журнал вызовов на дом")));
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("14.12.2026")));
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Петров П.П.")));
        const QStringList lines = pdf.text.split(QLatin1Char('\n'));
        int previous = -1;
        for (int i = 1; i <= 3; ++i) {
            int at = -1;
            // Looks for the line with this patient; at keeps the last match, or -1 when there is
            // none.
            for (int l = 0; l < lines.size(); ++l)
                if (lines[l].contains(QStringLiteral("Пациент%1").arg(i)))
                    at = l;
            // Fails for a call out of order and also for a missing one, since -1 is not greater
            // than the starting -1. Stopping here keeps lines[at] within range.
            ASSERT_GT(at, previous) << i << "\n" << pdf.text.toStdString();
            // Date, birth date, reason and the entry in column 7 must share the patient's line, so
            // a call may not wrap these cells onto another line.
            for (const QString &v : {QStringLiteral("0%1.12.2026 10:0%1").arg(i), QStringLiteral("0%1.01.1950").arg(i),
                                     QStringLiteral("Повод%1").arg(i), QStringLiteral("1%1").arg(i)})
                EXPECT_TRUE(lines[at].contains(v)) << v.toStdString() << "\n" << pdf.text.toStdString();
            previous = at;
        }
        EXPECT_EQ(int(pdf.text.count(QStringLiteral("Сидоров С.С."))), 1);
        EXPECT_EQ(int(pdf.text.count(QStringLiteral("Помощь на месте"))), 1);
    }
}
