#pragma once
// A dBase III table read and written in place, one record at a time.
// Text is stored in DOS code page 866 and translated to and from QString;
// records marked deleted are hidden unless setShowDeleted(true).
//
// Every failure throws DbfError. Opening takes an advisory lock on the file
// (shared, or exclusive when asked), so an exclusive open fails while any
// other table has the file open and a shared open fails while one holds it
// exclusively — also between tables of the same process.
//
// Appended records are written in blocks, at the latest when the table is
// read, changed otherwise, flushed or closed; the header's date and record
// count are brought up to date by flush() and close().
// Field positions are 0-based. Reading a field with no current record (an
// empty or fully filtered table) gives null. Moving, appending and closing
// post a record still being edited; cancel() drops it.

#include "platform/db/Value.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfField.h"
#include "platform/dbf/DbfHeader.h"

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;

namespace platform::dbf {

class DbfTable
{
public:
    enum class Access { ReadWrite, ReadOnly };
    enum class Share { Shared, Exclusive };
    enum class State { Inactive, Browse, Edit, Insert };

    // Locate options: ignore case; every field may only begin with its
    // value; only the last field may.
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2, PartialLastKey = 4 };
    using LocateOptions = int;

    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable &) = delete;
    DbfTable &operator=(const DbfTable &) = delete;

    // The folder and the file name, set before opening.
    void setDatabaseName(const QString &folder) { m_folder = folder; }
    void setTableName(const QString &fileName) { m_tableName = fileName; }
    const QString &databaseName() const { return m_folder; }
    const QString &tableName() const { return m_tableName; }
    // Folder + file name as set (not looked up on disk).
    QString filePath() const;

    // Opens the set folder and file name; a name that differs on disk only
    // in letter case is found too.
    void open(Access access = Access::ReadWrite, Share share = Share::Shared);
    void open(const QString &path, Access access = Access::ReadWrite,
              Share share = Share::Shared);
    // Posts a pending record, writes the header and releases the lock.
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    bool isExclusive() const { return isOpen() && m_share == Share::Exclusive; }
    State state() const { return m_state; }
    // The path actually opened.
    const QString &openedPath() const { return m_path; }

    // Date written into the header by changes; today when not set.
    void setUpdateDate(const QDate &date) { m_updateDate = date; }
    const DbfHeader &header() const { return m_header; }

    const QList<DbfField> &fields() const { return m_header.fields; }
    int fieldCount() const { return static_cast<int>(m_header.fields.size()); }
    int fieldIndex(const QString &name) const; // -1 when absent
    const DbfField &field(int index) const;
    const DbfField &field(const QString &name) const;

    // Records in the file, deleted ones included (dBase's RECCOUNT()).
    int recordCount() const { return static_cast<int>(m_count); }

    // Cursor over the visible records. As with the old datasets, last()
    // leaves eof() true and first() leaves bof() true.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // True when no record is visible.
    bool isEmpty();
    // Physical number of the current record, 1-based; 0 when there is none;
    // recordCount() + 1 for a record being appended.
    int recNo() const;
    // Moves to a physical record number; false (cursor unchanged) when out of range.
    bool go(int recNo);
    bool isDeleted() const;

    void setShowDeleted(bool show);
    bool showDeleted() const { return m_showDeleted; }
    // Records for which `accept` answers false are hidden; it reads the
    // candidate through this table's getters.
    void setFilter(std::function<bool(const DbfTable &)> accept);
    void clearFilter();
    bool isFiltered() const { return static_cast<bool>(m_filter); }

    // `fieldNames` separated by ";", one value per field. Values and fields
    // are compared as text (asString) without trailing blanks. locate()
    // searches from the first record, locateNext() from the record after the
    // current one; on a match the cursor moves there and the answer is true,
    // otherwise it stays.
    bool locate(const QString &fieldNames, const QStringList &values, LocateOptions options = 0);
    bool locateNext(const QString &fieldNames, const QStringList &values,
                    LocateOptions options = 0);

    // Reading, by name or by position.
    bool isNull(int index) const;
    bool isNull(const QString &name) const { return isNull(indexOf(name)); }
    QString asString(int index) const;
    QString asString(const QString &name) const { return asString(indexOf(name)); }
    qint64 asInteger(int index) const;
    qint64 asInteger(const QString &name) const { return asInteger(indexOf(name)); }
    double asFloat(int index) const;
    double asFloat(const QString &name) const { return asFloat(indexOf(name)); }
    // Exact, from the field's text; null gives 0 at the field's decimals.
    platform::db::Numeric asNumeric(int index) const;
    platform::db::Numeric asNumeric(const QString &name) const { return asNumeric(indexOf(name)); }
    // Invalid QDate for null.
    QDate asDate(int index) const;
    QDate asDate(const QString &name) const { return asDate(indexOf(name)); }
    bool asBool(int index) const;
    bool asBool(const QString &name) const { return asBool(indexOf(name)); }
    // The field's bytes as stored.
    QByteArray rawValue(int index) const;
    // The same without a copy, valid until the table moves or changes;
    // empty without a current record.
    QByteArrayView rawView(int index) const;

    // Changing: append() or edit(), set fields, post().
    void append();
    void edit();
    void post();
    void cancel();

    void setString(int index, const QString &value);
    void setString(const QString &name, const QString &value) { setString(indexOf(name), value); }
    // A Character field's bytes already in the file's code page: cut to
    // its width and padded with blanks, as setString writes them.
    void setCharacters(int index, QByteArrayView codePageBytes);
    void setInteger(int index, qint64 value);
    void setInteger(const QString &name, qint64 value) { setInteger(indexOf(name), value); }
    void setFloat(int index, double value);
    void setFloat(const QString &name, double value) { setFloat(indexOf(name), value); }
    void setNumeric(int index, const platform::db::Numeric &value);
    void setNumeric(const QString &name, const platform::db::Numeric &value)
    { setNumeric(indexOf(name), value); }
    // An invalid date writes null.
    void setDate(int index, const QDate &value);
    void setDate(const QString &name, const QDate &value) { setDate(indexOf(name), value); }
    void setBool(int index, bool value);
    void setBool(const QString &name, bool value) { setBool(indexOf(name), value); }
    void setNull(int index);
    void setNull(const QString &name) { setNull(indexOf(name)); }

    // Marks the current record deleted and moves to the next visible one.
    void deleteRecord();
    // Marks every record deleted.
    void deleteAll();
    // Rewrites the file without its deleted records (needs an exclusive,
    // writable open). The cursor goes to the first record.
    void pack();
    void flush();

    // Writes one byte of a closed file's header in place (offset < 32), under
    // an exclusive lock; throws DbfError when the file is missing, held by
    // another program, or not a DBF.
    static void writeHeaderByte(const QString &path, int offset, quint8 value);

private:
    int indexOf(const QString &name) const;
    void requireOpen() const;
    void requireWritable() const;
    // On the way of every value set: the test inline, the failure apart.
    void requireEditing(int index) const
    {
        if ((m_state != State::Edit && m_state != State::Insert) || index < 0 || index >= m_header.fields.size())
            notEditing(index);
    }
    [[noreturn]] void notEditing(int index) const;
    void checkBrowse();
    const char *recordAt(quint32 rec) const;
    const char *currentRecord() const;
    bool visible(quint32 rec);
    bool seekVisible(qint64 from, int step);
    void writeAt(qint64 offset, const QByteArray &bytes) const;
    void flushAppended() const;
    void writeHeaderUpdate();
    void invalidateCache() const;
    void putField(int index, const QByteArray &bytes);
    // The field's bytes in the record being edited or appended.
    char *fieldBytes(const DbfField &f) { return m_buffer.data() + f.offset; }
    bool matches(const QList<int> &indexes, const QStringList &values, LocateOptions options) const;
    QList<int> locateFields(const QString &fieldNames, const QStringList &values) const;
    QDate updateDate() const;
    [[noreturn]] void fail(DbfErrorKind kind, const QString &message) const;
    void releaseFile();

    QString m_folder;
    QString m_tableName;
    QString m_path;
    std::unique_ptr<QFile> m_file;
    Access m_access = Access::ReadWrite;
    Share m_share = Share::Shared;
    State m_state = State::Inactive;
    DbfHeader m_header;
    QHash<QString, int> m_byName;
    quint32 m_count = 0;
    qint64 m_rec = -1; // physical index of the current record
    bool m_eof = true;
    bool m_bof = true;
    QByteArray m_buffer; // the record being edited or appended
    bool m_showDeleted = false;
    std::function<bool(const DbfTable &)> m_filter;
    QDate m_updateDate;
    bool m_changed = false;
    // Read cache: records [m_cacheFirst, m_cacheFirst + m_cacheCount).
    mutable QByteArray m_cache;
    mutable qint64 m_cacheFirst = 0;
    mutable qint64 m_cacheCount = 0;
    // Appended records not yet written, from record m_appendedFirst on.
    mutable QByteArray m_appended;
    quint32 m_appendedFirst = 0;
};

} // namespace platform::dbf
