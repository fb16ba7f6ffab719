// A database of hospital stays for the hospital registry's tests: the
// departments, patients and stays with the usual values unless a test says
// otherwise, the fund's tariff and group books of 2024, and a mode-7 run
// over them.
#pragma once

#include "RegistryDbTest.h"
#include "platform/db/testing/ByHand.h"
#include "core/testing/DomainRows.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/HospitalRegistry.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

#include <memory>

namespace hospital_testing {

// The maximum starts at -1 so that a run which never called Start differs from one started with 0
// steps. Finish and Reset leave the counts alone, so they can still be read after the run.
struct CountingProgress : registries::RunProgress
{
    int steps = 0, maximum = -1;
    void Start(int max) override { maximum = max; }
    void Step() override { ++steps; }
    void Finish() override {}
    void Reset() override {}
};

using Values = QMap<QString, QVariant>;

// A test first inserts its rows, then calls run(), then reads the result through records() or the
// database. The row helpers fill in usual values that fit one another: a plain stay() falls inside
// the period and the insurer of a plain options().
class HospitalFixture : public RegistryDbTest
{
protected:
    HospitalFixture() : RegistryDbTest(172, 172) {}
    void SetUp() override
    {
        RegistryDbTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        // The tests compare these totals with exact figures, such as 48000 and 2, which amounts
        // left over from an earlier test would upset.
        SharedAmount = 0;
        RecordCounter = 0;
        KsgOperationScheme.clear();
        messages.clear();
        // A DBF header holds the date of its last update. With a fixed date the file comes out the
        // same on whatever day the test is run.
        table.setUpdateDate(QDate(2024, 4, 2));
        creator.setUpdateDate(QDate(2024, 4, 2));
    }

    // ID and KOD get the same number, so a test can use one number for the department wherever it
    // is referred to.
    void department(int kod, const QString &name, int plBoln = 0, int extkod = 0)
    {
        row(QStringLiteral("OTDEL"))
            .set(QStringLiteral("ID"), kod)
            .set(QStringLiteral("KOD"), kod)
            .set(QStringLiteral("NAME"), name)
            .set(QStringLiteral("PL_BOLN"), plBoln)
            .set(QStringLiteral("EXTKOD"), extkod)
            .insert();
    }
    // A patient born on 01.01.1970 unless `birthday` says otherwise.
    core::testing::PatientRow patient(int idp, const QString &last, const QString &gender = QStringLiteral("Мужской"),
                                      const QDate &birthday = QDate(1970, 1, 1),
                                      const QString &first = QStringLiteral("Иван"),
                                      const QString &middle = QStringLiteral("Петрович"))
    {
        // The row is handed back before it is stored: the caller may add or replace columns and
        // must finish with insert().
        core::testing::PatientRow r(rows(), idp);
        r.name(last, first, middle).birthday(birthday).set(QStringLiteral("GENDER"), gender);
        return r;
    }
    // A number column of the database as a plain number.
    double number(const QString &sql)
    {
        const QVariant v = scalar(sql);
        return v.userType() == qMetaTypeId<platform::db::Numeric>() ? v.value<platform::db::Numeric>().toDouble()
                                                                     : v.toDouble();
    }
    // A stay of patient `idp` in department 10 from 01.03.2024 to
    // 11.03.2024 (10 bed days), insurer 5, period "0324", diagnosis I10,
    // cured; `values` replace or add columns (an invalid QVariant: NULL).
    void stay(int idh, int idp, const Values &values = {})
    {
        Values v{
            {"IDH", idh},
            {"IDP", idp},
            {"HISTORY_NUM", QStringLiteral("И-%1").arg(idh)},
            {"DATE_ENTER", QDate(2024, 3, 1)},
            {"DATE_LEAVE_OUT", QDate(2024, 3, 11)},
            {"BED_DAYS", 10},
            {"TOTAL_DLIT", 0},
            {"MKB_MAIN", QStringLiteral("I10")},
            {"HELPKIND", 1},
            {"OTDEL", 10},
            {"RESULT", 1},
            {"PERIOD_R", QStringLiteral("0324")},
            {"VIDFIN", 1},
            {"SMO", 5},
            {"KCK", 0},
        };
        // The map keeps one value for a column, so a test's value takes the place of the usual one
        // and no column is set twice on the row.
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        auto r = row(QStringLiteral("STACIONAR"));
        // An invalid value drops the column from the insert. With {"SMO", QVariant()}, for
        // example, the usual insurer 5 is not written.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.value().isValid())
                r.set(it.key(), it.value());
        r.insert();
    }
    // The operation points at its stay by `idh`. OSN has no usual value here, so a test that needs
    // the main operation or an order among the further ones passes it in `values`. Unlike stay(),
    // this does not leave out invalid values.
    void operation(int id, int idh, const QString &code, const QDate &date, const Values &values = {})
    {
        auto r = row(QStringLiteral("STAC_OPERATIONS"));
        r.set(QStringLiteral("ID_STAC_OPER"), id)
            .set(QStringLiteral("STACIONAR_ID"), idh)
            .set(QStringLiteral("OPER_USL"), code)
            .set(QStringLiteral("OPER_DATE"), date);
        for (auto it = values.begin(); it != values.end(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    // `wid` follows the care kind: 1 is the 24-hour price and 2 the day hospital's. The start date
    // of 2020 lies before the discharges used in the tests.
    void tariff(int id, int otd, int wid, const QString &price)
    {
        row(QStringLiteral("TARIF"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("OTD"), otd)
            .set(QStringLiteral("WID"), wid)
            .set(QStringLiteral("DATEP"), QDate(2020, 1, 1))
            .set(QStringLiteral("PRICE"), price)
            .insert();
    }
    // `v006` must agree with the rule that leads to the group: the books below use 1 for the st
    // codes and 2 for the ds codes.
    void group(int id, const QString &code, const QString &kp, int v006 = 1)
    {
        row(QStringLiteral("KSG"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("COD_KSG"), code)
            .set(QStringLiteral("KP"), kp)
            .set(QStringLiteral("V006"), v006)
            .set(QStringLiteral("DATEV"), QDate(2023, 1, 1))
            .insert();
    }
    // The rates of pricingBooks() are stored with OTD 0 and serve the stays of department 10, so a
    // department needs no rate of its own.
    void rate(const QString &kind, const QString &koef, int otd = 0)
    {
        row(QStringLiteral("KSGSPR"))
            .set(QStringLiteral("VIDSP"), kind)
            .set(QStringLiteral("KOEF"), koef)
            .set(QStringLiteral("OTD"), otd)
            .set(QStringLiteral("DATEV"), QDate(2023, 1, 1))
            .insert();
    }
    // A grouping rule of 2024: a diagnosis range or a service gives `ksg`.
    void rule(const QString &ksg, const QString &mkb1, const QString &mkb2, const QString &usl, int v006 = 1)
    {
        // The limits set here are the same in each rule, so two rules can differ only in the
        // group, the diagnosis range, the service and `v006`.
        auto r = row(QStringLiteral("KSG2COMB"));
        r.set(QStringLiteral("KSG"), ksg)
            .set(QStringLiteral("Y1"), 0)
            .set(QStringLiteral("Y2"), 150)
            .set(QStringLiteral("D1"), 0)
            .set(QStringLiteral("D2"), 0)
            .set(QStringLiteral("POL"), 0)
            .set(QStringLiteral("TIPR"), 0)
            .set(QStringLiteral("V006"), v006)
            .set(QStringLiteral("DLIT1"), 0)
            .set(QStringLiteral("DLIT2"), 999)
            .set(QStringLiteral("DAT"), QDate(2024, 1, 1));
        // Empty arguments leave their columns unset: a rule by service has no diagnosis range, and
        // a rule by diagnosis has no service. `mkb2` counts only when `mkb1` is given.
        if (!mkb1.isEmpty())
            r.set(QStringLiteral("MKB1"), mkb1).set(QStringLiteral("MKB2"), mkb2);
        if (!usl.isEmpty())
            r.set(QStringLiteral("USL"), usl);
        r.insert();
    }
    void wageShare(const QString &ksg, const QString &dzp)
    {
        // The number is the row count plus one, so the first row gets 1. It stays unique only
        // while rows are added through this method and none is deleted.
        row(QStringLiteral("KSGDZP"))
            .set(QStringLiteral("ID"), count(QStringLiteral("select count(*) from KSGDZP")) + 1)
            .set(QStringLiteral("KSG"), ksg)
            .set(QStringLiteral("DZP"), dzp)
            .insert();
    }
    // The books of the pricing tests: department 10 (tariffs 1000.00 24-hour,
    // 500.00 day hospital), admission department 99 (300.00 day hospital);
    // base rates 25000 and 15000, KTD 1.2, KUS 0.8; I10 gives st10.001 (0.5)
    // or ds10.001 (0.6), C50 st19.150 (2.0), J01 st20.001 (1.0, wage share
    // 0.6), the service A16.01.001 st16.001 (1.5).
    void pricingBooks()
    {
        // The ids are fixed, so this is called once in a test; further tariffs there start from 5
        // and further groups from 8. No OTDEL row is added: a test that needs the department calls
        // department() itself.
        tariff(1, 10, 1, QStringLiteral("1000.00"));
        tariff(2, 10, 2, QStringLiteral("500.00"));
        tariff(3, 99, 2, QStringLiteral("300.00"));
        tariff(4, 99, 1, QStringLiteral("200.00"));
        rate(QStringLiteral("BST"), QStringLiteral("25000"));
        rate(QStringLiteral("BSTDN"), QStringLiteral("15000"));
        rate(QStringLiteral("KTD"), QStringLiteral("1.2"));
        rate(QStringLiteral("KTDDN"), QStringLiteral("1.2"));
        rate(QStringLiteral("KUS"), QStringLiteral("0.8"));
        group(1, QStringLiteral("st10.001"), QStringLiteral("0.5"));
        group(2, QStringLiteral("ds10.001"), QStringLiteral("0.6"), 2);
        group(3, QStringLiteral("st19.150"), QStringLiteral("2.0"));
        group(4, QStringLiteral("st20.001"), QStringLiteral("1.0"));
        group(5, QStringLiteral("st16.001"), QStringLiteral("1.5"));
        // This group and the next have no grouping rule below. They are reached by scheme: "ivf1"
        // leads to ds02.008 and "amt02" to st36.013.
        group(6, QStringLiteral("ds02.008"), QStringLiteral("3.0"), 2);
        group(7, QStringLiteral("st36.013"), QStringLiteral("1.8"));
        // The same diagnosis range appears twice, with `v006` 1 here and 2 in the next rule, so
        // the care kind decides between st10.001 and ds10.001.
        rule(QStringLiteral("st10.001"), QStringLiteral("I10"), QStringLiteral("I10.9"), {});
        rule(QStringLiteral("ds10.001"), QStringLiteral("I10"), QStringLiteral("I10.9"), {}, 2);
        rule(QStringLiteral("st19.150"), QStringLiteral("C50"), QStringLiteral("C50.9"), {});
        rule(QStringLiteral("st20.001"), QStringLiteral("J01"), QStringLiteral("J01.9"), {});
        rule(QStringLiteral("st16.001"), {}, {}, QStringLiteral("A16.01.001"));
        wageShare(QStringLiteral("st20.001"), QStringLiteral("0.6"));
    }

    // The period is March 2024 and the insurer "5", which a stay with the usual values fits: it
    // ends on 11.03.2024 and has SMO 5.
    registries::HospitalOptions options(int kind = registries::DayAndNight) const
    {
        registries::HospitalOptions o;
        o.periodStart = QDate(2024, 3, 1);
        o.periodFinish = QDate(2024, 3, 31);
        o.kind = kind;
        o.insurer = QStringLiteral("5");
        return o;
    }
    // The period and the insurer are copied from the options, so the runner and the registry work
    // on the same selection. A test changes the options and leaves these to follow.
    registries::RegistrySettings settings(const registries::HospitalOptions &o) const
    {
        registries::RegistrySettings s;
        s.mode = 7;
        s.periodStart = o.periodStart;
        s.periodFinish = o.periodFinish;
        s.insurer = o.insurer;
        s.highCostTicked = o.highTech;
        s.showBox = platform::ui::showBox;
        return s;
    }
    // `shown`: the run's progress in place of the counting one.
    registries::RunOutcome run(const registries::HospitalOptions &o, registries::RunProgress *shown = nullptr)
    {
        // The context and the progress start afresh, so after several runs in one test they
        // describe the last one. SharedAmount and RecordCounter are not reset here.
        context = registries::RunContext();
        progress = CountingProgress();
        int admission = 0;
        // A returned text means refusal: it is shown, and the run ends before RunRegistry, with
        // the context still blank. Otherwise the call has set `admission`, which the registry
        // below needs, so the two steps cannot change places.
        if (const auto refused = registries::StartHospitalRegistry(*dm, o, admission)) {
            platform::ui::showBox(*refused);
            return registries::RunOutcome::InsurerRefused;
        }
        registries::HospitalRegistry registry(*dm, o, admission);
        return registries::RunRegistry(*dm, table, creator, settings(o), registry.Body(), shown ? *shown : progress,
                                       &context);
    }
    // This means something only after a run() that has put the file name into the context.
    QString filePath() const { return QDir(out.path()).filePath(context.fileName); }
    std::unique_ptr<platform::dbf::DbfTable> written()
    {
        // A second table opened read-only on the finished file shows what was written to disk,
        // apart from the state of `table`.
        auto check = std::make_unique<platform::dbf::DbfTable>();
        check->open(filePath(), platform::dbf::DbfTable::Access::ReadOnly);
        return check;
    }
    // The file's records, field by field as text.
    QList<QMap<QString, QString>> records()
    {
        QList<QMap<QString, QString>> all;
        auto file = written();
        for (file->first(); !file->eof(); file->next()) {
            // The fields are keyed by name, so their order in the file is lost. Asking a QMap for
            // a name it lacks gives empty text: check the spelling when a test expects an empty
            // field.
            QMap<QString, QString> r;
            for (int i = 0; i < file->fieldCount(); ++i)
                r.insert(file->field(i).name, file->asString(i));
            all << r;
        }
        return all;
    }
    void setAcc4(const QVariant &v)
    {
        platform::db::Params p;
        p.append(v);
        platform::db::testing::byHand(rows(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = ?"), p);
        // The open data set would keep the row it has already read. Closing it makes the next use
        // fetch the new ACC4.
        dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    }
    // Reads the database directly and not through cdsSystemOptions, so it shows the stored value.
    // NULL reads as 0.
    int acc4() { return scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")).toInt(); }

    // run() hands this table to the runner, while the record tests create their own file with it
    // and fill it without a run.
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    CountingProgress progress;
    registries::RunContext context;
};

} // namespace hospital_testing
