/*
 * Edits the current user's patient filters, held in the cdsFilter data set, and builds the
 * combined condition from them. The checkable list clbF mirrors the data set by position, while
 * the name and condition boxes are bound to its current record. A new or edited row stays pending
 * until acSaveExecute checks, posts and applies it; adding, copying, moving to another filter and
 * ticking first try to save such a row and stop if that is refused. JoinUserFilters turns the data
 * set into the text of edFilter, which done() hands over in PatientFilterText.
 */
#include "patients/TfmFilters.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/PatientFilterFields.h"
#include "patients/PatientQuickSearch.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

void showMessage(const QString &text)
{
    platform::ui::information(text, QGuiApplication::applicationDisplayName());
}

} // namespace

TfmFilters::TfmFilters(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFilters"));
    setWindowTitle(QStringLiteral("Описание фильтров для пациентов"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    // The action is added to the dialog as well as to the toolbar: a WidgetWithChildrenShortcut
    // works only while the focus is in a widget that has the action or in one of its children, and
    // the toolbar alone would not cover the edit boxes.
    const auto action = [&](QAction *&a, const char *name, const QString &text, const QKeySequence &keys) {
        a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    };
    action(acAdd, "acAdd", QStringLiteral("Добавить"), QKeySequence(QStringLiteral("Ctrl+A")));
    action(acDel, "acDel", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")));
    action(acCopy, "acCopy", QStringLiteral("Копировать"), QKeySequence(QStringLiteral("Ctrl+X")));
    // This action is not on the toolbar. The button triggers it, and the changed signal copies its
    // enabled state to the button.
    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    root->addWidget(bar);

    auto *lists = new QHBoxLayout;
    clbF = new QListWidget(this);
    clbF->setObjectName(QStringLiteral("clbF"));
    lbFields = new QListWidget(this);
    lbFields->setObjectName(QStringLiteral("lbFields"));
    lbFields->setToolTip(QStringLiteral("Двойной щелчок вставляет имя поля в условие"));
    lbValues = new QListWidget(this);
    lbValues->setObjectName(QStringLiteral("lbValues"));
    lbValues->setToolTip(QStringLiteral("Значения, которые хранит поле; двойной щелчок вставляет значение в условие"));
    auto *aids = new QVBoxLayout;
    aids->addWidget(new QLabel(QStringLiteral("Поля"), this));
    aids->addWidget(lbFields, 2);
    aids->addWidget(new QLabel(QStringLiteral("Значения поля"), this));
    aids->addWidget(lbValues, 1);
    lists->addWidget(clbF, 2);
    lists->addLayout(aids, 1);
    root->addLayout(lists, 1);

    auto *boxes = new QGridLayout;
    const auto line = [&](QLineEdit *&e, const char *name, const QString &caption, int row) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        boxes->addWidget(new QLabel(caption, this), row, 0);
        boxes->addWidget(e, row, 1);
    };
    line(edName, "edName", QStringLiteral("Название фильтра"), 0);
    line(edText, "edText", QStringLiteral("Условие"), 1);
    line(edFilter, "edFilter", QStringLiteral("Выражение фильтра"), 2);
    edName->setMaxLength(70);
    // The limit also cuts what a double click inserts, not only what is typed.
    edText->setMaxLength(150);
    edFilter->setReadOnly(true);
    root->addLayout(boxes);

    auto *buttons = new QHBoxLayout;
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    root->addLayout(buttons);

    connect(acAdd, &QAction::triggered, this, [this] { acAddExecute(); });
    connect(acDel, &QAction::triggered, this, [this] { acDelExecute(); });
    connect(acCopy, &QAction::triggered, this, [this] { acCopyExecute(); });
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(acSave, &QAction::changed, this, [this] { bSave->setEnabled(acSave->isEnabled()); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    connect(clbF, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { clbFClick(clbF->row(item)); });
    // itemChanged comes for changes made by code as well as for the user's ticks, and for the text
    // as well as the check mark. While m_filling is set they are ignored, so filling the list does
    // not write ONOFF back.
    connect(clbF, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            clbFClickCheck(clbF->row(item), item->checkState() == Qt::Checked);
    });
    connect(lbFields, &QListWidget::currentItemChanged, this, [this] { showFieldValues(); });
    // The item shows a caption but carries the field name in UserRole, and the condition needs the
    // name. The added space lets the operator be typed straight after it.
    connect(lbFields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertIntoCondition(item->data(Qt::UserRole).toString() + QLatin1Char(' ')); });
    connect(lbValues, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertIntoCondition(item->text()); });
    edName->installEventFilter(this);

    if (ClientDataSet *ds = filters()) {
        platform::ui::FieldBinding::bind(edName, ds, QStringLiteral("NAME"));
        platform::ui::FieldBinding::bind(edText, ds, QStringLiteral("TEXT_F"));
        // Typing that puts the row into editing changes the data set's state, and that is enough
        // to enable saving.
        connect(ds, &ClientDataSet::stateChanged, this, [this] { acFiltersUpdate(); });
    }
    resize(640, 420);
}

// Looked up on each call instead of being stored. The result may be null, so callers test it
// before use.
ClientDataSet *TfmFilters::filters() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("cdsFilter")) : nullptr;
}

// True for a row in Edit or Insert, that is, one not yet posted. Changes already posted but not
// applied do not count.
bool TfmFilters::pendingRow() const
{
    ClientDataSet *ds = filters();
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

// A dialog can receive several show events, for instance when hidden and shown again. Only the
// first loads the filters, so a later one does not throw away the state of the boxes and the list.
void TfmFilters::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

// Loads everything from the start: the field list, the user's filters and the combined text.
// acCopyExecute calls it again after a failure, to bring the list back in line with the data set.
void TfmFilters::FormActivate()
{
    m_changed = false;
    lbFields->clear();
    lbValues->clear();
    // Each field under its caption; the condition takes its name.
    if (Datamod && Datamod->cdsPatient)
        for (int i = 0; i < Datamod->cdsPatient->FieldCount(); ++i) {
            const QString name = Datamod->cdsPatient->Fields(i).FieldName();
            auto *item = new QListWidgetItem(PatientFieldItemText(name), lbFields);
            item->setData(Qt::UserRole, name);
        }
    ClientDataSet *ds = filters();
    if (!ds)
        return;
    // The parameter still holds the user the open data set was read for, so it has to be compared
    // before it is overwritten.
    try {
        // The list is the current user's; another user's is read afresh.
        if (ds->Active() && ds->Params()[0].AsInteger() != CurrentUser.ID)
            ds->Close();
        ds->Params()[0].SetAsInteger(CurrentUser.ID);
        if (!ds->Active())
            ds->Open();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
        return;
    }
    m_filling = true;
    clbF->clear();
    edFilter->clear();
    m_filling = false;
    // A user without filters starts straight in a new one; edFilter stays empty as cleared above.
    if (ds->IsEmpty()) {
        acAddExecute();
        return;
    }
    m_filling = true;
    // Items are appended in record order, so record 1 becomes item 0 and record 3 item 2.
    // Clicking, ticking and deleting use this to turn a list row into a RecNo; sorting either side
    // alone would make them hit the wrong filter.
    ds->First();
    while (!ds->Eof()) {
        addItem(ds->FieldByName(QStringLiteral("NAME")).AsString(),
                ds->FieldByName(QStringLiteral("ONOFF")).AsInteger() == 1);
        ds->Next();
    }
    m_filling = false;
    rebuildCombined();
    // Setting the current row in code does not emit itemClicked, so the data set is moved to its
    // last record separately.
    clbF->setCurrentRow(clbF->count() - 1);
    ds->Last();
    acFiltersUpdate();
}

// Appends a checkable item without its check mark being taken for a user's tick. The former value
// of m_filling is put back rather than false, because FormActivate calls this in a loop with the
// flag already set.
QListWidgetItem *TfmFilters::addItem(const QString &name, bool ticked)
{
    const bool filling = std::exchange(m_filling, true);
    auto *item = new QListWidgetItem(name, clbF);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    m_filling = filling;
    return item;
}

void TfmFilters::rebuildCombined()
{
    ClientDataSet *ds = filters();
    edFilter->setText(ds ? JoinUserFilters(*ds) : QString());
}

// Gives 0 when the query returns no row. Exceptions are left to the callers, which both call it
// inside a try block.
int TfmFilters::newFilterId()
{
    const auto result = Datamod->SQLConnection1.query(QStringLiteral("SELECT F_ID FROM FILTER_GEN_ID"));
    return result.rows.isEmpty() ? 0 : result.rows.first().first().toInt();
}

bool TfmFilters::apply()
{
    ClientDataSet *ds = filters();
    return ds && platform::ui::kit::applyGuarded(*ds, QStringLiteral("Ошибка при сохранении фильтра"));
}

void TfmFilters::acAddExecute()
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active())
        return;
    if (pendingRow() && !acSaveExecute())
        return;
    // The id is fetched before Append, so a failing query leaves no half-made row behind.
    int id = 0;
    try {
        id = newFilterId();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
        return;
    }
    ds->Append();
    ds->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    ds->FieldByName(QStringLiteral("ONOFF")).SetAsInteger(0);
    ds->FieldByName(QStringLiteral("USERID")).SetAsInteger(CurrentUser.ID);
    // The new row has no list item yet. It gets one when the name box loses focus with a name in
    // it, or at the latest when it is saved.
    m_newItem = nullptr;
    edName->setFocus();
    acFiltersUpdate();
}

// Shows a new filter in the list while it is still being typed. The first exit with a name creates
// the item, later ones rename that same item instead of adding another. An existing filter being
// renamed is in Edit, not Insert, and its item changes only on saving.
void TfmFilters::edNameExit()
{
    ClientDataSet *ds = filters();
    if (!ds || ds->State() != DataSetState::Insert || edName->text().trimmed().isEmpty())
        return;
    if (m_newItem) {
        m_newItem->setText(edName->text());
    } else {
        m_newItem = addItem(edName->text(), false);
    }
    clbF->setCurrentItem(m_newItem);
}

void TfmFilters::acDelExecute()
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (pendingRow()) {
        // The row being typed is not stored yet: dropping it is the delete.
        bCancelClick();
        return;
    }
    const int index = clbF->currentRow();
    // The selected item decides what is deleted: item 2 moves the data set to record 3.
    if (index >= 0)
        ds->SetRecNo(index + 1);
    ds->Delete();
    if (!apply())
        return;
    // Reached only once the deletion has been applied, so a refused one leaves its item in the
    // list. takeItem hands the item over to the caller, which must delete it.
    if (index >= 0)
        delete clbF->takeItem(index);
    m_changed = true;
    rebuildCombined();
    acFiltersUpdate();
}

// Copies the MYFILTERS rows of USERID 0 to the current user, each with a new id and unticked. The
// rows are posted one by one but applied together after the loop, so an error on the way can still
// drop them all.
void TfmFilters::acCopyExecute()
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active())
        return;
    // An untouched new filter gives way to the copies.
    if (ds->State() == DataSetState::Insert && edName->text().trimmed().isEmpty()
        && edText->text().trimmed().isEmpty())
        bCancelClick();
    else if (pendingRow() && !acSaveExecute())
        return;
    try {
        const auto templates = Datamod->SQLConnection1.query(
            QStringLiteral("SELECT NAME, TEXT_F FROM MYFILTERS WHERE USERID = ? ORDER BY ID"), {0});
        for (const auto &row : templates.rows) {
            ds->Append();
            ds->FieldByName(QStringLiteral("ID")).SetAsInteger(newFilterId());
            ds->FieldByName(QStringLiteral("NAME")).SetValue(row.at(0));
            ds->FieldByName(QStringLiteral("TEXT_F")).SetValue(row.at(1));
            ds->FieldByName(QStringLiteral("ONOFF")).SetAsInteger(0);
            ds->FieldByName(QStringLiteral("USERID")).SetAsInteger(CurrentUser.ID);
            ds->Post();
            addItem(row.at(0).toString(), false);
        }
    } catch (const std::exception &e) {
        // An error may come between Append and Post, since newFilterId queries the database in
        // between. The unfinished row is cancelled first, then the copies already posted are
        // dropped, and FormActivate removes the items that addItem had shown for them.
        if (pendingRow())
            ds->Cancel();
        ds->CancelUpdates();
        platform::ui::error(platform::ui::kit::messageText(e));
        FormActivate();
        return;
    }
    if (!apply())
        FormActivate();
    acFiltersUpdate();
}

// Checks the boxes, then posts and applies the pending row. Other commands use the result as
// permission to go on: false means that the row was refused or not stored. With no row pending it
// still demands both texts and applies whatever was posted.
bool TfmFilters::acSaveExecute()
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active())
        return false;
    if (edName->text().trimmed().isEmpty()) {
        showMessage(QStringLiteral("Не задано название фильтра"));
        edName->setFocus();
        return false;
    }
    if (edText->text().trimmed().isEmpty()) {
        showMessage(QStringLiteral("Не задано выражение фильтра"));
        edText->setFocus();
        return false;
    }
    // A text compared with a value no patient holds filters everybody out.
    if (pendingRow() && Datamod && Datamod->cdsPatient) {
        std::optional<QString> unstored;
        try {
            unstored = UnstoredComparison(Datamod->SQLConnection1, *Datamod->cdsPatient, edText->text());
        } catch (const std::exception &) {
            // The main window reports a condition it cannot apply.
        }
        // UnstoredComparison gives a warning text or nothing. Answering No leaves the row pending
        // with the focus in the condition, so nothing typed is lost.
        if (unstored
            && !platform::ui::confirm(*unstored + QStringLiteral("\rСохранить фильтр?"),
                                      platform::ui::kConfirmCaption, platform::ui::MessageButton::No)) {
            edText->setFocus();
            return false;
        }
    }
    // Read before Post, which ends the Insert state; the steps below still need to know that the
    // row was new.
    const bool inserting = ds->State() == DataSetState::Insert;
    const QString name = edName->text();
    if (pendingRow()) {
        // The boxes as they stand, whether typed or set.
        ds->FieldByName(QStringLiteral("NAME")).SetAsString(name);
        ds->FieldByName(QStringLiteral("TEXT_F")).SetAsString(edText->text());
        ds->Post();
    }
    if (!apply()) {
        // A new filter that could not be stored must not stay in the list, where its position
        // would stand for a stored record.
        if (m_newItem && inserting) {
            delete m_newItem;
            m_newItem = nullptr;
        }
        return false;
    }
    // The list shows the stored name, also of a renamed filter.
    const int index = ds->RecNo() - 1;
    // Saving with the shortcut-free path of never leaving the name box means edNameExit has not
    // made an item yet.
    if (inserting && !m_newItem)
        m_newItem = addItem(name, false);
    // The record's position picks the item, and m_newItem serves when that position lies outside
    // the list. With three filters and a new one stored as record 4, index 3 is the item just
    // added.
    if (QListWidgetItem *item = index >= 0 && index < clbF->count() ? clbF->item(index) : m_newItem) {
        const bool filling = std::exchange(m_filling, true);
        item->setText(name);
        m_filling = filling;
        clbF->setCurrentItem(item);
    }
    m_newItem = nullptr;
    m_changed = false;
    rebuildCombined();
    acFiltersUpdate();
    return true;
}

// Drops only the pending row; the dialog stays open. The Insert state is read before Cancel, which
// ends it. Deleting a QListWidgetItem also takes it out of its list, so no takeItem is needed.
void TfmFilters::bCancelClick()
{
    ClientDataSet *ds = filters();
    if (!ds || !pendingRow())
        return;
    const bool inserting = ds->State() == DataSetState::Insert;
    ds->Cancel();
    if (inserting && m_newItem) {
        delete m_newItem;
        m_newItem = nullptr;
    }
    acFiltersUpdate();
}

// Brings the data set to the clicked item, and with it the bound name and condition boxes.
void TfmFilters::clbFClick(int index)
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active() || index < 0)
        return;
    // A filter being typed is stored (or kept, when refused) before moving.
    if (pendingRow() && !acSaveExecute()) {
        if (m_newItem)
            clbF->setCurrentItem(m_newItem);
        return;
    }
    // An item may stand in the list without a record behind it; the data set then stays where it
    // is.
    if (index < ds->RecordCount())
        ds->SetRecNo(index + 1);
}

// Stores a tick at once, without waiting for the save button. The row it belongs to is edited,
// posted and applied here, and the combined text is rebuilt from the result.
void TfmFilters::clbFClickCheck(int index, bool ticked)
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active() || index < 0 || index >= clbF->count())
        return;
    if (pendingRow() && !acSaveExecute()) {
        // The pending row was refused, so the tick is reversed: a box just ticked is unticked
        // again. m_filling keeps this change from calling the method a second time.
        const bool filling = std::exchange(m_filling, true);
        clbF->item(index)->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
        m_filling = filling;
        return;
    }
    // Set after the pending row was saved, because acSaveExecute clears the flag.
    m_changed = true;
    ds->SetRecNo(index + 1);
    ds->Edit();
    ds->FieldByName(QStringLiteral("ONOFF")).SetAsInteger(ticked ? 1 : 0);
    ds->Post();
    apply();
    rebuildCombined();
    acFiltersUpdate();
}

// Saving is offered for a pending row and also after a tick or a deletion, which set m_changed. A
// successful save or a reload by FormActivate clears that flag.
void TfmFilters::acFiltersUpdate()
{
    ClientDataSet *ds = filters();
    const bool active = ds && ds->Active();
    acDel->setEnabled(active && !ds->IsEmpty());
    acSave->setEnabled(active && (pendingRow() || m_changed));
    bSave->setEnabled(acSave->isEnabled());
}

// Runs a query for each newly selected field. The old values are cleared first, so with no current
// item, or after an error, the list does not show those of another field.
void TfmFilters::showFieldValues()
{
    lbValues->clear();
    const QListWidgetItem *item = lbFields->currentItem();
    if (!item || !Datamod || !Datamod->cdsPatient)
        return;
    try {
        lbValues->addItems(
            StoredPatientValues(Datamod->SQLConnection1, *Datamod->cdsPatient, item->data(Qt::UserRole).toString()));
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
}

// Puts the text at the cursor, replacing a selection. QLineEdit::insert does not emit textEdited
// by itself, so the signal is sent by hand; the focus then returns to the box so that typing can
// go on.
void TfmFilters::insertIntoCondition(const QString &text)
{
    ClientDataSet *ds = filters();
    if (!ds || !ds->Active())
        return;
    edText->insert(text);
    // As typed: the row goes into editing.
    emit edText->textEdited(edText->text());
    edText->setFocus();
}

bool TfmFilters::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it goes on to the base class, so the box still handles its own
    // loss of focus.
    if (watched == edName && event->type() == QEvent::FocusOut)
        edNameExit();
    return QDialog::eventFilter(watched, event);
}

void TfmFilters::keyPressEvent(QKeyEvent *event)
{
    // Esc drops a filter being typed and the dialog stays; with nothing
    // typed (the empty new filter included) it closes the dialog.
    if (event->key() == Qt::Key_Escape) {
        if (pendingRow() && (!edName->text().trimmed().isEmpty() || !edText->text().trimmed().isEmpty()))
            bCancelClick();
        else
            reject();
        // QDialog would answer Esc by closing, so the key must not reach it after a filter was
        // merely dropped.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accepting, rejecting and closing the window all end here, so the combined text is published
// whatever the result. It is assigned before the base call, so handlers of the finished signal
// already read the new value.
void TfmFilters::done(int result)
{
    // A filter left unsaved is dropped with the dialog.
    if (pendingRow())
        bCancelClick();
    PatientFilterText = edFilter->text();
    QDialog::done(result);
}
