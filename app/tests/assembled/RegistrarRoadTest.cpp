// The registrar's road through the window's own commands and keys, on a
// fresh database with the administrator logged in: add a patient, find him
// by the quick search, change his card, delete him.
#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

class RegistrarRoadTest : public MainWindowTest
{
protected:
    QVariant patientColumn(const QString &last, const QString &column)
    {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE LAST_NAME = ?").arg(column),
                             {last});
    }
    QString currentSurname() const
    {
        return dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).AsString();
    }
};

TEST_F(RegistrarRoadTest, AddFindEditAndDeleteAPatient)
{
    // Ids above the patient generator's, as rows of another workstation.
    addPatient(900001, QStringLiteral("Андреев"), QStringLiteral("Олег"));
    addPatient(900002, QStringLiteral("Яковлев"), QStringLiteral("Павел"));
    TfmMain &w = openWindow();
    w.aclPatientsUpdate();
    ASSERT_TRUE(w.acAddPatient->isEnabled()) << "the administrator may add patients";

    // Add.
    triggerAction(&w, QStringLiteral("acAddPatient"));
    ASSERT_EQ(w.PatientCardState, 0);
    typeText(w.edDBLastName, QStringLiteral("иванова"));
    typeText(w.edDBFirstName, QStringLiteral("мария"));
    w.cbDBGender->setCurrentIndex(w.cbDBGender->findText(QStringLiteral("Женский")));
    w.dteBirthDay->setValue(QDate(1975, 3, 8));
    typeText(w.edDBSocialStatus, QStringLiteral("2"));
    ASSERT_TRUE(w.acSave->isEnabled());
    triggerAction(&w, QStringLiteral("acSave"));
    ASSERT_EQ(w.PatientCardState, 2);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 3);
    EXPECT_EQ(patientColumn(QStringLiteral("Иванова"), QStringLiteral("FIRST_NAME")).toString(),
              QStringLiteral("Мария"));
    EXPECT_EQ(patientColumn(QStringLiteral("Иванова"), QStringLiteral("BIRTHDAY")).toDate(), QDate(1975, 3, 8));

    // Find: the list moves away, then the quick search brings her back.
    dm->cdsPatient->First();
    ASSERT_EQ(currentSurname(), QStringLiteral("Андреев"));
    w.aclPatientsUpdate();
    typeText(w.edFindText, QStringLiteral("ива"));
    EXPECT_EQ(currentSurname(), QStringLiteral("Иванова"));
    QApplication::processEvents();
    EXPECT_EQ(currentSurname(), QStringLiteral("Иванова")) << "the grid follows the search";

    // Edit: typing into a bound box starts editing; the save command stores it.
    w.edDBMedCard->setFocus();
    typeText(w.edDBMedCard, QStringLiteral("К-77"));
    ASSERT_EQ(w.PatientCardState, 1);
    triggerAction(&w, QStringLiteral("acSave"));
    EXPECT_EQ(w.PatientCardState, 2);
    EXPECT_EQ(patientColumn(QStringLiteral("Иванова"), QStringLiteral("MEDCARD_KOD")).toString(),
              QStringLiteral("К-77"));

    // Delete, answering the question.
    w.aclPatientsUpdate();
    ASSERT_TRUE(w.acDelPatient->isEnabled());
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(&w, QStringLiteral("acDelPatient"));
    EXPECT_TRUE(patientColumn(QStringLiteral("Иванова"), QStringLiteral("IDP")).isNull());
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 2);
}

} // namespace
