// The "ZBL1" morbidity fill over a year of generated visits: 100 body rows
// of 3 ICD-10 intervals, 10 columns by age group, so 3 000 count queries,
// against the same 3 000 queries prepared once per column through the
// client library and rebound per interval. Prints the ratio last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "reports/MorbidityForms.h"
#include "reports/ReportTable.h"

#include <QApplication>
#include <QDate>

#include <algorithm>
#include <cstdio>

using namespace platform::db;
using namespace reports;

namespace {

constexpr int kPatients = 2000;
constexpr int kVisits = 6000;
constexpr int kRows = 100;
constexpr int kColumns = 10;
const QDate kStart(2024, 1, 1), kEnd(2024, 12, 31);
// The trailing space keeps the conditions appended to this text apart from the last parameter
// name. rawCounts() finds both parameters by these exact names.
const char *const kQuery =
    "select count(*) as COUNTR from DISEASES D join VISITS V on V.IDV = D.VISIT_ID "
    "join PATIENT T2 on T2.IDP = V.PATIENT_ID where D.MKB_KOD between :P_mkb1 and :P_mkb2 ";
// The age groups of the columns, in years.
const int kAges[kColumns][2] = {{0, 0}, {1, 4}, {5, 9}, {10, 14}, {15, 17},
                                {18, 29}, {30, 44}, {45, 59}, {60, 74}, {75, 150}};

// A letter for each hundred and two digits after it: 307 gives D07. The letter wraps after Z, so
// 2600 would be A00 again, and callers stay below that.
QString code(int n) { return QStringLiteral("%1%2").arg(QChar(u'A' + n / 100 % 26)).arg(n % 100, 2, 10, QLatin1Char('0')); }

void fill(Connection &db)
{
    TransactionGuard guard(db);
    // p * 15 reaches only 30000, so the remainder never wraps: birthdays run in steps of fifteen
    // days from 1930-01-16 to 2012-02-20.
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, KOD_PATIENT, LAST_NAME, BIRTHDAY) VALUES (?, ?, ?, ?)"));
    for (int p = 1; p <= kPatients; ++p)
        patient.execute({p, QString::number(p), QStringLiteral("Иванов"), QDate(1930, 1, 1).addDays(p * 15 % 34000)});
    Statement visit(db, QStringLiteral("INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT) VALUES (?, ?, ?)"));
    Statement disease(db, QStringLiteral("INSERT INTO DISEASES (IDD, VISIT_ID, MKB_KOD, PATIENT_ID) VALUES (?, ?, ?, ?)"));
    for (int v = 1; v <= kVisits; ++v) {
        // Visits go round the patients, so each gets three: visit 1 belongs to patient 2, visit
        // 2000 to patient 1.
        const int p = v % kPatients + 1;
        // 2024 has 366 days, so offsets 0 to 365 cover the year and stay within kStart and kEnd.
        visit.execute({v, p, kStart.addDays(v % 366)});
        // 7 and 2600 share no factor, so the visits reach every three-character code before
        // repeating one. Visit 500 gives 3500 % 2600 = 900, stored as J00.0.
        disease.execute({v, v, code(v * 7 % 2600) + QStringLiteral(".%1").arg(v % 10), p});
    }
    guard.commit();
}

// Row r counts three intervals; column c one age group.
void prepareTemplate(platform::sheet::Workbook &book)
{
    InitNewTable(book);
    book.SetTextRC(22, 2, QString::fromLatin1(kQuery));
    book.SetTextRC(30, 3, QStringLiteral("V.DATE_VISIT"));
    book.SetTextRC(31, 3, QStringLiteral("T2.BIRTHDAY"));
    // Numbers the heading cells up to column 14, the last age column (5 + kColumns - 1).
    for (int c = 2; c < 5 + kColumns; ++c)
        book.SetTextRC(LastHeadRow, c, QString::number(c));
    for (int k = 0; k < kColumns; ++k) {
        // Rows 31 and 32 hold the lower and upper age of the column, in whole years.
        book.SetTextRC(31, 5 + k, QString::number(kAges[k][0]));
        book.SetTextRC(32, 5 + k, QString::number(kAges[k][1]));
    }
    for (int r = 0; r < kRows; ++r) {
        // Each row owns a block of 26 codes and uses the first 13, so rows never overlap. Row 1
        // reads A26-A31, A34, A36-A38.5. The last row ends at code 2586, short of the wrap in
        // code().
        const int base = r * 26;
        book.SetTextRC(LastHeadRow + 1 + r, 4, code(base) + QLatin1Char('-') + code(base + 5) + QStringLiteral(", ")
                                                   + code(base + 8) + QStringLiteral(", ") + code(base + 10)
                                                   + QLatin1Char('-') + code(base + 12) + QStringLiteral(".5"));
    }
}

// The same statements: the template's text and the conditions ZBL1 appends,
// prepared once per column, the intervals rebound; one transaction.
long long rawCounts(rawfb::Attachment &a, platform::sheet::Workbook &book)
{
    rawfb::Transaction t(a);
    long long total = 0;
    for (int k = 0; k < kColumns; ++k) {
        // Turns the ages into the birthdays that have them at the end of the period.
        const BirthWindow w = AgeWindowInYears(kEnd, kAges[k][0], kAges[k][1]);
        // Dates go in as literals, so the text differs by column and only the two code bounds are
        // left to rebind.
        QString sql = QString::fromLatin1(kQuery) + QStringLiteral("AND(V.DATE_VISIT between '") + MorbidityDate(kStart)
                      + QStringLiteral("' AND '") + MorbidityDate(kEnd) + QStringLiteral("')and(T2.BIRTHDAY between '")
                      + MorbidityDate(w.earliest) + QStringLiteral("' AND '") + MorbidityDate(w.latest)
                      + QStringLiteral("')");
        // The client library takes parameters by position, so the lower bound becomes number 0 and
        // the upper number 1.
        sql.replace(QStringLiteral(":P_mkb1"), QStringLiteral("?")).replace(QStringLiteral(":P_mkb2"), QStringLiteral("?"));
        const QByteArray text = sql.toUtf8();
        // Prepared once here and then executed 300 times, for 100 rows of three intervals.
        rawfb::Prepared p(a, t, text.constData());
        // The intervals are parsed from the sheet again for every column, and that time counts on
        // the raw side.
        for (int r = 0; r < kRows; ++r)
            for (const IcdInterval &i : IcdIntervals(book.TextRC(LastHeadRow + 1 + r, 4))) {
                p.setText(0, i.lower.toUtf8());
                p.setText(1, i.upper.toUtf8());
                p.fetchAll(t, [&](const unsigned char *) { total += p.intAt(0); });
            }
    }
    t.commit();
    return total;
}

// Sums the block the fill writes, to be compared with the total of rawCounts(). Whole counts of
// this size are exact in a double.
double sheetTotal(platform::sheet::Workbook &book)
{
    double total = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            total += book.NumberRC(LastHeadRow + 1 + r, 5 + c);
    return total;
}

// Boxes (the completion time) go nowhere.
class Silent : public platform::ui::MessageService
{
public:
    // Answers at once, so a box never holds up a timed run. The two requests below return nothing,
    // as if cancelled.
    platform::ui::MessageButton show(const platform::ui::Message &) override { return platform::ui::MessageButton::Ok; }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

} // namespace

int main(int argc, char **argv)
{
    // Lets the run work without a display, yet keeps a platform chosen by the user. Qt reads the
    // variable when QApplication is built, so it must be set before.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Silent silent;
    platform::ui::setMessageService(&silent);
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    Connection db(QStringLiteral("STAT_MAIN"));
    db.connect(mainDb.params());
    fill(db);

    // A second connection, opened once fill() has committed its rows.
    rawfb::Attachment a(mainDb.params());
    platform::sheet::Workbook book;
    // Both sides share this workbook: rawCounts() reads the intervals in column 4, and the fill's
    // counts are read back from column 5 on.
    prepareTemplate(book);
    MorbidityRun run;
    run.code = QStringLiteral("ZBL1");
    run.start = kStart;
    run.finish = kEnd;
    run.tell = platform::ui::showBox;
    double ours = 1e300, raw = 1e300;
    long long rawTotal = 0;
    double filled = 0;
    for (int round = 0; round < 3; ++round) {  // alternated, best of each
        // The assignment inside the lambda carries the total out to the check below.
        raw = std::min(raw, bestMs([&] { return rawTotal = rawCounts(a, book); }, 1));
        ours = std::min(ours, bestMs([&] { return int(RunMorbidityFill(book, db, run)); }, 1));
        filled = sheetTotal(book);
    }
    // Compares the totals of the last round, so the timings are printed only if both sides counted
    // the same. Zero is refused as well, since two empty counts would agree without proving
    // anything.
    if (filled != double(rawTotal) || rawTotal == 0)
        qFatal("ZBL1 counted %.0f, the raw queries %lld", filled, rawTotal);
    std::printf("counted %lld diagnoses in %d queries\n", rawTotal, kRows * kColumns * 3);
    printComparison("ZBL1 fill of 3 000 count queries vs raw prepared queries", ours, raw);
    printRatio("ZBL1 fill vs raw prepared queries", ours / raw, 1.3);
    return 0;
}
