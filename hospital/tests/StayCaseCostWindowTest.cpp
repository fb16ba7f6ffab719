// The card's cost button: its enabling by the payment kind, the refusal
// without a discharge date, and a discharge year without grouping rules.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

using namespace hospital;
using namespace hospital::testing;

namespace {

// Checks how the card's cost calculation behaves when it is offered, refused and carried out. Each
// test gets a card already in editing from editedCard, then switches pages or calls sbCalcClick
// directly, and reads the outcome from the messages, the labels and the stay's fields. The seeded
// stay carries an old cost and group, so an untouched stay and a recalculated one are easy to tell
// apart.
class StayCaseCostWindowTest : public StayTest
{
protected:
    double num(const char *column) { return stays().FieldByName(QString::fromLatin1(column)).AsFloat(); }
    // The rows must exist before openPatient, and the card is built after it. COST 5 and KSG
    // st10.001 are leftovers to be kept or replaced, while the tariff for department 5 is 1000. An
    // empty `leave` makes a stay without a discharge date.
    std::unique_ptr<TStacionarFM> editedCard(const QDate &leave)
    {
        row(QStringLiteral("OTDEL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).set(QStringLiteral("PL_BOLN"), 0).insert();
        row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("OTD"), 5)
            .set(QStringLiteral("WID"), 1).set(QStringLiteral("DATEP"), d(1, 1, 2020))
            .set(QStringLiteral("PRICE"), 1000).insert();
        addPatient(1);
        addStay(1, 1, d(1, 1, 2025), leave, [](RowBuilder &r) {
            r.set(QStringLiteral("OTDEL"), 5).set(QStringLiteral("HELPKIND"), 1).set(QStringLiteral("VIDFIN"), 1)
                .set(QStringLiteral("BED_DAYS"), 9).set(QStringLiteral("RESULT"), 1)
                .set(QStringLiteral("MKB_MAIN"), QStringLiteral("I10")).set(QStringLiteral("COST"), 5)
                .set(QStringLiteral("KSG"), QStringLiteral("st10.001"));
        });
        openPatient(1);
        auto card = std::make_unique<TStacionarFM>();
        card->show();
        card->updateActions();
        card->acEdit->trigger();
        card->updateActions();
        return card;
    }
};

TEST_F(StayCaseCostWindowTest, TheButtonFollowsThePaymentKind)
{
    auto card = editedCard(d(10, 1, 2025));
    card->pgcStac->setCurrentWidget(card->tsWork);
    // Coming back to the page is what re-evaluates the button, so the tests leave it and return
    // after a change of kind.
    card->pgcStac->setCurrentWidget(card->tsLeaveOut);
    EXPECT_TRUE(card->sbCalc->isEnabled());
    // Kind 2 closes the button, 5 opens it again, and text that is not a number closes it without
    // an error.
    for (const auto &[kind, enabled] : {std::pair{"2", false}, {"5", true}, {"x", false}}) {
        card->edPaymentKind->setText(QString::fromLatin1(kind));
        card->pgcStac->setCurrentWidget(card->tsWork);
        card->pgcStac->setCurrentWidget(card->tsLeaveOut);
        EXPECT_EQ(card->sbCalc->isEnabled(), enabled) << kind;
    }
}

TEST_F(StayCaseCostWindowTest, WithoutADischargeDateNothingChanges)
{
    auto card = editedCard(QDate());
    card->sbCalcClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует дата выписки")});
    // The refusal comes before anything is written: the old cost 5 and the old group both stay.
    EXPECT_EQ(num("COST"), 5);
    EXPECT_EQ(get("KSG").toString(), QStringLiteral("st10.001"));
}

TEST_F(StayCaseCostWindowTest, AYearWithoutRulesKeepsTheTariffAndSaysSoOnce)
{
    auto card = editedCard(d(10, 1, 2025));
    card->sbCalcClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нет правил группировки КСГ для года 25")});
    // Discharge in 2025 gives year 25, which has no rules here. The cost still goes from 5 to the
    // tariff's 1000, and the old group is replaced by 0 so that it does not stand beside a price
    // it did not produce.
    EXPECT_EQ(num("COST"), 1000);
    EXPECT_EQ(get("KSG").toString(), QStringLiteral("0"));
    EXPECT_EQ(num("KUS"), 1);
    EXPECT_EQ(card->laCalc->text(), QStringLiteral("По тарифам"));
}

} // namespace
