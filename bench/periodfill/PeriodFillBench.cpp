// The "COL" fill of the period dialog over a year of 200 000 generated
// visits: 100 body rows keyed by doctor, 10 columns by age group, so 1 000
// count queries, against the same 1 000 statements prepared once per column
// through the client library and rebound per row. Prints the ratio last.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "periodreports/ReportTableFills.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDate>

#include <algorithm>
#include <cstdio>

using namespace platform::db;

namespace {

// The sizes fit together: v % kPatients gives each patient ten visits. kRows divides kPatients, so
// a patient meets one doctor throughout; patient 205, for instance, has doctor 5 in all ten
// visits.
constexpr int kPatients = 20000;
constexpr int kVisits = 200000;
constexpr int kRows = 100;
constexpr int kColumns = 10;
// The last head row. The row keys and the counts start one row below it, so they fill rows 102 to
// 201.
constexpr int kHead = 101;
const QDate kStart(2024, 1, 1), kEnd(2024, 12, 31);
// The trailing space matters: rawCounts appends "where" straight to this text.
const char *const kQuery = "select count(*) as COUNTR from VISITS V join PATIENT T2 on T2.IDP = V.PATIENT_ID ";
// Both ages are inclusive and the groups neither overlap nor leave gaps, so a visit is counted in
// at most one column.
const int kAges[kColumns][2] = {{0, 0}, {1, 4}, {5, 9}, {10, 14}, {15, 17},
                                {18, 29}, {30, 44}, {45, 59}, {60, 74}, {75, 150}};

// Fills both tables in one transaction. Birthdays step through 34 000 days from 1930 and end in
// January 2023. By calendar year that makes the patients 1 to 94 years old in 2024, so every one
// of them belongs to some age group.
void fill(Connection &db)
{
    TransactionGuard guard(db);
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, KOD_PATIENT, LAST_NAME, BIRTHDAY) VALUES (?, ?, ?, ?)"));
    for (int p = 1; p <= kPatients; ++p)
        patient.execute({p, QString::number(p), QStringLiteral("Иванов"), QDate(1930, 1, 1).addDays(p * 15 % 34000)});
    Statement visit(db, QStringLiteral("INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, DOCTOR) VALUES (?, ?, ?, ?)"));
    // 2024 is a leap year, so v % 366 reaches each day from 1 January to 31 December and no visit
    // drops out of the queried period.
    for (int v = 1; v <= kVisits; ++v)
        visit.execute({v, v % kPatients + 1, kStart.addDays(v % 366), v % kRows + 1});
    // The raw side reads through an attachment of its own and sees these rows only once they are
    // committed.
    guard.commit();
}

// Lays out the cells that the fill turns into conditions. Column 3 holds the doctor's field and
// the birthday's field, and each count column holds its query, the date field and its two ages.
// The resulting conditions must stay equal to those in rawCounts, or the totals compared in main
// will differ.
void prepareTable(platform::sheet::Workbook &book)
{
    book.SetTextRC(30, 3, QStringLiteral("V.DOCTOR"));
    book.SetTextRC(31, 3, QStringLiteral("T2.BIRTHDAY"));
    for (int c = 2; c < 4 + kColumns; ++c)
        book.SetTextRC(kHead, c, QString::number(c));
    for (int k = 0; k < kColumns; ++k) {
        book.SetTextRC(22, 4 + k, QString::fromLatin1(kQuery));
        book.SetTextRC(30, 4 + k, QStringLiteral("V.DATE_VISIT"));
        book.SetTextRC(31, 4 + k, QString::number(kAges[k][0]));
        book.SetTextRC(32, 4 + k, QString::number(kAges[k][1]));
    }
    for (int r = 1; r <= kRows; ++r)
        book.SetTextRC(kHead + r, 3, QString::number(r));
}

// The client's date: days since 17.11.1858.
qint64 day(const QDate &d)
{
    return QDate(1858, 11, 17).daysTo(d);
}

// The statements the fill composes, prepared once per column, the row key
// rebound; one transaction.
long long rawCounts(rawfb::Attachment &a)
{
    rawfb::Transaction t(a);
    long long total = 0;
    const QByteArray sql = QByteArray(kQuery)
                           + "where (V.DATE_VISIT between ? AND ?)and(T2.BIRTHDAY between ? AND ?) AND (V.DOCTOR=?)";
    // Only the row key changes within a column, so the first four parameters are bound once and
    // stay in force for its hundred executions.
    for (int k = 0; k < kColumns; ++k) {
        rawfb::Prepared p(a, t, sql.constData());
        p.setInt(0, day(kStart));
        p.setInt(1, day(kEnd));
        // Ages become whole birth years, and the higher age gives the earlier bound: the group 1
        // to 4 with 2024 asks for birthdays from 01.01.2020 to 31.12.2023.
        p.setInt(2, day(QDate(kEnd.year() - kAges[k][1], 1, 1)));
        p.setInt(3, day(QDate(kEnd.year() - kAges[k][0], 12, 31)));
        for (int r = 1; r <= kRows; ++r) {
            p.setInt(4, r);
            p.fetchAll(t, [&](const unsigned char *) { total += p.intAt(0); });
        }
    }
    t.commit();
    return total;
}

// Sums the same hundred rows and ten columns that prepareTable laid out, for comparison with the
// total of rawCounts.
double sheetTotal(platform::sheet::Workbook &book)
{
    double total = 0;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            total += book.NumberRC(kHead + r, 4 + c);
    return total;
}

// Answers every message with Ok and every request for input with nothing, so that no dialog can
// halt the run waiting for a user. The text still reaches stderr.
class Silent : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(m.text));
        return platform::ui::MessageButton::Ok;
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Silent silent;
    platform::ui::setMessageService(&silent);
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    Connection db(QStringLiteral("PERIOD_MAIN"));
    db.connect(mainDb.params());
    fill(db);

    rawfb::Attachment a(mainDb.params());
    platform::sheet::Workbook book;
    prepareTable(book);
    periodreports::TableFillInput input;
    input.code = QStringLiteral("COL");
    input.lastHeadRow = kHead;
    input.start = kStart;
    input.finish = kEnd;
    double ours = 1e300, raw = 1e300;
    long long rawTotal = 0;
    double filled = 0;
    for (int round = 0; round < 3; ++round) {  // alternated, best of each
        raw = std::min(raw, bestMs([&] { return rawTotal = rawCounts(a); }, 1));
        ours = std::min(ours, bestMs([&] {
                            // A new fill object each round, but the same workbook: the counts of
                            // the round before are still in the cells when the next one starts.
                            periodreports::ReportTableFill fill(db, book, input);
                            return int(fill.Run());
                        }, 1));
        // Summed outside the timed lambda, so that reading the cells back is not charged to the
        // fill.
        filled = sheetTotal(book);
    }
    // Equal totals show that both sides did the same counting. Zero is refused as well, since two
    // empty results would agree too.
    if (filled != double(rawTotal) || rawTotal == 0)
        qFatal("COL counted %.0f, the raw queries %lld", filled, rawTotal);
    std::printf("counted %lld visits in %d queries\n", rawTotal, kRows * kColumns);
    printComparison("COL fill of 1 000 count queries vs raw prepared queries", ours, raw);
    printRatio("COL fill vs raw prepared queries", ours / raw, 1.2);
    return 0;
}
