// Vellor: the start-up sequence's steps, in the program's order, and the
// message loop. Windows of subsystems still to come join their group here,
// one line each, when they exist.
#include "exchange/TListFM.h"
#include "core/ProgramFolder.h"
#include "admin/TAdminDM.h"
#include "app/RegisterAllLibraries.h"
#include "admin/TLogoFM.h"
#include "core/Registry.h"
#include "core/LoginLink.h"
#include "core/TDatamod.h"
#include "core/TStartupSequence.h"
#include "immunisation/TImun_data.h"
#include "admin/TfmAbout.h"
#include "patients/EndWork.h"
#include "patients/TfmMain.h"
#include "platform/lazylib/LazyLib.h"
#include "platform/text/ProcessLocale.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtMessageService.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TerminationSignals.h"
#include "registries/TfmReestr.h"
#include "schedule/ScheduleColors.h"
#include "reports/TProtocolFM.h"
#include "reports/TfmSpecial.h"
#include "reports/TfmZabol.h"
#include "statforms/TfmF39.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// "--check-libraries": loads every library the program otherwise loads at
// its first use and says which cannot be, without a window: how the test
// command and an administrator check an installation.
int checkLibraries()
{
    const QStringList missing = platform::lazylib::loadAll();
    for (const QString &line : missing)
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::printf("%s\n", QStringLiteral("Библиотек загружено: %1 из %2")
                              .arg(platform::lazylib::libraries().size() - missing.size())
                              .arg(platform::lazylib::libraries().size())
                              .toUtf8()
                              .constData());
    return missing.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--check-libraries") == 0)
        return checkLibraries();
    // Before any thread starts: the termination signals are then read by
    // the event loop only and interrupt nothing of the database engine.
    platform::ui::blockTerminationSignals();
    // Qt's own texts, sizes and dates in Russian whatever the system's.
    platform::text::useRussianMessagesAndTime();
    platform::ui::Application app(argc, argv);
    // No window opens wider or taller than the screen.
    platform::ui::keepWindowsOnScreen();
    // Cyrillic database and backup paths whatever locale it was started in.
    platform::text::useUtf8Locale();
    // Boxes and choosers through the facade are Qt dialogs from here on.
    platform::ui::installQtMessageService();
    app.setApplicationName(QStringLiteral("Vellor"));
    app.setApplicationVersion(QStringLiteral(VELLOR_VERSION_STRING));
    SetProgramFolder(ResolveProgramFolder(QCoreApplication::arguments(),
                                          qEnvironmentVariable("VELLOR_HOME"),
                                          QCoreApplication::applicationDirPath()));
    // Qt's own dialogs (file chooser, print, colour) in Russian.
    platform::ui::useRussianUiLocale();

    // What each library offers the others: commands, pickers, window links.
    Registry &r = registry();
    r.SetShowBox(platform::ui::showBox);
    RegisterAllLibraries(r);

    TStartupSequence startup;
    startup.SetSplash(ShowLogoSplash);
    startup.SetMainWindow([] { return fmMain = new TfmMain; });
    // First group: created whatever the connection and login give.
    startup.AddFirstGroup([] { return Datamod = new TDatamod(platform::ui::showBox); });
    // The main window is built once the data module has connected and the
    // user has logged in (or not): the login window shows without waiting
    // for its menus, list and card, which nothing shows before.
    startup.SetMainWindowAfterFirstSteps(1);
    startup.AddFirstGroup([] { return Imun_data = new TImun_data(*Datamod); });
    startup.AddFirstGroup([] { return fmSpecial = new TfmSpecial(fmMain); });
    startup.AddFirstGroup([] { return ListFM = new TListFM; });
    startup.AddFirstGroup([] { return fmReestr = new TfmReestr(fmMain); });
    startup.AddFirstGroup([] { StartScheduleColors(); return nullptr; }); // the schedule's colours, for the run
    // Second group: only after a successful start-up.
    startup.AddSecondGroup([] { return fmF39 = new TfmF39(fmMain); });
    startup.AddSecondGroup([] { return ProtocolFM = new TProtocolFM; });
    startup.AddSecondGroup([] { return AdminDM = new TAdminDM; });
    startup.AddSecondGroup([] { return fmAbout = new TfmAbout(fmMain); });
    startup.AddSecondGroup([] { return fmZabol = new TfmZabol(fmMain); });

    // A termination signal ends every event loop; the work is ended below
    // as "Выход" ends it. Routed again once a database is open: opening an
    // embedded database installs the engine's own handlers.
    // A signal at the login window is the user ending the program, not a
    // failed start-up: the code is 0 then too.
    static bool signalled = false;
    const auto endOnSignal = [] {
        signalled = true;
        QCoreApplication::exit(0);
    };
    platform::ui::routeTerminationSignals(endOnSignal);
    // The first connection asks who is working.
    const auto login = r.Link(links::LoginProcedure);
    r.SetLink(links::LoginProcedure, [endOnSignal, login](TDatamod &datamod) {
        platform::ui::routeTerminationSignals(endOnSignal);
        return login(datamod);
    });
    try {
        if (!startup.Run())
            return signalled ? 0 : 1;
    } catch (const std::exception &e) {
        platform::ui::error(QString::fromUtf8(e.what()));
        return 1;
    }
    platform::ui::routeTerminationSignals(endOnSignal);
    const int code = app.exec();
    // Ended by a signal: what "Выход" does once confirmed, without asking.
    if (signalled)
        EndWork();
    else if (Datamod)
        Datamod->DisconnectDatabases();
    return code;
}
