// The visit editor's one action update, headless: the diagnosis commands,
// the save that waits for a result, the dispanserisation cards, the case
// number, the hypertension actions and the restricted clinics, the list
// pages' panels, the second run once the event loop is free, and that a
// run repeated over the same state changes nothing.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "dispensary/api/DispensaryLink.h"
#include "outpatient/api/OutpatientLinks.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace visits::testing;
using platform::db::DataSetState;

namespace {

// Drives the visit editor without a user and checks which commands and controls its action update
// leaves enabled. A test inserts rows, opens the patient and the editor, moves to a visit and then
// changes data, flags or pages. Changes in the data set bring the update about by themselves,
// whereas flags and rights are plain variables that need a direct UpdateActions() call or a pass
// of the event loop. AgListPagesTest adds hand-built list pages and checks how their panels lock
// the rest of the editor.
const QDate kDay(2024, 3, 1);

class VisitActionsTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    // The editor is closed while the registry and data it uses still exist. A failed ASSERT leaves
    // a test early and skips its own clean-up, so the global right is reset here as well as in the
    // tests.
    void TearDown() override
    {
        closeEditor(w);
        registry().Clear();
        ForcedRightsLpu = false;
        VisitEditorTest::TearDown();
    }

    // Visit 10 with diagnosis 100 (main), visit 11 with 110 (main) and 111.
    void prepare(const std::function<void(VisitRow &)> &more = {})
    {
        // The rows have to be in place before the patient is opened, and the patient before the
        // editor is shown. The callback is applied to both visits, so a value it sets can't tell
        // them apart.
        addBooks();
        addVisit(10, 1, kDay, more);
        addVisit(11, 2, kDay.addDays(1), more);
        DiagnosisRow(rows(), 100, 10, 1, QStringLiteral("J06.9")).mainInVisit(1).insert();
        DiagnosisRow(rows(), 110, 11, 1, QStringLiteral("J06.9")).mainInVisit(1).insert();
        DiagnosisRow(rows(), 111, 11, 1, QStringLiteral("I10")).mainInVisit(0).insert();
        openPatient();
        w = showEditor();
    }

    // Reads the state without running the update, so an expectation also proves that the update
    // has already taken place.
    bool on(const char *name) const { return w->action(QString::fromLatin1(name))->isEnabled(); }

    // Starts an edit only from Browse, so several calls build up one pending change. Nothing is
    // posted; the caller cancels or saves.
    void edit(const char *field, const QVariant &value)
    {
        ClientDataSet *visit = dm->cdsVisit;
        if (visit->State() == DataSetState::Browse)
            visit->Edit();
        visit->FieldByName(QString::fromLatin1(field)).SetValue(value);
    }
};

// The narrow editor shows every command of its tool bar: none hides behind
// an overflow button, each one's button lies within the window.
TEST_F(VisitActionsTest, EveryToolBarCommandIsInSight)
{
    prepare();
    const QRect window = w->rect();
    int shown = 0;
    // Hidden actions and separators have no button a user would look for.
    for (QAction *a : w->tlbVisits->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        // A tool bar creates its own button for an action, so it is found through its default
        // action. A missing one ends the test, because the pointer is used right below.
        const QToolButton *button = nullptr;
        for (const QToolButton *b : w->tlbVisits->findChildren<QToolButton *>())
            if (b->defaultAction() == a)
                button = b;
        ASSERT_NE(button, nullptr) << a->toolTip().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->toolTip().toStdString();
        // A button's position is relative to its parent, so its corner is first translated into
        // the editor's coordinates.
        EXPECT_TRUE(window.contains(QRect(button->mapTo(w.get(), QPoint(0, 0)), button->size())))
            << a->toolTip().toStdString();
        ++shown;
    }
    // Without a lower bound the loop would also pass on an empty tool bar.
    EXPECT_GE(shown, 20);
    // Pins the narrow width, since a wider window would make the check above pass too easily.
    EXPECT_EQ(w->width(), 785);
}

TEST_F(VisitActionsTest, MainDiagnosisIsDeletedOnlyWhileAnotherIsLeft)
{
    prepare();
    goToVisit(10);
    // The diagnosis commands work only on this page, so the test makes sure the editor has opened
    // it.
    ASSERT_EQ(w->pgcFullVisit->currentIndex(), 1);
    EXPECT_TRUE(on("acChangeDisease"));
    // Diagnosis 100 is the only one of visit 10, so deleting it would leave the visit without any.
    EXPECT_FALSE(on("acDelDisease"));
    goToVisit(11);
    // With two diagnoses either can go, the main 110 included.
    for (int idd : {110, 111}) {
        ASSERT_TRUE(dm->cdsDiseases->Locate(QStringLiteral("F_ID"), idd));
        EXPECT_TRUE(on("acDelDisease")) << idd;
    }
    // Off the coupon page the diagnoses are out of reach.
    w->pgcFullVisit->setCurrentIndex(0);
    for (const char *name : {"acAddDisease", "acChangeDisease", "acDelDisease", "acSetDiseaseMain"})
        EXPECT_FALSE(on(name)) << name;
}

TEST_F(VisitActionsTest, SaveOfARegisterVisitWaitsForItsResult)
{
    prepare();
    goToVisit(10);
    // Nothing has been edited yet, so there is nothing to save or cancel.
    EXPECT_FALSE(on("acSave"));
    EXPECT_FALSE(on("acCancel"));
    // An ordinary visit, kind 0 with nothing pending, saves even with a null result. A pending
    // register visit and kinds 1 and 2 need a result other than null or 0.
    const struct
    {
        int kind;
        bool registerPending;
        QVariant result;
        bool save;
    } cases[] = {{0, false, QVariant(), true}, {0, true, QVariant(), false}, {0, true, 0, false},
                 {0, true, 1, true},           {1, false, 0, false},         {1, false, 21, true},
                 {2, false, QVariant(), false}, {2, false, 21, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pending " << c.registerPending << " result "
                                        << c.result.toString().toStdString());
        // The kind and the pending flag are set before the edit, because the edit sets off the
        // update that reads them.
        w->VisitKind = c.kind;
        w->MiRegisterVisitPending = c.registerPending ? 1 : 0;
        edit("F_RESULT_KOD", c.result);
        EXPECT_EQ(on("acSave"), c.save);
        // Cancelling doesn't depend on the result: once edited, the visit can be abandoned in each
        // of the cases.
        EXPECT_TRUE(on("acCancel"));
        // Brings the row back to Browse, so the next case starts from an unedited visit.
        dm->cdsVisit->Cancel();
    }
}

TEST_F(VisitActionsTest, DispanserisationCardsOnlyWhileTheVisitCannotBeSaved)
{
    prepare();
    // Stub commands under the two names the cards go by; TearDown() clears them from the registry.
    for (const char *command : {"TfmDD", "TfmDD18"})
        registry().RegisterCommand(QString::fromLatin1(command), [](QWidget *) { return true; });
    // Purpose and result both have to fit: 12 and 19 stay off with results that serve other
    // purposes, and 7 stays off with 32 though it is on with 30.
    const struct
    {
        int purpose, result;
        bool cards;
    } cases[] = {{7, 30, true},  {11, 31, true},  {13, 33, true}, {18, 30, true},
                 {12, 30, false}, {19, 31, false}, {7, 32, false}, {15, 21, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "purpose " << c.purpose << " result " << c.result);
        // The statement has no WHERE, so it changes both visits. It bypasses the data set, which
        // therefore has to be reopened before the new values are seen.
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET PURPOSE = %1, RESULT = %2").arg(c.purpose).arg(c.result));
        dm->ReopenVisits(1, QString());
        goToVisit(10);
        EXPECT_EQ(on("acIsDD"), c.cards);
        EXPECT_EQ(on("acUdd"), c.cards);
        // Being edited, the visit can be saved: the cards wait for it.
        dm->cdsVisit->Edit();
        // Edit() alone turns saving on here, with no field changed: this visit is of the ordinary
        // kind, which needs no result check.
        ASSERT_TRUE(on("acSave"));
        EXPECT_FALSE(on("acIsDD"));
        EXPECT_FALSE(on("acUdd"));
        dm->cdsVisit->Cancel();
    }
}

TEST_F(VisitActionsTest, ResultClosesTheCaseNumberAndOpensThePattern)
{
    prepare();
    goToVisit(10);
    // Colours are compared with the application palette, not with fixed values, so the test holds
    // under any theme.
    const QPalette &app = QApplication::palette();
    EXPECT_TRUE(w->edDBHandleID->isEnabled());
    EXPECT_EQ(w->edDBHandleID->palette().color(QPalette::Base), app.color(QPalette::Base));
    EXPECT_FALSE(on("acPasteToPattern"));
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET RESULT = 21 WHERE IDV = 10"));
    dm->ReopenVisits(1, QString());
    goToVisit(10);
    EXPECT_FALSE(w->edDBHandleID->isEnabled());
    // The closed look puts the Dark colour behind the text and uses the usual background colour
    // for the text itself.
    EXPECT_EQ(w->edDBHandleID->palette().color(QPalette::Base), app.color(QPalette::Dark));
    EXPECT_EQ(w->edDBHandleID->palette().color(QPalette::Text), app.color(QPalette::Base));
    EXPECT_TRUE(on("acPasteToPattern"));
    dm->cdsVisit->Edit();
    // While the visit is being edited, the pattern, the date grid and deletion are all shut, so
    // the user can't move to another visit with a change pending.
    EXPECT_FALSE(on("acPasteToPattern"));
    EXPECT_FALSE(w->dbgGridDate->isEnabled());
    EXPECT_FALSE(on("acDelVisit"));
    dm->cdsVisit->Cancel();
    EXPECT_TRUE(w->dbgGridDate->isEnabled());
}

TEST_F(VisitActionsTest, RestrictedClinicNeverOffersTheHypertensionCommands)
{
    // Visit 11 has I10 under observation; the patient is in the register.
    prepare([](VisitRow &v) { v.set(QStringLiteral("RESULT"), 21); });
    // prepare() has already shown an editor. It is dropped before the rows are altered, so that
    // the new one is built from the changed data.
    w.reset();
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE DISEASES SET DISP_TYPE = 1 WHERE IDD = 111"));
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 1 WHERE IDP = 1"));
    openPatient();
    w = showEditor();
    goToVisit(11);
    // The diagnosis check is run by hand before the update. The ASSERT below matters because
    // without the dispensary flag the commands would be off for another reason, and the restricted
    // clinic would prove nothing.
    w->HasInjuryDiagnosis = w->CheckInjuryDiagnosis();
    w->UpdateActions();
    ASSERT_TRUE(w->HasAgDispensaryDiagnosis);
    EXPECT_TRUE(on("acPrepareAGVisit"));
    EXPECT_TRUE(on("acFilterAGVisits"));
    // Changing the global sends no signal, so the update has to be called. The diagnosis and
    // patient are unchanged, which leaves the clinic as the only cause of the commands going off.
    ForcedRightsLpu = true;
    w->UpdateActions();
    EXPECT_FALSE(on("acPrepareAGVisit"));
    EXPECT_FALSE(on("acFilterAGVisits"));
    ForcedRightsLpu = false;

    // A visit already of the register, or a patient outside it, has nothing to prepare.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET VISIT_IS_AG = 1 WHERE IDV = 11"));
    dm->ReopenVisits(1, QString());
    goToVisit(11);
    EXPECT_FALSE(on("acPrepareAGVisit"));
    // The windows over the patient: their rights; the dispensary records
    // and the prescriptions once their libraries offer them.
    CurrentUser.SERV_VIEW = CurrentUser.ACTIONS_VIEW = CurrentUser.DISP_VIEW = CurrentUser.RECEPTS_LG_VIEW = true;
    w->UpdateActions();
    EXPECT_TRUE(on("acService"));
    EXPECT_TRUE(on("acActionsPat"));
    // The rights for these two are granted, but no link is registered yet, and a right alone isn't
    // enough.
    EXPECT_FALSE(on("acDispensary"));
    EXPECT_FALSE(on("acShowRecepts"));
    // Empty functions will do, since the test looks only at whether the commands are enabled and
    // never triggers them.
    registry().SetLink(links::DispensaryRecords, [](QWidget *) {});
    registry().SetLink(links::PreferentialRecepts, [](QWidget *, int) { return true; });
    w->UpdateActions();
    EXPECT_TRUE(on("acDispensary"));
    EXPECT_TRUE(on("acShowRecepts"));
    CurrentUser.ACTIONS_VIEW = false;
    w->UpdateActions();
    EXPECT_FALSE(on("acActionsPat"));
    ForcedRightsLpu = true;
    w->UpdateActions();
    // The rights and links of these three are still in place, so the restricted clinic has to
    // override both.
    for (const char *name : {"acDispensary", "acShowRecepts", "acService"})
        EXPECT_FALSE(on(name)) << name;
    ForcedRightsLpu = false;
    registry().SetLink(links::DispensaryRecords, nullptr);
    registry().SetLink(links::PreferentialRecepts, nullptr);
}

TEST_F(VisitActionsTest, OncologyPanelFollowsTheReferralAndTheSuspicion)
{
    prepare([](VisitRow &v) { v.set(QStringLiteral("ZNONAPR"), 3).set(QStringLiteral("ZNOUSL"), QStringLiteral("A06")); });
    goToVisit(10);
    // Asks whether the panel is hidden within the editor, whatever the state of the window itself
    // on the screen.
    EXPECT_TRUE(w->pnZNO->isVisibleTo(w.get()));
    // A tumour code keeps the referral.
    w->ResetOncologyReferral(QStringLiteral("C50.1"));
    // Lets a delayed update run first, so a panel hidden late would be noticed as well.
    QApplication::processEvents();
    EXPECT_TRUE(w->pnZNO->isVisibleTo(w.get()));
    // Keeping the referral must not open an edit either, or the user would be asked to save a
    // change nobody made.
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);
    // Any other drops it from the row as well: the panel stays hidden.
    w->ResetOncologyReferral(QStringLiteral("I10"));
    QApplication::processEvents();
    EXPECT_FALSE(w->pnZNO->isVisibleTo(w.get()));
    // Were the values left in the row, the next update would read them and show the panel again.
    EXPECT_TRUE(dm->cdsVisit->FieldByName(QStringLiteral("ZNONAPR")).IsNull());
    EXPECT_TRUE(dm->cdsVisit->FieldByName(QStringLiteral("ZNOUSL")).IsNull());
    // The suspicion the diagnosis editor marks shows it again.
    DiagnosisOncologyMark = true;
    // The mark is a global and changes no row, so the update has to be called directly.
    w->UpdateActions();
    EXPECT_TRUE(w->pnZNO->isVisibleTo(w.get()));
    // TearDown() doesn't reset this global, so leaving it set would show the panel in later tests.
    DiagnosisOncologyMark = false;
}

TEST_F(VisitActionsTest, FlagsSetAfterTheRowsChangedAreTakenOnceTheLoopIsFree)
{
    prepare();
    goToVisit(10);
    // Answers with a fixed choice without opening a window; its key 1 is what the last check finds
    // in F_TRAUMA_ID.
    registry().RegisterPicker(QStringLiteral("VISIT_TRAUMA"), [](QWidget *) -> std::optional<PickedRow> {
        return PickedRow{1, QStringLiteral("1"), QStringLiteral("Бытовая")};
    });
    EXPECT_FALSE(on("acTraumaSelect"));
    // F3 on the trauma kind reaches no picker while its command is off.
    w->DoubleClickDealing(w->edDBTrauma);
    // Had the picker been reached, its choice would have put the visit into editing.
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);

    // As a diagnosis handler does: the row first, the editor's flags after.
    dm->cdsVisit->Edit();
    // Edit() has already run one update with the old flags. The values set from here on wait for
    // the second run.
    w->HasInjuryDiagnosis = true;
    w->edDBTrauma->setEnabled(true);
    DiagnosisOncologyMark = true;
    // Still off, which shows that the flags came too late for the first run; the event loop then
    // performs the second.
    EXPECT_FALSE(on("acTraumaSelect"));
    QApplication::processEvents();
    EXPECT_TRUE(on("acTraumaSelect"));
    EXPECT_TRUE(w->edMKB->isEnabled());
    EXPECT_TRUE(w->pnZNO->isVisibleTo(w.get()));
    DiagnosisOncologyMark = false;
    // The same call that did nothing above now reaches the picker, because the command behind it
    // is enabled.
    w->DoubleClickDealing(w->edDBTrauma);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_TRAUMA_ID")).AsInteger(), 1);
}

TEST_F(VisitActionsTest, RepeatedRunOverTheSameStateChangesNothing)
{
    prepare();
    goToVisit(10);
    dm->cdsVisit->Edit();
    // Finishes the second run that the edit has queued; otherwise its changes would be counted
    // below.
    QApplication::processEvents();
    // Kept in a list because the spies are matched to it by index when a failure is reported.
    QList<QAction *> actions = w->findChildren<QAction *>();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction *a : actions)
        spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::changed));
    // Counts the events that enabling, recolouring, showing or hiding sends to a widget. The
    // filter returns false, so the widgets still receive them.
    struct Changes : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange
                || e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent)
                ++count;
            return false;
        }
    } changes;
    // Taken once, so that the counter is removed from exactly the widgets it was installed on.
    const QList<QWidget *> widgets = w->findChildren<QWidget *>();
    for (QWidget *c : widgets)
        c->installEventFilter(&changes);
    // Both runs are counted, so even the first one may not touch anything.
    w->UpdateActions();
    w->UpdateActions();
    for (std::size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), 0) << actions[int(i)]->objectName().toStdString();
    EXPECT_EQ(changes.count, 0);
    // The counter is local to this test, while the widgets live until TearDown() closes the
    // editor.
    for (QWidget *c : widgets)
        c->removeEventFilter(&changes);
}

// ---- The hypertension list pages ---------------------------------------------------

class AgListPagesTest : public VisitActionsTest
{
protected:
    // A list page's controls, as the list hands them over.
    struct Page
    {
        // Date, days and group are null on pages that have no such field, so a test has to check
        // them before use.
        QWidget *panel, *grid;
        QLineEdit *code, *days;
        platform::ui::NullableDateEdit *date;
        QComboBox *group;
        TVisitsFM::AgListPage list;
    };

    void openCard()
    {
        // A visit of the register needs its VISITS_AG row as well as the VISITS one, with the same
        // IDV, patient and date.
        addBooks();
        addVisit(10, 1, kDay, [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_AG"), 1).set(QStringLiteral("RESULT"), 21); });
        row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATE_VISIT"), kDay).set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).insert();
        DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
        openPatient();
        w = showEditor(1, 1);
        // A failed ASSERT in a helper ends only the helper; the calling test runs on with the
        // wrong kind of visit.
        ASSERT_EQ(w->VisitKind, 1);
    }

    // Builds one list page inside a tab of the editor. The widgets and actions are children of the
    // tab, so they are freed with it and not by the Page.
    Page makePage(QWidget *tab, const char *rows, bool date, bool days, bool group)
    {
        Page p{};
        p.panel = new QWidget(tab);
        p.grid = new QWidget(tab);
        p.code = new QLineEdit(p.panel);
        p.date = date ? new platform::ui::NullableDateEdit(p.panel) : nullptr;
        p.days = days ? new QLineEdit(p.panel) : nullptr;
        p.group = group ? new QComboBox(p.panel) : nullptr;
        if (p.group)
            p.group->addItems({QStringLiteral("I группа"), QStringLiteral("II группа")});
        // A combo box selects its first item when filled, which would count as a chosen group, so
        // the selection is cleared.
        if (p.group)
            p.group->setCurrentIndex(-1);
        // A shown panel means that an entry is being edited, so the page starts with it hidden.
        p.panel->hide();
        p.list.rows = dm->dataSet(QString::fromLatin1(rows));
        p.list.dataPanel = p.panel;
        p.list.grid = p.grid;
        for (QAction **a : {&p.list.add, &p.list.change, &p.list.remove, &p.list.save})
            *a = new QAction(tab);
        p.list.code = p.code;
        p.list.date = p.date;
        p.list.days = p.days;
        p.list.group = p.group;
        // Comes last, once the list has its data set, widgets and actions, since these are what
        // the editor is to watch.
        w->WatchAgListPage(tab, p.list);
        return p;
    }

    // In order: the tool bar, the visit tree, the bottom buttons and the date grid. The expected
    // vectors below follow the same order.
    std::vector<bool> locks() const
    {
        return {w->tlbVisits->isEnabled(), w->tvVisitInfo->isEnabled(), w->pnlButtons->isEnabled(),
                w->dbgGridDate->isEnabled()};
    }
};

TEST_F(AgListPagesTest, SaveFollowsThePanelsFields)
{
    openCard();
    // The drugs page has only a code; the others add a date, then days or a group. That is why
    // pg.date can tell drugs from the coded lists below.
    const struct
    {
        QWidget *tab;
        const char *rows;
        bool date, days, group;
    } pages[] = {{w->tsGipDrags, "cdsAGDrugs", false, false, false},
                 {w->tsDifficultes, "cdsAGDiff", true, false, false},
                 {w->tsAGHosp, "cdsAGHosp", true, true, false},
                 {w->tsAGinvalid, "cdsAGInvalid", true, false, true}};
    for (const auto &pg : pages) {
        SCOPED_TRACE(pg.rows);
        Page p = makePage(pg.tab, pg.rows, pg.date, pg.days, pg.group);
        w->pgcFullVisit->setCurrentWidget(pg.tab);
        p.panel->show();
        EXPECT_FALSE(p.list.save->isEnabled());
        // A drug needs any code, the coded lists three characters of it.
        p.code->setText(QStringLiteral("I1"));
        // Two characters are enough for a drug, where pg.date is false, and too few for the other
        // three.
        EXPECT_EQ(p.list.save->isEnabled(), !pg.date);
        p.code->setText(QStringLiteral(" I11 "));
        // The fields are filled one at a time and saving is checked before each, so every field is
        // shown to hold it back by itself. On the hospital page that means the code, then the
        // date, then 12 days.
        if (p.date) {
            EXPECT_FALSE(p.list.save->isEnabled());
            p.date->setValue(kDay);
        }
        if (p.days) {
            EXPECT_FALSE(p.list.save->isEnabled());
            p.days->setText(QStringLiteral("12"));
        }
        if (p.group) {
            EXPECT_FALSE(p.list.save->isEnabled());
            p.group->setCurrentIndex(1);
        }
        EXPECT_TRUE(p.list.save->isEnabled());
        p.panel->hide();
    }
}

TEST_F(AgListPagesTest, ShownPanelKeepsTheRestOfTheEditorOut)
{
    openCard();
    // Gives the list one row, so that changing and removing have something to act on.
    row(QStringLiteral("AG_DIFFICULTIES")).set(QStringLiteral("ID"), 1).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("MKB_KOD"), QStringLiteral("I11")).insert();
    Page p = makePage(w->tsDifficultes, "cdsAGDiff", true, false, false);
    // The row was inserted after the editor had been opened, so the set is reopened to read it.
    dm->dataSet(QStringLiteral("cdsAGDiff"))->Close();
    dm->dataSet(QStringLiteral("cdsAGDiff"))->Open();
    w->pgcFullVisit->setCurrentWidget(w->tsDifficultes);
    EXPECT_EQ(locks(), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(p.list.add->isEnabled());
    EXPECT_TRUE(p.list.change->isEnabled());
    EXPECT_TRUE(p.list.remove->isEnabled());
    EXPECT_TRUE(p.grid->isEnabled());

    p.panel->show();
    // Showing the panel is enough to lock the editor: no update is called by hand here.
    EXPECT_EQ(locks(), (std::vector<bool>{false, false, false, false}));
    EXPECT_FALSE(p.grid->isEnabled());
    for (QAction *a : {p.list.add, p.list.change, p.list.remove})
        EXPECT_FALSE(a->isEnabled());
    // The card's other pages leave the tool bar, the tree and the buttons on.
    w->pgcFullVisit->setCurrentIndex(3);
    // The panel is still shown on its own page, so it is the current page that decides whether the
    // lock applies.
    EXPECT_TRUE(w->tlbVisits->isEnabled());
    EXPECT_TRUE(w->tvVisitInfo->isEnabled());
    EXPECT_TRUE(w->pnlButtons->isEnabled());

    // Without visits only the tree stays off.
    w->pgcFullVisit->setCurrentWidget(w->tsDifficultes);
    p.panel->hide();
    // No visit matches this key, so the set looks empty while the rows stay in the database.
    dm->cdsVisit->SetFilter(QStringLiteral("F_ID = -1"));
    dm->cdsVisit->SetFiltered(true);
    // An empty set of visits shuts only the tree; the tool bar stays on, so the user still has its
    // commands.
    EXPECT_EQ(locks(), (std::vector<bool>{true, false, true, true}));
    dm->cdsVisit->SetFiltered(false);
}

} // namespace
