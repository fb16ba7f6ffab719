#pragma once
// The data grid: a table view over a ClientDataSet whose current row follows
// the dataset's cursor and moves it, sorts by a click on a column title and
// keeps its column layout (order, widths, sort) in an INI section. As an
// option it searches as the user types: the cursor goes to the first row
// whose text in the current column begins with what was typed.

#include "platform/ui/data/ClosedWindow.h"
#include "platform/ui/data/DataSetGridModel.h"

#include <QTableView>

class QKeyEvent;

namespace platform::ui {

class DataGrid : public QTableView, public ClosedWindowView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    void setDataSet(db::ClientDataSet *ds);
    DataSetGridModel *gridModel() const { return model_; }

    // The grid's objectName names its keys; widths are taken from the view.
    bool saveLayout(text::IniFile &ini, const QString &section);
    void restoreLayout(const text::IniFile &ini, const QString &section);

    // The search as the user types (off by default). The typed text grows
    // with each key and starts afresh after a pause, a move to another
    // column or any key that is not text; Backspace takes a letter back.
    void setIncrementalSearch(bool on) { incremental_ = on; search_.clear(); }
    bool incrementalSearch() const { return incremental_; }
    const QString &searchText() const { return search_; }

    // Sorting by several titles (off by default): a title clicked with Ctrl
    // joins the titles chosen before it (or turns its direction when it is
    // one of them); a plain click sorts by that title alone.
    void setMultiTitleSort(bool on) { multiSort_ = on; }
    // A title clicked as the user would; `adding` as with Ctrl held.
    void clickTitle(int section, bool adding);
    void setSortMarkers(const QVector<DataSetGridModel::SortKey> &markers)
    {
        if (model_)
            model_->setSortMarkers(markers);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followCursor(int row);
    void catchUp() override;
    void rowChosen(const QModelIndex &current);
    void applyWidths();

    DataSetGridModel *model_ = nullptr;
    bool syncing_ = false;
    // What a closed window's grid takes up when shown again.
    bool cursorPending_ = false;
    bool widthsPending_ = false;
    bool incremental_ = false;
    bool multiSort_ = false;
    QString search_;
    int searchColumn_ = -1;
    qint64 lastKeyAt_ = 0;
};

} // namespace platform::ui
