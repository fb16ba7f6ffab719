#pragma once
// The one way to change a stored row. Two workstations save the same rows
// at once, so a row a person edits is written only while every column the
// save writes is still as that person's window read it; the second desk to
// save is refused instead of putting back what it read. A value the program
// works out itself (a mark from other rows, a stamp, a price written back, a
// yearly sweep) is a derived write, made through its own routine that names
// why it compares nothing.

#include "platform/db/Errors.h"
#include "platform/db/Params.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace platform::db {

class Connection;

// Said when a save finds its row changed by another desk since it was read:
// what happened and what to do (errorText shows no kind name for it).
inline constexpr const char *kRowChangedText =
    "Запись изменена другим пользователем. Перечитайте данные и повторите изменения.";

// Said when the row a save would change is no longer there.
inline constexpr const char *kRowGoneText = "Запись удалена другим пользователем: изменения не сохранены.";

// One row of one table, found by its key, with the columns a window edits:
// each with the value to store and the value as the window read it.
class EditedRow {
public:
    explicit EditedRow(QString table) : table_(std::move(table)) {}

    EditedRow &key(const QString &column, const QVariant &value);
    // A column written and compared with `read` (NULL or an invalid value:
    // the row must hold NULL there). Long texts and blobs are compared too.
    EditedRow &set(const QString &column, const QVariant &value, const QVariant &read);
    // As set, compared in a form of the stored column: `form` is an SQL
    // expression of it (%1 the column, e.g. "COALESCE(%1, 0)"), `read` the
    // value as read in that form. For a column a save reshapes as it
    // writes (NULL stored for 0, blanks trimmed), so one desk's own save
    // finds its row again while another desk's change is still refused.
    EditedRow &set(const QString &column, const QVariant &value, const QVariant &read, const QString &form);

    // A column compared with `read` and not written: what a delete (or a
    // save of other columns) finds as the window showed it.
    EditedRow &asRead(const QString &column, const QVariant &read);
    EditedRow &asRead(const QString &column, const QVariant &read, const QString &form);

    struct Column {
        QString name;
        QVariant value;
        QVariant read;
        QString form; // empty: the column itself
    };
    const QString &table() const { return table_; }
    const QVector<Column> &keys() const { return keys_; }
    const QVector<Column> &columns() const { return columns_; }
    const QVector<Column> &comparedOnly() const { return comparedOnly_; }

private:
    QString table_;
    QVector<Column> keys_;
    QVector<Column> columns_;
    QVector<Column> comparedOnly_;
};

enum class RowWritten { Written, Changed, Gone };

// Writes the row unless another desk changed a written column or deleted
// the row since it was read; tells which. A row whose every written column
// already holds the new value is written all the same (nothing is lost).
// A row another desk held and has let go is tried once more
// (againAfterConflictFound). Throws Error on a database failure (a lock
// wait that ran out included).
RowWritten updateEditedRow(Connection &connection, const EditedRow &row);

// As updateEditedRow, refusing with Error(UpdateConflict, changedText or
// goneText): inside a guarded write the transaction rolls back and the
// window says the text, keeping what was typed.
void writeEditedRow(Connection &connection, const EditedRow &row,
                    const QString &changedText = QString::fromUtf8(kRowChangedText),
                    const QString &goneText = QString::fromUtf8(kRowGoneText));

// Said when a delete finds the row changed since the window showed it.
inline constexpr const char *kRowChangedBeforeDeleteText =
    "Запись изменена другим пользователем после того, как была прочитана: удаление отменено.";

// Deletes the row unless another desk changed a compared column (asRead, or
// set) since it was read: Written when deleted, Changed (nothing deleted),
// Gone when no such row is there any more. At least one column beside the
// key is compared (else Error). A held row let go is tried once more.
RowWritten deleteRowAsRead(Connection &connection, const EditedRow &row);

// As deleteRowAsRead, refusing a changed row with Error(UpdateConflict,
// changedText). A row already gone is what the delete wanted: false, no
// error.
bool deleteEditedRow(Connection &connection, const EditedRow &row,
                     const QString &changedText = QString::fromUtf8(kRowChangedBeforeDeleteText));

// A derived delete: "DELETE FROM table [WHERE where]". Only for rows no
// person's window holds as read (a load replacing its book, a sweep, a row
// this desk itself stored a moment ago and takes back); `why` says which,
// at the call. Returns the rows deleted.
int deleteDerived(Connection &connection, const QString &table, const QString &where, const Params &params,
                  const char *why);

// A derived write: "UPDATE table SET assignments [WHERE where]" with the
// parameters in that order. Only for values no person edits in the row
// (a mark computed from other rows, a stamp, a value written back by a
// run, a sweep); `why` says which, at the call. Returns the rows changed.
int writeDerived(Connection &connection, const QString &table, const QString &assignments, const QString &where,
                 const Params &params, const char *why);

// ---- The pieces of the compared write, for a writer that keeps its texts
// (the client dataset binds each shape of change to one prepared text).

// How a column's value as read is matched: NULL as IS NULL, a time within
// the millisecond it was read as (the database keeps tenths of one), any
// other value (long texts and blobs by content) as equal.
enum class ReadMatch : char { IsNull = 'n', Within = 'w', From = 'f', Equal = 'e' };

// Appends the parameters `read` is matched with; says how.
ReadMatch matchRead(const QVariant &read, Params &params);

struct ComparedColumn {
    QString quoted;  // as the statement names it, or a form of it
    ReadMatch match;
    QString column = {};  // the quoted column a form compares
};

// "c1 = ? AND c2 IS NULL AND …": the conditions of a compared write's WHERE.
QString comparedWhereText(const QVector<ComparedColumn> &compared);

// "UPDATE table SET w1 = ?, … WHERE c1 … AND c2 …", names quoted as given.
// Its parameters: the written values in order, then each compared column's
// from matchRead. Every written column must be among the compared ones
// (else Error): nothing is written unless it is still as read.
QString comparedUpdateText(const QString &quotedTable, const QStringList &quotedWritten,
                           const QVector<ComparedColumn> &compared);

// "DELETE FROM table WHERE c1 … AND c2 …": a compared delete's text, its
// parameters each compared column's from matchRead. Beside the key at
// least one column must be compared (`keyColumns` of them are the key;
// else Error): a row is deleted only as it was read.
QString comparedDeleteText(const QString &quotedTable, const QVector<ComparedColumn> &compared, int keyColumns);

} // namespace platform::db
