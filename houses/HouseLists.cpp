/*
 * Builds two in-memory house lists, odd and even, from the addresses patients are registered at,
 * and keeps them in step with the HOUSES and PATIENT tables. A fill method runs a stored procedure
 * and sorts its rows into the lists. Later edits gather in each list's change log, which SaveLists
 * replays into cdsHousesTable, a local copy of HOUSES whose own changes are then applied to the
 * database. Refresh afterwards brings in addresses that HOUSES lacks. Changing, reassigning or
 * deleting a house can update PATIENT at once, in a transaction, and touches the list only after
 * the commit.
 */
#include "houses/HouseLists.h"

#include "core/TDatamod.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/StoredProc.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace houses {

using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::FieldType;
using platform::db::Params;
using platform::db::TransactionGuard;

int HouseLists::SavePauseMs = 300;

namespace {

// These six names are the columns of both lists and also the columns read from the stored
// procedure's result, so a rename has to be made on both sides.
const QString kStreet = QStringLiteral("F_STREET_KOD");
const QString kStreetName = QStringLiteral("F_STREET_NAME");
const QString kHouse = QStringLiteral("F_HOUSE_NUMBER");
const QString kBuilding = QStringLiteral("F_KORPUS_NAME");
const QString kDistrict = QStringLiteral("F_DISTRICT_KOD");
// 1 marks a row whose house is held in HOUSES. Code here tests for exactly 1, so 0 and null both
// count as unsaved.
const QString kSaved = QStringLiteral("F_SAVED");

// HOUSES.KORPUS_NAME is five characters wide.
constexpr int kStoredBuildingWidth = 5;

bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A district as the lists hold it: 0 and null both mean none.
QVariant districtOf(const QVariant &v)
{
    // Turns 0 into null, so rows written with either spelling of "no district" compare equal and
    // get stored the same way.
    return isNullValue(v) || v.toInt() == 0 ? QVariant() : QVariant(v.toInt());
}

// Two missing districts are equal, a missing one never equals a real one: 0 and null give true,
// null and 5 give false, 5 and 5 give true.
bool sameDistrict(const QVariant &a, const QVariant &b)
{
    const QVariant x = districtOf(a), y = districtOf(b);
    return isNullValue(x) ? isNullValue(y) : !isNullValue(y) && x.toInt() == y.toInt();
}

// Addresses are compared ignoring letter case; a null building is empty.
QString addressKey(const QVariant &street, const QVariant &house, const QVariant &building)
{
    // Street 12, house 7, building "a" gives "12|7|A". Spaces in the building are not trimmed
    // here, so a caller that wants them ignored trims first.
    return QStringLiteral("%1|%2|%3").arg(street.toInt()).arg(house.toInt()).arg(building.toString().toUpper());
}

// Adds the district to the address key, with "-" for none: "12|7|A|3" or "12|7|A|-". It answers
// whether an address is stored with this very district, while addressKey alone answers whether the
// address is stored at all.
QString houseKey(const QVariant &street, const QVariant &house, const QVariant &building, const QVariant &district)
{
    const QVariant d = districtOf(district);
    return addressKey(street, house, building) + QLatin1Char('|') +
           (isNullValue(d) ? QStringLiteral("-") : QString::number(d.toInt()));
}

// Brings a building to the form HOUSES holds. Trimming comes before the cut, so leading spaces
// don't use up the width: " abcdefg" becomes "ABCDE".
QString storedBuilding(const QString &building)
{
    return building.trimmed().toUpper().left(kStoredBuildingWidth);
}

// Outer spaces are allowed but the rest must be a whole number: " 12 " gives 12, while "12a" and
// an empty text fail. On failure value is overwritten with 0, so look at the result before using
// it.
bool parseInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

// The condition on the patients' old district and its value, if any.
QString oldDistrictCondition(const QVariant &district, Params &params)
{
    if (isNullValue(districtOf(district)))
        return QStringLiteral("(DISTRICT_KOD IS NULL OR DISTRICT_KOD = 0)");
    // The value goes to the end of params, so the caller must have added the values of all earlier
    // placeholders and must put the returned condition last in its statement. With no district
    // nothing is appended, since that condition has no placeholder.
    params.append(districtOf(district));
    return QStringLiteral("DISTRICT_KOD = ?");
}

} // namespace

// Only the patients' query and the HOUSES copy get a connection; the odd and even lists live in
// memory. The copy is told its table and key field because its changes are written back through
// ApplyUpdates.
HouseLists::HouseLists(TDatamod &module) : dm(module)
{
    cdsHousesFromPatients.setObjectName(QStringLiteral("cdsHousesFromPatients"));
    cdsHousesFromPatients.SetConnection(&dm.SQLConnection1);
    cdsHousesTable.setObjectName(QStringLiteral("cdsHousesTable"));
    cdsHousesTable.SetConnection(&dm.SQLConnection1);
    cdsHousesTable.SetCommandText(QStringLiteral("SELECT * FROM HOUSES"));
    cdsHousesTable.UpdateTableName = QStringLiteral("HOUSES");
    cdsHousesTable.KeyFields = QStringLiteral("ID_HOUSES");
    cdsOddHouses.setObjectName(QStringLiteral("cdsOddHouses"));
    cdsEvenHouses.setObjectName(QStringLiteral("cdsEvenHouses"));
    if (ClientDataSet *streets = dm.dataSet(QStringLiteral("cdsStreets")); streets && !streets->Active())
        streets->Open();
}

// Recreates a list empty, with its columns. Any rows and pending changes it held are gone
// afterwards, so both fill methods discard edits that were not saved.
void HouseLists::defineList(ClientDataSet &list)
{
    list.Close();
    list.ClearFieldDefs();
    list.AddFieldDef(kStreet, FieldType::Integer);
    list.AddFieldDef(kStreetName, FieldType::String, 70);
    list.AddFieldDef(kHouse, FieldType::Integer);
    list.AddFieldDef(kBuilding, FieldType::String, 10);
    list.AddFieldDef(kDistrict, FieldType::Integer);
    list.AddFieldDef(kSaved, FieldType::Integer);
    list.CreateDataSet();
}

// Runs the procedure anew and leaves the result open; the caller closes it when done. Any argument
// other than 1 is passed as 0, so nothing else can get into the SQL text.
void HouseLists::openFromPatients(int argument)
{
    cdsHousesFromPatients.Close();
    cdsHousesFromPatients.SetCommandText(
        QStringLiteral("SELECT * FROM BUILD_HOUSES_FOR_DISTRICTS (%1)").arg(argument == 1 ? 1 : 0));
    cdsHousesFromPatients.Open();
}

// Looks the code up in the street book, opening it if needed. With no book or no such code it
// returns the not-found text behind three spaces, which is why code that tests for it trims the
// name first.
QString HouseLists::StreetName(int street) const
{
    ClientDataSet *streets = dm.dataSet(QStringLiteral("cdsStreets"));
    if (streets && !streets->Active())
        streets->Open();
    const QVariant name =
        streets ? streets->Lookup(QStringLiteral("F_KOD"), street, QStringLiteral("F_NAME")) : QVariant();
    return isNullValue(name) ? QStringLiteral("   ") + kStreetNotFound : name.toString();
}

// Adds a row to the list that its house number belongs to. The insertion lands in that list's
// change log, so a caller that doesn't want it to count as a pending change merges the log
// afterwards.
void HouseLists::appendListRow(const HouseValues &v, int saved)
{
    ClientDataSet &list = ListOf(v.house);
    list.Append();
    list.FieldByName(kStreet).SetAsInteger(v.street);
    list.FieldByName(kStreetName).SetAsString(v.streetName);
    list.FieldByName(kHouse).SetAsInteger(v.house);
    list.FieldByName(kBuilding).SetValue(v.building);
    list.FieldByName(kDistrict).SetValue(districtOf(v.district));
    list.FieldByName(kSaved).SetAsInteger(saved);
    list.Post();
}

// Leaves the change logs unmerged on purpose of the save: each appended row stays an insertion, so
// the next SaveLists goes through the whole list and writes the houses that qualify.
// FillForDistribution merges its logs and so starts with nothing to save.
void HouseLists::FillForBuilding()
{
    cdsHousesTable.Close();
    cdsHousesTable.Open();
    openFromPatients(1);
    defineList(cdsOddHouses);
    defineList(cdsEvenHouses);
    ClientDataSet &from = cdsHousesFromPatients;
    // The procedure's zeros become nulls in the list, for the street, house, district and saved
    // mark alike.
    const auto zeroAsNull = [](const QVariant &v) { return isNullValue(v) || v.toInt() == 0 ? QVariant() : v; };
    for (from.First(); !from.Eof(); from.Next()) {
        const int house = from.FieldByName(kHouse).AsInteger();
        ClientDataSet &list = ListOf(house);
        const QVariant street = zeroAsNull(from.FieldByName(kStreet).Value());
        list.Append();
        list.FieldByName(kStreet).SetValue(street);
        // A street the book lacks reads as such, so the save never writes it
        // (the procedure's own text for it lies outside the program).
        list.FieldByName(kStreetName).SetValue(StreetName(street.toInt()).trimmed() == kStreetNotFound
                                                   ? QVariant(QStringLiteral("   ") + kStreetNotFound)
                                                   : from.FieldByName(kStreetName).Value());
        list.FieldByName(kHouse).SetValue(zeroAsNull(house));
        list.FieldByName(kBuilding).SetValue(from.FieldByName(kBuilding).Value());
        list.FieldByName(kDistrict).SetValue(zeroAsNull(from.FieldByName(kDistrict).Value()));
        list.FieldByName(kSaved).SetValue(zeroAsNull(from.FieldByName(kSaved).Value()));
        list.Post();
    }
    cdsHousesFromPatients.Close();
}

// Fills the lists with each row marked as saved or not, by looking its address and district up
// among the stored houses. With 12|7|A stored for district 3, a patients' row of that address in
// district 3 gets 1, and one in district 5 gets 0.
void HouseLists::FillForDistribution()
{
    openFromPatients(0);
    cdsHousesTable.Close();
    cdsHousesTable.Open();
    defineList(cdsOddHouses);
    defineList(cdsEvenHouses);
    // Collected once so that each patients' row costs one hash lookup instead of a scan of all
    // houses. If the module has no cdsHouses the set stays empty and all rows are marked 0.
    QSet<QString> stored;
    if (ClientDataSet *known = dm.dataSet(QStringLiteral("cdsHouses"))) {
        if (!known->Active())
            known->Open();
        const int s = known->FieldByName(QStringLiteral("STREET_KOD")).Index();
        const int h = known->FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
        const int b = known->FieldByName(QStringLiteral("KORPUS_NAME")).Index();
        const int d = known->FieldByName(QStringLiteral("DISTRICT_KOD")).Index();
        for (int i = 0; i < known->RecordCount(); ++i)
            stored.insert(houseKey(known->ValueAt(i, s), known->ValueAt(i, h), known->ValueAt(i, b),
                                   known->ValueAt(i, d)));
    }
    ClientDataSet &from = cdsHousesFromPatients;
    for (from.First(); !from.Eof(); from.Next()) {
        HouseValues v;
        v.street = from.FieldByName(kStreet).AsInteger();
        v.house = from.FieldByName(kHouse).AsInteger();
        v.building = from.FieldByName(kBuilding).AsString();
        v.district = districtOf(from.FieldByName(kDistrict).Value());
        v.streetName = StreetName(v.street);
        appendListRow(v, stored.contains(houseKey(v.street, v.house, v.building, v.district)) ? 1 : 0);
    }
    cdsHousesFromPatients.Close();
    // The filled rows become the starting state, so from here the change logs hold only what is
    // edited later.
    cdsOddHouses.MergeChangeLog();
    cdsEvenHouses.MergeChangeLog();
}

// ---------------------------------------------------------------- the save

void HouseLists::reloadHousesCopy()
{
    // Reopening drops the copy's pending changes and reads HOUSES again. It is needed after a
    // rollback, when the copy could still hold rows the database did not keep.
    cdsHousesTable.Close();
    cdsHousesTable.Open();
}

// Sends the copy's pending changes to HOUSES inside the transaction the caller has opened, and
// throws if a row is refused. It neither commits nor rolls back: the caller does that and then
// reloads the copy.
void HouseLists::applyHousesCopy()
{
    if (cdsHousesTable.ChangeCount() == 0)
        return;
    // No refused row is let through: the first refusal fails the write.
    std::optional<Error> refused;
    cdsHousesTable.OnReconcileError = [&refused](ClientDataSet &, const platform::db::ReconcileError &e,
                                                 platform::db::ReconcileAction &action) {
        // Only the first refusal is kept. An update conflict keeps its own kind, so whoever
        // catches the error can tell a row changed by someone else from other database errors.
        if (!refused)
            refused = Error(e.className == platform::db::errorKindName(ErrorKind::UpdateConflict)
                                ? ErrorKind::UpdateConflict
                                : ErrorKind::Database,
                            e.message, e.sqlCode);
        action = platform::db::ReconcileAction::Abort;
    };
    // Zero is the number of refused rows tolerated.
    const int failed = cdsHousesTable.ApplyUpdates(0);
    // The handler refers to the local variable refused, so it must not stay attached to the
    // dataset once this function has returned.
    cdsHousesTable.OnReconcileError = nullptr;
    if (failed > 0)
        throw refused ? *refused : Error(ErrorKind::Database, QStringLiteral("Запись в HOUSES отклонена"));
}

// Puts one house into the copy of HOUSES; nothing reaches the database until applyHousesCopy. The
// row is looked up by address without the district, so a house already stored gets its district
// overwritten instead of a second row.
void HouseLists::writeHousesRow(int street, int house, const QString &building, const QVariant &district)
{
    ClientDataSet &copy = cdsHousesTable;
    const int at = [&] {
        const QString key = addressKey(street, house, building.trimmed());
        const int s = copy.FieldByName(QStringLiteral("STREET_KOD")).Index();
        const int h = copy.FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
        const int b = copy.FieldByName(QStringLiteral("KORPUS_NAME")).Index();
        for (int i = 0; i < copy.RecordCount(); ++i)
            if (addressKey(copy.ValueAt(i, s), copy.ValueAt(i, h), copy.ValueAt(i, b)) == key)
                return i;
        return -1;
    }();
    if (at >= 0) {
        // ValueAt counts rows from 0 and SetRecNo from 1, hence the added one here and wherever a
        // found index is turned into a position.
        copy.SetRecNo(at + 1);
        copy.Edit();
    } else {
        // A new row needs its key before it is posted, so the number is drawn from the procedure.
        // An existing row keeps the ID it has.
        StoredProc *gen = dm.storedProc(QStringLiteral("spIDHouses"));
        gen->ExecProc();
        copy.Append();
        copy.FieldByName(QStringLiteral("ID_HOUSES")).SetAsInteger(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
    }
    copy.FieldByName(QStringLiteral("STREET_KOD")).SetAsInteger(street);
    copy.FieldByName(QStringLiteral("HOUSE_NUMBER")).SetAsInteger(house);
    copy.FieldByName(QStringLiteral("KORPUS_NAME")).SetAsString(storedBuilding(building));
    copy.FieldByName(QStringLiteral("DISTRICT_KOD")).SetValue(districtOf(district));
    copy.Post();
}

// Replays one list's change log into HOUSES in a single transaction, then marks the list's rows as
// saved. On any failure the database, the list with its log and the HOUSES copy all go back, so
// the same save can be tried again.
void HouseLists::saveList(ClientDataSet &list)
{
    // Taken before the replay because the loop below may delete rows from the list, and a failed
    // save has to bring them back.
    const auto checkpoint = list.SaveChangeLog();
    // A copy of the records, so deleting a list row inside the loop doesn't disturb the walk.
    const auto log = list.ChangeLogRecords();
    TransactionGuard tx(dm.SQLConnection1);
    try {
        int posted = 0;
        // Hold the address from the latest Unmodified record, which carries the old values for the
        // Modified record after it. If 12, 7, "A" is followed by a change that holds only district
        // 4, the row is written as 12, 7, "A" with district 4.
        int street = 0, house = 0;
        QString building;
        for (const auto &rec : log) {
            bool wrote = false;
            switch (rec.status) {
            case platform::db::UpdateStatus::Unmodified:
                street = rec.value(kStreet).toInt();
                house = rec.value(kHouse).toInt();
                building = rec.value(kBuilding).toString();
                break;
            case platform::db::UpdateStatus::Modified: {
                const QVariant district = rec.value(kDistrict);
                // A change that carries no positive district writes nothing to HOUSES.
                if (!isNullValue(district) && district.toInt() > 0) {
                    // A row whose address changed too is written under its
                    // new address, not the one it had.
                    writeHousesRow(rec.has(kStreet) ? rec.value(kStreet).toInt() : street,
                                   rec.has(kHouse) ? rec.value(kHouse).toInt() : house,
                                   rec.has(kBuilding) ? rec.value(kBuilding).toString() : building, district);
                    wrote = true;
                }
                break;
            }
            case platform::db::UpdateStatus::Inserted: {
                const QVariant district = districtOf(rec.value(kDistrict));
                // A house without a district, or on a street the book lacks, is passed over. The
                // break leaves only the switch, so the progress step below still counts the
                // record.
                if (isNullValue(district) ||
                    rec.value(kStreetName).toString().trimmed().compare(kStreetNotFound, Qt::CaseInsensitive) == 0)
                    break;
                const int s = rec.value(kStreet).toInt(), h = rec.value(kHouse).toInt();
                const QString b = rec.value(kBuilding).toString();
                bool known = false;
                {
                    // The copy is searched first because it also holds rows posted earlier in this
                    // loop and not yet applied. If the list has 12|7|A under districts 3 and 5,
                    // the first one is written and the second then finds the address taken.
                    const QString key = addressKey(s, h, b);
                    const int fs = cdsHousesTable.FieldByName(QStringLiteral("STREET_KOD")).Index();
                    const int fh = cdsHousesTable.FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
                    const int fb = cdsHousesTable.FieldByName(QStringLiteral("KORPUS_NAME")).Index();
                    for (int i = 0; i < cdsHousesTable.RecordCount() && !known; ++i)
                        known = addressKey(cdsHousesTable.ValueAt(i, fs), cdsHousesTable.ValueAt(i, fh),
                                           cdsHousesTable.ValueAt(i, fb)) == key;
                }
                if (!known) {
                    // Another workstation may have saved it since the copy was read.
                    const QVariant stored = dm.SQLConnection1.scalar(
                        QStringLiteral("SELECT FIRST 1 1 FROM HOUSES WHERE STREET_KOD = ? AND HOUSE_NUMBER = ? "
                                       "AND UPPER(COALESCE(KORPUS_NAME, '')) = ?"),
                        {s, h, storedBuilding(b)});
                    // The query returns 1 if a row exists and no value otherwise.
                    known = stored.isValid() && !stored.isNull();
                }
                if (known) {
                    // The address has its district in HOUSES already: this
                    // other district leaves the list (the refresh shows it
                    // again as unsaved).
                    const int at = FindRow(list, s, h, b, district);
                    if (at >= 0) {
                        list.SetRecNo(at + 1);
                        list.Delete();
                    }
                } else {
                    writeHousesRow(s, h, b, district);
                    wrote = true;
                }
                break;
            }
            case platform::db::UpdateStatus::Deleted:
                break;
            }
            // Writes go to the database in groups of 100, all within the one transaction, so a
            // refusal in a later group undoes the earlier ones too.
            if (wrote && ++posted == 100) {
                applyHousesCopy();
                posted = 0;
            }
            if (OnProgressStep)
                OnProgressStep();
        }
        // Sends the last group, which may hold fewer than 100 rows; with nothing pending it
        // returns at once.
        applyHousesCopy();
        tx.commit();
    } catch (...) {
        tx.rollback();
        list.RestoreChangeLog(checkpoint);
        reloadHousesCopy();
        throw;
    }
    const bool logChanges = list.LogChanges();
    // Logging is off while the rows are marked, so that the marks don't become changes for the
    // next save. The earlier setting is put back afterwards.
    list.SetLogChanges(false);
    for (list.First(); !list.Eof(); list.Next()) {
        list.Edit();
        list.FieldByName(kSaved).SetAsInteger(1);
        list.Post();
    }
    list.SetLogChanges(logChanges);
    // Done only after the commit: the stored changes leave the log and won't be replayed again.
    list.MergeChangeLog();
}

// Saves the even list and then the odd one, each in its own transaction. If the odd list fails,
// the even houses stay stored and the error goes to the caller.
void HouseLists::SaveLists()
{
    if (!cdsHousesTable.Active())
        cdsHousesTable.Open();
    // The total is the number of log records in both lists, since saveList reports one step for
    // each record whether or not it writes a row.
    if (OnProgressStart)
        OnProgressStart(int(cdsOddHouses.ChangeLogRecords().size() + cdsEvenHouses.ChangeLogRecords().size()));
    for (ClientDataSet *list : {&cdsEvenHouses, &cdsOddHouses})
        if (list->Active() && list->ChangeCount() > 0)
            saveList(*list);
    cdsHousesTable.MergeChangeLog();
}

// Compares the patients' addresses with the HOUSES copy and makes sure that those not stored with
// their district appear in the lists as unsaved. Rows already in the lists are kept. Both logs are
// merged at the end, on failure as well, so edits still waiting to be saved must go through
// SaveLists first.
void HouseLists::Refresh()
{
    try {
        openFromPatients(0);
        if (!cdsHousesTable.Active())
            cdsHousesTable.Open();
        if (OnProgressStart)
            OnProgressStart(cdsHousesFromPatients.RecordCount());
        // Built from the copy as it stands, which is reopened only if closed. It therefore
        // reflects the last save made here, but not necessarily what other desks have stored
        // since.
        QSet<QString> stored;
        {
            ClientDataSet &copy = cdsHousesTable;
            const int s = copy.FieldByName(QStringLiteral("STREET_KOD")).Index();
            const int h = copy.FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
            const int b = copy.FieldByName(QStringLiteral("KORPUS_NAME")).Index();
            const int d = copy.FieldByName(QStringLiteral("DISTRICT_KOD")).Index();
            for (int i = 0; i < copy.RecordCount(); ++i)
                stored.insert(houseKey(copy.ValueAt(i, s), copy.ValueAt(i, h), copy.ValueAt(i, b), copy.ValueAt(i, d)));
        }
        ClientDataSet &from = cdsHousesFromPatients;
        for (from.First(); !from.Eof(); from.Next()) {
            HouseValues v;
            v.street = from.FieldByName(kStreet).AsInteger();
            v.house = from.FieldByName(kHouse).AsInteger();
            v.building = from.FieldByName(kBuilding).AsString();
            v.district = districtOf(from.FieldByName(kDistrict).Value());
            if (!stored.contains(houseKey(v.street, v.house, v.building, v.district))) {
                ClientDataSet &list = ListOf(v.house);
                const int at = FindRow(list, v.street, v.house, v.building, v.district);
                // A row already listed only has its mark lowered to 0; a new one is appended with
                // the street name from the book.
                if (at >= 0) {
                    list.SetRecNo(at + 1);
                    list.Edit();
                    list.FieldByName(kSaved).SetAsInteger(0);
                    list.Post();
                } else {
                    v.streetName = StreetName(v.street);
                    appendListRow(v, 0);
                }
            }
            if (OnProgressStep)
                OnProgressStep();
        }
    } catch (...) {
        // Rows added before the failure stay in the list, but as settled rows and not as pending
        // changes.
        cdsOddHouses.MergeChangeLog();
        cdsEvenHouses.MergeChangeLog();
        cdsHousesFromPatients.Close();
        throw;
    }
    cdsOddHouses.MergeChangeLog();
    cdsEvenHouses.MergeChangeLog();
    cdsHousesFromPatients.Close();
}

// ---------------------------------------------------------------- rows

HouseValues HouseLists::RowValues(const ClientDataSet &list)
{
    // Reads the list's current row, so the caller must have positioned the list. The district
    // comes back as null when it is 0.
    HouseValues v;
    v.street = list.FieldByName(kStreet).AsInteger();
    v.house = list.FieldByName(kHouse).AsInteger();
    v.building = list.FieldByName(kBuilding).AsString();
    v.district = districtOf(list.FieldByName(kDistrict).Value());
    v.streetName = list.FieldByName(kStreetName).AsString();
    return v;
}

// Returns the zero-based index of the first row with this address, or -1. The building is compared
// without regard to case but with its spaces. With withDistrict false the district argument is
// ignored.
int HouseLists::FindRow(const ClientDataSet &list, int street, int house, const QString &building,
                        const QVariant &district, bool withDistrict)
{
    const int s = list.FieldByName(kStreet).Index();
    const int h = list.FieldByName(kHouse).Index();
    const int b = list.FieldByName(kBuilding).Index();
    const int d = list.FieldByName(kDistrict).Index();
    const QString key = addressKey(street, house, building);
    for (int i = 0; i < list.RecordCount(); ++i)
        if (addressKey(list.ValueAt(i, s), list.ValueAt(i, h), list.ValueAt(i, b)) == key &&
            (!withDistrict || sameDistrict(list.ValueAt(i, d), district)))
            return i;
    return -1;
}

// ---------------------------------------------------------------- house edits

HouseInputError HouseLists::CheckHouse(const HouseInput &input, bool odd, HouseValues &out) const
{
    // Checks run in the order street, house, parity, district and stop at the first fault, naming
    // its field. By then out may be partly filled, so its values count only when the returned
    // error is empty.
    const QString notNumber = QStringLiteral("Должно быть число");
    out.building = input.building.trimmed();
    if (!parseInt(input.street, out.street))
        return {HouseField::Street, notNumber};
    ClientDataSet *streets = dm.dataSet(QStringLiteral("cdsStreets"));
    if (streets && !streets->Active())
        streets->Open();
    // Looks the code up and asks for the code itself back, so an empty answer means the street is
    // not in the book.
    if (!streets || isNullValue(streets->Lookup(QStringLiteral("F_KOD"), out.street, QStringLiteral("F_KOD"))))
        return {HouseField::Street, QStringLiteral("Код улицы не найден в справочнике")};
    out.streetName = streets->Lookup(QStringLiteral("F_KOD"), out.street, QStringLiteral("F_NAME")).toString();
    if (!parseInt(input.house, out.house))
        return {HouseField::House, notNumber};
    // Each list takes one parity only: house 8 is refused in the odd list and house 7 in the even
    // one.
    if (odd && !IsOdd(out.house))
        return {HouseField::House, QStringLiteral("Здесь вводим только нечетные дома")};
    if (!odd && IsOdd(out.house))
        return {HouseField::House, QStringLiteral("Здесь вводим только четные дома")};
    return CheckDistrict(input.district, out.district);
}

// An empty text is valid and means no district. The result is cleared first, so after any error it
// is null and not a value left from an earlier check.
HouseInputError HouseLists::CheckDistrict(const QString &text, QVariant &district) const
{
    district = QVariant();
    if (text.trimmed().isEmpty())
        return {};
    int code = 0;
    if (!parseInt(text, code))
        return {HouseField::District, QStringLiteral("Должно быть число")};
    ClientDataSet *districts = dm.dataSet(QStringLiteral("cdsDistricts"));
    if (districts && !districts->Active())
        districts->Open();
    if (!districts || !districts->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_KOD")).isValid())
        return {HouseField::District, QStringLiteral("Код участка не найден в справочнике")};
    district = code;
    return {};
}

// Adds a house to the list, or changes the list's current row and moves its patients along. The
// values are expected to have passed CheckHouse; typed is used only to see whether anything was
// edited. Adding touches the list alone, while a change goes to the database first and to the list
// after the commit.
HouseSaveOutcome HouseLists::SaveHouse(bool odd, HouseEditMode mode, const HouseInput &typed,
                                       const HouseValues &values)
{
    ClientDataSet &list = List(odd);
    const QString building = values.building.toUpper();
    const HouseValues current = mode == HouseEditMode::Change ? RowValues(list) : HouseValues{};
    if (mode == HouseEditMode::Change) {
        // The comparison is with the typed text, field by field. A building retyped in another
        // letter case therefore counts as a change and goes on to the save.
        const QString district = isNullValue(current.district) ? QString() : QString::number(current.district.toInt());
        if (typed.street.trimmed() == QString::number(current.street) &&
            typed.house.trimmed() == QString::number(current.house) &&
            typed.building.trimmed() == current.building.trimmed() && typed.district.trimmed() == district)
            return HouseSaveOutcome::Unchanged;
    }
    const int found = FindRow(list, values.street, values.house, building, values.district);
    if (mode == HouseEditMode::Add) {
        // The address is already listed, so nothing is added and the caller is told.
        if (found >= 0)
            return HouseSaveOutcome::Found;
        HouseValues v = values;
        v.building = building;
        appendListRow(v, 0);
        return HouseSaveOutcome::Added;
    }

    // The bookmark brings the list back to the edited row after the database work; the row number
    // is only for telling that row apart from the one FindRow returned.
    const Bookmark here = list.GetBookmark();
    const int currentRow = list.RecNo() - 1;
    const bool currentSaved = list.FieldByName(kSaved).AsInteger() == 1;
    // The row itself (the same address typed in other letter case) is no
    // other row to merge with.
    const bool foundOther = found >= 0 && found != currentRow;
    const bool foundSaved = foundOther && list.ValueAt(found, list.FieldByName(kSaved).Index()).toInt() == 1;
    const bool foundSameDistrict =
        foundOther && sameDistrict(list.ValueAt(found, list.FieldByName(kDistrict).Index()), values.district);

    // The order must match the placeholders: four new values, then the old address, then the old
    // district if there is one. Moving 12, 7, "A" of district 3 to house 9 of district 5 gives 12,
    // 9, "A", 5, 12, 7, "A", 3.
    Params params{values.street, values.house, building, districtOf(values.district), current.street, current.house,
                  current.building};
    const QString oldDistrict = oldDistrictCondition(current.district, params);
    // The patients and a saved row's HOUSES entry change together; the list
    // changes only once both are stored.
    const bool writesHouses = currentSaved && !foundOther;
    {
        TransactionGuard tx(dm.SQLConnection1);
        try {
            // The address's patients follow the house list's row: only
            // those still at the old address and district.
            platform::db::writeDerived(
                dm.SQLConnection1, QStringLiteral("PATIENT"),
                QStringLiteral("STREET_KOD = ?, HOUSE_NUMBER = ?, KORPUS_NAME = ?, DISTRICT_KOD = ?"),
                QStringLiteral("(STREET_KOD = ?) AND (HOUSE_NUMBER = ?) AND (KORPUS_NAME = ?) AND ") + oldDistrict,
                params, "patients follow their house's address and district");
            if (writesHouses) {
                writeHousesRow(values.street, values.house, building, values.district);
                applyHousesCopy();
            }
            tx.commit();
        } catch (...) {
            tx.rollback();
            // The copy was touched only when the HOUSES row was to be written, so only then does
            // it need rereading.
            if (writesHouses)
                reloadHousesCopy();
            list.GotoBookmark(here);
            throw;
        }
    }
    if (writesHouses)
        cdsHousesTable.MergeChangeLog();

    list.GotoBookmark(here);
    if (foundOther) {
        // Another row already has the new address, so this one is not rewritten. It is deleted if
        // it was unsaved and the other is saved, or if it was saved and the other has the same
        // district; otherwise both rows stay.
        if ((!currentSaved && foundSaved) || (currentSaved && foundSameDistrict))
            list.Delete();
        return HouseSaveOutcome::Changed;
    }
    list.Edit();
    list.FieldByName(kStreetName).SetAsString(values.streetName);
    list.FieldByName(kStreet).SetAsInteger(values.street);
    list.FieldByName(kHouse).SetAsInteger(values.house);
    list.FieldByName(kBuilding).SetAsString(building);
    list.FieldByName(kDistrict).SetValue(districtOf(values.district));
    list.Post();
    return HouseSaveOutcome::Changed;
}

// Gives the bookmarked rows of one list a new district, null or 0 meaning none. Saved rows change
// in the list only, unsaved ones move their patients in the database at once. Each unsaved row has
// its own transaction, so an error partway leaves the earlier rows done.
void HouseLists::SetDistrict(bool odd, const QVector<Bookmark> &rows, const QVariant &district)
{
    ClientDataSet &list = List(odd);
    const int savedField = list.FieldByName(kSaved).Index();
    for (const Bookmark &bm : rows) {
        // A row picked by the user may have been deleted as a duplicate by an earlier turn of this
        // loop.
        if (!list.BookmarkValid(bm))
            continue;
        list.GotoBookmark(bm);
        const HouseValues row = RowValues(list);
        if (sameDistrict(row.district, district))
            continue;
        const int self = list.RecNo() - 1;
        // Looks for a different row of the same address that already has the new district, which
        // would become a duplicate of this one. With unsavedOnly set, saved rows are not
        // considered.
        const auto other = [&](bool unsavedOnly) {
            const int s = list.FieldByName(kStreet).Index(), h = list.FieldByName(kHouse).Index();
            const int b = list.FieldByName(kBuilding).Index(), d = list.FieldByName(kDistrict).Index();
            const QString key = addressKey(row.street, row.house, row.building);
            for (int i = 0; i < list.RecordCount(); ++i)
                if (i != self && addressKey(list.ValueAt(i, s), list.ValueAt(i, h), list.ValueAt(i, b)) == key &&
                    sameDistrict(list.ValueAt(i, d), district) && (!unsavedOnly || list.ValueAt(i, savedField).toInt() != 1))
                    return i;
            return -1;
        };
        if (list.FieldByName(kSaved).AsInteger() == 1) {
            // A saved house changes in the list only; the save writes it.
            if (const int at = other(true); at >= 0) {
                // Say 12|7|A is saved in district 3 and also listed unsaved in district 5. Setting
                // the saved row to 5 removes the unsaved one, and the bookmark then leads back to
                // the row being changed.
                list.SetRecNo(at + 1);
                list.Delete();
                list.GotoBookmark(bm);
            }
            list.Edit();
            list.FieldByName(kDistrict).SetValue(districtOf(district));
            list.Post();
            continue;
        }
        // The new district fills the SET placeholder, so it comes first, ahead of the address and
        // the old district.
        Params params{districtOf(district), row.street, row.house, row.building};
        const QString oldDistrict = oldDistrictCondition(row.district, params);
        {
            // The house's patients still in its old district follow it.
            TransactionGuard tx(dm.SQLConnection1);
            platform::db::writeDerived(
                dm.SQLConnection1, QStringLiteral("PATIENT"), QStringLiteral("DISTRICT_KOD = ?"),
                QStringLiteral("(STREET_KOD = ?) AND (HOUSE_NUMBER = ?) AND (KORPUS_NAME = ?) AND ") + oldDistrict,
                params, "patients follow their house's district");
            tx.commit();
        }
        list.GotoBookmark(bm);
        // Here any duplicate counts, saved or not: the row just moved is the one to go, and the
        // other stays.
        if (other(false) >= 0) {
            // Its patients belong to that row now.
            list.Delete();
        } else {
            list.Edit();
            list.FieldByName(kDistrict).SetValue(districtOf(district));
            list.Post();
        }
    }
}

// Deletes the list's current house from HOUSES, takes its district from its patients and removes
// the row from the list. The caller gets back a title such as "street, 7 / A" and a dataset of the
// patients at that address.
void HouseLists::DeleteHouse(bool odd, ClientDataSet &patients, QString &title)
{
    ClientDataSet &list = List(odd);
    const Bookmark here = list.GetBookmark();
    const HouseValues row = RowValues(list);
    const QString building = row.building.trimmed();
    title = row.streetName + QStringLiteral(", ") + QString::number(row.house);
    if (!building.isEmpty())
        title += QStringLiteral(" / ") + building;
    // The query is only prepared here and opened at the very end, after the commit. It selects by
    // address alone, so patients of that house in other districts are listed too.
    patients.Close();
    patients.SetConnection(&dm.SQLConnection1);
    patients.SetCommandText(QStringLiteral(
        "SELECT LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY FROM PATIENT WHERE (STREET_KOD = :P_STREET) AND "
        "(HOUSE_NUMBER = :P_HOUSE) AND (KORPUS_NAME = :P_KORPUS) ORDER BY LAST_NAME, FIRST_NAME, MIDDLE_NAME"));
    patients.Params().ParamByName(QStringLiteral("P_STREET")).Value = row.street;
    patients.Params().ParamByName(QStringLiteral("P_HOUSE")).Value = row.house;
    patients.Params().ParamByName(QStringLiteral("P_KORPUS")).Value = building;

    if (!cdsHousesTable.Active())
        cdsHousesTable.Open();
    TransactionGuard tx(dm.SQLConnection1);
    try {
        // The HOUSES row is matched by address whatever district it holds. If there is none, the
        // patients are still updated and the list row still goes.
        const QString key = addressKey(row.street, row.house, building);
        const int s = cdsHousesTable.FieldByName(QStringLiteral("STREET_KOD")).Index();
        const int h = cdsHousesTable.FieldByName(QStringLiteral("HOUSE_NUMBER")).Index();
        const int b = cdsHousesTable.FieldByName(QStringLiteral("KORPUS_NAME")).Index();
        for (int i = 0; i < cdsHousesTable.RecordCount(); ++i)
            if (addressKey(cdsHousesTable.ValueAt(i, s), cdsHousesTable.ValueAt(i, h), cdsHousesTable.ValueAt(i, b)) ==
                key) {
                cdsHousesTable.SetRecNo(i + 1);
                cdsHousesTable.Delete();
                applyHousesCopy();
                // Deleting shifts the rows that follow, so the walk ends with the first match.
                break;
            }
        // The house leaves its district: its patients still in that
        // district leave it too; one another desk moved meanwhile stays.
        Params params{row.street, row.house, building};
        // Appends the old district after the three address values, in the order of the
        // placeholders below.
        const QString oldDistrict = oldDistrictCondition(row.district, params);
        platform::db::writeDerived(
            dm.SQLConnection1, QStringLiteral("PATIENT"), QStringLiteral("DISTRICT_KOD = NULL"),
            QStringLiteral("(STREET_KOD = ?) AND (HOUSE_NUMBER = ?) AND (KORPUS_NAME = ?) AND ") + oldDistrict, params,
            "patients leave the deleted house's district");
        tx.commit();
    } catch (...) {
        tx.rollback();
        // The deletion may already have been made in the copy, so it is read again to bring the
        // house back.
        reloadHousesCopy();
        throw;
    }
    cdsHousesTable.MergeChangeLog();
    // Reached only after the commit, so a failed delete leaves the house in the list.
    list.GotoBookmark(here);
    list.Delete();
    patients.Open();
}

} // namespace houses
