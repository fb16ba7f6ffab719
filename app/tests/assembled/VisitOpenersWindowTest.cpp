// The visit editor opened from the main window: the focus back in the
// search and the visit counts afterwards, and the right a new hypertension
// visit is enabled by.
#include "app/tests/assembled/MainWindowFixture.h"

#include "core/testing/DomainRows.h"
#include "patients/StatusPanelBar.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

namespace {

using VisitOpenersWindowTest = MainWindowTest;

TEST_F(VisitOpenersWindowTest, ViewingVisitsReturnsToTheSearchAndShowsTheCounts)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    // Two visits with different dates, so the panels should show the count 2 and the later date, 5
    // March.
    core::testing::VisitRow(main(), 10, 1).handle(1).date(QDate(2024, 3, 1)).insert();
    core::testing::VisitRow(main(), 11, 1).handle(1).date(QDate(2024, 3, 5)).insert();
    TfmMain &w = openWindow();
    ASSERT_TRUE(w.PatientListMode);
    w.edFindText->setText(QStringLiteral("Абр"));
    // Emptied so that the "2" checked below can only have been written after the editor closed.
    w.stbCurrentHospital->setPanelText(5, QString());
    // The focus starts in the grid; otherwise finding it in the search field at the end would
    // prove nothing.
    w.dbgPatients->setFocus();
    QString opened;
    QTimer closer;
    closer.setInterval(5);
    // trigger() blocks while the editor is open, so a repeating timer looks for the modal dialog
    // every 5 ms, notes its title and closes it, which lets trigger() return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *editor = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = editor->windowTitle();
            editor->close();
        }
    });
    closer.start();
    QAction *view = w.actionNamed(QStringLiteral("acViewVisits"));
    ASSERT_TRUE(view->isEnabled());
    view->trigger();
    EXPECT_EQ(opened, QStringLiteral("Регистрация посещений - Абрамов Иван "));
    EXPECT_TRUE(w.edFindText->text().isEmpty());
    EXPECT_EQ(w.focusWidget(), w.edFindText);
    EXPECT_EQ(w.stbCurrentHospital->panelText(5), QStringLiteral("2"));
    EXPECT_EQ(w.stbCurrentHospital->panelText(7), QStringLiteral("05.03.2024"));
}

TEST_F(VisitOpenersWindowTest, NewHypertensionVisitNeedsTheHypertensionEditRight)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    TfmMain &w = openWindow();
    // Stands for the opener the hypertension card brings.
    registry().RegisterCommand(QStringLiteral("acAddAGPatient"), [](QWidget *) { return true; });
    QAction *add = w.actionNamed(QStringLiteral("acAddAGPatient"));
    // The right is the only thing that differs between the two checks. The action's state is
    // recomputed by aclPatientsUpdate, so it is called after each change.
    CurrentUser.VISITS_AG_EDIT = false;
    w.aclPatientsUpdate();
    EXPECT_FALSE(add->isEnabled());
    CurrentUser.VISITS_AG_EDIT = true;
    w.aclPatientsUpdate();
    EXPECT_TRUE(add->isEnabled());
}

} // namespace
