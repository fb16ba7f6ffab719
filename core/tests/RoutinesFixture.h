// A data module connected to fresh copies of both reference databases, for
// the routine tests. Rows are added through the module's own connection after
// it has connected; tests re-open the datasets they need.
#pragma once

#include "core/testing/DatamodTest.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/RowWrite.h"

#include <QDate>

class RoutinesFixture : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        // The routine tests read the boxes they expect and leave the rest.
        checkMessages = false;
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
    }

    void addPatient(int idp, const QString &lastName, const QString &firstName = QStringLiteral("Иван"))
    {
        core::testing::PatientRow(db(), idp).name(lastName, firstName).insert();
    }
    void addVisit(int idv, int idp, int handle, const QDate &date, int doctor = 1, int preg = 0)
    {
        core::testing::VisitRow(db(), idv, idp)
            .handle(handle)
            .date(date)
            .doctor(doctor)
            .set(QStringLiteral("VISIT_IS_PREG"), preg)
            .insert();
    }
    void addDisease(int idd, int idv, int idp, const QString &code)
    {
        core::testing::DiagnosisRow(db(), idd, idv, idp, code).insert();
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
        core::testing::DoctorRow(db(), id).name(lastName).department(1).speciality(speciality).insert();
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
    // cdsVisit of the patient with visit `idv` current (0: a new row appended).
    platform::db::ClientDataSet &visitRow(int idp, int idv)
    {
        selectPatient(idp);
        dm->ReopenVisits(idp, QString());
        platform::db::ClientDataSet &v = *dm->cdsVisit;
        if (idv == 0)
            v.Append();
        else
            EXPECT_TRUE(v.Locate(QStringLiteral("F_ID"), idv));
        return v;
    }
    // Visit `idv` as the visit editor shows it, for its delete.
    platform::db::EditedRow shownVisit(int idp, int idv)
    {
        visitRow(idp, idv);
        return VisitRoutines(*dm).VisitAsShown();
    }
    platform::db::ClientDataSet &diseasesOf(int idp)
    {
        platform::db::ClientDataSet &d = *dm->cdsDiseases;
        d.Close();
        d.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(idp);
        d.Open();
        return d;
    }
};
