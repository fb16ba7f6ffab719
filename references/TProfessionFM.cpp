/*
 * Runs the book of medical specialities as an editor or as a picker. The caller's standard
 * settings bind the shared dataset and build the grid; Activate then fixes the user's right to
 * edit when the window comes up. Adding, editing and deleting follow one path: the database is
 * written first through ReferenceRoutines, and once it accepts, the same change goes into the
 * local dataset and is merged, so the list keeps no pending changes of its own. The V015 load does
 * the same row by row, with codes taken from a DBF.
 */
#include "references/TProfessionFM.h"
#include "core/routines/ReferenceRoutines.h"

#include "references/TInputProfFM.h"

#include "platform/db/dataset/DataSource.h"
#include "core/ProgramFolder.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolBar>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

TProfessionFM *ProfessionFM = nullptr;

namespace {

// The database shows the flag as "ОМС" / "Не ОМС"; "Да" is taken too, as
// the text a user may type into the grid's cell.
const QString kPaid = QStringLiteral("ОМС");
const QString kNotPaid = QStringLiteral("Не ОМС");

// Compares the whole trimmed text without regard to case: " да " and "омс" give true, while "Не
// ОМС" and an empty cell give false. writeRow goes the other way and stores one of the two
// constants.
bool paidByFund(const QString &text)
{
    const QString t = text.trimmed();
    return t.compare(kPaid, Qt::CaseInsensitive) == 0 || t.compare(QStringLiteral("Да"), Qt::CaseInsensitive) == 0;
}

// Called from the constructor's initializer list, before the window itself is built, so the
// pointer may only be captured here and not read through. The lambda asks MayEdit at the time of
// the call, and so follows m_canEdit once Activate has set it.
CodeBookDescriptor specialities(TProfessionFM *window)
{
    CodeBookDescriptor d;
    d.name = "ProfessionFM";
    d.grid = "grid";
    d.panel = nullptr;
    d.size = QSize(760, 560);
    d.editKey = QKeySequence(Qt::CTRL | Qt::Key_R);
    d.search = false;
    d.mayEdit = [window] { return window->MayEdit(); };
    return d;
}

} // namespace

TProfessionFM::TProfessionFM(QWidget *parent)
    : CodeBookWindow(parent, specialities(this))
{
    acLoadV015 = ui::addWindowAction(this, "acLoadV015", QStringLiteral("Загрузка кодов V015 из DBF"));
    fillToolbar({acAdd, acEdit, acDel});
    // Kept in a field because Activate shows and hides it together with acSelect.
    sepSelect = toolbar->addSeparator();
    fillToolbar({acSelect, nullptr, acLoadV015, nullptr, acExit});
    // Double click is left out of the triggers, since in a picker it chooses the row.
    grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                          QAbstractItemView::SelectedClicked);
    connect(acLoadV015, &QAction::triggered, this, &TProfessionFM::acLoadV015Execute);
}

void TProfessionFM::GridDoubleClicked()
{
    if (EditMode == 0)
        acSelectExecute();
}

TProfessionFM::~TProfessionFM()
{
    // The global is cleared only if it still points here, so closing one window does not lose the
    // pointer to another.
    if (ProfessionFM == this)
        ProfessionFM = nullptr;
}

// Must run before the window is shown: Activate reads RightsKind and EditMode, and StartAdd uses
// GeneratorProc without testing it. ShowCode and the data source are set ahead of PrepareGrid,
// which builds the columns from them.
void TProfessionFM::ApplyStandardSettings(int editMode)
{
    RightsKind = 2;
    ShowCode = true;
    GeneratorProc = Datamod->storedProc(QStringLiteral("spIDProfession"));
    TableName = QStringLiteral("PROFESSION");
    IdFieldName = QStringLiteral("ID");
    NameFieldName = QStringLiteral("NAME");
    setWindowTitle(QStringLiteral("Специальности врачей"));
    AddCaption = QStringLiteral("Новая специальность");
    RenameCaption = QStringLiteral("Изменение названия специальности");
    SetDataSource(Datamod->dataSource(QStringLiteral("dsProfession")));
    PrepareGrid();
    EditMode = editMode;
}

void TProfessionFM::SetDataSource(DataSource *source)
{
    // Without this the former dataset would go on calling UpdateActions after the window has moved
    // to another one.
    if (m_source && m_source->DataSet())
        disconnect(m_source->DataSet(), nullptr, this, nullptr);
    m_source = source;
    if (ClientDataSet *ds = DataSet()) {
        grid->setDataSet(ds);
        connect(ds, &ClientDataSet::dataSetChanged, this, &TProfessionFM::UpdateActions);
    }
}

// m_source is a QPointer, so a destroyed data source also gives null here, the same as one never
// set. Callers test the result before use.
ClientDataSet *TProfessionFM::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void TProfessionFM::PrepareGrid()
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    // An open dataset is closed first so that the rows are read anew and not shown as some earlier
    // window left them.
    if (ds->Active())
        ds->Close();
    ds->Open();
    // Column widths are measured from sample texts in the grid's own font, so they follow the font
    // size. The name has width 0 because it is stretched below.
    const QFontMetrics fm = grid->fontMetrics();
    QVector<ui::DataSetGridModel::Column> columns;
    if (ShowCode)
        columns.append({QStringLiteral("F_KOD"), QStringLiteral("Код"), fm.horizontalAdvance(QStringLiteral("GGGGGG"))});
    columns.append({QStringLiteral("F_NAME"), QStringLiteral("Название"), 0});
    columns.append({QStringLiteral("F_USL"), QStringLiteral("Код услуги"), fm.horizontalAdvance(QStringLiteral("A01.047.001 ОБР"))});
    // The flag's text may be typed over; the card starts from it next time.
    columns.append({QStringLiteral("F_IS_PAYED_BY_OMS"), QStringLiteral("Оплата по ОМС"),
                    fm.horizontalAdvance(QStringLiteral("Оплата по")), true, true});
    columns.append({QStringLiteral("F_TARIFIN"), QStringLiteral("Профиль"), fm.horizontalAdvance(QStringLiteral(" посещения"))});
    columns.append({QStringLiteral("F_KODD"), QStringLiteral("Спец.V015"), fm.horizontalAdvance(QStringLiteral(" должн      ."))});
    columns.append({QStringLiteral("F_V021"), QStringLiteral("V021"), fm.horizontalAdvance(QStringLiteral(" V021 "))});
    grid->setDataSet(ds);
    grid->gridModel()->setColumns(columns);
    QHeaderView *header = grid->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    // The name takes the spare width: it is column 1 when the code stands before it, and column 0
    // without the code.
    header->setSectionResizeMode(ShowCode ? 1 : 0, QHeaderView::Stretch);
    UpdateActions();
}

// Maps a kind of book to one right of the current user. Kind 6 is open to everyone, and an unknown
// kind is refused, so a new kind stays read-only until it is added here.
bool TProfessionFM::RightsAllowEdit(int rightsKind)
{
    switch (rightsKind) {
    case 0:
        return CurrentUser.REF_REGISTER_EDIT;
    case 1:
        return CurrentUser.VISITS_EDIT;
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

// Selection is offered in picker mode (0) only. The editor (1) starts on the first row, while a
// picker keeps the dataset's current row. m_canEdit is false until this point, hence the closing
// UpdateActions, which must follow the rights check.
void TProfessionFM::Activate()
{
    acSelect->setVisible(EditMode == 0);
    sepSelect->setVisible(EditMode == 0);
    if (EditMode == 1 && DataSet() && DataSet()->Active())
        DataSet()->First();
    m_canEdit = RightsAllowEdit(RightsKind);
    UpdateActions();
    if (DataSet() && DataSet()->Active() && !DataSet()->IsEmpty())
        grid->setFocus();
}

void TProfessionFM::UpdateActions()
{
    CodeBookWindow::UpdateActions();
    ClientDataSet *ds = DataSet();
    acSelect->setEnabled(ds && ds->Active() && !ds->IsEmpty());
    acLoadV015->setEnabled(true);
}

// Collects the names in dataset order, trimmed and in upper case, for the card's NamesList. The
// index handed back is zero-based while RecNo counts from 1: on the third row ownIndex becomes 2.
// With no rows the list is empty and ownIndex is left untouched, so the caller must preset it.
QStringList TProfessionFM::namesList(int *ownIndex)
{
    ClientDataSet *ds = DataSet();
    QStringList names;
    if (!ds || ds->IsEmpty())
        return names;
    const int current = ds->RecNo();
    if (ownIndex)
        *ownIndex = current - 1;
    // The walk moves the shared cursor; with controls disabled the grid does not follow it, and
    // the record number is restored before they are enabled again.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        names << ds->FieldByName(QStringLiteral("F_NAME")).AsString().trimmed().toUpper();
    ds->SetRecNo(current);
    ds->EnableControls();
    return names;
}

// Fills the fields of the current row and does not post. The dataset must already be in insert or
// edit state, and F_ID is left to the caller.
void TProfessionFM::writeRow(const QString &name, int code, int v015, int v021, const QString &usl, double care,
                             bool oms)
{
    ClientDataSet *ds = DataSet();
    ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(name);
    ds->FieldByName(QStringLiteral("F_KOD")).SetValue(code);
    ds->FieldByName(QStringLiteral("F_KODD")).SetValue(v015);
    ds->FieldByName(QStringLiteral("F_V021")).SetValue(v021);
    ds->FieldByName(QStringLiteral("F_USL")).SetAsString(usl);
    ds->FieldByName(QStringLiteral("F_TARIFIN")).SetValue(care);
    ds->FieldByName(QStringLiteral("F_IS_PAYED_BY_OMS")).SetAsString(oms ? kPaid : kNotPaid);
}

// The generator runs before the card opens because the card needs a code to propose: if F_KOD
// comes back as 41, the card starts with 42. The database insert precedes the local Append, so a
// cancelled card or a refused insert leaves the list as it was.
bool TProfessionFM::StartAdd()
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return false;
    TInputProfFM card(this);
    card.setWindowTitle(AddCaption);
    card.NamesList = namesList(nullptr);
    // A new speciality has no row of its own in NamesList, and -1 matches no index.
    card.OwnIndex = -1;
    try {
        GeneratorProc->ExecProc();
        const int id = GeneratorProc->ParamByName(QStringLiteral("F_ID")).AsInteger();
        int code = GeneratorProc->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1;
        QString name, usl;
        double care = 0;
        bool oms = true;
        int v021 = 0, v015 = 0;
        if (!card.Execute(QString(), name, care, oms, usl, v021, v015, code))
            return false;
        if (!routines::ShowWriteError(
                ReferenceRoutines(*Datamod).InsertProfession(id, code, name, oms, care, usl, v021, v015)))
            return false;
        ds->Append();
        ds->FieldByName(QStringLiteral("F_ID")).SetValue(id);
        writeRow(name, code, v015, v021, usl, care, oms);
        ds->Post();
        // The row is already in the database, so the local insert is folded into the base data and
        // not kept as a change to apply.
        ds->MergeChangeLog();
    } catch (const std::exception &e) {
        // An exception between Append and Post would leave a half-filled row in the dataset;
        // Cancel removes it.
        if (ds->State() != platform::db::DataSetState::Browse)
            ds->Cancel();
        kit::showError(QStringLiteral("Ошибка при добавлении эл-та списка"), e, kit::kLineSeparators, ui::kErrorCaption);
    }
    UpdateActions();
    return false;
}

// Loads the row into local variables that the card changes by reference, then repeats card and
// save until the save is accepted or the card is cancelled. The dataset is touched only after
// acceptance, so cancelling needs no undo.
bool TProfessionFM::StartEdit()
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return false;
    TInputProfFM card(this);
    card.setWindowTitle(RenameCaption);
    int own = -1;
    card.NamesList = namesList(&own);
    card.OwnIndex = own;
    const int id = ds->FieldByName(QStringLiteral("F_ID")).AsInteger();
    QString name;
    QString usl = ds->FieldByName(QStringLiteral("F_USL")).AsString();
    double care = ds->FieldByName(QStringLiteral("F_TARIFIN")).AsFloat();
    bool oms = paidByFund(ds->FieldByName(QStringLiteral("F_IS_PAYED_BY_OMS")).AsString());
    int v021 = ds->FieldByName(QStringLiteral("F_V021")).AsInteger();
    int v015 = ds->FieldByName(QStringLiteral("F_KODD")).AsInteger();
    int code = ds->FieldByName(QStringLiteral("F_KOD")).AsInteger();
    // The speciality as the list read it; a refused save brings the card
    // back with what was typed.
    const auto read = [ds](const char *field) { return ds->FieldByName(QString::fromLatin1(field)).OldValue(); };
    // These are the values before any local edit, so the update can be checked against what was
    // read. The flag is turned from its text into 1 or 0: "ОМС" becomes 1, "Не ОМС" becomes 0.
    const ReferenceRoutines::RowAsRead asRead{
        {QStringLiteral("KOD"), read("F_KOD")},      {QStringLiteral("KODD"), read("F_KODD")},
        {QStringLiteral("V021"), read("F_V021")},    {QStringLiteral("USL"), read("F_USL")},
        {QStringLiteral("TARIFIN"), read("F_TARIFIN")}, {QStringLiteral("NAME"), read("F_NAME")},
        {QStringLiteral("IS_PAYED_BY_OMS"), paidByFund(read("F_IS_PAYED_BY_OMS").toString()) ? 1 : 0}};
    QString shown = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    for (;;) {
        if (!card.Execute(shown, name, care, oms, usl, v021, v015, code))
            return false;
        if (routines::ShowWriteError(
                ReferenceRoutines(*Datamod).UpdateProfession(id, code, name, oms, care, usl, v021, v015, asRead)))
            break;
        // The other values already hold what was typed, being passed by reference; only the
        // initial name is a separate argument and has to be carried over.
        shown = name;
    }
    ds->Edit();
    writeRow(name, code, v015, v021, usl, care, oms);
    ds->Post();
    ds->MergeChangeLog();
    return false;
}

void TProfessionFM::acDelExecute()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !acDel->isEnabled())
        return;
    // Taken before the question, so the user confirms by name.
    const QString name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        return;
    // Doctors refer to a speciality by its code, so the search goes by F_KOD and not by F_ID. A
    // speciality in use is kept, or those doctors would point at a missing code.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(QStringLiteral("DOCTORS"), QStringLiteral("KOD_PROFESSION"),
                                                           ds->FieldByName(QStringLiteral("F_KOD")).AsInteger());
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        ui::information(QStringLiteral("Выбранная специальность используется в списке врачей.\r\rУдаление невозможно."));
        return;
    }
    // The speciality as the list read it: one another desk changed since stays.
    const ReferenceRoutines::RowAsRead read{{QStringLiteral("KOD"), ds->FieldByName(QStringLiteral("F_KOD")).OldValue()},
                                            {QStringLiteral("NAME"), ds->FieldByName(QStringLiteral("F_NAME")).OldValue()}};
    if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).DeleteListItem(
            TableName, IdFieldName, ds->FieldByName(QStringLiteral("F_ID")).AsInteger(), read)))
        return;
    // Reached only after the database has deleted the row; a refusal returns above and the row
    // stays in the list.
    ds->Delete();
    ds->MergeChangeLog();
    UpdateActions();
}

void TProfessionFM::acLoadV015Execute()
{
    const auto path = ui::openFile(QString(), ProgramFolder(), QStringLiteral("Файлы *.DBF|*.dbf"));
    if (path)
        LoadV015(*path);
}

// Works in two passes: the DBF is read into a hash, then the specialities are walked and each one
// whose old number is found gets its code. An unreadable file therefore ends the load before any
// speciality changes.
void TProfessionFM::LoadV015(const QString &path)
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    // Old speciality number -> V015 code, read whole before anything changes.
    QHash<qint64, int> codes;
    try {
        platform::dbf::DbfTable t;
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        for (t.first(); !t.eof(); t.next()) {
            bool ok = false;
            const qint64 number = t.asString(QStringLiteral("XPRVS")).trimmed().toLongLong(&ok);
            // Numbers that do not parse are skipped, and for a repeated number the first record
            // wins: 27 with code 5 and later 27 with code 9 gives 5.
            if (ok && !codes.contains(number))
                codes.insert(number, int(t.asInteger(QStringLiteral("KODSPEC"))));
        }
    } catch (const platform::dbf::DbfError &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + e.message());
        return;
    }
    ds->DisableControls();
    try {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const platform::db::Field &old = ds->FieldByName(QStringLiteral("F_VISIT_PAYMENT"));
            if (old.IsNull())
                continue;
            // The field is read as a float and cut to an integer to match the hash keys: 27.0
            // finds key 27.
            const auto found = codes.constFind(qint64(old.AsFloat()));
            if (found == codes.constEnd())
                continue;
            const auto f = [ds](const char *name) -> const platform::db::Field & {
                return ds->FieldByName(QString::fromLatin1(name));
            };
            // A refused row is skipped and the walk goes on; rows written before it keep their new
            // codes.
            if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).SetProfessionV015(f("F_ID").AsInteger(), *found)))
                continue;
            ds->Edit();
            ds->FieldByName(QStringLiteral("F_KODD")).SetValue(*found);
            ds->Post();
            ds->MergeChangeLog();
        }
    } catch (const std::exception &e) {
        // Both ways out of the walk must enable the controls again, or the grid would stay frozen.
        ds->EnableControls();
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        return;
    }
    ds->EnableControls();
}

// Enter chooses the row in a picker and is swallowed in the editor, so it does not reach the base
// class in either mode.
void TProfessionFM::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (EditMode == 0 && acSelect->isEnabled())
            acSelectExecute();
        return;
    }
    CodeBookWindow::keyPressEvent(event);
}

// accept() and reject() both end here. The dataset outlives the window, so its index is reset and
// the next user does not inherit this sort order.
void TProfessionFM::done(int result)
{
    if (ClientDataSet *ds = DataSet())
        ds->SetIndexName(QString());
    QDialog::done(result);
}
