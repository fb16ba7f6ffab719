/*
 * Shows a tree of rubrics beside a grid of the selected rubric's diagnoses, lets a user with the
 * right edit both, and closes with acceptance when a diagnosis is picked. FormActivate opens the
 * datasets, builds the tree and sets the index; after that a change of tree selection runs
 * TreeChange, which narrows cdsIndices to the rubric. Commands open a panel or ask for
 * confirmation, and the save methods write in a transaction of their own, then read the data
 * again. Edits and deletions pass along the values last read, so that a conflict with another
 * desk's change can be refused.
 */
#include "references/TIndicesFM.h"

#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <optional>
#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>

#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

TIndicesFM *IndicesFM = nullptr;

namespace {

const QString kCaption = QStringLiteral("Показатели");
// FormActivate creates and selects this index; TreeChange sets a range only while it is the active
// one.
const QString kIndex = QStringLiteral("INDICES_IND1");

// Class headings bold green on aqua; the selected row bold blue on white.
class HeadingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The code is taken from column 0 whatever cell is painted, so the whole row gets one
        // look. This relies on FormActivate putting KOD_ALT first.
        const QString code = index.sibling(index.row(), 0).data().toString();
        if (option->state & QStyle::State_Selected) {
            option->font.setBold(true);
            option->palette.setColor(QPalette::Highlight, Qt::white);
            option->palette.setColor(QPalette::HighlightedText, Qt::blue);
        } else if (TIndicesFM::IsClassHeading(code)) {
            option->font.setBold(true);
            option->backgroundBrush = QColor(Qt::cyan);
            option->palette.setColor(QPalette::Text, QColor(Qt::darkGreen));
        }
    }
};

} // namespace

TIndicesFM::TIndicesFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("IndicesFM"));
    setWindowTitle(QStringLiteral("Классификатор МКБ Х"));
    // Both datasets come from Datamod and are not created here, which is why done() takes the
    // range and the index off again.
    cdsRef = Datamod->dataSet(QStringLiteral("cdsRef"));
    cdsIndices = Datamod->dataSet(QStringLiteral("cdsIndices"));

    // The tag travels in the action's data and becomes the operation number of RubricCommand or
    // DiagnosisCommand. The two groups count separately: 2 edits a rubric but deletes a diagnosis.
    // acPick has its own slot and needs no tag.
    const auto action = [this](const char *name, const QString &text, int tag = 0) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        return a;
    };
    acNewSection = action("acNewSection", QStringLiteral("Новый раздел"), 0);
    acNewLevel = action("acNewLevel", QStringLiteral("Новый уровень"), 1);
    acEditRubric = action("acEditRubric", QStringLiteral("Редактировать"), 2);
    acDelRubric = action("acDelRubric", QStringLiteral("Удалить раздел"), 3);
    acPick = action("acPick", QStringLiteral("Перенести в поле ввода"));
    acNewDiagnosis = action("acNewDiagnosis", QStringLiteral("Новый диагноз"), 0);
    acEditDiagnosis = action("acEditDiagnosis", QStringLiteral("Редактировать"), 1);
    acDelDiagnosis = action("acDelDiagnosis", QStringLiteral("Удалить диагноз"), 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(this);
    layout->addWidget(splitter);

    auto *left = new QWidget(splitter);
    left->setMinimumWidth(200);
    auto *leftLayout = new QVBoxLayout(left);
    tbRubrics = new QToolBar(left);
    tbRubrics->setObjectName(QStringLiteral("tbRubrics"));
    for (QAction *a : {acNewSection, acNewLevel, acEditRubric, acDelRubric})
        tbRubrics->addAction(a);
    leftLayout->addWidget(tbRubrics);
    tvRubrics = new QTreeWidget(left);
    tvRubrics->setObjectName(QStringLiteral("tvRubrics"));
    tvRubrics->setHeaderHidden(true);
    kit::expandOnEnter(tvRubrics, [this] {
        if (gridHasRows())
            grIndices->setFocus();
    });
    leftLayout->addWidget(tvRubrics, 1);
    pnRubric = new QWidget(left);
    pnRubric->setObjectName(QStringLiteral("pnRubric"));
    auto *rubricForm = new QVBoxLayout(pnRubric);
    rubricForm->addWidget(new QLabel(QStringLiteral("Класс/подкласс"), pnRubric));
    edRubric = new QLineEdit(pnRubric);
    edRubric->setObjectName(QStringLiteral("edRubric"));
    edRubric->setMaxLength(150);
    rubricForm->addWidget(edRubric);
    auto *rubricButtons = new QHBoxLayout;
    rubricButtons->setSpacing(24);
    btRubricSave = new QPushButton(QStringLiteral("Сохранить"), pnRubric);
    btRubricSave->setObjectName(QStringLiteral("btRubricSave"));
    btRubricCancel = new QPushButton(QStringLiteral("Отменить"), pnRubric);
    btRubricCancel->setObjectName(QStringLiteral("btRubricCancel"));
    rubricButtons->addStretch();
    rubricButtons->addWidget(btRubricSave);
    rubricButtons->addWidget(btRubricCancel);
    rubricButtons->addStretch();
    rubricForm->addLayout(rubricButtons);
    leftLayout->addWidget(pnRubric);
    pnRubric->setVisible(false);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    tbIndices = new QToolBar(right);
    tbIndices->setObjectName(QStringLiteral("tbIndices"));
    tbIndices->addAction(acPick);
    tbIndices->addSeparator();
    for (QAction *a : {acNewDiagnosis, acEditDiagnosis, acDelDiagnosis})
        tbIndices->addAction(a);
    rightLayout->addWidget(tbIndices);
    grIndices = new ui::DataGrid(right);
    grIndices->setObjectName(QStringLiteral("grIndices"));
    grIndices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grIndices->setSelectionBehavior(QAbstractItemView::SelectRows);
    grIndices->setItemDelegate(new HeadingDelegate(grIndices));
    kit::onEnter(grIndices, [this] {
        Pick();
        return true;
    });
    rightLayout->addWidget(grIndices, 1);
    pnDiagnosis = new QWidget(right);
    pnDiagnosis->setObjectName(QStringLiteral("pnDiagnosis"));
    auto *diagnosisForm = new QFormLayout(pnDiagnosis);
    edDiagnosis = new QLineEdit(pnDiagnosis);
    edDiagnosis->setObjectName(QStringLiteral("edDiagnosis"));
    edDiagnosis->setMaxLength(150);
    edKod = new QLineEdit(pnDiagnosis);
    edKod->setObjectName(QStringLiteral("edKod"));
    edKod->setMaxLength(20);
    // Enter in a panel's edit presses its default button.
    for (QLineEdit *e : {edRubric, edDiagnosis, edKod})
        kit::onEnter(e, [this] {
            // Asked at the moment of the key press, since the answer changes with the visible
            // panel and with whether its name field is filled.
            if (QPushButton *button = defaultButton())
                button->click();
            return true;
        });
    diagnosisForm->addRow(QStringLiteral("Диагноз"), edDiagnosis);
    diagnosisForm->addRow(QStringLiteral("Код МКБ"), edKod);
    auto *diagnosisButtons = new QHBoxLayout;
    btDiagnosisSave = new QPushButton(QStringLiteral("Сохранить"), pnDiagnosis);
    btDiagnosisSave->setObjectName(QStringLiteral("btDiagnosisSave"));
    btDiagnosisCancel = new QPushButton(QStringLiteral("Отменить"), pnDiagnosis);
    btDiagnosisCancel->setObjectName(QStringLiteral("btDiagnosisCancel"));
    diagnosisButtons->addStretch();
    diagnosisButtons->addWidget(btDiagnosisSave);
    diagnosisButtons->addWidget(btDiagnosisCancel);
    diagnosisForm->addRow(diagnosisButtons);
    rightLayout->addWidget(pnDiagnosis);
    pnDiagnosis->setVisible(false);
    splitter->setStretchFactor(1, 1);
    lbRight = new QLabel(QStringLiteral("Нет права «Актуализация БД, импорт данных, ЛПУ» (Доступ): классификатор "
                                        "только для просмотра и выбора кода. Разделы и диагнозы добавляет и "
                                        "изменяет пользователь с этим правом."),
                         this);
    lbRight->setObjectName(QStringLiteral("lbRight"));
    lbRight->setWordWrap(true);
    lbRight->setContentsMargins(6, 2, 6, 4);
    layout->addWidget(lbRight);
    resize(900, 600);

    for (QAction *a : {acNewSection, acNewLevel, acEditRubric, acDelRubric})
        connect(a, &QAction::triggered, this, [this, a] { RubricCommand(a->data().toInt()); });
    for (QAction *a : {acNewDiagnosis, acEditDiagnosis, acDelDiagnosis})
        connect(a, &QAction::triggered, this, [this, a] { DiagnosisCommand(a->data().toInt()); });
    connect(acPick, &QAction::triggered, this, &TIndicesFM::Pick);
    connect(grIndices, &QAbstractItemView::doubleClicked, this, &TIndicesFM::Pick);
    connect(btRubricSave, &QPushButton::clicked, this, &TIndicesFM::SaveRubric);
    connect(btRubricCancel, &QPushButton::clicked, this, &TIndicesFM::CancelRubric);
    connect(btDiagnosisSave, &QPushButton::clicked, this, &TIndicesFM::SaveDiagnosis);
    connect(btDiagnosisCancel, &QPushButton::clicked, this, &TIndicesFM::CancelDiagnosis);
    connect(edRubric, &QLineEdit::textChanged, this, &TIndicesFM::updateSaveButtons);
    connect(edDiagnosis, &QLineEdit::textChanged, this, &TIndicesFM::updateSaveButtons);
    connect(tvRubrics, &QTreeWidget::currentItemChanged, this, [this] {
        // Off until FormActivate has set the index, and again while SaveRubric rebuilds the tree,
        // so the grid doesn't follow rubrics selected only in passing.
        if (m_treeHandlerAttached)
            TreeChange();
    });
    updateSaveButtons();
}

TIndicesFM::~TIndicesFM()
{
    // The check keeps the pointer when it refers to another instance.
    if (IndicesFM == this)
        IndicesFM = nullptr;
}

bool TIndicesFM::IsClassHeading(const QString &code)
{
    // I10 counts as a heading, with or without blanks around it; I10.1 with its five characters
    // does not.
    return code.trimmed().size() == 3;
}

bool TIndicesFM::IsHypertensionCode(const QString &code)
{
    // Compares the first three characters as text: I11.9 gives I11 and passes, I16 is above the
    // range, and the shorter I1 sorts below I10 and fails. Lower-case codes fail too.
    const QString head = code.left(3);
    return head >= QLatin1String("I10") && head <= QLatin1String("I15");
}

void TIndicesFM::showError(const QString &prefix, const std::exception &e)
{
    kit::showError(prefix, e, {QString(), QStringLiteral("  ")}, kCaption);
}

void TIndicesFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

// Prepares data and grid in an order that matters: the tree is read from a freshly opened cdsRef,
// the index has to exist before it is selected, and tree changes are let through only at the end.
// The closing TreeChange then sets the first range; if a missing connection or an error kept the
// index from being set, it only refreshes the buttons.
void TIndicesFM::FormActivate()
{
    if (Datamod->SQLConnection1.isConnected()) {
        try {
            grIndices->setDataSet(cdsIndices);
            if (cdsRef->Active())
                cdsRef->Close();
            cdsRef->Open();
            cdsRef->First();
            BuildRubricTree();
            if (!cdsIndices->Active())
                cdsIndices->Open();
            // REF_ID leads, so a range on that field alone picks out one rubric, and KOD_ALT
            // orders its diagnoses by code.
            if (!cdsIndices->IndexExists(kIndex))
                cdsIndices->AddIndex(kIndex, QStringLiteral("REF_ID;KOD_ALT"));
            cdsIndices->SetIndexName(kIndex);
            grIndices->gridModel()->setColumns({{QStringLiteral("KOD_ALT"), QStringLiteral("Код"), 40},
                                                {QStringLiteral("DISPLAY_NAME"), QStringLiteral("Название"), 320}});
            grIndices->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The code column shows its title and a full code such as "M99.99".
            const int code = std::max({40, grIndices->horizontalHeader()->sectionSizeHint(0),
                                       grIndices->fontMetrics().horizontalAdvance(QStringLiteral("M99.99")) + 12});
            grIndices->gridModel()->column(QStringLiteral("KOD_ALT")).width = code;
            grIndices->setColumnWidth(0, code);
            m_treeHandlerAttached = true;
        } catch (const std::exception &e) {
            showError(QStringLiteral("MainFormActivate Error:"), e);
        }
    }
    TreeChange();
    UpdateButtons();
}

// Builds the tree in one pass over cdsRef, which must stand on its first row and list a parent
// before its children. Signals are blocked, so selecting an item here doesn't run TreeChange; both
// callers run it afterwards.
void TIndicesFM::BuildRubricTree()
{
    const QSignalBlocker block(tvRubrics);
    tvRubrics->clear();
    QTreeWidgetItem *remembered = nullptr;
    tvRubrics->setUpdatesEnabled(false);
    try {
        // The first row is the root of the nested set.
        if (!cdsRef->Eof())
            cdsRef->Next();
        // Holds the last item seen at each level, so a row's parent is the entry one level up.
        // Stored levels 1, 2, 2, 3 become 0, 1, 1, 2: the second and third rows go under the
        // first, the fourth under the third.
        QVector<QTreeWidgetItem *> byLevel{nullptr};
        int previousLevel = 0;
        QTreeWidgetItem *previous = nullptr;
        for (; !cdsRef->Eof(); cdsRef->Next()) {
            const int level = cdsRef->FieldByName(QStringLiteral("F_N_LEVEL")).AsInteger() - 1;
            QTreeWidgetItem *parent = nullptr;
            // A jump of more than one level, such as from 0 to 2, may have no fitting item at the
            // level between, so the row goes under the one just before it.
            if (level > previousLevel + 1)
                parent = previous;
            else if (level > 0)
                parent = byLevel.value(level - 1);
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvRubrics);
            item->setText(0, cdsRef->FieldByName(QStringLiteral("F_DISPLAY_NAME")).AsString());
            item->setData(0, LeftRole, cdsRef->FieldByName(QStringLiteral("F_N_LEFT")).AsInteger());
            const int id = cdsRef->FieldByName(QStringLiteral("F_ID_REF")).AsInteger();
            item->setData(0, IdRole, id);
            if (HypertensionOnly && id == 130)
                remembered = item;
            const int slot = std::max(level, 0);
            if (byLevel.size() <= slot)
                byLevel.resize(slot + 1);
            byLevel[slot] = item;
            previousLevel = level;
            previous = item;
        }
    } catch (const std::exception &e) {
        showError(QStringLiteral("BuildRefTree Error:"), e);
    }
    tvRubrics->setUpdatesEnabled(true);
    // With HypertensionOnly just the remembered rubric is selected, and nothing is selected here
    // if the data lacks it. Otherwise the first top-level rubric is taken.
    if (HypertensionOnly) {
        if (remembered) {
            tvRubrics->setCurrentItem(remembered);
            grIndices->setFocus();
        }
    } else if (tvRubrics->topLevelItemCount() > 0) {
        tvRubrics->setCurrentItem(tvRubrics->topLevelItem(0));
    }
}

int TIndicesFM::selectedId() const
{
    QTreeWidgetItem *item = tvRubrics->currentItem();
    // -1 stands for no selection; TreeChange then asks for the diagnoses of rubric -1.
    return item ? item->data(0, IdRole).toInt() : -1;
}

QTreeWidgetItem *TIndicesFM::findRubric(int id) const
{
    QTreeWidgetItemIterator it(tvRubrics);
    for (; *it; ++it)
        if ((*it)->data(0, IdRole).toInt() == id)
            return *it;
    // SaveRubric takes null to mean there is nothing to go back to and leaves the selection made
    // by BuildRubricTree.
    return nullptr;
}

bool TIndicesFM::gridHasRows() const
{
    return cdsIndices && cdsIndices->Active() && !cdsIndices->IsEmpty();
}

QString TIndicesFM::currentCode() const
{
    return gridHasRows() ? cdsIndices->FieldByName(QStringLiteral("KOD_ALT")).AsString() : QString();
}

void TIndicesFM::TreeChange()
{
    // The range is meant for the REF_ID index, so with another index active, or a closed dataset,
    // the rows are left alone.
    if (!cdsIndices->Active() || cdsIndices->IndexName() != kIndex) {
        UpdateButtons();
        return;
    }
    cdsIndices->DisableControls();
    cdsIndices->CancelRange();
    // Start and end carry one value for the two-field index, so REF_ID is fixed and KOD_ALT stays
    // open. Controls are disabled meanwhile so the grid doesn't show the unranged rows in between.
    cdsIndices->SetRange(QVariantList{selectedId()}, QVariantList{selectedId()});
    cdsIndices->First();
    cdsIndices->EnableControls();
    UpdateButtons();
}

void TIndicesFM::UpdateButtons()
{
    const bool right = CurrentUser.DB_UPDATE;
    QTreeWidgetItem *item = tvRubrics->currentItem();
    const bool rows = gridHasRows();
    // A toolbar is off while its own panel is open, so a second command can't replace the
    // operation in progress. The tree and the grid are not disabled here, which is why an edit is
    // saved by its remembered key and not by the current row.
    tbRubrics->setEnabled(!pnRubric->isVisible());
    tbIndices->setEnabled(!pnDiagnosis->isVisible());
    acNewSection->setEnabled(right);
    acNewLevel->setEnabled(item && right);
    acEditRubric->setEnabled(item && right);
    acDelRubric->setEnabled(tvRubrics->topLevelItemCount() > 0 && item && item->childCount() == 0 && right);
    acNewDiagnosis->setEnabled(item && right);
    acEditDiagnosis->setEnabled(rows && right);
    acDelDiagnosis->setEnabled(rows && right);
    acPick->setEnabled(HypertensionOnly ? rows && IsHypertensionCode(currentCode()) : rows);
    lbRight->setVisible(!right);
}

void TIndicesFM::updateSaveButtons()
{
    // Only the name is required; an empty diagnosis code does not block saving.
    btRubricSave->setEnabled(!edRubric->text().trimmed().isEmpty());
    btDiagnosisSave->setEnabled(!edDiagnosis->text().trimmed().isEmpty());
    // A dialog has one default button: that of the panel in view.
    if (QPushButton *button = defaultButton())
        button->setDefault(true);
}

QPushButton *TIndicesFM::defaultButton() const
{
    if (pnRubric->isVisible())
        return btRubricSave->isEnabled() ? btRubricSave : btRubricCancel;
    if (pnDiagnosis->isVisible())
        return btDiagnosisSave->isEnabled() ? btDiagnosisSave : btDiagnosisCancel;
    return nullptr;
}

// Starts operation 0 (new section), 1 (new level), 2 (edit) or 3 (delete) and records it for
// SaveRubric. Deletion needs no panel: after a Yes it saves at once. The others open the panel,
// whose save button goes on from there.
void TIndicesFM::RubricCommand(int operation)
{
    RubricOperation = operation;
    if (operation == 3) {
        if (!acDelRubric->isEnabled())
            return;
        if (ui::askYesNo(QStringLiteral("Вы действительно хотите удалить раздел ?"), ui::kConfirmCaption,
                         ui::MessageButton::No) == ui::MessageButton::Yes)
            SaveRubric();
        return;
    }
    if (operation == 2 && tvRubrics->currentItem()) {
        edRubric->setText(tvRubrics->currentItem()->text(0));
        // Remembers the rubric as it was when editing began; SaveRubric uses this key even if the
        // tree selection moves while the panel is open.
        m_rubricRead = rubricAsShown(tvRubrics->currentItem());
    }
    pnRubric->setVisible(true);
    UpdateButtons();
    updateSaveButtons();
    edRubric->setFocus();
}

void TIndicesFM::CancelRubric()
{
    pnRubric->setVisible(false);
    UpdateButtons();
    edRubric->clear();
}

// Carries out the recorded operation, rebuilds the tree and selects the rubric concerned. Drawing,
// the tree handler and the grid's controls are switched off first and have to be switched on again
// after a failure too, so the catches fall through to the shared ending instead of returning.
void TIndicesFM::SaveRubric()
{
    QTreeWidgetItem *item = tvRubrics->currentItem();
    // A new section is the one operation that works with nothing selected; it then goes to the top
    // level.
    if (RubricOperation != 0 && !item)
        return;
    tvRubrics->setUpdatesEnabled(false);
    m_treeHandlerAttached = false;
    cdsIndices->DisableControls();
    int selectAfter = -1;
    QString refusedText;
    platform::db::Connection &db = Datamod->SQLConnection1;
    const QString text = edRubric->text();
    // Declared outside the try so that the catches can reset it, which ends the transaction before
    // messages are shown and data is read again.
    std::optional<platform::db::OwnTransaction> tx;
    try {
        tx.emplace(db);
        switch (RubricOperation) {
        case 0:
        case 1: {
            // A new level goes under the selected rubric, a new section beside it: for a selected
            // child its parent is used, while a top-level item has none and place 1 is passed.
            QTreeWidgetItem *parent = RubricOperation == 1 ? item : (item ? item->parent() : nullptr);
            StoredProc *sp = Datamod->storedProc(QStringLiteral("spInsRef"));
            // The parent's place as stored now, not as read: another desk's
            // rubric added or deleted meanwhile has moved it.
            sp->ParamByName(QStringLiteral("P_N_LEFT")).Value =
                parent ? IndicesStore(db).PlaceOf(parent->data(0, IdRole).toInt()) : 1;
            sp->ParamByName(QStringLiteral("P_DISPLAY_NAME")).Value = text;
            sp->ParamByName(QStringLiteral("P_DESCRIPTION")).Value = QVariant();
            sp->ExecProc();
            selectAfter = sp->ParamByName(QStringLiteral("F_ID_REF")).AsInteger();
            break;
        }
        case 2:
            // By its key, not by the place read: another desk's rubric added
            // or deleted meanwhile has moved the places.
            IndicesStore(db).RenameRubric(m_rubricRead.Key, text, m_rubricRead.Name);
            selectAfter = m_rubricRead.Key;
            break;
        case 3: {
            QTreeWidgetItem *parent = item->parent();
            const int index = parent ? parent->indexOfChild(item) : tvRubrics->indexOfTopLevelItem(item);
            // Picks the neighbour to select after the deletion: the previous sibling, or the
            // parent for a first child. Deleting the child at index 2 selects index 1. A first
            // top-level rubric has neither, and selectAfter stays -1.
            QTreeWidgetItem *previous = index > 0 ? (parent ? parent->child(index - 1) : tvRubrics->topLevelItem(index - 1))
                                                  : parent;
            if (previous)
                selectAfter = previous->data(0, IdRole).toInt();
            IndicesStore(db).DeleteRubric(rubricAsShown(item));
            break;
        }
        default:
            break;
        }
        tx->commit();
        cdsIndices->Refresh();
        cdsRef->Close();
        cdsRef->Open();
    } catch (const platform::db::Error &e) {
        tx.reset();  // only the transaction this save started
        if (e.kind() == platform::db::ErrorKind::UpdateConflict) {
            // Refused: the tree and the diagnoses are read again, the rubric
            // stays selected and the panel keeps what was typed.
            refusedText = e.message();
            selectAfter = RubricOperation == 2 ? m_rubricRead.Key : item ? item->data(0, IdRole).toInt() : -1;
        } else {
            showError(QStringLiteral("RefOperation Error:"), e);
        }
        try {
            if (!refusedText.isEmpty())
                cdsIndices->Refresh();
            cdsRef->Close();
            cdsRef->Open();
        } catch (const std::exception &reload) {
            showError(QStringLiteral("RefOperation Error:"), reload);
        }
    } catch (const std::exception &e) {
        tx.reset();  // only the transaction this save started
        showError(QStringLiteral("RefOperation Error:"), e);
        // The tree is rebuilt from the database; when even that read fails
        // the user is told so, since the tree then shows what was there.
        try {
            cdsRef->Close();
            cdsRef->Open();
        } catch (const std::exception &reload) {
            showError(QStringLiteral("RefOperation Error:"), reload);
        }
    }
    // BuildRubricTree skips the row it starts on as the root, so the cursor has to be on the first
    // one.
    if (cdsRef->Active())
        cdsRef->First();
    BuildRubricTree();
    tvRubrics->setUpdatesEnabled(true);
    m_treeHandlerAttached = true;
    if (QTreeWidgetItem *again = findRubric(selectAfter))
        tvRubrics->setCurrentItem(again);
    cdsIndices->EnableControls();
    // Needed even when the selection looks unchanged: the handler was off, so the range hasn't
    // followed the rebuilt tree.
    TreeChange();
    if (!refusedText.isEmpty()) {
        ui::warning(refusedText, kCaption);
        // The next save compares with the rubric as now shown; one gone stays gone.
        if (RubricOperation != 3) {
            if (QTreeWidgetItem *again = findRubric(m_rubricRead.Key); again && RubricOperation == 2)
                m_rubricRead = rubricAsShown(again);
            UpdateButtons();
            updateSaveButtons();
            return;
        }
    }
    // Reached after success, after other errors and after a refused deletion; a refused insert or
    // edit has returned above with the panel still open.
    pnRubric->setVisible(false);
    UpdateButtons();
    edRubric->clear();
}

// Gathers key, texts and diagnosis ids of a rubric from the loaded datasets. It moves the
// cdsIndices cursor and leaves it on the first row.
RubricRead TIndicesFM::rubricAsShown(const QTreeWidgetItem *item) const
{
    RubricRead read;
    read.Key = item->data(0, IdRole).toInt();
    read.Name = cdsRef->Lookup(QStringLiteral("F_ID_REF"), read.Key, QStringLiteral("F_DISPLAY_NAME"));
    read.Description = cdsRef->Lookup(QStringLiteral("F_ID_REF"), read.Key, QStringLiteral("F_DESCRIPTION"));
    // The diagnoses the grid shows for it (the range is the selected rubric's).
    if (cdsIndices->Active()) {
        for (cdsIndices->First(); !cdsIndices->Eof(); cdsIndices->Next())
            if (cdsIndices->FieldByName(QStringLiteral("REF_ID")).AsInteger() == read.Key)
                read.Diagnoses << cdsIndices->FieldByName(QStringLiteral("ID_INDICES")).AsInteger();
        cdsIndices->First();
    }
    return read;
}

void TIndicesFM::readDiagnosis()
{
    if (!gridHasRows())
        return;
    m_diagnosisRead.Key = cdsIndices->FieldByName(QStringLiteral("ID_INDICES")).AsInteger();
    m_diagnosisRead.Name = cdsIndices->FieldByName(QStringLiteral("DISPLAY_NAME")).Value();
    m_diagnosisRead.Code = cdsIndices->FieldByName(QStringLiteral("KOD_ALT")).Value();
}

// Operation 0 adds, 1 edits and 2 deletes; only deletion goes straight to SaveDiagnosis. For 1 the
// fields are filled and the same values kept by readDiagnosis, so the save can hand over what the
// user saw when editing began.
void TIndicesFM::DiagnosisCommand(int operation)
{
    DiagnosisOperation = operation;
    if (operation == 2) {
        if (!acDelDiagnosis->isEnabled())
            return;
        if (ui::askYesNo(QStringLiteral("Вы действительно хотите удалить диагноз ?"), ui::kConfirmCaption,
                         ui::MessageButton::No) == ui::MessageButton::Yes)
            SaveDiagnosis();
        return;
    }
    if (operation == 1 && gridHasRows()) {
        edDiagnosis->setText(cdsIndices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        edKod->setText(cdsIndices->FieldByName(QStringLiteral("KOD_ALT")).AsString());
        readDiagnosis();
    }
    pnDiagnosis->setVisible(true);
    UpdateButtons();
    updateSaveButtons();
    edKod->setFocus();
}

void TIndicesFM::CancelDiagnosis()
{
    pnDiagnosis->setVisible(false);
    UpdateButtons();
    edDiagnosis->clear();
    edKod->clear();
}

// Writes the recorded operation in its own transaction and refreshes the list after the commit. A
// refused edit or deletion leaves through the return in the middle; the other outcomes run to the
// end, which closes the panel and clears its fields.
void TIndicesFM::SaveDiagnosis()
{
    platform::db::Connection &db = Datamod->SQLConnection1;
    cdsIndices->DisableControls();
    std::optional<platform::db::OwnTransaction> tx;
    try {
        tx.emplace(db);
        if (DiagnosisOperation == 0) {
            StoredProc *sp = Datamod->storedProc(QStringLiteral("spInsIndices"));
            // The rubric selected at the moment of saving, not the one selected when the panel was
            // opened.
            sp->ParamByName(QStringLiteral("P_REF_ID")).Value = selectedId();
            sp->ParamByName(QStringLiteral("P_DISPLAY_NAME")).Value = edDiagnosis->text();
            sp->ParamByName(QStringLiteral("P_KOD_ALT")).Value = edKod->text();
            sp->ParamByName(QStringLiteral("P_EIZ")).Value = QVariant();
            sp->ParamByName(QStringLiteral("P_KOL_DEC")).Value = QVariant();
            sp->ExecProc();
        } else {
            // The current row serves the deletion only; an edit uses the remembered key, since the
            // user may have moved in the grid with the panel open.
            const int id = cdsIndices->FieldByName(QStringLiteral("ID_INDICES")).AsInteger();
            if (DiagnosisOperation == 1) {
                IndicesStore(db).UpdateDiagnosis(m_diagnosisRead.Key, edDiagnosis->text(), edKod->text(),
                                                 m_diagnosisRead.Name, m_diagnosisRead.Code);
            } else {
                // The diagnosis as the list shows it; one gone is nothing to do.
                IndicesStore(db).DeleteDiagnosis(id, cdsIndices->FieldByName(QStringLiteral("DISPLAY_NAME")).Value(),
                                                 cdsIndices->FieldByName(QStringLiteral("KOD_ALT")).Value());
            }
        }
        tx->commit();
        cdsIndices->Refresh();
    } catch (const platform::db::Error &e) {
        tx.reset();  // only the transaction this save started
        if (e.kind() == platform::db::ErrorKind::UpdateConflict && (DiagnosisOperation == 1 || DiagnosisOperation == 2)) {
            // Refused: the list is read again, the panel keeps what was
            // typed, and the next save compares with the diagnosis as now
            // shown (one gone stays gone).
            ui::warning(e.message(), kCaption);
            try {
                cdsIndices->Refresh();
            } catch (const std::exception &reload) {
                showError(QStringLiteral("IndiceOperation Error:"), reload);
            }
            // This path returns early, so it has to undo DisableControls itself and set the range
            // again before Locate looks for the diagnosis.
            cdsIndices->EnableControls();
            TreeChange();
            if (DiagnosisOperation == 1 && cdsIndices->Active()
                && cdsIndices->Locate(QStringLiteral("ID_INDICES"), m_diagnosisRead.Key))
                readDiagnosis();
            UpdateButtons();
            return;
        }
        showError(QStringLiteral("IndiceOperation Error:"), e);
    } catch (const std::exception &e) {
        tx.reset();  // only the transaction this save started
        showError(QStringLiteral("IndiceOperation Error:"), e);
    }
    cdsIndices->EnableControls();
    TreeChange();
    pnDiagnosis->setVisible(false);
    UpdateButtons();
    edDiagnosis->clear();
    edKod->clear();
}

void TIndicesFM::Pick()
{
    // The main window's editor use returns no pick.
    if (ReferenceEditMode == 1 || !gridHasRows())
        return;
    // Repeats the condition of acPick, because double click and Enter call Pick directly.
    if (HypertensionOnly && !IsHypertensionCode(currentCode()))
        return;
    accept();
}

void TIndicesFM::done(int result)
{
    // Runs for acceptance and rejection alike, as QDialog sends both through done(). Once the
    // index is taken off, TreeChange leaves the rows alone.
    if (cdsIndices && cdsIndices->Active()) {
        cdsIndices->CancelRange();
        cdsIndices->SetIndexName(QString());
    }
    QDialog::done(result);
}

