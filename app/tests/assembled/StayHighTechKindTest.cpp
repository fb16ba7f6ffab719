// The stay card's high-tech care kind through the real kinds' window: the
// references' picker and the hospital card meet only in the registry.
#include "app/tests/assembled/RegisterAll.h"
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "references/TfmVMP.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace hospital;
using namespace hospital::testing;

namespace {

using StayHighTechKindTest = StayTest;

TEST_F(StayHighTechKindTest, TheKindChosenInItsWindowFillsTheStayAndEscFillsNothing)
{
    for (const auto &[id, code, name, group] :
         {std::tuple{5, "02.00.1", "Бета", 3}, std::tuple{6, "02.00.2", "Альфа", 4}})
        row(QStringLiteral("VMP"))
            .set(QStringLiteral("ID_VMP"), id)
            .set(QStringLiteral("COD_VMP"), QString::fromLatin1(code))
            .set(QStringLiteral("NAME_K"), QString::fromUtf8(name))
            .set(QStringLiteral("VMP_GR"), group)
            .insert();
    addPatient(1);
    addStay(1, 1, d(1, 3, 2024));
    openPatient(1);
    RegisterAllLibraries();
    TStacionarFM card;
    card.show();
    card.pgcStac->setCurrentWidget(card.tsWork);
    card.tsWork->setEnabled(true);

    // Esc in the kinds' window leaves the stay as it was.
    platform::ui::testkit::whenModal<TfmVMP>([](TfmVMP *fm) { QTest::keyClick(fm->dbgStandart, Qt::Key_Escape); });
    card.edVMP->setFocus();
    QTest::keyClick(card.edVMP, Qt::Key_F3);
    EXPECT_TRUE(get("CODVMP").isNull());
    EXPECT_EQ(card.EditState, StayBrowsing);

    // Sorted by name, the second row is "Бета".
    platform::ui::testkit::whenModal<TfmVMP>([](TfmVMP *fm) {
        QTest::keyClick(fm->dbgStandart, Qt::Key_Down);
        QTest::keyClick(fm->dbgStandart, Qt::Key_Return);
    });
    QTest::keyClick(card.edVMP, Qt::Key_F3);
    EXPECT_EQ(card.EditState, StayEditing);
    EXPECT_EQ(get("CODVMP").toString(), QStringLiteral("02.00.1"));
    EXPECT_EQ(get("IDVMP").toInt(), 5);
    EXPECT_EQ(get("VMP_GR").toInt(), 3);
    EXPECT_EQ(card.edGR->text(), QStringLiteral("3"));
    registry().Clear();
}

} // namespace
