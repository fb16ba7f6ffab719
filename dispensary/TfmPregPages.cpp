// The pregnancy card's pages and bottom panel: every control bound to its
// column of cdsPreg or cdsPatientConstParams, named after it ("ed", "cb",
// "cmb", "dte", "rg" and the column; "la" and the column for a code's name).
#include "dispensary/TfmPreg.h"

#include "core/TDatamod.h"
#include "dispensary/BoundControls.h"
#include "dispensary/PregnancyScore.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

using dispensary::BoundChoice;
using dispensary::BoundField;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;

namespace {

// Builds the pregnancy card's widgets and ties them to the two datasets. BuildWindow calls one
// builder for each page, and the builders get their inputs from small factories (lineFor, codeFor,
// boxFor, listFor, dateFor, radiosFor) that name a control, bind it to a column and register it
// under that column in the window's maps. Besides laying widgets out, the page builders fill
// m_pageOrder, m_icdColumns and m_hospitalColumns, so the sequence of calls decides the order of
// those lists. The page constants run from 0 to 6 and index m_pageOrder; they also match the order
// in which BuildWindow adds the tabs.
enum Page { SocialPage, ObstetricPage, EndPage, BornPage1, NiiPage = BornPage1 + 3 };

// The free-text columns; every other line of the card holds a number.
bool isTextColumn(const QString &column)
{
    // A column listed here gets no digit validator in lineFor. A new free-text column has to be
    // added, or its field will accept digits only.
    return column == QLatin1String("NII_OTHER") || column == QLatin1String("NII_RESULT_PATAN");
}

// Consecutive values for a list whose stored number follows the item's position: numbers(4) gives
// 0, 1, 2, 3, and numbers(2, 1) gives 1, 2 for lists that have no "no data" item at 0.
QVariantList numbers(int count, int first = 0)
{
    QVariantList values;
    for (int i = 0; i < count; ++i)
        values << first + i;
    return values;
}

// The first newborn's columns carry no number and the others carry 2 or 3, so with newborn counted
// from 0, "GENDER" becomes GENDER, GENDER2 and GENDER3.
QString bornColumn(const char *column, int newborn)
{
    return QString::fromLatin1(column) + (newborn == 0 ? QString() : QString::number(newborn + 1));
}

// Disease columns put the newborn's number before the position, which bornColumn can't do because
// it appends at the end. Position 4 gives BMKB4 for the first newborn, BMKB24 for the second and
// BMKB34 for the third. With positions 1 to 5 the one-digit and two-digit names can't collide.
QString bornCode(int newborn, int position)
{
    return newborn == 0 ? QStringLiteral("BMKB%1").arg(position)
                        : QStringLiteral("BMKB%1%2").arg(newborn + 1).arg(position);
}

// A captioned row. The caption is no buddy of its field: a label whose
// buddy goes first breaks the destruction of this Qt's labels.
void addRow(QFormLayout *form, const QString &caption, QWidget *field)
{
    // The label is created by hand because the QFormLayout overload that takes a caption string
    // makes the field its buddy. It shares the field's parent, so the field must already have one
    // when it gets here.
    form->addRow(new QLabel(caption, field->parentWidget()), field);
    if (auto *label = qobject_cast<QLabel *>(form->labelForField(field)))
        label->setBuddy(nullptr);
}

} // namespace

// Makes, names, restricts, binds and registers a one-line input. The flag card picks the dataset:
// true for cdsPreg, false for the mother's constant parameters. A width of zero or less leaves the
// field free to stretch, which the long text fields ask for with -1. The column is the key in both
// maps, so a second control for the same column would replace the first one there.
QLineEdit *TfmPreg::lineFor(QWidget *parent, const QString &column, bool card, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("ed") + column);
    if (width > 0)
        edit->setFixedWidth(width);
    // Both patterns accept an empty string, so a number can be cleared. Nine digits at most keep
    // the value, up to 999999999, within a 32-bit int. The validator limits what the user types;
    // text set from code is not filtered by it.
    if (!isTextColumn(column)) {
        // The score may be typed below zero; the other numbers may not.
        const QString pattern = column == QLatin1String("SUM_BAL") || column == QLatin1String("EXTRABAL")
                                    ? QStringLiteral("-?\\d{0,6}")
                                    : QStringLiteral("\\d{0,9}");
        // The edit is the validator's parent and so deletes it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    }
    // Control() and ControlAs() look the widget up here by column name, while m_fields keeps the
    // binding object itself for the behaviour code.
    m_controls.insert(column, edit);
    m_fields.insert(column, BoundField::line(edit, card ? &m_routines.Card() : &m_routines.ConstParams(), column));
    return edit;
}

// A code field is a wider lineFor on cdsPreg plus an empty label for the name that belongs to the
// code. The label is registered in m_names under the same column, which is how NameLabel() finds
// it. It is not placed in a layout here: the caller receives it through name and must add it next
// to the field.
QLineEdit *TfmPreg::codeFor(QWidget *parent, const QString &column, QLabel **name)
{
    QLineEdit *edit = lineFor(parent, column, true, 70);
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("la") + column);
    label->setMinimumWidth(200);
    m_names.insert(column, label);
    if (name)
        *name = label;
    return edit;
}

// A box stores a number, not a flag: points when ticked and 0 when cleared. A scored factor passes
// its own points, while the default of 1 makes a plain yes/no column. The binding is kept in
// neither m_fields nor m_choices, so a box is reached through m_controls alone.
QCheckBox *TfmPreg::boxFor(QWidget *parent, const QString &column, const QString &caption, int points)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QStringLiteral("cb") + column);
    // STRAIN is the one box that belongs to the mother's constant parameters. The choice is made
    // by name because boxFor has no card flag like the other factories; another such box would
    // have to be added to this test.
    const bool constParam = column == QLatin1String("STRAIN");
    FieldBinding *binding =
        FieldBinding::bind(box, constParam ? &m_routines.ConstParams() : &m_routines.Card(), column, points, 0);
    // A tick goes to the dataset as soon as it is made, without waiting for the box to lose focus.
    binding->setWriteAtOnce(true);
    m_controls.insert(column, box);
    return box;
}

// Items and values are parallel: the item at index i stands for values[i], so the two lists must
// have the same length and be reordered together. The binding goes to m_choices, not to m_fields
// where lines and dates are kept.
QComboBox *TfmPreg::listFor(QWidget *parent, const QString &column, const QStringList &items,
                            const QVariantList &values, bool card)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("cmb") + column);
    combo->addItems(items);
    m_choices.insert(column,
                     BoundChoice::list(combo, card ? &m_routines.Card() : &m_routines.ConstParams(), column, values));
    m_controls.insert(column, combo);
    return combo;
}

// Registered in m_fields like a line, so behaviour code can treat dates and lines alike through
// BoundField.
NullableDateEdit *TfmPreg::dateFor(QWidget *parent, const QString &column, bool card)
{
    auto *date = new NullableDateEdit(parent);
    date->setObjectName(QStringLiteral("dte") + column);
    m_controls.insert(column, date);
    m_fields.insert(column, BoundField::date(date, card ? &m_routines.Card() : &m_routines.ConstParams(), column));
    return date;
}

// Makes a captioned box of radio buttons bound as one choice on cdsPreg. The returned group gives
// access to the single buttons, while m_controls holds the surrounding box, so Control(column)
// yields the widget to put into a layout.
QButtonGroup *TfmPreg::radiosFor(QWidget *parent, const QString &column, const QString &caption,
                                 const QStringList &items)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QStringLiteral("rg") + column);
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    group->setObjectName(QStringLiteral("bg") + column);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items.at(i), box);
        radio->setObjectName(QStringLiteral("rb%1_%2").arg(column).arg(i));
        // The button's id is its position in items, counted from 0, and no separate value list is
        // handed to the binding. Inserting or reordering captions therefore changes the id that
        // each choice has.
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    BoundChoice::radios(group, &m_routines.Card(), column);
    m_controls.insert(column, box);
    return group;
}

// The pages are built in tab order, and this matters beyond looks: m_icdColumns collects MKB1 to
// MKB5 first, then BMKB1 to BMKB5, BMKB21 to BMKB25 and BMKB31 to BMKB35, twenty in all, and
// m_hospitalColumns collects LPUROD and then LPU1 to LPU3. Moving a build call changes these
// lists, and moving a tab breaks its match with the Page constants.
void TfmPreg::BuildWindow()
{
    setWindowTitle(QStringLiteral("Информация о беременной"));
    setObjectName(QStringLiteral("fmPreg"));
    auto *layout = new QVBoxLayout(this);
    pcPreg = new QTabWidget(this);
    pcPreg->setObjectName(QStringLiteral("pcPreg"));
    layout->addWidget(pcPreg, 1);
    // The page builders return widgets without a parent; addTab hands them to the tab widget,
    // which then owns them.
    tsSocial = BuildSocialPage();
    pcPreg->addTab(tsSocial, QStringLiteral("Социально-биологические факторы"));
    tsObstetric = BuildObstetricPage();
    pcPreg->addTab(tsObstetric, QStringLiteral("Акушерско-гинекологический анамнез"));
    tsEnd = BuildEndPage();
    pcPreg->addTab(tsEnd, QStringLiteral("Завершение беременности"));
    for (int i = 0; i < 3; ++i) {
        tsBorn[i] = BuildBornPage(i);
        pcPreg->addTab(tsBorn[i], i == 0 ? QStringLiteral("Новорожденный") : QString::number(i + 1));
    }
    tsNii = BuildNiiPage();
    pcPreg->addTab(tsNii, QStringLiteral("НИИ генетики"));
    layout->addWidget(BuildBottomPanel());
}

QWidget *TfmPreg::BuildSocialPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsSocial"));
    auto *layout = new QHBoxLayout(page);
    QList<QWidget *> &order = m_pageOrder[SocialPage];

    auto *mother = new QGroupBox(QStringLiteral("Сведения о матери"), page);
    auto *form = new QFormLayout(mother);
    // Adds the row and the Enter stop together, so the keyboard order follows the visible order
    // from top to bottom.
    const auto row = [&](const QString &caption, QWidget *w) {
        addRow(form, caption, w);
        order << w;
    };
    // The values here are strings, unlike the other lists of this page, which use numbers().
    row(QStringLiteral("Образование"),
        listFor(mother, QStringLiteral("EDUCATION_TYPE"),
                {QStringLiteral("Нет данных"), QStringLiteral("Ниже среднего"), QStringLiteral("Среднее"),
                 QStringLiteral("Среднее специальное"), QStringLiteral("Неполное высшее"), QStringLiteral("Высшее")},
                {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                 QStringLiteral("4"), QStringLiteral("5")},
                false));
    row(QStringLiteral("Семейное положение"),
        listFor(mother, QStringLiteral("MARRIED"),
                {QStringLiteral("Нет данных"), QStringLiteral("Замужем"), QStringLiteral("Брак не регистрирован"),
                 QStringLiteral("Одинокая")},
                numbers(4), false));
    row(QStringLiteral("Дата рождения отца"), dateFor(mother, QStringLiteral("DATEB_H"), false));
    row(QStringLiteral("Группа крови"),
        listFor(mother, QStringLiteral("BLOOD_GR"),
                {QStringLiteral("Нет данных"), QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"),
                 QStringLiteral("IV")},
                numbers(5), false));
    const QStringList rhesus = {QStringLiteral("Нет данных"), QStringLiteral("+"), QStringLiteral("-")};
    row(QStringLiteral("Резус фактор беременной"), listFor(mother, QStringLiteral("RH_SELF"), rhesus, numbers(3), false));
    row(QStringLiteral("Резус фактор мужа"), listFor(mother, QStringLiteral("RH_MERR"), rhesus, numbers(3), false));
    row(QStringLiteral("Рост"), lineFor(mother, QStringLiteral("HEIGHT"), false));
    // The box carries its own caption and takes a whole form row, so the row helper doesn't fit
    // and the Enter stop is added by hand.
    QCheckBox *strain = boxFor(mother, QStringLiteral("STRAIN"), QStringLiteral("Наследственность"));
    form->addRow(strain);
    order << strain;
    layout->addWidget(mother);

    auto *factors = new QGroupBox(QStringLiteral("Факторы риска"), page);
    auto *list = new QVBoxLayout(factors);
    QGroupBox *births = nullptr;
    QGroupBox *weights = nullptr;
    // The scored factors are shared by two pages, and RUBEC is the dividing mark: those before it
    // appear here, and BuildObstetricPage takes RUBEC and what follows. The order of the table
    // thus decides the page of a factor. Without a RUBEC entry this page would show them all and
    // the other page none.
    for (const PregnancyScore::Factor &f : PregnancyScore::ScoredFactors()) {
        const QString column = QString::fromLatin1(f.column);
        if (column == QLatin1String("RUBEC"))
            break;
        QWidget *parent = factors;
        QVBoxLayout *into = list;
        if (column.startsWith(QLatin1String("BIRTH_"))) {
            // The sub-group is created when its first factor turns up, so it stands at that
            // factor's place in the list. Later BIRTH_ factors join the same group even if others
            // lie between them.
            if (!births) {
                births = new QGroupBox(QStringLiteral("Рождение детей"), factors);
                new QVBoxLayout(births);
                list->addWidget(births);
            }
            parent = births;
        } else if (column == QLatin1String("W2500") || column == QLatin1String("W4000")) {
            if (!weights) {
                weights = new QGroupBox(QStringLiteral("Вес доношенных детей"), factors);
                new QVBoxLayout(weights);
                list->addWidget(weights);
            }
            parent = weights;
        }
        // The cast relies on factors, births and weights each having been given a QVBoxLayout as
        // their layout. A group built with another layout type would make it invalid.
        into = static_cast<QVBoxLayout *>(parent->layout());
        QCheckBox *box = boxFor(parent, column, QString::fromUtf8(f.caption), f.points);
        into->addWidget(box);
        order << box;
        // BIRTH_DCP carries no score but belongs with the births, so it is slipped in right after
        // BIRTH_NEVR with the default value of 1. The prefix test above has already created births
        // by then. BuildObstetricPage skips the column so that it doesn't get a second control.
        if (column == QLatin1String("BIRTH_NEVR")) {
            QCheckBox *dcp = boxFor(births, QStringLiteral("BIRTH_DCP"), QStringLiteral("ДЦП"));
            births->layout()->addWidget(dcp);
            order << dcp;
        }
    }
    list->addStretch(1);
    layout->addWidget(factors, 1);
    return page;
}

QWidget *TfmPreg::BuildObstetricPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsObstetric"));
    auto *layout = new QHBoxLayout(page);
    QList<QWidget *> &order = m_pageOrder[ObstetricPage];

    auto *factors = new QGroupBox(QStringLiteral("Факторы риска"), page);
    auto *list = new QVBoxLayout(factors);
    bool obstetric = false;
    for (const PregnancyScore::Factor &f : PregnancyScore::ScoredFactors()) {
        const QString column = QString::fromLatin1(f.column);
        // Once RUBEC is met the flag stays true, so RUBEC itself and the factors after it pass,
        // while the earlier ones were already placed on the social page.
        obstetric = obstetric || column == QLatin1String("RUBEC");
        if (!obstetric)
            continue;
        QCheckBox *box = boxFor(factors, column, QString::fromUtf8(f.caption), f.points);
        list->addWidget(box);
        order << box;
    }
    // Factors without a score follow the scored ones and take the default of 1 when ticked, so
    // their points are not read from the table.
    for (const PregnancyScore::Factor &f : PregnancyScore::PlainFactors()) {
        const QString column = QString::fromLatin1(f.column);
        if (column == QLatin1String("BIRTH_DCP"))
            continue;
        QCheckBox *box = boxFor(factors, column, QString::fromUtf8(f.caption));
        list->addWidget(box);
        order << box;
    }
    list->addStretch(1);
    layout->addWidget(factors, 1);

    auto *extra = new QGroupBox(QStringLiteral("Экстрагенитальные заболевания"), page);
    auto *grid = new QGridLayout(extra);
    // Diseases are numbered from 1 in the column names but grid rows start at 0: MKB1 sits in row
    // 0 and MKB5 in row 4, which leaves row 5 for the points total.
    for (int i = 1; i <= 5; ++i) {
        const QString column = QStringLiteral("MKB%1").arg(i);
        QLabel *name = nullptr;
        QLineEdit *code = codeFor(extra, column, &name);
        grid->addWidget(new QLabel(QStringLiteral("МКБ%1").arg(i), extra), i - 1, 0);
        grid->addWidget(code, i - 1, 1);
        grid->addWidget(name, i - 1, 2);
        order << code;
        m_icdColumns << column;
    }
    grid->addWidget(new QLabel(QStringLiteral("Суммарная оценка экстрагенитальных заболеваний в баллах:"), extra), 5,
                    0, 1, 2);
    QLineEdit *points = lineFor(extra, QStringLiteral("EXTRABAL"));
    grid->addWidget(points, 5, 2, Qt::AlignLeft);
    // The empty row 6 takes the spare height and keeps the rows above it together.
    grid->setRowStretch(6, 1);
    order << points;
    layout->addWidget(extra, 1);
    return page;
}

QWidget *TfmPreg::BuildEndPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsEnd"));
    auto *layout = new QVBoxLayout(page);
    QList<QWidget *> &order = m_pageOrder[EndPage];
    auto *form = new QFormLayout;
    layout->addLayout(form);

    NullableDateEdit *dateEnd = dateFor(page, QStringLiteral("DATE_END"));
    addRow(form, QStringLiteral("Дата"), dateEnd);
    QLabel *resultName = nullptr;
    QLineEdit *result = codeFor(page, QStringLiteral("RESULTP"), &resultName);
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(result);
    resultRow->addWidget(resultName, 1);
    // The field side is a layout holding the code and its name. For a layout QFormLayout creates a
    // label without a buddy, so addRow isn't needed here.
    form->addRow(QStringLiteral("Результат"), resultRow);
    QLineEdit *count = lineFor(page, QStringLiteral("KOLVO"));
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(count);
    countRow->addWidget(new QLabel(QStringLiteral("(при многоплодной беременности)"), page), 1);
    form->addRow(QStringLiteral("Количество"), countRow);
    QLabel *hospitalName = nullptr;
    QLineEdit *hospital = codeFor(page, QStringLiteral("LPUROD"), &hospitalName);
    auto *hospitalRow = new QHBoxLayout;
    hospitalRow->addWidget(hospital);
    hospitalRow->addWidget(hospitalName, 1);
    form->addRow(QStringLiteral("ЛПУ родов"), hospitalRow);
    // LPUROD must enter the list before the newborn pages add LPU1 to LPU3. RESULTP is a coded
    // field too, but it goes into neither the ICD list nor the hospital list.
    m_hospitalColumns << QStringLiteral("LPUROD");

    auto *more = new QGroupBox(QStringLiteral("Уточнение"), page);
    auto *moreForm = new QFormLayout(more);
    QCheckBox *vpr = boxFor(more, QStringLiteral("NII_VPRP"), QStringLiteral("Наличие ВПР"));
    moreForm->addRow(vpr);
    NullableDateEdit *patan = dateFor(more, QStringLiteral("NII_DATE_PATAN"));
    addRow(moreForm, QStringLiteral("Дата исследования патлогоанатома"), patan);
    // A text column: no validator, and -1 lets the field grow with the form. The length limit
    // below is then the one restriction on what can be typed.
    QLineEdit *patanResult = lineFor(more, QStringLiteral("NII_RESULT_PATAN"), true, -1);
    patanResult->setMaxLength(150);
    addRow(moreForm, QStringLiteral("Результат исследования"), patanResult);
    layout->addWidget(more);
    layout->addStretch(1);
    // Enter stops are listed here in one go, as several fields sit inside nested row layouts and
    // don't pass through a common row helper.
    order << dateEnd << result << count << hospital << vpr << patan << patanResult;
    return page;
}

// Builds one of three like pages, with newborn running from 0 to 2. What differs is mainly the
// column names, which come from bornColumn and bornCode, and the slot of m_pageOrder, which is 3,
// 4 or 5. A field added here therefore needs its column in all three variants.
QWidget *TfmPreg::BuildBornPage(int newborn)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsBorn%1").arg(newborn + 1));
    auto *layout = new QHBoxLayout(page);
    QList<QWidget *> &order = m_pageOrder[BornPage1 + newborn];
    const auto column = [newborn](const char *name) { return bornColumn(name, newborn); };

    auto *left = new QWidget(page);
    auto *form = new QFormLayout(left);
    const auto row = [&](const QString &caption, QWidget *w) {
        addRow(form, caption, w);
        order << w;
    };
    // These lists have no "no data" item, so the values start at 1: the first item stores 1 and
    // the second 2.
    row(QStringLiteral("Пол"),
        listFor(left, column("GENDER"), {QStringLiteral("Мужской"), QStringLiteral("Женский")}, numbers(2, 1)));
    row(QStringLiteral("Вес"), lineFor(left, column("WEIGHTB")));
    row(QStringLiteral("Рост"), lineFor(left, column("HEIGHTB")));
    row(QStringLiteral("Окружность головы"), lineFor(left, column("CIRCLE_HEAD")));
    row(QStringLiteral("Окружность груди"), lineFor(left, column("CIRCLE_CHEST")));
    row(QStringLiteral("По срокам"), listFor(left, column("TIME_NORM"),
                                             {QStringLiteral("Доношенный"), QStringLiteral("Недоношенный")},
                                             numbers(2, 1)));
    row(QStringLiteral("Оценка по шкале Апгар"), lineFor(left, column("APGAR")));
    const struct
    {
        const char *column;
        const char *caption;
    } marks[] = {{"CRY", "Закричал сразу"},           {"REVIVE", "Меры по оживлению"},
                 {"SCREENING", "Скрининг новорожденного"}, {"DEFECT", "Наличие пороков развития"},
                 {"BTRAUMA", "Родовая травма"},         {"BCG", "БЦЖ"},
                 {"HEPATIT", "Гепатит"}};
    // Column names are plain ASCII and go through fromLatin1, whereas the Russian captions must be
    // read as UTF-8 to come out right.
    for (const auto &mark : marks) {
        QString caption = QString::fromUtf8(mark.caption);
        if (newborn > 0 && caption == QStringLiteral("БЦЖ"))
            caption = QStringLiteral("БСЖ");
        QCheckBox *box = boxFor(left, column(mark.column), caption);
        form->addRow(box);
        order << box;
    }
    layout->addWidget(left);

    auto *right = new QWidget(page);
    auto *rightLayout = new QVBoxLayout(right);
    auto *measures = new QFormLayout;
    rightLayout->addLayout(measures);
    const QString none = QStringLiteral("Не требуется");
    const struct
    {
        const char *column;
        const char *caption;
        const char *one;
        const char *two;
    } lists[] = {
        {"VITAL", "Мониторирование витальных функций", "мониторирование ЧСС, ЧД, сатурации кислорода",
         "ЧСС, ЧД, сатурация кислорода, АД, диурез"},
        {"PARACLIN", "Параклинические обследования", "ОАК, глюкоза, билирубин",
         "ОАК, глюкоза, билирубин + доп.исследования"},
        {"RESPIR", "Респираторная поддержка", "Неинвазивные методы респираторной поддержки", "Проведение ИВЛ"},
        {"INFUZ", "Инфузионная терапия", "Введение глюкозо-солевых растворов", "Введение любого из доп. препаратов"},
        {"DOPOLN", "Дополнительные методы лечения", "Фототерапия и/или антибактериальная терапия",
         "Любой из доп.методов лечения (список)"},
    };
    // The three items store 0, 1 and 2, where 0 is "not required" and 2 the second, fuller text of
    // the row.
    for (const auto &l : lists) {
        QComboBox *combo = listFor(right, column(l.column),
                                   {none, QString::fromUtf8(l.one), QString::fromUtf8(l.two)}, numbers(3));
        addRow(measures, QString::fromUtf8(l.caption), combo);
        order << combo;
    }
    auto *diseases = new QGroupBox(QStringLiteral("Заболевания новорожденного"), right);
    auto *grid = new QGridLayout(diseases);
    for (int i = 1; i <= 5; ++i) {
        const QString code = bornCode(newborn, i);
        QLabel *name = nullptr;
        QLineEdit *edit = codeFor(diseases, code, &name);
        grid->addWidget(new QLabel(QStringLiteral("МКБ%1").arg(i), diseases), i - 1, 0);
        grid->addWidget(edit, i - 1, 1);
        grid->addWidget(name, i - 1, 2);
        order << edit;
        // Adding the code here marks the field as an ICD-10 one for the behaviour code. The entry
        // must be the exact column name, since it is the key into the control and name maps.
        m_icdColumns << code;
    }
    rightLayout->addWidget(diseases);
    // The hospital columns number the first newborn as well, giving LPU1, LPU2 and LPU3.
    // bornColumn would drop the 1, so the name is put together directly.
    const QString lpu = QStringLiteral("LPU%1").arg(newborn + 1);
    QLabel *lpuName = nullptr;
    QLineEdit *lpuEdit = codeFor(right, lpu, &lpuName);
    auto *lpuRow = new QHBoxLayout;
    lpuRow->addWidget(new QLabel(QStringLiteral("Переведен в другой стационар"), right));
    lpuRow->addWidget(lpuEdit);
    lpuRow->addWidget(lpuName, 1);
    rightLayout->addLayout(lpuRow);
    rightLayout->addStretch(1);
    order << lpuEdit;
    m_hospitalColumns << lpu;
    layout->addWidget(right, 1);
    return page;
}

QWidget *TfmPreg::BuildNiiPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsNii"));
    auto *layout = new QVBoxLayout(page);
    QList<QWidget *> &order = m_pageOrder[NiiPage];
    // Pairs of column and caption; these boxes use the default value of 1 and carry no score.
    for (const auto &[column, caption] :
         {std::pair{"NII_GRR", "Находится в гр.риска по хромосомной патологии"},
          std::pair{"NII_NAPR", "Направлена на инвазивную пренатальную диагностику"},
          std::pair{"NII_DIAGYES", "Проведена инвазивная пренатальная диагностика"}}) {
        QCheckBox *box = boxFor(page, QString::fromLatin1(column), QString::fromUtf8(caption));
        layout->addWidget(box);
        order << box;
    }
    auto *choices = new QHBoxLayout;
    layout->addLayout(choices);
    QButtonGroup *exp = radiosFor(page, QStringLiteral("NII_EXP"), QStringLiteral("Прошла экспертный уровень"),
                                  {QStringLiteral("УЗИ скрининг"), QStringLiteral("Биохимический скрининг"),
                                   QStringLiteral("УЗИ + Биохимический скрининг")});
    // radiosFor returns the button group, which is not a widget, so the box to lay out is fetched
    // by its column. This works because radiosFor registers it before returning.
    choices->addWidget(Control(QStringLiteral("NII_EXP")), 1);
    QButtonGroup *vpr = radiosFor(page, QStringLiteral("NII_VPR"), QStringLiteral("Выявлены ВПР по данным скринига"),
                                  {QStringLiteral("синдром Дауна"), QStringLiteral("синдром Эдвардса"),
                                   QStringLiteral("синдром Патау"), QStringLiteral("синдром Кляйнфельтера"),
                                   QStringLiteral("Моносомия"), QStringLiteral("Другое")});
    auto *vprColumn = new QVBoxLayout;
    vprColumn->addWidget(Control(QStringLiteral("NII_VPR")));
    // The free text sits directly below the choice whose last item is "Другое".
    QLineEdit *other = lineFor(page, QStringLiteral("NII_OTHER"), true, -1);
    other->setMaxLength(150);
    vprColumn->addWidget(other);
    choices->addLayout(vprColumn, 1);
    layout->addStretch(1);
    // Each radio button is an Enter stop of its own, in the order it was added to its group, with
    // the free text as the last stop of the page.
    for (QAbstractButton *b : exp->buttons())
        order << b;
    for (QAbstractButton *b : vpr->buttons())
        order << b;
    order << other;
    return page;
}

// The panel lies below the tabs and stays in view whichever page is open. Its fields are bound
// like those of the pages but are not part of any m_pageOrder list.
QWidget *TfmPreg::BuildBottomPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnBottom"));
    auto *layout = new QHBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("Код врача"), panel));
    // The name label is stored straight in laDoctor and is also registered under KODVR, so both
    // ways of reaching it give the same widget.
    edKodVr = codeFor(panel, QStringLiteral("KODVR"), &laDoctor);
    layout->addWidget(edKodVr);
    layout->addWidget(laDoctor, 1);
    dteDateInput = dateFor(panel, QStringLiteral("DATE_INPUT"));
    dteDateInput->setToolTip(QStringLiteral("Дата сохранения"));
    // The date stays bound to DATE_INPUT though it is in no layout. Hiding it explicitly matters:
    // otherwise it would appear along with its parent panel, at an unmanaged position.
    dteDateInput->setVisible(false);
    layout->addWidget(new QLabel(QStringLiteral("Сумма баллов"), panel));
    // The one line on this panel that may hold a negative number, as lineFor gives SUM_BAL the
    // signed pattern.
    edSumBal = lineFor(panel, QStringLiteral("SUM_BAL"));
    layout->addWidget(edSumBal);
    bSave = new QPushButton(QStringLiteral("Сохранить"), panel);
    bSave->setObjectName(QStringLiteral("bSave"));
    bClose = new QPushButton(QStringLiteral("Закрыть"), panel);
    bClose->setObjectName(QStringLiteral("bClose"));
    layout->addWidget(bSave);
    layout->addWidget(bClose);
    return panel;
}
