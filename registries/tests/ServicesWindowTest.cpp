// The registry window in modes 5 and 10 headless: "Выполнить" asks for an
// insurer or a PCR file before anything is numbered, then runs the services
// registry with the window's boxes.
#include "registries/tests/ServicesFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/dbf/DbfCreator.h"
#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "registries/RegisterRegistries.h"
#include "registries/TfmReestr.h"
#include "RegistryRunTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Each test gets one patient with two services, the second booked with SMO 150, and a registry
// window built for 3 April 2024. A test picks a mode, presses the button, then compares the
// collected messages, the run globals, ACC4 and the output folder.
class ServicesWindowTest : public registries::testing::ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // A fatal assertion in the base only leaves the base's own function, so without this check
        // the set-up would go on over a half-made fixture.
        if (HasFatalFailure())
            return;
        // ACC4 starts as null, so a refused run that had taken a number would show up in the later
        // select.
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = null"));
        // Closed after the update, so that rows read before it are not kept in the data set.
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
        w = registry_testing::MakeRegistryWindow(table, creator, QDate(2024, 4, 3));
        patient(1).insert();
        service(1, 1).insert();
        service(2, 1, QStringLiteral("A26.08.008.003")).set("SMO", 150).insert();
    }
    void TearDown() override
    {
        // The window goes first, while the table, the creator and the base's database it was built
        // on still exist.
        registry_testing::DropRegistryWindow(w);
        ServicesFixture::TearDown();
    }
    void open(int mode)
    {
        registry_testing::ShowRegistryMode(*w, mode);
    }
    // Only plain files count; a subfolder in the output would not make this false.
    bool outputEmpty() const { return QDir(out.path()).entryList(QDir::Files).isEmpty(); }

    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    // Declared after the table and the creator, so it is also destroyed before them.
    std::unique_ptr<TfmReestr> w;
};

TEST_F(ServicesWindowTest, MutualSettlements)
{
    open(5);
    ASSERT_TRUE(w->bnExecute->isEnabled());
    // No insurer: asked for, nothing numbered or written.
    w->DateEhStart->setFocus();
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код СМО")});
    // The focus was put on the start date just before the click, so finding it here proves that
    // the refusal moved it.
    EXPECT_TRUE(w->EditSMO->hasFocus());
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")), QVariant());
    EXPECT_TRUE(outputEmpty());
    EXPECT_EQ(RegistryKindText, QStringLiteral("взр"));

    messages.clear();
    w->EditSMO->setText(QStringLiteral("12"));
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр услуг сформирован!")});
    // The insurer 12 typed above ends the middle part of the name; the PCR run below, without an
    // insurer, has 00 there.
    EXPECT_EQ(RegistryFileName, QStringLiteral("a021_023412_240301.DBF"));
    EXPECT_EQ(w->RegistryNumber, 1);
    // Two services are in the database, but one record reaches this registry.
    EXPECT_EQ(RecordCounter, 1);
}

TEST_F(ServicesWindowTest, PcrMonitoring)
{
    open(10);
    ASSERT_TRUE(w->bnExecute->isEnabled());
    w->bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код СМО")});
    // The file of other territories ticks the hidden "по иногородним".
    w->ch212->setChecked(true);
    EXPECT_TRUE(w->cbInog->isChecked());
    w->ch212->setChecked(false);
    messages.clear();
    w->bnExecute->click();
    // Fatal on purpose: the next line indexes the list, which must not be empty.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_NE(messages.texts()[0], QStringLiteral("Реестр пустой!"));
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")), QVariant());
    EXPECT_TRUE(outputEmpty());

    messages.clear();
    w->ch212->setChecked(true);
    w->bnExecute->click();
    // The weekly file is sent by hand: the message says where it is.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр услуг сформирован!\rФайл: ")
                                            + QDir(out.path()).filePath(QStringLiteral("a212_023400_240301.DBF"))});
    EXPECT_EQ(RegistryFileName, QStringLiteral("a212_023400_240301.DBF"));
    EXPECT_EQ(RecordCounter, 1);
}

} // namespace
