/*
 * Shows the thesaurus as a tree of sections with the selected section's values beside it, and lets
 * the user edit, copy, move, export, import or pick sections. Two datasets shared through the data
 * module feed the window; changes go through ThesaurusStore to the database, after which
 * reloadTree reads both datasets again and restores a selection by key. The field m_panel is the
 * mode of the window: while an entry panel is open, UpdateActions locks the tree, the grid and the
 * exit, so a save still meets the section the panel was opened for. Closing by any result passes
 * through done, which remembers the section and closes the datasets.
 */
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
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Questions.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/ThesaurusPackage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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
namespace kit = platform::ui::kit;

namespace {

const QString kThesaurusCaption = QStringLiteral("Тезаурус");
// MoveBranch gets this text together with the question and the error heading of a move.
const QString kIncorrectData = QStringLiteral("Обнаружены некорректные данные в дереве разделов тезауруса.\r"
                                              "Будет произведено восстановление данных.");

} // namespace

// The number is the section type as stored, and also the row of the type box. Types 2 and 3 are
// the ones that accept new values in this window. An unknown type gives an empty text, and so an
// empty tooltip on the tree.
QString ThesaurusTypeText(int type)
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
    // The widgets must exist before openData, which binds the grid to its dataset and fills the
    // tree.
    buildUi();
    openData();
    // The section left at the last closing is kept by its code, while selection works by key, so
    // the tree is searched for the code first. A code no longer in the tree leaves the selection
    // that BuildTree made.
    if (LastThesaurusSectionCode > 0) {
        for (QTreeWidgetItemIterator it(tvTezaurus); *it; ++it) {
            auto *node = static_cast<NestedSetNode *>(*it);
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

// Creates the actions, both halves of the window and the connections. The currentItemChanged
// connection comes last, when the grid and the panels that its handler touches already exist.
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
    // The action acExport has no handler of its own: it lends the button its caption and enabled
    // state, while InstantPopup makes a click open the menu with the two real exports.
    btnExport->setDefaultAction(acExport);
    btnExport->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btnExport);
    // A disabled entry serves as the heading of the menu.
    menu->addAction(QStringLiteral("Экспортировать:"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(acExportSection);
    menu->addAction(acExportAll);
    btnExport->setMenu(menu);
    tbSections->addWidget(btnExport);
    tbSections->addAction(acImport);
    leftLayout->addWidget(tbSections);
    tvTezaurus = new NestedSetTree(this, "tvTezaurus", CurrentUser.ID != 0);
    // The tree reports drags, Enter and picks through these callbacks, so it needs no knowledge of
    // the window. They capture this, which is also the tree's parent.
    tvTezaurus->CanDrop = [this](int dragged, int target, bool above) { return CanDrop(dragged, target, above); };
    tvTezaurus->Drop = [this](int dragged, int target, bool above) { DropSection(dragged, target, above); };
    // The focus moves to the grid only when the section has values, so it doesn't land in an empty
    // list.
    tvTezaurus->LeafEntered = [this] {
        if (hasValues())
            grValues->setFocus();
    };
    tvTezaurus->Picked = [this] { pickSection(); };
    tvTezaurus->ShorterNameMatches = true;
    leftLayout->addWidget(tvTezaurus, 1);

    // The panels' buttons are the dialog's: Enter in a panel presses them.
    const kit::EntryPanel section = kit::entryPanel(left, "pnSection", nullptr, nullptr, true);
    pnSection = section.panel;
    edSectionName = section.addEdit("edSectionName", QStringLiteral("Раздел/подраздел"), 150);
    edSectionCode = section.addEdit("edSectionCode", QStringLiteral("Код"), 4);
    // The pattern also lets the field be empty, as it must be while a code is retyped;
    // UpdateActions is what keeps an empty code from being saved.
    edSectionCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    cbSectionType = new QComboBox(pnSection);
    cbSectionType->setObjectName(QStringLiteral("cbSectionType"));
    // The entries are added in type order, so the index of the box equals the type. The function
    // saveSection stores currentIndex as the type and openSectionPanel sets the index from it; a
    // reordered list would change the meaning of both.
    for (int t = 0; t < 4; ++t)
        cbSectionType->addItem(ThesaurusTypeText(t));
    section.form->addRow(QStringLiteral("Тип данных"), cbSectionType);
    section.finish();
    QPushButton *btnSaveSection = section.save;
    QPushButton *btnCancelSection = section.cancel;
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
    // Values are changed through the value panel alone, where the number and the text are checked,
    // never in the grid cells.
    grValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rightLayout->addWidget(grValues, 1);
    const kit::EntryPanel value = kit::entryPanel(right, "pnValue", nullptr, nullptr, true);
    pnValue = value.panel;
    edValueText = value.addEdit("edValueText", QStringLiteral("Название"), 200);
    edValueNumber = value.addEdit("edValueNumber", QStringLiteral("№ п/п"), 4);
    edValueNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    value.finish();
    QPushButton *btnSaveValue = value.save;
    QPushButton *btnCancelValue = value.cancel;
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
    // The buttons are plain push buttons that trigger the actions, so they don't follow the
    // enabled state by themselves; the changed signal carries it over.
    connect(acSaveSection, &QAction::changed, this, [this, btnSaveSection] { btnSaveSection->setEnabled(acSaveSection->isEnabled()); });
    connect(acSaveValue, &QAction::changed, this, [this, btnSaveValue] { btnSaveValue->setEnabled(acSaveValue->isEnabled()); });
    connect(acExit, &QAction::changed, this, [this] { btnExit->setEnabled(acExit->isEnabled()); });
    // Typing in a panel reevaluates the save actions, which depend on the fields being filled.
    for (QLineEdit *e : {edSectionName, edSectionCode, edValueText, edValueNumber})
        connect(e, &QLineEdit::textChanged, this, &TTezaurusFM::UpdateActions);
    connect(tvTezaurus, &QTreeWidget::currentItemChanged, this, &TTezaurusFM::sectionSelected);
}

// Without a connection, or after an error, m_tree and m_values are null. The rest of the window
// tests for that: UpdateActions then withholds the edit right, and showValues and hasValues return
// early.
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
        // The range in showValues needs an index that starts with the section key, and the grid
        // gets its order by NPP from the same index. The dataset is shared, so the index may
        // already have been added by the value picker.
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
        // The tree dataset may have been left open by another user of the data module; closing it
        // first makes Open read the current rows.
        if (m_tree->Active())
            m_tree->Close();
        m_tree->Open();
        BuildTree();
    } catch (const std::exception &e) {
        m_tree = m_values = nullptr;
        ui::error(kit::errorText(QStringLiteral("TezaurusFM Create Error:"), e, {QString(), QStringLiteral("  ")}),
                  QStringLiteral("Показатели"));
    }
}

// Fills the tree from the rows of m_tree and keeps the selected section where it still exists.
// Otherwise the first top-level section is selected and expanded.
void TTezaurusFM::BuildTree()
{
    // The key is taken before the build, since the tree items it is read from are replaced.
    const int remembered = SelectedKey();
    // With the signals blocked, the changes of the current item during the build don't refresh the
    // grid; the single call of sectionSelected at the end does it once.
    const QSignalBlocker block(tvTezaurus);
    if (m_tree)
        tvTezaurus->Build(ThesaurusStore::Rows(*m_tree));
    else
        tvTezaurus->clear();
    if (remembered == 0 || !SelectSection(remembered))
        if (tvTezaurus->topLevelItemCount() > 0) {
            tvTezaurus->setCurrentItem(tvTezaurus->topLevelItem(0));
            tvTezaurus->topLevelItem(0)->setExpanded(true);
        }
    sectionSelected();
}

// Reads both datasets again after a change and selects the section of selectKey, where 0 asks for
// none in particular. A section that can't be found leaves the first top-level one selected, as
// BuildTree set it.
void TTezaurusFM::reloadTree(int selectKey)
{
    if (!m_tree)
        return;
    try {
        m_tree->Close();
        m_tree->Open();
        // The range of the old selection is lifted before the reopening, and the index is named
        // again after it. The range for the new selection is set by showValues, called through
        // sectionSelected.
        m_values->CancelRange();
        m_values->Close();
        m_values->Open();
        m_values->SetIndexName(QStringLiteral("TEZ_DATA_IND"));
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    {
        // Dropping the current item keeps BuildTree from carrying the former selection over. The
        // block spares a refresh for the moment without a selection.
        const QSignalBlocker block(tvTezaurus);
        tvTezaurus->setCurrentItem(nullptr);
    }
    BuildTree();
    if (selectKey != 0)
        SelectSection(selectKey);
    sectionSelected();
}

// False means that no section has this key; BuildTree relies on that to fall back to the first
// one.
bool TTezaurusFM::SelectSection(int key)
{
    return tvTezaurus->Select(key, true);
}

// The common end of every selection change: the tooltip, the range of the grid and the actions all
// follow the selected node. It is called directly where the tree's signals were blocked.
void TTezaurusFM::sectionSelected()
{
    const NestedSetNode *node = SelectedNode();
    tvTezaurus->setToolTip(node ? ThesaurusTypeText(node->Data.Type) : QString());
    showValues();
    UpdateActions();
}

void TTezaurusFM::showValues()
{
    if (!m_values || !m_values->Active())
        return;
    const int key = SelectedKey();
    // The same key at both ends keeps the rows of one section: for key 12 the grid lists the
    // values with DH_TEZAURUS_TREE_ID 12, ordered by NPP.
    m_values->SetRange(QVariantList{key}, QVariantList{key});
    m_values->First();
}

// IsEmpty respects the range set by showValues, so the answer concerns the selected section and
// not the whole values dataset.
bool TTezaurusFM::hasValues() const
{
    return m_values && m_values->Active() && SelectedNode() && !m_values->IsEmpty();
}

// Derives the state of the actions and widgets from the selection, the edit right and m_panel. It
// must run after a change to one of these. Some lines read the state set by an earlier line, such
// as acCopy from acExportSection and acDelValue from acEditValue, so their order matters.
void TTezaurusFM::UpdateActions()
{
    // An import sets m_frozen, so that its dialogs and messages don't change the actions halfway
    // through.
    if (m_frozen)
        return;
    const NestedSetNode *node = SelectedNode();
    const bool right = CurrentUser.TEZAURUS_EDIT && m_tree;
    const bool noPanel = m_panel == Panel::None;
    const bool sectionPanel = m_panel == Panel::NewSection || m_panel == Panel::NewLevel || m_panel == Panel::EditSection;
    // A new level needs no selected node, so the first section of an empty thesaurus can be added
    // this way. A new section is placed next to the selected one and therefore needs it.
    acNewLevel->setEnabled(right && noPanel);
    acImport->setEnabled(right && noPanel);
    acNewSection->setEnabled(node && right && noPanel);
    acEditSection->setEnabled(node && right && noPanel);
    // Only a section without subsections can be deleted; a branch has to be taken down from its
    // ends.
    acDelSection->setEnabled(node && right && noPanel && node->childCount() == 0);
    acExport->setEnabled(node && tvTezaurus->topLevelItemCount() > 0);
    // Only a top-level section can be exported by itself. Copying has the same condition and needs
    // the edit right on top, while exporting does not.
    acExportSection->setEnabled(node && noPanel && !node->parent());
    acExportAll->setEnabled(m_tree != nullptr);
    acCopy->setEnabled(right && acExportSection->isEnabled());
    acNewValue->setEnabled(node && right && noPanel && node->Data.Type >= 2);
    acEditValue->setEnabled(right && noPanel && hasValues());
    acDelValue->setEnabled(acEditValue->isEnabled());
    acSaveSection->setEnabled(sectionPanel && !edSectionName->text().trimmed().isEmpty() &&
                              !edSectionCode->text().trimmed().isEmpty());
    // The type of a section that holds values is fixed while it is edited: changing a type-2
    // section to type 0, for example, would leave its values under a type that offers none.
    cbSectionType->setEnabled(!(m_panel == Panel::EditSection && hasValues()));
    acSaveValue->setEnabled((m_panel == Panel::NewValue || m_panel == Panel::EditValue) &&
                            !edValueText->text().trimmed().isEmpty() && !edValueNumber->text().trimmed().isEmpty());
    // While a panel is open the selection can't be moved and the exit is closed, which leaves
    // saving or cancelling as the ways on.
    acExit->setEnabled(noPanel);
    tvTezaurus->setEnabled(noPanel);
    grValues->setEnabled(noPanel);
}

void TTezaurusFM::hidePanels()
{
    // The mode is reset first, because clearing the fields emits textChanged and runs
    // UpdateActions in between. The call at the end covers fields that were already empty and
    // emitted nothing.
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
    // The copy in m_editSection is the section as it was when editing began; saveSection hands it
    // to the store for comparison with what is stored. For a new section it stays blank, with key
    // 0.
    m_editSection = ThesaurusSection();
    if (const NestedSetNode *node = SelectedNode()) {
        edSectionName->setText(node->Data.Name);
        edSectionCode->setText(QString::number(node->Data.Code));
        cbSectionType->setCurrentIndex(node->Data.Type);
        if (kind == Panel::EditSection)
            m_editSection = node->Data;
    }
    // A new section starts with a fresh code, type 0 and no name, in place of the selected
    // section's data filled in above. If no code can be obtained, the method returns before
    // m_panel is set and the panel stays closed.
    if (kind != Panel::EditSection) {
        try {
            edSectionCode->setText(QString::number(ThesaurusStore(Datamod->SQLConnection1).NewSectionCode()));
        } catch (const std::exception &e) {
            ui::error(kit::errorText(QStringLiteral("Ошибка при получении нового кода раздела: \r\r"), e, {QString(), QStringLiteral("\r")}));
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

// The handlers test the enabled state themselves, so the rules of UpdateActions also hold when a
// handler is called directly and not through its action.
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

// Deleting opens no panel: saveSection asks for confirmation and works on the selected node.
void TTezaurusFM::acDelSectionExecute()
{
    if (acDelSection->isEnabled())
        saveSection(true);
}

void TTezaurusFM::acSaveSectionExecute()
{
    // The enabled state is brought up to date with the typed text before it decides about the
    // save.
    UpdateActions();
    if (acSaveSection->isEnabled())
        saveSection(false);
}

void TTezaurusFM::acCancelSectionExecute()
{
    hidePanels();
}

// Carries out a delete, an insert or an update in one transaction and then reloads the tree. The
// kind of change comes from the deleting flag and m_panel, so m_panel must still hold the mode
// when this is called. A code already in use, a failed check or an update conflict returns early
// with the panel open and the typed text kept.
void TTezaurusFM::saveSection(bool deleting)
{
    NestedSetNode *node = SelectedNode();
    if (deleting && (!node || ui::askYesNo(QStringLiteral("Вы действительно хотите удалить раздел и все его элементы?"),
                                           ui::kConfirmCaption, ui::MessageButton::No) != ui::MessageButton::Yes))
        return;
    auto &c = Datamod->SQLConnection1;
    ThesaurusStore store(c);
    const QString name = edSectionName->text();
    const int code = edSectionCode->text().trimmed().toInt();
    const int type = cbSectionType->currentIndex();
    if (!deleting) {
        try {
            // An edited section passes its own key, so that its unchanged code doesn't count as
            // taken. A new one passes 0.
            if (store.CodeInUse(code, m_panel == Panel::EditSection && node ? node->Data.Key : 0)) {
                ui::error(QStringLiteral("Введенный код раздела уже используется.\rВведите другой код."));
                edSectionCode->setFocus();
                return;
            }
        } catch (const std::exception &e) {
            ui::error(kit::errorText(QStringLiteral("TezaurusOperation Error:"), e, {QString(), QStringLiteral("  ")}),
                      kThesaurusCaption);
            return;
        }
    }
    // This key is selected after the reload: the section itself after an edit or an error, the
    // parent after a delete, the new section after an insert.
    int select = node ? node->Data.Key : 0;
    try {
        // The commit is the last step inside the guard, so an exception from the store skips it.
        platform::db::TransactionGuard guard(c);
        if (deleting) {
            // The section as the tree shows it: the sections under it, and
            // its values listed beside it.
            QVector<int> below;
            for (const NestedSetRow &r : NestedSetStore::Branch(ThesaurusStore::Rows(*m_tree), node->Data.Key))
                if (r.Key != node->Data.Key)
                    below << r.Key;
            const QVector<int> values = SelectedKey() == node->Data.Key && m_values
                                            ? NestedSetStore::Keys(*m_values, QStringLiteral("ID_DH_TEZAURUS_DATA"))
                                            : QVector<int>{};
            store.DeleteSection(node->Data, below, values);
            select = node->Data.Parent;
        } else if (m_panel == Panel::NewLevel) {
            // A new level goes under the selected section, or under key 0 when nothing is
            // selected.
            select = store.InsertSection(0, node ? node->Data.Key : 0, name, type, 0, code).first;
        } else if (m_panel == Panel::NewSection && node) {
            // The new section belongs right after the selected one. With siblings A and B and A
            // selected, index is 0 and next is B, so B's key is passed with a 1, meaning before
            // it. With B selected, next is null and the parent's key is passed with a 0, as for a
            // new level.
            QTreeWidgetItem *parent = node->parent();
            const int index = parent ? parent->indexOfChild(node) : tvTezaurus->indexOfTopLevelItem(node);
            QTreeWidgetItem *next = parent ? parent->child(index + 1) : tvTezaurus->topLevelItem(index + 1);
            if (next)
                select = store.InsertSection(0, static_cast<NestedSetNode *>(next)->Data.Key, name, type, 1, code).first;
            else
                select = store.InsertSection(0, node->Data.Parent, name, type, 0, code).first;
        } else if (m_panel == Panel::EditSection && m_editSection.Key != 0) {
            store.UpdateSection(m_editSection.Key, name, type, code, m_editSection);
        }
        guard.commit();
    } catch (const platform::db::Error &e) {
        if (!deleting && e.kind() == platform::db::ErrorKind::UpdateConflict) {
            // Another desk changed or deleted the section: the tree is read
            // again, the panel keeps what was typed, and the next save
            // compares with the section as now shown (a section gone stays gone).
            ui::warning(e.message(), kThesaurusCaption);
            reloadTree(m_editSection.Key);
            // The reload may have put new items in the tree, so the node is asked for again and
            // the pointer taken at the start is not used. The keys are compared because reloadTree
            // selects another section when this one is gone.
            if (const NestedSetNode *again = SelectedNode(); again && again->Data.Key == m_editSection.Key)
                m_editSection = again->Data;
            UpdateActions();
            return;
        }
        // A delete refused: said, and the tree shows what is stored.
        if (e.kind() == platform::db::ErrorKind::UpdateConflict)
            ui::warning(e.message(), kThesaurusCaption);
        else
            ui::error(kit::errorText(QStringLiteral("TezaurusOperation Error:"), e, {QString(), QStringLiteral("  ")}),
                      kThesaurusCaption);
        // Nothing was committed, so the selection goes back to the section itself; inside the try
        // it may already have been set to the parent or a new key.
        select = node ? node->Data.Key : 0;
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QStringLiteral("TezaurusOperation Error:"), e, {QString(), QStringLiteral("  ")}),
                  kThesaurusCaption);
        select = node ? node->Data.Key : 0;
    }
    // The panel closes before the reload, so the refreshed tree and grid come up unlocked.
    hidePanels();
    reloadTree(select);
}

// ---- Values -------------------------------------------------------------------

void TTezaurusFM::openValuePanel(Panel kind)
{
    // Opens the value panel for the selected section. Editing takes the text and number from the
    // grid's current row; a new value starts with an empty text and a proposed number.
    const NestedSetNode *node = SelectedNode();
    if (!node)
        return;
    if (kind == Panel::EditValue) {
        edValueText->setText(m_values->FieldByName(QStringLiteral("ELEM_DATA")).AsString());
        edValueNumber->setText(m_values->FieldByName(QStringLiteral("NPP")).AsString());
    } else {
        try {
            // The highest number is asked from the database and not from the grid, so values added
            // at another desk since the last reading count too. On an error the method returns
            // before m_panel is set, and no panel opens.
            const QVariant highest = ThesaurusStore(Datamod->SQLConnection1).HighestValueNumber(node->Data.Key);
            edValueText->clear();
            edValueNumber->setText(QString::number(ThesaurusStore::NextValueNumber(highest)));
        } catch (const std::exception &e) {
            ui::error(kit::errorText(QStringLiteral("Ошибка при получении нового кода раздела: \r\r"), e, {QString(), QStringLiteral("\r")}));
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

// Deletes, inserts or updates one value of the selected section in a transaction of its own, then
// reloads with the same section selected. The delete and the update work on the current row of
// m_values, which can't change while the panel is open because the grid is locked.
void TTezaurusFM::saveValue(bool deleting)
{
    const NestedSetNode *node = SelectedNode();
    if (!node)
        return;
    if (deleting && ui::askYesNo(QStringLiteral("Вы действительно хотите удалить элемент данных?"), ui::kConfirmCaption,
                                 ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    ThesaurusStore store(c);
    try {
        platform::db::TransactionGuard guard(c);
        // In a section without values there is no row to read, so the key is 0; only an insert can
        // get here in that case, as editing and deleting need hasValues.
        const int current = m_values->IsEmpty() ? 0
                                                : m_values->FieldByName(QStringLiteral("ID_DH_TEZAURUS_DATA")).AsInteger();
        // The old text and number go along with the key, so the store can tell whether the row is
        // still the one shown here. A mismatch comes back as an update conflict.
        if (deleting)
            store.DeleteValue(current, m_values->FieldByName(QStringLiteral("ELEM_DATA")).OldValue(),
                              m_values->FieldByName(QStringLiteral("NPP")).OldValue());
        else if (m_panel == Panel::NewValue)
            store.InsertValue(store.NewValueKey(), node->Data.Key, edValueText->text(),
                              edValueNumber->text().trimmed().toInt());
        else
            store.UpdateValue(current, edValueText->text(), edValueNumber->text().trimmed().toInt(),
                              m_values->FieldByName(QStringLiteral("ELEM_DATA")).OldValue(),
                              m_values->FieldByName(QStringLiteral("NPP")).OldValue());
        guard.commit();
    } catch (const platform::db::Error &e) {
        ui::error(kit::errorText(QStringLiteral("Ошибка при сохранении услуги:\r"), e, {QString(), QStringLiteral("  ")}));
        // Refused (another desk changed or deleted the value): the panel
        // keeps what was typed.
        if (e.kind() == platform::db::ErrorKind::UpdateConflict)
            return;
    } catch (const std::exception &e) {
        // Errors other than a conflict are shown, and then the panel closes and the stored data is
        // read again, as after a success.
        ui::error(kit::errorText(QStringLiteral("Ошибка при сохранении услуги:\r"), e, {QString(), QStringLiteral("  ")}));
    }
    hidePanels();
    reloadTree(node->Data.Key);
}

// ---- Copy and move --------------------------------------------------------------

void TTezaurusFM::acCopyExecute()
{
    const NestedSetNode *node = SelectedNode();
    if (!acCopy->isEnabled() || !node)
        return;
    if (!kit::askOkCancel(QStringLiteral("Вы действительно хотите скопировать раздел?"), ui::MessageButton::Ok))
        return;
    // The copy works on the rows of the dataset, so the branch is looked up there first; an empty
    // branch means the tree shows a section the dataset doesn't have.
    const QVector<ThesaurusSection> rows = ThesaurusStore::Rows(*m_tree);
    if (ThesaurusStore::Branch(rows, node->Data.Key).isEmpty()) {
        ui::error(QStringLiteral("Copying: copied element not found in ClientDataset"));
        return;
    }
    // The original stays selected if the copy fails; on success the key returned by CopyBranch
    // takes its place.
    int select = node->Data.Key;
    {
        kit::WaitCursor busy;
        try {
            select = ThesaurusStore(Datamod->SQLConnection1).CopyBranch(rows, node->Data.Key);
        } catch (const std::exception &e) {
            ui::error(kit::errorText(QStringLiteral("Ошибка при копировании раздела: "), e, {QString(), QStringLiteral("\r")}));
        }
    }
    reloadTree(select);
}

// Answers the tree during a drag. The rows are taken from the dataset at each call, so the answer
// matches the data last read.
bool TTezaurusFM::CanDrop(int dragged, int target, bool above) const
{
    if (!m_tree)
        return false;
    return ThesaurusStore::CanDrop(ThesaurusStore::Rows(*m_tree), dragged, target, above);
}

// The rules are tested again at the drop itself, so a direct call can't bypass them. After a
// successful move the dragged section is selected at its new place.
void TTezaurusFM::DropSection(int dragged, int target, bool above)
{
    // Moving rewrites the nested set, so it needs the edit right.
    if (!CurrentUser.TEZAURUS_EDIT || !m_tree || !CanDrop(dragged, target, above))
        return;
    const QVector<ThesaurusSection> rows = ThesaurusStore::Rows(*m_tree);
    ThesaurusStore store(Datamod->SQLConnection1);
    if (tvTezaurus->MoveBranch(store, rows, dragged, target, above,
                               {QStringLiteral("Вы действительно хотите перенести раздел в выбранное место?"),
                                QStringLiteral("Ошибка при переносе раздела:"), kIncorrectData}))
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

// Writes a zip package with either the whole thesaurus or the branch of the selected section into
// the export folder. The package is named after its content: a section named "Eyes" gives
// "Eyes.zip".
void TTezaurusFM::exportPackage(bool whole)
{
    const NestedSetNode *node = SelectedNode();
    if (!m_tree || (!whole && !node))
        return;
    const QString folder = ThesaurusPackage::ExportFolder(ProgramFolder());
    QDir().mkpath(folder);
    const QString package = QDir(folder).filePath((whole ? QStringLiteral("Тезаурус") : node->Data.Name) +
                                                  QStringLiteral(".zip"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QVector<ThesaurusSection> rows = ThesaurusStore::Rows(*m_tree);
        ThesaurusPacket packet;
        if (whole) {
            // Rows of level 0 are left out of a whole export; the sections start at level 1.
            for (const ThesaurusSection &r : rows)
                if (r.Level > 0)
                    packet.Sections << r;
        } else {
            packet.Sections = ThesaurusStore::Branch(rows, node->Data.Key);
        }
        // The section's name becomes a file name, so it has to be usable as one. The test sits
        // inside the try so that a refusal takes the common way out, which restores the cursor and
        // shows the message.
        if (!whole && !ThesaurusPackage::IsPlainFileName(node->Data.Name))
            throw platform::db::Error(platform::db::ErrorKind::File,
                                      QStringLiteral("Invalid file name \"%1\"").arg(node->Data.Name));
        // The values are read through the store, section by section, because m_values is limited
        // to the selected section and would miss the others.
        ThesaurusStore store(Datamod->SQLConnection1);
        for (const ThesaurusSection &r : packet.Sections)
            packet.Values += store.Values(r.Key);
        ThesaurusPackage::Write(folder, package, packet);
        // The wait cursor is lifted before the message in both outcomes, since the message waits
        // for the user.
        QApplication::restoreOverrideCursor();
        ui::information(QStringLiteral("Успешное завершение экспорта раздела тезауруса, файл :\r\r") +
                            QDir::toNativeSeparators(package),
                        kit::applicationTitle());
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ui::information(kit::errorText(QStringLiteral("Ошибка при создании файла ") + QDir::toNativeSeparators(package) +
                            QStringLiteral(":\r\r"), e, {QString(), QStringLiteral("\r")}),
                        kit::applicationTitle());
    }
}

// Loads a package and adds its sections to the database. A file without thesaurus sections, a
// refused question or an error adds nothing to select, and select stays 0; the tree is reloaded in
// each of these cases.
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
            ui::information(QStringLiteral("Выбранный файл-архив не содержит раздел тезауруса"), kit::applicationTitle());
        } else if (outcome == ThesaurusPackage::LoadOutcome::NoSections) {
            ui::information(QStringLiteral("В выбранном файле-архиве нет разделов тезауруса"), kit::applicationTitle());
        } else {
            auto &c = Datamod->SQLConnection1;
            // The outcome for a package without sections was handled above, so the list has a
            // first element here. A clash of codes doesn't stop the import: the user may agree to
            // have the codes from the file replaced.
            const bool clash = ThesaurusStore(c).CodeInUse(packet.Sections.first().Code, 0);
            if (!clash ||
                kit::askOkCancel(QStringLiteral("В импортируемом разделе найдены коды разделов, совпадающие \r"
                                        " с кодами существующих разделов.\r\rИмпортировать с заменой кодов из файла?"),
                         ui::MessageButton::Ok)) {
                // This inner try reports database errors under their own heading; errors of
                // reading the archive go to the outer one.
                try {
                    const QVector<int> added = ThesaurusPackage::Import(c, packet);
                    if (!added.isEmpty())
                        select = added.last();
                } catch (const std::exception &e) {
                    ui::error(kit::errorText(QStringLiteral("Ошибка при сохранении в БД импортируемого раздела:\r"), e, {QString(), QStringLiteral("\r")}),
                              kThesaurusCaption);
                }
            }
        }
    } catch (const std::exception &e) {
        ui::information(kit::errorText(QStringLiteral("Ошибка при разархивировании файла ") + QDir::toNativeSeparators(*path) +
                            QStringLiteral(" :\r\r"), e, {QString(), QStringLiteral("\r")}),
                        kit::applicationTitle());
    }
    // The freeze ends before the reload, because reloadTree relies on UpdateActions to set the
    // actions for the new selection. Both catch blocks lead here, so an error can't leave the
    // window frozen.
    m_frozen = false;
    reloadTree(select);
    if (select == 0 && tvTezaurus->topLevelItemCount() > 0)
        tvTezaurus->setCurrentItem(tvTezaurus->topLevelItem(0));
}

// ---- Keys and closing ------------------------------------------------------------------

void TTezaurusFM::pickSection()
{
    // The choice is stored before accept, so the caller finds code, name and type in Picked once
    // the window has closed. Without a selected section the window stays open.
    const NestedSetNode *node = SelectedNode();
    if (!node)
        return;
    Picked = links::ThesaurusSectionPick{node->Data.Code, node->Data.Name, node->Data.Type};
    accept();
}

void TTezaurusFM::keyPressEvent(QKeyEvent *event)
{
    // Esc with a panel open cancels the panel, as its "Отменить" does.
    if (event->key() == Qt::Key_Escape && m_panel != Panel::None) {
        hidePanels();
        return;
    }
    // With no panel open, Esc reaches QDialog, which rejects the window.
    QDialog::keyPressEvent(event);
}

// Both accept and reject end here, which makes it the one place to remember the section and
// release the datasets.
void TTezaurusFM::done(int result)
{
    const NestedSetNode *node = SelectedNode();
    // The constructor looks for this code at the next opening; 0 means nothing was selected and
    // makes it skip the search.
    LastThesaurusSectionCode = node ? node->Data.Code : 0;
    // The datasets belong to the data module and outlive the window. The range is cancelled before
    // the closing, so the next user doesn't inherit the limit to one section.
    if (m_values && m_values->Active()) {
        m_values->SetIndexName(QString());
        m_values->CancelRange();
        m_values->Close();
        if (m_tree)
            m_tree->Close();
    }
    QDialog::done(result);
}
