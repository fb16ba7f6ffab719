/*
 * Runs the visit editor window for the current patient: the visit list at the left, the card pages
 * beside it, the dates and save buttons below. The constructor builds the controls and their
 * hooks; the first showing runs FormShow, which opens the datasets according to VisitKind and
 * ExistingMode, so both must be set before the window shows. Scrolling then runs the module's
 * handlers, while LoadVisitControls copies the current visit into the controls not bound to a
 * field, with a flag raised so that filling is not taken for typing. FormClose syncs the register
 * marks, detaches the handlers and drops the filters, once per window.
 */
#include "visits/TVisitsFM.h"

#include "visits/VisitEditorRules.h"
#include "visits/VisitListDrawing.h"
#include "visits/VisitWidgets.h"

#include "core/CurrentPatient.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/routines/RegisterMarks.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/AreaHooks.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

// Set as the last part of the constructor and cleared by the destructor if it still points to that
// window, so it must be tested for null before use.
TVisitsFM *VisitsFM = nullptr;


using visits::PanelBar;
using visits::ValueChoice;

namespace {

// FormShow builds this index in descending order, so inside one visit the row with the greater
// F_IS_MAIN_IN_VISIT comes first and then the newer F_ID. Rows (main 0, id 9), (main 1, id 4),
// (main 0, id 7) of one visit come out as 4, 9, 7.
const QString kDiseasesIndex = QStringLiteral("DISEASES_IND");
// Shown when mkbName finds no row. A code that is found but has an empty DISPLAY_NAME shows an
// empty label instead.
const QString kNotInMkb = QStringLiteral("НЕ НАЙДЕН В СПРАВОЧНИКЕ МКБ");

// The pregnancy combos and their columns; the platelets one has its own map.
const std::pair<const char *, const char *> kPregnancyCombos[] = {
    {"cbFetusDevelDelay", "FETUS_DEVEL_DELAY"}, {"cbDopplerMPK", "DOPPLER_MPK"},
    {"cbKTG", "KTG"},                           {"cbPlacThickError", "PLAC_THICK_ERROR"},
    {"cbWater", "NEAR_FETUS_WATER"},            {"cbAntiBodies", "ANTI_REZUS_ANTIBODIES"},
    {"cbInfectAgent", "INFECT_AGENT_PRESENCE"}, {"cbBillIncrease", "BILIRUBIN_INCREASE"},
    {"cbCommonProtein", "COMMON_PROTEIN_GL"},   {"cbGlucosa", "GLUCOSE_GL"},
    {"cbGemoglobin", "GEMOGLOBIN_GL"},          {"cbSistPressure", "SIST_BLOOD_PRESS"},
    {"cbDiasistPressure", "DIAST_BLOOD_PRESS"}, {"cbProteinurea", "PROTEINURIA_GL"},
    {"cbTromAmount", "TROMBOCIT_AMOUNT"},       {"cbRFMK", "RFMK"},
    {"cbACTV", "ACTV"}};

// The number lives in a dynamic property, so any control can carry it. Section panels are looked
// up by it, and the doctor's code field and name label keep record numbers in it, so the spelling
// "Tag" must match in all readers.
void setTag(QObject *o, int tag)
{
    o->setProperty("Tag", tag);
}

// With a null dataset the edit is still made but stays unbound, which lets the layout be built
// without a data module.
QLineEdit *boundEdit(QWidget *parent, const char *name, ClientDataSet *ds, const char *field, int tag,
                     int maxLength = 0)
{
    QLineEdit *e = kit::lineEdit(parent, name, maxLength);
    setTag(e, tag);
    if (ds)
        FieldBinding::bind(e, ds, QString::fromLatin1(field));
    return e;
}

// These boxes are not bound to a field: LoadVisitControls puts the stored value in, and a change
// by the user reaches the dataset through separate handlers.
NullableDateEdit *dateEdit(QWidget *parent, const char *name, int tag)
{
    auto *d = kit::dateBox(parent, name);
    setTag(d, tag);
    return d;
}

// The name of a code in a reference dataset of the module (opened when
// closed): F_NAME of the row whose F_KOD is the code; empty when not found.
QString referenceName(const char *dataSetName, const QVariant &code)
{
    // No module or no such dataset gives an empty name, the same answer as a code that is not
    // found.
    ClientDataSet *ref = Datamod ? Datamod->dataSet(QString::fromLatin1(dataSetName)) : nullptr;
    if (!ref)
        return {};
    if (!ref->Active())
        ref->Open();
    // The locate moves the current row of a dataset shared through the module, so callers must not
    // rely on its earlier position. A code that is not a number is looked up as 0.
    if (!ref->Locate(QStringLiteral("F_KOD"), code.toInt()))
        return {};
    return ref->FieldByName(QStringLiteral("F_NAME")).AsString();
}

// DISPLAY_NAME of an ICD-10 code in cdsIndices; nullopt when not there.
std::optional<QString> mkbName(const QString &code)
{
    // The optional keeps two cases apart: nullopt for a code that is not there, and a possibly
    // empty string for one that is. Callers turn only the first into the "not found" text.
    ClientDataSet *indices = Datamod ? Datamod->dataSet(QStringLiteral("cdsIndices")) : nullptr;
    if (!indices)
        return std::nullopt;
    if (!indices->Active())
        indices->Open();
    // The code is compared as given, so a caller holding padded text trims it first, as
    // LoadVisitControls does for the dispensary code.
    if (!indices->Locate(QStringLiteral("KOD_ALT"), code))
        return std::nullopt;
    return indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
}

// A parameter by position, on the client dataset or its provider's source.
void setParamAt(ClientDataSet *ds, int index, const QVariant &value)
{
    // Index 0 needs at least one parameter here. When the client dataset has none, the value goes
    // to the dataset behind its provider; when that has none either, nothing is set. Datamod is
    // used without a null test, so this is for callers that already have a module.
    if (ds->Params().Count() > index) {
        ds->Params()[index].Value = value;
        return;
    }
    if (DataSetProvider *p = Datamod->ProviderOf(ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
        p->DataSet()->Params()[index].Value = value;
}

void reopenFor(ClientDataSet *ds, int idp)
{
    if (!ds)
        return;
    // The parameter is set between Close and Open, so that the rows fetched are those of the
    // patient given. An already open dataset would otherwise keep showing the previous patient's.
    ds->Close();
    setParamAt(ds, 0, idp);
    ds->Open();
}

void openIfClosed(const char *name)
{
    // A dataset that is already open keeps its rows and its position; use reopenFor when the rows
    // depend on the patient.
    if (ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(name)); ds && !ds->Active())
        ds->Open();
}

} // namespace

// ---- Creation -------------------------------------------------------------------

TVisitsFM::TVisitsFM(QWidget *parent) : kit::Window(parent), m_dm(Datamod)
{
    setObjectName(QStringLiteral("VisitsFM"));
    setWindowTitle(QStringLiteral("Регистрация посещений"));
    // CustomizeWindowHint turns off the default title bar buttons, so the ones wanted are named
    // one by one. There is no maximize button, which agrees with the fixed size set below.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (m_dm)
        m_patientData = TDatamod::PatientDataShown(*m_dm, {m_dm->cdsVisitsAG, m_dm->FcdsVisitPREG, m_dm->FcdsVisitsMI});
    // The layout comes first, because the controls and the entries of m_actions do not exist
    // before it.
    buildLayout();
    ConnectEntryCommands();
    ConnectFieldChecks();
    ConnectVisitCommands();
    ConnectSaveCommands();
    ConnectCard();
    buildAgLists();
    // The client area of 785 by 664, taller by the command rows that wrap.
    const int wrapped = tlbVisits->heightForWidth(785) - tlbVisits->sizeHint().height();
    // If the tool bar's one-row hint is 30 and it needs 60 at a width of 785, the window becomes
    // 694 high. The max keeps a negative difference from making it lower than 664.
    setFixedSize(785, 664 + std::max(0, wrapped));
    if (m_dm) {
        // The hypertension lists' sources, bound by their pages.
        for (const char *name : {"cdsAGDiff", "cdsAGHosp", "cdsAGInvalid"}) {
            // Cutting the first three letters turns cdsAGDiff into dsAGDiff, so a new name in this
            // list must also start with "cds".
            auto *source = new DataSource(QStringLiteral("ds") + QString::fromLatin1(name).mid(3), this);
            source->SetDataSet(m_dm->dataSet(QString::fromLatin1(name)));
            m_listSources << source;
        }
        openIfClosed("cdsIndices");
        // The dispensary rows are fetched for the patient current at construction, while most of
        // the other patient data waits for FormShow.
        reopenFor(m_dm->dataSet(QStringLiteral("cdsDispensary")), currentPatient().Key());
    }
    // Known to the others only once it stands (a failed opening above
    // leaves no editor behind).
    VisitsFM = this;
    if (m_dm)
        m_dm->VisitEditor = this;
    // F5 from any of the window's controls, before the control sees it.
    kit::onKeyInArea(this, [this](QWidget *, const QKeyEvent &key) {
        // False passes the key on to the control; true ends its handling here, with the focus
        // moved to the visit's result.
        if (key.key() != Qt::Key_F5)
            return false;
        edDBResult->setFocus();
        return true;
    });
    kit::onKeyInArea(tvVisitInfo, [this](QWidget *w, const QKeyEvent &key) {
        // The area may hold more than the tree itself, hence the test of w. When tvVisitInfoEnter
        // returns false, Enter goes on to the tree as usual.
        return w == tvVisitInfo && kit::isEnterKey(key.key()) && tvVisitInfoEnter();
    });
}

// A window destroyed without having been closed still gets its FormClose here, while its controls
// and the datasets can be used. A window that was never shown has nothing to undo there.
TVisitsFM::~TVisitsFM()
{
    if (m_shown && !m_closed)
        FormClose();
    if (m_dm) {
        // These are closed and not deleted, since they were obtained from the module by name and
        // the next editor opens them again.
        for (const char *name : {"cdsAGDiff", "cdsAGHosp", "cdsAGInvalid", "cdsDispensary"})
            if (ClientDataSet *ds = m_dm->dataSet(QString::fromLatin1(name)))
                ds->Close();
        // The comparison matters when a second editor was created before this one went: the
        // pointer then belongs to the newer window and must stay.
        if (m_dm->VisitEditor == this)
            m_dm->VisitEditor = nullptr;
    }
    // The sources go in the destructor's body, ahead of the base class destructor that takes down
    // the window's remaining children.
    qDeleteAll(m_listSources);
    if (VisitsFM == this)
        VisitsFM = nullptr;
}

// The object name doubles as the key in m_actions, so action(name) finds the command later. Names
// must differ: a repeated one would replace the earlier entry in the table.
QAction *TVisitsFM::makeAction(const char *name, const QString &hint)
{
    auto *a = new QAction(hint, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    // Adding, deleting, saving and the windows of the visit come with their
    // own work; until then their commands stay off.
    a->setEnabled(false);
    m_actions.insert(a->objectName(), a);
    return a;
}

// Builds from top to bottom: tool bar, left panel, pages, buttons. The signal connections stand at
// the end because they name date boxes made both in the coupon page and in the bottom panel.
void TVisitsFM::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Tool bar.
    tlbVisits = new platform::ui::kit::ToolRows(this);
    tlbVisits->setObjectName(QStringLiteral("tlbVisits"));
    tlbVisits->addLabel(QStringLiteral(" Посещения : "));
    const std::pair<const char *, const char *> visitActions[] = {
        {"acAddVisit", "Добавить посещение"}, {"acDelVisit", "Удалить посещение"},
        {"acPasteToPattern", "Запомнить как шаблон медосмотра"}, {"acPrint", "Печать посещения"},
        {"acPrintN", "Печать направления"}, {"acHist", "История посещений"},
        {"acFilterAGVisits", "Фильтр АГ-визитов"}, {"acPrepareAGVisit", "Подготовить АГ-карту "},
        {"acIsDD", "Исследования ДД"}, {"acUdd", "Углубленная ДД"}};
    // The order of this list is the order on the tool bar. Names are plain Latin text, while hints
    // are Cyrillic and therefore go through fromUtf8.
    for (const auto &[name, hint] : visitActions)
        tlbVisits->addAction(makeAction(name, QString::fromUtf8(hint)));
    // The register card's command shows its full name; its button's hint
    // stays short.
    action(QStringLiteral("acPrepareAGVisit"))->setText(QStringLiteral("Подготовить карту АГ-наблюдения"));
    QAction *dorz = makeAction("tbDorz", QStringLiteral("ДОРЗ"));
    tlbVisits->addAction(dorz);
    tlbVisits->addSeparator();
    tlbVisits->addLabel(QStringLiteral("Заболевания : "));
    const std::pair<const char *, const char *> diseaseActions[] = {
        {"acAddDisease", "Добавить заболевание"}, {"acChangeDisease", "Исправить заболевание"},
        {"acDelDisease", "Удалить заболевание"}, {"acSetDiseaseMain", "Основное заболевание"},
        {"acDispensary", "Диспансерное наблюдение"}, {"acShowRecepts", "Льготные рецепты"},
        {"acService", "Мед.услуги"}, {"acActionsPat", "Оздоровительные мероприятия"},
        {"acIzve", "Извещение КВ"}, {"acDH", "Протокол осмотра"}, {"acHospList", "Больничный лист"},
        {"acPrintSt", "Справка о стоимости"}};
    for (const auto &[name, hint] : diseaseActions)
        tlbVisits->addAction(makeAction(name, QString::fromUtf8(hint)));
    // Registered in m_actions like the others but given no place on the tool bar here, and hidden
    // from the start.
    QAction *kvFilter = makeAction("tbKVFilter", QStringLiteral("Фильтр КВ-обращений"));
    kvFilter->setVisible(false);
    root->addWidget(tlbVisits);
    // These three are not put on the tool bar either. The enabled state of the first two drives
    // the buttons in the bottom panel.
    QAction *save = makeAction("acSave", QStringLiteral("Сохранить"));
    QAction *cancel = makeAction("acCancel", QStringLiteral("Отменить"));
    QAction *exit = makeAction("acExit", QStringLiteral("Выход"));
    connect(exit, &QAction::triggered, this, &TVisitsFM::acExitExecute);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(2);
    root->addLayout(middle, 1);

    // Left panel: the section tree over the visit list.
    pnlVisitsAGInfo = new QWidget(this);
    pnlVisitsAGInfo->setObjectName(QStringLiteral("pnlVisitsAGInfo"));
    pnlVisitsAGInfo->setFixedWidth(170);
    auto *left = new QVBoxLayout(pnlVisitsAGInfo);
    left->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Vertical, pnlVisitsAGInfo);
    left->addWidget(splitter);
    // Must run before the next line, which hands the tree it creates to the splitter. The splitter
    // stacks in order of adding, so the tree stands above the visit list.
    buildSectionTree();
    splitter->addWidget(tvVisitInfo);
    dbgGridDate = new platform::ui::DataGrid(splitter);
    dbgGridDate->setObjectName(QStringLiteral("dbgGridDate"));
    dbgGridDate->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgGridDate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    splitter->addWidget(dbgGridDate);
    if (m_dm) {
        // The list reads the module's cdsVisit directly, the same dataset the coupon's bound
        // fields use, so both speak of one current row.
        dbgGridDate->setDataSet(m_dm->cdsVisit);
        dbgGridDate->gridModel()->setColumns({{QStringLiteral("F_HANDLE_ID"), QStringLiteral("Код об- ращения"), 50},
                                              {QStringLiteral("F_DATE_VISIT"), QStringLiteral("Дата посещения"), 75}});
    }
    dbgGridDate->setItemDelegate(new visits::VisitListDelegate(dbgGridDate));
    middle->addWidget(pnlVisitsAGInfo);

    // Client panel: the pages.
    pnlUsualVisit = new QWidget(this);
    pnlUsualVisit->setObjectName(QStringLiteral("pnlUsualVisit"));
    auto *client = new QVBoxLayout(pnlUsualVisit);
    client->setContentsMargins(0, 0, 0, 0);
    pgcFullVisit = new QTabWidget(pnlUsualVisit);
    pgcFullVisit->setObjectName(QStringLiteral("pgcFullVisit"));
    pgcFullVisit->setTabPosition(QTabWidget::South);
    client->addWidget(pgcFullVisit);
    buildCardPages();
    middle->addWidget(pnlUsualVisit, 1);

    // Bottom panel.
    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *bottom = new QHBoxLayout(pnlButtons);
    stbVisitData = new PanelBar("stbVisitData", QStringLiteral("ID визит"), pnlButtons);
    bottom->addWidget(stbVisitData, 1);
    bottom->addWidget(new QLabel(QStringLiteral("Дата сохранения"), pnlButtons));
    dteSave = dateEdit(pnlButtons, "dteSave", 480);
    bottom->addWidget(dteSave);
    bottom->addWidget(new QLabel(QStringLiteral("Дата выдачи"), pnlButtons));
    dteDatPol = dateEdit(pnlButtons, "dteDatPol", 480);
    bottom->addWidget(dteDatPol);
    auto *bSaveVisit = kit::button(pnlButtons, "bSaveVisit", QStringLiteral("Сохранить"));
    m_saveButton = bSaveVisit;
    auto *sbCancel = kit::button(pnlButtons, "sbCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(sbCancel);
    // Set by hand because the actions were disabled in makeAction, before the connections below
    // existed; the changed signal for that has already passed.
    bSaveVisit->setEnabled(false);
    sbCancel->setEnabled(false);
    // The button copies the action's enabled state on each change. Code that allows or forbids
    // saving should therefore switch acSave and not the button, or the next change of the action
    // will overwrite it. The same holds for acCancel below.
    connect(save, &QAction::changed, bSaveVisit, [bSaveVisit, save] { bSaveVisit->setEnabled(save->isEnabled()); });
    connect(cancel, &QAction::changed, sbCancel, [sbCancel, cancel] { sbCancel->setEnabled(cancel->isEnabled()); });
    bottom->addWidget(bSaveVisit);
    bottom->addWidget(sbCancel);
    root->addWidget(pnlButtons);

    // The visit's dates put the row into edit when they change.
    for (NullableDateEdit *d : {dteDBVisitDate, dteSave, dteDatPol, dtePlandat})
        connect(d, &NullableDateEdit::valueChanged, this, &TVisitsFM::VisitDateChanged);
    // textChanged also fires when the program sets the text, so the flag tells loading from
    // typing. Without it, scrolling to another visit would put the row into edit.
    connect(edKodDoctor, &QLineEdit::textChanged, this, [this] {
        if (!m_dateEventsAttached)
            return;
        // The row goes into edit first; the two marks then record that the doctor's code was
        // touched. LoadVisitControls clears both marks after each load.
        VisitDateChanged();
        DoctorCodeTyped = true;
        CheckSameDayVisits = true;
    });
    // Entering the visit or planned date: the caret at the start, nothing selected.
    for (NullableDateEdit *d : {dteDBVisitDate, dtePlandat})
        kit::caretToStartOnFocus(d);
}

void TVisitsFM::buildSectionTree()
{
    tvVisitInfo = new QTreeWidget(this);
    tvVisitInfo->setObjectName(QStringLiteral("tvVisitInfo"));
    tvVisitInfo->setHeaderHidden(true);
    tvVisitInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Position is meaning here: a top node's index is the page index in pgcFullVisit, and a
    // child's index is the Tag of its section panel. "Анамнез" is node 4 and tsAnamnez is page 4;
    // its child "Алкоголь" is number 2, like pnlAlcohol. Nodes, pages and panels must be changed
    // together.
    const QList<std::pair<QString, QStringList>> nodes = {
        {QStringLiteral("Неизменяемые параметры"), {}},
        {QStringLiteral("Учетные данные посещения"), {}},
        {QStringLiteral("Диспансерное наблюдение"), {}},
        {QStringLiteral("Физические характеристики"), {}},
        {QStringLiteral("Анамнез"),
         {QStringLiteral("Жалобы"), QStringLiteral("Курение"), QStringLiteral("Алкоголь"),
          QStringLiteral("Физическая активность"), QStringLiteral("Уровень стресса")}},
        {QStringLiteral("Показатели"),
         {QStringLiteral("Общий холестерин"), QStringLiteral("Сахарный диабет"),
          QStringLiteral("Поражение \"органов-мишеней\""),
          QStringLiteral("Сопутствующие заболевания, влияющие на прогноз")}},
        {QStringLiteral("Прием гипотензивных препаратов"), {}},
        {QStringLiteral("Разное"),
         {QStringLiteral("Степень риска"), QStringLiteral("Санаторно-курортное лечение"),
          QStringLiteral("Обучение в школе здоровья в течение года "),
          QStringLiteral("Недостаточность кровообращения по степени")}},
        {QStringLiteral("Осложнения"), {}},
        {QStringLiteral("Госпитализация"), {}},
        {QStringLiteral("Инвалидность"), {}}};
    for (const auto &[text, children] : nodes) {
        auto *top = new QTreeWidgetItem(tvVisitInfo, {text});
        for (const QString &child : children)
            new QTreeWidgetItem(top, {child});
    }
    // The tree's events join when the hypertension card prepares it.
}

namespace {

// A hypertension section panel: a bordered group whose tag is its section
// index; entering it makes it the bold one.
QGroupBox *sectionPanel(QWidget *page, const char *name, int tag, const QString &title)
{
    // The sectionPanel property sets these groups apart from other group boxes on the pages. The
    // vertical layout is created empty, so that later code can add controls through
    // panel->layout().
    auto *panel = new QGroupBox(title, page);
    panel->setObjectName(QString::fromLatin1(name));
    setTag(panel, tag);
    panel->setProperty("sectionPanel", true);
    new QVBoxLayout(panel);
    return panel;
}

// Appends the page at the end of the tabs, so the order of calls decides each page's index.
QWidget *page(QTabWidget *tabs, const char *name, const QString &title)
{
    auto *w = new QWidget(tabs);
    w->setObjectName(QString::fromLatin1(name));
    tabs->addTab(w, title);
    return w;
}

} // namespace

void TVisitsFM::buildCardPages()
{
    // The pages are added in the order of the tree's top nodes, eleven of each. Inserting one in
    // the middle shifts the fixed numbers used elsewhere: 1 for the coupon and 7 for the page with
    // the risk degree.
    tsConstParams = page(pgcFullVisit, "tsConstParams", QStringLiteral("П. п-ры"));
    // The coupon page is built apart and added second, which gives it index 1, the page FormShow
    // opens on.
    tsReallyVisit = buildCouponPage();
    pgcFullVisit->addTab(tsReallyVisit, QStringLiteral("Посещение"));
    tsDispensary = page(pgcFullVisit, "tsDispensary", QStringLiteral("Дисп"));
    tsPhysicalParams = page(pgcFullVisit, "tsPhysicalParams", QStringLiteral("Физ. хар-ки"));
    tsAnamnez = page(pgcFullVisit, "tsAnamnez", QStringLiteral("Анамн"));
    tsIndices = page(pgcFullVisit, "tsIndices", QStringLiteral("Пок-ли"));
    tsGipDrags = page(pgcFullVisit, "tsGipDrags", QStringLiteral("Препар."));
    tsOthersParams = page(pgcFullVisit, "tsOthersParams", QStringLiteral("Рзн"));
    tsDifficultes = page(pgcFullVisit, "tsDifficultes", QStringLiteral("Ослжн"));
    tsAGHosp = page(pgcFullVisit, "tsAGHosp", QStringLiteral("Госп"));
    tsAGinvalid = page(pgcFullVisit, "tsAGinvalid", QString());

    // The dispensary page's fields the coupon shares with the register row.
    auto *disp = new QGridLayout(tsDispensary);
    ClientDataSet *ag = m_dm ? m_dm->cdsVisitsAG : nullptr;
    dteNextVisit = dateEdit(tsDispensary, "dteNextVisit", 0);
    dteLastVisit = dateEdit(tsDispensary, "dteLastVisit", 0);
    dteDispBegin = dateEdit(tsDispensary, "dteDispBegin", 0);
    dteDispEnd = dateEdit(tsDispensary, "dteDispEnd", 0);
    medKodMKB = kit::lineEdit(tsDispensary, "medKodMKB", 6);
    laMKBName = kit::label(tsDispensary, "laMKBName");
    // The one field of this page bound to cdsVisitsAG; the dates and the diagnosis code are filled
    // by LoadVisitControls.
    edKodLgotaAG = boundEdit(tsDispensary, "edKodLgotaAG", ag, "KOD_LGOTA", 0);
    laLgotaName = kit::label(tsDispensary, "laLgotaName");
    edKodDoctorAG = kit::lineEdit(tsDispensary, "edKodDoctorAG");
    // Read-only because it repeats the doctor of the coupon page, where the code is entered.
    edKodDoctorAG->setReadOnly(true);
    laDoctorInfo = kit::label(tsDispensary, "laDoctorInfo");
    int r = 0;
    // An empty caption marks a row that holds the name belonging to the code above it. The ten
    // entries take rows 0 to 9.
    for (auto [caption, w] : std::initializer_list<std::pair<const char *, QWidget *>>{
             {"Следующая явка", dteNextVisit}, {"Последняя явка", dteLastVisit}, {"Взят на учет", dteDispBegin},
             {"Снят с учета", dteDispEnd}, {"МКБ", medKodMKB}, {"", laMKBName}, {"Льгота", edKodLgotaAG},
             {"", laLgotaName}, {"Врач", edKodDoctorAG}, {"", laDoctorInfo}}) {
        disp->addWidget(new QLabel(QString::fromUtf8(caption), tsDispensary), r, 0);
        disp->addWidget(w, r++, 1);
    }
    // After the loop r is 10, an empty row that takes the spare height and keeps the fields
    // together at the top.
    disp->setRowStretch(r, 1);

    // The section panels of the card's pages.
    auto panels = [](QWidget *p, std::initializer_list<std::tuple<const char *, int, const char *>> list) {
        // Gives the page its layout, so it may be called once for a page that has none. The tags
        // run from 0 in the order of the matching tree children.
        auto *lay = new QVBoxLayout(p);
        for (const auto &[name, tag, title] : list)
            lay->addWidget(sectionPanel(p, name, tag, QString::fromUtf8(title)));
        lay->addStretch(1);
    };
    panels(tsAnamnez, {{"pnlComplaints", 0, "Жалобы"}, {"pnlSmoking", 1, "Курение"}, {"pnlAlcohol", 2, "Алкоголь"},
                       {"pnlPhysicalActivity", 3, "Физическая активность"}, {"pnlStressLevel", 4, "Уровень стресса"}});
    panels(tsIndices, {{"pnlCommonHolestirin", 0, "Общий холестерин"}, {"pnlDiabet", 1, "Сахарный диабет"},
                       {"pnlOrganTargetDefeats", 2, "Поражение \"органов-мишеней\""},
                       {"pnlAccompanyDiseases", 3, "Сопутствующие заболевания, влияющие на прогноз"}});
    panels(tsOthersParams, {{"pnlRiskDegree", 0, "Степень риска"}, {"pnlSHRTreatment", 1, "Санаторно-курортное лечение"},
                            {"pnlHealthSchool", 2, "Обучение в школе здоровья в течение года "},
                            {"pnlBludDegree", 3, "Недостаточность кровообращения по степени"}});
    // The card's own controls, ahead of the degree beside the risk.
    buildCardControls();
    stAGDegree = kit::label(tsOthersParams, "stAGDegree");
    // The panel is found by its object name, so renaming it in the list above would leave the
    // degree label outside any layout.
    if (auto *risk = tsOthersParams->findChild<QGroupBox *>(QStringLiteral("pnlRiskDegree")))
        risk->layout()->addWidget(stAGDegree);
    // Entering a section panel makes it the bold one; leaving it clears it.
    for (QGroupBox *panel : pgcFullVisit->findChildren<QGroupBox *>())
        if (panel->property("sectionPanel").toBool())
            for (QWidget *child : panel->findChildren<QWidget *>()) {
                // The hooks go on the widgets the panels hold at this moment, nested ones
                // included. A widget added later needs its own hook to take part in the
                // highlighting.
                kit::onFocusIn(child, [this, panel] {
                    // The earlier panel is cleared here as well as on focus out, since
                    // HighlightSectionPanel can make a panel bold with no focus in it, and then no
                    // focus-out event would come.
                    if (SectionPanel && SectionPanel != panel) {
                        QFont f = SectionPanel->font();
                        f.setBold(false);
                        SectionPanel->setFont(f);
                    }
                    QFont f = panel->font();
                    f.setBold(true);
                    panel->setFont(f);
                    SectionPanel = panel;
                });
                // Moving between two fields of one panel clears the bold here and the focus-in
                // hook sets it again. SectionPanel is left as it is, so it still names the panel
                // last entered.
                kit::onFocusOut(child, [panel] {
                    QFont f = panel->font();
                    f.setBold(false);
                    panel->setFont(f);
                });
            }
    // Page 7 is tsOthersParams. Its degree is worked out when the page opens, from the pressures
    // typed on the coupon page, so it reflects values not yet saved.
    connect(pgcFullVisit, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 7)
            ShowRiskPageDegree();
    });
}

// Builds the coupon from top to bottom and returns it without adding it to the tabs;
// buildCardPages does that, to control the index.
QWidget *TVisitsFM::buildCouponPage()
{
    // Null without a module; each boundEdit below then makes a plain edit.
    ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
    auto *pageWidget = new QWidget(pgcFullVisit);
    pageWidget->setObjectName(QStringLiteral("tsReallyVisit"));
    auto *col = new QVBoxLayout(pageWidget);
    col->setContentsMargins(2, 2, 2, 2);
    col->setSpacing(2);

    // Main panel.
    pnlMainInfo = new QWidget(pageWidget);
    pnlMainInfo->setObjectName(QStringLiteral("pnlMainInfo"));
    auto *main = new QGridLayout(pnlMainInfo);
    main->setContentsMargins(0, 0, 0, 0);
    dteDBVisitDate = dateEdit(pnlMainInfo, "dteDBVisitDate", 300);
    // Not bound to a column: the text is the doctor's code, while the tag holds the F_ID of the
    // doctor found. Tag 0 means that no doctor is known.
    edKodDoctor = kit::lineEdit(pnlMainInfo, "edKodDoctor");
    setTag(edKodDoctor, 0);
    laDoctorFamily = kit::label(pnlMainInfo, "laDoctorFamily");
    // The label's tag carries the doctor's F_KOD_PROFESSION once LoadVisitControls has found the
    // doctor.
    setTag(laDoctorFamily, 0);
    edDBVisitPurpose = boundEdit(pnlMainInfo, "edDBVisitPurpose", visit, "F_PURPOSE", 310);
    laVisitPurpose = kit::label(pnlMainInfo, "laVisitPurpose");
    edDBPlaceService = boundEdit(pnlMainInfo, "edDBPlaceService", visit, "F_WHERE_SERV_KOD", 320);
    laPlaceService = kit::label(pnlMainInfo, "laPlaceService");
    edDBPaymentKind = boundEdit(pnlMainInfo, "edDBPaymentKind", visit, "F_PAYMENT", 330);
    laPaymentKind = kit::label(pnlMainInfo, "laPaymentKind");
    edDBAnotherLPU = boundEdit(pnlMainInfo, "edDBAnotherLPU", visit, "F_ANOTHER_HOSP_KOD", 360);
    laNameAnotherLPU = kit::label(pnlMainInfo, "laNameAnotherLPU");
    edDBBPHigh = boundEdit(pnlMainInfo, "edDBBPHigh", visit, "HIGH_BLOOD_PRESSURE", 361, 3);
    edDBBPLow = boundEdit(pnlMainInfo, "edDBBPLow", visit, "LOW_BLOOD_PRESSURE", 362, 3);
    edOtdel = boundEdit(pnlMainInfo, "edOtdel", visit, "OTDEL", 490);
    laOtdel = kit::label(pnlMainInfo, "laOtdel", QStringLiteral("Отделение"));
    edNapr = boundEdit(pnlMainInfo, "edNapr", visit, "NAPR_NUM", 490);
    laNapr = kit::label(pnlMainInfo, "laNapr", QStringLiteral("Номер напр."));
    edNapr->setToolTip(QStringLiteral("Номер направления"));
    // Each choice pairs a caption with the value of its column, and the numbering is not uniform:
    // NAPRDIR starts at 1, EXTR_HELP below at 0. An entry's position must not be taken for its
    // value.
    rgNapr = new ValueChoice("rgNapr", QStringLiteral("NAPRDIR"),
                             {{QStringLiteral("направлен"), 1}, {QStringLiteral("принят"), 2}, {QStringLiteral("прочее"), 3}},
                             pnlMainInfo);
    dtePlandat = dateEdit(pnlMainInfo, "dtePlandat", 300);
    laPlandat = kit::label(pnlMainInfo, "laPlandat", QStringLiteral("Плановая дата "));
    rgExtr = new ValueChoice("rgExtr", QStringLiteral("EXTR_HELP"),
                             {{QStringLiteral("амбулат"), 0}, {QStringLiteral("экстрен"), 1}}, pnlMainInfo);
    edLPUfed = boundEdit(pnlMainInfo, "edLPUfed", visit, "LPUFED", 360);
    pnZNO = new QWidget(pnlMainInfo);
    pnZNO->setObjectName(QStringLiteral("pnZNO"));
    auto *zno = new QHBoxLayout(pnZNO);
    zno->setContentsMargins(0, 0, 0, 0);
    cbZNOnapr = new ValueChoice("cbZNOnapr", QStringLiteral("ZNONAPR"),
                                {{QStringLiteral("к онкологу"), 1}, {QStringLiteral("на биопсию"), 2},
                                 {QStringLiteral("дообследование"), 3}, {QStringLiteral("определение тактики"), 4}},
                                pnZNO);
    // The values jump from 3 to 41, so position and value differ here: "МРТ" is the fifth entry
    // and stands for 42. The last entry, with no caption and a null value, stands for no method.
    cbZNOmetod = new ValueChoice("cbZNOmetod", QStringLiteral("ZNOMETOD"),
                                 {{QStringLiteral("Лабор.диагностика"), 1}, {QStringLiteral("Инстр.диагностика"), 2},
                                  {QStringLiteral("Лучевая диагностика"), 3}, {QStringLiteral("КТ"), 41},
                                  {QStringLiteral("МРТ"), 42}, {QStringLiteral("ангиография"), 43},
                                  {QString(), QVariant()}},
                                 pnZNO);
    edZNOusl = boundEdit(pnZNO, "edZNOusl", visit, "ZNOUSL", 490);
    zno->addWidget(cbZNOnapr);
    zno->addWidget(cbZNOmetod);
    zno->addWidget(edZNOusl);
    // Hidden until FormShow finds a ZNONAPR above 0 in the current visit.
    pnZNO->setVisible(false);
    int r = 0;
    // Puts the caption in column 0 and the widgets from column 1 on, then moves to the next row. r
    // is captured by reference, so the order of the calls is the order on the page; in the
    // referral line rgNapr, the fifth widget, lands in column 5.
    const auto line = [&](const QString &caption, std::initializer_list<QWidget *> widgets) {
        main->addWidget(new QLabel(caption, pnlMainInfo), r, 0);
        int c = 1;
        for (QWidget *w : widgets)
            main->addWidget(w, r, c++);
        ++r;
    };
    line(QStringLiteral("Дата посещения"), {dteDBVisitDate, laPlandat, dtePlandat});
    line(QStringLiteral("Врач"), {edKodDoctor, laDoctorFamily});
    line(QStringLiteral("Цель"), {edDBVisitPurpose, laVisitPurpose});
    line(QStringLiteral("Место"), {edDBPlaceService, laPlaceService});
    line(QStringLiteral("Оплата"), {edDBPaymentKind, laPaymentKind});
    line(QStringLiteral("Давление"), {edDBBPHigh, edDBBPLow, rgExtr});
    line(QStringLiteral("ЛПУ в напр."), {edDBAnotherLPU, laNameAnotherLPU, edLPUfed});
    line(QString(), {laOtdel, edOtdel, laNapr, edNapr, rgNapr});
    // Eight lines came before, so this panel takes row 8, across columns 0 to 3.
    main->addWidget(pnZNO, r++, 0, 1, 4);
    // Column 2 holds the names beside most of the codes, so the spare width goes there.
    main->setColumnStretch(2, 1);
    col->addWidget(pnlMainInfo);

    // Case panel.
    pnlHandleInfo = new QWidget(pageWidget);
    pnlHandleInfo->setObjectName(QStringLiteral("pnlHandleInfo"));
    auto *handle = new QHBoxLayout(pnlHandleInfo);
    handle->setContentsMargins(0, 0, 0, 0);
    edDBResult = boundEdit(pnlHandleInfo, "edDBResult", visit, "F_RESULT_KOD", 340);
    laResult = kit::label(pnlHandleInfo, "laResult");
    edDBHandleID = boundEdit(pnlHandleInfo, "edDBHandleID", visit, "F_HANDLE_ID", 360);
    cbObr = new QComboBox(pnlHandleInfo);
    cbObr->setObjectName(QStringLiteral("cbObr"));
    // The index itself is the stored value of F_LIST_VN_ID as LoadVisitControls reads it: 0 for
    // the first entry, 1 for the second. Do not reorder the entries.
    cbObr->addItems({QStringLiteral("Первичное"), QStringLiteral("Повторное")});
    handle->addWidget(new QLabel(QStringLiteral("Результат"), pnlHandleInfo));
    handle->addWidget(edDBResult);
    handle->addWidget(laResult, 1);
    handle->addWidget(new QLabel(QStringLiteral("Обращение"), pnlHandleInfo));
    handle->addWidget(edDBHandleID);
    handle->addWidget(cbObr);
    col->addWidget(pnlHandleInfo);

    // Main diagnosis and the diagnoses.
    auto *diseaseBar = new QWidget(pageWidget);
    diseaseBar->setObjectName(QStringLiteral("tlbDiseases"));
    auto *bar = new QHBoxLayout(diseaseBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(new QLabel(QStringLiteral(" Осн. заболевание: "), diseaseBar));
    // Read-only and unbound: LoadVisitControls copies the code from the current row of
    // cdsDiseases.
    edMainMKB = kit::lineEdit(diseaseBar, "edMainMKB");
    edMainMKB->setReadOnly(true);
    laNameMainMKB = kit::label(diseaseBar, "laNameMainMKB");
    auto *bOnko = kit::button(diseaseBar, "bOnko", QStringLiteral("Лечение онкологии"));
    bOnko->setVisible(false);
    bar->addWidget(edMainMKB);
    bar->addWidget(laNameMainMKB, 1);
    bar->addWidget(bOnko);
    col->addWidget(diseaseBar);
    dbgVisitDiseases = new platform::ui::DataGrid(pageWidget);
    dbgVisitDiseases->setObjectName(QStringLiteral("dbgVisitDiseases"));
    dbgVisitDiseases->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgVisitDiseases->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (m_dm) {
        dbgVisitDiseases->setDataSet(m_dm->cdsDiseases);
        dbgVisitDiseases->gridModel()->setColumns(
            {{QStringLiteral("F_MKB_KOD"), QStringLiteral("Диагноз по МКБ Х"), 64},
             {QStringLiteral("F_DIAGNOS_NAME"), QStringLiteral("Диагноз"), 250},
             {QStringLiteral("F_DISEASE_CHARACTER_NAME"), QStringLiteral("Характер"), 115},
             {QStringLiteral("F_DISP_TYPE_NAME"), QStringLiteral("Диспан- серный учет"), 70},
             {QStringLiteral("F_NEXT_D_VISIT_DATE"), QStringLiteral("Дата следующего Д-осмотра"), 75},
             {QStringLiteral("F_DISP_END_REASON_NAME"), QStringLiteral("Причина снятия учета"), 95}});
    }
    col->addWidget(dbgVisitDiseases, 1);
    stbMainMKB = new PanelBar("stbMainMKB", QStringLiteral("Диагноз"), pageWidget);
    col->addWidget(stbMainMKB);

    // Trauma.
    pnlTrauma = new QWidget(pageWidget);
    pnlTrauma->setObjectName(QStringLiteral("pnlTrauma"));
    // Needed for CheckInjuryDiagnosis, which changes the Window colour of this panel's palette:
    // without automatic filling a plain child widget would not paint that background.
    pnlTrauma->setAutoFillBackground(true);
    auto *trauma = new QHBoxLayout(pnlTrauma);
    trauma->setContentsMargins(0, 0, 0, 0);
    edDBTrauma = boundEdit(pnlTrauma, "edDBTrauma", visit, "F_TRAUMA_ID", 370);
    laTrauma = kit::label(pnlTrauma, "laTrauma");
    edMKB = boundEdit(pnlTrauma, "edMKB", visit, "MKB_TR", 1, 6);
    // textEdited fires for the user's typing and not for setText, so the call inside does not come
    // back here. setText moves the caret to the end, hence the saved position: typing "w" before
    // "01" leaves the caret after the "W".
    connect(edMKB, &QLineEdit::textEdited, edMKB, [this](const QString &text) {
        if (text != text.toUpper()) {
            const int at = edMKB->cursorPosition();
            edMKB->setText(text.toUpper());
            edMKB->setCursorPosition(at);
        }
    });
    laPrich = kit::label(pnlTrauma, "laPrich");
    trauma->addWidget(new QLabel(QStringLiteral("Травма"), pnlTrauma));
    trauma->addWidget(edDBTrauma);
    trauma->addWidget(laTrauma, 1);
    trauma->addWidget(new QLabel(QStringLiteral("Причина"), pnlTrauma));
    trauma->addWidget(edMKB);
    trauma->addWidget(laPrich, 1);
    col->addWidget(pnlTrauma);

    // Pregnancy.
    gbPreg = new QGroupBox(QStringLiteral(" Беременность "), pageWidget);
    gbPreg->setObjectName(QStringLiteral("gbPreg"));
    auto *pregLayout = new QVBoxLayout(gbPreg);
    pgcPreg = new QTabWidget(gbPreg);
    pgcPreg->setObjectName(QStringLiteral("pgcPreg"));
    auto *general = new QWidget(pgcPreg);
    auto *analyses = new QWidget(pgcPreg);
    pgcPreg->addTab(general, QStringLiteral("Общие характеристики"));
    pgcPreg->addTab(analyses, QStringLiteral("Анализы"));
    pregLayout->addWidget(pgcPreg);
    auto *generalGrid = new QGridLayout(general);
    edDBWeeksPREG = kit::lineEdit(general, "edDBWeeksPREG");
    edDBEmbryoHeight = kit::lineEdit(general, "edDBEmbryoHeight");
    edDBComplication = kit::lineEdit(general, "edDBComplication");
    edDBGroupRiskPREG = kit::lineEdit(general, "edDBGroupRiskPREG");
    edDBEstimationPREG = kit::lineEdit(general, "edDBEstimationPREG");
    int g = 0;
    // Five edits to a row: these take columns 0 to 4 of row 0, and a sixth would start row 1.
    for (QLineEdit *e : {edDBWeeksPREG, edDBEmbryoHeight, edDBComplication, edDBGroupRiskPREG, edDBEstimationPREG})
        generalGrid->addWidget(e, g / 5, g % 5), ++g;
    // Must run before any visit is loaded, because LoadVisitControls expects the grade combos in
    // PregnancyCombos.
    buildPregnancyCriteria(general, analyses);
    gbPreg->setVisible(false);
    col->addWidget(gbPreg);

    // Insurance.
    pnlBottom = new QWidget(pageWidget);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *ins = new QHBoxLayout(pnlBottom);
    ins->setContentsMargins(0, 0, 0, 0);
    edDBPoliceSeria = boundEdit(pnlBottom, "edDBPoliceSeria", visit, "F_POLUS_SERIA", 390);
    edDBPoliceNumber = boundEdit(pnlBottom, "edDBPoliceNumber", visit, "F_POLUS_NUMBER", 400, 16);
    edDBInsurCompany = boundEdit(pnlBottom, "edDBInsurCompany", visit, "F_INSUR_COMPANY_KOD", 380);
    cbVPolis = new QComboBox(pnlBottom);
    cbVPolis->setObjectName(QStringLiteral("cbVPolis"));
    cbVPolis->addItems({QStringLiteral("Старый"), QStringLiteral("Временный"), QStringLiteral("Новый ОМС"),
                        QStringLiteral("Электронн"), QStringLiteral("В сост УЭК"), QStringLiteral("Цифровой")});
    if (visit)
        FieldBinding::bind(cbVPolis, visit, QStringLiteral("F_CARE_GENDER"));
    edCost = boundEdit(pnlBottom, "edCost", visit, "COST", 320);
    // Reached with the mouse but not with Tab, so keyboard entry passes the price by.
    edCost->setFocusPolicy(Qt::ClickFocus);
    ins->addWidget(new QLabel(QStringLiteral("Полис"), pnlBottom));
    ins->addWidget(edDBPoliceSeria);
    ins->addWidget(edDBPoliceNumber);
    ins->addWidget(new QLabel(QStringLiteral("СМО"), pnlBottom));
    ins->addWidget(edDBInsurCompany);
    ins->addWidget(cbVPolis);
    ins->addWidget(new QLabel(QStringLiteral("Цена"), pnlBottom));
    ins->addWidget(edCost);
    col->addWidget(pnlBottom);
    auto *bUslDN = kit::button(pageWidget, "bUslDN", QStringLiteral("Вставка услуг ДН"));
    bUslDN->setVisible(false);
    return pageWidget;
}

// ---- Show -------------------------------------------------------------------------

void TVisitsFM::Showing()
{
    // The window may be shown again after hiding, but the data is loaded the first time. m_shown
    // also tells Closed and the destructor that there is a FormClose to run.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    UpdateActions();
}

// Works through the datasets in a fixed order: patient data first, then the kind of card, the
// visit to stand on, the scroll handlers, the rights. VisitKind 1 is the hypertension card and 2
// the pregnancy one. ExistingMode 1 stands on the last visit and 0 starts a new one.
void TVisitsFM::FormShow()
{
    if (!m_dm)
        return;
    const int idp = currentPatient().Key();
    NewVisitPending = false;
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->pos());
    AgRegisterNewPatient = AgRegisterVisitPending = 0;
    PregRegisterNewPatient = PregRegisterVisitPending = 0;

    // The pregnancy visit's edits follow the module's pregnancy-visit rows.
    if (ClientDataSet *preg = m_dm->FcdsVisitPREG) {
        // The binding waits until the showing because these edits follow FcdsVisitPREG and not
        // cdsVisit, and the coupon page was built without it.
        const std::pair<QLineEdit *, const char *> bound[] = {{edDBWeeksPREG, "WEEKS_IN_PREG"},
                                                              {edDBEmbryoHeight, "EMBRYO_HEIGHT"},
                                                              {edDBComplication, "COMPLICATION"},
                                                              {edDBGroupRiskPREG, "GROUP_RISK"},
                                                              {edDBEstimationPREG, "PREG_ESTIMATION"}};
        for (const auto &[edit, field] : bound)
            FieldBinding::bind(edit, preg, QString::fromLatin1(field));
    }
    if (VisitKind == 2) {
        gbPreg->setVisible(true);
        pgcPreg->setCurrentIndex(0);
        ClientDataSet *card = m_dm->dataSet(QStringLiteral("cdsPreg"));
        // Reopened for this patient before SUM_BAL is read, so that PregBaseScore is not taken
        // from the card of the patient opened before.
        reopenFor(card, idp);
        PregBaseScore = card->FieldByName(QStringLiteral("SUM_BAL")).AsInteger();
    } else {
        gbPreg->setVisible(false);
    }

    openIfClosed("cdsDoctor");
    ClientDataSet *agDrugs = m_dm->dataSet(QStringLiteral("cdsAGDrugs"));
    // Closed and opened to fetch the rows anew, then narrowed by a filter instead of a parameter:
    // key 1207 gives "IDP = 1207". FormClose switches the filter off, since the dataset stays with
    // the module.
    agDrugs->Close();
    agDrugs->Open();
    agDrugs->SetFilter(QStringLiteral("IDP = ") + QString::number(idp));
    agDrugs->SetFiltered(true);
    // The sources made in the constructor already point to these datasets, so reopening them is
    // enough for what is bound to them.
    for (const char *name : {"cdsAGDiff", "cdsAGHosp", "cdsAGInvalid"})
        reopenFor(m_dm->dataSet(QString::fromLatin1(name)), idp);
    openIfClosed("cdsDrugs");
    ClientDataSet *diseases = m_dm->cdsDiseases;
    diseases->Close();
    setParamAt(diseases, 0, idp);
    diseases->Open();
    // The dataset outlives this window, so the index may already be there from an earlier opening;
    // it is added when missing and chosen in either case.
    if (!diseases->IndexExists(kDiseasesIndex))
        diseases->AddIndex(kDiseasesIndex, QStringLiteral("F_VISIT_ID;F_IS_MAIN_IN_VISIT;F_ID"),
                           platform::db::IxDescending);
    diseases->SetIndexName(kDiseasesIndex);

    tvVisitInfo->setVisible(VisitKind == 1);
    // Hiding alone is not relied on: the focus policy is changed too, so that the tree takes the
    // focus only with the hypertension card.
    tvVisitInfo->setFocusPolicy(VisitKind == 1 ? Qt::StrongFocus : Qt::NoFocus);
    if (VisitKind == 1) {
        // Without its constant parameters the card is out of reach: the
        // editor works as an ordinary one.
        if (!EnsureConstParams()) {
            if (ClientDataSet *constParams = m_dm->dataSet(QStringLiteral("cdsPatientConstParams")))
                constParams->BeforeEdit = nullptr;
            // From here on the window is an ordinary editor: CanEdit below is taken from
            // VISITS_EDIT, and LoadVisitControls skips the dispensary fields.
            VisitKind = 0;
            tvVisitInfo->setVisible(false);
            tvVisitInfo->setFocusPolicy(Qt::NoFocus);
        }
        ExpandCardTree();
        PrepareCardControls();
        UpdateAlcoholAmounts();
    }
    pgcFullVisit->setCurrentIndex(1);

    ClientDataSet *visit = m_dm->cdsVisit;
    // The window's scroll handlers are attached further down, so moving to the last visit does not
    // run them. They are called by hand instead, the visit's first and then the diagnoses'.
    if (ExistingMode == 1) {
        visit->Last();
        SetVisitDataPanel(1, visit->IsEmpty() ? QString() : visit->FieldByName(QStringLiteral("F_ID")).AsString());
        m_dm->cdsVisitAfterScroll(*visit);
        m_dm->cdsDiseasesAfterScroll(*diseases);
    }
    // Attached after the positioning above and before acAddVisitExecute at the end, so that
    // scrolling from here on goes through the module.
    AttachScrollHandlers(true);
    if (ExistingMode == 1)
        dbgGridDate->setFocus();

    // Chosen after the card's parameters were checked, because a failed check changes VisitKind to
    // 0 and with it the right that counts.
    CanEdit = VisitKind == 0 ? CurrentUser.VISITS_EDIT
              : VisitKind == 1 ? CurrentUser.VISITS_AG_EDIT
                               : CurrentUser.VISITS_PREG_EDIT;
    // Without the right the pages are disabled as a whole, while the visit list, which lies in
    // another panel, can still be browsed. dteSave sits in the bottom panel and needs its own
    // line.
    pnlUsualVisit->setEnabled(CanEdit);
    dteSave->setEnabled(CanEdit);

    // An empty list counts as purpose 0. Purpose 16 gives image 28 and purpose 11 gives 22; a
    // purpose in neither group leaves the image as it was.
    const int purpose = visit->IsEmpty() ? 0 : visit->FieldByName(QStringLiteral("F_PURPOSE")).AsInteger();
    if (purpose == 15 || purpose == 16 || purpose == 18)
        SetIsDDImage(28);
    else if (purpose == 7 || purpose == 11 || purpose == 13 || purpose == 14 || purpose == 17)
        SetIsDDImage(22);
    pnZNO->setVisible(!visit->IsEmpty() && visit->FieldByName(QStringLiteral("ZNONAPR")).AsInteger() > 0);
    HasInjuryDiagnosis = CheckInjuryDiagnosis();
    // Overrides the position taken from the owner above when the screen is 800 wide or less, as
    // the window itself takes 785.
    if (QScreen *screen = this->screen(); screen && screen->geometry().width() <= 800)
        move(1, 1);
    // Comes last, because a new visit needs the datasets, the handlers and CanEdit to be ready.
    if (ExistingMode == 0)
        acAddVisitExecute();
}

// Sets or drops the module's own handlers on the two datasets. Detaching writes null and does not
// bring back a handler that was there before.
void TVisitsFM::AttachScrollHandlers(bool attach)
{
    if (!m_dm)
        return;
    // The lambdas capture the module and not this window, so a call that comes late does not reach
    // into a destroyed editor.
    TDatamod *dm = m_dm;
    m_dm->cdsVisit->AfterScroll =
        attach ? std::function<void(ClientDataSet &)>([dm](ClientDataSet &ds) { dm->cdsVisitAfterScroll(ds); })
               : nullptr;
    m_dm->cdsDiseases->AfterScroll =
        attach ? std::function<void(ClientDataSet &)>([dm](ClientDataSet &ds) { dm->cdsDiseasesAfterScroll(ds); })
               : nullptr;
}

// ---- The link ------------------------------------------------------------------

void TVisitsFM::SetVisitDataPanel(int panel, const QString &text)
{
    stbVisitData->setPanelText(panel, text);
}

void TVisitsFM::SetMainMkbPanel(int panel, const QString &text)
{
    stbMainMKB->setPanelText(panel, text);
}

void TVisitsFM::SetIsDDImage(int image)
{
    // The number is kept in a member and also put on the action, as a property that drawing code
    // can read.
    acIsDDImage = image;
    if (QAction *a = action(QStringLiteral("acIsDD")))
        a->setProperty("ImageIndex", image);
}

// Adds a pregnancy row for the visit, by default prefilled from the patient's last one, saves it
// and leaves it in edit.
void TVisitsFM::PreparePregnancyVisit(int visitId, bool noCopy)
{
    ClientDataSet *preg = m_dm ? m_dm->FcdsVisitPREG : nullptr;
    if (!preg)
        return;
    // A first pregnancy visit has nothing to copy, so the row then starts blank even when copying
    // is allowed.
    const bool copy = !noCopy && preg->Active() && !preg->IsEmpty();
    QVariantList last;
    if (copy) {
        // The values are read before Append, which moves to a new blank row. Fields 0 and 1 are
        // left out, so with five fields the list holds fields 2, 3 and 4.
        preg->Last();
        for (int i = 2; i < preg->FieldCount(); ++i)
            last << preg->Fields(i).Value();
    }
    preg->Append();
    preg->FieldByName(QStringLiteral("ID_VISITS_PREG")).SetAsInteger(visitId);
    preg->FieldByName(QStringLiteral("PATIENT_ID")).SetAsInteger(currentPatient().Key());
    // The copy runs after the two keys are set, so it relies on ID_VISITS_PREG and PATIENT_ID
    // being fields 0 and 1; at a later position they would be overwritten by the previous visit's.
    // The shift by 2 matches the reading above: field 4 takes last[2].
    if (copy)
        for (int i = 2; i < preg->FieldCount() && i - 2 < last.size(); ++i)
            preg->Fields(i).SetValue(last[i - 2]);
    // Set after the copy, so that the user and the entry date are the present ones and not those
    // of the copied visit. FindField lets a table without these columns pass.
    if (platform::db::Field *user = preg->FindField(QStringLiteral("USER_ID")))
        user->SetAsInteger(CurrentUser.ID);
    if (platform::db::Field *input = preg->FindField(QStringLiteral("DATE_INPUT")))
        input->SetValue(QDate::currentDate());
    // Post stores the row at once; Edit reopens it so that the values can be completed in the
    // bound fields.
    preg->Post();
    preg->Edit();
    if (m_dm->cdsDiseases->Active())
        m_dm->cdsDiseasesAfterScroll(*m_dm->cdsDiseases);
}

// ---- The visit's controls ---------------------------------------------------------

void TVisitsFM::SetDateEventsAttached(bool attached)
{
    // The signals stay connected all the time; this flag makes their handlers return at once. Code
    // that fills the date boxes or the doctor's code must lower it first.
    m_dateEventsAttached = attached;
}

void TVisitsFM::VisitDateChanged()
{
    // Puts the visit into edit without writing a value. A closed or empty dataset is left alone,
    // and a row already in edit is not asked again.
    if (!m_dateEventsAttached || !m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    if (visit->Active() && !visit->IsEmpty() && !editing(*visit))
        visit->Edit();
}

// Fills from the current visit the controls that are not bound to a field, together with the names
// beside the codes. It works for an empty list too, where the values read as null.
void TVisitsFM::LoadVisitControls()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    // Setting dates and the doctor's code below fires the same signals as typing. With the events
    // left on, merely looking at a visit would put it into edit.
    SetDateEventsAttached(false);
    // The guard turns the events back on even if a lookup throws, and resets the marks so that
    // checks tied to typing do not start from a load.
    auto attach = qScopeGuard([this] {
        SetDateEventsAttached(true);
        DoctorCodeTyped = false;
        CheckSameDayVisits = false;
    });
    // An empty list gives a null value, which later reads as 0 or as empty text, so the lines
    // below need no test of their own.
    const auto value = [visit](const char *field) {
        return visit->IsEmpty() ? QVariant() : visit->FieldByName(QString::fromLatin1(field)).Value();
    };
    ClientDataSet *agVisits = m_dm->cdsVisitsAG;
    const bool fillDispensary = VisitKind == 1 && agVisits->Active() && !agVisits->IsEmpty();

    // The referral fields show for a visit sent from another clinic.
    const bool another = value("F_ANOTHER_HOSP_KOD").toInt() >= 1;
    // A null or zero code hides them, so a visit of the clinic's own shows none of the referral
    // fields.
    for (QWidget *w : std::initializer_list<QWidget *>{edOtdel, laOtdel, edNapr, rgNapr, laNapr, dtePlandat, laPlandat})
        w->setVisible(another);
    if (another)
        setTag(edOtdel, 490);
    for (ValueChoice *choice : {rgNapr, rgExtr, cbZNOnapr, cbZNOmetod})
        choice->refresh(visit);

    AgVisitMkb.clear();
    MiVisitMkb.clear();
    ClientDataSet *diseases = m_dm->cdsDiseases;
    const bool hasDiagnosis = diseases->Active() && !diseases->IsEmpty();
    // The current row stands for the main diagnosis, which depends on the index chosen in FormShow
    // putting the main row first within a visit.
    edMainMKB->setText(hasDiagnosis ? diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString() : QString());
    laNameMainMKB->setText(hasDiagnosis ? diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString()
                                        : QString());

    // Doctor: the stored text in a register database, else the doctors' book.
    if (m_dm->IsCombinedAgDb || m_dm->IsCombinedPregDb || m_dm->IsCombinedMiDb) {
        laDoctorFamily->setText(value("DOCTOR_INFO").toString());
    } else {
        ClientDataSet *doctors = m_dm->dataSet(QStringLiteral("cdsDoctor"));
        if (!doctors->Active())
            doctors->Open();
        // The locate decides the row that the code, the F_ID and the profession are read from, so
        // it must come before them. The visible text is F_KOD while the tag keeps F_ID, the value
        // stored in the visit.
        if (!visit->IsEmpty() && doctors->Locate(QStringLiteral("F_ID"), value("F_DOCTOR_ID").toInt())) {
            edKodDoctor->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
            setTag(edKodDoctor, doctors->FieldByName(QStringLiteral("F_ID")).AsInteger());
            QString name;
            ReferenceRoutines(*m_dm).GetDoctorDisplayName(name);
            laDoctorFamily->setText(name);
            setTag(laDoctorFamily, doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger());
        } else {
            // Texts and tags are cleared together, so that the number of the previous visit's
            // doctor does not stay behind an empty field.
            edKodDoctor->clear();
            setTag(edKodDoctor, 0);
            laDoctorFamily->clear();
            setTag(laDoctorFamily, 0);
        }
    }

    // Trauma cause.
    const QString cause = visits::TraumaCauseCode(value("MKB_TR").toString());
    // No cause gives an empty label; a cause missing from the reference gives the "not found"
    // text, so the two can be told apart.
    if (cause.isEmpty())
        laPrich->clear();
    else
        laPrich->setText(mkbName(cause).value_or(kNotInMkb));

    // The card's doctor fields are copies of the coupon's and must be set after the doctor has
    // been looked up above.
    if (VisitKind == 1) {
        edKodDoctorAG->setText(edKodDoctor->text());
        laDoctorInfo->setText(laDoctorFamily->text());
        const QString code = agVisits->Active() && !agVisits->IsEmpty()
                                 ? agVisits->FieldByName(QStringLiteral("KOD_MKB")).AsString()
                                 : QString();
        medKodMKB->setText(code.trimmed());
        laMKBName->setText(code.trimmed().isEmpty() ? QString() : mkbName(code.trimmed()).value_or(kNotInMkb));
        // Keeps the code as stored, with its padding, while the field above shows it trimmed: a
        // stored "I10 " is shown as "I10".
        AgVisitMkb = code;
    }

    // Pregnancy grades.
    if (VisitKind == 2) {
        ClientDataSet *preg = m_dm->FcdsVisitPREG;
        const bool row = preg && preg->Active() && !preg->IsEmpty();
        for (const auto &[name, column] : kPregnancyCombos) {
            // The table's names must all be present in PregnancyCombos: value() gives null for a
            // missing one, and the combo is used without a test.
            QComboBox *combo = PregnancyCombos.value(QString::fromLatin1(name));
            // Without a pregnancy row the stored value is null. The flag is true for cbTromAmount
            // alone and picks its separate mapping.
            const QVariant stored = row ? preg->FieldByName(QString::fromLatin1(column)).Value() : QVariant();
            combo->setCurrentIndex(visits::PregnancyComboIndex(stored, qstrcmp(name, "cbTromAmount") == 0));
        }
    }

    // Reference names: a code above 0 (the insurer's from 0) found in its book.
    const auto named = [&](QLabel *label, const char *dataSet, const char *field) {
        // Cleared first, so that a null, zero or negative code leaves no name from the visit
        // before.
        label->clear();
        const QVariant code = value(field);
        if (!code.isNull() && code.toInt() > 0)
            label->setText(referenceName(dataSet, code));
    };
    named(laVisitPurpose, "cdsVisitPurpopes", "F_PURPOSE");
    named(laPlaceService, "cdsVisitPlaceService", "F_WHERE_SERV_KOD");
    named(laPaymentKind, "cdsPaymentKind", "F_PAYMENT");
    named(laResult, "cdsResult", "F_RESULT_KOD");
    named(laTrauma, "cdsTrauma", "F_TRAUMA_ID");
    // The insurer's name goes into the field's hint, having no label of its own. Here 0 is a valid
    // code, so the test is for null and not for a value above 0.
    edDBInsurCompany->setToolTip(QString());
    if (const QVariant insurer = value("F_INSUR_COMPANY_KOD"); !insurer.isNull() && insurer.toInt() >= 0)
        edDBInsurCompany->setToolTip(referenceName("cdsInsur", insurer));
    edOtdel->setToolTip(QString());
    if (const QVariant otdel = value("OTDEL"); !otdel.isNull() && otdel.toInt() > 0)
        edOtdel->setToolTip(referenceName("cdsProfilk", otdel));
    laNameAnotherLPU->clear();
    if (const QVariant other = value("F_ANOTHER_HOSP_KOD"); !other.isNull() && other.toInt() > 0)
        laNameAnotherLPU->setText(referenceName("cdsHospital", other));
    // -1 shows nothing chosen when there is no visit. A null value in an existing visit reads as 0
    // and shows the first entry.
    cbObr->setCurrentIndex(visit->IsEmpty() ? -1 : value("F_LIST_VN_ID").toInt());

    // The trauma code can be entered only while the diagnoses include an injury, so the field
    // follows each load.
    HasInjuryDiagnosis = CheckInjuryDiagnosis();
    edDBTrauma->setEnabled(HasInjuryDiagnosis);

    dteDBVisitDate->setValue(value("F_DATE_VISIT"));
    dteSave->setValue(value("F_DATE_INPUT"));
    dtePlandat->setValue(value("DATE_PLAN"));
    dteDatPol->setValue(value("DATE_POL"));

    // Only the hypertension card with a loaded row fills these; otherwise they keep what they had.
    if (fillDispensary) {
        dteNextVisit->setValue(agVisits->FieldByName(QStringLiteral("NEXT_VISIT_DATE")).Value());
        dteLastVisit->setValue(agVisits->FieldByName(QStringLiteral("LAST_VISIT_DATE")).Value());
        dteDispBegin->setValue(agVisits->FieldByName(QStringLiteral("BEGIN_DISP_DATE")).Value());
        dteDispEnd->setValue(agVisits->FieldByName(QStringLiteral("END_DISP_DATE")).Value());
        laLgotaName->clear();
        if (const int lgota = agVisits->FieldByName(QStringLiteral("KOD_LGOTA")).AsInteger(); lgota > 0)
            laLgotaName->setText(referenceName("cdsLgota", lgota));
    }
    ShowHypertensionDegree();
    // Must follow the setting of dteSave above, since the colour is decided from the date shown in
    // it.
    PaintVisitRow();
}

// Empties controls that are filled by hand. The text of the edits bound to cdsVisit is not touched
// here, as it follows the dataset.
void TVisitsFM::ClearVisitControls()
{
    AgVisitMkb.clear();
    MiVisitMkb.clear();
    stbMainMKB->setPanelText(1, QString());
    for (QLabel *l : {laNameMainMKB, laMKBName, laLgotaName, laVisitPurpose, laPlaceService, laPaymentKind,
                      laDoctorFamily, laResult, laNameAnotherLPU, laTrauma})
        l->clear();
    edMainMKB->clear();
    edOtdel->setToolTip(QString());
    cbObr->setCurrentIndex(-1);
    edDBInsurCompany->setToolTip(QString());
    // The events are off for the block below, so that clearing the dates and the doctor's code
    // does not put the current visit into edit; the guard turns them on at the block's end.
    SetDateEventsAttached(false);
    {
        auto attach = qScopeGuard([this] { SetDateEventsAttached(true); });
        medKodMKB->clear();
        for (NullableDateEdit *d : {dteDBVisitDate, dteNextVisit, dteLastVisit, dteDispBegin, dteDispEnd, dtePlandat,
                                    dteDatPol})
            d->setNull();
        edKodDoctor->clear();
    }
    // Goes with the cleared code field: tag 0 means no doctor, and a number left here would belong
    // to the earlier visit.
    setTag(edKodDoctor, 0);
    setTag(laDoctorFamily, 0);
    for (QComboBox *combo : std::as_const(PregnancyCombos))
        combo->setCurrentIndex(0);
}

// Returns whether the listed diagnoses include an injury, and on the way sets
// HasAgDispensaryDiagnosis and colours the trauma panel. With no diagnoses it returns false early
// and leaves the colour as it was.
bool TVisitsFM::CheckInjuryDiagnosis()
{
    HasAgDispensaryDiagnosis = false;
    bool injury = false;
    ClientDataSet *diseases = m_dm ? m_dm->cdsDiseases : nullptr;
    if (!diseases || !diseases->Active() || diseases->IsEmpty())
        return false;
    const auto take = [&](bool &injuryFound, bool &agFound) {
        const QString code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
        // ICD-10 keeps injuries and poisonings under the letters S and T, so "S72.0" counts and
        // "I10" does not. The test is case-sensitive and expects capital letters.
        if (!injuryFound && (code.startsWith(QLatin1Char('S')) || code.startsWith(QLatin1Char('T'))))
            injuryFound = injury = true;
        // A hypertension code counts with F_DISP_TYPE below 2; the same code with 2 or more is
        // passed over, and a later row may still match.
        if (!agFound && IsHypertensionCode(code) && diseases->FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger() < 2)
            agFound = HasAgDispensaryDiagnosis = true;
    };
    bool injuryFound = false, agFound = false;
    // With one row the current row is the whole list, so there is no need to move or to freeze
    // anything.
    if (diseases->RecordCount() == 1) {
        take(injuryFound, agFound);
    } else {
        // Walked with the scroll event off and the controls frozen.
        auto scroll = std::exchange(diseases->AfterScroll, nullptr);
        const int at = diseases->RecNo();
        diseases->DisableControls();
        // The order matters: back to the old row while the controls are still frozen, then
        // unfreeze, and the scroll handler last, so that returning does not run it. The guard does
        // this even when reading a row throws.
        auto restore = qScopeGuard([&] {
            if (at > 0)
                diseases->SetRecNo(at);
            diseases->EnableControls();
            diseases->AfterScroll = scroll;
        });
        // Stops as soon as both answers are known; either one missing keeps the walk going to the
        // end.
        for (diseases->First(); !diseases->Eof() && !(injuryFound && agFound); diseases->Next())
            take(injuryFound, agFound);
    }
    // The normal button colour means that trauma applies, the dark one that it does not.
    QPalette palette = pnlTrauma->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(injury ? QPalette::Button : QPalette::Dark));
    pnlTrauma->setPalette(palette);
    return injury;
}

void TVisitsFM::PaintVisitRow()
{
    // The save date in red while it is the day of the last entry and that
    // day is not today.
    const QDate saved = dteSave->value().toDate();
    // If the last entry was made yesterday, a visit saved yesterday shows red and one saved today
    // does not. Once the last entry is today's, or is not known, nothing is red.
    const bool stale = VisitInputDate.isValid() && VisitInputDate != QDate::currentDate() && saved == VisitInputDate;
    const QColor colour = stale ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text);
    // Setting a palette causes a repaint, so it is skipped when the colour already fits.
    if (dteSave->palette().color(QPalette::Text) == colour)
        return;
    QPalette palette = dteSave->palette();
    palette.setColor(QPalette::Text, colour);
    dteSave->setPalette(palette);
}

// ---- Section tree -----------------------------------------------------------------

QWidget *TVisitsFM::SectionPanelOf(int pageIndex, int tag) const
{
    QWidget *p = pgcFullVisit->widget(pageIndex);
    if (!p)
        return nullptr;
    // Looks among the page's direct children only, so a group box nested in a section is not taken
    // for one. The Tag is unique within a page and not across pages, hence the page index.
    for (QWidget *w : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property("sectionPanel").toBool() && w->property("Tag").toInt() == tag)
            return w;
    return nullptr;
}

namespace {

// Controls a page holds directly (the section panels count as one each).
int pageControlCount(QWidget *page)
{
    // Layouts are not widgets and so do not count, and neither do separate windows that merely
    // have the page as parent.
    int n = 0;
    for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow())
            ++n;
    return n;
}

std::pair<int, int> nodePageAndSection(QTreeWidgetItem *node)
{
    // "Алкоголь" gives page 4 and section 2. A top node has no section of its own and gives
    // section 0, so "Разное" leads to page 7 and its first panel.
    if (QTreeWidgetItem *parent = node->parent())
        return {parent->treeWidget()->indexOfTopLevelItem(parent), parent->indexOfChild(node)};
    return {node->treeWidget()->indexOfTopLevelItem(node), 0};
}

} // namespace

void TVisitsFM::tvVisitInfoChange(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const auto [pageIndex, section] = nodePageAndSection(node);
    // Read before the page is switched; afterwards the comparison would be true each time.
    const bool samePage = pgcFullVisit->currentIndex() == pageIndex;
    pgcFullVisit->setCurrentIndex(pageIndex);
    // Moving within a page highlights without a condition. On arriving at another page the
    // highlight is given only when the page directly holds two or more controls, since a single
    // one needs no pointing out.
    if (samePage || pageControlCount(pgcFullVisit->widget(pageIndex)) >= 2)
        HighlightSectionPanel(section);
}

void TVisitsFM::HighlightSectionPanel(int sectionIndex)
{
    QWidget *p = pgcFullVisit->currentWidget();
    if (!p)
        return;
    // The other panels lose their bold in the same pass, so one section at a time stands out on
    // the page. The focus itself does not move.
    for (QWidget *w : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!w->property("sectionPanel").toBool())
            continue;
        const bool bold = w->property("Tag").toInt() == sectionIndex;
        QFont f = w->font();
        f.setBold(bold);
        w->setFont(f);
        // Remembered so that the focus hooks set in buildCardPages can clear this panel when
        // another one is entered.
        if (bold)
            SectionPanel = w;
    }
}

bool TVisitsFM::tvVisitInfoEnter()
{
    QTreeWidgetItem *node = tvVisitInfo->currentItem();
    // Returning false leaves Enter to the tree; the other ways out return true and use the key up.
    if (!node)
        return false;
    const auto [pageIndex, section] = nodePageAndSection(node);
    if (!node->parent() && pageControlCount(pgcFullVisit->widget(pageIndex)) < 2 && pgcFullVisit->currentIndex() == 1) {
        dteDBVisitDate->setFocus();
        return true;
    }
    // Moves into the section on the page now shown. The key counts as handled even if that page
    // has no such panel.
    FocusSectionPanel(section);
    return true;
}

void TVisitsFM::FocusSectionPanel(int sectionIndex)
{
    QWidget *panel = SectionPanelOf(pgcFullVisit->currentIndex(), sectionIndex);
    if (!panel)
        return;
    const QList<QWidget *> children = panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (children.isEmpty())
        return;
    // Starts from the panel's first direct child. A child with no widgets inside takes the focus
    // itself; otherwise it is treated as a container and searched for a field.
    QWidget *first = children.first();
    const QList<QWidget *> inner = first->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (inner.isEmpty()) {
        first->setFocus();
        return;
    }
    // Labels and disabled fields are passed over. If nothing qualifies, the focus stays where it
    // was.
    for (QWidget *w : inner)
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
            w->setFocus();
            SectionPanel = first;
            // The list drops open at once, so a value can be picked with the keyboard straight
            // after Enter in the tree.
            if (auto *combo = qobject_cast<QComboBox *>(w))
                combo->showPopup();
            return;
        }
}

void TVisitsFM::ShowRiskPageDegree()
{
    const QString high = edDBBPHigh->text().trimmed();
    const QString low = edDBBPLow->text().trimmed();
    // One pressure alone gives no degree, so the label keeps its earlier text until both are
    // filled in.
    if (high.isEmpty() || low.isEmpty())
        return;
    const QString degree = visits::RiskPageDegree(high.toInt(), low.toInt());
    // An empty answer means there is no degree to show for these values, and the text already
    // there stays.
    if (!degree.isEmpty())
        stAGDegree->setText(degree);
}

// ---- Keys, close ---------------------------------------------------------------

void TVisitsFM::acExitExecute()
{
    // Exit discards unsaved changes of the visit. The cancel comes before close(), so that the row
    // is no longer in edit when FormClose runs.
    if (m_dm && m_dm->cdsVisit->Active() && editing(*m_dm->cdsVisit))
        m_dm->cdsVisit->Cancel();
    close();
}

void TVisitsFM::done(int result)
{
    // The flag holds for as long as the base class hides the window and then returns to its old
    // value, also on an exception; event() reads it meanwhile.
    const QScopedValueRollback hiding(m_hiding, true);
    Window::done(result);
}

bool TVisitsFM::event(QEvent *event)
{
    // The window is deactivated as it hides, its children with it: they
    // need not each follow the inactive colours on the way out.
    if (m_hiding && event->type() == QEvent::WindowDeactivate)
        return true;
    return Window::event(event);
}

// Shares its condition with the destructor, so FormClose runs once whichever of the two comes
// first.
void TVisitsFM::Closed()
{
    if (m_shown && !m_closed)
        FormClose();
}

void TVisitsFM::FormClose()
{
    // Set before any work, so that the destructor does not repeat the closing even if part of it
    // fails.
    m_closed = true;
    if (!m_dm)
        return;
    // It runs from the close event and the destructor: a failure is shown
    // and the window still closes, the patient row left as it was.
    const bool wasEditing = currentPatient().RowOf(*m_dm).Editing();
    try {
        SyncRegisterMarks();
    } catch (const std::exception &e) {
        // wasEditing was read before the sync, which lets an edit begun by the sync be told from
        // one that was already open.
        CancelPatientEditSince(*m_dm, wasEditing);
        platform::ui::error(kit::messageText(e));
    }
    // Comes before the datasets are closed, so that closing them does not run the module's scroll
    // handlers, and because the datasets live on after this window.
    AttachScrollHandlers(false);
    if (ClientDataSet *constParams = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"))) {
        // Both handlers are dropped before Close, as the dataset stays with the module and must
        // not keep this session's reactions.
        constParams->BeforeEdit = nullptr;
        constParams->AfterEdit = nullptr;
        constParams->Close();
    }
    m_dm->cdsDiseases->Close();
    // The two filters are lifted because others use the same datasets and would otherwise see rows
    // narrowed to this patient or this window's choice.
    m_dm->dataSet(QStringLiteral("cdsAGDrugs"))->SetFiltered(false);
    m_dm->cdsVisit->SetFiltered(false);
    DiagnosisOncologyMark = false;
}

void TVisitsFM::SyncRegisterMarks()
{
    // The namespace is required: a plain SyncRegisterMarks here would name this method. Errors
    // returned in the list are shown one by one, while an exception goes up to FormClose.
    for (const QString &error : routines::SyncRegisterMarks(*m_dm))
        platform::ui::error(error);
}
