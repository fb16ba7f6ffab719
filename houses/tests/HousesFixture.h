// A connected data module over a small town: two streets (3 "Садовая",
// 5 "Лесная"), districts 1 and 2, and the patients a test adds, all
// attached at the last update of the insured register.
#pragma once

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "houses/HouseLists.h"

#include <QVariant>

#include <memory>

namespace houses::testing {

// Tests add their patients and houses first, then call connect(), which creates `lists`, and only
// then build() or distribute(), which use `lists` without checking it.
class HousesTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // KOD differs from ID for both streets (ID 1 is KOD 3, ID 2 is KOD 5), so a street matched
        // by the wrong one of the two shows up in the expected rows.
        row(QStringLiteral("STREETS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Садовая")).insert();
        row(QStringLiteral("STREETS")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Лесная")).insert();
        for (int d : {1, 2})
            row(QStringLiteral("DISTRICTS")).set(QStringLiteral("ID"), d).set(QStringLiteral("KOD"), d)
                .set(QStringLiteral("NAME"), QStringLiteral("Участок %1").arg(d)).insert();
        // A static of HouseLists, so the zero outlives the test; it is set again before each one.
        HouseLists::SavePauseMs = 0;
    }
    void TearDown() override
    {
        // `lists` was built on *dm, so it goes before the base class tears its own state down.
        lists.reset();
        DatamodTest::TearDown();
    }

    // A patient of a house; district and building null when not given.
    void addPatient(int idp, int street, int house, const QVariant &building = {}, const QVariant &district = {},
                    int settlement = 0)
    {
        auto r = row(QStringLiteral("PATIENT"));
        r.set(QStringLiteral("IDP"), idp).set(QStringLiteral("LAST_NAME"), QStringLiteral("Жилец%1").arg(idp))
            .set(QStringLiteral("STREET_KOD"), street).set(QStringLiteral("HOUSE_NUMBER"), house);
        // The test is isValid(), not isNull(): the default {} leaves the column out of the insert,
        // while a null QString is still a valid QVariant and is set.
        if (building.isValid())
            r.set(QStringLiteral("KORPUS_NAME"), building);
        // A district of 0 is valid too and is written as 0, which is a different case from a
        // district not given.
        if (district.isValid())
            r.set(QStringLiteral("DISTRICT_KOD"), district);
        if (settlement)
            r.set(QStringLiteral("NAS_PUNKT_KOD"), settlement);
        r.insert();
    }
    void addHouse(int id, int street, int house, const QString &building, const QVariant &district)
    {
        row(QStringLiteral("HOUSES")).set(QStringLiteral("ID_HOUSES"), id).set(QStringLiteral("STREET_KOD"), street)
            .set(QStringLiteral("HOUSE_NUMBER"), house).set(QStringLiteral("KORPUS_NAME"), building)
            .set(QStringLiteral("DISTRICT_KOD"), district).insert();
    }

    // Connects as ADMIN with the right to edit the register's books.
    void connect()
    {
        start();
        // On failure ASSERT_TRUE leaves this function only, with `lists` still unset.
        ASSERT_TRUE(dm->IsConnected());
        CurrentUser.REF_REGISTER_EDIT = true;
        lists = std::make_unique<HouseLists>(*dm);
    }
    void build()
    {
        lists->FillForBuilding();
    }
    void distribute()
    {
        // An open cdsHouses is closed first, so the fill does not start from a data set opened
        // earlier in the test.
        if (auto *known = dm->dataSet(QStringLiteral("cdsHouses")); known->Active())
            known->Close();
        lists->FillForDistribution();
    }

    // HOUSES as "street/house/building/district" lines in key order.
    QStringList housesTable()
    {
        QStringList out;
        const auto rows = db().query(QStringLiteral(
            "SELECT STREET_KOD, HOUSE_NUMBER, KORPUS_NAME, DISTRICT_KOD FROM HOUSES ORDER BY ID_HOUSES"));
        // Only a null district turns into "-"; a null building gives an empty part, as in
        // "3/12//1".
        for (const auto &r : rows.rows)
            out << QStringLiteral("%1/%2/%3/%4").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                    r[3].isNull() ? QStringLiteral("-") : r[3].toString());
        return out;
    }
    // A list as "street/house/building/district/saved" lines in its order.
    static QStringList listRows(ClientDataSet &list)
    {
        QStringList out;
        for (int i = 0; i < list.RecordCount(); ++i) {
            // Null becomes "-" in each column here, so an empty building ("3/14//-/-") can be told
            // from a null one. F_SAVED reads "-" in a list just built and 0 or 1 after a
            // distribution.
            const auto v = [&](const char *f) {
                const QVariant x = list.ValueAt(i, list.FieldByName(QString::fromLatin1(f)).Index());
                return x.isNull() || !x.isValid() ? QStringLiteral("-") : x.toString();
            };
            out << QStringLiteral("%1/%2/%3/%4/%5").arg(v("F_STREET_KOD"), v("F_HOUSE_NUMBER"), v("F_KORPUS_NAME"),
                                                       v("F_DISTRICT_KOD"), v("F_SAVED"));
        }
        return out;
    }
    // The district stored for a patient in PATIENT, -1 standing for null.
    int district(int idp)
    {
        const QVariant v = scalar(QStringLiteral("SELECT DISTRICT_KOD FROM PATIENT WHERE IDP = ?"), {idp});
        return v.isNull() ? -1 : v.toInt();
    }

    std::unique_ptr<HouseLists> lists;
};

} // namespace houses::testing
