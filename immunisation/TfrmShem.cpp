/*
 * Maintains the ordered steps of vaccination complexes. The left list chooses a complex, the
 * middle list shows its rows of IMUN_SHEM_ITEMS by position, and a side panel adds or edits one
 * step. While the panel is open the lists and commands are disabled, because saving reads the
 * current complex and step from the list cursors. Adding, changing and moving a step go through
 * ImunShemRoutines and end with the list read again, while a deletion is applied by the data set
 * itself. Further commands open dialogs for the current step or complex, and a menu opens the
 * reference books.
 */
#include "immunisation/TfrmShem.h"

#include "core/TDatamod.h"
#include "immunisation/ImageColumn.h"
#include "immunisation/ImunBoxes.h"
#include "immunisation/ImunShemDialogs.h"
#include "immunisation/ImunShemRoutines.h"
#include "immunisation/ImunSystem.h"
#include "immunisation/TImun_data.h"
#include "immunisation/TfrmEasyGuide.h"
#include "immunisation/TfrmInfection.h"
#include "immunisation/TfrmPeriodSetting.h"
#include "platform/db/Errors.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/RowColours.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::FieldType;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

// The destructor clears this pointer when it names the window being destroyed, so that it does not
// outlive its object.
TfrmShem *frmShem = nullptr;

namespace {

const QColor kEndColour(255, 195, 195);

// Steps with a completion mark on their own background.
kit::RowLook stepRow(const ClientDataSet &steps, int row)
{
    kit::RowLook look;
    // StepColour answers an ordinary row with an invalid colour; the look then keeps its default
    // background instead of being painted over.
    if (const QColor c = TfrmShem::StepColour(steps, row); c.isValid())
        look.background = c;
    return look;
}

// Five characters at most, so a whole number typed here cannot exceed 99999. Whether the text is a
// number at all is checked when the step is saved.
NumberBox *dayBox(QWidget *parent, const char *name)
{
    auto *box = new NumberBox(QLatin1Char('.'), true, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(5);
    return box;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A whole number for the loop count, or the general conversion error.
int wholeNumber(const QString &text)
{
    // Blanks around the number are accepted, so " 30 " gives 30, while an empty text, "1.5" or a
    // number too large for an int throws. The message quotes the text as it was typed.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid integer value").arg(text));
    return n;
}

} // namespace

TfrmShem::TfrmShem(QWidget *owner) : platform::ui::kit::Window(owner)
{
    // The data sets below are bound to the module's connection, so the window cannot be built
    // without it.
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmShem"));
    setWindowTitle(QStringLiteral("Схема прививок"));
    platform::db::Connection &db = Datamod->SQLConnection1;

    cdsComplex.setObjectName(QStringLiteral("cdsComplex"));
    cdsComplex.SetConnection(&db);
    cdsComplex.SetCommandText(QStringLiteral("select IDI,NAME_IMUN from IMUN order by NAME_IMUN"));
    cdsComplex.ReadOnly = true;
    cdsSteps.setObjectName(QStringLiteral("cdsSteps"));
    cdsSteps.SetConnection(&db);
    cdsSteps.SetCommandText(QStringLiteral("SELECT* FROM IMUN_SHEM_ITEMS where IDI = :IDI order by IMUN_POSITION"));
    cdsSteps.UpdateTableName = QStringLiteral("IMUN_SHEM_ITEMS");
    cdsSteps.KeyFields = QStringLiteral("IDS");
    // MARK is not a column of the table: it is worked out for each row by OnCalcFields and exists
    // to choose the icon in the first grid column.
    cdsSteps.AddCalculatedField(QStringLiteral("MARK"), FieldType::Integer);
    cdsSteps.OnCalcFields = [](ClientDataSet &ds) {
        // The loop counts 2 and the transition 1, so the sum tells all four cases apart. END_CMP
        // holds the key of the target step, not a flag: LOOP = 1 with END_CMP = 57 gives 2 + 1 =
        // 3, and a transition alone gives 1.
        const int loop = ds.FieldByName(QStringLiteral("LOOP")).AsInteger() != 0 ? 2 : 0;
        const int end = ds.FieldByName(QStringLiteral("END_CMP")).AsInteger() >= 1 ? 1 : 0;
        ds.FieldByName(QStringLiteral("MARK")).SetValue(loop + end);
    };
    // A refused change or deletion is taken back: the row shows what the
    // database holds.
    cdsSteps.OnReconcileError = [](ClientDataSet &, const platform::db::ReconcileError &,
                                   platform::db::ReconcileAction &action) {
        ShowPlainMessage(QStringLiteral("Невозможно изменить или удалить запись."));
        action = platform::db::ReconcileAction::Cancel;
    };
    cdsTargets.setObjectName(QStringLiteral("cdsTargets"));
    cdsTargets.SetConnection(&db);
    // Steps of the current complex are left out, so a transition can lead only into another
    // complex. The name joins complex and kind because the same kind may occur in several
    // complexes.
    cdsTargets.SetCommandText(QStringLiteral("select IDS, (NAME_IMUN || ' ' || NAME_VID) as NAME from IMUN_SHEM_ITEMS "
                                             "where IDI <> :IDI order by NAME_IMUN, IMUN_POSITION"));
    cdsTargets.ReadOnly = true;

    // Commands.
    QStyle *style = QApplication::style();
    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    acEdit = ui::addWindowAction(this, "acEdit", QStringLiteral("Редактировать запись"), QKeySequence(QStringLiteral("Ctrl+E")));
    acCrossing = ui::addWindowAction(this, "acCrossing", QStringLiteral("Редактирование переходов"),
                                     QKeySequence(QStringLiteral("Ctrl+M")));
    acPeriods = ui::addWindowAction(this, "acPeriods", QStringLiteral("Настройка периодов прививки"),
                                    QKeySequence(QStringLiteral("Ctrl+P")));
    acStops = ui::addWindowAction(this, "acStops", QStringLiteral("Настройка условий остановки комплекса"),
                                  QKeySequence(QStringLiteral("Ctrl+S")));
    acPreps = ui::addWindowAction(this, "acPreps", QStringLiteral("Редактировать список препаратов"),
                                  QKeySequence(QStringLiteral("Ctrl+L")));
    acUp = ui::addWindowAction(this, "acUp", QStringLiteral("Переместить запись вверх"),
                               QKeySequence(QStringLiteral("Ctrl+Alt+U")));
    acDown = ui::addWindowAction(this, "acDown", QStringLiteral("Переместить запись вниз"),
                                 QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    acUp->setIconText(QStringLiteral("Поднять"));
    acDown->setIconText(QStringLiteral("Опустить"));
    acAdd->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    acDelete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    acEdit->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    acUp->setIcon(style->standardIcon(QStyle::SP_ArrowUp));
    acDown->setIcon(style->standardIcon(QStyle::SP_ArrowDown));
    // setBrowsing switches exactly these actions. A command left out of the list would keep its
    // shortcut while the panel is open; Delete, for one, must then edit the text in a box and not
    // reach the step list.
    m_commands = {acAdd, acDelete, acEdit, acCrossing, acPeriods, acStops, acPreps, acUp, acDown};
    connect(acAdd, &QAction::triggered, this, &TfrmShem::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmShem::DeleteClick);
    connect(acEdit, &QAction::triggered, this, &TfrmShem::EditClick);
    connect(acCrossing, &QAction::triggered, this, &TfrmShem::CrossingClick);
    connect(acPeriods, &QAction::triggered, this, &TfrmShem::PeriodsClick);
    connect(acStops, &QAction::triggered, this, &TfrmShem::StopsClick);
    connect(acPreps, &QAction::triggered, this, &TfrmShem::PrepsClick);
    connect(acUp, &QAction::triggered, this, &TfrmShem::UpClick);
    connect(acDown, &QAction::triggered, this, &TfrmShem::DownClick);

    auto *menuBar = new QMenuBar(this);
    mnuBooks = menuBar->addMenu(QStringLiteral("Справочники"));
    mnuBooks->setObjectName(QStringLiteral("mnuBooks"));
    // Adds one menu item and returns it, so that a caller can still change it, as is done below to
    // hide one.
    const auto book = [this](const QString &text, std::function<void()> open) {
        QAction *item = mnuBooks->addAction(text);
        connect(item, &QAction::triggered, this, std::move(open));
        return item;
    };
    book(QStringLiteral("Вакцинальные комплексы"), [this] {
        openBook(1);
        try {
            // The book may have changed the names shown in the left list, so it is read again. A
            // failed refresh is passed over without a message.
            cdsComplex.Refresh();
        } catch (const std::exception &) {
        }
    });
    book(QStringLiteral("Виды"), [this] { openBook(0); });
    book(QStringLiteral("Единицы измерения"), [this] { openBook(6); });
    book(QStringLiteral("Период между прививками"), [this] {
        std::unique_ptr<TfrmPeriodSetting> w;
        try {
            // Only the construction is guarded: it throws when there is no data module or the
            // preparations cannot be read. The pointer is declared outside the block so that exec
            // runs after it.
            w = std::make_unique<TfrmPeriodSetting>(this);
        } catch (const std::exception &e) {
            ui::kit::showError(QString(), e);
            return;
        }
        w->exec();
    });
    book(QStringLiteral("Препараты"), [this] { openBook(2); });
    book(QStringLiteral("Источники вакцины"), [this] { openBook(3); });
    book(QStringLiteral("Результаты"), [this] { openBook(5); })->setVisible(false);
    book(QStringLiteral("Инфекции"), [this] {
        std::unique_ptr<TfrmInfection> w;
        try {
            w = std::make_unique<TfrmInfection>(this);
        } catch (const std::exception &e) {
            ui::kit::showError(QString(), e);
            return;
        }
        w->exec();
    });
    book(QStringLiteral("Диагнозы"), [this] { openBook(7); });
    book(QStringLiteral("Причины отвода"), [this] { openBook(8); });

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbShem"));
    bar->addActions({acAdd, acDelete, acEdit});
    bar->addSeparator();
    bar->addActions({acCrossing, acPeriods, acStops, acPreps});
    bar->addSeparator();
    bar->addActions({acUp, acDown});

    // Grids.
    grdComplex = new ui::DataGrid(this);
    grdComplex->setObjectName(QStringLiteral("grdComplex"));
    // Neither grid is edited in place; a step is changed through the panel, where the values are
    // checked together.
    grdComplex->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSteps = new ui::DataGrid(this);
    grdSteps->setObjectName(QStringLiteral("grdSteps"));
    grdSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSteps->setItemDelegate(new kit::RowColours(grdSteps, stepRow));
    // With this policy Qt builds the context menu from the actions added to the grid itself.
    grdSteps->setContextMenuPolicy(Qt::ActionsContextMenu);
    // These three are separate from the window's commands and not in m_commands. While the panel
    // is open they are held back by the disabled grid and by the check at the start of each
    // handler.
    auto *popEdit = new QAction(QStringLiteral("Редактировать"), grdSteps);
    auto *popCrossing = new QAction(QStringLiteral("Настройка переходов"), grdSteps);
    auto *popPeriods = new QAction(QStringLiteral("Настройка периодов"), grdSteps);
    connect(popEdit, &QAction::triggered, this, &TfrmShem::EditClick);
    connect(popCrossing, &QAction::triggered, this, &TfrmShem::CrossingClick);
    connect(popPeriods, &QAction::triggered, this, &TfrmShem::PeriodsClick);
    grdSteps->addActions({popEdit, popCrossing, popPeriods});
    connect(grdSteps, &QAbstractItemView::doubleClicked, this, [this] { EditClick(); });
    lblComplex = new QLabel(this);
    lblComplex->setObjectName(QStringLiteral("lblComplex"));

    // The step panel.
    pnlStep = new QGroupBox(this);
    pnlStep->setObjectName(QStringLiteral("pnlStep"));
    cbVid = new QComboBox(pnlStep);
    cbVid->setObjectName(QStringLiteral("cbVid"));
    edMinAge = dayBox(pnlStep, "edMinAge");
    edMaxAge = dayBox(pnlStep, "edMaxAge");
    chPlan = check(pnlStep, "chPlan", QStringLiteral("Планировать"));
    chPlan->setVisible(false);
    chEndCmp = check(pnlStep, "chEndCmp", QStringLiteral("Переход"));
    cbEndTarget = new QComboBox(pnlStep);
    cbEndTarget->setObjectName(QStringLiteral("cbEndTarget"));
    edEndDays = dayBox(pnlStep, "edEndDays");
    edEndDays->setToolTip(QStringLiteral("Период перехода"));
    chLoop = check(pnlStep, "chLoop", QStringLiteral("Цикл"));
    edLoopLength = dayBox(pnlStep, "edLoopLength");
    edMaxLoop = dayBox(pnlStep, "edMaxLoop");
    chRelated = check(pnlStep, "chRelated", QStringLiteral("Сцепить со следующей"));
    chIsEnd = check(pnlStep, "chIsEnd", QStringLiteral("Признак завершения"));
    chDropNil = check(pnlStep, "chDropNil", QStringLiteral("Отбрасывать пустой результат"));
    chDropNil->setToolTip(QStringLiteral("При планировании данная прививка не будет учитываться, если нет результата."));
    btnSave = new QPushButton(QStringLiteral("Сохранить"), pnlStep);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), pnlStep);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSave, &QPushButton::clicked, this, &TfrmShem::SaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmShem::CancelClick);
    // The signal comes only when the state really changes, so code that needs a known starting
    // state calls endCmpToggled itself, as openPanel does.
    connect(chEndCmp, &QCheckBox::toggled, this, &TfrmShem::endCmpToggled);
    // Step length and limit have a meaning only for a looping step, so both boxes follow the check
    // box.
    connect(chLoop, &QCheckBox::toggled, this, [this](bool on) {
        edLoopLength->setEnabled(on);
        edMaxLoop->setEnabled(on);
    });
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Вид прививки"), cbVid);
    form->addRow(QStringLiteral("Мин возраст (дней)"), edMinAge);
    form->addRow(QStringLiteral("Макс возраст (дней)"), edMaxAge);
    form->addRow(chEndCmp, cbEndTarget);
    form->addRow(QStringLiteral("Длительность перехода"), edEndDays);
    form->addRow(chLoop);
    form->addRow(QStringLiteral("Период"), edLoopLength);
    form->addRow(QStringLiteral("Ограничение"), edMaxLoop);
    auto *params = new QGroupBox(QStringLiteral("Параметры"), pnlStep);
    auto *paramsLayout = new QVBoxLayout(params);
    paramsLayout->addWidget(chRelated);
    paramsLayout->addWidget(chIsEnd);
    paramsLayout->addWidget(chDropNil);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *panelLayout = new QVBoxLayout(pnlStep);
    panelLayout->addLayout(form);
    panelLayout->addWidget(params);
    panelLayout->addWidget(chPlan);
    panelLayout->addLayout(buttons);
    // Starts hidden explicitly, since PanelOpen takes the hidden flag as the sign that no entry is
    // under way.
    pnlStep->setVisible(false);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(lblComplex);
    rightLayout->addWidget(grdSteps);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(grdComplex);
    split->addWidget(right);
    split->addWidget(pnlStep);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    layout->addWidget(bar);
    layout->addWidget(split);
    resize(900, 520);

    // From here on each move in the left list reads the steps of the complex it lands on.
    cdsComplex.AfterScroll = [this](ClientDataSet &) { RefreshSteps(); };
    // An error here leaves the constructor, so whoever creates the window has to expect it. A
    // failure to read the steps does not, as RefreshSteps keeps it to itself.
    cdsComplex.Open();
    RefreshSteps();
    grdComplex->setDataSet(&cdsComplex);
    grdComplex->gridModel()->setColumns({GridColumn("NAME_IMUN", "Комплексы")});
    grdSteps->setDataSet(&cdsSteps);
    grdSteps->gridModel()->setColumns({GridColumn("MARK", "*"), GridColumn("MIN_TO_A", "Мин.возр."),
                                       GridColumn("MAX_TO_A", "Макс.возр."), GridColumn("NAME_VID", "Вид")});
    // The keys 1, 2 and 3 are the sums made in OnCalcFields, written as text. A new mark value
    // needs its own entry here, or it will have no icon of its own.
    MarkColumn = new ImageColumn({{QStringLiteral("1"), QStringLiteral("Завершение с переходом"),
                                   style->standardIcon(QStyle::SP_ArrowRight)},
                                  {QStringLiteral("2"), QStringLiteral("Цикл"), style->standardIcon(QStyle::SP_BrowserReload)},
                                  {QStringLiteral("3"), QStringLiteral("Цикл с завершением"),
                                   style->standardIcon(QStyle::SP_MediaSeekForward)}},
                                 {QString(), QString(), QIcon()}, false, this);
    // The column is looked up by field name, so this has to follow setColumns. Qt prefers a
    // column's delegate to the one of the whole view, so the MARK cells are drawn by ImageColumn
    // and not by the row colouring.
    grdSteps->setItemDelegateForColumn(grdSteps->gridModel()->modelColumn(QStringLiteral("MARK")), MarkColumn);
    m_mode = PanelMode::Add;
}

TfrmShem::~TfrmShem()
{
    // Another window may have taken the pointer over meanwhile; it is then left as it is.
    if (frmShem == this)
        frmShem = nullptr;
}

// Works from the row number and not from the cursor, since painting must not move the current
// record. A missing IS_END field, a row outside the data or a mark other than 1 gives an invalid
// colour, which means no background of its own.
QColor TfrmShem::StepColour(const ClientDataSet &steps, int row)
{
    const auto *f = steps.FindField(QStringLiteral("IS_END"));
    if (f && row >= 0 && row < steps.RecordCount() && steps.ValueAt(row, f->Index()).toInt() == 1)
        return kEndColour;
    return {};
}

bool TfrmShem::PanelOpen() const
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false for an
    // opened panel while the window is not on screen.
    return !pnlStep->isHidden();
}

// Gives -1 when no complex is current. Callers set their own limit on top: the stop conditions
// refuse negative keys, the preparation list refuses anything below 1.
int TfrmShem::currentComplex() const
{
    return cdsComplex.Active() && !cdsComplex.IsEmpty() ? cdsComplex.FieldByName(QStringLiteral("IDI")).AsInteger() : -1;
}

bool TfrmShem::hasSteps() const
{
    // A failed RefreshSteps leaves the set closed, so both conditions are needed before a field of
    // the current step may be read.
    return cdsSteps.Active() && !cdsSteps.IsEmpty();
}

QString TfrmShem::complexName() const
{
    return cdsComplex.Active() && !cdsComplex.IsEmpty() ? cdsComplex.FieldByName(QStringLiteral("NAME_IMUN")).AsString()
                                                        : QString();
}

QString TfrmShem::kindName() const
{
    return hasSteps() ? cdsSteps.FieldByName(QStringLiteral("NAME_VID")).AsString() : QString();
}

void TfrmShem::RefreshSteps()
{
    try {
        // The set is closed, given the new key and opened again, which loses the position in the
        // list. Callers that want to stay on a step remember its IDS and locate it afterwards.
        cdsSteps.Close();
        cdsSteps.Params().ParamByName(QStringLiteral("IDI")).Value = currentComplex();
        cdsSteps.Open();
    } catch (const std::exception &) {
        // Moving to another complex shows what could be read.
    }
    // Set after a failed read as well, so that the caption agrees with the complex chosen on the
    // left.
    lblComplex->setText(complexName());
}

void TfrmShem::openBook(int kind)
{
    std::unique_ptr<TfrmEasyGuide> guide;
    try {
        // The pointer takes over the guide, so it is destroyed as soon as exec returns and does
        // not stay with the owner window until that closes.
        guide.reset(TfrmEasyGuide::CreateGuide(this, kind));
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    guide->exec();
}

// Freezing both lists keeps the cursors on the complex and the step for which the panel was
// opened; SaveClick reads their keys only at the moment of saving.
void TfrmShem::setBrowsing(bool on)
{
    mnuBooks->setEnabled(on);
    grdComplex->setEnabled(on);
    grdSteps->setEnabled(on);
    for (QAction *a : m_commands)
        a->setEnabled(on);
}

// Resets the boxes, reads the look-up lists and only then switches the window to entry. An error
// while reading therefore leaves the window browsing, with the panel closed. In Edit mode the
// boxes are filled last, from the current row.
void TfrmShem::openPanel(PanelMode mode)
{
    if (!Imun_data)
        return;
    m_mode = mode;
    cbVid->setCurrentIndex(-1);
    for (QLineEdit *box : {static_cast<QLineEdit *>(edMinAge), static_cast<QLineEdit *>(edMaxAge),
                           static_cast<QLineEdit *>(edLoopLength), static_cast<QLineEdit *>(edMaxLoop),
                           static_cast<QLineEdit *>(edEndDays)})
        box->clear();
    chPlan->setChecked(true);
    for (QCheckBox *box : {chLoop, chEndCmp, chRelated, chIsEnd, chDropNil})
        box->setChecked(false);
    // A box that was already clear sends no toggled signal, so the dependent controls are put into
    // their off state directly here and in the two lines below.
    endCmpToggled(false);
    edLoopLength->setEnabled(false);
    edMaxLoop->setEnabled(false);
    try {
        const std::pair<ClientDataSet *, const char *> lists[] = {
            {&Imun_data->clPrep, "select IDPR, NAME_PREP from IMUN_PREP"},
            {&Imun_data->clVid, "select idv, NAME_VID from IMUN_VID"},
            {&Imun_data->clEi, "select IDIZ, NAME_IZM from IMUN_IZM"}};
        for (const auto &[list, sql] : lists) {
            // rsAll holds one statement at a time, so each list is closed, given its text and
            // opened before the next text replaces it.
            list->Close();
            Imun_data->rsAll.SetCommandText(QString::fromLatin1(sql));
            list->Open();
        }
        FillChoices(cbVid, Imun_data->clVid, "IDV", "NAME_VID");
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    setBrowsing(false);
    pnlStep->setVisible(true);
    if (mode == PanelMode::Edit) {
        // The step as it stands before editing. UpdateStep receives it with the new values, which
        // lets a change made at another desk in the meantime show up as a conflict.
        m_stepRead = ImunShemRoutines::StepAsRead(cdsSteps);
        const auto text = [this](const char *field) {
            const auto &f = cdsSteps.FieldByName(QString::fromLatin1(field));
            // A null stays an empty box and does not turn into 0, which would be a value of its
            // own.
            return f.IsNull() ? QString() : f.AsString();
        };
        ChooseKey(cbVid, cdsSteps.FieldValue(QStringLiteral("ID_VID")));
        edMinAge->setText(text("MIN_TO_A"));
        edMaxAge->setText(text("MAX_TO_A"));
        edLoopLength->setText(text("LOOP_LENGTH"));
        edMaxLoop->setText(text("MAX_LOOP_LENGTH"));
        edEndDays->setText(text("END_CMP_DAYS"));
        chLoop->setChecked(cdsSteps.FieldByName(QStringLiteral("LOOP")).AsInteger() != 0);
        // Compared as text with the blanks cut off: "1 " counts as set, while a null or "0" does
        // not.
        chDropNil->setChecked(text("DROP_NIL_RESULT").trimmed() == QLatin1String("1"));
        const int target = cdsSteps.FieldByName(QStringLiteral("END_CMP")).AsInteger();
        if (target != 0) {
            // Checking the box comes first because its signal runs endCmpToggled, which fills the
            // target list. Chosen earlier, the key would find an empty list.
            chEndCmp->setChecked(true);
            ChooseKey(cbEndTarget, target);
        }
        chRelated->setChecked(cdsSteps.FieldByName(QStringLiteral("RELATED_NEXT")).AsInteger() == 1);
        chIsEnd->setChecked(cdsSteps.FieldByName(QStringLiteral("IS_END")).AsInteger() == 1);
    }
    cbVid->setFocus();
}

void TfrmShem::closePanel()
{
    pnlStep->setVisible(false);
    // Unchecking runs endCmpToggled when the box was on, which closes the target list and empties
    // its combo box.
    chEndCmp->setChecked(false);
    // Has to come before setFocus, as a disabled grid does not accept the focus.
    setBrowsing(true);
    grdSteps->setFocus();
}

// Keeps the transition controls in step with the check box: on reads the possible targets anew,
// off closes the set and drops the choices, so no old target can remain selected.
void TfrmShem::endCmpToggled(bool on)
{
    edEndDays->setEnabled(on);
    if (on) {
        openTargets();
    } else {
        cdsTargets.Close();
        cbEndTarget->clear();
    }
}

void TfrmShem::openTargets()
{
    try {
        cdsTargets.Close();
        // The query excludes this key, so the list depends on the current complex and is read each
        // time the transition is switched on.
        cdsTargets.Params().ParamByName(QStringLiteral("IDI")).Value = currentComplex();
        cdsTargets.Open();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    FillChoices(cbEndTarget, cdsTargets, "IDS", "NAME");
}

void TfrmShem::AddClick()
{
    if (PanelOpen())
        return;
    openPanel(PanelMode::Add);
}

void TfrmShem::EditClick()
{
    // Checked here as well as through the disabled actions, because a double click and the context
    // menu call this handler without going through acEdit.
    if (PanelOpen() || !hasSteps())
        return;
    openPanel(PanelMode::Edit);
}

void TfrmShem::CancelClick()
{
    // Nothing is written before SaveClick, so closing the panel is all that cancelling takes.
    if (PanelOpen())
        closePanel();
}

// Checks the form, builds StepValues and hands them to the routines. Missing data, a declined
// question or an update conflict leaves the panel open with the typed text. A box that holds no
// number closes it unsaved, and any other database error closes it after the message and a fresh
// read of the list.
void TfrmShem::SaveClick()
{
    if (!PanelOpen())
        return;
    const auto blank = [](const QLineEdit *box) { return box->text().trimmed().isEmpty(); };
    QString missing;
    // The chain stops at the first gap, so one missing item is named at a time, followed by the
    // general message.
    if (ChosenKey(cbVid).isNull())
        missing = QStringLiteral("Выберите вид прививки.");
    else if (edMinAge->text().isEmpty())
        missing = QStringLiteral("Укажите минимальный возраст.");
    else if (edMaxAge->text().isEmpty())
        missing = QStringLiteral("Укажите максимальный возраст.");
    else if (chEndCmp->isChecked() && blank(edEndDays))
        missing = QStringLiteral("Необходимо задать интервал перехода.");
    if (!missing.isEmpty()) {
        ShowPlainMessage(missing);
        ShowPlainMessage(QStringLiteral("Не введены необходимые данные. Заполните форму."));
        return;
    }
    StepValues v;
    if (chEndCmp->isChecked()) {
        const QVariant target = ChosenKey(cbEndTarget);
        if (target.isNull()) {
            ui::warning(QStringLiteral("Необходимо указать цель перехода."));
            return;
        }
        // The key of the target step goes into END_CMP, where OnCalcFields later reads any value
        // from 1 up as a transition. With the box unchecked the field keeps the default of
        // StepValues.
        v.endCmp = target.toInt();
    }
    if (chLoop->isChecked()) {
        if (blank(edLoopLength)) {
            ui::warning(QStringLiteral("Необходимо указать шаг цикла."));
            return;
        }
        v.loop = 1;
        try {
            const int minAge = wholeNumber(edMinAge->text());
            const int maxAge = wholeNumber(edMaxAge->text());
            const int period = wholeNumber(edLoopLength->text());
            // Tested by hand because an integer division by zero in C++ is undefined behaviour and
            // does not arrive as an exception; thrown here, it is shown like the other conversion
            // errors.
            if (period == 0)
                throw platform::db::Error(platform::db::ErrorKind::Conversion, QStringLiteral("Division by zero"));
            // Whole cycles that fit between the two ages. From 30 to 3680 days with a period of
            // 30, 3650 / 30 gives 121, so the question is asked; a period of 365 gives 10 and
            // passes silently. Exactly 100 passes too.
            const int cycles = (maxAge - minAge) / period;
            if (cycles > 100
                && ui::askYesNo(QStringLiteral("Слишком большое число циклов (") + QString::number(cycles)
                                    + QStringLiteral("), это может привести к ошибкам в ") + QStringLiteral("работе программы.")
                                    + QStringLiteral("\n\r") + QStringLiteral(" Продолжить?"),
                                ui::kWarningCaption, ui::MessageButton::Yes, ui::MessageIcon::Warning)
                    != ui::MessageButton::Yes)
                return;
        } catch (const std::exception &e) {
            ui::kit::showError(QString(), e);
            return;
        }
    } else {
        // A period left over from a loop that was switched off must not be saved with the step.
        edLoopLength->clear();
    }
    v.relatedNext = chRelated->isChecked() ? 1 : 0;
    v.isEnd = chIsEnd->isChecked() ? 1 : 0;
    v.dropNilResult = chDropNil->isChecked();
    v.kind = ChosenKey(cbVid);
    // What each box holds is bound as a number; a text that is not one
    // ends the save as a refused statement does.
    const std::pair<QVariant *, NumberBox *> boxes[] = {{&v.minAge, edMinAge},         {&v.maxAge, edMaxAge},
                                                        {&v.loopLength, edLoopLength}, {&v.endCmpDays, edEndDays},
                                                        {&v.maxLoopLength, edMaxLoop}};
    // With the loop ticked, the ages and the period have already passed wholeNumber, whose error
    // leaves the panel open. A text that is no number and gets as far as here ends the entry
    // instead.
    for (const auto &[value, box] : boxes) {
        const auto number = DayBoxValue(box->text());
        if (!number) {
            ShowPlainMessage(QStringLiteral("\"%1\" не является числом.").arg(box->text()));
            closePanel();
            return;
        }
        *value = *number;
    }
    // Read before the save, since RefreshSteps below moves the cursor. When adding it stays 0,
    // which later means there is no row to return to.
    const int editedStep = m_mode == PanelMode::Edit && hasSteps() ? cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger() : 0;
    try {
        ImunShemRoutines routines(*Datamod);
        // A new step takes its key first and is attached to the complex current in the left list.
        // An edited one is addressed by its own key and compared with the values read when the
        // panel opened.
        if (m_mode == PanelMode::Add)
            routines.InsertStep(routines.NewStepKey(), currentComplex(), v);
        else
            routines.UpdateStep(editedStep, v, m_stepRead);
    } catch (const platform::db::Error &e) {
        ShowPlainMessage(ui::kit::messageText(e));
        // Changed or deleted at another desk: the panel keeps what was typed.
        if (e.kind() == platform::db::ErrorKind::UpdateConflict)
            return;
    } catch (const std::exception &e) {
        ShowPlainMessage(ui::kit::messageText(e));
    }
    // Reached after success and after errors other than a conflict. The list is read before the
    // panel closes, so that browsing resumes on the stored values.
    RefreshSteps();
    if (editedStep)
        cdsSteps.Locate(QStringLiteral("IDS"), editedStep);
    closePanel();
}

void TfrmShem::DeleteClick()
{
    if (PanelOpen() || !hasSteps())
        return;
    // Taken before the deletion, because afterwards the cursor stands on another row and the key
    // could no longer be read from it.
    const int ids = cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger();
    try {
        // Removes the row from the set in memory; ApplyUpdates then carries the deletion to the
        // database and returns the number of refusals. The message about a refusal comes from
        // OnReconcileError.
        cdsSteps.Delete();
        // A refused deletion was told; the list shows what the database holds.
        if (cdsSteps.ApplyUpdates(-1) > 0) {
            RefreshSteps();
            cdsSteps.Locate(QStringLiteral("IDS"), ids);
        }
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// The direction is -1 towards the top of the list and 1 towards its end, following the order by
// IMUN_POSITION.
void TfrmShem::moveStep(int direction)
{
    if (PanelOpen() || !hasSteps())
        return;
    const int ids = cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger();
    try {
        // The complex goes along with the step because positions are ordered within one complex.
        ImunShemRoutines(*Datamod).MoveStep(ids, currentComplex(), direction);
    } catch (const std::exception &) {
        // The step stays where it was.
    }
    // Read again in the new order: the cursor goes with the step, moved
    // or not.
    RefreshSteps();
    cdsSteps.Locate(QStringLiteral("IDS"), ids);
}

void TfrmShem::UpClick()
{
    moveStep(-1);
}

void TfrmShem::DownClick()
{
    moveStep(1);
}

void TfrmShem::CrossingClick()
{
    if (PanelOpen() || !hasSteps())
        return;
    std::unique_ptr<TfrmCrossingOptions> dialog;
    try {
        // An error while the dialog is being built is shown here and ends the command; exec stands
        // outside the block.
        dialog = std::make_unique<TfrmCrossingOptions>(this);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    dialog->setWindowTitle(QStringLiteral("Настройка переходов ") + complexName() + QLatin1Char(' ') + kindName());
    dialog->exec();
}

void TfrmShem::PeriodsClick()
{
    if (PanelOpen() || !hasSteps())
        return;
    std::unique_ptr<TfrmPeriodEdit> dialog;
    try {
        dialog = std::make_unique<TfrmPeriodEdit>(this);
        // Inside the guarded block, so that a dialog which could not take its step is destroyed
        // without ever being shown.
        dialog->SetStep(cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger());
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    dialog->setWindowTitle(QStringLiteral("Периоды прививки ") + complexName() + QLatin1Char(' ') + kindName());
    dialog->exec();
}

void TfrmShem::StopsClick()
{
    // Needs a complex but no step, so it also works for a complex whose step list is still empty.
    if (PanelOpen() || currentComplex() < 0)
        return;
    std::unique_ptr<TfrmStopCondition> dialog;
    try {
        dialog = std::make_unique<TfrmStopCondition>(this);
        dialog->SetComplex(currentComplex());
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    dialog->exec();
}

void TfrmShem::PrepsClick()
{
    // Stricter than the stop conditions: a complex with the key 0 is refused here as well.
    if (PanelOpen() || currentComplex() < 1)
        return;
    std::unique_ptr<TfrmShemPrep> dialog;
    try {
        dialog = std::make_unique<TfrmShemPrep>(this);
        dialog->SetComplex(currentComplex());
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    dialog->setWindowTitle(QStringLiteral("Настройка дополнительных препаратов комплекса ") + complexName());
    dialog->exec();
}

// While the panel is open, Enter saves and Escape gives up only the entry. Without the early
// returns QDialog would handle the keys too, and Escape would close the whole window. With the
// panel closed, the dialog's usual behaviour applies.
void TfrmShem::keyPressEvent(QKeyEvent *event)
{
    if (PanelOpen()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            SaveClick();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            CancelClick();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
