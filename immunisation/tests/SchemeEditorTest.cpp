// The scheme editor headless over fresh databases: the step panel's checks
// and statements, moving and deleting steps, the transition dialog's
// risk-group crossings and the intervals, preparations and stop diagnoses
// dialogs with their held transactions.
#include "ImunFixture.h"
#include "platform/db/testing/ByHand.h"

#include "immunisation/ImunBoxes.h"
#include "immunisation/ImunShemDialogs.h"
#include "immunisation/ImunShemRoutines.h"
#include "immunisation/TImun_data.h"
#include "immunisation/TfrmShem.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

using platform::ui::MessageButton;

// Starts each test with two kinds, V1 and V2, and two complexes without steps, 10 and 20; each
// test adds the steps it needs. The editor is created by the test after its rows are written, so
// its lists already hold them.
class SchemeEditor : public ImunDbTest
{
protected:
    void SetUp() override
    {
        ImunDbTest::SetUp();
        if (HasFatalFailure())
            return;
        imun = std::make_unique<TImun_data>(*dm);
        kind(1, QStringLiteral("V1"));
        kind(2, QStringLiteral("V2"));
        complex(10, QStringLiteral("Корь"));
        complex(20, QStringLiteral("Паротит"));
    }
    void TearDown() override
    {
        // The object was built on *dm, so it goes before the base class takes its own things down.
        // If SetUp stopped early the pointer is null and reset does nothing.
        imun.reset();
        ImunDbTest::TearDown();
    }
    // The editor on a complex.
    std::unique_ptr<TfrmShem> editorOn(int idi)
    {
        auto w = std::make_unique<TfrmShem>();
        // EXPECT is used because a fatal ASSERT can stand only in a function returning void. When
        // the complex is missing the test is marked failed but still gets the window.
        EXPECT_TRUE(w->cdsComplex.Locate(QStringLiteral("IDI"), idi));
        return w;
    }
    static void chooseKind(TfrmShem &w, const QString &name)
    {
        // An unknown name gives index -1, which clears the box, so a misspelt kind shows up as a
        // step without a kind.
        w.cbVid->setCurrentIndex(w.cbVid->findText(name));
    }
    QVariant stepValue(const char *column, int ids)
    {
        // A column name cannot be a bound parameter, so it is put into the text; the step's key is
        // bound.
        return scalar(QStringLiteral("SELECT %1 FROM IMUN_SHEM WHERE IDS = ?").arg(QString::fromLatin1(column)), {ids});
    }

    std::unique_ptr<TImun_data> imun;
};

TEST_F(SchemeEditor, ChecksStopInOrderAndKeepThePanelOpen)
{
    auto w = editorOn(10);
    w->AddClick();
    ASSERT_TRUE(w->PanelOpen());
    const QString missing = QStringLiteral("Не введены необходимые данные. Заполните форму.");
    // The rounds build on each other: what one fills in stays for the next, so each save gets
    // exactly one check further. After the kind and the ages 10 and 20, the completion box is
    // ticked without a number of days.
    const struct
    {
        std::function<void()> fill;
        const char *message;
    } steps[] = {
        {[] {}, "Выберите вид прививки."},
        {[&] { chooseKind(*w, QStringLiteral("V1")); }, "Укажите минимальный возраст."},
        {[&] { w->edMinAge->setText(QStringLiteral("10")); }, "Укажите максимальный возраст."},
        {[&] {
             w->edMaxAge->setText(QStringLiteral("20"));
             w->chEndCmp->setChecked(true);
         },
         "Необходимо задать интервал перехода."},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.message);
        s.fill();
        w->SaveClick();
        // Two messages come in order: the one for the field, then the general one that the form is
        // incomplete.
        EXPECT_EQ(messages.texts(), (QStringList{QString::fromUtf8(s.message), missing}));
        messages.clear();
        EXPECT_TRUE(w->PanelOpen());
    }
    // Days given, but no target: a warning of its own.
    w->edEndDays->setText(QStringLiteral("30"));
    w->SaveClick();
    // The missing target is told alone, without the general message that follows the other checks.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Необходимо указать цель перехода.")});
    EXPECT_TRUE(w->PanelOpen());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_SHEM")), 0);
}

TEST_F(SchemeEditor, ManyCyclesAreAskedAboutAndANewStepTakesTheNextKeyAndFirstPosition)
{
    // A step in another complex, so that the key and the position can be told apart: the new step
    // must get key 501, one above the highest in the table, but position 1 in its own complex.
    step(500, 20, 1);
    auto w = editorOn(10);
    w->AddClick();
    chooseKind(*w, QStringLiteral("V2"));
    w->edMinAge->setText(QStringLiteral("0"));
    w->edMaxAge->setText(QStringLiteral("365"));
    w->chLoop->setChecked(true);
    w->edLoopLength->setText(QStringLiteral("3"));
    // The answer has to be queued before the save, since the question is asked inside it. An age
    // span of 365 days with a cycle of 3 gives 121 whole cycles, which is enough to be asked
    // about.
    messages.queueAnswer(MessageButton::No);
    w->SaveClick();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Слишком большое число циклов (121), это может привести к ошибкам в работе программы.\n\r "
                             "Продолжить?"));
    EXPECT_TRUE(w->PanelOpen());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_SHEM WHERE IDI = 10")), 0);

    messages.clear();
    w->edLoopLength->setText(QStringLiteral("4"));  // 91 cycles
    // No answer is queued now: 365 days by 4 gives 91 whole cycles, which must pass without a
    // question.
    w->SaveClick();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(w->PanelOpen());
    const auto stored = db().query(QStringLiteral("SELECT IDS, IMUN_POSITION, MIN_TO_A, MAX_TO_A, LOOP, LOOP_LENGTH, "
                                                  "IS_PLAN, END_CMP FROM IMUN_SHEM WHERE IDI = 10"));
    ASSERT_EQ(stored.rows.size(), 1);
    const auto &r = stored.rows[0];
    EXPECT_EQ(r.value(0).toInt(), 501);
    EXPECT_EQ(r.value(1).toInt(), 1);
    EXPECT_TRUE(r.value(2).isNull()) << "a minimum age of 0 is stored as NULL";
    EXPECT_EQ(r.value(3).toInt(), 365);
    EXPECT_EQ(r.value(4).toInt(), 1);
    EXPECT_EQ(r.value(5).toInt(), 4);
    EXPECT_EQ(r.value(6).toInt(), 1);
    EXPECT_EQ(r.value(7).toInt(), 0);
    // The saved step is in the list at once, without reopening the editor.
    EXPECT_EQ(w->cdsSteps.RecordCount(), 1);
}

TEST_F(SchemeEditor, RefusedOrForeignValuesCloseThePanelAndChangeNothing)
{
    step(101, 10, 1);
    // The ages are set by hand so that the later checks can recognise the stored values, 5 and 50.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE IMUN_SHEM SET MIN_TO_A = 5, MAX_TO_A = 50 WHERE IDS = 101"));
    auto w = editorOn(10);

    // A second step of a kind the complex has: the database's message.
    w->AddClick();
    chooseKind(*w, QStringLiteral("V1"));
    w->edMinAge->setText(QStringLiteral("1"));
    w->edMaxAge->setText(QStringLiteral("2"));
    w->SaveClick();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("В данном комплексе уже присутствует прививка с таким видом.")))
        << messages.texts()[0].toStdString();
    // A refusal by the database closes the panel, unlike the form's own checks, which keep it open
    // for correction.
    EXPECT_FALSE(w->PanelOpen());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_SHEM")), 1);

    // A pasted text is no number: told, the panel closes, nothing written.
    messages.clear();
    w->EditClick();
    ASSERT_TRUE(w->PanelOpen());
    // Shows that the panel was filled from the stored step, so the bad text below replaces a real
    // value.
    EXPECT_EQ(w->edMinAge->text(), QStringLiteral("5"));
    w->edMinAge->setText(QStringLiteral("1);"));
    w->SaveClick();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_FALSE(w->PanelOpen());
    // Both ages are checked because the maximum was valid: a partial write would show there.
    EXPECT_EQ(stepValue("MIN_TO_A", 101).toInt(), 5);
    EXPECT_EQ(stepValue("MAX_TO_A", 101).toInt(), 50);
}

TEST_F(SchemeEditor, DayBoxesTakeDigitsAndOnePoint)
{
    // Accepted returns the character to insert, or a null character to refuse it. The decimal sign
    // given to the constructor replaces the other one: this box turns a comma into a point, and
    // the dose box below does the reverse.
    NumberBox box(QLatin1Char('.'), true);
    EXPECT_EQ(box.Accepted(QLatin1Char('7')), QLatin1Char('7'));
    EXPECT_EQ(box.Accepted(QLatin1Char(',')), QLatin1Char('.'));
    EXPECT_TRUE(box.Accepted(QLatin1Char('a')).isNull());
    box.setText(QStringLiteral("1.5"));
    // The text 1.5 already holds its point, so a second one is refused.
    EXPECT_TRUE(box.Accepted(QLatin1Char('.')).isNull());
    NumberBox dose(QLatin1Char(','), false);
    EXPECT_EQ(dose.Accepted(QLatin1Char('.')), QLatin1Char(','));
}

TEST_F(SchemeEditor, AStepInUseStaysAndMovesKeepTheCursorOnTheStep)
{
    patient(1);
    step(101, 10, 1);
    step(102, 10, 2);
    // This vaccination record refers to step 101, which is what makes the step one in use.
    row(QStringLiteral("IMUN_TABL")).set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", 1).set("IDSHEM", 101).insert();
    auto w = editorOn(10);
    ASSERT_EQ(w->cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger(), 101);

    w->UpClick();
    // Step 101 is already first, so moving it up changes neither its position nor the cursor.
    EXPECT_EQ(w->cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger(), 101);
    EXPECT_EQ(stepValue("IMUN_POSITION", 101).toInt(), 1);
    w->DownClick();
    EXPECT_EQ(w->cdsSteps.FieldByName(QStringLiteral("IDS")).AsInteger(), 101);
    // Moving down puts the step in row 2, and the cursor goes with it instead of staying on row 1.
    // Repeated clicks thus keep moving the same step.
    EXPECT_EQ(w->cdsSteps.RecNo(), 2);
    EXPECT_EQ(stepValue("IMUN_POSITION", 101).toInt(), 2);

    w->DeleteClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Невозможно изменить или удалить запись.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_SHEM WHERE IDS = 101")), 1);
    // The refused step must still be in the list as well as in the table, so the window does not
    // show a deletion that did not happen.
    EXPECT_TRUE(w->cdsSteps.Locate(QStringLiteral("IDS"), 101));
    EXPECT_EQ(w->cdsSteps.RecordCount(), 2);
}

TEST_F(SchemeEditor, StepsWithACompletionMarkArePaintedAndMarkedByKind)
{
    step(101, 10, 1);
    step(102, 10, 2);
    // Step 102 gets all three properties at once, so the single number in MARK has to stand for
    // the combination.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE IMUN_SHEM SET IS_END = 1, LOOP = 1, END_CMP = 101 WHERE IDS = 102"));
    auto w = editorOn(10);
    // An invalid colour means that the row has no colour of its own. StepColour is given a row
    // number, while MARK is read at the cursor, hence the Locate below.
    EXPECT_FALSE(TfrmShem::StepColour(w->cdsSteps, 0).isValid());
    EXPECT_EQ(TfrmShem::StepColour(w->cdsSteps, 1), QColor(255, 195, 195));
    ASSERT_TRUE(w->cdsSteps.Locate(QStringLiteral("IDS"), 102));
    EXPECT_EQ(w->cdsSteps.FieldByName(QStringLiteral("MARK")).AsInteger(), 3);
}

TEST_F(SchemeEditor, RiskGroupCrossingsAreRefusedByTheDatabaseAsItSays)
{
    // With a single risk group in the table, the second AddClick has no other group to take and
    // runs into the rule against giving a group twice.
    row(QStringLiteral("GROUPS_RISK")).set("ID", 1).set("KOD", 7).set("NAME", "Недоношенные").insert();
    step(101, 10, 1);
    step(201, 20, 1);
    auto w = editorOn(10);
    {
        TfrmCrossingOptions dialog(w.get());
        // Opening this dialog leaves no transaction held.
        EXPECT_FALSE(db().inTransaction());
        dialog.AddClick();
        EXPECT_TRUE(messages.texts().isEmpty());
        dialog.AddClick();
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Warning);
        EXPECT_TRUE(messages.records()[0].text.contains(QStringLiteral("Переход по данной группе риска уже задан")));
        // The target is the step itself: refused, and confirm still closes.
        ASSERT_EQ(dialog.cdsCrossings.RecordCount(), 1);
        dialog.cdsCrossings.Edit();
        dialog.cdsCrossings.FieldByName(QStringLiteral("ID_IMUN_SHEM_CROSS")).SetValue(101);
        dialog.cdsCrossings.Post();
        // The age transition goes through the editor's step list.
        dialog.cbCrossAge->setCurrentIndex(dialog.cbCrossAge->findData(201));
        messages.clear();
        dialog.ConfirmClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(messages.texts().isEmpty());
    }
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_GROUP_CROSSING WHERE ID_IMUN_SHEM = 101")), 1);
    // The row for the risk group is kept, but the target pointing at the step itself was not
    // stored.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING")).isNull());
    EXPECT_EQ(stepValue("CROSSING_AGE", 101).toInt(), 201);
}

TEST_F(SchemeEditor, DialogsKeepWhatIsConfirmedAndUndoWhatIsCancelled)
{
    step(101, 10, 1);
    // The preparation and the diagnosis are there for the dialogs below to add.
    row(QStringLiteral("IMUN_PREP")).set("IDPR", 1).set("NAME_PREP", "БЦЖ").insert();
    row(QStringLiteral("IMUN_DIAGNOS")).set("IDD", 3).set("NAME_DIAGNOS", "Туберкулез").insert();
    auto w = editorOn(10);
    // Each dialog adds its rows inside its own transaction.
    const struct
    {
        const char *table;
        std::function<std::unique_ptr<ShemDialog>()> openAndAdd;
        int rows;
    } dialogs[] = {
        {"IMUN_SHEM_PERIOD",
         [&] {
             auto d = std::make_unique<TfrmPeriodEdit>(w.get());
             d->SetStep(101);
             d->AddClick();
             d->AddClick();
             // Levels are numbered as they are added, so the second period gets level 2.
             EXPECT_EQ(d->cdsPeriods.FieldByName(QStringLiteral("LEVELS")).AsInteger(), 2);
             return std::unique_ptr<ShemDialog>(std::move(d));
         },
         2},
        {"IMUN_SHEM_PREP",
         [&] {
             auto d = std::make_unique<TfrmShemPrep>(w.get());
             d->SetComplex(10);
             d->AddClick();
             d->AddClick();  // the same preparation may come twice
             return std::unique_ptr<ShemDialog>(std::move(d));
         },
         2},
        {"IMUN_STOP_CONDITION",
         [&] {
             auto d = std::make_unique<TfrmStopCondition>(w.get());
             d->SetComplex(10);
             d->AddClick();
             EXPECT_EQ(d->cdsStops.RecordCount(), 1);
             return std::unique_ptr<ShemDialog>(std::move(d));
         },
         1},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.table);
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(d.table));
        // The dialog is a temporary, destroyed at the end of this statement, so the count below
        // runs when it is gone. Cancelling comes first: the table is still empty for the
        // confirming pass, and its count is exact.
        d.openAndAdd()->CancelClick();
        EXPECT_EQ(count(rows), 0);
        d.openAndAdd()->ConfirmClick();
        EXPECT_EQ(count(rows), d.rows);
        // Checked after confirming, because a transaction left open would carry over into the next
        // dialog.
        EXPECT_FALSE(db().inTransaction());
    }
}

} // namespace

// Another desk changes the step or deletes it while this desk's panel is
// open: the save is refused with the step's text, the panel keeps what was
// typed, and the stored step is the other desk's.
TEST_F(SchemeEditor, AStepChangedOrDeletedAtAnotherDeskIsNotOverwritten)
{
    // The text is held by reference so that its address can later tell the changed case from the
    // deleted one. This needs StepChangedText to return the same object at each call.
    struct Case
    {
        const char *otherDesk;
        const QString &text;
    };
    // The first two cases change the maximum age or the cycle, neither of which this desk edits. A
    // save that compared just the minimum age would miss them.
    const Case cases[] = {
        {"UPDATE IMUN_SHEM SET MAX_TO_A = 60 WHERE IDS = 101", ImunShemRoutines::StepChangedText()},
        {"UPDATE IMUN_SHEM SET LOOP = 1, LOOP_LENGTH = 12 WHERE IDS = 101", ImunShemRoutines::StepChangedText()},
        {"DELETE FROM IMUN_SHEM WHERE IDS = 101", ImunShemRoutines::StepGoneText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        // The previous round left its step changed or deleted, so each round starts again with a
        // fresh step 101 aged 5 to 50.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM IMUN_SHEM"));
        step(101, 10, 1);
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE IMUN_SHEM SET MIN_TO_A = 5, MAX_TO_A = 50 WHERE IDS = 101"));
        auto w = editorOn(10);
        w->EditClick();
        ASSERT_TRUE(w->PanelOpen());
        w->edMinAge->setText(QStringLiteral("7"));
        // The change must come after EditClick has filled the panel; made earlier, it would be
        // read as the current state and the save would have nothing to refuse.
        platform::db::testing::byHand(main(), QString::fromLatin1(c.otherDesk));
        messages.clear();
        w->SaveClick();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(c.text)) << messages.texts()[0].toStdString();
        // Here the panel stays open with the typed 7, unlike after a refusal for a duplicate kind.
        EXPECT_TRUE(w->PanelOpen());
        EXPECT_EQ(w->edMinAge->text(), QStringLiteral("7"));
        // After the deletion there is no row to read, so the stored minimum is checked in the
        // other cases alone: it must still be 5, not 7.
        if (&c.text == &ImunShemRoutines::StepChangedText()) {
            EXPECT_EQ(stepValue("MIN_TO_A", 101).toInt(), 5);
        }
        w->CancelClick();
    }
}
