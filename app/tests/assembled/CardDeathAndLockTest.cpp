// The deceased mark with its effect on the dispensary records, and the
// window's lock while the card is edited.
#include "app/tests/assembled/MainWindowFixture.h"

#include "classifiers/TfmPrik.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

using platform::ui::MessageButton;

// Runs `step` inside the modal loop of the next dialog of type T shown.
template <class T>
class WhenShown : public QObject
{
public:
    // The filter sits on qApp and so sees events sent to the application's objects in this thread.
    // The object has to exist before the call that opens the dialog, because a modal call does not
    // return until the dialog is closed.
    explicit WhenShown(std::function<void(T &)> step) : m_step(std::move(step)) { qApp->installEventFilter(this); }
    ~WhenShown() override { qApp->removeEventFilter(this); }
    bool ran = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !ran)
            if (auto *dialog = qobject_cast<T *>(watched)) {
                // Set before the step is queued, so a second Show, of this dialog or another T,
                // does not queue the step again. Tests read it afterwards to tell that the dialog
                // came up at all.
                ran = true;
                // Show is delivered before the dialog's own event loop runs, so the step waits for
                // a zero timer and runs inside that loop. With the dialog as context the call is
                // dropped if the dialog dies first. The lambda holds this, so the driver must
                // outlive the modal call.
                QTimer::singleShot(0, dialog, [this, dialog] { m_step(*dialog); });
            }
        // False lets the event go on to the dialog, which still has to handle its own Show.
        return false;
    }

private:
    std::function<void(T &)> m_step;
};

class CardDeathTest : public MainWindowTest
{
protected:
    // Passing {} as the end leaves DATE_END and REASON_END unset, which makes an open record; the
    // reason is then ignored.
    void addDispensary(int id, int idp, const QDate &end, int reason = 0)
    {
        platform::db::testing::RowBuilder row(main(), QStringLiteral("DISPENSARY"));
        row.set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp).set(QStringLiteral("MKB"), QStringLiteral("I11.9"));
        if (end.isValid())
            row.set(QStringLiteral("DATE_END"), end).set(QStringLiteral("REASON_END"), reason);
        row.insert();
    }
    QVariant value(const QString &sql) { return main().scalar(sql); }
};

// Records 1 and 2 are open and record 3 is closed with reason 1. Marking the death must close the
// first two and leave the third as it was; taking the mark back must clear the patient's fields
// and leave all three records closed.
TEST_F(CardDeathTest, DeathClosesOpenDispensaryRecordsAndReviveClearsTheMarkOnly)
{
    addPatient(1, QStringLiteral("Смертин"));
    addDispensary(1, 1, {});
    addDispensary(2, 1, {});
    addDispensary(3, 1, QDate(2025, 1, 10), 1);
    TfmMain &w = openWindow();
    w.BindCard();
    const QDate death(2026, 11, 30);

    bool dialogAsExpected = false;
    // Made before acKillExecute, which blocks in the dialog. What the step finds goes into
    // dialogAsExpected and is asserted after the dialog has closed.
    WhenShown<TfmPrik> driver([&](TfmPrik &d) {
        dialogAsExpected = d.windowTitle() == QStringLiteral("Отметка умерших")
                           && d.Label1->text() == QStringLiteral("Дата смерти") && !d.bnPrik->isVisible()
                           && !d.cbPolka->isVisible() && d.pnKill->isVisible();
        d.dtePrik->setValue(death);
        // Entered with its trailing point; the column must get I21 without it.
        d.edMKBKill->setText(QStringLiteral("I21."));
        d.bnOK->click();
    });
    w.acKillExecute();
    ASSERT_TRUE(driver.ran);
    EXPECT_TRUE(dialogAsExpected);
    EXPECT_EQ(value(QStringLiteral("SELECT IS_DEAD FROM PATIENT WHERE IDP = 1")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT DATE_DELETE FROM PATIENT WHERE IDP = 1")).toDate(), death);
    EXPECT_EQ(value(QStringLiteral("SELECT WORK_CONDITION5 FROM PATIENT WHERE IDP = 1")).toString(), QStringLiteral("I21"));
    // The count of 2 stands for records 1 and 2: they take the date of death and reason 2, while
    // record 3 keeps its end in 2025 and does not match.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE DATE_END = '2026-11-30' AND REASON_END = 2"))
                  .toInt(),
              2);
    EXPECT_EQ(value(QStringLiteral("SELECT REASON_END FROM DISPENSARY WHERE ID = 3")).toInt(), 1)
        << "a record closed before keeps its reason";
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);

    // The answer is queued first because the question is asked and answered inside the call. With
    // the patient already dead the same command offers to revive.
    messages.queueAnswer(MessageButton::Yes);
    w.acKillExecute();
    ASSERT_FALSE(messages.records().empty());
    EXPECT_EQ(messages.records().back().text,
              QStringLiteral("Уверены? Оживляем пациента? Следующие данные будут удалены:\n   - отметка смерти "
                             "пациента\n   - дата смерти = 30.11.2026\n   - диагноз = I21"));
    EXPECT_EQ(messages.records().back().defaultButton, MessageButton::No);
    EXPECT_EQ(value(QStringLiteral("SELECT IS_DEAD FROM PATIENT WHERE IDP = 1")).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT DATE_DELETE FROM PATIENT WHERE IDP = 1")).isNull());
    EXPECT_TRUE(value(QStringLiteral("SELECT WORK_CONDITION5 FROM PATIENT WHERE IDP = 1")).isNull());
    // All three records still carry an end date, so none is left with a null one.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE DATE_END IS NULL")).toInt(), 0)
        << "reviving reopens nothing";
}

// One typed letter starts the edit and must lock the list, the menus and the toolbar, leaving
// Help, save and cancel. Cancelling must bring all of it back and restore the surname.
TEST_F(CardDeathTest, EditingLocksTheWindowButHelpAndTheSaveCommands)
{
    addPatient(1, QStringLiteral("Замков"));
    TfmMain &w = openWindow();
    w.BindCard();
    ASSERT_NE(w.mHelp, nullptr);
    QWidget *grid = platform::ui::testkit::findWidget(&w, QStringLiteral("dbgPatients"));
    const QList<QAction *> menus = w.menuBar()->actions();
    // More than one menu is needed for the loop below to test a locked menu beside Help.
    ASSERT_GT(menus.size(), 1);

    platform::ui::testkit::typeText(w.edDBLastName, QStringLiteral("а"));
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(w.PatientCardState, 1);
    EXPECT_FALSE(grid->isEnabled());
    // Each menu's enabled state must equal whether it is the Help menu, so one check covers both
    // the locked menus and the open one.
    for (QAction *menu : menus)
        EXPECT_EQ(menu->isEnabled(), menu == w.mHelp->menuAction()) << menu->text().toStdString();
    for (QAction *a : w.tlbPatients->actions()) {
        QWidget *button = w.tlbPatients->widgetForAction(a);
        // The help button is known by the object name of its widget, not of its action; separators
        // have no state worth checking.
        if (!a->isSeparator() && !(button && button->objectName() == QLatin1String("tbHelp"))) {
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
    EXPECT_TRUE(w.acSave->isEnabled());
    EXPECT_TRUE(w.bSavePatient->isEnabled());
    EXPECT_TRUE(w.sbCancel->isEnabled());
    // The handler is detached while the row is edited and must be attached again after the cancel
    // below.
    EXPECT_FALSE(w.UpdateHandlerAttached);

    w.sbCancel->click();
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(w.edDBLastName->text(), QStringLiteral("Замков"));
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_TRUE(menus.front()->isEnabled());
    EXPECT_FALSE(w.acSave->isEnabled());
    EXPECT_FALSE(w.sbCancel->isEnabled());
    EXPECT_TRUE(w.UpdateHandlerAttached);

    // A user of type 3 may not save a card.
    CurrentUser.UserType = 3;
    // The edit itself still starts, so the way out by cancel must stay open even though save does
    // not.
    platform::ui::testkit::typeText(w.edDBLastName, QStringLiteral("а"));
    EXPECT_FALSE(w.acSave->isEnabled());
    EXPECT_TRUE(w.sbCancel->isEnabled());
}

} // namespace
