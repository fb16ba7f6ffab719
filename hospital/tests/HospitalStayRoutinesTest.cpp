// The stay's checks and writes over a connected data module: the new stay's
// defaults, the save's refusals and questions, the transfer continuation,
// the patient's marks, one transaction for the save, cancel and delete.
#include "hospital/tests/StayFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/DomainRows.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/ui/Messages.h"

#include <QTime>

using namespace hospital;
using namespace hospital::testing;
using platform::ui::MessageButton;

namespace {

// Runs CheckStay with scripted answers and keeps its last refusal, so a test can compare what the
// user was asked and told as one list.
class StayRoutinesTest : public StayTest
{
protected:
    // The save's questions go to the scripted messages, as the card puts them.
    std::optional<StayRefusal> check(StayEditState state = StayAdding)
    {
        // The flag sets the default button and nothing else; an answer other than Yes counts as
        // no.
        const StayQuestion ask = [](const QString &question, bool yesByDefault) {
            return platform::ui::askYesNo(question, platform::ui::kConfirmCaption,
                                          yesByDefault ? MessageButton::Yes : MessageButton::No)
                == MessageButton::Yes;
        };
        refused = routines().CheckStay(state, ask);
        return refused;
    }
    // What the user is told: the questions asked, then the refusal the card
    // says (the routine shows no box of its own).
    QStringList said() const
    {
        QStringList t = messages.texts();
        // A refusal can carry no text: after a No to a question there is nothing more to say, and
        // the list ends with the question itself.
        if (refused && !refused->message.isEmpty())
            t << refused->message;
        return t;
    }
    // With nothing said it gives an empty string, which equals the empty message the tables use
    // for an accepted stay.
    QString lastText() const
    {
        const QStringList t = said();
        return t.isEmpty() ? QString() : t.last();
    }
    std::optional<StayRefusal> refused;
};

TEST_F(StayRoutinesTest, HistoryNumberIsOneMoreThanTheLargestNumber)
{
    struct Case { QStringList stored; QString proposed; };
    // Numbers compare by value, not as text: with 99 and 100 stored the next is 101. A number with
    // a letter is passed over, so 7 and 12а give 8, not 13. With no stay stored there is no
    // proposal.
    const Case cases[] = {{{}, QString()},
                          {{QStringLiteral("41")}, QStringLiteral("42")},
                          {{QStringLiteral("99"), QStringLiteral("100")}, QStringLiteral("101")},
                          {{QStringLiteral("7"), QStringLiteral("12а")}, QStringLiteral("8")}};
    addPatient(1);
    openPatient(1);
    for (const Case &c : cases) {
        // Each case starts from an empty table. The stays go in after openPatient(), so the
        // proposal cannot rest on the rows loaded by it.
        platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("delete from STACIONAR"));
        int idh = 100;
        for (const QString &number : c.stored)
            addStay(++idh, 1, d(1, 1, 2024), {},
                    [&](RowBuilder &r) { r.set(QStringLiteral("HISTORY_NUM"), number); });
        EXPECT_EQ(routines().ProposeHistoryNumber(), c.proposed) << c.stored.join(',').toStdString();
    }
}

TEST_F(StayRoutinesTest, NewStayTakesFlagsPolicyInitialValuesAndPeriod)
{
    addPatient(1, 0, [](RowBuilder &r) {
        r.set(QStringLiteral("COMPANY_KOD"), 12)
            .set(QStringLiteral("POLICY_SERIA"), QStringLiteral("АБ"))
            .set(QStringLiteral("POLICY_NUM"), QStringLiteral("123456"))
            .set(QStringLiteral("VPOLICY"), QStringLiteral("Новый ОМС"))
            .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 2, 3));
    });
    openPatient(1);
    platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("update INITIAL set STAC_OTDEL = 5, STAC_HELP_TYPE = 2, "
                                              "STAC_PROFILK = 7, VRACH = 3, MKB_ST = 'I10' where USER_ID = ?"),
                               {CurrentUser.ID});
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    // The update went straight to the database, while an open client data set keeps the rows it
    // has loaded. Without reopening, the old initial values would still be seen.
    initial->Close();
    initial->Open();
    // Month and two-digit year, here August 2024; the new stay takes it as its PERIOD_R.
    SettlementPeriod = QStringLiteral("0824");

    routines().AppendStay();
    for (const char *flag : {"EXTR", "TRANSP", "PFIRST", "NEOTL", "OBSL", "KOIKAMAM", "INDPOST", "OUT", "LACK",
                             "WRONG", "UNLIKE"})
        EXPECT_EQ(get(flag), QVariant(0)) << flag;
    EXPECT_EQ(get("KSG").toString(), QStringLiteral("0"));
    EXPECT_TRUE(get("BED_DAYS").isNull());
    EXPECT_EQ(get("SMO").toInt(), 12);
    EXPECT_EQ(get("POLSER").toString(), QStringLiteral("АБ"));
    EXPECT_EQ(get("POLNUM").toString(), QStringLiteral("123456"));
    EXPECT_EQ(get("CARESEX").toString(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(get("DATE_POL").toDate(), QDate(2020, 2, 3));
    EXPECT_EQ(get("OTDEL").toInt(), 5);
    EXPECT_EQ(get("HELPKIND").toInt(), 2);
    EXPECT_EQ(get("BED_TYPE").toInt(), 7);
    EXPECT_EQ(get("DOCTOR").toInt(), 3);
    EXPECT_EQ(get("MKB_MAIN").toString(), QStringLiteral("I10"));
    EXPECT_EQ(get("PERIOD_R").toString(), QStringLiteral("0824"));
    // The key exists before the first save, and operations entered before that save refer to the
    // stay by it.
    EXPECT_FALSE(get("IDH").isNull());
}

TEST_F(StayRoutinesTest, ReferralComesFromTheLastReferringVisitOnlyWhileReferred)
{
    struct Case { int isStac; bool referred; };
    // Both patients get the same visits and diagnoses. Only IS_STAC differs, so it alone decides
    // whether the referral is copied.
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        const int idp = c.isStac;
        addPatient(idp, c.isStac);
        core::testing::VisitRow(rows(), idp * 10 + 1, idp)
            .handle(1)
            .date(d(1, 2, 2024))
            .set(QStringLiteral("RESULT"), 12)
            .set(QStringLiteral("NAPR_NUM"), QStringLiteral("77"))
            .insert();
        // This later visit has another result and no referral number, so simply taking the last
        // visit would lose number 77.
        core::testing::VisitRow(rows(), idp * 10 + 2, idp).handle(2).date(d(5, 2, 2024)).set(QStringLiteral("RESULT"), 1).insert();
        // The main diagnosis has the higher key of the two, so picking the first row by key would
        // give I10.
        core::testing::DiagnosisRow(rows(), idp * 100 + 1, idp * 10 + 1, idp, QStringLiteral("I10")).mainInVisit(0).insert();
        core::testing::DiagnosisRow(rows(), idp * 100 + 2, idp * 10 + 1, idp, QStringLiteral("K35.8")).mainInVisit(1).insert();
        openPatient(idp);
        dm->ReopenVisits(idp, QString());
        routines().AppendStay();
        if (c.referred) {
            EXPECT_EQ(get("DATE_DIRECT").toDate(), d(1, 2, 2024));
            EXPECT_EQ(get("DIRECT_NUMBER").toString(), QStringLiteral("77"));
            EXPECT_EQ(get("MKB_DIRECT").toString(), QStringLiteral("K35.8"));
        } else {
            EXPECT_TRUE(get("DATE_DIRECT").isNull());
            EXPECT_TRUE(get("DIRECT_NUMBER").isNull());
            EXPECT_TRUE(get("MKB_DIRECT").isNull());
        }
        stays().Cancel();
    }
}

TEST_F(StayRoutinesTest, SettlementPeriodOfASeptember2024Discharge)
{
    struct Case { QString typed; std::optional<MessageButton> answer; QString message; QString period; };
    const QString month = QStringLiteral("Некорректное значение месяца в расчетном периоде");
    const QString year = QStringLiteral("Некорректное значение года в расчетном периоде");
    const QString question = QStringLiteral("Расчетный период не соответствует дате выписки.\r\rДелать соответствие?");
    // For a 2024 discharge the years 22 and 25 get as far as the question, while 21 and 26 are
    // refused. "09" has a valid month but no year. Yes rewrites 0922 to 0924, No keeps 0925, and
    // an empty period is filled with 0924 without asking.
    const Case cases[] = {{QStringLiteral("1324"), {}, month, {}},
                          {QStringLiteral("0921"), {}, year, {}},
                          {QStringLiteral("0926"), {}, year, {}},
                          {QStringLiteral("09"), {}, year, {}},
                          {QStringLiteral("0922"), MessageButton::Yes, question, QStringLiteral("0924")},
                          {QStringLiteral("0925"), MessageButton::No, question, QStringLiteral("0925")},
                          {QStringLiteral("0924"), {}, {}, QStringLiteral("0924")},
                          {QString(), {}, {}, QStringLiteral("0924")}};
    addPatient(1);
    openPatient(1);
    for (const Case &c : cases) {
        messages.clear();
        newStay(d(1, 9, 2024), d(15, 9, 2024));
        set("PERIOD_R", c.typed);
        if (c.answer)
            messages.queueAnswer(*c.answer);
        const auto refusal = check();
        const std::string label = c.typed.toStdString();
        EXPECT_EQ(lastText(), c.message) << label;
        // The shared period follows the discharge date whatever was typed or answered, even when
        // the stay is refused.
        EXPECT_EQ(SettlementPeriod, QStringLiteral("0924")) << label;
        if (c.period.isEmpty()) {
            ASSERT_TRUE(refusal) << label;
            EXPECT_EQ(refusal->focus, QStringLiteral("edPeriod_R"));
            EXPECT_EQ(refusal->page, StayPage::Discharge);
        } else {
            EXPECT_FALSE(refusal) << label;
            EXPECT_EQ(get("PERIOD_R").toString(), c.period) << label;
        }
        stays().Cancel();
    }
}

TEST_F(StayRoutinesTest, TemperatureAndPressureLimits)
{
    struct Case { QVariant temp, ads, add; QString message; };
    const QString temp = QStringLiteral("Нереальная температура!");
    // Both temperature limits are inclusive: 35 and 42 pass, 34.9 and 42.1 do not. An ADD of 301
    // is also above the ADS of 120, but gets the limit message. An ADS of 0 gets the comparison
    // message, not the one that 29 gets.
    const Case cases[] = {{{}, {}, {}, {}},
                          {35, 120, 80, {}},
                          {42, 120, 80, {}},
                          {34.9, 120, 80, temp},
                          {42.1, 120, 80, temp},
                          {36.6, 29, 20, QStringLiteral("Нереальное АДС!")},
                          {36.6, 120, 301, QStringLiteral("Нереальное АДД!")},
                          {36.6, 0, 80, QStringLiteral("АДД больше АДС?")}};
    addPatient(1);
    openPatient(1);
    for (const Case &c : cases) {
        messages.clear();
        newStay(d(1, 3, 2024));
        set("TEMP", c.temp);
        set("ADS", c.ads);
        set("ADD", c.add);
        const auto refusal = check();
        EXPECT_TRUE(messages.texts().isEmpty()) << "the card says it, not the routine";
        EXPECT_EQ(lastText(), c.message) << c.temp.toString().toStdString();
        EXPECT_EQ(bool(refusal), !c.message.isEmpty());
        // An empty temperature is accepted, although read as a number it is 0 and far below the
        // limit of 35.
        if (c.temp.isNull())
            EXPECT_EQ(get("TEMP").toDouble(), 0.0);
        stays().Cancel();
    }
}

TEST_F(StayRoutinesTest, OverlapWithAStoredStay)
{
    struct Case { QDate enter, leave; std::vector<MessageButton> answers; QStringList texts; bool refused; };
    const QString sameDay = QStringLiteral("Уже есть госпитализация с такой датой поступления! Добавить еще одну?");
    const QString overlap = QStringLiteral("Найдено перекрытие дат разных госпитализаций! Разрешить перекрытие?");
    // The stored stay runs from 1 to 10 March. An entry on the 5th with no discharge lies inside
    // it and is refused outright, while an entry on the 10th, its discharge day, is allowed. An
    // equal entry date asks first; with a discharge date as well, the overlap is a second
    // question. 8 to 12 March asks about the overlap alone, and 11 to 12 March asks nothing.
    const Case cases[] = {
        {d(5, 3, 2024), {}, {},
         {QStringLiteral("В БД найдена госпитализация в период другой госпитализации\r\rc 01.03.2024 по 10.03.2024")},
         true},
        {d(10, 3, 2024), {}, {}, {}, false},
        {d(1, 3, 2024), {}, {MessageButton::No}, {sameDay}, true},
        {d(1, 3, 2024), d(5, 3, 2024), {MessageButton::Yes, MessageButton::No}, {sameDay, overlap}, true},
        {d(8, 3, 2024), d(12, 3, 2024), {MessageButton::Yes}, {overlap}, false},
        {d(11, 3, 2024), d(12, 3, 2024), {}, {}, false}};
    addPatient(1);
    addStay(1, 1, d(1, 3, 2024), d(10, 3, 2024));
    openPatient(1);
    for (const Case &c : cases) {
        messages.clear();
        newStay(c.enter, c.leave);
        set("HISTORY_NUM", QStringLiteral("9001"));
        for (MessageButton b : c.answers)
            messages.queueAnswer(b);
        const auto refusal = check();
        const std::string label = c.enter.toString().toStdString();
        // The whole list is compared, so an extra question fails the case just as a missing one
        // does.
        EXPECT_EQ(said(), c.texts) << label;
        EXPECT_EQ(bool(refusal), c.refused) << label;
        stays().Cancel();
    }
}

TEST_F(StayRoutinesTest, TraumaNeedsAnExternalCauseFromV01ToY99)
{
    struct Case { QString cause; QString message; };
    // A lone dot counts as an empty code. Z99 sorts past Y99 and falls outside the range, and W19
    // lies inside it.
    const Case cases[] = {{QString(), QStringLiteral("Не задана внешняя причина травмы!")},
                          {QStringLiteral("."), QStringLiteral("Не задана внешняя причина травмы!")},
                          {QStringLiteral("Z99"), QStringLiteral("Должен быть код в интервале V01-Y99!")},
                          {QStringLiteral("W19"), QString()}};
    addPatient(1);
    openPatient(1);
    for (const Case &c : cases) {
        messages.clear();
        newStay(d(1, 3, 2024), d(5, 3, 2024));
        set("MKB_MAIN", QStringLiteral("S72.0"));
        set("TRAUMA_KOD", 2);
        set("MKB_ACC3", c.cause);
        const auto refusal = check();
        EXPECT_EQ(lastText(), c.message) << c.cause.toStdString();
        // The cause is stored in MKB_ACC3, but the control to focus is edMKB_Accompany5; the two
        // numbers do not match.
        if (refusal)
            EXPECT_EQ(refusal->focus, QStringLiteral("edMKB_Accompany5"));
        EXPECT_EQ(bool(refusal), !c.message.isEmpty());
        stays().Cancel();
    }
}

TEST_F(StayRoutinesTest, TransferContinuesInANewRowOnce)
{
    addPatient(1);
    openPatient(1);
    newStay(d(1, 3, 2024), d(5, 3, 2024));
    set("RESULT", 19);
    set("OTDLIST", QStringLiteral("3"));
    set("MKB_MAIN", QStringLiteral("I21.0."));
    // Result 19 needs a target in LPU_TRANSFER. The refusal comes at the check, before anything is
    // written, so the table is still empty.
    ASSERT_TRUE(check());
    EXPECT_EQ(lastText(), QStringLiteral("Не задан код отделения, в которое переводим!"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 0);

    set("LPU_TRANSFER", 12);
    const int first = get("IDH").toInt();
    ASSERT_FALSE(check());
    ASSERT_TRUE(routines().WriteStay(StayAdding));
    // One WriteStay call has stored both rows. The continuation points back to the stay it came
    // from through PEREVOD, which is how it is found here.
    const auto rowsOf = dm->SQLConnection1.query(
        QStringLiteral("select IDH, HISTORY_NUM, DATE_ENTER, TIME_ENTER, OTDEL, OTDFROM, OTDLIST, PEREVOD, "
                       "MKB_MAIN, DATE_FIRST, IDP from STACIONAR where PEREVOD = ?"),
        {first});
    ASSERT_EQ(rowsOf.rows.size(), 1);
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("HISTORY_NUM")).toString(), QStringLiteral("501"));
    // The continuation begins on the discharge day of the first stay, with its time left empty.
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("DATE_ENTER")).toDate(), d(5, 3, 2024));
    EXPECT_TRUE(rowsOf.value(0, QStringLiteral("TIME_ENTER")).isNull());
    // The target 12 becomes the department, and the old department 5 goes to OTDFROM and to the
    // end of the list, so "3" becomes "3,5".
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("OTDEL")).toInt(), 12);
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("OTDFROM")).toInt(), 5);
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("OTDLIST")).toString(), QStringLiteral("3,5"));
    // The trailing dot of "I21.0." is cut on the way.
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("MKB_MAIN")).toString(), QStringLiteral("I21.0"));
    // The start of the whole chain, 1 March, not the entry date of this row.
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("DATE_FIRST")).toDate(), d(1, 3, 2024));
    EXPECT_EQ(rowsOf.value(0, QStringLiteral("IDP")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("select MKB_ENTER from STACIONAR where IDH = ?"), {first}).toString(),
              QStringLiteral("J18"));
    // Writing the continuation must leave the data set on the stay being saved, since the edit
    // below works on the current row.
    EXPECT_EQ(get("IDH").toInt(), first);

    // Saving the transferred stay again finds its continuation.
    stays().Edit();
    set("REAN", 2);
    ASSERT_TRUE(routines().WriteStay(StayEditing));
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 2);
}

TEST_F(StayRoutinesTest, DeathMarksThePatient)
{
    addPatient(1);
    openPatient(1);
    newStay(d(1, 3, 2024), d(5, 3, 2024));
    set("RESULT", 5);
    set("MKB_MAIN", QStringLiteral("I21.0"));
    // The check is not run here, so the patient's marks come from the write itself.
    ASSERT_TRUE(routines().WriteStay(StayAdding));
    EXPECT_EQ(stored(QStringLiteral("select IS_DEAD from PATIENT where IDP = 1")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("select DATE_DELETE from PATIENT where IDP = 1")).toDate(), d(5, 3, 2024));
    EXPECT_EQ(stored(QStringLiteral("select WORK_CONDITION5 from PATIENT where IDP = 1")).toString(),
              QStringLiteral("I21.0"));
    // A discharged stay gives 3 in the next test too; a death sets no separate value in this
    // column.
    EXPECT_EQ(stored(QStringLiteral("select IS_STAC from PATIENT where IDP = 1")).toInt(), 3);
}

TEST_F(StayRoutinesTest, HospitalFlagFollowsTheNewestStay)
{
    // Dates count back from the current day, so the stays are equally recent whenever the test
    // runs.
    const QDate today = QDate::currentDate();
    struct Case { bool older; bool editNewest; bool discharged; int flag; };
    // The flag is 2 while the newest stay is open and 3 once it has a discharge date. In the third
    // case the older stay was closed 50 days ago, yet the open one from 3 days ago decides, so the
    // flag is 2.
    const Case cases[] = {{false, false, false, 2}, {false, false, true, 3}, {true, true, false, 2}};
    int idp = 0;
    for (const Case &c : cases) {
        ++idp;
        addPatient(idp);
        if (c.older)
            addStay(idp * 10 + 1, idp, today.addDays(-60), today.addDays(-50));
        if (c.editNewest)
            addStay(idp * 10 + 2, idp, today.addDays(-3), {}, [](RowBuilder &r) {
                r.set(QStringLiteral("HISTORY_NUM"), QStringLiteral("77"))
                    .set(QStringLiteral("TIME_ENTER"), QTime(9, 0))
                    .set(QStringLiteral("HELPKIND"), 1)
                    .set(QStringLiteral("VIDFIN"), 1)
                    .set(QStringLiteral("MKB_ENTER"), QStringLiteral("J18"))
                    .set(QStringLiteral("BED_TYPE"), 3)
                    .set(QStringLiteral("OTDEL"), 5);
            });
        openPatient(idp);
        if (c.editNewest) {
            // The older stay is in the table as well, so the cursor must be put on the newest one
            // before editing.
            ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), idp * 10 + 2));
            stays().Edit();
            set("PALATA", QStringLiteral("12"));
            ASSERT_FALSE(check(StayEditing));
            ASSERT_TRUE(routines().WriteStay(StayEditing));
        } else {
            newStay(today, c.discharged ? today : QDate());
            set("HISTORY_NUM", QString::number(600 + idp));
            ASSERT_FALSE(check());
            ASSERT_TRUE(routines().WriteStay(StayAdding));
        }
        EXPECT_EQ(stored(QStringLiteral("select IS_STAC from PATIENT where IDP = ?"), {idp}).toInt(), c.flag)
            << idp;
    }
}

// Two desks on one stay: the long texts are compared like its plain
// columns, so the second desk's save is refused, not written over the
// first desk's text, and what it typed stays in the card.
TEST_F(StayRoutinesTest, AStayTextAnotherDeskChangedIsNotWrittenOver)
{
    struct Case {
        const char *column;
        const char *otherDesk;
    };
    // The cases cover both long texts, a text the other desk emptied, and a plain column, which
    // must behave the same way.
    const Case cases[] = {
        {"EXPERT_OPINION", "update STACIONAR set EXPERT_OPINION = 'Заключение второго врача' where IDH = ?"},
        {"SPECIAL_MARKS", "update STACIONAR set SPECIAL_MARKS = 'Отметки второго врача' where IDH = ?"},
        {"EXPERT_OPINION", "update STACIONAR set EXPERT_OPINION = NULL where IDH = ?"},
        {"PALATA", "update STACIONAR set PALATA = '7' where IDH = ?"},
    };
    int idp = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " / " + c.otherDesk);
        ++idp;
        const int idh = idp * 10;
        addPatient(idp);
        addStay(idh, idp, d(1, 3, 2024), {}, [](RowBuilder &r) {
            r.set(QStringLiteral("HISTORY_NUM"), QStringLiteral("77"))
                .set(QStringLiteral("EXPERT_OPINION"), QStringLiteral("Заключение"))
                .set(QStringLiteral("SPECIAL_MARKS"), QStringLiteral("Отметки"));
        });
        // The rows are loaded here, before the other desk writes, so the data set holds the old
        // values and the save has something to compare with the stored ones.
        openPatient(idp);
        ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), idh));
        {
            platform::db::Connection other(QStringLiteral("OTHER_DESK"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(other, QString::fromUtf8(c.otherDesk), {idh});
        }
        // Read back from the database because one case leaves null here, and the final comparison
        // must hold for that too.
        const QVariant afterOther = stored(QStringLiteral("select %1 from STACIONAR where IDH = ?")
                                               .arg(QString::fromLatin1(c.column)), {idh});
        stays().Edit();
        set(c.column, QStringLiteral("Мой текст"));
        // The conflict comes back in the result, which tests false and carries the row-changed
        // text within its error.
        const auto written = routines().WriteStay(StayEditing);
        EXPECT_FALSE(written);
        EXPECT_TRUE(written.error.contains(QString::fromUtf8(platform::db::kRowChangedText))) << written.error.toStdString();
        EXPECT_EQ(stored(QStringLiteral("select %1 from STACIONAR where IDH = ?").arg(QString::fromLatin1(c.column)),
                         {idh}),
                  afterOther);
        EXPECT_EQ(get(c.column).toString(), QStringLiteral("Мой текст"));
        stays().Cancel();
    }
}

TEST_F(StayRoutinesTest, RefusedOperationStoresNothingAndKeepsTheStayAdding)
{
    addPatient(1);
    // The exception must exist before the trigger that raises it can be created.
    main().execute(QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"));
    // Refuses an operation coded "REFUSE".
    main().execute(QStringLiteral("CREATE TRIGGER T_TEST_REFUSE FOR STAC_OPERATIONS BEFORE INSERT AS "
                                  "BEGIN IF (NEW.KOD = 'REFUSE') THEN EXCEPTION E_TEST_REFUSED; END"));
    openPatient(1);
    newStay(d(1, 3, 2024));
    const int idh = get("IDH").toInt();
    ClientDataSet &ops = routines().Operations();
    // Post() keeps the operation in the client data set. It reaches the table with WriteStay, and
    // there the trigger refuses it.
    ops.Append();
    ops.FieldByName(QStringLiteral("ID_STAC_OPER")).SetAsInteger(901);
    ops.FieldByName(QStringLiteral("STACIONAR_ID")).SetAsInteger(idh);
    ops.FieldByName(QStringLiteral("KOD")).SetAsString(QStringLiteral("REFUSE"));
    ops.Post();
    ASSERT_FALSE(check());

    const auto written = routines().WriteStay(StayAdding);
    EXPECT_FALSE(written);
    // The failure comes back in written.error, a fixed opening with the database's own text in it,
    // and the routine shows no box.
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(written.error.startsWith(QStringLiteral("Ошибка при сохранении госпитализации")))
        << written.error.toStdString();
    EXPECT_TRUE(written.error.contains(QStringLiteral("refused by the test")));
    // Nothing is wrong with the stay row itself, yet it must not remain without its operation, so
    // the refusal undoes both.
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPERATIONS")), 0);
    // The pending change must survive the failure; if it were cleared, the later save would store
    // the stay without its operation.
    EXPECT_EQ(ops.ChangeCount(), 1);
    // Either state will do, as long as the row is still being edited and the save can be repeated.
    EXPECT_TRUE(stays().State() == platform::db::DataSetState::Edit
                || stays().State() == platform::db::DataSetState::Insert);
    EXPECT_EQ(get("IDH").toInt(), idh);

    // Once the database takes it, the same save writes both.
    ASSERT_TRUE(ops.Locate(QStringLiteral("ID_STAC_OPER"), 901));
    ops.Edit();
    ops.FieldByName(QStringLiteral("KOD")).SetAsString(QStringLiteral("A16"));
    ops.Post();
    messages.clear();
    // Still StayAdding: nothing was stored the first time, so the retry has to insert the stay,
    // not update it.
    ASSERT_TRUE(routines().WriteStay(StayAdding));
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPERATIONS")), 1);
}

TEST_F(StayRoutinesTest, CancellingANewStayLeavesNoOperationsOrComplications)
{
    addPatient(1);
    openPatient(1);
    newStay(d(1, 3, 2024));
    const int idh = get("IDH").toInt();
    ClientDataSet &ops = routines().Operations();
    for (int id : {901, 902}) {
        ops.Append();
        ops.FieldByName(QStringLiteral("ID_STAC_OPER")).SetAsInteger(id);
        ops.FieldByName(QStringLiteral("STACIONAR_ID")).SetAsInteger(idh);
        ops.Post();
        // Written when the current operation changed.
        for (int k : {1, 2})
            RowBuilder(rows(), QStringLiteral("STAC_OPER_DIFFS"))
                .set(QStringLiteral("ID_STAC_OPER_DIFFS"), id * 10 + k)
                .set(QStringLiteral("STACIONAR_ID"), idh)
                .set(QStringLiteral("STAC_OPER_ID"), id)
                .set(QStringLiteral("KOD_DIFF"), k)
                .insert();
    }
    // The complications were inserted straight into their table, so cancelling the data sets alone
    // would leave them behind; CancelStay has to delete them there.
    routines().CancelStay(StayAdding);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPER_DIFFS")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPERATIONS")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 0);
    // The two posted operations are dropped as well, so a later save cannot store them under a
    // stay that does not exist.
    EXPECT_EQ(ops.RecordCount(), 0);
    EXPECT_TRUE(stays().IsEmpty());
}

TEST_F(StayRoutinesTest, DeletingAStayTakesItsRowsAndLeavesTheOthers)
{
    addPatient(1);
    // Stay 2 mirrors stay 1 row for row and serves as the control. Keys derive from idh: stay 1
    // has operations 11 and 12 with complications 110 and 120.
    for (int idh : {1, 2}) {
        addStay(idh, 1, d(idh, 3, 2024), d(idh + 1, 3, 2024));
        for (int op : {idh * 10 + 1, idh * 10 + 2}) {
            RowBuilder(rows(), QStringLiteral("STAC_OPERATIONS"))
                .set(QStringLiteral("ID_STAC_OPER"), op)
                .set(QStringLiteral("STACIONAR_ID"), idh)
                .insert();
            RowBuilder(rows(), QStringLiteral("STAC_OPER_DIFFS"))
                .set(QStringLiteral("ID_STAC_OPER_DIFFS"), op * 10)
                .set(QStringLiteral("STACIONAR_ID"), idh)
                .set(QStringLiteral("STAC_OPER_ID"), op)
                .insert();
        }
        for (const char *table : {"ZNO", "STAC_COVID", "STAC_MEDDEV"})
            RowBuilder(rows(), QString::fromLatin1(table))
                .set(QStringLiteral("IDH"), idh)
                .set(QStringLiteral("IDP"), 1)
                .insert();
    }
    openPatient(1);
    ASSERT_TRUE(stays().Locate(QStringLiteral("IDH"), 1));
    // Complications are opened for operation 11, yet those of operation 12 must go too, so the
    // delete cannot rely on the open rows.
    reopen(routines().Complications(), {11});
    ASSERT_TRUE(routines().DeleteStay());
    const std::pair<const char *, const char *> byStay[] = {{"STACIONAR", "IDH"},
                                                            {"STAC_OPERATIONS", "STACIONAR_ID"},
                                                            {"STAC_OPER_DIFFS", "STACIONAR_ID"},
                                                            {"ZNO", "IDH"},
                                                            {"STAC_COVID", "IDH"},
                                                            {"STAC_MEDDEV", "IDH"}};
    for (const auto &[table, column] : byStay) {
        const QString sql = QStringLiteral("select count(*) from %1 where %2 = ?")
                                .arg(QString::fromLatin1(table), QString::fromLatin1(column));
        EXPECT_EQ(count(sql, {1}), 0) << table;
        // The other stay's rows must survive in the same tables, which a delete without the key
        // condition would fail.
        EXPECT_GT(count(sql, {2}), 0) << table;
    }
    EXPECT_EQ(stays().RecordCount(), 1);
}

TEST_F(StayRoutinesTest, AgeAtDateInDaysMonthsAndYears)
{
    const QDate birth(2024, 1, 1);
    struct Case { int days; int number; int unit; };
    // Units are 0 for days, 1 for months and 2 for years. From 1 January 2024, day 31 is 1
    // February and still counts as 31 days; a day later it is 1 month. Day 366 is 1 January 2025,
    // 2024 being a leap year, and gives 12 months; day 367 gives 1 year. The unit changes on the
    // day after the full month or year, not on it.
    for (const Case c : {Case{31, 31, 0}, Case{32, 1, 1}, Case{366, 12, 1}, Case{367, 1, 2}}) {
        const auto age = HospitalStayRoutines::AgeAtDate(birth, birth.addDays(c.days));
        ASSERT_TRUE(age);
        EXPECT_EQ(age->number, c.number) << c.days;
        EXPECT_EQ(age->unit, c.unit) << c.days;
    }
    // An invalid birth date gives no age rather than a zero.
    EXPECT_FALSE(HospitalStayRoutines::AgeAtDate(QDate(), birth));
}

} // namespace
