/*
 * Runs a modal window over one patient's cards: it builds the editors from a table of
 * examinations, binds them to the dataset of DispCardRoutines and carries a card from creation
 * through checks to saving, printing or deletion. Activation locks the editors until a card is
 * added or edited, and UpdateActions then follows the dataset's state. Handlers and checks read
 * the fields through FieldValue, with the diagnosis boxes as the exception: they have no binding
 * and are copied both ways by hand. Derived cards supply the table and step in through virtual
 * methods called at fixed points, so the order of calls in acAddExecute and Save matters to them.
 */
#include "dispensary/TfmDDExam.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "dispensary/BoundControls.h"
#include "dispensary/DDCardPrint.h"
#include "dispensary/DispCardRules.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;

// The single source of the current day for the work year, the input date, the year check and the
// printout. Being a static function object, one replacement changes the day for every card window.
std::function<QDate()> TfmDDExam::Today = [] { return QDate::currentDate(); };

namespace {

// Turns a box holding only a dot into an empty string, so callers can test for a missing code with
// isEmpty.
QString emptyMaskCode(const QString &t)
{
    const QString s = t.trimmed();
    return s == QLatin1String(".") ? QString() : s;
}

} // namespace

// No editors are made here. The derived constructor has to call Build with its table, and until
// the commands exist UpdateActions does nothing. The window flags leave the title bar without a
// close button.
TfmDDExam::TfmDDExam(TDatamod &dm, DispCardRoutines &routines, int cardType, QWidget *parent)
    : platform::ui::kit::Window(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_dm(dm)
    , m_routines(routines)
    , m_cardType(cardType)
{
    setModal(true);
    m_shown = TDatamod::PatientDataShown(dm, {dm.FcdsDD});
}

// Diagnoses are numbered from 1 to 3, as in the columns MKB1 to MKB3. Any other number gives null,
// and so does a box the card never made, so callers have to allow for it.
QLineEdit *TfmDDExam::Diagnosis(int n, bool children) const
{
    return n >= 1 && n <= 3 ? m_diag[children ? 1 : 0][n - 1] : nullptr;
}

QLabel *TfmDDExam::DiagnosisName(int n, bool children) const
{
    return n >= 1 && n <= 3 ? m_diagName[children ? 1 : 0][n - 1] : nullptr;
}

// The zero timer has the widget as its context, so the work is dropped if the widget is destroyed
// before the event loop gets to it.
void TfmDDExam::OnLeave(QWidget *widget, std::function<void()> work)
{
    // Once the field's own leaving (a typed date taken) is done.
    platform::ui::kit::onFieldLeft(widget, [widget, work = std::move(work)] { QTimer::singleShot(0, widget, work); });
}

// ---- Building ---------------------------------------------------------------------

QWidget *TfmDDExam::Register(const QString &column, QWidget *w, bool children)
{
    // The two maps let one column have an editor on the main and on the children's page.
    // Registering a column twice on the same side would replace the first editor in the map. The
    // list beside them is what SetEditorsEnabled goes through.
    m_controls[children ? 1 : 0].insert(column, w);
    m_editors << w;
    return w;
}

NullableDateEdit *TfmDDExam::DateFor(QWidget *parent, const QString &column, bool children)
{
    const QString prefix = children ? QStringLiteral("dteC") : QStringLiteral("dte");
    NullableDateEdit *date = platform::ui::kit::dateBox(parent, (prefix + column).toLatin1().constData());
    // The checks and the leave handlers read the column from the dataset, not from this editor, so
    // what is typed has to reach the field before they run.
    FieldBinding::bind(date, &m_routines.Card(), column)->setWriteAtOnce(true);
    Register(column, date, children);
    return date;
}

QLineEdit *TfmDDExam::LineFor(QWidget *parent, const QString &column, int width, bool children)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName((children ? QStringLiteral("edC") : QStringLiteral("ed")) + column);
    // The width is given in units of three pixels: 20 allows a box of at most 60 pixels.
    edit->setMaximumWidth(width * 3);
    FieldBinding::bind(edit, &m_routines.Card(), column)->setWriteAtOnce(true);
    Register(column, edit, children);
    return edit;
}

QLineEdit *TfmDDExam::NumberFor(QWidget *parent, const QString &column, int width, bool children)
{
    QLineEdit *edit = LineFor(parent, column, width, children);
    // At most nine digits, with blanks around them. The largest value, 999999999, still fits an
    // int, so the directory lookups can convert the text without overflow.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,9}\\s*")), edit));
    return edit;
}

QCheckBox *TfmDDExam::BoxFor(QWidget *parent, const QString &column, const QString &caption, bool children)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName((children ? QStringLiteral("cbC") : QStringLiteral("cb")) + column);
    // Checked is stored as 1 and unchecked as 0, the values that the checks and SetField calls
    // elsewhere use for these columns.
    FieldBinding::bind(box, &m_routines.Card(), column, 1, 0)->setWriteAtOnce(true);
    Register(column, box, children);
    return box;
}

// Items and codes run in parallel: the code at a position is what the item at that position stands
// for, so both lists must change together.
QComboBox *TfmDDExam::ListFor(QWidget *parent, const QString &column, const QStringList &items,
                              const QVariantList &codes, bool children)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName((children ? QStringLiteral("cmbC") : QStringLiteral("cmb")) + column);
    combo->addItems(items);
    dispensary::BoundChoice::list(combo, &m_routines.Card(), column, codes);
    Register(column, combo, children);
    return combo;
}

// The code box gets no field binding: RefreshDiagnosisEditors fills it and CommonChecks writes it
// back. It joins the list of editors but not the column map, so Control cannot find it by MKB1.
// The number must be from 1 to 3, as it indexes the arrays unchecked.
QLineEdit *TfmDDExam::DiagnosisFor(QWidget *parent, int n, bool children)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("%1MKB%2").arg(children ? QStringLiteral("edC") : QStringLiteral("ed")).arg(n));
    auto *label = new QLabel(QStringLiteral("Название"), parent);
    label->setObjectName(QStringLiteral("%1MKB%2").arg(children ? QStringLiteral("laC") : QStringLiteral("la")).arg(n));
    auto *field = new platform::ui::kit::IcdField(edit, label);
    // The card looks its codes up itself, on leaving (children) or on save.
    field->CheckOnEnter = false;
    field->CheckOnLeave = false;
    const int side = children ? 1 : 0;
    m_diag[side][n - 1] = edit;
    m_diagName[side][n - 1] = label;
    // Unlike the code box, the registration box is bound to its DU column and can be found through
    // the column map.
    m_du[side][n - 1] = BoxFor(parent, QStringLiteral("DU%1").arg(n), QStringLiteral("Взят на Д-учет"), children);
    if (children)
        field->Pick = [this, edit, label] { PickDiagnosis(edit, label); };
    m_editors << edit;
    return edit;
}

void TfmDDExam::MakeCommands()
{
    // Takes the pointer by reference so that the member itself is set. Adding the action to the
    // window lets its shortcut work without a menu.
    const auto command = [this](QAction *&action, const char *objectName, const QString &text) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(objectName));
        addAction(action);
    };
    command(acAdd, "acAdd", QStringLiteral("Новая карта ДД"));
    command(acEdit, "acEdit", QStringLiteral("Редактировать"));
    command(acDel, "acDel", QStringLiteral("Удалить карту ДД"));
    command(acList, "acList", QStringLiteral("Список осмотров"));
    command(acPrint, "acPrint", QStringLiteral("Печать"));
    connect(acAdd, &QAction::triggered, this, [this] { acAddExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acDel, &QAction::triggered, this, [this] { acDelExecute(); });
    connect(acList, &QAction::triggered, this, [this] { acListExecute(); });
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
}

QToolButton *TfmDDExam::CommandButton(QAction *action)
{
    auto *button = new QToolButton(this);
    // The first two letters of the action's name are replaced, so acAdd gives a button named
    // tbAdd.
    button->setObjectName(QStringLiteral("tb") + action->objectName().mid(2));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

void TfmDDExam::MakeSaveButtons()
{
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    platform::ui::kit::markWindowCancel(bCancel);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // Otherwise the dialog could press one of these buttons when Enter is hit in an editor, saving
    // or dropping the card by accident.
    bSave->setAutoDefault(false);
    bCancel->setAutoDefault(false);
    connect(bSave, &QPushButton::clicked, this, [this] { acSaveExecute(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
}

void TfmDDExam::MakeList(QBoxLayout *layout, const QString &gridName, int dateWidth)
{
    pnlList = new QWidget(this);
    pnlList->setObjectName(QStringLiteral("pnlList"));
    auto *listLayout = new QVBoxLayout(pnlList);
    dbgList = new platform::ui::DataGrid(pnlList);
    dbgList->setObjectName(gridName);
    dbgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    listLayout->addWidget(dbgList);
    pnlList->setMaximumHeight(160);
    // The list stays out of sight until acListExecute shows it, and it hides again when the focus
    // leaves it.
    pnlList->hide();
    layout->addWidget(pnlList);
    // The grid shows the same dataset that the editors are bound to, so choosing a row changes the
    // card on the whole form, not just in the list.
    dbgList->setDataSet(&m_routines.Card());
    dbgList->gridModel()->setColumns({{QStringLiteral("DAT_E_DD"), QStringLiteral("Дата"), dateWidth},
                                      {QStringLiteral("DD_TYPE"), QStringLiteral("Тип"), 40}});
    connect(dbgList, &QAbstractItemView::clicked, this, [this] { ListRowClicked(); });
    OnLeave(dbgList, [this] { pnlList->hide(); });
}

// Call once, from the derived constructor. The editors are made page by page and registered under
// their columns as they come, and what is looked up by column, such as the editors for
// EndDateFollows, exists only afterwards.
void TfmDDExam::Build(const QList<Exam> &exams, bool deep)
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    MakeCommands();
    acEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    acPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    acDel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    acAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    for (QAction *action : {acEdit, acPrint, acDel, acAdd, acList})
        bar->addWidget(CommandButton(action));
    bar->addStretch();
    layout->addLayout(bar);

    MakeList(layout, QStringLiteral("Grid"), 60);

    pcDD = new QTabWidget(this);
    pcDD->setObjectName(QStringLiteral("pcDD"));
    layout->addWidget(pcDD, 1);

    // "Исследования".
    tsExam = new QWidget;
    auto *exam = new QVBoxLayout(tsExam);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Дата начала дисп."), tsExam));
    head->addWidget(DateFor(tsExam, QStringLiteral("DAT_B_DD")));
    head->addWidget(new QLabel(QStringLiteral("Возраст:"), tsExam));
    laAge = new QLabel(tsExam);
    laAge->setObjectName(QStringLiteral("laAge"));
    head->addWidget(laAge);
    head->addWidget(new QLabel(QStringLiteral("Стадия"), tsExam));
    // The stored codes are 1, 2 and 3 for the items in this order. The value 3, completion at
    // stage 2, is what the checks compare with before they ask for a second-stage period.
    head->addWidget(ListFor(tsExam, QStringLiteral("DD_STAGE"),
                            {QStringLiteral("Завершение Д на этапе 1"), QStringLiteral("Направлен на этап 2"),
                             QStringLiteral("Завершение Д на этапе 2")},
                            {1, 2, 3}));
    head->addStretch();
    exam->addLayout(head);
    // Lays out the rows of one panel in the table's order and returns a grid that the caller must
    // place. Capturing the table by reference is fine because the lambda is used only within this
    // call.
    const auto rowsOf = [this, &exams](int panel, QWidget *parent) {
        auto *grid = new QGridLayout;
        int r = 0;
        // No group has this number, so the first row of a panel gets its heading even when its
        // group is 0.
        int group = -1;
        int column = 1;
        for (const QString &h : {QStringLiteral("Кто"), QStringLiteral("Дата"), QStringLiteral("Откл"),
                                 QStringLiteral("ЛПУ исп.")})
            grid->addWidget(new QLabel(h, parent), r, column++);
        ++r;
        for (const Exam &e : exams) {
            if (e.panel != panel)
                continue;
            // A heading takes a grid row of its own. Going back to an earlier group further down
            // the table would print its heading a second time.
            if (e.group != group) {
                group = e.group;
                grid->addWidget(new QLabel(group == 0 ? QStringLiteral("Осмотры")
                                           : group == 1 ? QStringLiteral("Этап 1")
                                                        : QStringLiteral("Этап 2"),
                                           parent),
                                r++, 0);
            }
            grid->addWidget(new QLabel(QString::fromUtf8(e.caption), parent), r, 0);
            // The grid columns are fixed, so a row without a doctor box leaves column 1 empty and
            // its date still stands under the date heading.
            if (e.who) {
                QLineEdit *who = NumberFor(parent, QString::fromLatin1(e.who), 20);
                WireWho(who);
                grid->addWidget(who, r, 1);
            }
            grid->addWidget(DateFor(parent, QString::fromLatin1(e.date)), r, 2);
            grid->addWidget(BoxFor(parent, QString::fromLatin1(e.flag), QString()), r, 3);
            if (e.lpu) {
                QLineEdit *lpu = NumberFor(parent, QString::fromLatin1(e.lpu), 20);
                WireLpu(lpu);
                grid->addWidget(lpu, r, 4);
            }
            ++r;
        }
        return grid;
    };
    // One row with a panel other than 0 switches the whole page to the women's and men's panels.
    // Only panels 1 and 2 are laid out then, so a table must not mix them with panel 0.
    bool panels = false;
    for (const Exam &e : exams)
        panels = panels || e.panel != 0;
    if (panels) {
        pnWoman = new QWidget(tsExam);
        pnWoman->setObjectName(QStringLiteral("pnWoman"));
        pnWoman->setLayout(rowsOf(1, pnWoman));
        pnMann = new QWidget(tsExam);
        pnMann->setObjectName(QStringLiteral("pnMann"));
        pnMann->setLayout(rowsOf(2, pnMann));
        exam->addWidget(pnWoman);
        exam->addWidget(pnMann);
    } else {
        exam->addLayout(rowsOf(0, tsExam));
    }
    auto *tail = new QGridLayout;
    int col = 0;
    if (deep) {
        QLineEdit *value = LineFor(tsExam, QStringLiteral("SATURAV"), 20);
        value->setObjectName(QStringLiteral("edVal"));
        tail->addWidget(new QLabel(QStringLiteral("Значение"), tsExam), 0, col++);
        tail->addWidget(value, 0, col++);
        // Not a number: said, and the text stays.
        OnLeave(value, [value] {
            // A comma is accepted as the decimal sign: "97,5" is read as 97.5 and passes, while
            // "97%" brings the message. Blank text passes without conversion.
            const QString t = value->text().trimmed();
            bool ok = true;
            if (!t.isEmpty())
                QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
            if (!ok)
                platform::ui::information(QStringLiteral("Должно быть число"));
        });
        tail->addWidget(new QLabel(QStringLiteral("Дата заявления на УДД"), tsExam), 0, col++);
        tail->addWidget(DateFor(tsExam, QStringLiteral("ZAP1")), 0, col++);
    }
    // The periods start a new grid row from the first column, whether or not the extra editors
    // above were made.
    col = 0;
    tail->addWidget(new QLabel(QStringLiteral("Расчетный период 1 этапа"), tsExam), 1, col++);
    tail->addWidget(LineFor(tsExam, QStringLiteral("PERIOD_R"), 20), 1, col++);
    tail->addWidget(new QLabel(QStringLiteral("Расчетный период 2 этапа"), tsExam), 1, col++);
    tail->addWidget(LineFor(tsExam, QStringLiteral("RPERIOD"), 20), 1, col++);
    exam->addLayout(tail);
    exam->addStretch();
    pcDD->addTab(tsExam, QStringLiteral("Исследования"));

    // "Результаты диспансеризации".
    tsResult = new QWidget;
    auto *res = new QGridLayout(tsResult);
    res->addWidget(new QLabel(QStringLiteral("Результат"), tsResult), 0, 0);
    QStringList results;
    QVariantList resultCodes;
    // The last item, two blanks without a code, stores no result.
    const std::pair<int, const char *> items[] = {
        {0, "0- Здоров, нет рекомендаций"},    {1, "1- Назначено необх.лечение"},
        {4, "4- Напр.сан.кур.лечение"},         {5, "5- Краткая консультация"},
        {6, "6- Углубленная консультация"},     {9, "9- Напр на реабилитацию в ПК"},
        {10, "10-Напр.на конс.в МО прикреп."},  {11, "11-Напр.на конс.в иную МО"},
        {12, "12-Напр. на обследование"},       {21, "21-Направлен в стационар"},
        {22, "22-Напр в дневной стационар"},    {23, "23-Напр на реабилитацию в КС"},
        {24, "24Напр на реабилитацию в ДС"},    {25, "25-Напр. в КС на ВМП"}};
    // Splits the pairs into two parallel lists. Adding a result to the table above is enough, as
    // the text and the code cannot drift apart.
    for (const auto &[code, text] : items) {
        results << QString::fromUtf8(text);
        resultCodes << code;
    }
    results << QStringLiteral("  ");
    // A null code keeps this item apart from code 0, which is a real result. CommonChecks refuses
    // a card whose REZ_DISP is null.
    resultCodes << QVariant();
    res->addWidget(ListFor(tsResult, QStringLiteral("REZ_DISP"), results, resultCodes), 0, 1, 1, 3);
    res->addWidget(new QLabel(QStringLiteral("Выявленные заболевания"), tsResult), 1, 0);
    // Two boxes are made here, so DiagnosisCount gives 2 and MKB3 is neither taken from the visit
    // nor written by the checks. DiagnosisFor has to come first in each pass because it creates
    // the label and the box fetched after it.
    for (int n = 1; n <= 2; ++n) {
        res->addWidget(DiagnosisFor(tsResult, n), 1 + n, 0);
        res->addWidget(DiagnosisName(n), 1 + n, 1);
        res->addWidget(DispensaryBox(n), 1 + n, 2);
    }
    res->addWidget(new QLabel(QStringLiteral("Группа здоровья"), tsResult), 4, 0);
    // The two variants of the third group are stored as 31 and 32, so a test for that group has to
    // name both.
    res->addWidget(ListFor(tsResult, QStringLiteral("GR_ZDR"),
                           {QStringLiteral("1-ая (Практически здоров)"), QStringLiteral("2-ая (Есть факторы риска)"),
                            QStringLiteral("3а - Имеет хр.заболевания"), QStringLiteral("3б - Не имеет хр.заболев.")},
                           {1, 2, 31, 32}),
                   4, 1);
    res->addWidget(new QLabel(QStringLiteral("Врач"), tsResult), 5, 0);
    QLineEdit *doctor = LineFor(tsResult, QStringLiteral("DOCTOR"), 20);
    // Only the object's name changes. The editor stays registered under the column DOCTOR, which
    // is what Control and ColumnOf work with.
    doctor->setObjectName(QStringLiteral("edDoctor"));
    res->addWidget(doctor, 5, 1);
    laDoctor = new QLabel(tsResult);
    laDoctor->setObjectName(QStringLiteral("laDoctor"));
    res->addWidget(laDoctor, 5, 2);
    WireCardDoctor(doctor, true);
    res->addWidget(new QLabel(QStringLiteral("Группа Д-учета"), tsResult), 6, 0);
    res->addWidget(ListFor(tsResult, QStringLiteral("GR_DN"),
                           {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                            QStringLiteral("5")},
                           {1, 2, 3, 4, 5}),
                   6, 1);
    res->addWidget(BoxFor(tsResult, QStringLiteral("MBR"), QStringLiteral("Моб.бригада")), 7, 0);
    res->setRowStretch(8, 1);
    pcDD->addTab(tsResult, QStringLiteral("Результаты диспансеризации"));

    // The bottom panel.
    auto *bottom = new QHBoxLayout;
    const auto labelled = [this, bottom](const QString &caption, QWidget *w) {
        bottom->addWidget(new QLabel(caption, this));
        bottom->addWidget(w);
    };
    labelled(QStringLiteral("Дата сохранения"), DateFor(this, QStringLiteral("DATE_INPUT")));
    labelled(QStringLiteral("Дата окончания дисп."), DateFor(this, QStringLiteral("DAT_E_DD")));
    QLineEdit *year = LineFor(this, QStringLiteral("YEAR_D"), 15);
    // Up to four digits, so a blank or unfinished year can be typed. YearLeft ignores blanks and
    // zero.
    year->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,4}\\s*")), year));
    labelled(QStringLiteral("Год"), year);
    OnLeave(year, [this] { YearLeft(); });
    labelled(QStringLiteral("СМО"), LineFor(this, QStringLiteral("SMO"), 15));
    labelled(QString(), LineFor(this, QStringLiteral("POLSER"), 20));
    QLineEdit *number = LineFor(this, QStringLiteral("POLNUM"), 40);
    labelled(QStringLiteral("Номер"), number);
    labelled(QStringLiteral("Вид"), LineFor(this, QStringLiteral("VPOLIS"), 30));
    labelled(QStringLiteral("Дата"), DateFor(this, QStringLiteral("DATE_POL")));
    WirePolicyNumber(number);
    bottom->addStretch();
    MakeSaveButtons();
    bottom->addWidget(bSave);
    bottom->addWidget(bCancel);
    layout->addLayout(bottom);

    resize(900, 650);
    Watch(&m_routines.Card());
}


// ---- Coded boxes --------------------------------------------------------------------

void TfmDDExam::WireWho(QLineEdit *edit)
{
    // The code is checked on leaving the box, not on Enter, so the user gets one message for one
    // wrong code. The hint looks the name up when asked, which covers codes that came with a card
    // and were never typed.
    auto *field = new platform::ui::kit::CodedField(edit);
    field->CheckOnEnter = false;
    field->Pick = [this, edit] { PickDoctor(edit, false); };
    field->Check = [this, edit] { return CheckWho(edit); };
    platform::ui::kit::onHint(edit, [this, edit] { return WhoHint(edit); });
}

void TfmDDExam::WireLpu(QLineEdit *edit)
{
    auto *field = new platform::ui::kit::CodedField(edit);
    field->CheckOnEnter = false;
    field->Pick = [this, edit] { PickHospital(edit); };
    field->Check = [this, edit] { return CheckLpu(edit); };
    platform::ui::kit::onHint(edit, [this, edit] { return LpuHint(edit); });
}

// An unchecked box still offers the directory, but a code typed into it is not compared with the
// directory on leaving.
void TfmDDExam::WireCardDoctor(QLineEdit *edit, bool checked)
{
    auto *field = new platform::ui::kit::CodedField(edit);
    field->CheckOnEnter = false;
    field->Pick = [this, edit] { PickDoctor(edit, true); };
    if (checked)
        field->Check = [this, edit] { return CheckCardDoctor(edit); };
    else
        field->CheckOnLeave = false;
}

void TfmDDExam::WirePolicyNumber(QWidget *number)
{
    // A double click refills the policy columns from the current visit, putting the card into
    // editing first if needed, since SetField writes into the current record. Without a card there
    // is nothing to fill.
    platform::ui::kit::onDoubleClick(number, [this] {
        ClientDataSet &card = m_routines.Card();
        if (!card.Active() || card.IsEmpty())
            return true;
        if (!Editing())
            card.Edit();
        // TakeInsurance writes IDV together with the policy, so the card's own value is remembered
        // here and put back afterwards.
        const QVariant idv = FieldValue(QStringLiteral("IDV"));
        TakeInsurance();
        // Only the insurance is copied: the card stays on its visit.
        SetField(QStringLiteral("IDV"), idv);
        return true;
    });
}

// Opens the directory on first use and moves its current row to the doctor found. Either output
// may be null, and neither is touched when the code is unknown or there is no directory.
bool TfmDDExam::LocateDoctor(int code, QString *display, QString *surname)
{
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    if (!doctors)
        return false;
    if (!doctors->Active())
        doctors->Open();
    if (!doctors->Locate(QStringLiteral("F_KOD"), code))
        return false;
    // The code is not passed on, so this has to follow a successful Locate, which has moved the
    // directory to the right row.
    if (display)
        ReferenceRoutines(m_dm).GetDoctorDisplayName(*display);
    if (surname)
        *surname = doctors->FieldByName(QStringLiteral("F_LAST_NAME")).AsString();
    return true;
}

// Works as LocateDoctor does, including the move of the directory's current row. The name stays
// untouched when nothing is found.
bool TfmDDExam::LocateHospital(int code, QString *name)
{
    ClientDataSet *hospitals = m_dm.dataSet(QStringLiteral("cdsHospital"));
    if (!hospitals)
        return false;
    if (!hospitals->Active())
        hospitals->Open();
    if (!hospitals->Locate(QStringLiteral("F_KOD"), code))
        return false;
    if (name)
        *name = hospitals->FieldByName(QStringLiteral("F_NAME")).AsString();
    return true;
}

bool TfmDDExam::LocateIcd(const QString &code, QString *name)
{
    ClientDataSet *indices = m_dm.dataSet(QStringLiteral("cdsIndices"));
    if (!indices)
        return false;
    if (!indices->Active())
        indices->Open();
    // Diagnoses are searched by KOD_ALT and compared as text, so callers have to pass the code
    // trimmed.
    if (!indices->Locate(QStringLiteral("KOD_ALT"), code))
        return false;
    if (name)
        *name = indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    return true;
}

// A blank box is accepted, since a doctor is optional in a row. Returning false tells the coded
// field that the value was rejected. Text that is not a number converts to 0 and is looked up as
// such.
bool TfmDDExam::CheckWho(QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return true;
    QString display;
    if (LocateDoctor(text.toInt(), &display)) {
        edit->setToolTip(display);
        return true;
    }
    // The tooltip is cleared before the message so that the name of the previous doctor does not
    // stay on a wrong code.
    edit->setToolTip(QString());
    platform::ui::error(QStringLiteral("Код доктора отсутствует в справочнике"), QStringLiteral("Ошибка"));
    return false;
}

bool TfmDDExam::CheckCardDoctor(QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        // A blank doctor is accepted, and the name beside the box goes with it.
        laDoctor->clear();
        return true;
    }
    QString surname;
    if (LocateDoctor(text.toInt(), nullptr, &surname)) {
        edit->setToolTip(surname);
        return true;
    }
    laDoctor->clear();
    platform::ui::error(QStringLiteral("Код доктора отсутствует в справочнике"), QStringLiteral("Ошибка"));
    return false;
}

bool TfmDDExam::CheckLpu(QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    QString name;
    // A blank code skips the lookup and leaves the name empty, so the same branch also clears the
    // old tooltip.
    if (text.isEmpty() || LocateHospital(text.toInt(), &name)) {
        edit->setToolTip(name);
        return true;
    }
    platform::ui::error(QStringLiteral("Такой код ЛПУ отсутствует в справочнике"), QStringLiteral("Ошибка"));
    return false;
}

// Unlike CheckWho it reports nothing: a blank or unknown code just gives an empty hint, as merely
// pointing at a box must not raise an error.
QString TfmDDExam::WhoHint(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    QString display;
    return !text.isEmpty() && LocateDoctor(text.toInt(), &display) ? display : QString();
}

QString TfmDDExam::LpuHint(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    QString name;
    return !text.isEmpty() && LocateHospital(text.toInt(), &name) ? name : QString();
}

QString TfmDDExam::ColumnOf(QWidget *edit) const
{
    // Searches both pages for the editor, comparing pointers. An editor that was never registered
    // gives an empty name, so a box wired to a picker has to be made through LineFor or NumberFor
    // first.
    for (const auto &controls : m_controls)
        for (auto it = controls.constBegin(); it != controls.constEnd(); ++it)
            if (it.value() == edit)
                return it.key();
    return {};
}

void TfmDDExam::PickDoctor(QLineEdit *edit, bool cardDoctor)
{
    // The picker writes into the card, so it opens only while the card is being edited and the box
    // is enabled.
    if (!Editing() || !edit->isEnabled())
        return;
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    if (doctors && !doctors->Active())
        doctors->Open();
    // Leaving the directory without a choice gives no value, and the field stays as it was.
    if (const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("DOCTOR"), this)) {
        SetField(ColumnOf(edit), picked->code.toInt());
        QString display;
        LocateDoctor(picked->code.toInt(), &display);
        // The card's own doctor is shown in the labels beside the box, while a row has no such
        // label and carries the name in its tooltip.
        if (cardDoctor) {
            for (QLabel *label : DoctorLabels())
                label->setText(display);
        } else {
            edit->setToolTip(display);
        }
    }
    // Brings the form up to date after the directory window, and the focus is set last so that it
    // ends up on the box the picker was opened from.
    FormActivate();
    edit->setFocus();
}

void TfmDDExam::PickHospital(QLineEdit *edit)
{
    if (!Editing() || !edit->isEnabled())
        return;
    // The card's LPU book, its usage counted in the cards' LPU column.
    if (const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("L_HIR_UR"), this)) {
        // The code goes to the field behind the box, and the name is taken from the chosen row, so
        // no second lookup is needed.
        SetField(ColumnOf(edit), picked->code.toInt());
        edit->setToolTip(picked->name);
    }
    FormActivate();
    edit->setFocus();
}

void TfmDDExam::PickDiagnosis(QLineEdit *edit, QLabel *name)
{
    if (!Editing() || !edit->isEnabled())
        return;
    if (const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
        edit->setText(picked->code);
        name->setText(picked->name);
    }
    FormActivate();
    edit->setFocus();
}

// ---- What the card reads ------------------------------------------------------------

QString TfmDDExam::EditorText(const QString &control) const
{
    // The visit editor is reached only through a registered link. When none is registered every
    // text reads as empty, which makes Purpose 0 and VisitDate invalid.
    const auto link = registry().Link(links::VisitEditorText);
    return link ? link(control, false) : QString();
}

int TfmDDExam::Purpose() const
{
    return EditorText(QStringLiteral("edDBVisitPurpose")).trimmed().toInt();
}

QDate TfmDDExam::VisitDate() const
{
    // Only this exact format is read, for example 05.03.2024. Anything else, blank included, gives
    // an invalid date, which callers have to test before storing.
    return QDate::fromString(EditorText(QStringLiteral("dteDBVisitDate")), QStringLiteral("dd.MM.yyyy"));
}

int TfmDDExam::BirthYear() const
{
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    // The 0 for a missing patient is not an age but a year, so an age worked out from it equals
    // the whole calendar year.
    return p.Active() ? p.FieldByName(QStringLiteral("BIRTHDAY")).AsDate().year() : 0;
}

bool TfmDDExam::IsMan() const
{
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    // False also when no patient is active, so a false answer alone does not prove that the
    // patient is a woman.
    return p.Active() && p.FieldByName(QStringLiteral("GENDER")).AsString() == QStringLiteral("Мужской");
}

// True for a new card as well as for one being changed. Most handlers and commands use it to
// decide whether the card may be written to.
bool TfmDDExam::Editing() const
{
    const ClientDataSet &c = m_routines.Card();
    return c.Active() && (c.State() == DataSetState::Edit || c.State() == DataSetState::Insert);
}

// Looks the column up by FieldByName, so the name must exist in the card's dataset. Callers first
// make sure that the card is being edited or appended.
void TfmDDExam::SetField(const QString &column, const QVariant &value)
{
    m_routines.Card().FieldByName(column).SetValue(value);
}

// Reading is lenient: a closed dataset or an unknown column gives an empty value instead of an
// error. That lets the shared code ask for columns such as DU3 that a particular card may lack.
QVariant TfmDDExam::FieldValue(const QString &column) const
{
    const ClientDataSet &c = m_routines.Card();
    if (!c.Active())
        return {};
    const platform::db::Field *f = c.FindField(column);
    return f ? f->Value() : QVariant();
}

// A null field becomes an invalid date, so isValid is the test for a filled date throughout the
// checks.
QDate TfmDDExam::FieldDate(const QString &column) const
{
    const QVariant v = FieldValue(column);
    return v.isNull() || !v.isValid() ? QDate() : v.toDate();
}

// ---- Activation -----------------------------------------------------------------------

void TfmDDExam::Showing()
{
    FormActivate();
}

// Covers the registered editors and the save button only. The commands are handled by
// UpdateActions and the cancel button stays available.
void TfmDDExam::SetEditorsEnabled(bool enabled)
{
    for (QWidget *w : std::as_const(m_editors))
        w->setEnabled(enabled);
    bSave->setEnabled(enabled);
}

void TfmDDExam::ShowAge(int year)
{
    // Counts calendar years and ignores the birthday: for the year 2024 a patient born in December
    // 1960 is shown as 64. Only the label changes here, not m_cardAge.
    laAge->setText(QString::number(year - BirthYear()));
}

// Counts the main page's boxes from the first up to the first one missing, so they have to be made
// in order without gaps.
int TfmDDExam::DiagnosisCount() const
{
    int n = 0;
    while (n < 3 && m_diag[0][n])
        ++n;
    return n;
}

// The names of MKB1 to MKB3 on every page; a code not found keeps its name
// unless `clearMissing`.
void TfmDDExam::ShowDiagnosisNames(bool clearMissing)
{
    ClientDataSet *indices = m_dm.dataSet(QStringLiteral("cdsIndices"));
    if (indices && !indices->Active())
        indices->Open();
    for (int n = 1; n <= 3; ++n) {
        const QString code = FieldValue(QStringLiteral("MKB%1").arg(n)).toString().trimmed();
        QString name;
        // An empty code counts as found, so its label is cleared whatever the caller asked for. A
        // code missing from the directory leaves the name empty, and with clearMissing that blank
        // replaces the old text.
        const bool found = code.isEmpty() || LocateIcd(code, &name);
        for (int side = 0; side < 2; ++side)
            if (m_diagName[side][n - 1] && (found || clearMissing))
                m_diagName[side][n - 1]->setText(code.isEmpty() ? QString() : name);
    }
}

// The labels stay as they are when the card has no doctor or the code is unknown. A caller that
// moves to another card has to clear them first, as ListRowClicked does.
void TfmDDExam::ShowDoctorName()
{
    const int code = FieldValue(QStringLiteral("DOCTOR")).toInt();
    QString display;
    if (code > 0 && LocateDoctor(code, &display))
        for (QLabel *label : DoctorLabels())
            label->setText(display);
}

void TfmDDExam::RefreshDiagnosisEditors()
{
    // Replaces whatever the boxes hold with the stored codes on both pages. A box that was not
    // made is skipped, so the loop can run over all three numbers.
    for (int n = 1; n <= 3; ++n) {
        const QString code = FieldValue(QStringLiteral("MKB%1").arg(n)).toString();
        for (int side = 0; side < 2; ++side)
            if (m_diag[side][n - 1])
                m_diag[side][n - 1]->setText(code);
    }
}

void TfmDDExam::ShowPages(bool agePurpose)
{
    // With any other visit purpose the pages stay as they are. This method hides editors but does
    // not show them again.
    if (!agePurpose)
        return;
    pcDD->setCurrentWidget(tsExam);
    const QStringList unmarked = UnmarkedControls();
    for (auto it = m_controls[0].cbegin(); it != m_controls[0].cend(); ++it)
        if (unmarked.contains(it.key()))
            it.value()->hide();
}

// Runs when the window is shown and again after each directory picker, so everything here must
// bear repeating in the middle of editing.
void TfmDDExam::FormActivate()
{
    Activating();
    // A card is read-only until "Редактировать" or "Новая карта ДД".
    if (!Editing())
        SetEditorsEnabled(false);
    m_workYear = dispcard::WorkYear(Today());
    // The age in the visit's calendar year. It is kept apart from the label, which YearLeft and
    // ListRowClicked may later show for another year.
    m_cardAge = VisitDate().year() - BirthYear();
    laAge->setText(QString::number(m_cardAge));
    // A patient under 18 brings a message only, and the card can still be made.
    const bool agePurpose = Purpose() == AgePurpose();
    if (agePurpose && m_cardAge < 18)
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("Пациенту меньше 18 лет!")});
    ShowPages(agePurpose);
    // The argument decides whether a code missing from the directory clears the name shown for it.
    ShowDiagnosisNames(!KeepsUnknownNames());
    ShowDoctorName();
    RefreshDiagnosisEditors();
    // Until this is set UpdateActions returns at once, so the commands are not judged before the
    // first activation has finished.
    m_activated = true;
    UpdateActions();
}

void TfmDDExam::UpdateActions()
{
    if (!m_activated || !acAdd)
        return;
    const ClientDataSet &c = m_routines.Card();
    const bool editing = Editing();
    // Requires a stored card that is not being changed: open, in browse state and not empty.
    // Editing, deleting, listing and printing all hang on it.
    const bool browsing = c.Active() && c.State() == DataSetState::Browse && !c.IsEmpty();
    // Making a card needs the right that editing it needs.
    acAdd->setEnabled(!editing && CurrentUser.VISITS_EDIT);
    acEdit->setEnabled(browsing);
    acDel->setEnabled(browsing);
    acList->setEnabled(browsing);
    // The print shows the stored card.
    acPrint->setEnabled(browsing);
    bSave->setEnabled(editing);
}

// ---- Making a card ----------------------------------------------------------------------

void TfmDDExam::TakeInsurance()
{
    ClientDataSet *v = m_dm.cdsVisit;
    // Without an open visit the card's columns keep their values, IDV among them.
    if (!v || !v->Active() || v->IsEmpty())
        return;
    // Each pair names the card's column and the visit's column behind it. The first pair ties the
    // card to the visit, so copying the policy alone needs IDV restored afterwards. The card must
    // already be in editing.
    const std::pair<const char *, const char *> columns[] = {{"IDV", "F_ID"},
                                                             {"SMO", "F_INSUR_COMPANY_KOD"},
                                                             {"POLSER", "F_POLUS_SERIA"},
                                                             {"POLNUM", "F_POLUS_NUMBER"},
                                                             {"VPOLIS", "F_CARE_GENDER"},
                                                             {"DATE_POL", "DATE_POL"}};
    for (const auto &[card, visit] : columns)
        SetField(QString::fromLatin1(card), v->FieldByName(QString::fromLatin1(visit)).Value());
}

// The visit's first diagnoses in their order, under `filter` when it leaves
// any; codes not replaced keep their values.
void TfmDDExam::TakeDiagnoses(const QString &filter, bool emptyFirst)
{
    ClientDataSet *d = m_dm.cdsDiseases;
    // With no diagnosis list to read, the stored codes stay, except that the first is blanked when
    // the caller asked for that.
    if (!d || !d->Active()) {
        if (emptyFirst)
            SetField(QStringLiteral("MKB1"), QString());
        return;
    }
    // The visit's diagnosis list is shared, so its filter and current row are remembered here and
    // put back at the end.
    const QString keep = d->Filter();
    const bool wasFiltered = d->Filtered();
    // The editor's diagnosis list stays on its row.
    const QVariant current = d->IsEmpty() ? QVariant() : d->FieldByName(QStringLiteral("F_ID")).Value();
    d->SetFilter(filter);
    d->SetFiltered(!filter.isEmpty());
    // If the filter leaves nothing, the whole list is used: with three diagnoses and none
    // matching, the card still gets the first ones.
    if (d->IsEmpty())
        d->SetFiltered(false);
    d->First();
    // The list is unfiltered by now if the filter had emptied it, so the first code is blanked
    // only when the visit has no diagnoses at all.
    if (emptyFirst && d->IsEmpty())
        SetField(QStringLiteral("MKB1"), QString());
    const int count = DiagnosisCount();
    // Stops at the last box of the form or at the end of the list, whichever comes first. With two
    // boxes and three diagnoses the third is left out.
    for (int n = 1; n <= count && !d->Eof(); ++n, d->Next()) {
        SetField(QStringLiteral("MKB%1").arg(n), d->FieldByName(QStringLiteral("F_MKB_KOD")).Value());
        // The flag is only ever raised here. On a new card the columns named by ZeroOnNewCard have
        // been set to 0 before.
        if (d->FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger() == 1)
            SetField(QStringLiteral("DU%1").arg(n), 1);
    }
    // The filter is switched off before its text is exchanged, so the old condition comes back in
    // one step with its old on or off state.
    d->SetFiltered(false);
    d->SetFilter(keep);
    d->SetFiltered(wasFiltered);
    // If the remembered row can no longer be found, or there was none, the list goes to its first
    // row.
    if (current.isNull() || !d->Locate(QStringLiteral("F_ID"), current))
        d->First();
    // The codes went straight into the fields, so the unbound boxes and the names beside them have
    // to be refreshed by hand.
    ShowDiagnosisNames(true);
    RefreshDiagnosisEditors();
}

// Called before a number is drawn or a record appended, so returning false stops the new card
// without leaving a trace.
bool TfmDDExam::StartNewCard(int purpose)
{
    if (purpose == 17 || purpose == 7 || purpose == 11) {
        pcDD->setTabVisible(pcDD->indexOf(tsExam), true);
        pcDD->setCurrentWidget(tsExam);
    }
    return true;
}

void TfmDDExam::acAddExecute()
{
    if (!CurrentUser.VISITS_EDIT || Editing())
        return;
    ClientDataSet &card = m_routines.Card();
    try {
        if (!StartNewCard(Purpose()))
            return;
        // The number is obtained before the append: if that throws, no record has been started and
        // there is nothing to cancel below.
        const int id = m_routines.NewId();
        card.Append();
        // FormActivate locked the editors while no card was being edited, so they are opened as
        // soon as the record exists.
        SetEditorsEnabled(true);
        SetField(QStringLiteral("ID"), id);
        SetField(QStringLiteral("IDP"), QVariant(currentPatient().Key()));
        TakeInsurance();
        SetField(QStringLiteral("DATE_INPUT"), Today());
        SetField(QStringLiteral("USER_ID"), CurrentUser.ID);
        SetField(QStringLiteral("DD_TYPE"), NewCardType());
        // Zeroing comes ahead of every step that may raise a flag. Moved further down it would
        // wipe the MBR set for the place of service and the DU flags set by TakeDiagnoses.
        for (const QString &column : ZeroOnNewCard())
            SetField(column, 0);
        if (EditorText(QStringLiteral("edDBPlaceService")).trimmed() == QLatin1String("9"))
            SetField(QStringLiteral("MBR"), 1);
        m_workYear = dispcard::WorkYear(Today());
        SetField(QStringLiteral("YEAR_D"), m_workYear);
        const QString doctor = EditorText(QStringLiteral("edKodDoctor")).trimmed();
        // A blank doctor is stored as null. Converting it would give 0, which is not the same as
        // no doctor.
        SetField(QStringLiteral("DOCTOR"), doctor.isEmpty() ? QVariant() : QVariant(doctor.toInt()));
        DoctorLabel()->setText(EditorText(QStringLiteral("laDoctorFamily")));
        const QDate visit = VisitDate();
        // The end date has to be set before NewCardDates, so that a derived card can rely on it or
        // change it.
        SetField(QStringLiteral("DAT_E_DD"), visit.isValid() ? QVariant(visit) : QVariant());
        NewCardDates(visit);
        // Reads the end date back from the field instead of using the visit's date, because
        // NewCardDates may have changed it.
        SetField(QStringLiteral("PERIOD_R"),
                 dispcard::SettlementPeriod(FieldDate(QStringLiteral("DAT_E_DD")), QString::number(m_workYear)));
        TakeDiagnoses(DiagnosisFilter(false));
        SetField(QStringLiteral("DD_STAGE"), 1);
        // The last hook, called when every common column is filled, so a derived card may override
        // any of them here.
        NewCardMade();
    } catch (const std::exception &e) {
        // Only a record already appended is dropped. If the failure came earlier, the dataset
        // still stands on its old card and must not be touched.
        if (card.State() == DataSetState::Insert)
            card.Cancel();
        platform::ui::kit::showError(QStringLiteral("Ошибка при создании карты ДД"), e);
    }
    UpdateActions();
}

// ---- Editing, list, delete, print ------------------------------------------------------

void TfmDDExam::acEditExecute()
{
    ClientDataSet &card = m_routines.Card();
    if (!CurrentUser.VISITS_EDIT || !card.Active() || card.IsEmpty() || Editing())
        return;
    // The dataset goes into editing before the editors open, and EditStarted runs last, when both
    // are ready.
    card.Edit();
    SetEditorsEnabled(true);
    EditStarted();
    UpdateActions();
}

void TfmDDExam::acListExecute()
{
    ClientDataSet &card = m_routines.Card();
    if (!card.Active() || card.IsEmpty()) {
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("У пациента нет осмотров!")});
        return;
    }
    // The command works as a switch: a second call hides the list. The focus moves into the grid
    // because the list hides itself on losing it.
    pnlList->setVisible(!pnlList->isVisible());
    if (pnlList->isVisible())
        dbgList->setFocus();
}

void TfmDDExam::ListPages()
{
    pcDD->setTabVisible(pcDD->indexOf(tsExam), true);
}

// The click has already made another card current, so what is not bound has to follow by hand. The
// age comes from the card's own YEAR_D, not from the visit, since the card may be from an earlier
// year.
void TfmDDExam::ListRowClicked()
{
    ListPages();
    ShowAge(FieldValue(QStringLiteral("YEAR_D")).toInt());
    ShowDiagnosisNames(true);
    // Cleared first because ShowDoctorName leaves the labels alone when the card has no known
    // doctor, and the previous card's doctor would stay.
    for (QLabel *label : DoctorLabels())
        label->clear();
    ShowDoctorName();
    RefreshDiagnosisEditors();
}

void TfmDDExam::acDelExecute()
{
    if (!CurrentUser.VISITS_EDIT) {
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("Недостаточно прав")});
        return;
    }
    ClientDataSet &card = m_routines.Card();
    // A card being edited has to be saved or cancelled before it can be deleted.
    if (!card.Active() || card.IsEmpty() || Editing())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить карту ДД?"),
                               QStringLiteral("Подтверждение"))
        != platform::ui::MessageButton::Yes)
        return;
    // A failed deletion shows its error and keeps the window open. Only a successful one closes
    // the window as accepted.
    if (const platform::db::ApplyResult deleted = m_routines.Delete(); !deleted) {
        platform::ui::error(deleted.error);
        return;
    }
    CloseWith(QDialog::Accepted);
}

void TfmDDExam::acPrintExecute()
{
    const ClientDataSet &card = m_routines.Card();
    if (!card.Active() || card.IsEmpty() || Editing())
        return;
    // The source points at the live datasets instead of copying them, so they must stay open and
    // on this card while it is printed.
    ddprint::CardPrintSource source;
    source.card = &card;
    source.patient = currentPatient().RowOf(m_dm);
    source.ownLpu = m_dm.cdsOurHospitals;
    source.doctorLabel = DoctorLabel()->text();
    source.today = Today();
    // The derived card gives its kind as an int, which is turned back into the enumeration here,
    // so its value has to be one of the print kinds.
    ddprint::PrintCard(this, ddprint::CardPrintKind(PrintKind()), source);
}

// ---- Leaving a box -------------------------------------------------------------------------

void TfmDDExam::YearLeft()
{
    // A blank year reads as 0 and is ignored, as is a year already in use. With work year 2024 and
    // a birth year of 1960, typing 2023 shows the age 63.
    const int year = ControlAs<QLineEdit>(QStringLiteral("YEAR_D"))->text().trimmed().toInt();
    if (year > 0 && year != m_workYear) {
        m_workYear = year;
        ShowAge(year);
    }
}

// Moves the end date only forwards. With the end on 10.03, a date of 15.03 moves it to 15.03,
// while 05.03 changes nothing. An empty end date is not filled in.
void TfmDDExam::MoveEndDateFrom(const QString &column)
{
    if (!Editing())
        return;
    const QDate d = FieldDate(column);
    if (d.isValid() && FieldDate(QStringLiteral("DAT_E_DD")).isValid() && d > FieldDate(QStringLiteral("DAT_E_DD")))
        SetField(QStringLiteral("DAT_E_DD"), d);
}

void TfmDDExam::EndDateFollows(const QStringList &columns)
{
    // The editors must already be registered, so this belongs after Build. Each handler keeps its
    // own copy of the column name, as the list is gone by the time it runs.
    for (const QString &column : columns)
        connect(ControlAs<NullableDateEdit>(column), &NullableDateEdit::editingFinished, this,
                [this, column] { MoveEndDateFrom(column); });
}

// ---- Saving ------------------------------------------------------------------------------

void TfmDDExam::FocusLater(QWidget *target)
{
    // The target may be destroyed before the timer fires, and the guarded pointer then reads as
    // null. A hidden editor is skipped as well.
    QPointer<QWidget> t(target);
    QTimer::singleShot(0, this, [t] {
        if (t && t->isVisible())
            t->setFocus(Qt::OtherFocusReason);
    });
}

// Shows why a save is refused and leads the user to the place, but gives no verdict itself: the
// caller returns false. Both the editor and the page may be left out, and then only the message
// appears.
void TfmDDExam::Refuse(const QString &text, QWidget *focus, QWidget *page)
{
    // The page has to be turned before the focus is set, since an editor on a hidden tab cannot
    // take it.
    if (page)
        pcDD->setCurrentWidget(page);
    platform::ui::messages().show(platform::ui::Message{platform::ui::kit::applicationTitle(), text});
    if (focus) {
        // Repeated from the event loop, because closing the message window or leaving the previous
        // editor may still move the focus after this line.
        focus->setFocus(Qt::OtherFocusReason);
        FocusLater(focus);
    }
}

bool TfmDDExam::CommonChecks(bool withDates)
{
    const auto c = [this](const char *column) { return Control(QString::fromLatin1(column)); };
    // A card that has already checked both dates passes false, which leaves the date checks out.
    if (withDates) {
        if (!FieldDate(QStringLiteral("DAT_B_DD")).isValid())
            return Refuse(QStringLiteral("Не задана дата начала диспансеризации!"), c("DAT_B_DD"), tsExam), false;
        if (!FieldDate(QStringLiteral("DAT_E_DD")).isValid())
            return Refuse(QStringLiteral("Не задана дата окончания диспансеризации!"), c("DAT_E_DD")), false;
    }
    if (FieldValue(QStringLiteral("DD_STAGE")).isNull())
        return Refuse(QStringLiteral("Не задана стадия диспансеризации!"), c("DD_STAGE"), tsExam), false;
    if (FieldValue(QStringLiteral("REZ_DISP")).isNull())
        return Refuse(QStringLiteral("Не проставлен результат диспансеризации!"), c("REZ_DISP"), tsResult), false;
    // A null group converts to 0 and is refused together with it. The valid codes, 1, 2, 31 and
    // 32, are all above 0.
    if (FieldValue(QStringLiteral("GR_ZDR")).toInt() <= 0)
        return Refuse(QStringLiteral("Не задана группа здоровья!"), c("GR_ZDR"), tsResult), false;
    // The box is read instead of the field, because what was typed reaches MKB1 only in the loop
    // below.
    if (emptyMaskCode(m_diag[0][0]->text()).isEmpty())
        return Refuse(QStringLiteral("Не задан код МКБ!"), m_diag[0][0], tsResult), false;
    // Writes every box of the form in its stored form, blank ones included, so clearing the second
    // diagnosis also clears its column. A later refusal does not undo this, but the card stays in
    // editing and the loop runs again at the next save.
    for (int n = 1; n <= DiagnosisCount(); ++n) {
        const QString code = dispcard::StoredCode(m_diag[0][n - 1]->text());
        SetField(QStringLiteral("MKB%1").arg(n), code);
    }
    if (FieldValue(QStringLiteral("PERIOD_R")).toString().trimmed().isEmpty())
        return Refuse(QStringLiteral("Не задан расчетный период 1 этапа!"), c("PERIOD_R"), tsExam), false;
    // The observation group is demanded only when one of the first two diagnoses is registered. A
    // null flag or group counts as 0.
    if ((FieldValue(QStringLiteral("DU1")).toInt() == 1 || FieldValue(QStringLiteral("DU2")).toInt() == 1)
        && FieldValue(QStringLiteral("GR_DN")).toInt() <= 0)
        return Refuse(QStringLiteral("Не задана группа диспансерного наблюдения!"), c("GR_DN"), tsResult), false;
    // A notice, not a refusal: the result is still true and the save goes on, so a card for
    // another year can be stored after the message.
    if (FieldValue(QStringLiteral("YEAR_D")).toInt() != Today().year())
        Refuse(QStringLiteral("Текущий год = ") + QString::number(Today().year()), c("YEAR_D"));
    return true;
}

void TfmDDExam::SavingValues()
{
    // Worked out anew from MBR at each save, so anything else put into OTDEL is replaced. A null
    // MBR gives 99, like 0.
    SetField(QStringLiteral("OTDEL"), FieldValue(QStringLiteral("MBR")).toInt() == 1 ? 98 : 99);
}

// The result tells the caller whether the window may close. A card that is not being edited needs
// no saving and gives true.
bool TfmDDExam::Save()
{
    if (!Editing())
        return true;
    // The checks come first because they also write the diagnosis codes into the fields. After a
    // refusal the card stays in editing with what was typed.
    if (!SaveChecks())
        return false;
    SavingValues();
    SetField(QStringLiteral("USER_ID"), CurrentUser.ID);
    // Re-attach to the current visit.
    ClientDataSet *v = m_dm.cdsVisit;
    // Zero means that there is no current visit, and the question below is then skipped and the
    // card keeps its IDV. A card whose IDV is null reads as 0, so with a visit open the question
    // is asked for it too.
    const int visit = v && v->Active() && !v->IsEmpty() ? v->FieldByName(QStringLiteral("F_ID")).AsInteger() : 0;
    if (visit != 0 && FieldValue(QStringLiteral("IDV")).toInt() != visit
        && platform::ui::askYesNo(QStringLiteral("Карта создана из другого посещения!\n"
                                                 "Прикрепить к текущему посещению с переносом данных?"),
                                  QStringLiteral("Подтверждение"))
               == platform::ui::MessageButton::Yes) {
        // Also sets IDV to the current visit, so the next save does not ask again.
        TakeInsurance();
        SetField(QStringLiteral("DATE_INPUT"), Today());
        SetField(QStringLiteral("USER_ID"), CurrentUser.ID);
        SetField(QStringLiteral("DD_TYPE"), NewCardType());
        for (QLabel *label : DoctorLabels())
            label->clear();
        // A year already on the card survives the move to another visit. Only an empty one is
        // filled.
        if (FieldValue(QStringLiteral("YEAR_D")).isNull())
            SetField(QStringLiteral("YEAR_D"), m_workYear);
        const QString doctor = EditorText(QStringLiteral("edKodDoctor")).trimmed();
        SetField(QStringLiteral("DOCTOR"), doctor.isEmpty() ? QVariant() : QVariant(doctor.toInt()));
        const QDate visitDate = VisitDate();
        // Must come before ReattachDates: TfmDD18 copies this new end date into the therapist's
        // date.
        SetField(QStringLiteral("DAT_E_DD"), visitDate.isValid() ? QVariant(visitDate) : QVariant());
        ReattachDates(FieldValue(QStringLiteral("DD_STAGE")).toInt());
        // Runs after the checks have written the typed codes, so the visit's diagnoses replace
        // them. If the visit has none, the codes stay, apart from the first when the derived card
        // wants it emptied.
        TakeDiagnoses(DiagnosisFilter(true), ReattachEmptiesFirstDiagnosis());
    }
    const platform::db::ApplyResult saved = m_routines.Save();
    // The message and the return value are decided separately: whatever error is shown, only the
    // written flag tells the caller that the card was stored.
    if (!saved)
        platform::ui::error(saved.error);
    return saved.written;
}

// The flag is raised before the dialog ends, so that CloseQuery lets it go without asking about
// saving a second time.
void TfmDDExam::CloseWith(int result)
{
    m_closing = true;
    done(result);
}

void TfmDDExam::acSaveExecute()
{
    // The test for editing is needed because Save gives true when there is nothing to save, and
    // the window would then close.
    if (!Editing() || !Save())
        return;
    CloseWith(QDialog::Accepted);
}

void TfmDDExam::bCancelClick()
{
    // The unsaved record is dropped without a question, since pressing the button is the answer.
    if (Editing())
        m_routines.Card().Cancel();
    CloseWith(QDialog::Rejected);
}

bool TfmDDExam::CloseQuery()
{
    // Passes at once when the closing was already decided by a button or a deletion, or when no
    // card is being edited.
    if (m_closing || !Editing())
        return true;
    if (platform::ui::askYesNo(QStringLiteral("Сохранить карту ДД?"), QStringLiteral("Подтверждение"))
        == platform::ui::MessageButton::Yes)
        // A refused check or a failed write keeps the window open with
        // what was typed.
        return Save();
    // Any answer other than yes discards the changes and lets the window close. There is no answer
    // here that returns to the card.
    m_routines.Card().Cancel();
    return true;
}

void TfmDDExam::Closed()
{
    // Reset so that a window shown again asks about unsaved changes as it did the first time.
    m_closing = false;
}
