/*
 * Shows a tree of table collections beside a grid of the selected collection's tables, and lets
 * the user edit both, open a table and work with the Ministry statistics file. Commands go to
 * m_routines, which does the work and leaves at most a message to be fetched by showBox; the tree
 * is then rebuilt from its node list. Tree items, m_items and that list share one index, valid
 * until the next reload. UpdateActions derives the enabled states from rights, selection and open
 * entry boxes, and the collection commands check those states before they act.
 */
#include "reports/TTablesFM.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include <QCursor>  // before the kit's wait cursor, which needs it

#include "platform/ui/kit/WaitCursor.h"
#include "core/Registry.h"
#include "reports/TTableF1FM.h"
#include "reports/TfmForMedSt.h"
#include "reports/TfmViewCtrl.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using reports::CatalogueRoutines;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// The values are more than labels: 4 to 7 index the table of action names in MoveExecute, so both
// must be changed together. The add and rename values also serve as the state of the collection
// entry box, where -1 means closed.
enum RubTag { kAdd = 0, kRename = 2, kDelete = 3, kDown = 4, kUp = 5, kLeft = 6, kRight = 7 };

// For Latin-1 names only; Cyrillic text has to go through QStringLiteral or fromUtf8, or it would
// be garbled.
QString F(const char *s) { return QString::fromLatin1(s); }

// Handed to the routines as a callback, so they can ask in the middle of a command. Any answer but
// Yes, closing the box included, counts as a refusal.
bool askUser(const ui::Message &question)
{
    return ui::messages().show(question) == ui::MessageButton::Yes;
}

} // namespace

TTablesFM::TTablesFM(QWidget *parent)
    : QDialog(parent)
    , m_routines(*Datamod)
{
    setObjectName(F("TablesFM"));
    setWindowTitle(QStringLiteral("Таблицы"));
    resize(900, 600);
    auto *layout = new QHBoxLayout(this);
    auto *split = new QSplitter(this);
    layout->addWidget(split);

    // The object name is the key by which action() finds the command later, so it must match the
    // names used in UpdateActions and in the handlers. An action with a shortcut is also added to
    // the dialog itself, which makes the keys work without its toolbar button.
    const auto makeAction = [this](const char *name, const QString &hint, std::function<void()> run,
                                   const QKeySequence &keys = {}) {
        auto *a = new QAction(hint, this);
        a->setObjectName(F(name));
        a->setToolTip(hint);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };

    // ---- collections
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(kit::label(left, "lbRub", QStringLiteral("Сборники таблиц")));
    auto *rubTools = new QToolBar(left);
    rubTools->setObjectName(F("tbRub"));
    leftLayout->addWidget(rubTools);
    rubTools->addAction(makeAction("acAddRub", QStringLiteral("Добавить сборник"), [this] { acAddRubExecute(); },
                                   QKeySequence(Qt::CTRL | Qt::Key_A)));
    // Has no button and does nothing, but must exist: UpdateActions looks it up by name and uses
    // the result without a null check.
    makeAction("acAddRubChild", QStringLiteral("Добавить подчиненный сборник"), [] {})->setVisible(false);
    rubTools->addAction(makeAction("acMoveUp", QStringLiteral("Сместить вверх"), [this] { MoveExecute(kUp); }));
    rubTools->addAction(makeAction("acMoveDown", QStringLiteral("Сместить вниз "), [this] { MoveExecute(kDown); }));
    rubTools->addAction(
        makeAction("acMoveLeft", QStringLiteral("На один уровень вверх"), [this] { MoveExecute(kLeft); }));
    rubTools->addAction(
        makeAction("acMoveRight", QStringLiteral("На один уровень вниз"), [this] { MoveExecute(kRight); }));
    rubTools->addAction(
        makeAction("acRenameRub", QStringLiteral("Изменить название"), [this] { acRenameRubExecute(); }));
    rubTools->addAction(makeAction("acDelRub", QStringLiteral("Удалить сборник"), [this] { acDelRubExecute(); },
                                   QKeySequence(Qt::CTRL | Qt::Key_D)));
    // Its button stays hidden, as the window always had it.
    QAction *vedris = makeAction("acBuildVedrisData", QStringLiteral("Сформировать данные для RURAROr"),
                                 [this] { acBuildVedrisDataExecute(); });
    rubTools->addAction(vedris);
    if (QWidget *b = rubTools->widgetForAction(vedris))
        b->setVisible(false);

    tvRubricator = new QTreeWidget(left);
    tvRubricator->setObjectName(F("tvRubricator"));
    tvRubricator->setHeaderHidden(true);
    leftLayout->addWidget(tvRubricator, 1);
    // Reload blocks this signal while it rebuilds the tree, and calls selectionChanged itself at
    // the end.
    connect(tvRubricator, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });

    {
        kit::EntryPanel p = kit::entryPanel(left, "pnlRubInputData", "bnRubSave", "bnRubCancel");
        pnlRubInputData = p.panel;
        leRubDName = p.addEdit("leRubDName", QStringLiteral("Название"), 150);
        p.finish();
        m_rubSave = p.save;
        m_rubCancel = p.cancel;
        leftLayout->addWidget(pnlRubInputData);
        connect(m_rubSave, &QPushButton::clicked, this, [this] { SaveRub(); });
        connect(m_rubCancel, &QPushButton::clicked, this, [this] { CancelRub(); });
        // Typing changes which button is enabled and which is the default, so the states are
        // worked out again on each change.
        connect(leRubDName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    }

    // ---- tables
    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(kit::label(right, "lbTables", QStringLiteral("Таблицы")));
    auto *tableTools = new QToolBar(right);
    tableTools->setObjectName(F("tbTables"));
    rightLayout->addWidget(tableTools);
    tableTools->addAction(makeAction("acAddTable", QStringLiteral("Создать таблицу"), [this] { acAddTableExecute(); }));
    tableTools->addAction(
        makeAction("acRenameTable", QStringLiteral("Изменить название"), [this] { acRenameTableExecute(); }));
    tableTools->addAction(makeAction("acDelTable", QStringLiteral("Удалить таблицу"), [this] { acDelTableExecute(); }));

    // The tables' names are the longer texts: their side gets the room.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    // (The factors share out only what is left over the sides' own needs:
    // the first sizes give the tables two thirds of the window.)
    split->setSizes({300, 600});
    dbgF1Tables = new ui::DataGrid(right);
    dbgF1Tables->setObjectName(F("dbgF1Tables"));
    dbgF1Tables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgF1Tables->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgF1Tables->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The filter sees the grid's events first: focus reveals the statistics panel, Enter opens a
    // table and the context menu event brings up the popup.
    dbgF1Tables->installEventFilter(this);
    rightLayout->addWidget(dbgF1Tables, 1);
    connect(dbgF1Tables, &QAbstractItemView::doubleClicked, this, [this] { OpenTable(false); });

    popup = new QMenu(this);
    popup->setObjectName(F("pmTables"));
    popup->addAction(makeAction("miCopy", QStringLiteral("Копировать"), [this] { CopyClick(); }));
    popup->addAction(makeAction("miAssign", QStringLiteral("Назначить"), [this] { AssignClick(); }));

    {
        kit::EntryPanel p = kit::entryPanel(right, "pnlF1TablesInputData", "bnTableSave", "bnTableCancel");
        pnlF1TablesInputData = p.panel;
        leTableDName = p.addEdit("leTableDName", QStringLiteral("Название"), 140);
        leTableKod = p.addEdit("leTableKod", QStringLiteral("Код"), 20);
        p.finish();
        m_tableSave = p.save;
        m_tableCancel = p.cancel;
        rightLayout->addWidget(pnlF1TablesInputData);
        connect(m_tableSave, &QPushButton::clicked, this, [this] { SaveTable(); });
        connect(m_tableCancel, &QPushButton::clicked, this, [this] { CancelTable(); });
        connect(leTableDName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    }

    paMedstat = new QWidget(right);
    paMedstat->setObjectName(F("paMedstat"));
    auto *medstat = new QHBoxLayout(paMedstat);
    medstat->addWidget(kit::label(paMedstat, "lbMedstat", QStringLiteral("   Медстатистика:")));
    // The captions are plain char literals holding Cyrillic, hence fromUtf8; the object names stay
    // Latin-1 and are used just below to find the buttons again.
    for (const auto &[name, text] : {std::pair{"sbFileMZ", "Файл для Минздрава"},
                                     std::pair{"sbCtrlMZ", "Контроль файла МЗ"},
                                     std::pair{"sbViewMZ", "Просмотр файла МЗ"}}) {
        auto *b = kit::button(paMedstat, name, QString::fromUtf8(text));
        medstat->addWidget(b);
    }
    connect(paMedstat->findChild<QPushButton *>(F("sbFileMZ")), &QPushButton::clicked, this,
            [this] { sbFileMZClick(); });
    connect(paMedstat->findChild<QPushButton *>(F("sbCtrlMZ")), &QPushButton::clicked, this,
            [this] { sbCtrlMZClick(); });
    connect(paMedstat->findChild<QPushButton *>(F("sbViewMZ")), &QPushButton::clicked, this,
            [this] { sbViewMZClick(); });
    // Stays hidden until GridEntered finds the Ministry's file.
    paMedstat->setVisible(false);
    rightLayout->addWidget(paMedstat);

    // The states follow the grid's row.
    connect(&m_routines.Tables(), &ClientDataSet::scrolled, this, [this] { UpdateActions(); });
    connect(&m_routines.Tables(), &ClientDataSet::dataSetChanged, this, [this] { UpdateActions(); });
    // Creation: the tables' grid, the lists and the columns.
    try {
        // Comes after the widgets are built, because Reload ends in UpdateActions, which touches
        // the actions, both entry boxes and their buttons. Without a connection the lists simply
        // stay empty.
        if (Datamod->SQLConnectF1Tables.isConnected()) {
            dbgF1Tables->setDataSet(&m_routines.Tables());
            Reload();
            dbgF1Tables->gridModel()->setColumns({{F("NAMEFOLDER"), QStringLiteral("Название"), 150},
                                                  {F("KODALT"), QStringLiteral("Код"), 80}});
            dbgF1Tables->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // Names that differ only at their end ("Иностранные граждане: ...")
            // must stay apart: the name takes the grid's free width, and a
            // name still too long keeps its end.
            dbgF1Tables->horizontalHeader()->setMinimumSectionSize(40);
            dbgF1Tables->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
            dbgF1Tables->setTextElideMode(Qt::ElideMiddle);
            // Each reload resets the header's sections to their plain mode:
            // the name takes the free width again.
            connect(dbgF1Tables->gridModel(), &QAbstractItemModel::modelReset, this, [this] {
                dbgF1Tables->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
            });
        }
    } catch (const std::exception &e) {
        // A failure while loading is reported, and construction goes on: the window still opens,
        // with the states set for whatever was loaded.
        ui::Message m;
        m.caption = QStringLiteral("Показатели");
        m.text = QStringLiteral("MainFormActivate Error:") + kit::kindName(e) + QStringLiteral("  ")
                 + kit::messageText(e);
        ui::messages().show(m);
    }
    UpdateActions();
}

// Gives null for an unknown name, which the callers here do not test, so renaming an action means
// changing each use of its name.
QAction *TTablesFM::action(const QString &name) const { return findChild<QAction *>(name); }

// ---- the tree ---------------------------------------------------------------

void TTablesFM::Reload(int select)
{
    kit::WaitCursor wait;
    // Clearing the tree and setting the current item would each report a selection, partly for
    // half-built data. The signals are held back and selectionChanged runs once at the end.
    const QSignalBlocker block(tvRubricator);
    m_routines.Reload();
    buildTree();
    // Zero means "no preference". A code that is no longer in the list gives a negative index and
    // falls back to the first node; an empty tree leaves nothing selected, and the grid is then
    // asked for the tables of collection -1.
    int node = select ? m_routines.IndexOf(select) : -1;
    if (node < 0)
        node = m_items.isEmpty() ? -1 : 0;
    if (node >= 0)
        tvRubricator->setCurrentItem(m_items[node]);
    selectionChanged();
}

void TTablesFM::buildTree()
{
    tvRubricator->clear();
    m_items.clear();
    const QVector<int> parents = m_routines.Parents();
    const auto &nodes = m_routines.Nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        // A parent must come before its children in the list, since its item is taken from those
        // already made. Parents of -1, 0, 0, -1 give two roots, the first with two children.
        auto *item = parents[i] < 0 ? new QTreeWidgetItem(tvRubricator) : new QTreeWidgetItem(m_items[parents[i]]);
        item->setText(0, nodes[i].name);
        // The item carries its index in the node list, not the collection's code. The index goes
        // stale with a reload, so code that must outlive one keeps kodFolder instead.
        item->setData(0, Qt::UserRole, i);
        m_items << item;
    }
    tvRubricator->expandAll();
}

int TTablesFM::SelectedNode() const
{
    QTreeWidgetItem *item = tvRubricator->currentItem();
    const int node = item ? item->data(0, Qt::UserRole).toInt() : -1;
    return node < m_routines.Nodes().size() ? node : -1;  // a tree being rebuilt
}

void TTablesFM::SelectNode(int node)
{
    if (node >= 0 && node < m_items.size())
        tvRubricator->setCurrentItem(m_items[node]);
}

// Runs for each change of the current item and at the end of Reload; it loads the grid before the
// states are computed, as they depend on the grid's row.
void TTablesFM::selectionChanged()
{
    const int node = SelectedNode();
    m_routines.ShowTablesOf(node >= 0 ? m_routines.Nodes()[node].kodFolder : -1);
    UpdateActions();
}

// Asks isHidden and not isVisible: a child of a window not yet on screen is never visible, but it
// is hidden only if that was requested.
bool TTablesFM::editing() const { return !pnlRubInputData->isHidden() || !pnlF1TablesInputData->isHidden(); }

void TTablesFM::UpdateActions()
{
    const bool R = CurrentUser.REPORTS_EDIT;
    const bool edit = editing();
    const int node = SelectedNode();
    const bool selected = node >= 0;
    const bool admin = CurrentUser.ID == 0;
    const ClientDataSet &cat = m_routines.Tables();
    const bool hasTable = cat.Active() && !cat.IsEmpty();
    const auto set = [this](const char *name, bool on) { action(F(name))->setEnabled(on); };
    // With an entry box open the tree and the grid are locked, so the row the user started from is
    // still current when Save is pressed.
    tvRubricator->setEnabled(!edit);
    dbgF1Tables->setEnabled(!edit);
    set("acAddRub", R && !edit);
    // Being part of each move condition, this also guards the node index: with nothing selected it
    // is -1, and the level is not read. Moves are further limited to user 0 and by position: the
    // first node under a parent can go neither up nor right, since both need a previous sibling,
    // and a node of level 1 cannot go left.
    const bool child = selected && !edit && R;
    set("acAddRubChild", child);
    set("acRenameRub", child);
    set("acDelRub", !m_routines.Nodes().isEmpty() && selected && !m_routines.HasChildren(node) && !edit && R);
    set("acMoveUp", child && admin && m_routines.PreviousSibling(node) >= 0);
    set("acMoveDown", child && admin && m_routines.NextSibling(node) >= 0);
    set("acMoveLeft", child && admin && m_routines.Nodes()[node].level > 1);
    set("acMoveRight", child && admin && m_routines.PreviousSibling(node) >= 0);
    set("acAddTable", selected && !edit && R);
    set("acRenameTable", hasTable && !edit && R);
    set("acDelTable", hasTable && cat.FieldByName(F("ISINUSE")).AsInteger() == 0 && !m_routines.Nodes().isEmpty()
                          && !edit && R);
    set("acBuildVedrisData", selected && !edit && R);
    // "Сохранить" is the default while there is a name.
    const auto defaults = [](QPushButton *save, QPushButton *cancel, bool named) {
        // One of the two buttons is always the default, so Enter cancels while the name is empty.
        // A name of spaces counts as empty, as it does when saving.
        save->setEnabled(named);
        save->setDefault(named);
        cancel->setDefault(!named);
    };
    defaults(m_rubSave, m_rubCancel, !leRubDName->text().trimmed().isEmpty());
    defaults(m_tableSave, m_tableCancel, !leTableDName->text().trimmed().isEmpty());
}

// ---- collection commands ----------------------------------------------------

void TTablesFM::acAddRubExecute()
{
    // Checking the action's state keeps the condition in one place, UpdateActions, and covers
    // calls that do not come through the action.
    if (!action(F("acAddRub"))->isEnabled())
        return;
    m_rubTag = kAdd;
    leRubDName->clear();
    pnlRubInputData->show();
    leRubDName->setFocus();
    UpdateActions();
}

void TTablesFM::acRenameRubExecute()
{
    if (!action(F("acRenameRub"))->isEnabled())
        return;
    // The tag tells SaveRub what the box was opened for. The enabled action has already proved
    // that a node is selected, so it can be indexed on the next line.
    m_rubTag = kRename;
    leRubDName->setText(m_routines.Nodes()[SelectedNode()].name);
    pnlRubInputData->show();
    leRubDName->setFocus();
    UpdateActions();
}

void TTablesFM::showBox()
{
    // TakeBox gives nothing when the last command had nothing to say, so this can be called after
    // any command.
    if (const std::optional<ui::Message> box = m_routines.TakeBox())
        ui::messages().show(*box);
}

void TTablesFM::afterCollectionCommand(std::optional<int> select, int previous)
{
    // The message comes before the reload. Without a code from the command the previous collection
    // is selected again; if that one was deleted, Reload goes to the first node.
    showBox();
    Reload(select ? *select : previous);
    tvRubricator->setFocus();
}

void TTablesFM::acDelRubExecute()
{
    if (!action(F("acDelRub"))->isEnabled())
        return;
    const int node = SelectedNode();
    // The code is read before the command runs, because the node index need not fit the list
    // afterwards.
    const int kod = m_routines.Nodes()[node].kodFolder;
    const std::optional<int> select = m_routines.DeleteCollection(node, askUser);
    afterCollectionCommand(select, kod);
}

void TTablesFM::MoveExecute(int tag)
{
    // Indexed by the tag; the empty strings fill places 0 to 3, which are not moves. Tag 5 gives
    // "acMoveUp", for example. A tag below 4 would look up an action with an empty name and must
    // not be passed.
    const char *names[] = {"", "", "", "", "acMoveDown", "acMoveUp", "acMoveLeft", "acMoveRight"};
    if (!action(F(names[tag]))->isEnabled())
        return;
    const int node = SelectedNode();
    const int kod = m_routines.Nodes()[node].kodFolder;
    std::optional<int> select;
    switch (tag) {
    case kDown: select = m_routines.MoveDown(node); break;
    case kUp: select = m_routines.MoveUp(node); break;
    case kLeft: select = m_routines.MoveLeft(node); break;
    case kRight: select = m_routines.MoveRight(node); break;
    }
    afterCollectionCommand(select, kod);
}

void TTablesFM::SaveRub()
{
    const QString name = leRubDName->text().trimmed();
    const int node = SelectedNode();
    // Adding is allowed with nothing selected, so the node can be -1 here. The code is then 0,
    // which Reload takes as no preference.
    const int previous = node >= 0 ? m_routines.Nodes()[node].kodFolder : 0;
    std::optional<int> select;
    if (!name.isEmpty()) {
        if (m_rubTag == kAdd)
            select = m_routines.AddCollection(node, name);
        else if (m_rubTag == kRename)
            select = m_routines.RenameCollection(node, name);
    }
    if (m_routines.WasRefused()) {
        // Changed at another desk: the tree shows what is stored, the box
        // still what was typed, to be saved over it or cancelled.
        const int tag = m_rubTag;
        showBox();
        Reload(previous);
        // The collection that was selected is gone from the stored list, so there is nothing left
        // to save over and the typed name is dropped with the box.
        if (m_routines.IndexOf(previous) < 0) {
            CancelRub();
            return;
        }
        // The tag and the text are put back after the reload, so pressing Save again repeats the
        // same command on the refreshed list.
        m_rubTag = tag;
        leRubDName->setText(name);
        pnlRubInputData->show();
        leRubDName->setFocus();
        UpdateActions();
        return;
    }
    // The box must be closed first: while it is open the tree is disabled, and a disabled widget
    // cannot take the focus it is given at the end.
    CancelRub();
    afterCollectionCommand(select, previous);
}

void TTablesFM::CancelRub()
{
    // Hidden before the text is cleared, since clearing can already trigger UpdateActions, which
    // reads the box's hidden state.
    pnlRubInputData->hide();
    leRubDName->clear();
    m_rubTag = -1;
    UpdateActions();
}

// ---- table commands -------------------------------------------------------

void TTablesFM::acAddTableExecute()
{
    if (!action(F("acAddTable"))->isEnabled())
        return;
    // The table box has its own numbering: 0 adds, 1 renames and -1 is closed. It is not the
    // collections' RubTag, where renaming is 2.
    m_tableTag = 0;
    leTableDName->clear();
    leTableKod->clear();
    pnlF1TablesInputData->show();
    leTableDName->setFocus();
    UpdateActions();
}

void TTablesFM::acRenameTableExecute()
{
    if (!action(F("acRenameTable"))->isEnabled())
        return;
    const ClientDataSet &cat = m_routines.Tables();
    // Rename stays enabled for a table in use and explains itself with a message, whereas the
    // delete action is disabled for it.
    if (cat.FieldByName(F("ISINUSE")).AsInteger() == 1) {
        ui::information(QStringLiteral("Таблица занята другим пользователем"));
        return;
    }
    m_tableTag = 1;
    leTableDName->setText(cat.FieldByName(F("NAMEFOLDER")).AsString());
    leTableKod->setText(cat.FieldByName(F("KODALT")).AsString());
    pnlF1TablesInputData->show();
    leTableDName->setFocus();
    UpdateActions();
}

void TTablesFM::acDelTableExecute()
{
    const int node = SelectedNode();
    // Tests its conditions directly instead of asking the action. An empty list has no current
    // table to delete.
    if (node < 0 || !m_routines.Tables().Active() || m_routines.Tables().IsEmpty() || !CurrentUser.REPORTS_EDIT)
        return;
    m_routines.DeleteTable(m_routines.Nodes()[node].kodFolder, askUser);
    finishTableCommand();
}

void TTablesFM::SaveTable()
{
    const int node = SelectedNode();
    const QString name = leTableDName->text().trimmed();
    if (node >= 0 && !name.isEmpty()) {
        const int kod = m_routines.Nodes()[node].kodFolder;
        // Only the collection's code is passed for a rename, not the table's own; the grid stays
        // locked while the box is open, so its current row is still the one whose name was loaded
        // into the box.
        if (m_tableTag == 0)
            m_routines.AddTable(kod, name, leTableKod->text().trimmed());
        else if (m_tableTag == 1)
            m_routines.RenameTable(kod, name, leTableKod->text().trimmed());
    }
    // Only a refused addition keeps the box open; a refused rename goes on to the common ending,
    // which shows the message and closes it.
    if (m_tableTag == 0 && m_routines.WasRefused()) {
        // Another desk changed the list: it shows what is stored, the box
        // still what was typed, to be added again or cancelled.
        showBox();
        leTableDName->setFocus();
        UpdateActions();
        return;
    }
    finishTableCommand();
}

void TTablesFM::finishTableCommand()
{
    showBox();
    // Read before the box is closed and the tree reloaded, so that those steps cannot affect the
    // answer. If the folder is gone, the reload has no code to return to and selects the first
    // collection.
    const bool gone = m_routines.FolderWasGone();
    CancelTable();
    if (gone)
        Reload();
    // Works because CancelTable has already enabled the grid again; an empty grid gets no focus.
    if (m_routines.Tables().Active() && !m_routines.Tables().IsEmpty())
        dbgF1Tables->setFocus();
    UpdateActions();
}

void TTablesFM::CancelTable()
{
    pnlF1TablesInputData->hide();
    leTableDName->clear();
    leTableKod->clear();
    m_tableTag = -1;
    UpdateActions();
}

// ---- copy and assign, the sibling product -----------------------------------

void TTablesFM::PopupMenuPopup()
{
    // Asked each time just before the menu opens, so the two entries fit the current state.
    // Assigning also needs the right to edit, which is checked here.
    const CatalogueRoutines::CopyState state = m_routines.PopupState();
    showBox();
    action(F("miCopy"))->setEnabled(state.copy);
    action(F("miAssign"))->setEnabled(state.assign && CurrentUser.REPORTS_EDIT);
}

void TTablesFM::CopyClick()
{
    m_routines.CopyTable();
}

void TTablesFM::AssignClick()
{
    // The inner block ends the wait cursor before the message is shown.
    bool assigned = false;
    {
        kit::WaitCursor wait;
        assigned = m_routines.AssignTable(askUser);
    }
    showBox();
    // After a failed or declined assignment both entries are switched off; the next opening of the
    // menu works their states out afresh.
    if (!assigned) {
        action(F("miCopy"))->setEnabled(false);
        action(F("miAssign"))->setEnabled(false);
    }
    UpdateActions();
}

void TTablesFM::acBuildVedrisDataExecute()
{
    if (!action(F("acBuildVedrisData"))->isEnabled())
        return;
    {
        kit::WaitCursor wait;
        m_routines.BuildVedrisData();
    }
    showBox();
}

// ---- opening a table ----------------------------------------------------------

void TTablesFM::OpenTable(bool byEnter)
{
    // Does nothing while an entry box is open or when there is no current table.
    ClientDataSet &cat = m_routines.Tables();
    if (m_routines.Nodes().isEmpty() || editing() || !cat.Active() || cat.IsEmpty())
        return;
    // Code and name are copied first, as the current row could change while the table window is
    // open, and the code is needed again to release the mark.
    const int kod = cat.FieldByName(F("KODELMT")).AsInteger();
    const QString name = cat.FieldByName(F("NAMEFOLDER")).AsString();
    try {
        if (!byEnter)
            PrintTarget.clear();
        m_routines.PrepareOpen(kod);
        TTableF1FM window(byEnter ? this : nullptr);
        // A table another desk deleted since the list was read is not opened.
        const bool gone = !m_routines.SetInUse(kod, 1) && m_routines.WasRefused();
        showBox();
        window.setWindowTitle(name);
        if (!gone)
            window.exec();
    } catch (const std::exception &e) {
        // Only opening by double click reports the error; after Enter the failure passes without a
        // message.
        if (!byEnter)
            ui::error(QStringLiteral("Ошибка при открытии таблицы: ") + kit::messageText(e));
    }
    // Reached after an exception too, since the handler does not rethrow. By then the table window
    // has been destroyed, so the mark is released only after its work has ended.
    m_routines.SetInUse(kod, 0);
    showBox();
    m_routines.FinishOpen();
    UpdateActions();
}

void TTablesFM::GridEntered()
{
    // Names in the Ministry's folder are matched without regard to case.
    const QDir home(ProgramFolder());
    // Runs each time the grid gets the focus, so a file that appears later is still noticed. A
    // folder named "Medctat" matches as well; once shown, the panel is not hidden again.
    for (const QString &folder : home.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (folder.compare(F("MEDCTAT"), Qt::CaseInsensitive) == 0
            && QFileInfo::exists(FileInFolder(home.filePath(folder), F("MEDCTAT.dbf")))) {
            paMedstat->show();
            return;
        }
}

bool TTablesFM::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dbgF1Tables) {
        // Focus is only noted and goes on to the grid. The release of Enter and the context menu
        // are used up here, so the grid does not handle them as well.
        switch (event->type()) {
        case QEvent::FocusIn:
            GridEntered();
            break;
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter) {
                OpenTable(true);
                return true;
            }
            break;
        case QEvent::ContextMenu:
            PopupMenuPopup();
            popup->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the Ministry statistics file -------------------------------------------

TfmForMedSt *TTablesFM::ForMedSt()
{
    // Found again by object name on later calls, so the dialog keeps its fields. The file command
    // depends on this: it asks for the dialog a second time to read the file name entered in it.
    auto *dialog = findChild<TfmForMedSt *>(F("fmForMedSt"));
    return dialog ? dialog : new TfmForMedSt(m_ministry, this);
}

void TTablesFM::sbFileMZClick()
{
    reports::MinistryWriter writer(*Datamod, hdsDBFm);
    // The writer gathers its messages, and they are shown between its steps, so the user sees them
    // before the next question and even when the command ends early.
    const auto speak = [&writer] {
        for (const ui::Message &box : writer.TakeBoxes())
            ui::showBox(box);
    };
    const bool opened = writer.Open();
    speak();
    if (!opened)
        return;
    const int node = SelectedNode();
    m_ministry.formCode = node >= 0 ? m_routines.Nodes()[node].nameId : QString();
    // Cleared before the dialog runs, so that an "OK" left from an earlier run cannot pass for
    // this one when the dialog is just closed.
    m_ministry.dialogResult.clear();
    ForMedSt()->exec();
    if (m_ministry.dialogResult != F("OK")) {
        // The writer was opened before the dialog, so a cancel has to close it; closing can
        // produce messages of its own.
        writer.Close();
        speak();
        return;
    }
    writer.AskClear(ui::showBox);
    speak();

    // The list's tables from its current one to its end.
    QVector<reports::MinistryTable> tables;
    ClientDataSet &cat = m_routines.Tables();
    if (cat.Active() && !cat.IsEmpty()) {
        // Record numbers start at 1: with record 3 of 5 current, tables 3, 4 and 5 are taken.
        // Reading moves the grid's own cursor, so the starting record is restored afterwards.
        const int current = cat.RecNo();
        for (int n = current; n <= cat.RecordCount(); ++n) {
            cat.SetRecNo(n);
            tables.append({cat.FieldByName(F("KODELMT")).AsInteger(), cat.FieldByName(F("KODALT")).AsString()});
        }
        cat.SetRecNo(current);
    }
    {
        kit::WaitCursor wait;
        writer.Write(tables, m_ministry, ForMedSt()->EditFile->text());
    }
    speak();
}

void TTablesFM::sbCtrlMZClick()
{
    if (!QFileInfo(reports::MinistryFolderFile(reports::kControlTableName)).isFile()) {
        ui::information(QStringLiteral("Файл \"CONTROL.DBF\" не найден!"));
        return;
    }
    platform::dbf::DbfTable &ctrl = Datamod->taCtrl;
    try {
        // The table is shared through Datamod and may still be open, so it is closed before being
        // opened again, this time for reading only.
        if (ctrl.isOpen())
            ctrl.close();
        ctrl.open(reports::MinistryFolderFile(reports::kControlTableName), platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const platform::dbf::DbfError &) {
        ui::error(QStringLiteral("Не удалось открыть файл CONTROL.dbf"));
        return;
    }
    {
        // The block destroys the window before the tables it was given are closed below.
        TfmViewCtrl window(*Datamod, hdsDBFm, this);
        window.exec();
    }
    try {
        // This table is not opened here, so its state is checked first.
        if (hdsDBFm.isOpen())
            hdsDBFm.close();
        ctrl.close();
    } catch (const platform::dbf::DbfError &e) {
        ui::error(e.message());
    }
}

void TTablesFM::sbViewMZClick()
{
    // The registry is pointed at the Ministry's file before the check and before the registered
    // form is started.
    reports::PointRegistryAtMinistryFile();
    if (!QFileInfo(reports::MinistryFolderFile(reports::kMinistryFileName)).isFile()) {
        ui::information(reports::kMinistryFileMissing);
        return;
    }
    registry().Run(F("sbViewMZ"), this);
}
