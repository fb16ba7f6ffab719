/*
 * Shows the KLADR localities or streets in one window class, the kind given at construction
 * choosing the dataset, captions and loader. The rows live in the data module, so the grid is
 * bound to them on showing and the local sort is removed on closing. A reload reads a DBF file
 * through KladrRoutines and then reopens the dataset, with the grid's updates held off meanwhile.
 * The two functions at the end run the window modally and report whether a row was picked, not
 * which one.
 */
#include "references/KladrPickers.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/KladrRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/TFindBoxFM.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;
namespace ui = platform::ui;
using platform::db::ClientDataSet;

namespace {

// The loaders' progress on the picker's bar.
class BarProgress : public KladrRoutines::ProgressBar
{
public:
    // The bar is borrowed, so it must outlive this adapter; here it belongs to the window and the
    // adapter to one reload.
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}
    int Max() const override { return m_bar->maximum(); }
    int Position() const override { return m_bar->value(); }
    void SetPosition(int position) override { m_bar->setValue(position); }
    void StepIt() override { m_bar->setValue(m_bar->value() + 1); }
    // The load runs on the interface thread, so the bar repaints only if events are processed.
    // User input is held back, so no click or key can start something else halfway through a load.
    void Repaint() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

private:
    QProgressBar *m_bar;
};

// The lowest and highest code, used as the range's bounds when no locality limits the streets.
const QString kAllLocalities[] = {QStringLiteral("00000000000000000"), QStringLiteral("99999999999999999")};

} // namespace

TKladrPickerFM::TKladrPickerFM(Kind kind, QWidget *parent) : platform::ui::kit::Window(parent), m_kind(kind)
{
    const bool streets = kind == Kind::Streets;
    setObjectName(streets ? QStringLiteral("StreetKLADRFM") : QStringLiteral("NPunktKLADRFM"));
    setWindowTitle(streets ? QStringLiteral("Улицы КЛАДР") : QStringLiteral("Населенные пункты КЛАДР"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    layout->addWidget(ToolBar);
    const auto action = [this](const char *name, const QString &hint, const QKeySequence &key) {
        auto *a = new QAction(hint, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        if (!key.isEmpty())
            a->setShortcut(key);
        // Added to the window as well as to the toolbar, so the shortcut belongs to the window
        // itself.
        addAction(a);
        return a;
    };
    acSelect = action("acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acFind = action("acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acReload = action("acReload", QStringLiteral("Обновить данные КЛАДР"), {});
    acHelp = action("acHelp", QStringLiteral("Помощь"), {});
    acExit = action("acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    if (streets)
        ToolBar->addActions({acFind, acSelect});
    else
        ToolBar->addActions({acSelect, acFind});
    ToolBar->addActions({acReload, acHelp, acExit});
    connect(acSelect, &QAction::triggered, this, &QDialog::accept);
    connect(acFind, &QAction::triggered, this, &TKladrPickerFM::acFindExecute);
    connect(acReload, &QAction::triggered, this, &TKladrPickerFM::acReloadExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);

    Grid = new ui::DataGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setIncrementalSearch(true);
    layout->addWidget(Grid, 1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    layout->addWidget(ProgressBar);
    // Enter and a double click close with OK in either mode; the caller
    // ignores the result in view mode.
    kit::onEnter(Grid, [this] {
        accept();
        return true;
    });
    connect(Grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    resize(640, 480);
}

ClientDataSet *TKladrPickerFM::Rows() const
{
    // Null without a data module, so callers that may run then test the result.
    return Datamod ? Datamod->dataSet(m_kind == Kind::Streets ? QStringLiteral("FcdsStreetKLADR")
                                                               : QStringLiteral("FcdsNPunktKLADR"))
                   : nullptr;
}

void TKladrPickerFM::bindGrid()
{
    ClientDataSet *rows = Rows();
    if (!rows)
        return;
    // The window can be shown more than once; binding again only for another dataset keeps the
    // columns as they stand.
    if (!Grid->gridModel() || Grid->gridModel()->dataSet() != rows) {
        Grid->setDataSet(rows);
        ui::DataSetGridModel::Column name, type, code;
        name.fieldName = QStringLiteral("DISPLAY_NAME");
        name.title = QStringLiteral("Название");
        name.width = 280;
        type.fieldName = QStringLiteral("SOCR");
        type.title = QStringLiteral("Тип");
        code.fieldName = QStringLiteral("CODE");
        code.title = QStringLiteral("Код");
        code.width = 150;
        Grid->gridModel()->setColumns({name, type, code});
    }
}

void TKladrPickerFM::showEvent(QShowEvent *event)
{
    platform::ui::kit::Window::showEvent(event);
    // Done on showing and not in the constructor, because callers set EditMode between the two and
    // the actions depend on it.
    bindGrid();
    UpdateActions();
    Grid->setFocus();
}

void TKladrPickerFM::UpdateActions()
{
    ClientDataSet *rows = Rows();
    const bool any = rows && rows->Active() && !rows->IsEmpty();
    const bool pick = EditMode == 0;
    // Choosing is possible only in mode 0. Localities also need a row to choose, while the streets
    // window may be confirmed empty.
    acSelect->setEnabled(m_kind == Kind::Streets ? pick : pick && any);
    acFind->setEnabled(any);
    acReload->setEnabled(CurrentUser.REF_REGISTER_EDIT);
}

// Accepting and rejecting both end here, so the clean-up runs whichever way the window is closed.
void TKladrPickerFM::done(int result)
{
    // The rows belong to the data module: the local sort goes with the picker.
    if (Grid->gridModel())
        Grid->gridModel()->sort(-1);
    clearSortMarkers();
    platform::ui::kit::Window::done(result);
}

void TKladrPickerFM::clearSortMarkers()
{
    Grid->horizontalHeader()->setSortIndicatorShown(false);
}

void TKladrPickerFM::acFindExecute()
{
    // The dataset may have changed since the last update, so the action's state is worked out
    // afresh before it is relied on.
    UpdateActions();
    ClientDataSet *rows = Rows();
    if (!acFind->isEnabled() || !rows)
        return;
    if (!AskSearch(Search, this))
        return;
    if (Search.SearchText.isEmpty()) {
        ui::information(QStringLiteral("Не указана модель поиска"), QStringLiteral("Информация"));
        return;
    }
    // With no current cell the column is -1, which is raised to 0, so the search then runs in
    // DISPLAY_NAME.
    const QString field = Grid->gridModel()->fieldAt(std::max(0, Grid->currentIndex().column()));
    FindOutcome outcome;
    {
        // The block ends the wait cursor before the message box below appears.
        kit::WaitCursor busy;
        outcome = FindNextInField(*rows, field, Search);
    }
    if (outcome == FindOutcome::NotFound)
        ui::information(QStringLiteral("Не найдено"), QStringLiteral("Информация"));
}

void TKladrPickerFM::acReloadExecute()
{
    UpdateActions();
    if (!acReload->isEnabled())
        return;
    const bool streets = m_kind == Kind::Streets;
    const auto file = ui::openFile(acReload->text(), ProgramFolder(),
                                   streets ? QStringLiteral("Файл улиц КЛАДР|KLDRS.dbf")
                                           : QStringLiteral("Файл НП КЛАДР|KLADR.dbf"));
    // Cancelling the file choice ends here, before any row or control is touched.
    if (!file)
        return;
    // The loaders' errors end in a message box; the guards in the reload methods have by then
    // restored the toolbar and the grid.
    try {
        streets ? reloadStreets(*file) : reloadLocalities(*file);
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
    UpdateActions();
}

void TKladrPickerFM::reloadLocalities(const QString &file)
{
    ClientDataSet *rows = Rows();
    rows->DisableControls();
    ToolBar->setEnabled(false);
    ProgressBar->setValue(0);
    ProgressBar->show();
    // Runs on every way out, exceptions included. Without it a failed load would leave the toolbar
    // disabled and the grid cut off from its rows.
    auto restore = qScopeGuard([this, rows] {
        ProgressBar->hide();
        rows->EnableControls();
        ToolBar->setEnabled(true);
    });
    BarProgress progress(ProgressBar);
    ui::messages().show(KladrRoutines(*Datamod).LoadKLADRFromDBF(file, &progress).message);
    ProgressBar->hide();
    kit::WaitCursor busy;
    // Closing and opening reads the table anew, so the grid shows what the load wrote; the cursor
    // then goes to the first row.
    rows->Close();
    rows->Open();
    rows->First();
    clearSortMarkers();
}

void TKladrPickerFM::reloadStreets(const QString &file)
{
    ClientDataSet *rows = Rows();
    // The grid looks away while the rows are closed and read anew.
    rows->DisableControls();
    ToolBar->setEnabled(false);
    auto restore = qScopeGuard([this, rows] {
        ProgressBar->hide();
        ToolBar->setEnabled(true);
        rows->EnableControls();
    });
    kit::WaitCursor busy;
    // Closed before the load, unlike the localities, because new range parameters are set before
    // it is opened again.
    rows->Close();
    ProgressBar->setValue(0);
    ProgressBar->show();
    BarProgress progress(ProgressBar);
    ui::messages().show(KladrRoutines(*Datamod).LoadKLADRStreetsFromDBF(file, &progress).message);
    ProgressBar->hide();
    const bool prefix = !LocalityPrefix.isEmpty();
    // The bounds span the codes that start with the locality: prefix 77000000000 gives
    // 77000000000000000 to 77000000000999999. An empty prefix takes the full range.
    rows->Params().ParamByName(QStringLiteral("P_NPUNKT_FIRST"))
        .SetAsString(prefix ? LocalityPrefix + QStringLiteral("000000") : kAllLocalities[0]);
    rows->Params().ParamByName(QStringLiteral("P_NPUNKT_LAST"))
        .SetAsString(prefix ? LocalityPrefix + QStringLiteral("999999") : kAllLocalities[1]);
    rows->Open();
    clearSortMarkers();
}

bool ShowKladrLocalityPicker(QWidget *parent, int editMode)
{
    TNPunktKLADRFM fm(parent);
    fm.EditMode = editMode;
    // OK counts as a pick only in mode 0, as Enter and a double click also accept in view mode.
    return fm.exec() == QDialog::Accepted && editMode == 0;
}

bool ShowKladrStreetPicker(QWidget *parent, int editMode, const QString &localityPrefix)
{
    TStreetKLADRFM fm(parent);
    fm.EditMode = editMode;
    // A prefix is kept only when picking, so a reload in another mode reopens the streets of every
    // locality. It is not applied on opening; the rows are shown as the dataset holds them.
    fm.LocalityPrefix = editMode == 0 ? localityPrefix : QString();
    return fm.exec() == QDialog::Accepted && editMode == 0;
}
