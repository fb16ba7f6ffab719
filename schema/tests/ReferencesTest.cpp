// Tariffs and federal lists, reference lists and the address classifier.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <gtest/gtest.h>

namespace {

using schema::testing::MainSchemaTest;
using References = MainSchemaTest;

// Checks lookups over reference data: the tariff in force on a day, the doctors list with its
// departments and specialities, the address classifier, and the list of houses by district. The
// fixture is the plain schema fixture under another name, so each test first writes the rows it
// needs and then queries a table or a selectable procedure. Many expected counts depend on one
// seeded row that must drop out or merge with another, so changing the seed data means recounting
// them.
TEST_F(References, TariffValidAtADateIsTheNewestStartingOnOrBeforeIt)
{
    row("TARIFUSL").set("ID", 1).set("COD_USL", "B01.001.001").set("DAT", QDate(2024, 1, 1)).set("PRICE", 100).insert();
    row("TARIFUSL").set("ID", 2).set("COD_USL", "B01.001.001").set("DAT", QDate(2024, 7, 1)).set("PRICE", 120).insert();
    // Another service, dated 1 February: on 15 March it would be the newest row of all, so a query
    // that lost its COD_USL filter would return 999 instead of 100.
    row("TARIFUSL").set("ID", 3).set("COD_USL", "B01.002.001").set("DAT", QDate(2024, 2, 1)).set("PRICE", 999).insert();
    // The date filter keeps tariffs already started, and the descending order with FIRST 1 picks
    // the latest of them. On 1 August both January and July qualify and July's 120 wins; on 1 July
    // the tariff starting that day already applies; on 31 December 2023 nothing has started and
    // the result is null.
    const char *sql = "SELECT FIRST 1 PRICE FROM TARIFUSL WHERE COD_USL = :P_USL AND DAT <= :PDAT ORDER BY DAT DESC";
    const struct {
        QDate day;
        QVariant price;
    } cases[] = {{QDate(2024, 3, 15), 100}, {QDate(2024, 8, 1), 120}, {QDate(2024, 7, 1), 120}, {QDate(2023, 12, 31), {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const QVariant price = db.scalar(sql, {{"P_USL", "B01.001.001"}, {"PDAT", c.day}});
        EXPECT_EQ(price.isNull(), c.price.isNull());
        if (!c.price.isNull()) {
            // The price is compared as exact decimal text with two places, so 100 is expected as
            // "100.00".
            EXPECT_EQ(price.value<platform::db::Numeric>().toString(), c.price.toString() + ".00");
        }
    }

    row("MOFED").set("KOD", "123456").set("NAMEK", "ГБУЗ").insert();
    // KOD must be unique: a second row with the same code is refused even under a different name.
    EXPECT_THROW(row("MOFED").set("KOD", "123456").set("NAMEK", "другая").insert(), platform::db::Error);
}

TEST_F(References, DoctorsNeedTheirDepartmentAndSpeciality)
{
    // ID and KOD differ on purpose in both lists: doctors refer to KOD, so a join on ID would find
    // nothing.
    row("DEPARTMENT").set("ID", 1).set("KOD", 5).set("NAME", "Терапия").insert();
    row("PROFESSION").set("ID", 1).set("KOD", 11).set("NAME", "Терапевт").set("IS_PAYED_BY_OMS", 1).insert();
    row("DOCTORS").set("ID", 1).set("KOD", 1).set("LAST_NAME", "Петров").set("FIRST_NAME", "Пётр")
        .set("MIDDLE_NAME", "Ильич").set("KOD_DEPARTMENT", 5).set("KOD_PROFESSION", 11).insert();
    row("DOCTORS").set("ID", 2).set("KOD", 2).set("LAST_NAME", "Антонов").set("FIRST_NAME", "Иван")
        .set("KOD_DEPARTMENT", 5).set("KOD_PROFESSION", 11).insert();
    // No department has code 6, so DOCTORS_GET leaves this doctor out and returns two rows.
    row("DOCTORS").set("ID", 3).set("KOD", 3).set("LAST_NAME", "Без отделения")
        .set("KOD_DEPARTMENT", 6).set("KOD_PROFESSION", 11).insert();
    const auto r = db.query("SELECT F_ID, F_NAME_DEPARTMENT, F_NAME_PROFESSION, F_DOCTOR_FIO FROM DOCTORS_GET");
    ASSERT_EQ(r.rows.size(), 2);
    // The query has no ORDER BY, so the order comes from the procedure: Антонов was inserted
    // second but is listed first. With no middle name, the full name ends without a trailing
    // space.
    EXPECT_EQ(r.rows[0][3].toString(), QString("Антонов Иван"));
    EXPECT_EQ(r.rows[1][3].toString(), QString("Петров Пётр Ильич"));
    EXPECT_EQ(r.rows[1][1].toString(), QString("Терапия"));

    // A changed speciality marks its doctors for the web export.
    platform::db::testing::byHand(db, "UPDATE DOCTORS SET IS_UPDATE = 0");
    platform::db::testing::byHand(db, "UPDATE DOCTORS SET IS_UPDATE = 2 WHERE ID = 3"); // 2 is stored as is for doctors
    platform::db::testing::byHand(db, "UPDATE PROFESSION SET NAME = 'Терапевт участковый'");
    // All three doctors share the speciality, so the renaming marks all of them: the two at 0, and
    // also doctor 3, who stood at 2 and is missing from DOCTORS_GET.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOCTORS WHERE IS_UPDATE = 1"), 3);
}

TEST_F(References, KladrListsRegionsDistrictsTownsAndStreets)
{
    // A place code reads as region (2 digits), district (3), town (3), settlement (3) and
    // actuality (2). So 6800100000151 is region 68, district 001, no town, settlement 001,
    // actuality 51. Street codes share the first eleven digits, then have four for the street and
    // two for actuality.
    const struct {
        const char *code;
        const char *name;
        const char *socr;
    } places[] = {
        {"6800000000000", "Тамбовская", "обл"},
        {"6800100000000", "Бондарский", "р-н"},
        {"6800000100000", "Тамбов", "г"},
        {"6800100000151", "Бондари", "с"},   // known only under actuality 51
    };
    for (const auto &p : places)
        row("KLADR").set("CODE", p.code).set("DISPLAY_NAME", p.name).set("SOCR", p.socr).insert();
    row("KLADRS").set("CODE", "68000001000000100").set("DISPLAY_NAME", "Советская").set("SOCR", "ул").insert();
    row("KLADRS").set("CODE", "68001000001000200").set("DISPLAY_NAME", "Мира").set("SOCR", "ул").insert();
    row("KLADRS").set("CODE", "68099900000000300").set("DISPLAY_NAME", "Лесная").set("SOCR", "ул").insert();

    // An unknown region still yields one row, with every column null, so a caller can't take a
    // returned row as proof of a match.
    const auto none = db.query("SELECT * FROM KLADR_GET(1, '00')");
    ASSERT_EQ(none.rows.size(), 1);
    for (const QVariant &v : none.rows[0])
        EXPECT_TRUE(v.isNull());
    EXPECT_EQ(db.query("SELECT * FROM KLADR_GET(0, '68')").rows.size(), 1);
    const auto districts = db.query("SELECT F_DIST_CODE, F_DISPLAY_NAME FROM KLADR_GET(1, '68')");
    ASSERT_EQ(districts.rows.size(), 1);
    EXPECT_EQ(districts.rows[0][0].toInt(), 1);
    // Level 2 returns both the town directly under the region and the village inside the district.
    const auto towns = db.query("SELECT F_CODE FROM KLADR_GET(2, '68')");
    EXPECT_EQ(towns.rows.size(), 2);

    const auto streets = db.query("SELECT F_CODE, F_STREET_DNAME_SOCR, F_STREET_DNAME_FULL, F_STREET_CODE "
                                  "FROM KLADRS_GET('68') ORDER BY F_CODE");
    ASSERT_EQ(streets.rows.size(), 3);
    EXPECT_EQ(streets.rows[0][1].toString(), QString("ул.Советская"));
    EXPECT_EQ(streets.rows[0][2].toString(), QString("г.Тамбов, ул.Советская"));
    // The village exists only with actuality 51 while the street code ends in 00, so the two must
    // be matched without their last two digits.
    EXPECT_EQ(streets.rows[1][2].toString(), QString("с.Бондари, ул.Мира"));
    EXPECT_EQ(streets.rows[1][3].toInt(), 2);
    // This street's code points to no seeded place: the street is still listed, but its full name
    // is null.
    EXPECT_TRUE(streets.rows[2][2].isNull());
}

TEST_F(References, HousesByDistrictCreateMissingDistricts)
{
    // The patients' UPDATE_DATE is measured against this date: 10 January 2024 is included, while
    // patient 4, a year older, is not.
    platform::db::testing::byHand(db, "UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = '2024-01-10'");
    row("STREETS").set("ID", 1).set("KOD", 3).set("NAME", "Садовая").insert();
    row("PATIENT").set("IDP", 1).set("STREET_KOD", 3).set("HOUSE_NUMBER", 5).set("KORPUS_NAME", " a")
        .set("DISTRICT_KOD", 12).set("UPDATE_DATE", QDate(2024, 1, 10)).insert();
    row("PATIENT").set("IDP", 2).set("STREET_KOD", 3).set("HOUSE_NUMBER", 5).set("KORPUS_NAME", "A")
        .set("DISTRICT_KOD", 12).set("UPDATE_DATE", QDate(2024, 1, 10)).insert();
    // Street 9 is not in STREETS and the district is 0, which exercises both fallbacks checked
    // below.
    row("PATIENT").set("IDP", 3).set("STREET_KOD", 9).set("HOUSE_NUMBER", 1)
        .set("DISTRICT_KOD", 0).set("UPDATE_DATE", QDate(2024, 1, 10)).insert();
    row("PATIENT").set("IDP", 4).set("STREET_KOD", 3).set("HOUSE_NUMBER", 7)
        .set("DISTRICT_KOD", 12).set("UPDATE_DATE", QDate(2023, 1, 10)).insert();

    // Argument 0 only lists the houses; the empty DISTRICTS checked next shows that nothing is
    // created.
    const auto view = db.query("SELECT F_STREET_NAME, F_HOUSE_NUMBER, F_KORPUS_NAME FROM BUILD_HOUSES_FOR_DISTRICTS(0)");
    EXPECT_EQ(view.rows.size(), 3); // " a" and "A" still differ; patient 4 is out of date
    EXPECT_EQ(count("SELECT COUNT(*) FROM DISTRICTS"), 0);

    const auto built = db.query("SELECT F_STREET_NAME, F_STREET_KOD, F_KORPUS_NAME, F_DISTRICT_KOD, F_SAVED "
                                "FROM BUILD_HOUSES_FOR_DISTRICTS(1)");
    // With argument 1, " a" and "A" both become "A", so patients 1 and 2 fall into one house and
    // three rows shrink to two.
    ASSERT_EQ(built.rows.size(), 2);
    EXPECT_EQ(built.rows[0][0].toString(), QString("САДОВАЯ"));
    EXPECT_EQ(built.rows[0][2].toString(), QString("A"));
    EXPECT_EQ(built.rows[1][0].toString(), QString("Улица не указана"));
    // District 0 comes back as null, and no district row is created for it.
    EXPECT_TRUE(built.rows[1][3].isNull());
    EXPECT_EQ(built.rows[0][4].toInt(), 0);
    const auto district = db.query("SELECT ID, NAME, KOD FROM DISTRICTS");
    ASSERT_EQ(district.rows.size(), 1);
    // A created district has nothing but its code to go by, so the code 12 also serves as its
    // name.
    EXPECT_EQ(district.rows[0][1].toString(), QString("12"));
    EXPECT_EQ(district.rows[0][2].toInt(), 12);
}

} // namespace
