// Every command the libraries register is reachable from the main window:
// its action is found by its name, is enabled for a user with every right,
// and triggering it opens its window (or asks its first question); every command nobody registered (and
// the window does not handle itself) stays disabled.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/routines/ScheduleScriptRoutines.h"
#include "registries/TfmReestr.h"
#include "visits/TVisitsFM.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QScreen>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

namespace {

using MenuCommandsReachTest = MainWindowTest;

// Closes the modal window a command opens and notes its class, and each
// window whose frame does not lie within its screen's available area.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_opened << QString::fromLatin1(dialog->metaObject()->className());
            const QRect area = dialog->screen()->availableGeometry();
            if (!area.contains(dialog->frameGeometry()))
                m_offScreen << QStringLiteral("%1 \"%2\" %3x%4 at %5,%6")
                                   .arg(QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle())
                                   .arg(dialog->frameGeometry().width())
                                   .arg(dialog->frameGeometry().height())
                                   .arg(dialog->frameGeometry().x())
                                   .arg(dialog->frameGeometry().y());
            // A visit editor adding a visit closes only once the new visit
            // is cancelled, as a user leaves it.
            if (auto *visits = qobject_cast<TVisitsFM *>(dialog); visits && !visits->CanClose())
                visits->acCancelExecute();
            dialog->reject();
        });
        m_timer.start();
    }
    QStringList take() { return std::exchange(m_opened, {}); }
    QStringList offScreen() const { return m_offScreen; }

private:
    QTimer m_timer;
    QStringList m_opened;
    QStringList m_offScreen;
};

// On a new database's first day (no patient, no tariffs) the menu's
// commands each open their window or say why not.
TEST_F(MenuCommandsReachTest, OnAFirstDayEachCommandOpensItsWindowOrSaysWhyNot)
{
    TfmMain &w = openWindow();
    ASSERT_TRUE(w.DatabaseConnected);
    TfmReestr registryWindow(&w);
    fmReestr = &registryWindow;
    w.aclPatientsUpdate();
    for (const char *name : {"miSved", "miStacionar", "miHealthGroup"}) {
        SCOPED_TRACE(name);
        QAction *a = w.actionNamed(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        ModalCloser closer;
        messages.clear();
        a->trigger();
        EXPECT_TRUE(!closer.take().isEmpty() || !messages.records().empty()) << "no window opened and nothing said";
        EXPECT_TRUE(closer.offScreen().isEmpty());
    }
    messages.clear();
    fmReestr = nullptr;
}

TEST_F(MenuCommandsReachTest, RegisteredCommandsOpenTheirWindowsAndOthersStayDisabled)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    // A visit, so that the visit editor has something to show.
    core::testing::VisitRow(main(), 1, 1).handle(1).date(QDate(2024, 3, 1)).insert();
    // On the hypertension register (an open record), so that its visits may
    // be viewed.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET IS_AG = 1 WHERE IDP = 1"));
    main().execute(QStringLiteral("INSERT INTO DISPENSARY (ID, IDP, MKB, DATE_BEGIN) VALUES (1, 1, 'I10', '2024-01-10')"));
    // The user keeps the ambulance calls, whose commands show only then.
    main().execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS(0)"));
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET SMP_ACTIVE = 1 WHERE USER_ID = 0"));
    TfmMain &w = openWindow();
    ASSERT_TRUE(w.DatabaseConnected);
    CurrentUser.UserType = 0;
    // What the start-up's first group makes: the registry window; and the
    // care tariffs the hospital registry asks for first.
    TfmReestr registryWindow(&w);
    fmReestr = &registryWindow;
    row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("PRICE"), 100).insert();
    if (platform::db::ClientDataSet *tariffs = dm->dataSet(QStringLiteral("FcdsTarif")))
        tariffs->Close();

    // Each registered command: its action, enabled, and its window opens.
    Registry &r = registry();
    QStringList names = r.Commands();
    names.sort();
    ASSERT_FALSE(names.isEmpty());
    // The report-table window's fill, identification and condition dialogs
    // are that window's commands.
    const QStringList tableWindowCommands = {QStringLiteral("TfmZabol"), QStringLiteral("TfmPeriodMKB"),
                                             QStringLiteral("TfmSpecial"), QStringLiteral("TfmControl")};
    // The commands other windows run (the visit editor's cards, the sick leave
    // from the editor and from the stay card, the visit's oncology record, the
    // catalogue's view of the Ministry's file) are not main-window actions.
    const QStringList otherWindowsCommands = {QStringLiteral("TfmDD"), QStringLiteral("TfmDD18"),
                                             QStringLiteral("TfmDDrz"), QStringLiteral("THospitalListFM"),
                                             QStringLiteral("THospitalListFMFromStay"), QStringLiteral("TfmKartaMO"),
                                             QStringLiteral("TStacServFM"),
                                             QStringLiteral("TfmAmbCov"), QStringLiteral("TfmIssl"),
                                             QStringLiteral("TfmIzve"), QStringLiteral("sbViewMZ")};
    // Every window opens within the screen (the tests' screen is 1280x1024).
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    QStringList offScreen;
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        if (tableWindowCommands.contains(name))
            continue;
        if (otherWindowsCommands.contains(name)) {
            // The sick leave needs only the patient: run as the visit editor
            // runs it, for its window's size.
            if (!name.startsWith(QLatin1String("THospitalListFM")))
                continue;
            ModalCloser closer;
            messages.clear();
            r.CommandFor(name)(&w);
            offScreen << closer.offScreen();
            messages.clear();
            continue;
        }
        QAction *a = w.actionNamed(name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), name);
        // The two houses commands take turns by the number of HOUSES rows.
        if (name.endsWith(QLatin1String("HousesOnDistricts")))
            dm->HousesCount = name == QLatin1String("acHousesOnDistricts") ? 1 : 0;
        w.aclPatientsUpdate();
        // (The about box is made by the start-up's second group: none here.)
        if (name == QLatin1String("pmAbout"))
            continue;
        // A command the clinic's kind hides (Qt keeps it disabled) keeps the
        // update routine's verdict beside it.
        EXPECT_TRUE(a->isVisible() ? a->isEnabled() : a->property("commandEnabled").toBool());
        // The registered command runs, and with it its window.
        int runs = 0;
        const Registry::Command real = r.CommandFor(name);
        r.RegisterCommand(name, [&runs, real](QWidget *parent) { return ++runs, real(parent); });
        ModalCloser closer;
        messages.clear();
        a->trigger();
        EXPECT_EQ(runs, 1);
        // A command whose first step is a question, a file chooser or a
        // refusal reaches the user through the message facade instead;
        // unanswered, the question says no and the chooser is cancelled.
        const bool spoke = !messages.records().empty();
        // The schedule script's export writes its file and the restores
        // that follow read it back, showing nothing when all goes well.
        const bool scheduleScript = name == QLatin1String("imExp") || name == QLatin1String("imImp")
                                    || name == QLatin1String("miImportSch");
        if (scheduleScript)
            EXPECT_TRUE(spoke || QFile::exists(ScheduleScriptRoutines::ScriptPath()));
        else
            EXPECT_TRUE(!closer.take().isEmpty() || spoke) << "no window opened and nothing said";
        offScreen << closer.offScreen();
        messages.clear();
        r.RegisterCommand(name, real);
    }
    EXPECT_TRUE(offScreen.isEmpty()) << "beyond the screen: " << offScreen.join(QStringLiteral("; ")).toStdString();

    // Every other command of the menus, toolbar and pop-ups stays off.
    w.aclPatientsUpdate();
    int unbuilt = 0;
    // The commands: the window's own actions (keys), the menus' items (the
    // pop-ups' too) and the toolbar's buttons.
    QList<QAction *> commands = w.actions() + w.tlbPatients->actions();
    for (const QMenu *menu : w.findChildren<QMenu *>()) {
        // Windows the commands keep open (the analyses list, the visit
        // editor) have menus and an "acExit" of their own.
        const QWidget *owner = menu;
        while (owner && qobject_cast<const QMenu *>(owner))
            owner = owner->parentWidget();
        if (owner && owner->window() != &w)
            continue;
        commands += menu->actions();
    }
    for (QAction *a : std::as_const(commands)) {
        if (a->objectName().isEmpty() || a->isSeparator() || a->menu() || a->property("proxyOf").isValid()
            || qobject_cast<QWidgetAction *>(a))
            continue;
        if (TfmMain::IsCommandAvailable(a))
            continue;
        ++unbuilt;
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
    EXPECT_GT(unbuilt, 0);
    // Dropping a registration turns its command off at the next update.
    r.RegisterCommand(QStringLiteral("acDrugs"), nullptr);
    w.aclPatientsUpdate();
    EXPECT_FALSE(w.actionNamed(QStringLiteral("acDrugs"))->isEnabled());
}

} // namespace
