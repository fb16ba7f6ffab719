// An update the updater was killed in (after its change script ran) is
// settled at the next start: finished when the database holds the version
// it was storing, else put back from the safety copy; the user is told
// which, and the mark and the copy go.
#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/UnfinishedUpdate.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/Connection.h"
#include "platform/db/Services.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class UnfinishedUpdateTest : public core::testing::DatamodTest
{
protected:
    // The updater's steps up to its kill: the copy and the mark, the change
    // script's new table and, when it got that far, the program stored.
    void killedUpdate(bool programStored)
    {
        main().disconnect();
        const auto params = mainDb->params();
        platform::db::backupDatabase(params, core::UpdateCopyFile(params.database));
        ASSERT_TRUE(core::MarkUpdateStarted(params, QStringLiteral("9.9.9")));
        platform::db::Connection updater(QStringLiteral("ZUNDEL"));
        updater.connect(params);
        updater.execute(QStringLiteral("CREATE TABLE ZZ_NEW (ID INTEGER)"));
        if (programStored)
            platform::db::testing::byHand(updater, QStringLiteral("UPDATE SYSTEM_OPTIONS SET FILE_VERSION = '9.9.9', APP_FILE = 'x'"));
    }
    bool newTableThere()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ZZ_NEW'")) == 1;
    }
};

TEST_F(UnfinishedUpdateTest, AKilledUpdateIsFinishedOrPutBackAtTheNextStart)
{
    struct Case
    {
        const char *what;
        bool programStored;
        core::UnfinishedUpdate::Outcome outcome;
        const char *told;
    } cases[] = {
        {"killed after the change script", false, core::UnfinishedUpdate::Outcome::Restored, "восстановлена из копии"},
        {"killed after the program was stored", true, core::UnfinishedUpdate::Outcome::Finished, "было завершено"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        killedUpdate(c.programStored);
        const core::UnfinishedUpdate settled = core::SettleUnfinishedUpdate(mainDb->params());
        EXPECT_EQ(settled.outcome, c.outcome);
        EXPECT_TRUE(settled.message.contains(QString::fromUtf8(c.told))) << settled.message.toStdString();
        EXPECT_FALSE(QFile::exists(core::UpdateCopyFile(mainDb->params().database)));
        EXPECT_FALSE(QFile::exists(core::UpdateMarkFile(mainDb->params().database)));
        main().connect(mainDb->params());
        EXPECT_EQ(newTableThere(), c.programStored);
        // Settled once: nothing more to do.
        main().disconnect();
        EXPECT_EQ(core::SettleUnfinishedUpdate(mainDb->params()).outcome, core::UnfinishedUpdate::Outcome::None);
        main().connect(mainDb->params());
    }
}

// The program's start settles it before anything reads the database.
TEST_F(UnfinishedUpdateTest, TheProgramsStartSaysTheUpdateWasPutBack)
{
    killedUpdate(false);
    start();
    ASSERT_TRUE(dm->IsConnected());
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("восстановлена из копии")));
    messages.clear();
    EXPECT_FALSE(newTableThere());
}

} // namespace
