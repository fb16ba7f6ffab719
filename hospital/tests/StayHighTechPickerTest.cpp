// The stay card's high-tech care kind: the kinds' picker (registered by the
// references, here a stand-in keeping its contract: OK leaves the chosen
// kind current in FcdsTarifusl) fills the stay's code, id and group.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"
#include "platform/db/dataset/DataSetProvider.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace hospital;
using namespace hospital::testing;

namespace {

// Drives the stay card's high-tech care fields with a picker whose answer the test fixes in
// advance. Pressing F3 or double-clicking a field makes the card call the registered picker, which
// moves the cursor of FcdsTarifusl and returns the row; the test then compares the stay's columns,
// the card's fields and its edit state. The cases share one stay, so what one writes is the
// starting point of the next.
class StayHighTechPickerTest : public StayTest
{
protected:
    void TearDown() override
    {
        // The registered picker captures this fixture, so it is replaced before the fixture goes
        // away.
        registry().RegisterPicker(QStringLiteral("CODVMP"), {});
        StayTest::TearDown();
    }
    // The kinds' picker choosing `code`, or nothing (Esc) when it is empty.
    void pickerChoosing(const QString &code)
    {
        registry().RegisterPicker(QStringLiteral("CODVMP"), [this, code](QWidget *) -> std::optional<PickedRow> {
            ++asked;
            ClientDataSet *kinds = dm->dataSet(QStringLiteral("FcdsTarifusl"));
            kinds->Close();
            // The query is set on the provider's dataset while the client dataset is closed, so
            // the Open below fetches the VMP rows.
            dm->provider(QStringLiteral("FdspTarifusl"))->DataSet()->SetCommandText(QStringLiteral("select * from VMP"));
            kinds->Open();
            // An empty code stands for Esc. A code missing from VMP also ends as no choice, so a
            // wrong test row shows up as unfilled columns.
            if (code.isEmpty() || !kinds->Locate(QStringLiteral("COD_VMP"), code))
                return std::nullopt;
            return PickedRow{kinds->FieldByName(QStringLiteral("ID_VMP")).AsLargeInt(), code, QString()};
        });
    }
    int asked = 0;
};

TEST_F(StayHighTechPickerTest, AChosenKindFillsCodeIdAndGroupAndEscFillsNothing)
{
    // The second kind has group 0, so a zero group must arrive as "0" and not as an empty column.
    for (const auto &[id, code, group] : {std::tuple{5, "02.00.1", 3}, std::tuple{6, "02.00.2", 0}})
        row(QStringLiteral("VMP"))
            .set(QStringLiteral("ID_VMP"), id)
            .set(QStringLiteral("COD_VMP"), QString::fromLatin1(code))
            .set(QStringLiteral("VMP_GR"), group)
            .insert();
    addPatient(1);
    addStay(1, 1, d(1, 3, 2024));
    openPatient(1);
    TStacionarFM card;
    card.show();
    card.activateWindow();
    // Keyboard focus needs an active window, hence the wait before the fields are used.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    card.pgcStac->setCurrentWidget(card.tsWork);
    // The page is enabled by hand so that its fields accept focus and keys while the stay is
    // merely browsed.
    card.tsWork->setEnabled(true);

    struct Case
    {
        const char *name;
        QLineEdit *edit;
        bool doubleClick;
        QString chosen;
        QString code, id, group; // the stay's columns afterwards
    } cases[] = {
        {"Esc on a browsed stay", card.edVMP, false, {}, {}, {}, {}},
        {"F3 in the group on a browsed stay", card.edGR, false, QStringLiteral("02.00.1"),
         QStringLiteral("02.00.1"), QStringLiteral("5"), QStringLiteral("3")},
        {"a double click on the code", card.edVMP, true, QStringLiteral("02.00.2"), QStringLiteral("02.00.2"),
         QStringLiteral("6"), QStringLiteral("0")},
        {"Esc keeps what the stay holds", card.edIDVMP, false, {}, QStringLiteral("02.00.2"), QStringLiteral("6"),
         QStringLiteral("0")},
    };
    // The order matters: the last case expects "02.00.2", 6 and 0 because the double click before
    // it left them there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        pickerChoosing(c.chosen);
        c.edit->setFocus();
        if (c.doubleClick)
            QTest::mouseDClick(c.edit, Qt::LeftButton);
        else
            QTest::keyClick(c.edit, Qt::Key_F3);
        // One key press or double click must open the picker once, not twice.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(get("CODVMP").toString(), c.code);
        EXPECT_EQ(get("IDVMP").toString(), c.id);
        EXPECT_EQ(get("VMP_GR").toString(), c.group);
        EXPECT_EQ(card.edVMP->text(), c.code);
        EXPECT_EQ(card.edIDVMP->text(), c.id);
        // A pick puts the browsed stay into editing; Esc leaves it browsed.
        EXPECT_EQ(card.EditState, c.code.isEmpty() ? StayBrowsing : StayEditing);
    }
}

} // namespace
