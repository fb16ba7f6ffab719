// The stay card's "Больничный лист": enabled while browsing once the
// sick-leave window's library has registered its command, and run with the
// card as its owner.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"

#include <QAction>

using namespace hospital;
using namespace hospital::testing;

namespace {

TEST_F(StayTest, SickLeaveCommandFollowsItsRuleAndOpensOnTheStay)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
    openPatient(1);
    auto card = std::make_unique<TStacionarFM>();
    card->show();
    card->updateActions();
    EXPECT_FALSE(card->acHospList->isEnabled());

    QWidget *owner = nullptr;
    int stayShown = 0;
    registry().RegisterCommand(QStringLiteral("THospitalListFMFromStay"), [&](QWidget *parent) {
        owner = parent;
        stayShown = dm->dataSet(QStringLiteral("FcdsStac"))->FieldValue(QStringLiteral("IDH")).toInt();
        return true;
    });
    card->updateActions();
    ASSERT_TRUE(card->acHospList->isEnabled());
    EXPECT_EQ(card->acHospList->shortcut(), QKeySequence(QStringLiteral("Alt+L")));
    card->acHospList->trigger();
    EXPECT_EQ(owner, card.get());
    EXPECT_EQ(stayShown, 1);

    card->acEdit->trigger();
    card->updateActions();
    EXPECT_FALSE(card->acHospList->isEnabled());
    card->acCancel->trigger();
    registry().RegisterCommand(QStringLiteral("THospitalListFMFromStay"), {});
}

} // namespace
