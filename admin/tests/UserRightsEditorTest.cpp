// The rights editor on a user's row of FcdsUserRights: the consistency
// rules (on screen and in the saved row), saving, discarding, refused rows
// and a current user without USERS_EDIT.
#include "UsersTestFixture.h"
#include "platform/db/testing/ByHand.h"

#include "admin/DatamodUsersRights.h"
#include "admin/TUserRightsFM.h"

#include <QCheckBox>
#include <QPushButton>

using platform::db::ClientDataSet;

namespace {

class UserRightsEditorTest : public UsersTestFixture
{
protected:
    void SetUp() override
    {
        UsersTestFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be checked here before its database is used.
        if (HasFatalFailure())
            return;
        // The user has no rights row yet; each test adds one through onRow() with the starting
        // value it needs.
        addUser(6, QStringLiteral("ivan"), 1);
    }
    ClientDataSet &rights() { return *dm->FcdsUserRights; }
    // Adds a row with every right set to value and leaves the data set on it. The editor is given
    // no user: it works on the current row, so this must come before it is built.
    void onRow(int value)
    {
        addRights(6, value);
        ASSERT_TRUE(rights().Locate(QStringLiteral("ID_USER_RIGHTS"), 6));
    }
    // The columns whose saved value differs from `value`.
    QStringList changedFrom(int value)
    {
        // Filled in the order of kRightColumns, so lists compared with it must name the columns in
        // that order.
        QStringList changed;
        for (const char *c : kRightColumns)
            if (right(6, QString::fromLatin1(c)) != QVariant(value))
                changed << QString::fromLatin1(c);
        return changed;
    }
};

TEST_F(UserRightsEditorTest, RulesChangeOnlyTheirOwnRightsOnScreenAndInTheSavedRow)
{
    struct Case
    {
        int start;         // every right before
        const char *box;   // the column whose box is clicked
        // Column names separated by single blanks, in the order of kRightColumns, because the
        // joined text is compared as a whole. For {0, "RESTORE"}, ticking RESTORE must also tick
        // DB_PLACE_VIEW and nothing else.
        const char *changed;
    };
    const Case cases[] = {
        {1, "VISITS_VIEW",
         "VISITS_VIEW VISITS_EDIT VISITS_AG_VIEW VISITS_AG_EDIT VISITS_MI_VIEW VISITS_MI_EDIT VISITS_PREG_VIEW "
         "VISITS_PREG_EDIT RKV_VIEW RKV_EDIT"},
        {1, "VISITS_EDIT", "VISITS_EDIT VISITS_AG_EDIT VISITS_MI_EDIT VISITS_PREG_EDIT"},
        {0, "VISITS_EDIT", "VISITS_VIEW VISITS_EDIT"},
        // No cascade: the stroke row's access does not reach the visits' access.
        {0, "VISITS_AG_EDIT", "VISITS_AG_VIEW VISITS_AG_EDIT"},
        {0, "LAB_ANAL_EDIT", "LAB_ANAL_VIEW LAB_ANAL_EDIT"},
        {1, "LAB_ANAL_VIEW", "LAB_ANAL_VIEW LAB_ANAL_EDIT"},
        {0, "RESTORE", "DB_PLACE_VIEW RESTORE"},
        {0, "DB_PLACE_EDIT", "DB_PLACE_VIEW DB_PLACE_EDIT"},
        {1, "DB_PLACE_VIEW", "DB_PLACE_VIEW DB_PLACE_EDIT RESTORE"},
        {0, "DB_UPDATE", "PAT_EDIT DB_UPDATE"},
        {1, "DB_UPDATE", "DB_UPDATE"},
        {1, "PAT_EDIT", "PAT_EDIT"},
        {0, "REF_SERVICES_EDIT", "REF_SERVICES_EDIT"},
        {0, "TEZAURUS_EDIT", "TEZAURUS_VIEW TEZAURUS_EDIT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.start ? " unticked" : " ticked"));
        // Removes the previous case's row, since onRow() adds a new one for the same user 6.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM USER_RIGHTS"));
        onRow(c.start);
        TUserRightsFM editor;
        editor.BoxOf(QString::fromLatin1(c.box))->click();
        QStringList onScreen;
        // A box counts as changed when it differs from the common starting value, so a rule that
        // reaches too far shows up here just like one that is missing.
        for (const char *col : kRightColumns)
            if (editor.BoxOf(QString::fromLatin1(col))->isChecked() != bool(c.start))
                onScreen << QString::fromLatin1(col);
        EXPECT_EQ(onScreen.join(QLatin1Char(' ')), QString::fromLatin1(c.changed));
        editor.bSave->click();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(changedFrom(c.start).join(QLatin1Char(' ')), QString::fromLatin1(c.changed));
        // Nothing may stay pending after the save, or a later one would send it again.
        EXPECT_EQ(rights().ChangeCount(), 0);
    }
}

TEST_F(UserRightsEditorTest, CancelAndTheBorderIconDiscardChanges)
{
    onRow(1);
    for (bool byBorder : {false, true}) {
        SCOPED_TRACE(byBorder);
        {
            // The editor is destroyed before the data set is examined, so the checks also cover
            // what closing and destroying it leave behind.
            TUserRightsFM editor;
            editor.show();
            editor.BoxOf(QStringLiteral("VISITS_VIEW"))->click();
            if (byBorder)
                editor.close();
            else
                editor.bCancel->click();
            EXPECT_EQ(editor.result(), QDialog::Rejected);
        }
        EXPECT_EQ(rights().State(), platform::db::DataSetState::Browse);
        EXPECT_EQ(rights().ChangeCount(), 0);
        // Unticking VISITS_VIEW takes VISITS_EDIT with it, so a 1 here shows that the dependent
        // change was discarded too.
        EXPECT_EQ(rights().FieldByName(QStringLiteral("VISITS_EDIT")).AsInteger(), 1);
        // A later save sends nothing of the discarded changes.
        TUserRightsFM next;
        next.BoxOf(QStringLiteral("PAT_EDIT"))->click();
        next.bSave->click();
        EXPECT_EQ(changedFrom(1), QStringList{QStringLiteral("PAT_EDIT")});
        // Puts back the right that the second editor has just removed, so that the next round
        // again starts with every right at 1. The change bypasses the data set, hence the reload
        // and the new search for the row.
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE USER_RIGHTS SET PAT_EDIT = 1"));
        reload();
        ASSERT_TRUE(rights().Locate(QStringLiteral("ID_USER_RIGHTS"), 6));
    }
}

TEST_F(UserRightsEditorTest, NullRightShowsUndeterminedAndAClickDecidesIt)
{
    onRow(0);
    // The row is changed behind the data set, so it has to be reloaded and found again before the
    // editor opens.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE USER_RIGHTS SET SMP_VIEW = NULL"));
    reload();
    ASSERT_TRUE(rights().Locate(QStringLiteral("ID_USER_RIGHTS"), 6));
    TUserRightsFM editor;
    QCheckBox *box = editor.BoxOf(QStringLiteral("SMP_VIEW"));
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    // The click turns the undetermined box into a granted right, and the save stores 1 in place of
    // NULL.
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    editor.bSave->click();
    EXPECT_EQ(right(6, QStringLiteral("SMP_VIEW")).toInt(), 1);
}

TEST_F(UserRightsEditorTest, RefusedRowIsReportedAndNotLeftPending)
{
    onRow(0);
    // Another workstation deleted the row meanwhile.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM USER_RIGHTS WHERE ID_USER_RIGHTS = 6"));
    TUserRightsFM editor;
    editor.BoxOf(QStringLiteral("PAT_EDIT"))->click();
    editor.bSave->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при сохранении прав пользователя\n")))
        << messages.records()[0].text.toStdString();
    EXPECT_EQ(rights().ChangeCount(), 0);
    EXPECT_EQ(rights().State(), platform::db::DataSetState::Browse);
    // After the refusal the box goes back to the unticked state, so the screen does not suggest
    // that the right was saved.
    EXPECT_FALSE(editor.BoxOf(QStringLiteral("PAT_EDIT"))->isChecked());
}

TEST_F(UserRightsEditorTest, WithoutUsersEditTheRightsAreOnlyShown)
{
    onRow(1);
    // Cleared before the editor is built. The boxes must still show the stored rights, but neither
    // they nor the save button may be usable.
    CurrentUser.USERS_EDIT = false;
    TUserRightsFM editor;
    EXPECT_TRUE(editor.BoxOf(QStringLiteral("VISITS_VIEW"))->isChecked());
    EXPECT_FALSE(editor.BoxOf(QStringLiteral("VISITS_VIEW"))->isEnabled());
    EXPECT_FALSE(editor.bSave->isEnabled());
}

TEST(UserRightDefaults, TypesAboveFourAndUnknownColumnsGetNothing)
{
    // The same 42 that an administrator without a rights row gets at login.
    EXPECT_EQ(UserRightColumns().size(), 42);
    EXPECT_FALSE(UserRightColumns().contains(QStringLiteral("DIS_VIEW")));
    for (const QString &c : UserRightColumns()) {
        EXPECT_EQ(DefaultUserRight(c, 0), 1) << c.toStdString();
        EXPECT_EQ(DefaultUserRight(c, 5), 0) << c.toStdString();
    }
    // Type 0 gets 1 for every listed column, but a column outside the list gives 0 even for that
    // type.
    EXPECT_EQ(DefaultUserRight(QStringLiteral("DIS_VIEW"), 0), 0);
}

} // namespace
