// What the update routine shows of the current patient (register marks,
// the deceased mark, consent, the one-patient panel and its attachment
// line), the restricted clinics' rights, and the rows of the commands whose
// windows other issues bring (the ambulance imports, the register imports).
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/dataset/ClientDataSet.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace {

using platform::db::ClientDataSet;

// Puts the main window into one state at a time by changing patient rows, CurrentUser,
// CurrentLpuCode or ForcedRightsLpu, then runs aclPatientsUpdate or FormActivate and reads the
// outcome from widgets and actions found by name. The lookups go through the window, so openWindow
// has to come first, while onePatientMode writes a setting and has to come before it. markBuilt
// registers stub commands, so that the rights alone decide whether an action is on.
class IndicatorsTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // These two outlive the window and the base TearDown leaves them alone, so a restricted
        // clinic would otherwise carry over into the next test.
        ForcedRightsLpu = false;
        CurrentLpuCode = 0;
        MainWindowTest::TearDown();
    }
    void onePatientMode() { stat().WriteBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), false); }
    QWidget *mark(const char *name)
    {
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // isHidden() tells whether the mark itself was hidden, whatever its parents do; isVisible()
    // would also be false inside a hidden panel.
    bool shown(const char *name) { return !mark(name)->isHidden(); }
    QAction *action(const char *name) { return window->actionNamed(QString::fromLatin1(name)); }
    // A command counts as built once something is registered under it.
    static void markBuilt(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            registry().RegisterCommand(QString::fromLatin1(name), [](QWidget *) { return true; });
    }
    static QColor base(const QWidget *w) { return w->palette().color(QPalette::Base); }
};

TEST_F(IndicatorsTest, HypertensionMarksFollowTheRegisterValueInBothModes)
{
    // Values 1 and 2 light the AG mark, 3 lights the D mark instead, and 0 and 5 light neither.
    const struct
    {
        int isAg;
        bool agIcon;
        bool dIcon;
    } cases[] = {{1, true, false}, {2, true, false}, {3, false, true}, {0, false, false}, {5, false, false}};
    addPatient(1, QStringLiteral("Иванов"));
    for (const bool listMode : {true, false}) {
        if (!listMode) {
            // The first window goes before the second is made, and fmMain is cleared so it does
            // not point at a deleted window. The data module stays, so openWindow skips start()
            // and the patient row is still there.
            window.reset();
            fmMain = nullptr;
            withClassifiers = false; // the first window added them
            onePatientMode();
        }
        TfmMain &w = openWindow();
        ASSERT_EQ(w.PatientListMode, listMode);
        markBuilt({"acViewAGVisits"});
        // With the right granted and the command built, only IS_AG is left to switch the action.
        CurrentUser.VISITS_AG_VIEW = true;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "list " << listMode << " IS_AG " << c.isAg);
            // There is no WHERE because the table holds a single patient. The update bypasses
            // cdsPatient, which therefore has to be closed and opened to see the new value.
            platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET IS_AG = ?"), {c.isAg});
            dm->cdsPatient->Close();
            dm->cdsPatient->Open();
            w.aclPatientsUpdate();
            const char *ag = listMode ? "imPatientIsAG" : "imPatientIsAGOne";
            const char *d = listMode ? "imPatientD" : "imPatientDOne";
            EXPECT_EQ(shown(ag), c.agIcon);
            EXPECT_EQ(shown(d), c.dIcon);
            // The other mode's marks stay hidden.
            EXPECT_FALSE(shown(listMode ? "imPatientIsAGOne" : "imPatientIsAG"));
            EXPECT_EQ(action("acViewAGVisits")->isEnabled(), c.agIcon);
        }
    }
}

TEST_F(IndicatorsTest, DeceasedPatientColoursTheSurnameAndCaptionsItsLabelWithTheDate)
{
    addPatient(1, QStringLiteral("Андреев"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("IS_DEAD"), 1).set(QStringLiteral("DATE_DELETE"), QDate(2024, 3, 5));
    });
    addPatient(2, QStringLiteral("Борисов"), {}, {}, [](auto &row) { row.set(QStringLiteral("IS_DEAD"), 1); });
    addPatient(3, QStringLiteral("Васильев"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("SOGLASEN"), QDate(2023, 1, 10));
    });
    TfmMain &w = openWindow();
    ClientDataSet &patients = *dm->cdsPatient;

    // Patient 1 comes back after the living patient 3, so the colours and the caption have to
    // change in both directions. A missing DATE_DELETE gives "Даты нет" in place of a date.
    const struct
    {
        int idp;
        bool dead;
        const char *caption;
        bool consent;
    } cases[] = {{1, true, "05.03.2024", false},
                 {2, true, "Даты нет", false},
                 {3, false, "Фамилия", true},
                 {1, true, "05.03.2024", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idp);
        // The update works on the current record, so a failed Locate would have the checks below
        // judge the wrong patient.
        ASSERT_TRUE(patients.Locate(QStringLiteral("IDP"), c.idp));
        w.aclPatientsUpdate();
        EXPECT_EQ(shown("imPatientisDead"), c.dead);
        EXPECT_EQ(w.lbFam->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(base(w.edDBLastName), c.dead ? TfmMain::DeadSurnameBase : TfmMain::SurnameBase);
        EXPECT_EQ(w.edDBLastName->palette().color(QPalette::Text),
                  c.dead ? TfmMain::DeadSurnameText : TfmMain::SurnameText);
        EXPECT_EQ(w.lbFam->palette().color(QPalette::Window),
                  c.dead ? TfmMain::DeadSurnameBase : TfmMain::SurnameLabelBase);
        EXPECT_EQ(shown("Image_sogl"), c.consent);
    }
}

TEST_F(IndicatorsTest, OnePatientModeShowsTheAttachmentAndLocksThePanelWhileEditing)
{
    onePatientMode();
    addPatient(1, QStringLiteral("Андреев"), {}, {}, [](auto &row) { row.set(QStringLiteral("IS_DEAD"), 1); });
    TfmMain &w = openWindow();
    auto *line = w.findChild<QLabel *>(QStringLiteral("pnlPatInfo"));
    ASSERT_NE(line, nullptr);
    // openWindow has already run the update once; clearing the line proves that the text comes
    // from the next run.
    line->clear();
    w.aclPatientsUpdate();
    EXPECT_EQ(line->text(), QStringLiteral("   НЕ ПРИКРЕПЛЕН"));
    EXPECT_TRUE(shown("imPatientisDeadOne"));
    EXPECT_FALSE(shown("imPatientisDead"));
    EXPECT_EQ(base(w.edDBLastName), TfmMain::DeadSurnameBase);
    EXPECT_TRUE(w.pnlOnePatient->isEnabled());

    // Edit() alone is enough to lock the panel, with no field changed, and Cancel() releases it at
    // the next update.
    dm->cdsPatient->Edit();
    w.aclPatientsUpdate();
    EXPECT_FALSE(w.pnlOnePatient->isEnabled());
    dm->cdsPatient->Cancel();
    w.aclPatientsUpdate();
    EXPECT_TRUE(w.pnlOnePatient->isEnabled());
}

TEST_F(IndicatorsTest, RestrictedClinicGrantsNothingAndTakesItsSectionsAway)
{
    TfmMain &w = openWindow();
    markBuilt({"acNewVisit", "acUsers"});
    // Rights that start false must stay false under the restricted flag. Of the two that start
    // true, SERV_VIEW is taken away and DISP_VIEW is kept.
    CurrentUser.PAT_EDIT = false;
    CurrentUser.VISITS_EDIT = false;
    CurrentUser.USERS_EDIT = false;
    CurrentUser.SERV_VIEW = true;
    CurrentUser.DISP_VIEW = true;
    CurrentUser.DISP_EDIT = false;
    CurrentLpuCode = 8;
    ForcedRightsLpu = true;
    w.aclPatientsUpdate();
    EXPECT_FALSE(CurrentUser.PAT_EDIT);
    EXPECT_FALSE(CurrentUser.VISITS_EDIT);
    EXPECT_FALSE(CurrentUser.USERS_EDIT);
    EXPECT_FALSE(CurrentUser.SERV_VIEW);
    EXPECT_TRUE(CurrentUser.DISP_VIEW);
    EXPECT_FALSE(CurrentUser.DISP_EDIT);
    EXPECT_FALSE(action("acSelCurrentHospital")->isEnabled());
    EXPECT_FALSE(action("pmServ")->isEnabled());
}

TEST_F(IndicatorsTest, ActivationSetsTheRestrictedFlagAndTheVisitInputDate)
{
    TfmMain &w = openWindow();
    // 57 is the unrestricted code and comes last, so the activation must clear the flag that 8 and
    // 109 have set.
    for (const int code : {8, 109, 57}) {
        CurrentLpuCode = code;
        // Emptied on each round, so that every activation has to fill it anew.
        VisitInputDate = QDate();
        w.FormActivate();
        EXPECT_EQ(ForcedRightsLpu, code != 57) << code;
        EXPECT_EQ(VisitInputDate, QDate::currentDate()) << code;
    }
}

TEST_F(IndicatorsTest, AmbulanceImportsFollowTheExportAndRegisterImportsTheRegisterTable)
{
    TfmMain &w = openWindow();
    markBuilt({"acSMPExport", "acSMPImport", "acSMPImportInSSMP", "acClearDBForRKV", "acRKVFromXML", "acAGFromXML"});
    // Type 0 may import and type 2 may not. The second import is compared with the export's own
    // state, whatever that is for the type.
    for (const int type : {0, 2}) {
        CurrentUser.UserType = type;
        w.aclPatientsUpdate();
        EXPECT_EQ(action("acSMPImport")->isEnabled(), type == 0) << type;
        EXPECT_EQ(action("acSMPImportInSSMP")->isEnabled(), action("acSMPExport")->isEnabled()) << type;
    }

    CurrentLpuCode = 99990399;
    for (const bool right : {true, false}) {
        CurrentUser.DB_UPDATE = right;
        w.aclPatientsUpdate();
        for (const char *name : {"acClearDBForRKV", "acRKVFromXML"}) {
            EXPECT_EQ(action(name)->isEnabled(), right) << name;
            EXPECT_EQ(action(name)->isVisible(), right) << name;
        }
        // Off in both rounds although it is registered: with this clinic code, DB_UPDATE does not
        // turn on the import of another register.
        EXPECT_FALSE(action("acAGFromXML")->isEnabled());
    }
}

} // namespace
