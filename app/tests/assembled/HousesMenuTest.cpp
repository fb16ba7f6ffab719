// The main window's two houses commands: building is offered while HOUSES
// is empty, and working with the table once it is not.
#include "houses/THousesOnDistrictsFM.h"
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

namespace {

using houses::HouseLists;

// Closes the window once no save or refresh runs (the build saves as soon
// as the window shows).
void closeWhenIdle(THousesOnDistrictsFM *window)
{
    QTimer::singleShot(10, window, [window] {
        if (window->JobRunning)
            return closeWhenIdle(window);
        window->Activate();
        window->accept();
    });
}

class HousesMenuTest : public MainWindowTest
{
};

TEST_F(HousesMenuTest, BuildingIsOfferedWhileHousesIsEmptyAndRecountsItAfterwards)
{
    HouseLists::SavePauseMs = 0;
    main().execute(QStringLiteral("INSERT INTO STREETS (ID, KOD, NAME) VALUES (1, 3, 'Садовая')"));
    addPatient(1, QStringLiteral("Жилец"), {}, {}, [](platform::db::testing::RowBuilder &r) {
        r.set(QStringLiteral("STREET_KOD"), 3).set(QStringLiteral("HOUSE_NUMBER"), 12).set(QStringLiteral("DISTRICT_KOD"), 4);
    });
    TfmMain &w = openWindow();
    QAction *make = w.actionNamed(QStringLiteral("acMakeHousesOnDistricts"));
    QAction *work = w.actionNamed(QStringLiteral("acHousesOnDistricts"));
    EXPECT_TRUE(make->isEnabled());
    EXPECT_FALSE(work->isEnabled());

    whenModal<THousesOnDistrictsFM>([](THousesOnDistrictsFM *fm) { closeWhenIdle(fm); });
    make->trigger();
    EXPECT_EQ(dm->HousesCount, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM HOUSES WHERE STREET_KOD = 3 AND DISTRICT_KOD = 4")), 1);
    w.aclPatientsUpdate();
    EXPECT_FALSE(make->isEnabled());
    EXPECT_TRUE(work->isEnabled());

    whenModal<THousesOnDistrictsFM>([](THousesOnDistrictsFM *fm) {
        EXPECT_EQ(fm->Lists().cdsEvenHouses.FieldByName(QStringLiteral("F_SAVED")).AsInteger(), 1);
        closeWhenIdle(fm);
    });
    work->trigger();
}

} // namespace
