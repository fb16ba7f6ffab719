/*
 * Drives the in-memory dataset through its public calls and compares what it then shows with rows
 * worked out by hand. Most tests fill a dataset with LoadData, often through loadBook, then move,
 * edit, index, filter or reopen it and read the visible rows back by number with column. Order
 * matters within a test, because later checks rest on the cursor, change log, handlers and index
 * that earlier steps left behind. The rows come from literals, so no database connection takes
 * part, and the tests share no dataset with one another.
 */
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ValueOrder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace platform::db;

namespace {

ColumnInfo col(const char *name, FieldType type, int size = 0) { return makeColumn(name, type, size); }

// ID, NAME, KOD: a small reference book.
void loadBook(ClientDataSet &ds, const QVector<Row> &rows)
{
    // The column order fixes the order of values in row3, since a Row carries values by position
    // and not by name. NAME is 10 characters wide, which the cutting of a long text relies on.
    ds.LoadData({col("ID", FieldType::Integer), col("NAME", FieldType::String, 10), col("KOD", FieldType::Integer)}, rows);
}

// Reads the visible rows by number in the current order, so index, range and filter all show in
// the result. A NULL comes out as empty text: KOD values 20 and NULL give {"20", ""}.
QStringList column(ClientDataSet &ds, const char *field)
{
    QStringList out;
    for (int i = 0; i < ds.RecordCount(); ++i)
        out << Field::toText(ds.ValueAt(i, ds.FieldByName(QString::fromLatin1(field)).Index()), FieldType::Unknown);
    return out;
}

// The third value is a QVariant so that a test can pass QVariant() for a NULL; a plain int could
// not express it.
Row row3(int id, const QString &name, const QVariant &kod) { return {id, name, kod}; }

TEST(ClientDataSet, WalksWithEofBofRecNoLocateAndBookmarks)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10), row3(2, "Петров", 20), row3(3, "петрова", QVariant())});
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    QStringList seen;
    // Eof turns true only when Next is tried on the last row, and the cursor then stays on that
    // row. After three rows RecNo is therefore 3, and one Prior leads to row 2 and clears Eof.
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName("NAME").AsString();
    EXPECT_EQ(seen, (QStringList{"Иванов", "Петров", "петрова"}));
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_FALSE(ds.Eof());

    // Without LoPartialKey the whole value has to match, so "Петров" in row 2 is passed over and
    // row 3 is found.
    EXPECT_TRUE(ds.Locate("NAME", QStringLiteral("ПЕТРОВА"), LoCaseInsensitive));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
    EXPECT_TRUE(ds.FieldByName("KOD").IsNull());
    // A NULL number reads as 0, so only IsNull tells it from a stored zero.
    EXPECT_EQ(ds.FieldByName("KOD").AsInteger(), 0);
    // Case counts here: "Пет" begins row 2 but not "петрова" in row 3. The mixed "пЕт" below
    // begins neither, so Locate returns false.
    EXPECT_TRUE(ds.Locate("NAME", QStringLiteral("Пет"), LoPartialKey));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    EXPECT_FALSE(ds.Locate("NAME", QStringLiteral("пЕт"), LoPartialKey));
    EXPECT_TRUE(ds.Locate("ID;KOD", QVariantList{1, "10"}));  // text compared as a number
    EXPECT_EQ(ds.RecNo(), 1);

    // Taken on row 1, then the cursor is sent to row 3, so that going back to the bookmark is a
    // real move.
    const Bookmark b = ds.GetBookmark();
    ds.Last();
    EXPECT_EQ(ds.Lookup("KOD", 20, "NAME").toString(), QStringLiteral("Петров"));
    EXPECT_EQ(ds.RecNo(), 3);  // Lookup leaves the cursor
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
    EXPECT_THROW(ds.FieldByName("NOPE"), Error);

    ClientDataSet empty;
    loadBook(empty, {});
    EXPECT_TRUE(empty.Bof() && empty.Eof());
    // With no rows Bof and Eof are both true and record number 0 stands for "no current row".
    // Reading a field still works and gives NULL, while Delete throws.
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName("NAME").IsNull());
    EXPECT_THROW(empty.Delete(), Error);
}

TEST(ClientDataSet, EditInsertDeleteAndTheChangeLog)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10), row3(2, "Петров", 20)});
    EXPECT_THROW(ds.FieldByName("NAME").SetAsString("x"), Error);  // not in edit state

    ds.Edit();
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    ds.FieldByName("NAME").SetAsString("Иванова-Петрова");  // cut to the size 10
    ds.FieldByName("KOD").SetAsString("");                   // empty text makes a number NULL
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Иванова-Пе"));
    // Until Post the field keeps both values: the one typed in and the one from before the edit.
    EXPECT_EQ(ds.FieldByName("NAME").OldValue().toString(), QStringLiteral("Иванов"));
    // A text that is no number is refused and leaves the field as it was: KOD stays NULL from the
    // line that cleared it, and is still NULL after Post.
    EXPECT_THROW(ds.FieldByName("KOD").SetAsString("abc"), Error);
    ds.Post();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    // The log counts rows, not fields: NAME and KOD both changed, yet this is one change.
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.RecordUpdateStatus(), UpdateStatus::Modified);
    EXPECT_TRUE(ds.FieldByName("KOD").IsNull());

    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Другой");
    // Cancel undoes only the edit in progress. The name goes back to the posted "Иванова-Пе", not
    // to the loaded "Иванов", which is what CancelUpdates brings back further down.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Иванова-Пе"));

    // Cancel of an insert leaves no row behind.
    ds.Last();
    // A row being inserted already counts in RecordCount, 3 instead of 2, before it is posted.
    // Cancel takes it out, adds nothing to the change log and puts the cursor back on ID 2.
    ds.Insert();
    ds.FieldByName("ID").SetAsInteger(9);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    EXPECT_FALSE(ds.Locate("ID", 9));

    // Moving away posts a modified row.
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(3);
    ds.First();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(column(ds, "ID"), (QStringList{"1", "2", "3"}));
    ds.Locate("ID", 2);
    ds.Delete();
    EXPECT_EQ(column(ds, "ID"), (QStringList{"1", "3"}));
    // Three changes: row 1 modified, row 3 inserted, row 2 deleted. The deleted row is out of
    // sight but kept in the log, which is how CancelUpdates can bring it back.
    EXPECT_EQ(ds.ChangeCount(), 3);

    ds.CancelUpdates();
    EXPECT_EQ(column(ds, "ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"Иванов", "Петров"}));
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(11);
    ds.Post();
    // Merging makes the current values the new starting point: the count falls to 0 while KOD
    // stays 11. CancelUpdates, in contrast, empties the log by going back to the old values.
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("KOD").AsInteger(), 11);

    // With logging off an edit is still posted to the row but leaves no entry, so it could not be
    // undone by CancelUpdates.
    ds.SetLogChanges(false);
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(12);
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);

    ClientDataSet empty;
    loadBook(empty, {});
    empty.Edit();  // an empty dataset inserts instead
    EXPECT_EQ(empty.State(), DataSetState::Insert);
}

TEST(ClientDataSet, EventsFireInOrderAndMayDetachThemselves)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "a", 1), row3(2, "b", 2)});
    QStringList log;
    // Makes a handler that writes its own name to the log. The name is captured by value, because
    // the parameter is gone by the time the handler runs; the log is captured by reference so that
    // all handlers write to one list.
    auto note = [&log](const char *name) { return [&log, name](ClientDataSet &) { log << QString::fromLatin1(name); }; };
    ds.BeforeInsert = note("BeforeInsert");
    ds.BeforeEdit = note("BeforeEdit");
    ds.AfterEdit = note("AfterEdit");
    ds.BeforePost = note("BeforePost");
    ds.AfterPost = note("AfterPost");
    ds.AfterCancel = note("AfterCancel");
    ds.BeforeDelete = note("BeforeDelete");
    ds.AfterDelete = note("AfterDelete");
    ds.BeforeScroll = note("BeforeScroll");
    ds.AfterScroll = note("AfterScroll");

    ds.Next();
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(5);
    ds.Post();
    ds.Insert();
    ds.Cancel();
    ds.Delete();
    // Line by line this is Next, then Edit with Post, Insert with Cancel, and Delete. Edit and
    // Post stay on the row and bring no scroll events. Insert, Cancel of an insert and Delete
    // change the current row, so a scroll pair is woven into their own events: AfterCancel and
    // AfterDelete come between BeforeScroll and AfterScroll.
    EXPECT_EQ(log, (QStringList{"BeforeScroll", "AfterScroll",
                                "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                                "BeforeInsert", "BeforeScroll", "AfterScroll", "BeforeScroll", "AfterCancel", "AfterScroll",
                                "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));

    // A handler that takes itself off while it runs, walks, and puts itself back.
    int walks = 0;
    // Clearing the member while its handler runs must not destroy the running closure, since the
    // next statement still uses the captured counter. The dataset has to keep the handler alive
    // for the length of the call. With the member empty, the First and Next calls inside do not
    // call the handler again, so the count ends at 1.
    ds.AfterScroll = [&walks](ClientDataSet &d) {
        const auto saved = d.AfterScroll;
        d.AfterScroll = nullptr;
        ++walks;
        for (d.First(); !d.Eof(); d.Next()) {
        }
        d.AfterScroll = saved;
    };
    // The Delete above left one row, so First has nowhere to go, yet it still fires AfterScroll
    // once.
    ds.First();
    EXPECT_EQ(walks, 1);
    EXPECT_TRUE(ds.AfterScroll);

    // A BeforePost that throws keeps the row in edit state.
    ds.BeforePost = [](ClientDataSet &) { throw Error(ErrorKind::Database, QStringLiteral("нельзя")); };
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(7);
    EXPECT_THROW(ds.Post(), Error);
    EXPECT_EQ(ds.State(), DataSetState::Edit);

    // A BeforePost that cancels the row ends the post: a new row goes, an
    // edited one keeps its values.
    ds.Cancel();
    // The walking handler has to go before Append: starting a new row scrolls, and its walk would
    // at once move off the row that is being added.
    ds.AfterScroll = nullptr;
    // Post has to look at the state again after BeforePost returns, because the handler may have
    // ended the edit. Going on to store the row would bring back the cancelled one.
    ds.BeforePost = [](ClientDataSet &d) { d.Cancel(); };
    const int rows = ds.RecordCount();
    ds.Append();
    ds.FieldByName("KOD").SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.RecordCount(), rows);
    ds.First();
    const int kod = ds.FieldByName("KOD").AsInteger();
    ds.Edit();
    // One more than the stored value, so a post that went through in spite of the Cancel would
    // show.
    ds.FieldByName("KOD").SetAsInteger(kod + 1);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("KOD").AsInteger(), kod);
}

TEST(ClientDataSet, DescendingCaseInsensitiveIndexOrdersRussianLetters)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "а", 1), row3(2, "б", 2), row3(3, "Б", 3), row3(4, "Ёж", 4), row3(5, "Ель", 5)});
    ds.AddIndex("BY_NAME_DESC", "NAME", IxDescending | IxCaseInsensitive);
    ds.SetIndexName("BY_NAME_DESC");
    // Ё ranks as a letter of its own after Е, so "Ёж" comes first in descending order. "б" and "Б"
    // are equal when case is ignored and keep their arrival order, 2 before 3; descending does not
    // turn equals around.
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"Ёж", "Ель", "б", "Б", "а"}));
    ds.SetIndexFieldNames("NAME");  // ascending, case counts: lower case first
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"а", "б", "Б", "Ель", "Ёж"}));
    // An index name can be added only once, and choosing an unknown name throws.
    EXPECT_THROW(ds.AddIndex("BY_NAME_DESC", "NAME"), Error);
    EXPECT_THROW(ds.SetIndexName("NOPE"), Error);

    // A posted row takes its place in the current order.
    ds.SetIndexName("BY_NAME_DESC");
    ds.Append();
    ds.FieldByName("NAME").SetAsString("в");
    ds.Post();
    // "в" lies between "Е" and "б", so in the descending order the new row lands third, after "Ёж"
    // and "Ель". The cursor follows it there.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("в"));

    // An edited row whose keys did not change keeps its place among its
    // equals, so a walk over them goes on from it.
    ClientDataSet equal;
    loadBook(equal, {row3(1, "x", 1), row3(2, "x", 2), row3(3, "y", 3)});
    equal.SetIndexFieldNames("NAME");
    ASSERT_TRUE(equal.Locate("NAME", QStringLiteral("x")));
    // KOD is not part of the index. Were the row placed again behind its equal, it would become
    // number 2 and Next would land on ID 3, so a walk would skip ID 2.
    equal.Edit();
    equal.FieldByName("KOD").SetAsInteger(10);
    equal.Post();
    EXPECT_EQ(equal.RecNo(), 1);
    equal.Next();
    EXPECT_EQ(equal.FieldByName("ID").AsInteger(), 2);
}

TEST(ClientDataSet, TextIndexesOrderAsTheComparatorAndKeepArrivalAmongEquals)
{
    // Texts of one byte a character beside UTF-16 ones, NULLs, empty and
    // null strings, case and Ё: every index over two text fields must give
    // the comparator's order, equal rows in the order they came.
    const QVariant names[] = {QStringLiteral("Иванов"), QStringLiteral("иванов"), QStringLiteral("ИВАНОВ"),
                              QStringLiteral("Ёлкин"), QStringLiteral("Ежов"), QStringLiteral("ёж"),
                              QStringLiteral("Müller"), QStringLiteral("日本"), QStringLiteral("Ї"),
                              QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("№ 5"),
                              QString(""), QString(), QVariant(), QStringLiteral("Иванова")};
    const QVariant firsts[] = {QStringLiteral("Пётр"), QStringLiteral("пётр"), QVariant(), QStringLiteral("Ян")};
    QVector<Row> rows;
    // Ids rise in arrival order: 16 names by 4 first names, twice, make 128 rows. The second round
    // repeats each pair 64 rows later (ids 1 and 65, for example), so equal keys are certain to
    // occur under every option.
    int id = 0;
    for (int round = 0; round < 2; ++round)
        for (const QVariant &n : names)
            for (const QVariant &f : firsts)
                rows.append({++id, n, f});
    ClientDataSet ds;
    ds.LoadData({col("ID", FieldType::Integer), col("NAME", FieldType::String, 20), col("FIRST", FieldType::String, 20)},
                rows);
    for (unsigned options : {0u, unsigned(IxCaseInsensitive), unsigned(IxDescending),
                             unsigned(IxDescending | IxCaseInsensitive)}) {
        SCOPED_TRACE(options);
        // The options go into the name because AddIndex refuses a name already in use.
        const QString name = QStringLiteral("IX%1").arg(options);
        ds.AddIndex(name, "NAME;FIRST", options);
        ds.SetIndexName(name);
        // The loop below compares neighbours only, so a lost row would pass unnoticed without this
        // count.
        ASSERT_EQ(ds.RecordCount(), rows.size());
        const bool ci = options & IxCaseInsensitive;
        const int sign = options & IxDescending ? -1 : 1;
        for (int i = 1; i < ds.RecordCount(); ++i) {
            int c = 0;
            // FIRST is asked only when NAME ties. A descending index turns the sign of both
            // fields, so a correct order gives c <= 0 in all four cases.
            for (int field : {1, 2})
                if (c == 0)
                    c = sign * ValueOrder::compare(ds.ValueAt(i - 1, field), ds.ValueAt(i, field), ci);
            EXPECT_LE(c, 0) << i << " " << ds.ValueAt(i - 1, 1).toString().toStdString() << "/"
                            << ds.ValueAt(i - 1, 2).toString().toStdString() << " then "
                            << ds.ValueAt(i, 1).toString().toStdString() << "/" << ds.ValueAt(i, 2).toString().toStdString();
            // Ids must rise among equals in the descending indexes too, as the sign applies to
            // keys and not to arrival.
            if (c == 0) {
                EXPECT_LT(ds.ValueAt(i - 1, 0).toInt(), ds.ValueAt(i, 0).toInt()) << i;
            }
        }
    }
}

// Reopened on the very columns of a kept statement (one shared list, as a
// dataset reloaded per patient gets them), it still follows an index
// chosen and a field added in between.
TEST(ClientDataSet, ReopenedOnTheSameColumnsFollowsANewIndexAndField)
{
    const QVector<ColumnInfo> columns{col("ID", FieldType::Integer), col("NAME", FieldType::String, 10),
                                      col("KOD", FieldType::Integer)};
    const QVector<Row> rows{row3(1, "Борисов", 10), row3(2, "Аникин", 20), row3(3, "Волков", 30)};
    ClientDataSet ds;
    // The indexes are added before there are any columns, so their field names can be matched only
    // when rows are loaded.
    ds.AddIndex("BY_KOD", "KOD");
    // The fourth argument names the fields of the index that run descending; ID is not among them.
    ds.AddIndex("BY_NAME", "NAME;ID", 0, "NAME");
    ds.SetIndexName("BY_KOD");
    ds.LoadData(columns, rows);
    EXPECT_EQ(column(ds, "ID"), (QStringList{"1", "2", "3"}));

    ds.Close();
    ds.SetIndexName("BY_NAME");
    // Added while the dataset is closed, so the next open has one field more than the column list
    // it is given, although that list is the same as before.
    ds.AddCalculatedField("TWICE", FieldType::Integer);
    ds.OnCalcFields = [](ClientDataSet &d) {
        d.FieldByName("TWICE").SetAsInteger(d.FieldByName("KOD").AsInteger() * 2);
    };
    ds.LoadData(columns, rows);
    EXPECT_EQ(column(ds, "ID"), (QStringList{"3", "1", "2"}));  // names descending
    EXPECT_EQ(column(ds, "TWICE"), (QStringList{"60", "20", "40"}));

    ds.Close();
    ds.SetIndexName("BY_KOD");
    // The third open gets the same columns again with the other index: the calculated field stays
    // and is filled for the rows in their new order.
    ds.LoadData(columns, rows);
    EXPECT_EQ(column(ds, "KOD"), (QStringList{"10", "20", "30"}));
    EXPECT_EQ(column(ds, "TWICE"), (QStringList{"20", "40", "60"}));
}

TEST(ClientDataSet, RangeOnATwoFieldIndex)
{
    // Diagnoses: visit, main flag, id; the index is descending in every field.
    ClientDataSet ds;
    ds.LoadData({col("F_VISIT_ID", FieldType::Integer), col("F_IS_MAIN", FieldType::Integer), col("F_ID", FieldType::Integer)},
                {{7, 0, 70}, {8, 1, 80}, {7, 1, 71}, {6, 1, 60}, {7, 0, 72}});
    ds.AddIndex("DISEASES_IND", "F_VISIT_ID;F_IS_MAIN;F_ID", IxDescending);
    ds.SetIndexName("DISEASES_IND");
    int scrolls = 0;
    ds.AfterScroll = [&scrolls](ClientDataSet &) { ++scrolls; };
    // Bounds are given in index order, so in a descending index the start is the greater key. The
    // full order is 80, 71, 72, 70, 60 by F_ID; from {7,1,...} down to {7,0,1} it keeps 71, 72 and
    // 70. The last part of each bound is extreme enough to take in every id of visit 7 here.
    ds.SetRange(QVariantList{7, 1, 2147483647}, QVariantList{7, 0, 1});
    EXPECT_EQ(column(ds, "F_ID"), (QStringList{"71", "72", "70"}));  // main diagnosis first
    EXPECT_EQ(ds.RecNo(), 1);
    // Setting a range moves to its first row and reports that as one scroll.
    EXPECT_EQ(scrolls, 1);

    // Two leading fields of an ascending index.
    ds.SetIndexFieldNames("F_VISIT_ID;F_IS_MAIN");
    EXPECT_FALSE(ds.HasRange());  // a new index drops the range
    // The bounds are compared as whole keys, field after field: {7,0} lies below {7,1} and drops
    // out, {7,1} and {8,1} are the ends and belong to the range, {6,1} is too small.
    ds.SetRange(QVariantList{7, 1}, QVariantList{8, 1});
    EXPECT_EQ(column(ds, "F_ID"), (QStringList{"71", "80"}));
    ds.Edit();
    ds.FieldByName("F_IS_MAIN").SetAsInteger(0);  // 71 leaves the range
    ds.Post();
    EXPECT_EQ(column(ds, "F_ID"), (QStringList{"80"}));
    ds.CancelRange();
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(ClientDataSet, LookupFieldIsEmptyWhileItsBookIsClosed)
{
    ClientDataSet book;
    book.LoadData({col("KOD_ALT", FieldType::String, 10), col("DISPLAY_NAME", FieldType::String, 100)},
                  {{QStringLiteral("A01"), QStringLiteral("Услуга один")}, {QStringLiteral("A02"), QStringLiteral("Услуга два")}});
    ClientDataSet serv;
    // KOD of this dataset is looked up in KOD_ALT of the book, and DISPLAY_NAME of the row found
    // becomes the value. The book is passed by address and consulted after loading, so it is
    // declared first and outlives the dataset using it.
    serv.AddLookupField("NameU", FieldType::String, 100, "KOD", &book, "KOD_ALT", "DISPLAY_NAME");
    serv.LoadData({col("IDS", FieldType::Integer), col("KOD", FieldType::String, 10)},
                  {{1, QStringLiteral("A02")}, {2, QStringLiteral("Z99")}, {3, QVariant()}});
    // Field names are matched without regard to case: "NAMEU" finds "NameU".
    EXPECT_EQ(serv.FieldByName("NAMEU").AsString(), QStringLiteral("Услуга два"));
    serv.Next();
    EXPECT_TRUE(serv.FieldByName("NameU").IsNull());  // no matching row
    serv.First();
    book.Close();
    // Closing the book is enough; nothing is called on the dataset that looks into it. Its own
    // field KOD keeps its value.
    EXPECT_TRUE(serv.FieldByName("NameU").IsNull());
    EXPECT_EQ(serv.FieldByName("KOD").AsString(), QStringLiteral("A02"));
    // A filter may use it: nothing passes while the book is closed.
    serv.SetFilter("NAMEU = 'Услуга два'");
    serv.SetFiltered(true);
    EXPECT_EQ(serv.RecordCount(), 0);
}

TEST(ClientDataSet, CalculatedFieldsAreFilledByOnCalcFields)
{
    ClientDataSet ds;
    ds.AddCalculatedField("FIO", FieldType::String, 35);
    // Setting a field outside an edit throws elsewhere, but while this handler runs the calculated
    // field may be set. left(1) of an empty name is empty, so a missing middle name leaves just
    // its dot: "Иванов П..".
    ds.OnCalcFields = [](ClientDataSet &d) {
        const QString first = d.FieldByName("FIRST_NAME").AsString(), middle = d.FieldByName("MIDDLE_NAME").AsString();
        d.FieldByName("FIO").SetAsString(d.FieldByName("LAST_NAME").AsString() + ' ' + first.left(1) + '.' + middle.left(1) + '.');
    };
    ds.LoadData({col("LAST_NAME", FieldType::String, 30), col("FIRST_NAME", FieldType::String, 30), col("MIDDLE_NAME", FieldType::String, 30)},
                {{QStringLiteral("Иванов"), QStringLiteral("Пётр"), QString()}});
    EXPECT_EQ(ds.FieldByName("FIO").AsString(), QStringLiteral("Иванов П.."));
    ds.Edit();
    ds.FieldByName("MIDDLE_NAME").SetAsString("Сергеевич");
    ds.Post();
    // Posting the changed middle name is what brings the calculated text up to date; the handler
    // is not called by hand.
    EXPECT_EQ(ds.FieldByName("FIO").AsString(), QStringLiteral("Иванов П.С."));
    EXPECT_EQ(ds.FieldByName("FIO").Kind(), FieldKind::Calculated);
}

TEST(ClientDataSet, FilterTextAndFilterEvent)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10), row3(2, "Петров", 20), row3(3, "Сидоров", 20)});
    ds.SetFilter("KOD = 20");  // set, not yet active
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.SetFiltered(true);
    EXPECT_EQ(column(ds, "ID"), (QStringList{"2", "3"}));
    ds.OnFilterRecord = [](ClientDataSet &d, bool &accept) { accept = d.FieldByName("NAME").AsString().contains("С"); };
    ds.SetFiltered(false);
    // Switching the filter off and on has the rows tested again with the handler just assigned.
    // Row 3 passes both tests, KOD = 20 and a name with "С", while row 2 passes the text only.
    ds.SetFiltered(true);
    EXPECT_EQ(column(ds, "ID"), (QStringList{"3"}));
    ds.OnFilterRecord = nullptr;
    ds.SetFilter("NAME LIKE 'п%'");
    // The filter is still on, so the new option takes effect at once. With case counting 'п%'
    // would not match "Петров"; ignoring case it does.
    ds.SetFilterOptions(FoCaseInsensitive);
    EXPECT_EQ(column(ds, "ID"), (QStringList{"2"}));
    EXPECT_THROW(ds.SetFilter("KOD = "), Error);
    // The refused text changed nothing: the previous filter stays in force.
    EXPECT_EQ(ds.Filter(), QStringLiteral("NAME LIKE 'п%'"));
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(ClientDataSet, ClonesShareRowsButNotTheCursor)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "a", 1), row3(2, "b", 2), row3(3, "c", 3)});
    ClientDataSet clone;
    clone.CloneCursor(ds);
    clone.SetFilter("KOD > 1");
    clone.SetFiltered(true);
    EXPECT_EQ(clone.RecordCount(), 2);
    EXPECT_EQ(ds.RecordCount(), 3);
    // Under its filter the clone stands on ID 2, the first row with KOD above 1, so that shared
    // row is changed, whatever row the source is on.
    clone.Edit();
    clone.FieldByName("NAME").SetAsString("B");
    clone.Post();
    ds.Locate("ID", 2);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("B"));
    EXPECT_EQ(ds.ChangeCount(), 1);  // one change log for both
    ds.Delete();
    // The row deleted through the source goes from the clone as well; ID 1 is still there but
    // fails the clone's filter.
    EXPECT_EQ(column(clone, "ID"), (QStringList{"3"}));
    ds.Close();
    EXPECT_EQ(clone.RecordCount(), 1);  // the rows live while a clone holds them
}

// Rows inserted again and again at one place keep their order, however
// often the room between their neighbours runs out, and each is found
// again when it goes.
TEST(ClientDataSet, RowsInsertedAtOnePlaceKeepTheirOrder)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "a", 1), row3(2, "b", 2)});
    ds.Last();
    QStringList expected{"1", "2"};
    for (int i = 100; i < 160; ++i) {
        ds.Insert();  // before the current row: the one inserted last
        ds.FieldByName("ID").SetAsInteger(i);
        ds.Post();
        // The new row becomes current, so the next one goes in before it, right behind ID 1. The
        // list grows as 1, 101, 100, 2 and ends as 1, 159 down to 100, 2.
        expected.insert(1, QString::number(i));
    }
    EXPECT_EQ(column(ds, "ID"), expected);
    ASSERT_TRUE(ds.Locate("ID", 120));
    ds.Delete();
    expected.removeAll(QStringLiteral("120"));
    EXPECT_EQ(column(ds, "ID"), expected);
    // Sixty rows were inserted and one of them deleted. Deleting a row that exists only as an
    // insert takes its entry out of the log instead of adding a deletion, hence 59 and not 61.
    EXPECT_EQ(ds.ChangeCount(), 59);
    ds.CancelUpdates();
    EXPECT_EQ(column(ds, "ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST(ClientDataSet, DisabledControlsHearNothingUntilEnabled)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "a", 1), row3(2, "b", 2)});
    // The spies are attached after loading, so signals of the load itself do not count.
    QSignalSpy changed(&ds, &ClientDataSet::dataSetChanged);
    QSignalSpy scrolled(&ds, &ClientDataSet::scrolled);
    ds.DisableControls();
    // Disabling nests: two calls need two EnableControls, and after the first the signals are
    // still held back.
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    int afterScroll = 0;
    ds.AfterScroll = [&afterScroll](ClientDataSet &) { ++afterScroll; };
    ds.Next();
    ds.Append();
    ds.Cancel();
    ds.EnableControls();
    EXPECT_EQ(changed.count() + scrolled.count(), 0);
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // Everything held back is reported as one dataSetChanged and no scrolled, so listeners have to
    // read the dataset afresh at that point.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scrolled.count(), 0);
    // One each for Next, Append and the Cancel that leaves the new row.
    EXPECT_EQ(afterScroll, 3);  // the dataset's own events still run
    ds.Prior();
    EXPECT_EQ(scrolled.count(), 1);
}

TEST(ClientDataSet, DatasetWithoutStatementAndParameters)
{
    ClientDataSet ds;
    ds.AddFieldDef("F_ID", FieldType::Integer);
    ds.AddFieldDef("F_DATE", FieldType::Date);
    ds.AddFieldDef("F_SUM", FieldType::Numeric, 0, 2);
    ds.CreateDataSet();
    // Values go by field order and are converted to the field's type. The text "12,5" with a
    // decimal comma becomes 1250 at scale 2 and reads back as "12,50". The row is posted by this
    // one call, which the count of one change below confirms.
    ds.AppendRecord({1, QStringLiteral("05.03.2024"), QStringLiteral("12,5")});
    EXPECT_EQ(ds.FieldByName("F_DATE").AsDate(), QDate(2024, 3, 5));
    EXPECT_EQ(ds.FieldByName("F_SUM").AsNumeric(), Numeric(1250, 2));
    EXPECT_EQ(ds.FieldByName("F_SUM").AsString(), QStringLiteral("12,50"));
    EXPECT_EQ(ds.FieldByName("F_DATE").AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(ds.ChangeCount(), 1);

    ClientDataSet q;
    q.SetCommandText("select * from T where A = :P_A and B >= :P_B or A = :P_A");
    // P_A occurs twice in the text but makes one parameter; the order is that of first appearance,
    // so P_B has index 1.
    ASSERT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.Params()[1].Name, QStringLiteral("P_B"));
    q.Params().ParamByName("p_a").SetAsInteger(5);
    // A new text rebuilds the list: P_A keeps its 5, P_B is no longer mentioned and goes.
    q.SetCommandText("select * from T where A = :P_A");
    ASSERT_EQ(q.Params().Count(), 1);
    EXPECT_EQ(q.Params()[0].AsInteger(), 5);  // kept by name
    EXPECT_THROW(q.Params().ParamByName("P_B"), Error);
}

// The save of a list walks this: a changed row as its earlier values, then
// only what changed (a cleared value present as NULL); added rows whole.
TEST(ClientDataSet, ChangeLogRecordsGiveEarlierValuesThenChanges)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10), row3(2, "Петров", 20), row3(3, "Сидоров", 30), row3(4, "Орлов", 40)});
    ds.Locate("ID", 2);
    ds.Edit();
    ds.FieldByName("KOD").SetValue(QVariant());
    ds.Post();
    ds.Locate("ID", 1);
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Иванова");
    ds.Post();
    ds.Locate("ID", 4);
    ds.Delete();
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(5);
    ds.FieldByName("NAME").SetAsString("Новый");
    ds.Post();

    const auto log = ds.ChangeLogRecords();
    // Two records for each of the two modified rows, one for the deleted and one for the inserted
    // row: 2 * 2 + 1 + 1 = 6. They follow row order and not the order of editing, so ID 1 comes
    // first although it was edited second.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].status, UpdateStatus::Unmodified);
    EXPECT_EQ(log[0].value("NAME").toString(), QString("Иванов"));
    EXPECT_EQ(log[1].status, UpdateStatus::Modified);
    EXPECT_EQ(log[1].value("NAME").toString(), QString("Иванова"));
    EXPECT_FALSE(log[1].has("KOD"));
    EXPECT_EQ(log[2].value("KOD").toInt(), 20);
    // has() separates "not changed" from "changed to NULL"; value() alone would give NULL for the
    // cleared field without telling which it is.
    EXPECT_TRUE(log[3].has("KOD"));
    EXPECT_TRUE(log[3].value("KOD").isNull());
    EXPECT_FALSE(log[3].has("NAME"));
    EXPECT_EQ(log[4].status, UpdateStatus::Deleted);
    EXPECT_EQ(log[4].value("ID").toInt(), 4);
    EXPECT_EQ(log[5].status, UpdateStatus::Inserted);
    EXPECT_EQ(log[5].value("NAME").toString(), QString("Новый"));
    EXPECT_TRUE(log[5].value("KOD").isNull());
    ds.MergeChangeLog();
    EXPECT_TRUE(ds.ChangeLogRecords().empty());
}

// Reopened per patient on the same columns: each open shows its own rows
// only, with no edit, change or deleted row of the open before, whatever
// the number of rows (none, a few, more than a reopen keeps room for).
TEST(ClientDataSet, ReopenedOnTheSameColumnsShowsOnlyItsOwnRows)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10), row3(2, "Петров", 20), row3(3, "Сидоров", 30)});
    ds.Locate("ID", 2);
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Петрова");
    ds.Post();
    ds.Locate("ID", 3);
    ds.Delete();
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(9);
    ds.Post();
    ds.Locate("ID", 1);
    // Loading must drop this open edit instead of posting it into the new rows.
    ds.Edit();  // left in edit

    loadBook(ds, {row3(4, "Орлов", QVariant())});
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(column(ds, "NAME"), QStringList{"Орлов"});
    // The NULL must not show a number left from the row that stood here before.
    EXPECT_EQ(column(ds, "KOD"), QStringList{""});

    loadBook(ds, {});
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);

    QVector<Row> many;
    for (int id = 1; id <= 300; ++id)
        many.append(row3(id, QStringLiteral("Имя %1").arg(id), id));
    loadBook(ds, many);
    EXPECT_EQ(ds.RecordCount(), 300);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Имя 300"));

    loadBook(ds, {row3(5, "Кузнецов", 50), row3(6, "Смирнов", 60)});
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"Кузнецов", "Смирнов"}));
    EXPECT_EQ(column(ds, "KOD"), (QStringList{"50", "60"}));
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 2);
}

// An index kept from one open to the next follows its field when the
// columns come in another order with the same types.
TEST(ClientDataSet, AnIndexFollowsItsFieldWhenTheColumnsMove)
{
    ClientDataSet ds;
    ds.AddIndex("BY_ID", "ID");
    ds.SetIndexName("BY_ID");
    // KOD and ID are both integers, so the two column lists differ by name only and comparing
    // types would not notice the move. An index that held on to the old position would sort by KOD
    // (5, 10, 20) and give "в", "б", "а" instead of "а", "б", "в".
    const QVector<ColumnInfo> idFirst{col("ID", FieldType::Integer), col("KOD", FieldType::Integer),
                                      col("NAME", FieldType::String, 10)};
    const QVector<ColumnInfo> kodFirst{col("KOD", FieldType::Integer), col("ID", FieldType::Integer),
                                       col("NAME", FieldType::String, 10)};
    ds.LoadData(idFirst, {Row{2, 10, "б"}, Row{1, 20, "а"}});
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"а", "б"}));
    ds.LoadData(kodFirst, {Row{10, 2, "б"}, Row{20, 1, "а"}, Row{5, 3, "в"}});
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"а", "б", "в"}));
    // Same list as the open before, with KOD and ID running opposite ways: by ID "ю" (8) precedes
    // "я" (9), by KOD it would be the reverse.
    ds.LoadData(kodFirst, {Row{1, 9, "я"}, Row{2, 8, "ю"}});
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"ю", "я"}));
}

TEST(ClientDataSet, DatesReadAsDayMonthYearText)
{
    const std::pair<QDate, const char *> cases[] = {
        {QDate(2024, 3, 5), "05.03.2024"}, {QDate(1899, 12, 30), "30.12.1899"}, {QDate(9999, 12, 31), "31.12.9999"},
        {QDate(5, 1, 1), "01.01.0005"},    {QDate(1000, 10, 10), "10.10.1000"}, {QDate(), ""}};
    for (const auto &[date, text] : cases) {
        // The invalid date stands for NULL and is passed as an empty QVariant, which reads as
        // empty text. The others show that day, month and year are padded with zeros, year 5 as
        // "0005".
        EXPECT_EQ(Field::toText(date.isValid() ? QVariant(date) : QVariant(), FieldType::Date), QString::fromLatin1(text))
            << text;
        if (date.isValid()) {
            EXPECT_EQ(Field::toText(date, FieldType::Date), date.toString(QStringLiteral("dd.MM.yyyy")));
        }
    }
    // Outside four digits the format's own text.
    EXPECT_EQ(Field::toText(QDate(-44, 3, 15), FieldType::Date), QDate(-44, 3, 15).toString(QStringLiteral("dd.MM.yyyy")));
}

// A change log checkpoint belongs to the rows it was taken of: after a
// reopen it puts nothing back, and it never takes rows away.
TEST(ClientDataSet, ACheckpointOfRowsBeforeAReopenRestoresNothing)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10)});
    // Taken while the log is empty. Applied to the later rows it would undo their edit, so KOD
    // would fall back from 21 to 20 and the count to 0.
    const ClientDataSet::ChangeLogCheckpoint before = ds.SaveChangeLog();
    // Several rounds, because the checkpoint has to stay foreign to each later open, not just to
    // the next one.
    for (int round = 0; round < 3; ++round) {
        loadBook(ds, {row3(1, "Петров", 20), row3(2, "Сидоров", 30)});
        ds.Locate("ID", 1);
        ds.Edit();
        ds.FieldByName("KOD").SetAsInteger(21);
        ds.Post();
        ds.RestoreChangeLog(before);
        EXPECT_EQ(column(ds, "NAME"), (QStringList{"Петров", "Сидоров"})) << round;
        EXPECT_EQ(column(ds, "KOD"), (QStringList{"21", "30"})) << round;
        EXPECT_EQ(ds.ChangeCount(), 1) << round;
    }
}

} // namespace

// A reopen takes the last open's row layout again only while the columns'
// types stay the same; a clone keeps reading the rows it shares after its
// source has been reopened on other types.
TEST(ClientDataSet, ReopenedOnOtherColumnTypesReadsTheNewRows)
{
    ClientDataSet ds;
    loadBook(ds, {row3(1, "Иванов", 10)});
    ClientDataSet clone;
    // The clone holds the rows of the first open. Each later load gives the source other rows and
    // must leave these untouched.
    clone.CloneCursor(ds);
    loadBook(ds, {row3(2, "Петров", 20), row3(3, "Сидоров", QVariant())});
    EXPECT_EQ(column(ds, "KOD"), (QStringList{"20", ""}));

    // KOD now text, NAME a number: same names, other types.
    ds.LoadData({col("ID", FieldType::Integer), col("NAME", FieldType::Integer), col("KOD", FieldType::String, 10)},
                {Row{4, 44, QStringLiteral("А-1")}});
    EXPECT_EQ(ds.FieldByName("KOD").AsString(), QStringLiteral("А-1"));
    EXPECT_EQ(ds.FieldByName("NAME").AsInteger(), 44);
    // The clone's rows keep the layout they were packed with.
    EXPECT_EQ(clone.FieldByName("NAME").AsString(), QStringLiteral("Иванов"));
    // In the source KOD is text by now. Reading the clone by the source's new column types would
    // misread its number.
    EXPECT_EQ(clone.FieldByName("KOD").AsInteger(), 10);
    // Back to the first types after an open with others, so the layout has to change once more and
    // not stay with the one just used.
    loadBook(ds, {row3(5, "Кузнецов", 50)});
    EXPECT_EQ(column(ds, "NAME"), (QStringList{"Кузнецов"}));
    EXPECT_EQ(column(ds, "KOD"), (QStringList{"50"}));
}
