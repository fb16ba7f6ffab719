// The houses-to-districts lists without their window: the odd and even
// house lists built from the patients' addresses, the window's copy of
// HOUSES, the save of the lists' change logs into HOUSES, the refresh from
// the patients, and the house edits that rewrite the patients' districts
// and addresses. Every failure throws after rolling its transaction back;
// the window shows the texts.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class TDatamod;

namespace houses {

using platform::db::Bookmark;
using platform::db::ClientDataSet;

// The street name shown for a street code the streets book lacks.
inline const QString kStreetNotFound = QStringLiteral("Код не найден в справочнике");

// A house's four values as a list row holds them (district null for none).
struct HouseValues {
    int street = 0;
    int house = 0;
    QString building;
    QVariant district;
    QString streetName;
};

// The one-house panel's edits as typed.
struct HouseInput {
    QString street, house, building, district;
};

enum class HouseField { None, Street, House, Building, District };

// A refused input: the message (caption "Ошибка") and the edit to focus.
struct HouseInputError {
    HouseField field = HouseField::None;
    QString message;
    explicit operator bool() const { return field != HouseField::None; }
};

enum class HouseEditMode { Add = 0, Change = 1 };

enum class HouseSaveOutcome {
    Unchanged,  // a change that changes none of the four values
    Found,      // adding an address listed already with that district
    Added,
    Changed,
};

class HouseLists {
public:
    explicit HouseLists(TDatamod &dm);

    TDatamod &dm;
    ClientDataSet cdsHousesFromPatients;  // BUILD_HOUSES_FOR_DISTRICTS
    ClientDataSet cdsHousesTable;         // the window's copy of HOUSES
    ClientDataSet cdsOddHouses;
    ClientDataSet cdsEvenHouses;

    // The save's pause before its refresh; tests set 0.
    static int SavePauseMs;

    // Progress of the save and the refresh: the maximum, then one step per
    // record.
    std::function<void(int maximum)> OnProgressStart;
    std::function<void()> OnProgressStep;

    static bool IsOdd(int house) { return house % 2 != 0; }
    ClientDataSet &ListOf(int house) { return IsOdd(house) ? cdsOddHouses : cdsEvenHouses; }
    ClientDataSet &List(bool odd) { return odd ? cdsOddHouses : cdsEvenHouses; }

    // Building the table: the procedure with 1 (it tidies the patients and
    // adds missing districts), every row into the list of its parity with
    // integer zeros as null, all of it pending for the save.
    void FillForBuilding();
    // Working with the table: the procedure with 0, each row marked saved
    // when the data module's cdsHouses holds its four values; nothing pending.
    void FillForDistribution();

    int PendingChanges() const { return cdsOddHouses.ChangeCount() + cdsEvenHouses.ChangeCount(); }

    // Writes both lists' pending changes into HOUSES, the even list first,
    // each in a transaction of its own. A failure rolls the list being
    // written back (its changes stay pending, the copy reloaded) and throws;
    // a list written before stays committed and saved.
    void SaveLists();
    // Reads the patients' houses again: an address with a district that
    // HOUSES lacks is marked unsaved or appended. Never removes rows. Both
    // change logs are accepted at the end, also after an error (rethrown).
    void Refresh();

    // --- the house edits

    // Checks the one-house panel's edits in the order the user meets them.
    HouseInputError CheckHouse(const HouseInput &input, bool odd, HouseValues &out) const;
    // Checks the several-houses panel's code; a blank code is null.
    HouseInputError CheckDistrict(const QString &text, QVariant &district) const;
    // Adds or changes the current row of a list (checked values). A change
    // moves the row's patients to the new address and district at once; a
    // saved row's HOUSES row is written at once too. Throws after rolling
    // back.
    HouseSaveOutcome SaveHouse(bool odd, HouseEditMode mode, const HouseInput &typed, const HouseValues &values);
    // Gives the district to the rows (bookmarks of the list); a saved row
    // changes in the list only, an unsaved row's patients are rewritten
    // first. Rows handled before a failure keep their changes.
    void SetDistrict(bool odd, const QVector<Bookmark> &rows, const QVariant &district);
    // Deletes the current (saved) row of a list: its HOUSES row and its
    // patients' districts go in one transaction. Fills `patients` with the
    // house's patients (LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY) and
    // `title` with the street, the number and the building.
    void DeleteHouse(bool odd, ClientDataSet &patients, QString &title);

    // The current row's four values.
    static HouseValues RowValues(const ClientDataSet &list);
    // The first row with these four values (district compared too when
    // `withDistrict`), letter case ignored; -1 when none.
    static int FindRow(const ClientDataSet &list, int street, int house, const QString &building,
                       const QVariant &district, bool withDistrict = true);
    QString StreetName(int street) const;

private:
    void defineList(ClientDataSet &list);
    void openFromPatients(int argument);
    void saveList(ClientDataSet &list);
    void applyHousesCopy();
    void reloadHousesCopy();
    void writeHousesRow(int street, int house, const QString &building, const QVariant &district);
    void appendListRow(const HouseValues &v, int saved);
};

} // namespace houses
