/*
 * Finds objects by name, sends keys to widgets, triggers actions and swaps the current message
 * service around a test. A lookup or target that cannot be used is thrown as TestKitError, so a
 * test stops at the faulty step, while grabToPng answers false instead. SetUp keeps the service it
 * replaces and TearDown puts that one back, so the two must run as a pair.
 */
#include "platform/ui/testkit/TestKit.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QTest>

namespace platform::ui::testkit {

QObject *findObject(const QObject *root, const QString &name)
{
    if (!root)
        throw TestKitError(QStringLiteral("no root given to look for «%1»").arg(name).toStdString());
    // findChild looks only at descendants, so the root's own name is compared first.
    if (root->objectName() == name)
        return const_cast<QObject *>(root);
    if (QObject *o = root->findChild<QObject *>(name))
        return o;
    throw TestKitError(QStringLiteral("«%1» has no child named «%2»")
                           .arg(root->objectName().isEmpty()
                                    ? QString::fromLatin1(root->metaObject()->className())
                                    : root->objectName(),
                                name)
                           .toStdString());
}

void typeText(QWidget *widget, const QString &text)
{
    if (!widget)
        throw TestKitError("typeText: no widget");
    // Key events go straight to the target, so a compound widget must hand over its focus proxy,
    // the inner widget that does the editing.
    QWidget *target = widget->focusProxy() ? widget->focusProxy() : widget;
    target->setFocus(Qt::OtherFocusReason);
    for (QChar c : text) {
        // Qt's key code for a letter is its upper-case code point.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, target, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, key, QString(c), Qt::NoModifier);
    }
}

void triggerAction(const QObject *root, const QString &name)
{
    QObject *o = findObject(root, name);
    auto *action = qobject_cast<QAction *>(o);
    if (!action)
        throw TestKitError(QStringLiteral("«%1» is not an action").arg(name).toStdString());
    // QAction::trigger() does nothing on a disabled action, and the test would carry on unaware.
    if (!action->isEnabled())
        throw TestKitError(QStringLiteral("action «%1» is disabled").arg(name).toStdString());
    action->trigger();
}

bool grabToPng(QWidget *widget, const QString &path)
{
    if (!widget)
        return false;
    return widget->grab().save(path, "PNG");
}

void MessagesTest::SetUp()
{
    m_previous = setMessageService(&messages);
}

void MessagesTest::TearDown()
{
    // Restored before the check, so the outer service is back whatever the script's result.
    setMessageService(m_previous);
    const QString problems = messages.problems();
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

} // namespace platform::ui::testkit
