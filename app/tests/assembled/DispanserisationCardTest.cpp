// The dispanserisation card over the fixture database with the real visit
// editor open on a visit: making a card (its values, kinds and the adults'
// eligibility), the save chains, the leaving rules, re-attaching, the rights,
// a refused write, and the opener giving the card dataset back.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "app/tests/assembled/RegisterAll.h"
#include "core/TUserInfo.h"
#include "dispensary/DispCardRoutines.h"
#include "dispensary/TfmDD.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using platform::db::DataSetState;
using platform::ui::MessageButton;
using platform::ui::NullableDateEdit;
using visits::testing::VisitRow;

namespace {

// Exercises the TfmDD window from making a card to saving, re-attaching and deleting it, with a
// real visit editor behind it. A case first writes the patient, visits and diagnoses, then calls
// open() or completeAdultCard(), and after that works through actions, widgets or the dataset.
// What the window holds is read with value(), what reached the table with stored() or count(). The
// date below is the default day of a visit, ten days before the date the window is told is today,
// so a test can see which of the two a field was given.
const QDate kVisitDay(2025, 6, 10);

// Holds the editor, the card dataset and the window of the running case. Each depends on the one
// before it, so they are made in that order and dropped in reverse, apart from the editor, which
// open() also renews.
class DispanserisationCardTest : public visits::testing::VisitEditorTest
{
public:
    // The base fixture comes first, as the rest builds on it. Today and CurrentUser belong to the
    // whole process and are set to known values here, then put back in TearDown().
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        RegisterAllLibraries();
        TfmDD::Today = [] { return QDate(2025, 6, 20); };
        CurrentUser = TUserInfo();
        CurrentUser.ID = 1;
        CurrentUser.VISITS_EDIT = true;
        addBooks();
    }
    // Windows go first, then the registry and the global values, and the base fixture last,
    // because the dataset and the windows still use what it set up.
    void TearDown() override
    {
        closeCard();
        editor.reset();
        registry().Clear();
        TfmDD::Today = [] { return QDate::currentDate(); };
        CurrentUser = TUserInfo();
        VisitEditorTest::TearDown();
    }

    // Patient 1 as the case needs him.
    void patient(int born, const QString &gender, int category = 0, const QDate &fluo = {})
    {
        // The birthday is 1 March of the given year. All four columns are written on each call, so
        // a call that leaves out the category or the X-ray date resets them to 0 and NULL.
        platform::db::Params p;
        p.set(QStringLiteral("B"), QDate(born, 3, 1)).set(QStringLiteral("G"), gender)
            .set(QStringLiteral("C"), category).set(QStringLiteral("F"), fluo.isValid() ? QVariant(fluo) : QVariant());
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET BIRTHDAY = :B, GENDER = :G, IDPF = :C, DATE_FLUO = :F "
                                      "WHERE IDP = 1"),
                       p);
    }
    // An examination visit (result 30) with its insurance.
    void visit(int idv, int purpose, const QDate &day = kVisitDay, int place = 1)
    {
        // The insurance and blood pressure values are fixed, and the new-card test looks for the
        // same ones in the card: 5, АБ, 123456, 130 and 80. A case that needs other values changes
        // the row afterwards.
        addVisit(idv, idv, day, [purpose, place](VisitRow &v) {
            v.set(QStringLiteral("PURPOSE"), purpose)
                .set(QStringLiteral("RESULT"), 30)
                .set(QStringLiteral("WHERE_SERV_KOD"), place)
                .set(QStringLiteral("COMP"), 5)
                .set(QStringLiteral("POLSERIA"), QStringLiteral("АБ"))
                .set(QStringLiteral("POLNUM"), QStringLiteral("123456"))
                .set(QStringLiteral("CARE_GENDER"), QStringLiteral("Новый ОМС"))
                .set(QStringLiteral("DATE_POL"), QDate(2020, 1, 15))
                .set(QStringLiteral("HIGH_BLOOD_PRESSURE"), 130)
                .set(QStringLiteral("LOW_BLOOD_PRESSURE"), 80);
        });
    }
    // caseKod decides whether a card picks the diagnosis up, and dispType whether it counts as
    // taken under observation.
    void diagnosis(int idd, int idv, const QString &code, int caseKod, int dispType = 0)
    {
        core::testing::DiagnosisRow(rows(), idd, idv, 1, code)
            .set(QStringLiteral("CASE_KOD"), caseKod)
            .set(QStringLiteral("DISP_TYPE"), dispType)
            .insert();
    }

    // The editor on the visit and the card over the patient's cards, shown
    // as the opener shows it (not modally, so that the test can drive it).
    TfmDD &open(int idv)
    {
        // Everything from the previous call is taken down first, so the editor and the card are
        // loaded from the current rows. References from an earlier call must not be used after
        // this one.
        closeCard();
        editor.reset();
        openPatient();
        editor = showEditor();
        goToVisit(idv);
        QApplication::processEvents();
        cards = std::make_unique<DispCardRoutines>(*dm);
        // The dataset is filled before the window is made, because the window is built on top of
        // it.
        cards->OpenCards(1);
        card = std::make_unique<TfmDD>(*dm, *cards, editor.get());
        card->setModal(false);
        card->show();
        card->activateWindow();
        // Without an active window Qt reports no focus widget, and the checks on focus and leaving
        // rules would fail for the wrong reason.
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
        return *card;
    }
    // Hides the window and lets its pending events run before deleting it, then releases the
    // dataset it was showing. It may be called when nothing is open.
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
    platform::db::ClientDataSet &cds() { return cards->Card(); }
    QVariant value(const char *column) { return cds().FieldByName(QString::fromLatin1(column)).Value(); }
    // Bypasses the widgets, so the rules for leaving a field do not run until leave() is called on
    // it.
    void set(const char *column, const QVariant &v) { cds().FieldByName(QString::fromLatin1(column)).SetValue(v); }
    // Reads the table and not the open dataset, so it shows only saved values. It selects by
    // patient alone and therefore suits cases with one stored card.
    QVariant stored(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM PAT_KARTA_DD WHERE IDP = 1").arg(QString::fromLatin1(column)));
    }
    // The focus put into the field and moved on, as Tab does.
    void leave(QWidget *field)
    {
        // Brings the page that contains the field to the front, since a field on a hidden page
        // cannot take the focus.
        card->pcDD->setCurrentWidget(card->pcDD->widget(0));
        for (int i = 0; i < card->pcDD->count(); ++i)
            if (card->pcDD->widget(i)->isAncestorOf(field))
                card->pcDD->setCurrentIndex(i);
        field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Cancel takes the focus but is not pressed, so only the rule for leaving the field runs.
        // Two rounds of events follow, the second for whatever the first has posted.
        card->bCancel->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    QString lastText() { return messages.records().empty() ? QString() : messages.records().back().text; }

    // A purpose-17 card made and filled so that every adult check passes.
    TfmDD &completeAdultCard(int idv)
    {
        // The patient and the visit must exist already. The card is left unsaved in insert state,
        // so a case can spoil one value and see which check stops the save.
        TfmDD &w = open(idv);
        w.acAdd->trigger();
        EXPECT_EQ(cds().State(), DataSetState::Insert);
        set("DAT_B_DD", QDate(2025, 6, 1));
        set("ANKETA", QDate(2025, 6, 2));
        set("REZ_DISP", 1);
        set("GR_ZDR", 1);
        w.Diagnosis(1)->setText(QStringLiteral("I10"));
        return w;
    }

    std::unique_ptr<TVisitsFM> editor;
    std::unique_ptr<DispCardRoutines> cards;
    std::unique_ptr<TfmDD> card;
};

TEST_F(DispanserisationCardTest, NewAdultCardTakesTheVisitThePatientAndTheDiagnoses)
{
    // With today at 14 January 2025, the card is still counted for 2024 and its period is 0124,
    // although the visit itself took place in 2025.
    TfmDD::Today = [] { return QDate(2025, 1, 14); };
    patient(1970, QStringLiteral("Мужской"), 0, QDate(2024, 5, 5));
    visit(10, 17, QDate(2025, 1, 10), 9);
    // The main diagnosis leads the visit's list.
    core::testing::DiagnosisRow(rows(), 1, 10, 1, QStringLiteral("I10")).mainInVisit(1)
        .set(QStringLiteral("CASE_KOD"), 0).set(QStringLiteral("DISP_TYPE"), 1).insert();
    // Its case kind is 1, which a new card passes over. It stands between two accepted diagnoses
    // to show that skipping it leaves no gap: J06.9 lands in MKB2.
    diagnosis(2, 10, QStringLiteral("S06.0"), 1);
    diagnosis(3, 10, QStringLiteral("J06.9"), 3);
    // GEN_ID with a step of 0 reads the Firebird generator without advancing it, so the new card
    // should receive exactly the next number.
    const int before = scalar(QStringLiteral("SELECT GEN_ID(GEN_MO_ID, 0) FROM RDB$DATABASE")).toInt();
    TfmDD &w = open(10);
    // The patient has no cards yet, so adding is possible and there is nothing to print.
    EXPECT_TRUE(w.acAdd->isEnabled());
    EXPECT_FALSE(w.acPrint->isEnabled());
    w.acAdd->trigger();
    EXPECT_EQ(value("ID").toInt(), before + 1);
    EXPECT_EQ(value("IDP").toInt(), 1);
    EXPECT_EQ(value("IDV").toInt(), 10);
    EXPECT_EQ(value("DD_TYPE").toInt(), 3);
    EXPECT_EQ(value("YEAR_D").toInt(), 2024);
    EXPECT_EQ(value("PERIOD_R").toString(), QStringLiteral("0124"));
    EXPECT_EQ(value("MBR").toInt(), 1);
    EXPECT_EQ(value("TER").toDate(), QDate(2025, 1, 10));
    EXPECT_EQ(value("DAT_E_DD").toDate(), QDate(2025, 1, 10));
    // Taken from the patient's own record, where patient() put it, and not from the visit.
    EXPECT_EQ(value("FLUOR").toDate(), QDate(2024, 5, 5));
    // The entry date is today, the 14th, while the therapist's and the end date follow the visit
    // on the 10th.
    EXPECT_EQ(value("DATE_INPUT").toDate(), QDate(2025, 1, 14));
    EXPECT_EQ(value("DOCTOR").toInt(), 101);
    EXPECT_EQ(value("SAD").toInt(), 130);
    EXPECT_EQ(value("DAD").toInt(), 80);
    EXPECT_EQ(value("SMO").toInt(), 5);
    EXPECT_EQ(value("POLSER").toString(), QStringLiteral("АБ"));
    EXPECT_EQ(value("POLNUM").toString(), QStringLiteral("123456"));
    EXPECT_EQ(value("VPOLIS").toString(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(value("DATE_POL").toDate(), QDate(2020, 1, 15));
    EXPECT_EQ(value("DD_STAGE").toInt(), 1);
    // QVariant(0) differs from a null one, so these flags must really be written as 0. The second
    // list below must be left NULL.
    for (const char *column : {"YANTROP", "YGEMOGL", "YEZO", "KURENIE", "PRIVIT", "KON_IND", "YUZP", "SHKOLA"})
        EXPECT_EQ(value(column), QVariant(0)) << column;
    for (const char *column : {"YTRIG", "YPROSTAT", "YTER", "YNEVR"})
        EXPECT_TRUE(value(column).isNull()) << column;
    // The first and the third diagnosis (case kinds 0 and 3), the first
    // taken under observation.
    EXPECT_EQ(value("MKB1").toString(), QStringLiteral("I10"));
    EXPECT_EQ(value("MKB2").toString(), QStringLiteral("J06.9"));
    EXPECT_TRUE(value("MKB3").isNull());
    // Only the first diagnosis was given DISP_TYPE 1, so DU1 is set and DU2 is 0.
    EXPECT_EQ(value("DU1").toInt(), 1);
    EXPECT_EQ(value("DU2").toInt(), 0);
    EXPECT_EQ(w.DiagnosisName(1)->text(), QStringLiteral("Гипертензия"));
    EXPECT_EQ(w.laDoctor->text(), editor->laDoctorFamily->text());
    EXPECT_TRUE(w.Control(QStringLiteral("DAT_B_DD"))->isEnabled());
    EXPECT_TRUE(w.bSave->isEnabled());
    EXPECT_FALSE(w.acAdd->isEnabled());
    // The visit editor's diagnoses are left unfiltered.
    EXPECT_FALSE(dm->cdsDiseases->Filtered());
}

TEST_F(DispanserisationCardTest, CardKindAndPagesFollowThePurpose)
{
    patient(1970, QStringLiteral("Женский"));
    // Maps the purpose of the visit to the card's type and to the pages shown. Purposes 7 and 11
    // give the same type, 4, but only 11 has the children's page, so the type alone does not
    // decide the layout.
    const struct
    {
        int purpose, kind;
        bool stage2, children;
    } cases[] = {{17, 3, true, false}, {7, 4, false, false}, {11, 4, false, true}, {13, 2, false, true},
                 {14, 1, false, true}};
    int idv = 20;
    for (const auto &c : cases)
        visit(idv++, c.purpose);
    // The visits were numbered from 20 in the order of the table, so starting again from 20 pairs
    // each case with its own visit.
    idv = 20;
    for (const auto &c : cases) {
        TfmDD &w = open(idv++);
        w.acAdd->trigger();
        EXPECT_EQ(value("DD_TYPE").toInt(), c.kind) << c.purpose;
        // The pages stay in the tab widget and are only hidden, so their index remains valid and
        // the visibility of the tab is what has to be asked.
        EXPECT_EQ(w.pcDD->isTabVisible(w.pcDD->indexOf(w.tsEtap2)), c.stage2) << c.purpose;
        EXPECT_EQ(w.pcDD->isTabVisible(w.pcDD->indexOf(w.tsChild)), c.children) << c.purpose;
        // Types 1 and 2 are the children's cards, which open straight on their own page.
        if (c.kind < 3) {
            EXPECT_EQ(w.pcDD->currentWidget(), w.tsChild);
            EXPECT_EQ(value("TER").toDate(), kVisitDay);
        }
        w.bCancel->click();
    }
    // All five cards were cancelled, so none may have reached the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD")), 0);
}

TEST_F(DispanserisationCardTest, PickersWriteTheCodeAndActivationRunsAgain)
{
    // Answers at once with doctor 101 in place of a list window.
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [](QWidget *) {
        return std::optional<PickedRow>(PickedRow{1, QStringLiteral("101"), QStringLiteral("Иванова")});
    });
    patient(1970, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &w = open(10);
    w.acAdd->trigger();
    // A picker on a stage-2 row: the code and its name, then "Этап 1" again.
    w.pcDD->setCurrentWidget(w.tsEtap2);
    auto *who = w.ControlAs<QLineEdit>(QStringLiteral("HIR_URK"));
    who->setFocus();
    QTest::keyClick(who, Qt::Key_F3);
    EXPECT_EQ(value("HIR_URK").toInt(), 101);
    EXPECT_EQ(who->toolTip(), QStringLiteral("Терапевт Иванова Анна Петровна"));
    // The page was set to the second stage just before. Its return to the first shows that
    // activation ran again once the picker had finished.
    EXPECT_EQ(w.pcDD->currentWidget(), w.tsEtap1);
    // The card's own doctor shows the name beside it.
    auto *doctor = w.ControlAs<QLineEdit>(QStringLiteral("DOCTOR"));
    set("DOCTOR", QVariant());
    // Cleared together with the code, so the name seen afterwards must have been written by the
    // picker.
    w.laDoctor->clear();
    // A double click is the second way to the picker, next to F3.
    QTest::mouseDClick(doctor, Qt::LeftButton);
    EXPECT_EQ(value("DOCTOR").toInt(), 101);
    EXPECT_EQ(w.laDoctor->text(), QStringLiteral("Терапевт Иванова Анна Петровна"));
    w.bCancel->click();

    // Purpose 7 with a patient of 17: warned when shown and after a picker.
    patient(2008, QStringLiteral("Мужской"));
    visit(11, 7);
    messages.clear();
    TfmDD &young = open(11);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Пациенту меньше 18 лет!")});
    young.acAdd->trigger();
    ASSERT_EQ(cds().State(), DataSetState::Insert);
    // The preventive examination hides the unmarked editors.
    EXPECT_FALSE(young.Control(QStringLiteral("KAKR"))->isVisible());
    // Visibility is checked in both directions: HOLESTL is hidden for purpose 7 while HOLESTK
    // stays, so the rule works on single fields and not on whole pages.
    EXPECT_FALSE(young.Control(QStringLiteral("HOLESTL"))->isVisible());
    EXPECT_TRUE(young.Control(QStringLiteral("HOLESTK"))->isVisible());
    EXPECT_TRUE(young.Control(QStringLiteral("YKAL"))->isVisible());
    EXPECT_FALSE(young.Control(QStringLiteral("YEAR_D"))->isVisible());
    auto *anketa = young.ControlAs<QLineEdit>(QStringLiteral("ANKETAK"));
    anketa->setFocus();
    QTest::keyClick(anketa, Qt::Key_F3);
    // The list was cleared before opening, so it must hold exactly one warning from showing the
    // window and one from the activation after the picker.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Пациенту меньше 18 лет!"),
                                             QStringLiteral("Пациенту меньше 18 лет!")}));
}

TEST_F(DispanserisationCardTest, CardListShowsThePatientsCards)
{
    patient(1970, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &none = open(10);
    EXPECT_FALSE(none.acList->isEnabled());
    // The action is disabled, so the handler is called directly to see that it also refuses by
    // itself.
    none.acListExecute();
    EXPECT_EQ(lastText(), QStringLiteral("У пациента нет осмотров!"));
    row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("IDV"), 10).set(QStringLiteral("DD_TYPE"), 4).set(QStringLiteral("YEAR_D"), 2020)
        .set(QStringLiteral("MKB1"), QStringLiteral("I10")).set(QStringLiteral("DAT_B_DD"), QDate(2020, 6, 1)).insert();
    TfmDD &w = open(10);
    ASSERT_TRUE(w.acList->isEnabled());
    w.acList->trigger();
    EXPECT_TRUE(w.pnlList->isVisible());
    // Called in place of a mouse click on the grid. It loads the selected card into the window.
    w.ListRowClicked();
    // Shown by its kind, the age of its year, the names of its codes.
    EXPECT_FALSE(w.pcDD->isTabVisible(w.pcDD->indexOf(w.tsEtap2)));
    // The age belongs to the year of the card: 2020 less 1970 is 50. Counted to the fixed today in
    // 2025 it would be 55.
    EXPECT_EQ(w.laAge->text(), QStringLiteral("50"));
    EXPECT_EQ(w.DiagnosisName(1)->text(), QStringLiteral("Гипертензия"));
    // The box shows the code with a point after it although I10 is stored, and trimmed() takes off
    // any blanks around it.
    EXPECT_EQ(w.Diagnosis(1)->text().trimmed(), QStringLiteral("I10."));
}

TEST_F(DispanserisationCardTest, AdultsDispanserisationByYearOfBirth)
{
    visit(10, 17);
    // In 2025 those born in 2004 turn 21, which is on the three-year ladder, and those born in
    // 2003 turn 22, which is not, unless the category is 7. The year 1985 stands for the other
    // route: at 40 the patient is accepted though the message does not list that year.
    const struct
    {
        int born, category;
        bool eligible;
    } cases[] = {{2004, 0, true}, {2003, 0, false}, {2003, 7, true}, {1985, 0, true}};
    for (const auto &c : cases) {
        // The same visit serves all cases, and only the patient's row changes before each open().
        patient(c.born, QStringLiteral("Мужской"), c.category);
        messages.clear();
        TfmDD &w = open(10);
        w.acAdd->trigger();
        if (c.eligible) {
            EXPECT_EQ(cds().State(), DataSetState::Insert) << c.born;
            EXPECT_TRUE(messages.records().empty()) << c.born;
            w.bCancel->click();
        } else {
            // The years step down by three from 2007 to 1986, the ages 18 to 39 in 2025.
            EXPECT_EQ(lastText(), QStringLiteral("В этом году ДОГВН проходят годы рождения:\n"
                                                 "2007, 2004, 2001, 1998, 1995, 1992, 1989, 1986, "));
            // A refused patient closes the window by itself, and the record begun by the action
            // must not stay behind in the dataset.
            EXPECT_EQ(w.result(), QDialog::Rejected);
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(cds().IsEmpty());
        }
    }
}

TEST_F(DispanserisationCardTest, AdultSaveChecks)
{
    // Each row starts from a complete card, spoils it through fill and names the expected message.
    // Neighbouring rows mark the limits: a man of 47 saves without a PSA date and one of 50 does
    // not, and stage 2 saves without a second period while stage 3 does not.
    const struct
    {
        const char *name;
        int born;
        const char *gender;
        int purpose;
        // The fixture is passed in as a parameter, so the lambdas need no capture and can call
        // set() on the case that is running.
        std::function<void(DispanserisationCardTest &, TfmDD &)> fill;
        const char *message; // empty: saved
    } cases[] = {
        {"woman 45 without a smear", 1980, "Женский", 17,
         [](DispanserisationCardTest &t, TfmDD &) { t.set("AKUSHER2", QDate(2025, 6, 3)); },
         "Не задана дата взятия мазка!"},
        {"woman 46 without a mammography", 1979, "Женский", 17,
         [](DispanserisationCardTest &t, TfmDD &) { t.set("AKUSHER2", QDate(2025, 6, 3)); },
         "Не задана дата маммографии!"},
        {"man 47 without PSA", 1978, "Мужской", 17, [](DispanserisationCardTest &, TfmDD &) {}, ""},
        {"man 50 without PSA", 1975, "Мужской", 17, [](DispanserisationCardTest &t, TfmDD &) {
             // Filled in so that the save gets as far as the PSA date and stops there.
             t.set("KAL", QDate(2025, 6, 3));
         },
         "Не задана дата теста ПСА!"},
        {"preventive woman 45", 1980, "Женский", 7, [](DispanserisationCardTest &, TfmDD &) {}, ""},
        {"98 saves without a health group", 1978, "Мужской", 17,
         [](DispanserisationCardTest &t, TfmDD &w) {
             t.set("GR_ZDR", QVariant());
             // With exactly 98 typed here the health group is not required. The next case types 98
             // followed by a blank and is refused, so the text is compared as it stands, without
             // trimming.
             w.ControlAs<QLineEdit>(QStringLiteral("PROCENT1"))->setText(QStringLiteral("98"));
         },
         ""},
        {"98 with a blank", 1978, "Мужской", 17,
         [](DispanserisationCardTest &t, TfmDD &w) {
             t.set("GR_ZDR", QVariant());
             w.ControlAs<QLineEdit>(QStringLiteral("PROCENT1"))->setText(QStringLiteral("98 "));
         },
         "Не задана группа здоровья!"},
        {"group 3a with the third diagnosis registered", 1978, "Мужской", 17,
         [](DispanserisationCardTest &t, TfmDD &) {
             t.set("GR_ZDR", 31);
             // Registration of the third diagnosis does not satisfy the rule for group 31, so the
             // save is still refused. GR_DN is given so that the message about a missing
             // observation group cannot come first.
             t.set("DU3", 1);
             t.set("GR_DN", 1);
         },
         "Для третьей группы здоровья нужна постановка на Д-учет!"},
        {"stage 3 without the second period", 1978, "Мужской", 17,
         [](DispanserisationCardTest &t, TfmDD &) { t.set("DD_STAGE", 3); }, "Не задан расчетный период второго этапа!"},
        {"stage 2 without the second period", 1978, "Мужской", 17,
         [](DispanserisationCardTest &t, TfmDD &) { t.set("DD_STAGE", 2); }, ""},
        {"no diagnosis", 1978, "Мужской", 17,
         [](DispanserisationCardTest &, TfmDD &w) { w.Diagnosis(1)->clear(); }, "Не задан код МКБ!"},
        {"registered without a group", 1978, "Мужской", 17,
         [](DispanserisationCardTest &t, TfmDD &) { t.set("DU1", 1); }, "Не задана группа диспансерного наблюдения!"},
    };
    int idv = 30;
    for (const auto &c : cases)
        visit(idv++, c.purpose);
    idv = 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A card left by an earlier case would be found by the next open(), and the new card could
        // not be made as the case expects.
        platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM PAT_KARTA_DD"));
        patient(c.born, QString::fromUtf8(c.gender));
        messages.clear();
        TfmDD &w = completeAdultCard(idv++);
        c.fill(*this, w);
        w.acSaveExecute();
        // An empty message stands for a save that must go through without a word. Otherwise the
        // window has to stay open with the record still in insert state.
        if (*c.message) {
            EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(cds().State(), DataSetState::Insert);
            EXPECT_TRUE(w.isVisible());
            w.bCancel->click();
        } else {
            EXPECT_TRUE(messages.records().empty()) << lastText().toStdString();
            EXPECT_EQ(w.result(), QDialog::Accepted);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD")), 1);
        }
    }
}

TEST_F(DispanserisationCardTest, StoredCodeHasNoTrailingPointAndTheFocusGoesToTheHealthGroup)
{
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17);
    visit(11, 17);
    TfmDD &w = completeAdultCard(10);
    w.Diagnosis(1)->setText(QStringLiteral("I10."));
    w.acSaveExecute();
    // The point belongs to the way the code is shown, so it must be cut off before the code is
    // stored.
    EXPECT_EQ(stored("MKB1").toString(), QStringLiteral("I10"));

    // Made on the second visit, while the first card is already stored. The health group is then
    // removed to stop the save.
    TfmDD &again = completeAdultCard(11);
    set("GR_ZDR", QVariant());
    again.acSaveExecute();
    EXPECT_EQ(lastText(), QStringLiteral("Не задана группа здоровья!"));
    EXPECT_EQ(again.pcDD->currentWidget(), again.tsResult);
    // The page changes at once, but the focus is checked only after events have been processed,
    // since it may be set with a delay.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), again.Control(QStringLiteral("GR_ZDR")));
}

TEST_F(DispanserisationCardTest, ChildrensSaveChecks)
{
    patient(2015, QStringLiteral("Мужской"));
    // Purpose 13 gives a card of type 2, which has its own page and its own save checks.
    visit(10, 13);
    TfmDD &w = open(10);
    w.acAdd->trigger();
    // Enter goes from the start date to the neurologist, then the next one.
    QApplication::processEvents();
    // The second argument asks for the control on the children's page, as the adult pages have
    // controls of the same name. The test is stopped here if the focus is elsewhere, since the
    // Enter steps start from it.
    ASSERT_EQ(QApplication::focusWidget(), w.Control(QStringLiteral("DAT_B_DD"), true));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.Control(QStringLiteral("NEVR"), true));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.Control(QStringLiteral("OFT"), true));
    set("DAT_B_DD", QDate(2025, 6, 1));
    w.Diagnosis(1, true)->setText(QStringLiteral("I10"));
    w.acSaveExecute();
    // The code is in place, so the health group is the next thing missing, and the focus must go
    // to the children's copy of the field.
    EXPECT_EQ(lastText(), QStringLiteral("Не задана группа здоровья!"));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.Control(QStringLiteral("GR_ZDR"), true));

    set("GR_ZDR", 2);
    set("DU2", 1);
    w.acSaveExecute();
    // The second diagnosis is enough to require an observation group, even though the first is not
    // registered.
    EXPECT_EQ(lastText(), QStringLiteral("Не задана группа диспансерного наблюдения!"));
    set("GR_DN", 2);
    w.acSaveExecute();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(stored("DD_TYPE").toInt(), 2);
    EXPECT_EQ(stored("MKB1").toString(), QStringLiteral("I10"));
}

TEST_F(DispanserisationCardTest, LeavingFlagsAndDates)
{
    // Turns 33 in 2025, one of the years of birth accepted for that year, so a card can be made.
    patient(1992, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &w = open(10);
    w.acAdd->trigger();
    // A deviation without its date is taken back.
    auto *flag = w.ControlAs<QCheckBox>(QStringLiteral("YANTROP"));
    flag->setChecked(true);
    // Makes sure the tick reached the dataset, or the 0 expected after leaving would say nothing.
    ASSERT_EQ(value("YANTROP").toInt(), 1);
    // ANTROP has no date, so leaving the flag unticks it, writes 0 back and puts the focus on the
    // date that is missing.
    leave(flag);
    EXPECT_EQ(lastText(), QStringLiteral("Не задана дата обследования"));
    EXPECT_FALSE(flag->isChecked());
    EXPECT_EQ(value("YANTROP").toInt(), 0);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.Control(QStringLiteral("ANTROP")));

    // ECG in the year the man turns 33: warned; 34: not.
    messages.clear();
    set("EKG", QDate(2025, 5, 5));
    leave(w.Control(QStringLiteral("EKG")));
    EXPECT_EQ(lastText(), QStringLiteral("Пациенту меньше 35 лет. Убедитесь, что он впервые проходит ДОГВН"));
    messages.clear();
    set("EKG", QDate(2026, 5, 5));
    leave(w.Control(QStringLiteral("EKG")));
    EXPECT_TRUE(messages.records().empty());

    // A therapist's date past the end moves the end; a card kind that does
    // not fit the purpose is refused.
    set("TER", QDate(2025, 6, 12));
    leave(w.Control(QStringLiteral("TER")));
    // The end date was the visit day, 10 June, and follows the therapist's date to the 12th.
    EXPECT_EQ(value("DAT_E_DD").toDate(), QDate(2025, 6, 12));
    auto *kind = w.ControlAs<QLineEdit>(QStringLiteral("DD_TYPE"));
    // The visit's purpose is 17, which goes with type 3, so a typed 4 does not match and the focus
    // is returned to the box.
    kind->setText(QStringLiteral("4"));
    leave(kind);
    EXPECT_EQ(lastText(), QStringLiteral("Тип осмотра не соответствует цели посещения"));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), kind);

    // A date of 2000 shows red, another the normal colour.
    auto *ekg = w.ControlAs<NullableDateEdit>(QStringLiteral("EKG"));
    set("EKG", QDate(2000, 5, 5));
    // The colour is updated by the change in the dataset alone, without the field being entered or
    // left.
    EXPECT_EQ(ekg->palette().color(QPalette::Text), QColor(Qt::red));
    set("EKG", QDate(2025, 5, 5));
    EXPECT_NE(ekg->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(DispanserisationCardTest, DispensaryRegistrationHint)
{
    patient(1970, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &w = open(10);
    w.acAdd->trigger();
    w.Diagnosis(1)->setText(QStringLiteral("I10"));
    auto *du = w.ControlAs<QCheckBox>(QStringLiteral("DU1"));
    du->setChecked(true);
    leave(du);
    // Only a hint: the message names the code that has no open dispensary record, in this case
    // I10.
    EXPECT_EQ(lastText(),
              QStringLiteral("В карте диспансерного наблюдения нет записи о постановке на учет по данному МКБ= I10"));
    // An open record of the code: nothing said.
    row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("MKB"), QStringLiteral("I10")).insert();
    messages.clear();
    // leave() puts the focus into the field once more before moving it away, so the rule runs a
    // second time, now with the record in place.
    leave(du);
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(DispanserisationCardTest, ReattachingACardOfAnotherVisit)
{
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17, QDate(2025, 6, 5));
    visit(11, 17, QDate(2025, 6, 15));
    // visit() gives every visit insurer 5. With 0 on the second one, SMO shows whether the
    // insurance data moved along with the card.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE VISITS SET COMP = 0 WHERE IDV = 11"));
    diagnosis(1, 11, QStringLiteral("S06.0"), 0);
    diagnosis(2, 11, QStringLiteral("I10"), 3);
    // Both answers start from the same state: the table is emptied and a new card is saved on
    // visit 10.
    for (MessageButton answer : {MessageButton::No, MessageButton::Yes}) {
        platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM PAT_KARTA_DD"));
        TfmDD &w = completeAdultCard(10);
        w.acSaveExecute();
        ASSERT_EQ(stored("IDV").toInt(), 10) << lastText().toStdString();
        // On the other visit now.
        TfmDD &again = open(11);
        // The card of visit 10 is found while the editor stands on visit 11, and this mismatch is
        // what makes the save ask.
        ASSERT_FALSE(cds().IsEmpty());
        again.acEdit->trigger();
        ASSERT_EQ(cds().State(), DataSetState::Edit);
        // The question comes up inside the save, so the answer has to be waiting beforehand.
        messages.queueAnswer(answer);
        again.acSaveExecute();
        EXPECT_EQ(messages.records().back().text, QStringLiteral("Карта создана из другого посещения!\n"
                                                                 "Прикрепить к текущему посещению с переносом данных?"));
        EXPECT_EQ(messages.records().back().caption, QStringLiteral("Подтверждение"));
        // After No, the card keeps its visit and its insurer 5, so nothing was carried over.
        if (answer == MessageButton::No) {
            EXPECT_EQ(stored("IDV").toInt(), 10);
            EXPECT_EQ(stored("SMO").toInt(), 5);
        } else {
            EXPECT_EQ(stored("IDV").toInt(), 11);
            EXPECT_EQ(stored("SMO").toInt(), 0);
            // The end and the therapist's date follow the new visit to 15 June, while the entry
            // date becomes today, the 20th.
            EXPECT_EQ(stored("DAT_E_DD").toDate(), QDate(2025, 6, 15));
            EXPECT_EQ(stored("TER").toDate(), QDate(2025, 6, 15));
            EXPECT_EQ(stored("DATE_INPUT").toDate(), QDate(2025, 6, 20));
            // Only the diagnoses of case kind 0.
            EXPECT_EQ(stored("MKB1").toString(), QStringLiteral("S06.0"));
            // I10 has case kind 3. A new card would take it, but re-attaching does not, so the
            // second place is empty.
            EXPECT_TRUE(stored("MKB2").isNull());
        }
    }
}

TEST_F(DispanserisationCardTest, WithoutTheRightACardIsOnlyShown)
{
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17);
    // The card is saved while the user still has the right. It is taken away only afterwards, and
    // open() then builds the window without it.
    completeAdultCard(10).acSaveExecute();
    CurrentUser.VISITS_EDIT = false;
    TfmDD &w = open(10);
    ASSERT_FALSE(cds().IsEmpty());
    EXPECT_FALSE(w.acAdd->isEnabled());
    EXPECT_TRUE(w.acEdit->isEnabled());
    EXPECT_FALSE(w.bSave->isEnabled());
    EXPECT_FALSE(w.Control(QStringLiteral("DAT_B_DD"))->isEnabled());
    // The edit action stays enabled without the right, so it is the handler that must leave the
    // dataset in browse state.
    w.acEditExecute();
    EXPECT_EQ(cds().State(), DataSetState::Browse);
    w.acDelExecute();
    EXPECT_EQ(lastText(), QStringLiteral("Недостаточно прав"));
    // The refusal is more than a message: the row is still in the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD")), 1);
}

TEST_F(DispanserisationCardTest, DeletingAsksAndClosesTheWindow)
{
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17);
    completeAdultCard(10).acSaveExecute();
    TfmDD &w = open(10);
    // Yes is queued for the confirmation, which appears while the action runs.
    messages.queueAnswer(MessageButton::Yes);
    w.acDel->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("Вы действительно хотите удалить карту ДД?"));
    // A deletion closes the window as accepted, the same result a save gives.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD")), 0);
}

TEST_F(DispanserisationCardTest, ADoubleClickOnTheCompletionPercentageSaysItIsTyped)
{
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &w = completeAdultCard(10);
    auto *percent = w.ControlAs<QLineEdit>(QStringLiteral("PROCENT1"));
    ASSERT_NE(percent, nullptr);
    const QString before = percent->text();
    QTest::mouseDClick(percent, Qt::LeftButton);
    EXPECT_EQ(lastText(), QStringLiteral("Алгоритма расчета процента выполнения пока нет"));
    // The double click only explains. The percentage in the box must stay as it was.
    EXPECT_EQ(percent->text(), before);
}

TEST_F(DispanserisationCardTest, ClosingWithAFailingCheckKeepsTheCardOpen)
{
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &w = completeAdultCard(10);
    set("REZ_DISP", QVariant());
    messages.queueAnswer(MessageButton::Yes);
    // QDialog calls reject() when Escape is pressed, so this takes the path of a user leaving
    // without pressing save.
    w.reject();
    // The order matters: the question comes first, and the failed check is reported only after Yes
    // has started the save.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Сохранить карту ДД?"),
                                             QStringLiteral("Не проставлен результат диспансеризации!")}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(cds().State(), DataSetState::Insert);
    // No closes without saving.
    messages.queueAnswer(MessageButton::No);
    // The same card again, still incomplete. With No the checks are skipped, the window closes and
    // no row is written.
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD")), 0);
}

TEST_F(DispanserisationCardTest, AWriteTheDatabaseRefusesKeepsWhatWasTyped)
{
    // Makes the server itself refuse the insert, so the failure comes after the window's own
    // checks have passed.
    main().execute(QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"));
    main().execute(QStringLiteral("CREATE TRIGGER T_TEST_REFUSE FOR PAT_KARTA_DD BEFORE INSERT AS "
                                  "BEGIN EXCEPTION E_TEST_REFUSED; END"));
    patient(1978, QStringLiteral("Мужской"));
    visit(10, 17);
    TfmDD &w = completeAdultCard(10);
    w.ControlAs<QLineEdit>(QStringLiteral("TALIA"))->setText(QStringLiteral("88"));
    // setText() does not emit textEdited, which Qt reserves for typing by the user, so the signal
    // is sent by hand.
    emit w.ControlAs<QLineEdit>(QStringLiteral("TALIA"))->textEdited(QStringLiteral("88"));
    w.acSaveExecute();
    ASSERT_FALSE(messages.records().empty());
    // Only the beginning is compared, so the case does not depend on the wording of whatever
    // follows it.
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("Ошибка при сохранении карты ДД"))) << lastText().toStdString();
    EXPECT_TRUE(w.isVisible());
    // Either editing state will do. What matters is that the record is still open with its values,
    // so the user can try again.
    EXPECT_TRUE(cds().State() == DataSetState::Edit || cds().State() == DataSetState::Insert);
    EXPECT_EQ(value("TALIA").toInt(), 88);
    EXPECT_EQ(value("ANKETA").toDate(), QDate(2025, 6, 2));
    // The dataset and the box are checked separately, as one could be reset while the other kept
    // its value.
    EXPECT_EQ(w.ControlAs<QLineEdit>(QStringLiteral("TALIA"))->text(), QStringLiteral("88"));
}

TEST_F(DispanserisationCardTest, TheOpenerGivesTheCardDatasetBack)
{
    patient(1970, QStringLiteral("Мужской"));
    visit(10, 17);
    row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("IDV"), 10).set(QStringLiteral("DAT_B_DD"), QDate(2025, 6, 1)).insert();
    row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), 2).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("IDV"), 0).set(QStringLiteral("DAT_B_DD"), QDate(2025, 5, 1)).insert();
    openPatient();
    editor = showEditor();
    goToVisit(10);
    bool shown = false;
    // Has to be arranged before Run(), which does not return until the modal window is closed by
    // the click on Cancel.
    platform::ui::testkit::whenModal<TfmDD>([&](TfmDD *w) {
        shown = true;
        // Every card of the patient, the newest first, the one of visit 0 too.
        EXPECT_EQ(dm->FcdsDD->RecordCount(), 2);
        EXPECT_EQ(dm->FcdsDD->FieldByName(QStringLiteral("ID")).AsInteger(), 1);
        // The window must belong to the editor it was started from.
        EXPECT_EQ(w->parentWidget(), editor.get());
        w->bCancel->click();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("TfmDD"), editor.get()));
    EXPECT_TRUE(shown);
    // While the window was open, the dataset held both cards. Afterwards it must be narrowed again
    // to the one card of the current visit, 10.
    platform::db::ClientDataSet *cards = dm->PatientData(dm->FcdsDD);
    ASSERT_TRUE(cards->Active());
    EXPECT_EQ(cards->RecordCount(), 1);
    EXPECT_EQ(cards->FieldByName(QStringLiteral("IDV")).AsInteger(), 10);
}

} // namespace
