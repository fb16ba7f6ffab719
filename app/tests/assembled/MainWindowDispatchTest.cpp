// The main window's dispatch beyond opening a window: the values set for
// the opened window, the hospital departments' admission fix-up, and an
// error escaping a shown window.
#include "app/tests/assembled/MainWindowFixture.h"

#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

using DispatchTest = MainWindowTest;

// Searches the menus below the menu bar at whatever depth, where the fixture's menuItem starts
// from one named top menu. Entries that open a submenu are skipped, so a group with the same
// caption is not returned. The first match wins; nullptr means there is none.
QAction *anyMenuItem(TfmMain &w, const QString &caption)
{
    for (QMenu *m : w.menuBar()->findChildren<QMenu *>())
        for (QAction *a : m->actions())
            if (!a->menu() && a->text() == caption)
                return a;
    return nullptr;
}

TEST_F(DispatchTest, MaterialsTariffsOpenTheViewerInItsMode)
{
    addPatient(1, QStringLiteral("Абрамов"));
    TfmMain &w = openWindow();
    // No check here expects -1, so the test also fails if the viewer never opened.
    int mode = -1;
    whenModal<QDialog>([&mode](QDialog *viewer) {
        mode = DialogUseMode;
        viewer->reject();
    });
    QAction *item = anyMenuItem(w, QStringLiteral("Тарифы на материалы"));
    ASSERT_NE(item, nullptr);
    w.aclPatientsUpdate();
    item->trigger();
    EXPECT_EQ(mode, 3);
}

TEST_F(DispatchTest, HospitalDepartmentsMarkTheAdmissionDepartmentOnTheirFirstOpening)
{
    // Rows 1 and 2 have 0 beds and a reception name, so they go to 1. "Терапия" stays at 0, and
    // "Приемное 2" keeps the 5 it already has.
    const struct
    {
        int id;
        const char *name;
        int beds;
        int after;
    } departments[] = {{1, "Приемное", 0, 1}, {2, "отделение приема", 0, 1}, {3, "Терапия", 0, 0}, {4, "Приемное 2", 5, 5}};
    for (const auto &d : departments)
        platform::db::testing::RowBuilder(main(), QStringLiteral("OTDEL"))
            .set(QStringLiteral("ID"), d.id)
            .set(QStringLiteral("KOD"), d.id)
            .set(QStringLiteral("NAME"), QString::fromUtf8(d.name))
            .set(QStringLiteral("PL_BOLN"), d.beds)
            .insert();
    addPatient(1, QStringLiteral("Абрамов"));
    TfmMain &w = openWindow();
    dm->dataSet(QStringLiteral("cdsOtdel"))->Close();
    whenModal<QDialog>([](QDialog *book) { book->reject(); });
    QAction *item = anyMenuItem(w, QStringLiteral("Отделения стационара"));
    ASSERT_NE(item, nullptr);
    w.aclPatientsUpdate();
    item->trigger();
    // Reads OTDEL itself, so the fix-up must have reached the table and not just an open dataset.
    for (const auto &d : departments)
        EXPECT_EQ(scalar(QStringLiteral("SELECT PL_BOLN FROM OTDEL WHERE ID = ?"), {d.id}).toInt(), d.after) << d.name;
}

TEST_F(DispatchTest, AnErrorInsideAShownWindowFreesItAndGivesTheFocusBack)
{
    addPatient(1, QStringLiteral("Абрамов"));
    TfmMain &w = openWindow();
    QPointer<QDialog> shown;
    registry().RegisterCommand(QStringLiteral("acDrugs"), [&shown](QWidget *parent) {
        auto window = std::make_unique<QDialog>(parent);
        shown = window.get();
        // Queued before exec(), whose event loop then runs it; otherwise exec() would not return.
        QTimer::singleShot(0, window.get(), &QDialog::reject);
        window->exec();
        throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("таблица недоступна"));
        // Not reached, but it gives the lambda its bool return type.
        return true;
    });
    w.aclPatientsUpdate();
    w.edDBLastName->setFocus();
    w.actionNamed(QStringLiteral("acDrugs"))->trigger();
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("таблица недоступна")});
    // The focus was in edDBLastName before the command, so it has been moved here and did not
    // simply stay.
    EXPECT_EQ(w.focusWidget(), w.edFindText);
}

} // namespace
