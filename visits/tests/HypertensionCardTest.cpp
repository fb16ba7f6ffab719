// The hypertension card in the editor headless: the constant-parameters row
// made once, the degree and body-mass index, the height and privilege
// checks, the spa marks, a psychiatric clinic's end reasons, the card's
// Enter chain and Delete keys, the tree's guard, a new hypertension visit
// through the show, and an option group following its row.
#include "visits/CardWidgets.h"
#include "visits/tests/VisitEditorFixture.h"

#include "core/Registry.h"
#include "dispensary/api/DispensaryLink.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "references/api/ReferenceLinks.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace visits::testing;
using platform::db::DataSetState;

namespace {

// Three days back from the day of the run, so the visits lie in the past without a fixed date in
// the tests.
const QDate kDay = QDate::currentDate().addDays(-3);

// A test first adds its rows, then calls openCard(), then works on the widgets of w and compares
// them with the data sets in dm, the tables and the recorded messages. Rows added after openCard()
// would come too late for what the window reads while opening.
class HypertensionCardTest : public VisitEditorTest
{
protected:
    // The fixture owns the window. Tests that need a second opening reset it first, and TearDown()
    // closes whatever is left.
    std::unique_ptr<TVisitsFM> w;

    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        // The generators start well above the keys the tests write by hand (10, 11, 20, 21), so a
        // key drawn by the editor cannot meet one of them.
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        rows().setGenerator(QStringLiteral("GEN_DIS_ID"), 500);
    }
    void TearDown() override
    {
        // The window goes before the base fixture is taken down, because it works on the data that
        // fixture set up.
        closeEditor(w);
        // One test switches the clinic kind to a psychiatric one; emptying it here keeps that
        // choice from reaching the next test.
        CurrentLpuKind.clear();
        VisitEditorTest::TearDown();
    }

    // Visit 10 of a hypertension patient with its register row.
    void addAgVisit(const std::function<void(platform::db::testing::RowBuilder &)> &card = {})
    {
        // The pressures 160 over 100 matter: the first test expects the degree label worked out
        // from them.
        addVisit(10, 1, kDay, [](VisitRow &v) {
            v.set(QStringLiteral("VISIT_IS_AG"), 1).set(QStringLiteral("RESULT"), 21).set(QStringLiteral("PURPOSE"), 1);
            v.set(QStringLiteral("WHERE_SERV_KOD"), 1).set(QStringLiteral("PAYMENT"), 1);
            v.set(QStringLiteral("HIGH_BLOOD_PRESSURE"), 160).set(QStringLiteral("LOW_BLOOD_PRESSURE"), 100);
        });
        auto r = row(QStringLiteral("VISITS_AG"));
        r.set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1).set(QStringLiteral("DATE_VISIT"), kDay)
            .set(QStringLiteral("KOD_MKB"), QStringLiteral("I10"));
        // The caller's additions go into the register row before it is inserted, so a test can set
        // a weight or a choice without repeating the rest of the row.
        if (card)
            card(r);
        r.insert();
        // The main diagnosis carries the same code as the register row, I10, so the visit and its
        // register row agree.
        DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    }
    // By default opens the existing visit as a hypertension one. The patient is opened anew each
    // time, so a second call reads the tables again.
    void openCard(int existingMode = 1)
    {
        openPatient();
        w = showEditor(existingMode, 1);
        // QApplication::focusWidget() reports a widget only while its window is active. Without
        // the activation and the event run, the focus checks in the tests would have nothing to
        // look at.
        w->activateWindow();
        QApplication::processEvents();
    }
    ClientDataSet *constParams() { return dm->dataSet(QStringLiteral("cdsPatientConstParams")); }
    // Reads the current row of the data set, not the table, so a value that has not been posted or
    // applied yet is seen too.
    QVariant ag(const char *field) { return dm->cdsVisitsAG->FieldByName(QString::fromLatin1(field)).Value(); }
    double agNumber(const char *field) { return dm->cdsVisitsAG->FieldByName(QString::fromLatin1(field)).AsFloat(); }
    // Events are run after the key so that focus moves and other work queued by its handler are
    // done before the test looks at the result.
    void press(QWidget *target, int key)
    {
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        QApplication::processEvents();
    }
};

// Opens the same visit twice: the first opening writes the patient's row with its starting values,
// the second must find it and add none.
TEST_F(HypertensionCardTest, ConstantParametersRowIsMadeOnceAtTheFirstOpening)
{
    addAgVisit();
    openCard();
    EXPECT_EQ(w->VisitKind, 1);
    EXPECT_TRUE(w->tvVisitInfo->isVisible());
    EXPECT_EQ(w->pgcFullVisit->currentIndex(), 1);
    EXPECT_TRUE(messages.records().empty());
    // The row is in the table right after the opening, with nothing saved by the user. The values
    // read below have no condition on the patient, which works because this is the one row.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE IDP = 1")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT PARENTS_IM FROM PATIENT_CONST_PARAMS")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT PARENTS_MI FROM PATIENT_CONST_PARAMS")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT YEAR_APICRIZ FROM PATIENT_CONST_PARAMS")).toString(), QStringLiteral("-1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_INPUT FROM PATIENT_CONST_PARAMS")).toDate(), QDate::currentDate());
    // No change is left pending, so a later save of the visit does not send this row a second
    // time.
    EXPECT_EQ(constParams()->ChangeCount(), 0);
    // The degree of the stored pressures.
    EXPECT_EQ(w->stAGDegree->text(), QStringLiteral("Умеренная"));
    // The first window is destroyed before the next is made; the count stays at one because the
    // stored row is found again.
    w.reset();
    openCard();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 1);
}

// When the row cannot be written, the window still opens, but as an ordinary visit: kind 0 and no
// section tree.
TEST_F(HypertensionCardTest, RefusedConstantParametersLeaveAnOrdinaryEditor)
{
    addAgVisit();
    // The patient's key is 1, so a check for negative keys makes the insert fail in the database
    // itself and the real error path runs.
    rows().execute(QStringLiteral("ALTER TABLE PATIENT_CONST_PARAMS ADD CONSTRAINT CK_NO_ROWS CHECK (IDP < 0)"));
    openCard();
    ASSERT_EQ(messages.records().size(), 1u);
    // Just the beginning of the text is compared, because the database's own wording follows it.
    EXPECT_TRUE(messages.records()[0].text.startsWith(
        QStringLiteral("Ошибка БД при создании неизменяемых данных пациента.\rРабота в параметрами АГ-пациента невозможна\r\r"
                       "EDatabaseError\r")))
        << messages.records()[0].text.toStdString();
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    messages.clear();
    EXPECT_EQ(w->VisitKind, 0);
    EXPECT_FALSE(w->tvVisitInfo->isVisible());
    // The refused row is taken out of the data set as well; left there, it would be sent again
    // with the next apply.
    EXPECT_EQ(constParams()->ChangeCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 0);
}

// The handlers are called directly here, while the height check is reached through the section
// tree, whose change of node runs it.
TEST_F(HypertensionCardTest, BodyMassIndexAndHeightCheck)
{
    addAgVisit([](platform::db::testing::RowBuilder &r) { r.set(QStringLiteral("WEIGHT"), 70); });
    // With 70 kg and 175 cm the index is 70 / (1.75 * 1.75) = 22.857, stored rounded to two places
    // as 22.86. The narrow tolerance in the check would not accept the unrounded number.
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("HEIGHT"), 175).insert();
    openCard();
    w->edWeightExit();
    EXPECT_NEAR(agNumber("WEIGHT_INDEX"), 22.86, 1e-9);
    // Working out the index also puts the visit itself into editing, not just the register row.
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Edit);

    // Without a height a typed index stays.
    constParams()->Edit();
    // A height of 0 counts as no height, which leaves nothing to divide by, so the typed 30 must
    // survive the recalculation.
    constParams()->FieldByName(QStringLiteral("HEIGHT")).SetAsInteger(0);
    dm->cdsVisitsAG->FieldByName(QStringLiteral("WEIGHT_INDEX")).SetAsFloat(30);
    w->edWeightIndexEnter();
    EXPECT_NEAR(agNumber("WEIGHT_INDEX"), 30, 1e-9);

    // Leaving the constant-parameters node with a height above 230.
    for (const char *height : {"230", "", "231"}) {
        SCOPED_TRACE(height);
        // Each pass begins on the constant-parameters node, and the messages are cleared after the
        // move there, so what is compared below comes from leaving the node alone.
        w->tvVisitInfo->setCurrentItem(w->tvVisitInfo->topLevelItem(0));
        w->edHeight->setText(QString::fromLatin1(height));
        messages.clear();
        // 230 is the last height let through and an empty one passes too; 231 is refused, and the
        // tree goes back to node 0.
        w->tvVisitInfo->setCurrentItem(w->tvVisitInfo->topLevelItem(3));
        const bool refused = qstrcmp(height, "231") == 0;
        EXPECT_EQ(w->tvVisitInfo->currentItem(), w->tvVisitInfo->topLevelItem(refused ? 0 : 3));
        EXPECT_EQ(messages.texts(), refused ? QStringList{QStringLiteral("Подозрительно большой рост")} : QStringList{});
    }
    // The last height was the refused one, so the page must have stayed with the node and not run
    // ahead to the one asked for.
    EXPECT_EQ(w->pgcFullVisit->currentIndex(), 0);
}

TEST_F(HypertensionCardTest, PrivilegeCodeIsCheckedAndPicked)
{
    // Two privileges with different codes: 10 is typed by hand and 12 comes from the picker, so
    // the second name can only come from the pick.
    row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 10)
        .set(QStringLiteral("NAME"), QStringLiteral("Инвалид")).insert();
    row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 12)
        .set(QStringLiteral("NAME"), QStringLiteral("Ветеран")).insert();
    addAgVisit();
    openCard();
    dm->cdsVisitsAG->Edit();
    w->edKodLgotaAG->setText(QStringLiteral("77"));
    // The exit handler returns whether the code may be left. An unknown code gives false and a
    // message; a known one gives true and fills in the name label.
    EXPECT_FALSE(w->edKodLgotaAGExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код льготы не найден в справочнике")});
    messages.clear();
    w->edKodLgotaAG->setText(QStringLiteral("10"));
    EXPECT_TRUE(w->edKodLgotaAGExit());
    EXPECT_EQ(w->laLgotaName->text(), QStringLiteral("Инвалид"));

    ReferenceBookCall asked;
    // This function stands in for the reference book window: it keeps the call for checking and
    // answers with the row of code 12.
    registry().SetLink(links::ReferenceBookWindow, [&](QWidget *, const ReferenceBookCall &call) {
        asked = call;
        return std::optional<PickedRow>(PickedRow{1, QStringLiteral("12"), QStringLiteral("Ветеран")});
    });
    // The linked function refers to a local variable and the link would outlast the test, so the
    // guard removes it on whichever way the test ends, a failed ASSERT included.
    auto unlink = qScopeGuard([] { registry().SetLink(links::ReferenceBookWindow, nullptr); });
    // The focus is put into the privilege field first, so that finding it in the diagnosis code
    // afterwards proves a move.
    w->edKodLgotaAG->setFocus();
    w->edKodLgotaAGDblClick();
    EXPECT_EQ(asked.book, QStringLiteral("Категории льгот"));
    EXPECT_EQ(asked.editMode, 0);
    EXPECT_EQ(ag("KOD_LGOTA").toInt(), 12);
    EXPECT_EQ(w->laLgotaName->text(), QStringLiteral("Ветеран"));
    EXPECT_EQ(QApplication::focusWidget(), w->medKodMKB);
    // Cancelled: nothing written, the focus moves on all the same.
    registry().SetLink(links::ReferenceBookWindow,
                       [](QWidget *, const ReferenceBookCall &) { return std::optional<PickedRow>(); });
    w->edKodLgotaAG->setFocus();
    w->edKodLgotaAGDblClick();
    EXPECT_EQ(ag("KOD_LGOTA").toInt(), 12);
    EXPECT_EQ(QApplication::focusWidget(), w->medKodMKB);
}

// The two boxes are tied both ways: ticking the hypertension one ticks the general one, and
// clearing it clears both, in the widgets and in the register row.
TEST_F(HypertensionCardTest, SpaTreatmentMarksGoTogether)
{
    addAgVisit();
    openCard();
    dm->cdsVisitsAG->Edit();
    // click() also emits clicked, as a user's click does; setChecked() would leave out handlers
    // tied to that signal.
    w->cbTreatAGThisYear->click();
    EXPECT_TRUE(w->cbTreatThisYear->isChecked());
    EXPECT_EQ(ag("TREAT_THIS_YEAR").toInt(), 1);
    EXPECT_EQ(ag("TREAT_AG_THIS_YEAR").toInt(), 1);
    w->cbTreatAGThisYear->click();
    EXPECT_FALSE(w->cbTreatThisYear->isChecked());
    EXPECT_EQ(ag("TREAT_THIS_YEAR").toInt(), 0);
    EXPECT_EQ(ag("TREAT_AG_THIS_YEAR").toInt(), 0);
}

TEST_F(HypertensionCardTest, PsychiatricClinicEndReasonsStayInMemory)
{
    // The number of stored reasons is read, not written down, so the test holds whatever the book
    // fixture puts in.
    const int stored = count(QStringLiteral("SELECT COUNT(*) FROM DISP_END_REASONS"));
    addAgVisit();
    openCard();
    EXPECT_EQ(w->cbDBDispEndReason->count(), stored);
    // The clinic kind changes between two windows: the first shows just the stored reasons, the
    // second adds three of its own after them.
    w.reset();
    CurrentLpuKind = QStringLiteral("Псих.");
    openCard();
    QStringList items;
    for (int i = 0; i < w->cbDBDispEndReason->count(); ++i)
        items << w->cbDBDispEndReason->itemText(i);
    // Stops before size() - 3 can turn negative below. Four items also mean that a stored reason
    // stands before the three added ones.
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items.mid(items.size() - 3),
              (QStringList{QStringLiteral("Сниж. общ.опасности"), QStringLiteral("Пропал без вести"),
                           QStringLiteral("Новое угол. дело")}));
    EXPECT_EQ(items.size(), stored + 3);
    ClientDataSet *reasons = dm->dataSet(QStringLiteral("cdsDispEndReason"));
    // The added reasons do not count as changes, so the apply below has nothing to send; -1 sets
    // no limit on errors and would let it run through. The table must keep its old count.
    EXPECT_EQ(reasons->ChangeCount(), 0);
    reasons->ApplyUpdates(-1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISP_END_REASONS")), stored);
    // Showing the list does not touch the row.
    EXPECT_EQ(dm->cdsVisitsAG->State(), DataSetState::Browse);
}

// Follows the keyboard through three pages. Each part first brings up its own node, because a
// widget on a hidden page cannot hold the focus.
TEST_F(HypertensionCardTest, EnterChainAndDeleteKeys)
{
    // The stored number is the position of the option: 1 selects options()[1] and 2 selects
    // options()[2], which the checks below rely on.
    addAgVisit([](platform::db::testing::RowBuilder &r) {
        r.set(QStringLiteral("ALCOHOL_FREQ"), 1).set(QStringLiteral("PHYSICAL_ACTIVITY"), 2);
    });
    openCard();
    // Alcohol frequency 1 closes the amounts, so the Enter chain has to step over them.
    EXPECT_FALSE(w->gbAmount->isEnabled());
    // "Не употребляет": past the disabled amounts to the chosen activity.
    QAbstractButton *sober = w->rgAlcohol->options()[1];
    ASSERT_TRUE(sober->isChecked());
    w->tvVisitInfo->setCurrentItem(w->CardNode(4));
    sober->setFocus();
    press(sober, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->rgPhysicalActivity->options()[2]);

    // With the amounts open: from the alcohol to the beer; from the vodka
    // amount nowhere while no activity is chosen.
    dm->cdsVisitsAG->Edit();
    // Setting the field is enough to open the amounts, with no click on an option: the card
    // follows its data set.
    dm->cdsVisitsAG->FieldByName(QStringLiteral("ALCOHOL_FREQ")).SetAsInteger(3);
    // A null activity leaves no option chosen, so Enter in the last amount has no target and the
    // focus stays where it is.
    dm->cdsVisitsAG->FieldByName(QStringLiteral("PHYSICAL_ACTIVITY")).SetValue(QVariant());
    EXPECT_TRUE(w->gbAmount->isEnabled());
    QAbstractButton *often = w->rgAlcohol->options()[3];
    often->setFocus();
    press(often, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->DrinkBoxes.first());
    QLineEdit *vodka = w->DrinkAmounts.last();
    vodka->setFocus();
    press(vodka, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), vodka);
    // Back to "Не употребляет": the drinks are dropped.
    w->DrinkBoxes.first()->setChecked(true);
    // Frequency 1 closes the amounts again and writes 0 over the beer mark ticked just before, so
    // no drink stays behind in the row.
    dm->cdsVisitsAG->FieldByName(QStringLiteral("ALCOHOL_FREQ")).SetAsInteger(1);
    EXPECT_FALSE(w->gbAmount->isEnabled());
    EXPECT_EQ(ag("BEER_DRINK").toInt(), 0);

    // Delete in the education list empties its column.
    w->tvVisitInfo->setCurrentItem(w->CardNode(0));
    // Choosing in the list writes the text itself, not its position, to the constant-parameters
    // row.
    w->cbEducationType->setCurrentIndex(1);
    EXPECT_EQ(constParams()->FieldByName(QStringLiteral("EDUCATION_TYPE")).AsString(), QStringLiteral("Среднее"));
    w->cbEducationType->setFocus();
    press(w->cbEducationType, Qt::Key_Delete);
    EXPECT_TRUE(constParams()->FieldByName(QStringLiteral("EDUCATION_TYPE")).AsString().isEmpty());
    EXPECT_EQ(w->cbEducationType->currentIndex(), -1);
    // Enter moves on to the profession.
    press(w->cbEducationType, Qt::Key_Return);
    // Moving on may also open the list, and then the focus can be in the popup; either state
    // counts. The popup is closed afterwards so that it does not catch the next keys.
    EXPECT_TRUE(w->cbProfessionType->hasFocus() || w->cbProfessionType->view()->isVisible());
    w->cbProfessionType->hidePopup();

    // Delete in the end date also drops the reason and moves to the privilege.
    w->tvVisitInfo->setCurrentItem(w->CardNode(2));
    w->dteDispEnd->setValue(kDay);
    w->dteDispEnd->setFocus();
    press(w->dteDispEnd, Qt::Key_Delete);
    EXPECT_TRUE(w->dteDispEnd->isNull());
    EXPECT_EQ(QApplication::focusWidget(), w->edKodLgotaAG);
}

TEST_F(HypertensionCardTest, EnterInTheSectionTreeGoesIntoTheSectionsPanel)
{
    addAgVisit();
    openCard();
    // "Курение": into the smoking choices.
    w->tvVisitInfo->setCurrentItem(w->CardNode(6));
    w->tvVisitInfo->setFocus();
    press(w->tvVisitInfo, Qt::Key_Return);
    // Whichever option holds the focus will do, since the visit was added without a smoking
    // choice.
    EXPECT_TRUE(w->rgSmoking->options().contains(QApplication::focusWidget()));
}

// Two kinds of check: what may be typed, tested key by key with the field emptied on refusal, and
// a pressure that Enter will not leave empty.
TEST_F(HypertensionCardTest, NumberChecksAndTheRequiredPressure)
{
    addAgVisit();
    openCard();
    const struct
    {
        QLineEdit *edit;
        const char *typed;
        const char *refusal;
    } cases[] = {{w->edHeight, "17a", "Некорректные данные"}, {w->edHeight, "175", nullptr},
                 {w->edHolValue1, "1,", "Не число!"},        {w->edHolValue1, "1.5", nullptr},
                 {w->edWeight, "x", "Не число!"},            {w->edDBBPHigh, "12.", "Некорректные данные"}};
    // For the height and the cholesterol value a refused text comes before an accepted one, so the
    // accepted 175 and 1.5 are what remain for the data set checks after the loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        c.edit->clear();
        c.edit->setFocus();
        // The keys arrive one at a time, so the text is checked as it grows: in "17a" the 1 and
        // the 7 pass, the "a" brings one message and empties the field. The point is taken as
        // decimal sign in 1.5, the comma is not, and a pressure takes neither.
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(messages.texts(), c.refusal ? QStringList{QString::fromUtf8(c.refusal)} : QStringList{});
        EXPECT_EQ(c.edit->text(), c.refusal ? QString() : QString::fromLatin1(c.typed));
    }
    EXPECT_EQ(constParams()->FieldByName(QStringLiteral("HEIGHT")).AsInteger(), 175);
    EXPECT_NEAR(agNumber("HOL_VALUE1"), 1.5, 1e-9);

    // Enter in an empty pressure of a hypertension visit stays.
    messages.clear();
    w->edDBBPHigh->clear();
    w->edDBBPHigh->setFocus();
    press(w->edDBBPHigh, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заполнено обязательное поле \"ДАВЛЕНИЕ\"")});
    EXPECT_EQ(QApplication::focusWidget(), w->edDBBPHigh);
    messages.clear();
    w->edDBBPHigh->setText(QStringLiteral("150"));
    press(w->edDBBPHigh, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->edDBBPLow);
}

// Changing the node validates the page being left. On a refusal the current item goes back, so the
// test compares both the item and the messages.
TEST_F(HypertensionCardTest, TreeGuardValidatesTheVisitAndTheDispensaryPage)
{
    addAgVisit();
    openCard();
    dm->cdsVisit->Edit();
    // Equal pressures are the edge case: 120 over 120 is refused, because the lower one must be
    // strictly less.
    w->edDBBPHigh->setText(QStringLiteral("120"));
    w->edDBBPLow->setText(QStringLiteral("120"));
    w->tvVisitInfo->setCurrentItem(w->CardNode(2));
    EXPECT_EQ(w->tvVisitInfo->currentItem(), w->tvVisitInfo->topLevelItem(1));
    // value(0) gives an empty string when there is no message, so a missing refusal shows up as a
    // failed comparison and not as an access past the end.
    EXPECT_EQ(messages.texts().value(0), QStringLiteral("Нижнее давление должно быть меньше верхнего"));
    messages.clear();

    w->edDBBPLow->setText(QStringLiteral("80"));
    w->tvVisitInfo->setCurrentItem(w->CardNode(2));
    // The rest of the test leaves this node, so it stops here if the move was not allowed.
    ASSERT_EQ(w->tvVisitInfo->currentItem(), w->tvVisitInfo->topLevelItem(2));
    EXPECT_EQ(w->pgcFullVisit->currentIndex(), 2);
    // The dispensary page is checked on leaving it while the visit is edited.
    w->dteNextVisit->setNull();
    // Both dates are empty now, which is what gets refused. The next visit date alone is enough to
    // pass, as the last part shows with the end date still empty.
    w->dteDispEnd->setNull();
    w->tvVisitInfo->setCurrentItem(w->CardNode(3));
    EXPECT_EQ(w->tvVisitInfo->currentItem(), w->tvVisitInfo->topLevelItem(2));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не указана дата следующего осмотра")});
    messages.clear();
    w->dteNextVisit->setValue(QDate::currentDate().addDays(30));
    w->tvVisitInfo->setCurrentItem(w->CardNode(3));
    EXPECT_EQ(w->tvVisitInfo->currentItem(), w->tvVisitInfo->topLevelItem(3));
    EXPECT_TRUE(messages.records().empty()) << messages.texts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(HypertensionCardTest, NewHypertensionVisitThroughTheShow)
{
    openPatient();
    // The first argument 0 asks for a new visit, where openCard() passes 1 for an existing one.
    w = showEditor(0, 1);
    ASSERT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
    const auto field = [this](const char *f) { return dm->cdsVisit->FieldByName(QString::fromLatin1(f)).AsInteger(); };
    // The new visit starts with result 21, purpose 3 and place 1 already filled in, while its
    // register row and diagnoses are still empty.
    EXPECT_EQ(field("F_RESULT_KOD"), 21);
    EXPECT_EQ(field("F_PURPOSE"), 3);
    EXPECT_EQ(field("F_WHERE_SERV_KOD"), 1);
    EXPECT_TRUE(dm->cdsVisitsAG->IsEmpty());
    EXPECT_TRUE(dm->cdsDiseases->IsEmpty());
    // The patient's constant row is written on opening even though the visit itself is not saved
    // yet.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 1);
    // Ends the insert so that the window can be closed without an unfinished visit.
    w->acCancelExecute();
}

// The previous visit has asthma as its main diagnosis and I11 beside it. In the new hypertension
// visit I11 must be the main one, and the only one.
TEST_F(HypertensionCardTest, NewHypertensionVisitAfterAnotherMainDiagnosis)
{
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 10).set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Астма")).set(QStringLiteral("KOD_ALT"), QStringLiteral("J45")).insert();
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 11).set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Гипертензия с сердцем")).set(QStringLiteral("KOD_ALT"), QStringLiteral("I11")).insert();
    addVisit(10, 1, kDay, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("J45")).mainInVisit(1).insert();
    // I11 is not main here but has a dispensary type, and the register row below names the same
    // code.
    DiagnosisRow(rows(), 21, 10, 1, QStringLiteral("I11")).mainInVisit(0).set(QStringLiteral("DISP_TYPE"), 1).insert();
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("KOD_MKB"), QStringLiteral("I11")).insert();
    openPatient();
    w = showEditor(0, 1);
    ASSERT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
    // The key comes from the generator and ties the queries below to the new visit, leaving out
    // visit 10, whose main diagnosis is still J45.
    const int idv = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    // The diagnoses of the new visit are already in the table while the visit itself is still
    // being inserted.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = ? AND IS_MAIN_IN_VISIT = 1"), {idv}), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MKB_KOD FROM DISEASES WHERE VISIT_ID = ? AND IS_MAIN_IN_VISIT = 1"), {idv})
                  .toString().trimmed(),
              QStringLiteral("I11"));
    w->acCancelExecute();
}

TEST_F(HypertensionCardTest, DispensaryWindowLeavesTheRegisterDatesShownUnlessTheVisitIsEdited)
{
    const QDate next = kDay.addDays(30);
    addAgVisit([&](auto &r) { r.set(QStringLiteral("NEXT_VISIT_DATE"), next).set(QStringLiteral("BEGIN_DISP_DATE"), kDay); });
    openCard();
    // The page drifted from the register row while the window was open.
    const auto drift = [this] {
        // With its signals blocked the field changes on the page alone, and no handler carries the
        // empty date into the register row. Otherwise there would be nothing left to restore from.
        const QSignalBlocker quiet(w->dteNextVisit);
        w->dteNextVisit->setValue(QVariant());
    };
    int opened = 0;
    // Stands in for the dispensary window: it checks that the editor is passed as parent, counts
    // the call and makes the page differ from its row.
    registry().SetLink(links::DispensaryRecords, [&](QWidget *parent) {
        EXPECT_EQ(parent, w.get());
        ++opened;
        drift();
    });
    w->acDispensaryExecute();
    EXPECT_EQ(opened, 1);
    // After the window closes the page is filled from the register row again, so the emptied date
    // is back.
    EXPECT_EQ(w->dteNextVisit->value().toDate(), next);
    EXPECT_EQ(w->dteDispBegin->value().toDate(), kDay);
    // While the visit is edited the page stays as it is.
    dm->cdsVisit->Edit();
    w->acDispensaryExecute();
    EXPECT_TRUE(w->dteNextVisit->isNull());
    // Takes the visit out of editing before the end, and the link is removed because its function
    // refers to local variables.
    dm->cdsVisit->Cancel();
    registry().SetLink(links::DispensaryRecords, nullptr);
}

// A card option group shows its row's choice, and one whose window was
// closed shows the row as it is when the window is shown again.
TEST(CardOptionGroup, FollowsItsRowAndCatchesUpWhenItsWindowIsShownAgain)
{
    using platform::db::ColumnInfo;
    using platform::db::FieldType;
    // The data set is declared before the window and the groups, so it is destroyed after them and
    // they do not outlive the rows they show.
    platform::db::ClientDataSet ds;
    // One column and two rows, 1 and 3, held in memory; no database is needed.
    ds.LoadData({ColumnInfo{"RISK", {}, {}, FieldType::SmallInt, 0, 0, true}}, {{1}, {3}});
    QWidget window;
    // The window is the group's parent and deletes it, so there is no delete here.
    auto *group = new visits::OptionGroup("rgRisk", QStringLiteral("Риск"),
                                          {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                           QStringLiteral("3")},
                                          &ds, QStringLiteral("RISK"), &window);
    window.show();
    EXPECT_EQ(group->value(), 1);
    ds.Next();
    EXPECT_EQ(group->value(), 3);
    window.hide();
    // The row is changed from 1 to 2 while the group cannot be seen, so the choice it showed last
    // is out of date when the window returns.
    ds.Prior();
    ds.Edit();
    ds.FieldByName(QStringLiteral("RISK")).SetAsInteger(2);
    ds.Post();
    window.show();
    EXPECT_EQ(group->value(), 2);
    // After catching up, the group must still follow moves between rows.
    ds.Next();
    EXPECT_EQ(group->value(), 3);
    // A group that is a window of its own catches up the same way.
    visits::OptionGroup alone("rgAlone", QStringLiteral("Риск"), {QStringLiteral("0"), QStringLiteral("1")}, &ds,
                              QStringLiteral("RISK"), nullptr);
    // With no parent the group gets its own show and hide. The current row holds 3, for which it
    // has no option, and is then set to 1.
    alone.show();
    alone.hide();
    ds.Edit();
    ds.FieldByName(QStringLiteral("RISK")).SetAsInteger(1);
    ds.Post();
    alone.show();
    EXPECT_EQ(alone.value(), 1);
}

// The doctor leaves the card by "Выход" with the focus in the weight: the
// box is not left for another field, so its index is not worked out again
// into rows the exit has just dropped.
TEST_F(HypertensionCardTest, ExitWithTheFocusInTheWeightLeavesNothingInEditing)
{
    // Weight 70 and height 175 would give an index of 22.86 if the exit counted as leaving the
    // box, so an index left null proves that it was not worked out.
    addAgVisit([](platform::db::testing::RowBuilder &r) { r.set(QStringLiteral("WEIGHT"), 70); });
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("HEIGHT"), 175).insert();
    openCard();
    w->tvVisitInfo->setCurrentItem(w->CardNode(3));
    w->edWeight->setFocus();
    QApplication::processEvents();
    // The case has a meaning only with the focus really in the weight, so the test stops if it did
    // not get there.
    ASSERT_EQ(QApplication::focusWidget(), w->edWeight);
    platform::ui::testkit::triggerAction(w.get(), QStringLiteral("acExit"));
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);
    // A late calculation would put the register row back into editing or leave a change pending;
    // neither may be there once the window is hidden.
    EXPECT_EQ(dm->cdsVisitsAG->State(), DataSetState::Browse);
    EXPECT_EQ(dm->cdsVisitsAG->ChangeCount(), 0);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT WEIGHT_INDEX FROM VISITS_AG WHERE IDV = 10")).isNull());
    EXPECT_TRUE(messages.records().empty());
}

} // namespace
