/*
 * Shows the book of patients' work places as a grid with an edit panel, on top of CodeBookWindow,
 * which takes its table, columns and delete rule from a descriptor. The panel's edits are bound to
 * the dataset's fields, so an add or edit opens a pending row, typing goes to that row, and the
 * save posts it. Two more paths run beside this: a filter by territory, and a copy followed by an
 * assign that replaces one work place with another through ReferenceRoutines. UpdateActions ties
 * them together by enabling actions from the user's right, the panel's visibility and the
 * dataset's state.
 */
#include "references/TWPlacesFM.h"
#include "core/routines/ReferenceRoutines.h"

#include "references/TReferencesFM.h"
#include "references/TWPlacesFMSupport.h"

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/EnterOrder.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

const QString kSaveFailure = QStringLiteral("Ошибка 2 при сохранении места работы:");

// Describes this book to the base window. The usages entry names PATIENT.WORKING_PLACE_KOD as the
// reference that forbids a delete, along with the text the user then sees.
CodeBookDescriptor workPlaces()
{
    CodeBookDescriptor d;
    d.name = "WPlacesFM";
    d.toolbar = "tbWPlaces";
    d.grid = "grWPlaces";
    d.dataSet = QStringLiteral("cdsWPlaces");
    d.columns = {
        {QStringLiteral("KOD"), QStringLiteral("Код"), 60},
        {QStringLiteral("NAME"), QStringLiteral("Название"), 280},
        {QStringLiteral("INN_VARCHAR"), QStringLiteral("ИНН"), 80},
        {QStringLiteral("KPP"), QStringLiteral("КПП"), 80},
        {QStringLiteral("VARCHAR1"), QStringLiteral("ОКВЭД"), 60},
        {QStringLiteral("OKPO"), QStringLiteral("Код отрасли"), 60},
        {QStringLiteral("KOD_REGION"), QStringLiteral("КОПФ"), 60},
    };
    d.layoutSection = QStringLiteral("WORK_PLACES");
    d.size = QSize(760, 560);
    // A lambda rather than a value, so the right is read at the time of the call and not when the
    // descriptor is built.
    d.mayEdit = [] { return CurrentUser.REF_REGISTER_EDIT; };
    d.codeField = QStringLiteral("KOD");
    d.nameField = QStringLiteral("NAME");
    d.usages = {{QStringLiteral("PATIENT"), QStringLiteral("WORKING_PLACE_KOD"),
                 QStringLiteral("На это предприятие есть ссылки у пациентов.\r\rУдаление невозможно.")}};
    d.deleteFailure = QStringLiteral("Ошибка при удалении места работы:");
    return d;
}

} // namespace

// Order matters here: the edits must exist before they are chained, connected and bound, and
// UpdateActions comes last because it reads edKod and edName.
TWPlacesFM::TWPlacesFM(QWidget *parent)
    : CodeBookWindow(parent, workPlaces())
{
    setWindowTitle(QStringLiteral("Места работы пациентов"));
    acRegionFilter = ui::addWindowAction(this, "acRegionFilter", QStringLiteral("Фильтр по территории"));
    acCopy = ui::addWindowAction(this, "acCopy", QStringLiteral("Копировать"));
    acAssign = ui::addWindowAction(this, "acAssign", QStringLiteral("Назначить"));
    // The toolbar is filled in two calls so that the filter check box lands between the territory
    // filter and the search.
    fillToolbar({acAdd, acEdit, acDel, nullptr, acRegionFilter});
    addFilterCheck();
    fillToolbar({nullptr, acFind, acSelect, acExit});

    // With this policy the grid emits customContextMenuRequested, which the handler below answers
    // with pmWPlaces.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    pmWPlaces = new QMenu(this);
    pmWPlaces->setObjectName(QStringLiteral("pmWPlaces"));
    pmWPlaces->addAction(acCopy);
    pmWPlaces->addAction(acAssign);

    edKod = panel.addEdit("edKod", QStringLiteral("Код"));
    edName = panel.addEdit("edName", QStringLiteral("Название"), 150);
    edNameShort = panel.addEdit("edNameShort", QStringLiteral("Название короткое"), 29);
    edInn = panel.addEdit("edInn", QStringLiteral("ИНН"), 15);
    edKpp = panel.addEdit("edKpp", QStringLiteral("КПП"), 9);
    edFcc = panel.addEdit("edFcc", QStringLiteral("Код ФСС"), 10);
    edOkpo = panel.addEdit("edOkpo", QStringLiteral("Отрасль"), 9);
    edKopf = panel.addEdit("edKopf", QStringLiteral("КОПФ"));
    edOkved = panel.addEdit("edOkved", QStringLiteral("ОКВЭД"), 8);
    panel.finish();
    // edNameShort is left out of the chain, so Enter goes from edName directly to edInn. The
    // separate step below leads from the short name back into the chain at edInn.
    enterOrder->chain({edKod, edName, edInn, edKpp, edFcc, edOkpo, edKopf, edOkved});
    enterOrder->step(edNameShort, edInn);
    // Enter in the last field saves, but only while acSave is enabled, that is, with both code and
    // name filled in.
    enterOrder->step(edOkved, kit::when([this] { return acSave->isEnabled(); }, panel.save));
    for (QLineEdit *e : {edName, edNameShort})
        kit::capitalizeFirstLetter(e);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbWPlaces"));
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("Территория"), status));
    status->addWidget(new QLabel(status), 1);
    layout()->addWidget(status);

    connect(acRegionFilter, &QAction::triggered, this, &TWPlacesFM::acRegionFilterExecute);
    connect(acCopy, &QAction::triggered, this, &TWPlacesFM::acCopyExecute);
    connect(acAssign, &QAction::triggered, this, &TWPlacesFM::acAssignExecute);
    // The point arrives in the coordinates of the grid's viewport, so the viewport and not the
    // grid has to map it to the screen.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmWPlaces->popup(grid->viewport()->mapToGlobal(at)); });
    // Only these two fields decide whether acSave is enabled, so only their changes need a
    // refresh.
    for (QLineEdit *e : {edKod, edName})
        connect(e, &QLineEdit::textChanged, this, &TWPlacesFM::UpdateActions);

    // Without a dataset the window still opens, with its edits unbound; UpdateActions allows for
    // the null.
    if (ClientDataSet *ds = DataSet()) {
        if (!ds->Active())
            ds->Open();
        grid->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        grid->horizontalHeader()->setStretchLastSection(true);
        const struct { QLineEdit *edit; const char *field; } bound[] = {
            {edKod, "KOD"}, {edName, "NAME"}, {edNameShort, "NAME_SHORT"}, {edInn, "INN_VARCHAR"},
            {edKpp, "KPP"}, {edFcc, "FCC"}, {edOkpo, "OKPO"}, {edKopf, "KOD_REGION"}, {edOkved, "VARCHAR1"},
        };
        for (const auto &b : bound)
            ui::FieldBinding::bind(b.edit, ds, QString::fromLatin1(b.field));
    }
    UpdateActions();
}

// The base runs first and the lines below then settle this window's own rules. acSelect depends on
// acDel, whose state is not set here.
void TWPlacesFM::UpdateActions()
{
    CodeBookWindow::UpdateActions();
    ClientDataSet *ds = DataSet();
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    const bool shown = PanelShown();
    acSelect->setEnabled(EditMode == 0 && acDel->isEnabled());
    // An empty grid still allows a new choice while a filter is on: if the chosen territory has no
    // work places, the user could not otherwise pick another one.
    acRegionFilter->setEnabled(!shown && (!empty || (ds && ds->Filtered())));
    // Depends on the filter text, not on whether the filter is on, so a filter that is switched
    // off can be switched on again.
    cbFilter->setEnabled(!shown && ds && !ds->Filter().isEmpty());
    acSave->setEnabled(right && shown && !edKod->text().trimmed().isEmpty() && !edName->text().trimmed().isEmpty());
    acCopy->setEnabled(!shown && !empty);
    // Rewriting every patient's work place needs the right to edit the book.
    acAssign->setEnabled(right && !shown && !empty);
}

// Takes the new ID and the last code from the procedure before appending the row. The code is
// raised by one: F_KOD 41 gives the new row 42. On failure the pending row is dropped and false is
// returned.
bool TWPlacesFM::StartAdd()
{
    ClientDataSet *ds = DataSet();
    try {
        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDWPlaces"));
        gen->ExecProc();
        ds->Append();
        ds->FieldByName(QStringLiteral("ID")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
        ds->FieldByName(QStringLiteral("KOD")).SetValue(gen->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1);
    } catch (const std::exception &e) {
        kit::dropPendingRow(*ds);
        kit::showError(kSaveFailure, e);
        return false;
    }
    return true;
}

bool TWPlacesFM::StartEdit()
{
    DataSet()->Edit();
    return true;
}

// Checks that the code is free when adding, then posts the pending row.
void TWPlacesFM::acSaveExecute()
{
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    ClientDataSet *ds = DataSet();
    try {
        if (acAdd->isChecked()) {
            StoredProc *find = Datamod->storedProc(QStringLiteral("spWPlaceFind"));
            find->ParamByName(QStringLiteral("P_KOD")).Value = WholeNumberOrThrow(edKod->text());
            find->ExecProc();
            if (find->ParamByName(QStringLiteral("F_RESULT")).AsInteger() == 1) {
                // A taken code keeps the panel open and the row pending, so the user can correct
                // the code and save again without losing the other fields.
                ui::error(QStringLiteral("Предприятие с таким кодом уже есть в справочнике"));
                edKod->setFocus();
                return;
            }
        }
    } catch (const std::exception &e) {
        kit::dropPendingRow(*ds);
        // The row is gone: the bound panel would now edit another one.
        hidePanel();
        kit::showError(kSaveFailure, e);
        return;
    }
    kit::applyGuarded(*ds, kSaveFailure, [ds] { ds->Post(); });
    // Saved, or the row is gone: either way the panel closes.
    hidePanel();
}

void TWPlacesFM::acRegionFilterExecute()
{
    if (!acRegionFilter->isEnabled())
        return;
    TReferencesFM picker(this);
    picker.RightsKind = 0;
    picker.ShowCode = true;
    picker.CodeEditable = false;
    picker.GeneratorProc = Datamod->storedProc(QStringLiteral("spIDRegions"));
    picker.TableName = QStringLiteral("REGIONS");
    picker.IdFieldName = QStringLiteral("ID");
    picker.NameFieldName = QStringLiteral("NAME");
    picker.setWindowTitle(QStringLiteral("Выбор территории для фильтра"));
    ClientDataSet *picked = pickFilterValue(picker, QStringLiteral("dsRegions"));
    // No choice leaves the present filter as it was.
    if (!picked || picked->IsEmpty())
        return;
    ApplyRegionFilter(picked->FieldByName(QStringLiteral("F_KOD")).AsInteger());
}

// Replaces any earlier filter text: code 77 gives "KOD_REGION = 77". UpdateActions must follow,
// since cbFilter and acRegionFilter depend on the filter just set.
void TWPlacesFM::ApplyRegionFilter(int regionCode)
{
    ClientDataSet *ds = DataSet();
    ds->SetFilter(QStringLiteral("KOD_REGION = ") + QString::number(regionCode));
    ds->SetFiltered(true);
    filterApplied();
    UpdateActions();
}

// Keeps the code and name by value, so the user can move to another row before assigning.
void TWPlacesFM::acCopyExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || ds->IsEmpty())
        return;
    m_copyCode = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    m_copyName = ds->FieldByName(QStringLiteral("NAME")).AsString();
}

// Replaces the copied place with the current row's. Copy on code 5, move to code 8 and assign:
// ReplaceWorkPlace gets 5 as old and 8 as new. Without a copied code above zero nothing happens.
void TWPlacesFM::acAssignExecute()
{
    if (!acAssign->isEnabled() || m_copyCode <= 0)
        return;
    ClientDataSet *ds = DataSet();
    const int oldCode = m_copyCode;
    const QString oldName = m_copyName;
    // The copy is used up before the question, so after a No the user has to copy again.
    m_copyCode = 0;
    m_copyName.clear();
    const int newCode = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    const QString newName = ds->FieldByName(QStringLiteral("NAME")).AsString();
    const QString question = QStringLiteral("Вы действительно хотите место работы \r\"") + oldName +
                             QStringLiteral("\" заменить на \"") + newName + QStringLiteral("\" ?");
    if (ui::askYesNo(question, ui::kConfirmCaption, ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    // When the write is reported as failed, neither the patient list is notified nor the success
    // message shown.
    if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).ReplaceWorkPlace(oldCode, newCode)))
        return;
    // The main window's patient list, while it exists.
    currentPatient().NotifyPatientsChanged();
    ui::information(QStringLiteral("Успешное завершение замены места работы."), kit::applicationTitle());
}

