// The vaccination plan window headless over fresh databases: the population
// select and its description, the manual entries and the patient search,
// an entry's details, the planning run, confirmation, deletion, renaming,
// printing and the patient's card beside the window.
#include "ImunFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "immunisation/ImunCodeFields.h"
#include "immunisation/ImunNewPlan.h"
#include "immunisation/ImunPatientSelect.h"
#include "immunisation/ImunPlan.h"
#include "immunisation/ImunPlanDetail.h"
#include "immunisation/ImunPlanRoutines.h"
#include "immunisation/ImunShemSelect.h"
#include "immunisation/RegisterImmunisation.h"
#include "immunisation/TfrmInputForm.h"
#include "immunisation/TfrmMain.h"
#include "platform/db/Transaction.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/GridPrinter.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/RowColours.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/TestKit.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using platform::ui::testkit::typeText;

// The description of a plan population with no criterion set: five lines, each ended by \r\n. It
// is compared with what BuildPatientFilter returns and with the text a planning run stores, so a
// change of wording must be made here as well. A birth date range has no line of its own until one
// is given.
const QString kNoCriteria = QStringLiteral("Место работы не учитывается.\r\nМесто учебы не учитывается.\r\n"
                                           "Участок не учитывается.\r\nГруппа риска не учитывается.\r\n"
                                           "ИД пациента не учитывается.\r\n");

// Gives each test the same small world: one complex with two steps, and three patients born on 1
// January 2023. Patients 1 and 3 have open register records and patient 2 a closed one. The
// helpers write rows directly, so a test can start from a ready plan without going through the
// window.
class PlanWindow : public ImunDbTest
{
protected:
    void SetUp() override
    {
        ImunDbTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked about here before any row is written.
        if (HasFatalFailure())
            return;
        // One complex with a step due in the second year of life.
        row(QStringLiteral("IMUN")).set("IDI", 50).set("NAME_IMUN", "Корь").set("ISPLAN", 1).insert();
        // The steps below take the same numbers as their kinds, so 501 is both the kind V1 and the
        // step that uses it.
        kind(501, QStringLiteral("V1"));
        kind(502, QStringLiteral("V2"));
        // Counted from the birthday 1 January 2023, 365 days is 1 January 2024 and 730 days is 31
        // December 2024, so this step falls due exactly within the year the tests plan.
        row(QStringLiteral("IMUN_SHEM")).set("IDS", 501).set("IDI", 50).set("ID_VID", 501).set("MIN_TO_A", 365)
            .set("MAX_TO_A", 730).insert();
        // 2190 days after the same birthday is in late 2028, so a run over 2024 must leave this
        // step out. Manual entries can still use it.
        row(QStringLiteral("IMUN_SHEM")).set("IDS", 502).set("IDI", 50).set("ID_VID", 502).set("MIN_TO_A", 2190)
            .set("MAX_TO_A", 2555).insert();
        person(1, "Иванов", "Иван", true);
        person(2, "Иванова", "Мария", false);
        person(3, "Петров", "Пётр", true);
        // Patient 2 left the register before the plan's year.
        row(QStringLiteral("IMUN_PATIENT_ACC")).set("IDP", 2).set("START_ACC", QDate(2023, 1, 1))
            .set("END_ACC", QDate(2023, 6, 1)).insert();
    }
    // Every patient gets the same birthday, which keeps the due dates equal. A registered patient
    // gets a register record without an end date; with false no record is written, and SetUp then
    // adds the closed one for patient 2.
    void person(int idp, const char *last, const char *first, bool registered)
    {
        row(QStringLiteral("PATIENT")).set("IDP", idp).set("LAST_NAME", QString::fromUtf8(last))
            .set("FIRST_NAME", QString::fromUtf8(first)).set("BIRTHDAY", QDate(2023, 1, 1)).insert();
        if (registered)
            row(QStringLiteral("IMUN_PATIENT_ACC")).set("IDP", idp).set("START_ACC", QDate(2023, 1, 1)).insert();
    }
    // Adds a plan for the whole of 2024 and reads its key back as the highest IDPL. That holds
    // while plan keys grow and nothing else adds a plan in between.
    int newPlan()
    {
        plan_list::Add(db(), QDate(2024, 1, 1), QDate(2024, 12, 31));
        return scalar(QStringLiteral("SELECT MAX(IDPL) FROM IMUN_PLAN")).toInt();
    }
    // Writes an entry straight into the table, past the dialogs and the planning run, and returns
    // its key. The dates are fixed at 1 February to 1 March 2024; tests that change an entry at
    // another desk rely on their differing from the new ones.
    int entry(int plan, int idp, int step, const QVariant &crossings = {})
    {
        return row(QStringLiteral("IMUN_PLAN_PATIENT")).set("IDPL", plan).set("IDP", idp).set("IDSHEM", step)
            .set("DATE_START", QDate(2024, 2, 1)).set("DATE_END", QDate(2024, 3, 1)).set("CROSSING_AGE", crossings)
            .insertReturning("IDPLP").toInt();
    }
    // The planning panel over the year 2024, no criterion.
    static void yearPanel(TfrmPlan &w)
    {
        w.ShowPlanningPanel(true);
        w.dtStart->setDate(QDate(2024, 1, 1));
        w.dtEnd->setDate(QDate(2024, 12, 31));
    }
    // Select adds to the present selection instead of replacing it, and Rows widens the index in
    // column 0 to the whole row. Rows selected earlier therefore stay selected.
    static void selectRows(QAbstractItemView *view, std::initializer_list<int> rows)
    {
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static bool focused(QWidget *w) { return QApplication::focusWidget() == w; }
};

// ---- the population select ----------------------------------------------------------

TEST_F(PlanWindow, WithoutCriteriaEveryRegisteredPatientIsSelected)
{
    // The filter returns SQL with named parameters, their values and a description for people. It
    // sets none of the values itself when there are no criteria, and the caller still has to bind
    // the date on which a patient must be registered.
    const PatientSelect none = BuildPatientFilter({});
    EXPECT_EQ(none.description, kNoCriteria);
    EXPECT_TRUE(none.params.isEmpty());
    platform::db::Params params = none.params;
    params.set(QStringLiteral("date"), QDate(2024, 1, 1));
    QStringList selected;
    // The SQL must end where an ORDER BY can be appended, as is done here.
    for (const auto &r : db().query(none.sql + QStringLiteral(" order by idp"), params).rows)
        selected << r.value(0).toString();
    // Patient 2 drops out because the register record ended on 1 June 2023, before the bound date
    // of 1 January 2024.
    EXPECT_EQ(selected.join(QLatin1Char(',')), QStringLiteral("1,3"));

    // A faculty or group without a place of study adds nothing.
    PlanPopulation faculty;
    faculty.faculty = QStringLiteral("Физический");
    faculty.facultyCaption = QStringLiteral("Факультет");
    faculty.group = QStringLiteral("12");
    const PatientSelect unused = BuildPatientFilter(faculty);
    // Comparing the whole SQL text shows that no condition slipped in, not merely that the result
    // happens to be the same.
    EXPECT_EQ(unused.sql, none.sql);
    EXPECT_EQ(unused.description, kNoCriteria);

    // With the place of study both join, bound; the lines carry the names.
    faculty.vuz = QStringLiteral(" 5 ");
    faculty.vuzName = QStringLiteral("Университет");
    faculty.facultyName = QStringLiteral("Физический");
    faculty.groupCaption = QStringLiteral("12");
    faculty.birthFrom = QDate(2020, 1, 1);
    faculty.birthTo = QDate(2023, 12, 31);
    const PatientSelect study = BuildPatientFilter(faculty);
    // The values travel as parameters and the SQL holds just their names, so the text of a faculty
    // or group cannot alter the statement.
    EXPECT_TRUE(study.sql.contains(QStringLiteral(" and VUZ = :p_vuz and FAKULT = :p_fakult and GRP = :p_grp")));
    // The place of study was given as " 5 ", so this also checks that the spaces around a code are
    // trimmed before it is bound.
    EXPECT_EQ(study.params.value(QStringLiteral("p_vuz")).toString(), QStringLiteral("5"));
    EXPECT_EQ(study.params.value(QStringLiteral("p_fakult")).toString(), QStringLiteral("Физический"));
    // The description uses the names and captions, not the codes: code 5 appears as the name of
    // the university. Faculty and group lines follow the place of study, and the birth date line
    // stands before the patient ID line.
    EXPECT_EQ(study.description,
              QStringLiteral("Место работы не учитывается.\r\nМесто учебы: Университет.\r\nФакультет Физический\r\n"
                             "Подгруппа: 12\r\nУчасток не учитывается.\r\nГруппа риска не учитывается.\r\n"
                             "Дата рождения пациентов с 01.01.2020 по 31.12.2023\r\nИД пациента не учитывается.\r\n"));
}

TEST_F(PlanWindow, UpperTextTurnsLatinAndRussianLettersOnly)
{
    // The letter ё stays as it is because it lies outside the unbroken а to я range of Unicode,
    // while its neighbours turn. QString::toUpper would change it too and could not replace this
    // function without changing results. Hyphens and spaces pass through.
    const struct
    {
        const char *in, *out;
    } cases[] = {{"иван", "ИВАН"}, {"Abc-z", "ABC-Z"}, {"ёлка", "ёЛКА"}, {" я ", " Я "}};
    for (const auto &c : cases)
        EXPECT_EQ(UpperText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// ---- manual entries and the patient search --------------------------------------------

TEST_F(PlanWindow, TwoStepsAndThreePatientsAddSixEntries)
{
    const int plan = newPlan();
    TfrmShemaSelect dialog(nullptr);
    ASSERT_EQ(dialog.cdsShem.RecordCount(), 2);
    selectRows(dialog.grdShem, {0, 1});
    // Two selected steps times three patients make six entries. Patient 2 is accepted although the
    // register record has ended, so manual entry is wider than the planning run, which skips that
    // patient.
    dialog.AddPatients({{1, QStringLiteral("Иванов")}, {2, QStringLiteral("Иванова")}, {3, QStringLiteral("Петров")}});
    EXPECT_TRUE(dialog.acDelPat->isEnabled());
    // One date is set here, and the query below expects it as both the start and the end of each
    // entry.
    dialog.dtpStart->setDate(QDate(2024, 5, 6));
    dialog.AddEntries(plan);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT WHERE IDPL = ? AND DATE_START = ? AND "
                                   "DATE_END = ? AND TWIG IS NULL AND CROSSING_AGE IS NULL"),
                    {plan, QDate(2024, 5, 6), QDate(2024, 5, 6)}),
              6);
    // Six rows could still hide a repeated pair, so the step and patient are joined into one
    // value, such as 501-1, and counted as distinct.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT IDSHEM || '-' || IDP) FROM IMUN_PLAN_PATIENT")), 6);

    // Closed by its window button, the dialog adds nothing.
    TfrmPlan w(nullptr);
    // The handler must be set before AddExecute, because that call stays in the dialog's own event
    // loop until the handler closes it. The dialog is filled in first, so the rejection has
    // something to discard.
    whenModal<TfrmShemaSelect>([this](TfrmShemaSelect *d) {
        selectRows(d->grdShem, {0});
        d->AddPatients({{1, QStringLiteral("Иванов")}});
        d->reject();
    });
    w.AddExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 6);
    // The counter shows the entries of the plan the window stands on, here still the six from the
    // first half.
    EXPECT_EQ(w.txtCount->text(), QStringLiteral("6"));
}

// The manual entries go in together: one the database refuses (its
// patient is gone) leaves none of them, and the window says so once.
TEST_F(PlanWindow, ARefusedManualEntryLeavesNoneAndIsSaid)
{
    const int plan = newPlan();
    TfrmPlan w(nullptr);
    // Manual entries go to the plan the window stands on, so the test first makes sure it is the
    // one just created.
    ASSERT_EQ(w.CurrentPlan(), plan);
    whenModal<TfrmShemaSelect>([this](TfrmShemaSelect *d) {
        selectRows(d->grdShem, {0, 1});
        // Two steps and two patients ask for four entries. Those for patient 1 would be accepted
        // on their own, so an empty table afterwards shows that they were undone together with the
        // refused ones.
        d->AddPatients({{1, QStringLiteral("Иванов")}, {999, QStringLiteral("Удалённый")}});
        d->accept();
    });
    w.AddExecute();
    const QStringList texts = messages.texts();
    // One message is expected even though patient 999 is asked for with two steps.
    ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("Ошибка при добавлении прививок в план"))) << texts.at(0).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 0);
    EXPECT_EQ(w.txtCount->text(), QStringLiteral("0"));
}

TEST_F(PlanWindow, PatientSearchNeedsAConditionAndMatchesThePrefix)
{
    TfrmPatSelect search(nullptr);
    search.FindClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Необходимо установить условие поиска.")});
    // With no condition the query is not opened at all, so an empty form cannot list the whole
    // patient table.
    EXPECT_FALSE(search.cdsResult.Active());

    search.txtFam->setText(QStringLiteral("иван"));
    search.FindClick();
    ASSERT_TRUE(search.cdsResult.Active());
    // The lower case text finds both Иванов and Иванова: the match ignores case and takes the
    // beginning of the surname.
    EXPECT_EQ(search.cdsResult.RecordCount(), 2);
    // A quote in a name is only a letter that matches nothing.
    search.txtName->setText(QStringLiteral("' or ''='"));
    search.FindClick();
    EXPECT_EQ(search.cdsResult.RecordCount(), 0);
    search.txtName->clear();
    // Searching again without the name brings the two rows back for the selection checks below.
    search.FindClick();

    // Nothing selected: nothing chosen.
    search.grdResult->clearSelection();
    search.SelectClick();
    EXPECT_TRUE(search.Result.isEmpty());
    TfrmShemaSelect dialog(nullptr);
    // An empty choice is handed on to the entry dialog to check that it adds no patient and that
    // the removal action stays disabled.
    dialog.AddPatients(search.Result);
    EXPECT_EQ(dialog.lvwPat->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog.acDelPat->isEnabled());

    search.SelectAllClick();
    ASSERT_EQ(search.Result.size(), 2);
    // Each result is a pair: the patient's key and the caption with name and birth date that the
    // entry dialog lists.
    EXPECT_EQ(search.Result[0].second, QStringLiteral("Иванов Иван  (01.01.2023)"));

    // A district that is not a number is the database's conversion error.
    search.txtFam->clear();
    search.codes->edDBDistrict->setText(QStringLiteral("1 or 1=1"));
    messages.clear();
    search.FindClick();
    // The search before this one left two rows open. A failed search must close them, or old
    // patients would stand under the new condition.
    EXPECT_FALSE(search.cdsResult.Active());
    ASSERT_EQ(messages.records().size(), 1u);
}

TEST_F(PlanWindow, AWorkPlaceMissingFromTheBookIsRefusedOnLeaving)
{
    TfrmPatSelect search(nullptr);
    search.show();
    search.activateWindow();
    // Qt reports a focus widget only for an active window, so without this wait the focus checks
    // below would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search));
    search.codes->edDBWork->setFocus(Qt::OtherFocusReason);
    typeText(search.codes->edDBWork, QStringLiteral("999"));
    QTest::keyClick(search.codes->edDBWork, Qt::Key_Return);
    // Gives the event loop a moment to deliver what leaving the box has queued before the messages
    // are counted.
    QTest::qWait(20);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().back().text, QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
    // The focus is back in the box, so the unknown code has to be corrected or cleared before the
    // user can go on.
    EXPECT_TRUE(focused(search.codes->edDBWork));
    // The box is emptied before closing so that no unknown code is left to be refused a second
    // time.
    search.codes->edDBWork->clear();
    search.close();
}

// ---- entry details ---------------------------------------------------------------------

TEST_F(PlanWindow, DetailsListTheCrossingsInOrder)
{
    const int plan = newPlan();
    const int plain = entry(plan, 1, 501);
    // Each item is a kind of crossing and a step, split by a colon. 4:501 gives the forced
    // transition from V1 and 2:502 the overdue line for V2. Kind 9 and step 999 are unknown, and
    // those two items produce no line.
    const int crossed = entry(plan, 1, 502, QByteArray("4:501,2:502,9:501,2:999"));
    const QStringList none = PlanDetailLines(db(), plain);
    // Eight lines describe the entry (0 to 7), followed by the crossings heading, an empty line
    // and the word for none, which makes eleven.
    ASSERT_EQ(none.size(), 11);
    EXPECT_EQ(none[0], QStringLiteral("ПАЦИЕНТ: Иванов Иван "));
    EXPECT_EQ(none[2], QStringLiteral("ГРУППА РИСКА: Отсутствует"));
    EXPECT_EQ(none[5], QStringLiteral("Корь  V1"));
    EXPECT_EQ(none[6], QStringLiteral("ЗАПЛАНИРОВАННАЯ ДАТА: с 01.02.2024   по 01.03.2024"));
    EXPECT_EQ(none.mid(8), (QStringList{QStringLiteral("ПЕРЕХОДЫ:"), QString(), QStringLiteral("отсутствуют")}));

    const QStringList lines = PlanDetailLines(db(), crossed);
    // The crossing lines begin at index 10, where the entry without crossings has its word for
    // none. They keep the order of the stored string: 501 first, then 502.
    EXPECT_EQ(lines.mid(10), (QStringList{QStringLiteral("Принудительный переход от: Корь  V1"),
                                          QStringLiteral("Прививка просрочена по возрасту: Корь  V2")}));

    TfrmPlan w(nullptr);
    // The command shows the entry under the list's cursor, so the cursor has to be placed before
    // it runs.
    ASSERT_TRUE(w.Icds.Locate(QStringLiteral("IDPLP"), crossed));
    QString shown;
    whenModal<TfrmPlanDetail>([&shown](TfrmPlanDetail *d) {
        shown = d->reDetail->toPlainText();
        d->reject();
    });
    w.ShowHistExecute();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Прививка просрочена по возрасту: Корь  V2")));
}

// ---- the planning run ------------------------------------------------------------------

TEST_F(PlanWindow, ARunPlansTheRegisteredPatientsOnce)
{
    TfrmPlan w(nullptr);
    yearPanel(w);
    EXPECT_FALSE(w.AddPlan->isEnabled());  // actions wait while the panel is shown
    EXPECT_FALSE(w.dbgAllPlan->isEnabled());
    bool clickedWhileRunning = false;
    // The timer can fire during the run just if the run lets events through. It then tries to
    // start another run, once by the button and once by a direct call. If the run did not process
    // events, the timer would fire after it, Running() would be false and the check below would
    // fail.
    QTimer::singleShot(0, &w, [&] {
        clickedWhileRunning = w.Running();
        w.cmdStartPlan->click();
        w.cmdStartPlanClick();
    });
    w.cmdStartPlanClick();
    QApplication::processEvents();
    EXPECT_TRUE(clickedWhileRunning);
    // One plan in the table means that both attempts made during the run were ignored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT IDP FROM IMUN_PLAN_PATIENT ORDER BY IDP")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    // The description is stored as bytes in code page 1251, so it has to be decoded before it can
    // be compared with Unicode text.
    EXPECT_EQ(platform::text::fromCp1251(scalar(QStringLiteral("SELECT CONTENTS FROM IMUN_PLAN")).toByteArray()),
              kNoCriteria);
    EXPECT_EQ(w.lblInfo->text(), QStringLiteral("Сохранение данных."));
    // Patients 1 and 3 each get step 501. Step 502 is due years later and adds nothing.
    EXPECT_EQ(w.Icds.RecordCount(), 2);
    w.Icds.First();
    EXPECT_EQ(w.Icds.FieldByName(QStringLiteral("FIO")).AsString(), QStringLiteral("Иванов И.."));
    // Hiding the panel with this button gives back the actions that were disabled while it was
    // shown.
    w.cmbCancel->click();
    EXPECT_TRUE(w.AddPlan->isEnabled());
}

TEST_F(PlanWindow, ABadCodeOrNoPeriodWritesNothing)
{
    TfrmPlan w(nullptr);
    yearPanel(w);
    w.codes->edDBWork->setText(QStringLiteral("1 or 1=1"));
    w.cmdStartPlanClick();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
    // The start button must be usable again after a refusal, so the code can be corrected and the
    // run repeated.
    EXPECT_TRUE(w.cmdStartPlan->isEnabled());

    messages.clear();
    // The bad code is still in its box. Since the period message is the one that appears, the
    // period is checked before the codes are used.
    w.dtEnd->setNull();
    w.cmdStartPlanClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Необходимо указать период планирования!")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
}

// ---- plan list commands -------------------------------------------------------------------

TEST_F(PlanWindow, AConfirmedPlanIsPinkAndKeepsItsEntries)
{
    const int plan = newPlan();
    entry(plan, 1, 501);
    entry(plan, 3, 501);
    TfrmPlan w(nullptr);
    ASSERT_EQ(w.CurrentPlan(), plan);
    // Reads the colour of the first row from the grid's delegate. The cast is unchecked, so it
    // relies on the grid using RowColours, and the look is used without asking whether the row has
    // one.
    const auto background = [](platform::ui::DataGrid *grid) {
        auto *colours = static_cast<platform::ui::kit::RowColours *>(grid->itemDelegate());
        return colours->LookOf(grid->model()->index(0, 0))->background;
    };
    // Green marks a plan not yet confirmed. After confirmation both lists, plans and entries, turn
    // pink.
    EXPECT_EQ(background(w.dbgAllPlan), QColor(216, 255, 195));
    EXPECT_TRUE(w.CommitPlan->isEnabled());
    EXPECT_TRUE(w.tbAdd->isEnabled());

    w.CommitPlanExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMF FROM IMUN_PLAN WHERE IDPL = ?"), {plan}).toInt(), 1);
    EXPECT_EQ(background(w.dbgAllPlan), QColor(255, 195, 195));
    EXPECT_EQ(background(w.dbgPlan), QColor(255, 195, 195));
    EXPECT_FALSE(w.CommitPlan->isEnabled());
    EXPECT_FALSE(w.tbAdd->isEnabled());
    EXPECT_FALSE(w.tbDel->isEnabled());
    EXPECT_TRUE(w.Del->isEnabled());  // the shortcut stays; the command refuses

    w.DelExecute();
    w.DelPlanExecute();
    // Each command gives its own refusal, in the order they were run, and the count below shows
    // that both entries remain.
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Невозможно удалить прививку."), QStringLiteral("Невозможно удалить план.")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 2);
    // Refused below the window too.
    EXPECT_FALSE(plan_list::DeleteEntry(db(), w.Icds.FieldByName(QStringLiteral("IDPLP")).AsInteger(),
                                        w.Icds.FieldByName(QStringLiteral("DATE_START")).Value(),
                                        w.Icds.FieldByName(QStringLiteral("DATE_END")).Value()));

    // A second confirmation writes the same undated records again.
    const QString undated = QStringLiteral("SELECT IDP || ':' || IDSHEM || ':' || DATE_PLAN_START FROM IMUN_TABL "
                                           "WHERE DATE_IMUN IS NULL ORDER BY IDP");
    const QStringList first = column(undated);
    EXPECT_EQ(first.size(), 2);
    // The window no longer offers the command for a confirmed plan, so the second confirmation is
    // made directly. Comparing the lists before and after shows that it neither doubles nor alters
    // the two records.
    EXPECT_NO_THROW(plan_list::Commit(db(), plan));
    EXPECT_EQ(column(undated), first);
}

// A confirmation the database refuses (another desk holds the plan) is
// said once and changes nothing.
TEST_F(PlanWindow, ARefusedConfirmationIsSaidAndChangesNothing)
{
    const int plan = newPlan();
    entry(plan, 1, 501);
    // The rows are written first and the window is built last, so this reconnect does not pull the
    // connection from under open lists.
    db().disconnect();
    db().connect(mainDb->params(1));
    TfrmPlan w(nullptr);
    ASSERT_EQ(w.CurrentPlan(), plan);
    {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        // The guard lives until the end of the block, so the renamed plan row is still held by the
        // other connection when the confirmation runs. It is declared after the connection and
        // therefore destroyed before it.
        platform::db::TransactionGuard renaming(other);
        platform::db::testing::byHand(other, QStringLiteral("UPDATE IMUN_PLAN SET PLAN_NAME = 'Новое имя' WHERE IDPL = ?"), {plan});
        w.CommitPlanExecute();
    }
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("Ошибка при подтверждении плана"))) << texts.at(0).toStdString();
    // Neither half of the confirmation may remain: not the mark on the plan, and not the records
    // it writes to IMUN_TABL. The action stays enabled so that the user can try again.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMF FROM IMUN_PLAN WHERE IDPL = ?"), {plan}).toInt(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL")), 0);
    EXPECT_TRUE(w.CommitPlan->isEnabled());
}

TEST_F(PlanWindow, NewPlanIsNamedByItsDatesRenamedAsTypedAndDeleted)
{
    TfrmPlan w(nullptr);
    whenModal<TfrmCreatPlan>([](TfrmCreatPlan *d) {
        d->dtStart->setDate(QDate(2024, 3, 1));
        d->dtEnd->setDate(QDate(2024, 3, 31));
        d->accept();
    });
    w.AddPlanExecute();
    // The new plan becomes the current one, which the renaming and the deletion below depend on.
    ASSERT_GT(w.CurrentPlan(), 0);
    // Days and months are written without leading zeros, so 1 March 2024 gives 1.3.2024.
    EXPECT_EQ(w.itCDS.FieldByName(QStringLiteral("PLAN_NAME")).AsString(), QStringLiteral("1.3.2024 - 31.3.2024"));

    whenModal<TfrmInputForm>([](TfrmInputForm *form) {
        // The quotes check that a typed name reaches the table unchanged and does not break the
        // statement.
        form->edtInput->setText(QStringLiteral("План 'весна'"));
        form->accept();
    });
    w.RenamePlan();
    EXPECT_EQ(scalar(QStringLiteral("SELECT PLAN_NAME FROM IMUN_PLAN")).toString(), QStringLiteral("План 'весна'"));
    EXPECT_EQ(w.itCDS.FieldByName(QStringLiteral("PLAN_NAME")).AsString(), QStringLiteral("План 'весна'"));

    w.DelPlanExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
    EXPECT_TRUE(messages.records().empty());
}

// An entry whose dates, or a plan whose name, another desk changed since
// the lists were read is not deleted; said as a refused delete is.
TEST_F(PlanWindow, AnEntryOrAPlanChangedAtAnotherDeskIsNotDeleted)
{
    const int plan = newPlan();
    entry(plan, 1, 501);
    TfrmPlan w(nullptr);
    ASSERT_EQ(w.CurrentPlan(), plan);
    ASSERT_FALSE(w.Icds.IsEmpty());
    // The connection is opened and dropped within each call, so it holds no lock when the window
    // tries its delete afterwards.
    const auto otherDesk = [this](const QString &sql) {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
    };
    otherDesk(QStringLiteral("UPDATE IMUN_PLAN_PATIENT SET DATE_END = '2024-12-31'"));
    // The list still shows 1 March as the end date while the table has 31 December. The delete is
    // given the dates as read, finds no such entry and is refused.
    w.DelExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 1);
    otherDesk(QStringLiteral("UPDATE IMUN_PLAN SET PLAN_NAME = 'План другого стола'"));
    w.DelPlanExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 1);
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Невозможно удалить прививку."), QStringLiteral("Невозможно удалить план.")}));
    // As the lists show them now, both go.
    messages.clear();
    // Nothing refreshes the window explicitly between the attempts, so the refused deletes must
    // themselves have read the lists again.
    w.DelExecute();
    w.DelPlanExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(PlanWindow, PrintingTwiceKeepsTheOneTitleLine)
{
    const int plan = newPlan();
    entry(plan, 1, 501);
    TfrmPlan w(nullptr);
    QTemporaryDir dir;
    // The second pass would show a title that grew or was added again to one left by the first
    // print.
    for (int i = 0; i < 2; ++i) {
        const auto printer = w.PlanPrinter();
        EXPECT_EQ(printer->settings.title, QStringLiteral("План 01.01.2024 - 31.12.2024"));
        EXPECT_EQ(printer->settings.orientation, QPageLayout::Landscape);
        EXPECT_TRUE(printer->PrintToPdf(dir.filePath(QStringLiteral("plan%1.pdf").arg(i))));
    }
}

TEST_F(PlanWindow, TheCardOpensBesideTheWindow)
{
    const int plan = newPlan();
    entry(plan, 3, 501);
    TfrmPlan w(nullptr);
    w.ShowPatExecute();
    // The card is looked up as a child of the plan window. The command returned while the card was
    // open, so no modal handler is needed here.
    const auto cards = w.findChildren<TfrmMain *>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->Patient(), 3);
    EXPECT_TRUE(cards[0]->isVisible());
    EXPECT_FALSE(cards[0]->isModal());
    EXPECT_TRUE(cards[0]->testAttribute(Qt::WA_DeleteOnClose));
    cards[0]->close();
    // Closing merely posts the deletion, and Qt does not deliver deferred deletes in an ordinary
    // pass over events, so they are sent explicitly before the children are counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.findChildren<TfrmMain *>().isEmpty());
}

TEST_F(PlanWindow, TheMainWindowsCommandOpensThePlans)
{
    Registry &r = registry();
    // The registry is emptied before and after, so commands left by another test do not answer
    // here and these do not reach later tests.
    r.Clear();
    RegisterImmunisation(r);
    bool shown = false;
    whenModal<TfrmPlan>([&shown](TfrmPlan *w) {
        shown = w->windowTitle() == QStringLiteral("Планирование");
        w->reject();
    });
    EXPECT_TRUE(r.Run(QStringLiteral("acPlan"), nullptr));
    EXPECT_TRUE(shown);
    r.Clear();
}

} // namespace

// Two desks rename one plan: this desk's box was filled from the list read
// before the other desk's rename. The save is refused, the list shows the
// stored name and the box is offered again with what was typed; a plan
// deleted meanwhile is told as such.
TEST_F(PlanWindow, ARenameOverAnotherDesksRenameIsRefusedKeepingWhatWasTyped)
{
    const int plan = newPlan();
    TfrmPlan w(nullptr);
    ASSERT_EQ(w.CurrentPlan(), plan);
    QString offeredAgain;
    // The order matters: the name is typed, the other desk's rename goes in, and then the box is
    // accepted. The inner handler is set after that, so it catches the second box, which
    // RenamePlan opens once the save has been refused.
    whenModal<TfrmInputForm>([this, plan, &offeredAgain](TfrmInputForm *form) {
        form->edtInput->setText(QStringLiteral("Мой план"));
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE IMUN_PLAN SET PLAN_NAME = 'Чужой план' WHERE IDPL = ?"), {plan});
        form->accept();
        whenModal<TfrmInputForm>([&offeredAgain](TfrmInputForm *again) {
            offeredAgain = again->edtInput->text();
            again->reject();
        });
    });
    w.RenamePlan();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(plan_list::PlanRenameChangedText())) << messages.texts()[0].toStdString();
    EXPECT_EQ(offeredAgain, QStringLiteral("Мой план"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PLAN_NAME FROM IMUN_PLAN")).toString(), QStringLiteral("Чужой план"));
    // The list is read again after the refusal, so the next attempt starts from the name the other
    // desk stored.
    EXPECT_EQ(w.itCDS.FieldByName(QStringLiteral("PLAN_NAME")).AsString(), QStringLiteral("Чужой план"));

    messages.clear();
    // No handler waits for a second box this time: with the plan gone, the rename has to end after
    // its message.
    whenModal<TfrmInputForm>([this, plan](TfrmInputForm *form) {
        form->edtInput->setText(QStringLiteral("Мой план"));
        platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM IMUN_PLAN WHERE IDPL = ?"), {plan});
        form->accept();
    });
    w.RenamePlan();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(plan_list::PlanRenameGoneText())) << messages.texts()[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
}
