#pragma once
// The data grid: a table view over a ClientDataSet whose current row follows
// the dataset's cursor and moves it, sorts by a click on a column title and
// keeps its column layout (order, widths, sort) in an INI section.

#include "platform/ui/data/DataSetGridModel.h"

#include <QTableView>

namespace platform::ui {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    void setDataSet(db::ClientDataSet *ds);
    DataSetGridModel *gridModel() const { return model_; }

    // The grid's objectName names its keys; widths are taken from the view.
    bool saveLayout(text::IniFile &ini, const QString &section);
    void restoreLayout(const text::IniFile &ini, const QString &section);

private:
    void followCursor(int row);
    void rowChosen(const QModelIndex &current);
    void applyWidths();

    DataSetGridModel *model_ = nullptr;
    bool syncing_ = false;
};

} // namespace platform::ui
