// The data module's dataset handlers: the patient's calculated name, the
// patient scroll with and without a bulk refresh, the card states, and the
// visit scroll's narrowing of the diagnoses.
#include "core/testing/DatamodTest.h"

#include "core/DatamodWindowLinks.h"

#include <QDate>
#include <QMap>

using platform::db::ClientDataSet;

namespace {

// Records what the handlers ask of the main window.
struct RecordingMainWindow : TDatamod::MainWindowLink
{
    QMap<int, QString> hospitalPanels;
    QMap<int, QString> mainPanels;
    QMap<QString, int> images;
    QMap<QString, bool> visible;
    int cardState = -1;
    int locks = 0, unlocks = 0, refNames = 0, saves = 0;
    bool actionsExist = false;
    int calls = 0;

    void ShowPatientRefNames() override { ++refNames, ++calls; }
    void LockForEditing() override { ++locks, ++calls; }
    void UnlockAfterEditing() override { ++unlocks, ++calls; }
    void SavePatient() override { ++saves, ++calls; }
    void SetPatientCardState(int state) override { cardState = state, ++calls; }
    void SetHospitalPanel(int panel, const QString &text) override { hospitalPanels[panel] = text, ++calls; }
    void SetMainPanel(int panel, const QString &text) override { mainPanels[panel] = text, ++calls; }
    void SetActionsExistVisible(bool v) override { actionsExist = v, ++calls; }
    void SetActionImage(const QString &action, int image) override { images[action] = image, ++calls; }
    void SetActionVisible(const QString &action, bool v) override { visible[action] = v, ++calls; }
};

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
    // The main window's part: attach the scroll and the link.
    void attachMainWindow()
    {
        dm->MainWindow = &window;
        dm->cdsPatient->AfterScroll = [d = dm.get()](ClientDataSet &ds) { d->cdsPatientAfterScroll(ds); };
    }
    void TearDown() override
    {
        if (dm)
            dm->MainWindow = nullptr;
        ConnectedDatamodTest::TearDown();
    }
    bool locatePatient(int idp) { return dm->cdsPatient->Locate(QStringLiteral("IDP"), idp); }

    RecordingMainWindow window;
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

TEST_F(DatamodEventsTest, PatientScrollReadsTheVisitsAndFillsThePanels)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    addVisit(11, 1, QDate(2024, 4, 7));
    start();
    attachMainWindow();
    ASSERT_TRUE(locatePatient(1));
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 2);
    EXPECT_EQ(window.hospitalPanels.value(3), QStringLiteral(" просмотр"));
    EXPECT_EQ(window.hospitalPanels.value(5), QStringLiteral("2"));
    EXPECT_EQ(window.hospitalPanels.value(7), QStringLiteral("07.04.2024"));
    EXPECT_EQ(window.images.value(QStringLiteral("acAnalys")), 39);
    EXPECT_EQ(window.images.value(QStringLiteral("acHosp")), 3);
    EXPECT_EQ(window.images.value(QStringLiteral("acSMPCallsAll")), 44);
    EXPECT_FALSE(window.visible.value(QStringLiteral("acDD"), true));
    EXPECT_TRUE(window.mainPanels.value(4).startsWith(QStringLiteral("Актуализация: ")));
    EXPECT_EQ(window.refNames, 1);

    // A patient without visits.
    ASSERT_TRUE(locatePatient(2));
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 0);
    EXPECT_EQ(window.hospitalPanels.value(5), QStringLiteral("0"));
    EXPECT_EQ(window.hospitalPanels.value(7), QString());
}

TEST_F(DatamodEventsTest, BulkRefreshSkipsTheScrollButNotTheCancel)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    addVisit(10, 1, QDate(2024, 3, 5));
    start();
    attachMainWindow();
    ASSERT_TRUE(locatePatient(1));
    ASSERT_EQ(dm->cdsVisit->RecordCount(), 1);

    dm->BulkRefreshActive = true;
    window = RecordingMainWindow{};
    ASSERT_TRUE(locatePatient(2));
    // Neither the card nor the visits followed.
    EXPECT_EQ(window.calls, 0);
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger(), 1);

    dm->cdsPatient->Edit();
    EXPECT_EQ(window.calls, 0);
    dm->cdsPatient->Cancel();
    EXPECT_EQ(window.cardState, 2);
    EXPECT_EQ(window.unlocks, 1);
    EXPECT_EQ(window.hospitalPanels.value(3), QStringLiteral(" отмена изменений - просмотр"));
}

TEST_F(DatamodEventsTest, EditInsertAndPostSetTheCardState)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    start();
    dm->MainWindow = &window;
    dm->cdsPatient->Edit();
    EXPECT_EQ(window.cardState, 1);
    EXPECT_EQ(window.hospitalPanels.value(3), QStringLiteral(" изменение"));
    dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Я"));
    dm->cdsPatient->Post();
    EXPECT_EQ(window.cardState, 2);
    EXPECT_EQ(window.hospitalPanels.value(3), QStringLiteral(" просмотр"));
    // The calculated name follows the post.
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("FIO")).AsString(), QStringLiteral("Я Б.."));
    dm->cdsPatient->Insert();
    EXPECT_EQ(window.cardState, 0);
    EXPECT_EQ(window.hospitalPanels.value(3), QStringLiteral(" новый пациент"));
    EXPECT_EQ(window.locks, 2);
    dm->cdsPatient->Cancel();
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
