// Small helpers of the visit editor's entry files: the data module's
// datasets by name, reference names of codes, the rows' states.
#pragma once

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace visits::entry {

using platform::db::ClientDataSet;

// Puts an active dataset with a row into edit unless it is editing.
inline void editRow(ClientDataSet &ds)
{
    if (ds.Active() && !editing(ds) && !ds.IsEmpty())
        ds.Edit();
}

inline void setTag(QObject *o, int tag)
{
    o->setProperty("Tag", tag);
}

inline int tagOf(const QObject *o)
{
    return o->property("Tag").toInt();
}

// The module's dataset, opened when closed; nullptr when absent.
inline ClientDataSet *openedSet(TDatamod &dm, const char *name)
{
    return dm.openedDataSet(name);
}

// F_NAME of the code's row in a reference dataset; nullopt when not found.
inline std::optional<QString> codeName(TDatamod &dm, const char *dataSet, const QVariant &code)
{
    ClientDataSet *ds = openedSet(dm, dataSet);
    if (!ds || code.isNull() || !ds->Locate(QStringLiteral("F_KOD"), code.toInt()))
        return std::nullopt;
    return ds->FieldByName(QStringLiteral("F_NAME")).AsString();
}

// DISPLAY_NAME of an ICD-10 code; nullopt when the classifier lacks it.
inline std::optional<QString> icdName(TDatamod &dm, const QString &code)
{
    ClientDataSet *ds = openedSet(dm, "cdsIndices");
    if (!ds || code.isEmpty() || !ds->Locate(QStringLiteral("KOD_ALT"), code))
        return std::nullopt;
    return ds->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
}

inline QString withoutTrailingPoint(QString code)
{
    code = code.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

// The diagnoses of a visit on the editor's index: the main one first.
inline void rangeToVisit(ClientDataSet &diseases, int visitId)
{
    diseases.SetRange(QVariantList{visitId, 1, 2147483647}, QVariantList{visitId, 0, 1});
}

} // namespace visits::entry

#include "platform/db/dataset/DataSetProvider.h"

namespace visits::entry {

// Reopens a dataset of the patient: its first parameter, on the client
// dataset or its provider's source, takes the key.
inline void reopenForPatient(TDatamod &dm, ClientDataSet *ds, int idp)
{
    if (!ds)
        return;
    ds->Close();
    if (ds->Params().Count() > 0)
        ds->Params()[0].Value = idp;
    else if (DataSetProvider *p = dm.ProviderOf(ds); p && p->DataSet() && p->DataSet()->Params().Count() > 0)
        p->DataSet()->Params()[0].Value = idp;
    ds->Open();
}

} // namespace visits::entry
