// The current-patient context: what it takes from the patient's row, the
// caption name, and making a handed-back patient current in both list modes.
#include "RoutinesFixture.h"

#include "core/CurrentPatient.h"
#include "core/testing/DomainRows.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QScopeGuard>

namespace {

class CurrentPatientTest : public RoutinesFixture
{
protected:
    void SetUp() override
    {
        RoutinesFixture::SetUp();
        // The test feeds the context itself, as the main window does.
        if (dm)
            dm->cdsPatient->AfterScroll = nullptr;
    }
    void TearDown() override
    {
        currentPatient().Reset();
        RoutinesFixture::TearDown();
    }
    int currentIdp() const { return dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(); }
};

TEST_F(CurrentPatientTest, FollowsTheRowAndNamesThePatientByInitials)
{
    const struct {
        const char *first, *middle, *caption;
    } cases[] = {
        {"Иван", "Петрович", "Абрамов И.П."},
        {"Иван", "", "Абрамов И."},
        // No first name: no patronymic's initial either.
        {"", "Петрович", "Абрамов"},
    };
    int idp = 0;
    for (const auto &c : cases) {
        core::testing::PatientRow(db(), ++idp)
            .name(QStringLiteral("Абрамов"), QString::fromUtf8(c.first), QString::fromUtf8(c.middle))
            .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 2))
            .insert();
    }
    CurrentPatient &context = currentPatient();
    int changes = 0;
    const auto counting = QObject::connect(&context, &CurrentPatient::Changed, [&changes] { ++changes; });
    auto disconnect = qScopeGuard([counting] { QObject::disconnect(counting); });
    idp = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        selectPatient(++idp);
        context.Follow(dm->cdsPatient, QStringLiteral("СК Мед"));
        EXPECT_EQ(context.Key(), idp);
        EXPECT_EQ(context.CaptionName(), QString::fromUtf8(c.caption));
        EXPECT_EQ(context.InsurerName(), QStringLiteral("СК Мед"));
        EXPECT_EQ(context.PolicyEnd().toDate(), QDate(2030, 1, 2));
        EXPECT_TRUE(context.PolicyBegin().isNull());
    }
    EXPECT_EQ(changes, 3);
    // An empty list is no patient, whatever the card showed.
    dm->cdsPatient->Close();
    context.Follow(dm->cdsPatient, QStringLiteral("СК Мед"));
    EXPECT_EQ(context.Key(), 0);
    EXPECT_TRUE(context.InsurerName().isEmpty());
    EXPECT_TRUE(context.CaptionName().isEmpty());
}

TEST_F(CurrentPatientTest, AHandedBackPatientIsLocatedOrTheOnePatientListReopenedOnHim)
{
    addPatient(1, QStringLiteral("Абрамов"));
    addPatient(2, QStringLiteral("Борисова"));
    selectPatient(1);

    currentPatient().WholePatientList = true;
    EXPECT_TRUE(MakePatientCurrent(*dm, 2));
    EXPECT_EQ(currentIdp(), 2);
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 2);
    // Nobody chosen, or nobody of that key: the list stays as it was.
    EXPECT_FALSE(MakePatientCurrent(*dm, 0));
    EXPECT_FALSE(MakePatientCurrent(*dm, 99));
    EXPECT_EQ(currentIdp(), 2);

    currentPatient().WholePatientList = false;
    EXPECT_TRUE(MakePatientCurrent(*dm, 1));
    EXPECT_EQ(currentIdp(), 1);
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 1);
}

} // namespace
