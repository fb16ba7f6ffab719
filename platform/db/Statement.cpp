#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/FbApi.h"
#include "platform/db/LockWait.h"
#include "platform/db/StatementCache.h"
#include "platform/db/Transaction.h"
#include "platform/db/WritePermit.h"
#include "platform/text/CodePage.h"

#include <ibase.h>
#include <iberror.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTime>
#include <QVarLengthArray>

#include <cstdint>
#include <cstring>
#include <optional>

using namespace Firebird;

namespace platform::db {

namespace {

constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kBlobSegment = 32765;

const QDate &isc_epoch()
{
    static const QDate epoch(1858, 11, 17);
    return epoch;
}

QDate decodeDate(ISC_DATE d) { return isc_epoch().addDays(d); }
QTime decodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }
ISC_DATE encodeDate(const QDate &d) { return ISC_DATE(isc_epoch().daysTo(d)); }
ISC_TIME encodeTime(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// A parameter that goes as NULL: no value, or a date, time or timestamp that
// names no moment (a Qt 6 variant holding one is not null itself).
bool bindsAsNull(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return !static_cast<const QDate *>(v.constData())->isValid();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(v.constData())->isValid();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(v.constData())->isValid();
    default:
        return false;
    }
}

// A value into its place in a message, which need not be aligned for it.
template <typename T>
void put(char *place, T value)
{
    std::memcpy(place, &value, sizeof value);
}

// Text of a column in character set NONE: stored as the writing client sent
// it, so UTF-8 when it is valid, else the old clients' code page 1251.
QString decodeNone(const char *data, int len)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(data, len));
    if (!utf8.hasError())
        return s;
    return platform::text::fromCp1251(QByteArray(data, len));
}

QString decodeText(const char *data, int len, unsigned charset)
{
    if (charset == kCharsetNone)
        return decodeNone(data, len);
    return QString::fromUtf8(data, len);
}

void trimRight(QString &s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
}

bool isSqlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 && (c.isLetterOrNumber() || u == u'_');
}

// Where the keyword starting at `at` ends, or -1: a whole word, any case.
qsizetype keywordEnd(QStringView sql, qsizetype at, QLatin1StringView word)
{
    const qsizetype end = at + word.size();
    if (end > sql.size() || sql.mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return -1;
    return end < sql.size() && isWordChar(sql.at(end)) ? -1 : end;
}

// Statements whose bodies use ":variable" of their own: never rewritten.
// (Scanned by hand: a regular expression here would load PCRE at the first
// statement of every program.)
bool keepsColonNames(QStringView sql)
{
    qsizetype i = 0;
    while (i < sql.size() && isSqlSpace(sql.at(i)))
        ++i;
    for (QLatin1StringView word : {QLatin1StringView("CREATE"), QLatin1StringView("ALTER"),
                                   QLatin1StringView("RECREATE"), QLatin1StringView("DECLARE")}) {
        if (keywordEnd(sql, i, word) >= 0)
            return true;
    }
    const qsizetype execute = keywordEnd(sql, i, QLatin1StringView("EXECUTE"));
    if (execute < 0)
        return false;
    qsizetype j = execute;
    while (j < sql.size() && isSqlSpace(sql.at(j)))
        ++j;
    return j > execute && keywordEnd(sql, j, QLatin1StringView("BLOCK")) >= 0;
}


bool isInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A whole number as it is held, without QVariant's conversion machinery for
// the usual kinds.
qlonglong integerOf(const QVariant &v, int typeId)
{
    switch (typeId) {
    case QMetaType::Int: return *static_cast<const int *>(v.constData());
    case QMetaType::LongLong: return *static_cast<const qlonglong *>(v.constData());
    case QMetaType::UInt: return *static_cast<const uint *>(v.constData());
    default: return v.toLongLong();
    }
}

int numericTypeId()
{
    static const int id = QMetaType::fromType<Numeric>().id();
    return id;
}


// Kinds of an input value: what the input message is built for.
enum InputKind : char {
    InNull = 'n', InBlob = 'b', InNumeric = 'N', InBoolean = 'B', InInt64 = 'i', InInt32 = 'l', InInt16 = 's',
    InDouble = 'd',
    InDate = 'D', InTime = 'T', InTimestamp = 'S', InBytes = 'o', InText = 't',
};

unsigned textCapacity(qsizetype bytes, unsigned described)
{
    // The described length when the value fits in it, else a power of two:
    // few distinct messages per statement, whatever the values' lengths.
    if (described > 0 && bytes <= qsizetype(described))
        return described;
    unsigned cap = 32;
    while (cap < unsigned(bytes) && cap < 32765)
        cap *= 2;
    return qMin(cap, 32765u);
}

// What a prepared statement changes, by what the engine says of it: its
// type, and for an insert or a call whether it reads stored rows at all
// (a plain INSERT ... VALUES or EXECUTE PROCEDURE has no plan of its own).
int changesRowsOf(ThrowStatusWrapper *st, IStatement *stmt, unsigned type)
{
    switch (type) {
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
        return 2;
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_exec_procedure: {
        const char *plan = stmt->getPlan(st, false);
        return plan && *plan ? 1 : 0;
    }
    default:
        return 0;
    }
}

// The rows the last run of `stmt` updated and deleted itself (not those of
// the procedures and triggers it ran), as the engine counts them.
unsigned updatedOrDeleted(ThrowStatusWrapper *st, IStatement *stmt)
{
    const unsigned char items[] = {isc_info_sql_records};
    unsigned char out[64] = {};
    stmt->getInfo(st, sizeof items, items, sizeof out, out);
    if (out[0] != isc_info_sql_records)
        return 0;
    unsigned changed = 0;
    const unsigned char *at = out + 3;
    const unsigned char *end = out + sizeof out;
    while (at + 3 <= end && *at != isc_info_end) {
        const unsigned char item = *at++;
        const unsigned len = unsigned(at[0]) | unsigned(at[1]) << 8;
        at += 2;
        if (at + len > end)
            break;
        unsigned value = 0;
        for (unsigned i = 0; i < len && i < 4; ++i)
            value |= unsigned(at[i]) << (8 * i);
        if (item == isc_info_req_update_count || item == isc_info_req_delete_count)
            changed += value;
        at += len;
    }
    return changed;
}

bool isCacheableType(unsigned type)
{
    switch (type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
    case isc_info_sql_stmt_select_for_upd:
    // A savepoint is set, released or rolled back to around every apply in
    // a caller's transaction: kept like DML, not parsed again each time.
    case isc_info_sql_stmt_savepoint:
        return true;
    default:
        return false;
    }
}

// What a statement prepared before another attachment changed its table
// or procedure meets when it runs: values that no longer fit the old
// description, or a request that refers to what is gone.
bool isStaleStatementError(const Error &e)
{
    switch (e.gdsCode()) {
    case isc_arith_except:
    case isc_invalid_blr:
    case isc_relnotdef:
    case isc_prcnotdef:
    case isc_bad_proc_BLR:
    case isc_dsql_field_err:
        return true;
    default:
        return false;
    }
}

// The identifiers of a statement's text, upper-cased unless quoted; string
// literals and comments are skipped.
QVector<QString> identifiersOf(const QString &sql)
{
    QVector<QString> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto isStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    const auto isPart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            for (++i; i < n; ++i)
                if (sql.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(QLatin1Char('"'), i + 1);
            out.append(sql.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (isStart(c)) {
            const qsizetype start = i;
            while (i < n && isPart(sql.at(i)))
                ++i;
            out.append(sql.mid(start, i - start).toUpper());
        } else {
            ++i;
        }
    }
    return out;
}

// A select names no procedure, function or package and runs no block: it
// can write nothing, so a transaction of its own may be a read-only one.
bool selectWritesNothing(const QString &sql, const QSet<QString> &routines)
{
    for (const QString &word : identifiersOf(sql))
        if (word == QLatin1String("EXECUTE") || routines.contains(word))
            return false;
    return true;
}

} // namespace

struct Statement::Impl final : HeldStatement {
    Connection *connection = nullptr;
    bool held = false;  // kept by its owner from one transaction to the next
    Transaction *explicitTransaction = nullptr;
    QString sql;

    std::unique_ptr<PreparedStatement> p;
    IResultSet *rs = nullptr;
    QByteArray outBuf;
    QByteArray inBuf;
    QVector<QVariant> values;
    QVector<QByteArray> texts;
    QByteArray signature;

    std::unique_ptr<Transaction> own;
    Transaction *running = nullptr;
    std::optional<Row> singleton;
    int affected = 0;
    // The count of the last execute is asked of the engine only when
    // someone reads it (a request of its own, a round trip on a server),
    // or before what would lose it: the next run, the end of its own
    // transaction, the statement going back to the cache.
    bool affectedPending = false;
    bool freshlyPrepared = false;  // prepared by this run, not kept from before
    // A cursor's first row, read when it opened: 1 waiting in outBuf, 2 none.
    int prefetched = 0;

    ~Impl()
    {
        if (held)
            connection->statementCache().letGo(this);
        releaseCursor();
        giveBack();
        own.reset();  // rolls back what was not finished
    }

    // Between runs only: a statement running or reading keeps its own.
    void dropPrepared() override
    {
        if (running || rs || !p)
            return;
        affectedPending = false;
        p.reset();
    }

    // The prepared statement goes back to the connection's cache while it
    // is still of the connection's current generation; else it is freed.
    void giveBack()
    {
        affectedPending = false;
        if (p && p->cacheable && p->generation == connection->generation() && connection->isConnected())
            connection->statementCache().put(std::move(p));
        p.reset();
    }

    void releaseCursor()
    {
        if (!rs)
            return;
        CheckStatusWrapper st(fb::master()->getStatus());
        rs->close(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            rs->release();
        st.dispose();
        rs = nullptr;
    }

    // The caller's transaction, else one of our own: read-only to prepare
    // and to run a select that can write nothing, read-write otherwise.
    Transaction &transaction(bool forRun)
    {
        if (explicitTransaction)
            return *explicitTransaction;
        if (Transaction *t = connection->currentTransaction())
            return *t;
        const bool readOnly = !forRun || runsReadOnly();
        if (own && own->isActive() && own->isReadOnly() && !readOnly)
            own.reset();  // it has only read
        if (!own || !own->isActive())
            own = std::make_unique<Transaction>(*connection, readOnly ? Transaction::Access::ReadOnly
                                                                      : Transaction::Access::ReadWrite);
        return *own;
    }

    bool runsReadOnly()
    {
        if (p->readsOnly < 0) {
            p->readsOnly = 0;
            if (p->statementType == isc_info_sql_stmt_select) {
                const QSet<QString> &routines = connection->statementCache().routineNames([this] {
                    return readRoutineNames();
                });
                p->readsOnly = selectWritesNothing(sql, routines) ? 1 : 0;
            }
        }
        return p->readsOnly == 1;
    }

    QSet<QString> readRoutineNames()
    {
        QSet<QString> names;
        Transaction t(*connection, Transaction::Access::ReadOnly);
        Statement st(t, QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES "
                                       "union all select trim(RDB$FUNCTION_NAME) from RDB$FUNCTIONS "
                                       "union all select trim(RDB$PACKAGE_NAME) from RDB$PACKAGES"));
        st.execute();
        Row row;
        while (st.fetch(row))
            names.insert(row.value(0).toString());
        t.commit();
        return names;
    }

    // Commits a transaction of our own at the end of a run.
    void finishRun()
    {
        running = nullptr;
        if (own && own->isActive()) {
            readAffected();
            std::unique_ptr<Transaction> t = std::move(own);
            t->commit();
        }
    }

    int readAffected()
    {
        if (affectedPending && p) {
            affectedPending = false;
            affected = fb::call([&](ThrowStatusWrapper *st) { return int(p->stmt->getAffectedRecords(st)); });
        }
        return affected;
    }

    void prepare()
    {
        freshlyPrepared = false;
        if (p) {
            if (p->generation == connection->generation())
                return;
            // Prepared before a reconnection or a structure change: never run
            // again. Its last count is kept if the engine still has it.
            try {
                readAffected();
            } catch (const Error &) {
                affectedPending = false;
            }
            releaseCursor();
            p.reset();
        }
        if (!connection->isConnected())
            throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));
        p = connection->statementCache().take(sql);
        if (p) {
            outBuf.resize(int(p->outLength));
            return;
        }
        freshlyPrepared = true;
        auto np = std::make_unique<PreparedStatement>();
        np->key = sql;
        np->generation = connection->generation();
        if (keepsColonNames(sql))
            np->translated = TranslatedSql{sql, {}};
        else
            np->translated = translateNamedParams(sql);
        for (const QString &n : np->translated.names) {
            const int at = n.isEmpty() ? -1 : int(np->distinctNames.indexOf(n));
            if (at >= 0) {
                np->distinctIndex.append(at);
            } else {
                np->distinctIndex.append(np->distinctNames.size());
                np->distinctNames.append(n);
            }
        }
        const QByteArray text = np->translated.sql.toUtf8();
        Transaction &tra = transaction(false);
        fb::call([&](ThrowStatusWrapper *st) {
            np->stmt = connection->handle()->prepare(st, tra.handle(), text.size(), text.constData(), 3,
                                                     IStatement::PREPARE_PREFETCH_METADATA);
            np->statementType = np->stmt->getType(st);
            np->cacheable = isCacheableType(np->statementType);
            np->changesRows = changesRowsOf(st, np->stmt, np->statementType);
            np->cursor = (np->stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;
            np->inMeta = np->stmt->getInputMetadata(st);
            np->outMeta = np->stmt->getOutputMetadata(st);
            np->inCount = np->inMeta->getCount(st);
            np->describedIn.resize(np->inCount);
            np->describedInLength.resize(np->inCount);
            for (unsigned i = 0; i < np->inCount; ++i) {
                np->describedIn[i] = np->inMeta->getType(st, i) & ~1u;
                np->describedInLength[i] = np->inMeta->getLength(st, i);
            }
            describeOutput(st, *np);
        });
        p = std::move(np);
        outBuf.resize(int(p->outLength));
    }

    static void describeOutput(ThrowStatusWrapper *st, PreparedStatement &ps)
    {
        IMessageMetadata *outMeta = ps.outMeta;
        const unsigned n = outMeta->getCount(st);
        ps.columns.resize(n);
        ps.outCols.resize(n);
        ps.outLength = outMeta->getMessageLength(st);
        for (unsigned i = 0; i < n; ++i) {
            OutColumn &c = ps.outCols[i];
            c.type = outMeta->getType(st, i) & ~1u;
            c.subType = outMeta->getSubType(st, i);
            c.scale = outMeta->getScale(st, i);
            c.length = outMeta->getLength(st, i);
            c.charset = outMeta->getCharSet(st, i);
            c.offset = outMeta->getOffset(st, i);
            c.nullOffset = outMeta->getNullOffset(st, i);

            ColumnInfo &ci = ps.columns[i];
            ci.name = QString::fromUtf8(outMeta->getAlias(st, i));
            ci.relation = QString::fromUtf8(outMeta->getRelation(st, i));
            ci.field = QString::fromUtf8(outMeta->getField(st, i));
            ci.nullable = outMeta->isNullable(st, i);
            ci.scale = c.scale < 0 ? -c.scale : 0;
            const int bytesPerChar = c.charset == kCharsetUtf8 ? 4 : (c.charset == 3 ? 3 : 1);
            switch (c.type) {
            case SQL_SHORT: ci.type = c.scale < 0 ? FieldType::Numeric : FieldType::SmallInt; break;
            case SQL_LONG: ci.type = c.scale < 0 ? FieldType::Numeric : FieldType::Integer; break;
            case SQL_INT64: ci.type = c.scale < 0 ? FieldType::Numeric : FieldType::BigInt; break;
            case SQL_FLOAT: ci.type = FieldType::Float; break;
            case SQL_DOUBLE: case SQL_D_FLOAT: ci.type = FieldType::Double; break;
            case SQL_TEXT: ci.type = FieldType::FixedChar; ci.size = int(c.length) / bytesPerChar; break;
            case SQL_VARYING: ci.type = FieldType::String; ci.size = int(c.length) / bytesPerChar; break;
            case SQL_TYPE_DATE: ci.type = FieldType::Date; break;
            case SQL_TYPE_TIME: ci.type = FieldType::Time; break;
            case SQL_TIMESTAMP: ci.type = FieldType::Timestamp; break;
            case SQL_BLOB: ci.type = c.subType == 1 ? FieldType::Memo : FieldType::Blob; break;
            case SQL_BOOLEAN: ci.type = FieldType::Boolean; break;
            default: ci.type = FieldType::Unknown; break;
            }
        }
    }

    QByteArray readBlob(ISC_QUAD id, Transaction &tra)
    {
        return fb::call([&](ThrowStatusWrapper *st) {
            QByteArray data;
            IBlob *blob = connection->handle()->openBlob(st, tra.handle(), &id, 0, nullptr);
            try {
                char buf[kBlobSegment];
                for (;;) {
                    unsigned got = 0;
                    const int r = blob->getSegment(st, sizeof buf, buf, &got);
                    if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                        data.append(buf, int(got));
                    else
                        break;
                }
                blob->close(st);
            } catch (...) {
                blob->release();
                throw;
            }
            return data;
        });
    }

    ISC_QUAD writeBlob(const QByteArray &data, Transaction &tra)
    {
        return fb::call([&](ThrowStatusWrapper *st) {
            ISC_QUAD id{};
            IBlob *blob = connection->handle()->createBlob(st, tra.handle(), &id, 0, nullptr);
            try {
                for (qsizetype pos = 0; pos < data.size(); pos += kBlobSegment) {
                    const unsigned len = unsigned(qMin<qsizetype>(kBlobSegment, data.size() - pos));
                    blob->putSegment(st, len, data.constData() + pos);
                }
                blob->close(st);
            } catch (...) {
                blob->release();
                throw;
            }
            return id;
        });
    }

    Row decodeRow(Transaction &tra)
    {
        const QVector<OutColumn> &outCols = p->outCols;
        Row row(outCols.size());
        for (int i = 0; i < outCols.size(); ++i)
            decodeColumn(i, row[i], tra);
        return row;
    }

    // Into the caller's row when it is of the right size and its own: a
    // reader that fetches into one row makes no row a fetch.
    void decodeInto(Row &row, Transaction &tra)
    {
        const int n = int(p->outCols.size());
        if (row.size() != n || !row.isDetached()) {
            row = decodeRow(tra);
            return;
        }
        QVariant *values = row.data();
        for (int i = 0; i < n; ++i) {
            if (values[i].isValid())
                values[i] = QVariant();
            decodeColumn(i, values[i], tra);
        }
    }

    void decodeColumn(int i, QVariant &v, Transaction &tra) { decodeColumn(i, v, tra, outBuf.constData()); }

    void decodeColumn(int i, QVariant &v, Transaction &tra, const char *buf)
    {
        const OutColumn &c = p->outCols[i];
        if (*reinterpret_cast<const short *>(buf + c.nullOffset))
            return;
        const char *ptr = buf + c.offset;
        switch (c.type) {
        case SQL_SHORT: {
            short x;
            std::memcpy(&x, ptr, sizeof x);
            v = c.scale < 0 ? QVariant::fromValue(Numeric(x, -c.scale)) : QVariant(int(x));
            break;
        }
        case SQL_LONG: {
            ISC_LONG x;
            std::memcpy(&x, ptr, sizeof x);
            v = c.scale < 0 ? QVariant::fromValue(Numeric(x, -c.scale)) : QVariant(int(x));
            break;
        }
        case SQL_INT64: {
            ISC_INT64 x;
            std::memcpy(&x, ptr, sizeof x);
            v = c.scale < 0 ? QVariant::fromValue(Numeric(x, -c.scale)) : QVariant(qint64(x));
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, ptr, sizeof x);
            v = double(x);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, ptr, sizeof x);
            v = x;
            break;
        }
        case SQL_TEXT:
            if (c.charset == kCharsetOctets) {
                v = QByteArray(ptr, int(c.length));
            } else {
                QString s = decodeText(ptr, int(c.length), c.charset);
                trimRight(s);
                v = s;
            }
            break;
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, ptr, sizeof len);
            if (c.charset == kCharsetOctets)
                v = QByteArray(ptr + 2, len);
            else
                v = decodeText(ptr + 2, len, c.charset);
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, ptr, sizeof d);
            v = decodeDate(d);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, ptr, sizeof t);
            v = decodeTime(t);
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, ptr, sizeof ts);
            v = QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
            break;
        }
        case SQL_BOOLEAN:
            v = bool(*reinterpret_cast<const unsigned char *>(ptr));
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, ptr, sizeof id);
            const QByteArray data = readBlob(id, tra);
            if (c.subType == 1)
                v = decodeText(data.constData(), int(data.size()), c.charset);
            else
                v = data;
            break;
        }
        default:
            throw Error(ErrorKind::Conversion,
                        QStringLiteral("Неподдерживаемый тип столбца %1").arg(p->columns[i].name));
        }
    }

    // The kinds of the values (and text lengths): the key of the input
    // message built for them. Texts are converted here, once.
    void classifyInputs()
    {
        const unsigned n = p->inCount;
        // Made aside and compared: a run with the kinds of the run before
        // leaves the signature as it is.
        QVarLengthArray<char, 64> sig;
        texts.resize(int(n));
        for (unsigned i = 0; i < n; ++i) {
            const QVariant &v = values[int(i)];
            const unsigned described = p->describedIn[i];
            if (bindsAsNull(v)) {
                sig.append(char(InNull));
                continue;
            }
            if (described == SQL_BLOB) {
                sig.append(char(InBlob));
                continue;
            }
            const int id = v.typeId();
            if (id == numericTypeId()) {
                sig.append(char(InNumeric));
                sig.append(char(v.value<Numeric>().scale));
            } else if (id == QMetaType::Bool) {
                sig.append(char(described == SQL_BOOLEAN ? InBoolean : InInt64));
            } else if (isInteger(id)) {
                // The described width when the value fits it: the engine
                // then takes the value as it is, with no conversion.
                const qlonglong x = integerOf(v, id);
                if (described == SQL_LONG && x >= INT32_MIN && x <= INT32_MAX)
                    sig.append(char(InInt32));
                else if (described == SQL_SHORT && x >= INT16_MIN && x <= INT16_MAX)
                    sig.append(char(InInt16));
                else
                    sig.append(char(InInt64));
            } else if (id == QMetaType::Double || id == QMetaType::Float) {
                sig.append(char(InDouble));
            } else if (id == QMetaType::QDate) {
                sig.append(char(InDate));
            } else if (id == QMetaType::QTime) {
                sig.append(char(InTime));
            } else if (id == QMetaType::QDateTime) {
                sig.append(char(InTimestamp));
            } else {
                const bool bytes = id == QMetaType::QByteArray;
                QByteArray &t = texts[int(i)];
                t = bytes ? v.toByteArray() : v.toString().toUtf8();
                if (t.size() > 32765)
                    throw Error(ErrorKind::Conversion,
                                QStringLiteral("Слишком длинное значение параметра %1").arg(i + 1));
                const unsigned describedLength =
                    (described == SQL_VARYING || described == SQL_TEXT) ? p->describedInLength[i] : 0;
                const unsigned cap = textCapacity(t.size(), describedLength);
                sig.append(char(bytes ? InBytes : InText));
                sig.append(reinterpret_cast<const char *>(&cap), sizeof cap);
            }
        }
        if (signature.size() != sig.size() || std::memcmp(signature.constData(), sig.constData(), size_t(sig.size())) != 0)
            signature = QByteArray(sig.constData(), sig.size());
    }

    // The input message for the values' kinds: described types changed
    // where the value calls for another one (the server converts, as a CAST
    // would). Built once per statement and kinds.
    const InputMessage &inputMessage(ThrowStatusWrapper *st)
    {
        if (p->lastInput && p->lastInput->first == signature)
            return *p->lastInput->second;
        auto found = p->inputs.find(signature);
        if (found != p->inputs.end()) {
            p->lastInput = &*found;
            return *found->second;
        }
        auto msg = std::make_unique<InputMessage>();
        IMetadataBuilder *b = p->inMeta->getBuilder(st);
        struct Rel { IMetadataBuilder *b; ~Rel() { b->release(); } } rel{b};
        const char *sig = signature.constData();
        for (unsigned i = 0; i < p->inCount; ++i) {
            const char kind = *sig++;
            auto setType = [&](unsigned type, unsigned length, int scale = 0, unsigned charset = 0) {
                b->setType(st, i, type);
                b->setSubType(st, i, 0);
                b->setLength(st, i, length);
                b->setScale(st, i, scale);
                b->setCharSet(st, i, charset);
            };
            switch (kind) {
            case InNull: case InBlob: break;
            case InNumeric: setType(SQL_INT64, 8, -int(*sig++)); break;
            case InBoolean: setType(SQL_BOOLEAN, 1); break;
            case InInt64: setType(SQL_INT64, 8); break;
            case InInt32: setType(SQL_LONG, 4); break;
            case InInt16: setType(SQL_SHORT, 2); break;
            case InDouble: setType(SQL_DOUBLE, 8); break;
            case InDate: setType(SQL_TYPE_DATE, 4); break;
            case InTime: setType(SQL_TYPE_TIME, 4); break;
            case InTimestamp: setType(SQL_TIMESTAMP, 8); break;
            case InBytes: case InText: {
                unsigned cap;
                std::memcpy(&cap, sig, sizeof cap);
                sig += sizeof cap;
                setType(SQL_VARYING, cap, 0, kind == InBytes ? kCharsetNone : kCharsetUtf8);
                break;
            }
            default: break;
            }
        }
        msg->meta = b->getMetadata(st);
        msg->length = msg->meta->getMessageLength(st);
        msg->parts.resize(p->inCount);
        for (unsigned i = 0; i < p->inCount; ++i) {
            InputMessage::Slot &s = msg->parts[i];
            s.type = msg->meta->getType(st, i) & ~1u;
            s.subType = msg->meta->getSubType(st, i);
            s.length = msg->meta->getLength(st, i);
            s.offset = msg->meta->getOffset(st, i);
            s.nullOffset = msg->meta->getNullOffset(st, i);
        }
        const InputMessage &out = *msg;
        p->lastInput = &*p->inputs.emplace(signature, std::move(msg)).first;
        return out;
    }

    void fillInput(const InputMessage &msg, char *buf, Transaction &tra)
    {
        for (unsigned i = 0; i < p->inCount; ++i) {
            const QVariant &v = values[int(i)];
            const InputMessage::Slot &s = msg.parts[i];
            short *nullFlag = reinterpret_cast<short *>(buf + s.nullOffset);
            char *ptr = buf + s.offset;
            const bool null = bindsAsNull(v);
            *nullFlag = null ? -1 : 0;
            if (null)
                continue;
            const int id = v.typeId();
            switch (s.type) {
            case SQL_INT64: {
                ISC_INT64 x;
                if (id == numericTypeId())
                    x = v.value<Numeric>().value;
                else
                    x = integerOf(v, id);
                std::memcpy(ptr, &x, sizeof x);
                break;
            }
            case SQL_LONG:
                put(ptr, ISC_LONG(integerOf(v, id)));
                break;
            case SQL_SHORT:
                put(ptr, short(integerOf(v, id)));
                break;
            case SQL_BOOLEAN:
                *reinterpret_cast<unsigned char *>(ptr) = v.toBool() ? 1 : 0;
                break;
            case SQL_DOUBLE:
                put(ptr, v.toDouble());
                break;
            case SQL_TYPE_DATE:
                put(ptr, encodeDate(id == QMetaType::QDate ? *static_cast<const QDate *>(v.constData()) : v.toDate()));
                break;
            case SQL_TYPE_TIME:
                put(ptr, encodeTime(v.toTime()));
                break;
            case SQL_TIMESTAMP: {
                const QDateTime dt = v.toDateTime();
                ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
                std::memcpy(ptr, &ts, sizeof ts);
                break;
            }
            case SQL_VARYING: {
                const QByteArray &t = texts[int(i)];
                const unsigned short len = static_cast<unsigned short>(t.size());
                std::memcpy(ptr, &len, sizeof len);
                std::memcpy(ptr + 2, t.constData(), len);
                break;
            }
            case SQL_BLOB: {
                const QByteArray data = (v.metaType().id() == QMetaType::QByteArray || s.subType != 1)
                                            ? v.toByteArray()
                                            : v.toString().toUtf8();
                const ISC_QUAD id = writeBlob(data, tra);
                std::memcpy(ptr, &id, sizeof id);
                break;
            }
            default:
                throw Error(ErrorKind::Conversion,
                            QStringLiteral("Неподдерживаемый тип параметра %1").arg(i + 1));
            }
        }
    }

    void execute(const Params &params)
    {
        prepare();
        releaseCursor();
        singleton.reset();
        prefetched = 0;
        const unsigned n = p->inCount;
        values.resize(int(n));
        for (unsigned i = 0; i < n; ++i) {
            static const QString unnamed;
            const QString &name = int(i) < p->translated.names.size() ? p->translated.names[int(i)] : unnamed;
            const int index = int(i) < p->distinctIndex.size() ? p->distinctIndex[int(i)] : int(i);
            bool has = false;
            values[int(i)] = params.resolve(index, name, &has);
            if (!has)
                throw Error(ErrorKind::Database, QStringLiteral("Не задано значение параметра %1")
                                                     .arg(name.isEmpty() ? QString::number(i + 1) : name));
        }
        try {
            run();
        } catch (const Error &e) {
            // A select refused by its read-only transaction (a routine made
            // after the names were read): it read nothing out yet, so it
            // runs again read-write, and the names are read again.
            if (e.gdsCode() == isc_read_only_trans && p->readsOnly == 1) {
                p->readsOnly = 0;
                connection->statementCache().forgetRoutineNames();
                run();
                return;
            }
            // A kept statement whose table or procedure another attachment
            // has changed: prepared again once, from the text, and run with
            // the same values. The failed run changed nothing (the engine
            // undoes a failed statement).
            if (freshlyPrepared || !p->cacheable || !isStaleStatementError(e))
                throw;
            p.reset();
            connection->statementCache().drop(sql);
            prepare();
            run();
        }
    }

    // Runs the prepared statement with `values`; a cursor reads its first
    // row at once, so an error of the row's shape shows here.
    void run()
    {
        affected = 0;
        affectedPending = false;
        prefetched = 0;
        const bool permitted = WritePermit::held();
        if (p->changesRows == 2 && !permitted)
            refuseUnpermittedWrite(sql, p->statementType == isc_info_sql_stmt_update ? "UPDATE" : "DELETE");
        if (p->changesRows != 0 && permitted)
            permittedWriteRuns(sql, values);
        Transaction &tra = transaction(true);
        running = &tra;
        try {
            classifyInputs();
            // A row another desk holds is waited for here (an update, or a
            // read WITH LOCK at its first row).
            QElapsedTimer waited;
            waited.start();
            try {
                fb::call([&](ThrowStatusWrapper *st) {
                    const InputMessage &msg = inputMessage(st);
                    if (inBuf.size() < int(msg.length))
                        inBuf.resize(int(msg.length));
                    fillInput(msg, inBuf.data(), tra);
                    const bool hasOutput = !p->outCols.isEmpty();
                    if (p->cursor) {
                        rs = p->stmt->openCursor(st, tra.handle(), msg.meta, inBuf.data(), p->outMeta, 0);
                        prefetched = rs->fetchNext(st, outBuf.data()) == IStatus::RESULT_OK ? 1 : 2;
                    } else {
                        p->stmt->execute(st, tra.handle(), msg.meta, inBuf.data(), hasOutput ? p->outMeta : nullptr,
                                         hasOutput ? outBuf.data() : nullptr);
                        affectedPending = true;
                        if (hasOutput)
                            singleton = decodeRow(tra);
                    }
                });
                // Refused after the run: what it changed goes back with the
                // transaction, ours at once, a caller's by its owner.
                if (p->changesRows == 1 && !permitted && !p->cursor
                    && fb::call([&](ThrowStatusWrapper *st) { return updatedOrDeleted(st, p->stmt); }) > 0)
                    refuseUnpermittedWrite(sql, "изменяющий строки");
            } catch (const Error &e) {
                if (e.kind() == ErrorKind::UpdateConflict && !isLockWait(e)
                    && lockWaitRanOut(waited.elapsed(), connection->params().lockTimeoutSeconds))
                    throw lockWaitError(e);
                throw;
            }
            if (p->statementType == isc_info_sql_stmt_ddl)
                connection->structureChanging();
            if (!p->cursor)
                finishRun();
        } catch (...) {
            running = nullptr;
            releaseCursor();
            own.reset();
            throw;
        }
    }

    // The next row into outBuf: the one read at open first.
    int nextRow()
    {
        if (prefetched) {
            const int r = prefetched == 1 ? IStatus::RESULT_OK : IStatus::RESULT_NO_DATA;
            prefetched = 0;
            return r;
        }
        return fb::call([&](ThrowStatusWrapper *st) { return rs->fetchNext(st, outBuf.data()); });
    }

    bool fetchRawInto(char *buffer)
    {
        if (prefetched) {
            if (prefetched != 1)
                return false;
            std::memcpy(buffer, outBuf.constData(), size_t(outBuf.size()));
            prefetched = 0;
            return true;
        }
        if (!rs)
            return false;
        if (fb::call([&](ThrowStatusWrapper *st) { return rs->fetchNext(st, buffer); }) == IStatus::RESULT_OK)
            return true;
        prefetched = 2;  // the end was read: the next fetchRaw() closes
        return false;
    }

    void dropRaw()
    {
        releaseCursor();
        running = nullptr;
        own.reset();
    }

    bool fetchRaw()
    {
        if (!rs)
            return false;
        try {
            const int r = nextRow();
            if (r == IStatus::RESULT_OK)
                return true;
            close();
            return false;
        } catch (...) {
            dropRaw();
            throw;
        }
    }

    bool fetch(Row &row)
    {
        if (singleton) {
            row = std::move(*singleton);
            singleton.reset();
            return true;
        }
        if (!rs)
            return false;
        try {
            const int r = nextRow();
            if (r == IStatus::RESULT_OK) {
                decodeInto(row, *running);
                return true;
            }
            close();
            return false;
        } catch (...) {
            releaseCursor();
            running = nullptr;
            own.reset();
            throw;
        }
    }

    void close()
    {
        singleton.reset();
        prefetched = 0;
        if (rs) {
            fb::call([&](ThrowStatusWrapper *st) {
                rs->close(st);
                rs = nullptr;
            });
        }
        finishRun();
    }
};

Statement::Statement(Connection &connection, const QString &sql) : d(std::make_unique<Impl>())
{
    d->connection = &connection;
    d->sql = sql;
}

Statement::Statement(Transaction &transaction, const QString &sql) : d(std::make_unique<Impl>())
{
    d->connection = &transaction.connection();
    d->explicitTransaction = &transaction;
    d->sql = sql;
}

Statement::~Statement() = default;

void Statement::runIn(Transaction &transaction)
{
    if (&transaction.connection() != d->connection)
        throw Error(ErrorKind::Database, QStringLiteral("Транзакция другого соединения"));
    d->close();  // an open cursor ends as after its last row
    d->explicitTransaction = &transaction;
    if (!d->held) {
        d->connection->statementCache().hold(d.get());
        d->held = true;
    }
}

void Statement::prepare() { d->prepare(); }

QVector<QString> Statement::paramNames()
{
    d->prepare();
    QVector<QString> names = d->p->distinctNames;
    // Statements that keep ":names" of their own still may have "?" inputs.
    const unsigned n = d->p->inCount;
    while (names.size() < int(n) && d->p->translated.names.isEmpty())
        names.append(QString());
    return names;
}

const QVector<ColumnInfo> &Statement::columns()
{
    d->prepare();
    return d->p->columns;
}

bool Statement::hasCursor()
{
    d->prepare();
    return d->p->cursor;
}

void Statement::execute(const Params &params) { d->execute(params); }
bool Statement::fetch(Row &row) { return d->fetch(row); }
void Statement::close() { d->close(); }
int Statement::rowsAffected() const { return d->readAffected(); }

const QVector<RawColumn> &Statement::rawColumns()
{
    d->prepare();
    return d->p->outCols;
}

bool Statement::fetchRaw() { return d->fetchRaw(); }
const char *Statement::rawBuffer() const { return d->outBuf.constData(); }

QVariant Statement::rawValue(int column) { return rawValue(column, d->outBuf.constData()); }

bool Statement::fetchRawInto(char *buffer) { return d->fetchRawInto(buffer); }
int Statement::rawLength() const { return int(d->outBuf.size()); }
void Statement::dropRaw() { d->dropRaw(); }

QVariant Statement::rawValue(int column, const char *buffer)
{
    QVariant v;
    if (d->p && d->running && column >= 0 && column < d->p->outCols.size())
        d->decodeColumn(column, v, *d->running, buffer);
    return v;
}

std::optional<QByteArrayView> Statement::rawText(int column) const
{
    if (!d->p || column < 0 || column >= d->p->outCols.size())
        return std::nullopt;
    const OutColumn &c = d->p->outCols[column];
    const char *buf = d->outBuf.constData();
    if (*reinterpret_cast<const short *>(buf + c.nullOffset))
        return std::nullopt;
    const char *ptr = buf + c.offset;
    if (c.type == SQL_VARYING) {
        unsigned short len;
        std::memcpy(&len, ptr, sizeof len);
        return QByteArrayView(ptr + 2, len);
    }
    if (c.type == SQL_TEXT) {
        qsizetype len = qsizetype(c.length);
        while (c.charset != kCharsetOctets && len > 0 && ptr[len - 1] == ' ')
            --len;
        return QByteArrayView(ptr, len);
    }
    return std::nullopt;
}

} // namespace platform::db
