// The immunisation data module: a query with no fixed text (`rsAll`) and its
// provider (`prAll`), three client datasets over that provider whose caller
// puts the wanted text into `rsAll` before opening each, and a scratch query.
// Everything runs on the data module's main connection. One instance,
// `Imun_data`, made by the start-up right after the data module and kept to
// the end of the program. No widgets.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/DataSource.h"

#include <QObject>

class TDatamod;

class TImun_data : public QObject
{
    Q_OBJECT
public:
    explicit TImun_data(TDatamod &datamod, QObject *parent = nullptr);
    ~TImun_data() override;

    platform::db::ClientDataSet rsAll;
    DataSetProvider prAll{QStringLiteral("prAll"), &rsAll, this};
    platform::db::ClientDataSet clVid, clPrep, clEi;
    DataSource dsVid{QStringLiteral("dsVid"), this};
    DataSource dsPrep{QStringLiteral("dsPrep"), this};
    DataSource dsEi{QStringLiteral("dsEi"), this};
    platform::db::ClientDataSet rsTemp;
    // Kept with the module; no window reads it.
    platform::db::ClientDataSet rsInfo;

private:
    void joinProvider(platform::db::ClientDataSet &clientDataSet);
};

extern TImun_data *Imun_data;
