/*
 * Shows the insurers of the shared dataset cdsInsur in a modal window, where they can be edited,
 * filtered, searched, imported or picked. OpenInsurCompFM sets the order: PrepareGrid reopens the
 * datasets and hooks row changes, exec shows the window, and done fills in OKATO codes and unhooks
 * on closing. The card and the delete command write to the database first and only then repeat the
 * change in the dataset, merging its change log. RefreshStatus and UpdateActions then bring the
 * territory line and the buttons into step with the current row.
 */
#include "references/TInsurCompFM.h"
#include "core/routines/ReferenceRoutines.h"

#include "platform/db/dataset/DataSource.h"
#include "core/TDatamod.h"
#include "core/TerritoryOkato.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/ImportedBook.h"
#include "references/TFindBoxFM.h"
#include "references/TImportRefFM.h"
#include "references/TInputInsurFM.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWindow>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// FormActivate puts this filter back, replacing a territory chosen through acFilterExecute.
const QString kDefaultFilter = QStringLiteral("F_REGION_KOD = 68");

// Null while Datamod does not exist, so the methods here test the result before using it.
ClientDataSet *insurers() { return Datamod ? Datamod->cdsInsur : nullptr; }
ClientDataSet *regions() { return Datamod ? Datamod->dataSet(QStringLiteral("cdsRegions")) : nullptr; }

} // namespace

QString RegionOkatoCode(const QString &regionCode)
{
    return TerritoryOkatoCode(regionCode, QStringLiteral("69000"));
}

// Only rows without an OKATO are read, so rows filled at an earlier closing are not written again.
// Without a connection it returns silently, and closing the window goes on.
void FillInsurersOkato()
{
    if (!Datamod || !Datamod->SQLConnection1.isConnected())
        return;
    // Each row is written at once, as the old book did; one failure stops
    // the fill and leaves the rest for the next closing.
    platform::db::Connection &c = Datamod->SQLConnection1;
    try {
        const auto rows = c.query(QStringLiteral("SELECT ID, KOD_REGION FROM INSURANCE where OKATO IS NULL"));
        for (int i = 0; i < rows.rows.size(); ++i) {
            const QVariant region = rows.value(i, QStringLiteral("KOD_REGION"));
            const QString text = region.isNull() ? QString() : region.toString();
            const platform::db::ApplyResult filled =
                ReferenceRoutines(*Datamod).FillInsurerOkato(rows.value(i, QStringLiteral("ID")), RegionOkatoCode(text));
            // A refused write comes back in the result, while a failing query throws; both ways
            // end in a message and neither keeps the window from closing.
            if (!filled) {
                ui::error(filled.error);
                return;
            }
        }
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
}

TInsurCompFM::TInsurCompFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InsurCompFM"));
    setWindowTitle(QStringLiteral("Страховые компании"));
    buildUi();
    // Where the focus went when it left: noted while that window exists
    // (a dialog is gone by the time this one is active again). A moment
    // with no focus window, between two windows, changes nothing.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *now) {
        // The window's own return is left out: noting it here would overwrite the flag before
        // event() has read it.
        if (now && now != windowHandle())
            m_awayInOwnDialog = isOwnWindow(now);
    });
}

TInsurCompFM::~TInsurCompFM()
{
    platform::ui::kit::dropHooks(this);
    // Qt would drop these connections too, but only in the QObject destructor, when the members
    // their handlers use are already gone.
    hookRowChange(false);
}

void TInsurCompFM::buildUi()
{
    acAdd = platform::ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEdit = platform::ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDel = platform::ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acFilter = platform::ui::addWindowAction(this, "acFilter", QStringLiteral("Фильтр по региону"));
    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acSelect = platform::ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acImport = platform::ui::addWindowAction(this, "acImport", QStringLiteral("Импорт из MS Excel"));
    acExit = platform::ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbInsur = new QToolBar(this);
    tbInsur->setObjectName(QStringLiteral("tbInsur"));
    tbInsur->addAction(acAdd);
    tbInsur->addAction(acEdit);
    tbInsur->addAction(acDel);
    tbInsur->addAction(acSelect);
    // Kept in a member so that FormActivate can hide it together with the Select button.
    sepSelect = tbInsur->addSeparator();
    tbInsur->addAction(acFilter);
    cbFilter = new QCheckBox(tbInsur);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    acCbFilter = tbInsur->addWidget(cbFilter);
    tbInsur->addSeparator();
    tbInsur->addAction(acFind);
    tbInsur->addAction(acImport);
    tbInsur->addSeparator();
    tbInsur->addAction(acExit);
    layout->addWidget(tbInsur);

    grInsur = new ui::DataGrid(this);
    grInsur->setObjectName(QStringLiteral("grInsur"));
    grInsur->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The grid's Enter and Esc are the window's.
    kit::forwardKeys(grInsur, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}, this);
    layout->addWidget(grInsur, 1);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("Территория"), status));
    lbTerritory = new QLabel(status);
    lbTerritory->setObjectName(QStringLiteral("lbTerritory"));
    status->addWidget(lbTerritory, 1);
    layout->addWidget(status);
    resize(560, 560);

    connect(acAdd, &QAction::triggered, this, &TInsurCompFM::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TInsurCompFM::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TInsurCompFM::acDelExecute);
    connect(acFilter, &QAction::triggered, this, &TInsurCompFM::acFilterExecute);
    connect(cbFilter, &QCheckBox::clicked, this, &TInsurCompFM::cbFilterClick);
    connect(acFind, &QAction::triggered, this, &TInsurCompFM::acFindExecute);
    connect(acSelect, &QAction::triggered, this, &TInsurCompFM::acSelectExecute);
    connect(acImport, &QAction::triggered, this, &TInsurCompFM::acImportExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    // The mode is tested at the click and not here, because EditMode gets its value only after the
    // constructor has run.
    connect(grInsur, &QAbstractItemView::doubleClicked, this, [this] {
        if (EditMode == 0)
            acSelectExecute();
    });
}

// Both old connections go first, so calling it twice with true still leaves one pair of handlers;
// disconnecting an empty connection does nothing. runCard switches the hooks off while it walks
// the rows, which would otherwise refresh the status line and the buttons at each step.
void TInsurCompFM::hookRowChange(bool on)
{
    disconnect(m_scrollHook);
    disconnect(m_changeHook);
    ClientDataSet *ds = insurers();
    if (on && ds) {
        m_scrollHook = connect(ds, &ClientDataSet::scrolled, this, [this] {
            RefreshStatus();
            UpdateActions();
        });
        m_changeHook = connect(ds, &ClientDataSet::dataSetChanged, this, [this] {
            RefreshStatus();
            UpdateActions();
        });
    }
}

// Has to run before the window is shown, since FormActivate sets the filter only on an open
// dataset. Closing and reopening both sets reads them afresh, with no index name left from earlier
// use. If either dataset is absent the grid stays without columns.
void TInsurCompFM::PrepareGrid()
{
    ClientDataSet *ds = insurers();
    ClientDataSet *reg = regions();
    if (!ds || !reg)
        return;
    reg->Close();
    reg->SetIndexName(QString());
    reg->Open();
    ds->Close();
    ds->SetIndexName(QString());
    ds->Open();
    hookRowChange(true);
    const auto column = [this](const char *field, const QString &title, const char *sample) {
        ui::DataSetGridModel::Column c;
        c.fieldName = QString::fromLatin1(field);
        c.title = title;
        // Widths are measured from sample text in the grid's own font, so the code column has room
        // for six capital G whatever the font size.
        c.width = grInsur->fontMetrics().horizontalAdvance(QString::fromLatin1(sample));
        return c;
    };
    grInsur->setDataSet(ds);
    grInsur->gridModel()->setColumns({column("F_KOD", QStringLiteral("Код"), "GGGGGG"),
                                      column("F_NAME", QStringLiteral("Название"), "GGGGGGGGGGGGGGGGGG"),
                                      column("F_REGION_KOD", QStringLiteral("Субъект"), "GGGG")});
    QHeaderView *header = grInsur->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(1, Qt::DescendingOrder);
    UpdateActions();
}

// A window can be shown without becoming active, so the filter and buttons are set here as well as
// on activation.
void TInsurCompFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Each activation sets the default territory filter again. Coming back from
// one of the window's own dialogs or boxes is not one: the command that
// opened it (a search, a card, the filter's picker) has set the rows the
// user is to see, and resetting them under it would undo its result.
bool TInsurCompFM::event(QEvent *event)
{
    // Example: after the card closes the flag is true, so the rows stay as they are and the flag
    // is cleared. If the user then goes to another program and back, the flag is still false and
    // FormActivate sets the default filter again.
    if (event->type() == QEvent::WindowActivate && isVisible()) {
        if (!m_awayInOwnDialog)
            FormActivate();
        m_awayInOwnDialog = false;
    }
    return QDialog::event(event);
}

// Finds the widget behind the window and climbs its parents, so a picker opened from the card
// counts as well as the card itself. A dialog created without a parent does not count, and coming
// back from it sets the default filter again.
bool TInsurCompFM::isOwnWindow(QWindow *window) const
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        for (QWidget *w = top->parentWidget(); w; w = w->parentWidget())
            if (w == this)
                return true;
    }
    return false;
}

// Only brings the check box into step; the caller sets the dataset's filter. Signals are blocked
// so that the change does not look like the user's. The tooltip names what the next click will do.
void TInsurCompFM::setFilterChecked(bool on)
{
    const QSignalBlocker block(cbFilter);
    cbFilter->setChecked(on);
    cbFilter->setToolTip(on ? QStringLiteral("Отключить фильтр") : QStringLiteral("Включить фильтр"));
}

// Mode 0 is the picking mode, the only one that shows the Select button. Mode 1 also goes to the
// first row. This may run many times in one session, so it must stay harmless when repeated.
void TInsurCompFM::FormActivate()
{
    acSelect->setVisible(EditMode == 0);
    sepSelect->setVisible(EditMode == 0);
    ClientDataSet *ds = insurers();
    if (ds && ds->Active()) {
        if (EditMode == 1)
            ds->First();
        ds->SetFilter(kDefaultFilter);
        ds->SetFiltered(true);
        setFilterChecked(true);
    }
    RefreshStatus();
    UpdateActions();
}

QString TInsurCompFM::StatusText() const
{
    return lbTerritory->text();
}

void TInsurCompFM::RefreshStatus()
{
    ClientDataSet *ds = insurers();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        lbTerritory->clear();
        return;
    }
    const int kod = ds->FieldByName(QStringLiteral("F_REGION_KOD")).AsInteger();
    // A code of 0 or below is shown as undetermined without a lookup; runCard stores region 0 as
    // null.
    lbTerritory->setText(kod <= 0 ? QStringLiteral("Не определена") : TerritoryNameOf(kod));
}

void TInsurCompFM::UpdateActions()
{
    // During an import the whole toolbar goes off and the single actions keep their state, so
    // ImportBusy must be cleared before the next call can switch it on again.
    if (ImportBusy) {
        tbInsur->setEnabled(false);
        return;
    }
    tbInsur->setEnabled(true);
    ClientDataSet *ds = insurers();
    const bool active = ds && ds->Active();
    // The test of `active` comes first, so a null or closed dataset counts as empty and IsEmpty is
    // not called on it.
    const bool empty = !active || ds->IsEmpty();
    const bool right = CurrentUser.REF_REGISTER_EDIT;
    acAdd->setEnabled(right && active);
    acImport->setEnabled(right && active);
    acDel->setEnabled(!empty && right);
    acEdit->setEnabled(acDel->isEnabled());
    acSelect->setEnabled(true);
    acFind->setEnabled(!empty);
    // If the filter hides every row the command stays enabled, or the user could not choose
    // another territory. Only a list that is empty with no filter on disables it.
    acFilter->setEnabled(active && !(empty && !ds->Filtered()));
    // The box needs a filter text to switch; turning the filter off keeps the text, so the box can
    // turn it on again.
    cbFilter->setEnabled(active && !ds->Filter().isEmpty());
}

// Collects the insurers' codes for the card, shows it until the database accepts the input or the
// user cancels, then repeats the change in the dataset. Returns true only when the row was written
// and posted.
bool TInsurCompFM::runCard(bool add)
{
    ClientDataSet *ds = insurers();
    if (!ds || !ds->Active())
        return false;
    // Remembered because the walk below moves the cursor; 0 stands for an empty list.
    const int currentId = ds->IsEmpty() ? 0 : ds->FieldByName(QStringLiteral("F_ID")).AsInteger();
    TInputInsurFM card(this);
    card.setWindowTitle(add ? QStringLiteral("Новая страховая компания")
                            : QStringLiteral("Изменение страховой компании"));
    // The hooks and the controls are switched on again after the catch block, so a return added in
    // between would leave the grid frozen and the status line dead.
    hookRowChange(false);
    ds->DisableControls();
    bool done = false;
    try {
        // Every insurer's code counts, also those the territory filter hides.
        const bool filtered = ds->Filtered();
        ds->SetFiltered(false);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // The index is taken before the code is appended: if the changed insurer is third in
            // the walk, Codes holds two entries and OwnIndex becomes 2, the place its own code
            // then gets.
            if (!add && ds->FieldByName(QStringLiteral("F_ID")).AsInteger() == currentId)
                card.OwnIndex = card.Codes.size();
            card.Codes << ds->FieldByName(QStringLiteral("F_KOD")).AsString();
        }
        ds->SetFiltered(filtered);
        // The walk ended past the last row, and the fields read below must be those of the insurer
        // the user stood on.
        if (currentId != 0)
            ds->Locate(QStringLiteral("F_ID"), currentId);
        if (add)
            card.OwnIndex = -1;
        card.AddMode = add;

        int id = currentId;
        int code = 0;
        // A new insurer starts with the territory of the current row, or with none when the list
        // is empty.
        int region = ds->IsEmpty() ? 0 : ds->FieldByName(QStringLiteral("F_REGION_KOD")).AsInteger();
        QString oldName;
        if (add) {
            StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDInsur"));
            gen->ExecProc();
            id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            // The card proposes the number after the one the procedure returns: 41 is offered as
            // 42.
            code = gen->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1;
        } else {
            oldName = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
            code = ds->FieldByName(QStringLiteral("F_KOD")).AsInteger();
        }
        // The insurer as the list read it; a refused change brings the card
        // back with what was typed.
        ReferenceRoutines::RowAsRead read;
        if (!add)
            read = {{QStringLiteral("KOD"), ds->FieldByName(QStringLiteral("F_KOD")).OldValue()},
                    {QStringLiteral("NAME"), ds->FieldByName(QStringLiteral("F_NAME")).OldValue()},
                    {QStringLiteral("KOD_REGION"), ds->FieldByName(QStringLiteral("F_REGION_KOD")).OldValue()}};
        QString name;
        bool written = false;
        // `written` is tested first, so the card does not open again after a successful write. The
        // name, region and code are passed by reference and carry the input to the write.
        while (!written && card.Execute(oldName, name, region, code)) {
            // Inside the loop this local hides the insurers() function.
            ReferenceRoutines insurers(*Datamod);
            written = routines::ShowWriteError(add ? insurers.InsertInsurer(id, code, region, name)
                                                   : insurers.UpdateInsurer(id, code, region, name, read));
            // A refused insert ends the loop and nothing enters the list. A refused change goes
            // round again: region and code still hold the input, and the typed name becomes the
            // one the card opens with.
            if (!written && add)
                break;
            if (!written)
                oldName = name;
        }
        {
            if (written) {
                add ? ds->Append() : ds->Edit();
                ds->FieldByName(QStringLiteral("F_NAME")).SetValue(name);
                ds->FieldByName(QStringLiteral("F_ID")).SetValue(id);
                ds->FieldByName(QStringLiteral("F_KOD")).SetValue(code);
                // Region 0 means that no territory is set and goes into the dataset as null.
                ds->FieldByName(QStringLiteral("F_REGION_KOD")).SetValue(region == 0 ? QVariant() : QVariant(region));
                ds->Post();
                // Written already: nothing is left for a later apply.
                ds->MergeChangeLog();
                // A row the territory filter hides would vanish as it is
                // saved: the filter goes off (its text stays) to show it.
                if (ds->Filtered() && !ds->Locate(QStringLiteral("F_ID"), id)) {
                    ds->SetFiltered(false);
                    setFilterChecked(false);
                    ds->Locate(QStringLiteral("F_ID"), id);
                }
                done = true;
            }
        }
    } catch (const std::exception &e) {
        // An exception between Append or Edit and Post leaves the row half entered; Cancel drops
        // it before the grid is connected again.
        if (ds->State() != platform::db::DataSetState::Browse)
            ds->Cancel();
        if (add)
            ui::error(kit::errorText(QStringLiteral("Ошибка при добавлении эл-та списка"), e, kit::kLineSeparators));
        else
            ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    ds->EnableControls();
    hookRowChange(true);
    RefreshStatus();
    UpdateActions();
    return done;
}

void TInsurCompFM::acAddExecute()
{
    // The enabled state carries the user's edit right and the open-dataset test from
    // UpdateActions.
    if (acAdd->isEnabled())
        runCard(true);
}

void TInsurCompFM::acEditExecute()
{
    if (acEdit->isEnabled())
        runCard(false);
}

void TInsurCompFM::acDelExecute()
{
    ClientDataSet *ds = insurers();
    if (!acDel->isEnabled() || !ds || ds->IsEmpty())
        return;
    const QString code = ds->FieldByName(QStringLiteral("F_KOD")).AsString();
    // Patients are searched by the insurer's code, not its ID, so the code is what decides whether
    // the row may go.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("COMPANY_KOD"),
                                                           code);
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        ui::information(QStringLiteral("Данный элемент списка используется в других таблицах.\r\rУдаление невозможно."));
        return;
    }
    const QString name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    if (ui::askYesNo(QStringLiteral("Вы действительно хотите удалить \"%1\" ?").arg(name)) != ui::MessageButton::Yes)
        return;
    // The insurer as the list read it: one another desk changed since stays.
    const ReferenceRoutines::RowAsRead read{
        {QStringLiteral("KOD"), ds->FieldByName(QStringLiteral("F_KOD")).OldValue()},
        {QStringLiteral("NAME"), ds->FieldByName(QStringLiteral("F_NAME")).OldValue()},
        {QStringLiteral("KOD_REGION"), ds->FieldByName(QStringLiteral("F_REGION_KOD")).OldValue()}};
    // The row leaves the dataset only after the database has deleted it. Merging the change log
    // then keeps the same deletion from being applied a second time.
    if (routines::ShowWriteError(ReferenceRoutines(*Datamod).DeleteListItem(QStringLiteral("INSURANCE"), QStringLiteral("ID"),
                                ds->FieldByName(QStringLiteral("F_ID")).AsInteger(), read))) {
        ds->Delete();
        ds->MergeChangeLog();
    }
    RefreshStatus();
    UpdateActions();
}

void TInsurCompFM::acFilterExecute()
{
    ClientDataSet *ds = insurers();
    if (!ds || !acFilter->isEnabled())
        return;
    int kod = 0;
    QString name;
    // A cancelled picker leaves the filter, the check box and the rows as they were.
    if (!PickTerritory(this, QStringLiteral("Выбор территории для фильтра"), &kod, &name))
        return;
    // For territory 45 the text becomes "F_REGION_KOD = 45", the same form as the default filter.
    // Turning the filter on here also covers the case where the box was unchecked.
    ds->SetFilter(QStringLiteral("F_REGION_KOD = ") + QString::number(kod));
    ds->SetFiltered(true);
    setFilterChecked(true);
    RefreshStatus();
    UpdateActions();
}

void TInsurCompFM::cbFilterClick()
{
    ClientDataSet *ds = insurers();
    if (!ds)
        return;
    // The click has already changed the box, so its state is the one wanted. Only the filter's
    // switch changes, not its text, so checking the box again brings back the last territory.
    const bool on = cbFilter->isChecked();
    ds->SetFiltered(on);
    setFilterChecked(on);
    RefreshStatus();
    UpdateActions();
}

void TInsurCompFM::acFindExecute()
{
    ClientDataSet *ds = insurers();
    if (!ds || !acFind->isEnabled())
        return;
    platform::text::IniFile &ini = Datamod->StatIni();
    LoadFindParams(ini, Search);
    // The text is edited in a copy and reaches Search only when the box is confirmed, while the
    // other three settings are handed over directly. Only a confirmed box saves the parameters.
    QString text = Search.SearchText;
    if (ShowFindBox(text, Search.SearchWholeWord, Search.SearchSubset, Search.SearchDirection, this) != 1)
        return;
    Search.SearchText = text;
    SaveFindParams(ini, Search);
    FindOutcome outcome;
    {
        // The block ends the wait cursor before a message box can open.
        kit::WaitCursor busy;
        outcome = FindNextName(*ds, Search);
    }
    if (outcome == FindOutcome::NoPattern)
        ui::information(QStringLiteral("Не указана модель поиска"));
    else if (outcome == FindOutcome::NotFound)
        ui::information(QStringLiteral("Не найдено"));
}

void TInsurCompFM::acSelectExecute()
{
    accept();
}

// Lets the import dialog load rows into the dataset, writes them to the table through
// ReplaceBookRows, then reads the table again. The controls stay disabled from the first reopening
// to the last, so the grid does not follow the steps between.
void TInsurCompFM::acImportExecute()
{
    ClientDataSet *ds = insurers();
    if (!ds || !acImport->isEnabled())
        return;
    TImportRefFM import(this);
    import.TargetDataSet = ds;
    import.TargetTableName = QStringLiteral("INSURANCE");
    ds->DisableControls();
    // Declared outside the try block because TellWritten gets it at the end, also when the dialog
    // was cancelled or the write failed.
    ImportedBookResult written;
    try {
        ds->Close();
        ds->Open();
        import.exec();
        // Paints the area the closed dialog covered at once, since the write below keeps the event
        // loop from doing it.
        repaint();
        if (import.Imported() && HasImportedRows(*ds)) {
            ImportBusy = true;
            UpdateActions();
            kit::WaitCursor busy;
            // The workbook's rows replace the book (stored as the card's
            // insert stores them).
            auto &connection = Datamod->SQLConnection1;
            StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDInsur"));
            // The ID is drawn from the procedure for each inserted row; the code, name and
            // territory come from the imported one.
            written = ReplaceBookRows(*ds, QStringLiteral("INSURANCE"), [&](ClientDataSet &row) {
                gen->ExecProc();
                connection.execute(QStringLiteral("INSERT INTO INSURANCE (ID, KOD, NAME, KOD_REGION) VALUES (?, ?, ?, ?)"),
                                   {gen->ParamByName(QStringLiteral("F_ID")).AsInteger(),
                                    row.FieldByName(QStringLiteral("F_KOD")).AsInteger(),
                                    row.FieldByName(QStringLiteral("F_NAME")).AsString(),
                                    row.FieldByName(QStringLiteral("F_REGION_KOD")).AsInteger()});
            });
        }
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    // Runs after success, cancel and failure alike: pending rows are dropped and the table is read
    // again, so the list shows what the database holds. Its own try block lets a failed reload
    // still reach EnableControls.
    try {
        ds->CancelUpdates();
        ds->Close();
        ds->Open();
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
    }
    ds->EnableControls();
    // The reload may have failed and left the dataset closed.
    if (ds->Active())
        ds->First();
    // Must come before UpdateActions, which would otherwise keep the toolbar disabled.
    ImportBusy = false;
    RefreshStatus();
    UpdateActions();
    import.TellWritten(written);
}

void TInsurCompFM::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is consumed in the other modes too; passed on, it would let QDialog press a
        // default button.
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

// accept and reject both end here, so the OKATO fill runs whether or not an insurer was picked. It
// comes before the window hides, so its error message still appears over the list.
void TInsurCompFM::done(int result)
{
    FillInsurersOkato();
    hookRowChange(false);
    QDialog::done(result);
}

bool OpenInsurCompFM(int editMode, QWidget *parent)
{
    TInsurCompFM fm(parent);
    fm.PrepareGrid();
    // Must be set before exec, because showing the window runs FormActivate, which reads it.
    fm.EditMode = editMode;
    const bool picked = fm.exec() == QDialog::Accepted;
    // The dataset outlives this window, so the filter's switch and text are both cleared;
    // otherwise its next user would see one territory's insurers only.
    if (ClientDataSet *ds = insurers()) {
        ds->SetFiltered(false);
        ds->SetFilter(QString());
    }
    return picked;
}
