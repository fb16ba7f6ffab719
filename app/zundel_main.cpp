// Zundel: the updater's window and message loop. It carries the reference
// scripts of both databases and the main program's file, assembled into
// this object at build time, and the build's version string.
#include "core/ProgramFolder.h"
#include "platform/text/ProcessLocale.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtMessageService.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/ScreenFit.h"
#include "updater/TupdMainFM.h"

#include <QApplication>

// The carried files, each between a begin and an end symbol.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        ".global zundel_app_begin\n"
        "zundel_app_begin:\n"
        ".incbin \"" ZUNDEL_APP_FILE "\"\n"
        ".global zundel_app_end\n"
        "zundel_app_end:\n"
        ".balign 16\n"
        ".global zundel_scriptm_begin\n"
        "zundel_scriptm_begin:\n"
        ".incbin \"" VELLOR_SCRIPTM_PATH "\"\n"
        ".global zundel_scriptm_end\n"
        "zundel_scriptm_end:\n"
        ".balign 16\n"
        ".global zundel_scriptt_begin\n"
        "zundel_scriptt_begin:\n"
        ".incbin \"" VELLOR_SCRIPTT_PATH "\"\n"
        ".global zundel_scriptt_end\n"
        "zundel_scriptt_end:\n"
        ".popsection\n");

extern "C" const char zundel_app_begin[], zundel_app_end[];
extern "C" const char zundel_scriptm_begin[], zundel_scriptm_end[];
extern "C" const char zundel_scriptt_begin[], zundel_scriptt_end[];

namespace {

QByteArray carried(const char *begin, const char *end)
{
    return QByteArray::fromRawData(begin, qsizetype(end - begin));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's own texts, sizes and dates in Russian whatever the system's.
    platform::text::useRussianMessagesAndTime();
    platform::ui::Application app(argc, argv);
    // No window opens wider or taller than the screen.
    platform::ui::keepWindowsOnScreen();
    // Cyrillic database and backup paths whatever locale it was started in.
    platform::text::useUtf8Locale();
    // Boxes and choosers through the facade are Qt dialogs from here on.
    platform::ui::installQtMessageService();
    app.setApplicationName(QStringLiteral("Zundel"));
    app.setApplicationVersion(QStringLiteral(VELLOR_VERSION_STRING));
    SetProgramFolder(ResolveProgramFolder(QCoreApplication::arguments(), qEnvironmentVariable("VELLOR_HOME"),
                                          QCoreApplication::applicationDirPath()));
    platform::ui::useRussianUiLocale();

    UpdaterResources resources;
    resources.scriptMain = carried(zundel_scriptm_begin, zundel_scriptm_end);
    resources.scriptTab = carried(zundel_scriptt_begin, zundel_scriptt_end);
    resources.programFile = carried(zundel_app_begin, zundel_app_end);
    resources.version = QStringLiteral(VELLOR_VERSION_STRING);

    TupdMainFM window(resources);
    window.show();
    return app.exec();
}
