// The visit editor's pregnancy page: the seventeen criteria lists with their
// Enter order and "Установить НОРМА", the overall estimate that follows the
// complication score, and the Enter moves of its bound fields.
#include "visits/TVisitsFM.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

// Builds the two criteria pages from constant tables, so a list's name, caption, choices and place
// in the Enter order all come from one row. Building must come first: it fills PregnancyOrder,
// which the Enter moves and the "НОРМА" buttons walk, and PregnancyCombos, where the save looks
// lists up by name. A user's choice only puts the pregnancy record into edit; the save later turns
// the chosen indexes into column values. The overall estimate is written into the record at once,
// as the complication score changes.
struct Criterion
{
    // Becomes the object name and the key in PregnancyCombos. The save asks for lists by these
    // names, so a rename here has to be made there too.
    const char *combo;
    const char *label;
    // Positions carry the meaning, because the save reads the index and not the text. Item 0 is
    // "no data", which Delete restores, and item 1 is the normal finding, which the "НОРМА"
    // buttons set.
    std::initializer_list<const char *> items;
};

// Page "Общие характеристики" first, then "Анализы"; in the Enter order.
const Criterion kGeneral[] = {
    {"cbFetusDevelDelay", "Задержка развития плода", {"Нет данных", "Нет", "2ст", "3 ст"}},
    {"cbDopplerMPK", "Допплер МПК", {"Нет данных", "Норма", "2ст", "3 ст"}},
    {"cbKTG", "КТГ", {"Нет данных", "Норма", "7-6", "6 и менее"}},
    {"cbPlacThickError", "Отклонение толщины плаценты",
     {"Нет данных", "Нет", "+/- 9-10 мм от срока", "+/- более 10 мм от срока"}},
    {"cbWater", "Околоплодные воды", {"Нет данных", "Норма", "Многоводие", "Маловодие"}},
    {"cbAntiBodies", "Антирезусные антитела", {"Нет данных", "Rh-, нет", "Rh-, нет при повторной", "Rh-, есть"}},
    {"cbInfectAgent", "Наличие инфекционного возбудителя", {"Нет данных", "Нет", "Носительство", "Острая форма"}}};
// These lists follow kGeneral in PregnancyOrder: the general ones take indexes 0 to 6, so
// cbBillIncrease stands at 7.
const Criterion kAnalyses[] = {
    {"cbBillIncrease", "Повышение билирубина", {"Нет данных", "Нет", "Общий", "Прямой"}},
    {"cbCommonProtein", "Белок общий g/l", {"Нет данных", "Норма", "50-59", "50 и менее"}},
    {"cbGlucosa", "Глюкоза g/l", {"Нет данных", "Норма", "6-7", "8 и более"}},
    {"cbGemoglobin", "Гемоглобин g/l", {"Нет данных", "Норма", "80-100", "79 м менее"}},
    {"cbSistPressure", "Систолическое АД ", {"Нет данных", "81-124", "125-159", "80 и менее - 160 и более"}},
    {"cbDiasistPressure", "Диастолическое АД", {"Нет данных", "41-90", "91-99", "40 и менее - 100 и более"}},
    {"cbProteinurea", "Протеинурия, г/л в разовой порции мочи", {"Нет данных", "Норма", "0.03-0.1", "0.1 и более"}},
    {"cbTromAmount", "Количество тромбоцитов",
     {"Нет данных", "Норма", "до 160*1000000000/л", "100*1000000000/л и менее"}},
    {"cbRFMK", "РФМК", {"Нет данных", "Норма", "В 3 раза больше нормы"}},
    {"cbACTV", "АЧТВ", {"Нет данных", "Норма", "20-40 % от нормы", "41% и более от нормы"}}};

} // namespace

// Call once: a second run would append every list to PregnancyOrder again. The general page must
// already have a grid layout, while the analyses page must have none, as its grid is created here.
void TVisitsFM::buildPregnancyCriteria(QWidget *general, QWidget *analyses)
{
    auto *generalGrid = qobject_cast<QGridLayout *>(general->layout());
    auto *analysesGrid = new QGridLayout(analyses);
    const auto add = [this](QWidget *page, QGridLayout *grid, int row, const Criterion &c) {
        auto *combo = new QComboBox(page);
        combo->setObjectName(QString::fromLatin1(c.combo));
        for (const char *item : c.items)
            combo->addItem(QString::fromUtf8(item));
        grid->addWidget(new QLabel(QString::fromUtf8(c.label), page), row, 0);
        grid->addWidget(combo, row, 1, 1, 4);
        PregnancyCombos.insert(combo->objectName(), combo);
        PregnancyOrder << combo;
        // activated fires for the user's choice but not for setCurrentIndex, so filling the lists
        // from code does not put the record into edit.
        connect(combo, qOverload<int>(&QComboBox::activated), this, &TVisitsFM::PregCBChange);
        for (int key : {Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            kit::onKey(combo, key, [this, combo, key] { return PregCBKeyDown(combo, key); });
    };
    int row = 1;
    for (const Criterion &c : kGeneral)
        add(general, generalGrid, row++, c);
    row = 0;
    for (const Criterion &c : kAnalyses)
        add(analyses, analysesGrid, row++, c);
    bPregNorma1 = kit::button(general, "bPregNorma1", QStringLiteral("Установить НОРМА"));
    bPregNorma2 = kit::button(analyses, "bPregNorma2", QStringLiteral("Установить НОРМА"));
    // After the second loop row is 10, so this button lands in row 18, well below the general
    // lists in rows 1 to 7; the other takes row 10.
    generalGrid->addWidget(bPregNorma1, row + 8, 0);
    analysesGrid->addWidget(bPregNorma2, row, 0);
    for (QPushButton *b : {bPregNorma1, bPregNorma2})
        connect(b, &QPushButton::clicked, this, &TVisitsFM::bPregNorma1Click);

    // textChanged also fires when the text is set by code, so the handler runs when a visit is
    // merely shown.
    connect(edDBComplication, &QLineEdit::textChanged, this, &TVisitsFM::edDBComplicationChange);
    // Enter in the bound fields.
    const auto moveTo = [](QWidget *to) {
        return [to] {
            if (to->isEnabled())
                to->setFocus();
            return true;
        };
    };
    kit::onEnter(edDBWeeksPREG, moveTo(edDBEmbryoHeight));
    // first() is evaluated here, not at the key press, so the lists must already have been added.
    kit::onEnter(edDBEmbryoHeight, moveTo(PregnancyOrder.first()));
    kit::onEnter(edDBComplication, moveTo(edDBGroupRiskPREG));
    kit::onEnter(edDBGroupRiskPREG, [this] {
        if (QPushButton *save = bSaveVisitButton(); save && save->isEnabled())
            save->setFocus();
        return true;
    });
}

QPushButton *TVisitsFM::bSaveVisitButton() const
{
    return m_saveButton;
}

// The estimate is PregBaseScore plus the complication score. With a base of 5, typing 3 gives 8
// and clearing the field gives 5 again; text that is not a whole number brings a message and
// leaves the stored estimate alone.
void TVisitsFM::edDBComplicationChange()
{
    ClientDataSet *preg = m_dm ? m_dm->FcdsVisitPREG : nullptr;
    if (!preg || !preg->Active() || preg->IsEmpty())
        return;
    const QString text = edDBComplication->text().trimmed();
    int estimate = PregBaseScore;
    if (!text.isEmpty()) {
        bool ok = false;
        const int complication = text.toInt(&ok);
        if (!ok) {
            platform::ui::error(QStringLiteral("'%1' не является целым числом").arg(text));
            return;
        }
        estimate += complication;
    }
    // Only a different estimate is written: showing a visit changes nothing.
    platform::db::Field &field = preg->FieldByName(QStringLiteral("PREG_ESTIMATION"));
    // An unset field counts as different, so an estimate of 0 still replaces a null.
    if (!field.IsNull() && field.AsInteger() == estimate)
        return;
    if (!editing(*preg))
        preg->Edit();
    field.SetAsInteger(estimate);
}

// Writes no value. The edit state is one of the signs by which the save knows that the pregnancy
// record has to be posted.
void TVisitsFM::PregCBChange()
{
    ClientDataSet *preg = m_dm ? m_dm->FcdsVisitPREG : nullptr;
    if (preg && preg->Active() && !preg->IsEmpty() && !editing(*preg))
        preg->Edit();
}

// Delete calls PregCBChange itself because setCurrentIndex does not emit activated. Escape leaves
// the editor only when ExistingMode is 1; otherwise the key is consumed without effect.
bool TVisitsFM::PregCBKeyDown(QComboBox *combo, int key)
{
    if (key == Qt::Key_Delete) {
        combo->setCurrentIndex(0);
        PregCBChange();
        combo->hidePopup();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (ExistingMode == 1)
            acExitExecute();
        return true;
    }
    // Enter: the next list in order, the analyses page brought forward at
    // its first; after the last one the trauma field or the save button.
    const int at = PregnancyOrder.indexOf(combo);
    if (at < 0)
        return false;
    if (at + 1 < PregnancyOrder.size()) {
        QComboBox *next = PregnancyOrder.at(at + 1);
        // True when leaving cbInfectAgent, at index 6, for index 7. The page is turned before the
        // focus moves, since a list on a hidden tab cannot take it at once.
        if (at + 1 == int(std::size(kGeneral)))
            pgcPreg->setCurrentIndex(1);
        next->setFocus();
        return true;
    }
    HasInjuryDiagnosis = CheckInjuryDiagnosis();
    if (HasInjuryDiagnosis) {
        // A disabled field would refuse the focus.
        if (!edDBTrauma->isEnabled())
            edDBTrauma->setEnabled(true);
        edDBTrauma->setFocus();
    } else if (QPushButton *save = bSaveVisitButton(); save && save->isEnabled()) {
        save->setFocus();
    }
    return true;
}

// Either button sets the lists of both pages. The record is put into edit explicitly, as
// setCurrentIndex will not trigger that.
void TVisitsFM::bPregNorma1Click()
{
    PregCBChange();
    for (QComboBox *combo : std::as_const(PregnancyOrder))
        combo->setCurrentIndex(1);
}
