// Writes through the immunisation views as the windows make them: client
// datasets over a view, applied with no error limit, reach the base tables
// through the views' triggers; the triggers' refusals come back per row.
#include "ImunFixture.h"

#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

namespace {

using platform::db::ClientDataSet;
using platform::db::ReconcileAction;
using platform::db::ReconcileError;

// Fixture holding a small vaccination schedule and the list of refusals gathered from the datasets
// it makes. A test changes a dataset, calls ApplyUpdates(-1), compares the returned number of
// refused rows, and then reads the base tables directly to see what was really stored.
class ViewWrites : public ImunDbTest
{
protected:
    void SetUp() override
    {
        ImunDbTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be tested for
        // here; otherwise the inserts below would run on a fixture that was not set up.
        if (HasFatalFailure())
            return;
        patient(1);
        kind(1, QStringLiteral("V1"));
        kind(2, QStringLiteral("V2"));
        // The tests rely on these keys: complex 10 appears as ID_IMUN or IDI, and steps 101 and
        // 102 as IDSHEM, ID_IMUN_SHEM and ID_IMUN_SHEM_CROSS.
        complex(10, QStringLiteral("Корь"));
        step(101, 10, 1);
        step(102, 10, 2);
    }

    // A client dataset over `sql` that applies to `view`, keeping the
    // database's messages of refused rows.
    std::unique_ptr<ClientDataSet> over(const QString &view, const QString &sql)
    {
        auto ds = std::make_unique<ClientDataSet>();
        ds->SetConnection(&db());
        ds->SetCommandText(sql);
        // Applied changes are addressed to the view by this name, which is what makes its triggers
        // run; the select text only decides which rows are loaded.
        ds->UpdateTableName = view;
        // The handler leaves the action argument as it came and only records the message. It
        // captures the fixture, so a dataset must not outlive the test; the local pointers in the
        // test bodies keep to that.
        ds->OnReconcileError = [this](ClientDataSet &, const ReconcileError &e, ReconcileAction &) {
            refusals << e.message;
        };
        ds->Open();
        return ds;
    }
    // Without a date DATE_IMUN is stored as null, which makes the row a planned entry and not a
    // vaccination given. The result is the new row's IDIT.
    int planned(const QVariant &date = {})
    {
        return row(QStringLiteral("IMUN_TABL")).set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", 1)
            .set("DATE_IMUN", date).insertReturning("IDIT").toInt();
    }

    QStringList refusals;
};

TEST_F(ViewWrites, PlanAndPatientEntriesAreDeletedAndDatedThroughTheirViews)
{
    row(QStringLiteral("IMUN_PLAN")).set("IDPL", 5).set("DT_START", QDate(2024, 1, 1)).set("DT_END", QDate(2024, 12, 31)).insert();
    row(QStringLiteral("IMUN_PLAN_PATIENT")).set("IDPL", 5).set("IDP", 1).set("IDSHEM", 101).insert();
    auto plan = over(QStringLiteral("IMUN_PLAN_TBL"), QStringLiteral("select * from IMUN_PLAN_TBL where IDPL = 5"));
    ASSERT_EQ(plan->RecordCount(), 1);
    // The view row stands for the patient's entry in plan 5, so deleting it through the view must
    // remove the IMUN_PLAN_PATIENT row.
    plan->Delete();
    EXPECT_EQ(plan->ApplyUpdates(-1), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 0);

    // The select below sorts by IDIT, so the test counts on the first insert getting the smaller
    // number: the dataset opens on toDate, and Last() reaches toDelete.
    const int toDate = planned();
    const int toDelete = planned();
    auto entries = over(QStringLiteral("IMUN_PATIENT_PLAN"),
                        QStringLiteral("select * from IMUN_PATIENT_PLAN where IDP = 1 order by IDIT"));
    // Fatal, because the edit and the deletion below need two separate rows.
    ASSERT_EQ(entries->RecordCount(), 2);
    entries->Edit();
    entries->FieldByName(QStringLiteral("DATE_IMUN")).SetValue(QDate(2024, 5, 6));
    entries->Post();
    entries->Last();
    entries->Delete();
    // The edit of one row and the deletion of the other are both still waiting in the dataset and
    // go to the database in this one call.
    EXPECT_EQ(entries->ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL WHERE IDIT = ?"), {toDelete}), 0);
    // Dated, the entry is a vaccination of the card.
    EXPECT_EQ(column(QStringLiteral("SELECT IDIT FROM IMUN_PATIENT_KART")), QStringList{QString::number(toDate)});
    // Both rows have left the plan by different ways: one was deleted, the other gained a date and
    // moved to the card.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PATIENT_PLAN")), 0);
}

TEST_F(ViewWrites, RiskGroupCrossingsAreGuardedByTheView)
{
    row(QStringLiteral("GROUPS_RISK")).set("ID", 1).set("KOD", 7).set("NAME", "Недоношенные").insert();
    const QString sql = QStringLiteral("select * from IMUN_GROUP_CROSSING_VIEW order by ID_G_C");
    auto crossings = over(QStringLiteral("IMUN_GROUP_CROSSING_VIEW"), sql);
    // The same crossing is entered twice, and the loop index doubles as the expected number of
    // refusals: pass 0 stores the row and returns 0, pass 1 repeats group 7 with step 101 and
    // returns 1.
    for (int i = 0; i < 2; ++i) {
        crossings->Append();
        crossings->FieldByName(QStringLiteral("GROUP_RISK_KOD")).SetValue(7);
        crossings->FieldByName(QStringLiteral("ID_IMUN_SHEM")).SetValue(101);
        crossings->FieldByName(QStringLiteral("ID_IMUN_SHEM_CROSS")).SetValue(102);
        crossings->Post();
        EXPECT_EQ(crossings->ApplyUpdates(-1), i);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_GROUP_CROSSING")), 1);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("Переход по данной группе риска уже задан")));

    refusals.clear();
    // A newly opened dataset holds only what was stored, so the refused second row cannot add to
    // the error count of the edit below.
    crossings = over(QStringLiteral("IMUN_GROUP_CROSSING_VIEW"), sql);
    ASSERT_EQ(crossings->RecordCount(), 1);
    crossings->Edit();
    // 101 is the row's own ID_IMUN_SHEM, so this would make the step cross to itself. The trigger
    // must refuse it and the base row must keep 102.
    crossings->FieldByName(QStringLiteral("ID_IMUN_SHEM_CROSS")).SetValue(101);
    crossings->Post();
    EXPECT_EQ(crossings->ApplyUpdates(-1), 1);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("Неверный переход по группе риска")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING")).toInt(), 102);
}

TEST_F(ViewWrites, ComplexLinksAreMadeMovedAndRemovedThroughTheView)
{
    infection(1, 1, QStringLiteral("Корь"));
    infection(2, 2, QStringLiteral("Краснуха"));
    const QString sql = QStringLiteral("select * from IMUN_COMPLEX_TO_INF where IDI = 10");
    // The steps build on each other, as each starts from the link the one before left. After codes
    // 1 and 2 the list must read "2"; "1,2" would mean the trigger had added a link where it
    // should replace it.
    const struct {
        int kod;
        const char *links;
    } steps[] = {{1, "1"}, {2, "2"}, {0, ""}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.kod);
        auto links = over(QStringLiteral("IMUN_COMPLEX_TO_INF"), sql);
        // This holds on the first pass too, when complex 10 has no link yet: the view shows the
        // complex even without one, so a link is made by editing a row and not by appending.
        ASSERT_EQ(links->RecordCount(), 1);
        links->Edit();
        links->FieldByName(QStringLiteral("KOD")).SetValue(s.kod);
        links->Post();
        EXPECT_EQ(links->ApplyUpdates(-1), 0) << refusals.join('\n').toStdString();
        EXPECT_EQ(column(QStringLiteral("SELECT KOD_INF FROM IMUN_INF_IMN WHERE IDI = 10")).join(','),
                  QString::fromLatin1(s.links));
    }
}

// Another desk commits a change of the base row after this desk's statement
// found the view row as read and before the view's trigger writes the base
// row (a trigger that fires first commits it in a transaction of its own).
// Under the read-committed transaction the windows' saves join, the trigger
// refuses the row as changed; the other desk's value stays.
TEST_F(ViewWrites, ABaseRowChangedAfterTheViewRowWasFoundIsRefused)
{
    // Every row below has a fixed key that the cases name. A refused change leaves its row in
    // place, so an update case and a delete case can share one row, the later case starting from
    // the value the earlier one's other desk stored.
    kind(3, QStringLiteral("R1"));
    row(QStringLiteral("IMUN_SHEM")).set("IDS", 103).set("IDI", 10).set("ID_VID", 3).set("CROSSING_AGE", 101).insert();
    row(QStringLiteral("IMUN_TABL")).set("IDIT", 201).set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", 1)
        .set("DATE_IMUN", QDate(2024, 1, 1)).insert();
    row(QStringLiteral("IMUN_TABL")).set("IDIT", 202).set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", 1).insert();
    row(QStringLiteral("IMUN_OTVOD")).set("IDOTV", 301).set("IDP", 1).set("IDI", 1)
        .set("DATE_START", QDate(2024, 1, 1)).set("DATE_END", QDate(2024, 2, 1)).insert();
    row(QStringLiteral("IMUN_PREP")).set("IDPR", 401).set("NAME_PREP", "Приорикс").insert();
    row(QStringLiteral("IMUN_PREP")).set("IDPR", 402).set("NAME_PREP", "АДС").insert();
    row(QStringLiteral("IMUN_SHEM_PREP")).set("IDSP", 501).set("IDI", 10).set("IDPR", 401).set("DOZA", 1).insert();
    row(QStringLiteral("IMUN_PERIOD")).set("IDPER", 601).set("IDP", 401).set("IDP2", 402).set("PERIOD", 30).insert();
    row(QStringLiteral("GROUPS_RISK")).set("ID", 1).set("KOD", 7).set("NAME", "Недоношенные").insert();
    row(QStringLiteral("IMUN_GROUP_CROSSING")).set("ID_G_C", 701).set("GROUP_RISK_KOD", 7).set("ID_IMUN_SHEM", 101)
        .set("ID_IMUN_SHEM_CROSS", 102).insert();
    infection(1, 1, QStringLiteral("Корь"));
    infection(2, 2, QStringLiteral("Краснуха"));
    infection(3, 3, QStringLiteral("Паротит"));
    row(QStringLiteral("IMUN_INF_IMN")).set("KOD_INF", 1).set("IDI", 10).insert();
    row(QStringLiteral("IMUN_PLAN")).set("IDPL", 5).set("DT_START", QDate(2024, 1, 1)).insert();
    row(QStringLiteral("IMUN_PLAN_PATIENT")).set("IDPLP", 801).set("IDPL", 5).set("IDP", 1).set("IDSHEM", 101)
        .set("DATE_END", QDate(2024, 3, 1)).insert();
    row(QStringLiteral("IMUN_DIAGNOS")).set("IDD", 1).set("NAME_DIAGNOS", "ОРВИ").insert();
    row(QStringLiteral("IMUN_DIAGNOS")).set("IDD", 2).set("NAME_DIAGNOS", "Грипп").insert();
    row(QStringLiteral("IMUN_STOP_CONDITION")).set("ID_SC", 901).set("IDI", 10).set("KOD_DIAGNOS", 1).insert();

    // One conflict: this desk changes or deletes the view row found by `key` = `id`, while
    // `otherDesk` is the statement that gets in between. `stored` reads the base value afterwards
    // and `kept` is what it must give, the other desk's value.
    struct Case
    {
        const char *view, *key;
        int id;
        const char *column;  // written by this desk; null: the row is deleted
        // Unused for deletions. For updates it differs from `kept`, so a write that slipped
        // through would show.
        QVariant typed;
        const char *otherDesk, *stored;
        QVariant kept;
    };
    // In the first case CROSSING_AGE starts at 101, this desk types 102, the other desk commits
    // 103, and 103 must remain. The other desk may also touch a column this desk did not: in the
    // IMUN_PATIENT_PLAN update it sets DATE_PLAN_END while this desk types DATE_IMUN. COALESCE
    // there shows both outcomes, giving 2024-05-05 if the typed date got in and 2024-09-09 if it
    // was refused. Cases on the same row use different values, so each one makes a real change:
    // crossing 701 goes from 102 to 101 and then back to 102.
    const Case cases[] = {
        {"IMUN_SHEM_ITEMS", "IDS", 103, "CROSSING_AGE", 102, "UPDATE IMUN_SHEM SET CROSSING_AGE = 103 WHERE IDS = 103",
         "SELECT CROSSING_AGE FROM IMUN_SHEM WHERE IDS = 103", 103},
        {"IMUN_SHEM_ITEMS", "IDS", 103, nullptr, {}, "UPDATE IMUN_SHEM SET MIN_TO_A = 5 WHERE IDS = 103",
         "SELECT MIN_TO_A FROM IMUN_SHEM WHERE IDS = 103", 5},
        {"IMUN_PATIENT_KART", "IDIT", 201, "DATE_IMUN", QDate(2024, 5, 5),
         "UPDATE IMUN_TABL SET DATE_IMUN = '2024-06-06' WHERE IDIT = 201", "SELECT DATE_IMUN FROM IMUN_TABL WHERE IDIT = 201",
         QDate(2024, 6, 6)},
        {"IMUN_PATIENT_KART", "IDIT", 201, nullptr, {}, "UPDATE IMUN_TABL SET PRIM = 'другое' WHERE IDIT = 201",
         "SELECT PRIM FROM IMUN_TABL WHERE IDIT = 201", QStringLiteral("другое")},
        {"IMUN_PATIENT_PLAN", "IDIT", 202, "DATE_IMUN", QDate(2024, 5, 5),
         "UPDATE IMUN_TABL SET DATE_PLAN_END = '2024-09-09' WHERE IDIT = 202",
         "SELECT COALESCE(DATE_IMUN, DATE_PLAN_END) FROM IMUN_TABL WHERE IDIT = 202", QDate(2024, 9, 9)},
        {"IMUN_PATIENT_PLAN", "IDIT", 202, nullptr, {}, "UPDATE IMUN_TABL SET R_OB = 'отек' WHERE IDIT = 202",
         "SELECT R_OB FROM IMUN_TABL WHERE IDIT = 202", QStringLiteral("отек")},
        {"IMUN_PATIENT_OTVOD", "IDOTV", 301, "DATE_END", QDate(2024, 3, 1),
         "UPDATE IMUN_OTVOD SET DATE_END = '2024-04-01' WHERE IDOTV = 301",
         "SELECT DATE_END FROM IMUN_OTVOD WHERE IDOTV = 301", QDate(2024, 4, 1)},
        {"IMUN_PATIENT_OTVOD", "IDOTV", 301, nullptr, {}, "UPDATE IMUN_OTVOD SET ID_COUSE = 4 WHERE IDOTV = 301",
         "SELECT ID_COUSE FROM IMUN_OTVOD WHERE IDOTV = 301", 4},
        {"IMUN_SHEM_PREP_ITM", "IDSP", 501, "DOZA", 2, "UPDATE IMUN_SHEM_PREP SET DOZA = 3 WHERE IDSP = 501",
         "SELECT CAST(DOZA AS INTEGER) FROM IMUN_SHEM_PREP WHERE IDSP = 501", 3},
        {"IMUN_SHEM_PREP_ITM", "IDSP", 501, nullptr, {}, "UPDATE IMUN_SHEM_PREP SET DOZA = 4 WHERE IDSP = 501",
         "SELECT CAST(DOZA AS INTEGER) FROM IMUN_SHEM_PREP WHERE IDSP = 501", 4},
        {"IMUN_PERIOD_PREP", "IDPER", 601, "PERIOD", 45, "UPDATE IMUN_PERIOD SET PERIOD = 90 WHERE IDPER = 601",
         "SELECT PERIOD FROM IMUN_PERIOD WHERE IDPER = 601", 90},
        {"IMUN_GROUP_CROSSING_VIEW", "ID_G_C", 701, "ID_IMUN_SHEM_CROSS", 103,
         "UPDATE IMUN_GROUP_CROSSING SET ID_IMUN_SHEM_CROSS = 101 WHERE ID_G_C = 701",
         "SELECT ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING WHERE ID_G_C = 701", 101},
        {"IMUN_GROUP_CROSSING_VIEW", "ID_G_C", 701, nullptr, {},
         "UPDATE IMUN_GROUP_CROSSING SET ID_IMUN_SHEM_CROSS = 102 WHERE ID_G_C = 701",
         "SELECT ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING WHERE ID_G_C = 701", 102},
        {"IMUN_COMPLEX_TO_INF", "IDI", 10, "KOD", 2, "UPDATE IMUN_INF_IMN SET KOD_INF = 3 WHERE IDI = 10",
         "SELECT LIST(KOD_INF) FROM IMUN_INF_IMN WHERE IDI = 10", QStringLiteral("3")},
        {"IMUN_PLAN_TBL", "IDPLP", 801, nullptr, {}, "UPDATE IMUN_PLAN_PATIENT SET DATE_END = '2024-04-01' WHERE IDPLP = 801",
         "SELECT DATE_END FROM IMUN_PLAN_PATIENT WHERE IDPLP = 801", QDate(2024, 4, 1)},
        {"IMUN_SHEM_STOPS", "ID_SC", 901, nullptr, {}, "UPDATE IMUN_STOP_CONDITION SET KOD_DIAGNOS = 2 WHERE ID_SC = 901",
         "SELECT KOD_DIAGNOS FROM IMUN_STOP_CONDITION WHERE ID_SC = 901", 2},
    };
    for (const Case &c : cases) {
        const QString view = QString::fromLatin1(c.view);
        SCOPED_TRACE((view + QLatin1Char(' ') + (c.column ? QString::fromLatin1(c.column) : QStringLiteral("delete")))
                         .toStdString());
        refusals.clear();
        // The first arg() call fills %1 and %2 together, and the second puts the id into the
        // remaining %3.
        auto ds = over(view, QStringLiteral("select * from %1 where %2 = %3").arg(view, QString::fromLatin1(c.key)).arg(c.id));
        if (ds->RecordCount() != 1) {
            // Not an ASSERT, so the remaining cases still run. Leaving here is also before the
            // trigger is created, so there is nothing to drop.
            ADD_FAILURE() << "the view row is not there";
            continue;
        }
        // Created only after the dataset has read its row, so the dataset holds the values from
        // before the other desk's change. The autonomous block commits on its own when it ends,
        // which makes the change visible to the read-committed transaction that fired the trigger.
        // Position 0 is the earliest, and Firebird orders triggers of equal position by name, so
        // the leading A sorts early.
        db().execute(QStringLiteral("CREATE TRIGGER A_OTHER_DESK FOR %1 ACTIVE BEFORE UPDATE OR DELETE POSITION 0 AS "
                                    "BEGIN IN AUTONOMOUS TRANSACTION DO %2; END")
                         .arg(view, QString::fromUtf8(c.otherDesk)));
        {
            // The block ends this transaction before the trigger is dropped. It is committed even
            // though the row was refused, so the stored value is checked after a completed save.
            platform::db::TransactionGuard readCommitted(db());
            if (c.column) {
                ds->Edit();
                ds->FieldByName(QString::fromLatin1(c.column)).SetValue(c.typed);
                ds->Post();
            } else {
                ds->Delete();
            }
            EXPECT_EQ(ds->ApplyUpdates(-1), 1);
            readCommitted.commit();
        }
        // Dropped before the results are checked; each case creates a trigger of this same name,
        // and one left behind would make the next CREATE fail.
        db().execute(QStringLiteral("DROP TRIGGER A_OTHER_DESK"));
        EXPECT_EQ(refusals.size(), 1);
        // value(0) gives an empty string when nothing was refused, so a missing refusal fails the
        // test without reading past the list.
        EXPECT_TRUE(refusals.value(0).startsWith(QString::fromUtf8(platform::db::kUpdateConflictText)))
            << refusals.value(0).toStdString();
        EXPECT_EQ(scalar(QString::fromUtf8(c.stored)), c.kept);
    }
}

} // namespace
