// The dispanserisation plan over fresh databases: the plan year and age
// rules, the list walks' marks in the database and in the loaded list,
// a row changed by another workstation, and the register-wide statements.
#include "core/InsuredRefreshHost.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/ByHand.h"
#include "patients/PlanningRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <functional>
#include <utility>

namespace {

using platform::db::ClientDataSet;
using Marking = PlanningRoutines::Marking;

// The code the tests set as the current clinic. Patients given 999 belong to another one and serve
// as the counter-example.
constexpr int kClinic = 151;

// Tests add patients first and then call startWithList, so the loaded list contains them. marks()
// afterwards compares what the database and the list hold for a patient.
class PlanningRoutinesTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        // CurrentLpuCode outlives a test. It is saved here and put back in TearDown, so that the
        // clinic set by startWithList does not leak into other tests.
        m_lpu = CurrentLpuCode;
    }
    void TearDown() override
    {
        CurrentLpuCode = m_lpu;
        ConnectedDatamodTest::TearDown();
    }

    // The defaults describe a living man attached to our clinic and not yet planned. The tests
    // fill the fields by position, so changing their order changes the meaning of every list in
    // braces.
    struct Patient
    {
        int idp;
        QDate birthday;
        int clinic = kClinic;
        QDate updated = QDate(2024, 5, 1); // after the last refresh: attached
        int dead = 0;
        // A {} written in a test's list gives an empty gender and not this default; it is used
        // there to reach the later fields.
        QString gender = QStringLiteral("Мужской");
        QVariant category = {};
        QVariant planYear = {};
        QVariant kind = {};
    };
    void addPatient(const Patient &p)
    {
        // The last three values go to IDPF, WORK_CONDITION6 and IS_PREG. Left at their defaults
        // they are stored as null, which the marks then show as a dash.
        row(QStringLiteral("PATIENT"))
            .set(QStringLiteral("IDP"), p.idp)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("План%1").arg(p.idp))
            .set(QStringLiteral("BIRTHDAY"), p.birthday)
            .set(QStringLiteral("MY_HOSPITAL_KOD"), p.clinic)
            .set(QStringLiteral("UPDATE_DATE"), p.updated)
            .set(QStringLiteral("IS_DEAD"), p.dead)
            .set(QStringLiteral("GENDER"), p.gender)
            .set(QStringLiteral("IDPF"), p.category)
            .set(QStringLiteral("WORK_CONDITION6"), p.planYear)
            .set(QStringLiteral("IS_PREG"), p.kind)
            .insert();
    }
    // Starts the module with the last insured refresh on 01.04.2024.
    void startWithList()
    {
        // A patient counts as attached when updated since this date, so 1 May 2024 qualifies and 1
        // March does not. The date is written before start().
        platform::db::testing::byHand(main(), QStringLiteral("update SYSTEM_OPTIONS set LAST_UPDATE_DATE = '2024-04-01'"));
        start();
        ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
        CurrentLpuCode = kClinic;
        // Opened just if starting the module has not done so already.
        if (!list().Active())
            list().Open();
    }
    ClientDataSet &list() { return *dm->cdsPatient; }
    // The marks as stored and as the loaded list shows them, which must agree.
    QString marks(int idp, const QStringList &columns)
    {
        // Column names cannot be bound as parameters, so they are joined into the text; the id is
        // bound.
        const auto stored = db().query(QStringLiteral("select %1 from PATIENT where IDP = ?").arg(columns.join(',')),
                                       {idp});
        QStringList values, shown;
        // Finding the patient moves the list's cursor, so a test that cares about the position has
        // to set it again.
        EXPECT_TRUE(list().Locate(QStringLiteral("IDP"), idp));
        for (int i = 0; i < columns.size(); ++i) {
            // Null becomes a dash to keep it apart from 0: a cleared plan year is "-", a cleared
            // kind is "0". A patient not found in the database would give dashes too.
            const QVariant v = stored.rows.value(0).value(i);
            values << (v.isNull() ? QStringLiteral("-") : v.toString());
            const QVariant s = list().FieldByName(columns[i]).Value();
            shown << (s.isNull() ? QStringLiteral("-") : s.toString());
        }
        // Catches a walk that wrote to the database but left the loaded list behind, or the
        // reverse.
        EXPECT_EQ(values, shown) << "patient " << idp;
        return values.join(' ');
    }
    QString contingentMarks(int idp)
    {
        // Fixes the order in which the strings below are read. "2025 4 0 4 10" is plan year 2025,
        // kind 4, IS_MI 0, birth quarter 4 and birth month 10.
        return marks(idp, {"WORK_CONDITION6", "IS_PREG", "IS_MI", "WORK_CONDITION5", "WORK_CONDITION4"});
    }

private:
    int m_lpu = 0;
};

TEST(PlanningRulesTest, PlanYearQuarterAndAges)
{
    // The plan year turns over on 1 November: 31 October 2024 still belongs to 2024, while 1
    // November and 31 December already belong to 2025.
    EXPECT_EQ(PlanningRoutines::PlanYear(QDate(2024, 10, 31)), 2024);
    EXPECT_EQ(PlanningRoutines::PlanYear(QDate(2024, 11, 1)), 2025);
    EXPECT_EQ(PlanningRoutines::PlanYear(QDate(2024, 12, 31)), 2025);
    EXPECT_EQ(PlanningRoutines::PlanYear(QDate(2025, 1, 1)), 2025);
    // Both sides of a quarter's edge are covered: month 3 is in quarter 1 and 4 in 2, month 9 in 3
    // and 10 in 4. The quarter is returned as text.
    const std::pair<int, const char *> quarters[] = {{1, "1"}, {3, "1"}, {4, "2"}, {9, "3"}, {10, "4"}, {12, "4"}};
    for (const auto &[month, quarter] : quarters)
        EXPECT_EQ(PlanningRoutines::BirthQuarter(month).toStdString(), quarter) << month;
    // Below 40 the accepted ages tested are multiples of three, beginning with 18. From 40 on the
    // step no longer matters: 40, 41 and 77 all count.
    for (int age : {18, 21, 36, 39, 40, 41, 77})
        EXPECT_TRUE(PlanningRoutines::IsDispanserisationAge(age)) << age;
    for (int age : {17, 19, 20, 38})
        EXPECT_FALSE(PlanningRoutines::IsDispanserisationAge(age)) << age;
    // Multiples of three again, but within limits: 21 and 99 count, while 18 and 102 do not
    // although they divide by three.
    for (int age : {21, 24, 99})
        EXPECT_TRUE(PlanningRoutines::IsCheckupAge(age)) << age;
    for (int age : {18, 22, 100, 102})
        EXPECT_FALSE(PlanningRoutines::IsCheckupAge(age)) << age;
}

TEST_F(PlanningRoutinesTest, ContingentMarksAttachedAdultsAndClearsTheOthersTwiceAlike)
{
    const QVariant y = QStringLiteral("2025");
    // The ages noted are those reached during 2025, found from the years alone: patient 4, born on
    // 1 December 1985, counts as 40 for the whole year.
    addPatient({1, QDate(2007, 3, 10)});                 // 18: ДОГВН
    addPatient({2, QDate(2006, 10, 5)});                 // 19: ПМО
    addPatient({3, QDate(1986, 6, 1)});                  // 39
    addPatient({4, QDate(1985, 12, 1)});                 // 40
    // Kind 1 is no plan mark, so clearing the plan must leave it alone, whereas the kind 3 of
    // patients 6 to 8 has to be reset.
    addPatient({5, QDate(2008, 1, 1), kClinic, QDate(2024, 5, 1), 0, {}, {}, {}, 1}); // 17: its pregnancy mark stays
    addPatient({6, QDate(1970, 1, 1), kClinic, QDate(2024, 3, 1), 0, {}, {}, y, 3});  // not confirmed by the refresh
    addPatient({7, QDate(1970, 1, 1), 999, QDate(2024, 5, 1), 0, {}, {}, y, 3});      // another clinic's
    addPatient({8, QDate(1970, 1, 1), kClinic, QDate(2024, 5, 1), 1, {}, {}, y, 3});  // dead
    startWithList();

    // Handlers that must stay quiet during the walk and be back after it.
    int edits = 0;
    // Counts the edits that reach the handler. The walk changes many rows, so a handler left
    // attached would raise this above 0.
    list().BeforeEdit = [&edits](ClientDataSet &) { ++edits; };
    // The second run meets rows that already carry the marks and must give the same counts and
    // marks as the first.
    for (int run = 0; run < 2; ++run) {
        // The walk goes through the whole list, so the position is noted here and must be the same
        // afterwards.
        list().Locate(QStringLiteral("IDP"), 3);
        const int recNo = list().RecNo();
        const auto result = PlanningRoutines(*dm).MarkPatientList(Marking::Contingent, 2025);
        ASSERT_TRUE(result.ok);
        // The three are patients 1, 3 and 4, aged 18, 39 and 40; the one is patient 2, aged 19.
        // Patient 5 is 17 and in neither list.
        EXPECT_EQ(result.message.toStdString(), "В списке ДОГВН 3 пациентов, в списке ПМО 1 пациентов");
        EXPECT_EQ(list().RecNo(), recNo);
        EXPECT_EQ(edits, 0);
        ASSERT_TRUE(list().BeforeEdit);
        // No edits may be left waiting in the list, since the changes are already stored.
        EXPECT_EQ(list().ChangeCount(), 0);

        // Kind 3 goes with the first list of the message and kind 4 with the second. Born in
        // March, patient 1 gets quarter 1 and month 3; patient 4, born in December, gets quarter 4
        // and month 12.
        EXPECT_EQ(contingentMarks(1).toStdString(), "2025 3 2 1 3");
        EXPECT_EQ(contingentMarks(2).toStdString(), "2025 4 0 4 10");
        EXPECT_EQ(contingentMarks(3).toStdString(), "2025 3 2 2 6");
        EXPECT_EQ(contingentMarks(4).toStdString(), "2025 3 2 4 12");
        EXPECT_EQ(contingentMarks(5).toStdString(), "- 1 0 - -");
        // Clearing is not uniform: year, quarter and month become null, while the kind becomes 0.
        for (int idp : {6, 7, 8})
            EXPECT_EQ(contingentMarks(idp).toStdString(), "- 0 0 - -") << idp;
    }
}

TEST_F(PlanningRoutinesTest, ARowChangedElsewhereStopsTheWalkAndNothingStays)
{
    // Both patients are over 40 in 2025, so the walk has something to write for each, and the
    // first one's marks must be undone when the second fails.
    addPatient({1, QDate(1980, 2, 2)});
    addPatient({2, QDate(1981, 2, 2)});
    startWithList();
    // Another workstation plans patient 2 after the list was read.
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set WORK_CONDITION6 = '2030' where IDP = 2"));
    const auto result = PlanningRoutines(*dm).MarkPatientList(Marking::Contingent, 2025);
    EXPECT_FALSE(result.ok);
    // The routine shows no box: its text goes to the window.
    EXPECT_TRUE(messages.records().empty());
    // The text begins with what failed, and the reason, that the row was changed, follows in the
    // same message.
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Ошибка при сохранении данных пациентов в БД")));
    EXPECT_TRUE(result.error.contains(QString::fromUtf8(platform::db::kRowChangedText)))
        << result.error.toStdString();
    // All or nothing: patient 1 has no marks in either place. The kind is null and not 0, so the
    // row is as it was added and not one that was cleared.
    EXPECT_EQ(contingentMarks(1).toStdString(), "- - 0 - -");
    // Read straight from the database, because marks() would demand that the list agree and the
    // list was read before the other desk's change.
    EXPECT_EQ(db().scalar(QStringLiteral("select WORK_CONDITION6 from PATIENT where IDP = 2")).toString(),
              QStringLiteral("2030"));
    EXPECT_EQ(list().ChangeCount(), 0);
}

// The three markings run one after another on the same patients, so each sees what the earlier
// ones wrote.
TEST_F(PlanningRoutinesTest, VeteranStoolAndMammographyLists)
{
    const QVariant y = QStringLiteral("2025");
    const QString woman = QStringLiteral("Женский");
    addPatient({1, QDate(1925, 5, 5), kClinic, QDate(2024, 5, 1), 0, {}, 7});          // a veteran
    addPatient({2, QDate(1930, 5, 5), kClinic, QDate(2024, 5, 1), 0, {}, 8, y, 3});    // already planned
    addPatient({3, QDate(1930, 5, 5), 999, QDate(2024, 5, 1), 0, {}, 33, y, 3});       // another clinic's
    addPatient({4, QDate(1930, 5, 5), kClinic, QDate(2024, 5, 1), 0, {}, 9});          // no veteran
    addPatient({5, QDate(1974, 8, 8), kClinic, QDate(2024, 5, 1), 0, woman});           // 51
    addPatient({6, QDate(1975, 8, 8), kClinic, QDate(2024, 5, 1), 0, woman});           // 50
    addPatient({7, QDate(1973, 8, 8), kClinic, QDate(2024, 5, 1), 0, {}, {}, y, 3});    // 52, planned
    startWithList();

    auto result = PlanningRoutines(*dm).MarkPatientList(Marking::Veterans, 2025);
    // Patient 2 is a veteran too but was already planned for 2025, so the count is 1, though the
    // missing quarter and month are still filled in for that row.
    EXPECT_EQ(result.message.toStdString(), "В список ДОГВН включено 1 ветеранов");
    EXPECT_EQ(contingentMarks(1).toStdString(), "2025 3 2 2 5");
    EXPECT_EQ(contingentMarks(2).toStdString(), "2025 3 2 2 5");
    // The existing plan of the other clinic's patient is cleared, while patient 4, who had none,
    // keeps a null kind.
    EXPECT_EQ(contingentMarks(3).toStdString(), "- 0 0 - -");
    EXPECT_EQ(contingentMarks(4).toStdString(), "- - 0 - -");

    // This list keeps its plan year in USER_MD, apart from WORK_CONDITION6, and marks itself with
    // 1 in IS_MI.
    const QStringList stool{"USER_MD", "IS_PREG", "IS_MI", "WORK_CONDITION5"};
    result = PlanningRoutines(*dm).MarkPatientList(Marking::StoolTest, 2025);
    EXPECT_EQ(result.message.toStdString(), "В список на анализ кала включено 1 пациентов");
    // Born in August 1974, patient 5 is 51 in 2025 and gets quarter 3. Patient 6 is a year
    // younger, at 50, and stays unmarked.
    EXPECT_EQ(marks(5, stool).toStdString(), "2025 3 1 3");
    EXPECT_EQ(marks(6, stool).toStdString(), "- - 0 -");

    // Here the plan year is in ID_LIC, and the quarter is not among the marks compared.
    const QStringList mammography{"ID_LIC", "IS_PREG", "IS_MI"};
    result = PlanningRoutines(*dm).MarkPatientList(Marking::Mammography, 2025);
    EXPECT_EQ(result.message.toStdString(), "В список на маммографию включено 1 пациентов");
    // The woman of 50, passed over by the previous list, is the one included in this one.
    EXPECT_EQ(marks(6, mammography).toStdString(), "2025 3 1");
    EXPECT_EQ(marks(7, mammography).toStdString(), "- 3 0"); // planned this year, a man anyway
}

TEST_F(PlanningRoutinesTest, CurrentExaminationsGroupsAndBirthYears)
{
    addPatient({1, QDate(2004, 1, 1)});                 // 21 in 2025
    addPatient({2, QDate(2005, 1, 1)});                 // 20
    addPatient({3, QDate(2004, 1, 1), 999});            // another clinic's
    // Inserts a card with its begin and end dates, stage, kind and year. Cards may be added after
    // the list is loaded, since the plan routines read them from the database.
    const auto card = [this](int id, int idp, const QDate &begin, const QDate &end, int stage, int kind, int year) {
        row(QStringLiteral("PAT_KARTA_DD"))
            .set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("DAT_B_DD"), begin).set(QStringLiteral("DAT_E_DD"), end)
            .set(QStringLiteral("DD_STAGE"), stage).set(QStringLiteral("DD_TYPE"), kind)
            .set(QStringLiteral("YEAR_D"), year).insert();
    };
    // Without an end date the record is open; giving one closes it.
    const auto open = [this](int id, int idp, const char *mkb, const QVariant &end = {}) {
        row(QStringLiteral("DISPENSARY"))
            .set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("MKB"), QString::fromLatin1(mkb)).set(QStringLiteral("DATE_END"), end).insert();
    };
    // The cards are dated relative to the current year, so the test does not age.
    const int year = QDate::currentDate().year();
    card(1, 1, QDate(year - 1, 3, 1), QDate(year - 1, 3, 20), 1, 4, year - 1);
    // Patient 1 has two open codes that lead to different groups, and patient 2 one code just past
    // a range and one closed record, so the order of steps and the limits both show.
    open(1, 1, "I11.9");
    open(2, 1, "E11.9");
    open(3, 2, "I14.1");
    open(4, 3, "J44.0");
    open(5, 2, "I48", QDate(2020, 1, 1));
    startWithList();

    // The previous year's card.
    const auto exam = PlanningRoutines(*dm).ReadPreviousExam(1, year);
    // The checks below look inside the result, so an empty one has to end the test here.
    ASSERT_TRUE(exam);
    EXPECT_EQ(exam->begin, QDate(year - 1, 3, 1));
    EXPECT_EQ(exam->kind.toStdString(), "Профосмотр");
    // The routine looks at the year before the one given. Asked for next year it looks for a card
    // of this year, and patient 1 has none.
    EXPECT_FALSE(PlanningRoutines(*dm).ReadPreviousExam(1, year + 1));

    // No closed card this year: nothing to write.
    int cards = -1;
    EXPECT_TRUE(PlanningRoutines(*dm).ApplyCurrentExaminations(year, &cards));
    EXPECT_EQ(cards, 0);
    card(2, 2, QDate(year, 2, 1), QDate(year, 2, 15), 2, 3, year);
    EXPECT_TRUE(PlanningRoutines(*dm).ApplyCurrentExaminations(year, &cards));
    EXPECT_EQ(cards, 1);
    // The card's stage goes to WORK_CONDITION3, its begin date to DATE_MD and its end date to
    // DATE_PREG.
    const auto stored = db().query(QStringLiteral("select WORK_CONDITION3, DATE_MD, DATE_PREG from PATIENT where IDP = 2"));
    EXPECT_EQ(stored.rows[0][0].toString(), QStringLiteral("2"));
    EXPECT_EQ(stored.rows[0][1].toDate(), QDate(year, 2, 1));
    EXPECT_EQ(stored.rows[0][2].toDate(), QDate(year, 2, 15));

    ClientDataSet select;
    ASSERT_TRUE(PlanningRoutines(*dm).SetDispensaryGroups(select));
    // A null group reads as 0 too, so 0 here means that no group was given.
    const auto group = [this](int idp) {
        return db().scalar(QStringLiteral("select IS_RKV from PATIENT where IDP = ?"), {idp}).toInt();
    };
    EXPECT_EQ(group(1), 3); // I11.9 then E11.9: the later step wins
    EXPECT_EQ(group(2), 0); // I14.1 sorts after I14; the I48 record is closed
    // Patient 3 belongs to another clinic and still gets a group: unlike the planning below, this
    // statement does not look at the clinic.
    EXPECT_EQ(group(3), 4);

    ASSERT_TRUE(PlanningRoutines(*dm).MarkContingentByBirthYears(2025));
    const auto planned = [this](int idp) {
        return db().scalar(QStringLiteral("select WORK_CONDITION6 from PATIENT where IDP = ?"), {idp}).toString();
    };
    // Patient 1 turns 21 in 2025 and is planned. Patient 2, at 20, is not, and patient 3 has the
    // right age but another clinic.
    EXPECT_EQ(planned(1), QStringLiteral("2025"));
    EXPECT_EQ(planned(2), QString());
    EXPECT_EQ(planned(3), QString());
}

// The bar is shown once the run has read the cards: another desk saves
// patient 2's plan panel just then. The run writes the other patients,
// keeps what that desk saved and says so.
TEST_F(PlanningRoutinesTest, CurrentExaminationsKeepAPlanPanelSavedOnAnotherDeskMeanwhile)
{
    // A progress display that shows nothing. Its one active method gives the test a moment between
    // the reading of the cards and the writing of the patients.
    struct OtherDeskAtTheBar : InsuredRefreshHost
    {
        std::function<void()> atShow;
        void ShowFilterOff() override {}
        void ShowPatientCount(int) override {}
        void ShowProgress(int) override
        {
            // The function is taken out of the member before it is called, so the other desk saves
            // once even if the bar is shown again.
            if (atShow)
                std::exchange(atShow, {})();
        }
        void StepProgress() override {}
        void FinishProgress() override {}
        void HideProgress() override {}
        void ShowRecordNumber(int) override {}
    } host;
    const int year = QDate::currentDate().year();
    for (int idp : {1, 2, 3}) {
        // Three patients alike, each with a closed card of this year, so that just the other
        // desk's save sets patient 2 apart.
        addPatient({idp, QDate(1980, 1, 1)});
        row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), idp).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("DAT_B_DD"), QDate(year, 1, 10)).set(QStringLiteral("DAT_E_DD"), QDate(year, 1, 20))
            .set(QStringLiteral("DD_STAGE"), 1).set(QStringLiteral("DD_TYPE"), 3).set(QStringLiteral("YEAR_D"), year)
            .insert();
    }
    startWithList();
    host.atShow = [this] {
        // A connection of its own, so the change comes from outside the module's connection and is
        // in the database before the run writes.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        // Touches two columns the run also wants to write, with values no card here would give, so
        // it is plain afterwards whose values were kept.
        platform::db::testing::byHand(other, QStringLiteral("update PATIENT set WORK_CONDITION3 = '2', DATE_PREG = '2020-02-02' where IDP = 2"));
        other.disconnect();
    };
    int cards = 0;
    const auto done = PlanningRoutines(*dm).ApplyCurrentExaminations(year, &cards, &host);
    // A row changed elsewhere is no failure here: the run passes over it and succeeds, whereas
    // MarkPatientList stops and takes everything back.
    ASSERT_TRUE(done) << done.error.toStdString();
    // All three cards are counted, including the one whose patient was not written;
    // changedElsewhere gives the number passed over.
    EXPECT_EQ(cards, 3);
    EXPECT_EQ(done.changedElsewhere, 1);
    EXPECT_EQ(done.message, QStringLiteral("Выполнено!\nИзменены другим пользователем и не записаны: 1"));
    const auto stored = [this](int idp) {
        const auto r = db().query(QStringLiteral("select WORK_CONDITION3, DATE_PREG from PATIENT where IDP = ?"), {idp});
        return r.rows[0][0].toString() + QLatin1Char(' ') + r.rows[0][1].toDate().toString(Qt::ISODate);
    };
    // The form is stage, a space and the end date: "1", then 20 January of this year in ISO order.
    const QString written = QStringLiteral("1 %1-01-20").arg(year);
    EXPECT_EQ(stored(1), written);
    // Both columns keep the other desk's values; the row is not half written. Patient 3, who comes
    // after it, is still done.
    EXPECT_EQ(stored(2), QStringLiteral("2 2020-02-02"));
    EXPECT_EQ(stored(3), written);
}

} // namespace
