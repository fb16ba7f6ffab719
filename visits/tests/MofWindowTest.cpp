// The federal medical organisations window over a connected data module:
// the F003.DBF load, the name and region filters, editing, the keys of the
// picker and the right that editing needs.
#include "visits/MofRoutines.h"
#include "visits/TfmMOF.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/data/DataGrid.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using platform::db::ClientDataSet;
using platform::ui::MessageButton;

namespace {

// One organisation as bare UTF-8 pointers, used both for MOFED rows and for records of the DBF
// file. It owns no text: string literals live long enough by themselves, but text built at run
// time must be kept alive by the caller.
struct Mo
{
    const char *kod, *namep, *namek, *okato;
};

// Rows go straight into the database, the window is driven through its actions and keys, and the
// outcome is read twice: from the data set behind the window and from the table itself.
class MofWindowTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        // The base goes first; after it the program folder points at the test's own folder, where
        // writeF003 puts its files and where the file dialog is expected to start.
        ConnectedDatamodTest::SetUp();
        SetProgramFolder(home.path());
    }
    void TearDown() override
    {
        // The window works on the data sets of the module, so it goes before the base is torn
        // down. The registry is cleared because a test's link may hold references to locals of
        // that test.
        fm.reset();
        registry().Clear();
        SetProgramFolder(QString());
        ConnectedDatamodTest::TearDown();
    }
    void addMo(const Mo &m)
    {
        row(QStringLiteral("MOFED")).set(QStringLiteral("KOD"), QString::fromUtf8(m.kod))
            .set(QStringLiteral("NAMEP"), QString::fromUtf8(m.namep)).set(QStringLiteral("NAMEK"), QString::fromUtf8(m.namek))
            .set(QStringLiteral("TF_OKATO"), QString::fromUtf8(m.okato)).insert();
    }
    void addOrganisations()
    {
        // The rows are chosen for the filters: the first two hold the searched word in different
        // case and share the region 69000, while the third has another region and carries the text
        // "КПП" in its name.
        addMo({"690001", "Городская БОЛЬНИЦА №1", "ГБ1", "69000"});
        addMo({"690002", "Областная больница", "ОБ", "69000"});
        addMo({"700001", "Поликлиника №3 КПП", "П3", "70000"});
    }
    // Shown as a picker (not modal, so the test can drive it).
    TfmMOF &open(bool right = true)
    {
        // The module starts at the first open, so a test can insert its rows beforehand; a second
        // open in the same test goes on with the same module.
        if (!dm)
            start();
        CurrentUser.REF_SERVICES_EDIT = right;
        // The new window is built before the assignment destroys the old one. A reference returned
        // by an earlier open must not be used after this line.
        fm = std::make_unique<TfmMOF>();
        fm->show();
        QApplication::processEvents();
        return *fm;
    }
    // The data set belongs to the module and not to the window, so a test can look at its state
    // and pending changes from outside.
    ClientDataSet &mof() { return *dm->dataSet(QStringLiteral("cdsMOF")); }
    QStringList shownCodes()
    {
        // Sorted, so that the result can be compared with storedCodes whatever order the window
        // shows the rows in.
        QStringList codes;
        const int kod = mof().FieldByName(QStringLiteral("KOD")).Index();
        for (int i = 0; i < mof().RecordCount(); ++i)
            codes << mof().ValueAt(i, kod).toString();
        codes.sort();
        return codes;
    }
    QStringList storedCodes()
    {
        // Asks the database with a query of its own, so an edit that is still pending in the data
        // set does not show here.
        QStringList codes;
        for (const auto &r : rows().query(QStringLiteral("SELECT KOD FROM MOFED ORDER BY KOD")).rows)
            codes << r.value(0).toString();
        return codes;
    }
    // A federal file of the given records in the program folder.
    QString writeF003(const QString &name, const QVector<Mo> &records)
    {
        const QString path = QDir(home.path()).filePath(name);
        // One test writes F003.DBF several times over; the earlier file must not be left under the
        // new one.
        QFile::remove(path);
        platform::dbf::DbfCreator creator;
        creator.addFields({QStringLiteral("MCOD;C;10"), QStringLiteral("NAM_MOP;C;250"), QStringLiteral("NAM_MOK;C;250"),
                           QStringLiteral("TF_OKATO;C;5")});
        // An EXPECT, because the fatal ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(creator.create(path));
        platform::dbf::DbfTable t;
        t.open(path);
        for (const Mo &m : records) {
            t.append();
            t.setString(QStringLiteral("MCOD"), QString::fromUtf8(m.kod));
            t.setString(QStringLiteral("NAM_MOP"), QString::fromUtf8(m.namep));
            t.setString(QStringLiteral("NAM_MOK"), QString::fromUtf8(m.namek));
            t.setString(QStringLiteral("TF_OKATO"), QString::fromUtf8(m.okato));
            t.post();
        }
        // Closed before the path is handed out, so the next reader finds a finished file.
        t.close();
        return path;
    }

    // Replaced by each open and reset in TearDown before the module goes.
    std::unique_ptr<TfmMOF> fm;
};

TEST_F(MofWindowTest, LoadsOnlyF003AndNamesTheRefusedRecords)
{
    addMo({"OLD", "Старая", "Старая", "69000"});
    TfmMOF &w = open();
    const QVector<Mo> records = {{"001", "Больница 1", "Б1", "69000"}, {"002", "Больница 2", "Б2", "69000"}};
    // The records are the same good ones as in the second half, so the file name alone makes the
    // difference. The chosen file is queued before the trigger, as the dialog is answered while
    // the action runs.
    messages.queueFile(writeF003(QStringLiteral("other.dbf"), records));
    w.acDBF->trigger();
    EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("OLD")});
    // The one record is the file dialog itself, so the wrong file is passed over without a
    // message.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].filter, QStringLiteral("Файлы *.DBF|*.dbf"));
    EXPECT_EQ(messages.records()[0].initialText, home.path());

    messages.clear();
    // The name in small letters is accepted as well.
    messages.queueFile(writeF003(QStringLiteral("f003.dbf"), records));
    w.acDBF->trigger();
    // OLD is gone: a good load replaces the book and doesn't add to it.
    EXPECT_EQ(storedCodes(), (QStringList{QStringLiteral("001"), QStringLiteral("002")}));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Справочник МО загружен!")});
    EXPECT_EQ(shownCodes(), storedCodes()) << "the list read afresh";
}

// A file with no record, a record without its code (a blank one among them)
// or repeating one, keeps the old book; one box says how
// many were refused, why, and the first few.
TEST_F(MofWindowTest, AnEmptyOrPartlyRefusedF003KeepsTheOldBook)
{
    addMo({"OLD", "Старая", "Старая", "69000"});
    TfmMOF &w = open();
    // The second record repeats the key 003 and is the one counted as refused, "1 из 3". The first
    // 003 and 004 are good, yet they aren't loaded either: one refusal stops the whole load.
    const QVector<Mo> refused = {{"003", "Больница 3", "Б3", "69000"}, {"003", "Двойник", "Д", "69000"},
                           {"004", "Больница 4", "Б4", "69000"}};
    // The expected lines of the message without its reason line, which the loop checks separately.
    struct Case
    {
        const char *what;
        QVector<Mo> records;
        QStringList told;
    } cases[] = {
        {"no record", {},
         {QStringLiteral("Справочник МО не загружен: в файле нет ни одной записи для загрузки, прежние данные "
                         "сохранены.")}},
        {"a blank record", {{"", "", "", ""}},
         {QStringLiteral("Справочник МО не загружен: отклонено записей 1 из 1, прежние данные сохранены."),
          QStringLiteral("Первые отклонённые записи:"), QStringLiteral("запись 1")}},
        {"a record without its code", {{"005", "Больница 5", "Б5", "69000"}, {"", "Без кода", "БК", "69000"}},
         {QStringLiteral("Справочник МО не загружен: отклонено записей 1 из 2, прежние данные сохранены."),
          QStringLiteral("Первые отклонённые записи:"), QStringLiteral("запись 2, БК")}},
        {"a record refused", refused,
         {QStringLiteral("Справочник МО не загружен: отклонено записей 1 из 3, прежние данные сохранены."),
          QStringLiteral("Первые отклонённые записи:"), QStringLiteral("запись 2, Д")}},
    };
    // One window serves all the cases. This works because a refused load leaves OLD as the only
    // row, so each case starts from the same book.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        messages.queueFile(writeF003(QStringLiteral("F003.DBF"), c.records));
        w.acDBF->trigger();
        EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("OLD")});
        EXPECT_EQ(shownCodes(), storedCodes());
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        QStringList told = messages.texts().first().split(QLatin1Char('\n'));
        // The message about a file with no record has one line and no reason; the others give the
        // reason in their second line.
        if (told.size() > 1) {
            EXPECT_TRUE(told.at(1).startsWith(QStringLiteral("Причина: "))) << told.at(1).toStdString();
            // The number of records tells the cases apart: those with one or two records lack a
            // code, the one with three repeats 003.
            EXPECT_EQ(told.at(1), c.records.size() < 3 ? QStringLiteral("Причина: в записи нет ключа (MCOD)")
                                                       : QStringLiteral("Причина: ключ MCOD «003» повторяется в файле"));
            // Taken out so that the remaining lines match the expected ones by position.
            told.removeAt(1);
        }
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(MofWindowTest, AFileBrokenOffWhileReadKeepsTheOldRows)
{
    addMo({"OLD", "Старая", "Старая", "69000"});
    startOnConnections();
    // More records than one read of the file holds, the last ones cut off.
    QVector<Mo> records;
    // Mo keeps bare pointers into these byte arrays, so the list has to live until writeF003 has
    // written the records.
    QList<QByteArray> codes;
    // The codes run from 100000 to 100699 without a repeat, so no record can be refused for its
    // key and the cut is the one thing wrong with the file.
    for (int i = 0; i < 700; ++i)
        codes << QByteArray::number(100000 + i);
    for (const QByteArray &c : codes)
        records.append({c.constData(), "Больница", "Б", "69000"});
    const QString path = writeF003(QStringLiteral("F003.DBF"), records);
    platform::dbf::DbfTable table;
    // Opened before the file is cut, so the opening itself meets a whole file and the loss can
    // show up only in reading the records.
    table.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    // One byte for the deletion mark and then the widths of the four fields from writeF003: 516
    // bytes in all. A changed field width there has to be changed here too.
    const qint64 recordLength = 1 + 10 + 250 + 250 + 5;
    // What is left of the file size after 700 records of 516 bytes and the closing end-of-file
    // byte is the header.
    const qint64 header = QFileInfo(path).size() - 700 * recordLength - 1;
    // Cut on a record boundary: 600 whole records stay and 100 are missing, while the header still
    // announces 700.
    ASSERT_TRUE(QFile::resize(path, header + 600 * recordLength));
    int read = 0;
    // Calls the loader without the window; the counter shows whether the load got as far as
    // reporting progress.
    const QString told = visits::MofRoutines(dm->SQLConnection1).LoadF003(table, [&read] { ++read; });
    // The text between the brackets is the reading error, so just the beginning and the end are
    // compared.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Справочник МО не загружен: файл не прочитан ("))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("), прежние данные сохранены."))) << told.toStdString();
    EXPECT_EQ(read, 0) << "the file is read whole before the book is touched";
    EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("OLD")});
}

TEST_F(MofWindowTest, NameSearchInAnyCaseAndEnterInTheBoxPicks)
{
    addOrganisations();
    TfmMOF &w = open();
    EXPECT_EQ(shownCodes().size(), 3);
    w.edF1->setFocus();
    w.edF1->setText(QStringLiteral("больница"));
    // One Return does two things: it applies the search and accepts the dialog with the row found.
    QTest::keyClick(w.edF1, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The filter is a global in capitals that outlives the window, which is how the next opening
    // knows it.
    EXPECT_EQ(MofNameFilter, QStringLiteral("БОЛЬНИЦА"));
    EXPECT_EQ(shownCodes(), (QStringList{QStringLiteral("690001"), QStringLiteral("690002")}));
    // The current record must be one of the matches, since that is the row a caller would pick up.
    EXPECT_TRUE(mof().FieldByName(QStringLiteral("NAMEP")).AsString().toUpper().contains(QStringLiteral("БОЛЬНИЦА")));

    // The search is kept for the next opening; emptied and left, all rows.
    TfmMOF &again = open();
    EXPECT_EQ(again.edF1->text(), QStringLiteral("больница").toUpper());
    EXPECT_EQ(shownCodes().size(), 2);
    again.edF1->setFocus();
    again.edF1->clear();
    // No key is pressed here: moving the focus out of the emptied box is enough to apply the empty
    // search.
    again.dbgMOF->setFocus();
    EXPECT_EQ(shownCodes().size(), 3);
}

TEST_F(MofWindowTest, RegionFilterWhateverTheClinicsKpp)
{
    // The region's own code is 69, while its TF_OKATO is 69000, the value carried by the first two
    // organisations.
    addOrganisations();
    row(QStringLiteral("REGIONS")).set(QStringLiteral("ID"), 5).set(QStringLiteral("KOD"), 69)
        .set(QStringLiteral("NAME"), QStringLiteral("Томская")).set(QStringLiteral("TF_OKATO"), QStringLiteral("69000")).insert();
    // The same text stands in the name of 700001. If the clinic's KPP were taken for the name
    // search, the region filter below would find nothing.
    CurrentLpuKpp = QStringLiteral("КПП");
    ReferenceBookCall asked;
    // Stands in for the reference book window: it notes the request and answers at once with the
    // region. It refers to a local, and TearDown clears the registry.
    registry().SetLink(links::ReferenceBookWindow, [&](QWidget *, const ReferenceBookCall &call) {
        asked = call;
        return std::optional<PickedRow>(PickedRow{5, QStringLiteral("69"), QStringLiteral("Томская")});
    });
    TfmMOF &w = open();
    w.acGroupDrugsFilter->trigger();
    EXPECT_EQ(asked.book, QStringLiteral("Территории"));
    EXPECT_EQ(asked.editMode, 0);
    EXPECT_EQ(asked.caption, QStringLiteral("Выбор территории для фильтра"));
    EXPECT_EQ(shownCodes(), (QStringList{QStringLiteral("690001"), QStringLiteral("690002")}));
    EXPECT_TRUE(w.tbFilter->isChecked());
    // Releasing the button turns the region off, and the third organisation is back.
    w.tbFilter->click();
    EXPECT_EQ(shownCodes().size(), 3);
    // Pressed again: the region and the search together.
    w.edF1->setText(QStringLiteral("городская"));
    w.acFind->trigger();
    EXPECT_EQ(shownCodes(), QStringList{QStringLiteral("690001")});
    EXPECT_EQ(CurrentLpuKpp, QStringLiteral("КПП")) << "the clinic's KPP is not the search";
}

TEST_F(MofWindowTest, EditingSavesAndCancelLeavesNothing)
{
    addOrganisations();
    TfmMOF &w = open();
    // An add given up leaves no row.
    w.acAddDrug->trigger();
    ASSERT_TRUE(w.PanelShown());
    // Something is typed first, so that cancelling has an entry to throw away.
    w.edKOD->setText(QStringLiteral("999"));
    w.acCancel->trigger();
    EXPECT_FALSE(w.PanelShown());
    // Both are needed: the count shows that the added row is gone, and no pending change means
    // that a later save can't write it after all.
    EXPECT_EQ(mof().RecordCount(), 3);
    EXPECT_EQ(mof().ChangeCount(), 0);

    // A change saved: found by its old values (the table has no key).
    ASSERT_TRUE(mof().Locate(QStringLiteral("KOD"), QStringLiteral("700001")));
    w.acEditDrug->trigger();
    EXPECT_EQ(w.edNameK->text(), QStringLiteral("П3"));
    w.edNameK->setText(QStringLiteral("Поликлиника 3"));
    w.acSave->trigger();
    EXPECT_FALSE(w.PanelShown());
    // Read from the table, because the data set would show the new text even if the save had not
    // reached the database.
    EXPECT_EQ(rows().scalar(QStringLiteral("SELECT NAMEK FROM MOFED WHERE KOD = '700001'")).toString(),
              QStringLiteral("Поликлиника 3"));

    // A new row saved, then deleted after the question.
    w.acAddDrug->trigger();
    w.edKOD->setText(QStringLiteral("710001"));
    w.edNameK->setText(QStringLiteral("Новая"));
    w.acSave->trigger();
    EXPECT_TRUE(storedCodes().contains(QStringLiteral("710001")));
    // Makes the new row current, so that the deletion can't hit one of the others.
    ASSERT_TRUE(mof().Locate(QStringLiteral("KOD"), QStringLiteral("710001")));
    // The answer must be queued before the trigger, as the question comes up while the action
    // runs.
    messages.queueAnswer(MessageButton::Yes);
    w.acDelDrug->trigger();
    EXPECT_EQ(messages.records().back().text, QStringLiteral("Вы действительно хотите удалить \"Новая\" ?"));
    EXPECT_FALSE(storedCodes().contains(QStringLiteral("710001")));
}

TEST_F(MofWindowTest, KeysOfThePicker)
{
    addOrganisations();
    TfmMOF &w = open();
    // Esc with the panel open closes the panel only.
    w.acEditDrug->trigger();
    // The same key has two meanings in this window, depending on whether an entry is open; the
    // test goes through both in turn.
    QTest::keyClick(w.edNameK, Qt::Key_Escape);
    EXPECT_FALSE(w.PanelShown());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(mof().State(), platform::db::DataSetState::Browse) << "its change given up";
    // Esc in the grid ends the window with Cancel.
    w.dbgMOF->setFocus();
    QTest::keyClick(w.dbgMOF, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

// The window sees each key first: any key in the grid gives an open entry
// up, and Esc outside the grid ends nothing.
TEST_F(MofWindowTest, GridKeyGivesTheEntryUpAndEscOutsideTheGridStays)
{
    addOrganisations();
    TfmMOF &w = open();
    QApplication::setActiveWindow(&w);
    // Keyboard focus takes effect in the active window only, so without this the keys below would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.acEditDrug->trigger();
    w.edNameK->setText(QStringLiteral("Другое"));
    w.dbgMOF->setFocus();
    // An arrow key rather than Esc, to show that giving up doesn't depend on the cancel key.
    QTest::keyClick(w.dbgMOF, Qt::Key_Down);
    EXPECT_FALSE(w.PanelShown());
    EXPECT_EQ(mof().State(), platform::db::DataSetState::Browse);
    // No pending change: the typed name was dropped and not posted on the way to the grid.
    EXPECT_EQ(mof().ChangeCount(), 0);
    for (QWidget *from : {static_cast<QWidget *>(w.edF1), static_cast<QWidget *>(&w)}) {
        from->setFocus();
        // A plain QDialog would be rejected by Esc, so staying visible shows that the window takes
        // the key itself.
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << from->objectName().toStdString();
    }
}

TEST_F(MofWindowTest, WithoutTheRightOnlyBrowsingAndPicking)
{
    addOrganisations();
    TfmMOF &w = open(false);
    for (QAction *a : {w.acAddDrug, w.acEditDrug, w.acDelDrug, w.acDBF, w.acSave})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w.acFind->isEnabled());
    EXPECT_TRUE(w.acGroupDrugsFilter->isEnabled());
    // Called anyway, the commands do nothing.
    w.acAddDrugExecute(true);
    EXPECT_FALSE(w.PanelShown());
    EXPECT_EQ(mof().State(), platform::db::DataSetState::Browse);
    w.dbgMOF->setFocus();
    // Picking a row doesn't depend on the editing right.
    QTest::keyClick(w.dbgMOF, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

} // namespace
