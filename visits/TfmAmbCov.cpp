/*
 * Lists the injections of one patient and visit in a read-only grid and lets one row at a time be
 * added, changed or deleted. OpenVisitInjections has to open the shared dataset first; the window
 * then finds the same set by name and binds its grid and boxes to it. The add and edit actions are
 * toggles that bring up the panel over the row and move EditState to "edit", and UpdateActions
 * derives from that state what may be pressed. Saving applies the row at once and returns to
 * "browse", while cancelling or closing drops a row still being edited.
 */
#include "visits/TfmAmbCov.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

const QString kBrowse = QStringLiteral("browse");
const QString kEdit = QStringLiteral("edit");

} // namespace

// The set is closed before its statement changes, and the parameters are filled after the new text
// is in place and before Open runs it. cdsVisit must already stand on the wanted visit, because
// its current F_ID selects the rows. Without the dataset nothing happens.
void TfmAmbCov::OpenVisitInjections(TDatamod &dm)
{
    ClientDataSet *cov = dm.dataSet(QStringLiteral("FcdsCov"));
    if (!cov)
        return;
    const QString sql = QStringLiteral("select * from STAC_COVID T1 where T1.IDP = :P_IDP AND T1.IDV = :P_IDV");
    cov->Close();
    // The provider's statement is the one the dataset opens with.
    if (ClientDataSet *source = dm.dataSet(QStringLiteral("FsdsCov")))
        source->SetCommandText(sql);
    cov->SetCommandText(sql);
    cov->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(currentPatient().Key());
    cov->Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(
        dm.cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger());
    cov->Open();
    if (DataSource *source = dm.dataSource(QStringLiteral("dsCov")))
        source->SetDataSet(cov);
}

// EditState is set before UpdateActions reads it, and buildUi runs before the grid is given its
// dataset because it creates the grid.
TfmAmbCov::TfmAmbCov(TDatamod &dm, QWidget *parent) : kit::Window(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmAmbCov"));
    setWindowTitle(QStringLiteral("Лечение Covid амбулаторно"));
    EditState = kBrowse;
    buildUi();
    if (ClientDataSet *ds = DataSet()) {
        dbgCov->setDataSet(ds);
        Watch(ds);
    }
    UpdateActions();
}

// Looked up by name at each call and possibly null, so the callers test the result.
ClientDataSet *TfmAmbCov::DataSet() const { return m_dm.dataSet(QStringLiteral("FcdsCov")); }

// isVisibleTo asks whether the panel would show together with the window, so the answer does not
// depend on the window itself being on screen.
bool TfmAmbCov::PanelShown() const { return pnlEdit->isVisibleTo(this); }

void TfmAmbCov::buildUi()
{
    acAddP = ui::addWindowAction(this, "acAddP", QStringLiteral("Добавить"));
    acEditP = ui::addWindowAction(this, "acEditP", QStringLiteral("Изменить"));
    acDelP = ui::addWindowAction(this, "acDelP", QStringLiteral("Удалить"));
    acSave = ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
    // Both actions are toggles: by the time triggered reaches a handler the checked state has
    // already flipped, and the handlers read it to learn whether the panel is wanted.
    acAddP->setCheckable(true);
    acEditP->setCheckable(true);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbCov"));
    bar->addAction(acAddP);
    bar->addAction(acEditP);
    bar->addAction(acDelP);
    bar->addSeparator();
    bar->addWidget(kit::label(bar, "laCaption", QStringLiteral(" Введенные препараты")));
    bar->addSeparator();
    bar->addWidget(kit::label(bar, "laWei", QStringLiteral("Вес")));
    edWei = kit::lineEdit(bar, "edWei");
    bar->addWidget(edWei);
    layout->addWidget(bar);

    dbgCov = new ui::DataGrid(this);
    dbgCov->setObjectName(QStringLiteral("dbgCov"));
    // The grid takes no typing; a row is changed only through the boxes of the panel.
    dbgCov->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgCov->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(dbgCov, 1);

    pnlEdit = new QWidget(this);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    auto *form = new QFormLayout(pnlEdit);
    dteDateInj = kit::dateBox(pnlEdit, "dteDateInj");
    form->addRow(QStringLiteral("Дата инъекции"), dteDateInj);
    const auto edit = [&](const char *name, const QString &caption, int maxLength) {
        QLineEdit *e = kit::lineEdit(pnlEdit, name, maxLength);
        form->addRow(caption, e);
        return e;
    };
    edShem = edit("edShem", QStringLiteral("Схема (V032)"), 10);
    edRegnum = edit("edRegnum", QStringLiteral("Препарат (N020)"), 6);
    edEizm = edit("edEizm", QStringLiteral("Ед.Изм. (V034)"), 4);
    edDose = edit("edDose", QStringLiteral("Доза"), 0);
    edMetod = edit("edMetod", QStringLiteral("Метод (LEK_PATH)"), 4);
    edCol = edit("edCol", QStringLiteral("Кол-во"), 0);
    edMark = edit("edMark", QStringLiteral("Код маркировки"), 100);
    auto *buttons = new QHBoxLayout;
    bSave = kit::button(pnlEdit, "bSave", QStringLiteral("Сохранить"));
    bCancelCov = kit::button(pnlEdit, "bCancelCov", QStringLiteral("Отменить"));
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancelCov);
    form->addRow(buttons);
    layout->addWidget(pnlEdit);
    pnlEdit->hide();
    resize(900, 500);

    // The weight box sits in the toolbar but is bound to WEI of the current injection row like the
    // panel's boxes, so it belongs to the row and not to the whole list.
    if (ClientDataSet *ds = DataSet()) {
        FieldBinding::bind(edWei, ds, QStringLiteral("WEI"));
        FieldBinding::bind(dteDateInj, ds, QStringLiteral("DATA_INJ"));
        FieldBinding::bind(edShem, ds, QStringLiteral("CODE_SH"));
        FieldBinding::bind(edRegnum, ds, QStringLiteral("REGNUM"));
        FieldBinding::bind(edEizm, ds, QStringLiteral("ED_IZM"));
        FieldBinding::bind(edDose, ds, QStringLiteral("DOSE_INJ"));
        FieldBinding::bind(edMetod, ds, QStringLiteral("METHOD_INJ"));
        FieldBinding::bind(edCol, ds, QStringLiteral("COL_INJ"));
        FieldBinding::bind(edMark, ds, QStringLiteral("COD_MARK"));
    }

    auto *order = new kit::EnterOrder(this);
    order->chain({dteDateInj, edShem, edRegnum, edEizm, edDose, edMetod, edCol, edMark, bSave, bCancelCov});
    // The Enter chain works only while the panel is shown, since its boxes are hidden otherwise.
    order->setActive([this] { return PanelShown(); });

    connect(acAddP, &QAction::triggered, this, &TfmAmbCov::acAddPExecute);
    connect(acEditP, &QAction::triggered, this, &TfmAmbCov::acEditPExecute);
    connect(acDelP, &QAction::triggered, this, &TfmAmbCov::acDelPExecute);
    connect(acSave, &QAction::triggered, this, &TfmAmbCov::acSaveExecute);
    // The button triggers the action instead of calling the handler, so both ways of saving pass
    // through acSave.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancelCov, &QPushButton::clicked, this, &TfmAmbCov::bCancelCovClick);
    const auto dbl = [this](QLineEdit *e, void (TfmAmbCov::*handler)()) {
        kit::onDoubleClick(e, [this, handler] {
            (this->*handler)();
            return true;
        });
    };
    dbl(edShem, &TfmAmbCov::edShemDblClick);
    dbl(edRegnum, &TfmAmbCov::edRegnumDblClick);
    dbl(edEizm, &TfmAmbCov::edEizmDblClick);
    dbl(edMetod, &TfmAmbCov::edMetodDblClick);
}

void TfmAmbCov::Activated()
{
    // Only the first activation: a picker closing activates the dialog
    // again while a row may still be in the panel.
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

void TfmAmbCov::FormActivate()
{
    EditState = kBrowse;
    acDelP->setEnabled(false);
}

// While a row is being edited, only the pressed toggle stays usable, so a second row cannot be
// started or deleted over it. In browse, adding needs just an open dataset, while changing and
// deleting need a row. The weight can be typed only during an edit, because it is written into the
// row.
void TfmAmbCov::UpdateActions()
{
    const ClientDataSet *ds = DataSet();
    const bool rows = ds && ds->Active() && !ds->IsEmpty();
    if (EditState == kEdit) {
        // The pressed toggle stays enabled: it shows what the panel holds.
        acAddP->setEnabled(acAddP->isChecked());
        acEditP->setEnabled(acEditP->isChecked());
        acDelP->setEnabled(false);
        edWei->setEnabled(true);
    } else {
        acAddP->setEnabled(ds && ds->Active());
        acEditP->setEnabled(rows);
        acDelP->setEnabled(rows);
        edWei->setEnabled(false);
    }
}

void TfmAmbCov::showPanel(bool on)
{
    pnlEdit->setVisible(on);
}

// A press that sets the toggle appends a row, and EditState changes only once that row exists.
void TfmAmbCov::acAddPExecute()
{
    ClientDataSet *ds = DataSet();
    showPanel(acAddP->isChecked());
    if (!acAddP->isChecked() || !ds) {
        dbgCov->setFocus();
        return;
    }
    ds->Append();
    // The new row gets the same patient and visit keys that OpenVisitInjections selects by;
    // without them it would not come back when the set is next opened.
    ds->FieldByName(QStringLiteral("IDP")).SetAsInteger(currentPatient().Key());
    ds->FieldByName(QStringLiteral("IDV")).SetValue(m_dm.cdsVisit->FieldValue(QStringLiteral("F_ID")));
    dteDateInj->setFocus();
    EditState = kEdit;
    UpdateActions();
}

// Like acAddPExecute, but it puts the current row into edit and leaves its patient and visit keys
// as they are.
void TfmAmbCov::acEditPExecute()
{
    ClientDataSet *ds = DataSet();
    showPanel(acEditP->isChecked());
    if (!acEditP->isChecked() || !ds || ds->IsEmpty()) {
        if (dbgCov->isEnabled())
            dbgCov->setFocus();
        return;
    }
    ds->Edit();
    dteDateInj->setFocus();
    EditState = kEdit;
    UpdateActions();
}

// The checks run in the order of the panel: the date, then the scheme. The first one that fails
// reports, moves the focus to its box and returns with the row still in edit, so nothing typed is
// lost and nothing has been written.
void TfmAmbCov::acSaveExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !editing(ds))
        return;
    // A date typed but not yet taken counts once it is taken.
    if (dteDateInj->isTyping() && !dteDateInj->commitText())
        return;
    // Tested after the typed date has been committed, so a date still being typed is not reported
    // as missing.
    if (dteDateInj->isNull()) {
        ui::error(QStringLiteral("Не введена дата инъекции"));
        dteDateInj->setFocus();
        return;
    }
    if (edShem->text().trimmed().isEmpty()) {
        ui::error(QStringLiteral("Нет схемы"));
        edShem->setFocus();
        return;
    }
    // A refused row is reported and comes back as typed, the panel over it.
    if (!kit::applyKeepingTyped(*ds, QStringLiteral("Ошибка при сохранении препарата"))) {
        UpdateActions();
        return;
    }
    // Reached only when the row was applied. setChecked does not emit triggered, so raising the
    // toggles does not run the add or edit handler again.
    showPanel(false);
    acAddP->setChecked(false);
    acEditP->setChecked(false);
    EditState = kBrowse;
    UpdateActions();
}

// UpdateActions lets only one toggle be down during an edit, so raising the add toggle, or else
// the edit toggle, is enough. The row's unsaved values are dropped before the panel is hidden.
void TfmAmbCov::bCancelCovClick()
{
    if (acAddP->isChecked())
        acAddP->setChecked(false);
    else
        acEditP->setChecked(false);
    if (ClientDataSet *ds = DataSet(); editing(ds))
        ds->Cancel();
    showPanel(false);
    EditState = kBrowse;
    UpdateActions();
}

void TfmAmbCov::acDelPExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // The preset answer is No, so an absent-minded Enter deletes nothing.
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить этот препарат?"), ui::kConfirmCaption,
                     ui::MessageButton::No))
        return;
    // The deletion is handed over as a function, so it runs inside applyGuarded together with the
    // error text for a failure.
    kit::applyGuarded(*ds, QStringLiteral("Ошибка при удалении препарата"), [ds] { ds->Delete(); });
    UpdateActions();
}

// Works only while a row is being edited, because the code goes into a box bound to that row.
void TfmAmbCov::pick(const QString &table, QLineEdit *edit)
{
    const auto viewer = registry().Link(links::ReferenceViewer);
    if (!viewer || !editing(DataSet()))
        return;
    // No pick empties the field.
    edit->setText(viewer(this, table).value_or(PickedRow{}).code);
    // setText does not emit textEdited, so the signal is sent by hand; listeners then treat the
    // picked code as if it had been typed.
    emit edit->textEdited(edit->text());
}

void TfmAmbCov::edShemDblClick() { pick(QStringLiteral("V032"), edShem); }
void TfmAmbCov::edRegnumDblClick() { pick(QStringLiteral("N020"), edRegnum); }
void TfmAmbCov::edEizmDblClick() { pick(QStringLiteral("V034"), edEizm); }
void TfmAmbCov::edMetodDblClick() { pick(QStringLiteral("LEK_PATH"), edMetod); }

void TfmAmbCov::Closed()
{
    // Esc while a row is in the panel: nothing more is written.
    if (ClientDataSet *ds = DataSet(); editing(ds))
        ds->Cancel();
}
