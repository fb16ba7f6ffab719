/*
 * Composes a patient's address text from the codes and numbers in the current row of a data set.
 * The locality is settled first, then street, house, building and flat are appended in that order.
 * Names come from two kinds of source in the data module: code-and-name books that are opened once
 * and stay open, and look-ups that are reopened for each KLADR code. A name that cannot be found
 * ends the whole composition with an empty string.
 */
#include "patients/PatientAddress.h"

#include "core/TDatamod.h"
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
    // The book is opened on first use and left open, so later look-ups reuse its rows.
    if (!ds->Active())
        ds->Open();
    const QVariant name = ds->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_NAME"));
    // A name of only spaces is treated like a missing code, so it cannot leave an empty part
    // between two commas.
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
    // Closed first because the parameter takes effect on opening; an open look-up would still hold
    // the row of the previous code.
    ds->Close();
    const QString name = QString::fromLatin1(param);
    bool set = false;
    // The parameter may belong to the client data set itself or to the source data set behind its
    // provider, so both are tried in that order.
    if (ds->Params().FindParam(name)) {
        ds->Params().ParamByName(name).SetAsString(code);
        set = true;
    } else if (DataSetProvider *provider = dm.ProviderOf(ds); provider && provider->DataSet()
               && provider->DataSet()->Params().FindParam(name)) {
        provider->DataSet()->Params().ParamByName(name).SetAsString(code);
        set = true;
    }
    // Without a place for the code the look-up would open unfiltered or with an older value, so no
    // name is given.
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

QString ComposeFullAddress(const ClientDataSet &patient, TDatamod &dm)
{
    const auto integer = [&patient](const char *column) {
        return patient.FieldByName(QString::fromLatin1(column)).AsInteger();
    };
    const auto text = [&patient](const char *column) {
        return patient.FieldByName(QString::fromLatin1(column)).AsString().trimmed();
    };
    const int region = integer("REGION_KOD");
    // Outside 1 to 100 the row's KLADR codes are ignored, even when they are filled in.
    const bool kladrRegion = region >= 1 && region <= 100;

    // Each stored code must give its name, or nothing is composed.
    QString locality;
    // A code of 0 or below means that no locality was chosen from the clinic's book, which is not
    // an error.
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
        // The KLADR name replaces the one from the clinic's book. When both codes are set, the
        // book's code must still have a name, or the function has already returned.
        locality = *name;
    }
    if (locality.isEmpty())
        return {};
    QString address = locality;
    if (const int code = integer("STREET_KOD"); code > 0) {
        const auto name = bookName(dm, "cdsStreets", code);
        if (!name)
            return {};
        // Unlike the locality, streets add up: a row with both STREET_KOD and a usable KLADRS gets
        // both names, the clinic's one first.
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
    // Each remaining part is independent, so a building or flat is added even when the house
    // number is missing.
    if (const QString korpus = text("KORPUS_NAME"); !korpus.isEmpty())
        address += QStringLiteral(", кор. \"") + korpus + QLatin1Char('"');
    if (const int flat = integer("FLAT_NUMBER"); flat > 0)
        address += QStringLiteral(", кв.") + QString::number(flat);
    return address;
}
