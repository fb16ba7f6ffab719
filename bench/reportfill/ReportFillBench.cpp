// The "SQL" fill of a report table (query of B22:B29, field map of row 31,
// the model row copied for every record, the values written as text) over
// 16 000 generated patients — a sheet has 16 384 rows, the body starts at
// row 101 — against the client library's raw fetch of the same rows.
// Prints the ratio last.

#include "bench/common/BenchDatamod.h"
#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "reports/ReportFill.h"
#include "reports/ReportTable.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace platform::db;

namespace {

constexpr int kRows = 16000;
// The column names are repeated in prepareTemplate as the field map, so a column renamed here has
// to be renamed there.
const char *const kQuery = "select IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, POLICY_NUM from PATIENT";

// Writes one patient per expected sheet row, with 997 different last names. The row number stays
// below 30 000, so each birthday is different, from 1930 into 1973.
void fill(Connection &db)
{
    TransactionGuard guard(db);
    Statement st(db, QStringLiteral("INSERT INTO PATIENT (IDP, KOD_PATIENT, LAST_NAME, FIRST_NAME, MIDDLE_NAME, "
                                    "BIRTHDAY, POLICY_NUM) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int r = 1; r <= kRows; ++r) {
        Params p;
        p.append(r)
            .append(QString::number(r))
            .append(QStringLiteral("Иванов%1").arg(r % 997))
            .append(QStringLiteral("Пётр"))
            .append(QStringLiteral("Сергеевич"))
            .append(QDate(1930, 1, 1).addDays(r % 30000))
            .append(QString::number(6800000000000000LL + r));
        st.execute(p);
    }
    guard.commit();
}

// Builds the template in an empty workbook: the query in B22, the six field names in B31 to G31,
// and a bordered model row at B101 to G101. InitNewTable runs first, so the cells set here are
// laid over its table.
void prepareTemplate(platform::sheet::Workbook &book)
{
    reports::InitNewTable(book);
    book.SetTextRC(22, 2, QString::fromLatin1(kQuery));
    const char *fields[] = {"IDP", "LAST_NAME", "FIRST_NAME", "MIDDLE_NAME", "BIRTHDAY", "POLICY_NUM"};
    for (int i = 0; i < 6; ++i)
        book.SetTextRC(31, 2 + i, QString::fromLatin1(fields[i]));
    // SetBorder is given no range and works on the selection, so the model row has to be selected
    // just before.
    book.SetSelection(101, 2, 101, 7);
    book.SetBorder(1, 1, 1, 1, 1, 0, -1, -1, -1, -1, -1);
}

// Fetches every row without a handler and returns the row count, so the time is that of the client
// library alone.
long rawFetch(rawfb::Attachment &a)
{
    rawfb::Transaction t(a);
    rawfb::Prepared p(a, t, kQuery);
    const long n = p.fetchAll(t);
    t.commit();
    return n;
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
        // The inner block destroys the filling connection before the data module is opened and the
        // timing starts.
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler);
    }
    auto dm = bench::openDatamod(home.path(), mainDb.path(), tabDb.path());
    SideColumnCount = 2;

    rawfb::Attachment a(mainDb.params());
    double ours = 1e300, raw = 1e300;
    int filled = 0;
    for (int round = 0; round < 3; ++round) {  // alternated, best of each
        raw = std::min(raw, bestMs([&] { return rawFetch(a); }, 1));
        // Each round gets a new workbook, because the previous fill has left its 16 000 rows below
        // the head. It is prepared outside the timed lambda.
        platform::sheet::Workbook book;
        prepareTemplate(book);
        ours = std::min(ours, bestMs([&] { return reports::RunSqlFill(*dm, book).done; }, 1));
        // Counts the rows from the sheet itself rather than trusting what the fill reports.
        filled = book.LastRow() - reports::LastHeadRow;
    }
    // A fill that stopped early would look fast, so a wrong row count ends the run before a ratio
    // is printed. The count tested is that of the last round.
    if (filled != kRows)
        qFatal("filled %d rows of %d", filled, kRows);
    printComparison("SQL fill of 16 000 rows vs raw fetch", ours, raw);
    printRatio("SQL fill of 16 000 rows vs raw fetch", ours / raw, 4.0);
    (void)argc;
    (void)argv;
    return 0;
}
