// The module's component registry: how its named datasets, providers, data
// sources and stored procedures are made and found.
#include "core/TDatamod.h"

#include "platform/db/Errors.h"

#include <QHash>
#include <QPointer>

using platform::db::ClientDataSet;
using platform::db::Connection;

ClientDataSet *TDatamod::makeSource(const QString &name, const QString &sql, Connection *connection)
{
    // The module is the parent and the object name is the key: dataSet() finds the source later by
    // exactly these two.
    auto *source = new ClientDataSet(this);
    source->setObjectName(name);
    source->SetConnection(connection ? connection : &SQLConnection1);
    source->ReadOnly = true;
    if (!sql.isEmpty())
        source->SetCommandText(sql);
    return source;
}

DataSetProvider *TDatamod::makeProvider(const QString &name, ClientDataSet *source)
{
    return new DataSetProvider(name, source, this);
}

ClientDataSet *TDatamod::makeClient(const QString &name, DataSetProvider *provider)
{
    auto *cds = new ClientDataSet(this);
    cds->setObjectName(name);
    if (provider) {
        // ProviderOf, takeProviderStatement and ReopenShared all find the client's source through
        // this pairing. Without a provider there is no entry and no hook, and the client runs its
        // own statement on SQLConnection1.
        m_providerOf.insert(cds, provider);
        if (ClientDataSet *source = provider->DataSet()) {
            cds->SetConnection(source->GetConnection());
            if (!source->CommandText().isEmpty())
                cds->SetCommandText(source->CommandText());
        }
        // The statement copied above is only the starting one. The hook copies it again before
        // each opening, so a statement set on the source later still reaches the client.
        cds->BeforeOpen = [this](ClientDataSet &ds) { takeProviderStatement(ds); };
    } else {
        cds->SetConnection(&SQLConnection1);
    }
    return cds;
}

DataSource *TDatamod::makeDataSource(const QString &name, ClientDataSet *dataSet)
{
    auto *ds = new DataSource(name, this);
    ds->SetDataSet(dataSet);
    return ds;
}

StoredProc *TDatamod::makeProc(const QString &name, const QString &procedure, Connection *connection)
{
    return new StoredProc(name, procedure, connection ? connection : &SQLConnection1, this);
}

ClientDataSet *TDatamod::makeChain(const QString &cds, const QString &source, const QString &provider,
                                   const QString &ds, const QString &sql, Connection *connection)
{
    // Built from the source upwards, as the provider needs the source and the client needs the
    // provider. Only the client is returned; the other parts are found by name.
    ClientDataSet *src = makeSource(source, sql, connection);
    ClientDataSet *client = makeClient(cds, makeProvider(provider, src));
    if (!ds.isEmpty())
        makeDataSource(ds, client);
    return client;
}

// Before a client dataset opens: the provider's source statement, and the
// values the caller gave the source's parameters where the client dataset
// has none of its own (the print convention sets `sdsReport`'s P_STAT).
void TDatamod::takeProviderStatement(ClientDataSet &cds)
{
    DataSetProvider *provider = m_providerOf.value(&cds);
    ClientDataSet *source = provider ? provider->DataSet() : nullptr;
    if (!source)
        return;
    // Connection and statement are taken even when no parameter has a value, so this stands before
    // the early return below.
    cds.SetConnection(source->GetConnection());
    if (source->CommandText() != cds.CommandText())
        cds.SetCommandText(source->CommandText());
    // Only a source parameter with a value has anything to give.
    bool sourceHasValues = false;
    for (int i = 0; i < source->Params().Count() && !sourceHasValues; ++i)
        sourceHasValues = !source->Params()[i].IsNull();
    if (!sourceHasValues)
        return;
    auto &params = cds.Params();
    for (int i = 0; i < params.Count(); ++i) {
        auto &p = params[i];
        // The client's own value wins: with P_STAT 5 on the source, a client holding 7 keeps 7 and
        // one holding NULL gets 5. A value filled in here counts as the client's own at the next
        // opening for as long as the client keeps it.
        if (!p.IsNull())
            continue;
        // Matched by name, not by position, so the two parameter lists may differ in order or
        // length.
        if (auto *sp = source->Params().FindParam(p.Name); sp && !sp->IsNull()) {
            p.Value = sp->Value;
            p.DataType = sp->DataType;
        }
    }
}

ClientDataSet *TDatamod::dataSet(const QString &name) const
{
    // The module has hundreds of children and a save asks for a few dozen
    // by name: each found once, then taken from here while it is still this
    // module's and still so named.
    thread_local QHash<QString, QPointer<ClientDataSet>> found;
    QPointer<ClientDataSet> &known = found[name];
    // The cache belongs to the thread, not to one module. With two modules in a thread the parent
    // test rejects the other's dataset, and the entry is then overwritten with this module's. A
    // deleted dataset leaves the QPointer null.
    if (known && known->parent() == this && known->objectName() == name)
        return known;
    ClientDataSet *ds = findChild<ClientDataSet *>(name, Qt::FindDirectChildrenOnly);
    // A miss is stored as null, which the test above does not accept, so a dataset created later
    // under this name is still found.
    known = ds;
    return ds;
}

ClientDataSet *TDatamod::openedDataSet(const char *name) const
{
    ClientDataSet *ds = dataSet(QString::fromLatin1(name));
    // A dataset already open is returned as it stands, without being read again. An unknown name
    // gives null.
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

DataSetProvider *TDatamod::provider(const QString &name) const
{
    return findChild<DataSetProvider *>(name, Qt::FindDirectChildrenOnly);
}

DataSource *TDatamod::dataSource(const QString &name) const
{
    return findChild<DataSource *>(name, Qt::FindDirectChildrenOnly);
}

StoredProc *TDatamod::storedProc(const QString &name) const
{
    return findChild<StoredProc *>(name, Qt::FindDirectChildrenOnly);
}

DataSetProvider *TDatamod::ProviderOf(const ClientDataSet *cds) const
{
    return m_providerOf.value(cds);
}

ClientDataSet &TDatamod::ReopenShared(const QString &clientName, const QString &statement)
{
    ClientDataSet *cds = dataSet(clientName);
    DataSetProvider *p = cds ? ProviderOf(cds) : nullptr;
    // Checked before anything is changed: an unknown name, or a client without a provider or
    // source, throws and leaves the dataset as it was.
    if (!p || !p->DataSet())
        throw platform::db::Error(platform::db::ErrorKind::Database,
                                  QStringLiteral("Набор данных '%1' не найден").arg(clientName));
    cds->Close();
    // The dataset is shared, so the index, filter and filter text of its previous user are dropped
    // before the new statement opens. The active index is deselected before the indexes are
    // deleted.
    cds->SetIndexName(QString());
    for (const QString &index : cds->IndexNames())
        cds->DeleteIndex(index);
    cds->SetFiltered(false);
    cds->SetFilter(QString());
    // Set on the source, not on the client: takeProviderStatement would replace a differing client
    // statement with the source's during Open.
    p->DataSet()->SetCommandText(statement);
    cds->Open();
    return *cds;
}

void TDatamod::SetProviderName(ClientDataSet *cds, const QString &providerName)
{
    DataSetProvider *p = provider(providerName);
    if (!cds || !p)
        throw platform::db::Error(platform::db::ErrorKind::Database,
                                  QStringLiteral("Провайдер '%1' не найден").arg(providerName));
    if (cds->Active())
        cds->Close();
    // Replaces the earlier pairing, if there was one. The client is left closed, and the new
    // provider's statement is taken at its next opening.
    m_providerOf.insert(cds, p);
    // A handler already in place is kept, be it the one from makeClient or one set by a caller.
    if (!cds->BeforeOpen)
        cds->BeforeOpen = [this](ClientDataSet &ds) { takeProviderStatement(ds); };
}
