// A named data source of the data module: what grids and data-aware edits
// bind to. It only points at a client dataset, which the first connection
// may attach later (the tariff, post and home-call sources).
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QObject>
#include <QPointer>

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(const QString &name, QObject *parent = nullptr)
        : QObject(parent)
    {
        setObjectName(name);
    }

    platform::db::ClientDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(platform::db::ClientDataSet *dataSet)
    {
        if (m_dataSet == dataSet)
            return;
        m_dataSet = dataSet;
        emit dataSetChanged();
    }
    bool Enabled = true;

signals:
    void dataSetChanged();

private:
    QPointer<platform::db::ClientDataSet> m_dataSet;
};
