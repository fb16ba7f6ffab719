// The planned volumes and bed stock window over a connected data module:
// the save's checks with the department/profile pair, the import from the
// departments, the commands without the right, and the main window's
// command that opens it.
#include "hospital/RegisterHospital.h"
#include "hospital/TStacPlan_FM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using platform::ui::MessageButton;

namespace {

// The fixture holds two departments, codes 5 and 8, the right to edit, and one window at a time in
// w.
class StacPlanTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so it has to be
        // checked before the rows are inserted.
        if (HasFatalFailure())
            return;
        for (const auto &[id, kod, name] : {std::tuple{1, 5, "Терапия"}, std::tuple{2, 8, "Хирургия"}})
            row(QStringLiteral("OTDEL"))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .insert();
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        CurrentUser.REF_REGISTER_EDIT = true;
    }
    void TearDown() override
    {
        // The window goes first, while the data module it works on still exists. The right is a
        // global and is reset so that it does not leak into other tests.
        w.reset();
        registry().Clear();
        CurrentUser.REF_REGISTER_EDIT = false;
        DatamodTest::TearDown();
    }
    void addPlan(int id, int kod, int idpk)
    {
        row(QStringLiteral("OTDSVD"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("IDPK"), idpk)
            .insert();
    }
    TStacPlan_FM &open()
    {
        // The rows are loaded before the window is built. addPlan() writes straight to the table,
        // so a test calls it before open() to have its rows shown.
        hospital::StacPlanRoutines(*dm).OpenPlanRows();
        w = std::make_unique<TStacPlan_FM>();
        w->show();
        QApplication::processEvents();
        return *w;
    }
    platform::db::ClientDataSet &ds() { return *dm->dataSet(QStringLiteral("FcdsTarifDF")); }
    void type(QLineEdit *e, const QString &text)
    {
        // setText() alone does not emit textEdited(), so the signal is sent by hand as if the user
        // had typed.
        e->setText(text);
        emit e->textEdited(text);
    }
    int planRows() { return count(QStringLiteral("select count(*) from OTDSVD")); }

    std::unique_ptr<TStacPlan_FM> w;
};

TEST_F(StacPlanTest, SaveRefusesAMissingCodeAndADuplicatePair)
{
    addPlan(100, 5, 3);
    TStacPlan_FM &f = open();

    // A new row: no department, then no profile, then the pair of row 100.
    f.acAdd->trigger();
    ASSERT_TRUE(f.VolumePanelShown());
    EXPECT_FALSE(f.dbgVolumes->isEnabled());
    EXPECT_FALSE(f.btSave->isEnabled());  // the department field is blank
    // The three saves reach one check further each time: code 0 counts as missing, code 5 still
    // lacks a profile, and 5 with 3 repeats the pair of row 100. The panel stays open throughout,
    // so each step adds to the former entries.
    type(f.edKod, QStringLiteral("0"));
    f.btSave->click();
    type(f.edKod, QStringLiteral("5"));
    f.btSave->click();
    type(f.edIdpk, QStringLiteral("3"));
    f.btSave->click();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Не задан код отделения"),
                                            QStringLiteral("Не задан код профиля койки"),
                                            QStringLiteral("Дубликат сочетания \"Отделение/профиль койки!")}));
    EXPECT_EQ(planRows(), 1);
    EXPECT_TRUE(f.Adding());

    // Another profile is stored with a key of its own.
    messages.clear();
    // The same department with profile 4 is a new pair, so the row that was refused three times
    // can now be saved.
    type(f.edIdpk, QStringLiteral("4"));
    type(f.edVolP, QStringLiteral("12"));
    f.btSave->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(f.Adding());
    EXPECT_FALSE(f.VolumePanelShown());
    EXPECT_EQ(count(QStringLiteral("select count(*) from OTDSVD where KOD = 5 and IDPK = 4 and VOL_P = 12 "
                                   "and ID <> 100 and ID is not null")),
              1);

    // Row 100 changed without changing its pair: its own ID does not count.
    ASSERT_TRUE(ds().Locate(QStringLiteral("ID"), 100));
    f.acEdit->trigger();
    type(f.edKrPv, QStringLiteral("10"));
    f.btSave->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("select KR_PV from OTDSVD where ID = 100")).toInt(), 10);
}

TEST_F(StacPlanTest, ImportRebuildsTheTableFromTheDepartments)
{
    addPlan(100, 5, 3);
    addPlan(101, 9, 1);
    TStacPlan_FM &f = open();
    // The question is asked while the command runs, so its answer has to be queued beforehand.
    // After No, both old rows are still there.
    messages.queueAnswer(MessageButton::No);
    f.acImport->trigger();
    EXPECT_EQ(planRows(), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OTDSVD where ID in (100, 101)")), 2);

    messages.queueAnswer(MessageButton::Yes);
    f.acImport->trigger();
    // Two equal entries, one question for each run.
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Таблица будет уничтожена и создана заново. Вы этого хотите?")));
    // The rebuilt rows carry a key and no profile. Row 101 had code 9, which no department has,
    // and is gone; codes 5 and 8 come back with their departments' names.
    EXPECT_EQ(count(QStringLiteral("select count(*) from OTDSVD where IDPK is null and ID is not null")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OTDSVD where (KOD = 5 and NAME = 'Терапия') "
                                   "or (KOD = 8 and NAME = 'Хирургия')")),
              2);
    EXPECT_EQ(ds().RecordCount(), 2);
    // After replacing existing rows the cursor is on the first row. An import into an empty table
    // leaves it on the last.
    EXPECT_EQ(ds().RecNo(), 1);
}

TEST_F(StacPlanTest, ImportIntoAnEmptyTableAsksNothingAndStaysOnTheLastRow)
{
    TStacPlan_FM &f = open();
    // With no rows to lose there is no question, so no answer is queued here.
    f.acImport->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(planRows(), 2);
    // Two departments give two rows, and the cursor stays on the second.
    EXPECT_EQ(ds().RecNo(), 2);
}

TEST_F(StacPlanTest, WithoutTheRightTheWindowOnlyShowsAndEscCloses)
{
    addPlan(100, 5, 3);
    // The right is taken away before the window is built, and the actions are then updated by hand
    // instead of waiting for the event loop.
    CurrentUser.REF_REGISTER_EDIT = false;
    TStacPlan_FM &f = open();
    f.UpdateActions();
    for (QAction *a : {f.acAdd, f.acEdit, f.acDel, f.acImport})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(f.btSave->isEnabled());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc is sent to the grid, where the focus would usually be, and must still close the window.
    QApplication::sendEvent(f.dbgVolumes, &esc);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
}

TEST_F(StacPlanTest, EscWithThePanelShownAbandonsTheNewRow)
{
    TStacPlan_FM &f = open();
    f.acAdd->trigger();
    type(f.edKod, QStringLiteral("5"));
    // With the panel open, reject() gives up the new row and hides the panel; the window itself
    // stays. The typed code 5 reaches neither the dataset nor the table.
    f.reject();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.Adding());
    EXPECT_FALSE(f.VolumePanelShown());
    EXPECT_TRUE(ds().IsEmpty());
    EXPECT_EQ(planRows(), 0);
}

TEST_F(StacPlanTest, TheMainWindowCommandReloadsTheRowsAndOpensTheWindow)
{
    // The key order is the reverse of the code order: 100 has code 8 and 101 has code 5. The
    // expected list 5, 8 therefore shows sorting by code and not by key.
    addPlan(100, 8, 1);
    addPlan(101, 5, 2);
    RegisterHospital(registry());
    ASSERT_TRUE(registry().IsRegistered(QStringLiteral("miStacPlan")));
    QList<int> seen;
    // Run() blocks while the window is open, so the timer is set first. It finds the visible
    // window, reads its rows and rejects it, which lets Run() return. If no window appeared, the
    // list would stay empty and the comparison would fail.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TStacPlan_FM *>(top); f && f->isVisible()) {
                auto &rows = *dm->dataSet(QStringLiteral("FcdsTarifDF"));
                for (rows.First(); !rows.Eof(); rows.Next())
                    seen << rows.FieldByName(QStringLiteral("KOD")).AsInteger();
                f->reject();
            }
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("miStacPlan"), nullptr));
    EXPECT_EQ(seen, (QList<int>{5, 8}));
}

} // namespace
