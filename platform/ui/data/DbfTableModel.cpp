/*
 * Presents a DBF table to Qt views through a list of record numbers, gathered in one walk over the
 * table by reset(). Reading or editing a cell looks up its row in that list and moves the table's
 * single cursor to the record, so other users of the table must not count on its position. The
 * list is a snapshot, renewed only by reset().
 */
#include "platform/ui/data/DbfTableModel.h"

#include "platform/dbf/DbfTable.h"

namespace platform::ui {

using platform::dbf::DbfError;
using platform::dbf::DbfTable;

DbfTableModel::DbfTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// The table is not owned: call this with nullptr before the table is destroyed.
void DbfTableModel::setTable(DbfTable *table)
{
    m_table = table;
    reset();
}

void DbfTableModel::reset()
{
    beginResetModel();
    m_records.clear();
    m_columns = 0;
    if (m_table && m_table->isOpen()) {
        try {
            m_columns = m_table->fieldCount();
            // If the walk meets records 1, 3 and 4, row 1 stands for record 3.
            for (m_table->first(); !m_table->eof(); m_table->next())
                m_records << m_table->recNo();
            m_table->first();
        } catch (const DbfError &) {
            // A damaged file shows the records read before the fault.
        }
    }
    endResetModel();
}

int DbfTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int DbfTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant DbfTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_table || !m_table->isOpen() || index.row() >= m_records.size()
        || index.column() >= m_columns || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    try {
        // The cursor moves only when it is on another record, so reading the cells of one row in
        // turn needs a single move.
        if (m_table->recNo() != m_records.at(index.row()) && !m_table->go(m_records.at(index.row())))
            return {};
        return m_table->asString(index.column());
    } catch (const DbfError &) {
        return {};
    }
}

QVariant DbfTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // This is the row's ordinal, which differs from recNo() once the walk has skipped a record.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_table || !m_table->isOpen() || section < 0 || section >= m_columns)
        return {};
    return m_table->field(section).name;
}

Qt::ItemFlags DbfTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_table && m_table->isOpen())
        f |= Qt::ItemIsEditable;
    return f;
}

// Edits, sets and posts in one go, so no record stays in editing between calls.
bool DbfTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_table || !m_table->isOpen()
        || index.row() >= m_records.size())
        return false;
    try {
        if (!m_table->go(m_records.at(index.row())))
            return false;
        m_table->edit();
        m_table->setString(index.column(), value.toString());
        m_table->post();
    } catch (const DbfError &) {
        // Cancelling may fail as well; that error is swallowed so that the view simply gets false.
        try {
            m_table->cancel();
        } catch (const DbfError &) {
        }
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

} // namespace platform::ui
