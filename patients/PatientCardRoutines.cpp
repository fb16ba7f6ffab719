// The patient card's database work: the composed address, the uniqueness
// look-ups and the new house.
#include "patients/PatientCardRoutines.h"

#include "core/TDatamod.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/dataset/ClientDataSet.h"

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
    if (!ds->Active())
        ds->Open();
    const QVariant name = ds->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_NAME"));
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
    ds->Close();
    const QString name = QString::fromLatin1(param);
    bool set = false;
    if (ds->Params().FindParam(name)) {
        ds->Params().ParamByName(name).SetAsString(code);
        set = true;
    } else if (DataSetProvider *provider = dm.ProviderOf(ds); provider && provider->DataSet()
               && provider->DataSet()->Params().FindParam(name)) {
        provider->DataSet()->Params().ParamByName(name).SetAsString(code);
        set = true;
    }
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
    const bool kladrRegion = region >= 1 && region <= 100;

    // Each stored code must give its name, or nothing is composed.
    QString locality;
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
        locality = *name;
    }
    if (locality.isEmpty())
        return {};
    QString address = locality;
    if (const int code = integer("STREET_KOD"); code > 0) {
        const auto name = bookName(dm, "cdsStreets", code);
        if (!name)
            return {};
        address += QStringLiteral(", ") + *name;
    }
    if (const QString code = text("KLADRS"); kladrRegion && !code.isEmpty()) {
        const auto name = kladrName(dm, "FcdsStreetKLADROne", "P_STREET_CODE", code);
        if (!name)
            return {};
        address += QStringLiteral(", ") + *name;
    }
    if (const int house = integer("HOUSE_NUMBER"); house > 0)
        address += QStringLiteral(", ") + QString::number(house);
    if (const QString korpus = text("KORPUS_NAME"); !korpus.isEmpty())
        address += QStringLiteral(", кор. \"") + korpus + QLatin1Char('"');
    if (const int flat = integer("FLAT_NUMBER"); flat > 0)
        address += QStringLiteral(", кв.") + QString::number(flat);
    return address;
}

bool PatientCardRoutines::IsMedCardTaken(const QString &number, int patientId)
{
    return m_dm.SQLConnection1
        .scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE MEDCARD_KOD = ? AND IDP <> ?"), {number, patientId})
        .isValid();
}

bool PatientCardRoutines::IsPatientCodeTaken(const QString &code, int patientId)
{
    return m_dm.SQLConnection1
        .scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE KOD_PATIENT = ? AND IDP <> ?"), {code, patientId})
        .isValid();
}

bool PatientCardRoutines::AddHouse(ClientDataSet &houses, int street, int house, const QString &building,
                                   int district)
{
    const QString korpus = building.trimmed().toUpper();
    const QVariant districtValue = district != 0 ? QVariant(district) : QVariant();
    int id = 0;
    const bool written = platform::db::guardedWrite(
        m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении дома в таблицу домов"), [&] {
            StoredProc *gen = m_dm.storedProc(QStringLiteral("spIDHouses"));
            gen->ExecProc();
            id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            m_dm.SQLConnection1.execute(
                QStringLiteral("INSERT INTO HOUSES (ID_HOUSES, STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, DISTRICT_KOD) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {id, street, house, korpus, districtValue});
        });
    if (!written)
        return false;
    // The database has the row already: the list takes it without a change log.
    const bool logChanges = houses.LogChanges();
    houses.SetLogChanges(false);
    houses.Append();
    houses.FieldByName(QStringLiteral("ID_HOUSES")).SetAsInteger(id);
    houses.FieldByName(QStringLiteral("STREET_KOD")).SetAsInteger(street);
    houses.FieldByName(QStringLiteral("HOUSE_NUMBER")).SetAsInteger(house);
    houses.FieldByName(QStringLiteral("KORPUS_NAME")).SetAsString(korpus);
    houses.FieldByName(QStringLiteral("DISTRICT_KOD")).SetValue(districtValue);
    houses.Post();
    houses.SetLogChanges(logChanges);
    return true;
}
