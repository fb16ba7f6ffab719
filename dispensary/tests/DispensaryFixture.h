// A connected data module with one patient (no marks), the ICD-10 codes of
// each register, two doctors, privileges 899 and 900, end reasons with ids
// 0 to 4 (the seed's), and the dispensary window shown headless over the patient.
#pragma once

#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/TUserInfo.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "dispensary/DispensaryRoutines.h"
#include "dispensary/TDispensaryFM.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

// Builds the database state the window tests start from and gives them short ways to drive the
// window. SetUp stores the patient and the reference rows; a test then adds its own rows with
// addRow, calls open() to read them and show the window, and works the editor through startAdd or
// addThrough. Rows stored after open() are not in the list it loaded. fm is null until open()
// runs, so the editor helpers need it first. patientValue reads the mark held in the patient
// dataset, storedMark the one in the database, and tests compare both.
class DispensaryFixture : public ConnectedDatamodTest
{
protected:
    static constexpr int kPatient = 1;

    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        core::testing::PatientRow(main(), kPatient)
            .name(QStringLiteral("Орлова"), QStringLiteral("Вера"), QStringLiteral("Павловна"))
            .insert();
        // With the marks at 0, a non-zero mark read later was set by the window or by the test
        // itself.
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET IS_AG = 0, IS_PREG = 0, IS_MI = 0"));
        int id = 0;
        // The ids run from 1 for E11 to 6 for J45, and both id columns get the same number because
        // the increment is sequenced before the next call in the chain.
        for (const char *code : {"E11", "O26", "O24", "I10", "I63", "J45"})
            row(QStringLiteral("INDICES"))
                .set(QStringLiteral("ID_INDICES"), ++id)
                .set(QStringLiteral("REF_ID"), id)
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code))
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Болезнь ") + QString::fromLatin1(code))
                .insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        // Speciality 4 and department 3 match the KOD of the PROFESSION and DEPARTMENT rows, whose
        // ID is 1 in both tables.
        core::testing::DoctorRow(main(), 7).code(7).name(QStringLiteral("Зайцев"), QStringLiteral("Олег"))
            .speciality(4).department(3).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
        for (int kod : {899, 900})
            row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), kod).set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QStringLiteral("Льгота %1").arg(kod)).insert();
        // The first row saved through the window gets id 101, which leaves the low ids free for
        // addRow.
        main().execute(QStringLiteral("SET GENERATOR GEN_DISPENSARY_ID TO 100"));
    }
    void TearDown() override
    {
        // The window holds a reference to the data module, so it goes before the base tears down.
        fm.reset();
        // CurrentUser is global: without the reset the rights given in open() would reach the next
        // test.
        CurrentUser = TUserInfo();
        ConnectedDatamodTest::TearDown();
    }

    static QDate daysFromToday(int days) { return QDate::currentDate().addDays(days); }

    // A stored row of the patient.
    void addRow(int id, const QString &mkb, const QDate &begin, const QDate &end = {},
                const std::function<void(platform::db::testing::RowBuilder &)> &more = {})
    {
        auto r = row(QStringLiteral("DISPENSARY"));
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), kPatient).set(QStringLiteral("MKB"), mkb)
            .set(QStringLiteral("DATE_BEGIN"), begin);
        // Without a valid end DATE_END stays null, which makes the row an open one.
        if (end.isValid())
            r.set(QStringLiteral("DATE_END"), end);
        if (more)
            more(r);
        r.insert();
    }

    // The window over the patient, as the main window opens it.
    TDispensaryFM &open()
    {
        if (!dm)
            start();
        CurrentUser.DISP_VIEW = true;
        CurrentUser.DISP_EDIT = true;
        CurrentUser.ID = 3;
        fm.reset();
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        dm->cdsPatient->Locate(QStringLiteral("IDP"), kPatient);
        DispensaryRoutines(*dm).OpenRows(kPatient);
        fm = std::make_unique<TDispensaryFM>(*dm);
        fm->show();
        return *fm;
    }

    platform::db::ClientDataSet &rowsShown() { return *dm->dataSet(QStringLiteral("cdsDispensary")); }
    QVariant patientValue(const char *column)
    {
        return dm->cdsPatient->FieldByName(QString::fromLatin1(column)).Value();
    }
    QVariant storedMark(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = ?").arg(QString::fromLatin1(column)),
                      {kPatient});
    }

    // The editor in add mode with a code and a begin date (a year ago).
    void startAdd(const QString &mkb, const QDate &begin = daysFromToday(-365))
    {
        // When add mode is already on, only the code and the date are replaced.
        if (!fm->acAddDisp->isChecked())
            fm->acAddDisp->trigger();
        fm->medKodMKB->setText(mkb);
        fm->dteDispBegin->setValue(begin);
    }
    // Adds a row through the editor; true when the editor closed (saved).
    bool addThrough(const QString &mkb, const QDate &begin = daysFromToday(-365))
    {
        startAdd(mkb, begin);
        fm->acSave->trigger();
        return !fm->EditorShown();
    }

    std::unique_ptr<TDispensaryFM> fm;
};
