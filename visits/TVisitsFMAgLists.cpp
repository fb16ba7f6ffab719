// The patient's hypertension lists on the card's pages: drugs,
// complications, hospitalisations and invalidity. Each page has a grid, a
// toolbar and an entry panel; a row is written as soon as its panel is
// saved, apart from the visit's own save. A row the database refuses keeps
// the panel open with what was typed.
#include "visits/TVisitsFM.h"

#include "visits/VisitEntryHelpers.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/text/KeyboardLayout.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace visits::entry;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::FieldKind;
using platform::ui::DataGrid;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

// One of the three coded lists (0 complications, 1 hospitalisations, 2
// invalidity): its dataset, controls and texts.
struct TVisitsFM::AgCodedList
{
    // CodedList fills these members by position, so their order here has to match its braces. The
    // pointers are borrowed from the data module and the form; a copy owns nothing and may be
    // thrown away after each command.
    ClientDataSet *ds = nullptr;
    // Stored procedure that hands out the key of a new row: AddAgCoded runs it and reads its F_ID
    // parameter.
    const char *generator = nullptr;
    // Date column of this list's own table (DATE_DIFF, DATE_HOSP or DATE_INVALID). It is the one
    // column name that EditAgCoded and SaveAgCoded can't share between the lists.
    QString dateField;
    QWidget *panel = nullptr;
    DataGrid *grid = nullptr;
    QLineEdit *code = nullptr;
    QLabel *name = nullptr;
    NullableDateEdit *date = nullptr;
    QAction *save = nullptr;
    // Name under which AgCodedPick asks the registry for the picker of this list.
    QString picker;
    QString kind; // "осложнения", … in the boxes' sentences
};

namespace {

// The %1 takes a noun in the genitive, either "лекарства" or AgCodedList::kind, so a new list
// needs its kind in that form: "Ошибка при добавлении осложнения гипертоника".
const QString kAddSentence = QStringLiteral("Ошибка при добавлении %1 гипертоника");
const QString kSaveSentence = QStringLiteral("Ошибка при сохранении %1 гипертоника");
const QString kDeleteSentence = QStringLiteral("Ошибка при удалении %1 гипертоника");
// The sentence, an empty line, the error's kind, its message.
const platform::db::ErrorSeparators kListSeparators{QStringLiteral("\r\r"), QStringLiteral("\r")};

// Columns of the hospitalisation table that have no control on the panel. SaveAgCoded sets them to
// 0 together with the typed values, for list 1 alone.
const char *const kAnalysisMarks[] = {"BLOOD_MAIN_ANAL", "URINE_MAIN_ANAL", "GLIST_ANAL", "BIO_CHEM_BLOOD_ANAL",
                                      "CITO_ANAL",       "GISTO_ANAL",      "VICH_ANAL",  "VIRUS_ANAL",
                                      "UZI",             "RENTGEN",         "AKG"};

// The "Снижение АД" items store 1 to 5 and, for the last one, 9.
int decreaseCode(int item)
{
    // No choice (-1) is stored as 0. Item 0, "Увеличение", gives 1, item 4 gives 5, and item 5,
    // "Не знаю", gives 9 instead of 6.
    return item < 0 ? 0 : item == 5 ? 9 : item + 1;
}

// The reverse of decreaseCode, used when a row is opened for change. Any code outside 1 to 5 and
// 9, such as the 0 stored for no choice, gives -1 and leaves the box unselected.
int decreaseItem(int code)
{
    return code == 9 ? 5 : code >= 1 && code <= 5 ? code - 1 : -1;
}

// Dates up to 20000 days back are taken for typing errors.
bool tooOld(const NullableDateEdit *date)
{
    // The limit itself counts as too old: a date exactly 20000 days back (almost 55 years) is
    // refused, one 19999 days back passes. An empty date is not judged here, so callers that need
    // a date must test for that themselves.
    return !date->isNull() && date->value().toDate() <= QDate::currentDate().addDays(-20000);
}

// 0 and 1 of a mark column shown as "Нет" and "Да".
class YesNoDelegate : public QStyledItemDelegate
{
public:
    // The column is a position in the list given to setColumns, counted from 0, and has to be
    // moved along when columns are inserted before it.
    YesNoDelegate(int column, QObject *parent) : QStyledItemDelegate(parent), m_column(column) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills option->text from the model, so it has to come first; run afterwards
        // it would overwrite the "Нет" or "Да" set below. Values other than 0 and 1, an empty one
        // included, keep the base text.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != m_column)
            return;
        const QString text = index.data().toString();
        if (text == QLatin1String("0"))
            option->text = QStringLiteral("Нет");
        else if (text == QLatin1String("1"))
            option->text = QStringLiteral("Да");
    }

private:
    int m_column;
};

// Builds one read-only grid that selects whole rows. Without a dataset the grid stays without
// columns but still exists, so the layout and the focus code can use it. The default yesNoColumn
// of -1 means that no column shows a mark.
DataGrid *listGrid(QWidget *parent, const char *name, ClientDataSet *ds,
                   const QVector<platform::ui::DataSetGridModel::Column> &columns, const QString &dateField,
                   int yesNoColumn = -1)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (ds) {
        grid->setDataSet(ds);
        grid->gridModel()->setColumns(columns);
        grid->setSortMarkers({{dateField, Qt::DescendingOrder}});
    }
    // A Qt view does not take ownership of its delegate, so the grid is passed as the parent and
    // deletes it.
    if (yesNoColumn >= 0)
        grid->setItemDelegate(new YesNoDelegate(yesNoColumn, grid));
    return grid;
}

} // namespace

// ---- Building -------------------------------------------------------------------------

void TVisitsFM::buildAgLists()
{
    // Each dataset may be null when there is no data module. The pages are built all the same, and
    // the binding and connecting steps below test the pointer first.
    ClientDataSet *drugs = m_dm ? m_dm->dataSet(QStringLiteral("cdsAGDrugs")) : nullptr;
    ClientDataSet *diff = m_dm ? m_dm->dataSet(QStringLiteral("cdsAGDiff")) : nullptr;
    ClientDataSet *hosp = m_dm ? m_dm->dataSet(QStringLiteral("cdsAGHosp")) : nullptr;
    ClientDataSet *inval = m_dm ? m_dm->dataSet(QStringLiteral("cdsAGInvalid")) : nullptr;

    // A page: its toolbar, grid and the hidden entry panel with its buttons.
    const auto page = [this](QWidget *p, const QString &caption, std::initializer_list<const char *> actions,
                             DataGrid *grid, QWidget *panel, QGridLayout *fields, const char *saveAction,
                             QPushButton *cancel) {
        // Call this after the last field row is in place: the button row goes to
        // fields->rowCount(), so a row added later would land below the buttons. The actions must
        // come in the order add, change, delete, as the hints are matched to them by position and
        // there are three of them.
        auto *col = new QVBoxLayout(p);
        col->setContentsMargins(2, 2, 2, 2);
        auto *bar = new QToolBar(p);
        bar->addWidget(new QLabel(caption, bar));
        const char *hints[] = {"Добавить", "Изменить", "Удалить"};
        int i = 0;
        for (const char *name : actions)
            bar->addAction(makeAction(name, QString::fromUtf8(hints[i++])));
        col->addWidget(bar);
        col->addWidget(grid, 1);
        QAction *save = makeAction(saveAction, QStringLiteral("Сохранить"));
        // The button's name is the action's with "ac" replaced by "b": "acSaveGZTDrug" + 2 is
        // "SaveGZTDrug", which gives "bSaveGZTDrug". The Enter handlers further down find the
        // button by that name, so renaming the action breaks them.
        auto *bSave = kit::button(panel, (QByteArray("b") + (saveAction + 2)).constData(), QStringLiteral("Сохранить"));
        bSave->setEnabled(false);
        // The button follows its action: UpdateAgListPage switches the action alone, and this
        // passes the state on. The button is the context object, so the connection ends with it.
        connect(save, &QAction::changed, bSave, [bSave, save] { bSave->setEnabled(save->isEnabled()); });
        connect(bSave, &QPushButton::clicked, save, &QAction::trigger);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(bSave);
        buttons->addWidget(cancel);
        fields->addLayout(buttons, fields->rowCount(), 0, 1, fields->columnCount());
        // The panel's visibility is the page's state flag. UpdateAgListPage reads a shown panel as
        // an entry in progress and locks the rest of the editor, so it has to start hidden.
        panel->setVisible(false);
        col->addWidget(panel);
    };
    const auto panelOf = [](QWidget *p, const char *name) {
        auto *panel = new QWidget(p);
        panel->setObjectName(QString::fromLatin1(name));
        return std::pair{panel, new QGridLayout(panel)};
    };
    const auto row = [](QGridLayout *grid, const QString &caption, std::initializer_list<QWidget *> widgets) {
        // Rows are appended in the order of the calls, with the caption in column 0 and the
        // widgets from column 1 on.
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(caption, grid->parentWidget()), r, 0);
        int c = 1;
        for (QWidget *w : widgets)
            grid->addWidget(w, r, c++);
    };

    // Drugs.
    dbgAGDrugs = listGrid(tsGipDrags, "dbgAGDrugs", drugs,
                          {{QStringLiteral("DRUG_ID"), QStringLiteral("Код"), 50},
                           {QStringLiteral("DRUG_NAME"), QStringLiteral("Название"), 160},
                           {QStringLiteral("DAY_DOZA"), QStringLiteral("Суточная доза"), 80},
                           {QStringLiteral("DRUG_FROM_DOCTOR"), QStringLiteral("По назна- чению"), 60},
                           {QStringLiteral("DATE_BEGIN"), QStringLiteral("Начало приема"), 75},
                           {QStringLiteral("DATE_END"), QStringLiteral("Конец приема"), 75},
                           {QStringLiteral("AG_DECREASE"), QStringLiteral("Снижение АД"), 70}},
                          QStringLiteral("DATE_BEGIN"), 3);
    // The panel has to exist before its controls, which take it as parent, and page() comes last
    // because it adds the buttons below the finished rows.
    auto [drugPanel, drugFields] = panelOf(tsGipDrags, "pnlGTZDrug");
    pnlGTZDrug = drugPanel;
    ledDrugKod = kit::lineEdit(drugPanel, "ledDrugKod");
    laDrugName = kit::label(drugPanel, "laDrugName");
    edDayDoza = kit::lineEdit(drugPanel, "edDayDoza", 30);
    cbDrugFromDoctor = new QCheckBox(QStringLiteral("по назначению врача"), drugPanel);
    cbDrugFromDoctor->setObjectName(QStringLiteral("cbDrugFromDoctor"));
    dteDrugBegin = kit::dateBox(drugPanel, "dteDrugBegin");
    dteDrugEnd = kit::dateBox(drugPanel, "dteDrugEnd");
    cbAGDecrease = new QComboBox(drugPanel);
    cbAGDecrease->setObjectName(QStringLiteral("cbAGDecrease"));
    cbAGDecrease->addItems({QStringLiteral("Увеличение"), QStringLiteral("Нет"), QStringLiteral("Да, но недостаточно"),
                            QStringLiteral("Да, до нормы"), QStringLiteral("Избыточное"), QStringLiteral("Не знаю")});
    // Qt selects the first item of a combo box when items are added to an empty one. Without this
    // reset an untouched box would be saved as 1, "Увеличение", rather than 0.
    cbAGDecrease->setCurrentIndex(-1);
    if (drugs) {
        // The dose and the prescription mark are bound to the dataset, which is why
        // acEditGTZDrugExecute does not load them and acSaveGZTDrugExecute does not write them.
        // The code, the dates and the pressure box are unbound and are carried over by hand in
        // both.
        FieldBinding::bind(edDayDoza, drugs, QStringLiteral("DAY_DOZA"));
        FieldBinding::bind(cbDrugFromDoctor, drugs, QStringLiteral("DRUG_FROM_DOCTOR"));
    }
    row(drugFields, QStringLiteral("Лекарство"), {ledDrugKod, laDrugName});
    row(drugFields, QStringLiteral("Суточная доза : "), {edDayDoza, cbDrugFromDoctor});
    row(drugFields, QStringLiteral("Начало приема"), {dteDrugBegin});
    row(drugFields, QStringLiteral("Конец приема"), {dteDrugEnd});
    row(drugFields, QStringLiteral("Снижение АД"), {cbAGDecrease});
    auto *bCancel = kit::button(drugPanel, "bCancel", QStringLiteral("Отменить"));
    page(tsGipDrags, QStringLiteral(" Прием гипотензивных препаратов  "),
         {"acAddGTZDrug", "acEditGTZDrug", "acDelGTZDrug"}, dbgAGDrugs, drugPanel, drugFields, "acSaveGZTDrug",
         bCancel);

    // The coded lists.
    const auto codedPage = [&](QWidget *p, const char *gridName, ClientDataSet *ds, const char *dateField,
                               QVector<platform::ui::DataSetGridModel::Column> extra, int yesNo, const char *panelName,
                               const char *codeName, const char *labelName, const char *dateName) {
        // The three shared columns take positions 0 to 2, so the first extra one is number 3. That
        // is the yesNo value passed for CALL_QMA in the complications list.
        QVector<platform::ui::DataSetGridModel::Column> columns{
            {QString::fromLatin1(dateField), QStringLiteral("Дата"), 75},
            {QStringLiteral("MKB_KOD"), QStringLiteral("MKB-код"), 55},
            {QStringLiteral("MKB_NAME"), QStringLiteral("Диагноз"), 220}};
        columns += extra;
        DataGrid *grid = listGrid(p, gridName, ds, columns, QString::fromLatin1(dateField), yesNo);
        auto [panel, fields] = panelOf(p, panelName);
        QLineEdit *code = kit::lineEdit(panel, codeName, 6);
        QLabel *name = kit::label(panel, labelName);
        name->setToolTip(QStringLiteral("Название по МКБ"));
        NullableDateEdit *date = kit::dateBox(panel, dateName);
        row(fields, QStringLiteral("Код МКБ диагноза"), {code, name});
        row(fields, QStringLiteral("Дата"), {date});
        struct Built
        {
            DataGrid *grid;
            QWidget *panel;
            QGridLayout *fields;
            QLineEdit *code;
            QLabel *name;
            NullableDateEdit *date;
        };
        // The page is not finished yet: the caller adds the list's own field to the returned grid
        // layout and then calls page(), which closes the panel with the buttons.
        return Built{grid, panel, fields, code, name, date};
    };

    auto d = codedPage(tsDifficultes, "dbgAGDiffs", diff, "DATE_DIFF",
                       {{QStringLiteral("CALL_QMA"), QStringLiteral("Вызов СМП"), 60}}, 3, "pnlAGDiff", "medAGDiffMKB",
                       "laAGDiffMKBName", "dteAGDiff");
    dbgAGDiffs = d.grid;
    pnlAGDiff = d.panel;
    medAGDiffMKB = d.code;
    laAGDiffMKBName = d.name;
    dteAGDiff = d.date;
    cxAGCallQMA = new QCheckBox(QStringLiteral("вызов скорой медицинской помощи"), d.panel);
    cxAGCallQMA->setObjectName(QStringLiteral("cxAGCallQMA"));
    // The check box carries its own text, so it goes straight into column 1 without a caption. It
    // must be added before page() places the buttons.
    d.fields->addWidget(cxAGCallQMA, d.fields->rowCount(), 1);
    page(tsDifficultes, QStringLiteral(" Осложнения   "), {"acAddAGDiff", "acEditAGDiff", "acDelAGDiff"}, d.grid,
         d.panel, d.fields, "acSaveAGDiff", kit::button(d.panel, "bCancelAGDiff", QStringLiteral("Отменить")));

    auto h = codedPage(tsAGHosp, "dbgAGHosp", hosp, "DATE_HOSP",
                       {{QStringLiteral("DAY_AMOUNT"), QStringLiteral("Продолжительность"), 90}}, -1, "pnlAGHosp",
                       "medAGHospMKB", "laAGHospMKBName", "dteAGHospDate");
    dbgAGHosp = h.grid;
    pnlAGHosp = h.panel;
    medAGHospMKB = h.code;
    laAGHospMKBName = h.name;
    dteAGHospDate = h.date;
    edAGHospDays = kit::lineEdit(h.panel, "edAGHospDays", 3);
    row(h.fields, QStringLiteral("Продолжительность"), {edAGHospDays, new QLabel(QStringLiteral("дней"), h.panel)});
    page(tsAGHosp, QStringLiteral(" Госпитализация   "), {"acAddAGHosp", "acEditAGHosp", "acDelAGHosp"}, h.grid,
         h.panel, h.fields, "acSaveAGHosp", kit::button(h.panel, "bCancelAGHosp", QStringLiteral("Отменить")));

    auto v = codedPage(tsAGinvalid, "dbgAGInval", inval, "DATE_INVALID",
                       {{QStringLiteral("INVALID_GROUP"), QStringLiteral("Группа"), 80}}, -1, "pnlAGInval",
                       "medAGInvalMKB", "laAGInvalMKBName", "dteAGInvalDate");
    dbgAGInval = v.grid;
    pnlAGInval = v.panel;
    medAGInvalMKB = v.code;
    laAGInvalMKBName = v.name;
    dteAGInvalDate = v.date;
    cbAGInvalGroup = new QComboBox(v.panel);
    cbAGInvalGroup->setObjectName(QStringLiteral("cbAGInvalGroup"));
    cbAGInvalGroup->addItems({QStringLiteral("I группа"), QStringLiteral("II группа"), QStringLiteral("III группа")});
    // No group is chosen at first. UpdateAgListPage holds the save back while the index is below
    // 0, so the group has to be picked deliberately.
    cbAGInvalGroup->setCurrentIndex(-1);
    row(v.fields, QStringLiteral("Группа"), {cbAGInvalGroup});
    page(tsAGinvalid, QStringLiteral(" Инвалидность   "), {"acAddAGInval", "acEditAGInval", "acDelAGInval"}, v.grid,
         v.panel, v.fields, "acSaveAGInval", kit::button(v.panel, "bCancelAGInval", QStringLiteral("Отменить")));

    // The coded lists' bound fields.
    if (diff)
        FieldBinding::bind(cxAGCallQMA, diff, QStringLiteral("CALL_QMA"));
    // The days, like the ambulance mark and the invalidity group, reach the row through a binding.
    // SaveAgCoded therefore writes just the code, the date and the service columns.
    if (hosp)
        FieldBinding::bind(edAGHospDays, hosp, QStringLiteral("DAY_AMOUNT"));
    if (inval)
        FieldBinding::bind(cbAGInvalGroup, inval, QStringLiteral("INVALID_GROUP"));

    // The editor's update routine enables each list's commands.
    const auto watch = [this](ClientDataSet *rows, QWidget *panel, QWidget *grid, const char *add,
                              const char *change, const char *remove, const char *save) {
        // The actions are looked up by name, so this has to run after page() has made them. The
        // fields left unset here (code, date, days, group) tell UpdateAgListPage which rule the
        // save follows.
        AgListPage l;
        l.rows = rows;
        l.dataPanel = panel;
        l.grid = grid;
        l.add = action(QString::fromLatin1(add));
        l.change = action(QString::fromLatin1(change));
        l.remove = action(QString::fromLatin1(remove));
        l.save = action(QString::fromLatin1(save));
        return l;
    };
    AgListPage drugList = watch(drugs, pnlGTZDrug, dbgAGDrugs, "acAddGTZDrug", "acEditGTZDrug",
                                "acDelGTZDrug", "acSaveGZTDrug");
    // With a code and no date the simple rule applies: any non-blank code enables the save.
    // Whether it is a number and stands in the drug book is tested later, on Enter and on saving.
    drugList.code = ledDrugKod;
    WatchAgListPage(tsGipDrags, drugList);
    AgListPage diffList = watch(diff, pnlAGDiff, dbgAGDiffs, "acAddAGDiff", "acEditAGDiff",
                                "acDelAGDiff", "acSaveAGDiff");
    diffList.code = medAGDiffMKB;
    // Setting the date switches the save to the rule for coded lists: with a date filled in, "I1"
    // is too short and "I10" is enough.
    diffList.date = dteAGDiff;
    WatchAgListPage(tsDifficultes, diffList);
    AgListPage hospList = watch(hosp, pnlAGHosp, dbgAGHosp, "acAddAGHosp", "acEditAGHosp", "acDelAGHosp",
                                "acSaveAGHosp");
    hospList.code = medAGHospMKB;
    hospList.date = dteAGHospDate;
    // Adds a condition to the code and date rule: the days field must not be blank. Its content is
    // not checked as a number there.
    hospList.days = edAGHospDays;
    WatchAgListPage(tsAGHosp, hospList);
    AgListPage invalList = watch(inval, pnlAGInval, dbgAGInval, "acAddAGInval", "acEditAGInval",
                                 "acDelAGInval", "acSaveAGInval");
    invalList.code = medAGInvalMKB;
    invalList.date = dteAGInvalDate;
    invalList.group = cbAGInvalGroup;
    WatchAgListPage(tsAGinvalid, invalList);

    // Commands.
    const std::pair<const char *, void (TVisitsFM::*)()> commands[] = {
        {"acAddGTZDrug", &TVisitsFM::acAddGTZDrugExecute},   {"acEditGTZDrug", &TVisitsFM::acEditGTZDrugExecute},
        {"acDelGTZDrug", &TVisitsFM::acDelGTZDrugExecute},   {"acSaveGZTDrug", &TVisitsFM::acSaveGZTDrugExecute},
        {"acAddAGDiff", &TVisitsFM::acAddAGDiffExecute},     {"acEditAGDiff", &TVisitsFM::acEditAGDiffExecute},
        {"acDelAGDiff", &TVisitsFM::acDelAGDiffExecute},     {"acSaveAGDiff", &TVisitsFM::acSaveAGDiffExecute},
        {"acAddAGHosp", &TVisitsFM::acAddAGHospExecute},     {"acEditAGHosp", &TVisitsFM::acEditAGHospExecute},
        {"acDelAGHosp", &TVisitsFM::acDelAGHospExecute},     {"acSaveAGHosp", &TVisitsFM::acSaveAGHospExecute},
        {"acAddAGInval", &TVisitsFM::acAddAGInvalExecute},   {"acEditAGInval", &TVisitsFM::acEditAGInvalExecute},
        {"acDelAGInval", &TVisitsFM::acDelAGInvalExecute},   {"acSaveAGInval", &TVisitsFM::acSaveAGInvalExecute},
        {"acPrepareAGVisit", &TVisitsFM::acPrepareAGVisitExecute},
        {"acFilterAGVisits", &TVisitsFM::acFilterAGVisitsExecute}};
    // The save and edit handlers are reached through the actions, so a toolbar click and the
    // panel's button, which triggers the same action, take one path.
    for (const auto &[name, slot] : commands)
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, slot);
    // A checkable action flips its state before triggered is sent, so the filter's handler already
    // finds the new state in it.
    if (QAction *filter = action(QStringLiteral("acFilterAGVisits")))
        filter->setCheckable(true);
    // The drug panel's button is still at hand as a local. The other three were created inside the
    // page() calls and are found by name in the loop below.
    connect(bCancel, &QPushButton::clicked, this, &TVisitsFM::bCancelClick);
    for (const auto &[name, slot] : {std::pair<const char *, void (TVisitsFM::*)()>{"bCancelAGDiff", &TVisitsFM::bCancelAGDiffClick},
                                     {"bCancelAGHosp", &TVisitsFM::bCancelAGHospClick},
                                     {"bCancelAGInval", &TVisitsFM::bCancelAGInvalClick}})
        if (auto *b = findChild<QPushButton *>(QString::fromLatin1(name)))
            connect(b, &QPushButton::clicked, this, slot);

    // The drug code: a number, looked up on Enter, picked on F3 and a double click.
    connect(ledDrugKod, &QLineEdit::textEdited, this, &TVisitsFM::ledDrugKodChange);
    // The handler's result tells whether the key was used up: F3 and Enter are, the others go on
    // to the field.
    SetCardKey(ledDrugKod, [this](int key) { return ledDrugNameKeyDown(key); });
    kit::onDoubleClick(ledDrugKod, [this] {
        ledDrugNameDblClick();
        return true;
    });

    // The ICD-10 fields: Latin keys and the layout from the kit's field, the
    // look-up on leaving, the picker on F3 and a double click.
    for (int list = 0; list < 3; ++list) {
        const AgCodedList l = CodedList(list);
        auto *field = new kit::IcdField(l.code, l.name);
        // The callbacks keep the list number and not the copied struct, so CodedList reads the
        // dataset and controls anew on each call.
        field->Check = [this, list] { return AgCodedExit(list); };
        field->Pick = [this, list] { AgCodedPick(list); };
        field->Next = [date = l.date] { return date; };
        // One handler serves the three code fields, although it bears the name of the
        // complications field: it just notes the keyboard layout and does not depend on the list.
        kit::onFocusIn(l.code, [this] { medAGDiffMKBEnter(); });
        // These connections call UpdateActions itself, so they act at once and do not look at
        // m_updatesHeld as RequestUpdate does. UpdateActions still returns early while the form is
        // not shown or is already closed.
        connect(l.code, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
        connect(l.date, &NullableDateEdit::valueChanged, this, [this] { UpdateActions(); });
    }
    connect(ledDrugKod, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(edAGHospDays, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(cbAGInvalGroup, &QComboBox::currentIndexChanged, this, [this] { UpdateActions(); });
    for (ClientDataSet *ds : {drugs, diff, hosp, inval})
        if (ds)
            connect(ds, &ClientDataSet::dataSetChanged, this, [this] { UpdateActions(); });

    // Enter through the panels.
    const auto enterTo = [this](QWidget *from, std::function<void()> go) {
        // Enter is reported as handled even if go() finds nothing to do, so it does not travel on
        // to another handler. Other keys keep their usual meaning in the field.
        SetCardKey(from, [go = std::move(go)](int key) {
            if (!kit::isEnterKey(key))
                return false;
            go();
            return true;
        });
    };
    const auto to = [](QWidget *w) { return [w] { kit::EnterOrder::moveTo(w); }; };
    // The button is looked up when the key is pressed, and its state is tested then. While the
    // entry is incomplete the button is disabled and the focus stays where it is.
    const auto toSave = [this](const char *button) {
        return [this, button] {
            if (auto *b = findChild<QPushButton *>(QString::fromLatin1(button)); b && b->isEnabled())
                b->setFocus();
        };
    };
    enterTo(edDayDoza, to(cbDrugFromDoctor));
    enterTo(cbDrugFromDoctor, to(dteDrugBegin));
    enterTo(dteDrugBegin, to(dteDrugEnd));
    // The list drops down just when the move succeeded, so no popup opens over a box that could
    // not take the focus.
    enterTo(dteDrugEnd, [this] {
        if (kit::EnterOrder::moveTo(cbAGDecrease))
            cbAGDecrease->showPopup();
    });
    enterTo(cbAGDecrease, toSave("bSaveGZTDrug"));
    enterTo(dteAGDiff, to(cxAGCallQMA));
    enterTo(cxAGCallQMA, toSave("bSaveAGDiff"));
    enterTo(dteAGHospDate, to(edAGHospDays));
    enterTo(edAGHospDays, toSave("bSaveAGHosp"));
    enterTo(dteAGInvalDate, to(cbAGInvalGroup));
    enterTo(cbAGInvalGroup, toSave("bSaveAGInval"));
    // Delete empties the group, which the list of items offers no way to do. Enter is handled here
    // as well, since this field needs both keys in one handler.
    SetCardKey(cbAGInvalGroup, [this, inval](int key) {
        if (kit::isEnterKey(key)) {
            if (auto *b = findChild<QPushButton *>(QStringLiteral("bSaveAGInval")); b && b->isEnabled())
                b->setFocus();
            return true;
        }
        if (key != Qt::Key_Delete)
            return false;
        // The popup is closed first, then the field is set to null, then the box is cleared. The
        // last step changes the index to -1, which runs UpdateActions and disables the save until
        // a group is chosen again.
        cbAGInvalGroup->hidePopup();
        if (inval && inval->Active() && editing(*inval))
            inval->FieldByName(QStringLiteral("INVALID_GROUP")).SetValue(QVariant());
        cbAGInvalGroup->setCurrentIndex(-1);
        return true;
    });
    // Enter in a grid while its panel is hidden goes on through the card.
    const auto gridEnter = [this](DataGrid *grid, QWidget *panel, std::function<void()> go) {
        SetCardKey(grid, [panel, go = std::move(go)](int key) {
            if (!kit::isEnterKey(key))
                return false;
            // isVisibleTo the parent asks about the panel's own state and does not depend on
            // whether the page around it is on screen. With the panel open, Enter is still
            // swallowed but goes nowhere.
            if (!panel->isVisibleTo(panel->parentWidget()))
                go();
            return true;
        });
    };
    // The three grids lead on to further card nodes by number, the drugs to 16, the complications
    // to 22, the hospitalisations to 23. The invalidity grid ends the chain at the visit's save
    // button, if that is enabled.
    gridEnter(dbgAGDrugs, pnlGTZDrug, [this] { SelectCardNode(16); });
    gridEnter(dbgAGDiffs, pnlAGDiff, [this] { SelectCardNode(22); });
    gridEnter(dbgAGHosp, pnlAGHosp, [this] { SelectCardNode(23); });
    gridEnter(dbgAGInval, pnlAGInval, [this] {
        if (QPushButton *save = bSaveVisitButton(); save && save->isEnabled())
            save->setFocus();
    });
}

TVisitsFM::AgCodedList TVisitsFM::CodedList(int list)
{
    // Built afresh on each call from the form's current members, so it must not be called before
    // buildAgLists has created the controls. Any number other than 0 and 1 gives the invalidity
    // list.
    AgCodedList l;
    const auto ds = [this](const char *name) { return m_dm ? m_dm->dataSet(QString::fromLatin1(name)) : nullptr; };
    switch (list) {
    case 0:
        l = {ds("cdsAGDiff"), "spIDAGDiff", QStringLiteral("DATE_DIFF"), pnlAGDiff, dbgAGDiffs, medAGDiffMKB,
             laAGDiffMKBName, dteAGDiff, action(QStringLiteral("acSaveAGDiff")), QStringLiteral("MKB_KOD_AG_DIFF"),
             QStringLiteral("осложнения")};
        break;
    case 1:
        l = {ds("cdsAGHosp"), "spIDAGHosp", QStringLiteral("DATE_HOSP"), pnlAGHosp, dbgAGHosp, medAGHospMKB,
             laAGHospMKBName, dteAGHospDate, action(QStringLiteral("acSaveAGHosp")), QStringLiteral("MKB_KOD_AG_HOSP"),
             QStringLiteral("госпитализации")};
        break;
    default:
        l = {ds("cdsAGInvalid"), "spIDAGInvalid", QStringLiteral("DATE_INVALID"), pnlAGInval, dbgAGInval,
             medAGInvalMKB, laAGInvalMKBName, dteAGInvalDate, action(QStringLiteral("acSaveAGInval")),
             QStringLiteral("MKB_KOD_AG_INVAL"), QStringLiteral("инвалидности")};
        break;
    }
    return l;
}

// ---- Writing a row ----------------------------------------------------------------------

bool TVisitsFM::ApplyAgRow(ClientDataSet &ds, const QString &key, const QString &sentence,
                           const std::function<void()> &fill)
{
    // fill carries the values of the unbound controls into the row and runs as part of the guarded
    // write, so an error raised there is reported like one from the database. The key names the
    // column that identifies the row.
    const bool written = kit::applyKeepingTyped(ds, sentence, fill,
                                                kit::ErrorBox{kListSeparators, platform::ui::kErrorCaption}, key);
    if (written)
        return true;
    // After a refusal the panel stays open, so the commands are worked out again for an entry
    // still in progress. Callers must return on false before they hide the panel or move the
    // focus.
    UpdateActions();
    return false;
}

// ---- Drugs ----------------------------------------------------------------------------------

void TVisitsFM::acAddGTZDrugExecute()
{
    ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs"));
    try {
        // The row is appended before its key is fetched, so a failure of the procedure leaves an
        // insert under way; the handler below cancels it. The panel is shown near the end, once
        // the steps that touch the database are through.
        ds->Append();
        auto *gen = m_dm->storedProc(QStringLiteral("spIDAGDrugs"));
        gen->ExecProc();
        ds->FieldByName(QStringLiteral("ID_AG_DRUGS")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).Value);
        // A new row starts with a definite "Нет" in the prescription mark instead of null.
        ds->FieldByName(QStringLiteral("DRUG_FROM_DOCTOR")).SetAsInteger(0);
        // The unbound controls still hold what the previous entry left in them and are emptied by
        // hand. The dose needs no clearing here, as it is bound to the new row.
        dteDrugBegin->setNull();
        dteDrugEnd->setNull();
        cbAGDecrease->setCurrentIndex(-1);
        ledDrugKod->clear();
        laDrugName->clear();
        pnlGTZDrug->setVisible(true);
        ledDrugKod->setFocus();
    } catch (const std::exception &e) {
        // Nothing typed yet: the half-made row goes, the list stays usable.
        if (editing(*ds))
            ds->Cancel();
        kit::showError(kAddSentence.arg(QStringLiteral("лекарства")), e, kListSeparators, platform::ui::kErrorCaption);
    }
    // Stands after the try block so that both outcomes refresh the commands: with the panel open
    // the grid and toolbar are locked, after a failure they stay free.
    UpdateActions();
}

void TVisitsFM::acEditGTZDrugExecute()
{
    ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs"));
    if (!ds->Active() || ds->IsEmpty())
        return;
    // The row goes into edit mode before the panel opens, because saving, the code look-up and the
    // picker all write to it only while it is being edited.
    ds->Edit();
    const QVariant drug = ds->FieldByName(QStringLiteral("DRUG_ID")).Value();
    ledDrugKod->setText(drug.isNull() ? QString() : drug.toString());
    laDrugName->setText(ds->FieldByName(QStringLiteral("DRUG_NAME")).AsString());
    dteDrugBegin->setValue(ds->FieldByName(QStringLiteral("DATE_BEGIN")).Value());
    dteDrugEnd->setValue(ds->FieldByName(QStringLiteral("DATE_END")).Value());
    // Stored 3 selects item 2, "Да, но недостаточно", and stored 9 selects item 5, "Не знаю". A
    // stored 0 shows no choice.
    cbAGDecrease->setCurrentIndex(decreaseItem(ds->FieldByName(QStringLiteral("AG_DECREASE")).AsInteger()));
    pnlGTZDrug->setVisible(true);
    ledDrugKod->setFocus();
    UpdateActions();
}

void TVisitsFM::acDelGTZDrugExecute()
{
    ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs"));
    if (!ds->Active() || ds->IsEmpty())
        return;
    // The deletion itself runs inside the guard, so an error from it ends in the message box with
    // the list's sentence and does not leave this handler.
    kit::applyGuarded(*ds, kDeleteSentence.arg(QStringLiteral("лекарства")), [ds] { ds->Delete(); },
                      kit::ErrorBox{kListSeparators, platform::ui::kErrorCaption});
    UpdateActions();
}

void TVisitsFM::acSaveGZTDrugExecute()
{
    ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs"));
    if (!editing(*ds))
        return;
    // Returns nothing, so "return refuse(...)" shows the message, puts the focus on the field at
    // fault and leaves the handler in one statement. The row stays in edit mode and the panel
    // open.
    const auto refuse = [](const QString &text, QWidget *focus) {
        platform::ui::error(text);
        focus->setFocus();
    };
    // The checks run before anything is written to the row. Both dates may be empty, as tooOld
    // lets an empty date through and the order of the two is compared just when both are there.
    if (tooOld(dteDrugBegin))
        return refuse(QStringLiteral("Некорректная дата начала приема"), dteDrugBegin);
    if (tooOld(dteDrugEnd))
        return refuse(QStringLiteral("Некорректная дата конца приема"), dteDrugEnd);
    // Equal dates are refused too: a course beginning and ending on 10 March does not pass, one
    // ending on 11 March does.
    if (!dteDrugBegin->isNull() && !dteDrugEnd->isNull()
        && dteDrugBegin->value().toDate() >= dteDrugEnd->value().toDate())
        return refuse(QStringLiteral("Дата начала приема больше даты окончания приема"), dteDrugBegin);
    QVariant drug;
    // The code is checked again here because the save can be reached without pressing Enter in the
    // code field, which is where the look-up normally happens.
    if (const QString text = ledDrugKod->text().trimmed(); !text.isEmpty()) {
        bool number = false;
        const int code = text.toInt(&number);
        if (!number)
            return refuse(QStringLiteral("Должно быть число"), ledDrugKod);
        // A drug book that could not be opened is treated like a missing code, so nothing
        // unverified is written.
        ClientDataSet *book = openedSet(*m_dm, "cdsDrugs");
        if (!book || !book->Locate(QStringLiteral("KOD_MINISTRY"), code))
            return refuse(QStringLiteral("Код лекарства отсутствует в справочнике"), ledDrugKod);
        drug = book->FieldByName(QStringLiteral("KOD_MINISTRY")).Value();
    }
    const int patient = currentPatient().Key();
    const bool written = ApplyAgRow(*ds, QStringLiteral("ID_AG_DRUGS"), kSaveSentence.arg(QStringLiteral("лекарства")), [&] {
        const auto set = [ds](const char *field, const QVariant &value) {
            ds->FieldByName(QString::fromLatin1(field)).SetValue(value);
        };
        set("IDP", patient);
        set("DATE_BEGIN", dteDrugBegin->value());
        set("DATE_END", dteDrugEnd->value());
        set("AG_DECREASE", decreaseCode(cbAGDecrease->currentIndex()));
        if (!drug.isNull())
            set("DRUG_ID", drug);
        set("USER_ID", CurrentUser.ID);
        set("DATE_INPUT", QDate::currentDate());
    });
    if (!written)
        return;
    // The panel is hidden before UpdateActions, which reads its visibility to unlock the toolbar,
    // the grid and the rest of the editor.
    pnlGTZDrug->setVisible(false);
    UpdateActions();
    // A disabled widget can't take the focus in Qt. UpdateActions unlocks this grid just when its
    // page is the current one, so it is enabled here explicitly before setFocus.
    dbgAGDrugs->setEnabled(true);
    dbgAGDrugs->setFocus();
}

void TVisitsFM::bCancelClick()
{
    ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs"));
    // Cancelling the row also drops what the bound dose and mark had put into it. The unbound code
    // and name are cleared separately below.
    if (editing(*ds))
        ds->Cancel();
    ledDrugKod->clear();
    laDrugName->clear();
    pnlGTZDrug->setVisible(false);
    UpdateActions();
    dbgAGDrugs->setEnabled(true);
    dbgAGDrugs->setFocus();
}

void TVisitsFM::ledDrugKodChange()
{
    // Runs on typing alone, being connected to textEdited, so setText and clear elsewhere raise no
    // message. The number is parsed from the trimmed text but emptiness is tested on the raw text:
    // "12 " passes, while a single space brings up the box. Digits beyond the range of int, such
    // as 3000000000, do not count as a number either.
    const QString text = ledDrugKod->text();
    bool number = false;
    text.trimmed().toInt(&number);
    if (text.isEmpty() || number)
        return;
    platform::ui::error(QStringLiteral("Должно быть число"));
    ledDrugKod->setFocus();
}

bool TVisitsFM::ledDrugNameKeyDown(int key)
{
    if (key == Qt::Key_F3) {
        ledDrugNameDblClick();
        return true;
    }
    if (!kit::isEnterKey(key))
        return false;
    // An empty code is no error here: Enter simply goes on to the dose. UpdateAgListPage is what
    // keeps such an entry from being saved.
    if (const QString text = ledDrugKod->text().trimmed(); !text.isEmpty()) {
        bool number = false;
        const int code = text.toInt(&number);
        if (!number) {
            platform::ui::error(QStringLiteral("Должно быть число"));
            ledDrugKod->setFocus();
            return true;
        }
        // Cleared before the look-up, so that a code that is not found does not stand beside the
        // name of the previous drug.
        laDrugName->clear();
        ClientDataSet *book = openedSet(*m_dm, "cdsDrugs");
        if (!book || !book->Locate(QStringLiteral("KOD_MINISTRY"), code)) {
            platform::ui::error(QStringLiteral("Код лекарства отсутствует в справочнике"));
            ledDrugKod->setFocus();
            return true;
        }
        if (ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs")); editing(*ds))
            ds->FieldByName(QStringLiteral("DRUG_ID")).SetAsInteger(code);
        laDrugName->setText(book->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
    }
    kit::EnterOrder::moveTo(edDayDoza);
    return true;
}

void TVisitsFM::ledDrugNameDblClick()
{
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("DRUG_KOD"), nullptr);
    // Done before the test for a cancelled pick, so the drug book is left unfiltered in either
    // case. A filter remaining on it could make a later Locate miss a valid code.
    if (ClientDataSet *book = m_dm->dataSet(QStringLiteral("cdsDrugs")))
        book->SetFiltered(false);
    if (!picked)
        return;
    ledDrugKod->setText(picked->code);
    laDrugName->setText(picked->name);
    if (ClientDataSet *ds = m_dm->dataSet(QStringLiteral("cdsAGDrugs")); editing(*ds))
        ds->FieldByName(QStringLiteral("DRUG_ID")).SetValue(picked->code.toInt());
    kit::EnterOrder::moveTo(edDayDoza);
}

// ---- The coded lists ---------------------------------------------------------------------

void TVisitsFM::AddAgCoded(int list)
{
    const AgCodedList l = CodedList(list);
    try {
        // As with the drugs, the row comes first and its key second, and a failure in between is
        // undone by the Cancel in the handler below.
        l.ds->Append();
        l.code->clear();
        l.name->clear();
        auto *gen = m_dm->storedProc(QString::fromLatin1(l.generator));
        gen->ExecProc();
        l.ds->FieldByName(QStringLiteral("ID")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).Value);
        // CALL_QMA exists as a field of the complications list, so the other two must not be asked
        // for it.
        if (list == 0)
            l.ds->FieldByName(QStringLiteral("CALL_QMA")).SetAsInteger(0);
        l.date->setNull();
        l.panel->setVisible(true);
        l.code->setFocus();
    } catch (const std::exception &e) {
        if (editing(*l.ds))
            l.ds->Cancel();
        kit::showError(kAddSentence.arg(l.kind), e, kListSeparators, platform::ui::kErrorCaption);
    }
    UpdateActions();
}

void TVisitsFM::EditAgCoded(int list)
{
    const AgCodedList l = CodedList(list);
    if (!l.ds->Active() || l.ds->IsEmpty())
        return;
    l.ds->Edit();
    // Name, code and date are unbound and are loaded by hand. The list's own field (ambulance
    // mark, days or group) follows the row through its binding.
    l.name->setText(l.ds->FieldByName(QStringLiteral("MKB_NAME")).AsString());
    l.code->setText(l.ds->FieldByName(QStringLiteral("MKB_KOD")).AsString());
    l.date->setValue(l.ds->FieldByName(l.dateField).Value());
    l.panel->setVisible(true);
    l.code->setFocus();
    UpdateActions();
}

void TVisitsFM::DelAgCoded(int list)
{
    const AgCodedList l = CodedList(list);
    if (!l.ds->Active() || l.ds->IsEmpty())
        return;
    ClientDataSet *ds = l.ds;
    kit::applyGuarded(*ds, kDeleteSentence.arg(l.kind), [ds] { ds->Delete(); },
                      kit::ErrorBox{kListSeparators, platform::ui::kErrorCaption});
    UpdateActions();
}

void TVisitsFM::SaveAgCoded(int list)
{
    const AgCodedList l = CodedList(list);
    if (!editing(*l.ds))
        return;
    // An empty date passes this test; the rule that a date must be there is kept by
    // UpdateAgListPage, which holds the save action back without one.
    if (tooOld(l.date)) {
        platform::ui::error(QStringLiteral("Некорректная дата"));
        l.date->setFocus();
        return;
    }
    // The typed text is brought to its stored form before the check and the write, with the same
    // function that AgCodedExit and UpdateAgListPage use, so all three judge the same string.
    const QString code = kit::IcdField::StoredCode(l.code->text());
    if (!CheckMkbCode(code, l.name, false)) {
        l.code->setFocus();
        return;
    }
    const int patient = currentPatient().Key();
    ClientDataSet *ds = l.ds;
    const bool written = ApplyAgRow(*ds, QStringLiteral("ID"), kSaveSentence.arg(l.kind), [&] {
        // A blank code is written as null and not as an empty string.
        ds->FieldByName(QStringLiteral("MKB_KOD")).SetValue(code.isEmpty() ? QVariant() : QVariant(code));
        ds->FieldByName(QStringLiteral("PATIENT_ID")).SetAsInteger(patient);
        ds->FieldByName(l.dateField).SetValue(l.date->value());
        // The analysis marks belong to the hospitalisation table alone and have no control on the
        // page, so they are given 0 here.
        if (list == 1)
            for (const char *mark : kAnalysisMarks)
                ds->FieldByName(QString::fromLatin1(mark)).SetAsInteger(0);
        ds->FieldByName(QStringLiteral("USER_ID")).SetAsInteger(CurrentUser.ID);
        ds->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(QDate::currentDate());
    });
    if (!written)
        return;
    // Same order as for the drugs: hide the panel, let UpdateActions unlock the page, then make
    // sure the grid is enabled so that it can take the focus.
    l.panel->setVisible(false);
    UpdateActions();
    l.grid->setEnabled(true);
    l.grid->setFocus();
}

void TVisitsFM::CancelAgCoded(int list)
{
    const AgCodedList l = CodedList(list);
    // Cancel is called just for a row being edited, so the button also closes a panel whose row is
    // no longer open.
    if (editing(*l.ds))
        l.ds->Cancel();
    l.panel->setVisible(false);
    UpdateActions();
    l.grid->setEnabled(true);
    l.grid->setFocus();
}

bool TVisitsFM::AgCodedExit(int list)
{
    const AgCodedList l = CodedList(list);
    // With no row being edited there is nothing to check, and the field may be left freely, for
    // instance while the panel is being closed.
    if (!editing(*l.ds))
        return true;
    const QString code = kit::IcdField::StoredCode(l.code->text());
    // An empty code lets the user leave the field and takes the old diagnosis name away with it.
    // The save remains disabled, as the code is shorter than three characters.
    if (code.isEmpty()) {
        l.name->clear();
        return true;
    }
    ClientDataSet *indices = openedSet(*m_dm, "cdsIndices");
    if (!indices || !indices->Locate(QStringLiteral("KOD_ALT"), code)) {
        platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
        // False tells the code field that its check failed. The row and the typed text are left
        // untouched, so the user can correct the code.
        return false;
    }
    // The code is taken from the directory's row and not from the typed text, so the list stores
    // it as the directory spells it.
    l.ds->FieldByName(QStringLiteral("MKB_KOD")).SetValue(indices->FieldByName(QStringLiteral("KOD_ALT")).Value());
    l.name->setText(indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
    // The field is rewritten just when its text differs from the stored form, so that what the
    // user sees is what will be saved.
    if (l.code->text().trimmed() != code)
        l.code->setText(code);
    return true;
}

void TVisitsFM::AgCodedPick(int list)
{
    const AgCodedList l = CodedList(list);
    const std::optional<PickedRow> picked = registry().Pick(l.picker, nullptr);
    if (!picked)
        return;
    // No look-up follows a pick: the code and the name come from the picker together, and
    // SaveAgCoded still runs its own check of the code.
    const QString code = picked->code.trimmed();
    l.code->setText(code);
    if (editing(*l.ds))
        l.ds->FieldByName(QStringLiteral("MKB_KOD")).SetAsString(code);
    l.name->setText(picked->name);
    kit::EnterOrder::moveTo(l.date);
}

// The handlers below tie each page's commands to a list number as CodedList understands it: 0
// complications, 1 hospitalisations, 2 invalidity. A change in behaviour belongs in the shared
// methods, so that the three lists stay alike.
void TVisitsFM::acAddAGDiffExecute() { AddAgCoded(0); }
void TVisitsFM::acEditAGDiffExecute() { EditAgCoded(0); }
void TVisitsFM::acDelAGDiffExecute() { DelAgCoded(0); }
void TVisitsFM::acSaveAGDiffExecute() { SaveAgCoded(0); }
void TVisitsFM::bCancelAGDiffClick() { CancelAgCoded(0); }
void TVisitsFM::acAddAGHospExecute() { AddAgCoded(1); }
void TVisitsFM::acEditAGHospExecute() { EditAgCoded(1); }
void TVisitsFM::acDelAGHospExecute() { DelAgCoded(1); }
void TVisitsFM::acSaveAGHospExecute() { SaveAgCoded(1); }
void TVisitsFM::bCancelAGHospClick() { CancelAgCoded(1); }
void TVisitsFM::acAddAGInvalExecute() { AddAgCoded(2); }
void TVisitsFM::acEditAGInvalExecute() { EditAgCoded(2); }
void TVisitsFM::acDelAGInvalExecute() { DelAgCoded(2); }
void TVisitsFM::acSaveAGInvalExecute() { SaveAgCoded(2); }
void TVisitsFM::bCancelAGInvalClick() { CancelAgCoded(2); }
bool TVisitsFM::medAGDiffMKBExit() { return AgCodedExit(0); }
bool TVisitsFM::medAGHospMKBExit() { return AgCodedExit(1); }
bool TVisitsFM::medAGInvalMKBExit() { return AgCodedExit(2); }
void TVisitsFM::medAGDiffMKBDblClick() { AgCodedPick(0); }
void TVisitsFM::medAGHospMKBDblClick() { AgCodedPick(1); }
void TVisitsFM::medAGInvalMKBDblClick() { AgCodedPick(2); }

void TVisitsFM::medAGDiffMKBEnter()
{
    // The layout found on entering, as a number (00000419 -> 419); the
    // kit's code field asks for the Latin one and gives it back.
    const QString layout = platform::text::RequestedKeyboardLayout();
    // The digits are read in base ten, so the saved number looks like the layout's name without
    // its leading zeros and is not its hexadecimal value. When no layout is reported, 409, the US
    // English one, is assumed.
    SavedKeyboardLayout = layout.isEmpty() ? 409 : layout.toInt();
}

