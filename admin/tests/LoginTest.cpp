// The login: the dialog's attempts and messages, the check of name and
// password, the rights it gives, and what a login loads.
#include "LoginDialogDriver.h"
#include "core/testing/DatamodTest.h"
#include "core/PasswordHash.h"

#include <QLineEdit>
#include <QPushButton>

#include <QKeyEvent>
#include <QTest>

#include "core/UserRights.h"
#include "core/routines/UserRoutines.h"

using platform::db::testing::RowBuilder;
using platform::ui::MessageButton;

namespace {

const QString kNotFound = QStringLiteral("Не найдены ИМЯ/ПАРОЛЬ пользователя");
// This box follows the third kNotFound, so three failed attempts leave four message records, not
// three.
const QString kRefused = QStringLiteral("Совершены 3 попытки зарегистрироваться\n\n"
                                        "В регистрации отказано: обратитесь к администратору системы");

// Follows the pointers to members in kUserRightColumns, so a right outside that table is not
// counted. With DIS_VIEW, VISITS_VIEW and TEZAURUS_EDIT all stored as 1, the result is 2, because
// DIS_VIEW is not among the counted columns.
int rightsGranted(const TUserInfo &user)
{
    int n = 0;
    for (const UserRightColumn &c : kUserRightColumns)
        n += user.*c.right ? 1 : 0;
    return n;
}

class LoginTest : public ConnectedDatamodTest
{
protected:
    // Hands the real dialog to start() as its login step. The attempts must be queued on driver
    // before this call: when it returns, the login has already succeeded, been refused or been
    // cancelled.
    void startWithDialog() { start([](TDatamod &d) { return ShowLoginDialog(d); }); }
    LoginDialogDriver driver;
};

TEST_F(LoginTest, NameIsTrimmedAndBlindToCaseThroughTheDialog)
{
    // Both values carry outer blanks and a case that may differ from the stored one, so trimming
    // and case-blind matching are tested together.
    driver.login(QStringLiteral(" admin "), QStringLiteral(" ") + adminPassword().toUpper());
    startWithDialog();
    EXPECT_TRUE(StartupSucceeded);
    // An attempt still in the queue would mean that the dialog closed earlier than the script
    // expected.
    EXPECT_TRUE(driver.exhausted());
    EXPECT_EQ(CurrentUser.ID, 0);
    EXPECT_EQ(CurrentUser.Login, QStringLiteral("admin"));
    // The record keeps the password as typed, upper case included, but without the leading blank.
    // The login above likewise stays in the typed lower case.
    EXPECT_EQ(CurrentUser.Password, adminPassword().toUpper());
    EXPECT_EQ(CurrentUser.FIO, QStringLiteral("Администратор"));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_FALSE(dm->TerminateRequested);
}

TEST_F(LoginTest, CheckUserLoginMatchesWholeValuesOnly)
{
    start();
    // The refused pairs are near misses: a name one letter short, a password without its last
    // character, and an empty value on either side. A prefix or substring comparison would let
    // some of them through.
    struct Case
    {
        const char *name;
        QString password;
        bool accepted;
    } cases[] = {
        {"ADMIN", adminPassword(), true},
        {"admin", adminPassword().toUpper(), true},
        {"  Admin\t", QStringLiteral("  ") + adminPassword() + QStringLiteral(" "), true},
        {"ADMI", adminPassword(), false},
        {"ADMIN", adminPassword().left(adminPassword().size() - 1), false},
        {"ADMIN", QString(), false},
        {"", adminPassword(), false},
    };
    for (const Case &c : cases) {
        // Every pair starts from a fresh record marked "before". Without the reset, the name
        // loaded by an accepted pair would still be there for the next one, and a refused pair
        // could not be told from an accepted one.
        CurrentUser = TUserInfo{};
        CurrentUser.FIO = QStringLiteral("before");
        EXPECT_EQ(UserRoutines(*dm).CheckUserLogin(QString::fromUtf8(c.name), c.password), c.accepted) << c.name;
        // A refused pair leaves the record as it was.
        EXPECT_EQ(CurrentUser.FIO == QStringLiteral("before"), !c.accepted) << c.name;
    }
}

TEST_F(LoginTest, WrongPasswordShowsTheMessageAndAnotherAttemptFollows)
{
    driver.login(QStringLiteral("ADMIN"), QStringLiteral("wrong"));
    driver.login(QStringLiteral("ADMIN"), adminPassword());
    startWithDialog();
    // ASSERT rather than EXPECT, because the next lines index the first record and must not run on
    // an empty list.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, kNotFound);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(StartupSucceeded);
    // One window for the wrong password and one for the right one: the second attempt is a new
    // showing.
    EXPECT_EQ(driver.shows, 2);
}

TEST_F(LoginTest, ThirdFailureRefusesAndEndsTheProgram)
{
    for (int i = 0; i < 3; ++i)
        driver.login(QStringLiteral("ADMIN"), QStringLiteral("wrong"));
    startWithDialog();
    // The whole list is compared, so the order matters too: the third failure still gets its own
    // message before the refusal.
    EXPECT_EQ(messages.texts(), (QStringList{kNotFound, kNotFound, kNotFound, kRefused}));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Информация"));
    EXPECT_FALSE(StartupSucceeded);
    EXPECT_TRUE(dm->TerminateRequested);
    // Failed attempts write nothing to CurrentUser, so no login name is left behind after the
    // refusal.
    EXPECT_EQ(CurrentUser.Login, QString());
}

TEST_F(LoginTest, CancelOnTheSecondAttemptEndsWithoutTheRefusalBox)
{
    driver.login(QStringLiteral("ADMIN"), QStringLiteral("wrong"));
    driver.cancel();
    startWithDialog();
    // Cancelling adds no message of its own. The start-up still fails and asks for termination,
    // just as after three failures.
    EXPECT_EQ(messages.texts(), QStringList{kNotFound});
    EXPECT_FALSE(StartupSucceeded);
    EXPECT_TRUE(dm->TerminateRequested);
}

TEST_F(LoginTest, DialogStartsFromTheLastLoginAndNeedsAName)
{
    // A remembered name made only of blanks must count as no name. It has to be stored before the
    // start, because the dialog reads it when it opens.
    stat().WriteString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("  "));
    driver.then([](TLoginFM &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Регистрация пользователя"));
        EXPECT_FALSE(f.bOK->isEnabled());
        EXPECT_FALSE(f.edPassword->isEnabled());
        // With no name to confirm, Enter should cancel. Once a name is typed the default moves to
        // bOK, as checked below.
        EXPECT_TRUE(f.bCancel->isDefault());
        f.edName->clear();
        platform::ui::testkit::typeText(f.edName, QStringLiteral("A"));
        EXPECT_TRUE(f.bOK->isEnabled());
        EXPECT_TRUE(f.edPassword->isEnabled());
        EXPECT_TRUE(f.bOK->isDefault());
        // Emptying the name again clears and locks the password.
        platform::ui::testkit::typeText(f.edPassword, QStringLiteral("x"));
        f.edName->clear();
        // QLineEdit::clear() produces no key event, so the release that follows a real Backspace
        // is sent by hand. The dialog's reaction to the emptied name is checked after it.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(f.edName, &release);
        EXPECT_TRUE(f.edPassword->text().isEmpty());
        EXPECT_FALSE(f.bOK->isEnabled());
        // Ends the attempt, so that startWithDialog() can return.
        f.bCancel->click();
    });
    startWithDialog();
    EXPECT_FALSE(StartupSucceeded);
}

TEST_F(LoginTest, DialogOffersTheStoredName)
{
    stat().WriteString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("Petrov"));
    driver.then([](TLoginFM &f) {
        EXPECT_EQ(f.edName->text(), QStringLiteral("Petrov"));
        // A stored name that is not blank enables OK at once, without any typing.
        EXPECT_TRUE(f.bOK->isEnabled());
        f.edName->setText(QStringLiteral("ADMIN"));
        f.edPassword->setText(adminPassword());
        // Enter presses the default button.
        QTest::keyClick(f.edPassword, Qt::Key_Return);
    });
    startWithDialog();
    EXPECT_TRUE(StartupSucceeded);
}

TEST_F(LoginTest, UsersAreReadWhenTheLoginChecksNotBeforeItsWindow)
{
    // The window does not wait for the users: one registered at another
    // workstation while it is up logs in, with his rights.
    driver.then([this](TLoginFM &f) {
        // This runs while the window is already up, so the user did not exist when the dialog
        // opened. The login works only if the users are read at the check. The name and password
        // typed below differ from the stored ones in case.
        addUser(9, QStringLiteral("LATE"), PasswordHash::hash(QStringLiteral("l")), 1);
        RowBuilder(main(), QStringLiteral("USER_RIGHTS"))
            .set(QStringLiteral("ID_USER_RIGHTS"), 9)
            .set(QStringLiteral("VISITS_VIEW"), 1)
            .insert();
        f.edName->setText(QStringLiteral("late"));
        f.edPassword->setText(QStringLiteral("L"));
        f.bOK->click();
    });
    startWithDialog();
    EXPECT_TRUE(StartupSucceeded);
    EXPECT_EQ(CurrentUser.ID, 9);
    EXPECT_TRUE(CurrentUser.VISITS_VIEW);
    // The rights row was inserted together with the user, so a count of 1 shows that the rights
    // were read as late as the users were.
    EXPECT_EQ(rightsGranted(CurrentUser), 1);
}

TEST_F(LoginTest, UsersUnreadableAtTheCheckFailTheConnection)
{
    // Read at the check, a failure is the connection's error, as it was
    // when they were read before the window.
    driver.then([this](TLoginFM &f) {
        // Dropping the procedure while the window is up makes the read fail at the moment of the
        // check, after the connection itself has succeeded.
        main().execute(QStringLiteral("DROP PROCEDURE USER_TYPES_GET"));
        f.edPassword->setText(adminPassword());
        f.bOK->click();
    });
    startWithDialog();
    EXPECT_FALSE(StartupSucceeded);
    EXPECT_FALSE(dm->IsConnected());
    // Exactly one message: the failed read is not reported as a wrong name or password as well,
    // and no further attempt follows.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при соединении с БД: ")))
        << messages.records()[0].text.toStdString();
    EXPECT_EQ(messages.records()[0].text, dm->LastConnectionError);
}

TEST_F(LoginTest, CancelledLoginStillLeavesTheUsersRead)
{
    // Emptied first, so that the type name found at the end must come from this start and not from
    // an earlier test in the same process.
    UserTypeNames = {};
    driver.cancel();
    startWithDialog();
    EXPECT_FALSE(StartupSucceeded);
    EXPECT_TRUE(dm->cdsUsers->Active());
    EXPECT_TRUE(dm->FcdsUserRights->Active());
    EXPECT_EQ(UserTypeNames[0], QStringLiteral("Администратор"));
}

TEST_F(LoginTest, RightsComeFromTheRightsRowOrAllForAnAdministratorWithout)
{
    // User 5 gets a rights row and user 6 gets none. Both have a type other than 0, so neither
    // falls under the administrator's rule.
    addUser(5, QStringLiteral("DOC"), PasswordHash::hash(QStringLiteral("d")), 1, QStringLiteral("Врач"));
    addUser(6, QStringLiteral("NURSE"), PasswordHash::hash(QStringLiteral("n")), 2);
    RowBuilder(main(), QStringLiteral("USER_RIGHTS"))
        .set(QStringLiteral("ID_USER_RIGHTS"), 5)
        .set(QStringLiteral("VISITS_VIEW"), 1)
        .set(QStringLiteral("TEZAURUS_EDIT"), 1)
        .set(QStringLiteral("PAT_EDIT"), 2) // only 1 grants
        .set(QStringLiteral("DIS_VIEW"), 1)
        .insert();
    start();
    // The default start logs in ADMIN, who has no rights row here, and so gets all 42 counted
    // rights.
    EXPECT_EQ(rightsGranted(CurrentUser), 42);

    ASSERT_TRUE(UserRoutines(*dm).CheckUserLogin(QStringLiteral("doc"), QStringLiteral("D")));
    EXPECT_EQ(CurrentUser.ID, 5);
    EXPECT_EQ(CurrentUser.UserType, 1);
    // Four columns are stored but only two count: PAT_EDIT holds 2, which does not grant, and
    // DIS_VIEW is not among the counted columns.
    EXPECT_EQ(rightsGranted(CurrentUser), 2);
    EXPECT_TRUE(CurrentUser.VISITS_VIEW);
    EXPECT_TRUE(CurrentUser.TEZAURUS_EDIT);
    EXPECT_FALSE(CurrentUser.PAT_EDIT);

    // Another type without a rights row: nothing, not the previous user's.
    ASSERT_TRUE(UserRoutines(*dm).CheckUserLogin(QStringLiteral("NURSE"), QStringLiteral("n")));
    EXPECT_EQ(CurrentUser.ID, 6);
    EXPECT_EQ(rightsGranted(CurrentUser), 0);
    // User 6 was added without a full name. An empty FIO shows that the name of user 5 was
    // replaced and not carried over.
    EXPECT_EQ(CurrentUser.FIO, QString());
}

TEST_F(LoginTest, PlainStoredPasswordIsReplacedByItsHash)
{
    // The password is stored as plain text, unlike the other users here, whose passwords go
    // through PasswordHash::hash().
    addUser(7, QStringLiteral("OLD"), QStringLiteral("secret"), 1);
    start();
    ASSERT_TRUE(UserRoutines(*dm).CheckUserLogin(QStringLiteral("old"), QStringLiteral("SECRET")));
    const QString stored =
        main().scalar(QStringLiteral("SELECT PASSWORD_NAME FROM USERS WHERE ID_USERS = 7")).toString();
    EXPECT_TRUE(PasswordHash::isHashed(stored));
    // Stored as "secret", typed as "SECRET" and verified as "Secret": the hash has to ignore case
    // just as the plain comparison did.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("Secret"), stored));
}

TEST_F(LoginTest, LoginCreatesTheMissingInitialRowAndCopiesTheGlobals)
{
    addUser(8, QStringLiteral("STAC"), PasswordHash::hash(QStringLiteral("s")), 1);
    RowBuilder(main(), QStringLiteral("INITIAL"))
        .set(QStringLiteral("ID_INITIAL"), 100)
        .set(QStringLiteral("USER_ID"), 8)
        .set(QStringLiteral("AUTO_KOD"), 0)
        .set(QStringLiteral("ADD_TO_WORK_PLACE_NAME"), QStringLiteral("Цех"))
        .set(QStringLiteral("WPLACE"), QStringLiteral("ВУЗ"))
        .set(QStringLiteral("WPLACE1"), QStringLiteral("Фак"))
        .set(QStringLiteral("WPLACE2"), QStringLiteral("Гр"))
        .set(QStringLiteral("SHOW_PRINT_SETUP"), 1)
        .set(QStringLiteral("OUR_STAC_HOSP_KOD"), 77)
        .set(QStringLiteral("STAC_WORK_PLACE"), 1)
        .insert();
    start();
    // ADMIN had no row: the login made one.
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM INITIAL WHERE USER_ID = 0")).toInt(), 1);
    // The values for ADMIN serve as the baseline. Both flags are false here, so finding them true
    // after the switch shows that they came from the row of user 8.
    EXPECT_FALSE(ShowWorkKind);
    EXPECT_FALSE(IsHospitalWorkplace);

    ASSERT_TRUE(UserRoutines(*dm).CheckUserLogin(QStringLiteral("stac"), QStringLiteral("s")));
    // A separate call after the change of user: the globals checked below are expected to hold the
    // second user's values once it returns.
    UserRoutines(*dm).LoadUserInitialValues();
    EXPECT_TRUE(ShowWorkKind);
    EXPECT_EQ(WorkKindCaption, QStringLiteral("Цех"));
    EXPECT_EQ(StudyPlaceCaption, QStringLiteral("ВУЗ"));
    EXPECT_EQ(FacultyCaption, QStringLiteral("Фак"));
    EXPECT_EQ(GroupCaption, QStringLiteral("Гр"));
    EXPECT_TRUE(ShowPrintSetup);
    EXPECT_EQ(HospitalLpuCode, 77);
    EXPECT_TRUE(IsHospitalWorkplace);
    EXPECT_FALSE(UseWorkConditions);
    EXPECT_TRUE(dm->dataSet(QStringLiteral("cdsWorkKind"))->Active());
    // INITIAL now holds a row for ADMIN and one for user 8. A single record means that only the
    // current user's row was loaded.
    EXPECT_EQ(dm->dataSet(QStringLiteral("cdsInitialValues"))->RecordCount(), 1);
}

} // namespace
