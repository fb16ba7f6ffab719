/*
 * Shows the list of analyses over the data module's shared dataset cdsAnal, changes that list, and
 * opens the constructor or the patient's results for one analysis. OpenAnalysesList builds the
 * window, OpenAnalyses fills the datasets and hooks the window to their signals, and the filter is
 * taken off again once the modal loop ends. Adding and editing write to the database first and
 * only then repeat the change in cdsAnal, while copying rereads the whole list. The window stays
 * in g_kept after it closes, so that OpenAnalysesFromPatientList can go straight to the results
 * when CallerModeCode fixes an analysis. The scroll and change signals keep the status line and
 * the commands in step with the current row.
 */
#include "dispensary/TfmAnalys.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "dispensary/AnalysisRoutines.h"
#include "dispensary/AnalysisWidgets.h"
#include "dispensary/TfmAnalPar.h"
#include "dispensary/TfmAnalSelf.h"
#include "dispensary/TfmInputAn.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

namespace {

// A QPointer, because the window may also be destroyed by its parent: the pointer then turns null
// by itself instead of dangling.
QPointer<TfmAnalys> g_kept;

// Null as long as there is no data module, so callers test the result before using it.
ClientDataSet *ds(const char *name)
{
    return Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
}

int intOf(ClientDataSet &d, const char *field)
{
    return d.FieldByName(QString::fromLatin1(field)).AsInteger();
}

// NULL for "none" (0), as the list shows a change.
QVariant noneAsNull(int value)
{
    return value == 0 ? QVariant() : QVariant(value);
}

} // namespace

// Null before the first opening. Afterwards it may be a window that is no longer on screen, so a
// non-null result does not mean that the list is visible or its dataset open.
TfmAnalys *KeptAnalysesWindow()
{
    return g_kept.data();
}

// Builds and wires the widgets only. No dataset is attached here; that waits for OpenAnalyses,
// which may fail and is therefore called separately.
TfmAnalys::TfmAnalys(QWidget *parent) : kit::Window(parent)
{
    setObjectName(QStringLiteral("fmAnalys"));
    setWindowTitle(QStringLiteral("Анализы"));
    resize(640, 480);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    // Takes the member pointer by reference, so it creates the action and stores it at once. The
    // action is added to the window as well as to the toolbar, so its shortcut does not depend on
    // the toolbar being visible.
    const auto action = [&](QAction *&a, const char *name, const QString &text, const QKeySequence &key = {}) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        bar->addAction(a);
        addAction(a);
    };
    action(acAdd, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    action(acEdit, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    action(acDel, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    action(acCopy, "acCopy", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C));
    action(acLabFilter, "acLabFilter", QStringLiteral("Выбор лаборатории"));
    acLabFilter->setToolTip(QStringLiteral("Фильтр лаборатории"));
    action(acGroupFilter, "acGroupFilter", QStringLiteral("Фильтр по группе"));
    cbFilter = new QCheckBox(QStringLiteral("Фильтр"), this);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setToolTip(QStringLiteral("Фильтр не задан"));
    // A click on the box leaves the keyboard focus where it was, normally in the grid.
    cbFilter->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(cbFilter);
    action(acConstructor, "acConstructor", QStringLiteral("Конструктор анализа"));
    action(acAnalSelf, "acAnalSelf", QStringLiteral("Работа с анализом"));
    acAnalSelf->setToolTip(QStringLiteral("Результаты анализа"));
    action(acExit, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    root->addWidget(bar);

    dbgAnal = new platform::ui::DataGrid(this);
    dbgAnal->setObjectName(QStringLiteral("dbgAnal"));
    dbgAnal->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgAnal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(dbgAnal, 1);

    sbAnal = new QStatusBar(this);
    laStatusLab = new QLabel(QStringLiteral("Лаборатория"), sbAnal);
    laStatus = new QLabel(sbAnal);
    laStatus->setObjectName(QStringLiteral("laStatus"));
    sbAnal->addWidget(laStatusLab);
    sbAnal->addWidget(laStatus, 1);
    root->addWidget(sbAnal);

    connect(acAdd, &QAction::triggered, this, &TfmAnalys::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmAnalys::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfmAnalys::acDelExecute);
    connect(acCopy, &QAction::triggered, this, &TfmAnalys::acCopyExecute);
    connect(acLabFilter, &QAction::triggered, this, &TfmAnalys::acLabFilterExecute);
    connect(acGroupFilter, &QAction::triggered, this, &TfmAnalys::acGroupFilterExecute);
    // clicked comes from the user only, not from setChecked, so SetListFilter can tick the box
    // without running cbFilterClick.
    connect(cbFilter, &QCheckBox::clicked, this, &TfmAnalys::cbFilterClick);
    connect(acConstructor, &QAction::triggered, this, &TfmAnalys::acConstructorExecute);
    connect(acAnalSelf, &QAction::triggered, this, &TfmAnalys::acAnalSelfExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);

    // Double click and Enter open the results whatever the command's state.
    const auto openResults = [this] {
        // This bypasses the action, so a disabled acAnalSelf does not stop it; the checks inside
        // acAnalSelfExecute decide. The call is modal: the accept() below comes after the results
        // window has closed, and also when the call returned without opening one.
        acAnalSelfExecute();
        if (!OpenedFromMenu)
            accept();
        return true;
    };
    kit::onDoubleClick(dbgAnal->viewport(), openResults);
    kit::onEnter(dbgAnal, openResults);
    // Opened from the patient list, Enter anywhere else closes it with OK.
    kit::onEnter(this, [this] {
        // From the menu the key is reported as not handled here, and the list stays open.
        if (OpenedFromMenu)
            return false;
        accept();
        return true;
    });
}

TfmAnalys::~TfmAnalys()
{
    // The dataset belongs to the data module and outlives the window, so its signals are cut
    // before the members they use go away. After Closed() the flag is false and nothing is left to
    // cut.
    if (ClientDataSet *anal = analyses(); anal && m_followScroll)
        disconnect(anal, nullptr, this, nullptr);
}

ClientDataSet *TfmAnalys::analyses() const
{
    return ds("cdsAnal");
}

void TfmAnalys::OpenAnalyses()
{
    ClientDataSet *depart = ds("cdsDepart");
    ClientDataSet *anal = analyses();
    ClientDataSet *groups = ds("cdsAnGroup");
    if (!depart || !anal || !groups)
        return;
    // Departments are reread at each opening, while the groups below are opened only if they are
    // not open yet.
    depart->Close();
    depart->Open();
    // Its rows' ISP mark reads the patient's own analyses.
    if (Datamod)
        m_ownAnalyses = TDatamod::PatientDataShown(*Datamod, {Datamod->dataSet(QStringLiteral("FcdsMyAnal"))});
    anal->Close();
    anal->SetIndexName(QString());
    anal->SetIndexFieldNames(QString());
    anal->Open();
    if (!groups->Active())
        groups->Open();
    dbgAnal->setDataSet(anal);
    using Column = platform::ui::DataSetGridModel::Column;
    // Column widths are measured in the grid's own font, as the width of a run of G letters plus 8
    // pixels, so they follow a change of font.
    const QFontMetrics metrics(dbgAnal->font());
    dbgAnal->gridModel()->setColumns({Column{QStringLiteral("KOD"), QStringLiteral("Код"),
                                            metrics.horizontalAdvance(QStringLiteral("GGGGGG")) + 8},
                                     Column{QStringLiteral("NAME"), QStringLiteral("Название"),
                                            metrics.horizontalAdvance(QStringLiteral("GGGGGGGGGGGGGGGGGG")) + 8},
                                     Column{QStringLiteral("TARIF"), QStringLiteral("Тариф"),
                                            metrics.horizontalAdvance(QStringLiteral("GGGG")) + 8}});
    // Section 1 is NAME; it takes whatever width the other two columns leave, in place of the
    // width given above.
    dbgAnal->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // OpenAnalyses can run again on a kept window. Without the flag a second run would connect the
    // slots twice and each signal would run them twice.
    if (!m_followScroll) {
        connect(anal, &ClientDataSet::scrolled, this, &TfmAnalys::cdsAnalAfterScroll);
        connect(anal, &ClientDataSet::dataSetChanged, this, &TfmAnalys::cdsAnalAfterScroll);
        connect(anal, &ClientDataSet::dataSetChanged, this, &TfmAnalys::UpdateActions);
        m_followScroll = true;
    }
    // On the first run the dataset was opened before the signals were connected, so the status
    // line and the commands are brought up to date by hand.
    cdsAnalAfterScroll();
    UpdateActions();
}

void TfmAnalys::cdsAnalAfterScroll()
{
    ClientDataSet *anal = analyses();
    if (!anal || !anal->Active() || anal->IsEmpty()) {
        laStatus->clear();
        return;
    }
    const QVariant lab = anal->FieldByName(QStringLiteral("LAB")).Value();
    // The prefix analyses:: means the namespace, not the method analyses(): before a double colon
    // C++ looks up only namespaces and types.
    laStatus->setText(analyses::LaboratoryStatus(lab, analyses::BookName(QStringLiteral("cdsDepart"), lab)));
}

void TfmAnalys::UpdateActions()
{
    ClientDataSet *anal = analyses();
    const bool rows = anal && anal->Active() && !anal->IsEmpty();
    const bool edit = CurrentUser.LAB_ANAL_EDIT;
    acAdd->setEnabled(edit);
    acEdit->setEnabled(rows && edit);
    acDel->setEnabled(rows && edit);
    // Copying writes the analysis and its parameters: the same right as every other write.
    acCopy->setEnabled(rows && edit);
    // Stays available while a filter is on even if it leaves no rows. If "LAB = 7" matches
    // nothing, rows is false but Filtered() is true, so another laboratory can still be chosen.
    acLabFilter->setEnabled(rows || (anal && anal->Filtered()));
    // Needs only a filter text, not an active filter, so a filter that was switched off can be
    // switched on again.
    cbFilter->setEnabled(anal && !anal->Filter().isEmpty());
    acConstructor->setEnabled(edit && rows);
    acAnalSelf->setEnabled(rows && edit && currentPatient().Key() > 0);
}

// Keeps the grid and the status line still while a command works on the dataset. Each freeze(true)
// needs its freeze(false), which is why callers put the latter in a scope guard. Only the scrolled
// link is cut; the dataSetChanged links stay.
void TfmAnalys::freeze(bool on)
{
    ClientDataSet *anal = analyses();
    if (!anal)
        return;
    if (on) {
        anal->DisableControls();
        disconnect(anal, &ClientDataSet::scrolled, this, &TfmAnalys::cdsAnalAfterScroll);
    } else {
        anal->EnableControls();
        // UniqueConnection keeps the slot from being linked a second time if the link is already
        // there.
        connect(anal, &ClientDataSet::scrolled, this, &TfmAnalys::cdsAnalAfterScroll, Qt::UniqueConnection);
    }
}

void TfmAnalys::acAddExecute()
{
    ClientDataSet *anal = analyses();
    if (!anal || !Datamod)
        return;
    TfmInputAn dialog(this);
    dialog.setWindowTitle(QStringLiteral("Новый анализ"));
    freeze(true);
    // Covers every way out: cancel, refused write, exception or success. Being declared after the
    // dialog, the guard runs before the dialog is destroyed.
    auto unfreeze = qScopeGuard([this] {
        freeze(false);
        UpdateActions();
    });
    // A new analysis starts with the laboratory and group of the current row; in an empty list
    // both start as 0, meaning none.
    const bool empty = anal->IsEmpty();
    int lab = empty ? 0 : intOf(*anal, "LAB");
    int group = empty ? 0 : intOf(*anal, "GR");
    try {
        const int id = Datamod->SQLConnection1.scalar(QStringLiteral("SELECT F_ID FROM ANAL_GEN_ID")).toInt();
        // The new id is only the proposed code. The dialog may change the code, while the id stays
        // as it was drawn.
        int code = id;
        double tariff = 0;
        QString name, outForm;
        if (!dialog.Execute(QString(), name, outForm, tariff, group, lab, code))
            return;
        // The database comes first: if the insert is refused, the error is shown and the list has
        // not been touched.
        if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).InsertAnalysis(id, code, name, lab, group, tariff, outForm)))
            return;
        anal->Append();
        anal->FieldByName(QStringLiteral("ID")).SetValue(id);
        anal->FieldByName(QStringLiteral("NAME")).SetValue(name);
        anal->FieldByName(QStringLiteral("KOD")).SetValue(code);
        anal->FieldByName(QStringLiteral("OUTFORM")).SetValue(outForm);
        anal->FieldByName(QStringLiteral("LAB")).SetValue(noneAsNull(lab));
        anal->FieldByName(QStringLiteral("GR")).SetValue(noneAsNull(group));
        anal->FieldByName(QStringLiteral("TARIF")).SetValue(tariff);
        anal->Post();
        // The database row is already written.
        anal->MergeChangeLog();
        // The scroll link is still cut at this point, so the status line is refreshed directly.
        cdsAnalAfterScroll();
    } catch (const std::exception &e) {
        // An exception between Append and Post leaves the dataset in the middle of an insert;
        // Cancel drops the half-filled row so that the list can be used again.
        if (anal->State() != platform::db::DataSetState::Browse)
            anal->Cancel();
        platform::ui::error(kit::errorText(QStringLiteral("Ошибка при добавлении эл-та списка"), e,
                                           platform::db::kLineSeparators));
    }
}

void TfmAnalys::acEditExecute()
{
    ClientDataSet *anal = analyses();
    if (!anal || !Datamod || anal->IsEmpty())
        return;
    TfmInputAn dialog(this);
    dialog.setWindowTitle(QStringLiteral("Корректировка записи"));
    freeze(true);
    auto unfreeze = qScopeGuard([this] {
        freeze(false);
        UpdateActions();
    });
    const int id = intOf(*anal, "ID");
    dialog.OwnId = id;
    const QString oldName = anal->FieldByName(QStringLiteral("NAME")).AsString();
    QString outForm = anal->FieldByName(QStringLiteral("OUTFORM")).AsString();
    const int oldCode = intOf(*anal, "KOD");
    int code = oldCode;
    int lab = intOf(*anal, "LAB");
    int group = intOf(*anal, "GR");
    double tariff = anal->FieldByName(QStringLiteral("TARIF")).AsFloat();
    // The analysis as the list read it; a refused change brings the dialog
    // back with what was typed.
    const auto read = [anal](const char *field) { return anal->FieldByName(QString::fromLatin1(field)).OldValue(); };
    // Built from OldValue, not from the current values, and kept unchanged through all the tries
    // below, as is oldCode: a refused change leaves the row to be compared with the same.
    const ReferenceRoutines::RowAsRead asRead{{QStringLiteral("KOD"), read("KOD")},     {QStringLiteral("NAME"), read("NAME")},
                                              {QStringLiteral("LAB"), read("LAB")},     {QStringLiteral("GR"), read("GR")},
                                              {QStringLiteral("TARIF"), read("TARIF")}, {QStringLiteral("OUTFORM"), read("OUTFORM")}};
    QString name;
    QString shown = oldName;
    // Left by cancelling, by an exception from the dialog, or by a successful change. For example,
    // if "A" is renamed to "B" and refused, the error is shown and the dialog opens again with
    // "B", because shown takes the typed name; the other fields keep their entries in the
    // variables passed to the dialog.
    for (;;) {
        try {
            if (!dialog.Execute(shown, name, outForm, tariff, group, lab, code))
                return;
        } catch (const std::exception &e) {
            platform::ui::error(kit::messageText(e));
            return;
        }
        const platform::db::ApplyResult changed =
            AnalysisRoutines(*Datamod).ChangeAnalysis(id, oldCode, code, name, lab, group, tariff, outForm, asRead);
        if (changed)
            break;
        platform::ui::error(changed.error);
        shown = name;
    }
    // Reached only after the database has accepted the change; these lines repeat it in the list
    // without rereading it.
    anal->Edit();
    anal->FieldByName(QStringLiteral("NAME")).SetValue(name);
    anal->FieldByName(QStringLiteral("OUTFORM")).SetValue(outForm);
    anal->FieldByName(QStringLiteral("KOD")).SetValue(code);
    anal->FieldByName(QStringLiteral("LAB")).SetValue(noneAsNull(lab));
    anal->FieldByName(QStringLiteral("GR")).SetValue(noneAsNull(group));
    anal->FieldByName(QStringLiteral("TARIF")).SetValue(tariff);
    anal->Post();
    // Keeps the posted values from remaining as a pending change, since the routine has already
    // written them.
    anal->MergeChangeLog();
    cdsAnalAfterScroll();
}

void TfmAnalys::acDelExecute()
{
    ClientDataSet *anal = analyses();
    // The right is checked here too, because UpdateActions only disables the command and does not
    // guard a direct call.
    if (!anal || anal->IsEmpty() || !CurrentUser.LAB_ANAL_EDIT)
        return;
    const auto answer = platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить этот анализ?\r"
                                                              "(будут удалены все данные у пациентов!)"),
                                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No);
    // Any answer other than Yes keeps the analysis.
    if (answer != platform::ui::MessageButton::Yes)
        return;
    // Unlike adding and editing, this deletes through the dataset itself, inside applyGuarded,
    // with no routine called beforehand.
    kit::applyGuarded(*anal, QStringLiteral("Ошибка при удалении анализа"), [anal] { anal->Delete(); });
    UpdateActions();
}

void TfmAnalys::acCopyExecute()
{
    ClientDataSet *anal = analyses();
    if (!anal || !Datamod || anal->IsEmpty() || !CurrentUser.LAB_ANAL_EDIT)
        return;
    QString error;
    // The source is chosen by its code, not its id. An empty result means failure, with the reason
    // in error.
    const auto copy = AnalysisRoutines(*Datamod).CopyAnalysis(intOf(*anal, "KOD"), &error);
    if (!copy) {
        platform::ui::error(error);
        return;
    }
    // The list shows the new row as the database holds it.
    const QString filter = anal->Filter();
    const bool filtered = anal->Filtered();
    // Reopening rereads the rows. The filter text and its on/off state were saved above and are
    // put back, so the user's selection survives.
    anal->Close();
    anal->Open();
    anal->SetFilter(filter);
    anal->SetFiltered(filtered);
    // Comes after the filter is restored, so the search for the copy works on the list as it will
    // be shown.
    anal->Locate(QStringLiteral("ID"), copy->id);
    if (!copy->message.isEmpty())
        platform::ui::information(copy->message);
    UpdateActions();
}

// Replaces the filter instead of adding to it: choosing "LAB = 3" and then "GR = 5" leaves only
// "GR = 5". The new filter is switched on at once, even if the user had unticked the box.
void TfmAnalys::SetListFilter(const QString &text)
{
    ClientDataSet *anal = analyses();
    if (!anal)
        return;
    anal->SetFilter(text);
    anal->SetFiltered(true);
    // Ticking the box only reflects what was just done to the dataset, so its signals are held
    // back until the method returns.
    const QSignalBlocker quiet(cbFilter);
    cbFilter->setChecked(true);
    cbFilter->setToolTip(QStringLiteral("Отключить фильтр"));
    UpdateActions();
    cdsAnalAfterScroll();
}

namespace {

// Lets the user choose a row in a reference list and returns its code. The result is empty when no
// picker is registered, when the call has no dataset, or when the picker returns false; callers
// then leave the current filter alone.
std::optional<QString> pickCode(QWidget *owner, ReferenceListCall call)
{
    const auto pick = registry().Link(links::ReferenceListPicker);
    if (!pick || !call.dataSet || !pick(owner, call))
        return std::nullopt;
    // The picker hands back no code of its own: the choice is read from the row on which the
    // dataset now stands.
    return call.dataSet->FieldByName(QStringLiteral("F_KOD")).AsString();
}

} // namespace

void TfmAnalys::acLabFilterExecute()
{
    ReferenceListCall call;
    call.dataSet = ds("cdsDepart");
    call.table = QStringLiteral("DEPARTMENT");
    call.generatorProc = QStringLiteral("DEPARTMENT_GEN_ID");
    call.rightsKind = 0;
    call.caption = QStringLiteral("Выбор лаборатории для фильтра");
    // The code is put into the filter as a bare number: code 3 gives "LAB = 3".
    if (const auto code = pickCode(this, call))
        SetListFilter(QStringLiteral("LAB = ") + *code);
}

void TfmAnalys::acGroupFilterExecute()
{
    ReferenceListCall call;
    call.dataSet = ds("cdsAnGroup");
    call.table = QStringLiteral("ANAL_GROUPS");
    call.generatorProc = QStringLiteral("ANGROUP_GEN_ID");
    call.usageTable = QStringLiteral("ANALYSIS");
    call.usageField = QStringLiteral("GR");
    call.rightsKind = 6;
    call.caption = QStringLiteral("Выбор группы для фильтра");
    // Takes the place of a laboratory filter, since SetListFilter holds one condition at a time.
    if (const auto code = pickCode(this, call))
        SetListFilter(QStringLiteral("GR = ") + *code);
}

void TfmAnalys::cbFilterClick()
{
    ClientDataSet *anal = analyses();
    if (!anal)
        return;
    // Only the switch changes; the filter text stays in the dataset, so ticking the box again
    // brings back the same selection.
    anal->SetFiltered(cbFilter->isChecked());
    cbFilter->setToolTip(cbFilter->isChecked() ? QStringLiteral("Отключить фильтр")
                                               : QStringLiteral("Включить фильтр"));
    UpdateActions();
    cdsAnalAfterScroll();
}

void TfmAnalys::acConstructorExecute()
{
    ClientDataSet *anal = analyses();
    ClientDataSet *params = ds("cdsAPar");
    if (!anal || !params || anal->IsEmpty())
        return;
    params->Close();
    // The parameter is set between Close and Open, so that the opening reads the rows of this
    // analysis and not those of the one shown before.
    params->Params().ParamByName(QStringLiteral("P_KODAN")).SetAsInteger(intOf(*anal, "KOD"));
    try {
        params->Open();
        TfmAnalPar editor(intOf(*anal, "KOD"), this);
        editor.setWindowTitle(anal->FieldByName(QStringLiteral("NAME")).AsString());
        editor.exec();
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
    }
    // Whatever was not saved goes with the dataset.
    params->SetFilter(QString());
    params->SetFiltered(false);
    // The dataset may be closed here if Open failed. Otherwise a row still being edited is
    // cancelled first, and CancelUpdates then drops the changes that were posted but not applied.
    if (params->Active()) {
        if (params->State() != platform::db::DataSetState::Browse)
            params->Cancel();
        params->CancelUpdates();
    }
    params->Close();
}

void TfmAnalys::acAnalSelfExecute()
{
    ClientDataSet *anal = analyses();
    ClientDataSet *params = ds("cdsAPar");
    ClientDataSet *results = ds("cdsAself");
    if (!anal || !params || !results || !currentPatient().RowOf(Datamod).Has())
        return;
    // The fixed analysis wins over the list's current row (and its filter).
    int code = CallerModeCode;
    // With a fixed code the list is not consulted at all, so it may be closed, empty or standing
    // on another row. With 0 the current row supplies the code.
    if (code == 0) {
        if (!anal->Active() || anal->IsEmpty())
            return;
        code = intOf(*anal, "KOD");
    }
    // Read from the database by code, because a fixed analysis need not be the current row and may
    // be hidden by the filter.
    const QString name = Datamod->SQLConnection1
                             .scalar(QStringLiteral("SELECT NAME FROM ANALYSIS WHERE KOD = ?"), {code})
                             .toString();
    const int idp = currentPatient().Key();
    try {
        // The datasets must be open before the window is built, as it works on the parameters and
        // results found there.
        TfmAnalSelf::OpenDataSets(code, idp);
        TfmAnalSelf window(code, this);
        window.setWindowTitle(name);
        window.exec();
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
    }
    // Runs after a failure too. The window lives inside the try block, so it is already destroyed
    // and no longer linked to the results when their dataset closes.
    TfmAnalSelf::CloseDataSets();
}

// Undoes the hooks made by OpenAnalyses while the window object lives on. Resetting the flag lets
// a later OpenAnalyses connect again.
void TfmAnalys::Closed()
{
    m_ownAnalyses = {};
    if (ClientDataSet *anal = analyses(); anal && m_followScroll) {
        disconnect(anal, nullptr, this, nullptr);
        m_followScroll = false;
    }
}

// Returns true once the list has been shown, whether it was closed with OK or not, and false when
// the dataset is not there or could not be opened.
bool OpenAnalysesList(QWidget *parent, bool fromMenu)
{
    ClientDataSet *anal = ds("cdsAnal");
    if (!anal)
        return false;
    // The previous window goes first, and its destructor cuts it off from the shared dataset. With
    // none kept this deletes null, which does nothing.
    delete g_kept.data();
    g_kept = new TfmAnalys(parent);
    TfmAnalys &list = *g_kept;
    try {
        list.OpenAnalyses();
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return false;
    }
    list.OpenedFromMenu = fromMenu;
    // A patient with results of his own (the main window's mark, image 40,
    // which a laboratory user never gets) sees the analyses he has.
    const std::optional<bool> noResults = Datamod ? Datamod->LastPatientScroll.OwnAnalysesEmpty : std::nullopt;
    // noResults has three states, and only a known false passes: an empty optional compared with
    // false gives false, so an unknown state leaves the list unfiltered, just as true does.
    if (noResults == false && CurrentUser.UserType != 4)
        list.SetListFilter(QStringLiteral("ISP=1"));
    list.exec();
    // The dataset is shared, so the filter must not stay behind for its next user.
    anal->SetFiltered(false);
    anal->SetFilter(QString());
    return true;
}

void OpenAnalysesFromPatientList(QWidget *parent)
{
    TfmAnalys *kept = KeptAnalysesWindow();
    if (CallerModeCode > 0 && kept) {
        ClientDataSet *anal = ds("cdsAnal");
        // The kept window's dataset may have been closed since; it is reopened only in that case,
        // and an open list keeps its rows and position.
        if (anal && !anal->Active())
            kept->OpenAnalyses();
        // The results open directly and the list itself is not shown.
        kept->acAnalSelfExecute();
        return;
    }
    // Nothing fixed, or no list window yet to run it on: the list.
    OpenAnalysesList(parent, false);
}
