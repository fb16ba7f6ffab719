// The dataset's fetch converts the client library's rows straight into its
// packed rows: every value must read back exactly as the general fetch
// (Statement::fetch) gives it, calculated fields included.
#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/BackgroundFetch.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/CurrentRow.h"
#include "platform/db/dataset/ValueOrder.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace platform::db;

namespace {

// Either way of fetching a large result, whatever the machine's load.
struct FetchThreadUse {
    // The setting is static, so it reaches every data set until it is changed again. The
    // destructor sets Never rather than the value found before, so these guards do not nest: when
    // an inner one ends, the outer one's choice is gone too.
    explicit FetchThreadUse(BackgroundFetch::Use use) { BackgroundFetch::setUse(use); }
    ~FetchThreadUse() { BackgroundFetch::setUse(BackgroundFetch::Use::Never); }
};

// Gives each test a table KINDS with one column per type and four rows: ordinary and extreme
// values, zeros and wide text, NULLs, and empty text. Tests count on exactly these four rows and
// on their IDs 1 to 4, so a row added here changes their expected counts.
class DataSetFetch : public platform::db::testing::DatabaseTest {
protected:
    DataSetFetch() : DatabaseTest(QStringLiteral(DATASET_TEST_SCRIPT)) {}

    void SetUp() override
    {
        // The base sets up first, as db is used by the very next statement.
        DatabaseTest::SetUp();
        db.execute(QStringLiteral(
            "CREATE TABLE KINDS (ID INTEGER, S VARCHAR(20) CHARACTER SET UTF8, C CHAR(5), SM SMALLINT, I INTEGER, BG BIGINT, "
            "N1 NUMERIC(4,1), N2 NUMERIC(9,2), N4 NUMERIC(18,4), F FLOAT, DB DOUBLE PRECISION, D DATE, TM TIME, "
            "TS TIMESTAMP, B BOOLEAN, W CHAR(3) CHARACTER SET OCTETS)"));
        // Sixteen placeholders, one for each column of KINDS in the order of its declaration; a
        // column added to the table needs one here and a value in every row below.
        const QString insert = QStringLiteral("INSERT INTO KINDS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        db.execute(insert, Params{1, QStringLiteral("Пётр «Ёж» №5"), QStringLiteral("ab"), -7, 2147483647,
                                  Q_INT64_C(-9000000000000000000), QVariant::fromValue(Numeric(-125, 1)),
                                  QVariant::fromValue(Numeric(1234567, 2)), QVariant::fromValue(Numeric(-5, 4)), 0.5,
                                  1e-300, QDate(1899, 12, 30), QTime(23, 59, 59, 999),
                                  QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 1)), true, QByteArray("\x01\x02\x03")});
        // Zeros must read back as values, not as NULLs. The text mixes characters of three and
        // four bytes in UTF-8, the last of which takes two QChars, so bytes, characters and
        // QString length all differ. The dates are the first day of year 1 and the last of year
        // 9999.
        db.execute(insert, Params{2, QStringLiteral("日本 € 😀"), QStringLiteral("ж"), 0, 0, 0,
                                  QVariant::fromValue(Numeric(0, 1)), QVariant::fromValue(Numeric(0, 2)),
                                  QVariant::fromValue(Numeric(0, 4)), -1.25, 0.0, QDate(1, 1, 1), QTime(0, 0),
                                  QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), false, QByteArray("abc")});
        Params nulls{3};
        // Starts at 1 because ID is already in the list: fifteen NULLs follow it, which makes the
        // sixteen parameters.
        for (int i = 1; i < 16; ++i)
            nulls.append(QVariant());
        db.execute(insert, nulls);
        db.execute(insert, Params{4, QString(), QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                  QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                  QVariant()});
        // A null QString says nothing clear about empty text, so literals set S and C to ''. Row 4
        // then differs from row 3 in just these two columns: empty here, NULL there.
        platform::db::testing::byHand(db, QStringLiteral("UPDATE KINDS SET S = '', C = '' WHERE ID = 4"));
    }

    // Every cell of the dataset against the general fetch, type and value.
    void expectSameAsFetch(const QString &sql)
    {
        SCOPED_TRACE(sql.toStdString());
        // The SQL runs twice, once for each way of fetching, and the rows are paired by position.
        // A query of several rows therefore needs an ORDER BY that leaves no ties.
        const QueryResult expected = db.query(sql);
        ClientDataSet ds;
        ds.SetConnection(&db);
        ds.SetCommandText(sql);
        ds.Open();
        // Both loops index by the expected size, so a differing count has to stop here. ASSERT
        // leaves only this helper; the calling test goes on to its next query.
        ASSERT_EQ(ds.RecordCount(), expected.rows.size());
        for (int r = 0; r < expected.rows.size(); ++r)
            for (int c = 0; c < expected.columns.size(); ++c) {
                const QVariant got = ds.ValueAt(r, c);
                const QVariant want = expected.rows[r].at(c);
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(expected.columns[c].name).toStdString());
                EXPECT_EQ(got.isValid(), want.isValid());
                // Equality of QVariants is not enough: an int 5 equals a qlonglong 5, so a column
                // read back in another type would pass unnoticed.
                EXPECT_EQ(got.metaType(), want.metaType());
                EXPECT_EQ(got, want);
                if (want.metaType() == QMetaType::fromType<QString>()) {
                    // To Qt a null QString equals an empty one, so EXPECT_EQ above cannot tell
                    // them apart; nullness needs its own check.
                    EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
                }
            }
    }
};

} // namespace

TEST_F(DataSetFetch, RowsReadBackExactlyAsTheGeneralFetchGivesThem)
{
    // Without the octets column every column goes the direct way; with it
    // the rows take the general path.
    expectSameAsFetch(QStringLiteral("SELECT ID, S, C, SM, I, BG, N1, N2, N4, F, DB, D, TM, TS, B FROM KINDS ORDER BY ID"));
    expectSameAsFetch(QStringLiteral("SELECT * FROM KINDS ORDER BY ID"));
}

TEST_F(DataSetFetch, CalculatedFieldsReadTheRowAndTheirOwnValues)
{
    // The calculated fields and the handler are in place before Open, which works out their values
    // row by row as it goes.
    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText(QStringLiteral("SELECT ID, S, I FROM KINDS ORDER BY ID"));
    ds.AddCalculatedField(QStringLiteral("LABEL"), FieldType::String, 30);
    ds.AddCalculatedField(QStringLiteral("TWICE"), FieldType::Integer);
    ds.OnCalcFields = [](ClientDataSet &d) {
        // LABEL must be set before TWICE, which is computed from it. For a NULL S, AsString gives
        // empty text, so the label is "!" and TWICE is 2.
        d.FieldByName(QStringLiteral("LABEL")).SetAsString(d.FieldByName(QStringLiteral("S")).AsString() + QStringLiteral("!"));
        // Reads back what it wrote a moment ago.
        d.FieldByName(QStringLiteral("TWICE"))
            .SetAsInteger(d.FieldByName(QStringLiteral("LABEL")).AsString().size() * 2);
    };
    ds.Open();
    // In order of ID. Rows 3 and 4, the NULL and the empty text, end in the same label.
    const QStringList labels{QStringLiteral("Пётр «Ёж» №5!"), QStringLiteral("日本 € 😀!"), QStringLiteral("!"),
                             QStringLiteral("!")};
    int r = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++r) {
        EXPECT_EQ(ds.FieldByName(QStringLiteral("LABEL")).AsString(), labels[r]);
        // size() counts UTF-16 units, here as in the handler: the second label has 8 of them, two
        // for the emoji, so TWICE is 16.
        EXPECT_EQ(ds.FieldByName(QStringLiteral("TWICE")).AsInteger(), labels[r].size() * 2);
    }
    // Without this count a data set with no rows would pass, as the loop would check nothing.
    EXPECT_EQ(r, 4);
}

TEST_F(DataSetFetch, ReopeningKeepsItsFieldsAndFollowsChangedColumns)
{
    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText(QStringLiteral("SELECT ID, S FROM KINDS WHERE ID = :P"));
    ds.Params().ParamByName(QStringLiteral("P")).SetAsInteger(1);
    ds.Open();
    // Kept as a pointer to show that a Field survives Close and Open: code may hold on to one
    // across reopenings.
    Field *id = &ds.FieldByName(QStringLiteral("ID"));
    // Key 2 comes first because the data set was just opened with 1: a row left over from the
    // earlier opening would show at once.
    for (int key : {2, 1}) {  // reopened per key, as the patient's datasets are
        ds.Close();
        ds.Params().ParamByName(QStringLiteral("P")).SetAsInteger(key);
        ds.Open();
        EXPECT_EQ(&ds.FieldByName(QStringLiteral("ID")), id);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), key);
    }

    // Other columns, in another order, with a calculated field added while
    // closed: every field reads its own column.
    ds.Close();
    ds.SetCommandText(QStringLiteral("SELECT I, id, C FROM KINDS WHERE ID = 1"));
    ds.AddCalculatedField(QStringLiteral("TAG"), FieldType::Integer);
    ds.OnCalcFields = [](ClientDataSet &d) {
        d.FieldByName(QStringLiteral("TAG")).SetAsInteger(d.FieldByName(QStringLiteral("ID")).AsInteger() + 10);
    };
    ds.Open();
    // Three columns of the query and TAG.
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.Fields(0).FieldName(), QStringLiteral("I"));
    EXPECT_EQ(&ds.FieldByName(QStringLiteral("ID")), id);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("I")).AsInteger(), 2147483647);
    // C is CHAR(5), but the blanks that pad it are not part of the value read.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("C")).AsString(), QStringLiteral("ab"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TAG")).AsInteger(), 11);
    // A field whose column has left the query can no longer be found by name.
    EXPECT_EQ(ds.FindField(QStringLiteral("S")), nullptr);
}

namespace {

// What a read gives, or that it throws: a typed read must fail where the Field's does.
template<typename T>
std::optional<T> outcome(const std::function<T()> &read)
{
    // Two reads that both throw give nullopt twice and so compare equal; the kind of exception is
    // not compared. T has to be named by the caller, since it cannot be deduced from a lambda.
    try {
        return read();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Every typed read of every field of the current row against the Field's own.
void expectTypedReadsAsFields(const ClientDataSet &ds)
{
    // Made anew on each call, as the callers move, edit and post between calls, and one calls from
    // inside OnCalcFields.
    const CurrentRow row(ds);
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const Field &f = ds.Fields(i);
        SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(ds.RecNo()).arg(f.FieldName()).toStdString());
        EXPECT_EQ(row.IsNull(f), f.IsNull());
        EXPECT_EQ(outcome<int>([&] { return row.AsInteger(f); }), outcome<int>([&] { return f.AsInteger(); }));
        // The Field reads stored integers without a QVariant: the same as its value.
        if (const QVariant v = f.Value(); !v.isValid() || v.metaType() == QMetaType::fromType<int>()
                                          || v.metaType() == QMetaType::fromType<qlonglong>()) {
            // NULL reads as 0. Fields holding other types are left out by the condition above, as
            // this shortcut concerns stored integers alone.
            EXPECT_EQ(f.AsLargeInt(), v.isValid() ? v.toLongLong() : 0);
        }
        const auto real = outcome<double>([&] { return row.AsFloat(f); });
        const auto wantReal = outcome<double>([&] { return f.AsFloat(); });
        // Whether the reads threw is compared first, apart from their values: comparing the
        // optionals directly would fail on two NaNs, since NaN is not equal to itself.
        EXPECT_EQ(real.has_value(), wantReal.has_value());
        if (real && wantReal) {
            EXPECT_TRUE(*real == *wantReal || (std::isnan(*real) && std::isnan(*wantReal)));
        }
        EXPECT_EQ(outcome<QDate>([&] { return row.AsDate(f); }), outcome<QDate>([&] { return f.AsDate(); }));
        const auto text = outcome<QString>([&] { return row.AsString(f); });
        const auto wantText = outcome<QString>([&] { return f.AsString(); });
        EXPECT_EQ(text, wantText);
        if (text && wantText) {
            // As with the QVariants, equal strings may still differ in being null or empty.
            EXPECT_EQ(text->isNull(), wantText->isNull());
        }
    }
}

} // namespace

TEST_F(DataSetFetch, TypedReadsOfTheCurrentRowGiveWhatTheFieldsGive)
{
    // Direct rows (every type, NULLs, empty and wide text), rows of the
    // general path (the octets column), and calculated fields.
    for (const char *sql : {"SELECT ID, S, C, SM, I, BG, N1, N2, N4, F, DB, D, TM, TS, B FROM KINDS ORDER BY ID",
                            "SELECT * FROM KINDS ORDER BY ID"}) {
        SCOPED_TRACE(sql);
        ClientDataSet ds;
        ds.SetConnection(&db);
        ds.SetCommandText(QString::fromLatin1(sql));
        ds.AddCalculatedField(QStringLiteral("LABEL"), FieldType::String, 30);
        ds.AddCalculatedField(QStringLiteral("TWICE"), FieldType::Integer);
        // Row 3 gets no TWICE, so the typed reads also meet a calculated field left NULL.
        ds.OnCalcFields = [](ClientDataSet &d) {
            d.FieldByName(QStringLiteral("LABEL")).SetAsString(d.FieldByName(QStringLiteral("S")).AsString());
            if (d.FieldByName(QStringLiteral("ID")).AsInteger() != 3)
                d.FieldByName(QStringLiteral("TWICE")).SetAsInteger(2 * d.FieldByName(QStringLiteral("ID")).AsInteger());
            expectTypedReadsAsFields(d);  // the row being calculated, its calculated values just set
        };
        ds.Open();
        int rows = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++rows)
            expectTypedReadsAsFields(ds);
        // Guards against a loop that ended early or never ran.
        EXPECT_EQ(rows, 4);

        // A row being edited reads its edit buffer.
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("I")).SetAsInteger(5);
        ds.FieldByName(QStringLiteral("S")).SetAsString(QStringLiteral("новое"));
        EXPECT_EQ(CurrentRow(ds).AsInteger(ds.FieldByName(QStringLiteral("I"))), 5);
        EXPECT_EQ(CurrentRow(ds).AsString(ds.FieldByName(QStringLiteral("S"))), QStringLiteral("новое"));
        expectTypedReadsAsFields(ds);
        ds.Post();
        expectTypedReadsAsFields(ds);
        // Taken while the data set is open, for the read after Close: a closed data set has no
        // current row, and the typed read then gives 0 instead of throwing.
        const Field &i = ds.FieldByName(QStringLiteral("I"));
        ds.Close();
        EXPECT_EQ(CurrentRow(ds).AsInteger(i), 0);
    }
}

namespace {

// Rows 1..count of texts (Russian, NULL every seventh), money and dates.
void fillMany(Connection &db, int count)
{
    // Creates the table as well as its rows, so a test calls this once.
    db.execute(QStringLiteral("CREATE TABLE MANY (ID INTEGER, S VARCHAR(20) CHARACTER SET UTF8, N NUMERIC(9,2), D DATE)"));
    // One block runs the whole loop on the server, sparing a round trip per row. IDs have no gaps,
    // on which the tests rely: "ID <= n" selects exactly n rows. Row 1 has 'Строка 1' and
    // 2000-01-02; rows 7, 14, 21 and so on have a NULL text.
    db.execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                              "INSERT INTO MANY VALUES (:I, IIF(MOD(:I, 7) = 0, NULL, 'Строка ' || :I), :I / 4.0, "
                              "DATEADD(:I DAY TO DATE '2000-01-01')); I = I + 1; END END")
                   .arg(count));
}

} // namespace

TEST_F(DataSetFetch, LargeResultsReadBackWholeAndInOrder)
{
    // Around the rows read before the rest is fetched on a thread of its own,
    // and well past it; with the thread and without it (a busy machine).
    fillMany(db, 3000);
    for (const BackgroundFetch::Use use : {BackgroundFetch::Use::Always, BackgroundFetch::Use::Never}) {
        SCOPED_TRACE(use == BackgroundFetch::Use::Always ? "fetching thread" : "no fetching thread");
        // Lives to the end of the loop's body, so both the comparisons and the data set below run
        // with this choice.
        const FetchThreadUse taken(use);
        for (int count : {255, 256, 257, 3000})
            expectSameAsFetch(QStringLiteral("SELECT * FROM MANY WHERE ID <= %1 ORDER BY ID").arg(count));

        // A handler that queries the same connection while the rows come, and
        // one row whose handler writes a data column (the general path).
        ClientDataSet ds;
        ds.SetConnection(&db);
        ds.SetCommandText(QStringLiteral("SELECT ID, S FROM MANY ORDER BY ID"));
        ds.AddCalculatedField(QStringLiteral("SEEN"), FieldType::Integer);
        ds.OnCalcFields = [this](ClientDataSet &d) {
            const int id = d.FieldByName(QStringLiteral("ID")).AsInteger();
            // Six of the 3000 rows run a query of their own while the outer fetch is under way. As
            // IDs have no gaps, the count of rows up to id is id itself, which makes SEEN easy to
            // check.
            if (id % 500 == 0)
                d.FieldByName(QStringLiteral("SEEN"))
                    .SetAsInteger(db.query(QStringLiteral("SELECT COUNT(*) FROM MANY WHERE ID <= ?"), Params{id})
                                      .rows.at(0)
                                      .at(0)
                                      .toInt());
            if (id == 2222)
                d.FieldByName(QStringLiteral("S")).SetAsString(QStringLiteral("Изменена"));
        };
        ds.Open();
        ASSERT_EQ(ds.RecordCount(), 3000);
        // One row before the one whose S the handler rewrites, one after it and the very last, so
        // a change of path midway must not lose calculated values on either side.
        for (int id : {500, 2500, 3000}) {
            ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), id));
            EXPECT_EQ(ds.FieldByName(QStringLiteral("SEEN")).AsInteger(), id);
        }
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 2222));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("Изменена"));
        // The next row must keep its own text: the rewritten S belongs to row 2222 alone.
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 2223));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("Строка 2223"));
    }
}

TEST_F(DataSetFetch, AListByNamesSortedAsItIsFetchedOrdersAsTheComparator)
{
    // Far more rows than are sorted at a time while they come: names in
    // either case, ties (a name shared by rows far apart, NULLs) kept in
    // arrival order across the runs.
    fillMany(db, 40000);
    // 'Строка ' is 7 characters, so the first 10 keep at most three digits: 123, 1230 to 1239 and
    // 12300 to 12399 all become 'Строка 123'. IDs divisible by 3 are in upper case, which must not
    // part them from their equals, and those divisible by 7 are NULL.
    const QString sql = QStringLiteral("SELECT ID, IIF(MOD(ID, 3) = 0, UPPER(SUBSTRING(S FROM 1 FOR 10)), "
                                       "SUBSTRING(S FROM 1 FOR 10)) AS S FROM MANY ORDER BY ID");
    const QueryResult rows = db.query(sql);
    // Holds positions in rows, not IDs. It starts in arrival order, which stable_sort keeps among
    // equals.
    std::vector<int> want(size_t(rows.rows.size()));
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = int(i);
    std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
        return ValueOrder::compare(rows.rows[a].at(1), rows.rows[b].at(1), true) < 0;
    });

    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText(sql);
    // The index is chosen before Open, so that the rows are ordered as they come and not by a
    // later sort.
    ds.AddIndex(QStringLiteral("BY_NAME"), QStringLiteral("S"), IxCaseInsensitive);
    ds.SetIndexName(QStringLiteral("BY_NAME"));
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), int(want.size()));
    // Counted and checked once: a wrong order could otherwise print tens of thousands of failures.
    // IDs are compared, not names, since only they show whether ties kept their order.
    int mismatches = 0;
    for (size_t i = 0; i < want.size(); ++i)
        mismatches += ds.ValueAt(int(i), 0).toInt() != rows.rows[want[i]].at(0).toInt();
    EXPECT_EQ(mismatches, 0);
}

TEST_F(DataSetFetch, AFailureLateInALargeResultLeavesTheDataSetClosedAndTheConnectionUsable)
{
    fillMany(db, 3000);
    for (const BackgroundFetch::Use use : {BackgroundFetch::Use::Always, BackgroundFetch::Use::Never}) {
        SCOPED_TRACE(use == BackgroundFetch::Use::Always ? "fetching thread" : "no fetching thread");
        const FetchThreadUse taken(use);
        ClientDataSet ds;
        ds.SetConnection(&db);
        // Divides by zero at ID 2000 and nowhere else, so the error comes well after the first
        // rows have been read.
        ds.SetCommandText(QStringLiteral("SELECT ID, 1 / (ID - 2000) AS Q FROM MANY ORDER BY ID"));
        EXPECT_THROW(ds.Open(), Error);
        EXPECT_FALSE(ds.Active());
        // A query on the same connection shows that the failed fetch has not left it blocked.
        EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM MANY")).rows.at(0).at(0).toInt(), 3000);
        // The same data set is opened again, not a new one, so nothing of the failed opening may
        // linger. IDs 2001 to 3000 make 1000 rows.
        ds.SetCommandText(QStringLiteral("SELECT ID FROM MANY WHERE ID > 2000"));
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), 1000);
    }
}

TEST_F(DataSetFetch, CalculatedOnReadReadsAsCalculatedAtOpen)
{
    // A calculated column worked out when a row's value is first read gives
    // every reader what one worked out at open gives, fetched straight or
    // loaded; its handler runs once for a row read and not for the others.
    fillMany(db, 600);
    const QString sql = QStringLiteral("SELECT ID, S FROM MANY ORDER BY ID");
    const QString label = QStringLiteral("LABEL");
    // Shared by every data set that uses calc, so it has to be reset before a count means
    // anything.
    int runs = 0;
    // The number of the row as text (ordered otherwise than the rows), NULL
    // where the text is.
    const auto calc = [&runs](ClientDataSet &d) {
        ++runs;
        const QString s = d.FieldByName(QStringLiteral("S")).AsString();
        // mid(7) drops 'Строка ', so 'Строка 123' gives '123'. Where S is NULL nothing is set and
        // the label stays NULL.
        if (!s.isEmpty())
            d.FieldByName(QStringLiteral("LABEL")).SetAsString(s.mid(7));
    };
    const auto column = [](ClientDataSet &d, const QString &name) {
        QStringList out;
        for (d.First(); !d.Eof(); d.Next())
            out << d.FieldByName(name).AsString();
        return out.join(QLatin1Char(','));
    };
    // Readers that order or filter by the label return IDs, which show which rows came and in what
    // order.
    const auto ids = [&](ClientDataSet &d) { return column(d, QStringLiteral("ID")); };
    using Reader = std::function<QString(ClientDataSet &)>;
    // Each reader turns what it sees into one string, so a single comparison covers it. Readers
    // may sort, filter, edit or delete, as each gets data sets opened for it alone.
    const std::vector<std::pair<const char *, Reader>> readers{
        {"cursor", [&](ClientDataSet &d) { return column(d, label); }},
        {"grid", [&](ClientDataSet &d) {
             // The whole row, the calculated column first: the others are
             // kept as they were once it is calculated.
             QStringList out;
             // LABEL was added after the query's columns and is the last field, so counting down
             // reads it first.
             for (int r = 0; r < d.RecordCount(); ++r)
                 for (int c = d.FieldCount() - 1; c >= 0; --c)
                     out << d.ValueAt(r, c).toString();
             return out.join(QLatin1Char(','));
         }},
        {"typed", [&](ClientDataSet &d) {
             QStringList out;
             for (d.First(); !d.Eof(); d.Next())
                 out << CurrentRow(d).AsString(d.FieldByName(label));
             return out.join(QLatin1Char(','));
         }},
        {"search", [&](ClientDataSet &d) {
             return QStringLiteral("%1 %2 %3").arg(d.FindTextRow(label, QStringLiteral("12"), false))
                 .arg(d.FindTextRow(label, QStringLiteral("599"), true))
                 .arg(d.FindTextRow(label, QStringLiteral("7"), true));
         }},
        {"order", [&](ClientDataSet &d) {
             d.SetIndexFieldNames(label);
             return ids(d);
         }},
        {"filter", [&](ClientDataSet &d) {
             // Row 77 is divisible by 7, so its label is NULL and the first condition matches no
             // row; 123 alone should pass. The filter has to obtain labels that no one has read
             // yet.
             d.SetFilter(QStringLiteral("LABEL = '77' or LABEL = '123'"));
             d.SetFiltered(true);
             return ids(d);
         }},
        {"lookup", [&](ClientDataSet &d) {
             // One key that exists and one that does not: 321 is a label, while row 42, divisible
             // by 7, has none.
             const bool found = d.Locate(label, QStringLiteral("321"));
             return QStringLiteral("%1 %2 %3").arg(found).arg(d.RecNo())
                 .arg(d.Lookup(label, QStringLiteral("42"), QStringLiteral("ID")).toString());
         }},
        {"clone", [&](ClientDataSet &d) {
             // No label of the source has been read so far, so the first request for each comes
             // through the clone.
             ClientDataSet clone;
             clone.CloneCursor(d);
             return column(clone, label);
         }},
        {"edit", [&](ClientDataSet &d) {
             d.SetRecNo(3);
             d.Edit();
             // Read before S changes, both as current and as old value; after Post the same pair
             // is read again, when the handler would make '9999' of the new text.
             const QString before = d.FieldByName(label).AsString() + '/' + d.FieldByName(label).OldValue().toString();
             d.FieldByName(QStringLiteral("S")).SetAsString(QStringLiteral("Строка 9999"));
             d.Post();
             return before + ' ' + d.FieldByName(label).AsString() + '/' + d.FieldByName(label).OldValue().toString();
         }},
        {"change log", [&](ClientDataSet &d) {
             // Row 5 is deleted with its label still unread, so the change record has to supply a
             // value for a row no longer in the list.
             d.SetRecNo(5);
             d.Delete();
             QStringList out;
             for (const ClientDataSet::ChangeRecord &c : d.ChangeLogRecords())
                 out << c.value(label).toString();
             return out.join(QLatin1Char(','));
         }},
    };
    const QueryResult rows = db.query(sql);
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "fetched");
        // Everything that shapes the rows is set before the data arrives, by either route, so that
        // the two modes differ in CalcOnRead alone.
        const auto open = [&](ClientDataSet &d, bool onRead, const QString &index) {
            d.SetConnection(&db);
            d.SetCommandText(sql);
            d.AddCalculatedField(label, FieldType::String, 30);
            d.OnCalcFields = calc;
            d.CalcOnRead = onRead;
            if (!index.isEmpty()) {
                d.AddIndex(QStringLiteral("BY"), index, IxCaseInsensitive);
                d.SetIndexName(QStringLiteral("BY"));
            }
            if (loaded)
                d.LoadData(rows.columns, rows.rows);
            else
                d.Open();
        };
        for (const auto &[name, read] : readers) {
            SCOPED_TRACE(name);
            ClientDataSet atOpen, onRead;
            open(atOpen, false, {});
            open(onRead, true, {});
            EXPECT_EQ(read(onRead), read(atOpen));
        }
        // Ordered by the calculated column from the open.
        ClientDataSet atOpen, onRead;
        // Sorting needs every label, so here the on-read data set must work them out for the
        // index. As text, '10' comes before '2'.
        open(atOpen, false, label);
        open(onRead, true, label);
        EXPECT_EQ(ids(onRead), ids(atOpen));

        ClientDataSet list;
        // The openings above have already run the handler many times.
        runs = 0;
        // The index is on S, a stored column, so neither fetching nor sorting has a reason to ask
        // for a label.
        open(list, true, QStringLiteral("S"));
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(list.ValueAt(10, list.FieldByName(label).Index()).toString(), list.ValueAt(10, 1).toString().mid(7));
        // The same read again: the value must have been kept, so the count below stays at one,
        // with the other 599 rows never calculated.
        EXPECT_EQ(list.ValueAt(10, list.FieldByName(label).Index()).toString(), list.ValueAt(10, 1).toString().mid(7));
        EXPECT_EQ(runs, 1);
    }
}
