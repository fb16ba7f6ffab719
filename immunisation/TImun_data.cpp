/*
 * Puts the module's datasets on the main connection and hooks three of them to one shared
 * provider. A hooked dataset copies its statement from the provider's source at the moment it
 * opens, so the text has to be set before each opening.
 */
#include "immunisation/TImun_data.h"

#include "core/TDatamod.h"

using platform::db::ClientDataSet;

TImun_data *Imun_data = nullptr;

TImun_data::TImun_data(TDatamod &datamod, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Imun_data"));
    const std::pair<ClientDataSet *, const char *> named[] = {
        {&rsAll, "rsAll"}, {&clVid, "clVid"}, {&clPrep, "clPrep"},
        {&clEi, "clEi"},   {&rsTemp, "rsTemp"}, {&rsInfo, "rsInfo"}};
    for (const auto &[ds, name] : named) {
        ds->setObjectName(QString::fromLatin1(name));
        ds->SetConnection(&datamod.SQLConnection1);
    }
    for (ClientDataSet *ds : {&clVid, &clPrep, &clEi})
        joinProvider(*ds);
    dsVid.SetDataSet(&clVid);
    dsPrep.SetDataSet(&clPrep);
    dsEi.SetDataSet(&clEi);
    Imun_data = this;
}

TImun_data::~TImun_data()
{
    // Clears the global only if it still points here; a module created later has put itself there.
    if (Imun_data == this)
        Imun_data = nullptr;
}

// The client dataset takes the provider's current statement and parameter
// values each time it opens.
void TImun_data::joinProvider(ClientDataSet &clientDataSet)
{
    clientDataSet.BeforeOpen = [this](ClientDataSet &ds) {
        ClientDataSet *source = prAll.DataSet();
        if (!source)
            return;
        ds.SetConnection(source->GetConnection());
        ds.SetCommandText(source->CommandText());
        // Parameters are matched by position, up to the end of the shorter list, and one that
        // already has a value keeps it.
        for (int i = 0; i < source->Params().Count() && i < ds.Params().Count(); ++i)
            if (ds.Params()[i].IsNull())
                ds.Params()[i].Value = source->Params()[i].Value;
    };
}
