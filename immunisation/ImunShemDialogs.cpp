/*
 * Builds the modal dialogs that edit the details of a vaccination scheme, on a common frame that
 * holds the transaction and the confirm and cancel actions. Additions go to the database at once
 * through ImunShemRoutines and are shown by rereading the dataset, while cell edits wait in the
 * dataset until they are applied. Confirm applies what is pending and commits; cancel drops it and
 * rolls back. Three dialogs need SetStep or SetComplex after construction to load their rows. The
 * transitions dialog takes its step from the editor's dataset in the constructor and writes the
 * panel's values back into that same dataset.
 */
#include "immunisation/ImunShemDialogs.h"

#include "core/TDatamod.h"
#include "immunisation/ImunBoxes.h"
#include "immunisation/ImunShemRoutines.h"
#include "immunisation/TfrmConvertDate.h"
#include "immunisation/TfrmShem.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::FieldType;
namespace ui = platform::ui;

namespace {

// Every dataset and transaction here goes through this connection, so a dialog created without the
// data module ends in an exception instead of a null dereference.
platform::db::Connection &mainConnection()
{
    if (!Datamod)
        throw std::logic_error("no data module");
    return Datamod->SQLConnection1;
}

// Only prepares the dataset; opening is left to the caller, since some queries still need their
// parameter. Datasets that take edits or deletions pass false and also get an UpdateTableName; the
// lookup lists stay read-only.
void over(ClientDataSet &ds, const char *name, const QString &sql, bool readOnly = true)
{
    ds.setObjectName(QString::fromLatin1(name));
    ds.SetConnection(&mainConnection());
    ds.SetCommandText(sql);
    ds.ReadOnly = readOnly;
}

// The query runs again with the new value, so the rows come fresh from the database. Callers whose
// rows can hold unsaved edits apply or discard them first.
void reopen(ClientDataSet &ds, const char *param, const QVariant &value)
{
    ds.Close();
    ds.Params().ParamByName(QString::fromLatin1(param)).Value = value;
    ds.Open();
}

// Even an editable grid does not react to a double click by itself: the interval grid uses that
// for the day converter, and the grids that want an editor there add the trigger on their own.
ui::DataGrid *grid(QWidget *parent, const char *name, bool editable = false)
{
    auto *g = new ui::DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setEditTriggers(editable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

QToolBar *toolbar(QWidget *parent, const QList<QAction *> &actions)
{
    auto *bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActions(actions);
    return bar;
}

} // namespace

// ---- the common frame ---------------------------------------------------------

ShemDialog::ShemDialog(QWidget *owner, bool startNow) : platform::ui::kit::Window(owner)
{
    // The base constructor runs before the body of a derived one, so with startNow set the
    // transaction exists before any dialog opens its datasets.
    m_transaction = std::make_unique<HeldTransaction>(mainConnection(), startNow);
    QStyle *style = QApplication::style();
    acConfirm = ui::addWindowAction(this, "acConfirm", QStringLiteral("Подтвердить изменения"));
    acCancel = ui::addWindowAction(this, "acCancel", QStringLiteral("Отменить"));
    acConfirm->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    acCancel->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));
    // The lambdas call virtual methods that are still pure here. That works because they run only
    // when an action is triggered, after the derived dialog has been built.
    connect(acConfirm, &QAction::triggered, this, [this] { ConfirmClick(); });
    connect(acCancel, &QAction::triggered, this, [this] { CancelClick(); });
}

ShemDialog::~ShemDialog() = default;

void ShemDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter on either key block confirms from anywhere the dialog gets the key. With confirm
    // disabled it goes on to QDialog like the other keys; Escape ends there in reject(), which is
    // overridden to run CancelClick, so it rolls back too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && acConfirm->isEnabled()) {
        ConfirmClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Throws changes away rather than applying them: first the row still being edited, then the
// changes posted to the dataset but not yet applied. A closed dataset is left alone, so this can
// be called before any rows were loaded.
void ShemDialog::discard(ClientDataSet &ds)
{
    if (!ds.Active())
        return;
    if (ds.State() != DataSetState::Browse)
        ds.Cancel();
    ds.CancelUpdates();
}

// ---- intervals of a step -------------------------------------------------------

TfrmPeriodEdit::TfrmPeriodEdit(QWidget *owner) : ShemDialog(owner)
{
    setObjectName(QStringLiteral("frmPeriodEdit"));
    setWindowTitle(QStringLiteral("Настройка периодов"));
    over(cdsPeriods, "cdsPeriods", QStringLiteral("select * from IMUN_SHEM_PERIOD where IDS = :IDS order by LEVELS"),
         false);
    cdsPeriods.UpdateTableName = QStringLiteral("IMUN_SHEM_PERIOD");
    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    connect(acAdd, &QAction::triggered, this, &TfrmPeriodEdit::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmPeriodEdit::DeleteClick);
    grdPeriods = grid(this, "grdPeriods", true);
    // A double click edits the cell through the day converter.
    connect(grdPeriods, &QAbstractItemView::doubleClicked, this, [this] {
        if (!cdsPeriods.Active() || cdsPeriods.IsEmpty())
            return;
        // The row is already in the edit state when the converter gets the grid as its target.
        // exec() returns only once the converter is closed, so it can live on the stack.
        cdsPeriods.Edit();
        TfrmConvertDate converter(this);
        converter.SetTarget(grdPeriods);
        converter.exec();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar(this, {acConfirm, acCancel, acAdd, acDelete}));
    layout->addWidget(grdPeriods);
    resize(320, 300);
}

void TfrmPeriodEdit::SetStep(int ids)
{
    // Kept because AddClick needs the step twice: for the new row and for reading the rows again.
    m_step = ids;
    reopen(cdsPeriods, "IDS", ids);
    grdPeriods->setDataSet(&cdsPeriods);
    grdPeriods->gridModel()->setColumns({GridColumn("MIN_TO_P", "Мин.", true), GridColumn("MAX_TO_P", "Макс.", true)});
}

void TfrmPeriodEdit::AddClick()
{
    try {
        // Edits must be applied before the reopen, which would otherwise lose them. If applying
        // fails, the exception skips the insert and the rows stay as they are on screen.
        applyPending(cdsPeriods);
        ImunShemRoutines(*Datamod).AddStepPeriod(m_step);
        reopen(cdsPeriods, "IDS", m_step);
        // Goes to the end of the list in LEVELS order.
        cdsPeriods.Last();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmPeriodEdit::DeleteClick()
{
    // Removes the row from the dataset only. It reaches the database with the next applyPending,
    // in AddClick or ConfirmClick, unlike the other dialogs, which send a deletion straight away.
    if (cdsPeriods.Active() && !cdsPeriods.IsEmpty())
        cdsPeriods.Delete();
}

void TfrmPeriodEdit::ConfirmClick()
{
    // Taking the focus away from an open cell editor makes Qt's item view hand over the typed
    // text, so the last entry is among the changes applied below.
    grdPeriods->setFocus();
    try {
        applyPending(cdsPeriods);
        m_transaction->Commit();
    } catch (const std::exception &e) {
        // Added rows and applied edits share the one transaction, so a failure in either step
        // undoes all of them. The dialog closes in both cases.
        m_transaction->Rollback();
        ui::kit::showError(QString(), e);
    }
    QDialog::accept();
}

void TfrmPeriodEdit::CancelClick()
{
    discard(cdsPeriods);
    m_transaction->Rollback();
    // The qualified call matters: plain reject() is overridden to call CancelClick, which would
    // call itself without end.
    QDialog::reject();
}

// ---- preparations of a complex ----------------------------------------------------

TfrmShemPrep::TfrmShemPrep(QWidget *owner) : ShemDialog(owner)
{
    setObjectName(QStringLiteral("frmShemPrep"));
    setWindowTitle(QStringLiteral("Настройка препаратов"));
    // The rows are read, edited and deleted through IMUN_SHEM_PREP_ITM, while
    // AddComplexPreparation inserts into IMUN_SHEM_PREP. A new row therefore shows up only after
    // the query has run again.
    over(cdsItems, "cdsItems", QStringLiteral("select * from IMUN_SHEM_PREP_ITM where IDI = :IDI"), false);
    cdsItems.UpdateTableName = QStringLiteral("IMUN_SHEM_PREP_ITM");
    cdsItems.KeyFields = QStringLiteral("IDSP");
    over(cdsAllPrep, "cdsAllPrep", QStringLiteral("select IDPR, NAME_PREP from IMUN_PREP order by NAME_PREP"));
    over(cdsUnits, "cdsUnits", QStringLiteral("select IDIZ, NAME_IZM from IMUN_IZM"));
    // UNIT_NAME is not a column of the query: its text is found by matching the row's ID_IZM with
    // IDIZ in cdsUnits. What is stored for a row is ID_IZM.
    cdsItems.AddLookupField(QStringLiteral("UNIT_NAME"), FieldType::String, 10, QStringLiteral("ID_IZM"), &cdsUnits,
                            QStringLiteral("IDIZ"), QStringLiteral("NAME_IZM"));
    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(QStringLiteral("Ctrl+A")));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")));
    connect(acAdd, &QAction::triggered, this, &TfrmShemPrep::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmShemPrep::DeleteClick);
    grdItems = grid(this, "grdItems", true);
    grdItems->setEditTriggers(grdItems->editTriggers() | QAbstractItemView::DoubleClicked);
    grdAllPrep = grid(this, "grdAllPrep");
    auto *grids = new QHBoxLayout;
    grids->addWidget(grdItems, 2);
    grids->addWidget(grdAllPrep, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar(this, {acConfirm, acCancel, acAdd, acDelete}));
    layout->addLayout(grids);
    resize(720, 380);
    // Neither list depends on the complex, so both are opened once. The units are then ready when
    // SetComplex loads the rows that look their names up.
    cdsUnits.Open();
    cdsAllPrep.Open();
    grdAllPrep->setDataSet(&cdsAllPrep);
    grdAllPrep->gridModel()->setColumns({GridColumn("NAME_PREP", "Препараты")});
}

void TfrmShemPrep::SetComplex(int idi)
{
    m_complex = idi;
    reopen(cdsItems, "IDI", idi);
    grdItems->setDataSet(&cdsItems);
    grdItems->gridModel()->setColumns({GridColumn("NAME_PREP", "Препарат"), GridColumn("DOZA", "Доза", true),
                                       GridColumn("UNIT_NAME", "Ед.изм.", true)});
    // The delegate is attached by column number, which can be asked for only after setColumns has
    // put UNIT_NAME into the grid model. It is given ID_IZM as the field behind the choice, with
    // the units as the list to choose from.
    grdItems->setItemDelegateForColumn(grdItems->gridModel()->modelColumn(QStringLiteral("UNIT_NAME")),
                                       new ChoiceColumn(&cdsItems, QStringLiteral("ID_IZM"), &cdsUnits, "IDIZ",
                                                        "NAME_IZM", this));
}

void TfrmShemPrep::AddClick()
{
    // The preparation to add is the current row of the list on the right, so an empty list leaves
    // nothing to add.
    if (!cdsAllPrep.Active() || cdsAllPrep.IsEmpty())
        return;
    try {
        // Doses and units typed so far are saved into the transaction first, as the reopen below
        // replaces the rows.
        applyPending(cdsItems);
        ImunShemRoutines(*Datamod).AddComplexPreparation(cdsAllPrep.FieldByName(QStringLiteral("IDPR")).AsInteger(),
                                                         m_complex);
        reopen(cdsItems, "IDI", m_complex);
        cdsItems.Last();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmShemPrep::DeleteClick()
{
    if (!cdsItems.Active() || cdsItems.IsEmpty())
        return;
    try {
        // The deletion is sent at once but stays inside the dialog's transaction, so cancelling
        // still brings the row back.
        cdsItems.Delete();
        cdsItems.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmShemPrep::ConfirmClick()
{
    // Closes an open cell editor first, so that a dose just typed is applied as well.
    grdItems->setFocus();
    try {
        applyPending(cdsItems);
        m_transaction->Commit();
    } catch (const std::exception &e) {
        m_transaction->Rollback();
        ui::kit::showError(QString(), e);
    }
    QDialog::accept();
}

void TfrmShemPrep::CancelClick()
{
    // Both steps are needed: discard drops edits that were never sent, and the rollback undoes the
    // additions, deletions and edits already sent.
    discard(cdsItems);
    m_transaction->Rollback();
    QDialog::reject();
}

// ---- stop diagnoses of a complex ---------------------------------------------------

TfrmStopCondition::TfrmStopCondition(QWidget *owner) : ShemDialog(owner)
{
    setObjectName(QStringLiteral("frmStopCondition"));
    setWindowTitle(QStringLiteral("Прекращение комплекса"));
    over(cdsDiagnoses, "cdsDiagnoses", QStringLiteral("select IDD, NAME_DIAGNOS from IMUN_DIAGNOS order by NAME_DIAGNOS"));
    // Opened for writing only because DeleteClick removes rows from it. Additions go into
    // IMUN_STOP_CONDITION instead and become visible here on the reopen.
    over(cdsStops, "cdsStops", QStringLiteral("select * from IMUN_SHEM_STOPS where IDI = :IDI"), false);
    cdsStops.UpdateTableName = QStringLiteral("IMUN_SHEM_STOPS");
    cdsStops.KeyFields = QStringLiteral("ID_SC");
    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    connect(acAdd, &QAction::triggered, this, &TfrmStopCondition::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmStopCondition::DeleteClick);
    // Neither grid can be edited, and additions and deletions are sent as they happen. That is why
    // this dialog has no pending edits to apply or discard, and its confirm and cancel deal with
    // the transaction alone.
    grdDiagnoses = grid(this, "grdDiagnoses");
    grdStops = grid(this, "grdStops");
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Все диагнозы:"), this));
    left->addWidget(grdDiagnoses);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Завершение при:"), this));
    right->addWidget(grdStops);
    auto *grids = new QHBoxLayout;
    grids->addLayout(left);
    grids->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar(this, {acConfirm, acCancel, acAdd, acDelete}));
    layout->addLayout(grids);
    resize(560, 360);
    // The list of diagnoses is the same for every complex, so it is loaded here and not in
    // SetComplex.
    cdsDiagnoses.Open();
    grdDiagnoses->setDataSet(&cdsDiagnoses);
    grdDiagnoses->gridModel()->setColumns({GridColumn("NAME_DIAGNOS", "Диагноз")});
}

void TfrmStopCondition::SetComplex(int idi)
{
    m_complex = idi;
    reopen(cdsStops, "IDI", idi);
    grdStops->setDataSet(&cdsStops);
    grdStops->gridModel()->setColumns({GridColumn("NAME_DIAGNOS", "Диагноз")});
}

void TfrmStopCondition::AddClick()
{
    if (!cdsDiagnoses.Active() || cdsDiagnoses.IsEmpty())
        return;
    try {
        // The complex comes first and the diagnosis second. Both are plain integers, so the
        // compiler would not notice a swap.
        ImunShemRoutines(*Datamod).AddStopCondition(m_complex, cdsDiagnoses.FieldByName(QStringLiteral("IDD")).AsInteger());
        reopen(cdsStops, "IDI", m_complex);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmStopCondition::DeleteClick()
{
    if (!cdsStops.Active() || cdsStops.IsEmpty())
        return;
    try {
        cdsStops.Delete();
        cdsStops.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmStopCondition::ConfirmClick()
{
    try {
        // Everything was sent earlier, so the commit alone makes it permanent. If the commit
        // fails, all additions and deletions of this session are undone together.
        m_transaction->Commit();
    } catch (const std::exception &e) {
        m_transaction->Rollback();
        ui::kit::showError(QString(), e);
    }
    QDialog::accept();
}

void TfrmStopCondition::CancelClick()
{
    m_transaction->Rollback();
    QDialog::reject();
}

// ---- transitions of a step -----------------------------------------------------------

TfrmCrossingOptions::TfrmCrossingOptions(TfrmShem *editor) : ShemDialog(editor, false), m_editor(editor)
{
    // The editor is needed for its cdsSteps dataset, which is read below and written by
    // setStepValue, so a null one is refused before any control is built.
    if (!editor)
        throw std::logic_error("no scheme editor");
    setObjectName(QStringLiteral("frmCrossingOptions"));
    setWindowTitle(QStringLiteral("Настройка переходов"));
    // Labels each step with the names of its complex and its kind, and sorts by complex and then
    // by position. The same list feeds both combo boxes and the CROSS_NAME lookup, so a step reads
    // alike in all three.
    const QString allSteps = QStringLiteral(
        "select IDS, (NAME_IMUN || ' ' || NAME_VID) as NAME  from IMUN_SHEM_ITEMS order by NAME_IMUN, IMUN_POSITION");
    over(cdsAllSteps, "cdsAllSteps", allSteps);
    over(cdsGroups, "cdsGroups", QStringLiteral("select KOD, NAME from GROUPS_RISK"));
    over(cdsCrossings, "cdsCrossings",
         QStringLiteral("select * from IMUN_GROUP_CROSSING_VIEW where ID_IMUN_SHEM = :IDS order by ID_G_C"), false);
    cdsCrossings.UpdateTableName = QStringLiteral("IMUN_GROUP_CROSSING_VIEW");
    cdsCrossings.KeyFields = QStringLiteral("ID_G_C");
    // CROSS_NAME shows the label of the step whose IDS equals the row's ID_IMUN_SHEM_CROSS; the
    // choice column set up below works on that key.
    cdsCrossings.AddLookupField(QStringLiteral("CROSS_NAME"), FieldType::String, 120,
                                QStringLiteral("ID_IMUN_SHEM_CROSS"), &cdsAllSteps, QStringLiteral("IDS"),
                                QStringLiteral("NAME"));
    // A refused crossing change is dropped quietly.
    cdsCrossings.OnReconcileError = [](ClientDataSet &, const platform::db::ReconcileError &,
                                       platform::db::ReconcileAction &action) {
        action = platform::db::ReconcileAction::Cancel;
    };

    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(QStringLiteral("Ctrl+A")));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")));
    connect(acAdd, &QAction::triggered, this, &TfrmCrossingOptions::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmCrossingOptions::DeleteClick);

    // The input controls all sit in this one panel, so that a single call can disable them when
    // there is no step.
    pnlCrossing = new QGroupBox(this);
    pnlCrossing->setObjectName(QStringLiteral("pnlCrossing"));
    cbCrossAge = new QComboBox(pnlCrossing);
    cbCrossAge->setObjectName(QStringLiteral("cbCrossAge"));
    cbCrossPeriod = new QComboBox(pnlCrossing);
    cbCrossPeriod->setObjectName(QStringLiteral("cbCrossPeriod"));
    edCrossDays = new NumberBox(QLatin1Char('.'), true, pnlCrossing);
    edCrossDays->setObjectName(QStringLiteral("edCrossDays"));
    edPeriodDays = new NumberBox(QLatin1Char('.'), true, pnlCrossing);
    edPeriodDays->setObjectName(QStringLiteral("edPeriodDays"));
    grdCrossings = grid(pnlCrossing, "grdCrossings", true);
    grdCrossings->setEditTriggers(grdCrossings->editTriggers() | QAbstractItemView::DoubleClicked);
    grdGroups = grid(pnlCrossing, "grdGroups");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Переход по возрасту"), cbCrossAge);
    form->addRow(QStringLiteral("Задержка"), edCrossDays);
    form->addRow(QStringLiteral("Переход по периоду"), cbCrossPeriod);
    form->addRow(QStringLiteral("Интервал"), edPeriodDays);
    auto *groups = new QGroupBox(QStringLiteral("Переход по  группам риска"), pnlCrossing);
    auto *groupsLayout = new QHBoxLayout(groups);
    groupsLayout->addWidget(grdCrossings, 2);
    groupsLayout->addWidget(grdGroups, 1);
    auto *panelLayout = new QVBoxLayout(pnlCrossing);
    panelLayout->addLayout(form);
    panelLayout->addWidget(groups);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar(this, {acConfirm, acCancel, acAdd, acDelete}));
    layout->addWidget(pnlCrossing);
    resize(720, 440);

    ClientDataSet &steps = editor->cdsSteps;
    // Without a current step nothing is loaded or connected, and cancelling is what remains.
    // m_step stays 0, which AddClick and DeleteClick take as the sign to do nothing.
    if (!steps.Active() || steps.IsEmpty()) {
        acConfirm->setEnabled(false);
        pnlCrossing->setEnabled(false);
        return;
    }
    m_step = steps.FieldByName(QStringLiteral("IDS")).AsInteger();
    cdsAllSteps.Open();
    cdsGroups.Open();
    // The boxes are filled and set to the step's values before any signal is connected. Connected
    // earlier, the filling itself would count as a user's change and put the editor's step into
    // the edit state.
    FillChoices(cbCrossAge, cdsAllSteps, "IDS", "NAME");
    FillChoices(cbCrossPeriod, cdsAllSteps, "IDS", "NAME");
    ChooseKey(cbCrossAge, steps.FieldValue(QStringLiteral("CROSSING_AGE")));
    ChooseKey(cbCrossPeriod, steps.FieldValue(QStringLiteral("CROSSING_PERIOD")));
    // A null day count shows as an empty box, which matches the way back, where an empty box is
    // stored as null.
    const auto text = [&steps](const char *field) {
        const auto &f = steps.FieldByName(QString::fromLatin1(field));
        return f.IsNull() ? QString() : f.AsString();
    };
    edCrossDays->setText(text("CROSSING_DAYS"));
    edPeriodDays->setText(text("CROSSING_PERIOD_DAYS"));
    connect(cbCrossAge, &QComboBox::currentIndexChanged, this,
            [this] { setStepValue("CROSSING_AGE", ChosenKey(cbCrossAge)); });
    connect(cbCrossPeriod, &QComboBox::currentIndexChanged, this,
            [this] { setStepValue("CROSSING_PERIOD", ChosenKey(cbCrossPeriod)); });
    connect(edCrossDays, &QLineEdit::textChanged, this, [this](const QString &t) {
        // Runs on each keystroke. Empty text, "0" and text that is no number, such as a lone ".",
        // all store null; "14" stores 14.
        setStepValue("CROSSING_DAYS", DayBoxValue(t).value_or(QVariant()));
    });
    connect(edPeriodDays, &QLineEdit::textChanged, this, [this](const QString &t) {
        setStepValue("CROSSING_PERIOD_DAYS", DayBoxValue(t).value_or(QVariant()));
    });
    // Delete clears a transition.
    for (QComboBox *box : {cbCrossAge, cbCrossPeriod}) {
        // The shortcut works only while its own box has the focus. Index -1 fires
        // currentIndexChanged, so clearing goes through setStepValue like any other choice.
        auto *clear = new QAction(box);
        clear->setShortcut(QKeySequence(Qt::Key_Delete));
        clear->setShortcutContext(Qt::WidgetShortcut);
        connect(clear, &QAction::triggered, box, [box] { box->setCurrentIndex(-1); });
        box->addAction(clear);
    }
    // Comes after cdsAllSteps is open, so the target steps' labels can be found as the rows load.
    openCrossings();
    grdGroups->setDataSet(&cdsGroups);
    grdGroups->gridModel()->setColumns({GridColumn("NAME", "Группы риска")});
    cdsGroups.First();
    grdCrossings->setDataSet(&cdsCrossings);
    grdCrossings->gridModel()->setColumns({GridColumn("NAME", "Гр. риска"), GridColumn("CROSS_NAME", "Переход", true)});
    grdCrossings->setItemDelegateForColumn(grdCrossings->gridModel()->modelColumn(QStringLiteral("CROSS_NAME")),
                                           new ChoiceColumn(&cdsCrossings, QStringLiteral("ID_IMUN_SHEM_CROSS"),
                                                            &cdsAllSteps, "IDS", "NAME", this));
}

void TfrmCrossingOptions::setStepValue(const char *field, const QVariant &value)
{
    // Writes into the editor's own dataset, not a copy. Edit() is called only from the browse
    // state, so a row already being edited or inserted goes on collecting values. They stay there
    // until ConfirmClick applies them or CancelClick cancels the row.
    ClientDataSet &steps = m_editor->cdsSteps;
    try {
        if (steps.State() == DataSetState::Browse)
            steps.Edit();
        steps.FieldByName(QString::fromLatin1(field)).SetValue(value);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmCrossingOptions::openCrossings()
{
    reopen(cdsCrossings, "IDS", m_step);
}

void TfrmCrossingOptions::AddClick()
{
    if (m_step == 0 || !cdsGroups.Active() || cdsGroups.IsEmpty())
        return;
    try {
        // This dialog is built without a running transaction, so one is started before the first
        // statement that changes crossings. Merely looking at the transitions holds none.
        m_transaction->Start();
        ImunShemRoutines(*Datamod).AddGroupCrossing(cdsGroups.FieldByName(QStringLiteral("KOD")).AsInteger(), m_step);
        // Edits of the existing crossings are sent before the reread that would drop them. The new
        // row is already in the database by then and arrives with the reread.
        applyPending(cdsCrossings);
        openCrossings();
        cdsCrossings.Last();
    } catch (const std::exception &e) {
        ui::warning(ui::kit::messageText(e));
    }
}

void TfrmCrossingOptions::DeleteClick()
{
    if (m_step == 0 || !cdsCrossings.Active() || cdsCrossings.IsEmpty())
        return;
    try {
        // A deletion may be the first change made here, so it starts the transaction just as an
        // addition does.
        m_transaction->Start();
        cdsCrossings.Delete();
        cdsCrossings.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmCrossingOptions::ConfirmClick()
{
    // The method is public and can be called without the action, so the disabled state set for a
    // missing step is checked here again.
    if (!acConfirm->isEnabled())
        return;
    grdCrossings->setFocus();
    try {
        // The panel's values live in the editor's dataset and the crossings in this dialog's, so
        // both have to be applied before the commit.
        applyPending(m_editor->cdsSteps);
        applyPending(cdsCrossings);
        m_transaction->Commit();
    } catch (const std::exception &) {
        // Refused changes were told or dropped on the way.
    }
    QDialog::accept();
}

void TfrmCrossingOptions::CancelClick()
{
    // Only the row being edited is cancelled; the editor's dataset stays open on its steps.
    ClientDataSet &steps = m_editor->cdsSteps;
    if (steps.Active() && steps.State() != DataSetState::Browse)
        steps.Cancel();
    m_transaction->Rollback();
    if (cdsCrossings.Active()) {
        discard(cdsCrossings);
        try {
            // Reads the crossings again after the rollback, so that the dataset matches the
            // database. A failure is ignored, since the dialog is closing anyway.
            openCrossings();
        } catch (const std::exception &) {
        }
    }
    QDialog::reject();
}
