/*
 * Drives the dialog that edits a patient's PATIENT_CONST_PARAMS row, from keyboard entry down to
 * the stored columns. The fixture seeds patient 1 and an insurer and starts the data module;
 * open() then builds a fresh dialog over that patient, with Params() in Insert or Edit depending
 * on whether the row exists. The tests fill the widgets, save or cancel, and read the table back
 * with stored() and rowsOfPatient(). Message texts collect in the shared messages object, so a
 * test that goes on after a refusal clears it first.
 */
#include "outpatient/TfmParent.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/TestKit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::testing::PatientRow;
using platform::db::DataSetState;

namespace {

// Holds one dialog at a time over the data module dm. A test that needs an existing row must
// insert it before open(), which is when the dialog picks it up.
class ParentTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function alone, so without this
        // check the seeding would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        PatientRow(rows(), 1).name(QStringLiteral("Малышев"), QStringLiteral("Артём"))
            .birthday(QDate(2020, 5, 1)).insert();
        // Code 5 is the insurer that the Enter check must find; 999, typed in the same test, is
        // not seeded here.
        row(QStringLiteral("INSURANCE")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("СМО Пять")).insert();
        start();
    }
    void TearDown() override
    {
        // The dialog was built on *dm, so it has to go before the base class tears down what it
        // refers to.
        w.reset();
        DatamodTest::TearDown();
    }

    TfmParent &open()
    {
        // The old dialog is destroyed before its patient data set is closed and moved under it.
        w.reset();
        platform::db::ClientDataSet *p = dm->cdsPatient;
        // Closing and opening rereads PATIENT, so a birthday changed directly in the table reaches
        // the new dialog.
        p->Close();
        p->Open();
        // EXPECT is used because the ASSERT macros return void and would not compile in a function
        // returning a reference.
        EXPECT_TRUE(p->Locate(QStringLiteral("IDP"), 1));
        w = std::make_unique<TfmParent>(*dm);
        w->show();
        return *w;
    }
    int rowsOfPatient() { return count(QStringLiteral("select count(*) from PATIENT_CONST_PARAMS where IDP = 1")); }
    QVariant stored(const char *column)
    {
        // The column name is pasted into the SQL, since an identifier cannot be a bound parameter;
        // pass plain column names.
        return scalar(QStringLiteral("select %1 from PATIENT_CONST_PARAMS where IDP = 1").arg(QLatin1String(column)));
    }
    void type(QLineEdit *edit, const QString &text)
    {
        // Selecting everything makes the typed text replace the old entry instead of joining it.
        // An empty text has no keys to type, so Delete removes the selection; otherwise the former
        // content would stay.
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            platform::ui::testkit::typeText(edit, text);
    }

    std::unique_ptr<TfmParent> w;
};

TEST_F(ParentTest, SaveChecksInOrder)
{
    // The rows show which check wins. In the second one both the first name and the status are
    // absent (index 0), yet the first name is reported. The third supplies the name and so reaches
    // the status. The last two leave the representative blank: a policy kind is then all that a
    // save needs.
    const struct Case
    {
        const char *name;
        const char *last, *first, *middle;
        int degree;      // -1: none
        int policyKind;  // -1: none
        QString message; // empty: saved
        // Null for the saved case, which leaves the loop body before this is read.
        const char *focus;
    } cases[] = {
        {"only a middle name", "", "", "Петровна", 1, 0, QStringLiteral("Не задана фамилия"), "edKinLastName"},
        {"last name, no first, status absent", "Малышева", "", "", 0, 0, QStringLiteral("Не задано имя"),
         "edKinFirstName"},
        {"full name, status absent", "Малышева", "Ольга", "", 0, 0, QStringLiteral("Не задан статус представителя"),
         "edKinDegree"},
        {"nothing and no policy kind", "", "", "", -1, -1, QStringLiteral("Не задан вид полиса"), "cbVPolis"},
        {"nothing but a policy kind", "", "", "", -1, 4, QString(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what an earlier case may have saved, so rowsOfPatient() counts this case's work
        // alone.
        platform::db::testing::byHand(rows(), QStringLiteral("delete from PATIENT_CONST_PARAMS"));
        open();
        type(w->edKinLastName, QString::fromUtf8(c.last));
        type(w->edKinFirstName, QString::fromUtf8(c.first));
        type(w->edKinMiddleName, QString::fromUtf8(c.middle));
        w->edKinDegree->setCurrentIndex(c.degree);
        w->cbVPolis->setCurrentIndex(c.policyKind);
        messages.clear();
        const bool saved = w->bSaveClick();
        EXPECT_EQ(saved, c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(rowsOfPatient(), 1);
            // Index 4 is stored as the item's text, trailing space included.
            EXPECT_EQ(stored("KIN_VPOLIS").toString(), QStringLiteral("В сост. УЭК "));
            continue;
        }
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(rowsOfPatient(), 0);
        // The next line dereferences the focus widget, so a null must end the test here.
        ASSERT_NE(w->focusWidget(), nullptr);
        // type() left the focus on edKinMiddleName, so a match proves that the refused save moved
        // it to the offending field.
        EXPECT_EQ(w->focusWidget()->objectName(), QString::fromLatin1(c.focus));
        // The entries stay as typed.
        EXPECT_EQ(w->edKinLastName->text(), QString::fromUtf8(c.last));
        EXPECT_EQ(w->edKinMiddleName->text(), QString::fromUtf8(c.middle));
    }
}

TEST_F(ParentTest, RefusedSaveKeepsEntriesThenStoresThemAll)
{
    open();
    type(w->edKinLastName, QStringLiteral("Малышева"));
    type(w->edKinFirstName, QStringLiteral("Ольга"));
    type(w->edKinMiddleName, QStringLiteral("Ивановна"));
    w->dteDBirthday->setValue(QDate(1995, 4, 3));
    w->cbPol->setCurrentIndex(1);
    type(w->edMR, QStringLiteral("г. Город"));
    w->edKinDegree->setCurrentIndex(1);
    type(w->edDBPoliceSeria, QStringLiteral("АА"));
    type(w->edDBPoliceNumber, QStringLiteral("1234567890"));
    type(w->DBEdit1, QStringLiteral("3450.5"));
    type(w->DBEdit2, QStringLiteral("52"));
    // Everything but the policy kind is filled in, so this is the one complaint expected, and the
    // second attempt changes nothing else.
    EXPECT_FALSE(w->bSaveClick());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан вид полиса")});
    messages.clear();
    w->cbVPolis->setCurrentIndex(2);
    ASSERT_TRUE(w->bSaveClick());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(stored("KIN_LAST_NAME").toString(), QStringLiteral("Малышева"));
    EXPECT_EQ(stored("KIN_FIRST_NAME").toString(), QStringLiteral("Ольга"));
    EXPECT_EQ(stored("KIN_MIDDLE_NAME").toString(), QStringLiteral("Ивановна"));
    EXPECT_EQ(stored("KIN_BIRTHDAY").toDate(), QDate(1995, 4, 3));
    EXPECT_EQ(stored("KIN_POLP").toString(), QStringLiteral("Ж"));
    EXPECT_EQ(stored("KIN_MR").toString(), QStringLiteral("г. Город"));
    // The status is stored as the combo index in text form: index 1 gives "1", which the reopened
    // dialog shows as its item again.
    EXPECT_EQ(stored("KIN_DEGREE").toString(), QStringLiteral("1"));
    EXPECT_EQ(stored("KIN_SERP").toString(), QStringLiteral("АА"));
    EXPECT_EQ(stored("KIN_NUMP").toString(), QStringLiteral("1234567890"));
    EXPECT_EQ(stored("KIN_VPOLIS").toString(), QStringLiteral("Новый ОМС"));
    // The typed 3450.5 comes back with two decimals, as 3450.50.
    EXPECT_EQ(stored("WEIGHT").value<platform::db::Numeric>().toString(), QStringLiteral("3450.50"));
    EXPECT_EQ(stored("HEIGHT").toInt(), 52);

    // Opened again, the stored row is shown and edited in place.
    open();
    // Edit rather than Insert shows that the dialog found the saved row and will not add a second
    // one.
    EXPECT_EQ(w->Params().State(), DataSetState::Edit);
    EXPECT_EQ(w->edKinDegree->currentText(), QStringLiteral("Родитель"));
    EXPECT_EQ(w->cbVPolis->currentText(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(w->edKinLastName->text(), QStringLiteral("Малышева"));
}

TEST_F(ParentTest, RowChangedElsewhereIsRefusedAndKeptAsTyped)
{
    rows().execute(QStringLiteral("insert into PATIENT_CONST_PARAMS (IDP, KIN_LAST_NAME) values (1, 'Старая')"));
    // The dialog has to open between the insert and the update, so that it holds the row as it was
    // with 'Старая' while the table moves on to 'Чужая'.
    open();
    // Another workstation saves the row meanwhile.
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT_CONST_PARAMS set KIN_LAST_NAME = 'Чужая' where IDP = 1"));
    type(w->edKinLastName, QStringLiteral("Новая"));
    type(w->edKinFirstName, QStringLiteral("Ольга"));
    w->edKinDegree->setCurrentIndex(2);
    w->cbVPolis->setCurrentIndex(0);
    EXPECT_FALSE(w->bSaveClick());
    ASSERT_EQ(messages.texts().size(), 1);
    // Compares just the start of the message, leaving the text after it free to vary.
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при сохранении данных представителя")));
    messages.clear();
    EXPECT_EQ(stored("KIN_LAST_NAME").toString(), QStringLiteral("Чужая"));
    EXPECT_TRUE(w->isVisible());
    // The data set stays in Edit, so the refusal costs the user neither the typed values nor the
    // chance to go on editing.
    EXPECT_EQ(w->Params().State(), DataSetState::Edit);
    EXPECT_EQ(w->edKinLastName->text(), QStringLiteral("Новая"));
    EXPECT_EQ(w->edKinDegree->currentIndex(), 2);
}

// The limit is tested from both sides: a child 27 days old gets the number 1 proposed, one of 28
// days gets an empty field. The birthday is counted back from the current date, because a fixed
// one would age out of the range.
TEST_F(ParentTest, NewbornNumberProposedUnder28Days)
{
    for (const int days : {27, 28}) {
        SCOPED_TRACE(days);
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set BIRTHDAY = ? where IDP = 1"),
                       {QDate::currentDate().addDays(-days)});
        open();
        EXPECT_EQ(w->edNum->text(), days < 28 ? QStringLiteral("1") : QString());
        w->cbVPolis->setCurrentIndex(0);
        ASSERT_TRUE(w->bSaveClick());
        // An empty field must be stored as null, not as 0.
        EXPECT_EQ(stored("DLIT"), days < 28 ? QVariant(1) : QVariant());
        // Without this the next round would open the row just saved instead of starting a new one.
        platform::db::testing::byHand(rows(), QStringLiteral("delete from PATIENT_CONST_PARAMS"));
    }
    // A number already kept is not replaced.
    rows().execute(QStringLiteral("insert into PATIENT_CONST_PARAMS (IDP, DLIT) values (1, 3)"));
    open();
    EXPECT_EQ(w->edNum->text(), QStringLiteral("3"));
}

TEST_F(ParentTest, CancelAndEscapeLeaveNothing)
{
    open();
    // With no row stored, the dialog starts one itself and has already put the patient's key in it
    // before anything is typed.
    ASSERT_EQ(w->Params().State(), DataSetState::Insert);
    EXPECT_EQ(w->Params().FieldByName(QStringLiteral("IDP")).AsInteger(), 1);
    type(w->edKinLastName, QStringLiteral("Малышева"));
    w->bCancel->click();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(rowsOfPatient(), 0);
    // The cancelled insert must vanish from the data set too, not just stay out of the table.
    EXPECT_TRUE(w->Params().IsEmpty());

    rows().execute(QStringLiteral("insert into PATIENT_CONST_PARAMS (IDP, KIN_LAST_NAME) values (1, 'Старая')"));
    open();
    type(w->edKinLastName, QStringLiteral("Новая"));
    QTest::keyClick(w->edKinLastName, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Browse means that Escape dropped the pending edit, so 'Новая' cannot be posted later.
    EXPECT_EQ(w->Params().State(), DataSetState::Browse);
    EXPECT_EQ(stored("KIN_LAST_NAME").toString(), QStringLiteral("Старая"));
}

TEST_F(ParentTest, InsurerCodeCheckedOnEnter)
{
    open();
    type(w->edDBInsurCompany, QStringLiteral("999"));
    QTest::keyClick(w->edDBInsurCompany, Qt::Key_Return);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    // The refused code keeps both focus and text, so the user can correct it on the spot.
    EXPECT_EQ(w->focusWidget(), w->edDBInsurCompany);
    EXPECT_EQ(w->edDBInsurCompany->text(), QStringLiteral("999"));
    messages.clear();
    // A known code passes quietly.
    type(w->edDBInsurCompany, QStringLiteral("5"));
    QTest::keyClick(w->edDBInsurCompany, Qt::Key_Return);
    EXPECT_TRUE(messages.records().empty());
    // The unknown code is kept and may be saved.
    type(w->edDBInsurCompany, QStringLiteral("999"));
    // The policy kind is set because a save is refused without it; the insurer code, by contrast,
    // is checked on Enter and does not block saving.
    w->cbVPolis->setCurrentIndex(0);
    ASSERT_TRUE(w->bSaveClick());
    EXPECT_EQ(stored("KIN_COMP").toInt(), 999);
}

TEST_F(ParentTest, DeleteClearsThePolicyKind)
{
    rows().execute(QStringLiteral("insert into PATIENT_CONST_PARAMS (IDP, KIN_VPOLIS) values (1, 'Старый')"));
    open();
    EXPECT_EQ(w->cbVPolis->currentText(), QStringLiteral("Старый"));
    w->cbVPolis->setFocus();
    // Delete must bring the combo to index -1, the same state as a kind never chosen, which is why
    // the save below is refused.
    QTest::keyClick(w->cbVPolis, Qt::Key_Delete);
    EXPECT_EQ(w->cbVPolis->currentIndex(), -1);
    EXPECT_FALSE(w->bSaveClick());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан вид полиса")});
    messages.clear();
}

} // namespace
