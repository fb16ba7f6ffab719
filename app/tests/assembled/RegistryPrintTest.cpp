// The registry print into a small fixture template "ДИСП": head cells, one
// body row per print row from the pattern row, the amount as a number,
// "ИТОГО" with the total; no template, several templates.
#include "periodreports/RegistryPrint.h"

#include "periodreports/tests/PeriodFixture.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"
#include "references/api/ReferenceLinks.h"

#include <QDateEdit>
#include <QLabel>

using platform::sheet::Workbook;

namespace {

// Prints a registry from the period dialog and compares the filled sheet as text. A hook takes the
// place of the real printing and turns each sheet into lines kept in printed, one entry per print.
// addTemplate() stores a template in the report catalogue, and afterRun() puts the dialog into the
// state that a finished run leaves, so no registry has to be built. Both must come before the
// click that is expected to print.
class RegistryPrintTest : public periodreports::testing::PeriodTest
{
protected:
    void SetUp() override
    {
        PeriodTest::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        RegisterReports(registry());
        ShowPrintSetup = false;
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            Workbook &b = *view.book();
            QStringList page;
            // Each row becomes "row:c2|c3|c4|c5|c6". Numeric cells get a # in front, so "#1500.5"
            // is a real number while "1500.5" would be text.
            for (int r = 22; r <= b.LastRow(); ++r) {
                QStringList cells;
                for (int c = 2; c <= 6; ++c)
                    cells << (b.TypeRC(r, c) == platform::sheet::kTypeNumber ? QStringLiteral("#") + QString::number(b.NumberRC(r, c))
                                                                            : b.TextRC(r, c));
                page << QString::number(r) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
            printed << page;
            return true;
        };
    }
    void TearDown() override
    {
        // The hook is static and holds this fixture's address, so it must not outlive the test.
        TTableF1FM::PrintHook = nullptr;
        PeriodTest::TearDown();
    }
    // A template with two head rows (the head ends at 101), the fields in
    // row 22, a pattern row 102 with a fixed text, and rows below it.
    void addTemplate(int key, const QString &name)
    {
        Workbook b;
        reports::InitNewTable(b);
        b.SetTextSRC(1, 1, 1, reports::LayoutText(1, 2));
        // Row 22 names the print field for each column. Column 5 has no name, so its text can come
        // only from the pattern row.
        b.SetTextRC(22, 2, QStringLiteral("N_ZAP"));
        b.SetTextRC(22, 3, QStringLiteral("FIO"));
        b.SetTextRC(22, 4, QStringLiteral("TARIF"));
        b.SetTextRC(22, 6, QStringLiteral("MKB"));
        b.SetTextRC(102, 5, QStringLiteral("ДД"));
        // Old text below the pattern row, to show that printing overwrites or removes it.
        for (int r = 103; r <= 106; ++r)
            b.SetTextRC(r, 3, QStringLiteral("прежнее"));
        // The code is the same for every template, so two calls give the print a choice;
        // NAMEFOLDER is what the list shows.
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), key)
            .set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), key)
            .set(QStringLiteral("KODALT"), periodreports::kRegistryPrintCode)
            .set(QStringLiteral("NAMEFOLDER"), name)
            .set(QStringLiteral("TABF1"), b.WriteToBlob())
            .insert();
    }
    // The dialog after a run of three records.
    TfmPeriod &afterRun()
    {
        TfmPeriod &d = open(3, QDate(2024, 4, 3));
        d.LSMO->setText(QStringLiteral("Капитал"));
        // A non-empty name stands for a registry that has been created; with it cleared, the print
        // refuses.
        RegistryFileName = QStringLiteral("d031_012305_240301.xml");
        auto &rows = d.Run.PrintRows;
        // The columns are set first, since the fields below are filled by name.
        rows.Reset(periodreports::ExamPrintColumns());
        const struct { const char *n, *fio, *tarif, *mkb; } data[] = {
            {"1", "Иванов И.И.", "1500.5", "I10"}, {"2", "Петров П.П.", "", "Z00.0"}, {"3", "Сидоров С.С.", "200", ""}};
        for (const auto &r : data) {
            rows.AppendRow();
            rows.SetField(QStringLiteral("N_ZAP"), QString::fromUtf8(r.n));
            rows.SetField(QStringLiteral("FIO"), QString::fromUtf8(r.fio));
            rows.SetField(QStringLiteral("TARIF"), QString::fromUtf8(r.tarif));
            rows.SetField(QStringLiteral("MKB"), QString::fromUtf8(r.mkb));
        }
        // 1500.5 + 200 = 1700.5; the empty amount of the second record adds nothing.
        d.Run.RegistryTotal = 1700.5;
        return d;
    }

    QList<QStringList> printed;
};

TEST_F(RegistryPrintTest, FillsTheTemplate)
{
    TfmPeriod &d = afterRun();
    d.bnPrintClick();
    // Without a template the print ends with this message and the hook is not reached.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом \"ДИСП\"")});
    EXPECT_TRUE(printed.isEmpty());
    messages.clear();

    addTemplate(1, QStringLiteral("Реестр ДД"));
    d.bnPrintClick();
    ASSERT_EQ(printed.size(), 1);
    const QStringList expected{
        QStringLiteral("22:N_ZAP|FIO|TARIF||MKB"),
        QStringLiteral("23:01.03.2024||31.03.2024||"),
        QStringLiteral("24:123||Городская поликлиника № 1||"),
        QStringLiteral("25:Поликлиника 1||||"),
        QStringLiteral("26:Капитал||||"),
    };
    EXPECT_EQ(printed[0].mid(0, 5), expected);
    // The head ends at row 101, so three records take rows 102 to 104 and the total row 105. The
    // old text of row 106 is gone. The fixed "ДД" is repeated for each record but not in the
    // total, and an empty amount stays blank instead of becoming #0.
    EXPECT_EQ(printed[0].mid(printed[0].size() - 4),
              (QStringList{QStringLiteral("102:1|Иванов И.И.|#1500.5|ДД|I10"),
                           QStringLiteral("103:2|Петров П.П.||ДД|Z00.0"),
                           QStringLiteral("104:3|Сидоров С.С.|#200|ДД|"),
                           QStringLiteral("105:|ИТОГО|#1700.5||")}));
    // A second print of the same run shows the same rows.
    d.bnPrintClick();
    ASSERT_EQ(printed.size(), 2);
    // Printing neither uses up the rows of the run nor alters the stored template.
    EXPECT_EQ(printed[1], printed[0]);
    EXPECT_TRUE(messages.texts().isEmpty());

    // Closing drops them.
    d.reject();
    EXPECT_EQ(d.Run.PrintRows.RowCount(), 0);
}

TEST_F(RegistryPrintTest, SeveralTemplatesArePickedFromTheList)
{
    addTemplate(1, QStringLiteral("Реестр ДД"));
    addTemplate(2, QStringLiteral("Реестр ДД, краткий"));
    QString caption;
    QSize size;
    bool pick = false;
    // Stands in for the selection list: it notes what it was given, moves to the last template and
    // returns pick, where false means the user chose nothing. Being captured by reference, pick
    // can be changed between two prints.
    registry().SetLink(links::PickFromList, [&](QWidget *, platform::db::ClientDataSet &ds, const QString &field,
                                                 const QString &c, int width, int height) {
        caption = c;
        size = QSize(width, height);
        EXPECT_EQ(field, QStringLiteral("NAMEFOLDER"));
        ds.Last();
        return pick;
    });
    TfmPeriod &d = afterRun();
    d.bnPrintClick();
    EXPECT_EQ(caption, QStringLiteral("Отчеты с типом 'ДИСП'"));
    EXPECT_EQ(size, QSize(450, 400));
    EXPECT_TRUE(printed.isEmpty());
    pick = true;
    d.bnPrintClick();
    EXPECT_EQ(printed.size(), 1);

    // Before a run there is nothing to print.
    RegistryFileName.clear();
    // Templates are still stored here, so the refusal comes from the missing registry alone.
    d.bnPrintClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Сначала нужно создать реестр!")});
}

} // namespace
