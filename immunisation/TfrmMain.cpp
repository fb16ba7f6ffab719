/*
 * Runs a patient's vaccination card, with a page for given and planned vaccinations, one for
 * exemptions and one for past illnesses and register periods. CreateCard() builds the window and
 * opens the reference lists, then SetPatient() supplies the key that the patient's lists need
 * before they open. New records go in through ImunCardRoutines, after which the lists are read
 * again; deletions and edits in the grids go through the data sets. Commands pick their list by
 * the grid last focused. The entry and template panels lock the tabs while open, and m_filling
 * marks boxes being filled by code.
 */
#include "immunisation/TfrmMain.h"

#include "core/TDatamod.h"
#include "immunisation/ImunBoxes.h"
#include "immunisation/ImunCardRoutines.h"
#include "immunisation/ImunSystem.h"
#include "immunisation/TImun_data.h"
#include "immunisation/TfrmInputShem.h"
#include "platform/db/Errors.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::FieldType;
namespace ui = platform::ui;

namespace {

// Shared by the cards of this program run. CreateCard() sets it to today again, SaveClick() moves
// it to the date just saved, and DateEntered() proposes it for the next entry.
QDate s_lastSaved = QDate::currentDate();

// Throws when there is no data module instead of dereferencing null. The constructor reaches it
// through over(), so a card cannot be built without the module.
platform::db::Connection &mainConnection()
{
    if (!Datamod)
        throw std::logic_error("no data module");
    return Datamod->SQLConnection1;
}

// Prepares a data set without opening it. Lists that are edited or deleted from pass false for
// readOnly and get their update table and key fields from the caller.
void over(ClientDataSet &ds, const char *name, const QString &sql, bool readOnly = true)
{
    ds.setObjectName(QString::fromLatin1(name));
    ds.SetConnection(&mainConnection());
    ds.SetCommandText(sql);
    ds.ReadOnly = readOnly;
}

// The new parameter value takes effect because the query is run again; setting it on an open list
// would leave the former rows in place.
void reopen(ClientDataSet &ds, const char *param, const QVariant &value)
{
    ds.Close();
    ds.Params().ParamByName(QString::fromLatin1(param)).Value = value;
    ds.Open();
}

// Gives up the row being edited or inserted. A closed list and one that is just browsing are left
// alone, and changes already posted but not applied are not touched.
void discardEdit(ClientDataSet &ds)
{
    if (ds.Active() && ds.State() != DataSetState::Browse)
        ds.Cancel();
}

// A grid that is not editable selects whole rows, since its commands work on a record; an editable
// one keeps cell selection, so that single cells can be typed into.
ui::DataGrid *grid(QWidget *parent, const char *name, bool editable = false)
{
    auto *g = new ui::DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                      | QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
    if (!editable)
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

QComboBox *choiceBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A maxLength of 0 leaves the box without a limit of its own.
QLineEdit *textBox(QWidget *parent, const char *name, int maxLength)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    return box;
}

// The text is not trimmed, so a box holding just spaces counts as filled.
QVariant textOrNull(const QLineEdit *box)
{
    return box->text().isEmpty() ? QVariant() : QVariant(box->text());
}

// "0,5" as a number; NULL when blank; the general conversion error otherwise.
QVariant decimalOf(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    // The message quotes the text as typed, before trimming and before the comma was replaced, so
    // that the user recognises it.
    if (!ok)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return d;
}

// Blank text gives NULL and "12" gives 12. Text that is not a whole number, or one too large for
// an int such as "3000000000", raises a conversion error, which SaveClick() shows while leaving
// the panel open.
QVariant wholeOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid integer value").arg(text));
    return n;
}


QAction *action(QWidget *w, const char *name, const QString &hint, const QKeySequence &key = {})
{
    return ui::addWindowAction(w, name, hint, key);
}

} // namespace

// ---- building ---------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Карта прививок"));
    setWindowFlag(Qt::Window);

    // The :idp parameter of the patient's lists is filled in by SetPatient(). The order by date is
    // what makes Last() in refreshCardLists() land on the end of the history.
    over(cdsKart, "cdsKart", QStringLiteral("select * from IMUN_PATIENT_KART where idp = :idp order by DATE_IMUN"), false);
    cdsKart.UpdateTableName = QStringLiteral("IMUN_PATIENT_KART");
    cdsKart.KeyFields = QStringLiteral("IDIT");
    over(cdsPlan, "cdsPlan", QStringLiteral("select * from IMUN_PATIENT_PLAN where idp = :idp order by DATE_PLAN_START"),
         false);
    cdsPlan.UpdateTableName = QStringLiteral("IMUN_PATIENT_PLAN");
    cdsPlan.KeyFields = QStringLiteral("IDIT");
    // A refused change to either list is told at once and then cancelled, so the row does not stay
    // behind as a pending update.
    for (ClientDataSet *ds : {&cdsKart, &cdsPlan})
        ds->OnReconcileError = [](ClientDataSet &, const platform::db::ReconcileError &e,
                                  platform::db::ReconcileAction &a) {
            ShowPlainMessage(e.message);
            a = platform::db::ReconcileAction::Cancel;
        };

    over(cdsComplexes, "cdsComplexes", QStringLiteral("select IDI, NAME_IMUN from IMUN order by IDI"));
    over(cdsKinds, "cdsKinds", QStringLiteral("select * from IMUN_SELECT_ALL_VID where IDI = :IDI"));
    over(cdsPreps, "cdsPreps", QStringLiteral("Select * from IMUN_SELECT_ALL_PREP where IDI = :IDI"));
    over(cdsSources, "cdsSources", QStringLiteral("select ID_IST, NAME_IST from IMUN_IST"));
    over(cdsUnits, "cdsUnits", QStringLiteral("select IDIZ, NAME_IZM from IMUN_IZM"));
    over(cdsResults, "cdsResults", QStringLiteral("select IDR, NAME_RESULT from IMUN_RESULT"));
    over(cdsDiagnoses, "cdsDiagnoses", QStringLiteral("select IDD, NAME_DIAGNOS from IMUN_DIAGNOS"));
    // A target joins the names of complex and kind into one text, while its key is the scheme row
    // IDS. That key is what SaveClick() stores when a finished complex moves on to another.
    over(cdsTargets, "cdsTargets",
         QStringLiteral("SELECT IMUN.IDI, IMUN.NAME_IMUN || ' ' || IMUN_VID.NAME_VID as name ,IMUN_SHEM.IDS FROM "
                        "IMUN_SHEM INNER JOIN IMUN_VID ON (IMUN_SHEM.ID_VID = IMUN_VID.IDV) INNER JOIN IMUN ON "
                        "(IMUN_SHEM.IDI = IMUN.IDI) ORDER BY IMUN.NAME_IMUN, IMUN_VID.KOD_VID"));
    // Offers lines of the user's templates that are switched on with IS_USE = 1 in the template
    // editor, grouped by template name.
    over(cdsTemplateLines, "cdsTemplateLines",
         QStringLiteral("select I.* from IMUN_INPUT_SHEM_ITM I join IMUN_INPUT_SHEM S on S.ID_IS = I.ID_IS "
                        "where S.ID_USER = :IDU and S.IS_USE = 1 order by S.NAME, I.ID_IS_ITM"));

    over(cdsInfections, "cdsInfections", QStringLiteral("select ID_INF,KOD, NAME_INF from IMUN_INFECTION"));
    over(cdsCauses, "cdsCauses", QStringLiteral("select * from IMUN_OTVOD_CAUSE"));
    over(cdsOtvod, "cdsOtvod", QStringLiteral("select * from IMUN_PATIENT_OTVOD where idp = :idp  order by DATE_END"),
         false);
    cdsOtvod.UpdateTableName = QStringLiteral("IMUN_PATIENT_OTVOD");
    cdsOtvod.KeyFields = QStringLiteral("IDOTV");
    // The refusal is kept instead of shown, so that OtvodSaveClick() can turn it into an error and
    // leave its panel open.
    cdsOtvod.OnReconcileError = [this](ClientDataSet &, const platform::db::ReconcileError &e,
                                       platform::db::ReconcileAction &a) {
        m_otvodRefusal = e.message;
        a = platform::db::ReconcileAction::Cancel;
    };
    // The calculated and lookup fields are added before the list is first opened.
    cdsOtvod.AddCalculatedField(QStringLiteral("INFECTION"), FieldType::String, 30);
    // The cause's name is found through ID_COUSE in cdsCauses, which openLookups() opens before
    // SetPatient() opens the exemptions.
    cdsOtvod.AddLookupField(QStringLiteral("CAUSE"), FieldType::String, 20, QStringLiteral("ID_COUSE"), &cdsCauses,
                            QStringLiteral("ID_O_C"), QStringLiteral("NAME"));
    // Fills the infection column. ALL_INFECTION equal to 1 wins over any single infection;
    // otherwise IDI is looked up by name, and a row with neither shows an empty text.
    cdsOtvod.OnCalcFields = [this](ClientDataSet &ds) {
        QString text;
        if (ds.FieldByName(QStringLiteral("ALL_INFECTION")).AsInteger() == 1)
            text = QStringLiteral("Все инфекции");
        else if (cdsInfections.Active() && !ds.FieldByName(QStringLiteral("IDI")).IsNull())
            text = cdsInfections.Lookup(QStringLiteral("ID_INF"), ds.FieldValue(QStringLiteral("IDI")),
                                        QStringLiteral("NAME_INF")).toString();
        ds.FieldByName(QStringLiteral("INFECTION")).SetValue(text);
    };

    over(cdsAcc, "cdsAcc", QStringLiteral("select ID_P_ACC, START_ACC, END_ACC,IDP from IMUN_PATIENT_ACC where IDP = :idp"),
         false);
    cdsAcc.UpdateTableName = QStringLiteral("IMUN_PATIENT_ACC");
    cdsAcc.KeyFields = QStringLiteral("ID_P_ACC");
    over(cdsInfChoices, "cdsInfChoices", QStringLiteral("select ID_INF, NAME_INF from IMUN_INFECTION order by NAME_INF"));
    over(cdsInfHad, "cdsInfHad", QStringLiteral("select * from IMUN_PATIENT_INF where IDP = :idp"), false);
    cdsInfHad.UpdateTableName = QStringLiteral("IMUN_PATIENT_INF");
    cdsInfHad.KeyFields = QStringLiteral("IDPINF");
    // The name comes from cdsInfChoices, so that list has to be open before this one;
    // pageChanged() keeps to that order.
    cdsInfHad.AddLookupField(QStringLiteral("INFECTION"), FieldType::String, 30, QStringLiteral("ID_INF"),
                             &cdsInfChoices, QStringLiteral("ID_INF"), QStringLiteral("NAME_INF"));
    for (ClientDataSet *ds : {&cdsAcc, &cdsInfHad}) {
        // New rows come from the add command only; refused edits stay
        // unwritten, quietly.
        ds->BeforeInsert = [](ClientDataSet &) {
            throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Добавление строк запрещено"));
        };
        ds->OnReconcileError = [](ClientDataSet &, const platform::db::ReconcileError &, platform::db::ReconcileAction &a) {
            a = platform::db::ReconcileAction::Cancel;
        };
    }

    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    auto *cardPage = new QWidget;
    auto *otvodPage = new QWidget;
    auto *infoPage = new QWidget;
    pgMain->addTab(cardPage, QStringLiteral("Карта"));
    pgMain->addTab(otvodPage, QStringLiteral("Отводы"));
    pgMain->addTab(infoPage, QStringLiteral("Информация"));
    // The builders create the grids, boxes and actions used further down, so they must run before
    // the event filters are installed and the commands are switched.
    buildCardPage(cardPage);
    buildOtvodPage(otvodPage);
    buildInfoPage(infoPage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pgMain);
    resize(1000, 640);

    auto *page1 = action(this, "acPage1", QStringLiteral("Карта"), QKeySequence(Qt::Key_F1));
    auto *page2 = action(this, "acPage2", QStringLiteral("Отводы"), QKeySequence(Qt::Key_F2));
    auto *toSave = action(this, "acToSave", QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F5));
    connect(page1, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(page2, &QAction::triggered, this, [this] { ShowPage(1); });
    // F5 only moves the focus to the save button; the saving itself still takes a press of it.
    connect(toSave, &QAction::triggered, this, [this] {
        if (EntryOpen())
            btnSave->setFocus();
    });
    // The grids report the focus so that shared commands know their list; the date box reports it
    // so that DateEntered() can propose a date.
    for (QWidget *w : {static_cast<QWidget *>(grdKart), static_cast<QWidget *>(grdPlan),
                       static_cast<QWidget *>(grdOtvod), static_cast<QWidget *>(grdAcc),
                       static_cast<QWidget *>(grdInfHad), static_cast<QWidget *>(deDate)})
        w->installEventFilter(this);
    // Connected after the tabs are added, because adding the first tab already changes the current
    // page, and pageChanged() would then open lists that have no patient yet.
    connect(pgMain, &QTabWidget::currentChanged, this, &TfrmMain::pageChanged);
    // The window starts on the card page, where the information commands have no list to act on.
    setInfoCommands(false);
}

TfrmMain::~TfrmMain()
{
    for (ClientDataSet *ds : {&cdsComplexes, &cdsKinds, &cdsPreps, &cdsSources, &cdsUnits, &cdsResults, &cdsDiagnoses,
                              &cdsTargets, &cdsOtvod, &cdsTemplateLines})
        ds->Close();
}

void TfrmMain::buildCardPage(QWidget *page)
{
    QStyle *style = QApplication::style();
    acAdd = action(this, "acAdd", QStringLiteral("Добавить прививку"), QKeySequence(QStringLiteral("Ctrl+Insert")));
    acAddTemplate = action(this, "acAddTemplate", QStringLiteral("Добавить прививку из шаблона"),
                           QKeySequence(QStringLiteral("Shift+Insert")));
    // The icon text is the shorter wording for the toolbar button; the action keeps its full name.
    acAddTemplate->setIconText(QStringLiteral("Добавить из схемы"));
    acDelete = action(this, "acDelete", QStringLiteral("Удалить прививку"), QKeySequence(QStringLiteral("Ctrl+Delete")));
    acEdit = action(this, "acEdit", QStringLiteral("Редактировать прививку"), QKeySequence(QStringLiteral("Ctrl+E")));
    acEdit->setIconText(QStringLiteral("Редактировать текущую"));
    acFind = action(this, "acFind", QStringLiteral("Поиск и фильтр"), QKeySequence(QStringLiteral("Ctrl+F")));
    acFind->setIconText(QStringLiteral("Поиск и фильтрация"));
    acUnfilter = action(this, "acUnfilter", QStringLiteral("Отменить фильтр"), QKeySequence(QStringLiteral("Ctrl+Q")));
    acGive = action(this, "acGive", QStringLiteral("Проставить прививку текущей датой"),
                    QKeySequence(QStringLiteral("Ctrl+C")));
    acGive->setIconText(QStringLiteral("Сделать прививку"));
    acTemplates = action(this, "acTemplates", QStringLiteral("Шаблон ввода"), QKeySequence(QStringLiteral("Ctrl+I")));
    acTemplates->setIconText(QStringLiteral("Задать шаблон"));
    acAdd->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    acDelete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    acEdit->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    acFind->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(acAdd, &QAction::triggered, this, &TfrmMain::AddClick);
    connect(acAddTemplate, &QAction::triggered, this, &TfrmMain::AddTemplateClick);
    connect(acDelete, &QAction::triggered, this, &TfrmMain::DeleteClick);
    connect(acEdit, &QAction::triggered, this, &TfrmMain::EditClick);
    connect(acFind, &QAction::triggered, this, &TfrmMain::FindClick);
    connect(acUnfilter, &QAction::triggered, this, &TfrmMain::UnfilterClick);
    connect(acGive, &QAction::triggered, this, &TfrmMain::GiveClick);
    connect(acTemplates, &QAction::triggered, this, &TfrmMain::TemplatesClick);
    auto *bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("tbKart"));
    bar->addActions({acAdd, acAddTemplate, acEdit, acDelete});
    bar->addSeparator();
    bar->addActions({acFind, acUnfilter});
    bar->addSeparator();
    bar->addAction(acTemplates);
    bar->addAction(acGive);
    // Hides the toolbar button and not the action, so the command can still be reached by its
    // shortcut.
    bar->widgetForAction(acGive)->setVisible(false);
    bar->widgetForAction(acTemplates)->setToolTip(QStringLiteral("Редактор шаблонов"));

    grdKart = grid(page, "grdKart");
    grdPlan = grid(page, "grdPlan");
    // EditClick() takes its list from m_focusedList, so the grid that was double-clicked is
    // recorded first. The same holds for the planned list below.
    connect(grdKart, &QAbstractItemView::doubleClicked, this, [this] {
        m_focusedList = grdKart;
        EditClick();
    });
    connect(grdPlan, &QAbstractItemView::doubleClicked, this, [this] {
        m_focusedList = grdPlan;
        EditClick();
    });
    pnlPlan = new QGroupBox(QStringLiteral("Запланированные"), page);
    pnlPlan->setObjectName(QStringLiteral("pnlPlan"));
    auto *planLayout = new QVBoxLayout(pnlPlan);
    planLayout->addWidget(grdPlan);
    pnlPlan->setVisible(false);
    // Follows changes in the planned list, so the panel appears with the first row and goes away
    // with the last.
    connect(&cdsPlan, &ClientDataSet::dataSetChanged, this, [this] { placePlanPanel(); });

    // Must run before the layout at the end of this method, which places pnlEntry.
    buildEntryPanel(page);

    pnlTemplate = new QGroupBox(QStringLiteral("Шаблоны"), page);
    pnlTemplate->setObjectName(QStringLiteral("pnlTemplate"));
    grdTemplateLines = grid(pnlTemplate, "grdTemplateLines");
    btnTemplateAdd = new QPushButton(QStringLiteral("Добавить"), pnlTemplate);
    btnTemplateAdd->setObjectName(QStringLiteral("btnTemplateAdd"));
    btnTemplateClose = new QPushButton(QStringLiteral("Закрыть"), pnlTemplate);
    btnTemplateClose->setObjectName(QStringLiteral("btnTemplateClose"));
    connect(btnTemplateAdd, &QPushButton::clicked, this, &TfrmMain::TemplateAddLineClick);
    connect(btnTemplateClose, &QPushButton::clicked, this, &TfrmMain::TemplateCloseClick);
    auto *templateLayout = new QVBoxLayout(pnlTemplate);
    templateLayout->addWidget(grdTemplateLines);
    auto *templateButtons = new QHBoxLayout;
    templateButtons->addWidget(btnTemplateAdd);
    templateButtons->addWidget(btnTemplateClose);
    templateLayout->addLayout(templateButtons);
    pnlTemplate->setVisible(false);

    auto *lists = new QVBoxLayout;
    lists->addWidget(grdKart, 1);
    lists->addWidget(pnlPlan);
    auto *body = new QHBoxLayout;
    body->addLayout(lists, 1);
    body->addWidget(pnlEntry);
    body->addWidget(pnlTemplate);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(body);
}

void TfrmMain::buildEntryPanel(QWidget *parent)
{
    pnlEntry = new QGroupBox(parent);
    pnlEntry->setObjectName(QStringLiteral("pnlEntry"));
    grdComplexes = grid(pnlEntry, "grdComplexes");
    deDate = new ui::NullableDateEdit(pnlEntry);
    deDate->setObjectName(QStringLiteral("deDate"));
    cbVid = choiceBox(pnlEntry, "cbVid");
    cbPrep = choiceBox(pnlEntry, "cbPrep");
    cbSource = choiceBox(pnlEntry, "cbSource");
    cbUnit = choiceBox(pnlEntry, "cbUnit");
    edDose = new NumberBox(QLatin1Char(','), false, pnlEntry);
    edDose->setObjectName(QStringLiteral("edDose"));
    edSeria = textBox(pnlEntry, "edSeria", 20);
    edNote = textBox(pnlEntry, "edNote", 200);
    // Filled by openEntry() from the stored record but not read by SaveClick(); the box is
    // read-only and hidden.
    edYear = textBox(pnlEntry, "edYear", 0);
    edYear->setReadOnly(true);
    edYear->setVisible(false);
    auto *result = new QGroupBox(QStringLiteral("Результат"), pnlEntry);
    cbResult = choiceBox(result, "cbResult");
    cbDiagnos = choiceBox(result, "cbDiagnos");
    edROb = textBox(result, "edROb", 15);
    edRMe = textBox(result, "edRMe", 15);
    gbResValue = new QGroupBox(QStringLiteral("Значение результата"), result);
    gbResValue->setObjectName(QStringLiteral("gbResValue"));
    cbResType = choiceBox(gbResValue, "cbResType");
    // The user may pick one of the two words or type another of up to 15 characters, so the value
    // is read and set as text, not by index.
    cbResType->setEditable(true);
    cbResType->addItems({QStringLiteral("Папула"), QStringLiteral("Гиперемия")});
    cbResType->lineEdit()->setMaxLength(15);
    edResSize = new NumberBox(QLatin1Char(','), false, gbResValue);
    edResSize->setObjectName(QStringLiteral("edResSize"));
    chEnd = new QCheckBox(QStringLiteral("Завершить"), pnlEntry);
    chEnd->setObjectName(QStringLiteral("chEnd"));
    cbEndTarget = choiceBox(pnlEntry, "cbEndTarget");
    edEndDays = textBox(pnlEntry, "edEndDays", 0);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), pnlEntry);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), pnlEntry);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *valueLayout = new QHBoxLayout(gbResValue);
    valueLayout->addWidget(cbResType);
    valueLayout->addWidget(edResSize);
    valueLayout->addWidget(new QLabel(QStringLiteral("мм"), gbResValue));
    auto *resultLayout = new QFormLayout(result);
    resultLayout->addRow(QStringLiteral("Результат"), cbResult);
    resultLayout->addRow(QStringLiteral("Диагноз"), cbDiagnos);
    resultLayout->addRow(QStringLiteral("Р.Общ."), edROb);
    resultLayout->addRow(QStringLiteral("Р.Местн."), edRMe);
    resultLayout->addRow(gbResValue);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Дата"), deDate);
    form->addRow(QStringLiteral("Вид"), cbVid);
    form->addRow(QStringLiteral("Препарат"), cbPrep);
    form->addRow(QStringLiteral("Источник"), cbSource);
    form->addRow(QStringLiteral("Ед. изм."), cbUnit);
    form->addRow(QStringLiteral("Доза"), edDose);
    form->addRow(QStringLiteral("Серия и номер"), edSeria);
    form->addRow(QStringLiteral("Примечание"), edNote);
    form->addRow(result);
    form->addRow(chEnd);
    form->addRow(QStringLiteral("Переход"), cbEndTarget);
    form->addRow(QStringLiteral("Интервал"), edEndDays);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    auto *layout = new QHBoxLayout(pnlEntry);
    layout->addWidget(grdComplexes);
    layout->addLayout(form);
    pnlEntry->setVisible(false);

    connect(btnSave, &QPushButton::clicked, this, &TfrmMain::SaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::CancelClick);
    // Moving through the complexes proposes new kinds and preparations while a vaccination is
    // being added. When one is edited its complex is fixed, and openEntry() moves this list itself
    // with m_filling raised.
    cdsComplexes.AfterScroll = [this](ClientDataSet &) {
        if (!m_filling && EntryOpen() && m_mode == EntryMode::Add)
            complexChanged(true);
    };
    // Choosing a preparation overwrites dose, series, unit and source, so refilling or clearing
    // the list by code must not count as a choice.
    connect(cbPrep, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            prepChosen();
    });
    connect(deDate, &ui::NullableDateEdit::valueChanged, this, &TfrmMain::dateChanged);
    connect(cbResult, &QComboBox::currentIndexChanged, this, &TfrmMain::resultChosen);
    connect(chEnd, &QCheckBox::toggled, this, &TfrmMain::endToggled);
    // activated comes from the user's pick and not from code, so this resets the mark only when a
    // target was really chosen.
    connect(cbEndTarget, &QComboBox::activated, this, [this] { m_endTargetCleared = false; });
    // The shortcut works only while the box itself has the focus, so Delete keeps its usual
    // meaning in the text boxes.
    auto *clearTarget = new QAction(cbEndTarget);
    clearTarget->setShortcut(QKeySequence(Qt::Key_Delete));
    clearTarget->setShortcutContext(Qt::WidgetShortcut);
    // Remembers that the target was emptied on purpose. An empty box alone would not tell
    // SaveClick() this case, stored as 0, from a target not chosen at all, stored as -1.
    connect(clearTarget, &QAction::triggered, this, [this] {
        cbEndTarget->setCurrentIndex(-1);
        m_endTargetCleared = true;
    });
    cbEndTarget->addAction(clearTarget);

    // Enter walks the panel, "Примечание" included; "Интервал" keeps it.
    auto *order = new ui::kit::EnterOrder(this);
    order->chain({grdComplexes, deDate, cbVid, cbPrep, cbSource, cbUnit, edDose, edSeria, edNote, cbResult, cbDiagnos,
                  edROb, edRMe, cbResType, edResSize, chEnd, cbEndTarget});
    // Goes from the target straight to the save button, passing over the interval.
    order->step(cbEndTarget, btnSave);
    // The chain works only while the panel is open; otherwise Enter is left to keyPressEvent() and
    // the other panels.
    order->setActive([this] { return EntryOpen(); });
}

void TfrmMain::buildOtvodPage(QWidget *page)
{
    QStyle *style = QApplication::style();
    acOtvAdd = action(this, "acOtvAdd", QStringLiteral("Добавить отвод"));
    acOtvDelete = action(this, "acOtvDelete", QStringLiteral("Удалить отвод"));
    acOtvEdit = action(this, "acOtvEdit", QStringLiteral("Редактировать отвод"));
    acOtvAdd->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    acOtvDelete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    acOtvEdit->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(acOtvAdd, &QAction::triggered, this, &TfrmMain::OtvodAddClick);
    connect(acOtvDelete, &QAction::triggered, this, &TfrmMain::OtvodDeleteClick);
    connect(acOtvEdit, &QAction::triggered, this, &TfrmMain::OtvodEditClick);
    auto *bar = new QToolBar(page);
    bar->addActions({acOtvAdd, acOtvDelete, acOtvEdit});
    grdOtvod = grid(page, "grdOtvod");

    pnlOtvod = new QGroupBox(page);
    pnlOtvod->setObjectName(QStringLiteral("pnlOtvod"));
    cbOtvInfection = choiceBox(pnlOtvod, "cbOtvInfection");
    chOtvAll = new QCheckBox(QStringLiteral("Все инфекции"), pnlOtvod);
    chOtvAll->setObjectName(QStringLiteral("chOtvAll"));
    deOtvStart = new ui::NullableDateEdit(pnlOtvod);
    deOtvStart->setObjectName(QStringLiteral("deOtvStart"));
    deOtvEnd = new ui::NullableDateEdit(pnlOtvod);
    deOtvEnd->setObjectName(QStringLiteral("deOtvEnd"));
    cbOtvCause = choiceBox(pnlOtvod, "cbOtvCause");
    btnOtvSave = new QPushButton(QStringLiteral("Сохранить"), pnlOtvod);
    btnOtvSave->setObjectName(QStringLiteral("btnOtvSave"));
    btnOtvCancel = new QPushButton(QStringLiteral("Отмена"), pnlOtvod);
    btnOtvCancel->setObjectName(QStringLiteral("btnOtvCancel"));
    connect(btnOtvSave, &QPushButton::clicked, this, &TfrmMain::OtvodSaveClick);
    connect(btnOtvCancel, &QPushButton::clicked, this, &TfrmMain::OtvodCancelClick);
    // One infection and all infections exclude each other: ticking the box empties and locks the
    // choice, and clearing the tick unlocks it without restoring the former one.
    connect(chOtvAll, &QCheckBox::toggled, this, [this](bool on) {
        cbOtvInfection->setEnabled(!on);
        if (on)
            cbOtvInfection->setCurrentIndex(-1);
    });
    auto *form = new QFormLayout(pnlOtvod);
    form->addRow(QStringLiteral("Инфекция"), cbOtvInfection);
    form->addRow(chOtvAll);
    form->addRow(QStringLiteral("Дата       С"), deOtvStart);
    form->addRow(QStringLiteral("По"), deOtvEnd);
    form->addRow(QStringLiteral("Причина"), cbOtvCause);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnOtvSave);
    buttons->addWidget(btnOtvCancel);
    form->addRow(buttons);
    pnlOtvod->setVisible(false);

    auto *body = new QHBoxLayout;
    body->addWidget(grdOtvod, 1);
    body->addWidget(pnlOtvod);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(body);
}

void TfrmMain::buildInfoPage(QWidget *page)
{
    acInfoAdd = action(this, "acInfoAdd", QStringLiteral("Добавить"));
    acInfoDelete = action(this, "acInfoDelete", QStringLiteral("Удалить"));
    acInfoConfirm = action(this, "acInfoConfirm", QStringLiteral("Подтвердить"));
    acInfoCancel = action(this, "acInfoCancel", QStringLiteral("Отменить"));
    connect(acInfoAdd, &QAction::triggered, this, &TfrmMain::InfoAddClick);
    connect(acInfoDelete, &QAction::triggered, this, &TfrmMain::InfoDeleteClick);
    connect(acInfoConfirm, &QAction::triggered, this, &TfrmMain::InfoConfirmClick);
    connect(acInfoCancel, &QAction::triggered, this, &TfrmMain::InfoCancelClick);
    auto *bar = new QToolBar(page);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({acInfoAdd, acInfoDelete, acInfoConfirm, acInfoCancel});
    // These two grids are edited in place, unlike the others on the card; the changes are sent by
    // InfoConfirmClick() or on leaving the page.
    grdInfHad = grid(page, "grdInfHad", true);
    grdAcc = grid(page, "grdAcc", true);
    // Each grid has its own menu, which names itself as the focused list before calling the shared
    // command, so the command acts on the grid the menu belongs to.
    for (ui::DataGrid *g : {grdInfHad, grdAcc}) {
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto *add = new QAction(QStringLiteral("Добавить"), g);
        auto *remove = new QAction(QStringLiteral("Удалить"), g);
        connect(add, &QAction::triggered, this, [this, g] {
            m_focusedList = g;
            InfoAddClick();
        });
        connect(remove, &QAction::triggered, this, [this, g] {
            m_focusedList = g;
            InfoDeleteClick();
        });
        g->addActions({add, remove});
    }
    auto *had = new QGroupBox(QStringLiteral("Перенесенные заболевания"), page);
    (new QVBoxLayout(had))->addWidget(grdInfHad);
    auto *acc = new QGroupBox(QStringLiteral("Учет"), page);
    (new QVBoxLayout(acc))->addWidget(grdAcc);
    auto *body = new QHBoxLayout;
    body->addWidget(had);
    body->addWidget(acc);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(body);
}

// Builds a card that still needs SetPatient() before its patient lists can be opened. The caller
// owns the returned window.
TfrmMain *TfrmMain::CreateCard(QWidget *owner, int userKey)
{
    // Held by a smart pointer until the end, so that a failure to open the reference lists
    // destroys the half-made card.
    auto card = std::make_unique<TfrmMain>(owner);
    card->openLookups();
    // A new card begins by proposing today's date, not the one saved in an earlier card.
    s_lastSaved = QDate::currentDate();
    card->m_user = userKey;
    card->cdsTemplateLines.Params().ParamByName(QStringLiteral("IDU")).Value = userKey;
    return card.release();
}

void TfrmMain::openLookups()
{
    for (ClientDataSet *ds : {&cdsComplexes, &cdsSources, &cdsUnits, &cdsInfections, &cdsCauses})
        ds->Open();
    // Kinds and preparations depend on a complex and none is chosen yet. The key -1 is meant to
    // open them without rows until complexChanged() asks for a real one.
    cdsKinds.Params().ParamByName(QStringLiteral("IDI")).Value = -1;
    cdsPreps.Params().ParamByName(QStringLiteral("IDI")).Value = -1;
    cdsKinds.Open();
    cdsPreps.Open();
    grdComplexes->setDataSet(&cdsComplexes);
    grdComplexes->gridModel()->setColumns({GridColumn("NAME_IMUN", "Комплекс")});
    // The boxes are filled from lists that are already open, so this has to follow the opening
    // above.
    FillChoices(cbSource, cdsSources, "ID_IST", "NAME_IST");
    FillChoices(cbUnit, cdsUnits, "IDIZ", "NAME_IZM");
    FillChoices(cbOtvInfection, cdsInfections, "ID_INF", "NAME_INF");
    FillChoices(cbOtvCause, cdsCauses, "ID_O_C", "NAME");
}

// Gives the patient's key to five lists but opens only three. The register periods and past
// illnesses are opened by pageChanged() when their page is shown.
void TfrmMain::SetPatient(int patientKey)
{
    m_patient = patientKey;
    // Set before the first opening below, since each of these queries depends on it.
    for (ClientDataSet *ds : {&cdsKart, &cdsPlan, &cdsOtvod, &cdsAcc, &cdsInfHad})
        ds->Params().ParamByName(QStringLiteral("idp")).Value = patientKey;
    openCardLists();
    cdsOtvod.Close();
    cdsOtvod.Open();
    grdOtvod->setDataSet(&cdsOtvod);
    grdOtvod->gridModel()->setColumns({GridColumn("DATE_START", "Дата начала"), GridColumn("DATE_END", "Дата окончания"),
                                       GridColumn("INFECTION", "Инфекция"), GridColumn("CAUSE", "Причина")});
}

// Sets the window title to the patient's caption as of today. A failure is shown and the general
// title used instead. The lists are not opened here; that is the work of SetPatient().
void TfrmMain::showCart(int patientKey)
{
    m_patient = patientKey;
    QString caption;
    try {
        caption = ImunCardRoutines(*Datamod).CardCaption(patientKey, QDate::currentDate());
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Карта прививок") : caption);
}

QDate TfrmMain::LastSavedDate()
{
    return s_lastSaved;
}

void TfrmMain::SetLastSavedDate(const QDate &date)
{
    s_lastSaved = date;
}

// ---- the lists of "Карта" ---------------------------------------------------------------

void TfrmMain::openCardLists()
{
    // Closed and opened again so that the query runs anew and brings in what routines or other
    // users have written.
    cdsKart.Close();
    cdsPlan.Close();
    cdsKart.Open();
    cdsPlan.Open();
    // Attaching the data set and setting the columns is needed once; later calls find the grid
    // bound already and leave its columns as they are.
    if (grdKart->gridModel() == nullptr || grdKart->gridModel()->dataSet() != &cdsKart) {
        grdKart->setDataSet(&cdsKart);
        grdKart->gridModel()->setColumns(
            {GridColumn("NAME_IMUN", "Комплекс"), GridColumn("NAME_VID", "Вид"), GridColumn("DATE_IMUN", "Дата прививки"),
             GridColumn("NAME_PRE", "Препарат"), GridColumn("DOZA_PREP", "Доза"), GridColumn("NAME_IZM", "Ед.изм."),
             GridColumn("PREP_SERIA", "Серия"), GridColumn("NAME_IST", "Источник"), GridColumn("NAME_RESULT", "Результат"),
             GridColumn("RES_TYPE", "Тип"), GridColumn("RES_SIZE", "Размер"), GridColumn("DIAGNOS", "Диагноз"),
             GridColumn("R_OB", "Р.об"), GridColumn("R_ME", "Р.местн."), GridColumn("PRIM", "Примичание")});
        grdPlan->setDataSet(&cdsPlan);
        grdPlan->gridModel()->setColumns({GridColumn("NAME_IMUN", "Комплекс"), GridColumn("NAME_VID", "Вид"),
                                          GridColumn("DATE_PLAN_START", "Запланированная дата"),
                                          GridColumn("NAME_PREP", "Препарат"), GridColumn("DOZA_PREP", "Доза"),
                                          GridColumn("NAME_IZM", "Ед.изм.")});
    }
    placePlanPanel();
}

// A closed planned list counts as empty, so the final call hides its panel.
void TfrmMain::closeCardLists()
{
    cdsKart.Close();
    cdsPlan.Close();
    placePlanPanel();
}

// Reads both lists again and goes to their last rows. Failures are shown here and do not reach the
// caller, which can carry on closing its panel.
void TfrmMain::refreshCardLists()
{
    try {
        openCardLists();
        cdsKart.Last();
        cdsPlan.Last();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// Shows the planned list only when it has rows. Its height is half that of the pages less 20, but
// at least 60: 600 gives 280, while 150 would give 55 and so becomes 60.
void TfrmMain::placePlanPanel()
{
    const bool rows = cdsPlan.Active() && !cdsPlan.IsEmpty();
    pnlPlan->setVisible(rows);
    if (rows)
        pnlPlan->setFixedHeight(qMax(60, pgMain->height() / 2 - 20));
}

// The pages get their real height only when the window is laid out for showing, so the panel
// height worked out earlier is computed again.
void TfrmMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placePlanPanel();
}

// The last grid focused stays recorded when the focus moves to a box or button, which is what the
// commands rely on. Events are passed on, so the widgets behave as usual.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == deDate)
            DateEntered();
        else if (auto *g = qobject_cast<ui::DataGrid *>(watched))
            m_focusedList = g;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    // Escape closes one open panel at a time, in the order entry, template, exemption. With none
    // open it goes to QDialog, which closes the card.
    if (event->key() == Qt::Key_Escape) {
        if (EntryOpen()) {
            CancelClick();
            return;
        }
        if (!pnlTemplate->isHidden()) {
            TemplateCloseClick();
            return;
        }
        if (!pnlOtvod->isHidden()) {
            OtvodCancelClick();
            return;
        }
    }
    // Enter adds a template line or saves the exemption when that panel is open. While an entry is
    // open it is swallowed here, so that QDialog does not press its default button in the middle
    // of typing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!pnlTemplate->isHidden()) {
            TemplateAddLineClick();
            return;
        }
        if (!pnlOtvod->isHidden()) {
            OtvodSaveClick();
            return;
        }
        if (EntryOpen())
            return;  // the panel's own Enter order
    }
    QDialog::keyPressEvent(event);
}

// A disabled action ignores its shortcut as well as its button, so this also blocks the keys while
// an entry is open or another page is shown.
void TfrmMain::setCardCommands(bool enabled)
{
    for (QAction *a : {acAdd, acAddTemplate, acDelete, acEdit, acFind, acUnfilter, acGive, acTemplates})
        a->setEnabled(enabled);
}

void TfrmMain::setInfoCommands(bool enabled)
{
    for (QAction *a : {acInfoAdd, acInfoDelete, acInfoConfirm, acInfoCancel})
        a->setEnabled(enabled);
}

void TfrmMain::DeleteClick()
{
    // Acts on the given or planned list, whichever had the focus last. If it was another grid,
    // such as that of the complexes, nothing is deleted.
    ClientDataSet *list = m_focusedList == grdPlan ? &cdsPlan : m_focusedList == grdKart ? &cdsKart : nullptr;
    if (!list || !list->Active() || list->IsEmpty())
        return;
    try {
        list->Delete();
        list->ApplyUpdates(-1);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    // Deleting the last planned row leaves the panel with nothing to show.
    placePlanPanel();
}

// Turns a planned vaccination into one given today. It does nothing without a current planned row,
// or when that row already has a date of vaccination.
void TfrmMain::GiveClick()
{
    if (!cdsPlan.Active() || cdsPlan.IsEmpty() || !cdsPlan.FieldByName(QStringLiteral("DATE_IMUN")).IsNull())
        return;
    try {
        cdsPlan.Edit();
        cdsPlan.FieldByName(QStringLiteral("DATE_IMUN")).SetValue(QDate::currentDate());
        cdsPlan.Post();
        cdsPlan.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        // Without this, a failed post would leave the row in editing.
        discardEdit(cdsPlan);
        ui::kit::showError(QString(), e);
    }
    refreshCardLists();
}

// Works for the given, planned and exemption lists; with another grid focused, both this and the
// command that lifts the filter do nothing.
void TfrmMain::FindClick()
{
    if (m_focusedList == grdKart || m_focusedList == grdPlan || m_focusedList == grdOtvod)
        ShowFindDialog(m_focusedList);
}

void TfrmMain::UnfilterClick()
{
    if (m_focusedList == grdKart || m_focusedList == grdPlan || m_focusedList == grdOtvod)
        if (auto *ds = m_focusedList->gridModel()->dataSet())
            ds->SetFiltered(false);
}

void TfrmMain::TemplatesClick()
{
    // Opening the editor can throw, and then the error is shown and no dialog appears. Otherwise
    // the pointer destroys the editor after exec() returns, and its destructor rolls back what was
    // not confirmed.
    std::unique_ptr<TfrmInputShem> editor;
    try {
        editor.reset(TfrmInputShem::CreateEditor(this, m_user));
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    editor->exec();
}

// ---- the entry panel -----------------------------------------------------------------

bool TfrmMain::EntryOpen() const
{
    // Asks whether the panel itself was hidden, not whether it can be seen: isVisible() would also
    // be false while the window or its page is not shown.
    return !pnlEntry->isHidden();
}

void TfrmMain::AddClick()
{
    openEntry(EntryMode::Add);
}

void TfrmMain::EditClick()
{
    ClientDataSet *list = m_focusedList == grdPlan ? &cdsPlan : m_focusedList == grdKart ? &cdsKart : nullptr;
    if (!list || !list->Active() || list->IsEmpty())
        return;
    // The key is taken from the row now, and the record itself is read from the table in
    // openEntry(). A row whose key reads as 0 has nothing to open.
    m_editedIdit = list->FieldByName(QStringLiteral("IDIT")).AsInteger();
    if (m_editedIdit)
        openEntry(EntryMode::Edit);
}

// Empties the panel for a new entry and after closing one. m_filling keeps the emptied preparation
// box from running prepChosen(); the flag is simply lowered at the end, so callers must not hold
// it raised across this call.
void TfrmMain::clearEntry()
{
    m_filling = true;
    for (QComboBox *box : {cbVid, cbUnit, cbPrep, cbResult, cbEndTarget, cbDiagnos, cbSource})
        box->setCurrentIndex(-1);
    for (QLineEdit *box : {static_cast<QLineEdit *>(edDose), edSeria, static_cast<QLineEdit *>(edResSize), edEndDays,
                           edYear, edROb, edRMe, edNote})
        box->clear();
    cbResType->setCurrentIndex(-1);
    cbResType->setEditText(QString());
    // Clearing a date that was set also runs dateChanged(), which closes the lists of results and
    // diagnoses.
    deDate->setNull();
    edEndDays->setEnabled(false);
    m_endTargetCleared = false;
    m_filling = false;
}

void TfrmMain::openEntry(EntryMode mode)
{
    // A second request is ignored, so values already typed are not wiped.
    if (EntryOpen())
        return;
    m_mode = mode;
    // Commands and tabs stay locked until closeEntry(), so that the lists and the page cannot be
    // changed under an open entry.
    setCardCommands(false);
    pgMain->tabBar()->setEnabled(false);
    clearEntry();
    if (mode == EntryMode::Add) {
        grdComplexes->setEnabled(true);
        // A new entry has no date yet, and results are offered only for dated vaccinations;
        // filling from the closed lists empties both boxes.
        cdsResults.Close();
        cdsDiagnoses.Close();
        FillChoices(cbResult, cdsResults, "IDR", "NAME_RESULT");
        FillChoices(cbDiagnos, cdsDiagnoses, "IDD", "NAME_DIAGNOS");
        chEnd->setChecked(false);
        // Called directly because setChecked() emits nothing when the box is already unticked.
        endToggled(false);
        pnlEntry->setVisible(true);
        if (cdsComplexes.Active()) {
            // The move to the first complex is kept from running the scroll handler, since
            // complexChanged() is called once just below whether or not the list moved.
            m_filling = true;
            cdsComplexes.First();
            m_filling = false;
        }
        complexChanged(true);
        resultChosen();
        grdComplexes->setFocus();
        return;
    }
    // A stored vaccination keeps its complex; SaveClick() still reads the complex from this list,
    // so its position must not change.
    grdComplexes->setEnabled(false);
    pnlEntry->setVisible(true);
    try {
        const auto read = mainConnection().query(
            QStringLiteral("select id_imun,id_prep,prep_seria,id_ist,id_vid,doza_prep,id_izm,date_imun,prim,year_zb,"
                           "id_result,diagnos,r_ob,r_me,res_type,res_size,end_comp,end_comp_days from imun_tabl where "
                           "idit = ?"),
            {m_editedIdit});
        // The record as read is kept by column name and handed to UpdateVaccination() with the new
        // values. SaveClick() tells an update conflict apart from other refusals by the error that
        // call raises.
        m_editedRead.clear();
        if (!read.rows.isEmpty())
            for (int c = 0; c < read.columns.size(); ++c)
                m_editedRead.insert(read.columns.at(c).name, read.rows.first().at(c));
        if (!read.rows.isEmpty() && cdsComplexes.Active()) {
            const auto value = [&read](const char *column) { return read.value(0, QString::fromLatin1(column)); };
            // Locate() moves the list and would run the scroll handler; the kinds and preparations
            // are loaded explicitly once the complex is found.
            m_filling = true;
            const bool found = cdsComplexes.Locate(QStringLiteral("IDI"), value("ID_IMUN"));
            m_filling = false;
            if (found) {
                // The lists are loaded without proposing a kind, as the stored one is chosen
                // below.
                complexChanged(false);
                // Done with m_filling lowered, so the preparation's default dose, series, unit and
                // source are filled in first. The stored values that follow must come after it, or
                // the defaults would overwrite them.
                ChooseKey(cbPrep, value("ID_PREP"));
                m_filling = true;
                edSeria->setText(value("PREP_SERIA").toString());
                ChooseKey(cbSource, value("ID_IST"));
                ChooseKey(cbVid, value("ID_VID"));
                edDose->setText(DecimalText(value("DOZA_PREP")));
                ChooseKey(cbUnit, value("ID_IZM"));
                m_filling = false;
                deDate->setValue(value("DATE_IMUN"));
                // Makes sure that the result lists match the date before keys are looked up in
                // them. If the date box has already reported its change, this returns at once.
                dateChanged();
                // Choosing the result unlocks the diagnosis and reactions or empties them, so it
                // comes before they are filled.
                ChooseKey(cbResult, value("ID_RESULT"));
                ChooseKey(cbDiagnos, value("DIAGNOS"));
                edROb->setText(value("R_OB").toString());
                edRMe->setText(value("R_ME").toString());
                // END_COMP holds three cases: 0 or NULL for a complex not finished, a positive key
                // for the target to go on to, and -1 for finished without a target chosen. With -1
                // the box is ticked and the target stays empty.
                const int end = value("END_COMP").toInt();
                chEnd->setChecked(end != 0);
                // Loads the list of targets, which has to be there before a target can be chosen
                // below.
                endToggled(end != 0);
                if (end > 0) {
                    ChooseKey(cbEndTarget, end);
                    edEndDays->setText(value("END_COMP_DAYS").toString());
                }
                cbResType->setEditText(value("RES_TYPE").toString());
                edResSize->setText(value("RES_SIZE").isNull() ? QString() : value("RES_SIZE").toString());
                edNote->setText(value("PRIM").toString());
                edYear->setText(value("YEAR_ZB").toString());
            }
        }
    } catch (const std::exception &e) {
        // An error may arrive while the flag is raised. Left raised, it would keep the preparation
        // box and the complex list from reacting afterwards.
        m_filling = false;
        ui::kit::showError(QString(), e);
    }
    // Brings the result fields into line with the final choice: with no result, or result 1, they
    // are emptied and locked.
    resultChosen();
    cbPrep->setFocus();
}

// Ends an entry after saving or cancelling. The panel is hidden first, so EntryOpen() is already
// false while the boxes are emptied; the tabs and commands are released last.
void TfrmMain::closeEntry()
{
    pnlEntry->setVisible(false);
    clearEntry();
    // If the box was ticked, this runs endToggled(), which closes the list of targets.
    chEnd->setChecked(false);
    pgMain->tabBar()->setEnabled(true);
    setCardCommands(true);
}

// Loads the kinds and preparations of the current complex. With proposeKind it also applies the
// preparation's defaults and asks for the patient's next kind; editing passes false, because
// stored values follow.
void TfrmMain::complexChanged(bool proposeKind)
{
    // Without a complex the key is -1, the same one openLookups() uses for lists meant to be
    // empty.
    const QVariant complex = cdsComplexes.Active() && !cdsComplexes.IsEmpty() ? cdsComplexes.FieldValue(QStringLiteral("IDI"))
                                                                               : QVariant(-1);
    try {
        reopen(cdsKinds, "IDI", complex);
        reopen(cdsPreps, "IDI", complex);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    // The flag is lowered outright and not restored, so callers must not have it raised when they
    // come here.
    m_filling = true;
    FillChoices(cbVid, cdsKinds, "IDV", "NAME_VID");
    FillChoices(cbPrep, cdsPreps, "IDPR", "NAME_PREP");
    m_filling = false;
    if (!proposeKind)
        return;
    // The refill ran with the flag raised, so its change signal was ignored; dose, series, unit
    // and source are brought up to date here.
    prepChosen();
    try {
        ChooseKey(cbVid, ImunCardRoutines(*Datamod).NextKind(m_patient, complex.toInt()));
    } catch (const std::exception &) {
        cbVid->setCurrentIndex(-1);
    }
}

// Takes dose, series, unit and source from the chosen preparation, replacing what was in those
// boxes. With no preparation, or one not found in the list, all four are emptied.
void TfrmMain::prepChosen()
{
    const QVariant prep = ChosenKey(cbPrep);
    if (prep.isNull() || !cdsPreps.Active() || !cdsPreps.Locate(QStringLiteral("IDPR"), prep)) {
        edDose->clear();
        edSeria->clear();
        cbUnit->setCurrentIndex(-1);
        cbSource->setCurrentIndex(-1);
        return;
    }
    edDose->setText(DecimalText(cdsPreps.FieldValue(QStringLiteral("DOZA"))));
    edSeria->setText(cdsPreps.FieldByName(QStringLiteral("SERIA")).AsString());
    ChooseKey(cbUnit, cdsPreps.FieldValue(QStringLiteral("ID_IZM")));
    ChooseKey(cbSource, cdsPreps.FieldValue(QStringLiteral("ID_IST")));
}

void TfrmMain::dateChanged()
{
    const bool dated = !deDate->isNull();
    // The result lists are open exactly when there is a date. Changing one date for another
    // therefore returns here and keeps the result chosen; only setting the first date or removing
    // it goes further.
    if (dated == cdsResults.Active())
        return;
    // Refilling the boxes loses the selection, so the keys are remembered and chosen again. When
    // the date was removed the lists are closed and there is nothing left to choose.
    const QVariant result = ChosenKey(cbResult);
    const QVariant diagnosis = ChosenKey(cbDiagnos);
    try {
        if (dated) {
            cdsResults.Open();
            cdsDiagnoses.Open();
        } else {
            cdsResults.Close();
            cdsDiagnoses.Close();
        }
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    FillChoices(cbResult, cdsResults, "IDR", "NAME_RESULT");
    FillChoices(cbDiagnos, cdsDiagnoses, "IDD", "NAME_DIAGNOS");
    ChooseKey(cbResult, result);
    ChooseKey(cbDiagnos, diagnosis);
    resultChosen();
}

void TfrmMain::resultChosen()
{
    const QVariant result = ChosenKey(cbResult);
    // Result 1 counts as no result, here and in SaveClick(); the two conditions must stay alike.
    const bool none = result.isNull() || result.toInt() == 1;
    for (QWidget *w : {static_cast<QWidget *>(cbDiagnos), static_cast<QWidget *>(edROb), static_cast<QWidget *>(edRMe),
                       static_cast<QWidget *>(gbResValue)})
        w->setEnabled(!none);
    if (none) {
        cbDiagnos->setCurrentIndex(-1);
        edROb->clear();
        edRMe->clear();
        cbResType->setEditText(QString());
        edResSize->clear();
    }
}

// Opens the targets when the complex is marked finished and closes them when the mark is taken
// off. It may be called twice in a row, by the check box and then directly, without further
// effect.
void TfrmMain::endToggled(bool on)
{
    edEndDays->setEnabled(on);
    try {
        if (on && !cdsTargets.Active())
            cdsTargets.Open();
        else if (!on)
            cdsTargets.Close();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    // Refills only when the box does not yet match: ticked with an empty box loads the targets,
    // unticked with a filled one empties it. A second call with the same state thus keeps the
    // target already chosen.
    if (on != (cbEndTarget->count() > 0))
        FillChoices(cbEndTarget, cdsTargets, "IDS", "NAME");
}

void TfrmMain::DateEntered()
{
    // The date box can take the focus without an entry being open, and nothing is proposed then.
    if (!EntryOpen())
        return;
    // An edited vaccination keeps its own date; the last saved one fills
    // only an empty box there.
    if (m_mode == EntryMode::Edit && !deDate->isNull())
        return;
    // While adding, the box is set to this date whenever it gains the focus.
    deDate->setValue(s_lastSaved);
}

// Checks the required boxes, gathers the values and inserts or updates the vaccination. A missing
// or unreadable value, a declined duplicate and an update conflict leave the panel open; success
// and other refusals close it.
void TfrmMain::SaveClick()
{
    if (!EntryOpen())
        return;
    // Checked in this order, and the first one missing is reported, so the user gets one message
    // at a time. A date is not required here.
    const struct
    {
        QComboBox *box;
        const char *message;
    } required[] = {{cbPrep, "Необходимо выбрать препарат"},
                    {cbVid, "Необходимо выбрать вид"},
                    {cbUnit, "Необходимо выбрать Ед.изм"}};
    for (const auto &r : required)
        if (ChosenKey(r.box).isNull()) {
            ui::information(QString::fromUtf8(r.message), ui::kit::applicationTitle());
            return;
        }
    if (edDose->text().trimmed().isEmpty()) {
        ui::information(QStringLiteral("Необходимо указать дозу"), ui::kit::applicationTitle());
        return;
    }
    VaccinationValues v;
    try {
        v.complex = cdsComplexes.FieldValue(QStringLiteral("IDI"));
        v.kind = ChosenKey(cbVid);
        v.preparation = ChosenKey(cbPrep);
        v.unit = ChosenKey(cbUnit);
        v.result = ChosenKey(cbResult);
        // Without a result, or with result 1, the diagnosis is stored as -1. This repeats the rule
        // of resultChosen(), which has emptied the diagnosis box in that case.
        const bool noResult = v.result.isNull() || v.result.toInt() == 1;
        v.diagnosis = noResult ? QVariant(-1) : ChosenKey(cbDiagnos);
        v.source = ChosenKey(cbSource);
        v.date = deDate->value();
        v.generalReaction = textOrNull(edROb);
        v.localReaction = textOrNull(edRMe);
        v.note = textOrNull(edNote);
        v.series = textOrNull(edSeria);
        v.resultType = cbResType->currentText().isEmpty() ? QVariant() : QVariant(cbResType->currentText());
        v.dose = decimalOf(edDose->text());
        v.resultSize = wholeOf(edResSize->text());
        // An unticked box gives 0 and a chosen target gives its key, say 12. Ticked without a
        // target gives 0 if the target was emptied with Delete and -1 if it was left alone;
        // openEntry() reads these values back.
        v.endComp = !chEnd->isChecked() ? 0
            : !ChosenKey(cbEndTarget).isNull() ? ChosenKey(cbEndTarget).toInt()
            : m_endTargetCleared ? 0 : -1;
        v.endCompDays = wholeOf(edEndDays->text());
        v.user = m_user;
    } catch (const std::exception &e) {
        // Reached for a dose or number that cannot be read. Nothing has been written yet, so the
        // panel stays open for correction.
        ui::kit::showError(QString(), e);
        return;
    }
    try {
        ImunCardRoutines routines(*Datamod);
        // The question defaults to No, and an answer other than Yes returns to the open panel with
        // nothing inserted.
        if (m_mode == EntryMode::Add) {
            // Two nurses entering one vaccination: the second is asked.
            if (routines.SameVaccinationExists(m_patient, v)
                && ui::askYesNo(QStringLiteral("Такая прививка (комплекс, вид и дата) уже есть в карте.\n"
                                               "Добавить ещё одну?"),
                                ui::kConfirmCaption, ui::MessageButton::No)
                       != ui::MessageButton::Yes)
                return;
            routines.InsertVaccination(m_patient, v);
        } else {
            // The values read when the entry was opened go along, so that the stored record can be
            // compared with what the user saw.
            routines.UpdateVaccination(m_editedIdit, v, m_editedRead);
        }
        refreshCardLists();
        // Reached only when the record was written, so a refused entry does not change the date
        // proposed next.
        s_lastSaved = v.date.toDate();
    } catch (const platform::db::Error &e) {
        ShowPlainMessage(ui::kit::messageText(e));
        // Changed by another nurse: the entry stays as typed; cancelled and
        // opened again, it shows the stored one.
        const bool changed = e.kind() == platform::db::ErrorKind::UpdateConflict
                             && e.message() != ImunCardRoutines::VaccinationGoneText();
        // The lists are read again after a refusal too, as the record may have been changed or
        // removed by someone else.
        try {
            refreshCardLists();
        } catch (const std::exception &) {
        }
        // Only a conflict over a record that still exists keeps the panel open; one that is gone
        // cannot be saved by trying again, so the entry is closed.
        if (changed)
            return;
    } catch (const std::exception &e) {
        ShowPlainMessage(ui::kit::messageText(e));
        // The lists show what another user left.
        try {
            refreshCardLists();
        } catch (const std::exception &) {
        }
    }
    closeEntry();
}

// Drops what was typed without asking; nothing has been written to the database before
// SaveClick().
void TfrmMain::CancelClick()
{
    if (EntryOpen())
        closeEntry();
}

// ---- the template panel ---------------------------------------------------------------

void TfrmMain::AddTemplateClick()
{
    // The lines are read anew at each opening, so changes confirmed in the template editor are
    // seen here.
    try {
        cdsTemplateLines.Close();
        cdsTemplateLines.Params().ParamByName(QStringLiteral("IDU")).Value = m_user;
        cdsTemplateLines.Open();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
        return;
    }
    grdTemplateLines->setDataSet(&cdsTemplateLines);
    grdTemplateLines->gridModel()->setColumns({GridColumn("NAME", "Шаблоны")});
    // The tabs stay locked until TemplateCloseClick(), which is the counterpart of this method.
    pgMain->tabBar()->setEnabled(false);
    pnlTemplate->setVisible(true);
    grdTemplateLines->setFocus();
}

void TfrmMain::TemplateAddLineClick()
{
    // Without a current line there are no values to take over.
    if (!cdsTemplateLines.Active() || cdsTemplateLines.IsEmpty())
        return;
    VaccinationValues line;
    line.complex = cdsTemplateLines.FieldValue(QStringLiteral("IDI"));
    line.kind = cdsTemplateLines.FieldValue(QStringLiteral("IDV"));
    line.date = cdsTemplateLines.FieldValue(QStringLiteral("DATE_IMUN"));
    line.preparation = cdsTemplateLines.FieldValue(QStringLiteral("ID_PREP"));
    line.unit = cdsTemplateLines.FieldValue(QStringLiteral("ID_IZM"));
    line.dose = cdsTemplateLines.FieldValue(QStringLiteral("DOZA_PREP"));
    line.series = cdsTemplateLines.FieldValue(QStringLiteral("PREP_SERIA"));
    try {
        // The line's seven values go to the routine as they are stored. The panel stays open
        // afterwards, so several lines can be added one after another.
        ImunCardRoutines(*Datamod).InsertTemplateLine(m_patient, m_user, line);
    } catch (const std::exception &e) {
        ShowPlainMessage(ui::kit::messageText(e));
    }
    // Read again after a failure as well, so the lists show what is really stored.
    refreshCardLists();
}

// Undoes what AddTemplateClick() set up: the panel, the open list and the locked tabs. Lines
// already added stay in the card.
void TfrmMain::TemplateCloseClick()
{
    pnlTemplate->setVisible(false);
    cdsTemplateLines.Close();
    pgMain->tabBar()->setEnabled(true);
}

// ---- pages -------------------------------------------------------------------------

void TfrmMain::ShowPage(int index)
{
    // F1 and F2 come here and bypass the tab bar, so its lock has to be respected explicitly.
    // Otherwise a page could be changed with an entry still open.
    if (pgMain->tabBar()->isEnabled())
        pgMain->setCurrentIndex(index);
}

void TfrmMain::leaveInfoPage()
{
    // Refused edits stay unwritten, quietly.
    for (ClientDataSet *ds : {&cdsAcc, &cdsInfHad}) {
        // Each list has its own try block, so a failure in one neither skips the other nor
        // prevents its own closing. pageChanged() also comes here from pages where these lists are
        // closed, so applyPending() has to accept a closed list.
        try {
            applyPending(*ds);
        } catch (const std::exception &) {
        }
        ds->Close();
    }
}

// Puts away what belongs to the pages and then opens the lists of the one now shown. Edits on the
// information page are sent first, while an exemption still being typed is discarded.
void TfrmMain::pageChanged(int index)
{
    m_page = index;
    leaveInfoPage();
    closeCardLists();
    if (OtvodMode() != ExemptionMode::Hidden)
        closeOtvodPanel(true);
    // Closed after the past illnesses, whose infection names are looked up in it.
    cdsInfChoices.Close();
    // The page is recognised by its caption, not its number. Rewording a tab in the constructor
    // means changing it here and in closeOtvodPanel(), or the page would be treated as the
    // information page.
    const QString caption = pgMain->tabText(index);
    try {
        if (caption == QLatin1String("Карта")) {
            setCardCommands(true);
            setInfoCommands(false);
            openCardLists();
        } else if (caption == QLatin1String("Отводы")) {
            // There is nothing to open: the exemptions are opened by SetPatient() and stay open
            // across page changes.
            setCardCommands(false);
            setInfoCommands(false);
        } else {
            setInfoCommands(true);
            setCardCommands(false);
            cdsAcc.Open();
            // The choices are opened before the past illnesses, because the infection column takes
            // its names from them.
            cdsInfChoices.Open();
            cdsInfHad.Open();
            // The grids are bound on the first visit to the page; later visits just reopen the
            // lists.
            if (!grdAcc->gridModel()) {
                grdAcc->setDataSet(&cdsAcc);
                grdAcc->gridModel()->setColumns({GridColumn("START_ACC", "Постановка", true),
                                                 GridColumn("END_ACC", "Снятие", true)});
                grdInfHad->setDataSet(&cdsInfHad);
                grdInfHad->gridModel()->setColumns({GridColumn("DATE_INF", "Дата заболевания", true),
                                                    GridColumn("INFECTION", "Инфекция", true)});
                // The column shows the infection's name, but the choice is tied to the key field
                // ID_INF, as the name itself is a lookup field.
                grdInfHad->setItemDelegateForColumn(
                    grdInfHad->gridModel()->modelColumn(QStringLiteral("INFECTION")),
                    new ChoiceColumn(&cdsInfHad, QStringLiteral("ID_INF"), &cdsInfChoices, "ID_INF", "NAME_INF",
                                     grdInfHad));
            }
        }
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// ---- "Отводы" ---------------------------------------------------------------------------

TfrmMain::ExemptionMode TfrmMain::OtvodMode() const
{
    // There is no stored mode: it is derived from the panel and from which command is left
    // enabled. Adding disables edit and delete, editing disables add. Enabling acOtvAdd while an
    // exemption is being edited would therefore turn its saving into an insert.
    if (pnlOtvod->isHidden())
        return ExemptionMode::Hidden;
    return acOtvAdd->isEnabled() ? ExemptionMode::Add : ExemptionMode::Edit;
}

// Opens the panel for a new exemption starting and ending today. Leaving the add command enabled
// is what marks the mode for OtvodMode().
void TfrmMain::OtvodAddClick()
{
    if (OtvodMode() != ExemptionMode::Hidden)
        return;
    setCardCommands(false);
    acOtvEdit->setEnabled(false);
    acOtvDelete->setEnabled(false);
    deOtvStart->setValue(QDate::currentDate());
    deOtvEnd->setValue(QDate::currentDate());
    cbOtvCause->setCurrentIndex(-1);
    cbOtvInfection->setCurrentIndex(-1);
    chOtvAll->setChecked(false);
    // The list is locked so that its current row cannot move while the panel is open;
    // closeOtvodPanel() unlocks it.
    grdOtvod->setEnabled(false);
    pnlOtvod->setVisible(true);
}

void TfrmMain::OtvodEditClick()
{
    if (OtvodMode() != ExemptionMode::Hidden || !cdsOtvod.Active() || cdsOtvod.IsEmpty())
        return;
    setCardCommands(false);
    // Disabling the add command is what makes OtvodMode() report editing.
    acOtvAdd->setEnabled(false);
    acOtvDelete->setEnabled(false);
    deOtvStart->setValue(cdsOtvod.FieldValue(QStringLiteral("DATE_START")));
    deOtvEnd->setValue(cdsOtvod.FieldValue(QStringLiteral("DATE_END")));
    ChooseKey(cbOtvCause, cdsOtvod.FieldValue(QStringLiteral("ID_COUSE")));
    // Set before the infection, because ticking the box empties the infection choice. An exemption
    // from all infections has no single one to show.
    chOtvAll->setChecked(cdsOtvod.FieldByName(QStringLiteral("ALL_INFECTION")).AsInteger() == 1);
    if (!chOtvAll->isChecked())
        ChooseKey(cbOtvInfection, cdsOtvod.FieldValue(QStringLiteral("IDI")));
    grdOtvod->setEnabled(false);
    pnlOtvod->setVisible(true);
}

// Hides the panel and puts the commands back. Cancelling and changing the page pass true, which
// drops the open edit and the changes not yet applied; a successful save passes false.
void TfrmMain::closeOtvodPanel(bool discard)
{
    if (discard) {
        discardEdit(cdsOtvod);
        if (cdsOtvod.Active())
            cdsOtvod.CancelUpdates();
    }
    pnlOtvod->setVisible(false);
    for (QAction *a : {acOtvAdd, acOtvEdit, acOtvDelete})
        a->setEnabled(true);
    pgMain->tabBar()->setEnabled(true);
    // This may run during a page change, when the current tab is already the new one, so the card
    // commands are enabled only if that is the card page.
    setCardCommands(pgMain->tabText(pgMain->currentIndex()) == QLatin1String("Карта"));
    grdOtvod->setEnabled(true);
}

void TfrmMain::OtvodSaveClick()
{
    // Taken once at the start, since the mode is read from widgets and both the saving and the
    // error path depend on it.
    const ExemptionMode mode = OtvodMode();
    if (mode == ExemptionMode::Hidden)
        return;
    const bool all = chOtvAll->isChecked();
    // For all infections the single key is NULL; otherwise an infection must be chosen before
    // anything is written.
    const QVariant infection = all ? QVariant() : ChosenKey(cbOtvInfection);
    if (!all && infection.isNull()) {
        ShowPlainMessage(QStringLiteral("Произошла ошибка, не указан один из параметров"));
        return;
    }
    try {
        if (mode == ExemptionMode::Add) {
            ImunCardRoutines(*Datamod).InsertExemption(m_patient, infection, deOtvStart->value().toDate(),
                                                       deOtvEnd->value().toDate(), all, ChosenKey(cbOtvCause));
            // Pending changes are sent before the list is closed; the new row came from the
            // routine and is seen only after reopening.
            applyPending(cdsOtvod);
            cdsOtvod.Close();
            cdsOtvod.Open();
            cdsOtvod.Last();
        } else {
            // Editing writes to the current row, which is still the one shown in the panel because
            // the list was locked when it opened.
            cdsOtvod.Edit();
            cdsOtvod.FieldByName(QStringLiteral("DATE_START")).SetValue(deOtvStart->value());
            cdsOtvod.FieldByName(QStringLiteral("DATE_END")).SetValue(deOtvEnd->value());
            cdsOtvod.FieldByName(QStringLiteral("ID_COUSE")).SetValue(ChosenKey(cbOtvCause));
            cdsOtvod.FieldByName(QStringLiteral("IDI")).SetValue(infection);
            cdsOtvod.FieldByName(QStringLiteral("ALL_INFECTION")).SetValue(all ? 1 : 0);
            cdsOtvod.Post();
            // Cleared just before applying, so that a message found afterwards can only come from
            // this update.
            m_otvodRefusal.clear();
            cdsOtvod.ApplyUpdates(-1);
            // A refused row is told like a refused insert: the panel stays.
            if (!m_otvodRefusal.isEmpty())
                throw platform::db::Error(platform::db::ErrorKind::Database, m_otvodRefusal);
        }
    } catch (const std::exception &e) {
        // The row goes back to its stored values while the panel keeps what was typed, so that the
        // user can correct it and save again.
        discardEdit(cdsOtvod);
        if (mode == ExemptionMode::Edit && cdsOtvod.Active())
            cdsOtvod.CancelUpdates();
        ui::kit::showError(QString(), e);
        return;
    }
    closeOtvodPanel(false);
}

// Also reached by Escape. Without an open panel there is nothing to discard.
void TfrmMain::OtvodCancelClick()
{
    if (OtvodMode() != ExemptionMode::Hidden)
        closeOtvodPanel(true);
}

void TfrmMain::OtvodDeleteClick()
{
    // Not available while the panel is open, as the row could be the one being edited.
    if (OtvodMode() != ExemptionMode::Hidden || !cdsOtvod.Active() || cdsOtvod.IsEmpty())
        return;
    try {
        cdsOtvod.Delete();
        cdsOtvod.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// ---- "Информация" -------------------------------------------------------------------------

void TfrmMain::InfoAddClick()
{
    // Adds a row dated today to the grid last focused, through a routine, because the data sets
    // themselves refuse inserts. Other edits are sent first, and the list is reopened to bring in
    // the new row.
    const QDate today = QDate::currentDate();
    try {
        if (m_focusedList == grdAcc) {
            applyPending(cdsAcc);
            ImunCardRoutines(*Datamod).AddRegisterPeriod(m_patient, today);
            cdsAcc.Close();
            cdsAcc.Open();
            cdsAcc.Last();
        } else if (m_focusedList == grdInfHad) {
            applyPending(cdsInfHad);
            ImunCardRoutines(*Datamod).AddInfectionHad(m_patient, today);
            cdsInfHad.Close();
            cdsInfHad.Open();
            cdsInfHad.Last();
        }
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmMain::InfoDeleteClick()
{
    // With neither of the two information grids focused, nothing is deleted.
    ClientDataSet *list = m_focusedList == grdAcc ? &cdsAcc : m_focusedList == grdInfHad ? &cdsInfHad : nullptr;
    if (!list || !list->Active() || list->IsEmpty())
        return;
    try {
        list->Delete();
        list->ApplyUpdates(-1);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// Sends the edits of both lists and marks the patient as registered if one of the periods covers
// today. Without such a period the mark is simply not set; nothing here takes it off.
void TfrmMain::InfoConfirmClick()
{
    try {
        if (cdsAcc.Active()) {
            // Applied before the periods are examined, so that the check sees the dates just
            // typed.
            applyPending(cdsAcc);
            const QDate today = QDate::currentDate();
            const int start = cdsAcc.FieldByName(QStringLiteral("START_ACC")).Index();
            const int end = cdsAcc.FieldByName(QStringLiteral("END_ACC")).Index();
            bool onRegister = false;
            // Rows are read by number, so the grid's current row does not move. The loop stops at
            // the first period that fits.
            for (int r = 0, n = cdsAcc.RecordCount(); r < n && !onRegister; ++r) {
                const QVariant from = cdsAcc.ValueAt(r, start);
                const QVariant to = cdsAcc.ValueAt(r, end);
                // Both ends count and a missing end means still registered. With today the 10th, a
                // period from the 1st fits if it has no end or ends on the 10th, but not if it
                // ended on the 9th. A row without a start does not count.
                onRegister = !from.isNull() && from.toDate() <= today && (to.isNull() || to.toDate() >= today);
            }
            if (onRegister)
                ImunCardRoutines(*Datamod).MarkOnRegister(m_patient);
        }
        applyPending(cdsInfHad);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// Gives up the row being typed in either list. Rows already posted or sent are not taken back.
void TfrmMain::InfoCancelClick()
{
    discardEdit(cdsAcc);
    discardEdit(cdsInfHad);
}
