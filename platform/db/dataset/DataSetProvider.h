// A named provider of the data module: joins a client dataset to the SQL
// dataset (source) whose statement feeds it. The source is a ClientDataSet
// used only for its statement and parameters (and opened directly by the
// few callers that read it without a client dataset). When the client
// dataset opens, the data module copies the source's current statement into
// it, so a caller may replace the source's statement (the patient list
// modes) or switch a client dataset to another provider (`cdsF1Tables`).
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QObject>
#include <QPointer>

class DataSetProvider : public QObject
{
    Q_OBJECT
public:
    DataSetProvider(const QString &name, platform::db::ClientDataSet *source,
                    QObject *parent = nullptr)
        : QObject(parent), m_source(source)
    {
        setObjectName(name);
    }

    platform::db::ClientDataSet *DataSet() const { return m_source; }
    void SetDataSet(platform::db::ClientDataSet *source) { m_source = source; }

    // 1 for the tree and catalogue lists; nothing reads it beyond the windows.
    int Tag = 0;
    // Whether values the database changed while applying come back.
    bool PropagateChanges = true;

private:
    QPointer<platform::db::ClientDataSet> m_source;
};
