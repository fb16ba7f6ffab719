// The dispanserisation cards printed into the seeded "ДОГВН" and "УДОГВН"
// through the report-table window: the cells the cards write, the missing
// template, and the reproductive-health card's examinations in the PDF.
#include "app/tests/SeededTemplates.h"
#include "platform/db/testing/ByHand.h"

#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/testing/DomainRows.h"
#include "dispensary/DDCardPrint.h"
#include "dispensary/DispCardRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/TTableF1FM.h"

#include <QHash>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

using namespace templates_testing;

namespace {

// Puts one patient in the database and replaces the printer by a hook that copies the printed
// cells. A test inserts its card row with card(), calls print(), and reads the outcome through
// cell() and `printed`.
class DDCardPrintTest : public SeededReportsTest
{
protected:
    static constexpr int kPatient = 77;

    void SetUp() override
    {
        SeededReportsTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the database is used.
        if (HasFatalFailure())
            return;
        core::testing::PatientRow(main(), kPatient)
            .name(QStringLiteral("Орлова"), QStringLiteral("Вера"), QStringLiteral("Павловна"))
            .birthday(QDate(2004, 3, 10))
            .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
            .set(QStringLiteral("KOD_PATIENT"), QStringLiteral("K-77"))
            .insert();
        // With this column empty, the card number expected in B31 is the patient's KOD_PATIENT,
        // "K-77".
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET MEDCARD_KOD = NULL"));
        // The card datasets come with the whole data module.
        writeVexa();
        startWithoutLogin();
        CurrentUser.REPORTS_EDIT = true;
        ShowPrintSetup = false;
        RegisterReports(registry());
        // Runs in place of a real print and returns true, so the print counts as done. It captures
        // `this`, so it must not outlive the fixture.
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            const platform::sheet::Workbook &b = *view.book();
            // Cells of an earlier print are dropped, so cell() describes the latest one.
            cells.clear();
            for (int r = 21; r <= 88; ++r)
                for (int c = 2; c <= 8; ++c)
                    if (const QString t = b.TextRC(r, c); !t.isEmpty())
                        cells.insert(qMakePair(r, c), t);
            ++printed;
            return true;
        };
    }
    void TearDown() override
    {
        // The pointer is still null if SetUp stopped early. The cards were built over the data
        // module, so they are released and destroyed before the base class tears down.
        if (cards)
            cards->Release();
        cards.reset();
        TTableF1FM::PrintHook = nullptr;
        // CurrentUser is global; resetting it keeps the right granted in SetUp from reaching other
        // tests.
        CurrentUser = TUserInfo();
        SeededReportsTest::TearDown();
    }
    // Inserts one row for the test patient. ID is fixed at 1, so it is meant for a single row per
    // table; `columns` is applied last and can replace the defaults.
    void card(const QString &table, const QVariantMap &columns)
    {
        auto r = row(table);
        r.set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), kPatient);
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    bool print(ddprint::CardPrintKind kind, const QString &sql)
    {
        // The patient row has to be located before ShownPatientRow() reads it further down.
        dm->cdsPatient->Open();
        dm->cdsPatient->Locate(QStringLiteral("IDP"), kPatient);
        // Held in the member and not in a local, because `source` keeps a pointer to its card and
        // TearDown still has to release it.
        cards = std::make_unique<DispCardRoutines>(*dm);
        cards->OpenCards(kPatient, sql);
        ddprint::CardPrintSource source;
        source.card = &cards->Card();
        source.patient = ShownPatientRow(dm->cdsPatient);
        source.doctorLabel = QStringLiteral("Зайцев О.");
        // A fixed day keeps the printed text independent of the clock.
        source.today = QDate(2024, 3, 20);
        return ddprint::PrintCard(nullptr, kind, source);
    }
    QString cell(int row, int col) const { return cells.value(qMakePair(row, col)); }

    QHash<QPair<int, int>, QString> cells;
    // Counts calls of the hook set in SetUp; 0 means that nothing reached the printer.
    int printed = 0;
    std::unique_ptr<DispCardRoutines> cards;
};

TEST_F(DDCardPrintTest, TheAdultCardWritesItsBlockAndGoesToThePrinter)
{
    card(QStringLiteral("PAT_KARTA_DD"),
         {{"IDV", 1}, {"DD_TYPE", 3}, {"DAT_B_DD", QDate(2024, 3, 1)}, {"DAT_E_DD", QDate(2024, 3, 10)},
          {"YEAR_D", 2024}, {"AKUSHER", QDate(2024, 3, 2)}, {"AKUSHER2", QDate(2024, 3, 3)}, {"GR_ZDR", 31},
          {"DOCTOR", 7}});
    ShowPrintSetup = false;
    ASSERT_TRUE(print(ddprint::CardPrintKind::Adult, DispCardRoutines::kCardsSql));
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(cell(31, 2), QStringLiteral("K-77"));
    EXPECT_EQ(cell(32, 2), QStringLiteral("2024"));
    EXPECT_EQ(cell(32, 3), QStringLiteral("3"));
    // The card ends on 10.03.2024, the patient's 20th birthday: 20 * 365 + 5 leap days is 7305.
    EXPECT_EQ(cell(33, 2), QStringLiteral("7305"));
    EXPECT_EQ(cell(25, 2), QStringLiteral("Ж"));
    // The columns are crossed over: the date of AKUSHER2 goes to column 2 and that of AKUSHER to
    // column 3.
    EXPECT_EQ(cell(54, 2), QStringLiteral("03.03.2024"));
    EXPECT_EQ(cell(54, 3), QStringLiteral("02.03.2024"));
    EXPECT_EQ(cell(82, 2), QStringLiteral("31"));
    EXPECT_EQ(cell(85, 4), QStringLiteral("7"));
    EXPECT_EQ(cell(86, 2), QStringLiteral("Зайцев О."));
}

TEST_F(DDCardPrintTest, TheFillLeavesItsGapRowsAlone)
{
    // Every column of the card filled: rows 55 to 58 and 84 stay as they were.
    platform::sheet::Workbook b;
    // The marks tell a cleared cell from an untouched one: a row the fill neither clears nor
    // writes still has its "x" afterwards.
    for (int r : {55, 56, 57, 58, 84})
        for (int c = 2; c <= 8; ++c)
            b.SetTextRC(r, c, QStringLiteral("x"));
    card(QStringLiteral("PAT_KARTA_DD"), {{"IDV", 1}, {"DD_TYPE", 3}, {"DAT_E_DD", QDate(2024, 3, 5)}});
    dm->cdsPatient->Open();
    dm->cdsPatient->Locate(QStringLiteral("IDP"), kPatient);
    cards = std::make_unique<DispCardRoutines>(*dm);
    cards->OpenCards(kPatient);
    ddprint::CardPrintSource source;
    source.card = &cards->Card();
    source.patient = ShownPatientRow(dm->cdsPatient);
    // Calls the fill directly on a bare workbook, without template or window, so the marks can be
    // compared with the fill's own effect.
    ddprint::FillCardPrint(b, ddprint::CardPrintKind::Adult, source);
    EXPECT_EQ(b.TextRC(32, 3), QStringLiteral("3"));
    EXPECT_EQ(b.TextRC(24, 2), QStringLiteral("Орлова В.П."));
    // Row 84 lies below the cleared block and receives no value, so its marks must survive.
    for (int r : {84})
        for (int c = 2; c <= 8; ++c)
            EXPECT_EQ(b.TextRC(r, c), QStringLiteral("x")) << r << "," << c;
    // Rows 55 to 58 fall in the cleared block and get nothing written.
    for (int r : {55, 56, 57, 58})
        for (int c = 2; c <= 8; ++c)
            EXPECT_TRUE(b.TextRC(r, c).isEmpty()) << r << "," << c;
}

TEST_F(DDCardPrintTest, AMissingTemplateIsSaidAndNothingPrints)
{
    // Removes the template's catalogue row, so looking up the report code finds nothing.
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("DELETE FROM CAT WHERE KODALT = 'ДОГВН'"));
    card(QStringLiteral("PAT_KARTA_DD"), {{"IDV", 1}, {"DD_TYPE", 3}});
    EXPECT_FALSE(print(ddprint::CardPrintKind::Adult, DispCardRoutines::kCardsSql));
    EXPECT_EQ(printed, 0);
    // Stops before back() is called on an empty list, which would be undefined behaviour.
    ASSERT_FALSE(messages.records().empty());
    EXPECT_EQ(messages.records().back().text, QStringLiteral("Отсутствует отчет с кодом 'ДОГВН'"));
    messages.clear();
}

TEST_F(DDCardPrintTest, TheReproductiveCardShowsItsThirteenExaminationsInThePdf)
{
    // Three of the thirteen examinations are dated and one has its flag set; the other ten must
    // still be printed as lines.
    card(QStringLiteral("PAT_KARTA_DRZ"),
         {{"IDV", 1}, {"DD_TYPE", 9}, {"DAT_B_DD", QDate(2024, 3, 1)}, {"DAT_E_DD", QDate(2024, 3, 10)},
          {"GIN", QDate(2024, 3, 1)}, {"MIC_MAZ", QDate(2024, 3, 2)}, {"YMIC_MAZ", 1}, {"UZIMOL", QDate(2024, 3, 4)},
          {"DD_STAGE", 1}, {"MKB1", "N76.0"}, {"GR_ZDR", 1}, {"REZ_DISP", 0}});
    const QString pdf = QDir(home.path()).filePath(QStringLiteral("udogvn.pdf"));
    // Takes the place of the hook from SetUp, so it has to be set before print(). It copies the
    // cells in the same way, but also writes a PDF and leaves `printed` alone.
    TTableF1FM::PrintHook = [this, pdf](platform::sheet::SheetView &view, bool) {
        const platform::sheet::Workbook &b = *view.book();
        for (int r = 21; r <= 88; ++r)
            for (int c = 2; c <= 8; ++c)
                if (const QString t = b.TextRC(r, c); !t.isEmpty())
                    cells.insert(qMakePair(r, c), t);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(pdf);
        return view.PrintTo(printer);
    };
    ASSERT_TRUE(print(ddprint::CardPrintKind::Reproductive, DispCardRoutines::kReproductiveCardsSql));
    EXPECT_EQ(cell(52, 2), QStringLiteral("01.03.2024"));
    // YMIC_MAZ is the flag of MIC_MAZ and lands in column 3 of the same row.
    EXPECT_EQ(cell(53, 3), QStringLiteral("1"));
    EXPECT_EQ(cell(46, 2), QStringLiteral("N76.0"));
    EXPECT_EQ(cell(51, 4), QStringLiteral("Зайцев О."));
    // Rows 34 to 44 serve the in-depth card, so date and name must be empty here; column 3 is not
    // part of the check.
    for (int r = 34; r <= 44; ++r)
        EXPECT_TRUE(cell(r, 2).isEmpty() && cell(r, 4).isEmpty()) << r;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The thirteen examinations, one line each in the card's order.
    qsizetype at = 0;
    // The smear caption is listed twice on purpose. Each search starts at the end of the previous
    // line, so the second entry needs a second line in the text.
    for (const char *caption :
         {"Гинеколог (B01.001.001)", "Микро иссл мазка (A12.20.001)", "Цитологическое. иссл мазка (A08.20.013.003)",
          "Иссл мазков на возбудителей инфекций (A26.20.020.001)", "Иссл мазков на возбудителей инфекций (A26.20.020.001)",
          "УЗИ малого таза (A04.30.010)", "УЗИ молочных желез (A04.20.002)",
          "Повторный осмотр гинекологом (B01.001.001)", "Уролог (B01.053.001)", "Спермограмма (A09.21.001)",
          "Иссл микрофлоры (A26.21.007.001)", "УЗИ предстательной железы (A04.21.001.001)",
          "Повторный осмотр уролога (B01.053.001)"}) {
        // Searching onward from `at` checks the order as well: a caption printed above its
        // predecessor is not found.
        const qsizetype found = text.indexOf(QString::fromUtf8(caption), at);
        ASSERT_GE(found, 0) << caption << "\n" << text.toStdString();
        // The next line, not a later one: no gap between the rows.
        EXPECT_LE(text.mid(at, found - at).count(QLatin1Char('\n')), at == 0 ? 100 : 1) << caption;
        // Points at the line break itself, not past it. The text up to a caption on the very next
        // line then contains exactly one break, and a blank line between would make it two. The
        // first caption may have up to 100 breaks before it, because the card's head comes first.
        at = text.indexOf(QLatin1Char('\n'), found);
    }
}

} // namespace
