/*
 * Drives the window of a code-and-name book from its descriptor: the constructor builds the
 * actions, toolbar, grid and optional entry panel, then binds the grid to a data module dataset.
 * The checked state of acAdd and acEdit is the shared record of whether the panel is open;
 * showPanel and hidePanel set it, and the enabling, closing and key rules read it. Add and change
 * commands go through toggle, which asks the book's StartAdd or StartEdit before the panel opens.
 * UpdateActions has to run after a change of panel or dataset state, since the enabling of the
 * actions and the grid is worked out only there.
 */
#include "references/CodeBookWindow.h"
#include "core/routines/ReferenceRoutines.h"

#include "references/TFindBoxFM.h"
#include "references/TReferencesFM.h"
#include "references/TWPlacesFMSupport.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/EnterOrder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

CodeBookWindow::CodeBookWindow(QWidget *parent, CodeBookDescriptor descriptor)
    : platform::ui::kit::Window(parent)
    , d(std::move(descriptor))
{
    setObjectName(QString::fromLatin1(d.name));
    acAdd = ui::addWindowAction(this, d.add, QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEdit = ui::addWindowAction(this, d.edit, QStringLiteral("Изменить"), d.editKey);
    acDel = ui::addWindowAction(this, d.del, QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    // Without search acFind stays null, so later uses test the pointer first.
    if (d.search)
        acFind = ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acSelect = ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acExit = ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar = new QToolBar(this);
    if (d.toolbar)
        toolbar->setObjectName(QString::fromLatin1(d.toolbar));
    layout->addWidget(toolbar);
    grid = new ui::DataGrid(this);
    grid->setObjectName(QString::fromLatin1(d.grid));
    layout->addWidget(grid, 1);

    // For a book without a panel this block leaves acSave, acCancel and enterOrder null and the
    // two toggles not checkable, so PanelShown stays false and the rules for an open panel do not
    // apply.
    if (d.panel) {
        acAdd->setCheckable(true);
        acEdit->setCheckable(true);
        acSave = ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
        acCancel = ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));
        panel = kit::entryPanel(this, d.panel, "btnSave", "btnCancel");
        layout->addWidget(panel.panel);
        enterOrder = new kit::EnterOrder(this);
        // A predicate and not a value, because the panel opens and closes long after construction.
        enterOrder->setActive([this] { return PanelShown(); });
        connect(acSave, &QAction::triggered, this, &CodeBookWindow::acSaveExecute);
        connect(acCancel, &QAction::triggered, this, &CodeBookWindow::acCancelExecute);
        connect(panel.save, &QPushButton::clicked, acSave, &QAction::trigger);
        connect(panel.cancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    }
    if (d.size.isValid())
        resize(d.size);

    connect(acAdd, &QAction::triggered, this, &CodeBookWindow::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &CodeBookWindow::acEditExecute);
    connect(acDel, &QAction::triggered, this, &CodeBookWindow::acDelExecute);
    if (acFind)
        connect(acFind, &QAction::triggered, this, &CodeBookWindow::acFindExecute);
    connect(acSelect, &QAction::triggered, this, &CodeBookWindow::acSelectExecute);
    connect(acExit, &QAction::triggered, this, &CodeBookWindow::reject);
    connect(grid, &QAbstractItemView::doubleClicked, this, &CodeBookWindow::GridDoubleClicked);

    // With no dataset name or no data module the grid stays unbound. A book that sets its dataset
    // later must also set the columns and connect dataSetChanged itself.
    ClientDataSet *ds = !d.dataSet.isEmpty() && Datamod ? Datamod->dataSet(d.dataSet) : nullptr;
    if (ds) {
        grid->setDataSet(ds);
        grid->gridModel()->setColumns(d.columns);
        grid->horizontalHeader()->setSortIndicatorShown(true);
        connect(ds, &ClientDataSet::dataSetChanged, this, [this] { UpdateActions(); });
    }
}

// An action that was not created, such as acFind in a book without search, is null too and so
// becomes a separator.
void CodeBookWindow::fillToolbar(const QList<QAction *> &actions)
{
    for (QAction *a : actions) {
        if (a)
            toolbar->addAction(a);
        else
            toolbar->addSeparator();
    }
}

void CodeBookWindow::addFilterCheck()
{
    cbFilter = new QCheckBox(toolbar);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setToolTip(QStringLiteral("Фильтр не задан"));
    toolbar->addWidget(cbFilter);
    connect(cbFilter, &QCheckBox::clicked, this, &CodeBookWindow::FilterCheckClick);
}

// Only marks the box: the caller has applied the filter already, and addFilterCheck must have run
// before. FilterCheckClick listens to clicked, which setChecked does not emit, so the dataset is
// not touched from here.
void CodeBookWindow::filterApplied()
{
    {
        const QSignalBlocker block(cbFilter);
        cbFilter->setChecked(true);
    }
    setFilterHint();
}

// The data source has to be set before PrepareGrid, and the width is adjusted after it. The first
// column gets at least the width of ten letters G in the grid's font. The result is the picker's
// own dataset, from whose current row the caller reads the value, or null on cancel.
ClientDataSet *CodeBookWindow::pickFilterValue(TReferencesFM &picker, const QString &dataSource)
{
    picker.EditMode = 0;
    picker.SetDataSource(Datamod->dataSource(dataSource));
    picker.PrepareGrid();
    const int minWidth = picker.Grid()->fontMetrics().horizontalAdvance(QStringLiteral("GGGGGGGGGG"));
    if (picker.Grid()->columnWidth(0) < minWidth)
        picker.Grid()->setColumnWidth(0, minWidth);
    return picker.exec() == QDialog::Accepted ? picker.DataSet() : nullptr;
}

void CodeBookWindow::FilterCheckClick(bool checked)
{
    if (ClientDataSet *ds = DataSet())
        ds->SetFiltered(checked);
    setFilterHint();
    // Filtering can empty the grid or fill it again, which changes what may be edited, deleted or
    // searched.
    UpdateActions();
}

void CodeBookWindow::setFilterHint()
{
    cbFilter->setToolTip(cbFilter->isChecked() ? QStringLiteral("Отключить фильтр") : QStringLiteral("Включить фильтр"));
}

ClientDataSet *CodeBookWindow::DataSet() const
{
    return grid->gridModel() ? grid->gridModel()->dataSet() : nullptr;
}

bool CodeBookWindow::PanelShown() const
{
    return acAdd->isChecked() || acEdit->isChecked();
}

void CodeBookWindow::showEvent(QShowEvent *event)
{
    platform::ui::kit::Window::showEvent(event);
    // A window can be shown again after being hidden; the flag keeps a later show from restoring
    // the stored layout over the user's current columns.
    if (m_activated)
        return;
    m_activated = true;
    Activate();
}

void CodeBookWindow::Activate()
{
    if (!d.layoutSection.isEmpty())
        grid->restoreLayout(Datamod->StatIni(), d.layoutSection);
    grid->setFocus();
    UpdateActions();
}

void CodeBookWindow::UpdateActions()
{
    if (m_updatesSuspended)
        return;
    ClientDataSet *ds = DataSet();
    // The order matters: a missing or closed dataset counts as empty and IsEmpty is not asked of
    // it.
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    // A descriptor without mayEdit gives no right to change the book.
    const bool right = d.mayEdit && d.mayEdit();
    const bool shown = PanelShown();
    // The toggle that opened the panel stays enabled so that a second press can cancel. While a
    // row is being added, acAdd stays enabled, but acEdit, acDel, acFind, acExit and the grid are
    // off.
    acAdd->setEnabled(right && (!shown || acAdd->isChecked()));
    acEdit->setEnabled(right && !empty && (!shown || acEdit->isChecked()));
    acDel->setEnabled(right && !shown && !empty);
    if (acFind)
        acFind->setEnabled(!shown && !empty);
    acExit->setEnabled(!shown);
    if (acCancel)
        acCancel->setEnabled(shown);
    // A disabled grid keeps the user from moving to another row while the panel holds the values
    // of this one.
    grid->setEnabled(!shown);
}

void CodeBookWindow::showPanel(QAction *toggle)
{
    toggle->setChecked(true);
    panel.panel->setVisible(true);
    // The panel's first field.
    if (QWidget *first = panel.form->itemAt(0, QFormLayout::FieldRole)
                             ? panel.form->itemAt(0, QFormLayout::FieldRole)->widget()
                             : nullptr)
        first->setFocus();
    UpdateActions();
}

// The toggles are cleared first because UpdateActions reads them, and the focus comes last because
// a disabled grid would not take it.
void CodeBookWindow::hidePanel()
{
    acAdd->setChecked(false);
    acEdit->setChecked(false);
    panel.panel->setVisible(false);
    UpdateActions();
    grid->setFocus();
}

void CodeBookWindow::acAddExecute()
{
    toggle(acAdd, [this] { return StartAdd(); });
}

void CodeBookWindow::acEditExecute()
{
    toggle(acEdit, [this] { return StartEdit(); });
}

// In a panel book the command must come from the action's trigger, which flips the check mark
// beforehand; a direct call on an unchecked action is taken as a second press and cancels.
void CodeBookWindow::toggle(QAction *action, const std::function<bool()> &start)
{
    if (!action->isEnabled())
        return;
    // A book with a card of its own does it all there.
    if (!d.panel) {
        start();
        return;
    }
    // The toggle has already flipped: unchecked means pressed again.
    if (!action->isChecked()) {
        acCancelExecute();
        return;
    }
    // A refused start takes the check mark back, otherwise PanelShown would report an open panel
    // and block closing. The states are worked out again because they may have been updated while
    // the mark was set.
    if (!start()) {
        action->setChecked(false);
        UpdateActions();
        return;
    }
    showPanel(action);
}

void CodeBookWindow::acCancelExecute()
{
    ClientDataSet *ds = DataSet();
    hidePanel();
    // Only a pending edit or insert is cancelled; a panel that left the dataset browsing needs no
    // more than hiding. The cancel can change the row count, hence the second UpdateActions.
    if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert))
        ds->Cancel();
    UpdateActions();
}

void CodeBookWindow::acDelExecute()
{
    ClientDataSet *ds = DataSet();
    if (!acDel->isEnabled() || !ds)
        return;
    const int code = ds->FieldByName(d.codeField).AsInteger();
    // The usages are tried in the descriptor's order, and the first one that holds the code
    // decides which text the user sees.
    for (const CodeBookDescriptor::Usage &usage : d.usages) {
        const ReferenceRoutines::Usage found =
            ReferenceRoutines(*Datamod).IsReferenceElementUsed(usage.table, usage.column, code);
        if (!found.error.isEmpty())
            platform::ui::error(found.error);
        if (found) {
            ui::information(usage.text);
            return;
        }
    }
    const QString name = ds->FieldByName(d.nameField).AsString();
    if (ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        kit::applyGuarded(*ds, d.deleteFailure, [ds] { ds->Delete(); });
    UpdateActions();
}

void CodeBookWindow::acFindExecute()
{
    if (!acFind || !acFind->isEnabled())
        return;
    // Search is a member, so its state outlives a single search. An enabled acFind implies a
    // dataset with rows, which is why DataSet is dereferenced here.
    if (AskSearch(Search, this))
        FindInGridAndReport(*DataSet(), *grid, Search);
}

void CodeBookWindow::acSelectExecute()
{
    accept();
}

// Needs a bound dataset. The suspended flag makes UpdateActions return at once while the dataset
// is closed and reopened beneath the grid.
void CodeBookWindow::runImport(QDialog &import)
{
    ClientDataSet *ds = DataSet();
    m_updatesSuspended = true;
    ds->DisableControls();
    try {
        // Reads the book afresh before the import; if that throws, the import window is not run.
        ds->Close();
        ds->Open();
        import.exec();
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
    }
    repaint();
    // Events still waiting are handled while the flag is set, so updates they cause are skipped as
    // well.
    QApplication::processEvents();
    m_updatesSuspended = false;
    // Reloads even after a failed import, so the grid shows what is stored. A std::exception is
    // reported and not passed on, so EnableControls below still balances DisableControls.
    try {
        ds->Close();
        ds->Open();
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
    }
    ds->EnableControls();
    // After a failed reopening the dataset is inactive and has no first row to go to.
    if (ds->Active())
        ds->First();
    UpdateActions();
}

void CodeBookWindow::saveLayout()
{
    if (!d.layoutSection.isEmpty())
        grid->saveLayout(Datamod->StatIni(), d.layoutSection);
}

void CodeBookWindow::reject()
{
    // Esc with an open panel cancels only the panel; closing the window takes another one.
    if (PanelShown()) {
        acCancelExecute();
        return;
    }
    saveLayout();
    QDialog::reject();
}

void CodeBookWindow::accept()
{
    // An open panel blocks the choice, so a half-entered row is not left behind by closing.
    if (PanelShown())
        return;
    saveLayout();
    QDialog::accept();
}

void CodeBookWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter is consumed even with the panel open, because QDialog would otherwise press its
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!PanelShown())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
