// The in-depth and reproductive-health dispanserisation cards with the real
// visit editor open on a visit: their new cards, save checks, date rules,
// rights, the close query, the print cells, and the adult card's print.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "app/tests/assembled/RegisterAll.h"
#include "core/TUserInfo.h"
#include "dispensary/DispCardRoutines.h"
#include "dispensary/TfmDD18.h"
#include "dispensary/TfmDDrz.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "reports/api/ReportLinks.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using platform::db::DataSetState;
using visits::testing::VisitRow;

namespace {

// Runs the two card windows, TfmDD18 and TfmDDrz, over a real visit editor and checks the card
// dataset, the messages and the stored rows. A case writes the patient and the visits first, then
// calls deep() or reproductive(), which go through open() to rebuild the editor, the card dataset
// and the window in that order. set() and value() work on the dataset beneath the window, so a
// case that needs a field's leaving rule must raise it itself. The current date, the user and the
// registry are shared by the whole process, so TearDown() resets them for the next test.
class DeepCardsTest : public visits::testing::VisitEditorTest
{
public:
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        RegisterAllLibraries();
        // Fixes the day the cards take for today, so that year and period checks do not depend on
        // when the tests run.
        TfmDDExam::Today = [] { return QDate(2025, 6, 20); };
        // The user is global, so it is first reset to defaults and then given only what these
        // cases need: an ID and the right to edit visits.
        CurrentUser = TUserInfo();
        CurrentUser.ID = 1;
        CurrentUser.VISITS_EDIT = true;
        addBooks();
    }
    // The card goes before the editor it was built on, and the registry is emptied only when no
    // window is left to use it.
    void TearDown() override
    {
        closeCard();
        editor.reset();
        registry().Clear();
        TfmDDExam::Today = [] { return QDate::currentDate(); };
        CurrentUser = TUserInfo();
        VisitEditorTest::TearDown();
    }
    // Writes straight to the table, so it has to run before open(), which loads the patient.
    void patient(const QDate &born, const QString &gender)
    {
        platform::db::Params p;
        p.set(QStringLiteral("B"), born).set(QStringLiteral("G"), gender);
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET BIRTHDAY = :B, GENDER = :G WHERE IDP = 1"), p);
    }
    // One number serves as the first two arguments of addVisit(), so visits of one test need
    // different idv values. The result code is 30 throughout.
    void visit(int idv, int purpose, const QDate &day, int place = 1)
    {
        addVisit(idv, idv, day, [purpose, place](VisitRow &v) {
            v.set(QStringLiteral("PURPOSE"), purpose).set(QStringLiteral("RESULT"), 30)
                .set(QStringLiteral("WHERE_SERV_KOD"), place);
        });
    }
    // Starts afresh on each call: the old card and editor are dropped before the patient is opened
    // again, so rows written between two calls are seen. A reference returned by an earlier call
    // is dead afterwards.
    template <class Window>
    Window &open(int idv, const QString &sql)
    {
        closeCard();
        editor.reset();
        openPatient();
        editor = showEditor();
        goToVisit(idv);
        QApplication::processEvents();
        cards = std::make_unique<DispCardRoutines>(*dm);
        cards->OpenCards(1, sql);
        auto *w = new Window(*dm, *cards, editor.get());
        card.reset(w);
        // Shown without modality so that control returns to the test, which then drives the window
        // step by step.
        card->setModal(false);
        card->show();
        card->activateWindow();
        // Qt moves the keyboard focus only within an active window, and the leaving rules checked
        // below depend on it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
        return *w;
    }
    TfmDD18 &deep(int idv) { return open<TfmDD18>(idv, DispCardRoutines::kDeepCardsSql); }
    TfmDDrz &reproductive(int idv) { return open<TfmDDrz>(idv, DispCardRoutines::kReproductiveCardsSql); }
    // Events are processed between hiding and deleting, so work the window has posted runs while
    // it still exists. The dataset is released after the window that shows it. Both null checks
    // make a call with nothing open harmless.
    void closeCard()
    {
        if (card) {
            card->hide();
            QApplication::processEvents();
            card.reset();
        }
        if (cards)
            cards->Release();
        cards.reset();
    }
    // Usable only between open() and closeCard(), because cards is null at other times.
    platform::db::ClientDataSet &cds() { return cards->Card(); }
    QVariant value(const char *column) { return cds().FieldByName(QString::fromLatin1(column)).Value(); }
    // Changes the dataset and not the widget, so no editingFinished is raised. Cases that test a
    // date rule emit that signal themselves.
    void set(const char *column, const QVariant &v) { cds().FieldByName(QString::fromLatin1(column)).SetValue(v); }
    QString lastText() { return messages.records().empty() ? QString() : messages.records().back().text; }
    // What passes the checks common to both cards.
    void completeResults()
    {
        set("REZ_DISP", 1);
        set("GR_ZDR", 1);
        card->Diagnosis(1)->setText(QStringLiteral("I10"));
    }
    // The print's cells: the link takes the fill into a bare workbook.
    std::unique_ptr<platform::sheet::Workbook> printed(QString *code)
    {
        auto book = std::make_unique<platform::sheet::Workbook>();
        platform::sheet::Workbook *b = book.get();
        // Replaces the report link with one that notes the report code and runs the card's fill
        // function on an empty workbook, so no template is needed. The raw pointer is used because
        // the lambda has to be copyable, while the book itself is handed to the caller.
        registry().SetLink(links::PrintReportDocument,
                           [b, code](QWidget *, const QString &c,
                                     const std::function<void(platform::sheet::Workbook &)> &fill) {
                               *code = c;
                               fill(*b);
                               return true;
                           });
        card->acPrint->trigger();
        return book;
    }

    std::unique_ptr<TVisitsFM> editor;
    std::unique_ptr<DispCardRoutines> cards;
    // Declared last, so it would also be destroyed first, before the dataset and the editor it
    // uses.
    std::unique_ptr<TfmDDExam> card;
};

TEST_F(DeepCardsTest, NewInDepthCardTakesTheVisitAndTheWorkYear)
{
    patient(QDate(1970, 3, 1), QStringLiteral("Мужской"));
    // Two days in January lie on either side of a boundary: on the 10th the new card still counts
    // for 2024 with period 0124, on the 15th for 2025 with 0125.
    for (const auto &[today, year, period] : {std::tuple{QDate(2025, 1, 10), 2024, "0124"},
                                              std::tuple{QDate(2025, 1, 15), 2025, "0125"}}) {
        // The init-capture makes a copy under the same name, because C++17 does not let a lambda
        // capture a structured binding directly.
        TfmDDExam::Today = [today = today] { return today; };
        // Gives visits 20 and 25, so the second round does not clash with the first. The place is
        // 9 here, and both new cards come out with MBR at 1.
        visit(10 + today.day(), 17, today, 9);
        TfmDD18 &w = deep(10 + today.day());
        w.acAdd->trigger();
        EXPECT_EQ(value("DD_TYPE").toInt(), 8);
        EXPECT_EQ(value("YEAR_D").toInt(), year);
        EXPECT_EQ(value("PERIOD_R").toString(), QString::fromLatin1(period));
        for (const char *column : {"DAT_B_DD", "DAT_E_DD", "TERAP"})
            EXPECT_EQ(value(column).toDate(), today) << column;
        EXPECT_EQ(value("MBR").toInt(), 1);
        EXPECT_EQ(value("DD_STAGE").toInt(), 1);
        // Drops the unsaved card, so the next round finds the patient without cards again.
        w.bCancelClick();
    }
}

TEST_F(DeepCardsTest, InDepthSaveChecksClearStageTwoDatesOneByOne)
{
    patient(QDate(1970, 3, 1), QStringLiteral("Мужской"));
    TfmDDExam::Today = [] { return QDate(2025, 6, 20); };
    visit(10, 17, QDate(2025, 6, 10));
    TfmDD18 &w = deep(10);
    w.acAdd->trigger();
    completeResults();
    // BAK is left out on purpose: with the three other dates present, it is what the first save
    // stops at.
    for (const char *column : {"SATURA", "SPIRO", "KAK"})
        set(column, QDate(2025, 6, 10));
    w.acSaveExecute();
    EXPECT_EQ(lastText(), QStringLiteral("Не задана дата BАК!"));
    set("BAK", QDate(2025, 6, 10));
    // All three are set at once although the card is at stage 1. Each save reports one of them,
    // empties it and stops, so three saves are needed to get past them, in the order EHOKARD, KT,
    // DUPLEX.
    for (const char *column : {"EHOKARD", "KT", "DUPLEX"})
        set(column, QDate(2025, 6, 11));
    for (const auto &[text, column] : {std::pair{"Эхокардиогарфия выполняется на 2 этапе!", "EHOKARD"},
                                       std::pair{"KT выполняется на 2 этапе!", "KT"},
                                       std::pair{"Дуплекс выполняется на 2 этапе!", "DUPLEX"}}) {
        w.acSaveExecute();
        EXPECT_EQ(lastText(), QString::fromUtf8(text));
        EXPECT_TRUE(value(column).isNull()) << column;
        EXPECT_EQ(cds().State(), DataSetState::Insert);
    }
    // "Моб.бригада" unticked stores 99; the year of the card other than
    // today's warns and saves.
    set("YEAR_D", 2024);
    set("MBR", 0);
    w.acSaveExecute();
    // Today is in 2025 and the card says 2024. The message is shown, but the two queries below
    // find the row, so it is a warning and not a refusal.
    EXPECT_EQ(lastText(), QStringLiteral("Текущий год = 2025"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT OTDEL FROM PAT_KARTA_UDD WHERE IDP = 1")).toInt(), 99);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DD_TYPE FROM PAT_KARTA_UDD WHERE IDP = 1")).toInt(), 8);
}

TEST_F(DeepCardsTest, ReproductiveCardOfAManAndItsDates)
{
    patient(QDate(1990, 3, 1), QStringLiteral("Мужской"));
    visit(10, 17, QDate(2025, 6, 10));
    TfmDDrz &w = reproductive(10);
    EXPECT_TRUE(w.pnMann->isVisible());
    EXPECT_FALSE(w.pnWoman->isVisible());
    w.acAdd->trigger();
    EXPECT_EQ(value("DD_TYPE").toInt(), 9);
    // The visit's date goes into the specialist's field that fits the patient's sex. For this man
    // that is UROL, and GIN stays empty.
    EXPECT_EQ(value("UROL").toDate(), QDate(2025, 6, 10));
    EXPECT_TRUE(value("GIN").isNull());
    // A stage-1 card keeps its stage-2 dates and needs no examination date.
    set("UROL", QVariant());
    set("SPERM", QDate(2025, 6, 12));
    set("YEAR_D", 2025);
    completeResults();
    // Saves with UROL emptied and a later-stage date filled in, a combination the in-depth card
    // would correct by clearing the date.
    w.acSaveExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT SPERM FROM PAT_KARTA_DRZ WHERE IDP = 1")).toDate(), QDate(2025, 6, 12));
}

TEST_F(DeepCardsTest, ReproductiveCardOfAPatientWithoutSexIsAWomansAndPurpose171Warns)
{
    // Born on 1 March 2008, the patient is 17 on the day of the visit, 10 June 2025, which is what
    // the warning is about.
    patient(QDate(2008, 3, 1), QString());
    visit(10, 171, QDate(2025, 6, 10));
    TfmDDrz &w = reproductive(10);
    EXPECT_EQ(lastText(), QStringLiteral("Пациенту меньше 18 лет!"));
    EXPECT_TRUE(w.pnWoman->isVisible());
    EXPECT_FALSE(w.Control(QStringLiteral("YEAR_D"))->isVisible());
    w.acAdd->trigger();
    EXPECT_EQ(value("GIN").toDate(), QDate(2025, 6, 10));
    EXPECT_TRUE(value("UROL").isNull());
    // The repeated gynaecologist's date later than the end date moves it.
    set("GIN2", QDate(2025, 6, 15));
    auto *gin2 = w.ControlAs<platform::ui::NullableDateEdit>(QStringLiteral("GIN2"));
    // set() has not touched the editor, so the signal is emitted by hand to run the rule. The end
    // date then moves from the 10th to the 15th.
    emit gin2->editingFinished();
    EXPECT_EQ(value("DAT_E_DD").toDate(), QDate(2025, 6, 15));
    messages.clear();
    visit(11, 7, QDate(2025, 6, 10));
    reproductive(11);
    // The same patient with purpose 7 opens the reproductive card without a message, so the age
    // warning here depends on the purpose.
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(DeepCardsTest, RightsAndTheCloseQueryKeepTheWindowOpen)
{
    patient(QDate(1970, 3, 1), QStringLiteral("Женский"));
    visit(10, 17, QDate(2025, 6, 10));
    for (int kind : {8, 9}) {
        // The cast gives both branches of the conditional a common type, since the two window
        // classes are related only through TfmDDExam.
        TfmDDExam &w = kind == 8 ? static_cast<TfmDDExam &>(deep(10)) : reproductive(10);
        EXPECT_TRUE(w.acAdd->isEnabled()) << kind;
        CurrentUser.VISITS_EDIT = false;
        // Called by hand because the right changed while the window was open, and the state of the
        // actions has to be worked out again.
        w.UpdateActions();
        EXPECT_FALSE(w.acAdd->isEnabled()) << kind;
        // Goes past the disabled action and calls the handler itself, which must refuse as well:
        // no record may appear.
        w.acAddExecute();
        EXPECT_TRUE(cds().IsEmpty()) << kind;
        CurrentUser.VISITS_EDIT = true;
    }
    for (int kind : {8, 9}) {
        TfmDDExam &w = kind == 8 ? static_cast<TfmDDExam &>(deep(10)) : reproductive(10);
        w.acAdd->trigger();
        set("REZ_DISP", QVariant());
        // Yes answers the question about saving. The missing REZ_DISP then stops the save, so
        // close() returns false and the typed card stays in insert state.
        messages.queueAnswer(platform::ui::MessageButton::Yes);
        EXPECT_FALSE(w.close()) << kind;
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(cds().State(), DataSetState::Insert);
        w.bCancelClick();
    }
}

TEST_F(DeepCardsTest, ReproductivePrintFillsItsRowsInUdogvn)
{
    patient(QDate(2004, 3, 10), QStringLiteral("Женский"));
    visit(10, 17, QDate(2024, 3, 10));
    // Made, saved and closed, then opened again, so that the print is taken from a card that is
    // already stored.
    reproductive(10).acAdd->trigger();
    completeResults();
    set("MIC_MAZ", QDate(2024, 3, 5));
    set("YMIC_MAZ", 1);
    card->acSaveExecute();
    closeCard();
    TfmDDrz &w = reproductive(10);
    ASSERT_TRUE(w.acPrint->isEnabled());
    QString code;
    const auto b = printed(&code);
    EXPECT_EQ(code, QStringLiteral("УДОГВН"));
    // TextRC() takes the row first and the column second.
    EXPECT_EQ(b->TextRC(33, 2), QStringLiteral("7305"));
    EXPECT_EQ(b->TextRC(32, 3), QStringLiteral("3"));
    EXPECT_EQ(b->TextRC(46, 2), QStringLiteral("I10"));
    EXPECT_EQ(b->TextRC(52, 2), QStringLiteral("10.03.2024"));
    // Row 53 shows the smear entered above: its date in column 2 and the flag YMIC_MAZ in column
    // 3.
    EXPECT_EQ(b->TextRC(53, 2), QStringLiteral("05.03.2024"));
    EXPECT_EQ(b->TextRC(53, 3), QStringLiteral("1"));
    EXPECT_EQ(b->TextRC(64, 4), QStringLiteral("UROL2"));
    // A row whose examination was not entered stays blank.
    EXPECT_TRUE(b->TextRC(40, 2).isEmpty());
}

TEST_F(DeepCardsTest, InDepthLeavingRulesAndTheMobileBrigade)
{
    patient(QDate(1970, 3, 1), QStringLiteral("Мужской"));
    visit(10, 17, QDate(2025, 6, 10));
    TfmDD18 &w = deep(10);
    w.acAdd->trigger();
    // Not a number: said, and the text stays.
    auto *saturation = w.ControlAs<QLineEdit>(QStringLiteral("SATURAV"));
    // The page has to be in front, since a field on a hidden tab page cannot take the focus.
    w.pcDD->setCurrentWidget(w.tsExam);
    saturation->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    saturation->setText(QStringLiteral("abc"));
    w.bCancel->setFocus(Qt::TabFocusReason);
    // Events are processed twice, so that anything posted while the first pass handles the focus
    // change is run as well.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(lastText(), QStringLiteral("Должно быть число"));
    EXPECT_EQ(saturation->text(), QStringLiteral("abc"));
    // Emptied so that the save at the end is not given the bad text. The column is then expected
    // to be NULL.
    saturation->clear();
    // The therapist's date later than the end date moves it; an earlier one
    // does not.
    set("TERAP", QDate(2025, 6, 15));
    emit w.ControlAs<platform::ui::NullableDateEdit>(QStringLiteral("TERAP"))->editingFinished();
    EXPECT_EQ(value("DAT_E_DD").toDate(), QDate(2025, 6, 15));
    set("TERAP", QDate(2025, 6, 12));
    emit w.ControlAs<platform::ui::NullableDateEdit>(QStringLiteral("TERAP"))->editingFinished();
    EXPECT_EQ(value("DAT_E_DD").toDate(), QDate(2025, 6, 15));
    for (const char *column : {"SATURA", "SPIRO", "KAK", "BAK"})
        set(column, QDate(2025, 6, 10));
    set("YEAR_D", 2025);
    set("MBR", 1);
    completeResults();
    w.acSaveExecute();
    // With MBR at 1 the stored OTDEL is 98, the counterpart of the 99 written when it is 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT OTDEL FROM PAT_KARTA_UDD WHERE IDP = 1")).toInt(), 98);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT SATURAV FROM PAT_KARTA_UDD WHERE IDP = 1")).isNull());
}

// The coded boxes of the adult card's frame: the doctor's caption on a new
// card, a hint on hovering, a picker writing its code and activation
// running again after it (purpose 7 warns a patient of 17 once more).
TEST_F(DeepCardsTest, InDepthCodedBoxesHintPickAndActivateAgain)
{
    // Stands in for the doctor list and returns at once with code 101, so F3 opens no window that
    // would wait for input.
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [](QWidget *) {
        return std::optional<PickedRow>(PickedRow{1, QStringLiteral("101"), QStringLiteral("Иванова")});
    });
    patient(QDate(2008, 3, 1), QStringLiteral("Мужской"));
    visit(10, 7, QDate(2025, 6, 10));
    messages.clear();
    TfmDD18 &w = deep(10);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Пациенту меньше 18 лет!")});
    w.acAdd->trigger();
    ASSERT_EQ(cds().State(), DataSetState::Insert);
    EXPECT_EQ(w.laDoctor->text(), editor->laDoctorFamily->text());
    const QString doctor = QStringLiteral("Терапевт Иванова Анна Петровна");
    auto *kak = w.ControlAs<QLineEdit>(QStringLiteral("KAKK"));
    kak->setText(QStringLiteral("101"));
    // Qt sends a tooltip event only after the mouse has rested for a while. Sending one directly
    // makes the window look up the name for the code in the box at once.
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), kak->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(kak, &hover);
    EXPECT_EQ(kak->toolTip(), doctor);
    auto *spiro = w.ControlAs<QLineEdit>(QStringLiteral("SPIROK"));
    spiro->setFocus();
    QTest::keyClick(spiro, Qt::Key_F3);
    EXPECT_EQ(value("SPIROK").toInt(), 101);
    EXPECT_EQ(spiro->toolTip(), doctor);
    // One warning comes from opening the window and one from its activation after the picker.
    // Comparing the full list also rules out a third.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Пациенту меньше 18 лет!"),
                                             QStringLiteral("Пациенту меньше 18 лет!")}));
}

TEST_F(DeepCardsTest, AReproductiveCardReattachedKeepsItsType)
{
    patient(QDate(1990, 3, 1), QStringLiteral("Мужской"));
    visit(10, 17, QDate(2025, 6, 10));
    visit(11, 17, QDate(2025, 6, 18));
    // The card is written directly to the table for visit 10, while the window is opened on visit
    // 11, so saving has to deal with a card of another visit.
    row(QStringLiteral("PAT_KARTA_DRZ")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("IDV"), 10).set(QStringLiteral("DD_TYPE"), 9).set(QStringLiteral("DD_STAGE"), 1)
        .set(QStringLiteral("DAT_B_DD"), QDate(2025, 6, 10)).set(QStringLiteral("DAT_E_DD"), QDate(2025, 6, 10))
        .set(QStringLiteral("UROL"), QDate(2025, 6, 10)).set(QStringLiteral("YEAR_D"), 2025)
        .set(QStringLiteral("PERIOD_R"), "0625").set(QStringLiteral("REZ_DISP"), 1)
        .set(QStringLiteral("GR_ZDR"), 1).set(QStringLiteral("MKB1"), "I10").insert();
    TfmDDrz &w = reproductive(11);
    w.acEdit->trigger();
    ASSERT_EQ(cds().State(), DataSetState::Edit);
    // The repeated urologist's date later than the end date moves it.
    set("UROL2", QDate(2025, 6, 12));
    emit w.ControlAs<platform::ui::NullableDateEdit>(QStringLiteral("UROL2"))->editingFinished();
    EXPECT_EQ(value("DAT_E_DD").toDate(), QDate(2025, 6, 12));
    // Queued before the save, which asks the question while it runs.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    w.acSaveExecute();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT IDV FROM PAT_KARTA_DRZ WHERE ID = 1")).toInt(), 11);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DD_TYPE FROM PAT_KARTA_DRZ WHERE ID = 1")).toInt(), 9);
    // The urologist's date follows the new visit to the 18th, though the card held the 10th, while
    // its type stays 9.
    EXPECT_EQ(scalar(QStringLiteral("SELECT UROL FROM PAT_KARTA_DRZ WHERE ID = 1")).toDate(), QDate(2025, 6, 18));
    // The new visit has no diagnosis: the old visit's one is not kept.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(MKB1, '') FROM PAT_KARTA_DRZ WHERE ID = 1")).toString(),
              QString());
}

TEST_F(DeepCardsTest, TheOpenerGivesTheCardDatasetBack)
{
    patient(QDate(1970, 3, 1), QStringLiteral("Мужской"));
    visit(10, 7, QDate(2025, 6, 10));
    // The two cards lie in different tables and have different IDs, 1 and 5, so the checks can
    // tell which table the shared dataset is reading.
    row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("IDV"), 10).set(QStringLiteral("DAT_B_DD"), QDate(2025, 6, 1)).insert();
    row(QStringLiteral("PAT_KARTA_UDD")).set(QStringLiteral("ID"), 5).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("IDV"), 10).set(QStringLiteral("DD_TYPE"), 8)
        .set(QStringLiteral("DAT_B_DD"), QDate(2025, 6, 1)).insert();
    openPatient();
    editor = showEditor();
    goToVisit(10);
    bool shown = false;
    // Arranged before Run(), which comes back only when the modal window has closed. Inside it the
    // dataset holds the in-depth card, recognised by its type 8.
    platform::ui::testkit::whenModal<TfmDD18>([&](TfmDD18 *w) {
        shown = true;
        EXPECT_EQ(dm->FcdsDD->FieldByName(QStringLiteral("DD_TYPE")).AsInteger(), 8);
        w->bCancel->click();
    });
    messages.clear();
    EXPECT_TRUE(registry().Run(QStringLiteral("TfmDD18"), editor.get()));
    // Without this check the test could pass even if the window had never opened and its inner
    // expectations had not run.
    EXPECT_TRUE(shown);
    platform::db::ClientDataSet *cards = dm->PatientData(dm->FcdsDD);
    ASSERT_TRUE(cards->Active());
    EXPECT_EQ(cards->RecordCount(), 1);
    // After the window closes, the dataset must again be open on PAT_KARTA_DD, whose card has ID
    // 1, and not on the in-depth card with ID 5.
    EXPECT_EQ(cards->FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    messages.clear();
}

} // namespace
