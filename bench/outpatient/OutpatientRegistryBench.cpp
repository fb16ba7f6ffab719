// The outpatient registry of a month of 50 000 generated visits (10 000
// patients, one diagnosis per visit, a consultation service on every fifth)
// written through the run frame, against its peer, the same information
// through the client library alone (bench/outpatient/OutpatientPeer.h: one
// joined selection, the books read once into maps, every field the
// registry fills written into a DBF by hand). The two files are compared
// field by field first. Rounds alternate idle and then with every other
// core busy (Rounds.h); the RATIO lines are the pair-by-pair medians. Also
// prints the client library making the registry's own reads, the engine's
// share of the run.

#include "bench/common/BenchDatamod.h"
#include "bench/common/BestTime.h"
#include "bench/common/Rounds.h"
#include "bench/common/SameRecords.h"
#include "bench/outpatient/OutpatientPeer.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/OutpatientPricing.h"
#include "registries/OutpatientRecord.h"
#include "registries/OutpatientRegistry.h"
#include "registries/OutpatientRules.h"
#include "registries/RegistryLayout.h"

#include <ibase.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace platform::db;

namespace {

// VELLOR_BENCH_VISITS makes the month smaller, for counting instructions
// under a profiler rather than timing it.
int monthVisits = 50000;
int monthPatients = 10000;
const char *const kSelection =
    "select T1.*, T2.KOD from VISITS T1  left join SERVICES T2 on (T2.IDV = T1.IDV)where "
    "T1.DATE_INPUT>='2024-12-01' AND T1.DATE_INPUT<='2024-12-31' AND T1.PAYMENT=1 AND "
    "(HOSPITAL_KOD between 0 and 999999999) AND T1.PURPOSE in (2,3,4,5,6,8,10,11,12) AND ((COMP = 12) or (COMP = 7))";

void exec(Connection &db, const QString &sql) { Statement(db, sql).execute(); }

void fill(Connection &db)
{
    TransactionGuard guard(db);
    exec(db, QStringLiteral("INSERT INTO DEPARTMENT (ID, KOD, NAME) VALUES (1, 1, 'Терапия')"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS, KODD, V021, TARIFIN) "
                            "VALUES (1, 30, 'Терапевт', 0, 27, 76, 97)"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS, KODD, V021, TARIFIN) "
                            "VALUES (2, 39, 'Участковый', 0, 76, 76, 97)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT) "
                            "VALUES (1, 101, 'Врач', 30, 1)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT) "
                            "VALUES (2, 102, 'Врач', 39, 1)"));
    exec(db, QStringLiteral("INSERT INTO INSURANCE (ID, KOD, NAME, KOD_REGION) VALUES (1, 12, 'СМО', 70)"));
    int id = 0;
    const int tariffs[][3] = {{30, 2, 510}, {39, 2, 420}, {39, 3, 900}, {0, 2, 300}};
    for (const auto &[spec, type, price] : tariffs)
        exec(db, QStringLiteral("INSERT INTO TARIF (ID, OTD, WID, SPEC, VIDPA, TARIF_TYPE, DATEP, PRICE, MTR) "
                                "VALUES (%1, 99, 4, %2, 0, %3, '2024-01-01', %4, %4)")
                     .arg(++id)
                     .arg(spec)
                     .arg(type)
                     .arg(price));

    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, "
                                         "GENDER, MY_HOSPITAL_KOD, GIN_HOSP_KOD, KLADR, SNILS_KOD, FULL_ADDRESS, "
                                         "MEDCARD_KOD) VALUES (?, ?, 'Пётр', 'Сергеевич', ?, 'Мужской', 172, 172, "
                                         "'7000000100000', '112-233-445 95', 'г. Томск, ул. Ленина', ?)"));
    for (int p = 1; p <= monthPatients; ++p) {
        Params v;
        v.append(p).append(QStringLiteral("Иванов%1").arg(p % 997)).append(QDate(1930, 1, 1).addDays(p % 30000))
            .append(QString::number(p));
        patient.execute(v);
    }
    Statement visit(db, QStringLiteral("INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, DATE_INPUT, PURPOSE, "
                                       "WHERE_SERV_KOD, PAYMENT, DOCTOR, RESULT, POLNUM, COMP, CARE_GENDER, "
                                       "HOSPITAL_KOD, HANDLE_ID, EXTR_HELP) VALUES (?, ?, ?, ?, 3, 1, 1, ?, 1, "
                                       "'7000123456', 12, 'Электронн', 0, ?, 0)"));
    Statement diagnosis(db, QStringLiteral("INSERT INTO DISEASES (IDD, VISIT_ID, MKB_KOD, CASE_KOD, DISP_TYPE, "
                                           "IS_MAIN_IN_VISIT) VALUES (?, ?, 'I10', 1, 0, 1)"));
    Statement service(db, QStringLiteral("INSERT INTO SERVICES (IDS, IDV, KOD, P_DIRECT) VALUES (?, ?, "
                                         "'B01.047.001', 0)"));
    for (int v = 1; v <= monthVisits; ++v) {
        const QDate date = QDate(2024, 12, 1).addDays(v % 31);
        Params row;
        row.append(v).append(1 + v % monthPatients).append(date).append(date).append(1 + v % 2).append(v / 2);
        visit.execute(row);
        Params d;
        d.append(v).append(v);
        diagnosis.execute(d);
        if (v % 5 == 0)
            service.execute(d);
    }
    guard.commit();
}

struct QuietProgress : registries::RunProgress
{
    void Start(int) override {}
    void Step() override {}
    void Finish() override {}
    void Reset() override {}
};

// Our registry: the run frame with the outpatient body; the records written.
// `keep` receives the file's path instead of its removal.
int runRegistry(TDatamod &dm, const QString &folder, QString *keep = nullptr)
{
    dm.BackupPathTab = folder;
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    registries::OutpatientOptions o;
    o.currentLpuCode = 172;
    o.lpuKind = QStringLiteral("Главное ЛПУ");
    o.insurer = QStringLiteral("12");
    registries::RegistrySettings s;
    s.mode = 3;
    s.periodStart = QDate(2024, 12, 1);
    s.periodFinish = QDate(2024, 12, 31);
    s.insurer = o.insurer;
    registries::OutpatientRegistry registry(dm, o);
    QuietProgress progress;
    registries::RunContext context;
    registries::RunRegistry(dm, table, creator, s, registry.Body(), progress, &context);
    if (keep)
        *keep = QDir(folder).filePath(context.fileName);
    else
        QFile::remove(QDir(folder).filePath(context.fileName));
    return RecordCounter;
}

// The same reads as the registry's, through the client library: the
// selection (of the visits' columns the registry reads) and, planned as the registry plans them (near keys as ranges,
// the rest in short lists), the columns it reads of the patients,
// diagnoses and constant parameters, the services, the doctors'
// professions and the patients' visits. Shows how much of the run is the
// engine's.
long sameReads(rawfb::Attachment &a)
{
    rawfb::Transaction t(a);
    long rows = 0;
    {
        // The selection as the registry narrows it: the visits' columns it
        // reads, less those only a referral reads (this month has none).
        const QSet<QString> read = registries::OutpatientReadColumns() - registries::OutpatientReferralColumns();
        QStringList columns;
        rawfb::Prepared catalogue(a, t, "select RDB$FIELD_NAME from RDB$RELATION_FIELDS where "
                                        "RDB$RELATION_NAME = 'VISITS' order by RDB$FIELD_POSITION");
        catalogue.fetchAll(t, [&](const unsigned char *) {
            const QString name = QString::fromUtf8(catalogue.textAt(0)).trimmed();
            if (read.contains(name))
                columns << name;
        });
        const QByteArray selection =
            registries::SelectionOfVisitColumns(QString::fromLatin1(kSelection), columns).toUtf8();
        rawfb::Prepared p(a, t, selection.constData());
        rows += p.fetchAll(t);
    }
    QList<int> patients, visits;
    for (int p = 1; p <= monthPatients; ++p)
        patients << p;
    for (int v = 1; v <= monthVisits; ++v)
        visits << v;
    auto read = [&](const QString &head, const QString &key, const QString &tail, const QList<int> &keys) {
        const registries::KeyReads plan = registries::PlanKeyReads(keys);
        if (!plan.ranges.isEmpty()) {
            rawfb::Prepared p(a, t, (head + " where " + key + " between ? and ?" + tail).toUtf8().constData());
            for (const auto &[first, last] : plan.ranges) {
                p.setInt(0, first);
                p.setInt(1, last);
                rows += p.fetchAll(t);
            }
        }
        if (!plan.batches.isEmpty()) {
            const QString marks = QStringList(registries::KeyBatchSize, QStringLiteral("?")).join(QLatin1Char(','));
            rawfb::Prepared p(a, t, (head + " where " + key + " in (" + marks + ")" + tail).toUtf8().constData());
            for (const QList<int> &batch : plan.batches) {
                for (int i = 0; i < batch.size(); ++i)
                    p.setInt(unsigned(i), batch[i]);
                rows += p.fetchAll(t);
            }
        }
    };
    read("select " + registries::OutpatientPatientColumns() + " from PATIENT", "IDP", {}, patients);
    read("select VISIT_ID, IS_MAIN_IN_VISIT, IDD, " + registries::OutpatientDiseaseColumns() + " from DISEASES",
         "VISIT_ID", {}, visits);
    read("select IDP, " + registries::OutpatientConstParamColumns() + " from PATIENT_CONST_PARAMS", "IDP", {},
         patients);
    read("select IDV, KOD, P_DIRECT from SERVICES", "IDV", " order by IDV, IDS", visits);
    {
        rawfb::Prepared p(a, t, "select ID, KOD_PROFESSION from DOCTORS");
        rows += p.fetchAll(t);
    }
    read("select PATIENT_ID, HANDLE_ID, DOCTOR from VISITS", "PATIENT_ID", {}, patients);
    t.commit();
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int visits = qEnvironmentVariableIntValue("VELLOR_BENCH_VISITS"); visits >= 5) {
        monthVisits = visits;
        monthPatients = visits / 5;
    }
    QTemporaryDir home, out;
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    {
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler);
    }
    auto dm = bench::openDatamod(home.path(), mainDb.path(), tabDb.path());
    CurrentLpuCode = 172;
    HospitalLpuCode = 0;

    rawfb::Attachment a(mainDb.params());
    const QString peerPath = QDir(out.path()).filePath(QStringLiteral("PEER.DBF"));
    const outpatientpeer::Settings settings;
    {
        QString oursPath;
        const int written = runRegistry(*dm, out.path(), &oursPath);
        const long peerWritten = outpatientpeer::Write(a, settings, peerPath);
        if (written != monthVisits)
            qFatal("wrote %d records of %d visits", written, monthVisits);
        if (!bench::sameRecords(oursPath, peerPath))
            qFatal("the peer's file is not the registry's");
        std::printf("%ld records by the peer\n", peerWritten);
        QFile::remove(oursPath);
    }
    const int rounds = qEnvironmentVariableIsSet("VELLOR_BENCH_ROUNDS")
                           ? qMax(1, qEnvironmentVariableIntValue("VELLOR_BENCH_ROUNDS"))
                           : 5;
    const bench::IdleAndBusy r = bench::measureIdleAndBusy(
        "outpatient registry of 50 000 visits vs the same information through the client library", rounds,
        [&] { return runRegistry(*dm, out.path()); }, [&] { return outpatientpeer::Write(a, settings, peerPath); },
        bench::Targets{1.1, 1.2, 0});
    double reads = 1e300;
    for (int round = 0; round < 3; ++round)
        reads = std::min(reads, bestMs([&] { return sameReads(a); }, 1));
    printComparison("outpatient registry of 50 000 visits (idle median) vs the registry's own reads through the "
                    "client library (best of 3)",
                    r.idle.oursWall().median, reads);
    return 0;
}
