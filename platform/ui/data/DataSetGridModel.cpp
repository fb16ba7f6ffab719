/*
 * Shows the rows of a client dataset to Qt views and turns cell edits, sorts and column layouts
 * into operations on that dataset. The dataset's signals drive the model: a change of its rows
 * resets it, and a move of the cursor goes out as currentRowChanged. Column lookups pass through
 * ensureColumns(), which follows the dataset's fields until setColumns(), a move, a visibility
 * change or a restored layout fixes the list. Rows are not reordered here: a sort builds a client
 * index and makes it the dataset's current one.
 */
#include "platform/ui/data/DataSetGridModel.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/ValueOrder.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"

#include <algorithm>

namespace platform::ui {

using db::ClientDataSet;

namespace {
const QString kSortIndex = QStringLiteral("GRID_SORT");
}

DataSetGridModel::DataSetGridModel(ClientDataSet *ds, QObject *parent) : QAbstractTableModel(parent), ds_(ds)
{
    connect(ds, &ClientDataSet::dataSetChanged, this, &DataSetGridModel::reset);
    // RecNo() counts from 1 and model rows from 0: record 3 is announced as row 2, and a RecNo()
    // of 0 becomes -1, no row.
    connect(ds, &ClientDataSet::stateChanged, this, [this] { emit currentRowChanged(ds_->RecNo() - 1); });
    connect(ds, &ClientDataSet::scrolled, this, [this] { emit currentRowChanged(ds_->RecNo() - 1); });
    connect(ds, &ClientDataSet::recordChanged, this, [this](db::Field *) {
        const int row = ds_->RecNo() - 1;
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

// Views forget their current cell on a model reset, so the cursor's row is announced again
// afterwards. ds_ turns null by itself when the dataset is destroyed.
void DataSetGridModel::reset()
{
    beginResetModel();
    endResetModel();
    emit currentRowChanged(ds_ ? ds_->RecNo() - 1 : -1);
}

// Rebuilds the list on each call while no columns are given. This replaces columns_, so pointers
// and references into it do not outlive the next call.
void DataSetGridModel::ensureColumns() const
{
    if (columnsGiven_ || !ds_)
        return;
    // Every visible field, kept in step with the dataset until columns are set.
    QVector<Column> made;
    for (int i = 0; i < ds_->FieldCount(); ++i) {
        const db::Field &f = ds_->Fields(i);
        if (!f.Visible)
            continue;
        Column c;
        c.fieldName = f.FieldName();
        // Settings made through column(), a width or a title, survive the rebuild because the old
        // entry is taken over whole.
        for (const Column &old : columns_)
            if (old.fieldName.compare(c.fieldName, Qt::CaseInsensitive) == 0)
                c = old;
        made.append(c);
    }
    columns_ = made;
}

// Even an empty list counts as given: from here on the dataset's fields no longer add or drop
// columns.
void DataSetGridModel::setColumns(const QVector<Column> &columns)
{
    beginResetModel();
    columns_ = columns;
    columnsGiven_ = true;
    endResetModel();
}

QVector<DataSetGridModel::Column> DataSetGridModel::columns() const
{
    ensureColumns();
    return columns_;
}

// Use the reference at once, as a later rebuild of the list invalidates it. Changes made through
// it send no model signal.
DataSetGridModel::Column &DataSetGridModel::column(const QString &fieldName)
{
    ensureColumns();
    for (Column &c : columns_)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    throw db::Error(db::ErrorKind::Database, QStringLiteral("Нет колонки '%1'").arg(fieldName));
}

void DataSetGridModel::setColumnVisible(const QString &fieldName, bool visible)
{
    beginResetModel();
    column(fieldName).visible = visible;
    columnsGiven_ = true;
    endResetModel();
}

void DataSetGridModel::moveColumn(const QString &fieldName, int toPosition)
{
    ensureColumns();
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) {
            beginResetModel();
            const Column c = columns_.takeAt(i);
            // The position counts hidden columns too and applies to the list without the moved
            // one: of 4 columns 3 remain, so a request for 9 is clamped to 3, the end.
            columns_.insert(std::clamp(toPosition, 0, int(columns_.size())), c);
            columnsGiven_ = true;
            endResetModel();
            return;
        }
}

// Finds the i-th shown column; null when i is negative or too large.
const DataSetGridModel::Column *DataSetGridModel::visibleColumn(int i) const
{
    ensureColumns();
    for (const Column &c : columns_)
        if (c.visible && i-- == 0)
            return &c;
    return nullptr;
}

// The inverse of fieldAt(): with A, a hidden B and C, it gives 1 for C and -1 for B.
int DataSetGridModel::modelColumn(const QString &fieldName) const
{
    ensureColumns();
    int n = 0;
    for (const Column &c : columns_) {
        if (!c.visible)
            continue;
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return n;
        ++n;
    }
    return -1;
}

QString DataSetGridModel::fieldAt(int modelColumn) const
{
    const Column *c = visibleColumn(modelColumn);
    return c ? c->fieldName : QString();
}

int DataSetGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !ds_ || !ds_->Active())
        return 0;
    return ds_->RecordCount();
}

int DataSetGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    ensureColumns();
    return int(std::count_if(columns_.begin(), columns_.end(), [](const Column &c) { return c.visible; }));
}

QVariant DataSetGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !ds_)
        return {};
    const Column *c = visibleColumn(index.column());
    const db::Field *f = c ? ds_->FindField(c->fieldName) : nullptr;
    if (!f)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = ds_->ValueAt(index.row(), f->Index());
        // The column's format applies to times, dates and date-times only; any other type, and a
        // null, falls through to the field's own text.
        if (!c->format.isEmpty() && v.isValid() && !v.isNull()) {
            if (v.typeId() == QMetaType::QTime)
                return v.toTime().toString(c->format);
            if (v.typeId() == QMetaType::QDate)
                return v.toDate().toString(c->format);
            if (v.typeId() == QMetaType::QDateTime)
                return v.toDateTime().toString(c->format);
        }
        return db::Field::toText(v, f->DataType());
    }
    // Editors get the raw value, not the formatted text.
    case Qt::EditRole:
        return ds_->ValueAt(index.row(), f->Index());
    case Qt::TextAlignmentRole: {
        const db::FieldType t = f->DataType();
        const bool number = t == db::FieldType::SmallInt || t == db::FieldType::Integer || t == db::FieldType::BigInt
                         || t == db::FieldType::Numeric || t == db::FieldType::Float || t == db::FieldType::Double;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

Qt::ItemFlags DataSetGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const Column *c = index.isValid() ? visibleColumn(index.column()) : nullptr;
    if (c && c->editable)
        f |= Qt::ItemIsEditable;
    return f;
}

// Writes one cell as a complete edit and post of its row, leaving the dataset's cursor there. The
// views learn of the change from the dataset's signals, since no dataChanged is sent here.
bool DataSetGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const Column *c = index.isValid() && role == Qt::EditRole ? visibleColumn(index.column()) : nullptr;
    if (!c || !c->editable || !ds_ || !ds_->Active())
        return false;
    // The name is copied because the dataset's signals during the edit may rebuild the column list
    // and leave c dangling.
    const QString field = c->fieldName;
    try {
        if (ds_->RecNo() != index.row() + 1)
            ds_->SetRecNo(index.row() + 1);
        ds_->Edit();
        ds_->FieldByName(field).SetValue(value);
        ds_->Post();
    } catch (const db::Error &e) {
        // A failure before the row entered editing leaves the dataset in Browse, with nothing to
        // cancel.
        if (ds_->State() != db::DataSetState::Browse)
            ds_->Cancel();
        error(e.message());
        return false;
    }
    return true;
}

QVariant DataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column *c = visibleColumn(section);
    if (!c)
        return {};
    QString title = c->title;
    if (title.isEmpty()) {
        const db::Field *f = ds_ ? ds_->FindField(c->fieldName) : nullptr;
        title = f ? f->displayLabel() : c->fieldName;
    }
    // Only a sort by two or more keys brings its own markers, and they then replace those of
    // setSortMarkers(). A sort by one key adds none here.
    const QVector<SortKey> &marked = sortKeys_.size() > 1 ? sortKeys_ : markers_;
    for (const SortKey &k : marked)
        if (k.fieldName.compare(c->fieldName, Qt::CaseInsensitive) == 0)
            return title + (k.order == Qt::DescendingOrder ? QStringLiteral(" ▼") : QStringLiteral(" ▲"));
    return title;
}

void DataSetGridModel::sortBy(const QVector<SortKey> &keys)
{
    if (!ds_)
        return;
    // One key or none goes through sort(), where column -1 drops the sort. A single key on a
    // hidden field also maps to -1.
    if (keys.size() <= 1) {
        sortKeys_ = keys;
        sort(keys.isEmpty() ? -1 : modelColumn(keys.first().fieldName),
             keys.isEmpty() ? Qt::AscendingOrder : keys.first().order);
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
        return;
    }
    const db::Bookmark keep = ds_->Active() ? ds_->GetBookmark() : db::Bookmark{};
    // The index is taken out of use before it is deleted and built anew under the same name.
    if (ds_->IndexName().compare(kSortIndex, Qt::CaseInsensitive) == 0)
        ds_->SetIndexName(QString());
    if (ds_->IndexExists(kSortIndex))
        ds_->DeleteIndex(kSortIndex);
    // NAME ascending followed by DATE descending gives the fields "NAME;DATE" and the descending
    // list "DATE".
    QStringList fields, descending;
    for (const SortKey &k : keys) {
        fields << k.fieldName;
        if (k.order == Qt::DescendingOrder)
            descending << k.fieldName;
    }
    sortKeys_ = keys;
    // saveLayout() reads these two, so a saved layout keeps just the first of several keys.
    sortField_ = keys.first().fieldName;
    sortOrder_ = keys.first().order;
    ds_->AddIndex(kSortIndex, fields.join(QLatin1Char(';')), db::IxCaseInsensitive, descending.join(QLatin1Char(';')));
    ds_->SetIndexName(kSortIndex);
    // The cursor returns to its record, wherever the new order has put it.
    if (keep.isValid() && ds_->BookmarkValid(keep))
        ds_->GotoBookmark(keep);
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

void DataSetGridModel::setSortMarkers(const QVector<SortKey> &markers)
{
    markers_ = markers;
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

void DataSetGridModel::sort(int column, Qt::SortOrder order)
{
    if (!ds_)
        return;
    const QString field = column >= 0 ? fieldAt(column) : QString();
    const db::Bookmark keep = ds_->Active() ? ds_->GetBookmark() : db::Bookmark{};
    if (ds_->IndexName().compare(kSortIndex, Qt::CaseInsensitive) == 0)
        ds_->SetIndexName(QString());
    if (ds_->IndexExists(kSortIndex))
        ds_->DeleteIndex(kSortIndex);
    // The new sort is recorded before the index is switched, so a slot run by the dataset's
    // signals already sees it.
    sortField_ = field;
    sortOrder_ = order;
    sortKeys_.clear();
    if (!field.isEmpty())
        sortKeys_.append({field, order});
    if (field.isEmpty())
        return;
    ds_->AddIndex(kSortIndex, field, db::IxCaseInsensitive | (order == Qt::DescendingOrder ? db::IxDescending : 0u));
    ds_->SetIndexName(kSortIndex);
    if (keep.isValid() && ds_->BookmarkValid(keep))
        ds_->GotoBookmark(keep);
}

// Stops at the first failed write. The erase clears the whole section, including keys of columns
// no longer in the list.
bool DataSetGridModel::saveLayout(text::IniFile &ini, const QString &section, const QString &gridName) const
{
    ensureColumns();
    if (!ini.EraseSection(section))
        return false;
    for (int i = 0; i < columns_.size(); ++i) {
        const Column &c = columns_.at(i);
        // A third column 120 pixels wide and sorted descending is stored as "2,120,2".
        const int sort = c.fieldName.compare(sortField_, Qt::CaseInsensitive) == 0
                       ? (sortOrder_ == Qt::DescendingOrder ? 2 : 1) : 0;
        if (!ini.WriteString(section, gridName + QLatin1Char('.') + c.fieldName,
                             QStringLiteral("%1,%2,%3").arg(i).arg(c.width).arg(sort)))
            return false;
    }
    return true;
}

void DataSetGridModel::restoreLayout(const text::IniFile &ini, const QString &section, const QString &gridName)
{
    ensureColumns();
    struct Saved { int position; int width; int sort; };
    QVector<std::pair<Column, Saved>> entries;
    for (const Column &c : columns_) {
        const QStringList parts = ini.ReadString(section, gridName + QLatin1Char('.') + c.fieldName, QString())
                                      .split(QLatin1Char(','));
        // A column without a complete, numeric entry keeps its width and gets a position behind
        // all ordinary ones.
        Saved s{int(1e9), c.width, 0};
        bool ok1 = false, ok2 = false, ok3 = false;
        if (parts.size() == 3) {
            const int p = parts[0].toInt(&ok1), w = parts[1].toInt(&ok2), so = parts[2].toInt(&ok3);
            if (ok1 && ok2 && ok3)
                s = {p, w, so};
        }
        entries.append({c, s});
    }
    // The stable sort keeps unsaved columns in their present order: with C saved at 0, A at 1 and
    // B unsaved, the result is C, A, B.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second.position < b.second.position; });
    beginResetModel();
    columns_.clear();
    QString sortField;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto &[c, s] : entries) {
        c.width = s.width;
        columns_.append(c);
        if (s.sort != 0) {
            sortField = c.fieldName;
            order = s.sort == 2 ? Qt::DescendingOrder : Qt::AscendingOrder;
        }
    }
    columnsGiven_ = true;
    endResetModel();
    // Sorting waits until the new order is in place, since modelColumn() depends on it. With no
    // sort saved, the current one stays.
    if (!sortField.isEmpty() && ds_ && ds_->FindField(sortField))
        sort(modelColumn(sortField), order);
}

const db::ClientDataSet *DataSetGridModel::rowDataSet(const QModelIndex &index)
{
    // The cast gives null for an invalid index and for one from another kind of model, such as a
    // proxy.
    const auto *model = qobject_cast<const DataSetGridModel *>(index.model());
    const db::ClientDataSet *ds = model ? model->dataSet() : nullptr;
    if (!ds || !ds->Active() || index.row() >= ds->RecordCount())
        return nullptr;
    return ds;
}

} // namespace platform::ui
