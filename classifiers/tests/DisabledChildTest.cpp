// The disabled child's impairment and limitation: the row the command
// prepares, what saving stores, the typed codes' checks and the pickers
// that only users with IZVE_EDIT open.
#include "classifiers/TfmDetInv.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/routines/PatientRoutines.h"
#include "references/api/ReferenceLinks.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using platform::db::testing::RowBuilder;
using platform::ui::testkit::whenModal;

namespace {

// Runs the dialog that ShowDisabledChild opens against a test database. The fixture stores one
// patient and two small code lists, then reopens cdsPatient so that it stands on him; run() opens
// the dialog and acts inside it while it is modal. The outcome is read back by SQL from
// PATIENT_CONST_PARAMS and from the recorded messages, so the checks see what reached the
// database. A stub takes the place of the list picker and logs its calls.
class DisabledChildTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        RowBuilder(main(), QStringLiteral("PATIENT")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("LAST_NAME"), QStringLiteral("Петров")).insert();
        // ID and KOD differ in both rows (1/5 and 2/6), so a name found for 5 or 6 can only have
        // been looked up by KOD.
        for (const auto &[id, kod, name] : {std::tuple{1, 5, "Слух"}, std::tuple{2, 6, "Зрение"}})
            RowBuilder(main(), QStringLiteral("SP_NARUSH"))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .insert();
        RowBuilder(main(), QStringLiteral("SP_OGRAN"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Передвижение"))
            .insert();
        start();
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        // The registry is emptied before the stub goes in; clearing it afterwards would drop the
        // stub too.
        registry().Clear();
        // Plays a user who picks code 6: the dialog's own dataset is moved to that row, and the
        // true from Locate reports a choice.
        registry().SetLink(links::ReferenceListPicker, [this](QWidget *, const ReferenceListCall &call) {
            calls << call.caption;
            call.dataSet->Open();
            return call.dataSet->Locate(QStringLiteral("F_KOD"), 6);
        });
    }
    void TearDown() override
    {
        // The stub captures this fixture, so its link must go before the fixture does.
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }
    // Runs the command with `work` inside the dialog.
    void run(const std::function<void(TfmDetInv *)> &work)
    {
        // The handler is set up first because ShowDisabledChild does not return until the dialog
        // closes. A dialog that work leaves open, as after a refused save, is rejected here, or
        // the test would hang.
        whenModal<TfmDetInv>([work](TfmDetInv *fm) {
            work(fm);
            if (fm->isVisible())
                fm->reject();
        });
        // True is expected for a cancelled dialog as well, so the result does not tell whether
        // anything was saved.
        ASSERT_TRUE(ShowDisabledChild(nullptr));
    }
    QStringList calls;
};

TEST_F(DisabledChildTest, SavingEmptyFieldsStoresTheRowWithItsKeyAndDateOnly)
{
    run([](TfmDetInv *fm) { fm->bSave->click(); });
    const auto rows = dm->SQLConnection1.query(
        QStringLiteral("SELECT IDP, DATE_INPUT, NARUSH, OGRAN FROM PATIENT_CONST_PARAMS"));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows[0][0].toInt(), 1);
    EXPECT_EQ(rows.rows[0][1].toDate(), QDate::currentDate());
    // Empty fields are stored as NULL, not as code 0.
    EXPECT_TRUE(rows.rows[0][2].isNull());
    EXPECT_TRUE(rows.rows[0][3].isNull());

    // The second time the row is edited: the typed codes are stored.
    run([](TfmDetInv *fm) {
        // The blanks around 5 must be dropped: the query below looks for the number 5.
        fm->edNarush->setText(QStringLiteral(" 5 "));
        fm->edOgran->setText(QStringLiteral("3"));
        fm->bSave->click();
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE NARUSH = 5 AND OGRAN = 3")), 1);
    // Shown again with the names.
    run([](TfmDetInv *fm) {
        EXPECT_EQ(fm->laNarush->text(), QStringLiteral("Слух"));
        EXPECT_EQ(fm->laOgran->text(), QStringLiteral("Передвижение"));
        fm->bCancel->click();
    });
    // Still one row: the second save changed the first one's row instead of adding another.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 1);
}

TEST_F(DisabledChildTest, PickersNeedTheNoticeRightWhileTypedCodesAreAlwaysChecked)
{
    CurrentUser.IZVE_EDIT = false;
    run([this](TfmDetInv *fm) {
        // F3 and the double click both open a picker; without the right neither reaches the stub.
        QTest::keyClick(fm->edNarush, Qt::Key_F3);
        QTest::mouseDClick(fm->edOgran, Qt::LeftButton);
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(fm->edNarush->text().isEmpty());

        fm->edNarush->setText(QStringLiteral(" 5 "));
        EXPECT_TRUE(fm->edNarushExit());
        EXPECT_EQ(fm->laNarush->text(), QStringLiteral("Слух"));
        // SP_OGRAN holds only code 3, so 9 is refused and no name is shown.
        fm->edOgran->setText(QStringLiteral("9"));
        EXPECT_FALSE(fm->edOgranExit());
        EXPECT_TRUE(fm->laOgran->text().isEmpty());
        // Nor does the save take the unknown code.
        fm->bSave->click();
        EXPECT_TRUE(fm->isVisible());
    });
    // One message comes from edOgranExit() and the other from the save click; the valid code 5
    // gives none.
    EXPECT_EQ(messages.texts(), (QStringList{"Такой код отсутствует в справочнике", "Такой код отсутствует в справочнике"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 0);

    CurrentUser.IZVE_EDIT = true;
    run([this](TfmDetInv *fm) {
        QTest::keyClick(fm->edNarush, Qt::Key_F3);
        EXPECT_EQ(calls, QStringList{QStringLiteral("Нарушения")});
        EXPECT_EQ(fm->edNarush->text(), QStringLiteral("6"));
        EXPECT_EQ(fm->laNarush->text(), QStringLiteral("Зрение"));
    });
}

} // namespace

namespace {

// A new card's patient (his key drawn, not stored yet): the row waits for
// the card, stored with its save and never by itself.
TEST_F(DisabledChildTest, ANewCardsRowIsStoredWithTheCardOrNotAtAll)
{
    // The cancelled card goes first, so a row it left pending could still be stored by the second
    // pass and raise the final count above 1.
    for (const bool saveCard : {false, true}) {
        SCOPED_TRACE(saveCard ? "card saved" : "card cancelled");
        dm->cdsPatient->Append();
        dm->cdsPatient->FieldByName(QStringLiteral("IDP")).SetAsInteger(50);
        dm->cdsPatient->FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Новиков"));
        // The card shows him with his drawn key, and so does the context.
        currentPatient().Follow(dm->cdsPatient, QString());
        run([](TfmDetInv *fm) {
            fm->edNarush->setText(QStringLiteral("5"));
            fm->bSave->click();
        });
        // Patient 50 is not in PATIENT yet, so the dialog's save must leave the database
        // untouched.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 0);
        if (saveCard) {
            ASSERT_TRUE(PatientRoutines(*dm).PostPatient());
        } else {
            // Cancel ends the append, and CancelUpdates drops changes the dataset still holds
            // unsent.
            dm->cdsPatient->Cancel();
            dm->cdsPatient->CancelUpdates();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 50")), saveCard ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE IDP = 50 AND NARUSH = 5")),
                  saveCard ? 1 : 0);
    }
    // A stored patient's other save leaves no row of the cancelled card behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS")), 1);
}

} // namespace
