// The patient card's database routines without the window: the composed
// address, the uniqueness look-ups and the new house, over fresh databases.
#include "patients/tests/AddressCases.h"
#include "core/testing/DatamodTest.h"
#include "patients/PatientCardChecks.h"
#include "patients/PatientCardRoutines.h"
#include "platform/db/Errors.h"

namespace {

using platform::db::ClientDataSet;

// Runs the patient card's database routines against real tables. A test first inserts its rows
// through main(), then calls start(), which makes dm available, and only then builds
// PatientCardRoutines on it. Results are checked both through the client data sets and by SQL on
// the tables, so a row that reached only one of the two is noticed.
class PatientCardRoutinesTest : public ConnectedDatamodTest
{
protected:
    // The callback runs on the half-built row just before the insert, so a test names just the
    // columns it is about.
    void addPatient(int idp, const std::function<void(platform::db::testing::RowBuilder &)> &more)
    {
        platform::db::testing::RowBuilder row(main(), QStringLiteral("PATIENT"));
        row.set(QStringLiteral("IDP"), idp).set(QStringLiteral("LAST_NAME"), QStringLiteral("Адресов"));
        more(row);
        row.insert();
    }
    // Usable after start() only, since it goes through dm.
    ClientDataSet &patients() { return *dm->cdsPatient; }
};

TEST_F(PatientCardRoutinesTest, FullAddressComesFromTheStoredCodesOrNotAtAll)
{
    insertAddressBooks(main());
    int idp = 0;
    // Patients get the keys 1, 2, 3 and so on in the order of addressCases(). The second loop
    // counts the same way, so the key alone ties a stored row to its expected address.
    for (const AddressCase &c : addressCases())
        addPatient(++idp, [&c](auto &row) { c.setOn(row); });
    start();
    ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
    if (!patients().Active())
        patients().Open();
    idp = 0;
    for (const AddressCase &c : addressCases()) {
        // The routine composes from the data set's current row. Without a successful Locate the
        // comparison would be made on another patient, hence ASSERT.
        ASSERT_TRUE(patients().Locate(QStringLiteral("IDP"), ++idp));
        EXPECT_EQ(PatientCardRoutines(*dm).ComposeFullAddress(patients()).toStdString(), c.expected.toStdString())
            << "patient " << idp;
    }
}

// Every value is put to both look-ups, so "22" also shows that a patient code is not mistaken for
// a card number. Patient 0 stands for one not stored yet: no row is its own, so any match counts
// as taken.
TEST_F(PatientCardRoutinesTest, MedicalCardAndPatientCodeAreTakenOnlyByAnotherPatient)
{
    const auto add = [this](int idp, const char *card, const char *code) {
        addPatient(idp, [&](auto &row) {
            row.set(QStringLiteral("MEDCARD_KOD"), QString::fromUtf8(card))
                .set(QStringLiteral("KOD_PATIENT"), QString::fromUtf8(code));
        });
    };
    add(1, "М-1", "11");
    add(2, "М-2", "22");
    // This row makes "М-1" taken for patient 1 as well, although it is that patient's own number.
    add(3, "М-1", "33"); // two patients share a card number already
    start();
    struct Case
    {
        const char *value;
        int patientId;
        bool cardTaken, codeTaken;
    };
    const Case cases[] = {
        {"М-2", 1, true, false}, {"22", 1, false, true},  // another patient's
        {"М-2", 2, false, false}, {"22", 2, false, false}, // the patient's own
        {"М-1", 1, true, false},                           // own, but shared
        {"М-2", 0, true, false}, {"11", 0, false, true},   // a new patient
        {"М-9", 0, false, false}, {"99", 1, false, false}, // nobody's
    };
    PatientCardRoutines routines(*dm);
    for (const Case &c : cases) {
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(routines.IsMedCardTaken(value, c.patientId), c.cardTaken) << c.value << " / " << c.patientId;
        EXPECT_EQ(routines.IsPatientCodeTaken(value, c.patientId), c.codeTaken) << c.value << " / " << c.patientId;
    }
}

TEST_F(PatientCardRoutinesTest, AddHouseWritesTheRowAndTheListTakesItUnlogged)
{
    start();
    ClientDataSet &houses = *dm->dataSet(QStringLiteral("cdsHouses"));
    if (!houses.Active())
        houses.Open();
    PatientCardRoutines routines(*dm);

    // Street 10, house 7, building, district. The building is trimmed and upper-cased before it is
    // stored, which the "Б" below confirms.
    ASSERT_TRUE(routines.AddHouse(houses, 10, 7, QStringLiteral(" б "), 0));
    ASSERT_TRUE(routines.AddHouse(houses, 10, 8, QString(), 4));
    // Read by SQL, past the data set, to prove that the rows are in the table. The order puts
    // house 7 in row 0 and house 8 in row 1.
    const auto rows = main().query(QStringLiteral(
        "SELECT ID_HOUSES, HOUSE_NUMBER, KORPUS_NAME, DISTRICT_KOD FROM HOUSES WHERE STREET_KOD = 10 "
        "ORDER BY HOUSE_NUMBER"));
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_GT(rows.value(0, QStringLiteral("ID_HOUSES")).toInt(), 0);
    // Each new house needs a key of its own.
    EXPECT_NE(rows.value(0, QStringLiteral("ID_HOUSES")).toInt(), rows.value(1, QStringLiteral("ID_HOUSES")).toInt());
    EXPECT_EQ(rows.value(0, QStringLiteral("KORPUS_NAME")).toString(), QStringLiteral("Б"));
    EXPECT_FALSE(rows.value(0, QStringLiteral("DISTRICT_KOD")).isValid()) << "district 0 is stored as NULL";
    // A logged insert would be sent again with the next apply, although the row is already in the
    // table.
    EXPECT_EQ(rows.value(1, QStringLiteral("DISTRICT_KOD")).toInt(), 4);
    // The list has both without a change to apply, and the houses check finds them.
    EXPECT_EQ(houses.ChangeCount(), 0);
    // The look-up must find the stored "Б" from a lower-case "б", as a user may type it.
    EXPECT_TRUE(PatientCardChecks::FindHouse(houses, 10, 7, QStringLiteral("б")).found);
    // An empty building matches the house stored without one, and the look-up hands back its
    // district.
    EXPECT_EQ(PatientCardChecks::FindHouse(houses, 10, 8, QString()).district, 4);

    // A building the table cannot hold: the error's text for the window's
    // box, none shown here, and the list stays as it was.
    const int before = houses.RecordCount();
    // The result tests as false on failure and carries the text, so the caller decides how to show
    // it.
    const auto refused = routines.AddHouse(houses, 10, 9, QStringLiteral("корпус-длинный"), 0);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Ошибка при добавлении дома в таблицу домов")))
        << refused.error.toStdString();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(houses.RecordCount(), before);
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM HOUSES WHERE STREET_KOD = 10")).toInt(), 2);
}

} // namespace
