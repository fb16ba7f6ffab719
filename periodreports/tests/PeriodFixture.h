// The period dialog over fresh databases: the own clinic 123 with its
// federal department code, insurer 5 in the book, two district doctors,
// and the registry folder in a temporary directory.
#pragma once

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "periodreports/TfmPeriod.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace periodreports::testing {

// Keeps at most one dialog in w and opens it through open(), which fixes the kind and the day. The
// dialog works with globals such as ReportKind and RegistryFileName, so TearDown resets them for
// the next test.
class PeriodTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // An ASSERT that fails in the base class does not stop this function, so the failure is
        // checked before the rows are written.
        if (HasFatalFailure())
            return;
        row(QStringLiteral("INSURANCE"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Капитал"))
            .insert();
        row(QStringLiteral("OUR_HOSPITALS"))
            .set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
            .set(QStringLiteral("KOD_HOSPITAL"), 123)
            .set(QStringLiteral("SHORT_NAME"), QStringLiteral("Поликлиника 1"))
            .set(QStringLiteral("FULL_NAME"), QStringLiteral("Городская поликлиника № 1"))
            .set(QStringLiteral("PODR_FR"), QStringLiteral("ПФ-7"))
            .set(QStringLiteral("CURRENT_SELECTED"), 1)
            .insert();
        row(QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
            .insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Кабинет 3")).insert();
        core::testing::DoctorRow(rows(), 1).name(QStringLiteral("Терапевтов")).speciality(4).department(3)
            .set(QStringLiteral("DIST"), 1).set(QStringLiteral("SNILS"), QStringLiteral("12345678901")).insert();
        // DIST2 gives this doctor a second district, 3, besides 9; the first doctor has DIST
        // alone.
        core::testing::DoctorRow(rows(), 2).name(QStringLiteral("Участковая")).speciality(4).department(3)
            .set(QStringLiteral("DIST"), 9).set(QStringLiteral("DIST2"), 3)
            .set(QStringLiteral("SNILS"), QStringLiteral("98765432100")).insert();
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        saved = {HospitalLpuCode, CurrentLpuCode};
        // With 0 here and 123 below, file names carry 0123, as in r012307_240306; a reporting code
        // would take the clinic's place.
        HospitalLpuCode = 0;
        CurrentLpuCode = 123;
        CurrentLpuFullName = QStringLiteral("Городская поликлиника № 1");
        // Sends the registry files to the temporary folder, where output() and the tests' folder
        // listings look for them.
        dm->BackupPathTab = out.path();
        ASSERT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), 123));
        messages.clear();
    }
    void TearDown() override
    {
        // A dialog still on the screen is closed the normal way before it is destroyed, and while
        // the data module and the globals it uses are still there.
        if (w && w->isVisible())
            w->reject();
        w.reset();
        // The writer belongs to the class and may refer to locals of a finished test, so it must
        // not outlive that test.
        TfmPeriod::SetExamRegistryWriter(nullptr);
        registry().Clear();
        HospitalLpuCode = saved.first;
        CurrentLpuCode = saved.second;
        ReportKind = 0;
        RegistryFileName.clear();
        DatamodTest::TearDown();
    }
    // The dialog of `kind`, shown (so activated) on `today`.
    TfmPeriod &open(int kind, const QDate &today)
    {
        // Set before the dialog is built, since the kind decides which fields it shows.
        ReportKind = kind;
        w = std::make_unique<TfmPeriod>();
        // Has to come between building and showing: activation derives the proposed period from
        // this day.
        w->Run.Today = [today] { return today; };
        w->show();
        // Lets the pending activation run, so that the default values are in place when the caller
        // gets the dialog.
        QApplication::processEvents();
        return *w;
    }
    // Reads the database afresh at each call, so it shows what was really stored; null means that
    // no number has been taken yet.
    QVariant acc4() { return main().scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")); }
    QString output(const QString &name) const { return out.filePath(name); }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir out;
    std::unique_ptr<TfmPeriod> w;
    std::pair<int, int> saved;
};

} // namespace periodreports::testing
