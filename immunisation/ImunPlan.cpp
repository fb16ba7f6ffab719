/*
 * Shows the vaccination plans beside the entries of the plan under the cursor, and runs the
 * commands that change them. A scroll in itCDS rereads Icds for the current IDPL and then sets the
 * commands from the plan's COMF mark and the state of the planning panel. The changing commands go
 * through plan_list or a dialog and reread the lists afterwards, so the grids follow the database
 * and not the edit. The panel's fields are gathered into a PlanPopulation, whose select drives the
 * plan builder through schemes, patients, first setup, entries and saving. That run lets window
 * events through, so m_running guards it against a second start and against closing.
 */
#include "immunisation/ImunPlan.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "immunisation/ImunCodeFields.h"
#include "immunisation/ImunNewPlan.h"
#include "immunisation/ImunPlanClass.h"
#include "immunisation/ImunPlanDetail.h"
#include "immunisation/ImunPlanRoutines.h"
#include "immunisation/ImunShemSelect.h"
#include "immunisation/ImunSystem.h"
#include "immunisation/RegisterImmunisation.h"
#include "immunisation/TfrmInputForm.h"
#include "platform/db/Errors.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/GridPrinter.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/RowColours.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::FieldType;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

namespace {

const QColor kConfirmed(255, 195, 195);
const QColor kOpen(216, 255, 195);

// Confirmed plans and their entries pink, the others light green; a
// selected row keeps its colour a little darker, in black.
kit::RowLook planRow(const ClientDataSet &rows, int row)
{
    kit::RowLook look;
    const auto *comf = rows.FindField(QStringLiteral("COMF"));
    // A query without COMF, or a row outside 0 to RecordCount() - 1, keeps the default look.
    if (!comf || row < 0 || row >= rows.RecordCount())
        return look;
    // Only the value 1 gives the pink; a null reads as 0 and is coloured as open.
    const QColor bg = rows.ValueAt(row, comf->Index()).toInt() == 1 ? kConfirmed : kOpen;
    look.background = bg;
    // Only blue is lowered, 195 to 163, so the pink becomes (255, 195, 163) and the green (216,
    // 255, 163). A base colour needs a blue of at least 32, since a negative component makes the
    // QColor invalid.
    look.highlight = QColor(bg.red(), bg.green(), bg.blue() - 32);
    look.highlightedText = Qt::black;
    return look;
}

QLabel *named(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TfrmPlan::TfrmPlan(QWidget *owner) : kit::Window(owner)
{
    // Checked before anything is bound, because the connection below is a reference taken through
    // this pointer.
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmPlan"));
    setWindowTitle(QStringLiteral("Планирование"));
    platform::db::Connection &db = Datamod->SQLConnection1;

    itCDS.setObjectName(QStringLiteral("itCDS"));
    itCDS.SetConnection(&db);
    itCDS.SetCommandText(QStringLiteral("select * from IMUN_PLAN"));
    // Both datasets serve display only; changes are written by plan_list and the dialogs and come
    // back by rereading.
    itCDS.ReadOnly = true;
    Icds.setObjectName(QStringLiteral("Icds"));
    Icds.SetConnection(&db);
    Icds.SetCommandText(QStringLiteral(
        "select * from IMUN_PLAN_TBL where idpl = :idpl Order by last_name,first_name,middle_name,twig"));
    Icds.ReadOnly = true;
    Icds.AddCalculatedField(QStringLiteral("FIO"), FieldType::String, 60);
    // Surname and two initials: Иванов, Пётр, Сергеевич gives "Иванов П.С.". The dots are fixed,
    // so an empty patronymic leaves "Иванов П..".
    Icds.OnCalcFields = [](ClientDataSet &ds) {
        const auto first = [&ds](const char *field) {
            return ds.FieldByName(QString::fromLatin1(field)).AsString().left(1);
        };
        ds.FieldByName(QStringLiteral("FIO"))
            .SetAsString(ds.FieldByName(QStringLiteral("LAST_NAME")).AsString() + QStringLiteral(" ")
                         + first("FIRST_NAME") + QStringLiteral(".") + first("MIDDLE_NAME") + QStringLiteral("."));
    };

    // Commands.
    const auto action = [this](const char *name, const QString &hint, const char *keys, std::function<void()> run) {
        QAction *a = ui::addWindowAction(this, name, hint, QKeySequence(QString::fromLatin1(keys)));
        connect(a, &QAction::triggered, this, std::move(run));
        // Membership in m_actions is what lets UpdateActions suspend a command while the panel is
        // open; an action made outside this helper would stay live.
        m_actions << a;
        return a;
    };
    ShowPlanPanel = action("ShowPlanPanel", QStringLiteral("Показать панель планирования"), "Ctrl+N",
                           [this] { ShowPlanningPanel(true); });
    CommitPlan = action("CommitPlan", QStringLiteral("Подтвердить план"), "Ctrl+Alt+C", [this] { CommitPlanExecute(); });
    AddPlan = action("AddPlan", QStringLiteral("Добавить план"), "Shift+Ins", [this] { AddPlanExecute(); });
    DelPlan = action("DelPlan", QStringLiteral("Удалить план"), "Shift+Del", [this] { DelPlanExecute(); });
    Add = action("Add", QStringLiteral("Добавить"), "Ctrl+Ins", [this] { AddExecute(); });
    Del = action("Del", QStringLiteral("Удалить"), "Ctrl+Del", [this] { DelExecute(); });
    ShowPat = action("ShowPat", QStringLiteral("Показать карту"), "Ctrl+H", [this] { ShowPatExecute(); });
    PrintPlan = action("PrintPlan", QStringLiteral("Печать"), "Ctrl+P", [this] { PrintPlanExecute(); });
    PrintPlan->setToolTip(QString());
    ShowHist = action("ShowHist", QStringLiteral("Показать описание"), "Ctrl+O", [this] { ShowHistExecute(); });
    ShowHist->setText(QStringLiteral("Описание"));
    ShowPlanPanel->setIconText(QStringLiteral("Планирование"));

    auto *topBar = new QToolBar(this);
    topBar->setObjectName(QStringLiteral("tbTop"));
    topBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    topBar->addActions({ShowPlanPanel, CommitPlan, AddPlan, DelPlan});
    auto *entryBar = new QToolBar(this);
    entryBar->setObjectName(QStringLiteral("tbEntries"));
    entryBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    entryBar->addActions({Add, Del, ShowPat, PrintPlan, ShowHist});
    // Must follow addActions, since the toolbar creates the buttons there and widgetForAction
    // gives null for an action it does not hold.
    tbAdd = qobject_cast<QToolButton *>(entryBar->widgetForAction(Add));
    tbDel = qobject_cast<QToolButton *>(entryBar->widgetForAction(Del));
    // The buttons alone follow the plan's confirmation; the shortcuts stay.
    tbAdd->setDefaultAction(nullptr);
    tbDel->setDefaultAction(nullptr);
    tbAdd->setObjectName(QStringLiteral("tbAdd"));
    tbDel->setObjectName(QStringLiteral("tbDel"));
    tbAdd->setText(QStringLiteral("Добавить"));
    tbDel->setText(QStringLiteral("Удалить"));
    // With the default action removed, a click reaches the command only through this connection.
    // Going through trigger() keeps the action's own state in force: with the panel open the
    // action is disabled and the click does nothing, though the button may still look enabled.
    connect(tbAdd, &QToolButton::clicked, this, [this] { Add->trigger(); });
    connect(tbDel, &QToolButton::clicked, this, [this] { Del->trigger(); });
    txtCount = named(this, "txtCount");
    entryBar->addSeparator();
    entryBar->addWidget(txtCount);

    // Grids.
    dbgAllPlan = new ui::DataGrid(this);
    dbgAllPlan->setObjectName(QStringLiteral("dbgAllPlan"));
    dbgAllPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgAllPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgAllPlan->setItemDelegate(new kit::RowColours(dbgAllPlan, planRow));
    connect(dbgAllPlan, &QAbstractItemView::doubleClicked, this, [this] { RenamePlan(); });
    dbgPlan = new ui::DataGrid(this);
    dbgPlan->setObjectName(QStringLiteral("dbgPlan"));
    dbgPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPlan->setItemDelegate(new kit::RowColours(dbgPlan, planRow));
    QFont bold = dbgPlan->horizontalHeader()->font();
    bold.setBold(true);
    dbgPlan->horizontalHeader()->setFont(bold);
    // The grid's menu is made of the same action objects as the toolbar, so UpdateActions governs
    // both at once.
    dbgPlan->setContextMenuPolicy(Qt::ActionsContextMenu);
    dbgPlan->addActions({ShowPat, ShowHist});
    connect(dbgPlan, &QAbstractItemView::doubleClicked, this, [this] { ShowPat->trigger(); });

    // The panel has to exist before the plans are opened: the scroll handler ends in
    // UpdateActions, which asks pnlPlanBot whether it is hidden.
    buildPanel();

    auto *entries = new QWidget(this);
    auto *entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(0, 0, 0, 0);
    entriesLayout->addWidget(entryBar);
    entriesLayout->addWidget(dbgPlan);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(dbgAllPlan);
    split->addWidget(entries);
    split->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(topBar);
    layout->addWidget(split, 1);
    layout->addWidget(pnlPlanBot);
    resize(980, 640);

    itCDS.AfterScroll = [this](ClientDataSet &) { itCDSAfterScroll(); };
    try {
        // 0 is also what CurrentPlan() gives when there is no plan, so the entries start out as
        // they would for an empty plan list.
        Icds.Params().ParamByName(QStringLiteral("idpl")).SetAsInteger(0);
        Icds.Open();
        itCDS.Open();
        itCDS.Last();
    } catch (const std::exception &) {
        // A failed opening is reported and construction goes on; the window then stands with
        // whatever could be read.
        platform::ui::error(QStringLiteral("Произошла ошибка"));
    }
    dbgAllPlan->setDataSet(&itCDS);
    dbgAllPlan->gridModel()->setColumns({{QStringLiteral("IDPL"), QStringLiteral("№"), 41},
                                         {QStringLiteral("PLAN_NAME"), QStringLiteral("Описание")}});
    dbgPlan->setDataSet(&Icds);
    dbgPlan->gridModel()->setColumns({GridColumn("FIO", "Ф.И.О."), GridColumn("BIRTHDAY", "Дата рождения"),
                                      GridColumn("NAME_IMUN", "Комплекс"), GridColumn("NAME_VID", "Вид"),
                                      GridColumn("DATE_START", "Дата прививки"),
                                      GridColumn("DATE_END", "Длительность")});
    // Called outright as well, so that the entries, their count and the commands are set even when
    // the opening failed or there was no plan to scroll to.
    itCDSAfterScroll();
}

TfrmPlan::~TfrmPlan() = default;

// Creates the fields first, then the connections between them, then the layouts, since the
// connections and layouts use widgets made earlier, those of codes among them. The constructor
// places the finished panel at the bottom of the window.
void TfrmPlan::buildPanel()
{
    pnlPlanBot = new QWidget(this);
    pnlPlanBot->setObjectName(QStringLiteral("pnlPlanBot"));
    QWidget *p = pnlPlanBot;
    dtStart = kit::dateBox(p, "dtStart");
    dtEnd = kit::dateBox(p, "dtEnd");
    dtpStartB = kit::dateBox(p, "dtpStartB");
    dtpEndB = kit::dateBox(p, "dtpEndB");
    txtGrR = new QLineEdit(p);
    txtGrR->setObjectName(QStringLiteral("txtGrR"));
    lblGrR = named(p, "lblGrR");
    codes = new PopulationCodeFields(p, true);
    laVUZ = named(p, "laVUZ", QStringLiteral("Место учебы"));
    laFakult = named(p, "laFakult", QStringLiteral("Факультет"));
    lbDistr = named(p, "lbDistr", QStringLiteral("Участок"));
    txtSubGroup = new QLineEdit(p);
    txtSubGroup->setObjectName(QStringLiteral("txtSubGroup"));
    lblSubGroup = named(p, "lblSubGroup");
    chPersona = new QCheckBox(QStringLiteral("Персонально"), p);
    chPersona->setObjectName(QStringLiteral("chPersona"));
    cmdStartPlan = new QPushButton(QStringLiteral("Планирование"), p);
    cmdStartPlan->setObjectName(QStringLiteral("cmdStartPlan"));
    cmdStartPlan->setToolTip(QStringLiteral("Начать планирование"));
    cmdStartPlan->setAutoDefault(false);
    cmbCancel = new QPushButton(QStringLiteral("Закрыть"), p);
    cmbCancel->setObjectName(QStringLiteral("cmbCancel"));
    cmbCancel->setAutoDefault(false);
    lblInfo = named(p, "lblInfo");
    prbPlan = new QProgressBar(p);
    prbPlan->setObjectName(QStringLiteral("prbPlan"));
    prbPlan->setValue(0);
    connect(cmdStartPlan, &QPushButton::clicked, this, [this] { cmdStartPlanClick(); });
    connect(cmbCancel, &QPushButton::clicked, this, [this] { ShowPlanningPanel(false); });

    // The labels say what the description will: the risk group's name, the
    // group as typed.
    connect(txtGrR, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A code without a name in the book empties the label. The name of a code typed earlier
        // would otherwise stay and be passed on by Population() as riskGroupCaption.
        lblGrR->setText(PopulationCodeFields::BookName("cdsGroupsRisk", "F_KOD", "F_NAME", text).value_or(QString()));
    });
    connect(txtSubGroup, &QLineEdit::textChanged, lblSubGroup, &QLabel::setText);

    // The callbacks look up the widget or caption when codes asks for it. They bridge the gap
    // between the two chains below: the first ends at the work place, the second begins at the
    // faculty box that AfterVuz returns, and the place of study itself is in neither.
    codes->AfterWork = [this] { return cmbCancel; };
    codes->AfterVuz = [this] { return codes->edDBFakult; };
    codes->DistrictCaption = [this] { return lbDistr->text(); };
    auto *order = new kit::EnterOrder(this);
    order->chain({dtStart, dtEnd, dtpStartB, dtpEndB, txtGrR, codes->edDBWork});
    order->chain({codes->edDBFakult, txtSubGroup, codes->edDBDistrict, chPersona});

    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("C"), p));
    period->addWidget(dtStart);
    period->addWidget(new QLabel(QStringLiteral("По"), p));
    period->addWidget(dtEnd);
    period->addStretch();

    auto *patient = new QGroupBox(QStringLiteral("Пациент"), p);
    auto *pg = new QGridLayout(patient);
    pg->addWidget(new QLabel(QStringLiteral("Дата рождения"), patient), 0, 0, 1, 4);
    pg->addWidget(new QLabel(QStringLiteral("С"), patient), 1, 0);
    pg->addWidget(dtpStartB, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("по"), patient), 1, 2);
    pg->addWidget(dtpEndB, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Группа риска"), patient), 2, 0, 1, 4);
    pg->addWidget(txtGrR, 3, 0, 1, 2);
    pg->addWidget(lblGrR, 3, 2, 1, 2);

    auto *place = new QGroupBox(p);
    auto *wg = new QGridLayout(place);
    // Widgets created on the panel, such as txtSubGroup, become children of the group box by
    // joining its layout.
    const auto line = [wg](int r, QWidget *caption, QWidget *box, QWidget *name) {
        wg->addWidget(caption, r, 0);
        wg->addWidget(box, r, 1);
        wg->addWidget(name, r, 2);
    };
    line(0, new QLabel(QStringLiteral("Место работы"), place), codes->edDBWork, codes->laWPlace);
    line(1, laVUZ, codes->edVUZt, codes->lbVUZ);
    line(2, laFakult, codes->edDBFakult, codes->lbFakult);
    line(3, new QLabel(QStringLiteral("Группа"), place), txtSubGroup, lblSubGroup);
    line(4, lbDistr, codes->edDBDistrict, codes->laDistrict);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chPersona);
    buttons->addStretch();
    buttons->addWidget(cmdStartPlan);
    buttons->addWidget(cmbCancel);
    auto *groups = new QHBoxLayout;
    groups->addWidget(patient);
    groups->addWidget(place, 1);
    auto *layout = new QVBoxLayout(p);
    layout->addLayout(period);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->addWidget(lblInfo);
    layout->addWidget(prbPlan);
    // Hidden explicitly, because PanelShown() reads that very flag.
    pnlPlanBot->setVisible(false);
}

void TfrmPlan::Showing()
{
    // The card's words for place of study and faculty.
    const CurrentPatient::CardTitles titles = currentPatient().Titles();
    // An empty title keeps the caption given in buildPanel.
    if (!titles.studyPlace.isEmpty())
        laVUZ->setText(titles.studyPlace);
    // Population() hands this label's text on as facultyCaption, so the word set here travels with
    // the selection too.
    if (!titles.faculty.isEmpty())
        laFakult->setText(titles.faculty);
}

bool TfrmPlan::CloseQuery()
{
    // False from the moment cmdStartPlanClick sets the flag until its scope guard clears it, which
    // happens after a failed run as well.
    return !m_running;
}

void TfrmPlan::Closed()
{
    Icds.Close();
    itCDS.Close();
}

bool TfrmPlan::PanelShown() const
{
    // isHidden() tells only whether the panel itself was hidden. isVisible() would also be false
    // while the window is not on screen yet, and the commands would then be enabled with the panel
    // open.
    return !pnlPlanBot->isHidden();
}

int TfrmPlan::CurrentPlan() const
{
    // 0 stands for "no plan", whether the list is closed or empty; callers test for a value above
    // 0 before they act on it.
    return itCDS.Active() && !itCDS.IsEmpty() ? itCDS.FieldByName(QStringLiteral("IDPL")).AsInteger() : 0;
}

bool TfrmPlan::CurrentPlanConfirmed() const
{
    // Also false when there is no plan at all, so "not confirmed" does not prove that a plan
    // exists; a caller that needs one asks CurrentPlan() too.
    return itCDS.Active() && !itCDS.IsEmpty() && itCDS.FieldByName(QStringLiteral("COMF")).AsInteger() != 0;
}

void TfrmPlan::UpdateActions()
{
    const bool open = !CurrentPlanConfirmed();
    const bool suspended = PanelShown();
    for (QAction *a : m_actions)
        a->setEnabled(!suspended);
    // Has to come after the loop, which has just set this action by the panel alone. With the
    // panel closed, a plan with COMF 0 leaves it enabled, while COMF 1 or an empty list switches
    // it off again.
    CommitPlan->setEnabled(!suspended && open && CurrentPlan() > 0);
    tbAdd->setEnabled(open);
    tbDel->setEnabled(open);
}

void TfrmPlan::itCDSAfterScroll()
{
    // An error is shown here and not passed on, because this runs as the dataset's scroll handler
    // and at the end of the constructor. The commands are updated either way.
    try {
        refreshEntries();
    } catch (const std::exception &e) {
        kit::showError(QString(), e);
    }
    UpdateActions();
}

void TfrmPlan::refreshEntries()
{
    // The query takes a new idpl only when opened again, hence close, set, open. Errors leave this
    // method: itCDSAfterScroll shows them, CommitPlanExecute relies on a second reading.
    Icds.Close();
    Icds.Params().ParamByName(QStringLiteral("idpl")).SetAsInteger(CurrentPlan());
    Icds.Open();
    txtCount->setText(QString::number(Icds.RecordCount()));
}

void TfrmPlan::refreshPlans(bool toLast)
{
    // Taken before the refresh, which may move the cursor; the number is the only thing that finds
    // the plan again.
    const int current = CurrentPlan();
    try {
        itCDS.Refresh();
        // After adding or building a plan the caller asks for the last row and no search is made.
        // Otherwise the cursor returns to the same plan, or goes to the last one if that plan has
        // gone: with 12 deleted, the search for 12 fails and the last row is taken.
        if (toLast || !itCDS.Locate(QStringLiteral("IDPL"), current))
            itCDS.Last();
    } catch (const std::exception &e) {
        kit::showError(QString(), e);
    }
    // Needed even when the cursor is back on the same plan, since its entries or its COMF may have
    // changed meanwhile.
    itCDSAfterScroll();
}

void TfrmPlan::ShowPlanningPanel(bool show)
{
    pnlPlanBot->setVisible(show);
    // Renaming hangs on a double click in this grid and is no member of m_actions, so it is held
    // back by disabling the grid. The builder's run also keeps the plan list still this way.
    dbgAllPlan->setEnabled(!show);
    if (show) {
        // The period is proposed anew at each opening, while the other fields keep what was typed.
        // addMonths stays within the target month, so 31 January leads to the last day of
        // February.
        dtStart->setDate(QDate::currentDate());
        dtEnd->setDate(QDate::currentDate().addMonths(1));
    }
    // After setVisible, because the commands are set from the panel's new state.
    UpdateActions();
}

PlanPopulation TfrmPlan::Population() const
{
    // Codes come from the edit boxes and names from the labels beside them, so the names are those
    // on screen at this moment.
    PlanPopulation p;
    p.workPlace = codes->edDBWork->text();
    p.workPlaceName = codes->laWPlace->text();
    p.vuz = codes->edVUZt->text();
    p.vuzName = codes->lbVUZ->text();
    p.faculty = codes->edDBFakult->text();
    p.facultyCaption = laFakult->text();
    p.facultyName = codes->lbFakult->text();
    p.group = txtSubGroup->text();
    p.groupCaption = lblSubGroup->text();
    p.district = codes->edDBDistrict->text();
    p.districtName = codes->laDistrict->text();
    p.riskGroup = txtGrR->text();
    p.riskGroupCaption = lblGrR->text();
    // The birth range counts only with both ends given; a single date is ignored and birthFrom and
    // birthTo keep their defaults.
    if (!dtpStartB->isNull() && !dtpEndB->isNull()) {
        p.birthFrom = dtpStartB->date();
        p.birthTo = dtpEndB->date();
    }
    p.personal = chPersona->isChecked();
    // Filled in whether or not "Персонально" is ticked, so a patientId alone does not mean a plan
    // for one patient; personal tells that.
    p.patientId = currentPatient().Key();
    return p;
}

void TfrmPlan::cmdStartPlanClick()
{
    // The builder lets events through once per patient: no second run may
    // start inside the first, nor the window close under it.
    if (m_running)
        return;
    // Tested before m_running is set, so this way out has nothing to undo.
    if (dtStart->isNull() || dtEnd->isNull()) {
        platform::ui::information(QStringLiteral("Необходимо указать период планирования!"));
        dtStart->setFocus();
        return;
    }
    m_running = true;
    cmdStartPlan->setEnabled(false);
    cmbCancel->setEnabled(false);
    // Runs on each way out below, exceptions included. It is declared outside the try block on
    // purpose of order: the builder inside is destroyed first, and its destructor reports progress
    // once more, which lets events through. m_running is still set at that moment, so neither a
    // second start nor a close can slip in.
    const auto done = qScopeGuard([this] {
        m_running = false;
        cmdStartPlan->setEnabled(true);
        cmbCancel->setEnabled(true);
        refreshPlans(true);
    });
    try {
        TMyPlanClass builder;
        builder.SetConnection(Datamod->SQLConnection1);
        builder.progress = [this](int position, int maximum) {
            // The builder's destructor reports 0 of 0. A maximum of 0 would turn the bar into a
            // busy indicator, so the old maximum stays and only the value returns to 0.
            if (maximum > 0)
                prbPlan->setMaximum(maximum);
            prbPlan->setValue(position);
            // Repaints the bar and the label during the run, but delivers clicks and close
            // requests too; m_running and the two disabled buttons are there for these.
            QApplication::processEvents();
        };
        // Both dates must be set before LoadPatients, which turns them into each patient's ages at
        // the start and end of the period and binds the first one to the select.
        builder.DateStart = dtStart->date();
        builder.DateEnd = dtEnd->date();
        builder.InitSchemes();
        lblInfo->setText(QStringLiteral("Загрузка таблицы пациентов."));
        // The description made here becomes the stored contents of the plan; the select must yield
        // the columns LoadPatients looks for.
        const PatientSelect select = BuildPatientFilter(Population());
        builder.LoadPatients(select.sql, select.description, select.params);
        lblInfo->setText(QStringLiteral("Настройка начальной схемы прививок."));
        // Needs both the schemes and the patients in memory: it continues each patient's history
        // with the scheme steps still to come.
        builder.SetUpInitialSchemes();
        lblInfo->setText(QStringLiteral("Определение дат и создание списка новых прививок."));
        const auto plan = builder.BuildPlanEntries();
        lblInfo->setText(QStringLiteral("Сохранение данных."));
        // The first write of the run. A failure in any earlier stage therefore leaves the plan
        // list as it was.
        builder.SavePlan(plan);
    } catch (const std::exception &e) {
        // Shown while the guard is still pending: the buttons come back and the list is reread
        // only after the message is closed.
        platform::ui::error(kit::messageText(e));
    }
}

void TfrmPlan::AddPlanExecute()
{
    TfrmCreatPlan dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        plan_list::Add(Datamod->SQLConnection1, dialog.dtStart->date(), dialog.dtEnd->date());
    } catch (const std::exception &e) {
        kit::showError(QString(), e);
    }
    // Reached after a failed addition too, so the list shows what was really stored.
    refreshPlans(true);
}

void TfrmPlan::DelPlanExecute()
{
    if (CurrentPlan() <= 0)
        return;
    if (CurrentPlanConfirmed()) {
        platform::ui::information(QStringLiteral("Невозможно удалить план."));
        return;
    }
    try {
        // The name on screen goes along with the number. A refusal comes back as false and gets
        // the same words as a confirmed plan, while an exception shows its own text.
        if (!plan_list::Delete(Datamod->SQLConnection1, CurrentPlan(), itCDS.FieldByName(QStringLiteral("PLAN_NAME")).Value()))
            platform::ui::information(QStringLiteral("Невозможно удалить план."));
    } catch (const std::exception &e) {
        kit::showError(QString(), e);
    }
    refreshPlans(false);
}

void TfrmPlan::RenamePlan()
{
    if (CurrentPlan() <= 0)
        return;
    // Kept apart from the cursor, because a refresh inside the loop may leave another plan
    // current.
    const int plan = CurrentPlan();
    QString name = InputText(QStringLiteral("Описание плана"),
                             itCDS.FieldByName(QStringLiteral("PLAN_NAME")).AsString(), this);
    // An empty text, at the first asking or a later one, ends the renaming without storing
    // anything.
    while (!name.isEmpty()) {
        try {
            // OldValue is the name as last read from the database. After a conflict the list is
            // refreshed, so the next attempt passes the newly read name.
            plan_list::Rename(Datamod->SQLConnection1, plan, name,
                              itCDS.FieldByName(QStringLiteral("PLAN_NAME")).OldValue());
            break;
        } catch (const platform::db::Error &e) {
            kit::showError(QString(), e);
            // Only a conflict with another change is worth asking again; other database errors end
            // the attempt.
            if (e.kind() != platform::db::ErrorKind::UpdateConflict)
                break;
        } catch (const std::exception &e) {
            kit::showError(QString(), e);
            break;
        }
        // Refused: the list shows the stored name, and the box again what
        // was typed, to be stored over it or left.
        refreshPlans(false);
        // The plan is gone and the refresh went to the last one. Had 12 been renamed and the
        // cursor now stood on 15, going on would pair plan 12 with the stored name of 15.
        if (CurrentPlan() != plan)
            return;
        name = InputText(QStringLiteral("Описание плана"), name, this);
    }
    refreshPlans(false);
}

void TfrmPlan::CommitPlanExecute()
{
    // The action's state is asked as well as the number, since the method is public and can be
    // called without the action. UpdateActions has switched it off for a confirmed plan and while
    // the panel is open.
    if (CurrentPlan() <= 0 || !CommitPlan->isEnabled())
        return;
    try {
        plan_list::Commit(Datamod->SQLConnection1, CurrentPlan());
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при подтверждении плана"), e);
        // The list is reread after a failure too, so COMF and the colours show the stored state of
        // the plan.
        refreshPlans(false);
        return;
    }
    try {
        refreshEntries();
    } catch (const std::exception &) {
        // The plan list's refresh below reads them again.
    }
    // The plan's mark is read afresh, so that the colours and the commands
    // follow the confirmation.
    refreshPlans(false);
}

void TfrmPlan::AddExecute()
{
    // Fixed before the dialog opens; the entries chosen there go to this plan.
    const int plan = CurrentPlan();
    if (plan <= 0)
        return;
    // Held by pointer so that an error while building the dialog can be caught apart from one
    // while adding entries; the two get different messages.
    std::unique_ptr<TfrmShemaSelect> dialog;
    try {
        dialog = std::make_unique<TfrmShemaSelect>(this);
    } catch (const std::exception &e) {
        kit::showError(QString(), e);
        return;
    }
    if (dialog->exec() == QDialog::Accepted) {
        try {
            dialog->AddEntries(plan);
        } catch (const std::exception &e) {
            kit::showError(QStringLiteral("Ошибка при добавлении прививок в план"), e);
        }
    }
    dialog.reset();
    // Reread after a cancelled dialog or a failed addition as well, as some entries may have
    // changed in either case.
    itCDSAfterScroll();
}

void TfrmPlan::DelExecute()
{
    if (!Icds.Active() || Icds.IsEmpty())
        return;
    // Judged by the entry's own COMF, as the shortcut gets here without regard to the toolbar
    // button's state.
    if (Icds.FieldByName(QStringLiteral("COMF")).AsInteger() != 0) {
        platform::ui::information(QStringLiteral("Невозможно удалить прививку."));
        return;
    }
    try {
        // The dates on screen accompany the entry's number; false means that the entry was not
        // deleted.
        if (!plan_list::DeleteEntry(Datamod->SQLConnection1, Icds.FieldByName(QStringLiteral("IDPLP")).AsInteger(),
                                    Icds.FieldByName(QStringLiteral("DATE_START")).Value(),
                                    Icds.FieldByName(QStringLiteral("DATE_END")).Value()))
            platform::ui::information(QStringLiteral("Невозможно удалить прививку."));
    } catch (const std::exception &) {
        // Passed over: the list shows what the database holds.
    }
    // Rereading the entries loses the place, so the row number is noted first. After deleting row
    // 3 of 5 the cursor stands on the new row 3, the entry that followed; after deleting row 5 of
    // 5, min(5, 4) puts it on row 4.
    const int row = Icds.RecNo();
    itCDSAfterScroll();
    if (row > 0 && !Icds.IsEmpty())
        Icds.SetRecNo(std::min(row, Icds.RecordCount()));
}

void TfrmPlan::ShowPatExecute()
{
    if (!Icds.Active() || Icds.IsEmpty())
        return;
    ShowVaccinationCardBeside(this, Icds.FieldByName(QStringLiteral("IDP")).AsInteger());
}

void TfrmPlan::ShowHistExecute()
{
    if (!Icds.Active() || Icds.IsEmpty())
        return;
    TfrmPlanDetail detail(this);
    try {
        // The entry is loaded before the window is run, so a failed reading gives a message and no
        // empty window.
        detail.ShowEntry(Icds.FieldByName(QStringLiteral("IDPLP")).AsInteger(), Datamod->SQLConnection1);
    } catch (const std::exception &e) {
        kit::showError(QString(), e);
        return;
    }
    detail.exec();
}

std::unique_ptr<ui::GridPrinter> TfrmPlan::PlanPrinter() const
{
    // The printed rows come from the entries grid, the period in the title from the plan row.
    // Without a plan the title is the bare word, and no date field is touched.
    auto printer = std::make_unique<ui::GridPrinter>(dbgPlan);
    const auto date = [this](const char *field) {
        return itCDS.FieldByName(QString::fromLatin1(field)).AsDate().toString(QStringLiteral("dd.MM.yyyy"));
    };
    // The title is set afresh each time: one line, never added to.
    printer->settings.title = CurrentPlan() > 0
                                  ? QStringLiteral("План ") + date("DT_START") + QStringLiteral(" - ") + date("DT_END")
                                  : QStringLiteral("План ");
    printer->settings.orientation = QPageLayout::Landscape;
    // Left, top, right, bottom: 1 mm at the sides, 2 mm above and below.
    printer->settings.marginsMm = QMarginsF(1, 2, 1, 2);
    return printer;
}

void TfrmPlan::PrintPlanExecute()
{
    // The temporary printer lives until the end of this statement, so until Preview returns.
    PlanPrinter()->Preview(this);
}
