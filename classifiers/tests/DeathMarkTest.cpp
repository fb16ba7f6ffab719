// The death mark is the attachment dialog relabelled: its date is the
// death's, so an attached patient's attachment date is not offered.
#include "classifiers/RegisterClassifiers.h"
#include "classifiers/TfmPrik.h"
#include "classifiers/api/ClassifierLinks.h"

#include "core/Registry.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QDate>

using platform::db::testing::RowBuilder;
using platform::ui::testkit::whenModal;

namespace {

class DeathMarkTest : public ConnectedDatamodTest
{
protected:
    void TearDown() override
    {
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }
};

TEST_F(DeathMarkTest, TheDateStartsEmptyForAnAttachedPatient)
{
    RowBuilder(main(), QStringLiteral("PATIENT"))
        .set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("LAST_NAME"), QStringLiteral("Петров"))
        .set(QStringLiteral("UPDATE_DATE"), QDate(2026, 1, 10))
        .set(QStringLiteral("DATEPRIK"), QDate(2020, 3, 1))
        .insert();
    start();
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    registry().Clear();
    RegisterClassifiers(registry());

    bool empty = false;
    whenModal<TfmPrik>([&](TfmPrik *fm) {
        empty = fm->dtePrik->isNull();
        fm->reject();
    });
    EXPECT_FALSE(registry().Link(links::DeathMarkDialog)(nullptr).has_value());
    EXPECT_TRUE(empty);

    // The attachment dialog itself still shows the attachment date.
    TfmPrik attach(nullptr);
    attach.show();
    EXPECT_EQ(attach.dtePrik->date(), QDate(2020, 3, 1));
}

} // namespace
