// The visit editor's save of a new ordinary visit with two diagnoses already
// written and a hypertension register row, the editor closing after it (the
// register marks follow the patient's open dispensary row). Against a peer
// that does the same work through the client library with plain prepared
// statements, the coupon's values as parameters: reads the visit's price,
// writes the visit, its register row and the patient's mark, and reads
// whether the patient has an open home call, in one transaction as the
// save's all-or-nothing has them. Only the saves are timed. Around each,
// both sides do what the program does around it, untimed: the diagnoses
// are written on entry, before the save, and the patient's row is read
// again after it (the program shows the patient; the engine then clears
// the row's old version, so the next save finds the page as a clinic's
// would). Rounds idle and busy (the other cores spinning) alternate; the
// rows both sides leave behind are compared at the end. A round more of
// each side, untimed, counts the pages a save writes and marks by the
// engine's own count (MON$IO_STATS of its attachment). Prints the ratios
// last.

#include "bench/common/RawFirebird.h"
#include "bench/common/Rounds.h"
#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"
#include "visits/TVisitsFM.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace platform::db;

namespace {

constexpr int kSavesPerRound = 20;
constexpr int kRoundsPerMode = 5;
// A round more than the timed ones: the pages a save writes are counted apart.
constexpr int kPatients = kSavesPerRound * (kRoundsPerMode * 2 + 1);
constexpr int kPeerFirstPatient = 10001;
constexpr int kPeerFirstVisit = 900000;

void exec(Connection &db, const QString &sql) { Statement(db, sql).execute(); }

// The books, the patients, and each patient's open hypertension dispensary
// row as the diagnosis editor leaves it.
void fill(Connection &db)
{
    TransactionGuard guard(db);
    exec(db, QStringLiteral("INSERT INTO DEPARTMENT (ID, KOD, NAME) VALUES (1, 5, 'Терапия')"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS) VALUES (1, 11, 'Терапевт', 1)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT) "
                            "VALUES (1, 101, 'Иванова', 11, 5)"));
    for (const char *table : {"VISIT_PURPOSES", "VISIT_PLACE_SERVICE", "PAYMENT_KIND", "RESULTS"})
        exec(db, QStringLiteral("INSERT INTO %1 (ID, KOD, NAME) VALUES (1, 1, 'Первый')").arg(QString::fromLatin1(table)));
    exec(db, QStringLiteral("INSERT INTO INDICES (ID_INDICES, REF_ID, DISPLAY_NAME, KOD_ALT) "
                            "VALUES (1, 1, 'Гипертензия', 'I10')"));
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, "
                                         "GENDER, IS_AG) VALUES (?, ?, 'Иван', 'Иванович', '1960-05-01', 'Мужской', 0)"));
    Statement dispensary(db, QStringLiteral("INSERT INTO DISPENSARY (ID, IDP, KODVR, KODPROF, MKB, DATE_BEGIN, "
                                            "DATE_NEXT, DATE_INPUT) VALUES (?, ?, 101, 11, 'I10', ?, ?, ?)"));
    const QDate today = QDate::currentDate();
    for (int first : {1, kPeerFirstPatient})
        for (int i = 0; i < kPatients; ++i) {
            const int idp = first + i;
            patient.execute(Params{idp, QStringLiteral("Петров%1").arg(idp)});
            dispensary.execute(Params{idp, idp, today.addDays(-30), today.addDays(60), today.addDays(-30)});
        }
    exec(db, QStringLiteral("SET GENERATOR GEN_VISIT_ID TO 1000"));
    guard.commit();
}

// The engine's own count of the pages an attachment wrote and marked
// (changed in its cache), read by an attachment of its own between the
// saves, untimed: what a save costs the database, whichever side made it.
class PageCounts
{
public:
    explicit PageCounts(const ConnectionParams &params) : m_db(QStringLiteral("PAGES")) { m_db.connect(params); }

    struct Pages
    {
        qint64 writes = 0, marks = 0;
    };
    Pages of(qint64 attachment)
    {
        const QueryResult r = m_db.query(
            QStringLiteral("SELECT IO.MON$PAGE_WRITES, IO.MON$PAGE_MARKS FROM MON$ATTACHMENTS A "
                           "JOIN MON$IO_STATS IO ON IO.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = ?"),
            {attachment});
        if (r.rows.isEmpty())
            qFatal("attachment %lld not found", attachment);
        return {r.rows.first().value(0).toLongLong(), r.rows.first().value(1).toLongLong()};
    }

private:
    Connection m_db;
};

// The pages a side's saves wrote and marked, and how many saves.
struct PageTally
{
    qint64 writes = 0, marks = 0;
    int saves = 0;
    void add(const PageCounts::Pages &before, const PageCounts::Pages &after)
    {
        writes += after.writes - before.writes;
        marks += after.marks - before.marks;
        ++saves;
    }
    double writesASave() const { return saves ? double(writes) / saves : 0; }
    double marksASave() const { return saves ? double(marks) / saves : 0; }
};

// Boxes go nowhere; any box during a save is a fault of the setting.
struct CountingMessages : platform::ui::MessageService
{
    QStringList texts;
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        texts << m.text;
        return platform::ui::MessageButton::Ok;
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

// Opens the editor on patient `idp` with a new visit filled in as the doctor
// leaves it before the save: two diagnoses written, a hypertension register
// row pending. Returns the save's time.
bench::Sample oneSave(TDatamod &dm, int idp, CountingMessages &messages, PageCounts *pages = nullptr,
                      qint64 attachment = 0, PageTally *tally = nullptr)
{
    ClientDataSet *patient = dm.cdsPatient;
    if (!patient->Locate(QStringLiteral("IDP"), idp))
        qFatal("patient %d not found", idp);
    // The main window's part: the current patient follows the list.
    currentPatient().Follow(patient, QString());
    dm.cdsPatientAfterScroll(*patient);
    auto w = std::make_unique<TVisitsFM>();
    w->ExistingMode = 0;
    w->VisitKind = 0;
    w->show();
    QApplication::processEvents();
    ClientDataSet &visit = *dm.cdsVisit;
    if (visit.State() != DataSetState::Insert)
        qFatal("no new visit");
    const auto set = [&](const char *f, const QVariant &v) { visit.FieldByName(QString::fromLatin1(f)).SetValue(v); };
    w->edKodDoctor->setText(QStringLiteral("101"));
    w->edKodDoctor->setProperty("Tag", 1);
    w->laDoctorFamily->setProperty("Tag", 11);
    set("F_PURPOSE", 1);
    set("F_WHERE_SERV_KOD", 1);
    set("F_PAYMENT", 1);
    set("F_RESULT_KOD", 1);
    set("F_LIST_VN_ID", 0);
    set("VISIT_IS_AG", 1);
    set("HIGH_BLOOD_PRESSURE", 150);
    set("LOW_BLOOD_PRESSURE", 90);
    w->cbObr->setCurrentIndex(0);
    const int visitId = visit.FieldByName(QStringLiteral("F_ID")).AsInteger();
    ClientDataSet &diseases = *dm.cdsDiseases;
    for (const char *code : {"I10", "J45"}) {
        diseases.Append();
        diseases.FieldByName(QStringLiteral("F_VISIT_ID")).SetAsInteger(visitId);
        diseases.FieldByName(QStringLiteral("F_CASE_KOD")).SetAsInteger(1);
        diseases.FieldByName(QStringLiteral("F_MKB_KOD")).SetAsString(QString::fromLatin1(code));
        QString message;
        VisitRoutines(dm).InsertDisease(visitId, 1, message, QString::fromLatin1(code));
        diseases.Post();
    }
    w->edMainMKB->setText(QStringLiteral("I10"));
    w->PrepareAGRegisterVisit(visitId, true, QDate::currentDate().addDays(90), QStringLiteral("I10"));
    w->medKodMKB->setText(QStringLiteral("I10"));
    w->AgRegisterNewPatient = w->AgRegisterVisitPending = 1;
    messages.texts.clear();

    const PageCounts::Pages before = pages ? pages->of(attachment) : PageCounts::Pages{};
    const bench::Sample s = bench::timeOnce([&] { w->acSaveExecute(); });
    if (pages)
        tally->add(before, pages->of(attachment));
    if (!messages.texts.isEmpty())
        qFatal("the save said: %s", qPrintable(messages.texts.join(QLatin1Char('|'))));
    if (w->isVisible())
        qFatal("the editor stayed open");
    return s;
}

int days(const QDate &d) { return int(QDate(1858, 11, 17).daysTo(d)); }

// The register row with the card's complaints and risks as the card's
// boxes leave them unticked (0), every value a parameter as the card
// gives it.
QByteArray registerSql()
{
    static const char *const unticked[] = {
        "HEAD_ACHE", "GIDDINESS", "FLIES_IN_EYES", "STENOCARDIA", "PALPITATION", "SHORT_WIND", "OEDEMA_IN_FOOTS",
        "PAIN_IN_FOOTS", "OTHER_COMPLAINTS", "SMOKING_STATE", "ALCOHOL_FREQ", "BEER_DRINK", "WINE_DRY_DRINK",
        "WINE_STRONG_DRINK", "VODKA_DRINK", "PHYSICAL_ACTIVITY", "STRESS_LEVEL", "DIABET", "ATERO_LARGE_VESSEL",
        "PROTEINURIA", "NARROWING_RETINA_VESSEL", "GIPERTROF_LEFT_STOMACH", "CV_DISEASES", "HEART_DISEASES",
        "KIDNEYS_DISEASES", "VESSEL_DISEASES", "RETINOPATIA", "RISK_DEGREE", "TREAT_THIS_YEAR", "TREAT_AG_THIS_YEAR",
        "HEALTH_SCHOOL_THIS_YEAR", "NOT_ENOUGH_BLUD_DEGREE"};
    QByteArray columns = "IDV, PATIENT_ID, DATE_VISIT, DOCTOR_ID, KOD_MKB, NEXT_VISIT_DATE, BEGIN_DISP_DATE, DATE_INPUT";
    QByteArray values = "?, ?, ?, ?, ?, ?, ?, ?";
    for (const char *c : unticked) {
        columns += QByteArray(", ") + c;
        values += ", ?";
    }
    return "INSERT INTO VISITS_AG (" + columns + ") VALUES (" + values + ")";
}

// The peer's statements, prepared once, every value the coupon gives a
// parameter: in one transaction per save, the visit's price read from the
// tariffs, the visit row with the columns the save writes, its register
// row, the patient's mark with the date of the change, and whether the
// patient has an open home call (the save asks about it after the write).
// Before the save the entry's diagnoses, after it the patient read again,
// each in a transaction of its own.
class Peer
{
public:
    explicit Peer(rawfb::Attachment &a)
        : a(a), prep(a),
          tariff(a, prep,
                 "select MTR from TARIF where OTD=99 and WID=4 and SPEC in (?, 0) and DATEP<=? "
                 "ORDER BY iif(SPEC = ?, 0, 1), DATEP desc ROWS 1"),
          visit(a, prep,
                "INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, PURPOSE, WHERE_SERV_KOD, PAYMENT, DOCTOR, MEDSEST, "
                "RESULT, B_SER, B_NUM, LISTVN, CAUSE, CARE_GENDER, USER_ID, HANDLE_ID, HOSPITAL_KOD, DATE_INPUT, "
                "VISIT_IS_AG, VISIT_IS_PREG, VISIT_IS_MI, HIGH_BLOOD_PRESSURE, LOW_BLOOD_PRESSURE, EXTR_HELP, "
                "NAPRDIR, DATE_CHANGE, DOCTOR_INFO, COST) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          reg(a, prep, registerSql().constData()),
          mark(a, prep, "UPDATE PATIENT SET IS_AG = ?, DATE_INPUT = ? WHERE IDP = ?"),
          homeCall(a, prep, "select first 1 1 from CALLSHOME where IDP=? and SERVED IS NULL"),
          disease(a, prep,
                  "INSERT INTO DISEASES (IDD, VISIT_ID, MKB_KOD, CASE_KOD, DISP_TYPE, DISP_END_REASON, DOPKONS, "
                  "LECHEN, REABIL, VMP, VDOPKONS, VLECHEN, VREABIL, VVMP, STAGE, IS_MAIN_IN_VISIT, IS_REVEAL_PMO, "
                  "IS_PROFESSIONAL, IS_ONKO, GRDN, PATIENT_ID, DATE_INPUT) "
                  "VALUES (?, ?, ?, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0, 0, 0, 0, ?, ?)"),
          patient(a, prep, "select * from PATIENT where IDP = ?")
    {
        rawfb::Prepared self(a, prep, "select CURRENT_CONNECTION from RDB$DATABASE");
        self.fetchAll(prep, [&](const unsigned char *) { attachment = self.intAt(0); });
        prep.commit();
    }

    // Saves the visits of patients [first, first + count); the saves' time.
    // With `pages`, the pages each save wrote go to `tally`.
    bench::Sample saves(int first, int count, PageCounts *pages = nullptr, PageTally *tally = nullptr)
    {
        bench::Sample sum;
        for (int i = first; i < first + count; ++i) {
            entry(i);
            const PageCounts::Pages before = pages ? pages->of(attachment) : PageCounts::Pages{};
            const bench::Sample s = bench::timeOnce([&] { save(i); });
            if (pages)
                tally->add(before, pages->of(attachment));
            sum.wall += s.wall;
            sum.cpu += s.cpu;
            shown(i);
        }
        return sum;
    }

    long openHomeCalls = 0;
    qint64 attachment = 0;  // the engine's number of the peer's attachment

private:
    // The diagnoses as the entry writes them, a main one and another.
    void entry(int i)
    {
        const int idv = kPeerFirstVisit + i;
        const struct { const char *code; int main; } diagnoses[] = {{"I10", 1}, {"J45", 0}};
        rawfb::Transaction tr(a);
        for (int k = 0; k < 2; ++k) {
            disease.setInt(0, 2 * idv + k);
            disease.setInt(1, idv);
            disease.setText(2, diagnoses[k].code, 3);
            disease.setInt(3, diagnoses[k].main);
            disease.setInt(4, kPeerFirstPatient + i);
            disease.setInt(5, days(QDate::currentDate()));
            disease.execute(tr);
        }
        tr.commit();
    }

    // The patient's row read again after the save.
    void shown(int i)
    {
        rawfb::Transaction tr(a, true);
        patient.setInt(0, kPeerFirstPatient + i);
        patient.fetchAll(tr, [](const unsigned char *) {});
        tr.commit();
    }

    // One save, the part timed.
    void save(int i)
    {
        const QDate today = QDate::currentDate();
        constexpr int speciality = 11, doctor = 1;
        const int idv = kPeerFirstVisit + i, idp = kPeerFirstPatient + i;
        rawfb::Transaction tr(a);
        tariff.setInt(0, speciality);
        tariff.setInt(1, days(today));
        tariff.setInt(2, speciality);
        qint64 cost = 0;  // NUMERIC(13,2) as stored, in hundredths
        tariff.fetchAll(tr, [&](const unsigned char *) { cost = tariff.isNull(0) ? 0 : tariff.intAt(0); });
        // The coupon's values in the statement's column order.
        const qint64 ints[] = {idv, idp, days(today), 1, 1, 1, doctor, 0, 1, -1, 0, 0, 0, -1, 0, idv, 234,
                               days(today), 1, 0, 0, 150, 90, 0, 1, days(today), -1, cost};
        for (unsigned c = 0; c < std::size(ints); ++c)
            if (ints[c] < 0)
                visit.setText(c, "", 0);  // B_SER, CARE_GENDER, DOCTOR_INFO
            else
                visit.setInt(c, ints[c]);
        visit.execute(tr);
        reg.setInt(0, idv);
        reg.setInt(1, idp);
        reg.setInt(2, days(today));
        reg.setInt(3, doctor);
        reg.setText(4, "I10", 3);
        reg.setInt(5, days(today.addDays(60)));
        reg.setInt(6, days(today.addDays(-30)));
        reg.setInt(7, days(today));
        for (unsigned c = 8; c < reg.inputCount(); ++c)
            reg.setInt(c, 0);
        reg.execute(tr);
        mark.setInt(0, 1);
        mark.setInt(1, days(today));
        mark.setInt(2, idp);
        mark.execute(tr);
        homeCall.setInt(0, idp);
        openHomeCalls += homeCall.fetchAll(tr);
        tr.commit();
    }

    rawfb::Attachment &a;
    rawfb::Transaction prep;
    rawfb::Prepared tariff, visit, reg, mark, homeCall, disease, patient;
};

// The rows of `table` for one patient as texts, keys and generated numbers
// left out, sorted.
QStringList rowsOf(Connection &db, const char *table, const char *patientColumn, int idp, const QSet<QString> &keys)
{
    const QueryResult r = db.query(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(QString::fromLatin1(table), QString::fromLatin1(patientColumn)),
        {idp});
    QStringList out;
    for (const Row &row : r.rows) {
        QStringList cells;
        for (int c = 0; c < r.columns.size(); ++c)
            if (!keys.contains(r.columns[c].name))
            {
                const QVariant v = row.value(c);
                const QString text = v.isNull()                         ? QStringLiteral("NULL")
                                     : v.canConvert<platform::db::Numeric>() ? QString::number(v.value<platform::db::Numeric>().toDouble())
                                                                         : v.toString();
                cells << r.columns[c].name + QLatin1Char('=') + text;
            }
        out << cells.join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

// Both sides leave the same stored information: the visit, its diagnoses,
// its register row, the dispensary row and the patient's row.
void compareRows(Connection &db, int saves)
{
    const QSet<QString> none;
    const QSet<QString> visitKeys{QStringLiteral("IDV"), QStringLiteral("PATIENT_ID"), QStringLiteral("HANDLE_ID")};
    const QSet<QString> diseaseKeys{QStringLiteral("IDD"), QStringLiteral("VISIT_ID"), QStringLiteral("PATIENT_ID")};
    const QSet<QString> patientKeys{QStringLiteral("IDP"), QStringLiteral("LAST_NAME")};
    const QSet<QString> dispKeys{QStringLiteral("ID"), QStringLiteral("IDP")};
    struct Table { const char *name, *patient; const QSet<QString> &keys; };
    const Table tables[] = {{"VISITS", "PATIENT_ID", visitKeys},  {"DISEASES", "PATIENT_ID", diseaseKeys},
                            {"VISITS_AG", "PATIENT_ID", visitKeys}, {"DISPENSARY", "IDP", dispKeys},
                            {"PATIENT", "IDP", patientKeys}};
    for (int i = 0; i < saves; ++i)
        for (const Table &t : tables) {
            const QStringList ours = rowsOf(db, t.name, t.patient, 1 + i, t.keys);
            const QStringList peer = rowsOf(db, t.name, t.patient, kPeerFirstPatient + i, t.keys);
            if (ours != peer || ours.isEmpty())
                qFatal("%s differs for save %d:\n ours %s\n peer %s", t.name, i,
                       qPrintable(ours.join(QStringLiteral("\n      "))), qPrintable(peer.join(QStringLiteral("\n      "))));
        }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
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
    CountingMessages messages;
    platform::ui::setMessageService(&messages);
    auto dm = std::make_unique<TDatamod>(home.path());
    if (!dm->IsConnected())
        qFatal("%s", qPrintable(dm->LastConnectionError));
    Datamod = dm.get();
    CurrentLpuCode = 234;
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();

    rawfb::Attachment a(mainDb.params());
    Peer peer(a);
    PageCounts pages(mainDb.params());
    const qint64 ourAttachment =
        dm->SQLConnection1.scalar(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")).toLongLong();
    PageTally ourPages, peerPages;
    int next = 0;
    const auto ours = [&](int first, bool counted = false) {
        bench::Sample sum;
        for (int i = first; i < first + kSavesPerRound; ++i) {
            const bench::Sample s = counted ? oneSave(*dm, 1 + i, messages, &pages, ourAttachment, &ourPages)
                                            : oneSave(*dm, 1 + i, messages);
            sum.wall += s.wall;
            sum.cpu += s.cpu;
        }
        return sum;
    };
    // For a profiler, one side alone: each run a round of saves, ours with
    // the editor's opening and filling in, the peer's with its entry and
    // read-back (callgrind: --toggle-collect='TVisitsFM::acSaveExecute()' or
    // '*Peer::save(int)' counts the saves alone); VELLOR_BENCH_ROUNDS runs
    // fewer rounds.
    {
        const int rounds = std::clamp(qEnvironmentVariableIntValue("VELLOR_BENCH_ROUNDS"), 0, 2 * kRoundsPerMode);
        int alone = 0;
        const auto oursAlone = [&] {
            ours(alone);
            alone += kSavesPerRound;
        };
        const auto peerAlone = [&] {
            peer.saves(alone, kSavesPerRound);
            alone += kSavesPerRound;
        };
        if (bench::runOneSideIfAsked("save of a new visit", rounds ? rounds : 2 * kRoundsPerMode, oursAlone,
                                     peerAlone)) {
            Datamod = nullptr;
            platform::ui::setMessageService(nullptr);
            return 0;
        }
    }
    // Idle and busy rounds alternate; within each, ours and the peer's take
    // turns at going first.
    bench::Pairs idle, busy;
    for (int r = 0; r < 2 * kRoundsPerMode; ++r) {
        std::unique_ptr<bench::BusyCores> cores(r % 2 ? new bench::BusyCores : nullptr);
        bench::Pairs &p = r % 2 ? busy : idle;
        const int first = next;
        next += kSavesPerRound;
        const auto peerRound = [&] { return peer.saves(first, kSavesPerRound); };
        if ((r / 2) % 2) {
            p.peer.push_back(peerRound());
            p.ours.push_back(ours(first));
        } else {
            p.ours.push_back(ours(first));
            p.peer.push_back(peerRound());
        }
    }
    // A round more of each side, untimed, for the pages a save writes: the
    // reads of the counts would stand between the timed saves.
    ours(next, true);
    peer.saves(next, kSavesPerRound, &pages, &peerPages);
    next += kSavesPerRound;
    compareRows(dm->SQLConnection1, next);
    if (peer.openHomeCalls != 0)
        qFatal("the peer found open home calls");

    const QByteArray what = QStringLiteral("save of %1 new visits with a hypertension register row vs plain statements")
                                .arg(kSavesPerRound)
                                .toUtf8();
    const bench::Targets t{1.5, 1.5, 0};
    bench::printPairs(what.constData(), "idle", idle, t.idle, t.cpu);
    bench::printPairs(what.constData(), "busy, other cores spinning", busy, t.busy, t.cpu);
    const double ri = idle.ratio(&bench::Sample::wall).median, rb = busy.ratio(&bench::Sample::wall).median;
    std::printf("pages a save (the engine's count): written %.1f, marked %.1f; the peer's %.1f, %.1f\n",
                ourPages.writesASave(), ourPages.marksASave(), peerPages.writesASave(), peerPages.marksASave());
    std::printf("RATIO %s, idle: %.2f (target <= %.2f) %s\n", what.constData(), ri, t.idle, bench::metText(ri <= t.idle));
    std::printf("RATIO %s, busy: %.2f (target <= %.2f) %s\n", what.constData(), rb, t.busy, bench::metText(rb <= t.busy));
    std::fflush(stdout);
    Datamod = nullptr;
    platform::ui::setMessageService(nullptr);
    return 0;
}
