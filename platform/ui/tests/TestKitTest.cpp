/*
 * Tries the test kit's helpers for finding widgets, typing, triggering actions and grabbing images
 * on a small dialog built anew for each test. Look-ups go by object name. A failed look-up or
 * trigger is expected to throw TestKitError, while a failed grab is expected to return false.
 */
#include "platform/ui/testkit/TestKit.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace platform::ui::testkit;

namespace {

// The edit, the layout and the action are children of the dialog and go with it. The handler
// captures this, so a Window has to stay where it was built.
struct Window
{
    Window()
    {
        dialog.setObjectName(QStringLiteral("fmTest"));
        auto *layout = new QVBoxLayout(&dialog);
        auto *edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("edName"));
        layout->addWidget(edit);
        save = new QAction(QStringLiteral("Сохранить"), &dialog);
        save->setObjectName(QStringLiteral("acSave"));
        QObject::connect(save, &QAction::triggered, save, [this] { ++saved; });
        dialog.resize(200, 80);
    }
    QDialog dialog;
    QAction *save = nullptr;
    int saved = 0;
};

} // namespace

TEST(TestKit, TypesCyrillicIntoAnEdit)
{
    Window w;
    auto *edit = findWidget<QLineEdit>(&w.dialog, QStringLiteral("edName"));
    typeText(edit, QStringLiteral("Ёжиков Пётр-2 №5"));
    EXPECT_EQ(edit->text(), QStringLiteral("Ёжиков Пётр-2 №5"));
}

TEST(TestKit, MissingWrongTypeOrDisabledIsAClearError)
{
    Window w;
    EXPECT_THROW(findWidget(&w.dialog, QStringLiteral("edNone")), TestKitError);
    // A widget of this name exists but is a QLineEdit, so the requested type alone causes the
    // error.
    EXPECT_THROW(findWidget<QDialog>(&w.dialog, QStringLiteral("edName")), TestKitError);
    try {
        findWidget(&w.dialog, QStringLiteral("edNone"));
    } catch (const TestKitError &e) {
        EXPECT_NE(std::string(e.what()).find("edNone"), std::string::npos) << e.what();
    }
    triggerAction(&w.dialog, QStringLiteral("acSave"));
    EXPECT_EQ(w.saved, 1);
    w.save->setEnabled(false);
    EXPECT_THROW(triggerAction(&w.dialog, QStringLiteral("acSave")), TestKitError);
    // The name belongs to a widget, not to an action. The count still being 1 afterwards shows
    // that neither refused trigger reached the handler.
    EXPECT_THROW(triggerAction(&w.dialog, QStringLiteral("edName")), TestKitError);
    EXPECT_EQ(w.saved, 1);
}

TEST(TestKit, GrabsAWindowToPng)
{
    Window w;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("окно.png"));
    ASSERT_TRUE(grabToPng(&w.dialog, path));
    const QImage image(path, "PNG");
    EXPECT_EQ(image.size(), w.dialog.size());
    EXPECT_FALSE(grabToPng(&w.dialog, dir.filePath(QStringLiteral("no/such/folder.png"))));
}
