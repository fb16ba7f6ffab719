// The KLADR pickers: the commands by mode and right, Enter in view mode,
// the search as the user types, the search upwards from the current row,
// and the street reload keeping the locality's range.
#include "references/KladrPickers.h"
#include "references/RegisterReferences.h"
#include "references/TFindBoxFM.h"
#include "references/tests/DbfFixture.h"
#include "references/tests/ReferencesFixture.h"

#include "core/ProgramFolder.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::ui::testkit;
using platform::db::ClientDataSet;

namespace {

// Three towns are put into KLADR in alphabetical order, so that records 1 to 3 are Абакан,
// Белгород and Воронеж. The pickers work on the shared data module's datasets: a test first opens
// one with a code range and then puts a window over it. The row or range the window leaves behind
// is read back from that same dataset.
class KladrPickerTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        SetProgramFolder(home.path());
        for (const auto &[name, code] : {std::pair{"Абакан", "1900000100000"}, std::pair{"Белгород", "3100000100000"},
                                         std::pair{"Воронеж", "3600000100000"}})
            row(QStringLiteral("KLADR")).set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(name))
                .set(QStringLiteral("SOCR"), QStringLiteral("г")).set(QStringLiteral("CODE"), QString::fromLatin1(code))
                .insert();
    }
    void TearDown() override
    {
        // Closed before the base fixture tears down; the null checks let this run even where dm or
        // a dataset is absent.
        for (const char *name : {"FcdsNPunktKLADR", "FcdsStreetKLADR"})
            if (auto *ds = dm ? dm->dataSet(QString::fromLatin1(name)) : nullptr)
                ds->Close();
        // The program folder and the command registry are global and would carry over into the
        // next test.
        SetProgramFolder(QString());
        registry().Clear();
        ReferencesDbTest::TearDown();
    }
    // The two parameters go by position: first the lowest code, then the highest. Close() comes
    // before them so that Open() runs the query again with the new range. The dataset stays dm's.
    ClientDataSet *open(const char *name, const QString &first, const QString &last)
    {
        ClientDataSet *ds = dm->dataSet(QString::fromLatin1(name));
        ds->Close();
        ds->Params()[0].SetAsString(first);
        ds->Params()[1].SetAsString(last);
        ds->Open();
        return ds;
    }
    ClientDataSet *localities()
    {
        return open("FcdsNPunktKLADR", QStringLiteral("0000000000000"), QStringLiteral("9999999999999"));
    }
};

TEST_F(KladrPickerTest, CommandsFollowModeListAndRightAndEnterClosesEvenInViewMode)
{
    localities();
    open("FcdsStreetKLADR", QStringLiteral("00000000000000000"), QStringLiteral("99999999999999999"));
    struct Case
    {
        bool streets;
        int mode;
        bool right;
        bool select, find, reload;
    };
    // Select follows the mode (0 picks, 1 views), find is there for localities but not for
    // streets, and reload follows the right. Streets viewed without the right, the last case,
    // leave all three off.
    for (const Case &c : {Case{false, 1, true, false, true, true}, Case{false, 0, false, true, true, false},
                          Case{true, 0, true, true, false, true}, Case{true, 1, false, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.streets << c.mode << c.right);
        CurrentUser.REF_REGISTER_EDIT = c.right;
        bool result = true;
        // The handler is set before the call below, which does not return until the window is
        // closed. Enter gives Accepted even where acSelect is off, so the picker's own return
        // value has to tell a pick from a look.
        whenModal<TKladrPickerFM>([&](TKladrPickerFM *fm) {
            EXPECT_EQ(fm->acSelect->isEnabled(), c.select);
            EXPECT_EQ(fm->acFind->isEnabled(), c.find);
            EXPECT_EQ(fm->acReload->isEnabled(), c.reload);
            QTest::keyClick(fm->Grid, Qt::Key_Return);
            EXPECT_EQ(fm->result(), QDialog::Accepted);
        });
        result = c.streets ? ShowKladrStreetPicker(nullptr, c.mode, QString()) : ShowKladrLocalityPicker(nullptr, c.mode);
        EXPECT_EQ(result, c.mode == 0) << "OK counts only in pick mode";
    }
}

TEST_F(KladrPickerTest, TypingInTheGridFindsTheFirstNameBeginningWithIt)
{
    ClientDataSet *rows = localities();
    TNPunktKLADRFM fm;
    fm.EditMode = 0;
    fm.show();
    // Starting on Абакан makes the search move: lower-case "вор" has to pass two rows to reach
    // Воронеж.
    fm.Grid->setCurrentIndex(fm.Grid->model()->index(0, 0));
    typeText(fm.Grid, QStringLiteral("вор"));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString(), QStringLiteral("Воронеж"));
    fm.reject();
}

// Upwards from the current row: the row itself is skipped, the first row is
// still looked at, and without a match the cursor stays.
TEST_F(KladrPickerTest, UpwardSearchFromTheCurrentRowSkipsItAndStaysWhenNothingMatches)
{
    ClientDataSet *rows = localities();
    dm->StatIni().WriteInteger(QStringLiteral("FIND_PARAMS"), QStringLiteral("SUBSET"), 1);
    dm->StatIni().WriteInteger(QStringLiteral("FIND_PARAMS"), QStringLiteral("DIRECTION"), 1);
    TNPunktKLADRFM fm;
    fm.show();
    // The box is modal, so its handler must be waiting before acFindExecute(). clear() drops any
    // text the box opens with; otherwise the second search could be added to the first.
    const auto search = [&](const QString &text) {
        whenModal<TFindBoxFM>([text](TFindBoxFM *box) {
            auto *edit = box->findChild<QLineEdit *>();
            edit->clear();
            typeText(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        fm.acFindExecute();
    };
    rows->Last();
    // From row 3 the search looks at rows 2 and 1, finds no other Воронеж, reports it and leaves
    // the cursor at 3. The next search goes the same way and matches at row 1.
    search(QStringLiteral("воронеж"));
    EXPECT_EQ(rows->RecNo(), 3);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найдено")});
    search(QStringLiteral("абакан"));
    EXPECT_EQ(rows->RecNo(), 1);
    fm.reject();
}

TEST_F(KladrPickerTest, StreetReloadInPickModeShowsOnlyTheLocalitysStreets)
{
    const QString file = writeDbf(home.path(), QStringLiteral("KLDRS.dbf"), {"NAME;C;40", "SOCR;C;10", "CODE;C;17"},
                                  {{{"NAME", "Ленина"}, {"SOCR", "ул"}, {"CODE", "31000001000000100"}},
                                   {{"NAME", "Мира"}, {"SOCR", "ул"}, {"CODE", "36000001000000100"}}});
    // The range takes in codes beginning with 31000001000, so Ленина (31000001000000100) is inside
    // and Мира (36000001000000100) is outside.
    ClientDataSet *rows = open("FcdsStreetKLADR", QStringLiteral("31000001000000000"), QStringLiteral("31000001000999999"));
    messages.queueFile(file);
    whenModal<TStreetKLADRFM>([&](TStreetKLADRFM *fm) {
        triggerAction(fm, QStringLiteral("acReload"));
        EXPECT_TRUE(fm->ProgressBar->isHidden());
        EXPECT_TRUE(fm->ToolBar->isEnabled());
        fm->reject();
    });
    ShowKladrStreetPicker(nullptr, 0, QStringLiteral("31000001000"));
    // The load takes both streets of the file; the single record below comes from the dataset
    // being opened again with its old range.
    EXPECT_EQ(count(QStringLiteral("select count(*) from KLADRS")), 2);
    ASSERT_TRUE(rows->Active());
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString(), QStringLiteral("Ленина"));
    EXPECT_EQ(messages.records().front().filter, QStringLiteral("Файл улиц КЛАДР|KLDRS.dbf"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Успешное завершение обновления таблицы улиц КЛАДР.\n\n"
                                                           "Нажмите кнопку ОК для загрузки улиц.")});
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Сообщение"));
}

} // namespace
