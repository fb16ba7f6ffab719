// The shape of the list windows: one dataset of rows, a table of commands
// on a tool bar, a read-only grid over the rows and a panel of fields.
// - addCommands(): the named actions from one table (the hint as text and
//   tool tip, the keys, on the bar or not); a command's error is shown under
//   the window's error title and leaves the window usable.
// - Guard(): the same for any handler (a hook, an exit, a picker).
// - Editing(): the rows are being added to or edited; closing the window
//   drops that row (Closed), as does CancelAndClose.
// - ToggleList()/HideOnLeaving(): the list panel that a command shows and
//   hides and that leaving its grid hides.
// - dataGrid(), codeCombo(): the grid over the rows and a drop-down of coded
//   items bound to a whole-number field.
#pragma once

#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/Window.h"

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

class QAction;
class QComboBox;
class QToolBar;
class StoredProc;

namespace platform::ui { class DataGrid; }

namespace platform::ui::kit {

class GridWindow : public Window
{
public:
    // `errorTitle`: the sentence over a command's error ("Ошибка в …").
    GridWindow(platform::db::ClientDataSet &rows, const QString &errorTitle, QWidget *parent = nullptr);

    platform::db::ClientDataSet &Rows() const { return *m_rows; }
    bool Editing() const;

    struct Command
    {
        QAction **action;   // where the window keeps it
        const char *name;   // its objectName
        QString hint;
        QKeySequence keys;
        std::function<void()> run;
        bool onBar = true;
        bool checkable = false;
        QString errorTitle = {}; // empty: the window's
    };
    // The actions, in the table's order, added to the window and (when on
    // the bar) to `bar`.
    void addCommands(QToolBar *bar, std::initializer_list<Command> commands);

    // Runs `run`; an error is shown under the title (empty: the window's)
    // and the commands are brought up to date.
    void Guard(const std::function<void()> &run, const QString &errorTitle = {});

    // A new row appended; answers its key, which `generator` gives as F_ID.
    QVariant AppendNew(StoredProc &generator);

    // Drops a row being added or edited and closes the window.
    void CancelAndClose();

    // The list command: with no rows the plain `emptyText`; else the panel is
    // shown when hidden (its grid taking the focus) and hidden when shown.
    void ToggleList(QWidget *panel, QWidget *grid, const QString &emptyText);
    // Leaving the grid for another field hides its panel.
    static void HideOnLeaving(QWidget *panel, QWidget *grid);

protected:
    // Closing drops a row being added or edited.
    void Closed() override;

private:
    platform::db::ClientDataSet *m_rows;
    QString m_errorTitle;
};

// The read-only grid over `rows` with its columns, selecting whole rows.
platform::ui::DataGrid *dataGrid(QWidget *parent, const char *name, platform::db::ClientDataSet *rows,
                                 const QVector<platform::ui::DataSetGridModel::Column> &columns);

// A drop-down of `items` (code, caption) over the whole-number `field`: it
// shows the current row's code (none for no code, no row or a code not in
// the list) and stores the chosen item's code, putting a browsed row into
// editing.
QComboBox *codeCombo(QWidget *parent, const QString &name, platform::db::ClientDataSet *rows, const QString &field,
                     const QList<QPair<int, QString>> &items);

} // namespace platform::ui::kit
