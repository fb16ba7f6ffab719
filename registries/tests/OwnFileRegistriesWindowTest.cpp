// The registry window headless in modes 4, 6 and 8: "Выполнить" runs the
// prescriptions, newly-attached and health-centre registries with the
// window's boxes, and the health centre asks for an insurer first.
#include "RegistryRunTest.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "core/testing/DomainRows.h"
#include "patients/api/MainWindowLinks.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "registries/RegisterRegistries.h"
#include "registries/TfmReestr.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the registry window through its own controls: each test seeds rows, calls open() for a
// mode, sets boxes or fields, clicks the execute button, and then compares the scripted messages,
// the files in the output folder and the database columns. The fixture fixes the window's day at
// 03.04.2024 and the period at March 2024, so a file name shows which of the two dates it was
// built from. Patient 1 is the one patient they share.
class OwnFileRegistriesWindowTest : public RegistryDbTest
{
protected:
    OwnFileRegistriesWindowTest() : RegistryDbTest(0, 173) {}
    void SetUp() override
    {
        RegistryDbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the window and rows are used.
        if (HasFatalFailure())
            return;
        w = registry_testing::MakeRegistryWindow(table, creator, QDate(2024, 4, 3));
        core::testing::PatientRow(rows(), 1)
            .name(QStringLiteral("Петров"), QStringLiteral("Иван"))
            .set(QStringLiteral("DATE_PRIK"), QDate(2024, 3, 5))
            .set(QStringLiteral("COMPANY_KOD"), 5)
            .insert();
        messages.clear();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down and before table and creator, which
        // it was built over, are destroyed.
        registry_testing::DropRegistryWindow(w);
        RegistryDbTest::TearDown();
    }
    void open(int mode)
    {
        registry_testing::ShowRegistryMode(*w, mode);
        // Whole of March, which takes in both the patient's DATE_PRIK of 05.03 and the
        // prescriptions' INPUTDATE of 10.03.
        w->DateEhStart->setDate(QDate(2024, 3, 1));
        w->DateEhFinish->setDate(QDate(2024, 3, 31));
    }
    void prescription(int id, int kodlg)
    {
        row(QStringLiteral("RECEPTS"))
            .set(QStringLiteral("ID_RECEPTS"), id)
            .set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("KODLG"), kodlg)
            .set(QStringLiteral("INPUTDATE"), QDate(2024, 3, 10))
            .insert();
    }
    QStringList files() const { return QDir(out.path()).entryList(QDir::Files); }

    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    std::unique_ptr<TfmReestr> w;
};

TEST_F(OwnFileRegistriesWindowTest, PrescriptionsFollowTheBoxes)
{
    prescription(1, 50);
    prescription(2, 900);
    open(4);
    ASSERT_TRUE(w->bnExecute->isEnabled());
    w->cbFed->setChecked(false);
    w->cbReg->setChecked(true);
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    // The name carries the window's day, 03.04.2024, not the period.
    EXPECT_EQ(files(), QStringList{QStringLiteral("RVR0173_20240403.DBF")});
    // One row is marked and the next check shows it is not prescription 1, so it is prescription 2
    // with KODLG 900.
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where ID_GUID is not null")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select ID_GUID from RECEPTS where ID_RECEPTS = 1")), QVariant());
    EXPECT_EQ(RegistryKindText, QString());
}

TEST_F(OwnFileRegistriesWindowTest, NewlyAttachedForTheTypedInsurer)
{
    open(6);
    ASSERT_TRUE(w->bnExecute->isEnabled());
    w->EditSMO->setText(QStringLiteral("5"));
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    // The typed 5 is padded to 0005; 202403 is the month of the period, since the window's day
    // lies in April.
    EXPECT_EQ(files(), QStringList{QStringLiteral("prik0173_0005_202403.DBF")});
}

TEST_F(OwnFileRegistriesWindowTest, HealthCentreAsksForAnInsurerFirst)
{
    platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = null"));
    // Closing the data set keeps rows read before the update from being used again.
    dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    open(8);
    ASSERT_TRUE(w->bnExecute->isEnabled());
    w->EditSMO->clear();
    w->cbInog->setChecked(false);
    // Focus is put elsewhere first, so that finding it in EditSMO afterwards proves the refused
    // run moved it there.
    w->DateEhStart->setFocus();
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код СМО")});
    EXPECT_TRUE(w->EditSMO->hasFocus());
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")), QVariant());
    EXPECT_TRUE(files().isEmpty());

    // With the insurer: no visit, and no empty file is left.
    messages.clear();
    w->EditSMO->setText(QStringLiteral("5"));
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Посещений с заданными условиями отбора нет!\r      Реестр не сформирован!")});
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
