// The patient card: adding with the user's defaults and the automatic code,
// what the save writes, cancel, delete with its inventory question, and the
// lock of the window while a row is edited.
#include "patients/tests/AddressCases.h"
#include "platform/db/testing/ByHand.h"
#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

using platform::db::ClientDataSet;
using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

class CardTest : public MainWindowTest
{
protected:
    TfmMain &openCard()
    {
        // The social status the card's boxes type, in its book (leaving the
        // box looks the code up).
        main().execute(QStringLiteral("INSERT INTO SOCIAL (ID, KOD, NAME) VALUES (1, 1, 'Работающий')"));
        TfmMain &w = openWindow();
        w.BindCard();
        w.ShowPatientRefNames();
        return w;
    }
    ClientDataSet &patients() { return *dm->cdsPatient; }
    // Reads the table itself and not the client dataset, so it shows what was really written. The
    // column name is put into the text because SQL cannot bind a name; the patient's number is
    // bound.
    QVariant column(int idp, const QString &name)
    {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = ?").arg(name), {idp});
    }
    // What the card checks ask for, so a save goes through.
    void fillRequired(TfmMain &w)
    {
        // Typed in small letters on purpose: the card has to raise the first one, which the first
        // test checks.
        typeText(w.edDBLastName, QStringLiteral("петров"));
        w.cbDBGender->setCurrentIndex(0);
        w.dteBirthDay->setValue(QDate(1980, 5, 17));
        // (A patient saved before shows his code already.)
        w.edDBSocialStatus->clear();
        typeText(w.edDBSocialStatus, QStringLiteral("1"));
    }
    // "Новый пациент", a surname typed, a click into the empty birthday
    // and `typed` typed there.
    void newPatientInItsBirthday(TfmMain &w, const QString &typed = {})
    {
        w.acAddPatientExecute();
        ASSERT_EQ(patients().State(), platform::db::DataSetState::Insert);
        typeText(w.edDBLastName, QStringLiteral("Новиков"));
        // The click goes to the line edit inside the date box, the part a user would hit, and the
        // focus must then be reported by the date box.
        QTest::mouseClick(w.dteBirthDay->findChild<QLineEdit *>(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(w.dteBirthDay->hasFocus());
        if (!typed.isEmpty())
            typeText(w.dteBirthDay, typed);
    }
};

// The defaults stored for the user must reach the new row without being typed, the automatic code
// must equal the patient's number, and the save must add the input date, the user and the flags.
TEST_F(CardTest, NewPatientTakesDefaultsAutomaticCodeAndFlags)
{
    start();
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET AUTO_KOD = 1, GENDER = 'Женский', DISTRICT_KOD = 7 "
                                  "WHERE USER_ID = ?"),
                   {CurrentUser.ID});
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    // The dataset was loaded by start(), before the update above; closing and opening it reads the
    // changed defaults, without which the new card would not see them.
    initial->Close();
    initial->Open();
    TfmMain &w = openCard();

    w.acAddPatientExecute();
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Insert);
    // The card state goes with the dataset state: 0 for a new patient here, 1 while an existing
    // row is edited, and 2 once an insert has been cancelled.
    EXPECT_EQ(w.PatientCardState, 0);
    EXPECT_EQ(w.cbDBGender->currentText(), QStringLiteral("Женский"));
    // The number is given when the row is added and not when it is saved, so the code box can show
    // it at once and the later queries can use it.
    const int idp = patients().FieldByName(QStringLiteral("IDP")).AsInteger();
    ASSERT_GT(idp, 0);
    EXPECT_EQ(w.edDBPatientKod->text(), QString::number(idp));

    fillRequired(w);
    EXPECT_EQ(w.edDBLastName->text(), QStringLiteral("Петров")) << "the first letter is upper case";
    w.SavePatient();

    EXPECT_EQ(patients().State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(column(idp, QStringLiteral("KOD_PATIENT")).toString(), QString::number(idp));
    EXPECT_EQ(column(idp, QStringLiteral("LAST_NAME")).toString(), QStringLiteral("Петров"));
    // The district was typed nowhere in this test; the 7 comes from the user's defaults.
    EXPECT_EQ(column(idp, QStringLiteral("DISTRICT_KOD")).toInt(), 7);
    EXPECT_EQ(column(idp, QStringLiteral("BIRTHDAY")).toDate(), QDate(1980, 5, 17));
    EXPECT_EQ(column(idp, QStringLiteral("DATE_INPUT")).toDate(), QDate::currentDate());
    EXPECT_EQ(column(idp, QStringLiteral("USER_ID")).toInt(), CurrentUser.ID);
    for (const char *flag : {"IS_DEAD", "IS_AG", "IS_MI", "IS_PREG", "IS_IMMUN"})
        EXPECT_EQ(column(idp, QString::fromLatin1(flag)).toInt(), 0) << flag;
    EXPECT_EQ(column(idp, QStringLiteral("IS_UPDATE")).toInt(), 1);
}

// Each address case becomes one patient, numbered in the order of the cases. Saving a card with a
// blank address must compose it from the stored codes, or leave it blank where the case expects
// that.
TEST_F(CardTest, SaveComposesBlankAddressFromTheStoredCodesOrLeavesItBlank)
{
    insertAddressBooks(main());
    int idp = 0;
    for (const AddressCase &c : addressCases())
        addPatient(++idp, QStringLiteral("Адресов"), {}, {}, [&c](auto &row) {
            c.setOn(row);
            // An invalidity kind is set so that the ICD-10 code entered below is kept; the last
            // part of the test empties the kind and expects the code to go.
            row.set(QStringLiteral("INVALID_KOD"), 2);
        });
    TfmMain &w = openCard();
    // The counter starts again so that the second loop meets the same patient for the same case as
    // the first.
    idp = 0;
    for (const AddressCase &c : addressCases()) {
        SCOPED_TRACE(c.expected.toStdString());
        ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), ++idp));
        fillRequired(w);
        // The look-up labels are not what the address is made of.
        w.laNPunkt->setText(QStringLiteral("Метка"));
        w.laStreet->setText(QStringLiteral("Метка"));
        // The point at the end belongs to the box and not to the code: A00. is saved as A00.
        w.medInvalMKBKod->setText(QStringLiteral("A00."));
        w.SavePatient();
        ASSERT_EQ(patients().State(), platform::db::DataSetState::Browse);
        // Compared as std::string so that a failure prints the Cyrillic text readably.
        EXPECT_EQ(column(idp, QStringLiteral("FULL_ADDRESS")).toString().toStdString(), c.expected.toStdString());
        EXPECT_EQ(column(idp, QStringLiteral("INVAL_MKB_KOD")).toString(), QStringLiteral("A00"));
    }

    // A typed address stays; without an invalidity kind no ICD-10 code is kept.
    // Patient 5 is the first whose address came out blank.
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 5));
    fillRequired(w);
    typeText(w.edFullAdr, QStringLiteral("ул. Мира, 1"));
    w.edDBInvalid->clear();
    // QLineEdit sends textEdited for the user's typing and not for clear(), so the signal is
    // emitted by hand to make the card notice the emptied kind.
    emit w.edDBInvalid->textEdited(QString());
    w.medInvalMKBKod->setText(QStringLiteral("B20.1"));
    w.SavePatient();
    EXPECT_EQ(column(5, QStringLiteral("FULL_ADDRESS")).toString(), QStringLiteral("ул. Мира, 1"));
    EXPECT_EQ(column(5, QStringLiteral("INVAL_MKB_KOD")).toString(), QString());
}

// Patient 2, in the middle of the list, is current before adding, so a return to the first or the
// last row would be noticed.
TEST_F(CardTest, CancelReturnsToThePatientCurrentBeforeAdding)
{
    addPatient(1, QStringLiteral("Алексеев"));
    addPatient(2, QStringLiteral("Борисов"));
    addPatient(3, QStringLiteral("Васильев"));
    TfmMain &w = openCard();
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 2));

    w.acAddPatientExecute();
    typeText(w.edDBLastName, QStringLiteral("Новиков"));
    w.acCancelUpdateExecute();

    EXPECT_EQ(patients().State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(patients().FieldByName(QStringLiteral("IDP")).AsInteger(), 2);
    EXPECT_EQ(patients().RecordCount(), 3);
    // The remembered patient is forgotten once used; a leftover number could lead a later cancel
    // to the wrong row.
    EXPECT_EQ(w.ReturnPatientId, 0);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 3);
}

// "Отменить" drops a new patient whatever its fields hold: a click into the
// empty birthday and then on the button checks nothing; the birthday is
// still checked when the focus goes on from the button to another field.
TEST_F(CardTest, ANewPatientIsCancelledFromItsEmptyBirthday)
{
    addPatient(1, QStringLiteral("Алексеев"));
    TfmMain &w = openCard();
    // Focus changes depend on an active window. Without this the boxes might get no focus events
    // and the checks on leaving would not run.
    QApplication::setActiveWindow(&w);
    newPatientInItsBirthday(w);
    if (HasFatalFailure())
        return;
    // The click takes the focus off the empty mandatory birthday, yet no complaint may come before
    // the cancel has done its work.
    QTest::mouseClick(w.sbCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(w.PatientCardState, 2);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 1);

    // The second round stops at the button instead of pressing it, to show that the check was put
    // off and not dropped.
    newPatientInItsBirthday(w);
    if (HasFatalFailure())
        return;
    // Moving here by focus alone, without a click, must be as silent as the click was.
    w.sbCancel->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList());
    // Going on from the button to another field is what finally runs the check of the birthday,
    // and it must complain once.
    w.edDBMedCard->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заполнено обязательное поле \"День рождения\"")});
    // The complaint leaves the new row in place, so the patient can still be completed or
    // cancelled.
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Insert);
    w.acCancelUpdateExecute();
}

// Part of a birthday typed: the first click on "Отменить" cancels, the
// typing dropped; left from the button for another field, the part typed
// is refused once, as on leaving the box itself.
TEST_F(CardTest, ANewPatientIsCancelledFromAPartlyTypedBirthday)
{
    addPatient(1, QStringLiteral("Алексеев"));
    TfmMain &w = openCard();
    QApplication::setActiveWindow(&w);
    // Adds a patient and types 12.0, the beginning of a date, then makes sure that the box treats
    // it as unfinished typing. Both halves of the test begin from this state.
    const auto partBirthday = [this, &w] {
        newPatientInItsBirthday(w, QStringLiteral("12.0"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(w.dteBirthDay->isTyping());
    };
    partBirthday();
    QTest::mouseClick(w.sbCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(w.PatientCardState, 2);
    // Cancelling has to end the typing state too, or the part typed would still be waiting when
    // the next card is shown.
    EXPECT_FALSE(w.dteBirthDay->isTyping());
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 1);

    partBirthday();
    w.sbCancel->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_TRUE(w.dteBirthDay->isTyping()) << "the typing waits at the button";
    w.edDBMedCard->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Exactly one message, quoting the text as typed, although the focus passed two controls on
    // its way.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некорректное значение даты: 12.0 .")});
    // The refusal ends the typing; a box still in that state could raise the same message on the
    // next change of focus.
    EXPECT_FALSE(w.dteBirthDay->isTyping());
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Insert);
    w.acCancelUpdateExecute();
}

// Esc in the birthday of a new patient, empty or partly typed: Esc leaves
// only a card being viewed, so the card stays new, and nothing is checked
// or said; the first click on "Отменить" then cancels it.
TEST_F(CardTest, EscInTheBirthdayOfANewPatientLeavesItToCancel)
{
    addPatient(1, QStringLiteral("Алексеев"));
    TfmMain &w = openCard();
    QApplication::setActiveWindow(&w);
    // The second round starts from the first one's cancelled card, so it also shows that nothing
    // of the first is left over.
    for (const char *typed : {"", "12.0"}) {
        SCOPED_TRACE(typed);
        newPatientInItsBirthday(w, QString::fromLatin1(typed));
        if (HasFatalFailure())
            return;
        // The key goes to whatever has the focus, which may be the line edit inside the date box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(messages.texts(), QStringList());
        EXPECT_EQ(patients().State(), platform::db::DataSetState::Insert);
        // Esc must leave both the row and the focus where they were, so the click that follows
        // starts from the birthday.
        EXPECT_TRUE(w.dteBirthDay->hasFocus());
        QTest::mouseClick(w.sbCancel, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(messages.texts(), QStringList());
        EXPECT_EQ(patients().State(), platform::db::DataSetState::Browse);
        EXPECT_EQ(w.PatientCardState, 2);
        EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 1);
    }
}

// In this mode the list gives up the shown patient while a new one is being entered. The patient
// is gone from the dataset alone and not from the table, and cancelling has to bring it back.
TEST_F(CardTest, AddingInOnePatientModeHidesTheShownPatientUntilCancelled)
{
    addPatient(1, QStringLiteral("Алексеев"));
    addPatient(2, QStringLiteral("Борисов"));
    TfmMain &w = openCard();
    w.PatientListMode = false;
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 2));
    const int before = patients().RecordCount();

    w.acAddPatientExecute();
    // Patient 2 leaves and the inserted row arrives, one out and one in, so the count does not
    // change.
    EXPECT_EQ(patients().RecordCount(), before) << "the shown patient went, the new row came";
    EXPECT_FALSE(patients().Locate(QStringLiteral("IDP"), 2));
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 2")).toInt(), 1);

    w.acCancelUpdateExecute();
    // Back in one-patient mode the dataset holds patient 2 and nobody else, although the table has
    // two patients.
    ASSERT_EQ(patients().RecordCount(), 1);
    EXPECT_EQ(patients().FieldByName(QStringLiteral("IDP")).AsInteger(), 2);
}

// Three patients cover the three forms of the question: visits and services, services alone, and
// no data. The first two are answered No and must survive; the third is answered Yes and must go.
TEST_F(CardTest, DeleteListsThePatientsDataInItsQuestion)
{
    addPatient(1, QStringLiteral("Визитов"));
    addPatient(2, QStringLiteral("Услугин"));
    addPatient(3, QStringLiteral("Пустов"));
    const auto visit = [this](int idv, int idp) {
        core::testing::VisitRow(main(), idv, idp).date(QDate(2026, 3, 2)).insert();
    };
    const auto service = [this](int ids, int idp) {
        platform::db::testing::RowBuilder(main(), QStringLiteral("SERVICES"))
            .set(QStringLiteral("IDS"), ids)
            .set(QStringLiteral("PATIENT_ID"), idp)
            .insert();
    };
    visit(10, 1);
    service(20, 1);
    service(21, 2);
    TfmMain &w = openCard();
    const QString tail = QStringLiteral("\nВы действительно хотите удалить пациента ?\n(это приведет у удалению данных)");

    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 1));
    // Queued before the command, since the question is asked and answered within the call.
    messages.queueAnswer(MessageButton::No);
    w.acDelPatientExecute();
    ASSERT_FALSE(messages.records().empty());
    EXPECT_EQ(messages.records().back().text,
              QStringLiteral("У пациента есть данные:\n - Посещения\n - Услуги") + tail);
    EXPECT_EQ(messages.records().back().defaultButton, MessageButton::No);

    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 2));
    messages.queueAnswer(MessageButton::No);
    w.acDelPatientExecute();
    // The line for visits stays as an empty one when there are none, hence the two line breaks
    // before the services.
    EXPECT_EQ(messages.records().back().text, QStringLiteral("У пациента есть данные:\n\n - Услуги") + tail);
    EXPECT_EQ(patients().RecordCount(), 3) << "answered No: nothing deleted";

    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 3));
    messages.queueAnswer(MessageButton::Yes);
    w.acDelPatientExecute();
    // Without data both the list and the warning about losing it are left out, and the bare
    // question remains.
    EXPECT_EQ(messages.records().back().text, QStringLiteral("Вы действительно хотите удалить пациента ?"));
    EXPECT_EQ(patients().RecordCount(), 2);
    EXPECT_FALSE(patients().Locate(QStringLiteral("IDP"), 3));
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 3")).toInt(), 0);
    // No pending change may stay behind: a deletion left in the change log would be sent to the
    // table a second time by the next update.
    EXPECT_EQ(patients().ChangeCount(), 0) << "the row left the list without another write";
}

// The box shows names while the row holds codes. Showing must turn code 2 into its name, and
// choosing a name must write its code back.
TEST_F(CardTest, HealthGroupBoxSetsTheGroupCode)
{
    for (const auto &[id, name] : {std::pair{1, "Первая"}, std::pair{2, "Вторая"}})
        platform::db::testing::RowBuilder(main(), QStringLiteral("HEALTH_GROUP"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), id)
            .set(QStringLiteral("NAME"), QString::fromUtf8(name))
            .insert();
    addPatient(1, QStringLiteral("Здоровый"), {}, {}, [](auto &row) { row.set(QStringLiteral("HEALTH_GROUP_KOD"), 2); });
    TfmMain &w = openCard();
    // Filled after the card has been opened on the patient, so filling also has to select the
    // current patient's group.
    w.FillHealthGroups();
    ASSERT_EQ(w.cbHealthGroup->count(), 2);
    EXPECT_EQ(w.cbHealthGroup->currentText(), QStringLiteral("Вторая"));

    w.cbHealthGroup->setCurrentIndex(w.cbHealthGroup->findText(QStringLiteral("Первая")));
    // The selection handler is called directly, as a user's choice would do; it is what starts the
    // edit and sets the code.
    w.cbHealthGroupSelect();
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(patients().FieldByName(QStringLiteral("HEALTH_GROUP_KOD")).AsInteger(), 1);
}

} // namespace
