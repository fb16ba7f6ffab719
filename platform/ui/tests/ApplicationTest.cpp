// The application object shows an error no window handled, and the program
// runs on: the same event reaches the window again afterwards.
#include "platform/ui/Application.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Refusing : public QWidget
{
public:
    int seen = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QWidget::event(e);
        if (++seen == 1)
            throw std::runtime_error("Не удалось загрузить библиотеку libzip.so.4");
        return true;
    }
};

} // namespace

TEST(Application, AnErrorNoWindowHandledIsShownAndTheProgramRunsOn)
{
    ASSERT_TRUE(dynamic_cast<platform::ui::Application *>(QCoreApplication::instance()))
        << "tests run under the programs' application object";
    platform::ui::ScriptedMessages boxes;
    platform::ui::MessageService *previous = platform::ui::setMessageService(&boxes);
    Refusing window;
    // Posted, as a click reaches a window through the event loop.
    QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.records().size(), 1u);
    EXPECT_EQ(boxes.records()[0].icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(boxes.records()[0].text, QStringLiteral("Не удалось загрузить библиотеку libzip.so.4"));
    QEvent again(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&window, &again));
    EXPECT_EQ(window.seen, 2);
    platform::ui::setMessageService(previous);
}
