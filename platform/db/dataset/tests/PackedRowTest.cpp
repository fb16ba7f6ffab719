/*
 * Checks that dataset rows packed into bytes come back exactly as they went in, whether packed
 * alone or into an arena. A test builds a RowLayout, packs rows against it, then reads them with
 * that same layout, through unpack() for a whole row or value() for one column. Rows enter by two
 * roads: pack() takes variants, packRaw() a buffer laid out by the client library. The arena tests
 * also follow the static byte counters and compare mapped bytes with a count taken beforehand, not
 * with zero. The last test takes a mistyped value through a ClientDataSet's sort, edit and revert.
 */
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/PackedRow.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <functional>

using namespace platform::db;

namespace {

// The columns keep the order of the list, so a row's value i is packed as types[i]. The scale
// matters to Numeric columns; the others pass 0.
RowLayout layoutOf(std::initializer_list<std::pair<FieldType, int>> types)
{
    RowLayout l;
    for (const auto &[t, scale] : types)
        l.add(t, scale);
    l.finish();
    return l;
}

// Same type, same value, and for texts and blobs the same null-ness.
void expectExact(const Row &in, const Row &out)
{
    // The loop below indexes out by the positions of in, so a difference in size has to end the
    // helper here.
    ASSERT_EQ(in.size(), out.size());
    for (int i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in[i].isValid(), out[i].isValid());
        // Types are compared by themselves because QVariant equality converts between numbers: an
        // int 1 equals a qlonglong 1.
        EXPECT_EQ(in[i].metaType(), out[i].metaType());
        EXPECT_EQ(in[i], out[i]);
        // Qt finds QString() equal to an empty string, and likewise for byte arrays, so the value
        // comparison above cannot tell null from empty.
        if (in[i].metaType().id() == QMetaType::QString) {
            EXPECT_EQ(in[i].toString().isNull(), out[i].toString().isNull());
        } else if (in[i].metaType().id() == QMetaType::QByteArray) {
            EXPECT_EQ(in[i].toByteArray().isNull(), out[i].toByteArray().isNull());
        } else if (in[i].metaType().id() == QMetaType::QDateTime) {
            // QDateTime equality compares the moment, so a local and a UTC value of the same
            // instant would pass without this.
            EXPECT_EQ(in[i].toDateTime().timeSpec(), out[i].toDateTime().timeSpec());
        }
    }
}

TEST(PackedRow, GivesBackExactlyWhatWasStored)
{
    const RowLayout l = layoutOf({{FieldType::Integer, 0}, {FieldType::String, 0}, {FieldType::BigInt, 0},
                                  {FieldType::Numeric, 2}, {FieldType::Memo, 0}, {FieldType::Double, 0},
                                  {FieldType::Date, 0}, {FieldType::Time, 0}, {FieldType::Timestamp, 0},
                                  {FieldType::Boolean, 0}, {FieldType::Blob, 0}, {FieldType::FixedChar, 0},
                                  {FieldType::Unknown, 0}});
    // The first row takes the awkward values: a BigInt past 32 bits, a negative Numeric (-123.45),
    // a blob with a zero byte inside, and a null QString, which is still a valid QVariant and so
    // is not the NULL that QVariant() stands for.
    const Row rows[] = {
        {-7, QStringLiteral("Ёлкин Пётр №5 «Ж» — abc"), qlonglong(-1) << 40, QVariant::fromValue(Numeric(-12345, 2)),
         QStringLiteral("日本 é"), -2.5, QDate(1930, 1, 1), QTime(23, 59, 58, 7),
         QDateTime(QDate(2024, 3, 31), QTime(2, 30)), true, QByteArray("\0x\xff", 3), QString(), QVariant()},
        // NULLs everywhere, and empty but not null texts and blobs
        {QVariant(), QVariant(), QVariant(), QVariant(), QString(""), QVariant(), QVariant(), QVariant(),
         QVariant(), false, QByteArray(), QString(""), QVariant()},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QByteArray(""), QVariant(), QVariant()},
    };
    for (const Row &r : rows) {
        const PackedRow p = PackedRow::pack(r, l);
        EXPECT_TRUE(p.isPacked());
        expectExact(r, p.unpack(l));
        // Reading one column finds its place without unpacking the rest, so it is checked apart
        // from unpack() for each column, NULLs included.
        for (int i = 0; i < r.size(); ++i)
            EXPECT_EQ(p.value(i, l), r[i]) << i;
    }
}

TEST(PackedRow, RawUtf8TextReadsBackAsDecodedOrIsRefusedWhenMalformed)
{
    // A VARCHAR in UTF-8 as the client library lays it out: null flag,
    // length, bytes.
    const RowLayout layout = layoutOf({{FieldType::String, 0}});
    QVector<RawColumn> columns(1);
    columns[0].type = 448;  // SQL_VARYING
    columns[0].charset = 4; // UTF8
    columns[0].length = 64;
    // The null flag takes bytes 0 and 1, the length word starts at 2 and the text at 4. The
    // column's offset therefore points at the length, not at the first letter.
    columns[0].nullOffset = 0;
    columns[0].offset = 2;
    const auto pack = [&](const QByteArray &utf8, PackedRow &out) {
        // Zero filling leaves the null flag at "not null". The buffer has room for 64 bytes of
        // text, so a longer sample would be copied past its end. "Ab1 АБВЯабвяЁё" takes 24: four
        // of one byte and ten of two.
        QByteArray buffer(2 + 2 + 64, '\0');
        const quint16 n = quint16(utf8.size());
        std::memcpy(buffer.data() + 2, &n, 2);
        std::memcpy(buffer.data() + 4, utf8.constData(), size_t(utf8.size()));
        return PackedRow::packRaw(buffer.constData(), columns, nullptr, layout, out);
    };
    // Russian letters one byte each; the letters beside them in the same
    // two-byte ranges (Ѐ, Ђ, ѐ, џ) have none and make the text wide.
    for (const QString &text : {QStringLiteral("Ab1 АБВЯабвяЁё"), QStringLiteral("Ѐтест"), QStringLiteral("Ђ"),
                                QStringLiteral("ѐя"), QStringLiteral("яџ"), QStringLiteral("№ «x» — 5°"),
                                QString(QLatin1String(""))}) {
        SCOPED_TRACE(text.toStdString());
        PackedRow row;
        ASSERT_TRUE(pack(text.toUtf8(), row));
        EXPECT_EQ(row.value(0, layout).toString(), text);
    }
    // A two-byte letter needs a second byte from 80 to BF. The samples end too early, or go on
    // with 41, C0 or 7F, the last two just outside that range. "\xD0" and "A" are separate
    // literals because \xD0A would be read as one escape.
    for (const QByteArray &bad : {QByteArray("\xD0"), QByteArray("a\xD0"), QByteArray("\xD0" "A"),
                                  QByteArray("\xD1\xC0"), QByteArray("\xD1\x7F")}) {
        SCOPED_TRACE(bad.toHex().toStdString());
        PackedRow row;
        EXPECT_FALSE(pack(bad, row));
    }
}

TEST(PackedRow, SparseRowsOfManyColumnsFindEveryValue)
{
    // Columns past the first 64 presence bits, every kind in turn, and rows
    // that fill all, some or none of them: a value's place follows from the
    // columns present before it. A text past 16 KiB makes the row keep its
    // text ends in four bytes.
    const FieldType kinds[] = {FieldType::Integer, FieldType::String, FieldType::Numeric, FieldType::Date,
                               FieldType::Boolean, FieldType::Double, FieldType::Blob, FieldType::Timestamp,
                               FieldType::Time, FieldType::BigInt, FieldType::Memo};
    // 150 presence bits run past both 64 and 128, so a value's place can depend on more than one
    // full group of 64 before it.
    constexpr int kColumns = 150;
    RowLayout l;
    for (int i = 0; i < kColumns; ++i)
        l.add(kinds[i % 11], 2);
    l.finish();
    // A present value may still be empty: the blob of column 50 has 50 % 5 = 0 bytes, and a Memo
    // is a null QString except in variant 2. There its 20000 letters pass 16 KiB even at one byte
    // each.
    const auto valueOf = [&](int i, int variant) -> QVariant {
        switch (kinds[i % 11]) {
        case FieldType::Integer: return i * 1000 + variant;
        case FieldType::String: return variant == 1 ? QStringLiteral("日本%1").arg(i) : QStringLiteral("Ёж%1").arg(i);
        case FieldType::Numeric: return QVariant::fromValue(Numeric(-i * 7 - variant, 2));
        case FieldType::Date: return QDate(2000, 1, 1).addDays(i + variant);
        case FieldType::Boolean: return (i + variant) % 2 == 0;
        case FieldType::Double: return i / 4.0 + variant;
        case FieldType::Blob: return QByteArray(i % 5, char(i));
        case FieldType::Timestamp: return QDateTime(QDate(2024, 3, 1), QTime(i % 24, variant));
        case FieldType::Time: return QTime(i % 24, 30, variant);
        case FieldType::BigInt: return qlonglong(i) << 35;
        case FieldType::Memo: return variant == 2 ? QString(20000, QChar(u'щ')) : QString();
        default: return {};
        }
    };
    // The fourth pattern gives a row of NULLs alone. The last one fills only the edges: the first
    // column, both sides of the 64-bit boundary, and column 149.
    const std::function<bool(int)> patterns[] = {
        [](int) { return true; },
        [](int i) { return i % 2 == 0; },
        [](int i) { return i % 7 == 3 || i > 120; },
        [](int) { return false; },
        [](int i) { return i == 0 || i == 63 || i == 64 || i == kColumns - 1; },
    };
    // One arena serves all fifteen rows, so each is packed behind those of earlier patterns.
    RowArena arena;
    // Counts pattern and variant together for the failure trace only: 5 is the second pattern (5 /
    // 3 = 1) with v = 2. The values depend on v.
    int variant = 0;
    for (const auto &present : patterns) {
        for (int v = 0; v < 3; ++v, ++variant) {
            Row row(kColumns);
            for (int i = 0; i < kColumns; ++i)
                if (present(i))
                    row[i] = valueOf(i, v);
            SCOPED_TRACE(variant);
            const PackedRow own = PackedRow::pack(row, l);
            const PackedRow inArena = PackedRow::pack(row, l, &arena);
            ASSERT_TRUE(own.isPacked());
            ASSERT_TRUE(inArena.isPacked());
            expectExact(row, own.unpack(l));
            expectExact(row, inArena.unpack(l));
        }
    }
}

// A large result's rows cross from the heap's chunks into the arena's own
// mappings, and one row larger than a mapping gets one of its size; every
// row reads back whole and the mappings go with the arena.
TEST(RowArena, RowsPastTheHeapChunksAndOneLargerThanAMappingReadBack)
{
    const RowLayout l = layoutOf({{FieldType::Integer, 0}, {FieldType::Memo, 0}});
    // The counter is static and may already include other arenas' mappings, so only the difference
    // from this value tells anything.
    const qint64 mappedBefore = RowArena::mappedBytes();
    {
        // Declared before the rows so that it is destroyed after them: their bytes lie in it.
        RowArena arena;
        std::vector<PackedRow> rows;
        std::vector<Row> sources;
        // Length and letter both change from row to row (20000 of ж, 20001 of з, 20002 of и, 20003
        // of ж), so bytes taken from a neighbour would show.
        for (int i = 0; i < 300; ++i)
            sources.push_back(Row{i, QString(20000 + i, QChar(u'ж' + i % 3))});
        sources.push_back(Row{-1, QString(2500000, QChar(u'щ'))});  // 2.5 MB, past a mapping
        for (const Row &r : sources) {
            rows.push_back(PackedRow::pack(r, l, &arena));
            ASSERT_TRUE(rows.back().isPacked());
        }
        EXPECT_GT(RowArena::mappedBytes(), mappedBefore);
        for (size_t i = 0; i < rows.size(); ++i)
            expectExact(sources[i], rows[i].unpack(l));
    }
    // The inner scope has ended, so the arena's destructor has run by now.
    EXPECT_EQ(RowArena::mappedBytes(), mappedBefore);
}

// An emptied arena's mappings stay mapped for the next one, which takes
// them instead of fresh ones; its rows read back as packed, none of the
// first arena's bytes showing through.
TEST(RowArena, EmptiedMappingsServeTheNextArena)
{
    const RowLayout l = layoutOf({{FieldType::Integer, 0}, {FieldType::Memo, 0}});
    const qint64 mappedBefore = RowArena::mappedBytes();
    const auto fill = [&](RowArena &arena, QChar letter, std::vector<PackedRow> &rows, std::vector<Row> &sources) {
        // The lengths run 10000, 10037, 10074 and so on, wrapping at 10500, and no two of the 400
        // are alike. Both arenas get the same lengths and differ only in the letter, so the second
        // asks for as much as the first, and a leftover ж would stand out among its ы.
        for (int i = 0; i < 400; ++i)
            sources.push_back(Row{i, QString(10000 + (i * 37) % 500, letter)});
        for (const Row &r : sources)
            rows.push_back(PackedRow::pack(r, l, &arena));
    };
    qint64 spareAfterFirst = 0;
    {
        RowArena first;
        std::vector<PackedRow> rows;
        std::vector<Row> sources;
        fill(first, QChar(u'ж'), rows, sources);
        ASSERT_GT(RowArena::mappedBytes(), mappedBefore);
        // The rows go before the arena is emptied, since their bytes lie in it.
        rows.clear();
        first.clear();
        // An emptied mapping moves from one counter to the other: it no longer counts as mapped
        // but as spare, although the arena object still exists.
        EXPECT_EQ(RowArena::mappedBytes(), mappedBefore);
        spareAfterFirst = RowArena::spareBytes();
        EXPECT_GT(spareAfterFirst, 0);
    }
    RowArena second;
    std::vector<PackedRow> rows;
    std::vector<Row> sources;
    fill(second, QChar(u'ы'), rows, sources);
    // Fewer spare bytes than the first arena left means that the second took some of them.
    EXPECT_LT(RowArena::spareBytes(), spareAfterFirst);
    for (size_t i = 0; i < rows.size(); ++i)
        expectExact(sources[i], rows[i].unpack(l));
}

TEST(PackedRow, ValuesNotOfTheColumnsTypeAreKeptAsTheyCame)
{
    const RowLayout l = layoutOf({{FieldType::Integer, 0}, {FieldType::Numeric, 2}, {FieldType::Date, 0},
                                  {FieldType::Timestamp, 0}, {FieldType::String, 0}});
    const Row ok{1, QVariant::fromValue(Numeric(1, 2)), QDate(2024, 1, 1), QDateTime(QDate(2024, 1, 1), QTime(1, 0)),
                 QStringLiteral("x")};
    // Each of these is a valid QVariant, the one holding an invalid QDate too, so none may turn
    // into NULL. Numeric(1, 3) is 0.001, which a column of scale 2 cannot hold.
    const QVariant odd[] = {
        QVariant(qlonglong(1)),                                           // another integer type
        QVariant::fromValue(Numeric(1, 3)),                               // another scale
        QVariant(QDate()),                                                // invalid date
        QVariant(QDateTime(QDate(2024, 1, 1), QTime(1, 0), QTimeZone::utc())),  // not local time
        QVariant(5),                                                      // a number in a text column
    };
    for (int i = 0; i < ok.size(); ++i) {
        // Only one value is odd in each pass, so a row left unpacked is owed to that value. The
        // whole row is then kept as it came, its four fitting values included.
        Row r = ok;
        r[i] = odd[i];
        const PackedRow p = PackedRow::pack(r, l);
        EXPECT_FALSE(p.isPacked()) << i;
        expectExact(r, p.unpack(l));
        EXPECT_EQ(p.value(i, l).metaType(), odd[i].metaType()) << i;
    }
}

TEST(PackedRow, DataSetWithAnOddRowEditsSortsAndRevertsIt)
{
    ClientDataSet ds;
    ColumnInfo id, name;
    id.name = "ID";
    id.type = FieldType::Integer;
    name.name = "NAME";
    name.type = FieldType::String;
    // Row 2 holds a number where text belongs: the comparator sorts that column.
    ds.LoadData({id, name}, {{1, QStringLiteral("б")}, {2, 10}, {3, QStringLiteral("А")}, {4, QVariant()}});
    ds.SetIndexFieldNames("NAME");
    QVariantList order;
    for (int i = 0; i < ds.RecordCount(); ++i)
        order << ds.ValueAt(i, 0);
    // By NAME the rows stand as NULL, the number 10, А, б. ValueAt takes the sorted position, so
    // position 1 below is the row with ID 2.
    EXPECT_EQ(order, (QVariantList{4, 2, 3, 1}));
    EXPECT_EQ(ds.ValueAt(1, 1).metaType().id(), QMetaType::Int);

    ds.Locate("ID", 1);
    ds.Edit();
    ds.FieldByName("NAME").SetAsString(QStringLiteral("Ярослав"));
    ds.Post();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Ярослав"));
    // Posting keeps the value from before the edit, and RevertRecord() goes back to it and drops
    // the pending change.
    EXPECT_EQ(ds.FieldByName("NAME").OldValue(), QVariant(QStringLiteral("б")));
    ds.RevertRecord();
    // Located again so that the checks do not depend on where the revert leaves the cursor.
    EXPECT_TRUE(ds.Locate("ID", 1));
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("б"));
    EXPECT_EQ(ds.ChangeCount(), 0);
}

} // namespace
