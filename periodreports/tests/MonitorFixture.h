// The monitoring files over fresh databases: the own clinic 123 with its
// responsible person, departments 1 (admission), 5 (federal code 7) and 8
// (12), bed profile 3 (federal code 31), a doctor with SNILS and one
// without, and the program folder in a temporary directory. The clock
// stands at 21:00 of 15.03.2024, the report day of the expected files.
#pragma once

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "periodreports/MonitorFiles.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace periodreports::testing {

using platform::db::testing::RowBuilder;

// A row's columns gathered before it is written: a later value replaces
// an earlier one (the fixture's defaults).
struct Columns
{
    // A QVariantMap keeps one value per column, sorted by column name, so writeTo hands the
    // columns over in that order and not in the order they were set.
    QVariantMap values;
    // Returns the object itself so that calls chain. insert overwrites: after OTDEL 5 and then
    // OTDEL 8, the map holds 8 alone.
    Columns &set(const QString &column, const QVariant &value)
    {
        values.insert(column, value);
        return *this;
    }
    void writeTo(RowBuilder &row) const
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            row.set(it.key(), it.value());
    }
};

// gtest builds a new fixture object for each test, so the temporary folder and the MonitorFiles
// object are not shared between tests. The clinic codes and RegistryFileName are globals, and
// TearDown has to restore or empty them so that the next test does not inherit them.
class MonitorTest : public core::testing::DatamodTest
{
protected:
    static QDate day() { return QDate(2024, 3, 15); }
    static QDateTime now() { return QDateTime(day(), QTime(21, 0)); }

    void SetUp() override
    {
        DatamodTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
        // looked for here before rows are written.
        if (HasFatalFailure())
            return;
        row(QStringLiteral("OUR_HOSPITALS"))
            .set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
            .set(QStringLiteral("KOD_HOSPITAL"), 123)
            .set(QStringLiteral("SHORT_NAME"), QStringLiteral("Поликлиника 1"))
            .set(QStringLiteral("FULL_NAME"), QStringLiteral("Городская поликлиника № 1"))
            .set(QStringLiteral("FIOOTV"), QStringLiteral("Иванова А.А."))
            .set(QStringLiteral("DOTV"), QStringLiteral("главврач"))
            .set(QStringLiteral("TELOTV"), QStringLiteral("555-12-34"))
            .set(QStringLiteral("EMAILOTV"), QStringLiteral("a@b.ru"))
            .set(QStringLiteral("CURRENT_SELECTED"), 1)
            .insert();
        // The values are ID, KOD, NAME and EXTKOD. ID and KOD differ for the second and third rows
        // (2 and 5, 3 and 8), so code that takes one for the other finds the wrong department or
        // none. Admission has a null EXTKOD.
        const std::tuple<int, int, const char *, QVariant> departments[] = {
            {1, 1, "Приемное отделение", QVariant()}, {2, 5, "Терапия", 7}, {3, 8, "Хирургия", 12}};
        for (const auto &[id, kod, name, ext] : departments)
            row(QStringLiteral("OTDEL"))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .set(QStringLiteral("EXTKOD"), ext)
                .insert();
        // One profile with three different numbers: the key 1, the code 3 that addStay puts in
        // BED_TYPE, and 31 in TFOMS.
        row(QStringLiteral("PROFILK"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевтический"))
            .set(QStringLiteral("TFOMS"), 31)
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
            .set(QStringLiteral("SNILS"), QStringLiteral("12345678901")).insert();
        core::testing::DoctorRow(rows(), 2).name(QStringLiteral("Безснилсов")).speciality(4).department(3).insert();
        // The third patient has an empty middle name, so output for a person without one can be
        // checked too.
        for (const auto &[idp, last, first, middle] :
             {std::tuple{1, "Иванов", "Иван", "Петрович"}, std::tuple{2, "Петрова", "Анна", "Сергеевна"},
              std::tuple{3, "Сидоров", "Олег", ""}})
            core::testing::PatientRow(rows(), idp)
                .name(QString::fromUtf8(last), QString::fromUtf8(first), QString::fromUtf8(middle))
                .insert();
        // The rows above are written before the data module starts; the Locate below needs the
        // clinic's row to be in its dataset.
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        saved = {HospitalLpuCode, CurrentLpuCode};
        HospitalLpuCode = 0;
        CurrentLpuCode = 123;
        CurrentLpuFullName = QStringLiteral("Городская поликлиника № 1");
        // Makes clinic 123 the current row of the shared dataset. The field is F_KOD here, while
        // the table's column is KOD_HOSPITAL.
        ASSERT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), 123));
        SetProgramFolder(out.path());
        files = std::make_unique<MonitorFiles>(*dm, out.path());
        // A fixed clock gives the same day and hour on every run, which a comparison with stored
        // files needs.
        files->Now = [] { return now(); };
        files->ShowBox = platform::ui::showBox;
        // Drops whatever the start recorded, so that a test sees its own messages.
        messages.clear();
    }
    void TearDown() override
    {
        // Released before DatamodTest::TearDown, since the object was built on *dm.
        files.reset();
        registry().Clear();
        SetProgramFolder(QString());
        HospitalLpuCode = saved.first;
        CurrentLpuCode = saved.second;
        RegistryFileName.clear();
        DatamodTest::TearDown();
    }

    // A stay of help kind 1 with a policy in department 5 on profile 3.
    void addStay(int idh, int idp, const std::function<void(Columns &)> &more)
    {
        // The defaults go in first and `more` runs after them, so it can replace any of them. Stay
        // 7 gets policy P7 in department 5 unless `more` sets another value. `more` is called
        // without a check, so an empty function would throw.
        Columns c;
        c.set(QStringLiteral("IDH"), idh)
            .set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("HELPKIND"), 1)
            .set(QStringLiteral("OTDEL"), 5)
            .set(QStringLiteral("BED_TYPE"), 3)
            .set(QStringLiteral("POLNUM"), QStringLiteral("P") + QString::number(idh));
        more(c);
        RowBuilder r(rows(), QStringLiteral("STACIONAR"));
        c.writeTo(r);
        r.insert();
    }
    void addPlan(int id, const QVariant &kod, const QVariant &idpk, const std::function<void(RowBuilder &)> &more = {})
    {
        // Unlike addStay this fills the row builder directly, and `more` may be left out; when
        // given, it runs after the three fixed columns and before the insert.
        RowBuilder r(rows(), QStringLiteral("OTDSVD"));
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("KOD"), kod).set(QStringLiteral("IDPK"), idpk);
        if (more)
            more(r);
        r.insert();
    }

    QString output(const QString &name) const { return out.filePath(name); }
    static QByteArray read(const QString &path)
    {
        // A file that cannot be opened reads as empty, the same as a file of no bytes, so a caller
        // that cares has to check for emptiness.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString expectedPath(const QString &name)
    {
        return QStringLiteral(PERIODREPORTS_TEST_DATA "/monitor/") + name;
    }
    // The written file's lines, decoded.
    QStringList lines(const QString &name) const;

    // Removes the folder and its files when the fixture object is destroyed.
    QTemporaryDir out;
    std::unique_ptr<MonitorFiles> files;
    std::pair<int, int> saved;
};

} // namespace periodreports::testing
