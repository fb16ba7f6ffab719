// The outpatient registry of a month of 50 000 generated visits (10 000
// patients, one diagnosis per visit, a consultation service on every fifth)
// written through the run frame, against the client library reading the
// same information in one joined selection (the visits with their
// patients, constant parameters, main diagnoses and services) plus 50 000
// records of the registry's layout written to a DBF by hand. Also against
// the client library making the registry's own reads (no records written),
// the engine's share of the run. Prints the ratio against the joined
// selection and raw write last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/IniFile.h"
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
int runRegistry(TDatamod &dm, const QString &folder)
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
    QFile::remove(QDir(folder).filePath(context.fileName));
    return RecordCounter;
}

// The peer: the same information the registry writes, read as one joined
// selection through the client library (each visit with its patient, the
// patient's constant parameters, the visit's main diagnosis and its
// service), and a record per row written to a DBF of the registry's layout
// by hand: the header as the layout makes it, each record's bytes put
// straight into a buffer.
struct RawField {
    const char *dbf;     // the record's field
    const char *column;  // what fills it; null: a fixed value
    const char *fixed;
};
const RawField kRawFields[] = {
    {"NAME_1", "P.LAST_NAME", nullptr},     {"NAME_2", "P.FIRST_NAME", nullptr},
    {"NAME_3", "P.MIDDLE_NAME", nullptr},   {"POL", "P.GENDER", nullptr},
    {"DAT_BORN", "P.BIRTHDAY", nullptr},    {"MR", "P.MR", nullptr},
    {"SNILS", "P.SNILS_KOD", nullptr},      {"DOM", "P.HOUSE_NUMBER", nullptr},
    {"KORP", "P.KORPUS_NAME", nullptr},     {"KWAR", "P.FLAT_NUMBER", nullptr},
    {"TPADDRES", "P.FULL_ADDRESS", nullptr}, {"HIST_NOM", "P.MEDCARD_KOD", nullptr},
    {"LPU", "P.MY_HOSPITAL_KOD", nullptr},  {"WEIGHT", "C.WEIGHT", nullptr},
    {"POLIS_SER", "T1.POLSERIA", nullptr},  {"POLIS_NUM", "T1.POLNUM", nullptr},
    {"DAT_POST", "T1.DATE_VISIT", nullptr}, {"DAT_WYPIS", "T1.DATE_VISIT", nullptr},
    {"HANDLE_ID", "T1.HANDLE_ID", nullptr}, {"REZULT", "T1.RESULT", nullptr},
    {"KODVR", "T1.DOCTOR", nullptr},        {"MKB1", "D.MKB_KOD", nullptr},
    {"COD_USL", "T2.KOD", nullptr},         {"SPEC", nullptr, "30"},
    {"SUM1", nullptr, "510.00"},            {"FULL_SUM", nullptr, "510.00"},
};

QByteArray sameInformationSql()
{
    QByteArray sql = "select ";
    bool first = true;
    for (const RawField &f : kRawFields) {
        if (!f.column)
            continue;
        if (!first)
            sql += ", ";
        sql += f.column;
        first = false;
    }
    sql += " from VISITS T1 left join SERVICES T2 on (T2.IDV = T1.IDV) left join PATIENT P on (P.IDP = "
           "T1.PATIENT_ID) left join PATIENT_CONST_PARAMS C on (C.IDP = T1.PATIENT_ID) left join DISEASES D on "
           "(D.VISIT_ID = T1.IDV and D.IS_MAIN_IN_VISIT = 1) where T1.DATE_INPUT>='2024-12-01' AND "
           "T1.DATE_INPUT<='2024-12-31' AND T1.PAYMENT=1 AND (HOSPITAL_KOD between 0 and 999999999) AND "
           "T1.PURPOSE in (2,3,4,5,6,8,10,11,12) AND ((COMP = 12) or (COMP = 7))";
    return sql;
}

char cp866(char16_t c)
{
    if (c < 0x80) return char(c);
    if (c >= 0x410 && c <= 0x43F) return char(0x80 + (c - 0x410));
    if (c >= 0x440 && c <= 0x44F) return char(0xE0 + (c - 0x440));
    if (c == 0x401) return char(0xF0);
    if (c == 0x451) return char(0xF1);
    return '?';
}

struct RawSlot {
    int column;    // output column, -1 for a fixed value
    const char *fixed;
    char type;     // C, N, D, L
    int offset, length;
};

// One cell: text left-aligned (CP866), numbers right-aligned, dates
// YYYYMMDD; nothing for NULL.
void putCell(const rawfb::Prepared &p, const RawSlot &s, char *out)
{
    char text[64];
    QByteArray value;
    int len = 0;
    const char *src = nullptr;
    if (s.column < 0) {
        src = s.fixed;
        len = int(std::strlen(src));
    } else {
        if (p.isNull(unsigned(s.column)))
            return;
        switch (p.typeAt(unsigned(s.column))) {
        case SQL_TYPE_DATE: {
            const QDate d = QDate(1858, 11, 17).addDays(p.intAt(unsigned(s.column)));
            len = std::snprintf(text, sizeof text, "%04d%02d%02d", d.year(), d.month(), d.day());
            src = text;
            break;
        }
        case SQL_SHORT: case SQL_LONG: case SQL_INT64:
            len = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(p.intAt(unsigned(s.column))));
            src = text;
            break;
        default: {
            value = p.textAt(unsigned(s.column));
            while (!value.isEmpty() && value.back() == ' ')
                value.chop(1);
            src = value.constData();
            len = int(value.size());
            break;
        }
        }
    }
    if (s.type == 'N') {
        const int n = std::min(len, s.length);
        std::memcpy(out + s.length - n, src, size_t(n));
        return;
    }
    const QString decoded = QString::fromUtf8(src, len);
    const int n = std::min(int(decoded.size()), s.length);
    for (int i = 0; i < n; ++i)
        out[i] = cp866(decoded.at(i).unicode());
}

long plainRun(rawfb::Attachment &a, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("PLAIN.DBF"));
    QFile::remove(path);
    platform::dbf::DbfCreator creator;
    creator.addFields(registries::MainRegistryLayout(3));
    creator.create(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    const QByteArray header = file.read(32);
    const int headerLength = quint8(header[8]) | quint8(header[9]) << 8;
    const int recordLength = quint8(header[10]) | quint8(header[11]) << 8;
    file.seek(32);
    const QByteArray descriptors = file.read(headerLength - 32);
    QHash<QByteArray, RawSlot> fields;
    int offset = 1;
    for (int d = 0; d + 32 <= descriptors.size() && descriptors[d] != '\r'; d += 32) {
        const QByteArray name(descriptors.constData() + d, int(qstrnlen(descriptors.constData() + d, 11)));
        const int length = quint8(descriptors[d + 16]);
        fields.insert(name, {-1, nullptr, descriptors[d + 11], offset, length});
        offset += length;
    }
    std::vector<RawSlot> rawSlots;
    int column = 0;
    for (const RawField &f : kRawFields) {
        RawSlot s = fields.value(f.dbf);
        s.column = f.column ? column++ : -1;
        s.fixed = f.fixed;
        rawSlots.push_back(s);
    }
    const RawSlot number = fields.value("N_ZAP");

    rawfb::Transaction t(a);
    rawfb::Prepared p(a, t, sameInformationSql().constData());
    file.seek(headerLength);
    QByteArray chunk;
    chunk.reserve(recordLength * 256);
    QByteArray record(recordLength, ' ');
    long n = 0;
    p.fetchAll(t, [&](const unsigned char *) {
        std::memset(record.data(), ' ', size_t(recordLength));
        ++n;
        char text[16];
        const int len = std::snprintf(text, sizeof text, "%ld", n);
        std::memcpy(record.data() + number.offset + number.length - len, text, size_t(len));
        for (const RawSlot &s : rawSlots)
            putCell(p, s, record.data() + s.offset);
        chunk += record;
        if (chunk.size() >= recordLength * 256) {
            file.write(chunk);
            chunk.clear();
        }
    });
    chunk += '\x1A';
    file.write(chunk);
    t.commit();
    const quint32 count = quint32(n);
    const char bytes[4] = {char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
    file.seek(4);
    file.write(bytes, 4);
    file.close();
    return n;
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
    {
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb.path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb.path());
    }
    auto dm = std::make_unique<TDatamod>(home.path());
    if (!dm->IsConnected())
        qFatal("%s", qPrintable(dm->LastConnectionError));
    CurrentLpuCode = 172;
    HospitalLpuCode = 0;

    rawfb::Attachment a(mainDb.params());
    double ours = 1e300, plain = 1e300, reads = 1e300;
    int written = 0;
    long fetched = 0;
    for (int round = 0; round < 5; ++round) {  // alternated, best of each: the machine is shared
        plain = std::min(plain, bestMs([&] { return fetched = plainRun(a, out.path()); }, 1));
        ours = std::min(ours, bestMs([&] { return written = runRegistry(*dm, out.path()); }, 1));
        reads = std::min(reads, bestMs([&] { return sameReads(a); }, 1));
    }
    if (written != monthVisits || fetched != monthVisits)
        qFatal("wrote %d records and fetched %ld rows of %d visits", written, fetched, monthVisits);
    printComparison("outpatient registry of 50 000 visits vs the registry's own reads through the client library",
                    ours, reads);
    printComparison("outpatient registry of 50 000 visits vs the same information joined and written raw", ours,
                    plain);
    printRatio("outpatient registry of 50 000 visits vs the same information joined and written raw", ours / plain,
               1.2);
    return 0;
}
