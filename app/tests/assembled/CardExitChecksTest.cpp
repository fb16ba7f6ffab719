// Leaving a card control while the row is edited: the typed code looked up
// in its book, the insurer's and the invalidity's side rules, the date
// tests, the mandatory fields, the district of the house, and the invalidity
// ICD-10 box.
#include "app/tests/assembled/CardFieldsFixture.h"

#include <QComboBox>

namespace {

using platform::ui::MessageButton;

class CardExitChecksTest : public CardFieldsTest
{
protected:
    // The books are filled after the base has set up the database and before a test opens the
    // window, so the codes typed on the card have something to be looked up in.
    void SetUp() override
    {
        CardFieldsTest::SetUp();
        addBooks();
    }
    // An empty list gives an empty string, because back() on an empty list is undefined.
    QString lastMessage() const { return messages.texts().isEmpty() ? QString() : messages.texts().back(); }
};

// Leaving a code box looks the code up. A known code puts its name on the label; an unknown one is
// refused with a single message, the box is emptied and the focus returns to it.
TEST_F(CardExitChecksTest, ATypedCodeIsLookedUpInItsBook)
{
    addPatient(1, QStringLiteral("Кодов"), QStringLiteral("Иван"));
    TfmMain &w = showCard(1);
    edit();
    const struct
    {
        QLineEdit *edit;
        QLabel *label;
        const char *code;
        const char *name; // nullptr: refused
    } cases[] = {
        {w.edDBSocialStatus, w.laSocialStatus, "9", nullptr},
        {w.edDBDistrict, w.laDistrict, "4", "Участок 4"},
        {w.edDBRegion, w.laRegion, "999", nullptr},
        {w.edDBLgota, w.laLgota, "2", "Ветеран труда"},
        {w.edDBGroupRisk, w.laGroupRisk, "x", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        // Cleared for each case, so that the count of one message below belongs to this case
        // alone.
        messages.clear();
        // Typed and then left for the medical card box, a neutral place that every case can move
        // to; it is the leaving that runs the look-up.
        typeInto(c.edit, QString::fromLatin1(c.code));
        leave(c.edit, w.edDBMedCard);
        if (c.name) {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(c.label->text(), QString::fromUtf8(c.name));
            continue;
        }
        // One message and no more: sending the focus back to the refused box must not set off the
        // check again.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(lastMessage(), QStringLiteral("Такой код отсутствует в справочнике"));
        EXPECT_TRUE(c.edit->text().isEmpty());
        EXPECT_EQ(focused(), c.edit);
    }
    // In a viewed card leaving checks nothing.
    w.acCancelUpdateExecute();
    messages.clear();
    // Set by code and not typed, because typing would start an edit. The 9 was refused in the
    // table above, so silence here comes from the card being viewed.
    w.edDBSocialStatus->setText(QStringLiteral("9"));
    leave(w.edDBSocialStatus, w.edDBMedCard);
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Insurer 0 stands for no policy. Patient 1 has a series, so the series, the number and both dates
// are emptied; patient 2 has a number without a series and keeps it.
TEST_F(CardExitChecksTest, InsurerZeroTakesThePolicyAwayOnlyWhenThereIsASeries)
{
    addPatient(1, QStringLiteral("Полисов"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("POLICY_SERIA"), QStringLiteral("АБ"))
            .set(QStringLiteral("POLICY_NUM"), QStringLiteral("123456"))
            .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 1, 1))
            .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1));
    });
    addPatient(2, QStringLiteral("Беспорядков"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("POLICY_NUM"), QStringLiteral("654321"));
    });
    TfmMain &w = showCard(1);
    edit();
    typeInto(w.edDBInsurCompany, QStringLiteral("0"));
    leave(w.edDBInsurCompany, w.edDBMedCard);
    EXPECT_TRUE(w.edDBPoliceSeria->text().isEmpty());
    EXPECT_TRUE(w.edDBPoliceNumber->text().isEmpty());
    EXPECT_TRUE(w.dtePoliceBegin->isNull());
    EXPECT_TRUE(w.dtePoliceEndDate->isNull());
    EXPECT_EQ(w.laInsuarance->text(), QStringLiteral("Без полиса"));
    // Cancelled so that the next patient is shown from a card that is no longer edited.
    w.acCancelUpdateExecute();

    showCard(2);
    edit();
    typeInto(w.edDBInsurCompany, QStringLiteral("0"));
    leave(w.edDBInsurCompany, w.edDBMedCard);
    EXPECT_EQ(w.edDBPoliceNumber->text(), QStringLiteral("654321"));
}

// Emptying the territory must empty KLADR and KLADRS, on the labels at once and in the table after
// the save. The codes 7 and 12 of the local books do not depend on the territory and must stay.
TEST_F(CardExitChecksTest, AnEmptiedTerritoryTakesTheKladrCodesButKeepsTheLocalOnes)
{
    addPatient(1, QStringLiteral("Приезжий"), QStringLiteral("Иван"), {}, [](auto &row) {
        savable(row);
        row.set(QStringLiteral("REGION_KOD"), 22)
            .set(QStringLiteral("NAS_PUNKT_KOD"), 7)
            .set(QStringLiteral("STREET_KOD"), 12)
            .set(QStringLiteral("KLADR"), QStringLiteral("2200000000000"))
            .set(QStringLiteral("KLADRS"), QStringLiteral("22000001023000100"));
    });
    TfmMain &w = showCard(1);
    // Proves that the name was there to begin with; otherwise an empty label further down would
    // show nothing.
    ASSERT_EQ(w.laNPunktKLADR->text(), QStringLiteral("Барнаул"));
    edit();
    typeInto(w.edDBRegion, QString());
    leave(w.edDBRegion, w.edDBMedCard);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(w.laRegion->text().isEmpty());
    EXPECT_TRUE(w.laNPunktKLADR->text().isEmpty());
    EXPECT_TRUE(w.laStreetKLADR->text().isEmpty());
    w.SavePatient();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Reads the saved row from the table. The column name is put into the text because it cannot
    // be bound.
    const auto column = [this](const char *name) {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(name)));
    };
    EXPECT_TRUE(column("KLADR").toString().isEmpty());
    EXPECT_TRUE(column("KLADRS").toString().isEmpty());
    EXPECT_EQ(column("NAS_PUNKT_KOD").toInt(), 7);
    EXPECT_EQ(column("STREET_KOD").toInt(), 12);
}

// Covers the mandatory surname and birthday and the limits of the two date boxes, each tested on
// both sides of its border.
TEST_F(CardExitChecksTest, MandatoryFieldsAndDates)
{
    addPatient(1, QStringLiteral("Датов"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("GENDER"), QStringLiteral("Мужской")).set(QStringLiteral("BIRTHDAY"), QDate(1980, 1, 1));
    });
    TfmMain &w = showCard(1);
    edit();
    typeInto(w.edDBLastName, QString());
    leave(w.edDBLastName, w.edDBMedCard);
    EXPECT_EQ(lastMessage(), QStringLiteral("Не заполнено обязательное поле \"Фамилия\""));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(focused(), w.edDBLastName);
    // The surname is given back so that the message about it does not mix with those of the date
    // cases.
    typeInto(w.edDBLastName, QStringLiteral("Датов"));

    // Taken once, so all the fluorography cases are measured from the same day.
    const QDate today = QDate::currentDate();
    // The borders are exact. For the birthday 31.12.1889 is refused and 01.01.1890 accepted. For
    // the fluorography today passes and tomorrow does not; 360 days back passes in silence and 361
    // asks. The refused birthday is the one value that is also cleared.
    const struct
    {
        platform::ui::NullableDateEdit *box;
        QDate value;
        const char *message;  // nullptr: accepted
        bool asks = false;
        bool cleared = false;
    } cases[] = {
        {w.dteBirthDay, QDate(1889, 12, 31), "Некорректное значение даты\n31.12.1889", false, true},
        {w.dteBirthDay, QDate(1890, 1, 1), nullptr},
        {w.dteLastFluo, today, nullptr},
        {w.dteLastFluo, today.addDays(1), "Будущее пока недоступно!"},
        {w.dteLastFluo, today.addDays(-361), "Дата более годовой давности.\nЭто правильно?", true},
        {w.dteLastFluo, today.addDays(-360), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString(Qt::ISODate).toStdString());
        messages.clear();
        c.box->setValue(c.value);
        // Answering No to the question means the date is not right, so the focus has to come back
        // to the box while the date stays in it.
        if (c.asks)
            messages.queueAnswer(MessageButton::No);
        leave(c.box, w.edDBMedCard);
        if (!c.message) {
            EXPECT_TRUE(messages.texts().isEmpty()) << lastMessage().toStdString();
            EXPECT_EQ(c.box->date(), c.value);
            continue;
        }
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(messages.records().back().caption, c.asks ? QStringLiteral("Подтверждение") : QStringLiteral("Ошибка"));
        // A refused birthday is emptied, whereas a future or doubted fluorography date is left for
        // the user to correct.
        EXPECT_EQ(c.box->isNull(), c.cleared);
        EXPECT_EQ(focused(), c.box);
    }

    // An emptied birthday is a missing mandatory field.
    messages.clear();
    // Emptied after valid values, so the missing date comes from the user's clearing and not from
    // the earlier refusal.
    w.dteBirthDay->setNull();
    leave(w.dteBirthDay, w.edDBMedCard);
    EXPECT_EQ(lastMessage(), QStringLiteral("Не заполнено обязательное поле \"День рождения\""));
}

// Leaving the flat box looks for the house by street, number and building, and takes its district.
// House district 4 replaces the patient's 3; with 0 or 9 the 3 stays; with 3 nothing changes.
TEST_F(CardExitChecksTest, TheFlatFindsTheHousesDistrict)
{
    const struct
    {
        int houseDistrict;
        int expected;
    } cases[] = {{4, 4}, {0, 3}, {9, 3}, {3, 3}};
    int idp = 0;
    for (const auto &c : cases) {
        ++idp;
        addPatient(idp, QStringLiteral("Домов"), QStringLiteral("Иван"), {}, [](auto &row) {
            row.set(QStringLiteral("REGION_KOD"), 105).set(QStringLiteral("STREET_KOD"), 12).set(QStringLiteral("DISTRICT_KOD"), 3);
        });
        // All patients live in street 12, so each gets a house number of its own, from 5 to 8.
        // That way a look-up finds the house of its own case.
        platform::db::testing::RowBuilder(main(), QStringLiteral("HOUSES"))
            .set(QStringLiteral("ID_HOUSES"), idp)
            .set(QStringLiteral("STREET_KOD"), 12)
            .set(QStringLiteral("HOUSE_NUMBER"), 4 + idp)
            .set(QStringLiteral("KORPUS_NAME"), QStringLiteral("А"))
            .set(QStringLiteral("DISTRICT_KOD"), c.houseDistrict)
            .insert();
    }
    idp = 0;
    for (const auto &c : cases) {
        ++idp;
        SCOPED_TRACE(c.houseDistrict);
        TfmMain &w = showCard(idp);
        edit();
        typeInto(w.edDBHouse, QString::number(4 + idp));
        // A small letter is typed where the table holds the capital, and the house must still be
        // found.
        typeInto(w.edDBKorpus, QStringLiteral("а"));
        typeInto(w.edDBFlat, QStringLiteral("12"));
        leave(w.edDBFlat, w.edDBMedCard);
        EXPECT_EQ(w.edDBDistrict->text().toInt(), c.expected);
        if (c.expected == 4)
            EXPECT_EQ(w.laDistrict->text(), QStringLiteral("Участок 4"));
        EXPECT_TRUE(messages.texts().isEmpty());
        w.acCancelUpdateExecute();
    }
}

// Leaving the invalidity box with kind 5 sets the patient's stored parameters to 0 and shows the
// ICD-10 box. Patient 2 has no row of parameters, and none may be created.
TEST_F(CardExitChecksTest, AnInvalidityOtherThanADisabledChildResetsItsParameters)
{
    addPatient(1, QStringLiteral("Параметров"), QStringLiteral("Иван"));
    addPatient(2, QStringLiteral("Безпараметров"), QStringLiteral("Иван"));
    platform::db::testing::RowBuilder(main(), QStringLiteral("PATIENT_CONST_PARAMS"))
        .set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("NARUSH"), 3)
        .set(QStringLiteral("OGRAN"), 2)
        .insert();
    // The parameters start at 3 and 2, so the zeros read below can come from the reset alone.
    TfmMain &w = showCard(1);
    edit();
    typeInto(w.edDBInvalid, QStringLiteral("5"));
    leave(w.edDBInvalid, w.edDBMedCard);
    EXPECT_TRUE(messages.texts().isEmpty()) << lastMessage().toStdString();
    // Read from the table before any save of the card: the reset is written as soon as the box is
    // left.
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT NARUSH FROM PATIENT_CONST_PARAMS WHERE IDP = 1")).toInt(), 0);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT OGRAN FROM PATIENT_CONST_PARAMS WHERE IDP = 1")).toInt(), 0);
    EXPECT_FALSE(w.medInvalMKBKod->isHidden());
    EXPECT_FALSE(w.laMKB->isHidden());

    // Emptied, the kind hides the ICD-10 box; without parameters nothing is written.
    typeInto(w.edDBInvalid, QString());
    leave(w.edDBInvalid, w.edDBMedCard);
    EXPECT_TRUE(w.medInvalMKBKod->isHidden());
    w.acCancelUpdateExecute();
    showCard(2);
    edit();
    typeInto(w.edDBInvalid, QStringLiteral("2"));
    leave(w.edDBInvalid, w.edDBMedCard);
    EXPECT_TRUE(messages.texts().isEmpty());
    // The count must be 0, which means that the reset changes an existing row and does not insert
    // one.
    EXPECT_FALSE(main().scalar(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE IDP = 2")).toInt());
}

// The box shows a code with its point while the row keeps it without. Return checks the code
// against the classifier, stores it, sets the hint and moves on; an unknown code holds the focus.
TEST_F(CardExitChecksTest, InvalidityIcdCodeIsStoredWithoutItsPoint)
{
    platform::db::testing::RowBuilder(main(), QStringLiteral("INDICES"))
        .set(QStringLiteral("ID_INDICES"), 1)
        .set(QStringLiteral("REF_ID"), 0)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("A00"))
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Холера"))
        .insert();
    addPatient(1, QStringLiteral("Инвалидов"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("INVALID_KOD"), 2);
    });
    TfmMain &w = showCard(1);
    edit();
    // Shown by hand, because a hidden box cannot take the focus or be typed into as a user would.
    w.medInvalMKBKod->setVisible(true);
    // Typed on the Russian layout: the keys' Latin letters.
    typeInto(w.medInvalMKBKod, QStringLiteral("ф00"));
    // The Cyrillic letter on the A key's neighbour row of the other layout becomes the Latin A,
    // and the point is added after the two digits.
    EXPECT_EQ(w.medInvalMKBKod->text(), QStringLiteral("A00."));
    QTest::keyClick(w.medInvalMKBKod, Qt::Key_Return);
    EXPECT_EQ(field("INVAL_MKB_KOD").toString(), QStringLiteral("A00"));
    EXPECT_EQ(w.medInvalMKBKod->toolTip(), QStringLiteral("Холера"));
    EXPECT_EQ(focused(), w.dteLastFluo);

    // An unknown code keeps the focus; the untouched mask is no code.
    typeInto(w.medInvalMKBKod, QStringLiteral("B99"));
    QTest::keyClick(w.medInvalMKBKod, Qt::Key_Return);
    EXPECT_EQ(lastMessage(), QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(focused(), w.medInvalMKBKod);
    messages.clear();
    // After clearing, the box's remaining text is passed trimmed to the check, which has to accept
    // it without a message.
    w.medInvalMKBKod->clear();
    EXPECT_TRUE(w.CheckInvalMKBKod(w.medInvalMKBKod->text().trimmed()));
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Both clinic boxes use the same book and show the name found as a hint. Code 57 is known and 58
// is not; 0 is accepted in edDBPatientGIN with an empty hint.
TEST_F(CardExitChecksTest, AttachmentClinicsAreLookedUpInTheClinicsBook)
{
    bookRow("HOSPITAL", 1, 57, QStringLiteral("Поликлиника N 5"));
    addPatient(1, QStringLiteral("Прикрепленный"), QStringLiteral("Иван"));
    TfmMain &w = showCard(1);
    edit();
    // The order matters: for each box 57 or 0 is accepted first, so the refusal of 58 that follows
    // starts from a box that has just been filled.
    const struct
    {
        QLineEdit *box;
        const char *code;
        const char *hint; // nullptr: refused
    } cases[] = {
        {w.edDBPatientHosp, "57", "Поликлиника N 5"},
        {w.edDBPatientHosp, "58", nullptr},
        {w.edDBPatientGIN, "57", "Поликлиника N 5"},
        {w.edDBPatientGIN, "0", ""},
        {w.edDBPatientGIN, "58", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        messages.clear();
        typeInto(c.box, QString::fromLatin1(c.code));
        leave(c.box, w.edDBMedCard);
        if (c.hint) {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(c.box->toolTip(), QString::fromUtf8(c.hint));
            continue;
        }
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
        EXPECT_TRUE(c.box->text().isEmpty());
        // The hint goes together with the refused code. In edDBPatientHosp the name set by the
        // case before would otherwise stay beside an empty box.
        EXPECT_TRUE(c.box->toolTip().isEmpty());
        EXPECT_EQ(focused(), c.box);
    }
}

} // namespace
