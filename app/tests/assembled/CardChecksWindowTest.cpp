// The card checks in the main window: the first failing rule's message and
// focus, the houses questions, and the checks run on leaving single boxes.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

using platform::db::ClientDataSet;
using platform::ui::MessageButton;
using platform::ui::MessageIcon;
using platform::ui::testkit::findWidget;

// Each test adds its patients first and only then calls openCard(), which opens the window on
// them. The card, the dataset from patients() and the recorded messages are shared state: a check
// works on the current row, so a test picks its patient with Locate and clears the messages before
// the next step it wants to judge.
class CardChecksTest : public MainWindowTest
{
protected:
    // A patient that passes every rule; `more` changes columns.
    void addCheckedPatient(int idp, const std::function<void(platform::db::testing::RowBuilder &)> &more = {})
    {
        // `more` runs last on the same row, after the gender, birthday and social status, so a
        // test names just the columns it is about.
        addPatient(idp, QStringLiteral("Иванов"), QStringLiteral("Иван"), {}, [&](auto &row) {
            row.set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
                .set(QStringLiteral("BIRTHDAY"), QDate(1970, 1, 2))
                .set(QStringLiteral("SOCIAL_STATUS_KOD"), 1);
            // The default is an empty std::function, and calling one throws
            // std::bad_function_call.
            if (more)
                more(row);
        });
    }
    // Call it once per test, after the rows are in: it inserts a SOCIAL row with a fixed ID. The
    // checks on leaving a box are connected last, when the card is already bound and filled.
    TfmMain &openCard()
    {
        // The social status the card's boxes type, in its book (leaving the
        // box looks the code up).
        main().execute(QStringLiteral("INSERT INTO SOCIAL (ID, KOD, NAME) VALUES (1, 1, 'Работающий')"));
        TfmMain &w = openWindow();
        w.BindCard();
        w.ShowPatientRefNames();
        w.ConnectCardChecks();
        return w;
    }
    // T is a line edit unless named, as in box<QComboBox>(w, "cbVPolis"). The window owns the
    // widget, and callers use the pointer without a null check, so the name has to exist in the
    // form.
    template <class T = QLineEdit>
    T *box(TfmMain &w, const char *name)
    {
        return findWidget<T>(&w, QString::fromLatin1(name));
    }
    // Moves the focus from `from` to another box of the card, as the user does.
    void leave(TfmMain &w, QWidget *from)
    {
        // A box can lose the focus only if it has it, so it is focused first. That step also takes
        // the focus from whichever box held it before, and that box's own leaving check may run
        // too. `from` must not be edDBFirstName, the fixed target.
        from->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        box(w, "edDBFirstName")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    ClientDataSet &patients() { return *dm->cdsPatient; }
    // Sets the refresh date in every SYSTEM_OPTIONS row and touches no patient. A patient's
    // UPDATE_DATE is compared with this date to tell whether the attachment counts.
    void attachAll(const QDate &refresh)
    {
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = ?"), {refresh});
    }
};

// The row starts with several faults at once. Each round mends one and expects exactly one new
// message, which proves both the order of the rules and that the check stops at the first failure.
TEST_F(CardChecksTest, StopsAtTheFirstFailingRuleWithItsMessageAndFocus)
{
    // addCheckedPatient would fill in the social status, and its absence is the first fault wanted
    // here. Company 101 is just above the limit of 100 that calls for an issuing body.
    addPatient(1, QStringLiteral("Иванов"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
            .set(QStringLiteral("BIRTHDAY"), QDate(1970, 1, 2))
            .set(QStringLiteral("POLICY_NUM"), QStringLiteral("123456789"))
            .set(QStringLiteral("COMPANY_KOD"), 101);
    });
    TfmMain &w = openCard();

    // Rule 4 first: an error box, the social-status box focused.
    EXPECT_FALSE(w.CheckPatientCard());
    // ASSERT leaves the test at once, so records()[0] below is not read from an empty list.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Не задан социальный статус!"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].icon, MessageIcon::Error);
    // QWidget::focusWidget() answers for this window even when it is not the active one, which
    // QApplication::focusWidget() would not.
    EXPECT_EQ(w.focusWidget(), box(w, "edDBSocialStatus"));

    // Filled in, the next fault is the policy kind: a plain message.
    messages.clear();
    platform::ui::testkit::typeText(box(w, "edDBSocialStatus"), QStringLiteral("1"));
    EXPECT_FALSE(w.CheckPatientCard());
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан вид полиса")});
    EXPECT_EQ(messages.records()[0].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(w.focusWidget(), box<QComboBox>(w, "cbVPolis"));

    // With a kind, the blank series becomes "000000" on the way, and the
    // insurer above 100 asks for the issuing body.
    messages.clear();
    // On a combo box that is not editable, setCurrentText does nothing unless the list holds
    // exactly this text.
    box<QComboBox>(w, "cbVPolis")->setCurrentText(QStringLiteral("Временный"));
    EXPECT_FALSE(w.CheckPatientCard());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан орган, выдавший документ")});
    EXPECT_EQ(w.focusWidget(), box(w, "edVorgan"));
    EXPECT_EQ(box(w, "edDBPoliceSeria")->text(), QStringLiteral("000000"));
    // A check that returns false can still have changed the row: the series was filled by a step
    // that ran before the failing rule, and both the box and the field show it.
    EXPECT_EQ(patients().FieldByName(QStringLiteral("POLICY_SERIA")).AsString(), QStringLiteral("000000"));

    messages.clear();
    platform::ui::testkit::typeText(box(w, "edVorgan"), QStringLiteral("УФМС"));
    EXPECT_TRUE(w.CheckPatientCard());
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(CardChecksTest, SavingAPolicyWhoseSeriesWasEmptiedStoresTheNoneSeries)
{
    // Everything but the series stays valid after the edit. Company 5 is below the limit of 100,
    // so no issuing body is asked for.
    addCheckedPatient(1, [](auto &row) {
        row.set(QStringLiteral("POLICY_NUM"), QStringLiteral("1234567890123456"))
            .set(QStringLiteral("POLICY_SERIA"), QStringLiteral("АБ"))
            .set(QStringLiteral("VPOLICY"), QStringLiteral("Новый ОМС"))
            .set(QStringLiteral("COMPANY_KOD"), 5)
            .set(QStringLiteral("REGION_KOD"), 1);
    });
    TfmMain &w = openCard();
    QLineEdit *series = box(w, "edDBPoliceSeria");
    // The box is emptied by a key press, as a user would do it, so that the change reaches the
    // dataset through the bound box.
    series->setFocus();
    series->selectAll();
    QTest::keyClick(series, Qt::Key_Backspace);
    ASSERT_EQ(patients().State(), platform::db::DataSetState::Edit);

    w.SavePatient();
    EXPECT_TRUE(messages.records().empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // Read back with SQL, since the dataset alone would not prove that the value was stored.
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT POLICY_SERIA FROM PATIENT WHERE IDP = 1")).toString(),
              QStringLiteral("000000"));
}

// The two patients differ only in UPDATE_DATE. With the refresh on 1 March 2024, a date of 1 March
// counts as attached and needs a district, while 29 February, one day earlier, does not: the
// boundary day itself is included.
TEST_F(CardChecksTest, AttachedPatientWithoutDistrictIsRefusedUnattachedIsNot)
{
    attachAll(QDate(2024, 3, 1));
    addCheckedPatient(1, [](auto &row) {
        row.set(QStringLiteral("MY_HOSPITAL_KOD"), 1).set(QStringLiteral("UPDATE_DATE"), QDate(2024, 3, 1));
    });
    addCheckedPatient(2, [](auto &row) {
        row.set(QStringLiteral("MY_HOSPITAL_KOD"), 1).set(QStringLiteral("UPDATE_DATE"), QDate(2024, 2, 29));
    });
    TfmMain &w = openCard();

    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 1));
    EXPECT_FALSE(w.CheckPatientCard());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан участок")});
    EXPECT_EQ(w.focusWidget(), box(w, "edDBDistrict"));

    messages.clear();
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 2));
    EXPECT_TRUE(w.CheckPatientCard());
    EXPECT_TRUE(messages.records().empty());
}

// The book has house 5 of street 10 in district 3, while the resident of that street is in
// district 2. House 5 therefore gives a conflict of districts, and any other number, such as 7, a
// missing house.
class HousesCheckTest : public CardChecksTest
{
protected:
    void SetUp() override
    {
        CardChecksTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // about here before the database is used.
        if (HasFatalFailure())
            return;
        // The residents are dated 5 March, after this refresh, so they count as attached.
        attachAll(QDate(2024, 3, 1));
        platform::db::testing::RowBuilder(main(), QStringLiteral("HOUSES"))
            .set(QStringLiteral("ID_HOUSES"), 900)
            .set(QStringLiteral("STREET_KOD"), 10)
            .set(QStringLiteral("HOUSE_NUMBER"), 5)
            .set(QStringLiteral("DISTRICT_KOD"), 3)
            .insert();
        platform::db::testing::RowBuilder(main(), QStringLiteral("DISTRICTS"))
            .set(QStringLiteral("ID"), 3)
            .set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Третий"))
            .insert();
    }
    // The patient always gets IDP 1, so call it once per test. With an empty `building` the
    // KORPUS_NAME column is not set at all.
    void addResident(int house, const QString &building)
    {
        addCheckedPatient(1, [&](auto &row) {
            row.set(QStringLiteral("MY_HOSPITAL_KOD"), 1)
                .set(QStringLiteral("UPDATE_DATE"), QDate(2024, 3, 5))
                .set(QStringLiteral("STREET_KOD"), 10)
                .set(QStringLiteral("HOUSE_NUMBER"), house)
                .set(QStringLiteral("DISTRICT_KOD"), 2);
            if (!building.isEmpty())
                row.set(QStringLiteral("KORPUS_NAME"), building);
        });
    }
};

TEST_F(HousesCheckTest, HouseOfAnotherDistrictAnsweredNoTakesTheHousesDistrict)
{
    addResident(5, {});
    TfmMain &w = openCard();
    // Makes sure the houses are loaded before the check is asked about one.
    ASSERT_GT(dm->HousesCount, 0);

    // The question is asked and answered inside CheckPatientCard, so the answer has to be queued
    // before the call.
    messages.queueAnswer(MessageButton::No);
    // No is not a refusal of the card: the check changes the district from 2 to 3 and passes.
    EXPECT_TRUE(w.CheckPatientCard());
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Дом прикреплен к 3 участку!\n\nСохранить Ваше значение?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(patients().FieldByName(QStringLiteral("DISTRICT_KOD")).AsInteger(), 3);
    EXPECT_EQ(box(w, "edDBDistrict")->text(), QStringLiteral("3"));
    EXPECT_EQ(box<QLabel>(w, "laDistrict")->text(), QStringLiteral("Третий"));

    // Yes keeps the patient's own district.
    patients().Cancel();
    // The cancel has dropped the district 3 taken above, so the row is back at 2 and the same
    // question comes again.
    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(w.CheckPatientCard());
    EXPECT_EQ(box(w, "edDBDistrict")->text(), QStringLiteral("2"));
}

TEST_F(HousesCheckTest, MissingHouseAnsweredYesIsAddedAtOnce)
{
    // The lower-case letter with a trailing space tests the clean-up: "б " has to appear as "Б"
    // both in the question and in the stored row.
    addResident(7, QStringLiteral("б "));
    TfmMain &w = openCard();
    // The question quotes the street from this label, so its text is set by hand.
    box<QLabel>(w, "laStreet")->setText(QStringLiteral("ул.Ленина"));

    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(w.CheckPatientCard());
    ASSERT_EQ(messages.records().size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Дом \"ул.Ленина, 7/Б\" отсутствует в таблице домов.\n\nДобавить его в таблицу домов ?"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::Yes);

    // SavePatient has not been called, so a row found here was stored by the check itself.
    const auto rows = main().query(QStringLiteral(
        "SELECT ID_HOUSES, KORPUS_NAME, DISTRICT_KOD FROM HOUSES WHERE STREET_KOD = 10 AND HOUSE_NUMBER = 7"));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_GT(rows.value(0, QStringLiteral("ID_HOUSES")).toInt(), 0);
    // The new house needs an ID of its own, different from the 900 of the house already in the
    // book.
    EXPECT_NE(rows.value(0, QStringLiteral("ID_HOUSES")).toInt(), 900);
    EXPECT_EQ(rows.value(0, QStringLiteral("KORPUS_NAME")).toString(), QStringLiteral("Б"));
    EXPECT_EQ(rows.value(0, QStringLiteral("DISTRICT_KOD")).toInt(), 2);

    // The list knows it now: the next check asks nothing.
    messages.clear();
    EXPECT_TRUE(w.CheckPatientCard());
    EXPECT_TRUE(messages.records().empty());
    // No change is left pending in the list, so a later save of it has nothing to insert a second
    // time.
    EXPECT_EQ(dm->dataSet(QStringLiteral("cdsHouses"))->ChangeCount(), 0);
}

TEST_F(CardChecksTest, LeavingMedicalCardAndCodeBoxesRefusesAnotherPatientsNumber)
{
    addCheckedPatient(1, [](auto &row) {
        row.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("М-1")).set(QStringLiteral("KOD_PATIENT"), QStringLiteral("11"));
    });
    addCheckedPatient(2, [](auto &row) {
        row.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("М-2")).set(QStringLiteral("KOD_PATIENT"), QStringLiteral("22"));
    });
    start();
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET CHECK_MEDCARD = 1 WHERE USER_ID = ?"), {CurrentUser.ID});
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    // The dataset was loaded before the UPDATE and has to be reopened to see CHECK_MEDCARD = 1.
    initial->Close();
    initial->Open();
    TfmMain &w = openCard();
    ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), 1));

    // Its own numbers: nothing to say.
    leave(w, box(w, "edDBMedCard"));
    leave(w, box(w, "edDBPatientKod"));
    EXPECT_TRUE(messages.records().empty());

    // The spaces around the number must not hide the match with patient 2's "М-2".
    box(w, "edDBMedCard")->setText(QStringLiteral(" М-2 "));
    leave(w, box(w, "edDBMedCard"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код медкарты уже есть!")});
    EXPECT_EQ(w.focusWidget(), box(w, "edDBMedCard"));

    // The focus stays until the number is mended.
    messages.clear();
    leave(w, box(w, "edDBMedCard"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код медкарты уже есть!")});
    // The refused check has put the focus back in this box, so the next leave() call leaves it
    // once more on its way to the code box. A number still wrong here would add a second message.
    box(w, "edDBMedCard")->setText(QStringLiteral("М-1"));

    messages.clear();
    box(w, "edDBPatientKod")->setText(QStringLiteral("22"));
    leave(w, box(w, "edDBPatientKod"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Пациент с таким кодом уже есть!")});
    EXPECT_EQ(w.focusWidget(), box(w, "edDBPatientKod"));

    // Without CHECK_MEDCARD the medical card is not looked up.
    box(w, "edDBPatientKod")->setText(QStringLiteral("11"));
    box(w, "edDBMedCard")->setText(QStringLiteral("М-2"));
    // The setting is changed in the loaded dataset itself, so no reopening is needed this time.
    initial->Edit();
    initial->FieldByName(QStringLiteral("CHECK_MEDCARD")).SetAsInteger(0);
    initial->Post();
    messages.clear();
    leave(w, box(w, "edDBMedCard"));
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(CardChecksTest, LeavingEitherSnilsBoxChecksTheMainOne)
{
    addCheckedPatient(1, [](auto &row) {
        // The last two digits are a check sum: 1·9 + 1·8 + 2·7 + 2·6 + 3·5 + 3·4 + 4·3 + 4·2 + 5·1
        // = 95. So 95 passes, and the 96 typed later fails.
        row.set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
            .set(QStringLiteral("SNILS_BAD"), QStringLiteral("112-233-445 00"));
    });
    TfmMain &w = openCard();

    leave(w, box(w, "edDBKodSNILS"));
    EXPECT_TRUE(messages.records().empty());

    // The focus is elsewhere when this text is set, so the single message below can only come from
    // leaving the other box. The focus then goes to the box at fault, not the one just left.
    box(w, "edDBKodSNILS")->setText(QStringLiteral("112-233-445 96"));
    leave(w, box(w, "edSNILSBAD"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Проверьте код СНИЛС")});
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(w.focusWidget(), box(w, "edDBKodSNILS"));
}

TEST_F(CardChecksTest, LeavingThePolicyNumberSetsKindAndSeries)
{
    // Kind and series are left unset, so what the boxes show afterwards was derived from the
    // 16-digit number.
    addCheckedPatient(1, [](auto &row) { row.set(QStringLiteral("POLICY_NUM"), QStringLiteral("1234567890123456")); });
    TfmMain &w = openCard();

    leave(w, box(w, "edDBPoliceNumber"));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(box<QComboBox>(w, "cbVPolis")->currentText(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(box(w, "edDBPoliceSeria")->text(), QStringLiteral("000000"));
    // The derived values are only in the edited row so far; leaving the box does not save the
    // patient.
    EXPECT_EQ(patients().State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(patients().FieldByName(QStringLiteral("VPOLICY")).AsString(), QStringLiteral("Новый ОМС"));
}

} // namespace
