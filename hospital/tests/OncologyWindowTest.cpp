// The oncology record window headless, in stay and in visit mode: a new
// row's defaults, the save's rules as a table, where each mode writes, the
// viewer pickers and the stay card's command.
#include "hospital/RegisterHospital.h"
#include "platform/db/testing/ByHand.h"
#include "hospital/TStacServFM.h"
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"
#include "core/testing/DomainRows.h"
#include "references/api/ReferenceLinks.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace hospital;
using namespace hospital::testing;

namespace {

// The fixture for the window's tests: patient() builds the rows, open() shows the window in a
// given mode, and the static helpers fill it as a user would. Mode 6 is the stay and mode 5 the
// visit.
class OncologyWindowTest : public StayTest
{
protected:
    // An adult patient with stay 1 (admitted 01.03.2024) and visit 10 of the
    // same day; the oncology dataset empty.
    void patient()
    {
        addPatient(1);
        addStay(1, 1, d(1, 3, 2024));
        core::testing::VisitRow(rows(), 10, 1).handle(1).date(d(1, 3, 2024)).insert();
        openPatient(1);
        // The visit query is run again with its parameters set by position, the patient's key
        // first, so that it sees the row just inserted. The Locate below makes visit 10 current,
        // and the visit-mode saves are later looked for under IDV = 10.
        dm->cdsVisit->Close();
        dm->cdsVisit->Params()[0].Value = 1;
        dm->cdsVisit->Params()[1].Value = QDate(2000, 1, 1);
        dm->cdsVisit->Open();
        ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
    }
    // The dataset behind the window. Tests read unsaved rows and the edit state here and count
    // rows in the ZNO table separately, because a posted row need not be in the database yet.
    ClientDataSet &zno() { return routines().Oncology(); }
    std::unique_ptr<TStacServFM> open(int mode)
    {
        // The mode travels through a global, so it has to be set before the window is constructed.
        CallerModeCode = mode;
        auto fm = std::make_unique<TStacServFM>();
        fm->show();
        fm->activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks depend on this wait. The window is shown without exec(), which lets the
        // test go on and read result() itself.
        EXPECT_TRUE(QTest::qWaitForWindowActive(fm.get()));
        return fm;
    }
    static void choose(QComboBox *combo, int key)
    {
        // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the signal is
        // sent by hand. A key missing from the list makes findData() return -1, which clears the
        // choice.
        combo->setCurrentIndex(combo->findData(key));
        emit combo->activated(combo->currentIndex());
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        // setText() does not emit textEdited(), so code listening for typing would miss the change
        // without the emit.
        edit->setText(text);
        emit edit->textEdited(text);
    }
    // What every case passes unless it says otherwise.
    static void basics(TStacServFM &fm, int reason)
    {
        // Gives the reason, stage 1 and a first date a month before the stay. A case calls this
        // first and then blanks or adds fields, so that a single rule is left to decide the
        // outcome.
        choose(fm.cbPovod, reason);
        type(fm.edStad, QStringLiteral("1"));
        fm.dteDSfirst->setValue(QDate(2024, 2, 1));
    }
};

TEST_F(OncologyWindowTest, TheSaveRulesInTheirOrder)
{
    patient();
    struct Case
    {
        const char *name;
        int mode;
        bool minor;
        std::function<void(TStacServFM &)> fill;
        const char *refusal; // none: saved
        // Called for refusals alone, so a saved case may leave it empty. A refusal without it
        // would throw std::bad_function_call.
        std::function<QWidget *(TStacServFM &)> focus = {};
    };
    // Several cases are near pairs that differ in one input. Without a stage, reasons 6 and 7 are
    // saved and 2 is refused; without T, N, M, a minor is saved and an adult refused; without a
    // service, mode 5 is saved and mode 6 refused. The service pair uses a minor to keep the T, N,
    // M rule out of the way.
    const QList<Case> cases = {
        {"diagnostics without a stage", 6, false,
         [](TStacServFM &fm) {
             basics(fm, 6);
             type(fm.edStad, QString());
         },
         nullptr},
        {"symptomatic without a stage", 6, false,
         [](TStacServFM &fm) {
             basics(fm, 7);
             type(fm.edStad, QString());
         },
         nullptr},
        {"relapse without a stage", 6, false,
         [](TStacServFM &fm) {
             basics(fm, 2);
             type(fm.edStad, QString());
         },
         "Не задана стадия заболевания", [](TStacServFM &fm) { return fm.edStad; }},
        {"a minor's primary treatment without T, N, M", 6, true,
         [](TStacServFM &fm) {
             basics(fm, 1);
             choose(fm.cbTipusl, 5);
         },
         nullptr},
        {"an adult's primary treatment without T, N, M", 6, false,
         [](TStacServFM &fm) {
             basics(fm, 1);
             choose(fm.cbTipusl, 5);
         },
         "Не задан параметр Tumor", [](TStacServFM &fm) { return fm.edTumor; }},
        {"chemoradiation without the anti-nausea sign", 5, false,
         [](TStacServFM &fm) {
             // The other entries for this treatment are filled in, so the missing sign is the
             // first thing the save finds.
             basics(fm, 4);
             choose(fm.cbTipusl, 4);
             type(fm.edSOD, QStringLiteral("2.5"));
             type(fm.edKfr, QStringLiteral("3"));
             type(fm.edLekrn[0], QStringLiteral("7"));
             fm.dteINJ[0]->setValue(QDate(2024, 3, 1));
             type(fm.edSh[0], QStringLiteral("sh1"));
         },
         "Не задан признак профилактики тошноты", [](TStacServFM &fm) { return fm.edPPTR; }},
        {"a stay's primary treatment without a service", 6, true,
         [](TStacServFM &fm) { basics(fm, 1); }, "В стационаре услуга должна быть",
         [](TStacServFM &fm) { return fm.cbTipusl; }},
        {"a visit's primary treatment without a service", 5, true,
         [](TStacServFM &fm) { basics(fm, 1); }, nullptr},
        {"drug 3 without drug 1 and its date", 6, false,
         [](TStacServFM &fm) {
             basics(fm, 4);
             // Index 2 is the third drug. The refusal names its own missing date and the focus
             // goes to dteINJ[2], so the empty first and second drugs are no obstacle in
             // themselves.
             type(fm.edLekrn[2], QStringLiteral("7"));
         },
         "Не задана дата введения препарата", [](TStacServFM &fm) { return fm.dteINJ[2]; }},
        {"a consilium without its date", 6, false,
         [](TStacServFM &fm) {
             basics(fm, 4);
             choose(fm.cbKons, 2);
         },
         "Не задана дата консилиума", [](TStacServFM &fm) { return fm.dteCons; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The birthday is changed in the open dataset and never posted; the Cancel at the end of
        // the round restores it for the next case.
        dm->cdsPatient->Edit();
        // On the stay's date, 01.03.2024, these birthdays make the patient 14 and 53 years old.
        dm->cdsPatient->FieldByName(QStringLiteral("BIRTHDAY")).SetValue(c.minor ? QDate(2010, 1, 1) : QDate(1970, 5, 1));
        auto fm = open(c.mode);
        // An empty dataset makes the window start a new row. The fill needs that row, so the test
        // stops here if a former case left one behind.
        ASSERT_EQ(zno().State(), platform::db::DataSetState::Insert);
        c.fill(*fm);
        messages.clear();
        fm->acSave->trigger();
        if (c.refusal) {
            // The whole list is compared: a refused save reports one rule and stops.
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.refusal)});
            // Rejected is also the value a dialog starts with, so this says that the save did not
            // accept the window.
            EXPECT_EQ(fm->result(), QDialog::Rejected);
            QWidget *focus = c.focus(*fm);
            QWidget *now = QApplication::focusWidget();
            // A composite editor may hand the focus to an inner child, so a descendant of the
            // expected widget counts too.
            EXPECT_TRUE(now == focus || focus->isAncestorOf(now));
            fm->acCancel->trigger();
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(fm->result(), QDialog::Accepted);
        }
        // What a case posted or wrote is taken back.
        platform::db::testing::byHand(db(), QStringLiteral("delete from ZNO"));
        // The delete removes what visit cases wrote. Reopening drops the rows that stay cases
        // posted without writing, so the next window starts from an empty dataset again.
        reopen(zno(), {1});
        dm->cdsPatient->Cancel();
    }
    messages.clear();
}

TEST_F(OncologyWindowTest, ANewRowItsModesAndThePickers)
{
    patient();
    // Stay mode: defaults, posted only.
    auto fm = open(6);
    EXPECT_EQ(fm->cbMetast->currentText(), QStringLiteral("не установлено"));
    EXPECT_EQ(fm->cbOtkaz->currentText(), QStringLiteral("не установлен"));
    EXPECT_EQ(fm->cbKons->currentText(), QStringLiteral("нет необходимости консилиума"));
    EXPECT_TRUE(fm->cbPovod->currentText().isEmpty());
    EXPECT_TRUE(fm->edUSLF->isHidden());
    EXPECT_EQ(zno().FieldByName(QStringLiteral("IDH")).AsInteger(), 1);

    // A closed viewer empties its field; a pick shows the scheme's name.
    QString asked;
    // Stands in for the reference viewer: it notes the table asked for, returns a pick for V024
    // and acts as a viewer closed without a choice for other tables.
    registry().SetLink(links::ReferenceViewer, [&asked](QWidget *, const QString &table) -> std::optional<PickedRow> {
        asked = table;
        if (table == QLatin1String("V024"))
            return PickedRow{0, QStringLiteral("sh9"), QStringLiteral("Схема девять")};
        return std::nullopt;
    });
    // The stage is filled first, so that its being emptied by the closed viewer can be seen.
    type(fm->edStad, QStringLiteral("3"));
    QTest::mouseDClick(fm->edStad, Qt::LeftButton);
    EXPECT_EQ(asked, QStringLiteral("N002"));
    EXPECT_TRUE(fm->edStad->text().isEmpty());
    QTest::mouseDClick(fm->edSh[1], Qt::LeftButton);
    EXPECT_EQ(fm->edSh[1]->text(), QStringLiteral("sh9"));
    EXPECT_EQ(fm->edSh[1]->toolTip(), QStringLiteral("Схема девять"));
    // The handler holds a reference to the local variable above, so it is taken out before that
    // variable goes away.
    registry().SetLink(links::ReferenceViewer, {});

    // The closed viewer emptied the stage, so the basic entries are put in again before the save.
    basics(*fm, 6);
    fm->acSave->trigger();
    EXPECT_EQ(fm->result(), QDialog::Accepted);
    EXPECT_EQ(zno().RecordCount(), 1);
    // The row is in the dataset but not in the table: in stay mode the save leaves writing to the
    // stay card.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO")), 0);
    EXPECT_EQ(zno().FieldByName(QStringLiteral("MTSTZ")).AsInteger(), 0);
    // Drops the posted row, or the visit window below would find it instead of starting its own.
    zno().CancelUpdates();

    // Visit mode writes at once; the delete too, without a question.
    auto visit = open(5);
    EXPECT_FALSE(visit->edUSLF->isHidden());
    basics(*visit, 6);
    visit->acSave->trigger();
    EXPECT_EQ(visit->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO where IDV = 10 and IDP = 1 and DS1_T = 6")), 1);
    // This window opens on the row just written, which gives the delete button something to
    // remove.
    auto again = open(5);
    again->bDelete->click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO")), 0);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(OncologyWindowTest, AVisitsWriteTheDatabaseRefusesKeepsTheWindowAndItsEntries)
{
    patient();
    db().execute(QStringLiteral("create exception E_TEST_ZNO 'refused'"));
    // The trigger refuses reason 7 alone, so the same window can fail first and succeed once the
    // reason is changed to 6.
    db().execute(QStringLiteral("create trigger TEST_ZNO_BI for ZNO active before insert position 0 as "
                                "begin if (new.DS1_T = 7) then exception E_TEST_ZNO; end"));
    auto fm = open(5);
    basics(*fm, 7);
    fm->acSave->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    messages.clear();
    EXPECT_EQ(fm->result(), QDialog::Rejected);
    // The row is still being inserted after the failure, so a second save can try it again.
    EXPECT_EQ(zno().State(), platform::db::DataSetState::Insert);
    EXPECT_EQ(fm->cbPovod->currentData().toInt(), 7);
    EXPECT_EQ(fm->edStad->text(), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO")), 0);
    // Nothing but the reason is entered anew; the second save relies on the stage and date that
    // survived the first.
    choose(fm->cbPovod, 6);
    fm->acSave->trigger();
    EXPECT_EQ(fm->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO where DS1_T = 6")), 1);
}

TEST_F(OncologyWindowTest, TheStaysCommandOpensItInStayModeAndTheSaveWritesIt)
{
    patient();
    TStacionarFM card;
    card.show();
    card.updateActions();
    // The command is disabled until the stay is being edited.
    EXPECT_FALSE(card.acAddAnother->isEnabled());
    card.acEdit->trigger();
    card.updateActions();
    ASSERT_TRUE(card.acAddAnother->isEnabled());
    // The window, filled and saved as a user would.
    QTimer::singleShot(0, [] {
        auto *fm = qobject_cast<TStacServFM *>(QApplication::activeModalWidget());
        ASSERT_TRUE(fm);
        basics(*fm, 6);
        fm->acSave->trigger();
    });
    card.acAddAnother->trigger();
    EXPECT_EQ(CallerModeCode, 6);
    // Saving the window has written nothing yet; the row reaches the table with the card's own
    // save below.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO")), 0);
    fillStay(d(1, 3, 2024));
    card.acSave->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO where IDH = 1 and DS1_T = 6")), 1);
}

TEST_F(OncologyWindowTest, ANewStayStartsItsOwnRecordAndLeavesTheOthers)
{
    patient();
    row(QStringLiteral("ZNO")).set(QStringLiteral("IDH"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("DS1_T"), 6).insert();
    reopen(zno(), {1});
    // The next generator value is 101, the key expected for the new stay.
    db().setGenerator(QStringLiteral("GEN_STAC_ID"), 100);
    TStacionarFM card;
    card.show();
    card.updateActions();
    card.acAdd->trigger();
    card.updateActions();
    const QVariant idh = get("IDH");
    QTimer::singleShot(0, [] {
        auto *fm = qobject_cast<TStacServFM *>(QApplication::activeModalWidget());
        ASSERT_TRUE(fm);
        // Stay 1 has a row with reason 6, so a blank reason shows that the window did not open on
        // it.
        EXPECT_TRUE(fm->cbPovod->currentText().isEmpty());
        fm->acCancel->trigger();
    });
    card.acAddAnother->trigger();
    EXPECT_TRUE(zno().IsEmpty());
    // No pending change may remain: neither the abandoned row nor a deletion of stay 1's row,
    // which a later save would write.
    EXPECT_EQ(zno().ChangeCount(), 0);
    EXPECT_EQ(idh.toInt(), 101);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZNO where IDH = 1 and DS1_T = 6")), 1);
    card.acCancel->trigger();
}

} // namespace

namespace {

TEST_F(OncologyWindowTest, TheVisitEditorsCommandShowsTheVisitsRowAndGivesTheStayStatementBack)
{
    patient();
    db().execute(QStringLiteral("insert into ZNO (IDV, IDP, DS1_T) values (10, 1, 6)"));
    // The row of visit 11 also belongs to stay 1 and has reason 3. Selecting by stay would show
    // it, so one row with reason 6 proves the selection by visit.
    db().execute(QStringLiteral("insert into ZNO (IDV, IDH, IDP, DS1_T) values (11, 1, 1, 3)"));
    RegisterHospital(registry());
    const QString byStay = zno().CommandText();
    // A handler that never ran would leave -1, which no expected value matches.
    int shownRows = -1;
    int shownReason = -1;
    QTimer::singleShot(0, [&] {
        auto *fm = qobject_cast<TStacServFM *>(QApplication::activeModalWidget());
        ASSERT_NE(fm, nullptr);
        shownRows = zno().RecordCount();
        shownReason = zno().FieldByName(QStringLiteral("DS1_T")).AsInteger();
        fm->reject();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("TStacServFM"), nullptr));
    EXPECT_EQ(shownRows, 1);
    EXPECT_EQ(shownReason, 6);
    // The command swaps the dataset's statement for its own run. Afterwards the stay's text is
    // back and the dataset is closed, so the next user has to open it.
    EXPECT_EQ(zno().CommandText(), byStay);
    EXPECT_FALSE(zno().Active());
}

} // namespace
