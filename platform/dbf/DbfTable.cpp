/*
 * Works on an open DBF file through a cursor, m_rec, the zero-based number of the current record.
 * Reads go through a block cache filled by recordAt(); edit() and append() put one record into
 * m_buffer, the setters change it there, and post() writes it back or adds it to the pending block
 * m_appended. Pending records count in m_count at once but reach the file in flushAppended(),
 * which has to run before other file access. The header's date and count follow on flush() or
 * close(). Failures are thrown as DbfError.
 */
#include "platform/dbf/DbfTable.h"

#include "platform/dbf/DbfCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace platform::dbf {

namespace {

// Block size for the read cache, for pending appended records and for the passes of deleteAll()
// and pack(). With records of 100 bytes a block holds 2621 of them.
constexpr qint64 kCacheBytes = 256 * 1024;

// The file itself, or the one in its folder whose name differs only in case.
QString resolveCase(const QString &path)
{
    // An exact name wins over one that differs in case. When neither exists the path comes back
    // unchanged, and the caller's own check reports it.
    if (QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return path;
}

// Takes a whole-file flock without waiting: a lock held elsewhere gives false at once. Only an
// interrupted call is repeated. The lock belongs to this opening of the file and goes when it is
// closed.
bool lockFile(QFile &file, DbfTable::Share share)
{
    const int how = (share == DbfTable::Share::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(file.handle(), how);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

QString lockedText(const QString &path, DbfTable::Share share)
{
    return share == DbfTable::Share::Exclusive
               ? QStringLiteral("Файл «%1» открыт другой программой: монопольный доступ невозможен")
                     .arg(QDir::toNativeSeparators(path))
               : QStringLiteral("Файл «%1» открыт другой программой монопольно")
                     .arg(QDir::toNativeSeparators(path));
}

// Takes "05.03.2024" or "20240305", blanks around it allowed; the result is an invalid date for
// anything else, which the callers turn into an error.
QDate parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    return d;
}

// The old date serial: day 0 is 30.12.1899.
const QDate kSerialZero(1899, 12, 30);

} // namespace

DbfTable::DbfTable() = default;

DbfTable::~DbfTable()
{
    try {
        close();
    } catch (...) {
        // A destructor cannot report; close() explicitly to see failures.
    }
}

QString DbfTable::filePath() const
{
    if (m_folder.isEmpty())
        return m_tableName;
    return QDir(m_folder).filePath(m_tableName);
}

void DbfTable::fail(DbfErrorKind kind, const QString &message) const
{
    throw DbfError(kind, message);
}

void DbfTable::open(Access access, Share share)
{
    open(filePath(), access, share);
}

// Closes the table already open first, so a failure to save that one stops the opening. The new
// file and header stay in locals until every check has passed; an error up to there closes the
// file, drops its lock and leaves the table inactive.
void DbfTable::open(const QString &path, Access access, Share share)
{
    close();
    const QString actual = resolveCase(path);
    if (!QFileInfo(actual).isFile())
        fail(DbfErrorKind::File,
             QStringLiteral("Файл «%1» не найден").arg(QDir::toNativeSeparators(path)));
    auto file = std::make_unique<QFile>(actual);
    // Unbuffered, because writeAt() writes past the QFile: a buffer of its own could hand back
    // bytes from before the change.
    const QIODevice::OpenMode mode =
        (access == Access::ReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    if (!file->open(mode))
        fail(DbfErrorKind::File, QStringLiteral("Не удалось открыть файл «%1»: %2")
                                     .arg(QDir::toNativeSeparators(actual), file->errorString()));
    if (!lockFile(*file, share))
        fail(DbfErrorKind::File, lockedText(actual, share));

    DbfHeader header;
    try {
        header = DbfHeader::parseFixedPart(file->read(32));
        // parseFields() counts from the start of the header, so the first 32 bytes are read again.
        file->seek(0);
        header.parseFields(file->read(header.headerLength));
    } catch (const DbfError &e) {
        throw DbfHeader::damagedFile(actual, e.message());
    }
    // The declared records must all be there: a file cut short is damaged,
    // not a shorter table. Bytes beyond them (the end mark, records a
    // careless writer did not count) are left alone.
    const qint64 size = file->size();
    // Whole records only: a header of 97 bytes, records of 46 and a file of 558 give 461 / 46 =
    // 10, the end mark being the byte left over.
    const qint64 available = qMax<qint64>(0, size - header.headerLength) / header.recordLength;
    // Record numbers are handed out as int by recNo() and taken as int by go().
    if (header.recordCount > quint32(std::numeric_limits<int>::max()))
        throw DbfHeader::damagedFile(actual, QStringLiteral("в заголовке %1 записей").arg(header.recordCount));
    if (qint64(header.recordCount) > available)
        throw DbfHeader::damagedFile(actual, QStringLiteral("в заголовке %1 записей, а в файле (%2 байт) их %3")
                                                 .arg(header.recordCount)
                                                 .arg(size)
                                                 .arg(available));
    m_count = header.recordCount;

    m_file = std::move(file);
    m_path = actual;
    m_access = access;
    m_share = share;
    m_header = header;
    m_byName.clear();
    for (int i = 0; i < m_header.fields.size(); ++i)
        m_byName.insert(m_header.fields[i].name, i);
    // Closing a table that was only read must not touch the date in its header.
    m_changed = false;
    invalidateCache();
    m_state = State::Browse;
    first();
}

// Posts a record still being edited and flushes. The file is released even if that fails, so after
// an exception the table is closed and whatever could not be written is gone.
void DbfTable::close()
{
    if (!isOpen())
        return;
    try {
        checkBrowse();
        flush();
    } catch (...) {
        releaseFile();
        throw;
    }
    releaseFile();
}

// Writes nothing: pending records and the edit buffer are simply dropped, so close() flushes
// beforehand. The filter and the show-deleted setting are kept for the next open().
void DbfTable::releaseFile()
{
    if (m_file) {
        ::flock(m_file->handle(), LOCK_UN);
        m_file->close();
        m_file.reset();
    }
    m_state = State::Inactive;
    m_count = 0;
    m_rec = -1;
    m_eof = m_bof = true;
    m_buffer.clear();
    m_appended.clear();
    invalidateCache();
}

void DbfTable::flush()
{
    requireOpen();
    // Records go before the header, so that the stored count does not include records the file
    // lacks.
    flushAppended();
    if (m_changed && m_access == Access::ReadWrite)
        writeHeaderUpdate();
    // Reached only when the writes succeeded; after a failure the mark stays and the next flush()
    // tries again.
    m_changed = false;
}

// Gives -1 for an unknown name, where indexOf() throws. The second lookup makes " name_1 " find
// "NAME_1".
int DbfTable::fieldIndex(const QString &name) const
{
    // Callers mostly give the name as stored: look it up before tidying it.
    if (const auto it = m_byName.constFind(name); it != m_byName.constEnd())
        return it.value();
    return m_byName.value(name.trimmed().toUpper(), -1);
}

int DbfTable::indexOf(const QString &name) const
{
    requireOpen();
    const int i = fieldIndex(name);
    if (i < 0)
        fail(DbfErrorKind::Field, QStringLiteral("Поле «%1» не найдено").arg(name));
    return i;
}

// The reference points into m_header and must not be kept across another open().
const DbfField &DbfTable::field(int index) const
{
    requireOpen();
    if (index < 0 || index >= m_header.fields.size())
        fail(DbfErrorKind::Field, QStringLiteral("Нет поля с номером %1").arg(index));
    return m_header.fields[index];
}

const DbfField &DbfTable::field(const QString &name) const
{
    return m_header.fields[indexOf(name)];
}

void DbfTable::requireOpen() const
{
    if (!isOpen())
        fail(DbfErrorKind::Field, QStringLiteral("Таблица DBF не открыта"));
}

void DbfTable::requireWritable() const
{
    requireOpen();
    if (m_access != Access::ReadWrite)
        fail(DbfErrorKind::Field, QStringLiteral("Таблица «%1» открыта только для чтения")
                                      .arg(QDir::toNativeSeparators(m_path)));
}

void DbfTable::notEditing(int index) const
{
    field(index);  // a closed table or a wrong number says so first
    fail(DbfErrorKind::Field, QStringLiteral("Таблица DBF не в режиме редактирования"));
}

// Moving the cursor saves the record being changed; only cancel() drops it. Since post() may write
// to the file, even first() or next() can throw a write error.
void DbfTable::checkBrowse()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

QDate DbfTable::updateDate() const
{
    return m_updateDate.isValid() ? m_updateDate : QDate::currentDate();
}

// --- reading records -------------------------------------------------------

void DbfTable::invalidateCache() const
{
    m_cache.clear();
    m_cacheFirst = 0;
    m_cacheCount = 0;
}

// Returns a pointer into the cache, good only until the next block is loaded or the cache is
// dropped, so copy what must last longer. `rec` has to be below m_count.
const char *DbfTable::recordAt(quint32 rec) const
{
    // Pending records are already counted but not yet in the file, where the cache is filled from.
    flushAppended();
    const qint64 len = m_header.recordLength;
    // An empty cache has a count of 0, so each record misses it and a block is loaded.
    if (rec < m_cacheFirst || rec >= m_cacheFirst + m_cacheCount) {
        const qint64 chunk = qMax<qint64>(1, kCacheBytes / len);
        // Walking backwards loads the records before this one.
        qint64 start = rec < m_cacheFirst ? qMax<qint64>(0, qint64(rec) - chunk + 1) : qint64(rec);
        // The last block is shorter. Going backwards from a later block to record 5000 with blocks
        // of 2621, the load starts at 2380 and ends with 5000 itself.
        const qint64 n = qMin<qint64>(chunk, qint64(m_count) - start);
        if (!m_file->seek(m_header.headerLength + start * len))
            fail(DbfErrorKind::File, QStringLiteral("Ошибка чтения файла «%1»").arg(m_path));
        m_cache = m_file->read(n * len);
        // Another program may have shortened the file since it was opened. The partial block is
        // dropped, or later calls would take its records for loaded ones.
        if (m_cache.size() != n * len) {
            invalidateCache();
            fail(DbfErrorKind::File, QStringLiteral("Ошибка чтения файла «%1»: файл обрезан").arg(m_path));
        }
        m_cacheFirst = start;
        m_cacheCount = n;
    }
    return m_cache.constData() + (qint64(rec) - m_cacheFirst) * len;
}

// While a record is being changed this is the buffer, so the getters return values set but not yet
// posted. Null when the cursor stands on no record.
const char *DbfTable::currentRecord() const
{
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.constData();
    if (m_rec < 0 || m_rec >= qint64(m_count))
        return nullptr;
    return recordAt(static_cast<quint32>(m_rec));
}

// Tells whether the cursor may stop on a record. The filter reads through the ordinary getters, so
// m_rec is moved to the record for the call and put back, also when the filter throws. The table
// must be in Browse state: otherwise the getters would read m_buffer instead.
bool DbfTable::visible(quint32 rec)
{
    if (!m_showDeleted && recordAt(rec)[0] == kRecordDeleted)
        return false;
    if (!m_filter)
        return true;
    const qint64 saved = m_rec;
    m_rec = rec;
    bool ok = false;
    try {
        ok = m_filter(*this);
    } catch (...) {
        m_rec = saved;
        throw;
    }
    m_rec = saved;
    return ok;
}

// Walks from `from` in steps of 1 or -1 to the first visible record. m_rec changes only on
// success; a start outside the table just gives false.
bool DbfTable::seekVisible(qint64 from, int step)
{
    for (qint64 i = from; i >= 0 && i < qint64(m_count); i += step) {
        if (visible(static_cast<quint32>(i))) {
            m_rec = i;
            return true;
        }
    }
    return false;
}

// --- cursor -----------------------------------------------------------------

void DbfTable::first()
{
    requireOpen();
    checkBrowse();
    // m_bof is set while the cursor stands on the first visible record, not before it. With no
    // visible record m_rec is -1 and both flags are set.
    if (seekVisible(0, 1)) {
        m_bof = true;
        m_eof = false;
    } else {
        m_rec = -1;
        m_bof = m_eof = true;
    }
}

// At the end the cursor stays on the last visible record and only m_eof changes. With three
// records, the third next() after first() sets m_eof while m_rec is still 2, which is what ends a
// loop over the table.
void DbfTable::next()
{
    requireOpen();
    checkBrowse();
    if (m_rec >= 0 && seekVisible(m_rec + 1, 1)) {
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

// The mirror of next(): with nothing visible before it, the record stays current and m_bof is set.
void DbfTable::prior()
{
    requireOpen();
    checkBrowse();
    if (m_rec >= 0 && seekVisible(m_rec - 1, -1)) {
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void DbfTable::last()
{
    requireOpen();
    checkBrowse();
    // m_eof is set at once although the cursor stands on a record; walking back with prior()
    // clears it.
    if (seekVisible(qint64(m_count) - 1, -1)) {
        m_eof = true;
        m_bof = false;
    } else {
        m_rec = -1;
        m_bof = m_eof = true;
    }
}

// Asks about visible records, so a table whose records are all filtered out or hidden as deleted
// counts as empty. The cursor and its flags stay as they were.
bool DbfTable::isEmpty()
{
    requireOpen();
    if (m_state != State::Browse)
        return false; // a record is being edited or appended
    const qint64 saved = m_rec;
    const bool any = seekVisible(0, 1);
    m_rec = saved;
    return !any;
}

// Counts from 1, with 0 for no record. A record being inserted shows the number it will get on
// post().
int DbfTable::recNo() const
{
    if (m_state == State::Insert)
        return static_cast<int>(m_count) + 1;
    return m_rec >= 0 ? static_cast<int>(m_rec) + 1 : 0;
}

// Ignores the filter and the deletion flag, so it can land on a record that next() would skip. A
// pending insert is posted first and may already be the record asked for.
bool DbfTable::go(int recNo)
{
    requireOpen();
    checkBrowse();
    if (recNo < 1 || recNo > static_cast<int>(m_count))
        return false;
    m_rec = recNo - 1;
    m_eof = m_bof = false;
    return true;
}

bool DbfTable::isDeleted() const
{
    const char *r = currentRecord();
    return r && r[0] == kRecordDeleted;
}

// The current record may have become hidden, so the cursor starts again at the first visible one;
// that also posts a record being edited.
void DbfTable::setShowDeleted(bool show)
{
    m_showDeleted = show;
    if (isOpen())
        first();
}

// The new filter is in place before first() runs, so the cursor lands on a record it accepts. Like
// other moves, this posts a pending edit.
void DbfTable::setFilter(std::function<bool(const DbfTable &)> accept)
{
    m_filter = std::move(accept);
    if (isOpen())
        first();
}

void DbfTable::clearFilter()
{
    m_filter = nullptr;
    if (isOpen())
        first();
}

// --- locate -----------------------------------------------------------------

QList<int> DbfTable::locateFields(const QString &fieldNames, const QStringList &values) const
{
    // Pairs "A;B" with two values. Empty parts are skipped, so "A;;B" still names two fields; an
    // unknown name or a different number of values throws before any record is looked at.
    QList<int> indexes;
    for (const QString &name : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        indexes.append(indexOf(name));
    if (indexes.isEmpty() || indexes.size() != values.size())
        fail(DbfErrorKind::Field, QStringLiteral("Поиск: %1 полей и %2 значений")
                                      .arg(indexes.size())
                                      .arg(values.size()));
    return indexes;
}

// Compares what asString() shows for the current record, and every field has to match. A number is
// therefore sought as "12,5", not as "12.50".
bool DbfTable::matches(const QList<int> &indexes, const QStringList &values,
                       LocateOptions options) const
{
    const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int k = 0; k < indexes.size(); ++k) {
        const QString text = asString(indexes[k]);
        QString value = values[k];
        qsizetype end = value.size();
        // The field's text comes without its trailing blanks, so the value loses its own: "ABC  "
        // still finds "ABC".
        while (end > 0 && value[end - 1] == u' ')
            --end;
        value.truncate(end);
        // PartialKey lets each field match by its beginning, PartialLastKey only the last one
        // named.
        const bool partial = (options & PartialKey)
                             || ((options & PartialLastKey) && k == indexes.size() - 1);
        // A blank field reads as a null text, which QString says begins with
        // nothing, not even the empty text: every field begins with "".
        const bool ok = partial ? (value.isEmpty() || text.startsWith(value, cs)) : text.compare(value, cs) == 0;
        if (!ok)
            return false;
    }
    return true;
}

// Searches visible records from the start of the table, wherever the cursor is. When nothing
// matches, the cursor and its flags stay as they were.
bool DbfTable::locate(const QString &fieldNames, const QStringList &values, LocateOptions options)
{
    requireOpen();
    checkBrowse();
    const QList<int> indexes = locateFields(fieldNames, values);
    const qint64 saved = m_rec;
    for (qint64 i = 0; i < qint64(m_count); ++i) {
        if (!visible(static_cast<quint32>(i)))
            continue;
        // matches() reads the current record, so the cursor has to move before the comparison.
        m_rec = i;
        if (matches(indexes, values, options)) {
            m_eof = m_bof = false;
            return true;
        }
    }
    m_rec = saved;
    return false;
}

bool DbfTable::locateNext(const QString &fieldNames, const QStringList &values,
                          LocateOptions options)
{
    requireOpen();
    checkBrowse();
    const QList<int> indexes = locateFields(fieldNames, values);
    const qint64 saved = m_rec;
    // Starts after the current record, so repeated calls go from match to match. With no current
    // record, m_rec is -1 and the search starts at record 0.
    for (qint64 i = m_rec + 1; i < qint64(m_count); ++i) {
        if (!visible(static_cast<quint32>(i)))
            continue;
        m_rec = i;
        if (matches(indexes, values, options)) {
            m_eof = m_bof = false;
            return true;
        }
    }
    m_rec = saved;
    return false;
}

// --- field values -------------------------------------------------------------

QByteArray DbfTable::rawValue(int index) const
{
    const DbfField &f = field(index);
    const char *r = currentRecord();
    if (!r)
        return QByteArray(f.length, ' ');
    return QByteArray(r + f.offset, f.length);
}

// Points straight into the cache or the edit buffer, so it must be used before the table is moved,
// changed or closed. Unlike rawValue() it gives an empty view, not blanks, when there is no
// record.
QByteArrayView DbfTable::rawView(int index) const
{
    const DbfField &f = field(index);
    const char *r = currentRecord();
    return r ? QByteArrayView(r + f.offset, f.length) : QByteArrayView();
}

bool DbfTable::isNull(int index) const
{
    return codec::isBlank(rawValue(index));
}

QString DbfTable::asString(int index) const
{
    return codec::displayText(field(index), rawValue(index));
}

// Null gives 0. Numeric fields are rounded half away from zero, so "2.5" becomes 3; text must be a
// whole number, so "12.5" in a character field is an error.
qint64 DbfTable::asInteger(int index) const
{
    const DbfField &f = field(index);
    const QByteArray raw = rawValue(index);
    if (codec::isBlank(raw))
        return 0;
    switch (f.type) {
    case DbfFieldType::Logical:
        return asBool(index) ? 1 : 0;
    case DbfFieldType::Date:
        // Days since 30.12.1899, so 01.01.1900 gives 2. A date of all zeros reads as invalid, and
        // daysTo() then returns 0.
        return kSerialZero.daysTo(asDate(index));
    default:
        break;
    }
    qint64 m = 0;
    int s = 0;
    const bool numeric = f.type == DbfFieldType::Numeric || f.type == DbfFieldType::Float;
    if (!codec::parseDecimal(raw, &m, &s) || (!numeric && s > 0))
        fail(DbfErrorKind::Conversion, QStringLiteral("«%1» в поле %2 не является целым числом")
                                           .arg(asString(index), f.name));
    return codec::roundToScale(m, s, 0);
}

double DbfTable::asFloat(int index) const
{
    const DbfField &f = field(index);
    const QByteArray raw = rawValue(index);
    if (codec::isBlank(raw))
        return 0.0;
    switch (f.type) {
    case DbfFieldType::Logical:
        return asBool(index) ? 1.0 : 0.0;
    case DbfFieldType::Date:
        return static_cast<double>(kSerialZero.daysTo(asDate(index)));
    default:
        break;
    }
    qint64 m = 0;
    int s = 0;
    // Parsed here only to refuse text that is not a number.
    if (!codec::parseDecimal(raw, &m, &s))
        fail(DbfErrorKind::Conversion, QStringLiteral("«%1» в поле %2 не является числом")
                                           .arg(asString(index), f.name));
    QByteArray text = raw.trimmed();
    text.replace(',', '.');
    return text.toDouble();
}

platform::db::Numeric DbfTable::asNumeric(int index) const
{
    const DbfField &f = field(index);
    const QByteArray raw = rawValue(index);
    // Null is a zero carrying the field's own number of decimals.
    if (codec::isBlank(raw))
        return platform::db::Numeric(0, f.decimals);
    qint64 m = 0;
    int s = 0;
    if (!codec::parseDecimal(raw, &m, &s))
        fail(DbfErrorKind::Conversion, QStringLiteral("«%1» в поле %2 не является числом")
                                           .arg(asString(index), f.name));
    // A scale beyond 18 digits has no exact 64-bit form: rounded to 18.
    if (s > codec::kMaxScale) {
        m = codec::roundToScale(m, s, codec::kMaxScale);
        s = codec::kMaxScale;
    }
    // Brings the number to the field's decimals without changing its value: "12.5" in a field with
    // 2 decimals goes from 125 and scale 1 to 1250 and scale 2. It stops early when another factor
    // of ten would overflow, leaving a smaller scale.
    while (s < qMin(f.decimals, codec::kMaxScale)) {
        if (m > std::numeric_limits<qint64>::max() / 10 || m < std::numeric_limits<qint64>::min() / 10)
            break;
        m *= 10;
        ++s;
    }
    return platform::db::Numeric(m, s);
}

// Blank gives an invalid date without an error, as do all zeros in a date field; other content
// that makes no date throws. Character fields take both forms of parseDateText(). Numbers count as
// days from 30.12.1899, so 45000 is 15.03.2023.
QDate DbfTable::asDate(int index) const
{
    const DbfField &f = field(index);
    const QByteArray raw = rawValue(index);
    if (codec::isBlank(raw))
        return {};
    QDate d;
    if (f.type == DbfFieldType::Date) {
        if (raw == QByteArray(f.length, '0'))
            return {};
        d = QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
    } else if (f.type == DbfFieldType::Character) {
        d = parseDateText(asString(index));
    } else if (f.type == DbfFieldType::Numeric || f.type == DbfFieldType::Float) {
        d = kSerialZero.addDays(asInteger(index));
    }
    if (!d.isValid())
        fail(DbfErrorKind::Conversion, QStringLiteral("«%1» в поле %2 не является датой")
                                           .arg(QString::fromLatin1(raw.trimmed()), f.name));
    return d;
}

// Null is false. Numbers are rounded to whole ones first, so 0.4 is false and 0.5 true. Logical
// and character fields go by their first non-blank letter: T or Y in either case is true, any
// other false.
bool DbfTable::asBool(int index) const
{
    const DbfField &f = field(index);
    const QByteArray raw = rawValue(index);
    if (codec::isBlank(raw))
        return false;
    if (f.type == DbfFieldType::Numeric || f.type == DbfFieldType::Float)
        return asInteger(index) != 0;
    if (f.type == DbfFieldType::Date)
        fail(DbfErrorKind::Conversion, QStringLiteral("Поле %1 не логическое").arg(f.name));
    const char c = raw.trimmed().isEmpty() ? ' ' : raw.trimmed()[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// --- changing ----------------------------------------------------------------

void DbfTable::append()
{
    requireWritable();
    checkBrowse();
    // The last record's buffer is blanked in place: no allocation a record.
    m_buffer.fill(' ', m_header.recordLength);
    m_state = State::Insert;
}

void DbfTable::edit()
{
    requireWritable();
    // A second call must not reload the buffer, or values already set would be lost.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    const char *r = currentRecord();
    if (!r || (m_eof && m_bof))
        fail(DbfErrorKind::Field, QStringLiteral("Нет текущей записи для изменения"));
    // A copy, because `r` points into the cache, which a later read may replace. The file keeps
    // the old record until post().
    m_buffer = QByteArray(r, m_header.recordLength);
    m_state = State::Edit;
}

// Writes the pending records as one block behind those already in the file. With a header of 97
// bytes, records of 46 and 10 records stored, the block starts at 557, exactly over the old end
// mark.
void DbfTable::flushAppended() const
{
    if (m_appended.isEmpty())
        return;
    const qint64 offset = m_header.headerLength + m_appendedFirst * m_header.recordLength;
    // The end-of-file mark follows the last record.
    m_appended.append(kFileEnd);
    try {
        writeAt(offset, m_appended);
    } catch (...) {
        // The records stay pending, counted as posted: a later flush writes
        // them or fails in turn, so none is lost without an error.
        m_appended.chop(1);
        throw;
    }
    m_appended.resize(0); // keeps the capacity for the next block
}

// Bypasses the read cache: the caller has to patch the cached bytes or drop the cache, or later
// reads return the old ones.
void DbfTable::writeAt(qint64 offset, const QByteArray &bytes) const
{
    // One pwrite per change; reads always seek first, so the QFile's own
    // position does not matter.
    qint64 done = 0;
    // A write may take only part of the bytes, so it goes on from where it stopped. A result of 0
    // counts as a failure and cannot loop forever.
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_file->handle(), bytes.constData() + done,
                                   static_cast<size_t>(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(DbfErrorKind::File, QStringLiteral("Ошибка записи в файл «%1»: %2")
                                         .arg(QDir::toNativeSeparators(m_path),
                                              QString::fromLocal8Bit(std::strerror(errno))));
        done += n;
    }
}

void DbfTable::writeHeaderUpdate()
{
    flushAppended();
    const QDate date = updateDate();
    // Byte 0, the version, is left alone; the seven bytes after it hold the date and the count.
    // The header in memory is updated only once this write has succeeded.
    writeAt(1, DbfHeader::updateBytes(date, m_count));
    m_header.lastUpdate = date;
    m_header.recordCount = m_count;
}

// Does nothing to the file when no record is being changed. An insert goes to the pending block,
// an edit straight to its place in the file.
void DbfTable::post()
{
    if (m_state == State::Insert) {
        // Appended records go out together, at the latest when anything
        // else touches the file.
        if (m_appended.isEmpty()) {
            // The record number at which the pending block will go into the file.
            m_appendedFirst = m_count;
            // Room for the largest block: it is flushed on reaching kCacheBytes, so it can exceed
            // that by less than one record, plus the end mark.
            m_appended.reserve(kCacheBytes + m_header.recordLength + 1);
        }
        m_appended.append(m_buffer);
        if (m_appended.size() >= kCacheBytes) {
            // On failure flushAppended() has already taken its end mark off again, so the last
            // bytes of the block are exactly this record. Earlier records stay pending, and
            // m_count has not moved yet.
            try {
                flushAppended();
            } catch (...) {
                // This record is not posted: it stays being inserted.
                m_appended.chop(m_buffer.size());
                throw;
            }
        }
        ++m_count;
        m_state = State::Browse;
        // The new record becomes current even if the filter would hide it.
        m_rec = qint64(m_count) - 1;
        m_eof = m_bof = false;
        m_changed = true; // the header's count follows on flush() or close()
    } else if (m_state == State::Edit) {
        flushAppended();
        const qint64 offset = m_header.headerLength + m_rec * m_header.recordLength;
        // The whole record is rewritten, deletion flag included. If this throws, the state is
        // still Edit and the buffer intact, so post() can be called again or the change cancelled.
        writeAt(offset, m_buffer);
        m_state = State::Browse;
        // The cached copy is patched in place, which spares reloading the block.
        if (m_rec >= m_cacheFirst && m_rec < m_cacheFirst + m_cacheCount)
            m_cache.replace((m_rec - m_cacheFirst) * m_header.recordLength, m_buffer.size(), m_buffer);
        m_changed = true;
    }
    m_buffer.resize(0);  // keeps its room for the next record
}

// Only the buffer is dropped, since nothing has been written yet; m_rec was not moved by edit() or
// append(), so the former record is current again.
void DbfTable::cancel()
{
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
}

// `bytes` must have exactly the field's length: a replacement of another size would shift every
// field behind it. encodeText() and encodeDecimal() deliver that width.
void DbfTable::putField(int index, const QByteArray &bytes)
{
    const DbfField &f = m_header.fields[index];
    Q_ASSERT(bytes.size() == f.length);
    m_buffer.replace(f.offset, f.length, bytes);
}

// Character fields take the text as given, leading blanks included; numbers, dates and logicals
// are trimmed first, and blank text makes them null. "12,5" for an N field of length 8 with 2
// decimals is stored as "12.50" behind three blanks.
void DbfTable::setString(int index, const QString &value)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    if (f.type == DbfFieldType::Character)
        return codec::encodeTextInto(f, value, fieldBytes(f));
    const QString t = value.trimmed();
    switch (f.type) {
    case DbfFieldType::Numeric:
    case DbfFieldType::Float: {
        if (t.isEmpty())
            return setNull(index);
        qint64 m = 0;
        int s = 0;
        // Characters outside Latin-1 turn into "?", which is no part of a number, so such text is
        // refused.
        if (!codec::parseDecimal(t.toLatin1(), &m, &s))
            fail(DbfErrorKind::Conversion,
                 QStringLiteral("«%1» не является числом (поле %2)").arg(value, f.name));
        return codec::encodeDecimalInto(f, m, s, fieldBytes(f));
    }
    case DbfFieldType::Date: {
        if (t.isEmpty())
            return setNull(index);
        const QDate d = parseDateText(t);
        if (!d.isValid())
            fail(DbfErrorKind::Conversion,
                 QStringLiteral("«%1» не является датой (поле %2)").arg(value, f.name));
        return setDate(index, d);
    }
    case DbfFieldType::Logical: {
        if (t.isEmpty())
            return setNull(index);
        static const QStringList yes = {QStringLiteral("T"), QStringLiteral("Y"),
                                        QStringLiteral("TRUE"), QStringLiteral("Д"),
                                        QStringLiteral("1")};
        static const QStringList no = {QStringLiteral("F"), QStringLiteral("N"),
                                       QStringLiteral("FALSE"), QStringLiteral("Н"),
                                       QStringLiteral("0")};
        // The lists hold capitals only, so "true" and "д" match after upper-casing.
        const QString u = t.toUpper();
        if (yes.contains(u))
            return setBool(index, true);
        if (no.contains(u))
            return setBool(index, false);
        fail(DbfErrorKind::Conversion,
             QStringLiteral("«%1» не является логическим значением (поле %2)").arg(value, f.name));
    }
    default:
        return codec::encodeTextInto(f, value, fieldBytes(f));
    }
}

// Takes bytes already in the file's code page and copies them unconverted, cut to the field's
// length or padded with blanks.
void DbfTable::setCharacters(int index, QByteArrayView bytes)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    if (f.type != DbfFieldType::Character)
        fail(DbfErrorKind::Conversion, QStringLiteral("Поле %1 не символьное").arg(f.name));
    const qsizetype n = qMin<qsizetype>(bytes.size(), f.length);
    char *out = fieldBytes(f);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0)
        std::memcpy(out, bytes.data(), size_t(n));
    std::memset(out + n, ' ', size_t(f.length - n));
}

// Follows the meaning asInteger() gives each type: a logical is true for anything but 0, a date
// counts days from 30.12.1899. Other fields get the digits as text.
void DbfTable::setInteger(int index, qint64 value)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    switch (f.type) {
    case DbfFieldType::Numeric:
    case DbfFieldType::Float:
        return codec::encodeDecimalInto(f, value, 0, fieldBytes(f));
    case DbfFieldType::Logical:
        return setBool(index, value != 0);
    case DbfFieldType::Date:
        return setDate(index, kSerialZero.addDays(value));
    default:
        return putField(index, codec::encodeText(f, QString::number(value)));
    }
}

void DbfTable::setFloat(int index, double value)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    switch (f.type) {
    case DbfFieldType::Numeric:
    case DbfFieldType::Float:
        return codec::encodeDoubleInto(f, value, fieldBytes(f));
    case DbfFieldType::Logical:
        return setBool(index, value != 0.0);
    case DbfFieldType::Date:
        // A number given to a date is the old date serial.
        if (!std::isfinite(value))
            fail(DbfErrorKind::Conversion, QStringLiteral("Значение поля %1 не является датой").arg(f.name));
        // The fraction is a time of day and is dropped downwards: 45000.75 gives day 45000, and
        // -0.5 gives day -1.
        return setDate(index, kSerialZero.addDays(static_cast<qint64>(std::floor(value))));
    default:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is stored as "0,3". The comma
        // matches how displayText() shows numbers.
        return putField(index, codec::encodeText(
                                   f, QString::number(value, 'g', 15).replace(u'.', u',')));
    }
}

// Keeps the exact mantissa and scale all the way, with no double in between. Unlike setInteger()
// it refuses logical and date fields.
void DbfTable::setNumeric(int index, const platform::db::Numeric &value)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    switch (f.type) {
    case DbfFieldType::Numeric:
    case DbfFieldType::Float:
        return codec::encodeDecimalInto(f, value.value, value.scale, fieldBytes(f));
    case DbfFieldType::Character:
        return putField(index, codec::encodeText(f, codec::numberText(value.value, value.scale)));
    default:
        fail(DbfErrorKind::Conversion, QStringLiteral("Поле %1 не числовое").arg(f.name));
    }
}

// An invalid date clears the field, whatever its type. Character fields get the "05.03.2024" form,
// which asDate() reads back.
void DbfTable::setDate(int index, const QDate &value)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    if (!value.isValid())
        return setNull(index);
    switch (f.type) {
    case DbfFieldType::Date: {
        // The year once: each part of a date is worked out from its day number.
        const int year = value.year();
        // The stored form has four digits for the year.
        if (year < 1 || year > 9999)
            fail(DbfErrorKind::Conversion, QStringLiteral("Дата вне допустимого диапазона (поле %1)").arg(f.name));
        if (f.length == 8)
            return codec::encodeDateInto(value, fieldBytes(f));
        return putField(index, value.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    }
    case DbfFieldType::Character:
        return putField(index, codec::encodeText(f, value.toString(QStringLiteral("dd.MM.yyyy"))));
    default:
        fail(DbfErrorKind::Conversion, QStringLiteral("Поле %1 не для даты").arg(f.name));
    }
}

// Numeric fields get 1 or 0 with their own decimals, so an N field of length 5 with 2 decimals
// holds "1.00" behind a blank; character fields get the letter T or F.
void DbfTable::setBool(int index, bool value)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    switch (f.type) {
    case DbfFieldType::Logical:
        if (f.length == 1) {
            *fieldBytes(f) = value ? 'T' : 'F';
            return;
        }
        return putField(index, QByteArray(1, value ? 'T' : 'F'));
    case DbfFieldType::Numeric:
    case DbfFieldType::Float:
        return putField(index, codec::encodeDecimal(f, value ? 1 : 0, 0));
    case DbfFieldType::Character:
        return putField(index, codec::encodeText(f, value ? QStringLiteral("T") : QStringLiteral("F")));
    default:
        fail(DbfErrorKind::Conversion, QStringLiteral("Поле %1 не логическое").arg(f.name));
    }
}

// Blanks are null for every type, so no type is checked here.
void DbfTable::setNull(int index)
{
    requireEditing(index);
    const DbfField &f = m_header.fields[index];
    std::memset(fieldBytes(f), ' ', size_t(f.length));
}

// --- deleting and packing ---------------------------------------------------------

void DbfTable::deleteRecord()
{
    requireWritable();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    checkBrowse();
    flushAppended();
    if (m_rec < 0 || (m_eof && m_bof))
        fail(DbfErrorKind::Field, QStringLiteral("Нет текущей записи для удаления"));
    writeAt(m_header.headerLength + m_rec * m_header.recordLength, QByteArray(1, kRecordDeleted));
    // Keeps the cached flag in step with the file, or visible() below would still take the record
    // for a live one.
    if (m_rec >= m_cacheFirst && m_rec < m_cacheFirst + m_cacheCount)
        m_cache[(m_rec - m_cacheFirst) * m_header.recordLength] = kRecordDeleted;
    m_changed = true;
    // With deleted records shown and no filter, the record is still visible and stays current.
    if (m_showDeleted && !m_filter)
        return;
    // Otherwise the cursor goes to the next visible record, or back to the one before with m_eof
    // set, so a loop that deletes until the end comes to a stop.
    const qint64 from = m_rec;
    if (seekVisible(from + 1, 1)) {
        m_eof = m_bof = false;
    } else if (seekVisible(from - 1, -1)) {
        m_eof = true;
        m_bof = false;
    } else {
        m_rec = -1;
        m_eof = m_bof = true;
    }
}

// Marks every record, also those the filter hides. Whole blocks are read and written back, which
// takes far fewer writes than one for each flag.
void DbfTable::deleteAll()
{
    requireWritable();
    checkBrowse();
    flushAppended();
    const qint64 len = m_header.recordLength;
    const qint64 chunk = qMax<qint64>(1, kCacheBytes / len);
    for (qint64 start = 0; start < qint64(m_count); start += chunk) {
        const qint64 n = qMin<qint64>(chunk, qint64(m_count) - start);
        const qint64 offset = m_header.headerLength + start * len;
        if (!m_file->seek(offset))
            fail(DbfErrorKind::File, QStringLiteral("Ошибка чтения файла «%1»").arg(m_path));
        QByteArray block = m_file->read(n * len);
        if (block.size() != n * len)
            fail(DbfErrorKind::File, QStringLiteral("Ошибка чтения файла «%1»").arg(m_path));
        for (qint64 i = 0; i < n; ++i)
            block[i * len] = kRecordDeleted;
        writeAt(offset, block);
    }
    // writeAt() went past the cache, so cached flags may be out of date.
    invalidateCache();
    m_changed = true;
    first();
}

void DbfTable::pack()
{
    requireWritable();
    // The rename puts a new file under the table's name; another program holding the old one open
    // would go on working with a file that has no name any more.
    if (m_share != Share::Exclusive)
        fail(DbfErrorKind::Field, QStringLiteral("Для упаковки таблицу «%1» нужно открыть монопольно")
                                      .arg(QDir::toNativeSeparators(m_path)));
    checkBrowse();
    // The copy loop reads from the file directly, so all m_count records have to be there.
    flushAppended();

    // The packed copy is written beside the file and renamed over it, so a
    // failure midway leaves the old file whole.
    const QString tempPath = QStringLiteral("%1.%2.pack")
                                 .arg(m_path)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    auto out = std::make_unique<QFile>(tempPath);
    if (!out->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        fail(DbfErrorKind::File, QStringLiteral("Не удалось создать файл «%1»: %2")
                                     .arg(QDir::toNativeSeparators(tempPath), out->errorString()));
    // Does not return, because fail() throws; the steps below rely on that and go on without
    // checks of their own.
    auto discard = [&](const QString &message) {
        out->close();
        QFile::remove(tempPath);
        fail(DbfErrorKind::File, message);
    };
    // Locked before the rename, so that the copy is already held when it appears under the table's
    // name.
    lockFile(*out, Share::Exclusive);

    m_file->seek(0);
    // Copied byte for byte, so the descriptors and any bytes behind the terminator survive; only
    // the date and count are rewritten further down.
    QByteArray header = m_file->read(m_header.headerLength);
    if (header.size() != m_header.headerLength)
        discard(QStringLiteral("Ошибка чтения файла «%1»").arg(m_path));

    const qint64 len = m_header.recordLength;
    const qint64 chunk = qMax<qint64>(1, kCacheBytes / len);
    quint32 live = 0;
    QByteArray outBlock;
    if (out->write(header) != header.size())
        discard(QStringLiteral("Ошибка записи в файл «%1»").arg(tempPath));
    for (qint64 start = 0; start < qint64(m_count); start += chunk) {
        const qint64 n = qMin<qint64>(chunk, qint64(m_count) - start);
        m_file->seek(m_header.headerLength + start * len);
        const QByteArray block = m_file->read(n * len);
        if (block.size() != n * len)
            discard(QStringLiteral("Ошибка чтения файла «%1»").arg(m_path));
        outBlock.clear();
        for (qint64 i = 0; i < n; ++i) {
            // Live records keep their order but move up: with record 2 of 4 deleted, former
            // records 3 and 4 become 2 and 3.
            if (block[i * len] == kRecordDeleted)
                continue;
            outBlock.append(block.constData() + i * len, len);
            ++live;
        }
        if (out->write(outBlock) != outBlock.size())
            discard(QStringLiteral("Ошибка записи в файл «%1»").arg(tempPath));
    }
    const QDate date = updateDate();
    // The count is known only now, so the copy carries the old one until these seven bytes are
    // written. fsync comes before the rename, so that the contents reach the disk before the copy
    // takes the old file's place.
    if (out->write(QByteArray(1, kFileEnd)) != 1 || !out->seek(1)
        || out->write(DbfHeader::updateBytes(date, live)) != 7 || ::fsync(out->handle()) != 0)
        discard(QStringLiteral("Ошибка записи в файл «%1»").arg(tempPath));
    // The copy was created with default rights and would otherwise not keep those of the table.
    out->setPermissions(m_file->permissions());
    // Replaces the old file in one step: the name leads either to the old table or to the packed
    // one.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(m_path).constData()) != 0)
        discard(QStringLiteral("Не удалось заменить файл «%1» упакованным")
                    .arg(QDir::toNativeSeparators(m_path)));

    ::flock(m_file->handle(), LOCK_UN);
    m_file->close();
    // The open handle follows the file through the rename, so the copy serves on as the table's
    // file, with its lock.
    m_file = std::move(out);
    m_count = live;
    m_header.recordCount = live;
    m_header.lastUpdate = date;
    // The new header already holds the date and count, so close() has nothing to add.
    m_changed = false;
    // Records have new numbers, so cached blocks no longer match their positions.
    invalidateCache();
    first();
}

// Works on a closed table by path. The exclusive lock makes it fail while the file is locked
// elsewhere, also by a DbfTable of this same process.
void DbfTable::writeHeaderByte(const QString &path, int offset, quint8 value)
{
    if (offset < 0 || offset >= 32)
        throw DbfError(DbfErrorKind::Field, QStringLiteral("Байт заголовка %1 вне первых 32").arg(offset));
    const QString actual = resolveCase(path);
    QFile file(actual);
    if (!QFileInfo(actual).isFile())
        throw DbfError(DbfErrorKind::File,
                       QStringLiteral("Файл «%1» не найден").arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw DbfError(DbfErrorKind::File, QStringLiteral("Не удалось открыть файл «%1»: %2")
                                               .arg(QDir::toNativeSeparators(actual), file.errorString()));
    if (!lockFile(file, Share::Exclusive))
        throw DbfError(DbfErrorKind::File, lockedText(actual, Share::Exclusive));
    try {
        // The result is not needed: the call only makes sure that the file can be a DBF before a
        // byte of it is changed.
        DbfHeader::parseFixedPart(file.read(32));
    } catch (const DbfError &e) {
        throw DbfHeader::damagedFile(actual, e.message());
    }
    if (!file.seek(offset) || file.write(QByteArray(1, static_cast<char>(value))) != 1)
        throw DbfError(DbfErrorKind::File, QStringLiteral("Ошибка записи в файл «%1»: %2")
                                               .arg(QDir::toNativeSeparators(actual), file.errorString()));
}

} // namespace platform::dbf
