// The main database's procedures the program calls to write a row a person
// sees, run from this desk after another desk changed or deleted that row:
// the write is refused (or, for a delete that finds its row gone, does
// nothing more), the other desk's values stay, and the trees stay whole.
// Beside this table: the books' edit panels over the same rows
// (references' BookEditsTwoDesksTest) and the immunisation views' triggers
// (immunisation's ViewWrites tests).
#include "core/routines/ClinicRoutines.h"
#include "core/testing/DatamodTest.h"
#include "immunisation/ImunPlanRoutines.h"
#include "immunisation/ImunShemRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/ByHand.h"
#include "references/IndicesStore.h"
#include "references/TfmMedUslStore.h"
#include "references/ThesaurusStore.h"
#include "schedule/ScheduleData.h"

#include <QDate>
#include <QSet>
#include <QTime>

#include <functional>

using platform::db::Connection;
using platform::db::Error;
using platform::db::TransactionGuard;

namespace {

// Sets two database connections against each other: this desk reads a row, a second connection
// changes or deletes it, and this desk then writes from its now stale picture. The fixture
// supplies the second connection, the tree readers and the nested-set check; the table in the test
// supplies the cases, and one loop runs them. The order seed, read, other desk, write is what
// makes the picture stale. Rows, the clinic counter and patient 7 are carried from one case to the
// next, so seeds that run twice have to make new rows.
class ProcedureWritesTwoDesks : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure inside the base SetUp returns only from that method, so it has to be
        // asked about here before its connection is used.
        if (HasFatalFailure())
            return;
        // The clinic goes in before start(), and dm is checked only after it. Its key 0 and code
        // 100 stay clear of the cases' clinics, whose keys count up from 1 and codes from 21.
        addClinic(0, 100, QStringLiteral("Главная"));
        start();
        ASSERT_TRUE(dm);
    }

    // Short and full name get the same text, so a case that later changes SHORT_NAME alone still
    // leaves the old text in FULL_NAME.
    void addClinic(int key, int code, const QString &name)
    {
        row(QStringLiteral("OUR_HOSPITALS"))
            .set(QStringLiteral("ID_OUR_HOSPITALS"), key)
            .set(QStringLiteral("KOD_HOSPITAL"), code)
            .set(QStringLiteral("SHORT_NAME"), name)
            .set(QStringLiteral("FULL_NAME"), name)
            .set(QStringLiteral("CURRENT_SELECTED"), 0)
            .insert();
    }
    // The other desk's statement, committed before this desk writes.
    void otherDesk(const QString &sql)
    {
        // A connection of its own, not db(), so the statement runs outside this desk's
        // transactions. It opens and closes within the call, leaving nothing of the other desk
        // behind when this desk writes.
        Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
        other.disconnect();
    }
    // The tree's rows as its list procedure gives them (a dataset's columns).
    QVector<NestedSetRow> tree(const QString &sql)
    {
        // Columns are taken by position, so a query has to list name, left number, key, level and
        // parent in that order. Code and type are optional: a five-column query such as refTree
        // leaves both at 0.
        QVector<NestedSetRow> rows;
        for (const auto &r : db().query(sql).rows) {
            NestedSetRow n;
            n.Name = r.value(0).toString();
            n.NLeft = r.value(1).toInt();
            n.Key = r.value(2).toInt();
            n.Level = r.value(3).toInt();
            n.Parent = r.value(4).toInt();
            n.Code = r.size() > 5 ? r.value(5).toInt() : 0;
            n.Type = r.size() > 6 ? r.value(6).toInt() : 0;
            rows << n;
        }
        return rows;
    }
    // Gives a default row when the key is not in the list, not an error, so a caller that mistypes
    // a key would go on with an empty picture.
    static NestedSetRow rowOf(const QVector<NestedSetRow> &rows, int key)
    {
        for (const NestedSetRow &r : rows)
            if (r.Key == key)
                return r;
        return {};
    }
    // Every nested set numbered 1..2n, any two nodes nested or apart.
    void treesWhole()
    {
        for (const QString table : {QStringLiteral("TREEUSL"), QStringLiteral("DH_TEZAURUS_TREE"),
                                    QStringLiteral("REFERENCE")}) {
            SCOPED_TRACE(table.toStdString());
            // Read afresh on each call, straight from the table and not through the list
            // procedures, so the numbers checked are the stored ones.
            const auto rows = db().query(QStringLiteral("SELECT N_LEFT, N_RIGHT FROM ") + table).rows;
            QSet<int> numbers;
            for (const auto &a : rows) {
                numbers << a.value(0).toInt() << a.value(1).toInt();
                for (const auto &b : rows) {
                    const int al = a.value(0).toInt(), ar = a.value(1).toInt();
                    const int bl = b.value(0).toInt(), br = b.value(1).toInt();
                    // Two intervals pass when apart or when one holds the other; a row against
                    // itself passes as nested. The numbering check alone would miss an overlap:
                    // (1,3) and (2,4) use 1 to 4 once each, yet neither holds the other.
                    EXPECT_TRUE(ar < bl || br < al || (al <= bl && br <= ar) || (bl <= al && ar <= br));
                }
            }
            // The set drops duplicates, so n rows reach 2n numbers only if none repeats. Together
            // with the loop below this leaves no gaps: (1,4) and (2,3) give 1, 2, 3, 4. An empty
            // table passes with 0.
            EXPECT_EQ(numbers.size(), 2 * rows.size());
            for (int i = 1; i <= 2 * rows.size(); ++i)
                EXPECT_TRUE(numbers.contains(i)) << i;
        }
    }
};

// One write: `seed` makes the row (its key); `read` is this desk reading
// what it shows and gives back its write, false when refused; the other
// desk then runs `change` or `remove` (%1 the key, %2 its tree place) and
// `stored` reads what stays. A delete that finds its row gone has nothing
// left to do (`goneIsDone`); a sweep goes on beside the other desk's row
// (`changedIsDone`); `alsoKept` checks what the write would have moved.
struct Write
{
    const char *what;
    // Runs once per round, so twice for a case with a `remove`; the row it makes in the first
    // round may still be there in the second.
    std::function<int()> seed;
    // Two stages: the outer call runs before the other desk's statement, the returned function
    // after it. What the write is meant to see as stale has to be captured by value in the outer
    // call.
    std::function<std::function<bool()>(int)> read;
    const char *change;
    const char *remove; // none: nothing of the kind is deleted by hand
    const char *stored;
    // Compared as text, so a number or date here need not have the same variant type as the
    // column.
    QVariant changedValue;
    bool goneIsDone;
    // Run in the changed round only, and may be empty.
    std::function<void(int)> alsoKept;
    bool changedIsDone = false;
};

TEST_F(ProcedureWritesTwoDesks, AWriteOverARowAnotherDeskChangedOrDeletedIsRefused)
{
    ScheduleData schedule(db());
    // Filled by a drag case's seed and read by its write through a reference; each seed sets it
    // again before its own write runs.
    int target = 0;
    // Counts up across both clinic cases, since a clinic that survives a changed round keeps its
    // key and code. The delete case takes keys 1 and 2, the code case 3 and 4.
    int clinics = 0;
    int plan = 0;
    // The column order is the one tree() reads by position.
    const QString refTree = QStringLiteral("SELECT F_DISPLAY_NAME, F_N_LEFT, F_ID_REF, F_N_LEVEL, F_ID_PARENT FROM REF_GET");
    const QString tezTree = QStringLiteral("SELECT F_DISPLAY_NAME, F_N_LEFT, F_ID_DH_TEZAURUS_TREE, F_N_LEVEL, "
                                           "F_ID_PARENT, F_KOD_TEZ, F_TYPE_ELEMENT FROM DH_TEZAURUS_TREE_GET (0)");
    // In a transaction of this desk's own, as the windows run them.
    const auto inTransaction = [&](const std::function<bool()> &write) {
        // If write() throws, commit() is never reached and the guard ends the transaction on the
        // way out; the loop then checks that none is left open.
        TransactionGuard guard(db());
        const bool done = write();
        guard.commit();
        return done;
    };
    // Steps of one immunisation complex at places 1, 2, 3, and a patient.
    row(QStringLiteral("IMUN")).set(QStringLiteral("IDI"), 10).set(QStringLiteral("NAME_IMUN"), QStringLiteral("Корь")).insert();
    // Steps get keys 101, 102 and 103. No IMUN_POSITION is given here, and the last case counts on
    // 102 standing second.
    for (int s = 1; s <= 3; ++s) {
        row(QStringLiteral("IMUN_VID")).set(QStringLiteral("IDV"), s).set(QStringLiteral("NAME_VID"), QStringLiteral("V%1").arg(s)).insert();
        row(QStringLiteral("IMUN_SHEM")).set(QStringLiteral("IDS"), 100 + s).set(QStringLiteral("IDI"), 10)
            .set(QStringLiteral("ID_VID"), s).insert();
    }
    core::testing::PatientRow(db(), 7).insert();
    row(QStringLiteral("DOCTORS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1).insert();
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 2, ACC2 = 2"));
    // Eight days past the MONDAY the procedure gives: from Monday the 2nd, for example, to Tuesday
    // the 10th.
    const QDate day = scalar(QStringLiteral("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY")).toDate().addDays(8);
    // Ties patient 7 to the case's clinic, so that a clinic write that went through by mistake
    // would show in the patient's code.
    const auto patientsClinic = [&](int code) {
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET MY_HOSPITAL_KOD = ? WHERE IDP = 7"), {code});
    };

    // Entries run in this order against one database. A case with nullptr for `remove` gets the
    // changed round only.
    const Write writes[] = {
        {"a services class dragged (REF_UPD)",
         [&] {
             TfmMedUslStore store(db());
             target = store.InsertClass(kServicesRootKey, QStringLiteral("Процедуры"), 0).first;
             const int key = store.InsertClass(kServicesRootKey, QStringLiteral("Перевязки"), 0).first;
             // The child makes the dragged class a branch, so a move, had it gone through, would
             // renumber more than one row.
             store.InsertClass(key, QStringLiteral("Швы"), 0);
             return key;
         },
         [&](int key) {
             // The rows are read now, when the closure is made, and the store only when it runs.
             // The closure can return only true, so the expected false has to come from an Error
             // thrown by MoveBranch.
             return std::function<bool()>([this, rows = tree(refTree), key, &target] {
                 TfmMedUslStore(db()).MoveBranch(rows, key, target, false);
                 return true;
             });
         },
         "UPDATE TREEUSL SET DISPLAY_NAME = 'Перевязки и швы' WHERE ID_REF = %1", "EXECUTE PROCEDURE REF_DEL (%1)",
         "SELECT DISPLAY_NAME FROM TREEUSL WHERE ID_REF = %1", QStringLiteral("Перевязки и швы"), false, {}},
        {"a thesaurus section dragged (DH_TEZAURUS_TREE_UPD)",
         [&] {
             ThesaurusStore store(db());
             // Each section asks for its own new code, so the second call comes after the first
             // section is in.
             target = store.InsertSection(0, 0, QStringLiteral("Анамнез"), 0, 0, store.NewSectionCode()).first;
             return store.InsertSection(0, 0, QStringLiteral("Жалобы"), 1, 0, store.NewSectionCode()).first;
         },
         [&](int key) {
             // Here the other desk changes the code, not the name, so the refusal has to notice
             // KOD_TEZ, which tezTree brings into the rows' Code.
             return std::function<bool()>([this, rows = tree(tezTree), key, &target] {
                 ThesaurusStore(db()).MoveBranch(rows, key, target, false);
                 return true;
             });
         },
         "UPDATE DH_TEZAURUS_TREE SET KOD_TEZ = 900 WHERE ID_DH_TEZAURUS_TREE = %1",
         "EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (%1)",
         "SELECT KOD_TEZ FROM DH_TEZAURUS_TREE WHERE ID_DH_TEZAURUS_TREE = %1", 900, false, {}},
        {"a services class deleted (REF_DEL)",
         [&] { return TfmMedUslStore(db()).InsertClass(kServicesRootKey, QStringLiteral("Массаж"), 0).first; },
         [&](int key) {
             // Only the one row is kept as the picture. `|| true` makes a false from DeleteClass
             // count as done, so only a thrown Error reads as a refusal: thrown over a changed
             // class, not over a missing one.
             return std::function<bool()>([&, shown = rowOf(tree(refTree), key)] {
                 // False: gone already, nothing to do.
                 return inTransaction([&] { return TfmMedUslStore(db()).DeleteClass(shown, {}, {}) || true; });
             });
         },
         "UPDATE TREEUSL SET DISPLAY_NAME = 'Массаж лечебный' WHERE ID_REF = %1", "EXECUTE PROCEDURE REF_DEL (%1)",
         "SELECT DISPLAY_NAME FROM TREEUSL WHERE ID_REF = %1", QStringLiteral("Массаж лечебный"), true, {}},
        {"a thesaurus section deleted (DH_TEZAURUS_TREE_DEL)",
         [&] {
             ThesaurusStore store(db());
             return store.InsertSection(0, 0, QStringLiteral("Осмотр"), 0, 0, store.NewSectionCode()).first;
         },
         [&](int key) {
             // Same shape as the class delete above: false from DeleteSection counts as done and a
             // throw as refused.
             return std::function<bool()>([&, shown = rowOf(tree(tezTree), key)] {
                 return inTransaction([&] { return ThesaurusStore(db()).DeleteSection(shown, {}, {}) || true; });
             });
         },
         "UPDATE DH_TEZAURUS_TREE SET DISPLAY_NAME = 'Осмотр общий' WHERE ID_DH_TEZAURUS_TREE = %1",
         "EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (%1)",
         "SELECT DISPLAY_NAME FROM DH_TEZAURUS_TREE WHERE ID_DH_TEZAURUS_TREE = %1", QStringLiteral("Осмотр общий"),
         true, {}},
        {"an ICD-10 rubric deleted (REFERENCE_DEL)",
         [&] {
             // The insert procedure returns the new key as a result row, which is why it is run as
             // a query.
             return db().query(QStringLiteral("EXECUTE PROCEDURE REFERENCE_INS (1, 'Болезни кожи', NULL)"))
                 .value(0, QStringLiteral("F_ID_REF"))
                 .toInt();
         },
         [&](int key) {
             return std::function<bool()>([&, key] {
                 return inTransaction([&] {
                     // The picture is written out by hand, not read: it has to repeat the name and
                     // NULL given to REFERENCE_INS, or the rubric would already differ before the
                     // other desk acts. Unlike the two deletes above, a rubric already gone is
                     // expected to throw too.
                     IndicesStore(db()).DeleteRubric({key, QStringLiteral("Болезни кожи"), QVariant(), {}});
                     return true;
                 });
             });
         },
         "UPDATE REFERENCE SET DISPLAY_NAME = 'Кожные болезни' WHERE ID_REF = %1",
         "EXECUTE PROCEDURE REFERENCE_DEL (%2)", "SELECT DISPLAY_NAME FROM REFERENCE WHERE ID_REF = %1",
         QStringLiteral("Кожные болезни"), false, {}},
        {"a clinic deleted (OUR_HOSPITAL_DEL)",
         [&] {
             const int key = ++clinics;
             addClinic(key, 20 + key, QStringLiteral("Филиал"));
             patientsClinic(20 + key);
             return key;
         },
         [&](int key) {
             // Reopening brings the new clinic into the dataset, and Locate makes it the current
             // row. DeleteOurHospital is given no key, so the dataset's position decides which
             // clinic goes; its values stay as read here while the other desk writes.
             dm->cdsOurHospitals->Close();
             dm->cdsOurHospitals->Open();
             EXPECT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_ID_OUR_HOSPITALS"), key));
             return std::function<bool()>([&] { return bool(ClinicRoutines(*dm).DeleteOurHospital()); });
         },
         "UPDATE OUR_HOSPITALS SET SHORT_NAME = 'Филиал на Садовой' WHERE ID_OUR_HOSPITALS = %1",
         "DELETE FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = %1",
         "SELECT SHORT_NAME FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = %1", QStringLiteral("Филиал на Садовой"), true,
         // The patients stay with the clinic that stays.
         [&](int key) { EXPECT_EQ(scalar(QStringLiteral("SELECT MY_HOSPITAL_KOD FROM PATIENT WHERE IDP = 7")).toInt(), 20 + key); }},
        {"a clinic's code changed (OUR_HOSPITAL_UPD)",
         [&] {
             // Seeded like the clinic delete, with a patient on the clinic's code to show whether
             // a code change was carried over.
             const int key = ++clinics;
             addClinic(key, 20 + key, QStringLiteral("Филиал"));
             patientsClinic(20 + key);
             return key;
         },
         [&](int key) {
             dm->cdsOurHospitals->Close();
             dm->cdsOurHospitals->Open();
             EXPECT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_ID_OUR_HOSPITALS"), key));
             // The edit is begun before the other desk acts and left pending. For key 3 it turns
             // code 23 into 93, so the patient must still have 23 after the refusal.
             dm->cdsOurHospitals->Edit();
             dm->cdsOurHospitals->FieldByName(QStringLiteral("F_KOD")).SetAsInteger(90 + key);
             return std::function<bool()>([&] {
                 const bool done = bool(ClinicRoutines(*dm).UpdateOurHospital(true));
                 // Ends the edit when the update merely returns false. A throw skips this line,
                 // and the loop's own Cancel does the job instead.
                 dm->cdsOurHospitals->Cancel();
                 return done;
             });
         },
         "UPDATE OUR_HOSPITALS SET SHORT_NAME = 'Филиал на Садовой' WHERE ID_OUR_HOSPITALS = %1",
         "DELETE FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = %1",
         "SELECT SHORT_NAME FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = %1", QStringLiteral("Филиал на Садовой"), false,
         [&](int key) { EXPECT_EQ(scalar(QStringLiteral("SELECT MY_HOSPITAL_KOD FROM PATIENT WHERE IDP = 7")).toInt(), 20 + key); }},
        {"a working day deleted (SPE_SCHEDULE_DELETE)",
         [&] {
             const int element = row(QStringLiteral("SCHEDULE_MASTER")).set(QStringLiteral("ID_SUBJECT"), 1)
                                     .set(QStringLiteral("SUBJ_KIND"), QStringLiteral("0"))
                                     .insertReturning(QStringLiteral("ID_ELEMENT")).toInt();
             // The half hour from 8:00 to 8:30 has to give exactly one SCHEDULE_DETAIL row for the
             // element, because the loop expects `stored` to find one.
             schedule.InsertPeriod(element, day, QTime(8, 0), QTime(8, 30), QTime(), QStringLiteral("0"),
                                   QStringLiteral("1"), QStringLiteral("0"));
             return element;
         },
         [&](int key) {
             // The other desk books patient 7 into the day after the seed. DeleteDay's closure
             // returns only true, so the refusal has to be a throw, and the booked row must stay.
             return std::function<bool()>([&, key] {
                 schedule.DeleteDay(key, day);
                 return true;
             });
         },
         "UPDATE SCHEDULE_DETAIL SET ID_PATIENT = 7, ID_USER = (SELECT MIN(ID_USERS) FROM USERS) WHERE ID_ELEMENT = %1", nullptr,
         "SELECT ID_PATIENT FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = %1", 7, false, {}},
        {"a vaccination plan committed (IMUN_COMMIT_PLAN)",
         [&] {
             // A fixed key will do, since this case has no `remove` and its seed runs once; a
             // second run would insert plan 5 again.
             plan = 5;
             row(QStringLiteral("IMUN_PLAN")).set(QStringLiteral("IDPL"), plan)
                 .set(QStringLiteral("DT_START"), QDate(2023, 9, 1)).set(QStringLiteral("DT_END"), QDate(2023, 12, 31)).insert();
             row(QStringLiteral("IMUN_PLAN_PATIENT")).set(QStringLiteral("IDPL"), plan).set(QStringLiteral("IDP"), 7)
                 .set(QStringLiteral("DATE_START"), QDate(2023, 10, 1)).set(QStringLiteral("DATE_END"), QDate(2023, 10, 31))
                 .set(QStringLiteral("IDSHEM"), 102).insert();
             // The row starts with no DATE_IMUN, that is, planned. It is for kind 1, while the
             // plan's step 102 is for kind 2, so the row followed is not the one the plan brings.
             return row(QStringLiteral("IMUN_TABL")).set(QStringLiteral("IDP"), 7).set(QStringLiteral("ID_IMUN"), 10)
                 .set(QStringLiteral("ID_VID"), 1).set(QStringLiteral("END_COMP"), 0)
                 .insertReturning(QStringLiteral("IDIT")).toInt();
         },
         [&](int) {
             // Takes the plan, not the row's key: the commit is expected to succeed and simply
             // leave the dated row alone, hence `changedIsDone`.
             return std::function<bool()>([&] {
                 plan_list::Commit(db(), plan);
                 return true;
             });
         },
         // The planned row given a date on the other desk is a done one now:
         // the plan's rows take the place of the planned ones only.
         "UPDATE IMUN_TABL SET DATE_IMUN = '2023-10-05' WHERE IDIT = %1", nullptr,
         "SELECT DATE_IMUN FROM IMUN_TABL WHERE IDIT = %1", QDate(2023, 10, 5), false, {}, true},
        {"a scheme step moved (IMUN_SET_POSITION)",
         [&] { return 102; },
         [&](int key) {
             // Nothing is read beforehand; the step's place is stale only in the user's eyes. The
             // other desk takes 102 from place 2 to 1, so this move finds nothing above it and has
             // to give false, not throw.
             return std::function<bool()>([&, key] { return ImunShemRoutines(*dm).MoveStep(key, 10, -1); });
         },
         // Moved up on the other desk already: this desk's up finds it first.
         "SELECT RESULT FROM IMUN_SET_POSITION (%1, 10, -1)", nullptr,
         "SELECT IMUN_POSITION FROM IMUN_SHEM WHERE IDS = %1", 1, false,
         [&](int) {
             // One group per distinct place: 2, 1, 3 gives three groups, while two steps sharing a
             // place, as in 1, 1, 3, would give two.
             EXPECT_EQ(db().query(QStringLiteral("SELECT IMUN_POSITION FROM IMUN_SHEM WHERE IDI = 10 "
                                                 "GROUP BY IMUN_POSITION")).rows.size(), 3);
         }},
    };
    for (const Write &w : writes) {
        for (const bool deleted : {false, true}) {
            if (deleted && !w.remove)
                continue;
            SCOPED_TRACE(std::string(w.what) + (deleted ? ": deleted" : ": changed"));
            const int key = w.seed();
            // Has to come before otherDesk(), or this desk would read the new values and have
            // nothing stale to be refused.
            const std::function<bool()> write = w.read(key);
            QString other = QString::fromUtf8(deleted ? w.remove : w.change);
            // REFERENCE_DEL takes the left number, not the key, and earlier rows shift it, so it
            // is looked up just before use. Named replacing matters: arg() fills the lowest marker
            // present, so it would put the key into a lone %2.
            if (other.contains(QLatin1String("%2")))
                other.replace(QLatin1String("%2"),
                              scalar(QStringLiteral("SELECT N_LEFT FROM REFERENCE WHERE ID_REF = ?"), {key}).toString());
            otherDesk(other.replace(QLatin1String("%1"), QString::number(key)));
            // Stays false if the write throws, so a refusal by Error and one by a false result are
            // judged alike below.
            bool done = false;
            try {
                done = write();
            } catch (const Error &e) {
                // A refusal must also close its transaction, or the next case would start inside
                // it; the same check after the block covers a write that returned.
                EXPECT_FALSE(db().inTransaction()) << e.what();
            }
            EXPECT_FALSE(db().inTransaction());
            const auto stored = db().query(QString::fromUtf8(w.stored).arg(key)).rows;
            if (deleted) {
                EXPECT_EQ(done, w.goneIsDone);
                // Nothing may come back under the key: a write that put the deleted row in again
                // would fail here.
                EXPECT_TRUE(stored.isEmpty());
            } else {
                EXPECT_EQ(done, w.changedIsDone);
                EXPECT_EQ(stored.size(), 1);
                // EXPECT_EQ does not stop the test, and first() on an empty list is not allowed,
                // so a lost row is reported above and skipped here.
                if (!stored.isEmpty())
                    EXPECT_EQ(stored.first().value(0).toString(), w.changedValue.toString());
            }
            // Skipped after a delete, since these checks describe what a row that stayed should
            // have kept.
            if (w.alsoKept && !deleted)
                w.alsoKept(key);
            // Run after cases that touch no tree as well, so damage is reported under the case
            // that caused it.
            treesWhole();
            // An update refused by a throw leaves the clinic dataset in edit; it is put back to
            // browsing so the next round does not inherit the pending code.
            if (dm->cdsOurHospitals->State() != platform::db::DataSetState::Browse)
                dm->cdsOurHospitals->Cancel();
        }
    }
}

} // namespace
