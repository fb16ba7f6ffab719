// The card's date boxes as the user types into them, and the attachment
// clinic's picker on F3 and a double click.
#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "references/TReferencesFM.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

using platform::db::DataSetState;
using platform::ui::testkit::typeText;

// Follows a date from the keys typed into a card's box, through the patient data set, to the saved
// row. Each test starts from openCard, which builds one patient and shows him, then drives the
// real window. Values still being edited are read from the box or cdsPatient, while column asks
// the database and so sees only what SavePatient wrote.
class CardKeysTest : public MainWindowTest
{
protected:
    TfmMain &openCard()
    {
        // BIRTHDAY stays unset so that its box starts null, while POLICE_DATE_BEGIN gives a
        // refused date an earlier value to fall back to.
        addPatient(1, QStringLiteral("Датов"), QStringLiteral("Иван"), {}, [](auto &row) {
            row.set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
                .set(QStringLiteral("SOCIAL_STATUS_KOD"), 1)
                .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 1, 10));
        });
        TfmMain &w = openWindow();
        w.BindCard();
        w.ShowPatientRefNames();
        return w;
    }
    QVariant column(const char *name)
    {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(name)));
    }
};

TEST_F(CardKeysTest, ADateTypedIntoAnEmptyBoxIsTakenAndSaved)
{
    TfmMain &w = openCard();
    ASSERT_TRUE(w.dteBirthDay->isNull());
    // The focus never leaves the box, so the checks below need a complete date to be taken as soon
    // as its last digit is typed.
    typeText(w.dteBirthDay, QStringLiteral("15.03.1985"));
    EXPECT_EQ(w.dteBirthDay->value(), QVariant(QDate(1985, 3, 15)));
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Edit) << "a typed date starts the editing";
    w.SavePatient();
    EXPECT_EQ(column("BIRTHDAY").toDate(), QDate(1985, 3, 15));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CardKeysTest, AnImpossibleDateIsRefusedWithItsTextAndNothingElseTaken)
{
    TfmMain &w = openCard();
    // `kept` is what the box must hold after the refusal: dtePoliceBegin goes back to 10.01.2020,
    // the empty boxes stay null. A two-digit year, as in 15.03.19, is refused like a day or month
    // that does not exist.
    const struct
    {
        platform::ui::NullableDateEdit *box;
        QString typed;
        QVariant kept;
    } cases[] = {
        {w.dteBirthDay, QStringLiteral("31.02.2020"), QVariant()},
        {w.dtePoliceBegin, QStringLiteral("31.02.2020"), QVariant(QDate(2020, 1, 10))},
        {w.dtePoliceEndDate, QStringLiteral("15.13.2020"), QVariant()},
        {w.dteLastFluo, QStringLiteral("15.03.19"), QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        messages.clear();
        typeText(c.box, c.typed);
        w.edDBMedCard->setFocus(); // leaving the box takes what was typed
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(messages.texts().front(), QStringLiteral("Некорректное значение даты: ") + c.typed);
        EXPECT_EQ(c.box->value(), c.kept);
        EXPECT_FALSE(c.box->isTyping());
    }
    // A save with a date still being typed takes it first, or stops.
    messages.clear();
    // No focus change follows, so SavePatient itself has to take the pending text.
    typeText(w.dteLastFluo, QStringLiteral("30.02.2021"));
    w.SavePatient();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().front(), QStringLiteral("Некорректное значение даты: 30.02.2021"));
    EXPECT_TRUE(column("DATE_FLUO").isNull());
    EXPECT_TRUE(column("BIRTHDAY").isNull());
}

TEST_F(CardKeysTest, ClinicBoxOpensTheClinicsOnF3AndDoubleClick)
{
    main().execute(QStringLiteral("INSERT INTO HOSPITAL (ID, KOD, NAME) VALUES (1, 57, 'Поликлиника N 5')"));
    TfmMain &w = openCard();
    for (const char *way : {"F3", "double click"}) {
        SCOPED_TRACE(way);
        QString caption;
        // Set up before the key press, because the modal window holds up the test until this
        // handler closes it.
        whenModal<TReferencesFM>([&caption](TReferencesFM *fm) {
            caption = fm->windowTitle();
            fm->accept();
        });
        w.edDBPatientHosp->setFocus();
        // QByteArray compares the characters; == on two char pointers would compare addresses.
        if (QByteArray(way) == "F3")
            QTest::keyClick(w.edDBPatientHosp, Qt::Key_F3);
        else
            QTest::mouseDClick(w.edDBPatientHosp, Qt::LeftButton);
        EXPECT_EQ(caption, QStringLiteral("ЛПУ"));
        EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Edit);
        EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger(), 57);
        EXPECT_EQ(w.edDBPatientHosp->toolTip(), QStringLiteral("Поликлиника N 5"));
        // Drops the picked 57, so the second way has to start the editing and fill the code by
        // itself.
        w.acCancelUpdateExecute();
    }
}

} // namespace
