// The one-patient panel: which criterion a search takes, the found-patients
// window, the typed values bound as they are, the boxes a typed criterion
// empties, the command's enabling, the keys of the panel and the hospital
// workstation's list joined by a patient found outside it.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "admin/TfmInitial.h"
#include "patients/TFindPatFM.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

namespace {

using platform::db::ClientDataSet;

// Exercises the one-patient panel of a real TfmMain over the fixture's database. Most tests add
// patients, open the window, fill boxes through type() so that the box handlers run, and start the
// search by its method, a key or a button. The outcome is read from dm->cdsPatient through
// currentIdp() and from the recorded messages. A search that opens a modal window needs its
// whenModal step set beforehand, since the call returns only after that window closes.
class OnePatientSearchTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // A global that the hospital test switches on; left set, it would narrow the patient list
        // of the tests run after it.
        IsHospitalWorkplace = false;
        MainWindowTest::TearDown();
    }
    TfmMain &openOnePatientWindow()
    {
        // Written before the window is created, so that it starts on the one-patient panel and not
        // on the list.
        stat().WriteBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), false);
        return openWindow();
    }
    // Typed as the user types, so the box's own handlers run.
    static void type(QLineEdit *box, const QString &text)
    {
        // (QTest types Latin letters only.)
        box->setFocus();
        // Appends to what the box holds, as keystrokes would: "2" typed into a box with "1" gives
        // "12".
        box->setText(box->text() + text);
        // setText() emits textChanged but not textEdited, so the signal that marks user input has
        // to be raised by hand.
        emit box->textEdited(box->text());
    }
    int currentIdp() const
    {
        ClientDataSet *p = dm->cdsPatient;
        // Gives 0 for a closed or empty dataset, so a test can compare the result without checking
        // the state first.
        return p->Active() && !p->IsEmpty() ? p->FieldByName(QStringLiteral("IDP")).AsInteger() : 0;
    }
    void addPolicyPatient(int idp, const QString &last, const QString &series, const QString &number)
    {
        addPatient(idp, last, QStringLiteral("Иван"), {}, [&](auto &row) {
            row.set(QStringLiteral("POLICY_SERIA"), series).set(QStringLiteral("POLICY_NUM"), number);
        });
    }
};

TEST_F(OnePatientSearchTest, TheLastCriterionGivenIsSearchedWithTheTypedValuesBound)
{
    // Each of the three differs in the field it will be sought by: patient 1 has the surname that
    // gets typed and dropped, patient 2 the birthday and the code, patient 3 the quoted surname
    // and the card number.
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"), {},
               [](auto &row) { row.set(QStringLiteral("BIRTHDAY"), QDate(1980, 1, 1)); });
    addPatient(2, QStringLiteral("Борисов"), QStringLiteral("Олег"), {}, [](auto &row) {
        row.set(QStringLiteral("BIRTHDAY"), QDate(1990, 5, 5)).set(QStringLiteral("KOD_PATIENT"), QStringLiteral("k-7"));
    });
    addPatient(3, QStringLiteral("О'НИЛ"), QStringLiteral("Джон"), {},
               [](auto &row) { row.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("M1")); });
    TfmMain &w = openOnePatientWindow();

    // A surname typed, then a birthday chosen: the birthday alone.
    type(w.ledLast, QStringLiteral("Абр"));
    // Choosing the date empties the surname box. Were the surname kept, "Абр" and 05.05.1990 would
    // match nobody, as they belong to different patients.
    w.dteDateBD->setValue(QDate(1990, 5, 5));
    EXPECT_TRUE(w.ledLast->text().isEmpty());
    w.acFindOnePatientExecute();
    EXPECT_EQ(currentIdp(), 2);
    EXPECT_TRUE(w.dteDateBD->isNull()) << "a search empties the birthday too";

    // A found of 0 marks a search that must end in the message. In the last row the quotes are
    // part of a bound value, so it is an ordinary surname that nobody has; spliced into the SQL
    // text, the same characters would make a condition that is true for every row.
    const struct
    {
        QLineEdit *box;
        QString text;
        int found;
    } cases[] = {
        {w.ledLast, QStringLiteral("о'нил"), 3},   // quote kept, upper-cased
        {w.edFindKodOne, QStringLiteral("K-7"), 2}, // the code blind to case
        {w.edFindMedCard, QStringLiteral("m1"), 3},
        {w.ledLast, QStringLiteral("x' or '1'='1"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        messages.clear();
        type(c.box, c.text);
        w.acFindOnePatientExecute();
        if (c.found) {
            EXPECT_EQ(currentIdp(), c.found);
            EXPECT_TRUE(messages.texts().isEmpty());
        } else {
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Таких пациентов нет")});
            // After a failed search the focus returns to the box the search came from, ready for
            // another try.
            EXPECT_EQ(w.focusWidget(), c.box) << "the box of the search kind";
        }
        // Emptied whether or not somebody was found. The next round relies on it, because type()
        // appends.
        EXPECT_TRUE(c.box->text().isEmpty());
    }
}

TEST_F(OnePatientSearchTest, SeveralFoundAreChosenFromTheirWindowSortedByName)
{
    // Three surnames share the beginning "абрам" in differing case. Both the match and the order
    // ignore case: the two "абрамов" are ordered by first name, Борис before Юрий, and "Абрамова"
    // follows as the longer surname.
    addPatient(1, QStringLiteral("Абрамова"), QStringLiteral("Анна"));
    addPatient(2, QStringLiteral("Абрамов"), QStringLiteral("Юрий"));
    addPatient(3, QStringLiteral("абрамов"), QStringLiteral("Борис"));
    addPolicyPatient(4, QStringLiteral("Полисов"), QStringLiteral("000000"), QStringLiteral("123"));
    addPolicyPatient(5, QStringLiteral("Дубль"), QStringLiteral("000000"), QStringLiteral("123"));
    TfmMain &w = openOnePatientWindow();

    // Esc in the window: nobody is taken.
    QStringList order;
    // Set before the search starts, because the search waits in this window; the rows are read
    // here while the grid still exists.
    whenModal<TFindPatFM>([&](TFindPatFM *fm) {
        EXPECT_EQ(fm->windowTitle(), QStringLiteral("Найденные пациенты. Enter - выбор"));
        QAbstractItemModel *m = fm->dbgFindPatients->model();
        for (int r = 0; r < m->rowCount(); ++r)
            order << m->index(r, 0).data().toString() + QLatin1Char(' ') + m->index(r, 1).data().toString();
        QTest::keyClick(fm->dbgFindPatients, Qt::Key_Escape);
    });
    type(w.ledLast, QStringLiteral("абрам"));
    w.acFindOnePatientExecute();
    EXPECT_EQ(order, (QStringList{QStringLiteral("абрамов Борис"), QStringLiteral("Абрамов Юрий"),
                                  QStringLiteral("Абрамова Анна")}));
    // Leaving the window without a choice ends like a search that found nobody.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Таких пациентов нет")});

    // A number without a series seeks "000000", shown until the search ends;
    // Enter takes the current row.
    QString seriesShown;
    whenModal<TFindPatFM>([&](TFindPatFM *fm) {
        // Read while the window is open, since the series box is emptied once the search ends.
        seriesShown = w.ledSeriaPolice->text();
        // Row 1 is the second row. Taking it and not the first shows that Enter takes the selected
        // row.
        fm->dbgFindPatients->selectRow(1);
        QTest::keyClick(fm->dbgFindPatients, Qt::Key_Return);
    });
    type(w.ledNumberPolice, QStringLiteral("123"));
    QTest::keyClick(w.ledNumberPolice, Qt::Key_Return);
    EXPECT_EQ(seriesShown, QStringLiteral("000000"));
    EXPECT_TRUE(w.ledSeriaPolice->text().isEmpty());
    EXPECT_EQ(currentIdp(), 4) << "Полисов sorts after Дубль";
}

TEST_F(OnePatientSearchTest, TheFundButtonNeverSearchesTheLocalRegister)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    addPatient(2, QStringLiteral("Борисов"), QStringLiteral("Олег"));
    TfmMain &w = openOnePatientWindow();
    // Patient 1 is current from the start, so the same check at the end shows that the click did
    // not move the dataset.
    ASSERT_EQ(currentIdp(), 1);
    // No fund user: the web search is skipped, and nobody local is taken.
    dm->FundServiceUser.clear();
    // Surname and first name fit patient 2 exactly; a search of the local register would find him
    // and make him current.
    type(w.ledLast, QStringLiteral("Борисов"));
    type(w.ledFirst, QStringLiteral("Олег"));
    // Run by hand to bring the button's state up to date at once, without waiting for the action
    // list's own update.
    w.aclPatientsUpdate();
    ASSERT_TRUE(w.bTfoms->isEnabled());
    w.bTfoms->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Таких пациентов нет")});
    EXPECT_EQ(currentIdp(), 1);
    // The flag must be down again after the click, even though the search came to nothing.
    EXPECT_FALSE(w.FundSearchOnly);
}

TEST_F(OnePatientSearchTest, TypingACriterionEmptiesTheOthersAndEnablesTheSearch)
{
    addPatient(1, QStringLiteral("Абрамов"));
    TfmMain &w = openOnePatientWindow();
    QAction *search = w.actionNamed(QStringLiteral("acFindOnePatient"));
    const QList<QLineEdit *> all{w.ledLast,         w.ledFirst,     w.ledMiddle,    w.ledSeriaPolice,
                                 w.ledNumberPolice, w.edFindKodOne, w.edFindMedCard};
    // Fills with setText() alone, which raises no textEdited, so filling one box does not empty
    // the others.
    const auto fillAll = [&] {
        for (QLineEdit *b : all)
            b->setText(QStringLiteral("1"));
    };
    // The boxes each one keeps (itself and its own group).
    const struct
    {
        QLineEdit *box;
        QList<QLineEdit *> kept;
    } cases[] = {
        {w.ledFirst, {w.ledLast, w.ledFirst, w.ledMiddle}},
        {w.ledNumberPolice, {w.ledSeriaPolice, w.ledNumberPolice}},
        {w.edFindKodOne, {w.edFindKodOne}},
        {w.edFindMedCard, {w.edFindMedCard}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        fillAll();
        type(c.box, QStringLiteral("2"));
        // Compares both ways: a kept box must still have text and each other box must be empty.
        // Typing into ledNumberPolice, for example, keeps the series and the number and empties
        // the remaining five.
        for (QLineEdit *b : all)
            EXPECT_EQ(b->text().isEmpty(), !c.kept.contains(b)) << b->objectName().toStdString();
    }
    fillAll();
    // The birthday belongs to no group of boxes, so choosing it empties all seven.
    w.dteDateBD->setValue(QDate(2000, 1, 1));
    for (QLineEdit *b : all)
        EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();

    // Enabled exactly with a criterion; "ТФОМС" with it.
    w.ClearOnePatientBoxes();
    // The middle name, the code or the card number is enough alone; half a policy is not. The
    // action stays disabled for a lone number even though Enter in that box does search, with the
    // series "000000".
    const struct
    {
        QLineEdit *box;
        bool enabled;
    } enabling[] = {{nullptr, false},        {w.ledMiddle, true},     {w.ledSeriaPolice, false},
                    {w.ledNumberPolice, false}, {w.edFindKodOne, true}, {w.edFindMedCard, true}};
    for (const auto &e : enabling) {
        // Each row starts from empty boxes, so the one filled here decides the result alone.
        w.ClearOnePatientBoxes();
        if (e.box)
            e.box->setText(QStringLiteral("7"));
        w.aclPatientsUpdate();
        EXPECT_EQ(search->isEnabled(), e.enabled) << (e.box ? e.box->objectName().toStdString() : "none");
        EXPECT_EQ(w.bTfoms->isEnabled(), e.enabled);
    }
    // The counterpart of the two policy rows above: each half alone leaves the search disabled,
    // both together enable it.
    w.ledSeriaPolice->setText(QStringLiteral("AB"));
    w.ledNumberPolice->setText(QStringLiteral("1"));
    w.aclPatientsUpdate();
    EXPECT_TRUE(search->isEnabled()) << "both policy boxes";
}

TEST_F(OnePatientSearchTest, EscInTheEmptySurnameClosesOrShowsTheList)
{
    addPatient(1, QStringLiteral("Абрамов"));
    {
        // The block ends the life of this reference before window.reset() destroys the window it
        // refers to.
        TfmMain &w = openWindow();
        ASSERT_TRUE(w.PatientListMode);
        w.actionNamed(QStringLiteral("acFind3char"))->trigger();
        ASSERT_TRUE(w.pnlOnePatient->isVisible());
        EXPECT_EQ(w.focusWidget(), w.ledLast);
        // The panel was opened from the list, so Esc in the empty surname only goes back to the
        // list and leaves the main window open.
        QTest::keyClick(w.ledLast, Qt::Key_Escape);
        EXPECT_FALSE(w.pnlOnePatient->isVisible());
        EXPECT_TRUE(w.pnlPatients->isVisible());
        EXPECT_TRUE(w.isVisible());
        // Leaving the panel for the card brings the list back too.
        w.actionNamed(QStringLiteral("acFind3char"))->trigger();
        ASSERT_TRUE(w.pnlOnePatient->isVisible());
        w.edDBLastName->setFocus();
        EXPECT_FALSE(w.pnlOnePatient->isVisible());
        EXPECT_TRUE(w.pnlPatients->isVisible());
    }
    // The first window must be gone before the second is opened with the other start setting.
    window.reset();
    withClassifiers = false; // added with the first window
    // Answers the question asked on closing; without a queued answer the Esc below could not carry
    // the close through.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    TfmMain &w = openOnePatientWindow();
    w.ledLast->setFocus();
    // This window started on the panel and has no list to go back to, so the same key closes it.
    QTest::keyClick(w.ledLast, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(OnePatientSearchTest, HospitalWorkstationTakesAPatientFoundOutsideItsListWithoutAWrite)
{
    // Only this patient carries IS_STAC, which puts him on the hospital list; patient 2 has none
    // and can be reached only through the search.
    addPatient(1, QStringLiteral("Иванов"), {}, {}, [](auto &row) { row.set(QStringLiteral("IS_STAC"), 2); });
    addPatient(2, QStringLiteral("Петров"), QStringLiteral("Пётр"), {},
               [](auto &row) { row.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("77")); });
    TfmMain &w = openWindow();
    // The setting is changed in the database while the dialog is open and the dialog is then
    // rejected, so the switch to the hospital list comes from the stored row read afterwards, not
    // from the dialog's fields.
    whenModal<TfmInitial>([this](TfmInitial *fm) {
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET STAC_WORK_PLACE = 1 WHERE USER_ID = 0"));
        fm->reject();
    });
    w.acInitialValuesExecute();
    ClientDataSet &patients = *dm->cdsPatient;
    ASSERT_TRUE(IsHospitalWorkplace);
    ASSERT_EQ(patients.RecordCount(), 1);

    w.actionNamed(QStringLiteral("acFind3char"))->trigger();
    type(w.edFindMedCard, QStringLiteral("77"));
    w.acFindOnePatientExecute();
    // The patient found is added to the rows already loaded; the list is not replaced by him.
    EXPECT_EQ(patients.RecordCount(), 2);
    EXPECT_EQ(currentIdp(), 2);
    EXPECT_EQ(patients.FieldByName(QStringLiteral("FIRST_NAME")).AsString(), QStringLiteral("Пётр"));
    // The added row must not count as a pending change, otherwise the next save would try to write
    // it to the database.
    EXPECT_EQ(patients.ChangeCount(), 0) << "nothing left to apply";
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    EXPECT_TRUE(w.pnlPatients->isVisible());
    // The joining is local to this window: the stored row is not marked as a hospital patient.
    // toInt() gives 0 for NULL as well.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_STAC FROM PATIENT WHERE IDP = 2")).toInt(), 0);
}

} // namespace
