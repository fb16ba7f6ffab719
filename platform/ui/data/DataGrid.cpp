/*
 * Shows a dataset in a table and keeps the table's current row and the dataset's record the same
 * in both directions. A move in the dataset arrives through the model at followCursor, a move by
 * the user at rowChosen, and syncing_ stops the first from setting off the second. Typed keys
 * search the current column and title clicks sort, both through the model. While the window is
 * closed, width and cursor updates only leave a pending flag, which catchUp works off at the next
 * show.
 */
#include "platform/ui/data/DataGrid.h"

#include "platform/db/Errors.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace platform::ui {

namespace {

// A grid hidden with its window: its titles need not be measured again for
// the hiding (each header's hide lays out the whole table); when the grid
// is shown, its headers' show does that.
class HeadersHiddenWithGrid : public QObject
{
public:
    explicit HeadersHiddenWithGrid(QTableView *grid) : QObject(grid), grid(grid)
    {
        for (QHeaderView *h : {grid->horizontalHeader(), grid->verticalHeader()})
            h->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter installed last runs first, so true keeps the hide from the header's own
        // handling. A header hidden while its grid stays visible still gets the event.
        return event->type() == QEvent::Hide && !grid->isVisible();
    }

private:
    QTableView *grid;
};

} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    new HeadersHiddenWithGrid(this);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        clickTitle(section, multiSort_ && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier));
    });
}

void DataGrid::clickTitle(int section, bool adding)
{
    if (!model_)
        return;
    try {
        // With no sort keys yet, an adding click falls through to the plain sort and sets the
        // first key. After that, with A ascending, adding B gives A, B; adding B again turns B to
        // descending in its place.
        if (adding && multiSort_ && !model_->sortKeys().isEmpty()) {
            QVector<DataSetGridModel::SortKey> keys = model_->sortKeys();
            const QString field = model_->fieldAt(section);
            auto it = std::find_if(keys.begin(), keys.end(), [&](const auto &k) {
                return k.fieldName.compare(field, Qt::CaseInsensitive) == 0;
            });
            if (it != keys.end())
                it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            else
                keys.append({field, Qt::AscendingOrder});
            model_->sortBy(keys);
            // The header can mark one section only, which would mislead under several keys.
            horizontalHeader()->setSortIndicatorShown(false);
            return;
        }
        // Only a sole key is reversed: after a sort by several keys, a plain click on any title
        // starts again at ascending.
        const bool same = model_->sortField() == model_->fieldAt(section) && model_->sortKeys().size() <= 1;
        const Qt::SortOrder order = same && model_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        model_->sort(section, order);
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(section, order);
        emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, model_->columnCount() - 1));
    } catch (const db::Error &e) {
        error(e.message());
    }
}

void DataGrid::setDataSet(db::ClientDataSet *ds)
{
    auto *old = model_;
    model_ = new DataSetGridModel(ds, this);
    setModel(model_);
    // The old model goes only after the view has been given the new one.
    delete old;
    connect(model_, &DataSetGridModel::currentRowChanged, this, &DataGrid::followCursor);
    connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::applyWidths);
    // Must follow setModel, which gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { rowChosen(current); });
    applyWidths();
    // Record numbers start at 1 and rows at 0: record 1 is row 0, and a RecNo of 0 gives -1, which
    // clears the selection.
    followCursor(ds->RecNo() - 1);
}

void DataGrid::applyWidths()
{
    if (!model_)
        return;
    // A closed window's grid lays out its columns when shown again, not for
    // every reset of the rows it leaves behind.
    widthsPending_ = waitForShow(this);
    if (widthsPending_)
        return;
    // Counts visible columns only, as the view has no section for a hidden one: with A, hidden B
    // and C, the width of C goes to section 1. A column without a stored width keeps its section's
    // width but is still counted.
    int i = 0;
    for (const auto &c : model_->columns()) {
        if (!c.visible)
            continue;
        if (c.width > 0)
            setColumnWidth(i, c.width);
        ++i;
    }
}

void DataGrid::followCursor(int row)
{
    if (syncing_ || !model_)
        return;
    // A closed window's grid is not moved for every change of the rows it
    // leaves behind: it takes the row when it is shown again.
    cursorPending_ = waitForShow(this);
    // The row itself is not kept; catchUp asks the dataset for its record at that time.
    if (cursorPending_)
        return;
    // Setting the current index below emits currentRowChanged; the flag makes rowChosen ignore it.
    syncing_ = true;
    if (row < 0 || model_->columnCount() == 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        // Keeps the user's column while the row changes; without a current index the column is -1,
        // hence the floor of 0.
        const int col = std::max(0, currentIndex().column());
        selectionModel()->setCurrentIndex(model_->index(row, col),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(model_->index(row, col));
    }
    syncing_ = false;
}

void DataGrid::catchUp()
{
    if (widthsPending_)
        applyWidths();
    // A dataset closed in the meantime gives -1, so the grid shows no current row.
    if (cursorPending_ && model_)
        followCursor(model_->dataSet() && model_->dataSet()->Active() ? model_->dataSet()->RecNo() - 1 : -1);
}

void DataGrid::rowChosen(const QModelIndex &current)
{
    if (syncing_ || !model_ || !current.isValid())
        return;
    db::ClientDataSet *ds = model_->dataSet();
    if (!ds || !ds->Active() || ds->RecNo() == current.row() + 1)
        return;
    try {
        ds->SetRecNo(current.row() + 1);
    } catch (const db::Error &e) {
        error(e.message());
    }
    // The dataset has the last word: if row 4 is chosen but the move to record 5 fails and RecNo
    // stays 3, the selection returns to row 2.
    followCursor(ds->RecNo() - 1);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (!incremental_ || !model_) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString typed = event->text();
    const bool back = event->key() == Qt::Key_Backspace;
    const bool text = !command && !typed.isEmpty() && typed.at(0).isPrint();
    // Other keys, such as the arrows or a Ctrl shortcut, end the search and keep their usual
    // meaning in the table.
    if (!text && !back) {
        search_.clear();
        QTableView::keyPressEvent(event);
        return;
    }
    constexpr qint64 kPauseMs = 1500;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int column = std::max(0, currentIndex().column());
    // Typing goes on with the same search text only within 1.5 seconds of the last key and in the
    // same column.
    if (now - lastKeyAt_ > kPauseMs || column != searchColumn_)
        search_.clear();
    lastKeyAt_ = now;
    searchColumn_ = column;
    if (back)
        search_.chop(1);
    else
        search_ += typed;
    event->accept();
    db::ClientDataSet *ds = model_->dataSet();
    const QString field = model_->fieldAt(column);
    // Backspace may have emptied the text: the key is used up, but the row stays.
    if (search_.isEmpty() || !ds || !ds->Active() || field.isEmpty())
        return;
    try {
        const int row = ds->FindTextRow(field, search_, false);
        // Without a match the cursor stays, and the typed text is kept, so Backspace can shorten
        // it to one that matches.
        if (row >= 0) {
            ds->SetRecNo(row + 1);
            followCursor(ds->RecNo() - 1);
        }
    } catch (const db::Error &e) {
        error(e.message());
    }
}

bool DataGrid::saveLayout(text::IniFile &ini, const QString &section)
{
    if (!model_)
        return false;
    QVector<DataSetGridModel::Column> cols = model_->columns();
    int visibleIndex = 0;
    // Hidden columns have no section to measure and keep the width they had.
    for (auto &c : cols)
        if (c.visible)
            c.width = columnWidth(visibleIndex++);
    // The measured widths are put back into the model by field name, so that its saveLayout writes
    // what is on the screen.
    for (const auto &c : cols)
        model_->column(c.fieldName).width = c.width;
    return model_->saveLayout(ini, section, objectName());
}

void DataGrid::restoreLayout(const text::IniFile &ini, const QString &section)
{
    if (!model_)
        return;
    // The grid's object name is part of the lookup, so it must be the same as when the layout was
    // saved.
    model_->restoreLayout(ini, section, objectName());
    applyWidths();
    if (!model_->sortField().isEmpty()) {
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(model_->modelColumn(model_->sortField()), model_->sortOrder());
    }
}

} // namespace platform::ui
