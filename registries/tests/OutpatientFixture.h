// A connected data module for the outpatient registry's tests, clinic 172,
// with the row builders the registry reads: professions, doctors, patients,
// visits, services, diagnoses and the two price lists.
#pragma once

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QDate>
#include <QMap>

#include <memory>

namespace registries::testing {

// A row whose columns a test may set again before it is written.
class FixtureRow
{
public:
    FixtureRow(platform::db::Connection &db, const QString &table) : m_db(&db), m_table(table) {}
    // A column set twice keeps the last value, so a test can override a builder's default: visit()
    // puts RESULT 1 and a later set of 0 replaces it. The result refers to this row, so a chain on
    // a temporary must end in insert() or be copied to a variable in the same statement.
    FixtureRow &set(const QString &column, const QVariant &value)
    {
        m_values.insert(column, value);
        return *this;
    }
    FixtureRow &birthday(const QDate &date) { return set(QStringLiteral("BIRTHDAY"), date); }
    FixtureRow &clinic(int kod) { return set(QStringLiteral("MY_HOSPITAL_KOD"), kod); }
    FixtureRow &handle(int id) { return set(QStringLiteral("HANDLE_ID"), id); }
    // Nothing reaches the database before this call. Columns go in the map's key order, not in the
    // order they were set, and the values stay in the row, so a second call would write it again.
    void insert()
    {
        platform::db::testing::RowBuilder row(*m_db, m_table);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            row.set(it.key(), it.value());
        row.insert();
    }

private:
    platform::db::Connection *m_db;
    QString m_table;
    QMap<QString, QVariant> m_values;
};

// Holds the clinic variables at the values of clinic 172 for one test and puts the saved ones back
// in TearDown, so that settings do not pass from one test to the next.
class OutpatientFixture : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal assertion in the base leaves only the base's SetUp, so it is checked here before
        // dm is used.
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        m_saved = {CurrentLpuCode, HospitalLpuCode, CurrentLpuKind};
        CurrentLpuCode = 172;
        HospitalLpuCode = 0;
        CurrentLpuKind = QStringLiteral("Главное ЛПУ");
        row(QStringLiteral("DEPARTMENT")).set("ID", 1).set("KOD", 1).set("NAME", QStringLiteral("Терапия")).insert();
    }
    void TearDown() override
    {
        CurrentLpuCode = std::get<0>(m_saved);
        HospitalLpuCode = std::get<1>(m_saved);
        CurrentLpuKind = std::get<2>(m_saved);
        DatamodTest::TearDown();
    }

    // A profession with its federal speciality, V021 code, service code and profile.
    void profession(int kod, const QString &usl = {}, int kodd = 0, int v021 = 0, int profile = 0)
    {
        auto r = row(QStringLiteral("PROFESSION"));
        // ID and KOD differ, 1030 and 30 for speciality 30, so code that mixes up the two keys
        // does not pass by chance.
        r.set("ID", kod + 1000).set("KOD", kod).set("NAME", QStringLiteral("Специальность %1").arg(kod));
        r.set("IS_PAYED_BY_OMS", 0).set("KODD", kodd).set("V021", v021).set("TARIFIN", profile);
        if (!usl.isEmpty())
            r.set("USL", usl);
        r.insert();
    }
    // A doctor of department 1; his code is his key + 5000.
    void doctor(int id, int kodProfession, int dolg = 0)
    {
        core::testing::DoctorRow(rows(), id)
            .code(id + 5000)
            .name(QStringLiteral("Врач%1").arg(id))
            .speciality(kodProfession)
            .department(1)
            .set("KOD_DOLG", dolg)
            .insert();
    }
    // A visit of the period as the plain registry takes it; its case is its own.
    FixtureRow visit(int idv, int idp, int doctor, const QDate &date = QDate(2024, 12, 10))
    {
        FixtureRow v(rows(), QStringLiteral("VISITS"));
        // Each visit starts with its own key as the case key. Visits share a case once a test
        // gives them the same handle, as visits 21 and 22 do with 300.
        v.set("IDV", idv).set("PATIENT_ID", idp).set("HANDLE_ID", idv).set("DATE_VISIT", date).set("DOCTOR", doctor);
        v.set("DATE_INPUT", date).set("PAYMENT", 1).set("PURPOSE", 3).set("COMP", 12).set("HOSPITAL_KOD", 0);
        v.set("RESULT", 1).set("EXTR_HELP", 0).set("WHERE_SERV_KOD", 1);
        return v;
    }
    // A man born 17.05.1980, attached to clinic 172.
    FixtureRow patient(int idp, const QString &last = QStringLiteral("Иванов"))
    {
        FixtureRow p(rows(), QStringLiteral("PATIENT"));
        p.set("IDP", idp).set("LAST_NAME", last).set("FIRST_NAME", QStringLiteral("Иван"));
        p.set("MIDDLE_NAME", QStringLiteral("Иванович")).birthday(QDate(1980, 5, 17)).clinic(172);
        p.set("GENDER", QStringLiteral("Мужской"));
        return p;
    }
    // With direct 1 the row can answer DirectedService; among several that fit, the lowest IDS is
    // the first entered.
    void service(int ids, int idv, const QString &kod, int direct = 0)
    {
        row(QStringLiteral("SERVICES")).set("IDS", ids).set("IDV", idv).set("KOD", kod).set("P_DIRECT", direct).insert();
    }
    void diagnosis(int idd, int idv, const QString &mkb, int main = 1)
    {
        core::testing::DiagnosisRow(rows(), idd, idv, 0, mkb).mainInVisit(main).set("CASE_KOD", 1).insert();
    }
    // Speciality 0 makes the general tariff, used when a speciality has none of its own. The mtr
    // price is the one taken for patients of another territory.
    void tariff(int spec, const QDate &from, double price, double mtr = 0, int vidpa = 0, int type = 2,
                const QString &mkb = {})
    {
        auto r = row(QStringLiteral("TARIF"));
        // The counter is shared with servicePrice() and starts at 0 for each test, since every
        // test gets a new fixture object.
        r.set("ID", ++m_tariffs).set("OTD", 99).set("WID", 4).set("SPEC", spec).set("VIDPA", vidpa);
        r.set("TARIF_TYPE", type).set("DATEP", from).set("PRICE", price).set("MTR", mtr);
        if (!mkb.isEmpty())
            r.set("MKB1", mkb);
        r.insert();
    }
    void servicePrice(const QString &code, int kind, int lpu, const QDate &from, double price, double base = 0)
    {
        row(QStringLiteral("TARIFUSL"))
            .set("ID", ++m_tariffs)
            .set("COD_USL", code)
            .set("KOD_TAR", kind)
            .set("LPU", lpu)
            .set("DAT", from)
            .set("PRICE", price)
            .set("BASE_PRICE", base)
            .insert();
    }
    // The reference books read again after the test added rows.
    void reloadReferences()
    {
        // This only closes the books that are open; their rows are read at the next opening.
        for (const char *name : {"cdsDoctor", "cdsProfession", "cdsRegions", "cdsInsur", "cdsWPlaces", "cdsProfilk"})
            if (auto *ds = dm->dataSet(QString::fromLatin1(name)); ds && ds->Active())
                ds->Close();
    }
    // A read-only query on the module's main connection.
    std::unique_ptr<platform::db::ClientDataSet> query(const QString &sql)
    {
        // The caller owns the opened query and must drop it before the module, whose connection it
        // points to.
        auto q = std::make_unique<platform::db::ClientDataSet>();
        q->SetConnection(&dm->SQLConnection1);
        q->SetCommandText(sql);
        q->Open();
        return q;
    }

private:
    // Read back by position in TearDown. The first two are both int, so swapping them would still
    // compile.
    std::tuple<int, int, QString> m_saved;
    int m_tariffs = 0;
};

} // namespace registries::testing
