// A data module connected to fresh copies of both reference databases, for
// the routine tests. Rows are added through the module's own connection after
// it has connected; tests re-open the datasets they need.
#pragma once

#include "core/TDatamod.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class RoutinesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        mainDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        tabDb = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
        previous = platform::ui::setMessageService(&messages);
        StartupSucceeded = true;
        HospitalLpuCode = 0;
        CurrentLpuCode = 0;
        IsHospitalWorkplace = false;
        VisitCostPreset = false;
        SharedAmount = 0;
        registry().SetLink(links::LoginProcedure, nullptr);
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb->path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb->path());
        dm = std::make_unique<TDatamod>(home.path());
        ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
    }
    void TearDown() override
    {
        dm.reset();
        platform::ui::setMessageService(previous);
    }

    platform::db::Connection &db() { return dm->SQLConnection1; }
    platform::db::testing::RowBuilder row(const char *table)
    {
        return platform::db::testing::RowBuilder(db(), QString::fromLatin1(table));
    }
    QVariant scalar(const QString &sql, const platform::db::Params &params = {})
    {
        return db().scalar(sql, params);
    }
    int count(const QString &sql, const platform::db::Params &params = {})
    {
        return scalar(sql, params).toInt();
    }

    void addPatient(int idp, const QString &lastName, const QString &firstName = QStringLiteral("Иван"))
    {
        row("PATIENT")
            .set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("LAST_NAME"), lastName)
            .set(QStringLiteral("FIRST_NAME"), firstName)
            .insert();
    }
    void addVisit(int idv, int idp, int handle, const QDate &date, int doctor = 1, int preg = 0)
    {
        row("VISITS")
            .set(QStringLiteral("IDV"), idv)
            .set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("HANDLE_ID"), handle)
            .set(QStringLiteral("DATE_VISIT"), date)
            .set(QStringLiteral("DOCTOR"), doctor)
            .set(QStringLiteral("VISIT_IS_PREG"), preg)
            .insert();
    }
    void addDisease(int idd, int idv, int idp, const QString &code)
    {
        row("DISEASES")
            .set(QStringLiteral("IDD"), idd)
            .set(QStringLiteral("VISIT_ID"), idv)
            .set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("MKB_KOD"), code)
            .insert();
    }
    // A doctor of department 1 whose speciality has code `speciality`.
    void addDoctor(int id, int speciality, const QString &lastName = QStringLiteral("Иванов"))
    {
        if (count(QStringLiteral("SELECT COUNT(*) FROM DEPARTMENT WHERE KOD = 1")) == 0)
            row("DEPARTMENT").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
                .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        if (count(QStringLiteral("SELECT COUNT(*) FROM PROFESSION WHERE KOD = ?"), {speciality}) == 0)
            row("PROFESSION").set(QStringLiteral("ID"), speciality).set(QStringLiteral("KOD"), speciality)
                .set(QStringLiteral("NAME"), QStringLiteral("Хирург")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
                .insert();
        row("DOCTORS").set(QStringLiteral("ID"), id).set(QStringLiteral("KOD"), id)
            .set(QStringLiteral("LAST_NAME"), lastName).set(QStringLiteral("KOD_DEPARTMENT"), 1)
            .set(QStringLiteral("KOD_PROFESSION"), speciality).insert();
    }
    // cdsDoctor re-read with doctor `id` current.
    void selectDoctor(int id)
    {
        platform::db::ClientDataSet &doctors = *dm->dataSet(QStringLiteral("cdsDoctor"));
        doctors.Close();
        doctors.Open();
        ASSERT_TRUE(doctors.Locate(QStringLiteral("F_ID"), id));
    }
    // The patient list re-read and `idp` made current.
    void selectPatient(int idp)
    {
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }

    QTemporaryDir home;
    std::unique_ptr<platform::db::testing::TestDatabase> mainDb, tabDb;
    platform::ui::ScriptedMessages messages;
    platform::ui::MessageService *previous = nullptr;
    std::unique_ptr<TDatamod> dm;
};
