// The window over the house lists: the save's error box, the print, the
// panels and the pickers.
#include "houses/RegisterHouses.h"
#include "houses/THousePatientsFM.h"
#include "houses/THousesOnDistrictsFM.h"
#include "houses/tests/HousesFixture.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "platform/ui/data/DataGrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

namespace {

using platform::db::ClientDataSet;

using houses::HouseLists;
using houses::testing::HousesTest;

// The tests work on the lists reached through window->Lists(), not on the fixture's `lists`, which
// connect() creates as well. Rows have to be added before open(), because it connects and fills
// the lists at once.
class HousesWindowTest : public HousesTest
{
protected:
    // True fills the lists for building, so the rows are pending changes to be saved; false fills
    // them for distribution.
    THousesOnDistrictsFM &open(bool building)
    {
        connect();
        window = std::make_unique<THousesOnDistrictsFM>(*dm);
        if (building)
            window->Lists().FillForBuilding();
        else {
            // Unlike distribute() of the fixture, which closes cdsHouses, this opens it before the
            // fill.
            dm->dataSet(QStringLiteral("cdsHouses"))->Open();
            window->Lists().FillForDistribution();
        }
        window->show();
        window->Activate();
        return *window;
    }
    void TearDown() override
    {
        // The window was built on *dm, so it is destroyed before the base class releases the lists
        // and the data module.
        window.reset();
        HousesTest::TearDown();
    }
    std::unique_ptr<THousesOnDistrictsFM> window;
};

// House 13 is odd and is the only row, so the refused write leaves HOUSES empty and exactly one
// change pending.
TEST_F(HousesWindowTest, ARefusedWriteShowsTheSavesErrorAndKeepsTheListPending)
{
    main().execute(QStringLiteral("ALTER TABLE HOUSES ADD CONSTRAINT CHK_NO_13 CHECK (HOUSE_NUMBER <> 13)"));
    addPatient(1, 3, 13, {}, 2);
    THousesOnDistrictsFM &w = open(true);
    // The state of the buttons is brought up to date by hand. The check that follows matters
    // because click() on a disabled button does nothing, and the test would then fail later with a
    // less clear cause.
    w.UpdateActions();
    ASSERT_TRUE(w.btnSave->isEnabled());
    w.btnSave->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // Only the beginning is compared: the heading and the error's class name are fixed, while the
    // text after them comes with the error itself.
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при сохранении домов в участках\nEDatabaseError\n")))
        << messages.records()[0].text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM HOUSES")), 0);
    EXPECT_EQ(w.Lists().PendingChanges(), 1);
    // After the failure the window has to be usable again: no job running, the grid enabled, and
    // saving still offered because the change is pending.
    EXPECT_FALSE(w.JobRunning);
    EXPECT_TRUE(w.OddSide().grid->isEnabled());
    EXPECT_TRUE(w.btnSave->isEnabled());
}

TEST_F(HousesWindowTest, PrintsTheListUnderItsSidesTitle)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(2, 5, 14, {}, 2);
    THousesOnDistrictsFM &w = open(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("even.pdf"));
    // Starts at 0, so the check for 10 also fails if PrintPreview is never called.
    int fontWhilePrinting = 0;
    // Takes the place of the preview and prints to a file instead. It captures locals by
    // reference, which holds because the action calls it before trigger() returns.
    w.PrintPreview = [&](platform::ui::GridPrinter &printer) {
        fontWhilePrinting = w.EvenSide().grid->font().pointSize();
        EXPECT_EQ(printer.settings.marginsMm, QMarginsF(2, 2, 2, 2));
        EXPECT_EQ(printer.settings.fontFamily, QStringLiteral("Arial"));
        ASSERT_TRUE(printer.PrintToPdf(path));
    };
    w.EvenSide().acPrint->trigger();
    // The grid's font is 10 points during the print and back at 8 afterwards, so printing must
    // restore what it changes on the screen grid.
    EXPECT_EQ(fontWhilePrinting, 10);
    EXPECT_EQ(w.EvenSide().grid->font().pointSize(), 8);
    QProcess p;
    // The "-" makes pdftotext write the text to standard output, where it is read below.
    p.start(pdftotext, {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    // A heading wrapped in its narrow column reads as its words in order.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // Houses 12 and 14 are both even, so both streets must appear in this one printed list.
    for (const char *shown : {"Четные дома", "Код улицы", "Улица", "Дом", "Корпус", "Участок", "Садовая", "Лесная"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
}

TEST_F(HousesWindowTest, TheOneHousePanelChecksAddsAndLeavesAnUnchangedHouseOpen)
{
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    THousesOnDistrictsFM &w = open(false);
    auto &even = w.EvenSide();
    // Fills all four boxes of the even side's panel and presses its save button, as a user would;
    // each call overwrites what the previous one left.
    const auto type = [&](const char *street, const char *house, const char *building, const char *district) {
        even.edStreet->setText(QString::fromUtf8(street));
        even.edHouse->setText(QString::fromUtf8(house));
        even.edBuilding->setText(QString::fromUtf8(building));
        even.edDistrict->setText(QString::fromUtf8(district));
        even.btnDealSave->click();
    };
    // False means the even side: its panel opens, and the odd grid is disabled until the panel
    // closes.
    w.AddHouse(false);
    EXPECT_FALSE(even.pnlDeal->isHidden());
    EXPECT_FALSE(w.OddSide().grid->isEnabled());
    w.UpdateActions();
    EXPECT_FALSE(even.toolbar->isEnabled());

    // Both entries are refused and leave the panel open. The first has a letter in the house
    // number; the second repeats the address and district of patient 1's house. The messages are
    // checked in this order.
    type("3", "12а", "", "");
    type("3", "12", "A", "1");
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Должно быть число"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[1].text, QStringLiteral("Такой дом найден."));
    EXPECT_EQ(messages.records()[1].caption, QStringLiteral("Сообщение"));
    EXPECT_FALSE(even.pnlDeal->isHidden());

    // The same address with district 2 is accepted, so the district is part of what makes a row a
    // duplicate. The list grows from one row to two.
    type("3", "12", "A", "2");
    EXPECT_TRUE(even.pnlDeal->isHidden());
    EXPECT_TRUE(w.OddSide().grid->isEnabled());
    ClientDataSet &list = w.Lists().cdsEvenHouses;
    EXPECT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(list.FieldByName(QStringLiteral("F_KORPUS_NAME")).AsString(), QStringLiteral("A"));

    w.ChangeHouse(false);
    EXPECT_EQ(even.edStreet->text(), QStringLiteral("3"));
    // The district is only checked for being filled in, so the test does not depend on the exact
    // text shown for it.
    EXPECT_FALSE(even.edDistrict->text().isEmpty());
    // Saving without a change keeps the panel open and says nothing: the message count stays at
    // the 2 from the refused entries.
    even.btnDealSave->click();
    EXPECT_FALSE(even.pnlDeal->isHidden());
    EXPECT_EQ(messages.records().size(), 2u);
}

TEST_F(HousesWindowTest, SeveralSelectedRowsOpenTheDistrictPanel)
{
    addPatient(1, 3, 12, QString(), 1);
    addPatient(2, 3, 14, QString(), 1);
    THousesOnDistrictsFM &w = open(false);
    auto &even = w.EvenSide();
    even.grid->selectAll();
    // The selection is made first, and the panel is checked after UpdateActions(), together with
    // the toolbar it disables.
    w.UpdateActions();
    EXPECT_FALSE(even.pnlSeveral->isHidden());
    EXPECT_FALSE(even.toolbar->isEnabled());
    even.edSeveralDistrict->setText(QStringLiteral("2"));
    even.btnSeveralSave->click();
    EXPECT_TRUE(even.pnlSeveral->isHidden());
    EXPECT_TRUE(even.edSeveralDistrict->text().isEmpty());
    // Both patients move from district 1 to 2 in PATIENT itself, without the window's save button
    // being pressed.
    EXPECT_EQ(district(1), 2);
    EXPECT_EQ(district(2), 2);
    w.UpdateActions();
    EXPECT_TRUE(even.toolbar->isEnabled());
}

TEST_F(HousesWindowTest, DeletingAHouseListsThePatientsWhoseDistrictWasCleared)
{
    addHouse(1, 3, 12, QStringLiteral("A"), 1);
    addPatient(1, 3, 12, QStringLiteral("A"), 1);
    THousesOnDistrictsFM &w = open(false);
    QString title;
    int shown = 0;
    // Replaces showing the dialog. The title and the row count are copied out here, while the
    // dialog is at hand, and checked after the deletion.
    w.ShowPatients = [&](QDialog &d) {
        auto &patients = static_cast<THousePatientsFM &>(d);
        title = patients.Printer().settings.title;
        shown = patients.dbgPatients->model()->rowCount();
    };
    // The answer has to be queued before the action is triggered, because the question is asked
    // during the trigger.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    w.UpdateActions();
    w.EvenSide().acDelete->trigger();
    EXPECT_EQ(messages.records().at(0).text, QStringLiteral("Вы действительно хотите удалить дом ?"));
    EXPECT_EQ(messages.records().at(0).defaultButton, platform::ui::MessageButton::No);
    EXPECT_EQ(title, QStringLiteral("Садовая, 12 / A"));
    EXPECT_EQ(shown, 1);
    // Deleting the house clears the district of its patient (-1 is null) and removes the row from
    // HOUSES.
    EXPECT_EQ(district(1), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM HOUSES")), 0);
}

TEST_F(HousesWindowTest, PickersNeedTheRightToEditTheRegistersBooks)
{
    THousesOnDistrictsFM &w = open(false);
    QStringList asked;
    // The link records the book and edit mode of each call and returns a fixed row. It captures
    // `asked` by reference, so the registry is cleared before the test ends.
    registry().SetLink(links::ReferenceBookWindow,
                       [&](QWidget *, const ReferenceBookCall &call) -> std::optional<PickedRow> {
                           asked << call.book + QLatin1Char('/') + QString::number(call.editMode);
                           return PickedRow{1, QStringLiteral("7"), QStringLiteral("Новая")};
                       });
    QLineEdit edit;
    // Withdrawn only after open(), since connect() grants it. Without the right the picker must
    // not reach the link at all.
    CurrentUser.REF_REGISTER_EDIT = false;
    w.PickStreet(&edit);
    EXPECT_TRUE(asked.isEmpty());
    CurrentUser.REF_REGISTER_EDIT = true;
    w.PickStreet(&edit);
    // The picked row's code goes into the box and its name into the tooltip.
    EXPECT_EQ(edit.text(), QStringLiteral("7"));
    EXPECT_EQ(edit.toolTip(), QStringLiteral("Новая"));
    w.PickDistrict(&edit);
    // Two entries for three calls: the refused one left no trace, and both books were asked for
    // with edit mode 0.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Улицы/0"), QStringLiteral("Участки/0")}));
    registry().Clear();
}

} // namespace
