/*
 * Edits a table of hospital departments and bed profiles on two tabs, one for planned volumes and
 * one for bed counts, both bound to the single dataset that m_routines owns. The checkable Add and
 * Edit actions are the mode: while one is checked, a row is pending and its entry panels are open.
 * Save passes the row through CheckRow and then StoreRow, while Cancel drops it, and both uncheck
 * the mode and hide the panels. UpdateActions derives what is enabled from that mode, the panels,
 * the current tab and the user's right, so handlers settle the mode before calling it.
 */
#include "hospital/TStacPlan_FM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::DataGrid;
using platform::ui::DataSetGridModel;
using platform::ui::FieldBinding;
namespace kit = platform::ui::kit;

namespace {

// Binds an edit to one field of the shared dataset. Two edits bound to the same field, such as
// edKod and edKod2 on KOD, therefore stand for one value of the current row.
QLineEdit *fieldEdit(QWidget *parent, const char *name, ClientDataSet *ds, const char *field, bool readOnly = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    // Written at once: the save's checks read the row before it is posted.
    FieldBinding::bind(e, ds, QString::fromLatin1(field))->setWriteAtOnce(true);
    return e;
}

// Builds a grid whose columns are the given field and title pairs, in the order listed. Both grids
// use the same dataset, so they share its current row.
DataGrid *grid(QWidget *parent, const char *name, ClientDataSet *ds,
               std::initializer_list<std::pair<const char *, const char *>> columns)
{
    auto *g = new DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setDataSet(ds);
    QVector<DataSetGridModel::Column> list;
    for (const auto &[field, title] : columns) {
        DataSetGridModel::Column c;
        c.fieldName = QString::fromLatin1(field);
        // Titles are Cyrillic literals and need UTF-8 decoding; the field and object names are
        // plain ASCII, so Latin-1 is enough for them.
        c.title = QString::fromUtf8(title);
        list.append(c);
    }
    g->gridModel()->setColumns(list);
    return g;
}

} // namespace

// Datamod is dereferenced here, so it must exist before the window is created. The dataset pointer
// taken from m_routines goes into every binding and grid below, so that dataset has to stay the
// same object while the window lives.
TStacPlan_FM::TStacPlan_FM(QWidget *parent) : kit::Window(parent), m_routines(*Datamod)
{
    setObjectName(QStringLiteral("StacPlan_FM"));
    setWindowTitle(QStringLiteral("Плановые объемы и коечный фонд"));
    ClientDataSet *ds = &rows();

    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEdit = platform::ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDel = platform::ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acImport = platform::ui::addWindowAction(this, "acImport", QStringLiteral("Импорт тарифов"));
    // A checkable action flips before its triggered signal is sent, so the handlers of Add and
    // Edit read the new state: checked means start, unchecked means leave.
    acAdd->setCheckable(true);
    acEdit->setCheckable(true);

    auto *layout = new QVBoxLayout(this);
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->addAction(acAdd);
    tbMain->addAction(acEdit);
    tbMain->addAction(acDel);
    tbMain->addSeparator();
    tbMain->addAction(acImport);
    layout->addWidget(tbMain);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(pcMain, 1);

    // The planned volumes.
    tsVolumes = new QWidget(pcMain);
    tsVolumes->setObjectName(QStringLiteral("tsVolumes"));
    auto *volumes = new QVBoxLayout(tsVolumes);
    dbgVolumes = grid(tsVolumes, "dbgVolumes", ds,
                      {{"KOD", "Код"}, {"NAME", "Отделение"}, {"NAMEPK", "Профиль койки"},
                       {"VOL_P", "Объем плановых"}, {"VOL_E", "Объем экстренных"}, {"VOL_N", "Объем неотложных"}});
    volumes->addWidget(dbgVolumes, 1);
    pnVolumes = new QWidget(tsVolumes);
    pnVolumes->setObjectName(QStringLiteral("pnVolumes"));
    auto *vf = new QFormLayout(pnVolumes);
    edKod = fieldEdit(pnVolumes, "edKod", ds, "KOD");
    edName = fieldEdit(pnVolumes, "edName", ds, "NAME", true);
    auto *department = new QHBoxLayout;
    department->addWidget(edKod);
    department->addWidget(edName, 1);
    vf->addRow(QStringLiteral("Отделение"), department);
    edVolE = fieldEdit(pnVolumes, "edVolE", ds, "VOL_E");
    edVolN = fieldEdit(pnVolumes, "edVolN", ds, "VOL_N");
    edVolP = fieldEdit(pnVolumes, "edVolP", ds, "VOL_P");
    vf->addRow(QStringLiteral("Экстренных"), edVolE);
    vf->addRow(QStringLiteral("Неотложных"), edVolN);
    vf->addRow(QStringLiteral("Плановых"), edVolP);
    edIdpk = fieldEdit(pnVolumes, "edIdpk", ds, "IDPK");
    edNamePk = fieldEdit(pnVolumes, "edNamePk", ds, "NAMEPK", true);
    auto *profile = new QHBoxLayout;
    profile->addWidget(edIdpk);
    profile->addWidget(edNamePk, 1);
    vf->addRow(QStringLiteral("Профиль койки"), profile);
    volumes->addWidget(pnVolumes);
    pcMain->addTab(tsVolumes, QStringLiteral("Плановые объмы"));

    // The bed stock of planned care.
    tsBeds = new QWidget(pcMain);
    tsBeds->setObjectName(QStringLiteral("tsBeds"));
    auto *beds = new QVBoxLayout(tsBeds);
    dbgBeds = grid(tsBeds, "dbgBeds", ds,
                   {{"KOD", "Код"}, {"NAME", "Отделение"}, {"NAMEPK", "Профиль койки"},
                    {"KR_PV", "Развернуто всего"}, {"KSV_PV", "Свернуто всего"}, {"KFR_PV", "Резерв всего"}});
    beds->addWidget(dbgBeds, 1);
    pnBeds = new QWidget(tsBeds);
    pnBeds->setObjectName(QStringLiteral("pnBeds"));
    auto *bf = new QFormLayout(pnBeds);
    edKod2 = fieldEdit(pnBeds, "edKod2", ds, "KOD", true);
    edName2 = fieldEdit(pnBeds, "edName2", ds, "NAME", true);
    auto *department2 = new QHBoxLayout;
    department2->addWidget(edKod2);
    department2->addWidget(edName2, 1);
    bf->addRow(QStringLiteral("Отделение"), department2);
    edIdpk2 = fieldEdit(pnBeds, "edIdpk2", ds, "IDPK");
    edNamePk2 = fieldEdit(pnBeds, "edNamePk2", ds, "NAMEPK", true);
    auto *profile2 = new QHBoxLayout;
    profile2->addWidget(edIdpk2);
    profile2->addWidget(edNamePk2, 1);
    bf->addRow(QStringLiteral("Профиль койки"), profile2);
    edKrPv = fieldEdit(pnBeds, "edKrPv", ds, "KR_PV");
    edKsvPv = fieldEdit(pnBeds, "edKsvPv", ds, "KSV_PV");
    edKfrPv = fieldEdit(pnBeds, "edKfrPv", ds, "KFR_PV");
    bf->addRow(QStringLiteral("Развернуто"), edKrPv);
    bf->addRow(QStringLiteral("Cвернуто"), edKsvPv);
    bf->addRow(QStringLiteral("Зарезервировано"), edKfrPv);
    beds->addWidget(pnBeds);
    pcMain->addTab(tsBeds, QStringLiteral("Коечный фонд"));

    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    // In a dialog an auto-default button can take Enter from an edit; switching that off leaves
    // the key to the field chains set up below.
    btSave->setAutoDefault(false);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    // An explicit hide keeps the panels closed when the window itself is shown; otherwise Qt would
    // show them along with their parent.
    pnVolumes->hide();
    pnBeds->hide();

    auto *enter = new kit::EnterOrder(this);
    // Enter walks the editable fields in this order. The read-only name fields and edKod2 are left
    // out.
    enter->chain({edKod, edVolE, edVolN, edVolP, edIdpk});
    enter->chain({edIdpk2, edKrPv, edKsvPv, edKfrPv});

    for (DataGrid *g : {dbgVolumes, dbgBeds}) {
        kit::onEnter(g, [this] {
            accept();
            return true;
        });
        connect(g, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
        // Escape in a grid goes through this class's reject, so it closes open panels first and
        // the window only on a later press.
        kit::onKey(g, Qt::Key_Escape, [this] {
            reject();
            return true;
        });
    }
    // edKod2 refuses typing but still offers the pick, because the pick writes to the dataset and
    // not to the edit.
    for (QLineEdit *e : {edKod, edKod2})
        kit::onDoubleClick(e, [this] {
            PickDepartment();
            return true;
        });
    for (QLineEdit *e : {edIdpk, edIdpk2})
        kit::onDoubleClick(e, [this] {
            PickProfile();
            return true;
        });

    connect(acAdd, &QAction::triggered, this, &TStacPlan_FM::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TStacPlan_FM::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TStacPlan_FM::acDelExecute);
    connect(acImport, &QAction::triggered, this, &TStacPlan_FM::acImportExecute);
    connect(btSave, &QPushButton::clicked, this, &TStacPlan_FM::acSaveExecute);
    connect(btCancel, &QPushButton::clicked, this, &TStacPlan_FM::acCancelExecute);
    // Connected after all the widgets exist: adding the tabs already changes the current page, and
    // UpdateActions reads panels, edits and buttons that are created later than the tab widget.
    connect(pcMain, &QTabWidget::currentChanged, this, &TStacPlan_FM::UpdateActions);
    // Save depends on this text being non-blank, so its state must follow each keystroke.
    connect(edKod, &QLineEdit::textChanged, this, &TStacPlan_FM::UpdateActions);
    connect(ds, &ClientDataSet::dataSetChanged, this, &TStacPlan_FM::UpdateActions);
    resize(760, 520);
    UpdateActions();
}

TStacPlan_FM::~TStacPlan_FM() = default;

ClientDataSet &TStacPlan_FM::rows() const
{
    return m_routines.Rows();
}

bool TStacPlan_FM::Adding() const
{
    return acAdd->isChecked();
}

bool TStacPlan_FM::Editing() const
{
    return acEdit->isChecked();
}

// Asks isHidden and not isVisible, because a panel on the tab that is not current is invisible
// though still open. With isVisible, moving to the beds tab would look like the end of the edit.
bool TStacPlan_FM::VolumePanelShown() const
{
    return !pnVolumes->isHidden();
}

void TStacPlan_FM::Showing()
{
    // The setup runs on the first showing only; later showings keep the tab, the focus and the
    // rows as they were.
    if (m_activated)
        return;
    m_activated = true;
    if (!rows().Active())
        m_routines.OpenPlanRows();
    pcMain->setCurrentWidget(tsVolumes);
    dbgVolumes->setFocus();
    UpdateActions();
}

// Recomputes every enabled state from scratch, so it can be called at any time and in any order.
// Example: with the right, three rows and no panel on the first tab, Add, Edit, Delete and Import
// are on and Save is off. After Edit is checked, Edit stays on so that it can be unchecked, the
// other three go off, Save needs a non-blank KOD, and the volumes grid is disabled.
void TStacPlan_FM::UpdateActions()
{
    // Covers a call that comes before the constructor has created the actions.
    if (!acAdd)
        return;
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    const bool hidden = !VolumePanelShown();
    const bool firstPage = pcMain->currentWidget() == tsVolumes;
    const bool hasRows = rows().Active() && !rows().IsEmpty();
    const bool panels = VolumePanelShown() || !pnBeds->isHidden();
    acAdd->setEnabled(right && (hidden || Adding()) && firstPage);
    acDel->setEnabled(right && hidden && hasRows && firstPage);
    // Unlike Add, Delete and Import, Edit does not require the first tab, so bed counts can be
    // edited from their own page.
    acEdit->setEnabled(right && hasRows && (hidden || Editing()));
    acImport->setEnabled(right && hidden && firstPage);
    btSave->setEnabled(right && panels && !edKod->text().trimmed().isEmpty());
    btCancel->setEnabled(panels);
    dbgVolumes->setEnabled(!Adding() && !Editing());
}

void TStacPlan_FM::showPanels(bool volumes, bool beds)
{
    pnVolumes->setVisible(volumes);
    pnBeds->setVisible(beds);
    UpdateActions();
}

// Unchecks whichever mode is on. One branch is enough, since each action is disabled while the
// other holds the panel open. setChecked does not send triggered, so the Add and Edit handlers do
// not run again from here.
void TStacPlan_FM::switchOff()
{
    if (Adding())
        acAdd->setChecked(false);
    else if (Editing())
        acEdit->setChecked(false);
}

// Drops unposted changes: a row being inserted disappears and an edited one returns to its earlier
// values. In any other state nothing happens, so it may be called freely.
void TStacPlan_FM::abandonRow()
{
    ClientDataSet &ds = rows();
    if (ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert)
        ds.Cancel();
}

// Opens the current row for writing. A row already in Edit or Insert is left as it is, so a new
// row keeps its Insert state, and an empty dataset is not touched.
void TStacPlan_FM::putInEditing()
{
    ClientDataSet &ds = rows();
    if (ds.State() == DataSetState::Browse && !ds.IsEmpty())
        ds.Edit();
}

// Runs after the click has flipped the action: unchecking cancels the pending row and closes the
// panel, checking appends a row.
void TStacPlan_FM::acAddExecute()
{
    if (!Adding()) {
        // Switched off: the panel goes, the row is left to the save or cancel.
        abandonRow();
        showPanels(false, false);
        return;
    }
    if (!acAdd->isEnabled()) {
        acAdd->setChecked(false);
        return;
    }
    try {
        // The row is appended before the panel opens, so on an exception unchecking the action is
        // all there is to undo.
        m_routines.AppendRow();
    } catch (const std::exception &e) {
        acAdd->setChecked(false);
        kit::showError(QStringLiteral("Ошибка при добавлении записи:"), e);
        return;
    }
    // A new row is entered through the volumes panel alone; the beds panel opens only for Edit.
    showPanels(true, false);
    edKod->setFocus();
    UpdateActions();
}

void TStacPlan_FM::acEditExecute()
{
    if (!Editing()) {
        abandonRow();
        showPanels(false, false);
        return;
    }
    // Both panels open together, so the user can move between the tabs within one edit of the same
    // row.
    showPanels(true, true);
    putInEditing();
    UpdateActions();
}

void TStacPlan_FM::acDelExecute()
{
    // Delete is enabled only while the volumes panel is hidden, so it does not meet a row being
    // entered there.
    if (!acDel->isEnabled())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить запись?"))
        != platform::ui::MessageButton::Yes)
        return;
    kit::showApplyError(m_routines.DeleteRow());
    UpdateActions();
}

void TStacPlan_FM::acSaveExecute()
{
    if (!btSave->isEnabled())
        return;
    // A row still in Browse is put into Edit before it is checked and stored; a new row stays in
    // Insert.
    putInEditing();
    const hospital::PlanRefusal refusal = m_routines.CheckRow();
    if (refusal != hospital::PlanRefusal::None)
        platform::ui::information(hospital::StacPlanRoutines::RefusalText(refusal));
    // Each refusal returns with the panels and the mode unchanged, so the user can correct the row
    // and save again. A missing department or profile also brings up the volumes tab and the field
    // to fill; a duplicate leaves the focus alone, as no single field is to blame.
    switch (refusal) {
    case hospital::PlanRefusal::NoDepartment:
        pcMain->setCurrentWidget(tsVolumes);
        edKod->setFocus();
        return;
    case hospital::PlanRefusal::NoProfile:
        pcMain->setCurrentWidget(tsVolumes);
        edIdpk->setFocus();
        return;
    case hospital::PlanRefusal::Duplicate:
        return;
    case hospital::PlanRefusal::None:
        break;
    }
    kit::showApplyError(m_routines.StoreRow());
    // The modes are cleared before showPanels, which calls UpdateActions; with a mode still
    // checked, the volumes grid would stay disabled.
    acAdd->setChecked(false);
    acEdit->setChecked(false);
    showPanels(false, false);
    (pcMain->currentWidget() == tsBeds ? dbgBeds : dbgVolumes)->setFocus();
}

void TStacPlan_FM::acCancelExecute()
{
    // Unchecking comes first for the same reason as in the save: the final showPanels must find no
    // mode on to enable the grid again.
    switchOff();
    abandonRow();
    showPanels(false, false);
}

void TStacPlan_FM::acImportExecute()
{
    if (!acImport->isEnabled())
        return;
    try {
        // The question is asked only when ImportReplacesRows reports true; otherwise the import
        // starts at once. Both calls sit inside the try, so an exception from the check is
        // reported like one from the import.
        if (m_routines.ImportReplacesRows()
            && platform::ui::askYesNo(QStringLiteral("Таблица будет уничтожена и создана заново. Вы этого хотите?"))
                   != platform::ui::MessageButton::Yes)
            return;
        kit::showApplyError(m_routines.ImportDepartments());
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при импорте отделений:"), e);
    }
    UpdateActions();
}

// Works only for a user with the edit right while a row is being added or edited, so a
// double-click at other times does nothing.
void TStacPlan_FM::PickDepartment()
{
    if (!CurrentUser.REF_REGISTER_EDIT || (!Adding() && !Editing()))
        return;
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("STAC_OTDEL"), this);
    if (!picked)
        return;
    // Comes after the pick, so backing out of the list does not put the row into Edit.
    putInEditing();
    ClientDataSet &ds = rows();
    // Code and name are written together, so the read-only name beside the code matches it without
    // a new query.
    ds.FieldByName(QStringLiteral("KOD")).SetAsString(picked->code);
    ds.FieldByName(QStringLiteral("NAME")).SetAsString(picked->name);
}

// Follows the same steps as PickDepartment, for the bed profile's code and name.
void TStacPlan_FM::PickProfile()
{
    if (!CurrentUser.REF_REGISTER_EDIT || (!Adding() && !Editing()))
        return;
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("STAC_PROFILK"), this);
    if (!picked)
        return;
    putInEditing();
    ClientDataSet &ds = rows();
    ds.FieldByName(QStringLiteral("IDPK")).SetAsString(picked->code);
    ds.FieldByName(QStringLiteral("NAMEPK")).SetAsString(picked->name);
}

// Closes in two steps: with a panel open it acts as Cancel and the window stays; with none open it
// drops any pending row and then closes the window.
void TStacPlan_FM::reject()
{
    if (VolumePanelShown() || !pnBeds->isHidden()) {
        acCancelExecute();
        return;
    }
    abandonRow();
    kit::Window::reject();
}
