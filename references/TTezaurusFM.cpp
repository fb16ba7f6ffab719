#include "references/TTezaurusFM.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "references/ThesaurusPackage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace {

const QString kTezaurusCaption = QStringLiteral("Тезаурус");
const QString kIncorrectData = QStringLiteral("Обнаружены некорректные данные в дереве разделов тезауруса.\r"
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

QString appTitle()
{
    return QApplication::applicationDisplayName();
}

bool okCancel(const QString &text, ui::MessageButton defaultButton)
{
    ui::Message m;
    m.caption = ui::kConfirmCaption;
    m.text = text;
    m.icon = ui::MessageIcon::Question;
    m.buttons = ui::MessageButton::Ok | ui::MessageButton::Cancel;
    m.defaultButton = defaultButton;
    return ui::messages().show(m) == ui::MessageButton::Ok;
}

struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The tree with the drop rules of the thesaurus: above a section or on it.
class TezaurusTreeWidget : public QTreeWidget
{
public:
    explicit TezaurusTreeWidget(TTezaurusFM *owner) : QTreeWidget(owner), m_owner(owner) {}

protected:
    bool target(QDropEvent *event, int *dragged, int *onto, bool *above)
    {
        auto *source = dynamic_cast<TezaurusNode *>(currentItem());
        auto *item = dynamic_cast<TezaurusNode *>(itemAt(event->position().toPoint()));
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
        int dragged = 0, onto = 0;
        bool above = false;
        if (target(event, &dragged, &onto, &above))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        int dragged = 0, onto = 0;
        bool above = false;
        const bool ok = target(event, &dragged, &onto, &above);
        // The tree is rebuilt from the database; the view moves nothing itself.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (ok)
            m_owner->DropSection(dragged, onto, above);
    }

private:
    TTezaurusFM *m_owner;
};

} // namespace

QString TezaurusTypeText(int type)
{
    switch (type) {
    case 0: return QStringLiteral("Нет вариантов значений");
    case 1: return QStringLiteral("Значение");
    case 2: return QStringLiteral("Выбор \"один из многих\"");
    case 3: return QStringLiteral("Выбор нескольких значений");
    default: return QString();
    }
}

TTezaurusFM::TTezaurusFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TezaurusFM"));
    setWindowTitle(QStringLiteral("Тезаурус медицинских терминов"));
    buildUi();
    tvTezaurus->setDragEnabled(CurrentUser.ID != 0);
    tvTezaurus->setAcceptDrops(CurrentUser.ID != 0);
    openData();
    if (LastThesaurusSectionCode > 0) {
        for (QTreeWidgetItemIterator it(tvTezaurus); *it; ++it) {
            auto *node = static_cast<TezaurusNode *>(*it);
            if (node->Data.Code == LastThesaurusSectionCode) {
                SelectSection(node->Data.Key);
                tvTezaurus->scrollToItem(node);
                break;
            }
        }
    }
    UpdateActions();
}

TTezaurusFM::~TTezaurusFM() = default;

void TTezaurusFM::buildUi()
{
    acNewSection = platform::ui::addWindowAction(this, "acNewSection", QStringLiteral("Новый раздел"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acNewLevel = platform::ui::addWindowAction(this, "acNewLevel", QStringLiteral("Новый уровень"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    acEditSection = platform::ui::addWindowAction(this, "acEditSection", QStringLiteral("Редактировать"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDelSection = platform::ui::addWindowAction(this, "acDelSection", QStringLiteral("Удалить раздел"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acCopy = platform::ui::addWindowAction(this, "acCopy", QStringLiteral("Копировать"));
    acExport = platform::ui::addWindowAction(this, "acExport", QStringLiteral("Экспорт"));
    acExportSection = new QAction(QStringLiteral("Выбранный раздел"), this);
    acExportSection->setObjectName(QStringLiteral("acExportSection"));
    acExportAll = new QAction(QStringLiteral("Весь тезаурус"), this);
    acExportAll->setObjectName(QStringLiteral("acExportAll"));
    acImport = platform::ui::addWindowAction(this, "acImport", QStringLiteral("Импорт"));
    acNewValue = platform::ui::addWindowAction(this, "acNewValue", QStringLiteral("Новый дигноз"));
    acEditValue = platform::ui::addWindowAction(this, "acEditValue", QStringLiteral("Редактировать"));
    acDelValue = platform::ui::addWindowAction(this, "acDelValue", QStringLiteral("Удалить"));
    acSaveSection = platform::ui::addWindowAction(this, "acSaveSection", QStringLiteral("Сохранить"));
    acSaveValue = platform::ui::addWindowAction(this, "acSaveValue", QStringLiteral("Сохранить"));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"));

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);
    layout->addWidget(splitter, 1);

    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *tbSections = new QToolBar(left);
    tbSections->addAction(acNewSection);
    tbSections->addAction(acNewLevel);
    tbSections->addAction(acEditSection);
    tbSections->addAction(acDelSection);
    tbSections->addSeparator();
    tbSections->addAction(acCopy);
    btnExport = new QToolButton(tbSections);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefaultAction(acExport);
    btnExport->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btnExport);
    menu->addAction(QStringLiteral("Экспортировать:"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(acExportSection);
    menu->addAction(acExportAll);
    btnExport->setMenu(menu);
    tbSections->addWidget(btnExport);
    tbSections->addAction(acImport);
    leftLayout->addWidget(tbSections);
    tvTezaurus = new TezaurusTreeWidget(this);
    tvTezaurus->setObjectName(QStringLiteral("tvTezaurus"));
    tvTezaurus->setHeaderHidden(true);
    tvTezaurus->setDragDropMode(QAbstractItemView::InternalMove);
    tvTezaurus->setDropIndicatorShown(true);
    tvTezaurus->installEventFilter(this);
    leftLayout->addWidget(tvTezaurus, 1);

    pnSection = new QWidget(left);
    pnSection->setObjectName(QStringLiteral("pnSection"));
    auto *sectionForm = new QFormLayout(pnSection);
    edSectionName = new QLineEdit(pnSection);
    edSectionName->setObjectName(QStringLiteral("edSectionName"));
    edSectionName->setMaxLength(150);
    sectionForm->addRow(QStringLiteral("Раздел/подраздел"), edSectionName);
    edSectionCode = new QLineEdit(pnSection);
    edSectionCode->setObjectName(QStringLiteral("edSectionCode"));
    edSectionCode->setMaxLength(4);
    edSectionCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    sectionForm->addRow(QStringLiteral("Код"), edSectionCode);
    cbSectionType = new QComboBox(pnSection);
    cbSectionType->setObjectName(QStringLiteral("cbSectionType"));
    for (int t = 0; t < 4; ++t)
        cbSectionType->addItem(TezaurusTypeText(t));
    sectionForm->addRow(QStringLiteral("Тип данных"), cbSectionType);
    auto *sectionButtons = new QHBoxLayout;
    auto *btnSaveSection = new QPushButton(QStringLiteral("Сохранить"), pnSection);
    auto *btnCancelSection = new QPushButton(QStringLiteral("Отменить"), pnSection);
    sectionButtons->addWidget(btnSaveSection);
    sectionButtons->addWidget(btnCancelSection);
    sectionForm->addRow(sectionButtons);
    leftLayout->addWidget(pnSection);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *tbValues = new QToolBar(right);
    tbValues->addAction(acNewValue);
    tbValues->addAction(acEditValue);
    tbValues->addAction(acDelValue);
    rightLayout->addWidget(tbValues);
    grValues = new ui::DataGrid(right);
    grValues->setObjectName(QStringLiteral("grValues"));
    grValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rightLayout->addWidget(grValues, 1);
    pnValue = new QWidget(right);
    pnValue->setObjectName(QStringLiteral("pnValue"));
    auto *valueForm = new QFormLayout(pnValue);
    edValueText = new QLineEdit(pnValue);
    edValueText->setObjectName(QStringLiteral("edValueText"));
    edValueText->setMaxLength(200);
    valueForm->addRow(QStringLiteral("Название"), edValueText);
    edValueNumber = new QLineEdit(pnValue);
    edValueNumber->setObjectName(QStringLiteral("edValueNumber"));
    edValueNumber->setMaxLength(4);
    edValueNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    valueForm->addRow(QStringLiteral("№ п/п"), edValueNumber);
    auto *valueButtons = new QHBoxLayout;
    auto *btnSaveValue = new QPushButton(QStringLiteral("Сохранить"), pnValue);
    auto *btnCancelValue = new QPushButton(QStringLiteral("Отменить"), pnValue);
    valueButtons->addWidget(btnSaveValue);
    valueButtons->addWidget(btnCancelValue);
    valueForm->addRow(valueButtons);
    rightLayout->addWidget(pnValue);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnExit = new QPushButton(QStringLiteral("Выход"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    bottom->addWidget(btnExit);
    layout->addLayout(bottom);
    pnSection->hide();
    pnValue->hide();
    resize(820, 600);

    connect(acNewSection, &QAction::triggered, this, &TTezaurusFM::acNewSectionExecute);
    connect(acNewLevel, &QAction::triggered, this, &TTezaurusFM::acNewLevelExecute);
    connect(acEditSection, &QAction::triggered, this, &TTezaurusFM::acEditSectionExecute);
    connect(acDelSection, &QAction::triggered, this, &TTezaurusFM::acDelSectionExecute);
    connect(acCopy, &QAction::triggered, this, &TTezaurusFM::acCopyExecute);
    connect(acExportSection, &QAction::triggered, this, &TTezaurusFM::acExportSectionExecute);
    connect(acExportAll, &QAction::triggered, this, &TTezaurusFM::acExportAllExecute);
    connect(acImport, &QAction::triggered, this, &TTezaurusFM::acImportExecute);
    connect(acNewValue, &QAction::triggered, this, &TTezaurusFM::acNewValueExecute);
    connect(acEditValue, &QAction::triggered, this, &TTezaurusFM::acEditValueExecute);
    connect(acDelValue, &QAction::triggered, this, &TTezaurusFM::acDelValueExecute);
    connect(acSaveSection, &QAction::triggered, this, &TTezaurusFM::acSaveSectionExecute);
    connect(acSaveValue, &QAction::triggered, this, &TTezaurusFM::acSaveValueExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    connect(btnSaveSection, &QPushButton::clicked, acSaveSection, &QAction::trigger);
    connect(btnCancelSection, &QPushButton::clicked, this, &TTezaurusFM::acCancelSectionExecute);
    connect(btnSaveValue, &QPushButton::clicked, acSaveValue, &QAction::trigger);
    connect(btnCancelValue, &QPushButton::clicked, this, &TTezaurusFM::acCancelValueExecute);
    connect(btnExit, &QPushButton::clicked, acExit, &QAction::trigger);
    connect(acSaveSection, &QAction::changed, this, [this, btnSaveSection] { btnSaveSection->setEnabled(acSaveSection->isEnabled()); });
    connect(acSaveValue, &QAction::changed, this, [this, btnSaveValue] { btnSaveValue->setEnabled(acSaveValue->isEnabled()); });
    connect(acExit, &QAction::changed, this, [this] { btnExit->setEnabled(acExit->isEnabled()); });
    for (QLineEdit *e : {edSectionName, edSectionCode, edValueText, edValueNumber})
        connect(e, &QLineEdit::textChanged, this, &TTezaurusFM::UpdateActions);
    connect(tvTezaurus, &QTreeWidget::currentItemChanged, this, &TTezaurusFM::sectionSelected);
    connect(tvTezaurus, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { tvTezaurus->setCurrentItem(item); });
    connect(tvTezaurus, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { tvTezaurus->setCurrentItem(item); });
}

void TTezaurusFM::openData()
{
    if (!Datamod || !Datamod->SQLConnection1.isConnected())
        return;
    try {
        m_values = Datamod->dataSet(QStringLiteral("FcdsTezaurusData"));
        m_tree = Datamod->dataSet(QStringLiteral("FcdsTezaurusTree"));
        if (!m_values || !m_tree)
            throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("thesaurus datasets missing"));
        if (!m_values->Active())
            m_values->Open();
        if (!m_values->IndexExists(QStringLiteral("TEZ_DATA_IND")))
            m_values->AddIndex(QStringLiteral("TEZ_DATA_IND"), QStringLiteral("DH_TEZAURUS_TREE_ID;NPP"));
        m_values->SetIndexName(QStringLiteral("TEZ_DATA_IND"));
        grValues->setDataSet(m_values);
        ui::DataSetGridModel::Column npp;
        npp.fieldName = QStringLiteral("NPP");
        npp.title = QStringLiteral("№ п/п");
        npp.width = 60;
        ui::DataSetGridModel::Column text;
        text.fieldName = QStringLiteral("ELEM_DATA");
        text.title = QStringLiteral("Название");
        grValues->gridModel()->setColumns({npp, text});
        grValues->horizontalHeader()->setStretchLastSection(true);
        if (m_tree->Active())
            m_tree->Close();
        m_tree->Open();
        BuildTree();
    } catch (const std::exception &e) {
        m_tree = m_values = nullptr;
        ui::error(QStringLiteral("TezaurusFM Create Error:") + kindOf(e) + QStringLiteral("  ") + messageOf(e),
                  QStringLiteral("Показатели"));
    }
}

void TTezaurusFM::BuildTree()
{
    const int remembered = SelectedKey();
    const QSignalBlocker block(tvTezaurus);
    tvTezaurus->clear();
    QVector<TezaurusNode *> path;
    if (m_tree)
        for (const TezaurusRow &r : TTezaurusStore::Rows(*m_tree)) {
            if (r.Level < 1)
                continue;
            TNodeData data(r.Name, r.Type, r.NLeft, r.Parent, r.Key);
            data.Code = r.Code;
            if (r.Level == 1) {
                auto *node = new TezaurusNode(data);
                tvTezaurus->addTopLevelItem(node);
                path = {node};
            } else if (path.size() >= r.Level - 1) {
                auto *node = new TezaurusNode(data);
                path.at(r.Level - 2)->addChild(node);
                path.resize(r.Level - 1);
                path << node;
            }
        }
    if (remembered == 0 || !SelectSection(remembered))
        if (tvTezaurus->topLevelItemCount() > 0) {
            tvTezaurus->setCurrentItem(tvTezaurus->topLevelItem(0));
            tvTezaurus->topLevelItem(0)->setExpanded(true);
        }
    sectionSelected();
}

void TTezaurusFM::reloadTree(int selectKey)
{
    if (!m_tree)
        return;
    try {
        m_tree->Close();
        m_tree->Open();
        m_values->CancelRange();
        m_values->Close();
        m_values->Open();
        m_values->SetIndexName(QStringLiteral("TEZ_DATA_IND"));
    } catch (const std::exception &e) {
        ui::error(kindOf(e) + QStringLiteral("\r") + messageOf(e));
    }
    {
        const QSignalBlocker block(tvTezaurus);
        tvTezaurus->setCurrentItem(nullptr);
    }
    BuildTree();
    if (selectKey != 0)
        SelectSection(selectKey);
    sectionSelected();
}

TezaurusNode *TTezaurusFM::SelectedNode() const
{
    return static_cast<TezaurusNode *>(tvTezaurus->currentItem());
}

int TTezaurusFM::SelectedKey() const
{
    const TezaurusNode *node = SelectedNode();
    return node ? node->Data.Key : 0;
}

bool TTezaurusFM::SelectSection(int key)
{
    for (QTreeWidgetItemIterator it(tvTezaurus); *it; ++it) {
        auto *node = static_cast<TezaurusNode *>(*it);
        if (node->Data.Key == key) {
            for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
                p->setExpanded(true);
            node->setExpanded(true);
            tvTezaurus->setCurrentItem(node);
            return true;
        }
    }
    return false;
}

void TTezaurusFM::sectionSelected()
{
    const TezaurusNode *node = SelectedNode();
    tvTezaurus->setToolTip(node ? TezaurusTypeText(node->Data.Type) : QString());
    showValues();
    UpdateActions();
}

void TTezaurusFM::showValues()
{
    if (!m_values || !m_values->Active())
        return;
    const int key = SelectedKey();
    m_values->SetRange(QVariantList{key}, QVariantList{key});
    m_values->First();
}

bool TTezaurusFM::hasValues() const
{
    return m_values && m_values->Active() && SelectedNode() && !m_values->IsEmpty();
}

void TTezaurusFM::UpdateActions()
{
    if (m_frozen)
        return;
    const TezaurusNode *node = SelectedNode();
    const bool right = CurrentUser.TEZAURUS_EDIT && m_tree;
    const bool noPanel = m_panel == Panel::None;
    const bool sectionPanel = m_panel == Panel::NewSection || m_panel == Panel::NewLevel || m_panel == Panel::EditSection;
    acNewLevel->setEnabled(right && noPanel);
    acImport->setEnabled(right && noPanel);
    acNewSection->setEnabled(node && right && noPanel);
    acEditSection->setEnabled(node && right && noPanel);
    acDelSection->setEnabled(node && right && noPanel && node->childCount() == 0);
    acExport->setEnabled(node && tvTezaurus->topLevelItemCount() > 0);
    acExportSection->setEnabled(node && noPanel && !node->parent());
    acExportAll->setEnabled(m_tree != nullptr);
    acCopy->setEnabled(right && acExportSection->isEnabled());
    acNewValue->setEnabled(node && right && noPanel && node->Data.Type >= 2);
    acEditValue->setEnabled(right && noPanel && hasValues());
    acDelValue->setEnabled(acEditValue->isEnabled());
    acSaveSection->setEnabled(sectionPanel && !edSectionName->text().trimmed().isEmpty() &&
                              !edSectionCode->text().trimmed().isEmpty());
    cbSectionType->setEnabled(!(m_panel == Panel::EditSection && hasValues()));
    acSaveValue->setEnabled((m_panel == Panel::NewValue || m_panel == Panel::EditValue) &&
                            !edValueText->text().trimmed().isEmpty() && !edValueNumber->text().trimmed().isEmpty());
    acExit->setEnabled(noPanel);
    tvTezaurus->setEnabled(noPanel);
    grValues->setEnabled(noPanel);
}

void TTezaurusFM::hidePanels()
{
    m_panel = Panel::None;
    pnSection->hide();
    pnValue->hide();
    edSectionName->clear();
    edSectionCode->clear();
    cbSectionType->setCurrentIndex(0);
    edValueText->clear();
    edValueNumber->clear();
    UpdateActions();
}

// ---- Sections ---------------------------------------------------------------

void TTezaurusFM::openSectionPanel(Panel kind)
{
    if (const TezaurusNode *node = SelectedNode()) {
        edSectionName->setText(node->Data.Name);
        edSectionCode->setText(QString::number(node->Data.Code));
        cbSectionType->setCurrentIndex(node->Data.Type);
    }
    if (kind != Panel::EditSection) {
        try {
            edSectionCode->setText(QString::number(TTezaurusStore(Datamod->SQLConnection1).NewSectionCode()));
        } catch (const std::exception &e) {
            ui::error(QStringLiteral("Ошибка при получении нового кода раздела: \r\r") + kindOf(e) +
                      QStringLiteral("\r") + messageOf(e));
            return;
        }
        cbSectionType->setCurrentIndex(0);
        edSectionName->clear();
    }
    m_panel = kind;
    pnSection->show();
    edSectionName->setFocus();
    UpdateActions();
}

void TTezaurusFM::acNewSectionExecute()
{
    if (acNewSection->isEnabled())
        openSectionPanel(Panel::NewSection);
}

void TTezaurusFM::acNewLevelExecute()
{
    if (acNewLevel->isEnabled())
        openSectionPanel(Panel::NewLevel);
}

void TTezaurusFM::acEditSectionExecute()
{
    if (acEditSection->isEnabled())
        openSectionPanel(Panel::EditSection);
}

void TTezaurusFM::acDelSectionExecute()
{
    if (acDelSection->isEnabled())
        saveSection(true);
}

void TTezaurusFM::acSaveSectionExecute()
{
    UpdateActions();
    if (acSaveSection->isEnabled())
        saveSection(false);
}

void TTezaurusFM::acCancelSectionExecute()
{
    hidePanels();
}

void TTezaurusFM::saveSection(bool deleting)
{
    TezaurusNode *node = SelectedNode();
    if (deleting && (!node || ui::askYesNo(QStringLiteral("Вы действительно хотите удалить раздел и все его элементы?"),
                                           ui::kConfirmCaption, ui::MessageButton::No) != ui::MessageButton::Yes))
        return;
    auto &c = Datamod->SQLConnection1;
    TTezaurusStore store(c);
    const QString name = edSectionName->text();
    const int code = edSectionCode->text().trimmed().toInt();
    const int type = cbSectionType->currentIndex();
    if (!deleting) {
        try {
            if (store.CodeInUse(code, m_panel == Panel::EditSection && node ? node->Data.Key : 0)) {
                ui::error(QStringLiteral("Введенный код раздела уже используется.\rВведите другой код."));
                edSectionCode->setFocus();
                return;
            }
        } catch (const std::exception &e) {
            ui::error(QStringLiteral("TezaurusOperation Error:") + kindOf(e) + QStringLiteral("  ") + messageOf(e),
                      kTezaurusCaption);
            return;
        }
    }
    int select = node ? node->Data.Key : 0;
    try {
        platform::db::TransactionGuard guard(c);
        if (deleting) {
            store.DeleteSection(node->Data.Key);
            select = node->Data.Parent;
        } else if (m_panel == Panel::NewLevel) {
            select = store.InsertSection(0, node ? node->Data.Key : 0, name, type, 0, code).first;
        } else if (m_panel == Panel::NewSection && node) {
            QTreeWidgetItem *parent = node->parent();
            const int index = parent ? parent->indexOfChild(node) : tvTezaurus->indexOfTopLevelItem(node);
            QTreeWidgetItem *next = parent ? parent->child(index + 1) : tvTezaurus->topLevelItem(index + 1);
            if (next)
                select = store.InsertSection(0, static_cast<TezaurusNode *>(next)->Data.Key, name, type, 1, code).first;
            else
                select = store.InsertSection(0, node->Data.Parent, name, type, 0, code).first;
        } else if (m_panel == Panel::EditSection && node) {
            store.UpdateSection(node->Data.Key, name, type, code);
        }
        guard.commit();
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("TezaurusOperation Error:") + kindOf(e) + QStringLiteral("  ") + messageOf(e),
                  kTezaurusCaption);
        select = node ? node->Data.Key : 0;
    }
    hidePanels();
    reloadTree(select);
}

// ---- Values -------------------------------------------------------------------

void TTezaurusFM::openValuePanel(Panel kind)
{
    const TezaurusNode *node = SelectedNode();
    if (!node)
        return;
    if (kind == Panel::EditValue) {
        edValueText->setText(m_values->FieldByName(QStringLiteral("ELEM_DATA")).AsString());
        edValueNumber->setText(m_values->FieldByName(QStringLiteral("NPP")).AsString());
    } else {
        try {
            const QVariant highest = TTezaurusStore(Datamod->SQLConnection1).HighestValueNumber(node->Data.Key);
            edValueText->clear();
            edValueNumber->setText(QString::number(TTezaurusStore::NextValueNumber(highest)));
        } catch (const std::exception &e) {
            ui::error(QStringLiteral("Ошибка при получении нового кода раздела: \r\r") + kindOf(e) +
                      QStringLiteral("\r") + messageOf(e));
            return;
        }
    }
    m_panel = kind;
    pnValue->show();
    edValueText->setFocus();
    UpdateActions();
}

void TTezaurusFM::acNewValueExecute()
{
    if (acNewValue->isEnabled())
        openValuePanel(Panel::NewValue);
}

void TTezaurusFM::acEditValueExecute()
{
    if (acEditValue->isEnabled())
        openValuePanel(Panel::EditValue);
}

void TTezaurusFM::acDelValueExecute()
{
    if (acDelValue->isEnabled())
        saveValue(true);
}

void TTezaurusFM::acSaveValueExecute()
{
    UpdateActions();
    if (acSaveValue->isEnabled())
        saveValue(false);
}

void TTezaurusFM::acCancelValueExecute()
{
    hidePanels();
}

void TTezaurusFM::saveValue(bool deleting)
{
    const TezaurusNode *node = SelectedNode();
    if (!node)
        return;
    if (deleting && ui::askYesNo(QStringLiteral("Вы действительно хотите удалить элемент данных?"), ui::kConfirmCaption,
                                 ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    TTezaurusStore store(c);
    try {
        platform::db::TransactionGuard guard(c);
        const int current = m_values->IsEmpty() ? 0
                                                : m_values->FieldByName(QStringLiteral("ID_DH_TEZAURUS_DATA")).AsInteger();
        if (deleting)
            store.DeleteValue(current);
        else if (m_panel == Panel::NewValue)
            store.InsertValue(store.NewValueKey(), node->Data.Key, edValueText->text(),
                              edValueNumber->text().trimmed().toInt());
        else
            store.UpdateValue(current, edValueText->text(), edValueNumber->text().trimmed().toInt());
        guard.commit();
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Ошибка при сохранении услуги:\r") + kindOf(e) + QStringLiteral("  ") + messageOf(e));
    }
    hidePanels();
    reloadTree(node->Data.Key);
}

// ---- Copy and move --------------------------------------------------------------

void TTezaurusFM::acCopyExecute()
{
    const TezaurusNode *node = SelectedNode();
    if (!acCopy->isEnabled() || !node)
        return;
    if (!okCancel(QStringLiteral("Вы действительно хотите скопировать раздел?"), ui::MessageButton::Ok))
        return;
    const QVector<TezaurusRow> rows = TTezaurusStore::Rows(*m_tree);
    if (TTezaurusStore::Branch(rows, node->Data.Key).isEmpty()) {
        ui::error(QStringLiteral("Copying: copied element not found in ClientDataset"));
        return;
    }
    int select = node->Data.Key;
    {
        BusyCursor busy;
        try {
            select = TTezaurusStore(Datamod->SQLConnection1).CopyBranch(rows, node->Data.Key);
        } catch (const std::exception &e) {
            ui::error(QStringLiteral("Ошибка при копировании раздела: ") + kindOf(e) + QStringLiteral("\r") +
                      messageOf(e));
        }
    }
    reloadTree(select);
}

bool TTezaurusFM::CanDrop(int dragged, int target, bool above) const
{
    if (!m_tree)
        return false;
    return TTezaurusStore::CanDrop(TTezaurusStore::Rows(*m_tree), dragged, target, above);
}

void TTezaurusFM::DropSection(int dragged, int target, bool above)
{
    // Moving rewrites the nested set, so it needs the edit right.
    if (!CurrentUser.TEZAURUS_EDIT || !m_tree || !CanDrop(dragged, target, above))
        return;
    if (!okCancel(QStringLiteral("Вы действительно хотите перенести раздел в выбранное место?"),
                  ui::MessageButton::Cancel))
        return;
    const QVector<TezaurusRow> rows = TTezaurusStore::Rows(*m_tree);
    if (TTezaurusStore::Branch(rows, dragged).isEmpty()) {
        ui::error(QStringLiteral("Drag/Drop: Dragged/Dropped MedService not found in ClientDataset"));
        return;
    }
    {
        BusyCursor busy;
        try {
            TTezaurusStore(Datamod->SQLConnection1).MoveBranch(rows, dragged, target, above);
        } catch (const std::exception &e) {
            ui::error(QStringLiteral("Ошибка при переносе раздела: ") + kindOf(e) + QStringLiteral("\r") + messageOf(e));
        }
    }
    reloadTree(dragged);
}

// ---- Package ------------------------------------------------------------------------

void TTezaurusFM::acExportSectionExecute()
{
    if (acExportSection->isEnabled())
        exportPackage(false);
}

void TTezaurusFM::acExportAllExecute()
{
    if (acExportAll->isEnabled())
        exportPackage(true);
}

void TTezaurusFM::exportPackage(bool whole)
{
    const TezaurusNode *node = SelectedNode();
    if (!m_tree || (!whole && !node))
        return;
    const QString folder = ThesaurusPackage::ExportFolder(ProgramFolder());
    QDir().mkpath(folder);
    const QString package = QDir(folder).filePath((whole ? QStringLiteral("Тезаурус") : node->Data.Name) +
                                                  QStringLiteral(".zip"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QVector<TezaurusRow> rows = TTezaurusStore::Rows(*m_tree);
        ThesaurusPacket packet;
        if (whole) {
            for (const TezaurusRow &r : rows)
                if (r.Level > 0)
                    packet.Sections << r;
        } else {
            packet.Sections = TTezaurusStore::Branch(rows, node->Data.Key);
        }
        if (!whole && !ThesaurusPackage::IsPlainFileName(node->Data.Name))
            throw platform::db::Error(platform::db::ErrorKind::File,
                                      QStringLiteral("Invalid file name \"%1\"").arg(node->Data.Name));
        TTezaurusStore store(Datamod->SQLConnection1);
        for (const TezaurusRow &r : packet.Sections)
            packet.Values += store.Values(r.Key);
        ThesaurusPackage::Write(folder, package, packet);
        QApplication::restoreOverrideCursor();
        ui::information(QStringLiteral("Успешное завершение экспорта раздела тезауруса, файл :\r\r") +
                            QDir::toNativeSeparators(package),
                        appTitle());
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ui::information(QStringLiteral("Ошибка при создании файла ") + QDir::toNativeSeparators(package) +
                            QStringLiteral(":\r\r") + kindOf(e) + QStringLiteral("\r") + messageOf(e),
                        appTitle());
    }
}

void TTezaurusFM::acImportExecute()
{
    if (!acImport->isEnabled())
        return;
    const QString exportFolder = ThesaurusPackage::ExportFolder(ProgramFolder());
    const auto path = ui::openFile(QStringLiteral("Импорт"),
                                   QFileInfo(exportFolder).isDir() ? exportFolder : ProgramFolder(),
                                   QStringLiteral("Файлы *.ZIP|*.zip"));
    if (!path)
        return;
    m_frozen = true;
    int select = 0;
    try {
        ThesaurusPacket packet;
        const auto outcome = ThesaurusPackage::Load(*path, &packet);
        if (outcome == ThesaurusPackage::LoadOutcome::NotThesaurus) {
            ui::information(QStringLiteral("Выбранный файл-архив не содержит раздел тезауруса"), appTitle());
        } else if (outcome == ThesaurusPackage::LoadOutcome::NoSections) {
            ui::information(QStringLiteral("В выбранном файле-архиве нет разделов тезауруса"), appTitle());
        } else {
            auto &c = Datamod->SQLConnection1;
            const bool clash = TTezaurusStore(c).CodeInUse(packet.Sections.first().Code, 0);
            if (!clash ||
                okCancel(QStringLiteral("В импортируемом разделе найдены коды разделов, совпадающие \r"
                                        " с кодами существующих разделов.\r\rИмпортировать с заменой кодов из файла?"),
                         ui::MessageButton::Ok)) {
                try {
                    const QVector<int> added = ThesaurusPackage::Import(c, packet);
                    if (!added.isEmpty())
                        select = added.last();
                } catch (const std::exception &e) {
                    ui::error(QStringLiteral("Ошибка при сохранении в БД импортируемого раздела:\r") + kindOf(e) +
                                  QStringLiteral("\r") + messageOf(e),
                              kTezaurusCaption);
                }
            }
        }
    } catch (const std::exception &e) {
        ui::information(QStringLiteral("Ошибка при разархивировании файла ") + QDir::toNativeSeparators(*path) +
                            QStringLiteral(" :\r\r") + kindOf(e) + QStringLiteral("\r") + messageOf(e),
                        appTitle());
    }
    m_frozen = false;
    reloadTree(select);
    if (select == 0 && tvTezaurus->topLevelItemCount() > 0)
        tvTezaurus->setCurrentItem(tvTezaurus->topLevelItem(0));
}

// ---- Keys and closing ------------------------------------------------------------------

void TTezaurusFM::pickSection()
{
    const TezaurusNode *node = SelectedNode();
    if (!node)
        return;
    ThesaurusSectionName = node->Data.Name;
    ThesaurusSectionCode = node->Data.Code;
    ThesaurusSectionType = node->Data.Type;
    accept();
}

void TTezaurusFM::incrementalSearch(const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_typedAt > 2000)
        m_typed.clear();
    m_typedAt = now;
    m_typed += text;
    for (QTreeWidgetItemIterator it(tvTezaurus); *it; ++it) {
        const QString name = static_cast<TezaurusNode *>(*it)->Data.Name;
        const int n = std::min(name.size(), m_typed.size());
        if (name.left(n).compare(m_typed.left(n), Qt::CaseInsensitive) == 0) {
            tvTezaurus->setCurrentItem(*it);
            return;
        }
    }
}

bool TTezaurusFM::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvTezaurus && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        TezaurusNode *node = SelectedNode();
        switch (key->key()) {
        case Qt::Key_Space:
            pickSection();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (node && node->childCount() > 0) {
                if (!node->isExpanded())
                    node->setExpanded(true);
            } else if (hasValues()) {
                grValues->setFocus();
            }
            return true;
        default:
            if (!key->text().isEmpty() && key->text().at(0).isPrint() && key->modifiers() == Qt::NoModifier) {
                incrementalSearch(key->text());
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTezaurusFM::keyPressEvent(QKeyEvent *event)
{
    // Esc with a panel open cancels the panel, as its "Отменить" does.
    if (event->key() == Qt::Key_Escape && m_panel != Panel::None) {
        hidePanels();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTezaurusFM::done(int result)
{
    const TezaurusNode *node = SelectedNode();
    LastThesaurusSectionCode = node ? node->Data.Code : 0;
    if (m_values && m_values->Active()) {
        m_values->SetIndexName(QString());
        m_values->CancelRange();
        m_values->Close();
        if (m_tree)
            m_tree->Close();
    }
    QDialog::done(result);
}
