// The adults' examination registry (kind 3) of 10 000 generated first-stage
// cards, each with three examinations (four services), written by
// ExamRegistryRun, against the client library's plain fetch of the same
// joined rows with the same per-card look-ups run bare (each prepared once):
// the patient's constant parameters, the first diagnosis, the case tariff
// and two service tariffs per service. The peer runs them card by card as
// the measure; the registry reads the first two a hundred cards at a time
// and each tariff once. Prints the ratio last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistry.h"
#include "periodreports/PeriodRun.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace platform::db;

namespace {

constexpr int kCards = 10000;

void exec(Connection &db, const QString &sql) { Statement(db, sql).execute(); }

void fill(Connection &db)
{
    TransactionGuard guard(db);
    exec(db, QStringLiteral("INSERT INTO DEPARTMENT (ID, KOD, NAME) VALUES (1, 1, 'Терапия')"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS) VALUES (1, 30, 'Терапевт', 1)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT, SNILS, OKATO) "
                            "VALUES (1, 101, 'Врач', 30, 1, '12345678901', '69000')"));
    exec(db, QStringLiteral("INSERT INTO TARIFDD (ID, DATEP, PRICE, DD_TYPE, DD_STAGE, POL, VOZR, OTDEL, ISVIH) "
                            "VALUES (1, '2024-01-01', 1500, 3, 1, 'М', 54, 99, 2)"));
    int id = 1;
    for (const char *code : {"B01.047.001", "A01.30.026", "A05.10.004 ДД", "A05.10.006 ДД"})
        exec(db, QStringLiteral("INSERT INTO TARIFDD (ID, DATEP, PRICE, DD_TYPE, DD_STAGE, COD_USL, LPU, OTDEL) "
                                "VALUES (%1, '2024-01-01', 100, 3, 1, '%2', 172, 99)")
                     .arg(++id)
                     .arg(QString::fromUtf8(code)));
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, "
                                         "GENDER, SNILS_KOD, SOCIAL_STATUS_KOD, FULL_ADDRESS, MR) VALUES (?, ?, "
                                         "'Пётр', 'Сергеевич', '1970-05-10', 'Мужской', '112-233-445 95', 1, "
                                         "'г. Томск, ул. Ленина', 'г. Томск')"));
    Statement card(db, QStringLiteral(
        "INSERT INTO PAT_KARTA_DD (ID, IDP, IDV, DD_TYPE, DD_STAGE, SMO, POLNUM, PERIOD_R, DAT_B_DD, DAT_E_DD, TER, "
        "DOCTOR, ANKETA, ANKETAK, EKG, EKGK, GR_ZDR, MKB1, DU1, REZ_DISP) VALUES (?, ?, ?, 3, 1, 12, "
        "'7000000000000001', '0324', '2024-03-04', '2024-03-06', '2024-03-06', 101, '2024-03-04', 101, "
        "'2024-03-05', 101, 1, 'I10', 0, 1)"));
    for (int p = 1; p <= kCards; ++p) {
        Params v;
        v.append(p).append(QStringLiteral("Иванов%1").arg(p % 997));
        patient.execute(v);
        Params c;
        c.append(p).append(p).append(100000 + p);
        card.execute(c);
    }
    guard.commit();
}

// Our registry: the records written.
int runRegistry(TDatamod &dm)
{
    periodreports::PeriodRunState state;
    state.Today = [] { return QDate(2024, 4, 5); };
    periodreports::ExamRegistryOptions o;
    o.kind = 3;
    o.start = QDate(2024, 3, 1);
    o.finish = QDate(2024, 3, 31);
    o.insurer = QStringLiteral("12");
    periodreports::ExamRegistryRun run(dm, state, o);
    QString name;
    if (run.Execute(name) != periodreports::ExamRegistryOutcome::Written)
        qFatal("the registry was not written");
    QFile::remove(RegistryFolder + name);
    return state.RecordNumber;
}

QByteArray utf8(const char *text) { return QByteArray(text); }
qint64 day(const QDate &d) { return d.toJulianDay() - 2400001; }

// The peer: the joined rows, then per card the same look-ups, bare.
long plainRun(rawfb::Attachment &a)
{
    rawfb::Transaction t(a);
    rawfb::Prepared cards(a, t,
                          "select * from PAT_KARTA_DD T1 inner join patient T2 on (t1.idp=t2.idp) where ((PERIOD_R "
                          "between ? AND ?) or (RPERIOD between ? AND ?)) AND (DD_TYPE=?) AND ((SMO = ?) or (SMO = ?))");
    rawfb::Prepared kin(a, t,
                        "select KIN_LAST_NAME, KIN_FIRST_NAME, KIN_MIDDLE_NAME, KIN_POLP, KIN_BIRTHDAY, KIN_MR, DLIT, "
                        "WEIGHT from PATIENT_CONST_PARAMS where IDP = ?");
    rawfb::Prepared diagnosis(a, t, "select CASE_KOD,IS_REVEAL_PMO from DISEASES where VISIT_ID = ? and MKB_KOD = ?");
    rawfb::Prepared tariff(a, t,
                           "select * from TARIFDD where DD_TYPE=? and DD_STAGE=? and POL=? and VOZR=? and OTDEL=? and "
                           "ISVIH=? and DATEP<=? ORDER BY DATEP desc, VOZR desc");
    rawfb::Prepared price(a, t,
                          "select *  from TARIFDD where DD_TYPE=? and DD_STAGE=? and COD_USL=?  and LPU=? and OTDEL=? "
                          "and DATEP<=? ORDER BY DATEP desc, VOZR desc");
    rawfb::Prepared priceBySex(a, t,
                               "select *  from TARIFDD where DD_TYPE=? and DD_STAGE=? and COD_USL=?  and POL=? and "
                               "LPU=? and OTDEL=? and DATEP<=? ORDER BY DATEP desc, VOZR desc");
    cards.setText(0, utf8("0324"));
    cards.setText(1, utf8("0324"));
    cards.setText(2, utf8("0324"));
    cards.setText(3, utf8("0324"));
    cards.setInt(4, 3);
    cards.setInt(5, 12);
    cards.setInt(6, 12);
    struct Card { qint64 idp, idv; };
    std::vector<Card> rows;
    rows.reserve(kCards);
    cards.fetchAll(t, [&](const unsigned char *) { rows.push_back({cards.intAt(1), cards.intAt(5)}); });
    const QByteArray male = QStringLiteral("М").toUtf8();
    const std::pair<const char *, QDate> services[] = {{"B01.047.001", QDate(2024, 3, 6)},
                                                       {"A01.30.026", QDate(2024, 3, 4)},
                                                       {"A05.10.004 ДД", QDate(2024, 3, 5)},
                                                       {"A05.10.006 ДД", QDate(2024, 3, 5)}};
    long looked = 0;
    for (const Card &c : rows) {
        kin.setInt(0, c.idp);
        looked += kin.fetchAll(t);
        diagnosis.setInt(0, c.idv);
        diagnosis.setText(1, utf8("I10"));
        looked += diagnosis.fetchAll(t);
        tariff.setInt(0, 3);
        tariff.setInt(1, 1);
        tariff.setText(2, male);
        tariff.setInt(3, 54);
        tariff.setInt(4, 99);
        tariff.setInt(5, 2);
        tariff.setInt(6, day(QDate(2024, 3, 6)));
        looked += tariff.fetchAll(t);
        for (const auto &[code, date] : services) {
            const QByteArray text = QByteArray(code);
            price.setInt(0, 3);
            price.setInt(1, 1);
            price.setText(2, text);
            price.setInt(3, 172);
            price.setInt(4, 99);
            price.setInt(5, day(date));
            looked += price.fetchAll(t);
            priceBySex.setInt(0, 3);
            priceBySex.setInt(1, 1);
            priceBySex.setText(2, text);
            priceBySex.setText(3, male);
            priceBySex.setInt(4, 172);
            priceBySex.setInt(5, 99);
            priceBySex.setInt(6, day(date));
            looked += priceBySex.fetchAll(t);
        }
    }
    t.commit();
    if (looked < long(rows.size()) * 5)
        qFatal("the look-ups found %ld rows", looked);
    return long(rows.size());
}

// Boxes answer at once: the run's end message would otherwise wait.
class SilentMessages : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &) override { return platform::ui::MessageButton::Ok; }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    SilentMessages silent;
    platform::ui::setMessageService(&silent);
    auto dm = std::make_unique<TDatamod>(home.path());
    if (!dm->IsConnected())
        qFatal("%s", qPrintable(dm->LastConnectionError));
    dm->BackupPathTab = out.path();
    CurrentLpuCode = 172;
    HospitalLpuCode = 0;

    rawfb::Attachment a(mainDb.params());
    double ours = 1e300, plain = 1e300;
    int written = 0;
    long fetched = 0;
    for (int round = 0; round < 3; ++round) {  // alternated, best of each
        plain = std::min(plain, bestMs([&] { return fetched = plainRun(a); }, 1));
        ours = std::min(ours, bestMs([&] { return written = runRegistry(*dm); }, 1));
    }
    if (written != kCards || fetched != kCards)
        qFatal("wrote %d records and fetched %ld cards of %d", written, fetched, kCards);
    printComparison("adults' examination registry of 10 000 cards vs plain fetch and look-ups", ours, plain);
    printRatio("adults' examination registry of 10 000 cards vs plain fetch and look-ups", ours / plain, 1.5);
    return 0;
}
