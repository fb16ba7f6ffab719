// The users window and its add-and-change dialog over a connected module:
// protection of "ADMIN", duplicate logins, passwords, type changes and the
// rights rows that go with them, deletion and the schedule-element pick.
#include "UsersTestFixture.h"
#include "platform/db/testing/ByHand.h"

#include "admin/DatamodUsersRights.h"
#include "core/PasswordHash.h"
#include "admin/TUserParamsFM.h"
#include "admin/TUserRightsFM.h"
#include "admin/TUsersFM.h"
#include "admin/TfmElemRasp.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using platform::db::ClientDataSet;
using platform::ui::MessageButton;
using platform::ui::testkit::typeText;

namespace {

// Adds shorthand for driving TUsersFM and its dialog. The window's handlers run a modal loop and
// return only after the dialog closes, so each test queues its steps with whenModal first and
// calls the handler afterwards. Inside a step the open dialog is reached through the global
// UserParamsFM; the outcome is then read from the shared datasets, from the tables by SQL and from
// the recorded messages.
class UsersWindowTest : public UsersTestFixture
{
protected:
    // The same dataset object the window works on, so moving its current row here chooses the user
    // that the window's handlers act on.
    ClientDataSet &users() { return *dm->cdsUsers; }
    // A login that is not found records a fatal failure, but ASSERT_TRUE returns only from this
    // helper, so the calling test goes on with whatever row is current.
    void go(const QString &login)
    {
        ASSERT_TRUE(users().Locate(QStringLiteral("F_LOGIN_NAME"), login)) << login.toStdString();
    }
    // Fills the open dialog as a user would.
    static void fill(TUserParamsFM *d, const QString &login, const QString &fio, const QString &password,
                     const QString &confirm, int type)
    {
        // A null string, passed as {}, means leave this field as the dialog filled it. That lets a
        // test change the name alone without touching the login or the passwords.
        if (!login.isNull()) {
            // With the old text selected, typing replaces it, so the field need not be cleared
            // first. An empty login would disable the controls below it.
            d->edDBLogin->selectAll();
            typeText(d->edDBLogin, login);
        }
        if (!fio.isNull()) {
            d->edDBFullName->clear();
            typeText(d->edDBFullName, fio);
        }
        // Nothing is cleared before typing, since the dialog opens with both password fields
        // empty, even for a user who has a password.
        if (!password.isNull())
            typeText(d->edDBPassword, password);
        if (!confirm.isNull())
            typeText(d->edConfirmPassword, confirm);
        // An index of -1 keeps the type the dialog shows; 0 and above choose an entry, and the
        // index is also the number stored in USER_TYPE_ID.
        if (type >= 0)
            d->cbDBTypeUser->setCurrentIndex(type);
    }
};

// Two rules are crossed here: a row whose login is "ADMIN" in any letter case can be neither
// changed nor deleted, and the current user may change his own row but not delete it.
TEST_F(UsersWindowTest, ChangeAndDeleteFollowRightsAdminAndOwnRow)
{
    addUser(5, QStringLiteral("Admin"), 1);
    addUser(6, QStringLiteral("ivan"), 1);
    addUser(7, QStringLiteral("PETR"), 1);
    // Lower case on purpose, while the row says "PETR": the own row has to be recognised without
    // regard to letter case.
    CurrentUser.Login = QStringLiteral("petr");
    TUsersFM w;
    struct Case
    {
        const char *login;
        bool change, del;
    };
    // "ADMIN" is the row a fresh database already holds and "Admin" is user 5, both locked by
    // name. "ivan" is an ordinary user, open to both actions. "PETR" is the current user's own
    // row, so deletion alone is off.
    const Case cases[] = {{"ADMIN", false, false}, {"Admin", false, false}, {"ivan", true, true}, {"PETR", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.login);
        // Nothing is called between this move and the checks, so the actions have to follow the
        // current row by themselves.
        go(QString::fromLatin1(c.login));
        EXPECT_TRUE(w.acAddUser->isEnabled());
        EXPECT_EQ(w.acChangeUser->isEnabled(), c.change);
        EXPECT_EQ(w.acDelUser->isEnabled(), c.del);
    }
    // Running the handlers on a protected row opens nothing and asks nothing.
    go(QStringLiteral("Admin"));
    bool opened = false;
    // The fixture's whenModal is no use here, because it reports a failure when no modal window is
    // found, and that is the expected outcome. If a dialog did open, its loop would run this
    // timer, which notes the fact and closes it so that the test can go on.
    QTimer::singleShot(0, [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            opened = true;
            m->close();
        }
    });
    w.acChangeUserExecute();
    w.acDelUserExecute();
    // With no modal loop started, the timer is still waiting. It has to run before `opened` is
    // read, and before the local variable it refers to goes away.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE ID_USERS = 5")).toInt(), 1);

    // Without the edit right even "ivan", who could be changed and deleted above, is closed, and
    // adding is off as well. The flag is a plain global, so the test calls UpdateActions itself
    // after changing it.
    CurrentUser.USERS_EDIT = false;
    go(QStringLiteral("ivan"));
    w.UpdateActions();
    EXPECT_FALSE(w.acAddUser->isEnabled());
    EXPECT_FALSE(w.acChangeUser->isEnabled());
    EXPECT_FALSE(w.acDelUser->isEnabled());
}

// The new login is compared without letter case: "IVAN" collides with the added "ivan" and "admin"
// with the "ADMIN" of the fresh database.
TEST_F(UsersWindowTest, LoginTakenInAnyLetterCaseIsRefused)
{
    addUser(6, QStringLiteral("ivan"), 1);
    TUsersFM w;
    for (const QString &login : {QStringLiteral("IVAN"), QStringLiteral("admin")}) {
        SCOPED_TRACE(login.toStdString());
        // Both rounds share one message recorder; without clearing it the second round would find
        // two records instead of one.
        messages.clear();
        bool stayedOpen = false;
        whenModal([&](QWidget *) {
            fill(UserParamsFM, login, QStringLiteral("Новый"), {}, {}, 1);
            // A taken login does not disable the button. The duplicate is looked for when it is
            // clicked, and the empty passwords are no obstacle either.
            ASSERT_TRUE(UserParamsFM->btApply->isEnabled());
            UserParamsFM->btApply->click();
            // Has to be read before the cancel click below, which closes the dialog and would hide
            // whether the refusal had left it open.
            stayedOpen = UserParamsFM->isVisible();
            EXPECT_EQ(UserParamsFM->focusWidget(), UserParamsFM->edDBLogin);
            UserParamsFM->btCancel->click();
        });
        w.acAddUserExecute();
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такой пользователь уже зарегистрирован"));
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Информация"));
        // Two rows are "ADMIN" and "ivan". Counting both the dataset and the table shows that the
        // refused user was neither kept in the list nor written.
        EXPECT_EQ(users().RecordCount(), 2);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 2);
    }
}

// Follows one added user through everything the dialog writes: the USERS row, the hashed password,
// one INITIAL row and a rights row filled with the defaults of the chosen type.
TEST_F(UsersWindowTest, NewUserIsWrittenWithHashedPasswordInitialValuesAndTypeDefaults)
{
    TUsersFM w;
    whenModal([&](QWidget *) {
        EXPECT_EQ(UserParamsFM->windowTitle(), QStringLiteral("Регистрация нового пользователя"));
        fill(UserParamsFM, QStringLiteral("nurse"), QStringLiteral("Сидорова А.А."), QStringLiteral("Abc"),
             QStringLiteral("Abc"), 3);
        UserParamsFM->btApply->click();
    });
    w.acAddUserExecute();
    EXPECT_TRUE(messages.records().empty());
    ASSERT_TRUE(users().Locate(QStringLiteral("F_LOGIN_NAME"), QStringLiteral("nurse")));
    // The key is taken from the dataset and then used in the SQL below, so the checks also prove
    // that the list holds the same key as the written row.
    const int id = users().FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
    EXPECT_GT(id, 0);
    // No pending changes may remain: the dataset has to know that its row is already in the
    // database, or a later apply would send it again.
    EXPECT_EQ(users().ChangeCount(), 0);
    EXPECT_EQ(users().FieldByName(QStringLiteral("F_TYPE_USER_NAME")).AsString(), UserTypeNames[3]);

    const auto row = db().query(QStringLiteral("SELECT LOGIN_NAME, PASSWORD_NAME, USER_TYPE_ID, FIO FROM USERS "
                                               "WHERE ID_USERS = ?"),
                                {id});
    ASSERT_EQ(row.rows.size(), 1);
    const QString stored = row.value(0, QStringLiteral("PASSWORD_NAME")).toString();
    EXPECT_TRUE(PasswordHash::isHashed(stored));
    // Typed as "Abc" but verified as "ABC": letter case does not count when a password is
    // verified, although the dialog does count it when comparing the password with its
    // confirmation.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("ABC"), stored));
    EXPECT_EQ(row.value(0, QStringLiteral("USER_TYPE_ID")).toInt(), 3);
    EXPECT_EQ(row.value(0, QStringLiteral("FIO")).toString(), QStringLiteral("Сидорова А.А."));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM INITIAL WHERE USER_ID = ?"), {id}).toInt(), 1);

    // Type 3: the view rights, the laboratory, users and database place
    // views, and no change right.
    QStringList allowed;
    // Collects the granted columns in the order of kRightColumns, so the expected string below
    // depends on that order. A NULL reads as 0 and counts as not granted. Comparing one joined
    // string makes a failure show the complete list of rights.
    for (const char *c : kRightColumns)
        if (right(id, QString::fromLatin1(c)).toInt() == 1)
            allowed << QString::fromLatin1(c);
    EXPECT_EQ(allowed.join(QLatin1Char(' ')),
              QStringLiteral("VISITS_VIEW DISP_VIEW SERV_VIEW ACTIONS_VIEW IZVE_VIEW VISITS_AG_VIEW VISITS_MI_VIEW "
                             "VISITS_PREG_VIEW RKV_VIEW RECEPTS_LG_VIEW LAB_ANAL_VIEW REPORTS_VIEW USERS_VIEW "
                             "DB_PLACE_VIEW SMP_VIEW STAC_VIEW TEZAURUS_VIEW"));
    EXPECT_EQ(dm->FcdsUserRights->ChangeCount(), 0);
}

TEST_F(UsersWindowTest, DialogEnablingFollowsLoginPasswordsAndType)
{
    TUsersFM w;
    whenModal([&](QWidget *) {
        TUserParamsFM *d = UserParamsFM;
        // A new user starts with an empty login, which alone keeps the button off.
        EXPECT_FALSE(d->btApply->isEnabled());
        fill(d, QStringLiteral("ivan"), QStringLiteral("Иванов"), QStringLiteral("abc"), QStringLiteral("ABC"), 1);
        // Confirmation counts letter case.
        EXPECT_FALSE(d->btApply->isEnabled());
        d->edConfirmPassword->clear();
        typeText(d->edConfirmPassword, QStringLiteral("abc"));
        EXPECT_TRUE(d->btApply->isEnabled());
        // "ADMIN" in any case locks the type list; the chosen type still counts.
        d->edDBLogin->selectAll();
        // This login is already taken, yet the button stays enabled, because enabling looks at
        // whether the fields are filled and the passwords agree, not at duplicates.
        typeText(d->edDBLogin, QStringLiteral("aDmIn"));
        EXPECT_FALSE(d->cbDBTypeUser->isEnabled());
        EXPECT_TRUE(d->btApply->isEnabled());
        // An empty login disables everything below it.
        d->edDBLogin->clear();
        EXPECT_FALSE(d->edDBFullName->isEnabled());
        EXPECT_FALSE(d->edRasp->isEnabled());
        EXPECT_FALSE(d->btApply->isEnabled());
        d->btCancel->click();
    });
    w.acAddUserExecute();
    // Only "ADMIN" is left and the dataset is back in Browse, so cancelling has dropped the row
    // begun for the new user instead of leaving it half inserted.
    EXPECT_EQ(users().RecordCount(), 1);
    EXPECT_EQ(users().State(), platform::db::DataSetState::Browse);
}

// Empty password fields mean "keep the password". This is checked for both stored forms, a hash
// for "ivan" and plain text for "petr"; a change of name must not rewrite either of them.
TEST_F(UsersWindowTest, ChangingOnlyTheFullNameKeepsThePassword)
{
    const QString stored = PasswordHash::hash(QStringLiteral("SECRET"));
    addUser(6, QStringLiteral("ivan"), 1, stored);
    addUser(7, QStringLiteral("petr"), 1, QStringLiteral("old"));
    TUsersFM w;
    struct Case
    {
        const char *login;
        const char *newLogin; // letter case only, passes the duplicate test
        const char *password;
    };
    // "ivan" becomes "IVAN", which would collide with the user's own row if the duplicate test did
    // not leave that row out. The passwords are given in the other letter case than the stored
    // ones and still have to verify.
    for (const Case c : {Case{"ivan", "IVAN", "secret"}, Case{"petr", "petr", "OLD"}}) {
        SCOPED_TRACE(c.login);
        go(QString::fromLatin1(c.login));
        // Kept before the dialog runs, because the login may change and the later queries need a
        // key that stays the same.
        const int id = users().FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
        const QVariant before = scalar(QStringLiteral("SELECT PASSWORD_NAME FROM USERS WHERE ID_USERS = ?"), {id});
        whenModal([&](QWidget *) {
            TUserParamsFM *d = UserParamsFM;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Изменение регистрации пользователя"));
            // The stored value is not put into the fields, so what is typed there can be told
            // apart from no change.
            EXPECT_TRUE(d->edDBPassword->text().isEmpty());
            EXPECT_TRUE(d->edConfirmPassword->text().isEmpty());
            EXPECT_EQ(d->edDBPassword->maxLength(), 10);
            EXPECT_EQ(d->cbDBTypeUser->currentIndex(), 1);
            fill(d, QString::fromLatin1(c.newLogin), QStringLiteral("Новое имя"), {}, {}, -1);
            d->btApply->click();
        });
        w.acChangeUserExecute();
        EXPECT_TRUE(messages.records().empty());
        EXPECT_EQ(scalar(QStringLiteral("SELECT FIO FROM USERS WHERE ID_USERS = ?"), {id}).toString(),
                  QStringLiteral("Новое имя"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT LOGIN_NAME FROM USERS WHERE ID_USERS = ?"), {id}).toString(),
                  QString::fromLatin1(c.newLogin));
        const QVariant after = scalar(QStringLiteral("SELECT PASSWORD_NAME FROM USERS WHERE ID_USERS = ?"), {id});
        // Compares the stored value itself. Verifying alone would not notice that the plain "old"
        // had been replaced by a hash of the same password.
        EXPECT_EQ(after, before);
        EXPECT_TRUE(PasswordHash::verify(QString::fromLatin1(c.password), after.toString()));
    }
}

// Rights set one by one do not survive a change of type: the whole rights row is filled again from
// the defaults of the new type.
TEST_F(UsersWindowTest, ChangingTheTypeResetsIndividualRights)
{
    addUser(6, QStringLiteral("ivan"), 1);
    addRights(6, 1);
    // Starting from a row with every right granted, this turns one right off and makes another
    // NULL, so the row matches no uniform setting before the type changes.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE USER_RIGHTS SET VISITS_VIEW = 0, LAB_ANAL_EDIT = NULL WHERE ID_USER_RIGHTS = 6"));
    // The update went past the module's datasets. Without reading them again the window would work
    // on the old rights row.
    reload();
    TUsersFM w;
    go(QStringLiteral("ivan"));
    whenModal([&](QWidget *) {
        UserParamsFM->cbDBTypeUser->setCurrentIndex(4);
        UserParamsFM->btApply->click();
    });
    w.acChangeUserExecute();
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT USER_TYPE_ID FROM USERS WHERE ID_USERS = 6")).toInt(), 4);
    // Each column is compared with DefaultUserRight for type 4, so a right that was granted before
    // and is not a default of that type has to be taken away.
    for (const char *c : kRightColumns)
        EXPECT_EQ(right(6, QString::fromLatin1(c)), QVariant(DefaultUserRight(QString::fromLatin1(c), 4))) << c;
    EXPECT_EQ(users().FieldByName(QStringLiteral("F_TYPE_USER_NAME")).AsString(), UserTypeNames[4]);
}

// Runs the deletion twice, first answering No and then Yes, and looks at both tables and both
// datasets. A rights row left behind in either place would outlive its user.
TEST_F(UsersWindowTest, DeleteAsksAndRemovesUserAndCachedRights)
{
    addUser(6, QStringLiteral("ivan"), 1);
    addRights(6, 1);
    TUsersFM w;
    go(QStringLiteral("ivan"));
    // The answer has to be queued before the handler runs, since the question is asked and
    // answered inside that call.
    messages.queueAnswer(MessageButton::No);
    w.acDelUserExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Вы действительно хотите удалить пользователя ?"));
    // No is the default button, so pressing Enter by mistake does not delete the user.
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE ID_USERS = 6")).toInt(), 1);

    messages.queueAnswer(MessageButton::Yes);
    w.acDelUserExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE ID_USERS = 6")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM USER_RIGHTS WHERE ID_USER_RIGHTS = 6")).toInt(), 0);
    EXPECT_FALSE(users().Locate(QStringLiteral("F_ID_USERS"), 6));
    EXPECT_FALSE(dm->FcdsUserRights->Locate(QStringLiteral("ID_USER_RIGHTS"), 6));
    // The deletions have been applied, not merely marked in the datasets and left to be sent
    // later.
    EXPECT_EQ(users().ChangeCount(), 0);
    EXPECT_EQ(dm->FcdsUserRights->ChangeCount(), 0);
}

// The database itself refuses the write, so the path tested is the one after the dialog has
// accepted the input: an error message, the dialog again with the typed text, and the old row once
// it is cancelled.
TEST_F(UsersWindowTest, FailedWriteShowsErrorAndCancelsTheRow)
{
    addUser(6, QStringLiteral("ivan"), 1);
    TUsersFM w;
    go(QStringLiteral("ivan"));
    // A value the database refuses.
    db().execute(QStringLiteral("ALTER TABLE USERS ADD CONSTRAINT CHK_TEST_FIO CHECK (FIO <> 'плохо')"));
    // The second step is queued from within the first. The dialog comes back inside the same
    // acChangeUserExecute call, so control does not return to the test between the two dialogs.
    whenModal([&](QWidget *) {
        fill(UserParamsFM, {}, QStringLiteral("плохо"), {}, {}, -1);
        UserParamsFM->btApply->click();
        // The refused change brings the dialog back with what was typed;
        // cancelling it drops the change.
        platform::ui::testkit::whenModal<TUserParamsFM>([](TUserParamsFM *again) {
            EXPECT_EQ(again->edDBFullName->text(), QStringLiteral("плохо"));
            again->btCancel->click();
        });
    });
    w.acChangeUserExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // Only the beginning is fixed, because the rest is the database's own wording.
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при изменении пользователя\nEDatabaseError\n")))
        << messages.records()[0].text.toStdString();
    // After the cancel the dataset is out of edit mode and shows the old name, so the refused
    // value does not linger in the list.
    EXPECT_EQ(users().State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(users().FieldByName(QStringLiteral("F_FIO")).AsString(), QStringLiteral("Иванов И.И."));
}

// Another administrator changed the user's password after this window read
// the list: the change of the name is refused with the conflict text, the
// dialog comes back with the name typed, and the new password stays.
TEST_F(UsersWindowTest, AChangeAfterAnotherAdministratorsIsRefusedAndKeepsWhatWasTyped)
{
    addUser(6, QStringLiteral("ivan"), 1, PasswordHash::hash(QStringLiteral("OLD")));
    TUsersFM w;
    go(QStringLiteral("ivan"));
    {
        // A second connection stands in for the other desk. The window's dataset is not read
        // again, so it still holds the old password when the name is saved.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, QStringLiteral("UPDATE USERS SET PASSWORD_NAME = ? WHERE ID_USERS = 6"),
                      {PasswordHash::hash(QStringLiteral("NEW"))});
    }
    // Proves that the second step really ran; its expectations would otherwise be skipped in
    // silence if the dialog did not come back.
    bool cameBack = false;
    whenModal([&](QWidget *) {
        fill(UserParamsFM, {}, QStringLiteral("Иванов Иван"), {}, {}, -1);
        UserParamsFM->btApply->click();
        platform::ui::testkit::whenModal<TUserParamsFM>([&](TUserParamsFM *again) {
            cameBack = true;
            EXPECT_EQ(again->edDBFullName->text(), QStringLiteral("Иванов Иван"));
            again->btCancel->click();
        });
    });
    w.acChangeUserExecute();
    EXPECT_TRUE(cameBack);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // Here the whole text is compared. A conflict is reported with its own fixed sentence, without
    // the exception's class name that follows the first line in the test above.
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Ошибка при изменении пользователя\n")
                                              + QString::fromUtf8(platform::db::kRowChangedText));
    const QString stored = scalar(QStringLiteral("SELECT PASSWORD_NAME FROM USERS WHERE ID_USERS = 6")).toString();
    // If the window had written its whole old row, the password would be "OLD" again. The
    // unchanged FIO shows that the refused save wrote nothing else either.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("NEW"), stored));
    EXPECT_EQ(scalar(QStringLiteral("SELECT FIO FROM USERS WHERE ID_USERS = 6")).toString(), QStringLiteral("Иванов И.И."));
    EXPECT_EQ(users().State(), platform::db::DataSetState::Browse);
}

TEST_F(UsersWindowTest, RightsEditorRefusesAdministratorsAndCreatesMissingRows)
{
    // No rights row is added for this user, so the editor has to make one from the defaults of
    // type 4.
    addUser(6, QStringLiteral("ivan"), 4);
    TUsersFM w;
    go(QStringLiteral("ADMIN"));
    // For "ADMIN" a message takes the place of the editor, so no modal step is queued for this
    // call.
    w.dbgUsersColumns2EditButtonClick();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("У пользователя - все права, изменение невозможно"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));

    go(QStringLiteral("ivan"));
    QString shownLogin;
    whenModal([&](QWidget *m) {
        auto *editor = qobject_cast<TUserRightsFM *>(m);
        ASSERT_NE(editor, nullptr);
        shownLogin = editor->laUserLogin->text();
        EXPECT_EQ(editor->BoxOf(QStringLiteral("LAB_ANAL_EDIT"))->checkState(), Qt::Checked);
        EXPECT_EQ(editor->BoxOf(QStringLiteral("PAT_EDIT"))->checkState(), Qt::Unchecked);
        editor->bCancel->click();
    });
    w.dbgUsersColumns2EditButtonClick();
    EXPECT_EQ(shownLogin, QStringLiteral("ivan"));
    // The editor was cancelled, yet the row is there with the type's defaults: the missing row is
    // written when the editor is opened, not when it is saved.
    EXPECT_EQ(right(6, QStringLiteral("LAB_ANAL_EDIT")).toInt(), 1);
    EXPECT_EQ(right(6, QStringLiteral("PAT_EDIT")).toInt(), 0);
}

TEST_F(UsersWindowTest, ScheduleElementIsPickedByEnterAndFillsABlankFullName)
{
    db().execute(QStringLiteral("INSERT INTO DEPARTMENT (ID, NAME, KOD) VALUES (1, 'Терапия', 1)"));
    db().execute(QStringLiteral("INSERT INTO DEPARTMENT (ID, NAME, KOD) VALUES (2, 'Хирургия', 2)"));
    db().execute(QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND) VALUES (0, 1, '1')"));
    db().execute(QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND) VALUES (0, 2, '1')"));
    // The elements get their keys from the table's trigger.
    const QVariant surgery = scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = 2"));
    addUser(6, QStringLiteral("ivan"), 1, {}, QString());
    addUser(7, QStringLiteral("petr"), 1);
    TUsersFM w;
    struct Case
    {
        const char *login;
        bool pickByEnter; // else the picker is closed by its border icon
        const char *fio;
    };
    // The order matters. "ivan" has a blank name and receives the element's; "petr" has a name and
    // keeps it while the element is stored. The third case closes the picker without a choice, and
    // the element stored for "petr" by the second case has to remain.
    const Case cases[] = {{"ivan", true, "Хирургия"}, {"petr", true, "Иванов И.И."}, {"petr", false, "Иванов И.И."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.login);
        go(QString::fromLatin1(c.login));
        whenModal([&](QWidget *) {
            TUserParamsFM *d = UserParamsFM;
            // F3 opens the picker inside sendEvent below, which does not return until the picker
            // closes. The step for the picker therefore has to be queued before the key is sent.
            QTimer::singleShot(0, [&] {
                auto *picker = qobject_cast<TfmElemRasp *>(QApplication::activeModalWidget());
                ASSERT_NE(picker, nullptr);
                if (!c.pickByEnter) {
                    picker->close();
                    return;
                }
                // The picker's grid takes its current row from the dialog's Sim dataset, so
                // locating the element there and pressing Enter in the grid picks it.
                ASSERT_TRUE(d->Sim->Locate(QStringLiteral("ID_ELEMENT"), surgery));
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(picker->DBGrid1, &enter);
            });
            QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
            QCoreApplication::sendEvent(d->edRasp, &f3);
            if (c.pickByEnter) {
                EXPECT_EQ(d->edRasp->text(), QStringLiteral("Хирургия"));
            }
            d->cbDBTypeUser->setCurrentIndex(1);
            d->btApply->click();
        });
        w.acChangeUserExecute();
        const int id = users().FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
        // The third case picks nothing and still expects the surgery element, which is the value
        // kept from the case before it.
        EXPECT_EQ(scalar(QStringLiteral("SELECT IDR FROM USERS WHERE ID_USERS = ?"), {id}), surgery);
        EXPECT_EQ(scalar(QStringLiteral("SELECT FIO FROM USERS WHERE ID_USERS = ?"), {id}).toString(),
                  QString::fromUtf8(c.fio));
    }
}

} // namespace
