// main() of every test binary: a headless QApplication, then GoogleTest.
#include "platform/text/ProcessLocale.h"
#include "platform/ui/Messages.h"

#include <QApplication>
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
    QApplication app(argc, argv);
    // The same locale handling as the programs, whatever ctest was started in.
    platform::text::useUtf8Locale();
    UnexpectedMessages unexpected;
    platform::ui::setMessageService(&unexpected);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
