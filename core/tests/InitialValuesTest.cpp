// Saving the user's row of initial values.
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/ClinicRoutines.h"

namespace {

// Saves edits of the cdsInitialValues row through SaveInitialValues, once with the stored row in
// place and once after it was deleted under the open list. The routine reports through its result
// and shows nothing itself, so both tests also check that no message was recorded.
class InitialValuesTest : public ConnectedDatamodTest
{
protected:
    platform::db::ClientDataSet *initial() { return dm->dataSet(QStringLiteral("cdsInitialValues")); }
};

TEST_F(InitialValuesTest, SaveWritesTheRow)
{
    start();
    initial()->Edit();
    initial()->FieldByName(QStringLiteral("GENDER")).SetAsString(QStringLiteral("Женский"));
    initial()->FieldByName(QStringLiteral("AUTO_KOD")).SetAsInteger(1);
    ASSERT_TRUE(ClinicRoutines(*dm).SaveInitialValues());
    // A written save leaves nothing pending: the row is out of edit and no change waits to be sent
    // again.
    EXPECT_EQ(initial()->State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(initial()->ChangeCount(), 0);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT GENDER FROM INITIAL WHERE USER_ID = 0")).toString(),
              QStringLiteral("Женский"));
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT AUTO_KOD FROM INITIAL WHERE USER_ID = 0")).toInt(), 1);
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(InitialValuesTest, FailedSaveDropsTheChangesAndSaysSo)
{
    start();
    // Someone removed the row meanwhile.
    platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM INITIAL WHERE USER_ID = 0"));
    initial()->Edit();
    initial()->FieldByName(QStringLiteral("GENDER")).SetAsString(QStringLiteral("Мужской"));
    const platform::db::ApplyResult saved = ClinicRoutines(*dm).SaveInitialValues();
    EXPECT_FALSE(saved);
    EXPECT_EQ(initial()->ChangeCount(), 0);
    // The typed Мужской is not kept for another try; with the row gone the field reads empty.
    EXPECT_EQ(initial()->FieldByName(QStringLiteral("GENDER")).AsString(), QString());
    // The text is the window's to show.
    EXPECT_TRUE(messages.records().empty());
    // Said as gone, without the error's kind.
    EXPECT_EQ(saved.error.toStdString(),
              "Ошибка при сохранении записи\rЗапись удалена другим пользователем: изменения не сохранены.");
    // The failed save must not leave its transaction open on the connection.
    EXPECT_FALSE(dm->SQLConnection1.inTransaction());
}

} // namespace
