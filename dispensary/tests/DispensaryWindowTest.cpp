// The dispensary window shown headless: the save's checks and questions,
// the code rules, the register marks that follow the rows, the delete
// guards and a write the database refuses.
#include "dispensary/tests/DispensaryFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/routines/PatientRoutines.h"
#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/ui/data/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QtTest/QTest>

using platform::ui::MessageButton;

namespace {

using DispensaryWindowTest = DispensaryFixture;

// Drives the dispensary window through its actions and fields, then compares the boxes shown, the
// rows stored and the patient's marks. A test usually stores its rows, calls open(), queues the
// answers to the questions it expects, triggers an action and reads the results. The order
// matters: open() loads the list, and a box is answered while the action runs. Results are read
// from the datasets and by SQL, so a value that changed in only one of the two places is noticed.
// Later tests change the data or the rights behind an open window.
struct SaveCase
{
    const char *name;
    int next, last, begin, end; // days from today; kNone: empty
    bool reason;
    std::vector<MessageButton> answers;
    QStringList texts;          // the boxes shown
    bool saved;
};
// Zero already means today, so empty needs a number no case uses: 1048576 days is far beyond the
// largest offset here, 25550.
constexpr int kNone = 1 << 20;

TEST_F(DispensaryWindowTest, SaveChecksAndQuestions)
{
    // Shared by the two questions about a year; the question about an old begin date has its own
    // ending, with a space before the question mark.
    const QString right = QStringLiteral("\nЭто правильно?");
    // The limits are tested from both sides: a begin 25549 days ago is a question and 25550 a
    // refusal, a next visit passes at 366 days and asks at 367, a last visit passes at 360 and
    // asks at 361. The first two cases use equal dates, which are refused just as reversed ones
    // would be described. A case with no answers expects either a plain refusal or no box.
    const std::vector<SaveCase> cases = {
        {"next on the day of the last", -10, -10, -365, kNone, false, {},
         {QStringLiteral("Дата следующего осмотра меньше даты последнего осмотра")}, false},
        {"end on the begin day", kNone, kNone, -30, -30, false, {},
         {QStringLiteral("Дата постановки на учет меньше даты снятия с учета")}, false},
        {"begin 25550 days ago", kNone, kNone, -25550, kNone, false, {}, {QStringLiteral("Некорректная дата")}, false},
        {"begin 25549 days ago", kNone, kNone, -25549, kNone, false, {MessageButton::Yes},
         {QStringLiteral("Неужели так давно ?\nЭто правильно ?")}, true},
        {"next 366 days ahead", 366, kNone, -365, kNone, false, {}, {}, true},
        {"next 367 days ahead, answered No", 367, kNone, -365, kNone, false, {MessageButton::No},
         {QStringLiteral("Дата явки более чем через год.") + right}, false},
        {"last 360 days ago", kNone, -360, -365, kNone, false, {}, {}, true},
        {"last 361 days ago, answered Yes", kNone, -361, -365, kNone, false, {MessageButton::Yes},
         {QStringLiteral("Дата посещения более годовой давности.") + right}, true},
        {"begin tomorrow", kNone, kNone, 1, kNone, false, {}, {QStringLiteral("Не могли взять на учет в будущем!")},
         false},
        {"reason without an end", kNone, kNone, -365, kNone, true, {},
         {QStringLiteral("Указана причина снятия с учета без даты снятия с учета")}, false},
    };
    int rowsBefore = 0;
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // An open J45 row left by an earlier case would make the next one a duplicate, and the
        // count below expects 0 or 1 rows.
        platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM DISPENSARY"));
        TDispensaryFM &w = open();
        rowsBefore = rowsShown().RecordCount();
        // Cleared after open(), so that the texts compared below come from this save alone.
        messages.clear();
        startAdd(QStringLiteral("J45"), daysFromToday(c.begin));
        // An empty QVariant clears the date field; any other number becomes a date counted from
        // today.
        const auto day = [](int d) { return d == kNone ? QVariant() : QVariant(daysFromToday(d)); };
        w.dteNextVisit->setValue(day(c.next));
        w.dteLastVisit->setValue(day(c.last));
        w.dteDispEnd->setValue(day(c.end));
        w.cbDispEndReason->setCurrentIndex(c.reason ? 1 : -1);
        // The answers must be queued before the save, because its questions are asked inside
        // trigger().
        for (MessageButton a : c.answers)
            messages.queueAnswer(a);
        w.acSave->trigger();
        EXPECT_EQ(messages.texts(), c.texts);
        EXPECT_EQ(w.EditorShown(), !c.saved);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), c.saved ? 1 : 0);
        // A refused save must not leave an unsaved row in the list either.
        EXPECT_EQ(rowsShown().RecordCount(), rowsBefore + (c.saved ? 1 : 0));
        // A refused case still shows its entry here; cancelling drops it before the next open()
        // replaces the window.
        w.acCancel->trigger();
    }
}

TEST_F(DispensaryWindowTest, PrivilegeCodes)
{
    TDispensaryFM &w = open();
    startAdd(QStringLiteral("J45"));
    w.ledKodLgota->setText(QStringLiteral("899"));
    w.acSave->trigger();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Федеральная льгота в диспансерном учете не устанавливается!")});
    // The refused code is emptied while the entry stays open, so the test goes on with the same
    // code and begin date and only types another privilege.
    EXPECT_TRUE(w.ledKodLgota->text().isEmpty());
    EXPECT_TRUE(w.EditorShown());

    w.ledKodLgota->setText(QStringLiteral("900"));
    // Called directly to see the lookup on its own: it accepts 900 and puts the privilege's name
    // in the tooltip before anything is saved.
    EXPECT_TRUE(w.CheckPrivilegeCode());
    EXPECT_EQ(w.ledKodLgota->toolTip(), QStringLiteral("Льгота 900"));
    w.acSave->trigger();
    EXPECT_FALSE(w.EditorShown());
    EXPECT_EQ(scalar(QStringLiteral("SELECT W1 FROM DISPENSARY")).toString().trimmed(), QStringLiteral("900"));
}

TEST_F(DispensaryWindowTest, NewRowIsStoredWithItsValues)
{
    TDispensaryFM &w = open();
    // The trailing dot is typed on purpose: the row is stored as I10.
    startAdd(QStringLiteral("I10."), daysFromToday(-30));
    w.ledKodDoctor->setText(QStringLiteral("7"));
    w.cbDispEndReason->setCurrentIndex(-1);
    w.acSave->trigger();
    ASSERT_FALSE(w.EditorShown()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The query has no WHERE because the table holds just the row saved above.
    const auto stored = [this](const char *column) {
        return scalar(QStringLiteral("SELECT %1 FROM DISPENSARY").arg(QString::fromLatin1(column)));
    };
    EXPECT_EQ(stored("MKB").toString(), QStringLiteral("I10"));
    // SetUp left the generator at 100, so the first new row takes 101.
    EXPECT_EQ(stored("ID").toInt(), 101);
    EXPECT_EQ(stored("IDP").toInt(), kPatient);
    // An entry without a group is stored as -1, while an entry without an end reason is stored as
    // null.
    EXPECT_EQ(stored("GRDN").toInt(), -1);
    EXPECT_TRUE(stored("REASON_END").isNull());
    EXPECT_EQ(stored("KODVR").toInt(), 7);
    // The profession is not typed anywhere: 4 is the speciality of doctor 7.
    EXPECT_EQ(stored("KODPROF").toInt(), 4);
    // The user id that open() gives to CurrentUser.
    EXPECT_EQ(stored("USER_ID").toInt(), 3);
    EXPECT_EQ(stored("DATE_INPUT").toDate(), QDate::currentDate());
    EXPECT_EQ(stored("ADN").toInt(), 0);
    EXPECT_TRUE(stored("W2").isNull());

    // Opened for edit the row shows no group; a hypertension code stays.
    w.acEditDisp->trigger();
    EXPECT_EQ(w.cbGrdn->currentIndex(), -1);
    // Compare J45 in GroupAndReasonAsShown, whose code can be edited.
    EXPECT_TRUE(w.medKodMKB->isReadOnly());
    EXPECT_EQ(w.laDoctorInfo->text(), QStringLiteral("Зайцев - Терапевт"));
    w.acCancel->trigger();
}

TEST_F(DispensaryWindowTest, PsychiatricPanelAndItsKeptValues)
{
    row(QStringLiteral("OUR_HOSPITALS")).set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
        .set(QStringLiteral("KOD_HOSPITAL"), 34).set(QStringLiteral("CURRENT_SELECTED"), 1).insert();
    row(QStringLiteral("PLACEV")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 12)
        .set(QStringLiteral("NAME"), QStringLiteral("ст. 105")).insert();
    TDispensaryFM &w = open();
    // The UPDATE goes past the dataset, so it is reopened to make the window see the new kind. An
    // empty QVariant stores null.
    const auto ourKind = [this](const QVariant &kind) {
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE OUR_HOSPITALS SET VID = ?"), {kind});
        dm->cdsOurHospitals->Close();
        dm->cdsOurHospitals->Open();
    };
    // With no kind stored for the hospital, the add editor comes up without the panel.
    ourKind(QVariant());
    w.acAddDisp->trigger();
    EXPECT_FALSE(w.pnPl->isVisible());
    w.acCancel->trigger();

    // The kind changes while the same window is open, and the next add already shows the panel.
    ourKind(QStringLiteral("Псих."));
    startAdd(QStringLiteral("J45"));
    EXPECT_TRUE(w.pnPl->isVisible());
    w.cbVid->setCurrentText(QStringLiteral("АПНЛ"));
    w.edSt->setText(QStringLiteral("12"));
    // The check finds the PLACEV row by its KOD and shows its name, so code 12 appears as article
    // 105.
    EXPECT_TRUE(w.CheckArticle());
    EXPECT_EQ(w.laSt->text(), QStringLiteral("ст. 105"));
    w.chADN->setChecked(true);
    w.acSave->trigger();
    ASSERT_FALSE(w.EditorShown());
    const auto stored = [this](const char *column) {
        return scalar(QStringLiteral("SELECT %1 FROM DISPENSARY").arg(QString::fromLatin1(column)));
    };
    EXPECT_EQ(stored("W2").toString().trimmed(), QStringLiteral("АПНЛ"));
    // The code typed is what gets stored, not the number in the article's name.
    EXPECT_EQ(stored("ST22").toInt(), 12);
    EXPECT_EQ(stored("ADN").toInt(), 1);

    // An emptied kind or article keeps what is stored.
    w.acEditDisp->trigger();
    EXPECT_EQ(w.cbVid->currentText(), QStringLiteral("АПНЛ"));
    EXPECT_EQ(w.laSt->text(), QStringLiteral("ст. 105"));
    w.cbVid->setCurrentIndex(-1);
    w.edSt->clear();
    // Unlike the kind and the article, the check box has no empty state: clearing it is stored,
    // and ADN goes from 1 to 0.
    w.chADN->setChecked(false);
    w.acSave->trigger();
    ASSERT_FALSE(w.EditorShown());
    EXPECT_EQ(stored("W2").toString().trimmed(), QStringLiteral("АПНЛ"));
    EXPECT_EQ(stored("ST22").toInt(), 12);
    EXPECT_EQ(stored("ADN").toInt(), 0);
}

TEST_F(DispensaryWindowTest, GroupAndReasonAsShown)
{
    // Reason 2 and group 0 are written directly, so the test sees how stored numbers turn into the
    // texts of the grid and the lists.
    addRow(1, QStringLiteral("J45"), daysFromToday(-100), daysFromToday(-10), [](auto &r) {
        r.set(QStringLiteral("REASON_END"), 2).set(QStringLiteral("GRDN"), 0);
    });
    addRow(2, QStringLiteral("E11"), daysFromToday(-100));
    TDispensaryFM &w = open();
    // The grid check and the edit below both work on the current row, so the cursor is placed
    // first.
    ASSERT_TRUE(rowsShown().Locate(QStringLiteral("ID"), 1));
    auto *model = w.dbgDispensary->gridModel();
    const int column = model->modelColumn(QStringLiteral("REASON_END_NAME"));
    ASSERT_GE(column, 0);
    // RecNo counts from 1 and model rows from 0, hence the minus one.
    EXPECT_EQ(model->data(model->index(rowsShown().RecNo() - 1, column)).toString(), QStringLiteral("смерть"));
    w.acEditDisp->trigger();
    EXPECT_EQ(w.cbGrdn->currentText(), QStringLiteral("группа неопределена"));
    EXPECT_EQ(w.cbDispEndReason->currentText(), QStringLiteral("смерть"));
    EXPECT_FALSE(w.medKodMKB->isReadOnly());
    w.acCancel->trigger();
    // A stored empty group shows the first one too.
    ASSERT_TRUE(rowsShown().Locate(QStringLiteral("ID"), 2));
    w.acEditDisp->trigger();
    // Null and -1 are shown differently: null selects the first group, while the -1 of a row saved
    // without a group selects nothing.
    EXPECT_EQ(w.cbGrdn->currentIndex(), 0);
    w.acCancel->trigger();
}

// Delete empties a list of the entry; Esc drops the entry when it is
// shown, and closes the window when it is not.
TEST_F(DispensaryWindowTest, DeleteEmptiesAListAndEscCancelsTheEntryFirst)
{
    addRow(1, QStringLiteral("J45"), daysFromToday(-100), daysFromToday(-10), [](auto &r) {
        r.set(QStringLiteral("REASON_END"), 2).set(QStringLiteral("GRDN"), 0);
    });
    TDispensaryFM &w = open();
    w.acEditDisp->trigger();
    for (QComboBox *list : {w.cbDispEndReason, w.cbGrdn}) {
        SCOPED_TRACE(list->objectName().toStdString());
        // The list must start with a selection, otherwise the -1 after the key would prove
        // nothing.
        ASSERT_GE(list->currentIndex(), 0);
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(list->currentIndex(), -1);
    }
    // Pressed in a field of the entry, Esc closes the entry alone and the window stays.
    QTest::keyClick(w.medKodMKB, Qt::Key_Escape);
    EXPECT_FALSE(w.EditorShown());
    EXPECT_TRUE(w.isVisible());
    // The emptied lists were never saved: the row still has group 0 and reason 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE GRDN = 0 AND REASON_END = 2")), 1);
    // With the entry gone, the same key now closes the window.
    QTest::keyClick(w.dbgDispensary, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(DispensaryWindowTest, OneOpenRowPerCode)
{
    // The end date makes this row closed, so it does not block a new J45; the E11 and O24 rows
    // have none and are open.
    addRow(1, QStringLiteral("J45"), daysFromToday(-200), daysFromToday(-100));
    addRow(2, QStringLiteral("E11"), daysFromToday(-90));
    addRow(3, QStringLiteral("O24"), daysFromToday(-90));
    TDispensaryFM &w = open();
    const QString duplicate = QStringLiteral("Данный пациент уже состоит на учете с таким диагнозом");

    EXPECT_FALSE(addThrough(QStringLiteral("E11")));
    EXPECT_EQ(messages.texts(), QStringList{duplicate});
    // The refused add leaves its editor open, and addThrough would reuse it, so the entry is
    // dropped first.
    w.acCancel->trigger();
    messages.clear();
    // The first J45 row is closed: a new one may open.
    EXPECT_TRUE(addThrough(QStringLiteral("J45"))) << messages.texts().join(QLatin1Char('|')).toStdString();

    // Editing O24 to the code of the open E11 row.
    ASSERT_TRUE(rowsShown().Locate(QStringLiteral("ID"), 3));
    w.acEditDisp->trigger();
    w.medKodMKB->setText(QStringLiteral("E11"));
    w.acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{duplicate});
    EXPECT_TRUE(w.EditorShown());
    // The refusal must not move the cursor: the entry still belongs to row 3.
    EXPECT_EQ(rowsShown().FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    w.acCancel->trigger();
    // One E11 row means the O24 row was not rewritten with the refused code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE MKB = 'E11'")), 1);
}

TEST_F(DispensaryWindowTest, AddingSetsTheMarksAtOnceOrOnClose)
{
    TDispensaryFM &w = open();
    ASSERT_TRUE(addThrough(QStringLiteral("E11")));
    // The mark was 0, so the E11 row sets it to 3 as soon as it is saved, both in the dataset and
    // in the table.
    EXPECT_EQ(patientValue("IS_AG").toInt(), 3);
    EXPECT_EQ(storedMark("IS_AG").toInt(), 3);
    EXPECT_EQ(storedMark("DATE_INPUT").toDate(), QDate::currentDate());
    // The new mark is in the dataset without counting as a pending edit of the patient.
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);

    // IS_AG is no longer 0: a pregnancy row waits for the close.
    ASSERT_TRUE(addThrough(QStringLiteral("I10")));
    EXPECT_EQ(patientValue("IS_AG").toInt(), 3);
    // Both E11 and I10 are open now. Closing the window works the mark out again and it goes from
    // 3 to 1, the value for the hypertension code.
    w.close();
    EXPECT_EQ(patientValue("IS_AG").toInt(), 1);
    EXPECT_EQ(storedMark("IS_AG").toInt(), 1);

    // The card saved afterwards is not refused as changed meanwhile.
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("MIDDLE_NAME")).SetAsString(QStringLiteral("Петровна"));
    EXPECT_TRUE(PatientRoutines(*dm).PostPatient()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT MIDDLE_NAME FROM PATIENT")).toString(), QStringLiteral("Петровна"));
}

TEST_F(DispensaryWindowTest, PregnancyRowSetsItsMarkAndDate)
{
    open();
    ASSERT_TRUE(addThrough(QStringLiteral("O26")));
    // One O26 row sets two marks: IS_AG becomes 3, as with E11, and IS_PREG becomes 1 with today
    // as its date.
    EXPECT_EQ(patientValue("IS_AG").toInt(), 3);
    EXPECT_EQ(patientValue("IS_PREG").toInt(), 1);
    EXPECT_EQ(patientValue("DATE_PREG").toDate(), QDate::currentDate());
    EXPECT_EQ(storedMark("IS_PREG").toInt(), 1);
    EXPECT_EQ(storedMark("DATE_PREG").toDate(), QDate::currentDate());
    EXPECT_EQ(storedMark("IS_AG").toInt(), 3);
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
}

TEST_F(DispensaryWindowTest, DeletingFollowsTheMarks)
{
    addRow(1, QStringLiteral("O26"), daysFromToday(-90));
    addRow(2, QStringLiteral("O24"), daysFromToday(-90));
    // addRow writes only DISPENSARY, so the marks are set by hand before open() reads the patient.
    // IS_MI is 1 although no I63 row exists, to see the delete correct it.
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET IS_AG = 3, IS_PREG = 1, IS_MI = 1"));
    TDispensaryFM &w = open();
    ASSERT_TRUE(rowsShown().Locate(QStringLiteral("ID"), 1));
    // Each delete asks one question, so one answer is queued for each.
    messages.queueAnswer(MessageButton::Yes);
    w.acDelDisp->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 1);
    // The O24 row is still open and holds both marks by itself.
    EXPECT_EQ(storedMark("IS_PREG").toInt(), 1);
    EXPECT_EQ(storedMark("IS_AG").toInt(), 3);
    // No stroke row is open.
    EXPECT_EQ(storedMark("IS_MI").toInt(), 0);

    // No Locate is needed, as the one row left is the current one.
    messages.queueAnswer(MessageButton::Yes);
    w.acDelDisp->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 0);
    // With no rows left the three marks return to 0, in the table and in the dataset alike.
    for (const char *mark : {"IS_AG", "IS_PREG", "IS_MI"}) {
        EXPECT_EQ(storedMark(mark).toInt(), 0) << mark;
        EXPECT_EQ(patientValue(mark).toInt(), 0) << mark;
    }
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
}

TEST_F(DispensaryWindowTest, RegisterVisitsKeepTheirRows)
{
    // Each row has a visit in its own register, I10 in VISITS_AG and I63 in VISITS_MI, and either
    // visit is enough to block the delete of its row.
    addRow(1, QStringLiteral("I10"), daysFromToday(-90));
    addRow(2, QStringLiteral("I63"), daysFromToday(-90));
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 1).set(QStringLiteral("PATIENT_ID"), kPatient)
        .set(QStringLiteral("DATE_VISIT"), daysFromToday(-5)).set(QStringLiteral("KOD_MKB"), QStringLiteral("I10"))
        .insert();
    row(QStringLiteral("VISITS_MI")).set(QStringLiteral("IDV"), 1).set(QStringLiteral("PATIENT_ID"), kPatient)
        .set(QStringLiteral("DATE_VISIT"), daysFromToday(-5)).set(QStringLiteral("KOD_MKB"), QStringLiteral("I63"))
        .insert();
    TDispensaryFM &w = open();
    ASSERT_TRUE(rowsShown().Locate(QStringLiteral("ID"), 1));
    // No answer is queued: the refusal comes without the delete question, as the two texts
    // compared below show.
    w.acDelDisp->trigger();
    ASSERT_TRUE(rowsShown().Locate(QStringLiteral("ID"), 2));
    w.acDelDisp->trigger();
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Удаление запрещено: найдены диспансерные АГ-посещения"),
                           QStringLiteral("Удаление запрещено: найдены диспансерные посещения мозгового инсульта")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 2);
    EXPECT_EQ(rowsShown().RecordCount(), 2);
}

TEST_F(DispensaryWindowTest, RowGoneMeanwhileKeepsWhatWasTyped)
{
    addRow(1, QStringLiteral("J45"), daysFromToday(-90));
    TDispensaryFM &w = open();
    // The row disappears from the table while the list still shows it, so the save finds nothing
    // to update.
    platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM DISPENSARY"));
    w.acEditDisp->trigger();
    w.dteLastVisit->setValue(daysFromToday(-3));
    w.ledKodLgota->setText(QStringLiteral("900"));
    w.acSave->trigger();
    // Stops the test here if no box was shown, because first() needs a non-empty list.
    ASSERT_EQ(messages.texts().size(), 1);
    const QString text = messages.texts().first();
    // Only the beginning is compared, since the rest of the text depends on the error that came
    // back.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка 2 при сохранении записи диспансеризации:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  "))) << text.toStdString();
    EXPECT_TRUE(w.EditorShown());
    // The editor is still editing the old row and has not turned into an add.
    EXPECT_TRUE(w.acEditDisp->isChecked());
    EXPECT_EQ(w.dteLastVisit->value().toDate(), daysFromToday(-3));
    EXPECT_EQ(w.ledKodLgota->text(), QStringLiteral("900"));
    // The row as it was read, nothing pending.
    EXPECT_EQ(rowsShown().ChangeCount(), 0);
    // The typed visit date remains in the field only; the dataset row is back to its null.
    EXPECT_TRUE(rowsShown().FieldByName(QStringLiteral("DATE_LAST")).IsNull());
    w.acCancel->trigger();
}

} // namespace

namespace {

// Another desk adds an open E11 row for the patient at the same moment:
// its save holds the patient's lock and its row, uncommitted, while this
// desk saves from a list read before either.
TEST_F(DispensaryWindowTest, TwoDesksAddingOneCodeAtOnceKeepOneOpenRow)
{
    // Opened before the other desk writes, so the list on screen has no E11 row to warn about.
    TDispensaryFM &w = open();
    core::testing::OtherDesk other(mainDb->params());
    other.midSave([](platform::db::Connection &c) {
        routines::LockPatientRules(c, kPatient);
        // Id 50 cannot collide with this desk's rows, whose ids start at 101.
        c.execute(QStringLiteral("INSERT INTO DISPENSARY (ID, IDP, MKB, DATE_BEGIN) VALUES (50, ?, 'E11', ?)"),
                  {kPatient, daysFromToday(-10)});
    });
    // The commit has to be arranged before our save, which runs in this thread and meets the lock
    // the other desk holds.
    other.commitSoon();
    EXPECT_FALSE(addThrough(QStringLiteral("E11")));
    other.finish();
    // The list lacked the row, so this refusal can only come from what the database holds at the
    // time of the save.
    EXPECT_EQ(messages.texts(), QStringList{DispensaryRoutines::OpenRowExistsText()});
    EXPECT_TRUE(w.EditorShown());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE MKB = 'E11' AND DATE_END IS NULL")), 1);
    // Another code is still added.
    messages.clear();
    // The refused entry is still open with its begin date, so changing the code is enough to save
    // it.
    w.medKodMKB->setText(QStringLiteral("J45"));
    w.acSave->trigger();
    EXPECT_FALSE(w.EditorShown()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY WHERE MKB = 'J45'")), 1);
}

// A delete reached without the right (withdrawn after the window enabled
// its button, or the routine called by other code) writes nothing.
TEST_F(DispensaryWindowTest, DeleteWithoutTheRightIsRefused)
{
    addRow(1, QStringLiteral("J45"), daysFromToday(-90));
    TDispensaryFM &w = open();
    // open() granted the right, so the window was built with deleting allowed.
    CurrentUser.DISP_EDIT = false;
    // Calling the method instead of triggering the action reaches the delete whatever state the
    // button is in.
    w.acDelDispExecute();
    // The routine refuses too, and leaves its box to the window.
    const platform::db::ApplyResult refused = DispensaryRoutines(*dm).DeleteCurrentRow();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, routines::NoRightText());
    // Two refusals but one text: the routine's refusal is returned in its result and adds no box.
    EXPECT_EQ(messages.texts(), QStringList{routines::NoRightText()});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 1);
    EXPECT_EQ(rowsShown().RecordCount(), 1);
}

} // namespace
