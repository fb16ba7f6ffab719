// The house edits: the one-house panel's checks, adding and changing a
// house with its patients following, one district for several houses, and
// deleting a house.
#include "houses/tests/HousesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/Connection.h"

#include <gtest/gtest.h>

namespace {

using platform::db::ClientDataSet;

using houses::HouseEditMode;
using houses::HouseField;
using houses::HouseInput;
using houses::HouseSaveOutcome;
using houses::HouseValues;
using houses::testing::HousesTest;

// Table-driven: each case is typed input for one side, and the refusal must name both the field to
// return to and the exact message. The parity cases run both ways, 12 on the odd side and 7 on the
// even one.
TEST_F(HousesTest, OneHousePanelRefusesWhatIsNoHouseOfItsSide)
{
    connect();
    struct Case {
        HouseInput input;
        bool odd;
        HouseField field;
        // Kept as UTF-8 bytes, so the comparison below has to convert it with fromUtf8 for the
        // Cyrillic text to match.
        const char *message;
    } cases[] = {
        {{"3", "12а", "", ""}, false, HouseField::House, "Должно быть число"},
        {{"ул", "12", "", ""}, false, HouseField::Street, "Должно быть число"},
        {{"99", "12", "", ""}, false, HouseField::Street, "Код улицы не найден в справочнике"},
        {{"3", "12", "", ""}, true, HouseField::House, "Здесь вводим только нечетные дома"},
        {{"3", "7", "", ""}, false, HouseField::House, "Здесь вводим только четные дома"},
        {{"3", "0", "", "1x"}, false, HouseField::District, "Должно быть число"},
        {{"3", "0", "", "7"}, false, HouseField::District, "Код участка не найден в справочнике"},
        {{" 3 ", "0", " а ", " 2 "}, false, HouseField::None, ""},
    };
    for (const Case &c : cases) {
        HouseValues v;
        const auto refused = lists->CheckHouse(c.input, c.odd, v);
        EXPECT_EQ(refused.field, c.field) << c.input.house.toStdString();
        EXPECT_EQ(refused.message, QString::fromUtf8(c.message));
        // The values are compared just for the accepted case. Its input is padded on purpose: " 3
        // ", " а " and " 2 " must come out as 3, "а" and 2. The building keeps its small letter at
        // this stage, and house 0 passes as an even number.
        if (c.field == HouseField::None) {
            EXPECT_EQ(v.street, 3);
            EXPECT_EQ(v.house, 0);
            EXPECT_EQ(v.building, QStringLiteral("а"));
            EXPECT_EQ(v.district.toInt(), 2);
            EXPECT_EQ(v.streetName, QStringLiteral("Садовая"));
        }
    }
    EXPECT_EQ(&lists->ListOf(0), &lists->cdsEvenHouses);
}

// The patient at 12/A in district 1 gives the list its first row. Adding that address with the
// same district finds the row, while district 2 makes a second row for the same house, so district
// is part of what tells rows apart.
TEST_F(HousesTest, AddingFindsAListedHouseAndAddsAnotherDistrictAsAnUnsavedRow)
{
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    connect();
    distribute();
    // CheckHouse fills v and SaveHouse then uses it, so the check has to come first; a result that
    // converts to false means the input was accepted.
    const auto add = [&](const HouseInput &in) {
        HouseValues v;
        EXPECT_FALSE(lists->CheckHouse(in, false, v));
        return lists->SaveHouse(false, HouseEditMode::Add, in, v);
    };
    // The typed small "a" matches the listed "A": letter case does not make a new house.
    EXPECT_EQ(add({"3", "12", "a", "1"}), HouseSaveOutcome::Found);
    EXPECT_EQ(add({"3", "12", "a", "2"}), HouseSaveOutcome::Added);
    // A row reads street/house/building/district/saved, with "-" for no district. The last part is
    // 0 for a row not yet in HOUSES and 1 for one that is there.
    EXPECT_EQ(listRows(lists->cdsEvenHouses), (QStringList{QStringLiteral("3/12/A/1/0"), QStringLiteral("3/12/A/2/0")}));
    // Of the two unsaved rows just the added one is pending; the row that came from the patient is
    // not counted.
    EXPECT_EQ(lists->PendingChanges(), 1);
    EXPECT_EQ(district(1), 1);  // nothing written yet
}

TEST_F(HousesTest, ChangingAHouseMovesItsPatientsButNotThoseWithoutABuilding)
{
    // Patients 1 and 2 share one row, since a null district and 0 both mean none. Patient 4 has
    // the same address in district 2, so it belongs to another row and must stay behind.
    addPatient(1, 3, 12, QStringLiteral("A"), {});
    addPatient(2, 3, 12, QStringLiteral("A"), 0);
    addPatient(3, 3, 12, {}, {});  // a null building is never matched
    addPatient(4, 3, 12, QStringLiteral("A"), 2);
    connect();
    distribute();
    ClientDataSet &even = lists->cdsEvenHouses;
    // A change applies to the list's current row, so the cursor must stand on the row without a
    // district. A failed Locate stops the test here rather than letting it change some other
    // house.
    ASSERT_TRUE(even.Locate(QStringLiteral("F_HOUSE_NUMBER;F_KORPUS_NAME;F_DISTRICT_KOD"), QVariantList{12, "A", QVariant()}));

    // A blank district equals the row's null one, so nothing differs and the save reports
    // Unchanged.
    const HouseInput same{"3", "12", "A", ""};
    HouseValues v;
    ASSERT_FALSE(lists->CheckHouse(same, false, v));
    EXPECT_EQ(lists->SaveHouse(false, HouseEditMode::Change, same, v), HouseSaveOutcome::Unchanged);

    // The street, house, building and district change together. The small "б" is stored as "Б",
    // both in the patients and in the list row.
    const HouseInput moved{"5", "14", "б", "1"};
    ASSERT_FALSE(lists->CheckHouse(moved, false, v));
    EXPECT_EQ(lists->SaveHouse(false, HouseEditMode::Change, moved, v), HouseSaveOutcome::Changed);
    // Reads PATIENT directly, to show that the patients are rewritten at once even though the
    // house row itself is still unsaved.
    const auto rows = db().query(QStringLiteral(
        "SELECT IDP, STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, DISTRICT_KOD FROM PATIENT ORDER BY IDP"));
    QStringList got;
    for (const auto &r : rows.rows)
        got << QStringLiteral("%1:%2/%3/%4/%5").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                    r[3].isNull() ? QStringLiteral("-") : r[3].toString(),
                                                    r[4].isNull() ? QStringLiteral("-") : r[4].toString());
    EXPECT_EQ(got, (QStringList{QStringLiteral("1:5/14/Б/1"), QStringLiteral("2:5/14/Б/1"),
                                QStringLiteral("3:3/12/-/-"), QStringLiteral("4:3/12/A/2")}));
    EXPECT_TRUE(listRows(even).contains(QStringLiteral("5/14/Б/1/0")));
    EXPECT_TRUE(housesTable().isEmpty());  // an unsaved row waits for the save
}

TEST_F(HousesTest, ChangingASavedHouseWritesItsHousesRowAtOnce)
{
    addHouse(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    connect();
    distribute();
    const HouseInput changed{"3", "12", "A", "2"};
    HouseValues v;
    ASSERT_FALSE(lists->CheckHouse(changed, false, v));
    // Puts the cursor on the list's one row, which is the row the change will apply to.
    lists->cdsEvenHouses.First();
    EXPECT_EQ(lists->SaveHouse(false, HouseEditMode::Change, changed, v), HouseSaveOutcome::Changed);
    // No SaveLists call comes before this: for a row already in HOUSES the change itself writes
    // both the table and the patient.
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12/A/2")});
    EXPECT_EQ(district(1), 2);
}

TEST_F(HousesTest, OneDistrictForSeveralHousesRewritesOnlyTheUnsavedHousesPatients)
{
    addHouse(1, 5, 7, QString(), 1);
    addPatient(1, 3, 12, QStringLiteral("A"), {});
    addPatient(2, 3, 12, QStringLiteral("A"), 0);
    addPatient(3, 3, 12, {}, 0);  // a null building is never matched
    addPatient(4, 3, 14, QString(), 2);
    addPatient(5, 5, 7, QString(), 1);
    connect();
    distribute();
    ClientDataSet &even = lists->cdsEvenHouses;
    // Walks the whole list and collects a bookmark per row, as a full selection in the grid would.
    // It is called afresh before each SetDistrict, so the bookmarks belong to the list as it
    // stands then.
    const auto all = [&] {
        QVector<platform::db::Bookmark> rows;
        for (even.First(); !even.Eof(); even.Next())
            rows << even.GetBookmark();
        return rows;
    };
    // A row without a district stands for patients with none or 0; the
    // second such row of the address joins the first.
    lists->SetDistrict(false, all(), 1);
    EXPECT_EQ(district(1), 1);
    EXPECT_EQ(district(2), 1);
    // Patient 3 keeps 0 although its row in the list takes district 1. Patient 4 is rewritten,
    // because its building was given as an empty QString and not as null.
    EXPECT_EQ(district(3), 0);
    EXPECT_EQ(district(4), 1);
    EXPECT_EQ(listRows(even),
              (QStringList{QStringLiteral("3/12/A/1/0"), QStringLiteral("3/12//1/0"), QStringLiteral("3/14//1/0")}));

    // A blank code takes the district away.
    lists->SetDistrict(false, all(), QVariant());
    // district() gives -1 for a null, which keeps a district taken away apart from a stored 0.
    EXPECT_EQ(district(1), -1);
    EXPECT_EQ(district(2), -1);
    EXPECT_EQ(district(3), 0);
    EXPECT_EQ(district(4), -1);
    EXPECT_EQ(listRows(even),
              (QStringList{QStringLiteral("3/12/A/-/0"), QStringLiteral("3/12//-/0"), QStringLiteral("3/14//-/0")}));

    // The saved house changes in the list only.
    ClientDataSet &odd = lists->cdsOddHouses;
    ASSERT_TRUE(odd.Locate(QStringLiteral("F_HOUSE_NUMBER"), 7));
    lists->SetDistrict(true, {odd.GetBookmark()}, 2);
    EXPECT_EQ(district(5), 1);
    // The list row shows district 2 with its saved mark still 1, while HOUSES and patient 5 stay
    // at 1.
    EXPECT_EQ(listRows(odd), QStringList{QStringLiteral("5/7//2/1")});
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("5/7//1")});
}

// Only the deleted row's patients lose their district: those of the same
// address in another district (a row of their own, or moved there by
// another desk after the list was read) keep theirs.
TEST_F(HousesTest, DeletingAHouseClearsItsPatientsDistrictsAndListsThem)
{
    addHouse(1, 3, 12, QStringLiteral("A"), 1);
    addHouse(2, 5, 7, QString(), 2);
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(2, 3, 12, QStringLiteral("A"), 2);
    addPatient(3, 3, 12, {}, 1);
    addPatient(4, 3, 12, QStringLiteral("A"), 1);
    connect();
    distribute();
    {
        // A second connection plays the other desk. It moves patient 4 to district 2 after
        // distribute(), so the list no longer agrees with the table; the block closes the
        // connection before the deletions start.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, QStringLiteral("UPDATE PATIENT SET DISTRICT_KOD = 2 WHERE IDP = 4"));
    }
    // The street's patients are gone: only its HOUSES row goes.
    lists->cdsOddHouses.Close();
    lists->cdsOddHouses.CreateDataSet();
    lists->cdsOddHouses.AppendRecord({5, QStringLiteral("Лесная"), 7, QString(), 2, 1});
    // Folds the appended row into the base data, so that it stands as a row already read and not
    // as a pending insert.
    lists->cdsOddHouses.MergeChangeLog();
    ClientDataSet patients;
    QString title;
    lists->DeleteHouse(true, patients, title);
    // Without a building the title ends at the house number; with one, " / A" follows, as in the
    // second deletion.
    EXPECT_EQ(title, QStringLiteral("Лесная, 7"));
    EXPECT_TRUE(patients.IsEmpty());
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12/A/1")});
    EXPECT_TRUE(lists->cdsOddHouses.IsEmpty());

    ClientDataSet &even = lists->cdsEvenHouses;
    // Patient 3's address without a building is in district 1 too, so the title checked below also
    // proves that the row deleted was the one for building A.
    ASSERT_TRUE(even.Locate(QStringLiteral("F_DISTRICT_KOD"), 1));
    lists->DeleteHouse(false, patients, title);
    EXPECT_EQ(title, QStringLiteral("Садовая, 12 / A"));
    // More patients are listed than are changed: three come back, but just patient 1 loses the
    // district.
    EXPECT_EQ(patients.RecordCount(), 3);
    EXPECT_TRUE(housesTable().isEmpty());
    EXPECT_EQ(district(1), -1);
    EXPECT_EQ(district(2), 2);
    EXPECT_EQ(district(3), 1);
    EXPECT_EQ(district(4), 2);
}

} // namespace

// A saved house's change whose HOUSES write is refused changes nothing: its
// patients keep their district and the list row goes back.
TEST_F(HousesTest, ARefusedChangeOfASavedHouseLeavesPatientsAndListAsTheyWere)
{
    // The constraint is on HOUSES alone, so writing district 2 to PATIENT would succeed by itself.
    // That is what makes the test show whether the two writes stand or fall together.
    main().execute(QStringLiteral("ALTER TABLE HOUSES ADD CONSTRAINT CHK_NOT_2 CHECK (DISTRICT_KOD <> 2)"));
    addHouse(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    connect();
    distribute();
    const HouseInput changed{"3", "12", "A", "2"};
    HouseValues v;
    ASSERT_FALSE(lists->CheckHouse(changed, false, v));
    lists->cdsEvenHouses.First();
    EXPECT_THROW(lists->SaveHouse(false, HouseEditMode::Change, changed, v), platform::db::Error);
    EXPECT_EQ(district(1), 1);
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12/A/1")});
    EXPECT_EQ(listRows(lists->cdsEvenHouses), QStringList{QStringLiteral("3/12/A/1/1")});
    // The failed save must also end its transaction, or later work on this connection would run
    // inside it.
    EXPECT_FALSE(db().inTransaction());
}

// An address another workstation stored after the lists were read is not
// appended to HOUSES a second time.
TEST_F(HousesTest, AnAddressSavedElsewhereMeanwhileIsNotAppendedTwice)
{
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    connect();
    build();
    {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        // Stores the very address the list holds as unsaved, after build() has read the data.
        other.execute(QStringLiteral("INSERT INTO HOUSES (ID_HOUSES, STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, "
                                     "DISTRICT_KOD) VALUES (50, 3, 12, 'A', 1)"));
    }
    lists->SaveLists();
    // Comparing the whole table catches a duplicate, which would appear as a second equal string.
    EXPECT_EQ(housesTable(), QStringList{QStringLiteral("3/12/A/1")});
}
