/*
 * Prepares and clears away the surroundings of a test that needs the data module: message service,
 * program globals, two fresh databases and the INI file that points to them. The login link is a
 * global that the start functions set before they construct the module, so a test picks its login
 * by picking its start function. Row helpers go through whichever connection is current: the
 * fixture's own before the module connects, the module's afterwards. The fixture's own connection
 * is closed before each module is made and reopens on demand. TearDown puts the globals it touches
 * back in a neutral state, since they outlive the test.
 */
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "core/PasswordHash.h"
#include "core/Registry.h"
#include "core/LoginLink.h"
#include "core/qelCommon.h"
#include "core/routines/UserRoutines.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QFile>

namespace core::testing {

using platform::db::testing::RowBuilder;
using platform::db::testing::TestDatabase;

namespace {

// The main window's part: the current patient is cdsPatient's row. What
// the card shows of him is what the test put there (it stands in for the card).
void followPatients(TDatamod *dm)
{
    // A module may come without the dataset; there is then no row to follow.
    if (!dm || !dm->cdsPatient)
        return;
    // Runs at each later move of the dataset. The insurer name and the card flag are read from the
    // current patient and handed straight back, so scrolling does not wipe what a test set.
    dm->cdsPatient->AfterScroll = [](platform::db::ClientDataSet &ds) {
        CurrentPatient &p = currentPatient();
        p.Follow(&ds, p.InsurerName(), p.CardShown());
    };
    // The handler only runs on later scrolls, so the row current now is followed by hand.
    currentPatient().Follow(dm->cdsPatient, QString());
}

} // namespace

void DatamodTest::SetUp()
{
    // Kept so that TearDown can put it back; `messages` dies with the fixture and must not stay
    // installed.
    m_previous = platform::ui::setMessageService(&messages);
    // The program's boxes, as the program has them: the scripted service.
    registry().SetShowBox(platform::ui::showBox);
    // A failed ASSERT leaves SetUp here and skips the test body, but TearDown still runs and so
    // must cope with databases and a module that were never made.
    ASSERT_TRUE(home.isValid());
    mainDb = std::make_unique<TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
    tabDb = std::make_unique<TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
    // The login-state globals as a fresh program has them.
    StartupSucceeded = true;
    // These globals are shared by all tests in the process; without the reset one test's login
    // would show in the next.
    CurrentUser = TUserInfo{};
    HospitalLpuCode = 0;
    CurrentLpuCode = 0;
    CurrentLpuKpp.clear();
    MofNameFilter.clear();
    IsHospitalWorkplace = false;
    ShowWorkKind = false;
    VisitCostPreset = false;
    SharedAmount = 0;
    currentPatient().Reset();
    registry().SetLink(links::LoginProcedure, nullptr);
    // Needs both databases built already, because it writes their paths.
    writeVexa();
    platform::db::Params p;
    p.append(PasswordHash::hash(adminPassword()));
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE USERS SET PASSWORD_NAME = ? WHERE ID_USERS = 0"), p);
    // main() opened it for the update above; it is opened again when next asked for.
    own.disconnect();
}

void DatamodTest::TearDown()
{
    own.disconnect();
    // The module goes while the scripted service is still installed, so a message shown during its
    // destruction is recorded and counted in the check below.
    dm.reset();
    currentPatient().Reset();
    registry().SetLink(links::LoginProcedure, nullptr);
    CurrentUser = TUserInfo{};
    platform::ui::setMessageService(m_previous);
    if (checkMessages) {
        const QString problems = messages.problems();
        EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    }
}

// Used both for the stored hash and for the default login, so the two agree. A variable set to an
// empty text counts as unset.
QString DatamodTest::adminPassword()
{
    const QString fromEnv = qEnvironmentVariable("VELLOR_ADMIN_PASSWORD");
    return fromEnv.isEmpty() ? QStringLiteral("admin") : fromEnv;
}

LoginStep DatamodTest::loginAs(const QString &login, const QString &password)
{
    // Login and password are captured by value, since the step runs later, when the module calls
    // the link.
    return [login, password](TDatamod &d) {
        // A refused login returns before any initial values are loaded.
        if (!UserRoutines(d).CheckUserLogin(login, password))
            return false;
        UserRoutines(d).LoadUserInitialValues();
        return true;
    };
}

void DatamodTest::writeVexa(const QString &mainPath)
{
    platform::text::IniFile vexa(file(QStringLiteral("Vexa.INI")));
    vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
    vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"),
                     mainPath.isEmpty() ? mainDb->path() : mainPath);
    vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb->path());
}

QString DatamodTest::file(const QString &name) const
{
    return QDir(home.path()).filePath(name);
}

platform::text::IniFile DatamodTest::stat()
{
    return platform::text::IniFile(file(QStringLiteral("StatVellor.INI")));
}

void DatamodTest::start(LoginStep login)
{
    // An empty step is replaced by ADMIN's login. The link must be in place before the constructor
    // below runs.
    registry().SetLink(links::LoginProcedure, login ? std::move(login) : loginAs(QStringLiteral("ADMIN"), adminPassword()));
    own.disconnect();
    dm = std::make_unique<TDatamod>(home.path(), platform::ui::showBox);
    followPatients(dm.get());
}

void DatamodTest::startWithoutLogin()
{
    registry().SetLink(links::LoginProcedure, nullptr);
    own.disconnect();
    dm = std::make_unique<TDatamod>(home.path(), platform::ui::showBox);
    followPatients(dm.get());
}

void DatamodTest::startWithoutSettings()
{
    // The file stays gone for the rest of the test unless writeVexa() is called again.
    QFile::remove(file(QStringLiteral("Vexa.INI")));
    startWithoutLogin();
}

void DatamodTest::startOnConnections(bool tables)
{
    startWithoutSettings();
    // Parameters come straight from the test database, as there is no INI file to read them from.
    dm->SQLConnection1.connect(mainDb->params());
    if (tables)
        dm->SQLConnectF1Tables.connect(tabDb->params());
}

platform::db::Connection &DatamodTest::main()
{
    if (!own.isConnected())
        own.connect(mainDb->params());
    return own;
}

platform::db::Connection &DatamodTest::rows()
{
    // A module that exists but is not connected, as after startWithoutSettings(), still gives the
    // test's own connection.
    return dm && dm->SQLConnection1.isConnected() ? dm->SQLConnection1 : main();
}

RowBuilder DatamodTest::row(const QString &table)
{
    return RowBuilder(rows(), table);
}

QVariant DatamodTest::scalar(const QString &sql, const platform::db::Params &params)
{
    return rows().scalar(sql, params);
}

int DatamodTest::count(const QString &sql, const platform::db::Params &params)
{
    // A NULL result reads as 0, so it cannot be told from a real zero.
    return scalar(sql, params).toInt();
}

// The password is stored exactly as passed; addPlainUser() is the one that hashes it first.
void DatamodTest::addUser(int id, const QString &login, const QVariant &password, int type, const QString &fio)
{
    row(QStringLiteral("USERS"))
        .set(QStringLiteral("ID_USERS"), id)
        .set(QStringLiteral("LOGIN_NAME"), login)
        .set(QStringLiteral("PASSWORD_NAME"), password)
        .set(QStringLiteral("USER_TYPE_ID"), type)
        .set(QStringLiteral("FIO"), fio)
        .insert();
}

void DatamodTest::addRights(int id, const QVariant &value)
{
    RowBuilder rights = row(QStringLiteral("USER_RIGHTS"));
    rights.set(QStringLiteral("ID_USER_RIGHTS"), id);
    for (const char *column : kRightColumns)
        rights.set(QString::fromLatin1(column), value);
    rights.insert();
}

// The same id goes into ID_USERS and ID_USER_RIGHTS, which is what ties the rights to the user.
void DatamodTest::addPlainUser(int id, const QString &login, const QString &password, const QStringList &rights,
                               int type, const QString &fio)
{
    addUser(id, login, PasswordHash::hash(password), type, fio);
    RowBuilder granted = row(QStringLiteral("USER_RIGHTS"));
    granted.set(QStringLiteral("ID_USER_RIGHTS"), id);
    for (const QString &right : rights)
        granted.set(right, 1);
    granted.insert();
}

} // namespace core::testing
