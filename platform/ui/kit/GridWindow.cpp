/*
 * Ties a window's commands, grid and drop-downs to one dataset of rows. Commands run through
 * Guard, which turns a standard exception into an error box and refreshes the actions. The row's
 * editing state lives in the dataset, not in the window, so Editing, cancelling and the drop-downs
 * all ask the dataset. The window keeps a plain pointer to it, so the dataset must outlive the
 * window.
 */
#include "platform/ui/kit/GridWindow.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>

namespace platform::ui::kit {

using platform::db::ClientDataSet;
using platform::db::DataSetState;

GridWindow::GridWindow(ClientDataSet &rows, const QString &errorTitle, QWidget *parent)
    : Window(parent)
    , m_rows(&rows)
    , m_errorTitle(errorTitle)
{
}

bool GridWindow::Editing() const
{
    const DataSetState s = m_rows->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void GridWindow::addCommands(QToolBar *bar, std::initializer_list<Command> commands)
{
    for (const Command &c : commands) {
        QAction *a = addWindowAction(this, c.name, c.hint, c.keys);
        a->setCheckable(c.checkable);
        if (c.action)
            *c.action = a;
        if (bar && c.onBar)
            bar->addAction(a);
        // The handler and title are copied into the lambda, because the command table may be a
        // temporary that is gone once addCommands returns.
        connect(a, &QAction::triggered, this, [this, run = c.run, title = c.errorTitle] { Guard(run, title); });
    }
}

void GridWindow::Guard(const std::function<void()> &run, const QString &errorTitle)
{
    try {
        if (run)
            run();
    } catch (const std::exception &e) {
        showError(errorTitle.isEmpty() ? m_errorTitle : errorTitle, e);
        UpdateActions();
    }
}

QVariant GridWindow::AppendNew(StoredProc &generator)
{
    // The key is fetched before the row is appended: if the procedure throws, no blank row is left
    // behind. The key is not written to the row here; the caller does that.
    generator.ExecProc();
    const QVariant key = generator.ParamByName(QStringLiteral("F_ID")).Value;
    m_rows->Append();
    return key;
}

void GridWindow::CancelAndClose()
{
    if (Editing())
        m_rows->Cancel();
    reject();
}

void GridWindow::ToggleList(QWidget *panel, QWidget *grid, const QString &emptyText)
{
    // A closed dataset is treated like an empty one.
    if (!m_rows->Active() || m_rows->IsEmpty()) {
        messages().show(Message{QString(), emptyText});
        return;
    }
    panel->setVisible(!panel->isVisible());
    if (panel->isVisible())
        grid->setFocus();
}

void GridWindow::HideOnLeaving(QWidget *panel, QWidget *grid)
{
    onFieldLeft(grid, [panel] { panel->setVisible(false); });
}

void GridWindow::Closed()
{
    if (Editing())
        m_rows->Cancel();
}

DataGrid *dataGrid(QWidget *parent, const char *name, ClientDataSet *rows,
                   const QVector<DataSetGridModel::Column> &columns)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (rows) {
        grid->setDataSet(rows);
        grid->gridModel()->setColumns(columns);
    }
    return grid;
}

QComboBox *codeCombo(QWidget *parent, const QString &name, ClientDataSet *rows, const QString &field,
                     const QList<QPair<int, QString>> &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const auto &[code, caption] : items)
        combo->addItem(caption, code);
    // Qt selects the first item added to an empty drop-down, which would show a code the row does
    // not have.
    combo->setCurrentIndex(-1);
    const auto show = [combo, rows, field] {
        // Without the block, merely scrolling to another row would run the storing handler below
        // and put that row into editing.
        const QSignalBlocker block(combo);
        // An empty dataset that is not browsing may have its first row being added, and that row's
        // code is still shown.
        if (!rows->Active() || (rows->IsEmpty() && rows->State() == DataSetState::Browse)) {
            combo->setCurrentIndex(-1);
            return;
        }
        const QVariant v = rows->FieldValue(field);
        // With the codes 1 and 2 in the list, a field holding 7 makes findData answer -1, so
        // nothing is selected.
        combo->setCurrentIndex(v.isNull() ? -1 : combo->findData(v.toInt()));
    };
    for (auto signal : {&ClientDataSet::dataSetChanged, &ClientDataSet::scrolled, &ClientDataSet::stateChanged})
        QObject::connect(rows, signal, combo, show);
    QObject::connect(rows, &ClientDataSet::recordChanged, combo, show);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo, rows, field](int index) {
        if (!rows->Active())
            return;
        if (rows->State() == DataSetState::Browse) {
            if (rows->IsEmpty())
                return;
            rows->Edit();
        }
        // Stores by the `index` argument, not by the drop-down's current item: Edit() above can
        // signal a state change, on which `show` puts the old code back. Going from code 1 to 2,
        // the argument still points to 2. An index below zero stores null.
        rows->FieldByName(field).SetValue(index < 0 ? QVariant() : combo->itemData(index));
    });
    return combo;
}

} // namespace platform::ui::kit
