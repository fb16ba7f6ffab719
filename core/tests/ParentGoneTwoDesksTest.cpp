// A row that hangs on a patient or a visit, stored from one desk while
// another desk deletes that parent: the delete takes the patient's lock,
// the insert checks under it that its parent is still there, and nothing is
// left hanging on a parent that is gone.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/VisitRoutines.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"

using platform::db::ClientDataSet;
using platform::db::Connection;

namespace {

const QDate kDay(2024, 3, 1);

class ParentGoneTwoDesksTest : public RoutinesFixture
{
protected:
    void SetUp() override
    {
        RoutinesFixture::SetUp();
        if (HasFatalFailure())
            return;
        other.connect(mainDb->params());
    }
    void TearDown() override
    {
        other.disconnect();
        RoutinesFixture::TearDown();
    }
    // The other desk's delete, as its card's command runs it.
    void otherDeskDeletes(const QString &sql, const QVariant &key)
    {
        other.startTransaction();
        platform::db::testing::byHand(other, sql, {key});
        other.commit();
    }
    Connection other{QStringLiteral("OTHER_DESK")};
};

TEST_F(ParentGoneTwoDesksTest, APatientDeletedOnAnotherDeskTakesNoVisit)
{
    addPatient(1, QStringLiteral("Петров"));
    addDoctor(1, 5);
    // This desk shows the patient and starts a new visit of his.
    ClientDataSet &v = visitRow(1, 0);
    v.FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(1);
    otherDeskDeletes(QStringLiteral("DELETE FROM PATIENT WHERE IDP = ?"), 1);
    // A case number drawn and none (a visit continuing a case).
    for (const bool draw : {true, false}) {
        SCOPED_TRACE(draw);
        VisitRoutines::VisitArgs a;
        a.visitId = draw ? 20 : 21;
        a.patientId = 1;
        a.dateVisit = kDay;
        a.doctor = 1;
        a.purpose = 1;
        a.handle = 1;
        a.drawHandle = draw;
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).InsertVisit(a, &refused);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(ok.error.contains(routines::PatientGoneText())) << ok.error.toStdString();
        EXPECT_FALSE(db().inTransaction());
    }
    v.Cancel();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 0);
}

TEST_F(ParentGoneTwoDesksTest, ADiagnosisIsNotAddedToAVisitOrAPatientAnotherDeskDeleted)
{
    addPatient(1, QStringLiteral("Петров"));
    addPatient(2, QStringLiteral("Сидоров"));
    addDoctor(1, 5);
    addVisit(10, 1, 1, kDay);
    // A stored visit this desk shows, deleted on the other desk.
    visitRow(1, 10);
    diseasesOf(1).Append();
    otherDeskDeletes(QStringLiteral("DELETE FROM VISITS WHERE IDV = ?"), 10);
    QString message;
    platform::db::ApplyResult ok = VisitRoutines(*dm).InsertDisease(10, 1, message, QStringLiteral("J06.9"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ok.error.contains(VisitRoutines::VisitGoneForDiagnosisText())) << ok.error.toStdString();
    dm->cdsDiseases->Cancel();

    // A new visit's diagnosis (stored before the visit) of a patient the
    // other desk deleted.
    ClientDataSet &v = visitRow(2, 0);
    v.FieldByName(QStringLiteral("F_ID")).SetAsInteger(30);
    v.FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(2);
    diseasesOf(2).Append();
    otherDeskDeletes(QStringLiteral("DELETE FROM PATIENT WHERE IDP = ?"), 2);
    ok = VisitRoutines(*dm).InsertDisease(30, 1, message, QStringLiteral("J06.9"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ok.error.contains(routines::PatientGoneText())) << ok.error.toStdString();
    dm->cdsDiseases->Cancel();
    v.Cancel();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES")), 0);
    EXPECT_FALSE(db().inTransaction());
}

// The other desk is in the middle of storing a visit of the patient (his
// lock taken, the row written) when this desk deletes him: the delete waits
// for it and takes that visit with him.
TEST_F(ParentGoneTwoDesksTest, APatientsDeleteWaitsForAVisitBeingStoredAndTakesIt)
{
    addPatient(1, QStringLiteral("Петров"));
    addDoctor(1, 5);
    core::testing::OtherDesk desk(mainDb->params());
    desk.midSave([](Connection &c) {
        routines::LockPatientRules(c, 1);
        c.execute(QStringLiteral("INSERT INTO VISITS (IDV, PATIENT_ID, HANDLE_ID, DATE_VISIT, DOCTOR, PURPOSE) "
                                 "VALUES (40, 1, 1, ?, 1, 1)"),
                  {kDay});
    });
    desk.commitSoon();
    selectPatient(1);
    const platform::db::ApplyResult ok =
        PatientRoutines(*dm).DeletePatient(1, QDate(), PatientRoutines::ShownPatient(*dm->cdsPatient));
    desk.finish();
    EXPECT_TRUE(ok) << ok.error.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 0);
}

} // namespace
