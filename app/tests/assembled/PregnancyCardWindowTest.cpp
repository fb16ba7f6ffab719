// The pregnancy card window, shown offscreen over real databases: a new
// card, the running score as the user changes the inputs, the newborn
// pages, the data module's calls, the close check, the coded fields and a
// user who may only look.
#include "dispensary/tests/PregnancyFixture.h"

#include "core/Registry.h"
#include "dispensary/TfmPreg.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"
#include "references/InitialValuePickers.h"
#include "references/TReferencesFM.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using platform::db::DataSetState;
using platform::ui::MessageIcon;
using platform::ui::NullableDateEdit;

namespace {

// Every test opens a card with show() and then acts through the helpers, which use real keys and
// clicks so that the focus and leave steps run as they do for a user. Helpers that act on a
// control first bring its tab page to the front.
class PregnancyCardWindowTest : public PregnancyFixture
{
public:
    void SetUp() override
    {
        PregnancyFixture::SetUp();
        // The pickers are kept outside the window and are set per test. They are cleared here and
        // again at the end, so none is carried from one test into another.
        registry().Clear();
    }
    void TearDown() override
    {
        // The window goes first, while the data it is bound to still exists. The base class takes
        // its own part down last.
        closeWindow();
        registry().Clear();
        PregnancyFixture::TearDown();
    }

    TfmPreg &show(int idp, bool right = true)
    {
        // The card is opened before the window is built, so the window finds its data ready. The
        // reference returned holds until closeWindow(). Close before showing again, or the new
        // window would be built while the old one still lives.
        openCard(idp, right);
        window = std::make_unique<TfmPreg>();
        window->show();
        window->activateWindow();
        // Focus is given only in an active window, and nearly every check here rests on it. EXPECT
        // is used since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    // Hidden first, so that the focus it had leaves without a check.
    void closeWindow()
    {
        if (window)
            window->hide();
        // Events still waiting are handled while the window exists, before it is destroyed.
        QApplication::processEvents();
        window.reset();
    }
    // The page of the control in front, as the user would bring it.
    void reveal(QWidget *control)
    {
        // A control outside the tabs, such as the save button, belongs to no page, and then the
        // current page stays.
        for (int i = 0; i < window->pcPreg->count(); ++i)
            if (window->pcPreg->widget(i)->isAncestorOf(control))
                window->pcPreg->setCurrentIndex(i);
    }
    // A box is clicked on its square (its middle may lie past its text).
    void click(QWidget *control)
    {
        reveal(control);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
    }
    void doubleClick(QWidget *control)
    {
        reveal(control);
        QTest::mouseDClick(control, Qt::LeftButton);
    }
    void key(QWidget *control, Qt::Key k)
    {
        reveal(control);
        control->setFocus();
        QTest::keyClick(control, k);
        // Lets whatever the key set going, such as a move of the focus, finish before the caller
        // looks.
        QApplication::processEvents();
    }
    // Controls are looked up by the column they show, so the tests speak of columns and not of
    // widget names.
    QLineEdit *line(const char *column) { return window->ControlAs<QLineEdit>(QString::fromLatin1(column)); }
    QCheckBox *box(const char *column) { return window->ControlAs<QCheckBox>(QString::fromLatin1(column)); }
    QLabel *name(const char *column) { return window->NameLabel(QString::fromLatin1(column)); }
    // Read from the dataset, not from the screen. Tests that care about what is shown compare
    // edSumBal as well.
    int score() { return card().FieldByName(QStringLiteral("SUM_BAL")).AsInteger(); }
    static bool focused(QWidget *w)
    {
        QWidget *f = QApplication::focusWidget();
        // A focused child counts too, since a compound control such as a date field keeps the
        // focus in its inner line edit. With no focus anywhere the answer is false.
        return f && (f == w || w->isAncestorOf(f));
    }

    // The user types into the field (what it held replaced) and leaves it.
    void enter(QWidget *field, const QString &text, bool leave = true)
    {
        reveal(field);
        field->setFocus();
        // With the old text selected, the first key typed replaces it. A line edit and a date
        // field have no common selectAll, hence the two casts.
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
        else if (auto *date = qobject_cast<QAbstractSpinBox *>(field))
            date->selectAll();
        // Typing nothing would leave the selected text as it was, so Delete removes it.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        platform::ui::testkit::typeText(field, text);
        // Without the leave step the typed text is still pending in the field, which lets a test
        // press Enter or save from inside it.
        if (leave)
            away();
    }
    // The focus goes to "Закрыть", which has no leave step of its own.
    void away()
    {
        window->bClose->setFocus();
        QApplication::processEvents();
    }
    void choose(const char *column, int index)
    {
        auto *list = window->ControlAs<QComboBox>(QString::fromLatin1(column));
        reveal(list);
        list->setFocus();
        list->setCurrentIndex(index);
        // Setting the index from code does not send activated, so it is sent here as a user's
        // choice would. It is also sent when the same index is chosen again, which one of the
        // score cases needs.
        emit list->activated(index);
        QApplication::processEvents();
    }
    void expectMissingCode()
    {
        // The last record is read next, so there must be one. It is cleared at the end, so that a
        // second call only passes on a new message.
        ASSERT_FALSE(messages.records().empty());
        EXPECT_EQ(messages.records().back().text, TfmPreg::kCodeMissing);
        EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(messages.records().back().icon, MessageIcon::Error);
        messages.clear();
    }

    // Null before the first show() and after closeWindow().
    std::unique_ptr<TfmPreg> window;
};

TEST_F(PregnancyCardWindowTest, NewCardShowsNoNewbornsNoMarksAndTheAgeTerm)
{
    TfmPreg &w = show(kAnna);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Информация о беременной"));
    // Nothing is stored for this patient, so the card starts as an insert and the values below are
    // those of a fresh row.
    EXPECT_EQ(card().State(), DataSetState::Insert);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w.IsBornPageShown(i)) << i;
    for (QCheckBox *b : w.findChildren<QCheckBox *>())
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    for (const char *choice : {"NII_EXP", "NII_VPR"})
        for (QRadioButton *r : w.Control(QString::fromLatin1(choice))->findChildren<QRadioButton *>())
            EXPECT_FALSE(r->isChecked());
    // An ICD field without a code shows its point alone, whereas the outcome field beside it is
    // really empty.
    EXPECT_EQ(line("MKB1")->text(), QStringLiteral("."));
    EXPECT_TRUE(line("RESULTP")->text().isEmpty());
    EXPECT_EQ(w.ControlAs<QComboBox>(QStringLiteral("VITAL"))->currentText(), QStringLiteral("Не требуется"));
    EXPECT_EQ(w.ControlAs<QComboBox>(QStringLiteral("GENDER"))->currentIndex(), -1);
    EXPECT_EQ(w.dteDateInput->value().toDate(), QDate::currentDate());
    // The 2 points are the age term of a woman of 30. Nothing else has scored yet.
    EXPECT_EQ(w.edSumBal->text(), QStringLiteral("2"));
    EXPECT_TRUE(w.bSave->isEnabled());
}

TEST_F(PregnancyCardWindowTest, KnownHeightAndStatusDoNotScoreAtCreationNorAfterAPicker)
{
    // 145 cm and "Одинокая" already known; no birth date: 4 points only.
    row(QStringLiteral("PATIENT_CONST_PARAMS"))
        .set(QStringLiteral("IDP"), kMaria)
        .set(QStringLiteral("HEIGHT"), 145)
        .set(QStringLiteral("MARRIED"), 3)
        .insert();
    int picks = 0;
    // This picker counts its calls and returns nothing, as when the user closes the list without a
    // choice.
    registry().RegisterPicker(QStringLiteral("MKB_KOD"), [&picks](QWidget *) -> std::optional<PickedRow> {
        ++picks;
        return std::nullopt;
    });
    TfmPreg &w = show(kMaria);
    // Had the stored values been scored on loading, 2 for the height and 1 for the status would
    // have made this 7. Only a change by the user may add them.
    EXPECT_EQ(score(), 4);
    EXPECT_EQ(line("HEIGHT")->text(), QStringLiteral("145"));
    // The parameter row is already there and is edited, while the card itself is new.
    EXPECT_EQ(params().State(), DataSetState::Edit);
    doubleClick(line("MKB1"));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(score(), 4);
    // The trip to the picker left one card row and did not add a second.
    EXPECT_EQ(card().RecordCount(), 1);
    EXPECT_EQ(w.edSumBal->text(), QStringLiteral("4"));
}

// Each case: what the user does and how the score moves, on a new card of a
// woman of 30 (age term 2) with no constant parameters yet.
struct ScoreCase
{
    const char *name;
    std::function<void(PregnancyCardWindowTest &)> act;
    // Counted from the age term: the total must come to 2 plus this, so 0 means that the score
    // ends where it began.
    int delta;
};

TEST_F(PregnancyCardWindowTest, ScoreFollowsTheUsersChanges)
{
    // These builders only return an action to be run later, so nothing happens while the table is
    // filled. Each hides the fixture's helper of that name and calls it through t.
    const auto click = [](const char *column) {
        return [column](PregnancyCardWindowTest &t) { t.click(t.box(column)); };
    };
    const auto space = [](const char *column) {
        return [column](PregnancyCardWindowTest &t) { t.key(t.box(column), Qt::Key_Space); };
    };
    // Goes through the general control lookup, because the father's birth date is typed with it
    // too and is no plain line edit.
    const auto typed = [](const char *column, const char *text) {
        return [column, text](PregnancyCardWindowTest &t) {
            t.enter(t.window->Control(QString::fromLatin1(column)), QString::fromLatin1(text));
        };
    };
    const auto chosen = [](int index) {
        return [index](PregnancyCardWindowTest &t) { t.choose("MARRIED", index); };
    };
    // The birth date is reckoned back from today, so the father is exactly that age on any day. It
    // is typed as bare digits, day first.
    const auto father = [](int years) {
        return [years](PregnancyCardWindowTest &t) {
            t.enter(t.window->Control(QStringLiteral("DATEB_H")),
                    yearsAgo(years).toString(QStringLiteral("ddMMyyyy")));
        };
    };
    // Both actions run on the same card, so the second starts from the score the first has left.
    const auto then = [](std::function<void(PregnancyCardWindowTest &)> first,
                         std::function<void(PregnancyCardWindowTest &)> second) {
        return [first, second](PregnancyCardWindowTest &t) {
            first(t);
            second(t);
        };
    };
    // A change replaces the term's earlier share and is not added on top: extragenital 3 then 5
    // gives 5, not 8. Height scores 2 up to 150 and nothing from 151, and a father scores from 40.
    // The last case types 20 over the total and then ticks smoking for 1: 21, which is 19 above
    // the start.
    const ScoreCase cases[] = {
        {"click ticks", click("DEATHCHILD2"), 7},
        {"click again unticks", then(click("DEATHCHILD2"), click("DEATHCHILD2")), 0},
        {"space on the ticked box", then(click("DEATHCHILD2"), space("DEATHCHILD2")), 0},
        {"space ticks", space("DEATHCHILD2"), 7},
        {"two abortion boxes", then(click("N_ABORT1"), click("N_ABORT2")), 5},
        {"cerebral palsy", click("BIRTH_DCP"), 0},
        {"heredity", click("STRAIN"), 0},
        {"height 150", typed("HEIGHT", "150"), 2},
        {"height 150 then 151", then(typed("HEIGHT", "150"), typed("HEIGHT", "151")), 0},
        {"height 151 then 149", then(typed("HEIGHT", "151"), typed("HEIGHT", "149")), 2},
        {"height 160 then 170", then(typed("HEIGHT", "160"), typed("HEIGHT", "170")), 0},
        {"height 150 then emptied", then(typed("HEIGHT", "150"), typed("HEIGHT", "")), 0},
        {"extragenital 3 then 5", then(typed("EXTRABAL", "3"), typed("EXTRABAL", "5")), 5},
        {"extragenital 5 then emptied", then(typed("EXTRABAL", "5"), typed("EXTRABAL", "")), 0},
        {"single", chosen(3), 1},
        {"single then married", then(chosen(3), chosen(1)), 0},
        {"single chosen again", then(chosen(3), chosen(3)), 1},
        {"father of 40", father(40), 2},
        {"father of 40 then 39", then(father(40), father(39)), 0},
        {"father of 40 then emptied", then(father(40), typed("DATEB_H", "")), 0},
        {"total typed, then a box", then(typed("SUM_BAL", "20"), click("SMOKING")), 19},
    };
    for (const ScoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        show(kAnna);
        // Guards the start of each case: any other score would mean that the case before has left
        // something behind.
        ASSERT_EQ(score(), 2);
        c.act(*this);
        EXPECT_EQ(score(), 2 + c.delta);
        // The total is checked on the screen as well as in the dataset, since the two could part.
        EXPECT_EQ(window->edSumBal->text(), QString::number(2 + c.delta));
        closeWindow();
        // Closing the window alone would leave the datasets open. With both closed the next case
        // gets a new card at 2 again.
        routines->CloseAll();
    }
}

TEST_F(PregnancyCardWindowTest, StepsOfEachTermAndTheStoredTotal)
{
    show(kAnna);
    // All steps run on one card, so the totals follow from each other: 2 and 7 make 9, back to 2,
    // then 5, 7 and 2 as the extragenital points go 3, 5 and empty.
    click(box("DEATHCHILD2"));
    EXPECT_EQ(score(), 9);
    key(box("DEATHCHILD2"), Qt::Key_Space);
    EXPECT_EQ(score(), 2);
    enter(line("EXTRABAL"), QStringLiteral("3"));
    EXPECT_EQ(score(), 5);
    enter(line("EXTRABAL"), QStringLiteral("5"));
    EXPECT_EQ(score(), 7);
    enter(line("EXTRABAL"), QString());
    EXPECT_EQ(score(), 2);
    choose("MARRIED", 3);
    // A choice of status passes the focus on to the father's birth date.
    EXPECT_TRUE(focused(window->Control(QStringLiteral("DATEB_H"))));
    choose("MARRIED", 1);
    EXPECT_EQ(score(), 2);
    // The height adds 2 of its own, but the total typed next replaces the sum.
    enter(line("HEIGHT"), QStringLiteral("148"));
    // Typed into the total without leaving it, then "Сохранить": what is
    // shown is what is stored.
    enter(window->edSumBal, QStringLiteral("12"), false);
    // click() from code does not move the focus, so the total is never left. The save must take
    // over the pending text by itself.
    window->bSave->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("SUM_BAL").toInt(), 12);
    // One save writes to two places: the total to the card, the height and the status to the
    // patient's constant parameters.
    EXPECT_EQ(storedParam("HEIGHT").toInt(), 148);
    EXPECT_EQ(storedParam("MARRIED").toInt(), 1);
}

TEST_F(PregnancyCardWindowTest, NewbornPagesFollowTheCount)
{
    TfmPreg &w = show(kAnna);
    const auto shown = [&w] {
        return QList<bool>{w.IsBornPageShown(0), w.IsBornPageShown(1), w.IsBornPageShown(2)};
    };
    enter(line("KOLVO"), QStringLiteral("2"));
    EXPECT_EQ(shown(), (QList<bool>{true, true, false}));
    // The first page has a word for its title, the others just their number.
    EXPECT_EQ(w.pcPreg->tabText(w.pcPreg->indexOf(w.tsBorn[0])), QStringLiteral("Новорожденный"));
    EXPECT_EQ(w.pcPreg->tabText(w.pcPreg->indexOf(w.tsBorn[1])), QStringLiteral("2"));
    enter(line("KOLVO"), QStringLiteral("3"));
    EXPECT_EQ(shown(), (QList<bool>{true, true, true}));
    // An empty count is taken as none, and all three pages go, not only the last one added.
    enter(line("KOLVO"), QString());
    EXPECT_EQ(shown(), (QList<bool>{false, false, false}));
}

TEST_F(PregnancyCardWindowTest, DataModuleRefreshesNamesAndEnablesSaveOnlyWhileTheCardIsOpen)
{
    // The codes differ in form: MKB3 is stored with a bare point at its end and BMKB33 with a
    // digit after it. Both must find their names.
    addCard(kAnna, [](auto &r) {
        r.set(QStringLiteral("RESULTP"), 2).set(QStringLiteral("LPU2"), 6).set(QStringLiteral("MKB3"), QStringLiteral("I10."))
            .set(QStringLiteral("BMKB33"), QStringLiteral("O26.1")).set(QStringLiteral("KODVR"), 7);
    });
    TfmPreg &w = show(kAnna);
    EXPECT_EQ(name("RESULTP")->text(), QStringLiteral("Аборт"));
    EXPECT_EQ(name("LPU2")->text(), QStringLiteral("Детская больница"));
    EXPECT_EQ(name("MKB3")->text(), QStringLiteral("Эссенциальная гипертензия"));
    EXPECT_EQ(name("BMKB33")->text(), QStringLiteral("Недостаточное увеличение массы тела"));
    EXPECT_EQ(w.laDoctor->text(), QStringLiteral("Акушер-гинеколог Иванова М.П."));

    // A scroll of cdsPreg refreshes them.
    name("RESULTP")->clear();
    // Emptied by hand, so that names found below can only have been written by the scroll.
    w.laDoctor->clear();
    card().Cancel();
    card().First();
    EXPECT_EQ(name("RESULTP")->text(), QStringLiteral("Аборт"));
    EXPECT_EQ(w.laDoctor->text(), QStringLiteral("Акушер-гинеколог Иванова М.П."));
    // Its before-edit enables "Сохранить".
    w.bSave->setEnabled(false);
    card().Edit();
    EXPECT_TRUE(w.bSave->isEnabled());
    card().Cancel();

    // Without a card window neither reaches one.
    closeWindow();
    // The data module keeps a plain pointer to the window, and it must be null once the window is
    // gone, because the dataset events below would go through it.
    EXPECT_EQ(dm->PregnancyCard, nullptr);
    // Nothing is compared after these calls. The test passes if the events run without a window to
    // reach.
    card().First();
    card().Edit();
    card().Cancel();
}

TEST_F(PregnancyCardWindowTest, UnscoredCodedCardIsStoredButNotClosed)
{
    TfmPreg &w = show(kAnna);
    // This card has an ICD code and a point for smoking but no extragenital points, and that is
    // the score the window asks for.
    click(box("SMOKING"));
    enter(line("MKB1"), QStringLiteral("I10"));
    w.bSave->click();
    EXPECT_EQ(messages.texts(), QStringList{TfmPreg::kNoScore});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.pcPreg->currentWidget(), w.tsObstetric);
    EXPECT_TRUE(focused(line("EXTRABAL")));
    // The refusal concerns only the closing. The data was written before it: the code, and 3
    // points from 2 for age and 1 for smoking.
    EXPECT_EQ(stored("MKB1").toString(), QStringLiteral("I10"));
    EXPECT_EQ(stored("SUM_BAL").toInt(), 3);

    // Closing the other ways is refused too, until a score is entered.
    messages.clear();
    w.bClose->click();
    w.close();
    // One message for each attempt, the button and the window's own close, so neither way gets
    // past the check.
    EXPECT_EQ(messages.texts(), (QStringList{TfmPreg::kNoScore, TfmPreg::kNoScore}));
    EXPECT_TRUE(w.isVisible());
    messages.clear();
    // The field is not left, so the save has to take in the 4 before it checks. The total becomes
    // 2, 1 and 4, that is 7.
    enter(line("EXTRABAL"), QStringLiteral("4"), false);
    w.bSave->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored("EXTRABAL").toInt(), 4);
    EXPECT_EQ(stored("SUM_BAL").toInt(), 7);
    // The second save changed the row stored by the first and did not add another.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_RREGNANCY")), 1);
}

TEST_F(PregnancyCardWindowTest, IcdCodesAreLookedUpWithoutTheirPointAndMoveOn)
{
    // The Russian layout is on before the codes.
    SwitchKeyboardLayout(419);
    show(kAnna);
    // Russian-layout keys give the Latin code; the point is dropped for the
    // look-up and the code is written back without it.
    enter(line("MKB1"), QStringLiteral("Ш10"), false);
    // On a Russian keyboard Ш shares its key with the Latin I, so the text entered turns into I10.
    key(line("MKB1"), Qt::Key_Return);
    EXPECT_TRUE(focused(line("MKB2")));
    EXPECT_EQ(name("MKB1")->text(), QStringLiteral("Эссенциальная гипертензия"));
    EXPECT_EQ(cardValue("MKB1").toString(), QStringLiteral("I10"));
    // The focus is in the next code field, so the Latin layout is on. It goes back to the Russian
    // one only when the row of codes is left.
    EXPECT_EQ(RequestedKeyboardLayout(), QStringLiteral("00000409"));
    // An empty code passes Enter silently.
    QTest::keyClick(line("MKB2"), Qt::Key_Return);
    EXPECT_TRUE(focused(line("MKB3")));
    EXPECT_TRUE(messages.records().empty());
    // MKB5 leads to the extragenital points.
    enter(line("MKB5"), QStringLiteral("O26.1"), false);
    QTest::keyClick(line("MKB5"), Qt::Key_Return);
    // Leaving the codes also restores the Russian layout, checked two lines on.
    EXPECT_TRUE(focused(line("EXTRABAL")));
    EXPECT_EQ(name("MKB5")->text(), QStringLiteral("Недостаточное увеличение массы тела"));
    EXPECT_EQ(RequestedKeyboardLayout(), QStringLiteral("00000419"));
    // An unknown one is refused with the focus kept, by Enter and by leaving.
    enter(line("MKB3"), QStringLiteral("Z99"), false);
    QTest::keyClick(line("MKB3"), Qt::Key_Return);
    expectMissingCode();
    EXPECT_TRUE(focused(line("MKB3")));
    // Leaving is tried after Enter has been refused. The message was cleared in between, so the
    // next check needs a new one.
    away();
    expectMissingCode();
    EXPECT_TRUE(focused(line("MKB3")));
}

TEST_F(PregnancyCardWindowTest, PickedCodeOfTheSecondNewbornKeepsTheFocus)
{
    // Returns the same row on every call, so both newborns' fields receive one code and one name.
    registry().RegisterPicker(QStringLiteral("MKB_KOD"), [](QWidget *) -> std::optional<PickedRow> {
        return PickedRow{0, QStringLiteral("O26.1"), QStringLiteral("Недостаточное увеличение массы тела")};
    });
    TfmPreg &w = show(kAnna);
    enter(line("KOLVO"), QStringLiteral("2"));
    w.pcPreg->setCurrentWidget(w.tsBorn[1]);
    // F3 opens the picker from the keyboard. On this page the focus stays in the field after the
    // pick, and only Enter moves it on.
    key(line("BMKB21"), Qt::Key_F3);
    EXPECT_TRUE(focused(line("BMKB21")));
    EXPECT_EQ(cardValue("BMKB21").toString(), QStringLiteral("O26.1"));
    EXPECT_EQ(name("BMKB21")->text(), QStringLiteral("Недостаточное увеличение массы тела"));
    QTest::keyClick(line("BMKB21"), Qt::Key_Return);
    EXPECT_TRUE(focused(line("BMKB22")));
    // The first newborn's first code also takes the name as its hint.
    line("BMKB1")->setFocus();
    doubleClick(line("BMKB1"));
    EXPECT_EQ(line("BMKB1")->toolTip(), QStringLiteral("Недостаточное увеличение массы тела"));
    // Here the pick itself moves on to the second code, unlike in the field of the second newborn
    // above.
    EXPECT_TRUE(focused(line("BMKB2")));
}

TEST_F(PregnancyCardWindowTest, DoctorOutcomeAndHospitalCodes)
{
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [](QWidget *) -> std::optional<PickedRow> {
        return PickedRow{10, QStringLiteral("7"), QStringLiteral("Иванова")};
    });
    TfmPreg &w = show(kAnna);
    // Picked doctor: the card's doctor and the label; the focus stays.
    w.edKodVr->setFocus();
    doubleClick(w.edKodVr);
    // The card takes the 7 of the picked row, not the 10.
    EXPECT_EQ(cardValue("KODVR").toInt(), 7);
    // The label shows the post and the initials, which the picker did not return, so it was looked
    // up from the code.
    EXPECT_EQ(w.laDoctor->text(), QStringLiteral("Акушер-гинеколог Иванова М.П."));
    EXPECT_TRUE(focused(w.edKodVr));
    // An unknown code clears the label and keeps the focus; a blank one is
    // left without a word.
    enter(w.edKodVr, QStringLiteral("99"));
    expectMissingCode();
    EXPECT_TRUE(w.laDoctor->text().isEmpty());
    EXPECT_TRUE(focused(w.edKodVr));
    enter(w.edKodVr, QString());
    // An empty code is no wrong code, so no message comes, while 99 has just been refused.
    EXPECT_TRUE(messages.records().empty());

    enter(line("RESULTP"), QStringLiteral("1"), false);
    key(line("RESULTP"), Qt::Key_Return);
    EXPECT_TRUE(focused(line("KOLVO")));
    EXPECT_EQ(name("RESULTP")->text(), QStringLiteral("Роды в срок"));
    enter(line("RESULTP"), QString());
    // Emptying the code also clears the name, so no name is left standing beside an empty field.
    EXPECT_TRUE(name("RESULTP")->text().isEmpty());
    enter(line("LPUROD"), QStringLiteral("5"));
    EXPECT_EQ(name("LPUROD")->text(), QStringLiteral("Роддом №1"));
    // The helper sends the focus to the close button on leaving, so finding it on save shows that
    // the field moved it there after a good code.
    EXPECT_TRUE(focused(w.bSave));
    enter(line("LPUROD"), QStringLiteral("8"));
    expectMissingCode();
    EXPECT_TRUE(focused(line("LPUROD")));
}

TEST_F(PregnancyCardWindowTest, OutcomeACardHoldsCannotBeDeletedFromItsPicker)
{
    // The outcome is held by another patient's card, not by the one opened below, so the check has
    // to look at all the cards.
    addCard(kMaria, [](auto &r) { r.set(QStringLiteral("RESULTP"), 2); });
    RegisterBookPickers(registry());
    TfmPreg &w = show(kAnna);
    CurrentUser.REF_REGISTER_EDIT = true;
    QStringList captions;
    // Set up before the double click, because the modal window keeps that call from returning
    // until it is closed. The steps run while it is open.
    platform::ui::testkit::whenModal<TReferencesFM>([&captions](TReferencesFM *book) {
        captions << book->windowTitle();
        ASSERT_TRUE(book->DataSet()->Locate(QStringLiteral("F_KOD"), 2));
        platform::ui::testkit::triggerAction(book, QStringLiteral("acDel"));
        // The unused one is picked.
        ASSERT_TRUE(book->DataSet()->Locate(QStringLiteral("F_KOD"), 1));
        // Closes the list with the current row as the pick. Without it the double click would
        // never return.
        book->accept();
    });
    doubleClick(line("RESULTP"));
    EXPECT_EQ(captions, QStringList{QStringLiteral("Беременность")});
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данный элемент списка используется в других таблицах.\r\rУдаление невозможно.")});
    // Both outcomes are still stored, so the deletion was refused in the table too and not just
    // reported.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PREGNANCY")), 2);
    EXPECT_EQ(cardValue("RESULTP").toInt(), 1);
    EXPECT_EQ(name("RESULTP")->text(), QStringLiteral("Роды в срок"));
    // Back in the card (offscreen there is no window manager to do it).
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(focused(line("KOLVO")));
    EXPECT_EQ(w.ControlAs<QLineEdit>(QStringLiteral("RESULTP"))->text(), QStringLiteral("1"));
}

TEST_F(PregnancyCardWindowTest, EnterGoesAlongItsPageToSave)
{
    addCard(kAnna);
    TfmPreg &w = show(kAnna);
    const auto control = [&w](const char *column) { return w.Control(QString::fromLatin1(column)); };
    // Each pair says where Enter leads from a field. The rows ending on save are the last stops of
    // their page, so a field put in between needs its own pair here.
    const struct
    {
        QWidget *from;
        QWidget *to;
    } steps[] = {
        {control("EDUCATION_TYPE"), control("MARRIED")},
        {control("HEIGHT"), control("STRAIN")},
        {control("WEIGHT"), w.bSave},
        {control("ABORT_AFTER"), control("COMPL")},
        {control("EXTRABAL"), w.bSave},
        {control("KOLVO"), control("LPUROD")},
        // The genetics boxes go on along their own page.
        {control("NII_VPRP"), control("NII_DATE_PATAN")},
        {control("NII_GRR"), control("NII_NAPR")},
        {control("NII_DIAGYES"), w.findChild<QWidget *>(QStringLiteral("rbNII_EXP_0"))},
        {control("NII_OTHER"), w.bSave},
        {w.edKodVr, w.edSumBal},
        {w.edSumBal, w.bSave},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.from->objectName().toStdString());
        key(step.from, Qt::Key_Return);
        EXPECT_TRUE(focused(step.to)) << QApplication::focusWidget()->objectName().toStdString();
        // The focus is put on neutral ground between the steps, so that no step builds on where
        // the last one ended.
        away();
    }
    // Tabbing into the obstetric page starts at "Которые роды (4-7)".
    reveal(control("EXTRABAL"));
    // The focus starts outside the page, so the next move enters it from elsewhere.
    w.edSumBal->setFocus();
    // The reason given marks this as a move by Tab. It is aimed at another box, and the page sends
    // it on to its own starting field.
    control("RUBEC")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(focused(control("N_LYING")));
}

TEST_F(PregnancyCardWindowTest, DeleteOnTheGeneticsPageClearsBothChoices)
{
    addCard(kAnna, [](auto &r) { r.set(QStringLiteral("NII_EXP"), 1).set(QStringLiteral("NII_VPR"), 5); });
    TfmPreg &w = show(kAnna);
    // The key is pressed in an ordinary text field of the page, yet it clears both groups. Minus
    // one stands for no choice, in place of the 1 and the 5 stored.
    key(line("NII_OTHER"), Qt::Key_Delete);
    EXPECT_EQ(cardValue("NII_EXP").toInt(), -1);
    EXPECT_EQ(cardValue("NII_VPR").toInt(), -1);
    EXPECT_TRUE(focused(w.bSave));
}

TEST_F(PregnancyCardWindowTest, UserWithoutTheRightOnlyLooks)
{
    addCard(kAnna, [](auto &r) {
        r.set(QStringLiteral("MKB1"), QStringLiteral("I10")).set(QStringLiteral("NII_EXP"), 1);
    });
    int picks = 0;
    // These pickers would return a usable row, so if one were opened both the counter and the card
    // would show it.
    for (const char *picker : {"MKB_KOD", "DOCTOR", "RESULTP", "LPUROD"})
        registry().RegisterPicker(QString::fromLatin1(picker), [&picks](QWidget *) -> std::optional<PickedRow> {
            ++picks;
            return PickedRow{1, QStringLiteral("1"), QStringLiteral("x")};
        });
    TfmPreg &w = show(kAnna, false);
    EXPECT_FALSE(w.bSave->isEnabled());
    // For a user with the right a new card opens in insert. Here the dataset must stay in browse,
    // and it is checked again after all the attempts.
    EXPECT_EQ(card().State(), DataSetState::Browse);
    for (const char *coded : {"MKB1", "KODVR", "RESULTP", "LPUROD"})
        doubleClick(w.Control(QString::fromLatin1(coded)));
    EXPECT_EQ(picks, 0);
    // Typing, a click, the space bar, an arrow key and Delete are tried in turn, since each
    // reaches the card by its own way.
    enter(line("EXTRABAL"), QStringLiteral("5"));
    click(box("SMOKING"));
    key(box("SMOKING"), Qt::Key_Space);
    key(w.Control(QStringLiteral("MARRIED")), Qt::Key_Down);
    key(line("NII_OTHER"), Qt::Key_Delete);
    EXPECT_EQ(card().State(), DataSetState::Browse);
    EXPECT_FALSE(w.bSave->isEnabled());
    EXPECT_TRUE(line("EXTRABAL")->text().isEmpty());
    EXPECT_FALSE(box("SMOKING")->isChecked());
    // No value at all, not a zero: the arrow key in the list has written nothing.
    EXPECT_EQ(params().FieldByName(QStringLiteral("MARRIED")).Value(), QVariant());
    // The stored choice is still 1. For a user with the right the same key sets it to minus one.
    EXPECT_EQ(cardValue("NII_EXP").toInt(), 1);
    // The coded card without a score does not hold him.
    w.close();
    EXPECT_FALSE(w.isVisible());
    // This card has a code but no extragenital points, which keeps the window open for someone who
    // may edit. Here it closes without a message.
    EXPECT_TRUE(messages.records().empty());
}

} // namespace
