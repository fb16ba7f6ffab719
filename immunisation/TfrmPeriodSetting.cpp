/*
 * Shows the preparations on the left and, on the right, the rows of IMUN_PERIOD_PREP for the
 * chosen one, where the period can be changed. Scrolling the left list writes the pending edits of
 * the right one and then reopens it for the new key. Those writes stay open to cancelling until
 * the confirm command commits them. When the connection is already in a transaction, the window
 * joins it and leaves its end to whoever began it.
 */
#include "immunisation/TfrmPeriodSetting.h"

#include "core/TDatamod.h"
#include "immunisation/ImunRoutines.h"
#include "platform/db/Errors.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::ui::DataSetGridModel;
namespace ui = platform::ui;

namespace {

// The title is decoded as UTF-8 because the captions are Russian; field names are plain Latin.
DataSetGridModel::Column column(const char *field, const char *title, bool editable)
{
    DataSetGridModel::Column c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.editable = editable;
    return c;
}

} // namespace

TfrmPeriodSetting::TfrmPeriodSetting(QWidget *owner) : QDialog(owner)
{
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmPeriodSetting"));
    setWindowTitle(QStringLiteral("Настройка периодов"));
    platform::db::Connection &db = Datamod->SQLConnection1;

    cdsPrep.setObjectName(QStringLiteral("cdsPrep"));
    cdsPrep.SetConnection(&db);
    cdsPrep.SetCommandText(QStringLiteral("select IDPR, NAME_PREP from IMUN_PREP order by NAME_PREP"));
    cdsPrep.ReadOnly = true;
    cdsPeriod.setObjectName(QStringLiteral("cdsPeriod"));
    cdsPeriod.SetConnection(&db);
    cdsPeriod.SetCommandText(QStringLiteral("select * from IMUN_PERIOD_PREP where IDP = :IDP order by NAME_PREP"));
    cdsPeriod.UpdateTableName = QStringLiteral("IMUN_PERIOD_PREP");
    // The view takes changed periods only: no row is added or removed here.
    cdsPeriod.BeforeInsert = [](ClientDataSet &) {
        throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Добавление строк запрещено"));
    };
    cdsPeriod.BeforeDelete = [](ClientDataSet &) {
        throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Удаление строк запрещено"));
    };
    // A refused row is answered with a beep and the Cancel action instead of an exception, and
    // applyPeriods does not look at the error count, so its caller goes on to the next step.
    cdsPeriod.OnReconcileError = [](ClientDataSet &, const platform::db::ReconcileError &, platform::db::ReconcileAction &a) {
        QApplication::beep();
        a = platform::db::ReconcileAction::Cancel;
    };

    acConfirm = ui::addWindowAction(this, "acConfirm", QStringLiteral("Подтвердить"));
    acCancel = ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));
    acAddPrep = ui::addWindowAction(this, "acAddPrep", QStringLiteral("Добавить препараты"));
    QStyle *style = QApplication::style();
    acConfirm->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    acCancel->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));
    acAddPrep->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    connect(acConfirm, &QAction::triggered, this, &TfrmPeriodSetting::ConfirmClick);
    connect(acCancel, &QAction::triggered, this, &TfrmPeriodSetting::CancelClick);
    connect(acAddPrep, &QAction::triggered, this, &TfrmPeriodSetting::AddPrepClick);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbPeriod"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActions({acConfirm, acCancel, acAddPrep});

    grdPrep = new ui::DataGrid(this);
    grdPrep->setObjectName(QStringLiteral("grdPrep"));
    grdPeriod = new ui::DataGrid(this);
    grdPeriod->setObjectName(QStringLiteral("grdPeriod"));
    grdPeriod->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(grdPrep);
    split->addWidget(grdPeriod);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split);
    resize(640, 420);

    // m_ownTransaction records that the transaction was begun here; without it endTransaction
    // would commit or roll back work that belongs to someone else.
    if (db.isConnected() && !db.inTransaction()) {
        db.startTransaction();
        m_ownTransaction = true;
    }
    cdsPrep.AfterScroll = [this](ClientDataSet &) { openPeriods(); };
    try {
        cdsPrep.Open();
        // Called directly so that the right list is filled whether or not opening the left one
        // fires AfterScroll.
        openPeriods();
    } catch (...) {
        // A constructor that throws never gets its own destructor run, so the transaction begun
        // above has to be ended here.
        endTransaction(false);
        throw;
    }
    grdPrep->setDataSet(&cdsPrep);
    grdPrep->gridModel()->setColumns({column("NAME_PREP", "Препарат", false)});
    grdPeriod->setDataSet(&cdsPeriod);
    grdPeriod->gridModel()->setColumns({column("NAME_PREP", "Препарат", false), column("PERIOD", "Период", true)});
}

TfrmPeriodSetting::~TfrmPeriodSetting()
{
    // Rolls back when the window goes without confirm or cancel; after either of them the flag is
    // already down and this does nothing.
    endTransaction(false);
}

// Ends only a transaction this window began, and only once: the flag is cleared on the first call,
// so the later call from the destructor returns at once.
void TfrmPeriodSetting::endTransaction(bool commit)
{
    if (!m_ownTransaction || !Datamod)
        return;
    m_ownTransaction = false;
    platform::db::Connection &db = Datamod->SQLConnection1;
    if (!db.inTransaction())
        return;
    if (commit)
        db.commit();
    else
        db.rollback();
}

// Inside the window's transaction: a later cancel still undoes it.
void TfrmPeriodSetting::applyPeriods()
{
    if (!cdsPeriod.Active())
        return;
    // The row still being edited has to be settled before the changes are counted.
    cdsPeriod.CheckBrowseMode();
    if (cdsPeriod.ChangeCount() > 0)
        cdsPeriod.ApplyUpdates(-1);
}

void TfrmPeriodSetting::openPeriods()
{
    try {
        // The edits belong to the preparation being left, so they are written before the set is
        // closed and its parameter replaced. If writing throws, the set is not closed and keeps
        // showing the old rows.
        applyPeriods();
        cdsPeriod.Close();
        // With no preparation to show, the key -1 is asked for; real keys start at 1, as
        // AddPrepClick also assumes.
        cdsPeriod.Params().ParamByName(QStringLiteral("IDP")).Value =
            cdsPrep.Active() && !cdsPrep.IsEmpty() ? cdsPrep.FieldValue(QStringLiteral("IDPR")) : QVariant(-1);
        cdsPeriod.Open();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmPeriodSetting::AddPrepClick()
{
    if (!cdsPrep.Active() || cdsPrep.IsEmpty())
        return;
    const int preparation = cdsPrep.FieldByName(QStringLiteral("IDPR")).AsInteger();
    if (preparation < 1)
        return;
    try {
        // Pending edits go to the database before the new rows are created, so that reopening the
        // list below does not lose them.
        applyPeriods();
        ImunRoutines(*Datamod).CreatePeriods(preparation);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    openPeriods();
}

void TfrmPeriodSetting::ConfirmClick()
{
    grdPeriod->setFocus();  // a cell being edited hands its text over first
    try {
        applyPeriods();
        endTransaction(true);
    } catch (const std::exception &e) {
        endTransaction(false);
        ui::kit::showError(QString(), e);
    }
    // Reached after a failure too: the message has been shown by then and the window closes.
    QDialog::accept();
}

void TfrmPeriodSetting::CancelClick()
{
    if (cdsPeriod.Active()) {
        // Three layers are undone in order: the row in edit, the changes held in memory, then what
        // scrolling had already written inside the transaction.
        if (cdsPeriod.State() != platform::db::DataSetState::Browse)
            cdsPeriod.Cancel();
        cdsPeriod.CancelUpdates();
    }
    endTransaction(false);
    // The base class is named on purpose: a plain reject() would come back here through the
    // override and never end.
    QDialog::reject();
}

void TfrmPeriodSetting::reject()
{
    // QDialog sends Escape and the close button through reject, so both take the same path as the
    // cancel command.
    CancelClick();
}
