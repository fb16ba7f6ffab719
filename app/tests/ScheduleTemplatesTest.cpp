// The schedule's list templates ("Расписание", "Сводка", "Очередь") printed
// through the report-table window's print protocol: printed to PDF and read
// back with pdftotext, shown with the print setup, refused when missing.
#include "app/tests/SeededTemplates.h"
#include "platform/db/testing/ByHand.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ReportPrint.h"
#include "reports/TTableF1FM.h"
#include "reports/api/ReportLinks.h"
#include "schedule/SchedulePrint.h"
#include "schedule/ScheduleShared.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

// Prints schedule lists through the report window's print link and checks what comes out on the
// page. The seeded database supplies the templates; SetUp routes print requests through a counting
// link that adds a marker cell, and printed() puts a PDF writer into the window's PrintHook, so a
// list travels from PrintScheduleList to a file and back as text. The hook is static, so a test
// sets it before printing and TearDown clears it. Two tests make no PDF: one reads the open table,
// the other expects a refusal.
class ScheduleTemplatesTest : public SeededReportsTest
{
protected:
    void SetUp() override
    {
        SeededReportsTest::SetUp();
        // The print link as the report-table window sets it; a mark in the
        // hidden data area that must never print.
        registry().SetLink(links::PrintReportDocument,
                           [this](QWidget *owner, const QString &code, const std::function<void(Workbook &)> &fill) {
                               // Counted on entry, before the print itself is tried, so a zero
                               // means the caller gave up without asking for a print.
                               ++linked;
                               const PrintOutcome o = PrintReportDocument(owner, code, [&](Workbook &b) {
                                   b.SetTextRC(80, 3, QStringLiteral("СКРЫТОЕ"));
                                   fill(b);
                               });
                               // A table merely shown counts as success just as a finished print
                               // does; other outcomes reach the caller as false.
                               return o == PrintOutcome::Shown || o == PrintOutcome::Printed;
                           });
    }
    void TearDown() override
    {
        // A test's hook may capture its locals by reference; left in place, it could be called by
        // a later test when those variables are gone.
        TTableF1FM::PrintHook = nullptr;
        SeededReportsTest::TearDown();
    }
    // The printout's text (pdftotext -layout) and its pages.
    QString printed(const ScheduleListPrint &list, int *pages = nullptr)
    {
        const QString pdf = file(QStringLiteral("print.pdf"));
        // One test prints twice under this name; without the removal, a second print that wrote
        // nothing would be judged by the first one's text.
        QFile::remove(pdf);
        // The path is captured by value because the hook stays set after this method has returned.
        TTableF1FM::PrintHook = [pdf](platform::sheet::SheetView &view, bool) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdf);
            return view.PrintTo(printer);
        };
        EXPECT_TRUE(ShowPrinted(PrintScheduleList(nullptr, list)));
        // -layout keeps the cells of a table row on one text line, which the row patterns in the
        // tests rely on; the last dash sends the text to standard output, where run() picks it up.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // The first page kept beside the test program for a look.
        const QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("template-prints"));
        // -singlefile leaves the page number out of the name, so the list "Сводка" gives
        // Сводка.png. A failure here fails the test too, as it goes through run().
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                         dir.filePath(QStringLiteral("template-prints/") + list.code)});
        if (pages) {
            const QString info = run(QStringLiteral("pdfinfo"), {pdf});
            const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
            *pages = m.hasMatch() ? m.captured(1).toInt() : 0;
        }
        return text;
    }
    // Gives the tool a minute; a timeout, a failed start or a nonzero exit code is recorded as a
    // failure and yields an empty string, so the caller still runs on and has to cope with empty
    // text.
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
    // A day list of `n` rows as the working-day editor reads it.
    static ScheduleListPrint dayList(int n)
    {
        ScheduleListPrint p;
        p.code = QStringLiteral("Расписание");
        p.header = {{22, 3, QStringLiteral("17.03.2027")},
                    {23, 3, ScheduleCaptionBeforeParenthesis(QStringLiteral("Терапевт Иванов И.И. (Отд. 1)"))}};
        for (int i = 0; i < n; ++i) {
            // Slots of ten minutes from 9:05: the twelfth (i = 11) starts 110 minutes later, at
            // 10:55, and ends at 11:05.
            const QTime start = QTime(9, 5).addSecs(i * 600);
            // Every third slot is taken, so twelve rows hold patients 1, 4, 7 and 10; a free slot
            // keeps its two empty cells so that each row has four.
            p.rows << QStringList{ScheduleTimeCell(start), ScheduleTimeCell(start.addSecs(600)),
                                  i % 3 == 0 ? QStringLiteral("Пациентов%1 П.П.").arg(i + 1) : QString(),
                                  i % 3 == 0 ? QStringLiteral("reg") : QString()};
        }
        return p;
    }
    int linked = 0;
};

} // namespace

TEST_F(ScheduleTemplatesTest, APrintedDayListShowsTheTitleTheDayAndThePatientsAndNothingOfTheDataArea)
{
    int pages = 0;
    const QString text = printed(dayList(12), &pages);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Расписание")));
    EXPECT_TRUE(text.contains(QStringLiteral("на 17.03.2027")));
    EXPECT_TRUE(text.contains(QStringLiteral("Терапевт Иванов И.И.")));
    // dayList cut the caption before its parenthesis, so the department must not reach the paper.
    EXPECT_FALSE(text.contains(QStringLiteral("Отд. 1")));
    for (int i : {1, 4, 7, 10})
        EXPECT_EQ(text.count(QStringLiteral("Пациентов%1 П.П.").arg(i)), 1) << i;
    // The leading 1 is not in the list's rows, which begin with the time; the numbering adds it
    // during the print.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b1\\s+9:05\\s+9:15\\s+Пациентов1 П.П.\\s+reg"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b12\\s+10:55\\s+11:05\\b"))));
    // Neither the data area nor the layout cell.
    EXPECT_FALSE(text.contains(QStringLiteral("СКРЫТОЕ")));
    // The date belongs in the title alone; a second hit would mean that the cell it was written to
    // got printed as well.
    EXPECT_EQ(text.count(QStringLiteral("17.03.2027")), 1);
}

TEST_F(ScheduleTemplatesTest, TheSummaryAndTheQueuePrintTheirHeadsInsideTheTitle)
{
    ScheduleListPrint summary;
    summary.code = QStringLiteral("Сводка");
    summary.numbered = false;
    summary.printLastCol = 6;
    summary.header = {{96, 2, QStringLiteral("Петров Иван Ильич")}, {98, 5, QStringLiteral("01.05.1970")}};
    summary.rows = {{QStringLiteral("17.03.2027"), QStringLiteral("9:05"), QStringLiteral("9:15"),
                     QStringLiteral("Терапевт Иванов И.И. (Отд. 1)")}};
    QString text = printed(summary);
    EXPECT_TRUE(text.contains(QStringLiteral("Сводка записей на приём")));
    EXPECT_TRUE(text.contains(QStringLiteral("Петров Иван Ильич")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Дата рождения:\\s+01.05.1970"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("17.03.2027\\s+9:05\\s+9:15\\s+Терапевт Иванов И.И. \\(Отд. 1\\)"))));

    ScheduleListPrint queue;
    queue.code = QStringLiteral("Очередь");
    queue.clearCol1 = 2;
    queue.printLastCol = 5;
    // Unlike in dayList, the caption is handed over whole, so here the parenthesis is expected in
    // print.
    queue.header = {{22, 3, QStringLiteral("17.03.2027")}, {23, 3, QStringLiteral("Терапевт Иванов И.И. (Отд. 1)")}};
    queue.rows = {{QStringLiteral("9:05"), QStringLiteral("Петров И.И."), QStringLiteral("reg")}};
    text = printed(queue);
    EXPECT_TRUE(text.contains(QStringLiteral("Расписание приёма")));
    EXPECT_TRUE(text.contains(QStringLiteral("Терапевт Иванов И.И. (Отд. 1)")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b1\\s+9:05\\s+Петров И.И.\\s+reg"))));
}

TEST_F(ScheduleTemplatesTest, WithThePrintSetupTheFilledTableIsShownAndNotPrinted)
{
    ShowPrintSetup = true;
    int prints = 0;
    TTableF1FM::PrintHook = [&](platform::sheet::SheetView &, bool) {
        ++prints;
        return true;
    };
    QString shown;
    QTimer closer;
    // The call under test blocks in the window's modal loop; a zero-interval timer fires inside
    // that loop and so can read the table and close it.
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            if (auto *table = dynamic_cast<TTableF1FM *>(w))
                shown = table->book().TextRC(112, 3);
            // Closing sets off the question whether to store the table, which is why its answer is
            // queued before the print call.
            w->close();
        }
    });
    closer.start();
    messages.queueAnswer(platform::ui::MessageButton::No);  // the table is not stored
    EXPECT_TRUE(ShowPrinted(PrintScheduleList(nullptr, dayList(12))));
    closer.stop();
    // Row 112 holds the twelfth slot, 9:05 plus 11 times 10 minutes. The text stays empty if no
    // table window came up, so this also proves that it was shown.
    EXPECT_EQ(shown, QStringLiteral("10:55"));
    EXPECT_EQ(prints, 0);
}

TEST_F(ScheduleTemplatesTest, AMissingTemplateIsNamedAndNothingIsPrinted)
{
    platform::db::testing::byHand(Datamod->SQLConnectF1Tables, QStringLiteral("delete from CAT where KODALT = 'Расписание'"));
    EXPECT_FALSE(ShowPrinted(PrintScheduleList(nullptr, dayList(2))));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не удалось открыть отчет с кодом \"Расписание\"!")});
    messages.clear();
    // The refusal comes before the print link is called.
    EXPECT_EQ(linked, 0);
}
