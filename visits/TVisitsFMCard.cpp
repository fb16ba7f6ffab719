// The hypertension card of the visit editor: the patient's constant
// parameters and the hypertension visit row on the card's pages, their
// preparation at show, the degree of hypertension and the body-mass index,
// the privilege and dispensary-date fields, the number checks and the Enter
// chain that walks the card section by section.
#include "visits/TVisitsFM.h"

#include "visits/CardWidgets.h"
#include "visits/VisitEntryHelpers.h"
#include "visits/VisitValidation.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/AreaHooks.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace visits::entry;
using platform::db::ClientDataSet;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
using visits::OptionGroup;
namespace kit = platform::ui::kit;

namespace {

// Qt reports the main Enter key and the keypad one under two codes. The key handlers of the card
// ask here, so both walk the chain alike.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QLineEdit *numberEdit(QWidget *parent, const char *name, ClientDataSet *ds, const char *field, int maxLength,
                      const std::function<void(QLineEdit *)> &check)
{
    // With ds null the edit is still built and checked, only bound to no field. textEdited is
    // raised by the user's typing alone, so a value put in by setText does not run the check.
    QLineEdit *e = kit::lineEdit(parent, name, maxLength);
    // The check runs before the binding takes the text: a refused text is
    // emptied and never reaches the row.
    if (check)
        QObject::connect(e, &QLineEdit::textEdited, e, [e, check] { check(e); });
    if (ds)
        FieldBinding::bind(e, ds, QString::fromLatin1(field))->setWriteAtOnce(true);
    return e;
}

QCheckBox *markBox(QWidget *parent, const char *name, const QString &text, ClientDataSet *ds, const char *field)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    if (ds)
        FieldBinding::bind(box, ds, QString::fromLatin1(field))->setWriteAtOnce(true);
    return box;
}

QComboBox *textList(QWidget *parent, const char *name, const QStringList &items, ClientDataSet *ds, const char *field)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    // Adding items to an empty combo box makes the first one current. Going back to -1 keeps an
    // untouched list from showing a choice nobody made, and doing it before the binding exists
    // keeps it from being taken for input.
    combo->setCurrentIndex(-1);
    if (ds)
        FieldBinding::bind(combo, ds, QString::fromLatin1(field))->setWriteAtOnce(true);
    return combo;
}

// The one container a section panel holds: Enter on the tree node focuses
// its first control.
QWidget *panelBody(QWidget *page, const char *panelName)
{
    // The group box must already stand on the page under this name and have a layout: both are
    // used without a test. The body gets the panel's name plus "Body", so pnlComplaints holds
    // pnlComplaintsBody.
    auto *panel = page->findChild<QGroupBox *>(QString::fromLatin1(panelName));
    auto *body = new QWidget(panel);
    body->setObjectName(QString::fromLatin1(panelName) + QStringLiteral("Body"));
    panel->layout()->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    return body;
}

// The statement's first parameter, on the dataset or its provider's source.
void setFirstParam(TDatamod &dm, ClientDataSet *ds, const QVariant &value)
{
    // A dataset with parameters of its own takes the value itself; otherwise it goes to the query
    // behind the dataset's provider. When neither has a parameter nothing is set. It has to be
    // called before the dataset is opened, as the statement reads the value then.
    if (ds->Params().Count() > 0) {
        ds->Params()[0].Value = value;
        return;
    }
    if (DataSetProvider *p = dm.ProviderOf(ds); p && p->DataSet() && p->DataSet()->Params().Count() > 0)
        p->DataSet()->Params()[0].Value = value;
}

const QStringList kSmoking = {QStringLiteral("Не определено"), QStringLiteral("Не курит"), QStringLiteral("Курит"),
                              QStringLiteral("Бросил")};

} // namespace

// ---- The controls ----------------------------------------------------------------

void TVisitsFM::buildCardControls()
{
    // Without a data module both pointers stay null, and the helpers above then build their
    // controls bound to nothing, so the form can still be laid out.
    ClientDataSet *constParams = m_dm ? m_dm->dataSet(QStringLiteral("cdsPatientConstParams")) : nullptr;
    ClientDataSet *ag = m_dm ? m_dm->cdsVisitsAG : nullptr;
    const auto integerCheck = [this](QLineEdit *e) { edDBBPHighChange(e); };
    // The cholesterol values, the body-mass index and, through edWeightChange, the weight share
    // one decimal check. The edit is handed over so that a refusal empties and focuses the field
    // being typed in.
    const auto decimalCheck = [this](QLineEdit *e) { edHolValue1Change(e); };

    // Constant parameters.
    auto *constLayout = new QVBoxLayout(tsConstParams);
    auto *gbConst = new QGroupBox(QStringLiteral(" Неизменяемые параметры : "), tsConstParams);
    gbConst->setObjectName(QStringLiteral("gbConstParams"));
    constLayout->addWidget(gbConst);
    constLayout->addStretch(1);
    auto *constGrid = new QGridLayout(gbConst);
    cbEducationType = textList(gbConst, "cbEducationType",
                               {QStringLiteral("Ниже среднего"), QStringLiteral("Среднее"),
                                QStringLiteral("Средне-техническое"), QStringLiteral("Неполное высшее"),
                                QStringLiteral("Высшее")},
                               constParams, "EDUCATION_TYPE");
    cbProfessionType = textList(gbConst, "cbProfessionType",
                                {QStringLiteral("Преимущественно умственная"),
                                 QStringLiteral("Преимущественно физическая")},
                                constParams, "PROFESSION_TYPE");
    // Three characters still let in heights up to 999. The upper limit of 230 is tested by
    // CheckHeight when the page's tree node is left.
    edHeight = numberEdit(gbConst, "edHeight", constParams, "HEIGHT", 3, integerCheck);
    auto *gbHeredity = new QGroupBox(QStringLiteral(" Наследственность : "), gbConst);
    auto *heredity = new QVBoxLayout(gbHeredity);
    cbParentsIM = markBox(gbHeredity, "cbParentsIM", QStringLiteral("Наличие у родителей ИМ"), constParams, "PARENTS_IM");
    cbParentsMI = markBox(gbHeredity, "cbParentsMI", QStringLiteral("Наличие у родителей МИ"), constParams, "PARENTS_MI");
    heredity->addWidget(cbParentsIM);
    heredity->addWidget(cbParentsMI);
    cbApicriz = textList(gbConst, "cbApicriz",
                         {QStringLiteral("Ремиссия"), QStringLiteral("Улучшение состояния"),
                          QStringLiteral("Прогрессирование"), QStringLiteral("Отсутствие эффекта"),
                          QStringLiteral("Летальный исход")},
                         constParams, "YEAR_APICRIZ");
    int r = 0;
    for (auto [caption, w] : std::initializer_list<std::pair<const char *, QWidget *>>{
             {"Образование", cbEducationType}, {"Профессия", cbProfessionType}, {"Рост", edHeight},
             {"", gbHeredity}, {"Переходный эпикриз :", cbApicriz}}) {
        constGrid->addWidget(new QLabel(QString::fromUtf8(caption), gbConst), r, 0);
        // The row counter moves on here, after the label has taken the same r, so a caption and
        // its control share a row.
        constGrid->addWidget(w, r++, 1);
    }

    // The dispensary page's end reason.
    cbDBDispEndReason = textList(tsDispensary, "cbDBDispEndReason", {}, ag, "END_DISP_REASON");
    // The reason goes under whatever rows the page already has. On a page without a grid layout
    // the list is still created and bound, it just gets no place in a layout.
    if (auto *grid = qobject_cast<QGridLayout *>(tsDispensary->layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral(" Причина снятия с учета : "), tsDispensary), row, 0);
        grid->addWidget(cbDBDispEndReason, row, 1);
    }

    // Physical characteristics.
    auto *physical = new QGridLayout(tsPhysicalParams);
    edWeight = numberEdit(tsPhysicalParams, "edWeight", ag, "WEIGHT", 0, [this](QLineEdit *) { edWeightChange(); });
    edWeightIndex = numberEdit(tsPhysicalParams, "edWeightIndex", ag, "WEIGHT_INDEX", 0, decimalCheck);
    edSleepInDay = numberEdit(tsPhysicalParams, "edSleepInDay", ag, "SLEEP_IN_DAY", 0, integerCheck);
    r = 0;
    for (auto [caption, w] : std::initializer_list<std::pair<const char *, QWidget *>>{
             {"Вес", edWeight}, {"Индекс массы тела", edWeightIndex}, {"Сон в сутки (кол-во часов)", edSleepInDay}}) {
        physical->addWidget(new QLabel(QString::fromUtf8(caption), tsPhysicalParams), r, 0);
        physical->addWidget(w, r++, 1);
    }
    physical->setRowStretch(r, 1);

    // Makes one box per entry, places them one under another in the body, files each in CardBoxes
    // under its object name and returns them in the order given. That order matters: ConnectCard
    // chains Enter along the returned lists, so moving an entry here moves it in the keyboard walk
    // too.
    const auto marks = [&](QWidget *body, std::initializer_list<std::tuple<const char *, const char *, const char *>> list) {
        QList<QCheckBox *> made;
        for (const auto &[name, text, field] : list) {
            QCheckBox *box = markBox(body, name, QString::fromUtf8(text), ag, field);
            body->layout()->addWidget(box);
            CardBoxes.insert(QString::fromLatin1(name), box);
            made << box;
        }
        return made;
    };

    // Anamnesis.
    ComplaintBoxes = marks(panelBody(tsAnamnez, "pnlComplaints"),
                           {{"cbHeadAche", "Головная боль", "HEAD_ACHE"}, {"cbGiddiness", "Головокружение", "GIDDINESS"},
                            {"cbFliesInEyes", "Мушки в глазах", "FLIES_IN_EYES"},
                            {"cbStenocardia", "Стенокардия", "STENOCARDIA"},
                            {"cbPalpitation", "Сердцебиение", "PALPITATION"}, {"cbShortWind", "Одышка", "SHORT_WIND"},
                            {"cbOedemaInFoots", "Отеки в ногах", "OEDEMA_IN_FOOTS"},
                            {"cbPainInFoots", "Боли в ногах", "PAIN_IN_FOOTS"},
                            {"cbOtherComplaints", "Другое", "OTHER_COMPLAINTS"}});
    const auto optionGroup = [&](QWidget *page, const char *panelName, const char *name, const char *title,
                                 const QStringList &items, const char *field) {
        // The group is the panel's first control: Enter on its node reaches
        // the options.
        auto *panel = page->findChild<QGroupBox *>(QString::fromLatin1(panelName));
        auto *g = new OptionGroup(name, QString::fromUtf8(title), items, ag, QString::fromLatin1(field), panel);
        panel->layout()->addWidget(g);
        CardGroups << g;
        return g;
    };
    rgSmoking = optionGroup(tsAnamnez, "pnlSmoking", "rgSmoking", " Курение : ", kSmoking, "SMOKING_STATE");
    rgAlcohol = optionGroup(tsAnamnez, "pnlAlcohol", "rgAlcohol", " Алкоголь : ",
                            {QStringLiteral("Не определено"), QStringLiteral("Не употребляет"),
                             QStringLiteral("Несколько раз в году"), QStringLiteral("1-2 раза в месяц"),
                             QStringLiteral("Неск-ко раз в неделю / ежедневно")},
                            "ALCOHOL_FREQ");
    // The amounts are placed in the same panel as the alcohol options, below them, because they
    // belong to that answer: UpdateAlcoholAmounts enables or empties the whole box by the chosen
    // frequency.
    gbAmount = new QGroupBox(QStringLiteral(" Количество : "), rgAlcohol->parentWidget());
    gbAmount->setObjectName(QStringLiteral("gbAmount"));
    rgAlcohol->parentWidget()->layout()->addWidget(gbAmount);
    auto *amounts = new QGridLayout(gbAmount);
    const std::tuple<const char *, const char *, const char *, const char *, const char *> drinks[] = {
        {"cbBeer", "Пиво", "BEER_DRINK", "edBeer", "BEER_AMOUNT"},
        {"cbWineDry", "Вино сухое/полусухое", "WINE_DRY_DRINK", "edWineDry", "WINE_DRY_AMOUNT"},
        {"cbWineStrong", "Вино крепленое", "WINE_STRONG_DRINK", "edWineStrong", "WINE_STRONG_AMOUNT"},
        {"cbVodka", "Водка, коньяк", "VODKA_DRINK", "edVodka", "VODKA_AMOUNT"}};
    r = 0;
    // A drink's box and its amount are added to DrinkBoxes and DrinkAmounts in the same pass, so
    // equal indexes mean the same drink. The Enter chain pairs them by index, and an entry added
    // to one list alone would shift every pair after it.
    for (const auto &[boxName, text, field, editName, amountField] : drinks) {
        QCheckBox *box = markBox(gbAmount, boxName, QString::fromUtf8(text), ag, field);
        QLineEdit *amount = numberEdit(gbAmount, editName, ag, amountField, 0, integerCheck);
        CardBoxes.insert(QString::fromLatin1(boxName), box);
        DrinkBoxes << box;
        DrinkAmounts << amount;
        amounts->addWidget(box, r, 0);
        amounts->addWidget(amount, r, 1);
        amounts->addWidget(new QLabel(QStringLiteral("грамм"), gbAmount), r++, 2);
    }
    rgPhysicalActivity = optionGroup(tsAnamnez, "pnlPhysicalActivity", "rgPhysicalActivity", " Физическая активность : ",
                                     {QStringLiteral("Не определено"), QStringLiteral("Низкая"),
                                      QStringLiteral("Умеренная"), QStringLiteral("Высокая")},
                                     "PHYSICAL_ACTIVITY");
    rgStressLevel = optionGroup(tsAnamnez, "pnlStressLevel", "rgStressLevel", " Уровень стресса : ",
                                {QStringLiteral("Не определен"), QStringLiteral("Низкий"), QStringLiteral("Средний"),
                                 QStringLiteral("Высокий")},
                                "STRESS_LEVEL");

    // Indicators.
    QWidget *cholesterol = panelBody(tsIndices, "pnlCommonHolestirin");
    // The two cholesterol values are bound to separate fields and carry their own units, мг/дл for
    // the first and ммоль/л for the second.
    edHolValue1 = numberEdit(cholesterol, "edHolValue1", ag, "HOL_VALUE1", 0, decimalCheck);
    edHolValue2 = numberEdit(cholesterol, "edHolValue2", ag, "HOL_VALUE2", 0, decimalCheck);
    for (auto [caption, w, unit] : std::initializer_list<std::tuple<const char *, QWidget *, const char *>>{
             {"Значение 1", edHolValue1, "мг/дл"}, {"Значение 2", edHolValue2, "ммоль/л"}}) {
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(QString::fromUtf8(caption), cholesterol));
        line->addWidget(w);
        line->addWidget(new QLabel(QString::fromUtf8(unit), cholesterol));
        static_cast<QVBoxLayout *>(cholesterol->layout())->addLayout(line);
    }
    rgDiabet = optionGroup(tsIndices, "pnlDiabet", "rgDiabet", " Диабет : ",
                           {QStringLiteral("Неизвестно"), QStringLiteral("Нет"), QStringLiteral("Инсулинозависимый"),
                            QStringLiteral("Инсулинонезависимый")},
                           "DIABET");
    OrganBoxes = marks(panelBody(tsIndices, "pnlOrganTargetDefeats"),
                       {{"cbAteroLargeVessel", "Атеросклероз крупных сосудов (УЗИ или рентгенологически)",
                         "ATERO_LARGE_VESSEL"},
                        {"cbProteinuria", "Протеинурия и/или гиперкреатининемия ", "PROTEINURIA"},
                        {"cbNarrowRetinaVessel", "Сужение сосудов сетчатки", "NARROWING_RETINA_VESSEL"},
                        {"cbGipertrofLeftStomach", "Гипертрофия левого желудочка (ЭХО-КГ)", "GIPERTROF_LEFT_STOMACH"}});
    // The accompanying diseases join the organ boxes in one list, so Enter runs across the two
    // panels: box 3, the last organ one, leads to box 4, cbCVDiseases, and the last of the nine
    // leaves the section.
    OrganBoxes += marks(panelBody(tsIndices, "pnlAccompanyDiseases"),
                        {{"cbCVDiseases", "Цереброваскулярные заболевания                  ", "CV_DISEASES"},
                         {"cbHeartDiseases", "Заболевания сердца ", "HEART_DISEASES"},
                         {"cbKidneysDiseases", "Заболевания почек                               ", "KIDNEYS_DISEASES"},
                         {"cbVesselDiseases", "Заболевания сосудов                             ", "VESSEL_DISEASES"},
                         {"cbRetinopatia", "Тяжелая гипертоническая ретинопатия             ", "RETINOPATIA"}});

    // Miscellaneous.
    rgRiskDegree = optionGroup(tsOthersParams, "pnlRiskDegree", "rgRiskDegree", " Степень риска : ",
                               {QStringLiteral("Не определена"), QStringLiteral("Низкая"), QStringLiteral("Средняя"),
                                QStringLiteral("Высокая"), QStringLiteral("Очень высокая")},
                               "RISK_DEGREE");
    QWidget *spa = panelBody(tsOthersParams, "pnlSHRTreatment");
    cbTreatThisYear = markBox(spa, "cbTreatThisYear", QStringLiteral("В текущем году"), ag, "TREAT_THIS_YEAR");
    cbTreatAGThisYear = markBox(spa, "cbTreatAGThisYear", QStringLiteral("в том числе по артериальной гипертонии"), ag,
                                "TREAT_AG_THIS_YEAR");
    spa->layout()->addWidget(cbTreatThisYear);
    spa->layout()->addWidget(cbTreatAGThisYear);
    // clicked comes from the user only, while toggled would also come when the binding shows
    // another row. The handler writes to the row, so it must not run just because a row is
    // displayed.
    connect(cbTreatAGThisYear, &QCheckBox::clicked, this, &TVisitsFM::cbTreatAGThisYearClick);
    rgHealthSchool = optionGroup(tsOthersParams, "pnlHealthSchool", "rgHealthSchool",
                                 " Обучение в школе здоровья в течение года : ",
                                 {QStringLiteral("Не определено"), QStringLiteral("Да"), QStringLiteral("Нет")},
                                 "HEALTH_SCHOOL_THIS_YEAR");
    rgBludDegree = optionGroup(tsOthersParams, "pnlBludDegree", "rgBludDegree",
                               " Недостаточность кровообращения по степени : ",
                               {QStringLiteral("Не определена"), QStringLiteral("I"), QStringLiteral("II - A"),
                                QStringLiteral("II - B"), QStringLiteral("III")},
                               "NOT_ENOUGH_BLUD_DEGREE");
}

// ---- Keys ---------------------------------------------------------------------------

void TVisitsFM::SetCardKey(QWidget *field, std::function<bool(int)> handler)
{
    // On the whole field: a date box's keys may arrive at its inner edit.
    const bool known = m_cardKeys.contains(field);
    // Setting a key handler for a known field only replaces the old one. The hook is installed
    // once and looks the handler up at each key press, so it finds the newest. PrepareCardControls
    // relies on this, since it sets the handlers of the same options again whenever it runs.
    m_cardKeys.insert(field, std::move(handler));
    if (known)
        return;
    kit::onKeyInArea(field, [this, field](QWidget *, const QKeyEvent &key) {
        // This is a copy on purpose: a handler that sets a new one for its own field does not
        // destroy itself while it runs. Handlers return true for a key they have dealt with and
        // false for one the control should get.
        const std::function<bool(int)> handler = m_cardKeys.value(field);
        return handler && handler(key.key());
    });
}

// Counts the tree from 0, each top node followed by its children, whether expanded or not. If the
// first top node has two children, they are 1 and 2 and the second top node is 3. A node added to
// the tree therefore shifts the numbers the Enter chain uses (1, 3, 4, 10, 15 and 21). Deeper
// levels are not counted, and an index outside the tree gives null.
QTreeWidgetItem *TVisitsFM::CardNode(int index) const
{
    // Nodes count in tree order: the top ones and their children.
    int n = 0;
    for (int i = 0; i < tvVisitInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tvVisitInfo->topLevelItem(i);
        if (n++ == index)
            return top;
        for (int c = 0; c < top->childCount(); ++c)
            if (n++ == index)
                return top->child(c);
    }
    return nullptr;
}

void TVisitsFM::SelectCardNode(int index)
{
    QTreeWidgetItem *node = CardNode(index);
    if (!node)
        return;
    tvVisitInfo->setCurrentItem(node);
    // Selecting the node runs the handler attached in ExpandCardTree, which may refuse to leave
    // the former node, select it again and focus the field at fault. The tree takes the focus only
    // if the new node really stayed current; otherwise it would pull the focus away from that
    // field.
    if (tvVisitInfo->currentItem() == node)
        tvVisitInfo->setFocus();
}

void TVisitsFM::ConnectCard()
{
    // Wraps a step into a key handler that takes Enter and leaves other keys to the control. The
    // steps below copy the widget pointers as they are at this moment and take the last element of
    // the box lists, so buildCardControls must have run before ConnectCard.
    const auto enterTo = [this](QWidget *from, std::function<void()> go) {
        SetCardKey(from, [go](int key) {
            if (!isEnter(key))
                return false;
            go();
            return true;
        });
    };
    const auto to = [](QWidget *w) { return [w] { kit::EnterOrder::moveTo(w); }; };
    // The list drops down only when moveTo reports success, so a list that could not be reached
    // does not pop up away from the focus.
    const auto toOpened = [](QComboBox *c) {
        return [c] {
            if (kit::EnterOrder::moveTo(c))
                c->showPopup();
        };
    };
    const auto toNode = [this](int index) { return [this, index] { SelectCardNode(index); }; };

    // Constant parameters; Delete empties the three lists.
    enterTo(edHeight, to(cbParentsIM));
    enterTo(cbParentsIM, to(cbParentsMI));
    enterTo(cbParentsMI, toOpened(cbApicriz));
    // Enter walks this page from education to the opened profession list, then height, the two
    // heredity marks, the opened epicrisis list and finally tree node 1. The lists have one
    // handler between them, because Delete works alike in all three.
    const std::pair<QComboBox *, const char *> lists[] = {
        {cbEducationType, "EDUCATION_TYPE"}, {cbProfessionType, "PROFESSION_TYPE"}, {cbApicriz, "YEAR_APICRIZ"}};
    for (const auto &[combo, field] : lists)
        SetCardKey(combo, [this, combo = combo, field = QString::fromLatin1(field)](int key) {
            if (isEnter(key)) {
                if (combo == cbEducationType)
                    toOpenedList(cbProfessionType);
                else if (combo == cbProfessionType)
                    kit::EnterOrder::moveTo(edHeight);
                else
                    SelectCardNode(1);
                return true;
            }
            if (key != Qt::Key_Delete)
                return false;
            combo->hidePopup();
            ClientDataSet *params = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"));
            combo->setCurrentIndex(-1);
            // The null is written to the field directly instead of relying on the list's reset to
            // reach the row. When the patient's row is not open, only the list is emptied.
            if (params && params->Active() && !params->IsEmpty()) {
                editRow(*params);
                params->FieldByName(field).SetValue(QVariant());
            }
            return true;
        });

    // Dispensary page.
    const auto dateKeys = [this](NullableDateEdit *date, std::function<QWidget *()> next) {
        SetCardKey(date, [this, date, next](int key) {
            if (isEnter(key)) {
                // Enter goes from the next visit to the last visit, the start, the end and then
                // the end reason. The cast gives the conditional a common type: a date edit
                // pointer and a combo box pointer have none of their own.
                kit::EnterOrder::moveTo(date == dteNextVisit   ? dteLastVisit
                                        : date == dteLastVisit ? dteDispBegin
                                        : date == dteDispBegin ? static_cast<QWidget *>(dteDispEnd)
                                                               : cbDBDispEndReason);
                return true;
            }
            // A date given no next step does not take Delete here. That is the start date, bound
            // with an empty function below: the key is passed on and the date edit deals with it
            // as it would anyway.
            if (key != Qt::Key_Delete || !next)
                return false;
            editRow(*m_dm->cdsVisitsAG);
            editRow(*m_dm->cdsVisit);
            date->setNull();
            // The end date and the end reason go together. Deleting the date empties the reason,
            // and Delete in the reason list empties the date, so neither is left standing alone.
            if (date == dteDispEnd) {
                cbDBDispEndReason->setCurrentIndex(-1);
                ClientDataSet *ag = m_dm->cdsVisitsAG;
                if (ag->Active() && editing(*ag))
                    ag->FieldByName(QStringLiteral("END_DISP_REASON")).SetValue(QVariant());
            }
            kit::EnterOrder::moveTo(next());
            return true;
        });
    };
    dateKeys(dteNextVisit, [this] { return dteDispEnd; });
    // The target is worked out when Delete is pressed, not when the card is connected: from the
    // last visit the focus goes to the start date while that is still empty, and otherwise
    // straight to the end date.
    dateKeys(dteLastVisit, [this]() -> QWidget * { return dteDispBegin->isNull() ? dteDispBegin : dteDispEnd; });
    dateKeys(dteDispBegin, {});
    dateKeys(dteDispEnd, [this] { return edKodLgotaAG; });
    SetCardKey(cbDBDispEndReason, [this](int key) {
        if (isEnter(key)) {
            kit::EnterOrder::moveTo(edKodLgotaAG);
            return true;
        }
        if (key != Qt::Key_Delete)
            return false;
        cbDBDispEndReason->hidePopup();
        cbDBDispEndReason->setCurrentIndex(-1);
        // The date is emptied with its change reaction switched off, because this handler takes
        // the rows into edit itself below. The switch has to be put back right after, or the
        // user's later date changes would go unnoticed.
        SetDateEventsAttached(false);
        dteDispEnd->setNull();
        SetDateEventsAttached(true);
        ClientDataSet *ag = m_dm->cdsVisitsAG;
        if (ag->Active() && !ag->IsEmpty()) {
            editRow(*ag);
            ag->FieldByName(QStringLiteral("END_DISP_REASON")).SetValue(QVariant());
        }
        // The visit row is taken into edit even when there is no hypertension row to change.
        editRow(*m_dm->cdsVisit);
        return true;
    });
    for (NullableDateEdit *d : {dteNextVisit, dteLastVisit, dteDispBegin, dteDispEnd}) {
        connect(d, &NullableDateEdit::valueChanged, this, &TVisitsFM::dteNextVisitChange);
        // Entering a date: the caret at the start, nothing selected.
        kit::caretToStartOnFocus(d);
    }

    // Privilege code: checked on leaving and on Enter, F3 and a double click pick.
    auto *lgota = new kit::CodedField(edKodLgotaAG, laLgotaName);
    // Enter has a handler of its own, set below, which checks the code and then moves on. The
    // field's built-in check on Enter stays off so that a wrong code is not reported twice for one
    // key press.
    lgota->CheckOnEnter = false;
    lgota->Check = [this] { return edKodLgotaAGExit(); };
    lgota->Pick = [this] { edKodLgotaAGDblClick(); };
    SetCardKey(edKodLgotaAG, [this](int key) { return edKodLgotaAGKeyDown(key); });
    enterTo(edKodDoctorAG, toNode(3));

    // Physical characteristics and the body-mass index.
    enterTo(edWeight, to(edWeightIndex));
    enterTo(edWeightIndex, to(edSleepInDay));
    enterTo(edSleepInDay, toNode(4));
    // The index is worked out both on leaving the weight and on entering the index. The second
    // also covers a user who reaches the index from elsewhere after the height was changed.
    kit::onFocusOut(edWeight, [this] { edWeightExit(); });
    kit::onFocusIn(edWeightIndex, [this] { edWeightIndexEnter(); });

    // Anamnesis.
    for (int i = 0; i + 1 < ComplaintBoxes.size(); ++i)
        enterTo(ComplaintBoxes[i], to(ComplaintBoxes[i + 1]));
    // The chosen option is looked up at the key press, so Enter lands on the answer of the row
    // shown then. As in FocusOptionGroup, a group without a choice leaves the focus where it is.
    const auto toGroup = [](OptionGroup *g) {
        return [g] {
            if (QAbstractButton *b = g->selected())
                kit::EnterOrder::moveTo(b);
        };
    };
    enterTo(ComplaintBoxes.last(), toGroup(rgSmoking));
    // The four drinks give the walk box 0, amount 0, box 1, amount 1 and so on up to amount 3.
    // That last amount has no next box and is joined to the physical activity group after the
    // loop.
    for (int i = 0; i < DrinkBoxes.size(); ++i) {
        enterTo(DrinkBoxes[i], to(DrinkAmounts[i]));
        if (i + 1 < DrinkBoxes.size())
            enterTo(DrinkAmounts[i], to(DrinkBoxes[i + 1]));
    }
    enterTo(DrinkAmounts.last(), toGroup(rgPhysicalActivity));

    // Indicators.
    enterTo(edHolValue1, to(edHolValue2));
    enterTo(edHolValue2, toGroup(rgDiabet));
    for (int i = 0; i + 1 < OrganBoxes.size(); ++i)
        enterTo(OrganBoxes[i], to(OrganBoxes[i + 1]));
    enterTo(OrganBoxes.last(), toNode(15));

    // Miscellaneous.
    enterTo(cbTreatThisYear, to(cbTreatAGThisYear));
    enterTo(cbTreatAGThisYear, toGroup(rgHealthSchool));

    // Number checks.
    for (QLineEdit *e : {edDBBPHigh, edDBBPLow})
        connect(e, &QLineEdit::textEdited, this, [this, e] { edDBBPHighChange(e); });
    for (QLineEdit *e : {edDBBPHigh, edDBBPLow})
        SetCardKey(e, [this, e](int key) { return edDBBPHighKeyDown(e, key); });

    // The amounts of the drinks follow the alcohol frequency.
    ClientDataSet *ag = m_dm ? m_dm->cdsVisitsAG : nullptr;
    if (ag) {
        // A newly shown row brings another frequency without any field being edited, so these two
        // signals are needed beside the field change below.
        for (auto signal : {&ClientDataSet::dataSetChanged, &ClientDataSet::scrolled})
            connect(ag, signal, this, [this] { UpdateAlcoholAmounts(); });
        // A null field names no single column, so the frequency may have changed too. Changes
        // reported for other columns are skipped, which also keeps the amounts that
        // UpdateAlcoholAmounts writes from starting it over.
        connect(ag, &ClientDataSet::recordChanged, this, [this](platform::db::Field *f) {
            if (!f || f->FieldName() == QLatin1String("ALCOHOL_FREQ"))
                UpdateAlcoholAmounts();
        });
    }
}

void TVisitsFM::toOpenedList(QComboBox *combo)
{
    if (kit::EnterOrder::moveTo(combo))
        combo->showPopup();
}

// ---- Preparation -------------------------------------------------------------------

bool TVisitsFM::EnsureConstParams()
{
    // On true the dataset is open with a row for the current patient. On false the user has
    // already been told why, and acPrepareAGVisitExecute gives up before it changes the visit.
    ClientDataSet *params = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"));
    QString refusedKind, refused;
    // During this call a refused row is not reported by the dataset's usual handler. Its class and
    // text are kept for the single message below. The temporary handler refers to local variables,
    // so the guard must put the former one back on every way out.
    auto reconcile = std::exchange(params->OnReconcileError, [&](ClientDataSet &, const platform::db::ReconcileError &e,
                                                                  platform::db::ReconcileAction &) {
        refusedKind = e.className;
        refused = e.message;
    });
    auto restore = qScopeGuard([&] { params->OnReconcileError = reconcile; });
    try {
        const int idp = currentPatient().Key();
        // The dataset is closed first so that the opening below runs the statement anew with this
        // patient's key, instead of keeping the rows of the patient before.
        params->Close();
        setFirstParam(*m_dm, params, idp);
        params->Open();
        if (params->IsEmpty()) {
            // A patient without constant parameters gets a row at once, with both heredity marks
            // at 0 and today's date, and it is written to the database straight away. The controls
            // of the page then have a row to work on.
            params->Append();
            params->FieldByName(QStringLiteral("IDP")).SetAsInteger(idp);
            params->FieldByName(QStringLiteral("PARENTS_IM")).SetAsInteger(0);
            params->FieldByName(QStringLiteral("PARENTS_MI")).SetAsInteger(0);
            params->FieldByName(QStringLiteral("YEAR_APICRIZ")).SetAsString(QString::number(-1));
            params->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(QDate::currentDate());
            params->Post();
            // With no errors tolerated, a refused row comes back as a count and not as an
            // exception. Throwing here sends it the same way as a failed opening, so one catch
            // cleans up and reports both.
            if (params->ApplyUpdates(0) > 0)
                throw platform::db::Error(platform::db::ErrorKind::Database, refused);
        }
        TDatamod *dm = m_dm;
        // The handler is attached only after the row is there, and it holds the data module, not
        // the form, so it does not depend on the form staying alive.
        params->AfterEdit = [dm](ClientDataSet &ds) { dm->cdsPatientConstParamsAfterEdit(ds); };
        return true;
    } catch (const std::exception &e) {
        // Nothing of the failed row stays behind to be written with the visit.
        if (params->Active()) {
            if (editing(*params))
                params->Cancel();
            params->CancelUpdates();
        }
        const auto *db = dynamic_cast<const platform::db::Error *>(&e);
        // For a refused row the message names the class the reconcile handler received, not that
        // of the general error thrown above. Any other failure is named by its own kind.
        const QString kind = db && !refusedKind.isEmpty() ? refusedKind : kit::kindName(e);
        platform::ui::error(QStringLiteral("Ошибка БД при создании неизменяемых данных пациента.\r"
                                           "Работа в параметрами АГ-пациента невозможна\r\r")
                            + kind + QStringLiteral("\r") + kit::messageText(e));
        return false;
    }
}

void TVisitsFM::ExpandCardTree()
{
    for (int i = 0; i < tvVisitInfo->topLevelItemCount(); ++i)
        tvVisitInfo->topLevelItem(i)->setExpanded(true);
    // This takes the second top-level node, while CardNode(1) would give the first node's child if
    // it has one: the two ways of counting must not be mixed.
    QTreeWidgetItem *visitNode = tvVisitInfo->topLevelItem(1);
    // The first selection is made silently, so no leaving check runs for whatever node was current
    // before. The page is then switched by a direct call, which also works when the node was
    // current already and no signal would have come.
    tvVisitInfo->blockSignals(true);
    tvVisitInfo->setCurrentItem(visitNode);
    tvVisitInfo->blockSignals(false);
    tvVisitInfoChange(visitNode);
    // The method may run again for the same form. A second connection would run the leaving check
    // and the page switch twice for each move in the tree.
    if (m_treeEventsAttached)
        return;
    m_treeEventsAttached = true;
    connect(tvVisitInfo, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                if (m_treeReverting || !current)
                    return;
                if (previous && previous != current)
                    if (QWidget *fault = tvVisitInfoChanging(previous)) {
                        m_treeReverting = true;
                        // Selecting the former node raises the same signal again. The flag makes
                        // that nested call return at once; without it the node just refused would
                        // itself be checked for leaving. The page needs no switching back, as
                        // tvVisitInfoChange was not called yet.
                        tvVisitInfo->setCurrentItem(previous);
                        m_treeReverting = false;
                        fault->setFocus();
                        return;
                    }
                tvVisitInfoChange(current);
            });
}

QWidget *TVisitsFM::tvVisitInfoChanging(QTreeWidgetItem *leaving)
{
    ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
    // Null lets the move go through; a widget means the page is refused and that widget gets the
    // focus. The checks apply only while the visit row is in edit, and only to a top node being
    // left: a section under one has none.
    if (!visit || !visit->Active() || !editing(*visit) || leaving->parent())
        return nullptr;
    switch (tvVisitInfo->indexOfTopLevelItem(leaving)) {
    case 0:
        return CheckHeight();
    case 1:
        return ValidateVisit();
    case 2:
        return ExistingMode != 1 ? ValidateDispensaryDates() : nullptr;
    default:
        return nullptr;
    }
}

void TVisitsFM::PrepareCardControls()
{
    ClientDataSet *reasons = m_dm->dataSet(QStringLiteral("cdsDispEndReason"));
    if (!reasons->Active())
        reasons->Open();
    // The dispensary list's reason names open the book before any editor,
    // so the clinic's own reasons go in whenever they are not there yet.
    if (CurrentLpuKind.trimmed() == QStringLiteral("Псих.") && !reasons->Locate(QStringLiteral("ID"), 5)) {
        // A psychiatric clinic's own reasons live in memory only: outside
        // the change log nothing can ever write them to the book.
        const bool logging = reasons->LogChanges();
        reasons->SetLogChanges(false);
        auto relog = qScopeGuard([&] { reasons->SetLogChanges(logging); });
        for (const auto &[id, name] : {std::pair<int, const char *>{5, "Сниж. общ.опасности"},
                                       {6, "Пропал без вести"}, {7, "Новое угол. дело"}}) {
            // The three reasons are added together, so the search for ID 5 above answers for 6 and
            // 7 as well, and a later run with the book still open adds nothing twice.
            reasons->Append();
            reasons->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            reasons->FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(name));
            reasons->Post();
        }
    }
    // Filling the list is no choice of the user's.
    const QString shown = cbDBDispEndReason->currentText();
    cbDBDispEndReason->blockSignals(true);
    cbDBDispEndReason->clear();
    for (reasons->First(); !reasons->Eof(); reasons->Next())
        cbDBDispEndReason->addItem(reasons->FieldByName(QStringLiteral("NAME")).AsString());
    // Clearing the list lost the choice, so it is looked up again by its text. A text no longer in
    // the book gives -1, which leaves nothing chosen.
    cbDBDispEndReason->setCurrentIndex(cbDBDispEndReason->findText(shown));
    cbDBDispEndReason->blockSignals(false);
    // The row's reason could not be shown while the list lacked it, and signals were off during
    // the filling. The binding is therefore asked to show the field once more.
    if (auto *binding = cbDBDispEndReason->findChild<FieldBinding *>())
        binding->refresh();

    // Every option of a group moves on by the group's Enter.
    const std::pair<OptionGroup *, std::function<void()>> groups[] = {
        {rgSmoking, [this] { FocusOptionGroup(rgAlcohol); }},
        {rgAlcohol,
         [this] {
             // When the frequency says the patient does not drink, the amounts are disabled, and
             // Enter goes past them to the physical activity group.
             QCheckBox *beer = DrinkBoxes.first();
             if (gbAmount->isEnabled() && beer->isEnabled())
                 kit::EnterOrder::moveTo(beer);
             else
                 FocusOptionGroup(rgPhysicalActivity);
         }},
        {rgPhysicalActivity, [this] { FocusOptionGroup(rgStressLevel); }},
        {rgStressLevel, [this] { SelectCardNode(10); }},
        {rgDiabet, [this] { kit::EnterOrder::moveTo(OrganBoxes.first()); }},
        {rgRiskDegree, [this] { kit::EnterOrder::moveTo(cbTreatThisYear); }},
        {rgHealthSchool, [this] { FocusOptionGroup(rgBludDegree); }},
        {rgBludDegree, [this] { SelectCardNode(21); }}};
    // Enter may be pressed on whichever option of a group has the focus, so each one gets the
    // handler. The step is copied into it, because the array above ends with this method.
    for (const auto &[group, go] : groups)
        for (QAbstractButton *option : group->options())
            SetCardKey(option, [go = go](int key) {
                if (!isEnter(key))
                    return false;
                go();
                return true;
            });
}

void TVisitsFM::FocusOptionGroup(OptionGroup *group)
{
    // A group with no choice made keeps the focus where it is.
    if (QAbstractButton *b = group->selected())
        kit::EnterOrder::moveTo(b);
}

// ---- Computed values ---------------------------------------------------------------

void TVisitsFM::ShowHypertensionDegree()
{
    ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr;
    if (!visit || !visit->Active() || visit->IsEmpty()) {
        // Without a visit the label is emptied, or the degree of the visit shown before would stay
        // on the screen.
        stAGDegree->clear();
        return;
    }
    // The raw field values are passed instead of numbers, so a pressure not entered stays distinct
    // from a pressure of 0.
    stAGDegree->setText(visits::HypertensionDegree(visit->FieldByName(QStringLiteral("HIGH_BLOOD_PRESSURE")).Value(),
                                                   visit->FieldByName(QStringLiteral("LOW_BLOOD_PRESSURE")).Value()));
}

void TVisitsFM::UpdateWeightIndex()
{
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    ClientDataSet *params = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"));
    if (!ag->Active() || ag->IsEmpty())
        return;
    // A missing row or an empty height both come out as 0. The height and the weight are read from
    // the rows, not from the edits, so only what has reached the datasets counts.
    const int height = params && params->Active() && !params->IsEmpty()
                           ? params->FieldByName(QStringLiteral("HEIGHT")).AsInteger()
                           : 0;
    const std::optional<double> index =
        visits::BodyMassIndex(height, ag->FieldByName(QStringLiteral("WEIGHT")).AsFloat());
    // With no index to be had, the stored one stays as it is and the row is not taken into edit.
    if (!index)
        return;
    editRow(*ag);
    // The index is kept to two decimals: 27.6817 becomes 2768.17, is rounded to 2768 and stored as
    // 27.68. It replaces an index typed in by hand whenever this runs.
    ag->FieldByName(QStringLiteral("WEIGHT_INDEX")).SetAsFloat(std::round(*index * 100) / 100);
}

void TVisitsFM::edWeightExit()
{
    UpdateWeightIndex();
}

void TVisitsFM::edWeightIndexEnter()
{
    UpdateWeightIndex();
}

QWidget *TVisitsFM::CheckHeight()
{
    const QString text = edHeight->text().trimmed();
    // 230 passes and 231 is refused. An empty field passes, and so does a text that is not a
    // number, as toInt turns it into 0. The returned edit gets the focus from the tree's change
    // handler.
    if (!text.isEmpty() && text.toInt() > 230) {
        platform::ui::error(QStringLiteral("Подозрительно большой рост"));
        return edHeight;
    }
    return nullptr;
}

void TVisitsFM::cbTreatAGThisYearClick()
{
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    if (!ag->Active() || !editing(*ag))
        return;
    const bool ticked = cbTreatAGThisYear->isChecked();
    // The mark for treatment in the current year follows the one for hypertension in both
    // directions: ticking sets it to 1, unticking to 0. The field is written and the box set as
    // well, so row and screen agree without waiting for a refresh. setChecked raises no clicked
    // signal.
    ag->FieldByName(QStringLiteral("TREAT_THIS_YEAR")).SetAsInteger(ticked ? 1 : 0);
    cbTreatThisYear->setChecked(ticked);
}

void TVisitsFM::UpdateAlcoholAmounts()
{
    // Dataset signals can come for a visit of another kind or before the amounts box is built; in
    // both cases there is nothing to adjust.
    if (VisitKind != 1 || !gbAmount)
        return;
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    const int frequency = ag->Active() && !ag->IsEmpty() ? ag->FieldByName(QStringLiteral("ALCOHOL_FREQ")).AsInteger() : 0;
    // Counted from 0, the options of rgAlcohol from 2 to 4 stand for drinking. 0 (not defined) and
    // 1 (does not drink) switch the amounts off, and so does a missing row, which reads as 0. A
    // new option in that list means new limits here.
    const bool drinks = frequency >= 2 && frequency <= 4;
    if (gbAmount->isEnabled() != drinks)
        gbAmount->setEnabled(drinks);
    if (drinks)
        return;
    for (QCheckBox *box : std::as_const(DrinkBoxes))
        if (box->isChecked())
            box->setChecked(false);
    for (QLineEdit *amount : std::as_const(DrinkAmounts))
        if (!amount->text().isEmpty()) {
            // setText raises no textEdited, so the binding is told to write the emptied amount
            // itself. It does so only for a row already in edit: merely showing a row must not
            // start changing it.
            amount->setText(QString());
            if (ag->Active() && editing(*ag))
                if (auto *binding = amount->findChild<FieldBinding *>())
                    binding->writeValue();
        }
}

// ---- Checks on change --------------------------------------------------------------

namespace {

// A refused number: the box, the field emptied and kept in focus.
bool numberRefused(QLineEdit *edit)
{
    platform::ui::error(QStringLiteral("Не число!"));
    // clear raises textChanged but not textEdited, so the check does not run a second time for the
    // emptied field.
    edit->clear();
    edit->setFocus();
    return false;
}

} // namespace

bool TVisitsFM::edHolValue1Change(QLineEdit *edit)
{
    // The check runs at every keystroke, so a lone minus is refused as soon as it is typed. An
    // empty text is accepted, which lets a value be deleted. The C locale fixes the decimal point
    // whatever the system's settings: 5.2 passes, 5,2 does not.
    const QString text = edit->text().trimmed();
    bool ok = text.isEmpty();
    if (!ok)
        QLocale::c().toDouble(text, &ok);
    return ok || numberRefused(edit);
}

bool TVisitsFM::edWeightChange()
{
    return edHolValue1Change(edWeight);
}

// ---- Dispensary page ---------------------------------------------------------------

void TVisitsFM::dteNextVisitChange()
{
    // All four dates of the dispensary page report here. While the switch is off, dates set by
    // code do not count as the user's changes and take no row into edit.
    if (!m_dateEventsAttached || !m_dm)
        return;
    // While a visit is being prepared with MiRegisterVisitPending set, the hypertension row is
    // left alone and only the visit goes into edit.
    if (!MiRegisterVisitPending)
        editRow(*m_dm->cdsVisitsAG);
    // The visit row must be in edit too: tvVisitInfoChanging checks the dispensary dates only
    // then, so a changed date would otherwise leave the page unchecked.
    editRow(*m_dm->cdsVisit);
}

namespace {

std::optional<QString> privilegeName(TDatamod &dm, const QString &text)
{
    // There are three outcomes, which the callers tell apart: the name for a code in the book, an
    // empty optional for a number the book lacks, and an exception for a text such as 12a that is
    // no whole number.
    bool number = false;
    const int code = text.toInt(&number);
    if (!number)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' не является целым числом").arg(text));
    return codeName(dm, "cdsLgota", code);
}

} // namespace

bool TVisitsFM::edKodLgotaAGExit()
{
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    // A row that is only being looked at is not checked, so passing through the field never brings
    // up an error about an old code.
    if (!ag->Active() || !editing(*ag))
        return true;
    const QString text = edKodLgotaAG->text().trimmed();
    if (text.isEmpty()) {
        laLgotaName->clear();
        return true;
    }
    try {
        if (const std::optional<QString> name = privilegeName(*m_dm, text)) {
            laLgotaName->setText(*name);
            return true;
        }
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return false;
    }
    // Only a whole number absent from the book gets this far, since other texts have left through
    // the catch. The old name is removed, so it does not stand beside a code it does not belong
    // to.
    platform::ui::error(QStringLiteral("Код льготы не найден в справочнике"));
    laLgotaName->clear();
    return false;
}

bool TVisitsFM::edKodLgotaAGKeyDown(int key)
{
    if (!isEnter(key))
        return false;
    const QString text = edKodLgotaAG->text().trimmed();
    if (text.isEmpty()) {
        laLgotaName->clear();
        // The privilege is optional: an empty code just clears the name and goes on to the
        // diagnosis code.
        kit::EnterOrder::moveTo(medKodMKB);
        return true;
    }
    try {
        if (const std::optional<QString> name = privilegeName(*m_dm, text)) {
            laLgotaName->setText(*name);
            editRow(*m_dm->cdsVisit);
            kit::EnterOrder::moveTo(medKodMKB);
            return true;
        }
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        // True here means that the key was dealt with, not that the code is right, unlike the
        // result of edKodLgotaAGExit. Enter is used up and the focus stays in the field for a
        // correction.
        return true;
    }
    platform::ui::error(QStringLiteral("Код льготы не найден в справочнике"));
    laLgotaName->clear();
    return true;
}

void TVisitsFM::edKodLgotaAGDblClick()
{
    // The ICD-10 field is next however the picker ends.
    auto next = qScopeGuard([this] { medKodMKB->setFocus(); });
    const auto open = registry().Link(links::ReferenceBookWindow);
    // When no reference window is registered, the double click only moves the focus on, through
    // the guard above.
    if (!open)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Категории льгот");
    call.editMode = 0;
    call.caption = QStringLiteral("Категории льгот");
    try {
        const std::optional<PickedRow> picked = open(this, call);
        if (!picked)
            return;
        ClientDataSet *ag = m_dm->cdsVisitsAG;
        // The choice needs a hypertension row to go into; without one it is dropped and the name
        // label stays as it was.
        if (!ag->Active() || ag->IsEmpty())
            return;
        editRow(*ag);
        ag->FieldByName(QStringLiteral("KOD_LGOTA")).SetAsInteger(picked->code.toInt());
        laLgotaName->setText(picked->name);
        editRow(*m_dm->cdsVisit);
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
    }
}

// ---- Pressures ---------------------------------------------------------------------

bool TVisitsFM::edDBBPHighKeyDown(QLineEdit *field, int key)
{
    if (!isEnter(key))
        return false;
    // The pressure is mandatory for visits of kind 1, and for those of kind 0 only while one of
    // the two pending flags is set. acPrepareAGVisitExecute raises the first of them for the time
    // of its run and drops it at the end.
    const bool required = VisitKind == 1 || (VisitKind == 0 && (AgRegisterVisitPending || MiRegisterVisitPending));
    if (required && field->text().trimmed().isEmpty()) {
        platform::ui::error(QStringLiteral("Не заполнено обязательное поле \"ДАВЛЕНИЕ\""));
        field->setFocus();
        return true;
    }
    // Both pressure fields share this handler. The upper one leads to the lower, so the code below
    // runs for the lower one alone.
    if (field == edDBBPHigh) {
        kit::EnterOrder::moveTo(edDBBPLow);
        return true;
    }
    ClientDataSet *diseases = m_dm->cdsDiseases;
    // After the pressures come the diagnoses. If ExistingMode is not 0 or the list already has
    // entries, the grid gets the focus; for an empty list in mode 0 the adding of a diagnosis
    // starts at once, which spares the user a step.
    if (ExistingMode != 0 || (diseases->Active() && !diseases->IsEmpty()))
        dbgVisitDiseases->setFocus();
    else
        acAddDiseaseExecute();
    return true;
}
