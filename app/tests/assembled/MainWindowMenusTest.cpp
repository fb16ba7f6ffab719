// The main window's menus, toolbar and the update routine that enables its
// commands: order and captions, commands not built yet, rights, the idle
// hook and its freeze while a patient is edited, the register databases,
// hidden items run by keys, and the commands of this block (reference
// books, attachment, own clinic, initial values, administration, re-login).
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "classifiers/TfmPrik.h"
#include "core/PasswordHash.h"
#include "admin/TAdminFM.h"
#include "admin/TOptionsFM.h"
#include "admin/TfmInitial.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "patients/StatusPanelBar.h"
#include "references/TIndicesFM.h"
#include "references/TReferencesFM.h"
#include "registries/TfmReestr.h"
#include "platform/ui/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <stdexcept>

namespace {

using platform::db::ClientDataSet;
using platform::db::DataSetState;

// A menu's items: captions, "-" for a separator.
QStringList items(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Adds lookup by action name and an idle moment to the main window fixture. Most tests change the
// rights, the clinic code or the registered commands, let aclPatientsUpdate run directly or
// through idle(), and then read which actions are enabled or visible. Tests that open a window
// queue its whenModal handler first, because the command does not return until that window closes.
class MenusTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // The base TearDown does not touch these, so a clinic or restriction set by one test would
        // still hold in the next.
        ForcedRightsLpu = false;
        CurrentLpuCode = 0;
        CurrentLpuId = 0;
        MainWindowTest::TearDown();
    }
    QAction *action(const char *name)
    {
        QAction *a = window->actionNamed(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    bool enabled(const char *name) { return action(name)->isEnabled(); }
    // One turn of the event loop that waits, as the idle moment comes.
    static void idle()
    {
        QEventLoop loop;
        // The zero timer fires after the events already waiting, so the loop handles those and
        // then leaves.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(MenusTest, MenusAndToolbarStandInTheirOrderWithCaptionsAndKeys)
{
    TfmMain &w = openWindow();
    QStringList tops;
    for (const QAction *a : w.menuBar()->actions())
        tops << a->text();
    EXPECT_EQ(tops, (QStringList{"Действия", "Справочники", "Отчеты", "Установки", "Администрирование", "Помощь"}));

    const auto *actions = w.findChild<QMenu *>(QStringLiteral("miActions"));
    ASSERT_NE(actions, nullptr);
    // The whole menu is compared in order, so adding, renaming or moving an item means changing
    // this list too. The space at the end of "Фильтр " is part of the caption.
    EXPECT_EQ(items(actions),
              (QStringList{"Новый пациент", "Удалить пациента", "Прикрепление", "Отметка умерших", "-", "Поиск",
                           "Фильтр ", "Фильтр по значению", "-", "Посещения пациента",
                           "Добавить посещение пациента", "Вызов на дом", "Вызовы СМП пациента", "Все вызовы СМП",
                           "-", "Диспансерный учет", "Льготные рецепты", "Мед.услуги",
                           "Оздоровительные мероприятия", "Полный файл ТФОМС", "Полный файл льготников",
                           "Просмотр файла DBF", "Печать"}));
    EXPECT_EQ(items(w.mHelp), (QStringList{"Содержание", "О программе"}));
    const auto *reports = w.findChild<QMenu *>(QStringLiteral("mReport"));
    ASSERT_NE(reports, nullptr);
    // Only the head of the menu is fixed here; the reports after the first four may change without
    // failing this test.
    EXPECT_EQ(items(reports).mid(0, 4), (QStringList{"Все отчеты", "-", "Печать талона", "Печать сведений"}));
    // Items with their own caption over an action.
    EXPECT_EQ(action("miReeRab")->text(), QStringLiteral("Реестр ДОГВН"));
    EXPECT_EQ(action("acReeRab")->text(), QStringLiteral("Реестр ДД работающих"));
    // An item bound to an action is that action; hidden items stay hidden.
    EXPECT_EQ(w.actionNamed(QStringLiteral("mAct_Add")), w.acAddPatient);
    EXPECT_EQ(w.actionNamed(QStringLiteral("miHealthGroup")), w.miHealthGroup);
    for (const char *hidden : {"miClearMKB", "miKonv", "miTarifst", "acKarta", "acPlan"})
        EXPECT_FALSE(action(hidden)->isVisible()) << hidden;

    const struct
    {
        const char *action;
        const char *keys;
    } keys[] = {{"acAddPatient", "Ctrl+A"}, {"acExit", "Ctrl+X"},   {"acChangeLogin", "Ctrl+Alt+W"},
                {"acAnalys", "F9"},         {"acCallsHome", "F10"}, {"acSave", "F7"},
                {"acNewVisit", "Ctrl+Ins"}, {"acFilter", "Alt+F"}};
    for (const auto &k : keys)
        EXPECT_EQ(action(k.action)->shortcut(), QKeySequence(QString::fromLatin1(k.keys))) << k.action;

    // The toolbar from the left; the buttons hidden at design keep their
    // actions' keys.
    QStringList buttons;
    // Walks the toolbar's actions and not its child widgets, because the order of the actions is
    // the order of the buttons from the left.
    for (QAction *a : w.tlbPatients->actions())
        if (QWidget *b = w.tlbPatients->widgetForAction(a))
            buttons << b->objectName();
    EXPECT_EQ(buttons.mid(0, 6), (QStringList{"tbNew", "tbDel", "tbFilter", "tbRefreshPatients", "tbFind3", "tbShRec"}));
    EXPECT_EQ(buttons.last(), QStringLiteral("tbPlan"));
    auto *preg = w.findChild<QToolButton *>(QStringLiteral("bPreg"));
    ASSERT_NE(preg, nullptr);
    EXPECT_FALSE(preg->isVisible());
    EXPECT_TRUE(action("acPreg")->isVisible());
    EXPECT_EQ(w.findChild<QToolButton *>(QStringLiteral("tbSMPCalls"))->menu()->objectName(),
              QStringLiteral("pmTypeCallsShow"));
}

TEST_F(MenusTest, HiddenItemsStillRunByTheirKeys)
{
    TfmMain &w = openWindow();
    QAction *clearMkb = action("miClearMKB");
    int runs = 0;
    // Counts the action's own signal, so the stub registered below needs no counter; it is there
    // only to make the command count as built.
    QObject::connect(clearMkb, &QAction::triggered, [&runs] { ++runs; });
    registry().RegisterCommand(QStringLiteral("miClearMKB"), [](QWidget *) { return true; });
    w.aclPatientsUpdate();
    ASSERT_FALSE(clearMkb->isVisible());
    // ADMIN's rights have the command on, so the key raises runs to 1 although the item is not
    // visible. After DB_UPDATE is withdrawn the same key leaves it at 1.
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(runs, 1);
    // Not while the command is off (no DB_UPDATE).
    CurrentUser.DB_UPDATE = false;
    w.aclPatientsUpdate();
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(runs, 1);
}

TEST_F(MenusTest, CommandsOfLaterWindowsStayDisabledEvenForTheAdministrator)
{
    TfmMain &w = openWindow();
    // Without a connection other commands are off as well, and the checks for disabled ones would
    // then prove nothing.
    ASSERT_TRUE(w.DatabaseConnected);
    w.aclPatientsUpdate();
    for (const char *later : {"acViewVisits", "acFilterZ", "pmFindPolic", "N7", "acShema"})
        EXPECT_FALSE(enabled(later)) << later;
    for (const char *built : {"pmSter", "pmDoctor", "pmSmkb", "acUsers", "acAdmin", "acInitialValues",
                              "acSelCurrentHospital", "acDrugs", "acAnalys", "pmAbout", "acExit", "miReestr", "miSMP",
                              "acGoToF1Tables", "miReestrFarm", "acSchedule", "miV001", "miMO"})
        EXPECT_TRUE(enabled(built)) << built;
    // A menu item with a caption of its own follows its action.
    w.aclPatientsUpdate();
    EXPECT_TRUE(enabled("mFilter"));
    // No update runs between this and the next check, so the menu item has to follow its action's
    // check mark at once.
    w.acFilter->setChecked(true);
    EXPECT_TRUE(w.mFilter->isChecked());
    // Whatever enabled a later command meanwhile, the next run turns it off.
    action("acViewVisits")->setEnabled(true);
    w.aclPatientsUpdate();
    EXPECT_FALSE(enabled("acViewVisits"));
}

TEST_F(MenusTest, UnconnectedOnlyAdministrationAndExitStayOn)
{
    // An empty folder gives the data module no settings to connect with. Since dm is set before
    // openWindow, start() is skipped and the module stays unconnected.
    QTemporaryDir noSettings;
    dm = std::make_unique<TDatamod>(noSettings.path(), platform::ui::showBox);
    TfmMain &w = openWindow();
    w.FormActivate();
    ASSERT_FALSE(w.DatabaseConnected);
    w.aclPatientsUpdate();
    EXPECT_TRUE(enabled("acAdmin"));
    EXPECT_TRUE(enabled("acExit"));
    for (const char *off : {"pmSter", "miLPU", "pmDoctor", "pmSmkb", "acDrugs", "acUsers", "acInitialValues",
                            "acSelCurrentHospital", "mFind"})
        EXPECT_FALSE(enabled(off)) << off;
    // The data module writes its settings into its folder when it goes.
    window.reset();
    fmMain = nullptr;
    // Released here and not in TearDown because the folder belongs to this test and is removed
    // when it ends. The window goes before the module it works on.
    dm.reset();
}

TEST_F(MenusTest, RightsDecideTheCommandsAndRestrictedClinicsGrantNone)
{
    TfmMain &w = openWindow();
    // The expected value equals patEdit in every row: a restricted clinic neither grants the
    // choice of clinic to a user without the right nor takes it from one who has it.
    const struct
    {
        bool patEdit;
        bool restricted;
        bool expected;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, false}, {true, true, true}};
    for (const auto &c : cases) {
        CurrentUser.PAT_EDIT = c.patEdit;
        // Set again on each round, because a round with the restricted flag clears it in
        // CurrentUser itself.
        CurrentUser.SERV_VIEW = true;
        ForcedRightsLpu = c.restricted;
        w.aclPatientsUpdate();
        EXPECT_EQ(enabled("acSelCurrentHospital"), c.expected) << c.patEdit << c.restricted;
        // A restricted clinic takes the services away.
        EXPECT_EQ(enabled("pmServ"), !c.restricted) << c.restricted;
    }
}

// The schedule file holds the whole schedule and its restore replaces it:
// its export and import are for who may edit the schedule, or the
// administrator, not for a doctor or a registrar.
TEST_F(MenusTest, TheScheduleFileCommandsFollowTheScheduleEditorsRight)
{
    TfmMain &w = openWindow();
    // The loop overwrites fields of the logged-in user, so the whole record is copied and put back
    // at the end.
    const TUserInfo saved = CurrentUser;
    // For types 1 and 2 the commands depend on DB_UPDATE: type 2 is off without it and on with it.
    // Type 0 has them on even without that right.
    const struct
    {
        int userType;
        bool dbUpdate;
        bool expected;
    } cases[] = {{2, false, false}, {1, false, false}, {2, true, true}, {0, false, true}};
    for (const auto &c : cases) {
        CurrentUser.UserType = c.userType;
        CurrentUser.DB_UPDATE = c.dbUpdate;
        w.aclPatientsUpdate();
        // Their submenu opens only where they run.
        for (const char *item : {"imExp", "imImp", "imExpImp"})
            EXPECT_EQ(enabled(item), c.expected) << item << " " << c.userType << c.dbUpdate;
    }
    CurrentUser = saved;
}

TEST_F(MenusTest, BuiltWindowsHiddenAtDesignShowToTheUsersWithTheirRight)
{
    TfmMain &w = openWindow();
    // Each item is paired with a pointer to the member of TUserInfo that governs it, so one loop
    // can grant and withdraw the right by name. A new item needs only a row here.
    const struct
    {
        const char *item;
        bool TUserInfo::*right;
    } items[] = {{"miStandart", &TUserInfo::REF_REGISTER_EDIT},
                 {"miNewPrik", &TUserInfo::REPORTS_VIEW},
                 {"miFRsirot", &TUserInfo::REPORTS_VIEW},
                 {"miDperiodMO", &TUserInfo::REPORTS_VIEW},
                 {"UvdFluo", &TUserInfo::DB_UPDATE}};
    for (const auto &i : items) {
        CurrentUser.*i.right = true;
        w.aclPatientsUpdate();
        EXPECT_TRUE(action(i.item)->isVisible()) << i.item;
        EXPECT_TRUE(enabled(i.item)) << i.item;
        CurrentUser.*i.right = false;
        w.aclPatientsUpdate();
        EXPECT_FALSE(action(i.item)->isVisible()) << i.item;
        // Given back so that the next item is judged with the earlier rights on, and only its own
        // is withdrawn.
        CurrentUser.*i.right = true;
    }
}

TEST_F(MenusTest, TheBooksMenuAndItsGroupsFitOnTheScreen)
{
    TfmMain &w = openWindow();
    w.aclPatientsUpdate();
    auto *books = w.findChild<QMenu *>(QStringLiteral("miReferences"));
    ASSERT_NE(books, nullptr);
    // The available geometry leaves out space the desktop keeps for itself, such as a task bar, so
    // this is the height a menu can really use.
    const int room = QGuiApplication::primaryScreen()->availableGeometry().height();
    int shown = 0;
    QList<QMenu *> menus = books->findChildren<QMenu *>();
    // findChildren returns the submenus but not the menu it is called on, so the top menu is added
    // for both the height check and the count.
    menus << books;
    for (const QMenu *m : std::as_const(menus)) {
        EXPECT_LE(m->sizeHint().height(), room) << m->title().toStdString();
        // Adds 1 for each visible entry that runs something; separators and entries that only open
        // a submenu add 0.
        for (const QAction *a : m->actions())
            shown += a->isVisible() && !a->isSeparator() && !a->menu();
    }
    // Every book is still there, one submenu down at most.
    EXPECT_NE(w.actionNamed(QStringLiteral("pmSter")), nullptr);
    // A lower bound, so new books can be added freely while losing a group of them would show.
    EXPECT_GE(shown, 50);
}

TEST_F(MenusTest, IdleMomentsUpdateAndEditingFreezesTheStates)
{
    TfmMain &w = openWindow();
    idle();
    ASSERT_TRUE(enabled("acUsers"));

    // The test changes the right but never calls aclPatientsUpdate itself, so the states can move
    // only through the idle hook. Detached, the old state stays although the right is gone;
    // attached again, the next idle moment turns the command off.
    CurrentUser.USERS_VIEW = false;
    w.UpdateHandlerAttached = false; // as while a patient is edited
    idle();
    EXPECT_TRUE(enabled("acUsers"));

    w.UpdateHandlerAttached = true;
    idle();
    EXPECT_FALSE(enabled("acUsers"));
}

TEST_F(MenusTest, RegisterDatabasesOfferOnlyTheirOwnGroup)
{
    TfmMain &w = openWindow();
    // Each name is checked in every case, so whatever a case does not list must be hidden. A new
    // register command belongs here as well as in the cases that show it.
    const QStringList all{"acClearAGTablesData", "acAGFromXML",    "acAGToXML",   "acClearDBForPREG",
                          "acPREGFromXML",       "acPREGToXML",    "acClearMITablesData", "acMIFromXML",
                          "acMIToXML",           "acClearDBForRKV", "acRKVFromXML", "acRKVToXML",
                          "sepBeforeClearMKB"};
    // The first three codes show commands of their own register only; 99990299 has no export among
    // them. The ordinary code 57 shows the four exports and no import or clearing command.
    const struct
    {
        int code;
        QStringList visible;
    } cases[] = {
        {99990199, {"acClearDBForPREG", "acPREGFromXML", "acPREGToXML"}},
        {99990299, {"acClearMITablesData", "acMIFromXML"}},
        {99990099, {"acClearAGTablesData", "acAGFromXML", "acAGToXML", "sepBeforeClearMKB"}},
        {57, {"acAGToXML", "acPREGToXML", "acMIToXML", "acRKVToXML", "sepBeforeClearMKB"}},
    };
    for (const auto &c : cases) {
        CurrentLpuCode = c.code;
        w.aclPatientsUpdate();
        for (const QString &name : all)
            EXPECT_EQ(w.actionNamed(name)->isVisible(), c.visible.contains(name)) << c.code << " " << name.toStdString();
    }
}

TEST_F(MenusTest, ReferenceBookFromTheMenuLeavesTheCardAsItWas)
{
    addPatient(1, QStringLiteral("Иванов"), QStringLiteral("Иван"));
    addPatient(2, QStringLiteral("Петров"));
    TfmMain &w = openWindow();
    w.aclPatientsUpdate();
    ClientDataSet &patients = *dm->cdsPatient;
    // Stands on a chosen patient, so that a book which moved the cursor would be noticed
    // afterwards.
    ASSERT_TRUE(patients.Locate(QStringLiteral("IDP"), 2));

    QString title;
    whenModal<TReferencesFM>([&](TReferencesFM *fm) {
        title = fm->windowTitle();
        fm->reject();
    });
    platform::ui::testkit::triggerAction(&w, QStringLiteral("miVisitResults"));
    EXPECT_EQ(title, QStringLiteral("Результаты посещений"));
    EXPECT_EQ(patients.State(), DataSetState::Browse);
    EXPECT_EQ(patients.FieldByName(QStringLiteral("IDP")).AsInteger(), 2);
    // No unsaved change may be left behind in the patients' dataset by looking into a book.
    EXPECT_EQ(patients.ChangeCount(), 0);

    // The classifier is a reference book only while it is open.
    int modeWhileOpen = -1;
    whenModal<TIndicesFM>([&](TIndicesFM *fm) {
        // Has to be read while the window is open: the mode is 1 only then and is back at 0 once
        // the command returns.
        modeWhileOpen = ReferenceEditMode;
        fm->reject();
    });
    platform::ui::testkit::triggerAction(&w, QStringLiteral("pmSmkb"));
    EXPECT_EQ(modeWhileOpen, 1);
    EXPECT_EQ(ReferenceEditMode, 0);
}

TEST_F(MenusTest, AttachmentOpensForAPatientWithoutItsOkButton)
{
    TfmMain &w = openWindow();
    w.acPrikrepExecute(); // an empty list: nothing opens

    addPatient(1, QStringLiteral("Иванов"), QStringLiteral("Иван"));
    // The patient was added after the window had read an empty list, so the dataset is reopened to
    // find the row.
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    // Starts at true, so the check fails if the window never opened and the handler did not run.
    bool okShown = true;
    whenModal<TfmPrik>([&](TfmPrik *fm) {
        okShown = fm->bnOK->isVisible();
        fm->reject();
    });
    w.acPrikrepExecute();
    EXPECT_FALSE(okShown);
}

TEST_F(MenusTest, HospitalWorkstationSwitchReloadsTheList)
{
    // Only this patient has IS_STAC set, so the list goes from 2 rows to 1 in the hospital
    // workplace and back to 2.
    addPatient(1, QStringLiteral("Иванов"), {}, {}, [](auto &row) { row.set(QStringLiteral("IS_STAC"), 2); });
    addPatient(2, QStringLiteral("Петров"));
    TfmMain &w = openWindow();
    ClientDataSet &patients = *dm->cdsPatient;
    ASSERT_EQ(patients.RecordCount(), 2);

    // The user's initial values change while their window is open.
    const auto setStacWorkPlace = [this](int value) {
        // This only queues the handler; the row is written when the next command opens the window.
        // The window is then rejected, so the new workplace has to be taken up even after a
        // cancelled window.
        whenModal<TfmInitial>([this, value](TfmInitial *fm) {
            platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET STAC_WORK_PLACE = ? WHERE USER_ID = 0"), {QVariant(value)});
            fm->reject();
        });
    };
    setStacWorkPlace(1);
    w.acInitialValuesExecute();
    EXPECT_TRUE(IsHospitalWorkplace);
    EXPECT_EQ(patients.RecordCount(), 1); // the hospital's patients only
    EXPECT_EQ(patients.IndexName(), QStringLiteral("PATIENT_IND"));
    // The reload must leave the scroll handler in place as well as the index.
    EXPECT_TRUE(static_cast<bool>(patients.AfterScroll));

    setStacWorkPlace(0);
    w.acInitialValuesExecute();
    EXPECT_FALSE(IsHospitalWorkplace);
    EXPECT_EQ(patients.RecordCount(), 2); // the whole register again
}

TEST_F(MenusTest, AnotherOwnClinicFiltersAndSortsTheList)
{
    const auto clinic = [](int kod) {
        // Returns the callback that addPatient runs on the row. It captures kod by value because
        // it is used after this lambda has returned.
        return [kod](platform::db::testing::RowBuilder &r) { r.set(QStringLiteral("MY_HOSPITAL_KOD"), kod); };
    };
    addPatient(1, QStringLiteral("Яковлев"), {}, {}, clinic(57));
    addPatient(2, QStringLiteral("Борисов"), {}, {}, clinic(3));
    addPatient(3, QStringLiteral("Абрамов"), {}, {}, clinic(57));
    TfmMain &w = openWindow();
    ClientDataSet &patients = *dm->cdsPatient;
    // Clears the sorting, so that finding PATIENT_IND later shows that the command set it.
    patients.SetIndexName(QString());

    // The clinic chosen in the window becomes the current one.
    whenModal<TOptionsFM>([](TOptionsFM *fm) {
        CurrentLpuId = 2;
        CurrentLpuCode = 57;
        fm->reject();
    });
    w.acSelCurrentHospitalExecute();
    EXPECT_EQ(patients.IndexName(), QStringLiteral("PATIENT_IND"));
    // Clinic 57 has patients 1 and 3 out of the three. By surname "Абрамов" comes before
    // "Яковлев", although it was added last.
    EXPECT_EQ(patients.RecordCount(), 2);
    patients.First();
    EXPECT_EQ(patients.FieldByName(QStringLiteral("LAST_NAME")).AsString(), QStringLiteral("Абрамов"));
    EXPECT_EQ(w.stbMainFM->panelText(1), QStringLiteral("2"));
}

TEST_F(MenusTest, DatabaseAdministrationDetachesTheUpdateWhileOpen)
{
    TfmMain &w = openWindow();
    // Starts at true, so a window that never opened fails the check below.
    bool attachedWhileOpen = true;
    whenModal<TAdminFM>([&](TAdminFM *fm) {
        attachedWhileOpen = w.UpdateHandlerAttached;
        fm->reject();
    });
    w.acAdminExecute();
    EXPECT_FALSE(attachedWhileOpen);
    EXPECT_TRUE(w.UpdateHandlerAttached);
    EXPECT_TRUE(w.DatabaseConnected);
}

TEST_F(MenusTest, QuickReloginTakesTheUsersRightsAndKeepsThemOnNoMatchSayingSo)
{
    addPlainUser(7, QStringLiteral("NURSE"), QStringLiteral("n1"), {QStringLiteral("DISP_VIEW"), QStringLiteral("VISITS_VIEW")},
                 2, QStringLiteral("Сестра"));
    // GUEST gets a login but no rights row, which the last step of this test depends on.
    addUser(8, QStringLiteral("GUEST"), PasswordHash::hash(QStringLiteral("g1")), 2);
    TfmMain &w = openWindow();
    ASSERT_TRUE(CurrentUser.PAT_EDIT); // ADMIN

    // Cancel changes nothing, silently; a pair that matches nobody changes
    // nothing and says so as the login window does, so a typo is not taken
    // for a switch.
    messages.queueInput(std::nullopt);
    w.acChangeLoginExecute();
    messages.queueInput(QStringLiteral("nurse"));
    messages.queueInput(QStringLiteral("wrong"));
    w.acChangeLoginExecute();
    EXPECT_EQ(CurrentUser.Login, QStringLiteral("ADMIN"));
    // The cancelled attempt leaves one record, its login prompt, since the password is not asked
    // after it. The second attempt adds the login prompt, the password prompt and the error, which
    // makes 4. The assertion also guards the indexing below.
    ASSERT_EQ(messages.records().size(), 4u);
    EXPECT_EQ(messages.records()[1].caption, QStringLiteral("LOGIN"));
    EXPECT_EQ(messages.records()[2].caption, QStringLiteral("PASSWORD"));
    EXPECT_EQ(messages.records()[3].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[3].text, QStringLiteral("Не найдены ИМЯ/ПАРОЛЬ пользователя"));
    EXPECT_EQ(messages.records()[3].icon, platform::ui::MessageIcon::Error);

    // The user's own row; a restricted clinic takes the dispensary away.
    ForcedRightsLpu = true;
    // Differs from the stored NURSE in case and has spaces around it, yet has to match.
    messages.queueInput(QStringLiteral(" nurse "));
    messages.queueInput(QStringLiteral("n1"));
    w.acChangeLoginExecute();
    EXPECT_EQ(CurrentUser.ID, 7);
    EXPECT_TRUE(CurrentUser.VISITS_VIEW);
    EXPECT_FALSE(CurrentUser.DISP_VIEW);
    EXPECT_FALSE(CurrentUser.PAT_EDIT);
    // Lifted before the next login, so that GUEST's missing rights come from the missing row and
    // not from the clinic.
    ForcedRightsLpu = false;

    // No rights row and not an administrator: no rights, not the last
    // user's.
    messages.queueInput(QStringLiteral("GUEST"));
    messages.queueInput(QStringLiteral("g1"));
    w.acChangeLoginExecute();
    EXPECT_EQ(CurrentUser.ID, 8);
    // The nurse logged in before had this right, so false here shows that it was not carried over.
    EXPECT_FALSE(CurrentUser.VISITS_VIEW);
}


TEST_F(MenusTest, ClinicsBookOpensFromItsItemAndAssignKeepsItsPopupCaption)
{
    TfmMain &w = openWindow();
    w.aclPatientsUpdate();
    // Triggering a disabled action does nothing, so this failure is reported before the window is
    // waited for.
    ASSERT_TRUE(enabled("miLPU"));
    QString title;
    whenModal<TReferencesFM>([&](TReferencesFM *fm) {
        title = fm->windowTitle();
        fm->reject();
    });
    platform::ui::testkit::triggerAction(&w, QStringLiteral("miLPU"));
    EXPECT_EQ(title, QStringLiteral("ЛПУ"));

    // The action and the menu item made for it keep separate captions; giving one the text of the
    // other would fail here.
    EXPECT_EQ(action("acAssignPatientData")->text(), QStringLiteral("Добавить данные пациента"));
    EXPECT_EQ(action("miAssignVisits")->text(), QStringLiteral("Перенести запомненное"));
}

TEST_F(MenusTest, RegistryCommandsOpenTheRegistryWindowInTheirMode)
{
    TfmMain &w = openWindow();
    // A local with the main window as its parent: it is destroyed at the end of the test, before
    // that parent, and so is not deleted twice.
    TfmReestr registryWindow(&w);
    fmReestr = &registryWindow;
    w.aclPatientsUpdate();
    // The same registry window serves all five items, so each command has to set both the mode and
    // the title again and not keep those of the previous case.
    const struct
    {
        const char *item;
        int mode;
        const char *caption;
    } cases[] = {{"miReestr", 3, "Реестр пролеченных пациентов"}, {"miSMP", 9, "Реестр по СМП"},
                 {"miHealth", 8, "Реестр по центру здоровья"}, {"miReestrRec", 4, "Реестр льготных рецептов"},
                 {"miPCR", 10, "Мониторинг ПЦР"}};
    for (const auto &c : cases) {
        int mode = 0;
        QString caption;
        whenModal<TfmReestr>([&](TfmReestr *fm) {
            mode = RegistryMode;
            caption = fm->windowTitle();
            fm->reject();
        });
        platform::ui::testkit::triggerAction(&w, QString::fromLatin1(c.item));
        EXPECT_EQ(mode, c.mode) << c.item;
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.item;
    }
    // Cleared while registryWindow still exists; the pointer would otherwise outlive the local it
    // points to.
    fmReestr = nullptr;
}

TEST_F(MenusTest, HelpContentsSaysWhenTheHelpIsNotInstalled)
{
    TfmMain &w = openWindow();
    platform::ui::testkit::triggerAction(&w, QStringLiteral("pmHelp"));
    // Guards the calls to front() below, which need a non-empty list.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Справка не установлена")))
        << messages.texts().front().toStdString();
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("chore.hlp")));
}

TEST_F(MenusTest, AnyErrorOfTheActivationIsShownAndTheWindowGoesOn)
{
    addPatient(1, QStringLiteral("Иванов"));
    TfmMain &w = openWindow();
    // A look-up list fails while the activation refreshes the card, with
    // an error that is not the database's.
    ClientDataSet *groups = dm->dataSet(QStringLiteral("cdsHealthGroup"));
    // Closed so that the activation has to open it again and so runs the BeforeOpen handler that
    // throws.
    groups->Close();
    const auto saved = groups->BeforeOpen;
    // std::runtime_error is a standard exception, so a handler for database errors alone would let
    // it escape from FormActivate.
    groups->BeforeOpen = [](ClientDataSet &) { throw std::runtime_error("список недоступен"); };
    EXPECT_NO_THROW(w.FormActivate());
    groups->BeforeOpen = saved;
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().text,
              QStringLiteral("MainFormActivate Error:\r\rException\rсписок недоступен"));
    // The next activation works again.
    w.FormActivate();
    // Still the one message from before: with the handler restored, the second activation adds
    // none.
    EXPECT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(w.DatabaseConnected);
}

TEST_F(MenusTest, PolicyCheckOfTheInitialValuesClosesTheFullListTableFirst)
{
    TfmMain &w = openWindow();
    QTemporaryDir backup;
    // Points the backup folder setting at a temporary folder, where full.dbf is then created.
    dm->VexaIni().WriteString(QStringLiteral("BACKUP_Path"), QStringLiteral("DB_BACKUP_Path_TAB"), backup.path());
    const QString path = QDir(backup.path()).filePath(QStringLiteral("full.dbf"));
    platform::dbf::DbfCreator creator;
    creator.addFields({"ENP;C;16;0"});
    ASSERT_TRUE(creator.create(path));
    // Held exclusively, so the file is not free for another opening until hdsFull closes it.
    w.hdsFull->open(path, platform::dbf::DbfTable::Access::ReadOnly, platform::dbf::DbfTable::Share::Exclusive);
    ASSERT_TRUE(w.hdsFull->isOpen());

    bool checked = false;
    whenModal<TfmInitial>([&](TfmInitial *fm) {
        // Unticked first because click() toggles the box: from here it ends up ticked. click()
        // also acts as the user would, which setChecked() alone does not.
        fm->chChFull->setChecked(false);
        fm->chChFull->click();
        checked = fm->chChFull->isChecked();
        fm->reject();
    });
    w.acInitialValuesExecute();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(w.hdsFull->isOpen());
    // A check that had found the table still in use would have left a message here.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
