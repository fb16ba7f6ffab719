/*
 * Shows one list dataset in a grid and edits its current row in a panel bound to the same dataset,
 * so typed text lands in the pending row and is either posted or cancelled. The panel state drives
 * everything: showPanel and hidePanel change it, ActionListUpdate derives the enabled and checked
 * actions from it, and the closing methods refuse to close while the panel is open. Database
 * errors around adding, saving and deleting end in message boxes. The two free functions at the
 * end, which open a list for its first showing and reload a table from a DBF file, take the list
 * as a parameter so that other windows can call them.
 */
#include "references/TfmStandart.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/ReferenceLoaders.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// Read from "STANDART", written to "Standart": one section of the INI.
const QString kReadSection = QStringLiteral("STANDART");
const QString kWriteSection = QStringLiteral("Standart");

// The save's sentence, then the error's kind, two blanks and its message.
const kit::ErrorBox kSaveBox{{QString(), QStringLiteral("  ")}, {}};

} // namespace

TfmStandart::TfmStandart(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmStandart"));
    setWindowTitle(QStringLiteral("Стандарты"));
    // Stays null without a data module. The window can then still be built, but ActionListUpdate
    // keeps every editing action off, so the handlers behind them may use m_ds and Datamod without
    // checking again.
    m_ds = Datamod ? Datamod->dataSet(QStringLiteral("cdsStandart")) : nullptr;

    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"));
    acEdit = ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"));
    acDel = ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"));
    acExcel = ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из DBF"));
    acExit = ui::addWindowAction(this, "acExit", QStringLiteral("Выход"));
    acSave = ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
    acCancel = ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));
    acSelect = ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"));
    // Checkable so that the button shows which mode the panel is in. Pressing the checked one
    // again cancels, see acAddExecute and acEditExecute.
    acAdd->setCheckable(true);
    acEdit->setCheckable(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbStandart = new QToolBar(this);
    tbStandart->setObjectName(QStringLiteral("tbStandart"));
    for (QAction *a : {acAdd, acEdit, acDel})
        tbStandart->addAction(a);
    tbStandart->addSeparator();
    tbStandart->addAction(acExcel);
    tbStandart->addSeparator();
    tbStandart->addAction(acExit);
    layout->addWidget(tbStandart);

    dbgStandart = new ui::DataGrid(this);
    dbgStandart->setObjectName(QStringLiteral("dbgStandart"));
    layout->addWidget(dbgStandart, 1);

    pnlInfo = new QWidget(this);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    auto *panel = new QVBoxLayout(pnlInfo);
    auto *form = new QFormLayout;
    panel->addLayout(form);
    const auto edit = [this, form](const char *name, const QString &label, int maxLength) {
        auto *e = new QLineEdit(pnlInfo);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        form->addRow(label, e);
        // Each keystroke re-evaluates acSave, which depends on the code and the name being filled
        // in. The slot also touches btSave and the grid, so no text may change before those exist;
        // the field bindings are therefore made further down, after all widgets.
        connect(e, &QLineEdit::textChanged, this, &TfmStandart::ActionListUpdate);
        // Esc in the panel cancels it.
        kit::onKey(e, Qt::Key_Escape, [this] {
            acCancelExecute();
            return true;
        });
        return e;
    };
    edDBKod = edit("edDBKod", QStringLiteral("Код"), 16);
    edDBName = edit("edDBName", QStringLiteral("Название"), 30);
    edMKB1 = edit("edMKB1", QStringLiteral("МКБ с"), 6);
    edMKB2 = edit("edMKB2", QStringLiteral("МКБ по"), 10);
    kit::capitalizeFirstLetter(edDBName);
    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(acSave->text(), pnlInfo);
    btSave->setObjectName(QStringLiteral("btSave"));
    btCancel = new QPushButton(acCancel->text(), pnlInfo);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit could
    // then press one of them instead of following the Enter order set below.
    for (QPushButton *b : {btSave, btCancel})
        b->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    panel->addLayout(buttons);
    layout->addWidget(pnlInfo);
    pnlInfo->setVisible(false);

    PrBar = new QProgressBar(this);
    PrBar->setObjectName(QStringLiteral("PrBar"));
    PrBar->setTextVisible(false);
    PrBar->setVisible(false);
    layout->addWidget(PrBar);

    auto *order = new kit::EnterOrder(this);
    order->chain({edDBKod, edDBName, edMKB1, edMKB2, btSave});

    if (m_ds) {
        dbgStandart->setDataSet(m_ds);
        dbgStandart->gridModel()->setColumns({{QStringLiteral("KOD"), QStringLiteral("Код"), 60},
                                              {QStringLiteral("NAME"), QStringLiteral("Название"), 280},
                                              {QStringLiteral("MKB1"), QStringLiteral("MKB1")},
                                              {QStringLiteral("MKB2"), QStringLiteral("MKB2")}});
        for (auto [e, field] : {std::pair{edDBKod, "KOD"}, std::pair{edDBName, "NAME"}, std::pair{edMKB1, "MKB1"},
                                std::pair{edMKB2, "MKB2"}})
            ui::FieldBinding::bind(e, m_ds, QString::fromLatin1(field));
        // Acts on the dataset's own changes too: when the last row goes, acEdit and acDel switch
        // off without any handler having to ask for it.
        connect(m_ds, &ClientDataSet::dataSetChanged, this, &TfmStandart::ActionListUpdate);
    }
    kit::onEnter(dbgStandart, [this] {
        acSelectExecute();
        return true;
    });
    connect(dbgStandart, &QAbstractItemView::doubleClicked, this, [this] { acSelectExecute(); });

    connect(acAdd, &QAction::triggered, this, &TfmStandart::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmStandart::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfmStandart::acDelExecute);
    connect(acExcel, &QAction::triggered, this, &TfmStandart::acExcelExecute);
    connect(acExit, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
    connect(acSave, &QAction::triggered, this, &TfmStandart::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TfmStandart::acCancelExecute);
    connect(acSelect, &QAction::triggered, this, &TfmStandart::acSelectExecute);
    // The buttons go through the actions, so a click and the action share one handler, and a
    // disabled action ignores the trigger.
    connect(btSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(btCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    resize(640, 520);
    ActionListUpdate();
}

TfmStandart::~TfmStandart() = default;

// Only the first showing opens and sorts the list; later show events leave the user's rows and
// sort order alone. Column 1 is NAME, counting from KOD as 0 in the constructor's column list.
void TfmStandart::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated || !m_ds)
        return;
    m_activated = true;
    ShowBookGridFirstTime(m_ds, dbgStandart, 1);
    ActionListUpdate();
    dbgStandart->setFocus();
}

// Recomputes every action from three facts: r, the user may edit and there is a dataset; p, the
// panel is open; rows, there is a row to act on. While adding, for example, acAdd stays enabled so
// that it can cancel, while acEdit, acDel, acExcel and acExit are off. Call it after any change of
// m_panel.
void TfmStandart::ActionListUpdate()
{
    const bool r = CurrentUser.REF_REGISTER_EDIT && m_ds;
    const bool p = m_panel != PanelState::Hidden;
    const bool rows = m_ds && m_ds->Active() && !m_ds->IsEmpty();
    acAdd->setEnabled(r && (!p || m_panel == PanelState::Adding));
    acEdit->setEnabled(r && rows && (!p || m_panel == PanelState::Editing));
    acDel->setEnabled(r && !p && rows);
    acExcel->setEnabled(r && !p);
    acExit->setEnabled(!p);
    // Trimmed, so a code or name made only of blanks counts as missing. The two MKB fields may
    // stay empty.
    acSave->setEnabled(r && p && !edDBKod->text().trimmed().isEmpty() && !edDBName->text().trimmed().isEmpty());
    acCancel->setEnabled(true);
    // A click has already flipped the check mark before the handler runs, so it is set back here
    // to match the real state. setChecked does not emit triggered, so this cannot start the
    // handlers again.
    acAdd->setChecked(m_panel == PanelState::Adding);
    acEdit->setChecked(m_panel == PanelState::Editing);
    btSave->setEnabled(acSave->isEnabled());
    // The grid is locked while the panel is open, so the user cannot move to another row in it
    // during an edit.
    dbgStandart->setEnabled(!p);
}

void TfmStandart::showPanel(PanelState state)
{
    m_panel = state;
    pnlInfo->setVisible(true);
    ActionListUpdate();
    edDBKod->setFocus();
}

// The update has to come before setFocus: it re-enables the grid, and a disabled widget does not
// accept the focus.
void TfmStandart::hidePanel()
{
    m_panel = PanelState::Hidden;
    pnlInfo->setVisible(false);
    ActionListUpdate();
    dbgStandart->setFocus();
}

// Works as a toggle: a second press while adding cancels. The early return for a disabled action
// still calls ActionListUpdate, which restores the check mark.
void TfmStandart::acAddExecute()
{
    if (m_panel == PanelState::Adding) {
        acCancelExecute();
        return;
    }
    if (!acAdd->isEnabled()) {
        ActionListUpdate();
        return;
    }
    try {
        // The new row's ID comes from a stored procedure, run before Append so that its failure
        // leaves no row begun. If a later step throws, dropPendingRow clears what was appended and
        // the panel stays closed.
        StoredProc *generator = Datamod->storedProc(QStringLiteral("spIDStandart"));
        generator->ExecProc();
        const int id = generator->ParamByName(QStringLiteral("F_ID")).AsInteger();
        m_ds->Append();
        m_ds->FieldByName(QStringLiteral("ID")).SetValue(id);
    } catch (const std::exception &e) {
        platform::db::dropPendingRow(*m_ds);
        kit::showError(QString(), e, kSaveBox.separators);
        ActionListUpdate();
        return;
    }
    showPanel(PanelState::Adding);
}

void TfmStandart::acEditExecute()
{
    if (m_panel == PanelState::Editing) {
        acCancelExecute();
        return;
    }
    if (!acEdit->isEnabled()) {
        ActionListUpdate();
        return;
    }
    m_ds->Edit();
    showPanel(PanelState::Editing);
}

void TfmStandart::acSaveExecute()
{
    if (!acSave->isEnabled())
        return;
    // Only a new row is checked for a code already in STANDART. If the query returns one row, rows
    // is not empty and exists becomes true; the message appears and the panel stays open with the
    // input kept. A failed query also stops the save.
    if (m_panel == PanelState::Adding) {
        bool exists = true;
        try {
            exists = !Datamod->SQLConnection1
                          .query(QStringLiteral("SELECT * FROM STANDART WHERE KOD=:P_KOD "),
                                 {{QStringLiteral("P_KOD"), edDBKod->text()}})
                          .rows.isEmpty();
        } catch (const std::exception &e) {
            kit::showError(QString(), e, kSaveBox.separators);
            edDBKod->setFocus();
            return;
        }
        if (exists) {
            ui::error(QStringLiteral("Стандарт с таким кодом уже есть в справочнике"));
            edDBKod->setFocus();
            return;
        }
    }
    const bool saved = kit::applyGuarded(*m_ds, QStringLiteral("Ошибка при сохранении отделения:"),
                                         [this] { m_ds->Post(); }, kSaveBox);
    // A failed save can leave the row still pending, and it must be dropped before the panel
    // closes, or the dataset would stay in edit mode behind a hidden panel. The panel closes
    // whether or not the save succeeded.
    if (!saved && m_ds->State() != DataSetState::Browse)
        m_ds->Cancel();
    hidePanel();
}

// Also called with no edit pending, hence the state check before Cancel. For a row being added,
// cancelling discards the appended row along with its ID.
void TfmStandart::acCancelExecute()
{
    if (m_ds && m_ds->Active() && m_ds->State() != DataSetState::Browse)
        m_ds->Cancel();
    hidePanel();
}

// The usage check comes before the question, so the user is not asked to confirm a deletion that
// would then be refused. Code and name are those of the grid's current row.
void TfmStandart::acDelExecute()
{
    if (!acDel->isEnabled())
        return;
    const QString code = m_ds->FieldByName(QStringLiteral("KOD")).AsString();
    const QString name = m_ds->FieldByName(QStringLiteral("NAME")).AsString();
    // A failed look-up counts as used, after its error box.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(QStringLiteral("STACIONAR"), QStringLiteral("Standart"),
                                                           code);
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        ui::information(QStringLiteral("Этот код стандарта имеется в записях по пациентам.\r\rУдаление невозможно."));
        return;
    }
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        return;
    kit::applyGuarded(*m_ds, QString(), [this] { m_ds->Delete(); }, kSaveBox);
    ActionListUpdate();
}

void TfmStandart::acExcelExecute()
{
    if (!acExcel->isEnabled())
        return;
    ReloadBookFromDbf(QStringLiteral("STANDART"), PrBar, m_ds);
    ActionListUpdate();
}

// Reached by Enter or a double click in the grid as well as by the action. Nothing is copied out:
// the choice is simply the row on which the dataset is left.
void TfmStandart::acSelectExecute()
{
    if (m_panel == PanelState::Hidden)
        done(QDialog::Accepted);
}

// QDialog sends both Esc and the title bar's close button here. The result 2 differs from Accepted
// (1) and from the Rejected (0) that acExit gives.
void TfmStandart::reject()
{
    if (m_panel != PanelState::Hidden) {
        acCancelExecute();
        return;
    }
    done(2);
}

// Every way of closing passes through here, which makes it the one place to save the grid layout.
// It returns before that while the panel is open, so a pending row cannot be left behind.
void TfmStandart::done(int result)
{
    if (m_panel != PanelState::Hidden)
        return;
    if (m_ds)
        dbgStandart->saveLayout(Datamod->StatIni(), kWriteSection);
    QDialog::done(result);
}

// Ignored here rather than passed on, because QDialog::closeEvent calls reject, which would cancel
// the open panel and lose the input.
void TfmStandart::closeEvent(QCloseEvent *event)
{
    if (m_panel != PanelState::Hidden) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowBookGridFirstTime(ClientDataSet *list, platform::ui::DataGrid *grid, int nameColumn)
{
    try {
        if (!list->Active())
            list->Open();
        // Sorting the model directly does not move the header's arrow, so the arrow is set
        // separately to the same column and direction.
        grid->gridModel()->sort(nameColumn);
        grid->horizontalHeader()->setSortIndicatorShown(true);
        grid->horizontalHeader()->setSortIndicator(nameColumn, Qt::AscendingOrder);
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e), kit::applicationTitle());
    }
    // Outside the try, so the layout is restored even when the list could not be opened.
    grid->restoreLayout(Datamod->StatIni(), kReadSection);
}

void ReloadBookFromDbf(const QString &loaderKey, QProgressBar *bar, ClientDataSet *list)
{
    const ReferenceLoader *loader = FindReferenceLoader(loaderKey, 0);
    // Leaves silently on an unknown key, a null list or a user without the edit right. The right
    // is tested here too, so the function does not depend on its caller's action state.
    if (!loader || !list || !CurrentUser.REF_REGISTER_EDIT)
        return;
    const auto path = ui::openFile(QString(), ProgramFolder(), loader->dialogFilter);
    if (!path)
        return;
    platform::dbf::DbfTable table;
    // The DBF table is addressed as folder plus file: /data/STANDART.DBF becomes the database name
    // /data and the table name STANDART.DBF.
    table.setDatabaseName(QFileInfo(*path).absolutePath());
    table.setTableName(QFileInfo(*path).fileName());
    try {
        table.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + kit::messageText(e), ui::kErrorCaption);
        return;
    }
    // An empty file gives the range 0 to 1, because QProgressBar treats 0 to 0 as a busy indicator
    // with no end.
    bar->setRange(0, std::max(1, table.recordCount()));
    bar->setValue(0);
    bar->setVisible(true);
    QString error;
    ReferenceLoadResult result = ReferenceLoadResult::Stopped;
    {
        // The inner block destroys the wait cursor and the LongWrite object before the table is
        // closed and before the message boxes below can open.
        kit::WaitCursor busy;
        platform::db::LongWrite writing;
        ReferenceLoadHooks hooks;
        hooks.recordDone = [bar] {
            bar->setValue(bar->value() + 1);
            platform::db::LongWrite::repaint();
        };
        hooks.showBox = platform::ui::showBox;
        result = RunReferenceLoad(Datamod->SQLConnection1, *loader, table, *path, CurrentReferenceLoadContext(),
                                  hooks, &error);
    }
    table.close();
    bar->setVisible(false);
    try {
        // The load writes through the connection, not through this dataset, so the list has to be
        // reopened to show the new rows. This is done after a stopped load too, and an error here
        // does not suppress the load's own message.
        list->Close();
        list->Open();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e), kit::applicationTitle());
    }
    if (result == ReferenceLoadResult::Stopped)
        ui::error(error, kit::applicationTitle());
}
