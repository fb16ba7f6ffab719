// The KLADR code ranges the card's pickers offer and the address texts the
// address search's choice composes, without a window.
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "patients/PatientCardRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

using platform::db::ClientDataSet;
using platform::db::FieldType;

// Checks how PatientCardRoutines turns territory and locality codes into search ranges, and a
// choice from the address search into a text, codes and a locality kind. The composition test
// draws on a fixture whose small in-memory table of localities is built anew for each test and
// handed over by pointer inside the choice. The remaining tests call the routines with plain
// values and need no table.
TEST(AddressCompositionTest, CodeRangesOfTerritoryAndLocality)
{
    EXPECT_EQ(PatientCardRoutines::RegionPrefix(122), QStringLiteral("22"));
    EXPECT_EQ(PatientCardRoutines::RegionPrefix(QVariant()), QStringLiteral("00")) << "a territory not in the book";
    const auto region = PatientCardRoutines::LocalityRange(QStringLiteral("22"));
    EXPECT_EQ(region.first, QStringLiteral("2200000000000"));
    EXPECT_EQ(region.last, QStringLiteral("2299999999999"));
    const auto streets = PatientCardRoutines::StreetRange(QStringLiteral("2200400000100"));
    EXPECT_EQ(streets.first, QStringLiteral("22004000001000000"));
    EXPECT_EQ(streets.last, QStringLiteral("22004000001999999"));
}

// The address search's localities: a city of the region and one settlement
// under it.
class FoundAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two codes differ in digits 9 to 11 alone: 000 for the city, 003 for the settlement.
        // Zeroing those digits of 2200000100300 gives 2200000100000, the city above it.
        localities.AddFieldDef(QStringLiteral("F_CODE"), FieldType::String, 13);
        localities.AddFieldDef(QStringLiteral("F_SOCR"), FieldType::String, 10);
        localities.AddFieldDef(QStringLiteral("F_DISPLAY_NAME"), FieldType::String, 40);
        localities.CreateDataSet();
        for (const auto &[code, socr, name] : {std::tuple{"2200000100000", "г", "Бийск"},
                                               std::tuple{"2200000100300", "с", "Лесное"}}) {
            localities.Append();
            localities.FieldByName(QStringLiteral("F_CODE")).SetAsString(QString::fromLatin1(code));
            localities.FieldByName(QStringLiteral("F_SOCR")).SetAsString(QString::fromUtf8(socr));
            localities.FieldByName(QStringLiteral("F_DISPLAY_NAME")).SetAsString(QString::fromUtf8(name));
            localities.Post();
        }
    }
    AddressChoice choice(const QString &region, const QString &locality, const QString &code,
                         const QString &street = {}, const QString &house = {})
    {
        AddressChoice c;
        c.region = region;
        c.regionNumber = region.contains(QStringLiteral("Москва")) ? 77 : 22;
        c.locality = locality;
        c.localityCode = code;
        c.street = street;
        // A street code is the locality's first 11 digits and six more: 2200000100300 gives
        // 22000001003 and then 001200. Without a street the code stays empty.
        c.streetCode = street.isEmpty() ? QString() : code.left(11) + QStringLiteral("001200");
        c.house = house;
        // Points at the fixture's own table, so a choice must not outlive the test that made it.
        c.localities = &localities;
        return c;
    }
    ClientDataSet localities;
};

TEST_F(FoundAddressTest, PlaceHouseCodesAndLocalityKind)
{
    AddressChoice settlement = choice(QStringLiteral("Алтайский край"), QStringLiteral("с. Лесное"),
                                      QStringLiteral("2200000100300"), QStringLiteral("ул. Мира"), QStringLiteral("5"));
    settlement.building = QStringLiteral("А");
    settlement.flat = QStringLiteral("12");
    // The choice never names Бийск: that part of the expected text can come only from the
    // localities table.
    auto found = PatientCardRoutines::ComposeFoundAddress(settlement);
    EXPECT_EQ(found.text, QStringLiteral("Алтайский край, г. Бийск, с. Лесное, ул. Мира, 5, кор. \"А\", кв.12"))
        << "the city of a settlement of a city stands before it";
    EXPECT_EQ(found.kladr, QStringLiteral("2200000100300"));
    EXPECT_EQ(found.kladrs, QStringLiteral("22000001003001200"));
    EXPECT_EQ(found.localityName, QStringLiteral("Сельская"));

    // A city itself has no city above it; "0" is no house at all.
    AddressChoice city = choice(QStringLiteral("Алтайский край"), QStringLiteral("г. Бийск"),
                                QStringLiteral("2200000100000"), {}, QStringLiteral("0"));
    // Building and flat are filled on purpose: with house "0" they must vanish from the text too,
    // while the district stays.
    city.district = QStringLiteral("Бийский р-н");
    city.building = QStringLiteral("Б");
    city.flat = QStringLiteral("3");
    found = PatientCardRoutines::ComposeFoundAddress(city);
    EXPECT_EQ(found.text, QStringLiteral("Алтайский край, Бийский р-н, г. Бийск"));
    EXPECT_EQ(found.localityName, QStringLiteral("Городская"));

    // A region without a locality stops there; a federal city goes on to the
    // street and stands for its own locality.
    found = PatientCardRoutines::ComposeFoundAddress(
        choice(QStringLiteral("Алтайский край"), {}, {}, QStringLiteral("ул. Мира"), QStringLiteral("5")));
    // The street is dropped for want of a locality, yet the house number still follows the region.
    EXPECT_EQ(found.text, QStringLiteral("Алтайский край, 5"));
    found = PatientCardRoutines::ComposeFoundAddress(
        choice(QStringLiteral("г. Москва"), {}, {}, QStringLiteral("ул. Арбат"), QStringLiteral("1")));
    EXPECT_EQ(found.text, QStringLiteral("г. Москва, ул. Арбат, 1"));
    // No locality code was given, so the code is built from the region number: 77 and eleven
    // zeros.
    EXPECT_EQ(found.kladr, QStringLiteral("7700000000000"));
    EXPECT_EQ(found.localityName, QStringLiteral("Городская"));
}

TEST(AddressCompositionTest, LocalityKindByTheLocalitysBeginning)
{
    // The kind is read from the abbreviation at the start of the text; an empty locality counts as
    // rural.
    const std::pair<const char *, const char *> cases[] = {
        {"г. Бийск", "Городская"}, {"пгт. Южный", "Городская"}, {"с. Лесное", "Сельская"},
        {"д. Ключи", "Сельская"},  {"", "Сельская"},
    };
    for (const auto &[locality, kind] : cases)
        EXPECT_EQ(PatientCardRoutines::LocalityKind(QString::fromUtf8(locality)), QString::fromUtf8(kind)) << locality;
    // The part brings its own leading comma, so it can be appended directly to an address. The
    // house is trimmed and an absent building leaves no gap.
    EXPECT_EQ(PatientCardRoutines::HousePart(QStringLiteral(" 5 "), {}, QStringLiteral("7")), QStringLiteral(", 5, кв.7"));
    // Building and flat mean nothing without a house, so the whole part is empty.
    EXPECT_EQ(PatientCardRoutines::HousePart({}, QStringLiteral("А"), QStringLiteral("7")), QString());
}

} // namespace
