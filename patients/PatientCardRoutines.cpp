// The patient card's database work: the composed address, the uniqueness
// look-ups and the new house.
#include "patients/PatientCardRoutines.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/GuardedApply.h"

#include <optional>

using platform::db::ClientDataSet;

namespace {

// The F_NAME of `code` in a code-and-name book of the data module; nothing
// when the book or the code is missing.
std::optional<QString> bookName(TDatamod &dm, const char *book, int code)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(book));
    if (!ds)
        return std::nullopt;
    // Opening happens at most once per book while it stays open; the rows are then searched
    // locally for each code.
    if (!ds->Active())
        ds->Open();
    const QVariant name = ds->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_NAME"));
    // Covers both a code that is not in the book and one whose name is blank; callers treat the
    // two alike.
    if (!name.isValid() || name.toString().trimmed().isEmpty())
        return std::nullopt;
    return name.toString().trimmed();
}

// The DISPLAY_NAME of a KLADR code through the data module's one-row
// look-up of the locality or street.
std::optional<QString> kladrName(TDatamod &dm, const char *lookup, const char *param, const QString &code)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(lookup));
    if (!ds)
        return std::nullopt;
    // The one-row result depends on the parameter set below, so a look-up left open from an
    // earlier patient has to be closed first.
    ds->Close();
    const QString name = QString::fromLatin1(param);
    bool set = false;
    // The data set's own parameter has priority; the provider's source is tried only when the data
    // set has none of that name.
    if (ds->Params().FindParam(name)) {
        ds->Params().ParamByName(name).SetAsString(code);
        set = true;
    } else if (DataSetProvider *provider = dm.ProviderOf(ds); provider && provider->DataSet()
               && provider->DataSet()->Params().FindParam(name)) {
        provider->DataSet()->Params().ParamByName(name).SetAsString(code);
        set = true;
    }
    // Opening without having set the code could return the row of another code, so the name counts
    // as not found.
    if (!set)
        return std::nullopt;
    ds->Open();
    if (ds->IsEmpty())
        return std::nullopt;
    const QString text = ds->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// Follows the same order of parts as the free function of this name, with two differences: a
// missing locality does not end the composition, and house and flat are read as text, so "0" is
// printed. A code that has no name still gives an empty result.
QString PatientCardRoutines::ComposeFullAddress(const ClientDataSet &patient)
{
    TDatamod &dm = m_dm;
    const auto integer = [&patient](const char *column) {
        return patient.FieldByName(QString::fromLatin1(column)).AsInteger();
    };
    const auto text = [&patient](const char *column) {
        return patient.FieldByName(QString::fromLatin1(column)).AsString().trimmed();
    };
    const int region = integer("REGION_KOD");
    // The KLADR codes count only for territories 1 to 100; for others the clinic's own books are
    // the sole source of names.
    const bool kladrRegion = region >= 1 && region <= 100;

    // Each stored code must give its name, or nothing is composed.
    QString locality;
    // Zero or less stands for no code, which is allowed; only a positive code must lead to a name.
    if (const int code = integer("NAS_PUNKT_KOD"); code > 0) {
        const auto name = bookName(dm, "cdsNPunkt", code);
        if (!name)
            return {};
        locality = *name;
    }
    if (const QString code = text("KLADR"); kladrRegion && !code.isEmpty()) {
        const auto name = kladrName(dm, "FcdsNPunktKLADROne", "P_NPUNKT_CODE", code);
        if (!name)
            return {};
        // Replaces the clinic's name when both codes are present, so the fund's locality wins.
        locality = *name;
    }
    // No locality still gives the rest of the address, as the card's labels would.
    QString address = locality;
    if (const int code = integer("STREET_KOD"); code > 0) {
        const auto name = bookName(dm, "cdsStreets", code);
        if (!name)
            return {};
        // The separator precedes each part, so parts can be left out without a trailing comma.
        address += QStringLiteral(", ") + *name;
    }
    if (const QString code = text("KLADRS"); kladrRegion && !code.isEmpty()) {
        const auto name = kladrName(dm, "FcdsStreetKLADROne", "P_STREET_CODE", code);
        if (!name)
            return {};
        // Added after the clinic's street and not in place of it, so a row with both codes names
        // both streets.
        address += QStringLiteral(", ") + *name;
    }
    // A house or flat is taken as its box shows it: "0" is a number like any other.
    if (const QString house = text("HOUSE_NUMBER"); !house.isEmpty())
        address += QStringLiteral(", ") + house;
    if (const QString korpus = text("KORPUS_NAME"); !korpus.isEmpty())
        address += QStringLiteral(", кор. \"") + korpus + QLatin1Char('"');
    if (const QString flat = text("FLAT_NUMBER"); !flat.isEmpty())
        address += QStringLiteral(", кв.") + flat;
    return address;
}

// The query asks for a constant from at most one matching row, so a valid result simply means that
// such a row exists. The patient's own row is excluded by IDP, otherwise saving an unchanged card
// would report its own number as taken. The number is compared exactly as passed, without trimming
// or a change of case.
bool PatientCardRoutines::IsMedCardTaken(const QString &number, int patientId)
{
    return m_dm.SQLConnection1
        .scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE MEDCARD_KOD = ? AND IDP <> ?"), {number, patientId})
        .isValid();
}

// Works like IsMedCardTaken, for the patient code: another patient holding the same code makes it
// taken, the patient himself does not.
bool PatientCardRoutines::IsPatientCodeTaken(const QString &code, int patientId)
{
    return m_dm.SQLConnection1
        .scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE KOD_PATIENT = ? AND IDP <> ?"), {code, patientId})
        .isValid();
}

// Inserts the house into the database first and then mirrors it in the caller's list, so the list
// never shows a house that the database refused. The list must be open and contain the five
// columns written below.
platform::db::ApplyResult PatientCardRoutines::AddHouse(ClientDataSet &houses, int street, int house,
                                                             const QString &building, int district)
{
    // Brought to the trimmed upper-case form that FindHouse also uses for its search, so the new
    // house is found under the same building.
    const QString korpus = building.trimmed().toUpper();
    // District 0 means none and is stored as null. FindHouse reads that null back as 0, so both
    // sides agree.
    const QVariant districtValue = district != 0 ? QVariant(district) : QVariant();
    // Declared outside the guarded block because the same id is needed again for the row in the
    // list.
    int id = 0;
    // Getting the id and inserting the row form one guarded unit; an error in either comes back as
    // a value and is turned into the result's message.
    const std::optional<platform::db::Error> failure = platform::db::runGuarded(m_dm.SQLConnection1, [&] {
        StoredProc *gen = m_dm.storedProc(QStringLiteral("spIDHouses"));
        gen->ExecProc();
        // The stored procedure returns the new key in its output parameter, so it must be executed
        // before the parameter is read.
        id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        m_dm.SQLConnection1.execute(
            QStringLiteral("INSERT INTO HOUSES (ID_HOUSES, STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, DISTRICT_KOD) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {id, street, house, korpus, districtValue});
    });
    // Returns before the list is touched, so a failed insert leaves it as it was.
    if (failure)
        return {false, platform::db::errorText(QStringLiteral("Ошибка при добавлении дома в таблицу домов"), *failure)};
    // The database has the row already: the list takes it without a change log.
    const bool logChanges = houses.LogChanges();
    // Must be off before Append; a logged insert would be sent to the database at the next apply
    // and add the house a second time.
    houses.SetLogChanges(false);
    houses.Append();
    houses.FieldByName(QStringLiteral("ID_HOUSES")).SetAsInteger(id);
    houses.FieldByName(QStringLiteral("STREET_KOD")).SetAsInteger(street);
    houses.FieldByName(QStringLiteral("HOUSE_NUMBER")).SetAsInteger(house);
    houses.FieldByName(QStringLiteral("KORPUS_NAME")).SetAsString(korpus);
    houses.FieldByName(QStringLiteral("DISTRICT_KOD")).SetValue(districtValue);
    houses.Post();
    // Puts back the setting the caller had, so the user's later edits are logged as before.
    houses.SetLogChanges(logChanges);
    return {true, {}};
}

// ---- KLADR codes --------------------------------------------------------------

QString PatientCardRoutines::RegionPrefix(const QVariant &territoryId)
{
    // An unknown territory gets the prefix "00", so callers still receive a well-formed range.
    if (!territoryId.isValid() || territoryId.isNull())
        return QStringLiteral("00");
    // Takes the second and third digits of the id: 122 gives "22" and 105 gives "05". A shorter id
    // is filled with zeros on the right, so 15 gives "50".
    return QString::number(territoryId.toLongLong()).mid(1, 2).leftJustified(2, QLatin1Char('0'));
}

PatientCardRoutines::CodeRange PatientCardRoutines::LocalityRange(const QString &regionPrefix)
{
    // Two digits of region and eleven more make the 13 characters of a locality code: "22" gives
    // 2200000000000 to 2299999999999. Equal lengths make text order and number order the same.
    return {regionPrefix + QString(11, QLatin1Char('0')), regionPrefix + QString(11, QLatin1Char('9'))};
}

PatientCardRoutines::CodeRange PatientCardRoutines::StreetRange(const QString &localityCode)
{
    // Keeps the region, district, city and settlement parts and drops the last two digits.
    // Locality 2200000100000 gives streets from 22000001000000000 to 22000001000999999, 17
    // characters each.
    const QString prefix = localityCode.left(11);
    return {prefix + QStringLiteral("000000"), prefix + QStringLiteral("999999")};
}

PatientCardRoutines::CodeRange PatientCardRoutines::TerritoryLocalityRange(int territory)
{
    QVariant id;
    // When the regions book is missing, id stays invalid and RegionPrefix falls back to "00",
    // giving the range 0000000000000 to 0099999999999.
    if (ClientDataSet *regions = m_dm.dataSet(QStringLiteral("cdsRegions"))) {
        if (!regions->Active())
            regions->Open();
        id = regions->Lookup(QStringLiteral("F_KOD"), territory, QStringLiteral("F_ID"));
    }
    return LocalityRange(RegionPrefix(id));
}

// ---- The address search's choice ----------------------------------------------

QString PatientCardRoutines::HousePart(const QString &house, const QString &building, const QString &flat)
{
    const QString h = house.trimmed();
    // Without a house the building and flat are dropped too, since they mean nothing alone. A
    // house of "0" counts as none here, unlike in ComposeFullAddress.
    if (h.isEmpty() || h == QLatin1String("0"))
        return {};
    // The part brings its own leading comma, so the caller can append it directly and an empty
    // part leaves no separator.
    QString part = QStringLiteral(", ") + h;
    if (const QString b = building.trimmed(); !b.isEmpty())
        part += QStringLiteral(", кор. \"") + b + QLatin1Char('"');
    if (const QString f = flat.trimmed(); !f.isEmpty())
        part += QStringLiteral(", кв.") + f;
    return part;
}

// Decides by the prefix alone and with regard to case: "г. Барнаул" and "пгт Южный" are urban.
// Everything else is rural, including a blank locality, which is why ComposeFoundAddress corrects
// the result for federal cities.
QString PatientCardRoutines::LocalityKind(const QString &locality)
{
    const QString l = locality.trimmed();
    return l.startsWith(QStringLiteral("г.")) || l.startsWith(QStringLiteral("пг")) ? QStringLiteral("Городская")
                                                                                   : QStringLiteral("Сельская");
}

namespace {

bool isFederalCity(const QString &place)
{
    // The comparison is exact, including the space after "г."; another spelling of the same city
    // is not recognised.
    return place == QStringLiteral("г. Севастополь") || place == QStringLiteral("г. Москва")
           || place == QStringLiteral("г. Санкт-Петербург");
}

// The city a settlement of a city belongs to: its code with the settlement
// part 000, when the district part is 000 and both the city and settlement
// parts are not.
QString cityAbove(const QString &code, ClientDataSet *localities)
{
    // A code under 13 characters lacks some of the parts cut out below, so it is rejected together
    // with a missing or closed list.
    if (!localities || !localities->Active() || code.size() < 13)
        return {};
    const QString zeros = QStringLiteral("000");
    // The code is read as region (2), district (3), city (3), settlement (3) and two final digits.
    // 2200000100500 has district 000, city 001 and settlement 005, so it qualifies; a code with
    // settlement 000 is the city itself and does not.
    if (code.mid(2, 3) != zeros || code.mid(5, 3) == zeros || code.mid(8, 3) == zeros)
        return {};
    // An active range could hide the city's row from Locate. The range is not set again, and a
    // successful search leaves the list standing on the city, so callers must not count on its
    // earlier position.
    localities->CancelRange();
    // Only the settlement part is zeroed: 2200000100500 becomes 2200000100000, with the last two
    // digits kept.
    if (!localities->Locate(QStringLiteral("F_CODE"), code.left(8) + zeros + code.mid(11, 2)))
        return {};
    return localities->FieldByName(QStringLiteral("F_SOCR")).AsString() + QStringLiteral(". ")
           + localities->FieldByName(QStringLiteral("F_DISPLAY_NAME")).AsString();
}

} // namespace

// Builds the text from the widest part to the narrowest and carries the chosen codes along with
// it. Without a region the district, locality and street are all left out, and the text is only
// what HousePart gives.
PatientCardRoutines::FoundAddress PatientCardRoutines::ComposeFoundAddress(const AddressChoice &choice)
{
    FoundAddress found;
    QString place;
    const QString region = choice.region.trimmed();
    const QString locality = choice.locality.trimmed();
    if (!region.isEmpty()) {
        place = region;
        if (const QString district = choice.district.trimmed(); !district.isEmpty())
            place += QStringLiteral(", ") + district;
        // Without a locality the street is left out as well, unless place is just the name of a
        // federal city, where streets belong directly to the region.
        if (!locality.isEmpty() || isFederalCity(place)) {
            // Names the city between the district and the settlement, so that a settlement
            // belonging to a city is not shown as if it stood alone.
            if (const QString city = cityAbove(choice.localityCode, choice.localities); !city.isEmpty())
                place += QStringLiteral(", ") + city;
            if (!locality.isEmpty())
                place += QStringLiteral(", ") + locality;
            if (const QString street = choice.street.trimmed(); !street.isEmpty())
                place += QStringLiteral(", ") + street;
        }
    }
    found.text = place + HousePart(choice.house, choice.building, choice.flat);
    found.kladr = choice.localityCode;
    found.kladrs = choice.streetCode;
    found.localityName = LocalityKind(choice.locality);
    // A federal city chosen without a locality has no locality code of its own to pass on and
    // would count as rural, so both values are replaced.
    if (locality.isEmpty() && isFederalCity(region)) {
        // The region's number followed by eleven zeros is the 13-character code of the region
        // itself: 77 gives 7700000000000.
        found.kladr = QString::number(choice.regionNumber) + QString(11, QLatin1Char('0'));
        found.localityName = QStringLiteral("Городская");
    }
    return found;
}

// ---- Constant parameters ----------------------------------------------------------

platform::db::ApplyResult PatientCardRoutines::ResetDisabledChildParams(int patientId)
{
    ClientDataSet *params = m_dm.dataSet(QStringLiteral("cdsPatientConstParams"));
    // With no such data set there is nothing to reset, and nothing is written.
    if (!params)
        return {};
    // Closed so that opening it below reads the row of this patient and not the one loaded before.
    params->Close();
    if (params->Params().FindParam(QStringLiteral("P_IDP")))
        params->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(patientId);
    else if (DataSetProvider *provider = m_dm.ProviderOf(params); provider && provider->DataSet())
        provider->DataSet()->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(patientId);
    params->Open();
    // A patient without a stored row is left without one; the reset changes an existing row and
    // never creates it.
    if (params->IsEmpty())
        return {};
    // The edit is handed over as a function, so changing the row and applying it run under one
    // guard with one error message. It changes the record that is current after opening.
    return platform::db::tryApplyGuarded(*params, QStringLiteral("Ошибка записи неизменяемых данных пациента."), [params] {
        params->Edit();
        params->FieldByName(QStringLiteral("NARUSH")).SetAsInteger(0);
        params->FieldByName(QStringLiteral("OGRAN")).SetAsInteger(0);
        params->Post();
    });
}
