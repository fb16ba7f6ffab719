// The main window's quick search (the routines the window calls) over a
// generated patient list ordered by the case-insensitive name index, as the
// patient list is, against the engine answering the same keystroke through
// the client library: a prepared "SELECT FIRST 1 … WHERE LAST_NAME STARTING
// WITH ?" on an indexed table holding the same patients (and the same on
// the code). Worst cases: a surname late in the alphabet, no match, a code.
// Sizes 10 000, 100 000 and 300 000; prints the scaling lines and the worst
// ratio last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "patients/PatientQuickSearch.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/db/testing/TestDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace platform::db;

namespace {

// The size is the column's length in characters and stays 0 for the types that have none, such as
// integers and dates.
ColumnInfo col(const char *name, FieldType type, int size = 0) { return makeColumn(name, type, size); }

struct Patient {
    int idp;
    QString code, last, first, middle;
};

// The patient depends on r alone, so the list and the table, filled separately, hold the same
// people, and measure() can ask again for the code of any row.
Patient patient(int r)
{
    // Mixed capitals and small letters give the case-insensitive order something to do. The two
    // search texts depend on this list: "Смирнова" has to stay, and no surname may start with "Щ".
    static const QStringList last{"Иванов", "петрова", "Сидоренко", "кузнецов", "Смирнова", "Абрамов", "Жуков"};
    static const QStringList first{"Иван", "Мария", "Пётр", "Анна", "Сергей"};
    static const QStringList middle{"Иванович", "Петровна", "Сергеевич", "Андреевна", ""};
    // 7 shares no factor with 1000003, so codes stay distinct at these sizes even after wrapping:
    // row 142858 gives 1000006 % 1000003 = 3. Surnames repeat every 7 * 997 = 6979 rows. Row 991
    // becomes "Смирнова991" (991 % 7 = 4), so even the smallest list has a match for the late
    // surname.
    return {r, QString::number(r * 7 % 1000003), last[r % last.size()] + QString::number(r % 997),
            first[(r / 7) % first.size()], middle[(r / 3) % middle.size()]};
}

void loadList(ClientDataSet &ds, int count)
{
    QVector<Row> rows;
    rows.reserve(count);
    for (int r = 1; r <= count; ++r) {
        const Patient p = patient(r);
        const QString fio = p.last + QLatin1Char(' ') + p.first.left(1) + QLatin1Char('.') + p.middle.left(1)
                            + QLatin1Char('.');
        // Values are matched to the columns below by position, so both lists must change together.
        // The short name is cut to the 35 characters its column holds, and birthdays repeat after
        // 30000 days, about 82 years.
        rows.push_back({p.idp, p.code, p.last, p.first, p.middle, fio.left(35), QDate(1930, 1, 1).addDays(r % 30000),
                        QStringLiteral("ул. Ленина, %1").arg(r % 120), 5});
    }
    ds.LoadData({col("IDP", FieldType::Integer), col("KOD_PATIENT", FieldType::String, 15),
                 col("LAST_NAME", FieldType::String, 40), col("FIRST_NAME", FieldType::String, 40),
                 col("MIDDLE_NAME", FieldType::String, 40), col("FIO", FieldType::String, 35),
                 col("BIRTHDAY", FieldType::Date), col("FULL_ADDRESS", FieldType::String, 150),
                 col("MY_HOSPITAL_KOD", FieldType::Integer)},
                rows);
    // The index must exist before it is selected by name. Ignoring case puts "петрова1" between
    // "кузнецов3" and "Сидоренко2"; by character code the small letters would follow all the
    // capitals.
    ds.AddIndex(QStringLiteral("PATIENT_IND"), QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"), IxCaseInsensitive);
    ds.SetIndexName(QStringLiteral("PATIENT_IND"));
    ds.First();
}

void fillTable(Connection &db, const platform::db::ConnectionParams &params, int count)
{
    db.execute(QStringLiteral("recreate table P (IDP INTEGER NOT NULL PRIMARY KEY, KOD_PATIENT VARCHAR(15), "
                              "LAST_NAME VARCHAR(40), FIRST_NAME VARCHAR(40), MIDDLE_NAME VARCHAR(40))"));
    db.execute(QStringLiteral("create index P_LAST_NAME on P (LAST_NAME)"));
    db.execute(QStringLiteral("create index P_KOD on P (KOD_PATIENT)"));
    // The rows go in through a second attachment, which can see the new table only once its
    // creation is committed.
    rawfb::Attachment a(params);
    rawfb::Transaction t(a);
    rawfb::Prepared ins(a, t,
                        "insert into P (IDP, KOD_PATIENT, LAST_NAME, FIRST_NAME, MIDDLE_NAME) values (?, ?, ?, ?, ?)");
    for (int r = 1; r <= count; ++r) {
        const Patient p = patient(r);
        ins.setInt(0, p.idp);
        ins.setText(1, p.code.toUtf8());
        ins.setText(2, p.last.toUtf8());
        ins.setText(3, p.first.toUtf8());
        ins.setText(4, p.middle.toUtf8());
        ins.execute(t);
    }
    // One transaction covers all the inserts; until this commit the attachment that measure()
    // opens for its queries would find the table empty.
    t.commit();
}

// "Смирнова99…" sorts near the end of the list; "Щ" matches nothing.
const QString kLateSurname = QStringLiteral("Смирнова99");
const QString kNoSurname = QStringLiteral("Щ");

// Times are in milliseconds: the paired fields per keystroke, the Raw one being the engine's, and
// firstCode for one whole search.
struct Point {
    int rows;
    double late, lateRaw, none, noneRaw, code, codeRaw, firstCode;
};

// Per keystroke, best of several rounds of many keystrokes.
template<typename F>
double perCall(F f, int calls)
{
    return bestMs([&] {
        bool any = false;
        // Xor makes the result depend on every call, so none can be dropped as unused. It is a
        // parity and no sign of a match: 200 hits leave it false.
        for (int i = 0; i < calls; ++i)
            any ^= f();
        return any;
    }, 7) / calls;
}

// Each size gets its own database and list, so nothing built for a smaller one carries over into
// its times.
Point measure(int count)
{
    platform::db::testing::TestDatabase database(QStringLiteral(BENCH_SCRIPT));
    Connection db;
    db.connect(database.params());
    fillTable(db, database.params(), count);
    ClientDataSet list;
    loadList(list, count);
    const QString lateCode = patient(count).code;  // the last generated patient

    rawfb::Attachment a(database.params());
    rawfb::Transaction t(a);
    // Both statements are prepared once and share one open transaction, so the timed calls pay for
    // neither preparing nor starting a transaction.
    rawfb::Prepared byName(a, t, "select first 1 IDP from P where LAST_NAME starting with ?");
    rawfb::Prepared byCode(a, t, "select first 1 IDP from P where KOD_PATIENT starting with ?");
    const QByteArray late = kLateSurname.toUtf8(), none = kNoSurname.toUtf8(), code = lateCode.toUtf8();
    // Without an ORDER BY the engine may return any matching row, so only whether a row came back
    // is used.
    const auto raw = [&](rawfb::Prepared &p, const QByteArray &text) {
        p.setText(0, text);
        return p.fetchAll(t) > 0;
    };

    Point p{count, 0, 0, 0, 0, 0, 0, 0};
    QElapsedTimer firstCode;
    // This must be the first code search on the list: a later one finds the order already built,
    // and the cost of building it would go unreported.
    firstCode.start();
    if (!LocatePatientByCode(list, lateCode))  // builds the search order of the codes
        qFatal("code not found");
    p.firstCode = double(firstCode.nsecsElapsed()) / 1e6;
    // One search must hit and the other must miss before any timing starts, so that a search
    // giving wrong answers never yields a figure.
    if (!LocatePatientByName(list, kLateSurname) || LocatePatientByName(list, kNoSurname))
        qFatal("unexpected search result");

    constexpr int kCalls = 200;
    p.lateRaw = perCall([&] { return raw(byName, late); }, kCalls);
    p.late = perCall([&] { return LocatePatientByName(list, kLateSurname); }, kCalls);
    p.noneRaw = perCall([&] { return raw(byName, none); }, kCalls);
    p.none = perCall([&] { return LocatePatientByName(list, kNoSurname); }, kCalls);
    p.codeRaw = perCall([&] { return raw(byCode, code); }, kCalls);
    p.code = perCall([&] { return LocatePatientByCode(list, lateCode); }, kCalls);
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<Point> points;
    for (int count : {10000, 100000, 300000})
        points.push_back(measure(count));

    std::vector<ScalePoint> late, none, code;
    double worst = 0;
    for (const Point &p : points) {
        late.push_back({p.rows, p.late, p.lateRaw});
        none.push_back({p.rows, p.none, p.noneRaw});
        code.push_back({p.rows, p.code, p.codeRaw});
        std::printf("%d patients: first code search (builds the code order) %.1f ms\n", p.rows, p.firstCode);
        // The 10 000 row size is printed but kept out of the worst ratio. A ratio is our time over
        // the engine's, so 0.02 ms against 0.04 ms gives 0.5, and the largest of the six is
        // reported.
        if (p.rows >= 100000)
            worst = std::max({worst, p.late / p.lateRaw, p.none / p.noneRaw, p.code / p.codeRaw});
    }
    printScaling("keystroke, surname late in the alphabet vs indexed STARTING WITH", late);
    printScaling("keystroke, no such surname vs indexed STARTING WITH", none);
    printScaling("code search vs indexed STARTING WITH", code);
    printRatio("quick search keystroke against the engine, worst at 100 000 and 300 000", worst, 1.0);
    (void)argc;
    (void)argv;
    return 0;
}
