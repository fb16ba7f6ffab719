#include "references/TfmMedUsl.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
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
#include "references/TFindBoxFM.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace {

const QString kCaption = QStringLiteral("Показатели");
const QString kSection = QStringLiteral("SERVICES");
const QString kLastNode = QStringLiteral("ID_LAST_NODE");
const QString kIncorrectData = QStringLiteral("Обнаружены некорректные данные в дереве услуг.\r"
                                              "Будет произведено восстановление данных.");

QString kindOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const platform::db::Error *>(&e))
        return db->kindName();
    return QStringLiteral("Exception");
}

QString messageOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const platform::db::Error *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A blank edit is 0; the decimal separator may be either mark.
double decimal(const QString &text)
{
    const QString t = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    return t.isEmpty() ? 0.0 : t.toDouble();
}

class ClassTreeWidget : public QTreeWidget
{
public:
    explicit ClassTreeWidget(TfmMedUsl *owner) : QTreeWidget(owner), m_owner(owner) {}

protected:
    bool target(QDropEvent *event, int *dragged, int *onto, bool *above)
    {
        auto *source = dynamic_cast<TfmMedUsl::Node *>(currentItem());
        auto *item = dynamic_cast<TfmMedUsl::Node *>(itemAt(event->position().toPoint()));
        if (event->source() != this || !source || !item)
            return false;
        const auto pos = dropIndicatorPosition();
        if (pos != QAbstractItemView::AboveItem && pos != QAbstractItemView::OnItem)
            return false;
        *dragged = source->Data.Key;
        *onto = item->Data.Key;
        *above = pos == QAbstractItemView::AboveItem;
        return m_owner->CanDrop(*dragged, *onto, *above);
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        QTreeWidget::dragMoveEvent(event);
        int d = 0, t = 0;
        bool above = false;
        if (target(event, &d, &t, &above))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        int d = 0, t = 0;
        bool above = false;
        const bool ok = target(event, &d, &t, &above);
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (ok)
            m_owner->DropClass(d, t, above);
    }

private:
    TfmMedUsl *m_owner;
};

} // namespace

TfmMedUsl::TfmMedUsl(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMedUsl"));
    setWindowTitle(QStringLiteral("Медицинские услуги"));
    ViewerSelectedCode.clear();
    ViewerSelectedName.clear();
    buildUi();
    tvClasses->setDragEnabled(CurrentUser.ID != 0);
    tvClasses->setAcceptDrops(CurrentUser.ID != 0);
    if (Datamod && Datamod->SQLConnection1.isConnected()) {
        const int last = Datamod->StatIni().ReadInteger(kSection, kLastNode, 0);
        try {
            m_services = Datamod->dataSet(QStringLiteral("cdsInd"));
            m_classes = Datamod->dataSet(QStringLiteral("cdsUsl"));
            if (!m_services->Active())
                m_services->Open();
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
            m_services = m_classes = nullptr;
            ui::error(QStringLiteral("fmMedUsl Create Error:") + kindOf(e) + QStringLiteral("  ") + messageOf(e), kCaption);
        }
    }
    UpdateActions();
}

void TfmMedUsl::buildUi()
{
    acNewClass = platform::ui::addWindowAction(this, "acNewClass", QStringLiteral("Новый раздел"));
    acNewLevel = platform::ui::addWindowAction(this, "acNewLevel", QStringLiteral("Новый уровень"));
    acEditClass = platform::ui::addWindowAction(this, "acEditClass", QStringLiteral("Редактировать"));
    acDelClass = platform::ui::addWindowAction(this, "acDelClass", QStringLiteral("Удалить раздел"));
    acSaveClass = platform::ui::addWindowAction(this, "acSaveClass", QStringLiteral("Сохранить"));
    acNewService = platform::ui::addWindowAction(this, "acNewService", QStringLiteral("Новый дигноз"));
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
    tvClasses = new ClassTreeWidget(this);
    tvClasses->setObjectName(QStringLiteral("tvClasses"));
    tvClasses->setHeaderHidden(true);
    tvClasses->setDragDropMode(QAbstractItemView::InternalMove);
    tvClasses->installEventFilter(this);
    leftLayout->addWidget(tvClasses, 1);
    pnClass = new QWidget(left);
    auto *classForm = new QFormLayout(pnClass);
    edClassName = new QLineEdit(pnClass);
    edClassName->setObjectName(QStringLiteral("edClassName"));
    edClassName->setMaxLength(150);
    classForm->addRow(QStringLiteral("Класс/подкласс"), edClassName);
    auto *classButtons = new QHBoxLayout;
    auto *btnSaveClass = new QPushButton(QStringLiteral("Сохранить"), pnClass);
    auto *btnCancelClass = new QPushButton(QStringLiteral("Отменить"), pnClass);
    btnCancelClass->setDefault(true);
    classButtons->addWidget(btnSaveClass);
    classButtons->addWidget(btnCancelClass);
    classForm->addRow(classButtons);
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
    grServices->installEventFilter(this);
    rightLayout->addWidget(grServices, 1);
    pnService = new QWidget(right);
    auto *serviceForm = new QFormLayout(pnService);
    const auto edit = [this](const char *name, int length) {
        auto *e = new QLineEdit(pnService);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(length);
        return e;
    };
    edServiceName = edit("edServiceName", 150);
    edServiceCode = edit("edServiceCode", 20);
    edPrice = edit("edPrice", 20);
    edUet = edit("edUet", 20);
    // Digits and one decimal mark; the Cyrillic letters on those keys are refused.
    for (QLineEdit *e : {edPrice, edUet}) {
        e->installEventFilter(this);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*([.,]\\d*)?")), e));
    }
    serviceForm->addRow(QStringLiteral("Наименование услуги"), edServiceName);
    serviceForm->addRow(QStringLiteral("Код услуги"), edServiceCode);
    serviceForm->addRow(QStringLiteral("Стоимость"), edPrice);
    serviceForm->addRow(QStringLiteral("УЕТ"), edUet);
    auto *serviceButtons = new QHBoxLayout;
    auto *btnSaveService = new QPushButton(QStringLiteral("Сохранить"), pnService);
    auto *btnCancelService = new QPushButton(QStringLiteral("Отменить"), pnService);
    btnCancelService->setDefault(true);
    serviceButtons->addWidget(btnSaveService);
    serviceButtons->addWidget(btnCancelService);
    serviceForm->addRow(serviceButtons);
    rightLayout->addWidget(pnService);
    pnClass->hide();
    pnService->hide();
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
    connect(btnSaveClass, &QPushButton::clicked, acSaveClass, &QAction::trigger);
    connect(btnCancelClass, &QPushButton::clicked, this, &TfmMedUsl::acCancelClassExecute);
    connect(btnSaveService, &QPushButton::clicked, acSaveService, &QAction::trigger);
    connect(btnCancelService, &QPushButton::clicked, this, &TfmMedUsl::acCancelServiceExecute);
    connect(acSaveClass, &QAction::changed, this, [this, btnSaveClass] { btnSaveClass->setEnabled(acSaveClass->isEnabled()); });
    connect(acSaveService, &QAction::changed, this, [this, btnSaveService] { btnSaveService->setEnabled(acSaveService->isEnabled()); });
    for (QLineEdit *e : {edClassName, edServiceName, edServiceCode})
        connect(e, &QLineEdit::textChanged, this, &TfmMedUsl::UpdateActions);
    connect(tvClasses, &QTreeWidget::currentItemChanged, this, &TfmMedUsl::classSelected);
    connect(tvClasses, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *i) { tvClasses->setCurrentItem(i); });
    connect(tvClasses, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *i) { tvClasses->setCurrentItem(i); });
    connect(grServices, &QAbstractItemView::doubleClicked, this, &TfmMedUsl::PickService);
}

TfmMedUsl::Node *TfmMedUsl::selectedNode() const
{
    return static_cast<Node *>(tvClasses->currentItem());
}

int TfmMedUsl::SelectedKey() const
{
    const Node *n = selectedNode();
    return n ? n->Data.Key : 0;
}

bool TfmMedUsl::SelectClass(int key)
{
    for (QTreeWidgetItemIterator it(tvClasses); *it; ++it) {
        auto *node = static_cast<Node *>(*it);
        if (node->Data.Key == key) {
            for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
                p->setExpanded(true);
            tvClasses->setCurrentItem(node);
            return true;
        }
    }
    return false;
}

void TfmMedUsl::buildTree(int selectKey)
{
    const int remembered = selectKey ? selectKey : SelectedKey();
    {
        const QSignalBlocker block(tvClasses);
        tvClasses->clear();
        QVector<Node *> path;
        if (m_classes)
            for (const MedUslClassRow &r : TfmMedUslStore::Rows(*m_classes)) {
                if (r.Level < 1)
                    continue;
                auto *node = new Node(TNodeData(r.Name, r.NLeft, r.Parent, r.Key));
                if (r.Level == 1) {
                    tvClasses->addTopLevelItem(node);
                    path = {node};
                } else if (path.size() >= r.Level - 1) {
                    path.at(r.Level - 2)->addChild(node);
                    path.resize(r.Level - 1);
                    path << node;
                } else {
                    delete node;
                }
            }
        // A book without a class shows its root, so the first class can be
        // added under it; once there is one the root stays out of sight.
        if (m_classes && tvClasses->topLevelItemCount() == 0)
            for (const MedUslClassRow &r : TfmMedUslStore::Rows(*m_classes))
                if (r.Level == 0) {
                    auto *root = new Node(TNodeData(r.Name, r.NLeft, 0, r.Key));
                    root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
                    tvClasses->addTopLevelItem(root);
                    break;
                }
        if (!SelectClass(remembered) && tvClasses->topLevelItemCount() > 0)
            tvClasses->setCurrentItem(tvClasses->topLevelItem(0));
    }
    classSelected();
}

void TfmMedUsl::reload(int selectKey)
{
    try {
        if (m_services) {
            m_services->CancelRange();
            m_services->Close();
            m_services->Open();
            m_services->SetIndexName(QStringLiteral("IND_IND1"));
        }
        if (m_classes) {
            m_classes->Close();
            m_classes->Open();
        }
    } catch (const std::exception &e) {
        ui::error(kindOf(e) + QStringLiteral("\r") + messageOf(e));
    }
    buildTree(selectKey);
}

void TfmMedUsl::classSelected()
{
    const int key = SelectedKey();
    if (m_services && m_services->Active()) {
        m_services->SetRange(QVariantList{key}, QVariantList{key});
        m_services->First();
    }
    if (key != 0)
        SelectedServiceClassKey = QString::number(key);
    UpdateActions();
}

bool TfmMedUsl::isRoot(const Node *node) const
{
    return node && node->Data.NLeft == 1;
}

TfmMedUsl::Node *TfmMedUsl::findNode(int key) const
{
    for (QTreeWidgetItemIterator it(tvClasses); *it; ++it)
        if (static_cast<Node *>(*it)->Data.Key == key)
            return static_cast<Node *>(*it);
    return nullptr;
}

bool TfmMedUsl::hasServices() const
{
    return m_services && m_services->Active() && SelectedKey() != 0 && !m_services->IsEmpty();
}

void TfmMedUsl::UpdateActions()
{
    const Node *node = selectedNode();
    const bool right = CurrentUser.REF_SERVICES_EDIT && m_classes;
    const bool noPanel = m_panel == Panel::None;
    const bool classOk = node && right && noPanel;
    const bool root = isRoot(node);
    acNewClass->setEnabled(classOk);
    acNewLevel->setEnabled(classOk);
    acEditClass->setEnabled(classOk && !root);
    acDelClass->setEnabled(classOk && !root && node->childCount() == 0);
    acLoadDbf->setEnabled(classOk);
    acSaveClass->setEnabled((m_panel == Panel::NewClass || m_panel == Panel::NewLevel || m_panel == Panel::EditClass) &&
                            !edClassName->text().trimmed().isEmpty());
    acNewService->setEnabled(classOk && !root);
    acEditService->setEnabled(right && noPanel && hasServices());
    acDelService->setEnabled(acEditService->isEnabled());
    acSaveService->setEnabled((m_panel == Panel::NewService || m_panel == Panel::EditService) &&
                              !edServiceName->text().trimmed().isEmpty() && !edServiceCode->text().trimmed().isEmpty());
    acDubl->setEnabled(m_services != nullptr && noPanel);
    acFind->setEnabled(m_services != nullptr && noPanel && registry().Link(links::ServiceViewer) != nullptr);
    tvClasses->setEnabled(noPanel);
    grServices->setEnabled(noPanel);
}

void TfmMedUsl::hidePanels()
{
    m_panel = Panel::None;
    pnClass->hide();
    pnService->hide();
    for (QLineEdit *e : {edClassName, edServiceName, edServiceCode, edPrice, edUet})
        e->clear();
    UpdateActions();
}

void TfmMedUsl::openClassPanel(Panel kind)
{
    const Node *node = selectedNode();
    edClassName->setText(kind == Panel::EditClass && node ? node->Data.Name : QString());
    m_panel = kind;
    pnClass->show();
    edClassName->setFocus();
    UpdateActions();
}

void TfmMedUsl::acNewClassExecute() { if (acNewClass->isEnabled()) openClassPanel(Panel::NewClass); }
void TfmMedUsl::acNewLevelExecute() { if (acNewLevel->isEnabled()) openClassPanel(Panel::NewLevel); }
void TfmMedUsl::acEditClassExecute() { if (acEditClass->isEnabled()) openClassPanel(Panel::EditClass); }
void TfmMedUsl::acDelClassExecute() { if (acDelClass->isEnabled()) saveClass(true); }
void TfmMedUsl::acCancelClassExecute() { hidePanels(); }

void TfmMedUsl::acSaveClassExecute()
{
    UpdateActions();
    if (acSaveClass->isEnabled())
        saveClass(false);
}

void TfmMedUsl::saveClass(bool deleting)
{
    Node *node = selectedNode();
    if (!node)
        return;
    if (deleting && ui::askYesNo(QStringLiteral("Вы действительно хотите удалить раздел и все его элементы?"),
                                 ui::kConfirmCaption, ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    TfmMedUslStore store(c);
    const QString name = edClassName->text();
    int select = node->Data.Key;
    try {
        platform::db::TransactionGuard guard(c);
        if (deleting) {
            store.DeleteClass(node->Data.Key);
            select = node->parent() ? node->Data.Parent : 0;
        } else if (m_panel == Panel::NewLevel || isRoot(node)) {
            // A class "beside" the shown root is one under it.
            select = store.InsertClass(node->Data.Key, name, 0).first;
        } else if (m_panel == Panel::NewClass) {
            QTreeWidgetItem *parent = node->parent();
            const int index = parent ? parent->indexOfChild(node) : tvClasses->indexOfTopLevelItem(node);
            QTreeWidgetItem *next = parent ? parent->child(index + 1) : tvClasses->topLevelItem(index + 1);
            select = next ? store.InsertClass(static_cast<Node *>(next)->Data.Key, name, 1).first
                          : store.InsertClass(parent ? node->Data.Parent : kServicesRootKey, name, 0).first;
        } else if (m_panel == Panel::EditClass) {
            store.RenameClass(node->Data.Key, name);
        }
        guard.commit();
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("RefOperation Error:") + kindOf(e) + QStringLiteral("  ") + messageOf(e), kCaption);
    }
    hidePanels();
    reload(select);
}

void TfmMedUsl::openServicePanel(Panel kind)
{
    if (kind == Panel::EditService) {
        edServiceName->setText(m_services->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        edServiceCode->setText(m_services->FieldByName(QStringLiteral("KOD_ALT")).AsString());
        edPrice->setText(m_services->FieldByName(QStringLiteral("TARIF")).AsString());
        edUet->setText(m_services->FieldByName(QStringLiteral("UET")).AsString());
    }
    m_panel = kind;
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

void TfmMedUsl::saveService(bool deleting)
{
    const int classKey = SelectedKey();
    if (deleting && ui::askYesNo(QStringLiteral("Вы действительно хотите удалить элемент раздела?"), ui::kConfirmCaption,
                                 ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    TfmMedUslStore store(c);
    const int current = hasServices() ? m_services->FieldByName(QStringLiteral("ID_INDICES")).AsInteger() : 0;
    int keep = current;
    try {
        platform::db::TransactionGuard guard(c);
        if (deleting)
            store.DeleteService(current);
        else if (m_panel == Panel::NewService)
            keep = store.InsertService(classKey, edServiceName->text(), edServiceCode->text(), decimal(edPrice->text()),
                                       decimal(edUet->text()));
        else
            store.UpdateService(current, edServiceName->text(), edServiceCode->text(), decimal(edPrice->text()),
                                decimal(edUet->text()));
        guard.commit();
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Ошибка при сохранении услуги:\r") + kindOf(e) + QStringLiteral("  ") + messageOf(e));
    }
    hidePanels();
    reload(classKey);
    if (keep != 0 && m_services)
        m_services->Locate(QStringLiteral("ID_INDICES"), keep);
}

void TfmMedUsl::PickService()
{
    if (!hasServices() || m_panel != Panel::None)
        return;
    ViewerSelectedCode = m_services->FieldByName(QStringLiteral("KOD_ALT")).AsString();
    ViewerSelectedName = m_services->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    accept();
}

void TfmMedUsl::acDublExecute()
{
    if (!acDubl->isEnabled())
        return;
    TfmMedUslStore store(Datamod->SQLConnection1);
    bool found = false;
    try {
        BusyCursor busy;
        found = store.HasDuplicates();
    } catch (const std::exception &e) {
        ui::error(kindOf(e) + QStringLiteral("\r") + messageOf(e));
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
    ViewerTableName = QStringLiteral("INDUSL");
    // The reference viewer over the services ("INDUSL"), a later window:
    // true when a service was picked there (ViewerSelectedCode/Name filled).
    const auto viewer = registry().Link(links::ServiceViewer);
    if (viewer && viewer(this))
        accept();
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
        BusyCursor busy;
        store.ClearNomenclature();
    } catch (const std::exception &e) {
        ui::error(kindOf(e) + QStringLiteral("\r") + messageOf(e));
        return;
    }
    const auto path = ui::openFile(acLoadDbf->text(), ProgramFolder(), QStringLiteral("Файлы *.DBF|*.dbf"));
    if (!path)
        return;
    platform::dbf::DbfTable table;
    table.setDatabaseName(QFileInfo(*path).absolutePath());
    table.setTableName(QFileInfo(*path).fileName());
    try {
        table.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + messageOf(e));
        return;
    }
    TfmMedUslStore::LoadResult result;
    try {
        BusyCursor busy;
        result = store.LoadNomenclature(table, QStringLiteral("Номенклатура услуг МЗ 2018"));
    } catch (const std::exception &e) {
        ui::error(kindOf(e) + QStringLiteral("\r") + messageOf(e));
        return;
    }
    for (const QString &code : result.Failed)
        ui::error(code);
    if (!result.BadDate.isEmpty())
        ui::warning(QStringLiteral("Не загружены записи с неверной датой окончания (DAT_END):\r") +
                    result.BadDate.join(QStringLiteral(", ")));
    ui::information(QStringLiteral("Номенклатура услуг МЗ загружена! ") + QString::number(result.Loaded) +
                    QStringLiteral("\rНеобходимо заново стартовать ВЕРМАЛ"));
}

bool TfmMedUsl::CanDrop(int dragged, int target, bool above) const
{
    return m_classes && TfmMedUslStore::CanDrop(TfmMedUslStore::Rows(*m_classes), dragged, target, above);
}

void TfmMedUsl::DropClass(int dragged, int target, bool above)
{
    // Moving rewrites the nested set, so it needs the edit right.
    if (!CurrentUser.REF_SERVICES_EDIT || !CanDrop(dragged, target, above))
        return;
    ui::Message m;
    m.caption = ui::kConfirmCaption;
    m.text = QStringLiteral("Вы действительно хотите перенести услугу в выбранное место?");
    m.icon = ui::MessageIcon::Question;
    m.buttons = ui::MessageButton::Ok | ui::MessageButton::Cancel;
    m.defaultButton = ui::MessageButton::Cancel;
    if (ui::messages().show(m) != ui::MessageButton::Ok)
        return;
    const QVector<MedUslClassRow> rows = TfmMedUslStore::Rows(*m_classes);
    const QVector<MedUslClassRow> branch = TfmMedUslStore::Branch(rows, dragged);
    if (branch.isEmpty()) {
        ui::error(QStringLiteral("Drag/Drop: Dragged/Dropped MedService not found in ClientDataset"));
        reload(dragged);
        return;
    }
    // The classes the user sees move: the dragged one and all below it.
    QVector<int> treeKeys;
    const std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        treeKeys << static_cast<Node *>(item)->Data.Key;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    if (Node *node = findNode(dragged))
        walk(node);
    if (!TfmMedUslStore::BranchIsWhole(branch, treeKeys)) {
        ui::error(kIncorrectData);
        reload(dragged);
        return;
    }
    {
        BusyCursor busy;
        try {
            TfmMedUslStore(Datamod->SQLConnection1).MoveBranch(rows, dragged, target, above);
        } catch (const std::exception &e) {
            ui::error(QStringLiteral("Ошибка при переносе услуг: ") + kindOf(e) + QStringLiteral("\r") + messageOf(e));
        }
    }
    reload(dragged);
}

bool TfmMedUsl::eventFilter(QObject *watched, QEvent *event)
{
    // Numbers are typed on the Latin layout; leaving gives back the noted one.
    if (watched == edPrice || watched == edUet) {
        if (event->type() == QEvent::FocusIn) {
            m_notedLayout = RequestedKeyboardLayout();
            if (m_notedLayout != kLatinLayout)
                SwitchKeyboardLayout(409);
        } else if (event->type() == QEvent::FocusOut) {
            SwitchKeyboardLayout(m_notedLayout == kLatinLayout ? 409 : 419);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                edServiceName->setFocus();
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == grServices) {
                PickService();
                return true;
            }
            if (watched == tvClasses) {
                Node *node = selectedNode();
                if (node && node->childCount() > 0) {
                    if (!node->isExpanded())
                        node->setExpanded(true);
                } else if (hasServices()) {
                    grServices->setFocus();
                }
                return true;
            }
        }
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (watched == tvClasses && !keyEvent->text().isEmpty() && keyEvent->text().at(0).isPrint() &&
            keyEvent->modifiers() == Qt::NoModifier) {
            incrementalSearch(keyEvent->text());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Typing finds a class by the start of its name; a pause of 2 s starts over.
void TfmMedUsl::incrementalSearch(const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_typedAt > 2000)
        m_typed.clear();
    m_typedAt = now;
    m_typed += text;
    for (QTreeWidgetItemIterator it(tvClasses); *it; ++it)
        if (static_cast<Node *>(*it)->Data.Name.startsWith(m_typed, Qt::CaseInsensitive)) {
            tvClasses->setCurrentItem(*it);
            return;
        }
}

void TfmMedUsl::done(int result)
{
    if (Datamod)
        Datamod->StatIni().WriteInteger(kSection, kLastNode, SelectedKey());
    if (m_services) {
        m_services->SetIndexName(QString());
        m_services->CancelRange();
    }
    QDialog::done(result);
}
