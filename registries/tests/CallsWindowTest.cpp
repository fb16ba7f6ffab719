// The registry window in mode 9 headless: "Выполнить" runs the call
// registry once the library registered it, asks for an insurer first, and
// takes "по иногородним" from its box.
#include "CallsFixture.h"

#include "registries/RegisterRegistries.h"
#include "registries/TfmReestr.h"
#include "RegistryRunTest.h"
#include "patients/api/MainWindowLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace calls_testing;

namespace {

class CallsWindowTest : public CallsFixture
{
protected:
    void SetUp() override
    {
        CallsFixture::SetUp();
        if (HasFatalFailure())
            return;
        w = registry_testing::MakeRegistryWindow(table, creator, QDate(2024, 4, 3));
        registry_testing::ShowRegistryMode(*w, 9);
    }
    void TearDown() override
    {
        registry_testing::DropRegistryWindow(w);
        TfmReestr::SetModeRun(9, nullptr);
        CallsFixture::TearDown();
    }
    std::unique_ptr<TfmReestr> w;
};

TEST_F(CallsWindowTest, ExecuteRunsTheCallRegistry)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Реестр по СМП"));
    EXPECT_TRUE(w->sbClearRee->isHidden());
    ASSERT_TRUE(w->bnExecute->isEnabled());

    // No insurer: asked for, nothing numbered.
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код СМО")});
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")), QVariant());

    // Outside the region: the previous month's calls above insurer 99.
    patient(1, QStringLiteral("Петров")).insert();
    call(1, 1, {{"SMO", 150}});
    departmentTariff();
    messages.clear();
    w->cbInog->setChecked(true);
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    EXPECT_EQ(RegistryFileName, QStringLiteral("s012_029800_240301.DBF"));
    EXPECT_EQ(w->RegistryNumber, 1);
    EXPECT_EQ(RegistryKindText, QStringLiteral("смп"));
    EXPECT_EQ(RecordCounter, 1);
    EXPECT_TRUE(w->bnExecute->isEnabled());
}

} // namespace
