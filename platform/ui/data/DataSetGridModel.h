#pragma once
// A table model over a ClientDataSet for the data grids: one row per row of
// the dataset in its current order (filter, range and index applied), one
// column per visible grid column. It follows the dataset's signals, and
// sorting by a column goes through a client index of the dataset.

#include "platform/db/dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace platform::text { class IniFile; }

namespace platform::ui {

class DataSetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString fieldName;
        QString title;    // empty: the field's display label
        int width = 0;    // pixels; 0: the view decides
        bool visible = true;
        // The cell may be typed into; the text goes to the dataset's row
        // (posted there, not applied to the database).
        bool editable = false;
        // Dates and times shown in this Qt format ("HH:mm"); empty: the
        // field's own text.
        QString format = {};
    };
    // One title of a sort by several: its field and direction.
    struct SortKey {
        QString fieldName;
        Qt::SortOrder order = Qt::AscendingOrder;
    };

    explicit DataSetGridModel(db::ClientDataSet *ds, QObject *parent = nullptr);

    db::ClientDataSet *dataSet() const { return ds_; }
    // The open dataset whose record is shown in the index's row, for a
    // delegate drawing that row; null when the index is no such row.
    static const db::ClientDataSet *rowDataSet(const QModelIndex &index);
    // Columns in display order; none set: every visible field of the dataset.
    void setColumns(const QVector<Column> &columns);
    QVector<Column> columns() const;
    Column &column(const QString &fieldName);  // throws Error when absent
    void setColumnVisible(const QString &fieldName, bool visible);
    void moveColumn(const QString &fieldName, int toPosition);
    // The model column of a field, -1 when hidden or absent.
    int modelColumn(const QString &fieldName) const;
    QString fieldAt(int modelColumn) const;

    // Sorts through the client index "GRID_SORT"; Qt::AscendingOrder / DescendingOrder.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QString sortField() const { return sortField_; }
    // Sorts by several titles at once, the first one first; an empty list
    // drops the sort. Through the same client index as sort().
    void sortBy(const QVector<SortKey> &keys);
    const QVector<SortKey> &sortKeys() const { return sortKeys_; }
    // Titles that show a sort marker ("▲" up, "▼" down) without sorting by
    // them; the titles of a sort by several show theirs too.
    void setSortMarkers(const QVector<SortKey> &markers);
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Layout in an INI section: one key per column, "<grid>.<FIELD>" =
    // "position,width,sort" (sort 0 none, 1 ascending, 2 descending). Visibility
    // stays with the window. The section is rewritten on saving.
    bool saveLayout(text::IniFile &ini, const QString &section, const QString &gridName) const;
    void restoreLayout(const text::IniFile &ini, const QString &section, const QString &gridName);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The dataset's cursor is on this row now (-1: no row).
    void currentRowChanged(int row);

private:
    void reset();
    void ensureColumns() const;
    const Column *visibleColumn(int i) const;

    QPointer<db::ClientDataSet> ds_;
    mutable QVector<Column> columns_;
    mutable bool columnsGiven_ = false;
    QString sortField_;
    QVector<SortKey> sortKeys_, markers_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace platform::ui
