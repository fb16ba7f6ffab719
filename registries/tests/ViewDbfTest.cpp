// The DBF viewer headless: the main window's command without a last
// registry, hiding and showing columns, the append (refused for a shorter
// file) followed by conversions, and the merge of two XML registries.
#include "XmlRegistryFixture.h"

#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "platform/xml/XmlLineFile.h"
#include "registries/RegisterRegistries.h"
#include "registries/TfmReestr.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "registries/TfmViewDBF.h"
#include "registries/ViewerRoutines.h"
#include "platform/ui/data/DbfTableModel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <utility>

namespace {

// SetUp replaces two main window links, so that the viewer works on the fixture's own table and
// its open dialog is answered from nextDbf. The tests write DBF or XML files, drive the viewer or
// call its routines directly, then compare the table, the running sums and the lines of the
// resulting XML.
class ViewDbfTest : public XmlRegistryFixture
{
protected:
    void SetUp() override
    {
        XmlRegistryFixture::SetUp();
        if (HasFatalFailure())
            return;
        // No registry window stands behind the viewer in these tests.
        fmReestr = nullptr;
        registry().SetLink(links::MainDbfTable, [this] { return &table; });
        registry().SetLink(links::MainDbfOpenDialog, [this](const QString &folder, const QString &) {
            dialogFolders << folder;
            // The prepared name is handed out once and the slot emptied, so a further call without
            // a new name looks like a cancelled dialog.
            return std::exchange(nextDbf, std::nullopt);
        });
    }
    void TearDown() override
    {
        // The viewer refers to the table, so it is destroyed before the base closes that table.
        viewer.reset();
        // Both links captured this fixture and must not outlive it.
        registry().SetLink(links::MainDbfTable, nullptr);
        registry().SetLink(links::MainDbfOpenDialog, nullptr);
        XmlRegistryFixture::TearDown();
    }
    // A DBF of `fields` (the main layout's first ones when fewer) with
    // `records` records of FULL_SUM 50 each.
    QString otherDbf(const QString &name, int records, const QStringList &layout)
    {
        platform::dbf::DbfCreator creator;
        creator.addFields(layout);
        const QString path = out.filePath(name);
        EXPECT_TRUE(creator.create(path));
        platform::dbf::DbfTable t;
        t.open(path);
        for (int n = 0; n < records; ++n) {
            t.append();
            t.setString(QStringLiteral("NAME_1"), QStringLiteral("Добавлен%1").arg(n));
            // A missing field has a negative index, so short layouts simply skip the values they
            // have no room for.
            if (t.fieldIndex(QStringLiteral("FULL_SUM")) >= 0)
                t.setString(QStringLiteral("FULL_SUM"), QStringLiteral("50"));
            // visitRecord keeps the patient's id in OTKAZ_NAME; the added records name patient 1
            // in the same way, so the conversion can find a PATIENT row for them.
            if (t.fieldIndex(QStringLiteral("OTKAZ_NAME")) >= 0) {
                t.setString(QStringLiteral("OTKAZ_NAME"), QStringLiteral("1"));
                t.setString(QStringLiteral("USL_OK"), QStringLiteral("3"));
            }
            t.post();
        }
        t.close();
        return path;
    }
    void openViewer()
    {
        // The viewer is given a closed table and opens the last registry itself; the row counts
        // checked after this call depend on that.
        if (table.isOpen())
            table.close();
        viewer = std::make_unique<TfmViewDBF>(table);
        viewer->show();
        viewer->activateWindow();
        // Key clicks are sent to the window later, so the test waits until it is really active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
    }
    // An outpatient file of two visits, with 201 already in the account sum.
    void twoVisitsOnAnEarlierSum()
    {
        usualReferences();
        patient(1);
        outpatientFile();
        record(visitRecord(1));
        record(visitRecord(1));
        table.close();
        // Equal to the two visits just recorded: 2 x 100.5 = 201, as if the registry run had
        // already summed them.
        SharedAmount = 201;
    }
    // Compares whole lines, so it relies on the conversion writing each opening tag on a line of
    // its own.
    int zapCount(const QString &path) { return static_cast<int>(lines(path).count(QStringLiteral("<ZAP>"))); }

    std::unique_ptr<TfmViewDBF> viewer;
    std::optional<QString> nextDbf;
    QStringList dialogFolders;
};

TEST_F(ViewDbfTest, NoLastRegistryAndACancelledDialogOpenNoWindow)
{
    RegistryFileName.clear();
    RegisterRegistries(registry());
    ASSERT_TRUE(registry().IsRegistered(QStringLiteral("acViewDBF")));
    EXPECT_FALSE(registry().Run(QStringLiteral("acViewDBF"), nullptr));
    // nextDbf was never set, so the one dialog that was asked for came back cancelled.
    EXPECT_EQ(dialogFolders.size(), 1);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfmViewDBF *>(w), nullptr);
}

TEST_F(ViewDbfTest, KeysHideTheCurrentColumnAndShowAll)
{
    outpatientFile();
    patient(1);
    record(visitRecord(1));
    openViewer();
    EXPECT_EQ(viewer->windowTitle(), RegistryFolder + RegistryFileName);
    EXPECT_TRUE(viewer->acXML->isVisible());
    ASSERT_EQ(viewer->dsDBF->rowCount(), 1);
    EXPECT_EQ(viewer->dsDBF->headerData(0, Qt::Horizontal).toString(), QStringLiteral("NAME_1"));
    viewer->Grid1->setCurrentIndex(viewer->dsDBF->index(0, 2));
    // F11 hides column 2 and moves the current cell on to column 3, so a repeated press would not
    // act on a hidden column.
    QTest::keyClick(viewer.get(), Qt::Key_F11);
    EXPECT_TRUE(viewer->Grid1->isColumnHidden(2));
    EXPECT_EQ(viewer->Grid1->currentIndex().column(), 3);
    EXPECT_TRUE(viewer->SpeedButton1->isHidden());
    QTest::keyClick(viewer.get(), Qt::Key_F12);
    EXPECT_FALSE(viewer->Grid1->isColumnHidden(2));
}

TEST_F(ViewDbfTest, TheMinistrysFileIsViewedUnderItsOwnCaption)
{
    outpatientFile();
    patient(1);
    record(visitRecord(1));
    table.close();
    RecordCounter = 3;  // a registry's figures are not the file's
    RegisterRegistries(registry());
    QString caption, information;
    // Prepared before the command runs, because the command blocks in the modal viewer until this
    // callback closes it. The texts are copied first, as they cannot be read once the window is
    // gone.
    platform::ui::testkit::whenModal<TfmViewDBF>([&](TfmViewDBF *v) {
        caption = v->windowTitle();
        information = v->Label1->text();
        v->close();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("sbViewMZ"), nullptr));
    EXPECT_EQ(caption, QStringLiteral("Просмотр файла MEDCTAT.DBF"));
    EXPECT_TRUE(information.isEmpty());
    // XmlRegistryFixture::TearDown resets the sums and names but not this counter, so it is put
    // back by hand.
    RecordCounter = 0;
}

TEST_F(ViewDbfTest, AppendedRecordsJoinTheNextConversionOnce)
{
    twoVisitsOnAnEarlierSum();
    nextDbf = otherDbf(QStringLiteral("more.dbf"), 10, registries::MainRegistryLayout(3));
    openViewer();

    viewer->sbAdd->click();
    EXPECT_EQ(dialogFolders, QStringList{RegistryFolder});
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Готово!")});
    EXPECT_EQ(viewer->dsDBF->rowCount(), 12);
    // Only the appended records are summed here: 10 x 50 = 500. The two visits are already in
    // SharedAmount.
    EXPECT_DOUBLE_EQ(ViewerRunningSum, 500);

    viewer->acXML->trigger();
    const QString path = out.filePath(QStringLiteral("a012_003415_240301.xml"));
    EXPECT_EQ(viewer->edF1->text(), path);
    EXPECT_EQ(zapCount(path), 12);
    // Index 17 is the line of the account sum in the fixed header: 201 from the run plus 500
    // appended gives 701. value() yields an empty string for a file that is too short, so the
    // check fails instead of crashing.
    EXPECT_EQ(lines(path).value(17), QStringLiteral("<SCH_SUMMA>701.00</SCH_SUMMA>"));
    wellFormed(path);

    // Again in the same viewer: the same file, the same total.
    viewer->acXML->trigger();
    EXPECT_EQ(zapCount(path), 12);
    // Adding the appended 500 a second time would give 1201 here.
    EXPECT_EQ(lines(path).value(17), QStringLiteral("<SCH_SUMMA>701.00</SCH_SUMMA>"));
}

TEST_F(ViewDbfTest, TwoAppendsBeforeOneConversionAreBothInTheAccountSum)
{
    twoVisitsOnAnEarlierSum();
    openViewer();

    nextDbf = otherDbf(QStringLiteral("more.dbf"), 10, registries::MainRegistryLayout(3));
    viewer->sbAdd->click();
    // The first click emptied nextDbf, so each append needs its own file name set beforehand.
    nextDbf = otherDbf(QStringLiteral("again.dbf"), 4, registries::MainRegistryLayout(3));
    viewer->sbAdd->click();
    EXPECT_EQ(viewer->dsDBF->rowCount(), 16);
    // The second append adds to the first: 10 x 50 + 4 x 50 = 700. With the 201 of the run the
    // account sum below becomes 901.
    EXPECT_DOUBLE_EQ(ViewerRunningSum, 700);

    viewer->acXML->trigger();
    const QString path = out.filePath(QStringLiteral("a012_003415_240301.xml"));
    EXPECT_EQ(zapCount(path), 16);
    EXPECT_EQ(lines(path).value(17), QStringLiteral("<SCH_SUMMA>901.00</SCH_SUMMA>"));
}

TEST_F(ViewDbfTest, AShorterFileIsRefusedAndNothingAppended)
{
    patient(1);
    outpatientFile();
    record(visitRecord(1));
    // Two name fields against the full main layout of the open file; this difference in structure
    // is what gets the file refused.
    nextDbf = otherDbf(QStringLiteral("short.dbf"), 3, {QStringLiteral("NAME_1;C;40;0"), QStringLiteral("NAME_2;C;40;0")});
    openViewer();
    viewer->sbAdd->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("файл не добавлен")));
    // The model and the table under it are both checked, so neither a shown row nor a stored
    // record may have been added.
    EXPECT_EQ(viewer->dsDBF->rowCount(), 1);
    EXPECT_EQ(table.recordCount(), 1);
}

TEST_F(ViewDbfTest, AValueTheShownFieldCannotHoldStopsTheAppendThere)
{
    // FULL_SUM is numeric here and character in the second file, so the layouts have the same
    // field names but not every text can be carried over.
    const QStringList shownLayout{QStringLiteral("NAME_1;C;40;0"), QStringLiteral("FULL_SUM;N;12;2")};
    otherDbf(QStringLiteral("shown.dbf"), 1, shownLayout);
    // Created without records, because otherDbf would write 50 into each and this test needs its
    // own texts.
    const QString path =
        otherDbf(QStringLiteral("texts.dbf"), 0, {QStringLiteral("NAME_1;C;40;0"), QStringLiteral("FULL_SUM;C;10;0")});
    {
        platform::dbf::DbfTable t;
        t.open(path);
        // The first text is a number, the second is not, and the third would fit again but must
        // not be reached.
        for (const char *sum : {"50", "много", "7"}) {
            t.append();
            t.setString(QStringLiteral("FULL_SUM"), QString::fromUtf8(sum));
            t.post();
        }
        t.close();
    }
    platform::dbf::DbfTable shown, second;
    shown.open(out.filePath(QStringLiteral("shown.dbf")));
    second.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    const registries::AppendOutcome outcome = registries::AppendDbfRecords(shown, second);
    EXPECT_FALSE(outcome.ok);
    // The record before the bad one stays appended; there is no rollback. The number in the
    // message counts from 1, so it names record 2.
    EXPECT_EQ(outcome.appended, 1);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Запись 2 добавляемого файла не перенесена")));
    EXPECT_EQ(shown.recordCount(), 2);
    // The 50 of the single appended record; the 50 already in the shown file is not counted.
    EXPECT_DOUBLE_EQ(ViewerRunningSum, 50);
}

// An XML registry in the fixed header layout with records numbered 1..count.
QList<QByteArray> registryLines(const QByteArray &fileName, int count, const QByteArray &sum)
{
    // The order matters: SCH_SUMMA must stay at index 17 and SCH_SUMMAV at index 19, where the
    // merge test reads them.
    QList<QByteArray> l = {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<ZL_LIST>", "<ZGLV>",
                           "<VERSION>4.24</VERSION>", "<DATA>2024-04-03</DATA>", "<FILENAME>" + fileName + "</FILENAME>",
                           "<CONTACT>x</CONTACT>", "</ZGLV>", "<SCHET>", "<CODE_MO>0034</CODE_MO>",
                           "<MO_PODR>0000</MO_PODR>", "<SMO_PLAT>5</SMO_PLAT>", "<YEAR>2024</YEAR>",
                           "<MONTH>3</MONTH>", "<SCHET_BUHG>", "<NSCHET>1</NSCHET>", "<DSCHET>2024-04-02</DSCHET>",
                           "<SCH_SUMMA>" + sum + "</SCH_SUMMA>", "</SCHET_BUHG>",
                           "<SCH_SUMMAV>" + sum + "</SCH_SUMMAV>"};
    // CODE_STR directly follows the opening ZAP, and the merge test collects the numbers by that
    // position. With count 0 the header and the closing tags remain, but no record.
    for (int n = 1; n <= count; ++n)
        l << "<ZAP>" << "<CODE_STR>" + QByteArray::number(n) + "</CODE_STR>" << "<PR_NOV>0</PR_NOV>"
          << "<FAM>\xcf\xe5\xf2\xf0\xee\xe2</FAM>" << "</ZAP>";
    l << "</SCHET>" << "</ZL_LIST>";
    return l;
}

TEST_F(ViewDbfTest, MergeOfTwoRegistries)
{
    const QString first = out.filePath(QStringLiteral("one.xml")), second = out.filePath(QStringLiteral("two.xml"));
    QString error;
    ASSERT_TRUE(platform::xml::SaveByteLines(registryLines("a012_003415_240301", 120, "1000.50"), first, &error));
    ASSERT_TRUE(platform::xml::SaveByteLines(registryLines("a012_003415_240302", 3, "20.00"), second, &error));
    RegistryFileName.clear();
    viewer = std::make_unique<TfmViewDBF>(table);

    viewer->sbClearRee->click();
    // isHidden() tells the panel's own state; isVisible() would be false in any case, since this
    // viewer is never shown.
    EXPECT_FALSE(viewer->pnFiles->isHidden());
    // Only the first of the two fields is filled, which brings up the message about the missing
    // file.
    viewer->edF1->setText(first);
    viewer->sbExec->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан файл")});
    messages.clear();

    // The picker puts the chosen file into its field.
    messages.queueFile(second);
    viewer->sbOpen2->click();
    EXPECT_EQ(viewer->edF2->text(), second);
    viewer->sbExec->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Объединение реестров выполнено.")});
    const QStringList merged = lines(first);
    // 1000.50 + 20.00, written without the trailing zero. SCH_SUMMAV below keeps the first file's
    // text.
    EXPECT_EQ(merged.value(17), QStringLiteral("<SCH_SUMMA>1020.5</SCH_SUMMA>"));
    EXPECT_EQ(merged.value(19), QStringLiteral("<SCH_SUMMAV>1000.50</SCH_SUMMAV>"));
    EXPECT_EQ(merged.count(QStringLiteral("<ZL_LIST>")), 1);
    QStringList numbers;
    // Stops one short of the end, because each hit also reads the line after it.
    for (int n = 0; n + 1 < merged.size(); ++n)
        if (merged.at(n) == QStringLiteral("<ZAP>"))
            numbers << merged.at(n + 1);
    ASSERT_EQ(numbers.size(), 123);
    // The second file's records 1 to 3 must continue the first file's numbering as 121 to 123.
    for (int n = 0; n < 123; ++n)
        EXPECT_EQ(numbers.at(n), QStringLiteral("<CODE_STR>%1</CODE_STR>").arg(n + 1));
    EXPECT_EQ(merged.last(), QStringLiteral("</ZL_LIST>"));
    wellFormed(first);
}

TEST_F(ViewDbfTest, MergeKeepsAClosedRegistryAndRefusesFilesWithoutRecords)
{
    const QString first = out.filePath(QStringLiteral("one.xml")), second = out.filePath(QStringLiteral("two.xml"));
    QString error;
    // The FILENAME inside starts with r instead of a. Such a first file makes the merge report
    // success and yet leave every byte as it was.
    ASSERT_TRUE(platform::xml::SaveByteLines(registryLines("r012_003415_240301", 2, "10.00"), first, &error));
    ASSERT_TRUE(platform::xml::SaveByteLines(registryLines("a012_003415_240302", 3, "20.00"), second, &error));
    const QByteArray before = bytes(first);
    registries::MergeOutcome outcome = registries::MergeXmlRegistries(first, second);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(bytes(first), before);

    ASSERT_TRUE(platform::xml::SaveByteLines(registryLines("a012_003415_240301", 2, "10.00"), first, &error));
    // Now the first file can be merged into, but the second has a header and no ZAP, which has to
    // be an error and not a merge of nothing.
    ASSERT_TRUE(platform::xml::SaveByteLines(registryLines("a012_003415_240302", 0, "20.00"), second, &error));
    const QByteArray kept = bytes(first);
    outcome = registries::MergeXmlRegistries(first, second);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    // A refused merge must not have touched the target, not even its header sum.
    EXPECT_EQ(bytes(first), kept);
    EXPECT_FALSE(registries::MergeXmlRegistries(first, out.filePath(QStringLiteral("none.xml"))).ok);
}

} // namespace
