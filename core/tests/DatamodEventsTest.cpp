// The data module's dataset handlers: the patient's calculated name, the
// patient scroll with and without a bulk refresh, and the visit scroll's
// narrowing of the diagnoses. (The main window's part of the patient's
// events is in patients/tests/PatientFollowTest.cpp.)
#include "core/testing/DatamodTest.h"

#include <QDate>

using platform::db::ClientDataSet;

namespace {

class DatamodEventsTest : public ConnectedDatamodTest
{
protected:
    void addPatient(int idp, const QString &last, const QString &first, const QString &middle = {})
    {
        core::testing::PatientRow(main(), idp).name(last, first, middle).insert();
    }
    void addVisit(int idv, int idp, const QDate &date)
    {
        core::testing::VisitRow(main(), idv, idp).handle(idv).date(date).insert();
    }
    // The main window's part: attach the scroll.
    void attachScroll()
    {
        dm->cdsPatient->AfterScroll = [d = dm.get()](ClientDataSet &ds) { d->cdsPatientAfterScroll(ds); };
    }
    bool locatePatient(int idp) { return dm->cdsPatient->Locate(QStringLiteral("IDP"), idp); }
};

TEST_F(DatamodEventsTest, FioIsSurnameAndInitials)
{
    addPatient(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Сергеевич"));
    addPatient(2, QStringLiteral("Петрова"), QStringLiteral("Анна"));
    start();
    const struct
    {
        int idp;
        const char *fio;
    } cases[] = {
        {1, "Иванов П.С."},
        {2, "Петрова А.."}, // no middle name: two points
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(locatePatient(c.idp));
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
    const TDatamod::PatientScrollFacts &f = dm->LastPatientScroll;
    EXPECT_EQ(f.VisitCount, 2);
    EXPECT_EQ(f.LastVisitDate, QStringLiteral("07.04.2024"));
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

TEST_F(DatamodEventsTest, BulkRefreshSkipsTheScroll)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    start();
    attachScroll();
    ASSERT_TRUE(locatePatient(1));
    ASSERT_EQ(dm->cdsVisit->RecordCount(), 1);

    dm->BulkRefreshActive = true;
    ASSERT_TRUE(locatePatient(2));
    // The visits did not follow.
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger(), 1);
    EXPECT_EQ(dm->LastPatientScroll.VisitCount, 1);
}

TEST_F(DatamodEventsTest, CalculatedNameFollowsThePost)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    start();
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Я"));
    dm->cdsPatient->Post();
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("FIO")).AsString(), QStringLiteral("Я Б.."));
}

TEST_F(DatamodEventsTest, VisitScrollShowsItsDiagnosesMainFirst)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addVisit(10, 1, QDate(2024, 3, 5));
    addVisit(11, 1, QDate(2024, 4, 7));
    const auto disease = [this](int id, int visit, int main, const char *code) {
        core::testing::DiagnosisRow(this->main(), id, visit, 1, QString::fromLatin1(code)).mainInVisit(main).insert();
    };
    disease(100, 10, 0, "J06");
    disease(101, 10, 1, "I10");
    disease(102, 11, 1, "K29");
    start();
    ClientDataSet *diseases = dm->cdsDiseases;
    diseases->Close();
    diseases->Params()[0].SetAsInteger(1);
    diseases->Open();
    dm->ReopenVisits(1, QString());
    dm->cdsVisit->AfterScroll = [d = dm.get()](ClientDataSet &ds) { d->cdsVisitAfterScroll(ds); };
    ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
    ASSERT_EQ(diseases->RecordCount(), 2);
    diseases->First();
    EXPECT_EQ(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("I10"));
    ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 11));
    ASSERT_EQ(diseases->RecordCount(), 1);
    EXPECT_EQ(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("K29"));
}

TEST_F(DatamodEventsTest, ReconcileErrorNamesThePatientSave)
{
    start();
    platform::db::ReconcileError error;
    error.message = QStringLiteral("violation of PRIMARY KEY");
    platform::db::ReconcileAction action = platform::db::ReconcileAction::Skip;
    dm->cdsPatient->OnReconcileError(*dm->cdsPatient, error, action);
    EXPECT_EQ(action, platform::db::ReconcileAction::Skip);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Ошибка при сохранении данных пациента в БД\nviolation of PRIMARY KEY"));
}

} // namespace
