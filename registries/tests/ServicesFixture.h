// A connected data module for the services registries' tests: clinic 234 of
// March 2024, a department, professions and doctors with their OKATO, and
// row builders for patients and their services of that month.
#pragma once

#include "RegistryDbTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "registries/tests/OutpatientFixture.h"

#include <QDir>
#include <QHash>

#include <memory>

namespace registries::testing {

// Tests insert rows through the builders, have reloadReferences() called, run a registry and read
// its file back with records(). patient() and service() return a row that is not in the database
// until insert() is called, so a test can change a default first.
class ServicesFixture : public RegistryDbTest
{
protected:
    ServicesFixture(int hospital = 0, int clinic = 234) : RegistryDbTest(hospital, clinic) {}

    void SetUp() override
    {
        RegistryDbTest::SetUp();
        // A fatal assertion inside the base SetUp() leaves just that function, so the failure has
        // to be checked here before any row is added.
        if (HasFatalFailure())
            return;
        row(QStringLiteral("DEPARTMENT")).set("ID", 1).set("KOD", 1).set("NAME", QStringLiteral("Поликлиника")).insert();
        profession(30, 27, 76, 97);
        profession(39, 2, 2, 136);
        // Doctor 1 (code 1001) of OKATO 69000; 5810 of the floating polyclinic.
        doctor(1, 1001, 30, QStringLiteral("69000"));
        // Code 5810 lies between 5800 and 5900, the range the plain statement shuts out.
        doctor(2, 5810, 30, QStringLiteral("69000"));
        // Speciality 39 is one of the two, 39 and 52, that the women's-consultation statement
        // looks up among the doctors.
        doctor(3, 1003, 39, QStringLiteral("69000"));
        row(QStringLiteral("INSURANCE")).set("ID", 1).set("KOD", 12).set("KOD_REGION", 70).set("NAME", "СМО").insert();
    }

    void profession(int kod, int kodd, int v021, int profile)
    {
        // ID is kept apart from KOD, 30 becoming 1030, so a lookup by the wrong column does not
        // find the row by luck. doctor() is given the KOD.
        row(QStringLiteral("PROFESSION"))
            .set("ID", kod + 1000)
            .set("KOD", kod)
            .set("NAME", QStringLiteral("Специальность %1").arg(kod))
            .set("IS_PAYED_BY_OMS", 0)
            .set("KODD", kodd)
            .set("V021", v021)
            .set("TARIFIN", profile)
            .insert();
    }
    void doctor(int id, int kod, int profession, const QString &okato, int dolg = 7)
    {
        core::testing::DoctorRow(rows(), id)
            .code(kod)
            .name(QStringLiteral("Врач%1").arg(id))
            .speciality(profession)
            .department(1)
            .set("KOD_DOLG", dolg)
            .set("OKATO", okato)
            .insert();
    }
    // A man born 17.05.1980, attached to another clinic, insured by 12.
    FixtureRow patient(int idp, const QString &last = QStringLiteral("Иванов"))
    {
        FixtureRow p(rows(), QStringLiteral("PATIENT"));
        p.set("IDP", idp).set("LAST_NAME", last).set("FIRST_NAME", QStringLiteral("Иван"));
        p.set("MIDDLE_NAME", QStringLiteral("Иванович")).birthday(QDate(1980, 5, 17)).clinic(172);
        p.set("GENDER", QStringLiteral("Мужской")).set("COMPANY_KOD", 12);
        return p;
    }
    // A service of 5 March 2024 referred from clinic 172, paid, insurer 12,
    // by doctor 1001, recorded at 150.00.
    FixtureRow service(int ids, int idp, const QString &kod = QStringLiteral("A05.10.006"))
    {
        // The defaults meet each condition of the plain statement for insurer 12 in March 2024:
        // doctor 1001 is outside 5800 to 5900, P_DIRECT and PAYMENT are 1, and NAPR_TYPE is left
        // unset. A test can therefore change one field to see that condition alone at work.
        FixtureRow s(rows(), QStringLiteral("SERVICES"));
        s.set("IDS", ids).set("PATIENT_ID", idp).set("KOD", kod).set("KODVR", 1001).set("KOLVO", 1);
        s.set("DATEN", QDate(2024, 3, 5)).set("DATEK", QDate(2024, 3, 5)).set("DATE_INPUT", QDate(2024, 3, 5));
        s.set("SUMMA", 150.0).set("P_DIRECT", 1).set("PAYMENT", 1).set("SMO", 12).set("LPU", 172).set("IDV", 0);
        return s;
    }
    void tariff(const QString &table, const QString &code, const QDate &from, double price, double mtr,
                const QVariant &lpu = 234, const QVariant &okato = QStringLiteral("69000"))
    {
        auto r = row(table);
        // TARDIAG rows get neither ID nor LPU, and TARIFONK rows no OKATO_MP, so the matching
        // arguments are ignored for those tables. The counter is shared by the other tables and
        // starts again with each test's new fixture object.
        if (table != QLatin1String("TARDIAG"))
            r.set("ID", ++m_tariffs);
        r.set("COD_USL", code).set("DAT", from).set("PRICE", price).set("MTR_PRICE", mtr);
        if (table != QLatin1String("TARDIAG"))
            r.set("LPU", lpu);
        if (table != QLatin1String("TARIFONK"))
            r.set("OKATO_MP", okato);
        r.insert();
    }
    // The books read again after the test added rows.
    void reloadReferences()
    {
        // Closing is enough to drop the rows held in memory; the next user has to open the set
        // again. Call this after the inserts and before the run. An unknown or closed set is
        // passed over.
        for (const char *name : {"cdsDoctor", "cdsProfession", "cdsRegions", "cdsInsur", "cdsWPlaces"})
            if (auto *ds = dm->dataSet(QString::fromLatin1(name)); ds && ds->Active())
                ds->Close();
    }
    // The records of a registry file, one map of trimmed texts per record.
    QList<QHash<QString, QString>> records(const QString &fileName)
    {
        QList<QHash<QString, QString>> list;
        platform::dbf::DbfTable file;
        file.open(QDir(out.path()).filePath(fileName));
        for (file.first(); !file.eof(); file.next())
            list << current(file);
        return list;
    }
    static QHash<QString, QString> current(const platform::dbf::DbfTable &file)
    {
        // Character fields are decoded, while other types keep the spelling of the file, so a
        // number compares as text such as "1". Looking up a misspelt field name in the map gives
        // an empty string, just like a blank field.
        QHash<QString, QString> r;
        for (int i = 0; i < file.fieldCount(); ++i)
            r.insert(file.field(i).name, file.field(i).type == platform::dbf::DbfFieldType::Character
                                             ? file.asString(i).trimmed()
                                             : QString::fromLatin1(file.rawValue(i)).trimmed());
        return r;
    }

private:
    int m_tariffs = 0;
};

} // namespace registries::testing
