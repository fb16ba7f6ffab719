/*
 * Shows the list of medical organisations for choosing one and, with the right to edit, for
 * keeping the list. The rows come from the data module's cdsMOF; the entry panel under the grid is
 * not bound to it, so fillPanel and writePanel carry the texts across while the row is held in
 * editing. UpdateActions works out which commands are allowed, and save, delete, region filter and
 * DBF load call it first and go by the result. Name search and region filter both end in
 * setFiltering, which makes the dataset filter again.
 */
#include "visits/TfmMOF.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/api/ReferenceLinks.h"
#include "visits/MofRoutines.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// One right covers adding, changing, deleting and the DBF load. It is read at each call, not kept
// in the window.
bool mayEdit() { return CurrentUser.REF_SERVICES_EDIT; }

// A plain box with the program's title.
void showMessage(const QString &text)
{
    ui::messages().show(ui::Message{kit::applicationTitle(), text});
}

} // namespace

// buildUi comes first because the grid must exist before the dataset and columns are given to it.
// Without a data module the window still opens, with an empty grid.
TfmMOF::TfmMOF(QWidget *parent) : kit::Window(parent)
{
    setObjectName(QStringLiteral("fmMOF"));
    setWindowTitle(QStringLiteral("Медицинские организации"));
    buildUi();
    if (ClientDataSet *ds = DataSet()) {
        dbgMOF->setDataSet(ds);
        const auto column = [](const char *field, const QString &title, int width) {
            ui::DataSetGridModel::Column c;
            c.fieldName = QString::fromLatin1(field);
            c.title = title;
            c.width = width;
            return c;
        };
        dbgMOF->gridModel()->setColumns({column("NAMEK", QStringLiteral("Название"), 400),
                                         column("KOD", QStringLiteral("Код МО"), 80),
                                         column("TF_OKATO", QStringLiteral("ОКАТО"), 60)});
        Watch(ds);
    }
    UpdateActions();
}

// Looked up at each use and null without a data module. fillPanel and writePanel use the result
// untested, so their callers must have checked it.
ClientDataSet *TfmMOF::DataSet() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("cdsMOF")) : nullptr;
}

// isVisibleTo asks whether the panel would show along with the window, so the answer is right even
// while the window itself is still hidden, as in the constructor.
bool TfmMOF::PanelShown() const { return pnMOInfo->isVisibleTo(this); }

void TfmMOF::buildUi()
{
    acAddDrug = ui::addWindowAction(this, "acAddDrug", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEditDrug = ui::addWindowAction(this, "acEditDrug", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDelDrug = ui::addWindowAction(this, "acDelDrug", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acFind = ui::addWindowAction(this, "acFind", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    acGroupDrugsFilter = ui::addWindowAction(this, "acGroupDrugsFilter", QStringLiteral("Фильтр по региону"));
    acDBF = ui::addWindowAction(this, "acDBF", QStringLiteral("Загрузить из DBF"));
    acSave = ui::addWindowAction(this, "acSave", QStringLiteral("Сохранить"));
    acCancel = ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));
    // The checked state tells what the panel is open for: acSaveExecute reads acAddDrug to choose
    // between a new row and a change. A second press of "Добавить" arrives with on = false and
    // closes the panel.
    acAddDrug->setCheckable(true);
    acEditDrug->setCheckable(true);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbMOF"));
    bar->addAction(acAddDrug);
    bar->addAction(acEditDrug);
    bar->addAction(acDelDrug);
    bar->addSeparator();
    bar->addAction(acDBF);
    bar->addSeparator();
    tbFilter = new QToolButton(bar);
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->setText(QStringLiteral("Фильтр"));
    tbFilter->setToolTip(QStringLiteral("Фильтр"));
    tbFilter->setCheckable(true);
    bar->addWidget(tbFilter);
    bar->addAction(acGroupDrugsFilter);
    bar->addSeparator();
    edF1 = kit::lineEdit(bar, "edF1");
    edF1->setToolTip(QStringLiteral("Поиск по наименованию"));
    edF1->setPlaceholderText(QStringLiteral("Поиск по наименованию"));
    bar->addWidget(edF1);
    bar->addAction(acFind);
    layout->addWidget(bar);

    dbgMOF = new ui::DataGrid(this);
    dbgMOF->setObjectName(QStringLiteral("dbgMOF"));
    dbgMOF->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgMOF->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(dbgMOF, 1);

    const kit::EntryPanel panel = kit::entryPanel(this, "pnMOInfo", "bnSave", "bnCancel");
    pnMOInfo = panel.panel;
    edKOD = panel.addEdit("edKOD", QStringLiteral("Код МО"), 10);
    edOKATO = panel.addEdit("edOKATO", QStringLiteral("Наименование региона"), 5);
    edNameK = panel.addEdit("edNameK", QStringLiteral("Наименование короткое"), 250);
    edNameP = panel.addEdit("edNameP", QStringLiteral("Наименование длинное"), 250);
    panel.finish();
    layout->addWidget(pnMOInfo);
    pnMOInfo->hide();
    resize(700, 500);

    connect(acAddDrug, &QAction::triggered, this, &TfmMOF::acAddDrugExecute);
    connect(acEditDrug, &QAction::triggered, this, &TfmMOF::acEditDrugExecute);
    connect(acDelDrug, &QAction::triggered, this, &TfmMOF::acDelDrugExecute);
    connect(acFind, &QAction::triggered, this, &TfmMOF::acFindExecute);
    connect(acGroupDrugsFilter, &QAction::triggered, this, &TfmMOF::acGroupDrugsFilterExecute);
    connect(acDBF, &QAction::triggered, this, &TfmMOF::acDBFExecute);
    connect(acSave, &QAction::triggered, this, &TfmMOF::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TfmMOF::acCancelExecute);
    // Save and cancel are not on the toolbar; the panel's buttons trigger the actions. Only the
    // click is passed on, so the enabled state of the save button is copied separately below.
    connect(panel.save, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(panel.cancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(acSave, &QAction::changed, this, [this, save = panel.save] { save->setEnabled(acSave->isEnabled()); });
    connect(tbFilter, &QToolButton::clicked, this, &TfmMOF::tbFilterClick);
    // Saving needs a code, so each change of this box updates the actions. textChanged also fires
    // when the panel is filled or cleared from code.
    connect(edKOD, &QLineEdit::textChanged, this, &TfmMOF::UpdateActions);
    // Leaving the search box applies its text. The test skips the focus loss that comes when the
    // window is already hidden.
    kit::onFocusOut(edF1, [this] {
        if (isVisible())
            ApplyNameSearch();
    });
    kit::onDoubleClick(dbgMOF->viewport(), [this] {
        accept();
        return true;
    });

    // The window sees every key before the focused control.
    const auto keys = [this](QWidget *widget) {
        kit::onAnyKey(widget, [this, widget](int key) { return WindowKey(widget, key); });
    };
    // Has to stay the last step of buildUi: findChildren returns only the widgets that exist by
    // now, and one created later would get no key handling.
    keys(this);
    for (QWidget *w : findChildren<QWidget *>())
        keys(w);
}

// Enter makes the choice from whichever control has the focus. A true result ends the key here;
// false lets the control handle it as usual.
bool TfmMOF::WindowKey(QWidget *widget, int key)
{
    // Each key once: the focused control's, not again on its way up.
    if (widget != QApplication::focusWidget() && widget != this)
        return false;
    const bool inGrid = widget == dbgMOF;
    if (kit::isEnterKey(key)) {
        // The search box's text is the list's filter before the choice.
        if (widget == edF1)
            ApplyNameSearch();
        accept();
        return true;
    }
    // Leaving the panel by a key gives its change up, as "Отменить" does.
    if (key == Qt::Key_Escape) {
        // With the panel closed, Escape closes the window only from the grid; in the search box it
        // is swallowed and does nothing.
        if (PanelShown())
            acCancelExecute();
        else if (inGrid)
            reject();
        return true;
    }
    // Any other key pressed in the grid would act on the list while a row is still open in the
    // panel, so the change is given up first; the key then goes on to the grid.
    if (inGrid && PanelShown())
        acCancelExecute();
    return false;
}

void TfmMOF::Showing()
{
    // Read afresh each time the window shows.
    if (ClientDataSet *ds = DataSet()) {
        try {
            if (ds->Active())
                ds->Close();
            ds->Open();
        } catch (const std::exception &e) {
            kit::showError(QStringLiteral("Не удалось открыть справочник медицинских организаций:"), e);
        }
        // The button takes its state from the dataset, whose filter may still be on from an
        // earlier showing.
        tbFilter->setChecked(ds->Active() && ds->Filtered());
    }
    // Brings back the last search text. setText alone filters nothing; that happens when the box
    // is left, on Enter or by "Поиск".
    edF1->setText(MofNameFilter);
    dbgMOF->setFocus();
    UpdateActions();
}

void TfmMOF::Closed()
{
    // A change left open in the panel is not written by a later save.
    ClientDataSet *ds = DataSet();
    if (editing(ds))
        ds->Cancel();
}

// Sets each action from three facts: the right to edit, whether the panel is open, and whether the
// list has a row. Call it after anything that changes one of them.
void TfmMOF::UpdateActions()
{
    ClientDataSet *ds = DataSet();
    const bool right = mayEdit();
    const bool shown = PanelShown();
    const bool nonEmpty = ds && ds->Active() && !ds->IsEmpty();
    // Comes down to "shown or right": while the panel is open the action stays enabled so that a
    // second press can close it.
    acAddDrug->setEnabled(shown || (right && !shown));
    acEditDrug->setEnabled(right && nonEmpty && !shown);
    acDelDrug->setEnabled(right && !shown && nonEmpty);
    // An empty list still allows the region filter if a filter is on; otherwise a filter that
    // matches nothing would block the choice of another region.
    acGroupDrugsFilter->setEnabled(!shown && (nonEmpty || (ds && ds->Filtered())));
    acFind->setEnabled(!shown && nonEmpty);
    acDBF->setEnabled(!shown && right);
    // A code of spaces only counts as empty and cannot be saved.
    acSave->setEnabled(right && shown && !edKOD->text().trimmed().isEmpty());
    acCancel->setEnabled(shown);
}

void TfmMOF::clearPanel()
{
    for (QLineEdit *e : {edKOD, edOKATO, edNameK, edNameP})
        e->clear();
}

// Needs an open dataset; the texts come from its current row. The long name appears only here, as
// the grid has no column for it.
void TfmMOF::fillPanel()
{
    ClientDataSet *ds = DataSet();
    const auto text = [ds](const char *field) { return ds->FieldByName(QString::fromLatin1(field)).AsString(); };
    edKOD->setText(text("KOD"));
    edOKATO->setText(text("TF_OKATO"));
    edNameK->setText(text("NAMEK"));
    edNameP->setText(text("NAMEP"));
}

// The row must already be in editing or newly appended. The texts are passed on as typed, without
// trimming.
void TfmMOF::writePanel()
{
    ClientDataSet *ds = DataSet();
    const auto set = [ds](const char *field, const QLineEdit *e) {
        ds->FieldByName(QString::fromLatin1(field)).SetAsString(e->text());
    };
    set("KOD", edKOD);
    set("TF_OKATO", edOKATO);
    set("NAMEK", edNameK);
    set("NAMEP", edNameP);
}

// setChecked does not fire triggered, so the add and edit handlers are not run again. The panel is
// hidden before UpdateActions, which reads its visibility. The row is not touched: whoever needs
// the change dropped must cancel it first.
void TfmMOF::hidePanel()
{
    acAddDrug->setChecked(false);
    acEditDrug->setChecked(false);
    pnMOInfo->hide();
    dbgMOF->setFocus();
    UpdateActions();
}

void TfmMOF::acAddDrugExecute(bool on)
{
    ClientDataSet *ds = DataSet();
    if (!on || !ds || !ds->Active()) {
        hidePanel();
        return;
    }
    // The click has already checked the button, so a refusal has to uncheck it.
    if (!mayEdit()) {
        acAddDrug->setChecked(false);
        return;
    }
    acEditDrug->setChecked(false);
    if (editing(ds)) {
        // A change already open: it is given up and add is not started.
        fillPanel();
        // An open row with a blank code is a new one not yet filled, and the panel simply returns
        // to it. Pressing "Добавить" three times goes: append a row, hide the panel, show it again
        // on that same row without a second append.
        if (!edKOD->text().isEmpty()) {
            ds->Cancel();
            hidePanel();
            return;
        }
    } else {
        clearPanel();
        ds->Append();
    }
    pnMOInfo->show();
    edKOD->setFocus();
    UpdateActions();
}

// Takes the texts from the current row before putting it into editing. A row already open is kept
// as it is and not opened twice.
void TfmMOF::acEditDrugExecute(bool on)
{
    ClientDataSet *ds = DataSet();
    if (!on || !ds || !ds->Active() || ds->IsEmpty()) {
        hidePanel();
        return;
    }
    if (!mayEdit()) {
        acEditDrug->setChecked(false);
        return;
    }
    acAddDrug->setChecked(false);
    fillPanel();
    if (!editing(ds))
        ds->Edit();
    pnMOInfo->show();
    edKOD->setFocus();
    UpdateActions();
}

void TfmMOF::acSaveExecute()
{
    UpdateActions();
    ClientDataSet *ds = DataSet();
    if (!acSave->isEnabled() || !ds)
        return;
    // Remembered for the retry case below, where the dropped row can no longer tell whether it was
    // a new or a changed one.
    const bool adding = acAddDrug->isChecked();
    const bool saved = kit::applyGuarded(
        *ds, QStringLiteral("Ошибка при сохранении:"),
        [&] {
            // After a failed save the row was dropped while the panel stayed
            // open: a new attempt starts the row again.
            if (!editing(ds)) {
                if (adding)
                    ds->Append();
                else
                    ds->Edit();
            }
            writePanel();
            ds->Post();
        },
        kit::ErrorBox{{QString(), QStringLiteral("  ")}, {}});
    // After a failure the panel stays open with the typed texts, so the user can correct them and
    // save again.
    if (saved)
        hidePanel();
}

// The cancel has to be done here because hidePanel only closes the panel and would leave the row
// in editing.
void TfmMOF::acCancelExecute()
{
    // The row's change is given up with the panel.
    ClientDataSet *ds = DataSet();
    if (editing(ds))
        ds->Cancel();
    hidePanel();
}

void TfmMOF::acDelDrugExecute()
{
    UpdateActions();
    ClientDataSet *ds = DataSet();
    if (!acDelDrug->isEnabled() || !ds)
        return;
    // The question names the current row; the enabled action guarantees that there is one.
    const QString question = QStringLiteral("Вы действительно хотите удалить \"")
                             + ds->FieldByName(QStringLiteral("NAMEK")).AsString() + QStringLiteral("\" ?");
    if (!ui::confirm(question, ui::kConfirmCaption, ui::MessageButton::No))
        return;
    kit::applyGuarded(*ds, QStringLiteral("Ошибка при удалении:"), [ds] { ds->Delete(); },
                      kit::ErrorBox{{QString(), QStringLiteral("  ")}, {}});
    // The list may have become empty, which disables change and delete.
    UpdateActions();
}

// The filter is switched off and on again so that one already in force is worked out anew after
// its text changed. tbFilter listens to clicked, which setChecked does not fire, so this is not
// called back.
void TfmMOF::setFiltering(bool on)
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    ds->SetFiltered(false);
    ds->SetFiltered(on);
    tbFilter->setChecked(on);
    UpdateActions();
}

// The search text is kept in upper case. An empty text still turns filtering on, and a region
// filter set earlier keeps its expression.
void TfmMOF::ApplyNameSearch()
{
    MofNameFilter = edF1->text().toUpper();
    setFiltering(true);
}

void TfmMOF::acFindExecute()
{
    dbgMOF->setSortMarkers({});
    ApplyNameSearch();
}

void TfmMOF::ApplyRegionFilter(const QString &okato)
{
    ClientDataSet *ds = DataSet();
    if (!ds)
        return;
    ds->SetFiltered(false);
    // A quote inside the value is doubled so that it cannot end the string: 45 gives TF_OKATO =
    // '45', and 4'5 gives TF_OKATO = '4''5'.
    QString quoted = okato;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    ds->SetFilter(QStringLiteral("TF_OKATO = '") + quoted + QLatin1Char('\''));
    setFiltering(true);
}

void TfmMOF::acGroupDrugsFilterExecute()
{
    UpdateActions();
    if (!acGroupDrugsFilter->isEnabled())
        return;
    const auto book = registry().Link(links::ReferenceBookWindow);
    if (!book)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Территории");
    call.editMode = 0;
    call.caption = QStringLiteral("Выбор территории для фильтра");
    // No value means the choice was cancelled, and the present filter stays as it is.
    const std::optional<PickedRow> region = book(this, call);
    if (!region)
        return;
    // Datamod is not null here: the action is enabled only when DataSet() has returned a dataset,
    // which needs the data module.
    ClientDataSet *regions = Datamod->dataSet(QStringLiteral("cdsRegions"));
    QVariant okato;
    try {
        if (regions && !regions->Active())
            regions->Open();
        // The picker returns the region's F_ID while the organisations carry its OKATO, so the key
        // is translated before filtering.
        if (regions)
            okato = regions->Lookup(QStringLiteral("F_ID"), region->key, QStringLiteral("F_OKATO"));
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Не удалось прочитать территорию:"), e);
        return;
    }
    ApplyRegionFilter(okato.toString());
}

void TfmMOF::tbFilterClick(bool pressed)
{
    // Turns filtering on or off without changing the region expression or the search text, so
    // pressing again brings the same selection back.
    setFiltering(pressed);
}

void TfmMOF::acDBFExecute()
{
    UpdateActions();
    if (!acDBF->isEnabled())
        return;
    const auto path = ui::openFile(QStringLiteral("Загрузить из DBF"), ProgramFolder(),
                                   QStringLiteral("Файлы *.DBF|*.dbf"));
    if (!path)
        return;
    const QFileInfo info(*path);
    platform::dbf::DbfTable table;
    // The table is addressed as a folder and a file name: D:/in/F003.dbf becomes database D:/in
    // and table F003.dbf.
    table.setDatabaseName(info.absolutePath());
    table.setTableName(info.fileName());
    try {
        table.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + kit::messageText(e), ui::kErrorCaption);
        return;
    }
    // A file whose name is not accepted as F003 ends the load here, without a message and with the
    // list unchanged.
    if (!visits::MofRoutines::IsF003(info.fileName()))
        return;
    QString refused;
    try {
        // The wait cursor lives only inside the try block, so it is gone before an error box from
        // the catch appears.
        kit::WaitCursor busy;
        // There are two ways to fail: a returned text says why the file was refused, an exception
        // means the load broke off. An empty text is success.
        refused = visits::MofRoutines(Datamod->SQLConnection1).LoadF003(table, [] {
            platform::db::LongWrite::repaint();
        });
    } catch (const std::exception &e) {
        ui::error(kit::errorText(QStringLiteral("Справочник МО не загружен, прежние записи сохранены:"), e,
                                 kit::kLineSeparators),
                  ui::kErrorCaption);
        return;
    }
    if (!refused.isEmpty()) {
        ui::error(refused, ui::kErrorCaption);
        return;
    }
    // The dataset still holds the rows read before the load, so it is closed and opened again. If
    // that fails its error is shown, and the success message still follows because the load itself
    // is done.
    if (ClientDataSet *ds = DataSet()) {
        try {
            ds->Close();
            ds->Open();
        } catch (const std::exception &e) {
            kit::showError(QStringLiteral("Не удалось открыть справочник медицинских организаций:"), e);
        }
    }
    showMessage(QStringLiteral("Справочник МО загружен!"));
    UpdateActions();
}
