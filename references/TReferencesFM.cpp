/*
 * Serves many simple code-and-name books with one window; which book it shows is decided by
 * TableName, the field names and the flags set from outside. The settings and the data source must
 * be in place before the first show, because that is when FormActivate derives the rights and the
 * visible buttons from them. Manual changes go to the database first and are then repeated in the
 * local dataset and merged. The bulk imports write to the database and reopen the dataset instead.
 * UpdateActions brings the buttons in line after each such step and as the cursor moves.
 */
#include "references/TReferencesFM.h"
#include "core/routines/ReferenceRoutines.h"

#include "references/ImportedBook.h"
#include "references/ReferenceLoaders.h"
#include "references/TChangeParamsFM.h"
#include "references/TFindBoxFM.h"
#include "references/TImportRefFM.h"

#include "platform/db/dataset/DataSource.h"
#include "core/DatamodRoutinesSupport.h"
#include "core/ProgramFolder.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

TReferencesFM *ReferencesFM = nullptr;

namespace {

const QString kDbfFilter = QStringLiteral("Файлы DBF|*.dbf;*.DBF|Все файлы|*.*");

} // namespace

TReferencesFM::TReferencesFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReferencesFM"));
    buildUi();
}

TReferencesFM::~TReferencesFM()
{
    // The global is cleared only while it points to this window, so another window registered
    // there is not lost.
    if (ReferencesFM == this)
        ReferencesFM = nullptr;
}

// Creates the actions with their shortcuts, the toolbar and the grid, and connects them. Which of
// them the user sees is settled later, in FormActivate and UpdateActions, since the book is not
// yet known here.
void TReferencesFM::buildUi()
{
    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acRename = platform::ui::addWindowAction(this, "acRename", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDel = platform::ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acSelect = platform::ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    acImportData = platform::ui::addWindowAction(this, "acImportData", QStringLiteral("Импорт справочника ТФОМС"));
    acFromExcel = platform::ui::addWindowAction(this, "acFromExcel", QStringLiteral("Импорт данных из MS Excel"));
    acLoadProfiles = platform::ui::addWindowAction(this, "acLoadProfiles", QStringLiteral("Загрузка профилей койки"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbReferences = new QToolBar(this);
    tbReferences->setObjectName(QStringLiteral("tbReferences"));
    tbReferences->addAction(acAdd);
    tbReferences->addAction(acRename);
    tbReferences->addAction(acDel);
    tbReferences->addSeparator();
    tbReferences->addAction(acFind);
    // Remembered so that it can be hidden together with acSelect when the window is not a picker.
    sepSelect = tbReferences->addSeparator();
    tbReferences->addAction(acSelect);
    tbReferences->addSeparator();
    tbReferences->addAction(acFromExcel);
    tbReferences->addSeparator();
    tbReferences->addAction(acExit);
    tbReferences->addAction(acImportData);
    tbReferences->addAction(acLoadProfiles);
    layout->addWidget(tbReferences);

    grReferences = new ui::DataGrid(this);
    grReferences->setObjectName(QStringLiteral("grReferences"));
    // The grid's Enter, F3 and Esc are the window's.
    kit::forwardKeys(grReferences, {Qt::Key_F3, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}, this);
    layout->addWidget(grReferences, 1);
    resize(520, 560);

    connect(acAdd, &QAction::triggered, this, &TReferencesFM::acAddExecute);
    connect(acRename, &QAction::triggered, this, &TReferencesFM::acRenameExecute);
    connect(acDel, &QAction::triggered, this, &TReferencesFM::acDelExecute);
    connect(acFind, &QAction::triggered, this, &TReferencesFM::acFindExecute);
    connect(acSelect, &QAction::triggered, this, &TReferencesFM::acSelectExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    connect(acImportData, &QAction::triggered, this, &TReferencesFM::acImportDataExecute);
    connect(acFromExcel, &QAction::triggered, this, &TReferencesFM::acFromExcelExecute);
    connect(acLoadProfiles, &QAction::triggered, this, &TReferencesFM::acLoadProfilesExecute);
    // A double click chooses the row in a picker only; in the editor it has no action here.
    connect(grReferences, &QAbstractItemView::doubleClicked, this, [this] {
        if (EditMode == 0)
            acSelectExecute();
    });
}

void TReferencesFM::SetDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // A null source, or one without a dataset, leaves the grid as it is; the other methods then
    // find DataSet() null and do nothing with the rows.
    if (ClientDataSet *ds = DataSet()) {
        grReferences->setDataSet(ds);
        connect(ds, &ClientDataSet::dataSetChanged, this, &TReferencesFM::UpdateActions);
        connect(ds, &ClientDataSet::scrolled, this, &TReferencesFM::UpdateActions);
    }
}

ClientDataSet *TReferencesFM::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

// Reads the book anew and lays out its columns. ShowCode must be set before the call, since it
// decides whether the code column exists at all.
void TReferencesFM::PrepareGrid()
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    if (ds->Active())
        ds->Close();
    // Cleared between Close and Open, so the book opens in its default order and not in one chosen
    // in an earlier window.
    ds->SetIndexName(QString());
    ds->Open();
    QVector<ui::DataSetGridModel::Column> columns;
    if (ShowCode) {
        ui::DataSetGridModel::Column kod;
        kod.fieldName = QStringLiteral("F_KOD");
        kod.title = QStringLiteral("Код");
        kod.width = grReferences->fontMetrics().horizontalAdvance(QStringLiteral("GGGGGGGGGG"));
        columns << kod;
    }
    ui::DataSetGridModel::Column name;
    name.fieldName = QStringLiteral("F_NAME");
    name.title = QStringLiteral("Название");
    columns << name;
    grReferences->setDataSet(ds);
    grReferences->gridModel()->setColumns(columns);
    QHeaderView *header = grReferences->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    if (ShowCode)
        header->setSectionResizeMode(0, QHeaderView::Fixed);
    // The name is the last column in both layouts and so takes the remaining width, while the code
    // keeps its fixed one.
    header->setStretchLastSection(true);
    header->setSortIndicatorShown(true);
    // The arrow stands on the name: column 1 of two when the code is shown, column 0 when the name
    // is alone.
    header->setSortIndicator(columns.size() - 1, Qt::AscendingOrder);
    UpdateActions();
}

// Kinds 0 and 1 share the registry right. Kind 6 is editable by everyone, and an unknown kind
// gives false, so it stays read-only until added here.
bool TReferencesFM::RightsAllowEdit(int rightsKind)
{
    switch (rightsKind) {
    case 0:
    case 1:
        return CurrentUser.REF_REGISTER_EDIT;
    case 2:
        return CurrentUser.REF_DOCT_SPEC_EDIT;
    case 3:
        return CurrentUser.REF_DRUG_EDIT;
    case 4:
        return CurrentUser.ACTIONS_EDIT;
    case 5:
        return CurrentUser.LAB_ANAL_EDIT;
    case 6:
        return true;
    default:
        return false;
    }
}

void TReferencesFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; centring, moving to the first row and the rights check
    // belong to the first time only.
    if (m_activated)
        return;
    m_activated = true;
    // Subtracting the window's own centre turns the screen's centre into a top-left corner. For a
    // 520x560 window on an available area of 1920x1080 from the origin this is (959,539) -
    // (259,279) = (700,260).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

// Settles what stays fixed while the window lives: picker or editor, the user's right and the
// buttons that belong to the particular book. It ends with UpdateActions, which needs m_canEdit
// and would otherwise leave the buttons as they were before the right was known.
void TReferencesFM::FormActivate()
{
    acSelect->setVisible(EditMode == 0);
    sepSelect->setVisible(EditMode == 0);
    // The editor starts at the top; a picker keeps the row on which the dataset already stands.
    if (EditMode == 1 && DataSet() && DataSet()->Active())
        DataSet()->First();
    m_canEdit = RightsAllowEdit(RightsKind);
    // The bed profiles have a loader of their own, so for that book the Excel import gives way to
    // it.
    acLoadProfiles->setVisible(TableName == QLatin1String("PROFILK"));
    acFromExcel->setVisible(TableName != QLatin1String("PROFILK"));
    // Territories are kept by the skin-venereal clinics only.
    if (TableName == QLatin1String("REGIONS") && CurrentLpuKind != QStringLiteral("КВД")) {
        // Hiding the buttons is not enough, because UpdateActions goes on setting their enabled
        // state from the user's right. The handlers therefore test this flag themselves.
        m_readOnlyRegions = true;
        for (QAction *a : {acAdd, acRename, acDel, acFromExcel}) {
            disconnect(a, &QAction::triggered, this, nullptr);
            a->setVisible(false);
        }
    }
    UpdateActions();
}

// Recomputes the buttons from the book, the right and the state of the dataset. It is connected to
// the dataset's change and scroll signals, so it runs often and must stay cheap and must not move
// the cursor.
void TReferencesFM::UpdateActions()
{
    // During the Excel import the whole toolbar is off and the single states are left alone; the
    // call made after the flag is cleared sets them again.
    if (m_importBusy) {
        tbReferences->setEnabled(false);
        return;
    }
    tbReferences->setEnabled(true);
    ClientDataSet *ds = DataSet();
    // A missing or closed dataset counts as empty, so the calls on ds below it are never made on
    // null.
    const bool empty = !ds || !ds->Active() || ds->IsEmpty();
    // This book is a fixed list: its rows cannot be added, changed, deleted or searched here,
    // whatever the user's right.
    if (TableName == QLatin1String("INVAL")) {
        for (QAction *a : {acAdd, acFind, acDel, acRename})
            a->setEnabled(false);
    } else {
        acAdd->setEnabled(m_canEdit);
        acFind->setEnabled(!empty);
        acDel->setEnabled(!empty && m_canEdit);
        // Renaming needs the same as deleting: a current row and the right to edit.
        acRename->setEnabled(acDel->isEnabled());
    }
    acSelect->setEnabled(!empty);
    // The fund's import is offered only as the first filling of settlements or streets. It adds
    // rows without comparing them with existing ones, so the button goes away as soon as the book
    // has any.
    acImportData->setVisible((TableName == QLatin1String("NPUNKT") || TableName == QLatin1String("STREETS")) &&
                             empty && m_canEdit);
    acFromExcel->setEnabled(m_canEdit);
    acLoadProfiles->setEnabled(m_canEdit);
}

// Returns the codes of all rows in dataset order as text, for the dialog's CodesList. RecNo counts
// from 1 and the index from 0, so on row 5 ownIndex becomes 4. An empty book leaves ownIndex
// untouched, and the caller's preset value stands.
QStringList TReferencesFM::codesList(int *ownIndex)
{
    ClientDataSet *ds = DataSet();
    QStringList codes;
    if (!ds || ds->IsEmpty())
        return codes;
    const int current = ds->RecNo();
    if (ownIndex)
        *ownIndex = current - 1;
    // The walk uses the dataset's own cursor. Controls are disabled so that the grid does not run
    // along, and the position is put back before they are enabled.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        codes << ds->FieldByName(QStringLiteral("F_KOD")).AsString();
    ds->SetRecNo(current);
    ds->EnableControls();
    return codes;
}

// Obtains an id and a code, asks for the name, inserts into the database and only then appends the
// local row. GeneratorProc must be set by then. Cancelling the dialog or a refused insert leaves
// the list unchanged.
void TReferencesFM::acAddExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !acAdd->isEnabled() || m_readOnlyRegions)
        return;
    TChangeParamsFM dialog(this);
    dialog.setWindowTitle(AddCaption);
    dialog.CodesList = codesList(nullptr);
    dialog.OwnIndex = -1;
    try {
        GeneratorProc->ExecProc();
        const int id = GeneratorProc->ParamByName(QStringLiteral("F_ID")).AsInteger();
        // The next code is proposed as the one returned plus one: 17 gives 18. The dialog takes it
        // by reference and may hand back another.
        int code = GeneratorProc->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1;
        QString name;
        if (!dialog.Execute(QString(), name, ShowCode, code))
            return;
        if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).InsertListItem(TableName, IdFieldName, name, code, id,
                                                                            NameFieldName, QStringLiteral("KOD"))))
            return;
        ds->Append();
        ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(name);
        ds->FieldByName(QStringLiteral("F_ID")).SetValue(id);
        ds->FieldByName(QStringLiteral("F_KOD")).SetValue(code);
        ds->Post();
        ds->MergeChangeLog();
    } catch (const std::exception &e) {
        // Only an exception between Append and Post leaves the dataset out of Browse; Cancel then
        // drops the unfinished row.
        if (ds->State() != platform::db::DataSetState::Browse)
            ds->Cancel();
        ui::error(kit::errorText(QStringLiteral("Ошибка при добавлении эл-та списка"), e, kit::kLineSeparators));
    }
    UpdateActions();
}

// Keeps the dialog and the save in a loop, so a refused save does not lose the typed text. The
// local row is edited only after the database has accepted the change.
void TReferencesFM::acRenameExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !acRename->isEnabled() || m_readOnlyRegions)
        return;
    const int id = ds->FieldByName(QStringLiteral("F_ID")).AsInteger();
    const QString oldName = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    int code = ds->FieldByName(QStringLiteral("F_KOD")).AsInteger();
    TChangeParamsFM dialog(this);
    dialog.setWindowTitle(RenameCaption);
    int own = -1;
    dialog.CodesList = codesList(&own);
    dialog.OwnIndex = own;
    // The element as the list read it: a refused save says so and the
    // dialog comes back with what was typed.
    ReferenceRoutines::RowAsRead read{{NameFieldName, ds->FieldByName(QStringLiteral("F_NAME")).OldValue()}};
    // The code joins the comparison only when it may be edited; otherwise the update neither
    // checks nor writes it, and the column name passed below is empty.
    if (CodeEditable)
        read.insert(QStringLiteral("KOD"), ds->FieldByName(QStringLiteral("F_KOD")).OldValue());
    QString name;
    QString shown = oldName;
    for (;;) {
        if (!dialog.Execute(shown, name, CodeEditable, code))
            return;
        if (routines::ShowWriteError(ReferenceRoutines(*Datamod).UpdateListItem(
                TableName, IdFieldName, name, code, id, NameFieldName,
                CodeEditable ? QStringLiteral("KOD") : QString(), read)))
            break;
        // The dialog starts from this text on the next turn; code is passed by reference and
        // already holds the typed value.
        shown = name;
    }
    ds->Edit();
    ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(name);
    if (CodeEditable)
        ds->FieldByName(QStringLiteral("F_KOD")).SetValue(code);
    ds->Post();
    // The change is already stored in the database, so it is merged into the base data. This also
    // makes the new values the ones that the next edit takes as read.
    ds->MergeChangeLog();
}

// Checks for use elsewhere first and asks for confirmation second, so the user is not asked about
// an element that cannot be deleted anyway. The local row goes last, after the database has
// deleted its own.
void TReferencesFM::acDelExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !acDel->isEnabled() || m_readOnlyRegions)
        return;
    const bool drugs = UsageTableName == QLatin1String("DRUGS");
    const QString name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    // Drugs name their group; the name goes bound, so quotes in it are safe.
    const QVariant usage = drugs ? QVariant(name) : QVariant(ds->FieldByName(QStringLiteral("F_KOD")).AsInteger());
    // Where to look is set from outside through UsageTableName and UsageFieldName. Other books are
    // searched there by code; only drug groups are searched by name.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(UsageTableName, UsageFieldName, usage);
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        ui::information(drugs ? QStringLiteral("Данная группа лекарств используется в лекарствах.\r\rУдаление невозможно.")
                              : QStringLiteral("Данный элемент списка используется в других таблицах.\r\rУдаление невозможно."));
        return;
    }
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        return;
    // The element as the list read it: one another desk changed since stays.
    ReferenceRoutines::RowAsRead read{{NameFieldName, ds->FieldByName(QStringLiteral("F_NAME")).OldValue()}};
    if (CodeEditable)
        read.insert(QStringLiteral("KOD"), ds->FieldByName(QStringLiteral("F_KOD")).OldValue());
    if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).DeleteListItem(
            TableName, IdFieldName, ds->FieldByName(QStringLiteral("F_ID")).AsInteger(), read)))
        return;
    ds->Delete();
    ds->MergeChangeLog();
    UpdateActions();
}

void TReferencesFM::acFindExecute()
{
    if (!acFind->isEnabled())
        return;
    if (AskSearch(Search, this))
        FindNext();
}

// Continues the search kept in Search, whether called from the search box or by F3. A hit gives no
// message, since the dataset then stands on the found row.
void TReferencesFM::FindNext()
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    FindOutcome outcome;
    {
        // The inner scope ends the wait cursor before a message box can open.
        kit::WaitCursor busy;
        outcome = FindNextName(*ds, Search);
    }
    if (outcome == FindOutcome::NoPattern)
        ui::information(QStringLiteral("Не указана модель поиска"));
    else if (outcome == FindOutcome::NotFound)
        ui::information(QStringLiteral("Не найдено"));
}

void TReferencesFM::acSelectExecute()
{
    accept();
}

// Receives the keys which the grid forwards. Enter is consumed in the editor too, where it does
// nothing, so it does not reach QDialog and press a default button.
void TReferencesFM::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F3:
        FindNext();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (EditMode == 0)
            acSelectExecute();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TReferencesFM::reopenDataSet()
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    ds->Close();
    ds->Open();
}

// Tells once, after an import, which records were left out. Two skipped settlements give "Не
// загружено записей: 2" followed by their lines; an empty list shows nothing.
void TReferencesFM::showSkipped(const QStringList &skipped, const QString &what)
{
    if (skipped.isEmpty())
        return;
    ui::warning(QStringLiteral("Не загружено %1: %2\r\r%3").arg(what).arg(skipped.size()).arg(skipped.join(QStringLiteral("\r"))));
}

// Fills an empty settlements or streets book from the fund's DBF, taking only the records of the
// configured area. Rows the database refuses are collected and reported at the end, while an
// exception ends the loop before the commit.
void TReferencesFM::acImportDataExecute()
{
    const bool settlements = TableName == QLatin1String("NPUNKT");
    if (!settlements && TableName != QLatin1String("STREETS"))
        return;
    const auto path = ui::openFile(acImportData->text(), ProgramFolder(), kDbfFilter);
    if (!path)
        return;
    auto &table = Datamod->tblDateFromInsur;
    const QFileInfo info(*path);
    try {
        // The table object belongs to the data module and may still be open on another file, so it
        // is closed before its folder and name are changed.
        table.close();
        table.setDatabaseName(info.absolutePath());
        table.setTableName(info.fileName());
        table.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const platform::dbf::DbfError &e) {
        ui::error(kit::errorText(QStringLiteral("Не удалось открыть таблицу данных.\r"), e, kit::kLineSeparators));
        return;
    }
    kit::WaitCursor busy;
    const QString filterField = settlements ? QStringLiteral("COATODIST") : QStringLiteral("NPREF");
    // Streets are matched by a code padded with zeros to four characters: "57" becomes "0057", and
    // a value already four or more long stays as it is. Settlements are matched by the value as
    // configured.
    const QString filterValue = settlements ? FundFilterValue : FundFilterValue.rightJustified(4, QLatin1Char('0'));
    QStringList skipped;
    auto &connection = Datamod->SQLConnection1;
    try {
        // The lambda holds copies of the field and the value, because the filter is stored in the
        // shared table and must not refer to locals of this method.
        table.setFilter([filterField, filterValue](const platform::dbf::DbfTable &t) {
            return t.asString(filterField) == filterValue;
        });
        platform::db::TransactionGuard guard(connection);
        const QString codeField = settlements ? QStringLiteral("NPREF") : QStringLiteral("STRETREF");
        for (table.first(); !table.eof(); table.next()) {
            // Run once per record, since each new row needs its own id; the code comes from the
            // file.
            GeneratorProc->ExecProc();
            const int id = GeneratorProc->ParamByName(QStringLiteral("F_ID")).AsInteger();
            const QString name = table.asString(QStringLiteral("NAME"));
            if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).InsertListItem(TableName, QStringLiteral("ID"), name,
                                         int(table.asInteger(codeField)), id, QStringLiteral("NAME"),
                                         QStringLiteral("KOD"))))
                skipped << QStringLiteral("%1: %2").arg(table.recNo()).arg(name);
        }
        guard.commit();
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QStringLiteral("Не удалось откорректировать справочник.\r"), e, kit::kLineSeparators));
    }
    // Has its own try so that a failed reopening still leads on to the cleanup of the shared table
    // below.
    try {
        reopenDataSet();
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    // The filter would otherwise stay in the shared table and hide records from its next user.
    table.clearFilter();
    table.close();
    showSkipped(skipped, QStringLiteral("записей"));
    UpdateActions();
}

// Replaces the bed profiles from a DBF through the registered loader, then reopens the dataset of
// that book. The table is local here, unlike in the fund's import, so no shared state needs
// restoring.
void TReferencesFM::acLoadProfilesExecute()
{
    // Replacing the bed profiles is an edit of the book like any other.
    if (!m_canEdit || TableName != QLatin1String("PROFILK"))
        return;
    const auto path = ui::openFile(acLoadProfiles->text(), ProgramFolder(), kDbfFilter);
    if (!path)
        return;
    platform::dbf::DbfTable table;
    try {
        table.open(*path, platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const platform::dbf::DbfError &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + e.message());
        return;
    }
    // Another file's name changes nothing; the load reads the whole file
    // before it replaces the book and keeps it when it refuses the file.
    if (const ReferenceLoader *loader = FindReferenceLoader(QStringLiteral("PROFILK"), 0)) {
        QString error;
        ReferenceLoadResult result = ReferenceLoadResult::OtherFile;
        {
            kit::WaitCursor busy;
            ReferenceLoadHooks hooks;
            hooks.showBox = platform::ui::showBox;
            result = RunReferenceLoad(Datamod->SQLConnection1, *loader, table, *path, CurrentReferenceLoadContext(),
                                      hooks, &error);
        }
        // Only a stopped load has an error text to show; the other results pass without a message
        // from this window.
        if (result == ReferenceLoadResult::Stopped)
            ui::error(error);
    }
    table.close();
    // Reopened after the load whatever its result, so the list shows what the database now holds.
    if (ClientDataSet *profiles = Datamod->dataSet(QStringLiteral("cdsProfilk"))) {
        try {
            profiles->Close();
            profiles->Open();
        } catch (const std::exception &e) {
            ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        }
    }
    UpdateActions();
}

// Lets the import dialog fill the dataset, then writes its rows to the database as the new content
// of the book. The local rows are only a carrier: afterwards they are dropped and the book is read
// back, so the list shows what was stored. Controls stay disabled from the first reopening to the
// last.
void TReferencesFM::acFromExcelExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !acFromExcel->isEnabled() || m_readOnlyRegions)
        return;
    TImportRefFM import;
    import.TargetDataSet = ds;
    import.TargetTableName = TableName;
    ds->DisableControls();
    // Keeps its default value when nothing was imported or an exception came, and is handed to the
    // dialog's closing message in either case.
    ImportedBookResult written;
    try {
        reopenDataSet();
        import.exec();
        // The closed dialog leaves its area to be redrawn; this is done now because the writing
        // that follows holds up the event loop.
        repaint();
        QApplication::processEvents();
        if (import.Imported() && !ds->IsEmpty()) {
            // Set before UpdateActions, which reads it to switch off the toolbar for the time of
            // the writing.
            m_importBusy = true;
            UpdateActions();
            kit::WaitCursor busy;
            auto &connection = Datamod->SQLConnection1;
            // Table and column names cannot be bound as parameters, so they pass through the
            // checks before going into the text. The row values are bound, in the same order as
            // the columns: id, code, name.
            const QString table = routines::checkedTable(connection, TableName);
            const QString insert = QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)")
                                       .arg(table, routines::checkedColumn(connection, table, IdFieldName),
                                            routines::checkedColumn(connection, table, QStringLiteral("KOD")),
                                            routines::checkedColumn(connection, table, NameFieldName));
            written = ReplaceBookRows(*ds, TableName, [&](ClientDataSet &row) {
                // The id always comes from the generator; only the code and the name are taken
                // from the imported row.
                GeneratorProc->ExecProc();
                connection.execute(insert, {GeneratorProc->ParamByName(QStringLiteral("F_ID")).AsInteger(),
                                            row.FieldByName(QStringLiteral("F_KOD")).AsInteger(),
                                            row.FieldByName(QStringLiteral("F_NAME")).AsString()});
            });
        }
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QStringLiteral("Ошибка при импорте справочника"), e, kit::kLineSeparators));
    }
    try {
        // Discards the imported rows still pending in the dataset before it is reopened. This also
        // runs after an exception, so a failed import does not leave its rows on the screen.
        ds->CancelUpdates();
        reopenDataSet();
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    // Pairs with DisableControls above; the returns all lie before that call, and the exceptions
    // are caught, so this line is reached.
    ds->EnableControls();
    if (ds->Active())
        ds->First();
    // Cleared before UpdateActions, or the toolbar would stay disabled.
    m_importBusy = false;
    UpdateActions();
    import.TellWritten(written);
}
