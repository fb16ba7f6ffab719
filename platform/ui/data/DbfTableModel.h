#pragma once
// An item model over an open DBF table: one row per visible record, one
// column per field, titled by the field's name. Editing a cell writes the
// record at once. The table's cursor is moved by reading; reset() after the
// table changed behind the model (records appended, reopened).

#include <QAbstractTableModel>
#include <QVector>

namespace platform::dbf { class DbfTable; }

namespace platform::ui {

class DbfTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DbfTableModel(QObject *parent = nullptr);

    // nullptr or a closed table shows nothing.
    void setTable(platform::dbf::DbfTable *table);
    platform::dbf::DbfTable *table() const { return m_table; }
    void reset();
    // The record number (1-based, physical) of a row.
    int recNo(int row) const { return m_records.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // False (the record as it was) for a value the field cannot hold.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    platform::dbf::DbfTable *m_table = nullptr;
    QVector<int> m_records;
    int m_columns = 0;
};

} // namespace platform::ui
