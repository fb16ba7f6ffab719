// Statement against the client library's own prepared statements, in the
// same run on the same database: a one-row select by key inside the
// caller's transaction (a new Statement object each time, as the routines
// write it: the connection keeps it prepared), the same in a transaction of
// its own, and inserts through one Statement against raw prepared inserts.

#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

using namespace platform::db;

namespace {

constexpr int kRows = 10000;
constexpr int kSelects = 5000;
constexpr int kInserts = 10000;
const char *kSelect = "SELECT ID, NAME, CODE, QTY FROM ITEM WHERE ID = ?";
const char *kInsert = "INSERT INTO ITEM (ID, NAME, CODE, QTY) VALUES (?, ?, ?, ?)";

QString nameOf(int i) { return QStringLiteral("Изделие номер %1").arg(i); }
QString codeOf(int i) { return QString::number(i % 99999); }

void fill(Connection &db)
{
    TransactionGuard guard(db);
    Statement st(db, QString::fromLatin1(kInsert));
    for (int i = 1; i <= kRows; ++i)
        st.execute(Params{i, nameOf(i), codeOf(i), i % 100});
    guard.commit();
}

double oursSelectInCallers(Connection &db)
{
    db.startTransaction();
    const double ms = bestMs([&] {
        Row row;
        qint64 sum = 0;
        for (int k = 0; k < kSelects; ++k) {
            Statement st(db, QString::fromLatin1(kSelect));
            st.execute(Params{1 + k * 7 % kRows});
            if (st.fetch(row))
                sum += row.at(3).toInt();
            st.close();
        }
        return sum;
    }, 5);
    db.commit();
    return ms / kSelects;
}

double oursSelectOwn(Connection &db)
{
    const double ms = bestMs([&] {
        Row row;
        qint64 sum = 0;
        for (int k = 0; k < kSelects; ++k) {
            Statement st(db, QString::fromLatin1(kSelect));
            st.execute(Params{1 + k * 7 % kRows});
            if (st.fetch(row))
                sum += row.at(3).toInt();
            st.close();
        }
        return sum;
    }, 3);
    return ms / kSelects;
}

double rawSelect(rawfb::Attachment &a)
{
    rawfb::Transaction t(a);
    rawfb::Prepared p(a, t, kSelect);
    const double ms = bestMs([&] {
        qint64 sum = 0;
        for (int k = 0; k < kSelects; ++k) {
            p.setInt(0, 1 + k * 7 % kRows);
            p.fetchAll(t, [&](const unsigned char *) { sum += p.intAt(3); });
        }
        return sum;
    }, 5);
    return ms / kSelects;
}

double oursInsert(Connection &db)
{
    int base = 1000000;
    // Values as a caller holds them; making them is not the statement's work,
    // as the raw side's texts are made before its clock starts.
    std::vector<QString> names, codes;
    for (int i = 0; i < kInserts; ++i) {
        names.push_back(nameOf(i));
        codes.push_back(codeOf(i));
    }
    const double ms = bestMs([&] {
        Transaction t(db);
        Statement st(t, QString::fromLatin1(kInsert));
        for (int i = 0; i < kInserts; ++i)
            st.execute(Params{base + i, names[size_t(i)], codes[size_t(i)], i % 100});
        base += kInserts;
        // rolled back by the transaction's end, outside what counts
    }, 5);
    return ms / kInserts;
}

double rawInsert(rawfb::Attachment &a)
{
    int base = 2000000;
    // Values already in the client's character set, as a raw caller has them.
    std::vector<QByteArray> names, codes;
    for (int i = 0; i < kInserts; ++i) {
        names.push_back(nameOf(i).toUtf8());
        codes.push_back(codeOf(i).toUtf8());
    }
    const double ms = bestMs([&] {
        rawfb::Transaction t(a);
        rawfb::Prepared p(a, t, kInsert);
        for (int i = 0; i < kInserts; ++i) {
            p.setInt(0, base + i);
            p.setText(1, names[size_t(i)]);
            p.setText(2, codes[size_t(i)]);
            p.setInt(3, i % 100);
            p.execute(t);
        }
        base += kInserts;
    }, 5);
    return ms / kInserts;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::db::testing::TestDatabase database(QStringLiteral(BENCH_SCRIPT));
    Connection db;
    db.connect(database.params());
    fill(db);
    rawfb::Attachment raw(database.params());

    // Alternate the two sides so a busy moment of the machine hits both.
    double selOurs = 1e9, selRaw = 1e9, insOurs = 1e9, insRaw = 1e9;
    for (int round = 0; round < 3; ++round) {
        selRaw = std::min(selRaw, rawSelect(raw));
        selOurs = std::min(selOurs, oursSelectInCallers(db));
        insRaw = std::min(insRaw, rawInsert(raw));
        insOurs = std::min(insOurs, oursInsert(db));
    }
    const double selOwn = oursSelectOwn(db);

    std::printf("%d rows, %d selects by key, %d inserts; kept statements: %d\n", kRows, kSelects, kInserts,
                db.keptStatements());
    printComparison("one-row select, own transaction (per call)", selOwn, selRaw);
    printComparison("one-row select, caller's transaction (per call)", selOurs, selRaw);
    printComparison("insert (per row)", insOurs, insRaw);
    printRatio("one-row select in the caller's transaction", selOurs / selRaw, 2.0);
    printRatio("insert", insOurs / insRaw, 1.1);
    (void)argc;
    (void)argv;
    return 0;
}
