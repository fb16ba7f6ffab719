// The main window's patient list: quick search, list filter and refresh,
// over a connected data module.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "patients/StatusPanelBar.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

using platform::db::ClientDataSet;

// The helpers read the live patient dataset at its current row, so their answers change with each
// search, filter or refresh. They need the data module to be up already.
class PatientListWindowTest : public MainWindowTest
{
protected:
    ClientDataSet &patients() { return *dm->cdsPatient; }
    int currentIdp() { return patients().FieldByName(QStringLiteral("IDP")).AsInteger(); }
    QString currentFio() { return patients().FieldByName(QStringLiteral("FIO")).AsString(); }
    // Writes one field of the settings dataset through a full edit and post. It works on the data
    // module's dataset, so the module must be started first.
    void setInitialValue(const char *field, int value)
    {
        ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
        initial->Edit();
        initial->FieldByName(QString::fromLatin1(field)).SetAsInteger(value);
        initial->Post();
    }
    // The ids differ from the list order on purpose of the checks: by name the rows run 1, 4, 3,
    // 2, so an id can't be mistaken for a row number.
    void addNamedPatients()
    {
        addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Антон"));
        addPatient(2, QStringLiteral("Петров"), QStringLiteral("Пётр"));
        addPatient(3, QStringLiteral("ИВАНОВА"), QStringLiteral("Мария"));
        addPatient(4, QStringLiteral("Иванов"), QStringLiteral("Иван"));
    }
    void pressEnter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }
};

TEST_F(PatientListWindowTest, TypingMovesToTheFirstNameBeginningWithTheLettersInAnyCase)
{
    addNamedPatients();
    TfmMain &w = openWindow();
    // Kind 0 is the search by name, the one in force when the window opens; the code search
    // further down is kind 1.
    ASSERT_EQ(w.QuickSearchKind(), 0);
    platform::ui::testkit::typeText(w.edFindText, QStringLiteral("ива"));
    // The list runs by name, blind to case: Иванов before ИВАНОВА.
    EXPECT_EQ(currentIdp(), 4);
    // This comparison minds case, so it tells Иванов from ИВАНОВА, which the search itself treats
    // alike.
    EXPECT_TRUE(currentFio().startsWith(QStringLiteral("Иванов")));
    // The grid follows the list.
    EXPECT_EQ(w.dbgPatients->currentIndex().row() + 1, patients().RecNo());
}

TEST_F(PatientListWindowTest, WithFindentOneTheSearchWaitsForEnter)
{
    addNamedPatients();
    // The data module is started before the window so that the setting is already 1 when the
    // window opens.
    start();
    setInitialValue("FINDENT", 1);
    TfmMain &w = openWindow();
    // From the first row, patient 1, a search that ran too early would show at once: "пет" leads
    // to patient 2.
    patients().First();
    platform::ui::testkit::typeText(w.edFindText, QStringLiteral("пет"));
    EXPECT_EQ(currentIdp(), 1);
    pressEnter(w.edFindText);
    EXPECT_EQ(currentIdp(), 2);
    // A widget has the focus only in an active window. The second test also accepts the window's
    // own remembered focus widget, so the check holds when the window is not active.
    EXPECT_TRUE(w.dbgPatients->hasFocus() || w.focusWidget() == w.dbgPatients);
}

// The codes in list order are 120, 12 and 1250, so that the exact match comes after a row that
// merely begins with the same digits.
TEST_F(PatientListWindowTest, CodeSearchGoesToTheExactCodeElseTheFirstBeginningWithIt)
{
    const auto code = [](const char *kod) {
        return [kod](platform::db::testing::RowBuilder &r) { r.set(QStringLiteral("KOD_PATIENT"), QString::fromLatin1(kod)); };
    };
    addPatient(1, QStringLiteral("Абрамов"), {}, {}, code("120"));
    addPatient(2, QStringLiteral("Борисов"), {}, {}, code("12"));
    addPatient(3, QStringLiteral("Васильев"), {}, {}, code("1250"));
    TfmMain &w = openWindow();
    w.cbFind->setCurrentIndex(1);
    // The handler is called directly with the new index, so the switch does not depend on which
    // signal a change of index from code sends.
    w.cbFindChange(1);
    EXPECT_EQ(w.QuickSearchKind(), 1);
    EXPECT_EQ(w.dbgPatients->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Код"));
    // Typing does not search by code.
    patients().First();
    platform::ui::testkit::typeText(w.edFindText, QStringLiteral("12"));
    // The list stays on 120 although an exact 12 is there to be found, which shows that no search
    // has run yet.
    EXPECT_EQ(currentIdp(), 1);
    pressEnter(w.edFindText);
    // Row 1 holds 120 and comes first, yet the exact 12 in row 2 wins over it.
    EXPECT_EQ(currentIdp(), 2);

    w.edFindText->setText(QStringLiteral("125"));
    pressEnter(w.edFindText);
    // No patient has 125, so the first code beginning with it is taken: 1250 in row 3.
    EXPECT_EQ(currentIdp(), 3);
}

TEST_F(PatientListWindowTest, FilterCommandAppliesTheUserFilterAndTheClinic)
{
    // Patient 1 meets both conditions, patient 2 only the clinic and patient 3 only the flag. That
    // gives 1 row for both conditions, 2 for the clinic alone and 3 for none.
    const auto clinic = [](int kod, int ag) {
        return [kod, ag](platform::db::testing::RowBuilder &r) {
            r.set(QStringLiteral("MY_HOSPITAL_KOD"), kod).set(QStringLiteral("IS_AG"), ag);
        };
    };
    addPatient(1, QStringLiteral("Абрамов"), {}, {}, clinic(5, 1));
    addPatient(2, QStringLiteral("Борисов"), {}, {}, clinic(5, 0));
    addPatient(3, QStringLiteral("Васильев"), {}, {}, clinic(6, 1));
    TfmMain &w = openWindow();
    ASSERT_TRUE(w.acFilter) << "the filter command is made with the window's actions";
    // The show starts the list unfiltered.
    EXPECT_FALSE(patients().Filtered());
    EXPECT_EQ(patients().RecordCount(), 3);

    // The condition compares the code, but the id decides whether it applies: at the end the id
    // goes to 0 while the code stays 5, and the clinic condition is gone.
    CurrentLpuId = 3;
    CurrentLpuCode = 5;
    PatientFilterText = QStringLiteral("(IS_AG = 1)");
    // Triggering a checkable action flips its tick before the command runs, so the command sees
    // the tick already set and treats this as a request to filter.
    w.acFilter->trigger();
    EXPECT_EQ(patients().Filter(), QStringLiteral("(IS_AG = 1) AND (MY_HOSPITAL_KOD = 5)"));
    EXPECT_TRUE(w.acFilter->isChecked());
    EXPECT_EQ(patients().RecordCount(), 1);
    // The panel shows the number of rows that passed the filter, not the 3 patients stored.
    EXPECT_EQ(w.stbMainFM->panelText(1), QStringLiteral("1"));

    // Unticking drops the user filter; the clinic condition stays, and with
    // it the tick.
    w.acFilter->trigger();
    EXPECT_TRUE(w.acFilter->isChecked());
    EXPECT_EQ(patients().Filter(), QStringLiteral("MY_HOSPITAL_KOD = 5"));
    EXPECT_EQ(patients().RecordCount(), 2);

    // An empty user filter with the clinic: the clinic alone.
    PatientFilterText.clear();
    // The clinic has kept the tick on. It is taken off first, since triggering a ticked action
    // would ask for the filter to be dropped instead.
    w.acFilter->setChecked(false);
    w.acFilter->trigger();
    EXPECT_EQ(patients().Filter(), QStringLiteral("MY_HOSPITAL_KOD = 5"));
    EXPECT_TRUE(w.acFilter->isChecked());

    // Neither a user filter nor a clinic: the command ends unticked and the
    // list unfiltered.
    CurrentLpuId = 0;
    // Starting unticked, the trigger sets the tick, so an unticked end means that the command
    // itself took it off again.
    w.acFilter->setChecked(false);
    w.acFilter->trigger();
    EXPECT_FALSE(w.acFilter->isChecked());
    EXPECT_FALSE(patients().Filtered());
    EXPECT_EQ(patients().RecordCount(), 3);
    // The filter text lives outside the window and outlasts it, so it is emptied for whatever runs
    // next.
    PatientFilterText.clear();
}

// What is typed into the quick search only searches: after a double click
// in the list the card's patient is not edited by it (Ctrl+A there selects
// the search text, not a new patient).
TEST_F(PatientListWindowTest, TypingInTheSearchBoxAfterADoubleClickInTheListLeavesTheCardAlone)
{
    addNamedPatients();
    TfmMain &w = openWindow();
    w.BindCard();
    patients().Locate(QStringLiteral("IDP"), 4);
    QApplication::processEvents();
    // An invalid index has no rectangle to click in, so the first cell is used when the grid has
    // no current one.
    const QModelIndex cell = w.dbgPatients->currentIndex().isValid() ? w.dbgPatients->currentIndex()
                                                                     : w.dbgPatients->model()->index(0, 0);
    // The cells are drawn on the grid's viewport and visualRect is given in its coordinates, so
    // the click must go there and not to the grid itself.
    QTest::mouseDClick(w.dbgPatients->viewport(), Qt::LeftButton, {}, w.dbgPatients->visualRect(cell).center());
    QApplication::processEvents();
    // Both values are taken before the typing, because the search may move the list and with it
    // the card.
    const int idp = currentIdp();
    const QString surname = w.edDBLastName->text();

    QTest::mouseClick(w.edFindText, Qt::LeftButton);
    w.edFindText->setFocus();
    QTest::keyClick(w.edFindText, Qt::Key_A, Qt::ControlModifier);
    // No patient is called Петрова, only Петров, so this text turning up in a surname can only
    // have come from the keys typed here.
    platform::ui::testkit::typeText(w.edFindText, QStringLiteral("Петрова"));
    QApplication::processEvents();
    // Browse means that no edit was begun, so there is no half-made change that a later save could
    // write.
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(w.edFindText->text(), QStringLiteral("Петрова"));
    // The search moved the list; neither patient's surname changed.
    EXPECT_NE(currentIdp(), 0);
    // The stored rows are asked, since the card may by now show another patient. Both candidates
    // are checked: the one double-clicked and the one the typed letters resemble.
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT LAST_NAME FROM PATIENT WHERE IDP = ?"), {idp}).toString(), surname);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT LAST_NAME FROM PATIENT WHERE IDP = 2")).toString(),
              QStringLiteral("Петров"));
    EXPECT_FALSE(w.edDBLastName->text().contains(QStringLiteral("Петрова"))) << w.edDBLastName->text().toStdString();
}

// A filter nobody passes leaves no row to show: the card is emptied, not
// left with the last patient's data.
TEST_F(PatientListWindowTest, AFilterThatEmptiesTheListEmptiesTheCard)
{
    // The status label needs this row: the patient's code 2 must find the KOD of 2, not the ID of
    // 1, for the name to appear.
    platform::db::testing::RowBuilder(main(), QStringLiteral("SOCIAL"))
        .set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 2).set(QStringLiteral("NAME"), QStringLiteral("Пенсионер"))
        .insert();
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Антон"), {}, [](platform::db::testing::RowBuilder &r) {
        r.set(QStringLiteral("BIRTHDAY"), QDate(1950, 5, 17)).set(QStringLiteral("SOCIAL_STATUS_KOD"), 2)
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"));
    });
    TfmMain &w = openWindow();
    // The card must be filled before the filter, or the emptiness checked below would prove
    // nothing.
    ASSERT_EQ(w.dteBirthDay->date(), QDate(1950, 5, 17));
    ASSERT_EQ(w.laSocialStatus->text(), QStringLiteral("Пенсионер"));

    // The only patient has "Мужской" as gender, so this condition leaves no row at all.
    PatientFilterText = QStringLiteral("GENDER = 'Ж'");
    w.SetPatientFilter(true, false);
    ASSERT_TRUE(patients().Filtered());
    ASSERT_TRUE(patients().IsEmpty());
    // Three kinds of field are checked, as each is emptied in its own way: a nullable date, a
    // label filled from a reference table and a plain text field.
    EXPECT_TRUE(w.dteBirthDay->isNull());
    EXPECT_TRUE(w.laSocialStatus->text().isEmpty());
    EXPECT_TRUE(w.edDBLastName->text().isEmpty());

    // Back to the whole list: the patient's card again.
    w.SetPatientFilter(false, false);
    // The filter text is still set here, so the first argument alone decided that the whole list
    // came back.
    EXPECT_EQ(w.dteBirthDay->date(), QDate(1950, 5, 17));
    EXPECT_EQ(w.laSocialStatus->text(), QStringLiteral("Пенсионер"));
    PatientFilterText.clear();
}

TEST_F(PatientListWindowTest, SeededFiltersApplyAndARefusedOneLeavesTheListWhole)
{
    addPatient(1, QStringLiteral("Абрамов"), {}, {}, [](platform::db::testing::RowBuilder &r) {
        r.set(QStringLiteral("UPDATE_DATE"), QDate(2008, 1, 1)).set(QStringLiteral("PRIVILEGE_KOD"), 95);
    });
    addPatient(2, QStringLiteral("Борисов"), {}, {}, [](platform::db::testing::RowBuilder &r) {
        r.set(QStringLiteral("SNILS_BAD"), QStringLiteral("1")).set(QStringLiteral("PRIVILEGE_KOD"), 10);
    });
    TfmMain &w = openWindow();
    struct Case {
        const char *filter;
        int rows;
    };
    // Each filter lets through one of the two patients. In the last one 95 lies between 91 and 113
    // and 10 does not.
    const Case seeded[] = {{"(UPDATE_DATE>='01.07.2007')", 1},
                           {"(SNILS_BAD IS NOT NULL)", 1},
                           {"(PRIVILEGE_KOD>=91 and PRIVILEGE_KOD<=113)", 1}};
    for (const Case &c : seeded) {
        PatientFilterText = QString::fromLatin1(c.filter);
        w.SetPatientFilter(true, false);
        EXPECT_TRUE(patients().Filtered()) << c.filter;
        EXPECT_EQ(patients().RecordCount(), c.rows) << c.filter;
    }

    // The first text cannot be parsed, while the second parses but names a column the list does
    // not have. Both must end the same way.
    for (const char *refused : {"(LAST_NAME = = 'x')", "(NO_SUCH_COLUMN = 1)"}) {
        // The tick is set by hand so that the refusal has one to take off.
        if (w.acFilter)
            w.acFilter->setChecked(true);
        PatientFilterText = QString::fromLatin1(refused);
        // Cleared in each round, so that the count of one below belongs to this filter only.
        messages.clear();
        w.SetPatientFilter(true, false);
        // An assertion that stops the test, because the next line reads the last message and there
        // must be one.
        ASSERT_EQ(messages.records().size(), 1u) << refused;
        EXPECT_TRUE(messages.records().back().text.contains(QString::fromLatin1(refused)));
        // At the first refusal the last seeded filter is still on, so this shows that a refused
        // text takes the former filter off instead of leaving it in force.
        EXPECT_FALSE(patients().Filtered()) << refused;
        EXPECT_EQ(patients().RecordCount(), 2) << refused;
        if (w.acFilter) {
            EXPECT_FALSE(w.acFilter->isChecked());
        }
    }
    PatientFilterText.clear();
}

TEST_F(PatientListWindowTest, RefreshKeepsTheCurrentPatientOrFallsBackToTheFirst)
{
    addNamedPatients();
    TfmMain &w = openWindow();
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 2));
    // Added to the database after the list was read, so only a fresh read can raise the count from
    // 4 to 5.
    addPatient(5, QStringLiteral("Яковлев"));
    w.acRefreshPatientsExecute();
    EXPECT_EQ(patients().RecordCount(), 5);
    // Patient 2 is Петров, fourth of the five by name, so the place was found again by id and is
    // not the top row by chance.
    EXPECT_EQ(currentIdp(), 2);
    // The scroll handlers are back.
    EXPECT_TRUE(bool(patients().AfterScroll));
    EXPECT_TRUE(bool(patients().BeforeScroll));

    // Deleted by another workstation: the first row becomes current.
    platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM PATIENT WHERE IDP = 2"));
    w.acRefreshPatientsExecute();
    EXPECT_EQ(patients().RecordCount(), 4);
    // The fallback is checked both by position and by id: row 1 of the remaining four is Абрамов,
    // patient 1.
    EXPECT_EQ(patients().RecNo(), 1);
    EXPECT_EQ(currentIdp(), 1);
}

// A bulk change in another window (work places replaced, patients imported)
// reaches the list through the current-patient context.
TEST_F(PatientListWindowTest, ABulkChangeElsewhereReadsTheListAfresh)
{
    addNamedPatients();
    openWindow();
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 2));
    addPatient(5, QStringLiteral("Яковлев"));
    // Nothing is called on the window. The notice alone must bring both the new patient and the
    // return to the current one.
    currentPatient().NotifyPatientsChanged();
    EXPECT_EQ(patients().RecordCount(), 5);
    EXPECT_EQ(currentIdp(), 2);
}

TEST_F(PatientListWindowTest, CtrlShiftF9SweepsDuplicatedVisitsOnlyForWhoMayEditVisits)
{
    addPatient(1, QStringLiteral("Петрова"));
    // The two visits share patient, handle, date and doctor and differ only in their ids and the
    // pregnancy mark, and that still makes them duplicates for the sweep.
    const auto visit = [this](int idv, int preg) {
        core::testing::VisitRow(main(), idv, 1)
            .handle(1)
            .date(QDate(2024, 3, 1))
            .doctor(1)
            .set(QStringLiteral("VISIT_IS_PREG"), preg)
            .insert();
    };
    visit(20, 1);
    visit(21, 0);
    TfmMain &w = openWindow();
    const auto visits = [this] { return main().scalar(QStringLiteral("SELECT COUNT(*) FROM VISITS")).toInt(); };

    // The right is changed while the window is open, so it has to be read when the keys are
    // pressed and not once at opening.
    CurrentUser.VISITS_EDIT = false;
    QTest::keyClick(w.edFindText, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(visits(), 2);

    CurrentUser.VISITS_EDIT = true;
    QTest::keyClick(w.edFindText, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    // One visit of the pair is left. Which of the two it is remains open here.
    EXPECT_EQ(visits(), 1);
}

} // namespace
