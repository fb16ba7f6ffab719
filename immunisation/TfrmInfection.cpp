/*
 * Edits the list of infections and, beside it, the links between the current infection and the
 * complexes. Moving to another infection fires AfterScroll, which makes openComplexes query the
 * second list again for the new ID_INF. Edits to infections wait in cdsInfection until ApplyClick
 * sends them; adding, deleting, toggling a link and closing the window all call it when changes
 * are pending. Methods that reopen the infection list raise m_reading, which silences AfterScroll,
 * and then refresh the complexes once themselves.
 */
#include "immunisation/TfrmInfection.h"

#include "core/TDatamod.h"
#include "immunisation/ImageColumn.h"
#include "immunisation/ImunRoutines.h"
#include "immunisation/TfrmInputForm.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::ReconcileAction;
using platform::db::ReconcileError;
using platform::ui::DataSetGridModel;
namespace ui = platform::ui;

namespace {

DataSetGridModel::Column column(const char *field, const char *title, bool editable)
{
    DataSetGridModel::Column c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.editable = editable;
    return c;
}

} // namespace

TfrmInfection::TfrmInfection(QWidget *owner) : QDialog(owner)
{
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmInfection"));
    setWindowTitle(QStringLiteral("Справочник инфекций"));
    platform::db::Connection &db = Datamod->SQLConnection1;

    cdsInfection.setObjectName(QStringLiteral("cdsInfection"));
    cdsInfection.SetConnection(&db);
    cdsInfection.SetCommandText(QStringLiteral("select * from IMUN_INFECTION order by NAME_INF"));
    cdsInfection.UpdateTableName = QStringLiteral("IMUN_INFECTION");
    cdsComplex.setObjectName(QStringLiteral("cdsComplex"));
    cdsComplex.SetConnection(&db);
    // KOD in this table is compared with the infection's ID_INF, not with the KOD column of the
    // infections, which is a separate code the user can edit.
    cdsComplex.SetCommandText(QStringLiteral(
        "select * from IMUN_COMPLEX_TO_INF where KOD = :ID_INF or KOD is null order by NAME_IMUN"));
    cdsComplex.UpdateTableName = QStringLiteral("IMUN_COMPLEX_TO_INF");

    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить инфекцию"), QKeySequence(Qt::Key_Insert));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить инфекцию"));
    acApply = ui::addWindowAction(this, "acApply", QStringLiteral("Сохранить изменения"));
    QStyle *style = QApplication::style();
    acAdd->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    acDelete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    acApply->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    // Starts disabled because nothing has been edited yet; updateApply switches it from then on.
    acApply->setEnabled(false);
    connect(acAdd, &QAction::triggered, this, &TfrmInfection::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmInfection::DeleteClick);
    connect(acApply, &QAction::triggered, this, &TfrmInfection::ApplyClick);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbInfection"));
    bar->addActions({acAdd, acDelete, acApply});

    grdInfection = new ui::DataGrid(this);
    grdInfection->setObjectName(QStringLiteral("grdInfection"));
    grdInfection->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                  | QAbstractItemView::AnyKeyPressed);
    grdComplex = new ui::DataGrid(this);
    grdComplex->setObjectName(QStringLiteral("grdComplex"));
    // Item views receive mouse events on their viewport, so the double click is caught there. Both
    // columns of this grid are read-only, which leaves ToggleComplex as the way to change a link.
    ui::kit::onDoubleClick(grdComplex->viewport(), [this] {
        ToggleComplex();
        return true;
    });
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(grdInfection);
    split->addWidget(grdComplex);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split);
    resize(640, 420);

    // While m_reading is set, the jumps caused by reopening and locating are ignored; otherwise
    // each could query the complexes again for a row that is only passed through.
    cdsInfection.AfterScroll = [this](ClientDataSet &) {
        if (!m_reading)
            openComplexes();
    };
    cdsInfection.Open();
    grdInfection->setDataSet(&cdsInfection);
    grdInfection->gridModel()->setColumns({column("KOD", "Код", true), column("NAME_INF", "Название", true)});
    // An edit can begin, be posted or be undone without any button, so the save action follows the
    // dataset's own signals.
    connect(&cdsInfection, &ClientDataSet::stateChanged, this, &TfrmInfection::updateApply);
    connect(&cdsInfection, &ClientDataSet::dataSetChanged, this, &TfrmInfection::updateApply);
    connect(&cdsInfection, &ClientDataSet::recordChanged, this, &TfrmInfection::updateApply);
    openComplexes();
    grdComplex->setDataSet(&cdsComplex);
    grdComplex->gridModel()->setColumns({column("KOD", "Вкл.", false), column("NAME_IMUN", "Название комплекса", false)});
    // Only rows of this infection or of none are listed: a code is a link.
    LinkColumn = new ImageColumn({{QString(), QStringLiteral("Не принадлежит"), QIcon()},
                                  {QStringLiteral("0"), QStringLiteral("Не принадлежит"), QIcon()}},
                                 {QString(), QStringLiteral("Принадлежит"), style->standardIcon(QStyle::SP_DialogApplyButton)},
                                 false, this);
    grdComplex->setItemDelegateForColumn(0, LinkColumn);
}

// A row still being edited counts as unsaved too, though it is not yet in ChangeCount().
void TfrmInfection::updateApply()
{
    acApply->setEnabled(cdsInfection.Active()
                        && (cdsInfection.ChangeCount() > 0 || cdsInfection.State() != platform::db::DataSetState::Browse));
}

// The parameter is set between Close() and Open(), since the query takes its value when it opens.
// Errors are shown here and not passed on, because the method also runs from the AfterScroll
// callback.
void TfrmInfection::openComplexes()
{
    const QVariant infection = cdsInfection.Active() && !cdsInfection.IsEmpty()
        ? cdsInfection.FieldValue(QStringLiteral("ID_INF")) : QVariant();
    try {
        cdsComplex.Close();
        // No infection: no link can match, the unlinked complexes are listed.
        cdsComplex.Params().ParamByName(QStringLiteral("ID_INF")).Value = infection.isValid() ? infection : QVariant(-1);
        cdsComplex.Open();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmInfection::ApplyClick()
{
    if (!cdsInfection.Active())
        return;
    bool refused = false;
    try {
        // Settles the row being edited, so that it is counted and sent with the rest.
        cdsInfection.CheckBrowseMode();
        if (cdsInfection.ChangeCount() > 0) {
            cdsInfection.OnReconcileError = [](ClientDataSet &, const ReconcileError &, ReconcileAction &a) {
                a = ReconcileAction::Skip;
            };
            // A result above 0 means that some rows were refused. This and an exception lead to
            // the same recovery below.
            refused = cdsInfection.ApplyUpdates(-1) > 0;
        }
    } catch (const std::exception &) {
        refused = true;
    }
    if (refused) {
        ui::error(QStringLiteral("Произошла ошибка обновления данных. Возможно неверно указан код инфекции."));
        // The ID is read before the list is closed, so that the same infection can be found again
        // afterwards.
        const QVariant current = cdsInfection.FieldValue(QStringLiteral("ID_INF"));
        if (cdsInfection.State() != platform::db::DataSetState::Browse)
            cdsInfection.Cancel();
        cdsInfection.CancelUpdates();
        // Reopening and locating both move the cursor. With the flag up the complexes are left
        // alone, and the single openComplexes() call afterwards loads them for the final row.
        m_reading = true;
        cdsInfection.Close();
        cdsInfection.Open();
        cdsInfection.Locate(QStringLiteral("ID_INF"), current);
        m_reading = false;
        openComplexes();
    }
    updateApply();
}

void TfrmInfection::ToggleComplex()
{
    if (!cdsInfection.Active() || cdsInfection.IsEmpty() || !cdsComplex.Active() || cdsComplex.IsEmpty())
        return;
    cdsInfection.CheckBrowseMode();
    // Pending edits to infections are settled before a link to one of them is written.
    if (cdsInfection.ChangeCount() > 0)
        ApplyClick();
    const QVariant infection = cdsInfection.FieldValue(QStringLiteral("ID_INF"));
    const QVariant complex = cdsComplex.FieldValue(QStringLiteral("IDI"));
    const QVariant link = cdsComplex.FieldValue(QStringLiteral("KOD"));
    // A code counts as a link only if it is present and not 0: null and 0 are unlinked, 7 is
    // linked.
    const bool linked = link.isValid() && !link.isNull() && link.toInt() != 0;
    QString refusal;
    // The handler stores the message for later, so the error is shown once, after the attempt is
    // over. It holds a reference to a local variable and must not outlive this call.
    cdsComplex.OnReconcileError = [&refusal](ClientDataSet &, const ReconcileError &e, ReconcileAction &a) {
        refusal = e.message;
        a = ReconcileAction::Cancel;
    };
    try {
        cdsComplex.Edit();
        // The toggle itself: an existing link is overwritten with 0, and an unlinked complex gets
        // the ID of the current infection.
        cdsComplex.FieldByName(QStringLiteral("KOD")).SetValue(linked ? QVariant(0) : infection);
        cdsComplex.Post();
        cdsComplex.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        refusal = ui::kit::messageText(e);
    }
    // Removed before the method returns, because the captured refusal is about to go out of scope.
    cdsComplex.OnReconcileError = nullptr;
    if (!refusal.isEmpty())
        ui::error(refusal);
    // The list is read again after success and failure alike, so it shows what the database holds.
    // The cursor is then put back by the IDI saved above.
    openComplexes();
    cdsComplex.Locate(QStringLiteral("IDI"), complex);
}

void TfrmInfection::AddClick()
{
    // The list is closed and reopened further down, so pending edits are sent first.
    cdsInfection.CheckBrowseMode();
    if (cdsInfection.ChangeCount() > 0)
        ApplyClick();
    const QString name = InputText(QStringLiteral("Инфекция"), QStringLiteral("Новая инфекция"), this);
    if (name.isEmpty())
        return;
    try {
        ImunRoutines(*Datamod).InsertInfection(name);
    } catch (const std::exception &e) {
        ui::error(ui::kit::messageText(e), ui::kit::applicationTitle());
        // Returns before the reread, so a failed insert leaves the list and its position as they
        // were.
        return;
    }
    m_reading = true;
    cdsInfection.Close();
    cdsInfection.Open();
    // The row was inserted by a statement and not through the dataset, so it is found by its name
    // after the reread.
    cdsInfection.Locate(QStringLiteral("NAME_INF"), name, platform::db::LoCaseInsensitive);
    m_reading = false;
    openComplexes();
}

void TfrmInfection::DeleteClick()
{
    if (!cdsInfection.Active() || cdsInfection.IsEmpty())
        return;
    // "No" is passed as the default button, and any answer other than "Yes" leaves the row alone.
    if (ui::askYesNo(QStringLiteral("Вы действительно хотите инфекцию из справочника?"), ui::kConfirmCaption,
                     ui::MessageButton::No) != ui::MessageButton::Yes)
        return;
    cdsInfection.CheckBrowseMode();
    cdsInfection.Delete();
    // The deletion is sent at once, along with any earlier pending edits. If it is refused,
    // ApplyClick discards the change and reads the list again, so the row reappears.
    ApplyClick();
}

// QDialog passes both accept and reject through done(), so pending edits are sent however the
// window is closed, Esc included.
void TfrmInfection::done(int result)
{
    if (cdsInfection.Active()) {
        cdsInfection.CheckBrowseMode();
        if (cdsInfection.ChangeCount() > 0)
            ApplyClick();
    }
    QDialog::done(result);
}
