// The dispanserisation card's pages: stage 1 and 2 with their examination
// rows, the results, the children's card, the command bar and the card list.
#include "dispensary/TfmDD.h"

#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using dispcard::ExamRow;
using dispcard::Page;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;

namespace {

// Column names come from the row tables as plain ASCII, so Latin-1 is enough here. Captions hold
// Cyrillic and have to go through text() instead, or each of their UTF-8 bytes would become a
// separate character.
QString name(const char *text) { return QString::fromLatin1(text); }
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

QLabel *caption(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

// A page whose rows scroll.
QWidget *scrolled(QWidget *content)
{
    // The area is created without a parent. addTab() at the end of each page builder hands it to
    // pcDD, and setWidget() makes the area the owner of the content.
    auto *area = new QScrollArea;
    // Lets the content widen with the window. Without it the page would stay at its own preferred
    // size inside a larger area.
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace

// Stacks the command bar, the card list and the tabs from top to bottom. The order of the steps
// matters: the action, button and tab pointers start as nullptr in the frame, so each has to be
// filled before the line that puts it into a layout or adds a page to it.
void TfmDD::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Has to come before the loop, which copies the five action pointers at the moment it starts.
    MakeCommands();
    for (QAction *action : {acAdd, acEdit, acDel, acList, acPrint})
        bar->addWidget(CommandButton(action));
    bar->addSpacing(20);
    bar->addWidget(caption(this, QStringLiteral("Возраст:")));
    laAge = caption(this, QString());
    laAge->setObjectName(QStringLiteral("laAge"));
    bar->addWidget(laAge);
    // The stretch takes the free width, so the save and cancel buttons stand at the right edge,
    // away from the card commands.
    bar->addStretch();
    MakeSaveButtons();
    bar->addWidget(bSave);
    bar->addWidget(bCancel);
    layout->addLayout(bar);

    MakeList(layout, QStringLiteral("dbgList"), 90);

    // Must exist before the four builders run, because each of them ends with pcDD->addTab().
    pcDD = new QTabWidget(this);
    pcDD->setObjectName(QStringLiteral("pcDD"));
    // The order of these calls is the order of the tabs. It also fixes the order of m_adultRows,
    // where the stage 1 rows come before the stage 2 rows, and decides which row gets the
    // registered box of a flag that occurs twice.
    tsEtap1 = BuildStagePage(Page::Stage1);
    tsEtap2 = BuildStagePage(Page::Stage2);
    tsResult = BuildResultsPage();
    tsChild = BuildChildPage();
    // Only the tabs have a stretch factor, so they take the spare height when the window grows.
    layout->addWidget(pcDD, 1);
    resize(900, 700);
}

// Builds either stage from the same code. Stage 1 gets five header lines of card, measurement and
// policy fields, stage 2 only its accounting period. Below them comes one grid line for each
// examination of AdultRows() that belongs to the page, and its editors are remembered in
// m_adultRows.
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
        add(QStringLiteral("Дата начала дисп."), DateFor(content, QStringLiteral("DAT_B_DD")), 0);
        add(QStringLiteral("Дата окончания дисп."), DateFor(content, QStringLiteral("DAT_E_DD")), 0);
        add(QStringLiteral("Тип осмотра"), NumberFor(content, QStringLiteral("DD_TYPE"), 10), 0);
        add(QStringLiteral("Год"), NumberFor(content, QStringLiteral("YEAR_D"), 20), 0);
        col = 0;
        add(QStringLiteral("Расчетный период"), LineFor(content, QStringLiteral("PERIOD_R"), 20), 1);
        add(QStringLiteral("Дата сохранения"), DateFor(content, QStringLiteral("DATE_INPUT")), 1);
        add(QStringLiteral("Отделение"), NumberFor(content, QStringLiteral("OTDEL"), 20), 1);
        // A check box carries its own caption and takes one column instead of two. After three
        // pairs col is 6, so MBR stands in column 6 and PRIVIT in column 7, level with the last
        // pair of the line above.
        head->addWidget(BoxFor(content, QStringLiteral("MBR"), QStringLiteral("Моб.бригада")), 1, col++);
        head->addWidget(BoxFor(content, QStringLiteral("PRIVIT"), QStringLiteral("Осмотр первый")), 1, col++);
        col = 0;
        add(QStringLiteral("Рост"), NumberFor(content, QStringLiteral("HEIGHT"), 15), 2);
        QLineEdit *weight = LineFor(content, QStringLiteral("WEIGHT"), 20);
        // Accepts a blank box or up to four digits with at most two decimals after a point or a
        // comma: "72,5" passes, while the fifth digit of "12345" is refused as it is typed. The
        // validator belongs to the edit and is deleted with it.
        weight->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\s*\\d{0,4}([.,]\\d{0,2})?\\s*")), weight));
        add(QStringLiteral("Вес"), weight, 2);
        QLineEdit *index = LineFor(content, QStringLiteral("WEIGHT_IND"), 20);
        // Blocks typing only; the text can still be set from code.
        index->setReadOnly(true);
        add(QStringLiteral("Индекс массы тела"), index, 2);
        add(QStringLiteral("Окружность талии"), NumberFor(content, QStringLiteral("TALIA"), 15), 2);
        col = 0;
        add(QStringLiteral("АДс"), NumberFor(content, QStringLiteral("SAD"), 15), 3);
        add(QStringLiteral("АДд"), NumberFor(content, QStringLiteral("DAD"), 15), 3);
        // Both laboratory values share one pattern, which allows six digits before the separator
        // where the weight allows four. The caption is chosen by column, so a third column added
        // to this list would be labelled as glucose unless the choice below is extended too.
        for (const char *column : {"OBHOL", "VGLUK"}) {
            QLineEdit *value = LineFor(content, name(column), 20);
            value->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\s*\\d{0,6}([.,]\\d{0,2})?\\s*")), value));
            add(name(column) == QLatin1String("OBHOL") ? QStringLiteral("Общ.холестерин") : QStringLiteral("Глюкоза"),
                value, 3);
        }
        col = 0;
        add(QStringLiteral("СМО"), NumberFor(content, QStringLiteral("SMO"), 20), 4);
        add(QStringLiteral("Серия"), LineFor(content, QStringLiteral("POLSER"), 30), 4);
        add(QStringLiteral("Номер полиса"), LineFor(content, QStringLiteral("POLNUM"), 50), 4);
        add(QStringLiteral("Вид"), LineFor(content, QStringLiteral("VPOLIS"), 30), 4);
        add(QStringLiteral("Дата полиса"), DateFor(content, QStringLiteral("DATE_POL")), 4);
    } else {
        // Stage 2 keeps its period in RPERIOD, apart from the PERIOD_R of stage 1, so the two
        // stages can carry different periods.
        add(QStringLiteral("Расчетный период"), LineFor(content, QStringLiteral("RPERIOD"), 20), 0);
    }
    layout->addLayout(head);

    auto *grid = new QGridLayout;
    grid->addWidget(caption(content, QStringLiteral("Дата")), 0, 1);
    grid->addWidget(caption(content, QStringLiteral("Кто")), 0, 2);
    grid->addWidget(caption(content, QStringLiteral("ЛПУ исп.")), 0, 3);
    grid->addWidget(caption(content, QStringLiteral("Откл")), 0, 4);
    int r = 1;
    // The row keeps the address of the table entry, so the table behind AdultRows() has to stay in
    // place for as long as m_adultRows is used.
    for (const ExamRow &exam : dispcard::AdultRows()) {
        // Entries of the other stage are passed over before r is raised, so they leave no empty
        // lines in the grid.
        if (exam.page != page)
            continue;
        Row row;
        row.exam = &exam;
        row.caption = caption(content, text(exam.caption));
        grid->addWidget(row.caption, r, 0);
        const QString date = name(exam.date);
        // The stage-1 therapist's date and the second gynaecological row
        // share their row's editors with other columns.
        row.date = DateFor(content, date);
        row.date->setToolTip(name(exam.ages));
        grid->addWidget(row.date, r, 1);
        // A missing column is marked by an empty string, which the first character reveals. A null
        // pointer must not be put in this table, unlike in the Exam rows of the other cards, where
        // null is the mark.
        if (*exam.who) {
            row.who = NumberFor(content, name(exam.who), 15);
            grid->addWidget(row.who, r, 2);
        }
        if (*exam.lpu) {
            row.lpu = NumberFor(content, name(exam.lpu), 15);
            grid->addWidget(row.lpu, r, 3);
        }
        if (*exam.flag) {
            // YAKUSHER and YEZO stand in two rows each: one box per row.
            const QString flag = name(exam.flag);
            // Control() finds one widget per column, so the first row built keeps the registered
            // box. For YEZO the second row gets a box of its own named "cbYEZO_2", bound to the
            // same field, and Control() goes on returning the first.
            if (Control(flag)) {
                auto *box = new QCheckBox(content);
                box->setObjectName(QStringLiteral("cb") + flag + QStringLiteral("_2"));
                FieldBinding::bind(box, &m_routines.Card(), flag, 1, 0)->setWriteAtOnce(true);
                // This box does not come from BoxFor(), so it has to be added to the list of data
                // editors by hand.
                m_editors << box;
                row.flag = box;
            } else {
                row.flag = BoxFor(content, flag, QString());
            }
            grid->addWidget(row.flag, r, 4);
        }
        // The list stores a copy, so the row is appended only after all its editor pointers are
        // set.
        m_adultRows << row;
        ++r;
    }
    layout->addLayout(grid);
    // Takes up the spare height below the rows; otherwise they would be spread over the whole
    // page.
    layout->addStretch();
    QWidget *pageWidget = scrolled(content);
    pageWidget->setObjectName(first ? QStringLiteral("tsEtap1") : QStringLiteral("tsEtap2"));
    pcDD->addTab(pageWidget, first ? QStringLiteral("Этап 1") : QStringLiteral("Этап 2"));
    return pageWidget;
}

// Lays everything out in one grid of four columns: a caption, then either one editor across the
// other three or, for a diagnosis, its code, name and observation box. The counter r is shared by
// the helper and the lines placed by hand, so each of the latter has to raise it itself.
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
    // Both heredity lists share these captions, and their codes 0 to 4 follow the order here.
    // Moving an entry would change the meaning of the values already stored in both columns.
    const QStringList heredity = {QStringLiteral("Нет"), QStringLiteral("Отягощена по матери"),
                                  QStringLiteral("Отягощена по отцу"), QStringLiteral("Не отягощена"),
                                  QStringLiteral("Не известно")};
    // Captions and codes are parallel lists matched by position, here and in the lists below, so
    // an entry has to be added to or removed from both. Code 2 means sent on to stage 2, and code
    // 3 finished there.
    row(QStringLiteral("Стадия"),
        ListFor(content, QStringLiteral("DD_STAGE"),
                {QStringLiteral("Завершение Д на этапе 1"), QStringLiteral("Направлен на этап 2"),
                 QStringLiteral("Завершение Д на этапе 2")},
                {1, 2, 3}));
    row(QStringLiteral("Причины неполноты"),
        ListFor(content, QStringLiteral("PRICH_NEP"),
                {QStringLiteral("Обследование полное"), QStringLiteral("Отказ пациента"),
                 QStringLiteral("Предыдущие результаты"), QStringLiteral("Отказ и предыдущ."),
                 QStringLiteral("По другой причине")},
                {0, 1, 2, 3, 4}));
    QLineEdit *percent = NumberFor(content, QStringLiteral("PROCENT1"), 15);
    // The percentage is typed: the card has no way to work it out yet.
    platform::ui::kit::onDoubleClick(percent, [] {
        platform::ui::information(QStringLiteral("Алгоритма расчета процента выполнения пока нет"));
        return true;
    });
    row(QStringLiteral("Процент выполнения"), percent);
    // Go by the captions rather than the column names on this page: SHKOLA takes a percentage
    // here, and among the boxes below STRESS stands for hyperglycaemia and ZALK for raised blood
    // pressure.
    row(QStringLiteral("Процент \"старых\""), NumberFor(content, QStringLiteral("SHKOLA"), 15));
    row(QStringLiteral("Наследственность ССЗ"),
        ListFor(content, QStringLiteral("PARENTS_IM"), heredity, {0, 1, 2, 3, 4}));
    row(QStringLiteral("Наследственность ЗНО"),
        ListFor(content, QStringLiteral("PARENTS_MI"), heredity, {0, 1, 2, 3, 4}));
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
        boxLayout->addWidget(BoxFor(boxes, name(column), text(label)), i / 3, i % 3);
        ++i;
    }
    layout->addWidget(boxes, r++, 0, 1, 4);
    // DiagnosisFor() has to come first in each turn: the name label and the observation box
    // fetched after it are null until they have been made.
    for (int n = 1; n <= 3; ++n) {
        layout->addWidget(caption(content, QStringLiteral("МКБ %1").arg(n)), r, 0);
        layout->addWidget(DiagnosisFor(content, n), r, 1);
        layout->addWidget(DiagnosisName(n), r, 2);
        layout->addWidget(DispensaryBox(n), r, 3);
        ++r;
    }
    // The adult card shows two diagnoses.
    Diagnosis(3)->hide();
    DiagnosisName(3)->hide();
    DispensaryBox(3)->hide();
    // The codes do not follow the position: groups 3а and 3б are stored as 31 and 32. The
    // children's page writes plain 1 to 5 to the same column, so a stored group has to be read
    // together with the kind of card.
    row(QStringLiteral("Группа здоровья"),
        ListFor(content, QStringLiteral("GR_ZDR"),
                {QStringLiteral("1-ая (Практически здоров)"), QStringLiteral("2-ая (Есть факторы риска)"),
                 QStringLiteral("3а - Имеет хр.заболвания"), QStringLiteral("3б - Не имеет хр.заболваний")},
                {1, 2, 31, 32}));
    row(QStringLiteral("Группа Д-учета"),
        ListFor(content, QStringLiteral("GR_DN"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                   QStringLiteral("4"), QStringLiteral("5")},
                {1, 2, 3, 4, 5}));
    // The number at the start of each caption is the stored code, and the codes have gaps: the
    // third entry is stored as 4, not 2. The children's list numbers its results differently, with
    // a hospital referral as 2 where this one has 21.
    row(QStringLiteral("Результат"),
        ListFor(content, QStringLiteral("REZ_DISP"),
                {QStringLiteral("0- Здоров, нет рекомендаций"), QStringLiteral("1- Назначено необх.лечение"),
                 QStringLiteral("4- Напр.сан.кур.лечение"), QStringLiteral("5- Краткая консультация"),
                 QStringLiteral("6- Углубленная консультация"), QStringLiteral("9- Напр на реабилитацию в ПК"),
                 QStringLiteral("10-Напр.на конс.в МО прикреп."), QStringLiteral("11-Напр.на конс.в иную МО"),
                 QStringLiteral("12-Напр. на обследование"), QStringLiteral("21-Направлен в стационар"),
                 QStringLiteral("22-Напр в дневной стационар"), QStringLiteral("23-Напр на реабилитацию в КС"),
                 QStringLiteral("24Напр на реабилитацию в ДС"), QStringLiteral("25-Напр. в КС на ВМП")},
                {0, 1, 4, 5, 6, 9, 10, 11, 12, 21, 22, 23, 24, 25}));
    // Holds the cardiovascular risk for adults, while the children's page uses the same column for
    // the physical education group.
    row(QStringLiteral("Суммарный ССР"),
        ListFor(content, QStringLiteral("SUM_SSR"),
                {QStringLiteral("Низкий"), QStringLiteral("Умеренный"), QStringLiteral("Высокий"),
                 QStringLiteral("Очень высокий")},
                {1, 2, 3, 4}));
    layout->addWidget(caption(content, QStringLiteral("Врач")), r, 0);
    layout->addWidget(NumberFor(content, QStringLiteral("DOCTOR"), 20), r, 1);
    // Stays empty until a doctor's name is shown in it. It takes the two columns right of the code
    // box, which is why this line is not made with row().
    laDoctor = caption(content, QString());
    laDoctor->setObjectName(QStringLiteral("laDoctor"));
    layout->addWidget(laDoctor, r, 2, 1, 2);
    ++r;
    // Line r is the empty one after the last editor. Giving it all the stretch keeps the lines
    // above together at the top.
    layout->setRowStretch(r, 1);
    QWidget *pageWidget = scrolled(content);
    pageWidget->setObjectName(QStringLiteral("tsResult"));
    pcDD->addTab(pageWidget, QStringLiteral("Результаты диспансеризации"));
    return pageWidget;
}

// Repeats many columns of the adult pages, such as DAT_B_DD, HEIGHT and DOCTOR. Each editor is
// therefore made with the final argument true, which files it in the children's map. Without it
// the editor would go into the adult map under the same column name, and Control(column, true)
// would not find it.
QWidget *TfmDD::BuildChildPage()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *head = new QGridLayout;
    int col = 0, r = 0;
    // Unlike the helper of the stage pages, this one wraps by itself: the fourth pair brings col
    // to 8, which starts a new line. Height, weight and their marks make up exactly the second
    // line, so a pair inserted before them would push a mark away from its measurement.
    const auto add = [&](const QString &label, QWidget *w) {
        head->addWidget(caption(content, label), r, col);
        head->addWidget(w, r, col + 1);
        col += 2;
        if (col >= 8) {
            col = 0;
            ++r;
        }
    };
    // The height and weight marks store their texts.
    const auto textList = [this, content](const QString &column, const QStringList &items) {
        // The captions double as the stored values, so rewording one changes what new cards hold
        // and leaves the old text of earlier cards without a matching entry.
        return ListFor(content, column, items, QVariantList(items.cbegin(), items.cend()), true);
    };
    add(QStringLiteral("Дата начала дисп."), DateFor(content, QStringLiteral("DAT_B_DD"), true));
    add(QStringLiteral("Дата окончания дисп."), DateFor(content, QStringLiteral("DAT_E_DD"), true));
    add(QStringLiteral("Тип ДД"), NumberFor(content, QStringLiteral("DD_TYPE"), 10, true));
    add(QStringLiteral("Расчетный период"), LineFor(content, QStringLiteral("PERIOD_R"), 20, true));
    add(QStringLiteral("Рост"), NumberFor(content, QStringLiteral("HEIGHT"), 15, true));
    // The mark belongs to the height on its left and needs no caption. The empty label still fills
    // its column, which keeps the count of two per pair.
    add(QString(), textList(QStringLiteral("NHEIGHT"),
                            {QStringLiteral("норма"), QStringLiteral("низкий"), QStringLiteral("высокий")}));
    QLineEdit *weight = LineFor(content, QStringLiteral("WEIGHT"), 20, true);
    // The same limits as for the weight on the stage 1 page. Both boxes edit the WEIGHT column, so
    // the two patterns should be changed together.
    weight->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,4}([.,]\\d{0,2})?\\s*")), weight));
    add(QStringLiteral("Вес"), weight);
    add(QString(), textList(QStringLiteral("NWEIGHT"),
                            {QStringLiteral("норма"), QStringLiteral("дефицит"), QStringLiteral("избыток")}));
    // PRIVIT holds one of five vaccination codes here, but is a tick for a first examination on
    // the adult page.
    add(QStringLiteral("Прививки"),
        ListFor(content, QStringLiteral("PRIVIT"),
                {QStringLiteral("Привит по возрасту"), QStringLiteral("Нет (мед) полностью"),
                 QStringLiteral("Нет (мед) частично"), QStringLiteral("Нет (др.) полностью"),
                 QStringLiteral("Нет (др.) частично")},
                {1, 2, 3, 4, 5}, true));
    add(QStringLiteral("Реабил. ребенка инвалида"), DateFor(content, QStringLiteral("REABINVD"), true));
    add(QString(), ListFor(content, QStringLiteral("REABINV"),
                           {QStringLiteral("полностью"), QStringLiteral("частично"), QStringLiteral("начато"),
                            QStringLiteral("не выполнена")},
                           {1, 2, 3, 4}, true));
    layout->addLayout(head);

    auto *grid = new QGridLayout;
    grid->addWidget(caption(content, QStringLiteral("Дата")), 0, 1);
    grid->addWidget(caption(content, QStringLiteral("Кто")), 0, 2);
    grid->addWidget(caption(content, QStringLiteral("ЛПУ исп.")), 0, 3);
    int gr = 1;
    // No filter by page is needed, as the children's examinations share a single page. The who box
    // is made without a test, so every entry needs a who column; only the clinic may be missing. A
    // deviation flag is not shown here.
    for (const ExamRow &exam : dispcard::ChildRows()) {
        Row row;
        row.exam = &exam;
        row.caption = caption(content, text(exam.caption));
        grid->addWidget(row.caption, gr, 0);
        row.date = DateFor(content, name(exam.date), true);
        grid->addWidget(row.date, gr, 1);
        row.who = NumberFor(content, name(exam.who), 15, true);
        grid->addWidget(row.who, gr, 2);
        if (*exam.lpu) {
            row.lpu = NumberFor(content, name(exam.lpu), 15, true);
            grid->addWidget(row.lpu, gr, 3);
        }
        m_childRows << row;
        ++gr;
    }
    layout->addLayout(grid);

    auto *results = new QGridLayout;
    int rr = 0;
    // Works like row() on the results page: the editor spans three columns, which the diagnosis
    // lines below divide among code, name and observation box.
    const auto line = [&](const QString &label, QWidget *w) {
        results->addWidget(caption(content, label), rr, 0);
        results->addWidget(w, rr, 1, 1, 3);
        ++rr;
    };
    line(QStringLiteral("Результат"),
         ListFor(content, QStringLiteral("REZ_DISP"),
                 {QStringLiteral("Здоров, нет рекомендаций"), QStringLiteral("Назначено лечение"),
                  QStringLiteral("Направлен в стационар"), QStringLiteral("Напр.на получение ВМП"),
                  QStringLiteral("Напр.сан.кур.лечение"), QStringLiteral("Краткая консультация"),
                  QStringLiteral("Углубленная консульт."), QStringLiteral("Направлен на 2 этап ДД"),
                  QStringLiteral("Направл. на доп.обслед.")},
                 {0, 1, 2, 3, 4, 5, 6, 7, 8}, true));
    line(QStringLiteral("Группа здоровья"),
         ListFor(content, QStringLiteral("GR_ZDR"),
                 {QStringLiteral("I гр."), QStringLiteral("2 гр."), QStringLiteral("3 гр."), QStringLiteral("4 гр."),
                  QStringLiteral("5 гр.")},
                 {1, 2, 3, 4, 5}, true));
    line(QStringLiteral("Группа физкультуры"),
         ListFor(content, QStringLiteral("SUM_SSR"),
                 {QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья"),
                  QStringLiteral("Четвертая"), QStringLiteral("5-недопущен")},
                 {1, 2, 3, 4, 5}, true));
    line(QStringLiteral("Группа Д-учета"),
         ListFor(content, QStringLiteral("GR_DN"),
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                  QStringLiteral("5")},
                 {1, 2, 3, 4, 5}, true));
    // The children's page keeps all three diagnoses in view. The true passed to each call selects
    // the second set of diagnosis widgets, apart from the adult ones.
    for (int n = 1; n <= 3; ++n) {
        results->addWidget(caption(content, QStringLiteral("МКБ %1").arg(n)), rr, 0);
        results->addWidget(DiagnosisFor(content, n, true), rr, 1);
        results->addWidget(DiagnosisName(n, true), rr, 2);
        results->addWidget(DispensaryBox(n, true), rr, 3);
        ++rr;
    }
    results->addWidget(caption(content, QStringLiteral("Врач")), rr, 0);
    results->addWidget(NumberFor(content, QStringLiteral("DOCTOR"), 20, true), rr, 1);
    // The children's page needs its own name label, because a widget can stand on one page only
    // and laDoctor is already on the results page.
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
