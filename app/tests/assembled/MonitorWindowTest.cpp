// The monitoring window headless: the report day and month on activation,
// a file from its button into the program folder, packing and copying, the
// referral print into a fixture "М_НАПР", and the main window's command.
#include "periodreports/TfmMonitorH.h"

#include "periodreports/MonitorPrint.h"
#include "periodreports/RegisterPeriodReports.h"
#include "periodreports/TfmPeriod.h"
#include "periodreports/tests/MonitorFixture.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using platform::sheet::Workbook;

namespace {

// Works a real TfmMonitorH over the MonitorTest fixture. open() builds the window with a fixed
// clock and keeps it in w; a test then clicks its buttons and checks the recorded messages, the
// files under output() or the cells seen by the print hook. Printing needs two more things set up
// first: RegisterReports() on the registry and a template row from addTemplate().
class MonitorWindowTest : public periodreports::testing::MonitorTest
{
protected:
    void TearDown() override
    {
        // The hook is static and the print test's lambda holds a reference to a local list, which
        // is already gone when TearDown runs; left set, a later print would write through it.
        TTableF1FM::PrintHook = nullptr;
        TfmPeriod::SetExamRegistryWriter(nullptr);
        // As a member, w would otherwise outlive the base TearDown and be destroyed only with the
        // fixture object, after MonitorTest has cleaned up.
        w.reset();
        MonitorTest::TearDown();
    }
    TfmMonitorH &open(const QDateTime &at)
    {
        w = std::make_unique<TfmMonitorH>();
        // The clock goes in before show(), because activation derives the report day and month
        // from it. The lambda holds its own copy of the time, so it stays valid after open()
        // returns.
        w->SetClock([at] { return at; });
        w->show();
        // Lets the pending show and activation events run, so the presets are in place when the
        // caller gets the window.
        QApplication::processEvents();
        return *w;
    }
    void addTemplate()
    {
        // Row 22 names the columns of the list and row 102 is the pattern of its data rows: the
        // first referral is written into row 102, the second into row 103.
        Workbook b;
        reports::InitNewTable(b);
        b.SetTextSRC(1, 1, 1, reports::LayoutText(1, 2));
        b.SetTextRC(22, 2, QStringLiteral("CODE_STR"));
        b.SetTextRC(22, 3, QStringLiteral("FIO"));
        b.SetTextRC(22, 4, QStringLiteral("NAPR_DAT"));
        // Texts already in the data area: "напр." in column 5 stays in row 102 and is not repeated
        // in row 103, while "прежнее" in column 3 of row 103 is overwritten by the second
        // patient's name.
        b.SetTextRC(102, 5, QStringLiteral("напр."));
        b.SetTextRC(103, 3, QStringLiteral("прежнее"));
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), 1)
            .set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), 1)
            .set(QStringLiteral("KODALT"), periodreports::kReferralPrintCode)
            .set(QStringLiteral("NAMEFOLDER"), QStringLiteral("Направления"))
            .set(QStringLiteral("TABF1"), b.WriteToBlob())
            .insert();
    }
    // Adds a visit on the fixture's day that the referral file and its print pick up; idv also
    // serves as POLNUM, which keeps the rows distinct.
    void referral(int idv, int idp)
    {
        core::testing::VisitRow(rows(), idv, idp)
            .date(day())
            .set(QStringLiteral("RESULT"), 10)
            .set(QStringLiteral("ANOTHER"), 45)
            .set(QStringLiteral("POLNUM"), QString::number(idv))
            .insert();
    }

    std::unique_ptr<TfmMonitorH> w;
};

TEST_F(MonitorWindowTest, ActivationPresetsTheDayAndMonthAndAFileEnablesThePanel)
{
    // At 19:59 on 15 March the preset day is still the 14th, while the month is already taken as
    // March.
    TfmMonitorH &f = open(QDateTime(QDate(2024, 3, 15), QTime(19, 59)));
    EXPECT_EQ(f.dteDay->date(), QDate(2024, 3, 14));
    EXPECT_EQ(f.cbMonth->currentText(), QStringLiteral("март"));
    EXPECT_FALSE(f.pnReady->isEnabled());
    // The first window goes before the second is built; assigning in open() alone would construct
    // the new one while the old still exists.
    w.reset();

    TfmMonitorH &g = open(now());
    EXPECT_EQ(g.dteDay->date(), day());
    g.bNapr->click();
    // With no visits added the file is written all the same, and the one message both says it is
    // empty and gives its path. The date ends the name as yyMMdd: 15.03.2024 gives 240315.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Направлений нет. Создан \"пустой\" файл\rФайл: ")
                                            + output(QStringLiteral("MG01_0123_240315.xml"))});
    EXPECT_TRUE(QFile::exists(output(QStringLiteral("MG01_0123_240315.xml"))));
    EXPECT_EQ(RegistryFileName, QStringLiteral("MG01_0123_240315.xml"));
    EXPECT_TRUE(g.pnReady->isEnabled());
    EXPECT_EQ(g.ProgrBar->value(), 0);
}

TEST_F(MonitorWindowTest, PackingAndCopying)
{
    TfmMonitorH &f = open(now());
    EXPECT_FALSE(f.pnReady->isEnabled());
    // Called directly, because click() does nothing on a disabled button and the handler's own
    // check would not be reached.
    f.bnSaveDiskClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Сначала нужно создать реестр!")});
    f.bMest->click();
    messages.clear();

    // The archive, then a copy, then a copy over the file just made.
    const QString zip = output(QStringLiteral("packed.zip"));
    // The queued name answers the file dialog. Only the chosen name differs between this save and
    // the next: packed.zip gives an archive, copy.xml the report file unchanged.
    messages.queueFile(zip);
    f.bnSaveDisk->click();
    EXPECT_TRUE(QFile::exists(zip));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Упакованный ZIP-файл создан!")});
    messages.clear();
    const QString copy = output(QStringLiteral("copy.xml"));
    messages.queueFile(copy);
    f.bnSaveDisk->click();
    EXPECT_EQ(read(copy), read(output(QStringLiteral("MG03_0123_240315.xml"))));
    // The same name again: the target now exists, and the save ends in an error message that names
    // it with native separators.
    messages.queueFile(copy);
    f.bnSaveDisk->click();
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().contains(QDir::toNativeSeparators(copy)));
    EXPECT_EQ(messages.records().back().icon, platform::ui::MessageIcon::Error);
}

TEST_F(MonitorWindowTest, TheReferralPrintFollowsTheFileWrittenLast)
{
    RegisterReports(registry());
    ShowPrintSetup = false;
    QStringList printed;
    // Stands in for the printer: each row from 22 to the last becomes "row:col2|col3|col4|col5",
    // and true reports the print as done.
    TTableF1FM::PrintHook = [&printed](platform::sheet::SheetView &view, bool) {
        Workbook &b = *view.book();
        for (int r = 22; r <= b.LastRow(); ++r) {
            QStringList cells;
            for (int c = 2; c <= 5; ++c)
                cells << b.TextRC(r, c);
            printed << QString::number(r) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
        return true;
    };
    addTemplate();
    referral(1, 1);
    referral(2, 3);
    TfmMonitorH &f = open(now());
    f.bNapr->click();
    messages.clear();
    f.bnPrint->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    // The first four entries are rows 22 to 25: the column names stay as they are, and the heading
    // under them is filled in.
    EXPECT_EQ(printed.mid(0, 4), (QStringList{QStringLiteral("22:CODE_STR|FIO|NAPR_DAT|"),
                                              QStringLiteral("23:15.03.2024||15.03.2024|"),
                                              QStringLiteral("24:123||Городская поликлиника № 1|"),
                                              QStringLiteral("25:Поликлиника 1|||")}));
    // The pattern's cells right of row 22's last named column are not copied.
    EXPECT_EQ(printed.mid(printed.size() - 2),
              (QStringList{QStringLiteral("102:1|Иванов И.П.|15.03.2024|напр."),
                           QStringLiteral("103:2|Сидоров О..|15.03.2024|")}));

    // After the planned volumes the look-up has no code.
    addPlan(1, 5, 3);
    // Writing this file replaces the referrals as the last one written, so the same print button
    // now looks for another report and the message ends without a code.
    f.bPlan->click();
    messages.clear();
    // Emptied so that the last check shows the hook was not called again.
    printed.clear();
    f.bnPrint->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом ")});
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(MonitorWindowTest, TheMainWindowCommandOpensTheWindow)
{
    RegisterPeriodReports(registry());
    ASSERT_TRUE(registry().IsRegistered(QStringLiteral("miMonitor")));
    bool shown = false;
    // Queued before Run(), which does not return until the window closes; the timer fires inside
    // the window's own event loop, notes that it is visible and rejects it.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<TfmMonitorH *>(top); m && m->isVisible()) {
                shown = true;
                m->reject();
            }
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("miMonitor"), nullptr));
    EXPECT_TRUE(shown);
}

} // namespace
