// The dispanserisation cards ("ДОГВН", "УДОГВН") and the dispensary prints
// ("Выписка", "Д_карта"): the built templates written as their prints write
// them, the texts the form then shows, and the seeded templates printed
// through the report-table window on one A4 page.
#include "app/tests/SeededTemplates.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ReportPrint.h"
#include "reports/TTableF1FM.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

// (row, column, value) as a print writes it; `entry` cells are typed in.
struct Cell
{
    // Sheet coordinates count from 1, so {43, 3, "1"} is cell C43.
    int row, col;
    // UTF-8 text. An empty string is still written, which reproduces the cells a print fills with
    // nothing.
    const char *value;
    // A cell listed with three values keeps false and goes through SetTextRC; a fourth value of
    // true sends it through SetEntryRC.
    bool entry = false;
};
using Cells = std::vector<Cell>;

// Cells are written in list order, so a later entry for the same cell would be written last. The
// sheet has to be selected beforehand, because only row and column are passed on.
void write(Workbook &b, const Cells &cells)
{
    for (const Cell &c : cells) {
        // The literals hold Cyrillic, so they are decoded as UTF-8; a Latin-1 conversion would
        // break every expected text.
        const QString v = QString::fromUtf8(c.value);
        if (c.entry)
            b.SetEntryRC(c.row, c.col, v);
        else
            b.SetTextRC(c.row, c.col, v);
    }
}

// The card head of rows 22 to 33 (both cards). End date 05.03.2024, born
// 05.03.2004: 7305 days.
const Cells kCardHead = {
    {22, 2, "14.12.2026"}, {22, 3, "ХА"}, {22, 4, "7700112233445566"},
    {23, 2, "01.03.2024"}, {23, 3, "05.03.2024"}, {23, 4, "г. Энск, ул. Садовая, д. 3, кв. 9"},
    {24, 2, "Журавлёв К.Е.", true},
    {25, 2, "М"}, {26, 2, "05.03.2004"},
    {27, 2, "Журавлёв"}, {27, 4, "081"},
    {28, 2, "Кирилл"}, {28, 4, "5"},
    {29, 2, "Егорович"}, {29, 3, "Город"}, {29, 4, "Поликлиника №1"},
    {30, 2, "89001234567"}, {30, 4, "ГБУЗ Городская поликлиника №1"},
    {31, 2, "К-1001"}, {31, 3, "7"}, {31, 4, "г. Энск, ул. Мира, 5"},
    {32, 2, "2024"}, {32, 3, "3"},
    {33, 2, "7305"},
};

// The adult card's rows 34 to 88 as the card print writes them.
Cells dogvnCells()
{
    // Works on a copy, so the shared head stays as it is for the other card builders.
    Cells c = kCardHead;
    // Columns 3 and 4 of rows 25 and 26 belong to this card alone, which is why the shared head
    // leaves them out. The figures agree with each other: 80 / (1.75 * 1.75) is 26,12.
    c.insert(c.end(), {{25, 3, "175"}, {25, 4, "80"}, {26, 3, "26,12"}, {26, 4, "90"}});
    // Most examination rows hold a date in column 2, a deviation flag in column 3 and a fixed name
    // in column 4. Rows 36, 54 and 61 carry a second examination further right. Rows 55 to 58 and
    // 84 have no entry. The flags in C43 and E61 are the two that the test later counts as
    // "отклонение".
    const Cells rest = {
        {34, 2, "05.03.2024"}, {34, 3, "0"}, {34, 4, "04.03.2024"}, {34, 5, "0"},
        {35, 2, "1"}, {35, 3, "0"}, {35, 4, "1"},
        {36, 2, ""}, {36, 3, ""}, {36, 4, "невролог"}, {36, 6, "04.03.2024"},
        {37, 2, "01.03.2024"}, {37, 3, "0"}, {37, 4, "анкета"},
        {38, 2, "01.03.2024"}, {38, 3, "0"}, {38, 4, "антроп"},
        {39, 2, "01.03.2024"}, {39, 3, "0"}, {39, 4, "АД"},
        {40, 2, "02.03.2024"}, {40, 3, "0"}, {40, 4, "холест"},
        {41, 2, "02.03.2024"}, {41, 3, "0"}, {41, 4, "глюкоза"},
        {42, 2, "02.03.2024"}, {42, 3, "0"}, {42, 4, "Относит.ССР"},
        {43, 2, "02.03.2024"}, {43, 3, "1"}, {43, 4, "EKG"},
        {44, 2, "15.01.2024"}, {44, 3, "0"}, {44, 4, "FLUOR"},
        {45, 2, ""}, {45, 3, "0"}, {45, 4, "AKUSHER"},
        {46, 2, ""}, {46, 3, "0"}, {46, 4, "Маммография"},
        {47, 2, "02.03.2024"}, {47, 3, "0"}, {47, 4, "Общ.анал.крови"},
        {48, 2, "05.03.2024"}, {48, 3, "0"}, {48, 4, "Инд.консульт"},
        {49, 2, ""}, {49, 4, "Абсол.ССР"},
        {50, 2, "1"}, {50, 4, "Первое прохождение осмотра"},
        {51, 2, ""}, {51, 3, "0"}, {51, 4, "Внутр.глаз.давл"},
        {52, 2, ""}, {52, 3, "0"}, {52, 4, "KAL"},
        {53, 2, "03.03.2024"}, {53, 3, "0"}, {53, 4, "Тест ПСА"},
        {54, 2, ""}, {54, 3, ""}, {54, 4, "AKUSHER2"}, {54, 6, ""}, {54, 7, "0"}, {54, 8, "Мазок"},
        {59, 2, "85"}, {59, 4, "1"},
        {60, 2, "04.03.2024"}, {60, 3, "0"}, {60, 4, "уролог"},
        {61, 2, ""}, {61, 3, "0"}, {61, 4, "04.03.2024"}, {61, 5, "1"},
        {62, 2, ""}, {62, 3, "0"}, {62, 4, "Офтальмолог"},
        {63, 2, ""}, {63, 3, "0"}, {63, 4, "Гинеколог"},
        {64, 2, "04.03.2024"}, {64, 3, "0"}, {64, 4, "Терапевт на втором этапе"},
        {65, 2, ""}, {65, 3, "0"}, {65, 4, "Дуплекс"},
        {66, 2, "03.03.2024"}, {66, 3, "0"}, {66, 4, "Эзофагогастро"},
        {67, 4, "Колоноскопия"},
        {68, 2, ""}, {68, 3, "0"}, {68, 4, "Рентген легких"},
        {69, 2, ""}, {69, 3, "0"}, {69, 4, "Групповое консульт"},
        {70, 2, ""}, {70, 4, "Индивид.консульт"},
        {71, 2, ""}, {71, 3, "0"}, {71, 4, "Томография легких"},
        {72, 2, "2"}, {72, 3, "1"}, {72, 4, "0"},
        {73, 2, "0"}, {73, 3, "1"}, {73, 4, "0"},
        {74, 2, "0"}, {74, 3, "0"}, {74, 4, "1"},
        {75, 2, "1"}, {75, 3, "0"}, {75, 4, "0"},
        {76, 2, "0"}, {76, 3, "0"}, {76, 4, "130"},
        {77, 2, "85"}, {77, 3, "1"}, {77, 4, "5,2"},
        {78, 2, "0"}, {78, 3, "6,1"}, {78, 4, "0"},
        {79, 2, "I10"}, {79, 4, "1"},
        {80, 2, "E11.9"}, {80, 4, "0"},
        {81, 2, ""}, {81, 4, "0"},
        {82, 2, "31"}, {82, 3, "10"}, {82, 4, "2"},
        {83, 2, "1"},
        {85, 4, "123"},
        {86, 2, "Петров П.П."},
        {87, 2, "03.03.2024"}, {87, 3, "0"}, {87, 4, "LOR"},
        {88, 2, ""}, {88, 3, "0"}, {88, 4, "SPIRO"},
    };
    // Head and body name different cells, so the order of the two parts does not change the
    // result.
    c.insert(c.end(), rest.begin(), rest.end());
    return c;
}

// The results of rows 45 to 51 (both kinds of the second card).
const Cells kDeepResults = {
    {45, 2, "1"}, {45, 4, "DD_STAGE"},
    {46, 2, "J44.9"}, {46, 3, "1"}, {46, 4, "MKB1"},
    {47, 2, ""}, {47, 3, "0"}, {47, 4, "MKB2"},
    {48, 2, "32"}, {48, 4, "GR_ZDR"},
    {49, 2, "12"}, {49, 4, "REZ_DISP"},
    {50, 2, "2"}, {50, 4, "GR_DN"},
    {51, 2, "123"}, {51, 4, "Петров П.П."},
};

// A woman's reproductive-health card: no therapist's date (the table has
// none), her eight examinations and the men's five names without dates.
Cells reproductiveCells()
{
    // Rows 22 to 33 come from the head, row 34 and rows 45 to 64 from the steps below; rows 35 to
    // 44 stay unwritten, since those lines belong to the in-depth card.
    Cells c = kCardHead;
    // Just the flag goes into row 34. Column 2 stays empty, and the test relies on that to see the
    // therapist's line left out.
    c.push_back({34, 3, "0"});
    c.insert(c.end(), kDeepResults.begin(), kDeepResults.end());
    // The position decides the row: index i lands in row 52 + i, so "GIN" is row 52 and "UROL2"
    // row 64. Moving a name also changes its date and flag, because both are chosen by index
    // below.
    const char *names[] = {"GIN", "MIC_MAZ", "CIT_MAZ", "INF_MAZ", "INF_MAZ2", "UZITAZ", "UZIMOL",
                           "GIN2", "UROL", "SPERM", "MIKINF", "UZIPRED", "UROL2"};
    for (int i = 0; i < 13; ++i) {
        // Indexes 0 to 3 (rows 52 to 55) get the first date, 4 to 7 (rows 56 to 59) the second,
        // and 8 to 12 (rows 60 to 64) an empty one. "INF_MAZ" at 3 and "INF_MAZ2" at 4 therefore
        // carry different dates, which lets the test tell the two smears apart.
        c.push_back({52 + i, 2, i < 8 ? (i < 4 ? "01.03.2024" : "04.03.2024") : ""});
        // The single deviation is index 5, "UZITAZ" in row 57, which the test expects as
        // "отклонение" on the pelvic ultrasound line.
        c.push_back({52 + i, 3, i == 5 ? "1" : "0"});
        c.push_back({52 + i, 4, names[i]});
    }
    return c;
}

// An in-depth card: the therapist's row and rows 35 to 44.
Cells deepCells()
{
    // Shares the head and rows 45 to 51 with the reproductive card; the examinations sit in rows
    // 35 to 44 instead of 52 to 64, and this difference decides which captions the template shows.
    Cells c = kCardHead;
    // Date and flag are both set here, unlike on the reproductive card, so the therapist's line
    // appears and ends in "отклонение".
    c.insert(c.end(), {{34, 2, "05.03.2024"}, {34, 3, "1"}});
    c.insert(c.end(), kDeepResults.begin(), kDeepResults.end());
    const char *names[] = {"SATURA", "SPIRO", "KAK", "BAK", "TEST6M", "DIMER", "RENTGEN", "EHOKARD", "KT", "DUPLEX"};
    for (int i = 0; i < 10; ++i) {
        // Indexes 0 to 6 (rows 35 to 41) are dated; "EHOKARD", "KT" and "DUPLEX" in rows 42 to 44
        // are not. The test uses "EHOKARD" to check a line whose examination has no date.
        c.push_back({35 + i, 2, i < 7 ? "02.03.2024" : ""});
        c.push_back({35 + i, 3, "0"});
        c.push_back({35 + i, 4, names[i]});
    }
    return c;
}

// The patient head of the dispensary prints (rows 21 to 47).
const Cells kDispensaryHead = {
    {21, 5, "К-1001", true}, {22, 5, "14.12.2026"}, {23, 5, "ОМС", true},
    {24, 5, "Журавлёв Кирилл Егорович", true}, {25, 5, "М", true}, {26, 5, "05.03.2004"},
    {27, 5, "Паспорт гражданина РФ", true}, {27, 6, "45 10 123456"},
    {28, 5, "г. Энск, ул. Садовая, д. 3, кв. 9"}, {29, 5, "Город", true}, {30, 5, "7", true},
    {31, 5, "ХА"}, {32, 5, "7700112233445566"}, {33, 5, "АО Страховая компания", true},
    {34, 5, "000123"}, {35, 5, "5", true}, {36, 5, "Завод «Прогресс»", true}, {37, 5, "081", true},
    {38, 5, "2", true}, {39, 5, "15.01.2024"}, {40, 5, "Курящие", true}, {40, 7, "4", true},
    {41, 5, "Поликлиника №1", true}, {42, 5, "034-000-012 34", true}, {42, 6, "0"},
    {43, 5, "г. Энск, ул. Мира, 5", true}, {44, 5, "ГБУЗ Городская поликлиника №1"},
    {45, 5, "Журавлёв"}, {46, 5, "Кирилл"}, {47, 5, "Егорович"},
};

// Seven privilege rows of the extract (rows 50 to 56).
Cells extractCells()
{
    Cells c = kDispensaryHead;
    // The three arrays run in parallel: entry i of each describes the privilege in row 50 + i.
    static const char *const codes[] = {"901", "902", "903", "904", "905", "906", "907"};
    static const char *const begins[] = {"01.02.2020", "02.02.2020", "03.02.2020", "04.02.2020",
                                         "05.02.2020", "06.02.2020", "07.02.2020"};
    static const char *const names[] = {"Льгота один", "Льгота два", "Льгота три", "Льгота четыре",
                                        "Льгота пять", "Льгота шесть", "Льгота семь"};
    for (int i = 0; i < 7; ++i) {
        c.push_back({50 + i, 3, codes[i]});
        // The start date goes into columns 4 and 5 alike, yet the shown line has it once: row 50
        // reads "901", "01.02.2020", "Льгота один".
        c.push_back({50 + i, 4, begins[i]});
        c.push_back({50 + i, 5, begins[i]});
        // One privilege, the third in row 52, has an end date. Its shown line has four texts,
        // while the other lines have three because shownRows() drops empty cells.
        c.push_back({50 + i, 6, i == 2 ? "31.12.2023" : ""});
        c.push_back({50 + i, 8, names[i]});
    }
    return c;
}

// The patient head plus one dispensary entry spread over rows 50 to 54. The empty F50 stands for
// an entry not yet taken off the register, so the label "Снят с учета:" must be followed by
// nothing.
Cells controlCardCells()
{
    Cells c = kDispensaryHead;
    const Cells rows = {
        {50, 3, "905"}, {50, 4, "10.01.2024"}, {50, 5, "12.05.2019"}, {50, 6, ""}, {50, 7, "10.07.2024"},
        {50, 8, "Гипертоническая болезнь"},
        {51, 3, "I11.9"}, {51, 4, "Гипертензивная болезнь с преимущественным поражением сердца"},
        {52, 3, "Терапевт участковый"}, {52, 4, "Петров П.П."},
        {53, 3, "3"}, {54, 3, "10.01.2024"},
    };
    c.insert(c.end(), rows.begin(), rows.end());
    return c;
}

// The clearing each print does before writing.
void clearAsCardPrint(Workbook &b)
{
    // Rows 21 to 75 are cleared from column 2 to the last one; column 1 and rows from 76 on are
    // left alone. The lower bound of 2 keeps the range valid on a sheet whose last column is below
    // 2.
    b.ClearRange(21, 2, 75, std::max(2, b.LastCol()), platform::sheet::kClearAll);
}
void clearAsDispensaryPrint(Workbook &b)
{
    // Two blocks: column 5 over rows 21 to 70, then columns 3 to 8 over rows 51 to 60. In row 50
    // just column 5 is cleared, so the other cells of that row keep what they held until a print
    // writes them.
    b.ClearRange(21, 5, 70, 5, platform::sheet::kClearAll);
    b.ClearRange(51, 3, 60, 8, platform::sheet::kClearAll);
}

// What the form shows: each visible row's non-empty texts, left to right.
QVector<QStringList> shownRows(const Workbook &b)
{
    // An index in the result is not a sheet row: hidden and blank rows are dropped, so neighbours
    // in the list may lie far apart on the sheet. The tests count lines on this basis.
    QVector<QStringList> rows;
    for (int r = 1; r <= b.LastRow(); ++r) {
        // Skipping hidden rows and columns keeps out cells that hold data but are not displayed,
        // such as codes and fixed names.
        if (b.RowHidden(r))
            continue;
        QStringList texts;
        for (int c = 1; c <= b.LastCol(); ++c)
            if (!b.ColHidden(c) && !b.FormattedTextRC(r, c).isEmpty())
                texts << b.FormattedTextRC(r, c);
        if (!texts.isEmpty())
            rows << texts;
    }
    return rows;
}

// The texts that follow `label` on its row (empty when no row shows it).
QStringList after(const QVector<QStringList> &rows, const QString &label)
{
    // The label must equal a whole cell, colon included, and the first row holding it wins. What
    // follows may include another label of the same row: "Врач:" gives the doctor, "Код врача:"
    // and the code.
    for (const QStringList &row : rows)
        if (const int at = int(row.indexOf(label)); at >= 0)
            return row.mid(at + 1);
    // A label without a value gives the same empty list as a label that is not shown.
    return {};
}

// Compares whole cells, not parts of them, so a caption has to be given with its code in brackets.
bool shows(const QVector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        if (row.contains(text))
            return true;
    return false;
}

// A built template written as `fill` does, recalculated.
QVector<QStringList> filled(const char *file, const std::function<void(Workbook &)> &fill)
{
    Workbook b;
    // The workbook is new on each call, so no case sees cells written by an earlier one.
    if (!b.ReadFromBlob(builtTemplate(QString::fromLatin1(file)))) {
        // ADD_FAILURE is used because the fatal gtest macros cannot return from a function with a
        // result. The test goes on with an empty list, so callers that need rows assert that there
        // are some.
        ADD_FAILURE() << file << " not built";
        return {};
    }
    // The sheet is selected before filling, since the writers and shownRows() pass just rows and
    // columns.
    b.SetSheet(1);
    fill(b);
    // Has to come after the fill and before the reading, or the formulas would not yet reflect the
    // written codes.
    b.Recalc();
    return shownRows(b);
}

} // namespace

TEST(CardTemplatesTest, TheAdultCardTurnsTheCodesIntoTheEditorsWords)
{
    const auto rows = filled("40-dogvn.vts", [](Workbook &b) {
        // Clearing comes first, as in the print; done after the writing it would wipe rows 21 to
        // 75 again.
        clearAsCardPrint(b);
        write(b, dogvnCells());
    });
    ASSERT_FALSE(rows.isEmpty());
    using L = QStringList;
    // B82 holds the code "31", which the form must turn into words.
    EXPECT_EQ(after(rows, "Группа здоровья:"), L{"3а - Имеет хр.заболвания"});
    EXPECT_EQ(after(rows, "Результат:"), L{"10-Напр.на конс.в МО прикреп."});
    // From 05.03.2004 to 05.03.2024 there are 20 * 365 days plus 5 leap days, which is the 7305 of
    // B33, so the 20th birthday itself already counts as 20.
    EXPECT_EQ(after(rows, "Возраст, лет:"), L{"20"});
    // The form prints a second examination to the right on the same line, so mid(0, 2) keeps this
    // one's date and flag. The extra parentheses around a list with several values stop the macro
    // from splitting it at the commas.
    EXPECT_EQ(after(rows, "ЭКГ (A05.10.004) (A05.10.006)").mid(0, 2), (L{"02.03.2024", "отклонение"}));
    // The therapist's flag is 0, so no "отклонение" comes after the date and the next text is
    // already the caption of the right-hand examination.
    EXPECT_EQ(after(rows, "Терапевт (B01.047.001)").mid(0, 2), (L{"05.03.2024", "Уролог (B01.053.001)"}));
    EXPECT_EQ(after(rows, "Стадия:"), L{"Направлен на этап 2"});
    EXPECT_EQ(after(rows, "Наследственность, кровообращение:"),
              (L{"Отягощена по матери", "Наследственность, новообразования:", "Нет"}));
    EXPECT_EQ(after(rows, "Курение (Z72.0):"), (L{"да", "Потребл.алк. (Z72.1):", "нет"}));
    EXPECT_EQ(after(rows, "Гипергликемия (R73.9):"), (L{"да", "Аномальн.масса тела(R63.5):", "да"}));
    // I10 stands in B79 with "1" in D79, and the "1" is what shows as "Взят на Д-учет".
    EXPECT_EQ(after(rows, "Выявленные заболевания (МКБ-10):"), (L{"I10", "Взят на Д-учет"}));
    EXPECT_EQ(after(rows, "Сердечно-сосудистый риск:"), (L{"Умеренный", "Группа диспансерного наблюдения:", "1"}));
    EXPECT_EQ(after(rows, "Причины неполноты:"), L{"Отказ пациента"});
    EXPECT_EQ(after(rows, "Первое прохождение осмотра:"), L{"да"});
    EXPECT_EQ(after(rows, "Артериальное давление:"), L{"130/85"});
    // The stage-2 neurologist's date of F36; the surgeon of D61/E61.
    EXPECT_EQ(after(rows, "Невролог (B01.023.001)"), L{"04.03.2024"});
    EXPECT_EQ(after(rows, "Хирург (B01.057.001)"), (L{"04.03.2024", "отклонение"}));
    EXPECT_EQ(after(rows, "Врач:"), (L{"Петров П.П.", "Код врача:", "123"}));
    // Only the ECG and the surgeon carry a deviation; the second-stage
    // therapist's date (also in D34) shows once; the fixed names of column 4
    // ("EKG", "невролог" …) are not printed.
    int deviations = 0, sameDay = 0;
    // Each row is scanned in full, because after() looks at one label and would miss a stray text
    // elsewhere on the form.
    for (const QStringList &row : rows) {
        deviations += int(row.count(QStringLiteral("отклонение")));
        EXPECT_FALSE(row.contains(QStringLiteral("EKG")) || row.contains(QStringLiteral("невролог"))
                     || row.contains(QStringLiteral("AKUSHER2")));
    }
    for (const QStringList &row : rows)
        sameDay += int(row.count(QStringLiteral("04.03.2024")));
    EXPECT_EQ(deviations, 2);
    // The date is written into five cells, D34, F36, B60, D61 and B64; D34 and B64 give a single
    // shown text, which leaves four.
    EXPECT_EQ(sameDay, 4);  // neurologist, urologist, surgeon, therapist of stage 2
}

TEST(CardTemplatesTest, TheAdultCardShowsEveryHealthGroupAndTheAgeAcrossABirthday)
{
    struct Case
    {
        const char *group, *words;
    };
    // "31" and "32" must be matched as whole codes and not fall into the "3" case. "7" has no
    // words of its own and has to come through unchanged.
    const Case groups[] = {
        {"1", "1-ая (Практически здоров)"}, {"2", "2-ая (Есть факторы риска)"}, {"31", "3а - Имеет хр.заболвания"},
        {"32", "3б - Не имеет хр.заболваний"}, {"3", "3 гр."}, {"4", "4 гр."}, {"5", "5 гр."}, {"7", "7"},
    };
    for (const Case &c : groups) {
        // No clearing here: just B82 is set on a fresh template, so the caption is shown to depend
        // on that cell and not on the rest of the card.
        const auto rows = filled("40-dogvn.vts", [&](Workbook &b) { b.SetTextRC(82, 2, QString::fromUtf8(c.group)); });
        EXPECT_EQ(after(rows, "Группа здоровья:"), QStringList{QString::fromUtf8(c.words)}) << c.group;
    }
    // Whole years: the day before the 20th birthday is 19; without a
    // birthday the days alone give them.
    struct Age
    {
        const char *birthday, *days, *years;
    };
    // The end date is the birthday plus the days. 06.03.2004 plus 7304 is 05.03.2024, a day short
    // of 20, so 19; 29.02.2004 plus 7310 is also 05.03.2024, past the birthday, so 20. Without a
    // birthday 7305 is exactly 20 * 365.25 and 7304 falls just below; dividing by 365 would
    // wrongly make both 20. Without days no age is shown.
    const Age ages[] = {
        {"05.03.2004", "7305", "20"}, {"06.03.2004", "7304", "19"}, {"29.02.2004", "7310", "20"},
        {"", "7305", "20"},           {"", "7304", "19"},           {"05.03.2004", "", ""},
    };
    for (const Age &a : ages) {
        const auto rows = filled("40-dogvn.vts", [&](Workbook &b) {
            b.SetTextRC(26, 2, QString::fromUtf8(a.birthday));
            b.SetTextRC(33, 2, QString::fromUtf8(a.days));
        });
        // value(0) gives an empty string for an empty list, so the case with no age needs no check
        // of its own.
        EXPECT_EQ(after(rows, "Возраст, лет:").value(0), QString::fromUtf8(a.years)) << a.birthday << " " << a.days;
    }
}

TEST(CardTemplatesTest, TheSecondCardShowsTheExaminationsItsPrintNamed)
{
    // Listed in the order of the names in deepCells(), from "SATURA" in row 35 to "DUPLEX" in row
    // 44.
    const QStringList deep = {"Сатурация (A12.09.005)", "Спирометрия (A12.09.001)", "Клинический АК (B03.016.003)",
                              "Биохический АК (B03.016.004)", "Тест 6 минут (А23.30.023)",
                              "Д-димер (А09.05.051.001)", "Рентген (A06.09.007.001)",
                              "Эхокардиография (A04.10.002)", "КТ легких (А06.09.005)",
                              "Дуплекс скан вен (А04.12.006.002)"};
    // Twelve captions stand for thirteen names, because "INF_MAZ" and "INF_MAZ2" share one. A
    // presence check cannot tell one smear line from two, so the smears are collected separately
    // below.
    const QStringList reproductive = {
        "Гинеколог (B01.001.001)", "Микро иссл мазка (A12.20.001)", "Цитологическое. иссл мазка (A08.20.013.003)",
        "Иссл мазков на возбудителей инфекций (A26.20.020.001)", "УЗИ малого таза (A04.30.010)",
        "УЗИ молочных желез (A04.20.002)", "Повторный осмотр гинекологом (B01.001.001)", "Уролог (B01.053.001)",
        "Спермограмма (A09.21.001)", "Иссл микрофлоры (A26.21.007.001)", "УЗИ предстательной железы (A04.21.001.001)",
        "Повторный осмотр уролога (B01.053.001)"};
    using L = QStringList;

    const auto woman = filled("41-udogvn.vts", [](Workbook &b) {
        clearAsCardPrint(b);
        write(b, reproductiveCells());
    });
    ASSERT_FALSE(woman.isEmpty());
    EXPECT_TRUE(shows(woman, "Карта учета диспансеризации репродуктивного здоровья"));
    for (const QString &caption : reproductive)
        EXPECT_TRUE(shows(woman, caption)) << caption.toStdString();
    // Rows 35 to 44 were cleared and not written, so none of the in-depth captions may appear.
    for (const QString &caption : deep)
        EXPECT_FALSE(shows(woman, caption)) << caption.toStdString();
    EXPECT_FALSE(shows(woman, "Терапевт (B04.047.004)"));  // no date in row 34
    // The two infection smears: stage 1 and stage 2; a flag on the pelvic
    // ultrasound; the men's lines without dates.
    QVector<L> smears;
    // value(0) compares the caption at the start of the row, and mid(1) keeps the stage and the
    // date. after() would return the first smear and hide the second.
    for (const QStringList &row : woman)
        if (row.value(0) == QStringLiteral("Иссл мазков на возбудителей инфекций (A26.20.020.001)"))
            smears << row.mid(1);
    EXPECT_EQ(smears, (QVector<L>{{"1", "01.03.2024"}, {"2", "04.03.2024"}}));
    EXPECT_EQ(after(woman, "УЗИ малого таза (A04.30.010)"), (L{"2", "04.03.2024", "отклонение"}));
    // Without a date the line still shows its caption and stage; the flag "0" adds no text.
    EXPECT_EQ(after(woman, "Уролог (B01.053.001)"), L{"1"});
    // This template words code "32" differently from the adult card ("заболев." against
    // "заболваний"), so the expected texts of the two cards cannot be shared.
    EXPECT_EQ(after(woman, "Группа здоровья:"), L{"3б - Не имеет хр.заболев."});
    EXPECT_EQ(after(woman, "Результат:"), L{"12-Напр. на обследование"});
    EXPECT_EQ(after(woman, "Выявленные заболевания (МКБ-10):"), (L{"J44.9", "Взят на Д-учет"}));
    EXPECT_EQ(after(woman, "Врач:"), (L{"Петров П.П.", "Код врача:", "123"}));
    EXPECT_EQ(after(woman, "Возраст, лет:"), L{"20"});

    // The same template filled with the other kind of card; the title and the captions must switch
    // with the written data.
    const auto inDepth = filled("41-udogvn.vts", [](Workbook &b) {
        clearAsCardPrint(b);
        write(b, deepCells());
    });
    EXPECT_TRUE(shows(inDepth, "Карта учета углубленной диспансеризации"));
    for (const QString &caption : deep)
        EXPECT_TRUE(shows(inDepth, caption)) << caption.toStdString();
    for (const QString &caption : reproductive)
        EXPECT_FALSE(shows(inDepth, caption)) << caption.toStdString();
    // C34 is "1" here, so the stage and date are followed by the deviation text.
    EXPECT_EQ(after(inDepth, "Терапевт (B04.047.004)"), (L{"1", "05.03.2024", "отклонение"}));
    EXPECT_EQ(after(inDepth, "Сатурация (A12.09.005)"), (L{"1", "02.03.2024"}));
    EXPECT_EQ(after(inDepth, "Эхокардиография (A04.10.002)"), L{"2"});

    // A name the template does not know shows as written.
    const auto unknown = filled("41-udogvn.vts", [](Workbook &b) { b.SetTextRC(40, 4, QStringLiteral("NEWEXAM")); });
    EXPECT_TRUE(shows(unknown, "NEWEXAM"));
}

TEST(CardTemplatesTest, TheExtractShowsSevenPrivilegeLinesAndThePatientHead)
{
    const auto rows = filled("42-vypiska.vts", [](Workbook &b) {
        clearAsDispensaryPrint(b);
        write(b, extractCells());
    });
    ASSERT_FALSE(rows.isEmpty());
    using L = QStringList;
    // The table is located by its complete heading row, and its lines are then counted from there,
    // so the test does not depend on sheet row numbers.
    const L header = {"Код льготы", "Взят на учет", "Снят с учета", "Наименование льготы"};
    int at = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i] == header)
            at = i;
    // Stays at -1 when no row equals the heading; stopping here keeps the offsets below
    // meaningful.
    ASSERT_GE(at, 0);
    EXPECT_EQ(rows.value(at + 1), (L{"901", "01.02.2020", "Льгота один"}));
    // Line at + 3 is the third privilege, the one with an end date, which therefore shows four
    // texts.
    EXPECT_EQ(rows.value(at + 3), (L{"903", "03.02.2020", "31.12.2023", "Льгота три"}));
    EXPECT_EQ(rows.value(at + 7), (L{"907", "07.02.2020", "Льгота семь"}));
    EXPECT_EQ(rows.value(at + 8).value(0), QStringLiteral("Подпись врача:"));  // nothing after the seventh
    // The head: labelled values, the SNILS with its flag.
    EXPECT_EQ(after(rows, "Пациент:"), L{"Журавлёв Кирилл Егорович"});
    EXPECT_EQ(after(rows, "Медицинская организация:"), L{"ГБУЗ Городская поликлиника №1"});
    EXPECT_EQ(after(rows, "Документ:"), (L{"Паспорт гражданина РФ", "Серия и номер:", "45 10 123456"}));
    EXPECT_EQ(after(rows, "Полис:"), (L{"ОМС", "ХА", "7700112233445566"}));
    EXPECT_EQ(after(rows, "Группа риска:"), (L{"Курящие", "Код группы риска:", "4"}));
    // The "0" in F42 is what the form turns into "условный".
    EXPECT_EQ(after(rows, "СНИЛС:"), (L{"034-000-012 34", "Номер СНИЛС:", "условный"}));
    EXPECT_EQ(after(rows, "Медицинская карта №:"), (L{"К-1001", "Дата печати:", "14.12.2026"}));

    // Fewer rows leave the other lines blank.
    const auto two = filled("42-vypiska.vts", [](Workbook &b) {
        clearAsDispensaryPrint(b);
        b.SetTextRC(50, 3, QStringLiteral("901"));
        b.SetTextRC(51, 3, QStringLiteral("902"));
    });
    for (int i = 0; i < two.size(); ++i)
        if (two[i] == header) {
            // Offset 2 is the second privilege, with its code as the sole text because nothing
            // else was written. The five unused lines have no text, so the signature line follows
            // directly at offset 3.
            EXPECT_EQ(two.value(i + 2), L{"902"});
            EXPECT_EQ(two.value(i + 3).value(0), QStringLiteral("Подпись врача:"));
        }
}

TEST(CardTemplatesTest, TheControlCardShowsTheRowUnderItsLabels)
{
    const auto rows = filled("43-dkarta.vts", [](Workbook &b) {
        clearAsDispensaryPrint(b);
        write(b, controlCardCells());
    });
    ASSERT_FALSE(rows.isEmpty());
    using L = QStringList;
    EXPECT_EQ(after(rows, "Диагноз (МКБ-10):"), (L{"I11.9", "Гипертензивная болезнь с преимущественным поражением сердца"}));
    // F50 is empty, so the row ends with the label for the end date.
    EXPECT_EQ(after(rows, "Взят на учет:"), (L{"12.05.2019", "Снят с учета:"}));
    // The dates of D50 and G50 share one row, each after its own label.
    EXPECT_EQ(after(rows, "Последний осмотр:"), (L{"10.01.2024", "Следующий осмотр:", "10.07.2024"}));
    EXPECT_EQ(after(rows, "Причина снятия (номер):"), L{"3"});
    EXPECT_EQ(after(rows, "Льгота:"), (L{"905", "Гипертоническая болезнь"}));
    EXPECT_EQ(after(rows, "Специальность врача:"), L{"Терапевт участковый"});
    EXPECT_EQ(after(rows, "Врач:"), L{"Петров П.П."});
    EXPECT_EQ(after(rows, "Дата ввода:"), L{"10.01.2024"});
    EXPECT_EQ(after(rows, "Пациент:"), L{"Журавлёв Кирилл Егорович"});
}

namespace {

class CardTemplatesPrintTest : public SeededReportsTest
{
protected:
    void TearDown() override
    {
        // PrintHook is static and outlives the test, so it is reset to keep the PDF-writing hook
        // from running in later tests.
        TTableF1FM::PrintHook = nullptr;
        SeededReportsTest::TearDown();
    }
    // Runs a command-line tool and returns its standard output. A tool that is missing, crashes,
    // exits with a non-zero code or runs past 60 seconds is reported as a failure with its error
    // text, and the result is empty.
    static QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

} // namespace

// Each template opens in the report-table window with its layout, prints to
// PDF on one portrait A4 page with its Cyrillic texts, and leaves a PNG of
// the page beside its PDF in the tests' folder (template-prints/).
TEST_F(CardTemplatesPrintTest, EachCardOpensAndPrintsOnOneA4Page)
{
    struct Case
    {
        // `code` is the report code the window looks up, `stem` the base name of the PDF and PNG
        // files.
        const char *code, *stem;
        // The value reports::LastHeadRow must have while the document is being filled.
        int lastHeadRow;
        std::function<void(Workbook &)> fill;
        // Looked up as parts of the page's text, so a fragment of a caption is enough.
        QStringList texts;
    };
    const Case cases[] = {
        {"ДОГВН", "40-dogvn", 161,
         [](Workbook &b) { clearAsCardPrint(b); write(b, dogvnCells()); },
         {"Карта учета диспансеризации", "3а - Имеет хр.заболвания", "10-Напр.на конс.в МО прикреп.", "отклонение",
          "Журавлёв", "Маммография (A06.20.004)", "Томография легких (A06.09.008)", "Петров П.П."}},
        {"УДОГВН", "41-udogvn", 139,
         [](Workbook &b) { clearAsCardPrint(b); write(b, reproductiveCells()); },
         {"репродуктивного здоровья", "Иссл мазков на возбудителей инфекций", "Повторный осмотр уролога",
          "3б - Не имеет хр.заболев.", "Журавлёв"}},
        {"Выписка", "42-vypiska", 131,
         [](Workbook &b) { clearAsDispensaryPrint(b); write(b, extractCells()); },
         {"Выписка из карты диспансерного наблюдения", "Льгота один", "Льгота семь", "Журавлёв Кирилл Егорович",
          "условный"}},
        {"Д_карта", "43-dkarta", 129,
         [](Workbook &b) { clearAsDispensaryPrint(b); write(b, controlCardCells()); },
         {"Контрольная карта диспансерного наблюдения", "Гипертоническая болезнь", "Терапевт участковый",
          "Журавлёв Кирилл Егорович"}},
    };
    // The folder lies next to the test program and is not removed here, so the pages can be looked
    // at after the run.
    const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/template-prints"));
    ASSERT_TRUE(QDir().mkpath(out.path()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString pdf = out.filePath(QString::fromLatin1(c.stem) + QStringLiteral(".pdf"));
        // Sends the window's print into a file. The path is captured by value, and PrintTo's
        // result is handed back as the outcome of the print.
        TTableF1FM::PrintHook = [pdf](platform::sheet::SheetView &view, bool) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdf);
            return view.PrintTo(printer);
        };
        // Starts at 0, so the comparison with 161, 139, 131 or 129 also fails if the fill callback
        // is not called.
        int lastHeadRow = 0;
        EXPECT_EQ(PrintReportDocument(nullptr, QString::fromUtf8(c.code),
                                      [&](Workbook &b) {
                                          lastHeadRow = reports::LastHeadRow;
                                          c.fill(b);
                                      }),
                  PrintOutcome::Printed);
        EXPECT_EQ(lastHeadRow, c.lastHeadRow);

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        // The line break after the 1 matters: without it, 10 or 12 pages would match too.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
        // Captures width and height in points; pdfinfo itself must have recognised the size as A4.
        const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)")).match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        EXPECT_LT(size.captured(1).toDouble(), size.captured(2).toDouble());  // portrait
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString &t : c.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Скрытые")));  // no service sheet

        const QString png = out.filePath(QString::fromLatin1(c.stem));
        // An image from an earlier run would satisfy the size check below, so it is deleted first.
        QFile::remove(png + QStringLiteral(".png"));
        // With -singlefile pdftoppm adds ".png" to the given name without a page number, which is
        // why `png` carries no extension.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
        // The size of a missing file is 0, so this also fails when no image was written.
        EXPECT_GT(QFileInfo(png + QStringLiteral(".png")).size(), 1000);
    }
}
