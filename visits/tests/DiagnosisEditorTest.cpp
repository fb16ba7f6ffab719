// The diagnosis editor headless over a visit of the visit editor, opened as
// the visit editor opens it: the code field's checks, the box rules and
// keys, the save's checks and the dispensary observation kept in step.
#include "visits/TfmEditDis.h"
#include "platform/db/testing/ByHand.h"
#include "visits/tests/VisitEditorFixture.h"

#include "core/Registry.h"
#include "core/routines/VisitRoutines.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Errors.h"
#include "references/api/ReferenceLinks.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "visits/VisitWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>

using namespace visits::testing;
using platform::ui::MessageButton;

namespace {

// Runs the diagnosis window against a test database, through a real visit editor. prepare() seeds
// the classifier, patient 1 and visit 10, openVisitEditor() opens the editor on that visit, and
// add() or change() puts the shared diseases set into Insert or Edit before building the window,
// which works on that set's current row. A test then sets boxes, calls the window's save and
// compares the messages, the window's result, the stored DISEASES and DISPENSARY rows and the
// marks left in the visit editor. Rows are seeded before the editor opens, and answers are queued
// before the call that asks.
const char *const kCodes[] = {"I11.0", "I11.9", "E10.9", "E11.9", "E28",   "N40",   "N73.0", "R86",
                              "D29",   "Z00.0", "C50.9", "D05.1", "D70",   "K29.7", "W19",   "W19.0",
                              "J45",   "J45.0", "J45.9", "J20.9", "J18.1", "Z25.1", "O26.8"};

// Windows are returned to the test and hold a raw pointer to the editor kept here. They must
// therefore die first: a window local to the test body is gone before TearDown() resets the
// editor.
class DiagnosisEditorTest : public VisitEditorTest
{
protected:
    // Read once per test, so the dates seeded and the dates expected are counted from the same
    // day.
    const QDate today = QDate::currentDate();
    std::unique_ptr<TVisitsFM> editor;
    // Remembered by openVisitEditor() so that window() gives each diagnosis window the kind its
    // editor was opened with.
    int visitKind = 0;

    void TearDown() override
    {
        // An empty link removes a begin-date prompt a test may have set, so the next test does not
        // inherit it. The editor is then destroyed before the base fixture goes down.
        registry().SetLink(links::DispensaryBeginDate, {});
        editor.reset();
        VisitEditorTest::TearDown();
    }

    // Patient 1 of the sex given, the codes above, visit 10 of today with a
    // result (so that its diagnoses are earlier ones for later visits).
    void prepare(const QString &gender = QStringLiteral("Мужской"))
    {
        addBooks();
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET GENDER = ? WHERE IDP = 1"), {gender});
        // Ids follow the order of the codes from 10 up: I11.0 gets 10, I11.9 gets 11. The list
        // holds J45 and W19 beside codes below them, which is what the refinement check on saving
        // needs.
        int id = 10;
        for (const char *code : kCodes)
            row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), id++).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Болезнь ") + QString::fromLatin1(code))
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code)).insert();
        addVisit(10, 1, today, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    }

    // Another visit of today with one diagnosis of the character given.
    void addEarlier(int idv, int idd, const QString &code, int caseKod)
    {
        // The diagnosis needs a visit of its own, as diagnoses of visit 10 itself are not earlier
        // ones. In CASE_KOD the tests show 1 for cxMinus, 2 for no character and 3 for cxFirst.
        addVisit(idv, 2, today, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
        DiagnosisRow(rows(), idd, idv, 1, code).set(QStringLiteral("CASE_KOD"), caseKod).insert();
    }

    void addDispensary(int id, const QString &code, const QDate &begin, const QVariant &next = {})
    {
        // An open observation: REASON_END is -1 and DATE_END is not set. The last examination
        // equals the begin date, and the next date stays null unless given.
        row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("MKB"), code).set(QStringLiteral("DATE_BEGIN"), begin)
            .set(QStringLiteral("DATE_LAST"), begin).set(QStringLiteral("DATE_NEXT"), next)
            .set(QStringLiteral("REASON_END"), -1).insert();
        // Rows the window inserts take their ids from this generator, so it is moved well past the
        // small ids seeded by hand.
        rows().setGenerator(QStringLiteral("GEN_DISPENSARY_ID"), 100);
    }

    void openVisitEditor(int kind = 0, const QString &purpose = QStringLiteral("3"))
    {
        openPatient();
        visitKind = kind;
        editor = showEditor(1, kind);
        goToVisit(10);
        // Set last, so that reaching visit 10 cannot replace it. The default purpose 3 is outside
        // 1, 2, 4 and 5, for which Z codes are refused, and unlike 10 it still asks about a
        // missing character.
        editor->edDBVisitPurpose->setText(purpose);
    }

    // Only builds the window. The caller must have put the diseases set into Insert or Edit
    // already, and shows the window after the mode and kind are set.
    std::unique_ptr<TfmEditDis> window(bool changeMode)
    {
        auto w = std::make_unique<TfmEditDis>(editor.get());
        w->ChangeMode = changeMode;
        w->VisitKind = visitKind;
        return w;
    }

    // A new diagnosis as the visit editor appends it; the window shown.
    std::unique_ptr<TfmEditDis> add(const QString &code = {})
    {
        ClientDataSet &d = *dm->cdsDiseases;
        // The set stays in Insert until the window saves or cancels, so a test that is refused
        // ends with bnCancelClick() before it adds another diagnosis.
        d.Append();
        d.FieldByName(QStringLiteral("F_VISIT_ID")).SetAsInteger(10);
        for (const char *f : {"F_IS_REVEAL_PMO", "F_IS_PROFESSIONAL", "STAGE", "F_IS_ONKO"})
            d.FieldByName(QString::fromLatin1(f)).SetAsInteger(0);
        auto w = window(false);
        w->show();
        QApplication::processEvents();
        if (!code.isEmpty())
            type(*w, code);
        return w;
    }

    std::unique_ptr<TfmEditDis> change(int idd)
    {
        ClientDataSet &d = *dm->cdsDiseases;
        // Edit() works on the current row, so the diagnosis has to be located first.
        EXPECT_TRUE(d.Locate(QStringLiteral("F_ID"), idd));
        d.Edit();
        auto w = window(true);
        w->show();
        QApplication::processEvents();
        return w;
    }

    static void type(TfmEditDis &w, const QString &code)
    {
        // setText() moves no focus, so the check made on leaving the code box is called directly.
        w.edDBKodMKBMain->setText(code);
        w.edDBKodMKBMainExit();
    }

    int diseases() { return count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10")); }
    QString stored(const QString &columns, const QString &table, const QString &where)
    {
        // Returns a single value as text. Tests join several columns with '|'; in SQL one null
        // makes the whole joined text null, hence the COALESCE around columns that may be empty.
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns, table, where)).toString();
    }
};

TEST_F(DiagnosisEditorTest, CodeFieldChecksSexPurposeAndOncology)
{
    prepare();
    openVisitEditor();
    struct Case
    {
        // One row is a patient's sex, a code, a visit purpose and the text that refuses them; an
        // empty refusal means the code is accepted.
        const char *gender, *code, *purpose;
        QString refusal;
    };
    const QString zRefusal = QStringLiteral("Для целей 1,2,4,5 код МКБ из класса Z не ставится!");
    const Case cases[] = {{"Женский", "N40", "3", QStringLiteral("Этот диагноз для женщин не годится")},
                          {"Мужской", "N73.0", "3", QStringLiteral("Этот диагноз для мужиков не годится")},
                          {"Женский", "N73.0", "3", {}},
                          {"Мужской", "E28", "3", QStringLiteral("Этот диагноз для мужиков не годится")},
                          {"Женский", "R86", "3", QStringLiteral("Этот диагноз для женщин не годится")},
                          {"Женский", "D29", "3", QStringLiteral("Этот диагноз для женщин не годится")},
                          {"Мужской", "Z00.0", "1", zRefusal},
                          {"Мужской", "Z00.0", "3", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.gender) + " " + c.code + " " + c.purpose);
        // The editor stays open through the loop, so after the stored sex changes the patient set
        // is refreshed for the next window to see it.
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET GENDER = ? WHERE IDP = 1"), {QString::fromUtf8(c.gender)});
        dm->cdsPatient->Refresh();
        editor->edDBVisitPurpose->setText(QString::fromLatin1(c.purpose));
        messages.clear();
        auto w = add();
        // Ticked before the code is typed, so that the Z rows can show the code taking the
        // character away.
        w->cxMinus->setChecked(true);
        type(*w, QString::fromLatin1(c.code));
        EXPECT_EQ(messages.texts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        // A refused code is not asked for its name; an accepted one must show its classifier name
        // in the second panel.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(w->stbNameDIs->panelText(1), QStringLiteral("Болезнь ") + QString::fromLatin1(c.code));
        }
        // Holds for both Z00.0 rows, the one refused for purpose 1 and the one accepted for
        // purpose 3: a Z code leaves no acute or chronic tick.
        if (QString::fromLatin1(c.code).startsWith(QLatin1Char('Z'))) {
            EXPECT_FALSE(w->cxPlus->isChecked() || w->cxMinus->isChecked());
        }
        // Drops the appended row, so the next round's Append() starts from a set that is not being
        // edited.
        w->bnCancelClick();
    }

    // Suspected malignancy only for C, D0 and D70.
    for (const char *code : {"C50.9", "D05.1", "D70", "K29.7"}) {
        SCOPED_TRACE(code);
        auto w = add();
        // The tick comes before the code, so K29.7 has to both remove it and disable the box,
        // while the three oncology codes leave it as it was.
        w->cbONKO->setChecked(true);
        type(*w, QString::fromLatin1(code));
        const bool oncology = QByteArray(code) != "K29.7";
        EXPECT_EQ(w->cbONKO->isEnabled(), oncology);
        EXPECT_EQ(w->cbONKO->isChecked(), oncology);
        w->bnCancelClick();
    }
}

// The window as the visit editor opens it, with the earlier diseases and the
// dispensary fields shown: every check box has the room its text asks for,
// inside the window and over no other.
TEST_F(DiagnosisEditorTest, EveryCheckBoxHasTheRoomItsTextAsksFor)
{
    prepare();
    // The earlier E11.9 in visit 11 brings up the grid, and the open observation below ticks
    // cxOnDisp once the same code is typed. Together they show the fullest layout.
    addEarlier(11, 30, QStringLiteral("E11.9"), 1);
    addDispensary(1, QStringLiteral("E11.9"), today.addYears(-1), today.addDays(20));
    openVisitEditor();
    auto w = add(QStringLiteral("E11.9"));
    // Pending layout work has to finish before any geometry is read.
    QApplication::processEvents();
    ASSERT_TRUE(w->pnGrid->isVisible());
    ASSERT_TRUE(w->cxOnDisp->isChecked());
    QList<QCheckBox *> boxes;
    for (QCheckBox *box : w->findChildren<QCheckBox *>())
        if (box->isVisible())
            boxes << box;
    // Guards the loops below: with hidden boxes left out, an almost empty list would pass them
    // without checking anything.
    ASSERT_GE(boxes.size(), 10);
    // Boxes may lie in different panels, whose own coordinates cannot be compared, so each
    // rectangle is moved into the window's coordinates.
    const auto placed = [&w](const QWidget *box) { return QRect(box->mapTo(w.get(), QPoint()), box->size()); };
    for (const QCheckBox *box : std::as_const(boxes)) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_GE(box->height(), box->sizeHint().height());
        EXPECT_TRUE(w->rect().contains(placed(box)));
        for (const QCheckBox *other : std::as_const(boxes)) {
            if (other != box)
                EXPECT_FALSE(placed(box).intersects(placed(other))) << other->text().toStdString();
        }
    }
    w->bnCancelClick();
}

TEST_F(DiagnosisEditorTest, OpenObservationPrivilegeAndEmptyHistory)
{
    prepare();
    // The next examination was due three days ago, which makes the window propose a new date
    // instead of showing the stored one.
    addDispensary(1, QStringLiteral("E11.9"), today.addYears(-1), today.addDays(-3));
    openVisitEditor();
    auto w = add();
    // Visit 10 is the only visit and has no stored diagnosis, so the label takes the place of the
    // grid.
    EXPECT_EQ(w->laEarlierDiseases->text(), QStringLiteral("Заболеваний ранее не было"));
    EXPECT_FALSE(w->pnGrid->isVisible());

    type(*w, QStringLiteral("E11.9"));
    EXPECT_TRUE(w->cxOnDisp->isChecked());
    EXPECT_EQ(w->dteDBNextDView->value().toDate(), today.addDays(28)) << "the next date had passed";
    // The control and the row must agree, since it is the row that a save writes. Both hold today
    // plus 28 days, not the passed date.
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_NEXT_D_VISIT_DATE")).AsDate(), today.addDays(28));

    w->ledKodLgota->setText(QStringLiteral("12a"));
    // A false return means the field may not be left. "12a" is refused with a message and stays
    // for correction.
    EXPECT_FALSE(w->ledKodLgotaExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код должен быть числом")});
    // Spaces are ignored and 0 means no privilege: leaving is allowed, and both the code and the
    // name left from an earlier choice are emptied.
    w->ledKodLgota->setText(QStringLiteral(" 0 "));
    w->PrivilegeName = QStringLiteral("старая");
    EXPECT_TRUE(w->ledKodLgotaExit());
    EXPECT_TRUE(w->ledKodLgota->text().isEmpty());
    EXPECT_TRUE(w->PrivilegeName.isEmpty());
    w->bnCancelClick();
}

TEST_F(DiagnosisEditorTest, BoxRulesAndKeys)
{
    prepare();
    openVisitEditor();
    auto w = add(QStringLiteral("E11.9"));
    // click() emits clicked(), which setChecked() does not. The tests click where the rule for a
    // user's tick is wanted and use setChecked() where only the state is.
    w->cxDispBegin->click();
    EXPECT_TRUE(w->cxDispBegin->isChecked());
    // Taking E11.9 under observation proposes a group by itself; no test step chose index 2.
    EXPECT_EQ(w->cbGrdn->currentIndex(), 2);
    EXPECT_TRUE(w->ledKodLgota->isVisible());

    // A tick by mouse while another box is ticked leaves none; a second
    // click ticks it. Numpad "+" leaves only the acute box.
    w->cxMinus->click();
    w->cxPlus->click();
    EXPECT_FALSE(w->cxPlus->isChecked() || w->cxMinus->isChecked() || w->cxFirst->isChecked());
    w->cxPlus->click();
    EXPECT_TRUE(w->cxPlus->isChecked());
    // Sets up a plain starting state without the click rule, so the key alone has to move the tick
    // from one box to the other.
    w->cxPlus->setChecked(false);
    w->cxMinus->setChecked(true);
    // The keypad modifier is part of the key: the same plus without it changes nothing, as
    // CharacterDeleteAndEscElsewhere shows.
    QTest::keyClick(w->cxPlus, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(w->cxPlus->isChecked());
    EXPECT_FALSE(w->cxMinus->isChecked());
    QTest::keyClick(w->cxMinus, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_TRUE(w->cxMinus->isChecked());
    EXPECT_FALSE(w->cxPlus->isChecked());

    // A next date in the past is asked about; No clears it.
    w->dteDBNextDView->setValue(today.addDays(-1));
    messages.queueAnswer(MessageButton::No);
    // Answering No makes the check return false, so the field is not left, and the date is emptied
    // rather than kept.
    EXPECT_FALSE(w->dtpDateZamExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Дата следующего осмотра - в прошлом\rЭто правильно ?")});
    EXPECT_TRUE(w->dteDBNextDView->isNull());
    // A date this old is rejected as incorrect without a question, so no answer is queued for it.
    w->dteDBNextDView->setValue(QDate(1889, 12, 31));
    messages.clear();
    EXPECT_FALSE(w->dtpDateZamExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некорректное значение даты\r31.12.1889")});

    // The user's PAT_EDIT mark alone turns the save button off and on. It is put back because
    // CurrentUser is shared beyond this window.
    CurrentUser.PAT_EDIT = false;
    w->acSaveUpdate();
    EXPECT_FALSE(w->bSave->isEnabled());
    CurrentUser.PAT_EDIT = true;
    w->acSaveUpdate();
    EXPECT_TRUE(w->bSave->isEnabled());
    w->bnCancelClick();

    // An external cause takes no observation.
    auto injury = add(QStringLiteral("W19.0"));
    // The box unticks itself again for a W code, so the click has to leave it as it was.
    injury->cxDispBegin->click();
    EXPECT_FALSE(injury->cxDispBegin->isChecked());
    injury->bnCancelClick();
}

// Delete empties the character; the main keyboard's + is no character key;
// Esc ends the window only from the controls that end it.
TEST_F(DiagnosisEditorTest, CharacterDeleteAndEscElsewhere)
{
    prepare();
    openVisitEditor();
    auto w = add(QStringLiteral("K29.7"));
    w->cxMinus->setChecked(true);
    // Sent without the keypad modifier: the chronic tick must survive.
    QTest::keyClick(w->cxPlus, Qt::Key_Plus);
    EXPECT_FALSE(w->cxPlus->isChecked());
    EXPECT_TRUE(w->cxMinus->isChecked());
    // The key goes to cxFirst while cxMinus is the ticked box, so Delete has to clear all three
    // and not just the one with the focus.
    QTest::keyClick(w->cxFirst, Qt::Key_Delete);
    EXPECT_FALSE(w->cxPlus->isChecked() || w->cxMinus->isChecked() || w->cxFirst->isChecked());

    // The casts give the list one element type. Esc is tried from a combo box, a line edit and the
    // window itself, and none of them may close it.
    for (QWidget *from : {static_cast<QWidget *>(w->cbDBProfessional), static_cast<QWidget *>(w->ledKodLgota),
                          static_cast<QWidget *>(w.get())}) {
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible()) << from->objectName().toStdString();
    }
    // The diagnosis being added must outlive the keys too: a cancelled row would put the set back
    // into Browse.
    EXPECT_EQ(dm->cdsDiseases->State(), platform::db::DataSetState::Insert);
    w->bnCancelClick();
}

// The next date and the privilege code are checked when the user leaves
// them (Tab, a click), not when the window itself moves the focus on.
TEST_F(DiagnosisEditorTest, FieldsLeftByTheUserAreChecked)
{
    prepare();
    openVisitEditor();
    auto w = add(QStringLiteral("E11.9"));
    // Focus changes reach widgets only in an active window, so the test waits for activation
    // before it relies on them.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Out of the code box first: its own check on leaving sets the boxes.
    w->cbDBProfessional->setFocus();
    QApplication::processEvents();
    // Shows the observation fields; a hidden field could not take the focus and so could not lose
    // it either.
    w->cxDispBegin->click();
    w->dteDBNextDView->setValue(today.addDays(-1));
    w->ledKodLgota->setText(QStringLiteral("12a"));
    // Enters the field, forgets whatever that step said, then moves the focus away for the given
    // reason and returns only the messages of the leaving.
    const auto leave = [&](QWidget *field, Qt::FocusReason reason) {
        field->setFocus();
        QApplication::processEvents();
        messages.clear();
        w->cbDBProfessional->setFocus(reason);
        QApplication::processEvents();
        return messages.texts();
    };
    const QString pastDate = QStringLiteral("Дата следующего осмотра - в прошлом\rЭто правильно ?");
    // An empty text means leaving for that reason must ask nothing; NoButton means no answer is
    // needed.
    struct Case
    {
        QWidget *field;
        Qt::FocusReason reason;
        QString asked;
        MessageButton answer;
    };
    // Each field is left twice with the same bad value: first as if the program moved the focus,
    // when it must be silent, then by Tab or mouse, when it must speak. The silent round comes
    // first, so the value is still there for the second.
    const Case cases[] = {{w->dteDBNextDView, Qt::OtherFocusReason, {}, MessageButton::NoButton},
                          {w->dteDBNextDView, Qt::TabFocusReason, pastDate, MessageButton::Yes},
                          {w->ledKodLgota, Qt::OtherFocusReason, {}, MessageButton::NoButton},
                          {w->ledKodLgota, Qt::MouseFocusReason, QStringLiteral("Код должен быть числом"),
                           MessageButton::NoButton}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString() + " " + std::to_string(c.reason));
        // Queued only where a question is expected, as an answer left over would go to some later
        // question.
        if (c.answer != MessageButton::NoButton)
            messages.queueAnswer(c.answer);
        EXPECT_EQ(leave(c.field, c.reason), c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
    }
    w->bnCancelClick();
}

TEST_F(DiagnosisEditorTest, EnterMovesInTheEditorsOrderAndEscEnds)
{
    prepare();
    openVisitEditor();
    auto w = add(QStringLiteral("K29.7"));
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    w->edDBKodMKBMain->setFocus();
    // Gives the focus, presses Enter and returns whichever widget holds the focus afterwards.
    const auto enterIn = [](QWidget *from) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    EXPECT_EQ(enterIn(w->edDBKodMKBMain), w->cxPlus);
    EXPECT_EQ(enterIn(w->cxPlus), w->cxFirst);
    EXPECT_EQ(enterIn(w->cxFirst), w->cxMinus);
    // Without an observation tick Enter goes from the last character box straight to saving.
    EXPECT_EQ(enterIn(w->cxMinus), w->bSave);
    // The next stop depends on the box: unticked leads on to cxDispBegin, ticked leads to the next
    // examination date, which then has to be filled.
    EXPECT_EQ(enterIn(w->cxOnDisp), w->cxDispBegin);
    w->cxOnDisp->setChecked(true);
    EXPECT_EQ(enterIn(w->cxOnDisp), w->dteDBNextDView);

    // Esc while the row is being inserted cancels it.
    QTest::keyClick(w->edDBKodMKBMain, Qt::Key_Escape);
    // From the code box Esc ends the window, and the inserted row is cancelled with it.
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(dm->cdsDiseases->State(), platform::db::DataSetState::Browse);
}

// A code missing from the classifier is refused on each leaving of the box,
// but "Отменить" clicked after it drops the diagnosis without the check.
TEST_F(DiagnosisEditorTest, CancelAfterAnUnknownCodeDropsTheDiagnosisUnchecked)
{
    prepare();
    openVisitEditor();
    auto w = add();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->edDBKodMKBMain->setFocus();
    // Typed key by key, so that the box is left in the same state a user would leave it in.
    QTest::keyClicks(w->edDBKodMKBMain, QStringLiteral("Z999"));
    w->cxPlus->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    // The refusal brings the focus back to the code box, which is the starting point the cancel
    // click needs.
    EXPECT_TRUE(w->edDBKodMKBMain->hasFocus());
    messages.clear();

    QTest::mouseClick(w->sbCancel, Qt::LeftButton);
    QApplication::processEvents();
    // The unknown code is still in the box, so a check on leaving it would speak here. An empty
    // list proves that cancelling came first.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(dm->cdsDiseases->State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(diseases(), 0);
}

TEST_F(DiagnosisEditorTest, SaveRefinesClassesAndAsksAboutCharacter)
{
    prepare();
    // A respiratory disease registered today in visit 11; the last part of the test needs it for
    // J20.9 in visit 10.
    addEarlier(11, 100, QStringLiteral("J18.1"), 0);
    openVisitEditor();

    // The classifier also holds J45.0 and J45.9, so the bare class is not precise enough and the
    // save stops before writing.
    auto w = add(QStringLiteral("J45"));
    w->cxMinus->setChecked(true);
    w->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Требуется уточнение кода МКБ")});
    EXPECT_EQ(diseases(), 0);
    w->bnCancelClick();

    // An external cause's class keeps its point.
    w = add(QStringLiteral("W19"));
    messages.clear();
    w->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // W19.0 is in the classifier as well, yet the bare class is accepted for an external cause. It
    // is stored with the trailing point, as "W19.".
    EXPECT_EQ(stored(QStringLiteral("MKB_KOD"), QStringLiteral("DISEASES"), QStringLiteral("VISIT_ID = 10")),
              QStringLiteral("W19."));

    // A respiratory disease of this year in another visit: the acute mark
    // is asked about; No stores no character.
    messages.clear();
    w = add(QStringLiteral("J20.9"));
    w->cxPlus->setChecked(true);
    messages.queueAnswer(MessageButton::No);
    w->acSaveExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("С ПЛЮСОМ!")));
    // The question names the disease found, J18.1, and not the J20.9 being saved.
    EXPECT_TRUE(messages.texts().first().startsWith(
        QStringLiteral("Найдено зарегистрированнное в этом году заболевание с кодом \"J18.1\"")));
    // No does not stop the save; it only drops the acute mark, so CASE_KOD becomes 2 instead of
    // the value for plus.
    EXPECT_EQ(stored(QStringLiteral("CASE_KOD"), QStringLiteral("DISEASES"), QStringLiteral("MKB_KOD = 'J20.9'")),
              QStringLiteral("2"));
}

TEST_F(DiagnosisEditorTest, SaveStopsBeforeAnyWrite)
{
    prepare();
    // Visit 11 already has Z25.1 this year, with today as its date; the refusal quotes that date.
    addEarlier(11, 100, QStringLiteral("Z25.1"), 2);
    openVisitEditor();
    const QString noCharacter = QStringLiteral("Не поставлен характер заболевания\rЭто правильно ?");
    struct Case
    {
        const char *code;
        // Sets the boxes after the code is typed, because typing a code may change them. An empty
        // function leaves them as they are.
        std::function<void(TfmEditDis &)> boxes;
        QString message;
        MessageButton answer = MessageButton::NoButton;
    };
    // Each case breaks one rule and expects exactly one message. The first is a question answered
    // No; the others are refusals that take no answer.
    const Case cases[] = {
        {"K29.7", {}, noCharacter, MessageButton::No},
        {"Z25.1", {}, QStringLiteral("Данный диагноз уже быд в текущем году ") + today.toString(QStringLiteral("dd.MM.yyyy"))},
        {"K29.7", [](TfmEditDis &w) { w.cxMinus->setChecked(true); w.cxOnDisp->setChecked(true); },
         QStringLiteral("Не указана группа Д-учета")},
        {"K29.7", [](TfmEditDis &w) { w.cxMinus->setChecked(true); w.cxDispEnd->setChecked(true);
                                      // Index -1 takes away any reason already selected, so the
                                      // check for a missing one can fire.
                                      w.cbDispEndReason->setCurrentIndex(-1); },
         QStringLiteral("Не указана причина снятия с диспансерного учета!")},
        {"C50.9", [](TfmEditDis &w) { w.cxDispBegin->setChecked(true); w.cbONKO->setChecked(true); },
         QStringLiteral("На Д-учете нельзя ставить подозрение на ЗНО")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code + (" " + c.message.toStdString()));
        messages.clear();
        auto w = add(QString::fromLatin1(c.code));
        if (c.boxes)
            c.boxes(*w);
        if (c.answer != MessageButton::NoButton)
            messages.queueAnswer(c.answer);
        w->acSaveExecute();
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_TRUE(w->isVisible());
        // These checks run before the first write, so there is no stored diagnosis to take back.
        EXPECT_EQ(diseases(), 0);
        w->bnCancelClick();
    }

    // Purpose 10 asks nothing; the opener's modal round.
    editor->edDBVisitPurpose->setText(QStringLiteral("10"));
    messages.clear();
    auto w = add();
    // add() has already shown the window, and exec() has to show it again as a modal one.
    w->hide();
    // Registered before exec(), which does not return until the window closes; the steps run from
    // inside its event loop.
    platform::ui::testkit::whenModal<TfmEditDis>([](TfmEditDis *fm) {
        type(*fm, QStringLiteral("K29.7"));
        fm->acSaveExecute();
    });
    EXPECT_EQ(w->exec(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts().isEmpty());
    // After the window closes, the opener still finds the new diagnosis as the current row of the
    // set.
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("K29.7"));
    EXPECT_EQ(diseases(), 1);
}

TEST_F(DiagnosisEditorTest, HypertensionCodeChangedUnderObservation)
{
    prepare();
    addDispensary(1, QStringLiteral("I11.9"), today.addYears(-1));
    // DISP_TYPE 0 marks a diagnosis as under observation, which matches the open I11.9 row seeded
    // above.
    DiagnosisRow(rows(), 50, 10, 1, QStringLiteral("I11.9")).set(QStringLiteral("DISP_TYPE"), 0)
        .set(QStringLiteral("CASE_KOD"), 1).set(QStringLiteral("GRDN"), 4).insert();
    openVisitEditor(1);

    // Taken off under a new code, or no observation box: refused.
    for (QCheckBox *TfmEditDis::*box : {&TfmEditDis::cxDispEnd, static_cast<QCheckBox *TfmEditDis::*>(nullptr)}) {
        messages.clear();
        auto w = change(50);
        type(*w, QStringLiteral("I11.0"));
        if (box)
            ((*w).*box)->setChecked(true);
        w->acSaveExecute();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().first().startsWith(box ? QStringLiteral("Ошибка - попытка снять с учета")
                                                            : QStringLiteral("Ошибка - попытка изменить код")));
        // The text must quote the code as it was stored, although the row being edited already
        // holds I11.0.
        EXPECT_TRUE(messages.texts().first().endsWith(QStringLiteral("(изначально был I11.9)")));
        w->bnCancelClick();
    }
    EXPECT_EQ(stored(QStringLiteral("MKB_KOD"), QStringLiteral("DISEASES"), QStringLiteral("IDD = 50")),
              QStringLiteral("I11.9"));

    // Moved with "Состоит" and Yes: the old row closed as "иное", the new
    // one opened from the visit date.
    messages.clear();
    auto w = change(50);
    type(*w, QStringLiteral("I10"));
    w->cxOnDisp->setChecked(true);
    // One Yes covers both halves of the move, closing the I11.9 row and opening the I10 row.
    messages.queueAnswer(MessageButton::Yes);
    w->acSaveExecute();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().value(0).startsWith(QStringLiteral("Изменение АГ-заболевания I11.9 на I10")));
    // The old row ends today with reason 3, which the reasons book lists as "иное".
    EXPECT_EQ(stored(QStringLiteral("REASON_END || '|' || DATE_END"), QStringLiteral("DISPENSARY"),
                     QStringLiteral("MKB = 'I11.9'")),
              QStringLiteral("3|") + today.toString(Qt::ISODate));
    // The new row begins today and is open: its reason is -1, and the final "-" stands for a null
    // end date.
    EXPECT_EQ(stored(QStringLiteral("REASON_END || '|' || DATE_BEGIN || '|' || COALESCE(DATE_END, '-')"),
                     QStringLiteral("DISPENSARY"), QStringLiteral("MKB = 'I10'")),
              QStringLiteral("-1|") + today.toString(Qt::ISODate) + QStringLiteral("|-"));
    // Left for the visit editor to act on later: the code whose row was closed, and the id of the
    // row opened in its place.
    EXPECT_TRUE(editor->CloseAgRowPending);
    EXPECT_EQ(editor->CloseAgRowMkb, QStringLiteral("I11.9"));
    EXPECT_EQ(editor->NewDispensaryRowId, scalar(QStringLiteral("SELECT ID FROM DISPENSARY WHERE MKB = 'I10'")).toInt());
}

TEST_F(DiagnosisEditorTest, TakenUnderObservation)
{
    prepare();
    openVisitEditor();
    auto w = add(QStringLiteral("I11.9"));
    w->cxMinus->setChecked(true);
    w->cxDispBegin->setChecked(true);
    w->acSaveExecute();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const QString day = today.toString(Qt::ISODate);
    // The visit date is stored as both begin and last examination, with one argument filling both
    // %1 places. Group 4 is the window's own proposal, as the test chose none; E11.9 gets index 2
    // instead.
    EXPECT_EQ(stored(QStringLiteral("REASON_END || '|' || DATE_BEGIN || '|' || DATE_LAST || '|' || GRDN || '|' || KODVR"),
                     QStringLiteral("DISPENSARY"), QStringLiteral("MKB = 'I11.9' AND DATE_END IS NULL")),
              QStringLiteral("-1|%1|%1|4|101").arg(day));
    // DISP_TYPE follows the box ticked: 1 for taken under observation here, while other tests show
    // 0 for under it, 2 for taken off and 3 for not observed.
    EXPECT_EQ(stored(QStringLiteral("DISP_TYPE"), QStringLiteral("DISEASES"), QStringLiteral("MKB_KOD = 'I11.9'")),
              QStringLiteral("1"));
    // Taking a hypertension code under observation also tells the visit editor that a register
    // visit is due, and that the patient is new to the register.
    EXPECT_EQ(editor->AgRegisterVisitPending, 1);
    EXPECT_EQ(editor->AgRegisterNewPatient, 1) << "IS_AG is not 1";
    EXPECT_GT(editor->NewDispensaryRowId, 0);
}

TEST_F(DiagnosisEditorTest, TakenUnderObservationBesideAnOpenRow)
{
    prepare();
    // Two open rows for two outcomes: I10 shares a register group with I11.0 and blocks it
    // outright, while E10.9 only raises a question for E11.9.
    addDispensary(1, QStringLiteral("I10"), today.addYears(-1));
    addDispensary(2, QStringLiteral("E10.9"), today.addYears(-1));
    openVisitEditor();

    // A register group: refused, the new diagnosis deleted again.
    auto w = add(QStringLiteral("I11.0"));
    w->cxMinus->setChecked(true);
    w->cxDispBegin->setChecked(true);
    w->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
                                    "Пациент уже состоит на диспансерном учете с МКБ-кодом \"I10\".\rНа учет не ставим")});
    EXPECT_EQ(diseases(), 0);
    EXPECT_TRUE(w->isVisible());
    w->bnCancelClick();

    // Another ordinary code: asked; No keeps the diagnosis as not observed.
    messages.clear();
    w = add(QStringLiteral("E11.9"));
    w->cxMinus->setChecked(true);
    w->cxDispBegin->setChecked(true);
    // No refuses the observation, not the diagnosis.
    messages.queueAnswer(MessageButton::No);
    w->acSaveExecute();
    EXPECT_TRUE(messages.texts().value(0).startsWith(
        QStringLiteral("Данный пациент состоит на диспансерном учете с МКБ-кодом \"E10.9\"")));
    // The diagnosis is written, but its type is turned from 1 into 3. The window stays open even
    // so, and the row count below shows that no observation was added.
    EXPECT_EQ(stored(QStringLiteral("DISP_TYPE"), QStringLiteral("DISEASES"), QStringLiteral("MKB_KOD = 'E11.9'")),
              QStringLiteral("3"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 2);
    w->bnCancelClick();
}

TEST_F(DiagnosisEditorTest, UnderObservation)
{
    prepare(QStringLiteral("Женский"));
    // Written out instead of using addDispensary(), which sets the last examination to the begin
    // date. Here it has to lie 30 days ahead, for the date check in the second half.
    row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("MKB"), QStringLiteral("J45.0")).set(QStringLiteral("DATE_BEGIN"), today.addYears(-1))
        .set(QStringLiteral("DATE_LAST"), today.addDays(30)).set(QStringLiteral("REASON_END"), -1).insert();
    // Needed here as well, because the helper that normally moves the generator is not used.
    rows().setGenerator(QStringLiteral("GEN_DISPENSARY_ID"), 100);
    openVisitEditor();
    // The prompt left empty.
    registry().SetLink(links::DispensaryBeginDate, [](QWidget *) { return QDate(); });

    // A pregnancy code without any row: registered after the question,
    // without a begin date; the register visit and mark are due.
    auto w = add(QStringLiteral("O26.8"));
    w->cxMinus->setChecked(true);
    w->cxOnDisp->setChecked(true);
    // The group index is stored as it is: index 5 comes back as GRDN 5 in the row below.
    w->cbGrdn->setCurrentIndex(5);
    messages.queueAnswer(MessageButton::Yes);
    w->acSaveExecute();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Пациент не состоит на диспансерном учете с МКБ-кодом "
                                                           "\"O26.8\".\r\rПоставить его на учет ?")});
    // The first "-" is the begin date, null because the prompt returned no date; the row is opened
    // all the same.
    EXPECT_EQ(stored(QStringLiteral("COALESCE(DATE_BEGIN, '-') || '|' || REASON_END || '|' || GRDN"),
                     QStringLiteral("DISPENSARY"), QStringLiteral("MKB = 'O26.8'")),
              QStringLiteral("-|-1|5"));
    EXPECT_EQ(editor->PregRegisterVisitPending, 1);
    EXPECT_EQ(editor->PregRegisterNewPatient, 1);

    // The open row's last examination is after the next date: refused, the
    // new diagnosis deleted again, the date field to correct.
    messages.clear();
    w = add(QStringLiteral("J45.0"));
    // The open J45.0 row ticks this box once the code is typed; the test does not.
    EXPECT_TRUE(w->cxOnDisp->isChecked());
    w->cxMinus->setChecked(true);
    w->cbGrdn->setCurrentIndex(3);
    // Ten days ahead is in the future but still before the stored last examination at 30 days, so
    // only the comparison with the row can refuse it.
    w->dteDBNextDView->setValue(today.addDays(10));
    w->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Дата следующего осмотра меньше даты последнего осмотра")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE MKB_KOD = 'J45.0'")), 0);
    EXPECT_TRUE(w->isVisible());
    // The refusal must also leave the observation row alone: its next date was null and stays
    // null.
    EXPECT_TRUE(stored(QStringLiteral("COALESCE(DATE_NEXT, '-')"), QStringLiteral("DISPENSARY"), QStringLiteral("ID = 1"))
                == QStringLiteral("-"));
    w->bnCancelClick();
}

TEST_F(DiagnosisEditorTest, TakenOffObservation)
{
    prepare();
    addDispensary(1, QStringLiteral("I10"), today.addYears(-1));
    openVisitEditor();
    const QStringList reasons = {QStringLiteral("0 выздоровление"), QStringLiteral("1 переезд"),
                                 QStringLiteral("2 смерть"), QStringLiteral("3 иное"), QStringLiteral("4 Отсутствует")};
    // The reasons are read from the database, not seeded here. Their ids run from 0 in list order,
    // so index 1 in the combo box is reason 1.
    QStringList seeded;
    for (const auto &r : db().query(QStringLiteral("SELECT ID, NAME FROM DISP_END_REASONS ORDER BY ID")).rows)
        seeded << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
    EXPECT_EQ(seeded, reasons);

    auto w = add(QStringLiteral("I10"));
    EXPECT_TRUE(w->cxOnDisp->isChecked()) << "the open row shows";
    w->cxMinus->setChecked(true);
    w->cxDispEnd->setChecked(true);
    EXPECT_TRUE(w->cbDispEndReason->isVisible());
    w->cbDispEndReason->setCurrentIndex(1);
    w->acSaveExecute();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // Closing the row writes the reason and today's date and leaves no next examination: 1, today,
    // "-".
    EXPECT_EQ(stored(QStringLiteral("REASON_END || '|' || DATE_END || '|' || COALESCE(DATE_NEXT, '-')"),
                     QStringLiteral("DISPENSARY"), QStringLiteral("ID = 1")),
              QStringLiteral("1|") + today.toString(Qt::ISODate) + QStringLiteral("|-"));
    // The diagnosis repeats the outcome of the observation row: type 2 for taken off, and the same
    // reason 1.
    EXPECT_EQ(stored(QStringLiteral("DISP_TYPE || '|' || DISP_END_REASON"), QStringLiteral("DISEASES"),
                     QStringLiteral("VISIT_ID = 10")),
              QStringLiteral("2|1"));
    EXPECT_TRUE(editor->AgDiagnosisJustSaved);
}

TEST_F(DiagnosisEditorTest, ChangeModeKeepsObservationAndUndoesRefusedWrites)
{
    prepare();
    // Two stored diagnoses without any DISPENSARY row: 50 is marked as under observation, 51 as
    // not observed. The first is saved with that state unchanged, the second with it changed.
    DiagnosisRow(rows(), 50, 10, 1, QStringLiteral("K29.7")).set(QStringLiteral("DISP_TYPE"), 0)
        .set(QStringLiteral("CASE_KOD"), 1).set(QStringLiteral("GRDN"), 5).insert();
    DiagnosisRow(rows(), 51, 10, 1, QStringLiteral("E11.9")).set(QStringLiteral("DISP_TYPE"), 3)
        .set(QStringLiteral("CASE_KOD"), 1).set(QStringLiteral("DISP_END_REASON"), 4).insert();
    openVisitEditor();

    // The observation state as it was: no dispensary row written, nothing asked.
    editor->AgDiagnosisJustSaved = editor->PregDiagnosisJustSaved = true;
    auto w = change(50);
    EXPECT_FALSE(editor->AgDiagnosisJustSaved || editor->PregDiagnosisJustSaved) << "cleared on activation";
    EXPECT_TRUE(w->cxOnDisp->isChecked());
    EXPECT_EQ(w->dteDBNextDView->value().toDate(), today.addDays(7)) << "ticking it at opening proposes a week";
    // Unticked first, because CASE_KOD 1 opened the window with this box ticked and setChecked()
    // does not clear the others as a user's click would.
    w->cxMinus->setChecked(false);
    w->cxFirst->setChecked(true);
    w->acSaveExecute();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts().isEmpty());
    // Type 0 without an open row would normally raise the question about registering. As the
    // observation state did not change, the save neither asks nor writes one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 0);
    EXPECT_EQ(stored(QStringLiteral("CASE_KOD"), QStringLiteral("DISEASES"), QStringLiteral("IDD = 50")),
              QStringLiteral("3"));

    // Taken off without an open row: refused after the write, which goes back.
    w = change(51);
    w->cxPlus->setChecked(true);
    w->cxDispEnd->setChecked(true);
    w->acSaveExecute();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данный пациент не состоит на диспансерном учете с МКБ-кодом \"E11.9\"")});
    EXPECT_TRUE(w->isVisible());
    // All three values are the seeded ones, so the update already made was undone when the missing
    // open row was found.
    EXPECT_EQ(stored(QStringLiteral("DISP_TYPE || '|' || CASE_KOD || '|' || DISP_END_REASON"),
                     QStringLiteral("DISEASES"), QStringLiteral("IDD = 51")),
              QStringLiteral("3|1|4"));
    // The dataset keeps type 2 while the table is back at 3, so the user can correct the entry and
    // save again.
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger(), 2) << "the edits stay";
    w->bnCancelClick();
}

// A diagnosis another workstation changed or deleted since the window read
// it is not overwritten: the save says so and the window stays open with
// what was typed.
TEST_F(DiagnosisEditorTest, ChangeOfADiagnosisChangedOrDeletedOnAnotherDeskIsRefused)
{
    prepare();
    DiagnosisRow(rows(), 50, 10, 1, QStringLiteral("K29.7")).set(QStringLiteral("CASE_KOD"), 1).insert();
    DiagnosisRow(rows(), 51, 10, 1, QStringLiteral("E11.9")).set(QStringLiteral("CASE_KOD"), 1).insert();
    openVisitEditor();
    // A changed row and a deleted row are told apart: the first gives the general update conflict
    // text, the second the text for a diagnosis that is gone.
    const struct
    {
        int idd;
        const char *otherDesk;
        QString message;
    } cases[] = {
        {50, "UPDATE DISEASES SET STAGE = 2 WHERE IDD = 50", QString::fromUtf8(platform::db::kUpdateConflictText)},
        {51, "DELETE FROM DISEASES WHERE IDD = 51", VisitRoutines::DiseaseGoneText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        // The window has to read the row before the other desk touches it; the other way round
        // there would be no conflict to find.
        auto w = change(c.idd);
        otherDesk(QString::fromLatin1(c.otherDesk));
        w->cxMinus->setChecked(false);
        w->cxFirst->setChecked(true);
        w->acSaveExecute();
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Ошибка при изменении заболевания в БД\n") + c.message});
        messages.clear();
        EXPECT_TRUE(w->isVisible());
        EXPECT_NE(w->result(), QDialog::Accepted);
        // Still in Edit, so the window's changes are neither posted nor thrown away by the
        // refusal.
        EXPECT_EQ(dm->cdsDiseases->State(), platform::db::DataSetState::Edit);
        EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_CASE_KOD")).AsInteger(), 3) << "the edits stay";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE CASE_KOD = 3")), 0);
        w->bnCancelClick();
    }
    // The other desk's stage 2 is still there: the refused save did not write its older copy of
    // the row over it.
    EXPECT_EQ(stored(QStringLiteral("STAGE"), QStringLiteral("DISEASES"), QStringLiteral("IDD = 50")),
              QStringLiteral("2"));
}

// The change of a code is held to the visit's rules against the stored
// rows, under the patient's lock: a code another desk is storing in the
// visit meanwhile refuses it, said, with what was typed kept.
TEST_F(DiagnosisEditorTest, ChangeToACodeAnotherDeskStoresInTheVisitIsRefused)
{
    prepare();
    DiagnosisRow(rows(), 50, 10, 1, QStringLiteral("K29.7")).set(QStringLiteral("CASE_KOD"), 1).insert();
    openVisitEditor();
    auto w = change(50);
    type(*w, QStringLiteral("E11.9"));
    w->cxMinus->setChecked(false);
    w->cxFirst->setChecked(true);
    messages.clear();
    core::testing::OtherDesk other(mainDb->params());
    // The other desk takes the patient's lock before storing its row, as this window's save does,
    // so the two saves run one after the other and the later one sees the row.
    other.midSave([](platform::db::Connection &db) {
        routines::LockPatientRules(db, 1);
        DiagnosisRow(db, 60, 10, 1, QStringLiteral("E11.9")).insert();
    });
    // The commit is arranged before the save below, because that call then waits for the lock and
    // this test could not release it meanwhile.
    other.commitSoon();
    w->acSaveExecute();
    other.finish();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Заболевание с таким кодом уже зарегистрировано в текущем посещении")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("E11.9"));
    // The refused change must not reach diagnosis 50: its stored code is still the old one,
    // although the set above holds E11.9.
    EXPECT_EQ(stored(QStringLiteral("LIST(MKB_KOD)"), QStringLiteral("DISEASES"), QStringLiteral("IDD = 50")),
              QStringLiteral("K29.7"));
    // The single E11.9 is the other desk's diagnosis 60.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10 AND MKB_KOD = 'E11.9'")), 1);
    w->bnCancelClick();
}

TEST_F(DiagnosisEditorTest, DatabaseErrorWhileTakingOffLeavesBothTables)
{
    prepare();
    addDispensary(1, QStringLiteral("I10"), today.addYears(-1));
    openVisitEditor();
    auto w = add(QStringLiteral("I10"));
    w->cxMinus->setChecked(true);
    // The window still believes the I10 row is open, and the update below closes that row behind
    // its back.
    w->cxDispEnd->setChecked(true);
    // Another workstation takes him off meanwhile.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DISPENSARY SET DATE_END = ? WHERE ID = 1"), {today.addDays(-3)});
    w->acSaveExecute();
    ASSERT_EQ(messages.texts().size(), 1);
    // Only the beginning is compared, as the database's own message follows it.
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка 5 при сохранении записи диспансеризации:\r\r")));
    // The window ends as accepted on this path although no diagnosis was stored, so the result
    // alone does not prove a write.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(diseases(), 0);
    // The end date is the other desk's and the reason is still -1, so nothing of this window's
    // closing remains in the row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE DATE_END = ? AND REASON_END = -1"),
                    {today.addDays(-3)}),
              1);
}

} // namespace

namespace {

// Another desk opens a row of the code in the dispensary window at the
// moment this desk's diagnosis editor opens one: its save holds the
// patient's lock and its row, uncommitted. Each path of the editor that
// opens a row waits for it, reads the stored rows and refuses: one open
// row of the code, the diagnosis as before.
TEST_F(DiagnosisEditorTest, AnOpenRowAnotherDeskStoresMeanwhileRefusesEveryPathThatOpensOne)
{
    struct Case
    {
        const char *path;
        const char *code;
        // Each path opens the visit editor itself, because the hypertension one has to seed its
        // observation and diagnosis first.
        std::function<std::unique_ptr<TfmEditDis>()> save; // up to the click on "Сохранить"
        QStringList said;
        // "-" means no diagnosis is left in the visit; a code means the stored one was not
        // changed.
        const char *diagnosis; // the diagnosis stored afterwards
    };
    // All three paths end in this refusal, each with its own code in place of %1.
    const QString refused = QStringLiteral("Пациент уже состоит на диспансерном учете с МКБ-кодом \"%1\".\rНа учет не ставим");
    const Case cases[] = {
        {"taken under observation", "E11.9",
         [this] {
             openVisitEditor();
             auto w = add(QStringLiteral("E11.9"));
             w->cxMinus->setChecked(true);
             w->cxDispBegin->setChecked(true);
             return w;
         },
         {refused.arg(QStringLiteral("E11.9"))}, "-"},
        {"under observation, registered after the question", "E11.9",
         [this] {
             openVisitEditor();
             auto w = add(QStringLiteral("E11.9"));
             w->cxMinus->setChecked(true);
             w->cxOnDisp->setChecked(true);
             w->cbGrdn->setCurrentIndex(3);
             // Answers the question that comes before the lock is waited for. The refusal
             // afterwards is a plain message and needs no answer.
             messages.queueAnswer(MessageButton::Yes);
             return w;
         },
         {QStringLiteral("Пациент не состоит на диспансерном учете с МКБ-кодом \"E11.9\".\r\rПоставить его на учет ?"),
          refused.arg(QStringLiteral("E11.9"))},
         "-"},
        {"a hypertension code moved under observation", "I10",
         [this] {
             // The observation being left is I11.9, while the other desk opens I10, the code this
             // window is moving to.
             addDispensary(1, QStringLiteral("I11.9"), today.addYears(-1));
             DiagnosisRow(rows(), 50, 10, 1, QStringLiteral("I11.9")).set(QStringLiteral("DISP_TYPE"), 0)
                 .set(QStringLiteral("CASE_KOD"), 1).set(QStringLiteral("GRDN"), 4).insert();
             openVisitEditor(1);
             auto w = change(50);
             type(*w, QStringLiteral("I10"));
             w->cxOnDisp->setChecked(true);
             messages.queueAnswer(MessageButton::Yes);
             return w;
         },
         {QStringLiteral("Изменение АГ-заболевания I11.9 на I10\r\rБудет предпринята попытка снять с учета по I11.9 и "
                         "поставить на учет по I10\r\rПравильно ?"),
          refused.arg(QStringLiteral("I10"))},
         "I11.9"},
    };
    prepare();
    // Returns no date at once, so no path stops at a begin-date prompt.
    registry().SetLink(links::DispensaryBeginDate, [](QWidget *) { return QDate(); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Keeps the ids this window would take away from 90, which the other desk uses. Only then
        // can the rule about open rows, and not a clash of ids, refuse the save.
        rows().setGenerator(QStringLiteral("GEN_DISPENSARY_ID"), 100);
        // Has to come before c.save(), which queues answers that the click still needs.
        messages.clear();
        auto w = c.save(); // the answers it queues stay for the click
        core::testing::OtherDesk other(mainDb->params());
        other.midSave([&c](platform::db::Connection &db) {
            routines::LockPatientRules(db, 1);
            // The row is open, with reason -1 and no end date, and it began three days ago.
            db.execute(QStringLiteral("INSERT INTO DISPENSARY (ID, IDP, MKB, DATE_BEGIN, REASON_END) "
                                      "VALUES (90, 1, ?, ?, -1)"),
                       {QString::fromLatin1(c.code), QDate::currentDate().addDays(-3)});
        });
        other.commitSoon();
        w->acSaveExecute();
        other.finish();
        EXPECT_EQ(messages.texts(), c.said) << messages.texts().join(QLatin1Char('|')).toStdString();
        // Exactly one open row of the code: the other desk's was kept and this window added none.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE MKB = ? AND DATE_END IS NULL"),
                        {QString::fromLatin1(c.code)}),
                  1);
        // LIST over no rows gives null, which COALESCE turns into the "-" of the case table. For
        // the hypertension path it must give I11.9, the code before the change.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(LIST(MKB_KOD), '-') FROM DISEASES WHERE VISIT_ID = 10"))
                      .toString(),
                  QString::fromLatin1(c.diagnosis));
        EXPECT_TRUE(w->isVisible());
        w->bnCancelClick();
        // The window is destroyed before the editor it points to; the next path opens a new
        // editor.
        w.reset();
        editor.reset();
        // prepare() runs once for all paths, so the rows a path left behind are removed here,
        // while the patient, visit 10 and the classifier stay.
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM DISPENSARY"));
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM DISEASES"));
        messages.clear();
    }
}

} // namespace
