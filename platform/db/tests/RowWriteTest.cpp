/*
 * Saves and deletes one row on condition that it still holds the values read earlier, and checks
 * the outcome when a second connection has changed it in between. SetUp stores row 1, connects
 * other and keeps the row as read in readRow. A test then alters the row with byHand and hands an
 * EditedRow, holding key, new values and read values, to updateEditedRow or deleteRowAsRead, which
 * answer Written, Changed or Gone; writeEditedRow and deleteEditedRow turn a refusal into an Error
 * with the given text. The alteration has to come after the read, or there is nothing to detect.
 */
#include "platform/db/RowWrite.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace platform::db;

namespace {

// Two desks over one stored row: desk A reads it, desk B changes it, A saves.
class RowWrite : public platform::db::testing::DatabaseTest {
protected:
    RowWrite() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}

    void SetUp() override
    {
        DatabaseTest::SetUp();
        // TS is stored with four decimals of a second, while QDateTime holds milliseconds. The
        // value read back is therefore coarser than the stored one, and an untouched row must
        // still compare as equal.
        db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME, CODE, AMOUNT, D, TS, NOTE, DATA) "
                                  "VALUES (1, 'Иванов', 'A1', 12.34, DATE '2026-01-05', "
                                  "TIMESTAMP '2026-01-05 10:11:12.3456', ?, ?)"),
                   {QStringLiteral("Заключение: здоров").toUtf8(), QByteArray("\x01\x02\x03", 3)});
        other.connect(database->params(1));
        // The order of this list is what the readColumn numbers in the tests refer to: NAME is 0,
        // CODE 1, and so on to DATA at 6. Changing it means changing those tables and the list in
        // shown().
        readRow = db.query(QStringLiteral("SELECT NAME, CODE, AMOUNT, D, TS, NOTE, DATA FROM ITEM WHERE ID = 1")).rows.at(0);
    }

    void TearDown() override
    {
        // Closed first, so that this connection does not outlive the base class's teardown.
        other.disconnect();
        DatabaseTest::TearDown();
    }

    // A fresh copy of the row for the next case of a table.
    void again()
    {
        // Calls the fixture's own pair in the middle of a test. The framework's final TearDown
        // then matches the last SetUp made here, so the calls stay balanced.
        TearDown();
        SetUp();
    }

    // Builds a save of one column of row 1: the new value together with the value from readRow.
    // The column name and readColumn must mean the same column, since nothing here checks that
    // they agree.
    EditedRow edit(const QString &column, const QVariant &value, int readColumn) const
    {
        return EditedRow(QStringLiteral("ITEM")).key(QStringLiteral("ID"), 1).set(column, value, readRow.value(readColumn));
    }

    // The column name goes into the SQL text as it is, because an identifier cannot be bound as a
    // parameter; pass only fixed names.
    QVariant stored(const QString &column)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM ITEM WHERE ID = 1").arg(column));
    }

    Connection other{QStringLiteral("OTHER")};
    Row readRow;
};

} // namespace

TEST_F(RowWrite, WritesWhileEveryWrittenColumnIsAsRead)
{
    struct Case {
        const char *column;
        int readColumn;
        QVariant value;
    };
    // One case for each column that SetUp reads, so that each of their data types passes through
    // the comparison.
    const Case cases[] = {
        {"NAME", 0, QStringLiteral("Петров")},
        {"CODE", 1, QStringLiteral("B2")},
        {"AMOUNT", 2, 99.5},
        {"D", 3, QDate(2026, 2, 1)},
        {"TS", 4, QDateTime(QDate(2026, 2, 1), QTime(9, 0))},
        {"NOTE", 5, QStringLiteral("Новое заключение").toUtf8()},
        {"DATA", 6, QByteArray("\x04", 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const QString column = QString::fromLatin1(c.column);
        // Compares with readRow, so it succeeds only if the value survives the trip from database
        // to QVariant and back as equal.
        EXPECT_EQ(updateEditedRow(db, edit(column, c.value, c.readColumn)), RowWritten::Written);
        // Back to what was read, so the next case compares with it.
        EXPECT_EQ(updateEditedRow(db, EditedRow(QStringLiteral("ITEM"))
                                          .key(QStringLiteral("ID"), 1)
                                          .set(column, readRow.value(c.readColumn), c.value)),
                  RowWritten::Written);
    }
}

// Another desk changes a plain column, a long text, a binary blob, a time
// by a millisecond (what a read sees) or deletes the row: the save of the
// column as read is refused and says which.
TEST_F(RowWrite, RefusesWhatAnotherDeskChangedOrDeleted)
{
    // mine is the value this desk tries to save. Its default is text, so the TS case supplies a
    // timestamp of its own.
    struct Case {
        const char *otherDesk;
        Params otherParams;
        const char *column;
        int readColumn;
        RowWritten expected;
        QVariant mine = QStringLiteral("мой");
    };
    // In the TS case 12.3456 becomes 12.3466, which a read sees as .345 turning into .346.
    const Case cases[] = {
        {"UPDATE ITEM SET NAME = 'Сидоров' WHERE ID = 1", {}, "NAME", 0, RowWritten::Changed},
        {"UPDATE ITEM SET NOTE = ? WHERE ID = 1", {QStringLiteral("Другой текст").toUtf8()}, "NOTE", 5, RowWritten::Changed},
        {"UPDATE ITEM SET NOTE = NULL WHERE ID = 1", {}, "NOTE", 5, RowWritten::Changed},
        {"UPDATE ITEM SET DATA = ? WHERE ID = 1", {QByteArray("\x01\x02\x04", 3)}, "DATA", 6, RowWritten::Changed},
        {"UPDATE ITEM SET TS = TIMESTAMP '2026-01-05 10:11:12.3466' WHERE ID = 1", {}, "TS", 4, RowWritten::Changed,
         QDateTime(QDate(2026, 2, 1), QTime(9, 0))},
        {"DELETE FROM ITEM WHERE ID = 1", {}, "NAME", 0, RowWritten::Gone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        // The previous case has changed or deleted the row, so each one starts from a newly stored
        // and newly read row.
        again();
        platform::db::testing::byHand(other, QString::fromUtf8(c.otherDesk), c.otherParams);
        const QString column = QString::fromLatin1(c.column);
        // Taken after the other desk's change, so the later check proves that the refused save
        // left that change in place. A deleted row has no value to take, and the check is skipped
        // for it.
        const QVariant before = c.expected == RowWritten::Gone ? QVariant() : stored(column);
        EXPECT_EQ(updateEditedRow(db, edit(column, c.mine, c.readColumn)), c.expected);
        if (c.expected != RowWritten::Gone) {
            EXPECT_EQ(stored(column), before);
        }
    }
}

TEST_F(RowWrite, AColumnNotWrittenIsNotCompared)
{
    // NAME now differs from readRow, but the save below names only CODE, so only CODE is compared
    // and the other desk's NAME stays.
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET NAME = 'Сидоров' WHERE ID = 1"));
    EXPECT_EQ(updateEditedRow(db, edit(QStringLiteral("CODE"), QStringLiteral("C3"), 1)), RowWritten::Written);
    EXPECT_EQ(stored(QStringLiteral("NAME")).toString(), QStringLiteral("Сидоров"));
    // Trimmed so that trailing blanks returned with the value do not matter.
    EXPECT_EQ(stored(QStringLiteral("CODE")).toString().trimmed(), QStringLiteral("C3"));
}

TEST_F(RowWrite, ARefusalCarriesTheWindowsText)
{
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET NAME = 'Сидоров' WHERE ID = 1"));
    try {
        // Of the two texts the first is for a changed row and the second for a deleted one; the
        // second half of the test deletes the row to get the other text.
        writeEditedRow(db, edit(QStringLiteral("NAME"), QStringLiteral("Петров"), 0), QStringLiteral("Врач изменён"),
                       QStringLiteral("Врач удалён"));
        FAIL() << "not refused";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::UpdateConflict);
        EXPECT_EQ(e.message(), QStringLiteral("Врач изменён"));
    }
    platform::db::testing::byHand(other, QStringLiteral("DELETE FROM ITEM WHERE ID = 1"));
    try {
        writeEditedRow(db, edit(QStringLiteral("NAME"), QStringLiteral("Петров"), 0), QStringLiteral("Врач изменён"),
                       QStringLiteral("Врач удалён"));
        FAIL() << "not refused";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Врач удалён"));
    }
}

TEST_F(RowWrite, NullReadMatchesOnlyNull)
{
    // QTY is not among the columns of readRow, so the test sets it to NULL itself and passes an
    // empty QVariant as the value read.
    platform::db::testing::byHand(db, QStringLiteral("UPDATE ITEM SET QTY = NULL WHERE ID = 1"));
    const auto row = [] {
        return EditedRow(QStringLiteral("ITEM")).key(QStringLiteral("ID"), 1).set(QStringLiteral("QTY"), 5, QVariant());
    };
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET QTY = 0 WHERE ID = 1"));
    // In SQL a plain "= NULL" is not true even for NULL, so a null read needs a comparison of its
    // own. It must not match 0 either.
    EXPECT_EQ(updateEditedRow(db, row()), RowWritten::Changed);
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET QTY = NULL WHERE ID = 1"));
    EXPECT_EQ(updateEditedRow(db, row()), RowWritten::Written);
}

// A column compared in a form: a value the form makes equal to what was
// read (NULL and 0 alike) is still as read; another value is a change.
TEST_F(RowWrite, AColumnComparedInItsFormTakesWhatTheFormMakesEqual)
{
    // The form's %1 stands for the column. With 0 as read, a stored NULL becomes COALESCE(NULL, 0)
    // = 0 and matches, while a stored 3 stays 3 and is refused.
    platform::db::testing::byHand(db, QStringLiteral("UPDATE ITEM SET QTY = 0 WHERE ID = 1"));
    const auto row = [] {
        return EditedRow(QStringLiteral("ITEM"))
            .key(QStringLiteral("ID"), 1)
            .set(QStringLiteral("QTY"), 5, 0, QStringLiteral("COALESCE(%1, 0)"));
    };
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET QTY = NULL WHERE ID = 1"));
    EXPECT_EQ(updateEditedRow(db, row()), RowWritten::Written);
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET QTY = 3 WHERE ID = 1"));
    EXPECT_EQ(updateEditedRow(db, row()), RowWritten::Changed);
    EXPECT_EQ(stored(QStringLiteral("QTY")).toInt(), 3);
    // A form without %1 is refused while the EditedRow is being built, before any statement
    // reaches the database.
    EXPECT_THROW(EditedRow(QStringLiteral("ITEM")).set(QStringLiteral("QTY"), 1, 0, QStringLiteral("QTY")), Error);
}

// Long texts and blobs are compared to their last byte, past the first
// segment written and in characters of more than one byte. A long text
// compares as any text column does: trailing blanks are no change.
TEST_F(RowWrite, LongValuesAreComparedWhole)
{
    // Each of the 70000 letters takes two bytes in UTF-8 and the ending ten, 140010 bytes in all,
    // well over the 64 KB that one blob segment can hold.
    const QByteArray text = QString(70000, QChar(0x0436)).toUtf8() + "конец";  // "жжж…конец"
    QByteArray data(100000, '\x07');
    data.append("\x01", 1);
    struct Case {
        const char *column;
        QVariant stored;
        QVariant otherDesk;
        RowWritten expected;
    };
    // The text cases add a character at the very end, swap one whole letter at byte 40000 (an even
    // offset, so no letter is split), and append two blanks. The binary cases change, drop and add
    // the last byte; there an added blank does count as a change.
    const Case cases[] = {
        {"NOTE", text, QByteArray(text).replace(text.size() - 2, 2, "ц!"), RowWritten::Changed},
        {"NOTE", text, QByteArray(text).replace(40000, 2, "з"), RowWritten::Changed},
        {"NOTE", text, text + "  ", RowWritten::Written},
        {"DATA", data, QByteArray(data).replace(data.size() - 1, 1, "\x02"), RowWritten::Changed},
        {"DATA", data, data.left(data.size() - 1), RowWritten::Changed},
        {"DATA", data, data + " ", RowWritten::Changed},
    };
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        // The column names repeat, so the index in the table tells the cases apart.
        SCOPED_TRACE(column.toStdString() + " " + std::to_string(&c - cases));
        again();
        platform::db::testing::byHand(db, QStringLiteral("UPDATE ITEM SET %1 = ? WHERE ID = 1").arg(column), {c.stored});
        // The value is read back and saved over itself: this must succeed first, or a later
        // Changed could come from a comparison that fails on any long value.
        const QVariant read = stored(column);
        // As read, the whole value matches.
        EXPECT_EQ(updateEditedRow(db, EditedRow(QStringLiteral("ITEM")).key(QStringLiteral("ID"), 1).set(column, read, read)),
                  RowWritten::Written);
        platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET %1 = ? WHERE ID = 1").arg(column), {c.otherDesk});
        EXPECT_EQ(updateEditedRow(db, EditedRow(QStringLiteral("ITEM"))
                                          .key(QStringLiteral("ID"), 1)
                                          .set(column, QByteArray("мой"), read)),
                  c.expected);
        // Only a refused save leaves the other desk's value; in the trailing blanks case it has
        // been overwritten.
        if (c.expected == RowWritten::Changed) {
            EXPECT_EQ(stored(column).toByteArray(), c.otherDesk.toByteArray());
        }
    }
}

// A delete finds the row as the window showed it: another desk's change of
// any compared column (a long text and a blob too) keeps the row and is
// said; a row another desk deleted is what the delete wanted.
TEST_F(RowWrite, ADeleteComparesTheRowAsShown)
{
    // Builds the row anew on each call, because again() reads readRow afresh. asRead adds a value
    // to compare and none to write, and the columns must stand in the order of SetUp's SELECT.
    const auto shown = [this] {
        EditedRow row(QStringLiteral("ITEM"));
        row.key(QStringLiteral("ID"), 1);
        const QStringList columns{"NAME", "CODE", "AMOUNT", "D", "TS", "NOTE", "DATA"};
        for (int i = 0; i < columns.size(); ++i)
            row.asRead(columns.at(i), readRow.value(i));
        return row;
    };
    struct Case {
        const char *otherDesk;
        Params otherParams;
        RowWritten expected;
    };
    // The empty statement means that no other desk steps in, so the delete goes through.
    const Case cases[] = {
        {"", {}, RowWritten::Written},
        {"UPDATE ITEM SET CODE = 'Z9' WHERE ID = 1", {}, RowWritten::Changed},
        {"UPDATE ITEM SET NOTE = ? WHERE ID = 1", {QStringLiteral("Другой текст").toUtf8()}, RowWritten::Changed},
        {"UPDATE ITEM SET DATA = ? WHERE ID = 1", {QByteArray("\x01\x02\x04", 3)}, RowWritten::Changed},
        {"UPDATE ITEM SET TS = TIMESTAMP '2026-01-05 10:11:12.3466' WHERE ID = 1", {}, RowWritten::Changed},
        {"DELETE FROM ITEM WHERE ID = 1", {}, RowWritten::Gone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        again();
        if (*c.otherDesk)
            platform::db::testing::byHand(other, QString::fromUtf8(c.otherDesk), c.otherParams);
        EXPECT_EQ(deleteRowAsRead(db, shown()), c.expected);
        const bool kept = !db.query(QStringLiteral("SELECT 1 FROM ITEM WHERE ID = 1")).rows.isEmpty();
        // The row stays only after Changed: Written has just removed it, and for Gone it was
        // missing already.
        EXPECT_EQ(kept, c.expected == RowWritten::Changed);
    }
    // The last case left no row 1, so one is stored again.
    again();
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET NAME = 'Сидоров' WHERE ID = 1"));
    try {
        deleteEditedRow(db, shown(), QStringLiteral("Пациент изменен: не удален."));
        // Not a fatal failure, so the checks after it still run.
        ADD_FAILURE() << "a changed row was deleted";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Пациент изменен: не удален."));
    }
    // By its key alone a delete would compare nothing.
    EXPECT_THROW(deleteRowAsRead(db, EditedRow(QStringLiteral("ITEM")).key(QStringLiteral("ID"), 1)), Error);
    // The refused deletes have left row 1 in place. This call takes a condition instead of read
    // values, so the changed NAME does not stop it, and it reports one row deleted.
    EXPECT_EQ(deleteDerived(db, QStringLiteral("ITEM"), QStringLiteral("ID = ?"), {1}, "the test's own row"), 1);
}
