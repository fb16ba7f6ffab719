/*
 * Checks that a thesaurus section can be chosen from and shows its values in a modal dialog.
 * SelectThesaurusValues puts the shared tree dataset on the section's row and limits the shared
 * values dataset to that section. The dialog takes neither as an argument: it reads its type,
 * title and items from those two positions, so the checks must run before it is built. A type-3
 * section fills the check list and is confirmed by the save action, other types fill the plain
 * list and are confirmed by Enter. The caller's text is written only after acceptance.
 */
#include "references/TSelTezValuesFM.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

constexpr int kItemHeight = 16;
constexpr int kButtonPanelHeight = 48;
constexpr int kHeightCap = 550;

} // namespace

bool SelectThesaurusValues(int sectionCode, QString &text)
{
    if (sectionCode < 1) {
        ui::error(QStringLiteral("Раздел тезауруса не найден, код равен 0"));
        return false;
    }
    ClientDataSet *tree = Datamod ? Datamod->dataSet(QStringLiteral("FcdsTezaurusTree")) : nullptr;
    ClientDataSet *values = Datamod ? Datamod->dataSet(QStringLiteral("FcdsTezaurusData")) : nullptr;
    if (!tree || !values)
        return false;
    try {
        if (!tree->Active())
            tree->Open();
        if (!tree->Locate(QStringLiteral("F_KOD_TEZ"), sectionCode)) {
            ui::error(QStringLiteral("Раздел тезауруса не найден, код = ") + QString::number(sectionCode));
            return false;
        }
        // Types 0 and 1 offer no list to choose from, so only type 2 and above go on.
        if (tree->FieldByName(QStringLiteral("F_TYPE_ELEMENT")).AsInteger() <= 1) {
            ui::error(QStringLiteral("Тип данных - значение, в выборе отказано"));
            return false;
        }
        if (!values->Active())
            values->Open();
        // SetRange works on the fields of the current index, so the index that starts with the
        // section key must exist and be selected first. NPP then orders the values inside the
        // section.
        if (!values->IndexExists(QStringLiteral("TEZ_DATA_IND")))
            values->AddIndex(QStringLiteral("TEZ_DATA_IND"), QStringLiteral("DH_TEZAURUS_TREE_ID;NPP"));
        values->SetIndexName(QStringLiteral("TEZ_DATA_IND"));
        const int key = tree->FieldByName(QStringLiteral("F_ID_DH_TEZAURUS_TREE")).AsInteger();
        // Equal start and end keep the rows of this one section. The range stays set because the
        // dialog's constructor walks the same dataset.
        values->SetRange(QVariantList{key}, QVariantList{key});
        if (values->IsEmpty()) {
            ui::error(QStringLiteral("В разделе нет данных, в выборе отказано"));
            return false;
        }
    } catch (const std::exception &e) {
        ui::error(QString::fromUtf8(e.what()));
        return false;
    }
    TSelTezValuesFM fm;
    if (fm.exec() != QDialog::Accepted)
        return false;
    text = fm.ResultText;
    return true;
}

TSelTezValuesFM::TSelTezValuesFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelTezValuesFM"));
    acOk = new QAction(QStringLiteral("Сохранить"), this);
    acOk->setObjectName(QStringLiteral("acOk"));
    addAction(acOk);
    auto *layout = new QVBoxLayout(this);
    lbValues = new QListWidget(this);
    lbValues->setObjectName(QStringLiteral("lbValues"));
    clbValues = new QListWidget(this);
    clbValues->setObjectName(QStringLiteral("clbValues"));
    lbValues->hide();
    clbValues->hide();
    layout->addWidget(lbValues, 1);
    layout->addWidget(clbValues, 1);
    pnButtons = new QWidget(this);
    pnButtons->setFixedHeight(kButtonPanelHeight);
    auto *buttons = new QHBoxLayout(pnButtons);
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("Сохранить"), pnButtons);
    btnOk->setDefault(true);
    auto *btnCancel = new QPushButton(QStringLiteral("Отмена"), pnButtons);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnButtons);
    connect(btnOk, &QPushButton::clicked, acOk, &QAction::trigger);
    connect(acOk, &QAction::triggered, this, &TSelTezValuesFM::acOkExecute);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A changed check mark, by mouse or by Space, ends in itemChanged and so refreshes the save
    // state.
    connect(clbValues, &QListWidget::itemChanged, this, &TSelTezValuesFM::UpdateActions);
    // The plain list is shown without the button panel, so Enter both takes the current text and
    // closes the dialog.
    kit::onEnter(lbValues, [this] {
        if (QListWidgetItem *item = lbValues->currentItem()) {
            ResultText = item->text();
            accept();
        }
        return true;
    });
    kit::onKey(clbValues, Qt::Key_Space, [this] {
        if (QListWidgetItem *item = clbValues->currentItem())
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return true;
    });

    ClientDataSet *tree = Datamod ? Datamod->dataSet(QStringLiteral("FcdsTezaurusTree")) : nullptr;
    ClientDataSet *values = Datamod ? Datamod->dataSet(QStringLiteral("FcdsTezaurusData")) : nullptr;
    if (tree && tree->Active() && !tree->IsEmpty()) {
        SectionType = tree->FieldByName(QStringLiteral("F_TYPE_ELEMENT")).AsInteger();
        setWindowTitle(tree->FieldByName(QStringLiteral("F_DISPLAY_NAME")).AsString());
    }
    QListWidget *list = SectionType == 3 ? clbValues : lbValues;
    if (values && values->Active())
        for (values->First(); !values->Eof(); values->Next()) {
            auto *item = new QListWidgetItem(values->FieldByName(QStringLiteral("ELEM_DATA")).AsString(), list);
            if (SectionType == 3) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
        }
    pnButtons->setVisible(SectionType == 3);
    list->show();
    if (list->count() > 0)
        list->setCurrentRow(0);
    list->setFocus();

    // The height follows the number of values, within a cap.
    const int frame = frameGeometry().height() - geometry().height();
    // Ten values of type 3 with a frame of 0 give 10 * 16 + 48 = 208, so the window becomes 228
    // high with a minimum of 213. Forty values give 688, which is cut to 550.
    int h = list->count() * kItemHeight + frame + (SectionType == 3 ? kButtonPanelHeight : 0);
    h = std::min(h, kHeightCap);
    resize(width(), h + 20);
    setMinimumHeight(h + 5);
    UpdateActions();
}

// Saving needs at least one checked value. In a plain section the check list is empty, so the
// action stays off.
void TSelTezValuesFM::UpdateActions()
{
    bool any = false;
    for (int i = 0; i < clbValues->count() && !any; ++i)
        any = clbValues->item(i)->checkState() == Qt::Checked;
    acOk->setEnabled(any);
    btnOk->setEnabled(any);
}

void TSelTezValuesFM::acOkExecute()
{
    // The state is computed afresh, so a direct call with nothing checked leaves the dialog open.
    UpdateActions();
    if (!acOk->isEnabled())
        return;
    // The texts come in list order, not in the order of checking: with A, B and C listed and C
    // checked before A, the result is "A, C".
    QStringList chosen;
    for (int i = 0; i < clbValues->count(); ++i)
        if (clbValues->item(i)->checkState() == Qt::Checked)
            chosen << clbValues->item(i)->text();
    ResultText = chosen.join(QStringLiteral(", "));
    accept();
}

