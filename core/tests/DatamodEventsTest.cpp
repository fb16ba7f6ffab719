// The data module's dataset handlers: the patient's calculated name, the
// patient scroll with and without a bulk refresh, and the visit scroll's
// narrowing of the diagnoses. (The main window's part of the patient's
// events is in patients/tests/PatientFollowTest.cpp.)
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/ByHand.h"

#include <QDate>

using platform::db::ClientDataSet;

namespace {

// The tests share one order: insert the rows, call start(), attach the scroll handler where the
// test needs it, then move with Locate and read the data module's datasets or its
// LastPatientScroll. A move does its work inside Locate, so the results can be checked on the next
// line.
class DatamodEventsTest : public ConnectedDatamodTest
{
protected:
    void addPatient(int idp, const QString &last, const QString &first, const QString &middle = {})
    {
        core::testing::PatientRow(main(), idp).name(last, first, middle).insert();
    }
    // The visit id doubles as its handle, so visits with different ids never share one.
    void addVisit(int idv, int idp, const QDate &date)
    {
        core::testing::VisitRow(main(), idv, idp).handle(idv).date(date).insert();
    }
    // The main window's part: attach the scroll.
    void attachScroll()
    {
        // The lambda keeps the raw pointer, so the handler is good only while dm lives. Tests that
        // leave this out exercise the datasets without the patient scroll's work.
        dm->cdsPatient->AfterScroll = [d = dm.get()](ClientDataSet &ds) { d->cdsPatientAfterScroll(ds); };
    }
    // False means no such patient; callers assert on it, because the checks that follow would
    // otherwise read another patient's row.
    bool locatePatient(int idp) { return dm->cdsPatient->Locate(QStringLiteral("IDP"), idp); }
};

TEST_F(DatamodEventsTest, FioIsSurnameAndInitials)
{
    addPatient(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Сергеевич"));
    addPatient(2, QStringLiteral("Петрова"), QStringLiteral("Анна"));
    addPatient(3, QStringLiteral("Їжакевич"), QStringLiteral("Ігор"), QStringLiteral("Ёж"));
    addPatient(4, QStringLiteral("Аааааааааа-Ббббббббб-Ввввввввв"), QStringLiteral("Ян"), QStringLiteral("Юрьевич"));
    // Without a first name its point still stands, and the small letter of the middle name is kept
    // as typed: the result is "Ёлкин .ё.".
    addPatient(5, QStringLiteral("Ёлкин"), QString(), QStringLiteral("ёж"));
    start();
    const struct
    {
        int idp;
        // UTF-8 bytes, in which each Cyrillic letter takes two; they must go through fromUtf8
        // before they are compared with the field.
        const char *fio;
    } cases[] = {
        {1, "Иванов П.С."},
        {2, "Петрова А.."}, // no middle name: two points
        {3, "Їжакевич І.Ё."}, // letters beyond the Russian alphabet
        {4, "Аааааааааа-Ббббббббб-Ввввввввв Я.Ю."}, // the longest surname: 35 in all
        {5, "Ёлкин .ё."},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(locatePatient(c.idp));
        // The name is calculated without the patient scroll, which this test never attaches. The
        // format is surname, space, first initial, point, middle initial, point; in case 4 a
        // surname of 30 characters and the five of " Я.Ю." make 35.
        EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("FIO")).AsString(), QString::fromUtf8(c.fio))
            << c.idp;
    }
}

TEST_F(DatamodEventsTest, PatientScrollReadsTheVisitsAndWhatThePanelsShow)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    addVisit(11, 1, QDate(2024, 4, 7));
    start();
    attachScroll();
    ASSERT_TRUE(locatePatient(1));
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 2);
    // A reference to the module's own facts, not a copy: after the next move it shows the next
    // patient's.
    const TDatamod::PatientScrollFacts &f = dm->LastPatientScroll;
    EXPECT_EQ(f.VisitCount, 2);
    // The facts carry the date as text, day first, and take the later of the two visits: 7 April,
    // not 5 March.
    EXPECT_EQ(f.LastVisitDate, QStringLiteral("07.04.2024"));
    // Comparing with a filled optional checks two things at once: that the move did read this
    // fact, and that it found no rows. An unset optional would fail here.
    EXPECT_EQ(f.OwnAnalysesEmpty, std::optional<bool>(true));
    EXPECT_EQ(f.HospitalStaysEmpty, std::optional<bool>(true));
    EXPECT_EQ(f.AmbulanceCallsEmpty, std::optional<bool>(true));
    EXPECT_FALSE(f.DispensaryStarted);
    EXPECT_FALSE(f.MedicalExams);
    EXPECT_FALSE(f.ImmunisationRegistered);

    // A patient without visits.
    ASSERT_TRUE(locatePatient(2));
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 0);
    EXPECT_EQ(dm->LastPatientScroll.VisitCount, 0);
    EXPECT_EQ(dm->LastPatientScroll.LastVisitDate, QString());
}

// Between patients without visits the empty visits stay open as they are;
// visits shown before, or a set closed meanwhile, are loaded anew.
TEST_F(DatamodEventsTest, EmptyVisitsStayOpenFromOnePatientWithoutVisitsToTheNext)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addPatient(3, QStringLiteral("Д"), QStringLiteral("Е"));
    addVisit(10, 1, QDate(2024, 3, 5));
    start();
    attachScroll();
    ASSERT_TRUE(locatePatient(1));
    int closes = 0;
    // Counting starts with patient 1's visit already on show, so the first close counted is the
    // one made by leaving that patient.
    dm->cdsVisit->AfterClose = [&closes](ClientDataSet &) { ++closes; };
    ASSERT_TRUE(locatePatient(2));
    // One visit was shown, so the move had to close the set and load it anew for patient 2.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dm->cdsVisit->Active());
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 0);
    ASSERT_TRUE(locatePatient(3));
    // The count stays at 1: going from one empty set to another neither closes nor reopens it.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dm->cdsVisit->IsEmpty());
    // The parameter moves on even though nothing was reopened, so the open empty set is bound to
    // patient 3 and not to patient 2.
    EXPECT_EQ(dm->cdsVisit->Params()[0].AsInteger(), 3);

    // Patient 3 has no visits either, so only the closed state tells the next move that it must
    // open the set.
    dm->cdsVisit->Close();
    ASSERT_TRUE(locatePatient(2));
    EXPECT_TRUE(dm->cdsVisit->Active());
    ASSERT_TRUE(locatePatient(1));
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_EQ(dm->LastPatientScroll.LastVisitDate, QStringLiteral("05.03.2024"));
    // The handler holds a reference to the local counter, so it has to be detached before the
    // counter goes out of scope.
    dm->cdsVisit->AfterClose = nullptr;
}

TEST_F(DatamodEventsTest, PatientScrollFactsComeFromThePatientsRows)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    const QDate day(2024, 3, 5);
    // Patient 1 has everything the main window marks.
    row(QStringLiteral("ANALSELF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("KOD_AN"), 7).insert();
    row(QStringLiteral("STACIONAR")).set(QStringLiteral("IDH"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("DATE_ENTER"), day).insert();
    const auto call = [this](int id, int idp, const QDate &date) {
        row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), id).set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("CALL_DATE"), date).insert();
    };
    call(1, 1, day);
    // A null end date is an open registration; a filled one closes it.
    const auto immunisation = [this](int id, int idp, const QVariant &end) {
        row(QStringLiteral("IMUN_PATIENT_ACC")).set(QStringLiteral("ID_P_ACC"), id).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("END_ACC"), end).insert();
    };
    immunisation(1, 1, QVariant());
    // A card counts only with both a start date and a visit number other than 0. Card 1 (visit 10,
    // 5 March) is enough for patient 1, and card 2 without a start does not undo it.
    const auto ddCard = [this](int id, int idp, int idv, const QVariant &begin) {
        row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("IDV"), idv).set(QStringLiteral("DAT_B_DD"), begin).insert();
    };
    ddCard(1, 1, 10, day);
    ddCard(2, 1, 11, QVariant());
    // Visit number 0 does not rule out a medical exam, as it does a card.
    row(QStringLiteral("MEDOSM")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("IDV"), 0).insert();
    // Patient 2 only what does not count: a call before the calls' first
    // date, a closed registration, cards without a start or outside visits.
    call(2, 2, QDate(2001, 1, 1));
    immunisation(2, 2, day);
    ddCard(3, 2, 12, QVariant());
    ddCard(4, 2, 0, day);
    start();
    attachScroll();

    ASSERT_TRUE(locatePatient(1));
    const TDatamod::PatientScrollFacts &f = dm->LastPatientScroll;
    EXPECT_EQ(f.OwnAnalysesEmpty, std::optional<bool>(false));
    EXPECT_EQ(f.HospitalStaysEmpty, std::optional<bool>(false));
    EXPECT_EQ(f.AmbulanceCallsEmpty, std::optional<bool>(false));
    EXPECT_TRUE(f.ImmunisationRegistered);
    EXPECT_TRUE(f.DispensaryStarted);
    EXPECT_TRUE(f.MedicalExams);

    // Going from the patient with everything to the one with nothing shows that each fact is set
    // anew and none is left over from the move before.
    ASSERT_TRUE(locatePatient(2));
    EXPECT_EQ(f.OwnAnalysesEmpty, std::optional<bool>(true));
    EXPECT_EQ(f.HospitalStaysEmpty, std::optional<bool>(true));
    EXPECT_EQ(f.AmbulanceCallsEmpty, std::optional<bool>(true));
    EXPECT_FALSE(f.ImmunisationRegistered);
    EXPECT_FALSE(f.DispensaryStarted);
    EXPECT_FALSE(f.MedicalExams);
}

// A move leaves the patient datasets nobody shows closed, bound to the new
// patient; asked for, or opened by whoever forgot to ask, they hold the new
// patient's rows; shown, they are reopened on every move.
TEST_F(DatamodEventsTest, PatientDatasetsFollowTheMoveWhenShownOrAskedFor)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    const QDate day(2024, 3, 5);
    // Row 1 goes to patient 1, rows 2 and 3 to patient 2. The counts 1 and 2 differ, so rows of
    // the wrong patient show up in RecordCount.
    for (int idh : {1, 2, 3})
        row(QStringLiteral("STACIONAR")).set(QStringLiteral("IDH"), idh).set(QStringLiteral("IDP"), idh == 1 ? 1 : 2)
            .set(QStringLiteral("DATE_ENTER"), day).insert();
    for (int id : {1, 2, 3})
        row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), id).set(QStringLiteral("PATIENT_ID"), id == 1 ? 1 : 2)
            .set(QStringLiteral("CALL_DATE"), day).insert();
    for (int id : {1, 2, 3})
        row(QStringLiteral("MEDOSM")).set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), id == 1 ? 1 : 2)
            .set(QStringLiteral("IDV"), 0).insert();
    row(QStringLiteral("VISITS_RKV")).set(QStringLiteral("IDV"), 1).set(QStringLiteral("PATIENT_ID"), 1).insert();
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET IS_RKV = 1 WHERE IDP = 1"));
    start();
    attachScroll();
    ClientDataSet *stays = dm->dataSet(QStringLiteral("FcdsStac"));
    const struct
    {
        ClientDataSet *ds;
        int first, second; // rows of patient 1, of patient 2
    } cases[] = {{stays, 1, 2}, {dm->FcdsSMPCalls, 1, 2}, {dm->FcdsMO, 1, 2},
                 {dm->FcdsVisitsRKV, 1, 0} /* patient 2 is not in the register */};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ds->objectName().toStdString());
        // Going to patient 2 first makes the step to patient 1 a real change of patient, whichever
        // row was current before.
        ASSERT_TRUE(locatePatient(2));
        ASSERT_TRUE(locatePatient(1));
        EXPECT_FALSE(c.ds->Active());
        // PatientData opens the closed set for the current patient and returns it, so the count
        // can be read from its result.
        EXPECT_EQ(dm->PatientData(c.ds)->RecordCount(), c.first);
        ASSERT_TRUE(locatePatient(2));
        // Asking once does not make a set shown: the next move closes it again.
        EXPECT_FALSE(c.ds->Active());
        EXPECT_EQ(dm->PatientData(c.ds)->RecordCount(), c.second);
    }

    // Opened without asking: the new patient's rows all the same.
    ASSERT_TRUE(locatePatient(1));
    stays->Open();
    EXPECT_EQ(stays->RecordCount(), 1);
    // Asking for a set that is already open for the current patient gives the same rows.
    EXPECT_EQ(dm->PatientData(stays)->RecordCount(), 1);

    {
        // The set counts as shown only while this object lives. The block ends its life, and the
        // move after it leaves the set closed again.
        TDatamod::PatientDataShown shown(*dm, {stays});
        ASSERT_TRUE(locatePatient(2));
        EXPECT_TRUE(stays->Active());
        EXPECT_EQ(stays->RecordCount(), 2);
        ASSERT_TRUE(locatePatient(1));
        EXPECT_EQ(stays->RecordCount(), 1);
    }
    ASSERT_TRUE(locatePatient(2));
    EXPECT_FALSE(stays->Active());
}

// The move's reads end before the visits' handlers run: a handler that
// writes (the visit editor's card rows) finds no transaction of the move's.
TEST_F(DatamodEventsTest, VisitHandlersRunAfterTheMovesReadsAndMayWrite)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    start();
    attachScroll();
    int handled = 0;
    // Runs inside Locate, while the patient's move is still under way, which is why an open
    // transaction of the move would be visible here.
    dm->cdsVisit->AfterScroll = [&](ClientDataSet &visit) {
        EXPECT_FALSE(db().inTransaction());
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE VISITS SET DATE_INPUT = ? WHERE IDV = ?"),
                     platform::db::Params{QDate(2024, 3, 6), visit.FieldByName(QStringLiteral("F_ID")).AsInteger()});
        ++handled;
    };
    // Patient 2 has no visits, so coming back to patient 1 has to load visit 10 and scroll to it.
    ASSERT_TRUE(locatePatient(2));
    ASSERT_TRUE(locatePatient(1));
    // Only that the handler ran matters; how many times a move scrolls the visits is left open.
    EXPECT_GT(handled, 0);
    EXPECT_FALSE(db().inTransaction());
    // Read back from the table, not from the dataset: the handler's 6 March has reached the
    // database.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_INPUT FROM VISITS WHERE IDV = 10")).toDate(), QDate(2024, 3, 6));
    EXPECT_EQ(dm->LastPatientScroll.VisitCount, 1);
}

// The move's statements are the connection's, prepared again after a
// structure change made through it (an index its facts read dropped: a
// statement held past it would keep the index in use) and after a
// reconnection.
TEST_F(DatamodEventsTest, MoveAfterAStructureChangeOrAReconnectionReadsAfresh)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    row(QStringLiteral("MEDOSM")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("IDV"), 0).insert();
    start();
    attachScroll();
    // Starts at patient 2 and ends at patient 1, so it can be run repeatedly and both facts change
    // on each step. A failed ASSERT leaves only this lambda, not the test.
    const auto moveBetween = [this] {
        ASSERT_TRUE(locatePatient(2));
        EXPECT_EQ(dm->LastPatientScroll.VisitCount, 0);
        EXPECT_FALSE(dm->LastPatientScroll.MedicalExams);
        ASSERT_TRUE(locatePatient(1));
        EXPECT_EQ(dm->LastPatientScroll.VisitCount, 1);
        EXPECT_TRUE(dm->LastPatientScroll.MedicalExams);
    };
    moveBetween();

    db().execute(QStringLiteral("DROP INDEX MEDOSM_IDX1"));
    // Confirms in Firebird's own list of indices that the drop took effect before the moves are
    // repeated.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'MEDOSM_IDX1'")), 0);
    {
        SCOPED_TRACE("after the structure change");
        moveBetween();
    }

    // Both own and the data module let go of the databases before the module connects again by the
    // same paths.
    own.disconnect();
    dm->DisconnectDatabases();
    QString error;
    ASSERT_TRUE(dm->ConnectDatabases({}, {}, {}, {}, {}, mainDb->path(), tabDb->path(), error, false))
        << error.toStdString();
    attachScroll();  // as the main window does after a connection
    {
        SCOPED_TRACE("after the reconnection");
        moveBetween();
    }
}

TEST_F(DatamodEventsTest, BulkRefreshSkipsTheScroll)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    start();
    attachScroll();
    ASSERT_TRUE(locatePatient(1));
    ASSERT_EQ(dm->cdsVisit->RecordCount(), 1);

    // Set only after patient 1's visit is loaded, so there is something on show that could wrongly
    // change.
    dm->BulkRefreshActive = true;
    ASSERT_TRUE(locatePatient(2));
    // The visits did not follow.
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger(), 1);
    // The facts stay behind as well: a scroll that ran would have set the count to 0 for patient
    // 2.
    EXPECT_EQ(dm->LastPatientScroll.VisitCount, 1);
}

TEST_F(DatamodEventsTest, CalculatedNameFollowsThePost)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    start();
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Я"));
    dm->cdsPatient->Post();
    // Read straight after Post, with no reload between: the new surname is already in the name,
    // and the missing middle name still leaves its point.
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("FIO")).AsString(), QStringLiteral("Я Б.."));
}

TEST_F(DatamodEventsTest, VisitScrollShowsItsDiagnosesMainFirst)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addVisit(10, 1, QDate(2024, 3, 5));
    addVisit(11, 1, QDate(2024, 4, 7));
    // The parameter main hides the fixture's main(), hence this->main() for the connection.
    const auto disease = [this](int id, int visit, int main, const char *code) {
        core::testing::DiagnosisRow(this->main(), id, visit, 1, QString::fromLatin1(code)).mainInVisit(main).insert();
    };
    // The secondary diagnosis has the lower id and is inserted first, so order by id or by
    // insertion would put J06 ahead of I10.
    disease(100, 10, 0, "J06");
    disease(101, 10, 1, "I10");
    disease(102, 11, 1, "K29");
    start();
    ClientDataSet *diseases = dm->cdsDiseases;
    diseases->Close();
    // The set is loaded for the whole patient, here all three diagnoses of both visits; the visit
    // scroll then narrows it. The parameter is changed while the set is closed and takes effect on
    // Open.
    diseases->Params()[0].SetAsInteger(1);
    diseases->Open();
    // The patient scroll is not attached in this test, so the visits have to be loaded by hand.
    dm->ReopenVisits(1, QString());
    dm->cdsVisit->AfterScroll = [d = dm.get()](ClientDataSet &ds) { d->cdsVisitAfterScroll(ds); };
    ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
    ASSERT_EQ(diseases->RecordCount(), 2);
    // The narrowing promises an order, not a cursor position, so the test goes to the first row
    // before reading it.
    diseases->First();
    EXPECT_EQ(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("I10"));
    ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 11));
    // One row and not three: the narrowing to visit 11 replaces the one to visit 10.
    ASSERT_EQ(diseases->RecordCount(), 1);
    EXPECT_EQ(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("K29"));
}

TEST_F(DatamodEventsTest, ReconcileErrorNamesThePatientSave)
{
    start();
    platform::db::ReconcileError error;
    error.message = QStringLiteral("violation of PRIMARY KEY");
    platform::db::ReconcileAction action = platform::db::ReconcileAction::Skip;
    // The handler is called directly with a made-up error, so no save has to fail in the database.
    dm->cdsPatient->OnReconcileError(*dm->cdsPatient, error, action);
    // The action is Skip before and after: the handler reports the error and does not ask for
    // anything else.
    EXPECT_EQ(action, platform::db::ReconcileAction::Skip);
    // Exactly one message, asserted before the first record is read; start() must not have left
    // any of its own.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Ошибка при сохранении данных пациента в БД\nviolation of PRIMARY KEY"));
}

} // namespace
