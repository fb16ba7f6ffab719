// A database of emergency calls for the call registry's tests: patients,
// calls with the usual values unless a test says otherwise, the reference
// rows the record reads, and a run of mode 9 over them with today fixed.
#pragma once

#include "core/Registry.h"
#include "platform/db/testing/ByHand.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "RegistryDbTest.h"
#include "core/testing/DomainRows.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/CallsRegistry.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

#include <memory>

namespace calls_testing {

// Counts the steps and keeps the announced maximum, which is -1 until Start is called. Finish and
// Reset do nothing, so the numbers can still be read after a run, and the steps of several runs in
// one test add up.
struct CountingProgress : registries::RunProgress
{
    int steps = 0, maximum = -1;
    void Start(int max) override { maximum = max; }
    void Step() override { ++steps; }
    void Finish() override {}
    void Reset() override {}
};

// A test inserts rows with the helpers, calls reloadReferences(), then run(), and reads the result
// through written() or filePath(). The table, the creator and the progress live as long as the
// test, while state and context are renewed by each run.
class CallsFixture : public RegistryDbTest
{
protected:
    CallsFixture() : RegistryDbTest(298, 298) {}
    void SetUp() override
    {
        RegistryDbTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before anything relies on the database.
        if (HasFatalFailure())
            return;
        // The tests compare these totals with the sums of their own runs, so each test starts from
        // zero.
        SharedAmount = SecondAccountSum = 0;
        RecordCounter = 0;
        // The handler stores the protocol in members and shows no window. It captures `this`, so
        // TearDown has to remove it before the fixture goes away.
        registry().SetLink(links::ShowProtocol, [this](const QString &caption, const QString &text) {
            protocolCaption = caption;
            protocolText = text;
            // The protocol follows the end message.
            messagesBeforeProtocol = messages.texts();
        });
        // Drops what the setup may have reported, so that the list holds only the messages of the
        // test itself.
        messages.clear();
        // A DBF header stores the date of the last update. With the current date the file would
        // differ from day to day and could not be compared byte for byte.
        table.setUpdateDate(QDate(2024, 4, 2));
        creator.setUpdateDate(QDate(2024, 4, 2));
    }
    void TearDown() override
    {
        // Unlinked first, so that nothing can call the handler once the fixture it points to is
        // being taken down.
        registry().SetLink(links::ShowProtocol, nullptr);
        RegistryDbTest::TearDown();
    }

    // A patient, a man unless `gender` says otherwise.
    core::testing::PatientRow patient(int idp, const QString &last, const QString &first = QStringLiteral("Иван"),
                                      const QString &middle = QStringLiteral("Петрович"),
                                      const QString &gender = QStringLiteral("Мужской"))
    {
        // The row is returned before it is written: the caller adds columns and must end the chain
        // with insert(), otherwise the patient does not exist in the database.
        core::testing::PatientRow row(rows(), idp);
        row.name(last, first, middle).set(QStringLiteral("GENDER"), gender);
        return row;
    }
    // A call of patient `idp` entered on 10.03.2024, insurer 5, help on the
    // spot from 10:00 to 10:40; `values` replace or add columns (an invalid
    // QVariant writes NULL).
    void call(int id, int idp, const QMap<QString, QVariant> &values = {})
    {
        // The call number is derived from the id, so call 1 is found as 101 in the file.
        QMap<QString, QVariant> v{
            {"ID_SMP_CALLS", id},
            {"PATIENT_ID", idp},
            {"CALL_NUMBER", 100 + id},
            {"CALL_DATE", QDate(2024, 3, 10)},
            {"DATE_INPUT", QDate(2024, 3, 10)},
            {"SMO", 5},
            {"CALL_RESULT", QStringLiteral("Помощь на месте")},
            {"CALL_TIME", QTime(10, 0)},
            {"CALL_TIME_END", QTime(10, 40)},
        };
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        // The `this->` is needed, because the new variable `row` already hides the method of the
        // same name in its own initializer.
        auto row = this->row(QStringLiteral("SMP_CALLS"));
        // An invalid value leaves its column out of the insert. This is how a test takes away a
        // default, as with {"CALL_TIME_END", QVariant()}.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.value().isValid())
                row.set(it.key(), it.value());
        row.insert();
    }
    // The tariff book of the emergency department (99) is not empty.
    void departmentTariff()
    {
        // The id 9901 keeps clear of the small ids that tests pass to callTariff(), which writes
        // to the same table.
        row(QStringLiteral("TARIF"))
            .set(QStringLiteral("ID"), 9901)
            .set(QStringLiteral("OTD"), 99)
            .set(QStringLiteral("WID"), 4)
            .insert();
    }
    // A tariff of department 92 for speciality `spec` from `from`.
    void callTariff(int id, int spec, const QDate &from, const QString &mtr)
    {
        // `from` is the first day of the price and there is no end date: a later row for the same
        // speciality takes over from its own start. A `spec` of 0 serves specialities without a
        // row of their own.
        row(QStringLiteral("TARIF"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("OTD"), 92)
            .set(QStringLiteral("WID"), 4)
            .set(QStringLiteral("SPEC"), spec)
            .set(QStringLiteral("DATEP"), from)
            .set(QStringLiteral("MTR"), mtr)
            .insert();
    }
    void profession(int kod, int kodd, int v021, int tarifin)
    {
        // The last three columns come out in the call's record as PRVS, PRVS21 and PROFIL.
        row(QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), kod)
            .set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("NAME"), QStringLiteral("Специальность %1").arg(kod))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 0)
            .set(QStringLiteral("KODD"), kodd)
            .set(QStringLiteral("V021"), v021)
            .set(QStringLiteral("TARIFIN"), tarifin)
            .insert();
    }
    // A doctor of department 1 with a speciality and a position.
    void doctor(int kod, int speciality, int dolg)
    {
        // Department 1 is shared by all doctors of a test, so it is inserted with the first one
        // only; a second doctor() call finds it there.
        if (count(QStringLiteral("select count(*) from DEPARTMENT where KOD = 1")) == 0)
            row(QStringLiteral("DEPARTMENT"))
                .set(QStringLiteral("ID"), 1)
                .set(QStringLiteral("KOD"), 1)
                .set(QStringLiteral("NAME"), QStringLiteral("СМП"))
                .insert();
        core::testing::DoctorRow(rows(), kod).speciality(speciality).department(1).set(QStringLiteral("KOD_DOLG"), dolg).insert();
    }
    // The reference datasets read the rows the test wrote.
    void reloadReferences()
    {
        // Only closes the datasets, so it belongs after the last reference row and before run(). A
        // name for which dataSet() gives null is passed over.
        for (const char *name : {"cdsDoctor", "cdsProfession", "cdsRegions", "cdsInsur", "cdsWPlaces"})
            if (auto *ds = dm->dataSet(QString::fromLatin1(name)))
                ds->Close();
    }

    registries::RegistrySettings settings(const QString &insurer = QStringLiteral("5")) const
    {
        registries::RegistrySettings s;
        s.mode = 9;
        s.periodStart = QDate(2024, 3, 1);
        s.periodFinish = QDate(2024, 3, 31);
        s.insurer = insurer;
        // A fixed day within the period keeps the result independent of the clock.
        s.today = QDate(2024, 3, 20);
        s.showBox = platform::ui::showBox;
        // The protocol window, as the registry window hands it.
        s.showProtocol = [](const QString &caption, const QString &text) {
            if (const auto show = registry().Link(links::ShowProtocol))
                show(caption, text);
        };
        return s;
    }
    registries::RunOutcome run(const registries::RegistrySettings &s, bool outOfRegion = false)
    {
        // Each run gets a fresh state and context, so nothing is carried over from an earlier run
        // in the same test. The state is shared with the registry body, and the test can still
        // look at it afterwards.
        state = std::make_shared<registries::CallsRunState>();
        state->outOfRegion = outOfRegion;
        context = registries::RunContext();
        // A returned text means that the insurer is refused. It is shown as a message and the run
        // ends before RunRegistry is called, so the context stays empty.
        if (const auto refused = registries::StartCallsRegistry(s.insurer, outOfRegion)) {
            platform::ui::showBox(*refused);
            return registries::RunOutcome::InsurerRefused;
        }
        return registries::RunRegistry(*dm, table, creator, s, registries::CallsRegistryBody(*dm, state), progress,
                                       &context);
    }
    // Meaningful only after a run that has put its file name into the context.
    QString filePath() const { return QDir(out.path()).filePath(context.fileName); }
    // The file of the last run, open for reading.
    std::unique_ptr<platform::dbf::DbfTable> written()
    {
        auto check = std::make_unique<platform::dbf::DbfTable>();
        check->open(filePath(), platform::dbf::DbfTable::Access::ReadOnly);
        return check;
    }
    // Writes straight to the database, to every row of SYSTEM_OPTIONS, and then closes the dataset
    // so that the old value is not kept in use.
    void setAcc4(const QVariant &v)
    {
        platform::db::Params p;
        p.append(v);
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = ?"), p);
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    }
    int acc4() { return scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(); }

    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    CountingProgress progress;
    std::shared_ptr<registries::CallsRunState> state;
    registries::RunContext context;
    QString protocolCaption, protocolText;
    QStringList messagesBeforeProtocol;
};

} // namespace calls_testing
