/*
 * Runs the window for a patient's hospital stays, from choosing a stay in the list to adding,
 * editing, deleting and saving it. The constructor builds the widgets and binds them to the
 * datasets of m_routines; activate() opens the data at the first showing, and release() takes off
 * the hooks and closes it. Moving to another stay runs StacAfterScroll, which brings the
 * operations, oncology, COVID and name labels in line with it. EditState holds the card's mode,
 * and updateActions derives from it what is enabled, after commands and whenever the event loop
 * idles. Saving first takes in what is still being typed, then checks the stay through CheckStay
 * and writes it through WriteStay, where a refusal or an error leaves the card in editing.
 */
#include "hospital/TStacionarFM.h"
#include "hospital/KeyCombo.h"
#include "hospital/TStacServFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/ScrollRows.h"
#include "platform/ui/kit/ToolRows.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

using hospital::HospitalStayRoutines;
using hospital::StayAdding;
using hospital::StayBrowsing;
using hospital::StayEditing;
using hospital::StayPage;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::DataGrid;
using platform::ui::DataSetGridModel;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;

namespace {

// Names of the local indexes that activate() adds when they are missing and then selects. The
// range set on the operations relies on the first of them.
const QString kOperIndex = QStringLiteral("OPER_IND");
const QString kOperDiffIndex = QStringLiteral("OPER_DIFF_IND");
const QString kIntoleranceIndex = QStringLiteral("INTOLERANCE_IND");

using hospital::Items;
using hospital::bindKeys;

// A time edited as "HH:NN"; what is typed goes to the field once it reads
// as a time, an empty edit empties it.
void bindTime(QLineEdit *edit, ClientDataSet *ds, const QString &field)
{
    // The pattern lets through the steps on the way to a time, such as "7", "7:" and "07:3". It
    // does not check the range: "99:99" fits it too and is turned away later, when the text is
    // read as a time.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,2}(:\\d{0,2})?$")), edit));
    // Shows the field as it stands. An absent or null field gives an invalid time and so an empty
    // edit. The signals below call it, so the edit follows moves between records, state changes
    // and changes made by code.
    auto show = [edit, ds, field] {
        if (!ds->Active())
            return;
        const platform::db::Field *f = ds->FindField(field);
        const QTime t = f && !f->IsNull() ? f->AsTime() : QTime();
        // Keeps the redisplay from being reported as a change of the text.
        const QSignalBlocker block(edit);
        edit->setText(t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString());
    };
    QObject::connect(ds, &ClientDataSet::recordChanged, edit, [show](platform::db::Field *) { show(); });
    QObject::connect(ds, &ClientDataSet::stateChanged, edit, show);
    QObject::connect(ds, &ClientDataSet::scrolled, edit, show);
    QObject::connect(ds, &ClientDataSet::dataSetChanged, edit, show);
    // textEdited comes from the user's typing and not from setText, so showing a value is not
    // taken for an entry.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [ds, field](const QString &text) {
        if (!ds->Active() || ds->IsEmpty())
            return;
        const QString typed = text.trimmed();
        // "7:30" and "07:30" both read as half past seven. An unfinished "7:" is no time, and the
        // field then keeps its earlier value until the text can be read.
        const QTime t = QTime::fromString(typed, QStringLiteral("H:mm"));
        if (!typed.isEmpty() && !t.isValid())
            return;
        // The row goes into editing with the first text that can be stored, not with the first key
        // pressed. An empty text gets this far as well: its invalid time is what empties the
        // field.
        if (ds->State() == DataSetState::Browse)
            ds->Edit();
        ds->FieldByName(field).SetAsTime(t);
    });
}

// The additional KSG criteria: the key, a dash and what it means.
Items ivlItems()
{
    Items items;
    // Every item is a pair of shown text and stored key. bindKeys is given the pairs for ISK_VENT,
    // so the wording can be changed freely while the keys have to stay as they are.
    const auto add = [&items](const QString &key, const QString &what) {
        items.append({key + QStringLiteral(" - ") + what, key});
    };
    add(QStringLiteral("it1 "), QStringLiteral("SOFA не менее 5 и ИВЛ 72+"));
    // The key was passed with a trailing space, which shows in the text as a wider gap before the
    // dash. The stored key is set again without the space.
    items.last().second = QStringLiteral("it1");
    add(QStringLiteral("it2"), QStringLiteral("ИВЛ 480+"));
    add(QStringLiteral("if"), QStringLiteral("иммунизация препаратом"));
    add(QStringLiteral("nif"), QStringLiteral("без иммунизации"));
    for (int i = 1; i <= 4; ++i)
        add(QStringLiteral("stt%1").arg(i), QStringLiteral("Covid, тяжесть %1").arg(i));
    add(QStringLiteral("stt5"), QStringLiteral("долечивание Covid"));
    for (int i = 1; i <= 7; ++i)
        add(QStringLiteral("ivf%1").arg(i), QStringLiteral("ЭКО, этап %1").arg(i));
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral("flt%1").arg(i), QStringLiteral("тромболизис, схема %1").arg(i));
    add(QStringLiteral("rb3cov"), QStringLiteral("реабилитация после Covid, 3 балла ШРМ"));
    add(QStringLiteral("rb4cov"), QStringLiteral("реабилитация после Covid, 4 балла ШРМ"));
    for (int i = 1; i <= 9; ++i)
        add(QStringLiteral("derm%1").arg(i), QStringLiteral("дерматология, схема %1").arg(i));
    // These keys are padded to two digits, amt01 to amt15, unlike the other numbered groups, where
    // the number stands as it is, as in derm1.
    for (int i = 1; i <= 15; ++i)
        add(QStringLiteral("amt%1").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("антимикробная терапия, схема %1").arg(i));
    for (int i = 1; i <= 3; ++i)
        add(QStringLiteral("bt%1").arg(i), QStringLiteral("ботулотоксин, схема %1").arg(i));
    add(QStringLiteral("plt"), QStringLiteral("плазмаферез"));
    for (int i = 1; i <= 4; ++i)
        add(QStringLiteral("ykur%1").arg(i), QStringLiteral("уровень ухода %1").arg(i));
    return items;
}

// The object name is more than a label: focusRefusal finds the field to focus by it. A maxLength
// of 0 leaves Qt's own limit in place. The edit has no parent until a layout takes it in.
QLineEdit *lineEdit(const char *name, int maxLength = 0)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

NullableDateEdit *dateEdit(const char *name)
{
    return platform::ui::kit::dateBox(nullptr, name);
}

QCheckBox *checkBox(const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QComboBox *comboBox(const char *name)
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QLabel *nameLabel(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A page whose rows scroll on a screen too short for them, each row at its
// own height.
void scrollingPage(QWidget *page, QWidget *rows, const char *name)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(platform::ui::kit::scrollingRows(rows, name));
}

// Adding to the layout makes the new widget the parent of those passed in. The row can then be
// hidden or disabled as one, which is how pnSchema hides its label, edit and name together.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget *x : widgets)
        h->addWidget(x);
    return w;
}

} // namespace

// The order of the steps matters. The window's buttons need the actions, the drug panels need the
// admission rows and the tabs, and binding needs the widgets. No patient data is loaded here; that
// waits for activate().
TStacionarFM::TStacionarFM(QWidget *parent) : platform::ui::kit::Window(parent), m_routines(*Datamod)
{
    setObjectName(QStringLiteral("StacionarFM"));
    setWindowTitle(QStringLiteral("Стационар"));
    buildActions();
    buildWindow();
    buildDrugPanels();
    bindFields();
    setupCodedFields();
    setupCaseCost();
    // As tall as the pages' rows need (Qt would open a window at two thirds
    // of the screen): the screen's fit trims it, and the pages scroll.
    resize(sizeHint());
    // The actions follow the card's state whenever the event loop idles.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TStacionarFM::updateActions);
}

// Covers a window that is destroyed without having been closed. After Closed() has run, the second
// call returns at once.
TStacionarFM::~TStacionarFM()
{
    release();
}

ClientDataSet &TStacionarFM::stays() const
{
    return m_routines.Stays();
}

// Tells the state of the dataset's row, which is not the same as EditState, the mode of the card.
// Save and Cancel require both to agree.
bool TStacionarFM::stayEditing() const
{
    const ClientDataSet &ds = stays();
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

// ---- Building ---------------------------------------------------------------

void TStacionarFM::buildActions()
{
    // Makes an action, stores it in the member passed by reference and files it in m_actions under
    // its object name. The form owns the action as its parent.
    const auto make = [this](QAction *&slot, const char *name, const QString &text, const QString &keys = {}) {
        slot = new QAction(text, this);
        slot->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            slot->setShortcut(QKeySequence(keys));
        // Adding the action to the window makes its shortcut work there even when no button or
        // menu shows it.
        addAction(slot);
        m_actions.insert(slot->objectName(), slot);
    };
    make(acAdd, "acAdd", QStringLiteral("Добавить"), QStringLiteral("Ctrl+A"));
    make(acEdit, "acEdit", QStringLiteral("Изменить"), QStringLiteral("Ctrl+E"));
    make(acDel, "acDel", QStringLiteral("Удалить"), QStringLiteral("Ctrl+D"));
    make(acSave, "acSave", QStringLiteral("Сохранить"));
    make(acCancel, "acCancel", QStringLiteral("Отменить"));
    make(acExit, "acExit", QStringLiteral("Выход"));
    make(acAddOperation, "acAddOperation", QStringLiteral("Добавить"), QStringLiteral("Alt+A"));
    make(acEditOperation, "acEditOperation", QStringLiteral("Изменить"), QStringLiteral("Alt+E"));
    make(acDelOperation, "acDelOperation", QStringLiteral("Удалить"), QStringLiteral("Alt+D"));
    make(acDelDiff, "acDelDiff", QStringLiteral("Удалить"));
    make(acAddAnother, "acAddAnother", QStringLiteral("Лечение онкологии"), QStringLiteral("Shift+A"));
    make(acEditAnother, "acEditAnother", QStringLiteral("Изменить"), QStringLiteral("Shift+E"));
    make(acDelAnother, "acDelAnother", QStringLiteral("Удалить"), QStringLiteral("Shift+D"));
    make(acAddIntolerance, "acAddIntolerance", QStringLiteral("Добавить"));
    make(acDelIntolerance, "acDelIntolerance", QStringLiteral("Удалить"));
    make(acAddCov, "acAddCov", QStringLiteral("Добавить препарат"));
    make(acEditCov, "acEditCov", QStringLiteral("Изменить что-то"));
    make(acDelCov, "acDelCov", QString());
    make(acPrint, "acPrint", QStringLiteral("Печать формы 003"));
    make(acPrint2, "acPrint2", QStringLiteral("Печать формы 66"));
    make(acPrintSt, "acPrintSt", QStringLiteral("Справка о стоимости"));
    make(acPrintt, "acPrintt", QStringLiteral("Печать амбулаторного талона"));
    make(acHospList, "acHospList", QStringLiteral("Больничный лист"), QStringLiteral("Alt+L"));

    connect(acAdd, &QAction::triggered, this, &TStacionarFM::acAddExecute);
    // Opened through the registry by name, so this window does not depend on the other one.
    // updateActions enables the action only if the same name is registered.
    connect(acHospList, &QAction::triggered, this,
            [this] { registry().Run(QStringLiteral("THospitalListFMFromStay"), this); });
    connect(acEdit, &QAction::triggered, this, &TStacionarFM::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TStacionarFM::acDelExecute);
    connect(acSave, &QAction::triggered, this, &TStacionarFM::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TStacionarFM::acCancelExecute);
    // Leaves without asking anything, which works because updateActions keeps this action disabled
    // while a stay is being edited.
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    connect(acDelOperation, &QAction::triggered, this, &TStacionarFM::acDelOperationExecute);
    connect(acDelDiff, &QAction::triggered, this, &TStacionarFM::acDelDiffExecute);
    connect(acAddAnother, &QAction::triggered, this, &TStacionarFM::acAddAnotherExecute);
    // One handler serves both actions: 0 is passed for adding an operation and 1 for editing the
    // current one.
    connect(acAddOperation, &QAction::triggered, this, [this] { openOperation(0); });
    connect(acEditOperation, &QAction::triggered, this, [this] { openOperation(1); });
    connect(acPrint, &QAction::triggered, this, &TStacionarFM::acPrintExecute);
    connect(acPrint2, &QAction::triggered, this, &TStacionarFM::acPrint2Execute);
    connect(acPrintSt, &QAction::triggered, this, &TStacionarFM::acPrintStExecute);
    connect(acPrintt, &QAction::triggered, this, &TStacionarFM::acPrinttExecute);
}

// Builds the card from top to bottom: toolbar, folded list of dates, header, pages, and the policy
// row with the save buttons. The drug list and the COVID page are added afterwards by
// buildDrugPanels.
void TStacionarFM::buildWindow()
{
    auto *main = new QVBoxLayout(this);
    const auto button = [](QAction *a) {
        auto *b = new QToolButton;
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };

    // Toolbar with the stays list.
    auto *toolbar = new QHBoxLayout;
    main->addLayout(toolbar);
    for (QAction *a : {acAdd, acEdit, acDel})
        toolbar->addWidget(button(a));
    toolbar->addWidget(new QLabel(QStringLiteral("  Госпитализации: ")));
    edDateBegin = lineEdit("edDateBegin");
    edDateBegin->setReadOnly(true);
    {
        // The whole date, however crowded the row: the layout would give it
        // only a few characters.
        QStyleOptionFrame option;
        // Asks the style how wide a line edit must be for ten date characters plus 4 spare pixels.
        // Frame and padding are then included whatever style or font is in use.
        option.initFrom(edDateBegin);
        option.lineWidth = edDateBegin->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edDateBegin);
        const QFontMetrics metrics = edDateBegin->fontMetrics();
        const QSize text(metrics.horizontalAdvance(QStringLiteral("00.00.0000")) + 4, metrics.height());
        edDateBegin->setMinimumWidth(
            edDateBegin->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edDateBegin).width());
    }
    toolbar->addWidget(edDateBegin);
    laPerevod = nameLabel("laPerevod");
    laPerevod->setText(QStringLiteral("Перевод"));
    laPerevod->setVisible(false);
    toolbar->addWidget(laPerevod);
    sbDown = new QToolButton;
    sbDown->setObjectName(QStringLiteral("sbDown"));
    sbDown->setArrowType(Qt::DownArrow);
    toolbar->addWidget(sbDown);
    toolbar->addStretch();
    // The prints wrap onto a second row rather than pushing the card wider
    // than a 1280 pixel screen.
    auto *prints = new platform::ui::kit::ToolRows;
    prints->setObjectName(QStringLiteral("tlbPrints"));
    for (QAction *a : {acPrint, acPrint2, acPrintSt, acPrintt, acHospList, acExit})
        prints->addAction(a);
    toolbar->addWidget(prints);

    // The list sits in the window's own layout and is hidden, so showing it pushes the header down
    // instead of opening a separate window.
    pnlDates = new QFrame(this);
    pnlDates->setObjectName(QStringLiteral("pnlDates"));
    pnlDates->setFrameShape(QFrame::StyledPanel);
    auto *datesLayout = new QVBoxLayout(pnlDates);
    dbgDates = new DataGrid;
    dbgDates->setObjectName(QStringLiteral("dbgDates"));
    datesLayout->addWidget(dbgDates);
    main->addWidget(pnlDates);
    pnlDates->hide();
    connect(sbDown, &QToolButton::clicked, this, &TStacionarFM::toggleDates);
    // The stay's admission dates drop down under its date box; leaving the
    // list or Enter in it folds them away.
    platform::ui::kit::onDoubleClick(edDateBegin, [this] {
        toggleDates();
        return true;
    });
    // Works because toggleDates gives the grid the focus when it shows the list; without that
    // there would be no leaving to notice.
    platform::ui::kit::onFocusOut(dbgDates, [this] { pnlDates->hide(); });
    platform::ui::kit::onEnter(dbgDates, [this] {
        pnlDates->hide();
        return false;
    });

    // Header.
    pnlDateInfo = new QWidget;
    pnlDateInfo->setObjectName(QStringLiteral("pnlDateInfo"));
    auto *header = new QFormLayout(pnlDateInfo);
    edHospNumber = lineEdit("edHospNumber", 16);
    dteDateBegin = dateEdit("dteDateBegin");
    dteTimeBegin = lineEdit("dteTimeBegin", 5);
    dteDateEnd = dateEdit("dteDateEnd");
    dteTimeEnd = lineEdit("dteTimeEnd", 5);
    DateOP = dateEdit("DateOP");
    TimeOP = lineEdit("TimeOP", 5);
    edHospDays = lineEdit("edHospDays");
    edAge = lineEdit("edAge");
    edAge->setReadOnly(true);
    cxAgeED = comboBox("cxAgeED");
    // The order is that of the unit given by AgeAtDate, which cbStacionarDatesChange uses as the
    // index: 0 days, 1 months, 2 years. Reordering the items would show wrong units.
    cxAgeED->addItems({QStringLiteral("дней"), QStringLiteral("месяцев"), QStringLiteral("лет")});
    cxAgeED->setEnabled(false);
    header->addRow(QStringLiteral("Номер истории болезни"), edHospNumber);
    header->addRow(QStringLiteral("Дата и время поступления"), row({dteDateBegin, dteTimeBegin}));
    header->addRow(QStringLiteral("Дата и время выписки"), row({dteDateEnd, dteTimeEnd}));
    header->addRow(QStringLiteral("Дата и время в прием. отд."), row({DateOP, TimeOP}));
    header->addRow(QStringLiteral("Койко-дней"), row({edHospDays, edAge, cxAgeED}));
    main->addWidget(pnlDateInfo);

    pgcStac = new QTabWidget;
    pgcStac->setObjectName(QStringLiteral("pgcStac"));
    main->addWidget(pgcStac, 1);

    // Admission.
    tsRegData = new QWidget;
    tsRegData->setObjectName(QStringLiteral("tsRegData"));
    // Kept as a member for two reasons: buildDrugPanels appends the intolerance list to its
    // layout, and updateActions disables these rows rather than the page around them.
    pnlRegRows = new QWidget;
    pnlRegRows->setObjectName(QStringLiteral("pnlRegRows"));
    auto *reg = new QVBoxLayout(pnlRegRows);
    scrollingPage(tsRegData, pnlRegRows, "sbxRegData");
    auto *direction = new QGroupBox(QStringLiteral(" Направление "));
    auto *dir = new QFormLayout(direction);
    edLPUDirect = lineEdit("edLPUDirect");
    dteDateDirect = dateEdit("dteDateDirect");
    edNumN = lineEdit("edNumN", 25);
    edMKB_Direct0 = lineEdit("edMKB_Direct0", 10);
    edIDpac = lineEdit("edIDpac", 30);
    edLPUFrom = lineEdit("edLPUFrom", 6);
    edDrStac = lineEdit("edDrStac");
    dir->addRow(QStringLiteral("Кем направлен (ЛПУ)"), edLPUDirect);
    dir->addRow(QStringLiteral("Дата направления"), dteDateDirect);
    dir->addRow(QStringLiteral("Номер направления"), edNumN);
    laMKBDirect0Name = nameLabel("laMKBDirect0Name");
    dir->addRow(QStringLiteral("МКБ направления"), row({edMKB_Direct0, laMKBDirect0Name}));
    dir->addRow(QStringLiteral("ID пациента в том ЛПУ"), edIDpac);
    dir->addRow(QStringLiteral("Откуда (фед.)"), edLPUFrom);
    dir->addRow(QStringLiteral("Перевод из стационара"), edDrStac);
    reg->addWidget(direction);

    auto *registration = new QGroupBox(QStringLiteral("Оформление "));
    auto *regForm = new QFormLayout(registration);
    cbHelpKind = comboBox("cbHelpKind");
    edOtdel = lineEdit("edOtdel");
    laOtdelName = nameLabel("laOtdelName");
    edPalata = lineEdit("edPalata", 10);
    edMKBEnter = lineEdit("edMKBEnter", 10);
    edBedType = lineEdit("edBedType");
    edOtdFrom = lineEdit("edOtdFrom");
    regForm->addRow(QStringLiteral("Вид помощи"), cbHelpKind);
    regForm->addRow(QStringLiteral("Отделение"), row({edOtdel, laOtdelName}));
    regForm->addRow(QStringLiteral("Палата"), edPalata);
    laMKBEnterName = nameLabel("laMKBEnterName");
    laBedTypeName = nameLabel("laBedTypeName");
    laOtdFrom = nameLabel("laOtdFrom");
    regForm->addRow(QStringLiteral("МКБ пос- тупления"), row({edMKBEnter, laMKBEnterName}));
    regForm->addRow(QStringLiteral("Профиль койки"), row({edBedType, laBedTypeName}));
    regForm->addRow(QStringLiteral("Переведен   из отделения"), row({edOtdFrom, laOtdFrom}));
    cbExtr = checkBox("cbExtr", QStringLiteral("Экстренно"));
    cbNeotl = checkBox("cbNeotl", QStringLiteral("Неотложное"));
    cbTimeAfterBegin = comboBox("cbTimeAfterBegin");
    cbFirst = checkBox("cbFirst", QStringLiteral("Впервые"));
    cbSMP = checkBox("cbSMP", QStringLiteral("Доставлен по скорой"));
    cbObsl = checkBox("cbObsl", QStringLiteral("С целью обследования"));
    cbKoikamam = checkBox("cbKoikamam", QStringLiteral("Койка представителю"));
    cbIndPost = checkBox("cbIndPost", QStringLiteral("Индивидуальный пост"));
    regForm->addRow(row({cbExtr, cbNeotl, cbFirst, cbSMP}));
    regForm->addRow(QStringLiteral("После начала заболевания"), cbTimeAfterBegin);
    regForm->addRow(row({cbObsl, cbKoikamam, cbIndPost}));
    reg->addWidget(registration);

    auto *diagnosis = new QGroupBox(QStringLiteral(" Диагноз клинический "));
    auto *diag = new QFormLayout(diagnosis);
    edMKB_Main1 = lineEdit("edMKB_Main1", 10);
    edMKB_Dif2 = lineEdit("edMKB_Dif2", 10);
    edMKB_Accompany3 = lineEdit("edMKB_Accompany3", 10);
    edMKB_Accompany4 = lineEdit("edMKB_Accompany4", 10);
    edMKB_Accompany5 = lineEdit("edMKB_Accompany5", 10);
    // This label is kept as a member because updateActions changes its caption: with a trauma as
    // main diagnosis the field below it is captioned as the external cause.
    laAcc5 = nameLabel("laAcc5");
    laAcc5->setText(QStringLiteral("Сопутствующий"));
    edMKBpat = lineEdit("edMKBpat", 16);
    dteDateDiag = dateEdit("dteDateDiag");
    edDoctor = lineEdit("edDoctor");
    edTrauma = lineEdit("edTrauma");
    laTraumaName = nameLabel("laTraumaName");
    laMKBMain1Name = nameLabel("laMKBMain1Name");
    laMKBDif2Name = nameLabel("laMKBDif2Name");
    laMKBAccompany3Name = nameLabel("laMKBAccompany3Name");
    laMKBAccompany4Name = nameLabel("laMKBAccompany4Name");
    laMKBAccompany5Name = nameLabel("laMKBAccompany5Name");
    lbMKBpat = nameLabel("lbMKBpat");
    laDoctorName = nameLabel("laDoctorName");
    diag->addRow(QStringLiteral("Основной"), row({edMKB_Main1, laMKBMain1Name}));
    diag->addRow(QStringLiteral("Осложнение"), row({edMKB_Dif2, laMKBDif2Name}));
    diag->addRow(QStringLiteral("Сопутствующий"), row({edMKB_Accompany3, laMKBAccompany3Name}));
    diag->addRow(QStringLiteral("Сопутствующий"), row({edMKB_Accompany4, laMKBAccompany4Name}));
    diag->addRow(laAcc5, row({edMKB_Accompany5, laMKBAccompany5Name}));
    diag->addRow(QStringLiteral("Патолого анатомический"), row({edMKBpat, lbMKBpat}));
    diag->addRow(QStringLiteral("Дата установки"), dteDateDiag);
    diag->addRow(QStringLiteral("Врач"), row({edDoctor, laDoctorName}));
    diag->addRow(QStringLiteral("Вид травмы"), row({edTrauma, laTraumaName}));
    reg->addWidget(diagnosis);

    auto *blood = new QGroupBox(QStringLiteral(" Кровь "));
    auto *bloodForm = new QFormLayout(blood);
    cbBloodGroup = comboBox("cbBloodGroup");
    cbBloodRhezus = comboBox("cbBloodRhezus");
    cbRW = comboBox("cbRW");
    cbSPID = comboBox("cbSPID");
    bloodForm->addRow(QStringLiteral("Группа"), cbBloodGroup);
    bloodForm->addRow(QStringLiteral("Резус"), cbBloodRhezus);
    bloodForm->addRow(QStringLiteral("RW"), cbRW);
    bloodForm->addRow(QStringLiteral("СПИД"), cbSPID);
    reg->addWidget(blood);

    auto *state = new QGroupBox;
    auto *stateForm = new QFormLayout(state);
    edTemp = lineEdit("edTemp", 4);
    edADS = lineEdit("edADS", 3);
    edADD = lineEdit("edADD", 3);
    cbAlco = comboBox("cbAlco");
    stateForm->addRow(QStringLiteral("Температура"), edTemp);
    stateForm->addRow(QStringLiteral("АДС"), edADS);
    stateForm->addRow(QStringLiteral("АДД"), edADD);
    stateForm->addRow(QStringLiteral("Состояние опьянения"), cbAlco);
    reg->addWidget(state);
    pgcStac->addTab(tsRegData, QStringLiteral("Поступление"));

    // Treatment.
    tsWork = new QWidget;
    tsWork->setObjectName(QStringLiteral("tsWork"));
    auto *workRows = new QWidget;
    workRows->setObjectName(QStringLiteral("pnlWorkRows"));
    auto *work = new QVBoxLayout(workRows);
    scrollingPage(tsWork, workRows, "sbxWork");
    dbgOperations = new DataGrid;
    dbgOperations->setObjectName(QStringLiteral("dbgOperations"));
    platform::ui::kit::keepRowsInSight(dbgOperations, 4);
    dbgOperDiffs = new DataGrid;
    dbgOperDiffs->setObjectName(QStringLiteral("dbgOperDiffs"));
    platform::ui::kit::keepRowsInSight(dbgOperDiffs, 3);
    work->addWidget(dbgOperations, 2);
    work->addWidget(row({button(acAddOperation), button(acEditOperation), button(acDelOperation)}));
    work->addWidget(dbgOperDiffs, 1);
    work->addWidget(row({button(acDelDiff)}));
    // The ВМП box is nested in this group, so disabling the group in updateActions locks both. The
    // operation grid and its buttons lie outside and depend on their actions.
    gbDefects = new QGroupBox(QStringLiteral("Дефекты догоспитального этапа"));
    gbDefects->setObjectName(QStringLiteral("gbDefects"));
    auto *defects = new QFormLayout(gbDefects);
    cbOut = checkBox("cbOut", QStringLiteral("Несвоевременность госпитализации"));
    cbLack = checkBox("cbLack", QStringLiteral("Недостаточный объем клин/диагн. обследования"));
    cbWrong = checkBox("cbWrong", QStringLiteral("Неправильная тактика лечения"));
    cbUnlike = checkBox("cbUnlike", QStringLiteral("Несовпадение диагноза"));
    for (QCheckBox *c : {cbOut, cbLack, cbWrong, cbUnlike})
        defects->addRow(c);
    edUKL = lineEdit("edUKL", 10);
    defects->addRow(QStringLiteral("УКЛ"), edUKL);
    auto *vmp = new QGroupBox(QStringLiteral("ВМП"));
    auto *vmpForm = new QFormLayout(vmp);
    edVMP = lineEdit("edVMP", 12);
    edIDVMP = lineEdit("edIDVMP");
    edGR = lineEdit("edGR");
    dteVMP = dateEdit("dteVMP");
    edVMPn = lineEdit("edVMPn");
    // Groups of 2, 4, 5 and 3 digits parted by dots, with an underscore for an empty place. Under
    // an input mask the text of an untouched edit still contains the dots, so it does not compare
    // equal to an empty string.
    edVMPn->setInputMask(QStringLiteral("99.9999.99999.999;_"));
    edV018 = lineEdit("edV018", 15);
    edV019 = lineEdit("edV019");
    edV022 = lineEdit("edV022");
    vmpForm->addRow(QStringLiteral("Код ВМП"), edVMP);
    vmpForm->addRow(QStringLiteral("Id ВМП"), edIDVMP);
    vmpForm->addRow(QStringLiteral("ВМП_гр"), edGR);
    vmpForm->addRow(QStringLiteral("Талон ВМП"), row({dteVMP, edVMPn}));
    vmpForm->addRow(QStringLiteral("V018, V019, V022"), row({edV018, edV019, edV022}));
    defects->addRow(vmp);
    work->addWidget(gbDefects);
    edSCHM = lineEdit("edSCHM", 10);
    laSCHM = nameLabel("laSCHM");
    // The row starts hidden as a whole. It lies outside gbDefects, which is why edSCHM has its own
    // line in updateActions.
    pnSchema = row({new QLabel(QStringLiteral("Схема лекарственной терапии")), edSCHM, laSCHM});
    pnSchema->setObjectName(QStringLiteral("pnSchema"));
    pnSchema->setVisible(false);
    work->addWidget(row({pnSchema, button(acAddAnother)}));
    pgcStac->addTab(tsWork, QStringLiteral("Лечение"));

    // Discharge.
    tsLeaveOut = new QWidget;
    tsLeaveOut->setObjectName(QStringLiteral("tsLeaveOut"));
    pnlLeaveOutRows = new QWidget;
    pnlLeaveOutRows->setObjectName(QStringLiteral("pnlLeaveOutRows"));
    auto *leave = new QFormLayout(pnlLeaveOutRows);
    scrollingPage(tsLeaveOut, pnlLeaveOutRows, "sbxLeaveOut");
    edPaymentKind = lineEdit("edPaymentKind");
    edResult = lineEdit("edResult");
    edLPUin = lineEdit("edLPUin");
    edRean = lineEdit("edRean");
    edCost = lineEdit("edCost");
    edKCK = lineEdit("edKCK");
    edKUS = lineEdit("edKUS");
    cbWork = comboBox("cbWork");
    memExpert = new QPlainTextEdit;
    memExpert->setObjectName(QStringLiteral("memExpert"));
    memSpecialMarks = new QPlainTextEdit;
    memSpecialMarks->setObjectName(QStringLiteral("memSpecialMarks"));
    edPeriod_R = lineEdit("edPeriod_R", 4);
    cbIVL = comboBox("cbIVL");
    edSatur = lineEdit("edSatur");
    edIzmkt = lineEdit("edIzmkt");
    edWei = lineEdit("edWei");
    laCalc = nameLabel("laCalc");
    laPaymentKindName = nameLabel("laPaymentKindName");
    laResultName = nameLabel("laResultName");
    laLPUTransferName = nameLabel("laLPUTransferName");
    leave->addRow(QStringLiteral("Вид оплаты"), row({edPaymentKind, laPaymentKindName}));
    leave->addRow(QStringLiteral("Результат лечения"), row({edResult, laResultName}));
    leave->addRow(QStringLiteral("Перевод в другое ЛПУ"), row({edLPUin, laLPUTransferName}));
    leave->addRow(QStringLiteral("Дни реанимации"), edRean);
    leave->addRow(QStringLiteral("Стоимость лечения"), row({edCost, laCalc}));
    leave->addRow(QStringLiteral("КСК"), edKCK);
    leave->addRow(QStringLiteral("КУС"), edKUS);
    leave->addRow(QStringLiteral("Трудоспособность"), cbWork);
    leave->addRow(QStringLiteral("Заключение для поступивших на экспертизу"), memExpert);
    leave->addRow(QStringLiteral("Особые отметки"), memSpecialMarks);
    leave->addRow(QStringLiteral("Расчетный период"), edPeriod_R);
    leave->addRow(QStringLiteral("Доп.критерий КСГ (ИВЛ, ЛП, Covid,и т.д.)"), cbIVL);
    leave->addRow(QStringLiteral("Сатурация "), edSatur);
    leave->addRow(QStringLiteral("Изм. в легких при КТ"), edIzmkt);
    leave->addRow(QStringLiteral("Вес"), edWei);
    auto *before = new QGroupBox(QStringLiteral("Ранее лежал в отделениях"));
    auto *beforeForm = new QFormLayout(before);
    dteDateFirst = dateEdit("dteDateFirst");
    edTotal = lineEdit("edTotal");
    edOtdList = lineEdit("edOtdList");
    edOtdList->setReadOnly(true);
    edOtdList->setFocusPolicy(Qt::NoFocus);
    beforeForm->addRow(QStringLiteral("Дата начала лечения"), dteDateFirst);
    beforeForm->addRow(QStringLiteral("Длительность лечения"), edTotal);
    beforeForm->addRow(edOtdList);
    leave->addRow(before);
    pgcStac->addTab(tsLeaveOut, QStringLiteral("Выписка"));

    // Policy and the save buttons.
    pnlButtons = new QWidget;
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *bottom = new QHBoxLayout(pnlButtons);
    edDBPoliceSeria = lineEdit("edDBPoliceSeria", 10);
    edDBPoliceNumber = lineEdit("edDBPoliceNumber", 16);
    edDBInsurCompany = lineEdit("edDBInsurCompany");
    cbVPolis = comboBox("cbVPolis");
    dteDatPol = dateEdit("dteDatPol");
    bottom->addWidget(new QLabel(QStringLiteral("Cерия")));
    bottom->addWidget(edDBPoliceSeria);
    bottom->addWidget(new QLabel(QStringLiteral("Номер")));
    bottom->addWidget(edDBPoliceNumber);
    bottom->addWidget(new QLabel(QStringLiteral("СМО")));
    bottom->addWidget(edDBInsurCompany);
    bottom->addWidget(new QLabel(QStringLiteral("Вид")));
    bottom->addWidget(cbVPolis);
    bottom->addWidget(new QLabel(QStringLiteral("Дата")));
    bottom->addWidget(dteDatPol);
    bottom->addStretch();
    // Not default buttons: Enter in a field without a step of its own does
    // nothing. Enter on the focused button presses it (the coded fields
    // move to the save button).
    for (auto [slot, a, name] : {std::tuple{&bSave, acSave, "bSave"}, std::tuple{&bCancel, acCancel, "bCancel"}}) {
        QPushButton *b = platform::ui::kit::button(pnlButtons, name, a->text());
        // Both buttons take Enter this way, so a user who reaches the save button from the
        // keyboard need not switch to the space bar.
        platform::ui::kit::onEnter(b, [b] {
            b->click();
            return true;
        });
        *slot = b;
        if (a == acCancel)
            platform::ui::kit::markWindowCancel(b);
        // A push button has no default action as a tool button has, so the link is made by hand:
        // the action's state is copied now and at each change, and a click triggers the action.
        b->setEnabled(a->isEnabled());
        // The name a comes from a structured binding, so it is captured through a copy of its own;
        // older language standards do not allow capturing the binding directly.
        connect(a, &QAction::changed, b, [b, a = a] { b->setEnabled(a->isEnabled()); });
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        bottom->addWidget(b);
    }
    main->addWidget(pnlButtons);

    // Page change: the page's first field.
    connect(pgcStac, &QTabWidget::currentChanged, this, [this](int) {
        // The COVID page is not among the cases, so choosing it moves the focus nowhere.
        QWidget *page = pgcStac->currentWidget();
        QWidget *first = page == tsRegData ? static_cast<QWidget *>(cbHelpKind)
                       : page == tsWork    ? static_cast<QWidget *>(cbOut)
                       : page == tsLeaveOut ? static_cast<QWidget *>(edPaymentKind)
                                            : nullptr;
        // In browsing mode the rows are disabled, and the focus then stays where it was instead of
        // going to a field that cannot take it.
        if (first && first->isEnabled() && first->isVisible())
            first->setFocus();
    });
}

// Ties the widgets to the current record of the stays dataset. It runs once, from the constructor,
// so opening the dataset later or moving in it needs no new binding.
void TStacionarFM::bindFields()
{
    ClientDataSet *ds = &stays();
    // Widget and column names do not always match: edMKBpat is bound to STANDART, edPaymentKind to
    // VIDFIN and edDrStac to LPU_STAC. This table is the place to check which column a field
    // really writes.
    const std::pair<QLineEdit *, const char *> edits[] = {
        {edHospNumber, "HISTORY_NUM"},  {edHospDays, "BED_DAYS"},      {edLPUDirect, "LPU_DIRECT"},
        {edNumN, "DIRECT_NUMBER"},      {edMKB_Direct0, "MKB_DIRECT"}, {edIDpac, "IDPAC"},
        {edLPUFrom, "LPU_FROM"},        {edDrStac, "LPU_STAC"},        {edOtdel, "OTDEL"},
        {edPalata, "PALATA"},           {edMKBEnter, "MKB_ENTER"},     {edBedType, "BED_TYPE"},
        {edMKB_Main1, "MKB_MAIN"},      {edMKB_Dif2, "MKB_DIF"},       {edMKB_Accompany3, "MKB_ACC1"},
        {edMKB_Accompany4, "MKB_ACC2"}, {edMKB_Accompany5, "MKB_ACC3"}, {edMKBpat, "STANDART"},
        {edDoctor, "DOCTOR"},           {edTrauma, "TRAUMA_KOD"},      {edTemp, "TEMP"},
        {edADS, "ADS"},                 {edADD, "ADD"},                {edOtdFrom, "OTDFROM"},
        {edUKL, "UKL"},                 {edVMP, "CODVMP"},             {edIDVMP, "IDVMP"},
        {edGR, "VMP_GR"},               {edVMPn, "VMP_TAL_NUM"},       {edV018, "V018"},
        {edV019, "V019"},               {edV022, "V022"},              {edSCHM, "SCHM_LEK"},
        {edPaymentKind, "VIDFIN"},      {edResult, "RESULT"},          {edLPUin, "LPU_TRANSFER"},
        {edRean, "REAN"},               {edCost, "COST"},              {edKCK, "KCK"},
        {edKUS, "KUS"},                 {edPeriod_R, "PERIOD_R"},      {edSatur, "SATUR"},
        {edIzmkt, "IZML_KT"},           {edWei, "WEIGHT"},             {edTotal, "TOTAL_DLIT"},
        {edOtdList, "OTDLIST"},         {edDBPoliceSeria, "POLSER"},   {edDBPoliceNumber, "POLNUM"},
        {edDBInsurCompany, "SMO"}};
    for (const auto &[edit, column] : edits)
        FieldBinding::bind(edit, ds, QString::fromLatin1(column));
    // Times go through bindTime and not FieldBinding, because half-typed text has to be held back
    // until it reads as a time.
    bindTime(dteTimeBegin, ds, QStringLiteral("TIME_ENTER"));
    bindTime(dteTimeEnd, ds, QStringLiteral("TIME_LEAVE_OUT"));
    bindTime(TimeOP, ds, QStringLiteral("TIME_PO"));
    // The period takes digits only.
    edPeriod_R->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,4}$")),
                                                             edPeriod_R));
    const std::pair<NullableDateEdit *, const char *> dates[] = {
        {dteDateBegin, "DATE_ENTER"}, {dteDateEnd, "DATE_LEAVE_OUT"}, {DateOP, "DATE_PO"},
        {dteDateDirect, "DATE_DIRECT"}, {dteDateDiag, "DATE_DIAG"},  {dteVMP, "VMP_TAL"},
        {dteDateFirst, "DATE_FIRST"}, {dteDatPol, "DATE_POL"}};
    for (const auto &[edit, column] : dates)
        FieldBinding::bind(edit, ds, QString::fromLatin1(column));
    // Some of these boxes steer others: updateActions lets cbTimeAfterBegin be used only while
    // cbExtr is checked.
    const std::pair<QCheckBox *, const char *> checks[] = {
        {cbExtr, "EXTR"},     {cbNeotl, "NEOTL"},     {cbFirst, "PFIRST"}, {cbSMP, "TRANSP"},
        {cbObsl, "OBSL"},     {cbKoikamam, "KOIKAMAM"}, {cbIndPost, "INDPOST"}, {cbOut, "OUT"},
        {cbLack, "LACK"},     {cbWrong, "WRONG"},     {cbUnlike, "UNLIKE"}};
    for (const auto &[box, column] : checks)
        FieldBinding::bind(box, ds, QString::fromLatin1(column));
    FieldBinding::bind(memExpert, ds, QStringLiteral("EXPERT_OPINION"));
    FieldBinding::bind(memSpecialMarks, ds, QStringLiteral("SPECIAL_MARKS"));

    // In each pair the first part is shown and the second stored, so the second entry here stores
    // 2 and the fourth 31. The keys have gaps and cannot be worked out from the position.
    bindKeys(cbHelpKind, ds, QStringLiteral("HELPKIND"),
             {{QStringLiteral("Стационар"), 1},
              {QStringLiteral("Дн.стационар"), 2},
              {QStringLiteral("Стац.на дому "), 6},
              {QStringLiteral("Дн.стац. при поликл."), 31}});
    // The items are in order of time, but their keys are not: the shortest span stores 3 and the
    // next one 0. New items must not be numbered by their place.
    bindKeys(cbTimeAfterBegin, ds, QStringLiteral("PAST"),
             {{QStringLiteral("до 2 часов"), 3},
              {QStringLiteral("до 6 часов"), 0},
              {QStringLiteral("от 7 до 24 ч."), 1},
              {QStringLiteral("после 24 ч."), 2}});
    bindKeys(cbBloodGroup, ds, QStringLiteral("BLOOD_GROUP"),
             {{QStringLiteral("I"), 1}, {QStringLiteral("II"), 2}, {QStringLiteral("III"), 3}, {QStringLiteral("IV"), 4}});
    bindKeys(cbBloodRhezus, ds, QStringLiteral("REZUS"), {{QStringLiteral("+"), 1}, {QStringLiteral("-"), 0}});
    // Here and in the next list plus is stored as 0 and minus as 1, the reverse of the rhesus list
    // just above.
    bindKeys(cbRW, ds, QStringLiteral("RW"), {{QStringLiteral("+"), 0}, {QStringLiteral("-"), 1}});
    bindKeys(cbSPID, ds, QStringLiteral("SPID"), {{QStringLiteral("+"), 0}, {QStringLiteral("-"), 1}});
    bindKeys(cbAlco, ds, QStringLiteral("ALCOGOL_KIND"),
             {{QStringLiteral("отсутствует"), 0}, {QStringLiteral("алкогольное"), 1}, {QStringLiteral("наркотическое"), 2}});
    bindKeys(cbWork, ds, QStringLiteral("WORK_ABILITY"),
             {{QStringLiteral("восстановлена полностью"), 0},
              {QStringLiteral("снижена"), 1},
              {QStringLiteral("временно утрачена"), 2},
              {QStringLiteral("стойко утрачена"), 3}});
    bindKeys(cbIVL, ds, QStringLiteral("ISK_VENT"), ivlItems());
    // The policy kind is stored as the item's text.
    Items kinds;
    // Text and key are the same string, so rewording an item also changes what is stored, and rows
    // saved with the old wording would no longer match it.
    for (const char *kind : {"Старый", "Временный", "Новый ОМС", "Электронн", "В сост УЭК", "Цифровой"})
        kinds.append({QString::fromUtf8(kind), QString::fromUtf8(kind)});
    bindKeys(cbVPolis, ds, QStringLiteral("CARESEX"), kinds);

    // The stays list: admission dates, newest first.
    dbgDates->setDataSet(ds);
    dbgDates->gridModel()->setColumns({{QStringLiteral("DATE_ENTER"), QStringLiteral("Дата")}});
    dbgDates->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(dbgDates, &QAbstractItemView::doubleClicked, this, [this] { pnlDates->hide(); });
    // Three signals lead here, for moving to another stay, for a changed set of rows and for an
    // edited field. The box thus follows the admission date while it is being entered, and is
    // emptied when there is no stay.
    const auto showDate = [this] {
        const ClientDataSet &s = stays();
        edDateBegin->setText(s.Active() && !s.IsEmpty() ? s.FieldByName(QStringLiteral("DATE_ENTER")).AsString()
                                                         : QString());
    };
    connect(ds, &ClientDataSet::scrolled, this, showDate);
    connect(ds, &ClientDataSet::dataSetChanged, this, showDate);
    connect(ds, &ClientDataSet::recordChanged, this, showDate);
}

// ---- Activation and release ------------------------------------------------

void TStacionarFM::Showing()
{
    // Showing can come more than once for one window, but the data is opened the first time only.
    if (!m_activated) {
        // Set before activate(), because updateActions, called at its end, returns at once while
        // the flag is false.
        m_activated = true;
        activate();
    }
}

// Opens what the card shows, in a fixed order: reference lists first, then the stays, then what
// depends on the current stay. The scroll hooks go on last, so none of the opening runs them
// halfway.
void TStacionarFM::activate()
{
    TDatamod &dm = *Datamod;
    // The sheet "Выписка" shows again when its tab is chosen.
    for (const char *name : {"FcdsStacOperDiffRef", "cdsOtdel", "cdsHospital", "cdsDoctor", "cdsPaymentKind",
                             "cdsInd", "cdsResult", "cdsProfession", "cdsTrauma", "cdsProfilk"})
        if (ClientDataSet *ref = dm.dataSet(QString::fromLatin1(name)); ref && !ref->Active())
            ref->Open();
    // If the list is already open, a range may still be set on it from earlier use. Dropping it
    // lets lookups find the full set of rows.
    if (ClientDataSet *indices = dm.dataSet(QStringLiteral("cdsIndices"))) {
        if (!indices->Active())
            indices->Open();
        else
            indices->CancelRange();
    }
    // Taken once, at opening. acSaveExecute passes this day on as today, so a card kept open past
    // midnight is still checked and saved with the day on which it was opened.
    m_today = QDate::currentDate();
    const QVariant idp(currentPatient().Key());
    // Closes the dataset, sets its parameters by position and opens it again. A parameter the
    // dataset does not have itself is set on the dataset behind its provider; if that has none at
    // the position either, the value is skipped.
    const auto reopen = [&dm](ClientDataSet &ds, std::initializer_list<std::pair<int, QVariant>> params) {
        ds.Close();
        for (const auto &[index, value] : params) {
            if (ds.Params().Count() > index)
                ds.Params()[index].Value = value;
            else if (auto *p = dm.ProviderOf(&ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
                p->DataSet()->Params()[index].Value = value;
        }
        ds.Open();
    };
    ClientDataSet &s = stays();
    reopen(s, {{0, idp}});
    // Kept for as long as the card uses the stays; release() resets it before the datasets are
    // closed.
    m_staysShown = TDatamod::PatientDataShown(dm, {&s});
    s.First();
    // Without a stay the dependent lists are still opened, with a key of 0, so that the grids and
    // bindings work on open datasets.
    const QVariant idh = s.IsEmpty() ? QVariant(0) : s.FieldByName(QStringLiteral("IDH")).Value();
    // The order of the parameters is patient first, stay second. StacAfterScroll sets them the
    // same way.
    reopen(m_routines.Covid(), {{0, idp}, {1, idh}});

    // Operations: their names and surgeons looked up, indexed by stay and date.
    ClientDataSet &ops = m_routines.Operations();
    // Closed while the extra fields are added below; reopen() then opens it with the new fields in
    // place.
    ops.Close();
    // The dataset outlives the card and keeps the fields it was given. The property marks it, so a
    // second card does not add the same fields again.
    if (!ops.property("hospitalLookups").toBool()) {
        // Finds the row of cdsInd whose KOD_ALT equals OPER_USL and shows its DISPLAY_NAME. The
        // doctor field below works the same way by F_KOD. Both reference lists are among those
        // opened at the start.
        ops.AddLookupField(QStringLiteral("F_OPER_DNAME"), platform::db::FieldType::String, 150,
                           QStringLiteral("OPER_USL"), dm.dataSet(QStringLiteral("cdsInd")),
                           QStringLiteral("KOD_ALT"), QStringLiteral("DISPLAY_NAME"));
        ops.AddLookupField(QStringLiteral("F_DOCTOR_FIO"), platform::db::FieldType::String, 95,
                           QStringLiteral("DOCTOR_KOD"), dm.dataSet(QStringLiteral("cdsDoctor")),
                           QStringLiteral("F_KOD"), QStringLiteral("F_DOCTOR_FIO"));
        // What the grid shows for the main mark and the equipment.
        ops.AddCalculatedField(QStringLiteral("F_OSN_TEXT"), platform::db::FieldType::String, 1);
        ops.AddCalculatedField(QStringLiteral("F_HARDWARE_TEXT"), platform::db::FieldType::String, 20);
        ops.setProperty("hospitalLookups", true);
    }
    // Set at each activation, outside the check on the property, because release() takes the
    // handler off again.
    ops.OnCalcFields = [](ClientDataSet &ds) {
        ds.FieldByName(QStringLiteral("F_OSN_TEXT"))
            .SetAsString(ds.FieldByName(QStringLiteral("OSN")).AsInteger() == 1 ? QStringLiteral("V") : QString());
        static const QStringList kinds{QStringLiteral("Нет"), QStringLiteral("Эндоскопическая"),
                                       QStringLiteral("Лазерная"), QStringLiteral("Криогенная")};
        const platform::db::Field &kind = ds.FieldByName(QStringLiteral("TYPE_SPEC_HARDWARE"));
        // The stored number is the index in the list: 0 gives the first text, 2 the third. A null,
        // a negative number or one above 3 gives an empty text instead of reading past the list.
        const int k = kind.AsInteger();
        ds.FieldByName(QStringLiteral("F_HARDWARE_TEXT"))
            .SetAsString(!kind.IsNull() && k >= 0 && k < kinds.size() ? kinds[k] : QString());
    };
    reopen(ops, {{0, idp}});
    // The stay's key leads the index, so a range on that one value selects the operations of one
    // stay, and within it they stand by date. The index is kept with the dataset and added only if
    // missing.
    if (!ops.IndexExists(kOperIndex))
        ops.AddIndex(kOperIndex, QStringLiteral("STACIONAR_ID;OPER_DATE"), platform::db::IxCaseInsensitive);
    ops.SetIndexName(kOperIndex);

    ClientDataSet &intolerance = m_routines.Intolerance();
    reopen(intolerance, {{0, idp}});
    if (!intolerance.IndexExists(kIntoleranceIndex))
        intolerance.AddIndex(kIntoleranceIndex, QStringLiteral("DRUG_NAME"), platform::db::IxCaseInsensitive);
    intolerance.SetIndexName(kIntoleranceIndex);
    intolerance.First();
    // The hooks go on after the list is opened, sorted and placed on its first row, and the grid's
    // state starts at 0.
    attachIntolerance(true);
    closeCovPanel();

    // When there is a stay, cbStacionarDatesChange below opens this list again. When there is
    // none, that method returns before doing so, and this opening with key 0 stands.
    reopen(m_routines.Oncology(), {{0, idh}});

    dbgOperations->setDataSet(&ops);
    dbgOperations->gridModel()->setColumns({{QStringLiteral("OPER_USL"), QStringLiteral("Код")},
                                            {QStringLiteral("F_OPER_DNAME"), QStringLiteral("Название операции/услуги")},
                                            {QStringLiteral("OPER_DATE"), QStringLiteral("Дата")},
                                            {QStringLiteral("F_OSN_TEXT"), QStringLiteral("Осн")},
                                            {QStringLiteral("SHRM"), QStringLiteral("Оценка по ШРМ")},
                                            {QStringLiteral("F_DOCTOR_FIO"), QStringLiteral("Оперировал")},
                                            {QStringLiteral("F_HARDWARE_TEXT"),
                                             QStringLiteral("Специальная аппаратура")}});
    dbgOperations->setEditTriggers(QAbstractItemView::NoEditTriggers);

    EditState = StayBrowsing;

    ClientDataSet &diffs = m_routines.Complications();
    diffs.Close();
    if (!diffs.property("hospitalLookups").toBool()) {
        diffs.AddLookupField(QStringLiteral("DISPLAY_NAME"), platform::db::FieldType::String, 150,
                             QStringLiteral("KOD_DIFF"), dm.dataSet(QStringLiteral("FcdsStacOperDiffRef")),
                             QStringLiteral("F_KOD"), QStringLiteral("F_NAME"));
        diffs.setProperty("hospitalLookups", true);
    }
    // Starts with a key of 0. Filling it for the current operation is left to OperAfterScroll,
    // called further down.
    reopen(diffs, {{0, 0}});
    if (!diffs.IndexExists(kOperDiffIndex))
        diffs.AddIndex(kOperDiffIndex, QStringLiteral("STAC_OPER_ID"));
    diffs.SetIndexName(kOperDiffIndex);
    dbgOperDiffs->setDataSet(&diffs);
    dbgOperDiffs->gridModel()->setColumns({{QStringLiteral("DISPLAY_NAME"), QStringLiteral("Осложнения")}});
    dbgOperDiffs->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // From here on a move in the operations or the stays refreshes what hangs on them. Nothing has
    // run for the rows already current, which is why the two calls after this are made by hand.
    ops.AfterScroll = [this](ClientDataSet &) { OperAfterScroll(); };
    s.AfterScroll = [this](ClientDataSet &) { StacAfterScroll(); };

    // StacAfterScroll is not needed here: it would also reopen the COVID list, which has just been
    // opened for this stay.
    cbStacionarDatesChange();
    OperAfterScroll();
    // The insurer's name as the field's hint.
    edDBInsurCompany->setToolTip(QString());
    // The hint was cleared just before, so a stay without an insurer does not keep an old name.
    // The insurers are opened on demand, and a code that is not found gives an empty hint.
    if (!edDBInsurCompany->text().trimmed().isEmpty() && dm.cdsInsur) {
        if (!dm.cdsInsur->Active())
            dm.cdsInsur->Open();
        edDBInsurCompany->setToolTip(dm.cdsInsur
                                         ->Lookup(QStringLiteral("F_KOD"), s.FieldByName(QStringLiteral("SMO")).Value(),
                                                  QStringLiteral("F_NAME"))
                                         .toString());
    }
    pgcStac->setCurrentWidget(tsRegData);
    // The prints look their template up afresh.
    if (ClientDataSet *report = dm.dataSet(QStringLiteral("sdsReport"))) {
        report->Close();
        if (report->Params().Count() > 0)
            report->Params()[0].Value = QString();
    }
    updateActions();
}

// Undoes activate(): takes the form's hooks off the datasets and closes those that belong to the
// card.
void TStacionarFM::release()
{
    // Makes repeated calls harmless, since both Closed() and the destructor come here. A card that
    // was never activated has nothing to undo, and without the data module there is nothing to
    // reach.
    if (m_released || !m_activated || !Datamod)
        return;
    m_released = true;
    m_staysShown = {};
    TDatamod &dm = *Datamod;
    // This list stays open and just loses its range.
    if (dm.cdsDiseases && dm.cdsDiseases->Active())
        dm.cdsDiseases->CancelRange();
    ClientDataSet &s = stays();
    ClientDataSet &ops = m_routines.Operations();
    // The hooks capture this form and must be gone before the datasets close, or closing could
    // call into a form that is on its way out.
    s.AfterScroll = nullptr;
    ops.AfterScroll = nullptr;
    ops.OnCalcFields = nullptr;
    attachIntolerance(false);
    // Complications and operations are closed before the stays they depend on. The two looked up
    // by name can be null, hence the check in the loop; the others are addresses of references.
    for (ClientDataSet *ds : {&m_routines.Complications(), &ops, &m_routines.Oncology(), &s,
                              dm.dataSet(QStringLiteral("cdsProfilk")), dm.dataSet(QStringLiteral("cdsTrauma")),
                              &m_routines.Intolerance()})
        if (ds)
            ds->Close();
}

void TStacionarFM::Closed()
{
    release();
}

// ---- Refresh and scroll ----------------------------------------------------

void TStacionarFM::cbStacionarDatesChange()
{
    // Cleared before anything else, so that the early return for a missing stay does not leave the
    // previous stay's names on the card.
    ClearRefNames();
    ClientDataSet &s = stays();
    ClientDataSet &ops = m_routines.Operations();
    if (ops.Active())
        ops.CancelRange();
    if (!s.Active() || s.IsEmpty()) {
        edAge->clear();
        return;
    }
    const QVariant idh = s.FieldByName(QStringLiteral("IDH")).Value();
    // The same value as lower and upper bound selects exactly the operations with this stay's key.
    // It relies on the index set in activate(), which starts with STACIONAR_ID.
    if (ops.Active())
        ops.SetRange(QVariantList{idh}, QVariantList{idh});
    const QDate enter = s.FieldByName(QStringLiteral("DATE_ENTER")).AsDate();
    if (enter.isValid()) {
        // The age is reckoned for the day of admission and not for today, so an old stay shows how
        // old the patient was then. The result has a number and a unit, and the unit picks the
        // item in cxAgeED.
        const auto age = HospitalStayRoutines::AgeAtDate(
            currentPatient().RowOf(Datamod).FieldByName(QStringLiteral("BIRTHDAY")).AsDate(), enter);
        if (age) {
            edAge->setText(QString::number(age->number));
            cxAgeED->setCurrentIndex(age->unit);
        }
    }
    // The stay's key is a parameter of the oncology list, so the list has to be opened afresh; a
    // range as for the operations would not do.
    reopenOncology(idh);
    ShowRefNames();
}

// Closes, sets the key and opens again. As in activate(), the parameter is sought on the dataset
// first and then on the one behind its provider.
void TStacionarFM::reopenOncology(const QVariant &idh)
{
    ClientDataSet &oncology = m_routines.Oncology();
    oncology.Close();
    if (oncology.Params().Count() > 0)
        oncology.Params()[0].Value = idh;
    else if (auto *p = Datamod->ProviderOf(&oncology); p && p->DataSet() && p->DataSet()->Params().Count() > 0)
        p->DataSet()->Params()[0].Value = idh;
    oncology.Open();
}

void TStacionarFM::StacAfterScroll()
{
    // Refreshes the card's names, age, operations and oncology first; the COVID list, which that
    // method does not touch, follows here.
    cbStacionarDatesChange();
    ClientDataSet &s = stays();
    ClientDataSet &cov = m_routines.Covid();
    cov.Close();
    const QVariant idp(currentPatient().Key());
    // With no stay the key is 0, so the COVID list is still opened and its actions have an open
    // dataset to look at.
    const QVariant idh = s.Active() && !s.IsEmpty() ? s.FieldByName(QStringLiteral("IDH")).Value() : QVariant(0);
    auto *p = Datamod->ProviderOf(&cov);
    // The dataset's own parameters are taken if it has two, and also if there is no provider
    // dataset to turn to. Otherwise the provider's are used. The check below keeps the two
    // assignments within the list.
    auto &params = cov.Params().Count() >= 2 || !p || !p->DataSet() ? cov.Params() : p->DataSet()->Params();
    if (params.Count() >= 2) {
        params[0].Value = idp;
        params[1].Value = idh;
    }
    cov.Open();
}

void TStacionarFM::OperAfterScroll()
{
    // Runs as the AfterScroll hook and is also called by hand after activation and after a stay is
    // deleted, so that the complications match the current operation then as well.
    m_routines.OperationScrolled();
}

// The coded fields' name labels join with their pickers and exit checks.
bool TStacionarFM::IsTraumaMainDiagnosis() const
{
    const ClientDataSet &s = stays();
    // Goes by the code stored in the row, while updateActions goes by the text in the edit. The
    // two can differ while a diagnosis is being typed.
    return s.Active() && !s.IsEmpty()
        && HospitalStayRoutines::IsTraumaDiagnosis(s.FieldByName(QStringLiteral("MKB_MAIN")).AsString());
}

void TStacionarFM::ClearTraumaCode()
{
    // Empties the code in the data and then its name on the card, so the label cannot outlive the
    // code it describes.
    m_routines.ClearTraumaCode();
    laTraumaName->clear();
}

void TStacionarFM::toggleDates()
{
    // While the stay's row is being edited or inserted the list must not open: choosing a date in
    // it would move off the row being worked on.
    if (stays().State() != DataSetState::Browse)
        return;
    if (pnlDates->isVisible()) {
        pnlDates->hide();
        return;
    }
    pnlDates->show();
    // The focus has to be in the list, because leaving it is what folds the list away.
    dbgDates->setFocus();
}

// ---- Action update ---------------------------------------------------------

void TStacionarFM::updateActions()
{
    // Runs from the event loop's idle signal as well as after commands, so it must be cheap and
    // must not nest. Before activation and after release there is no data to look at.
    if (m_inUpdate || !m_activated || m_released)
        return;
    m_inUpdate = true;
    // Resets the flag on each way out, including the early return just below. A flag left set
    // would stop the actions from being updated for good.
    auto done = qScopeGuard([this] { m_inUpdate = false; });
    const ClientDataSet &s = stays();
    if (!s.Active())
        return;
    const bool right = CurrentUser.STAC_EDIT;
    const bool rowEditing = stayEditing();
    const bool browsing = EditState == StayBrowsing;
    const bool hasStay = !s.IsEmpty();
    const ClientDataSet &ops = m_routines.Operations();
    const ClientDataSet &diffs = m_routines.Complications();
    const bool hasOperations = ops.Active() && !ops.IsEmpty();

    acAdd->setEnabled(browsing && right);
    acEdit->setEnabled(browsing && right && hasStay);
    acDel->setEnabled(browsing && right && hasStay);
    // Both the card's mode and the row's state have to say editing. One without the other, as in
    // the middle of a change of mode, leaves Save and Cancel disabled.
    acSave->setEnabled(!browsing && rowEditing);
    acCancel->setEnabled(!browsing && rowEditing);
    // An open edit has to be saved or cancelled before the card can be left by this action.
    acExit->setEnabled(browsing);
    // The operation window, the oncology record, the drug records and the
    // prints join with their own windows.
    acAddAnother->setEnabled(!browsing && right);
    for (QAction *absent : {acEditAnother, acDelAnother})
        absent->setEnabled(false);
    acAddOperation->setEnabled(!browsing && right);
    acEditOperation->setEnabled(!browsing && right && hasOperations);
    updatePrintActions(browsing);
    updateDrugActions(browsing, right);
    acHospList->setEnabled(browsing && registry().IsRegistered(QStringLiteral("THospitalListFMFromStay")));
    acDelOperation->setEnabled(!browsing && right && hasOperations);
    acDelDiff->setEnabled(!browsing && right && diffs.Active() && !diffs.IsEmpty());

    cbTimeAfterBegin->setEnabled(cbExtr->isChecked());
    // The trauma kind only with a trauma main diagnosis.
    const QString mainCode = HospitalStayRoutines::IcdCode(edMKB_Main1->text());
    if (!mainCode.isEmpty() && HospitalStayRoutines::IsTraumaDiagnosis(mainCode)) {
        edTrauma->setEnabled(true);
        laAcc5->setText(QStringLiteral("Внеш.причина"));
    } else if (!mainCode.isEmpty()) {
        // The enabled state remembers the last pass. The code is cleared once, when the diagnosis
        // stops being a trauma, and not again at each idle moment after that.
        if (edTrauma->isEnabled()) {
            edTrauma->setEnabled(false);
            ClearTraumaCode();
        }
        laAcc5->setText(QStringLiteral("Сопутствующий"));
    } else {
        edTrauma->setEnabled(false);
        ClearTraumaCode();
    }
    // Without a stay there is nothing to show on the pages, so the whole tab control is off. With
    // one it stays on even in browsing, and the pages can be turned and read.
    pgcStac->setEnabled(hasStay);
    const bool open = !browsing;
    // The pages' rows, not the pages: a closed page still scrolls.
    for (QWidget *w : {pnlDateInfo, pnlRegRows, pnlLeaveOutRows, gbDefects})
        w->setEnabled(open);
    edSCHM->setEnabled(open);
    if (browsing)
        TransferSplitMode = 0;
}

// ---- Commands --------------------------------------------------------------

void TStacionarFM::acAddExecute()
{
    pnlDates->hide();
    try {
        // EditState is set further down, after this call has succeeded. A failure therefore leaves
        // the card in browsing and has just the half-made row to cancel.
        m_routines.AppendStay();
    } catch (const std::exception &e) {
        if (stayEditing())
            stays().Cancel();
        platform::ui::kit::showError(QStringLiteral("Ошибка при добавлении госпитализации"), e);
        return;
    }
    // The labels still belong to the stay shown before; they are emptied and filled again from the
    // new row's values.
    ClearRefNames();
    ShowRefNames();
    const QVariant idh = stays().FieldByName(QStringLiteral("IDH")).Value();
    ClientDataSet &ops = m_routines.Operations();
    // Moves the range to the new stay's key, so the operation grid does not go on showing the
    // previous stay's operations.
    if (ops.Active())
        ops.SetRange(QVariantList{idh}, QVariantList{idh});
    edSCHM->setEnabled(true);
    pnlDateInfo->setEnabled(true);
    // Has to be set before updateActions, which takes from it that the rows are open and that Save
    // is available.
    EditState = StayAdding;
    updateActions();
    pgcStac->setCurrentWidget(tsRegData);
    // Comes after the page is chosen, because the handler for the page change may put the focus on
    // cbHelpKind. The last call wins.
    edHospNumber->setFocus();
}

void TStacionarFM::acEditExecute()
{
    ClientDataSet &s = stays();
    if (s.IsEmpty())
        return;
    s.Edit();
    EditState = StayEditing;
    edSCHM->setEnabled(true);
    pnlDateInfo->setEnabled(true);
    const ShownPatientRow patient = currentPatient().RowOf(Datamod);
    // The patient's insurer and policy fill the stay's fields only where these are blank, spaces
    // included. A policy already recorded with the stay is kept even if the patient's has changed
    // since. The row must be in editing first, hence Edit() above.
    if (s.FieldByName(QStringLiteral("SMO")).AsString().trimmed().isEmpty()) {
        s.FieldByName(QStringLiteral("SMO")).SetValue(patient.FieldByName(QStringLiteral("COMPANY_KOD")).Value());
        QString name;
        // The name is looked up only if the insurers are already open; otherwise the hint is left
        // empty.
        if (Datamod->cdsInsur && Datamod->cdsInsur->Active())
            name = Datamod->cdsInsur
                       ->Lookup(QStringLiteral("F_KOD"), patient.FieldByName(QStringLiteral("COMPANY_KOD")).Value(),
                                QStringLiteral("F_NAME"))
                       .toString();
        edDBInsurCompany->setToolTip(name);
    }
    if (s.FieldByName(QStringLiteral("POLSER")).AsString().trimmed().isEmpty())
        s.FieldByName(QStringLiteral("POLSER")).SetValue(patient.FieldByName(QStringLiteral("POLICY_SERIA")).Value());
    if (s.FieldByName(QStringLiteral("POLNUM")).AsString().trimmed().isEmpty())
        s.FieldByName(QStringLiteral("POLNUM")).SetValue(patient.FieldByName(QStringLiteral("POLICY_NUM")).Value());
    updateActions();
}

void TStacionarFM::acCancelExecute()
{
    try {
        // The mode is passed along because undoing a new stay differs from undoing changes to an
        // existing one. It has to be read before EditState is reset below.
        m_routines.CancelStay(EditState);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при отмене изменений госпитализации"), e);
    }
    // The card returns to browsing even when the cancelling failed, so Exit becomes available
    // again.
    EditState = StayBrowsing;
    // The row now current may have other values or be another stay, so names, age and operations
    // are read afresh.
    cbStacionarDatesChange();
    updateActions();
}

void TStacionarFM::acDelExecute()
{
    if (!platform::ui::confirm(QStringLiteral("Вы действительно хотите удалить регистрацию пребывания в стационаре?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::Yes))
        return;
    // An error is shown, and the method goes on either way: whichever stay is now current, the
    // card has to match it.
    platform::ui::kit::showApplyError(m_routines.DeleteStay());
    if (stays().IsEmpty())
        ClearRefNames();
    // The stay now current, its operation's complications.
    StacAfterScroll();
    OperAfterScroll();
    updateActions();
}

void TStacionarFM::acAddAnotherExecute()
{
    // The stay's oncology rows; its save writes what the window posts.
    CallerModeCode = 6;
    TStacServFM window;
    // The window is modal, so the line after it runs once the oncology rows have been dealt with.
    window.exec();
    updateActions();
}

void TStacionarFM::acDelOperationExecute()
{
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить регистрацию операции?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
        != platform::ui::MessageButton::Yes)
        return;
    ClientDataSet &ops = m_routines.Operations();
    ClientDataSet &diffs = m_routines.Complications();
    try {
        // Complications go before the operation they are filed under. Each deletion shortens the
        // list, so the loop ends when it is empty.
        while (!diffs.IsEmpty())
            diffs.Delete();
        // Applied only if something was deleted. The -1 sets no limit on the number of errors, so
        // one refused row does not stop the rest from being tried.
        if (diffs.ChangeCount() > 0)
            diffs.ApplyUpdates(-1);
        if (!ops.IsEmpty())
            ops.Delete();
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при удалении операции"), e);
    }
    updateActions();
}

void TStacionarFM::acDelDiffExecute()
{
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить осложнение из операции?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
        != platform::ui::MessageButton::Yes)
        return;
    ClientDataSet &diffs = m_routines.Complications();
    try {
        // With no complication there is nothing to delete, and Delete is not called on an empty
        // list.
        if (!diffs.IsEmpty())
            diffs.Delete();
        diffs.ApplyUpdates(-1);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при удалении осложнения"), e);
    }
    updateActions();
}

// Shows why the stay was refused, turns to the page concerned and puts the focus on the field
// named in the refusal.
void TStacionarFM::focusRefusal(const hospital::StayRefusal &refusal)
{
    // A refusal without a message skips the box and just leads to the field, for instance when the
    // user has already been told or asked.
    if (!refusal.message.isEmpty()) {
        platform::ui::Message box;
        box.caption = refusal.titleCaption ? platform::ui::kit::applicationTitle() : platform::ui::kErrorCaption;
        box.text = refusal.message;
        box.icon = refusal.errorIcon ? platform::ui::MessageIcon::Error : platform::ui::MessageIcon::None;
        platform::ui::messages().show(box);
    }
    switch (refusal.page) {
    case StayPage::Admission:
        pgcStac->setCurrentWidget(tsRegData);
        break;
    case StayPage::Treatment:
        pgcStac->setCurrentWidget(tsWork);
        break;
    case StayPage::Discharge:
        pgcStac->setCurrentWidget(tsLeaveOut);
        break;
    case StayPage::Covid:
        pgcStac->setCurrentWidget(tsCov);
        // Triggering the action opens the entry panel for a new injection and focuses its date.
        // The refusal's own field is not used in this case, hence the return.
        acAddCov->trigger();
        return;
    case StayPage::Unchanged:
        break;
    }
    // The field is sought by its object name. It comes after the page is chosen, since the page
    // change puts the focus on that page's first field. An unknown name or a disabled field leaves
    // the focus alone.
    if (auto *w = findChild<QWidget *>(refusal.focus); w && w->isEnabled())
        w->setFocus();
}

void TStacionarFM::acSaveExecute()
{
    // Both conditions are those under which updateActions enables Save. They are checked again
    // here because the state may have changed since its last pass.
    if (EditState == StayBrowsing || !stayEditing())
        return;
    // What is typed but not yet in the row goes there first.
    try {
        // Asks the bound editors to put their text into the row, so that the checks below see it.
        // A value that cannot be stored raises an error, and the save stops before anything is
        // checked or written.
        emit stays().updateRecordRequested();
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
        return;
    }
    laCalc->hide();
    hospital::StaySaveFacts facts;
    // The day set by activate() is preferred; the present day stands in if that one is not valid.
    // The same value goes to the checks and to the writing, so both use one date.
    facts.today = m_today.isValid() ? m_today : QDate::currentDate();
    facts.departmentName = laOtdelName->text();
    // Lets the routines put questions to the user without knowing about windows. The flag chooses
    // the button offered as default, and anything but Yes counts as no.
    const hospital::StayQuestion ask = [](const QString &question, bool yesByDefault) {
        return platform::ui::askYesNo(question, platform::ui::kConfirmCaption,
                                      yesByDefault ? platform::ui::MessageButton::Yes : platform::ui::MessageButton::No)
            == platform::ui::MessageButton::Yes;
    };
    try {
        // An engaged result is a refusal: nothing has been written, EditState is unchanged, and
        // the user is taken to the field to correct.
        if (auto refusal = m_routines.CheckStay(EditState, ask, facts)) {
            focusRefusal(*refusal);
            return;
        }
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при сохранении госпитализации"), e);
        return;
    }
    // After an error the method returns with the card still in its adding or editing mode, so the
    // user can mend the entry and save again.
    if (!platform::ui::kit::showApplyError(m_routines.WriteStay(EditState, facts.today, ask)))
        return;
    // Reached only when the stay has been written. The mode is set back before the refresh, and
    // accept() then closes the card with a positive result for its caller.
    EditState = StayBrowsing;
    cbStacionarDatesChange();
    accept();
}
