// Helpers for headless widget tests: widgets and actions by objectName,
// Cyrillic typing, window pictures, and a fixture that installs the
// scripted message stand-in for each test.
#pragma once

#include "platform/ui/testkit/ScriptedMessages.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace platform::ui::testkit {

// Thrown when a widget or action is missing or unusable; GoogleTest reports
// it as a failure of the running test with the message.
class TestKitError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QObject *findObject(const QObject *root, const QString &name);

// The child of `root` (at any depth) with this objectName and type.
template <class T = QWidget>
T *findWidget(const QObject *root, const QString &name)
{
    QObject *o = findObject(root, name);
    T *w = qobject_cast<T *>(o);
    if (!w)
        throw TestKitError(QStringLiteral("«%1» is a %2, not a %3")
                               .arg(name, QString::fromLatin1(o->metaObject()->className()),
                                    QString::fromLatin1(T::staticMetaObject.className()))
                               .toStdString());
    return w;
}

// Focuses `widget` and sends a key press and release for each character,
// with the character as the event text (works for Cyrillic).
void typeText(QWidget *widget, const QString &text);
// Triggers the action; throws when it is missing or disabled.
void triggerAction(const QObject *root, const QString &name);
// Saves a picture of the widget; false when the file cannot be written.
bool grabToPng(QWidget *widget, const QString &path);

// Base fixture: `messages` is the current message service during the test;
// the test fails when a question came unanswered or an answer stayed unused.
class MessagesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedMessages messages;

private:
    MessageService *m_previous = nullptr;
};

} // namespace platform::ui::testkit
