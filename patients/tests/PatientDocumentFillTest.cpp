// The patient documents' data area filled from the patient, the card as it
// shows and the calling window's values, read back from the workbook.
#include "patients/PatientDocumentPrint.h"

#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"

#include <QDate>
#include <QHash>

using core::testing::DiagnosisRow;
using core::testing::DoctorRow;
using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace {

// The day of visit 50 and of its prescriptions. fillVisit() passes the same day as the text
// "05.03.2024", so the two must be changed together.
const QDate kVisitDate(2024, 3, 5);

// Fills a workbook through FillPatientDocument and reads single cells back. SetUp() stores the
// clinic, the specialities and two patients; a test adds its own rows, then openPatient() starts
// the data module and puts its data sets on the patient, and fill() writes the document. The book
// lives as long as the test, so a second fill meets the cells of the first. Values that come from
// the card's controls are supplied through texts and hints.
class PatientDocumentFillTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        // Code 26 is the one openPatient() looks for; the name and address come back in rows 44
        // and 43.
        row(QStringLiteral("OUR_HOSPITALS")).set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
            .set(QStringLiteral("KOD_HOSPITAL"), 26).set(QStringLiteral("CURRENT_SELECTED"), 1)
            .set(QStringLiteral("SHORT_NAME"), QStringLiteral("Поликлиника №26"))
            .set(QStringLiteral("ADDRESS_ON_LAWL"), QStringLiteral("ул.Мира, 1")).insert();
        // The doctors' list shows doctors of a known department and speciality.
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
        int id = 0;
        // These are the specialities the tests give their doctors. A doctor whose speciality is
        // missing here would not be listed, and the document would show no name.
        for (int profession : {3, 10, 11, 50, 57})
            row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), ++id).set(QStringLiteral("KOD"), profession)
                .set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        // Patient 7 has a code with leading zeros, but no card number and no constant parameters,
        // which gives the fallback and the empty cells checked later.
        PatientRow(main(), 7).name(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"))
            .birthday(QDate(1980, 5, 4)).code(QStringLiteral("00123"))
            .set(QStringLiteral("DISTRICT_KOD"), 5).insert();
        PatientRow(main(), 8).name(QStringLiteral("Петрова"), QStringLiteral("Анна")).insert();
        // The relative belongs to patient 8 alone, so the two patients cover both the filled and
        // the empty case.
        row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 8)
            .set(QStringLiteral("KIN_LAST_NAME"), QStringLiteral("Петров"))
            .set(QStringLiteral("KIN_FIRST_NAME"), QStringLiteral("Пётр"))
            .set(QStringLiteral("KIN_MIDDLE_NAME"), QStringLiteral("Ильич"))
            .set(QStringLiteral("KIN_BIRTHDAY"), QDate(1950, 1, 2)).insert();
    }

    // The first call starts the data module, later ones just reopen and reposition, which lets a
    // test go from patient 7 to patient 8. Rows that must be there at the start have to be
    // inserted before the first call.
    void openPatient(int idp)
    {
        if (!dm)
            start();
        // The card leaves the patient's clinic current.
        dm->cdsOurHospitals->Close();
        dm->cdsOurHospitals->Open();
        ASSERT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), 26));
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }

    // The visit editor's datasets on the visit: its diagnoses in the
    // editor's order.
    void openVisit(int idp, int idv)
    {
        // Needs dm, so openPatient() has to come first.
        dm->ReopenVisits(idp, QString());
        ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), idv));
        ClientDataSet &d = *dm->cdsDiseases;
        // Closed before the parameter is set, because a new value takes effect when the data set
        // is opened.
        d.Close();
        // The patient's key goes into the client data set's own parameter if it has one, otherwise
        // straight into the query behind its provider.
        if (d.Params().Count() > 0)
            d.Params()[0].SetAsInteger(idp);
        else
            dm->ProviderOf(&d)->DataSet()->Params()[0].SetAsInteger(idp);
        d.Open();
        // Called by hand because the Locate above came before the diagnoses were open.
        dm->cdsVisitAfterScroll(*dm->cdsVisit);
    }

    // The lambda reads the two hashes at each call, so a test can change them between fills. A
    // control that was not set yields an empty string. It holds this, so it must not outlive the
    // test object.
    patients::CardText card() const
    {
        return [this](const QString &control, bool hint) { return hint ? hints.value(control) : texts.value(control); };
    }

    // As the main window's print fills it: a box it hands back is shown.
    void fill(const links::PatientDocument &document)
    {
        // A returned box is shown through the message layer, where the test finds it in messages.
        if (const auto box = patients::FillPatientDocument(*dm, book, document, card()))
            platform::ui::showBox(*box);
    }
    // Kind 3 is filled from a visit. The doctor's code stays text here, so a test can also pass
    // one that is no number.
    void fillVisit(const QString &doctorCode)
    {
        links::PatientDocument document;
        document.kind = 3;
        document.visit.dteDBVisitDate = QStringLiteral("05.03.2024");
        document.visit.edKodDoctor = doctorCode;
        fill(document);
    }
    QString at(int r, int c) const { return book.TextRC(r, c); }

    Workbook book;
    // Keyed by the control's name: its text in one, its hint in the other.
    QHash<QString, QString> texts, hints;
};

// Fills the same book for patient 7 and then for patient 8, so the second part also shows that new
// values replace the earlier ones.
TEST_F(PatientDocumentFillTest, PatientBlockClearsTheAreaAndWritesThePatient)
{
    openPatient(7);
    CurrentUser.Login = QStringLiteral("REG1");
    texts = {{QStringLiteral("laNPunktKLADR"), QStringLiteral("г.Томск")},
             {QStringLiteral("laStreetKLADR"), QStringLiteral("ул.Ленина")},
             {QStringLiteral("edDBHouse"), QStringLiteral("5")},
             {QStringLiteral("edDBKorpus"), QStringLiteral("2")},
             {QStringLiteral("edDBFlat"), QStringLiteral("10")}};
    // Old text at the first corner, the last corner and two inner cells of the area, which spans
    // rows 21 to 89 and columns 2 to 30.
    for (const auto &[r, c] : {std::pair{21, 2}, {60, 15}, {89, 30}, {80, 7}})
        book.SetTextRC(r, c, QStringLiteral("старое"));
    // One row below the area and, on the next line, one column to its right: both must survive,
    // which pins the edges.
    book.SetTextRC(90, 2, QStringLiteral("вне области"));
    book.SetTextRC(21, 31, QStringLiteral("вне области"));
    links::PatientDocument document;
    document.kind = 1;
    fill(document);

    EXPECT_EQ(at(60, 15), QString());
    EXPECT_EQ(at(89, 30), QString());
    EXPECT_EQ(at(80, 7), QString());
    EXPECT_EQ(at(90, 2), QStringLiteral("вне области"));
    EXPECT_EQ(at(21, 31), QStringLiteral("вне области"));
    EXPECT_EQ(at(21, 2), QStringLiteral("REG1"));
    EXPECT_EQ(at(24, 5), QStringLiteral("Иванов Иван Иванович"));
    // Composed from the parts on the card, as the full address box is empty here. The building is
    // put in quotes after its label, the flat follows its label without a space.
    EXPECT_EQ(at(28, 5), QStringLiteral("г.Томск, ул.Ленина, 5, кор. \"2\", кв.10"));
    EXPECT_EQ(at(43, 5), QStringLiteral("ул.Мира, 1"));
    EXPECT_EQ(at(44, 5), QStringLiteral("Поликлиника №26"));
    EXPECT_EQ(at(22, 4), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(at(26, 5), QStringLiteral("04.05.1980"));
    // Entered as typed: the district is a number; the code stays text.
    EXPECT_EQ(book.TypeRC(30, 5), sheet::kTypeNumber);
    // As a number the code would lose its zeros and read 123.
    EXPECT_EQ(at(34, 5), QStringLiteral("00123"));
    EXPECT_EQ(book.TypeRC(34, 5), sheet::kTypeText);
    // No card number: the patient's key.
    EXPECT_EQ(at(21, 5), QStringLiteral("7"));
    // Without constant parameters the relative's cells stay empty.
    for (const auto &[r, c] : {std::pair{24, 7}, {45, 7}, {46, 7}, {47, 7}})
        EXPECT_EQ(at(r, c), QString()) << r << ',' << c;

    openPatient(8);
    // The whole hash is replaced, so the parts set for patient 7 are gone and the full address is
    // taken as it stands.
    texts = {{QStringLiteral("edFullAdr"), QStringLiteral("Томская обл., г.Томск")}};
    fill(document);
    EXPECT_EQ(at(28, 5), QStringLiteral("Томская обл., г.Томск"));
    // This cell was empty for patient 7; it now holds the relative's birthday, not the patient's.
    EXPECT_EQ(at(24, 7), QStringLiteral("02.01.1950"));
    EXPECT_EQ(at(45, 7), QStringLiteral("Петров"));
    EXPECT_EQ(at(47, 7), QStringLiteral("Ильич"));
}

// Needs no database, hence a plain TEST. The pairs 2 and 3, 17 and 18, 29 and 30 lie on either
// side of a change of mark, so a shifted bound is noticed.
TEST(PatientDocumentCaseMark, ResultCodes)
{
    for (const char *one : {"1", "2", "5", "18", "30", "35"})
        EXPECT_EQ(patients::CaseMark(QString::fromLatin1(one)), QStringLiteral("1")) << one;
    // An empty or blank result also gives "2", so a missing code is not an error.
    for (const char *two : {"3", "17", "29", "", " "})
        EXPECT_EQ(patients::CaseMark(QString::fromLatin1(two)), QStringLiteral("2")) << two;
}

TEST_F(PatientDocumentFillTest, VisitDoctorGivesCategoryAndName)
{
    // Speciality 57 gives mark 1, specialities 10, 11 and 50 give 2, and 3 gives 3.
    const struct {
        int kod, profession;
        const char *mark;
    } doctors[] = {{101, 57, "1"}, {102, 10, "2"}, {103, 11, "2"}, {104, 50, "2"}, {105, 3, "3"}};
    int id = 0;
    // Doctor 101 alone has no first name, though a patronymic is stored. The test id == 1 sees the
    // incremented value, since C++17 evaluates the object of a chained call before the call's
    // arguments.
    for (const auto &d : doctors)
        DoctorRow(main(), ++id).code(d.kod).speciality(d.profession)
            .department(1).name(QStringLiteral("Сидоров"), id == 1 ? QString() : QStringLiteral("Олег"),
                                QStringLiteral("Ильич"))
            .insert();
    openPatient(7);
    for (const auto &d : doctors) {
        // The book is not reset between doctors, so each mark has to overwrite the previous one.
        fillVisit(QString::number(d.kod));
        EXPECT_EQ(at(116, 12), QString::fromLatin1(d.mark)) << d.kod;
    }
    // The patronymic only with a first name.
    fillVisit(QStringLiteral("101"));
    EXPECT_EQ(at(48, 8), QStringLiteral("Сидоров"));
    fillVisit(QStringLiteral("102"));
    EXPECT_EQ(at(48, 8), QStringLiteral("Сидоров Олег Ильич"));
    EXPECT_EQ(at(48, 5), QStringLiteral("102"));
    EXPECT_EQ(at(22, 7), QStringLiteral("05.03.2024"));
    // A code the list lacks leaves both empty.
    fillVisit(QStringLiteral("999"));
    // The fill for doctor 102 left "2" here. The cell lies below row 89, the last row of the area
    // checked in the first test, yet the old mark must not remain.
    EXPECT_EQ(at(116, 12), QString());
    EXPECT_EQ(at(48, 8), QString());
    // A code that is no number ends the fill.
    EXPECT_ANY_THROW(fillVisit(QStringLiteral("1a")));
}

// Follows one visit through the whole document: diagnoses in rows 71 to 74, pregnancy in rows 76
// and 77, prescriptions in rows 82 to 85. Nearly every group of rows has extras that must stay
// out, such as a second visit, surplus diagnoses and prescriptions of another day.
TEST_F(PatientDocumentFillTest, VisitDiagnosesPregnancyAndPrescriptions)
{
    // The doctor's KODLG is "123", while the prescriptions carry it padded to five characters,
    // "00123". The match has to be made on the padded form.
    DoctorRow(main(), 1).code(101).speciality(3).department(1).set(QStringLiteral("KODLG"), QStringLiteral("123"))
        .insert();
    VisitRow(main(), 50, 7).date(kVisitDate).doctor(1).insert();
    VisitRow(main(), 51, 7).date(kVisitDate.addDays(-1)).doctor(1).insert();
    // Six diagnoses; the editor lists them newest first (same main flag).
    const struct {
        // The keys fall from 16 to 11, so the newest comes first and this table is already in
        // printing order. The last two, 12 and 11, find no room.
        int idd;
        const char *mkb;
        // Traced to the expected table: case 0 prints "+", 1 prints "-", 2 nothing; type 0 prints
        // "Состоит", 1 "Вновь взят", 2 "Снят", 3 nothing; reasons 0 to 3 each print their own
        // word.
        int caseKod, dispType, reason;
    } diagnoses[] = {{16, "J06.9", 0, 0, 0}, {15, "I10", 1, 1, 1}, {14, "K29.7", 2, 2, 2},
                     {13, "E11.9", 0, 3, 3},  {12, "M54.5", 0, 0, 4}, {11, "Z00.0", 0, 0, 0}};
    // The equal main flag leaves the order to the newest-first rule. Diagnosis 16 alone gets a
    // next visit date, which is expected in row 71.
    for (const auto &d : diagnoses)
        DiagnosisRow(main(), d.idd, 50, 7, QString::fromLatin1(d.mkb)).set(QStringLiteral("CASE_KOD"), d.caseKod)
            .set(QStringLiteral("DISP_TYPE"), d.dispType).set(QStringLiteral("DISP_END_REASON"), d.reason)
            .set(QStringLiteral("NEXT_D_VISIT_DATE"), d.idd == 16 ? QVariant(QDate(2024, 4, 1)) : QVariant())
            .mainInVisit(0).insert();
    // Same patient, but the visit of the day before: "A00" must not push its way into the four
    // lines.
    DiagnosisRow(main(), 20, 51, 7, QStringLiteral("A00")).insert();
    // A name is stored for J06.9 alone, so the other three lines print their code with an empty
    // name.
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("J06.9"))
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("ОРВИ")).insert();
    // The row's key equals the visit's key, 50, which ties the pregnancy data to that visit.
    row(QStringLiteral("VISITS_PREG")).set(QStringLiteral("ID_VISITS_PREG"), 50).set(QStringLiteral("PATIENT_ID"), 7)
        .set(QStringLiteral("WEEKS_IN_PREG"), 12).set(QStringLiteral("PREG_ESTIMATION"), 7).insert();
    // Five prescriptions of the day under the padded code, and two that are
    // not the visit's.
    for (int i = 1; i <= 7; ++i)
        row(QStringLiteral("RECEPTS")).set(QStringLiteral("ID_RECEPTS"), i).set(QStringLiteral("PATIENT_ID"), 7)
            .set(QStringLiteral("RECEPT_DATE"), i == 7 ? kVisitDate.addDays(1) : kVisitDate)
            .set(QStringLiteral("RECEPT_NUMBER"), 1000 + i)
            .set(QStringLiteral("KODVR"), i == 6 ? QStringLiteral("123") : QStringLiteral("00123")).insert();
    openPatient(7);
    openVisit(7, 50);
    // Row 86 is directly below the four prescription lines, so a fifth one written there would be
    // seen.
    book.SetTextRC(86, 2, QStringLiteral("ниже рецептов"));
    fillVisit(QStringLiteral("101"));

    const struct {
        int row;
        const char *name, *mkb, *caseMark, *disp, *reason;
    } expected[] = {{71, "ОРВИ", "J06.9", "+", "Состоит", "Выздоровление"},
                    {72, "", "I10", "-", "Вновь взят", "Переезд"},
                    {73, "", "K29.7", "", "Снят", "Смерть"},
                    {74, "", "E11.9", "+", "", "Иное"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(at(e.row, 2), QString::fromUtf8(e.name));
        EXPECT_EQ(at(e.row, 3), QString::fromUtf8(e.mkb));
        EXPECT_EQ(at(e.row, 4), QString::fromUtf8(e.caseMark));
        EXPECT_EQ(at(e.row, 5), QString::fromUtf8(e.disp));
        EXPECT_EQ(at(e.row, 6), QString::fromUtf8(e.reason));
    }
    EXPECT_EQ(at(71, 7), QStringLiteral("01.04.2024"));
    EXPECT_EQ(at(75, 3), QString()) << "the fifth diagnosis is not printed";
    // The fill reads the diagnoses from the editor's own data set, so it has to return to the row
    // the user was on.
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_ID")).AsInteger(), 16) << "the editor's row stays";
    EXPECT_EQ(at(76, 2), QStringLiteral("12"));
    EXPECT_EQ(at(77, 7), QStringLiteral("7"));
    // The first four of the day under "00123".
    for (int r = 82; r <= 85; ++r) {
        EXPECT_EQ(at(r, 6), QStringLiteral("00123")) << r;
        EXPECT_EQ(at(r, 2), QStringLiteral("05.03.2024")) << r;
    }
    EXPECT_EQ(at(86, 2), QString()) << "cleared with the area";
}

// Kind 5 takes its cells from a list of strings. With two given, both are written to row 71, the
// next cell stays empty, and the shortage is reported in one box instead of ending the fill.
TEST_F(PatientDocumentFillTest, CouponReferralWithTooFewStringsSaysSoAndGoesOn)
{
    openPatient(7);
    links::PatientDocument document;
    document.kind = 5;
    document.strings = {QStringLiteral("05.03.2024"), QStringLiteral("Участок 3")};
    fill(document);
    EXPECT_EQ(at(71, 5), QStringLiteral("05.03.2024"));
    EXPECT_EQ(at(71, 6), QStringLiteral("Участок 3"));
    EXPECT_EQ(at(72, 5), QString());
    // ASSERT, because the next lines index the first record.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Ошибка параметров печати."));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(at(24, 5), QStringLiteral("Иванов Иван Иванович")) << "the patient block is there";
}

} // namespace
