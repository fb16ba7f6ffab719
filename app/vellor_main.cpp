// Vellor: the start-up sequence's steps, in the program's order, and the
// message loop. Windows of subsystems still to come join their group here,
// one line each, when they exist.
#include "core/ProgramFolder.h"
#include "core/TAdminDM.h"
#include "core/TDatamod.h"
#include "core/TStartupSequence.h"
#include "core/TfmAbout.h"
#include "patients/TfmMain.h"
#include "platform/ui/Messages.h"
#include "references/InitialValuePickers.h"

#include <QApplication>

#include <exception>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vellor"));
    app.setApplicationVersion(QStringLiteral(VELLOR_VERSION_STRING));
    SetProgramFolder(ResolveProgramFolder(QCoreApplication::arguments(),
                                          qEnvironmentVariable("VELLOR_HOME"),
                                          QCoreApplication::applicationDirPath()));

    // The first connection asks who is working.
    TDatamod::LoginProcedure = [](TDatamod &datamod) { return datamod.ShowLoginDialog(); };
    // The initial-values window's fields open the reference books' pickers.
    InstallInitialValuePickers();

    TStartupSequence startup;
    startup.SetMainWindow([] { return fmMain = new TfmMain; });
    // First group: created whatever the connection and login give.
    startup.AddFirstGroup([] { return Datamod = new TDatamod; });
    // Second group: only after a successful start-up.
    startup.AddSecondGroup([] { return AdminDM = new TAdminDM; });
    startup.AddSecondGroup([] { return fmAbout = new TfmAbout(fmMain); });

    try {
        if (!startup.Run())
            return 1;
    } catch (const std::exception &e) {
        platform::ui::error(QString::fromUtf8(e.what()));
        return 1;
    }
    return app.exec();
}
