// The house lists built from the patients, saved into HOUSES through their
// change logs and refreshed from the patients again.
#include "houses/tests/HousesFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/Errors.h"

#include <gtest/gtest.h>

namespace {

using platform::db::ClientDataSet;

using houses::testing::HousesTest;

TEST_F(HousesTest, BuildingTakesTheInitialValuesSettlementAndAddsItsMissingDistricts)
{
    addPatient(1, 3, 7, QStringLiteral("б"), 1, 10);
    addPatient(2, 5, 9, {}, 9, 20);
    addPatient(3, 5, 4, {}, 0, 20);
    connect();
    // A user's initial values naming the settlement.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE INITIAL SET NAS_PUNKT_KOD = 20"));
    build();
    EXPECT_EQ(listRows(lists->cdsOddHouses), QStringList{QStringLiteral("5/9//9/-")});
    EXPECT_EQ(listRows(lists->cdsEvenHouses), QStringList{QStringLiteral("5/4//-/-")});  // district 0 as none
    EXPECT_EQ(lists->PendingChanges(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM DISTRICTS WHERE KOD = 9")).toString(), QStringLiteral("9"));
}

TEST_F(HousesTest, SavingTheBuiltListsWritesOneDistrictPerAddressAndTheRefreshShowsTheRest)
{
    addPatient(1, 3, 12, QStringLiteral("a"), 1);
    addPatient(2, 3, 12, QStringLiteral("A"), 2);
    addPatient(3, 3, 14, {}, {});             // no district: never written
    addPatient(4, 5, 7, QStringLiteral("КОРПУС"), 1);  // six letters, HOUSES keeps five
    addPatient(5, 9, 11, {}, 2);              // street missing from the book
    connect();
    build();
    EXPECT_EQ(listRows(lists->cdsEvenHouses),
              (QStringList{QStringLiteral("3/12/A/1/-"), QStringLiteral("3/12/A/2/-"), QStringLiteral("3/14//-/-")}));
    lists->SaveLists();
    EXPECT_EQ(housesTable(), (QStringList{QStringLiteral("3/12/A/1"), QStringLiteral("5/7/КОРПУ/1")}));
    EXPECT_EQ(listRows(lists->cdsEvenHouses), (QStringList{QStringLiteral("3/12/A/1/1"), QStringLiteral("3/14//-/1")}));
    EXPECT_EQ(lists->PendingChanges(), 0);

    lists->Refresh();
    EXPECT_TRUE(listRows(lists->cdsEvenHouses).contains(QStringLiteral("3/12/A/2/0")));
    EXPECT_TRUE(listRows(lists->cdsEvenHouses).contains(QStringLiteral("3/12/A/1/1")));
    EXPECT_TRUE(listRows(lists->cdsEvenHouses).contains(QStringLiteral("3/14//-/0")));
    EXPECT_TRUE(listRows(lists->cdsOddHouses).contains(QStringLiteral("5/7/КОРПУС/1/0")));
    EXPECT_TRUE(listRows(lists->cdsOddHouses).contains(QStringLiteral("9/11//2/0")));
    EXPECT_EQ(lists->PendingChanges(), 0);
}

TEST_F(HousesTest, DistributionMarksSavedRowsAndASavedRowsDistrictIsWrittenOnlyWhenGiven)
{
    addHouse(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(2, 5, 7, {}, 2);
    connect();
    distribute();
    EXPECT_EQ(listRows(lists->cdsEvenHouses), QStringList{QStringLiteral("3/12/A/1/1")});
    EXPECT_EQ(listRows(lists->cdsOddHouses), QStringList{QStringLiteral("5/7//2/0")});
    EXPECT_EQ(lists->PendingChanges(), 0);

    ClientDataSet &even = lists->cdsEvenHouses;
    even.First();
    even.Edit();
    even.FieldByName(QStringLiteral("F_DISTRICT_KOD")).Clear();
    even.Post();
    lists->SaveLists();
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12/A/1")});

    even.Edit();
    even.FieldByName(QStringLiteral("F_DISTRICT_KOD")).SetAsInteger(2);
    even.Post();
    lists->SaveLists();
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12/A/2")});
}

// The database refusing a HOUSES row fails the save of that list whole:
// nothing of it stays written and its changes stay pending; the even list,
// written before, stays committed.
TEST_F(HousesTest, ARefusedHousesRowFailsTheSaveOfItsListAndKeepsItPending)
{
    main().execute(QStringLiteral("ALTER TABLE HOUSES ADD CONSTRAINT CHK_NO_13 CHECK (HOUSE_NUMBER <> 13)"));
    addPatient(1, 3, 12, {}, 1);
    addPatient(2, 3, 11, {}, 1);
    addPatient(3, 3, 13, {}, 2);
    connect();
    build();
    EXPECT_THROW(lists->SaveLists(), platform::db::Error);
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12//1")});
    EXPECT_EQ(lists->cdsEvenHouses.ChangeCount(), 0);
    EXPECT_EQ(lists->cdsOddHouses.ChangeCount(), 2);
    EXPECT_EQ(listRows(lists->cdsOddHouses), (QStringList{QStringLiteral("3/11//1/-"), QStringLiteral("3/13//2/-")}));
}

// The writes go in batches of a hundred inside the list's transaction.
TEST_F(HousesTest, AListOfMoreThanAHundredHousesIsWrittenWhole)
{
    for (int i = 1; i <= 130; ++i)
        addPatient(i, 3, 2 * i, {}, 1 + i % 2);
    connect();
    build();
    lists->SaveLists();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM HOUSES")), 130);
    EXPECT_EQ(lists->PendingChanges(), 0);
}

} // namespace
