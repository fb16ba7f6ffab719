// main() of every test binary: a headless QApplication, then GoogleTest.
#include "platform/text/ProcessLocale.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// Installed for the whole run: a box or chooser that no test fixture
// expected fails the running test instead of waiting for a click forever.
class UnexpectedMessages : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        ADD_FAILURE() << "unexpected message box «" << m.caption.toStdString() << "»: "
                      << m.text.toStdString();
        return platform::ui::MessageButton::Cancel;
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override
    {
        ADD_FAILURE() << "unexpected text input";
        return std::nullopt;
    }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override
    {
        ADD_FAILURE() << "unexpected file chooser";
        return std::nullopt;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the caller chose a platform (screenshots under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is the smallest the clinics work on, 1280x1024,
    // not Qt's 800x600: the windows open on it as the program opens them.
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    // The programs' application object: an error no window handled is a box.
    platform::ui::Application app(argc, argv);
    platform::ui::keepWindowsOnScreen();
    // The same locale handling as the programs, whatever ctest was started in.
    platform::text::useUtf8Locale();
    UnexpectedMessages unexpected;
    platform::ui::setMessageService(&unexpected);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
