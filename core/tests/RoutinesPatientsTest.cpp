// The patient register's routines against the reference database.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/testing/DomainRows.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"

#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "core/routines/PatientRoutines.h"

#include <optional>

using platform::db::ApplyResult;
using platform::dbf::DbfTable;

namespace {

class RoutinesPatientsTest : public RoutinesFixture
{
protected:
    // Reads the table rather than cdsPatient, so it shows what was saved and not what the data set
    // holds. The column name is put into the SQL text because a name cannot be a bound parameter;
    // a NULL comes back as an empty string.
    QString patientText(int idp, const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = ?").arg(QString::fromLatin1(column)), {idp})
            .toString();
    }
};

TEST_F(RoutinesPatientsTest, PostPatientWritesTheEditedRow)
{
    addPatient(1, QStringLiteral("Петров"));
    selectPatient(1);
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Петрова"));
    // Post only ends the editing of the row and leaves the change pending in the data set.
    // PostPatient is the step that writes it to the database.
    dm->cdsPatient->Post();
    ASSERT_TRUE(PatientRoutines(*dm).PostPatient());
    // Nothing stays pending after a save, so the next one does not send this change again.
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
    EXPECT_EQ(patientText(1, "LAST_NAME"), QStringLiteral("Петрова"));
}

TEST_F(RoutinesPatientsTest, PostPatientRefusesARowAnotherUserChangedAndKeepsTheEdits)
{
    addPatient(1, QStringLiteral("Петров"));
    selectPatient(1);
    // Saved twice in a row: the patient's triggers change the row on each
    // save, and what they set comes back first, so no false conflict.
    for (const char *name : {"Петрова", "Петровская"}) {
        dm->cdsPatient->Edit();
        dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QString::fromUtf8(name));
        dm->cdsPatient->Post();
        ASSERT_TRUE(PatientRoutines(*dm).PostPatient()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    }

    // Another workstation changes the patient meanwhile, the surname too.
    {
        // A connection of its own, closed by the end of the block before this desk saves.
        // cdsPatient is not re-read, so it still holds the surname Петровская as the value it
        // started from, while the table now has Иванова.
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, QStringLiteral("UPDATE PATIENT SET LAST_NAME = 'Иванова', FIRST_NAME = 'Анна' WHERE IDP = 1"));
    }
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Сидорова"));
    dm->cdsPatient->Post();
    EXPECT_FALSE(PatientRoutines(*dm).PostPatient());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Ошибка при сохранении данных пациента в БД\n")
                                       + QString::fromUtf8(platform::db::kRowChangedText));
    messages.clear();
    // The surname was edited on both desks, the first name only on the other one. Both are
    // checked, so neither this desk's edit nor its older copy of an untouched column may overwrite
    // the row.
    EXPECT_EQ(patientText(1, "LAST_NAME"), QStringLiteral("Иванова"));
    EXPECT_EQ(patientText(1, "FIRST_NAME"), QStringLiteral("Анна"));
    // The edit stays, still being edited, for the user to compare or give up.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).AsString(), QStringLiteral("Сидорова"));
    // The refusal has to end its transaction as well; one left open would keep its locks while the
    // user reads the message.
    EXPECT_FALSE(db().inTransaction());
}

// Two desks give one medical card number (the user checks them) or patient
// code: leaving the box found it free, and the other desk stored it before
// this desk saved, or was storing it under the codes' lock as this desk
// saved. The save decides: refused naming the code and who has it, nothing
// stored, the row still editing what was typed. A code kept as read is not
// looked up again.
TEST_F(RoutinesPatientsTest, PostPatientRefusesACodeAnotherDeskGaveMeanwhile)
{
    addPatient(1, QStringLiteral("Первов"));
    addPatient(2, QStringLiteral("Второв"), QStringLiteral("Олег"));
    addPatient(3, QStringLiteral("Старов"));
    addPatient(4, QStringLiteral("Старов"));
    // Patients 3 and 4 share both codes from the start. The last part of the test saves patient 3
    // with only the first name changed, which must pass although both codes are duplicates.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET KOD_PATIENT = '33', MEDCARD_KOD = 'М-3' WHERE IDP IN (3, 4)"));
    // Leaves user 0 with just the settings row inserted next, so the data set cannot land on
    // another one.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM INITIAL WHERE USER_ID = 0"));
    db().execute(QStringLiteral("INSERT INTO INITIAL (ID_INITIAL, USER_ID, AUTO_KOD, CHECK_MEDCARD) VALUES (900, 0, 0, 1)"));
    platform::db::ClientDataSet &initial = *dm->dataSet(QStringLiteral("cdsInitialValues"));
    // The settings are re-read to take in the row just inserted. The assert below stops the test
    // if the medical card check is off, since the two MEDCARD_KOD cases depend on it.
    initial.Close();
    initial.Params()[0].SetAsInteger(0);
    initial.Open();
    ASSERT_EQ(initial.FieldByName(QStringLiteral("CHECK_MEDCARD")).AsInteger(), 1);

    // With atOnce false the other desk has stored the code before this save begins; with true it
    // is still in the middle of storing it. Each case uses a new code, so a code left on patient 2
    // by an earlier round cannot cause the refusal.
    const struct
    {
        const char *column;
        const char *code;
        bool atOnce;
        const char *taken;
    } cases[] = {
        {"KOD_PATIENT", "77", false, "Пациент с таким кодом уже есть!"},
        {"KOD_PATIENT", "78", true, "Пациент с таким кодом уже есть!"},
        {"MEDCARD_KOD", "М-7", false, "Такой код медкарты уже есть!"},
        {"MEDCARD_KOD", "М-8", true, "Такой код медкарты уже есть!"},
    };
    for (const auto &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        const QString code = QString::fromUtf8(c.code);
        SCOPED_TRACE(c.code);
        selectPatient(1);
        dm->cdsPatient->Edit();
        dm->cdsPatient->FieldByName(column).SetAsString(code);
        const QString store = QStringLiteral("UPDATE PATIENT SET %1 = ? WHERE IDP = 2").arg(column);
        // Declared outside the branch because the other desk has to live until PostPatient has
        // returned and finish() is called. It stays empty in the cases that are not atOnce.
        std::optional<core::testing::OtherDesk> other;
        if (c.atOnce) {
            other.emplace(mainDb->params());
            other->midSave([&](platform::db::Connection &o) {
                // The lock comes before the update and is held until the commit. PostPatient
                // therefore waits for it and looks the code up only when patient 2's row is
                // stored; without the lock it could find the code free.
                routines::LockWritesOf(o, QStringLiteral("PATIENT CODES"));
                platform::db::testing::byHand(o, store, {code});
            });
            // Asked for before PostPatient, because this thread is then held up in the save and
            // could not let the other desk commit.
            other->commitSoon();
        } else {
            platform::db::Connection desk(QStringLiteral("OTHER"));
            desk.connect(mainDb->params());
            platform::db::testing::byHand(desk, store, {code});
        }
        const ApplyResult posted = PatientRoutines(*dm).PostPatient();
        if (other)
            other->finish();
        EXPECT_FALSE(posted.written);
        EXPECT_EQ(posted.error.toStdString(),
                  (QString::fromUtf8(c.taken) + QStringLiteral("\nКод %1 у пациента Второв Олег.\n").arg(code)
                   + QStringLiteral("Данные пациента не сохранены: измените код и сохраните снова."))
                      .toStdString());
        // The one row is patient 2's, so this desk's code did not reach the table.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE %1 = ?").arg(column), {code}), 1);
        EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
        EXPECT_EQ(dm->cdsPatient->FieldByName(column).AsString(), code);
        EXPECT_FALSE(db().inTransaction());
        // Gives up the refused edit; otherwise selectPatient in the next round would close the
        // data set with a row still being edited.
        dm->cdsPatient->Cancel();
    }
    selectPatient(3);
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("FIRST_NAME")).SetAsString(QStringLiteral("Павел"));
    const ApplyResult kept = PatientRoutines(*dm).PostPatient();
    EXPECT_TRUE(kept.written) << kept.error.toStdString();
    EXPECT_EQ(patientText(3, "FIRST_NAME"), QStringLiteral("Павел"));
}

// The date decides what DeletePatient does: a null date removes the row, a valid one keeps it and
// stores the date in DATE_DELETE. The third argument is the row as this desk showed it, which must
// still match the stored one.
TEST_F(RoutinesPatientsTest, DeletePatientRemovesOrRetires)
{
    addPatient(1, QStringLiteral("Петров"));
    addPatient(2, QStringLiteral("Сидоров"));
    // Re-reads the list before taking the row's values, so each patient is handed over as
    // currently stored and neither call is refused as changed.
    const auto shown = [this](int idp) {
        selectPatient(idp);
        return PatientRoutines::ShownPatient(*dm->cdsPatient);
    };
    ASSERT_TRUE(PatientRoutines(*dm).DeletePatient(1, QDate(), shown(1)));
    ASSERT_TRUE(PatientRoutines(*dm).DeletePatient(2, QDate(2024, 3, 5), shown(2)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 1")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_DELETE FROM PATIENT WHERE IDP = 2")).toDate(), QDate(2024, 3, 5));
}

// Another registrar saved the card after this desk showed it: neither the
// delete nor the retirement takes his change with it.
TEST_F(RoutinesPatientsTest, APatientChangedOnAnotherDeskIsNeitherDeletedNorRetired)
{
    // The null date takes the path that deletes, the valid one the path that retires; both must
    // make the same check.
    for (const QDate &retired : {QDate(), QDate(2024, 3, 5)}) {
        SCOPED_TRACE(retired.isValid() ? "retired" : "deleted");
        // A refused round leaves patient 1 in the table, so the row has to go before addPatient
        // can insert the same IDP again.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM PATIENT"));
        addPatient(1, QStringLiteral("Петров"));
        selectPatient(1);
        const QVariantMap shown = PatientRoutines::ShownPatient(*dm->cdsPatient);
        ASSERT_EQ(shown.value(QStringLiteral("LAST_NAME")).toString(), QStringLiteral("Петров"));
        {
            platform::db::Connection other(QStringLiteral("OTHER"));
            other.connect(mainDb->params());
            // The flat number changes and the name does not, so comparing names alone would not
            // notice it.
            platform::db::testing::byHand(other, QStringLiteral("UPDATE PATIENT SET FLAT_NUMBER = 17 WHERE IDP = 1"));
        }
        const ApplyResult refused = PatientRoutines(*dm).DeletePatient(1, retired, shown);
        EXPECT_FALSE(refused.written);
        EXPECT_TRUE(refused.error.contains(QStringLiteral("изменена другим пользователем"))) << refused.error.toStdString();
        // Finding 17 proves two things: the row is still there, and the other registrar's value
        // was not overwritten. The NULL date below adds that the patient was not retired either.
        EXPECT_EQ(scalar(QStringLiteral("SELECT FLAT_NUMBER FROM PATIENT WHERE IDP = 1")).toInt(), 17);
        EXPECT_TRUE(scalar(QStringLiteral("SELECT DATE_DELETE FROM PATIENT WHERE IDP = 1")).isNull());
    }
}

TEST_F(RoutinesPatientsTest, PregnancyMarkSetsTheDateOnlyWhenEmpty)
{
    addPatient(1, QStringLiteral("Петрова"));
    addPatient(2, QStringLiteral("Сидорова"));
    // The date is written day first, so this is 1 February 2024. Patient 2 has no date, which
    // gives the test one patient of each kind.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET DATE_PREG = '01.02.2024' WHERE IDP = 1"));
    for (int idp : {1, 2}) {
        // The mark routines take no patient number and work on the current row of cdsPatient, so
        // the patient has to be selected first.
        selectPatient(idp);
        ASSERT_TRUE(PatientRoutines(*dm).SetPatientPregnancyMark(1));
        EXPECT_EQ(scalar(QStringLiteral("SELECT IS_PREG FROM PATIENT WHERE IDP = ?"), {idp}), QVariant(1));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_PREG FROM PATIENT WHERE IDP = 1")).toDate(), QDate(2024, 2, 1));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_PREG FROM PATIENT WHERE IDP = 2")).toDate(), QDate::currentDate());

    selectPatient(2);
    ASSERT_TRUE(PatientRoutines(*dm).SetPatientStrokeMark(1));
    ASSERT_TRUE(PatientRoutines(*dm).SetPatientDeathMark(1));
    ASSERT_TRUE(PatientRoutines(*dm).SetPatientHypertensionMark(3));
    // The marks are joined as text in the order IS_MI, IS_DEAD, IS_AG: 1, 1 and 3 give 113. A NULL
    // in one of them would make the whole result NULL, so this also shows that all three were
    // written. The 3 shows that the hypertension mark keeps its value and is not cut down to yes
    // or no.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_MI || IS_DEAD || IS_AG FROM PATIENT WHERE IDP = 2")).toString(),
              QStringLiteral("113"));
}

TEST_F(RoutinesPatientsTest, MergeMovesEveryRowOfTheSourceUnderTheTarget)
{
    // These tables are named one by one because the search for leftover rows further down walks
    // MergePatientTables itself: a table absent from that list would keep the source's rows and go
    // unnoticed there.
    const QStringList missedBefore = {"NOTICE", "PAT_KARTA_DD", "MEDOSM", "PAT_KARTA_UDD", "PAT_KARTA_DRZ",
                                      "CALLSHOME", "ZNO", "STAC_COVID", "STAC_MEDDEV", "SERV_EH"};
    QStringList tables;
    for (const auto &[table, column] : PatientRoutines(*dm).MergePatientTables())
        tables << table;
    for (const QString &t : missedBefore)
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();
    EXPECT_EQ(tables.indexOf(QStringLiteral("VISITS")), 2);

    addPatient(1, QStringLiteral("Дубль"));
    addPatient(2, QStringLiteral("Основной"));
    // Set before the merge, since the moved visit is expected to take over these four values from
    // the target.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET POLICY_SERIA = 'ЕП', POLICY_NUM = '7700', COMPANY_KOD = 5, "
                                "VPOLICY = '3' WHERE IDP = 2"));
    // The visits have the same doctor by default, so they are put on different days; on one day
    // the merge would be refused.
    addVisit(10, 1, 1, QDate(2024, 1, 10));
    addVisit(20, 2, 1, QDate(2024, 1, 11));
    addDisease(100, 10, 1, QStringLiteral("J06.9"));
    row("NOTICE").set(QStringLiteral("IDI"), 1).set(QStringLiteral("PATIENT_ID"), 1).insert();
    row("MEDOSM").set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).insert();
    row("PAT_KARTA_DD").set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).insert();
    row("SERV_EH").set(QStringLiteral("IDS"), 1).set(QStringLiteral("IDP"), 1).insert();
    row("CALLSHOME").set(QStringLiteral("IDC"), 1).set(QStringLiteral("IDV"), 10).set(QStringLiteral("IDP"), 1).insert();
    row("STAC_MEDDEV").set(QStringLiteral("IDP"), 1).insert();

    selectPatient(2);
    ASSERT_TRUE(PatientRoutines(*dm).MergePatients(1, 2));

    QStringList left;
    // The second member of each pair is the column holding the patient number, PATIENT_ID in some
    // tables and IDP in others. Searching for 1 in it finds rows still under the source.
    for (const auto &[table, column] : PatientRoutines(*dm).MergePatientTables())
        if (count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 1").arg(table, column)) > 0)
            left << table;
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2")), 2);
    // Each text is a table with its patient column, completed by the query: the first becomes
    // SELECT COUNT(*) FROM NOTICE WHERE PATIENT_ID = 2. The target had no such rows of its own, so
    // a count of 1 means the source's row was moved and not deleted.
    for (const char *t : {"NOTICE WHERE PATIENT_ID", "MEDOSM WHERE IDP", "PAT_KARTA_DD WHERE IDP",
                          "SERV_EH WHERE IDP", "CALLSHOME WHERE IDP", "STAC_MEDDEV WHERE IDP",
                          "DISEASES WHERE PATIENT_ID"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 = 2").arg(QString::fromLatin1(t))), 1) << t;
    // Both patient rows stay; the moved visits carry the target's policy.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP IN (1, 2)")), 2);
    // The visit keeps the policy under other column names: the patient's COMPANY_KOD 5 is in COMP
    // and VPOLICY 3 is in CARE_GENDER.
    EXPECT_EQ(scalar(QStringLiteral("SELECT POLSERIA || '/' || POLNUM || '/' || COMP || '/' || CARE_GENDER "
                                    "FROM VISITS WHERE IDV = 10"))
                  .toString(),
              QStringLiteral("ЕП/7700/5/3"));
}

// Two cards merged into one would hold two open I10 rows, two visits to one
// doctor on one day and two Z25.1 in a year: the merge moves nothing and
// names the rows to settle first. Held against the stored rows under both
// patients' locks: a visit another desk is saving for the target meanwhile
// counts once that desk is done.
TEST_F(RoutinesPatientsTest, MergeRefusesWhatWouldBreakTheRulesAndNamesIt)
{
    addPatient(1, QStringLiteral("Дубль"));
    addPatient(2, QStringLiteral("Основной"));
    addDoctor(1, 5, QStringLiteral("Сидоров"));
    const QDate day(2024, 3, 1);
    // Patient 1 gets visits 10 and 11 and diagnosis 100, patient 2 gets 20, 21 and 200. Visits 10
    // and 20 clash, both to doctor 1 on 1 March. Visits 11 and 21 are to doctor 2 on 2 and 3
    // March, so they do not clash themselves and only carry the two Z25.1 diagnoses.
    for (const int idp : {1, 2}) {
        row("DISPENSARY").set(QStringLiteral("ID"), idp).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("MKB"), QStringLiteral("I10")).set(QStringLiteral("DATE_BEGIN"), day).insert();
        addVisit(10 * idp, idp, 1, day);
        addVisit(10 * idp + 1, idp, 2, day.addDays(idp), 2);
        addDisease(100 * idp, 10 * idp + 1, idp, QStringLiteral("Z25.1"));
    }
    const ApplyResult refused = PatientRoutines(*dm).MergePatients(1, 2);
    EXPECT_FALSE(refused.written);
    // The whole text is compared, so the order counts too: dispensary rows, then visits, then
    // diagnoses, each on a line begun by a carriage return.
    EXPECT_EQ(refused.error, PatientRoutines::MergeRefusedText()
                                 + QStringLiteral("\rоткрытая диспансерная запись с диагнозом I10"
                                                  "\rпосещение врача Сидоров 01.03.2024"
                                                  "\rдиагноз Z25.1 в 2024 году"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE IDP = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_MERGE_LOG")), 0);

    // Settled: the target's I10 row closed, its visit of that day and its
    // Z25.1 removed. Another desk stores a visit of the target to the same
    // doctor on the source's day while the merge runs.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DISPENSARY SET DATE_END = ? WHERE ID = 2"), {day});
    // Visit 20 is the one on the source's day. Visit 21 carried the target's Z25.1, and removing
    // it is enough for the diagnosis not to be named again below.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM VISITS WHERE IDV IN (20, 21)"));
    core::testing::OtherDesk other(mainDb->params());
    other.midSave([&](platform::db::Connection &c) {
        // Takes the target's lock before the insert, so the merge has to wait at that lock until
        // visit 30 is committed.
        routines::LockPatientRules(c, 2);
        core::testing::VisitRow(c, 30, 2).handle(3).date(day).doctor(1).insert();
    });
    other.commitSoon();
    const ApplyResult waited = PatientRoutines(*dm).MergePatients(1, 2);
    other.finish();
    // Only the new visit is named, as the other two clashes are settled. A merge that checked the
    // rows before it had the locks would not see the uncommitted visit 30 and would go through.
    EXPECT_EQ(waited.error, PatientRoutines::MergeRefusedText() + QStringLiteral("\rпосещение врача Сидоров 01.03.2024"));

    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM VISITS WHERE IDV = 30"));
    ASSERT_TRUE(PatientRoutines(*dm).MergePatients(1, 2));
    // These are the source's visits 10 and 11; the target's own 20, 21 and 30 were deleted above.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2")), 2);
    // One row for three attempts: the two refused merges left nothing in the log.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_MERGE_LOG WHERE SOURCE_IDP = 1 AND TARGET_IDP = 2")),
              1);
}

// A source row replaces the target's, or is simply taken over when the target has none. Without a
// source row the target keeps its own, so a merge never loses the only values there are.
TEST_F(RoutinesPatientsTest, MergeReplacesConstantParametersOnlyWithTheSources)
{
    struct Case { bool source; bool target; const char *expected; };
    const Case cases[] = {{true, true, "source"}, {false, true, "target"}, {true, false, "source"}};
    int idp = 1;
    for (const Case &c : cases) {
        // The two declarators are evaluated in order, so the rounds use patients 1 and 2, 3 and 4,
        // 5 and 6. New numbers are needed because a merge leaves both patient rows in place.
        const int s = idp++, t = idp++;
        addPatient(s, QStringLiteral("Дубль"));
        addPatient(t, QStringLiteral("Основной"));
        if (c.source)
            row("PATIENT_CONST_PARAMS").set(QStringLiteral("IDP"), s)
                .set(QStringLiteral("EDUCATION_TYPE"), QStringLiteral("source")).insert();
        if (c.target)
            row("PATIENT_CONST_PARAMS").set(QStringLiteral("IDP"), t)
                .set(QStringLiteral("EDUCATION_TYPE"), QStringLiteral("target")).insert();
        ASSERT_TRUE(PatientRoutines(*dm).MergePatients(s, t));
        // With rows on both sides the target's old one has to go; otherwise it would end up with
        // two and the next query could read either.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE IDP = ?"), {t}), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT EDUCATION_TYPE FROM PATIENT_CONST_PARAMS WHERE IDP = ?"), {t}),
                  QVariant(QString::fromLatin1(c.expected)));
    }
}

TEST_F(RoutinesPatientsTest, HouseDistrictIgnoresTheCaseOfTheBuilding)
{
    row("HOUSES").set(QStringLiteral("ID_HOUSES"), 1).set(QStringLiteral("STREET_KOD"), 10)
        .set(QStringLiteral("HOUSE_NUMBER"), 5).set(QStringLiteral("KORPUS_NAME"), QStringLiteral("А"))
        .set(QStringLiteral("DISTRICT_KOD"), 3).insert();
    // The same street and house number as above but with no building, so only the building tells
    // district 3 from district 4.
    row("HOUSES").set(QStringLiteral("ID_HOUSES"), 2).set(QStringLiteral("STREET_KOD"), 10)
        .set(QStringLiteral("HOUSE_NUMBER"), 5).set(QStringLiteral("DISTRICT_KOD"), 4).insert();
    // Closed so that the lookup cannot answer from rows read before the two houses were added.
    dm->dataSet(QStringLiteral("cdsHouses"))->Close();

    // The blanks are dropped and the small letter matches the stored capital, which gives district
    // 3. An empty building finds the house without one and not just any house 5, and an unknown
    // house gives an empty string.
    EXPECT_EQ(PatientRoutines(*dm).FindHouseDistrict(10, 5, QStringLiteral(" а ")), QStringLiteral("3"));
    EXPECT_EQ(PatientRoutines(*dm).FindHouseDistrict(10, 5, QString()), QStringLiteral("4"));
    EXPECT_EQ(PatientRoutines(*dm).FindHouseDistrict(10, 6, QStringLiteral("а")), QString());
}

// ---- Privileged persons ------------------------------------------------------

class PrivilegedRefreshTest : public RoutinesPatientsTest
{
protected:
    // One row of the file. The tests fill it by position, so the order of the members matters; a
    // null dtr leaves the DTR field blank.
    struct Person
    {
        QString npsu, fm, im, ot;
        QDate dtr;
        QString status, lgota, kateg, typeDoc, serDoc, numDoc;
    };
    QString writeDbf(const QList<Person> &people)
    {
        const QString path = QDir(home.path()).filePath(QStringLiteral("LGOT.DBF"));
        platform::dbf::DbfCreator creator;
        // Each entry is name, type, length and decimals. The length limits what the tests can
        // store: 14 characters just hold a number written as 123-456-789 01, and NUM_SP cuts
        // anything past 10.
        creator.addFields({"NPSU;C;14;0", "FM;C;40;0", "IM;C;40;0", "OT;C;40;0", "DTR;D;8;0", "STATUS;C;10;0",
                           "DAT_ISKL;D;8;0", "LGOTA;C;3;0", "KATEG_EDV;C;10;0", "TYPE_DOC;C;40;0", "SER_DOC;C;14;0",
                           "NUM_DOC;C;12;0", "SER_SP;C;10;0", "NUM_SP;C;10;0"});
        EXPECT_TRUE(creator.create(path));
        // The creator only makes the empty table; the rows are added by opening it again, each
        // between append and post.
        DbfTable t;
        t.open(path);
        for (const Person &p : people) {
            t.append();
            t.setString(QStringLiteral("NPSU"), p.npsu);
            t.setString(QStringLiteral("FM"), p.fm);
            t.setString(QStringLiteral("IM"), p.im);
            t.setString(QStringLiteral("OT"), p.ot);
            if (p.dtr.isValid())
                t.setDate(QStringLiteral("DTR"), p.dtr);
            t.setString(QStringLiteral("STATUS"), p.status);
            t.setString(QStringLiteral("LGOTA"), p.lgota);
            t.setString(QStringLiteral("KATEG_EDV"), p.kateg);
            t.setString(QStringLiteral("TYPE_DOC"), p.typeDoc);
            t.setString(QStringLiteral("SER_DOC"), p.serDoc);
            t.setString(QStringLiteral("NUM_DOC"), p.numDoc);
            t.setString(QStringLiteral("SER_SP"), QStringLiteral("С"));
            t.setString(QStringLiteral("NUM_SP"), QStringLiteral("N") + p.fm);
            t.post();
        }
        t.close();
        return path;
    }
};

TEST_F(PrivilegedRefreshTest, MatchesBySnilsOrByNameAndBirthday)
{
    addPatient(1, QStringLiteral("Петров"));
    // The stored number has a dash before its last two digits where the file has a blank, so the
    // match cannot rest on equal text. The X is there to be cleared, as the file's row has an
    // empty STATUS.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET SNILS_KOD = '123-456-789-01', SNILS_BAD = 'X' WHERE IDP = 1"));
    addPatient(2, QStringLiteral("Сидоров"), QStringLiteral("Пётр"));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET MIDDLE_NAME = 'Ильич', BIRTHDAY = '03.04.1950' WHERE IDP = 2"));
    // Re-read so that the data set has the values just written by hand.
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();

    // The first row matches patient 1 by number although its name is another one. The second has
    // no number and matches patient 2 by full name and birthday, whatever the case of the letters.
    // The third matches nobody.
    const QString path = writeDbf({
        {"123-456-789 01", "Другой", "Человек", "", {}, "", "1", "081 инв", "Паспорт гражданина РФ", "4501",
         "123456"},
        {"", "СИДОРОВ", "пётр", "ильич", QDate(1950, 4, 3), "У", "", "", "СВИД О РОЖД", "II-АБ", "нет"},
        {"", "Неизвестный", "Некто", "", QDate(1960, 1, 1), "", "", "", "", "", ""},
    });
    PatientRoutines::PrivilegedRefreshReport report;
    ASSERT_TRUE(PatientRoutines(*dm).RefreshPrivilegedFromDBF(path, &report));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(report.changed, 2);
    EXPECT_EQ(report.notFound, 1);
    // The data module is shared with the rest of the program, so the run must leave the flag down
    // and the patient list on its PATIENT_IND index.
    EXPECT_FALSE(dm->BulkRefreshActive);
    EXPECT_EQ(dm->cdsPatient->IndexName(), QStringLiteral("PATIENT_IND"));

    // The privilege code 81 comes from the leading digits of KATEG_EDV, "081 инв", and not from
    // the 1 in LGOTA. COALESCE shows the cleared SNILS_BAD as a dash, since a NULL would turn the
    // whole joined text into NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(SNILS_BAD, '-') || '|' || PRIVILEGE_KOD || '|' || DOCUMENT_NAME "
                                    "|| '|' || DOCUMENT_SERIA_NAME || '|' || DOCUMENT_NUMBER FROM PATIENT WHERE IDP = 1"))
                  .toString(),
              QStringLiteral("-|81|паспорт|4501|123456"));
    // The file's STATUS is stored in SNILS_BAD. The document number "нет" is not a number, so the
    // column stays NULL and reads as -1 here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT SNILS_BAD || '|' || DOCUMENT_NAME || '|' || COALESCE(DOCUMENT_NUMBER, -1) "
                                    "FROM PATIENT WHERE IDP = 2"))
                  .toString(),
              QStringLiteral("У|св-во о рожд.|-1"));
    // The line holds SER_SP, NUM_SP and the name. N and the surname make 12 characters, which the
    // field cut to 10, hence NНеизвестн; the empty patronymic leaves only blanks at the end.
    EXPECT_TRUE(report.protocol.contains(QStringLiteral("В базе данных не найдены:\nС NНеизвестн Неизвестный Некто   \n")))
        << report.protocol.toStdString();
    EXPECT_TRUE(report.protocol.endsWith(
        QStringLiteral("Успешное завершение актуализации данных:\nИзменений  - 2\nНе найдено - 1\n")));
}

TEST_F(PrivilegedRefreshTest, ListsOnlyTheFirst999Unmatched)
{
    QList<Person> people;
    // No patients are added, so none of the 1001 rows finds a match. They are numbered from Ф0 to
    // Ф1000, which makes Ф998 the 999th and last one listed and Ф999 the first left out, while the
    // total still counts them all.
    for (int i = 0; i < 1001; ++i)
        people.append({"", QStringLiteral("Ф%1").arg(i), "И", "", QDate(1960, 1, 1), "", "", "", "", "", ""});
    PatientRoutines::PrivilegedRefreshReport report;
    ASSERT_TRUE(PatientRoutines(*dm).RefreshPrivilegedFromDBF(writeDbf(people), &report));
    EXPECT_EQ(report.notFound, 1001);
    // The blanks on both sides pick out the surname itself: NUM_SP holds the same text with an N
    // before it.
    EXPECT_TRUE(report.protocol.contains(QStringLiteral(" Ф998 ")));
    EXPECT_FALSE(report.protocol.contains(QStringLiteral(" Ф999 ")));
    EXPECT_TRUE(report.protocol.endsWith(QStringLiteral("Не найдено - 1001\n")));
}

TEST_F(PrivilegedRefreshTest, AMissingFileIsReportedAndEndsTheRun)
{
    PatientRoutines::PrivilegedRefreshReport report;
    EXPECT_FALSE(
        PatientRoutines(*dm).RefreshPrivilegedFromDBF(QDir(home.path()).filePath(QStringLiteral("NONE.DBF")), &report));
    // The window shows the text.
    EXPECT_TRUE(messages.records().empty());
    ASSERT_EQ(report.errors.size(), 1);
    EXPECT_TRUE(report.errors[0].startsWith(QStringLiteral("Не удалось открыть таблицу данных.\n\nEInOutError")))
        << report.errors[0].toStdString();
    // The flag must be down after a failure as well, not only at the end of a full run.
    EXPECT_FALSE(dm->BulkRefreshActive);
}

} // namespace
