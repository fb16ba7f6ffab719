/*
 * Lists the institutions of the data module's FcdsVUZ dataset for editing and, when opened as a
 * picker, hands back the chosen row. Adding and editing share one card panel: starting either puts
 * the dataset into insert or edit state and raises m_adding or m_changing, and saving or
 * cancelling lowers the flag and hides the panel. The visible panel acts as the window's lock:
 * UpdateActions derives most of the actions from it, and closing is refused until it is gone. Copy
 * and assign form a second sequence, in which one row's code is remembered and its patients are
 * then moved to another row's code.
 */
#include "classifiers/TfmVUZ.h"

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/ui/kit/Keys.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

// showEvent restores the grid layout from this section and done saves it there; both must use the
// same name or the user's layout is lost between openings.
const QString kLayoutSection = QStringLiteral("WORK_PLACES");

QString appTitle()
{
    return QGuiApplication::applicationDisplayName();
}

} // namespace

TfmVUZ::TfmVUZ(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVUZ"));
    setWindowTitle(QStringLiteral("Учебные заведения"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    // Creates an action and puts it on the toolbar unless onBar is false. Copy and assign are kept
    // off it and are offered in the grid's context menu instead.
    const auto action = [&](QAction *&a, const char *name, const QString &text, bool onBar = true) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (onBar)
            bar->addAction(a);
    };
    action(acAdd, "acAdd", QStringLiteral("Добавить"));
    action(acEdit, "acEdit", QStringLiteral("Изменить"));
    action(acSave, "acSave", QStringLiteral("Сохранить"));
    action(acCancel, "acCancel", QStringLiteral("Отменить"));
    action(acDel, "acDel", QStringLiteral("Удалить"));
    action(acFind, "acFind", QStringLiteral("Найти"));
    action(acFilter, "acFilter", QStringLiteral("Фильтр по территории"));
    action(acFilterOnOff, "acFilterOnOff", QStringLiteral("Фильтр"));
    action(acImport, "acImport", QStringLiteral("Импорт из MS Excel"));
    action(acSelect, "acSelect", QStringLiteral("Выбрать"));
    action(acExit, "acExit", QStringLiteral("Выход"));
    action(acSaveWPKod, "acSaveWPKod", QStringLiteral("Копировать"), false);
    action(acAssignWPKod, "acAssignWPKod", QStringLiteral("Назначить"), false);
    root->addWidget(bar);

    dbgVUZ = new platform::ui::DataGrid(this);
    dbgVUZ->setObjectName(QStringLiteral("dbgVUZ"));
    dbgVUZ->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells can't be edited in place, so changes go through the card panel and its checks.
    dbgVUZ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy Qt builds the context menu from the actions added to the grid itself, here
    // copy and assign.
    dbgVUZ->setContextMenuPolicy(Qt::ActionsContextMenu);
    dbgVUZ->addAction(acSaveWPKod);
    dbgVUZ->addAction(acAssignWPKod);
    root->addWidget(dbgVUZ, 1);

    pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    auto *grid = new QGridLayout(pnlInput);
    // The caption goes to column c and its box to c + 1, so a second pair in the same row has to
    // start at column 2.
    const auto box = [&](QLineEdit *&e, const char *name, const QString &caption, int r, int c) {
        e = new QLineEdit(pnlInput);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(caption, pnlInput), r, c);
        grid->addWidget(e, r, c + 1);
    };
    box(edKod, "edKod", QStringLiteral("Код"), 0, 0);
    box(edName, "edName", QStringLiteral("Название"), 1, 0);
    box(edDist, "edDist", QStringLiteral("Участок"), 0, 2);
    // Kept on the card as the paper form has them; not stored.
    const char *unbound[][2] = {{"edShortName", "Краткое название"}, {"edKPP", "КПП"},   {"edFSS", "Код ФСС"},
                                {"edFilial", "Филиал"},               {"edKOPF", "КОПФ"}, {"edOKVED", "ОКВЭД"}};
    for (int i = 0; i < 6; ++i) {
        QLineEdit *e = nullptr;
        // Two boxes a row, below the bound ones: i = 0 lands in row 2, column 0; i = 1 in row 2,
        // column 2; i = 5 in row 4, column 2. The pointer isn't kept, as nothing reads these boxes
        // later.
        box(e, unbound[i][0], QString::fromUtf8(unbound[i][1]), 2 + i / 2, (i % 2) * 2);
    }
    edName->setMaxLength(150);
    kit::capitalizeFirstLetter(edName);
    pnlInput->hide();
    root->addWidget(pnlInput);

    if (ClientDataSet *ds = institutions()) {
        dbgVUZ->setDataSet(ds);
        platform::ui::FieldBinding::bind(edKod, ds, QStringLiteral("KOD"));
        platform::ui::FieldBinding::bind(edName, ds, QStringLiteral("NAME"));
        platform::ui::FieldBinding::bind(edDist, ds, QStringLiteral("DIST"));
        // Both signals are needed: one follows changes in the data, the other the moves between
        // browsing, editing and inserting.
        connect(ds, &ClientDataSet::dataSetChanged, this, &TfmVUZ::UpdateActions);
        connect(ds, &ClientDataSet::stateChanged, this, &TfmVUZ::UpdateActions);
    }
    // Only the code and the name decide whether saving is allowed, so the district box needs no
    // connection.
    for (QLineEdit *e : {edKod, edName})
        connect(e, &QLineEdit::textChanged, this, &TfmVUZ::UpdateActions);

    connect(acAdd, &QAction::triggered, this, &TfmVUZ::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmVUZ::acEditExecute);
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(acCancel, &QAction::triggered, this, &TfmVUZ::acCancelExecute);
    connect(acDel, &QAction::triggered, this, &TfmVUZ::acDelExecute);
    connect(acSelect, &QAction::triggered, this, &TfmVUZ::acSelectExecute);
    connect(acFind, &QAction::triggered, this, &TfmVUZ::acFindExecute);
    connect(acSaveWPKod, &QAction::triggered, this, &TfmVUZ::acSaveWPKodExecute);
    connect(acAssignWPKod, &QAction::triggered, this, &TfmVUZ::acAssignWPKodExecute);
    // Leaving through reject ends in done, which saves the grid layout.
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    // Enter and the double click choose a row only while acSelect is enabled, so in a window
    // opened from the menu they don't close it.
    kit::onEnter(dbgVUZ, [this] {
        if (acSelect->isEnabled())
            acSelectExecute();
        return true;
    });
    connect(dbgVUZ, &QAbstractItemView::doubleClicked, this, [this] {
        if (acSelect->isEnabled())
            acSelectExecute();
    });
    resize(640, 480);
    UpdateActions();
}

// Null without a data module, so callers test the result before use. The dataset belongs to the
// data module and outlives this window, which lets PickInstitution read the row after the dialog
// has ended.
ClientDataSet *TfmVUZ::institutions() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("FcdsVUZ")) : nullptr;
}

void TfmVUZ::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The loading below runs once per window; later show events, such as a restore from minimised,
    // leave the grid and the focus alone.
    if (m_activated)
        return;
    m_activated = true;
    if (ClientDataSet *ds = institutions()) {
        try {
            // The dataset may already have been opened elsewhere. If opening fails, the message is
            // shown and the window stays up with its data actions disabled.
            if (!ds->Active())
                ds->Open();
        } catch (const std::exception &e) {
            platform::ui::error(kit::messageText(e));
        }
        dbgVUZ->setDataSet(ds);
        if (Datamod)
            dbgVUZ->restoreLayout(Datamod->StatIni(), kLayoutSection);
    }
    dbgVUZ->setFocus();
    UpdateActions();
}

// The grid is disabled while the card shows, so the user can't move off the row being edited.
// Callers run UpdateActions afterwards, because the enabled states depend on the panel's
// visibility.
void TfmVUZ::showPanel(bool on)
{
    pnlInput->setVisible(on);
    dbgVUZ->setEnabled(!on);
    if (!on)
        dbgVUZ->setFocus();
}

void TfmVUZ::acAddExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !ds->Active())
        return;
    if (m_adding) {
        // A second click gives up the new row.
        acCancelExecute();
        return;
    }
    try {
        // The new ID is fetched before the row is appended, so a failing procedure leaves no
        // half-made row behind.
        StoredProc *gen = Datamod->storedProc(QStringLiteral("FspID_VUZ"));
        gen->ExecProc();
        const int id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        ds->Append();
        ds->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return;
    }
    // Raised only once the row exists; after an error the window simply stays in browsing.
    m_adding = true;
    showPanel(true);
    edKod->setFocus();
    UpdateActions();
}

void TfmVUZ::acEditExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // As with adding, a second click on the same action gives up the change.
    if (m_changing) {
        acCancelExecute();
        return;
    }
    ds->Edit();
    m_changing = true;
    showPanel(true);
    edKod->setFocus();
    UpdateActions();
}

// Returns true only when the row was stored. A new row's code is checked first; then the boxes are
// written to the dataset and posted under applyGuarded.
bool TfmVUZ::acSaveExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !acSave->isEnabled())
        return false;
    if (m_adding) {
        bool isNumber = false;
        // Blanks around the number are dropped, so " 12 " gives 12, while "12a" or a number too
        // large for int fails. A failure cancels the new row and closes the card, unlike a
        // duplicate code, which leaves it open for correction.
        const int code = edKod->text().trimmed().toInt(&isNumber);
        if (!isNumber) {
            ds->Cancel();
            m_adding = false;
            showPanel(false);
            platform::ui::error(QStringLiteral("Ошибка при сохранении места учебы:") + QStringLiteral("EConvertError  '")
                                    + edKod->text() + QStringLiteral("' is not a valid integer value"),
                                appTitle());
            UpdateActions();
            return false;
        }
        bool exists = true;
        try {
            StoredProc *find = Datamod->storedProc(QStringLiteral("FspVUZFind"));
            find->Prepare();
            find->ParamByName(QStringLiteral("P_KOD")).Value = code;
            find->ExecProc();
            // The procedure answers 1 when the code is already taken. An error in the lookup also
            // stops the save, with the card still open.
            exists = find->ParamByName(QStringLiteral("F_RESULT")).AsInteger() == 1;
        } catch (const std::exception &e) {
            platform::ui::error(kit::messageText(e));
            return false;
        }
        if (exists) {
            platform::ui::error(QStringLiteral("Предприятие с таким кодом уже есть в справочнике"));
            edKod->setFocus();
            return false;
        }
    }
    const bool stored = kit::applyGuarded(*ds, QStringLiteral("Ошибка при сохранении места учебы:"), [this, ds] {
        // Nothing is posted if the dataset is no longer being edited or inserted into; setting
        // fields needs one of these states.
        if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert)
            return;
        // The boxes as they stand, whether typed or set.
        ds->FieldByName(QStringLiteral("KOD")).SetAsString(edKod->text().trimmed());
        ds->FieldByName(QStringLiteral("NAME")).SetAsString(edName->text());
        ds->FieldByName(QStringLiteral("DIST")).SetAsString(edDist->text().trimmed());
        ds->Post();
    }, kit::ErrorBox{{QString(), QStringLiteral("  ")}, appTitle()});
    // The card closes and both flags drop whatever the outcome; only the return value tells
    // whether the row was stored.
    m_adding = false;
    m_changing = false;
    showPanel(false);
    UpdateActions();
    return stored;
}

void TfmVUZ::acCancelExecute()
{
    ClientDataSet *ds = institutions();
    // The flags fall before Cancel because the dataset's state change calls UpdateActions, which
    // reads them. The call at the end is still needed, since the panel is hidden only after that.
    m_adding = false;
    m_changing = false;
    if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert))
        ds->Cancel();
    showPanel(false);
    UpdateActions();
}

void TfmVUZ::acDelExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !acDel->isEnabled())
        return;
    // Patients refer to an institution by KOD, not by ID, so the search for references in
    // PATIENT.VUZ uses the code.
    const int code = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    const QString name = ds->FieldByName(QStringLiteral("NAME")).AsString();
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("VUZ"), code);
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    // A single patient still pointing here blocks the deletion, before the user is asked to
    // confirm anything.
    if (found) {
        platform::ui::information(QStringLiteral("На это учреждение есть ссылки у пациентов.\r\rУдаление невозможно."));
        return;
    }
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?"))
        != platform::ui::MessageButton::Yes)
        return;
    kit::applyGuarded(*ds, QStringLiteral("Ошибка при удалении места учебы:"), [ds] { ds->Delete(); },
                      kit::ErrorBox{{QString(), QStringLiteral("  ")}, appTitle()});
    UpdateActions();
}

void TfmVUZ::acSelectExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // The dataset stays on the chosen row, which is how the picker learns what was selected.
    accept();
}

void TfmVUZ::acFindExecute()
{
    ClientDataSet *ds = institutions();
    const auto find = registry().Link(links::FindInBook);
    if (!ds || !find || !acFind->isEnabled())
        return;
    // The search starts in the column of the current cell and falls back to NAME when there is no
    // current cell, no grid model or no field behind the column.
    const QModelIndex current = dbgVUZ->currentIndex();
    QString field = current.isValid() && dbgVUZ->gridModel() ? dbgVUZ->gridModel()->fieldAt(current.column())
                                                             : QString();
    if (field.isEmpty())
        field = QStringLiteral("NAME");
    find(this, *ds, field, m_searchText);
}

void TfmVUZ::acSaveWPKodExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // Only the code and the name are kept, so the user can move to another row before assigning. A
    // later copy replaces this one.
    m_copiedCode = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    m_copiedName = ds->FieldByName(QStringLiteral("NAME")).AsString();
    UpdateActions();
}

// Moves all patients of the copied institution to the one on the current row. With 15 copied and
// the grid on 20, each patient whose VUZ is 15 gets 20. The institution rows themselves aren't
// changed.
void TfmVUZ::acAssignWPKodExecute()
{
    ClientDataSet *ds = institutions();
    if (!ds || !ds->Active() || ds->IsEmpty() || !acAssignWPKod->isEnabled())
        return;
    // Zero means that nothing has been copied, so a row whose code is 0 can't serve as the source.
    if (m_copiedCode == 0)
        return;
    // The copy is used up before the question is asked, so even after a "No" the source has to be
    // copied again.
    const int from = std::exchange(m_copiedCode, 0);
    const QString fromName = std::exchange(m_copiedName, QString());
    const int to = ds->FieldByName(QStringLiteral("KOD")).AsInteger();
    const QString toName = ds->FieldByName(QStringLiteral("NAME")).AsString();
    UpdateActions();
    // "No" is passed as the preselected answer, since the change touches many patients at once.
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите место учебы \r\"") + fromName
                                   + QStringLiteral("\" заменить на \"") + toName + QStringLiteral("\" ?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
        != platform::ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    // The two values follow the order of the placeholders: the new code for the assignment, then
    // the old one for the condition. Swapped, they would move the patients the other way.
    const bool done = platform::db::guardedWrite(c, QStringLiteral("Ошибка при массовом изменении места учебы"), [&] {
        // One place of study merged into another: every patient still at
        // the old one follows, whatever else his card holds.
        platform::db::writeDerived(c, QStringLiteral("PATIENT"), QStringLiteral("VUZ = ?"), QStringLiteral("VUZ = ?"),
                                   {to, from}, "place of study merged into another");
    });
    if (!done)
        return;
    // The patients were changed by a direct statement on the connection, so those showing them
    // have to be told. This is reached only after a successful write.
    currentPatient().NotifyPatientsChanged();
    platform::ui::information(QStringLiteral("Успешное завершение замены места учебы."), appTitle());
}

// The single place where the actions' states are set. It runs after each change of data, dataset
// state, panel or required box, so a new condition belongs here and not in the handlers.
void TfmVUZ::UpdateActions()
{
    ClientDataSet *ds = institutions();
    const bool active = ds && ds->Active();
    const bool hasRows = active && !ds->IsEmpty();
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    // isVisibleTo judges the panel's own setting even before the window is on screen, so the
    // constructor and PickInstitution can call this early.
    const bool panel = pnlInput->isVisibleTo(this);
    // Stays enabled during its own operation, because a second click cancels it; the edit action
    // works the same way with m_changing.
    acAdd->setEnabled(active && right && (!panel || m_adding));
    acEdit->setEnabled(right && hasRows && (!panel || m_changing));
    acSave->setEnabled(right && panel && !edKod->text().trimmed().isEmpty() && !edName->text().trimmed().isEmpty());
    acCancel->setEnabled(panel);
    acDel->setEnabled(right && hasRows && !panel);
    // Takes the row, right and panel conditions over from acDel, so it has to come after that
    // line. Picking therefore also needs the right to edit the register.
    acSelect->setEnabled(right && !OpenedFromMenu && acDel->isEnabled());
    acSelect->setVisible(!OpenedFromMenu);
    acFind->setEnabled(hasRows && !panel);
    // The territory filter and the workbook import are not built.
    acFilter->setEnabled(false);
    acFilterOnOff->setEnabled(false);
    acImport->setEnabled(false);
    acExit->setEnabled(!panel);
    // Moving patients between institutions is an edit of the register.
    acSaveWPKod->setEnabled(right && hasRows && !panel);
    acAssignWPKod->setEnabled(right && hasRows && !panel);
}

void TfmVUZ::keyPressEvent(QKeyEvent *event)
{
    const bool panel = pnlInput->isVisibleTo(this);
    switch (event->key()) {
    case Qt::Key_Escape:
        // The first Escape only gives up the card; another one leaves the window.
        if (panel)
            acCancelExecute();
        else
            reject();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void TfmVUZ::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open until the card is saved or cancelled.
    if (pnlInput->isVisibleTo(this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmVUZ::done(int result)
{
    // Not while a row is being entered.
    if (pnlInput->isVisibleTo(this))
        return;
    // Accepting, rejecting and closing the window all end in done, so the layout is saved here
    // once for every way out.
    if (Datamod)
        dbgVUZ->saveLayout(Datamod->StatIni(), kLayoutSection);
    QDialog::done(result);
}

// Runs the window as a picker and returns the row the dataset stands on after OK. The result is
// empty when the user leaves without choosing or no row is available.
std::optional<PickedRow> PickInstitution(QWidget *owner)
{
    TfmVUZ fm(owner);
    fm.OpenedFromMenu = false;
    // The constructor has already set the actions with the earlier value of OpenedFromMenu;
    // without this second call the select action wouldn't match picker use.
    fm.UpdateActions();
    if (fm.exec() != QDialog::Accepted)
        return std::nullopt;
    ClientDataSet *ds = fm.institutions();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return std::nullopt;
    return PickedRow{ds->FieldByName(QStringLiteral("ID")).AsInteger(),
                     ds->FieldByName(QStringLiteral("KOD")).AsString(),
                     ds->FieldByName(QStringLiteral("NAME")).AsString()};
}
