// "Лаборатория" from the main window: F9 opens the list as from the menu;
// Enter in the patient list of a laboratory user (type 4) opens the list as
// not from the menu, and once an analysis is fixed its results for the
// chosen patient on the kept list window.
#include "core/qelCommon.h"
#include "dispensary/TfmAnalSelf.h"
#include "dispensary/TfmAnalys.h"
#include "app/tests/assembled/MainWindowFixture.h"

#include <QScopeGuard>
#include <QTest>

namespace {

using AnalysesFromMainWindowTest = MainWindowTest;

TEST_F(AnalysesFromMainWindowTest, F9OpensTheListAndEnterOfALaboratoryUserTheFixedResults)
{
    addPatient(1, QStringLiteral("Иванов"), QStringLiteral("Иван"));
    addPatient(2, QStringLiteral("Сидорова"), QStringLiteral("Анна"));
    platform::db::testing::RowBuilder(main(), QStringLiteral("ANALYSIS"))
        .set("ID", 1).set("KOD", 10).set("NAME", QStringLiteral("ОАК")).insert();
    platform::db::testing::RowBuilder(main(), QStringLiteral("ANALYSIS"))
        .set("ID", 2).set("KOD", 20).set("NAME", QStringLiteral("ОАМ")).insert();
    TfmMain &w = openWindow();
    auto reset = qScopeGuard([] {
        CurrentUser = TUserInfo();
        CallerModeCode = 0;
    });
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    std::optional<bool> fromMenu;
    const auto closeList = [&fromMenu] {
        whenModal<TfmAnalys>([&fromMenu](TfmAnalys *list) {
            fromMenu = list->OpenedFromMenu;
            list->reject();
        });
    };
    closeList();
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(fromMenu, true);

    // A laboratory user who enters no visits: Enter opens no new visit first.
    CurrentUser.UserType = 4;
    CurrentUser.VISITS_EDIT = false;
    w.aclPatientsUpdate();
    fromMenu.reset();
    closeList();
    EXPECT_TRUE(w.dbgPatientsKeyDown(Qt::Key_Return));
    EXPECT_EQ(fromMenu, false);

    CallerModeCode = 20;
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    QString shown;
    whenModal<TfmAnalSelf>([&shown](TfmAnalSelf *results) {
        auto &params = Datamod->dataSet(QStringLiteral("cdsAself"))->Params();
        shown = results->windowTitle() + QLatin1Char('|')
                + QString::number(params.ParamByName(QStringLiteral("P_KODAN")).AsInteger());
        results->reject();
    });
    w.dbgPatientsKeyDown(Qt::Key_Return);
    EXPECT_EQ(shown, QStringLiteral("Сидорова Анна|20"));
}

} // namespace
