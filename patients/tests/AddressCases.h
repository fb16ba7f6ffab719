// The stored address codes of a patient and the full address composed from
// them, shared by the routine's test and the card's save test.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/testing/RowBuilder.h"

#include <QString>
#include <QVariant>
#include <vector>

struct AddressCase
{
    int region, npunkt;
    QString kladr;
    int street;
    QString kladrs;
    QVariant house; // null: no house
    QString korpus;
    QVariant flat;
    QString expected;

    void setOn(platform::db::testing::RowBuilder &row) const
    {
        row.set(QStringLiteral("REGION_KOD"), region)
            .set(QStringLiteral("NAS_PUNKT_KOD"), npunkt)
            .set(QStringLiteral("KLADR"), kladr)
            .set(QStringLiteral("STREET_KOD"), street)
            .set(QStringLiteral("KLADRS"), kladrs)
            .set(QStringLiteral("HOUSE_NUMBER"), house)
            .set(QStringLiteral("KORPUS_NAME"), korpus)
            .set(QStringLiteral("FLAT_NUMBER"), flat);
    }
};

// The locality, street and KLADR names the cases refer to.
inline void insertAddressBooks(platform::db::Connection &main)
{
    main.execute(QStringLiteral("INSERT INTO NPUNKT (ID, KOD, NAME) VALUES (1, 7, 'с.Зоркальцево')"));
    main.execute(QStringLiteral("INSERT INTO STREETS (ID, KOD, NAME) VALUES (1, 3, 'Лесная')"));
    main.execute(QStringLiteral("INSERT INTO KLADR (DISPLAY_NAME, CODE) VALUES ('Томск', '7000000100000')"));
    main.execute(QStringLiteral("INSERT INTO KLADRS (DISPLAY_NAME, CODE) VALUES ('Ленина', '70000001000000100')"));
}

inline const std::vector<AddressCase> &addressCases()
{
    static const std::vector<AddressCase> cases = {
        {70, 0, QStringLiteral("7000000100000"), 0, QStringLiteral("70000001000000100"), 5, QStringLiteral("2"), 10,
         QStringLiteral("Томск, Ленина, 5, кор. \"2\", кв.10")},
        {122, 7, {}, 3, {}, 7, {}, {}, QStringLiteral("с.Зоркальцево, Лесная, 7")},
        {122, 7, {}, 0, {}, {}, {}, 3, QStringLiteral("с.Зоркальцево, кв.3")},
        // Outside the fund's territories the KLADR codes are not read.
        {122, 7, QStringLiteral("7000000100000"), 3, QStringLiteral("70000001000000100"), 1, {}, {},
         QStringLiteral("с.Зоркальцево, Лесная, 1")},
        // A code whose name the books lack: never a fragment.
        {122, 99, {}, 3, {}, 5, {}, 10, QString()},
        {70, 0, QStringLiteral("7000000999900"), 0, {}, 5, {}, {}, QString()},
        {122, 7, {}, 42, {}, 5, {}, {}, QString()},
        {70, 0, QStringLiteral("7000000100000"), 0, QStringLiteral("70000009999999900"), 5, {}, {}, QString()},
        // No locality: the rest still makes the address; house and flat 0 are numbers.
        {122, 0, {}, 3, {}, 5, {}, 10, QStringLiteral(", Лесная, 5, кв.10")},
        {122, 0, {}, 0, {}, {}, QStringLiteral("Б"), {}, QStringLiteral(", кор. \"Б\"")},
        {122, 7, {}, 3, {}, 0, {}, 0, QStringLiteral("с.Зоркальцево, Лесная, 0, кв.0")},
    };
    return cases;
}
