// The stay card's prints headless: which template each asks for, what it
// writes into the workbook the report-table window hands it (a workbook of
// the test's own here), the missing template and the coupon's values.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"
#include "patients/api/PatientDocumentLinks.h"
#include "reports/api/ReportLinks.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QLineEdit>

using namespace hospital;
using namespace hospital::testing;
using platform::sheet::Workbook;

namespace {

// Checks what the stay card's print commands ask for and write, with the windows that would print
// replaced by links of the test. card() stores the patient, two stays and the templates, and
// returns the shown card; reports() then installs the link that records the requested code and
// runs the card's fill on a fresh workbook. A test makes a stay current, refreshes the actions,
// triggers one and reads `asked`, `firstTemplate` and the cells of `book`. The coupon goes through
// a separate link that receives a ready document instead.
class StayPrintsTest : public StayTest
{
protected:
    void TearDown() override
    {
        // The links capture the fixture, and the coupon's one a local variable of its test, so
        // both are cleared before anything can call them again.
        registry().SetLink(links::PrintReportDocumentWith, {});
        registry().SetLink(links::PrintPatientDocument, {});
        StayTest::TearDown();
    }
    // Patient 1 (a disabled child, `INVALID_KOD` 7) with stay 1 of five
    // operations and stay 2 of none; templates of `codes` in the catalogue.
    std::unique_ptr<TStacionarFM> card(const QStringList &codes)
    {
        addPatient(1, 0, [](RowBuilder &r) { r.set(QStringLiteral("INVALID_KOD"), 7); });
        // The two stays differ in what the commands depend on: this one has a cost and lasts from
        // 1 to 5 February, the other has no cost and one bed day.
        addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024), [](RowBuilder &r) {
            r.set(QStringLiteral("HELPKIND"), 2).set(QStringLiteral("COST"), 1500).set(QStringLiteral("OTDEL"), 5);
        });
        addStay(2, 1, d(1, 1, 2024), d(2, 1, 2024), [](RowBuilder &r) {
            r.set(QStringLiteral("OTDEL"), 5).set(QStringLiteral("BED_DAYS"), 1);
        });
        // Both stays hold department 5; the prints show its name, which comes from this row.
        row(QStringLiteral("OTDEL"))
            .set(QStringLiteral("ID"), 5)
            .set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия"))
            .set(QStringLiteral("PL_BOLN"), 1)
            .insert();
        row(QStringLiteral("STAC_OPER_DIFFICULTES"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Кровотечение"))
            .insert();
        // Five operations, two more than the forms take, so that the limit of three is visible.
        // Their ids are 11 to 15 and their dates 1 to 5 February.
        for (int i = 1; i <= 5; ++i) {
            const QString code = QStringLiteral("A16.%1").arg(i);
            // The name is 66 characters long, 11 of "Операция 1 " and 55 of filler, so a cut at 60
            // has something to remove.
            row(QStringLiteral("INDUSL"))
                .set(QStringLiteral("ID_INDICES"), i)
                .set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("KOD_ALT"), code)
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Операция %1 ").arg(i) + QString(55, QChar(0x44F)))
                .insert();
            row(QStringLiteral("STAC_OPERATIONS"))
                .set(QStringLiteral("ID_STAC_OPER"), 10 + i)
                .set(QStringLiteral("STACIONAR_ID"), 1)
                .set(QStringLiteral("OPER_DATE"), d(i, 2, 2024))
                .set(QStringLiteral("OPER_USL"), code)
                .insert();
        }
        // The complication belongs to operation 11, the first one, and must appear beside it and
        // not beside the second.
        row(QStringLiteral("STAC_OPER_DIFFS"))
            .set(QStringLiteral("ID_STAC_OPER_DIFFS"), 1)
            .set(QStringLiteral("STACIONAR_ID"), 1)
            .set(QStringLiteral("STAC_OPER_ID"), 11)
            .set(QStringLiteral("KOD_DIFF"), 3)
            .insert();
        openPatient(1);
        // The templates are stored through a connection of the data module, hence after
        // openPatient. Chained calls are evaluated left to right, so NPP reads `key` before
        // KODELMT increments it: both are 1 for the first code and 2 for the second.
        int key = 1;
        for (const QString &code : codes)
            platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
                .set(QStringLiteral("NPP"), key)
                .set(QStringLiteral("KODFOLDER"), 1)
                .set(QStringLiteral("KODELMT"), key++)
                .set(QStringLiteral("KODALT"), code)
                .set(QStringLiteral("TABF1"), QByteArray("book"))
                .insert();
        // Reopened so that the names of services and departments stored above can be found.
        for (const char *name : {"cdsInd", "cdsOtdel"}) {
            dm->dataSet(QString::fromLatin1(name))->Close();
            dm->dataSet(QString::fromLatin1(name))->Open();
        }
        auto fm = std::make_unique<TStacionarFM>();
        fm->show();
        fm->updateActions();
        return fm;
    }
    // The report-table window's print protocol: the code asked for, the
    // options, the fill run on a workbook of the test.
    void reports(bool printed = true)
    {
        // Stands in for the report-table window: the fill runs at once, inside the call, and
        // `printed` is merely the answer given back to the card. The fill has therefore happened
        // even when the answer is false.
        registry().SetLink(links::PrintReportDocumentWith,
                           [this, printed](QWidget *, const QString &code,
                                           const std::function<void(Workbook &)> &fill,
                                           const links::ReportDocumentOptions &options) {
                               asked << code;
                               firstTemplate = options.firstTemplate;
                               book = std::make_unique<Workbook>();
                               // Old text in column 2 of rows 20 to 76 shows whether the fill
                               // blanks the cells it has no value for, and whether it leaves the
                               // cells beyond its area alone.
                               for (int r = 20; r <= 76; ++r)
                                   book->SetTextRC(r, 2, QStringLiteral("старое"));
                               fill(*book);
                               return printed;
                           });
    }
    // Codes accumulate over the prints of one test, while `book` is replaced at each print and
    // holds the last one.
    QStringList asked;
    bool firstTemplate = false;
    std::unique_ptr<Workbook> book;
};

TEST_F(StayPrintsTest, TheCaseRecordTakesThePatientTheStayAndThreeOperations)
{
    const QString form = QStringLiteral("форма003");
    auto fm = card({form, QStringLiteral("форма66")});
    reports();
    // The commands print the current stay, so the cursor is placed before the actions are
    // refreshed and triggered.
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 1));
    fm->updateActions();
    ASSERT_TRUE(fm->acPrint->isEnabled());
    fm->acPrint->trigger();
    ASSERT_EQ(asked, QStringList{form});
    EXPECT_FALSE(firstTemplate);
    EXPECT_EQ(book->TextRC(38, 3), QStringLiteral("ребенок-инвалид"));
    EXPECT_EQ(book->TextRC(22, 4), QStringLiteral("01.02.2024"));
    EXPECT_EQ(book->TextRC(26, 5), QStringLiteral("Терапия"));
    // Operations 1 to 3 go to rows 71 to 73, with the code in column 2 and the name in column 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book->TextRC(71 + i, 2), QStringLiteral("A16.%1").arg(i + 1));
        EXPECT_TRUE(book->TextRC(71 + i, 3).startsWith(QStringLiteral("Операция %1").arg(i + 1)));
    }
    EXPECT_EQ(book->TextRC(71, 9), QStringLiteral("Кровотечение"));
    EXPECT_TRUE(book->TextRC(72, 9).isEmpty());
    // No fourth operation is written, and the old text of row 74 is gone; row 76 keeps its own, so
    // the blanking stops before it.
    EXPECT_TRUE(book->TextRC(74, 2).isEmpty());
    EXPECT_EQ(book->TextRC(76, 2), QStringLiteral("старое"));

    // The stay without operations leaves the rows empty; "форма66" is filled alike.
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 2));
    fm->acPrint2->trigger();
    EXPECT_EQ(asked.last(), QStringLiteral("форма66"));
    // The workbook is new and filled with old text again, so empty cells here mean that the fill
    // blanked them.
    for (int r = 71; r <= 73; ++r)
        EXPECT_TRUE(book->TextRC(r, 2).isEmpty());
    EXPECT_EQ(book->TextRC(38, 3), QStringLiteral("ребенок-инвалид"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(StayPrintsTest, TheCostCertificateTakesTheFirstTemplateAndThreeOperationNames)
{
    // Two templates share one code, so the request has to say that the first is wanted; the case
    // record leaves that option off.
    auto fm = card({QStringLiteral("Стоимость"), QStringLiteral("Стоимость")});
    reports();
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 1));
    fm->updateActions();
    ASSERT_TRUE(fm->acPrintSt->isEnabled());
    fm->acPrintSt->trigger();
    ASSERT_EQ(asked, QStringList{QStringLiteral("Стоимость")});
    EXPECT_TRUE(firstTemplate);
    EXPECT_EQ(book->TextRC(116, 2), QStringLiteral("Лечение в дневном стационаре"));
    // The cost is read back as a number, 1500, and not compared as formatted text.
    EXPECT_EQ(book->TextRC(116, 8).toDouble(), 1500.0);
    EXPECT_EQ(book->TextRC(117, 2), QStringLiteral("  включая:"));
    // The names take rows 118 to 120, each cut from 66 characters to 60.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(book->TextRC(118 + i, 2),
                  (QStringLiteral("Операция %1 ").arg(i + 1) + QString(55, QChar(0x44F))).left(60));
    EXPECT_TRUE(book->TextRC(121, 2).isEmpty());

    // Without a cost no certificate.
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 2));
    fm->updateActions();
    EXPECT_FALSE(fm->acPrintSt->isEnabled());
}

TEST_F(StayPrintsTest, AMissingTemplateIsNamedAndEachCommandAsksForItsOwn)
{
    // The catalogue holds one of the two case record templates, so one command fails and the other
    // goes through.
    auto fm = card({QStringLiteral("форма003")});
    reports(false);
    fm->updateActions();
    // The command is enabled without its template; the lookup fails on the trigger, names the code
    // and never reaches the print link.
    fm->acPrint2->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден отчет с кодом: форма66")});
    EXPECT_TRUE(asked.isEmpty());
    messages.clear();
    fm->acPrint->trigger();
    EXPECT_EQ(asked, QStringList{QStringLiteral("форма003")});

    // While the stay is being edited nothing prints.
    fm->acEdit->trigger();
    // The states follow the edit after a refresh, so without this call the loop would see the
    // earlier ones.
    fm->updateActions();
    for (QAction *a : {fm->acPrint, fm->acPrint2, fm->acPrintSt, fm->acPrintt})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(StayPrintsTest, TheCouponOfAOneDayStayCarriesItsAdmissionAndDepartment)
{
    // No templates are needed: the coupon does not go through the report catalogue.
    auto fm = card({});
    links::PatientDocument printed;
    registry().SetLink(links::PrintPatientDocument, [&printed](QWidget *, const links::PatientDocument &document) {
        printed = document;
        return true;
    });
    // A stay from 1 to 5 February without a bed-day count gets no coupon, whereas the other, from
    // 1 to 2 January with one bed day, does.
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 1));
    fm->updateActions();
    EXPECT_FALSE(fm->acPrintt->isEnabled());
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 2));
    fm->updateActions();
    ASSERT_TRUE(fm->acPrintt->isEnabled());
    fm->acPrintt->trigger();
    EXPECT_EQ(printed.kind, 10);
    // The document carries text ready to print: the admission as day.month.year and the
    // department's name in place of its number 5.
    EXPECT_EQ(printed.stay.dteDateBegin, QStringLiteral("01.01.2024"));
    EXPECT_EQ(printed.stay.laOtdelName, QStringLiteral("Терапия"));
}

} // namespace
