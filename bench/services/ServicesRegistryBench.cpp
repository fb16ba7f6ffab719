// The services registry for mutual settlements (mode 5) of a month of 50 000
// generated services (10 000 patients, five service codes of the price
// list, one patient in ten with constant parameters) written through the run
// frame, against its peer, the same information through the client library
// alone (bench/services/ServicesPeer.h: one joined selection, the books
// read once into maps, the registry's record written into a DBF by hand).
// The two files are compared field by field first. Rounds alternate idle and
// then with every other core busy (Rounds.h); the RATIO lines are the
// pair-by-pair medians.

#include "bench/common/BenchDatamod.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Rounds.h"
#include "bench/common/SameRecords.h"
#include "bench/services/ServicesPeer.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryLayout.h"
#include "registries/ServicesRegistry.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace platform::db;

namespace {

// main stops unless both writers return exactly this number, so fill may only create services that
// the registry selects.
constexpr int kServices = 50000;
// Spreads the services evenly: 50 000 / 10 000 gives each patient five.
constexpr int kPatients = 10000;
const char *const kSelection =
    "select T1.*,T2.*  from SERVICES T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID) where (T1.DATE_INPUT "
    "between '2024-03-01' and '2024-03-31') and not (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and "
    "(((T1.NAPR_TYPE<>2) and (T1.NAPR_TYPE<>11)) or (T1.NAPR_TYPE IS NULL)) and (T1.PAYMENT=1) AND ((T1.SMO = 12) "
    "or (T1.SMO = 7))";
// The length is tied to the s % 5 in fill, which indexes this array; a shorter list would be read
// past its end.
const char *const kCodes[] = {"A05.10.006", "A04.16.001", "A06.09.005", "B03.016.003", "A09.05.023"};

void exec(Connection &db, const QString &sql) { Statement(db, sql).execute(); }

// Builds the whole data set in one transaction, reference rows first. The rows refer to each other
// by code: a service's KODVR 1001 is the doctor's KOD, and the doctor's 30 is the profession's
// KOD. Changing one side alone breaks the link.
void fill(Connection &db)
{
    TransactionGuard guard(db);
    exec(db, QStringLiteral("INSERT INTO DEPARTMENT (ID, KOD, NAME) VALUES (1, 1, 'Поликлиника')"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS, KODD, V021, TARIFIN) "
                            "VALUES (1, 30, 'Терапевт', 0, 27, 76, 97)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT, OKATO) "
                            "VALUES (1, 1001, 'Врач', 30, 1, '69000')"));
    // KOD 12 is the insurer that the patients (COMPANY_KOD) and services (SMO) carry and that
    // runRegistry asks for.
    exec(db, QStringLiteral("INSERT INTO INSURANCE (ID, KOD, NAME, KOD_REGION) VALUES (1, 12, 'СМО', 70)"));
    int id = 0;
    // One price for each code, dated before the month begins. LPU 234 equals the clinic code given
    // to the registry and to the peer.
    for (const char *code : kCodes)
        exec(db, QStringLiteral("INSERT INTO TARIFUSL (ID, COD_USL, DAT, PRICE, MTR_PRICE, LPU, OKATO_MP) "
                                "VALUES (%1, '%2', '2024-01-01', 200, 260, 234, '69000')")
                     .arg(++id)
                     .arg(QString::fromLatin1(code)));

    // Prepared once and executed for each patient; only the number, surname, birthday and card
    // number vary.
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, "
                                         "GENDER, MY_HOSPITAL_KOD, COMPANY_KOD, KLADR, SNILS_KOD, FULL_ADDRESS, "
                                         "MEDCARD_KOD) VALUES (?, ?, 'Пётр', 'Сергеевич', ?, 'Мужской', 172, 12, "
                                         "'7000000100000', '112-233-445 95', 'г. Томск, ул. Ленина', ?)"));
    Statement constant(db, QStringLiteral("INSERT INTO PATIENT_CONST_PARAMS (IDP, DLIT, WEIGHT, KIN_NUMP) "
                                          "VALUES (?, 1, 3200, '7000999')"));
    // Patient 1000 becomes Иванов3 (1000 % 997). Birthdays run from 1930-01-02 to 1957-05-19, so
    // no newborn arises, a case on which the peer would stop.
    for (int p = 1; p <= kPatients; ++p) {
        Params v;
        v.append(p).append(QStringLiteral("Иванов%1").arg(p % 997)).append(QDate(1930, 1, 1).addDays(p % 30000))
            .append(QString::number(p));
        patient.execute(v);
        // Patient 10 gets service 9, whose code is kCodes[4]. The same holds for each multiple of
        // ten, so services with constant parameters all carry the last code.
        if (p % 10 == 0)
            constant.execute(Params{p});
    }
    Statement service(db, QStringLiteral("INSERT INTO SERVICES (IDS, PATIENT_ID, KOD, KODVR, KOLVO, DATEN, DATEK, "
                                         "DATE_INPUT, SUMMA, P_DIRECT, PAYMENT, SMO, LPU, POLNUM, VPOLIS, IDV) "
                                         "VALUES (?, ?, ?, 1001, 1, ?, ?, ?, 150, 1, 1, 12, 172, '7000123', "
                                         "'Электронн', 0)"));
    for (int s = 1; s <= kServices; ++s) {
        // The remainder 0 to 30 keeps each date within March. Patient 1 has services 10 000, 20
        // 000 and so on to 50 000, which fall on 19, 6, 24, 11 and 29 March.
        const QDate date = QDate(2024, 3, 1).addDays(s % 31);
        Params row;
        row.append(s).append(1 + s % kPatients).append(QString::fromLatin1(kCodes[s % 5])).append(date)
            .append(date).append(date);
        service.execute(row);
    }
    // Must come before the registry and the peer read: other connections see only committed rows.
    guard.commit();
}

// Satisfies the run frame's progress interface with empty calls, so no display work enters the
// timing.
struct QuietProgress : registries::RunProgress
{
    void Start(int) override {}
    void Step() override {}
    void Finish() override {}
    void Reset() override {}
};

// Our registry: the run frame with the services body; the records written.
// `keep` receives the file's path instead of its removal.
int runRegistry(TDatamod &dm, const QString &folder, QString *keep = nullptr)
{
    dm.BackupPathTab = folder;
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    registries::ServicesOptions o;
    // The mode and the insurer go into both the options and the run settings, and have to agree.
    o.mode = 5;
    o.currentLpuCode = 234;
    o.insurer = QStringLiteral("12");
    registries::RegistrySettings s;
    s.mode = 5;
    // The same month as fill's dates and the defaults of servicespeer::Settings; change all three
    // together.
    s.periodStart = QDate(2024, 3, 1);
    s.periodFinish = QDate(2024, 3, 31);
    s.insurer = o.insurer;
    registries::ServicesRegistry registry(dm, o);
    QuietProgress progress;
    registries::RunContext context;
    registries::RunRegistry(dm, table, creator, s, registry.Body(), progress, &context);
    // The name is known only after the run, through the context. Without keep the file is deleted,
    // so repeated rounds don't pile up files.
    if (keep)
        *keep = QDir(folder).filePath(context.fileName);
    else
        QFile::remove(QDir(folder).filePath(context.fileName));
    return RecordCounter;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which picks its platform plugin on construction. A value
    // already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home, out;
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    {
        // The inner scope ends the filling connection before the measured ones open.
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler);
    }
    auto dm = bench::openDatamod(home.path(), mainDb.path(), tabDb.path());
    CurrentLpuCode = 234;
    HospitalLpuCode = 0;

    rawfb::Attachment a(mainDb.params());
    const QString peerPath = QDir(out.path()).filePath(QStringLiteral("PEER.DBF"));
    const servicespeer::Settings settings;
    {
        QString oursPath;
        const int written = runRegistry(*dm, out.path(), &oursPath);
        const long peerWritten = servicespeer::Write(a, settings, peerPath);
        // Checked before the comparison, since two files that were equally short could still match
        // each other.
        if (written != kServices || peerWritten != kServices)
            qFatal("wrote %d records and the peer %ld of %d services", written, peerWritten, kServices);
        if (!bench::sameRecords(oursPath, peerPath))
            qFatal("the peer's file is not the registry's");
        // runRegistry left this file in place because it was given oursPath.
        QFile::remove(oursPath);
    }
    // Five rounds when the variable is unset; zero, a negative number or unreadable text gives
    // one.
    const int rounds = qEnvironmentVariableIsSet("VELLOR_BENCH_ROUNDS")
                           ? qMax(1, qEnvironmentVariableIntValue("VELLOR_BENCH_ROUNDS"))
                           : 5;
    // Each side is timed from query to finished file; the registry's time also includes deleting
    // its file, while the peer reuses one path.
    bench::measureIdleAndBusy("services registry of 50 000 services vs the same information through the client "
                              "library",
                              rounds, [&] { return runRegistry(*dm, out.path()); },
                              [&] { return servicespeer::Write(a, settings, peerPath); }, bench::Targets{2.0, 2.0, 0});
    return 0;
}
