/*
 * Runs a reference-book window: a grid over a client dataset and, below it, a panel that opens to
 * add or change one row. The panel state decides which actions, buttons and grid are usable, and
 * it is recomputed whenever the state, a panel text or the dataset changes. Opening the panel puts
 * the dataset into an insert or edit state and copies the row into the edits. Saving checks the
 * texts, writes them back and applies the row at once; cancelling drops the pending row. A save
 * the database refuses leaves the panel open and marks the book to be read again when the user
 * cancels.
 */
#include "references/TfmDolgBase.h"
#include "core/routines/ReferenceRoutines.h"

#include "core/ProgramFolder.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

// Builds the widgets before wiring them, since later steps use earlier ones: the panel fields need
// the form, and the Enter chain needs btSave. The dataset is not opened here but on the first
// show, so a derived window can still add its own fields after this constructor.
TfmDolgBase::TfmDolgBase(ClientDataSet *ds, BookSettings settings, QWidget *parent)
    : platform::ui::kit::Window(parent), m_ds(ds), m_settings(std::move(settings))
{
    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEdit = platform::ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDel = platform::ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acDbf = platform::ui::addWindowAction(this, "acDbf", QStringLiteral("Импорт из DBF"));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->addAction(acAdd);
    tbMain->addAction(acEdit);
    tbMain->addAction(acDel);
    tbMain->addSeparator();
    tbMain->addAction(acDbf);
    tbMain->addSeparator();
    tbMain->addAction(acExit);
    layout->addWidget(tbMain);

    grMain = new ui::DataGrid(this);
    grMain->setObjectName(QStringLiteral("grMain"));
    // Enter picks the current row by closing with OK, but only with the panel hidden, as a row
    // being edited is not stored yet. An empty grid is not excluded here, so a caller tests the
    // dataset for rows after exec(), as TfmEditDoctor::PickPost does.
    kit::onEnter(grMain, [this] {
        if (m_panel != PanelState::Hidden)
            return false;
        accept();
        return true;
    });
    layout->addWidget(grMain, 1);

    pnEdit = new QWidget(this);
    pnEdit->setObjectName(QStringLiteral("pnEdit"));
    m_panelLayout = new QVBoxLayout(pnEdit);
    m_form = new QFormLayout;
    m_panelLayout->addLayout(m_form);
    // The last number is the longest text accepted; 0 leaves the length unlimited, as for the
    // name.
    addPanelField(QStringLiteral("Код"), QStringLiteral("KOD"), 16, &edCode);
    addPanelField(QStringLiteral("Название"), QStringLiteral("NAME"), 0, &edName);
    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(QStringLiteral("Сохранить"), pnEdit);
    btSave->setObjectName(QStringLiteral("btSave"));
    btCancel = new QPushButton(QStringLiteral("Отменить"), pnEdit);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    m_panelLayout->addLayout(buttons);
    pbLoad = new QProgressBar(pnEdit);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setVisible(false);
    // Adding the bar to the window's layout makes the window its parent instead of pnEdit, so it
    // can be shown while the panel is hidden.
    layout->addWidget(pbLoad);
    layout->addWidget(pnEdit);
    pnEdit->setVisible(false);
    // Must follow the creation of btSave, which becomes the target after the last field: edCode,
    // edName, then Save.
    setEnterChain({edCode, edName});
    kit::capitalizeFirstLetter(edName);
    resize(560, 520);

    grMain->setDataSet(m_ds);
    connect(acAdd, &QAction::triggered, this, &TfmDolgBase::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmDolgBase::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfmDolgBase::acDelExecute);
    connect(acDbf, &QAction::triggered, this, &TfmDolgBase::acDbfExecute);
    connect(acExit, &QAction::triggered, this, &TfmDolgBase::reject);
    connect(btSave, &QPushButton::clicked, this, &TfmDolgBase::acSaveExecute);
    connect(btCancel, &QPushButton::clicked, this, &TfmDolgBase::acCancelExecute);
    connect(grMain, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_panel == PanelState::Hidden)
            accept();
    });
    // Rows that appear or vanish in the dataset switch Edit, Delete and Select on or off without a
    // separate call.
    connect(m_ds, &ClientDataSet::dataSetChanged, this, &TfmDolgBase::UpdateActions);
}

void TfmDolgBase::addSelect()
{
    acSelect = platform::ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"),
                                             QKeySequence(Qt::CTRL | Qt::Key_S));
    tbMain->insertAction(acExit, acSelect);
    connect(acSelect, &QAction::triggered, this, [this] {
        if (acSelect->isEnabled())
            accept();
    });
    // The new action takes its enabled state from the panel and the rows at once instead of
    // waiting for the next change.
    UpdateActions();
}

void TfmDolgBase::setEnterChain(const QList<QWidget *> &chain)
{
    // A book with extra fields may set its chain again, so the previous order is dropped first and
    // two orders never act together. On the first call the pointer is null and delete does
    // nothing.
    delete m_enterOrder;
    m_enterOrder = new kit::EnterOrder(this);
    m_enterOrder->chain(chain);
    if (!chain.isEmpty())
        m_enterOrder->step(chain.last(), btSave);
}

void TfmDolgBase::cancelOnEscape(QWidget *field)
{
    // The key is taken over only while the panel is open. reject() does nothing in that state, so
    // this handler is how Esc leaves an edit.
    kit::onKey(field, Qt::Key_Escape, [this] {
        if (m_panel == PanelState::Hidden)
            return false;
        acCancelExecute();
        return true;
    });
}

// Creates one edit and ties it to a dataset field. The pair kept in m_fields is what filling,
// writing, the number check and clearing walk through, so a field added here takes part in all of
// them. `edit` receives the pointer and must not be null.
void TfmDolgBase::addPanelField(const QString &label, const QString &field, int maxLength, QLineEdit **edit)
{
    auto *e = new QLineEdit(pnEdit);
    // The object name joins "ed" and the field name, so KOD gives "edKOD".
    e->setObjectName(QStringLiteral("ed") + field);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    cancelOnEscape(e);
    connect(e, &QLineEdit::textChanged, this, &TfmDolgBase::UpdateActions);
    m_form->addRow(label, e);
    m_labels.insert(e, label);
    m_fields.append({e, field});
    *edit = e;
}

bool TfmDolgBase::canEdit() const
{
    return CurrentUser.REF_REGISTER_EDIT;
}

void TfmDolgBase::showEvent(QShowEvent *event)
{
    platform::ui::kit::Window::showEvent(event);
    // Only the first show opens the dataset and sets the focus. One that is already open is used
    // as it stands, without reading it again.
    if (m_activated)
        return;
    m_activated = true;
    if (!m_ds->Active())
        m_ds->Open();
    UpdateActions();
    grMain->setFocus();
}

// Derives every enabled state from the editing right, the panel state and whether there are rows.
// Handlers test these states before acting, so this must run after each change of m_panel.
void TfmDolgBase::UpdateActions()
{
    const bool right = canEdit();
    const bool hidden = m_panel == PanelState::Hidden;
    const bool rows = m_ds->Active() && !m_ds->IsEmpty();
    // Add stays enabled while adding, and Edit while changing, because pressing the same action
    // again cancels the panel. With the panel in Adding, Edit, Delete, the DBF load and Exit are
    // all off.
    acAdd->setEnabled(right && (hidden || m_panel == PanelState::Adding));
    acDel->setEnabled(right && hidden && rows);
    acEdit->setEnabled(right && rows && (hidden || m_panel == PanelState::Changing));
    acDbf->setEnabled(right && hidden);
    acExit->setEnabled(hidden);
    if (acSelect)
        acSelect->setEnabled(hidden && rows);
    // The grid is locked while the panel is open, so the user cannot move the cursor off the row
    // being edited.
    grMain->setEnabled(hidden);
    // Texts are trimmed first: a code or name made only of spaces counts as empty and keeps Save
    // off.
    btSave->setEnabled(right && !hidden && !edCode->text().trimmed().isEmpty() &&
                       !edName->text().trimmed().isEmpty());
}

void TfmDolgBase::fillEdits()
{
    for (const auto &[edit, field] : m_fields) {
        // Blocked signals keep each setText from running UpdateActions halfway through the fill;
        // showPanel runs it once afterwards.
        const QSignalBlocker block(edit);
        edit->setText(m_ds->FieldByName(field).AsString());
    }
}

// Copies the trimmed texts into the current row, which must already be in an insert or edit state.
// acSaveExecute runs firstNonNumber beforehand, so number fields have passed a trial conversion by
// then.
void TfmDolgBase::writeEdits()
{
    for (const auto &[edit, field] : m_fields) {
        platform::db::Field &f = m_ds->FieldByName(field);
        const QString text = edit->text().trimmed();
        f.SetAsString(text);
    }
}

// Tries each text against its field's type without touching the row, in the order the fields were
// added, and returns the first edit that fails or null when all fit. Fields the dataset lacks,
// text fields and empty texts are passed over.
QLineEdit *TfmDolgBase::firstNonNumber() const
{
    for (const auto &[edit, field] : m_fields) {
        const platform::db::Field *f = m_ds->FindField(field);
        const QString text = edit->text().trimmed();
        if (!f || platform::db::Field::isTextType(f->DataType()) || text.isEmpty())
            continue;
        try {
            platform::db::Field::coerce(text, f->DataType(), f->Size(), f->Scale(), field);
        } catch (const platform::db::Error &) {
            return edit; // the field's own conversion refuses it
        }
    }
    return nullptr;
}

void TfmDolgBase::showPanel(PanelState state)
{
    m_panel = state;
    pnEdit->setVisible(true);
    UpdateActions();
}

void TfmDolgBase::hidePanel()
{
    // The state changes before the edits are cleared, because each clear() fires textChanged and
    // so UpdateActions, which must already see the panel as hidden.
    m_panel = PanelState::Hidden;
    pnEdit->setVisible(false);
    for (const auto &[edit, field] : m_fields)
        edit->clear();
    UpdateActions();
}

void TfmDolgBase::acAddExecute()
{
    // A second press while adding works as Cancel.
    if (m_panel == PanelState::Adding) {
        acCancelExecute();
        return;
    }
    if (!acAdd->isEnabled())
        return;
    try {
        // The key is drawn before the row is appended and is put straight into ID, which the base
        // panel does not show.
        StoredProc *gen = Datamod->storedProc(m_settings.generatorProc);
        gen->ExecProc();
        const int id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        m_ds->Append();
        m_ds->FieldByName(QStringLiteral("ID")).SetValue(id);
        if (m_settings.proposeCode) {
            // The highest code plus one is proposed: with 57 as the highest the row gets 58. An
            // empty table yields 1 from COALESCE, so its first row gets 2.
            const QVariant highest = Datamod->SQLConnection1.scalar(
                QStringLiteral("SELECT COALESCE(MAX(KOD), 1) FROM ") + m_settings.table);
            m_ds->FieldByName(QStringLiteral("KOD")).SetValue(highest.toLongLong() + 1);
        }
    } catch (const std::exception &e) {
        // A failure after Append() leaves a half-made row, which is cancelled here; a failure
        // before it finds the dataset still browsing and nothing to undo.
        if (m_ds->State() != DataSetState::Browse)
            m_ds->Cancel();
        kit::showError(QString(), e, {QString(), QStringLiteral("  ")});
        return;
    }
    // Runs after the key and the code are set, so the proposed code appears in the panel.
    fillEdits();
    showPanel(PanelState::Adding);
    edCode->setFocus();
    // The proposed code is typed over where the fund's differs.
    edCode->selectAll();
}

void TfmDolgBase::acEditExecute()
{
    if (m_panel == PanelState::Changing) {
        acCancelExecute();
        return;
    }
    if (!acEdit->isEnabled())
        return;
    // acEdit is enabled only when there are rows, so there is a current row to put into the edit
    // state.
    m_ds->Edit();
    fillEdits();
    showPanel(PanelState::Changing);
    edCode->setFocus();
}

// Checks the number fields, then writes and applies the row in one step, with the duplicate check
// inside that step. There are three ends: stored, code taken, or refused for another reason; only
// the first closes the panel.
void TfmDolgBase::acSaveExecute()
{
    if (!btSave->isEnabled())
        return;
    // A number field that does not hold a number is refused before anything
    // is written; the typed row stays in the panel to be mended.
    if (QLineEdit *bad = firstNonNumber()) {
        ui::error(bad == edCode ? QStringLiteral("Код должен быть числом")
                                : QStringLiteral("Поле \"%1\" должно быть числом")
                                      .arg(m_labels.value(bad)));
        bad->setFocus();
        return;
    }
    const int code = edCode->text().trimmed().toInt();
    const bool adding = m_panel == PanelState::Adding;
    const QVariant readCode = adding ? QVariant() : m_ds->FieldByName(QStringLiteral("KOD")).OldValue();
    // A changed row is checked for a duplicate only when its code differs from the one before the
    // edit. Renaming a row with code 12 and leaving 12 skips the lock and the lookup; typing 15
    // runs both.
    const bool codeGiven = adding || readCode.isNull() || readCode.toLongLong() != code;
    // Read before the write, to exclude the row itself when another owner of the code is searched
    // for.
    const QVariant id = m_ds->FieldByName(QStringLiteral("ID")).Value();
    platform::db::Connection &c = Datamod->SQLConnection1;
    bool taken = false;
    // A refused row stays in the panel as typed, whatever refused it.
    const platform::db::ApplyResult saved = platform::db::tryApplyKeepingTyped(
        *m_ds, m_settings.saveErrorPrefix,
        [&] {
            writeEdits();
            if (!codeGiven)
                return;
            // The code looked up and stored under one lock: of two desks
            // giving the same code at once the second finds the first's.
            routines::LockWritesOf(c, m_settings.table + QStringLiteral(" KOD"));
            // A new row's key may be one a load or a script gave already:
            // any row of the code is another.
            const QVariant found =
                adding ? c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE KOD = ?").arg(m_settings.table), {code})
                       : c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE KOD = ? AND ID <> ?")
                                      .arg(m_settings.table),
                                  {code, id});
            // A valid value means the query found a row with this code. Throwing abandons the
            // apply, and `taken` tells the code below to show the duplicate message instead of the
            // general error.
            if (found.isValid()) {
                taken = true;
                throw platform::db::Refusal();
            }
        },
        {QString(), QStringLiteral("  ")}, QStringLiteral("ID"));
    if (saved) {
        m_refused = false;
        hidePanel();
        grMain->setFocus();
        return;
    }
    // m_refused is left alone here: a taken code is mended in the panel, and this outcome alone
    // gives no reason to read the book again.
    if (taken) {
        ui::error(m_settings.duplicateMessage);
        edCode->setFocus();
        return;
    }
    // Changed or deleted by another desk: cancelling reads the book again.
    m_refused = true;
    ui::error(saved.error, kit::applicationTitle());
}

// Serves the Cancel button, Esc and a second press of Add or Edit. The pending row is dropped
// first, then the book is read again if a save was refused, and the panel closes even when that
// reading fails.
void TfmDolgBase::acCancelExecute()
{
    if (m_ds->State() != DataSetState::Browse)
        m_ds->Cancel();
    if (m_refused) {
        // The save was refused: the rows as stored now, for the change to
        // be made again over them.
        m_refused = false;
        try {
            reopenKeepingCursor();
        } catch (const std::exception &e) {
            kit::showError(QString(), e, {QString(), QStringLiteral("  ")});
        }
    }
    hidePanel();
    grMain->setFocus();
}

void TfmDolgBase::acDelExecute()
{
    if (!acDel->isEnabled())
        return;
    const QString name = m_ds->FieldByName(QStringLiteral("NAME")).AsString();
    // Usage is looked up by the row's code, not by its ID, in the table and column the book's
    // settings name.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(m_settings.usageTable, m_settings.usageColumn,
                                                           m_ds->FieldByName(QStringLiteral("KOD")).AsInteger());
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        ui::information(m_settings.usedMessage);
        return;
    }
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        return;
    try {
        // Delete() takes the row out of the dataset; ApplyUpdates() carries it to the database. A
        // positive error count is turned into an exception so that both kinds of failure reach the
        // same handler, where CancelUpdates() brings the row back.
        m_ds->Delete();
        if (m_ds->ApplyUpdates(-1) > 0)
            throw platform::db::Error(platform::db::ErrorKind::Database,
                                      QStringLiteral("Удаление не записано в базу данных"));
    } catch (const std::exception &e) {
        m_ds->CancelUpdates();
        kit::showError(QString(), e, {QString(), QStringLiteral("  ")});
    }
    UpdateActions();
}

void TfmDolgBase::acDbfExecute()
{
    if (!acDbf->isEnabled())
        return;
    const auto path = ui::openFile(QString(), ProgramFolder(), QStringLiteral("Файлы *.DBF|*.dbf"));
    // No path means the file dialog was cancelled, and the book stays as it is.
    if (!path)
        return;
    LoadFromDbf(*path);
    UpdateActions();
}

// Restores the cursor by position, not by key, so it may land on a different row if the rows have
// changed. From position 8, a book that comes back with 5 rows puts the cursor on 5; an empty one
// is left alone.
void TfmDolgBase::reopenKeepingCursor()
{
    const int recNo = m_ds->RecNo();
    m_ds->Close();
    m_ds->Open();
    if (recNo > 0 && !m_ds->IsEmpty())
        m_ds->SetRecNo(std::min(recNo, m_ds->RecordCount()));
}

// Closing the window by its frame arrives as this event, so it needs the same guard that reject()
// has for the Exit action.
void TfmDolgBase::closeEvent(QCloseEvent *event)
{
    if (m_panel != PanelState::Hidden) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmDolgBase::reject()
{
    // The window stays while a row is being added or changed.
    if (m_panel != PanelState::Hidden)
        return;
    QDialog::reject();
}

