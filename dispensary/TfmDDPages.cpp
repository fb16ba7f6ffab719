// The dispanserisation card's pages: stage 1 and 2 with their examination
// rows, the results, the children's card, the command bar and the card list.
#include "dispensary/TfmDD.h"

#include "dispensary/BoundControls.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/IcdField.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using dispcard::ExamRow;
using dispcard::Page;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;

namespace {

QString name(const char *text) { return QString::fromLatin1(text); }
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

QLabel *caption(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

// A page whose rows scroll.
QWidget *scrolled(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace

NullableDateEdit *TfmDD::dateFor(QWidget *parent, const QString &column, bool children)
{
    const QString prefix = children ? QStringLiteral("dteC") : QStringLiteral("dte");
    NullableDateEdit *date = platform::ui::kit::dateBox(parent, (prefix + column).toLatin1().constData());
    FieldBinding::bind(date, &m_routines.Card(), column)->setWriteAtOnce(true);
    (children ? m_child : m_adult).insert(column, date);
    m_editors << date;
    return date;
}

QLineEdit *TfmDD::lineFor(QWidget *parent, const QString &column, bool children, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName((children ? QStringLiteral("edC") : QStringLiteral("ed")) + column);
    edit->setMaximumWidth(width * 3);
    FieldBinding::bind(edit, &m_routines.Card(), column)->setWriteAtOnce(true);
    (children ? m_child : m_adult).insert(column, edit);
    m_editors << edit;
    return edit;
}

// Whole numbers only (codes, years, heights): no conversion can fail.
QLineEdit *TfmDD::numberFor(QWidget *parent, const QString &column, bool children, int width)
{
    QLineEdit *edit = lineFor(parent, column, children, width);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,9}\\s*")), edit));
    return edit;
}

QCheckBox *TfmDD::boxFor(QWidget *parent, const QString &column, const QString &caption, bool children)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName((children ? QStringLiteral("cbC") : QStringLiteral("cb")) + column);
    FieldBinding::bind(box, &m_routines.Card(), column, 1, 0)->setWriteAtOnce(true);
    (children ? m_child : m_adult).insert(column, box);
    m_editors << box;
    return box;
}

QComboBox *TfmDD::listFor(QWidget *parent, const QString &column, const QStringList &items, const QList<int> &codes,
                          bool children)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName((children ? QStringLiteral("cmbC") : QStringLiteral("cmb")) + column);
    combo->addItems(items);
    QVariantList values;
    for (int c : codes)
        values << c;
    dispensary::BoundChoice::list(combo, &m_routines.Card(), column, values);
    (children ? m_child : m_adult).insert(column, combo);
    m_editors << combo;
    return combo;
}

QLineEdit *TfmDD::diagnosisFor(QWidget *parent, int n, bool children)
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
    // The classifier is offered on the children's page.
    if (children)
        field->Pick = [this, edit, label] { PickDiagnosis(edit, label); };
    m_editors << edit;
    return edit;
}

void TfmDD::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const auto command = [this, bar](QAction *&action, const char *objectName, const char *hint) {
        action = new QAction(text(hint), this);
        action->setObjectName(name(objectName));
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("tb") + name(objectName).mid(2));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
    };
    command(acAdd, "acAdd", "Новая карта ДД");
    command(acEdit, "acEdit", "Редактировать");
    command(acDel, "acDel", "Удалить карту ДД");
    command(acList, "acList", "Список осмотров");
    command(acPrint, "acPrint", "Печать");
    connect(acAdd, &QAction::triggered, this, [this] { acAddExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acDel, &QAction::triggered, this, [this] { acDelExecute(); });
    connect(acList, &QAction::triggered, this, [this] { acListExecute(); });
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
    bar->addSpacing(20);
    bar->addWidget(caption(this, QStringLiteral("Возраст:")));
    laAge = caption(this, QString());
    laAge->setObjectName(QStringLiteral("laAge"));
    bar->addWidget(laAge);
    bar->addStretch();
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bSave->setAutoDefault(false);
    bCancel->setAutoDefault(false);
    connect(bSave, &QPushButton::clicked, this, [this] { acSaveExecute(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    bar->addWidget(bSave);
    bar->addWidget(bCancel);
    layout->addLayout(bar);

    pnlList = new QWidget(this);
    pnlList->setObjectName(QStringLiteral("pnlList"));
    auto *listLayout = new QVBoxLayout(pnlList);
    dbgList = new platform::ui::DataGrid(pnlList);
    dbgList->setObjectName(QStringLiteral("dbgList"));
    dbgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listLayout->addWidget(dbgList);
    pnlList->setMaximumHeight(160);
    pnlList->hide();
    layout->addWidget(pnlList);

    pcDD = new QTabWidget(this);
    pcDD->setObjectName(QStringLiteral("pcDD"));
    tsEtap1 = BuildStagePage(Page::Stage1);
    tsEtap2 = BuildStagePage(Page::Stage2);
    tsResult = BuildResultsPage();
    tsChild = BuildChildPage();
    layout->addWidget(pcDD, 1);
    resize(900, 700);
}

QWidget *TfmDD::BuildStagePage(Page page)
{
    const bool first = page == Page::Stage1;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *head = new QGridLayout;
    int col = 0;
    const auto add = [&head, &col, content](const QString &label, QWidget *w, int row) {
        head->addWidget(caption(content, label), row, col);
        head->addWidget(w, row, col + 1);
        col += 2;
    };
    if (first) {
        add(QStringLiteral("Дата начала дисп."), dateFor(content, QStringLiteral("DAT_B_DD"), false), 0);
        add(QStringLiteral("Дата окончания дисп."), dateFor(content, QStringLiteral("DAT_E_DD"), false), 0);
        add(QStringLiteral("Тип осмотра"), numberFor(content, QStringLiteral("DD_TYPE"), false, 10), 0);
        add(QStringLiteral("Год"), numberFor(content, QStringLiteral("YEAR_D"), false, 20), 0);
        col = 0;
        add(QStringLiteral("Расчетный период"), lineFor(content, QStringLiteral("PERIOD_R"), false, 20), 1);
        add(QStringLiteral("Дата сохранения"), dateFor(content, QStringLiteral("DATE_INPUT"), false), 1);
        add(QStringLiteral("Отделение"), numberFor(content, QStringLiteral("OTDEL"), false, 20), 1);
        head->addWidget(boxFor(content, QStringLiteral("MBR"), QStringLiteral("Моб.бригада"), false), 1, col++);
        head->addWidget(boxFor(content, QStringLiteral("PRIVIT"), QStringLiteral("Осмотр первый"), false), 1, col++);
        col = 0;
        add(QStringLiteral("Рост"), numberFor(content, QStringLiteral("HEIGHT"), false, 15), 2);
        QLineEdit *weight = lineFor(content, QStringLiteral("WEIGHT"), false, 20);
        weight->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\s*\\d{0,4}([.,]\\d{0,2})?\\s*")), weight));
        add(QStringLiteral("Вес"), weight, 2);
        QLineEdit *index = lineFor(content, QStringLiteral("WEIGHT_IND"), false, 20);
        index->setReadOnly(true);
        add(QStringLiteral("Индекс массы тела"), index, 2);
        add(QStringLiteral("Окружность талии"), numberFor(content, QStringLiteral("TALIA"), false, 15), 2);
        col = 0;
        add(QStringLiteral("АДс"), numberFor(content, QStringLiteral("SAD"), false, 15), 3);
        add(QStringLiteral("АДд"), numberFor(content, QStringLiteral("DAD"), false, 15), 3);
        for (const char *column : {"OBHOL", "VGLUK"}) {
            QLineEdit *value = lineFor(content, name(column), false, 20);
            value->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\s*\\d{0,6}([.,]\\d{0,2})?\\s*")), value));
            add(name(column) == QLatin1String("OBHOL") ? QStringLiteral("Общ.холестерин") : QStringLiteral("Глюкоза"),
                value, 3);
        }
        col = 0;
        add(QStringLiteral("СМО"), numberFor(content, QStringLiteral("SMO"), false, 20), 4);
        add(QStringLiteral("Серия"), lineFor(content, QStringLiteral("POLSER"), false, 30), 4);
        add(QStringLiteral("Номер полиса"), lineFor(content, QStringLiteral("POLNUM"), false, 50), 4);
        add(QStringLiteral("Вид"), lineFor(content, QStringLiteral("VPOLIS"), false, 30), 4);
        add(QStringLiteral("Дата полиса"), dateFor(content, QStringLiteral("DATE_POL"), false), 4);
    } else {
        add(QStringLiteral("Расчетный период"), lineFor(content, QStringLiteral("RPERIOD"), false, 20), 0);
    }
    layout->addLayout(head);

    auto *grid = new QGridLayout;
    grid->addWidget(caption(content, QStringLiteral("Дата")), 0, 1);
    grid->addWidget(caption(content, QStringLiteral("Кто")), 0, 2);
    grid->addWidget(caption(content, QStringLiteral("ЛПУ исп.")), 0, 3);
    grid->addWidget(caption(content, QStringLiteral("Откл")), 0, 4);
    int r = 1;
    for (const ExamRow &exam : dispcard::AdultRows()) {
        if (exam.page != page)
            continue;
        Row row;
        row.exam = &exam;
        row.caption = caption(content, text(exam.caption));
        grid->addWidget(row.caption, r, 0);
        const QString date = name(exam.date);
        // The stage-1 therapist's date and the second gynaecological row
        // share their row's editors with other columns.
        row.date = dateFor(content, date, false);
        row.date->setToolTip(name(exam.ages));
        grid->addWidget(row.date, r, 1);
        if (*exam.who) {
            row.who = numberFor(content, name(exam.who), false, 15);
            grid->addWidget(row.who, r, 2);
        }
        if (*exam.lpu) {
            row.lpu = numberFor(content, name(exam.lpu), false, 15);
            grid->addWidget(row.lpu, r, 3);
        }
        if (*exam.flag) {
            // YAKUSHER and YEZO stand in two rows each: one box per row.
            const QString flag = name(exam.flag);
            if (m_adult.contains(flag)) {
                auto *box = new QCheckBox(content);
                box->setObjectName(QStringLiteral("cb") + flag + QStringLiteral("_2"));
                FieldBinding::bind(box, &m_routines.Card(), flag, 1, 0)->setWriteAtOnce(true);
                m_editors << box;
                row.flag = box;
            } else {
                row.flag = boxFor(content, flag, QString(), false);
            }
            grid->addWidget(row.flag, r, 4);
        }
        m_adultRows << row;
        ++r;
    }
    layout->addLayout(grid);
    layout->addStretch();
    QWidget *pageWidget = scrolled(content);
    pageWidget->setObjectName(first ? QStringLiteral("tsEtap1") : QStringLiteral("tsEtap2"));
    pcDD->addTab(pageWidget, first ? QStringLiteral("Этап 1") : QStringLiteral("Этап 2"));
    return pageWidget;
}

QWidget *TfmDD::BuildResultsPage()
{
    auto *content = new QWidget;
    auto *layout = new QGridLayout(content);
    int r = 0;
    const auto row = [&](const QString &label, QWidget *w) {
        layout->addWidget(caption(content, label), r, 0);
        layout->addWidget(w, r, 1, 1, 3);
        ++r;
    };
    const QStringList heredity = {QStringLiteral("Нет"), QStringLiteral("Отягощена по матери"),
                                  QStringLiteral("Отягощена по отцу"), QStringLiteral("Не отягощена"),
                                  QStringLiteral("Не известно")};
    row(QStringLiteral("Стадия"),
        listFor(content, QStringLiteral("DD_STAGE"),
                {QStringLiteral("Завершение Д на этапе 1"), QStringLiteral("Направлен на этап 2"),
                 QStringLiteral("Завершение Д на этапе 2")},
                {1, 2, 3}, false));
    row(QStringLiteral("Причины неполноты"),
        listFor(content, QStringLiteral("PRICH_NEP"),
                {QStringLiteral("Обследование полное"), QStringLiteral("Отказ пациента"),
                 QStringLiteral("Предыдущие результаты"), QStringLiteral("Отказ и предыдущ."),
                 QStringLiteral("По другой причине")},
                {0, 1, 2, 3, 4}, false));
    row(QStringLiteral("Процент выполнения"), numberFor(content, QStringLiteral("PROCENT1"), false, 15));
    row(QStringLiteral("Процент \"старых\""), numberFor(content, QStringLiteral("SHKOLA"), false, 15));
    row(QStringLiteral("Наследственность ССЗ"),
        listFor(content, QStringLiteral("PARENTS_IM"), heredity, {0, 1, 2, 3, 4}, false));
    row(QStringLiteral("Наследственность ЗНО"),
        listFor(content, QStringLiteral("PARENTS_MI"), heredity, {0, 1, 2, 3, 4}, false));
    auto *boxes = new QGroupBox(QStringLiteral("Факторы риска и показания"), content);
    auto *boxLayout = new QGridLayout(boxes);
    const std::pair<const char *, const char *> flags[] = {
        {"STENOKARD", "Стенокардия"},
        {"TUBERKUL", "Туберкулез"},
        {"DUPLEX", "Дуплексное скан. БЦА"},
        {"EZOFAG", "ЭФГДС"},
        {"KONS2", "консультации врачей на 2 этапе"},
        {"KONSOUT", "консультации врачей вне ДД"},
        {"KURENIE", "Курение (Z72.0)"},
        {"ALK", "Потребл.алк. (Z72.1)"},
        {"ZALK", "Повыш.давл.крови (R03.0)"},
        {"FIZAKT", "Низкая физ.актив.(Z72.3)"},
        {"PITANIE", "Нерац.питание (Z72.4)"},
        {"RISKN", "Потребление наркотиков (Z72.2)"},
        {"STRESS", "Гипергликемия (R73.9)"},
        {"ANOMASS", "Аномальн.масса тела(R63.5)"},
        {"GIPOTENZ", "Гипотензивная терапия"},
        {"HOL_TERAP", "Гиполипидемическая терапия"},
        {"GL_TERAP", "Гипогликемическая терапия"}};
    int i = 0;
    for (const auto &[column, label] : flags) {
        boxLayout->addWidget(boxFor(boxes, name(column), text(label), false), i / 3, i % 3);
        ++i;
    }
    layout->addWidget(boxes, r++, 0, 1, 4);
    for (int n = 1; n <= 3; ++n) {
        layout->addWidget(caption(content, QStringLiteral("МКБ %1").arg(n)), r, 0);
        layout->addWidget(diagnosisFor(content, n, false), r, 1);
        layout->addWidget(m_diagName[0][n - 1], r, 2);
        m_du[0][n - 1] = boxFor(content, QStringLiteral("DU%1").arg(n), QStringLiteral("Взят на Д-учет"), false);
        layout->addWidget(m_du[0][n - 1], r, 3);
        ++r;
    }
    // The adult card shows two diagnoses.
    m_diag[0][2]->hide();
    m_diagName[0][2]->hide();
    m_du[0][2]->hide();
    row(QStringLiteral("Группа здоровья"),
        listFor(content, QStringLiteral("GR_ZDR"),
                {QStringLiteral("1-ая (Практически здоров)"), QStringLiteral("2-ая (Есть факторы риска)"),
                 QStringLiteral("3а - Имеет хр.заболвания"), QStringLiteral("3б - Не имеет хр.заболваний")},
                {1, 2, 31, 32}, false));
    row(QStringLiteral("Группа Д-учета"),
        listFor(content, QStringLiteral("GR_DN"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                   QStringLiteral("4"), QStringLiteral("5")},
                {1, 2, 3, 4, 5}, false));
    row(QStringLiteral("Результат"),
        listFor(content, QStringLiteral("REZ_DISP"),
                {QStringLiteral("0- Здоров, нет рекомендаций"), QStringLiteral("1- Назначено необх.лечение"),
                 QStringLiteral("4- Напр.сан.кур.лечение"), QStringLiteral("5- Краткая консультация"),
                 QStringLiteral("6- Углубленная консультация"), QStringLiteral("9- Напр на реабилитацию в ПК"),
                 QStringLiteral("10-Напр.на конс.в МО прикреп."), QStringLiteral("11-Напр.на конс.в иную МО"),
                 QStringLiteral("12-Напр. на обследование"), QStringLiteral("21-Направлен в стационар"),
                 QStringLiteral("22-Напр в дневной стационар"), QStringLiteral("23-Напр на реабилитацию в КС"),
                 QStringLiteral("24Напр на реабилитацию в ДС"), QStringLiteral("25-Напр. в КС на ВМП")},
                {0, 1, 4, 5, 6, 9, 10, 11, 12, 21, 22, 23, 24, 25}, false));
    row(QStringLiteral("Суммарный ССР"),
        listFor(content, QStringLiteral("SUM_SSR"),
                {QStringLiteral("Низкий"), QStringLiteral("Умеренный"), QStringLiteral("Высокий"),
                 QStringLiteral("Очень высокий")},
                {1, 2, 3, 4}, false));
    layout->addWidget(caption(content, QStringLiteral("Врач")), r, 0);
    layout->addWidget(numberFor(content, QStringLiteral("DOCTOR"), false, 20), r, 1);
    laDoctor = caption(content, QString());
    laDoctor->setObjectName(QStringLiteral("laDoctor"));
    layout->addWidget(laDoctor, r, 2, 1, 2);
    ++r;
    layout->setRowStretch(r, 1);
    QWidget *pageWidget = scrolled(content);
    pageWidget->setObjectName(QStringLiteral("tsResult"));
    pcDD->addTab(pageWidget, QStringLiteral("Результаты диспансеризации"));
    return pageWidget;
}

QWidget *TfmDD::BuildChildPage()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *head = new QGridLayout;
    int col = 0, r = 0;
    const auto add = [&](const QString &label, QWidget *w) {
        head->addWidget(caption(content, label), r, col);
        head->addWidget(w, r, col + 1);
        col += 2;
        if (col >= 8) {
            col = 0;
            ++r;
        }
    };
    add(QStringLiteral("Дата начала дисп."), dateFor(content, QStringLiteral("DAT_B_DD"), true));
    add(QStringLiteral("Дата окончания дисп."), dateFor(content, QStringLiteral("DAT_E_DD"), true));
    add(QStringLiteral("Тип ДД"), numberFor(content, QStringLiteral("DD_TYPE"), true, 10));
    add(QStringLiteral("Расчетный период"), lineFor(content, QStringLiteral("PERIOD_R"), true, 20));
    add(QStringLiteral("Рост"), numberFor(content, QStringLiteral("HEIGHT"), true, 15));
    auto *nheight = new QComboBox(content);
    nheight->setObjectName(QStringLiteral("cmbCNHEIGHT"));
    nheight->addItems({QStringLiteral("норма"), QStringLiteral("низкий"), QStringLiteral("высокий")});
    dispensary::BoundChoice::list(nheight, &m_routines.Card(), QStringLiteral("NHEIGHT"),
                                  {QStringLiteral("норма"), QStringLiteral("низкий"), QStringLiteral("высокий")});
    m_child.insert(QStringLiteral("NHEIGHT"), nheight);
    m_editors << nheight;
    add(QString(), nheight);
    QLineEdit *weight = lineFor(content, QStringLiteral("WEIGHT"), true, 20);
    weight->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,4}([.,]\\d{0,2})?\\s*")), weight));
    add(QStringLiteral("Вес"), weight);
    auto *nweight = new QComboBox(content);
    nweight->setObjectName(QStringLiteral("cmbCNWEIGHT"));
    nweight->addItems({QStringLiteral("норма"), QStringLiteral("дефицит"), QStringLiteral("избыток")});
    dispensary::BoundChoice::list(nweight, &m_routines.Card(), QStringLiteral("NWEIGHT"),
                                  {QStringLiteral("норма"), QStringLiteral("дефицит"), QStringLiteral("избыток")});
    m_child.insert(QStringLiteral("NWEIGHT"), nweight);
    m_editors << nweight;
    add(QString(), nweight);
    add(QStringLiteral("Прививки"),
        listFor(content, QStringLiteral("PRIVIT"),
                {QStringLiteral("Привит по возрасту"), QStringLiteral("Нет (мед) полностью"),
                 QStringLiteral("Нет (мед) частично"), QStringLiteral("Нет (др.) полностью"),
                 QStringLiteral("Нет (др.) частично")},
                {1, 2, 3, 4, 5}, true));
    add(QStringLiteral("Реабил. ребенка инвалида"), dateFor(content, QStringLiteral("REABINVD"), true));
    add(QString(), listFor(content, QStringLiteral("REABINV"),
                           {QStringLiteral("полностью"), QStringLiteral("частично"), QStringLiteral("начато"),
                            QStringLiteral("не выполнена")},
                           {1, 2, 3, 4}, true));
    layout->addLayout(head);

    auto *grid = new QGridLayout;
    grid->addWidget(caption(content, QStringLiteral("Дата")), 0, 1);
    grid->addWidget(caption(content, QStringLiteral("Кто")), 0, 2);
    grid->addWidget(caption(content, QStringLiteral("ЛПУ исп.")), 0, 3);
    int gr = 1;
    for (const ExamRow &exam : dispcard::ChildRows()) {
        Row row;
        row.exam = &exam;
        row.caption = caption(content, text(exam.caption));
        grid->addWidget(row.caption, gr, 0);
        row.date = dateFor(content, name(exam.date), true);
        grid->addWidget(row.date, gr, 1);
        row.who = numberFor(content, name(exam.who), true, 15);
        grid->addWidget(row.who, gr, 2);
        if (*exam.lpu) {
            row.lpu = numberFor(content, name(exam.lpu), true, 15);
            grid->addWidget(row.lpu, gr, 3);
        }
        m_childRows << row;
        ++gr;
    }
    layout->addLayout(grid);

    auto *results = new QGridLayout;
    int rr = 0;
    const auto line = [&](const QString &label, QWidget *w) {
        results->addWidget(caption(content, label), rr, 0);
        results->addWidget(w, rr, 1, 1, 3);
        ++rr;
    };
    line(QStringLiteral("Результат"),
         listFor(content, QStringLiteral("REZ_DISP"),
                 {QStringLiteral("Здоров, нет рекомендаций"), QStringLiteral("Назначено лечение"),
                  QStringLiteral("Направлен в стационар"), QStringLiteral("Напр.на получение ВМП"),
                  QStringLiteral("Напр.сан.кур.лечение"), QStringLiteral("Краткая консультация"),
                  QStringLiteral("Углубленная консульт."), QStringLiteral("Направлен на 2 этап ДД"),
                  QStringLiteral("Направл. на доп.обслед.")},
                 {0, 1, 2, 3, 4, 5, 6, 7, 8}, true));
    line(QStringLiteral("Группа здоровья"),
         listFor(content, QStringLiteral("GR_ZDR"),
                 {QStringLiteral("I гр."), QStringLiteral("2 гр."), QStringLiteral("3 гр."), QStringLiteral("4 гр."),
                  QStringLiteral("5 гр.")},
                 {1, 2, 3, 4, 5}, true));
    line(QStringLiteral("Группа физкультуры"),
         listFor(content, QStringLiteral("SUM_SSR"),
                 {QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья"),
                  QStringLiteral("Четвертая"), QStringLiteral("5-недопущен")},
                 {1, 2, 3, 4, 5}, true));
    line(QStringLiteral("Группа Д-учета"),
         listFor(content, QStringLiteral("GR_DN"),
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                  QStringLiteral("5")},
                 {1, 2, 3, 4, 5}, true));
    for (int n = 1; n <= 3; ++n) {
        results->addWidget(caption(content, QStringLiteral("МКБ %1").arg(n)), rr, 0);
        results->addWidget(diagnosisFor(content, n, true), rr, 1);
        results->addWidget(m_diagName[1][n - 1], rr, 2);
        m_du[1][n - 1] = boxFor(content, QStringLiteral("DU%1").arg(n), QStringLiteral("Взят на Д-учет"), true);
        results->addWidget(m_du[1][n - 1], rr, 3);
        ++rr;
    }
    results->addWidget(caption(content, QStringLiteral("Врач")), rr, 0);
    results->addWidget(numberFor(content, QStringLiteral("DOCTOR"), true, 20), rr, 1);
    laDoctorChild = caption(content, QString());
    laDoctorChild->setObjectName(QStringLiteral("laDoctorChild"));
    results->addWidget(laDoctorChild, rr, 2, 1, 2);
    layout->addLayout(results);
    layout->addStretch();
    QWidget *pageWidget = scrolled(content);
    pageWidget->setObjectName(QStringLiteral("tsChild"));
    pcDD->addTab(pageWidget, QStringLiteral("Дети"));
    return pageWidget;
}
