/*
 * Edits one immunisation book in a grid, taking the SQL, table, columns and width from the book's
 * ImunBookKind entry. Cell edits and deletions gather in cdsGuide as pending changes, and
 * applyPending sends them to the database. The window starts a transaction unless the connection
 * is already in one, and endTransaction closes it only if the window started it. Confirming
 * applies and commits; cancelling drops the pending changes and rolls back. Adding a row inserts
 * it by statement, sends what is pending and reads the list again, still inside that transaction.
 */
#include "immunisation/TfrmEasyGuide.h"

#include "core/TDatamod.h"
#include "immunisation/ImageColumn.h"
#include "immunisation/TfrmInputForm.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::FieldType;
using platform::ui::DataSetGridModel;

namespace {

// "Источник" of a preparation: its source's name, chosen from the sources.
class SourceColumn : public QStyledItemDelegate
{
public:
    SourceColumn(ClientDataSet *rows, ClientDataSet *sources, QObject *parent)
        : QStyledItemDelegate(parent), m_rows(rows), m_sources(sources)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        // The empty first entry means no source and shifts the rest by one: the source at row 0
        // becomes entry 1.
        box->addItem(QString(), QVariant());
        if (m_sources->Active()) {
            const int count = m_sources->RecordCount();
            const int id = m_sources->FieldByName(QStringLiteral("ID_IST")).Index();
            const int name = m_sources->FieldByName(QStringLiteral("NAME_IST")).Index();
            for (int r = 0; r < count; ++r)
                box->addItem(m_sources->ValueAt(r, name).toString(), m_sources->ValueAt(r, id));
        }
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // findData gives -1 for an ID that is not in the list, and qMax turns it into 0, the empty
        // entry. The ID comes from the current record of m_rows and not from the index, so the
        // edited row has to be the current one.
        box->setCurrentIndex(qMax(0, box->findData(m_rows->FieldValue(QStringLiteral("ID_IST")))));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        try {
            // Model rows count from 0 and record numbers from 1, so row 4 is record 5. Edit()
            // works on the current record, hence the move before it.
            if (m_rows->RecNo() != index.row() + 1)
                m_rows->SetRecNo(index.row() + 1);
            m_rows->Edit();
            // The column shows NAME_IST, a lookup field that follows ID_IST, so the choice is
            // stored as the ID. The empty entry hands over an invalid QVariant.
            m_rows->FieldByName(QStringLiteral("ID_IST")).SetValue(box->currentData());
            m_rows->Post();
        } catch (const std::exception &e) {
            // An exception may come after Edit() has opened the record; cancelling brings the
            // dataset back to browsing before the message is shown.
            if (m_rows->State() != platform::db::DataSetState::Browse)
                m_rows->Cancel();
            platform::ui::kit::showError(QString(), e);
        }
    }

private:
    ClientDataSet *m_rows;
    ClientDataSet *m_sources;
};

} // namespace

TfrmEasyGuide::TfrmEasyGuide(QWidget *owner, int kind) : QDialog(owner), m_kind(FindImunBookKind(kind))
{
    // This check has to precede every use of m_kind, which is null for a number that
    // FindImunBookKind does not know.
    if (!m_kind)
        throw std::invalid_argument("unknown immunisation book");
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmEasyGuide"));
    setWindowTitle(QString::fromUtf8(m_kind->caption));
    platform::db::Connection &db = Datamod->SQLConnection1;

    cdsGuide.setObjectName(QStringLiteral("cdsGuide"));
    cdsGuide.SetConnection(&db);
    cdsGuide.SetCommandText(QString::fromLatin1(m_kind->select));
    cdsGuide.UpdateTableName = QString::fromLatin1(m_kind->table);
    // Refused rows stay unwritten; a beep tells each.
    cdsGuide.OnReconcileError = [](ClientDataSet &, const platform::db::ReconcileError &, platform::db::ReconcileAction &a) {
        QApplication::beep();
        a = platform::db::ReconcileAction::Skip;
    };
    const bool preparations = m_kind->kind == 2;
    if (preparations) {
        cdsSources.setObjectName(QStringLiteral("cdsSources"));
        cdsSources.SetConnection(&db);
        cdsSources.SetCommandText(QStringLiteral("select ID_IST, NAME_IST from IMUN_IST order by NAME_IST"));
        // The lookup matches ID_IST of the preparation with ID_IST of cdsSources, so that dataset
        // is opened before cdsGuide below.
        cdsGuide.AddLookupField(QStringLiteral("NAME_IST"), FieldType::String, 30, QStringLiteral("ID_IST"),
                                &cdsSources, QStringLiteral("ID_IST"), QStringLiteral("NAME_IST"));
    }

    grdGuide = new platform::ui::DataGrid(this);
    grdGuide->setObjectName(QStringLiteral("grdGuide"));
    grdGuide->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);

    acConfirm = platform::ui::addWindowAction(this, "acConfirm", QStringLiteral("Подтвердить изменения"));
    acCancel = platform::ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить изменения"));
    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить запись"), QKeySequence(Qt::Key_Insert));
    acDelete = platform::ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить запись"), QKeySequence(Qt::Key_Delete));
    // Enter and Esc are the dialog's own keys: Enter confirms unless a cell
    // is being edited, Esc cancels.
    QStyle *style = QApplication::style();
    acConfirm->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    acCancel->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));
    acAdd->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    acDelete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    connect(acConfirm, &QAction::triggered, this, &TfrmEasyGuide::ConfirmClick);
    connect(acCancel, &QAction::triggered, this, &TfrmEasyGuide::CancelClick);
    connect(acAdd, &QAction::triggered, this, &TfrmEasyGuide::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmEasyGuide::DeleteClick);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbGuide"));
    bar->addActions({acConfirm, acCancel, acAdd, acDelete});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(grdGuide);
    // A kind without a positive width gets 450, so a width of 0 opens the window at 450 by 400.
    resize(m_kind->width > 0 ? m_kind->width : 450, 400);

    // A transaction that is already running belongs to someone else: m_ownTransaction then stays
    // false, and neither confirm nor cancel ends it.
    if (db.isConnected() && !db.inTransaction()) {
        db.startTransaction();
        m_ownTransaction = true;
    }
    try {
        if (preparations)
            cdsSources.Open();
        cdsGuide.Open();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the transaction
        // has to be ended here before the exception goes on.
        endTransaction(false);
        throw;
    }
    grdGuide->setDataSet(&cdsGuide);
    QVector<DataSetGridModel::Column> columns;
    for (const auto &c : m_kind->columns) {
        DataSetGridModel::Column column;
        column.fieldName = QString::fromLatin1(c.field);
        column.title = QString::fromUtf8(c.title);
        column.editable = true;
        columns << column;
    }
    // The columns must be set before the delegates below, because modelColumn looks up a column's
    // position by its field name.
    grdGuide->gridModel()->setColumns(columns);
    if (m_kind->kind == 1) {
        PlanColumn = new ImageColumn({{QStringLiteral("0"), QStringLiteral("Простой комплекс"),
                                       style->standardIcon(QStyle::SP_FileIcon)},
                                      {QStringLiteral("1"), QStringLiteral("Начальное планирование"),
                                       style->standardIcon(QStyle::SP_FileDialogDetailedView)}},
                                     {QString(), QString(), QIcon()}, true, this);
        // The view does not take ownership of a delegate; the window, given as the parent, deletes
        // it.
        grdGuide->setItemDelegateForColumn(grdGuide->gridModel()->modelColumn(QStringLiteral("ISPLAN")), PlanColumn);
    }
    if (preparations)
        grdGuide->setItemDelegateForColumn(grdGuide->gridModel()->modelColumn(QStringLiteral("NAME_IST")),
                                           new SourceColumn(&cdsGuide, &cdsSources, this));
}

TfrmEasyGuide::~TfrmEasyGuide()
{
    // After confirm or cancel the ownership flag is already down and this does nothing. It matters
    // when the window is deleted without either, and then rolls back.
    endTransaction(false);
}

TfrmEasyGuide *TfrmEasyGuide::CreateGuide(QWidget *owner, int kind)
{
    return new TfrmEasyGuide(owner, kind);
}

// Ends the window's own transaction at most once. Every path out calls it, so a repeated call, or
// one without a transaction of its own, must return without touching the connection.
void TfrmEasyGuide::endTransaction(bool commit)
{
    if (!m_ownTransaction || !Datamod)
        return;
    // The flag is lowered before the connection is asked, so a transaction that has meanwhile been
    // ended elsewhere is also forgotten here.
    m_ownTransaction = false;
    platform::db::Connection &db = Datamod->SQLConnection1;
    if (!db.inTransaction())
        return;
    if (commit)
        db.commit();
    else
        db.rollback();
}

// Settles a row still being edited first, so that its change is counted by ChangeCount() and sent
// with the others. It leaves the transaction open; ending it is up to the caller.
void TfrmEasyGuide::applyPending()
{
    cdsGuide.CheckBrowseMode();
    if (cdsGuide.ChangeCount() > 0)
        cdsGuide.ApplyUpdates(-1);
}

void TfrmEasyGuide::ConfirmClick()
{
    grdGuide->setFocus();  // a cell being edited hands its text over first
    try {
        // The order matters: the changes must reach the database before the commit. If applying
        // throws, the commit is skipped and the handler rolls back.
        applyPending();
        endTransaction(true);
    } catch (const std::exception &e) {
        endTransaction(false);
        platform::ui::kit::showError(QString(), e);
    }
    cdsGuide.Close();
    QDialog::accept();
}

// Undoes the work from the inside out: the row being edited, then the pending changes, then
// whatever was already sent in the transaction, including rows from AddClick.
void TfrmEasyGuide::CancelClick()
{
    if (cdsGuide.Active()) {
        if (cdsGuide.State() != platform::db::DataSetState::Browse)
            cdsGuide.Cancel();
        cdsGuide.CancelUpdates();
    }
    endTransaction(false);
    cdsGuide.Close();
    // The base version is named explicitly, since the overridden reject() calls this method and
    // would recurse without end.
    QDialog::reject();
}

// QDialog calls reject() for Esc and for the window's close button, so both get the full cancel
// with its rollback.
void TfrmEasyGuide::reject()
{
    CancelClick();
}

// Enter is taken here and not passed on to QDialog. Other keys go to the base class, which turns
// Esc into reject().
void TfrmEasyGuide::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ConfirmClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmEasyGuide::AddClick()
{
    const QString name = InputText(QStringLiteral("Новая запись"), QString::fromUtf8(m_kind->proposed), this);
    // InputText returns an empty string when the user leaves the prompt, so this is also the
    // cancel path.
    if (name.isEmpty() || !Datamod)
        return;
    try {
        ImunRoutines(*Datamod).InsertBookRow(*m_kind, name);
        // Earlier edits in the grid are sent before the list is closed, so that the fresh read can
        // include them.
        applyPending();
        // Rows the database refused stay unwritten: the list is read afresh.
        cdsGuide.Close();
        cdsGuide.Open();
        // The reread loses the position, so the new row is found again by its name in the kind's
        // foundBy field.
        cdsGuide.Locate(QString::fromLatin1(m_kind->foundBy), name, platform::db::LoCaseInsensitive);
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e), platform::ui::kit::applicationTitle());
    }
}

void TfrmEasyGuide::DeleteClick()
{
    if (!cdsGuide.Active() || cdsGuide.IsEmpty() || cdsGuide.Eof())
        return;
    try {
        // The row goes from the list at once, but the deletion stays pending until applyPending
        // sends it. Cancelling therefore brings the row back.
        cdsGuide.Delete();
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QString(), e);
    }
}
