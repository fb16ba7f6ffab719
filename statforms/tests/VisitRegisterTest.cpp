// Form 039 (one doctor by day, several by doctor) and form 007 ("007У" by
// bed profile, "007П" as lists) built into small workbooks, and the
// dialog's checks.
#include "statforms/RegisterStatForms.h"
#include "statforms/TfmF39.h"
#include "statforms/VisitRegisterForms.h"
#include "statforms/tests/StatFormsFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "references/api/ReferenceLinks.h"
#include "statforms/api/StatFormLinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

using namespace statforms;
using statforms::testing::StatFormsTest;

// Checks how visits and hospital stays are counted and how the counts land in the sheet. The rule
// tests call the counting functions directly with fixed dates. The others insert doctors, visits
// or stays and then either call VisitRegister or work the TfmF39 dialog, which takes the period,
// the doctors or the department and fills the same workbook. The dialog gets its doctors through a
// registry link that the tests replace with a ready selection, so the link must be set before the
// doctor button is clicked.
TEST(VisitRegisterRules, TheColumnsAVisitCountsIn)
{
    const QDate today(2025, 6, 1);
    struct Case { const char *what; F39Visit visit; bool several; QVector<int> columns; };
    // In these records the purpose comes first and the place second, where 1 is the polyclinic and
    // 2 the patient's home, as the case names show.
    const F39Visit ruralElderPurpose5{5, 1, 0, QDate(1950, 1, 1), QStringLiteral("Сельская")};
    const F39Visit childAtHome{3, 2, 0, QDate(2024, 3, 1), {}};
    const F39Visit adultPaid{2, 1, 2, QDate(1990, 1, 1), {}};
    const F39Visit childHomePurpose7{7, 2, 4, QDate(2020, 1, 1), {}};
    // The form for several doctors lies one column further right: 3 and 10 of the first case
    // become 4 and 11 in the second, which also gains columns 5 and 7. The lists are compared in
    // order, so the function has to return the columns ascending.
    const Case cases[] = {
        {"purpose 5, one doctor", ruralElderPurpose5, false, {3, 10}},
        {"purpose 5, several", ruralElderPurpose5, true, {4, 5, 7, 11}},
        {"child of 1 at home", childAtHome, false, {11, 12, 13, 14}},
        {"paid in the polyclinic", adultPaid, false, {3, 7, 19}},
        {"child at home, purpose 7", childHomePurpose7, false, {11, 16, 21}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(F39Columns(c.visit, c.several, today), c.columns) << c.what;
    // Fifteen months have passed, and only whole years count.
    EXPECT_EQ(AgeInYears(QDate(2024, 3, 1), today), 1);
    // Neither is a kind of its own: such a doctor drops out of both the nurses' list and the
    // physicians', as speciality 60 does in the test with several doctors.
    EXPECT_EQ(StaffKindOf(57), StaffKind::Nurse);
    EXPECT_EQ(StaffKindOf(94), StaffKind::Nurse);
    EXPECT_EQ(StaffKindOf(60), StaffKind::Neither);
    EXPECT_EQ(StaffKindOf(79), StaffKind::Physician);
}

TEST(VisitRegisterRules, BirthBoundsAndBedDays)
{
    // Ages 0 to 17 on 31.12.2024: whoever was born on 01.01.2007 is still 17 that day, and one
    // born a day earlier would be 18. The youngest was born on the day itself.
    const BirthBounds band = Form007BirthBounds(QDate(2024, 12, 31), 0, 17);
    EXPECT_EQ(band.oldest, QStringLiteral("01.01.2007"));
    EXPECT_EQ(band.youngest, QStringLiteral("31.12.2024"));
    // One year before 29 February 2024 there is no such day, so the bound falls on the 28th.
    EXPECT_EQ(Form007BirthBounds(QDate(2024, 2, 29), 1, 1).youngest, QStringLiteral("28.02.2023"));
    // The expected value fits adding the day before taking off the years: 28 February and a day is
    // 29.02.2024, and three years back gives 28.02.2021. The other order would give 01.03.2021.
    EXPECT_EQ(Form007BirthBounds(QDate(2024, 2, 28), 0, 2).oldest, QStringLiteral("28.02.2021"));

    const QDate start(2024, 3, 1), end(2024, 3, 31);
    struct Case { QDate enter, leave; int helpKind, days; };
    // The count is leaving day minus entry day within the period. An open stay runs to 31 March,
    // and so does one that ends later: 31 - 1 = 30 and 31 - 30 = 1. Help kind 2 counts both end
    // days, so 10 to 11 March gives 2 where kind 1 gives 1.
    const Case cases[] = {
        {QDate(2024, 2, 20), {}, 1, 30},                  // from the 1st of the period's month
        {QDate(2024, 3, 10), QDate(2024, 3, 10), 2, 1},   // day hospital, same day
        {QDate(2024, 3, 10), QDate(2024, 3, 11), 2, 2},
        {QDate(2024, 3, 10), QDate(2024, 3, 11), 1, 1},
        {QDate(2024, 3, 30), QDate(2024, 4, 3), 1, 1},    // left after the period
    };
    for (const Case &c : cases)
        EXPECT_EQ(Form007BedDays(c.enter, c.leave, start, end, c.helpKind), c.days) << c.enter.toString().toStdString();
}

namespace {

// A selection of the doctors list as the form-039 dialog reads it.
struct FixedSelection : links::DoctorsSelection
{
    QVector<platform::db::Bookmark> marks;
    bool all = false;
    // Answers as a list the user has confirmed, so no window opens during the test.
    bool Show() override { return true; }
    QVector<platform::db::Bookmark> Bookmarks() const override { return marks; }
    bool AllRowsSelected() const override { return all; }
};

class VisitRegisterTest : public StatFormsTest
{
protected:
    // `today` is fixed so that ages do not depend on the day the test runs. The dialog has no such
    // setting here and takes the current date.
    F39Run f39() const
    {
        F39Run r;
        r.lastHeadRow = kHead;
        r.start = QDate(2024, 3, 1);
        r.finish = QDate(2024, 3, 31);
        r.today = QDate(2024, 6, 1);
        return r;
    }
    // Returns the doctors' set freshly read, with the doctors inserted so far, and leaves it open
    // for the caller to search.
    platform::db::ClientDataSet &doctors()
    {
        reopenBooks();
        platform::db::ClientDataSet *ds = dm->dataSet(QStringLiteral("cdsDoctor"));
        ds->Close();
        ds->Open();
        return *ds;
    }
    // The dialog over a table of the code, the doctors list answering with
    // the doctors of these ids.
    std::unique_ptr<TfmF39> dialog(const QString &code, const QVector<int> &chosen, bool all = false)
    {
        // Runs only when the dialog asks for doctors, long after dialog() has returned, hence
        // `chosen` is captured by value. `this` stays valid because the fixture clears the
        // registry at the end of the test.
        registry().SetLink(links::DoctorsMultiPicker, [this, chosen, all](QWidget *) {
            auto selection = std::make_unique<FixedSelection>();
            platform::db::ClientDataSet &ds = doctors();
            // Locate leaves the set on the row it found, and the bookmark marks that row. An id
            // that is not found is passed over, which leaves the selection shorter.
            for (int id : chosen)
                if (ds.Locate(QStringLiteral("F_ID"), id))
                    selection->marks.append(ds.GetBookmark());
            selection->all = all;
            return std::unique_ptr<links::DoctorsSelection>(std::move(selection));
        });
        reopenBooks();
        auto d = std::make_unique<TfmF39>(nullptr, table(code));
        // Activated on 10 April 2024, the dialog proposes the month before, March 2024.
        d->FormActivate(QDate(2024, 4, 10));
        return d;
    }
};

} // namespace

TEST_F(VisitRegisterTest, JanuaryProposesDecemberOfThePreviousYear)
{
    auto d = dialog(QStringLiteral("39/У"), {});
    // dialog() has already activated the form for April, so this second activation must replace
    // both the dates and the caption, year included.
    d->FormActivate(QDate(2025, 1, 20));
    EXPECT_EQ(d->DateEhStart->date(), QDate(2024, 12, 1));
    EXPECT_EQ(d->DateEhFinish->date(), QDate(2024, 12, 31));
    EXPECT_EQ(d->lbMessage->text(), QStringLiteral("Формирование ведомости за декабрь 2024"));
    EXPECT_EQ(d->EditDoctors->text(), QStringLiteral("Не выбран"));
}

TEST_F(VisitRegisterTest, OneDoctorGivesRowsByDayATotalAndTheSumColumn)
{
    doctor(1, QStringLiteral("Врачева"), 10);
    patient(1, QStringLiteral("Сидоров"), {{"BIRTHDAY", QDate(1980, 1, 1)}});
    // One year old today: the form counts ages at today's date.
    patient(2, QStringLiteral("Малыш"), {{"BIRTHDAY", QDate::currentDate().addMonths(-14)}});
    // The visits are inserted out of date order, so the rows by day have to be sorted by the fill.
    // The two of 4 March share a row, and visit 5 lies in April, outside the period.
    visit(1, 1, QDate(2024, 3, 12), {{"DOCTOR", 1}, {"WHERE_SERV_KOD", 1}, {"PURPOSE", 1}});
    visit(2, 2, QDate(2024, 3, 4), {{"DOCTOR", 1}, {"WHERE_SERV_KOD", 2}, {"PURPOSE", 3}});
    visit(3, 1, QDate(2024, 3, 4), {{"DOCTOR", 1}, {"WHERE_SERV_KOD", 1}, {"PURPOSE", 5}});
    visit(4, 1, QDate(2024, 3, 20), {{"DOCTOR", 1}, {"WHERE_SERV_KOD", 2}, {"PURPOSE", 1}});
    visit(5, 1, QDate(2024, 4, 20), {{"DOCTOR", 1}});
    auto d = dialog(QStringLiteral("39/У"), {1});
    // Fetches the selection through the replaced link. Without this click the dialog would have no
    // doctor and refuse to build the form.
    d->bbDoctorSelectClick();
    EXPECT_EQ(d->EditDoctors->text(), QStringLiteral("Врачева"));
    d->DateEhStart->setDate(QDate(2024, 3, 1));
    d->DateEhFinish->setDate(QDate(2024, 3, 31));
    d->bnExecuteClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(cell(99, 3), QStringLiteral("Врачева Анна Сергеевна"));
    EXPECT_EQ(cell(body(1), 2), QStringLiteral("04.03.2024"));
    EXPECT_EQ(cell(body(2), 2), QStringLiteral("12.03.2024"));
    EXPECT_EQ(cell(body(3), 2), QStringLiteral("20.03.2024"));
    EXPECT_EQ(cell(body(4), 2), QStringLiteral("ВСЕГО:"));
    // On 4 March visit 3 was in the polyclinic and counts in column 3. Visit 2 was the child's at
    // home and counts in column 11 and, for the age, in 14.
    EXPECT_EQ(number(body(1), 3), 1);
    EXPECT_EQ(number(body(1), 11), 1);
    EXPECT_EQ(number(body(1), 14), 1);
    // Visits 1 and 3 were in the polyclinic, 2 and 4 at home.
    EXPECT_EQ(number(body(4), 3), 2);
    EXPECT_EQ(number(body(4), 11), 2);
    // Column 22 adds up the two places in each row, the total row included, where 2 + 2 gives the
    // period's four visits.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(number(body(k), 22), number(body(k), 3) + number(body(k), 11)) << k;
    EXPECT_EQ(number(body(4), 22), 4);
    EXPECT_TRUE(cell(body(5), 2).isEmpty());
}

TEST_F(VisitRegisterTest, SeveralDoctorsWithNursesKeepOnlyTheNursingSpecialities)
{
    // The first three are the nursing codes, 10 and 80 are physicians', and 60 is neither. With
    // one visit each, a doctor wrongly kept or dropped changes both the rows and the totals.
    const int specialities[] = {57, 94, 127, 10, 60, 80};
    for (int i = 0; i < 6; ++i) {
        doctor(i + 1, QStringLiteral("Сотрудник%1").arg(i + 1), specialities[i]);
        patient(i + 1, QStringLiteral("Пациент"));
        visit(i + 1, i + 1, QDate(2024, 3, 4), {{"DOCTOR", i + 1}, {"WHERE_SERV_KOD", 1}, {"PURPOSE", 1}});
    }
    VisitRegister forms(*dm, book);
    doctors();
    F39Run run = f39();
    run.nurses = true;
    run.speciality = true;
    // The empty list narrows nothing: all six doctors are candidates, and the nurses flag alone
    // reduces them to three.
    ASSERT_TRUE(forms.BuildSeveralDoctors(run, {}));
    EXPECT_EQ(cell(98, 9), QStringLiteral("01.03.2024 - 31.03.2024"));
    QVector<double> shown;
    for (int k = 1; k <= 3; ++k)
        shown << number(body(k), 3);
    // The order of the doctors is not under test, so the codes are sorted before they are
    // compared.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QVector<double>{57, 94, 127}));
    EXPECT_EQ(cell(body(1), 2).right(5), QStringLiteral("А. С."));
    EXPECT_EQ(cell(body(4), 2), QStringLiteral("ВСЕГО:"));
    // One visit for each of the three. The polyclinic count and the sum stand in columns 4 and 23
    // here, against 3 and 22 in the form for one doctor.
    EXPECT_EQ(number(body(4), 4), 3);
    EXPECT_EQ(number(body(4), 23), 3);

    // Built over the previous result in the same book: two rows now, so the total has to move up
    // from row 4 to row 3. Speciality 60 is missing again.
    run.nurses = false;
    ASSERT_TRUE(forms.BuildSeveralDoctors(run, {}));
    shown.clear();
    for (int k = 1; k <= 2; ++k)
        shown << number(body(k), 3);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QVector<double>{10, 80}));
    EXPECT_EQ(cell(body(3), 2), QStringLiteral("ВСЕГО:"));
}

TEST_F(VisitRegisterTest, TheDialogRefusesAMissingDoctorOneDoctorOfThePlusFormAndAReversedPeriod)
{
    doctor(1, QStringLiteral("Врачева"), 10);
    auto none = dialog(QStringLiteral("39/У"), {});
    none->bnExecuteClick();
    // Each call of dialog() sets the picker link anew, so this dialog makes its choice before the
    // next one is built.
    auto plus = dialog(QStringLiteral("39/У+"), {1});
    plus->bbDoctorSelectClick();
    plus->bnExecuteClick();
    // No doctor is picked here either, yet the message is about the dates: the period is checked
    // before the doctors.
    auto reversed = dialog(QStringLiteral("39/У"), {1});
    reversed->DateEhStart->setDate(QDate(2024, 3, 2));
    reversed->DateEhFinish->setDate(QDate(2024, 3, 1));
    reversed->bnExecuteClick();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Не задан врач (список врачей)"),
                                             QStringLiteral("Эта форма для одного врача"),
                                             QStringLiteral("Дата начала больше, чем дата конца")}));
    for (TfmF39 *d : {none.get(), plus.get(), reversed.get()})
        EXPECT_NE(d->result(), QDialog::Accepted);
}

// "Выделить все" of the doctors list writes "Список" into the dialog held
// in fmF39, through the registry.
TEST_F(VisitRegisterTest, TheDoctorsFieldOfTheHeldDialogIsReachable)
{
    RegisterStatForms(registry());
    auto d = dialog(QStringLiteral("39/У"), {});
    const auto field = registry().Link(links::ReportDoctorsField);
    ASSERT_TRUE(field);
    // Without a held dialog the link answers null, so its callers have to test the result.
    EXPECT_EQ(field(), nullptr);
    fmF39 = d.get();
    ASSERT_EQ(field(), d->EditDoctors);
    // fmF39 does not own the dialog, which `d` destroys at the end of the test, so the pointer
    // must be taken back before that.
    fmF39 = nullptr;
}

namespace {

// Adds the books form 007 reads: three bed profiles and two departments, one of them the
// reception, whose stays are left out unless it is asked for by code.
class Form007Test : public VisitRegisterTest
{
protected:
    void SetUp() override
    {
        VisitRegisterTest::SetUp();
        if (HasFatalFailure())
            return;
        const char *profiles[] = {"Терапевтический", "Хирургический", "Детский"};
        for (int i = 0; i < 3; ++i)
            row(QStringLiteral("PROFILK")).set(QStringLiteral("ID"), i + 1).set(QStringLiteral("KOD"), i + 1)
                .set(QStringLiteral("NAME"), QString::fromUtf8(profiles[i])).insert();
        // The departments' IDs and codes differ, 1 with 9 and 2 with 5, so a stay matched by ID
        // instead of code would show.
        row(QStringLiteral("OTDEL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 9)
            .set(QStringLiteral("NAME"), QStringLiteral("Приемное")).insert();
        row(QStringLiteral("OTDEL")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
    }
    void stay(int idh, int idp, int bedType, const QDate &in, const QDate &out, int helpKind = 1, int otdel = 5)
    {
        auto r = row(QStringLiteral("STACIONAR"));
        r.set(QStringLiteral("IDH"), idh).set(QStringLiteral("IDP"), idp).set(QStringLiteral("BED_TYPE"), bedType)
            .set(QStringLiteral("DATE_ENTER"), in).set(QStringLiteral("HELPKIND"), helpKind)
            .set(QStringLiteral("OTDEL"), otdel);
        // Without a valid date the field is left unset, so it is null in the table and the patient
        // counts as still in hospital.
        if (out.isValid())
            r.set(QStringLiteral("DATE_LEAVE_OUT"), out);
        r.insert();
    }
    F007Run f007()
    {
        F007Run r;
        r.lastHeadRow = kHead;
        r.start = QDate(2024, 3, 1);
        r.finish = QDate(2024, 3, 31);
        // Looked up from the inserted rows, so f007() has to be called after they are in. The
        // books are closed again afterwards, as the lookup may have opened some.
        r.receptionDepartment = VisitRegister(*dm, book).ReceptionDepartment();
        reopenBooks();
        return r;
    }
};

// Takes stays that overlap the period, not just those that begin in it: one entered on 20 February
// and still open qualifies. The upper bound is exclusive and the lower inclusive. The text ends
// with a blank, so anything joined on behind it stays a separate word.
const QString kStays = QStringLiteral(
    "select S.*, P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME from STACIONAR S inner join PATIENT P on (P.IDP = S.IDP) "
    "where S.DATE_ENTER < :P_Dat2 and (S.DATE_LEAVE_OUT is null or S.DATE_LEAVE_OUT >= :P_Dat1) "
    "and S.HELPKIND = :P_HelpKind ");

} // namespace

TEST_F(Form007Test, BedProfilesOnAnEmptyBodyCountStaysAndBedDaysAndHideEmptyRows)
{
    patient(1, QStringLiteral("Сидоров"), {{"BIRTHDAY", QDate(1960, 1, 1)}});
    patient(2, QStringLiteral("Малыш"), {{"BIRTHDAY", QDate(2015, 1, 1)}});
    stay(1, 1, 1, QDate(2024, 2, 20), {});                 // 30 bed days
    stay(2, 2, 1, QDate(2024, 3, 10), QDate(2024, 3, 12)); // 2
    stay(3, 1, 2, QDate(2024, 3, 5), QDate(2024, 3, 6));   // 1
    // Left out of every expected number below, because department 9 is the reception.
    stay(4, 1, 3, QDate(2024, 3, 5), QDate(2024, 3, 6), 1, 9);  // the reception's
    book.SetTextRC(kHead, 8, QStringLiteral("8"));
    book.SetTextRC(22, 6, kStays);
    book.SetTextRC(22, 7, kStays);
    // Makes column 7 sum up bed days. Column 6 has the same query without this word and counts
    // stays.
    book.SetTextRC(37, 7, QStringLiteral("bed_days"));
    book.SetTextRC(22, 8, kStays);
    // The birth date field is named once for the sheet, and column 8 gives only the upper age. The
    // lower one is left blank and comes back as "0". In March 2024 patient 2 is 9 years old and
    // patient 1 is 64.
    book.SetTextRC(31, 3, QStringLiteral("P.BIRTHDAY"));
    book.SetTextRC(32, 8, QStringLiteral("17"));  // children: 0 to 17
    VisitRegister(*dm, book).Build007U(f007());
    EXPECT_EQ(cell(21, 2), QStringLiteral("01.03.2024 - 31.03.2024"));
    EXPECT_EQ(cell(body(1), 2), QStringLiteral("ВСЕГО"));
    EXPECT_EQ(cell(body(3), 2), QStringLiteral("Терапевтический"));
    // Column 3 holds the profile's code, and the profiles start on row 3, so profile k stands on
    // row k + 2.
    EXPECT_EQ(number(body(5), 3), 3);
    // Two stays in profile 1 and one in profile 2.
    EXPECT_EQ(number(body(1), 6), 3);
    EXPECT_EQ(number(body(3), 6), 2);
    EXPECT_EQ(number(body(4), 6), 1);
    // Stays 1 and 2 together, 30 + 2.
    EXPECT_EQ(number(body(3), 7), 32);
    EXPECT_EQ(number(body(4), 7), 1);
    EXPECT_EQ(number(body(3), 8), 1);  // the child alone
    EXPECT_EQ(cell(31, 8), QStringLiteral("0"));
    EXPECT_FALSE(book.RowHidden(body(1)));
    EXPECT_TRUE(book.RowHidden(body(2)));
    EXPECT_FALSE(book.RowHidden(body(3)));
    // The reception's stay was the only one in profile 3, so the row has its code but no counts.
    // It is hidden, not removed.
    EXPECT_TRUE(book.RowHidden(body(5)));
}

TEST_F(Form007Test, PatientListsAndADepartmentCodeThatIsNoCode)
{
    // The small initial letter tests that the list capitalises it. The expected "И.П" also has no
    // final point, unlike the names in the passport lists.
    patient(1, QStringLiteral("Иванов"), {{"FIRST_NAME", QStringLiteral("иван")}});
    stay(1, 1, 1, QDate(2024, 3, 10), QDate(2024, 3, 12));
    // The same patient and dates but in the reception: skipped while no department is given, and
    // the one stay to be found when code 9 is typed.
    stay(2, 1, 1, QDate(2024, 3, 10), QDate(2024, 3, 12), 1, 9);
    book.SetTextRC(22, 3, kStays);
    VisitRegister(*dm, book).Build007P(f007());
    EXPECT_EQ(cell(body(1), 3), QStringLiteral("Иванов И.П"));
    EXPECT_TRUE(cell(body(2), 3).isEmpty());

    auto d = dialog(QStringLiteral("007П"), {});
    EXPECT_EQ(d->lbMessage->text(), QStringLiteral("Задайте период"));
    d->DateEhStart->setDate(QDate(2024, 3, 1));
    d->DateEhFinish->setDate(QDate(2024, 3, 31));
    // Wiped so that the empty cell after the refused run shows that nothing was written.
    book.SetTextRC(body(1), 3, QString());
    d->edOtdel->setText(QStringLiteral("5 or 1=1"));
    d->bnExecuteClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(cell(body(1), 3).isEmpty());
    // The same dialog goes on after the refusal. Asked for by its code, the reception is no longer
    // skipped, and its name is written above the table.
    d->edOtdel->setText(QStringLiteral("9"));
    d->bnExecuteClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(cell(21, 3), QStringLiteral("Приемное"));
    EXPECT_EQ(cell(body(1), 3), QStringLiteral("Иванов И.П"));
}
