// "Выполнить" of the registry window in mode 7: the window's options reach
// the hospital registry, a missing kind sends the focus to the kind.
#include "HospitalFixture.h"

#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "registries/RegisterRegistries.h"
#include "registries/TfmReestr.h"
#include "RegistryRunTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace hospital_testing;

namespace {

// Clicks the Execute button of the registry window and checks that its choices reach the hospital
// registry. SetUp builds the window on the fixture's table and creator and puts it in mode 7; the
// test first runs without a kind, then picks the day hospital. Results are read from the messages
// and the shared variables.
class HospitalWindowTest : public HospitalFixture
{
protected:
    void SetUp() override
    {
        HospitalFixture::SetUp();
        if (HasFatalFailure())
            return;
        w = registry_testing::MakeRegistryWindow(table, creator, QDate(2024, 4, 14));
        registry_testing::ShowRegistryMode(*w, 7);
    }
    void TearDown() override
    {
        // The window goes first, since it was built on the fixture's table and creator. If SetUp
        // returned early, w is still null here.
        registry_testing::DropRegistryWindow(w);
        HospitalFixture::TearDown();
    }
    std::unique_ptr<TfmReestr> w;
};

TEST_F(HospitalWindowTest, ExecuteRunsTheHospitalRegistry)
{
    department(10, QStringLiteral("Терапия"));
    pricingBooks();
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1, {{"HELPKIND", 2}});
    stay(2, 1);

    ASSERT_TRUE(w->bnExecute->isEnabled());
    QTest::mouseClick(w->bnExecute, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан вид помощи")});
    EXPECT_TRUE(w->cbHelpKind->hasFocus());

    messages.clear();
    // The list index is the kind's own value. The two stays differ in HELPKIND, so one of them is
    // counted.
    w->cbHelpKind->setCurrentIndex(registries::DayHospital);
    QTest::mouseClick(w->bnExecute, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр по стационару сформирован!")});
    EXPECT_EQ(RegistryFileName, QStringLiteral("c031_017200_240301.DBF"));
    EXPECT_EQ(w->RegistryNumber, 1);
    EXPECT_EQ(RecordCounter, 1);
}

} // namespace
