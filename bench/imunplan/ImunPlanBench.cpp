// A vaccination plan for 10 000 generated patients over 10 complexes (the
// builder's whole run: schemes, patients with their history, set-up,
// correction, collection and saving) against the same per-patient queries
// and the same inserts run plainly through the client library in the same
// run. Prints the ratio last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "immunisation/ImunPlanClass.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <QCoreApplication>

#include <cstdio>

using namespace platform::db;

namespace {

constexpr int kPatients = 10000;
constexpr int kComplexes = 10;
constexpr int kStepsPerComplex = 3;
const QDate kStart(2024, 1, 1);
const QDate kEnd(2024, 12, 31);
const char *const kSelect =
    "select IDP as idp, BIRTHDAY as Birthday, GROUP_RISK_KOD from PATIENT where BIRTHDAY < :date order by IDP";

// Serves as both IDS and IDV, so a step's scheme and its vaccine share one key. The ids stay
// distinct while a complex has fewer than ten steps: complex 10, step 3 gives 103.
int stepId(int complex, int step) { return complex * 10 + step; }

// Ten complexes of three doses a year apart; every patient under fifteen,
// with the first dose of every other complex recorded.
void fill(Connection &db)
{
    // One transaction covers the whole fill. raw() reads through a connection of its own and sees
    // these rows only once they are committed.
    TransactionGuard guard(db);
    for (int c = 1; c <= kComplexes; ++c) {
        db.execute(QStringLiteral("INSERT INTO IMUN (IDI, NAME_IMUN, ISPLAN) VALUES (?, ?, 1)"),
                   {c, QStringLiteral("Комплекс %1").arg(c)});
        db.execute(QStringLiteral("INSERT INTO IMUN_INFECTION (ID_INF, KOD, NAME_INF) VALUES (?, ?, ?)"),
                   {c, c, QStringLiteral("Инфекция %1").arg(c)});
        db.execute(QStringLiteral("INSERT INTO IMUN_INF_IMN (KOD_INF, IDI) VALUES (?, ?)"), {c, c});
        for (int s = 1; s <= kStepsPerComplex; ++s) {
            const int ids = stepId(c, s);
            db.execute(QStringLiteral("INSERT INTO IMUN_VID (IDV, NAME_VID) VALUES (?, ?)"), {ids, QString::number(ids)});
            // Days of life at which the step opens. Complexes are staggered by 200 days in groups
            // of five, and steps follow 365 days apart: complex 7, step 2 gives 400 + 365 = 765,
            // and the window closes at 3765.
            const int from = (c % 5) * 200 + (s - 1) * 365;
            db.execute(QStringLiteral("INSERT INTO IMUN_SHEM (IDS, IDI, ID_VID, MIN_TO_A, MAX_TO_A) VALUES (?, ?, ?, ?, ?)"),
                       {ids, c, ids, from, from + 3000});
            // The first step has no earlier dose to keep a distance from, so only later steps get
            // a minimum interval, here 300 days.
            if (s > 1)
                db.execute(QStringLiteral("INSERT INTO IMUN_SHEM_PERIOD (IDS, MIN_TO_P, MAX_TO_P) VALUES (?, ?, ?)"),
                           {ids, 300, 36500});
        }
    }
    // Prepared once and rebound for each patient, as is the dose insert below.
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, KOD_PATIENT, LAST_NAME, BIRTHDAY, GROUP_RISK_KOD) "
                                         "VALUES (?, ?, ?, ?, ?)"));
    Statement dose(db, QStringLiteral("INSERT INTO IMUN_TABL (IDP, ID_IMUN, ID_VID, DATE_IMUN, ID_RESULT) "
                                      "VALUES (?, ?, ?, ?, 1)"));
    for (int p = 1; p <= kPatients; ++p) {
        // The remainder runs from 0 to 5399, so birthdays lie 30 to 5429 days before kStart and
        // every patient passes the BIRTHDAY filter. Patient 1 is born 67 days before, on
        // 2023-10-26.
        const QDate birthday = kStart.addDays(-(p * 37 % 5400) - 30);
        patient.execute(Params{p, QString::number(p), QStringLiteral("Пациент%1").arg(p), birthday, p % 3});
        // Odd patients start at complex 2 and even ones at complex 1, so each gets the complexes
        // of the other parity, five at most.
        for (int c = 1 + p % 2; c <= kComplexes; c += 2) {
            // Ten days after the first step's window opens, as (c % 5) * 200 is that step's lower
            // bound above.
            const QDate given = birthday.addDays((c % 5) * 200 + 10);
            // A dose that would fall on or after the plan's start is left out, so the youngest
            // have little history: patient 1, 67 days old, keeps only complex 10, given at day 10.
            if (given < kStart)
                dose.execute(Params{p, c, stepId(c, 1), given});
        }
    }
    guard.commit();
}

// Set by ours() and read by raw(), which inserts the same entries. ours() must run first, or raw()
// has nothing to insert.
QVector<PlanPatient> ourPlan;

double ours(Connection &db)
{
    return bestMs([&] {
        // Built inside the timed part, so each round pays again for loading schemes and patients.
        TMyPlanClass builder;
        builder.SetConnection(db);
        builder.DateStart = kStart;
        builder.DateEnd = kEnd;
        builder.InitSchemes();
        builder.LoadPatients(QString::fromLatin1(kSelect), QStringLiteral("Все"));
        builder.SetUpInitialSchemes();
        ourPlan = builder.BuildPlanEntries();
        // Saving is timed too, to match the inserts and the commit in raw().
        return builder.SavePlan(ourPlan);
    }, 1);
}

// Firebird holds a DATE as days from 1858-11-17, and the raw parameters take that number directly:
// 2024-01-01 becomes 60310.
qint64 fbDate(const QDate &d) { return QDate(1858, 11, 17).daysTo(d); }

// The builder's queries as they stand, then its inserts of the same plan.
double raw(rawfb::Attachment &a)
{
    return bestMs([&] {
        // Every query and insert of the round shares this transaction, and its commit falls inside
        // the timed part.
        rawfb::Transaction t(a);
        long n = 0;
        rawfb::Prepared complexesOf(a, t, "Select ID_IMUN from IMUN_TABL where IDP = ? and ((DATE_IMUN is not null) "
                                          "or (End_comp > 0))  group by ID_IMUN");
        rawfb::Prepared history(a, t, "Select * from IMUN_GET_IMUN_BY_PATIENT(?, ?)");
        rawfb::Prepared exemptions(a, t, "select \"DayStart\", \"DayEnd\", idi, ALL_INFECTION from imun_otvod "
                                         "where idp = ? and \"DayEnd\" >= ?");
        rawfb::Prepared had(a, t, "Select ID_INF from IMUN_PATIENT_INF where IDP = ? group by ID_INF");
        // The counterpart of kSelect. Filter and order must stay in step with it, or the two sides
        // work on different patients.
        rawfb::Prepared patients(a, t, "select IDP, BIRTHDAY, GROUP_RISK_KOD from PATIENT where BIRTHDAY < ? "
                                       "order by IDP");
        patients.setInt(0, fbDate(kStart));
        // Rows are copied out first, so the patient cursor is read to its end before the queries
        // for each patient begin.
        std::vector<std::pair<qint64, qint64>> selected;
        patients.fetchAll(t, [&](const unsigned char *) {
            selected.emplace_back(patients.intAt(0), patients.intAt(1));
        });
        for (const auto &[idp, birthday] : selected) {
            exemptions.setInt(0, idp);
            // The exemption's bounds are compared as days of life, so the parameter is the
            // patient's age at kStart, not a date: 67 for patient 1.
            exemptions.setInt(1, fbDate(kStart) - birthday);
            n += exemptions.fetchAll(t);
            complexesOf.setInt(0, idp);
            // Gathered before the history calls, one of which follows for each complex found.
            std::vector<qint64> complexes;
            complexesOf.fetchAll(t, [&](const unsigned char *) { complexes.push_back(complexesOf.intAt(0)); });
            for (qint64 c : complexes) {
                history.setInt(0, idp);
                history.setInt(1, c);
                n += history.fetchAll(t);
            }
            had.setInt(0, idp);
            n += had.fetchAll(t);
        }
        rawfb::Prepared insert(a, t, "insert into IMUN_PLAN_PATIENT(IDPL,IDP,DATE_START,DATE_END,IDSHEM,CLOS,"
                                     "CROSSING_AGE,TWIG)values(?,?,?,?,?,?,?,?)");
        for (const PlanPatient &p : ourPlan)
            for (const PlanChain &chain : p.Chains) {
                // Restarts with each chain. TWIG packs the chain's number and the entry's place:
                // the third entry of twig 2 becomes 2003. Past 999 entries a chain would run into
                // the next twig's numbers.
                int k = 1;
                for (const MyPlanImun &e : chain.Entries) {
                    // The IMUN_PLAN key that main() inserts before the rounds.
                    insert.setInt(0, 1000000);
                    insert.setInt(1, p.Idp);
                    // Entries hold days of life, turned back into calendar dates from the
                    // birthday. The sign is dropped, so -400 and 400 give the same date.
                    insert.setInt(2, fbDate(p.Birthday.addDays(std::abs(e.DayFrom))));
                    insert.setInt(3, fbDate(p.Birthday.addDays(std::abs(e.DayTo))));
                    insert.setInt(4, e.IdShem);
                    insert.setNull(5);
                    insert.setNull(6);
                    insert.setInt(7, chain.Twig * 1000 + k++);
                    insert.execute(t);
                    ++n;
                }
            }
        t.commit();
        return n;
    }, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    Connection db(QStringLiteral("BENCH"));
    db.connect(mainDb.params());
    db.execute(QStringLiteral("INSERT INTO IMUN_PLAN (IDPL) VALUES (1000000)"));
    fill(db);
    // Opened after fill() has committed, as a second connection to the same database.
    rawfb::Attachment a(mainDb.params());
    double best = 1e300, plain = 1e300;
    for (int round = 0; round < 3; ++round) { // alternated, best of each
        // ours() goes first in every round because raw() inserts the plan it leaves in ourPlan.
        best = std::min(best, ours(db));
        plain = std::min(plain, raw(a));
    }
    // Counts single planned doses, while ourPlan.size() counts patients.
    int entries = 0;
    for (const PlanPatient &p : ourPlan)
        for (const PlanChain &c : p.Chains)
            entries += int(c.Entries.size());
    std::printf("plan of %d patients: %lld planned, %d entries\n", kPatients, qlonglong(ourPlan.size()), entries);
    printComparison("vaccination plan of 10 000 patients vs plain queries", best, plain);
    printRatio("vaccination plan of 10 000 patients vs plain queries", best / plain, 1.5);
    return 0;
}
