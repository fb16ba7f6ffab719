/*
 * Shows the tree of service classes beside the services of the selected class, lets the user pick
 * a service, and with the edit right lets them change both. Selecting a node narrows the service
 * dataset to that class, so the grid, the service panel and the pick read the same current row.
 * Opening a panel sets m_panel and, for an edit, notes the values as read; saving writes through
 * TfmMedUslStore inside a transaction, then reopens both datasets and rebuilds the tree.
 * UpdateActions derives what is enabled from the selection, the right and m_panel, and the
 * handlers that open a panel, save or delete test that state first.
 */
#include "references/TfmMedUsl.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/TFindBoxFM.h"
#include "references/TfmKSGview.h"

#include <QAction>
#include <QItemSelectionModel>

#include <algorithm>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

const QString kCaption = QStringLiteral("Показатели");
// Section and key in the StatIni where Closed writes the selected class key; the constructor reads
// it back to reselect that class.
const QString kSection = QStringLiteral("SERVICES");
const QString kLastNode = QStringLiteral("ID_LAST_NODE");
const QString kIncorrectData = QStringLiteral("Обнаружены некорректные данные в дереве услуг.\r"
                                              "Будет произведено восстановление данных.");

// A blank edit is 0; the decimal separator may be either mark.
double decimal(const QString &text)
{
    const QString t = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    return t.isEmpty() ? 0.0 : t.toDouble();
}

} // namespace

// The widgets are built before any data is touched, because buildTree and classSelected work on
// them. Without a connected Datamod the window still opens, but loads no classes or services.
TfmMedUsl::TfmMedUsl(QWidget *parent)
    : kit::Window(parent)
{
    setObjectName(QStringLiteral("fmMedUsl"));
    setWindowTitle(QStringLiteral("Медицинские услуги"));
    buildUi();
    if (Datamod && Datamod->SQLConnection1.isConnected()) {
        // 0 stands for no remembered class; buildTree then falls back to the first top-level node.
        const int last = Datamod->StatIni().ReadInteger(kSection, kLastNode, 0);
        try {
            m_services = Datamod->dataSet(QStringLiteral("cdsInd"));
            m_classes = Datamod->dataSet(QStringLiteral("cdsUsl"));
            // The service dataset is opened only if it is not open yet, while the classes below
            // are closed and opened again, so the tree starts from freshly read rows.
            if (!m_services->Active())
                m_services->Open();
            // REF_ID leads the index because classSelected sets its range on that field; KOD_ALT
            // then orders the services of one class by code.
            if (!m_services->IndexExists(QStringLiteral("IND_IND1")))
                m_services->AddIndex(QStringLiteral("IND_IND1"), QStringLiteral("REF_ID;KOD_ALT"));
            m_services->SetIndexName(QStringLiteral("IND_IND1"));
            grServices->setDataSet(m_services);
            const auto column = [](const char *field, const QString &title, int width) {
                ui::DataSetGridModel::Column c;
                c.fieldName = QString::fromLatin1(field);
                c.title = title;
                c.width = width;
                return c;
            };
            grServices->gridModel()->setColumns({column("KOD_ALT", QStringLiteral("Код"), 100),
                                                 column("DISPLAY_NAME", QStringLiteral("Название"), 300),
                                                 column("TARIF", QStringLiteral("Тариф"), 50)});
            if (m_classes->Active())
                m_classes->Close();
            m_classes->Open();
            buildTree(last);
        } catch (const std::exception &e) {
            // Both pointers are dropped together even if only the second dataset failed. The other
            // methods test them for null, so the window stays up with editing and picking switched
            // off.
            m_services = m_classes = nullptr;
            ui::error(kit::errorText(QStringLiteral("fmMedUsl Create Error:"), e, {QString(), QStringLiteral("  ")}), kCaption);
        }
    }
    // buildTree already ends in UpdateActions, but the paths with no connection or with an
    // exception may not get that far, and the actions need their state there too.
    UpdateActions();
}

// Creates the actions, the two panes and the entry panels, then wires them. The two save actions
// sit on no toolbar; the panels' save buttons trigger them.
void TfmMedUsl::buildUi()
{
    acNewClass = platform::ui::addWindowAction(this, "acNewClass", QStringLiteral("Новый раздел"));
    acNewLevel = platform::ui::addWindowAction(this, "acNewLevel", QStringLiteral("Новый уровень"));
    acEditClass = platform::ui::addWindowAction(this, "acEditClass", QStringLiteral("Редактировать"));
    acDelClass = platform::ui::addWindowAction(this, "acDelClass", QStringLiteral("Удалить раздел"));
    acSaveClass = platform::ui::addWindowAction(this, "acSaveClass", QStringLiteral("Сохранить"));
    acNewService = platform::ui::addWindowAction(this, "acNewService", QStringLiteral("Новая услуга"));
    acEditService = platform::ui::addWindowAction(this, "acEditService", QStringLiteral("Редактировать"));
    acDelService = platform::ui::addWindowAction(this, "acDelService", QStringLiteral("Удалить"));
    acSaveService = platform::ui::addWindowAction(this, "acSaveService", QStringLiteral("Сохранить"));
    acLoadDbf = platform::ui::addWindowAction(this, "acLoadDbf", QStringLiteral("Загрузка из DBF"));
    acDubl = platform::ui::addWindowAction(this, "acDubl", QStringLiteral("Дубли"));
    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);
    layout->addWidget(splitter);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *tbClasses = new QToolBar(left);
    for (QAction *a : {acNewClass, acNewLevel, acEditClass, acDelClass})
        tbClasses->addAction(a);
    leftLayout->addWidget(tbClasses);
    tvClasses = new NestedSetTree(this, "tvClasses", CurrentUser.ID != 0);
    // The tree asks these callbacks whether a branch may be dropped and then to carry the drop
    // out, so the rules and the database work stay in this class.
    tvClasses->CanDrop = [this](int dragged, int target, bool above) { return CanDrop(dragged, target, above); };
    tvClasses->Drop = [this](int dragged, int target, bool above) { DropClass(dragged, target, above); };
    // Focus moves on to the grid only when it has a row to stand on; for an empty class it stays
    // in the tree.
    tvClasses->LeafEntered = [this] {
        if (hasServices())
            grServices->setFocus();
    };
    leftLayout->addWidget(tvClasses, 1);
    // The panels' buttons are the dialog's; Enter in a panel cancels it.
    const kit::EntryPanel classPanel = kit::entryPanel(left, nullptr, nullptr, nullptr, true);
    pnClass = classPanel.panel;
    edClassName = classPanel.addEdit("edClassName", QStringLiteral("Класс/подкласс"), 150);
    classPanel.finish();
    QPushButton *btnSaveClass = classPanel.save;
    QPushButton *btnCancelClass = classPanel.cancel;
    btnCancelClass->setDefault(true);
    leftLayout->addWidget(pnClass);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *tbServices = new QToolBar(right);
    for (QAction *a : {acNewService, acEditService, acDelService, acLoadDbf, acFind, acDubl})
        tbServices->addAction(a);
    rightLayout->addWidget(tbServices);
    grServices = new ui::DataGrid(right);
    grServices->setObjectName(QStringLiteral("grServices"));
    grServices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grServices->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Enter picks the current service just as a double click does.
    kit::onEnter(grServices, [this] {
        PickService();
        return true;
    });
    rightLayout->addWidget(grServices, 1);
    const kit::EntryPanel servicePanel = kit::entryPanel(right, nullptr, nullptr, nullptr, true);
    pnService = servicePanel.panel;
    edServiceName = servicePanel.addEdit("edServiceName", QStringLiteral("Наименование услуги"), 150);
    edServiceCode = servicePanel.addEdit("edServiceCode", QStringLiteral("Код услуги"), 20);
    edPrice = servicePanel.addEdit("edPrice", QStringLiteral("Стоимость"), 20);
    edUet = servicePanel.addEdit("edUet", QStringLiteral("УЕТ"), 20);
    // Digits and one decimal mark, typed on the Latin layout (the Cyrillic
    // letters on those keys are refused); leaving gives back the noted
    // layout; Enter goes back to the name.
    for (QLineEdit *e : {edPrice, edUet}) {
        // The pattern accepts an empty text, "12", "12.5" and "12,5", but no sign and no second
        // mark; decimal() relies on this when it reads the text back.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*([.,]\\d*)?")), e));
        kit::latinLayoutWhileFocused(e);
        kit::onEnter(e, [this] {
            edServiceName->setFocus();
            return true;
        });
    }
    servicePanel.finish();
    QPushButton *btnSaveService = servicePanel.save;
    QPushButton *btnCancelService = servicePanel.cancel;
    btnCancelService->setDefault(true);
    rightLayout->addWidget(pnService);
    // Hidden panels go with m_panel being None; the open methods and hidePanels change the two
    // together.
    pnClass->hide();
    pnService->hide();
    lbRight = new QLabel(QStringLiteral("Нет права «Справочник услуг» (Изменение): справочник только для просмотра "
                                        "и выбора услуги. Разделы и услуги добавляет, изменяет и загружает из DBF "
                                        "пользователь с этим правом."),
                         this);
    lbRight->setObjectName(QStringLiteral("lbRight"));
    lbRight->setWordWrap(true);
    lbRight->setContentsMargins(6, 2, 6, 4);
    layout->addWidget(lbRight);
    resize(900, 600);

    connect(acNewClass, &QAction::triggered, this, &TfmMedUsl::acNewClassExecute);
    connect(acNewLevel, &QAction::triggered, this, &TfmMedUsl::acNewLevelExecute);
    connect(acEditClass, &QAction::triggered, this, &TfmMedUsl::acEditClassExecute);
    connect(acDelClass, &QAction::triggered, this, &TfmMedUsl::acDelClassExecute);
    connect(acSaveClass, &QAction::triggered, this, &TfmMedUsl::acSaveClassExecute);
    connect(acNewService, &QAction::triggered, this, &TfmMedUsl::acNewServiceExecute);
    connect(acEditService, &QAction::triggered, this, &TfmMedUsl::acEditServiceExecute);
    connect(acDelService, &QAction::triggered, this, &TfmMedUsl::acDelServiceExecute);
    connect(acSaveService, &QAction::triggered, this, &TfmMedUsl::acSaveServiceExecute);
    connect(acLoadDbf, &QAction::triggered, this, &TfmMedUsl::acLoadDbfExecute);
    connect(acDubl, &QAction::triggered, this, &TfmMedUsl::acDublExecute);
    connect(acFind, &QAction::triggered, this, &TfmMedUsl::acFindExecute);
    // The click goes through the action, and triggering a disabled QAction does nothing, so the
    // rules set in UpdateActions hold for the button as well.
    connect(btnSaveClass, &QPushButton::clicked, acSaveClass, &QAction::trigger);
    connect(btnCancelClass, &QPushButton::clicked, this, &TfmMedUsl::acCancelClassExecute);
    connect(btnSaveService, &QPushButton::clicked, acSaveService, &QAction::trigger);
    connect(btnCancelService, &QPushButton::clicked, this, &TfmMedUsl::acCancelServiceExecute);
    // The buttons are not bound to their actions, so each one copies the enabled state whenever
    // its action changes.
    connect(acSaveClass, &QAction::changed, this, [this, btnSaveClass] { btnSaveClass->setEnabled(acSaveClass->isEnabled()); });
    connect(acSaveService, &QAction::changed, this, [this, btnSaveService] { btnSaveService->setEnabled(acSaveService->isEnabled()); });
    // These are the texts a save requires, so each keystroke re-evaluates the save actions. Price
    // and УЕТ are left out because a blank there is valid and counts as 0.
    for (QLineEdit *e : {edClassName, edServiceName, edServiceCode})
        connect(e, &QLineEdit::textChanged, this, &TfmMedUsl::UpdateActions);
    connect(tvClasses, &QTreeWidget::currentItemChanged, this, &TfmMedUsl::classSelected);
    connect(grServices, &QAbstractItemView::doubleClicked, this, &TfmMedUsl::PickService);
}

bool TfmMedUsl::SelectClass(int key)
{
    return tvClasses->Select(key);
}

// Rebuilds the tree from the class rows and selects selectKey, or with 0 the class selected so
// far. That key has to be read before Build replaces the nodes.
void TfmMedUsl::buildTree(int selectKey)
{
    const int remembered = selectKey ? selectKey : SelectedKey();
    {
        // Without the block, the selection changes during the rebuild would run classSelected for
        // passing nodes, moving the service range and overwriting SelectedServiceClassKey.
        const QSignalBlocker block(tvClasses);
        if (m_classes)
            tvClasses->Build(TfmMedUslStore::Rows(*m_classes), true);
        else
            tvClasses->clear();
        // The wanted class may be gone, for example just deleted; the first top-level node is
        // selected instead so that a non-empty tree has a selection.
        if (!SelectClass(remembered) && tvClasses->topLevelItemCount() > 0)
            tvClasses->setCurrentItem(tvClasses->topLevelItem(0));
    }
    // The blocked signals never reached classSelected, so it is called once here for the final
    // selection.
    classSelected();
}

// Reads both datasets again and rebuilds the tree around selectKey. A failure is reported, and the
// tree is still rebuilt from whatever the class dataset then holds.
void TfmMedUsl::reload(int selectKey)
{
    try {
        if (m_services) {
            // The range of the old selection is lifted before the reopening; classSelected sets a
            // new one at the end of buildTree.
            m_services->CancelRange();
            m_services->Close();
            m_services->Open();
            // The index has to be in force before buildTree, since the range set there is on
            // REF_ID, its first field.
            m_services->SetIndexName(QStringLiteral("IND_IND1"));
        }
        if (m_classes) {
            m_classes->Close();
            m_classes->Open();
        }
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    buildTree(selectKey);
}

// Makes the service list follow the tree. It runs on each selection change by the user and once at
// the end of buildTree.
void TfmMedUsl::classSelected()
{
    const int key = SelectedKey();
    if (m_services && m_services->Active()) {
        // Equal start and end values keep only the rows of one class: with key 57, those whose
        // REF_ID is 57. Only the first index field is given, so any KOD_ALT matches.
        m_services->SetRange(QVariantList{key}, QVariantList{key});
        m_services->First();
    }
    // Key 0 means no class is selected; the global then keeps the last real class.
    if (key != 0)
        SelectedServiceClassKey = QString::number(key);
    UpdateActions();
}

bool TfmMedUsl::isRoot(const NestedSetNode *node) const
{
    // Nested set numbering starts at 1, and the node whose left bound is 1 encloses the whole
    // tree. A null node is not the root.
    return node && node->Data.NLeft == 1;
}

// The condition for reading fields of the current service: an open dataset, a selected class and
// at least one row in its range. Test it before calling FieldByName on m_services.
bool TfmMedUsl::hasServices() const
{
    return m_services && m_services->Active() && SelectedKey() != 0 && !m_services->IsEmpty();
}

// The one place that decides what is enabled. Call it after any change of m_panel, the selection
// or the datasets, because the execute methods use the enabled state as their guard.
void TfmMedUsl::UpdateActions()
{
    const NestedSetNode *node = tvClasses->Selected();
    // Editing needs both the user's right and a loaded class dataset; the label below depends on
    // the right alone.
    const bool right = CurrentUser.REF_SERVICES_EDIT && m_classes;
    lbRight->setVisible(!CurrentUser.REF_SERVICES_EDIT);
    const bool noPanel = m_panel == Panel::None;
    const bool classOk = node && right && noPanel;
    const bool root = isRoot(node);
    acNewClass->setEnabled(classOk);
    acNewLevel->setEnabled(classOk);
    acEditClass->setEnabled(classOk && !root);
    // Only a class without subclasses can be deleted, so a branch has to be taken down from its
    // leaves upwards.
    acDelClass->setEnabled(classOk && !root && node->childCount() == 0);
    acLoadDbf->setEnabled(classOk);
    // A name made only of spaces counts as empty. The panel kind is tested as well, so the action
    // stays off while the service panel or no panel is open.
    acSaveClass->setEnabled((m_panel == Panel::NewClass || m_panel == Panel::NewLevel || m_panel == Panel::EditClass) &&
                            !edClassName->text().trimmed().isEmpty());
    acNewService->setEnabled(classOk && !root);
    acEditService->setEnabled(right && noPanel && hasServices());
    acDelService->setEnabled(acEditService->isEnabled());
    acSaveService->setEnabled((m_panel == Panel::NewService || m_panel == Panel::EditService) &&
                              !edServiceName->text().trimmed().isEmpty() && !edServiceCode->text().trimmed().isEmpty());
    acDubl->setEnabled(m_services != nullptr && noPanel);
    acFind->setEnabled(m_services != nullptr && noPanel);
    // Tree and grid are locked while a panel is open. The save methods take the class from the
    // current selection, so it must not move between opening the panel and saving.
    tvClasses->setEnabled(noPanel);
    grServices->setEnabled(noPanel);
}

// Ends any edit without saving and leaves the edits blank, which openServicePanel relies on for a
// new service.
void TfmMedUsl::hidePanels()
{
    // m_panel is reset first because clearing the edits fires textChanged and so UpdateActions,
    // which must already see that no panel is open. The final call covers edits that were blank
    // and sent no signal.
    m_panel = Panel::None;
    pnClass->hide();
    pnService->hide();
    for (QLineEdit *e : {edClassName, edServiceName, edServiceCode, edPrice, edUet})
        e->clear();
    UpdateActions();
}

// Opens the class panel for a new class, a new level or a rename; only a rename starts with the
// existing name.
void TfmMedUsl::openClassPanel(Panel kind)
{
    const NestedSetNode *node = tvClasses->Selected();
    edClassName->setText(kind == Panel::EditClass && node ? node->Data.Name : QString());
    m_panel = kind;
    // m_panel and m_editKey must both be set before readEditedRow, which uses them to decide what
    // to note. For a new class the key is 0.
    m_editKey = kind == Panel::EditClass && node ? node->Data.Key : 0;
    readEditedRow();
    pnClass->show();
    edClassName->setFocus();
    UpdateActions();
}

void TfmMedUsl::acNewClassExecute() { if (acNewClass->isEnabled()) openClassPanel(Panel::NewClass); }
void TfmMedUsl::acNewLevelExecute() { if (acNewLevel->isEnabled()) openClassPanel(Panel::NewLevel); }
void TfmMedUsl::acEditClassExecute() { if (acEditClass->isEnabled()) openClassPanel(Panel::EditClass); }
// A delete opens no panel: it goes straight to saveClass, which asks for confirmation.
void TfmMedUsl::acDelClassExecute() { if (acDelClass->isEnabled()) saveClass(true); }
void TfmMedUsl::acCancelClassExecute() { hidePanels(); }

void TfmMedUsl::acSaveClassExecute()
{
    // Refreshes the state first, so that the test below judges the text and panel as they are now.
    UpdateActions();
    if (acSaveClass->isEnabled())
        saveClass(false);
}

// Carries out the delete, insert or rename that the flag and m_panel call for, then closes the
// panel and reloads. Only a save refused because of an update conflict leaves the panel open.
void TfmMedUsl::saveClass(bool deleting)
{
    NestedSetNode *node = tvClasses->Selected();
    if (!node)
        return;
    if (deleting && ui::askYesNo(QStringLiteral("Вы действительно хотите удалить раздел и все его элементы?"),
                                 ui::kConfirmCaption, ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    TfmMedUslStore store(c);
    const QString name = edClassName->text();
    // The class to select after the reload. It stays the current node for a rename and becomes the
    // new class after an insert or the parent after a delete.
    int select = node->Data.Key;
    try {
        platform::db::TransactionGuard guard(c);
        if (deleting) {
            // The class as the tree shows it: the classes under it, and its
            // services listed beside it.
            QVector<int> below;
            // The class itself is skipped, so that the store gets its key in node->Data and only
            // the keys of its descendants here.
            for (const NestedSetRow &r : NestedSetStore::Branch(TfmMedUslStore::Rows(*m_classes), node->Data.Key))
                if (r.Key != node->Data.Key)
                    below << r.Key;
            const QVector<int> services =
                SelectedKey() == node->Data.Key && m_services ? NestedSetStore::Keys(*m_services, QStringLiteral("ID_INDICES"))
                                                              : QVector<int>{};
            store.DeleteClass(node->Data, below, services);
            // For a top-level node this is 0: buildTree then looks for the class still selected in
            // the old tree, does not find it among the new rows and takes the first top-level
            // node.
            select = node->parent() ? node->Data.Parent : 0;
        } else if (m_panel == Panel::NewLevel || isRoot(node)) {
            // A class "beside" the shown root is one under it.
            select = store.InsertClass(node->Data.Key, name, 0).first;
        } else if (m_panel == Panel::NewClass) {
            // The new class goes right after the selected one. With siblings A, B, C and B
            // selected, C is the reference with mode 1; with C selected there is no next sibling,
            // so the parent is the reference with mode 0, or kServicesRootKey at the top level.
            QTreeWidgetItem *parent = node->parent();
            const int index = parent ? parent->indexOfChild(node) : tvClasses->indexOfTopLevelItem(node);
            QTreeWidgetItem *next = parent ? parent->child(index + 1) : tvClasses->topLevelItem(index + 1);
            select = next ? store.InsertClass(static_cast<NestedSetNode *>(next)->Data.Key, name, 1).first
                          : store.InsertClass(parent ? node->Data.Parent : kServicesRootKey, name, 0).first;
        } else if (m_panel == Panel::EditClass) {
            // The name noted by readEditedRow goes along with the new one, so that the store can
            // tell whether the row has changed since it was read.
            store.RenameClass(m_editKey, name, m_readClassName);
        }
        // Reached only if the store call did not throw; each failure skips the commit.
        guard.commit();
    } catch (const platform::db::Error &e) {
        // A conflict on a save keeps the panel and the typed name: refused() reloads the data and
        // notes the stored name, so the user can save again. The guard's scope has ended by now,
        // so the reload runs after it.
        if (!deleting && e.kind() == platform::db::ErrorKind::UpdateConflict) {
            refused(e.message());
            return;
        }
        // A delete refused: said, and the tree shows what is stored.
        if (e.kind() == platform::db::ErrorKind::UpdateConflict)
            ui::warning(e.message(), kCaption);
        else
            ui::error(kit::errorText(QStringLiteral("RefOperation Error:"), e, {QString(), QStringLiteral("  ")}),
                      kCaption);
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QStringLiteral("RefOperation Error:"), e, {QString(), QStringLiteral("  ")}), kCaption);
    }
    // Runs after success and after the errors reported above. Closing the panel first lets the
    // reload enable tree, grid and actions again.
    hidePanels();
    reload(select);
}

// A new service starts with the blank edits hidePanels left behind; an edit fills them from the
// current row, so it needs hasServices() to hold, which acEditService ensures.
void TfmMedUsl::openServicePanel(Panel kind)
{
    if (kind == Panel::EditService) {
        edServiceName->setText(m_services->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        edServiceCode->setText(m_services->FieldByName(QStringLiteral("KOD_ALT")).AsString());
        edPrice->setText(m_services->FieldByName(QStringLiteral("TARIF")).AsString());
        edUet->setText(m_services->FieldByName(QStringLiteral("UET")).AsString());
    }
    m_panel = kind;
    // The key is stored before readEditedRow, which notes values only if the current row carries
    // this key.
    m_editKey = kind == Panel::EditService ? m_services->FieldByName(QStringLiteral("ID_INDICES")).AsInteger() : 0;
    readEditedRow();
    pnService->show();
    edServiceName->setFocus();
    UpdateActions();
}

void TfmMedUsl::acNewServiceExecute() { if (acNewService->isEnabled()) openServicePanel(Panel::NewService); }
void TfmMedUsl::acEditServiceExecute() { if (acEditService->isEnabled()) openServicePanel(Panel::EditService); }
void TfmMedUsl::acDelServiceExecute() { if (acDelService->isEnabled()) saveService(true); }
void TfmMedUsl::acCancelServiceExecute() { hidePanels(); }

void TfmMedUsl::acSaveServiceExecute()
{
    UpdateActions();
    if (acSaveService->isEnabled())
        saveService(false);
}

// Deletes, inserts or updates one service of the selected class, then reloads and returns to the
// row. As in saveClass, a conflict on a save leaves the panel open with its text.
void TfmMedUsl::saveService(bool deleting)
{
    const int classKey = SelectedKey();
    if (deleting && ui::askYesNo(QStringLiteral("Вы действительно хотите удалить элемент раздела?"), ui::kConfirmCaption,
                                 ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    TfmMedUslStore store(c);
    // 0 when the class has no services, as when its first one is being added.
    const int current = hasServices() ? m_services->FieldByName(QStringLiteral("ID_INDICES")).AsInteger() : 0;
    // The row to return to after the reload: the current one, or the new one after an insert.
    // After a delete the key no longer exists and Locate has nothing to find.
    int keep = current;
    try {
        platform::db::TransactionGuard guard(c);
        if (deleting) {
            // The values shown in the list go to the store with the key, so a delete too can be
            // refused when the stored row has changed.
            const auto value = [this](const char *field) { return m_services->FieldByName(QString::fromLatin1(field)).Value(); };
            store.DeleteService(current, ServiceRead{value("DISPLAY_NAME"), value("KOD_ALT"), value("TARIF"), value("UET")});
        }
        else if (m_panel == Panel::NewService)
            keep = store.InsertService(classKey, edServiceName->text(), edServiceCode->text(), decimal(edPrice->text()),
                                       decimal(edUet->text()));
        else
            store.UpdateService(m_editKey, edServiceName->text(), edServiceCode->text(), decimal(edPrice->text()),
                                decimal(edUet->text()), m_readService);
        guard.commit();
    } catch (const platform::db::Error &e) {
        if (!deleting && e.kind() == platform::db::ErrorKind::UpdateConflict) {
            refused(e.message());
            return;
        }
        if (e.kind() == platform::db::ErrorKind::UpdateConflict)
            ui::warning(e.message(), kCaption);
        else
            ui::error(kit::errorText(QStringLiteral("Ошибка при сохранении услуги:\r"), e, {QString(), QStringLiteral("  ")}));
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QStringLiteral("Ошибка при сохранении услуги:\r"), e, {QString(), QStringLiteral("  ")}));
    }
    hidePanels();
    // The reload selects the same class again, which restores the range that the Locate below
    // searches in.
    reload(classKey);
    // Has to follow the reload, because classSelected puts the cursor on the first row.
    if (keep != 0 && m_services)
        m_services->Locate(QStringLiteral("ID_INDICES"), keep);
}

// Notes the stored values of the row being edited, for the comparison at the next save. It runs
// when a panel opens and again after a refused save.
void TfmMedUsl::readEditedRow()
{
    if (m_panel == Panel::EditClass) {
        const NestedSetNode *node = tvClasses->Selected();
        // After a refused save the class may be gone and another node selected; the key test keeps
        // that node's name from being noted as the edited one's.
        if (node && node->Data.Key == m_editKey)
            m_readClassName = node->Data.Name;
    } else if (m_panel == Panel::EditService && hasServices()
               && m_services->FieldByName(QStringLiteral("ID_INDICES")).AsInteger() == m_editKey) {
        const auto value = [this](const char *field) { return m_services->FieldByName(QString::fromLatin1(field)).Value(); };
        m_readService = ServiceRead{value("DISPLAY_NAME"), value("KOD_ALT"), value("TARIF"), value("UET")};
    }
}

// Handles a save that met a changed row: warns, reloads, finds the row again and notes its current
// values. m_panel, m_editKey and the typed texts stay, so the user can repeat the save.
void TfmMedUsl::refused(const QString &text)
{
    ui::warning(text, kCaption);
    const int classKey = SelectedKey();
    // A rename goes back to the edited class; the other panels go back to the class that was
    // selected.
    reload(m_panel == Panel::EditClass ? m_editKey : classKey);
    // The reload left the cursor on the first service, while readEditedRow reads the current row,
    // so the edited one has to be found first.
    if (m_panel == Panel::EditService && m_services)
        m_services->Locate(QStringLiteral("ID_INDICES"), m_editKey);
    // The next save compares with the row as the book shows it now; a row
    // gone stays gone.
    readEditedRow();
    UpdateActions();
}

// Returns the current service to the caller through Picked and closes the window as accepted. It
// does nothing in an empty class or while a panel is open.
void TfmMedUsl::PickService()
{
    if (!hasServices() || m_panel != Panel::None)
        return;
    Picked = PickedRow{0, m_services->FieldByName(QStringLiteral("KOD_ALT")).AsString(),
                       m_services->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString()};
    accept();
}

void TfmMedUsl::SetMultiSelect(bool on)
{
    grServices->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Returns the selected services in list order, at most 20 of them, or the current row if nothing
// is selected. The result is empty when the class has no services.
QVector<links::PickedService> TfmMedUsl::SelectedServices() const
{
    QVector<links::PickedService> picked;
    if (!hasServices())
        return picked;
    QVector<int> rows;
    if (grServices->selectionModel())
        for (const QModelIndex &index : grServices->selectionModel()->selectedRows())
            rows.append(index.row());
    // The selection model does not promise row order, so the rows are sorted. This also decides
    // which ones the limit keeps: of 25 selected, the 20 nearest the top.
    std::sort(rows.begin(), rows.end());
    // Grid rows count from 0 and RecNo from 1: record 5 is stored as row 4, and SetRecNo(row + 1)
    // below leads back to 5.
    if (rows.isEmpty())
        rows.append(m_services->RecNo() - 1);
    // A clone reads the rows without moving the list's cursor.
    ClientDataSet clone(nullptr);
    clone.CloneCursor(*m_services);
    for (int row : std::as_const(rows)) {
        if (picked.size() == 20)
            break;
        clone.SetRecNo(row + 1);
        picked.append({clone.FieldByName(QStringLiteral("KOD_ALT")).AsString().trimmed(),
                       clone.FieldByName(QStringLiteral("DISPLAY_NAME")).AsString(),
                       clone.FieldByName(QStringLiteral("TARIF")).AsFloat(),
                       clone.FieldByName(QStringLiteral("UET")).AsFloat()});
    }
    return picked;
}

// Looks for duplicate service codes and, after confirmation, has the store delete them. The open
// datasets are not reread here; the final message asks for a restart instead.
void TfmMedUsl::acDublExecute()
{
    if (!acDubl->isEnabled())
        return;
    TfmMedUslStore store(Datamod->SQLConnection1);
    bool found = false;
    try {
        // The wait cursor lives only inside the try block, so it is gone before a message box
        // appears.
        kit::WaitCursor busy;
        found = store.HasDuplicates();
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        return;
    }
    if (!found) {
        ui::information(QStringLiteral("Дубликаты записей не обнаружены"));
        return;
    }
    if (ui::askYesNo(QStringLiteral("Выявлены дубликаты кодов услуг в справочнике. \rУдалить?"), ui::kConfirmCaption,
                     ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    try {
        store.DeleteDuplicates();
        ui::information(QStringLiteral("Запрос на удаление дубликатов выполнен\r"
                                       "Для корректного отображения справочника необходимо перезапустить программу"));
    } catch (const std::exception &) {
        ui::error(QStringLiteral("Неудачное выполнение запроса на удаление дубликатов"));
    }
}

void TfmMedUsl::acFindExecute()
{
    if (!acFind->isEnabled())
        return;
    QString text;
    bool wholeWord = false;
    int subset = 0;
    int direction = 0;
    // The find box hands its text to the viewer through KsgCriterionKind.
    if (ShowFindBox(text, wholeWord, subset, direction, this) != 1)
        return;
    // The reference viewer over the services: a service picked there is
    // the pick.
    ViewerTableName = QStringLiteral("INDUSL");
    // Without a pick the result is empty, and this window stays open with Picked unchanged.
    if (const std::optional<PickedRow> row = ShowReferenceViewer(this)) {
        Picked = *row;
        accept();
    }
}

void TfmMedUsl::acLoadDbfExecute()
{
    if (!acLoadDbf->isEnabled())
        return;
    if (ui::askYesNo(QStringLiteral("Очистить существующий справочник?\r"
                                    "При ответе ДА будут уничтожены все услуги на буквы А и В ")) != ui::MessageButton::Yes)
        return;
    TfmMedUslStore store(Datamod->SQLConnection1);
    try {
        kit::WaitCursor busy;
        store.ClearNomenclature();
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        return;
    }
    const auto path = ui::openFile(acLoadDbf->text(), ProgramFolder(), QStringLiteral("Файлы *.DBF|*.dbf"));
    if (!path)
        return;
    platform::dbf::DbfTable table;
    // The table takes folder and file separately: "D:/ref/usl.dbf" becomes "D:/ref" and "usl.dbf".
    table.setDatabaseName(QFileInfo(*path).absolutePath());
    table.setTableName(QFileInfo(*path).fileName());
    try {
        table.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + kit::messageText(e));
        return;
    }
    TfmMedUslStore::LoadResult result;
    try {
        kit::WaitCursor busy;
        result = store.LoadNomenclature(table, QStringLiteral("Номенклатура услуг МЗ 2018"));
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        return;
    }
    // Rows that could not be loaded come back in the result rather than as an exception: each
    // failed code gets its own message, and the bad dates are joined into one.
    for (const QString &code : result.Failed)
        ui::error(code);
    if (!result.BadDate.isEmpty())
        ui::warning(QStringLiteral("Не загружены записи с неверной датой окончания (DAT_END):\r") +
                    result.BadDate.join(QStringLiteral(", ")));
    ui::information(QStringLiteral("Номенклатура услуг МЗ загружена! ") + QString::number(result.Loaded) +
                    QStringLiteral("\rНеобходимо заново стартовать ВЕРМАЛ"));
}

// Judges the drop on the rows of the class dataset, not on the tree items; without loaded classes
// no drop is allowed.
bool TfmMedUsl::CanDrop(int dragged, int target, bool above) const
{
    return m_classes && TfmMedUslStore::CanDrop(TfmMedUslStore::Rows(*m_classes), dragged, target, above);
}

void TfmMedUsl::DropClass(int dragged, int target, bool above)
{
    // Moving rewrites the nested set, so it needs the edit right.
    if (!CurrentUser.REF_SERVICES_EDIT || !CanDrop(dragged, target, above))
        return;
    TfmMedUslStore store(Datamod->SQLConnection1);
    // MoveBranch gets the confirmation question, the error heading and the text for a damaged
    // tree. The reload, with the moved class selected, follows only when it returns true.
    if (tvClasses->MoveBranch(store, TfmMedUslStore::Rows(*m_classes), dragged, target, above,
                              {QStringLiteral("Вы действительно хотите перенести услугу в выбранное место?"),
                               QStringLiteral("Ошибка при переносе услуг:"), kIncorrectData}))
        reload(dragged);
}

// Saves the selected class for the next opening and undoes what this window set on the service
// dataset.
void TfmMedUsl::Closed()
{
    if (Datamod)
        Datamod->StatIni().WriteInteger(kSection, kLastNode, SelectedKey());
    if (m_services) {
        // The dataset comes from Datamod rather than from this window, so the index and the class
        // range are taken off; otherwise its next user would see the services of one class only.
        m_services->SetIndexName(QString());
        m_services->CancelRange();
    }
}
