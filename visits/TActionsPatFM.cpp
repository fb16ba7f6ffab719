/*
 * Lists the current patient's health measures in a grid and adds, changes or deletes them through
 * an entry panel below it. The checked state of acAdd and acEdit is the window's mode, and
 * UpdateActions derives from it, from the panel and from the user's right what is allowed at the
 * moment. Adding appends a row at once, while changing leaves the row alone until acSaveExecute;
 * in both cases the entries live in the panel's controls and reach cdsActionsPat only on saving.
 * Saving, cancelling and switching a mode off all end in BackToBrowsing. Codes are checked against
 * cdsMedActions, and the window cannot be closed while the panel is open.
 */
#include "visits/TActionsPatFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Actions.h"
#include "visits/WindowCommands.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

namespace {

// The oldest first date a measure may have: today minus this many days is
// already refused.
constexpr int kOldestDays = 20000;

// Used where two dates contradict each other or the first lies in the future.
void errorBox(const QString &text)
{
    ui::messages().show(ui::Message{ui::kErrorCaption, text, ui::MessageIcon::Error});
}

// Names no icon, so the message keeps its default one; used for a bad code or a date that is too
// old.
void plainError(const QString &text)
{
    ui::messages().show(ui::Message{ui::kErrorCaption, text});
}

} // namespace

TActionsPatFM::TActionsPatFM(TDatamod &dm, QWidget *owner)
    : kit::Window(owner), m_dm(dm), m_rows(dm.dataSet(QStringLiteral("cdsActionsPat"))),
      m_kinds(dm.dataSet(QStringLiteral("cdsMedActions")))
{
    setObjectName(QStringLiteral("ActionsPatFM"));
    setWindowTitle(QStringLiteral("Оздоровительные мероприятия"));
    // The order matters: the layout puts the actions on the toolbar and connects the buttons to
    // them, and connectFields needs the controls the layout creates.
    buildActions();
    buildLayout();
    connectFields();
    Watch(m_rows);
}

void TActionsPatFM::buildActions()
{
    // The rows ending in true are acAdd and acEdit, the two commands whose checked state is read
    // as the mode by Adding and Changing.
    visits::addWindowCommands<TActionsPatFM>(
        this,
        {
            {"acAdd", "Добавить", QKeySequence(Qt::CTRL | Qt::Key_A), &TActionsPatFM::acAddExecute, true},
            {"acEdit", "Изменить", QKeySequence(Qt::CTRL | Qt::Key_E), &TActionsPatFM::acEditExecute, true},
            {"acDel", "Удалить", QKeySequence(Qt::CTRL | Qt::Key_D), &TActionsPatFM::acDelExecute, false},
            {"acSave", "Сохранить", QKeySequence(), &TActionsPatFM::acSaveExecute, false},
            {"acCancel", "Отменить", QKeySequence(), &TActionsPatFM::acCancelExecute, false},
        },
        &QDialog::reject, m_actions);
}

void TActionsPatFM::buildLayout()
{
    auto *top = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tlbActions"));
    // acSave and acCancel are left off the toolbar; the panel's own buttons trigger them.
    for (const char *name : {"acAdd", "acEdit", "acDel", "acExit"})
        bar->addAction(action(QString::fromLatin1(name)));
    top->addWidget(bar);

    dbgActionsPat = new ui::DataGrid(this);
    dbgActionsPat->setObjectName(QStringLiteral("dbgActionsPat"));
    dbgActionsPat->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgActionsPat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top->addWidget(dbgActionsPat, 1);

    pnlInfo = new QWidget(this);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    auto *g = new QGridLayout(pnlInfo);
    edDBKod = kit::lineEdit(pnlInfo, "edDBKod", 9);
    laActionName = kit::label(pnlInfo, "laActionName", QStringLiteral("Мероприятие"));
    dteBegin = kit::dateBox(pnlInfo, "dteBegin");
    dteEnd = kit::dateBox(pnlInfo, "dteEnd");
    edDBMyHospital = kit::lineEdit(pnlInfo, "edDBMyHospital", 100);
    g->addWidget(new QLabel(QStringLiteral("Код"), pnlInfo), 0, 0);
    g->addWidget(edDBKod, 0, 1);
    g->addWidget(laActionName, 0, 2, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Дата вакцинации"), pnlInfo), 1, 0);
    g->addWidget(dteBegin, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Срок годности"), pnlInfo), 1, 2);
    g->addWidget(dteEnd, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Серия, номер"), pnlInfo), 2, 0);
    g->addWidget(edDBMyHospital, 2, 1, 1, 3);
    auto *buttons = new QHBoxLayout;
    bSave = kit::button(pnlInfo, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(pnlInfo, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    connect(bSave, &QPushButton::clicked, action(QStringLiteral("acSave")), &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, action(QStringLiteral("acCancel")), &QAction::trigger);
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    g->addLayout(buttons, 3, 0, 1, 5);
    top->addWidget(pnlInfo);
    // The window starts in browsing; only acAddExecute and acEditExecute show the panel.
    pnlInfo->hide();
}

void TActionsPatFM::connectFields()
{
    // The code: F3 and a double click pick it, Enter and leaving check it.
    auto *code = new kit::CodedField(edDBKod, laActionName);
    code->Pick = [this] { PickMeasureKind(); };
    code->Check = [this] { return edDBKodExit(); };
    code->Next = [this] { return dteBegin; };
    kit::onEnter(dteBegin, [this] { return dteEnd->setFocus(), true; });
    // Enter moves on to the save button only when saving is allowed, that is with a code and a
    // first date filled in; otherwise the focus is not moved.
    kit::onEnter(dteEnd, [this] {
        if (action(QStringLiteral("acSave"))->isEnabled())
            bSave->setFocus();
        return true;
    });
    for (QWidget *date : {static_cast<QWidget *>(dteBegin), static_cast<QWidget *>(dteEnd)})
        kit::caretToStartOnFocus(date);
    // Whether acSave is enabled depends on the code and the first date, so each change to them,
    // also one made by FillMeasurePanel, has to run UpdateActions.
    connect(edDBKod, &QLineEdit::textChanged, this, &TActionsPatFM::UpdateActions);
    for (ui::NullableDateEdit *d : {dteBegin, dteEnd})
        connect(d, &ui::NullableDateEdit::valueChanged, this, &TActionsPatFM::UpdateActions);
    // Esc that no control took gives up the panel's entry; without the
    // panel it ends the window.
    kit::onBareKey(this, Qt::Key_Escape, [this] {
        if (!pnlInfo->isVisible())
            return false;
        acCancelExecute();
        return true;
    });
}

// ---- Life cycle --------------------------------------------------------------------------

int TActionsPatFM::PatientId() const
{
    // Read from the context on each call and not kept, both for the query in Showing and for a new
    // row in acSaveExecute.
    return currentPatient().Key();
}

void TActionsPatFM::Showing()
{
    kit::WaitCursor wait;
    if (m_kinds && !m_kinds->Active())
        m_kinds->Open();
    if (m_rows) {
        // The dataset may still be open with another patient's rows; closing it first makes the
        // reopening query run with the new PATIENT_ID.
        m_rows->Close();
        m_rows->Params().ParamByName(QStringLiteral("PATIENT_ID")).SetAsInteger(PatientId());
        m_rows->Open();
        dbgActionsPat->setDataSet(m_rows);
        dbgActionsPat->gridModel()->setColumns({{QStringLiteral("ACTIONS_KOD"), QStringLiteral("Код"), 50},
                                                {QStringLiteral("ACTION_NAME"), QStringLiteral("Название"), 300},
                                                {QStringLiteral("DATE_BEGIN"), QStringLiteral("Направлен"), 80},
                                                {QStringLiteral("DATE_END"), QStringLiteral("Пролечен"), 80}});
    }
    dbgActionsPat->setFocus();
    UpdateActions();
}

bool TActionsPatFM::CloseQuery()
{
    UpdateActions();
    // acExit is enabled only while the panel is hidden, so an unfinished entry must be saved or
    // cancelled before the window closes. UpdateActions runs first so that the answer is current.
    return action(QStringLiteral("acExit"))->isEnabled();
}

bool TActionsPatFM::Adding() const
{
    return action(QStringLiteral("acAdd"))->isChecked();
}

bool TActionsPatFM::Changing() const
{
    return action(QStringLiteral("acEdit"))->isChecked();
}

// ---- Enabling ----------------------------------------------------------------------------

void TActionsPatFM::UpdateActions()
{
    const bool canEdit = CurrentUser.ACTIONS_EDIT;
    // isHidden looks at the panel's own flag. isVisible would also be false while the window
    // itself is not yet on screen.
    const bool panel = !pnlInfo->isHidden();
    const bool hasRows = m_rows && m_rows->Active() && !m_rows->IsEmpty();
    // While the panel is open, only the command that opened it stays enabled, so that it can be
    // switched off again. During an add, for example, acAdd is enabled while acEdit, acDel and
    // acExit are not.
    action(QStringLiteral("acAdd"))->setEnabled(canEdit && (!panel || Adding()));
    action(QStringLiteral("acEdit"))->setEnabled(canEdit && hasRows && (!panel || Changing()));
    action(QStringLiteral("acDel"))->setEnabled(canEdit && !panel && hasRows);
    action(QStringLiteral("acExit"))->setEnabled(!panel);
    // The second date and the series with number are optional; a code of blanks only counts as
    // empty.
    action(QStringLiteral("acSave"))->setEnabled(canEdit && panel && !edDBKod->text().trimmed().isEmpty()
                                                 && !dteBegin->isNull());
    action(QStringLiteral("acCancel"))->setEnabled(panel);
    bSave->setEnabled(action(QStringLiteral("acSave"))->isEnabled());
}

// ---- Add, change, cancel -------------------------------------------------------------------

void TActionsPatFM::acAddExecute()
{
    QAction *add = action(QStringLiteral("acAdd"));
    // Qt toggles a checkable action before it emits triggered, so this is already the new state:
    // checked means the add begins, unchecked that the user gave it up.
    if (add->isChecked()) {
        m_rows->Append();
        FillMeasurePanel();
        pnlInfo->show();
        // With the grid disabled the user cannot click away from the appended row, which
        // acSaveExecute later fills as the current one.
        dbgActionsPat->setEnabled(false);
        edDBKod->setFocus();
    } else {
        // Switching the add off drops the row it appended: nothing the user
        // left behind is written by a later save.
        if (m_rows->State() == DataSetState::Insert)
            m_rows->Cancel();
        BackToBrowsing();
    }
    UpdateActions();
}

void TActionsPatFM::acEditExecute()
{
    QAction *edit = action(QStringLiteral("acEdit"));
    if (edit->isChecked()) {
        FillMeasurePanel();
        pnlInfo->show();
        // The row is not put into edit state here. acSaveExecute edits whichever row is current,
        // so the grid must not let the user move to another one meanwhile.
        dbgActionsPat->setEnabled(false);
        edDBKod->setFocus();
    } else {
        if (m_rows->State() == DataSetState::Edit)
            m_rows->Cancel();
        BackToBrowsing();
    }
    UpdateActions();
}

void TActionsPatFM::acCancelExecute()
{
    // Either way the row goes back to what is stored.
    if (m_rows->State() != DataSetState::Browse)
        m_rows->Cancel();
    BackToBrowsing();
}

void TActionsPatFM::BackToBrowsing()
{
    action(QStringLiteral("acAdd"))->setChecked(false);
    action(QStringLiteral("acEdit"))->setChecked(false);
    pnlInfo->hide();
    // The grid is enabled before it gets the focus, because Qt gives no focus to a disabled
    // widget.
    dbgActionsPat->setEnabled(true);
    dbgActionsPat->setFocus();
    UpdateActions();
}

void TActionsPatFM::FillMeasurePanel()
{
    // A freshly appended row counts as new whatever the buttons say, and gets empty controls.
    const bool changing = Changing() && m_rows->State() != DataSetState::Insert;
    laActionName->clear();
    if (changing) {
        const auto value = [this](const char *f) { return m_rows->FieldValue(QString::fromLatin1(f)); };
        dteBegin->setValue(value("DATE_BEGIN"));
        dteEnd->setValue(value("DATE_END"));
        edDBKod->setText(m_rows->FieldByName(QStringLiteral("ACTIONS_KOD")).AsString());
        edDBMyHospital->setText(m_rows->FieldByName(QStringLiteral("SERNUM")).AsString());
        const QVariant kod = value("ACTIONS_KOD");
        // The name comes from the book of measures and not from the row; if the code is null or
        // the book is closed, the label stays empty.
        if (!kod.isNull() && m_kinds && m_kinds->Active())
            laActionName->setText(m_kinds->Lookup(QStringLiteral("F_KOD"), kod, QStringLiteral("F_NAME")).toString());
    } else {
        dteBegin->setValue(QVariant());
        dteEnd->setValue(QVariant());
        edDBKod->clear();
        edDBMyHospital->clear();
    }
}

// ---- The code ----------------------------------------------------------------------------

bool TActionsPatFM::CheckMeasureCode(const QString &code)
{
    // The text must be a whole number, so "12a" is refused before the book is searched, while " 12
    // " is looked up as 12.
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    if (!ok) {
        plainError(QStringLiteral("Должно быть число"));
        return false;
    }
    if (m_kinds && !m_kinds->Active())
        m_kinds->Open();
    const QVariant name = m_kinds ? m_kinds->Lookup(QStringLiteral("F_KOD"), kod, QStringLiteral("F_NAME")) : QVariant();
    // A null name stands for a code that is not in the book; the label is cleared so that it does
    // not show the name of an earlier code.
    if (name.isNull()) {
        laActionName->clear();
        plainError(QStringLiteral("Код мероприятия отсутствует в справочнике"));
        return false;
    }
    laActionName->setText(name.toString());
    return true;
}

bool TActionsPatFM::edDBKodExit()
{
    const QString code = edDBKod->text().trimmed();
    // An empty code passes, so the user can leave the field; saving remains impossible because
    // UpdateActions requires a code.
    if (code.isEmpty()) {
        laActionName->clear();
        return true;
    }
    return CheckMeasureCode(code);
}

void TActionsPatFM::PickMeasureKind()
{
    // The pick writes into the panel's controls, so it does nothing while the panel is not shown.
    if (!pnlInfo->isVisible())
        return;
    const auto open = registry().Link(links::ReferenceBookWindow);
    if (!open)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Мероприятия");
    call.editMode = 0;
    const std::optional<PickedRow> picked = open(this, call);
    if (!picked)
        return;
    // The picked code is taken without a check here; acSaveExecute checks it again like a typed
    // one.
    edDBKod->setText(picked->code);
    laActionName->setText(picked->name);
    dteBegin->setFocus();
}

// ---- Save and delete -----------------------------------------------------------------------

void TActionsPatFM::acSaveExecute()
{
    // The state is worked out afresh, so the tests below can rely on a code, a first date and the
    // right to edit.
    UpdateActions();
    if (!action(QStringLiteral("acSave"))->isEnabled())
        return;
    const QDate today = QDate::currentDate();
    // On 1 January 2025 this gives 31 March 1970: that day is still refused, and 1 April 1970 is
    // the first one accepted.
    const QDate oldest = today.addDays(-kOldestDays);
    const QDate first = dteBegin->isNull() ? QDate() : dteBegin->value().toDate();
    const QDate second = dteEnd->isNull() ? QDate() : dteEnd->value().toDate();
    if (first.isValid() && first <= oldest) {
        plainError(QStringLiteral("Некорректная дата"));
        dteBegin->setFocus();
        return;
    }
    if (second.isValid() && second <= oldest) {
        plainError(QStringLiteral("Некорректная дата"));
        dteEnd->setFocus();
        return;
    }
    // Equal dates are allowed. The second date may lie in the future, while the first may be today
    // at the latest.
    if (first.isValid() && second.isValid() && second < first) {
        errorBox(QStringLiteral("Дата направления меньше даты выполнения"));
        dteBegin->setFocus();
        return;
    }
    if (first.isValid() && first > today) {
        errorBox(QStringLiteral("Дата направления больше сегодняшней"));
        dteBegin->setFocus();
        return;
    }
    // The code is checked once more, since it may have changed after the field's own check; this
    // also guarantees that the toInt below succeeds.
    if (!CheckMeasureCode(edDBKod->text().trimmed())) {
        edDBKod->setFocus();
        return;
    }

    // The dataset's state decides, not the buttons: only acAddExecute appends a row, and it stays
    // in Insert until it is posted or cancelled.
    const bool adding = m_rows->State() == DataSetState::Insert;
    const int kod = edDBKod->text().trimmed().toInt();
    const QString serNum = edDBMyHospital->text();
    kit::applyGuarded(
        *m_rows, QStringLiteral("Ошибка при сохранении мероприятия:"),
        [&] {
            ClientDataSet &r = *m_rows;
            if (adding) {
                // The ID is drawn only now, so an add that is given up uses none.
                StoredProc *gen = m_dm.storedProc(QStringLiteral("spIDActionsPat"));
                gen->ExecProc();
                r.FieldByName(QStringLiteral("ID")).SetAsInteger(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
                r.FieldByName(QStringLiteral("PATIENT_ID")).SetAsInteger(PatientId());
            } else if (r.State() == DataSetState::Browse) {
                // This is where a change really begins, as acEditExecute only filled the panel; a
                // row already in edit state is used as it is.
                r.Edit();
            }
            r.FieldByName(QStringLiteral("ACTIONS_KOD")).SetAsInteger(kod);
            r.FieldByName(QStringLiteral("DATE_BEGIN")).SetValue(first.isValid() ? QVariant(first) : QVariant());
            r.FieldByName(QStringLiteral("DATE_END")).SetValue(second.isValid() ? QVariant(second) : QVariant());
            // Empty text is stored as null, like the missing dates above.
            r.FieldByName(QStringLiteral("SERNUM")).SetValue(serNum.isEmpty() ? QVariant() : QVariant(serNum));
            // The entry date and the user are written on every save, so after a change they tell
            // who saved the row last, not who added it.
            r.FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today);
            r.FieldByName(QStringLiteral("USED_ID")).SetAsInteger(CurrentUser.ID);
            r.Post();
        },
        kit::ErrorBox{platform::db::ErrorSeparators{QStringLiteral(" "), QStringLiteral("  ")}, {}});
    BackToBrowsing();
}

void TActionsPatFM::acDelExecute()
{
    // Repeats the test behind acDel's enabled state, so that Delete is not run on a missing,
    // closed or empty dataset.
    if (!m_rows || !m_rows->Active() || m_rows->IsEmpty())
        return;
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить запись?"), ui::kConfirmCaption,
                     ui::MessageButton::Yes))
        return;
    kit::applyGuarded(*m_rows, QStringLiteral("Ошибка при удалении мероприятия:"), [this] { m_rows->Delete(); },
                      kit::ErrorBox{platform::db::ErrorSeparators{QStringLiteral(" "), QStringLiteral("  ")}, {}});
}
