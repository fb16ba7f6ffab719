#pragma once
// Creates a new, empty dBase III table. Fields are given one per line as
// "NAME;T;Len;Dec" (the registry layouts' form, e.g. "NAME_1;C;40;0",
// "DAT_REESTR;N;5;2") or as DbfField values. An existing file is never
// overwritten: the caller deletes an old file first. A new table is
// readable by its owner alone: its records are patients' data.

#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfField.h"

#include <QDate>
#include <QFileDevice>
#include <QStringList>

namespace platform::dbf {

class DbfCreator
{
public:
    void clearFields();
    void addField(const QString &line);
    void addField(const QString &name, DbfFieldType type, int length, int decimals = 0);
    void addFields(const QStringList &lines);
    const QStringList &fieldLines() const { return m_lines; }

    // Date written as the last update; today when not set.
    void setUpdateDate(const QDate &date) { m_updateDate = date; }

    // Checks every field, then writes the header and the end-of-file mark.
    // False with lastError() on a bad field, an existing file or a write failure.
    bool create(const QString &path);
    // The same into `file`, new, empty and open for writing (a file written
    // aside to be put in place whole); `path` names it in messages. The
    // file is left open.
    bool create(QFileDevice &file, const QString &path);
    const DbfError &lastError() const { return m_error; }

    // One field from "NAME;T;Len;Dec" (decimals may be left out); throws
    // DbfError (Format) with a Russian text naming the line.
    static DbfField parseFieldLine(const QString &line);
    // Checks a whole layout (names, types, sizes, duplicates, totals) and
    // fills the offsets; throws DbfError (Format).
    static QList<DbfField> checkedLayout(const QList<DbfField> &fields);

private:
    // The empty table's bytes; throws DbfError on a bad layout.
    QByteArray tableBytes() const;

    QStringList m_lines;
    QDate m_updateDate;
    DbfError m_error;
};

} // namespace platform::dbf
