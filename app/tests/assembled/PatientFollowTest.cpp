// The main window follows cdsPatient: the card's lock, unlock and state and
// the status panels on the dataset's edit, insert, post, cancel and scroll,
// also when the dataset is moved or edited from outside the window.
#include "app/tests/assembled/MainWindowFixture.h"

#include "patients/StatusPanelBar.h"

#include <QAction>

namespace {

using platform::db::ClientDataSet;
using PatientFollowTest = MainWindowTest;

// Patient 1 owns both visits and patient 2 none, so the moves 2, 1, 2 show the panels filled and
// then emptied by the scroll alone, with no call on the window in between.
TEST_F(PatientFollowTest, PatientScrollFillsThePanelsAndImages)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    for (const auto &[idv, date] : {std::pair{10, QDate(2024, 3, 5)}, std::pair{11, QDate(2024, 4, 7)}})
        platform::db::testing::RowBuilder(main(), QStringLiteral("VISITS"))
            .set(QStringLiteral("IDV"), idv)
            .set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("HANDLE_ID"), idv)
            .set(QStringLiteral("DATE_VISIT"), date)
            .insert();
    TfmMain &w = openWindow();
    const auto image = [&w](const char *action) {
        return w.actionNamed(QString::fromLatin1(action))->property("imageIndex").toInt();
    };
    // Going to 2 first makes the next Locate a real change of row, whichever row the window opened
    // on.
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" просмотр"));
    // The count matches visits 10 and 11, and the date two panels on is the later of theirs: 7
    // April, not 5 March.
    EXPECT_EQ(w.stbCurrentHospital->panelText(5), QStringLiteral("2"));
    EXPECT_EQ(w.stbCurrentHospital->panelText(7), QStringLiteral("07.04.2024"));
    EXPECT_EQ(image("acAnalys"), 39);
    EXPECT_EQ(image("acHosp"), 3);
    EXPECT_EQ(image("acSMPCallsAll"), 44);
    EXPECT_FALSE(w.actionNamed(QStringLiteral("acDD"))->isVisible());
    EXPECT_TRUE(w.stbMainFM->panelText(4).startsWith(QStringLiteral("Актуализация: ")));
    // The card shows the patient scrolled to.
    EXPECT_EQ(w.edDBLastName->text(), QStringLiteral("А"));

    // A patient without visits.
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    // Without visits the count reads 0 but the date is blank. A panel left alone by the scroll
    // would still show 2 and 07.04.2024.
    EXPECT_EQ(w.stbCurrentHospital->panelText(5), QStringLiteral("0"));
    EXPECT_EQ(w.stbCurrentHospital->panelText(7), QString());
}

// One dataset is taken through edit and post, insert and cancel, edit and cancel. After each step
// the card state and the attached update handler must agree: detached while editing or new,
// attached while viewing.
TEST_F(PatientFollowTest, EditInsertPostAndCancelSetTheCardStateAndLock)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    TfmMain &w = openWindow();
    ClientDataSet &p = *dm->cdsPatient;
    p.Edit();
    EXPECT_EQ(w.PatientCardState, TfmMain::CardEditing);
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" изменение"));
    EXPECT_FALSE(w.UpdateHandlerAttached); // locked
    p.FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Я"));
    p.Post();
    p.ApplyUpdates(0);
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" просмотр"));
    EXPECT_TRUE(w.UpdateHandlerAttached);
    p.Insert();
    EXPECT_EQ(w.PatientCardState, TfmMain::CardNew);
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" новый пациент"));
    EXPECT_FALSE(w.UpdateHandlerAttached);
    // A cancelled insert scrolls back to a stored row: the scroll has the
    // last word on the panel.
    p.Cancel();
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    EXPECT_TRUE(w.UpdateHandlerAttached);
    // Cancelling an edit stays on the same row, so no scroll follows and the cancel's own text
    // remains in the panel, unlike after the cancelled insert.
    p.Edit();
    p.Cancel();
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" отмена изменений - просмотр"));
    EXPECT_TRUE(w.UpdateHandlerAttached);
}

TEST_F(PatientFollowTest, BulkRefreshSkipsTheScrollAndEditButNotTheCancel)
{
    addPatient(1, QStringLiteral("А"), QStringLiteral("Б"));
    addPatient(2, QStringLiteral("В"), QStringLiteral("Г"));
    TfmMain &w = openWindow();
    ClientDataSet &p = *dm->cdsPatient;
    // The start on row 1, before the flag is raised, makes the later Locate of 2 a real scroll.
    ASSERT_TRUE(p.Locate(QStringLiteral("IDP"), 1));
    // The window never writes this marker text itself, so finding it again proves that no handler
    // touched the panel.
    w.stbCurrentHospital->setPanelText(3, QStringLiteral("before"));
    w.stbCurrentHospital->setPanelText(5, QStringLiteral("before"));

    dm->BulkRefreshActive = true;
    ASSERT_TRUE(p.Locate(QStringLiteral("IDP"), 2));
    // The dataset does enter its edit state here, which gives the Cancel below something to cancel
    // even though the card did not follow.
    p.Edit();
    // Neither the card nor the panels followed.
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral("before"));
    EXPECT_EQ(w.stbCurrentHospital->panelText(5), QStringLiteral("before"));
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    EXPECT_TRUE(w.UpdateHandlerAttached);
    // The skipped edit left the card viewing, so the editing state is set by hand. Otherwise the
    // check after Cancel would pass even if the cancel did nothing.
    w.PatientCardState = TfmMain::CardEditing;
    p.Cancel();
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" отмена изменений - просмотр"));
    dm->BulkRefreshActive = false;
}

} // namespace
