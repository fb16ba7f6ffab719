// The list and results templates "ДИСП", "М_НАПР", "АНАЛИЗ" and "LR1" as
// their callers fill them: the registry and referral prints through their
// own fill routines, the analysis print and the prescription list cell by
// cell as those routines write them; printed to PDF, read back with
// pdftotext, the first page kept as a PNG in template-prints/ beside the
// test program.
#include "app/tests/SeededTemplates.h"

#include "periodreports/MonitorFiles.h"
#include "periodreports/MonitorPrint.h"
#include "periodreports/PeriodRun.h"
#include "periodreports/RegistryPrint.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ReportPrint.h"
#include "reports/TTableF1FM.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QRegularExpression>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

// What the tests know of a printed PDF. Tests compare line numbers from lineWith() to prove that
// one thing stands below another, so the text must keep the page's layout.
struct Printout
{
    QString text;  // pdftotext -layout
    int pages = 0;
    QStringList lines() const { return text.split(QLatin1Char('\n')); }
    // The first line holding every one of `parts`; -1 when none does.
    int lineWith(const QStringList &parts) const
    {
        // The parts may stand anywhere in the line and in any order, and the match is
        // case-sensitive. The index belongs to the list that lines() returns.
        const QStringList all = lines();
        for (int i = 0; i < all.size(); ++i)
            if (std::all_of(parts.begin(), parts.end(), [&](const QString &p) { return all[i].contains(p); }))
                return i;
        return -1;
    }
};

// Fixture for prints that go through the real print protocol into a PDF. printed() sets the hook,
// lets the protocol load and fill the template, then reads the file back with the poppler tools;
// the tests look only at the Printout it returns.
class ListTemplatesTest : public SeededReportsTest
{
protected:
    void TearDown() override
    {
        // The hook is static and outlives the fixture; left set, it would send later prints to
        // this test's file.
        TTableF1FM::PrintHook = nullptr;
        SeededReportsTest::TearDown();
    }
    // Runs a tool for at most 60 seconds and returns its output. A timeout, a tool that does not
    // start or a non-zero exit code is recorded as a failure, and the empty result lets the caller
    // go on to its own checks.
    static QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Prints `code` through the print protocol after `fill`; also writes
    // the first page as template-prints/<png>.png.
    Printout printed(const QString &code, const QString &png, const std::function<void(Workbook &)> &fill)
    {
        const QString pdf = file(QStringLiteral("print.pdf"));
        // Without this, a print that wrote nothing could be judged by the file of an earlier one.
        QFile::remove(pdf);
        // Draws the view into an A4 PDF instead of sending it to a printer. The path is captured
        // by value, because the hook remains set after this function has returned.
        TTableF1FM::PrintHook = [pdf](platform::sheet::SheetView &view, bool) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdf);
            return view.PrintTo(printer);
        };
        // An EXPECT, so a refused print is recorded and the read-back below still runs.
        EXPECT_EQ(PrintReportDocument(nullptr, code, fill), PrintOutcome::Printed);
        Printout out;
        out.text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
        // Stays 0 when pdfinfo gives no page count, which no test accepts.
        out.pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
        const QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("template-prints"));
        // Renders page 1 alone at 72 dpi. With -singlefile pdftoppm adds no page number to the
        // name, and it appends .png itself, so the path is passed without it. The picture is for
        // looking at; nothing compares it.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                         dir.filePath(QStringLiteral("template-prints/") + png)});
        return out;
    }
};

// Print rows of `columns`, each row a list of values in that order.
periodreports::PrintTable printRows(const QStringList &columns, const QList<QStringList> &rows)
{
    periodreports::PrintTable t;
    // The columns have to be set first, then a row appended, before SetField can fill that row by
    // column name.
    t.Reset(columns);
    for (const QStringList &row : rows) {
        t.AppendRow();
        // Goes by the length of the row: a shorter row leaves its last columns unset, while a
        // longer one would index past columns.
        for (int i = 0; i < row.size(); ++i)
            t.SetField(columns[i], row[i]);
    }
    return t;
}

} // namespace

// Checks the built templates themselves, without printing, for the things the fills rely on: the
// number of title and head rows, the field names in row 22 and where the pattern row lies.
TEST_F(ListTemplatesTest, EachTemplateHasTheLayoutAndPageItsCallersExpect)
{
    struct Case
    {
        const char *file;
        int titleRows, headRows;
        bool landscape;
    };
    // These are the template file names; the print tests below ask for the same templates by their
    // codes.
    const Case cases[] = {
        {"50-disp.vts", 5, 1, true},
        {"51-m-napr.vts", 4, 1, true},
        {"52-analiz.vts", 1, 1, false},
        {"53-lr1.vts", 5, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Workbook b;
        ASSERT_TRUE(b.ReadFromBlob(builtTemplate(QString::fromLatin1(c.file))));
        // The first five characters of cell A1 on sheet 1 hold the number of title rows. Text that
        // is not a number gives 0 and fails.
        EXPECT_EQ(b.TextSRC(1, 1, 1).left(5).trimmed().toInt(), c.titleRows);
        // The head starts in row 100, so one head row makes 100 the last head row and 101 the
        // pattern row.
        EXPECT_EQ(periodreports::HeadLastRowOf(b), 99 + c.headRows);
        EXPECT_EQ(b.PageSettings(1).landscape, c.landscape);
        EXPECT_TRUE(b.PageSettings(1).header.isEmpty() && b.PageSettings(1).footer.isEmpty());
    }
    // The fields the prints name in row 22, in the columns from B on.
    Workbook disp, napr;
    ASSERT_TRUE(disp.ReadFromBlob(builtTemplate(QStringLiteral("50-disp.vts"))));
    ASSERT_TRUE(napr.ReadFromBlob(builtTemplate(QStringLiteral("51-m-napr.vts"))));
    // Reads the names in row 22 from column B to the last used one. They are compared as an
    // ordered list, so a renamed, missing or swapped field fails, as would an extra one.
    const auto named = [](const Workbook &b) {
        QStringList out;
        for (int c = 2; c <= b.LastColForRow(22); ++c)
            out << b.TextRC(22, c);
        return out;
    };
    EXPECT_EQ(named(disp), periodreports::ExamPrintColumns());
    EXPECT_EQ(named(napr), periodreports::ReferralPrintColumns());
    // Nothing below the pattern row: the prints delete it.
    EXPECT_LE(disp.LastRow(), 101);
    EXPECT_LE(napr.LastRow(), 101);
}

TEST_F(ListTemplatesTest, TheRegistryPrintShowsItsHeadItsRowsAndTheTotal)
{
    // Values in the order of ExamPrintColumns(). Tariffs are given with a dot and without padding,
    // to be turned into the printed form by the fill.
    const QList<QStringList> rows = {
        {"1", "Иванов Иван Иванович", "М", "01.02.1980", "г. Тверь", "Паспорт 2801 123456", "ул. Ленина, 1",
         "ул. Советская, 2", "123-456-789 01", "6951234567890123", "Z00.0", "1000.5", "1"},
        {"2", "Петрова Анна Сергеевна", "Ж", "15.06.1975", "г. Ржев", "Паспорт 2802 654321", "ул. Мира, 3",
         "ул. Мира, 3", "987-654-321 00", "6959876543210987", "I10", "200", "10"},
        {"3", "Сидоров Пётр Ильич", "М", "30.12.1960", "с. Луговое", "Паспорт 2803 111222", "пер. Тихий, 5",
         "пер. Тихий, 5", "111-222-333 44", "6951112223334445", "E11.9", "34", "31"},
    };
    // The period, the clinic and the insurer differ from anything in the rows, so the title lines
    // are found by them alone.
    periodreports::RegistryPrintHead head;
    head.start = QDate(2024, 3, 1);
    head.finish = QDate(2024, 3, 31);
    head.lpuCode = 1234;
    head.lpuFullName = QStringLiteral("ГБУЗ Городская поликлиника № 7");
    head.ownLpuName = QStringLiteral("Поликлиника № 7");
    head.insurerName = QStringLiteral("Страховая компания Надёжная");
    const auto table = printRows(periodreports::ExamPrintColumns(), rows);
    // The last head row is taken from the workbook inside the fill, as the template is not loaded
    // before that. The total is passed separately and matches the tariffs: 1000.5 + 200 + 34 =
    // 1234.5.
    const Printout out = printed(QStringLiteral("ДИСП"), QStringLiteral("ДИСП"), [&](Workbook &b) {
        periodreports::FillRegistryPrint(b, periodreports::HeadLastRowOf(b), head, table, 1234.5);
    });
    ASSERT_FALSE(out.text.isEmpty());
    EXPECT_EQ(out.pages, 1);
    // The line numbers of the title and of the column captions are the marks the other lines are
    // measured against.
    const int title = out.lineWith({QStringLiteral("Реестр диспансеризации")});
    const int captions = out.lineWith({QStringLiteral("Тариф"), QStringLiteral("Диагноз")});
    EXPECT_GT(out.lineWith({QStringLiteral("за период с 01.03.2024 по 31.03.2024")}), title);
    EXPECT_GT(out.lineWith({QStringLiteral("1234"), QStringLiteral("ГБУЗ Городская поликлиника № 7")}), title);
    // Tells the clinic's own name from its full name by case: "ГБУЗ Городская поликлиника № 7" has
    // a small "п" and does not match.
    EXPECT_GE(out.lineWith({QStringLiteral("Поликлиника № 7")}), 0);
    EXPECT_GT(out.lineWith({QStringLiteral("Страховая компания Надёжная")}), title);
    EXPECT_GT(captions, title);
    int previous = captions;
    // The expected form has a decimal comma and two decimals: 1000.5 prints as 1000,50 and 34 as
    // 34,00.
    const char *const tariffs[] = {"1000,50", "200,00", "34,00"};
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // The cells of a row short enough to print whole, on one line in order.
        const int line = out.lineWith({rows[i][1], rows[i][3], rows[i][8], rows[i][10], QString::fromLatin1(tariffs[i])});
        // Each row must lie below the one before, the first below the captions. A row that was not
        // found gives -1 and fails too.
        EXPECT_GT(line, previous) << out.text.toStdString();
        previous = line;
    }
    // By now previous is the last data row, so the total has to stand under the whole list.
    // "1234,5" also matches a total printed as 1234,50.
    EXPECT_GT(out.lineWith({QStringLiteral("ИТОГО"), QStringLiteral("1234,5")}), previous) << out.text.toStdString();
    // Neither the field names of row 22 nor the service sheets print.
    EXPECT_FALSE(out.text.contains(QStringLiteral("N_ZAP")));
    EXPECT_FALSE(out.text.contains(QStringLiteral("Скрытые")));
}

TEST_F(ListTemplatesTest, TheReferralPrintShowsTheDayTheClinicAndEachReferral)
{
    // The second referral has no telephone and no last date, while the first has no value in the
    // fourth column. Empty fields must not shift their neighbours or lose the row.
    const QList<QStringList> rows = {
        {"1", "501", "Иванов И.И.", "", "6951234567890123", "70001", "89001234567", "1", "60", "700007", "I20.0",
         "Н-17", "04.03.2024", "03.04.2024", "10.03.2024"},
        {"2", "502", "Петрова А.С.", "ЯА", "6959876543210987", "70002", "", "3", "29", "700101", "K80.1", "Н-18",
         "04.03.2024", "03.04.2024", ""},
    };
    // Today and the day of the referrals are one day apart, so swapping them in the title would be
    // noticed.
    periodreports::ReferralPrintHead head;
    head.today = QDate(2024, 3, 5);
    head.day = QDate(2024, 3, 4);
    head.lpuCode = 1234;
    head.lpuFullName = QStringLiteral("ГБУЗ Городская поликлиника № 7");
    head.ownLpuName = QStringLiteral("Поликлиника № 7");
    const auto table = printRows(periodreports::ReferralPrintColumns(), rows);
    const Printout out = printed(QStringLiteral("М_НАПР"), QStringLiteral("М_НАПР"), [&](Workbook &b) {
        periodreports::FillReferralPrint(b, periodreports::HeadLastRowOf(b), head, table);
    });
    ASSERT_FALSE(out.text.isEmpty());
    EXPECT_EQ(out.pages, 1);
    const int title = out.lineWith({QStringLiteral("Реестр выданных направлений")});
    EXPECT_GT(out.lineWith({QStringLiteral("за 04.03.2024"), QStringLiteral("05.03.2024")}), title);
    EXPECT_GT(out.lineWith({QStringLiteral("1234"), QStringLiteral("ГБУЗ Городская поликлиника № 7")}), title);
    // The captions serve as the first mark, so the first referral must come below them.
    int previous = out.lineWith({QStringLiteral("Номер полиса"), QStringLiteral("СМО"), QStringLiteral("Телефон")});
    EXPECT_GT(previous, title) << out.text.toStdString();
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Name, policy number, diagnosis, referral number and the second date: fields filled in
        // both rows and expected together on one line.
        const int line = out.lineWith({rows[i][2], rows[i][4], rows[i][10], rows[i][11], rows[i][13]});
        EXPECT_GT(line, previous) << out.text.toStdString();
        previous = line;
    }
    // 10.03.2024 is the last field and is given for the first referral only, so the rightmost
    // column has to reach the paper on that row's line.
    EXPECT_TRUE(out.lines()[out.lineWith({QStringLiteral("Иванов И.И.")})].contains(QStringLiteral("10.03.2024")));
    // Unlike the registry print, this one has no total, and the field names of row 22 must stay
    // hidden here as well.
    EXPECT_FALSE(out.text.contains(QStringLiteral("ИТОГО")));
    EXPECT_FALSE(out.text.contains(QStringLiteral("CODE_STR")));
}

TEST_F(ListTemplatesTest, TheAnalysisPrintShowsItsHeadBlockAndParametersUnderTheTitle)
{
    // As the results window writes them: B11:F90 cleared, the head block,
    // the captions in row 20 and one parameter a row from 21.
    const QStringList head[] = {
        {"Дата анализа", "", "", "Дата рождения", "12.04.1961"},
        {"Фамилия", "Кузнецова", "", "", ""},
        {"Имя", "Мария", "М.", "Участок", "14"},
        {"Отчество", "Павловна", "П.", "", ""},
        {"ЛПУ", "ГБУЗ Городская поликлиника № 7", "", "", ""},
        {"Адрес ЛПУ", "г. Тверь, ул. Ленина, 10", "", "", ""},
        {"Вид оплаты", "ОМС", "Стоимость", "120,50", ""},
        {"Врач", "Соколова Е.В.", "", "", ""},
        {"Код врача", "305", "E11.9", "Сахарный диабет 2 типа", ""},
        {"Исследуемый компонент", "Единица измерения", "Результат", "Норма", ""},
    };
    // Name, unit, result and norm, the same order as the captions in the last line of the head
    // block.
    const QStringList parameters[] = {
        {"Глюкоза", "ммоль/л", "7,8", "3,3 - 5,5"},
        {"Гликированный гемоглобин", "%", "6,9", "4,0 - 6,0"},
        {"Холестерин общий", "ммоль/л", "5,1", "до 5,2"},
    };
    const Printout out = printed(QStringLiteral("АНАЛИЗ"), QStringLiteral("АНАЛИЗ"), [&](Workbook &b) {
        // EditClear works on the selection, so B11:F90 is selected first. Afterwards the selection
        // is set back to the single cell B11.
        b.SetSelection(11, 2, 90, 6);
        b.EditClear(platform::sheet::kClearValues);
        b.SetSelection(11, 2, 11, 2);
        // head[r][c] goes to row 11 + r and column 2 + c, so the captions in head[9] land in row
        // 20. Empty strings are skipped and leave the cleared cell as it is.
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 5; ++c)
                if (!head[r][c].isEmpty())
                    b.SetTextRC(11 + r, 2 + c, head[r][c]);
        // The date of the analysis is written as an entry, not as text; its place in head[0] was
        // left empty for this.
        b.SetEntryRC(11, 3, QStringLiteral("05.03.2024"));
        // Parameter i takes row 21 + i, columns B to E, directly under the captions.
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 4; ++c)
                b.SetTextRC(21 + i, 2 + c, parameters[i][c]);
    });
    ASSERT_FALSE(out.text.isEmpty());
    EXPECT_EQ(out.pages, 1);
    const int title = out.lineWith({QStringLiteral("Результаты лабораторного исследования")});
    EXPECT_GE(title, 0) << out.text.toStdString();
    // Both captions and both dates must share one line, which shows that the left and right halves
    // of the head block stay level.
    EXPECT_GT(out.lineWith({QStringLiteral("Дата анализа"), QStringLiteral("05.03.2024"), QStringLiteral("Дата рождения"),
                            QStringLiteral("12.04.1961")}),
              title)
        << out.text.toStdString();
    EXPECT_GT(out.lineWith({QStringLiteral("Имя"), QStringLiteral("Мария"), QStringLiteral("Участок"), QStringLiteral("14")}),
              title);
    EXPECT_GE(out.lineWith({QStringLiteral("Код врача"), QStringLiteral("E11.9"), QStringLiteral("Сахарный диабет 2 типа")}),
              0);
    // From here on each line must lie below the last: the captions under the title, then the
    // parameters in the order written.
    int previous = out.lineWith({QStringLiteral("Исследуемый компонент"), QStringLiteral("Результат")});
    EXPECT_GT(previous, title);
    for (const QStringList &p : parameters) {
        // The whole row is asked for, so name, unit, result and norm have to print side by side.
        const int line = out.lineWith(p);
        EXPECT_GT(line, previous) << p.join(QLatin1Char('|')).toStdString() << "\n" << out.text.toStdString();
        previous = line;
    }
}

TEST_F(ListTemplatesTest, ThePrescriptionListShowsThePeriodTheClinicAndTwoPrescriptionsWithTheirDrugs)
{
    // Two prescriptions in the column order of the list, amounts with a decimal comma as they are
    // expected on paper: 215,40 times 2 gives 430,80.
    const QStringList rows[] = {
        {"1", "05.03.2024", "305", "Соколова Е.В.", "Кузнецова М.П.", "", "6951234567890123", "123-456-789 01",
         "69-24", "0001234", "06.03.2024", "Метформин 850 мг №60", "215,40", "2", "430,80"},
        {"2", "07.03.2024", "412", "Орлов А.Н.", "Петров С.И.", "ЯА", "6959876543210987", "987-654-321 00", "69-24",
         "0001235", "07.03.2024", "Эналаприл 10 мг №20", "48,15", "1", "48,15"},
    };
    const Printout out = printed(QStringLiteral("LR1"), QStringLiteral("LR1"), [&](Workbook &b) {
        // What the period dialog's fill reads from the template.
        EXPECT_EQ(b.TextRC(21, 8).trimmed(), QStringLiteral("заполнить справа"));
        // Cells B22 to B29 must be empty in the template before the fill.
        for (int r = 22; r <= 29; ++r)
            EXPECT_TRUE(b.TextRC(r, 2).isEmpty()) << r;
        // The period goes in twice: as text in C21 and D21, and as entries in F21 and F22.
        b.SetTextRC(21, 3, QStringLiteral("01.03.2024"));
        b.SetTextRC(21, 4, QStringLiteral("31.03.2024"));
        b.SetEntryRC(21, 6, QStringLiteral("01.03.2024"));
        b.SetEntryRC(22, 6, QStringLiteral("31.03.2024"));
        b.SetTextRC(31, 3, QStringLiteral("ГБУЗ Городская поликлиника № 7"));
        b.SetTextRC(32, 3, QStringLiteral("г. Тверь, ул. Ленина, 10"));
        b.SetTextRC(33, 3, QStringLiteral("Поликлиника № 7"));
        // The pattern row is copied as far as the head row's last column.
        const int pattern = reports::LastHeadRow + 1;
        // Taken from the head row and not from the whole sheet, so wider parts elsewhere do not
        // widen the copied rows.
        const int last = b.LastColForRow(reports::LastHeadRow);
        // Prescription 1 uses the pattern row itself, since LastHeadRow + 1 is both its row and
        // the pattern. With LastHeadRow at 100, the second goes into row 102.
        for (int n = 1; n <= 2; ++n) {
            const int row = reports::LastHeadRow + n;
            if (n > 1) {
                b.CopyRange(row, 2, row, last, nullptr, 0, pattern, 2, pattern, last);
                // By the time of the copy the pattern row already holds prescription 1. Its values
                // are cleared from the new row, so nothing of it can remain in a cell the second
                // one leaves blank.
                b.ClearRange(row, 2, row, last, platform::sheet::kClearValues);
            }
            const QStringList &v = rows[n - 1];
            b.SetNumberRC(row, 2, n);
            b.SetEntryRC(row, 3, v[1]);
            // Column c takes v[c - 2], column B being the first value. Dates in columns 3 and 12
            // are written as entries, the others here as text.
            for (int c = 4; c <= 11; ++c)
                b.SetTextRC(row, c, v[c - 2]);
            b.SetEntryRC(row, 12, v[10]);
            b.SetTextRC(row, 13, v[11]);
            for (int c = 14; c <= 16; ++c)
                b.SetNumberRC(row, c, QString(v[c - 2]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        }
    });
    ASSERT_FALSE(out.text.isEmpty());
    EXPECT_EQ(out.pages, 1);
    const int title = out.lineWith({QStringLiteral("Список льготных рецептов")});
    EXPECT_GT(out.lineWith({QStringLiteral("за период с 01.03.2024 по 31.03.2024")}), title);
    EXPECT_GT(out.lineWith({QStringLiteral("ГБУЗ Городская поликлиника № 7")}), title);
    EXPECT_GT(out.lineWith({QStringLiteral("г. Тверь, ул. Ленина, 10")}), title);
    // The captions must share one line below the title; the prescriptions are then measured from
    // there.
    int previous = out.lineWith({QStringLiteral("Номер полиса"), QStringLiteral("СНИЛС"), QStringLiteral("Сумма")});
    EXPECT_GT(previous, title) << out.text.toStdString();
    for (const QStringList &v : rows) {
        SCOPED_TRACE(v[0].toStdString());
        // Date, doctor, policy number, prescription number, drug, price and sum from one row.
        // Finding "215,40" here shows that the number 215.4 got its comma and second decimal back.
        const int line = out.lineWith({v[1], v[3], v[6], v[9], v[11], v[12], v[14]});
        EXPECT_GT(line, previous) << out.text.toStdString();
        previous = line;
    }
    // The marker in H21 is there for the fill to read and must not appear on paper.
    EXPECT_FALSE(out.text.contains(QStringLiteral("заполнить справа")));
}
