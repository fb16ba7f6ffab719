// Patient documents and prescription forms filled from the current patient
// and the main window's card.
#include "reports/ReportDocumentFills.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "core/routines/DocumentAddress.h"

#include "reports/TTableF1FM.h"
#include "reports/tests/ReportsFixture.h"

#include <QToolButton>

#include <QDate>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// The fills draw on three sources that the tests set up separately: the patient dataset, the
// clinic dataset and the global current patient, which carries the card and the insurer. Results
// are read back from the workbook, mostly from column E.
class DocumentFillsTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        InitNewTable(book);
        row(QStringLiteral("OUR_HOSPITALS")).set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
            .set(QStringLiteral("KOD_HOSPITAL"), 26).set(QStringLiteral("CURRENT_SELECTED"), 1).set(QStringLiteral("SHORT_NAME"), QStringLiteral("Поликлиника"))
            .set(QStringLiteral("ADDRESS_ON_LAWL"), QStringLiteral("ул.Мира, 1")).insert();
        // The row was inserted behind the dataset's back, so it must be reopened to see the
        // clinic. The short name and address then turn up in E44 and E43.
        dm->cdsOurHospitals->Close();
        dm->cdsOurHospitals->Open();
        CurrentLpuCode = 26;
        CurrentLpuFullName = QStringLiteral("ГБУЗ Поликлиника №26");
    }
    // Reopens the dataset to pick up rows changed by direct SQL and moves to the patient. The
    // patient must already be inserted, and a test that updates the row later has to call this
    // again.
    void openPatient(int idp)
    {
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }
    void TearDown() override
    {
        // The current patient is global and outlives the test, so it is reset here to keep one
        // test's card out of the next.
        currentPatient().Reset();
        ReportsTest::TearDown();
    }
    // The main window's card shows `card` and the insurer `insurer`.
    static void show(const CurrentPatient::Card &card, const QString &insurer = {})
    {
        // Only the insurer is of interest; the other two policy values are passed as null.
        currentPatient().SetCardShown(card);
        currentPatient().SetPolicy(insurer, QVariant(), QVariant());
    }
    QString e(int row) const { return book.TextRC(row, 5); }
    // Joins a run of cells in one row, for the parts of a form that take one character per cell.
    // Empty cells add nothing to the result.
    QString spread(int row, int from, int to) const
    {
        QString s;
        for (int c = from; c <= to; ++c)
            s += book.TextRC(row, c);
        return s;
    }
    Workbook book;
};

} // namespace

TEST_F(DocumentFillsTest, AddressComesFromTheFullAddressOrTheCard)
{
    CurrentPatient::Address a;
    a.settlement = QStringLiteral("г.Томск");
    a.street = QStringLiteral("ул.Ленина");
    a.house = QStringLiteral("5");
    a.building = QStringLiteral("2");
    a.flat = QStringLiteral("10");
    // Parts are joined with commas; the building gets its own prefix and quotation marks, the flat
    // only a prefix.
    EXPECT_EQ(core::DocumentAddress(a), QStringLiteral("г.Томск, ул.Ленина, 5, кор. \"2\", кв.10"));
    // settlementKladr takes precedence over settlement, and an empty building disappears together
    // with its comma.
    a.settlementKladr = QStringLiteral("с.Кожевниково");
    a.building.clear();
    EXPECT_EQ(core::DocumentAddress(a), QStringLiteral("с.Кожевниково, ул.Ленина, 5, кв.10"));
    // A full address wins over everything else and is used as it stands: street, house and flat
    // are still set but are not appended.
    a.full = QStringLiteral("Томская обл., г.Томск");
    EXPECT_EQ(core::DocumentAddress(a), QStringLiteral("Томская обл., г.Томск"));
}

TEST_F(DocumentFillsTest, PatientBlockWritesTheCardAndThePatient)
{
    core::testing::PatientRow(main(), 7).name(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
        .birthday(QDate(1980, 5, 4)).policy(QStringLiteral("ТО"), QStringLiteral("123456")).insert();
    openPatient(7);
    CurrentPatient::Card card;
    card.address.settlement = QStringLiteral("г.Томск");
    card.riskGroupCode = QStringLiteral("3");
    card.attachedClinic = QStringLiteral("Поликлиника №1");
    show(card, QStringLiteral("СМО Сибирь"));
    // Old text is put in two cells that this fill has no value for, to show that it clears them
    // and leaves nothing from an earlier patient.
    book.SetTextRC(39, 5, QStringLiteral("старое"));
    book.SetTextRC(58, 5, QStringLiteral("не трогать"));
    // Name, birthday and policy series come from the patient dataset, address, risk group and
    // attached clinic from the card, and the insurer from the policy set in show().
    FillPatientBlock(*dm, book);
    EXPECT_EQ(e(22), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(e(24), QStringLiteral("Иванов Пётр Ильич"));
    EXPECT_EQ(e(26), QStringLiteral("04.05.1980"));
    EXPECT_EQ(e(28), QStringLiteral("г.Томск"));
    EXPECT_EQ(e(31), QStringLiteral("ТО"));
    EXPECT_EQ(e(33), QStringLiteral("СМО Сибирь"));
    EXPECT_EQ(e(39), QString());  // no fluorography date
    // The risk group goes to column G, unlike the other values checked here, which are in column
    // E.
    EXPECT_EQ(book.TextRC(40, 7), QStringLiteral("3"));
    EXPECT_EQ(e(41), QStringLiteral("Поликлиника №1"));
    EXPECT_EQ(e(43), QStringLiteral("ул.Мира, 1"));
    EXPECT_EQ(e(44), QStringLiteral("Поликлиника"));
    EXPECT_EQ(e(45), QStringLiteral("Иванов"));
    EXPECT_EQ(e(58), QString());  // cleared, not written
}

TEST_F(DocumentFillsTest, PrescriptionWithoutAnOpenPrescription)
{
    core::testing::PatientRow(main(), 7).name(QStringLiteral("Иванов"), QStringLiteral("Пётр"))
        .birthday(QDate(1980, 5, 4)).insert();
    // House and flat are set on the patient row and not on the card, which supplies only
    // settlement and street; the expected address combines both sources.
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set PRIVILEGE_KOD=1, HOUSE_NUMBER='5', FLAT_NUMBER='0' where IDP=7"));
    openPatient(7);
    // With this dataset closed there is no prescription to take a doctor from, so E35 and E36 must
    // end up empty, including the old name put in E35 below.
    dm->dataSet(QStringLiteral("cdsRecepts"))->Close();
    CurrentPatient::Card card;
    card.address.settlement = QStringLiteral("г.Томск");
    card.address.street = QStringLiteral("ул.Ленина");
    show(card);
    // The two level cells the template names: Q30:R30 and S30:T30.
    book.SetNumberRC(30, 17, 60);
    // Each pair holds the row and column of a cell to mark: (60, 3) for the first level and (60,
    // 4) for the second.
    book.SetNumberRC(30, 18, 3);
    book.SetNumberRC(30, 19, 60);
    book.SetNumberRC(30, 20, 4);
    book.SetTextRC(35, 5, QStringLiteral("старый врач"));
    // An empty result means success; a value would carry the message of a refusal.
    ASSERT_FALSE(FillPrescription(*dm, book, QStringLiteral("РЕЦЕПТ")).has_value());
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(e(22), today);
    // The date is written twice, as a whole in E22 and without its dots in the eight cells from G
    // to N.
    EXPECT_EQ(spread(22, 7, 14), QString(today).remove(QLatin1Char('.')));
    EXPECT_EQ(spread(24, 7, 14), QStringLiteral("04051980"));
    EXPECT_EQ(e(25), QStringLiteral("г.Томск, ул.Ленина, 5"));  // flat 0: no flat part
    EXPECT_EQ(e(29), QStringLiteral("ГБУЗ Поликлиника №26"));
    // Privilege code 1 is padded to three digits and also written one digit per cell.
    EXPECT_EQ(e(30), QStringLiteral("001"));
    EXPECT_EQ(spread(30, 7, 9), QStringLiteral("001"));
    EXPECT_EQ(e(35), QString());
    EXPECT_EQ(e(36), QString());
    const auto underlined = [&](int row, int col) { return book.CellFormatSRC(book.Sheet(), row, col).underline; };
    // Code 1 underlines the first of the two cells, and code 901 further down the second.
    EXPECT_TRUE(underlined(60, 3));
    EXPECT_FALSE(underlined(60, 4));

    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set PRIVILEGE_KOD=901 where IDP=7"));
    openPatient(7);
    // Both marks take the font the window recorded, not the cell's own.
    book.SetSelection(60, 3, 60, 4);
    // Both cells get a font that differs from the recorded one in name, size, weight, slant,
    // strikeout and colour, so anything left over from the cell would show.
    book.SetFont(QStringLiteral("Arial"), 9, false, true, false, true, 0x00FF00, false, false);
    platform::sheet::FontInfo recorded;
    recorded.name = QStringLiteral("Courier New");
    // Sizes are held in twentieths of a point, so 14 points are 280.
    recorded.size20 = 14 * 20;
    recorded.bold = true;
    recorded.color = 0x0000FF;
    ASSERT_FALSE(FillPrescription(*dm, book, QStringLiteral("РЕЦЕПТ"), [&] { return recorded; }).has_value());
    // The recorded font goes on both cells, but underline and shadow only on the chosen one, which
    // is column 4 for code 901.
    for (const int col : {3, 4}) {
        const platform::sheet::CellFormat f = book.CellFormatSRC(book.Sheet(), 60, col);
        EXPECT_EQ(f.fontName, QStringLiteral("Courier New")) << col;
        EXPECT_EQ(f.fontSize20, 14 * 20) << col;
        EXPECT_TRUE(f.bold) << col;
        EXPECT_FALSE(f.italic) << col;
        EXPECT_FALSE(f.strikeout) << col;
        EXPECT_EQ(f.fontColor, 0x0000FFu) << col;
        EXPECT_EQ(f.underline, col == 4) << col;
        EXPECT_EQ(f.shadow, col == 4) << col;
    }
}

TEST_F(DocumentFillsTest, BlankPrescriptionTakesAFreeNumber)
{
    ASSERT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), 26));
    // The clinic has no SER_R value yet, so the fill is refused with a message instead of printing
    // a blank without a series.
    const auto refused = FillPrescription(*dm, book, QStringLiteral("РЕЦЕПТ2"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->text, QStringLiteral("Не задано значение серии рецепта в реквизитах ЛПУ"));

    platform::db::testing::byHand(main(), QStringLiteral("update OUR_HOSPITALS set SER_R='7001'"));
    dm->cdsOurHospitals->Close();
    dm->cdsOurHospitals->Open();
    // The next generator values, 12343 and 12344, are already used in series 7001 by the rows
    // inserted below, so the fill has to step on to 12345.
    db().setGenerator(QStringLiteral("GEN_NUM_RECEPT"), 12342);
    for (int number : {12343, 12344})
        row(QStringLiteral("RECEPTS")).set(QStringLiteral("ID_RECEPTS"), number).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("RECEPT_SERIA"), QStringLiteral("7001")).set(QStringLiteral("RECEPT_NUMBER"), number).insert();
    ASSERT_FALSE(FillPrescription(*dm, book, QStringLiteral("РЕЦЕПТ2")).has_value());
    EXPECT_EQ(e(44), QStringLiteral("7001"));
    EXPECT_EQ(e(45), QStringLiteral("12345"));
    // E45 shows the plain number, while the seven single cells take it padded with zeros: 12345
    // becomes 0012345.
    EXPECT_EQ(spread(45, 7, 13), QStringLiteral("0012345"));
    EXPECT_EQ(spread(44, 7, 10), QStringLiteral("7001"));
    EXPECT_EQ(e(47), QStringLiteral("26"));
}

TEST_F(DocumentFillsTest, TheFillCommandReadsTheMainWindowsCard)
{
    core::testing::PatientRow(main(), 7).name(QStringLiteral("Иванов")).insert();
    openPatient(7);
    // The card is left empty and only the insurer is set, so E33 can be filled only if the button
    // reads the global current patient.
    show({}, QStringLiteral("СМО Сибирь"));
    addTemplate(40, QStringLiteral("Справка"), tableBlock());
    openTemplate(40);
    TTableF1FM window;
    window.FormShow();
    ASSERT_TRUE(window.button(QStringLiteral("sbQuery"))->isEnabled());
    window.sbQueryClick();
    EXPECT_EQ(window.book().TextRC(33, 5), QStringLiteral("СМО Сибирь"));
    // Trimmed because the patient has a surname only, and the missing name parts may leave spaces
    // behind.
    EXPECT_EQ(window.book().TextRC(24, 5).trimmed(), QStringLiteral("Иванов"));
}

TEST_F(DocumentFillsTest, TheWindowMarksThePrivilegeLevelInTheFontItRecorded)
{
    core::testing::PatientRow(main(), 7).name(QStringLiteral("Иванов")).insert();
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set PRIVILEGE_KOD=1 where IDP=7"));
    openPatient(7);
    dm->dataSet(QStringLiteral("cdsRecepts"))->Close();
    // The level cells belong to the template this time, because the window fills its own copy of
    // the workbook and supplies the font itself.
    addTemplate(41, QStringLiteral("РЕЦЕПТ"), tableBlock([](Workbook &b) {
        b.SetNumberRC(30, 17, 60);
        b.SetNumberRC(30, 18, 3);
        b.SetNumberRC(30, 19, 60);
        b.SetNumberRC(30, 20, 4);
        // 11.5 points, struck out: the format bar holds whole points and no strikeout.
        platform::sheet::CellFormat f = b.CellFormatSRC(b.Sheet(), 60, 3);
        f.fontName = QStringLiteral("Arial");
        f.fontSize20 = 230;
        f.strikeout = true;
        b.SetCellFormatSRC(b.Sheet(), 60, 3, f);
    }));
    openTemplate(41);
    TTableF1FM window;
    window.FormShow();
    window.sbQueryClick();
    const platform::sheet::CellFormat f = window.book().CellFormatSRC(window.book().Sheet(), 60, 3);
    EXPECT_EQ(f.fontName, QStringLiteral("Arial"));
    // 230 twentieths are 11.5 points; in whole points that becomes 12, so 240 is expected here and
    // not the size of the cell.
    EXPECT_EQ(f.fontSize20, 12 * 20);
    EXPECT_FALSE(f.strikeout);
    EXPECT_TRUE(f.underline);
}
